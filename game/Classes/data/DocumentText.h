// The plain layer of the player document: the JSON text of its parsed form, kept in step with it.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The text is byte for byte what rapidjson's Writer makes of the document. It is made whole once
// and then, while every member holds a string, changed in place: a set replaces the one value it
// changed, a new member is added at the end, instead of the whole document (some 1,300 members)
// being written out again for every set.
class DocumentText {
public:
    // The text of `document`, which is an object.
    std::string_view of(const rapidjson::Value& document);

    // To be told after the value of the member at `index` was set, and after a member was added
    // at the end; anything else that changes the document must be followed by forget().
    void valueChanged(const rapidjson::Value& document, std::size_t index);
    void memberAdded(const rapidjson::Value& document);
    void forget() { known_ = false; }

    // A text as a JSON string, quotes included, with the Writer's escapes.
    static void appendString(std::string& out, std::string_view text);

private:
    void build(const rapidjson::Value& document);
    void appendMember(const rapidjson::Value::Member& member);

    bool known_ = false;
    // Every value is a string, so where each one lies is known; otherwise the text is only made
    // whole (by the Writer itself).
    bool inPlace_ = false;
    std::string text_;
    // Where each member's value lies in the text, quotes included: [begin, end).
    std::vector<std::uint32_t> valueBegin_;
    std::vector<std::uint32_t> valueEnd_;
    std::string value_;
};
