/*
 * Lays screenshots out in a grid on one SDL surface, with a title above and a label under each,
 * and saves it as a PNG. All positions follow from the thumbnail width and the column count, which
 * must be at least 1. A picture that cannot be loaded ends the work without a file, while a title
 * or label that cannot be drawn is just left out. The error pointer is written without a check, so
 * it must not be null.
 */
#include "ScreenSheet.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>

#include "engine/io/FileUtils.h"
#include "engine/render/TextRasterizer.h"

namespace screens {

namespace {

// The label as a picture in the sheet's own font (the CJK face covers every language's names).
SDL_Surface* labelSurface(const std::string& text, int size) {
    engine::TextStyle style;
    style.fontPath = engine::FileUtils::shared().fullPathFor("fonts/system.ttc");
    style.size = static_cast<float>(size);
    style.color = {60, 40, 40, 255};
    const engine::TexturePtr texture = engine::TextRasterizer::render(text, style);
    if (!texture || !texture->surface()) return nullptr;
    // The texture's surface belongs to the texture, which may go when this function returns, so
    // the caller gets a copy and must free it.
    return SDL_DuplicateSurface(texture->surface());
}

}  // namespace

bool writeSheet(const std::vector<SheetEntry>& entries, const std::string& title, int columns,
                int thumbWidth, const std::string& path, std::string* error) {
    if (entries.empty()) {
        *error = "no shots for the sheet";
        return false;
    }
    // Multiplies before dividing, since 1136 / 640 alone would be cut to 1. A width of 160 gives a
    // height of 284.
    const int thumbHeight = thumbWidth * 1136 / 640;
    const int labelHeight = 26, gap = 10, header = 44;
    // Rounds up so that a part-filled last row has room: 7 entries in 3 columns give (7 + 2) / 3 =
    // 3 rows.
    const int rows = (static_cast<int>(entries.size()) + columns - 1) / columns;
    const int width = columns * (thumbWidth + gap) + gap;
    const int height = header + rows * (thumbHeight + labelHeight + gap) + gap;
    SDL_Surface* sheet =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!sheet) {
        *error = SDL_GetError();
        return false;
    }
    SDL_FillRect(sheet, nullptr, SDL_MapRGBA(sheet->format, 250, 244, 236, 255));
    if (SDL_Surface* heading = labelSurface(title, 28)) {
        SDL_Rect at{gap, 6, heading->w, heading->h};
        SDL_BlitSurface(heading, nullptr, sheet, &at);
        SDL_FreeSurface(heading);
    }
    bool ok = true;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int column = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
        // With 3 columns and thumbnails 160 wide, entry 4 is in column 1, row 1, at x = 10 + 170 =
        // 180 and y = 44 + 320 = 364.
        const int x = gap + column * (thumbWidth + gap);
        const int y = header + row * (thumbHeight + labelHeight + gap);
        SDL_Surface* shot = IMG_Load(entries[i].picture.c_str());
        if (!shot) {
            *error = entries[i].picture + ": " + IMG_GetError();
            ok = false;
            break;
        }
        // One pixel larger on each side and filled first, so the shot drawn over it leaves a thin
        // border.
        SDL_Rect frame{x - 1, y - 1, thumbWidth + 2, thumbHeight + 2};
        SDL_FillRect(sheet, &frame, SDL_MapRGBA(sheet->format, 120, 100, 100, 255));
        SDL_Rect into{x, y, thumbWidth, thumbHeight};
        SDL_BlitScaled(shot, nullptr, sheet, &into);
        SDL_FreeSurface(shot);
        if (SDL_Surface* label = labelSurface(entries[i].label, 16)) {
            SDL_Rect at{x, y + thumbHeight + 3, std::min(label->w, thumbWidth), label->h};
            // The source part does the clipping, because SDL_BlitSurface takes only the position
            // from the target rectangle. A long label is cut at the thumbnail's width, not shrunk.
            SDL_Rect part{0, 0, at.w, label->h};
            SDL_BlitSurface(label, &part, sheet, &at);
            SDL_FreeSurface(label);
        }
    }
    if (ok && IMG_SavePNG(sheet, path.c_str()) != 0) {
        *error = path + ": " + IMG_GetError();
        ok = false;
    }
    // Reached after a failed load or save too, so the sheet is freed on each path once it exists.
    SDL_FreeSurface(sheet);
    return ok;
}

}  // namespace screens
