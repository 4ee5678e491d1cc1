#include "engine/audio/MixerAudioBackend.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace engine {

namespace {

// The mix is made in floats, which the mixer sums without clamping, so that stacked effects can
// be brought back under full scale here instead of being clipped: a peak limiter that cuts the
// gain at once where the sum would pass kCeiling and lets it recover over kRelease seconds.
constexpr float kCeiling = 0.89f;  // -1 dB, the level the sounds themselves are made to
constexpr float kRelease = 0.25f;
constexpr int kRate = 44100;
// Each effect plays a little below its own level: most stacks then pass without limiting.
constexpr float kEffectHeadroom = 0.7f;

struct Limiter {
    float gain = 1.0f;
    int channels = 2;
    float recovery = 1.0f - std::exp(-1.0f / (kRelease * kRate));
};
Limiter limiter;

void limit(void* state, Uint8* stream, int length) {
    Limiter& self = *static_cast<Limiter*>(state);
    float* samples = reinterpret_cast<float*>(stream);
    const int count = length / static_cast<int>(sizeof(float));
    for (int frame = 0; frame + self.channels <= count; frame += self.channels) {
        float peak = 0.0f;
        for (int channel = 0; channel < self.channels; ++channel)
            peak = std::max(peak, std::fabs(samples[frame + channel]));
        const float needed = peak > kCeiling ? kCeiling / peak : 1.0f;
        self.gain = needed < self.gain ? needed : self.gain + (1.0f - self.gain) * self.recovery;
        self.gain = std::min(self.gain, needed);
        for (int channel = 0; channel < self.channels; ++channel)
            samples[frame + channel] *= self.gain;
    }
}

}  // namespace

namespace {

// Probing ALSA on a machine without a sound card (a build server, Xvfb) fills the terminal with
// ALSA's own complaints before SDL gives up. With no card and no sound server there is nothing
// to open, so nothing is probed; a driver named in SDL_AUDIODRIVER is always tried.
bool hasSoundOutput() {
    if (std::getenv("SDL_AUDIODRIVER")) return true;
    std::ifstream cards("/proc/asound/cards");
    std::string first;
    if (cards && std::getline(cards, first) && first.find("no soundcards") == std::string::npos &&
        !first.empty())
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime) return false;
    std::error_code failed;
    for (const char* socket : {"/pulse/native", "/pipewire-0"})
        if (std::filesystem::exists(std::string(runtime) + socket, failed)) return true;
    return false;
}

}  // namespace

std::unique_ptr<MixerAudioBackend> MixerAudioBackend::open(std::string* error) {
    if (!hasSoundOutput()) {
        if (error) *error = "audio: no sound card and no sound server";
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = std::string("audio: ") + SDL_GetError();
        return nullptr;
    }
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    if (Mix_OpenAudio(kRate, AUDIO_F32SYS, 2, 1024) != 0) {
        if (error) *error = std::string("audio: ") + Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    int rate = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    // Only a float mix carries the peaks past full scale for the limiter to bring back.
    if (format == AUDIO_F32SYS) {
        limiter = Limiter{};
        limiter.channels = std::max(1, channels);
        Mix_SetPostMix(limit, &limiter);
    }
    Mix_AllocateChannels(16);
    return std::unique_ptr<MixerAudioBackend>(new MixerAudioBackend());
}

MixerAudioBackend::~MixerAudioBackend() {
    Mix_SetPostMix(nullptr, nullptr);
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    if (music_) Mix_FreeMusic(music_);
    for (auto& [path, chunk] : chunks_) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool MixerAudioBackend::preloadMusic(const std::string& path) {
    if (music_ && musicPath_ == path) return true;
    if (music_) {
        Mix_HaltMusic();
        Mix_FreeMusic(music_);
        music_ = nullptr;
        musicPath_.clear();
    }
    music_ = Mix_LoadMUS(path.c_str());
    if (!music_) return false;
    musicPath_ = path;
    return true;
}

bool MixerAudioBackend::playMusic(const std::string& path, bool loop) {
    if (!preloadMusic(path)) return false;
    return Mix_PlayMusic(music_, loop ? -1 : 1) == 0;
}

void MixerAudioBackend::stopMusic(bool release) {
    Mix_HaltMusic();
    if (release && music_) {
        Mix_FreeMusic(music_);
        music_ = nullptr;
        musicPath_.clear();
    }
}

void MixerAudioBackend::pauseMusic() {
    Mix_PauseMusic();
}
void MixerAudioBackend::resumeMusic() {
    Mix_ResumeMusic();
}

bool MixerAudioBackend::isMusicPlaying() const {
    return Mix_PlayingMusic() != 0 && Mix_PausedMusic() == 0;
}

void MixerAudioBackend::setMusicVolume(float volume) {
    Mix_VolumeMusic(static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
}

Mix_Chunk* MixerAudioBackend::chunk(const std::string& path) {
    auto found = chunks_.find(path);
    if (found != chunks_.end()) return found->second;
    Mix_Chunk* loaded = Mix_LoadWAV(path.c_str());
    if (loaded) chunks_[path] = loaded;
    return loaded;
}

bool MixerAudioBackend::preloadEffect(const std::string& path) {
    return chunk(path) != nullptr;
}

int MixerAudioBackend::playEffect(const std::string& path, bool loop, float, float pan,
                                  float gain) {
    Mix_Chunk* sound = chunk(path);
    if (!sound) return -1;
    const int channel = Mix_PlayChannel(-1, sound, loop ? -1 : 0);
    if (channel < 0) return -1;
    Mix_Volume(channel, static_cast<int>(std::lround(
                            std::clamp(gain * effectsVolume_ * kEffectHeadroom, 0.0f, 1.0f) *
                            MIX_MAX_VOLUME)));
    const float p = std::clamp(pan, -1.0f, 1.0f);
    Mix_SetPanning(channel, static_cast<Uint8>(std::lround(255 * std::min(1.0f, 1 - p))),
                   static_cast<Uint8>(std::lround(255 * std::min(1.0f, 1 + p))));
    return channel;
}

void MixerAudioBackend::stopAllEffects() {
    Mix_HaltChannel(-1);
}

void MixerAudioBackend::unloadEffect(const std::string& path) {
    auto found = chunks_.find(path);
    if (found == chunks_.end()) return;
    // A chunk must not be freed while a channel still plays it.
    for (int channel = 0; channel < Mix_AllocateChannels(-1); ++channel) {
        if (Mix_GetChunk(channel) == found->second && Mix_Playing(channel))
            Mix_HaltChannel(channel);
    }
    Mix_FreeChunk(found->second);
    chunks_.erase(found);
}

}  // namespace engine
