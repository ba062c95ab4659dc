// BMP files: uncompressed 8/16/24/32-bit, bit-field bitmaps whose masks name
// a pixel format, and 8-bit run-length bitmaps. Rows are stored bottom-up.
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/img/imgcodec.h"
#include "engine/gr/img/imgcodecio.h"

namespace {

// Converts between BMP files held in memory and tightly packed images stored top row first. Detect
// is the gate for reading: it checks the headers and fills a BmpInfo, and both ImgBmpDetect and
// ImgBmpRead go through it, so the reading code relies on the offsets and sizes it has checked.
// ImgBmpRead then copies rows or passes the data to ImgBmpDecodeRle8, which writes through
// BmpRleOut. Both public writers end in ImgBmpWrite, which builds the file in one vector and fills
// in the size, offset and compression fields last, because they depend on whether run-length
// output was kept.
constexpr uint32_t BMP_MAGIC = 0x4D42;
constexpr uint32_t BMP_FILE_HEADER = 14;
constexpr uint32_t BMP_INFO_HEADER = 40;
constexpr uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_BITFIELDS = 3;
constexpr uint32_t RGB_ALIGNMENT = 4;
// Even, so a literal block flushed at this length needs no padding byte.
constexpr uint32_t RLE_LITERAL_MAX = 254;
// Shorter repeats join the surrounding literals, where they cost one byte per pixel and do not
// split the block.
constexpr uint32_t RLE_RUN_MIN = 4;
constexpr uint32_t RLE_RUN_MAX = 255;
constexpr uint8_t RLE_FILL = 255;

// Bytes one stored row takes, rounded up to a multiple of 4. A width of 301 gives 304 at 1 byte
// per pixel, and 904 (from 903) at 3.
uint64_t PaddedRow(uint64_t width, uint32_t bytesPerPixel) {
    return (width * bytesPerPixel + RGB_ALIGNMENT - 1) & ~uint64_t(RGB_ALIGNMENT - 1);
}

// Filled only when Detect returns true. The gap between headerEnd and offBits is where the colour
// table sits.
struct BmpInfo {
    GrFormat format;
    Coord2u dims;
    uint32_t offBits;
    uint32_t headerEnd;  // header plus masks
    // Stored bits per pixel, which can exceed those of format: a 32-bit BI_RGB file is reported as
    // RGB888.
    uint32_t bitCount;
    uint32_t compression;
};

bool Detect(const uint8_t *p, uint32_t bytes, BmpInfo *info) {
    if (!p || bytes < 30 || ImgRdLe16(p) != BMP_MAGIC)
        return false;
    // The first check covers only the fields up to offset 29. Requiring biSize to be at least 40
    // and to fit after the 14-byte file header then proves bytes >= 54, which covers the fixed
    // header fields read below.
    uint32_t biSize = ImgRdLe32(p + 14);
    uint32_t offBits = ImgRdLe32(p + 10);
    // Headers shorter than the 40-byte one would be read at the wrong
    // field positions.
    if (biSize < BMP_INFO_HEADER || biSize > bytes - BMP_FILE_HEADER)
        return false;
    // The size field must match the buffer exactly, so trailing data or a cut file is refused.
    if (ImgRdLe32(p + 2) != bytes || ImgRdLe32(p + 6) != 0)
        return false;
    // Added in 64 bits so that a huge biSize cannot wrap around and pass.
    if (uint64_t(offBits) < uint64_t(biSize) + BMP_FILE_HEADER || offBits > bytes)
        return false;
    uint32_t bitCount = ImgRdLe16(p + 28);
    if (ImgRdLe16(p + 26) != 1 || (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32))
        return false;
    uint32_t compression = ImgRdLe32(p + 30);
    if (compression != BI_RGB && compression != BI_BITFIELDS && !(compression == BI_RLE8 && bitCount == 8))
        return false;

    // With a 40-byte header the three masks follow it, so headerEnd is 54 + 12 = 66. Longer
    // headers have the masks counted in biSize already.
    uint32_t headerEnd = BMP_FILE_HEADER + biSize;
    if (biSize == BMP_INFO_HEADER && compression == BI_BITFIELDS)
        headerEnd += 12;
    if (headerEnd > offBits)
        return false;
    uint32_t clrUsed = ImgRdLe32(p + 46);
    GrFormat f;
    // The blue mask ends at offset 65, so at least 66 bytes are needed. The alpha mask is read
    // only when biSize >= 56, which guarantees 70 bytes.
    if (compression == BI_BITFIELDS && bytes > 65) {
        ImgCodecMasks m;
        m.red = ImgRdLe32(p + 54);
        m.green = ImgRdLe32(p + 58);
        m.blue = ImgRdLe32(p + 62);
        m.alpha = biSize >= 56 ? ImgRdLe32(p + 66) : 0;
        if (bitCount == 8 && clrUsed > 0 && !m.red && !m.green && !m.blue && !m.alpha) {
            f = GR_FORMAT_P8;
        } else {
            f = ImgFmtFromMasks(m, false, 0);
            // Pixels narrower than the stored ones would be copied wrongly.
            if (f >= GR_FORMATS || ImgCodecFmtBpp(f) != bitCount)
                return false;
        }
    } else {
        f = bitCount == 8 ? GR_FORMAT_P8 : bitCount == 16 ? GR_FORMAT_XRGB1555 : GR_FORMAT_RGB888;
    }
    // A palette shorter than its declared count is refused. The product is taken in 64 bits
    // because clrUsed comes straight from the file.
    if (f == GR_FORMAT_P8 && uint64_t(offBits - headerEnd) < uint64_t(clrUsed) * 4)
        return false;

    Coord2u dims = {ImgRdLe32(p + 18), ImgRdLe32(p + 22)};
    if (!dims.x || !dims.y || dims.x > IMG_CODEC_MAX_SIDE || dims.y > IMG_CODEC_MAX_SIDE)
        return false;
    uint32_t sizeImage = ImgRdLe32(p + 34);
    if (uint64_t(offBits) + sizeImage > bytes)
        return false;
    uint64_t rows = uint64_t(dims.y) * PaddedRow(dims.x, bitCount / 8);
    // Run-length data has no fixed size to compare with, so only uncompressed pixels are measured;
    // the decoder copes with a short stream.
    if (compression != BI_RLE8) {
        if (sizeImage && sizeImage < rows)
            return false;
        // A size field of 0 says nothing; the pixels must still be there.
        if (bytes - offBits < rows)
            return false;
    }
    info->format = f;
    info->dims = dims;
    info->offBits = offBits;
    info->headerEnd = headerEnd;
    info->bitCount = bitCount;
    info->compression = compression;
    return true;
}

// Pixel sink of the run-length decoder: stored row pos.y (0 = bottom) into
// an image held top row first; nothing is written outside the image. Pixels
// stop at the row's end (x == width) until an end-of-line: common encoders
// run each row to its padded width, and those extra pixels are dropped.
struct BmpRleOut {
    uint8_t *image;
    Coord2u dims;
    Coord2u pos = {0, 0};

    // True once the last row is full, even without an end-of-line, so a stream may stop right
    // after its final pixel.
    bool Done() const { return pos.y >= dims.y || (pos.y + 1 == dims.y && pos.x == dims.x); }
    // Needs pos.y < dims.y. The decoder ensures this by testing Done before each command, and a
    // command's pixels never change the row.
    void Put(uint8_t v) {
        if (pos.x < dims.x)
            image[size_t(dims.y - 1 - pos.y) * dims.x + pos.x++] = v;
    }
    void NextRow() {
        pos.x = 0;
        ++pos.y;
    }
    // The rest of the current row, then the next row starts.
    void EndRow(uint8_t v) {
        while (pos.x < dims.x)
            Put(v);
        NextRow();
    }
    // n pixels across rows (delta escapes and end of bitmap).
    void Fill(uint64_t n, uint8_t v) {
        // Testing Done on each step lets callers pass a count larger than the space left.
        for (; n && !Done(); --n) {
            if (pos.x == dims.x)
                NextRow();
            Put(v);
        }
    }
};

// Bytes past the end of the data read as 0, so a stream that ends early
// fills the remaining rows through zero end-of-line pairs.
void ImgBmpDecodeRle8(const uint8_t *src, uint64_t size, uint8_t *image, Coord2u dims) {
    uint64_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? src[at++] : (++at, 0); };
    BmpRleOut out{image, dims};
    uint32_t lastEolRow = 0;
    while (!out.Done()) {
        // The two declarators are evaluated in order, so count is the first byte of the pair and
        // value the second.
        uint8_t count = next(), value = next();
        if (count) {
            for (uint32_t i = 0; i < count; ++i)
                out.Put(value);
            continue;
        }
        if (value == 0) {
            // A row completed by pixels just ends; a row cut short, or an
            // end-of-line with no pixels since the last one, is filled.
            if (out.pos.x == dims.x)
                out.NextRow();
            else if (out.pos.x != 0 || out.pos.y == lastEolRow)
                out.EndRow(RLE_FILL);
            lastEolRow = out.pos.y;
        } else if (value == 1) {
            // The whole image's pixel count is an upper bound; Fill stops at the last pixel.
            out.Fill(uint64_t(dims.x) * dims.y, RLE_FILL);
            return;
        } else if (value == 2) {
            // The skip is written as zeros in reading order. With width 3, a delta of dx 1, dy 1
            // from the start of row 0 fills 1 * 3 + 1 = 4 pixels: all of row 0 and the first of
            // row 1.
            uint32_t dx = next(), dy = next();
            out.Fill(uint64_t(dy) * dims.x + dx, 0);
        } else {
            for (uint32_t i = 0; i < value; ++i)
                out.Put(next());
            // Literal blocks are padded to an even length, and the padding byte must be consumed
            // or later pairs would be read out of step.
            if (value & 1)
                next();
        }
        // Each pass consumes at least two bytes, so a stream that has run out gets here after a
        // few passes and the loop ends however many rows remain.
        if (at > size + 4)
            // Past the data everything is end-of-line: fill what is left.
            out.Fill(uint64_t(dims.x) * dims.y, RLE_FILL);
    }
}

// Appends to out, and limit counts what out already holds. When the limit is reached, fits turns
// false and out is left with a partial stream that the caller has to discard.
void ImgBmpEncodeRle8(const uint8_t *image, Coord2u dims, std::vector<uint8_t> *out, size_t limit, bool *fits) {
    *fits = true;
    auto put = [&](uint8_t b) {
        if (out->size() >= limit)
            *fits = false;
        else
            out->push_back(b);
    };
    for (uint32_t y = 0; y < dims.y && *fits; ++y) {
        const uint8_t *row = image + size_t(dims.y - 1 - y) * dims.x;
        // Pixels from litStart on, litCount of them, have been scanned but not yet written.
        uint32_t litStart = 0, litCount = 0;
        auto flush = [&]() {
            // Escape counts 0, 1 and 2 mean end of line, end of bitmap and delta, so one or two
            // pixels go out as runs of 1. Five literals become 0, 5, the five values and a padding
            // 0.
            if (litCount > 2) {
                put(0);
                put(uint8_t(litCount));
                for (uint32_t i = 0; i < litCount; ++i)
                    put(row[litStart + i]);
                if (litCount & 1)
                    put(0);
            } else {
                for (uint32_t i = 0; i < litCount; ++i) {
                    put(1);
                    put(row[litStart + i]);
                }
            }
            litCount = 0;
        };
        uint32_t x = 0;
        while (x < dims.x) {
            uint32_t run = 1;
            while (x + run < dims.x && run < RLE_RUN_MAX && row[x + run] == row[x])
                ++run;
            if (run >= RLE_RUN_MIN) {
                // Pending literals lie before this run and must be written first to keep pixel
                // order.
                flush();
                put(uint8_t(run));
                put(row[x]);
                x += run;
                continue;
            }
            if (!litCount)
                litStart = x;
            ++litCount;
            ++x;
            if (litCount == RLE_LITERAL_MAX)
                flush();
        }
        flush();
        put(0);
        // The last row ends with the end-of-bitmap code 1 in place of an end-of-line.
        put(y + 1 == dims.y ? 1 : 0);
    }
}

bool ImgBmpWrite(const void *const *bits, const uint32_t *palette, GrFormat format, Coord2u dims, uint32_t levels,
           bool rle, ImgByteArray *out) {
    ASSERT(bits && out);
    if (levels != 1 || !dims.x || !dims.y || dims.x > 0x7FFFFFFF || dims.y > 0x7FFFFFFF)
        return false;
    bool bitfields = format == GR_FORMAT_XRGB8888 || format == GR_FORMAT_RGB565;
    if (!bitfields && format != GR_FORMAT_RGB888 && format != GR_FORMAT_XRGB1555 && format != GR_FORMAT_P8)
        return false;
    bool paletted = format == GR_FORMAT_P8;
    uint32_t bpp = ImgCodecFmtBpp(format), pixelBytes = bpp / 8;
    uint32_t headerEnd = BMP_FILE_HEADER + BMP_INFO_HEADER + (bitfields ? 12 : 0) + (paletted ? 1024 : 0);
    // Pixel data starts on a 4-byte boundary: 54 becomes 56, 66 becomes 68 and 1078 becomes 1080.
    uint32_t dataStart = (headerEnd + 3) & ~3u;
    uint64_t row = PaddedRow(dims.x, pixelBytes);
    // With sides below 2^31 and at most 4 bytes per pixel this cannot wrap in 64 bits, so the test
    // against the 32-bit file size field is reliable.
    uint64_t plainSize = dataStart + row * dims.y;
    if (plainSize > 0xFFFFFFFFu)
        return false;

    // Zero-filled, so fields not written below, and the fourth byte of each palette entry, stay 0.
    std::vector<uint8_t> file(headerEnd, 0);
    uint8_t *p = file.data();
    ImgWrLe16(p, BMP_MAGIC);
    ImgWrLe32(p + 14, BMP_INFO_HEADER);
    ImgWrLe32(p + 18, dims.x);
    ImgWrLe32(p + 22, dims.y);
    ImgWrLe16(p + 26, 1);
    ImgWrLe16(p + 28, bpp);
    if (paletted) {
        ImgWrLe32(p + 46, 256);
        ImgWrLe32(p + 50, 256);
        for (uint32_t i = 0; i < 256; ++i) {
            // Entries are stored blue, green, red. Without a palette every entry is black.
            uint32_t c = palette ? palette[i] : 0;
            p[54 + 4 * i] = uint8_t(c);
            p[55 + 4 * i] = uint8_t(c >> 8);
            p[56 + 4 * i] = uint8_t(c >> 16);
        }
    }
    uint32_t compression = BI_RGB;
    if (bitfields) {
        ImgCodecMasks m = ImgCodecFmtMasks(format);
        ImgWrLe32(p + 54, m.red);
        ImgWrLe32(p + 58, m.green);
        ImgWrLe32(p + 62, m.blue);
        compression = BI_BITFIELDS;
    }
    const uint8_t *image = static_cast<const uint8_t *>(bits[0]);
    uint32_t start = dataStart;
    bool useRle = false;
    if (paletted && rle) {
        bool fits;
        ImgBmpEncodeRle8(image, dims, &file, size_t(plainSize), &fits);
        // Run-length output is kept only if it is smaller than the plain file; noisy images fall
        // back to BI_RGB.
        useRle = fits && file.size() < plainSize;
        if (useRle) {
            compression = BI_RLE8;
            // The encoder appended directly after the palette, so this data starts at 1078 with no
            // alignment gap.
            start = headerEnd;
        } else {
            // Drops the partial stream but keeps the header and palette already written.
            file.resize(headerEnd);
        }
    }
    if (!useRle) {
        // The zeros added here also serve as the alignment gap and the row padding.
        file.resize(size_t(plainSize), 0);
        for (uint32_t y = 0; y < dims.y; ++y)
            memcpy(file.data() + dataStart + (dims.y - 1 - y) * row, image + size_t(y) * dims.x * pixelBytes,
                   size_t(dims.x) * pixelBytes);
    }
    // Growing the vector may have moved its storage, so the earlier pointer cannot be reused.
    p = file.data();
    ImgWrLe32(p + 2, uint32_t(file.size()));
    ImgWrLe32(p + 10, start);
    ImgWrLe32(p + 30, compression);
    ImgWrLe32(p + 34, uint32_t(file.size() - start));
    return ImgOutSet(out, file);
}

}  // namespace

bool ImgBmpDetect(const void *data, uint32_t bytes, GrFormat *format, Coord2u *dims, uint32_t *levels) {
    BmpInfo info;
    if (!Detect(static_cast<const uint8_t *>(data), bytes, &info))
        return false;
    return ImgCodecReportSingle(info.format, info.dims, format, dims, levels);
}

bool ImgBmpRead(const void *data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                void *const *bits, uint32_t *palette) {
    ASSERT(bits);
    BmpInfo info;
    const uint8_t *p = static_cast<const uint8_t *>(data);
    // The caller's format and size must match the file, since the rows below are written into its
    // buffer using those dimensions.
    if (!Detect(p, bytes, &info) || info.format != format || info.dims.x != dims.x || info.dims.y != dims.y ||
        levels != 1)
        return false;
    if (palette) {
        // The entry count comes from the space before the pixels, not from the declared count. A
        // plain P8 file written here gives (1080 - 54) / 4 = 256. Missing entries become opaque
        // black.
        uint32_t entries = (info.offBits - info.headerEnd) / 4;
        if (entries > 256)
            entries = 256;
        for (uint32_t i = 0; i < 256; ++i) {
            const uint8_t *e = p + info.headerEnd + 4 * i;
            palette[i] = i < entries ? 0xFF000000 | (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0]
                                     : 0xFF000000;
        }
    }
    uint8_t *out = static_cast<uint8_t *>(bits[0]);
    uint32_t destBpp = ImgCodecFmtBpp(format) / 8;
    if (info.compression == BI_RLE8) {
        if (destBpp != 1)
            return false;
        ImgBmpDecodeRle8(p + info.offBits, bytes - info.offBits, out, dims);
        return true;
    }
    uint32_t srcBpp = info.bitCount / 8;
    uint64_t row = PaddedRow(dims.x, srcBpp);
    for (uint32_t y = 0; y < dims.y; ++y) {
        // Row 0 of the output is the last stored row.
        const uint8_t *src = p + info.offBits + row * (dims.y - 1 - y);
        uint8_t *dst = out + size_t(y) * dims.x * destBpp;
        if (srcBpp == destBpp) {
            memcpy(dst, src, size_t(dims.x) * destBpp);
        } else {
            // Detect lets the sizes differ only for 32-bit BI_RGB read as RGB888, hence the fixed
            // steps of 4 and 3; the fourth byte is dropped.
            for (uint32_t x = 0; x < dims.x; ++x)
                memcpy(dst + 3 * x, src + 4 * x, 3);
        }
    }
    return true;
}

bool ImgBmpWriteBmp(const void *const *bits, const uint32_t *palette, GrFormat format, Coord2u dims,
                    uint32_t levels, ImgByteArray *out) {
    return ImgBmpWrite(bits, palette, format, dims, levels, false, out);
}

// Formats other than P8 produce the same file as ImgBmpWriteBmp.
bool ImgBmpWriteRle(const void *const *bits, const uint32_t *palette, GrFormat format, Coord2u dims,
                    uint32_t levels, ImgByteArray *out) {
    return ImgBmpWrite(bits, palette, format, dims, levels, true, out);
}
