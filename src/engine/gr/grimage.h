// Image entry points of the graphics core: the only way the rest of the
// client reaches the image library. Images are level-slot blocks ("bits":
// bits[i] is level i) from image memory.
#pragma once
#include "engine/gr/img/imgcodecfmt.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"

#include <cstdint>

// The writer's result; false for an extension outside the table (nothing
// written). A name without '.' is itself the extension.
bool GrImageEncodeByName(const char *fileName, const void *const *levelBits, const uint32_t *palette,
                         GrFormat format, Coord2u dims, uint32_t levelCount, ImgByteArray *out);
ImgBits GrImageAlloc(GrFormat format, Coord2u dims, uint32_t levelCount, uint32_t **palette);
// Frees any block these functions or the image library hand out (flat or cube).
void GrImageFree(void *bits);
// Decodes only data that begins with "ATEX"; *bits is then image memory
// freed with GrImageFree.
bool GrImageDecodeAtex(uint32_t bytes, const void *data, Coord2u *dims, GrFormat *format, ImgBits *bits);

// Conversion of whole levels (levels 0 = the full chain).
void GrImageBlt(ImgBits destBits, const uint32_t *destPalette, GrFormat destFormat, ImgBits sourceBits,
                const uint32_t *sourcePalette, GrFormat sourceFormat, Coord2u dims, uint32_t levels,
                uint32_t bltFlags);
// A rectangle of level 0 and the matching rectangles of lower levels.
void GrImageBltRect(ImgBits destBits, const uint32_t *destPalette, GrFormat destFormat, Coord2u destPos,
                    Coord2u destDims, ImgBits sourceBits, const uint32_t *sourcePalette, GrFormat sourceFormat,
                    Rect2u sourceRect, Coord2u sourceDims, uint32_t levels, uint32_t bltFlags);
uint32_t GrImageCalcLevelCount(Coord2u dims);

// Fills levels levelsProvided..levelsRequested-1 (0 = full chain) of a block
// that already has slots for them, by bicubic scaling in ARGB8888.
void GrImageBuildMips(ImgBits bits, const uint32_t *palette, GrFormat format, Coord2u dims,
                      uint32_t levelsProvided, uint32_t levelsRequested, float sharpness);
// Resamples one level's pixels to new dims.
void GrImageScale(void *destPixels, const uint32_t *destPalette, GrFormat destFormat, Coord2u destDims,
                  const void *sourcePixels, const uint32_t *sourcePalette, GrFormat sourceFormat,
                  Coord2u sourceDims, float sharpness);

// Decodes an image file held in memory; every out argument may be null.
// A paletted image whose palette is not asked for comes out as ARGB8888 or
// RGB888. On failure the outputs hold no bits, GR_FORMATS, {0, 0} and 0.
bool GrImageDecode(uint32_t bytes, const void *data, ImgBits *outBits, uint32_t **outPalette,
                   GrFormat *outFormat, Coord2u *outDims, uint32_t *outLevels);
// Reads and decodes a file (archive-id paths and ordinary paths alike).
bool GrImageLoad(const char16_t *path, ImgBits *outBits, uint32_t **outPalette, GrFormat *outFormat,
                 Coord2u *outDims, uint32_t *outLevels);
// A complete DDS cube map into a cube block.
bool GrImageDecodeCube(uint32_t bytes, const void *data, ImgCubeBits *outBits, GrFormat *outFormat,
                       Coord2u *outDims, uint32_t *outLevels);
// Encodes by the file name's extension (ignoring case; levels 0 = the full
// chain); false for an extension outside the table.
bool GrImageWrite(ImgByteArray *fileData, const char16_t *fileName, ImgBits bits, const uint32_t *palette,
                  GrFormat format, Coord2u dims, uint32_t levels);
// Encodes and writes the file; false when encoding, opening or writing fails.
bool GrImageWriteFile(const char16_t *path, ImgBits bits, const uint32_t *palette, GrFormat format,
                      Coord2u dims, uint32_t levels);

// Notice of a conversion that needed two passes (a missing direct
// converter). Counted for tests; produces no output.
void GrPerfNoteSlowConvert(const char *file, int line, const char *operation, GrFormat destFormat,
                           GrFormat sourceFormat, uint32_t bltFlags);
uint32_t GrPerfGetSlowConvertCount();
