// The device's record of the player's backend account: ids and names in the encrypted store, the
// coin balance (free and paid points) in memory, and the history of coin changes not yet sent.
#pragma once

#include <string>

#include "engine/io/Value.h"

namespace Zeno {

// Main thread only. Coins change on the device at once and each change is appended to the point
// history file; a backend reply that sets the balance (savePoints) replays that history on top,
// so a change is never lost and never counted twice while its upload is pending.
class ZenoUserData {
public:
    static ZenoUserData* getInstance();

    std::string getUserId();
    void setUserId(const std::string& id);
    bool alreadyRegister();
    std::string getUserName();
    void setUserName(const std::string& name);
    std::string getFacebookId();
    void setFacebookId(const std::string& id);
    bool existFacebookId();
    std::string getTakeOverId();
    void setTakeOverId(const std::string& code);
    bool alreadyIssue();
    std::string getTakeOverPass();
    void setTakeOverPass(const std::string& password);

    int getFreePoint() const { return freePoint_; }
    void setFreePoint(int n) { freePoint_ = n; }
    int getPaidPoint() const { return paidPoint_; }
    void setPaidPoint(int n) { paidPoint_ = n; }
    int getTotalPoint() const;

    // The balance only: gains are free points; spending takes free points first, then paid
    // points, and never goes below zero.
    void _usePoint(int n);
    void _addPoint(int n);
    // The balance and the point history.
    void usePoint(int n);
    void addPoint(int n);

    // Sets both counts from a backend reply, then replays the whole point history over them.
    void savePoints(int freePoint, int paidPoint);

    // The history as integers in the order of the changes; empty when there is none.
    engine::ValueVector getPointHistory();
    void resetPointHistory();

private:
    ZenoUserData() = default;
    void appendPointHistory(long long change);
    void gain(long long amount);
    void spend(long long amount);

    int paidPoint_ = 0;
    int freePoint_ = 0;
};

// The game's one entry point for spending coins (continues, lives, items): counts the spending for
// analytics, then spends through ZenoUserData.
class ZenoUserData_extention {
public:
    static void usePoint(int n);
};

}  // namespace Zeno
