/*
 * Keeps a one-line UTF-8 text and shows it through a label that the field owns and draws itself.
 * Most setters store their value and call refresh, which picks text or placeholder and sets the
 * field's size. Keyboard input needs focus: attachWithIme takes it, after which insertText and
 * deleteBackward edit text_, and finishInput reports that it has gone. One touch watcher, shared
 * by all fields, ends input on a tap elsewhere.
 */
#include "engine/ui/TextField.h"

#include <SDL2/SDL.h>

#include "engine/core/Director.h"

namespace engine {

namespace {

// Whether the byte starts a UTF-8 character (is not a continuation byte).
bool startsCharacter(char byte) {
    // Continuation bytes have the form 10xxxxxx, so the top two bits decide. In "é" (C3 A9), C3
    // gives C0 and counts, while A9 gives 80 and does not.
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

std::size_t countCharacters(const std::string& text) {
    std::size_t count = 0;
    for (char byte : text) count += startsCharacter(byte) ? 1 : 0;
    return count;
}

// Watches every touch before anything else sees it: a touch that begins off the field that has
// the keyboard ends its input. It never claims the touch.
void watchTouchesOutsideFocus() {
    // One id serves every field. If the dispatcher no longer knows it, the next attachWithIme adds
    // a new watcher.
    static engine::ListenerId watcher = 0;
    auto& dispatcher = engine::Director::shared().eventDispatcher();
    if (watcher != 0 && dispatcher.hasListener(watcher)) return;
    auto* listener = engine::TouchListener::create();
    listener->onBegan = [](const engine::Touch& touch) {
        auto* field = dynamic_cast<engine::TextField*>(engine::TextInputTarget::focused());
        if (field && !field->isTouchInside(touch.location())) field->detachWithIme();
        return false;
    };
    watcher = dispatcher.addTouchListener(listener, -1000);
}

}  // namespace

TextField* TextField::create() {
    return createRef<TextField>();
}

TextField* TextField::create(const std::string& placeholder, const std::string& fontName,
                             float fontSize) {
    return createRef<TextField>(placeholder, fontName, fontSize);
}

bool TextField::init() {
    if (!Widget::init()) return false;
    label_ = Label::create();
    // The label is never added as a child, so this reference keeps it alive until the destructor
    // releases it.
    label_->retain();
    label_->setAnchor({0, 0});
    setTouchEnabled(true);
    refresh();
    return true;
}

bool TextField::init(const std::string& placeholder, const std::string& fontName, float fontSize) {
    if (!init()) return false;
    placeholder_ = placeholder;
    label_->setFontFile(fontName);
    label_->setFontSize(fontSize);
    refresh();
    return true;
}

TextField::~TextField() {
    if (focused() == this) setFocused(nullptr);
    if (label_) label_->release();
}

std::size_t TextField::length() const {
    return countCharacters(text_);
}

void TextField::refresh() {
    if (text_.empty()) {
        label_->setTextColor(placeholderColor_);
        label_->setString(placeholder_);
    } else {
        label_->setTextColor(textColor_);
        // One star per character, not per byte, so "é" shows a single star.
        label_->setString(password_ ? std::string(length(), '*') : text_);
    }
    // Without a text area the field is as big as its label, placeholder included, and resizes as
    // the text changes.
    if (area_.isEmpty()) {
        setContentSize(label_->contentSize());
    } else {
        label_->setDimensions(area_);
        setContentSize(area_);
    }
}

void TextField::setString(const std::string& text) {
    text_ = text;
    if (maxLengthEnabled_ && maxLength_ > 0) {
        std::size_t characters = 0, cut = 0;
        // Stops at the first byte of the character over the limit, so none is split. With a limit
        // of 2, "aéb" stops at byte 3 and leaves "aé".
        for (; cut < text_.size(); ++cut) {
            if (startsCharacter(text_[cut]) && ++characters > static_cast<std::size_t>(maxLength_))
                break;
        }
        text_.resize(cut);
    }
    refresh();
}

void TextField::setPlaceHolder(const std::string& placeholder) {
    placeholder_ = placeholder;
    refresh();
}

void TextField::setPlaceHolderColor(Rgba8 color) {
    placeholderColor_ = color;
    refresh();
}

void TextField::setTextColor(Rgba8 color) {
    textColor_ = color;
    refresh();
}

void TextField::setFontName(const std::string& fontName) {
    label_->setFontFile(fontName);
    refresh();
}

void TextField::setFontSize(float size) {
    label_->setFontSize(size);
    refresh();
}

void TextField::setPasswordEnabled(bool enabled) {
    password_ = enabled;
    refresh();
}

void TextField::setTextAreaSize(Size size) {
    area_ = size;
    refresh();
}

void TextField::notify(EventType type) {
    // The callback may drop the last other reference to this field.
    retain();
    if (eventCallback_) eventCallback_(this, type);
    release();
}

void TextField::attachWithIme() {
    if (isAttached()) return;
    // Focus is taken before the event goes out, so isAttached() is already true inside the
    // callback.
    setFocused(this);
    watchTouchesOutsideFocus();
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StartTextInput();
    notify(EventType::AttachWithIme);
}

// No event is sent from here; DetachWithIme comes from finishInput.
void TextField::detachWithIme() {
    if (isAttached()) setFocused(nullptr);
}

void TextField::finishInput() {
    // Called when focus has already moved away from this field.
    notify(EventType::DetachWithIme);
}

void TextField::insertText(const std::string& utf8) {
    std::string addition;
    for (char byte : utf8) {
        if (byte == '\n' || byte == '\r') continue;  // one line only
        addition += byte;
    }
    if (addition.empty()) return;
    if (maxLengthEnabled_ && maxLength_ > 0) {
        // The min keeps the unsigned subtraction from wrapping when the text is already over the
        // limit: limit 5 and length 7 give room 0.
        const std::size_t room =
            static_cast<std::size_t>(maxLength_) - std::min<std::size_t>(length(), maxLength_);
        std::size_t characters = 0, cut = 0;
        for (; cut < addition.size(); ++cut) {
            if (startsCharacter(addition[cut]) && ++characters > room) break;
        }
        addition.resize(cut);
        if (addition.empty()) return;
    }
    text_ += addition;
    refresh();
    notify(EventType::InsertText);
}

void TextField::deleteBackward() {
    if (text_.empty()) return;
    // Walks back over continuation bytes to the character's first byte. For "aé" (3 bytes) cut
    // goes from 2 to 1, leaving "a".
    std::size_t cut = text_.size() - 1;
    while (cut > 0 && !startsCharacter(text_[cut])) --cut;
    text_.resize(cut);
    refresh();
    notify(EventType::DeleteBackward);
}

void TextField::onTouchEnded(const Touch& touch) {
    // Read first, because Widget::onTouchEnded clears the highlight.
    const bool inside = highlighted_;
    Widget::onTouchEnded(touch);
    if (inside) attachWithIme();
}

void TextField::draw(DrawContext& context, const DrawState& state) {
    label_->visit(context, state.transform, state.opacity, state.color);
}

}  // namespace engine
