/*
 * Checks that the shadow preference reaches the shadow module and unknown ids die, then that the
 * stored directions stay unit vectors when the camera looks straight down or nowhere.
 */
#include "agentview/avprefs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agentview/avshadow.h"

namespace {

TEST(AvPrefsTest, ShadowDetailGoesToTheShadowsAndAnUnknownPrefIsFatal) {
    AvPrefSet(AV_PREF_SHADOW_DETAIL, 3);
    EXPECT_EQ(AvPrefGet(AV_PREF_SHADOW_DETAIL), 3u);
    EXPECT_EQ(ShadowGetDetail(), 3u);
    AvPrefSet(AV_PREF_SHADOW_DETAIL, 0);
    EXPECT_DEATH(AvPrefGet(1), "No valid case for switch variable 'pref'");
    EXPECT_DEATH(AvPrefSet(2, 0), "No valid case for switch variable 'pref'");
}

TEST(AvPrefsTest, ViewPointKeepsEyeTargetAndUnitDirections) {
    AvSetViewPoint({100, 200, -50}, {103, 204, -50});
    EXPECT_EQ(AvGetViewPoint()->x, 100);
    EXPECT_EQ(AvGetViewPoint()->z, -50);
    // Fetched once: it points into the shared record, so the later AvSetViewPoint calls show
    // through it.
    const AvViewCamera *c = AvGetViewCamera();
    EXPECT_EQ(c->target.y, 204);
    EXPECT_FLOAT_EQ(c->direction.x, 0.6f);
    EXPECT_FLOAT_EQ(c->direction.y, 0.8f);
    EXPECT_FLOAT_EQ(c->direction2d.y, 0.8f);
    // The offset from the eye is (3, 4, -12), and 9 + 16 + 144 is 13 squared.
    EXPECT_FLOAT_EQ(AvDistanceToViewPoint({103, 204, -62}), 13.0f);
    // Looking straight down: no horizontal direction, the last one stays.
    AvSetViewPoint({0, 0, -1000}, {0, 0, 0});
    EXPECT_FLOAT_EQ(c->direction.z, 1.0f);
    EXPECT_FLOAT_EQ(c->direction2d.x, 0.6f);
    EXPECT_FLOAT_EQ(c->direction2d.y, 0.8f);
    // The same eye and target change no direction at all.
    AvSetViewPoint({5, 5, 5}, {5, 5, 5});
    EXPECT_FLOAT_EQ(c->direction.z, 1.0f);
    // The record outlives the test, so its directions go back to their starting x axis.
    AvSetViewPoint({0, 0, 0}, {1, 0, 0});
}

}  // namespace
