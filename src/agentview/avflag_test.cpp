/*
 * Tests flags through the ghosts they leave behind, comparing the text lines of the live ghosts
 * with expected ones. The cases cover the model of each flag, moving, hiding the interface,
 * removing empty entries and a ghost that ends by itself.
 */
#include "agentview/avflag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agentview/avghost.h"
#include "agentview/avmanager.h"
#include "agentview/testsupport/avtestghost.h"
#include "agentview/testsupport/avtestview.h"

namespace {

class AvFlagTest : public AvCharModelTest {
protected:
    void SetUp() override {
        AvCharModelTest::SetUp();
        // Four effects are enough, since flags 4 to 7 use the same model file as flag 1.
        for (uint32_t flag = 0; flag < 4; ++flag)
            AvTestPutEffect(AvFlagGetModelFile(flag), 0);
    }
    void TearDown() override {
        // Repeated until the interface shows, so a test that ends with it hidden does not affect
        // the next one.
        while (!ManagerIsInterfaceShown())
            ManagerShowInterface();
        // Ghosts go before the flag array, as AvFlagShutdown just forgets its pointers.
        GhostShutdown();
        AvFlagShutdown();
        AvCharModelTest::TearDown();
    }
    // The ghost line a flag at the point shows: standing on the ground.
    static std::string Line(uint32_t flag, float x, float y) {
        // The probe height has to equal the one AvFlagPlace uses, or the expected altitude could
        // differ.
        const float ground = MapGetAltitude(MapPoint{x, y, 0}, 1.0f);
        char line[200];
        snprintf(line, sizeof(line), "0x%x flags=0x2 source=0 target=0 key=0x0 scale=1.00 ends=inf at=%.1f,%.1f,%.1f",
                 AvFlagGetModelFile(flag), double(x), double(y), double(ground));
        return line;
    }
};

TEST_F(AvFlagTest, FlagsShowTheirModels) {
    // Flags 1 and 4-7 share one model.
    const uint32_t lo[AV_FLAGS] = {0xE6E1, 0xE6E6, 0xE6E7, 0xE6E8, 0xE6E6, 0xE6E6, 0xE6E6, 0xE6E6};
    // Turns each id back into a path, which checks s_FileRef against BuildArchiveFilePath.
    for (uint32_t flag = 0; flag < AV_FLAGS; ++flag) {
        char16_t path[3];
        BuildArchiveFilePath(AvFlagGetModelFile(flag), path);
        EXPECT_EQ(uint32_t(path[0]), lo[flag]) << flag;
        EXPECT_EQ(uint32_t(path[1]), 0x0103u) << flag;
    }
    AvFlagPlace(0, MapPoint{100, 200, 0});
    AvFlagPlace(6, MapPoint{300, 400, 0});
    EXPECT_EQ(AvTestGhosts(), (std::vector<std::string>{Line(0, 100, 200), Line(6, 300, 400)}));
    // Flag 6 was placed second, so its ghost is the second in the list even though entries 1 to 5
    // are empty.
    EXPECT_EQ(AvFlagGetGhost(6), GhostGetNext(GhostGetFirst()));
    EXPECT_DEATH(AvFlagPlace(AV_FLAGS, MapPoint{0, 0, 0}), "flag < AV_FLAGS");
}

TEST_F(AvFlagTest, PlacingAFlagAgainMovesIt) {
    AvFlagPlace(3, MapPoint{100, 200, 0});
    // One line in the result proves that the first ghost was destroyed and not just replaced in
    // the array.
    AvFlagPlace(3, MapPoint{500, 600, 0});
    EXPECT_EQ(AvTestGhosts(), (std::vector<std::string>{Line(3, 500, 600)}));
    EXPECT_EQ(AvFlagGetGhost(3), GhostGetFirst());
}

TEST_F(AvFlagTest, WhileTheInterfaceIsHiddenTheOldFlagGoesAndNoneShows) {
    AvFlagPlace(2, MapPoint{100, 200, 0});
    ManagerHideInterface();
    // The old ghost is cleared before the interface check, hence an empty entry and no active
    // ghost.
    AvFlagPlace(2, MapPoint{500, 600, 0});
    EXPECT_EQ(AvFlagGetGhost(2), nullptr);
    EXPECT_EQ(GhostGetActiveCount(), 0u);
    ManagerShowInterface();
    AvFlagPlace(2, MapPoint{500, 600, 0});
    EXPECT_EQ(AvTestGhosts(), (std::vector<std::string>{Line(2, 500, 600)}));
}

TEST_F(AvFlagTest, RemovingAFlagNeverPlacedDoesNothing) {
    AvFlagRemove(5);  // nothing placed yet
    // Sizes the array to 2, so flag 0 has an empty entry and flag 7 has none.
    AvFlagPlace(1, MapPoint{100, 200, 0});
    AvFlagRemove(0);  // within the array, empty
    AvFlagRemove(7);  // beyond it
    EXPECT_EQ(AvTestGhosts(), (std::vector<std::string>{Line(1, 100, 200)}));
    AvFlagRemove(1);
    EXPECT_EQ(AvFlagGetGhost(1), nullptr);
    EXPECT_EQ(GhostGetActiveCount(), 0u);
    // The second removal meets an entry that is already null.
    AvFlagRemove(1);
}

// A flag whose ghost ends by itself leaves an empty entry: placing and
// removing it later touch no other ghost.
TEST_F(AvFlagTest, AFlagThatEndsByItselfEmptiesItsEntry) {
    AvFlagPlace(4, MapPoint{100, 200, 0});
    AvFlagPlace(5, MapPoint{300, 400, 0});
    // Flag 4 is due to end at 0.5 seconds, and advancing by 1 second passes that while flag 5
    // lives on.
    GhostDestroyAfter(AvFlagGetGhost(4), 0.5f);
    TriggerAdvance(1.0f);
    EXPECT_EQ(AvFlagGetGhost(4), nullptr);
    EXPECT_NE(AvFlagGetGhost(5), nullptr);
    // Must leave flag 5's ghost alone, although its neighbour's entry was emptied by the callback.
    AvFlagRemove(4);
    EXPECT_EQ(AvTestGhosts(), (std::vector<std::string>{Line(5, 300, 400)}));
}

}  // namespace
