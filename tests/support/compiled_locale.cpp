// localedef writes a locale into a directory when its output name is a path.
#include "tests/support/compiled_locale.h"

#include "tests/support/process.h"

namespace tessa::test {

bool compileLocale(const std::filesystem::path& dir, const std::string& source,
                   const std::string& charmap) {
    const std::filesystem::path out = dir / (source + "." + charmap);
    const ProcessResult r = runProcess("localedef -i " + shellQuote(source) + " -f " +
                                       shellQuote(charmap) + " " + shellQuote(out.string()));
    // localedef warns about some sources and exits 1 while writing a usable locale.
    return (r.status == 0 || r.status == 1) && std::filesystem::exists(out / "LC_TIME");
}

}  // namespace tessa::test
