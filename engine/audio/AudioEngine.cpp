/*
 * Sends music and effect calls to the one back end it owns, after turning asset names into full
 * paths through the file search paths. The constructor picks the mixer or the silent back end, and
 * setBackend() can swap it later. The engine stores both volumes, so a swapped-in back end starts
 * at them, while loaded tracks and effects are not carried over. The silent back end logs load,
 * play and stop requests and keeps flags in place of a device.
 */
#include "engine/audio/AudioEngine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/audio/MixerAudioBackend.h"
#include "engine/io/FileUtils.h"

namespace engine {

bool SilentAudioBackend::preloadMusic(const std::string& path) {
    events_.push_back({"preloadMusic", path});
    // Loading another track ends the current one, as in the mixer back end, which frees the old
    // track first; the same path again leaves it playing.
    if (loadedMusic_ != path) {
        playing_ = false;
        paused_ = false;
    }
    loadedMusic_ = path;
    return true;
}

bool SilentAudioBackend::playMusic(const std::string& path, bool loop) {
    events_.push_back({"playMusic", path, loop});
    loadedMusic_ = path;
    playing_ = true;
    paused_ = false;
    ++musicStarts_;
    return true;
}

void SilentAudioBackend::stopMusic(bool release) {
    events_.push_back({"stopMusic", release ? "release" : ""});
    playing_ = false;
    paused_ = false;
    if (release) loadedMusic_.clear();
}

void SilentAudioBackend::pauseMusic() {
    events_.push_back({"pauseMusic", loadedMusic_});
    // With no music playing the flag stays false, so isMusicPaused() is true only for a started
    // track.
    if (playing_) paused_ = true;
}

void SilentAudioBackend::resumeMusic() {
    events_.push_back({"resumeMusic", loadedMusic_});
    paused_ = false;
}

bool SilentAudioBackend::preloadEffect(const std::string& path) {
    events_.push_back({"preloadEffect", path});
    if (std::find(effects_.begin(), effects_.end(), path) == effects_.end()) {
        effects_.push_back(path);
    }
    return true;
}

int SilentAudioBackend::playEffect(const std::string& path, bool loop, float, float, float) {
    events_.push_back({"playEffect", path, loop});
    // Ids run 0, 1, 2 and so on, a new one even for the same path.
    return nextChannel_++;
}

void SilentAudioBackend::stopAllEffects() {
    events_.push_back({"stopAllEffects", ""});
}

void SilentAudioBackend::unloadEffect(const std::string& path) {
    events_.push_back({"unloadEffect", path});
    std::erase(effects_, path);
}

AudioEngine& AudioEngine::shared() {
    static AudioEngine engine;
    return engine;
}

AudioEngine::AudioEngine() {
    const char* choice = std::getenv("BONBON_AUDIO");
    if (!(choice && std::strcmp(choice, "silent") == 0)) useMixerBackend();
    // Still null when silent was forced or no device opened; the forwarding methods below do not
    // check for null.
    if (!backend_) backend_ = std::make_unique<SilentAudioBackend>();
}

AudioBackend& AudioEngine::setBackend(std::unique_ptr<AudioBackend> backend) {
    // Destroys the old back end, so references to it or its events end here; the new one must not
    // be null.
    backend_ = std::move(backend);
    backend_->setMusicVolume(musicVolume_);
    backend_->setEffectsVolume(effectsVolume_);
    return *backend_;
}

SilentAudioBackend& AudioEngine::useSilentBackend() {
    return static_cast<SilentAudioBackend&>(setBackend(std::make_unique<SilentAudioBackend>()));
}

bool AudioEngine::useMixerBackend() {
    // Drop the old mixer first: the device can be opened only once.
    if (dynamic_cast<MixerAudioBackend*>(backend_.get())) backend_.reset();
    auto mixer = MixerAudioBackend::open();
    if (!mixer) return false;
    setBackend(std::move(mixer));
    return true;
}

AudioBackend& AudioEngine::backend() {
    return *backend_;
}

SilentAudioBackend* AudioEngine::silentBackend() {
    return dynamic_cast<SilentAudioBackend*>(backend_.get());
}

// A name found nowhere is passed on as given; the back end then fails to load it quietly, as a
// missing sound file is left to the audio engine.
std::string AudioEngine::resolve(const std::string& name) const {
    return FileUtils::shared().fullPathFor(name);
}

void AudioEngine::preloadMusic(const std::string& name) {
    backend_->preloadMusic(resolve(name));
}
void AudioEngine::playMusic(const std::string& name, bool loop) {
    backend_->playMusic(resolve(name), loop);
}
void AudioEngine::stopMusic(bool release) {
    backend_->stopMusic(release);
}
void AudioEngine::pauseMusic() {
    backend_->pauseMusic();
}
void AudioEngine::resumeMusic() {
    backend_->resumeMusic();
}
bool AudioEngine::isMusicPlaying() const {
    return backend_->isMusicPlaying();
}
void AudioEngine::setMusicVolume(float volume) {
    // Stored as given: after 1.5, musicVolume() returns 1.5 though the mixer clamps to 1.
    musicVolume_ = volume;
    backend_->setMusicVolume(volume);
}

void AudioEngine::preloadEffect(const std::string& name) {
    backend_->preloadEffect(resolve(name));
}
int AudioEngine::playEffect(const std::string& name, bool loop, float pitch, float pan,
                            float gain) {
    return backend_->playEffect(resolve(name), loop, pitch, pan, gain);
}
void AudioEngine::stopAllEffects() {
    backend_->stopAllEffects();
}
void AudioEngine::unloadEffect(const std::string& name) {
    // Back ends look effects up by full path, so the name must resolve as it did when the effect
    // was loaded.
    backend_->unloadEffect(resolve(name));
}
void AudioEngine::setEffectsVolume(float volume) {
    // The mixer reads this when an effect starts, so effects already playing keep their level.
    effectsVolume_ = volume;
    backend_->setEffectsVolume(volume);
}

}  // namespace engine
