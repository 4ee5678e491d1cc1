// The lean encoder of the player document writes exactly the text of the plain one, whose layers
// the format defines: a file either one writes, the other reads.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "data/Base64.h"
#include "data/DocumentEncoder.h"
#include "data/ExtensionUserDefault.h"

namespace {

// Base64 the slow and obvious way: six bits at a time.
std::string referenceBase64(const std::string& bytes) {
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t bit = 0; bit < bytes.size() * 8; bit += 6) {
        int value = 0;
        for (std::size_t i = bit; i < bit + 6; ++i) {
            const bool set = i < bytes.size() * 8 &&
                             (static_cast<unsigned char>(bytes[i / 8]) >> (7 - i % 8)) & 1;
            value = value * 2 + (set ? 1 : 0);
        }
        text.push_back(alphabet[value]);
    }
    while (text.size() % 4 != 0) text.push_back('=');
    return text;
}

TEST(DocumentEncoderTest, Base64MatchesTheBitByBitReadingForEveryLength) {
    std::mt19937 random(64);
    for (std::size_t size = 0; size <= 200; ++size) {
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        ASSERT_EQ(Base64::encode(bytes), referenceBase64(bytes)) << "for " << size << " bytes";
    }
    // Every byte value in every position of a block of twelve.
    std::string all;
    for (int round = 0; round < 3; ++round)
        for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c * 7 + round));
    EXPECT_EQ(Base64::encode(all), referenceBase64(all));
    EXPECT_EQ(Base64::decode(Base64::encode(all)), all);
}

TEST(DocumentEncoderTest, WritesTheTextOfThePlainEncoderForEverySize) {
    std::mt19937 random(19);
    DocumentEncoder encoder;  // one encoder for all, as the store keeps its buffers
    const Xxtea::Key key = Xxtea::makeKey("k3y-8chr");
    // Every length up to a few hundred bytes covers each padding of the words and of the Base64
    // groups and the many-round cipher of short texts; then some long ones, and shorter again
    // after longer, since the buffers are reused.
    std::vector<std::size_t> sizes;
    for (std::size_t size = 0; size <= 300; ++size) sizes.push_back(size);
    for (std::size_t size : {4095u, 4096u, 4097u, 46550u, 46551u, 46553u, 17u, 0u})
        sizes.push_back(size);
    for (const std::size_t size : sizes) {
        std::string plain(size, '\0');
        for (char& c : plain) c = static_cast<char>(random());
        const std::string expected = ExtensionUserDefault::encrypteData(plain, key);
        ASSERT_EQ(std::string(encoder.encode(plain, key)), expected) << "for " << size << " bytes";
        EXPECT_EQ(ExtensionUserDefault::decrypteData(expected, key), plain) << size;
    }
}

}  // namespace
