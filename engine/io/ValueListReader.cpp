// Reads XML and binary property lists into engine::Value with our own parsers, so that a damaged
// or hostile file costs a bounded amount of stack, memory and time: depth, size and the number of
// values are counted while reading, before anything is built past the limits.
#include "engine/io/ValueList.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace engine {

namespace {

// The format's own epoch, 2001-01-01T00:00:00Z, in Unix seconds.
constexpr std::int64_t kPropertyListEpoch = 978307200;

// Picks the shortest UTF-8 form for the code: 0x20AC lies below 0x10000, so it takes three bytes,
// E2 82 AC. It checks nothing itself; readEntity refuses surrogates and codes past 0x10FFFF before
// calling, and the UTF-16 branch of readObject replaces lone surrogates.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Gives the six-bit value of a base64 character, or -1 for anything else, padding included;
// decodeData therefore skips '=' and white space before it asks.
int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Shared by both readers: what has been spent so far against the limits, and the first fault.
class Budget {
public:
    explicit Budget(const ValueListLimits& limits) : limits_(limits) {}

    // Called on entry to each value, before anything below it is read, so recursion stops at the
    // limit and not at the end of the stack. The root is depth 0: with maxDepth 256, depth 256
    // passes and 257 fails.
    bool enter(int depth) {
        if (depth > limits_.maxDepth)
            return fail("nested deeper than " + std::to_string(limits_.maxDepth));
        return true;
    }
    // Charges one value and the bytes it carries. Neither total ever goes down, so once a limit is
    // passed later charges fail as well. The binary reader checks sizes against the input before
    // it charges them, which keeps the sum far from wrapping.
    bool value(std::size_t bytes = 0) {
        if (++values_ > limits_.maxValues)
            return fail("more than " + std::to_string(limits_.maxValues) + " values");
        bytes_ += bytes;
        if (bytes_ > limits_.maxBytes)
            return fail("more than " + std::to_string(limits_.maxBytes) +
                        " bytes of text and data");
        return true;
    }
    // Returns false so that a caller can write `return fail(...)`. The first reason stays: when an
    // inner read has failed and an outer one adds its own message while unwinding, the inner one,
    // nearer to the cause, is what the user sees.
    bool fail(std::string why) {
        if (fault_.empty()) fault_ = std::move(why);
        return false;
    }
    const std::string& fault() const { return fault_; }

private:
    // A reference, not a copy: the limits given to the constructor have to outlive the budget, as
    // they do within parseValueList.
    const ValueListLimits& limits_;
    std::size_t values_ = 0;
    std::size_t bytes_ = 0;
    std::string fault_;
};

// A recursive descent reader over one text and one position, pos_, which moves forward only. The
// reading methods return false on failure, with the reason already in the budget, and callers pass
// that straight up. readValue expects the opening tag to have been read and leaves pos_ just
// behind the value's closing tag.
class XmlReader {
public:
    XmlReader(std::string_view text, Budget& budget) : text_(text), budget_(budget) {}

    bool read(Value& out) {
        skipProlog();
        Tag tag;
        if (!readTag(tag)) return false;
        // The <plist> wrapper is optional: a text that starts with <dict> or another value element
        // is read as if it were wrapped.
        if (tag.name == "plist" && !tag.closing) {
            if (tag.empty) return fail("an empty <plist>");
            if (!readTag(tag)) return false;
            if (tag.closing) return fail("a <plist> without a value");
            if (!readValue(tag, out, 0)) return false;
            Tag end;
            // After one value the next tag has to be </plist>; a second value in the wrapper shows
            // up here as an opening tag.
            if (!readTag(end)) return false;
            if (!end.closing || end.name != "plist") return fail("more than one value in <plist>");
        } else {
            if (tag.closing) return fail("a closing </" + std::string(tag.name) + "> first");
            if (!readValue(tag, out, 0)) return false;
        }
        skipMisc();
        if (pos_ != text_.size()) return fail("text after the property list");
        return true;
    }

private:
    struct Tag {
        // A view into text_, so it costs no copy and stays valid for as long as the text being
        // read does.
        std::string_view name;
        bool closing = false;
        bool empty = false;  // <name/>
    };

    // Adds the position where reading stood when the fault was noticed, which can be a little past
    // the cause: readEntity, for one, has already stepped over the entity it complains about.
    bool fail(std::string why) { return budget_.fail(why + " at byte " + std::to_string(pos_)); }

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    void skipSpace() {
        while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
    }

    bool startsWith(std::string_view prefix) const {
        return text_.substr(pos_, prefix.size()) == prefix;
    }

    // Skips past `end`; false when the text ends first.
    bool skipPast(std::string_view end) {
        const std::size_t found = text_.find(end, pos_);
        if (found == std::string_view::npos) {
            // Moving to the end leaves nothing for later calls to read again. When skipProlog
            // gives up on an unclosed comment, the readTag that follows fails at once, and the
            // comment's fault is the one kept.
            pos_ = text_.size();
            return false;
        }
        pos_ = found + end.size();
        return true;
    }

    // Spaces, comments and processing instructions between elements.
    bool skipMisc() {
        for (;;) {
            skipSpace();
            if (startsWith("<!--")) {
                if (!skipPast("-->")) return fail("an unclosed comment");
            } else if (startsWith("<?")) {
                if (!skipPast("?>")) return fail("an unclosed processing instruction");
            } else {
                return true;
            }
        }
    }

    // Returns nothing, as a fault here needs no separate check: an unclosed comment or document
    // type leaves pos_ at the end of the text, and the next readTag fails there. Loops because
    // comments may stand before and after the document type.
    void skipProlog() {
        for (;;) {
            if (!skipMisc()) return;
            if (!startsWith("<!DOCTYPE")) return;
            // A document type may carry an internal subset in brackets; ours never does, but a
            // valid file may.
            int brackets = 0;
            for (; pos_ < text_.size(); ++pos_) {
                const char c = text_[pos_];
                if (c == '[') ++brackets;
                if (c == ']') --brackets;
                // In `<!DOCTYPE plist [<!ENTITY a "b">]>` the first '>' comes while `brackets` is
                // 1 and is passed over; the second comes at 0 and ends the declaration.
                if (c == '>' && brackets <= 0) {
                    ++pos_;
                    break;
                }
            }
        }
    }

    // Skips spaces and comments, then reads one opening, closing or empty tag and leaves pos_ just
    // behind its '>'. The tag is reset first, so a caller may pass the same one again, as read()
    // does.
    bool readTag(Tag& tag) {
        if (!skipMisc()) return false;
        if (pos_ >= text_.size()) return fail("the text ends where an element was expected");
        if (text_[pos_] != '<') return fail("text where an element was expected");
        ++pos_;
        tag = Tag{};
        if (pos_ < text_.size() && text_[pos_] == '/') {
            tag.closing = true;
            ++pos_;
        }
        const std::size_t start = pos_;
        // Stopping at '/' as well makes `<true/>` give the name "true"; the slash is left for the
        // loop below, which sees it just before the '>'.
        while (pos_ < text_.size() && !isSpace(text_[pos_]) && text_[pos_] != '>' &&
               text_[pos_] != '/')
            ++pos_;
        tag.name = text_.substr(start, pos_ - start);
        if (tag.name.empty()) return fail("an element without a name");
        // Attributes (plist's version) are skipped, quotes respected.
        char quote = 0;
        for (; pos_ < text_.size(); ++pos_) {
            const char c = text_[pos_];
            // Within quotes a '>' does not end the tag, and just the quote character that opened
            // the value closes it.
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                tag.empty = pos_ > start && text_[pos_ - 1] == '/';
                ++pos_;
                if (tag.closing && tag.empty) return fail("a malformed closing tag");
                return true;
            }
        }
        return fail("an unclosed tag");
    }

    // The character data of an element up to its closing tag, entities decoded.
    bool readText(std::string_view name, std::string& out) {
        for (;;) {
            // Copies plain runs whole and stops only at the two characters that mean something.
            // For `a&amp;b</string>` it appends "a", lets readEntity append "&", appends "b", then
            // meets the closing tag and returns.
            const std::size_t next = text_.find_first_of("<&", pos_);
            if (next == std::string_view::npos)
                return fail("an unclosed <" + std::string(name) + ">");
            out.append(text_.substr(pos_, next - pos_));
            pos_ = next;
            if (text_[pos_] == '&') {
                if (!readEntity(out)) return false;
            } else if (startsWith("<![CDATA[")) {
                // The nine characters of the opening mark are skipped, and all up to "]]>" is
                // taken as it stands: '&' and '<' have no meaning in there. The loop then goes on,
                // so text may follow the section.
                pos_ += 9;
                const std::size_t end = text_.find("]]>", pos_);
                if (end == std::string_view::npos) return fail("an unclosed CDATA section");
                out.append(text_.substr(pos_, end - pos_));
                pos_ = end + 3;
            } else if (startsWith("<!--")) {
                if (!skipPast("-->")) return fail("an unclosed comment");
            } else {
                // pos_ still stands on the '<', so readTag reads the whole tag. An opening tag
                // here means a nested element, which text may not hold.
                Tag end;
                if (!readTag(end)) return false;
                if (!end.closing || end.name != name)
                    return fail("<" + std::string(name) + "> holds an element");
                return true;
            }
        }
    }

    bool readEntity(std::string& out) {
        const std::size_t end = text_.find(';', pos_);
        // The distance counts the '&', so a name has at most eleven characters: enough for the
        // longest plain reference, `&#1114111;`. A bare '&' in running text is refused here
        // instead of swallowing all up to some far semicolon.
        if (end == std::string_view::npos || end - pos_ > 12) return fail("a malformed entity");
        const std::string_view entity = text_.substr(pos_ + 1, end - pos_ - 1);
        pos_ = end + 1;
        if (entity == "amp")
            out += '&';
        else if (entity == "lt")
            out += '<';
        else if (entity == "gt")
            out += '>';
        else if (entity == "quot")
            out += '"';
        else if (entity == "apos")
            out += '\'';
        else if (entity.size() > 1 && entity[0] == '#') {
            const bool hex = entity[1] == 'x' || entity[1] == 'X';
            // "#x41" drops two characters and reads "41" in base 16, "#65" drops one and reads
            // "65" in base 10; both give 'A'.
            const std::string digits(entity.substr(hex ? 2 : 1));
            if (digits.empty()) return fail("a malformed character reference");
            char* stop = nullptr;
            const unsigned long code = std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
            // A leftover character means the digits were not all digits. A number too large for
            // strtoul comes back as its maximum and fails the upper bound; zero and the surrogate
            // range are no characters in XML.
            if (*stop != '\0' || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return fail("a malformed character reference");
            appendUtf8(out, static_cast<std::uint32_t>(code));
        } else {
            return fail("an unknown entity &" + std::string(entity) + ";");
        }
        return true;
    }

    // For an empty tag there is no closing tag to look for, so `out` stays as the caller made it:
    // <string/> is an empty string.
    bool readScalarText(const Tag& tag, std::string& out) {
        if (tag.empty) return true;
        if (!readText(tag.name, out)) return false;
        return true;
    }

    bool readValue(const Tag& tag, Value& out, int depth) {
        // Comes before the branches, so containers and plain values alike are held to the depth
        // limit before any recursion.
        if (!budget_.enter(depth)) return false;
        const std::string_view name = tag.name;
        if (name == "dict") {
            // The container is charged before its children are read, so a long run of empty
            // containers meets the value limit while it is being read, not after it has been
            // built.
            if (!budget_.value()) return false;
            ValueMap entries;
            if (!tag.empty) {
                for (;;) {
                    Tag keyTag;
                    if (!readTag(keyTag)) return false;
                    // A closing tag is accepted just where a key could stand; one that comes after
                    // a key is refused below as a key without a value.
                    if (keyTag.closing) {
                        if (keyTag.name != "dict") return fail("</dict> expected");
                        break;
                    }
                    if (keyTag.name != "key") return fail("<key> expected in <dict>");
                    std::string key;
                    if (!readScalarText(keyTag, key)) return false;
                    Tag valueTag;
                    if (!readTag(valueTag)) return false;
                    if (valueTag.closing) return fail("a <key> without a value");
                    Value element;
                    if (!readValue(valueTag, element, depth + 1)) return false;
                    // A key that occurs twice keeps its last value.
                    entries.insert_or_assign(std::move(key), std::move(element));
                }
            }
            out = Value(std::move(entries));
            return true;
        }
        if (name == "array") {
            if (!budget_.value()) return false;
            ValueVector elements;
            if (!tag.empty) {
                for (;;) {
                    Tag elementTag;
                    if (!readTag(elementTag)) return false;
                    if (elementTag.closing) {
                        if (elementTag.name != "array") return fail("</array> expected");
                        break;
                    }
                    Value element;
                    if (!readValue(elementTag, element, depth + 1)) return false;
                    elements.push_back(std::move(element));
                }
            }
            out = Value(std::move(elements));
            return true;
        }
        if (name == "true" || name == "false") {
            if (!tag.empty) {
                Tag end;
                // The long form `<true></true>` is accepted too. If readTag itself failed, its own
                // fault was recorded first and stays.
                if (!readTag(end) || !end.closing || end.name != name)
                    return fail("<" + std::string(name) + "> must be empty");
            }
            if (!budget_.value()) return false;
            out = Value(name == "true");
            return true;
        }
        std::string text;
        if (!readScalarText(tag, text)) return false;
        // Charged once the text is decoded. The string cannot outgrow the input by then, as an
        // entity is never shorter than what it stands for, and parseValueList has already bounded
        // the input.
        if (!budget_.value(text.size())) return false;
        if (name == "string" || name == "key") {
            out = Value(std::move(text));
        } else if (name == "integer") {
            out = parseInteger(text);
        } else if (name == "real") {
            out = Value(std::strtod(text.c_str(), nullptr));
        } else if (name == "data") {
            return decodeData(text, out);
        } else if (name == "date") {
            out = parseDate(text);
        } else {
            // Unknown elements read as null, as the format's other types do.
            out = Value();
        }
        return true;
    }

    // The sign decides the conversion: strtoll for negatives, strtoull for the rest, so that
    // 18446744073709551615 is read whole and becomes -1. Text without digits gives 0.
    static Value parseInteger(const std::string& text) {
        const char* start = text.c_str();
        while (isSpace(*start)) ++start;
        if (*start == '-')
            return Value(static_cast<std::int64_t>(std::strtoll(start, nullptr, 10)));
        // Numbers past the signed range come back in two's complement, as the writer stores them.
        return Value(static_cast<std::int64_t>(std::strtoull(start, nullptr, 10)));
    }

    // Gives seconds since the format's epoch, so "2001-01-02T00:00:00Z" becomes 86400. A text that
    // lacks one of the six numbers reads as null and does not fail the whole list.
    static Value parseDate(const std::string& text) {
        std::tm parts{};
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        if (std::sscanf(text.c_str(), " %d-%d-%dT%d:%d:%d", &year, &month, &day, &hour, &minute,
                        &second) != 6)
            return Value();
        parts.tm_year = year - 1900;
        parts.tm_mon = month - 1;
        parts.tm_mday = day;
        parts.tm_hour = hour;
        parts.tm_min = minute;
        parts.tm_sec = second;
        // timegm takes the parts as UTC; mktime would shift the result by the machine's time zone.
        // The fields above follow std::tm, with years from 1900 and months from 0.
        const std::int64_t unix = static_cast<std::int64_t>(timegm(&parts));
        return Value(static_cast<double>(unix - kPropertyListEpoch));
    }

    // Gathers six bits per digit and puts out three bytes for each four digits: "TWFu" gives
    // "Man". The caller has charged the length of the encoded text, which is more than the bytes
    // it decodes to.
    bool decodeData(const std::string& text, Value& out) {
        std::string bytes;
        std::uint32_t bits = 0;
        int count = 0;
        for (const char c : text) {
            if (isSpace(c) || c == '=') continue;
            const int digit = base64Digit(c);
            if (digit < 0) return fail("a <data> that is not base64");
            bits = (bits << 6) | static_cast<std::uint32_t>(digit);
            if (++count == 4) {
                bytes += static_cast<char>(bits >> 16);
                bytes += static_cast<char>((bits >> 8) & 0xFF);
                bytes += static_cast<char>(bits & 0xFF);
                bits = 0;
                count = 0;
            }
        }
        // A last group of two digits holds 12 bits, one byte and four spare: "TQ==" gives 'M'.
        // Three digits hold 18 bits, two bytes and two spare: "TWE=" gives "Ma". A single digit is
        // too little for a byte and is refused.
        if (count == 2) bytes += static_cast<char>(bits >> 4);
        if (count == 3) {
            bytes += static_cast<char>(bits >> 10);
            bytes += static_cast<char>((bits >> 2) & 0xFF);
        }
        if (count == 1) return fail("a <data> cut short");
        out = Value(std::move(bytes));
        return true;
    }

    std::string_view text_;
    Budget& budget_;
    std::size_t pos_ = 0;
};

// Follows object numbers from the root through the offset table to the objects. The sizes and
// offsets all come from the input, so read() checks the trailer first and the methods below rely
// on what it stored. Objects may be shared, and are then read anew for each reference.
class BinaryReader {
public:
    BinaryReader(std::string_view bytes, Budget& budget) : bytes_(bytes), budget_(budget) {}

    bool read(Value& out) {
        constexpr std::size_t kHeader = 8, kTrailer = 32;
        if (bytes_.size() < kHeader + kTrailer + 1)
            return budget_.fail("a binary property list cut short");
        // The trailer is the last 32 bytes: the two field sizes at 6 and 7, then three eight-byte
        // numbers, namely the object count, the root's number and where the offset table starts.
        // The size check above makes these reads stay within the input.
        const std::size_t trailer = bytes_.size() - kTrailer;
        offsetSize_ = byte(trailer + 6);
        referenceSize_ = byte(trailer + 7);
        const std::uint64_t objects = bigEndian(trailer + 8, 8);
        const std::uint64_t top = bigEndian(trailer + 16, 8);
        const std::uint64_t table = bigEndian(trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || referenceSize_ < 1 || referenceSize_ > 8)
            return budget_.fail("a binary property list with a bad trailer");
        // The table has to lie between header and trailer with room for all its entries. Dividing
        // the room by the entry size avoids a product of two numbers from the input, which could
        // wrap. With this proven, offsetOf can read the entry of any object below the count.
        if (objects == 0 || top >= objects || table < kHeader || table >= trailer ||
            objects > (trailer - table) / offsetSize_)
            return budget_.fail("a binary property list with a bad offset table");
        objectCount_ = objects;
        tableOffset_ = table;
        // Objects lie before the offset table, so its start is the bound that has() applies to
        // them.
        objectsEnd_ = table;
        return readObject(top, out, 0);
    }

private:
    std::uint8_t byte(std::size_t at) const { return static_cast<std::uint8_t>(bytes_[at]); }

    // Checks no range; callers do so first. Sizes up to 8 fit the result. Building the number byte
    // by byte gives the same value on machines of either byte order.
    std::uint64_t bigEndian(std::size_t at, std::size_t size) const {
        std::uint64_t number = 0;
        for (std::size_t index = 0; index < size; ++index)
            number = (number << 8) | byte(at + index);
        return number;
    }

    // Subtracts instead of adding: `at + size` could wrap for a huge size from the input and then
    // look small enough.
    bool has(std::uint64_t at, std::uint64_t size) const {
        return at <= objectsEnd_ && size <= objectsEnd_ - at;
    }

    // The object number has to be below objectCount_, which readObject checks just before. An
    // offset into the eight-byte header or past the objects is refused, so at least the marker
    // byte can be read.
    bool offsetOf(std::uint64_t object, std::uint64_t& offset) const {
        offset = bigEndian(tableOffset_ + object * offsetSize_, offsetSize_);
        if (offset < 8 || offset >= objectsEnd_) return budget_.fail("an object outside the list");
        return true;
    }

    // The length that follows a marker: its low four bits, or an integer object after it.
    bool length(std::uint64_t& at, std::uint8_t marker, std::uint64_t& count) {
        count = marker & 0x0F;
        // Counts up to 14 fit in the marker; 15 says that an integer object follows. With marker
        // 0x5F and the bytes 10 14, the size is 1 and the count 20, and `at` moves on by two so
        // that it points to the contents.
        if (count != 0x0F) return true;
        if (!has(at, 1)) return budget_.fail("a length cut short");
        const std::uint8_t intMarker = byte(at);
        if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3)
            return budget_.fail("a malformed length");
        const std::uint64_t size = 1ull << (intMarker & 0x0F);
        if (!has(at + 1, size)) return budget_.fail("a length cut short");
        count = bigEndian(at + 1, size);
        at += 1 + size;
        return true;
    }

    bool references(std::uint64_t at, std::uint64_t count, std::uint64_t multiple) {
        // The first test keeps the product in the second from wrapping. `multiple` is 1 for arrays
        // and 2 for dictionaries: three entries with two-byte references need 12 bytes.
        if (count > objectsEnd_ / referenceSize_ / multiple ||
            !has(at, count * multiple * referenceSize_))
            return budget_.fail("a container's references run past the list");
        return true;
    }

    std::uint64_t reference(std::uint64_t at, std::uint64_t index) const {
        return bigEndian(at + index * referenceSize_, referenceSize_);
    }

    // Reads one object and, through its references, all below it. An object that refers back to
    // itself would go on without end; the depth check on entry stops it, and the value count
    // bounds lists that share objects widely.
    bool readObject(std::uint64_t object, Value& out, int depth) {
        if (!budget_.enter(depth)) return false;
        if (object >= objectCount_) return budget_.fail("a reference to a missing object");
        std::uint64_t at = 0;
        if (!offsetOf(object, at)) return false;
        const std::uint8_t marker = byte(at++);
        switch (marker >> 4) {
            case 0x0:
                if (!budget_.value()) return false;
                // Markers 0x08 and 0x09 are false and true; the others of this group, the null
                // among them, read as null.
                if (marker == 0x08 || marker == 0x09)
                    out = Value(marker == 0x09);
                else
                    out = Value();
                return true;
            case 0x1: {
                // The low bits give the size as a power of two, so marker 0x12 has four bytes.
                // Shorter integers are not sign-extended: a single byte FF reads as 255, while
                // eight bytes FF read as -1.
                const std::uint64_t size = 1ull << (marker & 0x0F);
                if (size > 16 || !has(at, size)) return budget_.fail("an integer cut short");
                if (!budget_.value()) return false;
                // 16-byte integers keep their low 64 bits.
                const std::uint64_t number =
                    size == 16 ? bigEndian(at + 8, 8) : bigEndian(at, size);
                out = Value(static_cast<std::int64_t>(number));
                return true;
            }
            case 0x2:
            case 0x3: {
                const std::uint64_t size = marker == 0x33 ? 8 : 1ull << (marker & 0x0F);
                if ((size != 4 && size != 8) || !has(at, size))
                    return budget_.fail("a malformed real");
                if (!budget_.value()) return false;
                // bigEndian gives the bit pattern as a number in the machine's own order; memcpy
                // then takes those bits as a float or double without breaking the aliasing rules.
                const std::uint64_t raw = bigEndian(at, size);
                double number = 0;
                if (size == 4) {
                    float single = 0;
                    const auto bits = static_cast<std::uint32_t>(raw);
                    std::memcpy(&single, &bits, 4);
                    number = single;
                } else {
                    std::memcpy(&number, &raw, 8);
                }
                out = Value(number);
                return true;
            }
            case 0x4:
            case 0x5: {
                std::uint64_t count = 0;
                if (!length(at, marker, count)) return false;
                if (!has(at, count)) return budget_.fail("a string cut short");
                // Data and one-byte strings share this branch: both become a string of their bytes
                // as they stand. Charging before the copy means a large string referred to many
                // times stops at the limit instead of filling memory.
                if (!budget_.value(count)) return false;
                out = Value(std::string(bytes_.substr(at, count)));
                return true;
            }
            case 0x6: {
                std::uint64_t count = 0;
                if (!length(at, marker, count)) return false;
                // The count is in 16-bit units; the first test keeps its double from wrapping.
                if (count > objectsEnd_ / 2 || !has(at, count * 2))
                    return budget_.fail("a string cut short");
                // Charged at the most it can take before decoding: a unit needs up to three bytes
                // of UTF-8, and a pair of units needs four, less than the six charged.
                if (!budget_.value(count * 3)) return false;
                std::string text;
                for (std::uint64_t index = 0; index < count; ++index) {
                    std::uint32_t code = static_cast<std::uint32_t>(bigEndian(at + index * 2, 2));
                    if (code >= 0xD800 && code < 0xDC00 && index + 1 < count) {
                        const auto low =
                            static_cast<std::uint32_t>(bigEndian(at + index * 2 + 2, 2));
                        if (low >= 0xDC00 && low < 0xE000) {
                            // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) +
                            // 0x200 = 0x1F600. The low half is then skipped, or it would be read
                            // again as a lone one.
                            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                            ++index;
                        }
                    }
                    // A half without its partner is no character and has no UTF-8 form, so the
                    // replacement character takes its place and the rest of the string is kept.
                    if (code >= 0xD800 && code < 0xE000) code = 0xFFFD;
                    appendUtf8(text, code);
                }
                out = Value(std::move(text));
                return true;
            }
            case 0x8: {
                // Here the low bits hold the size less one: marker 0x80 has one byte. The uid
                // reads as a plain integer.
                const std::uint64_t size = (marker & 0x0F) + 1u;
                if (size > 8 || !has(at, size)) return budget_.fail("a malformed uid");
                if (!budget_.value()) return false;
                out = Value(static_cast<std::int64_t>(bigEndian(at, size)));
                return true;
            }
            case 0xA:
            case 0xC: {
                std::uint64_t count = 0;
                if (!length(at, marker, count) || !references(at, count, 1)) return false;
                if (!budget_.value()) return false;
                ValueVector elements;
                // references() has shown that each element takes at least one byte of the input,
                // so a made-up count cannot ask for more elements than the input has bytes.
                elements.reserve(count);
                for (std::uint64_t index = 0; index < count; ++index) {
                    Value element;
                    if (!readObject(reference(at, index), element, depth + 1)) return false;
                    elements.push_back(std::move(element));
                }
                out = Value(std::move(elements));
                return true;
            }
            case 0xD: {
                std::uint64_t count = 0;
                if (!length(at, marker, count) || !references(at, count, 2)) return false;
                if (!budget_.value()) return false;
                ValueMap entries;
                for (std::uint64_t index = 0; index < count; ++index) {
                    Value key, element;
                    // Keys are objects like others: each goes through readObject and is charged as
                    // a value, and one that is not a string is refused.
                    if (!readObject(reference(at, index), key, depth + 1)) return false;
                    if (!key.isString()) return budget_.fail("a dictionary key that is no string");
                    // The references to all keys come first, then those to all values. With three
                    // entries, the value of entry 1 is reference 4.
                    if (!readObject(reference(at, count + index), element, depth + 1)) return false;
                    entries.insert_or_assign(key.asString(), std::move(element));
                }
                out = Value(std::move(entries));
                return true;
            }
            default:
                return budget_.fail("an unknown object type");
        }
    }

    std::string_view bytes_;
    Budget& budget_;
    std::uint8_t offsetSize_ = 0;
    std::uint8_t referenceSize_ = 0;
    std::uint64_t objectCount_ = 0;
    std::uint64_t tableOffset_ = 0;
    std::uint64_t objectsEnd_ = 0;
};

}  // namespace

// Picks the reader by the first six bytes and hands it a fresh budget, so nothing carries over
// between calls. The size of the text is checked before either reader starts.
std::optional<Value> parseValueList(std::string_view text, std::string* fault,
                                    const ValueListLimits& limits) {
    Budget budget(limits);
    Value value;
    bool ok = false;
    if (text.empty()) {
        budget.fail("an empty text");
    } else if (text.size() > limits.maxBytes) {
        budget.fail("larger than " + std::to_string(limits.maxBytes) + " bytes");
    } else if (text.substr(0, 6) == "bplist") {
        ok = BinaryReader(text, budget).read(value);
    } else {
        ok = XmlReader(text, budget).read(value);
    }
    // A value that was partly read is dropped here. `fault` is written on failure only; after a
    // success it keeps what the caller had in it.
    if (!ok) {
        if (fault) *fault = budget.fault();
        return {};
    }
    return value;
}

}  // namespace engine
