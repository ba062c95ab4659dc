#include "agentview/avapi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agentview/avmanager.h"
#include "agentview/neighbours/avnbparts.h"
#include "base/rtl/rtlarray.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "engine/map/testsupport/mapdefaulttest.h"

namespace {

TEST(AvApiTest, ModulePassesRunInOrder) {
    AgentTestWorld world;
    MapTestLoadDefault();
    AvNbPartsReset();
    AvInitialize();
    EXPECT_EQ(AvNbPartsRecords(),
              (std::vector<std::string>{"AvMapLoad", "AvDecalLoadTextures", "AvFootprintInit", "ShadowInit",
                                        "CharViewStartup", "SelectInitialize", "AvSoundInitialize",
                                        "AvMusicInitialize", "TriggerClockReset"}));
    AvNbPartsReset();
    AvUpdate(0.25f);
    EXPECT_EQ(AvNbPartsRecords(),
              (std::vector<std::string>{"ProcessPendingGhosts", "AvDecalUpdate(0.250)", "AvMusicUpdate(0.250)",
                                        "TriggerAdvance(0.250)", "CharDataAdvanceAll(0.250)", "SelectUpdate(0.250)",
                                        "ShadowCompleteTransitions"}));
    AvNbPartsReset();
    TArray<HGrModel> models;
    uint32_t first = 99, count = 99;
    AvRender(0.25f, &models, &first, &count);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(AvNbPartsRecords(),
              (std::vector<std::string>{"CompositeUpdateAll", "ShadowRankAll(0)", "AvFootprintCollect",
                                        "GhostUpdateAll", "CharViewRenderPrepare(0.250)", "MannequinAddRenderModels",
                                        "ProjectileUpdateAll", "StreakUpdateAll"}));
    models.Free();
    AvNbPartsReset();
    AvShutdown();
    EXPECT_EQ(AvNbPartsRecords(),
              (std::vector<std::string>{"GhostShutdown", "StreakShutdown", "ProjectileShutdown", "AvMusicShutdown",
                                        "AvSoundShutdown", "TriggerShutdown", "SelectShutdown", "AvFlagShutdown",
                                        "ItemViewFreeDropList", "CharViewShutdown", "MannequinShutdown",
                                        "AnimDataShutdown", "GadgetViewFreeLaunchList", "ShadowShutdown",
                                        "AvFootprintShutdown", "AvDecalClear", "AvMapUnload",
                                        "ViewRecordsShutdown"}));
    EXPECT_EQ(ManagerGetTableCount(), 0u);
    MapTestUnload();
}

}  // namespace
