#pragma once

#include <string>

#include "engine/core/Node.h"
#include "engine/render/TextRasterizer.h"
#include "engine/render/Texture.h"

namespace engine {

enum class VerticalAlign { Top, Center, Bottom };

// Text in a TTF font, with an optional outline or drop shadow. The text is rasterised when it or
// its look changes (headless too, so the content size is always the real one). With dimensions
// set, the text is aligned inside that box and wraps at its width; otherwise the content size is
// the text's own.
class Label : public Node {
public:
    // Asset name of the font used when a label has no font file ("the system font").
    static void setSystemFontFile(std::string file);
    static const std::string& systemFontFile();

    static Label* create();
    static Label* createWithTTF(const std::string& text, const std::string& fontFile,
                                float fontSize, Size dimensions = Size(),
                                TextAlign align = TextAlign::Left,
                                VerticalAlign verticalAlign = VerticalAlign::Top);
    static Label* createWithSystemFont(const std::string& text, float fontSize,
                                       Size dimensions = Size(), TextAlign align = TextAlign::Left,
                                       VerticalAlign verticalAlign = VerticalAlign::Top);
    bool init() override;

    void setString(const std::string& text);
    const std::string& string() const { return text_; }
    // Empty: the system font.
    void setFontFile(const std::string& fontFile);
    const std::string& fontFile() const { return fontFile_; }
    void setFontSize(float size);
    float fontSize() const { return fontSize_; }
    // The glyphs' own colour (the node colour tints on top of it).
    void setTextColor(Rgba8 color);
    Rgba8 textColor() const { return textColor_; }

    void setDimensions(Size dimensions);
    Size dimensions() const { return dimensions_; }
    void setHorizontalAlignment(TextAlign align);
    TextAlign horizontalAlignment() const { return align_; }
    void setVerticalAlignment(VerticalAlign align);
    VerticalAlign verticalAlignment() const { return verticalAlign_; }

    void enableOutline(Rgba8 color, float size);
    bool hasOutline() const { return outline_ > 0; }
    Rgba8 outlineColor() const { return outlineColor_; }
    float outlineSize() const { return outline_; }
    // A copy of the text in the shadow colour, drawn offset (design units, y up) behind it.
    void enableShadow(Rgba8 color, Size offset);
    bool hasShadow() const { return shadow_; }
    Rgba8 shadowColor() const { return shadowColor_; }
    Size shadowOffset() const { return shadowOffset_; }
    void disableShadow();
    void disableOutline();

    // The rasterised text (null when the font could not be opened).
    const TexturePtr& texture() const { return texture_; }
    // Size of the text itself, without the dimensions box.
    Size textSize() const;
    // What the text is rasterised with, in the glyphs' own colour with the outline.
    TextStyle textStyle() const { return style(textColor_, true); }

protected:
    void draw(DrawContext& context, const DrawState& state) override;
    void refresh();
    TextStyle style(Rgba8 color, bool withOutline) const;

    std::string text_;
    std::string fontFile_;
    float fontSize_ = 24;
    Rgba8 textColor_;
    Size dimensions_;
    TextAlign align_ = TextAlign::Left;
    VerticalAlign verticalAlign_ = VerticalAlign::Top;
    float outline_ = 0;
    Rgba8 outlineColor_{0, 0, 0, 255};
    bool shadow_ = false;
    Rgba8 shadowColor_{0, 0, 0, 255};
    Size shadowOffset_;
    TexturePtr texture_;
    TexturePtr shadowTexture_;
    std::string lastError_;
};

}  // namespace engine
