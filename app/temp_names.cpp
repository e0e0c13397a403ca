// Unique temporary files and directories.
#include "app/temp_names.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include "app/fatal_error.h"
#include "app/paths.h"

namespace tessa {

// Chooses a directory and lets the system turn the template's XXXXXX into a unique name. mkstemp
// and mkdtemp write the final characters into the string's own buffer, so the returned name is
// that of the entry just created. Removing it is left to the caller.
std::string tempTemplate(const std::string& directory) {
    std::string base = directory;
    if (base.empty()) {
        const char* temp = std::getenv("TEMP");
        if (!temp || !*temp) temp = std::getenv("TMP");
        if (temp && *temp) {
            base = temp;
        } else if (DIR* d = opendir("/tmp")) {
            closedir(d);
            base = "/tmp";
        } else {
            fatalError("Could not find temporary directory.");
        }
    }
    return joinPath(base, "tsXXXXXX");
}

std::string makeTempFile(const std::string& directory) {
    std::string name = tempTemplate(directory);
    int fd = mkstemp(name.data());
    if (fd < 0) fatalError("Out of temporary filenames.");
    // Only the descriptor goes; the empty file stays and keeps its name taken.
    close(fd);
    return name;
}

std::string makeTempDir(const std::string& directory) {
    std::string name = tempTemplate(directory);
    if (mkdtemp(name.data()) == nullptr) {
        // pathPart drops the template's last part, so the message shows just the directory.
        fatalError("Unable to create a temporary directory in " + pathPart(name, false) + ": " +
                   std::strerror(errno));
    }
    return name;
}

}  // namespace tessa
