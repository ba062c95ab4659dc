#include "agentview/avapi.h"

#include "agentview/avchar.h"
#include "agentview/avcharanim.h"
#include "agentview/avdecal.h"
#include "agentview/avflag.h"
#include "agentview/avfootprint.h"
#include "agentview/avgadget.h"
#include "agentview/avghost.h"
#include "agentview/avitem.h"
#include "agentview/avmanager.h"
#include "agentview/avmannequin.h"
#include "agentview/avmap.h"
#include "agentview/avmusic.h"
#include "agentview/avproj.h"
#include "agentview/avrecords.h"
#include "agentview/avselect.h"
#include "agentview/avseq.h"
#include "agentview/avshadow.h"
#include "agentview/avsound.h"
#include "agentview/avstreak.h"
#include "agentview/avtrigger.h"
#include "agentview/avutil.h"
#include "base/rtl/rtlarray.h"
#include "composite/cpsapi.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "engine/agent/agapi.h"

void AvInitialize() {
    // Models ask the table whenever they lack a sequence; it is made once.
    AvSeqInstallModelFallbacks();
    ManagerStartup();
    AvMapLoad();
    AvDecalLoadTextures();
    AvFootprintInit();
    ShadowInit();
    CharViewStartup();
    SelectInitialize();
    AvSoundInitialize();
    AvMusicInitialize();
    TriggerClockReset();
}

void AvShutdown() {
    AgentClear(1);
    AvUtilShutdown();
    GhostShutdown();
    StreakShutdown();
    ProjectileShutdown();
    AvMusicShutdown();
    AvSoundShutdown();
    TriggerShutdown();
    SelectShutdown();
    AvFlagShutdown();
    ItemViewFreeDropList();
    CharViewShutdown();
    MannequinShutdown();
    AnimDataShutdown();
    GadgetViewFreeLaunchList();
    ShadowShutdown();
    AvFootprintShutdown();
    AvDecalClear();
    AvMapUnload();
    ViewRecordsShutdown();
    ManagerShutdown();
}

void AvUpdate(float seconds) {
    if (seconds == 0)
        return;
    // The agents' clock only runs forwards.
    const int32_t ms = seconds > 0 ? MathRound(seconds * 1000.0f) : 0;
    AgentUpdate(uint32_t(ms));
    ProcessPendingGhosts();
    AvDecalUpdate(seconds);
    AvMusicUpdate(seconds);
    TriggerAdvance(seconds);
    ManagerUpdatePass(seconds);
    SelectUpdate(seconds);
    ShadowCompleteTransitions();
}

void AvRender(float seconds, TArray<HGrModel> *models, uint32_t *firstViewModel, uint32_t *viewModelCount) {
    CompositeUpdateAll();
    ShadowRankAll(ManagerGetFocusAgent());
    AvFootprintCollect(models);
    GhostUpdateAll(seconds, models);
    *firstViewModel = models->Count();
    *viewModelCount = ManagerRenderPass(seconds, models);
    ProjectileUpdateAll(seconds, models);
    StreakUpdateAll(seconds, models);
}

void AvLogSaved() {
    LogMsg(2, u"AgentView log saved to disk");
}
