#include "engine/map/neighbours/mapnbelem.h"

#include "base/rtl/rtlhandle.h"
#include "engine/map/mapint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

int s_models;

struct FakeModel : CHandleObject {
    FakeModel() { ++s_models; }
    ~FakeModel() override { --s_models; }
};

class MapNbElemTest : public testing::Test {
protected:
    void SetUp() override { MapNbElemReset(); }
    void TearDown() override {
        EXPECT_EQ(MapNbElemLiveObjects(), 0u);
        MapNbElemReset();
    }
};

std::vector<uint8_t> Tagged(uint32_t element) {
    std::vector<uint8_t> data = {0, 0, 0, 0, 1, 2, 3};
    uint32_t tag = MAP_NB_CHUNK_TAG | element;
    memcpy(data.data(), &tag, 4);
    return data;
}

const MapRect kRect{0, 0, 6144, 6144};

// Imports one chunk, destroys what it made; true when it made something.
using ImportProc = std::function<bool(const std::vector<uint8_t> &)>;
template <class T>
bool Made(T *object, void (*destroy)(T *)) {
    destroy(object);
    return object != nullptr;
}

}  // namespace

TEST_F(MapNbElemTest, ImportsTakeOnlyTheirOwnTaggedChunks) {
    struct {
        uint32_t element;
        ImportProc import;
    } cases[] = {
        {MAP_ELEMENT_PROPS,
         [](auto &d) { return Made(PropsImport(kRect, uint32_t(d.size()), d.data(), nullptr, 0), PropsDestroy); }},
        {MAP_ELEMENT_ZONES,
         [](auto &d) { return Made(ZonesImport(kRect, 0, uint32_t(d.size()), d.data(), nullptr), ZonesDestroy); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.element);
        std::vector<uint8_t> good = Tagged(c.element), other = Tagged(c.element ^ 1), shorter = {good[0], good[1]};
        EXPECT_TRUE(c.import(good));
        EXPECT_FALSE(c.import(other));
        EXPECT_FALSE(c.import(shorter));
        EXPECT_FALSE(c.import({}));
        MapNbElemGetSettings().failImports = true;
        EXPECT_FALSE(c.import(good));
        MapNbElemGetSettings().failImports = false;
    }
}

TEST_F(MapNbElemTest, BloatsAppendTheirCheckedInput) {
    using BloatProc = std::function<uint32_t(const std::vector<uint8_t> &, TArray<uint8_t> *)>;
    struct {
        uint32_t element;
        BloatProc bloat;
    } cases[] = {
        {MAP_ELEMENT_PROPS,
         [](auto &d, auto *out) { return PropsBloat(uint32_t(d.size()), d.data(), nullptr, nullptr, out); }},
        {MAP_ELEMENT_ZONES,
         [](auto &d, auto *out) { return ZonesBloat(kRect, 0, uint32_t(d.size()), d.data(), out); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.element);
        std::vector<uint8_t> good = Tagged(c.element);
        TArray<uint8_t> out;
        out.Add(0xEE);
        ASSERT_EQ(c.bloat(good, &out), 1u);
        ASSERT_EQ(out.Count(), 1 + good.size());
        EXPECT_EQ(memcmp(out.Ptr() + 1, good.data(), good.size()), 0);
        EXPECT_EQ(c.bloat(Tagged(c.element + 1), &out), 0u);
        EXPECT_EQ(out.Count(), 1 + good.size());
    }
}

TEST_F(MapNbElemTest, PropsKeepTheirOwnModelHandles) {
    HModel model = HandleFromRec<HModel>(HandleCreate(new FakeModel, "HModel", HANDLE_KEY_MODEL, nullptr, nullptr));
    auto &s = MapNbElemGetSettings();
    MapNbElemProp walkable;
    walkable.id = 40;
    walkable.modelName = u"Doodads\\Bridge.mdx";
    walkable.model = model;
    walkable.hasLayer = true;
    walkable.layerAltitude = -30;
    walkable.layerHitDistance = 70;
    walkable.hitDistance = 60;
    MapNbElemProp plain;
    plain.id = 41;
    plain.hitDistance = 20;
    s.props = {walkable, plain};
    CProps *props = PropsCreate(kRect);
    HandleClose(HandleToRec(model));  // the test's own handle
    EXPECT_EQ(s_models, 1);
    EXPECT_EQ(PropsGetCount(props), 2u);
    EXPECT_EQ(PropsFindById(props, 41), 1);
    EXPECT_EQ(PropsFindById(props, 42), -1);
    EXPECT_EQ(std::u16string(PropsGetModelName(props, 0)), walkable.modelName);
    EXPECT_EQ(PropsGetModelName(props, 1), nullptr);
    HModel copy = PropsGetModel(props, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(PropsGetModel(props, 1), nullptr);

    float altitude = 0;
    EXPECT_TRUE(PropsQueryAltitude(props, 0, 0, MathVec3{1, 2, 0}, -100, &altitude));
    EXPECT_EQ(altitude, -30.0f);
    EXPECT_FALSE(PropsQueryAltitude(props, 0, 0, MathVec3{1, 2, 0}, -10, &altitude));  // layer above the start
    EXPECT_FALSE(PropsQueryAltitude(props, 1, 0, MathVec3{1, 2, 0}, -100, &altitude));

    float distance = 100;
    uint32_t index = 9, layer = 9;
    EXPECT_TRUE(PropsIntersectLayers(props, MathVec3{}, MathVec3{1, 0, 0}, &distance, &index, &layer));
    EXPECT_EQ(distance, 70.0f);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(layer, 1u);
    distance = 50;
    EXPECT_FALSE(PropsIntersectLayers(props, MathVec3{}, MathVec3{1, 0, 0}, &distance, &index, &layer));
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(layer, 0u);
    distance = 0.05f;
    EXPECT_FALSE(PropsIntersectBounds(props, 1, MathVec3{}, MathVec3{1, 0, 0}, &distance));
    distance = 50;
    EXPECT_TRUE(PropsIntersect(props, 1, MathVec3{}, MathVec3{1, 0, 0}, &distance));
    EXPECT_EQ(distance, 20.0f);
    EXPECT_FALSE(PropsIntersect(props, 0, MathVec3{}, MathVec3{1, 0, 0}, &distance));

    PropsDestroy(props);
    EXPECT_EQ(s_models, 1);  // the copy still holds it
    HandleClose(HandleToRec(copy));
    EXPECT_EQ(s_models, 0);
}

TEST_F(MapNbElemTest, CallsAreRecordedWhileRecording) {
    CProps *props = PropsCreate(kRect);
    CZones *zones = ZonesCreate(kRect, 0x20);
    PropsSetActive(props, 0);
    ZonesSetActive(zones, 1);
    EXPECT_EQ(MapNbElemLiveObjects(), 2u);
    MapNbElemGetSettings().record = false;
    PropsSetActive(props, 1);
    std::vector<std::string> want = {"PropsCreate", "ZonesCreate 0x20", "PropsSetActive 0", "ZonesSetActive 1"};
    EXPECT_EQ(MapNbElemRecords(), want);
    ZonesDestroy(zones);
    PropsDestroy(props);
}
