# Set-up, build, run and test on Debian. See README.md.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD ?= build-bench
DEB_BUILD ?= build-deb
# Seconds per fuzz target: `make fuzz` (before a release), and the short runs of `make test`.
FUZZ_SECONDS ?= 600
FUZZ_SMOKE_SECONDS ?= 5

.PHONY: all deps build run test test-normal test-asan test-deb deb fuzz-build fuzz-smoke fuzz bench bench-mutt format tidy clean

all: build

deps:
	@sh scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSA_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/app/tessa

test: deps test-normal test-asan test-deb fuzz-smoke

test-normal: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTESSA_SANITIZE=ON -DTESSA_WERROR=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 600

# The Debian package, built as a packager would: Release with Debian's hardening flags, no
# tests, warnings not errors.
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
deb: deps
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DTESSA_TESTS=OFF -DTESSA_WERROR=OFF \
	  "-DCMAKE_CXX_FLAGS=$$($(DEB_FLAGS) CPPFLAGS) $$($(DEB_FLAGS) CXXFLAGS)" \
	  "-DCMAKE_EXE_LINKER_FLAGS=$$($(DEB_FLAGS) LDFLAGS)"
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack -G DEB

# Checks the package: lintian, its contents, and that tessa --version runs from it.
test-deb: deb
	sh scripts/check-deb.sh $(DEB_BUILD)

fuzz-build: deps
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSA_FUZZ=ON -DTESSA_WERROR=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Runs every fuzz target for a short fixed time over its corpus (fuzz/corpus/NAME and its seeds).
fuzz-smoke: fuzz-build
	sh scripts/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS) $(JOBS)

# Every target for FUZZ_SECONDS, the whole-service ones first; what they find stays in
# fuzz/corpus for the next run.
fuzz: fuzz-build
	sh scripts/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(JOBS)

# -O2: at -O3 GCC 12 reports false -Wrestrict errors inside std::string code.
bench: deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DTESSA_BENCH=ON -DTESSA_TESTS=OFF \
	  "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	sh scripts/run-benchmarks.sh $(BENCH_BUILD)

# Start to the letter list and peak memory beside mutt and neomutt, in tmux (installs both).
bench-mutt: deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DTESSA_BENCH=ON -DTESSA_TESTS=OFF \
	  "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target tessa mbox_open_bench
	bash bench/mutt_compare.sh $(BENCH_BUILD)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# clang-tidy with .clang-tidy over the program's sources; needs only a configured $(BUILD) for
# its compile_commands.json (the install-deps.sh packages, no network).
TIDY_SOURCES = '^$(CURDIR)/(app|text|core|drivers|ui|extract)/.*\.cpp$$'
tidy:
	@command -v run-clang-tidy >/dev/null || { echo "tidy needs clang-tidy: sh scripts/install-deps.sh"; exit 1; }
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSA_WERROR=ON >/dev/null
	run-clang-tidy -quiet -p $(BUILD) -j $(JOBS) $(TIDY_SOURCES)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) $(DEB_BUILD)
