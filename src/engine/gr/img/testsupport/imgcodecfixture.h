// Test-only helpers for the file codecs: owned image memory, deterministic
// pixel data, a plain block decoder used as the oracle for lossy block
// passes, decode-anything over every detector, and builders of files the
// writers never produce (hand-made ATEX levels, BMP run-length streams, PSD
// PackBits planes, TGA origins).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/gr/img/imgcodec.h"

struct ImgTestImage {
    GrFormat format = GR_FORMAT_ARGB8888;
    Coord2u dims = {0, 0};
    uint32_t levels = 0;
    std::vector<std::vector<uint8_t>> data;
    std::vector<void *> ptrs;
    uint32_t palette[256] = {};

    ImgTestImage() = default;
    ImgTestImage(GrFormat f, Coord2u d, uint32_t l);
    ImgTestImage(const ImgTestImage &) = delete;
    ImgTestImage &operator=(const ImgTestImage &) = delete;
    void *const *Bits() const { return ptrs.data(); }
    const void *const *CBits() const { return const_cast<const void *const *>(ptrs.data()); }
    uint8_t *Level(uint32_t l) { return data[l].data(); }
};

// Writer output as a byte vector: ImgTestOut(v) passes a byte array holding
// v's bytes to the writer and copies the array back into v afterwards.
class ImgTestOut {
public:
    explicit ImgTestOut(std::vector<uint8_t> &dest) : m_dest(&dest) {
        if (!dest.empty())
            m_array.AddRange(dest.data(), uint32_t(dest.size()));
    }
    ~ImgTestOut() { m_dest->assign(m_array.Ptr(), m_array.Ptr() + m_array.Count()); }
    ImgTestOut(const ImgTestOut &) = delete;
    ImgTestOut &operator=(const ImgTestOut &) = delete;
    operator ImgByteArray *() { return &m_array; }

private:
    std::vector<uint8_t> *m_dest;
    ImgByteArray m_array;
};

// Classic 214013 / 2531011 generator, so every run sees the same data.
struct ImgTestRand {
    uint32_t state;
    explicit ImgTestRand(uint32_t seed) : state(seed) {}
    uint32_t Next() {
        state = state * 214013u + 2531011u;
        return (state >> 16) & 0x7FFF;
    }
    uint8_t Byte() { return uint8_t(Next() >> 3); }
    uint32_t Word() { return (Next() << 17) ^ (Next() << 2) ^ Next(); }
};

void ImgTestFillNoise(ImgTestImage *img, uint32_t seed);
void ImgTestFillPalette(ImgTestImage *img, uint32_t seed, bool opaque);

// 16 ARGB pixels of one block of a DXT format, decoded plainly (no
// premultiply or luminance scale: equal plain results mean equal blocks).
void ImgTestDecodeBlock(GrFormat format, const uint8_t *block, uint32_t pixels[16]);
// True when both levels decode to the same plain pixels.
bool ImgTestSameBlocks(GrFormat format, const uint8_t *a, const uint8_t *b, uint32_t blocks);

enum ImgTestKind { IMG_TEST_NONE, IMG_TEST_ATEX, IMG_TEST_DDS, IMG_TEST_BMP, IMG_TEST_DCX, IMG_TEST_PCX,
                   IMG_TEST_PSD, IMG_TEST_TGA };

// Runs the detectors in the decoder's order and the first accepting one's
// reader into freshly allocated memory. Returns the kind that accepted
// (IMG_TEST_NONE when none); *readOk tells whether its reader succeeded.
ImgTestKind ImgTestDecodeAny(const std::vector<uint8_t> &file, ImgTestImage *out, bool *readOk);

// ATEX file from hand-made level records {flags, words}.
struct ImgTestAtexLevel {
    uint32_t flags;
    std::vector<uint32_t> words;
};
std::vector<uint8_t> ImgTestBuildAtex(uint32_t magic, const char fourCc[4], uint32_t width, uint32_t height,
                                      const std::vector<ImgTestAtexLevel> &levels);

// 8-bit BMP with a 40-byte header, 256 grey palette entries and the given
// run-length stream.
std::vector<uint8_t> ImgTestBuildBmpRle8(uint32_t width, uint32_t height, const std::vector<uint8_t> &stream);

// PSD with PackBits-coded planes (one plane per channel, channel order).
// noOps places no-op header bytes (128) as other writers do: bit 0 at each
// row's end, bit 1 at its start.
std::vector<uint8_t> ImgTestBuildPsdRle(uint32_t mode, uint32_t channels, uint32_t width, uint32_t height,
                                        const std::vector<std::vector<uint8_t>> &planes, uint32_t noOps = 0);

// Uncompressed true-colour TGA (24-bit) with pixels stored in the order the
// descriptor bits say; `image` is top row first.
std::vector<uint8_t> ImgTestBuildTga24(uint32_t width, uint32_t height, uint32_t descriptor,
                                       const std::vector<uint8_t> &image, bool footer);

// Hostile files for every codec: bounded, deterministic, each one of a kind
// the codecs must reject or read without touching memory outside the data.
struct ImgTestHostile {
    std::string name;
    std::vector<uint8_t> bytes;
    bool accepted;  // some detector takes it (and its reader then succeeds)
};
std::vector<ImgTestHostile> ImgTestHostileCorpus();
