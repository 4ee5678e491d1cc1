// Records built from backend replies: ranking rows and boards, presents and store products.
#pragma once

#include <string>
#include <vector>

namespace Zeno {

// One ranking row.
struct ZenoScore {
    int rank = 0;
    int score = 0;
    std::string userName;
    std::string facebookId;
    bool myScore = false;  // the row of the requesting player
};

// The reading of a cached stage ranking: the player's own row and the rows in reply order.
struct ZenoRankingScores {
    ZenoScore myRank;
    std::vector<ZenoScore> scores;
};

// One ranking board.
struct ZenoRanking {
    int id = 0;
    std::string name;
    std::string description;
};

// One present waiting for the player.
struct ZenoPresent {
    int freePoint = 0;
    int point = 0;
    int totalPoint = 0;
    std::string presentId;  // the reply's number in decimal
    std::string message;
};

// One store product as the backend lists it.
struct ZenoPurchaseItem {
    std::string contentId;
    int point = 0;
    int freePoint = 0;
    bool saleFlag = false;  // the reply's number equals 1
    std::string price;
};

}  // namespace Zeno
