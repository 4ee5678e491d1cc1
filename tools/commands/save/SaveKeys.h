#pragma once

// The keys the game keeps in the player document, and the form of each value, so that the save
// tool can warn about a key the game never reads and refuse a value the game would misread.

#include <string>

namespace save {

enum class ValueForm {
    Unknown,  // a key the game never uses
    Text,     // any string
    Integer,  // a whole number of 32 bits: counts, stage numbers, scores, the lives
    Flag,     // "0" or "1"
    Seconds,  // a time in seconds (the game stores it with a fraction)
};

// The form the game reads `key` in.
ValueForm formOfKey(const std::string& key);

// "a whole number", "0 or 1" ...; for messages.
const char* formName(ValueForm form);

// Whether `value` is written in the form, as the game itself writes such values.
bool valueFits(ValueForm form, const std::string& value);

}  // namespace save
