// The view manager over a fixed rectangle, for the tests of the clients that
// make and change views through the agent-view entries by agent id. Views
// left at the end are destroyed with the manager.
#pragma once
#include "agentview/avgadget.h"
#include "agentview/avitem.h"
#include "agentview/avmanager.h"
#include "agentview/avtrigger.h"
#include "engine/map/mapapi.h"

class AvTestManager {
public:
    AvTestManager() {
        ManagerStartupRect(MapRect{0, 0, 30000, 30000});
        TriggerClockReset();
    }
    ~AvTestManager() {
        ManagerShutdown();
        ItemViewFreeDropList();
        GadgetViewFreeLaunchList();
        TriggerShutdown();
        TriggerClockReset();
    }
    AvTestManager(const AvTestManager &) = delete;
    AvTestManager &operator=(const AvTestManager &) = delete;

    // An item view in the manager without an engine agent behind it (the
    // view reads none), shown or hidden as if announced.
    static CItemView *AddItem(uint32_t agentId, uint32_t itemId, bool shown) {
        auto *view = new CItemView(0, itemId);
        view->m_agentId = agentId;
        if (!shown)
            view->m_viewFlags &= ~ITEM_VIEW_FLAG_SHOWN;
        ManagerAddView(view);
        return view;
    }
    static CItemView *Item(uint32_t agentId) { return static_cast<CItemView *>(ManagerFindItem(agentId)); }
    static CGadgetView *Gadget(uint32_t agentId) { return static_cast<CGadgetView *>(ManagerFindGadget(agentId)); }
};
