// The common download and cache of the master-data tables (settings, items, store products,
// lottery prizes): fetched from the content server at every start, kept in the writable
// directory, and parsed again by every query.
#pragma once

#include <functional>
#include <string>

#include <rapidjson/document.h>

class BaseLoadDataManager {
public:
    using Callback = std::function<void()>;

    virtual ~BaseLoadDataManager() = default;

    // Starts the download of the table; exactly one of the callbacks runs later, on the main
    // thread. Each manager names its own file.
    virtual void load(Callback onSuccess, Callback onFailure);

    // GET <content base>/pomvale/<directory>/<fileName>?nocache=<now>. A reply that arrives, is
    // JSON and has a member "data" replaces the cache file; anything else calls onFailure and
    // leaves the old cache as it was ("parse error!!" or "data error!!" go to the log).
    void _load(std::string directory, std::string fileName, std::string cacheName,
               Callback onSuccess, Callback onFailure);

    // The writable directory + name.
    std::string getFileFullPath(std::string name);
    // The whole file as text; "" when it is missing.
    std::string getStringFromFile(std::string path);

    // The address _load fetches (without the nocache query).
    static std::string getContentUrl(const std::string& directory, const std::string& fileName);

protected:
    // Parses the cache file; false when it is missing, not JSON or has no array "data".
    bool readRows(const std::string& cacheName, rapidjson::Document& document);
};

// Field readers for the rows of a table: a missing field or one of another type reads as the
// fallback, so a malformed row never stops the game.
namespace MasterDataField {
int getInt(const rapidjson::Value& row, const char* name, int fallback = 0);
float getFloat(const rapidjson::Value& row, const char* name, float fallback = 0.0f);
std::string getString(const rapidjson::Value& row, const char* name,
                      const std::string& fallback = "");
bool hasInt(const rapidjson::Value& row, const char* name);
}  // namespace MasterDataField
