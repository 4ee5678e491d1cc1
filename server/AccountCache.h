// Accounts as they were last read from the SQLite file, for the read that nearly every request
// makes (the login does nothing else): the read transaction's locks on the shared WAL index are
// taken by every reading connection of the process, and were the largest cost of a login.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "BackendStore.h"

namespace server {

// The cache is right only because every change to an account row is made by this process's one
// writer, which forgets the account once the change is committed and before the writer of the
// change hears of it. A read that raced with a change is not kept: each shard counts its
// forgettings, and an account read from the file is only kept if none happened in its shard
// since the read began (see ticket()).
class AccountCache {
public:
    std::optional<Account> find(const std::string& userId) const;
    // Taken before the account is read from the file, and handed to keep() with what was read.
    std::uint64_t ticket(const std::string& userId) const;
    void keep(const Account& account, std::uint64_t ticket);
    void forget(const std::string& userId);

private:
    // Enough shards that the request threads seldom meet on one lock.
    static constexpr std::size_t kShards = 64;
    // A shard that fills up starts afresh, which bounds the memory to about 130,000 accounts.
    static constexpr std::size_t kAccountsPerShard = 2048;

    struct Shard {
        mutable std::mutex mutex;
        std::uint64_t forgettings = 0;
        std::unordered_map<std::string, Account> accounts;
    };
    Shard& shardOf(const std::string& userId) const;

    mutable std::array<Shard, kShards> shards_;
};

}  // namespace server
