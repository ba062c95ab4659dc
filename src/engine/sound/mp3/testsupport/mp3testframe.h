// Writes layer III frames field by field: a header, side information from
// Mp3GranuleInfo records and the given main data, for the frame-layer tests
// and the fuzz seeds.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/sound/mp3/mp3api.h"

struct Mp3TestFrame {
    uint8_t mpeg25 = 0;
    uint8_t id = 1;
    uint8_t protection = 1;  // 1: no CRC
    uint8_t bitrateIndex = 9;
    uint8_t freqIndex = 0;
    uint8_t padding = 0;
    uint8_t mode = 0;
    uint8_t modeExt = 0;
    uint16_t mainDataBegin = 0;
    uint8_t scfsi[2][4] = {};
    Mp3GranuleInfo gi[2][2] = {};
    std::vector<uint8_t> mainData;  // padded with zeros to the frame's size
};

// The frame's bytes; its length follows from the bitrate (free format: the
// header, side information and main data only).
std::vector<uint8_t> Mp3TestWriteFrame(const Mp3TestFrame &f);
// A frame with every granule silent.
Mp3TestFrame Mp3TestSilentFrame(uint8_t id, uint8_t freqIndex, uint8_t mode);
// A frame whose granules carry count1 and big values from bytes of `seed`
// (decodable, not meaningful audio).
Mp3TestFrame Mp3TestNoisyFrame(uint8_t id, uint8_t freqIndex, uint8_t mode, uint32_t seed);
