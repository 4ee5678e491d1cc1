/*
 * Turns a layout file into a node tree ready for a screen: the tree is built first, then passes
 * over it set fonts, swap string keys for text and start button feedback. Each pass walks the same
 * tree and picks its nodes by dynamic type, so the passes share no state beyond the nodes
 * themselves. The button factory has to be installed before the tree is built, because the button
 * pass acts only on the game's own button class.
 */
#include "Libs/CSLoaderManager.h"

#include <functional>

#include "Libs/Const.h"
#include "Libs/ExtensionButton.h"
#include "Utils/UtilLocalize.h"
#include "engine/io/Log.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/TextField.h"
#include "engine/ui/Widget.h"

namespace {

constexpr const char* kIdleAnimationProperty = "idle_animation";

// Visits a node before its children and does nothing for null. A visitor that returns early skips
// only its own node; the children below are still walked. It must not add or remove siblings of
// the node it is given, since the parent's child list is being iterated at that moment.
void forEachInTree(engine::Node* node, const std::function<void(engine::Node*)>& visit) {
    if (!node) return;
    visit(node);
    for (engine::Node* child : node->children()) forEachInTree(child, visit);
}

// Every layout button is one of ours, so each gets the game's press feedback.
void installButtonFactory() {
    static const bool installed = [] {
        engine::LayoutLoader::setTypeFactory("Button", [] { return ExtensionButton::create(); });
        return true;
    }();
    (void)installed;
}

}  // namespace

engine::Node* CSLoaderManager::loadCsb(const std::string& path, bool changeFont) {
    installButtonFactory();
    std::string error;
    engine::Node* node = engine::LayoutLoader::createNode(path, &error);
    if (!node) {
        engine::Log::error("CSLoaderManager: %s", error.c_str());
        return nullptr;
    }
    // A language without a font of its own returns an empty name, and the texts then keep the
    // system font.
    if (changeFont && !UtilLocalize::getFontName().empty()) CSLoaderManager::changeFont(node);
    localize(node);
    setupButton(node);
    return node;
}

void CSLoaderManager::changeFont(engine::Node* node) {
    const std::string font = UtilLocalize::getFontName();
    forEachInTree(node, [&font](engine::Node* each) {
        auto* text = dynamic_cast<engine::Text*>(each);
        // An empty font name marks the system font; a text with a named font is left alone.
        // Because the name is set just below, a second pass skips the texts already changed.
        if (!text || !text->fontName().empty()) return;
        text->setFontName(font);
        // The new font measures differently; placing the text again keeps its anchor where the
        // editor put it.
        text->setPosition(text->position());
        // Shadow colour and offset are read before the shadow is switched off. An offset of 2
        // across and -3 down gives an outline 2 thick, as the height is not used.
        if (text->isShadowEnabled()) {
            // The language's font is drawn with an outline where the editor used a shadow.
            text->enableOutline(text->shadowColor(), text->shadowOffset().width);
            text->disableShadow();
        }
    });
}

void CSLoaderManager::localize(engine::Node* node) {
    // The display face has Latin letters only: in the other languages its texts would be boxes.
    const std::string display = UtilLocalize::getDisplayFontName();
    auto fontFor = [&display](const std::string& font) {
        return font == Const::FontNameNumberBold ? display : font;
    };
    forEachInTree(node, [&fontFor](engine::Node* each) {
        if (auto* text = dynamic_cast<engine::Text*>(each)) {
            if (const std::string font = fontFor(text->fontName()); font != text->fontName())
                text->setFontName(font);
            // The text set in the editor is itself the lookup key, so a second pass would look up
            // the translated text instead of the key.
            if (!text->string().empty()) text->setString(UtilLocalize::getString(text->string()));
            text->setPosition(text->position());
        } else if (auto* button = dynamic_cast<engine::Button*>(each)) {
            const std::string title = button->titleText();
            // Leaves the visitor for this button only; its children are still walked.
            if (title.empty()) return;
            engine::Label* label = button->titleLabel();
            if (const std::string font = fontFor(label->fontFile()); font != label->fontFile())
                label->setFontFile(font);
            button->setTitleText(UtilLocalize::getString(title));
        } else if (auto* field = dynamic_cast<engine::TextField*>(each)) {
            if (!field->placeHolder().empty())
                field->setPlaceHolder(UtilLocalize::getString(field->placeHolder()));
        }
    });
}

void CSLoaderManager::setupButton(engine::Node* node) {
    forEachInTree(node, [](engine::Node* each) {
        if (auto* button = dynamic_cast<ExtensionButton*>(each))
            button->setup(button->customProperty() == kIdleAnimationProperty);
    });
}
