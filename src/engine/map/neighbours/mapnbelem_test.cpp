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
    const uint32_t masked[4] = {};
    const MapParams params{};
    struct {
        uint32_t element;
        ImportProc import;
    } cases[] = {
        {MAP_ELEMENT_LOCATIONS,
         [](auto &d) { return Made(LocationsImport(uint32_t(d.size()), d.data()), LocationsDestroy); }},
        {MAP_ELEMENT_ZONES,
         [](auto &d) { return Made(ZonesImport(kRect, 0, uint32_t(d.size()), d.data(), nullptr), ZonesDestroy); }},
        {MAP_ELEMENT_SIGHT,
         [&](auto &d) { return Made(SightImport(masked, &params, uint32_t(d.size()), d.data()), SightDestroy); }},
        {MAP_ELEMENT_CUBE_MAP,
         [](auto &d) { return Made(CubeMapImport(uint32_t(d.size()), d.data(), nullptr), CubeMapDestroy); }},
        {MAP_ELEMENT_OCCLUDERS,
         [](auto &d) { return Made(OccludersImport(uint32_t(d.size()), d.data(), nullptr), OccludersDestroy); }},
        {MAP_ELEMENT_SOUND,
         [](auto &d) { return Made(MapSoundImport(kRect, uint32_t(d.size()), d.data(), nullptr), MapSoundDestroy); }},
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
    const MapParams params{};
    struct {
        uint32_t element;
        BloatProc bloat;
    } cases[] = {
        {MAP_ELEMENT_LOCATIONS, [](auto &d, auto *out) { return LocationsBloat(uint32_t(d.size()), d.data(), out); }},
        {MAP_ELEMENT_ZONES,
         [](auto &d, auto *out) { return ZonesBloat(kRect, 0, uint32_t(d.size()), d.data(), out); }},
        {MAP_ELEMENT_SIGHT,
         [&](auto &d, auto *out) {
             return SightBloat(&params, 0, uint32_t(d.size()), d.data(), nullptr, nullptr, nullptr, out);
         }},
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

TEST_F(MapNbElemTest, SightAnswersFromTheSettings) {
    auto &s = MapNbElemGetSettings();
    const uint32_t masked[4] = {};
    CSight *sight = SightCreate(masked, nullptr);
    float distance = -1;
    EXPECT_FALSE(SightTest(sight, MathVec3{}, MathVec3{1, 1, 1}, 0x1C, &distance, 0));
    EXPECT_EQ(distance, -1.0f);
    s.sight = {true, 0.4f};
    EXPECT_TRUE(SightTest(sight, MathVec3{}, MathVec3{1, 1, 1}, 0x1C, &distance, 0));
    EXPECT_EQ(distance, 0.4f);
    SightDestroy(sight);
    SightDestroy(nullptr);
}

TEST_F(MapNbElemTest, CallsAreRecordedWhileRecording) {
    CProps *props = PropsCreate(kRect);
    CZones *zones = ZonesCreate(kRect, 0x20);
    CMapSound *sound = MapSoundCreate(kRect, nullptr);
    PropsSetActive(props, 0);
    ZonesSetActive(zones, 1);
    MapSoundSetGroups(sound, 1, 0);
    EXPECT_EQ(MapNbElemLiveObjects(), 2u);
    MapNbElemGetSettings().record = false;
    PropsSetActive(props, 1);
    std::vector<std::string> want = {"ZonesCreate 0x20", "MapSoundCreate 0", "PropsSetActive 0", "ZonesSetActive 1",
                                     "MapSoundSetGroups 1 0"};
    EXPECT_EQ(MapNbElemRecords(), want);
    MapSoundDestroy(sound);
    ZonesDestroy(zones);
    PropsDestroy(props);
}
