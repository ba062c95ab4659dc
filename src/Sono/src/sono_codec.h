#pragma once
// The base of every decoder: made from a codec description over a file, it
// owns that file and the sound's tags, keeps an optional read-ahead buffer
// and wraps the description's operations with the rules every codec shares
// (unit conversion for seeking, sub-sound checks, tag merging after reads).

#include <cstdint>

#include "Sono/src/sono_common.h"
#include "Sono/src/sono_pluginfactory.h"
#include "Sono/src/sono_waveformat.h"

class SonoFile;
class SonoSystem;
struct SonoTagList;

// Time units a codec may support (its description's timeUnits mask).
enum : uint32_t {
    SONO_CODEC_UNIT_MS = 0x1,
    SONO_CODEC_UNIT_PCM = 0x2,
    SONO_CODEC_UNIT_PCMBYTES = 0x4,
    SONO_CODEC_UNIT_RAWBYTES = 0x8,
};

constexpr uint32_t SONO_CODEC_ENDS_AT_LENGTH = 0x1;

class SonoCodec {
public:
    SonoCodec();
    virtual ~SonoCodec();

    // Through the read-ahead buffer when there is one; the file's tags are
    // merged after each read or refill that succeeds.
    SonoResult Read(void *buffer, uint32_t size, uint32_t *outRead);
    // subSound < 0: the current one. 37 for a sub-sound past the count, 78
    // without the operation, 25 for a unit that cannot be converted to one
    // the codec supports.
    SonoResult SetPosition(int32_t subSound, uint32_t position, uint32_t unit);
    SonoResult GetPosition(uint32_t *outPosition, uint32_t unit);
    SonoResult GetLength(uint32_t *outLength, uint32_t unit);
    SonoResult GetWaveFormat(int32_t index, SonoWaveFormat *out);
    // The metadata routine codecs call while parsing; 42 when memory runs out.
    SonoResult AddTag(int32_t tagType, const char *name, const void *data, uint32_t length, int32_t dataType,
                      bool unique);
    // Back to the start of the data: read-ahead emptied, sub-sound 0.
    void Reset();
    // Close operation, file closed and freed, an owned buffer freed, tags
    // released, object freed.
    SonoResult Release();

    SonoCodecState state;
    SonoCodecDescription description;
    SonoSystem *system;
    uint8_t *ownedBuffer;
    uint32_t ownedBufferMarker;  // SONO_CODEC_BUFFER_OWNED: freed with the codec
    uint32_t dataStart;  // byte offset of the audio data in the file
    int32_t subSound;
    uint32_t flags;
    uint32_t decodeBlockBytes;
    uint8_t *readAhead;
    uint32_t readAheadSize;
    uint32_t readAheadPosition;
    uint32_t readAheadFill;
    SonoTagList *tags;
    SonoFile *file;

private:
    void MergeFileTags();
};

// The marker of a buffer the codec owns; any other marks one it only borrows.
inline constexpr uint32_t SONO_CODEC_BUFFER_OWNED = 8;

// A codec with a record of its own builds it in the block given (the
// description's operations[0]).
typedef SonoCodec *(*SonoCodecConstructProc)(void *block);

// Allocates the codec object of a description (the raw codec's own class for
// type 16), hands it the file and the system; null when memory runs out.
SonoCodec *SonoCodecCreate(const SonoCodecDescription *description, SonoFile *file, SonoSystem *system);

// Headerless sample data whose format, channels and frequency the caller
// states in the sound's extended information.
class SonoRawCodec : public SonoCodec {
public:
    SonoWaveFormat waveFormat;
};

constexpr int32_t SONO_CODEC_TYPE_RAW = 16;
const SonoCodecDescription *SonoRawCodecGetDescription();
