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
// The stream ended because its loop yields nothing: nothing more to hear.
constexpr uint32_t SONO_STREAM_BARREN = 0x40;
// Ring length when the creation names no decode buffer, in milliseconds.
constexpr uint32_t SONO_STREAM_DEFAULT_BUFFER_MS = 400;

class SonoStream : public SonoSound {
public:
    SonoStream();

    bool IsStream() const override { return true; }
    SonoResult Release(bool freeMemory) override;
    SonoResult GetSubSound(int32_t index, SonoSound **outSound) override;
    // 54 while opening; the stream's own count and the sound's both take it.
    SonoResult SetLoopCount(int32_t count) override;

    // Decodes count samples into the ring from ringPosition (wrapping),
    // looping or ending at the loop end or the length; what was not decoded
    // becomes silence. With stopAtEnd the end answers 22 instead.
    // A stream with a sentence decodes its entries in turn (empty ones are
    // skipped; a sentence that yields nothing in a whole round ends), one with
    // sub-sounds its current sub-sound.
    SonoResult DecodeIntoRing(uint32_t ringPosition, uint32_t count, uint32_t *outDecoded, bool stopAtEnd);
    // Decodes the whole ring from its start.
    SonoResult Flush();
    // Units 1 (ms), 2 (samples), 4 (bytes). 37 past the last playable
    // sample, 20 for a source that cannot seek once decoding began. With a
    // sentence the entry holding the place becomes the current one.
    SonoResult SetPosition(uint32_t position, uint32_t unit);
    // 54 while opening; the codec's position, or the decode position when
    // the codec keeps none (units 1, 2, 4); unit 0x10100000 the sentence
    // entry being decoded.
    SonoResult GetPosition(uint32_t *outPosition, uint32_t unit);

    uint32_t RingLength() const;
    // The sub-sound a codec seek names: this one's own index when the codec
    // holds several sounds, else the codec's current one.
    int32_t CodecIndex() const;
    // Makes the shared sub-sound the codec's sound at index: its format,
    // length and loop from the codec; its ring must be refilled from there.
    SonoResult SwitchTo(int32_t index);
    // The sub-sound decoding now: the sentence entry's, or the current one.
    SonoStream *Source() const;
    uint32_t LastPlayable() const;  // the last sample a seek may reach
    bool Seekable() const;

    SonoLink streamLink;  // in the system's list of streams
    SonoSample *ring;
    uint32_t fillPosition;  // the decode position before the last decode
    uint32_t decodeBlock;   // samples per refill step
    int32_t streamLoopCount;
    uint32_t initialRingPosition;
    bool decodeStarted;
    int32_t sentenceEntry;  // the sentence entry being decoded
    bool ringBorrowed;      // the parent's ring (a shared sub-sound)
    SonoStreamChannel streamChannel;  // of the channel playing the stream

private:
    // Hands the entry (and this sound) to the loader in the seeking state.
    SonoResult QueueSwitch(SonoStream *entry);
    SonoResult DecodeSentence(SonoSample *target, uint32_t *position, uint32_t count, uint32_t *outDecoded);
    // Decodes this stream's own codec into target; no silence.
    SonoResult DecodeSource(SonoSample *target, uint32_t *position, uint32_t count, uint32_t *outDecoded,
                            bool stopAtEnd);
    // Makes entry the one decoding, from its start.
    void OpenEntry(int32_t entry);
};

// Turns an opened codec into a stream: sizes the decode block and the ring
// (the ring is whole blocks of the decode buffer, at least two), makes the
// ring sample, decodes it full and joins the system's list of streams.
// decodeBufferSamples 0 takes the default. The stream owns the codec from
// here on, also on failure. A prebuilt stream (a non-blocking open's) is
// filled in place and, on failure, left empty for its owner to release.
constexpr uint32_t SONO_TIMEUNIT_SENTENCE_ENTRY_CURRENT = 0x10100000u;

// A stream over a codec that holds count sounds: one stream object, kept by
// the parent, serves every sub-sound place and plays through the parent's
// ring. 42 when memory runs out.
SonoResult SonoStreamShareSubSounds(SonoStream *stream, int32_t count);

// A stream of the sound wave describes, decoded ahead into a ring. The ring
// is made for ringChannels (at least the wave's; 0: the wave's) with the
// decode block taken from ringBlockAlign, so a wider sound of the same codec
// can use it later; it starts filled from this sound.
SonoResult SonoStreamCreate(SonoSystem *system, SonoCodec *codec, const SonoWaveFormat &wave, uint32_t mode,
                            uint32_t decodeBufferSamples, SonoStream *prebuilt, SonoStream **outStream,
                            int32_t ringChannels = 0, int32_t ringBlockAlign = 0);
