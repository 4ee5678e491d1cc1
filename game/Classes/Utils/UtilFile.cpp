/*
 * Joins paths as plain text: no separator is put between the writable path and the directory,
 * while the file name does get its own slash.
 */
#include "Utils/UtilFile.h"

#include "engine/io/FileUtils.h"

std::string UtilFile::getSaveDirPath(const std::string& directory, bool create) {
    auto& files = engine::FileUtils::shared();
    const std::string path = files.writablePath() + directory;
    if (create && !files.isDirectoryExist(path)) files.createDirectory(path);
    return path;
}

std::string UtilFile::getSaveFilePath(const std::string& directory, const std::string& file,
                                      bool create) {
    return getSaveDirPath(directory, create) + "/" + file;
}
