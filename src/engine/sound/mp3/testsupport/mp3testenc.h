// Test streams: a signal with tones, noise and clicks (the clicks make the
// encoder switch to short blocks), encoded at test time by the lame encoder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Interleaved 16-bit samples, `seconds` long.
std::vector<int16_t> Mp3TestSignal(uint32_t rate, uint32_t channels, float seconds, uint32_t seed);
// Encodes pcm with `lame <options>` (no tag frame); empty when lame is not
// installed or fails.
std::vector<uint8_t> Mp3TestEncode(const std::vector<int16_t> &pcm, uint32_t rate, uint32_t channels,
                                   const std::string &options);
bool Mp3TestHaveEncoder();
