/*
 * Checks that a call on the props is logged while recording is on and left out once the setting is
 * off. Log and settings outlive a test, hence the reset on both sides.
 */
#include "engine/map/neighbours/mapnbelem.h"

#include "engine/map/mapint.h"

#include <gtest/gtest.h>

namespace {

class MapNbElemTest : public testing::Test {
protected:
    void SetUp() override { MapNbElemReset(); }
    void TearDown() override { MapNbElemReset(); }
};

const MapRect kRect{0, 0, 6144, 6144};

}  // namespace

TEST_F(MapNbElemTest, CallsAreRecordedWhileRecording) {
    CProps *props = PropsCreate(kRect);
    PropsSetActive(props, 0);
    MapNbElemGetSettings().record = false;
    PropsSetActive(props, 1);
    std::vector<std::string> want = {"PropsSetActive 0"};
    EXPECT_EQ(MapNbElemRecords(), want);
    PropsDestroy(props);
}
