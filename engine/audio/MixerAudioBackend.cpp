#include "engine/audio/MixerAudioBackend.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cmath>

namespace engine {

std::unique_ptr<MixerAudioBackend> MixerAudioBackend::open(std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = std::string("audio: ") + SDL_GetError();
        return nullptr;
    }
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        if (error) *error = std::string("audio: ") + Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    Mix_AllocateChannels(16);
    return std::unique_ptr<MixerAudioBackend>(new MixerAudioBackend());
}

MixerAudioBackend::~MixerAudioBackend() {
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
    Mix_Volume(channel, static_cast<int>(std::lround(std::clamp(gain * effectsVolume_, 0.0f, 1.0f) *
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
