#pragma once
// A sound decoded while it plays: a small looping ring sample is kept filled
// from the codec instead of holding the whole sound in memory.

#include <cstdint>

#include "Sono/src/sono_soundi.h"
#include "Sono/src/sono_streamchannel.h"

struct SonoWaveFormat;

constexpr uint32_t SONO_STREAM_SERVICED = 0x4;
constexpr uint32_t SONO_STREAM_ENDED = 0x8;
constexpr uint32_t SONO_STREAM_MUST_REFILL = 0x10;
// Ring length when the creation names no decode buffer, in milliseconds.
constexpr uint32_t SONO_STREAM_DEFAULT_BUFFER_MS = 400;

class SonoStream : public SonoSound {
public:
    SonoStream();

    bool IsStream() const override { return true; }
    SonoResult Release(bool freeMemory) override;
    // 54 while opening; the stream's own count and the sound's both take it.
    SonoResult SetLoopCount(int32_t count) override;

    // Decodes count samples into the ring from ringPosition (wrapping),
    // looping or ending at the loop end or the length; what was not decoded
    // becomes silence. With stopAtEnd the end answers 22 instead.
    SonoResult DecodeIntoRing(uint32_t ringPosition, uint32_t count, uint32_t *outDecoded, bool stopAtEnd);
    // Decodes the whole ring from its start.
    SonoResult Flush();
    // Units 1 (ms), 2 (samples), 4 (bytes). 37 past the last playable
    // sample, 20 for a source that cannot seek once decoding began.
    SonoResult SetPosition(uint32_t position, uint32_t unit);
    // 54 while opening; the codec's position, or the decode position when
    // the codec keeps none (units 1, 2, 4).
    SonoResult GetPosition(uint32_t *outPosition, uint32_t unit);

    uint32_t RingLength() const;
    uint32_t LastPlayable() const;  // the last sample a seek may reach
    bool Seekable() const;

    SonoLink streamLink;  // in the system's list of streams
    SonoSample *ring;
    uint32_t fillPosition;  // the decode position before the last decode
    uint32_t decodeBlock;   // samples per refill step
    int32_t streamLoopCount;
    uint32_t initialRingPosition;
    bool decodeStarted;
    SonoStreamChannel streamChannel;  // of the channel playing the stream
};

// Turns an opened codec into a stream: sizes the decode block and the ring
// (the ring is whole blocks of the decode buffer, at least two), makes the
// ring sample, decodes it full and joins the system's list of streams.
// decodeBufferSamples 0 takes the default. The stream owns the codec from
// here on, also on failure. A prebuilt stream (a non-blocking open's) is
// filled in place and, on failure, left empty for its owner to release.
SonoResult SonoStreamCreate(SonoSystem *system, SonoCodec *codec, const SonoWaveFormat &wave, uint32_t mode,
                            uint32_t decodeBufferSamples, SonoStream *prebuilt, SonoStream **outStream);
