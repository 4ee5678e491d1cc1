/*
 * Stacks the entries at one anchor point, moves all but the first outwards in show() and back in
 * hide(). Presses go to the onClick methods, which ignore them while `busy_` is set: for 0.3
 * seconds in show(), and from the start of hide() until removal. Music and sound are switched
 * here; close, help and the extras are passed to the owner's callbacks.
 */
#include "modals/MenuModalLayer.h"

#include "Libs/ExtensionButton.h"
#include "Libs/SoundManager.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/EventListener.h"
#include "engine/core/RefPtr.h"
#include "modals/MenuModalSupport.h"
#include "online/GAConst.h"
#include "online/GoogleAnalytics.h"

MenuModalLayer* MenuModalLayer::create(engine::Vec2 anchorPosition, const std::string& closeImage,
                                       const std::vector<std::string>& extraImages) {
    return engine::createRef<MenuModalLayer>(anchorPosition, closeImage, extraImages);
}

bool MenuModalLayer::init(engine::Vec2 anchorPosition, const std::string& closeImage,
                          const std::vector<std::string>& extraImages) {
    // Set before the first addEntry(), which places its button there.
    anchorPosition_ = anchorPosition;
    if (!BaseModalLayer::init()) return false;
    GoogleAnalytics::pushTrackView(GAScreen::Setting);

    auto* sound = SoundManager::getInstance();
    // The order of these calls must follow the Entry enum: onClickBgm() and onClickSe() find their
    // button by that index.
    addEntry(closeImage, [this] { onClickClose(0); });
    addEntry(sound->bgmEnable() ? ImageBgmOn : ImageBgmOff, [this] { onClickBgm(0); });
    addEntry(sound->seEnable() ? ImageSeOn : ImageSeOff, [this] { onClickSe(0); });
    addEntry(ImageHelp, [this] { onClickHelp(0); });
    for (std::size_t i = 0; i < extraImages.size(); ++i) {
        // Extras are reported by their place in `extraImages`, not in `buttons_`: the second one
        // is button 5 but reports 1.
        const int index = static_cast<int>(i);
        addEntry(extraImages[i], [this, index] { onClickExtra(index); });
    }
    // The close entry lies over the scene's button, on top of the entries folded under it.
    buttons_.front()->setZOrder(static_cast<int>(buttons_.size()));
    return true;
}

ExtensionButton* MenuModalLayer::addEntry(const std::string& image, std::function<void()> onClick) {
    auto* button = ExtensionButton::create();
    button->loadTextureNormal(image);
    button->setPosition(anchorPosition_);
    button->setup(false);
    button->addClickEvent([onClick = std::move(onClick)](engine::Widget*) { onClick(); });
    addChild(button);
    buttons_.push_back(button);
    return button;
}

void MenuModalLayer::addListener() {
    auto* listener = engine::TouchListener::create();
    listener->setSwallowTouches(true);
    listener->onBegan = [this](const engine::Touch&) {
        // A touch during a move is claimed too, though onClickClose() then ignores it.
        onClickClose(0);
        return true;
    };
    engine::Director::shared().eventDispatcher().addTouchListener(listener, this);
}

void MenuModalLayer::show(std::function<void()> done) {
    if (busy_) return;
    busy_ = true;
    // Starts at 1 because the close entry stays put. With a spacing of 100, entry 3 lands 300 to
    // the right of the anchor.
    for (std::size_t i = 1; i < buttons_.size(); ++i) {
        const engine::Vec2 target(anchorPosition_.x + kSpacing * static_cast<float>(i),
                                  anchorPosition_.y);
        buttons_[i]->runAction(engine::Spawn::create({
            engine::MoveTo::create(kMoveSeconds, target),
            engine::RotateBy::create(kMoveSeconds, 360.0f),
        }));
    }
    engine::RefPtr<MenuModalLayer> self(this);
    runAction(engine::Sequence::create({
        engine::Delay::create(kBusySeconds),
        engine::Call::create([self, done = std::move(done)] {
            // Cleared before `done`, so that `done` may call hide() at once; hide() returns early
            // while busy.
            self->busy_ = false;
            if (done) done();
        }),
    }));
}

void MenuModalLayer::hide(std::function<void()> done) {
    // A call during a move is dropped together with its `done`. The flag set below is not cleared
    // again, so the screen is popped and the dialog removed only once.
    if (busy_) return;
    busy_ = true;
    GoogleAnalytics::popTrackView();
    const engine::Vec2 home = buttons_.front()->position();
    for (std::size_t i = 1; i < buttons_.size(); ++i) {
        // The negative turn unwinds the one made in show().
        buttons_[i]->runAction(engine::Spawn::create({
            engine::MoveTo::create(kMoveSeconds, home),
            engine::RotateBy::create(kMoveSeconds, -360.0f),
        }));
    }
    engine::RefPtr<MenuModalLayer> self(this);
    runAction(engine::Sequence::create({
        engine::Delay::create(kBusySeconds),
        engine::Call::create([self, done = std::move(done)] {
            if (done) done();
            self->removeFromParent();
        }),
    }));
}

void MenuModalLayer::onClickClose(int) {
    // The menu does not fold itself here; calling hide() is up to the callback.
    if (busy_) return;
    modal::runOnce(onSelectClose_, this);
}

void MenuModalLayer::onClickHelp(int) {
    if (busy_) return;
    modal::runOnce(onSelectHelp_, this);
}

void MenuModalLayer::onClickExtra(int index) {
    if (busy_) return;
    modal::runOnce(onSelectExtra_, this, index);
}

void MenuModalLayer::onClickBgm(int) {
    if (busy_) return;
    auto* sound = SoundManager::getInstance();
    // The one flipped value drives the setting, the playback and the picture, so the three stay in
    // step.
    const bool on = !sound->bgmEnable();
    sound->setBgmEnable(on);
    if (on)
        sound->resumeBgm();
    else
        sound->pauseBgm();
    buttons_[Bgm]->loadTextureNormal(on ? ImageBgmOn : ImageBgmOff);
}

void MenuModalLayer::onClickSe(int) {
    if (busy_) return;
    auto* sound = SoundManager::getInstance();
    const bool on = !sound->seEnable();
    sound->setSeEnable(on);
    // The picture is swapped in place, so the entry can be pressed again to switch back.
    buttons_[Se]->loadTextureNormal(on ? ImageSeOn : ImageSeOff);
}
