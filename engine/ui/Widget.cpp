/*
 * Turns touches into press state and callbacks, and draws the buttons, pictures, texts and panels
 * built on that. The dispatcher calls a widget's listener, whose handlers update highlighted_, let
 * the nearest ScrollView follow the touch, and then report to the callbacks. highlighted_ links
 * the parts: it decides between Ended and Canceled, and which picture a Button shows. Button,
 * ImageView and Panel take pictures from the shared TextureCache, while Text wraps a label that it
 * owns.
 */
#include "engine/ui/Widget.h"

#include "engine/core/Director.h"
#include "engine/render/TextureCache.h"
#include "engine/ui/ScrollView.h"

namespace engine {

// --- Widget ----------------------------------------------------------------------------------

Widget* Widget::create() {
    return createRef<Widget>();
}

bool Widget::init() {
    if (!Node::init()) return false;
    setAnchor({0.5f, 0.5f});
    return true;
}

Widget::~Widget() {
    if (listener_) {
        // The handlers capture this, so the listener has to leave the dispatcher before the widget
        // is gone.
        Director::shared().eventDispatcher().removeTouchListener(listener_);
        listener_->release();
    }
}

// Can be called repeatedly: it does nothing while the dispatcher still holds the listener.
// Otherwise it adds the same listener object again under a new id, building the handlers only the
// first time.
void Widget::registerListener() {
    auto& dispatcher = Director::shared().eventDispatcher();
    if (listener_ && listenerId_ != 0 && dispatcher.hasListener(listenerId_)) return;
    if (!listener_) {
        listener_ = TouchListener::create();
        listener_->retain();
        // Going through this lets overrides such as TextField::onTouchEnded receive the touch.
        listener_->onBegan = [this](const Touch& touch) { return onTouchBegan(touch); };
        listener_->onMoved = [this](const Touch& touch) { onTouchMoved(touch); };
        listener_->onEnded = [this](const Touch& touch) { onTouchEnded(touch); };
        listener_->onCancelled = [this](const Touch& touch) { onTouchCancelled(touch); };
    }
    listener_->setSwallowTouches(swallow_);
    listenerId_ = dispatcher.addTouchListener(listener_, this);
}

void Widget::setTouchEnabled(bool enabled) {
    if (enabled == touchEnabled_) return;
    touchEnabled_ = enabled;
    if (enabled) {
        registerListener();
    } else if (listener_) {
        Director::shared().eventDispatcher().removeTouchListener(listener_);
        // Clearing the id makes the next registerListener add the listener again; the object
        // itself is kept for that.
        listenerId_ = 0;
    }
}

void Widget::onEnter() {
    Node::onEnter();
    // A widget removed with cleanup loses its listener; coming back it listens again.
    if (touchEnabled_) registerListener();
}

void Widget::setEnabled(bool enabled) {
    enabled_ = enabled;
    bright_ = enabled;
    // A press under way loses its highlight, so if the finger lifts without moving again the touch
    // ends as Canceled and no click follows.
    if (!enabled) highlighted_ = false;
    onPressStateChanged();
}

void Widget::setHighlighted(bool highlighted) {
    // onPressStateChanged runs only on a real change, although every touch move calls this.
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    onPressStateChanged();
}

void Widget::setSwallowTouches(bool swallow) {
    swallow_ = swallow;
    // Without a listener the stored flag is enough, since registerListener applies it.
    if (listener_) listener_->setSwallowTouches(swallow);
}

bool Widget::isTouchInside(Vec2 worldPoint) const {
    if (!hitTest(worldPoint)) return false;
    for (const Node* ancestor = parent(); ancestor; ancestor = ancestor->parent()) {
        const auto* panel = dynamic_cast<const Panel*>(ancestor);
        // A part cut off by a clipping panel must not react. Every ancestor is checked, so a
        // button inside two nested clipping panels needs the point to be within both.
        if (panel && panel->isClippingEnabled() && !panel->hitTest(worldPoint)) return false;
    }
    return true;
}

// Stops at the nearest one, so with nested scroll views only the inner one is told about the
// touch.
ScrollView* Widget::enclosingScrollView() const {
    for (Node* ancestor = parent(); ancestor; ancestor = ancestor->parent()) {
        if (auto* scroll = dynamic_cast<ScrollView*>(ancestor)) return scroll;
    }
    return nullptr;
}

void Widget::report(TouchEventType type) {
    // The callback may remove this widget from the tree; keep it alive until we are done.
    retain();
    if (touchCallback_) touchCallback_(this, type);
    // The click follows the touch callback and comes only with Ended, never with Canceled.
    if (type == TouchEventType::Ended && clickCallback_) clickCallback_(this);
    release();
}

bool Widget::onTouchBegan(const Touch& touch) {
    // Returning false leaves the touch unclaimed. Visibility is checked through the whole tree, so
    // a hidden parent blocks its widgets too.
    if (!touchEnabled_ || !enabled_ || !isVisibleInTree() || !isTouchInside(touch.location())) {
        return false;
    }
    touchBegan_ = touch.location();
    setHighlighted(true);
    if (ScrollView* scroll = enclosingScrollView())
        scroll->interceptTouch(TouchPhase::Began, touch, this);
    report(TouchEventType::Began);
    return true;
}

void Widget::onTouchMoved(const Touch& touch) {
    touchMoved_ = touch.location();
    ScrollView* scroll = enclosingScrollView();
    if (scroll) scroll->interceptTouch(TouchPhase::Moved, touch, this);
    // Asked after interceptTouch, so that a drag starting with this very move already counts.
    const bool stolen = scroll && scroll->isDraggingTouch(touch.id());
    // The highlight goes when the finger leaves or the scroll view takes the touch over, and
    // returns if the finger slides back in. Whatever it is at the end decides whether there is a
    // click.
    setHighlighted(!stolen && isTouchInside(touch.location()));
    report(TouchEventType::Moved);
}

void Widget::onTouchEnded(const Touch& touch) {
    touchEnded_ = touch.location();
    if (ScrollView* scroll = enclosingScrollView())
        scroll->interceptTouch(TouchPhase::Ended, touch, this);
    // Saved before the reset below, because it tells a completed press from one that was dragged
    // off or taken by scrolling.
    const bool wasHighlighted = highlighted_;
    setHighlighted(false);
    report(wasHighlighted ? TouchEventType::Ended : TouchEventType::Canceled);
}

void Widget::onTouchCancelled(const Touch& touch) {
    if (ScrollView* scroll = enclosingScrollView()) {
        scroll->interceptTouch(TouchPhase::Cancelled, touch, this);
    }
    // Dropped before the report, so the callback already sees the widget unpressed.
    setHighlighted(false);
    report(TouchEventType::Canceled);
}

// --- Button ----------------------------------------------------------------------------------

Button* Button::create() {
    return createRef<Button>();
}

Button* Button::create(const std::string& normal, const std::string& pressed,
                       const std::string& disabled) {
    return createRef<Button>(normal, pressed, disabled);
}

bool Button::init() {
    if (!Widget::init()) return false;
    // Unlike a plain Widget, a button listens for touches from the start.
    setTouchEnabled(true);
    return true;
}

bool Button::init(const std::string& normal, const std::string& pressed,
                  const std::string& disabled) {
    if (!init()) return false;
    loadTextures(normal, pressed, disabled);
    return true;
}

void Button::loadTextures(const std::string& normal, const std::string& pressed,
                          const std::string& disabled) {
    loadTextureNormal(normal);
    loadTexturePressed(pressed);
    loadTextureDisabled(disabled);
}

void Button::loadTextureNormal(const std::string& file) {
    normalFile_ = file;
    // An empty name removes the picture instead of asking the cache for it.
    normal_ = file.empty() ? nullptr : TextureCache::shared().get(file);
    // Only the normal picture sets the button's size; the pressed and disabled ones are drawn into
    // that same size.
    adaptSize();
}

void Button::loadTexturePressed(const std::string& file) {
    pressedFile_ = file;
    pressed_ = file.empty() ? nullptr : TextureCache::shared().get(file);
}

void Button::loadTextureDisabled(const std::string& file) {
    disabledFile_ = file;
    disabled_ = file.empty() ? nullptr : TextureCache::shared().get(file);
}

void Button::setStretchToContent(bool stretch) {
    stretch_ = stretch;
    adaptSize();
}

void Button::adaptSize() {
    // A stretched button keeps its content size and the picture fills it. Otherwise a 200 by 80
    // picture makes the button 200 by 80 and puts the title at (100, 40).
    if (!stretch_ && normal_) {
        setContentSize(
            Size(static_cast<float>(normal_->width()), static_cast<float>(normal_->height())));
    }
    if (title_) title_->setPosition(contentSize().width / 2, contentSize().height / 2);
}

// The title is made on first use, so a button without one carries no label. As a child node it is
// drawn with the tree, unlike the label in Text. Every title setter comes through here, whereas
// titleText() does not and so never creates one.
Label* Button::titleLabel() {
    if (!title_) {
        title_ = Label::create();
        addChild(title_, 1);
        title_->setPosition(contentSize().width / 2, contentSize().height / 2);
    }
    return title_;
}

void Button::setTitleText(const std::string& text) {
    titleLabel()->setString(text);
}
std::string Button::titleText() const {
    return title_ ? title_->string() : std::string();
}
void Button::setTitleFontName(const std::string& font) {
    titleLabel()->setFontFile(font);
}
void Button::setTitleFontSize(float size) {
    titleLabel()->setFontSize(size);
}
void Button::setTitleColor(Rgba8 color) {
    titleLabel()->setTextColor(color);
}

// Disabled comes before pressed, and a missing picture falls back to the normal one. The result
// may still be null, which draw checks.
const TexturePtr& Button::currentTexture() const {
    if (!enabled_ && disabled_) return disabled_;
    if (highlighted_ && pressed_) return pressed_;
    return normal_;
}

void Button::draw(DrawContext& context, const DrawState& state) {
    const TexturePtr& texture = currentTexture();
    if (!texture || contentSize().isEmpty()) return;
    Rect quad(Vec2(), contentSize());
    // Zooming stands in for a missing pressed picture. With zoomScale_ 0.1, a 200 by 80 button is
    // drawn from (-10, -4) at 220 by 88, so it grows evenly around its centre. The content size
    // does not change.
    if (highlighted_ && !pressed_ && pressedAction_) {
        const float grow = zoomScale_;
        quad = Rect(-quad.size.width * grow / 2, -quad.size.height * grow / 2,
                    quad.size.width * (1 + grow), quad.size.height * (1 + grow));
    }
    Rgb8 tint = state.color;
    // Without a disabled picture a disabled button is dimmed, so the state still shows.
    if (!enabled_ && !disabled_) tint = tint.modulated(Rgb8(150, 150, 150));
    context.drawTexture(*texture, Rect(), quad, state.transform, Rgba8(tint, state.opacity),
                        BlendMode::Normal);
}

// --- ImageView -------------------------------------------------------------------------------

ImageView* ImageView::create() {
    return createRef<ImageView>();
}
ImageView* ImageView::create(const std::string& file) {
    return createRef<ImageView>(file);
}

bool ImageView::init() {
    return Widget::init();
}

bool ImageView::init(const std::string& file) {
    if (!init()) return false;
    loadTexture(file);
    return true;
}

void ImageView::loadTexture(const std::string& file) {
    file_ = file;
    texture_ = file.empty() ? nullptr : TextureCache::shared().get(file);
    // With no picture, or when stretching, the current size stays. Clearing the picture therefore
    // leaves the size alone, and draw simply shows nothing.
    if (texture_ && !stretch_) {
        setContentSize(
            Size(static_cast<float>(texture_->width()), static_cast<float>(texture_->height())));
    }
}

void ImageView::draw(DrawContext& context, const DrawState& state) {
    if (!texture_ || contentSize().isEmpty()) return;
    context.drawTexture(*texture_, Rect(), Rect(Vec2(), contentSize()), state.transform,
                        Rgba8(state.color, state.opacity), BlendMode::Normal);
}

// --- Text ------------------------------------------------------------------------------------

Text* Text::create() {
    return createRef<Text>();
}

Text* Text::create(const std::string& text, const std::string& fontName, float fontSize) {
    return createRef<Text>(text, fontName, fontSize);
}

bool Text::init() {
    if (!Widget::init()) return false;
    label_ = Label::create();
    // The label is not a child, so this reference keeps it alive and draw has to visit it by hand.
    label_->retain();
    // With its anchor at the origin, the label covers exactly the widget's own content box.
    label_->setAnchor({0, 0});
    adaptSize();
    return true;
}

bool Text::init(const std::string& text, const std::string& fontName, float fontSize) {
    if (!init()) return false;
    label_->setFontFile(fontName);
    label_->setFontSize(fontSize);
    setString(text);
    return true;
}

Text::~Text() {
    // Null when init failed before the label was made.
    if (label_) label_->release();
}

// Setters that can change the label's layout end here; otherwise the widget's size would lag
// behind the text it shows.
void Text::adaptSize() {
    setContentSize(label_->contentSize());
}

void Text::setString(const std::string& text) {
    label_->setString(text);
    adaptSize();
}

void Text::setFontName(const std::string& fontName) {
    label_->setFontFile(fontName);
    adaptSize();
}

void Text::setFontSize(float size) {
    label_->setFontSize(size);
    adaptSize();
}

void Text::setTextHorizontalAlignment(TextAlign align) {
    label_->setHorizontalAlignment(align);
    adaptSize();
}

void Text::setTextAreaSize(Size size) {
    label_->setDimensions(size);
    adaptSize();
}

void Text::enableOutline(Rgba8 color, float size) {
    label_->enableOutline(color, size);
    adaptSize();
}

void Text::draw(DrawContext& context, const DrawState& state) {
    label_->visit(context, state.transform, state.opacity, state.color);
}

// --- Panel -----------------------------------------------------------------------------------

Panel* Panel::create() {
    return createRef<Panel>();
}

bool Panel::init() {
    if (!Widget::init()) return false;
    // Replaces the centred anchor from Widget::init, so a panel's position is its corner.
    setAnchor({0, 0});
    return true;
}

void Panel::setBackgroundColor(Rgba8 color) {
    hasBackground_ = true;
    background_ = color;
}

void Panel::setBackgroundImage(const std::string& file) {
    backgroundFile_ = file;
    backgroundTexture_ = file.empty() ? nullptr : TextureCache::shared().get(file);
}

void Panel::draw(DrawContext& context, const DrawState& state) {
    if (contentSize().isEmpty()) return;
    const Rect quad(Vec2(), contentSize());
    // The colour goes down first, so a background picture lies on top of it and the colour shows
    // through its transparent parts.
    if (hasBackground_) {
        const Rgb8 tint = background_.rgb().modulated(state.color);
        context.fillRect(
            quad, state.transform,
            Rgba8(tint, static_cast<std::uint8_t>(background_.a * state.opacity / 255)));
    }
    if (backgroundTexture_) {
        context.drawTexture(*backgroundTexture_, Rect(), quad, state.transform,
                            Rgba8(state.color, state.opacity), BlendMode::Normal);
    }
}

void Panel::drawSubtree(DrawContext& context, const DrawState& state) {
    if (!clipping_) {
        Node::drawSubtree(context, state);
        return;
    }
    // The content box is passed through the panel's transform, so the clip follows its position
    // and scale. Each push needs its pop once the subtree is drawn, or the clip would stay on for
    // whatever is drawn next.
    context.pushScissor(state.transform.apply(Rect(Vec2(), contentSize())));
    Node::drawSubtree(context, state);
    context.popScissor();
}

}  // namespace engine
