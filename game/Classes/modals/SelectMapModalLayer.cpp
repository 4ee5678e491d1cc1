/*
 * Lets the player pick an unlocked area from a list that opens beside a rolling map button. init()
 * places the button and the shrunken panel and fills the list; show() rolls the button out and
 * then scales the panel up, and hide() runs these steps backwards before removing the dialog.
 * busy_ keeps the two animations from overlapping. A tap on a row goes through onSelectItem(),
 * which turns the row's index back into an area number, so the row order in buildList() and the
 * formula in mapNoOfItem() have to match.
 */
#include "modals/SelectMapModalLayer.h"

#include <algorithm>
#include <cstdio>

#include "Libs/CSLoaderManager.h"
#include "Libs/SoundManager.h"
#include "Utils/UtilLocalize.h"
#include "Utils/UtilString.h"
#include "data/UserDataManager.h"
#include "data/UserDataManagerKey.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/RefPtr.h"
#include "engine/io/Log.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Widget.h"
#include "stage/StageDataManager.h"

namespace {

// The area's name in the player's language; the built-in name where the table has none.
std::string displayMapName(int mapNo) {
    const std::string key = "map_name_" + std::to_string(mapNo);
    const std::string name = UtilLocalize::getString(key);
    return name == key ? StageDataManager::getMapName(mapNo) : name;
}
// The list's own rows ahead of the areas.
constexpr long kLeadingItems = 2;
// The farthest a finger may end from where it began and still count as a tap; exactly 10 passes,
// since both uses compare with greater than.
constexpr float kTapDistance = 10.0f;
}  // namespace

SelectMapModalLayer* SelectMapModalLayer::create(engine::Vec2 origin) {
    auto* layer = new SelectMapModalLayer();
    if (!layer->init(origin)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool SelectMapModalLayer::init(engine::Vec2 origin) {
    if (!BaseModalLayer::init()) return false;
    origin_ = origin;
    engine::Node* layout = CSLoaderManager::loadCsb(LayoutFile, true);
    if (!layout) return false;
    layout->setCascadeOpacity(true);
    layout->setPosition(visibleSize_.width / 2, visibleSize_.height / 2);
    addChild(layout);

    mapButton_ = engine::Sprite::create(MapButtonImage);
    if (!mapButton_) return false;
    // The button is a child of the layout, so origin is made relative to it: with the layout at
    // (320, 480), an origin of (100, 200) becomes (-220, -280). hide() repeats this to find the
    // way home.
    mapButton_->setPosition(origin_ - layout->position());
    layout->addChild(mapButton_, 10);

    contents_ = layout->childByName("contents");
    listView_ = contents_ ? contents_->findDescendant<engine::ListView>("list_view") : nullptr;
    if (!contents_ || !listView_) {
        engine::Log::error("%s needs \"contents\" with a list \"list_view\"", LayoutFile);
        return false;
    }
    contents_->setScale(0);
    const engine::Size size = contents_->contentSize();
    contents_->setPosition(100 - size.width / 2, mapButton_->position().y - size.height + 10);
    buildList();
    return true;
}

int SelectMapModalLayer::mapNoOfItem(long index) const {
    if (index < kLeadingItems) return 0;
    // Rows run from the highest area down after the leading ones: with 5 areas, index 2 gives 5
    // and index 6 gives 1, while index 7, the end row, comes out as 0, which means no area.
    const int mapNo = mapCount_ - static_cast<int>(index) + 2;
    return mapNo >= 1 && mapNo <= mapCount_ ? mapNo : 0;
}

void SelectMapModalLayer::buildList() {
    auto* profile = UserDataManager::getInstance();
    mapCount_ = StageDataManager::getCountAllMap();
    const int nextStage = profile->getProgress(UserDataManagerKey::ProgressStageName) + 1;
    // The area that holds the next stage to play is the last open one. The cap keeps a finished
    // game on its last stage instead of asking for one beyond it, and the inner max keeps that cap
    // at 1 or more.
    openMaps_ = StageDataManager::getMapNoFromStageNo(
        std::min(nextStage, std::max(1, StageDataManager::getCountAllStage())));
    const int openMaps = openMaps_;
    const int selected = profile->getLastSelectedMapNo();
    engine::Node* itemTemplate = contents_->childByName("list_item");
    engine::Node* lockTemplate = contents_->childByName("list_item_lock");
    const engine::Size rowSize = itemTemplate ? itemTemplate->contentSize()
                                              : engine::Size(listView_->contentSize().width, 120);

    long selectedIndex = -1;
    for (int mapNo = mapCount_; mapNo >= 1; --mapNo) {
        const bool locked = mapNo > openMaps;
        engine::Node* row = CSLoaderManager::loadCsb(locked ? LockedItemLayout : ItemLayout, true);
        if (!row) continue;
        // Were there 20 stages to an area, area 3 would end at 60 and start at 60 - 19 = 41.
        const int last = StageDataManager::StageCountPerMap * mapNo;
        const std::string level =
            UtilString::fillNumbers(UtilLocalize::getString("label_stage_range"),
                                    {last - (StageDataManager::StageCountPerMap - 1), last});
        if (auto* text = row->findDescendant<engine::Text>("text_level")) text->setString(level);
        if (auto* text = row->findDescendant<engine::Text>("text_name"))
            text->setString(displayMapName(mapNo));
        auto* widget = dynamic_cast<engine::Widget*>(row);
        if (locked) {
            if (widget) widget->setEnabled(false);
        } else {
            if (auto* icon = row->findDescendant<engine::Sprite>("icon")) {
                char file[48];
                std::snprintf(file, sizeof file, "images/map/%d/icon.png", mapNo);
                icon->setTexture(file);
            }
            if (mapNo == selected) {
                row->setOpacity(200);
                // The row is not in the list yet, so the current size, leading rows included, is
                // the index it is about to get.
                selectedIndex = static_cast<long>(listView_->items().size());
            }
            if (widget) {
                // Leaves the touch to the list as well, so a drag that starts on a row can scroll;
                // the distance check below then rejects it as a choice.
                widget->setSwallowTouches(false);
                widget->addTouchEventListener(
                    [this](engine::Widget* sender, engine::TouchEventType type) {
                        if (type != engine::TouchEventType::Ended) return;
                        if ((sender->touchEndPosition() - sender->touchBeganPosition()).length() >
                            kTapDistance)
                            return;
                        onSelectItem(listView_->index(sender));
                    });
            }
        }
        listView_->pushBackCustomItem(row);
    }
    auto* end = engine::Node::create();
    end->setContentSize({rowSize.width, 10});
    listView_->pushBackCustomItem(end);
    if (itemTemplate) itemTemplate->removeFromParent();
    if (lockTemplate) lockTemplate->removeFromParent();

    // Aims three rows past the selected one, but no further than area 1, whose row is at mapCount_
    // + 1: with 12 areas, area 12 at index 2 gives 5, and area 2 at index 12 gives 13 instead of
    // 15. A saved area that is still locked leaves selectedIndex at -1 and causes no jump.
    if (selectedIndex >= 0) {
        // The list lays its rows out first; the jump waits for that.
        const long target = std::min<long>(mapCount_ + 1, selectedIndex + 3);
        // Keeps the list alive for the queued jump even if the dialog is gone by then.
        engine::RefPtr<engine::ListView> list(listView_);
        engine::MainThreadQueue::shared().post([list, target] {
            list->jumpToItem(target, {0, 0}, {0, -0.2f});
        });
    }
}

void SelectMapModalLayer::onSelectItem(long index) {
    const int mapNo = mapNoOfItem(index);
    // A locked area cannot be chosen, however the row was reached.
    if (mapNo == 0 || mapNo > openMaps_) return;
    SoundManager::getInstance()->playSoundEffect(SoundPath::Click);
    if (onSelectMap_) onSelectMap_(this, mapNo);
}

void SelectMapModalLayer::addListener() {
    auto* listener = engine::TouchListener::create();
    listener->setSwallowTouches(true);
    listener->onBegan = [](const engine::Touch&) { return true; };
    listener->onEnded = [this](const engine::Touch& touch) {
        // A drag of the list is not a tap that closes the dialog.
        if ((touch.location() - touch.startLocation()).length() > kTapDistance) return;
        hide(nullptr);
    };
    engine::Director::shared().eventDispatcher().addTouchListener(listener, this);
}

void SelectMapModalLayer::show(std::function<void()> callback) {
    if (busy_) return;
    busy_ = true;
    engine::RefPtr<SelectMapModalLayer> self(this);
    // The panel's x was set to 100 minus half its width, so this x comes out as 230 for any width.
    const engine::Vec2 target(contents_->position().x + contents_->contentSize().width / 2 + 130,
                              mapButton_->position().y);
    mapButton_->runAction(engine::Sequence::create({
        engine::Spawn::create(
            {engine::MoveTo::create(0.3f, target), engine::RotateBy::create(0.3f, -360)}),
        engine::Call::create([self, callback = std::move(callback)] {
            SoundManager::getInstance()->playSoundEffect(SoundPath::ShowModal);
            self->contents_->runAction(engine::Sequence::create({
                engine::ScaleTo::create(0.1f, 1.1f),
                engine::ScaleTo::create(0.1f, 1.0f),
                engine::Call::create([self, callback] {
                    // Until this point, 0.5 seconds after the start, hide() ignores calls, so a
                    // tap during the animation is dropped.
                    self->busy_ = false;
                    if (callback) callback();
                }),
            }));
        }),
    }));
}

void SelectMapModalLayer::hide(std::function<void()> callback) {
    if (busy_) return;
    // Not cleared again: from here on, further calls of show() and hide() do nothing.
    busy_ = true;
    engine::RefPtr<SelectMapModalLayer> self(this);
    SoundManager::getInstance()->playSoundEffect(SoundPath::ShowModal);
    const engine::Vec2 home = origin_ - mapButton_->parent()->position();
    contents_->runAction(engine::Sequence::create({
        engine::ScaleTo::create(0.1f, 1.1f),
        engine::ScaleTo::create(0.1f, 0.0f),
        engine::Call::create([self, home, callback = std::move(callback)] {
            self->mapButton_->runAction(engine::Sequence::create({
                engine::Spawn::create(
                    {engine::MoveTo::create(0.3f, home), engine::RotateBy::create(0.3f, 360)}),
                engine::Call::create([self, callback] {
                    // Both callbacks run while the dialog is still in the scene.
                    if (self->didClose_) self->didClose_();
                    if (callback) callback();
                    self->removeFromParent();
                }),
            }));
        }),
    }));
}
