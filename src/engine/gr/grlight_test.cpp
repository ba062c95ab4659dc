#include "engine/gr/grlight.h"
#include "engine/gr/grperf.h"

#include "engine/gr/grddi.h"
#include "engine/gr/testsupport/grtestdev.h"

#include <cmath>
#include <vector>

namespace {

struct Sent {
    uint32_t slot;
    uint32_t type;
    bool operator==(const Sent &) const = default;
};

class GrLightTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        GrLightSystemReset();
        m_index = GrDeviceGetId(m_device);
    }
    void TearDown() override {
        for (HGrLight light : m_lights)
            HandleClose(HandleToRec(light));
        for (HGrLightZone zone : m_zones)
            HandleClose(HandleToRec(zone));
        GrLightSystemReset();
        GrDeviceTest::TearDown();
    }
    HGrLight Light(HGrLightZone zone, uint32_t type, uint32_t argb = 0xFFFFFFFF) {
        HGrLight light = zone ? GrLightCreateInZone(zone, int32_t(type), &argb, 1.0f)
                              : GrLightCreate(int32_t(type), &argb, 1.0f);
        m_lights.push_back(light);
        return light;
    }
    HGrLight Omni(HGrLightZone zone, float x, float y, float range) {
        HGrLight light = Light(zone, GR_LIGHT_OMNI);
        const float pos[3] = {x, y, 0};
        GrLightSetPosition(light, pos, false);
        GrLightSetRange(light, range * 0.5f, range);
        return light;
    }
    HGrLightZone Zone(uint32_t flags) {
        m_zones.push_back(GrLightZoneCreate(flags));
        return m_zones.back();
    }
    CGrLightZone *ZoneObj(HGrLightZone zone) { return HandleGetObjectT<CGrLightZone>(zone, HANDLE_KEY_GRLIGHTZONE); }
    // A small box around (x, y, 0).
    static GrBound At(float x, float y) {
        GrBound b;
        const float lo[3] = {x - 1, y - 1, -1}, hi[3] = {x + 1, y + 1, 1};
        GrBoundFromBox(&b, lo, hi);
        return b;
    }
    uint32_t Select(CGrLightZone *zone, const GrBound &bound, uint32_t *used, bool *ok = nullptr) {
        uint32_t mask = 0;
        bool got = GrLightSelectForModel(m_index, zone, nullptr, &bound, true, &mask, used);
        if (ok)
            *ok = got;
        return mask;
    }
    // The light records queued since the last call.
    std::vector<Sent> SentLights() {
        DdiRecClearLog();
        GrDeviceFlush(m_device);
        std::vector<Sent> out;
        for (const DdiRecRequest &req : DdiRecGetLog())
            if (req.type == DDI_CMD_SET_LIGHT)
                out.push_back({req.Word(8), req.Word(12)});
        return out;
    }
    uint32_t m_index = 0;
    std::vector<HGrLight> m_lights;
    std::vector<HGrLightZone> m_zones;
};

TEST_F(GrLightTest, RecordCarriesTheLightsParameters) {
    const uint32_t argb = 0xFF804020;
    HGrLight light = GrLightCreate(GR_LIGHT_OMNI, &argb, 2.0f);
    m_lights.push_back(light);
    const float pos[3] = {1, 2, 3};
    GrLightSetPosition(light, pos, false);
    uint32_t used = 0;
    EXPECT_EQ(Select(nullptr, At(0, 0), &used), 1u);
    DdiRecClearLog();
    GrDeviceFlush(m_device);
    const DdiRecRequest *rec = nullptr;
    for (const DdiRecRequest &req : DdiRecGetLog())
        if (req.type == DDI_CMD_SET_LIGHT)
            rec = &req;
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->Word(12), GR_LIGHT_OMNI);
    // Bytes in memory order (blue, green, red) times intensity / 255.
    EXPECT_FLOAT_EQ(rec->Float(16), 0x20 * 2 / 255.0f);
    EXPECT_FLOAT_EQ(rec->Float(24), 0x80 * 2 / 255.0f);
    EXPECT_FLOAT_EQ(rec->Float(28), 0.0f);
    EXPECT_FLOAT_EQ(rec->Float(48), 3.0f);
    EXPECT_TRUE(std::isinf(rec->Float(52)) && std::isinf(rec->Float(56)));
}

// The end of a frame gives every slot back and counts the most lights one
// submodel had in it.
TEST_F(GrLightTest, TheFrameEndGivesSlotsBackAndCountsTheMostLightsOfOneSubmodel) {
    HGrLight a = Light(nullptr, GR_LIGHT_DIRECTIONAL);
    Omni(nullptr, 0, 0, INFINITY);
    uint32_t used = 0;
    EXPECT_EQ(Select(nullptr, At(0, 0), &used), 0x3u);
    ASSERT_EQ(GrLightGetSlotOwner(0), GrLightGetObject(a));
    GrDeviceClear(nullptr, DDI_CLEAR_DEPTH, nullptr);
    GrDeviceEndFrame(nullptr);
    EXPECT_EQ(GrLightGetSlotOwner(0), nullptr);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_LIGHTS, 2), 2u);
}

TEST_F(GrLightTest, SlotsAreKeptUntilTheLightChangesOrTheQueueIsFlushed) {
    HGrLight a = Light(nullptr, GR_LIGHT_DIRECTIONAL);
    HGrLight b = Omni(nullptr, 0, 0, INFINITY);
    uint32_t used = 0;
    // The directional light is at the front of the zone list.
    EXPECT_EQ(Select(nullptr, At(0, 0), &used), 0x3u);
    EXPECT_EQ(Select(nullptr, At(5, 5), &used), 0x3u);
    EXPECT_EQ(GrLightGetSlotOwner(0), GrLightGetObject(a));

    // The same position keeps the slot; a new colour gives it up and the
    // light is sent again, into the same slot.
    const float same[3] = {0, 0, 0};
    GrLightSetPosition(b, same, false);
    const uint32_t red = 0xFFFF0000;
    GrLightSetColor(a, &red, 1.0f);
    EXPECT_EQ(GrLightGetSlotOwner(0), nullptr);
    used = 0;
    EXPECT_EQ(Select(nullptr, At(0, 0), &used), 0x3u);
    EXPECT_EQ(SentLights(),
              (std::vector<Sent>{{0, GR_LIGHT_DIRECTIONAL}, {1, GR_LIGHT_OMNI}, {0, GR_LIGHT_DIRECTIONAL}}));

    // The flush gave every slot back: both lights are sent again.
    EXPECT_EQ(GrLightGetSlotOwner(0), nullptr);
    used = 0;
    Select(nullptr, At(0, 0), &used);
    EXPECT_EQ(SentLights().size(), 2u);
}

TEST_F(GrLightTest, TheThirtyThirdLightOfABatchFindsNoSlot) {
    HGrLightZone zone = Zone(0);
    for (int i = 0; i < 33; ++i)
        Light(zone, GR_LIGHT_DIRECTIONAL);
    uint32_t used = 0;
    bool ok = true;
    EXPECT_EQ(Select(ZoneObj(zone), At(0, 0), &used, &ok), 0xFFFFFFFFu);
    EXPECT_FALSE(ok);
    EXPECT_EQ(used, 0xFFFFFFFFu);
    // A new batch steals the least recently used slots.
    used = 0;
    EXPECT_EQ(Select(ZoneObj(zone), At(0, 0), &used, &ok), 0xFFFFFFFFu);
    EXPECT_FALSE(ok);
}

TEST_F(GrLightTest, ADestroyedLightGivesUpItsSlot) {
    HGrLight a = Light(nullptr, GR_LIGHT_DIRECTIONAL);
    uint32_t used = 0;
    Select(nullptr, At(0, 0), &used);
    ASSERT_EQ(GrLightGetSlotOwner(0), GrLightGetObject(a));
    // Keep the default zone alive while the light goes.
    HGrLight keep = Light(nullptr, GR_LIGHT_OMNI);
    GrLightDisable(keep);
    HandleClose(HandleToRec(a));
    m_lights.erase(m_lights.begin());
    EXPECT_EQ(GrLightGetSlotOwner(0), nullptr);
    // A new light gets the freed slot and is sent with its first use.
    Light(nullptr, GR_LIGHT_DIRECTIONAL);
    used = 0;
    EXPECT_EQ(Select(nullptr, At(0, 0), &used), 0x1u);
    EXPECT_EQ(SentLights(), (std::vector<Sent>{{0, GR_LIGHT_DIRECTIONAL}, {0, GR_LIGHT_DIRECTIONAL}}));
}

TEST_F(GrLightTest, ZonesAddTheDefaultZoneUnlessExclusive) {
    Light(nullptr, GR_LIGHT_DIRECTIONAL);  // default zone, slot 0
    HGrLightZone open = Zone(0), exclusive = Zone(GR_LIGHTZONE_EXCLUSIVE);
    Light(open, GR_LIGHT_OMNI);
    Light(exclusive, GR_LIGHT_OMNI);
    struct Case {
        CGrLightZone *zone;
        uint32_t lights;
    } cases[] = {
        {ZoneObj(open), 2},
        {ZoneObj(exclusive), 1},
        {nullptr, 1},  // the current zone is the default one: consulted once
        {GrLightZoneGetDefault(), 1},
    };
    for (const Case &c : cases) {
        uint32_t used = 0;
        EXPECT_EQ(uint32_t(__builtin_popcount(Select(c.zone, At(0, 0), &used))), c.lights);
    }
    // Without omni lights only the directional one is taken.
    uint32_t used = 0, mask = 0;
    GrBound bound = At(0, 0);
    EXPECT_TRUE(GrLightSelectForModel(m_index, ZoneObj(open), nullptr, &bound, false, &mask, &used));
    EXPECT_EQ(mask, 1u << GrLightGetObject(m_lights[0])->m_slot);
}

TEST_F(GrLightTest, RangedLightsAreFoundThroughThePartition) {
    HGrLightZone zone = Zone(GR_LIGHTZONE_EXCLUSIVE);
    const float cell = 2 * PARTITION_TILE_SIZE;
    GrLightZoneSetPartition(zone, {0, 0, 8 * cell, 8 * cell}, 2);
    HGrLight near = Omni(zone, 100, 100, 50);
    Omni(zone, 1000, 1000, 50);
    HGrLight wide = Omni(zone, 600, 100, INFINITY);  // stays in the zone list
    HGrLight always = Omni(zone, 1400, 1400, 10);
    GrLightSetRange(always, INFINITY, 10);  // no near distance: every model of the zone
    CGrLightZone *z = ZoneObj(zone);
    uint32_t used = 0;
    const uint32_t mask = Select(z, At(110, 100), &used);
    auto slot = [](HGrLight l) { return 1u << GrLightGetObject(l)->m_slot; };
    EXPECT_EQ(mask, slot(near) | slot(wide));

    // A second partition leaves the ranged lights unfiled until they change.
    GrLightZoneSetPartition(zone, {0, 0, 8 * cell, 8 * cell}, 2);
    used = 0;
    EXPECT_EQ(Select(z, At(110, 100), &used), slot(wide));
    const float moved[3] = {105, 100, 0};
    GrLightSetPosition(near, moved, false);
    used = 0;
    EXPECT_EQ(Select(z, At(110, 100), &used), slot(wide) | slot(near));
    (void)always;
}

TEST_F(GrLightTest, ACopiedZoneHasItsOwnLights) {
    HGrLightZone zone = Zone(GR_LIGHTZONE_EXCLUSIVE);
    GrLightZoneSetPartition(zone, {0, 0, 4 * 192.0f, 4 * 192.0f}, 2);
    Light(zone, GR_LIGHT_DIRECTIONAL);
    Omni(zone, 100, 100, 50);
    CGrLightZone *copy = GrLightZoneCopy(ZoneObj(zone));
    uint32_t used = 0;
    const uint32_t mask = Select(copy, At(100, 100), &used);
    EXPECT_EQ(__builtin_popcount(mask), 2);
    for (uint32_t slot = 0; slot < GR_LIGHT_SLOTS; ++slot) {
        if ((mask >> slot) & 1) {
            EXPECT_EQ(GrLightGetSlotOwner(slot)->m_zone, copy);
        }
    }
    copy->m_refCount = 0;
    delete copy;
    for (uint32_t slot = 0; slot < GR_LIGHT_SLOTS; ++slot)
        EXPECT_EQ(GrLightGetSlotOwner(slot), nullptr);
}

}  // namespace

namespace {

// The batch ambient adds the enabled lights in the list of the current zone
// (the default zone when none is current) and saturates each channel.
TEST_F(GrLightTest, BatchAmbientAddsTheCurrentZonesLights) {
    EXPECT_EQ(GrLightGetAmbient(), 0xFF000000u);  // no zone yet
    const uint32_t dim = 0xFF102030, bright = 0xFFC0F080;
    HGrLight first = Light(nullptr, GR_LIGHT_DIRECTIONAL);
    GrLightSetAmbient(first, &dim, 1.0f);
    EXPECT_EQ(GrLightGetAmbient(), 0xFF102030u);
    HGrLight second = Light(nullptr, GR_LIGHT_OMNI);  // unranged: lights the whole zone
    GrLightSetAmbient(second, &bright, 1.0f);
    EXPECT_EQ(GrLightGetAmbient(), 0xFFD0FFB0u);  // green saturates
    GrLightDisable(second);
    EXPECT_EQ(GrLightGetAmbient(), 0xFF102030u);

    HGrLightZone zone = Zone(0);
    HGrLight own = Light(zone, GR_LIGHT_DIRECTIONAL);
    GrLightSetAmbient(own, &bright, 0.5f);
    GrLightZoneSetCurrent(zone);
    EXPECT_EQ(GrLightGetAmbient(), 0xFF607840u);
    GrLightZoneResetCurrent();
    EXPECT_EQ(GrLightGetAmbient(), 0xFF102030u);
}

}  // namespace
