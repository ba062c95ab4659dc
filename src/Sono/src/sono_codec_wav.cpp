/*
 * Opens wav files and delivers their samples through the codec callbacks. Opening checks the
 * signatures, lets SonoRiffWalk collect the chunks into the codec, then chooses a sample format
 * and fits the data length to the file before publishing the wave format. Reads and seeks depend
 * on the data offset and length fixed there and take the current position from the file itself.
 * Cue points wait in the codec until the sound exists, and closing frees the buffers the codec
 * holds.
 */
#include "Sono/src/sono_codec_wav.h"

#include <cstring>
#include <new>

#include "Sono/src/sono_file.h"
#include "Sono/src/sono_format.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_soundi.h"
#include "base/rtl/rtllog.h"

namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagMpeg = 0x50;
constexpr uint16_t kTagMpegLayer3 = 0x55;
constexpr uint16_t kTagExtensible = 0xFFFE;
// The sub-format identifiers share everything but their first two bytes.
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr uint32_t kSkipPiece = 1000;

WavCodec *Wav(SonoCodecState *state) {
    return static_cast<WavCodec *>(state->instance);
}

// Assembled byte by byte, so neither the host's byte order nor the alignment of the pointer
// matters: 0x44 0xAC gives 0xAC44, which is 44100.
uint16_t Le16(const uint8_t *p) {
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t Le32(const uint8_t *p) {
    // The casts come before the shifts because a top byte of 0x80 or more shifted by 24 would
    // overflow a signed int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Used once the RIFF and WAVE signatures have matched. A file that fails the signatures, or holds
// mpeg data, gets the same result without a log line, since another codec may take it.
SonoResult Refuse(const char *what) {
    LogMsgA(2, "Sono: wav file refused: %s", what);
    return SONO_RESULT_UNSUPPORTED_FORMAT;
}

int32_t FormatFromBits(uint32_t bits) {
    switch (bits) {
    case 8:
        return SONO_FORMAT_PCM8;
    case 16:
        return SONO_FORMAT_PCM16;
    case 24:
        return SONO_FORMAT_PCM24;
    case 32:
        return SONO_FORMAT_PCM32;
    // ChooseFormat tests the answer as true or false, so SONO_FORMAT_NONE has to be zero.
    default:
        return SONO_FORMAT_NONE;
    }
}

// The first 18 (or, extensible, 40) bytes of the format chunk as a header.
void CopyHeader(WavCodec *c, uint32_t bytes) {
    // The walk holds a 16-byte format chunk widened with zeros to 40 bytes, so reading the extra
    // size at offset 16 stays in the buffer and gives 0.
    const uint8_t *f = c->fmt;
    SonoWaveHeader &h = c->pcmHeader;
    h.formatTag = Le16(f);
    h.channels = Le16(f + 2);
    h.samplesPerSec = Le32(f + 4);
    h.avgBytesPerSec = Le32(f + 8);
    h.blockAlign = Le16(f + 12);
    h.bitsPerSample = Le16(f + 14);
    h.extraSize = Le16(f + 16);
    if (bytes >= 40) {
        h.validBits = Le16(f + 18);
        h.channelMask = Le32(f + 20);
        std::memcpy(h.subFormat, f + 24, 16);
    }
}

// Maps the format chunk to a sample format and fills pcmHeader on the way. It needs c->fmt and
// c->formatRecord to be set already, as the extensible case writes the channel mask into the
// record. The container size decides, not the valid bits: 20 valid bits stored in 24 count as
// 24-bit PCM.
SonoResult ChooseFormat(WavCodec *c, int32_t *outFormat) {
    const uint16_t tag = Le16(c->fmt);
    const uint16_t bits = Le16(c->fmt + 14);
    std::memset(&c->pcmHeader, 0, sizeof(c->pcmHeader));
    c->pcmHeader.formatTag = kTagPcm;
    switch (tag) {
    case kTagPcm:
        CopyHeader(c, 18);
        *outFormat = FormatFromBits(bits);
        return *outFormat ? SONO_RESULT_OK : Refuse("integer sample size not 8, 16, 24 or 32 bits");
    case kTagFloat:
        CopyHeader(c, 18);
        *outFormat = SONO_FORMAT_FLOAT;
        return bits == 32 ? SONO_RESULT_OK : Refuse("float samples not 32 bits");
    case kTagMpeg:
    case kTagMpegLayer3:
        return SONO_RESULT_UNSUPPORTED_FORMAT;  // another codec's
    case kTagExtensible: {
        const uint8_t *guid = c->fmt + 24;
        // The first two bytes of the sub-format hold a plain format tag, 1 for integer or 3 for
        // float; the other fourteen must match the shared tail.
        const bool pcm = guid[0] == 1 && guid[1] == 0 && !std::memcmp(guid + 2, kGuidTail, 14);
        const bool flt = guid[0] == 3 && guid[1] == 0 && !std::memcmp(guid + 2, kGuidTail, 14);
        if (!pcm && !flt)
            return Refuse("extensible sub-format neither integer nor float");
        CopyHeader(c, 40);
        c->formatRecord->channelMask = c->pcmHeader.channelMask;
        if (flt) {
            *outFormat = SONO_FORMAT_FLOAT;
            return bits == 32 ? SONO_RESULT_OK : Refuse("float samples not 32 bits");
        }
        *outFormat = FormatFromBits(bits);
        return *outFormat ? SONO_RESULT_OK : Refuse("integer sample size not 8, 16, 24 or 32 bits");
    }
    default:
        // Compressed data needs a converter this platform does not have.
        return Refuse("compressed data");
    }
}

SonoResult WavOpen(SonoCodecState *state, uint32_t, void *) {
    WavCodec *c = Wav(state);
    SonoFile *file = c->file;
    state->subSoundCount = 0;
    state->waveFormats = nullptr;
    // -1 means that no data chunk has been found; WavRead and WavSetPosition refuse to work while
    // it stands.
    c->dataOffset = -1;
    if (!file)
        return SONO_RESULT_BAD_ARGUMENT;
    SonoResult r = file->Seek(0, 0);
    if (r != SONO_RESULT_OK)
        return r;
    uint8_t head[12];
    uint32_t got = 0;
    r = file->Read(head, 1, 8, &got);
    // End of data is let through so that a file too short for the header is reported as an
    // unsupported format rather than as a read error.
    if (r != SONO_RESULT_OK && r != SONO_RESULT_END_OF_DATA)
        return r;
    if (got != 8 || std::memcmp(head, "RIFF", 4))
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    r = file->Read(head + 8, 1, 4, &got);
    if (r != SONO_RESULT_OK && r != SONO_RESULT_END_OF_DATA)
        return r;
    if (got != 4 || std::memcmp(head + 8, "WAVE", 4))
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    // Allocated before the walk because ChooseFormat writes into it. The failing returns below do
    // not free it; that is left to WavClose.
    c->formatRecord = static_cast<SonoWaveFormat *>(SONO_CALLOC(sizeof(SonoWaveFormat)));
    if (!c->formatRecord)
        return SONO_RESULT_OUT_OF_MEMORY;
    r = SonoRiffWalk(c, Le32(head + 4));
    if (r != SONO_RESULT_OK)
        return r;
    if (!c->fmt)
        return Refuse("no format chunk");
    if (c->dataOffset < 0) {
        c->dataOffset = 0;
        return Refuse("no data chunk");
    }
    int32_t format = SONO_FORMAT_NONE;
    r = ChooseFormat(c, &format);
    if (r != SONO_RESULT_OK)
        return r;
    const SonoWaveHeader &h = c->pcmHeader;
    if (h.channels == 0 || h.samplesPerSec == 0)
        return Refuse("no channels or no sample rate");
    uint32_t frame = 0;
    SonoSamplesToBytes(1, &frame, h.channels, format);
    // A 16-bit stereo frame is 4 bytes, so an alignment of 2 is refused. Refusing 0 also protects
    // the divisions by blockAlign below.
    if (h.blockAlign == 0 || h.blockAlign != frame)
        return Refuse("block alignment does not match the sample frame");
    // A truncated file holds less than its chunk says.
    uint32_t length = c->dataLength;
    if (file->length != SONO_FILE_UNKNOWN_LENGTH) {
        // An offset at or past the end leaves no room instead of wrapping. With 24-bit stereo data
        // at 44 in a file of 1000 bytes, a chunk claiming 2000 is cut to 956, then to 954 by the
        // rounding below, which is 159 frames. A file of unknown length keeps the size its chunk
        // gives.
        const uint64_t room = file->length > c->dataOffset ? file->length - uint64_t(c->dataOffset) : 0;
        if (length > room)
            length = uint32_t(room);
    }
    length -= length % h.blockAlign;
    if (length == 0)
        return Refuse("no sample data");
    c->dataLength = length;
    c->dataStart = uint32_t(c->dataOffset);

    SonoWaveFormat &f = *c->formatRecord;
    f.format = format;
    f.channels = h.channels;
    f.frequency = int32_t(h.samplesPerSec > 0x7FFFFFFFu ? 0x7FFFFFFF : h.samplesPerSec);
    f.lengthBytes = length;
    f.lengthPcm = length / h.blockAlign;
    f.blockAlign = h.blockAlign;
    f.loopStart = c->loopStart;
    f.loopEnd = c->loopEnd;
    // An empty or reversed loop leaves the mode at 0, though its bounds are still copied.
    if (c->loopStart < c->loopEnd)
        f.mode = SONO_MODE_LOOP_NORMAL;
    state->waveFormats = c->formatRecord;
    return SONO_RESULT_OK;
}

// Pointers are cleared after freeing, so closing twice frees nothing twice, and a null
// formatRecord makes later reads and seeks refuse. The cue names point into the cue array and need
// no free of their own.
SonoResult WavClose(SonoCodecState *state) {
    WavCodec *c = Wav(state);
    SONO_FREE(c->fmt);
    SONO_FREE(c->formatRecord);
    SONO_FREE(c->sourceBlock);
    SONO_FREE(c->cues);
    SONO_FREE(c->decodedBlock);
    c->fmt = nullptr;
    c->formatRecord = nullptr;
    c->sourceBlock = nullptr;
    c->cues = nullptr;
    c->decodedBlock = nullptr;
    c->acmStream = nullptr;
    c->fmtSize = c->sourceBlockBytes = c->decodedBlockBytes = 0;
    c->cueCount = 0;
    state->waveFormats = nullptr;
    return SONO_RESULT_OK;
}

SonoResult WavRead(SonoCodecState *state, void *buffer, uint32_t bytes, uint32_t *outRead) {
    WavCodec *c = Wav(state);
    *outRead = 0;
    if (!c->formatRecord || c->dataOffset < 0)
        return SONO_RESULT_PLUGIN_MISSING;
    uint32_t at = 0;
    SonoResult r = c->file->Tell(&at);
    if (r != SONO_RESULT_OK)
        return r;
    const uint64_t start = uint64_t(c->dataOffset), end = start + c->dataLength;
    // A position in front of the data, such as in the headers, is moved to the first sample.
    if (at < start) {
        r = c->file->Seek(int32_t(start), 0);
        if (r != SONO_RESULT_OK)
            return r;
        at = uint32_t(start);
    }
    if (at >= end)
        return SONO_RESULT_END_OF_DATA;
    bool cut = false;
    // Added in 64 bits so that a large request cannot wrap. With the data ending at 8044, a read
    // of 4096 at 7944 is cut to 100 bytes and returns them together with end of data.
    if (at + uint64_t(bytes) > end) {
        bytes = uint32_t(end - at);
        cut = true;
    }
    uint32_t got = 0;
    auto *out = static_cast<uint8_t *>(buffer);
    const int32_t format = c->formatRecord->format;
    if (format == SONO_FORMAT_PCM16) {
        // The file is asked for 2-byte elements and answers in elements, hence the doubling; an
        // odd last byte of the request is not read.
        r = c->file->Read(out, 2, bytes / 2, &got);
        got *= 2;
    } else {
        r = c->file->Read(out, 1, bytes, &got);
        if (format == SONO_FORMAT_PCM8)
            for (uint32_t i = 0; i < got; ++i)
                out[i] = uint8_t(out[i] - 128);
    }
    *outRead = got;
    // End of data replaces a good result alone, so an error from the file still reaches the
    // caller.
    if (r == SONO_RESULT_OK && cut)
        r = SONO_RESULT_END_OF_DATA;
    return r;
}

SonoResult WavSetPosition(SonoCodecState *state, int32_t, uint32_t position, uint32_t unit) {
    WavCodec *c = Wav(state);
    if (!c->formatRecord || c->dataOffset < 0)
        return SONO_RESULT_PLUGIN_MISSING;
    const SonoWaveFormat &f = *c->formatRecord;
    if (unit == SONO_CODEC_UNIT_RAWBYTES)
        return c->file->Seek(int32_t(c->dataOffset + position), 0);
    const uint64_t dataBytes = c->dataLength, dataSamples = f.lengthPcm;
    if (dataSamples == 0)
        return SONO_RESULT_UNSUPPORTED_FORMAT;  // open refuses such files
    // The product needs 64 bits. For 8000 bytes holding 2000 samples, sample 1234 gives byte 4936,
    // already a whole frame, and the way back gives 1234 again, so the loop below has nothing to
    // skip.
    uint64_t byte = uint64_t(position) * dataBytes / dataSamples;
    byte -= byte % uint32_t(f.blockAlign);
    const uint64_t reached = byte * dataSamples / dataBytes;
    SonoResult r = c->file->Seek(int32_t(c->dataOffset + int64_t(byte)), 0);
    if (r != SONO_RESULT_OK)
        return r;
    uint32_t wanted = 0, have = 0;
    SonoSamplesToBytes(position, &wanted, f.channels, f.format);
    SonoSamplesToBytes(uint32_t(reached), &have, f.channels, f.format);
    uint8_t scratch[kSkipPiece];
    // Reads and discards whatever lies between the frame reached and the one wanted. A read that
    // gives nothing ends the loop, which would otherwise spin.
    while (wanted > have) {
        const uint32_t ask = wanted - have < kSkipPiece ? wanted - have : kSkipPiece;
        uint32_t got = 0;
        r = WavRead(state, scratch, ask, &got);
        if (r != SONO_RESULT_OK || got == 0)
            return r;
        have += got;
    }
    return SONO_RESULT_OK;
}

SonoResult WavSoundCreated(SonoCodecState *state, int32_t, void *sound) {
    WavCodec *c = Wav(state);
    auto *s = static_cast<SonoSound *>(sound);
    // With a null sound no points are added, but the cues are still dropped. The names lie in the
    // block freed below, so the sound must not keep these pointers.
    for (int32_t i = 0; s && i < c->cueCount; ++i) {
        const SonoWavCue &cue = c->cues[i];
        s->AddSyncPoint(cue.sampleOffset, SONO_CODEC_UNIT_PCM, cue.name, nullptr, -1);
    }
    SONO_FREE(c->cues);
    c->cues = nullptr;
    c->cueCount = 0;
    return SONO_RESULT_OK;
}

SonoResult WavCanPoint(SonoCodecState *state) {
    const WavCodec *c = Wav(state);
    if (!c->formatRecord || c->acmStream)
        return SONO_RESULT_CANNOT_POINT;
    const int32_t format = c->formatRecord->format;
    // 8-bit data is left out because WavRead changes its bytes, so the file's own memory cannot
    // serve as samples. The range test relies on the order of the format constants.
    return format >= SONO_FORMAT_PCM16 && format <= SONO_FORMAT_FLOAT ? SONO_RESULT_OK : SONO_RESULT_CANNOT_POINT;
}

SonoCodec *WavConstruct(void *block) {
    // The empty parentheses zero the fields, as WavCodec declares no constructor; WavClose can
    // then run before an open and finds null pointers.
    auto *c = new (block) WavCodec();
    c->dataOffset = -1;
    return c;
}

SonoCodecDescription BuildWav() {
    SonoCodecDescription d{};
    d.name = "Sono Wav Codec";
    d.version = SONO_PLUGIN_VERSION;
    d.timeUnits = SONO_CODEC_UNIT_PCM | SONO_CODEC_UNIT_RAWBYTES;
    d.open = WavOpen;
    d.close = WavClose;
    d.read = WavRead;
    d.setPosition = WavSetPosition;
    d.soundCreate = WavSoundCreated;
    d.type = SONO_CODEC_TYPE_WAV;
    d.instanceSize = sizeof(WavCodec);
    d.operations[0] = reinterpret_cast<void *>(WavConstruct);
    d.operations[1] = reinterpret_cast<void *>(WavCanPoint);
    return d;
}

const SonoCodecDescription s_wav = BuildWav();

}  // namespace

const SonoCodecDescription *SonoWavCodecGetDescription() {
    return &s_wav;
}
