#include "engine/map/props/prapi.h"

#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexcube.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/map/cubemap/cubemaps.h"
#include "engine/map/write/mappropswrite.h"
#include "engine/map/testsupport/mapquerytest.h"
#include "engine/model/mdlint.h"
#include "engine/model/testsupport/mdlarchivetest.h"

#include <gtest/gtest.h>

#include <algorithm>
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

namespace {

// Props of real models: what model creation gives the model, and the
// per-prop settings applied to it.
class PropsModelTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        m_files.Open("ksprmodel");
        ModelSetKeepUnusedFiles(0);
        GrTextureLimitModifications(false);
        s_calls.clear();
    }
    void TearDown() override {
        PropsDestroy(m_props);
        ModelShutdown();
        GrTextureLimitModifications(true);
        m_files.Close();
        GrDeviceTest::TearDown();
    }
    // A quad model whose layer draws through blit slot `slot` (6: none).
    static std::u16string Model(uint32_t id, uint32_t slot, const MdlExpSkeleton &k = {}) {
        MdlExpGeometry g = MdlTestQuadGeometry();
        if (slot < MODEL_NUM_TEX_BLITIDS) {
            g.blitSlotFlag = 1;
            g.layers[0].blit = uint8_t(slot + 1);  // the file's byte: 0 none, 1-6 slots 0-5
        }
        return MdlTestPutModel(id, MdlTestModelFile(g, k, {u"t0"}));
    }
    static CModel *Of(const IProps::Prop *prop) { return MODEL_FROM_HANDLE(prop->model); }
    static HGrTexture Solid(uint32_t argb) {
        ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1, nullptr);
        for (uint32_t i = 0; i < 16; ++i)
            static_cast<uint32_t *>(bits[0])[i] = argb;
        return GrTextureCreate(bits, GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1,
                               GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_TRANSFER_OWNERSHIP);
    }
    static uint32_t Pixel(HGrTexture t) {
        GrTextureUpdateFrame();
        void *bits = nullptr;
        GrFormat format;
        Coord2u dims;
        GrTextureGetLevel(t, 0, &bits, &format, &dims);
        EXPECT_EQ(format, GR_FORMAT_ARGB8888);
        return bits ? *static_cast<uint32_t *>(bits) : 0;
    }
    // The grey source the model's slot resets to, and what an adjustment
    // makes of it.
    static constexpr uint32_t GREY = 0xFF606060u;
    static uint32_t Adjusted(float brightness, float contrast) {
        HGrTexture t = Solid(GREY);
        GrTextureAdjust(t, brightness, contrast, 0, 1, 1);
        const uint32_t p = Pixel(t);
        GrTextureClose(t);
        return p;
    }
    // The file's texture of the slot is a placeholder (no texture file):
    // the model's source of the slot becomes grey, and the prop's own
    // texture black, both of whole texels.
    static void SetSource(IProps::Prop *prop, uint32_t slot) {
        CModelGeometry *g = Of(prop)->m_geom;
        ASSERT_NE(g->m_slotTexs[slot], nullptr) << slot;
        GrTextureClose(g->m_slotTexs[slot]);
        g->m_slotTexs[slot] = Solid(GREY);
        HGrTexture black = Solid(0xFF000000u);
        ModelSetBlitTexture(prop->model, slot, black);
        GrTextureClose(black);
    }

    struct Call {
        CIGrTextureView *view;
        uint32_t parameter, secondSlot;
    };
    static inline std::vector<Call> s_calls;
    static void Brighten(HGrTexture texture, uint32_t parameter, uint32_t secondSlot) {
        s_calls.push_back(Call{GrTextureViewFromHandle(texture), parameter, secondSlot});
        GrTextureAdjust(texture, 0.25f, 1, 0, 1, 1);
    }

    CRtlTestArchive m_files;
    CProps *m_props = nullptr;
};

// The adjustment reaches the texture the model draws with, both when it is
// set on a prop whose model exists and when a prop's model is made later.
TEST_F(PropsModelTest, ColourAdjustChangesTheModelsOwnBlitTexture) {
    const std::u16string name = Model(0x6201, 2);
    m_props = MapwPropsMake(kRect, {name}, {MapwBloatedProp{}, MapwBloatedProp{}});
    IProps::Prop *first = m_props->propArray[0], *second = m_props->propArray[1];
    PropModelCreate(m_props, first);
    SetSource(first, 2);
    const uint32_t want = Adjusted(0.25f, 0.5f);
    ASSERT_NE(want, GREY);
    PropsSetColorAdjust(m_props, 0, 0.25f, 0.5f, 0, 1, 1);
    EXPECT_EQ(Pixel(Of(first)->blitTexs[2]), want);
    // The second prop takes the same entry and gets it applied when its model is made.
    PropsSetColorAdjust(m_props, 1, 0.25f, 0.5f, 0, 1, 1);
    EXPECT_EQ(second->colorAdjust, first->colorAdjust);
    PropModelCreate(m_props, second);
    EXPECT_EQ(Pixel(Of(second)->blitTexs[2]), want);
    // Another adjustment starts again from the source.
    PropsSetColorAdjust(m_props, 0, 0, 2, 0, 1, 1);
    EXPECT_EQ(Pixel(Of(first)->blitTexs[2]), Adjusted(0, 2));
    EXPECT_EQ(Pixel(Of(second)->blitTexs[2]), want);
}

// The callback gets the model's own blit texture 2, else 1, reset to its
// source, with whether it was slot 2; a model without either gets no call.
TEST_F(PropsModelTest, BlitCallbackWorksOnTheModelsOwnTexture) {
    const std::u16string names[3] = {Model(0x6202, 1), Model(0x6203, 2), Model(0x6204, 6)};
    std::vector<MapwBloatedProp> props(4);
    props[1].name = props[3].name = 1;
    props[2].name = 2;
    m_props = MapwPropsMake(kRect, {names[0], names[1], names[2]}, props);
    // Sources made grey through a first prop of each model.
    PropModelCreate(m_props, m_props->propArray[0]);
    SetSource(m_props->propArray[0], 1);
    PropModelCreate(m_props, m_props->propArray[3]);
    SetSource(m_props->propArray[3], 2);
    const uint32_t want = Adjusted(0.25f, 1);
    for (uint32_t i : {0u, 1u, 2u})
        PropsSetBlitCallback(m_props, i, 7, Brighten);
    ASSERT_EQ(s_calls.size(), 1u);  // the model of prop 0 exists already
    for (uint32_t i : {1u, 2u})
        PropModelCreate(m_props, m_props->propArray[i]);
    ASSERT_EQ(s_calls.size(), 2u);
    const uint32_t slots[2] = {1, 2};
    for (uint32_t k = 0; k < 2; ++k) {
        const CModel *m = Of(m_props->propArray[k]);
        EXPECT_EQ(s_calls[k].view, GrTextureViewFromHandle(m->blitTexs[slots[k]])) << k;
        EXPECT_EQ(s_calls[k].parameter, 7u);
        EXPECT_EQ(s_calls[k].secondSlot, k);
        EXPECT_EQ(Pixel(m->blitTexs[slots[k]]), want) << k;
    }
}

// Slot 4 gets the cube map nearest to the prop (flag 0x20), slot 5 the
// reflection target (flag 0x40); flag 0x08 makes the model with creation
// flag 0x40.
TEST_F(PropsModelTest, CreationFillsTheCubeMapAndReflectionSlots) {
    CMapTestCurrent current;
    CMapData *map = current.Install(kRect);
    map->cubeMap = CubeMapsCreate();
    const uint32_t colours[2] = {0xFF0000FFu, 0xFF00FF00u};
    for (uint32_t i = 0; i < 2; ++i)
        map->cubeMap->records.Add(
            CubeMapRecord{1000.0f * float(i), 0, 0, GrTextureCubeCreateSolid(&colours[i], 0), 0});
    MapwBloatedProp plain, slotted, always;
    plain.position[0] = 900;
    slotted.position[0] = 900;  // nearer to the second cube map
    slotted.flags = PROP_FLAG_CUBE_MAP | PROP_FLAG_REFLECTIVE | PROP_FLAG_IMPOSTOR;
    always.flags = PROP_FLAG_ALWAYS_VISIBLE;
    m_props = MapwPropsMake(kRect, {Model(0x6205, 6)}, {plain, slotted, always});
    m_props->reflectionTexture = Solid(0xFF123456u);
    for (uint32_t i = 0; i < 3; ++i)
        PropModelCreate(m_props, m_props->propArray[i]);
    const CModel *p = Of(m_props->propArray[0]), *s = Of(m_props->propArray[1]), *a = Of(m_props->propArray[2]);
    EXPECT_EQ(p->blitTexs[4], nullptr);
    EXPECT_EQ(p->blitTexs[5], nullptr);
    ASSERT_NE(s->blitTexs[4], nullptr);
    EXPECT_EQ(GrTextureDataFromHandle(s->blitTexs[4]),
              GrTextureCubeViewFromHandle(map->cubeMap->records[1].texture)->m_data);
    ASSERT_NE(s->blitTexs[5], nullptr);
    EXPECT_EQ(GrTextureDataFromHandle(s->blitTexs[5]), GrTextureDataFromHandle(m_props->reflectionTexture));
    EXPECT_EQ(p->m_flags & MODEL_CREATE_IMPOSTOR_FLAG, 0u);
    EXPECT_NE(s->m_flags & MODEL_CREATE_IMPOSTOR_FLAG, 0u);
    EXPECT_EQ(a->blitTexs[4], nullptr);
    PropsDestroy(m_props);  // before the map's cube maps
    m_props = nullptr;
    CubeMapsDestroy(map->cubeMap);
    map->cubeMap = nullptr;
}

// The vis modes give the model their effect, leaving effects others added
// alone; mode 5 shows the complexity colours until it is left.
TEST_F(PropsModelTest, VisModesSelectTheModelEffect) {
    MapwBloatedProp plain, noOutline, noEffect1;
    noOutline.flags = PROP_FLAG_NO_OUTLINE;
    noEffect1.flags = PROP_FLAG_NO_EFFECT_1;
    m_props = MapwPropsMake(kRect, {Model(0x6206, 6)}, {plain, noOutline, noEffect1});
    for (uint32_t i = 0; i < 3; ++i) {
        PropModelCreate(m_props, m_props->propArray[i]);
        ModelEffectAdd(m_props->propArray[i]->model, 5);  // the game's own
    }
    struct Mode {
        uint32_t effect[3];
        uint32_t display;
    } modes[] = {
        {{2, 0, 2}, 0}, {{1, 1, 0}, 0}, {{3, 0, 0}, 0}, {{9, 9, 9}, 0},
        {{10, 10, 10}, 0}, {{0, 0, 0}, 2}, {{0, 0, 0}, 0},
    };
    for (uint32_t mode = 0; mode < 7; ++mode) {
        ASSERT_EQ(PropsCycleVisMode(m_props), mode);
        for (uint32_t i = 0; i < 3; ++i) {
            const CModel *m = Of(m_props->propArray[i]);
            const uint32_t e = modes[mode].effect[i];
            std::vector<uint32_t> want = {5, e, 0, 0};
            std::sort(want.begin(), want.end(), std::greater<>());
            EXPECT_EQ(std::vector<uint32_t>(m->m_effects, m->m_effects + 4), want) << mode << " " << i;
            EXPECT_EQ(m->m_displayMode, modes[mode].display) << mode << " " << i;
        }
    }
}

// Walkable layers: the altitude of layer n (the model's layer n + 1) below
// the start height, and the nearest layer a ray meets among the listed props.
TEST_F(PropsModelTest, WalkableLayersAnswerAltitudesAndRays) {
    // Two squares over x -10..10, y -10..10: layer 1 five units up, layer 2 twenty.
    MdlExpGeometry g = MdlTestQuadGeometry();
    for (float h : {5.0f, 20.0f}) {
        MdlExpMesh m;
        m.positions = {-10, -10, -h, 10, -10, -h, 10, 10, -h, -10, 10, -h};
        m.indexes = {0, 2, 1, 0, 3, 2};
        g.meshes.push_back(m);
    }
    const std::u16string name = MdlTestPutModel(0x6207, MdlTestModelFile(g, MdlExpSkeleton{}, {u"t0"}));
    MapwBloatedProp low, high;
    low.position[0] = high.position[0] = 100;
    low.position[2] = 7;  // layers at z 2 and -13
    high.position[2] = -50;  // layers at z -55 and -70
    m_props = MapwPropsMake(kRect, {name}, {low, high});
    for (uint32_t i = 0; i < 2; ++i)
        PropModelCreate(m_props, m_props->propArray[i]);
    struct Case {
        uint32_t layer;
        float limit;
        bool found;
        float altitude;
    } cases[] = {{0, -1000, true, 2}, {1, -1000, true, -13}, {1, 0, false, 0}, {0, 2, true, 2}, {2, -1000, false, 0}};
    for (const Case &c : cases) {
        float altitude = 99;
        EXPECT_EQ(PropsQueryAltitude(m_props, 0, c.layer, MathVec3{105, 0, 0}, c.limit, &altitude), c.found)
            << c.layer << " " << c.limit;
        EXPECT_EQ(altitude, c.altitude) << c.layer << " " << c.limit;
    }

    PropsUpdateView(m_props, MathVec3{0, 0, 0}, MathVec3{100, 0, 0}, 30000, nullptr, nullptr);
    ASSERT_EQ(m_props->viewList.Count(), 2u);
    float dist = 2000;
    uint32_t index = 9, layer = 9;
    EXPECT_TRUE(PropsIntersectWalkable(m_props, MathVec3{105, 0, -1000}, MathVec3{0, 0, 1}, &dist, &index, &layer));
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(layer, 2u);
    EXPECT_NEAR(dist, 930.0f, 1e-2f);
    dist = 2000;  // beside both
    EXPECT_FALSE(PropsIntersectWalkable(m_props, MathVec3{150, 0, -1000}, MathVec3{0, 0, 1}, &dist, &index, &layer));
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(layer, 0u);
}

}  // namespace
