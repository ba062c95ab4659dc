#pragma once
// The codec of sounds opened in user mode: it only describes the caller's
// format and reports every read complete; the sound's read then hands each
// block to the caller's PCM read callback to fill.

#include "Sono/src/sono_codec.h"

constexpr int32_t SONO_CODEC_TYPE_USER = 19;

class SonoUserReaderCodec : public SonoCodec {
public:
    SonoWaveFormat waveFormat;
};

const SonoCodecDescription *SonoUserReaderCodecGetDescription();
