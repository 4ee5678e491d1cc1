/*
 * Checks audio playback at three levels: the silent backend's bookkeeping, the shared engine's
 * forwarding of calls to a backend, and real decoding through the mixer. The silent backend keeps
 * state and a list of events, which lets the first two tests run without a device. The mixer test
 * generates its own WAV file and plays it on SDL's dummy driver, and it is skipped if no device
 * opens.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/MixerAudioBackend.h"

namespace {

// A short 16-bit mono sine tone, so the mixer has a real file to decode.
std::string writeTone(const std::string& name, double seconds) {
    // Builds the WAV header by hand. Two seconds make 44100 samples, or 88200 bytes of data.
    const int rate = 22050;
    const int samples = static_cast<int>(rate * seconds);
    std::vector<std::int16_t> pcm(samples);
    for (int i = 0; i < samples; ++i) pcm[i] = static_cast<std::int16_t>(8000 * std::sin(i * 0.1));
    const auto path = std::filesystem::temp_directory_path() / name;
    std::ofstream out(path, std::ios::binary);
    // Writes the value's bytes as they lie in memory. WAV fields are little-endian, so this suits
    // a little-endian host.
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const std::uint32_t bytes = samples * 2;
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    // Format 1 is plain PCM, and the next 1 is the channel count.
    u16(1);
    u16(1);
    u32(rate);
    // Bytes per second: 22050 samples of 2 bytes each.
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(pcm.data()), bytes);
    return path.string();
}

TEST(SilentAudioBackendTest, KeepsTheStateAPlayerWouldHear) {
    engine::SilentAudioBackend silent;
    silent.preloadMusic("a.mp3");
    EXPECT_FALSE(silent.isMusicPlaying());
    silent.playMusic("a.mp3", true);
    EXPECT_TRUE(silent.isMusicPlaying());
    silent.pauseMusic();
    EXPECT_FALSE(silent.isMusicPlaying());
    EXPECT_TRUE(silent.isMusicPaused());
    silent.resumeMusic();
    EXPECT_TRUE(silent.isMusicPlaying());
    silent.stopMusic(false);
    EXPECT_FALSE(silent.isMusicPlaying());
    EXPECT_EQ(silent.loadedMusic(), "a.mp3");  // stopped, not released
    silent.stopMusic(true);
    EXPECT_EQ(silent.loadedMusic(), "");
    // Resuming does not count as a start, so only the one playMusic call is counted.
    EXPECT_EQ(silent.musicStarts(), 1);

    silent.preloadEffect("e.mp3");
    silent.preloadEffect("e.mp3");
    // Preloading a path twice keeps one entry, so a single unload removes it.
    EXPECT_EQ(silent.loadedEffects().size(), 1u);
    silent.unloadEffect("e.mp3");
    EXPECT_TRUE(silent.loadedEffects().empty());
}

TEST(AudioEngineTest, SilentBackendCanBeForcedAndReceivesCalls) {
    auto& engine = engine::AudioEngine::shared();
    auto& silent = engine.useSilentBackend();
    engine.setMusicVolume(0.2f);
    EXPECT_FLOAT_EQ(silent.musicVolume(), 0.2f);
    engine.playMusic("sound/bgm.mp3", true);
    engine.playEffect("sound/click.mp3");
    // Setting the volume records no event, so the two play calls are the only entries.
    ASSERT_EQ(silent.events().size(), 2u);
    EXPECT_EQ(silent.events()[0].action, "playMusic");
    EXPECT_TRUE(silent.events()[0].loop);
    EXPECT_EQ(silent.events()[1].action, "playEffect");
    EXPECT_EQ(silent.events()[1].path, "sound/click.mp3");
}

TEST(MixerAudioBackendTest, PlaysMusicAndEffectsOnTheDummyDevice) {
    // The dummy driver consumes audio without a sound card, so the mixer path runs anywhere.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    auto mixer = engine::MixerAudioBackend::open(&error);
    if (!mixer) GTEST_SKIP() << "no audio device: " << error;
    const std::string tone = writeTone("bonbon-tone.wav", 2.0);
    // Looping keeps the two-second tone from running out during the checks.
    ASSERT_TRUE(mixer->playMusic(tone, true));
    EXPECT_TRUE(mixer->isMusicPlaying());
    mixer->pauseMusic();
    EXPECT_FALSE(mixer->isMusicPlaying());
    mixer->resumeMusic();
    EXPECT_TRUE(mixer->isMusicPlaying());
    mixer->stopMusic(false);
    EXPECT_FALSE(mixer->isMusicPlaying());

    EXPECT_GE(mixer->playEffect(tone, false, 1, 0, 1), 0);
    // A file that can't be loaded gives -1, where a started effect gives an id of zero or more.
    EXPECT_EQ(mixer->playEffect("/nonexistent/sound.mp3", false, 1, 0, 1), -1);
    mixer->unloadEffect(tone);  // while it plays: must stop it first, not crash
    EXPECT_FALSE(mixer->playMusic("/nonexistent/music.mp3", true));
}

}  // namespace
