/*
 * Ties the agents that stand for items in the world to the item records. The factory makes one
 * ItemAgent per agent and enters it in the context's set; the notify procedure links item and
 * agent on creation, and on destruction undoes the link and frees the record. ItemCliAgentsFree
 * deletes the records still in the set.
 */
#include "agentview/avitem.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/agent/agctx.h"
#include "item/cli/itcliassign.h"
#include "item/cli/itcliint.h"

using namespace ItemClient;

namespace {

void ItemAgentProc(const AgentNotify *n) {
    auto *rec = static_cast<ItemAgent *>(n->targetData);
    switch (n->code) {
    case NOTIFY_CREATE: {
        rec->agentId = n->targetAgent;
        CItem *item = ItemGet(rec->itemId);
        if (!item) {
            // The server placed an item it never announced.
            LogMsgA(2, "Item agent %u names unknown item %u", n->targetAgent, rec->itemId);
            return;
        }
        item->agentId = n->targetAgent;
        AvItemCreate(n->targetAgent, rec->itemId);
        if (item->IsAssigned()) {
            uint32_t assignee = 0;
            ASSERTMSG(ItemCliGetAssignee(rec->itemId, &assignee), "ptr");
            AvItemSetOwner(n->targetAgent, assignee);
        }
        break;
    }
    case NOTIFY_DESTROY: {
        CItem *item = ItemGet(rec->itemId);
        // The item may be gone or may already name another agent, whose link must stay.
        if (item && item->agentId == n->targetAgent)
            item->agentId = 0;
        AvItemDestroy(n->targetAgent);
        // The record leaves the set before the delete, or ItemCliAgentsFree would free it a second
        // time.
        ContextGet()->agents.erase(rec);
        delete rec;
        break;
    }
    default:
        break;
    }
}

void ItemAgentFactory(uint32_t, uint32_t serverWord, uint32_t serverData, AgentNotifyProc *func, void **data,
                      float *, uint32_t *) {
    ASSERTMSG(!serverData, "!serverData");
    // The agent id stays 0 until NOTIFY_CREATE; serverWord is the item id.
    auto *rec = new ItemAgent{0, serverWord};
    ContextGet()->agents.insert(rec);
    *func = ItemAgentProc;
    *data = rec;
}

}  // namespace

uint32_t ItemCliItemGetAgent(uint32_t itemId) { return ItemGetAsserted(itemId)->agentId; }

void ItemCliAgentsInstall() { AgentRegisterDefFactory(ITEM_AGENT_DEF, ItemAgentFactory); }

void ItemCliAgentsFree() {
    // Agents the agent layer frees without a destroy notification.
    Context *c = ContextGet();
    for (ItemAgent *rec : c->agents)
        delete rec;
    c->agents.clear();
}
