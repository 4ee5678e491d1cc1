#include "model/PlayRecord.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace {

const char* const kKindNames[] = {"swap", "item", "tap", "cancel", "continue"};
constexpr int kKinds = 5;
// Far more inputs than any play has, so a hostile file cannot make a replay run for ever.
constexpr std::size_t kMostInputs = 100000;

// The random states are 64-bit: as hex text, since JSON numbers lose their low bits.
std::string hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

bool parseHex(const rapidjson::Value& value, std::uint64_t* out) {
    if (!value.IsString() || value.GetStringLength() != 16) return false;
    const char* text = value.GetString();
    char* end = nullptr;
    *out = std::strtoull(text, &end, 16);
    return end == text + 16;
}

bool readInt(const rapidjson::Value& object, const char* name, int* out) {
    const auto found = object.FindMember(name);
    if (found == object.MemberEnd() || !found->value.IsInt()) return false;
    *out = found->value.GetInt();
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
    out.StartArray();
    for (const Input& input : inputs) {
        out.StartObject();
        out.Key("frame");
        out.Uint64(input.frame);
        out.Key("kind");
        out.String(kKindNames[input.kind]);
        if (input.kind == Input::Swap || input.kind == Input::Tap) {
            out.Key("row");
            out.Int(input.row);
            out.Key("column");
            out.Int(input.column);
        }
        if (input.kind == Input::Swap) {
            out.Key("direction");
            out.Int(input.direction);
        }
        if (input.kind == Input::Item) {
            out.Key("item");
            out.Int(input.item);
        }
        out.EndObject();
    }
    out.EndArray();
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
    auto refuse = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    if (document.HasParseError() || !document.IsObject()) return refuse("not a JSON object");
    PlayRecord record;
    int version = 0;
    if (!readInt(document, "version", &version)) return refuse("no version");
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
    if (inputs == document.MemberEnd() || !inputs->value.IsArray()) return refuse("no inputs");
    if (inputs->value.Size() > kMostInputs) return refuse("too many inputs");
    std::uint64_t lastFrame = 0;
    for (const rapidjson::Value& value : inputs->value.GetArray()) {
        const std::string at = "input " + std::to_string(record.inputs.size() + 1);
        if (!value.IsObject()) return refuse(at + " is not an object");
        Input input;
        const auto frame = value.FindMember("frame");
        if (frame == value.MemberEnd() || !frame->value.IsUint64())
            return refuse(at + " has no frame");
        input.frame = frame->value.GetUint64();
        if (input.frame < lastFrame) return refuse(at + " comes before the one ahead of it");
        lastFrame = input.frame;
        const auto kind = value.FindMember("kind");
        if (kind == value.MemberEnd() || !kind->value.IsString())
            return refuse(at + " has no kind");
        int found = -1;
        for (int k = 0; k < kKinds; ++k) {
            if (kind->value.GetString() == std::string(kKindNames[k])) found = k;
        }
        if (found < 0) return refuse(at + " is of no known kind");
        input.kind = static_cast<Input::Kind>(found);
        if ((input.kind == Input::Swap || input.kind == Input::Tap) &&
            (!readInt(value, "row", &input.row) || !readInt(value, "column", &input.column)))
            return refuse(at + " names no cell");
        if (input.kind == Input::Swap && !readInt(value, "direction", &input.direction))
            return refuse(at + " has no direction");
        if (input.kind == Input::Item && !readInt(value, "item", &input.item))
            return refuse(at + " names no item");
        record.inputs.push_back(input);
    }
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
        record.end.known = true;
        record.end.result = result->value.GetString();
        record.end.frames = frames->value.GetUint64();
        record.end.board = board->value.GetString();
    }
    *out = std::move(record);
    return true;
}
