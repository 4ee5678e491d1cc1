// Loads the editor layouts of the game's screens and dialogs: the language's font on their texts
// and the game's press feedback on their buttons.
#pragma once

#include <string>

#include "engine/core/Node.h"

class CSLoaderManager {
public:
    // The node tree of the layout file (null when it cannot be loaded). With `changeFont`, texts in
    // the system font take the current language's font, when the language has one. Texts are
    // always localised and buttons always set up.
    static engine::Node* loadCsb(const std::string& path, bool changeFont);
    // Every text below `node` (itself included) that uses the system font gets the language's
    // font; a shadow becomes an outline of its colour, as thick as its horizontal offset.
    static void changeFont(engine::Node* node);
    // Every text and button title below `node` that names a key of the string table shows its
    // text in the current language; outside English the Latin-only display face gives way to the
    // language's bold face.
    static void localize(engine::Node* node);
    // Every button below `node` (itself included) starts its feedback; "idle_animation" as the
    // button's custom property makes it breathe on its own.
    static void setupButton(engine::Node* node);
};
