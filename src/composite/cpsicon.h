// The interface image a chunk file carries in chunk 4003: a header of four
// u32 {1, -, 1, offset of the image} and the image from that offset to the
// chunk's end. The bytes come from files, so every field is checked.
#pragma once
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"

#include <cstdint>

inline constexpr uint32_t COMPOSITE_UI_IMAGE_CHUNK = 4003;
inline constexpr uint32_t COMPOSITE_UI_IMAGE_HEADER_BYTES = 16;

enum CompositeUiImageResult : uint32_t {
    COMPOSITE_UI_IMAGE_NONE,     // no chunk file of type 2 or 5, no chunk, or a header that does not hold
    COMPOSITE_UI_IMAGE_DECODED,  // the image, in *bits (freed with GrImageFree or handed to a texture)
    COMPOSITE_UI_IMAGE_BAD,      // the header holds but the image does not decode into a usable texture
};

struct CompositeUiImage {
    ImgBits bits;
    GrFormat format;
    Coord2u dims;
    uint32_t levels;
};

// The offset of the image when the chunk's header holds, else 0.
uint32_t CompositeUiImageOffset(const void *chunk, uint32_t bytes);
// Reads the image of chunk 4003 out of a whole file's bytes.
CompositeUiImageResult CompositeUiImageDecode(const void *data, uint32_t bytes, CompositeUiImage *image);
