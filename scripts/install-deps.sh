#!/bin/sh
# Installs the Debian packages that building, running and testing need; with --mutt also the
# mail readers the benchmarks compare with (bench/mutt_compare.sh).
# As root it runs apt-get; otherwise it prints the one line to run.
set -e
PKGS="cmake make g++ clang clang-tidy libclang-rt-14-dev libncurses-dev pkg-config \
googletest libgtest-dev libgmock-dev libbenchmark-dev \
tmux zip unzip arj lhasa jlha-utils strace locales procmail maildrop \
lintian dpkg-dev fakeroot gzip"
# HTML parts of letters are rendered with gumbo.
PKGS="$PKGS libgumbo-dev"
# Unicode widths, grapheme clusters and case folding.
PKGS="$PKGS libutf8proc-dev"
if [ "$1" = "--mutt" ]; then
  PKGS="$PKGS mutt neomutt"
fi

missing=""
for p in $PKGS; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq </dev/null
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=300 $missing </dev/null
else
  echo "Missing packages. Install them with:"
  echo "  sudo apt-get install$missing"
  exit 1
fi
