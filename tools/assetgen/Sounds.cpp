// Every sound the game plays, synthesized: pops, chimes, sweeps and blasts, short jingles and
// two music loops. Each event has its own recipe so the board's moments sound distinct.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "Generators.h"
#include "Synth.h"

namespace assetgen {

namespace {

// Each recipe creates a SoundBuffer of fixed length, mixes voices and noise grains into it, mostly
// through a few small shape helpers, and then may run whole-buffer effects such as reverb or a
// lowpass, which therefore come after the layers. generateSounds hands each result to write, which
// finishes the buffer, records its loudness outline, picks an encoder from the file extension and
// passes the bytes to the AssetWriter. The outlines gather in one list guarded by a mutex, and
// writeSoundSheet draws whatever that list holds, so it must run after the sounds have been
// generated. Times are in seconds from the start of the buffer, and pitches given as midi go
// through note().
void bell(SoundBuffer& b, double start, int midi, double length, double gain, double pan = 0) {
    addVoice(b, {start, length, constant(note(midi)), Wave::Bell, percussive(0.004, length / 4),
                 gain, pan});
}

// Takes its wave as a parameter so the same short envelope serves jingles and the music bass. The
// envelope times scale with length, so a longer pluck also rings longer.
void pluck(SoundBuffer& b, double start, int midi, double length, double gain,
           Wave wave = Wave::Triangle, double pan = 0) {
    addVoice(b,
             {start, length, constant(note(midi)), wave, percussive(0.006, length / 3), gain, pan});
}

// The pitch arrives at its target after 60% of the length, leaving the rest of the sound on a
// steady tone. Either direction works: vanishBall falls from 900 to 320, showModal rises from 300
// to 900.
void pop(SoundBuffer& b, double start, double from, double to, double length, double gain) {
    addVoice(b, {start, length, glide(from, to, length * 0.6), Wave::Sine,
                 percussive(0.002, length / 4), gain});
}

// Noise whose filter cutoff sweeps over the whole length. Layers that overlap in one sound should
// be given different seeds if they are not to use the same noise.
void whoosh(SoundBuffer& b, double start, double length, double from, double to, double gain,
            uint32_t seed = 7) {
    Noise n;
    n.start = start;
    n.duration = length;
    // Half a sine cycle: silent at the start, loudest at the middle, silent again at the end. The
    // clamp stops the angle at pi, so a time past the length cannot turn the envelope negative.
    n.envelope = [length](double t) { return std::sin(M_PI * std::min(1.0, t / length)); };
    n.cutoff = glide(from, to, length);
    // The highpass sits at half the lower end of the sweep whichever way it runs: 600 to 3000
    // gives 300, and 6000 to 800 gives 400. This keeps it below the moving cutoff.
    n.highpass = std::min(from, to) * 0.5;
    n.gain = gain;
    n.seed = seed;
    addNoise(b, n);
}

// Like pop, but the pitch settles after half the length and the envelope is slightly longer, which
// suits the low falling knocks it is used for.
void thump(SoundBuffer& b, double start, double from, double to, double length, double gain) {
    addVoice(b, {start, length, glide(from, to, length * 0.5), Wave::Sine,
                 percussive(0.003, length / 3.5), gain});
}

// Differs from whoosh in its envelope, which hits at once and dies away instead of swelling, and
// in leaving the highpass at Noise's default.
void burst(SoundBuffer& b, double start, double length, double cutoffFrom, double cutoffTo,
           double gain, uint32_t seed = 3) {
    Noise n;
    n.start = start;
    n.duration = length;
    n.envelope = percussive(0.002, length / 4);
    n.cutoff = glide(cutoffFrom, cutoffTo, length);
    n.gain = gain;
    n.seed = seed;
    addNoise(b, n);
}

// Ball vanish: a bubbly pop and a chime that climbs with the combo.
SoundBuffer vanishBall(int combo) {
    // combo indexes roots directly, so it must be 0, 1 or 2. Combo 1, for example, starts the
    // first pop at 1050 and rings 79, then 86 at gain 0.27, then 91 at gain 0.23; combo 0 has no
    // third bell.
    SoundBuffer b(0.55);
    const int roots[] = {76, 79, 83};
    pop(b, 0, 900 + combo * 150, 320, 0.08, 0.8);
    pop(b, 0.035, 1200 + combo * 150, 500, 0.06, 0.45);
    bell(b, 0.01, roots[combo], 0.45, 0.35);
    bell(b, 0.06, roots[combo] + 7, 0.4, 0.22 + combo * 0.05);
    if (combo >= 1) bell(b, 0.11, roots[combo] + 12, 0.35, 0.18 + combo * 0.05);
    burst(b, 0, 0.05, 8000, 2000, 0.25);
    b.reverb(0.7, 0.18);
    return b;
}

SoundBuffer moveBall() {
    SoundBuffer b(0.2);
    whoosh(b, 0, 0.16, 600, 3000, 0.9);
    pop(b, 0.0, 500, 380, 0.05, 0.25);
    return b;
}

SoundBuffer changeBomb() {
    SoundBuffer b(0.8);
    const int arpeggio[] = {72, 76, 79, 84, 88};
    // Pan runs from -0.4 to 0.4 as the notes climb, so the arpeggio crosses the stereo field. The
    // last bell starts at 0.22 and ends at 0.72, inside the 0.8 second buffer.
    for (int i = 0; i < 5; ++i) bell(b, i * 0.055, arpeggio[i], 0.5, 0.3, (i - 2) * 0.2);
    whoosh(b, 0, 0.3, 2000, 9000, 0.25);
    b.reverb(1.0, 0.25);
    return b;
}

SoundBuffer effectLine() {
    SoundBuffer b(0.55);
    addVoice(b, {0, 0.4, glide(2400, 180, 0.35), Wave::Saw, percussive(0.005, 0.12), 0.45});
    addVoice(b, {0, 0.4, glide(1800, 140, 0.35), Wave::Square, percussive(0.005, 0.1), 0.25});
    whoosh(b, 0, 0.45, 6000, 800, 0.7);
    b.echo(0.07, 0.3, 0.35);
    return b;
}

SoundBuffer effectCircle() {
    SoundBuffer b(0.8);
    thump(b, 0, 150, 40, 0.5, 1.0);
    burst(b, 0, 0.6, 5000, 300, 0.9);
    // A brighter, shorter layer on top of the main blast. Its seed of 11 differs from the default
    // 3 used by the burst above.
    burst(b, 0.02, 0.2, 9000, 3000, 0.3, 11);
    b.reverb(0.8, 0.2);
    return b;
}

SoundBuffer effectMiracle() {
    SoundBuffer b(1.6);
    // A glittering cascade over a pentatonic scale, then a warm swell.
    const int scale[] = {0, 2, 4, 7, 9};
    for (int i = 0; i < 18; ++i) {
        // Five scale steps are played, then the same five an octave up, and so on alternately. For
        // i = 7 the step is scale[2] = 4 and i / 5 % 2 is 1, giving 79 + 4 + 12 = 95.
        int midi = 79 + scale[i % 5] + 12 * (i / 5 % 2);
        // The sine of i * 1.7 scatters the bells between -0.8 and 0.8 without a random source, so
        // each run places them identically.
        bell(b, i * 0.045, midi, 0.5, 0.22, std::sin(i * 1.7) * 0.8);
    }
    // Three organ voices form a major chord under the cascade. The last adsr argument repeats the
    // voice's duration, here 1.3, as it does in the other adsr calls; change the two together.
    addVoice(b, {0.1, 1.3, constant(note(60)), Wave::Organ, adsr(0.3, 0.3, 0.6, 0.6, 1.3), 0.25});
    addVoice(b, {0.1, 1.3, constant(note(64)), Wave::Organ, adsr(0.3, 0.3, 0.6, 0.6, 1.3), 0.2});
    addVoice(b, {0.1, 1.3, constant(note(67)), Wave::Organ, adsr(0.3, 0.3, 0.6, 0.6, 1.3), 0.2});
    whoosh(b, 0, 0.8, 1500, 12000, 0.35);
    thump(b, 0, 120, 50, 0.4, 0.5);
    b.reverb(1.3, 0.35);
    return b;
}

SoundBuffer effectShow() {
    SoundBuffer b(0.75);
    whoosh(b, 0, 0.45, 400, 7000, 0.8);
    bell(b, 0.38, 88, 0.35, 0.35);
    bell(b, 0.42, 95, 0.3, 0.2);
    b.reverb(0.9, 0.25);
    return b;
}

// Each later grain is duller and quieter: the fifth starts at 0.112 with its cutoff at 2500 and
// gain 0.38. Seeds 20 to 24 give each grain its own noise.
SoundBuffer vanishGimmick() {
    SoundBuffer b(0.4);
    // Crunchy cracks: short noise grains with a woody knock.
    for (int i = 0; i < 5; ++i)
        burst(b, i * 0.028, 0.06, 4500 - i * 500, 900, 0.7 - i * 0.08, 20 + i);
    thump(b, 0, 420, 180, 0.12, 0.6);
    return b;
}

SoundBuffer vanishDrop() {
    SoundBuffer b(0.7);
    // The fall reaches 180 at 0.22, so the first bell at 0.18 overlaps its tail and the drop seems
    // to land on the chime.
    addVoice(b, {0, 0.25, glide(900, 180, 0.22), Wave::Sine, percussive(0.004, 0.1), 0.7});
    bell(b, 0.18, 84, 0.45, 0.35);
    bell(b, 0.25, 91, 0.4, 0.25);
    b.reverb(0.9, 0.22);
    return b;
}

SoundBuffer useItem() {
    SoundBuffer b(0.9);
    bell(b, 0, 88, 0.7, 0.4, -0.3);
    bell(b, 0.09, 95, 0.7, 0.35, 0.3);
    whoosh(b, 0, 0.5, 3000, 12000, 0.2);
    b.reverb(1.1, 0.3);
    return b;
}

SoundBuffer makeWaffle() {
    SoundBuffer b(0.45);
    // Filled in by hand because burst fixes a 0.002 attack and a sweeping cutoff, while this puff
    // needs a softer 0.03 attack and a steady one. Start and seed stay at Noise's defaults.
    Noise puff;
    puff.duration = 0.3;
    puff.envelope = percussive(0.03, 0.08);
    puff.cutoff = constant(1200);
    puff.gain = 0.8;
    addNoise(b, puff);
    pop(b, 0.05, 420, 720, 0.1, 0.6);
    pluck(b, 0.12, 79, 0.3, 0.25);
    return b;
}

SoundBuffer bakudan() {
    SoundBuffer b(1.6);
    thump(b, 0, 110, 30, 1.0, 1.0);
    burst(b, 0, 1.4, 7000, 150, 1.0);
    burst(b, 0.05, 0.9, 2500, 100, 0.6, 9);
    // Six small crackles from 0.15 to 0.70 ride on the long burst, which lasts until 1.4. Separate
    // seeds stop them from sounding like one grain repeated.
    for (int i = 0; i < 6; ++i) burst(b, 0.15 + i * 0.11, 0.08, 3000, 800, 0.25, 40 + i);
    b.reverb(1.2, 0.25);
    return b;
}

SoundBuffer click() {
    SoundBuffer b(0.08);
    pop(b, 0, 1800, 1100, 0.04, 0.7);
    burst(b, 0, 0.015, 9000, 6000, 0.3);
    return b;
}

SoundBuffer shuffle() {
    SoundBuffer b(0.8);
    for (int i = 0; i < 12; ++i) {
        double t = i * 0.05;
        // Start and end pitch rise together, so each pop falls by the same 3 to 2 ratio while the
        // series climbs: the first goes from 600 to 400, the twelfth from 1260 to 840.
        pop(b, t, 600 + i * 60, 400 + i * 40, 0.04, 0.45);
    }
    whoosh(b, 0, 0.7, 500, 5000, 0.6);
    return b;
}

SoundBuffer congrats() {
    SoundBuffer b(2.0);
    const int melody[] = {72, 76, 79, 84};
    for (int i = 0; i < 4; ++i) {
        // Notes start 0.14 apart but last 0.2, so neighbours overlap slightly and the line sounds
        // joined. The final note is held for a full second and ends at 1.42.
        double length = i == 3 ? 1.0 : 0.2;
        addVoice(b, {i * 0.14, length, constant(note(melody[i])), Wave::Saw,
                     adsr(0.01, 0.08, 0.6, 0.15, length), 0.3, 0, i == 3 ? 0.15 : 0});
        addVoice(b, {i * 0.14, length, constant(note(melody[i] - 12)), Wave::Square,
                     adsr(0.01, 0.08, 0.5, 0.15, length), 0.15});
    }
    // The pitches 84, 87, 90 and 93 are played twice while the bells switch sides. The last one
    // ends at 1.62, within the 2.0 second buffer.
    for (int i = 0; i < 8; ++i)
        bell(b, 0.6 + i * 0.06, 84 + (i % 4) * 3, 0.6, 0.15, (i % 2) ? 0.5 : -0.5);
    // Runs before the reverb, so the saw and square edges are softened in what the reverb
    // receives.
    b.lowpass(7000);
    b.reverb(1.2, 0.3);
    return b;
}

SoundBuffer message() {
    SoundBuffer b(0.6);
    bell(b, 0, 81, 0.5, 0.35);
    bell(b, 0.08, 88, 0.5, 0.3);
    b.reverb(1.0, 0.25);
    return b;
}

SoundBuffer gameover() {
    SoundBuffer b(1.8);
    const int melody[] = {67, 66, 65, 64};
    for (int i = 0; i < 4; ++i) {
        // The first three notes overlap by 0.02 to avoid gaps in the semitone descent. The last
        // starts at 0.84 and ends at 1.74, just inside the 1.8 second buffer, so lengthening it
        // means enlarging the buffer.
        double length = i == 3 ? 0.9 : 0.3;
        addVoice(b, {i * 0.28, length, constant(note(melody[i])), Wave::Triangle,
                     adsr(0.01, 0.1, 0.6, 0.2, length), 0.45, 0, i == 3 ? 0.3 : 0});
        addVoice(b, {i * 0.28, length, constant(note(melody[i] - 24)), Wave::Sine,
                     adsr(0.01, 0.1, 0.6, 0.2, length), 0.3});
    }
    b.reverb(1.1, 0.25);
    return b;
}

SoundBuffer startPlay() {
    SoundBuffer b(1.0);
    const int notes[] = {67, 72, 76};
    for (int i = 0; i < 3; ++i) pluck(b, i * 0.1, notes[i], 0.3, 0.35, Wave::Square);
    // Continues the plucks' 0.1 spacing as a fourth, held note, and so needs its own sustained
    // envelope instead of pluck.
    addVoice(b, {0.3, 0.6, constant(note(79)), Wave::Square, adsr(0.01, 0.1, 0.5, 0.3, 0.6), 0.3, 0,
                 0.2});
    whoosh(b, 0.25, 0.4, 1000, 8000, 0.3);
    b.reverb(0.9, 0.2);
    return b;
}

SoundBuffer star() {
    SoundBuffer b(0.7);
    bell(b, 0, 91, 0.6, 0.4);
    bell(b, 0.05, 96, 0.5, 0.3);
    whoosh(b, 0, 0.3, 6000, 14000, 0.2);
    b.reverb(1.0, 0.3);
    return b;
}

SoundBuffer starResult() {
    SoundBuffer b(1.0);
    thump(b, 0, 200, 70, 0.3, 0.6);
    // Starts only 0.02 apart make the three bells read as one strummed chord on top of the thump.
    bell(b, 0, 84, 0.9, 0.4);
    bell(b, 0.02, 91, 0.8, 0.3);
    bell(b, 0.04, 96, 0.7, 0.2);
    b.reverb(1.2, 0.3);
    return b;
}

SoundBuffer scratchSelect() {
    SoundBuffer b(0.25);
    pluck(b, 0, 84, 0.2, 0.4, Wave::Square);
    pop(b, 0, 1500, 900, 0.03, 0.3);
    return b;
}

SoundBuffer scratch() {
    SoundBuffer b(0.6);
    // Scraping: band-limited noise whose loudness wobbles with each stroke.
    Noise n;
    n.duration = 0.55;
    // The first factor swings between 0.1 and 1.0 fourteen times a second. The second stays at 1
    // until t = 0.425, then falls in a straight line to 0 at 0.55. The 0.55 there must match the
    // duration: a longer one would take the envelope below zero.
    n.envelope = [](double t) {
        return (0.55 + 0.45 * std::sin(t * 2 * M_PI * 14)) * std::min(1.0, (0.55 - t) * 8);
    };
    n.cutoff = constant(5000);
    n.highpass = 1500;
    n.gain = 0.9;
    addNoise(b, n);
    return b;
}

SoundBuffer flyStick() {
    SoundBuffer b(0.3);
    whoosh(b, 0, 0.25, 3000, 900, 0.9);
    addVoice(b, {0, 0.2, glide(900, 1500, 0.2), Wave::Sine, percussive(0.01, 0.08), 0.2});
    return b;
}

SoundBuffer flyBall() {
    SoundBuffer b(0.4);
    addVoice(b,
             {0, 0.35, glide(500, 1800, 0.3), Wave::Sine, adsr(0.02, 0.1, 0.6, 0.15, 0.35), 0.4});
    whoosh(b, 0, 0.3, 1500, 6000, 0.4);
    return b;
}

SoundBuffer showModal() {
    SoundBuffer b(0.3);
    pop(b, 0, 300, 900, 0.12, 0.6);
    pluck(b, 0.06, 84, 0.2, 0.25);
    return b;
}

SoundBuffer effectMmHide() {
    SoundBuffer b(0.8);
    whoosh(b, 0, 0.7, 9000, 600, 0.7);
    // The bells step down from 96 to 81 while fading from gain 0.15 to 0.06, following the
    // downward whoosh.
    for (int i = 0; i < 6; ++i) bell(b, i * 0.07, 96 - i * 3, 0.3, 0.15 * (1 - i * 0.12));
    b.reverb(1.0, 0.25);
    return b;
}

// Two crunches 0.14 apart, each a noise burst with a thump. The second is a little lower, shorter
// and quieter and has another seed, so it is heard as a second bite and not an echo.
SoundBuffer bite() {
    SoundBuffer b(0.35);
    burst(b, 0, 0.1, 3000, 500, 0.8, 31);
    thump(b, 0, 220, 90, 0.1, 0.6);
    burst(b, 0.14, 0.09, 2500, 400, 0.6, 32);
    thump(b, 0.14, 200, 80, 0.09, 0.5);
    return b;
}

// Short voice-like cheers for the message banners: a formant-ish vowel glide per word.
SoundBuffer cheer(const int* melody, int count, double step) {
    // The last note begins at (count - 1) * step and lasts 0.5, so step + 0.1 seconds remain after
    // it for the reverb. With two notes at 0.14 the buffer is 0.88 long and the last note ends at
    // 0.64.
    SoundBuffer b(count * step + 0.6);
    for (int i = 0; i < count; ++i) {
        double length = (i == count - 1) ? 0.5 : step;
        addVoice(b, {i * step, length, constant(note(melody[i])), Wave::Saw,
                     adsr(0.015, 0.05, 0.75, 0.08, length), 0.35, 0, 0.25});
        addVoice(b, {i * step, length, constant(note(melody[i] + 12)), Wave::Organ,
                     adsr(0.015, 0.05, 0.7, 0.08, length), 0.2});
    }
    b.lowpass(3200);
    b.reverb(0.9, 0.22);
    return b;
}

// A looping tune: bass, chords and a melody over a simple beat, `bars` of four beats.
SoundBuffer music(int root, const int* melody, int melodyLength, double tempo, int bars,
                  bool bright) {
    // Everything below is timed from this value. A tempo of 128 gives 0.46875 seconds a beat, so
    // eight bars of four beats come to exactly 15 seconds.
    const double beat = 60.0 / tempo;
    SoundBuffer b(bars * 4 * beat, true);
    // Semitone offsets from root, one chord per bar, repeating every four bars. The bass plays the
    // chord's first offset two octaves down and adds a fifth on the second and fourth beats: with
    // root 72 the second bar alternates 45 and 52.
    const int progression[][3] = {{0, 4, 7}, {-3, 0, 4}, {5, 9, 12}, {7, 11, 14}};
    for (int bar = 0; bar < bars; ++bar) {
        const auto& chord = progression[bar % 4];
        const double barStart = bar * 4 * beat;
        for (int k = 0; k < 4; ++k) {
            // Bass on every beat, chord stabs off the beat.
            pluck(b, barStart + k * beat, root - 24 + chord[0] + (k % 2 ? 7 : 0), beat * 0.9, 0.35,
                  Wave::Triangle);
            // The three chord notes are spread to pans -0.4, 0 and 0.4, and their low gain of 0.07
            // each keeps the stab beneath the bass and melody.
            for (int n = 0; n < 3; ++n)
                addVoice(b, {barStart + k * beat + beat / 2, beat * 0.4,
                             constant(note(root + chord[n])), bright ? Wave::Square : Wave::Organ,
                             percussive(0.01, beat * 0.15), 0.07, (n - 1) * 0.4});
            // Kick and hat.
            if (k % 2 == 0) thump(b, barStart + k * beat, 140, 50, 0.18, 0.45);
            // Sounds halfway through each beat, together with the chord stab. The seed is built
            // from bar and beat, so no two hats in a tune share one.
            Noise hat;
            hat.start = barStart + k * beat + beat / 2;
            hat.duration = 0.05;
            hat.envelope = percussive(0.001, 0.012);
            hat.highpass = 7000;
            hat.gain = 0.12;
            hat.seed = uint32_t(bar * 4 + k + 100);
            addNoise(b, hat);
        }
    }
    // The melody moves in half beats, eight to a bar. A 32-entry melody covers four bars, the same
    // span as the chord cycle, and the modulo below restarts it for the remaining bars. Another
    // length would drift against the chords.
    const double step = beat / 2;
    const int total = int(bars * 8);
    for (int i = 0; i < total; ++i) {
        int value = melody[i % melodyLength];
        // A negative value still uses up its step, so rests keep the timing. It also means a
        // melody cannot go below root + 12.
        if (value < 0) continue;  // rest
        addVoice(b, {i * step, step * 0.95, constant(note(root + 12 + value)),
                     bright ? Wave::Bell : Wave::Triangle, adsr(0.01, 0.06, 0.6, 0.05, step * 0.95),
                     0.22, 0.15, 0.1});
    }
    b.reverb(1.1, 0.15);
    return b;
}

// Loudness outlines of every sound written, for the sound sheet.
struct Outline {
    std::string name;
    double seconds;
    std::vector<float> peaks;  // one per 5 ms
};
// Must be held for every access to outlines; both remember and writeSoundSheet take it.
std::mutex outlinesMutex;
std::vector<Outline> outlines;

// Scans the samples before taking the lock, so the mutex is held only for the append. Outlines are
// not merged by name: writing one name twice yields two rows.
void remember(const std::string& name, const SoundBuffer& buffer) {
    Outline outline{name, buffer.seconds(), {}};
    // A 200th of a second in frames, which makes each peak stand for 5 ms.
    const size_t window = SoundBuffer::kRate / 200;
    for (size_t i = 0; i < buffer.frames(); i += window) {
        // Keeps the larger absolute sample of the two channels, so the outline is never negative.
        // The inner bound lets the last window be shorter than the others.
        float peak = 0;
        for (size_t j = i; j < std::min(buffer.frames(), i + window); ++j)
            peak = std::max({peak, std::fabs(buffer.left()[j]), std::fabs(buffer.right()[j])});
        outline.peaks.push_back(peak);
    }
    std::lock_guard lock(outlinesMutex);
    outlines.push_back(std::move(outline));
}

// Takes the buffer by value because finish changes it. That call comes first so that the outline
// and the encoders work from the same finished samples. kbps matters only for mp3.
void write(AssetWriter& writer, const std::string& name, SoundBuffer buffer, int kbps = 96) {
    buffer.finish();
    remember(name, buffer);
    std::string bytes;
    // With no dot in the name, rfind returns npos and adding 1 wraps to 0, so the whole name
    // becomes the extension and the WAV branch is taken.
    const std::string extension = name.substr(name.rfind('.') + 1);
    if (extension == "mp3") {
        std::string error;
        bytes = encodeMp3(buffer, kbps, error);
        // An empty result is how a failed encode shows. The sound is reported on stderr and
        // skipped, and the caller carries on with the next one; its outline has already been
        // recorded.
        if (bytes.empty()) {
            std::fprintf(stderr, "assetgen: %s: %s\n", name.c_str(), error.c_str());
            return;
        }
    } else if (extension == "aiff") {
        bytes = encodeAiff(buffer);
    } else {
        bytes = encodeWav(buffer);
    }
    writer.writeBytes(name, "sound", bytes, buffer.seconds());
}

}  // namespace

// Sorts the shared list in place and keeps the lock until the PNG is written, so a remember call
// on another thread waits. The result is false if the image could not be saved.
bool writeSoundSheet(const std::string& path) {
    std::lock_guard lock(outlinesMutex);
    std::sort(outlines.begin(), outlines.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    const int rowHeight = 44, width = 1000, labelWidth = 180;
    // One 44 pixel row per sound plus a small margin; 36 sounds give a height of 1588.
    Canvas sheet(width, int(outlines.size()) * rowHeight + 4);
    cairo_t* cr = sheet.cr();
    setColour(cr, Colour::rgb(30, 24, 44));
    cairo_paint(cr);
    // One pixel per 5 ms, so lengths compare across rows (2 s reach the edge... longer ones fold).
    for (size_t i = 0; i < outlines.size(); ++i) {
        const Outline& o = outlines[i];
        const double mid = i * rowHeight + rowHeight / 2.0 + 2;
        setColour(cr, kWhite);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                               CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 11);
        cairo_move_to(cr, 6, mid + 4);
        char label[96];
        // Adding 6 skips the "sound/" prefix, so every recorded name must be at least that long.
        // snprintf cuts off a label that would overflow the array.
        std::snprintf(label, sizeof label, "%s  %.2fs", o.name.c_str() + 6, o.seconds);
        cairo_show_text(cr, label);
        // Up to 812 peaks, about four seconds, are drawn at one pixel each; longer sounds are
        // squeezed to fit the row. A 15 second tune with some 3000 peaks gets a scale near 0.27.
        // With no peaks the floating-point division gives infinity and the minimum is 1.
        const double scale = std::min(1.0, double(width - labelWidth - 8) / o.peaks.size());
        cairo_new_path(cr);
        for (size_t k = 0; k < o.peaks.size(); ++k) {
            // A peak of 1.0 reaches 19 pixels above and below the middle line, leaving a gap
            // between rows.
            double x = labelWidth + k * scale, h = o.peaks[k] * (rowHeight / 2.0 - 3);
            cairo_move_to(cr, x, mid - h);
            cairo_line_to(cr, x, mid + h);
        }
        // Never thinner than a pixel, so squeezed columns overlap into a solid shape.
        cairo_set_line_width(cr, std::max(1.0, scale));
        setColour(cr, Colour::rgb(255, 140, 200));
        cairo_stroke(cr);
    }
    cairo_surface_flush(sheet.surface());
    return cairo_surface_write_to_png(sheet.surface(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

void generateSounds(AssetWriter& writer) {
    // The three combos match the three roots in vanishBall; adding a fourth needs another root
    // there first.
    for (int combo = 0; combo < 3; ++combo)
        write(writer, "sound/vanish_ball_" + std::to_string(combo) + ".mp3", vanishBall(combo));
    write(writer, "sound/move_ball.mp3", moveBall());
    write(writer, "sound/change_bomb.mp3", changeBomb());
    write(writer, "sound/effect_line.mp3", effectLine());
    write(writer, "sound/effect_circle.mp3", effectCircle());
    write(writer, "sound/effect_miracle.mp3", effectMiracle());
    write(writer, "sound/effect_show.mp3", effectShow());
    write(writer, "sound/vanish_gimmick.mp3", vanishGimmick());
    write(writer, "sound/vanish_drop.mp3", vanishDrop());
    write(writer, "sound/use_item.mp3", useItem());
    write(writer, "sound/make_waffle.mp3", makeWaffle());
    write(writer, "sound/bakudan.mp3", bakudan());
    write(writer, "sound/click.mp3", click());
    write(writer, "sound/shuffle.mp3", shuffle());
    write(writer, "sound/congrats.mp3", congrats());
    write(writer, "sound/message.mp3", message());
    write(writer, "sound/gameover.mp3", gameover());
    write(writer, "sound/start_play.mp3", startPlay());
    write(writer, "sound/star.mp3", star());
    write(writer, "sound/star_result.mp3", starResult());
    write(writer, "sound/scratch_select.mp3", scratchSelect());
    write(writer, "sound/scratch.mp3", scratch());
    write(writer, "sound/fly_stick.mp3", flyStick());
    write(writer, "sound/fly_ball.mp3", flyBall());
    write(writer, "sound/show_modal.mp3", showModal());
    write(writer, "sound/effect_mm_hide.mp3", effectMmHide());
    write(writer, "sound/bite.mp3", bite());

    // These are full midi notes, unlike the tunes further down, which hold offsets. The counts
    // passed to cheer are typed by hand and must match the array lengths.
    const int nice[] = {76, 81};
    const int juicy[] = {74, 79, 83};
    const int amazing[] = {72, 76, 79, 84};
    const int lastBonus[] = {79, 79, 84, 88};
    const int cong[] = {72, 79, 84};
    write(writer, "sound/nice.aiff", cheer(nice, 2, 0.14));
    write(writer, "sound/juicy.aiff", cheer(juicy, 3, 0.12));
    write(writer, "sound/amazing.aiff", cheer(amazing, 4, 0.11));
    write(writer, "sound/last_bonus.aiff", cheer(lastBonus, 4, 0.13));
    write(writer, "sound/cong.aiff", cheer(cong, 3, 0.16));

    // Semitones above root + 12, one entry per half beat, with -1 for a rest. Both tunes have 32
    // entries, so they play twice in eight bars.
    const int playTune[] = {0, 4, 7,  4, 9, 7, 4, 2, 0, 2,  4,  7,  4, 2, 0, -1,
                            5, 9, 12, 9, 7, 4, 2, 4, 7, 11, 14, 11, 7, 4, 2, -1};
    const int mapTune[] = {7, -1, 4, 7,  9,  -1, 7, 4, 5, -1, 4, 2, 0, -1, 2,  4,
                           7, -1, 9, 12, 11, -1, 9, 7, 5, 4,  2, 4, 0, -1, -1, -1};
    // At 112 kbps instead of the default 96. The second tune, at tempo 104, lasts about 18.5
    // seconds and takes the softer organ and triangle voices.
    write(writer, "sound/bgm.mp3", music(72, playTune, 32, 128, 8, true), 112);
    write(writer, "sound/bgm_map.mp3", music(67, mapTune, 32, 104, 8, false), 112);
}

}  // namespace assetgen
