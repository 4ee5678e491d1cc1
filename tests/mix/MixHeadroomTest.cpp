// Stacked effects do not clip: the mixer's output, written by SDL's disk audio driver, stays
// under full scale however many loud sounds play at once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "engine/audio/MixerAudioBackend.h"

namespace {

namespace fs = std::filesystem;

// A WAV file of a square wave at full scale: the loudest a sound can be.
void writeLoudWave(const std::string& path, double seconds) {
    const int rate = 44100;
    const auto frames = static_cast<std::uint32_t>(seconds * rate);
    std::vector<std::int16_t> samples;
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        const std::int16_t value = (frame / 50) % 2 ? 32767 : -32767;
        samples.push_back(value);
        samples.push_back(value);
    }
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::ofstream file(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { file.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { file.write(reinterpret_cast<const char*>(&v), 2); };
    file.write("RIFF", 4);
    u32(36 + dataBytes);
    file.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    file.write("data", 4);
    u32(dataBytes);
    file.write(reinterpret_cast<const char*>(samples.data()), dataBytes);
}

TEST(MixHeadroom, StackedLoudEffectsStayUnderFullScale) {
    char pattern[] = "/tmp/bonbon-mix-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string wave = folder + "/loud.wav", output = folder + "/mix.raw";
    writeLoudWave(wave, 0.6);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    {
        std::string error;
        auto mixer = engine::MixerAudioBackend::open(&error);
        ASSERT_NE(mixer, nullptr) << error;
        // Six at once, as a big cascade sets off: summed they reach six times full scale.
        for (int index = 0; index < 6; ++index)
            ASSERT_GE(mixer->playEffect(wave, false, 1.0f, 0.0f, 1.0f), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    std::ifstream file(output, std::ios::binary);
    std::vector<float> samples((fs::file_size(output)) / sizeof(float));
    file.read(reinterpret_cast<char*>(samples.data()),
              static_cast<long>(samples.size() * sizeof(float)));
    ASSERT_GT(samples.size(), 44100u / 4) << "the disk driver wrote too little to judge";
    float peak = 0.0f;
    std::size_t loud = 0;
    for (float sample : samples) {
        peak = std::max(peak, std::fabs(sample));
        if (std::fabs(sample) > 0.5f) ++loud;
    }
    EXPECT_LT(peak, 1.0f) << "the mix clips";
    // And the sound is still there: limited, not silenced.
    EXPECT_GT(peak, 0.8f);
    EXPECT_GT(loud, samples.size() / 4);
    fs::remove_all(folder);
}

}  // namespace
