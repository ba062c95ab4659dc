/*
 * Walks one test world through key up, key down, observing with the key still down, and key up
 * again, so the observing answer can only come from the observer flag.
 */
#include "ui/game/gmchat.h"

#include <gtest/gtest.h>

#include "char/cli/testsupport/charclitest.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/testsupport/gmtestkeys.h"

namespace {

TEST(GmChat, TheReportKeyIsAnyHeldKeyBoundToItButNeverWhileObserving) {
    CharCliTestWorld world;
    EXPECT_FALSE(GmIsKey148Down());
    GmTestSetReportKey(true);
    EXPECT_TRUE(GmIsKey148Down());
    MissionCliContextGet()->playerFlags |= PLAYER_FLAG_OBSERVER;
    EXPECT_FALSE(GmIsKey148Down());
    MissionCliContextGet()->playerFlags &= ~PLAYER_FLAG_OBSERVER;
    GmTestSetReportKey(false);
    EXPECT_FALSE(GmIsKey148Down());
}

}  // namespace
