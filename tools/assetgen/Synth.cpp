/*
 * Mixes synthesized tones and noise into float sample buffers, shapes them and encodes the result
 * as MP3, AIFF or WAV bytes. addVoice and addNoise evaluate their curves once per frame and sum
 * into the buffer through SoundBuffer::add; the effects then rewrite the whole buffer in place.
 * Sums may go beyond 1 while mixing, so finish belongs after the effects and before an encoder: it
 * scales the loudest sample to the wanted peak, whereas the 16-bit encoders simply clip what is
 * still too loud.
 */
#include "Synth.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace assetgen {

// A negative length gives an empty buffer. In mono right_ stays empty, and the effects rely on
// that to pass over it.
SoundBuffer::SoundBuffer(double seconds, bool stereo)
    : stereo_(stereo), left_(size_t(std::max(0.0, seconds) * kRate), 0.0f) {
    if (stereo_) right_.assign(left_.size(), 0.0f);
}

void SoundBuffer::add(size_t i, double value, double pan) {
    if (i >= left_.size()) return;
    if (!stereo_) {
        left_[i] += float(value);
        return;
    }
    // Constant-power pan.
    const double angle = (std::clamp(pan, -1.0, 1.0) + 1) * M_PI / 4;
    // Pan -1, 0 and 1 give angles 0, pi/4 and pi/2. The factor sqrt(2) brings the centre to 0.707
    // * 1.414 = 1 on both sides, level with the mono path; a hard pan puts 1.414 into one channel.
    left_[i] += float(value * std::cos(angle) * M_SQRT2);
    right_[i] += float(value * std::sin(angle) * M_SQRT2);
}

// One scale for both channels keeps the stereo balance. The peak is measured before the fade, and
// a silent buffer keeps scale 1 rather than dividing by zero.
void SoundBuffer::finish(double peak) {
    float loudest = 0;
    for (float v : left_) loudest = std::max(loudest, std::fabs(v));
    for (float v : right_) loudest = std::max(loudest, std::fabs(v));
    const double scale = loudest > 0 ? peak / loudest : 1.0;
    const size_t fade = std::min<size_t>(left_.size(), kRate / 100);
    for (size_t i = 0; i < left_.size(); ++i) {
        double g = scale;
        if (i + fade >= left_.size()) g *= double(left_.size() - i) / fade;
        left_[i] = float(left_[i] * g);
        if (stereo_) right_[i] = float(right_[i] * g);
    }
}

// With delay 0.25, feedback 0.5 and mix 0.4, a click returns after 0.25, 0.5 and 0.75 s at 0.4,
// 0.2 and 0.1 of its level. The buffer does not grow: repeats past its end are lost, so it must be
// created long enough for the tail.
void SoundBuffer::echo(double delay, double feedback, double mix) {
    const size_t d = size_t(delay * kRate);
    // A delay of zero frames would make wet[i] depend on itself.
    if (d == 0) return;
    for (auto* channel : {&left_, &right_}) {
        if (channel->empty()) continue;
        std::vector<float> wet(channel->size(), 0.0f);
        for (size_t i = d; i < channel->size(); ++i)
            wet[i] = float((*channel)[i - d] + wet[i - d] * feedback);
        for (size_t i = 0; i < channel->size(); ++i) (*channel)[i] += float(wet[i] * mix);
    }
}

void SoundBuffer::reverb(double size, double mix) {
    const double combs[] = {0.0297, 0.0371, 0.0411, 0.0437};
    const double allpasses[] = {0.005, 0.0017};
    int side = 0;
    for (auto* channel : {&left_, &right_}) {
        if (channel->empty()) continue;
        std::vector<float> wet(channel->size(), 0.0f);
        for (double length : combs) {
            // The right channel's lines are 23 frames longer (1332 against 1309 for the first comb
            // at size 1), so the two tails differ and the room sounds wide.
            const size_t d = size_t(length * size * kRate) + side * 23;
            std::vector<float> line(channel->size(), 0.0f);
            for (size_t i = 0; i < channel->size(); ++i) {
                float back = i >= d ? line[i - d] : 0.0f;
                // The delayed output recirculates at 0.78, and wet takes the delayed part alone,
                // so the dry sound is not doubled. The 0.25 averages the four combs.
                line[i] = (*channel)[i] + back * 0.78f;
                wet[i] += back * 0.25f;
            }
        }
        for (double length : allpasses) {
            const size_t d = size_t(length * kRate);
            std::vector<float> out(channel->size(), 0.0f);
            for (size_t i = 0; i < channel->size(); ++i) {
                float delayedIn = i >= d ? wet[i - d] : 0.0f;
                float delayedOut = i >= d ? out[i - d] : 0.0f;
                // An all-pass step smears each echo into many without favouring a pitch; the swap
                // below hands its output to the next one.
                out[i] = -0.7f * wet[i] + delayedIn + 0.7f * delayedOut;
            }
            wet.swap(out);
        }
        for (size_t i = 0; i < channel->size(); ++i) (*channel)[i] += float(wet[i] * mix);
        ++side;
    }
}

void SoundBuffer::lowpass(double cutoff) {
    // One-pole smoothing: y moves the fraction a towards each sample. A cutoff of 1000 Hz gives a
    // = 1 - exp(-0.1425) = 0.133; a lower cutoff gives a smaller step and a duller sound.
    const double a = 1 - std::exp(-2 * M_PI * cutoff / kRate);
    for (auto* channel : {&left_, &right_}) {
        double y = 0;
        for (float& v : *channel) {
            y += a * (v - y);
            v = float(y);
        }
    }
}

namespace {

double waveValue(Wave wave, double phase) {
    // phase in cycles; the additive shapes stay soft and free of aliasing at game pitches.
    const double x = 2 * M_PI * phase;
    switch (wave) {
        case Wave::Sine:
            return std::sin(x);
        case Wave::Triangle: {
            double p = phase - std::floor(phase);
            return p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
        }
        case Wave::Square:
            return (std::sin(x) + std::sin(3 * x) / 3 + std::sin(5 * x) / 5 + std::sin(7 * x) / 7) *
                   0.9;
        case Wave::Saw: {
            double sum = 0;
            for (int k = 1; k <= 8; ++k) sum += std::sin(k * x) / k;
            return sum * 0.6;
        }
        case Wave::Organ:
            return 0.6 * std::sin(x) + 0.3 * std::sin(2 * x) + 0.15 * std::sin(4 * x);
        case Wave::Bell:
            return std::sin(x);  // partials are added in addVoice
    }
    return 0;
}

}  // namespace

void addVoice(SoundBuffer& buffer, const Voice& voice) {
    const size_t first = size_t(voice.start * SoundBuffer::kRate);
    const size_t count = size_t(voice.duration * SoundBuffer::kRate);
    double phase = 0;
    // A bell's inharmonic partials, each with its own faster decay.
    const double ratios[] = {2.76, 5.40, 8.93};
    const double levels[] = {0.45, 0.25, 0.12};
    double partials[3] = {0, 0, 0};
    for (size_t i = 0; i < count; ++i) {
        const double t = double(i) / SoundBuffer::kRate;
        double f = voice.frequency(t);
        if (voice.vibrato > 0)
            f *= std::pow(2.0, voice.vibrato * std::sin(2 * M_PI * 5.5 * t) / 12);
        // Phase is accumulated rather than computed as f * t, so a glide or vibrato bends the
        // pitch without jumps in the wave.
        phase += f / SoundBuffer::kRate;
        double value = waveValue(voice.wave, phase);
        if (voice.wave == Wave::Bell) {
            for (int k = 0; k < 3; ++k) {
                partials[k] += f * ratios[k] / SoundBuffer::kRate;
                // Partials above about 20045 Hz are left out to avoid aliasing, but their phase
                // keeps running, so they return in step if the pitch falls. At 3000 Hz the ratio
                // 8.93 is dropped and 5.40 kept.
                if (f * ratios[k] < SoundBuffer::kRate / 2.2)
                    value +=
                        levels[k] * std::exp(-t * (6 + 5 * k)) * std::sin(2 * M_PI * partials[k]);
            }
        }
        buffer.add(first + i, value * voice.envelope(t) * voice.gain, voice.pan);
    }
}

void addNoise(SoundBuffer& buffer, const Noise& noise) {
    const size_t first = size_t(noise.start * SoundBuffer::kRate);
    const size_t count = size_t(noise.duration * SoundBuffer::kRate);
    // The odd multiplier sends different seeds to different states, and the offset keeps seed 0
    // from starting at zero, a state the xorshift below cannot leave.
    uint32_t state = noise.seed * 2654435761u + 12345u;
    double low1 = 0, low2 = 0, highState = 0, previous = 0;
    const double highA =
        noise.highpass > 0 ? std::exp(-2 * M_PI * noise.highpass / SoundBuffer::kRate) : 0;
    for (size_t i = 0; i < count; ++i) {
        const double t = double(i) / SoundBuffer::kRate;
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        double white = (state / 4294967295.0) * 2 - 1;
        double cutoff = noise.cutoff ? noise.cutoff(t) : 20000;
        double a = 1 - std::exp(-2 * M_PI * std::min(cutoff, 20000.0) / SoundBuffer::kRate);
        low1 += a * (white - low1);
        low2 += a * (low1 - low2);
        double value = low2;
        if (noise.highpass > 0) {
            // A one-pole high-pass: changes of the input get through, while a steady level fades
            // by the factor highA per frame.
            highState = highA * (highState + value - previous);
            previous = value;
            value = highState;
        }
        buffer.add(first + i, value * noise.envelope(t) * noise.gain, noise.pan);
    }
}

Curve percussive(double attack, double decay) {
    return [=](double t) {
        if (t < attack) return t / attack;
        return std::exp(-(t - attack) / decay);
    };
}

Curve adsr(double attack, double decay, double sustain, double release, double length) {
    return [=](double t) {
        double level;
        if (t < attack)
            level = t / attack;
        else if (t < attack + decay)
            level = 1 - (1 - sustain) * (t - attack) / decay;
        else
            level = sustain;
        // The release scales whatever level the note has reached, so it can begin during the
        // attack or decay without a jump. With sustain 0.6, release 0.2 and length 1, t = 0.9
        // gives 0.6 * 0.5 = 0.3, and t = 1 gives 0.
        if (t > length - release) level *= std::max(0.0, (length - t) / release);
        return level;
    };
}

Curve constant(double value) {
    return [=](double) { return value; };
}

// Equal times give equal pitch ratios: a glide from 220 to 880 passes 440 halfway, where linear
// gives 550. Both ends must be above zero.
Curve glide(double from, double to, double time) {
    return [=](double t) {
        double u = std::min(1.0, t / time);
        return from * std::pow(to / from, u);
    };
}

Curve linear(double from, double to, double time) {
    return [=](double t) { return from + (to - from) * std::min(1.0, t / time); };
}

double note(int midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

std::string encodeMp3(const SoundBuffer& buffer, int kilobitsPerSecond, std::string& error) {
    lame_t lame = lame_init();
    if (!lame) {
        error = "cannot start the MP3 encoder";
        return {};
    }
    lame_set_in_samplerate(lame, SoundBuffer::kRate);
    lame_set_out_samplerate(lame, SoundBuffer::kRate);
    lame_set_num_channels(lame, buffer.stereo() ? 2 : 1);
    lame_set_mode(lame, buffer.stereo() ? JOINT_STEREO : MONO);
    lame_set_brate(lame, kilobitsPerSecond);
    lame_set_quality(lame, 5);
    // With the tag on, LAME reserves the first frame for data to be filled in after encoding; here
    // frames are appended to out and not revisited.
    lame_set_bWriteVbrTag(lame, 0);
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        error = "MP3 encoder refused its settings";
        return {};
    }
    std::string out;
    const int chunk = 8192;
    // LAME's stated worst case for n samples is 1.25 * n + 7200 bytes, here 17440.
    std::vector<unsigned char> mp3(size_t(1.25 * chunk + 7200));
    for (size_t offset = 0; offset < buffer.frames(); offset += chunk) {
        const int n = int(std::min<size_t>(chunk, buffer.frames() - offset));
        int written = lame_encode_buffer_ieee_float(lame, buffer.left().data() + offset,
                                                    buffer.right().data() + offset, n, mp3.data(),
                                                    int(mp3.size()));
        if (written < 0) {
            lame_close(lame);
            error = "MP3 encoding failed";
            return {};
        }
        out.append(reinterpret_cast<const char*>(mp3.data()), size_t(written));
    }
    // The encoder holds samples back for its next frame; without the flush the end of the sound
    // would be missing.
    int written = lame_encode_flush(lame, mp3.data(), int(mp3.size()));
    if (written > 0) out.append(reinterpret_cast<const char*>(mp3.data()), size_t(written));
    lame_close(lame);
    return out;
}

namespace {

void putBig(std::string& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out += char((value >> (i * 8)) & 0xff);
}
void putLittle(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char((value >> (i * 8)) & 0xff);
}

// Scaling by 32767 keeps both signs symmetric, so -1 becomes -32767. The clamp comes first because
// a louder sample would otherwise wrap round to the opposite sign.
int16_t pcm(float v) {
    return int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767));
}

// The sample rate as an IEEE 754 80-bit extended number, as AIFF stores it.
void putExtended(std::string& out, double value) {
    int exponent = 0;
    double mantissa = std::frexp(value, &exponent);  // value = mantissa * 2^exponent, 0.5 <= m < 1
    uint64_t bits = uint64_t(std::ldexp(mantissa, 64));
    // 44100 is 0.6729 * 2^16, so the exponent field is 15 + 16383 = 16398 and the mantissa bytes
    // begin AC 44. The format stores the leading 1 bit, which the scaling by 2^64 puts at the top.
    putBig(out, uint64_t(exponent - 1 + 16383), 2);
    putBig(out, bits, 8);
}

}  // namespace

std::string encodeAiff(const SoundBuffer& buffer) {
    const int channels = buffer.stereo() ? 2 : 1;
    const uint64_t frames = buffer.frames();
    const uint64_t soundBytes = frames * channels * 2;
    std::string out = "FORM";
    // Counts what follows this field: the form type (4), the COMM chunk with its header (8 + 18),
    // and the SSND header, its two zero fields and the samples. Two-byte samples keep the chunk
    // length even, so no padding byte is needed.
    putBig(out, 4 + (8 + 18) + (8 + 8 + soundBytes), 4);
    out += "AIFF";
    out += "COMM";
    putBig(out, 18, 4);
    putBig(out, channels, 2);
    putBig(out, frames, 4);
    putBig(out, 16, 2);
    putExtended(out, SoundBuffer::kRate);
    out += "SSND";
    putBig(out, 8 + soundBytes, 4);
    putBig(out, 0, 4);
    putBig(out, 0, 4);
    for (size_t i = 0; i < frames; ++i) {
        putBig(out, uint16_t(pcm(buffer.left()[i])), 2);
        if (channels == 2) putBig(out, uint16_t(pcm(buffer.right()[i])), 2);
    }
    return out;
}

std::string encodeWav(const SoundBuffer& buffer) {
    const int channels = buffer.stereo() ? 2 : 1;
    const uint64_t dataBytes = buffer.frames() * channels * 2;
    std::string out = "RIFF";
    // The 36 is made of WAVE (4), the fmt chunk with its header (8 + 16) and the data chunk's
    // header (8).
    putLittle(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    putLittle(out, 16, 4);
    putLittle(out, 1, 2);
    putLittle(out, channels, 2);
    putLittle(out, SoundBuffer::kRate, 4);
    putLittle(out, SoundBuffer::kRate * channels * 2, 4);
    putLittle(out, channels * 2, 2);
    putLittle(out, 16, 2);
    out += "data";
    putLittle(out, dataBytes, 4);
    for (size_t i = 0; i < buffer.frames(); ++i) {
        putLittle(out, uint16_t(pcm(buffer.left()[i])), 2);
        if (channels == 2) putLittle(out, uint16_t(pcm(buffer.right()[i])), 2);
    }
    return out;
}

}  // namespace assetgen
