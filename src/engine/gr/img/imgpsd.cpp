// PSD composite images (8 bits per channel; greyscale, indexed or RGB; raw or
// PackBits planes) and raw files, a level's bytes without any header.
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/img/imgcodec.h"
#include "engine/gr/img/imgcodecio.h"

namespace {

constexpr uint32_t PSD_SIGNATURE = 0x38425053;  // "8BPS" read big-endian
constexpr uint32_t PSD_MODE_GREY = 1, PSD_MODE_INDEXED = 2, PSD_MODE_RGB = 3;
constexpr uint32_t PSD_COMP_RAW = 0, PSD_COMP_RLE = 1;
constexpr uint32_t PSD_PALETTE_BYTES = 0x300;
constexpr uint32_t PSD_HEADER = 26;

struct PsdInfo {
    GrFormat format;
    Coord2u dims;
    // Sizes the row-length table in PackBits files, which also covers channels that are never read
    // into the pixel.
    uint32_t channels;      // in the file
    uint32_t readChannels;  // into the pixel
    uint32_t pixelBytes;
    uint64_t colorModeStart;
    uint32_t colorModeLength;
    uint32_t compression;
    uint64_t dataStart;
};

// Pixel byte of channel c.
uint32_t ChannelByte(uint32_t readChannels, uint32_t c) {
    // The file's planes run red, green, blue, alpha, while a pixel in memory lies blue, green,
    // red, alpha; hence red goes to byte 2 and blue to byte 0.
    static const uint8_t s_rgba[4] = {2, 1, 0, 3};
    return readChannels == 1 ? 0 : s_rgba[c];
}

// Walks (and with out set, decodes) the image data. Everything is checked
// against the data size: the section lengths, the byte-count table and each
// PackBits row, which must give exactly one row and end at its counted length.
// A header byte of 128 is a no-op, as the published PackBits rule has it.
bool Parse(const uint8_t *p, uint32_t bytes, const PsdInfo &info, uint8_t *out) {
    // Held in 64 bits so that the size products below cannot wrap before they are compared with
    // the data size.
    const uint64_t w = info.dims.x, h = info.dims.y;
    if (info.compression == PSD_COMP_RAW) {
        // Only the planes that will be read must be present. For raw data this one test is the
        // whole check, so a call without out ends right after it.
        if (info.dataStart + info.readChannels * w * h > bytes)
            return false;
        if (!out)
            return true;
        const uint8_t *src = p + info.dataStart;
        // src runs on from plane to plane without a reset, while dst restarts at the channel's
        // byte in the first pixel and steps a whole pixel at a time.
        for (uint32_t c = 0; c < info.readChannels; ++c) {
            uint8_t *dst = out + ChannelByte(info.readChannels, c);
            for (uint64_t i = 0; i < w * h; ++i)
                dst[i * info.pixelBytes] = *src++;
        }
        return true;
    }
    // The table holds a 16-bit length for each row of each channel in the file. A grey file with 3
    // channels and 4 rows has 12 lengths, so its row data starts 24 bytes on, though only the
    // first 4 rows are decoded.
    uint64_t table = info.dataStart;
    uint64_t rows = uint64_t(info.channels) * h;
    if (table + 2 * rows > bytes)
        return false;
    uint64_t pos = table + 2 * rows;
    for (uint32_t c = 0; c < info.readChannels; ++c)
        for (uint64_t y = 0; y < h; ++y) {
            // Lengths are ordered by channel, then row. pos is never reset, because the rows lie
            // end to end in that same order and each accepted row leaves pos exactly at rowTerm.
            uint64_t rowTerm = pos + ImgRdBe16(p + table + 2 * (c * h + y));
            if (rowTerm > bytes)
                return false;
            uint8_t *dst = out ? out + (y * w) * info.pixelBytes + ChannelByte(info.readChannels, c) : nullptr;
            uint64_t x = 0;
            while (pos < rowTerm) {
                uint32_t hb = p[pos++];
                if (hb == 128)
                    continue;  // a no-op: common tools end rows with it
                // 129 to 255 repeat the next byte 257 - hb times: 254 gives 3 copies, 129 gives
                // 128. The value byte must lie inside the row's counted length, and the run may
                // not pass the row's width.
                if (hb > 128) {
                    uint64_t n = 257 - hb;
                    if (pos >= rowTerm || x + n > w)
                        return false;
                    uint8_t v = p[pos++];
                    for (; n; --n, ++x)
                        if (dst)
                            dst[x * info.pixelBytes] = v;
                } else {
                    // 0 to 127 announce hb + 1 literal bytes, so a literal group is never empty.
                    uint64_t n = hb + 1;
                    if (pos + n > rowTerm || x + n > w)
                        return false;
                    for (; n; --n, ++x)
                        if (dst)
                            dst[x * info.pixelBytes] = p[pos++];
                        else
                            ++pos;
                }
            }
            // Overlong rows were refused above; this catches rows whose bytes end before w pixels
            // are filled.
            if (x != w)
                return false;
        }
    return true;
}

// Checks the header, steps over the variable-length sections and then runs Parse without output,
// so success means the pixel data can be decoded too. info is filled only once the header and
// section checks have passed. The length test comes first because the fixed fields reach up to
// byte 25.
bool Detect(const uint8_t *p, uint32_t bytes, PsdInfo *info) {
    if (!p || bytes <= 25 || ImgRdBe32(p) != PSD_SIGNATURE || ImgRdBe16(p + 4) != 1 || ImgRdBe16(p + 22) != 8)
        return false;
    uint32_t channels = ImgRdBe16(p + 12);
    uint32_t mode = ImgRdBe16(p + 24);
    GrFormat f;
    uint32_t readChannels, pixelBytes;
    if (mode == PSD_MODE_GREY && channels >= 1) {
        // Further channels of a grey file have no place in a one-byte pixel:
        // only the first is read.
        f = GR_FORMAT_L8;
        readChannels = 1;
        pixelBytes = 1;
    } else if (mode == PSD_MODE_INDEXED && channels == 1) {
        f = GR_FORMAT_P8;
        readChannels = 1;
        pixelBytes = 1;
    } else if (mode == PSD_MODE_RGB && channels >= 3) {
        // Three channels give RGB888; four or more give ARGB8888 with the fourth as alpha, and
        // channels beyond that are not read.
        f = channels == 3 ? GR_FORMAT_RGB888 : GR_FORMAT_ARGB8888;
        readChannels = channels == 3 ? 3 : 4;
        pixelBytes = readChannels;
    } else {
        return false;
    }
    // The file stores height (offset 14) before width (offset 18).
    Coord2u dims = {ImgRdBe32(p + 18), ImgRdBe32(p + 14)};
    if (!dims.x || !dims.y || dims.x > IMG_CODEC_MAX_SIDE || dims.y > IMG_CODEC_MAX_SIDE)
        return false;
    uint64_t pos = PSD_HEADER;
    if (pos + 4 > bytes)
        return false;
    uint32_t colorModeLength = ImgRdBe32(p + pos);
    uint64_t colorModeStart = pos + 4;
    if (f == GR_FORMAT_P8 && colorModeLength != PSD_PALETTE_BYTES)
        return false;
    // The 64-bit position cannot wrap on a huge section length. It may land past the end of the
    // data, which the next bounds test then turns into a refusal.
    pos = colorModeStart + colorModeLength;
    for (int section = 0; section < 2; ++section) {  // image resources, layers and masks
        if (pos + 4 > bytes)
            return false;
        pos += 4 + uint64_t(ImgRdBe32(p + pos));
    }
    if (pos + 2 > bytes)
        return false;
    uint32_t compression = ImgRdBe16(p + pos);
    if (compression != PSD_COMP_RAW && compression != PSD_COMP_RLE)
        return false;
    info->format = f;
    info->dims = dims;
    info->channels = channels;
    info->readChannels = readChannels;
    info->pixelBytes = pixelBytes;
    info->colorModeStart = colorModeStart;
    info->colorModeLength = colorModeLength;
    info->compression = compression;
    info->dataStart = pos + 2;
    return Parse(p, bytes, *info, nullptr);
}

}  // namespace

bool ImgPsdDetect(const void *data, uint32_t bytes, GrFormat *format, Coord2u *dims, uint32_t *levels) {
    PsdInfo info;
    if (!Detect(static_cast<const uint8_t *>(data), bytes, &info))
        return false;
    return ImgCodecReportSingle(info.format, info.dims, format, dims, levels);
}

bool ImgPsdRead(const void *data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                void *const *bits, uint32_t *palette) {
    ASSERT(bits);
    const uint8_t *p = static_cast<const uint8_t *>(data);
    PsdInfo info;
    // Detect walks the whole file again, so a damaged file or a mismatch with the caller's format
    // or size fails before the palette or pixels are touched.
    if (!Detect(p, bytes, &info) || info.format != format || info.dims.x != dims.x || info.dims.y != dims.y ||
        levels != 1)
        return false;
    if (palette && format == GR_FORMAT_P8) {
        const uint8_t *c = p + info.colorModeStart;
        // The palette is stored as planes too: 256 reds, 256 greens, 256 blues. It has no alpha,
        // so each entry is made opaque.
        for (uint32_t i = 0; i < 256; ++i)
            palette[i] = 0xFF000000 | (uint32_t(c[i]) << 16) | (uint32_t(c[256 + i]) << 8) | c[512 + i];
    }
    return Parse(p, bytes, info, static_cast<uint8_t *>(bits[0]));
}

// Writes one level as uncompressed planes. Unsupported formats, empty sizes and files past 32-bit
// length are refused before out is touched.
bool ImgPsdWrite(const void *const *bits, const uint32_t *palette, GrFormat format, Coord2u dims, uint32_t levels,
                 ImgByteArray *out) {
    ASSERT(bits && out);
    if (levels != 1 || !dims.x || !dims.y)
        return false;
    uint32_t channels, mode;
    switch (format) {
    case GR_FORMAT_ARGB8888: channels = 4; mode = PSD_MODE_RGB; break;
    case GR_FORMAT_RGB888: channels = 3; mode = PSD_MODE_RGB; break;
    case GR_FORMAT_L8: channels = 1; mode = PSD_MODE_GREY; break;
    case GR_FORMAT_P8: channels = 1; mode = PSD_MODE_INDEXED; break;
    default: return false;
    }
    uint64_t plane = uint64_t(dims.x) * dims.y;
    // 40 is the 26-byte header, three 4-byte section lengths and the 2-byte compression field. An
    // indexed image adds 768 palette bytes, giving 808.
    uint64_t total = 40 + (format == GR_FORMAT_P8 ? PSD_PALETTE_BYTES : 0) + channels * plane;
    if (total > 0xFFFFFFFFu)
        return false;
    std::vector<uint8_t> file;
    file.reserve(size_t(total));
    ImgPutBe32(&file, PSD_SIGNATURE);
    ImgPutBe16(&file, 1);
    file.insert(file.end(), 6, 0);
    ImgPutBe16(&file, channels);
    ImgPutBe32(&file, dims.y);
    ImgPutBe32(&file, dims.x);
    ImgPutBe16(&file, 8);
    ImgPutBe16(&file, mode);
    if (format == GR_FORMAT_P8) {
        ImgPutBe32(&file, PSD_PALETTE_BYTES);
        // One pass per colour plane, red first; the alpha of each entry is dropped. Without a
        // palette, 768 zero bytes keep the section at the length Detect demands.
        for (uint32_t shift : {16u, 8u, 0u})
            for (uint32_t i = 0; i < 256; ++i)
                file.push_back(uint8_t((palette ? palette[i] : 0) >> shift));
    } else {
        ImgPutBe32(&file, 0);
    }
    ImgPutBe32(&file, 0);  // image resources
    ImgPutBe32(&file, 0);  // layers and masks
    ImgPutBe16(&file, PSD_COMP_RAW);
    const uint8_t *image = static_cast<const uint8_t *>(bits[0]);
    // In the four accepted formats the channel count equals the bytes per pixel, so it also serves
    // as the stride. For RGB888 the first plane takes bytes 2, 5, 8 and so on.
    for (uint32_t c = 0; c < channels; ++c) {
        const uint8_t *src = image + ChannelByte(channels, c);
        for (uint64_t i = 0; i < plane; ++i)
            file.push_back(src[i * channels]);
    }
    ASSERT(file.size() == total);
    return ImgOutSet(out, file);
}

bool ImgRawWrite(const void *const *bits, const uint32_t *, GrFormat format, Coord2u dims, uint32_t levels,
                 ImgByteArray *out) {
    ASSERT(bits && out);
    // A headerless file has no place for a palette, so paletted formats are refused; the palette
    // argument is ignored.
    if (levels != 1 || format >= GR_FORMATS || (ImgCodecFmtFlags(format) & IMG_FMT_PALETTED) || !dims.x || !dims.y)
        return false;
    // The size comes from the format, so block-compressed levels are copied as whole blocks.
    uint64_t size = ImgCodecLevelSize(format, dims, 0);
    const uint8_t *src = static_cast<const uint8_t *>(bits[0]);
    if (size > 0xFFFFFFFFu)
        return false;
    out->SetCount(uint32_t(size));
    memcpy(out->Ptr(), src, size_t(size));
    return true;
}
