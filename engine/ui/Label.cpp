/*
 * Keeps its text as a finished texture, so that glyphs are rendered when something that shapes
 * them changes and not at each draw. Setters that affect the glyphs store their value and call
 * refresh(), which renders text and shadow and then sets the content size. draw() only places and
 * tints the textures.
 */
#include "engine/ui/Label.h"

#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"
#include "engine/render/DrawContext.h"

namespace engine {

namespace {
std::string& systemFont() {
    static std::string file = "fonts/system.ttc";
    return file;
}
}  // namespace

// The name is read when a label rasterises, so existing labels keep their old glyphs until their
// next refresh().
void Label::setSystemFontFile(std::string file) {
    systemFont() = std::move(file);
}
const std::string& Label::systemFontFile() {
    return systemFont();
}

Label* Label::create() {
    return createRef<Label>();
}

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            Size dimensions, TextAlign align, VerticalAlign verticalAlign) {
    Label* label = createRef<Label>();
    if (!label) return nullptr;
    // The fields are written directly so that the finished settings are rasterised once, not once
    // per setter.
    label->fontFile_ = fontFile;
    label->fontSize_ = fontSize;
    label->dimensions_ = dimensions;
    label->align_ = align;
    label->verticalAlign_ = verticalAlign;
    label->text_ = text;
    label->refresh();
    return label;
}

Label* Label::createWithSystemFont(const std::string& text, float fontSize, Size dimensions,
                                   TextAlign align, VerticalAlign verticalAlign) {
    return createWithTTF(text, "", fontSize, dimensions, align, verticalAlign);
}

bool Label::init() {
    if (!Node::init()) return false;
    setAnchor({0.5f, 0.5f});
    refresh();
    return true;
}

void Label::setString(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    refresh();
}

void Label::setFontFile(const std::string& fontFile) {
    fontFile_ = fontFile;
    refresh();
}

void Label::setFontSize(float size) {
    fontSize_ = size;
    refresh();
}

void Label::setTextColor(Rgba8 color) {
    textColor_ = color;
    refresh();
}

void Label::setDimensions(Size dimensions) {
    dimensions_ = dimensions;
    refresh();
}

void Label::setHorizontalAlignment(TextAlign align) {
    align_ = align;
    refresh();
}

void Label::setVerticalAlignment(VerticalAlign align) {
    // No refresh() is needed: the setting only moves the text inside its box, and draw() reads it
    // each time.
    verticalAlign_ = align;
}

void Label::enableOutline(Rgba8 color, float size) {
    outlineColor_ = color;
    outline_ = size;
    refresh();
}

void Label::disableOutline() {
    outline_ = 0;
    refresh();
}

void Label::enableShadow(Rgba8 color, Size offset) {
    shadow_ = true;
    shadowColor_ = color;
    shadowOffset_ = offset;
    refresh();
}

void Label::disableShadow() {
    shadow_ = false;
    // The shadow is a texture of its own, so dropping it leaves the text's texture valid; an
    // outline is part of the glyph image and needs a refresh().
    shadowTexture_.reset();
}

TextStyle Label::style(Rgba8 color, bool withOutline) const {
    TextStyle style;
    const std::string& file = fontFile_.empty() ? systemFont() : fontFile_;
    style.fontPath = FileUtils::shared().fullPathFor(file);
    style.size = fontSize_;
    style.color = {color.r, color.g, color.b, color.a};
    if (withOutline) {
        style.outline = outline_;
        style.outlineColor = {outlineColor_.r, outlineColor_.g, outlineColor_.b, outlineColor_.a};
    }
    style.align = align_;
    style.wrapWidth = dimensions_.width > 0 ? static_cast<int>(dimensions_.width) : 0;
    return style;
}

void Label::refresh() {
    std::string error;
    texture_ = TextRasterizer::render(text_, style(textColor_, true), &error);
    // Only a changed error is logged, so a label whose font cannot be opened does not repeat the
    // same message at every new text.
    if (!texture_ && error != lastError_) Log::error("label font: %s", error.c_str());
    lastError_ = error;
    shadowTexture_.reset();
    if (shadow_ && texture_) {
        Rgba8 color = shadowColor_;
        shadowTexture_ = TextRasterizer::render(text_, style(color, true));
    }
    Size size = textSize();
    // Each axis is overridden on its own: a 150 x 30 text with dimensions (200, 0) gets a content
    // size of 200 x 30.
    if (dimensions_.width > 0) size.width = dimensions_.width;
    if (dimensions_.height > 0) size.height = dimensions_.height;
    setContentSize(size);
}

Size Label::textSize() const {
    if (!texture_) return Size();
    return Size(static_cast<float>(texture_->width()), static_cast<float>(texture_->height()));
}

void Label::draw(DrawContext& context, const DrawState& state) {
    if (!texture_ || texture_->width() == 0) return;
    const Size box = contentSize();
    const Size text = textSize();
    float x = 0;
    if (dimensions_.width > 0) {
        if (align_ == TextAlign::Center) x = (box.width - text.width) / 2;
        if (align_ == TextAlign::Right) x = box.width - text.width;
    }
    // With y up, top alignment has the largest offset: a text 30 high in a box 100 high sits at 70
    // for top, 35 for centre and 0 for bottom.
    float y = box.height - text.height;  // top
    if (verticalAlign_ == VerticalAlign::Center) y = (box.height - text.height) / 2;
    if (verticalAlign_ == VerticalAlign::Bottom) y = 0;
    if (shadowTexture_) {
        // The white tint keeps the shadow in its own colour: the node colour tints only the text,
        // while the opacity fades both.
        const Rgba8 tint(255, 255, 255, state.opacity);
        context.drawTexture(
            *shadowTexture_, Rect(),
            Rect(x + shadowOffset_.width, y + shadowOffset_.height, text.width, text.height),
            state.transform, tint, BlendMode::Normal);
    }
    context.drawTexture(*texture_, Rect(), Rect(x, y, text.width, text.height), state.transform,
                        Rgba8(state.color, state.opacity), BlendMode::Normal);
}

}  // namespace engine
