// Paths below the writable directory.
#pragma once

#include <string>

class UtilFile {
public:
    // The writable directory + `directory`; created (with its parents) when missing and `create`
    // is true.
    static std::string getSaveDirPath(const std::string& directory, bool create);
    // getSaveDirPath(directory, create) + "/" + file.
    static std::string getSaveFilePath(const std::string& directory, const std::string& file,
                                       bool create);
};
