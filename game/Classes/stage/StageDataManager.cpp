/*
 * Finds the stage files on disk, decides from a downloaded manifest which areas need installing,
 * and installs an area's package. The manifest check marks an area when one of its stage files is
 * absent or its stored time is older than the manifest's date. An install then runs from download
 * to an unpack task on one queue, which hands each file to write tasks on a second queue. Those
 * tasks share one StageInstallState, and a last empty write reports its result. The area's time is
 * saved only after that report is good, so a failed install leaves the old time in place.
 */
#include "stage/StageDataManager.h"

#include <picojson.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "deployment/DeploymentSettings.h"
#include "engine/core/JsonReader.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/io/FileUtils.h"
#include "engine/io/HttpClient.h"
#include "engine/io/Log.h"
#include "engine/io/TaskPool.h"
#include "engine/io/UserSettings.h"
#include "stage/StagePackage.h"
#include "stage/StageReader.h"

namespace {

using engine::FileUtils;
using engine::Log;

// The number in the key is an area, not a stage: area 3 is kept under "last_update_stage_3". With
// a different key the stored times would no longer be found, getLastUpdate would give 0, and areas
// with a dated manifest entry would be installed again.
std::string lastUpdateKey(int mapNo) {
    return "last_update_stage_" + std::to_string(mapNo);
}

// Entry names come from outside: show them without control bytes in the log.
std::string printable(std::string_view name) {
    // A newline in a name comes out as the four characters \x0a, so a name cannot start a log line
    // of its own. Bytes from 0x80 up pass unchanged, which keeps UTF-8 names readable. The loop
    // variable must be unsigned: where char is signed, those bytes would be negative and count as
    // below 0x20.
    std::string out;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The flag is only ever raised, never lowered, so one failure decides the whole install whatever
// succeeds later. Both the unpack task and the write tasks call this, which is why the flag is
// atomic.
void failInstall(const std::shared_ptr<StageInstallState>& install, const std::string& reason) {
    Log::error("stage package for %s: %s", install->dirPath.c_str(), reason.c_str());
    install->failed = true;
}

// The unpack task, on the unpack queue. Names are checked for the whole package first, so that
// a hostile entry anywhere in it keeps every file of it off the disk.
void unpack(const std::string& body, const std::string& dirPath, std::function<void(bool)> onDone) {
    // Shared ownership, because the queued write tasks still use this state after unpack has
    // returned.
    auto install = std::make_shared<StageInstallState>();
    install->dirPath = dirPath;
    // Each way out of unpack calls this exactly once, since it moves onDone away. A failure must
    // be recorded before the call, or the final completion could report success.
    auto finish = [&] {
        // The final empty write: the file queue runs it after every file queued before it.
        StageDataManager::pushToWriteFile(std::move(onDone), "", nullptr, 0, install);
    };

    StagePackage::Reader reader(body.data(), body.size());
    std::vector<StagePackage::Entry> entries;
    if (!reader.isOpen() || !reader.list(entries) || !reader.checkLimits(entries)) {
        failInstall(install, reader.error() + "; nothing of the package is written");
        return finish();
    }
    // A separate pass over the complete list, ahead of the extracting pass below. Checking inside
    // the extracting loop would leave the files before a refused entry already queued for writing.
    for (const StagePackage::Entry& entry : entries) {
        std::string reason = StagePackage::checkEntryName(entry.name);
        if (reason.empty()) reason = StagePackage::checkLinks(dirPath, entry.name);
        if (!reason.empty()) {
            failInstall(install, "entry \"" + printable(entry.name) + "\" refused (" + reason +
                                     "); nothing of the package is written");
            return finish();
        }
    }

    // From here on a failure stops the extraction but takes nothing back: files already queued are
    // still written, and only the final report turns false.
    StagePackage::Entry entry;
    for (bool more = reader.first(entry); more; more = reader.next(entry)) {
        // Plain concatenation, so dirPath has to end with a slash, as getDirPath returns it.
        const std::string path = dirPath + entry.name;
        if (entry.isDirectory) {
            // Directories are made at once on the unpack queue, while files wait their turn on the
            // file queue.
            if (!FileUtils::shared().createDirectory(path)) {
                failInstall(install, "cannot create the directory " + path);
                return finish();
            }
            continue;
        }
        std::vector<std::uint8_t> bytes;
        if (!reader.read(bytes)) {
            failInstall(install, "entry \"" + printable(entry.name) + "\": " + reader.error());
            return finish();
        }
        // An empty file still gets a non-null buffer here. The write task takes a null buffer to
        // mean there is nothing to write, so a null one would silently drop the file. The copy is
        // skipped for zero bytes because the vector's data pointer may then be null.
        auto buffer = std::make_unique<unsigned char[]>(bytes.size());
        if (!bytes.empty()) std::memcpy(buffer.get(), bytes.data(), bytes.size());
        StageDataManager::pushToWriteFile({}, path, std::move(buffer), bytes.size(), install);
    }
    // The loop ends both after the last entry and on a damaged archive; only the reader's error
    // text tells the two apart.
    if (!reader.error().empty()) failInstall(install, reader.error());
    finish();
}

// One write task, on the file queue.
bool writeFile(const std::string& path, const unsigned char* bytes, std::size_t size) {
    FileUtils& files = FileUtils::shared();
    // Packages made without directory entries still name files in folders.
    const size_t slash = path.rfind('/');
    // The slash > 0 test leaves out a path whose only slash is the leading one, where the folder
    // part would be an empty string.
    if (slash != std::string::npos && slash > 0 && !files.isDirectoryExist(path.substr(0, slash)) &&
        !files.createDirectory(path.substr(0, slash)))
        return false;
    return files.writeBytes(path, bytes, size);
}

// The entry is filled only after each field has passed its checks, so a false return leaves it
// untouched. A date that cannot be parsed does not refuse the entry; it is stored as 0.
bool readManifestEntry(const picojson::value& element, StageDataManifest& entry) {
    if (!element.is<picojson::object>()) return false;
    const picojson::object& object = element.get<picojson::object>();
    auto mapNo = object.find("map_no");
    auto url = object.find("url");
    auto date = object.find("date");
    if (mapNo == object.end() || !mapNo->second.is<double>()) return false;
    if (url == object.end() || !url->second.is<std::string>()) return false;
    if (date == object.end() || !date->second.is<std::string>()) return false;
    // Area numbers are whole and small: the stage numbers of the area must fit an int.
    const double number = mapNo->second.get<double>();
    // The upper bound is 2147483647 / 50 = 42949672, whose last stage, 2147483600, still fits an
    // int. The range test is written negated so that NaN, which fails each comparison, is refused
    // too.
    if (!(number >= 1 && number <= INT_MAX / StageDataManager::StageCountPerMap) ||
        number != std::floor(number))
        return false;
    entry.mapNo = static_cast<int>(number);
    entry.url = url->second.get<std::string>();
    entry.date = StageDataManager::parseManifestDate(date->second.get<std::string>());
    entry.needUpdate = false;
    return true;
}

void logRefused(const StageFault& fault) {
    if (fault) Log::error("stage refused: %s", fault.message().c_str());
}

}  // namespace

std::string StageDataManager::getFileName(int stageNo) {
    return "stage_" + std::to_string(stageNo) + ".json";
}

std::string StageDataManager::getFileFullPath(int stageNo) {
    return getDirPath() + getFileName(stageNo);
}

// The folder check runs on each call, so even a mere existence query through getFileFullPath
// creates "stages/" when it is absent.
std::string StageDataManager::getDirPath() {
    FileUtils& files = FileUtils::shared();
    const std::string path = files.writablePath() + "stages/";
    if (!files.isDirectoryExist(path)) files.createDirectory(path);
    return path;
}

bool StageDataManager::isExistStageData(int stageNo) {
    return FileUtils::shared().isFileExist(getFileFullPath(stageNo));
}

// Probes the disk from stage 1 and stops at the first gap: with files 1 to 50 and 52 the result is
// 50. Nothing is cached, so a call costs one file check per stage found plus one, and
// getCountAllMap and getMapNoFromStageNo pay the same.
int StageDataManager::getCountAllStage() {
    int count = 0;
    while (isExistStageData(count + 1)) ++count;
    return count;
}

int StageDataManager::getCountAllMap() {
    return (getCountAllStage() + StageCountPerMap - 1) / StageCountPerMap;
}

// Stage 50 gives (50 + 49) / 50 = 1 and stage 51 gives 2; zero and negative numbers give 0. With
// 100 stages on disk, stage 180 works out as area 4 and is capped to 2.
int StageDataManager::getMapNoFromStageNo(int stageNo) {
    const int mapNo = stageNo > 0 ? (stageNo + StageCountPerMap - 1) / StageCountPerMap : 0;
    return std::min(mapNo, getCountAllMap());
}

std::string StageDataManager::getMapName(int mapNo) {
    static const char* const kNames[] = {
        "sweets grassland", "milky forest", "jui-sea",      "caramel desert", "candy cave",
        "snow marshmallow", "honey beach",  "jelly jungle", "COMING SOON",
    };
    // The bound 9 is the length of the table above; the two must change together.
    return mapNo >= 1 && mapNo <= 9 ? kNames[mapNo - 1] : "";
}

// The setting is a double, and converting one outside the int range is undefined, so it is clamped
// first. Values too large become INT_MAX; NaN and values too low become 0, the same as nothing
// stored.
int StageDataManager::getLastUpdate(int mapNo) {
    const double time = engine::UserSettings::shared().getDouble(lastUpdateKey(mapNo), 0);
    if (!(time > INT_MIN && time < INT_MAX)) return time >= INT_MAX ? INT_MAX : 0;
    return static_cast<int>(time);
}

// The time stored by load is the manifest's date for the package, not the clock time of the
// install, so loadManifest can compare like with like.
void StageDataManager::saveLastUpdate(int mapNo, long time) {
    engine::UserSettings& settings = engine::UserSettings::shared();
    settings.setDouble(lastUpdateKey(mapNo), static_cast<double>(time));
    settings.flush();
}

std::string StageDataManager::getManifestUrl() {
    std::string base = DeploymentSettings::get(DeploymentSettingsKey::ContentBaseUrl);
    if (base.empty() || base.back() != '/') base += '/';
    return base + "pomvale/map/manifest.json";
}

// Reads left to right through one shared position, which the small helpers below move forward. For
// "2024/05/01 10:00:00" it takes 2024, remembers '/', takes 5, demands '/' again, takes 1, skips
// the blank and reads the time. A mixed "2024-05/01" is refused, and a date alone means midnight.
long StageDataManager::parseManifestDate(const std::string& text) {
    size_t position = 0;
    // A run of at most nine digits; -1 when there is none (or it is too long to be a date).
    auto number = [&]() -> long {
        const size_t start = position;
        long value = 0;
        while (position < text.size() && std::isdigit(static_cast<unsigned char>(text[position]))) {
            // Digits past the ninth are stepped over but not added, so value cannot overflow even
            // a 32-bit long.
            if (position - start < 9) value = value * 10 + (text[position] - '0');
            ++position;
        }
        const size_t length = position - start;
        return length == 0 || length > 9 ? -1 : value;
    };
    auto expect = [&](char c) {
        if (position >= text.size() || text[position] != c) return false;
        ++position;
        return true;
    };
    auto refuse = [&] {
        Log::warning("stage manifest: date \"%s\" is in neither accepted form", text.c_str());
        return 0L;
    };

    const long year = number();
    if (year < 0 || position >= text.size()) return refuse();
    const char separator = text[position];
    if (separator != '-' && separator != '/') return refuse();
    ++position;
    const long month = number();
    if (month < 0 || !expect(separator)) return refuse();
    const long day = number();
    if (day < 0) return refuse();
    long hour = 0, minute = 0, second = 0;
    // Once anything follows the day, a full time is required: "2024-05-01 10:00" is refused
    // because no second colon follows the minutes.
    if (position < text.size()) {
        // A time follows the date after blanks; whatever comes after it is ignored.
        while (position < text.size() && std::isspace(static_cast<unsigned char>(text[position])))
            ++position;
        hour = number();
        if (hour < 0 || !expect(':')) return refuse();
        minute = number();
        if (minute < 0 || !expect(':')) return refuse();
        second = number();
        if (second < 0) return refuse();
    }
    // The fields cannot be negative here, so only their upper bounds need testing for the time.
    // Second 60 is let through as a leap second.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 ||
        year < 1900)
        return refuse();
    std::tm fields{};
    // std::tm counts years from 1900 and months from 0, so May 2024 becomes 124 and 4.
    fields.tm_year = static_cast<int>(year - 1900);
    fields.tm_mon = static_cast<int>(month - 1);
    fields.tm_mday = static_cast<int>(day);
    fields.tm_hour = static_cast<int>(hour);
    fields.tm_min = static_cast<int>(minute);
    fields.tm_sec = static_cast<int>(second);
    fields.tm_isdst = -1;  // local time, with or without daylight saving as it falls
    const std::time_t time = std::mktime(&fields);
    return time == static_cast<std::time_t>(-1) ? 0 : static_cast<long>(time);
}

// All or nothing: one bad element empties the list and fails the call, so a caller never works
// with part of a manifest. An empty array is accepted and gives no entries.
bool StageDataManager::parseManifest(const std::string& text,
                                     std::vector<StageDataManifest>& entries) {
    entries.clear();
    picojson::value root;
    const std::string error = engine::json::parse(root, text);
    if (!error.empty()) {
        Log::error("ERROR:%s", error.c_str());
        return false;
    }
    if (!root.is<picojson::array>()) {
        Log::error("Failed to parse picojson::object");
        return false;
    }
    for (const picojson::value& element : root.get<picojson::array>()) {
        StageDataManifest entry;
        if (!readManifestEntry(element, entry)) {
            Log::error("Failed to parse picojson::object");
            entries.clear();
            return false;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

void StageDataManager::loadManifest(std::function<void(std::vector<StageDataManifest>)> onSuccess,
                                    std::function<void()> onFailure) {
    engine::HttpRequest request = engine::HttpRequest::get(getManifestUrl());
    // A manifest lists eight areas in well under a kilobyte.
    request.maxBodyBytes = 1024 * 1024;
    request.totalTimeout = std::chrono::seconds(60);
    engine::HttpClient::shared().send(std::move(request), [onSuccess = std::move(onSuccess),
                                                           onFailure = std::move(onFailure)](
                                                              engine::HttpResponse response) {
        if (!response.succeeded) {
            Log::error("stage manifest %s: %s", response.url.c_str(), response.errorText.c_str());
            if (onFailure) onFailure();
            return;
        }
        std::vector<StageDataManifest> entries;
        if (!parseManifest(response.body, entries)) {
            if (onFailure) onFailure();
            return;
        }
        for (StageDataManifest& entry : entries) {
            // Area 2 starts at 2 * 50 - 49 = 51 and runs through 100. The first absent file
            // settles the matter, so the loop stops there.
            const int firstStage = entry.mapNo * StageCountPerMap - (StageCountPerMap - 1);
            for (int stageNo = firstStage; stageNo <= entry.mapNo * StageCountPerMap; ++stageNo) {
                if (!isExistStageData(stageNo)) {
                    entry.needUpdate = true;
                    break;
                }
            }
            // Dates matter only when the area's files are all present. Equal dates need no update,
            // and an entry whose date was unreadable (0) does not count as newer than an area with
            // no stored time.
            if (!entry.needUpdate && getLastUpdate(entry.mapNo) < entry.date)
                entry.needUpdate = true;
        }
        if (onSuccess) onSuccess(std::move(entries));
    });
}

void StageDataManager::load(StageDataManifest entry, std::function<void()> onSuccess,
                            std::function<void()> onFailure) {
    const int mapNo = entry.mapNo;
    const long date = entry.date;
    downloadZip(entry.url, getDirPath(),
                [mapNo, date, onSuccess = std::move(onSuccess),
                 onFailure = std::move(onFailure)](bool installed) {
                    if (installed) {
                        // Saved before onSuccess runs, so the callback already sees the new time.
                        saveLastUpdate(mapNo, date);
                        if (onSuccess) onSuccess();
                    } else if (onFailure) {
                        onFailure();
                    }
                });
}

void StageDataManager::downloadZip(const std::string& url, const std::string& dirPath,
                                   std::function<void(bool)> onDone) {
    engine::HttpRequest request = engine::HttpRequest::get(url);
    request.maxBodyBytes = StagePackage::kMaxDownloadBytes;
    // 16 MiB on a slow mobile link; the loading offers a retry when this passes.
    request.totalTimeout = std::chrono::minutes(10);
    engine::HttpClient::shared().send(
        std::move(request),
        [dirPath, onDone = std::move(onDone)](engine::HttpResponse response) mutable {
            // A completed request can still carry an error status, so the status is tested as
            // well; otherwise an error page would be unpacked as an archive. The log shows the
            // error text, or the status when there is none.
            if (!response.succeeded || response.statusCode != 200) {
                Log::error("stage package %s: %s", response.url.c_str(),
                           response.errorText.empty()
                               ? ("HTTP " + std::to_string(response.statusCode)).c_str()
                               : response.errorText.c_str());
                if (onDone) onDone(false);
                return;
            }
            // The reply is moved into shared ownership, so a package body of many megabytes is not
            // copied.
            pushToUnzip(std::move(onDone), dirPath,
                        std::make_shared<engine::HttpResponse>(std::move(response)));
        });
}

void StageDataManager::pushToUnzip(std::function<void(bool)> onDone, const std::string& dirPath,
                                   std::shared_ptr<const engine::HttpResponse> response) {
    // The task borrows the reply; the completion owns it, so it is let go on the main thread
    // once the unpack task has finished.
    const engine::HttpResponse* reply = response.get();
    // The callback is held through a shared pointer because two places may need it: the unpack
    // task takes it when it runs, and this function still has it to report false when the queue
    // refuses the task.
    auto done = std::make_shared<std::function<void(bool)>>(std::move(onDone));
    const bool queued = engine::TaskPool::shared().post(
        UnzipQueue, [reply, dirPath, done] { unpack(reply->body, dirPath, std::move(*done)); },
        [response] {});
    if (!queued && *done) (*done)(false);
}

void StageDataManager::pushToWriteFile(std::function<void(bool)> onDone, const std::string& path,
                                       std::unique_ptr<unsigned char[]> bytes, std::size_t size,
                                       std::shared_ptr<StageInstallState> install) {
    // A unique_ptr cannot be copied, and a lambda capturing one could not be either; the shared
    // wrapper makes the task copyable.
    auto buffer = std::make_shared<std::unique_ptr<unsigned char[]>>(std::move(bytes));
    auto written = std::make_shared<bool>(true);
    const bool queued = engine::TaskPool::shared().post(
        FileQueue,
        [path, buffer, size, install, written] {
            // The final task of a package ends here with written still true, so its completion
            // depends on the install's failed flag alone.
            if (!*buffer) return;
            *written = writeFile(path, buffer->get(), size);
            // Frees the bytes right after the write instead of when the last copy of the task goes
            // away.
            buffer->reset();
            if (!install) return;
            if (*written)
                ++install->filesWritten;
            else
                failInstall(install, "cannot write " + path);
        },
        onDone ? engine::TaskPool::Completion([onDone, install, written] {
            // For a package's final task the flag already covers the writes queued before it,
            // because the queue runs in order.
            onDone(*written && !(install && install->failed));
        })
               : engine::TaskPool::Completion());
    // A refused task will not run its completion, so the failure is reported here. It is posted
    // rather than called directly because unpack calls this function from a background queue,
    // while callbacks belong on the main thread.
    if (!queued) {
        if (install) install->failed = true;
        if (onDone) engine::MainThreadQueue::shared().post([onDone] { onDone(false); });
    }
}

// Unlike readStageData, this logs nothing on a refusal; a caller that wants the reason passes a
// fault to fill.
rapidjson::Document StageDataManager::getJson(int stageNo, StageFault* fault) {
    return StageReader::getJson(getFileFullPath(stageNo), fault);
}

// A refused stage is still returned as a record, so callers must test isValid() before using the
// rules.
StageData StageDataManager::readStageData(int stageNo) {
    StageData data = StageReader::readStageData(getFileFullPath(stageNo), stageNo);
    logRefused(data.fault);
    return data;
}
