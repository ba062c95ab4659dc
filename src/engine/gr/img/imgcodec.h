// Image file codecs. Every format has a detector, which accepts or rejects
// file bytes held in memory and reports format, level-0 dims and level count,
// a reader, which fills image memory allocated for exactly what the detector
// reported (one pointer per level, levels tightly packed, 256 palette entries
// for P8), and writers picked by file extension.
//
// File bytes are untrusted: detectors reject anything malformed and readers
// never read outside the data; a reader given inconsistent arguments returns
// false. Writers return false, leaving the output as it was, for images they
// cannot write.
#pragma once
#include <cstdint>

#include "engine/gr/img/imgcodecfmt.h"

// Largest side any detector accepts; keeps a few hostile header bytes from
// asking for gigabytes of image memory.
inline constexpr uint32_t IMG_CODEC_MAX_SIDE = 16384;

// ATEX / DIVU in-house textures.
inline constexpr uint32_t ATEX_MAGIC = 0x58455441;  // "ATEX"
inline constexpr uint32_t DIVU_MAGIC = 0x55564944;  // "DIVU"

bool ImgAtexDetect(const void *data, uint32_t bytes, GrFormat *format, Coord2u *dims, uint32_t *levels);
bool ImgAtexRead(const void *data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                 void *const *bits, uint32_t *palette);
bool ImgAtexWrite(const void *const *bits, GrFormat format, Coord2u dims, uint32_t levels, uint32_t magic,
                  ImgByteArray *out);
bool ImgAtexWriteAtex(const void *const *bits, const uint32_t *palette, GrFormat format, Coord2u dims,
                      uint32_t levels, ImgByteArray *out);
bool ImgAtexWriteDivu(const void *const *bits, const uint32_t *palette, GrFormat format, Coord2u dims,
                      uint32_t levels, ImgByteArray *out);

// Mip completion of a single-level texture file into a full-chain ATEX file.
// state null: all in one call. *state null on the first call: one step per
// call, 1 while work remains; the last step returns the write result and sets
// *state back to null. Returns 0 on failure (nothing stays allocated).
struct ImgAtexBloatRec;
int ImgAtexBloat(uint32_t bytes, const void *data, ImgByteArray *out, ImgAtexBloatRec **state);
void ImgAtexBloatAbandon(ImgAtexBloatRec **state);

// DDS. kind: 0 flat, 1 volume, 2 complete cube map.
bool ImgDdsDetect(const void *data, uint32_t bytes, GrFormat *format, Coord2u *dims, uint32_t *levels,
                  uint32_t *kind);
bool ImgDdsRead(const void *data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                void *const *bits, uint32_t *palette);
bool ImgDdsReadCube(const void *data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                    void *const *const faces[6]);
bool ImgDdsWrite(const void *const *bits, const uint32_t *palette, GrFormat format, Coord2u dims,
                 uint32_t levels, ImgByteArray *out);

// BMP.
bool ImgBmpDetect(const void *data, uint32_t bytes, GrFormat *format, Coord2u *dims, uint32_t *levels);
bool ImgBmpRead(const void *data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                void *const *bits, uint32_t *palette);
bool ImgBmpWriteBmp(const void *const *bits, const uint32_t *palette, GrFormat format, Coord2u dims,
                    uint32_t levels, ImgByteArray *out);
bool ImgBmpWriteRle(const void *const *bits, const uint32_t *palette, GrFormat format, Coord2u dims,
                    uint32_t levels, ImgByteArray *out);

// TGA.
bool ImgTgaDetect(const void *data, uint32_t bytes, GrFormat *format, Coord2u *dims, uint32_t *levels);
bool ImgTgaRead(const void *data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                void *const *bits, uint32_t *palette);
bool ImgTgaWrite(const void *const *bits, const uint32_t *palette, GrFormat format, Coord2u dims,
                 uint32_t levels, ImgByteArray *out);

// PCX, and DCX (one PCX page per mip level).
bool ImgPcxDetect(const void *data, uint32_t bytes, GrFormat *format, Coord2u *dims, uint32_t *levels);
bool ImgPcxRead(const void *data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                void *const *bits, uint32_t *palette);
bool ImgPcxWrite(const void *const *bits, const uint32_t *palette, GrFormat format, Coord2u dims,
                 uint32_t levels, ImgByteArray *out);
bool ImgDcxDetect(const void *data, uint32_t bytes, GrFormat *format, Coord2u *dims, uint32_t *levels);
bool ImgDcxRead(const void *data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                void *const *bits, uint32_t *palette);
bool ImgDcxWrite(const void *const *bits, const uint32_t *palette, GrFormat format, Coord2u dims,
                 uint32_t levels, ImgByteArray *out);

// PSD composite image, and raw level bytes.
bool ImgPsdDetect(const void *data, uint32_t bytes, GrFormat *format, Coord2u *dims, uint32_t *levels);
bool ImgPsdRead(const void *data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                void *const *bits, uint32_t *palette);
bool ImgPsdWrite(const void *const *bits, const uint32_t *palette, GrFormat format, Coord2u dims,
                 uint32_t levels, ImgByteArray *out);
bool ImgRawWrite(const void *const *bits, const uint32_t *palette, GrFormat format, Coord2u dims,
                 uint32_t levels, ImgByteArray *out);

// JPEG (XRGB8888, one level, quality 95).
bool ImgJpegWrite(const void *const *bits, const uint32_t *palette, GrFormat format, Coord2u dims,
                  uint32_t levels, ImgByteArray *out);

// Picking a codec. The reader table is tried in the decoder's order (ATEX and
// DIVU, DDS as a flat image, BMP, DCX, PCX, PSD, TGA); writers go by the file
// name's extension, compared ignoring case.
using ImgCodecDetectProc = bool (*)(const void *data, uint32_t bytes, GrFormat *format, Coord2u *dims,
                                    uint32_t *levels);
using ImgCodecReadProc = bool (*)(const void *data, uint32_t bytes, GrFormat format, Coord2u dims,
                                  uint32_t levels, void *const *bits, uint32_t *palette);
using ImgCodecWriteProc = bool (*)(const void *const *bits, const uint32_t *palette, GrFormat format,
                                   Coord2u dims, uint32_t levels, ImgByteArray *out);

struct ImgCodecReader {
    const char *name;
    ImgCodecDetectProc detect;
    ImgCodecReadProc read;
};

// The first reader whose detector accepts the data, or null.
const ImgCodecReader *ImgCodecDetect(const void *data, uint32_t bytes, GrFormat *format, Coord2u *dims,
                                     uint32_t *levels);
// The writer for an extension ("atex", "divu", "bmp", "dcx", "dds", "jpg",
// "pcx", "psd", "raw", "rle", "tga"), or null.
ImgCodecWriteProc ImgCodecFindWriter(const char *extension);
