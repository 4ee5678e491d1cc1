/*
 * Exercises the sound manager against a silent audio back end that records requests, and reads the
 * results from that record, from the manager's own state and from the settings file. The suite
 * set-up puts the back end and a private folder in place before the manager is first asked for,
 * because the tests of one process then share that manager. Before each test the switches go back
 * on, the music stops and the record is emptied, so a test sees only its own requests.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Libs/SoundManager.h"
#include "engine/audio/AudioEngine.h"
#include "engine/io/FileUtils.h"
#include "engine/io/UserSettings.h"

namespace {

namespace fs = std::filesystem;

// The manager is a process-wide singleton made on first use, so the whole program shares one:
// the first test to run prepares a silent back end and an empty settings store before it exists.
class SoundManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One folder per process, since ctest runs the tests of this file in parallel.
        const fs::path writable =
            fs::path(BONBON_BINARY_DIR) / "test-sound-manager" / std::to_string(getpid());
        // Process numbers get reused, so a folder with switches saved by an earlier run may still
        // be here.
        fs::remove_all(writable);
        fs::create_directories(writable);
        engine::FileUtils::shared().setWritablePath(writable.string());
        silent_ = &engine::AudioEngine::shared().useSilentBackend();
        // The first test reads the music volume and the preloaded click from the silent back end,
        // so the manager has to be made after that back end is in place.
        manager_ = SoundManager::getInstance();
    }
    void SetUp() override {
        manager_->setBgmEnable(true);
        manager_->setSeEnable(true);
        manager_->stopBgm();
        // Comes last so that whatever the stop above records is gone too.
        silent_->clearEvents();
    }
    std::vector<std::string> actions() const {
        std::vector<std::string> list;
        for (const auto& event : silent_->events()) list.push_back(event.action + " " + event.path);
        return list;
    }

    static engine::SilentAudioBackend* silent_;
    static SoundManager* manager_;
};

engine::SilentAudioBackend* SoundManagerTest::silent_ = nullptr;
SoundManager* SoundManagerTest::manager_ = nullptr;

TEST_F(SoundManagerTest, StartsWithQuietMusicBothSwitchesOnAndTheClickPreloaded) {
    EXPECT_FLOAT_EQ(silent_->musicVolume(), 0.2f);
    EXPECT_TRUE(manager_->bgmEnable());
    EXPECT_TRUE(manager_->seEnable());
    EXPECT_EQ(manager_->currentBgm(), "");
    const auto& loaded = silent_->loadedEffects();
    EXPECT_NE(std::find(loaded.begin(), loaded.end(), "sound/click.mp3"), loaded.end());
}

TEST_F(SoundManagerTest, SameTrackResumesAnotherSwitches) {
    manager_->playBgm(SoundPath::BgmMap);
    manager_->pauseBgm();
    manager_->playBgm(SoundPath::BgmMap);
    EXPECT_EQ(silent_->musicStarts(), 1);  // resumed, not restarted
    EXPECT_TRUE(silent_->isMusicPlaying());
    manager_->playBgm(SoundPath::Bgm);
    EXPECT_EQ(silent_->musicStarts(), 2);
    EXPECT_EQ(silent_->loadedMusic(), "sound/bgm.mp3");
    EXPECT_TRUE(silent_->events().back().loop);
    EXPECT_EQ(manager_->currentBgm(), "sound/bgm.mp3");
}

TEST_F(SoundManagerTest, MusicOffStopsAndForgetsSoTheSameTrackStartsAfresh) {
    manager_->playBgm(SoundPath::BgmMap);
    const int starts = silent_->musicStarts();
    manager_->setBgmEnable(false);
    EXPECT_TRUE(silent_->isMusicPlaying());  // the switch alone stops nothing
    // Asking for a track while music is off stops the running one and clears the current path.
    // Without the clearing, the last playBgm() here would count as the same track and resume,
    // leaving the start count unchanged.
    manager_->playBgm(SoundPath::BgmMap);
    EXPECT_FALSE(silent_->isMusicPlaying());
    EXPECT_EQ(manager_->currentBgm(), "");
    manager_->resumeBgm();  // only while music is on
    EXPECT_FALSE(silent_->isMusicPlaying());
    manager_->setBgmEnable(true);
    manager_->playBgm(SoundPath::BgmMap);
    EXPECT_EQ(silent_->musicStarts(), starts + 1);
    EXPECT_TRUE(silent_->isMusicPlaying());
}

TEST_F(SoundManagerTest, SwitchesAreKeptInThePlainSettingsStore) {
    manager_->setBgmEnable(false);
    manager_->setSeEnable(false);
    // Flushed at once: a fresh store on the same file sees them.
    engine::UserSettings reread(engine::UserSettings::shared().path());
    // Each default is the opposite of the expected value, so a key that was not written fails the
    // check.
    EXPECT_FALSE(reread.getBool("bgm_enable", true));
    EXPECT_FALSE(reread.getBool("se_enable", true));
    manager_->setSeEnable(true);
    engine::UserSettings again(engine::UserSettings::shared().path());
    EXPECT_TRUE(again.getBool("se_enable", false));
}

TEST_F(SoundManagerTest, EffectsFollowTheirSwitchAndTheVanishSoundFollowsTheChain) {
    manager_->setSeEnable(false);
    manager_->playSoundEffect(SoundPath::Click);
    EXPECT_TRUE(silent_->events().empty());
    manager_->setSeEnable(true);
    // Chains 0 and 1 share file 0, chain 2 takes file 2, and 3 and 7 take file 1, so the file
    // number does not rise with the chain.
    for (int chain : {0, 1, 2, 3, 7}) manager_->playSoundEffectVanishBall(chain);
    EXPECT_EQ(actions(),
              (std::vector<std::string>{
                  "playEffect sound/vanish_ball_0.mp3", "playEffect sound/vanish_ball_0.mp3",
                  "playEffect sound/vanish_ball_2.mp3", "playEffect sound/vanish_ball_1.mp3",
                  "playEffect sound/vanish_ball_1.mp3"}));
    EXPECT_FALSE(silent_->events().back().loop);
}

TEST_F(SoundManagerTest, PreloadingAnotherTrackStopsTheMusic) {
    manager_->playBgm(SoundPath::BgmMap);
    manager_->preloadBgm(SoundPath::BgmMap);  // the current one: nothing happens
    EXPECT_TRUE(silent_->isMusicPlaying());
    // Loading another track replaces the loaded one, so the playing track ends and the new one
    // waits without being started.
    manager_->preloadBgm(SoundPath::Bgm);
    EXPECT_FALSE(silent_->isMusicPlaying());
    EXPECT_EQ(silent_->loadedMusic(), "sound/bgm.mp3");
}

}  // namespace
