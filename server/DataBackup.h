// Backups of a data folder while its server runs, and their restore. The SQLite files are
// copied with SQLite's online backup (a plain copy of a file in use misses what still sits in
// its write-ahead log, or catches a page half written); the store keys go with them, since a
// receipt can only be checked with the key it was signed with. Records kept in PostgreSQL are
// not in the folder: pg_dump backs them up.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace server {

struct BackupResult {
    std::vector<std::string> files;  // names within the backup folder
    int schemaVersion = 0;           // of bonbon.sqlite3; 0 when it holds none
};

// Writes the backup into `target`, which must not exist yet. False and a message on failure
// (the half-made backup is removed).
bool backupDataFolder(const std::filesystem::path& dataDir, const std::filesystem::path& target,
                      BackupResult* result, std::string* error);

struct RestoreResult {
    std::vector<std::string> files;   // restored into the data folder
    std::filesystem::path keptAside;  // where the folder's files before the restore now are
};

// Puts the backup's files into the data folder; the ones there before are moved aside into a
// folder "before-restore-<time>" inside it, never deleted. The caller holds the folder (no
// server may serve it meanwhile). Each database of the backup must pass SQLite's check and be
// of a version this server knows.
bool restoreDataFolder(const std::filesystem::path& source, const std::filesystem::path& dataDir,
                       RestoreResult* result, std::string* error);

}  // namespace server
