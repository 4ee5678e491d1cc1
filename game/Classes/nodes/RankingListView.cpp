/*
 * Draws a stage's ranking as rows copied from a layout, between two spacers, and scrolls to the
 * player's row. init shows a single row from the locally saved best score, so the list has content
 * at once. onEnter then asks the backend for the ranking, and the success event replaces the rows
 * through the same drawScoreRanking. If the request fails or is not made, the local row stays. The
 * request and the rows share friends_, the saved friends keyed by their id.
 */
#include "nodes/RankingListView.h"

#include "Libs/CSLoaderManager.h"
#include "Libs/LazySprite.h"
#include "data/UserDataManager.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Random.h"
#include "engine/io/Log.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Widget.h"
#include "online/FacebookManager.h"
#include "online/ZenoConst.h"
#include "online/ZenoManager.h"
#include "online/ZenoRankingHelper.h"

namespace {

constexpr float kItemsMargin = 40;
constexpr float kScrollSeconds = 1.0f;

void setText(engine::Node* cell, const char* name, const std::string& text) {
    engine::Node* node = cell->findDescendant(name);
    // The named node may be either of two unrelated text classes, so both are tried; a missing
    // node or one of another class is left alone.
    if (auto* label = dynamic_cast<engine::Label*>(node)) {
        label->setString(text);
    } else if (auto* widget = dynamic_cast<engine::Text*>(node)) {
        widget->setString(text);
    }
}

// A picture centred in the icon frame, as wide as its "dummy_icon".
void fitIntoIcon(engine::Node* icon, engine::Node* picture) {
    // The picture becomes a child of the icon, so half the frame's size is the centre in the
    // icon's own coordinates.
    const engine::Size frame = icon->contentSize();
    picture->setPosition(frame.width / 2, frame.height / 2);
    engine::Node* dummy = icon->childByName("dummy_icon");
    const float width = picture->contentSize().width;
    // Uses the dummy's drawn width: 100 wide at scale 0.5 and a picture 200 wide give 50 / 200 =
    // 0.25. The width test avoids a division by zero for a picture that has no size yet.
    if (dummy && width > 0) picture->setScale(dummy->contentSize().width * dummy->scaleX() / width);
}

}  // namespace

RankingListView* RankingListView::create(engine::Size size, int stageNo) {
    return engine::createRef<RankingListView>(size, stageNo);
}

bool RankingListView::init(engine::Size size, int stageNo) {
    if (!ListView::init()) return false;
    setDirection(Direction::Vertical);
    setContentSize(size);
    setAnchor({0.5f, 0.5f});
    setItemsMargin(kItemsMargin);
    setBounceEnabled(true);
    stageNo_ = stageNo;
    // Read once here; createCell later looks people up in this copy.
    friends_ = FacebookManager::getSavedFriends();
    rankingId_ = ZenoRankingHelper::getRankingId(stageNo);
    if (engine::Node* layout = CSLoaderManager::loadCsb(LayoutFile, true)) {
        contents_ = layout->findDescendant("contents");
        contentsSpacer_ = layout->findDescendant("contents_spacer");
        // The templates are kept by the view; the layout around them goes.
    }
    if (!contents_ || !contentsSpacer_)
        engine::Log::error("%s needs \"contents\" and \"contents_spacer\"", LayoutFile);
    Zeno::ZenoScore own;
    own.rank = 1;
    own.score = UserDataManager::getInstance()->getBestScore(UserDataManagerKey::ProgressStageName,
                                                             stageNo);
    own.myScore = true;
    // Rank 1 is right for a list that holds just the player; the backend's rows bring their own
    // ranks.
    drawScoreRanking({own});
    return true;
}

void RankingListView::onEnter() {
    ListView::onEnter();
    auto& dispatcher = engine::Director::shared().eventDispatcher();
    // Entering again must not leave a second pair of listeners behind.
    removeRankingListeners();
    // Both listeners are in place before the request goes out, so even an answer given at once is
    // received.
    successListener_ = dispatcher.addCustomListener(
        Zeno::ZenoNotificationKey::REQUEST_SUCCESS_SCORE_RANKING,
        [this](const engine::CustomEvent&) {
            removeRankingListeners();
            // The event is taken as a signal alone; the rows are read from the manager under this
            // stage's ranking id.
            drawScoreRanking(Zeno::ZenoManager::getInstance()->getScoreRanking(rankingId_).scores);
        });
    failureListener_ = dispatcher.addCustomListener(
        Zeno::ZenoNotificationKey::REQUEST_FAILED_SCORE_RANKING,
        [this](const engine::CustomEvent&) { removeRankingListeners(); });
    // Without a ranking id or without saved friends nothing is asked, and the player's own row
    // remains.
    if (rankingId_ != -1 && !friends_.empty()) {
        std::vector<std::string> ids;
        // The map's keys are the ids the backend is asked about; the records are not needed for
        // it.
        for (const auto& [id, user] : friends_) ids.push_back(id);
        Zeno::ZenoManager::getInstance()->requestScoreRanking(rankingId_, 1, 100, 100, ids, true);
    }
}

void RankingListView::onExit() {
    removeRankingListeners();
    ListView::onExit();
}

void RankingListView::removeRankingListeners() {
    auto& dispatcher = engine::Director::shared().eventDispatcher();
    // An id of 0 stands for no listener. Resetting both at the end makes it harmless to call this
    // again from an event, onEnter or onExit.
    if (successListener_) dispatcher.removeListener(successListener_);
    if (failureListener_) dispatcher.removeListener(failureListener_);
    successListener_ = failureListener_ = 0;
}

long RankingListView::ownRowIndex(const std::vector<Zeno::ZenoScore>& scores) {
    // The extra one steps over the top spacer: a player found at position 2 of the scores is item
    // 3 of the list. This relies on drawScoreRanking adding that spacer and a cell for each score
    // before it.
    for (std::size_t i = 0; i < scores.size(); ++i)
        if (scores[i].myScore) return static_cast<long>(i) + 1;
    return 1;
}

void RankingListView::drawScoreRanking(const std::vector<Zeno::ZenoScore>& scores) {
    // The old rows and both spacers go, so each call builds the complete list anew.
    removeAllItems();
    if (auto* spacer = createTemplateCopy("contents_spacer")) pushBackCustomItem(spacer);
    for (const auto& score : scores)
        if (auto* cell = createCell(score)) pushBackCustomItem(cell);
    if (auto* spacer = createTemplateCopy("contents_spacer")) pushBackCustomItem(spacer);
    // Positions have to be settled before scrollToItemIndex reads the row's box.
    doLayout();
    const long index = ownRowIndex(scores);
    // The scroll runs later from the queue, and by then the dialog may be gone; the captured
    // reference keeps the view alive until that has happened.
    engine::RefPtr<RankingListView> self(this);
    engine::MainThreadQueue::shared().post(
        [self, index] { self->scrollToItemIndex(index, kScrollSeconds); });
}

engine::Node* RankingListView::createTemplateCopy(const std::string& name) {
    // A copy of a template is a fresh build of it from the same layout.
    engine::Node* layout = CSLoaderManager::loadCsb(LayoutFile, true);
    if (!layout) return nullptr;
    engine::Node* node = layout->findDescendant(name);
    if (!node) return nullptr;
    // The parent may hold the last reference, so the node is held while it is taken out of the
    // layout. It has to be taken out because it is about to get the list as its parent.
    engine::RefPtr<engine::Node> keep(node);
    node->removeFromParent(false);
    node->setPosition(0, 0);
    return node;
}

engine::Node* RankingListView::createCell(const Zeno::ZenoScore& score) {
    engine::Node* cell = createTemplateCopy("contents");
    if (!cell) return nullptr;
    FBUser person;
    // The player's own row comes first, even if it carries a Facebook id. A row with an id is
    // looked up among the saved friends and stays without name and picture if it is not there; a
    // row with neither gets a dummy friend with a number from 0 to 999.
    if (score.myScore) {
        person = FacebookManager::getSavedPlayer();
    } else if (!score.facebookId.empty()) {
        auto found = friends_.find(score.facebookId);
        if (found != friends_.end()) person = found->second;
    } else {
        person = FBUser::createDummyFriend(std::to_string(engine::Random::next32() % 1000));
    }
    setText(cell, "rank", std::to_string(score.rank));
    // The name sent with the score wins; the saved person's name fills in when that is empty.
    setText(cell, "name", score.userName.empty() ? person.name : score.userName);
    setText(cell, "score", std::to_string(score.score));
    if (engine::Node* icon = cell->findDescendant("icon")) {
        // The local image and the downloaded one are independent. When a person has both, the
        // downloaded picture is added later and so lies over the local one.
        if (!person.image.empty()) {
            auto* picture = engine::Sprite::create(person.image);
            fitIntoIcon(icon, picture);
            icon->addChild(picture);
        }
        if (!person.pictureUrl.empty()) {
            auto* downloaded = LazySprite::createWithURL(
                person.pictureUrl, [icon](LazySprite* sprite) { fitIntoIcon(icon, sprite); },
                "LazySprite/");
            icon->addChild(downloaded);
        }
    }
    return cell;
}

void RankingListView::scrollToItemIndex(long index, float seconds) {
    engine::Node* target = item(static_cast<std::size_t>(index));
    if (!target) return;
    // The item's bottom edge goes to the bottom of the view (view ratio 0, item anchor 0 on the
    // vertical axis), within the scrolling range.
    const float itemBottom = target->boundingBox().origin.y;
    const float low = minPosition().y, high = maxPosition().y;
    // With no range there is nothing to scroll, and the division below would be by zero.
    if (high <= low) return;
    // A row near either end cannot reach the wanted place, so the target is held within the range.
    // With low -300, high 0 and a row bottom at 200, wanted is -200 and the percentage (-200 +
    // 300) / 300 * 100, about 67.
    const float wanted = std::clamp(-itemBottom, low, high);
    scrollToPercentVertical((wanted - low) / (high - low) * 100, seconds);
}
