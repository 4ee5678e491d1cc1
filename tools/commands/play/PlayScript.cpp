/*
 * Turns a script text into a list of steps sorted by time. parseScript() cuts the text at
 * semicolons, splits each entry into a time, an action and at most one argument, and lets the
 * action decide how the argument is read. The helpers check numbers and board cells strictly, and
 * the first bad entry ends the parse with a message that quotes it.
 */
#include "PlayScript.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace stageplay {

namespace {

std::string trimmed(const std::string& text) {
    const auto begin =
        std::find_if_not(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
    const auto end = std::find_if_not(text.rbegin(), text.rend(), [](unsigned char c) {
                         return std::isspace(c);
                     }).base();
    // For text of spaces only, the forward search stops at the end and the backward one at the
    // start, so the range is reversed and the result is empty.
    return begin < end ? std::string(begin, end) : std::string();
}

bool parseNumber(const std::string& word, double* value) {
    if (word.empty()) return false;
    std::size_t used = 0;
    try {
        *value = std::stod(word, &used);
    } catch (...) {
        return false;
    }
    // The whole word must be used: "2.5" passes, but "2.5x" stops after 3 of 4 characters and
    // fails. Negative values fail too, and so does NaN, as it compares false.
    return used == word.size() && *value >= 0.0;
}

bool parseCell(const std::string& word, ScriptStep* step, bool withDirection) {
    std::stringstream in(word);
    std::string row, column, direction;
    if (!std::getline(in, row, ',') || !std::getline(in, column, ',')) return false;
    if (withDirection && !std::getline(in, direction, ',')) return false;
    std::string rest;
    // Anything readable after the expected parts is a fault, so "4,4,U" is refused where no
    // direction is wanted.
    if (std::getline(in, rest)) return false;
    double r = 0, c = 0;
    // Cells are whole numbers from 0 to 8: 1.5 becomes 1 as an int, differs from itself and is
    // refused.
    if (!parseNumber(row, &r) || !parseNumber(column, &c) || r != static_cast<int>(r) ||
        c != static_cast<int>(c) || r > 8 || c > 8) {
        return false;
    }
    step->row = static_cast<int>(r);
    step->column = static_cast<int>(c);
    if (!withDirection) return true;
    if (direction == "U")
        step->direction = kDirection::Up;
    else if (direction == "D")
        step->direction = kDirection::Down;
    else if (direction == "L")
        step->direction = kDirection::Left;
    else if (direction == "R")
        step->direction = kDirection::Right;
    else
        return false;
    return true;
}

}  // namespace

bool parseScript(const std::string& text, std::vector<ScriptStep>* steps, std::string* error) {
    std::stringstream in(text);
    int index = 0;
    for (std::string entry; std::getline(in, entry, ';');) {
        // Empty entries count as well: in "2 A;;x B" the fault is reported for step 3.
        ++index;
        entry = trimmed(entry);
        if (entry.empty()) continue;
        std::stringstream words(entry);
        std::string time, action, argument, extra;
        // Words that are not there stay empty, which the checks below rely on; a fourth word lands
        // in `extra`.
        words >> time >> action >> argument >> extra;
        auto bad = [&](const std::string& why) {
            *error = "script step " + std::to_string(index) + " \"" + entry + "\": " + why;
            return false;
        };
        if (!extra.empty()) return bad("too many words");
        ScriptStep step;
        if (!parseNumber(time, &step.time)) return bad("it must start with a time in seconds");
        // The length check comes first, so action[0] is read only when there is a character.
        if (action.size() == 1 && std::string("FDYEARNP").find(action[0]) != std::string::npos) {
            if (!argument.empty()) return bad("a key takes nothing after it");
            step.kind = ScriptStep::Kind::Key;
            step.key = action[0];
        } else if (action == "shot") {
            step.kind = ScriptStep::Kind::Shot;
            for (char c : argument) {
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') {
                    return bad("a screenshot name takes letters, digits, '_' and '-' only");
                }
            }
            // The name may be empty, since the loop above has nothing to refuse then.
            step.name = argument;
        } else if (action == "drag") {
            step.kind = ScriptStep::Kind::Drag;
            if (!parseCell(argument, &step, true))
                return bad("drag takes ROW,COLUMN,U|D|L|R (0 to 8)");
        } else if (action == "click" || action == "press") {
            step.kind = action == "click" ? ScriptStep::Kind::Click : ScriptStep::Kind::Press;
            if (!parseCell(argument, &step, false))
                return bad(action + " takes ROW,COLUMN (0 to 8)");
        } else if (action == "tap") {
            // A point of the screen in design units (640 x 1136, y up): the dialogs' buttons.
            step.kind = ScriptStep::Kind::Tap;
            double x = 0, y = 0;
            const auto comma = argument.find(',');
            // Splits at the first comma: "320,150" gives 320 and 150, while "1,2,3" leaves "2,3",
            // which is not a number.
            if (comma == std::string::npos || !parseNumber(argument.substr(0, comma), &x) ||
                !parseNumber(argument.substr(comma + 1), &y) || x < 0 || y < 0 || x > 640 ||
                y > 1136)
                return bad("tap takes X,Y in design units (0 to 640, 0 to 1136)");
            step.x = static_cast<float>(x);
            step.y = static_cast<float>(y);
        } else if (action == "release" || action == "quit") {
            if (!argument.empty()) return bad(action + " takes nothing after it");
            step.kind = action == "release" ? ScriptStep::Kind::Release : ScriptStep::Kind::Quit;
        } else {
            return bad("unknown action \"" + action + "\"");
        }
        // Steps go straight into the caller's list, so after a fault the earlier ones are still
        // there, unsorted.
        steps->push_back(step);
    }
    // A stable sort keeps steps with equal times in the order written: in "5 A; 5 shot" the key
    // stays before the screenshot.
    std::stable_sort(steps->begin(), steps->end(),
                     [](const ScriptStep& a, const ScriptStep& b) { return a.time < b.time; });
    return true;
}

}  // namespace stageplay
