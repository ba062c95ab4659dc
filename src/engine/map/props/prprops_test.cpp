#include "engine/map/props/prapi.h"

#include "engine/map/testsupport/mappropswrite.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const MapRect kRect{0, 0, 15360, 15360};  // 10 × 10 partition cells

CProps *Make(const std::vector<MapwBloatedProp> &props, const std::vector<MapwPropId> &ids = {},
             const std::vector<std::u16string> &names = {u"Art\\Tree.mdl", u"art\\tree.MDL", u"rock.mdl"}) {
    return MapwPropsMake(kRect, names, props, ids);
}

uint32_t Cells(const CProps *props, const IProps::Prop *prop) {
    uint32_t n = 0;
    for (const PartitionCell &cell : props->partition.m_cells)
        for (const PartitionTag *t = cell.head; t; t = t->cellNext)
            n += t->entry == &prop->entry;
    return n;
}

TEST(Props, TablesStartWithTheirNeutralEntries) {
    CProps *props = PropsCreate(kRect);
    EXPECT_EQ(props->colorAdjust.Count(), 1u);
    EXPECT_EQ(props->blitCallbacks.Count(), 1u);
    EXPECT_EQ(props->visMode, 6u);
    EXPECT_EQ(props->frameCounter, 1u);
    EXPECT_EQ(props->visLevel, 3u);
    EXPECT_EQ(props->maxVisDistance, PROPS_VIS_DISTANCE);
    EXPECT_EQ(props->queryRange, 14u);  // ceil(21504 / 1536)
    EXPECT_EQ(PropsFindById(props, 1), -1);
    PropsDestroy(props);
}

TEST(Props, DetailFactorSetsTheNextObjectsDistance) {
    PropsSetDetail(2);
    CProps *props = PropsCreate(kRect);
    EXPECT_EQ(props->maxVisDistance, 36864.0f);
    PropsDestroy(props);
    PropsSetDetail(0);  // means 1
    props = PropsCreate(kRect);
    EXPECT_EQ(props->maxVisDistance, 21504.0f);
    PropsDestroy(props);
}

TEST(Props, NamesDifferingInCaseShareOneModelRecord) {
    MapwBloatedProp a, b, c;
    b.name = 1;
    c.name = 2;
    CProps *props = Make({a, b, c});
    EXPECT_EQ(props->propArray[0]->modelData, props->propArray[1]->modelData);
    EXPECT_NE(props->propArray[0]->modelData, props->propArray[2]->modelData);
    EXPECT_EQ(props->modelDataCount, 2u);
    PropsDestroy(props);
}

TEST(Props, PlacementRadiusAndAlwaysVisibleProps) {
    MapwBloatedProp stored, fallback, always;
    stored.position[0] = fallback.position[0] = always.position[0] = 1536 * 3 + 768;
    stored.position[1] = fallback.position[1] = always.position[1] = 1536 * 3 + 768;
    stored.radius = 1000;  // reaches the eight neighbouring cells
    always.flags = PROP_FLAG_ALWAYS_VISIBLE;
    CProps *props = Make({stored, fallback, always});
    EXPECT_EQ(Cells(props, props->propArray[0]), 9u);
    EXPECT_EQ(Cells(props, props->propArray[1]), 1u);  // 200 units: its own cell only
    EXPECT_EQ(Cells(props, props->propArray[2]), 0u);
    ASSERT_EQ(props->alwaysVisible.Count(), 1u);
    // Making its model does not file an always-visible prop either.
    PropModelCreate(props, props->propArray[2]);
    EXPECT_EQ(Cells(props, props->propArray[2]), 0u);
    PropsUpdateView(props, MathVec3{5376, 5376, 0}, MathVec3{5376, 5400, 0}, 30000, nullptr, nullptr);
    uint32_t listed = 0;
    for (uint32_t i = 0; i < props->viewList.Count(); ++i)
        listed += props->viewList[i] == props->propArray[2];
    EXPECT_EQ(listed, 1u);
    PropsDestroy(props);
}

TEST(Props, VisModeCyclesThroughSevenValues) {
    CProps *props = Make({MapwBloatedProp{}});
    const uint32_t want[] = {0, 1, 2, 3, 4, 5, 6};
    for (uint32_t w : want)
        EXPECT_EQ(PropsCycleVisMode(props), w);
    PropsDestroy(props);
}

TEST(Props, ColourAdjustAndCallbackTablesReuseTheirEntries) {
    CProps *props = Make({MapwBloatedProp{}, MapwBloatedProp{}});
    PropsSetColorAdjust(props, 0, 1, 2, 3, 4, 5);
    PropsSetColorAdjust(props, 1, 1, 2, 3, 4, 6);
    PropsSetColorAdjust(props, 1, 1, 2, 3, 4, 5);
    EXPECT_EQ(props->colorAdjust.Count(), 3u);
    EXPECT_EQ(props->propArray[0]->colorAdjust, 1u);
    EXPECT_EQ(props->propArray[1]->colorAdjust, 1u);
    PropsSetBlitCallback(props, 0, 9, [](HGrTexture, uint32_t, uint32_t) {});
    PropsSetBlitCallback(props, 1, 9, nullptr);  // the first registration stays
    EXPECT_EQ(props->blitCallbacks.Count(), 2u);
    EXPECT_NE(props->blitCallbacks[1].callback, nullptr);
    PropsSetBlitCallback(props, 1, 0, nullptr);
    EXPECT_EQ(props->propArray[1]->blitCallback, 0u);
    PropsDestroy(props);
}

TEST(Props, ExportListsEveryPropWithItsId) {
    MapwBloatedProp a, b;
    b.position[0] = 50;
    b.scale = 2;
    b.flags = PROP_FLAG_ID_NOT_FAR;
    CProps *props = Make({a, b}, {{12, 1}});
    TArray<PropsExportRecord> out;
    PropsExport(props, &out);
    ASSERT_EQ(out.Count(), 2u);
    EXPECT_EQ(out[0].id, 0xFFFFFFFFu);
    EXPECT_EQ(out[1].id, 12u);
    EXPECT_EQ(out[1].flags, uint32_t(PROP_FLAG_ID_NOT_FAR));  // 0x04 keeps 0x10 off
    EXPECT_EQ(out[1].position[0], 50.0f);
    EXPECT_EQ(out[1].scale, 2.0f);
    EXPECT_EQ(out[1].propIndex, 1u);
    PropsDestroy(props);
}

TEST(Props, OperationsOnPropsWithoutModelsAnswerNothing) {
    CProps *props = Make({MapwBloatedProp{}});
    float altitude = 7;
    EXPECT_FALSE(PropsQueryAltitude(props, 0, 0, MathVec3{0, 0, 0}, -100, &altitude));
    EXPECT_EQ(altitude, 0.0f);
    EXPECT_EQ(PropsGetModel(props, 0), nullptr);
    EXPECT_EQ(PropsGetModelName(props, 0), nullptr);
    PropsSetSequence(props, 0, 5, 6);
    EXPECT_EQ(props->propArray[0]->sequenceId, 5u);
    EXPECT_DEATH(PropsGetModelName(props, 1), "propIndex < props->propArray.Count\\(\\)");
    PropsDestroy(props);
}

}  // namespace
