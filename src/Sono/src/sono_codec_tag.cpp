// Tag bytes are untrusted: every size is checked against what is left of the
// tag and the file before it is used, frames that fail the checks are
// skipped whole, and a tag is read into memory once so unsynchronisation can
// be undone before its frames are taken apart.
#include "Sono/src/sono_codec_tag.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Sono/src/sono_file.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_metadata.h"

namespace {

// The limit is exclusive: the largest frame stored has 0xFFFFF bytes.
constexpr uint32_t kFrameLimit = 0x100000;
constexpr uint32_t kTagLimit = 16u << 20;  // larger tags are skipped unread
// Bounds the look-back in ReadTags to 64 passes, however many tags are stacked at the end of a
// file.
constexpr int kMaxTailTags = 64;

// Success is judged by the byte count alone, so a full read that also reports the end of the data
// still counts. A short read becomes SONO_RESULT_DATA_BAD, but a real read error reaches the
// caller unchanged.
SonoResult ReadExact(SonoFile *file, void *out, uint32_t bytes) {
    uint32_t got = 0;
    const SonoResult r = file->Read(out, 1, bytes, &got);
    if (got == bytes)
        return SONO_RESULT_OK;
    return r == SONO_RESULT_OK || r == SONO_RESULT_END_OF_DATA ? SONO_RESULT_DATA_BAD : r;
}

// Joins four bytes of seven bits each, so the result stays below 2^28. The bytes 00 00 07 68 give
// 7 * 128 + 104 = 1000.
uint32_t SyncSafe(const uint8_t *p) {
    return uint32_t(p[0] & 0x7F) << 21 | uint32_t(p[1] & 0x7F) << 14 | uint32_t(p[2] & 0x7F) << 7 | (p[3] & 0x7F);
}

uint32_t Be32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Undoes unsynchronisation in place (FF 00 -> FF); returns the new length.
uint32_t Resync(uint8_t *data, uint32_t length) {
    uint32_t out = 0;
    // Working in place is possible because out never passes i. FF 00 41 FF 00 E0 becomes FF 41 FF
    // E0; one zero is dropped after an FF, so FF 00 00 keeps its second zero, and an FF in the
    // last place stays.
    for (uint32_t i = 0; i < length; ++i) {
        data[out++] = data[i];
        if (data[i] == 0xFF && i + 1 < length && data[i + 1] == 0)
            ++i;
    }
    return out;
}

// The length counts the terminating zero. Passing false for unique lets a name be added again when
// the file holds several tags.
SonoResult AddText(SonoCodec *codec, int32_t kind, const char *name, const char *text) {
    return codec->AddTag(kind, name, text, uint32_t(std::strlen(text) + 1), SONO_TAGDATA_STRING, false);
}

// Positioned just after "TAG".
SonoResult ParseV1(SonoCodec *codec) {
    static const struct {
        const char *name;
        uint32_t bytes;
    } kFields[] = {{"TITLE", 30}, {"ARTIST", 30}, {"ALBUM", 30}, {"YEAR", 4}, {"COMMENT", 30}};
    // One byte longer than the widest field and cleared for each, so a field that fills all 30
    // bytes is still terminated.
    char field[31];
    for (const auto &f : kFields) {
        std::memset(field, 0, sizeof(field));
        SonoResult r = ReadExact(codec->file, field, f.bytes);
        if (r != SONO_RESULT_OK)
            return r;
        if (field[0]) {
            r = AddText(codec, SONO_TAGKIND_ID3V1, f.name, field);
            if (r != SONO_RESULT_OK)
                return r;
        }
        // A comment with byte 28 zero and byte 29 not zero holds a track number in that last byte.
        // The zero also ends the comment text, so the number stays out of it.
        if (f.bytes == 30 && !std::strcmp(f.name, "COMMENT") && field[28] == 0 && field[29] != 0) {
            char number[8];
            std::snprintf(number, sizeof(number), "%d", uint8_t(field[29]));
            r = AddText(codec, SONO_TAGKIND_ID3V1, "TRACK", number);
            if (r != SONO_RESULT_OK)
                return r;
        }
    }
    // The genre completes the 128 bytes of the tag: 3 + 30 + 30 + 30 + 4 + 30 + 1. It is stored
    // even when it is 0.
    uint8_t genre = 0;
    SonoResult r = ReadExact(codec->file, &genre, 1);
    if (r != SONO_RESULT_OK)
        return r;
    char number[8];
    std::snprintf(number, sizeof(number), "%d", genre);
    return AddText(codec, SONO_TAGKIND_ID3V1, "GENRE", number);
}

// Needs a size of at least 1, which ParseFrames ensures, because the text path reads data[0] and
// computes size - 1. Frames whose id does not start with T are added whole, with data type 0.
SonoResult AddFrame(SonoCodec *codec, const char *id, const uint8_t *data, uint32_t size) {
    if (id[0] != 'T')
        return codec->AddTag(SONO_TAGKIND_ID3V2, id, data, size, 0, false);
    // Text: the first byte names the encoding and is dropped; the rest is
    // kept terminated (two zero bytes cover the 16-bit encodings).
    static const int32_t kTypes[] = {SONO_TAGDATA_STRING, SONO_TAGDATA_STRING_UTF16, SONO_TAGDATA_STRING_UTF16BE, 6};
    const int32_t type = data[0] < 4 ? kTypes[data[0]] : 0;
    const uint32_t n = size - 1;
    // A frame with nothing but its encoding byte gives n = 0 and becomes an empty text. The frame
    // limit keeps n + 2 from wrapping.
    auto *text = static_cast<uint8_t *>(SONO_ALLOC(n + 2));
    if (!text)
        return SONO_RESULT_OUT_OF_MEMORY;
    std::memcpy(text, data + 1, n);
    text[n] = text[n + 1] = 0;
    // The list adds terminator room for 8-bit and 16-bit text only.
    const uint32_t keep = type == SONO_TAGDATA_STRING || type == SONO_TAGDATA_STRING_UTF16 ||
                                  type == SONO_TAGDATA_STRING_UTF16BE
                              ? n
                              : n + 1;
    const SonoResult r = codec->AddTag(SONO_TAGKIND_ID3V2, id, text, keep, type, false);
    SONO_FREE(text);
    return r;
}

// The frames of a tag body held in memory.
SonoResult ParseFrames(SonoCodec *codec, uint8_t *body, uint32_t length, uint8_t major, uint8_t flags) {
    uint32_t at = 0;
    if (major >= 3 && (flags & 0x40) && length >= 4) {
        // An extended header: its size counts itself in 2.4, not in 2.3.
        const uint32_t ext = major >= 4 ? SyncSafe(body) : Be32(body) + 4;
        at = ext;
    }
    const uint32_t header = major > 2 ? 10 : 6;
    // An extended header may claim more than the body holds. The first test then ends the walk
    // before the unsigned length - at can wrap; the second makes sure a whole frame header is
    // there to read.
    while (at < length && length - at >= header) {
        const uint8_t *h = body + at;
        if (h[0] == 0)
            break;  // padding
        char id[5] = {};
        uint32_t size = 0;
        uint8_t format = 0, status = 0;
        if (major > 2) {
            std::memcpy(id, h, 4);
            size = major >= 4 ? SyncSafe(h + 4) : Be32(h + 4);
            status = h[8];
            format = h[9];
        } else {
            std::memcpy(id, h, 3);
            size = uint32_t(h[3]) << 16 | uint32_t(h[4]) << 8 | h[5];
        }
        (void)status;
        // Comparing with the room left avoids a sum of at and size, which could wrap for a 2.3
        // size near 2^32.
        if (size > length - at - header)
            break;  // a frame running past its tag ends the walk
        // This decides only whether the frame is stored. A bad one is still stepped over by its
        // size, so the frames after it are found.
        bool good = size > 0 && size < kFrameLimit;
        for (int i = 0; id[i]; ++i)
            good = good && uint8_t(id[i]) >= 32 && uint8_t(id[i]) <= 127;
        uint8_t *data = body + at + header;
        uint32_t dataSize = size;
        if (good && major >= 4) {
            if (format & 0x0C)
                good = false;  // compressed or encrypted
            // Frame sizes in 2.4 count the escaped bytes, so each frame is undone by itself;
            // undoing the whole body first would move the next header away from where size points.
            if (good && (format & 0x02 || flags & 0x80))
                dataSize = Resync(data, dataSize);
            if (good && (format & 0x01)) {
                // The four bytes ahead of the content give its data length and are dropped; a
                // frame too short to hold them is skipped.
                good = dataSize >= 4;
                if (good) {
                    data += 4;
                    dataSize -= 4;
                }
            }
        } else if (good && major == 3) {
            if (format & 0xC0)
                good = false;
            if (good && (format & 0x20)) {
                good = dataSize >= 1;
                if (good) {
                    data += 1;
                    dataSize -= 1;
                }
            }
        }
        // Removing the bytes ahead of the content can leave nothing, and AddFrame cannot take a
        // size of 0.
        if (good && dataSize > 0) {
            const SonoResult r = AddFrame(codec, id, data, dataSize);
            if (r != SONO_RESULT_OK)
                return r;
        }
        // Steps by the stored size, not dataSize: Resync shortens a frame within its own space,
        // and the next header stays where it was.
        at += header + size;
    }
    return SONO_RESULT_OK;
}

// Positioned just after "ID3"; leaves the file at the tag's end.
SonoResult ParseV2(SonoCodec *codec) {
    SonoFile *file = codec->file;
    uint32_t after = 0;
    file->Tell(&after);
    const uint32_t start = after - 3;
    uint8_t head[7];
    SonoResult r = ReadExact(file, head, 7);
    if (r != SONO_RESULT_OK)
        return r;
    const uint8_t major = head[0], flags = head[2];
    const uint32_t size = SyncSafe(head + 3);
    // The size field leaves out the header and the footer: size 1000 at offset 0 ends at 1010, or
    // at 1020 with a footer. The sum is made in 64 bits so that it cannot wrap.
    const uint64_t end = uint64_t(start) + 10 + size + ((flags & 0x10) ? 10 : 0);
    uint32_t body = size;
    // A tag that claims more than the file holds is cut to what is there: size 1000 at offset 0 of
    // a 500-byte file leaves 490. When the length is unknown, kTagLimit alone bounds the
    // allocation.
    if (file->length != SONO_FILE_UNKNOWN_LENGTH && uint64_t(start) + 10 + body > file->length)
        body = file->length > start + 10 ? file->length - start - 10 : 0;
    if (body > 0 && body <= kTagLimit) {
        auto *data = static_cast<uint8_t *>(SONO_ALLOC(body));
        if (!data) {
            file->Seek(int32_t(end > 0x7FFFFFFF ? 0x7FFFFFFF : end), 0);
            return SONO_RESULT_OUT_OF_MEMORY;
        }
        uint32_t got = 0;
        r = file->Read(data, 1, body, &got);
        if (r == SONO_RESULT_OK || r == SONO_RESULT_END_OF_DATA) {
            uint32_t length = got;
            // Up to 2.3 the frame sizes count the bytes after undoing, so the whole body is undone
            // before the walk. For 2.4 ParseFrames does it frame by frame.
            if (major <= 3 && (flags & 0x80))
                length = Resync(data, length);
            r = ParseFrames(codec, data, length, major, flags);
        }
        SONO_FREE(data);
        if (r != SONO_RESULT_OK)
            return r;
    }
    // Goes to the end the header states, whether or not the body was read, because ReadTags looks
    // there for the next tag. Seek takes a signed offset, hence the cap.
    return file->Seek(int32_t(end > 0x7FFFFFFF ? 0x7FFFFFFF : end), 0);
}

// A footer at `footer` (its "3DI"): the tag it closes is parsed; its first
// byte's offset goes to outStart.
SonoResult ParseFromFooter(SonoCodec *codec, uint32_t footer, uint32_t *outStart) {
    SonoFile *file = codec->file;
    uint8_t head[10];
    SonoResult r = file->Seek(int32_t(footer), 0);
    if (r == SONO_RESULT_OK)
        r = ReadExact(file, head, 10);
    if (r != SONO_RESULT_OK)
        return r;
    const uint32_t size = SyncSafe(head + 6);
    if (uint64_t(size) + 10 > footer)
        return SONO_RESULT_DATA_BAD;  // the tag would begin before the file
    // A footer at 457 with size 19 gives a tag that begins at 428.
    const uint32_t start = footer - size - 10;
    uint8_t id[3];
    r = file->Seek(int32_t(start), 0);
    if (r == SONO_RESULT_OK)
        r = ReadExact(file, id, 3);
    if (r != SONO_RESULT_OK)
        return r;
    if (std::memcmp(id, "ID3", 3))
        return SONO_RESULT_DATA_BAD;
    // The file now stands just after the id, as ParseV2 requires. It takes size and flags from the
    // header again, not from the footer.
    r = ParseV2(codec);
    if (r != SONO_RESULT_OK)
        return r;
    *outStart = start;
    return file->Seek(int32_t(start), 0);
}

SonoResult ReadTags(SonoCodec *codec) {
    SonoFile *file = codec->file;
    // Tags at the end, newest last: look back from the end past each one.
    if (file->length != SONO_FILE_UNKNOWN_LENGTH && (file->flags & SONO_FILE_SEEKABLE)) {
        // The end of the part not yet looked at; each tag found moves it back to that tag's first
        // byte.
        uint32_t tail = file->length;
        for (int n = 0; n < kMaxTailTags; ++n) {
            uint8_t id[3];
            if (tail >= 128) {
                SonoResult r = file->Seek(int32_t(tail - 128), 0);
                if (r == SONO_RESULT_OK)
                    r = ReadExact(file, id, 3);
                if (r != SONO_RESULT_OK)
                    return r;
                if (!std::memcmp(id, "TAG", 3)) {
                    r = ParseV1(codec);
                    if (r != SONO_RESULT_OK)
                        return r;
                    tail -= 128;
                    if (tail == 0)
                        break;
                    continue;
                }
            }
            if (tail < 10)
                break;
            SonoResult r = file->Seek(int32_t(tail - 10), 0);
            if (r == SONO_RESULT_OK)
                r = ReadExact(file, id, 3);
            if (r != SONO_RESULT_OK)
                return r;
            if (std::memcmp(id, "3DI", 3))
                break;
            uint32_t start = 0;
            // A bad footer ends just the look-back, and the tags at the start are still read.
            // Requiring start < tail makes every pass move backwards.
            if (ParseFromFooter(codec, tail - 10, &start) != SONO_RESULT_OK || start >= tail)
                break;
            tail = start;
        }
    }
    // Tags at the start, one after another.
    SonoResult r = file->Seek(0, 0);
    if (r != SONO_RESULT_OK)
        return r;
    uint32_t lastEnd = 0;
    for (;;) {
        uint8_t head[16];
        uint32_t got = 0;
        r = file->Read(head, 1, sizeof(head), &got);
        if (r != SONO_RESULT_OK && r != SONO_RESULT_END_OF_DATA)
            return r;
        // Both tests want all 16 bytes, because the step back of 13 lands just after the
        // three-byte id only from a full read.
        const bool v1 = got == sizeof(head) && !std::memcmp(head, "TAG", 3);
        const bool v2 = got == sizeof(head) && !std::memcmp(head, "ID3", 3);
        // TagOpen takes the file's position as the end of the leading tags; it is 0 when there
        // were none.
        if (!v1 && !v2)
            return file->Seek(int32_t(lastEnd), 0);
        r = file->Seek(-13, 1);
        if (r == SONO_RESULT_OK)
            r = v1 ? ParseV1(codec) : ParseV2(codec);
        if (r != SONO_RESULT_OK)
            return r;
        uint32_t at = 0;
        file->Tell(&at);
        // Each tag must end further on than the last one, or the loop might never finish.
        if (at <= lastEnd)
            return SONO_RESULT_DATA_BAD;
        lastEnd = at;
    }
}

// Reports an unsupported format even after reading tags, which leaves the file to another codec. A
// failure in ReadTags is not passed on: the start stays where it was, and tags added before the
// failure remain.
SonoResult TagOpen(SonoCodecState *state, uint32_t mode, void *) {
    SonoCodec *codec = state->instance;
    state->subSoundCount = 0;
    state->waveFormats = nullptr;
    if (mode & SONO_MODE_IGNORE_TAGS)
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    SonoFile *file = codec->file;
    if (!file)
        return SONO_RESULT_BAD_ARGUMENT;
    SonoResult r = file->Seek(0, 0);
    if (r != SONO_RESULT_OK)
        return r;
    if (ReadTags(codec) == SONO_RESULT_OK) {
        uint32_t at = 0;
        file->Tell(&at);
        // Positions count from the current start offset, so the length of the tags is added to it.
        if (at > 0)
            file->SetStartOffset(file->GetStartOffset() + at);
    }
    // Rewinding after the move makes position 0 the first byte behind the tags.
    r = file->Seek(0, 0);
    return r == SONO_RESULT_OK ? SONO_RESULT_UNSUPPORTED_FORMAT : r;
}

SonoResult TagClose(SonoCodecState *) {
    return SONO_RESULT_OK;
}

// Since open never succeeds, this and the other operations only give neutral answers.
SonoResult TagRead(SonoCodecState *, void *, uint32_t, uint32_t *outRead) {
    if (outRead)
        *outRead = 0;
    return SONO_RESULT_OK;
}

SonoResult TagSetPosition(SonoCodecState *, int32_t, uint32_t, uint32_t) {
    return SONO_RESULT_OK;
}

// Allocates nothing: the block must hold a SonoTagCodec, whose size BuildTag states in
// instanceSize.
SonoCodec *TagConstruct(void *block) {
    return new (block) SonoTagCodec();
}

SonoCodecDescription BuildTag() {
    SonoCodecDescription d{};
    d.name = "Sono Tag Reader Codec";
    d.version = SONO_PLUGIN_VERSION;
    d.timeUnits = SONO_CODEC_UNIT_PCM;
    d.open = TagOpen;
    d.close = TagClose;
    d.read = TagRead;
    d.setPosition = TagSetPosition;
    d.type = SONO_CODEC_TYPE_TAG;
    d.instanceSize = sizeof(SonoTagCodec);
    d.operations[0] = reinterpret_cast<void *>(TagConstruct);
    return d;
}

const SonoCodecDescription s_tag = BuildTag();

}  // namespace

const SonoCodecDescription *SonoTagCodecGetDescription() {
    return &s_tag;
}
