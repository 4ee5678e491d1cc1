/*
 * Routes the board's sound effects and its ball-vanishing sounds, which carry a combo count, to
 * the shared sound manager, or removes that route.
 */
#include "PreviewSound.h"

#include "Libs/SoundManager.h"
#include "board/BoardSound.h"

namespace preview {

void useSoundManagerForBoard() {
    BoardSound::setPlayer(
        {[](const std::string& file) { SoundManager::getInstance()->playSoundEffect(file); },
         [](int combo) { SoundManager::getInstance()->playSoundEffectVanishBall(combo); }});
}

void silenceBoard() {
    BoardSound::setPlayer({});
}

}  // namespace preview
