// Mip completion: a texture file holding only its top level gets its missing
// levels by bicubic down-scaling and is written back as ATEX. The job runs
// in steps (decode, widen to ARGB8888, one step per level scaled, one per
// level coded back, write) so that its caller can spread it over frames.
#include <cstring>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/img/imgcodec.h"
#include "engine/gr/img/imgcodecio.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgscale.h"

namespace {

constexpr float BLOAT_SHARPNESS = 1.0f;

enum BloatStage { BLOAT_WIDEN, BLOAT_SCALE, BLOAT_CONVERT, BLOAT_WRITE };

struct BlockCoding {
    uint32_t alphaEnc;
    uint32_t colorMode;
    uint32_t blockBytes;
};

BlockCoding Coding(GrFormat f) {
    switch (f) {
    case GR_FORMAT_DXT1: return {IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN, 8};
    case GR_FORMAT_DXT2: return {IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PREMULT, 16};
    case GR_FORMAT_DXT3: return {IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN, 16};
    case GR_FORMAT_DXT4: return {IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_PREMULT, 16};
    case GR_FORMAT_DXTA: return {IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_NONE, 8};
    case GR_FORMAT_DXTL: return {IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_LUMSCALE, 16};
    default: return {IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_PLAIN, 16};  // DXT5, DXTN
    }
}

}  // namespace

struct ImgAtexBloatRec {
    GrFormat format;
    Coord2u dims;
    uint32_t levelsProvided;
    uint32_t levelCount;
    uint32_t nextScale;
    uint32_t nextConvert;
    BloatStage stage;
    std::vector<std::vector<uint8_t>> bits;   // the image, full chain
    std::vector<std::vector<uint32_t>> work;  // ARGB8888 working image, full chain
};

namespace {

void DecodeLevel(ImgAtexBloatRec *rec, uint32_t level) {
    BlockCoding c = Coding(rec->format);
    Coord2u d = ImgCodecLevelDims(rec->dims, level);
    uint32_t bx = (d.x + 3) / 4, by = (d.y + 3) / 4;
    const uint8_t *src = rec->bits[level].data();
    uint32_t *dst = rec->work[level].data();
    for (uint32_t y = 0; y < by; ++y)
        for (uint32_t x = 0; x < bx; ++x) {
            uint32_t px[16];
            ImgDxtDecodeBlock(px, src + (size_t(y) * bx + x) * c.blockBytes, c.alphaEnc, c.colorMode);
            for (uint32_t j = 0; j < 4 && y * 4 + j < d.y; ++j)
                for (uint32_t i = 0; i < 4 && x * 4 + i < d.x; ++i)
                    dst[size_t(y * 4 + j) * d.x + x * 4 + i] = px[4 * j + i];
        }
}

void EncodeLevel(ImgAtexBloatRec *rec, uint32_t level) {
    BlockCoding c = Coding(rec->format);
    Coord2u d = ImgCodecLevelDims(rec->dims, level);
    uint32_t bx = (d.x + 3) / 4, by = (d.y + 3) / 4;
    const uint32_t *src = rec->work[level].data();
    uint8_t *dst = rec->bits[level].data();
    for (uint32_t y = 0; y < by; ++y)
        for (uint32_t x = 0; x < bx; ++x) {
            // Pixels outside a level smaller than a block repeat its edge.
            uint32_t px[16];
            for (uint32_t j = 0; j < 4; ++j)
                for (uint32_t i = 0; i < 4; ++i) {
                    uint32_t sx = x * 4 + i < d.x ? x * 4 + i : d.x - 1;
                    uint32_t sy = y * 4 + j < d.y ? y * 4 + j : d.y - 1;
                    px[4 * j + i] = src[size_t(sy) * d.x + sx];
                }
            uint32_t words[4], count = 0;
            ImgDxtEncodeBlock(words, &count, px, c.alphaEnc, c.colorMode);
            ASSERT(count * 4 == c.blockBytes);
            uint8_t *blk = dst + (size_t(y) * bx + x) * c.blockBytes;
            for (uint32_t k = 0; k < count; ++k)
                ImgWrLe32(blk + 4 * k, words[k]);
        }
}

ImgAtexBloatRec *Start(uint32_t bytes, const void *data) {
    GrFormat f;
    Coord2u dims;
    uint32_t provided;
    if (!data || !ImgAtexDetect(data, bytes, &f, &dims, &provided))
        return nullptr;
    // Only single-level files are completed (DXTN keeps whatever it holds).
    if (provided != 1 && f != GR_FORMAT_DXTN)
        return nullptr;
    ImgAtexBloatRec *rec = new ImgAtexBloatRec();
    rec->format = f;
    rec->dims = dims;
    rec->levelsProvided = provided;
    rec->levelCount = ImgCodecLevelCount(dims);
    if (rec->levelsProvided > rec->levelCount)
        rec->levelsProvided = rec->levelCount;
    rec->nextScale = rec->nextConvert = rec->levelsProvided;
    rec->stage = BLOAT_WIDEN;
    rec->bits.resize(rec->levelCount);
    std::vector<void *> ptrs(rec->levelCount);
    for (uint32_t l = 0; l < rec->levelCount; ++l) {
        rec->bits[l].assign(size_t(ImgCodecLevelSize(f, dims, l)), 0);
        ptrs[l] = rec->bits[l].data();
    }
    if (!ImgAtexRead(data, bytes, f, dims, rec->levelsProvided, ptrs.data(), nullptr)) {
        delete rec;
        return nullptr;
    }
    return rec;
}

// One step; true while steps remain. The write step sets *result.
bool Step(ImgAtexBloatRec *rec, ImgByteArray *out, int *result) {
    switch (rec->stage) {
    case BLOAT_WIDEN:
        rec->work.resize(rec->levelCount);
        for (uint32_t l = 0; l < rec->levelCount; ++l) {
            Coord2u d = ImgCodecLevelDims(rec->dims, l);
            rec->work[l].assign(size_t(d.x) * d.y, 0);
        }
        for (uint32_t l = 0; l < rec->levelsProvided; ++l)
            DecodeLevel(rec, l);
        rec->stage = rec->nextScale < rec->levelCount ? BLOAT_SCALE : BLOAT_WRITE;
        return true;
    case BLOAT_SCALE: {
        uint32_t l = rec->nextScale++;
        ImgScaleBicubic(rec->work[l].data(), ImgCodecLevelDims(rec->dims, l), rec->work[l - 1].data(),
                        ImgCodecLevelDims(rec->dims, l - 1), BLOAT_SHARPNESS);
        if (rec->nextScale == rec->levelCount)
            rec->stage = BLOAT_CONVERT;
        return true;
    }
    case BLOAT_CONVERT:
        EncodeLevel(rec, rec->nextConvert++);
        if (rec->nextConvert == rec->levelCount)
            rec->stage = BLOAT_WRITE;
        return true;
    case BLOAT_WRITE:
    default: {
        std::vector<const void *> ptrs(rec->levelCount);
        for (uint32_t l = 0; l < rec->levelCount; ++l)
            ptrs[l] = rec->bits[l].data();
        *result = ImgAtexWriteAtex(ptrs.data(), nullptr, rec->format, rec->dims, rec->levelCount, out) ? 1 : 0;
        return false;
    }
    }
}

}  // namespace

int ImgAtexBloat(uint32_t bytes, const void *data, ImgByteArray *out, ImgAtexBloatRec **state) {
    ASSERT(out);
    if (!state) {
        ImgAtexBloatRec *rec = Start(bytes, data);
        if (!rec)
            return 0;
        int result = 0;
        while (Step(rec, out, &result)) {
        }
        delete rec;
        return result;
    }
    if (!*state) {
        *state = Start(bytes, data);
        return *state ? 1 : 0;
    }
    int result = 0;
    if (Step(*state, out, &result))
        return 1;
    delete *state;
    *state = nullptr;
    return result;
}

void ImgAtexBloatAbandon(ImgAtexBloatRec **state) {
    ASSERT(state);
    delete *state;
    *state = nullptr;
}
