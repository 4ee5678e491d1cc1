#pragma once

#include <functional>
#include <string>

#include "engine/core/EventListener.h"
#include "engine/core/Node.h"
#include "engine/render/DrawContext.h"
#include "engine/render/Texture.h"
#include "engine/ui/Label.h"

namespace engine {

class ScrollView;

enum class TouchEventType { Began, Moved, Ended, Canceled };

// The base of the layout widgets: a node that can take touches. A touch that begins on an enabled,
// touch-enabled widget highlights it; moving off un-highlights it, moving back re-highlights it;
// lifting the finger while highlighted is an Ended event followed by a click, otherwise a
// Canceled one. Widgets swallow their touches by default. Inside a scroll view, a drag that goes
// further than a few points hands the touch to the scroll view, and the widget's touch ends as
// Canceled.
class Widget : public Node {
public:
    using TouchCallback = std::function<void(Widget*, TouchEventType)>;
    using ClickCallback = std::function<void(Widget*)>;

    static Widget* create();
    bool init() override;

    void addTouchEventListener(TouchCallback callback) { touchCallback_ = std::move(callback); }
    void addClickEventListener(ClickCallback callback) { clickCallback_ = std::move(callback); }

    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return touchEnabled_; }
    // A disabled widget takes no touches and shows its disabled look.
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    void setBright(bool bright) { bright_ = bright; }
    bool isBright() const { return bright_; }
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return highlighted_; }
    void setSwallowTouches(bool swallow);
    bool isSwallowingTouches() const { return swallow_; }

    // What the layout file stores with the widget for game code to read.
    void setCustomProperty(std::string property) { customProperty_ = std::move(property); }
    const std::string& customProperty() const { return customProperty_; }
    void setCallbackName(std::string name) { callbackName_ = std::move(name); }
    const std::string& callbackName() const { return callbackName_; }

    Vec2 touchBeganPosition() const { return touchBegan_; }
    Vec2 touchMovePosition() const { return touchMoved_; }
    Vec2 touchEndPosition() const { return touchEnded_; }

    // Whether a world point falls on the widget and inside every clipping ancestor (a button
    // scrolled out of a list's view cannot be pressed).
    virtual bool isTouchInside(Vec2 worldPoint) const;

    // Drives the widget's touch handling directly (the touch listener calls these; tests may too).
    virtual bool onTouchBegan(const Touch& touch);
    virtual void onTouchMoved(const Touch& touch);
    virtual void onTouchEnded(const Touch& touch);
    virtual void onTouchCancelled(const Touch& touch);

    void onEnter() override;

protected:
    ~Widget() override;
    virtual void onPressStateChanged() {}
    void report(TouchEventType type);
    ScrollView* enclosingScrollView() const;
    void registerListener();

    TouchListener* listener_ = nullptr;
    ListenerId listenerId_ = 0;
    TouchCallback touchCallback_;
    ClickCallback clickCallback_;
    bool touchEnabled_ = false;
    bool enabled_ = true;
    bool bright_ = true;
    bool highlighted_ = false;
    bool swallow_ = true;
    std::string customProperty_;
    std::string callbackName_;
    Vec2 touchBegan_, touchMoved_, touchEnded_;
};

// A button with normal, pressed and disabled pictures (the pressed and disabled ones optional)
// and an optional title. With the press zoom on (the default), a pressed button without a
// pressed picture draws its picture enlarged by the zoom scale; the node's own scale is left
// alone, so game code may animate it.
class Button : public Widget {
public:
    static Button* create();
    static Button* create(const std::string& normal, const std::string& pressed = "",
                          const std::string& disabled = "");
    bool init() override;
    bool init(const std::string& normal, const std::string& pressed, const std::string& disabled);

    void loadTextures(const std::string& normal, const std::string& pressed,
                      const std::string& disabled);
    void loadTextureNormal(const std::string& file);
    void loadTexturePressed(const std::string& file);
    void loadTextureDisabled(const std::string& file);
    const std::string& normalFile() const { return normalFile_; }
    const std::string& pressedFile() const { return pressedFile_; }
    const std::string& disabledFile() const { return disabledFile_; }
    // Stretches the pictures over the content size instead of taking the normal picture's size.
    void setStretchToContent(bool stretch);

    void setTitleText(const std::string& text);
    std::string titleText() const;
    void setTitleFontName(const std::string& font);
    void setTitleFontSize(float size);
    void setTitleColor(Rgba8 color);
    // Created on first use; a child drawn above the picture, centred.
    Label* titleLabel();

    void setPressedActionEnabled(bool enabled) { pressedAction_ = enabled; }
    bool isPressedActionEnabled() const { return pressedAction_; }
    void setZoomScale(float scale) { zoomScale_ = scale; }
    float zoomScale() const { return zoomScale_; }

    // The picture drawn in the current state.
    const TexturePtr& currentTexture() const;

protected:
    void draw(DrawContext& context, const DrawState& state) override;
    void adaptSize();

    TexturePtr normal_, pressed_, disabled_;
    std::string normalFile_, pressedFile_, disabledFile_;
    Label* title_ = nullptr;
    bool pressedAction_ = true;
    float zoomScale_ = 0.1f;
    bool stretch_ = false;
};

// A picture as a widget (touch disabled by default).
class ImageView : public Widget {
public:
    static ImageView* create();
    static ImageView* create(const std::string& file);
    bool init() override;
    bool init(const std::string& file);
    void loadTexture(const std::string& file);
    const std::string& file() const { return file_; }
    const TexturePtr& texture() const { return texture_; }
    void setStretchToContent(bool stretch) { stretch_ = stretch; }

protected:
    void draw(DrawContext& context, const DrawState& state) override;

    TexturePtr texture_;
    std::string file_;
    bool stretch_ = false;
};

// A text widget of the layouts. An empty font name means the system font.
class Text : public Widget {
public:
    static Text* create();
    static Text* create(const std::string& text, const std::string& fontName, float fontSize);
    bool init() override;
    bool init(const std::string& text, const std::string& fontName, float fontSize);

    void setString(const std::string& text);
    const std::string& string() const { return label_->string(); }
    void setFontName(const std::string& fontName);
    const std::string& fontName() const { return label_->fontFile(); }
    void setFontSize(float size);
    float fontSize() const { return label_->fontSize(); }
    void setTextColor(Rgba8 color) { label_->setTextColor(color); }
    Rgba8 textColor() const { return label_->textColor(); }
    void setTextHorizontalAlignment(TextAlign align);
    void setTextVerticalAlignment(VerticalAlign align) { label_->setVerticalAlignment(align); }
    // A fixed box the text is aligned and wrapped in; (0, 0) sizes the widget to its text.
    void setTextAreaSize(Size size);

    void enableShadow(Rgba8 color, Size offset) { label_->enableShadow(color, offset); }
    void disableShadow() { label_->disableShadow(); }
    bool isShadowEnabled() const { return label_->hasShadow(); }
    Rgba8 shadowColor() const { return label_->shadowColor(); }
    Size shadowOffset() const { return label_->shadowOffset(); }
    void enableOutline(Rgba8 color, float size);
    bool isOutlineEnabled() const { return label_->hasOutline(); }
    Rgba8 outlineColor() const { return label_->outlineColor(); }
    float outlineSize() const { return label_->outlineSize(); }

    Label* label() const { return label_; }

protected:
    ~Text() override;
    void draw(DrawContext& context, const DrawState& state) override;
    void adaptSize();

    Label* label_ = nullptr;
};

// A plain container widget: optional background colour or picture, optional clipping of its
// children to its rectangle.
class Panel : public Widget {
public:
    static Panel* create();
    bool init() override;

    void setBackgroundColor(Rgba8 color);
    void clearBackgroundColor() { hasBackground_ = false; }
    bool hasBackgroundColor() const { return hasBackground_; }
    Rgba8 backgroundColor() const { return background_; }
    void setBackgroundImage(const std::string& file);
    const std::string& backgroundImage() const { return backgroundFile_; }
    void setClippingEnabled(bool clipping) { clipping_ = clipping; }
    bool isClippingEnabled() const { return clipping_; }

protected:
    void draw(DrawContext& context, const DrawState& state) override;
    void drawSubtree(DrawContext& context, const DrawState& state) override;

    bool hasBackground_ = false;
    Rgba8 background_;
    TexturePtr backgroundTexture_;
    std::string backgroundFile_;
    bool clipping_ = false;
};

}  // namespace engine
