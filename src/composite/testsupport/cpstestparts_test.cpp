/*
 * Checks the composite test world against the code that reads it. The first test writes a world,
 * loads its data file and follows the ids from lists to entries to files, decoding each texture
 * and comparing size and one texel with what the writer promises. The second needs no archive: it
 * compares the constant blit layout with the texture sizes the world uses. A failure here means
 * that other tests built on this world rest on wrong data.
 */
#include "composite/testsupport/cpstestparts.h"

#include <gtest/gtest.h>

#include "base/os/exe/exefileq.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "composite/data/cpsdata.h"
#include "const/tool/constcomposite.h"
#include "engine/gr/grimage.h"
#include "engine/model/testsupport/mdlarchivetest.h"

#include <algorithm>

namespace {

// Loads an archive image through its file id and returns level 0 as ARGB, with its size in dims. A
// file that fails to load gives an empty vector and no failure of its own; the caller's size check
// catches it, as its dims start at zero.
std::vector<uint32_t> Decode(uint32_t fileId, Coord2u *dims) {
    char16_t path[3] = {};
    BuildArchiveFilePath(fileId, path);
    ImgBits bits = nullptr;
    GrFormat format = GR_FORMATS;
    uint32_t levels = 0;
    if (!GrImageLoad(path, &bits, nullptr, &format, dims, &levels))
        return {};
    EXPECT_EQ(format, GR_FORMAT_ARGB8888);
    // The world's textures carry a full mip chain, down to the smallest level.
    EXPECT_EQ(levels, GrImageCalcLevelCount(*dims));
    const auto *p = static_cast<const uint32_t *>(bits[0]);
    std::vector<uint32_t> out(p, p + dims->x * dims->y);
    GrImageFree(bits);
    return out;
}

}  // namespace

// The world's data file names what the fixture wrote, and every file it
// names is in the archive with the texels and sizes the header promises.
TEST(CompositeTestWorld, DataFileNamesEveryWrittenFile) {
    CRtlTestArchive archive;
    archive.Open("kscpsworld");
    const CpsTestWorld w = CpsTestPutWorld();
    ASSERT_TRUE(CompositeDataLoad(w.dataFileId));
    uint32_t count = 0;
    for (uint32_t row = 0; row < CPS_TEST_ROWS; ++row)
        for (uint32_t p = 0; p < COMPOSITE_PROFESSIONS; ++p) {
            const uint16_t *ids = CompositeDataGetList(COMPOSITE_TYPE_FACE_SEX1, row, p, &count);
            // The default world has two choices per face type, listed in the order they were made,
            // so ids[1] is the second face of sex 1.
            ASSERT_EQ(count, 2u);
            EXPECT_EQ(ids[1], w.face[1][1].id);
            // Body types are 3 to 6, one for each entry of body, so type 6 holds body[3].
            ids = CompositeDataGetList(6, row, p, &count);
            ASSERT_EQ(count, 1u);
            EXPECT_EQ(ids[0], w.body[3].id);
        }
    for (const CpsTestPart *part : w.Parts()) {
        const CompositeDataEntry *e = CompositeDataGetEntry(part->id);
        ASSERT_NE(e, nullptr);
        // The shift binds tighter than the mask: the word is moved down first and then cut to the
        // six bits of the class.
        EXPECT_EQ(e->word >> COMPOSITE_WORD_CLASS_SHIFT & 0x3F, part->type);
        for (uint32_t sex = 0; sex < 2; ++sex) {
            // Each sex has a run of five slots: the geometry file, then the four textures, hence
            // base + 1 + t below.
            const uint32_t base = sex ? COMPOSITE_SLOT_GEOMETRY_SEX1 : COMPOSITE_SLOT_GEOMETRY_SEX0;
            EXPECT_EQ(e->file[base], part->geometry[sex]);
            if (part->geometry[sex]) {
                EXPECT_FALSE(MdlTestReadStream(part->geometry[sex], MDL_STREAM_EXPANDED).empty());
            }
            for (uint32_t t = 0; t < 4; ++t) {
                EXPECT_EQ(e->file[base + 1 + t], part->texture[sex][t]);
                // A zero id marks a texture slot the part was made without, so there is no file to
                // decode.
                if (!part->texture[sex][t])
                    continue;
                for (uint32_t res = 0; res < 2; ++res) {
                    Coord2u dims{};
                    // The half-resolution file has the id after the full one. Its texels are
                    // computed from its own id, so it is not a scaled copy, and the expected texel
                    // must use f with res added.
                    const uint32_t f = part->texture[sex][t] + res;
                    const std::vector<uint32_t> texels = Decode(f, &dims);
                    uint32_t want[2];
                    CpsTestTextureDims(t, res, want);
                    ASSERT_EQ(dims.x, want[0]);
                    ASSERT_EQ(dims.y, want[1]);
                    // Rows are stored one after another, so this is x 7, y 5.
                    EXPECT_EQ(texels[dims.x * 5 + 7], CpsTestTexel(f, 7, 5));
                    EXPECT_EQ(CpsTestIsMaskFile(f), t == 1 || t == 3);
                }
            }
        }
    }
    EXPECT_EQ(CompositeDataGetEntry(w.itemModel.id)->file[COMPOSITE_SLOT_ITEM_MODEL], w.itemModelFile);
    EXPECT_EQ(CompositeDataGetEntry(w.itemNoGeometry.id)->file[0], 0u);
    EXPECT_NE(CompositeDataGetEntry(w.itemDev.id)->word & COMPOSITE_WORD_DEV, 0u);
    EXPECT_NE(CompositeDataGetEntry(w.itemOverlay.id)->word & COMPOSITE_WORD_OVERLAY, 0u);
    EXPECT_EQ(CompositeDataGetEntry(w.itemOtherProfession.id)->word >> COMPOSITE_WORD_PROFESSION_SHIFT & 0xF,
              CPS_TEST_OTHER_PROFESSION);
    CompositeDataFree();
    // Finishes queued file tasks before the archive goes out of scope.
    ExeFileTaskDrain();
}

// The world's texture sizes rest on the layout: for every profession, sex
// and component the regions of blit ids 0 and 1 span the packed picture's
// size, lie inside the blit texture on 8-texel steps (so that halved they
// stay on 4 x 4 blocks), and components do not overlap.
TEST(CompositeTestWorld, LayoutRegionsFitThePartTextures) {
    for (uint32_t p = 0; p < COMPOSITE_PROFESSIONS; ++p)
        for (uint32_t sex = 0; sex < 2; ++sex)
            for (uint32_t blitId = 0; blitId < 2; ++blitId) {
                const ConstCompositeSize size = ConstCompositeGetBlitSize(blitId);
                // One byte for each texel of the blit texture, naming the component that covers
                // it; 0xFF means none yet. It starts afresh for each profession, sex and blit id,
                // since regions of different layouts may well coincide.
                std::vector<uint8_t> owner(size_t(size.width) * size.height, 0xFF);
                for (uint32_t c = 0; c < COMPOSITE_COMPONENTS; ++c) {
                    SCOPED_TRACE(testing::Message() << p << " " << sex << " " << blitId << " " << c);
                    uint32_t count = 0;
                    const ConstCompositeEntry *r = ConstCompositeGetEntries(p, sex, blitId, c, &count);
                    ASSERT_GT(count, 0u);
                    // An inside-out box: the first region sets all four edges, and the check above
                    // makes sure there is one.
                    uint32_t x0 = ~0u, y0 = ~0u, x1 = 0, y1 = 0;
                    for (uint32_t i = 0; i < count; ++i) {
                        // The combined value has a low bit set when any of the four has one. 24
                        // and 40 give 56, a multiple of 8, while 24 and 12 give 28, which leaves
                        // 4.
                        EXPECT_EQ((r[i].x | r[i].y | r[i].width | r[i].height) % 8, 0);
                        // These two end the test rather than go on, as the loops below would write
                        // past the end of owner.
                        ASSERT_LE(uint32_t(r[i].x) + r[i].width, size.width);
                        ASSERT_LE(uint32_t(r[i].y) + r[i].height, size.height);
                        x0 = std::min<uint32_t>(x0, r[i].x);
                        y0 = std::min<uint32_t>(y0, r[i].y);
                        x1 = std::max<uint32_t>(x1, r[i].x + r[i].width);
                        y1 = std::max<uint32_t>(y1, r[i].y + r[i].height);
                        for (uint32_t y = r[i].y; y < uint32_t(r[i].y) + r[i].height; ++y)
                            for (uint32_t x = r[i].x; x < uint32_t(r[i].x) + r[i].width; ++x) {
                                uint8_t &o = owner[size_t(y) * size.width + x];
                                // Regions of the same component may overlap each other; a texel
                                // held by another component fails.
                                EXPECT_TRUE(o == 0xFF || o == c);
                                o = uint8_t(c);
                            }
                    }
                    uint32_t dims[2];
                    // Blit id 1 is compared with texture slot 0, which has the armour size, and
                    // blit id 0 with slot 2, which has the skin size, both at full resolution.
                    CpsTestTextureDims(blitId ? 0 : 2, 0, dims);
                    EXPECT_EQ(x1 - x0, dims[0]);
                    EXPECT_EQ(y1 - y0, dims[1]);
                }
            }
}
