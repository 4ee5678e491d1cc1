// The fixed names of the backend client: notification names, file names and the keys of the
// account record in the encrypted store.
#pragma once

#include <string>
#include <vector>

namespace Zeno {

// Names of the custom events posted on the engine's event dispatcher, one per outcome.
class ZenoNotificationKey {
public:
    // Written in mixed case, unlike the outcome names below, so listeners should use the constant
    // rather than build the text from a pattern.
    static inline const std::string REQUEST_START = "Zeno_Request_Start";
    // In the outcome names that follow, the text is the constant's name with Zeno_ in front, up to
    // the takeover group, where the constant already contains the prefix.
    static inline const std::string REQUEST_SUCCESS_LOGIN = "Zeno_REQUEST_SUCCESS_LOGIN";
    static inline const std::string REQUEST_FAILED_LOGIN = "Zeno_REQUEST_FAILED_LOGIN";
    // This text is also the beginning of the ranking score and progress update names, so names
    // must be compared whole, not by prefix.
    static inline const std::string REQUEST_SUCCESS_UPDATE = "Zeno_REQUEST_SUCCESS_UPDATE";
    static inline const std::string REQUEST_FAILED_UPDATE = "Zeno_REQUEST_FAILED_UPDATE";
    // The point requests have separate pairs for setting up and for adding, so a listener
    // interested in both must register for four names.
    static inline const std::string REQUEST_SUCCESS_POINT_INIT = "Zeno_REQUEST_SUCCESS_POINT_INIT";
    static inline const std::string REQUEST_FAILED_POINT_INIT = "Zeno_REQUEST_FAILED_POINT_INIT";
    static inline const std::string REQUEST_SUCCESS_POINT_ADD = "Zeno_REQUEST_SUCCESS_POINT_ADD";
    static inline const std::string REQUEST_FAILED_POINT_ADD = "Zeno_REQUEST_FAILED_POINT_ADD";
    static inline const std::string REQUEST_SUCCESS_PURCHASE_ITEM_LIST =
        "Zeno_REQUEST_SUCCESS_PURCHASE_ITEM_LIST";
    static inline const std::string REQUEST_FAILED_PURCHASE_ITEM_LIST =
        "Zeno_REQUEST_FAILED_PURCHASE_ITEM_LIST";
    // Distinct from the item list pair above, whose names begin with the same text.
    static inline const std::string REQUEST_SUCCESS_PURCHASE = "Zeno_REQUEST_SUCCESS_PURCHASE";
    static inline const std::string REQUEST_FAILED_PURCHASE = "Zeno_REQUEST_FAILED_PURCHASE";
    // PRESENT_LIST and GET_PRESENT are two requests with their own outcomes; the similar wording
    // makes them easy to swap.
    static inline const std::string REQUEST_SUCCESS_PRESENT_LIST =
        "Zeno_REQUEST_SUCCESS_PRESENT_LIST";
    static inline const std::string REQUEST_FAILED_PRESENT_LIST =
        "Zeno_REQUEST_FAILED_PRESENT_LIST";
    static inline const std::string REQUEST_SUCCESS_GET_PRESENT =
        "Zeno_REQUEST_SUCCESS_GET_PRESENT";
    static inline const std::string REQUEST_FAILED_GET_PRESENT = "Zeno_REQUEST_FAILED_GET_PRESENT";
    // Three ranking requests follow with similar names: the list of rankings, the update of a
    // score and the score ranking. Each has its own pair, so hearing one says nothing about the
    // others.
    static inline const std::string REQUEST_SUCCESS_GET_RANKING_LIST =
        "Zeno_REQUEST_SUCCESS_GET_RANKING_LIST";
    static inline const std::string REQUEST_FAILED_GET_RANKING_LIST =
        "Zeno_REQUEST_FAILED_GET_RANKING_LIST";
    static inline const std::string REQUEST_SUCCESS_UPDATE_RANKING_SCORE =
        "Zeno_REQUEST_SUCCESS_UPDATE_RANKING_SCORE";
    static inline const std::string REQUEST_FAILED_UPDATE_RANKING_SCORE =
        "Zeno_REQUEST_FAILED_UPDATE_RANKING_SCORE";
    static inline const std::string REQUEST_SUCCESS_SCORE_RANKING =
        "Zeno_REQUEST_SUCCESS_SCORE_RANKING";
    static inline const std::string REQUEST_FAILED_SCORE_RANKING =
        "Zeno_REQUEST_FAILED_SCORE_RANKING";
    // Update and get have separate pairs, so the outcome of writing progress cannot be taken for
    // that of reading it.
    static inline const std::string REQUEST_SUCCESS_UPDATE_PROGRESS =
        "Zeno_REQUEST_SUCCESS_UPDATE_PROGRESS";
    static inline const std::string REQUEST_FAILED_UPDATE_PROGRESS =
        "Zeno_REQUEST_FAILED_UPDATE_PROGRESS";
    static inline const std::string REQUEST_SUCCESS_GET_PROGRESS =
        "Zeno_REQUEST_SUCCESS_GET_PROGRESS";
    static inline const std::string REQUEST_FAILED_GET_PROGRESS =
        "Zeno_REQUEST_FAILED_GET_PROGRESS";
    static inline const std::string REQUEST_SUCCESS_GET_NEIGHBORHOODS_FACEBOOKIDS =
        "Zeno_REQUEST_SUCCESS_GET_NEIGHBORHOODS_FACEBOOKIDS";
    static inline const std::string REQUEST_FAILED_GET_NEIGHBORHOODS_FACEBOOKIDS =
        "Zeno_REQUEST_FAILED_GET_NEIGHBORHOODS_FACEBOOKIDS";
    // From here on the constants themselves begin with Zeno_, so name and text are identical; code
    // that refers to them has to spell out the prefix.
    static inline const std::string Zeno_REQUEST_SUCCESS_CREATE_TAKEOVER_ID =
        "Zeno_REQUEST_SUCCESS_CREATE_TAKEOVER_ID";
    static inline const std::string Zeno_REQUEST_FAILED_CREATE_TAKEOVER_ID =
        "Zeno_REQUEST_FAILED_CREATE_TAKEOVER_ID";
    static inline const std::string Zeno_REQUEST_SUCCESS_CHECK_TAKEOVER =
        "Zeno_REQUEST_SUCCESS_CHECK_TAKEOVER";
    static inline const std::string Zeno_REQUEST_FAILED_CHECK_TAKEOVER =
        "Zeno_REQUEST_FAILED_CHECK_TAKEOVER";
    // The shorter takeover name is the beginning of the delete name below, another reason to
    // compare the full text.
    static inline const std::string Zeno_REQUEST_SUCCESS_TAKEOVER = "Zeno_REQUEST_SUCCESS_TAKEOVER";
    static inline const std::string Zeno_REQUEST_FAILED_TAKEOVER = "Zeno_REQUEST_FAILED_TAKEOVER";
    static inline const std::string Zeno_REQUEST_SUCCESS_TAKEOVER_DELETE =
        "Zeno_REQUEST_SUCCESS_TAKEOVER_DELETE";
    static inline const std::string Zeno_REQUEST_FAILED_TAKEOVER_DELETE =
        "Zeno_REQUEST_FAILED_TAKEOVER_DELETE";

    // Every success and failure name, one pair per request (the start notice is not an outcome).
    static std::vector<std::string> outcomes() {
        // 18 requests give 36 names, each success directly followed by its failure: index 0 is the
        // login success, 1 the login failure, 34 and 35 the takeover deletion. The list is kept by
        // hand, so a new pair of constants has to be added here too, or code that walks the
        // outcomes will miss it. The vector is built anew on each call, so a caller may change its
        // copy.
        return {REQUEST_SUCCESS_LOGIN,
                REQUEST_FAILED_LOGIN,
                REQUEST_SUCCESS_UPDATE,
                REQUEST_FAILED_UPDATE,
                REQUEST_SUCCESS_POINT_INIT,
                REQUEST_FAILED_POINT_INIT,
                REQUEST_SUCCESS_POINT_ADD,
                REQUEST_FAILED_POINT_ADD,
                REQUEST_SUCCESS_PURCHASE_ITEM_LIST,
                REQUEST_FAILED_PURCHASE_ITEM_LIST,
                REQUEST_SUCCESS_PURCHASE,
                REQUEST_FAILED_PURCHASE,
                REQUEST_SUCCESS_PRESENT_LIST,
                REQUEST_FAILED_PRESENT_LIST,
                REQUEST_SUCCESS_GET_PRESENT,
                REQUEST_FAILED_GET_PRESENT,
                REQUEST_SUCCESS_GET_RANKING_LIST,
                REQUEST_FAILED_GET_RANKING_LIST,
                REQUEST_SUCCESS_UPDATE_RANKING_SCORE,
                REQUEST_FAILED_UPDATE_RANKING_SCORE,
                REQUEST_SUCCESS_SCORE_RANKING,
                REQUEST_FAILED_SCORE_RANKING,
                REQUEST_SUCCESS_UPDATE_PROGRESS,
                REQUEST_FAILED_UPDATE_PROGRESS,
                REQUEST_SUCCESS_GET_PROGRESS,
                REQUEST_FAILED_GET_PROGRESS,
                REQUEST_SUCCESS_GET_NEIGHBORHOODS_FACEBOOKIDS,
                REQUEST_FAILED_GET_NEIGHBORHOODS_FACEBOOKIDS,
                Zeno_REQUEST_SUCCESS_CREATE_TAKEOVER_ID,
                Zeno_REQUEST_FAILED_CREATE_TAKEOVER_ID,
                Zeno_REQUEST_SUCCESS_CHECK_TAKEOVER,
                Zeno_REQUEST_FAILED_CHECK_TAKEOVER,
                Zeno_REQUEST_SUCCESS_TAKEOVER,
                Zeno_REQUEST_FAILED_TAKEOVER,
                Zeno_REQUEST_SUCCESS_TAKEOVER_DELETE,
                Zeno_REQUEST_FAILED_TAKEOVER_DELETE};
    }
};

// Files of the client: the point history in the save directory, whole reply caches in the cache
// directory.
class ZenoFileName {
public:
    // The file name is how an existing history is found again; with another name, one already
    // saved would no longer be read.
    static inline const std::string POINT_HISTORY = "ph";
    // This and the ranking list are fixed names, so there is one cache file for each, whereas
    // score rankings get one per id.
    static inline const std::string PURCHASE_ITEM_LIST = "il";
    static inline const std::string RANKING_LIST = "rl";
    // "r%d" with the ranking id.
    static std::string getScoreRankingFileName(int rankingId) {
        // Id 3 gives "r3" and 12 gives "r12". What follows the r is a number, so the result cannot
        // collide with "rl" above.
        return "r" + std::to_string(rankingId);
    }
};

// Keys of the account record in the encrypted player document.
class ZenoUserDataKey {
public:
    // These texts are storage keys: changing one would leave a value saved under the old key
    // unfound.
    static inline const std::string USER_ID = "Zeno_user_id";
    static inline const std::string USER_NAME = "Zeno_user_name";
    static inline const std::string FACEBOOK_ID = "Zeno_facebook_id";
    // The takeover id and pass are stored under separate keys, so code that replaces or clears one
    // has to deal with the other as well.
    static inline const std::string TAKEOVER_ID = "Zeno_takeover_id";
    static inline const std::string TAKEOVER_PASS = "Zeno_takeover_pass";
};

}  // namespace Zeno
