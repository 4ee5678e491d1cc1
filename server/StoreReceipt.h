// Store receipts as the desktop store service issues them: what was bought (product, a unique
// transaction id, the time, the app it was bought for) signed with the store key, so the backend
// can tell a real purchase from a forged, altered or foreign one before it credits coins.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace server {

struct ReceiptFields {
    std::string productId;
    std::string transactionId;
    std::string bundleId;  // the app the purchase was made in
    std::int64_t purchaseTime = 0;
};

// "<payload in base64>.<HMAC-SHA256 of the base64 text with the key, in hex>", where the payload
// is compact JSON of the fields.
std::string signReceipt(const ReceiptFields& fields, std::string_view storeKey);

// The fields of a receipt whose signature matches the key; nothing (and `why` set) for a text
// that is not such a receipt.
std::optional<ReceiptFields> verifyReceipt(std::string_view receipt, std::string_view storeKey,
                                           std::string* why);

// The bundle id of an application number, as receipts carry it.
std::string bundleIdOfApp(int appId);

}  // namespace server
