// Small pieces the dialogs around a stage share: wiring layout buttons, the little "arm" wiggle
// and placing texts.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "engine/core/Geometry.h"
#include "engine/core/Node.h"
#include "modals/ModalSupport.h"

namespace stage_modal {

// Gives the layout button of that name (below `root`) the game's press feedback and the click.
// False (with a log line) when there is no such button.
bool onClick(engine::Node* root, const std::string& name, std::function<void()> click);

// Rotates to -10 degrees and back in 0.1 s each, three times.
void wiggleArm(engine::Node* arm);

// Places the two texts side by side so that together they are centred where they were, keeping
// the one that lies further left in the layout on the left.
void centreTogether(engine::Node* a, engine::Node* b);

// The text with its first "%d" replaced by the number.
std::string withNumber(const std::string& text, int number);

// The position one visible-screen height below `shown` (where a ranking box waits).
engine::Vec2 below(engine::Vec2 shown, engine::Size visible);

// The layout's "contents_ranking" with the friends' ranking of the stage (640 x 150) in it,
// moved to where it waits below the screen; its shown and hidden positions are given back.
// Null when the layout has none.
engine::Node* placeRanking(engine::Node* layout, int stageNo, engine::Size visible,
                           engine::Vec2* shown, engine::Vec2* hidden);

}  // namespace stage_modal
