#pragma once
// Reads ID3v1 and ID3v2 tags at the end and the start of a file into the
// sound's tags, moves the file's start past the tags at its start so the
// real codecs see the audio at offset 0, and never accepts the file itself.

#include <cstdint>

#include "Sono/src/sono_codec.h"

constexpr int32_t SONO_CODEC_TYPE_TAG = 1000;
constexpr uint32_t SONO_MODE_IGNORE_TAGS = 0x2000000;

enum : int32_t {
    SONO_TAGKIND_ID3V1 = 1,
    SONO_TAGKIND_ID3V2 = 2,
};

class SonoTagCodec : public SonoCodec {};

const SonoCodecDescription *SonoTagCodecGetDescription();
