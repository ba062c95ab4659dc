/*
 * Drives the environment's lights on a test device and reads the results back from the objects
 * behind the handles. The fixture provides a reset light system, an empty m_light and a colour
 * group; the tests call EnvLightSetup themselves and then pass an old and a new group to
 * EnvLightUpdate, which compares those two and not the lights. Since a changed light gives up its
 * driver slot, a test can hand out slots before an update and ask afterwards who still holds one.
 * That shows what was sent even where the value stayed the same.
 */
#include "engine/map/environment/env.h"

#include "engine/gr/grddi.h"
#include "engine/gr/grlight.h"
#include "engine/gr/testsupport/grtestdev.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// The sides differ so that swapped axes would show in the cell counts of the partition.
constexpr MapRect RECT = {0, 0, 6144, 9216};

class EnvLightTest : public GrDeviceTest {
protected:
    // The base class goes first because m_index is read from the device it makes. The three
    // channels of each colour differ, so a swapped channel fails in ExpectColor.
    void SetUp() override {
        GrDeviceTest::SetUp();
        GrLightSystemReset();
        m_index = GrDeviceGetId(m_device);
        EnvLightInit(&m_light);
        m_group = {{10, 20, 30}, 0.5f, {200, 150, 100}, 1.5f};
    }
    // Also runs after tests that freed the lights themselves: EnvLightFree leaves null handles
    // behind, and a second call skips those. The current zone is reset first, so no test leaves
    // one of its own zones selected.
    void TearDown() override {
        GrLightZoneResetCurrent();
        EnvLightFree(&m_light);
        GrLightSystemReset();
        GrDeviceTest::TearDown();
    }
    static const CGrLight *Obj(HGrLight light) { return GrLightGetObject(light); }
    static CGrLightZone *Zone(HGrLightZone zone) {
        return HandleGetObjectT<CGrLightZone>(zone, HANDLE_KEY_GRLIGHTZONE);
    }
    // A light stores byte * intensity / 255 with the channels in the order given. The result is
    // not cut off at 1: a byte of 200 at intensity 1.5 is expected as about 1.176.
    static void ExpectColor(const float (&c)[3], const uint8_t bgr[3], float intensity, const char *what) {
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(c[i], bgr[i] * intensity / 255) << what << " channel " << i;
    }
    // Gives every light of the three zones a driver slot; a light that is
    // changed afterwards gives its slot back.
    void TakeSlots() {
        // Slots left from earlier selections go first, so that a held slot afterwards comes from
        // the two calls below. Neither call names the default zone; the sun light comes in along
        // with the camera zone, which is not exclusive.
        GrLightReleaseAllSlots();
        const GrBound bound = {{0, 0, 0}, 1, {1, 1, 1}};
        uint32_t used = 0, mask = 0;
        ASSERT_TRUE(GrLightSelectForModel(m_index, Zone(m_light.cameraZone), nullptr, &bound, true, &mask, &used));
        ASSERT_TRUE(GrLightSelectForModel(m_index, Zone(m_light.secondZone), nullptr, &bound, true, &mask, &used));
    }
    // Asks the slot for its owner instead of trusting the light's m_slot alone, so a number that
    // now belongs to another light counts as not held.
    static bool HoldsSlot(HGrLight light) { return GrLightGetSlotOwner(Obj(light)->m_slot) == Obj(light); }

    CEnvLight m_light{};
    EnvLightGroup m_group{};
    uint32_t m_index = 0;
};

TEST_F(EnvLightTest, SetupMakesTheThreeLightsInTheirZones) {
    EXPECT_EQ(m_light.sunLight, nullptr);
    EXPECT_EQ(m_light.cameraZone, nullptr);
    EnvLightSetup(&m_light, RECT, m_group, 0.25f);

    const CGrLight *sun = Obj(m_light.sunLight), *zone = Obj(m_light.zoneLight), *camera = Obj(m_light.cameraLight);
    EXPECT_EQ(sun->m_zone, GrLightZoneGetDefault());
    EXPECT_EQ(zone->m_zone, Zone(m_light.secondZone));
    EXPECT_EQ(camera->m_zone, Zone(m_light.cameraZone));
    EXPECT_EQ(Zone(m_light.secondZone)->m_flags, GR_LIGHTZONE_EXCLUSIVE);
    EXPECT_EQ(Zone(m_light.cameraZone)->m_flags, 0u);
    for (const CGrLight *l : {sun, zone, camera})
        EXPECT_EQ(l->m_type, GR_LIGHT_DIRECTIONAL);
    for (const CGrLight *l : {sun, zone}) {
        ExpectColor(l->m_color, m_group.sunColor, m_group.sunIntensity, "sun");
        ExpectColor(l->m_ambient, m_group.ambientColor, m_group.ambientIntensity, "ambient");
        // A directional light keeps its direction in m_position. The angle 0.25 gives about
        // (0.969, 0, 0.247).
        EXPECT_FLOAT_EQ(l->m_position[0], std::cos(0.25f));
        EXPECT_EQ(l->m_position[1], 0);
        EXPECT_FLOAT_EQ(l->m_position[2], std::sin(0.25f));
    }
    const uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
    ExpectColor(camera->m_color, white, m_group.sunIntensity * 0.35f, "camera");
    // Setup sends no ambient colour to the camera light, so black is what a new light starts with.
    ExpectColor(camera->m_ambient, black, 0, "camera ambient");

    // The default zone's grid: 3072-unit cells over the map.
    const CGrLightZone *def = GrLightZoneGetDefault();
    ASSERT_NE(def->m_partition, nullptr);
    EXPECT_EQ(def->m_chunkTilesXy, 32u);
    // 6144 / 3072 = 2 cells by 9216 / 3072 = 3. With 32 tiles to a cell's side, a tile is 96 units
    // wide.
    EXPECT_EQ(def->m_partition->m_dims[0], 2u);
    EXPECT_EQ(def->m_partition->m_dims[1], 3u);
    EXPECT_EQ(def->m_rect.maxY, 9216);
}

TEST_F(EnvLightTest, SunDirectionFollowsTheAngle) {
    EnvLightSetup(&m_light, RECT, m_group, 0);
    const MathVec3 *dir = EnvLightGetSunDirection(&m_light);
    // The pointer leads into m_light itself, so the checks after the update below read the new
    // direction without asking for it again.
    EXPECT_EQ(dir, &m_light.sunDirection);
    EXPECT_EQ(dir->x, 1);
    EXPECT_EQ(dir->y, 0);
    EXPECT_EQ(dir->z, 0);

    // As a float this is not exactly pi/2: its cosine is about -4e-8, hence the tolerance on x,
    // while its sine rounds to exactly 1.
    const float halfPi = 1.57079633f;
    EnvLightUpdate(&m_light, {1, 0, 0}, m_group, 0, m_group, halfPi);
    EXPECT_NEAR(dir->x, 0, 1e-7f);
    EXPECT_EQ(dir->y, 0);
    EXPECT_EQ(dir->z, 1);  // below the horizon: z grows downwards
    for (HGrLight l : {m_light.sunLight, m_light.zoneLight}) {
        EXPECT_NEAR(Obj(l)->m_position[0], 0, 1e-7f);
        EXPECT_EQ(Obj(l)->m_position[2], 1);
    }
}

TEST_F(EnvLightTest, OnlyWhatChangedIsSent) {
    EnvLightSetup(&m_light, RECT, m_group, 0.5f);
    const MathVec3 view = {0, 1, 0};
    EnvLightUpdate(&m_light, view, m_group, 0.5f, m_group, 0.5f);

    // Unchanged: the sun lights keep their slots; the camera light is aimed every frame.
    TakeSlots();
    EnvLightUpdate(&m_light, view, m_group, 0.5f, m_group, 0.5f);
    EXPECT_TRUE(HoldsSlot(m_light.sunLight));
    EXPECT_TRUE(HoldsSlot(m_light.zoneLight));
    // The view is the same as in the update before, yet the slot is gone: setting a direction
    // counts as a change even when the value is equal.
    EXPECT_FALSE(HoldsSlot(m_light.cameraLight));

    // Only the ambient colour: the ambient of the two sun lights and nothing else.
    EnvLightGroup ambient = m_group;
    ambient.ambientColor[1] = 99;
    // Holds copies, because the update changes the light objects in place and pointers into them
    // would show the new values on both sides.
    struct Saved {
        float color[3], ambient[3], position[3];
    };
    auto save = [](HGrLight l) {
        Saved v;
        std::copy_n(Obj(l)->m_color, 3, v.color);
        std::copy_n(Obj(l)->m_ambient, 3, v.ambient);
        std::copy_n(Obj(l)->m_position, 3, v.position);
        return v;
    };
    const Saved before = save(m_light.sunLight), cameraBefore = save(m_light.cameraLight);
    TakeSlots();
    EnvLightUpdate(&m_light, view, m_group, 0.5f, ambient, 0.5f);
    EXPECT_FALSE(HoldsSlot(m_light.sunLight));
    EXPECT_FALSE(HoldsSlot(m_light.zoneLight));
    for (HGrLight l : {m_light.sunLight, m_light.zoneLight}) {
        ExpectColor(Obj(l)->m_ambient, ambient.ambientColor, ambient.ambientIntensity, "new ambient");
        for (int i = 0; i < 3; ++i) {
            // Compared exactly, since these values must be left alone and not merely computed
            // again to something close.
            EXPECT_EQ(Obj(l)->m_color[i], before.color[i]);
            EXPECT_EQ(Obj(l)->m_position[i], before.position[i]);
        }
    }
    // The camera light's direction is left out here because each update sets it again.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Obj(m_light.cameraLight)->m_color[i], cameraBefore.color[i]);
        EXPECT_EQ(Obj(m_light.cameraLight)->m_ambient[i], cameraBefore.ambient[i]);
    }

    // The ambient intensity alone counts as a change too.
    EnvLightGroup dimmer = ambient;
    dimmer.ambientIntensity = 0.25f;
    TakeSlots();
    // The previous group is now the one with the changed colour, so the colour bytes match and the
    // intensity comparison alone has to notice the difference.
    EnvLightUpdate(&m_light, view, ambient, 0.5f, dimmer, 0.5f);
    EXPECT_FALSE(HoldsSlot(m_light.sunLight));
    ExpectColor(Obj(m_light.zoneLight)->m_ambient, dimmer.ambientColor, 0.25f, "dimmer ambient");
}

TEST_F(EnvLightTest, CameraLightIsAlwaysAFixedShareOfTheSun) {
    EnvLightSetup(&m_light, RECT, m_group, 0.5f);
    const uint8_t white[3] = {255, 255, 255};
    // The steps build on each other: each is compared with the one before it. The camera light's
    // channels go to 3 * 0.35 = 1.05, stay there when the colour changes alone, and end at 0.
    struct Step {
        const char *name;
        uint8_t sunColor[3];
        float sunIntensity;
    } steps[] = {
        {"brighter", {200, 150, 100}, 3.0f},
        {"colour only", {1, 2, 3}, 3.0f},
        {"dark", {1, 2, 3}, 0.0f},
    };
    EnvLightGroup previous = m_group;
    for (const Step &s : steps) {
        EnvLightGroup next = previous;
        std::copy_n(s.sunColor, 3, next.sunColor);
        next.sunIntensity = s.sunIntensity;
        EnvLightUpdate(&m_light, {1, 0, 0}, previous, 0.5f, next, 0.5f);
        ExpectColor(Obj(m_light.cameraLight)->m_color, white, s.sunIntensity * 0.35f, s.name);
        ExpectColor(Obj(m_light.sunLight)->m_color, s.sunColor, s.sunIntensity, s.name);
        ExpectColor(Obj(m_light.zoneLight)->m_color, s.sunColor, s.sunIntensity, s.name);
        ExpectColor(Obj(m_light.sunLight)->m_ambient, m_group.ambientColor, m_group.ambientIntensity, s.name);
        previous = next;
    }
}

TEST_F(EnvLightTest, CameraLightIsTheReversedViewTurnedAboutTheAxisAcrossIt) {
    EnvLightSetup(&m_light, RECT, m_group, 0.5f);
    const float tilt = std::bit_cast<float>(0x3F860A92u);
    // The constant is local to the .cpp, so the test repeats its bits and first checks that they
    // do stand for pi/3.
    EXPECT_NEAR(tilt, 3.14159265f / 3, 1e-7f);
    // The views are unit vectors, as 0.36 + 0.2304 + 0.4096 = 1, which the cosine check below
    // relies on. None is vertical, because the axis is scaled by the inverse length of the view's
    // horizontal part.
    struct Case {
        const char *name;
        MathVec3 view;
    } cases[] = {
        {"along +x", {1, 0, 0}},
        {"along -y", {0, -1, 0}},
        {"diagonal, looking down", {0.6f, 0.48f, 0.64f}},
        {"diagonal, looking up", {-0.6f, 0.48f, -0.64f}},
    };
    for (const Case &c : cases) {
        EnvLightUpdate(&m_light, c.view, m_group, 0.5f, m_group, 0.5f);
        const float *d = Obj(m_light.cameraLight)->m_position;
        float inv = c.view.x * c.view.x + c.view.y * c.view.y;
        MathFastInvSqrt(&inv);
        MathVec3 expect;
        MathRotateAxisAngle(&expect, {-c.view.x, -c.view.y, -c.view.z}, {c.view.y * inv, -c.view.x * inv, 0}, tilt);
        // The light's direction is compared as a unit vector, while the turned vector is slightly
        // off that length because the axis is.
        MathNormalize3InPlace(&expect);
        EXPECT_NEAR(d[0], expect.x, 1e-5f) << c.name;
        EXPECT_NEAR(d[1], expect.y, 1e-5f) << c.name;
        EXPECT_NEAR(d[2], expect.z, 1e-5f) << c.name;
        // 60 degrees off the reversed view (the axis is only approximately unit).
        const float back = -(d[0] * c.view.x + d[1] * c.view.y + d[2] * c.view.z);
        EXPECT_NEAR(back, 0.5f, 0.01f) << c.name;
    }
    // Looking along +x the axis is (0, -1, 0): (-1, 0, 0) turns down to (-1/2, 0, sqrt(3)/2).
    EnvLightUpdate(&m_light, {1, 0, 0}, m_group, 0.5f, m_group, 0.5f);
    const float *d = Obj(m_light.cameraLight)->m_position;
    EXPECT_NEAR(d[0], -0.5f, 0.01f);
    // Exact, because neither the reversed view nor its turn about the y axis brings in a y part.
    EXPECT_EQ(d[1], 0);
    EXPECT_NEAR(d[2], 0.8660254f, 0.01f);
}

TEST_F(EnvLightTest, ZoneSelection) {
    EnvLightSetup(&m_light, RECT, m_group, 0.5f);
    EnvLightSelectZone(&m_light, 1);
    EXPECT_EQ(GrLightZoneGetCurrent(), Zone(m_light.cameraZone));
    EnvLightSelectZone(&m_light, 2);
    EXPECT_EQ(GrLightZoneGetCurrent(), Zone(m_light.secondZone));
    EnvLightSelectZone(&m_light, 0);
    EXPECT_EQ(GrLightZoneGetCurrent(), GrLightZoneGetDefault());
    // The death test runs its statement in a child process, so the zone selected in this one stays
    // the default.
    EXPECT_DEATH(EnvLightSelectZone(&m_light, 3), "No valid case for switch variable 'zone'");
}

TEST_F(EnvLightTest, FreeClosesEverythingAndMayRunUnsetUp) {
    EnvLightFree(&m_light);  // never set up
    // Setup asserts that there is no sun light yet, so this call also shows that freeing an empty
    // m_light left it ready for use.
    EnvLightSetup(&m_light, RECT, m_group, 0.5f);
    EnvLightFree(&m_light);
    EXPECT_EQ(m_light.sunLight, nullptr);
    EXPECT_EQ(m_light.cameraZone, nullptr);
    EXPECT_EQ(GrLightZoneGetDefault(), nullptr);  // its only light is gone
}

}  // namespace
