/*
 * Checks the speaker angles, the order each mode produces and the effect of moving single
 * speakers. The tests work on a system that is never initialised, because the mode can only be
 * changed before that. Orders are compared as lists of speaker ids, read from the pointers the
 * system keeps.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Sono/src/sono_systemi.h"

namespace {

// The positions are scaled by 256 as the speaker code does, and include the origin and points on
// both axes, where rounding could tip a result into the next degree.
TEST(SonoSpeaker, AnglesOfTheDefaultPositions) {
    struct Case {
        float x;
        float z;
        int32_t degrees;
    } cases[] = {{-1, 1, 315}, {1, 1, 45}, {0, 1, 0}, {-1, -1, 225}, {1, -1, 135}, {-1, 0, 270}, {1, 0, 90},
                 {0, 0, 0},    {0, -1, 180}};
    for (const Case &c : cases) {
        EXPECT_EQ(SonoAngleOf(static_cast<int32_t>(c.x * 256), static_cast<int32_t>(c.z * 256)), c.degrees)
            << c.x << "," << c.z;
    }
}

// Turns the order into ids so that it can be compared as a whole, with -1 for an empty entry.
std::vector<int32_t> OrderIds(const SonoSystem &s) {
    std::vector<int32_t> ids;
    for (SonoSpeaker *speaker : s.speakerOrder)
        ids.push_back(speaker ? speaker->id : -1);
    return ids;
}

TEST(SonoSpeaker, ModesSetChannelsAndOrderByAngle) {
    struct Case {
        int32_t mode;
        int32_t channels;
        std::vector<int32_t> order;
    } cases[] = {
        {1, 1, {0, -1, -1, -1, -1, -1, -1, -1}},
        {2, 2, {1, 0, -1, -1, -1, -1, -1, -1}},
        {3, 4, {1, 5, 4, 0, -1, -1, -1, -1}},  // the centre is left out
        {4, 5, {2, 1, 4, 0, -1, -1, -1, -1}},  // back right positioned but not ordered
        {5, 6, {2, 1, 5, 4, 0, -1, -1, -1}},
        {6, 8, {2, 1, 7, 5, 4, 6, 0, -1}},
        {7, 2, {2, 1, 5, 4, 0, -1, -1, -1}},
    };
    for (const Case &c : cases) {
        // Each mode gets a new system because speakers a mode does not list keep their state from
        // the one before.
        SonoSystem s;
        EXPECT_EQ(s.SetSpeakerMode(c.mode), SONO_RESULT_OK);
        EXPECT_EQ(s.outputChannels, c.channels) << c.mode;
        EXPECT_EQ(OrderIds(s), c.order) << c.mode;
    }
}

TEST(SonoSpeaker, UnknownAndRawModesKeepTheLayout) {
    SonoSystem s;
    s.SetSpeakerMode(SONO_SPEAKERMODE_5POINT1);
    std::vector<int32_t> before = OrderIds(s);
    // Mode 9 is not in the table but is accepted, and the six channels of the earlier mode remain.
    EXPECT_EQ(s.SetSpeakerMode(9), SONO_RESULT_OK);
    EXPECT_EQ(s.outputChannels, 6);
    EXPECT_EQ(s.SetSpeakerMode(SONO_SPEAKERMODE_RAW), SONO_RESULT_OK);
    EXPECT_EQ(s.outputChannels, 6);
    EXPECT_EQ(OrderIds(s), before);
}

TEST(SonoSpeaker, PositionsAreCheckedAndReorder) {
    SonoSystem s;
    s.SetSpeakerMode(SONO_SPEAKERMODE_QUAD);
    EXPECT_EQ(s.SetSpeakerPosition(8, 0, 1, true), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(s.SetSpeakerPosition(-1, 0, 1, true), SONO_RESULT_BAD_ARGUMENT);
    // Front left moved straight ahead comes first; an inactive speaker drops out.
    EXPECT_EQ(s.SetSpeakerPosition(SONO_SPEAKER_FRONT_LEFT, 0, 1, true), SONO_RESULT_OK);
    EXPECT_EQ(s.speakers[0].angle, 0);
    EXPECT_EQ(s.SetSpeakerPosition(SONO_SPEAKER_BACK_RIGHT, 1, -1, false), SONO_RESULT_OK);
    // The angles are now 0, 45 and 225 for ids 0, 1 and 4, and the empty entries gather at the
    // end.
    EXPECT_EQ(OrderIds(s), (std::vector<int32_t>{0, 1, 4, -1, -1, -1, -1, -1}));
}

}  // namespace
