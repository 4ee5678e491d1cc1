/*
 * Passes music and effects to the audio engine, subject to two switches that are read from the
 * settings store once and kept in members. The setters write the store and the member together, so
 * the two agree. currentBgm_ names the chosen track and decides whether playBgm resumes or starts
 * over.
 */
#include "Libs/SoundManager.h"

#include "engine/audio/AudioEngine.h"
#include "engine/io/UserSettings.h"

namespace {

constexpr const char* kBgmEnableKey = "bgm_enable";
constexpr const char* kSeEnableKey = "se_enable";

}  // namespace

SoundManager::SoundManager() {
    engine::AudioEngine::shared().setMusicVolume(0.2f);
    auto& settings = engine::UserSettings::shared();
    bgmEnable_ = settings.getBool(kBgmEnableKey, true);
    seEnable_ = settings.getBool(kSeEnableKey, true);
    engine::AudioEngine::shared().preloadEffect(SoundPath::Click);
}

void SoundManager::setBgmEnable(bool on) {
    auto& settings = engine::UserSettings::shared();
    settings.setBool(kBgmEnableKey, on);
    settings.flush();
    // Playing music is left alone until the next playBgm sees the new value.
    bgmEnable_ = on;
}

void SoundManager::setSeEnable(bool on) {
    auto& settings = engine::UserSettings::shared();
    settings.setBool(kSeEnableKey, on);
    settings.flush();
    seEnable_ = on;
}

void SoundManager::playBgm(const std::string& name) {
    if (!bgmEnable_) {
        // Stopping also clears the name, so once music is switched on again the same track starts
        // from the beginning instead of resuming.
        stopBgm();
    } else if (name == currentBgm_) {
        resumeBgm();
    } else {
        currentBgm_ = name;
        engine::AudioEngine::shared().playMusic(name, true);
    }
}

void SoundManager::stopBgm() {
    currentBgm_.clear();
    engine::AudioEngine::shared().stopMusic(false);
}

void SoundManager::pauseBgm() {
    engine::AudioEngine::shared().pauseMusic();
}

void SoundManager::resumeBgm() {
    if (bgmEnable_) engine::AudioEngine::shared().resumeMusic();
}

void SoundManager::preloadBgm(const std::string& name) {
    // The current track is already loaded, and the stop below would silence it.
    if (name == currentBgm_) return;
    engine::AudioEngine::shared().preloadMusic(name);
    engine::AudioEngine::shared().stopMusic(false);
}

void SoundManager::playSoundEffect(const std::string& name) {
    if (seEnable_) engine::AudioEngine::shared().playEffect(name, false, 1.0f, 0.0f, 1.0f);
}

void SoundManager::preloadSoundEffect(const std::string& name) {
    engine::AudioEngine::shared().preloadEffect(name);
}

void SoundManager::unloadSoundEffect(const std::string& name) {
    engine::AudioEngine::shared().unloadEffect(name);
}

void SoundManager::stopAllSoundEffect() {
    engine::AudioEngine::shared().stopAllEffects();
}

void SoundManager::playSoundEffectVanishBall(int chain) {
    // The file numbers do not rise with the chain: 1 plays VanishBall0, 2 plays VanishBall2, and 3
    // or more plays VanishBall1.
    if (chain == 2) {
        playSoundEffect(SoundPath::VanishBall2);
    } else if (chain > 2) {
        playSoundEffect(SoundPath::VanishBall1);
    } else {
        playSoundEffect(SoundPath::VanishBall0);
    }
}
