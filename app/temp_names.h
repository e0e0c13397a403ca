// Unique temporary files and directories.
#pragma once

#include <string>

namespace tessa {

// The template "DIRECTORY/tsXXXXXX". An empty DIRECTORY means the environment variable TEMP,
// else TMP, else "/tmp" when it can be opened; none of them ends the program with
// "Could not find temporary directory.".
std::string tempTemplate(const std::string& directory);

// Creates a new, unique, empty file (mode 0600) from tempTemplate (DIRECTORY) and returns its
// path. Failure ends the program with "Out of temporary filenames.".
std::string makeTempFile(const std::string& directory);

// Creates a new, unique directory (mode 0700) from tempTemplate (DIRECTORY) and returns its
// path. Failure ends the program with "Unable to create a temporary directory in DIRECTORY:"
// and the system's reason.
std::string makeTempDir(const std::string& directory);

}  // namespace tessa
