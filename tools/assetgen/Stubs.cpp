/*
 * Defines five generator entry points with empty bodies, so calling them writes nothing.
 */
#include "Generators.h"
namespace assetgen {
void generateEffects(AssetWriter&) {}
void generateItems(AssetWriter&) {}
void generateHud(AssetWriter&) {}
void generateSounds(AssetWriter&) {}
void generateParticles(AssetWriter&) {}
}
