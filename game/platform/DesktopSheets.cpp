/*
 * Builds each sheet, card and notice as a tree of engine nodes and hangs it in the running scene
 * under a fixed name, which later serves to refuse a second copy, to replace an old notice and to
 * find the sheet again. A sheet or card is a dimmed shade with a panel on it, filled in the
 * panel's own coordinates with y counted from the bottom. The caller's answer sits in a shared
 * Once that the button handlers hold, so it lives as long as they do: a tap uses it up, and losing
 * the handlers with the tree sends the cancelled value instead. The two ad cards also run a
 * scheduled function on their shade, which advances the countdown or the video through shared
 * counters.
 */
#include "platform/DesktopSheets.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/EventListener.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Scene.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayerColor.h"
#include "engine/ui/Widget.h"

namespace {

constexpr const char* kButtonPicture = "images/platform/sheet_button.png";
constexpr const char* kPanelPicture = "images/platform/sheet_panel.png";
constexpr float kWidth = 520;

// The answer of a sheet goes out once, whichever button comes first. A sheet that goes away
// unanswered (its scene was replaced) counts as cancelled, on the next frame, so the plug-in is
// never left waiting for an answer that cannot come.
template <class Answer, class Cancel>
struct Once {
    // Empty once the answer has gone out, or when the caller gave none; the destructor and the
    // call operator both test for this.
    Answer answer;
    // The value sent when nobody answered: no account for the sign-in, false for the store sheet
    // and the cards.
    Cancel cancelled;
    Once(Answer given, Cancel whenGone) : answer(std::move(given)), cancelled(whenGone) {}
    ~Once() {
        if (!answer) return;
        // The posted function outlives this object, so it takes the answer and the value with it
        // instead of pointing back here.
        engine::MainThreadQueue::shared().post(
            [answer = std::move(answer), value = cancelled] { answer(value); });
    }
    template <class... Arguments>
    void operator()(Arguments&&... arguments) {
        // The answer is taken out before it is called, so a second call made from inside the
        // answer finds nothing left to send.
        Answer taken = std::move(answer);
        // A moved-from std::function may still hold something; clearing it makes the destructor's
        // test reliable.
        answer = nullptr;
        if (taken) taken(std::forward<Arguments>(arguments)...);
    }
};

// A dimmed full-screen layer that keeps every touch from the game below.
engine::LayerColor* createShade(const char* name) {
    // The shade comes back without a parent; the caller fills it and adds it to the scene as its
    // last step.
    const engine::Size size = engine::Director::shared().visibleSize();
    auto* shade = engine::LayerColor::create(engine::Rgba8(0, 0, 0, 150), size.width, size.height);
    shade->setName(name);
    auto* listener = engine::TouchListener::create();
    listener->setSwallowTouches(true);
    // Returning true claims the touch wherever it lands, and with swallowing on it goes no further
    // down.
    listener->onBegan = [](const engine::Touch&) { return true; };
    engine::Director::shared().eventDispatcher().addTouchListener(listener, shade);
    return shade;
}

// The panel is placed by its middle, and the shade covers the visible area, so half that size
// centres it.
engine::Node* createPanel(engine::Node* shade, float height) {
    const engine::Size size = engine::Director::shared().visibleSize();
    auto* panel = engine::ImageView::create(kPanelPicture);
    panel->setContentSize({kWidth, height});
    panel->setName("panel");
    panel->setPosition(size.width / 2, size.height / 2);
    shade->addChild(panel);
    return panel;
}

engine::Label* addText(engine::Node* parent, const std::string& text, float size, float y,
                       engine::Rgba8 colour) {
    auto* label = engine::Label::createWithSystemFont(text, size, {kWidth - 40, size * 1.6f},
                                                      engine::TextAlign::Center,
                                                      engine::VerticalAlign::Center);
    label->setTextColor(colour);
    label->setPosition(kWidth / 2, y);
    parent->addChild(label);
    return label;
}

// The button is 440 by 72 and centred on y, so at y 60 it covers 24 to 96. Neighbours need more
// than 72 between their y values. The name is what pressSheetButton searches for.
engine::Button* addButton(engine::Node* parent, const std::string& name, const std::string& title,
                          float y, engine::Rgba8 colour, std::function<void()> onClick) {
    auto* button = engine::Button::create(kButtonPicture);
    button->setStretchToContent(true);
    button->setContentSize({kWidth - 80, 72});
    button->setName(name);
    button->setTitleText(title);
    button->setTitleFontSize(30);
    button->setTitleColor(colour);
    button->setPosition(kWidth / 2, y);
    button->addClickEventListener([onClick = std::move(onClick)](engine::Widget*) { onClick(); });
    parent->addChild(button);
    return button;
}

// The "video" or picture area of an ad card, with its caption.
engine::LayerColor* addScreen(engine::Node* panel, float y, float height,
                              const std::string& caption) {
    auto* screen = engine::LayerColor::create(engine::Rgba8(60, 30, 70, 255), kWidth - 60, height);
    screen->setName("screen");
    // Unlike the labels and buttons, the screen is placed by its lower left corner: 30 + 460 + 30
    // fills the panel's 520.
    screen->setPosition(30, y);
    panel->addChild(screen);
    auto* label = engine::Label::createWithSystemFont(caption, 30, {kWidth - 100, height},
                                                      engine::TextAlign::Center,
                                                      engine::VerticalAlign::Center);
    label->setTextColor(engine::Rgba8(255, 230, 240, 255));
    // These are the screen's own coordinates, so the middle is 230 and not the panel's 260.
    label->setPosition((kWidth - 60) / 2, height / 2);
    screen->addChild(label);
    return screen;
}

// The lookup is created on first use, so it is ready however early setTextLookup or localText is
// called.
DesktopSheets::TextLookup& textLookup() {
    static DesktopSheets::TextLookup lookup;
    return lookup;
}

engine::Node* runningScene() {
    return engine::Director::shared().runningScene();
}

}  // namespace

namespace DesktopSheets {

// An empty lookup brings the English texts back. Labels already made keep their text, but the
// interstitial's countdown looks its text up again while it runs.
void setTextLookup(TextLookup lookup) {
    textLookup() = std::move(lookup);
}

std::string localText(const std::string& key, const char* english) {
    const TextLookup& lookup = textLookup();
    std::string text = lookup ? lookup(key) : std::string();
    // A lookup that echoes the key counts as missing: "sheet_buy" coming back as "sheet_buy" gives
    // "Buy".
    return text.empty() || text == key ? std::string(english) : text;
}

void showFacebookSignIn(const std::vector<FacebookTestAccount>& accounts,
                        FacebookPlugin::SignInAnswer answer) {
    auto once = std::make_shared<Once<FacebookPlugin::SignInAnswer, std::optional<std::string>>>(
        std::move(answer), std::nullopt);
    engine::Node* scene = runningScene();
    // A sign-in dialog already on screen refuses the new one, whose caller is told "cancelled"
    // before this function returns. The first dialog and its answer stay untouched.
    if (!scene || scene->childByName(kSignInName)) {
        (*once)(std::nullopt);
        return;
    }
    const float rowHeight = 88;
    // The panel grows by one row per account, which keeps the last row at y 178 above "Cancel" at
    // 60. With two accounts the height is 436 and the rows lie at 266 and 178.
    const float height = 260 + rowHeight * static_cast<float>(accounts.size());
    auto* shade = createShade(kSignInName);
    engine::Node* panel = createPanel(shade, height);
    const engine::Rgba8 facebookBlue(59, 89, 152, 255);
    addText(panel, localText("sheet_facebook_title", "Log in with Facebook"), 34, height - 50,
            facebookBlue);
    addText(panel,
            accounts.empty() ? localText("sheet_facebook_none", "No test accounts on this server")
                             : localText("sheet_facebook_choose", "Choose a test account"),
            24, height - 100, engine::Rgba8(90, 90, 90, 255));
    float y = height - 170;
    int index = 0;
    for (const auto& account : accounts) {
        // The handler keeps its own copy of the id, because the list belongs to the caller and may
        // be gone by the time of the tap.
        const std::string id = account.id;
        addButton(panel, "btn_account_" + std::to_string(index++),
                  account.name.empty() ? id : account.name, y, facebookBlue, [shade, once, id] {
                      // The dialog leaves the scene before the answer goes out, so an answer that
                      // opens the sign-in again is not refused by the name check above.
                      shade->removeFromParent();
                      (*once)(id);
                  });
        y -= rowHeight;
    }
    addButton(panel, "btn_cancel", localText("sheet_cancel", "Cancel"), 60,
              engine::Rgba8(120, 120, 120, 255), [shade, once] {
                  shade->removeFromParent();
                  (*once)(std::nullopt);
              });
    scene->addChild(shade, kZOrder);
}

void showStoreSheet(const StoreProduct& product, StorePlugin::ConfirmAnswer answer) {
    auto once = std::make_shared<Once<StorePlugin::ConfirmAnswer, bool>>(std::move(answer), false);
    engine::Node* scene = runningScene();
    // As with the sign-in, a second sheet is turned down at once with false, the same value that
    // "Cancel" gives.
    if (!scene || scene->childByName(kStoreSheetName)) {
        (*once)(false);
        return;
    }
    const float height = 420;
    auto* shade = createShade(kStoreSheetName);
    engine::Node* panel = createPanel(shade, height);
    addText(panel, localText("sheet_store_title", "Confirm your purchase"), 32, height - 50,
            engine::Rgba8(40, 40, 40, 255));
    // A product without a title shows its name, and one without a price says so in words.
    addText(panel, product.title.empty() ? product.name : product.title, 28, height - 110,
            engine::Rgba8(60, 60, 60, 255));
    addText(panel,
            product.price.empty() ? localText("sheet_store_no_price", "price unavailable")
                                  : product.price,
            40, height - 170, engine::Rgba8(20, 120, 60, 255));
    addButton(panel, "btn_buy", localText("sheet_buy", "Buy"), 150, engine::Rgba8(20, 120, 60, 255),
              [shade, once] {
                  shade->removeFromParent();
                  (*once)(true);
              });
    addButton(panel, "btn_cancel", localText("sheet_cancel", "Cancel"), 60,
              engine::Rgba8(120, 120, 120, 255), [shade, once] {
                  shade->removeFromParent();
                  (*once)(false);
              });
    scene->addChild(shade, kZOrder);
}

bool showInterstitialCard(float closeAfterSeconds, std::function<void()> closed) {
    engine::Node* scene = runningScene();
    // This test must stay ahead of the Once: returning false promises that nothing is called, and
    // a Once destroyed unanswered would still post `closed`.
    if (!scene || scene->childByName(kInterstitialName)) return false;
    using Closed = std::function<void(bool)>;
    // The bool only fits `closed` to Once and is ignored: the button and a vanished scene both end
    // in the same call.
    auto once = std::make_shared<Once<Closed, bool>>(
        [closed = std::move(closed)](bool) {
            if (closed) closed();
        },
        false);
    const float height = 640;
    auto* shade = createShade(kInterstitialName);
    engine::Node* panel = createPanel(shade, height);
    addText(panel, localText("ad_title", "Advertisement"), 26, height - 40,
            engine::Rgba8(120, 120, 120, 255));
    addScreen(panel, 190, 380, localText("ad_caption", "Bonbon\nNew sweet stages every week!"));
    engine::Label* wait = addText(panel, "", 24, 140, engine::Rgba8(90, 90, 90, 255));
    wait->setName("text_wait");
    engine::Button* close =
        addButton(panel, "btn_close", localText("ad_close", "Close and go on playing"), 70,
                  engine::Rgba8(60, 60, 60, 255), [shade, once] {
                      shade->removeFromParent();
                      (*once)(true);
                  });
    close->setVisible(false);
    // Like a real interstitial, it can be closed only after a few seconds.
    auto elapsed = std::make_shared<float>(0.0f);
    // The function is copied into the schedule, so the elapsed time is shared between the copies.
    // The plain pointers to the label and the button hold because both are nodes under the shade
    // that runs the schedule.
    auto tick = [wait, close, elapsed, closeAfterSeconds](float dt) {
        *elapsed += dt;
        const float left = closeAfterSeconds - *elapsed;
        // With a wait of 0 or less the button shows from the start, because the first call comes
        // before the card is added.
        if (left <= 0) {
            wait->setString("");
            close->setVisible(true);
            return;
        }
        // Rounding up means the text never says 0: with a wait of 5, 4.7 left still reads 5 and
        // 0.2 left reads 1. Only the first "%d" is replaced, and a translation without one is
        // shown unchanged.
        std::string text = localText("ad_wait", "You can close this in %d s");
        if (const auto at = text.find("%d"); at != std::string::npos)
            text.replace(at, 2, std::to_string(static_cast<int>(std::ceil(left))));
        wait->setString(text);
    };
    // Run once by hand so that the card appears with its text already filled in.
    tick(0.0f);
    shade->schedule("countdown", 0.0f, tick);
    scene->addChild(shade, kZOrder);
    return true;
}

bool showRewardedVideoCard(float videoSeconds, std::function<void()> finished,
                           std::function<void(bool watched)> closed) {
    engine::Node* scene = runningScene();
    // Tested before the Once is made, for the same reason as in showInterstitialCard.
    if (!scene || scene->childByName(kRewardedVideoName)) return false;
    auto once = std::make_shared<Once<std::function<void(bool)>, bool>>(std::move(closed), false);
    const float height = 700;
    auto* shade = createShade(kRewardedVideoName);
    engine::Node* panel = createPanel(shade, height);
    addText(panel, localText("video_title", "Rewarded video"), 26, height - 40,
            engine::Rgba8(120, 120, 120, 255));
    addScreen(panel, 270, 360, localText("video_caption", "Bonbon\nSwap, match and blast sweets!"));
    // The progress bar under the video.
    const float barWidth = kWidth - 60;
    auto* track = engine::LayerColor::create(engine::Rgba8(220, 210, 220, 255), barWidth, 14);
    track->setPosition(30, 240);
    panel->addChild(track);
    auto* fill = engine::LayerColor::create(engine::Rgba8(240, 110, 150, 255), 0, 14);
    fill->setName("progress");
    track->addChild(fill);
    engine::Label* status =
        addText(panel, localText("video_watch", "Watch to the end to earn your reward"), 24, 190,
                engine::Rgba8(90, 60, 90, 255));
    status->setName("text_status");
    // Shared by the schedule, which sets it, and the close button, which reads it at the moment of
    // the tap.
    auto watched = std::make_shared<bool>(false);
    engine::Button* close =
        addButton(panel, "btn_close", localText("video_close_early", "Close now (no reward)"), 80,
                  engine::Rgba8(60, 60, 60, 255), [shade, once, watched] {
                      shade->removeFromParent();
                      (*once)(*watched);
                  });
    auto elapsed = std::make_shared<float>(0.0f);
    shade->schedule(
        "video", 0.0f,
        [shade, fill, status, close, watched, elapsed, videoSeconds, barWidth,
         finished = std::move(finished)](float dt) {
            *elapsed += dt;
            // A length of 0 or less counts as played at the first tick and avoids the division.
            // After 5 of 20 seconds the part is 0.25, and the bar is 115 of 460 wide.
            const float part = videoSeconds > 0 ? std::min(1.0f, *elapsed / videoSeconds) : 1.0f;
            fill->setContentSize({barWidth * part, 14});
            // The flag keeps the ending, and with it `finished`, to a single run.
            if (part < 1.0f || *watched) return;
            *watched = true;
            status->setString(localText("video_earned", "Reward earned: close to collect it"));
            // Only the title changes; the handler is the same and now passes true.
            close->setTitleText(localText("video_collect", "Close and collect the reward"));
            shade->unschedule("video");
            // The card is still open here: `finished` comes at the end of the video, `closed` when
            // the player then taps the button.
            if (finished) finished();
        });
    scene->addChild(shade, kZOrder);
    return true;
}

void showNotice(const std::string& text) {
    engine::Node* scene = runningScene();
    if (!scene) return;
    // A new notice takes the place of the old one and gets its full four seconds, where the sheets
    // refuse a second copy.
    scene->removeChildByName(kNoticeName);
    const engine::Size size = engine::Director::shared().visibleSize();
    auto* notice = engine::LayerColor::create(engine::Rgba8(40, 30, 40, 230), size.width - 60, 110);
    notice->setName(kNoticeName);
    notice->setPosition(30, 60);
    auto* label = engine::Label::createWithSystemFont(text, 24, {size.width - 100, 100},
                                                      engine::TextAlign::Center,
                                                      engine::VerticalAlign::Center);
    label->setName("text");
    label->setTextColor(engine::Rgba8(255, 255, 255, 255));
    label->setPosition((size.width - 60) / 2, 55);
    notice->addChild(label);
    // It only tells; touches go on to the game.
    notice->runAction(
        engine::Sequence::create({engine::Delay::create(4.0f), engine::RemoveSelf::create()}));
    scene->addChild(notice, kZOrder);
}

engine::Node* findSheet(const char* name) {
    engine::Node* scene = runningScene();
    return scene ? scene->childByName(name) : nullptr;
}

bool pressSheetButton(const char* sheetName, const std::string& buttonName) {
    engine::Node* sheet = findSheet(sheetName);
    if (!sheet) return false;
    auto* button = sheet->findDescendant<engine::Button>(buttonName);
    // The interstitial's close button is refused here until its countdown has ended.
    if (!button || !button->isVisibleInTree()) return false;
    // A real tap on the button's middle, through the dispatcher, as the player's finger would.
    const engine::Size size = button->contentSize();
    const engine::Vec2 middle = button->toWorldSpace({size.width / 2, size.height / 2});
    auto& dispatcher = engine::Director::shared().eventDispatcher();
    dispatcher.handleTouch(engine::TouchPhase::Began, 9100, middle);
    // The tap may remove the sheet, so neither `sheet` nor `button` may be used after this. The
    // true that follows says the tap was sent, not that a handler ran.
    dispatcher.handleTouch(engine::TouchPhase::Ended, 9100, middle);
    return true;
}

}  // namespace DesktopSheets
