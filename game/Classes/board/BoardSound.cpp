/*
 * Forwards the board's sound requests to the one installed player, checking each callback
 * separately, so either may be left unset.
 */
#include "board/BoardSound.h"

namespace {
BoardSound::Player& player() {
    static BoardSound::Player installed;
    return installed;
}
}  // namespace

void BoardSound::setPlayer(Player newPlayer) {
    player() = std::move(newPlayer);
}

void BoardSound::playEffect(const std::string& file) {
    if (player().playEffect) player().playEffect(file);
}

void BoardSound::playVanishBall(int combo) {
    if (player().playVanishBall) player().playVanishBall(combo);
}
