#pragma once

#include <functional>
#include <string>

#include "AssetWriter.h"

namespace assetgen {

// Design sizes: balls and blocks are drawn at 120 px and shown in a 70 px cell; tiles and the
// gimmicks over and under the balls are drawn at the cell size; frame pieces at 86 px.
constexpr int kBallImageSize = 120;
constexpr int kCellSize = 70;
constexpr int kFrameSize = 86;

void generateBalls(AssetWriter& writer);
void generateBoard(AssetWriter& writer);
void generateEffects(AssetWriter& writer);
void generateItems(AssetWriter& writer);
void generateHud(AssetWriter& writer);
// The dialog panel and buttons.
void generateModals(AssetWriter& writer);
// The buttons, stars and pointers of the dialogs around a stage.
void generateStageModals(AssetWriter& writer);
// The menu, push and settings dialog buttons.
void generateMenuModals(AssetWriter& writer);
// The shop, buy-lives, scratch lottery and ranking pictures, the player icons and the desktop
// stand-ins' sheets.
void generateOnlineModals(AssetWriter& writer);
void generateSounds(AssetWriter& writer);
// The desktop icon at the usual sizes.
void generateAppIcon(AssetWriter& writer);
// The eight world-map areas with their layouts, and the stage select's buttons and header.
void generateWorldMaps(AssetWriter& writer);
void generateStageSelect(AssetWriter& writer);
// The title, the loading screen and the language dialog's button.
void generateTitleAndLoading(AssetWriter& writer);
// A white-rimmed glossy round button with a pictogram drawn by `pictogram(cr, centre)`, and the
// settings gear on one (the map's and the title's).
void paintRoundButton(Canvas& canvas, const Colour& base,
                      const std::function<void(cairo_t*, double)>& pictogram);
void paintSettingButton(Canvas& canvas);
void generateParticles(AssetWriter& writer);
// The skeleton animations (bosses, fairy, monsters, the all-clear burst) with their atlases.
void generateSkeletons(AssetWriter& writer);
// The tile sheets of the stage files' tilesets, from the board pictures already written.
bool writeTileSheets(AssetWriter& writer);
// The tutorial lessons' pictures, boards put together from the pictures already written.
bool writeLessons(AssetWriter& writer);
// Loudness outlines of the sounds made by generateSounds, one row each.
bool writeSoundSheet(const std::string& path);

// Shared pieces other generators reuse.
void paintMiracleBall(Canvas& canvas, double cx, double cy, double radius);
void paintWheel(Canvas& canvas, double cx, double cy, double radius);
void paintLineBomb(Canvas& canvas, int colour, double cx, double cy, double radius, bool vertical);
void paintCircleBomb(Canvas& canvas, int colour, double cx, double cy, double radius);
void paintStickBomb(Canvas& canvas, int colour, double cx, double cy, double radius);
// A waffle square filling (x, y, size) less `inset` on every side.
void paintWaffle(Canvas& canvas, double x, double y, double size, double inset);
void paintPocky(cairo_t* cr, double x, double y, double length, double width, double angle);
// The picture of in-play item 1..8 on a kBallImageSize canvas.
void paintItem(Canvas& canvas, int item);
// The dialogs' candy pill button with its word, and their cream card with a pink frame.
void paintPillButton(Canvas& canvas, const std::string& text, const Colour& base);
void paintPanel(Canvas& canvas);
// A candy button filling the canvas with its word; a glossy star filling the canvas.
void paintButton(Canvas& canvas, const std::string& text, const Colour& base, double radius);
void paintStar(Canvas& canvas, const Colour& base);
// The play scene's pictures: area backgrounds, header, footer, the bosses' arms, item slots, the
// tutorial lessons and the item purchase dialog.
void generatePlayScene(AssetWriter& writer);

}  // namespace assetgen
