// Mp3 files of the project's generated sounds: the client's sound decoder
// takes mp3 only. Encoded with LAME, the tool most mp3 files come from.
#pragma once
#include <cstdint>
#include <vector>

// Encodes mono 16-bit samples at `rate` Hz (a rate mp3 has: 8000 to 48000)
// as a constant-bitrate mp3; false when the encoder refuses them.
bool DataMp3Encode(const int16_t *samples, uint32_t count, uint32_t rate, std::vector<uint8_t> *out);
