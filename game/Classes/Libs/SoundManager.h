// Background music and sound effects, honouring the player's two sound switches.
#pragma once

#include <string>

#include "engine/core/Ref.h"
#include "engine/core/Singleton.h"

// The sound files of the game. Every translation unit that includes this header sees the same
// paths.
namespace SoundPath {
inline constexpr const char* Click = "sound/click.mp3";
inline constexpr const char* VanishBall0 = "sound/vanish_ball_0.mp3";
inline constexpr const char* VanishBall1 = "sound/vanish_ball_1.mp3";
inline constexpr const char* VanishBall2 = "sound/vanish_ball_2.mp3";
inline constexpr const char* MoveBall = "sound/move_ball.mp3";
inline constexpr const char* ChangeBomb = "sound/change_bomb.mp3";
inline constexpr const char* EffectLine = "sound/effect_line.mp3";
inline constexpr const char* EffectCircle = "sound/effect_circle.mp3";
inline constexpr const char* EffectMiracle = "sound/effect_miracle.mp3";
inline constexpr const char* EffectShow = "sound/effect_show.mp3";
inline constexpr const char* VanishBlock = "sound/vanish_gimmick.mp3";
inline constexpr const char* VanishWaffle = "sound/vanish_gimmick.mp3";
inline constexpr const char* VanishAmi = "sound/vanish_gimmick.mp3";
inline constexpr const char* VanishDrop = "sound/vanish_drop.mp3";
inline constexpr const char* Shuffle = "sound/shuffle.mp3";
inline constexpr const char* Congrats = "sound/congrats.mp3";
inline constexpr const char* Message = "sound/message.mp3";
inline constexpr const char* GameOver = "sound/gameover.mp3";
inline constexpr const char* StartPlay = "sound/start_play.mp3";
inline constexpr const char* Star = "sound/star.mp3";
inline constexpr const char* StarResult = "sound/star_result.mp3";
inline constexpr const char* ScratchSelect = "sound/scratch_select.mp3";
inline constexpr const char* Scratch = "sound/scratch.mp3";
inline constexpr const char* UseItem = "sound/use_item.mp3";
inline constexpr const char* FlyStick = "sound/fly_stick.mp3";
inline constexpr const char* FlyBall = "sound/fly_ball.mp3";
inline constexpr const char* MakeWaffle = "sound/make_waffle.mp3";
inline constexpr const char* ShowModal = "sound/show_modal.mp3";
inline constexpr const char* EffectMmHide = "sound/effect_mm_hide.mp3";
inline constexpr const char* Bite = "sound/bite.mp3";
inline constexpr const char* Bakudan = "sound/bakudan.mp3";
inline constexpr const char* Amazing = "sound/amazing.aiff";
inline constexpr const char* Cong = "sound/cong.aiff";
inline constexpr const char* Juicy = "sound/juicy.aiff";
inline constexpr const char* LastBonus = "sound/last_bonus.aiff";
inline constexpr const char* Nice = "sound/nice.aiff";
inline constexpr const char* Bgm = "sound/bgm.mp3";
inline constexpr const char* BgmMap = "sound/bgm_map.mp3";
}  // namespace SoundPath

// The switches live in the engine's plain settings store ("bgm_enable", "se_enable", both on by
// default). Turning a switch alone neither starts nor stops a sound: the music switch applies to
// the next playBgm.
class SoundManager : public Singleton<SoundManager>, public engine::Ref {
public:
    bool bgmEnable() const { return bgmEnable_; }
    bool seEnable() const { return seEnable_; }
    void setBgmEnable(bool on);
    void setSeEnable(bool on);

    // Music off: stops the music and forgets the track. The current track again: resumes it.
    // Another track: plays it from the start, looping.
    void playBgm(const std::string& name);
    void stopBgm();
    void pauseBgm();
    // Only while music is on.
    void resumeBgm();
    void preloadBgm(const std::string& name);
    const std::string& currentBgm() const { return currentBgm_; }

    // Once, at pitch 1, pan 0 and gain 1, while effects are on.
    void playSoundEffect(const std::string& name);
    void preloadSoundEffect(const std::string& name);
    void unloadSoundEffect(const std::string& name);
    void stopAllSoundEffect();
    // The vanish sound for the chain count: 2 and above 2 have their own.
    void playSoundEffectVanishBall(int chain);

private:
    friend class Singleton<SoundManager>;
    SoundManager();

    std::string currentBgm_;
    bool bgmEnable_ = true;
    bool seEnable_ = true;
};
