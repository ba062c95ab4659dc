// TGA files: colour-mapped, true-colour and grey images, raw or run-length
// coded, any of the four origins, with or without the 26-byte footer.
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/img/imgcodec.h"
#include "engine/gr/img/imgcodecio.h"

namespace {

constexpr uint32_t TGA_HEADER = 18;
constexpr uint32_t TGA_FOOTER = 26;
const char s_signature[] = "TRUEVISION-XFILE.";  // 17 letters and a zero byte
constexpr uint32_t TGA_TYPE_MAPPED = 1, TGA_TYPE_TRUE = 2, TGA_TYPE_GREY = 3, TGA_TYPE_RLE = 8;
constexpr uint32_t TGA_DESC_RIGHT_TO_LEFT = 0x10, TGA_DESC_TOP_DOWN = 0x20;
constexpr uint32_t TGA_PACKET_MAX = 128;

// Detect fills this in once its checks have passed. pixelStart and pixelEnd are byte offsets into
// the file, the end exclusive.
struct TgaInfo {
    GrFormat format;
    Coord2u dims;
    uint32_t type;
    bool rle;
    uint32_t depth;
    uint32_t descriptor;
    bool hasMap;
    uint32_t mapFirst, mapLength, mapEntryBits;
    uint64_t pixelStart;
    uint64_t pixelEnd;
};

// Matches the last 18 bytes against the signature without regard to letter case, and wants the
// closing zero byte. A file of 26 bytes or fewer counts as having no footer.
bool HasFooter(const uint8_t *p, uint32_t bytes) {
    if (bytes <= TGA_FOOTER)
        return false;
    const uint8_t *s = p + bytes - 18;
    for (int i = 0; i < 17; ++i) {
        uint8_t c = s[i];
        if (c >= 'a' && c <= 'z')
            c = uint8_t(c - 'a' + 'A');
        if (c != uint8_t(s_signature[i]))
            return false;
    }
    return s[17] == 0;
}

// Validates the header and works out the pixel layout without decoding pixels. Both ImgTgaDetect
// and ImgTgaRead go through it, and the read loops rely on the bounds set here. On failure *info
// is left untouched.
bool Detect(const uint8_t *p, uint32_t bytes, TgaInfo *info) {
    if (!p || bytes <= 17)
        return false;
    uint32_t idLength = p[0];
    bool hasMap = p[1] & 1;
    uint32_t type = p[2] & 7;
    bool rle = (p[2] & TGA_TYPE_RLE) != 0;
    uint32_t depth = p[16];
    uint32_t descriptor = p[17];
    uint32_t attrBits = descriptor & 15;
    if (type == TGA_TYPE_MAPPED) {
        if (!hasMap || depth != 8)
            return false;
    } else if (type == TGA_TYPE_TRUE) {
        if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
            return false;
    } else if (type == TGA_TYPE_GREY) {
        if (depth != 8)
            return false;
    } else {
        return false;
    }
    if (attrBits > depth || attrBits > 8 || ((depth == 15 || depth == 16 || depth == 24) && attrBits > 1))
        return false;
    uint32_t mapFirst = ImgRdLe16(p + 3), mapLength = ImgRdLe16(p + 5), mapEntryBits = p[7];
    uint64_t mapBytes = 0;
    if (hasMap) {
        // Keeps mapFirst + i below 256 when ImgTgaReadColorMap stores entries in the palette.
        if (!mapLength || mapFirst + mapLength > 256)
            return false;
        if (mapEntryBits != 15 && mapEntryBits != 16 && mapEntryBits != 24 && mapEntryBits != 32)
            return false;
        mapBytes = uint64_t(mapLength) * ((mapEntryBits + 7) / 8);
    }
    Coord2u dims = {ImgRdLe16(p + 12), ImgRdLe16(p + 14)};
    if (!dims.x || !dims.y || dims.x > IMG_CODEC_MAX_SIDE || dims.y > IMG_CODEC_MAX_SIDE)
        return false;
    uint32_t pixelBytes = (depth + 7) / 8;
    uint64_t pixelStart = TGA_HEADER + idLength + mapBytes;
    // The size of coded pixels is unknown until they are decoded, so a run-length file needs only
    // header, id and map here. A raw 4 by 3 image of 24 bits without id or map needs 18 + 36 = 54
    // bytes.
    uint64_t minSize = pixelStart + (rle ? 0 : uint64_t(dims.x) * dims.y * pixelBytes);
    if (bytes < minSize)
        return false;
    uint64_t pixelEnd = bytes;
    if (HasFooter(p, bytes)) {
        if (bytes < minSize + TGA_FOOTER)
            return false;
        pixelEnd = bytes - TGA_FOOTER;
        const uint8_t *footer = p + bytes - TGA_FOOTER;
        uint32_t ext = ImgRdLe32(footer), dev = ImgRdLe32(footer + 4);
        // Zero means no such area. Another value must lie at or past the smallest possible end of
        // the pixels and within the file. The lower of the two offsets then ends the pixel data,
        // so a trailing area is not decoded as packets.
        if (ext && (ext < minSize || ext > bytes))
            return false;
        if (dev && (dev < minSize || dev > bytes))
            return false;
        if (ext && ext < pixelEnd)
            pixelEnd = ext;
        if (dev && dev < pixelEnd)
            pixelEnd = dev;
    }
    GrFormat f;
    // Attribute bits separate formats of equal depth: 16 bits with an attribute bit is ARGB1555,
    // without one XRGB1555, and 8 bits with eight of them is A8 and not L8. At 32 bits they do not
    // affect the choice.
    if (type == TGA_TYPE_MAPPED)
        f = GR_FORMAT_P8;
    else if (depth == 8)
        f = attrBits == 8 ? GR_FORMAT_A8 : GR_FORMAT_L8;
    else if (depth == 16 && attrBits)
        f = GR_FORMAT_ARGB1555;
    else if (depth == 15 || depth == 16)
        f = GR_FORMAT_XRGB1555;
    else if (depth == 24)
        f = GR_FORMAT_RGB888;
    else
        f = GR_FORMAT_ARGB8888;
    info->format = f;
    info->dims = dims;
    info->type = type;
    info->rle = rle;
    info->depth = depth;
    info->descriptor = descriptor;
    info->hasMap = hasMap;
    info->mapFirst = mapFirst;
    info->mapLength = mapLength;
    info->mapEntryBits = mapEntryBits;
    info->pixelStart = pixelStart;
    info->pixelEnd = pixelEnd;
    return true;
}

// Copies the top three bits into the low ones, so 0 stays 0 and 31 becomes 248 | 7 = 255.
uint32_t Widen5(uint32_t v) { return (v << 3) | (v >> 2); }

void ImgTgaReadColorMap(const uint8_t *p, const TgaInfo &info, uint32_t *palette) {
    // The map ends where the pixels begin, so its start is found by stepping back from pixelStart,
    // with no need to know the id length.
    const uint8_t *map = p + info.pixelStart - uint64_t(info.mapLength) * ((info.mapEntryBits + 7) / 8);
    // Indices that the file's map does not cover stay opaque black.
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xFF000000;
    for (uint32_t i = 0; i < info.mapLength; ++i) {
        uint32_t c;
        switch (info.mapEntryBits) {
        case 15:
        case 16: {
            uint32_t v = ImgRdLe16(map + 2 * i);
            // A 15-bit entry has no alpha and is opaque; a 16-bit one is opaque or clear by its
            // top bit. 0x7C00 gives 0xFFFF0000 at 15 bits and 0x00FF0000 at 16.
            uint32_t a = info.mapEntryBits == 15 || (v & 0x8000) ? 0xFF : 0;
            c = (a << 24) | (Widen5((v >> 10) & 31) << 16) | (Widen5((v >> 5) & 31) << 8) | Widen5(v & 31);
            break;
        }
        case 24:
            c = 0xFF000000 | (uint32_t(map[3 * i + 2]) << 16) | (uint32_t(map[3 * i + 1]) << 8) | map[3 * i];
            break;
        default:
            c = ImgRdLe32(map + 4 * i);
            break;
        }
        palette[info.mapFirst + i] = c;
    }
}

// Appends packets to out, bottom row first, and treats the image as one stretch of pixels, so runs
// may cross row ends. It gives up with *fits false before out could grow past limit, leaving a
// partial stream that the caller must cut off.
void ImgTgaEncodeRle(const uint8_t *image, Coord2u dims, uint32_t pixelBytes, size_t limit, std::vector<uint8_t> *out,
               bool *fits) {
    *fits = true;
    uint64_t total = uint64_t(dims.x) * dims.y;
    auto pixel = [&](uint64_t i) {
        uint64_t r = i / dims.x, c = i % dims.x;
        return image + ((dims.y - 1 - r) * dims.x + c) * pixelBytes;
    };
    size_t rawHeader = SIZE_MAX;  // position of the open raw packet's header
    uint64_t i = 0;
    while (i < total) {
        if (out->size() + 1 + pixelBytes > limit) {
            *fits = false;
            return;
        }
        const uint8_t *px = pixel(i);
        uint64_t same = 1;
        while (i + same < total && same < TGA_PACKET_MAX && memcmp(pixel(i + same), px, pixelBytes) == 0)
            ++same;
        if (same >= 2) {
            rawHeader = SIZE_MAX;
            out->push_back(uint8_t(0x80 | (same - 1)));
            out->insert(out->end(), px, px + pixelBytes);
            i += same;
            continue;
        }
        // rawHeader is an index and not a pointer because the appends can move the buffer. A
        // header of 127 stands for 128 pixels, a full packet, so the next pixel opens a new one.
        if (rawHeader == SIZE_MAX || (*out)[rawHeader] == TGA_PACKET_MAX - 1) {
            rawHeader = out->size();
            out->push_back(0);
        } else {
            ++(*out)[rawHeader];
        }
        out->insert(out->end(), px, px + pixelBytes);
        ++i;
    }
}

}  // namespace

bool ImgTgaDetect(const void *data, uint32_t bytes, GrFormat *format, Coord2u *dims, uint32_t *levels) {
    TgaInfo info;
    if (!Detect(static_cast<const uint8_t *>(data), bytes, &info))
        return false;
    return ImgCodecReportSingle(info.format, info.dims, format, dims, levels);
}

// Runs Detect again and insists that the caller's format, size and single level match, since they
// decide how much is written to bits[0]. A given palette is filled whenever the file has a map,
// even for true-colour pixels.
bool ImgTgaRead(const void *data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                void *const *bits, uint32_t *palette) {
    ASSERT(bits);
    const uint8_t *p = static_cast<const uint8_t *>(data);
    TgaInfo info;
    if (!Detect(p, bytes, &info) || info.format != format || info.dims.x != dims.x || info.dims.y != dims.y ||
        levels != 1)
        return false;
    if (palette && info.hasMap)
        ImgTgaReadColorMap(p, info, palette);
    uint32_t pixelBytes = (info.depth + 7) / 8;
    uint8_t *out = static_cast<uint8_t *>(bits[0]);
    bool topDown = info.descriptor & TGA_DESC_TOP_DOWN;
    bool rtl = info.descriptor & TGA_DESC_RIGHT_TO_LEFT;
    uint64_t total = uint64_t(dims.x) * dims.y;
    // Destination of the stored pixels, walked one pixel at a time.
    struct Cursor {
        uint8_t *out;
        Coord2u dims;
        uint32_t pixelBytes;
        bool topDown, rtl;
        uint32_t r = 0, c = 0;
        uint8_t *row = nullptr;
        // Has to run before the first Next(), as row starts out null.
        void StartRow() {
            uint32_t y = topDown ? r : dims.y - 1 - r;
            row = out + size_t(y) * dims.x * pixelBytes;
        }
        // Returns the address of the current pixel and steps on. After the last row StartRow is
        // not called and row goes stale, so there must be no more calls than pixels; the loops
        // hold to that by stopping at total.
        uint8_t *Next() {
            uint32_t x = rtl ? dims.x - 1 - c : c;
            uint8_t *at = row + size_t(x) * pixelBytes;
            if (++c == dims.x) {
                c = 0;
                if (++r < dims.y)
                    StartRow();
            }
            return at;
        }
    } cur{out, dims, pixelBytes, topDown, rtl};
    cur.StartRow();
    uint64_t pos = info.pixelStart, end = info.pixelEnd;
    if (!info.rle) {
        if (pos + total * pixelBytes > end)
            return false;
        for (uint64_t i = 0; i < total; ++i, pos += pixelBytes)
            memcpy(cur.Next(), p + pos, pixelBytes);
        return true;
    }
    // Reads past the end yield 0, so a cut-off stream decodes with zeros for what is lacking and
    // still returns true. A header of 0 is a raw packet of one pixel, so the loop keeps advancing.
    auto byteAt = [&](uint64_t at) -> uint8_t { return at < end ? p[at] : 0; };
    uint64_t i = 0;
    while (i < total) {
        uint8_t h = byteAt(pos++);
        // 0x83 is a run of 4 pixels, 0x01 a raw packet of 2.
        uint64_t n = (h & 0x7F) + 1;
        if (h & 0x80) {
            uint8_t px[4];
            // One stored pixel serves the whole run; four bytes are enough because Detect admits
            // no depth above 32.
            for (uint32_t k = 0; k < pixelBytes; ++k)
                px[k] = byteAt(pos++);
            for (; n && i < total; --n, ++i)
                memcpy(cur.Next(), px, pixelBytes);
        } else if (pos + n * pixelBytes <= end) {
            for (; n && i < total; --n, ++i, pos += pixelBytes)
                memcpy(cur.Next(), p + pos, pixelBytes);
            pos += n * pixelBytes;  // pixels of a packet that runs past the image
        } else {
            for (; n && i < total; --n, ++i) {
                uint8_t *d = cur.Next();
                for (uint32_t k = 0; k < pixelBytes; ++k)
                    d[k] = byteAt(pos++);
            }
        }
    }
    return true;
}

bool ImgTgaWrite(const void *const *bits, const uint32_t *palette, GrFormat format, Coord2u dims, uint32_t levels,
                 ImgByteArray *out) {
    ASSERT(bits && out);
    if (levels != 1 || !dims.x || !dims.y || dims.x > 0xFFFF || dims.y > 0xFFFF)
        return false;
    if (format != GR_FORMAT_ARGB8888 && format != GR_FORMAT_ARGB1555 && format != GR_FORMAT_RGB888 &&
        format != GR_FORMAT_XRGB1555 && format != GR_FORMAT_L8 && format != GR_FORMAT_A8 && format != GR_FORMAT_P8)
        return false;
    uint32_t bpp = ImgCodecFmtBpp(format), pixelBytes = bpp / 8;
    bool paletted = format == GR_FORMAT_P8;
    bool mapAlpha = false;
    if (paletted && palette)
        for (uint32_t i = 0; i < 256; ++i)
            if ((palette[i] >> 24) != 0xFF)
                mapAlpha = true;
    std::vector<uint8_t> file(TGA_HEADER, 0);
    // h may dangle once file grows, so the header is filled in before the first push_back and the
    // later change to the type goes through file[2].
    uint8_t *h = file.data();
    ImgWrLe16(h + 12, dims.x);
    ImgWrLe16(h + 14, dims.y);
    h[16] = uint8_t(bpp);
    if (paletted) {
        h[1] = 1;
        h[2] = TGA_TYPE_MAPPED;
        ImgWrLe16(h + 5, 256);
        // Entries take a fourth byte only when some colour is not opaque, making the map 1024
        // bytes in place of 768.
        h[7] = mapAlpha ? 32 : 24;
        h[17] = 8;
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = palette ? palette[i] : 0xFF000000;
            file.push_back(uint8_t(c));
            file.push_back(uint8_t(c >> 8));
            file.push_back(uint8_t(c >> 16));
            if (mapAlpha)
                file.push_back(uint8_t(c >> 24));
        }
    } else {
        h[2] = pixelBytes == 1 ? TGA_TYPE_GREY : TGA_TYPE_TRUE;
        h[17] = uint8_t(ImgCodecFmtAlphaBits(format));
    }
    size_t dataStart = file.size();
    uint64_t rawSize = uint64_t(dims.x) * dims.y * pixelBytes;
    const uint8_t *image = static_cast<const uint8_t *>(bits[0]);
    bool fits;
    ImgTgaEncodeRle(image, dims, pixelBytes, dataStart + size_t(rawSize), &file, &fits);
    // Packets are kept only if strictly smaller than the raw pixels. Otherwise they are cut off
    // and the rows are stored bottom first, the order that clear origin bits in the descriptor
    // stand for.
    if (fits && file.size() - dataStart < rawSize) {
        file[2] |= TGA_TYPE_RLE;
    } else {
        file.resize(dataStart);
        size_t row = size_t(dims.x) * pixelBytes;
        for (uint32_t y = dims.y; y-- > 0;)
            file.insert(file.end(), image + y * row, image + (y + 1) * row);
    }
    // Two zero offsets, meaning no extra areas, and the 18 signature bytes make up the 26-byte
    // footer.
    file.insert(file.end(), 8, 0);
    file.insert(file.end(), s_signature, s_signature + 18);
    return ImgOutSet(out, file);
}
