#include "engine/map/props/prapi.h"

#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/map/write/mappropswrite.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlpixtest.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const MapRect kRect{0, 0, 15360, 15360};  // 10 × 10 partition cells

uint32_t Count(const TArray<IProps::Prop *> &list, const IProps::Prop *prop) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < list.Count(); ++i)
        n += list[i] == prop;
    return n;
}

// Level-3 bitmap with the bits of the given partition cells set, the window
// centred on the view position's tile (32 × 96 units, two cells a side).
std::vector<uint32_t> Bitmap(int32_t tileColumn, int32_t tileRow,
                             const std::vector<std::pair<uint32_t, uint32_t>> &cells) {
    std::vector<uint32_t> map(PROPS_VIS_MAP_BITS * PROPS_VIS_MAP_WORDS, 0);
    for (const auto &[c, r] : cells) {
        const uint32_t bc = (c & 1) + uint32_t((int32_t(c >> 1) - tileColumn + 12) << 1);
        const uint32_t br = (r & 1) + uint32_t((int32_t(r >> 1) - tileRow + 12) << 1);
        map[br * PROPS_VIS_MAP_WORDS + bc / 32] |= 1u << (bc % 32);
    }
    return map;
}

TEST(PropsView, APropSpanningFourVisibleCellsIsListedOnce) {
    MapwBloatedProp corner;  // on the corner of cells (2, 2) to (3, 3), counted from the top
    corner.position[0] = 3 * 1536;
    corner.position[1] = 15360 - 3 * 1536;
    corner.radius = 300;
    CProps *props = MapwPropsMake(kRect, {u"a.mdl"}, {corner});
    const std::vector<uint32_t> view = Bitmap(0, 0, {{2, 2}, {3, 2}, {2, 3}, {3, 3}});
    const std::vector<uint32_t> none = Bitmap(0, 0, {});
    PropsUpdateView(props, MathVec3{3000, 15360 - 3000, 0}, MathVec3{3100, 15360 - 3000, 0}, 30000, view.data(),
                    none.data());
    EXPECT_EQ(props->partition.m_results.size(), 4u);
    EXPECT_EQ(Count(props->viewList, props->propArray[0]), 1u);
    EXPECT_EQ(props->reflectionList.Count(), 0u);
    // Bits of other cells show nothing.
    const std::vector<uint32_t> elsewhere = Bitmap(0, 0, {{5, 5}});
    PropsUpdateView(props, MathVec3{3000, 15360 - 3000, 0}, MathVec3{3100, 15360 - 3000, 0}, 30000,
                    elsewhere.data(), elsewhere.data());
    EXPECT_EQ(props->viewList.Count(), 0u);
    PropsDestroy(props);
}

TEST(PropsView, AlwaysVisiblePropsAreInBothListsEvenFarAway) {
    MapwBloatedProp always, near;
    always.flags = PROP_FLAG_ALWAYS_VISIBLE;
    always.position[0] = always.position[1] = 100;
    near.position[0] = near.position[1] = 100;
    CProps *props = MapwPropsMake(kRect, {u"a.mdl"}, {always, near});
    PropsUpdateView(props, MathVec3{15000, 15000, 0}, MathVec3{15000, 15100, 0}, 1000, nullptr, nullptr);
    EXPECT_EQ(Count(props->viewList, props->propArray[0]), 1u);
    EXPECT_EQ(Count(props->reflectionList, props->propArray[0]), 1u);
    EXPECT_EQ(Count(props->viewList, props->propArray[1]), 0u);  // beyond the far distance
    EXPECT_EQ(props->queryRange, 1u);
    PropsDestroy(props);
}

// With fading off (or nothing hidden) a faded prop waits 0.5 s, then comes back at 4 per second.
TEST(PropsView, OpacityRecoversAfterHalfASecond) {
    MapwBloatedProp p;
    CProps *props = MapwPropsMake(kRect, {u"a.mdl"}, {p});
    PropsSetFading(props, false);
    IProps::Prop *prop = props->propArray[0];
    prop->opacity = 0.2f;
    prop->fadeTimer = 0;
    PropsUpdateOpacity(props, 0.25f, prop);
    EXPECT_EQ(prop->fadeTimer, 0.25f);
    EXPECT_EQ(prop->opacity, 0.2f);
    PropsUpdateOpacity(props, 0.5f, prop);
    EXPECT_EQ(prop->fadeTimer, 0.5f);
    PropsUpdateOpacity(props, 0.125f, prop);
    EXPECT_NEAR(prop->opacity, 0.7f, 1e-6f);
    PropsUpdateOpacity(props, 0.125f, prop);
    EXPECT_EQ(prop->opacity, 1.0f);
    EXPECT_EQ(prop->fadeTimer, 1.5f);
    PropsDestroy(props);
}

// A camera standing on its target looks nowhere: no prop hides the target.
TEST(PropsView, ACameraAtItsTargetHidesNothing) {
    MapwBloatedProp p;
    CProps *props = MapwPropsMake(kRect, {u"a.mdl"}, {p});
    IProps::Prop *prop = props->propArray[0];
    prop->modelData->top = 100;
    prop->modelData->radius = 50;
    PropsUpdateView(props, MathVec3{0, 0, 0}, MathVec3{0, 0, 0}, 30000, nullptr, nullptr);
    EXPECT_EQ(props->viewDistance, 0.0f);
    PropsUpdateOpacity(props, 2.0f, prop);
    EXPECT_EQ(prop->opacity, 1.0f);
    EXPECT_EQ(prop->fadeTimer, 1.5f);
    PropsDestroy(props);
}

TEST(PropsView, IntersectionsWithoutModelsOrDistanceMiss) {
    MapwBloatedProp p;
    p.position[0] = 100;
    CProps *props = MapwPropsMake(kRect, {u"a.mdl"}, {p});
    IProps::Prop *prop = props->propArray[0];
    prop->modelData->radius = 10;
    prop->modelData->top = 20;
    prop->modelData->bottom = 0;
    float dist = 0.05f;
    EXPECT_FALSE(PropsIntersectBounds(props, 0, MathVec3{0, 0, -5}, MathVec3{1, 0, 0}, &dist));
    EXPECT_EQ(dist, 0.05f);
    dist = 500;
    EXPECT_TRUE(PropsIntersectBounds(props, 0, MathVec3{0, 0, -5}, MathVec3{1, 0, 0}, &dist));
    EXPECT_NEAR(dist, 90.0f, 1e-3f);
    dist = 500;  // passes above the cylinder (heights -20 .. 0)
    EXPECT_FALSE(PropsIntersectBounds(props, 0, MathVec3{0, 0, -50}, MathVec3{1, 0, 0}, &dist));
    dist = 500;
    EXPECT_FALSE(PropsIntersectModels(props, 0, MathVec3{0, 0, -5}, MathVec3{1, 0, 0}, &dist));
    uint32_t index = 9, layer = 9;
    EXPECT_FALSE(PropsIntersectWalkable(props, MathVec3{}, MathVec3{0, 0, 1}, &dist, &index, &layer));
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(layer, 0u);
    PropsDestroy(props);
}

}  // namespace

namespace {

// A prop of a quad across the line of sight (the plane x = 0, 200 units a
// side) between a camera and its target: it starts to fade 1.5 s after it
// first hides the target, fades at 2 a second down to 0.2, and comes back
// 0.5 s after the camera stops looking through it.
class PropsFadeTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        m_files.Open("ksprview");
    }
    void TearDown() override {
        PropsDestroy(m_props);
        ModelShutdown();
        m_files.Close();
        GrDeviceTest::TearDown();
    }
    CRtlTestArchive m_files;
    CProps *m_props = nullptr;
};

TEST_F(PropsFadeTest, APropHidingTheTargetFadesAfterItsDelayAndComesBack) {
    const float v[4][5] = {{0, -100, -100, 0, 0}, {0, 100, -100, 1, 0}, {0, 100, 100, 1, 1}, {0, -100, 100, 0, 1}};
    const std::u16string name =
        MdlTestPutModel(0x6101, MdlTestModelFile(MdlTestTexturedQuad(0, v), MdlExpSkeleton{}, {u"t"}));
    m_props = MapwPropsMake(kRect, {name}, {MapwBloatedProp{}});
    IProps::Prop *prop = m_props->propArray[0];
    // The cylinder as the model file would give it: tall enough to fade.
    prop->modelData->flags |= PROP_MODEL_CYLINDER_READ;
    prop->modelData->radius = 50;
    prop->modelData->top = 100;
    // Made ahead of the first frame so that its texture is read and the
    // model is listed from the start instead of fading in.
    PropModelCreate(m_props, prop);
    MdlTestPrepareTextures(prop->model);
    ASSERT_TRUE(ModelIsMaterialReady(prop->model));
    TArray<HGrModel> models;
    uint32_t frame = 1;
    auto step = [&](const MathVec3 &eye, const MathVec3 &target) {
        ModelTick(0.25f);
        PropsUpdateView(m_props, eye, target, 30000, nullptr, nullptr);
        models.SetCount(0);
        PropsAnimate(m_props, 0, 0.25f, frame++, &models, nullptr);
    };
    const MathVec3 eye{-500, 0, -10}, target{500, 0, -10};
    for (int i = 0; i < 6; ++i)
        step(eye, target);
    ASSERT_NE(prop->model, nullptr);
    EXPECT_GT(models.Count(), 0u);
    EXPECT_EQ(prop->fadeTimer, 0.0f);  // 1.5 s of hiding
    EXPECT_EQ(prop->opacity, 1.0f);
    step(eye, target);
    EXPECT_EQ(prop->opacity, 0.5f);
    step(eye, target);
    EXPECT_EQ(prop->opacity, 0.2f);
    step(eye, target);
    EXPECT_EQ(prop->opacity, 0.2f);
    // Looking past it: 0.5 s, then back at 4 a second.
    const MathVec3 aside{-500, 400, -10}, beyond{500, 400, -10};
    step(aside, beyond);
    step(aside, beyond);
    EXPECT_EQ(prop->fadeTimer, 0.5f);
    EXPECT_EQ(prop->opacity, 0.2f);
    step(aside, beyond);
    EXPECT_EQ(prop->opacity, 1.0f);
    EXPECT_EQ(prop->fadeTimer, 1.5f);
    // Both passes of one frame: the second steps 0 and does not fade.
    PropsAnimate(m_props, 1, 0.25f, frame - 1, &models, nullptr);
    EXPECT_EQ(prop->lastFrame, frame - 1);
}

// The view update makes the models of props coming into view (before the
// frame draws), and a model whose file gives a bounding cylinder of radius 0
// keeps its prop filed at the default radius: it is listed again on the next
// update.
TEST_F(PropsFadeTest, AModelIsMadeByTheViewUpdateAndOneWithoutACylinderStaysListed) {
    const float v[4][5] = {{0, -100, -100, 0, 0}, {0, 100, -100, 1, 0}, {0, 100, 100, 1, 1}, {0, -100, 100, 0, 1}};
    const std::u16string name =
        MdlTestPutModel(0x6102, MdlTestModelFile(MdlTestTexturedQuad(0, v), MdlExpSkeleton{}, {u"t"}));
    m_props = MapwPropsMake(kRect, {name}, {MapwBloatedProp{}});
    IProps::Prop *prop = m_props->propArray[0];
    prop->modelData->flags |= PROP_MODEL_CYLINDER_READ;
    prop->modelData->radius = 0;
    const MathVec3 eye{-500, 0, -10}, target{500, 0, -10};
    PropsUpdateView(m_props, eye, target, 30000, nullptr, nullptr);
    ASSERT_EQ(Count(m_props->viewList, prop), 1u);
    ASSERT_NE(prop->model, nullptr);
    PropsUpdateView(m_props, eye, target, 30000, nullptr, nullptr);
    EXPECT_EQ(Count(m_props->viewList, prop), 1u);
}

}  // namespace
