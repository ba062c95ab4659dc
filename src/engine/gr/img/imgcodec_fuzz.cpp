// Fuzz target over every image file detector and reader. Seeds are the
// hostile corpus of the codec tests (well-formed files among them).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/gr/img/imgcodec.h"
#include "engine/gr/img/testsupport/imgcodecfixture.h"
#include "fuzz/fuzzseed.h"

namespace {

using Detect = bool (*)(const void *, uint32_t, GrFormat *, Coord2u *, uint32_t *);
using Read = bool (*)(const void *, uint32_t, GrFormat, Coord2u, uint32_t, void *const *, uint32_t *);

// ImgDdsDetect has a sixth output, kind, so it does not fit the Detect signature; this adapter
// passes null for it. Cube maps get their own pass at the end of the fuzz entry point, which does
// ask for the kind.
bool DdsDetectFlat(const void *d, uint32_t n, GrFormat *f, Coord2u *dims, uint32_t *l) {
    return ImgDdsDetect(d, n, f, dims, l, nullptr);
}

const struct {
    Detect detect;
    Read read;
} s_codecs[] = {
    {ImgAtexDetect, ImgAtexRead}, {DdsDetectFlat, ImgDdsRead}, {ImgBmpDetect, ImgBmpRead},
    {ImgDcxDetect, ImgDcxRead},   {ImgPcxDetect, ImgPcxRead},  {ImgPsdDetect, ImgPsdRead},
    {ImgTgaDetect, ImgTgaRead},
};

// Only images of modest size are decoded, to keep each run fast.
constexpr uint64_t FUZZ_MAX_BYTES = 1 << 24;

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    for (const ImgTestHostile &h : ImgTestHostileCorpus())
        seeds->push_back(h.bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The codecs take 32-bit sizes; without this check the cast below would cut a larger size down
    // to its low 32 bits.
    if (size > 0xFFFFFFFFu)
        return 0;
    uint32_t bytes = uint32_t(size);
    // Every detector sees the data, not only the first that accepts it.
    for (const auto &c : s_codecs) {
        GrFormat f;
        Coord2u dims;
        uint32_t levels;
        if (!c.detect(data, bytes, &f, &dims, &levels))
            continue;
        // Summed in 64 bits and checked before anything is allocated: one 16384x16384 level at 32
        // bits per pixel is already 1 GiB, against a limit of 16 MiB.
        uint64_t total = 0;
        for (uint32_t l = 0; l < levels; ++l)
            total += ImgCodecLevelSize(f, dims, l);
        if (total > FUZZ_MAX_BYTES)
            continue;
        // Each level gets its own allocation of exactly its size, so a write past the end of one
        // level cannot land unnoticed in the next.
        std::vector<std::vector<uint8_t>> store(levels);
        std::vector<void *> ptrs(levels);
        for (uint32_t l = 0; l < levels; ++l) {
            store[l].resize(size_t(ImgCodecLevelSize(f, dims, l)));
            ptrs[l] = store[l].data();
        }
        uint32_t palette[256];
        bool paletted = (ImgCodecFmtFlags(f) & IMG_FMT_PALETTED) != 0;
        c.read(data, bytes, f, dims, levels, ptrs.data(), paletted ? palette : nullptr);
    }
    GrFormat f;
    Coord2u dims;
    uint32_t levels, kind;
    if (ImgDdsDetect(data, bytes, &f, &dims, &levels, &kind) && kind == 2) {
        uint64_t face = 0;
        for (uint32_t l = 0; l < levels; ++l)
            face += ImgCodecLevelSize(f, dims, l);
        // The limit covers all six faces together: a single 1024x1024 level at 32 bits per pixel
        // is 4 MiB per face, so 24 MiB in all, and is skipped.
        if (6 * face <= FUZZ_MAX_BYTES) {
            std::vector<std::vector<uint8_t>> store(6 * levels);
            // Flat table indexed by face * levels + level; with 4 levels, level 1 of face 2 is
            // entry 9. The faces array points into it, so it must not be resized once they are
            // set.
            std::vector<void *> ptrs(6 * levels);
            void *const *faces[6];
            for (uint32_t i = 0; i < 6; ++i) {
                for (uint32_t l = 0; l < levels; ++l) {
                    store[i * levels + l].resize(size_t(ImgCodecLevelSize(f, dims, l)));
                    ptrs[i * levels + l] = store[i * levels + l].data();
                }
                faces[i] = ptrs.data() + i * levels;
            }
            ImgDdsReadCube(data, bytes, f, dims, levels, faces);
        }
    }
    return 0;
}
