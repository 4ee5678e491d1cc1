/*
 * Turns receipt fields into one line of signed text and back. Signing serialises the fields to
 * JSON, encodes that as base64 and appends an HMAC of the encoded text. Verifying runs the other
 * way and checks the signature before it decodes or parses anything, so the JSON parser sees
 * payloads made with the key and no others. Both directions share the encoding helpers and must
 * agree on them byte for byte. Nothing is kept between calls.
 */
#include "StoreReceipt.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <picojson.h>

#include <array>
#include <cmath>
#include <stdexcept>

#include "ServerCrypto.h"
#include "engine/core/JsonReader.h"

namespace server {
namespace {

std::string hmacHex(std::string_view key, std::string_view text) {
    // EVP_MAX_MD_SIZE fits the largest OpenSSL digest; HMAC sets size to the bytes really used, 32
    // for SHA-256, which makes 64 hex digits.
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data(),
              &size))
        throw std::runtime_error("HMAC failed");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 0x0f]);
    }
    return hex;
}

std::string base64(std::string_view bytes) {
    // EVP_EncodeBlock also writes a terminating NUL, hence the extra byte. Four input bytes
    // reserve 4 * 2 + 1 = 9, and the resize below cuts that to the 8 characters written.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::optional<std::string> unbase64(std::string_view text) {
    // Base64 comes in groups of four characters, each decoding to three bytes, so the buffer size
    // below is exact.
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::string out(text.size() / 4 * 3, '\0');
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
    if (written < 0) return std::nullopt;
    // EVP_DecodeBlock counts padding as decoded zero bytes. "QQ==" reports 3 bytes written; its
    // two '=' are taken off, leaving the single byte "A".
    std::size_t padding = 0;
    if (text.back() == '=') ++padding;
    if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
    out.resize(static_cast<std::size_t>(written) - padding);
    return out;
}

std::optional<ReceiptFields> refuse(std::string* why, const char* reason) {
    if (why) *why = reason;
    return std::nullopt;
}

}  // namespace

std::string bundleIdOfApp(int appId) {
    return "bonbon.app." + std::to_string(appId);
}

std::string signReceipt(const ReceiptFields& fields, std::string_view storeKey) {
    picojson::object payload;
    payload["product_id"] = picojson::value(fields.productId);
    payload["transaction_id"] = picojson::value(fields.transactionId);
    payload["bundle_id"] = picojson::value(fields.bundleId);
    // The number is stored as a double, which is exact for whole numbers up to 2^53.
    payload["purchase_time"] = picojson::value(static_cast<double>(fields.purchaseTime));
    const std::string encoded = base64(picojson::value(payload).serialize());
    return encoded + "." + hmacHex(storeKey, encoded);
}

std::optional<ReceiptFields> verifyReceipt(std::string_view receipt, std::string_view storeKey,
                                           std::string* why) {
    if (storeKey.empty()) return refuse(why, "this server has no store key");
    // Neither base64 nor hex contains a dot, so a signed receipt has just this one.
    const std::size_t dot = receipt.rfind('.');
    if (dot == std::string_view::npos) return refuse(why, "the receipt is not a signed receipt");
    const std::string_view encoded = receipt.substr(0, dot);
    const std::string_view signature = receipt.substr(dot + 1);
    // The HMAC covers the base64 text as received, so verifying never depends on serialising the
    // JSON again in the same way.
    if (!crypto::constantTimeEquals(signature, hmacHex(storeKey, encoded)))
        return refuse(why, "the receipt's signature does not match");
    const auto text = unbase64(encoded);
    if (!text) return refuse(why, "the receipt's payload is damaged");
    picojson::value payload;
    if (!engine::json::parse(payload, *text).empty() || !payload.is<picojson::object>())
        return refuse(why, "the receipt's payload is damaged");
    const auto& object = payload.get<picojson::object>();
    // Gives null both for a missing field and for one that is not a string, so one test below
    // covers the two cases. The pointers refer into payload and hold while it lives.
    auto textOf = [&object](const char* name) -> const std::string* {
        auto found = object.find(name);
        return found != object.end() && found->second.is<std::string>()
                   ? &found->second.get<std::string>()
                   : nullptr;
    };
    const std::string* product = textOf("product_id");
    const std::string* transaction = textOf("transaction_id");
    const std::string* bundle = textOf("bundle_id");
    auto time = object.find("purchase_time");
    if (!product || !transaction || !bundle || product->empty() || transaction->empty() ||
        time == object.end() || !time->second.is<double>() ||
        !std::isfinite(time->second.get<double>()))
        return refuse(why, "the receipt's payload is incomplete");
    // The bundle id is handed back without being compared to an app; bundleIdOfApp gives the value
    // to compare it with.
    ReceiptFields fields;
    fields.productId = *product;
    fields.transactionId = *transaction;
    fields.bundleId = *bundle;
    fields.purchaseTime = static_cast<std::int64_t>(time->second.get<double>());
    return fields;
}

}  // namespace server
