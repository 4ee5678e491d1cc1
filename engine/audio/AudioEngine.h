#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine {

// What plays sound. The SDL_mixer back end makes noise; the silent one keeps the same state
// (what is loaded, which track plays, paused or not) without a device, for tests and headless runs.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;

    virtual bool preloadMusic(const std::string& path) = 0;
    virtual bool playMusic(const std::string& path, bool loop) = 0;
    // Stops the music; the loaded track is freed only when release is true.
    virtual void stopMusic(bool release) = 0;
    virtual void pauseMusic() = 0;
    virtual void resumeMusic() = 0;
    virtual bool isMusicPlaying() const = 0;
    virtual void setMusicVolume(float volume) = 0;

    virtual bool preloadEffect(const std::string& path) = 0;
    // Returns a channel id, or -1 when nothing could be played.
    virtual int playEffect(const std::string& path, bool loop, float pitch, float pan,
                           float gain) = 0;
    virtual void stopAllEffects() = 0;
    virtual void unloadEffect(const std::string& path) = 0;
    virtual void setEffectsVolume(float volume) = 0;
};

// One record per thing the silent back end was asked to do, so tests can see what would be heard.
struct AudioEvent {
    std::string action;  // "preloadMusic", "playMusic", "stopMusic", "pauseMusic", "resumeMusic",
                         // "preloadEffect", "playEffect", "stopAllEffects", "unloadEffect"
    std::string path;
    bool loop = false;
};

class SilentAudioBackend : public AudioBackend {
public:
    bool preloadMusic(const std::string& path) override;
    bool playMusic(const std::string& path, bool loop) override;
    void stopMusic(bool release) override;
    void pauseMusic() override;
    void resumeMusic() override;
    bool isMusicPlaying() const override { return playing_ && !paused_; }
    void setMusicVolume(float volume) override { musicVolume_ = volume; }

    bool preloadEffect(const std::string& path) override;
    int playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) override;
    void stopAllEffects() override;
    void unloadEffect(const std::string& path) override;
    void setEffectsVolume(float volume) override { effectsVolume_ = volume; }

    const std::vector<AudioEvent>& events() const { return events_; }
    void clearEvents() { events_.clear(); }
    const std::string& loadedMusic() const { return loadedMusic_; }
    bool isMusicPaused() const { return paused_; }
    float musicVolume() const { return musicVolume_; }
    // How often the current track was started from its beginning.
    int musicStarts() const { return musicStarts_; }
    const std::vector<std::string>& loadedEffects() const { return effects_; }

private:
    std::vector<AudioEvent> events_;
    std::string loadedMusic_;
    bool playing_ = false;
    bool paused_ = false;
    float musicVolume_ = 1;
    float effectsVolume_ = 1;
    int musicStarts_ = 0;
    int nextChannel_ = 0;
    std::vector<std::string> effects_;
};

// The process's audio engine: music (one track at a time) and effects. Paths are asset names
// found through the file search paths. Starts with the SDL_mixer back end when an audio device
// can be opened, else silent; BONBON_AUDIO=silent forces the silent one.
class AudioEngine {
public:
    static AudioEngine& shared();

    // Replaces the back end (the engine owns it). Returns the new one.
    AudioBackend& setBackend(std::unique_ptr<AudioBackend> backend);
    // Switches to a fresh silent back end and returns it.
    SilentAudioBackend& useSilentBackend();
    // Tries to open SDL_mixer; keeps the current back end and returns false when it cannot.
    bool useMixerBackend();
    AudioBackend& backend();
    // Null unless the silent back end is in use.
    SilentAudioBackend* silentBackend();

    void preloadMusic(const std::string& name);
    void playMusic(const std::string& name, bool loop);
    void stopMusic(bool release = false);
    void pauseMusic();
    void resumeMusic();
    bool isMusicPlaying() const;
    void setMusicVolume(float volume);
    float musicVolume() const { return musicVolume_; }

    void preloadEffect(const std::string& name);
    int playEffect(const std::string& name, bool loop = false, float pitch = 1, float pan = 0,
                   float gain = 1);
    void stopAllEffects();
    void unloadEffect(const std::string& name);
    void setEffectsVolume(float volume);

private:
    AudioEngine();
    std::string resolve(const std::string& name) const;

    std::unique_ptr<AudioBackend> backend_;
    float musicVolume_ = 1;
    float effectsVolume_ = 1;
};

}  // namespace engine
