// Fuzzes the backend client's reply reader: the envelope check and every reader of an
// operation's fields. A reply may be anything a network can deliver; none may crash the game.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "online/ZenoManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    using Zeno::ZenoManager;

    picojson::object reply;
    if (ZenoManager::readReply(body, &reply) == "0") {
        // These report a malformed reply by throwing std::runtime_error, which the transport
        // turns into the failure code; anything else escaping is a fault.
        try {
            ZenoManager::readPresents(reply);
        } catch (const std::runtime_error&) {
        }
        try {
            ZenoManager::readProgresses(reply);
        } catch (const std::runtime_error&) {
        }
        try {
            ZenoManager::readNeighborhoodIds(reply);
        } catch (const std::runtime_error&) {
        }
    }
    // Cached replies are read back from text and never fail.
    ZenoManager::readPurchaseItems(body);
    ZenoManager::readRankingList(body);
    ZenoManager::readScoreRanking(body);
    return 0;
}
