// The hostile-file corpus: valid files from the project's writers and
// builders, each bent in one way a broken or malicious file could be.
#include "engine/gr/img/imgcodecio.h"
#include "engine/gr/img/testsupport/imgcodecfixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Format, dims and levels go both to the image and to the writer and must agree, since the writer
// reads through the image's level pointers.
Bytes Write(bool (*writer)(const void *const *, const uint32_t *, GrFormat, Coord2u, uint32_t, ImgByteArray *),
            GrFormat f, Coord2u dims, uint32_t levels, uint32_t seed) {
    ImgTestImage img(f, dims, levels);
    ImgTestFillNoise(&img, seed);
    ImgTestFillPalette(&img, seed, true);
    Bytes out;
    // The temporary ImgTestOut copies the written bytes into out when it is destroyed at the end
    // of this statement, so out is filled before the return.
    writer(img.CBits(), img.palette, f, dims, levels, ImgTestOut(out));
    return out;
}

// Takes the file by value, so the caller's valid copy stays unchanged for the next case. The
// caller keeps at + 4 within the file's size.
Bytes Patch32(Bytes b, size_t at, uint32_t v) {
    ImgWrLe32(b.data() + at, v);
    return b;
}
Bytes PatchBe32(Bytes b, size_t at, uint32_t v) {
    ImgWrBe32(b.data() + at, v);
    return b;
}
Bytes PatchBe16(Bytes b, size_t at, uint32_t v) {
    ImgWrBe16(b.data() + at, v);
    return b;
}
Bytes Cut(Bytes b, size_t n) {
    b.resize(n);
    return b;
}

}  // namespace

std::vector<ImgTestHostile> ImgTestHostileCorpus() {
    std::vector<ImgTestHostile> c;
    const char dxt1[4] = {'D', 'X', 'T', '1'};

    // ATEX / DIVU.
    Bytes atex = Write(ImgAtexWriteAtex, GR_FORMAT_DXT1, {8, 8}, 4, 1);
    c.push_back({"atex-under-20-bytes", Cut(ImgTestBuildAtex(ATEX_MAGIC, dxt1, 4, 4, {{0, {1}}}), 19), false});
    c.push_back({"atex-attx-magic", ImgTestBuildAtex(0x58545441, dxt1, 4, 4, {{0, {1, 2}}}), false});
    c.push_back({"atex-zero-width", ImgTestBuildAtex(ATEX_MAGIC, dxt1, 0, 4, {{0, {1, 2}}}), false});
    c.push_back({"atex-zero-height", ImgTestBuildAtex(ATEX_MAGIC, dxt1, 4, 0, {{0, {1, 2}}}), false});
    // A top level of 65535 x 65535 needs 16384 x 16384 blocks of 8 bytes, 2^31 bytes in all,
    // against two words of data.
    c.push_back({"atex-huge-dims", ImgTestBuildAtex(ATEX_MAGIC, dxt1, 65535, 65535, {{0, {1, 2}}}), false});
    {
        Bytes b = ImgTestBuildAtex(ATEX_MAGIC, dxt1, 8, 8, {{0, {1, 2}}});
        b.insert(b.end(), {1, 2, 3, 4});  // a record header cut after 4 bytes
        c.push_back({"atex-record-header-cut", b, false});
    }
    c.push_back({"atex-record-bytes-8", Patch32(atex, 12, 8), false});
    c.push_back({"atex-record-past-end", Patch32(atex, 12, 0x7FFFFFFF), false});
    c.push_back({"atex-flags-32", Patch32(atex, 16, 32), false});
    c.push_back({"atex-cut-in-record", Cut(atex, atex.size() - 1), false});
    c.push_back({"atex-all-flags-tiny-record", ImgTestBuildAtex(ATEX_MAGIC, dxt1, 64, 64, {{31, {0xFFFFFFFF}}}),
                 true});

    // DDS.
    Bytes dds = Write(ImgDdsWrite, GR_FORMAT_DXT5, {16, 16}, 5, 2);
    c.push_back({"dds-zero-width", Patch32(dds, 16, 0), false});
    c.push_back({"dds-huge-width", Patch32(dds, 16, 0x80000000), false});
    c.push_back({"dds-header-size-huge", Patch32(dds, 4, 0xFFFFFFF0), false});
    // This count is expected to read, so the reader has to bound it before using it as a loop or
    // allocation size; a 16 x 16 chain ends after 5 levels.
    c.push_back({"dds-mip-count-huge", Patch32(dds, 28, 0xFFFFFFFF), true});
    c.push_back({"dds-mip-flag-count-0", Patch32(dds, 28, 0), false});
    c.push_back({"dds-cut-level-0", Cut(dds, 128 + 100), false});
    c.push_back({"dds-under-128", Cut(dds, 127), false});
    // 0x200 marks a cube map and 0x7C00 sets five of the six face bits; 0x8000 is left out.
    c.push_back({"dds-cube-missing-face", Patch32(dds, 112, 0x200 | 0x7C00), false});
    // Adding 0x100 changes the second character only, from DXT1 to DYT1.
    c.push_back({"dds-unknown-fourcc", Patch32(dds, 84, 0x31545844 + 0x100), false});

    // BMP.
    Bytes bmp = Write(ImgBmpWriteBmp, GR_FORMAT_RGB888, {7, 5}, 1, 3);
    {
        // Size field 0 says nothing; the pixels are still missing.
        Bytes b = Patch32(Cut(bmp, bmp.size() - 8), 34, 0);
        // The file size field at offset 2 is set to the shortened length, so the missing pixels
        // are the one thing left to reject.
        c.push_back({"bmp-size-0-pixels-missing", Patch32(b, 2, uint32_t(b.size())), false});
    }
    c.push_back({"bmp-header-16", Patch32(bmp, 14, 16), false});
    c.push_back({"bmp-negative-height", Patch32(bmp, 22, 0xFFFFFFFB), false});
    c.push_back({"bmp-zero-width", Patch32(bmp, 18, 0), false});
    // In 32 bits 0xFFFFFFF0 plus the 120 pixel bytes (5 rows of 24) wraps to 104, so a check on
    // the wrapped sum would pass.
    c.push_back({"bmp-offbits-past-end", Patch32(bmp, 10, 0xFFFFFFF0), false});
    c.push_back({"bmp-size-image-huge", Patch32(bmp, 34, 0xFFFFFFF0), false});
    c.push_back({"bmp-rle-runs-past-image", ImgTestBuildBmpRle8(4, 4, {255, 7, 255, 8, 255, 9, 0, 1}), true});
    // The delta moves 255 columns and 255 rows on before a run of 3, so the write position is
    // outside the 4 x 4 image on both axes.
    c.push_back({"bmp-rle-delta-past-image", ImgTestBuildBmpRle8(4, 4, {0, 2, 255, 255, 3, 1, 0, 1}), true});
    // The literal announces 255 bytes, but 12 follow and the image holds 6 pixels, so both source
    // and target need a bound.
    c.push_back({"bmp-rle-literal-past-image",
                 ImgTestBuildBmpRle8(3, 2, {0, 255, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), true});
    c.push_back({"bmp-rle-no-data", ImgTestBuildBmpRle8(300, 200, {}), true});
    {
        Bytes b = ImgTestBuildBmpRle8(4, 4, {4, 1, 0, 0});
        // 0x40000000 entries of 4 bytes make 2^32 bytes, which is 0 in 32-bit arithmetic.
        c.push_back({"bmp-rle-palette-count-huge", Patch32(b, 46, 0x40000000), false});
    }

    // TGA.
    Bytes tga = Write(ImgTgaWrite, GR_FORMAT_RGB888, {9, 9}, 1, 4);
    {
        Bytes b(18, 0);
        b[2] = 10;  // run-length true colour
        b[12] = 8;
        b[14] = 8;
        b[16] = 24;
        for (int i = 0; i < 10; ++i)
            b.insert(b.end(), {0xFF, 1, 2, 3});  // 10 runs of 128 pixels for 64
        c.push_back({"tga-rle-runs-past-image", b, true});
        // Keeps the header and the single packet byte 0xFF: the run's colour is missing, yet the
        // file still counts as readable.
        b.resize(19);
        c.push_back({"tga-rle-data-ends", b, true});
    }
    c.push_back({"tga-footer-offset-inside", Patch32(tga, tga.size() - 26, 20), false});
    c.push_back({"tga-raw-cut", Cut(tga, 18 + 100), false});
    {
        Bytes b = tga;
        b[1] = 1;  // colour map with 300 entries
        ImgWrLe16(b.data() + 5, 300);
        b[7] = 24;
        c.push_back({"tga-map-too-long", b, false});
    }

    // PCX / DCX.
    Bytes pcx = Write(ImgPcxWrite, GR_FORMAT_P8, {6, 6}, 1, 5);
    // 896 is the 128-byte header plus 768 palette bytes, which leaves no room for the marker byte
    // or any pixel data.
    c.push_back({"pcx-p8-896-bytes", Cut(Write(ImgPcxWrite, GR_FORMAT_P8, {1, 1}, 1, 5), 896), false});
    {
        Bytes b = pcx;
        b[b.size() - 769] = 11;
        c.push_back({"pcx-p8-bad-marker", b, false});
    }
    {
        Bytes b = pcx;
        b.insert(b.begin() + 128, {0xFF, 0x11, 0xFF, 0x22});  // runs of 63 in rows of 6
        c.push_back({"pcx-runs-past-row", b, true});
    }
    // One 32-bit write sets xmin to 9 and ymin to 0, while xmax stays 5 for the 6-pixel width.
    c.push_back({"pcx-xmin-above-xmax", Patch32(pcx, 4, 0x00000009), false});
    Bytes dcx = Write(ImgDcxWrite, GR_FORMAT_RGB888, {8, 8}, 4, 6);
    {
        Bytes b = {0xB1, 0x68, 0xDE, 0x3A, 16, 0, 0, 0, 17, 0, 0, 0, 18, 0};
        c.push_back({"dcx-offset-table-past-end", b, false});
    }
    {
        Bytes b(48, 0);
        ImgWrLe32(b.data(), 0x3ADE68B1);
        ImgWrLe32(b.data() + 4, 0x100000);  // the only page starts past the end
        c.push_back({"dcx-page-past-end", b, false});
    }
    c.push_back({"dcx-offsets-not-increasing", Patch32(dcx, 8, 4), false});
    {
        // Four 1x1 pages: more levels than a 1x1 chain has.
        ImgTestImage one(GR_FORMAT_RGB888, {1, 1}, 1);
        Bytes page;
        ImgPcxWrite(one.CBits(), nullptr, GR_FORMAT_RGB888, {1, 1}, 1, ImgTestOut(page));
        Bytes b;
        ImgPutLe32(&b, 0x3ADE68B1);
        // Magic, four offsets and the terminating zero take 4 + 16 + 4 = 24 bytes, so page k
        // starts at 24 + k * page size.
        for (uint32_t k = 0; k < 4; ++k)
            ImgPutLe32(&b, uint32_t(24 + k * page.size()));
        ImgPutLe32(&b, 0);
        for (int k = 0; k < 4; ++k)
            b.insert(b.end(), page.begin(), page.end());
        c.push_back({"dcx-pages-past-chain", b, false});
    }

    // PSD.
    Bytes psd = Write(ImgPsdWrite, GR_FORMAT_ARGB8888, {5, 4}, 1, 7);
    Bytes grey = Write(ImgPsdWrite, GR_FORMAT_L8, {5, 4}, 1, 8);
    c.push_back({"psd-grey-zero-channels", PatchBe16(grey, 12, 0), false});
    c.push_back({"psd-grey-three-channels-one-plane", PatchBe16(grey, 12, 3), true});
    c.push_back({"psd-rgb-56-channels", PatchBe16(psd, 12, 56), true});
    c.push_back({"psd-rgb-two-channels", PatchBe16(psd, 12, 2), false});
    // With an empty colour data section at 26, the next section's length is at 30, the compression
    // field at 38 and the planes start at 40.
    c.push_back({"psd-section-past-end", PatchBe32(psd, 30, 0xFFFFFFF0), false});
    c.push_back({"psd-color-data-past-end", PatchBe32(psd, 26, 0x7FFFFFFF), false});
    c.push_back({"psd-unknown-compression", PatchBe16(psd, 38, 2), false});
    c.push_back({"psd-raw-planes-cut", Cut(psd, psd.size() - 1), false});
    c.push_back({"psd-zero-height", PatchBe32(psd, 14, 0), false});
    {
        Bytes b = Write(ImgPsdWrite, GR_FORMAT_P8, {4, 4}, 1, 9);
        // 0x2FF is 767, one byte less than the 768 of a 256-entry RGB palette.
        c.push_back({"psd-indexed-palette-short", PatchBe32(b, 26, 0x2FF), false});
    }
    {
        std::vector<std::vector<uint8_t>> planes(1, std::vector<uint8_t>(6 * 3, 0x42));
        Bytes b = ImgTestBuildPsdRle(1, 1, 6, 3, planes);
        c.push_back({"psd-rle-valid", b, true});
        // Three big-endian 2-byte row counts fill offsets 40 to 45, and the packed rows start at
        // 46.
        Bytes row = PatchBe16(b, 40, 1);  // first row's count too short
        c.push_back({"psd-rle-row-count-short", row, false});
        // Keeps 3 of the table's 6 bytes, so it ends inside the second count.
        Bytes table = Cut(b, 40 + 3);
        c.push_back({"psd-rle-table-cut", table, false});
        Bytes over = b;
        over[40 + 6] = 0x80;  // a run of 129 in a row of 6
        c.push_back({"psd-rle-run-past-row", over, false});
    }
    return c;
}
