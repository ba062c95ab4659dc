// The chunk walk of RIFF/WAVE files. Every size in the file is untrusted:
// positions are 64-bit so a size cannot wrap the walk back, lists nest only
// a few levels, and each chunk must be large enough for the fields read.
#include <cstring>

#include "Sono/src/sono_codec_wav.h"
#include "Sono/src/sono_file.h"
#include "Sono/src/sono_memory.h"
#include "base/rtl/rtllog.h"

namespace {

constexpr int kMaxListDepth = 4;
constexpr uint32_t kCueBytes = 24;
constexpr uint32_t kSmplBytes = 60;
// The largest format block: the 18-byte header and a 16-bit extra size.
constexpr uint32_t kMaxFmtBytes = 18 + 0xFFFF;

uint32_t Le32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

SonoResult Malformed(const char *what, uint32_t size) {
    LogMsgA(2, "Sono: wav file refused: %s (chunk size %u)", what, size);
    return SONO_RESULT_UNSUPPORTED_FORMAT;
}

SonoResult ReadExact(SonoFile *file, void *out, uint32_t bytes) {
    uint32_t got = 0;
    const SonoResult r = file->Read(out, 1, bytes, &got);
    if (r != SONO_RESULT_OK)
        return r;
    return got == bytes ? SONO_RESULT_OK : SONO_RESULT_END_OF_DATA;
}

SonoResult ReadU32(SonoFile *file, uint32_t *out) {
    uint8_t b[4];
    const SonoResult r = ReadExact(file, b, 4);
    if (r == SONO_RESULT_OK)
        *out = Le32(b);
    return r;
}

SonoResult ReadFmt(WavCodec *codec, SonoFile *file, uint32_t size) {
    if (size < 16)
        return Malformed("format chunk shorter than 16 bytes", size);
    if (size > kMaxFmtBytes)
        return Malformed("format chunk larger than any format", size);
    const uint32_t room = size < 40 ? 40 : size;
    auto *block = static_cast<uint8_t *>(SONO_CALLOC(room));
    if (!block)
        return SONO_RESULT_OUT_OF_MEMORY;
    const SonoResult r = ReadExact(file, block, size);
    if (r != SONO_RESULT_OK) {
        SONO_FREE(block);
        return r;
    }
    SONO_FREE(codec->fmt);  // a later format chunk replaces an earlier one
    codec->fmt = block;
    codec->fmtSize = size;
    return SONO_RESULT_OK;
}

SonoResult ReadCues(WavCodec *codec, SonoFile *file, uint32_t size) {
    if (size < 4)
        return Malformed("cue chunk without its count", size);
    uint32_t count = 0;
    SonoResult r = ReadU32(file, &count);
    if (r != SONO_RESULT_OK)
        return r;
    if (count > (size - 4) / kCueBytes)
        return Malformed("cue count larger than its chunk", size);
    codec->cueCount = int32_t(count);
    if (count == 0)
        return SONO_RESULT_OK;
    SONO_FREE(codec->cues);
    codec->cues = static_cast<SonoWavCue *>(SONO_CALLOC(uint32_t(count * sizeof(SonoWavCue))));
    if (!codec->cues) {
        codec->cueCount = 0;
        return SONO_RESULT_OUT_OF_MEMORY;
    }
    for (uint32_t i = 0; i < count; ++i) {
        SonoWavCue &cue = codec->cues[i];
        cue.name = cue.text;
        uint8_t raw[kCueBytes];
        if (ReadExact(file, raw, kCueBytes) != SONO_RESULT_OK)
            break;  // what was read stays
        cue.id = Le32(raw);
        cue.sampleOffset = Le32(raw + 20);
    }
    return SONO_RESULT_OK;
}

SonoResult ReadLabel(WavCodec *codec, SonoFile *file, uint32_t size) {
    if (!codec->cues || codec->cueCount <= 0)
        return SONO_RESULT_OK;
    if (size < 4)
        return Malformed("label chunk without its cue id", size);
    uint32_t id = 0;
    SonoResult r = ReadU32(file, &id);
    if (r != SONO_RESULT_OK)
        return r;
    for (int32_t i = 0; i < codec->cueCount; ++i) {
        SonoWavCue &cue = codec->cues[i];
        if (cue.id != id)
            continue;
        // The text is cut to the name's room and always terminated.
        const uint32_t textBytes = size - 4;
        const uint32_t keep = textBytes < uint32_t(SONO_WAV_LABEL_BYTES - 1) ? textBytes : SONO_WAV_LABEL_BYTES - 1;
        std::memset(cue.text, 0, sizeof(cue.text));
        uint32_t got = 0;
        file->Read(cue.text, 1, keep, &got);
        cue.text[got < keep ? got : keep] = 0;
        break;
    }
    return SONO_RESULT_OK;
}

SonoResult ReadSmpl(WavCodec *codec, SonoFile *file, uint32_t size) {
    uint8_t raw[kSmplBytes];
    const uint32_t ask = size < kSmplBytes ? size : kSmplBytes;
    uint32_t got = 0;
    const SonoResult r = file->Read(raw, 1, ask, &got);
    if (r != SONO_RESULT_OK && r != SONO_RESULT_END_OF_DATA)
        return r;
    if (got == kSmplBytes && Le32(raw + 28) != 0) {
        codec->loopStart = Le32(raw + 44);
        codec->loopEnd = Le32(raw + 48);
    }
    return r;
}

// limit: the absolute end of the enclosing body; a list's body never reaches
// past its parent's, so nested lists cost no more than one pass.
SonoResult Walk(WavCodec *codec, uint64_t limit, int depth) {
    SonoFile *file = codec->file;
    uint32_t at = 0;
    SonoResult r = file->Tell(&at);
    if (r != SONO_RESULT_OK)
        return r;
    uint64_t header = at;
    while (header + 8 <= limit) {
        if (header > 0x7FFFFFFFu)
            return SONO_RESULT_END_OF_DATA;  // beyond what a file here can hold
        r = file->Seek(int32_t(header), 0);
        if (r != SONO_RESULT_OK)
            return r;
        uint8_t raw[8];
        r = ReadExact(file, raw, 8);
        if (r != SONO_RESULT_OK)
            return r;
        const uint32_t size = Le32(raw + 4);
        // What the file really holds of the body bounds every count and
        // allocation taken from it.
        uint32_t body = size;
        if (file->length != SONO_FILE_UNKNOWN_LENGTH) {
            const uint64_t left = file->length > header + 8 ? file->length - (header + 8) : 0;
            if (body > left)
                body = uint32_t(left);
        }
        if (!std::memcmp(raw, "fmt ", 4)) {
            r = ReadFmt(codec, file, size);
        } else if (!std::memcmp(raw, "cue ", 4)) {
            r = ReadCues(codec, file, body);
        } else if (!std::memcmp(raw, "fact", 4)) {
            r = size < 4 ? Malformed("fact chunk shorter than its count", size) : ReadU32(file, &codec->sampleCount);
        } else if (!std::memcmp(raw, "LIST", 4)) {
            if (size < 4)
                return Malformed("list chunk without its type", size);
            if (depth >= kMaxListDepth)
                return Malformed("lists nested too deep", size);
            uint8_t type[4];
            r = ReadExact(file, type, 4);
            if (r == SONO_RESULT_OK) {
                const uint64_t listEnd = header + 8 + uint64_t(size);
                r = Walk(codec, listEnd < limit ? listEnd : limit, depth + 1);
            }
        } else if (!std::memcmp(raw, "labl", 4)) {
            r = ReadLabel(codec, file, body);
        } else if (!std::memcmp(raw, "smpl", 4)) {
            r = ReadSmpl(codec, file, size);
        } else if (!std::memcmp(raw, "data", 4)) {
            if (codec->dataOffset < 0) {
                uint32_t start = 0;
                file->Tell(&start);
                codec->dataOffset = start;
                codec->dataLength = size;
            }
            if (!(file->flags & SONO_FILE_SEEKABLE))
                return SONO_RESULT_OK;  // a stream stays at its first data byte
        }
        if (r != SONO_RESULT_OK)
            return r;
        header += 8 + uint64_t(size) + (size & 1);
    }
    return SONO_RESULT_OK;
}

}  // namespace

SonoResult SonoRiffWalk(WavCodec *codec, uint32_t end) {
    uint32_t at = 0;
    codec->file->Tell(&at);
    // A size of 0 is what writers that could not seek back leave: no bound.
    uint64_t limit = end < 4 ? UINT64_MAX : uint64_t(at) - 4 + end;
    // A form announcing more than the file holds ends with the file.
    if (codec->file->length != SONO_FILE_UNKNOWN_LENGTH && limit > codec->file->length)
        limit = codec->file->length;
    const SonoResult r = Walk(codec, limit, 0);
    return r == SONO_RESULT_END_OF_DATA ? SONO_RESULT_OK : r;
}
