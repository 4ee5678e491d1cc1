/*
 * Setters change a stage held in memory and return the builder, so calls can be chained; json()
 * turns the current state into text and write() puts that text on disk, leaving the state as it
 * was for further changes. Raw overrides are kept apart from the normal state and win over it when
 * the text is made, which lets a test break one part of an otherwise valid stage. Order matters in
 * one place: outline() reads the holes present when it is called, so holes come first.
 */
#pragma once

// Builds small stage files for the tests: a grid of the given size with every cell present, the
// seven layers and the six tilesets, properties written as raw JSON values. Cells are set in
// board coordinates (row 0 at the bottom) and written in file order (top row first).

#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace stagetest {

// json() writes the layers in this order, and a name that is not listed here is never written from
// layers_.
inline const char* const kLayers[] = {"bg",       "gim_back",        "gim_front",      "gim_ball",
                                      "gim_fall", "frame_line_tate", "frame_line_yoko"};

class StageFileBuilder {
public:
    explicit StageFileBuilder(int width = 9, int height = 9) : width_(width), height_(height) {
        // A gid of 0 means no tile, so the gimmick, ball and frame layers start empty while the
        // next line puts the first background tile in each cell.
        for (const char* layer : kLayers) layers_[layer] = std::vector<int>(width * height, 0);
        layers_["bg"] = std::vector<int>(width * height, 1);
        // A valid stage by default: a step limit and a score condition.
        property("step_limit", "20").property("score_0", "1000").property("score_1", "2000");
        property("score_2", "3000").property("clear_type_0", "\"score\"");
        property("clear_value_0", "0");
    }

    // The tilesets start 100 apart, so their gids do not overlap while local ids stay below 100.
    // For example, 203 is local id 2 of the front tileset, which front() calls kind 3.
    static constexpr int kFirstBg = 1;
    static constexpr int kFirstBack = 101;
    static constexpr int kFirstFront = 201;
    static constexpr int kFirstBall = 301;
    static constexpr int kFirstFrameLine = 401;
    static constexpr int kFirstFall = 501;

    // `value` is raw JSON: "20", "\"20\"", "\"jelly\"".
    StageFileBuilder& property(const std::string& key, const std::string& value) {
        // An existing key is changed in place, so overriding a default such as step_limit neither
        // repeats the key in the file nor moves it.
        for (auto& entry : properties_)
            if (entry.first == key) {
                entry.second = value;
                return *this;
            }
        properties_.emplace_back(key, value);
        return *this;
    }
    StageFileBuilder& removeProperty(const std::string& key) {
        std::erase_if(properties_, [&](const auto& entry) { return entry.first == key; });
        return *this;
    }
    StageFileBuilder& clearProperties() {
        properties_.clear();
        return *this;
    }
    // Replaces the condition list with the given names and raw values.
    StageFileBuilder& conditions(const std::vector<std::pair<std::string, std::string>>& list) {
        // All eight indices are cleared first; otherwise a short list would leave older conditions
        // standing behind it. Removing a key that is not there does nothing.
        for (int index = 0; index < 8; ++index) {
            removeProperty("clear_type_" + std::to_string(index));
            removeProperty("clear_value_" + std::to_string(index));
        }
        for (size_t index = 0; index < list.size(); ++index) {
            // The name gets its quotes here, while the value is written as given and needs its own
            // quotes if it is to be text.
            property("clear_type_" + std::to_string(index), "\"" + list[index].first + "\"");
            property("clear_value_" + std::to_string(index), list[index].second);
        }
        return *this;
    }

    StageFileBuilder& gid(const std::string& layer, int row, int column, int gid) {
        // Flips the row, since the file starts with the top one. In a 9 by 9 grid, row 0, column 2
        // lands at 8 * 9 + 2 = 74 and row 8, column 0 at 0. The layer must be present and the cell
        // inside the grid.
        layers_[layer][(height_ - 1 - row) * width_ + column] = gid;
        return *this;
    }
    StageFileBuilder& hole(int row, int column) { return gid("bg", row, column, 0); }
    // Kinds and ball codes count from 1, hence the - 1: kind 2 gives gid 102.
    StageFileBuilder& back(int row, int column, int kind) {
        return gid("gim_back", row, column, kFirstBack + kind - 1);
    }
    StageFileBuilder& front(int row, int column, int kind) {
        return gid("gim_front", row, column, kFirstFront + kind - 1);
    }
    StageFileBuilder& ball(int row, int column, int code) {
        return gid("gim_ball", row, column, kFirstBall + code - 1);
    }
    // Local id of the fall tileset: 0..5 fall kinds 1..6, even >= 6 entrances, odd exits.
    StageFileBuilder& fall(int row, int column, int localId) {
        // Unlike the setters above, this takes a local id counted from 0, so nothing is
        // subtracted: fall kind 1 is id 0, gid 501.
        return gid("gim_fall", row, column, kFirstFall + localId);
    }

    // Frame lines around the existing cells, as a designer draws them: tate 0/1/2 for a line on
    // the left/both/right side, yoko 3/4/5 for the top/both/bottom.
    StageFileBuilder& outline() {
        // Cells beyond the edge count as missing, so the rim of the grid gets lines just as the
        // rim of a hole does.
        auto exists = [&](int row, int column) {
            return row >= 0 && row < height_ && column >= 0 && column < width_ &&
                   layers_["bg"][(height_ - 1 - row) * width_ + column] != 0;
        };
        for (int row = 0; row < height_; ++row) {
            for (int column = 0; column < width_; ++column) {
                int tate = -1, yoko = -1;
                if (exists(row, column)) {
                    const bool left = !exists(row, column - 1), right = !exists(row, column + 1);
                    const bool top = !exists(row + 1, column), bottom = !exists(row - 1, column);
                    // In a full grid the bottom left cell lacks its left and lower neighbours, so
                    // tate is 0 and yoko 5, giving gids 401 and 406. Both layers draw from the one
                    // frame_line tileset.
                    tate = left && right ? 1 : left ? 0 : right ? 2 : -1;
                    yoko = top && bottom ? 4 : top ? 3 : bottom ? 5 : -1;
                }
                // Cells without a line are set to 0 rather than skipped, so calling outline()
                // again after adding holes leaves no old lines behind.
                gid("frame_line_tate", row, column, tate < 0 ? 0 : kFirstFrameLine + tate);
                gid("frame_line_yoko", row, column, yoko < 0 ? 0 : kFirstFrameLine + yoko);
            }
        }
        return *this;
    }

    // Gives the live cells in file order, so a test can also change their number. Asking for a
    // removed layer brings it back empty.
    std::vector<int>& data(const std::string& layer) { return layers_[layer]; }
    StageFileBuilder& removeLayer(const std::string& layer) {
        layers_.erase(layer);
        return *this;
    }
    // Extra raw layer entries appended after the usual ones.
    StageFileBuilder& extraLayer(const std::string& rawJson) {
        extraLayers_.push_back(rawJson);
        return *this;
    }
    StageFileBuilder& removeTileset(const std::string& name) {
        firstGids_.erase(name);
        return *this;
    }
    // Writes the properties in the list form the Tiled editor saves: [{"name", "type", "value"}].
    StageFileBuilder& propertiesAsList() {
        propertiesAsList_ = true;
        return *this;
    }
    // Replaces a top-level member ("width", "height", "tilesets", "properties") with raw JSON; an
    // empty text drops "width" or "height".
    StageFileBuilder& member(const std::string& name, const std::string& rawJson) {
        members_[name] = rawJson;
        return *this;
    }

    std::string json() const {
        std::string out = "{";
        // Each size member carries its own trailing comma, so dropping one leaves no stray comma.
        // More members always follow.
        auto sizeMember = [&](const std::string& name, int value) {
            auto found = members_.find(name);
            if (found == members_.end()) return "\"" + name + "\":" + std::to_string(value) + ",";
            return found->second.empty() ? std::string()
                                         : "\"" + name + "\":" + found->second + ",";
        };
        out += sizeMember("width", width_);
        out += sizeMember("height", height_);
        out += "\"tilewidth\":70,\"tileheight\":70,\"orientation\":\"orthogonal\",";
        if (auto raw = members_.find("properties"); raw != members_.end()) {
            out += "\"properties\":" + raw->second;
        } else if (propertiesAsList_) {
            out += "\"properties\":[";
            for (size_t index = 0; index < properties_.size(); ++index) {
                const auto& [key, value] = properties_[index];
                // The type is judged by the first character alone: a quote makes it "string",
                // anything else "int".
                const bool text = !value.empty() && value.front() == '"';
                if (index) out += ",";
                out += "{\"name\":\"" + key + "\",\"type\":\"" + (text ? "string" : "int") +
                       "\",\"value\":" + value + "}";
            }
            out += "]";
        } else {
            out += "\"properties\":{";
            for (size_t index = 0; index < properties_.size(); ++index) {
                if (index) out += ",";
                out += "\"" + properties_[index].first + "\":" + properties_[index].second;
            }
            out += "}";
        }
        out += ",\"tilesets\":";
        bool first = true;
        if (auto raw = members_.find("tilesets"); raw != members_.end()) {
            out += raw->second;
        } else {
            out += "[";
            // The map yields names alphabetically, so frame_line (401) comes before gim_back (101)
            // and the first gids in the file do not ascend.
            for (const auto& [name, firstGid] : firstGids_) {
                if (!first) out += ",";
                first = false;
                out += "{\"name\":\"" + name + "\",\"firstgid\":" + std::to_string(firstGid) + "}";
            }
            out += "]";
        }
        out += ",\"layers\":[";
        first = true;
        for (const char* name : kLayers) {
            auto layer = layers_.find(name);
            if (layer == layers_.end()) continue;
            if (!first) out += ",";
            first = false;
            out += "{\"name\":\"" + std::string(name) + "\",\"type\":\"tilelayer\",\"data\":[";
            for (size_t index = 0; index < layer->second.size(); ++index) {
                if (index) out += ",";
                out += std::to_string(layer->second[index]);
            }
            out += "]}";
        }
        // Shares the comma flag with the loop above, so the list stays well formed even when every
        // usual layer was removed.
        for (const std::string& raw : extraLayers_) {
            if (!first) out += ",";
            first = false;
            out += raw;
        }
        out += "]}";
        return out;
    }

    // The directory must exist already. An existing file is replaced, and the temporary stream
    // closes at the end of the statement, so the file can be read as soon as this returns.
    void write(const std::string& path) const { std::ofstream(path, std::ios::binary) << json(); }

private:
    int width_;
    int height_;
    // A vector rather than a map, so properties are written in the order they were first set.
    std::vector<std::pair<std::string, std::string>> properties_;
    std::map<std::string, int> firstGids_ = {
        {"bg", kFirstBg},         {"gim_back", kFirstBack},        {"gim_front", kFirstFront},
        {"gim_ball", kFirstBall}, {"frame_line", kFirstFrameLine}, {"gim_fall", kFirstFall}};
    std::map<std::string, std::vector<int>> layers_;
    std::vector<std::string> extraLayers_;
    std::map<std::string, std::string> members_;
    bool propertiesAsList_ = false;
};

}  // namespace stagetest
