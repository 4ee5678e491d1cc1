/*
 * Builds two modal sheets from engine nodes in the running scene and turns the button pressed into
 * one call of the caller's answer. Both wrap that answer in a shared Once, answer negatively at
 * once when there is no scene or a sheet of the same name is up, and otherwise fill a shade and
 * its panel before adding the shade to the scene. The button closures share the Once, so the node
 * tree keeps the answer alive and losing the tree triggers the cancelled answer. Node names are
 * the only link back to a sheet or its buttons.
 */
#include "platform/DesktopSheets.h"

#include <memory>

#include "engine/core/Director.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/EventListener.h"
#include "engine/core/Scene.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayerColor.h"
#include "engine/ui/Widget.h"

namespace {

constexpr const char* kButtonPicture = "images/platform/sheet_button.png";
constexpr const char* kPanelPicture = "images/platform/sheet_panel.png";
// The panel's width; rows centre on kWidth / 2 = 260, texts take 480 of it and buttons 440.
constexpr float kWidth = 520;

// The answer of a sheet goes out once, whichever button comes first. A sheet that goes away
// unanswered (its scene was replaced) counts as cancelled, on the next frame, so the plug-in is
// never left waiting for an answer that cannot come.
template <class Answer, class Cancel>
struct Once {
    // Empty once the answer has been given; the destructor and the call operator both read that as
    // "done".
    Answer answer;
    Cancel cancelled;
    Once(Answer given, Cancel whenGone) : answer(std::move(given)), cancelled(whenGone) {}
    // Runs when the last button closure sharing this object is destroyed. Posting the answer
    // instead of calling it keeps the caller's code from running in the middle of a scene's
    // teardown.
    ~Once() {
        if (!answer) return;
        engine::MainThreadQueue::shared().post(
            [answer = std::move(answer), value = cancelled] { answer(value); });
    }
    template <class... Arguments>
    void operator()(Arguments&&... arguments) {
        // Taken out and cleared before the call, so an answer that re-enters this object finds
        // nothing left to call. The explicit nullptr matters because a moved-from std::function is
        // not guaranteed to be empty.
        Answer taken = std::move(answer);
        answer = nullptr;
        if (taken) taken(std::forward<Arguments>(arguments)...);
    }
};

// A dimmed full-screen layer that keeps every touch from the game below.
engine::LayerColor* createShade(const char* name) {
    const engine::Size size = engine::Director::shared().visibleSize();
    auto* shade = engine::LayerColor::create(engine::Rgba8(0, 0, 0, 150), size.width, size.height);
    shade->setName(name);
    auto* listener = engine::TouchListener::create();
    listener->setSwallowTouches(true);
    // Accepts each touch without testing its position, since the shade spans the whole visible
    // area.
    listener->onBegan = [](const engine::Touch&) { return true; };
    engine::Director::shared().eventDispatcher().addTouchListener(listener, shade);
    return shade;
}

// Centres the panel on the shade. Callers place rows in the panel's own coordinates, with the
// title at height - 50 and Cancel at 60.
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
    // The box is one line high, 1.6 times the font size: size 40 gives a box of 480 by 64.
    auto* label = engine::Label::createWithSystemFont(text, size, {kWidth - 40, size * 1.6f},
                                                      engine::TextAlign::Center,
                                                      engine::VerticalAlign::Center);
    label->setTextColor(colour);
    label->setPosition(kWidth / 2, y);
    parent->addChild(label);
    return label;
}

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

engine::Node* runningScene() {
    return engine::Director::shared().runningScene();
}

}  // namespace

namespace DesktopSheets {

void showFacebookSignIn(const std::vector<FacebookTestAccount>& accounts,
                        FacebookPlugin::SignInAnswer answer) {
    // Shared because std::function needs copyable closures and each button holds the same Once;
    // the first one pressed empties it for the others.
    auto once = std::make_shared<Once<FacebookPlugin::SignInAnswer, std::optional<std::string>>>(
        std::move(answer), std::nullopt);
    engine::Node* scene = runningScene();
    // A dialog already on screen keeps its own answer; the new request is answered as cancelled
    // inside this call.
    if (!scene || scene->childByName(kSignInName)) {
        (*once)(std::nullopt);
        return;
    }
    const float rowHeight = 88;
    // 260 covers the title, the hint and Cancel, and each account adds 88. Three accounts give
    // 524, with rows at 354, 266 and 178; the last row lands on 178 for any number of accounts.
    const float height = 260 + rowHeight * static_cast<float>(accounts.size());
    auto* shade = createShade(kSignInName);
    engine::Node* panel = createPanel(shade, height);
    const engine::Rgba8 facebookBlue(59, 89, 152, 255);
    addText(panel, "Log in with Facebook", 34, height - 50, facebookBlue);
    addText(panel,
            accounts.empty() ? "No test accounts on this server" : "Choose a test account",
            24, height - 100, engine::Rgba8(90, 90, 90, 255));
    float y = height - 170;
    int index = 0;
    for (const auto& account : accounts) {
        // Copied for the closure, which may run long after the caller's list is gone.
        const std::string id = account.id;
        addButton(panel, "btn_account_" + std::to_string(index++),
                  account.name.empty() ? id : account.name, y, facebookBlue,
                  [shade, once, id] {
                      // The dialog comes down before the answer goes out; otherwise an answer that
                      // opens a sheet of this name would be turned away by the check above.
                      shade->removeFromParent();
                      (*once)(id);
                  });
        y -= rowHeight;
    }
    addButton(panel, "btn_cancel", "Cancel", 60, engine::Rgba8(120, 120, 120, 255),
              [shade, once] {
                  shade->removeFromParent();
                  (*once)(std::nullopt);
              });
    scene->addChild(shade, kZOrder);
}

void showStoreSheet(const StoreProduct& product, StorePlugin::ConfirmAnswer answer) {
    auto once = std::make_shared<Once<StorePlugin::ConfirmAnswer, bool>>(std::move(answer), false);
    engine::Node* scene = runningScene();
    if (!scene || scene->childByName(kStoreSheetName)) {
        (*once)(false);
        return;
    }
    // Fixed, as the content is: texts at 370, 310 and 250, buttons at 150 and 60.
    const float height = 420;
    auto* shade = createShade(kStoreSheetName);
    engine::Node* panel = createPanel(shade, height);
    addText(panel, "Confirm your purchase", 32, height - 50, engine::Rgba8(40, 40, 40, 255));
    addText(panel, product.title.empty() ? product.name : product.title, 28, height - 110,
            engine::Rgba8(60, 60, 60, 255));
    addText(panel, product.price.empty() ? "price unavailable" : product.price, 40,
            height - 170, engine::Rgba8(20, 120, 60, 255));
    addButton(panel, "btn_buy", "Buy", 150, engine::Rgba8(20, 120, 60, 255), [shade, once] {
        shade->removeFromParent();
        (*once)(true);
    });
    addButton(panel, "btn_cancel", "Cancel", 60, engine::Rgba8(120, 120, 120, 255),
              [shade, once] {
                  shade->removeFromParent();
                  (*once)(false);
              });
    scene->addChild(shade, kZOrder);
}

engine::Node* findSheet(const char* name) {
    engine::Node* scene = runningScene();
    return scene ? scene->childByName(name) : nullptr;
}

// False means the sheet or the button was not found. True means only that the tap was dispatched,
// not that the button reacted.
bool pressSheetButton(const char* sheetName, const std::string& buttonName) {
    engine::Node* sheet = findSheet(sheetName);
    if (!sheet) return false;
    auto* button = sheet->findDescendant<engine::Button>(buttonName);
    if (!button) return false;
    // A real tap on the button's middle, through the dispatcher, as the player's finger would.
    const engine::Size size = button->contentSize();
    const engine::Vec2 middle = button->toWorldSpace({size.width / 2, size.height / 2});
    auto& dispatcher = engine::Director::shared().eventDispatcher();
    // Both phases share one touch id and one point, so they count as a single finger going down
    // and up without moving.
    dispatcher.handleTouch(engine::TouchPhase::Began, 9100, middle);
    dispatcher.handleTouch(engine::TouchPhase::Ended, 9100, middle);
    return true;
}

}  // namespace DesktopSheets
