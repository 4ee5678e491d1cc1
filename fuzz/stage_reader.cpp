// Any bytes as a stage file: the reader refuses them or decodes them, never crashes, and what it
// decodes keeps the shape the board relies on.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "stage/StageLint.h"
#include "stage/StageReader.h"

namespace {

// Traps instead of using assert, so the checks also hold in builds with NDEBUG, and a broken rule
// stops the run on the input that caused it.
void require(bool condition) {
    if (!condition) __builtin_trap();
}

// Grids are indexed row first: the outer size is the height and each row's size is the width.
// Every row is measured, so a single short row is caught.
template <class Grid>
void requireShape(const Grid& grid, int width, int height) {
    require(static_cast<int>(grid.size()) == height);
    for (const auto& row : grid) require(static_cast<int>(row.size()) == width);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    rapidjson::Document document;
    // A true result here means the text was refused, which is a proper outcome for arbitrary
    // bytes.
    if (StageReader::parse(text, "stage_1.json", document)) return 0;
    const std::vector<StageFault> faults = StageReader::checkAll(document, "stage_1.json");
    // The two checkers must agree: checkAll() lists no faults exactly when check() reports none.
    require(faults.empty() == !StageReader::check(document, "stage_1.json"));
    if (!faults.empty()) return 0;

    const StageTileData tiles = StageReader::getTileData(document);
    require(tiles.width > 0 && tiles.height > 0);
    const int jelly = StageReader::loadStageJellyCount(document);
    // At most one jelly per tile. Starting the product with 1LL does it in 64 bits, so large
    // dimensions cannot overflow int.
    require(jelly >= 0 && static_cast<long long>(jelly) <= 1LL * tiles.width * tiles.height);
    const StageData stage = StageReader::readStageData(document, 1, [&] { return jelly; });
    require(stage.isValid());
    require(!stage.conditions.empty());
    require(stage.ballTypeCount >= 3 && stage.ballTypeCount <= 6);
    require(stage.scores.size() <= 3);

    const StageTileBackGrid back = StageReader::loadStageTileBackData(document);
    requireShape(back, tiles.width, tiles.height);
    // Indexing by the tile dimensions is sound only because requireShape() has just matched the
    // grid to them.
    for (int row = 0; row < tiles.height; ++row) {
        for (int column = 0; column < tiles.width; ++column) {
            const StageTileBack& cell = back[row][column];
            require(cell.fallType >= 0 && cell.fallType <= 8);
            // The exit's row and column are range-checked before they index the grid. The exit
            // must be of type 8 and carry the same warpId.
            if (cell.fallType == 7) {
                // A paired entrance leads to an exit of its own id.
                require(cell.warpExitRow >= 0 && cell.warpExitRow < tiles.height);
                require(cell.warpExitLine >= 0 && cell.warpExitLine < tiles.width);
                const StageTileBack& exit = back[cell.warpExitRow][cell.warpExitLine];
                require(exit.fallType == 8 && exit.warpId == cell.warpId);
            }
            // An exit may have no entrance, marked by a negative warpEnterRow; only a paired one
            // has its id compared.
            if (cell.fallType == 8 && cell.warpEnterRow >= 0) {
                const StageTileBack& enter = back[cell.warpEnterRow][cell.warpEnterLine];
                require(enter.warpId == cell.warpId);
            }
        }
    }
    requireShape(StageReader::loadStageTileFrontData(document), tiles.width, tiles.height);
    requireShape(StageReader::loadStageBallType(document), tiles.width, tiles.height);
    const StageFrameGrid frames = StageReader::loadStageFrameData(document, back);
    requireShape(frames, tiles.width, tiles.height);
    // Each corner is either empty (-1) or holds one of two values tied to its slot: slot 2 may
    // hold 2 or 6, but never 3.
    for (const auto& row : frames)
        for (const StageFrame& frame : row)
            for (int slot = 0; slot < 4; ++slot)
                require(frame.corners[slot] == -1 || frame.corners[slot] == slot ||
                        frame.corners[slot] == slot + 4);

    // Lint sees only documents that passed the checks above. Its findings are ignored; it just has
    // to finish without crashing.
    StageLint::lintDocument(document, "stage_1.json", 1);
    return 0;
}
