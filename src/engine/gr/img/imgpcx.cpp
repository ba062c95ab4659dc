// PCX pages (8-bit planes, run-length coded rows, optional 256-colour
// palette at the end) and DCX files, whose pages are the mip levels of one
// image.
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/img/imgcodec.h"
#include "engine/gr/img/imgcodecio.h"

namespace {

constexpr uint32_t PCX_HEADER = 128;
constexpr uint8_t PCX_MANUFACTURER = 10;
constexpr uint8_t PCX_VERSION = 5;
constexpr uint8_t PCX_ENCODING = 1;
constexpr uint8_t SIGNATURE2 = 12;
// One signature byte plus 256 * 3 palette bytes, found by counting back from the end of the page.
constexpr uint32_t PCX_TRAILER = 769;
constexpr uint32_t PCX_RUN_MAX = 63;
// A byte with both top bits set is a run marker with the count in its low six bits: 0xC5 means
// five copies of the next byte.
constexpr uint32_t PCX_RUN_FLAG = 192;
constexpr uint32_t DCX_MAGIC = 0x3ADE68B1;
constexpr uint32_t DCX_MAX_PAGES = 1024;

struct PcxInfo {
    GrFormat format;
    Coord2u dims;
    uint32_t planes;
};

// Checks the header and sizes that ReadPcx later relies on without testing them again. info is
// written only on success.
bool DetectPcx(const uint8_t *p, uint32_t bytes, PcxInfo *info) {
    if (!p || bytes < PCX_HEADER)
        return false;
    if (p[0] != PCX_MANUFACTURER || p[1] < PCX_VERSION || p[2] != PCX_ENCODING || p[3] != 8)
        return false;
    // The corners are inclusive, hence the + 1 in the width and height below.
    uint32_t xmin = ImgRdLe16(p + 4), ymin = ImgRdLe16(p + 6), xmax = ImgRdLe16(p + 8), ymax = ImgRdLe16(p + 10);
    if (xmin > xmax || ymin > ymax || p[64] != 0)
        return false;
    uint32_t planes = p[65];
    uint32_t paletteInfo = ImgRdLe16(p + 68);
    // Bytes per row must equal the width exactly, so a width of 5 padded to 6 is refused. ReadPcx
    // depends on this, as it skips no padding.
    if ((planes != 1 && planes != 3) || ImgRdLe16(p + 66) != xmax - xmin + 1 ||
        (paletteInfo != 1 && paletteInfo != 2))
        return false;
    GrFormat f;
    if (planes == 3) {
        f = GR_FORMAT_RGB888;
    } else if (paletteInfo == 1) {
        // The size test comes first so that the index counted back from the end cannot wrap below
        // zero.
        if (bytes < PCX_HEADER + PCX_TRAILER || p[bytes - PCX_TRAILER] != SIGNATURE2)
            return false;
        f = GR_FORMAT_P8;
    } else {
        f = GR_FORMAT_L8;
    }
    Coord2u dims = {xmax - xmin + 1, ymax - ymin + 1};
    if (dims.x > IMG_CODEC_MAX_SIDE || dims.y > IMG_CODEC_MAX_SIDE)
        return false;
    // A plane row takes at least one byte, so 3 planes of 100 rows need 128 + 300 bytes. The
    // 64-bit product cannot wrap.
    if (bytes < PCX_HEADER + uint64_t(planes) * dims.y + (f == GR_FORMAT_P8 ? PCX_TRAILER : 0))
        return false;
    info->format = f;
    info->dims = dims;
    info->planes = planes;
    return true;
}

// Needs info from a successful DetectPcx on the same range, and room in out for width * height *
// planes bytes. Rows are written packed.
bool ReadPcx(const uint8_t *p, uint32_t bytes, const PcxInfo &info, uint8_t *out, uint32_t *palette) {
    // Stops pixel decoding short of the palette trailer.
    uint64_t end = info.format == GR_FORMAT_P8 ? bytes - PCX_TRAILER : bytes;
    uint64_t pos = PCX_HEADER;
    // Past the end this yields 0, so truncated data fills the rest of the image with zeros and
    // does not fail. It also ends the row loop: a marker with count 0 makes no progress, but a 0
    // byte is one pixel.
    auto next = [&]() -> uint8_t { return pos < end ? p[pos++] : (++pos, 0); };
    const uint32_t planes = info.planes;
    const Coord2u d = info.dims;
    for (uint32_t y = 0; y < d.y; ++y)
        for (uint32_t plane = 0; plane < planes; ++plane) {
            // Planes are stored red first, while pixels in memory have blue first, so plane 0 goes
            // to byte 2 of each pixel.
            uint8_t *row = out + size_t(y) * d.x * planes + (planes - 1 - plane);
            uint32_t x = 0;
            while (x < d.x) {
                uint8_t b = next();
                uint32_t count = 1;
                if (b >= PCX_RUN_FLAG) {
                    count = b & PCX_RUN_MAX;
                    b = next();
                }
                // A run is cut at the row end and the rest dropped: with width 10, a run of 5 at x
                // = 8 writes two pixels.
                for (; count && x < d.x; --count, ++x)
                    row[size_t(x) * planes] = b;
            }
        }
    if (palette && info.format == GR_FORMAT_P8) {
        // The + 1 steps over the signature byte.
        const uint8_t *t = p + bytes - PCX_TRAILER + 1;
        for (uint32_t i = 0; i < 256; ++i)
            palette[i] =
                0xFF000000 | (uint32_t(t[3 * i]) << 16) | (uint32_t(t[3 * i + 1]) << 8) | uint32_t(t[3 * i + 2]);
    }
    return true;
}

// Encodes one plane of one row, with stride stepping over the other channels. Runs never cross
// rows, which matches how ReadPcx cuts them. 100 bytes of 7 become 0xFF 7 and 0xE5 7, runs of 63
// and 37.
void EncodeRow(const uint8_t *src, uint32_t width, uint32_t stride, std::vector<uint8_t> *out) {
    uint32_t x = 0;
    while (x < width) {
        uint8_t v = src[size_t(x) * stride];
        uint32_t run = 1;
        while (x + run < width && run < PCX_RUN_MAX && src[size_t(x + run) * stride] == v)
            ++run;
        // A single value of 192 or more would read as a marker, so it gets a run of one: 200
        // becomes 0xC1 0xC8.
        if (run >= 2 || v >= PCX_RUN_FLAG)
            out->push_back(uint8_t(PCX_RUN_FLAG | run));
        out->push_back(v);
        x += run;
    }
}

// Appends one page to out, so DCX files can chain pages in one buffer. Its refusals come before
// out is touched, and level must hold packed rows.
bool WritePage(const void *level, const uint32_t *palette, GrFormat format, Coord2u dims, std::vector<uint8_t> *out) {
    if (format != GR_FORMAT_RGB888 && format != GR_FORMAT_L8 && format != GR_FORMAT_P8)
        return false;
    if (!dims.x || !dims.y || dims.x > 0x10000 || dims.y > 0x10000)
        return false;
    uint32_t planes = format == GR_FORMAT_RGB888 ? 3 : 1;
    size_t start = out->size();
    // The zero fill also sets the fields not written below, among them the top left corner and
    // byte 64, which DetectPcx requires to be 0.
    out->resize(start + PCX_HEADER, 0);
    uint8_t *h = out->data() + start;
    h[0] = PCX_MANUFACTURER;
    h[1] = PCX_VERSION;
    h[2] = PCX_ENCODING;
    h[3] = 8;
    ImgWrLe16(h + 8, dims.x - 1);
    ImgWrLe16(h + 10, dims.y - 1);
    ImgWrLe16(h + 12, 72);
    ImgWrLe16(h + 14, 72);
    h[65] = uint8_t(planes);
    ImgWrLe16(h + 66, dims.x);
    // DetectPcx tells grey from paletted pages by this value alone, as both have one plane.
    ImgWrLe16(h + 68, format == GR_FORMAT_L8 ? 2 : 1);
    const uint8_t *image = static_cast<const uint8_t *>(level);
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t plane = 0; plane < planes; ++plane)
            EncodeRow(image + size_t(y) * dims.x * planes + (planes - 1 - plane), dims.x, planes, out);
    if (planes == 1) {
        uint8_t trailer[PCX_TRAILER];
        trailer[0] = SIGNATURE2;
        for (uint32_t i = 0; i < 256; ++i) {
            // Grey pages get a ramp, where entry 0x80 is 0x808080; a paletted page without a
            // palette gets black.
            uint32_t c = format == GR_FORMAT_L8 ? i * 0x010101u : (palette ? palette[i] : 0);
            trailer[1 + 3 * i] = uint8_t(c >> 16);
            trailer[2 + 3 * i] = uint8_t(c >> 8);
            trailer[3 + 3 * i] = uint8_t(c);
        }
        // Copies entries 240 to 255 into the header's 16-colour palette. The address is taken from
        // out again because the appended rows may have moved the buffer and left h dangling.
        memcpy(out->data() + start + 16, trailer + 1 + 3 * 240, 48);
        out->insert(out->end(), trailer, trailer + PCX_TRAILER);
    }
    return true;
}

struct DcxInfo {
    PcxInfo page0;
    uint32_t pages;
};

// Accepts the file only if every page passes DetectPcx within its own range. offsets needs room
// for DCX_MAX_PAGES values and may be partly filled on failure; info is written only on success.
bool DetectDcx(const uint8_t *p, uint32_t bytes, DcxInfo *info, uint32_t *offsets) {
    if (!p || bytes <= 11 || ImgRdLe32(p) != DCX_MAGIC)
        return false;
    uint32_t pages = 0;
    // The table ends at a zero offset, or without one when all DCX_MAX_PAGES slots are used.
    while (pages < DCX_MAX_PAGES) {
        // The offset table must lie inside the data.
        if (4 + 4 * uint64_t(pages) + 4 > bytes)
            return false;
        uint32_t off = ImgRdLe32(p + 4 + 4 * pages);
        if (!off)
            break;
        // Strictly rising offsets let each page end where the next begins.
        if (pages && off <= offsets[pages - 1])
            return false;
        offsets[pages++] = off;
    }
    if (!pages)
        return false;
    uint64_t tableEnd = 4 + 4 * uint64_t(pages);
    PcxInfo first{};
    for (uint32_t k = 0; k < pages; ++k) {
        // The last page runs to the end of the data. The exact end matters because a palette
        // trailer is located from it.
        uint64_t start = offsets[k], end = k + 1 < pages ? offsets[k + 1] : bytes;
        if (start < tableEnd || start >= end || end > bytes)
            return false;
        PcxInfo page;
        if (!DetectPcx(p + start, uint32_t(end - start), &page))
            return false;
        if (k == 0) {
            first = page;
            // Image memory holds at most the full chain of page 0's dims.
            if (pages > ImgCodecLevelCount(first.dims))
                return false;
        } else {
            Coord2u want = ImgCodecLevelDims(first.dims, k);
            if (page.format != first.format || page.dims.x != want.x || page.dims.y != want.y)
                return false;
        }
    }
    info->page0 = first;
    info->pages = pages;
    return true;
}

}  // namespace

bool ImgPcxDetect(const void *data, uint32_t bytes, GrFormat *format, Coord2u *dims, uint32_t *levels) {
    PcxInfo info;
    if (!DetectPcx(static_cast<const uint8_t *>(data), bytes, &info))
        return false;
    return ImgCodecReportSingle(info.format, info.dims, format, dims, levels);
}

bool ImgPcxRead(const void *data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                void *const *bits, uint32_t *palette) {
    ASSERT(bits);
    const uint8_t *p = static_cast<const uint8_t *>(data);
    PcxInfo info;
    // Detection is repeated and must agree with the caller's format and size, since bits[0] was
    // sized from those.
    if (!DetectPcx(p, bytes, &info) || info.format != format || info.dims.x != dims.x || info.dims.y != dims.y ||
        levels != 1)
        return false;
    return ReadPcx(p, bytes, info, static_cast<uint8_t *>(bits[0]), palette);
}

bool ImgPcxWrite(const void *const *bits, const uint32_t *palette, GrFormat format, Coord2u dims, uint32_t levels,
                 ImgByteArray *out) {
    ASSERT(bits && out);
    if (levels != 1)
        return false;
    // Built in a local buffer, so a refused page leaves out unchanged.
    std::vector<uint8_t> file;
    if (!WritePage(bits[0], palette, format, dims, &file))
        return false;
    return ImgOutSet(out, file);
}

// Each of format, dims and levels may be null when the caller does not need it.
bool ImgDcxDetect(const void *data, uint32_t bytes, GrFormat *format, Coord2u *dims, uint32_t *levels) {
    DcxInfo info;
    uint32_t offsets[DCX_MAX_PAGES];
    if (!DetectDcx(static_cast<const uint8_t *>(data), bytes, &info, offsets))
        return false;
    if (format)
        *format = info.page0.format;
    if (dims)
        *dims = info.page0.dims;
    if (levels)
        *levels = info.pages;
    return true;
}

// May read fewer levels than the file has, starting from page 0, but not more.
bool ImgDcxRead(const void *data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                void *const *bits, uint32_t *palette) {
    ASSERT(bits);
    const uint8_t *p = static_cast<const uint8_t *>(data);
    DcxInfo info;
    uint32_t offsets[DCX_MAX_PAGES];
    if (!DetectDcx(p, bytes, &info, offsets) || info.page0.format != format || info.page0.dims.x != dims.x ||
        info.page0.dims.y != dims.y || !levels || levels > info.pages)
        return false;
    for (uint32_t k = 0; k < levels; ++k) {
        // Tests against info.pages, not levels: when 2 of 5 pages are read, page 1 still ends at
        // offsets[2] and its trailer is found.
        uint32_t end = k + 1 < info.pages ? offsets[k + 1] : bytes;
        PcxInfo page;
        // The result can be ignored, as DetectDcx has already accepted this same range.
        DetectPcx(p + offsets[k], end - offsets[k], &page);
        // Each paletted page overwrites palette, so the last page read decides its final content.
        ReadPcx(p + offsets[k], end - offsets[k], page, static_cast<uint8_t *>(bits[k]), palette);
    }
    return true;
}

bool ImgDcxWrite(const void *const *bits, const uint32_t *palette, GrFormat format, Coord2u dims, uint32_t levels,
                 ImgByteArray *out) {
    ASSERT(bits && out);
    if (!levels || levels > DCX_MAX_PAGES)
        return false;
    // One extra word, left zero, ends the table unless it is full. Three levels give 4 words, so
    // the first page starts at byte 4 + 16 = 20.
    uint32_t tableWords = levels + (levels < DCX_MAX_PAGES ? 1 : 0);
    std::vector<uint8_t> file(4 + 4 * size_t(tableWords), 0);
    ImgWrLe32(file.data(), DCX_MAGIC);
    for (uint32_t k = 0; k < levels; ++k) {
        // Offsets are stored in 32 bits, so a page that would start beyond that range is refused.
        if (file.size() > 0xFFFFFFFFu)
            return false;
        // The current size is where WritePage will append this page. file.data() is fetched anew
        // each time because the last page may have moved the buffer.
        ImgWrLe32(file.data() + 4 + 4 * k, uint32_t(file.size()));
        if (!WritePage(bits[k], palette, format, ImgCodecLevelDims(dims, k), &file))
            return false;
    }
    return ImgOutSet(out, file);
}
