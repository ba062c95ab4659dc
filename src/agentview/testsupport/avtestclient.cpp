/*
 * Brings the view manager and character module up for the lifetime of one scope object and resets
 * the trigger clock at both ends. AddChar then places views in that manager, so it needs a live
 * scope.
 */
#include "agentview/testsupport/avtestclient.h"

#include "agentview/avchar.h"
#include "agentview/avcharaction.h"
#include "agentview/avchardata.h"
#include "agentview/avghost.h"
#include "agentview/avmanager.h"
#include "agentview/avstreak.h"
#include "agentview/avtrigger.h"
#include "engine/map/mapapi.h"

AvTestClientViews::AvTestClientViews() {
    ManagerStartupRect(MapRect{0, 0, 30000, 30000});
    CharViewStartup();
    TriggerClockReset();
}

AvTestClientViews::~AvTestClientViews() {
    GhostShutdown();
    StreakShutdown();
    CharViewShutdown();
    ManagerShutdown();
    ActionOrderFreeAll();
    TriggerShutdown();
    TriggerClockReset();
    CharDataShutdown();
}

CCharView *AvTestClientViews::AddChar(uint32_t id, const float position[3], float height, uint32_t playerId) {
    // Built for agent 0 so no appearance is made, then given its id.
    auto *view = new CCharView(0, AV_VIEW_CHAR, 0, 1, playerId);
    view->m_agentId = id;
    view->m_data = CharDataGet(id);
    // Copies the record as it stands now; later changes to the cached data do not reach this copy
    // by themselves.
    view->m_dataVisible = *view->m_data;
    if (position) {
        for (int i = 0; i < 3; ++i)
            view->m_position[i] = position[i];
    }
    view->m_cylinder[1][1] = height;
    // Added last, so the manager receives the view with its id, data, position and height already
    // set.
    ManagerAddView(view);
    return view;
}
