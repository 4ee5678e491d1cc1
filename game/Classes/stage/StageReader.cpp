/*
 * Turns a stage's tile map, a JSON file, into the rules, grids and counts the game plays from. A
 * path loader reads the file, parses it, checks it and hands the document to the overload that
 * decodes it; a refused file gives an empty result and a fault. The decoders lean on that check:
 * they index the layers and their cells without repeating its tests. Layers are stored top row
 * first and decoded with row 0 at the bottom. No document is kept between calls, so each path
 * loader reads and checks the file again.
 */
#include "stage/StageReader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/JsonReader.h"

namespace {

using rapidjson::Value;

// The layers a stage must have: checkLayers refuses a file that lacks one, even if the layer would
// hold nothing but empty cells. A name added here makes files without that layer unloadable.
constexpr std::array<const char*, 7> kLayerNames = {
    "bg", "gim_back", "gim_front", "gim_ball", "gim_fall", "frame_line_tate", "frame_line_yoko",
};
// The order matters: getTileData fills its slots by the same index, so a name moved here must move
// there too. It is not the order of the layer names, and both line layers share the one
// "frame_line" tileset.
constexpr std::array<const char*, 6> kTilesetNames = {
    "bg", "gim_back", "gim_front", "gim_ball", "frame_line", "gim_fall",
};

// Gids are 32-bit, first gids too; their differences are taken in 64 bits and kept in range so
// that no file can make the arithmetic overflow.
int clampToInt(std::int64_t value) {
    // A gid of 2147483647 with a first gid of -1 gives a difference of 2147483648, one more than
    // an int holds, and comes back as INT_MAX.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Null stands for "no such member" and also for "not an object", so callers can probe layers and
// tilesets of any shape without testing them first. The pointer leads into the document and lasts
// no longer than it does.
const Value* findMember(const Value& object, const char* name) {
    if (!object.IsObject()) return nullptr;
    auto member = object.FindMember(name);
    return member == object.MemberEnd() ? nullptr : &member->value;
}

// Compares by the stored length, so a name with a NUL inside, such as "bg" followed by NUL and
// more text, does not pass for "bg".
bool hasName(const Value& entry, const char* name) {
    const Value* value = findMember(entry, "name");
    return value && value->IsString() &&
           std::string_view(value->GetString(), value->GetStringLength()) == name;
}

// The layer of that name: the last one when several share it, or the first when asked.
const Value* findLayer(const Value& document, const char* name, bool first = false) {
    // A missing or malformed "layers" gives null, the same as a name that no layer has.
    const Value* layers = findMember(document, "layers");
    if (!layers || !layers->IsArray()) return nullptr;
    const Value* found = nullptr;
    for (const Value& layer : layers->GetArray()) {
        if (!hasName(layer, name)) continue;
        found = &layer;
        if (first) break;
    }
    return found;
}

// The layer must have a "data" member, since RapidJSON's operator[] asserts when the name is
// absent. On the path loaders, checkLayers has refused such a file before this runs.
const Value& layerData(const Value& layer) {
    return layer["data"];
}

// An absent member and one of the wrong type both read as 0, so a caller that must tell them from
// a real 0 has to check beforehand, as checkSize does for the width and height.
int intMember(const Value& document, const char* name) {
    const Value* value = findMember(document, name);
    return value && value->IsInt() ? value->GetInt() : 0;
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// What a JSON value is, for faults that say which type was found.
std::string typeName(const Value& value) {
    // The order of the tests matters: RapidJSON answers true to IsInt64 and IsNumber for small
    // integers too, so the narrowest type is asked first.
    if (value.IsNull()) return "null";
    if (value.IsBool()) return value.GetBool() ? "true, a boolean" : "false, a boolean";
    if (value.IsInt()) return std::to_string(value.GetInt()) + ", an integer";
    if (value.IsInt64() || value.IsUint64()) return "an integer beyond 32 bits";
    if (value.IsNumber()) {
        std::ostringstream text;
        text << value.GetDouble() << ", a number with a fraction";
        return text.str();
    }
    if (value.IsString()) {
        // Only the first 40 bytes are quoted, so that a huge string in the file cannot swell the
        // fault line.
        std::string text(value.GetString(),
                         std::min<rapidjson::SizeType>(value.GetStringLength(), 40));
        if (value.GetStringLength() > 40) text += "...";
        return "\"" + text + "\", a string";
    }
    if (value.IsArray()) return "an array";
    return "an object";
}

// Reads the stage's properties. The check and the decoder share it, so that what is refused is
// exactly what the decoder could not read.
class RuleReader {
public:
    // A document without "properties" is no fault at this point: has() then answers false for
    // every key, and readRules ends up refusing the file for its missing clear condition.
    RuleReader(const Value& document, std::vector<std::string>* faults) : faults_(faults) {
        std::string fault;
        properties_ = StageReader::propertyObject(document, scratch_, &fault);
        if (!fault.empty()) refuse(std::move(fault));
    }

    bool has(const std::string& key) const {
        return properties_ && properties_->HasMember(key.c_str());
    }

    // Reads an integer property into `out`; false when it is absent, an empty string (the
    // default stays) or of the wrong type (which refuses the file).
    bool readInt(const std::string& key, int& out) {
        // True means `out` was written, so callers can adjust the value only when the file gave
        // one. A string without leading digits, such as "abc", still counts as given and reads as
        // 0; just the empty string leaves the default.
        if (!has(key)) return false;
        const Value& value = (*properties_)[key.c_str()];
        if (value.IsInt()) {
            out = value.GetInt();
            return true;
        }
        if (value.IsString()) {
            if (value.GetStringLength() == 0) return false;
            out = StageReader::parseLeadingInt(
                std::string_view(value.GetString(), value.GetStringLength()));
            return true;
        }
        refuse("property " + quoted(key) + " is " + typeName(value) +
               "; it must be a 32-bit integer or a string");
        return false;
    }

    // The name of a clear condition; empty when it is no string.
    std::string_view readName(const std::string& key) const {
        // The key must be known to exist, so call has() first. The view points into the JSON and
        // must not outlive this reader or the document.
        const Value& value = (*properties_)[key.c_str()];
        if (!value.IsString()) return {};
        return std::string_view(value.GetString(), value.GetStringLength());
    }

    void refuse(std::string fault) {
        // Reading goes on after a refusal, which lets checkAll report several faults from one
        // pass. The flag is kept apart from the list because the list may be null, and because it
        // may already hold faults from other checks.
        if (faults_) faults_->push_back(std::move(fault));
        refused_ = true;
    }
    bool refused() const { return refused_; }

private:
    rapidjson::Document scratch_;
    // Points either into the caller's document or at scratch_, so the document must outlive the
    // reader. Null when there are no usable properties.
    const Value* properties_ = nullptr;
    std::vector<std::string>* faults_;
    bool refused_ = false;
};

// Serves both as check and as decoder. The data may be half filled when something was refused, so
// a caller has to look at `faults` before using it. `jellyCount` is called only for a jelly
// condition, which spares other stages the counting.
StageData readRules(const Value& document, int stageNo, const std::function<int()>& jellyCount,
                    std::vector<std::string>* faults) {
    StageData data;
    data.stageNo = stageNo;
    data.width = intMember(document, "width");
    data.height = intMember(document, "height");

    RuleReader rules(document, faults);
    // The lower bound applies just to a value the file really gives: "2" becomes 3, while an
    // absent or empty property leaves the default of StageData as it is. Too many colours are
    // refused below instead of being lowered.
    if (rules.readInt("ball_type_count", data.ballTypeCount) && data.ballTypeCount < 3)
        data.ballTypeCount = 3;
    // Only six colours exist: more would make the board deal balls of kinds that are no colour.
    if (data.ballTypeCount > 6)
        rules.refuse("\"ball_type_count\" is " + std::to_string(data.ballTypeCount) +
                     ", but only 6 colours exist");
    rules.readInt("bakudan_count", data.bakudanCount);
    if (data.bakudanCount > 0) rules.readInt("span_add_bakudan", data.spanAddBakudan);
    rules.readInt("span_add_wall_choco", data.spanAddWallChoco);
    rules.readInt("step_limit", data.stepLimit);
    rules.readInt("time_limit", data.timeLimit);
    // A missing score is skipped and leaves no gap, so positions in the list may differ from the
    // numbers in the names: with only "score_1" and "score_2" in the file, scores[0] holds
    // "score_1".
    for (int index = 0; index < 3; ++index) {
        int score = 0;
        if (rules.readInt("score_" + std::to_string(index), score)) data.scores.push_back(score);
    }

    // Why the list ended, when it ended on a name that is no clear condition.
    std::string unknownName;
    // Conditions are numbered without gaps. The list ends at the first index that lacks its type
    // or its value, so with 0 and 2 present only condition 0 is read. Score and jelly conditions
    // need the value key as well, though its content is not used for them.
    for (int index = 0;; ++index) {
        const std::string typeKey = "clear_type_" + std::to_string(index);
        const std::string valueKey = "clear_value_" + std::to_string(index);
        if (!rules.has(typeKey) || !rules.has(valueKey)) break;
        const std::string_view name = rules.readName(typeKey);
        const std::optional<kClear::Type> type = kClear::fromName(name);
        // An unknown name ends the list but does not by itself refuse the file: conditions read
        // before it stay in force. The name is remembered so that, if no condition was found at
        // all, the fault can say why.
        if (!type) {
            if (!name.empty())
                unknownName = quoted(typeKey) + " is " + quoted(std::string(name)) +
                              ", which is no clear condition name";
            break;
        }

        if (*type == kClear::Score) {
            // A score condition stands alone: it replaces the conditions before it and ends the
            // list. Its target is the first star's threshold, so it needs one.
            if (data.scores.empty()) {
                rules.refuse("a \"score\" condition (" + typeKey +
                             ") but no score threshold (\"score_0\" to \"score_2\")");
                break;
            }
            // Assigns a new list where the other conditions are appended. With "score_0" at 1000,
            // a drop condition followed by a score condition leaves just the score condition with
            // target 1000.
            data.conditions = {ClearCondition{kClear::Score, data.scores.front()}};
            break;
        }
        if (*type == kClear::Jelly) {
            // The target is counted from the tiles, whatever the file says.
            data.conditions.push_back(ClearCondition{kClear::Jelly, jellyCount()});
            continue;
        }
        if (*type == kClear::Drop1 || *type == kClear::Drop2) ++data.dropConditionCount;
        // An empty target string counts as 0, as an absent one would.
        int value = 0;
        rules.readInt(valueKey, value);
        data.conditions.push_back(ClearCondition{*type, value});
    }

    // Reported only when nothing else was refused, since an earlier fault in the properties may be
    // the very reason the list is empty.
    if (!rules.refused() && data.conditions.empty())
        rules.refuse(!unknownName.empty()
                         ? unknownName
                         : "no clear condition (\"clear_type_0\" and \"clear_value_0\")");
    return data;
}

void checkTilesets(const Value& document, std::vector<std::string>& faults) {
    const Value* tilesets = findMember(document, "tilesets");
    // A file without tilesets, or without one of the known names, is accepted. The first gids not
    // given then keep the defaults of StageTileData.
    if (!tilesets) return;
    if (!tilesets->IsArray()) return faults.push_back("\"tilesets\" is not an array");
    for (const Value& tileset : tilesets->GetArray()) {
        for (const char* name : kTilesetNames) {
            if (!hasName(tileset, name)) continue;
            const Value* firstGid = findMember(tileset, "firstgid");
            if (!firstGid)
                faults.push_back(std::string("tileset ") + quoted(name) + " has no \"firstgid\"");
            else if (!firstGid->IsInt())
                faults.push_back(std::string("tileset ") + quoted(name) + " \"firstgid\" is " +
                                 typeName(*firstGid) + "; it must be a 32-bit integer");
        }
    }
}

// Width and height must already be known to be positive. At most one fault is noted per layer, so
// a layer full of bad cells does not flood the list.
void checkLayers(const Value& document, int width, int height, std::vector<std::string>& faults) {
    const Value* layers = findMember(document, "layers");
    if (!layers) return faults.push_back("no \"layers\"");
    if (!layers->IsArray()) return faults.push_back("\"layers\" is not an array");
    // Multiplied in 64 bits: 65536 x 65536 is 4294967296, which an int cannot hold and which must
    // not wrap to a count that a small layer could match.
    const std::int64_t cells = static_cast<std::int64_t>(width) * height;
    for (const char* name : kLayerNames) {
        bool found = false;
        // Every layer of the name is checked: the tiles use the last, the jelly count the first.
        for (const Value& layer : layers->GetArray()) {
            if (!hasName(layer, name)) continue;
            found = true;
            const Value* data = findMember(layer, "data");
            if (!data || !data->IsArray()) {
                faults.push_back(std::string("layer ") + quoted(name) +
                                 " has no \"data\" array of integers");
                continue;
            }
            // Once the size matches, the decoders can work out an index from row and column
            // without testing it against the array.
            if (static_cast<std::int64_t>(data->Size()) != cells) {
                faults.push_back(std::string("layer ") + quoted(name) + " has " +
                                 std::to_string(data->Size()) + " cells, expected " +
                                 std::to_string(cells) + " (" + std::to_string(height) + " x " +
                                 std::to_string(width) + ")");
                continue;
            }
            for (rapidjson::SizeType index = 0; index < data->Size(); ++index) {
                if ((*data)[index].IsInt()) continue;
                faults.push_back(std::string("layer ") + quoted(name) + " cell " +
                                 std::to_string(index) + " is " + typeName((*data)[index]) +
                                 "; it must be a 32-bit integer");
                break;
            }
        }
        if (!found) faults.push_back(std::string("no layer ") + quoted(name));
    }
}

// The return value tells checkAll whether the size can be used. IsInt is tested before GetInt,
// which may only be called on a 32-bit integer.
bool checkSize(const Value& document, const char* name, std::vector<std::string>& faults) {
    const Value* value = findMember(document, name);
    if (!value) {
        faults.push_back(std::string("no ") + quoted(name));
        return false;
    }
    if (!value->IsInt() || value->GetInt() <= 0) {
        faults.push_back(quoted(name) + " is " + typeName(*value) +
                         "; it must be a positive integer");
        return false;
    }
    return true;
}

// Walks a layer's data bottom row first, as the board counts rows.
template <class Cell, class Decode>
std::vector<std::vector<Cell>> decodeGrid(const Value& document, const char* layerName,
                                          Decode decode) {
    // The number of rows comes from the data, not from "height"; checkLayers has made the two
    // agree. With width 3 and 6 cells there are 2 rows: row 0 takes cells 3 to 5 and row 1 takes
    // cells 0 to 2. An absent layer or a width of 0 gives an empty grid.
    std::vector<std::vector<Cell>> grid;
    const Value* layer = findLayer(document, layerName);
    const int width = intMember(document, "width");
    if (!layer || width <= 0) return grid;
    const Value& data = layerData(*layer);
    const int rows = static_cast<int>(data.Size() / width);
    grid.resize(rows);
    for (int row = 0; row < rows; ++row) {
        grid[row].reserve(width);
        for (int column = 0; column < width; ++column) {
            const Value& gid =
                data[static_cast<rapidjson::SizeType>((rows - 1 - row) * width + column)];
            grid[row].push_back(decode(gid.IsInt() ? gid.GetInt() : 0));
        }
    }
    return grid;
}

// 0 below the tileset's range, else the 1-based local id.
int decodeGimmick(int gid, int firstGid) {
    // With a first gid of 101, gid 100 gives 0, gid 101 gives 1 and gid 103 gives 3. The result is
    // cast straight to the gimmick enums, where 0 therefore means that this tileset put nothing in
    // the cell.
    return gid < firstGid ? 0 : clampToInt(std::int64_t(gid) - firstGid + 1);
}

// -1 below the tileset's range, else the 0-based local id.
int decodeFrameLine(int gid, int firstGid) {
    // With a first gid of 101, gid 100 gives -1 and gid 102 gives 1. Unlike for gimmicks, 0 is a
    // real line here, so "none" needs the -1.
    return gid < firstGid ? -1 : clampToInt(std::int64_t(gid) - firstGid);
}

}  // namespace

// Accepts "properties" as a plain object or as a list. The result points into `document` for the
// first form and at `scratch` for the second, so both must stay alive and unchanged while it is
// used. Null without a fault means there are no properties; null with one means they are
// malformed.
const rapidjson::Value* StageReader::propertyObject(const rapidjson::Value& document,
                                                    rapidjson::Document& scratch,
                                                    std::string* fault) {
    const Value* bag = findMember(document, "properties");
    if (!bag) return nullptr;
    if (bag->IsObject()) return bag;
    if (!bag->IsArray()) {
        if (fault) *fault = "\"properties\" is neither an object nor a list";
        return nullptr;
    }
    // The list form the map editor writes: [{"name": ..., "type": ..., "value": ...}]. A name
    // given twice keeps its first value, as a plain object read with FindMember would.
    scratch.SetObject();
    auto& allocator = scratch.GetAllocator();
    for (rapidjson::SizeType index = 0; index < bag->Size(); ++index) {
        const Value& entry = (*bag)[index];
        const Value* name = findMember(entry, "name");
        const Value* value = findMember(entry, "value");
        if (!name || !name->IsString() || !value) {
            if (fault)
                *fault = "\"properties\" entry " + std::to_string(index) +
                         " has no string \"name\" and no \"value\"";
            return nullptr;
        }
        if (scratch.HasMember(*name)) continue;
        // Name and value are copied with scratch's own allocator. AddMember takes over the values
        // handed to it, so passing the originals would empty the caller's document.
        scratch.AddMember(Value(*name, allocator), Value(*value, allocator), allocator);
    }
    return &scratch;
}

namespace {

// The tests run from the plainest cause to the vaguest, so the fault names the most exact one. The
// error_code overloads keep the file system from throwing; a path that cannot even be queried is
// reported as missing.
bool readFile(const std::string& path, std::string& text, StageFault& fault) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        fault = {path, "missing"};
        return false;
    }
    if (!std::filesystem::is_regular_file(path, error)) {
        fault = {path, "not a regular file"};
        return false;
    }
    // Read whole at its size in one go: every play of a stage starts here.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    // The file was opened at its end, so the position is its size; -1 marks a file that could not
    // be opened or measured.
    const std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : -1;
    if (size >= 0) {
        text.resize(static_cast<std::size_t>(size));
        file.seekg(0);
        file.read(text.data(), size);
    }
    // The count is compared as well, so a file that got shorter after it was measured is refused
    // instead of being parsed with zero bytes at its end. An empty file passes here and is left to
    // the parser.
    if (size < 0 || !file || file.gcount() != size) {
        fault = {path, "cannot be read"};
        return false;
    }
    return true;
}

// An empty fault is written too, so a successful load clears whatever the caller's variable held
// before.
void setFault(StageFault* out, const StageFault& fault) {
    if (out) *out = fault;
}

}  // namespace

// Reads what it can and never fails: "  -12abc" gives -12, while "abc" and an empty text give 0.
// Numbers beyond 32 bits end at the nearest limit.
int StageReader::parseLeadingInt(std::string_view text) {
    size_t position = 0;
    while (position < text.size() && std::isspace(static_cast<unsigned char>(text[position])))
        ++position;
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-'))
        negative = text[position++] == '-';
    std::int64_t value = 0;
    for (; position < text.size() && text[position] >= '0' && text[position] <= '9'; ++position) {
        value = value * 10 + (text[position] - '0');
        // Stops long before 64 bits could overflow, however many digits follow. The bound is
        // INT_MAX + 1, not INT_MAX, so that "-2147483648" is still read exactly; "99999999999"
        // stops at ten digits and is clamped to INT_MAX.
        if (value > std::int64_t(INT_MAX) + 1) break;
    }
    return clampToInt(negative ? -value : value);
}

// `file` serves only to name the file in the fault; nothing is opened here. After a failure the
// document is null, so no half-parsed content can be taken for a stage.
StageFault StageReader::parse(std::string_view text, const std::string& file,
                              rapidjson::Document& document) {
    // Iterative parsing, and a bound on the depth: a deeply nested file must not exhaust the
    // stack, neither here nor in the code that walks the document.
    const rapidjson::ParseResult parsed =
        engine::json::parse<rapidjson::kParseIterativeFlag>(document, text);
    if (!parsed) {
        StageFault fault{file, "not JSON: " + engine::json::describe(parsed)};
        document.SetNull();
        return fault;
    }
    return {};
}

// Collects the faults in a fixed order: size, tilesets, layers, then properties. check() reports
// the first of them, so the order also decides which fault a player's log shows.
std::vector<StageFault> StageReader::checkAll(const rapidjson::Value& document,
                                              const std::string& file) {
    std::vector<std::string> faults;
    if (!document.IsObject()) {
        faults.push_back("not a JSON object");
    } else {
        const bool hasWidth = checkSize(document, "width", faults);
        // checkSize stands on the left of && so that the height is checked, and its fault noted,
        // even when the width was already bad.
        const bool sized = checkSize(document, "height", faults) && hasWidth;
        checkTilesets(document, faults);
        if (sized)
            checkLayers(document, document["width"].GetInt(), document["height"].GetInt(), faults);
        // Run for its faults alone; the data is dropped. The jelly count is therefore a dummy 0,
        // and the tiles are not walked for it.
        readRules(
            document, 0, [] { return 0; }, &faults);
    }
    std::vector<StageFault> named;
    for (std::string& fault : faults) named.push_back({file, std::move(fault)});
    return named;
}

StageFault StageReader::check(const rapidjson::Value& document, const std::string& file) {
    std::vector<StageFault> faults = checkAll(document, file);
    return faults.empty() ? StageFault{} : std::move(faults.front());
}

StageTileData StageReader::getTileData(const rapidjson::Value& document) {
    StageTileData data;
    data.width = intMember(document, "width");
    data.height = intMember(document, "height");
    const Value* tilesets = findMember(document, "tilesets");
    if (!tilesets || !tilesets->IsArray()) return data;
    // One slot for each entry of kTilesetNames, in the same order. When several tilesets share a
    // name, the last one sets the slot.
    int* const slots[] = {&data.firstGidBg,   &data.firstGidBack,      &data.firstGidFront,
                          &data.firstGidBall, &data.firstGidFrameLine, &data.firstGidFall};
    for (const Value& tileset : tilesets->GetArray()) {
        for (size_t index = 0; index < kTilesetNames.size(); ++index)
            if (hasName(tileset, kTilesetNames[index]))
                *slots[index] = intMember(tileset, "firstgid");
    }
    return data;
}

// On a fault the half-read data is thrown away, and the result carries just the stage number and
// the first fault. Its file stays empty because no path is known here; the path overload fills it
// in.
StageData StageReader::readStageData(const rapidjson::Value& document, int stageNo,
                                     const std::function<int()>& jellyCount) {
    std::vector<std::string> faults;
    StageData data = readRules(document, stageNo, jellyCount, &faults);
    if (faults.empty()) return data;
    StageData refused;
    refused.stageNo = stageNo;
    refused.fault = {"", std::move(faults.front())};
    return refused;
}

StageTileBackGrid StageReader::loadStageTileBackData(const rapidjson::Value& document) {
    const StageTileData tiles = getTileData(document);
    StageTileBackGrid grid = decodeGrid<StageTileBack>(document, "bg", [](int gid) {
        StageTileBack back;
        back.bg = gid;  // the picture number as it stands
        return back;
    });
    auto overlay = [&](const char* layer, auto apply) {
        // The "bg" layer sets the size of the grid; cells another layer has beyond it are ignored,
        // and cells it lacks keep their defaults.
        const auto values = decodeGrid<int>(document, layer, [](int gid) { return gid; });
        for (size_t row = 0; row < grid.size() && row < values.size(); ++row)
            for (size_t column = 0; column < grid[row].size() && column < values[row].size();
                 ++column)
                apply(grid[row][column], values[row][column]);
    };
    overlay("gim_back", [&](StageTileBack& back, int gid) {
        back.gimmickBack = static_cast<kGimmickBack::Type>(decodeGimmick(gid, tiles.firstGidBack));
    });
    overlay("gim_fall", [&](StageTileBack& back, int gid) {
        if (gid < tiles.firstGidFall) return;
        const std::int64_t local = std::int64_t(gid) - tiles.firstGidFall;
        // Tiles 0 to 5 become fall types 1 to 6. From 6 on they come in pairs, an even entrance
        // and the odd exit after it, which share the odd number as their id: tiles 6 and 7 both
        // get warp id 7, tiles 8 and 9 both get 9.
        if (local <= 5) {
            back.fallType = static_cast<int>(local) + 1;
        } else if (local % 2 == 0) {
            back.fallType = 7;  // WarpEnter
            back.warpId = clampToInt(local + 1);
        } else {
            back.fallType = 8;  // WarpExit
            back.warpId = clampToInt(local);
        }
    });

    // Pair every entrance with the first exit of its id in each row, bottom row first; a later
    // row's match wins on the entrance. An entrance that leads nowhere is an ordinary cell.
    const int rows = static_cast<int>(grid.size());
    // Runs after the whole layer is decoded, since an exit may lie anywhere on the board.
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < static_cast<int>(grid[row].size()); ++column) {
            StageTileBack& enter = grid[row][column];
            if (enter.fallType != 7) continue;
            bool paired = false;
            for (int exitRow = 0; exitRow < rows; ++exitRow) {
                for (int exitColumn = 0; exitColumn < static_cast<int>(grid[exitRow].size());
                     ++exitColumn) {
                    StageTileBack& exit = grid[exitRow][exitColumn];
                    if (exit.fallType != 8 || exit.warpId != enter.warpId) continue;
                    enter.warpExitRow = exitRow;
                    enter.warpExitLine = exitColumn;
                    exit.warpEnterRow = row;
                    exit.warpEnterLine = column;
                    paired = true;
                    // Leaves the column loop only, so the search goes on in the rows above. With
                    // exits of the same id in rows 1 and 4, the entrance ends up leading to row 4,
                    // while both exits point back to it.
                    break;
                }
            }
            if (!paired) enter.fallType = 0;
        }
    }
    return grid;
}

// Cells below the front tileset's first gid become type 0. The cast does no range check: a gid
// past the known gimmicks passes through as a number the enum may not name.
StageTileFrontGrid StageReader::loadStageTileFrontData(const rapidjson::Value& document) {
    const int firstGid = getTileData(document).firstGidFront;
    return decodeGrid<StageTileFront>(document, "gim_front", [&](int gid) {
        return StageTileFront{static_cast<kGimmickFront::Type>(decodeGimmick(gid, firstGid))};
    });
}

StageBallGrid StageReader::loadStageBallType(const rapidjson::Value& document) {
    const int firstGid = getTileData(document).firstGidBall;
    return decodeGrid<kGimmickBall::Type>(document, "gim_ball", [&](int gid) {
        return static_cast<kGimmickBall::Type>(decodeGimmick(gid, firstGid));
    });
}

// Merges the two line layers into one grid, then works out the corners, which the file does not
// store. `back` must come from the same stage, because its "bg" pictures tell cells from holes.
StageFrameGrid StageReader::loadStageFrameData(const rapidjson::Value& document,
                                               const StageTileBackGrid& back) {
    const int firstGid = getTileData(document).firstGidFrameLine;
    StageFrameGrid frames = decodeGrid<StageFrame>(document, "frame_line_yoko", [&](int gid) {
        StageFrame frame;
        frame.yoko = decodeFrameLine(gid, firstGid);
        return frame;
    });
    const auto tate = decodeGrid<int>(document, "frame_line_tate",
                                      [&](int gid) { return decodeFrameLine(gid, firstGid); });
    for (size_t row = 0; row < frames.size() && row < tate.size(); ++row)
        for (size_t column = 0; column < frames[row].size() && column < tate[row].size(); ++column)
            frames[row][column].tate = tate[row][column];

    const int height = static_cast<int>(frames.size());
    const int width = height > 0 ? static_cast<int>(frames[0].size()) : 0;
    auto inside = [&](int row, int column) {
        return row >= 0 && row < height && column >= 0 && column < width;
    };
    // A cell exists when it has a background picture. Positions off the board count as holes, so
    // the loop below can ask about neighbours at the edge without special cases.
    auto exists = [&](int row, int column) {
        return inside(row, column) && row < static_cast<int>(back.size()) &&
               column < static_cast<int>(back[row].size()) && back[row][column].bg != 0;
    };
    // Going by the corner tests below, 0 and 1 mean a line on the cell's left and 1 and 2 one on
    // its right, so 1 has both. In the same way yoko 3 and 4 mean a line on top, 4 and 5 one at
    // the bottom.
    auto tateIs = [&](int row, int column, int a, int b) {
        if (!inside(row, column)) return false;
        const int value = frames[row][column].tate;
        return value == a || value == b;
    };
    auto yokoIs = [&](int row, int column, int a, int b) {
        if (!inside(row, column)) return false;
        const int value = frames[row][column].yoko;
        return value == a || value == b;
    };
    // A convex corner is drawn only where the cell's own lines meet.
    auto outer = [&](int row, int column, int corner) {
        // Callers pass neighbours as well as the current cell, so the position is tested before
        // anything is written. Setting the same corner twice does no harm, as the value is the
        // same.
        if (!inside(row, column)) return;
        const bool meets = (corner == kFrameCorner::OuterTopLeft && tateIs(row, column, 0, 1) &&
                            yokoIs(row, column, 3, 4)) ||
                           (corner == kFrameCorner::OuterTopRight && tateIs(row, column, 1, 2) &&
                            yokoIs(row, column, 3, 4)) ||
                           (corner == kFrameCorner::OuterBottomRight && tateIs(row, column, 1, 2) &&
                            yokoIs(row, column, 4, 5)) ||
                           (corner == kFrameCorner::OuterBottomLeft && tateIs(row, column, 0, 1) &&
                            yokoIs(row, column, 4, 5));
        if (meets) frames[row][column].corners[corner] = corner;
    };
    // A concave corner sits on the hole, where the lines of its two neighbours meet.
    auto inner = [&](int row, int column, int corner) {
        bool meets = false;
        // Looks at the neighbours' lines, since the hole's own are not asked: a top left corner
        // needs a right line on the cell to the left and a bottom line on the cell above.
        switch (corner) {
            case kFrameCorner::InnerTopLeft:
                meets = tateIs(row, column - 1, 1, 2) && yokoIs(row + 1, column, 4, 5);
                break;
            case kFrameCorner::InnerTopRight:
                meets = tateIs(row, column + 1, 0, 1) && yokoIs(row + 1, column, 4, 5);
                break;
            case kFrameCorner::InnerBottomRight:
                meets = tateIs(row, column + 1, 0, 1) && yokoIs(row - 1, column, 3, 4);
                break;
            case kFrameCorner::InnerBottomLeft:
                meets = tateIs(row, column - 1, 1, 2) && yokoIs(row - 1, column, 3, 4);
                break;
        }
        // The slot is the corner number modulo 4, but the full number is stored: a corner numbered
        // 6 would go into slot 2 and still read as 6. That keeps inner and outer corners
        // distinguishable in the same four slots.
        if (meets) frames[row][column].corners[corner % 4] = corner;
    };

    const int top = height - 1;
    const int right = width - 1;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            // Most outer corners are found from the hole beside them. At the four corners of the
            // board no hole lies outside to start from, so the cell there is handled itself. On a
            // board of one cell all four tests apply.
            if (exists(row, column)) {
                if (row == top && column == 0) outer(row, column, kFrameCorner::OuterTopLeft);
                if (row == top && column == right) outer(row, column, kFrameCorner::OuterTopRight);
                if (row == 0 && column == right) outer(row, column, kFrameCorner::OuterBottomRight);
                if (row == 0 && column == 0) outer(row, column, kFrameCorner::OuterBottomLeft);
                continue;
            }
            const bool left = exists(row, column - 1);
            const bool rightCell = exists(row, column + 1);
            const bool up = exists(row + 1, column);
            const bool down = exists(row - 1, column);
            // The cell above this hole has its bottom edge open. With a cell on the left too, the
            // two edges meet in the hole as an inner corner. With neither a left nor an upper left
            // cell, the upper cell's own corner sticks out. With just the upper left cell, the
            // edge runs on straight and needs no corner.
            if (up) {
                if (left)
                    inner(row, column, kFrameCorner::InnerTopLeft);
                else if (column == 0 || !exists(row + 1, column - 1))
                    outer(row + 1, column, kFrameCorner::OuterBottomLeft);
                if (rightCell)
                    inner(row, column, kFrameCorner::InnerTopRight);
                else if (column == right || !exists(row + 1, column + 1))
                    outer(row + 1, column, kFrameCorner::OuterBottomRight);
            } else if (row == top) {
                // A hole in the top row has no row above it to close the outline, so the cells
                // beside it get their top corners here. The bottom row does the same further down.
                if (rightCell) outer(row, column + 1, kFrameCorner::OuterTopLeft);
                if (left) outer(row, column - 1, kFrameCorner::OuterTopRight);
            }
            // The mirror image of the case above, tested separately because a hole with cells both
            // above and below can need corners on both sides.
            if (down) {
                if (rightCell)
                    inner(row, column, kFrameCorner::InnerBottomRight);
                else if (column == right || !exists(row - 1, column + 1))
                    outer(row - 1, column, kFrameCorner::OuterTopRight);
                if (left)
                    inner(row, column, kFrameCorner::InnerBottomLeft);
                else if (column == 0 || !exists(row - 1, column - 1))
                    outer(row - 1, column, kFrameCorner::OuterTopLeft);
            } else if (row == 0) {
                if (rightCell) outer(0, column + 1, kFrameCorner::OuterBottomLeft);
                if (left) outer(row, column - 1, kFrameCorner::OuterBottomRight);
            }
        }
    }
    return frames;
}

int StageReader::loadStageJellyCount(const rapidjson::Value& document) {
    // The first layer of the name counts here (the tiles take the last one).
    const Value* layer = findLayer(document, "gim_back", true);
    // Walks the raw data instead of calling decodeGrid, because that takes the last layer of a
    // name. Row order does not matter for a count.
    if (!layer) return 0;
    const Value* data = findMember(*layer, "data");
    if (!data || !data->IsArray()) return 0;
    const int firstGid = getTileData(document).firstGidBack;
    const std::int64_t cells =
        std::int64_t(intMember(document, "width")) * intMember(document, "height");
    int count = 0;
    for (rapidjson::SizeType index = 0; index < data->Size() && index < cells; ++index) {
        const Value& gid = (*data)[index];
        if (!gid.IsInt()) continue;
        const std::int64_t local = std::int64_t(gid.GetInt()) - firstGid;
        // The first two tiles of the "gim_back" tileset are the jellies. With a first gid of 101,
        // gids 101 and 102 count and 103 does not. Each cell adds one, whichever of the two tiles
        // it holds.
        if (local == 0 || local == 1) ++count;
    }
    return count;
}

// Reads and parses without checking the content, so the result may be valid JSON that is no stage.
// On failure it is a null document.
rapidjson::Document StageReader::getJson(const std::string& path, StageFault* fault) {
    rapidjson::Document document;
    std::string text;
    StageFault problem;
    if (readFile(path, text, problem)) problem = parse(text, path, document);
    setFault(fault, problem);
    return document;
}

// The gate before the path loaders decode anything: the content is checked only if the file
// parsed, and a refused document is set to null so that it cannot be decoded by mistake.
bool StageReader::load(const std::string& path, rapidjson::Document& document, StageFault* fault) {
    StageFault problem;
    document = getJson(path, &problem);
    if (!problem) problem = check(document, path);
    setFault(fault, problem);
    if (problem) document.SetNull();
    return !problem;
}

StageTileData StageReader::getTileData(const std::string& path, StageFault* fault) {
    rapidjson::Document document;
    return load(path, document, fault) ? getTileData(document) : StageTileData{};
}

StageData StageReader::readStageData(const std::string& path, int stageNo) {
    rapidjson::Document document;
    StageFault fault;
    if (!load(path, document, &fault)) {
        // Keeps the fault as load() gave it, with the path, so message() can name the file.
        StageData refused;
        refused.stageNo = stageNo;
        refused.fault = fault;
        return refused;
    }
    // The lambda reads the file once more, but only when the stage has a jelly condition. It uses
    // the path overload, which gives 0 if the file can no longer be loaded by then.
    return readStageData(document, stageNo, [&] { return loadStageJellyCount(path); });
}

StageTileBackGrid StageReader::loadStageTileBackData(const std::string& path, StageFault* fault) {
    rapidjson::Document document;
    // An empty grid is the sign of refusal for callers that pass no fault. An accepted file has a
    // positive width and height, so its grid is not empty.
    return load(path, document, fault) ? loadStageTileBackData(document) : StageTileBackGrid{};
}

StageTileFrontGrid StageReader::loadStageTileFrontData(const std::string& path, StageFault* fault) {
    rapidjson::Document document;
    return load(path, document, fault) ? loadStageTileFrontData(document) : StageTileFrontGrid{};
}

StageBallGrid StageReader::loadStageBallType(const std::string& path, StageFault* fault) {
    rapidjson::Document document;
    return load(path, document, fault) ? loadStageBallType(document) : StageBallGrid{};
}

StageFrameGrid StageReader::loadStageFrameData(const std::string& path, StageFault* fault) {
    rapidjson::Document document;
    if (!load(path, document, fault)) return {};
    // The outline needs the holes: the back layers are loaded on their own, as the board does.
    const StageTileBackGrid back = loadStageTileBackData(path, fault);
    // The second load writes to the same `fault`, so a file that became unreadable between the two
    // reads is still reported, and no outline is built without its holes.
    if (back.empty()) return {};
    return loadStageFrameData(document, back);
}

int StageReader::loadStageJellyCount(const std::string& path, StageFault* fault) {
    rapidjson::Document document;
    // A refused file and a stage without jellies both give 0; only `fault` tells them apart.
    return load(path, document, fault) ? loadStageJellyCount(document) : 0;
}
