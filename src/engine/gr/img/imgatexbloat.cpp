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
    std::vector<std::vector<uint8_t>> work;   // ARGB8888 working image, full chain
};

namespace {

// The graphics core's image functions, as far as this job uses them. The
// graphics core is not built yet: these narrow stand-ins keep the job's steps
// in its terms until it lands. Images are one byte array per level.
using ImgLevels = std::vector<std::vector<uint8_t>>;

std::vector<void *> LevelPointers(ImgLevels *bits) {
    std::vector<void *> ptrs(bits->size());
    for (size_t l = 0; l < bits->size(); ++l)
        ptrs[l] = (*bits)[l].data();
    return ptrs;
}

// An image of levels [first, levels) of the chain; earlier levels are kept.
void LevelsAlloc(ImgLevels *bits, GrFormat format, Coord2u dims, uint32_t first, uint32_t levels) {
    bits->resize(levels);
    for (uint32_t l = first; l < levels; ++l)
        (*bits)[l].assign(size_t(ImgCodecLevelSize(format, dims, l)), 0);
}

// Decodes a file held in memory with the first reader that takes it. The job
// completes block-compressed images only, so nothing else is decoded here.
bool LevelsDecode(uint32_t bytes, const void *data, ImgLevels *bits, GrFormat *format, Coord2u *dims,
                  uint32_t *levels) {
    const ImgCodecReader *reader = data ? ImgCodecDetect(data, bytes, format, dims, levels) : nullptr;
    if (!reader || !ImgCodecFmtIsBlock(*format))
        return false;
    LevelsAlloc(bits, *format, *dims, 0, *levels);
    std::vector<void *> ptrs = LevelPointers(bits);
    return reader->read(data, bytes, *format, *dims, *levels, ptrs.data(), nullptr);
}

void BlocksToArgb(uint32_t *dst, const uint8_t *src, GrFormat format, Coord2u d) {
    BlockCoding c = Coding(format);
    uint32_t bx = (d.x + 3) / 4, by = (d.y + 3) / 4;
    for (uint32_t y = 0; y < by; ++y)
        for (uint32_t x = 0; x < bx; ++x) {
            uint32_t px[16];
            ImgDxtDecodeBlock(px, src + (size_t(y) * bx + x) * c.blockBytes, c.alphaEnc, c.colorMode);
            for (uint32_t j = 0; j < 4 && y * 4 + j < d.y; ++j)
                for (uint32_t i = 0; i < 4 && x * 4 + i < d.x; ++i)
                    dst[size_t(y * 4 + j) * d.x + x * 4 + i] = px[4 * j + i];
        }
}

void ArgbToBlocks(uint8_t *dst, const uint32_t *src, GrFormat format, Coord2u d) {
    BlockCoding c = Coding(format);
    uint32_t bx = (d.x + 3) / 4, by = (d.y + 3) / 4;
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

// Converts levels [first, first + levels) between a block format and
// ARGB8888, the only pairs this job needs.
void LevelsBlt(ImgLevels *dest, GrFormat destFormat, ImgLevels *source, GrFormat sourceFormat, Coord2u dims,
               uint32_t first, uint32_t levels) {
    ASSERT((destFormat == GR_FORMAT_ARGB8888) != (sourceFormat == GR_FORMAT_ARGB8888));
    for (uint32_t l = first; l < first + levels; ++l) {
        Coord2u d = ImgCodecLevelDims(dims, l);
        if (destFormat == GR_FORMAT_ARGB8888)
            BlocksToArgb(reinterpret_cast<uint32_t *>((*dest)[l].data()), (*source)[l].data(), sourceFormat, d);
        else
            ArgbToBlocks((*dest)[l].data(), reinterpret_cast<const uint32_t *>((*source)[l].data()), destFormat,
                         d);
    }
}

// Resamples one ARGB8888 level to new dims.
void LevelsScale(void *dest, Coord2u destDims, const void *source, Coord2u sourceDims, float sharpness) {
    ImgScaleBicubic(static_cast<uint32_t *>(dest), destDims, static_cast<const uint32_t *>(source), sourceDims,
                    sharpness);
}

// Encodes with the writer the file name's extension picks.
int LevelsWrite(ImgByteArray *out, const char *fileName, ImgLevels *bits, GrFormat format, Coord2u dims,
                uint32_t levels) {
    const char *dot = strrchr(fileName, '.');
    ImgCodecWriteProc write = ImgCodecFindWriter(dot ? dot + 1 : fileName);
    if (!write)
        return 0;
    std::vector<void *> ptrs = LevelPointers(bits);
    std::vector<const void *> cptrs(ptrs.begin(), ptrs.begin() + levels);
    return write(cptrs.data(), nullptr, format, dims, levels, out) ? 1 : 0;
}

ImgAtexBloatRec *Start(uint32_t bytes, const void *data) {
    ImgAtexBloatRec *rec = new ImgAtexBloatRec();
    if (!LevelsDecode(bytes, data, &rec->bits, &rec->format, &rec->dims, &rec->levelsProvided) ||
        // Only single-level images are completed (DXTN keeps whatever it holds).
        (rec->levelsProvided != 1 && rec->format != GR_FORMAT_DXTN)) {
        delete rec;
        return nullptr;
    }
    rec->levelCount = ImgCodecLevelCount(rec->dims);
    if (rec->levelsProvided > rec->levelCount)
        rec->levelsProvided = rec->levelCount;
    LevelsAlloc(&rec->bits, rec->format, rec->dims, rec->levelsProvided, rec->levelCount);
    rec->nextScale = rec->nextConvert = rec->levelsProvided;
    rec->stage = BLOAT_WIDEN;
    return rec;
}

// One step; true while steps remain. The write step sets *result.
bool Step(ImgAtexBloatRec *rec, ImgByteArray *out, int *result) {
    switch (rec->stage) {
    case BLOAT_WIDEN:
        LevelsAlloc(&rec->work, GR_FORMAT_ARGB8888, rec->dims, 0, rec->levelCount);
        LevelsBlt(&rec->work, GR_FORMAT_ARGB8888, &rec->bits, rec->format, rec->dims, 0, rec->levelsProvided);
        rec->stage = rec->nextScale < rec->levelCount ? BLOAT_SCALE : BLOAT_WRITE;
        return true;
    case BLOAT_SCALE: {
        uint32_t l = rec->nextScale++;
        LevelsScale(rec->work[l].data(), ImgCodecLevelDims(rec->dims, l), rec->work[l - 1].data(),
                     ImgCodecLevelDims(rec->dims, l - 1), BLOAT_SHARPNESS);
        if (rec->nextScale == rec->levelCount)
            rec->stage = BLOAT_CONVERT;
        return true;
    }
    case BLOAT_CONVERT:
        LevelsBlt(&rec->bits, rec->format, &rec->work, GR_FORMAT_ARGB8888, rec->dims, rec->nextConvert++, 1);
        if (rec->nextConvert == rec->levelCount)
            rec->stage = BLOAT_WRITE;
        return true;
    case BLOAT_WRITE:
    default:
        *result = LevelsWrite(out, "atex", &rec->bits, rec->format, rec->dims, rec->levelCount);
        return false;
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
