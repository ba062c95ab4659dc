#include "engine/gr/grimage.h"

#include "engine/gr/img/imgcodec.h"

#include <cstring>

namespace {

const char *FindExtension(const char *fileName) {
    const char *name = fileName;
    for (const char *p = fileName; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    const char *dot = std::strrchr(name, '.');
    return dot ? dot + 1 : name;
}

}  // namespace

bool GrImageEncodeByName(const char *fileName, const void *const *levelBits, const uint32_t *palette,
                         GrFormat format, Coord2u dims, uint32_t levelCount, ImgByteArray *out) {
    ImgCodecWriteProc writer = ImgCodecFindWriter(FindExtension(fileName));
    if (!writer)
        return false;
    out->Clear();
    return writer(levelBits, palette, format, dims, levelCount, out);
}

ImgBits GrImageAlloc(GrFormat format, Coord2u dims, uint32_t levelCount, uint32_t **palette) {
    return ImgMemAlloc(format, dims, levelCount, palette);
}

void GrImageFree(ImgBits bits) {
    if (bits)
        ImgMemFree(bits);
}

bool GrImageDecodeAtex(uint32_t bytes, const void *data, Coord2u *dims, GrFormat *format, ImgBits *bits) {
    *bits = nullptr;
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
