/*
 * Turns a picojson value into text by walking it recursively and appending to one string that the
 * whole walk shares. Arrays and objects are laid out here, so that finite numbers inside them get
 * their shortest form too; strings, booleans and null are left to picojson. The depth passed down
 * serves only the indentation.
 */
#include "cli/JsonText.h"

#include <charconv>
#include <cmath>
#include <iterator>

namespace cli {

namespace {

void newline(std::string& out, bool pretty, int depth) {
    if (!pretty) return;
    out += '\n';
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

void write(const picojson::value& value, std::string& out, bool pretty, int depth) {
    if (value.is<double>()) {
        const double number = value.get<double>();
        // JSON has no text for these; picojson writes null as well.
        if (!std::isfinite(number)) {
            out += "null";
            return;
        }
        // The shortest form of a double takes at most 24 characters, so the buffer suffices.
        // to_chars writes no terminating zero, hence the append up to written.ptr. It picks the
        // shorter notation: 100000 becomes 1e+05.
        char buffer[32];
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, number);
        out.append(buffer, written.ptr);
    } else if (value.is<picojson::array>()) {
        const auto& array = value.get<picojson::array>();
        out += '[';
        for (std::size_t index = 0; index < array.size(); ++index) {
            if (index > 0) out += ',';
            newline(out, pretty, depth + 1);
            write(array[index], out, pretty, depth + 1);
        }
        // The closing bracket returns to the container's own depth; an empty array stays [] even
        // when pretty.
        if (!array.empty()) newline(out, pretty, depth);
        out += ']';
    } else if (value.is<picojson::object>()) {
        const auto& object = value.get<picojson::object>();
        out += '{';
        bool first = true;
        for (const auto& [key, member] : object) {
            if (!first) out += ',';
            first = false;
            newline(out, pretty, depth + 1);
            picojson::serialize_str(key, std::back_inserter(out));
            out += pretty ? ": " : ":";
            write(member, out, pretty, depth + 1);
        }
        if (!object.empty()) newline(out, pretty, depth);
        out += '}';
    } else {
        // Strings, booleans, null and 64-bit integers: picojson's own text is already exact.
        out += value.serialize();
    }
}

}  // namespace

std::string jsonText(const picojson::value& value, bool pretty) {
    std::string out;
    write(value, out, pretty, 0);
    if (pretty) out += '\n';
    return out;
}

}  // namespace cli
