#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace assetgen {

// A small offline synthesizer: tones and noise with envelopes mixed into a buffer, then
// filtered, echoed and normalised. Everything is deterministic (seeded noise).
class SoundBuffer {
public:
    static constexpr int kRate = 44100;

    SoundBuffer(double seconds, bool stereo = false);

    bool stereo() const { return stereo_; }
    size_t frames() const { return left_.size(); }
    double seconds() const { return double(frames()) / kRate; }
    std::vector<float>& left() { return left_; }
    std::vector<float>& right() { return stereo_ ? right_ : left_; }
    const std::vector<float>& left() const { return left_; }
    const std::vector<float>& right() const { return stereo_ ? right_ : left_; }

    // Adds one sample at frame i, panned (-1 left .. 1 right) when stereo.
    void add(size_t i, double value, double pan = 0);

    // Peak normalisation to `peak`, with a short fade at the end so nothing clicks.
    void finish(double peak = 0.89);
    // Feedback echo (delay in seconds), mixed in.
    void echo(double delay, double feedback, double mix);
    // A small room: four combs and two all-passes (Schroeder), mixed in.
    void reverb(double size, double mix);
    void lowpass(double cutoff);

private:
    bool stereo_;
    std::vector<float> left_, right_;
};

using Curve = std::function<double(double t)>;  // t: seconds since the voice started

enum class Wave { Sine, Triangle, Square, Saw, Bell, Organ };

struct Voice {
    double start = 0;  // seconds into the buffer
    double duration = 0.2;
    Curve frequency;  // Hz over time
    Wave wave = Wave::Sine;
    Curve envelope;  // 0..1 over time
    double gain = 0.5;
    double pan = 0;
    double vibrato = 0;  // depth in semitones, at 5.5 Hz
};
void addVoice(SoundBuffer& buffer, const Voice& voice);

struct Noise {
    double start = 0;
    double duration = 0.2;
    Curve envelope;
    Curve cutoff;         // low-pass cutoff in Hz over time (one-pole, run twice)
    double highpass = 0;  // Hz, 0 for none
    double gain = 0.5;
    double pan = 0;
    uint32_t seed = 1;
};
void addNoise(SoundBuffer& buffer, const Noise& noise);

// Envelope shapes.
Curve percussive(double attack, double decay);  // fast rise, exponential fall (time constant)
Curve adsr(double attack, double decay, double sustain, double release, double length);
Curve constant(double value);
Curve glide(double from, double to, double time);  // exponential pitch glide
Curve linear(double from, double to, double time);

// Equal-tempered note frequency: 69 = A4 = 440 Hz.
double note(int midi);

// Encoders. Each returns the file's bytes, or an empty string (with `error` set) on failure.
std::string encodeMp3(const SoundBuffer& buffer, int kilobitsPerSecond, std::string& error);
std::string encodeAiff(const SoundBuffer& buffer);
std::string encodeWav(const SoundBuffer& buffer);

}  // namespace assetgen
