// The end of a play: the closing bonus, the congratulation, recording the clear and reporting it
// to the backend, the clear dialog, the continue offer, the game over with its skip, the next
// stage, and the advertisement and review pacing around them.
#include <cmath>

#include "Libs/Const.h"
#include "Libs/SoundManager.h"
#include "Scenes/PlayScene.h"
#include "Utils/UtilLocalize.h"
#include "board/PlayStageNode.h"
#include "data/RemoteConfigManager.h"
#include "data/UserDataManager.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/RefPtr.h"
#include "engine/core/Scheduler.h"
#include "engine/io/Log.h"
#include "modals/ClearModalLayer.h"
#include "modals/CongratsModalLayer.h"
#include "modals/GameOverModalLayer.h"
#include "modals/ReviewModalLayer.h"
#include "modals/ScratchModalLayer.h"
#include "modals/SimpleConfirmModalLayer.h"
#include "nodes/MessageNode.h"
#include "online/AdsManager.h"
#include "online/FAConst.h"
#include "online/FacebookAnalytics.h"
#include "online/GAConst.h"
#include "online/GoogleAnalytics.h"
#include "online/NativeLauncher.h"
#include "online/ZenoConst.h"
#include "online/ZenoManager.h"
#include "online/ZenoRankingHelper.h"
#include "online/ZenoUserData.h"
#include "stage/PlayRules.h"
#include "stage/PlayingDataManager.h"
#include "stage/StageDataManager.h"
#include "stage/TutorialManager.h"

namespace {

PlayingDataManager& record() {
    return *PlayingDataManager::getInstance();
}

UserDataManager& profile() {
    return *UserDataManager::getInstance();
}

engine::EventDispatcher& events() {
    return engine::Director::shared().eventDispatcher();
}

const std::string& progressName() {
    return UserDataManagerKey::ProgressStageName;
}

// The stage right after the player's progress: the one being fought for.
bool isNextToProgress(int stageNo) {
    // With progress 24 this holds for stage 25 alone: replays of earlier stages do not count. The
    // answer changes as soon as updateProgress moves the progress, so callers ask before that.
    return profile().getProgress(progressName()) + 1 == stageNo;
}

SDK::Ads* admob() {
    return SDK::AdsManager::getInstance()->getAds(SDK::kAdType::AdMob);
}

void notifyCoinChange() {
    events().dispatchCustomEvent(UserDataManagerNotificationKey::DidChangeCoin);
}

}  // namespace

// Later stages ask for more losses before a skip is offered. With a remote count of 5, stages up
// to 50 need 5, up to 100 need 7 (7.5 rounded down), up to 150 need 10, and beyond that 15. A
// count of 0 or less still gives 1.
int PlayScene::getSkipCount(int stageNo, int remoteCount) {
    int count = remoteCount;
    if (stageNo > 150) {
        count = remoteCount * 3;
    } else if (stageNo > 100) {
        count = remoteCount * 2;
    } else if (stageNo > 50) {
        count = static_cast<int>(std::floor(remoteCount * 1.5));
    }
    return std::max(1, count);
}

// --- clear
// ----------------------------------------------------------------------------------------

void PlayScene::showBonusNode() {
    SoundManager::getInstance()->pauseBgm();
    // When the timer ended the play, the board finishes on its own and reports didBonus.
    if (judgingTimeLimit_) return;
    // Without a board there are no bombs, and the judge decides from the stage data and the record
    // alone.
    const bool bombs = stageNode_ && stageNode_->existBombBall();
    // With nothing to pay out, the play moves straight on to the congratulation.
    if (!PlayJudge::hasClosingBonus(stageData_, record(), bombs)) {
        setStatus(Congrats);
        return;
    }
    showMessage(static_cast<int>(MessageNode::kType::LastBonus), [this] {
        // The message takes time to pass, so the status is checked again: the bonus starts only if
        // the play is still in Clear.
        if (status_ == Clear && stageNode_) stageNode_->doBonusStart();
    });
}

// Recording waits until the congratulation has gone; if it cannot be created, the same step runs
// at once, so a clear is recorded either way.
void PlayScene::showCongratModal() {
    SoundManager::getInstance()->pauseBgm();
    // Ends the run of losses that getSkipCount is compared with. It has to come before
    // recordClear, which moves the progress and so makes this test false.
    if (isNextToProgress(stageNo_))
        profile().resetCount(UserDataManagerCountKey::ContinuingGameOver);
    profile().incrementCount(UserDataManagerCountKey::Clear);
    GoogleAnalytics::trackEvent(GAEventCategory::PlayCount, GAEventAction::Clear,
                                GAEventLabel::Stage(stageNo_), 0);
    CongratsModalLayer* congrats = CongratsModalLayer::create();
    auto next = [this] {
        // Comes first because the star average below should include this clear, and because
        // requestZenoProgress reads the progress status that recordClear stores.
        recordClear();
        const float average = profile().getStarAvarage();
        GoogleAnalytics::customDimension(GACDIndex::StarAvarage, GACDValue::StarAvarage(average));
        FacebookAnalytics::updateUserProperties(FAPropertyName::StarCount,
                                                FAPropertyValue::StarAvarage(average));
        requestZenoProgress();
    };
    if (!congrats) {
        next();
        return;
    }
    congrats->setDidHide(next);
    addChild(congrats, kModalZOrder);
    congrats->show();
}

// Compares the play with the stored results before overwriting them, then leaves its findings in
// the play record and earnedCoins_ for the reports and the clear dialog that follow.
void PlayScene::recordClear() {
    const int score = record().getScoreCurrent();
    const int best = profile().getBestScore(progressName(), stageNo_);
    // Equalling the old best does not count as a new one, so requestZenoScore sends nothing for
    // it.
    const bool isBest = score > best;
    if (isBest) {
        profile().updateBestScore(progressName(), stageNo_, score);
        const int rankingId = ZenoRankingHelper::getRankingId(stageNo_);
        // The cached ranking was fetched before this score and would show the old one. An id of -1
        // means that the stage has no ranking.
        if (rankingId != -1) Zeno::ZenoManager::getInstance()->removeCacheScoreRanking(rankingId);
    }
    record().setIsBestScore(isBest);

    const int stars = PlayJudge::starCount(stageData_.scores, score);
    // Coins are worked out from the stars stored so far and those just earned, so the stored
    // number must be read before setStageStar below replaces it.
    earnedCoins_ = PlayJudge::coinsForNewStars(profile().getStageStar(stageNo_), stars);
    if (earnedCoins_ > 0) {
        Zeno::ZenoUserData::getInstance()->addPoint(earnedCoins_);
        notifyCoinChange();
    }
    profile().setStageStar(stageNo_, stars);
    // The return value tells whether the progress really moved. A replay that leaves it in place
    // is marked NotMoved, and requestZenoProgress then skips its request.
    const bool moved = profile().updateProgress(progressName(), stageNo_);
    record().setUpdateProgressStatus(moved ? kUpdateProgressStatus::Moved
                                           : kUpdateProgressStatus::NotMoved);
}

// --- reporting to the backend ------------------------------------------------------------------

void PlayScene::listen(engine::ListenerId& id, const std::string& name,
                       std::function<void()> then) {
    // The id is written through the reference, so the caller's member can be used later to remove
    // the listener. The callback ignores the event's contents.
    id = events().addCustomListener(
        name, [then = std::move(then)](const engine::CustomEvent&) { then(); }, this);
}

// Success and failure are dropped together, since one answer settles the request and the other
// listener would otherwise stay behind. Zero means no listener, which makes repeated calls
// harmless.
void PlayScene::removeZenoListeners() {
    if (zenoSuccess_) events().removeListener(zenoSuccess_);
    if (zenoFailure_) events().removeListener(zenoFailure_);
    zenoSuccess_ = zenoFailure_ = 0;
}

// First link of the reporting chain: progress, then score, then finishZenoReports. Each link
// starts the next from its success handler, or directly when it has nothing to send. A skipped
// stage is marked MovedBySkip and so does send its progress.
void PlayScene::requestZenoProgress() {
    if (record().getUpdateProgressStatus() == kUpdateProgressStatus::NotMoved) {
        requestZenoScore();
        return;
    }
    showLoading();
    // Clears ids left from an earlier attempt before they are overwritten; both listeners are then
    // in place before the request goes out, so an answer cannot be missed.
    removeZenoListeners();
    listen(zenoSuccess_, Zeno::ZenoNotificationKey::REQUEST_SUCCESS_UPDATE_PROGRESS,
           [this] { didRequestZenoProgress(); });
    listen(zenoFailure_, Zeno::ZenoNotificationKey::REQUEST_FAILED_UPDATE_PROGRESS,
           [this] { failRequestZenoProgress(); });
    Zeno::ZenoManager::getInstance()->requestUpdateProgress(
        UserDataManagerKey::getProgress(progressName()), stageNo_);
}

void PlayScene::didRequestZenoProgress() {
    removeZenoListeners();
    hideLoading();
    requestZenoScore();
}

void PlayScene::failRequestZenoProgress() {
    removeZenoListeners();
    hideLoading();
    // Retrying repeats this step alone. The clear has already been recorded on the device, so
    // recordClear is not run again and no coins are given twice.
    showNetworkError([this] { requestZenoProgress(); });
}

void PlayScene::requestZenoScore() {
    const int rankingId = ZenoRankingHelper::getRankingId(stageNo_);
    // Both conditions come from earlier steps: recordClear sets the best-score flag, and a skip
    // sets it to false, so a skipped stage passes straight through here.
    if (!record().getIsBestScore() || rankingId == -1) {
        finishZenoReports();
        return;
    }
    showLoading();
    removeZenoListeners();
    listen(zenoSuccess_, Zeno::ZenoNotificationKey::REQUEST_SUCCESS_UPDATE_RANKING_SCORE,
           [this] { didRequestZenoScore(); });
    listen(zenoFailure_, Zeno::ZenoNotificationKey::REQUEST_FAILED_UPDATE_RANKING_SCORE,
           [this] { failRequestZenoScore(); });
    Zeno::ZenoManager::getInstance()->requestUpdateRankingScore(
        rankingId, record().getScoreCurrent(), playRecordText_);
}

void PlayScene::didRequestZenoScore() {
    removeZenoListeners();
    hideLoading();
    finishZenoReports();
}

void PlayScene::failRequestZenoScore() {
    removeZenoListeners();
    hideLoading();
    // A score the backend refuses for good (its record did not replay to it) is not sent again:
    // the play's results go on without it.
    if (Zeno::ZenoManager::getInstance()->getLastFailure().code ==
        Zeno::ZenoManager::ERROR_CODE_0003) {
        engine::Log::error("PlayScene: the backend refused the ranking score of stage %d",
                           stageNo_);
        // Goes on as after a success; offering a retry here would only lead to the same refusal.
        finishZenoReports();
        return;
    }
    showNetworkError([this] { requestZenoScore(); });
}

// The steps run strictly one after another, each started by the callback of the one before: coin
// history, interstitial, then either the next stage or the review request and the clear dialog.
void PlayScene::finishZenoReports() {
    sendZenoCoinHistory([this] {
        showInterstitialIfNeed([this] {
            // A skipped stage has no stars or score to show, so the clear dialog and the review
            // request are left out.
            if (record().getUpdateProgressStatus() == kUpdateProgressStatus::MovedBySkip) {
                showNextStageModal();
                return;
            }
            showReviewModalIfNeed([this] { setStatus(ClearResult); });
        });
    });
}

// --- the clear dialog and the next stage
// ------------------------------------------------------------

void PlayScene::showClearModal() {
    GoogleAnalytics::trackView(GAScreen::ResultClear);
    const int score = record().getScoreCurrent();
    // Uses the same thresholds and score as recordClear, so the dialog shows the stars that were
    // stored. The coins are taken from earnedCoins_, because the stored stars no longer tell how
    // many were new.
    const int stars = PlayJudge::starCount(stageData_.scores, score);
    ClearModalLayer* result = ClearModalLayer::create(stageNo_, stars, score, earnedCoins_);
    if (!result) {
        goToWorldMap();
        return;
    }
    // One answer: a second button pressed while the dialog goes is ignored.
    auto chosen = std::make_shared<bool>(false);
    result->setOnClickClose([this, chosen](ClearModalLayer* layer) {
        if (std::exchange(*chosen, true)) return;
        layer->hide([this] { goToWorldMap(); });
    });
    result->setOnClickRetry([this, chosen](ClearModalLayer* layer) {
        if (std::exchange(*chosen, true)) return;
        layer->hide([this] { showStageModalLayerFromClear(stageNo_, [this] { goToWorldMap(); }); });
    });
    result->setOnClickNext([this, chosen](ClearModalLayer* layer) {
        if (std::exchange(*chosen, true)) return;
        layer->hide([this] { showNextStageModal(); });
    });
    addChild(result, kModalZOrder);
    result->show([this] {
        const auto first = static_cast<kTutorial::Type>(1);
        // The first tutorial's mark makes this a one-time step: it is set before the invitation is
        // considered, so later clears return here whether or not the invitation was shown.
        if (TutorialManager::isClear(first)) return;
        TutorialManager::setClear(first);
        if (profile().getLaunchOrderType() == 0) showInviteFacebookModalIfNeed(nullptr);
    });
}

// Replaying stage 5 with progress 10 opens the dialog of stage 6 right here. Clearing stage 10 for
// the first time leaves progress at 10, short of 11, so the world map is left to present the next
// stage. When there is no further stage, the map opens without that.
void PlayScene::showNextStageModal() {
    const int next = stageNo_ + 1;
    if (!StageDataManager::isExistStageData(next)) {
        goToWorldMap();
        return;
    }
    // Set before the two paths part, so the map selected is that of the next stage, which may
    // differ from the current one.
    profile().setLastSelectedMapNo(StageDataManager::getMapNoFromStageNo(next));
    if (profile().getProgress(progressName()) >= next) {
        showStageModalLayerFromClear(next, [this] { goToWorldMap(); });
        return;
    }
    profile().setNeedShowNextStageModal(true);
    goToWorldMap();
}

// --- continues
// --------------------------------------------------------------------------------------

void PlayScene::showContinueModal(const std::string& message,
                                  const std::vector<ContinueModalLayer::BtnData>& buttons) {
    std::vector<ContinueModalLayer::BtnData> priced;
    // Taken by value: the price is filled in on the copy, and the caller's list stays as it was.
    for (ContinueModalLayer::BtnData button : buttons) {
        const int type = static_cast<int>(button.type);
        if (type <= 2) {
            // A scratch card that has no prizes to draw cannot be offered.
            if (!ScratchModalLayer::hasPrizes(scratchKindOf(button.type))) continue;
            // A price of 0 is also the sign for the video path: callBackContinueModal charges
            // nothing for it and asks the player to watch a video first.
            button.price = canContinueForFree() ? 0 : Const::ContinueScratchPrice;
        } else {
            button.price = Const::ContinuePrice;
        }
        priced.push_back(button);
    }
    ContinueModalLayer* offer = ContinueModalLayer::create(message, priced);
    if (!offer) {
        // An offer that cannot be shown must not leave the play waiting, so it ends as if
        // declined, without the interstitial.
        setStatus(GameOver);
        return;
    }
    // These three members are the state of the offer: which dialog is live, whether a continue has
    // been granted, and whether a confirmation, video or card is in front of it. Each callback
    // compares its dialog with continueModal_ to ignore answers from one that is over.
    continueModal_ = offer;
    continuePaid_ = false;
    scratchOpen_ = false;
    offer->setOnClick([this](ContinueModalLayer* layer, ContinueModalLayer::BtnData data) {
        callBackContinueModal(layer, data);
    });
    offer->setOnClickClose([this](ContinueModalLayer* layer) { endContinueOffer(layer); });
    addChild(offer, kModalZOrder);
    offer->show();
}

// Relies on the continue kinds of kScratch following Continue0 in the same order as the button
// types: button type 2 gives Continue0 + 2. Reordering either enumeration changes which card is
// drawn.
kScratch::Type PlayScene::scratchKindOf(ContinueModalLayer::kBtnType type) {
    return static_cast<kScratch::Type>(kScratch::Continue0 + static_cast<int>(type));
}

bool PlayScene::canContinueForFree() {
    // The day comes from the last answer of the backend rather than from the device's clock. An
    // empty date means that no day is known, and then nothing is free.
    const std::string date = Zeno::ZenoManager::getInstance()->getLastApiAccessDate();
    SDK::Ads* ads = admob();
    return !date.empty() && profile().canUseFreeContinue(date) && ads && ads->isMovieAvailable();
}

void PlayScene::callBackContinueModal(ContinueModalLayer* layer, ContinueModalLayer::BtnData data) {
    // One payment per offer, however quickly the player taps; nothing while a card is out.
    if (layer != continueModal_ || continuePaid_ || scratchOpen_) return;
    // The offer stays open behind the shop and no flag is set, so the player can tap again after
    // buying coins. A free button passes this test even with no coins, as 0 is not less than 0.
    if (Zeno::ZenoUserData::getInstance()->getTotalPoint() < data.price) {
        showShopModalLayer();
        return;
    }
    const int type = static_cast<int>(data.type);
    if (type > 3) {
        // Set before the coins are taken, so a second tap during the hiding animation is turned
        // away by the check at the top.
        continuePaid_ = true;
        GoogleAnalytics::trackEvent(GAEventCategory::UseCoin, GAEventAction::UseCoin,
                                    GAEventLabel::Continue, data.price);
        FacebookAnalytics::sendEvent(FAEventName::UseCoin, FAEventParamName::Continue, data.price);
        Zeno::ZenoUserData_extention::usePoint(data.price);
        notifyCoinChange();
        continueModal_ = nullptr;
        // The play resumes once the dialog has gone, not while it still covers the board.
        layer->hide([this] { applyContinue(); });
        return;
    }
    if (data.price > 0) {
        GoogleAnalytics::trackEvent(GAEventCategory::UseCoin, GAEventAction::UseCoin,
                                    GAEventLabel::ScratchContinue, data.price);
        FacebookAnalytics::sendEvent(FAEventName::UseCoin, FAEventParamName::Scratch, data.price);
        // The coins are spent before the card appears. openContinueScratch makes up for a card
        // that cannot be created by granting the continue.
        Zeno::ZenoUserData_extention::usePoint(data.price);
        notifyCoinChange();
        openContinueScratch(layer, data.type);
        return;
    }
    // Free, for a rewarded video watched to the end.
    SDK::Ads* ads = admob();
    // The price was settled when the offer opened, and the video may have become unavailable
    // since. The tap then does nothing and the other buttons still work.
    if (!ads || !ads->isMovieAvailable()) return;
    SimpleConfirmModalLayer* confirm =
        SimpleConfirmModalLayer::create(UtilLocalize::getString("confirm_movie_scratch"),
                                        SimpleConfirmModalLayer::Yes, SimpleConfirmModalLayer::No);
    if (!confirm) return;
    // Locks the offer's buttons and its close from the confirmation to the end of the video. Each
    // way out has to release it: No, missing ads, or didWatchContinueMovie.
    scratchOpen_ = true;
    // Keeps the dialog in memory through the confirmation and the video, so that comparing it with
    // continueModal_ afterwards is valid.
    engine::RefPtr<ContinueModalLayer> keep(layer);
    const ContinueModalLayer::kBtnType kind = data.type;
    confirm->setOnClickNegative([this] { scratchOpen_ = false; });
    confirm->setOnClickPositive([this, keep, kind] {
        SDK::Ads* movie = admob();
        if (!movie) {
            scratchOpen_ = false;
            return;
        }
        SoundManager::getInstance()->pauseBgm();
        // The closing callback can come long after this click, so it holds the scene as well as
        // the dialog.
        engine::RefPtr<PlayScene> self(this);
        movie->setMovieClosedCallback([self, keep, kind](bool rewarded) {
            // The video's end may come from the ads' own thread: the flow goes on on the main
            // thread.
            engine::Scheduler::runOnMainThread([self, keep, kind, rewarded] {
                self->didWatchContinueMovie(keep.get(), kind, rewarded);
            });
        });
        movie->showMovieReward();
    });
    addChild(confirm, kModalZOrder);
    confirm->show();
}

// Music and the lock are restored before the reward is looked at, so a video broken off early
// leaves the offer usable.
void PlayScene::didWatchContinueMovie(ContinueModalLayer* layer, ContinueModalLayer::kBtnType kind,
                                      bool rewarded) {
    SoundManager::getInstance()->resumeBgm();
    scratchOpen_ = false;
    if (!rewarded || layer != continueModal_) return;
    profile().incrementCount(UserDataManagerCountKey::ViewMovie);
    // Read after the increment, so the number reported includes the video just watched.
    const int watched = profile().getCount(UserDataManagerCountKey::ViewMovie);
    GoogleAnalytics::trackEvent(GAEventCategory::Movie, GAEventAction::ScratchContinue,
                                GAEventLabel::None, 0);
    GoogleAnalytics::customDimension(GACDIndex::Movie, GACDValue::Yes);
    FacebookAnalytics::updateUserProperties(FAPropertyName::Movie, FAPropertyValue::Yes);
    if (profile().isFirstLaunch())
        FacebookAnalytics::sendEvent(FAEventName::FirstLaunch, FAEventParamName::ViewMovie,
                                     watched);
    // Uses up the day's free continue before the card opens, so it is spent whether or not the
    // card wins. The date has the same source as the one canContinueForFree checks.
    profile().setAlreadyUseFreeContinue(Zeno::ZenoManager::getInstance()->getLastApiAccessDate());
    openContinueScratch(layer, kind);
}

// Reached after payment in coins or by video. The continue itself is granted when the card wins,
// or at once if there is no card.
void PlayScene::openContinueScratch(ContinueModalLayer* layer, ContinueModalLayer::kBtnType kind) {
    ScratchModalLayer* card = ScratchModalLayer::create(scratchKindOf(kind));
    if (!card) {
        // Paid for but no card to scratch: the continue is given rather than the coins lost.
        engine::Log::error("PlayScene: the continue's scratch card cannot be shown");
        continuePaid_ = true;
        continueModal_ = nullptr;
        layer->hide([this] { applyContinue(); });
        return;
    }
    scratchOpen_ = true;
    engine::RefPtr<ContinueModalLayer> keep(layer);
    card->setDidClose([this, keep](kPresentItem::Type result) {
        // Released before the result is judged: after a losing card, the close and the plain
        // continue would otherwise be refused.
        scratchOpen_ = false;
        if (keep.get() != continueModal_) return;
        // The test treats None2 to None4 as the winning results and depends on their being
        // neighbours in the enumeration.
        if (result >= kPresentItem::None2 && result <= kPresentItem::None4) {
            continuePaid_ = true;
            continueModal_ = nullptr;
            keep->hide([this] { applyContinue(); });
        } else {
            // The card did not win: the plain continue and the close are left.
            keep->disableLeftBtn();
        }
    });
    addChild(card, kModalZOrder);
    card->show(nullptr);
}

// The status still names what stopped the play and so chooses what is given back. That is why
// setStatus(Playing) stands at the end, after the board has been told to go on.
void PlayScene::applyContinue() {
    switch (status_) {
        case NoMoreStep:
            // The continue lowers the steps used and leaves the limit alone. If it were worth 5
            // steps, a play at 20 of 20 would go to 15 used and show 5 left.
            record().minusStep(Const::ContinueAddStep);
            drawRestLimit(record().getStepLimit() - record().getStepCurrent());
            break;
        case NoMoreTime: {
            record().minusTime(Const::ContinueAddTime);
            const int rest = stageData_.timeLimit - record().getTimeCurrent();
            // The time used may still be beyond the limit after the deduction, and the display
            // then shows 0 instead of a negative number.
            drawRestLimit(rest < 1 ? 0 : rest);
            break;
        }
        case ExplodedBakudan:
            if (stageNode_) stageNode_->increaseBakudanCount(Const::ContinueAddBakudan);
            hideItemBakudanContainer(true);
            break;
        default:
            engine::Log::error("_m_currentStatusがContinueではありません: %d",
                               static_cast<int>(status_));
            // In a status that no continue belongs to, nothing is resumed and the status stays as
            // it is.
            return;
    }
    GoogleAnalytics::trackView(GAScreen::Stage(stageNo_));
    if (stageNode_) stageNode_->doContine();
    setStatus(Playing);
}

// Closing follows the same rule as the buttons: it is ignored once a continue is granted or while
// a card or video is out, so a paid continue cannot be turned into a game over.
void PlayScene::endContinueOffer(ContinueModalLayer* layer) {
    if (layer != continueModal_ || continuePaid_ || scratchOpen_) return;
    continueModal_ = nullptr;
    layer->hide([this] {
        // Game over is set after the interstitial, or immediately when none is due. After a bomb,
        // the explosion is played first and is handed this step to run when it is done.
        auto giveUp = [this] { showInterstitialIfNeed([this] { setStatus(GameOver); }); };
        if (status_ == ExplodedBakudan && stageNode_) {
            stageNode_->doBakudanEffect(giveUp);
        } else {
            giveUp();
        }
    });
}

void PlayScene::didPurchase() {
    // An open continue offer needs no update here, because its callback reads the coin total
    // afresh at every tap.
    BaseScene::didPurchase();
}

// --- game over
// --------------------------------------------------------------------------------------

void PlayScene::showGameOverModal() {
    SoundManager::getInstance()->pauseBgm();
    GoogleAnalytics::trackView(GAScreen::ResultRetry);
    profile().useHasHeart(false);
    profile().setNeedUseHeartAtLaunch(false);
    // Asked once and kept, since both the count of consecutive losses and the skip offer depend on
    // it. Losses in replayed stages raise the overall count alone.
    const bool fightingForProgress = isNextToProgress(stageNo_);
    if (fightingForProgress) profile().incrementCount(UserDataManagerCountKey::ContinuingGameOver);
    profile().incrementCount(UserDataManagerCountKey::GameOver);
    FacebookAnalytics::sendEvent(FAEventName::ReachStage(stageNo_), FAEventParamName::CountMiss,
                                 profile().getCount(UserDataManagerCountKey::GameOver));
    GoogleAnalytics::trackEvent(GAEventCategory::PlayCount, GAEventAction::GameOver,
                                GAEventLabel::Stage(stageNo_), 0);

    // This loss has already been counted above. With a remote count of 5, stage 30 offers the skip
    // from the fifth loss in a row and stage 60 from the seventh; a clear of the stage starts the
    // count again.
    const bool skip =
        fightingForProgress && profile().getCount(UserDataManagerCountKey::ContinuingGameOver) >=
                                   getSkipCount(stageNo_, RemoteConfigManager::countSkipStage());
    GameOverModalLayer* over = GameOverModalLayer::create(skip);
    if (!over) {
        goToWorldMap();
        return;
    }
    // Shared by all three buttons, so the first final answer decides and later ones are ignored.
    auto chosen = std::make_shared<bool>(false);
    over->setOnClickClose([this, chosen](GameOverModalLayer* layer) {
        if (std::exchange(*chosen, true)) return;
        layer->hide([this] { showPromotePushModalIfNeed([this] { goToWorldMap(); }); });
    });
    over->setOnClickRetry([this, chosen](GameOverModalLayer* layer) {
        if (std::exchange(*chosen, true)) return;
        layer->hide([this] {
            showPromotePushModalIfNeed(
                [this] { showStageModalLayer(stageNo_, [this] { goToWorldMap(); }); });
        });
    });
    over->setOnClickSkip([this, chosen](GameOverModalLayer* layer) {
        // Merely looks at the flag: asking for confirmation is not yet an answer, and after No the
        // player can still close, retry or ask to skip again.
        if (*chosen) return;
        SimpleConfirmModalLayer* confirm = SimpleConfirmModalLayer::create(
            UtilLocalize::getString("confirm_skip_stage"), SimpleConfirmModalLayer::Yes,
            SimpleConfirmModalLayer::No);
        if (!confirm) return;
        engine::RefPtr<GameOverModalLayer> keep(layer);
        confirm->setOnClickPositive([this, chosen, keep] {
            if (std::exchange(*chosen, true)) return;
            // Nothing waits for the dialog to go, because the reporting chain started below leads
            // on to the next stage by itself.
            keep->hide(nullptr);
            profile().resetCount(UserDataManagerCountKey::ContinuingGameOver);
            profile().updateProgress(progressName(), stageNo_);
            // Both marks steer the reporting chain and must be set before it starts: MovedBySkip
            // sends the progress and later leads to the next stage instead of the clear dialog,
            // and the cleared best-score flag keeps the unfinished play's score from being sent.
            record().setUpdateProgressStatus(kUpdateProgressStatus::MovedBySkip);
            record().setIsBestScore(false);
            requestZenoProgress();
        });
        addChild(confirm, kModalZOrder);
        confirm->show();
    });
    addChild(over, kModalZOrder);
    over->show();
}

// --- advertisement and review
// ------------------------------------------------------------------------

bool PlayScene::needShowInterstitial() {
    const int plays = profile().getCount(UserDataManagerCountKey::Play);
    const int interval = RemoteConfigManager::intervalShowInterstitial();
    SDK::Ads* ads = admob();
    // The order of the tests matters: the interval is known to be positive before the remainder is
    // taken, so 0 turns the advertisement off instead of dividing by zero. With an interval of 3
    // it is due at plays 3, 6 and 9; play 0 is ruled out because 0 % 3 is also 0.
    return stageNo_ >= RemoteConfigManager::getCanShowInterstitialStageNo() && plays > 0 &&
           interval > 0 && plays % interval == 0 && ads && ads->isInterstitialAvailable();
}

// The callback carries the rest of the flow, so it runs at once when no advertisement is due and
// otherwise after the advertisement has been hidden.
void PlayScene::showInterstitialIfNeed(std::function<void()> then) {
    if (!needShowInterstitial()) {
        if (then) then();
        return;
    }
    SoundManager::getInstance()->pauseBgm();
    showLoading();
    // A listener still waiting from an earlier call is removed first, so its callback does not run
    // on this advertisement's end.
    if (interstitialListener_) events().removeListener(interstitialListener_);
    // Held through a shared pointer because the listener is a const lambda, which could not move a
    // function out of its own capture.
    auto shared = std::make_shared<std::function<void()>>(std::move(then));
    interstitialListener_ = events().addCustomListener(
        SDK::AdsManagerNotificationKey::DidHideInterstitial,
        [this, shared](const engine::CustomEvent&) {
            events().removeListener(interstitialListener_);
            interstitialListener_ = 0;
            hideLoading();
            // Taken out and emptied before it is called, so it runs at most once, even if the flow
            // it starts shows another advertisement.
            std::function<void()> next = std::move(*shared);
            *shared = nullptr;
            if (next) next();
        },
        this);
    // No null test is needed, as needShowInterstitial has just found the same ads object present.
    admob()->showInterstitial();
}

bool PlayScene::needShowReview() {
    const int plays = profile().getCount(UserDataManagerCountKey::Play);
    const int interval = RemoteConfigManager::intervalReviewAlert();
    // The mark is set by a Yes alone. A player who declines is asked again the next time the play
    // count reaches a multiple of the interval.
    return !profile().already(UserDataManagerAlreadyKey::Review) &&
           stageNo_ >= RemoteConfigManager::getCanShowReviewAlertStageNo() && plays > 0 &&
           interval > 0 && plays % interval == 0;
}

void PlayScene::showReviewModalIfNeed(std::function<void()> then) {
    // Null stands both for no request due and for a dialog that could not be created; the flow
    // goes on at once in either case.
    ReviewModalLayer* review = needShowReview() ? ReviewModalLayer::create() : nullptr;
    if (!review) {
        if (then) then();
        return;
    }
    review->setClickYes([] {
        profile().setAlready(UserDataManagerAlreadyKey::Review);
        NativeLauncher::launchBrowser(Const::ReviewUrl());
    });
    // Tied to the dialog's hiding instead of to an answer, so the flow continues after Yes and
    // after a refusal alike.
    review->setDidHide(std::move(then));
    addChild(review, kModalZOrder);
    review->show(nullptr);
}
