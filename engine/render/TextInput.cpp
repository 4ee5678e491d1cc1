/*
 * Keeps one process-wide pointer to the text target that has the keyboard, cleared when that
 * target is destroyed.
 */
#include "engine/render/TextInput.h"

namespace engine {

namespace {
TextInputTarget* focusedTarget = nullptr;
}

TextInputTarget::~TextInputTarget() {
    if (focusedTarget == this) focusedTarget = nullptr;
}

TextInputTarget* TextInputTarget::focused() {
    return focusedTarget;
}

void TextInputTarget::setFocused(TextInputTarget* target) {
    if (target == focusedTarget) return;
    TextInputTarget* previous = focusedTarget;
    // Stored first, so finishInput() already sees the new focus.
    focusedTarget = target;
    if (previous) previous->finishInput();
}

}  // namespace engine
