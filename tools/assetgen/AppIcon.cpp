// The desktop's icon of the game: the red candy of the board, at the sizes the icon themes keep.
#include <string>

#include "Generators.h"
#include "Shapes.h"

namespace assetgen {

void generateAppIcon(AssetWriter& writer) {
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        Canvas canvas(size, size);
        paintCandy(canvas, 0, size / 2.0, size / 2.0, size * 0.45);
        writer.writePicture("images/app_icon/bonbon_" + std::to_string(size) + ".png", canvas);
    }
}

}  // namespace assetgen
