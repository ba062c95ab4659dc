#include "composite/cpsint.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "composite/testsupport/cpstestparts.h"
#include "const/programmer/constaccount.h"
#include "const/programmer/constcolor.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"

namespace {

constexpr uint32_t SHAPE = 3, TRIM = 2, EMBLEM = 5;
constexpr uint32_t TEAM = 1;
constexpr uint32_t CAPE_SIZE = 256, EMBLEM_SIZE = 64;
constexpr int TOLERANCE = 10;  // per channel: the cape texture is block-compressed

// Cape texels are constant over 8 x 8 blocks, so that the half-size level
// of the block-compressed file keeps them too.
uint32_t CapeTexel(uint32_t cape, uint32_t x, uint32_t y) {
    return CpsTestTexel(cape, x / 8 * 4, y / 8 * 4);
}

bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > TOLERANCE)
            return false;
    return true;
}

class CompositeTabardTest : public CpsWorldTest {
protected:
    void SetUp() override {
        CpsWorldTest::SetUp();
        m_cape = ConstGuildGetTabardShape(SHAPE);
        m_emblem = ConstGuildGetEmblem(EMBLEM).fileId;
        // Shape 0 is the cape of a team colour alone.
        for (uint32_t cape : {m_cape, ConstGuildGetTabardShape(0)})
            CpsTestPutImage(
                cape, CAPE_SIZE, CAPE_SIZE, [cape](uint32_t x, uint32_t y) { return CapeTexel(cape, x, y); },
                GR_FORMAT_DXT5);
        // A trim and an emblem that cover nothing (alpha 0) unless a test
        // writes pictures of its own.
        const auto clear = [](uint32_t, uint32_t) { return 0x00FFFFFFu; };
        CpsTestPutImage(ConstGuildGetTabardPattern(TRIM), CAPE_SIZE, CAPE_SIZE, clear, GR_FORMAT_DXT5);
        CpsTestPutImage(m_emblem, EMBLEM_SIZE, EMBLEM_SIZE, clear, GR_FORMAT_DXT5);
    }
    std::vector<uint32_t> Build(uint32_t resolution, const CompositeTabard *tabard, uint32_t team, uint32_t dims[2]) {
        HGrTexture t = CompositeCreateTabardTexture(resolution);
        CompositeBuildTabardTexture(t, resolution, tabard, team);
        EXPECT_TRUE(CpsTestSettleTextures());
        std::vector<uint32_t> out = CpsTestReadTexture(t, dims);
        GrTextureClose(t);
        return out;
    }
    // Pixels of the coloured cape base that are off.
    uint32_t BaseMismatches(const std::vector<uint32_t> &got, uint32_t cape, uint32_t size, uint32_t level,
                            const float v[5]) {
        uint32_t bad = 0;
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x)
                if (!Near(got[size_t(y) * size + x], CpsTestAdjusted(CapeTexel(cape, x << level, y << level), v)) &&
                    bad++ < 3)
                    ADD_FAILURE() << "(" << x << ", " << y << ") " << std::hex << got[size_t(y) * size + x];
        return bad;
    }
    CompositeTabard Tabard(uint32_t pattern) const {
        return CompositeTabard{0x35, 0x82, 0xC7, SHAPE, TRIM, EMBLEM, pattern};
    }

    uint32_t m_cape = 0, m_emblem = 0;
};

}  // namespace

// A team colour alone colours the cape base with the team's record; at half
// resolution the cape file loses its top level and the texture is halved.
TEST_F(CompositeTabardTest, TeamColourColoursTheCapeBaseAtBothResolutions) {
    const float *team = ConstColorGetTeamColorInfo(TEAM).shift;
    for (uint32_t resolution : {0u, 1u}) {
        SCOPED_TRACE(resolution);
        uint32_t dims[2];
        const std::vector<uint32_t> got = Build(resolution, nullptr, TEAM, dims);
        ASSERT_EQ(dims[0], CAPE_SIZE >> resolution);
        ASSERT_EQ(got.size(), size_t(dims[0]) * dims[1]);
        EXPECT_EQ(BaseMismatches(got, ConstGuildGetTabardShape(0), dims[0], resolution, team), 0u);
    }
}

// Pattern 0 with a trim and an emblem that cover nothing paints the cape
// base in the background colour only. A pattern outside 1-13 (guild data
// from the server) is logged and left off: the same picture. A known
// pattern paints over the base.
TEST_F(CompositeTabardTest, PatternOutOfRangeIsLoggedAndPaintsNoPattern) {
    ConstColorShift background;
    ConstColorGuildGetShiftPacked(Tabard(0).backgroundColor, &background);
    uint32_t dims[2];
    const CompositeTabard plain = Tabard(0);
    const std::vector<uint32_t> base = Build(0, &plain, 0, dims);
    ASSERT_EQ(dims[0], CAPE_SIZE);
    EXPECT_EQ(BaseMismatches(base, m_cape, CAPE_SIZE, 0, background.s), 0u);
    EXPECT_EQ(LogCount(u"out of range"), 0u);

    const CompositeTabard wrong = Tabard(14);
    EXPECT_EQ(Build(0, &wrong, 0, dims), base);
    EXPECT_EQ(LogCount(u"Composite: tabard pattern 14 out of range"), 1u);

    const CompositeTabard patterned = Tabard(3);
    EXPECT_NE(Build(0, &patterned, 0, dims), base);
    EXPECT_EQ(LogCount(u"out of range"), 1u);
}

// The emblem goes at x = (4 floor(w / 6) - 64) / s, y = 0, in the emblem
// colour; the trim, through its mask, in the trim colour.
TEST_F(CompositeTabardTest, EmblemAndTrimArePaintedWhereTheyCover) {
    const uint32_t red = 0xFFF80000, green = 0xFF00FC00;
    CpsTestPutImage(m_emblem, EMBLEM_SIZE, EMBLEM_SIZE, [&](uint32_t, uint32_t) { return red; }, GR_FORMAT_DXT5);
    // The trim covers the bottom rows of the cape only.
    CpsTestPutImage(ConstGuildGetTabardPattern(TRIM), CAPE_SIZE, CAPE_SIZE,
                    [&](uint32_t, uint32_t y) { return y >= 200 ? green : 0x00000000u; }, GR_FORMAT_DXT5);
    const CompositeTabard tabard = Tabard(0);
    ConstColorShift background, emblemColor, trimColor;
    ConstColorGuildGetShiftPacked(tabard.backgroundColor, &background);
    ConstColorGuildGetShiftPacked(tabard.emblemColor, &emblemColor);
    ConstColorGuildGetShiftPacked(tabard.trimColor, &trimColor);
    for (uint32_t resolution : {0u, 1u}) {
        SCOPED_TRACE(resolution);
        uint32_t dims[2];
        const std::vector<uint32_t> got = Build(resolution, &tabard, 0, dims);
        const uint32_t size = CAPE_SIZE >> resolution, x0 = 104 >> resolution, e = EMBLEM_SIZE >> resolution;
        ASSERT_EQ(dims[0], size);
        const auto at = [&](uint32_t x, uint32_t y) { return got[size_t(y) * size + x]; };
        const auto base = [&](uint32_t x, uint32_t y) {
            return CpsTestAdjusted(CapeTexel(m_cape, x << resolution, y << resolution), background.s);
        };
        // Inside the emblem, beside it, and below it.
        EXPECT_TRUE(Near(at(x0 + 2, 2), CpsTestAdjusted(red, emblemColor.s))) << std::hex << at(x0 + 2, 2);
        EXPECT_TRUE(Near(at(x0 + e - 3, e - 3), CpsTestAdjusted(red, emblemColor.s)));
        EXPECT_TRUE(Near(at(x0 - 3, 2), base(x0 - 3, 2)));
        EXPECT_TRUE(Near(at(x0 + e + 2, 2), base(x0 + e + 2, 2)));
        EXPECT_TRUE(Near(at(x0 + 2, e + 2), base(x0 + 2, e + 2)));
        // The trim's rows show the cape coloured in the trim colour.
        const uint32_t ty = (204 >> resolution) + 2;
        EXPECT_TRUE(Near(at(8, ty), CpsTestAdjusted(CapeTexel(m_cape, 8 << resolution, ty << resolution), trimColor.s)))
            << std::hex << at(8, ty);
        EXPECT_TRUE(Near(at(8, ty - 20), base(8, ty - 20)));
    }
}

// The shell's entry draws from the cape's seven words; with neither a team
// colour nor a cape (data from the server) it logs and leaves the texture.
TEST_F(CompositeTabardTest, DrawingFromCapeWordsMatchesTheRecordAndNothingIsRefused) {
    const CompositeTabard tabard = Tabard(3);
    const uint32_t words[7] = {tabard.backgroundColor, tabard.trimColor, tabard.emblemColor, tabard.shape,
                               tabard.trim,            tabard.emblem,    tabard.pattern};
    uint32_t dims[2];
    const std::vector<uint32_t> built = Build(0, &tabard, 0, dims);
    HGrTexture t = CompositeCreateTabardTexture(0);
    EXPECT_TRUE(CompositeDrawTabard(t, 0, 0, words));
    EXPECT_TRUE(CpsTestSettleTextures());
    EXPECT_EQ(CpsTestReadTexture(t, dims), built);
    EXPECT_FALSE(CompositeDrawTabard(t, 0, 0, nullptr));
    EXPECT_EQ(LogCount(u"Composite: tabard without team colour or cape"), 1u);
    GrTextureClose(t);
}
