// DDS files: flat textures with their mip chains and cube maps, with the
// in-house FourCCs DXTA, DXTL and DXTN beside the standard ones.
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/img/imgcodec.h"
#include "engine/gr/img/imgcodecio.h"

namespace {

constexpr uint32_t DDS_MAGIC = 0x20534444;  // "DDS "
// Four magic bytes plus the standard 124-byte header. Detect asks for this many bytes even when
// the header size is 120 and the surfaces start at 124.
constexpr uint32_t DDS_HEADER_FILE_BYTES = 128;

constexpr uint32_t DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8, DDSD_PIXELFORMAT = 0x1000;
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000, DDSD_LINEARSIZE = 0x80000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_ALPHA = 0x2, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40;
constexpr uint32_t DDPF_LUMINANCE = 0x20000, DDPF_BUMPDUDV = 0x80000;
constexpr uint32_t DDSCAPS_COMPLEX = 0x8, DDSCAPS_TEXTURE = 0x1000, DDSCAPS_MIPMAP = 0x400000;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200, DDSCAPS2_ALLFACES = 0xFC00, DDSCAPS2_VOLUME = 0x200000;

// Detect adds the position in this table to GR_FORMAT_DXT1 and ImgDdsWrite subtracts it again, so
// the order here must match the consecutive format values; an entry inserted in the middle would
// relabel those after it.
const char s_fourCc[8][5] = {"DXT1", "DXT2", "DXT3", "DXT4", "DXT5", "DXTA", "DXTL", "DXTN"};

// Packs the letters the way the header stores them, first letter in the low byte, so "DXT1"
// becomes 0x31545844 and compares directly with the word at offset 84.
uint32_t FourCcWord(const char *s) { return ImgRdLe32(reinterpret_cast<const uint8_t *>(s)); }

uint64_t ChainBytes(GrFormat f, Coord2u dims, uint32_t levels) {
    uint64_t sum = 0;
    for (uint32_t l = 0; l < levels; ++l)
        sum += ImgCodecLevelSize(f, dims, l);
    return sum;
}

// Valid only after Detect returned true, since kind is stored before later checks can still fail.
// kind is 0 for flat, 1 for volume and 2 for cube; levels counts what the data really holds, which
// may be fewer than the header declares.
struct DdsInfo {
    GrFormat format;
    Coord2u dims;
    uint32_t levels;
    uint32_t kind;
    uint64_t dataStart;
};

bool Detect(const uint8_t *p, uint32_t bytes, DdsInfo *info) {
    if (!p || bytes < DDS_HEADER_FILE_BYTES || ImgRdLe32(p) != DDS_MAGIC)
        return false;
    uint32_t headerSize = ImgRdLe32(p + 4);
    uint32_t flags = ImgRdLe32(p + 8);
    // Sizes 120 and 124 upwards pass. A huge value does no harm here: the data start is computed
    // in 64 bits, nothing is then available, and the level loop below ends in a refusal.
    if (headerSize != 120 && headerSize < 124)
        return false;
    if ((flags & (DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT)) != (DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT))
        return false;
    uint32_t mipCount = ImgRdLe32(p + 28);
    if ((flags & DDSD_MIPMAPCOUNT) && !mipCount)
        return false;
    if (ImgRdLe32(p + 76) != 32)
        return false;
    // The FourCC flag and a non-zero code must come together; either one alone is refused.
    uint32_t pfFlags = ImgRdLe32(p + 80), fourCc = ImgRdLe32(p + 84);
    if (((pfFlags & DDPF_FOURCC) != 0) != (fourCc != 0))
        return false;

    uint32_t caps2 = ImgRdLe32(p + 112);
    if (caps2 & DDSCAPS2_CUBEMAP) {
        if ((caps2 & DDSCAPS2_ALLFACES) != DDSCAPS2_ALLFACES)
            return false;
        info->kind = 2;
    } else {
        info->kind = (caps2 & DDSCAPS2_VOLUME) ? 1 : 0;
    }

    // GR_FORMATS doubles as "nothing matched" and is turned into a refusal after the three
    // branches.
    GrFormat f = GR_FORMATS;
    if (pfFlags & DDPF_FOURCC) {
        for (uint32_t i = 0; i < 8; ++i)
            if (fourCc == FourCcWord(s_fourCc[i]))
                f = GR_FORMAT_DXT1 + i;
    } else if (pfFlags & DDPF_BUMPDUDV) {
        if (ImgRdLe32(p + 88) == 16 && ImgRdLe32(p + 92) == 0xFF && ImgRdLe32(p + 96) == 0xFF00)
            f = GR_FORMAT_V8U8;
    } else {
        ImgCodecMasks m;
        // Alpha-only files share the luminance path: blue and green are forced to 0, and red too
        // unless the luminance flag is set as well. What remains for plain alpha is the alpha
        // mask, which is how an A8 file is recognised.
        bool luminance = (pfFlags & (DDPF_ALPHA | DDPF_LUMINANCE)) != 0;
        m.blue = luminance ? 0 : ImgRdLe32(p + 100);
        m.green = luminance ? 0 : ImgRdLe32(p + 96);
        m.red = (pfFlags & DDPF_ALPHA) && !(pfFlags & DDPF_LUMINANCE) ? 0 : ImgRdLe32(p + 92);
        m.alpha = (luminance || (pfFlags & DDPF_ALPHAPIXELS)) ? ImgRdLe32(p + 104) : 0;
        // The bit count must agree too, so that 24-bit files are not taken
        // for the 32-bit format with the same masks.
        f = ImgFmtFromMasks(m, luminance, ImgRdLe32(p + 88));
    }
    if (f >= GR_FORMATS)
        return false;

    Coord2u dims = {ImgRdLe32(p + 16), ImgRdLe32(p + 12)};
    if (!dims.x || !dims.y || dims.x > IMG_CODEC_MAX_SIDE || dims.y > IMG_CODEC_MAX_SIDE)
        return false;
    uint32_t levels = (flags & DDSD_MIPMAPCOUNT) ? mipCount : 1;
    // A declared count beyond the full chain for these dimensions is cut back instead of refused.
    uint32_t full = ImgCodecLevelCount(dims);
    if (levels > full)
        levels = full;
    uint64_t start = 4 + uint64_t(headerSize);
    // Truncated files keep the levels that are complete: the smallest is dropped until the rest
    // fits. A 512x512 DXT1 file with 174725 data bytes holds six levels (174720 bytes) but not the
    // seventh, which needs 32 more. With no room for level 0 the file is refused.
    uint64_t avail = start <= bytes ? bytes - start : 0;
    while (levels && ChainBytes(f, dims, levels) > avail)
        --levels;
    if (!levels)
        return false;
    info->format = f;
    info->dims = dims;
    info->levels = levels;
    info->dataStart = start;
    return true;
}

// Detects again, so the caller's format and dimensions, by which its buffers are sized, are held
// against the data itself. Fewer levels than the file holds may be asked for, but not zero.
bool CheckRead(const void *data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels, DdsInfo *info) {
    return Detect(static_cast<const uint8_t *>(data), bytes, info) && info->format == format &&
           info->dims.x == dims.x && info->dims.y == dims.y && levels && levels <= info->levels;
}

}  // namespace

// Each output may be null, and none is written when detection fails.
bool ImgDdsDetect(const void *data, uint32_t bytes, GrFormat *format, Coord2u *dims, uint32_t *levels,
                  uint32_t *kind) {
    DdsInfo info;
    if (!Detect(static_cast<const uint8_t *>(data), bytes, &info))
        return false;
    if (format)
        *format = info.format;
    if (dims)
        *dims = info.dims;
    if (levels)
        *levels = info.levels;
    if (kind)
        *kind = info.kind;
    return true;
}

// Levels are packed back to back from the largest down, and bits[l] must have room for the whole
// of level l. The kind is not checked, so a cube map yields its first face here.
bool ImgDdsRead(const void *data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                void *const *bits, uint32_t *palette) {
    ASSERT(!palette);
    ASSERT(bits);
    DdsInfo info;
    if (!CheckRead(data, bytes, format, dims, levels, &info))
        return false;
    const uint8_t *p = static_cast<const uint8_t *>(data);
    uint64_t offset = info.dataStart;
    for (uint32_t l = 0; l < levels; ++l) {
        uint64_t size = ImgCodecLevelSize(format, dims, l);
        memcpy(bits[l], p + offset, size_t(size));
        offset += size;
    }
    return true;
}

bool ImgDdsReadCube(const void *data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                    void *const *const faces[6]) {
    ASSERT(faces);
    DdsInfo info;
    if (!CheckRead(data, bytes, format, dims, levels, &info) || info.kind != 2)
        return false;
    // Every face carries the full declared chain; the detector only saw room
    // for one face.
    uint64_t face = ChainBytes(format, dims, info.levels);
    if (info.dataStart + 6 * face > bytes)
        return false;
    const uint8_t *p = static_cast<const uint8_t *>(data);
    for (uint32_t i = 0; i < 6; ++i) {
        uint64_t offset = info.dataStart + i * face;
        for (uint32_t l = 0; l < levels; ++l) {
            uint64_t size = ImgCodecLevelSize(format, dims, l);
            memcpy(faces[i][l], p + offset, size_t(size));
            offset += size;
        }
    }
    return true;
}

// The palette argument is ignored, since paletted formats are refused. The header is written field
// by field into a zeroed buffer, so every field not set here, caps2 among them, reads back as 0
// and the file is detected as flat.
bool ImgDdsWrite(const void *const *bits, const uint32_t *, GrFormat format, Coord2u dims, uint32_t levels,
                 ImgByteArray *out) {
    ASSERT(bits && out);
    if (format >= GR_FORMATS || (ImgCodecFmtFlags(format) & IMG_FMT_PALETTED) ||
        !levels || !dims.x || !dims.y)
        return false;
    uint64_t total = DDS_HEADER_FILE_BYTES + ChainBytes(format, dims, levels);
    // The readers take the file size as 32 bits, so a larger file could not be read back.
    if (total > 0xFFFFFFFFu)
        return false;
    std::vector<uint8_t> file(size_t(total), 0);
    uint8_t *p = file.data();
    bool block = ImgCodecFmtIsBlock(format);
    uint32_t bpp = ImgCodecFmtBpp(format);
    uint32_t flags = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | 0x1 | (block ? DDSD_LINEARSIZE : DDSD_PITCH);
    uint32_t caps = DDSCAPS_TEXTURE;
    ImgWrLe32(p, DDS_MAGIC);
    ImgWrLe32(p + 4, 124);
    ImgWrLe32(p + 12, dims.y);
    ImgWrLe32(p + 16, dims.x);
    // This field holds the byte size of level 0 for block formats and the bytes per row for the
    // others: 10 pixels of 16 bits give 20. The flag chosen above says which of the two it is.
    ImgWrLe32(p + 20, block ? uint32_t(ImgCodecLevelSize(format, dims, 0)) : dims.x * bpp / 8);
    // A single level leaves both the flag and the count at 0. Detect then assumes one level,
    // whereas the flag with a zero count would be refused.
    if (levels > 1) {
        flags |= DDSD_MIPMAPCOUNT;
        caps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
        ImgWrLe32(p + 28, levels);
    }
    // Written after the mipmap branch, which can still add bits to both words.
    ImgWrLe32(p + 8, flags);
    ImgWrLe32(p + 108, caps);
    ImgWrLe32(p + 76, 32);
    uint32_t fmtFlags = ImgCodecFmtFlags(format);
    if (block) {
        ImgWrLe32(p + 80, DDPF_FOURCC);
        ImgWrLe32(p + 84, FourCcWord(s_fourCc[format - GR_FORMAT_DXT1]));
    } else {
        // The FourCC stays 0 on this path, as Detect requires when its flag is absent. V8U8 and A8
        // need flags of their own to reach the matching branches there; the others are told apart
        // by masks and bit count.
        ImgCodecMasks m = ImgCodecFmtMasks(format);
        uint32_t pf;
        if (format == GR_FORMAT_V8U8)
            pf = DDPF_BUMPDUDV;
        else if (format == GR_FORMAT_A8)
            pf = DDPF_ALPHA;
        else
            pf = ((fmtFlags & IMG_FMT_COLOR) ? DDPF_RGB : 0) | ((fmtFlags & IMG_FMT_ALPHA) ? DDPF_ALPHAPIXELS : 0) |
                 ((fmtFlags & IMG_FMT_LUMINANCE) ? DDPF_LUMINANCE : 0);
        ImgWrLe32(p + 80, pf);
        ImgWrLe32(p + 88, bpp);
        ImgWrLe32(p + 92, m.red);
        ImgWrLe32(p + 96, m.green);
        ImgWrLe32(p + 100, m.blue);
        ImgWrLe32(p + 104, m.alpha);
    }
    uint64_t offset = DDS_HEADER_FILE_BYTES;
    for (uint32_t l = 0; l < levels; ++l) {
        uint64_t size = ImgCodecLevelSize(format, dims, l);
        ASSERT(offset + size <= total);
        memcpy(p + offset, bits[l], size_t(size));
        offset += size;
    }
    return ImgOutSet(out, file);
}
