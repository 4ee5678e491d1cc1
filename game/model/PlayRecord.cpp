/*
 * Turns a play's record into JSON text and back, refusing text that does not follow the layout
 * exactly. toJson and fromJson handle the outer object, while inputsText and parseInputs handle
 * the one string that packs the inputs. Both directions index the same letter table by an input's
 * kind, so a change to the format has to be made on both sides. Reading fills a local record first
 * and hands it over once every check has passed, so a refused text leaves the caller's record as
 * it was.
 */
#include "model/PlayRecord.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace {

// The length of both kind tables below. An input's kind number is its index in them, so a new kind
// needs a letter and a count at the position of its number.
constexpr int kKinds = 5;
// Far more inputs than any play has, so a hostile file cannot make a replay run for ever.
constexpr std::size_t kMostInputs = 100000;

// The random states are 64-bit: as hex text, since JSON numbers lose their low bits.
std::string hex(std::uint64_t value) {
    // Sixteen digits and the closing null. The padding matters because parseHex takes no other
    // length: 255 is written as 00000000000000ff.
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

// Sixteen hex digits fill 64 bits, so the value cannot overflow. The end pointer tells whether the
// conversion used the whole text: a stray letter such as g stops it early and the text is refused.
bool parseHex(const rapidjson::Value& value, std::uint64_t* out) {
    if (!value.IsString() || value.GetStringLength() != 16) return false;
    const char* text = value.GetString();
    char* end = nullptr;
    *out = std::strtoull(text, &end, 16);
    return end == text + 16;
}

// IsInt also turns down fractions and numbers beyond 32 bits. On failure `out` keeps its value.
bool readInt(const rapidjson::Value& object, const char* name, int* out) {
    const auto found = object.FindMember(name);
    if (found == object.MemberEnd() || !found->value.IsInt()) return false;
    *out = found->value.GetInt();
    return true;
}

// The inputs as one text of characters a form sends as they are, since the record goes with
// a ranking score in a form of limited size: "_" between inputs, "." between an input's
// numbers, each led by its kind's letter and its frame: s<frame>.<row>.<column>.<direction>,
// i<frame>.<item>, t<frame>.<row>.<column>, x<frame> (cancel), c<frame> (continue).
const char kKindLetters[] = {'s', 'i', 't', 'x', 'c'};
// No count may exceed three, the size of the array parseInputs reads them into.
const int kKindNumbers[] = {3, 1, 2, 0, 0};  // numbers after the frame

std::string inputsText(const std::vector<PlayRecord::Input>& inputs) {
    std::string text;
    for (const PlayRecord::Input& input : inputs) {
        if (!text.empty()) text += '_';
        text += kKindLetters[input.kind];
        text += std::to_string(input.frame);
        switch (input.kind) {
            case PlayRecord::Input::Swap:
                text += "." + std::to_string(input.row) + "." + std::to_string(input.column) + "." +
                        std::to_string(input.direction);
                break;
            case PlayRecord::Input::Item:
                text += "." + std::to_string(input.item);
                break;
            case PlayRecord::Input::Tap:
                text += "." + std::to_string(input.row) + "." + std::to_string(input.column);
                break;
            default:
                break;
        }
    }
    return text;
}

// A number of at most nine digits (no sign), as the writer writes them.
bool readNumber(const std::string& text, std::size_t* at, std::uint64_t* out) {
    // The scan may take in a tenth digit so that a longer number is refused, not cut in two. Nine
    // digits stay below the largest 32-bit int, which keeps the casts in parseInputs exact.
    std::size_t end = *at;
    while (end < text.size() && end - *at < 10 && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == *at || end - *at > 9) return false;
    *out = std::stoull(text.substr(*at, end - *at));
    *at = end;
    return true;
}

// One cursor, `at`, moves through the text and each step leaves it just past what it read. Empty
// text is a valid list of no inputs. On failure `out` still holds the inputs read so far, and
// `error` is written without a null check, so it must point to a string.
bool parseInputs(const std::string& text, std::vector<PlayRecord::Input>* out, std::string* error) {
    std::size_t at = 0;
    std::uint64_t lastFrame = 0;
    while (at < text.size()) {
        const std::string name = "input " + std::to_string(out->size() + 1);
        if (out->size() >= kMostInputs) {
            *error = "too many inputs";
            return false;
        }
        if (!out->empty()) {
            if (text[at] != '_') {
                *error = name + " is not set apart from the one before";
                return false;
            }
            ++at;
        }
        PlayRecord::Input input;
        int kind = -1;
        // After a trailing "_" the cursor is at the end of the text, so no letter is tried and the
        // input is refused as of no known kind.
        for (int k = 0; k < kKinds && at < text.size(); ++k) {
            if (text[at] == kKindLetters[k]) kind = k;
        }
        if (kind < 0) {
            *error = name + " is of no known kind";
            return false;
        }
        ++at;
        input.kind = static_cast<PlayRecord::Input::Kind>(kind);
        if (!readNumber(text, &at, &input.frame)) {
            *error = name + " has no frame";
            return false;
        }
        // Equal frames pass, so several inputs may share one frame; only a step backwards is
        // refused.
        if (input.frame < lastFrame) {
            *error = name + " comes before the one ahead of it";
            return false;
        }
        lastFrame = input.frame;
        std::uint64_t numbers[3] = {};
        // Numbers beyond the kind's count are left unread: in x5.3 the cursor stops at the ".",
        // and the next round refuses it because it is not "_".
        for (int n = 0; n < kKindNumbers[kind]; ++n) {
            const bool marked = at < text.size() && text[at] == '.';
            if (marked) ++at;
            if (!marked || !readNumber(text, &at, &numbers[n])) {
                *error = name + " lacks its cell, direction or item";
                return false;
            }
        }
        if (input.kind == PlayRecord::Input::Swap || input.kind == PlayRecord::Input::Tap) {
            input.row = static_cast<int>(numbers[0]);
            input.column = static_cast<int>(numbers[1]);
        }
        if (input.kind == PlayRecord::Input::Swap) input.direction = static_cast<int>(numbers[2]);
        if (input.kind == PlayRecord::Input::Item) input.item = static_cast<int>(numbers[0]);
        out->push_back(input);
    }
    return true;
}

}  // namespace

std::string PlayRecord::toJson() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> out(buffer);
    out.StartObject();
    out.Key("version");
    out.Int(kVersion);
    out.Key("stage");
    out.Int(stage);
    out.Key("random");
    out.StartArray();
    // The two states are told apart by position alone: draws first, then seeds, as fromJson reads
    // them.
    out.String(hex(randomDraws).c_str());
    out.String(hex(randomSeeds).c_str());
    out.EndArray();
    out.Key("items");
    out.StartArray();
    for (int item : items) out.Int(item);
    out.EndArray();
    out.Key("auto");
    out.Bool(autoPlay);
    out.Key("inputs");
    out.String(inputsText(inputs).c_str());
    // A record without a known end has no "end" key at all, which fromJson takes as valid.
    if (end.known) {
        out.Key("end");
        out.StartObject();
        out.Key("result");
        out.String(end.result.c_str());
        out.Key("score");
        out.Int(end.score);
        out.Key("stars");
        out.Int(end.stars);
        out.Key("steps");
        out.Int(end.steps);
        out.Key("frames");
        out.Uint64(end.frames);
        out.Key("board");
        out.String(end.board.c_str());
        out.EndObject();
    }
    out.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool PlayRecord::fromJson(const std::string& text, PlayRecord* out, std::string* error) {
    // Returns false so that each check can leave in one statement; a caller that does not want the
    // reason may pass a null `error`.
    auto refuse = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    // FindMember may only be called on an object, so this has to come before any member is looked
    // up.
    if (document.HasParseError() || !document.IsObject()) return refuse("not a JSON object");
    PlayRecord record;
    int version = 0;
    if (!readInt(document, "version", &version)) return refuse("no version");
    // Only an exact match is read, so raising kVersion makes records written under the former
    // number unreadable.
    if (version != kVersion) return refuse("version " + std::to_string(version) + " is not read");
    if (!readInt(document, "stage", &record.stage) || record.stage < 1)
        return refuse("no stage number");
    const auto random = document.FindMember("random");
    if (random == document.MemberEnd() || !random->value.IsArray() || random->value.Size() != 2 ||
        !parseHex(random->value[0], &record.randomDraws) ||
        !parseHex(random->value[1], &record.randomSeeds))
        return refuse("no random state (two 16-digit hex numbers)");
    const auto items = document.FindMember("items");
    if (items == document.MemberEnd() || !items->value.IsArray()) return refuse("no items");
    for (const rapidjson::Value& item : items->value.GetArray()) {
        if (!item.IsInt()) return refuse("an item is not a number");
        record.items.push_back(item.GetInt());
    }
    const auto autoPlay = document.FindMember("auto");
    if (autoPlay == document.MemberEnd() || !autoPlay->value.IsBool())
        return refuse("no auto flag");
    record.autoPlay = autoPlay->value.GetBool();
    const auto inputs = document.FindMember("inputs");
    if (inputs == document.MemberEnd() || !inputs->value.IsString()) return refuse("no inputs");
    // A local string, since parseInputs always writes its reason while the caller's `error` may be
    // null.
    std::string fault;
    if (!parseInputs(inputs->value.GetString(), &record.inputs, &fault)) return refuse(fault);
    const auto end = document.FindMember("end");
    if (end != document.MemberEnd()) {
        const rapidjson::Value& value = end->value;
        if (!value.IsObject()) return refuse("the end is not an object");
        const auto result = value.FindMember("result");
        const auto frames = value.FindMember("frames");
        const auto board = value.FindMember("board");
        if (result == value.MemberEnd() || !result->value.IsString() ||
            !readInt(value, "score", &record.end.score) ||
            !readInt(value, "stars", &record.end.stars) ||
            !readInt(value, "steps", &record.end.steps) || frames == value.MemberEnd() ||
            !frames->value.IsUint64() || board == value.MemberEnd() || !board->value.IsString())
            return refuse("the end lacks its result, score, stars, steps, frames or board");
        // Set only once all six values have been found with the right types: an end is taken whole
        // or the record is refused.
        record.end.known = true;
        record.end.result = result->value.GetString();
        record.end.frames = frames->value.GetUint64();
        record.end.board = board->value.GetString();
    }
    *out = std::move(record);
    return true;
}
