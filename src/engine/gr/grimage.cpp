/*
 * Wraps the image library for the rest of the client: it encodes by file extension, decodes files
 * from memory or disk, converts between formats, scales, and fills mip levels. Decoding detects
 * the codec, allocates a block, lets the reader fill it, and flattens a paletted image when the
 * caller takes no palette. Scaling and mip building go through temporary ARGB8888 images if the
 * format is another one. Blocks handed out belong to the caller until GrImageFree. The one piece
 * of shared state is the counter of slow conversions.
 */
#include "engine/gr/grimage.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcodec.h"
#include "engine/gr/img/imgpal.h"
#include "engine/gr/img/imgscale.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Atomic, so conversions on different threads can count without a lock.
std::atomic<uint32_t> s_slowConverts{0};

// Answers a pointer into fileName, not a copy. Directories are skipped before the dot is looked
// for, so "dir.tga/shot" gives "shot" and not "tga/shot".
const char *FindExtension(const char *fileName) {
    const char *name = fileName;
    for (const char *p = fileName; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    const char *dot = std::strrchr(name, '.');
    return dot ? dot + 1 : name;
}

// The extension of a wide name as ASCII; anything else cannot name a writer.
bool WideExtension(const char16_t *fileName, char *out, size_t outSize) {
    // Same rule as FindExtension: the last dot after the last slash decides, and a name without a
    // dot is its own extension.
    const char16_t *name = fileName;
    for (const char16_t *p = fileName; *p; ++p)
        if (*p == u'/' || *p == u'\\')
            name = p + 1;
    const char16_t *dot = nullptr;
    for (const char16_t *p = name; *p; ++p)
        if (*p == u'.')
            dot = p;
    const char16_t *ext = dot ? dot + 1 : name;
    size_t n = 0;
    for (; ext[n]; ++n) {
        // One byte is kept for the terminator, so a buffer of 16 takes at most 15 characters. On
        // failure out is left without a terminator and must not be read.
        if (ext[n] >= 0x80 || n + 1 >= outSize)
            return false;
        out[n] = char(ext[n]);
    }
    out[n] = 0;
    return true;
}

bool IsPaletted(GrFormat format) {
    return (ImgFmtClassify(format) & IMG_FMT_PALETTED) != 0;
}

// Turns a requested level count into a usable one: 0 or anything beyond the chain becomes the full
// chain. For 64x32, whose chain is 7, 0 gives 7, 3 gives 3 and 9 gives 7.
uint32_t CutLevels(Coord2u dims, uint32_t levels) {
    uint32_t chain = ImgCalcLevelCount(dims);
    return levels && levels < chain ? levels : chain;
}

// One pass is a direct conversion; more than one means it had to go through an intermediate
// format.
void NoteIfSlow(uint32_t passes, const char *operation, GrFormat dest, GrFormat source, uint32_t flags) {
    if (passes > 1)
        GrPerfNoteSlowConvert(__FILE__, __LINE__, operation, dest, source, flags);
}

// Lets out arguments be null. Calls that pass nullptr or a plain constant name T explicitly,
// because deduction from both arguments would otherwise disagree.
template <class T>
void SetIf(T *out, T value) {
    if (out)
        *out = value;
}

// Encodes into an emptied array; false for an unknown extension.
bool Encode(ImgByteArray *out, const char16_t *fileName, ImgBits bits, const uint32_t *palette, GrFormat format,
            Coord2u dims, uint32_t levels) {
    char ext[16];
    ImgCodecWriteProc writer = WideExtension(fileName, ext, sizeof(ext)) ? ImgCodecFindWriter(ext) : nullptr;
    // Returns before the array is emptied, so an unknown extension leaves its earlier contents in
    // place.
    if (!writer)
        return false;
    out->Clear();
    return writer(bits, palette, format, dims, CutLevels(dims, levels), out);
}

}  // namespace

void GrPerfNoteSlowConvert(const char *, int, const char *, GrFormat destFormat, GrFormat sourceFormat, uint32_t) {
    // The names are looked up so a rebuild that logs them has them at hand.
    (void)ImgFmtName(destFormat);
    (void)ImgFmtName(sourceFormat);
    s_slowConverts.fetch_add(1);
}

// Nothing here resets the count, so the cost of one operation is the difference between two
// readings.
uint32_t GrPerfGetSlowConvertCount() {
    return s_slowConverts.load();
}

// Hands levelCount to the writer as given, unlike GrImageWrite, which first turns 0 into the full
// chain and cuts counts that are too large.
bool GrImageEncodeByName(const char *fileName, const void *const *levelBits, const uint32_t *palette,
                         GrFormat format, Coord2u dims, uint32_t levelCount, ImgByteArray *out) {
    ImgCodecWriteProc writer = ImgCodecFindWriter(FindExtension(fileName));
    if (!writer)
        return false;
    out->Clear();
    return writer(levelBits, palette, format, dims, levelCount, out);
}

// The palette, if there is one, lies inside the returned block, so it ends with GrImageFree and
// must not be freed by itself.
ImgBits GrImageAlloc(GrFormat format, Coord2u dims, uint32_t levelCount, uint32_t **palette) {
    return ImgMemAlloc(format, dims, levelCount, palette);
}

// Accepts null, so failure paths can call it whether or not an allocation succeeded.
void GrImageFree(void *bits) {
    if (bits)
        ImgMemFree(bits);
}

// The block is handed out only after the reader succeeds. *dims and *format go straight to the
// detector and are not reset on failure, so read them only after a true result.
bool GrImageDecodeAtex(uint32_t bytes, const void *data, Coord2u *dims, GrFormat *format, ImgBits *bits) {
    *bits = nullptr;
    // The length test has to come first, since memcmp reads four bytes.
    if (bytes <= 3 || std::memcmp(data, "ATEX", 4) != 0)
        return false;
    uint32_t levels = 0;
    if (!ImgAtexDetect(data, bytes, format, dims, &levels))
        return false;
    uint32_t *palette = nullptr;
    ImgBits image = ImgMemAlloc(*format, *dims, levels, &palette);
    if (!image)
        return false;
    if (!ImgAtexRead(data, bytes, *format, *dims, levels, image, palette)) {
        ImgMemFree(image);
        return false;
    }
    *bits = image;
    return true;
}

void GrImageBlt(ImgBits destBits, const uint32_t *destPalette, GrFormat destFormat, ImgBits sourceBits,
                const uint32_t *sourcePalette, GrFormat sourceFormat, Coord2u dims, uint32_t levels,
                uint32_t bltFlags) {
    // A paletted format needs its palette on either side, since the pixels hold only indices.
    ASSERTMSG(destPalette || !IsPaletted(destFormat), "destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED)");
    ASSERTMSG(sourcePalette || !IsPaletted(sourceFormat),
              "sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED)");
    uint32_t passes = 0;
    ImgBltImage(destBits, destPalette, destFormat, nullptr, sourceBits, sourcePalette, sourceFormat, nullptr, dims,
                CutLevels(dims, levels), bltFlags, &passes);
    NoteIfSlow(passes, "GrImageBlt()", destFormat, sourceFormat, bltFlags);
}

void GrImageBltRect(ImgBits destBits, const uint32_t *destPalette, GrFormat destFormat, Coord2u destPos,
                    Coord2u destDims, ImgBits sourceBits, const uint32_t *sourcePalette, GrFormat sourceFormat,
                    Rect2u sourceRect, Coord2u sourceDims, uint32_t levels, uint32_t bltFlags) {
    // Alignment is measured against the destination's block, for the source rectangle too.
    // Uncompressed destinations use 1, which makes the mask 0 and lets any position through.
    Coord2u destBlock{1, 1};
    if (ImgFmtClassify(destFormat) & IMG_FMT_COMPRESSED)
        destBlock = Coord2u{4, 4};
    // OR-ing the values lets one test catch a stray low bit in either. With a 4x4 block the mask
    // is 3: position 4 and width 8 give 12 and pass, while a value of 6 leaves bit 2 and asserts.
    ASSERTMSG(!((destPos.x | destDims.x) & (destBlock.x - 1)), "!((destPos.x | destDims.x) & (destBlock.x - 1))");
    ASSERTMSG(!((destPos.y | destDims.y) & (destBlock.y - 1)), "!((destPos.y | destDims.y) & (destBlock.y - 1))");
    ASSERTMSG(!((sourceRect.x0 | sourceRect.x1 | sourceDims.x) & (destBlock.x - 1)),
              "!((sourceRect.x0 | sourceRect.x1 | sourceDims.x) & (destBlock.x - 1))");
    ASSERTMSG(!((sourceRect.y0 | sourceRect.y1 | sourceDims.y) & (destBlock.y - 1)),
              "!((sourceRect.y0 | sourceRect.y1 | sourceDims.y) & (destBlock.y - 1))");
    ASSERTMSG(MathIsPow2(destDims.x), "MathIsPow2(destDims.x)");
    ASSERTMSG(MathIsPow2(destDims.y), "MathIsPow2(destDims.y)");
    ASSERTMSG(MathIsPow2(sourceDims.x), "MathIsPow2(sourceDims.x)");
    ASSERTMSG(MathIsPow2(sourceDims.y), "MathIsPow2(sourceDims.y)");
    ASSERTMSG(destPalette || !IsPaletted(destFormat), "destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED)");
    ASSERTMSG(sourcePalette || !IsPaletted(sourceFormat),
              "sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED)");
    // The shorter chain rules, so no level is asked for that one side cannot have. A 256x256
    // destination with 9 levels and a 64x64 source with 7 give 7.
    uint32_t chain = std::min(ImgCalcLevelCount(destDims), ImgCalcLevelCount(sourceDims));
    if (levels && levels < chain)
        chain = levels;
    uint32_t passes = 0;
    ImgBlt(destBits, destPalette, destFormat, destPos, destDims, nullptr, sourceBits, sourcePalette, sourceFormat,
           sourceRect, sourceDims, nullptr, chain, bltFlags, &passes);
    NoteIfSlow(passes, "GrImageBlt()", destFormat, sourceFormat, bltFlags);
}

uint32_t GrImageCalcLevelCount(Coord2u dims) {
    return ImgCalcLevelCount(dims);
}

// Existing levels are the input and stay as they are; only the new ones are written to bits. The
// block must already have slots for them.
void GrImageBuildMips(ImgBits bits, const uint32_t *palette, GrFormat format, Coord2u dims,
                      uint32_t levelsProvided, uint32_t levelsRequested, float sharpness) {
    ASSERTMSG(format < GR_FORMATS, "format < GR_FORMATS");
    ASSERT(levelsProvided);
    // Resolved before the comparison below, because a request of 0 means the full chain and would
    // otherwise look like nothing to do.
    levelsRequested = CutLevels(dims, levelsRequested);
    if (levelsProvided >= levelsRequested)
        return;
    ImgBits work = bits;
    // An ARGB8888 image is scaled in place; other formats are expanded into a work image with room
    // for the new levels.
    if (format != GR_FORMAT_ARGB8888) {
        work = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, levelsRequested, nullptr);
        ImgBltImage(work, nullptr, GR_FORMAT_ARGB8888, nullptr, bits, palette, format, nullptr, dims, levelsProvided,
                    0, nullptr);
    }
    // Each level is made from the one just above it, so the loop must run from large to small. At
    // least one provided level is needed as the start.
    for (uint32_t level = levelsProvided; level < levelsRequested; ++level)
        ImgScaleBicubic(static_cast<uint32_t *>(work[level]), ImgCalcLevelDims(dims, level),
                        static_cast<const uint32_t *>(work[level - 1]), ImgCalcLevelDims(dims, level - 1), sharpness);
    if (work != bits) {
        // Both slot arrays are shifted so that the first new level plays the part of level 0, and
        // the dims must match that level. For 64x64 with one level provided, this converts six
        // levels starting at 32x32. The provided levels are skipped and so lose nothing by a
        // second conversion.
        ImgBltImage(bits + levelsProvided, palette, format, nullptr, work + levelsProvided, nullptr,
                    GR_FORMAT_ARGB8888, nullptr, ImgCalcLevelDims(dims, levelsProvided),
                    levelsRequested - levelsProvided, 0, nullptr);
        ImgMemFree(work);
    }
}

void GrImageScale(void *destPixels, const uint32_t *destPalette, GrFormat destFormat, Coord2u destDims,
                  const void *sourcePixels, const uint32_t *sourcePalette, GrFormat sourceFormat,
                  Coord2u sourceDims, float sharpness) {
    ASSERTMSG(destFormat < GR_FORMATS, "destFormat < GR_FORMATS");
    ASSERT(destDims.x);
    ASSERT(destDims.y);
    ASSERTMSG(sourceFormat < GR_FORMATS, "sourceFormat < GR_FORMATS");
    ASSERT(sourceDims.x);
    ASSERT(sourceDims.y);
    // ImgBltImage takes arrays of level slots, so each bare pixel pointer is wrapped as an image
    // of one level. The const_cast only fits the slot type; the source is passed as the side that
    // is read.
    void *sourceSlot[1] = {const_cast<void *>(sourcePixels)};
    void *destSlot[1] = {destPixels};
    ImgBits sourceWork = nullptr;
    ImgBits destWork = nullptr;
    // These defaults hold when a side is already ARGB8888: the scaler then works directly on the
    // caller's pixels. Otherwise they are redirected to a work image below.
    const uint32_t *source = static_cast<const uint32_t *>(sourcePixels);
    uint32_t *dest = static_cast<uint32_t *>(destPixels);
    if (sourceFormat != GR_FORMAT_ARGB8888) {
        sourceWork = ImgMemAlloc(GR_FORMAT_ARGB8888, sourceDims, 1, nullptr);
        ImgBltImage(sourceWork, nullptr, GR_FORMAT_ARGB8888, nullptr, sourceSlot, sourcePalette, sourceFormat, nullptr,
                    sourceDims, 1, 0, nullptr);
        source = static_cast<const uint32_t *>(sourceWork[0]);
    }
    if (destFormat != GR_FORMAT_ARGB8888) {
        destWork = ImgMemAlloc(GR_FORMAT_ARGB8888, destDims, 1, nullptr);
        dest = static_cast<uint32_t *>(destWork[0]);
    }
    ImgScaleBicubic(dest, destDims, source, sourceDims, sharpness);
    // The scaled pixels exist only in the work image until this conversion, so it must come before
    // the free.
    if (destWork) {
        ImgBltImage(destSlot, destPalette, destFormat, nullptr, destWork, nullptr, GR_FORMAT_ARGB8888, nullptr,
                    destDims, 1, 0, nullptr);
        ImgMemFree(destWork);
    }
    if (sourceWork)
        ImgMemFree(sourceWork);
}

bool GrImageDecode(uint32_t bytes, const void *data, ImgBits *outBits, uint32_t **outPalette, GrFormat *outFormat,
                   Coord2u *outDims, uint32_t *outLevels) {
    // The palette lies inside the bits block. Asking for it without the bits would hand out a
    // pointer into a block freed before returning.
    ASSERTMSG(outBits || !outPalette, "bits || !palette");
    // Reset before any check, so every failure return below leaves the outputs empty.
    SetIf<ImgBits>(outBits, nullptr);
    SetIf<uint32_t *>(outPalette, nullptr);
    SetIf<GrFormat>(outFormat, GR_FORMATS);
    SetIf(outDims, Coord2u{0, 0});
    SetIf<uint32_t>(outLevels, 0);
    if (!bytes || !data)
        return false;
    GrFormat format = GR_FORMATS;
    Coord2u dims{0, 0};
    uint32_t levels = 0;
    const ImgCodecReader *reader = ImgCodecDetect(data, bytes, &format, &dims, &levels);
    if (!reader)
        return false;
    const bool paletted = IsPaletted(format);
    ImgBits bits = nullptr;
    uint32_t *palette = nullptr;
    // The header alone answers dims, levels and an unpaletted format. Pixels are read when they
    // are wanted, or when the format of a paletted image is, since that depends on its palette.
    if (outBits || (outFormat && paletted)) {
        // Allocated with slots for the full chain, while levels keeps the count found in the file.
        // GrImageBuildMips can then fill the rest in the same block.
        bits = ImgMemAlloc(format, dims, 0, paletted ? &palette : nullptr);
        // A detector's yes is no promise: damaged data after the header
        // fails the reader, and that is a failed decode.
        if (!bits || !reader->read(data, bytes, format, dims, levels, bits, palette)) {
            GrImageFree(bits);
            return false;
        }
    }
    // The caller gets no palette, so the indices would mean nothing to it. A palette with alpha
    // gives ARGB8888, one without gives RGB888. When only the format was asked for, just the
    // format changes.
    if (paletted && !outPalette && bits) {
        GrFormat target = ImgPalHasAlpha(palette) ? GR_FORMAT_ARGB8888 : GR_FORMAT_RGB888;
        if (outBits) {
            ImgBits flat = ImgMemAlloc(target, dims, 0, nullptr);
            uint32_t passes = 0;
            ImgBltImage(flat, nullptr, target, nullptr, bits, palette, GR_FORMAT_P8, nullptr, dims, levels, 0, &passes);
            NoteIfSlow(passes, "Depalettize()", target, GR_FORMAT_P8, 0);
            // Freed only after the conversion, which still reads the palette inside this block.
            // The palette pointer is cleared for the same reason.
            GrImageFree(bits);
            bits = flat;
            palette = nullptr;
        }
        format = target;
    }
    // Without outBits the pixels served only to settle the format and are dropped here.
    if (outBits)
        *outBits = bits;
    else
        GrImageFree(bits);
    SetIf(outPalette, palette);
    SetIf(outFormat, format);
    SetIf(outDims, dims);
    SetIf(outLevels, levels);
    return true;
}

bool GrImageLoad(const char16_t *path, ImgBits *outBits, uint32_t **outPalette, GrFormat *outFormat,
                 Coord2u *outDims, uint32_t *outLevels) {
    uint32_t error = 0;
    HFile file = FileOpen(path, FILE_OPEN_READ, &error);
    // Decoding no data resets the outputs and answers false, so a file that cannot be opened fails
    // just like a bad one.
    if (!file)
        return GrImageDecode(0, nullptr, outBits, outPalette, outFormat, outDims, outLevels);
    uint32_t bytes = 0;
    const void *data = FileLock(file, &bytes);
    bool result = GrImageDecode(bytes, data, outBits, outPalette, outFormat, outDims, outLevels);
    // The locked data has to stay until the decode returns, because the reader works directly on
    // it.
    FileUnlock(file, data);
    FileClose(file);
    return result;
}

bool GrImageDecodeCube(uint32_t bytes, const void *data, ImgCubeBits *outBits, GrFormat *outFormat,
                       Coord2u *outDims, uint32_t *outLevels) {
    SetIf<ImgCubeBits>(outBits, nullptr);
    SetIf<GrFormat>(outFormat, GR_FORMATS);
    SetIf(outDims, Coord2u{0, 0});
    SetIf<uint32_t>(outLevels, 0);
    if (!bytes || !data)
        return false;
    GrFormat format = GR_FORMATS;
    Coord2u dims{0, 0};
    uint32_t levels = 0, kind = 0;
    // Kind 2 is the one accepted as a cube. Paletted cubes are refused, as there is no output for
    // a palette.
    if (!ImgDdsDetect(data, bytes, &format, &dims, &levels, &kind) || kind != 2 || IsPaletted(format))
        return false;
    // Without outBits the answer rests on the detector alone and no face is read. The cube block
    // gets exactly the file's levels, not the full chain.
    if (outBits) {
        ImgCubeBits cube = ImgMemAllocCube(format, dims, levels);
        if (!cube || !ImgDdsReadCube(data, bytes, format, dims, levels, cube)) {
            GrImageFree(cube);
            return false;
        }
        *outBits = cube;
    }
    SetIf(outFormat, format);
    SetIf(outDims, dims);
    SetIf(outLevels, levels);
    return true;
}

bool GrImageWrite(ImgByteArray *fileData, const char16_t *fileName, ImgBits bits, const uint32_t *palette,
                  GrFormat format, Coord2u dims, uint32_t levels) {
    ASSERTMSG(fileData, "fileData");
    ASSERTMSG(palette || !IsPaletted(format), "palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    return Encode(fileData, fileName, bits, palette, format, dims, levels);
}

bool GrImageWriteFile(const char16_t *path, ImgBits bits, const uint32_t *palette, GrFormat format, Coord2u dims,
                      uint32_t levels) {
    ASSERTMSG(palette || !IsPaletted(format), "palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    ImgByteArray data;
    // Encoding finishes before the file is opened, so a failed encode leaves an existing file
    // untouched.
    if (!Encode(&data, path, bits, palette, format, dims, levels))
        return false;
    uint32_t error = 0;
    // Truncated so a shorter image never keeps the tail of an older file.
    HFile file = FileOpen(path, FILE_OPEN_WRITE | FILE_OPEN_TRUNCATE, &error);
    if (!file)
        return false;
    // The result is kept so that the file is closed whether or not the write succeeded.
    bool written = FileWrite(file, data.Ptr(), data.Count());
    FileClose(file);
    return written;
}
