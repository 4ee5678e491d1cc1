// How the board's picture names become pixels.
#pragma once

// Pictures are textures from the texture cache, found through the file search paths, so their
// sizes are the files' own with or without a window. What only matters on screen — particle
// systems for particle files, the digits of the countdown bombs, the effect layouts — is made
// only while the board is shown (setShown); the simulator never turns that on and pays for none
// of it. A name with no file behind it is simply not drawn.

#include <optional>
#include <string>

#include "engine/core/Node.h"
#include "engine/render/Texture.h"

namespace BoardArt {

// Turned on by whoever puts the board in a window (the preview, window tests, benchmarks).
void setShown(bool shown);
bool isShown();

// The picture file of the name, loaded once; null when no such picture is found. A missing
// picture is logged once while the board is shown.
engine::TexturePtr picture(const std::string& name);

// Whether the name is of a particle file rather than a picture.
bool isParticleName(const std::string& name);
// A particle system for the file, removing itself when it has finished; null unless the board
// is shown and the file exists.
engine::Node* makeParticles(const std::string& name);

// The text of the layout file ("nodes/EffectLineNode" finds "nodes/EffectLineNode.json"), read
// once; nothing unless the board is shown and the file exists.
std::optional<std::string> layoutText(const std::string& name);
// A node tree built from the layout file; null when there is no such layout (or it is broken,
// which is logged).
engine::Node* makeLayout(const std::string& name);

// A skeleton animation of the files NAME.json and NAME.atlas playing the animation once; null
// unless the board is shown and the files load (a fault is logged once). The files are read once.
engine::Node* makeSkeleton(const std::string& name, const std::string& animation);

// The countdown digits of a countdown bomb: a label in the board's number font with its outline.
// Null unless the board is shown.
engine::Node* makeCountLabel(const std::string& text);
void setCountLabelText(engine::Node* label, const std::string& text);

// Forgets every remembered lookup (after the search paths changed).
void forget();

}  // namespace BoardArt
