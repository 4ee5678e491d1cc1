#pragma once

#include <functional>
#include <string>

#include "engine/render/TextInput.h"
#include "engine/ui/Widget.h"

namespace engine {

// A one-line text entry. A tap gives it the keyboard; typed text is appended (up to the maximum
// length in characters, when set), backspace removes the last character, return or a tap
// elsewhere ends the input. With no text the placeholder shows in the placeholder colour.
class TextField : public Widget, public TextInputTarget {
public:
    enum class EventType { AttachWithIme, DetachWithIme, InsertText, DeleteBackward };
    using EventCallback = std::function<void(TextField*, EventType)>;

    static TextField* create();
    static TextField* create(const std::string& placeholder, const std::string& fontName,
                             float fontSize);
    bool init() override;
    bool init(const std::string& placeholder, const std::string& fontName, float fontSize);

    void setString(const std::string& text);
    const std::string& string() const { return text_; }
    void setPlaceHolder(const std::string& placeholder);
    const std::string& placeHolder() const { return placeholder_; }
    void setPlaceHolderColor(Rgba8 color);
    Rgba8 placeHolderColor() const { return placeholderColor_; }
    void setTextColor(Rgba8 color);
    Rgba8 textColor() const { return textColor_; }
    void setFontName(const std::string& fontName);
    void setFontSize(float size);
    const std::string& fontName() const { return label_->fontFile(); }
    float fontSize() const { return label_->fontSize(); }
    void setMaxLengthEnabled(bool enabled) { maxLengthEnabled_ = enabled; }
    void setMaxLength(int length) { maxLength_ = length; }
    int maxLength() const { return maxLength_; }
    void setPasswordEnabled(bool enabled);
    void setTextAreaSize(Size size);
    // Characters (not bytes) in the text.
    std::size_t length() const;

    void addEventListener(EventCallback callback) { eventCallback_ = std::move(callback); }
    void attachWithIme();
    void detachWithIme();
    bool isAttached() const { return focused() == this; }

    void insertText(const std::string& utf8) override;
    void deleteBackward() override;
    void finishInput() override;
    void onTouchEnded(const Touch& touch) override;

    Label* label() const { return label_; }

protected:
    ~TextField() override;
    void draw(DrawContext& context, const DrawState& state) override;
    void refresh();
    void notify(EventType type);

    Label* label_ = nullptr;
    std::string text_;
    std::string placeholder_;
    Rgba8 textColor_{255, 255, 255, 255};
    Rgba8 placeholderColor_{160, 160, 160, 255};
    bool maxLengthEnabled_ = false;
    int maxLength_ = 0;
    bool password_ = false;
    Size area_;
    EventCallback eventCallback_;
};

}  // namespace engine
