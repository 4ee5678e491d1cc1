#pragma once

// Small hand-made stages for the board tests, drawn as text: one string per board row, top row
// first, one token per cell separated by blanks. Every cell that can hold a ball is given one, so
// the board starts exactly as drawn and no refill decides the outcome unless a spawner is drawn.
//
// balls:  .  no ball        #  no cell (a hole)      ?  a random colour
//         R B Y G P U  red, blue, yellow, green, pink, purple, optionally followed by
//                      v (vertical line), h (horizontal line), c (circle), s (stick), k (countdown)
//         M  miracle   W  wheel   DA DB  drops   C  chocolate wall   K  a random countdown bomb
// back:   .  none   j  jelly   J  double jelly
// front:  .  none   n  net   l  lock   m  waffle maker   w  waffle tile   b1..b4  block tiles
//         d4..d7  decorations
// fall:   .  normal   x  drop exit   s  spawner   f  fall stop
//         iN  warp entrance of pair N   oN  warp exit of pair N

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace boardtest {

struct BoardFixture {
    std::vector<std::string> balls;
    std::vector<std::string> back;
    std::vector<std::string> front;
    std::vector<std::string> fall;
    // Raw JSON values; these defaults make a score stage of 20 steps.
    std::map<std::string, std::string> properties = {
        {"step_limit", "20"},   {"ball_type_count", "6"}, {"score_0", "100000"},
        {"score_1", "200000"},  {"score_2", "300000"},    {"clear_type_0", "\"score\""},
        {"clear_value_0", "0"},
    };

    BoardFixture& set(const std::string& key, const std::string& rawJson) {
        properties[key] = rawJson;
        return *this;
    }
    // Replaces the conditions: names with their targets.
    BoardFixture& conditions(const std::vector<std::pair<std::string, int>>& list) {
        for (int index = 0; index < 8; ++index) {
            properties.erase("clear_type_" + std::to_string(index));
            properties.erase("clear_value_" + std::to_string(index));
        }
        for (std::size_t index = 0; index < list.size(); ++index) {
            properties["clear_type_" + std::to_string(index)] = "\"" + list[index].first + "\"";
            properties["clear_value_" + std::to_string(index)] = std::to_string(list[index].second);
        }
        return *this;
    }

    static std::vector<std::string> tokens(const std::string& line) {
        std::istringstream in(line);
        std::vector<std::string> out;
        for (std::string token; in >> token;) out.push_back(token);
        return out;
    }

    static int ballCode(const std::string& token) {
        static const std::string colours = "RBYGPU";
        if (token == ".") return 0;
        if (token == "?") return 37;
        if (token == "M") return 43;
        if (token == "W") return 44;
        if (token == "DA") return 45;
        if (token == "DB") return 46;
        if (token == "C") return 47;
        if (token == "K") return 42;
        const auto colour = colours.find(token[0]);
        if (colour == std::string::npos) throw std::invalid_argument("ball token " + token);
        int kind = 0;
        if (token.size() > 1) {
            static const std::string kinds = " vhcsk";
            kind = static_cast<int>(kinds.find(token[1]));
            if (kind <= 0) throw std::invalid_argument("ball token " + token);
        }
        return static_cast<int>(colour) * 6 + kind + 1;
    }
    static int backKind(const std::string& token) {
        if (token == ".") return 0;
        if (token == "j") return 1;
        if (token == "J") return 2;
        throw std::invalid_argument("back token " + token);
    }
    static int frontKind(const std::string& token) {
        if (token == ".") return 0;
        if (token == "n") return 1;
        if (token == "l") return 2;
        if (token == "m") return 3;
        if (token == "w") return 13;
        if (token[0] == 'b') return 8 + std::stoi(token.substr(1));
        if (token[0] == 'd') return std::stoi(token.substr(1));
        throw std::invalid_argument("front token " + token);
    }
    // The local id in the fall tileset, or -1 for a normal cell.
    static int fallLocal(const std::string& token) {
        if (token == ".") return -1;
        if (token == "x") return 0;
        if (token == "s") return 1;
        if (token == "f") return 2;
        if (token[0] == 'i') return 6 + 2 * std::stoi(token.substr(1));
        if (token[0] == 'o') return 7 + 2 * std::stoi(token.substr(1));
        throw std::invalid_argument("fall token " + token);
    }

    std::string json() const {
        const int height = static_cast<int>(balls.size());
        const int width = static_cast<int>(tokens(balls.front()).size());
        std::vector<int> bg, gimBack, gimFront, gimBall, gimFall, empty(width * height, 0);
        for (int line = 0; line < height; ++line) {
            const auto ballTokens = tokens(balls[line]);
            for (const std::string& token : ballTokens) {
                bg.push_back(token == "#" ? 0 : 1);
                const int code = token == "#" ? 0 : ballCode(token);
                gimBall.push_back(code == 0 ? 0 : 300 + code);
            }
            auto layer = [&](const std::vector<std::string>& rows, auto decode,
                             std::vector<int>& out) {
                for (int column = 0; column < width; ++column) {
                    out.push_back(rows.empty() ? 0 : decode(tokens(rows[line]).at(column)));
                }
            };
            layer(
                back,
                [](const std::string& t) {
                    int k = backKind(t);
                    return k ? 100 + k : 0;
                },
                gimBack);
            layer(
                front,
                [](const std::string& t) {
                    int k = frontKind(t);
                    return k ? 200 + k : 0;
                },
                gimFront);
            layer(
                fall,
                [](const std::string& t) {
                    int k = fallLocal(t);
                    return k < 0 ? 0 : 501 + k;
                },
                gimFall);
        }
        auto array = [](const std::vector<int>& values) {
            std::string out = "[";
            for (std::size_t index = 0; index < values.size(); ++index) {
                if (index) out += ",";
                out += std::to_string(values[index]);
            }
            return out + "]";
        };
        std::string out = "{\"width\":" + std::to_string(width) +
                          ",\"height\":" + std::to_string(height) + ",\"properties\":{";
        bool first = true;
        for (const auto& [key, value] : properties) {
            if (!first) out += ",";
            first = false;
            out += "\"" + key + "\":" + value;
        }
        out +=
            "},\"tilesets\":[{\"name\":\"bg\",\"firstgid\":1},{\"name\":\"gim_back\",\"firstgid\":"
            "101},"
            "{\"name\":\"gim_front\",\"firstgid\":201},{\"name\":\"gim_ball\",\"firstgid\":301},"
            "{\"name\":\"frame_line\",\"firstgid\":401},{\"name\":\"gim_fall\",\"firstgid\":501}],"
            "\"layers\":[";
        out += "{\"name\":\"bg\",\"data\":" + array(bg) + "},";
        out += "{\"name\":\"gim_back\",\"data\":" + array(gimBack) + "},";
        out += "{\"name\":\"gim_front\",\"data\":" + array(gimFront) + "},";
        out += "{\"name\":\"gim_ball\",\"data\":" + array(gimBall) + "},";
        out += "{\"name\":\"gim_fall\",\"data\":" + array(gimFall) + "},";
        out += "{\"name\":\"frame_line_tate\",\"data\":" + array(empty) + "},";
        out += "{\"name\":\"frame_line_yoko\",\"data\":" + array(empty) + "}]}";
        return out;
    }

    // Writes the stage as stage_N.json in a fresh folder of the system's temporary directory,
    // removed when the test program ends.
    std::string write(int stageNo = 1) const {
        struct Folders {
            std::vector<std::filesystem::path> made;
            ~Folders() {
                std::error_code ignored;
                for (const auto& folder : made) std::filesystem::remove_all(folder, ignored);
            }
        };
        static Folders folders;
        const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                          ("bonbon-board-" + std::to_string(::getpid()) + "-" +
                                           std::to_string(folders.made.size() + 1));
        std::filesystem::create_directories(dir);
        folders.made.push_back(dir);
        const std::filesystem::path path = dir / ("stage_" + std::to_string(stageNo) + ".json");
        std::ofstream(path) << json();
        return path.string();
    }
};

}  // namespace boardtest
