// Quick random numbers for presentation (which star twinkles, how far a sweet drifts). Board
// rules never use these: they draw from engine::Random so a seed replays a game.
#pragma once

class UtilNumber {
public:
    // Reseeds with the current second on every call, so calls within one second give the same
    // value. A range with max below min gives min.
    static int getRandomInteger(int min, int max);
    // min + random / (2^31 / (max - min)), continuing the sequence of the last reseed.
    static float getRandomFloat(float min, float max);
};
