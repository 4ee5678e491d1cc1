#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/audio/AudioEngine.h"

struct _Mix_Music;
struct Mix_Chunk;

namespace engine {

// Sound through SDL_mixer. Pitch is not supported by the mixer and is ignored.
class MixerAudioBackend : public AudioBackend {
public:
    // Opens the audio device; null (with the reason) when there is none.
    static std::unique_ptr<MixerAudioBackend> open(std::string* error = nullptr);
    ~MixerAudioBackend() override;

    bool preloadMusic(const std::string& path) override;
    bool playMusic(const std::string& path, bool loop) override;
    void stopMusic(bool release) override;
    void pauseMusic() override;
    void resumeMusic() override;
    bool isMusicPlaying() const override;
    void setMusicVolume(float volume) override;

    bool preloadEffect(const std::string& path) override;
    int playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) override;
    void stopAllEffects() override;
    void unloadEffect(const std::string& path) override;
    void setEffectsVolume(float volume) override { effectsVolume_ = volume; }

private:
    MixerAudioBackend() = default;
    Mix_Chunk* chunk(const std::string& path);

    _Mix_Music* music_ = nullptr;
    std::string musicPath_;
    std::map<std::string, Mix_Chunk*> chunks_;
    float effectsVolume_ = 1;
};

}  // namespace engine
