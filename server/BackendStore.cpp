/*
 * Keeps the parts that do not depend on the database: point arithmetic, the starting catalogue,
 * and the choice between SqliteStore and PostgresStore, whose open functions receive the arguments
 * and the error pointer unchanged.
 */
#include "BackendStore.h"

#include <picojson.h>

#include <algorithm>

#include "PostgresStore.h"
#include "SqliteStore.h"

namespace server {

// A negative rest is the part free points could not cover, so adding it lowers paidPoint. With 30
// free and 100 paid, spending 50 leaves 0 and 80. A shortfall beyond both is dropped without an
// error.
void Balance::spend(std::int64_t amount) {
    const std::int64_t rest = freePoint - amount;
    if (rest >= 0) {
        freePoint = rest;
    } else {
        freePoint = 0;
        paidPoint = std::max<std::int64_t>(0, paidPoint + rest);
    }
}

void Balance::gainFree(std::int64_t amount) {
    // The sum is formed in 64 bits before the cap, so two values within kMaxPoint cannot overflow
    // it. Points above the cap are lost.
    freePoint = std::min(kMaxPoint, freePoint + amount);
}

void Balance::gainPaid(std::int64_t amount) {
    paidPoint = std::min(kMaxPoint, paidPoint + amount);
}

const std::vector<Product>& defaultProducts() {
    // Values follow Product's field order, so reordering that struct changes their meaning.
    static const std::vector<Product> products = {
        {"bonbon.coin.100", 100, 0, false, "$0.99", 1},
        {"bonbon.coin.550", 500, 50, false, "$4.99", 2},
        {"bonbon.coin.1200", 1000, 200, false, "$9.99", 3},
        {"bonbon.coin.3900", 3000, 900, false, "$29.99", 4},
        {"bonbon.coin.7000", 5000, 2000, false, "$49.99", 5},
        {"bonbon.starter", 300, 300, true, "$1.99", 6},
    };
    return products;
}

std::string jsonTextList(const std::vector<std::string>& items) {
    picojson::array array;
    array.reserve(items.size());
    for (const auto& item : items) array.emplace_back(item);
    return picojson::value(array).serialize();
}

std::unique_ptr<BackendStore> BackendStore::open(const std::filesystem::path& dataDir,
                                                 int stageCount, std::string* error,
                                                 int readerCount) {
    return SqliteStore::open(dataDir, stageCount, error, readerCount);
}

std::unique_ptr<BackendStore> BackendStore::openPostgres(const std::string& url, int stageCount,
                                                         std::string* error, int connectionCount) {
    return PostgresStore::open(url, stageCount, error, connectionCount);
}

bool BackendStore::isPostgresUrl(const std::string& url) {
    // Searching backwards from position 0 can match only at the start.
    return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

}  // namespace server
