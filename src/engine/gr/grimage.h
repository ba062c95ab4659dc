// Image entry points of the graphics core: writing by file extension,
// image memory, and decoding an in-house texture held in memory.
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
void GrImageFree(ImgBits bits);
// Decodes only data that begins with "ATEX"; *bits is then image memory
// freed with GrImageFree.
bool GrImageDecodeAtex(uint32_t bytes, const void *data, Coord2u *dims, GrFormat *format, ImgBits *bits);
