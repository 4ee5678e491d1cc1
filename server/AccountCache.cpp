/*
 * Caches accounts in shards, each under its own mutex. A reader takes a ticket before loading an
 * account and passes it to keep(); a writer brackets its change with beginChange() and
 * endChange(), which make older tickets useless.
 */
#include "AccountCache.h"

#include <functional>

namespace server {

AccountCache::Shard& AccountCache::shardOf(const std::string& userId) const {
    return shards_[std::hash<std::string>{}(userId) % kShards];
}

std::optional<Account> AccountCache::find(const std::string& userId) const {
    const Shard& shard = shardOf(userId);
    std::lock_guard lock(shard.mutex);
    const auto found = shard.accounts.find(userId);
    if (found == shard.accounts.end()) return std::nullopt;
    return found->second;
}

std::uint64_t AccountCache::ticket(const std::string& userId) const {
    const Shard& shard = shardOf(userId);
    std::lock_guard lock(shard.mutex);
    return shard.forgettings;
}

void AccountCache::keep(const Account& account, std::uint64_t ticket) {
    Shard& shard = shardOf(account.id);
    std::lock_guard lock(shard.mutex);
    // With the count at 5, a reader holds ticket 5; a change moves it to 6, then 7, so the stale
    // copy is refused. Counts are per shard, so a neighbour's change refuses it too.
    if (shard.forgettings != ticket || shard.changing > 0) return;
    if (shard.accounts.size() >= kAccountsPerShard) shard.accounts.clear();
    shard.accounts.insert_or_assign(account.id, account);
}

void AccountCache::beginChange(const std::string& userId) {
    Shard& shard = shardOf(userId);
    std::lock_guard lock(shard.mutex);
    ++shard.changing;
    ++shard.forgettings;
    shard.accounts.erase(userId);
}

void AccountCache::endChange(const std::string& userId) {
    Shard& shard = shardOf(userId);
    std::lock_guard lock(shard.mutex);
    --shard.changing;
    ++shard.forgettings;
    shard.accounts.erase(userId);
}

}  // namespace server
