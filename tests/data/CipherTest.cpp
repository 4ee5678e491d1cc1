// The two outer layers of the player document: Base64 and XXTEA in the document's byte layout.
#include <gtest/gtest.h>

#include <random>

#include "data/Base64.h"
#include "data/Xxtea.h"

namespace {

// Tests the two codecs apart from each other, each in both directions and on input it must refuse.
// The cipher is checked first on bare word arrays and then through encrypt and decrypt, which work
// on byte strings. The word-level functions also serve as a second way in: one test opens a
// finished cipher text with decipherWords, another builds one with encipherWords, so the layout is
// checked without relying on its own counterpart.
TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\x00\x01", 4), "//4AAQ=="},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(Base64::encode(bytes), text);
        EXPECT_EQ(Base64::decode(text), bytes) << text;
    }
}

TEST(Base64, RejectsTextThatIsNotPaddedBase64) {
    // Missing padding, blanks, surplus or misplaced padding, joined texts and the URL alphabet's
    // '-' and '_' must all be refused rather than skipped over.
    for (const char* text :
         {"Zg", "Zg=", "Zm9v\n", "Zm9v Zg==", "Z===", "Zg==Zg==", "Zm-v", "Zm_v", "=Zm9", "Zm=v"}) {
        EXPECT_FALSE(Base64::decode(text).has_value()) << '"' << text << '"';
    }
}

TEST(Xxtea, MatchesThePublishedVectorForAZeroKeyAndBlock) {
    std::uint32_t words[2] = {0, 0};
    Xxtea::encipherWords(words, 2, Xxtea::Key{0, 0, 0, 0});
    EXPECT_EQ(words[0], 0x053704abu);
    EXPECT_EQ(words[1], 0x575d8c80u);
    Xxtea::decipherWords(words, 2, Xxtea::Key{0, 0, 0, 0});
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 0u);
}

TEST(Xxtea, KeyIsTheTextFollowedByZeroBytes) {
    EXPECT_EQ(Xxtea::makeKey("abcdefgh"), (Xxtea::Key{0x64636261u, 0x68676665u, 0, 0}));
    // Bytes after the first zero byte never count.
    EXPECT_EQ(Xxtea::makeKey(std::string("ab\0cd", 5)), (Xxtea::Key{0x6261u, 0, 0, 0}));
}

TEST(Xxtea, LayoutPadsToWordsAndAppendsTheLength) {
    const Xxtea::Key key = Xxtea::makeKey("bonbon00");
    const std::string cipher = Xxtea::encrypt("hello", key);
    ASSERT_EQ(cipher.size(), 12u);  // two data words and the length word
    std::uint32_t words[3];
    for (int i = 0; i < 3; ++i) {
        words[i] = 0;
        // Shifts put the first byte lowest whatever the host's byte order; the unsigned char cast
        // keeps bytes from 0x80 up from spreading sign bits into the higher ones.
        for (int b = 0; b < 4; ++b)
            words[i] |= static_cast<std::uint32_t>(static_cast<unsigned char>(cipher[i * 4 + b]))
                        << (8 * b);
    }
    Xxtea::decipherWords(words, 3, key);
    EXPECT_EQ(words[0], 0x6c6c6568u);  // "hell"
    EXPECT_EQ(words[1], 0x0000006fu);  // "o" and zero padding
    EXPECT_EQ(words[2], 5u);
}

TEST(Xxtea, RoundTripsEveryLengthAndRejectsAWrongKey) {
    // The fixed seed gives the same plain texts on each run, so the wrong-key check below cannot
    // fail by chance.
    std::mt19937 random(7);
    const Xxtea::Key key = Xxtea::makeKey("bonbon00");
    const Xxtea::Key other = Xxtea::makeKey("bonbon01");
    for (std::size_t length = 0; length < 200; ++length) {
        std::string plain(length, '\0');
        for (char& c : plain) c = static_cast<char>(random());
        const std::string cipher = Xxtea::encrypt(plain, key);
        // Length 5 gives (5 + 3) / 4 * 4 + 4 = 12; length 0 gives 4, the length word alone.
        EXPECT_EQ(cipher.size(), (length + 3) / 4 * 4 + 4);
        EXPECT_EQ(Xxtea::decrypt(cipher, key), plain) << length;
        // An empty text equals its own empty prefix, and one to three bytes could match by chance.
        if (length >= 4) {
            EXPECT_NE(cipher.substr(0, length), plain);
        }
        // With a wrong key the length word is garbage and almost always out of range.
        if (length > 8) {
            EXPECT_FALSE(Xxtea::decrypt(cipher, other).has_value()) << length;
        }
    }
}

TEST(Xxtea, AcceptsOnlyLengthWordsWithinTheLastDataWord) {
    const Xxtea::Key key = Xxtea::makeKey("bonbon00");
    // Three data words (D = 12): a length word of 9 to 12 is accepted, anything else is not.
    for (std::uint32_t length : {0u, 8u, 9u, 12u, 13u, 0xFFFFFFFFu}) {
        std::uint32_t words[4] = {0x61616161u, 0x62626262u, 0x63636363u, length};
        Xxtea::encipherWords(words, 4, key);
        std::string cipher(reinterpret_cast<const char*>(words), sizeof words);
        const auto plain = Xxtea::decrypt(cipher, key);
        EXPECT_EQ(plain.has_value(), length >= 9 && length <= 12) << length;
        if (plain) {
            EXPECT_EQ(plain->size(), length);
        }
    }
    // Without even a length word the result is no value, not an empty text.
    EXPECT_FALSE(Xxtea::decrypt("", key).has_value());
}

}  // namespace
