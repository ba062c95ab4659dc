/*
 * Hands out action and effect records from two pools and takes them back, with one count for both
 * kinds. Freeing a record first takes it out of the lists it is linked into, then destroys it and
 * returns its memory. A shutdown only sets a flag while records are out; the free that brings the
 * count to 0 then empties the pools.
 */
#include "agentview/avrecords.h"

#include <new>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlpool.h"

using IAgentView::ActionChar;
using IAgentView::EffectChar;

namespace {

SparePool s_actionPool;
SparePool s_effectPool;
uint32_t s_inUse = 0;
bool s_shutdownPending = false;

// Clearing the flag lets the pools be used again until another shutdown.
void s_FreePoolsWhenIdle() {
    if (!s_shutdownPending || s_inUse)
        return;
    SparePoolFreeAll(&s_actionPool);
    SparePoolFreeAll(&s_effectPool);
    s_shutdownPending = false;
}

}  // namespace

ActionChar *ActionCharAlloc() {
    void *memory = SparePoolAlloc(&s_actionPool, sizeof(ActionChar), "IAgentView::ActionChar");
    ++s_inUse;
    return new (memory) ActionChar();
}

void ActionCharFree(ActionChar *action) {
    // Each pass unlinks the head, so the loop ends. An effect outlives its action, and a kept
    // owner would dangle.
    while (EffectChar *effect = action->effects.Head()) {
        action->effects.UnlinkNode(effect);
        effect->owner = nullptr;
    }
    action->triggerLink.Unlink();
    action->sequenceLink.Unlink();
    action->queueLink.Unlink();
    action->~ActionChar();
    SparePoolFree(&s_actionPool, action);
    --s_inUse;
    s_FreePoolsWhenIdle();
}

EffectChar *EffectCharAlloc() {
    void *memory = SparePoolAlloc(&s_effectPool, sizeof(EffectChar), "IAgentView::EffectChar");
    ++s_inUse;
    return new (memory) EffectChar();
}

void EffectCharFree(EffectChar *effect) {
    effect->actionLink.Unlink();
    effect->queueLink.Unlink();
    effect->~EffectChar();
    SparePoolFree(&s_effectPool, effect);
    --s_inUse;
    s_FreePoolsWhenIdle();
}

void ViewRecordsShutdown() {
    s_shutdownPending = true;
    if (s_inUse)
        LogMsgA(2, "Agent view: %u queue records still in use at shutdown", s_inUse);
    s_FreePoolsWhenIdle();
}

uint32_t ViewRecordsInUse() {
    return s_inUse;
}
