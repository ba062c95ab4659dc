/*
 * Builds wav files and ID3 tags as byte vectors in memory, and derives codec test inputs from
 * them. Small writers append little-endian numbers and fixed-width text, SonoTestPutChunk frames a
 * body, and SonoTestWav joins the chunks under a RIFF header. Sizes can be overridden, so a header
 * can disagree with the bytes after it. SonoTestCodecSeeds combines these pieces into whole files,
 * and SonoTestDamage turns such a seed into repeatable broken variants. SonoTestFitSignal is
 * separate: it measures how closely decoded samples follow a known signal.
 */
#include "Sono/src/write/sonowavwrite.h"

#include <cstring>

void SonoTestPut16(SonoBytes *out, uint32_t v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}

void SonoTestPut32(SonoBytes *out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(v >> (8 * i)));
}

// Writes exactly `bytes` bytes: shorter text is filled with zeros, longer text is cut. Text that
// fills the field gets no terminator.
void SonoTestPutText(SonoBytes *out, const char *text, size_t bytes) {
    const size_t n = std::strlen(text);
    for (size_t i = 0; i < bytes; ++i)
        out->push_back(i < n ? uint8_t(text[i]) : 0);
}

// A negative size writes the real body size; any other value is written as given while the whole
// body still follows. The pad byte after an odd body is not counted: 9 bytes are announced as 9
// and take up 10. The id must hold at least four characters.
void SonoTestPutChunk(SonoBytes *out, const char *id, const SonoBytes &body, int64_t size) {
    out->insert(out->end(), id, id + 4);
    SonoTestPut32(out, size < 0 ? uint32_t(body.size()) : uint32_t(size));
    out->insert(out->end(), body.begin(), body.end());
    if (body.size() & 1)
        out->push_back(0);
}

SonoBytes SonoTestRiffWave(const SonoBytes &chunks, int64_t riffSize) {
    SonoBytes out;
    SonoTestPutText(&out, "RIFF", 4);
    // The RIFF size covers the WAVE mark and the chunks, hence the 4, but not the eight bytes of
    // the RIFF id and the size itself.
    SonoTestPut32(&out, riffSize < 0 ? uint32_t(chunks.size() + 4) : uint32_t(riffSize));
    SonoTestPutText(&out, "WAVE", 4);
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}

SonoBytes SonoTestFmtBody(const SonoTestFormat &f) {
    SonoBytes b;
    // A negative blockAlign means derive it: 2 channels of 24 bits give 6. An explicit value also
    // feeds the byte rate below, so the two fields stay consistent.
    const uint32_t align = f.blockAlign >= 0 ? uint32_t(f.blockAlign) : uint32_t(f.channels) * (f.bits / 8u);
    SonoTestPut16(&b, f.tag);
    SonoTestPut16(&b, f.channels);
    SonoTestPut32(&b, f.rate);
    SonoTestPut32(&b, f.rate * align);
    SonoTestPut16(&b, align);
    SonoTestPut16(&b, f.bits);
    // The body ends at 16 bytes here, at 18 with the empty extension below, or at 40 for tag
    // 0xFFFE.
    if (f.shortChunk)
        return b;
    if (f.tag != 0xFFFE) {
        SonoTestPut16(&b, 0);
        return b;
    }
    // The extension's 22 bytes are 2 for the valid bits, 4 for the channel mask and 16 for the
    // subformat, whose first two bytes carry the format code and whose other 14 come from kTail.
    SonoTestPut16(&b, 22);
    SonoTestPut16(&b, f.bits);
    SonoTestPut32(&b, f.channelMask);
    static const uint8_t kTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    SonoTestPut16(&b, f.floatSubFormat ? 3 : 1);
    b.insert(b.end(), kTail, kTail + 14);
    return b;
}

// Writes a count and then 24 bytes per cue, with the sample offset stored twice: as the position
// and as the offset within the data chunk.
SonoBytes SonoTestCueBody(const std::vector<SonoTestCue> &cues) {
    SonoBytes b;
    SonoTestPut32(&b, uint32_t(cues.size()));
    for (const SonoTestCue &c : cues) {
        SonoTestPut32(&b, c.id);
        SonoTestPut32(&b, c.sampleOffset);
        SonoTestPutText(&b, "data", 4);
        SonoTestPut32(&b, 0);
        SonoTestPut32(&b, 0);
        SonoTestPut32(&b, c.sampleOffset);
    }
    return b;
}

// Each label carries its cue's id, which is what ties it to the entry in the cue chunk. The
// closing zero counts in the size, so "one" makes a body of 4 + 3 + 1 = 8 bytes. Cues without a
// label get no entry.
SonoBytes SonoTestLabelList(const std::vector<SonoTestCue> &cues) {
    SonoBytes b;
    SonoTestPutText(&b, "adtl", 4);
    for (const SonoTestCue &c : cues) {
        if (c.label.empty())
            continue;
        SonoBytes labl;
        SonoTestPut32(&labl, c.id);
        labl.insert(labl.end(), c.label.begin(), c.label.end());
        labl.push_back(0);
        SonoTestPutChunk(&b, "labl", labl);
    }
    return b;
}

// Both field widths are one more than the text, so the terminating zero is part of the chunk size.
// Both come out odd, which makes SonoTestPutChunk add its pad byte.
SonoBytes SonoTestInfoList() {
    SonoBytes b;
    SonoTestPutText(&b, "INFO", 4);
    SonoBytes name;
    SonoTestPutText(&name, "Kestrune", 9);  // 9 bytes: padded
    SonoTestPutChunk(&b, "INAM", name);
    SonoBytes soft;
    SonoTestPutText(&soft, "fixture writer", 15);
    SonoTestPutChunk(&b, "ISFT", soft);
    return b;
}

// Exactly one loop record is written whatever `loops` says, so a value other than 1 gives a count
// that disagrees with the 60-byte body.
SonoBytes SonoTestSmplBody(uint32_t loopStart, uint32_t loopEnd, uint32_t loops) {
    SonoBytes b;
    for (int i = 0; i < 7; ++i)
        SonoTestPut32(&b, 0);  // manufacturer .. SMPTE offset
    SonoTestPut32(&b, loops);
    SonoTestPut32(&b, 0);  // sampler data
    SonoTestPut32(&b, 0);  // cue id
    SonoTestPut32(&b, 0);  // type
    SonoTestPut32(&b, loopStart);
    SonoTestPut32(&b, loopEnd);
    SonoTestPut32(&b, 0);
    SonoTestPut32(&b, 0);
    return b;
}

// `before` and `after` must already be framed chunks, since they are copied in as they are on
// either side of the data chunk.
SonoBytes SonoTestWav(const SonoTestFormat &format, const SonoBytes &data, const SonoBytes &before,
                      const SonoBytes &after) {
    SonoBytes chunks;
    SonoTestPutChunk(&chunks, "fmt ", SonoTestFmtBody(format));
    chunks.insert(chunks.end(), before.begin(), before.end());
    SonoTestPutChunk(&chunks, "data", data);
    chunks.insert(chunks.end(), after.begin(), after.end());
    return SonoTestRiffWave(chunks);
}

SonoBytes SonoTestId3v1(const char *title, const char *artist, const char *album, const char *year,
                        const char *comment, uint8_t track, uint8_t genre) {
    SonoBytes b;
    SonoTestPutText(&b, "TAG", 3);
    SonoTestPutText(&b, title, 30);
    SonoTestPutText(&b, artist, 30);
    SonoTestPutText(&b, album, 30);
    SonoTestPutText(&b, year, 4);
    SonoTestPutText(&b, comment, 30);
    // A nonzero track takes the last two bytes of the comment field, a zero and then the number,
    // as ID3v1.1 does. The comment then keeps 28 characters, and the tag is 128 bytes either way.
    if (track) {
        b[b.size() - 2] = 0;
        b[b.size() - 1] = track;
    }
    b.push_back(genre);
    return b;
}

// The text bytes are stored unconverted, so the caller supplies them in the given encoding,
// including any byte order mark.
SonoTestId3Frame SonoTestId3Text(const char *id, uint8_t encoding, const SonoBytes &text) {
    SonoTestId3Frame f;
    f.id = id;
    f.data.push_back(encoding);
    f.data.insert(f.data.end(), text.begin(), text.end());
    return f;
}

namespace {

// Spreads 28 bits over four bytes of seven, so no byte has its top bit set: 300 becomes 0, 0, 2,
// 44. Higher bits are lost.
void PutSyncSafe(SonoBytes *out, uint32_t v) {
    out->push_back(uint8_t((v >> 21) & 0x7F));
    out->push_back(uint8_t((v >> 14) & 0x7F));
    out->push_back(uint8_t((v >> 7) & 0x7F));
    out->push_back(uint8_t(v & 0x7F));
}

void PutBe32(SonoBytes *out, uint32_t v) {
    for (int i = 3; i >= 0; --i)
        out->push_back(uint8_t(v >> (8 * i)));
}

// Puts a zero after each 0xFF that ends the data or is followed by zero or by a byte from 0xE0 up,
// so that no false sync pattern remains. FF FE 78 00 becomes FF 00 FE 78 00. A real zero after
// 0xFF needs the extra one too, or a reader undoing this would drop it.
SonoBytes Unsynchronise(const SonoBytes &in) {
    SonoBytes out;
    for (size_t i = 0; i < in.size(); ++i) {
        out.push_back(in[i]);
        if (in[i] == 0xFF && (i + 1 == in.size() || in[i + 1] == 0 || (in[i + 1] & 0xE0) == 0xE0))
            out.push_back(0);
    }
    return out;
}

}  // namespace

SonoBytes SonoTestId3v2(const SonoTestId3Tag &tag) {
    SonoBytes body;
    for (const SonoTestId3Frame &f : tag.frames) {
        SonoBytes data = f.data;
        uint8_t formatFlags = f.formatFlags;
        // From version 4 on, each frame is unsynchronised by itself and flagged, so its size
        // counts the inserted zeros. Older versions are treated as a whole after the loop, so
        // their frame sizes count the original bytes.
        if (tag.major >= 4 && tag.unsynchronise) {
            data = Unsynchronise(data);
            formatFlags |= 0x02;
        }
        body.insert(body.end(), f.id.begin(), f.id.end());
        // Version 2 frames have a three-byte size and no flags. The id is written at its own
        // length, so the caller must pass three characters here and four for later versions.
        if (tag.major == 2) {
            const uint32_t n = uint32_t(data.size());
            body.push_back(uint8_t(n >> 16));
            body.push_back(uint8_t(n >> 8));
            body.push_back(uint8_t(n));
        } else {
            if (tag.major >= 4)
                PutSyncSafe(&body, uint32_t(data.size()));
            else
                PutBe32(&body, uint32_t(data.size()));
            body.push_back(0);
            body.push_back(formatFlags);
        }
        body.insert(body.end(), data.begin(), data.end());
    }
    if (tag.major <= 3 && tag.unsynchronise)
        body = Unsynchronise(body);
    body.resize(body.size() + tag.padding, 0);
    uint8_t flags = 0;
    if (tag.unsynchronise)
        flags |= 0x80;
    if (tag.footer)
        flags |= 0x10;
    // Counts the frames and the padding but neither the ten-byte header nor the footer. An
    // override changes only this number, not the bytes written.
    const uint32_t size = tag.sizeOverride >= 0 ? uint32_t(tag.sizeOverride) : uint32_t(body.size());
    SonoBytes out;
    SonoTestPutText(&out, "ID3", 3);
    out.push_back(tag.major);
    out.push_back(0);
    out.push_back(flags);
    PutSyncSafe(&out, size);
    out.insert(out.end(), body.begin(), body.end());
    if (tag.footer) {
        SonoTestPutText(&out, "3DI", 3);
        out.push_back(tag.major);
        out.push_back(0);
        out.push_back(flags);
        PutSyncSafe(&out, size);
    }
    return out;
}

SonoBytes SonoTestRamp16(uint32_t frames, uint16_t channels) {
    SonoBytes out;
    out.reserve(size_t(frames) * channels * 2);
    // The channel offset makes swapped channels visible: frame 2 holds 15 on channel 0 and 1015 on
    // channel 1. The mask keeps each sample non-negative.
    for (uint32_t i = 0; i < frames; ++i)
        for (uint16_t c = 0; c < channels; ++c)
            SonoTestPut16(&out, uint16_t((i * 7 + c * 1000 + 1) & 0x7FFF));
    return out;
}

// Returns small valid-looking files that differ in sample format, extra chunks and tag placement,
// as starting points for SonoTestDamage.
std::vector<SonoBytes> SonoTestCodecSeeds() {
    std::vector<SonoBytes> seeds;
    const SonoBytes pcm = SonoTestRamp16(48, 2);
    const std::vector<SonoTestCue> cues = {{1, 4, "one"}, {2, 9, "two"}};
    SonoBytes before;
    SonoTestPutChunk(&before, "cue ", SonoTestCueBody(cues));
    SonoTestPutChunk(&before, "LIST", SonoTestLabelList(cues));
    SonoTestPutChunk(&before, "LIST", SonoTestInfoList());
    // The bytes are 48 in little-endian order, the frame count of pcm.
    SonoTestPutChunk(&before, "fact", {48, 0, 0, 0});
    SonoBytes after;
    SonoTestPutChunk(&after, "smpl", SonoTestSmplBody(2, 40));
    seeds.push_back(SonoTestWav({1, 2, 8000, 16}, pcm, before, after));
    // 96 bytes are 16 whole frames of two 24-bit channels.
    seeds.push_back(SonoTestWav({0xFFFE, 2, 8000, 24, false, 3}, SonoBytes(pcm.begin(), pcm.begin() + 96)));
    seeds.push_back(SonoTestWav({3, 1, 8000, 32}, pcm));
    // An odd data size, so this seed contains a pad byte after the data chunk.
    seeds.push_back(SonoTestWav({1, 1, 8000, 8}, SonoBytes(pcm.begin(), pcm.begin() + 33)));
    SonoTestId3Tag v23;
    v23.frames = {SonoTestId3Text("TIT2", 0, {'a', 'b'}), SonoTestId3Text("TPE1", 1, {0xFF, 0xFE, 'x', 0})};
    v23.padding = 8;
    v23.unsynchronise = true;
    SonoTestId3Tag v24 = v23;
    v24.major = 4;
    v24.footer = true;
    SonoTestId3Tag v22;
    v22.major = 2;
    v22.frames = {SonoTestId3Text("TT2", 0, {'o', 'l', 'd'})};
    const SonoBytes wav = SonoTestWav({1, 1, 8000, 16}, SonoBytes(pcm.begin(), pcm.begin() + 40));
    auto cat = [](std::initializer_list<SonoBytes> parts) {
        SonoBytes out;
        for (const SonoBytes &p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const SonoBytes v1 = SonoTestId3v1("Title", "Artist", "Album", "2001", "Note", 3, 12);
    seeds.push_back(cat({SonoTestId3v2(v23), wav, v1}));
    // Two tags in a row check that a reader looks for another tag after skipping the first.
    seeds.push_back(cat({SonoTestId3v2(v22), SonoTestId3v2(v24), wav}));
    seeds.push_back(cat({wav, SonoTestId3v2(v24), v1}));
    return seeds;
}

// The same seed and n give the same result, so a failing case can be repeated from its number. One
// to three edits are made, and the result may still equal the seed.
SonoBytes SonoTestDamage(const SonoBytes &seed, uint32_t n) {
    static const uint32_t kEdges[] = {0, 1, 2, 3, 4, 7, 0x7F, 0x80, 0xFF, 0xFFFF, 0x7FFFFFFF, 0x80000000,
                                      0xFFFFFFF8, 0xFFFFFFFF};
    SonoBytes out = seed;
    // The multiplier is odd, so different n start from different states.
    uint32_t s = n * 2654435761u + 12345u;
    auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    };
    const uint32_t steps = 1 + next() % 3;
    // The cut below can leave no bytes at all, and the remainder by out.size() would then divide
    // by zero, so the loop stops on empty.
    for (uint32_t i = 0; i < steps && !out.empty(); ++i) {
        const size_t at = next() % out.size();
        switch (next() % 5) {
        case 0:
            out[at] ^= uint8_t(1u << (next() % 8));
            break;
        case 1:
            out[at] = uint8_t(next());
            break;
        case 2:
            // Overwrites four bytes with a boundary value in little-endian order, as a size field
            // would hold it. Within three bytes of the end this step changes nothing.
            if (at + 4 <= out.size()) {
                const uint32_t v = kEdges[next() % (sizeof(kEdges) / sizeof(kEdges[0]))];
                for (int b = 0; b < 4; ++b)
                    out[at + size_t(b)] = uint8_t(v >> (8 * b));
            }
            break;
        case 3:
            out.resize(at);
            break;
        default: {
            const size_t len = 1 + next() % 16;
            // The run of up to 16 bytes is copied out first, because a vector cannot insert a
            // range of its own elements. The insertion point may be the very end.
            SonoBytes copy(out.begin() + long(at), out.begin() + long(at + len < out.size() ? at + len : out.size()));
            out.insert(out.begin() + long(next() % (out.size() + 1)), copy.begin(), copy.end());
            break;
        }
        }
    }
    return out;
}

// Tries each start within two samples of `first`, fits a gain, and returns the smallest worst-case
// error. The first 64 samples are not compared, so length must be above 64 for the result to mean
// anything. If no start leaves room for length samples, it returns 1e9 with gain 0.
double SonoTestFitSignal(const std::vector<int16_t> &left, size_t first, uint32_t length,
                         int16_t (*signal)(uint32_t), size_t *outStart, double *outGain) {
    double best = 1e9;
    *outStart = first;
    *outGain = 0;
    // The lower bound is clamped so that the unsigned subtraction cannot wrap: first = 1 tries 0
    // to 3.
    for (size_t s = first > 2 ? first - 2 : 0; s <= first + 2 && s + length <= left.size(); ++s) {
        double num = 0, den = 0;
        for (uint32_t k = 64; k < length; ++k) {
            num += double(left[s + k]) * signal(k);
            den += double(signal(k)) * signal(k);
        }
        // This is the least-squares gain: samples at exactly twice the signal give 2 and no error.
        // A silent signal gives 0 instead of a division by zero.
        const double g = den > 0 ? num / den : 0;
        double worst = 0;
        for (uint32_t k = 64; k < length; ++k) {
            const double e = left[s + k] - g * signal(k);
            worst = e > worst ? e : (-e > worst ? -e : worst);
        }
        // The strict comparison keeps the earliest start when several fit equally well.
        if (worst < best) {
            best = worst;
            *outStart = s;
            *outGain = g;
        }
    }
    return best;
}
