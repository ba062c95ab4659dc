// The figure world drawn on the OpenGL back-end as the composite builds a
// character: every body part merged onto the skeleton, seen from the side.
// Two frames of the walk differ where the legs are; a sword linked at the
// right hand's point shows its blade at the hand.
#include "composite/write/cpsworldwrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdlapi.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlpixtest.h"

namespace {

constexpr uint32_t W = 192, H = 192;
constexpr uint32_t BACKGROUND = 0xFF000000;
constexpr uint32_t STILL = MODEL_CREATE_NO_SOUNDS | MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_FORCE_LOD0 |
                           MODEL_CREATE_NO_FADE_IN;
// The figure stands with its feet at FEET, twice its size, facing +x.
constexpr float SCALE = 2;
constexpr float FEET[3] = {80, 16, 100};

class CpsWorldPixelTest : public MdlTestGlFixture {
protected:
    CpsWorldPixelTest() : MdlTestGlFixture(W, H, 200, "kscpsworldpixels") {}
    void SetUp() override {
        MdlTestGlFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        CpsWorldOptions options;
        options.figure = true;
        std::vector<CpsWorldFile> files;
        m_world = CpsWorldWrite(options, &files);
        for (const CpsWorldFile &f : files)
            MdlTestWriteStream(f.fileId, f.stream, f.bytes);
    }
    HModel Keep(HModel h) {
        m_models.push_back(h);
        return h;
    }
    HModel Figure() {
        const HModel h = Keep(ModelCreateFromSkeleton(MdlTestArchivePath(m_world.skeletonFile).c_str(), FEET,
                                                       STILL, nullptr));
        std::vector<uint32_t> parts = {m_world.face[0][0].geometry[0], m_world.hair[0][0].geometry[0]};
        for (const CpsWorldPart &p : m_world.body)
            parts.push_back(p.geometry[0]);
        ModelSetCompositePartIds(h, uint32_t(parts.size()), parts.data(), nullptr);
        // The placement's forward and up in the game's axes: the figure's
        // front (+y) to the view's +x, its height (-z) to the view's +y.
        const float forward[3] = {0, 0, 1}, up[3] = {1, 0, 0};
        ModelSetPositionEx(h, FEET, forward, up);
        ModelSetScale(h, SCALE);
        MdlTestPrepareTextures(h);
        return h;
    }
    std::vector<uint32_t> UpdateAndDraw(HModel h, float seconds) {
        TArray<HGrModel> list;
        ModelUpdate(h, seconds, &list, 0);
        std::vector<uint32_t> pixels = MdlTestDrawList(m_device, W, H, BACKGROUND, list.Count(), list.Ptr());
        list.Free();
        return pixels;
    }
    // World y of pixel row `row` (0 the top).
    static float RowY(uint32_t row) { return float(H - row); }

    CpsWorld m_world;
};

bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

TEST_F(CpsWorldPixelTest, TwoFramesOfTheWalkDifferWhereTheLegsAre) {
    const HModel h = Figure();
    ASSERT_EQ(ModelHasGeometry(h), 1u);
    ModelSetSequence(h, CPS_WORLD_SEQ_WALK, 0);
    // The left foot lands at 0.2 s, the right at 0.7 s: the legs have
    // changed places.
    const std::vector<uint32_t> a = UpdateAndDraw(h, 0.2f);
    const std::vector<uint32_t> b = UpdateAndDraw(h, 0.5f);
    const float legsTop = FEET[1] + 36 * SCALE, chestBottom = FEET[1] + 44 * SCALE;
    uint32_t drawn = 0, legs = 0, above = 0;
    for (uint32_t i = 0; i < W * H; ++i) {
        drawn += a[i] != BACKGROUND;
        const float y = RowY(i / W);
        if (a[i] == b[i])
            continue;
        if (y < legsTop)
            ++legs;
        else if (y > chestBottom + 16 * SCALE)  // above the swinging hands
            ++above;
    }
    EXPECT_GT(drawn, 2000u) << "the figure is drawn";
    EXPECT_GT(legs, 200u) << "the legs move";
    // The head and shoulders stay nearly where they were.
    EXPECT_LT(above, legs / 4);
}

TEST_F(CpsWorldPixelTest, TheSwordLinkedAtTheRightHandShowsItsBladeThere) {
    const HModel h = Figure();
    ASSERT_EQ(ModelHasGeometry(h), 1u);
    const CpsWorldHeldItem *sword = CpsWorldStartingWeapon(m_world, CPS_WORLD_PROFESSION);
    ASSERT_NE(sword, nullptr);
    const float origin[3] = {0, 0, 0};
    const HModel item = Keep(ModelCreateEx(MdlTestArchivePath(sword->fileId).c_str(), origin, STILL, nullptr));
    ASSERT_EQ(ModelHasGeometry(item), 1u);
    MdlTestPrepareTextures(item);
    // As the composite links a held item of the sword's type.
    ModelLink(h, CPS_WORLD_POINT_RIGHT_HAND, item, 0);
    ModelSetSequence(h, CPS_WORLD_SEQ_IDLE, 0);
    const std::vector<uint32_t> frame = UpdateAndDraw(h, 0.25f);

    TArray<MathVec3> points, directions;
    ModelGetActionPoints(h, CPS_WORLD_POINT_RIGHT_HAND, &points, &directions);
    ASSERT_EQ(points.Count(), 1u);
    const MathVec3 hand = points[0];
    points.Free();
    directions.Free();

    // The point is in the right palm: at the hanging hand's height, by the
    // figure's side.
    EXPECT_NEAR(hand.y, FEET[1] + 28 * SCALE, 4 * SCALE);
    EXPECT_NEAR(hand.x, FEET[0], 8 * SCALE);
    uint32_t blade = 0;
    float nearest = 1e9f, farthest = 0, sumX = 0;
    for (uint32_t i = 0; i < W * H; ++i) {
        if (!Near(frame[i], CPS_WORLD_BLADE_COLOUR, 24))
            continue;
        ++blade;
        const float x = float(i % W), y = RowY(i / W);
        const float d = std::hypot(x - hand.x, y - hand.y);
        nearest = std::min(nearest, d);
        farthest = std::max(farthest, d);
        sumX += x;
    }
    ASSERT_GT(blade, 40u) << "the blade is drawn";
    // The blade starts past the guard, a few units from the palm, and
    // reaches no further than its length; it points forward (+x).
    EXPECT_LT(nearest, 8 * SCALE) << hand.x << ' ' << hand.y;
    EXPECT_LT(farthest, 30 * SCALE);
    EXPECT_GT(sumX / float(blade), hand.x);
}

// Each creature drawn from the side, at rest: it stands on its feet within
// its cylinder's height and is longer than it is tall; two frames of its
// walk differ at its feet.
TEST_F(CpsWorldPixelTest, EachCreatureStandsLongerThanTallAndWalksOnItsLegs) {
    for (uint32_t k = 0; k < CPS_WORLD_CREATURES; ++k) {
        const CpsWorldCreature &c = m_world.creatures[k];
        const HModel h = Keep(ModelCreateEx(MdlTestArchivePath(c.fileId).c_str(), FEET, STILL, nullptr));
        ASSERT_EQ(ModelHasGeometry(h), 1u) << k;
        const float forward[3] = {0, 0, 1}, up[3] = {1, 0, 0};
        ModelSetPositionEx(h, FEET, forward, up);
        ModelSetScale(h, SCALE);
        MdlTestPrepareTextures(h);
        const std::vector<uint32_t> rest = UpdateAndDraw(h, 0.01f);
        uint32_t x0 = W, x1 = 0, y0 = H, y1 = 0, drawn = 0;
        for (uint32_t i = 0; i < W * H; ++i) {
            if (rest[i] == BACKGROUND)
                continue;
            ++drawn;
            x0 = std::min(x0, i % W);
            x1 = std::max(x1, i % W);
            y0 = std::min(y0, i / W);
            y1 = std::max(y1, i / W);
        }
        ASSERT_GT(drawn, 300u) << k;
        EXPECT_GT(x1 - x0, y1 - y0) << k;
        EXPECT_NEAR(RowY(y1), FEET[1], 3 * SCALE) << k << ": it stands on its feet";
        EXPECT_LT(RowY(y0), FEET[1] + c.height * SCALE) << k;
        ModelSetSequence(h, CPS_WORLD_SEQ_WALK, 0);
        const std::vector<uint32_t> a = UpdateAndDraw(h, 0.25f);
        const std::vector<uint32_t> b = UpdateAndDraw(h, 0.5f);
        const float feet = RowY(y1) + (RowY(y0) - RowY(y1)) / 4;
        uint32_t low = 0;
        for (uint32_t i = 0; i < W * H; ++i)
            low += a[i] != b[i] && RowY(i / W) < feet;
        EXPECT_GT(low, 40u) << k;
    }
}

}  // namespace
