/*
 * Checks decal timing on real overlays by ageing them and reading colour and flags from the
 * overlay objects. Each test adds decals by class, steps time in quarter seconds and looks at the
 * values just at and just past the limits of a phase.
 */
#include "agentview/avdecal.h"

#include <gtest/gtest.h>

#include "engine/gr/grtex.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/testsupport/mapovltest.h"

namespace {

class AvDecalTest : public ::testing::Test {
protected:
    void SetUp() override {
        const uint32_t white = 0xFFFFFFFF;
        m_texture = GrTextureCreateSolid(&white);
        AvDecalLoadTextures();
    }
    void TearDown() override {
        // Decals go first, because their overlays were created with this texture.
        AvDecalClear();
        HandleClose(HandleToRec(m_texture));
    }
    HMapOverlay Add(uint32_t decalClass) {
        HMapOverlay overlay = MapOverlayCreateCircle(20, 1, &m_texture, nullptr);
        AvDecalAdd(decalClass, overlay);
        return overlay;
    }
    // Whole seconds in quarter steps, which add up exactly.
    static void Age(float seconds) {
        // 0.25 has an exact binary form, so the ages can be compared for equality.
        for (float t = 0; t < seconds; t += 0.25f)
            AvDecalUpdate(0.25f);
    }
    static uint8_t Alpha(HMapOverlay overlay) { return MapOvlTestObject(overlay)->colour[3]; }
    static bool Hidden(HMapOverlay overlay) { return MapOvlTestObject(overlay)->flags & MAP_OVERLAY_HIDDEN; }

    // As a member it outlives TearDown, so the overlays are closed before the map is destroyed.
    MapOvlTestMap m_map;
    HGrTexture m_texture = nullptr;
};

TEST_F(AvDecalTest, ClassZeroFadesInForASecondAndOutFrom160To180) {
    HMapOverlay d = Add(0);
    EXPECT_EQ(Alpha(d), 0);
    Age(0.5f);
    // 0.5 * 255 is 127.5, which rounds up.
    EXPECT_EQ(Alpha(d), 128);
    Age(0.5f);
    EXPECT_EQ(Alpha(d), 255);
    // Brings the age to 160, where the fade-out has not begun because its start is compared
    // strictly.
    Age(159);
    EXPECT_EQ(Alpha(d), 255);
    EXPECT_FALSE(AvDecalGet(0)->flags & AV_DECAL_FADING_IN);
    Age(10);
    // At 170 half of the 20 second fade is over.
    EXPECT_EQ(Alpha(d), 128);
    Age(10);
    EXPECT_EQ(AvDecalGet(0)->age, 180.0f);
    EXPECT_EQ(Alpha(d), 0);
    EXPECT_FALSE(Hidden(d));
    // 180.25 is the first age beyond the lifetime.
    AvDecalUpdate(0.25f);
    EXPECT_EQ(AvDecalGetCount(), 0u);
}

TEST_F(AvDecalTest, ClassOneShowsAtHalfAlphaAtOnceAndFadesFrom20To30) {
    HMapOverlay d = Add(1);
    const MapOverlay *o = MapOvlTestObject(d);
    EXPECT_EQ(o->colour[0] | o->colour[1] | o->colour[2], 0);
    EXPECT_EQ(Alpha(d), 128);
    EXPECT_FALSE(Hidden(d));
    Age(20);
    EXPECT_EQ(Alpha(d), 128);
    Age(5);
    // Half of the class's full alpha of 128, not of 255.
    EXPECT_EQ(Alpha(d), 64);
    Age(5);
    EXPECT_EQ(Alpha(d), 0);
    EXPECT_EQ(AvDecalGetCount(), 1u);
    AvDecalUpdate(0.25f);
    EXPECT_EQ(AvDecalGetCount(), 0u);
}

TEST_F(AvDecalTest, RecordMovedIntoARemovedSlotAgesInTheSamePass) {
    HMapOverlay first = Add(0);
    Add(1);
    Age(29.5f);
    HMapOverlay last = Add(0);
    // The class 1 decal reaches 30.5 and goes; the newest record takes slot 1 and must still get
    // its own second.
    AvDecalUpdate(1.0f);  // the class-1 decal in the middle expires
    // Fatal on failure, since AvDecalGet would return null for a missing index and be dereferenced
    // below.
    ASSERT_EQ(AvDecalGetCount(), 2u);
    EXPECT_EQ(AvDecalGet(0)->overlay, first);
    EXPECT_EQ(AvDecalGet(0)->age, 30.5f);
    EXPECT_EQ(AvDecalGet(1)->overlay, last);
    EXPECT_EQ(AvDecalGet(1)->age, 1.0f);
    EXPECT_EQ(Alpha(last), 255);
    // Clearing closes what is left (the test map checks no overlay stays open).
}

}  // namespace
