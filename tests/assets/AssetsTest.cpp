// The generated assets: every name the game asks for exists, pictures and sounds load with the
// libraries the desktop back end uses, and the six ball colours can be told apart.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ui/ParticleSystem.h"

namespace {

namespace fs = std::filesystem;

// The folder the build generated. Names in the manifest are paths relative to it.
const fs::path kAssets = BONBON_ASSETS_DIR;

// Reads in binary, so comparing two results compares the files byte for byte. A file that cannot
// be opened gives an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// What the manifest says about one asset. Which fields are filled depends on the kind, and the
// others stay zero.
struct Entry {
    std::string kind;
    // Pixels, filled for entries whose size is a pair.
    int width = 0, height = 0;
    // File size, filled for entries whose size is a single number.
    long bytes = 0;
    // Playing time, compared with the decoded length of the sounds.
    double seconds = 0;
};

// The manifest, read once for all tests.
const std::map<std::string, Entry>& manifest() {
    // The lambda runs on the first call only, and later calls return the same map. References into
    // it therefore stay valid for the whole run.
    static const std::map<std::string, Entry> entries = [] {
        std::map<std::string, Entry> out;
        rapidjson::Document document;
        const std::string text = readFile(kAssets / "manifest.json");
        document.Parse(text.c_str());
        // An unreadable manifest gives an empty map rather than a crash. Loops over it would then
        // check nothing, so the first test insists that it is not empty.
        if (document.HasParseError() || !document.IsObject() || !document.HasMember("assets"))
            return out;
        for (const auto& item : document["assets"].GetArray()) {
            Entry entry;
            entry.kind = item["kind"].GetString();
            // The size member has two forms: a pair such as [120, 120] gives width and height,
            // while a plain number gives bytes.
            if (item["size"].IsArray()) {
                entry.width = item["size"][0].GetInt();
                entry.height = item["size"][1].GetInt();
            } else {
                entry.bytes = item["size"].GetInt64();
            }
            if (item.HasMember("seconds")) entry.seconds = item["seconds"].GetDouble();
            // If a name is listed twice, the later entry replaces the earlier one.
            out[item["name"].GetString()] = entry;
        }
        return out;
    }();
    return entries;
}

// The names come out in alphabetical order, since they are read from a map. A kind that does not
// occur gives an empty list.
std::vector<std::string> namesOfKind(const std::string& kind) {
    std::vector<std::string> names;
    for (const auto& [name, entry] : manifest())
        if (entry.kind == kind) names.push_back(name);
    return names;
}

// These are also the folder names under images/ball, and the colour test uses the position in this
// array to name the balls it compares.
const char* kColours[] = {"red", "blue", "yellow", "green", "pink", "purple"};

// Every file name the board, its effects, the condition icons and the sound constants ask for,
// written out here independently of the generator.
std::vector<std::pair<std::string, std::string>> requiredNames() {
    std::vector<std::pair<std::string, std::string>> names;
    // Pictures are given by their full path, while the two helpers below add a folder, and for
    // particles also the ending. "hahen/hahen" becomes "particles/hahen/hahen.plist".
    auto image = [&](const std::string& name) { names.emplace_back(name, "image"); };
    auto sound = [&](const std::string& name) { names.emplace_back("sound/" + name, "sound"); };
    auto particle = [&](const std::string& name) {
        names.emplace_back("particles/" + name + ".plist", "particle");
    };
    // Both ends are included: "images/ball/block_" with 1 and 8 asks for block_1.png up to
    // block_8.png. Equal ends give a single name.
    auto series = [&](const std::string& prefix, int first, int last,
                      const std::string& suffix = ".png") {
        for (int i = first; i <= last; ++i) image(prefix + std::to_string(i) + suffix);
    };
    // Six colours with seven forms each make 42 pictures.
    for (const char* colour : kColours)
        for (const char* form :
             {"ball", "ball_b", "ball_h", "ball_v", "ball_c", "ball_s", "effect_line"})
            image(std::string("images/ball/") + colour + "/" + form + ".png");
    for (const char* name : {"bomb_miracle", "item_wheel", "bomb_line", "bomb_circle", "bomb_ll",
                             "bomb_lc", "bomb_cc", "bomb_ml", "bomb_mc", "bomb_mm"})
        image(std::string("images/ball/") + name + ".png");
    series("images/ball/block_", 1, 8);
    series("images/item/item_", 1, 8);
    series("images/play_stage/bg_tile/", 1, 1);
    series("images/play_stage/gimmick_back/", 1, 2);
    series("images/play_stage/gimmick_front/", 1, 2);
    // Continues the series above from 4, so no picture numbered 3 is asked for in this folder.
    series("images/play_stage/gimmick_front/", 4, 7);
    series("images/play_stage/gimmick_front/waffle_", 0, 3);
    series("images/play_stage/gimmick_front/waffle_kemuri_", 0, 5);
    series("images/play_stage/gimmick_fall/", 2, 6);
    series("images/play_stage/gimmick_fall/fall_", 0, 3);
    series("images/play_stage/gimmick_fall/warp_enter_", 0, 5);
    series("images/play_stage/gimmick_fall/warp_exit_", 0, 5);
    series("images/play_stage/frame_line/", 0, 5);
    series("images/play_stage/frame_corner/", 0, 7);
    series("images/effect/kemuri/", 0, 4);
    for (const char* name : {"images/effect/bakudan/circle.png", "images/effect/stick/stick.png",
                             "images/effect/circle/circle.png", "images/effect/line/line.png",
                             "images/effect/miracle/circle.png", "images/play/gauge.png"})
        image(name);
    for (const char* name : {"nice", "juicy", "amazing", "last_bonus", "shuffle"})
        image(std::string("images/message/") + name + ".png");
    for (const char* name : {"bg", "btn_ok", "btn_yes", "btn_cancel", "btn_no"})
        image(std::string("images/modal/simple/") + name + ".png");
    for (const char* name : {"btn_start", "btn_next", "btn_retry", "btn_skip", "btn_close", "star",
                             "star_empty", "arm"})
        image(std::string("images/modal/stage/") + name + ".png");
    for (const char* name : {"btn_spin", "btn_hand", "btn_time", "btn_bakudan"})
        image(std::string("images/modal/continue/") + name + ".png");
    image("images/tutorial/finger.png");
    for (const char* name :
         {"btn_bgm_on", "btn_bgm_off", "btn_se_on", "btn_se_off", "btn_help", "btn_close"})
        image(std::string("images/menu/") + name + ".png");
    for (const char* name : {"images/modal/push/btn_on.png", "images/modal/push/btn_off.png",
                             "images/modal/menu/btn_close.png"})
        image(name);
    // Sounds are written with their ending because the list mixes .mp3 and .aiff files. The sound
    // test further down counts on at least as many different files as there are names here, 36.
    for (const char* name : {"click.mp3",
                             "vanish_ball_0.mp3",
                             "vanish_ball_1.mp3",
                             "vanish_ball_2.mp3",
                             "move_ball.mp3",
                             "change_bomb.mp3",
                             "effect_line.mp3",
                             "effect_circle.mp3",
                             "effect_miracle.mp3",
                             "effect_show.mp3",
                             "vanish_gimmick.mp3",
                             "vanish_drop.mp3",
                             "shuffle.mp3",
                             "congrats.mp3",
                             "message.mp3",
                             "gameover.mp3",
                             "start_play.mp3",
                             "star.mp3",
                             "star_result.mp3",
                             "scratch_select.mp3",
                             "scratch.mp3",
                             "use_item.mp3",
                             "fly_stick.mp3",
                             "fly_ball.mp3",
                             "make_waffle.mp3",
                             "show_modal.mp3",
                             "effect_mm_hide.mp3",
                             "bite.mp3",
                             "bakudan.mp3",
                             "amazing.aiff",
                             "cong.aiff",
                             "juicy.aiff",
                             "last_bonus.aiff",
                             "nice.aiff",
                             "bgm.mp3",
                             "bgm_map.mp3"})
        sound(name);
    for (const char* name : {"warp/warp_bottom1",
                             "warp/warp_bottom2",
                             "warp/warp_up1",
                             "warp/warp_up2",
                             "hahen/hahen",
                             "vanish_ball_circle",
                             "vanish_ball_flash",
                             "ami/ami_1",
                             "ami/ami_2",
                             "jelly/jelly_1",
                             "jelly/jelly_2",
                             "jelly/jelly_3",
                             "change_bomb/change_bomb_1",
                             "change_bomb/change_bomb_2",
                             "circle_bomb/rap1",
                             "circle_bomb/rap2",
                             "circle_bomb/rap3",
                             "miracle/colorbomb_2",
                             "congrats/kamifubuki",
                             "result/star"})
        particle(name);
    // One bubble effect for each ball colour, numbered 0 to 5.
    for (int colour = 0; colour < 6; ++colour)
        particle("vanish_ball_bubble_" + std::to_string(colour));
    return names;
}

// Checks in one direction only: what the game needs must be generated. Extra assets are no failure
// here.
TEST(assets, EveryRequiredNameIsGeneratedWithItsKind) {
    ASSERT_FALSE(manifest().empty()) << "no readable manifest in " << kAssets;
    for (const auto& [name, kind] : requiredNames()) {
        auto it = manifest().find(name);
        // Fatal on failure, because the iterator is used on the next line.
        ASSERT_NE(it, manifest().end()) << name << " is not generated";
        // The name alone is not enough, as an asset listed under the wrong kind would be passed
        // over by the tests that pick their files by kind.
        EXPECT_EQ(it->second.kind, kind) << name;
        EXPECT_TRUE(fs::is_regular_file(kAssets / name)) << name;
    }
}

// Compares both ways: each listed file must exist, and each file in the three generated folders
// must be listed.
TEST(assets, ManifestMatchesTheFilesOnDisk) {
    for (const auto& [name, entry] : manifest()) {
        const fs::path path = kAssets / name;
        // Must be fatal, since fs::file_size throws for a missing file.
        ASSERT_TRUE(fs::is_regular_file(path)) << name;
        // For pictures the manifest holds pixels instead of bytes, and the picture test compares
        // those.
        if (entry.kind != "image") {
            EXPECT_EQ(long(fs::file_size(path)), entry.bytes) << name;
        }
        // A leftover with this ending would mean that a file was not finished or not renamed.
        EXPECT_FALSE(fs::exists(path.string() + ".tmp")) << name << " left a temporary file";
    }
    // Nothing generated goes unlisted (other parts of the build add fonts and tables beside).
    for (const char* folder : {"images", "sound", "particles"}) {
        for (const auto& file : fs::recursive_directory_iterator(kAssets / folder)) {
            if (!file.is_regular_file()) continue;
            // generic_string writes forward slashes on every platform, which is how the manifest
            // spells its names.
            const std::string name = fs::relative(file.path(), kAssets).generic_string();
            EXPECT_TRUE(manifest().count(name)) << name << " is not in the manifest";
        }
    }
}

// A decoded picture. A width of 0 means that it could not be loaded.
struct Rgba {
    std::vector<uint8_t> pixels;  // RGBA, row by row
    int width = 0, height = 0;
};

// Returns an empty picture on failure, so the caller can report the name together with the SDL
// error.
Rgba loadPicture(const std::string& name) {
    Rgba out;
    SDL_Surface* loaded = IMG_Load((kAssets / name).c_str());
    if (!loaded) return out;
    // Brings every file format to the same four bytes per pixel, red, green, blue, alpha in memory
    // order on any machine. The result is a new surface, so the loaded one can be freed at once.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return out;
    out.width = rgba->w;
    out.height = rgba->h;
    out.pixels.resize(size_t(rgba->w) * rgba->h * 4);
    // Copies row by row because a surface may pad its rows: pitch can be larger than width times
    // 4, and the padding must not end up among the pixels.
    for (int y = 0; y < rgba->h; ++y)
        std::copy_n(static_cast<uint8_t*>(rgba->pixels) + y * rgba->pitch, rgba->w * 4,
                    out.pixels.data() + size_t(y) * rgba->w * 4);
    SDL_FreeSurface(rgba);
    return out;
}

// Compares each picture with the manifest and, for the families listed, with the size the board
// expects. A wrong size that the generator also wrote into the manifest is caught only by the
// second check.
TEST(assets, PicturesLoadWithSdlImageAtTheirDesignSizes) {
    // IMG_Init returns the formats that are ready as bits, so the PNG bit is picked out.
    ASSERT_NE(IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG, 0) << IMG_GetError();
    // Design sizes the board lays out with: balls 120, cells 70, frame pieces 86.
    const std::vector<std::pair<std::string, int>> families = {
        {"images/ball/", 120},
        {"images/item/item_", 120},
        {"images/play_stage/bg_tile/", 70},
        {"images/play_stage/gimmick_back/", 70},
        {"images/play_stage/gimmick_front/", 70},
        {"images/play_stage/frame_line/", 86},
        {"images/play_stage/frame_corner/", 86}};
    int checked = 0;
    for (const std::string& name : namesOfKind("image")) {
        Rgba picture = loadPicture(name);
        ASSERT_GT(picture.width, 0) << name << ": " << IMG_GetError();
        // The name came from the manifest, so at() finds it.
        const Entry& entry = manifest().at(name);
        EXPECT_EQ(picture.width, entry.width) << name;
        EXPECT_EQ(picture.height, entry.height) << name;
        for (const auto& [prefix, size] : families) {
            // rfind with position 0 matches only at the start of the name, so this is a prefix
            // test. The effect_line pictures lie in the ball folders but have a size of their own.
            if (name.rfind(prefix, 0) != 0 || name.find("effect_line") != std::string::npos)
                continue;
            EXPECT_EQ(picture.width, size) << name;
            EXPECT_EQ(picture.height, size) << name;
        }
        // Not blank: some pixel is visible (but for the list spacers, clear by design).
        if (name.find("/spacer") != std::string::npos) {
            // Counted before moving on, so spacers are part of the total checked below.
            ++checked;
            continue;
        }
        bool visible = false;
        // Starts at the first alpha byte and moves a pixel at a time, stopping at the first hit.
        // Above 32 of 255, roughly an eighth of full opacity, counts as visible.
        for (size_t i = 3; i < picture.pixels.size() && !visible; i += 4)
            visible = picture.pixels[i] > 32;
        EXPECT_TRUE(visible) << name << " is empty";
        ++checked;
    }
    // Without a lower limit, a nearly empty manifest would pass by checking almost nothing.
    EXPECT_GT(checked, 100);
    IMG_Quit();
}

// What distinguishes a ball: its mean hue and the silhouette it covers.
struct BallLook {
    // From 0 up to but not including 360, and 0 when no pixel was coloured enough to count.
    double hue = 0;                // degrees
    // One flag per pixel, row by row, so two silhouettes can be compared by index only if their
    // pictures have the same size.
    std::vector<bool> silhouette;  // alpha above half
};

// Finds the mean hue by adding up directions on the colour circle. A plain average would fail
// around red: 350 and 10 degrees would give 180, while the directions give 0.
BallLook lookOf(const Rgba& picture) {
    BallLook look;
    double x = 0, y = 0;
    for (size_t i = 0; i + 3 < picture.pixels.size(); i += 4) {
        const double r = picture.pixels[i] / 255.0, g = picture.pixels[i + 1] / 255.0,
                     b = picture.pixels[i + 2] / 255.0, a = picture.pixels[i + 3] / 255.0;
        // Recorded before the filter below, so each pixel has its flag even when its colour is
        // ignored.
        look.silhouette.push_back(a > 0.5);
        const double max = std::max({r, g, b}), min = std::min({r, g, b});
        // Leaves out soft edges and greyish pixels, such as white highlights, whose hue says
        // little. It also keeps the divisions below away from zero, since pure grey has max equal
        // to min.
        if (a < 0.9 || max - min < 0.25) continue;
        double hue;
        // Hue in sixths of the circle, counted from red. Pure blue gives (0 - 0) / 1 + 4 = 4,
        // which is 240 degrees. In the red branch, adding 6 and wrapping avoids negative values:
        // red 1, green 0, blue 0.5 gives 5.5, or 330 degrees.
        if (max == r)
            hue = std::fmod((g - b) / (max - min) + 6, 6.0);
        else if (max == g)
            hue = (b - r) / (max - min) + 2;
        else
            hue = (r - g) / (max - min) + 4;
        // A sixth of the circle is pi / 3. Strong colours get more weight than pale ones.
        const double angle = hue * M_PI / 3, weight = max - min;
        x += std::cos(angle) * weight;
        y += std::sin(angle) * weight;
    }
    // atan2 answers between -180 and 180 degrees, and adding 360 before the remainder moves this
    // to the range 0 to 360.
    look.hue = std::fmod(std::atan2(y, x) * 180 / M_PI + 360, 360.0);
    return look;
}

// Colour alone would not be enough for players who see colours poorly, so each of the 15 pairs
// must differ both in hue and in outline.
TEST(assets, TheSixBallColoursDifferInHueAndInShape) {
    std::vector<BallLook> looks;
    for (const char* colour : kColours) {
        Rgba picture = loadPicture(std::string("images/ball/") + colour + "/ball.png");
        // The silhouettes are compared by index below, so the pictures have to agree in size.
        ASSERT_EQ(picture.width, 120) << colour;
        looks.push_back(lookOf(picture));
    }
    for (size_t a = 0; a < looks.size(); ++a)
        for (size_t b = a + 1; b < looks.size(); ++b) {
            double difference = std::fabs(looks[a].hue - looks[b].hue);
            // Goes the short way round the circle: hues of 350 and 10 differ by 340 one way and by
            // 20 the other. That pair would fail, as more than 20 is required.
            difference = std::min(difference, 360 - difference);
            EXPECT_GT(difference, 20)
                << kColours[a] << " and " << kColours[b] << " look alike in colour";
            // Shapes differ too: the silhouettes overlap by well under their union.
            int both = 0, either = 0;
            // Counts the pixels covered by both balls and those covered by at least one.
            for (size_t i = 0; i < looks[a].silhouette.size(); ++i) {
                both += looks[a].silhouette[i] && looks[b].silhouette[i];
                either += looks[a].silhouette[i] || looks[b].silhouette[i];
            }
            // Shared area divided by total area: 6000 shared of 8000 covered gives 0.75 and
            // passes, while equal shapes give 1. Two blank pictures give 0 / 0, which is not a
            // number and fails the comparison.
            EXPECT_LT(double(both) / either, 0.85)
                << kColours[a] << " and " << kColours[b] << " share a shape";
        }
}

// Decodes each sound as the game's library would and looks for three faults: silence, a wrong
// length, and two names with the same content.
TEST(assets, SoundsLoadWithSdlMixerAndAreDistinct) {
    // Set before SDL_Init, which picks the driver. The dummy driver needs no sound hardware, so
    // the test also runs on a build machine.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    Mix_Init(MIX_INIT_MP3);
    ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024), 0) << Mix_GetError();
    int rate = 0, channels = 0;
    Uint16 format = 0;
    // The device may open with other values than those asked for, and the length calculation below
    // needs the real ones.
    ASSERT_NE(Mix_QuerySpec(&rate, &format, &channels), 0);
    // The samples are read as 16-bit integers below, so any other format would be misread.
    ASSERT_EQ(format, AUDIO_S16SYS);
    std::map<std::string, std::string> byContent;
    for (const std::string& name : namesOfKind("sound")) {
        // Despite its name, this call also decodes the MP3 and AIFF files, and converts them to
        // the device format.
        Mix_Chunk* chunk = Mix_LoadWAV((kAssets / name).c_str());
        ASSERT_NE(chunk, nullptr) << name << ": " << Mix_GetError();
        // The length is in bytes, with two bytes per sample. Both stereo channels are counted,
        // which is why the duration below divides by the channel count.
        const size_t samples = chunk->alen / 2;
        const auto* pcm = reinterpret_cast<const int16_t*>(chunk->abuf);
        int peak = 0;
        // Widened to int before abs, because -32768 has no positive counterpart in 16 bits.
        for (size_t i = 0; i < samples; ++i) peak = std::max(peak, std::abs(int(pcm[i])));
        // The largest possible value is 32768, so the loudest moment must reach about a quarter of
        // it.
        EXPECT_GT(peak, 8000) << name << " is nearly silent";
        // The decoded length matches what was synthesized (MP3 adds at most a few frames).
        const double seconds = double(samples) / channels / rate;
        // An MP3 frame of 1152 samples lasts about 0.026 s at 44100 Hz, so the tolerance leaves
        // room for four of them.
        EXPECT_NEAR(seconds, manifest().at(name).seconds, 0.12) << name;
        // The samples belong to the chunk, so it is freed only after the last look at them.
        Mix_FreeChunk(chunk);
        const std::string bytes = readFile(kAssets / name);
        // The file's content is the key. When it is already there, emplace leaves the map as it
        // was and points to the earlier sound, whose name then appears in the message.
        auto [it, fresh] = byContent.emplace(bytes, name);
        EXPECT_TRUE(fresh) << name << " is the same file as " << it->second;
    }
    // The number of sounds that requiredNames asks for.
    EXPECT_GE(byContent.size(), 36u);
    // The two tunes are played as music (streamed), not as effects.
    for (const char* name : {"sound/bgm.mp3", "sound/bgm_map.mp3"}) {
        // Music goes through another loader than the effects above, so a file accepted there could
        // still fail here.
        Mix_Music* music = Mix_LoadMUS((kAssets / name).c_str());
        EXPECT_NE(music, nullptr) << name << ": " << Mix_GetError();
        if (music) Mix_FreeMusic(music);
    }
    Mix_CloseAudio();
    Mix_Quit();
    SDL_Quit();
}

// Checks the raw JSON first and then hands the same text to the engine's reader. The first part is
// needed because a misspelled member would be skipped by the reader without an error.
TEST(assets, ParticleFilesUseOnlyTheEngineKeysAndNameTheirPictures) {
    // The members the engine's particle reader understands; anything else would be ignored there.
    const std::set<std::string> known = {"texture",
                                         "blend",
                                         "positionType",
                                         "maxParticles",
                                         "duration",
                                         "emissionRate",
                                         "life",
                                         "lifeVariance",
                                         "angle",
                                         "angleVariance",
                                         "speed",
                                         "speedVariance",
                                         "gravity",
                                         "radialAcceleration",
                                         "radialAccelerationVariance",
                                         "tangentialAcceleration",
                                         "tangentialAccelerationVariance",
                                         "positionVariance",
                                         "startSize",
                                         "startSizeVariance",
                                         "endSize",
                                         "endSizeVariance",
                                         "startSpin",
                                         "startSpinVariance",
                                         "endSpin",
                                         "endSpinVariance",
                                         "startColor",
                                         "startColorVariance",
                                         "endColor",
                                         "endColorVariance"};
    for (const std::string& name : namesOfKind("particle")) {
        rapidjson::Document emitter;
        const std::string text = readFile(kAssets / name);
        emitter.Parse(text.c_str());
        // The files end in .plist but contain JSON. This has to be fatal, since nothing below can
        // be read from a broken document.
        ASSERT_FALSE(emitter.HasParseError()) << name << " is not JSON";
        ASSERT_TRUE(emitter.IsObject()) << name;
        for (const auto& member : emitter.GetObject())
            EXPECT_TRUE(known.count(member.name.GetString()))
                << name << ": unknown member " << member.name.GetString();
        // RapidJSON's operator[] requires the member to exist, so the members read from here on
        // are mandatory in each file.
        const std::string texture = emitter["texture"].GetString();
        // The picture is named by its path from the assets folder, the same form as the manifest's
        // keys.
        ASSERT_TRUE(manifest().count(texture)) << name << " names the missing picture " << texture;
        EXPECT_EQ(manifest().at(texture).kind, "image") << name;
        const std::string blend = emitter["blend"].GetString();
        EXPECT_TRUE(blend == "additive" || blend == "normal") << name;
        const double maxParticles = emitter["maxParticles"].GetDouble();
        EXPECT_TRUE(maxParticles >= 1 && maxParticles <= 10000) << name;
        // Every particle lives, and something is emitted.
        EXPECT_GT(emitter["life"].GetDouble() - emitter["lifeVariance"].GetDouble(), 0) << name;
        EXPECT_GT(emitter["emissionRate"].GetDouble(), 0) << name;
        for (const char* variance :
             {"lifeVariance", "speedVariance", "startSizeVariance", "endSizeVariance",
              "angleVariance", "startSpinVariance", "endSpinVariance"})
            EXPECT_GE(emitter[variance].GetDouble(), 0) << name << " " << variance;
        // The smallest size a particle can start with: a start size of 10 with a variance of 4
        // gives 6. Below zero there would be nothing to draw.
        EXPECT_GE(emitter["startSize"].GetDouble() - emitter["startSizeVariance"].GetDouble(), 0)
            << name;
        for (const char* colour : {"startColor", "endColor"}) {
            // Four components, each a fraction from 0 to 1 rather than a byte from 0 to 255.
            ASSERT_EQ(emitter[colour].Size(), 4u) << name;
            for (const auto& component : emitter[colour].GetArray())
                EXPECT_TRUE(component.GetDouble() >= 0 && component.GetDouble() <= 1)
                    << name << " " << colour;
        }
        // The engine's own reader takes it.
        engine::ParticleConfig config;
        std::string error;
        // On failure the reader's own message is printed with the file name.
        EXPECT_TRUE(engine::ParticleConfig::parse(text, &config, &error)) << name << ": " << error;
        EXPECT_EQ(config.texture, texture) << name;
        // Only the warp portals and the world map's lasting sparkles emit until they are
        // stopped; every effect finishes by itself.
        const bool endless = emitter["duration"].GetDouble() < 0;
        // A negative duration means the effect runs until it is stopped. Comparing the two
        // booleans checks both directions: a warp effect that ended by itself would fail, and so
        // would an ordinary effect that never ended.
        EXPECT_EQ(endless,
                  name.rfind("particles/warp/", 0) == 0 || name.rfind("particles/map/", 0) == 0)
            << name;
    }
}

// Runs the generator as a separate program, once into an empty folder and once with an argument it
// does not know.
TEST(assets, TheGeneratorIsDeterministicAndRejectsBadArguments) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const fs::path scratch =
        fs::temp_directory_path() / ("bonbon-assetgen-" + std::to_string(getpid()));
    // Clears what an interrupted run with the same id may have left, so only fresh files are
    // compared.
    fs::remove_all(scratch);
    const std::string generator = BONBON_ASSETGEN;
    ASSERT_EQ(std::system((generator + " --out " + scratch.string()).c_str()), 0);
    // An equal manifest means equal names, sizes and lengths throughout. The loop below then
    // compares one file of each kind byte for byte, which sizes alone could not prove.
    EXPECT_EQ(readFile(scratch / "manifest.json"), readFile(kAssets / "manifest.json"));
    for (const char* name :
         {"images/ball/red/ball.png", "sound/vanish_ball_2.mp3", "particles/hahen/hahen.plist"})
        EXPECT_EQ(readFile(scratch / name), readFile(kAssets / name)) << name;
    fs::remove_all(scratch);
    // The error message is expected here, so it is kept out of the test output.
    const int status = std::system((generator + " --bogus 2>/dev/null").c_str());
    // std::system returns a wait status, not the exit code itself. The code can be taken out only
    // if the program ended normally and was not killed by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
