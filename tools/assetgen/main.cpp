// bonbon-assetgen: draws the game's pictures, synthesizes its sounds and writes its particle
// files below one folder, then lists them all in manifest.json.
//
//   bonbon-assetgen --out DIR [--sheet PNG] [--preview PNG] [--particle-sheet PNG] [--sound-sheet
//   PNG]
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "ContactSheet.h"
#include "Generators.h"
#include "cli/Progress.h"

// Returns 2 for a command line it can't use, 1 when a later step reports failure, and 0 otherwise.
int main(int argc, char** argv) {
    std::string out, sheet, preview, particleSheet, soundSheet;
    for (int i = 1; i < argc; ++i) {
        // Takes the word after the option and moves i onto it, so the loop doesn't read the value
        // as an option. With "--out" as the last word, i + 1 equals argc, nothing is taken and the
        // usage text follows.
        auto value = [&](std::string& target) {
            if (i + 1 >= argc) return false;
            target = argv[++i];
            return true;
        };
        bool ok = true;
        if (std::strcmp(argv[i], "--out") == 0)
            ok = value(out);
        else if (std::strcmp(argv[i], "--sheet") == 0)
            ok = value(sheet);
        else if (std::strcmp(argv[i], "--preview") == 0)
            ok = value(preview);
        else if (std::strcmp(argv[i], "--particle-sheet") == 0)
            ok = value(particleSheet);
        else if (std::strcmp(argv[i], "--sound-sheet") == 0)
            ok = value(soundSheet);
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr,
                         "usage: bonbon-assetgen --out DIR [--sheet PNG] [--preview PNG] "
                         "[--particle-sheet PNG] [--sound-sheet PNG]\n");
            return 2;
        }
    }
    if (out.empty()) {
        std::fprintf(stderr,
                     "usage: bonbon-assetgen --out DIR [--sheet PNG] [--preview PNG] "
                     "[--particle-sheet PNG] [--sound-sheet PNG]\n");
        return 2;
    }

    // One writer is shared by reference with the tasks below. It is declared before their futures,
    // so it outlives them even on an early exit: a future from std::async waits for its task when
    // destroyed.
    assetgen::AssetWriter writer(out);
    // The groups are independent; running them side by side keeps the build quick.
    const std::vector<std::function<void(assetgen::AssetWriter&)>> groups = {
        assetgen::generateSounds,          assetgen::generateBalls,
        assetgen::generateBoard,           assetgen::generateEffects,
        assetgen::generateItems,           assetgen::generateHud,
        assetgen::generateModals,          assetgen::generateMenuModals,
        assetgen::generateParticles,       assetgen::generateStageModals,
        assetgen::generatePlayScene,       assetgen::generateOnlineModals,
        assetgen::generateWorldMaps,       assetgen::generateStageSelect,
        assetgen::generateTitleAndLoading, assetgen::generateAppIcon,
        assetgen::generateSkeletons,
    };
    std::vector<std::future<void>> running;
    // Without std::launch::async the library could put a group off until get() and run it on this
    // thread, one after another.
    for (const auto& group : groups)
        running.push_back(std::async(std::launch::async, [&writer, group] { group(writer); }));
    {
        cli::Progress progress("assetgen", static_cast<long>(running.size()));
        long done = 0;
        for (auto& task : running) {
            // Waits in launch order, so a finished group is counted only once those before it are
            // done. get() also rethrows what its group threw.
            task.get();
            progress.update(++done);
        }
    }

    // From here the steps run one at a time, after the groups have ended. The first to return
    // false ends the run, so the manifest is written only after both calls before it succeed.
    if (!assetgen::writeTileSheets(writer)) return 1;
    if (!assetgen::writeLessons(writer)) return 1;
    if (!writer.writeManifest()) return 1;
    if (!sheet.empty() && !assetgen::writeContactSheet(writer, sheet)) return 1;
    if (!preview.empty() && !assetgen::writeBoardPreview(writer, preview)) return 1;
    if (!particleSheet.empty() && !assetgen::writeParticleSheet(writer, particleSheet)) return 1;
    if (!soundSheet.empty() && !assetgen::writeSoundSheet(soundSheet)) return 1;
    // Let cairo and fontconfig free their caches, so leak checkers see a clean exit.
    cairo_debug_reset_static_data();
    // Comes after cairo's reset, because cairo's font caches can hold fontconfig objects.
    FcFini();
    // The groups return nothing, so the writer is asked whether anything failed.
    return writer.failed() ? 1 : 0;
}
