// Codec tables: readers in the order the image decoder tries them, writers
// by file extension.
#include <strings.h>

#include "engine/gr/img/imgcodec.h"

namespace {

// Adapts the detector to the table's signature by dropping the kind, so cube maps and volumes also
// pass as flat images here.
bool DdsDetectFlat(const void *data, uint32_t bytes, GrFormat *format, Coord2u *dims, uint32_t *levels) {
    return ImgDdsDetect(data, bytes, format, dims, levels, nullptr);
}

// The first detector to accept wins, so moving an entry can change which reader gets a file that
// two detectors accept.
const ImgCodecReader s_readers[] = {
    {"atex", ImgAtexDetect, ImgAtexRead}, {"dds", DdsDetectFlat, ImgDdsRead}, {"bmp", ImgBmpDetect, ImgBmpRead},
    {"dcx", ImgDcxDetect, ImgDcxRead},    {"pcx", ImgPcxDetect, ImgPcxRead},  {"psd", ImgPsdDetect, ImgPsdRead},
    {"tga", ImgTgaDetect, ImgTgaRead},
};

const struct {
    const char *extension;
    ImgCodecWriteProc write;
} s_writers[] = {
    {"atex", ImgAtexWriteAtex}, {"divu", ImgAtexWriteDivu}, {"bmp", ImgBmpWriteBmp}, {"dcx", ImgDcxWrite},
    {"dds", ImgDdsWrite},       {"jpg", ImgJpegWrite},      {"pcx", ImgPcxWrite},    {"psd", ImgPsdWrite},
    {"raw", ImgRawWrite},       {"rle", ImgBmpWriteRle},    {"tga", ImgTgaWrite},
};

}  // namespace

// The result points into the static table and must not be freed; nullptr means no detector
// accepted the data.
const ImgCodecReader *ImgCodecDetect(const void *data, uint32_t bytes, GrFormat *format, Coord2u *dims,
                                     uint32_t *levels) {
    for (const ImgCodecReader &r : s_readers)
        if (r.detect(data, bytes, format, dims, levels))
            return &r;
    return nullptr;
}

// Expects the extension without its dot and ignores case: "DDS" finds ImgDdsWrite. Null or unknown
// extensions give nullptr.
ImgCodecWriteProc ImgCodecFindWriter(const char *extension) {
    if (!extension)
        return nullptr;
    for (const auto &w : s_writers)
        if (strcasecmp(extension, w.extension) == 0)
            return w.write;
    return nullptr;
}
