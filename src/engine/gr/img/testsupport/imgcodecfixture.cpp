/*
 * Supplies the image codec tests with input and with decoders to compare against. It fills images
 * and palettes from seeded generators, decodes DXT blocks with plain code of its own, offers a
 * file to the codecs until one accepts it, and assembles small ATEX, BMP, PSD and TGA files in
 * memory. The builders do not check their arguments, so callers must pass pixel buffers as large
 * as the sizes they state.
 */
#include "engine/gr/img/testsupport/imgcodecfixture.h"

#include <cstring>
#include <new>

#include "engine/gr/img/imgcodecio.h"

// ptrs points into the buffers of data, so a level must not be resized later. It has one entry
// more than there are levels, and that one stays null.
ImgTestImage::ImgTestImage(GrFormat f, Coord2u d, uint32_t l) : format(f), dims(d), levels(l) {
    data.resize(l);
    ptrs.resize(l + 1, nullptr);
    for (uint32_t i = 0; i < l; ++i) {
        data[i].assign(size_t(ImgCodecLevelSize(f, d, i)), 0);
        ptrs[i] = data[i].data();
    }
}

void ImgTestFillNoise(ImgTestImage *img, uint32_t seed) {
    ImgTestRand r(seed);
    for (auto &level : img->data)
        for (auto &b : level)
            b = r.Byte();
}

void ImgTestFillPalette(ImgTestImage *img, uint32_t seed, bool opaque) {
    ImgTestRand r(seed);
    for (uint32_t i = 0; i < 256; ++i)
        img->palette[i] = (opaque ? 0xFF000000u : (r.Word() & 0xFF000000u)) | (r.Word() & 0xFFFFFF);
}

namespace {

uint32_t Expand565(uint32_t c) {
    uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return ((8 * r + r / 4) << 16) | ((4 * g + g / 16) << 8) | (8 * b + b / 4);
}

// Blends channel by channel, rounding to nearest: 255 and 0 at 2 to 1 give (510 + 1) / 3 = 170.
// The weights must add up to div, or a channel could spill into the next.
uint32_t Mix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb, uint32_t div) {
    uint32_t out = 0;
    for (int s = 0; s < 24; s += 8) {
        uint32_t ca = (a >> s) & 0xFF, cb = (b >> s) & 0xFF;
        out |= ((wa * ca + wb * cb + div / 2) / div) << s;
    }
    return out;
}

void DecodeColor(const uint8_t *half, bool dxt1, uint32_t rgb[16], bool transparent[16]) {
    uint32_t cw = ImgRdLe32(half), iw = ImgRdLe32(half + 4);
    uint32_t c0 = cw & 0xFFFF, c1 = cw >> 16;
    uint32_t e0 = Expand565(c0), e1 = Expand565(c1);
    uint32_t pal[4] = {e0, e1, 0, 0};
    // In DXT1 the order of the endpoints picks the mode: c0 above c1 gives two blends at thirds,
    // otherwise there is one midpoint and index 3 is transparent.
    if (c0 > c1) {
        pal[2] = Mix(e0, e1, 2, 1, 3);
        pal[3] = Mix(e0, e1, 1, 2, 3);
    } else {
        pal[2] = pal[3] = Mix(e0, e1, 1, 1, 2);
    }
    for (int i = 0; i < 16; ++i) {
        uint32_t idx = (iw >> (2 * i)) & 3;
        transparent[i] = dxt1 && c0 <= c1 && idx == 3;
        // Transparent pixels get colour 0, so blocks that differ only in a hidden colour compare
        // equal.
        rgb[i] = transparent[i] ? 0 : pal[idx];
    }
}

void DecodeAlpha8(const uint8_t *half, uint32_t alpha[16]) {
    uint32_t a0 = half[0], a1 = half[1];
    // The six bytes are joined into one 48-bit number, lowest byte first, because 3-bit indices
    // straddle byte borders: pixel 2 uses bits 6 to 8.
    uint64_t idx = 0;
    for (int i = 0; i < 6; ++i)
        idx |= uint64_t(half[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) {
        uint32_t k = uint32_t(idx >> (3 * i)) & 7;
        uint32_t a;
        // With a0 above a1 there are six blends between the endpoints: 255 and 0 at k = 2 give (6
        // * 255 + 3) / 7 = 219. Otherwise there are four, and k = 6 and 7 mean 0 and 255.
        if (k == 0)
            a = a0;
        else if (k == 1)
            a = a1;
        else if (a0 > a1)
            a = ((8 - k) * a0 + (k - 1) * a1 + 3) / 7;
        else if (k == 6)
            a = 0;
        else if (k == 7)
            a = 255;
        else
            a = ((6 - k) * a0 + (k - 1) * a1 + 2) / 5;
        alpha[i] = a;
    }
}

}  // namespace

// Puts alpha in the top byte above RGB. The 16-byte formats keep their alpha half first and the
// colour half at offset 8.
void ImgTestDecodeBlock(GrFormat format, const uint8_t *block, uint32_t pixels[16]) {
    uint32_t rgb[16] = {}, alpha[16];
    bool transparent[16] = {};
    for (int i = 0; i < 16; ++i)
        alpha[i] = 255;
    if (format == GR_FORMAT_DXT1) {
        DecodeColor(block, true, rgb, transparent);
        for (int i = 0; i < 16; ++i)
            alpha[i] = transparent[i] ? 0 : 255;
    } else {
        if (format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3) {
            uint64_t v = uint64_t(ImgRdLe32(block)) | (uint64_t(ImgRdLe32(block + 4)) << 32);
            for (int i = 0; i < 16; ++i)
                alpha[i] = uint32_t((v >> (4 * i)) & 15) * 17;
        } else {
            DecodeAlpha8(block, alpha);
        }
        // A DXTA block ends after 8 bytes, so reading a colour half would run into the next block.
        // Its colour stays 0.
        if (format != GR_FORMAT_DXTA)
            DecodeColor(block + 8, false, rgb, transparent);
    }
    for (int i = 0; i < 16; ++i)
        pixels[i] = (alpha[i] << 24) | rgb[i];
}

// Compares decoded pixels and not bytes, so two encodings of the same picture count as equal. With
// zero blocks the answer is true.
bool ImgTestSameBlocks(GrFormat format, const uint8_t *a, const uint8_t *b, uint32_t blocks) {
    uint32_t bb = (format == GR_FORMAT_DXT1 || format == GR_FORMAT_DXTA) ? 8 : 16;
    for (uint32_t i = 0; i < blocks; ++i) {
        uint32_t pa[16], pb[16];
        ImgTestDecodeBlock(format, a + i * bb, pa);
        ImgTestDecodeBlock(format, b + i * bb, pb);
        if (memcmp(pa, pb, sizeof(pa)) != 0)
            return false;
    }
    return true;
}

// The first codec to detect the file decides the result. *readOk tells whether its read succeeded;
// if no codec matches it is false and *out is untouched.
ImgTestKind ImgTestDecodeAny(const std::vector<uint8_t> &file, ImgTestImage *out, bool *readOk) {
    using Detect = bool (*)(const void *, uint32_t, GrFormat *, Coord2u *, uint32_t *);
    using Read = bool (*)(const void *, uint32_t, GrFormat, Coord2u, uint32_t, void *const *, uint32_t *);
    struct Codec {
        ImgTestKind kind;
        Detect detect;
        Read read;
    };
    // TGA has to stay last: its detection rests on plausible header fields and not on a leading
    // signature, so it could claim files of other kinds.
    static const Codec s_codecs[] = {
        {IMG_TEST_ATEX, ImgAtexDetect, ImgAtexRead},
        {IMG_TEST_DDS,
         [](const void *d, uint32_t n, GrFormat *f, Coord2u *dims, uint32_t *l) {
             return ImgDdsDetect(d, n, f, dims, l, nullptr);
         },
         ImgDdsRead},
        {IMG_TEST_BMP, ImgBmpDetect, ImgBmpRead},
        {IMG_TEST_DCX, ImgDcxDetect, ImgDcxRead},
        {IMG_TEST_PCX, ImgPcxDetect, ImgPcxRead},
        {IMG_TEST_PSD, ImgPsdDetect, ImgPsdRead},
        {IMG_TEST_TGA, ImgTgaDetect, ImgTgaRead},
    };
    *readOk = false;
    // An exact-size copy, so that a read past the end shows under ASan.
    std::vector<uint8_t> copy(file);
    const void *data = copy.empty() ? nullptr : copy.data();
    for (const Codec &c : s_codecs) {
        GrFormat f;
        Coord2u dims;
        uint32_t levels;
        if (!c.detect(data, uint32_t(copy.size()), &f, &dims, &levels))
            continue;
        // Rebuilt in place, so *out must be a live object, and whatever it held is lost.
        out->~ImgTestImage();
        new (out) ImgTestImage(f, dims, levels);
        // Other formats get a null palette, so ImgTgaRead skips a colour map that comes with
        // true-colour pixels.
        bool paletted = (ImgCodecFmtFlags(f) & IMG_FMT_PALETTED) != 0;
        *readOk = c.read(data, uint32_t(copy.size()), f, dims, levels, out->Bits(), paletted ? out->palette : nullptr);
        return c.kind;
    }
    return IMG_TEST_NONE;
}

std::vector<uint8_t> ImgTestBuildAtex(uint32_t magic, const char fourCc[4], uint32_t width, uint32_t height,
                                      const std::vector<ImgTestAtexLevel> &levels) {
    std::vector<uint8_t> out;
    ImgPutLe32(&out, magic);
    out.insert(out.end(), fourCc, fourCc + 4);
    ImgPutLe16(&out, width);
    ImgPutLe16(&out, height);
    for (const auto &l : levels) {
        // The size field counts itself and the flags: three words give 8 + 12 = 20.
        ImgPutLe32(&out, uint32_t(8 + 4 * l.words.size()));
        ImgPutLe32(&out, l.flags);
        for (uint32_t w : l.words)
            ImgPutLe32(&out, w);
    }
    return out;
}

std::vector<uint8_t> ImgTestBuildBmpRle8(uint32_t width, uint32_t height, const std::vector<uint8_t> &stream) {
    std::vector<uint8_t> out(1078, 0);
    uint8_t *p = out.data();
    ImgWrLe16(p, 0x4D42);
    ImgWrLe32(p + 10, 1078);
    ImgWrLe32(p + 14, 40);
    ImgWrLe32(p + 18, width);
    ImgWrLe32(p + 22, height);
    ImgWrLe16(p + 26, 1);
    ImgWrLe16(p + 28, 8);
    ImgWrLe32(p + 30, 1);
    ImgWrLe32(p + 34, uint32_t(stream.size()));
    ImgWrLe32(p + 46, 256);
    for (uint32_t i = 0; i < 256; ++i)
        p[54 + 4 * i] = p[55 + 4 * i] = p[56 + 4 * i] = uint8_t(i);
    out.insert(out.end(), stream.begin(), stream.end());
    // Goes through out.data() because the insert may have moved the buffer p points to, and comes
    // last so that the size covers the stream.
    ImgWrLe32(out.data() + 2, uint32_t(out.size()));
    return out;
}

namespace {

// Codes one row. Runs of 3 to 128 become a header of 257 - run and one byte; shorter ones stay in
// literals. 5 5 5 7 8 8 gives 254 5, then 2 7 8 8. The header 128 never comes out of here.
void PackBits(const uint8_t *row, uint32_t width, std::vector<uint8_t> *out) {
    uint32_t x = 0;
    while (x < width) {
        uint32_t run = 1;
        while (x + run < width && run < 128 && row[x + run] == row[x])
            ++run;
        if (run >= 3) {
            out->push_back(uint8_t(257 - run));
            out->push_back(row[x]);
            x += run;
            continue;
        }
        // The run at x is shorter than 3, so at least one byte is taken and n - 1 does not
        // underflow.
        uint32_t n = 0;
        while (x + n < width && n < 128) {
            uint32_t r = 1;
            while (x + n + r < width && r < 3 && row[x + n + r] == row[x + n])
                ++r;
            if (r >= 3)
                break;
            ++n;
        }
        out->push_back(uint8_t(n - 1));
        out->insert(out->end(), row + x, row + x + n);
        x += n;
    }
}

}  // namespace

std::vector<uint8_t> ImgTestBuildPsdRle(uint32_t mode, uint32_t channels, uint32_t width, uint32_t height,
                                        const std::vector<std::vector<uint8_t>> &planes, uint32_t noOps) {
    std::vector<uint8_t> out;
    ImgPutBe32(&out, 0x38425053);
    ImgPutBe16(&out, 1);
    out.insert(out.end(), 6, 0);
    ImgPutBe16(&out, channels);
    ImgPutBe32(&out, height);
    ImgPutBe32(&out, width);
    ImgPutBe16(&out, 8);
    ImgPutBe16(&out, mode);
    if (mode == 2) {
        ImgPutBe32(&out, 768);
        for (int c = 0; c < 3; ++c)
            for (uint32_t i = 0; i < 256; ++i)
                out.push_back(uint8_t(i));
    } else {
        ImgPutBe32(&out, 0);
    }
    ImgPutBe32(&out, 0);
    ImgPutBe32(&out, 0);
    ImgPutBe16(&out, 1);
    // The lengths of all rows go ahead of the row data, so both are gathered before either is
    // written.
    std::vector<uint8_t> rows;
    std::vector<uint32_t> counts;
    for (const auto &plane : planes)
        for (uint32_t y = 0; y < height; ++y) {
            // 128 is a PackBits no-op. The bit of value 2 in noOps puts one before each row, the
            // bit of value 1 one after, and the row's length counts them.
            size_t before = rows.size();
            if (noOps & 2)
                rows.push_back(128);
            PackBits(plane.data() + size_t(y) * width, width, &rows);
            if (noOps & 1)
                rows.push_back(128);
            counts.push_back(uint32_t(rows.size() - before));
        }
    for (uint32_t c : counts)
        ImgPutBe16(&out, c);
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

// Takes an image stored top row first, left to right, and writes it in the order the descriptor
// asks for. With 4 by 3 pixels and descriptor 0, the first pixel written comes from byte (2 * 4 +
// 0) * 3 = 24.
std::vector<uint8_t> ImgTestBuildTga24(uint32_t width, uint32_t height, uint32_t descriptor,
                                       const std::vector<uint8_t> &image, bool footer) {
    std::vector<uint8_t> out(18, 0);
    out[2] = 2;
    ImgWrLe16(out.data() + 12, width);
    ImgWrLe16(out.data() + 14, height);
    out[16] = 24;
    out[17] = uint8_t(descriptor);
    bool topDown = descriptor & 0x20, rtl = descriptor & 0x10;
    for (uint32_t r = 0; r < height; ++r)
        for (uint32_t c = 0; c < width; ++c) {
            uint32_t y = topDown ? r : height - 1 - r;
            uint32_t x = rtl ? width - 1 - c : c;
            const uint8_t *px = image.data() + (size_t(y) * width + x) * 3;
            out.insert(out.end(), px, px + 3);
        }
    if (footer) {
        out.insert(out.end(), 8, 0);
        const char sig[] = "TRUEVISION-XFILE.";
        out.insert(out.end(), sig, sig + 18);
    }
    return out;
}
