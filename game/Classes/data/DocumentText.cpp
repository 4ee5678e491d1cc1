/*
 * Keeps a JSON text equal to a document without rewriting it for each change. The first request
 * builds the text and notes where every value lies; later changes patch the text and move those
 * places along. A change that cannot be patched only marks the text as unknown, and the next
 * request builds it again from the document. The noted places follow member order, so an index
 * into the document is also an index into them.
 */
#include "data/DocumentText.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>

namespace {

// The Writer's escapes: the short ones, "\u00XX" (upper-case) for other control bytes, and the
// quote and the backslash; every other byte, 0x7F and UTF-8 included, is written as it is.
constexpr std::array<char, 256> makeEscapes() {
    std::array<char, 256> escapes{};
    // Every control byte gets the long form first; the short escapes below then overwrite their
    // own entries.
    for (int c = 0; c < 0x20; ++c) escapes[c] = 'u';
    escapes['\b'] = 'b';
    escapes['\t'] = 't';
    escapes['\n'] = 'n';
    escapes['\f'] = 'f';
    escapes['\r'] = 'r';
    escapes['"'] = '"';
    escapes['\\'] = '\\';
    return escapes;
}

constexpr auto kEscapes = makeEscapes();

std::string_view textOf(const rapidjson::Value& value) {
    // The stored length is used, so a null byte inside a string does not end it.
    return {value.GetString(), value.GetStringLength()};
}

}  // namespace

void DocumentText::appendString(std::string& out, std::string_view text) {
    out.push_back('"');
    // Start of the bytes not yet copied. Runs without escapes are appended in one piece: for a"b
    // the quote flushes a, adds its escape, and b follows after the loop.
    std::size_t plainFrom = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const char escape = kEscapes[c];
        if (escape == 0) continue;
        out.append(text.data() + plainFrom, i - plainFrom);
        plainFrom = i + 1;
        out.push_back('\\');
        out.push_back(escape);
        if (escape == 'u') {
            constexpr char kHex[] = "0123456789ABCDEF";
            out.append("00");
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    out.append(text.data() + plainFrom, text.size() - plainFrom);
    out.push_back('"');
}

// The view points into the kept text, so it holds only until that text is next changed or rebuilt.
std::string_view DocumentText::of(const rapidjson::Value& document) {
    if (!known_) build(document);
    return text_;
}

void DocumentText::appendMember(const rapidjson::Value::Member& member) {
    appendString(text_, textOf(member.name));
    text_.push_back(':');
    valueBegin_.push_back(static_cast<std::uint32_t>(text_.size()));
    appendString(text_, textOf(member.value));
    valueEnd_.push_back(static_cast<std::uint32_t>(text_.size()));
}

void DocumentText::build(const rapidjson::Value& document) {
    known_ = true;
    text_.clear();
    valueBegin_.clear();
    valueEnd_.clear();
    inPlace_ = true;
    // One value that is not a string turns patching off for the whole document. An empty object
    // keeps it on and gives {}.
    for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member)
        inPlace_ = inPlace_ && member->value.IsString();
    if (!inPlace_) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        text_.assign(buffer.GetString(), buffer.GetSize());
        return;
    }
    text_.push_back('{');
    for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member) {
        if (member != document.MemberBegin()) text_.push_back(',');
        appendMember(*member);
    }
    text_.push_back('}');
}

void DocumentText::valueChanged(const rapidjson::Value& document, std::size_t index) {
    // With no current text there is nothing to patch; the next build reads the new value from the
    // document.
    if (!known_) return;
    // The count shows whether the places still match the members; a mismatch means a change was
    // not reported, and patching could then hit the wrong value.
    if (!inPlace_ || document.MemberCount() != valueBegin_.size() || index >= valueBegin_.size() ||
        !(document.MemberBegin() + index)->value.IsString()) {
        known_ = false;
        return;
    }
    value_.clear();
    appendString(value_, textOf((document.MemberBegin() + index)->value));
    const std::uint32_t begin = valueBegin_[index];
    const std::uint32_t end = valueEnd_[index];
    text_.replace(begin, end - begin, value_);
    // Everything after the value moves by the change in its length (modulo 2^32, as the places
    // are).
    const std::uint32_t shift = static_cast<std::uint32_t>(value_.size()) - (end - begin);
    valueEnd_[index] += shift;
    for (std::size_t later = index + 1; later < valueBegin_.size(); ++later) {
        valueBegin_[later] += shift;
        valueEnd_[later] += shift;
    }
}

void DocumentText::memberAdded(const rapidjson::Value& document) {
    if (!known_) return;
    const auto& member = *(document.MemberEnd() - 1);
    // Exactly one member more than the noted places proves that the last one is the new one and
    // the rest are already in the text.
    if (!inPlace_ || !member.value.IsString() || document.MemberCount() != valueBegin_.size() + 1) {
        known_ = false;
        return;
    }
    text_.pop_back();  // the closing brace
    // The first member of an empty object takes no comma before it.
    if (!valueBegin_.empty()) text_.push_back(',');
    appendMember(member);
    text_.push_back('}');
}
