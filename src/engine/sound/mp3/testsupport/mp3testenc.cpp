/*
 * Makes a repeatable PCM signal and turns PCM into MP3 bytes by wrapping it in a WAV image in
 * memory, writing that to a fresh temporary directory and running the lame command on it through
 * the shell. Mp3TestHaveEncoder asks the shell whether that command exists, so a caller can check
 * before relying on Mp3TestEncode, which reports failure as an empty vector.
 */
#include "engine/sound/mp3/testsupport/mp3testenc.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

void Put32(std::vector<uint8_t> *out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t> *out, uint32_t v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}

}  // namespace

std::vector<int16_t> Mp3TestSignal(uint32_t rate, uint32_t channels, float seconds, uint32_t seed) {
    uint32_t frames = uint32_t(float(rate) * seconds);
    std::vector<int16_t> pcm(size_t(frames) * channels);
    uint32_t rng = seed * 2654435761u + 1;
    const double pi = 3.14159265358979323846;
    for (uint32_t i = 0; i < frames; ++i) {
        double t = double(i) / rate;
        for (uint32_t c = 0; c < channels; ++c) {
            // This is multiplied by t again below, so the tone sweeps: its momentary pitch is 220
            // * (c + 1) + 600 * t, or 220 Hz at the start and 820 Hz after one second on channel
            // 0.
            double f = 220.0 * (c + 1) + 300.0 * t;
            double v = 5000.0 * std::sin(2 * pi * f * t) + 2500.0 * std::sin(2 * pi * (rate / 9.0) * t + c);
            rng = rng * 1664525u + 1013904223u;
            double noise = double(int32_t(rng >> 16) - 32768) / 32768.0;
            // A noise burst in the second quarter of each 0.2 s and a click
            // every 0.15 s.
            if (std::fmod(t, 0.2) > 0.05 && std::fmod(t, 0.2) < 0.1)
                v += 4000.0 * noise;
            if (std::fmod(t, 0.15) < 0.002)
                v += 12000.0 * (c ? -1 : 1);
            // Converting an out-of-range double to int16_t is undefined. The amplitudes above add
            // up to at most 23500, so the clamp matters once one of them is raised.
            v = v > 32767 ? 32767 : v < -32768 ? -32768 : v;
            pcm[size_t(i) * channels + c] = int16_t(v);
        }
    }
    return pcm;
}

bool Mp3TestHaveEncoder() {
    return std::system("command -v lame >/dev/null 2>&1") == 0;
}

std::vector<uint8_t> Mp3TestEncode(const std::vector<int16_t> &pcm, uint32_t rate, uint32_t channels,
                                   const std::string &options) {
    std::vector<uint8_t> wav;
    uint32_t bytes = uint32_t(pcm.size() * 2);
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own eight-byte chunk header: 44 header bytes - 8 = 36.
    Put32(&wav, 36 + bytes);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(&wav, 16);
    Put16(&wav, 1);
    Put16(&wav, channels);
    Put32(&wav, rate);
    Put32(&wav, rate * channels * 2);
    Put16(&wav, channels * 2);
    Put16(&wav, 16);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    Put32(&wav, bytes);
    for (int16_t s : pcm)
        Put16(&wav, uint16_t(s));

    char dir[] = "/tmp/mp3testXXXXXX";
    if (!mkdtemp(dir))
        return {};
    std::string in = std::string(dir) + "/in.wav";
    std::string out = std::string(dir) + "/out.mp3";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before lame reads it.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char *>(wav.data()), std::streamsize(wav.size()));
    std::string cmd = "lame --quiet -t " + options + " " + in + " " + out + " >/dev/null 2>&1";
    std::vector<uint8_t> mp3;
    if (std::system(cmd.c_str()) == 0) {
        std::ifstream f(out, std::ios::binary);
        mp3.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // rmdir removes only an empty directory, so both files go first, also after a failed run.
    std::remove(in.c_str());
    std::remove(out.c_str());
    rmdir(dir);
    return mp3;
}
