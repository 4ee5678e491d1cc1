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
// writer, which forgets the account before it commits the change and again once it is
// committed, before the writer of the change hears of it. A read that raced with a change is not
// kept: each shard counts its forgettings, and an account read from the file is only kept if none
// happened in its shard since the read began (see ticket()) and no change to one of its accounts
// is being committed. Without the second rule, a read of the file made just before a commit could
// be kept just after it, and a reader that had meanwhile seen the committed balance in the file
// would then be shown the older one.
class AccountCache {
public:
    std::optional<Account> find(const std::string& userId) const;
    // Taken before the account is read from the file, and handed to keep() with what was read.
    std::uint64_t ticket(const std::string& userId) const;
    void keep(const Account& account, std::uint64_t ticket);
    // Around the commit of a change to the account: nothing read of its shard is kept from the
    // first call until the matching second one, and nothing read before the second.
    void beginChange(const std::string& userId);
    void endChange(const std::string& userId);

private:
    // Enough shards that the request threads seldom meet on one lock.
    static constexpr std::size_t kShards = 64;
    // A shard that fills up starts afresh, which bounds the memory to about 130,000 accounts.
    static constexpr std::size_t kAccountsPerShard = 2048;

    struct Shard {
        mutable std::mutex mutex;
        std::uint64_t forgettings = 0;
        int changing = 0;  // changes to its accounts being committed
        std::unordered_map<std::string, Account> accounts;
    };
    Shard& shardOf(const std::string& userId) const;

    mutable std::array<Shard, kShards> shards_;
};

}  // namespace server
