/*
 * Converts pixel images between formats over whole mip chains and mends the mip levels of a
 * destination that changed only in part. Converters come from a table built once at start-up; a
 * pair without a direct entry goes through an ARGB8888 buffer in two passes. ImgBltImage converts
 * full levels. ImgBlt clips a rectangle, copies it level by level for as long as source and
 * destination line up, and leaves the rest to ImgBltRebuildRect, which derives a level from the
 * one above. Each level therefore has to be finished before the next one starts.
 */
#include "engine/gr/img/imgblt.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "engine/gr/img/imgcvt.h"
#include "engine/gr/img/imgint.h"
#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/imgpal.h"
#include "engine/gr/img/imgprec.h"

namespace {

struct AlphaTables {
    uint32_t blend[16][256];
    uint32_t expand[16];
};

constexpr AlphaTables BuildAlphaTables() {
    AlphaTables t{};
    // The lower half rounds v * a / 15. For v = 255 and a = 7 that is (1785 + 8) / 15 = 119.
    for (uint32_t a = 0; a < 8; ++a)
        for (uint32_t v = 0; v < 256; ++v)
            t.blend[a][v] = (v * a + 8) / 15;
    // The upper half is the complement, so the weights a and 15 - a share out v exactly:
    // blend[8][255] = 255 - 119 = 136. The formula above would break that sum; for v = 1 it gives
    // 1 at both a = 7 and a = 8.
    for (uint32_t a = 8; a < 16; ++a)
        for (uint32_t v = 0; v < 256; ++v)
            t.blend[a][v] = v - t.blend[15 - a][v];
    for (uint32_t a = 0; a < 16; ++a)
        t.expand[a] = 0x11000000u * a;
    return t;
}

constexpr AlphaTables s_alphaTables = BuildAlphaTables();

// The registry: read-only after it is built on first use (a thread-safe
// static), indexed directly by destination, source and flags.
struct ImgBltRegistry {
    // Null means that the triple has no converter, so the registry has to start zeroed.
    const ImgBltConverter *table[GR_FORMATS][GR_FORMATS][IMG_BLT_FLAG_VALUES];
    uint32_t count;
    const ImgBltConverter *all[256];
};

// Stores pointers into list, not copies, so the list has to live as long as the registry.
void Register(ImgBltRegistry *r, const ImgBltConverter *list, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const ImgBltConverter &c = list[i];
        ASSERT(c.destFormat < GR_FORMATS && c.sourceFormat < GR_FORMATS &&
               c.flags < IMG_BLT_FLAG_VALUES);
        ASSERT(!r->table[c.destFormat][c.sourceFormat][c.flags]);
        r->table[c.destFormat][c.sourceFormat][c.flags] = &c;
        ASSERT(r->count < 256);
        r->all[r->count++] = &c;
    }
}

const ImgBltRegistry &GetRegistry() {
    // Nothing called from this lambda may call GetRegistry, or it would re-enter an initialisation
    // still in progress.
    static const ImgBltRegistry *s_registry = [] {
        ImgBltCheckTables();
        static ImgBltRegistry r{};
        Register(&r, g_imgCvtPlain, g_imgCvtPlainCount);
        Register(&r, g_imgCvtBlock, g_imgCvtBlockCount);
        Register(&r, g_imgCvtBlend, g_imgCvtBlendCount);
        return &r;
    }();
    return *s_registry;
}

// Runs the registry build at start-up so that no blit pays for it.
const bool s_registered = (GetRegistry(), true);

struct BlockGeom {
    Coord2u dims;
    uint32_t log2x, log2y, maskx, masky, bytes;
};

BlockGeom GetGeom(GrFormat format) {
    BlockGeom g;
    ImgFmtBlockDims(&g.dims, format);
    g.log2x = MathHighBitPos(g.dims.x);
    g.log2y = MathHighBitPos(g.dims.y);
    g.maskx = g.dims.x - 1;
    g.masky = g.dims.y - 1;
    // Bits per pixel times pixels per block: DXT1 has 4 bits and 4x4 pixels, so (4 << 4) / 8 = 8
    // bytes.
    g.bytes = (ImgFmtBitsPerPixel(format) << (g.log2x + g.log2y)) / 8;
    return g;
}

// Runs one converter or the two-pass chain on one region.
struct Passes {
    const ImgBltConverter *one;
    const ImgBltConverter *two;
    uint32_t *buffer;
    const uint32_t *destPalette;
    const uint8_t *inverse;
    const uint32_t *sourcePalette;

    void Run(void *dest, uint32_t destPitch, const void *source, uint32_t sourcePitch,
             Coord2u dims) const {
        if (!two) {
            one->convert(dest, destPalette, inverse, destPitch, source, sourcePalette, sourcePitch,
                         &dims);
            return;
        }
        // Rows in the buffer are packed, so regions of different widths can share it. The first
        // pass needs only the source palette and the second only the destination's, because
        // ARGB8888 in between has none.
        uint32_t bufferPitch = dims.x * 4;
        one->convert(buffer, nullptr, nullptr, bufferPitch, source, sourcePalette, sourcePitch,
                     &dims);
        two->convert(dest, destPalette, inverse, destPitch, buffer, nullptr, bufferPitch, &dims);
    }
};

// A position in blocks, kept as the exact fraction k + n / d with n < d. Halving 5 gives 2 + 1/2,
// then 1 + 1/4, then 0 + 5/8, so no rounding error builds up over the levels.
struct Corner {
    uint32_t k, n, d;
    void Halve() {
        // An odd k leaves half a block over, which joins the fraction: (1 + n / d) / 2 = (d + n) /
        // 2d.
        if (k & 1) {
            n += d;
            d *= 2;
        } else if (n) {
            d *= 2;
        }
        k >>= 1;
    }
};

}  // namespace

// Bound to a compile-time object, these references are set before dynamic initialisers run, so the
// table check in the start-up registry build can already use them.
const uint32_t (&g_alphaBlendTable)[16][256] = s_alphaTables.blend;
const uint32_t (&g_alphaExpandTable)[16] = s_alphaTables.expand;

void ImgBltCheckTables() {
    ImgPrecCheck();
    for (uint32_t alpha = 0; alpha < 8; ++alpha) {
        for (uint32_t value = 0; value < 256; ++value) {
            ASSERT(g_alphaBlendTable[alpha][value] == (value * alpha + 0x8) / 0xf);
            ASSERT(g_alphaBlendTable[0xf - alpha][value] == value - g_alphaBlendTable[alpha][value]);
        }
    }
    for (uint32_t alpha = 0; alpha < 16; ++alpha)
        ASSERT(g_alphaExpandTable[alpha] == 0x11000000 * alpha);
}

uint32_t ImgBltConverterCount() {
    return GetRegistry().count;
}

const ImgBltConverter *ImgBltConverterAt(uint32_t index) {
    const ImgBltRegistry &r = GetRegistry();
    ASSERT(index < r.count);
    return r.all[index];
}

const ImgBltConverter *ImgBltFind(const ImgBltKey &key) {
    // Out-of-range keys get the same null as missing converters, so callers may probe with values
    // such as flags 6.
    if (key.destFormat >= GR_FORMATS || key.sourceFormat >= GR_FORMATS ||
        key.flags >= IMG_BLT_FLAG_VALUES)
        return nullptr;
    return GetRegistry().table[key.destFormat][key.sourceFormat][key.flags];
}

bool ImgBltCanPick(GrFormat destFormat, GrFormat sourceFormat, uint32_t bltFlags, bool palettesEqual) {
    // This condition has to stay in step with ImgBltPick: a true answer here means that the
    // asserts there hold.
    if ((destFormat != sourceFormat || (bltFlags & GR_BLT_BLEND) || palettesEqual) &&
        ImgBltFind({destFormat, sourceFormat, bltFlags}))
        return true;
    return ImgBltFind({GR_FORMAT_ARGB8888, sourceFormat, 0}) && ImgBltFind({destFormat, GR_FORMAT_ARGB8888, bltFlags});
}

void ImgBltPick(GrFormat destFormat, GrFormat sourceFormat, uint32_t bltFlags, bool palettesEqual,
                const ImgBltConverter **passOne, const ImgBltConverter **passTwo) {
    *passOne = nullptr;
    *passTwo = nullptr;
    // Between equal formats with different palettes a direct copy would carry over indices that
    // stand for other colours, so the direct entry is passed over. Blending may still go direct,
    // as its converter is given both palettes.
    if (destFormat != sourceFormat || (bltFlags & GR_BLT_BLEND) || palettesEqual) {
        *passOne = ImgBltFind({destFormat, sourceFormat, bltFlags});
        if (*passOne)
            return;
    }
    *passOne = ImgBltFind({GR_FORMAT_ARGB8888, sourceFormat, 0});
    *passTwo = ImgBltFind({destFormat, GR_FORMAT_ARGB8888, bltFlags});
    // The first pass only decodes and is looked up with flags 0; blending and the preserve flags
    // act in the second, which writes the real destination.
    ASSERTMSG(*passOne, "*passOne");
    ASSERTMSG(*passTwo, "*passTwo");
}

void ImgBltCalcPitches(GrFormat format, uint32_t width, uint32_t levels, uint32_t *pitches) {
    Coord2u block;
    ImgFmtBlockDims(&block, format);
    uint32_t bpp = ImgFmtBitsPerPixel(format);
    for (uint32_t i = 0; i < levels; ++i) {
        // Shifting a 32-bit value by 32 or more is undefined, hence the cut-off.
        uint32_t w = i >= 32 ? 1 : ImgMax(1, width >> i);
        // Rounds up to whole blocks. DXT1 levels 7, 3 and 1 pixels wide round to 8, 4 and 4, which
        // gives pitches of 16, 8 and 8 bytes.
        uint32_t wr = (w + block.x - 1) & ~(block.x - 1);
        pitches[i] = wr * block.y * bpp / 8;
    }
}

void ImgBltImage(ImgBits destBits, const uint32_t *destPalette, GrFormat destFormat,
                 const uint32_t *destPitches, ImgBits sourceBits, const uint32_t *sourcePalette,
                 GrFormat sourceFormat, const uint32_t *sourcePitches, Coord2u dims,
                 uint32_t levels, uint32_t bltFlags, uint32_t *passes) {
    // Clearing unused palettes also makes two unpaletted formats count as having equal palettes
    // below, where the pointers are compared and not the colours.
    if (!(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED))
        destPalette = nullptr;
    else
        ASSERT(destPalette);
    if (!(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED))
        sourcePalette = nullptr;
    else
        ASSERT(sourcePalette);
    ASSERT(levels < MAX_LEVEL_COUNT);

    uint32_t destDefault[MAX_LEVEL_COUNT], sourceDefault[MAX_LEVEL_COUNT];
    if (!destPitches) {
        ImgBltCalcPitches(destFormat, dims.x, levels, destDefault);
        destPitches = destDefault;
    }
    if (!sourcePitches) {
        ImgBltCalcPitches(sourceFormat, dims.x, levels, sourceDefault);
        sourcePitches = sourceDefault;
    }
    Passes p{};
    ImgBltPick(destFormat, sourceFormat, bltFlags, destPalette == sourcePalette, &p.one, &p.two);
    // Sized for level 0; lower levels are no larger, so one buffer serves the whole chain.
    if (p.two)
        p.buffer = (uint32_t *)MemAlloc((size_t)dims.x * dims.y * 4, 0, __FILE__, __LINE__);
    uint8_t *inverse = destPalette ? ImgPalInverseCreate(destPalette) : nullptr;
    p.destPalette = destPalette;
    p.inverse = inverse;
    p.sourcePalette = sourcePalette;

    for (uint32_t level = 0; level < levels; ++level) {
        ASSERT(destBits[level]);
        ASSERT(sourceBits[level]);
        p.Run(destBits[level], destPitches[level], sourceBits[level], sourcePitches[level],
              ImgCalcLevelDims(dims, level));
    }
    if (inverse)
        ImgPalInverseFree(inverse);
    if (p.buffer)
        MemFree(p.buffer);
    if (passes)
        *passes = p.two ? 2 : 1;
}

// The rectangle is in blocks of the given level. Level - 1 has to be final by now, as it is the
// only input.
void ImgBltRebuildRect(ImgBits destBits, GrFormat destFormat, Coord2u destDims,
                       const uint32_t *destPitches, Coord2u destBlockDims, uint32_t destBlockBytes,
                       Rect2u rect, uint32_t level) {
    ASSERTMSG(MathIsPow2(destDims.x), "MathIsPow2(destDims.x)");
    ASSERTMSG(MathIsPow2(destDims.y), "MathIsPow2(destDims.y)");
    ASSERT(rect.x1 > rect.x0);
    ASSERT(rect.y1 > rect.y0);
    ASSERT(level);
    Coord2u parentDims = ImgCalcLevelDims(destDims, level - 1);
    Coord2u region;
    // The size is in parent pixels and clamped for small levels: with DXT1 and a 4x4 parent, one
    // block would ask for 2 * 1 * 4 = 8 pixels where only 4 exist.
    region.x = ImgMin(2 * (rect.x1 - rect.x0) * destBlockDims.x, parentDims.x);
    region.y = ImgMin(2 * (rect.y1 - rect.y0) * destBlockDims.y, parentDims.y);
    void *chain[2];
    // Block x0 of this level starts at block 2 * x0 of its parent, and rows likewise, so both
    // offsets double.
    chain[0] = (uint8_t *)destBits[level - 1] +
               2 * ((size_t)destBlockBytes * rect.x0 + (size_t)destPitches[level - 1] * rect.y0);
    chain[1] = (uint8_t *)destBits[level] + (size_t)destBlockBytes * rect.x0 +
               (size_t)destPitches[level] * rect.y0;
    uint32_t pitches[2] = {destPitches[level - 1], destPitches[level]};
    ImgMipBuild(chain, destFormat, region, pitches, 1, 2);
}

void ImgBlt(ImgBits destBits, const uint32_t *destPalette, GrFormat destFormat, Coord2u destPos,
            Coord2u destDims, const uint32_t *destPitches, ImgBits sourceBits,
            const uint32_t *sourcePalette, GrFormat sourceFormat, Rect2u sourceRect,
            Coord2u sourceDims, const uint32_t *sourcePitches, uint32_t levels, uint32_t bltFlags,
            uint32_t *passes) {
    if (!(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED))
        destPalette = nullptr;
    else
        ASSERT(destPalette);
    if (!(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED))
        sourcePalette = nullptr;
    else
        ASSERT(sourcePalette);
    ASSERTMSG(MathIsPow2(destDims.x), "MathIsPow2(destDims.x)");
    ASSERTMSG(MathIsPow2(destDims.y), "MathIsPow2(destDims.y)");
    ASSERTMSG(MathIsPow2(sourceDims.x), "MathIsPow2(sourceDims.x)");
    ASSERTMSG(MathIsPow2(sourceDims.y), "MathIsPow2(sourceDims.y)");
    ASSERT(destPos.x <= destDims.x);
    ASSERT(destPos.y <= destDims.y);
    ASSERT(sourceRect.x0 <= sourceDims.x);
    ASSERT(sourceRect.y0 <= sourceDims.y);
    ASSERT(sourceRect.x1 >= sourceRect.x0);
    ASSERT(sourceRect.y1 >= sourceRect.y0);
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || !(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA));
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || (ImgFmtClassify(destFormat) & IMG_FMT_COLOR));
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA) ||
           (ImgFmtClassify(destFormat) & IMG_FMT_ALPHA));

    const BlockGeom dg = GetGeom(destFormat), sg = GetGeom(sourceFormat);
    ASSERTMSG(!(destDims.x & dg.maskx), "!(destDims.x & destBlockMaskX)");
    ASSERTMSG(!(destDims.y & dg.masky), "!(destDims.y & destBlockMaskY)");
    ASSERTMSG(!(sourceDims.x & sg.maskx), "!(sourceDims.x & sourceBlockMaskX)");
    ASSERTMSG(!(sourceDims.y & sg.masky), "!(sourceDims.y & sourceBlockMaskY)");

    // A rectangle running past the source's edge is cut there as well, so
    // nothing outside the source level is ever read.
    sourceRect.x1 = ImgMin(sourceRect.x1, sourceDims.x);
    sourceRect.y1 = ImgMin(sourceRect.y1, sourceDims.y);
    // The subtraction cannot wrap, since x0 is no greater than either value x1 was cut to. A
    // 16-pixel rectangle placed at x = 6 of an 8-pixel destination shrinks to 2.
    uint32_t width = ImgMin(sourceRect.x1 - sourceRect.x0, destDims.x - destPos.x);
    uint32_t height = ImgMin(sourceRect.y1 - sourceRect.y0, destDims.y - destPos.y);
    // Alignment is checked after clipping, so a rectangle may reach past an edge if the part that
    // remains ends on a block boundary.
    ASSERTMSG(!(destPos.x & dg.maskx), "!(destRect.x0 & destBlockMaskX)");
    ASSERTMSG(!(destPos.y & dg.masky), "!(destRect.y0 & destBlockMaskY)");
    ASSERTMSG(!((destPos.x + width) & dg.maskx), "!(destRect.x1 & destBlockMaskX)");
    ASSERTMSG(!((destPos.y + height) & dg.masky), "!(destRect.y1 & destBlockMaskY)");
    ASSERTMSG(!(sourceRect.x0 & sg.maskx), "!(sourceRect.x0 & sourceBlockMaskX)");
    ASSERTMSG(!(sourceRect.y0 & sg.masky), "!(sourceRect.y0 & sourceBlockMaskY)");
    ASSERTMSG(!(sourceRect.x1 & sg.maskx), "!(sourceRect.x1 & sourceBlockMaskX)");
    ASSERTMSG(!(sourceRect.y1 & sg.masky), "!(sourceRect.y1 & sourceBlockMaskY)");
    ASSERT(levels);

    Passes p{};
    ImgBltPick(destFormat, sourceFormat, bltFlags, destPalette == sourcePalette, &p.one, &p.two);
    if (p.two)
        p.buffer = (uint32_t *)MemAlloc((size_t)ImgMax(width, 1) * ImgMax(height, 1) * 4, 0,
                                        __FILE__, __LINE__);
    ASSERT(levels < MAX_LEVEL_COUNT);
    uint32_t destDefault[MAX_LEVEL_COUNT], sourceDefault[MAX_LEVEL_COUNT];
    if (!destPitches) {
        ImgBltCalcPitches(destFormat, destDims.x, levels, destDefault);
        destPitches = destDefault;
    }
    if (!sourcePitches) {
        ImgBltCalcPitches(sourceFormat, sourceDims.x, levels, sourceDefault);
        sourcePitches = sourceDefault;
    }
    uint8_t *inverse = destPalette ? ImgPalInverseCreate(destPalette) : nullptr;
    p.destPalette = destPalette;
    p.inverse = inverse;
    p.sourcePalette = sourcePalette;

    Corner xd{destPos.x >> dg.log2x, 0, 1}, yd{destPos.y >> dg.log2y, 0, 1};
    Corner xs{sourceRect.x0 >> sg.log2x, 0, 1}, ys{sourceRect.y0 >> sg.log2y, 0, 1};
    // The end x1f rounds down to the blocks wholly covered and x1c rounds up to the blocks
    // touched. They start equal and can drift apart on lower levels.
    uint32_t x1f = (destPos.x + width) >> dg.log2x, x1c = x1f;
    uint32_t y1f = (destPos.y + height) >> dg.log2y, y1c = y1f;

    uint32_t level = 0;
    bool done = false;
    for (;; ++level) {
        // fx and sx are the first whole blocks at or after the corners; the g values are the gaps
        // skipped to get there, in units of 1 / d.
        uint32_t fx = xd.k + (xd.n != 0), fy = yd.k + (yd.n != 0);
        uint32_t sx = xs.k + (xs.n != 0), sy = ys.k + (ys.n != 0);
        uint32_t gxd = xd.n ? xd.d - xd.n : 0, gxs = xs.n ? xs.d - xs.n : 0;
        uint32_t gyd = yd.n ? yd.d - yd.n : 0, gys = ys.n ? ys.d - ys.n : 0;
        // When source blocks are smaller, the destination's gap spans several of them. For
        // ARGB8888 at x = 4 copied to DXT1 at x = 4, level 1 starts at block 1/2 and source pixel
        // 2: fx = 1, gxd = 1, so sx = 2 + (1 << 2) / 2 = 4, the same pixel as block 1.
        if (sg.log2x < dg.log2x)
            sx += (((gxd * xs.d) << (dg.log2x - sg.log2x)) - gxs * xd.d) / (xs.d * xd.d);
        if (dg.log2x < sg.log2x)
            fx += (((gxs * xd.d) << (sg.log2x - dg.log2x)) - gxd * xs.d) / (xs.d * xd.d);
        if (sg.log2y < dg.log2y)
            sy += (((gyd * ys.d) << (dg.log2y - sg.log2y)) - gys * yd.d) / (ys.d * yd.d);
        if (dg.log2y < sg.log2y)
            fy += (((gys * yd.d) << (sg.log2y - dg.log2y)) - gyd * ys.d) / (ys.d * yd.d);

        // No whole block is left. This level is still unwritten, so level stays as it is for the
        // rebuild loop. At level 0 it means an empty rectangle, which the assert rejects.
        if (fx >= x1f || fy >= y1f) {
            ASSERT(level);
            break;
        }
        void *d = (uint8_t *)destBits[level] + (size_t)fx * dg.bytes + (size_t)fy * destPitches[level];
        const void *s = (const uint8_t *)sourceBits[level] + (size_t)sy * sourcePitches[level] +
                        (size_t)sx * sg.bytes;
        Coord2u region = {(x1f - fx) << dg.log2x, (y1f - fy) << dg.log2y};
        p.Run(d, destPitches[level], s, sourcePitches[level], region);

        if (level) {
            // Blocks touched but not wholly covered mix old and new pixels and are rebuilt from
            // the level above. The top and bottom strips include the corners and the side strips
            // stop short of them, so no block is built twice.
            if (yd.k < fy)
                ImgBltRebuildRect(destBits, destFormat, destDims, destPitches, dg.dims, dg.bytes,
                                  {xd.k, yd.k, x1c, fy}, level);
            if (y1f < y1c)
                ImgBltRebuildRect(destBits, destFormat, destDims, destPitches, dg.dims, dg.bytes,
                                  {xd.k, y1f, x1c, y1c}, level);
            if (xd.k < fx && fy < y1f)
                ImgBltRebuildRect(destBits, destFormat, destDims, destPitches, dg.dims, dg.bytes,
                                  {xd.k, fy, fx, y1f}, level);
            if (x1f < x1c && fy < y1f)
                ImgBltRebuildRect(destBits, destFormat, destDims, destPitches, dg.dims, dg.bytes,
                                  {x1f, fy, x1c, y1f}, level);
        }
        if (level + 1 == levels) {
            done = true;
            break;
        }
        xd.Halve(), yd.Halve(), xs.Halve(), ys.Halve();
        x1f >>= 1, y1f >>= 1;
        x1c = (x1c + 1) >> 1, y1c = (y1c + 1) >> 1;

        // The current level is already written, so it is stepped past before leaving; corners and
        // ends have been halved to match.
        if (x1f <= xd.k || y1f <= yd.k) {
            ++level;
            break;
        }
        uint32_t modx = xs.d * xd.d, mody = ys.d * yd.d;
        // Compares how far each corner lies into a pixel. Source x = 0 copied to x = 1 gives 1/2
        // against 0 at level 1: the source mips average other pixel pairs than the destination
        // needs, so copying ends.
        bool stop = ((xd.n << dg.log2x) * xs.d) % modx != ((xs.n << sg.log2x) * xd.d) % modx ||
                    ((yd.n << dg.log2y) * ys.d) % mody != ((ys.n << sg.log2y) * yd.d) % mody;
        // Block formats also need equal offsets within a block. Between two DXT1 images, block 0
        // copied to block 1 is 2 whole pixels off at level 1 and passes the first test, but 1/2
        // block against 0 stops here.
        if (!stop && (dg.dims.x > 1 || sg.dims.x > 1))
            stop = ((xs.d * xd.n) << (dg.log2x > sg.log2x ? dg.log2x - sg.log2x : 0)) % modx !=
                   ((xs.n * xd.d) << (sg.log2x > dg.log2x ? sg.log2x - dg.log2x : 0)) % modx;
        if (!stop && (dg.dims.y > 1 || sg.dims.y > 1))
            stop = ((ys.d * yd.n) << (dg.log2y > sg.log2y ? dg.log2y - sg.log2y : 0)) % mody !=
                   ((ys.n * yd.d) << (sg.log2y > dg.log2y ? sg.log2y - dg.log2y : 0)) % mody;
        if (stop) {
            ++level;
            break;
        }
    }

    if (!done) {
        Rect2u rect = {xd.k, yd.k, x1c, y1c};
        for (; level < levels; ++level) {
            // ImgBltRebuildRect asserts a non-empty rectangle, so at least one block is kept.
            if (rect.x1 <= rect.x0)
                rect.x1 = rect.x0 + 1;
            if (rect.y1 <= rect.y0)
                rect.y1 = rect.y0 + 1;
            ImgBltRebuildRect(destBits, destFormat, destDims, destPitches, dg.dims, dg.bytes, rect,
                              level);
            // Rounding the start down and the end up keeps every dependent block covered: 1 to 3
            // becomes 0 to 2, then 0 to 1.
            rect = {rect.x0 >> 1, rect.y0 >> 1, (rect.x1 + 1) >> 1, (rect.y1 + 1) >> 1};
        }
    }

    if (inverse)
        ImgPalInverseFree(inverse);
    if (passes)
        *passes = p.two ? 2 : 1;
    if (p.buffer)
        MemFree(p.buffer);
}
