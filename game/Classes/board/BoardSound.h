#pragma once

#include <functional>
#include <string>

// The board's only link to the sound manager, which lives elsewhere: the owner of the sound
// installs a player once; without one the board plays in silence (tests, the simulator).
class BoardSound {
public:
    struct Player {
        std::function<void(const std::string& file)> playEffect;
        // The vanish sound for the chain count of the current turn.
        std::function<void(int combo)> playVanishBall;
    };

    static void setPlayer(Player player);
    static void playEffect(const std::string& file);
    static void playVanishBall(int combo);
};
