// The backend platform client: how a request is addressed, parameterised, signed and sent, how a
// reply is checked, the reply caches, and every backend operation with the notification it posts.
#pragma once

#include <picojson.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/io/HttpClient.h"
#include "engine/io/Value.h"
#include "online/ZenoConst.h"
#include "online/ZenoRecords.h"

namespace Zeno {

using ZenoRequestSuccess = std::function<void(const picojson::object& reply)>;
using ZenoRequestFailure = std::function<void(const std::string& errorCode)>;
using ZenoParams = std::map<std::string, std::string>;

// The data of "Zeno_REQUEST_SUCCESS_GET_PROGRESS": progress (as text) to the Facebook ids of the
// friends at it. The data of "Zeno_REQUEST_SUCCESS_GET_NEIGHBORHOODS_FACEBOOKIDS" is an
// engine::ValueVector of id strings; that of the take-over outcomes an engine::Value (a string, or
// for the deletion a bool).
using ZenoProgressMap = std::map<std::string, std::vector<std::string>>;

// Main thread only. Every operation returns at once; its outcome arrives as one custom event on the
// engine's event dispatcher (ZenoNotificationKey), on the main thread. Requests are independent and
// several may be in flight; nothing is retried.
class ZenoManager {
public:
    // Reply codes the client compares with or reports.
    static inline const std::string ERROR_CODE_0001 = "0001";
    static inline const std::string ERROR_CODE_0002 = "0002";
    static inline const std::string ERROR_CODE_0003 = "0003";  // a point history that is dropped
    static inline const std::string ERROR_CODE_0004 = "0004";
    static inline const std::string ERROR_CODE_0005 = "0005";     // a receipt already registered
    static inline const std::string ERROR_CODE_UNKNOWN = "9999";  // no usable reply
    static inline const std::string ERROR_CODE_TIMEOUT = "TIMEOUT";
    // The largest reply taken from the backend; a longer one is no usable reply.
    static constexpr std::size_t kMaxReplyBytes = 4 * 1024 * 1024;

    // The first call creates the manager, which wipes the reply caches of the previous run.
    static ZenoManager* getInstance();

    // The application number, its secret (never logged) and the base address ending in "/".
    void setup(int appId, std::string appSecret, std::string baseUrl);
    void removeCacheData();
    void removeCacheScoreRanking(int rankingId);
    std::string getLastApiAccessDate() const { return lastApiAccessDate_; }

    // "user_id" (the stored id, empty when none) and "l" (the country of the game language).
    ZenoParams createDefaultParams();

    // GET of "api/v1/<path>?<params>".
    void doRequest(const std::string& path, const ZenoParams& params, ZenoRequestSuccess onSuccess,
                   ZenoRequestFailure onFailure);
    // POST whose body is the form text of postParams.
    void doRequestWithPostParams(const std::string& path, const ZenoParams& params,
                                 const ZenoParams& postParams, ZenoRequestSuccess onSuccess,
                                 ZenoRequestFailure onFailure);
    // The one operation that sends: a POST with a non-empty body, else a GET.
    void doRequestWithPostParams(const std::string& path, const ZenoParams& params,
                                 const std::string& body, ZenoRequestSuccess onSuccess,
                                 ZenoRequestFailure onFailure,
                                 std::vector<std::pair<std::string, std::string>> headers = {});

    // The access token the player's Facebook sign-in gave (empty when not signed in). The
    // requests that link the account to a Facebook id carry it (header
    // "X-Facebook-Access-Token"), so that the backend links only the player's own id. Kept in
    // memory only.
    void setFacebookAccessToken(std::string token) { facebookAccessToken_ = std::move(token); }

    // --- operations ------------------------------------------------------------------------
    void requestLogin();
    void requestLoginWithFacebook(const std::string& facebookId, const std::string& userName);
    void requestUpdateCommon(const std::string& userName, const std::string& facebookId,
                             std::function<void()> onSuccess, std::function<void()> onFailure);
    void requestUpdate(const std::string& userName, const std::string& facebookId);
    void requestPointInit(int freePoint, int point);
    void requestPointHistory();
    void requestPointHistoryFromLogin();
    void requestPointHistoryCommon(const std::string& successName, const std::string& failureName);
    void requestPurchaseItemList();
    std::vector<ZenoPurchaseItem> getPurchaseItem();
    void requestPurchaseSuccess(const std::string& contentId, const std::string& receipt);
    // Whether the last purchase report failed because the backend refuses its receipt for good
    // (forged, altered, another player's or another product's): sending it again cannot help.
    bool isLastPurchaseRefused() const { return lastPurchaseErrorCode_ == ERROR_CODE_0003; }
    void requestPresentList();
    std::vector<ZenoPresent> getPresentList() const { return presents_; }
    void requestGetPresent(const std::string& presentId);
    void requestRankingList();
    std::vector<ZenoRanking> getRankingList();
    // With the play's record (PlayRecord JSON) the backend can replay the play to its score.
    void requestUpdateRankingScore(int rankingId, int score, const std::string& playRecord = "");
    void requestScoreRanking(int rankingId, int from, int to, int limit,
                             const std::vector<std::string>& facebookIds, bool useCache);
    ZenoRankingScores getScoreRanking(int rankingId);
    void requestGetProgress(const std::string& stage, const std::vector<std::string>& facebookIds);
    void requestUpdateProgress(const std::string& stage, int progress);
    void requestGetNeighborhoodsFacebookIds(const std::string& stage, int minProgress,
                                            int maxProgress, int limit);
    void requestCreateTakeOverID();
    void requestCheckTakeOverStatus();
    void requestTakeOver(const std::string& code, const std::string& password);
    void requestDeleteTakeOverID();
    // True when the version is not newer than "1.0.0" (parts compared as numbers from the left).
    bool versionCheck(const std::string& version);

    // --- for tests and tools -----------------------------------------------------------------
    // The backend's own code and message of the last request that failed (the play scene reads
    // it to tell a score refused for good from a network fault) ("0003" and its text);
    // a request that got no usable reply has ERROR_CODE_UNKNOWN and the transport's reason.
    struct Failure {
        std::string code;
        std::string message;
    };
    const Failure& getLastFailure() const { return lastFailure_; }
    // Reads the account's balance as the login reply gives it, with none of the login's
    // follow-ups (no profile update, no point-history upload) and no notification; `done` hears
    // whether the balance was read.
    void requestBalance(std::function<void(bool)> done);
    int getAppId() const { return appId_; }
    const std::string& getBaseUrl() const { return baseUrl_; }
    void setTimeoutSeconds(int seconds) { timeoutSeconds_ = seconds; }
    int getTimeoutSeconds() const { return timeoutSeconds_; }
    // The "hash_key" of the fields: SHA-1 of the app number, the fields and the secret.
    std::string makeHashKey(const std::vector<std::string>& fields) const;
    // The JSON object text of the pairs, as the purchase registration sends it.
    static std::string makeJsonBody(const ZenoParams& entries);
    // The "key=value&..." text of the pairs in key order, values as they stand.
    static std::string makeQueryText(const ZenoParams& params);
    // Reads a reply body as the transport does: the error code ("0" for success, "9999" for no
    // usable reply) and, on success, the reply object. Never throws.
    static std::string readReply(const std::string& body, picojson::object* reply);

    // --- reply readers ----------------------------------------------------------------------
    // From a whole reply object; each throws std::runtime_error when a member is missing or of
    // another type (the transport turns that into "9999").
    static std::vector<ZenoPresent> readPresents(const picojson::object& reply);
    static ZenoProgressMap readProgresses(const picojson::object& reply);
    static engine::ValueVector readNeighborhoodIds(const picojson::object& reply);
    // From a cached reply text; a text that is missing, broken or of another shape gives an
    // empty result.
    static std::vector<ZenoPurchaseItem> readPurchaseItems(const std::string& text);
    static std::vector<ZenoRanking> readRankingList(const std::string& text);
    static ZenoRankingScores readScoreRanking(const std::string& text);

private:
    // The sign-in's token for a request that links the account to `facebookId`.
    std::vector<std::pair<std::string, std::string>> facebookTokenHeader(
        const std::string& facebookId) const;
    ZenoManager() = default;
    void initialize();

    void handleReply(const std::string& url, const engine::HttpResponse& response,
                     const ZenoRequestSuccess& onSuccess, const ZenoRequestFailure& onFailure);
    void post(const std::string& name);
    void savePoints(const picojson::object& reply);
    void writeCache(const std::string& name, const picojson::object& reply);
    void _requestPointHistoryCommon();
    void finishPointHistory(bool succeeded);

    std::vector<ZenoPresent> presents_;
    int appId_ = -1;
    std::string appSecret_;
    std::string baseUrl_;
    std::string facebookAccessToken_;
    std::string lastApiAccessDate_;
    int timeoutSeconds_ = 10;
    Failure lastFailure_;
    std::string lastPurchaseErrorCode_;

    // One point-history upload at a time: a second one would send the same changes again. Asks
    // made while one is in flight hear its outcome. A long history goes up in parts, one request
    // after the other, and the upload succeeds once the last part is in.
    bool pointHistoryInFlight_ = false;
    // Changes of this upload not sent yet: those that were in the history when it began (the
    // ones made meanwhile wait for the next upload).
    std::size_t pointHistoryLeft_ = 0;
    std::vector<std::pair<std::string, std::string>> pointHistoryWaiters_;
};

}  // namespace Zeno
