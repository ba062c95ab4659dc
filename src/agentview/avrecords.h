// The pooled records of the views' queues: actions and the effects bound to
// them. Both kinds are linked into several intrusive lists at once.
#pragma once
#include <cstdint>

#include "base/rtl/rtllist.h"

namespace IAgentView {

struct ActionChar;

struct EffectChar {
    uint32_t code = 0;
    uint32_t agentId = 0;
    ActionChar *owner = nullptr;  // the action it is bound to, or none
    TLink queueLink;    // the view's effect queue
    TLink actionLink;   // the owner's list of bound effects
    uint32_t payload[6] = {};
};

struct ActionChar {
    ActionChar() : effects(LIST_LINK_OFFSET(EffectChar, actionLink)) {}

    uint32_t code = 0;
    uint32_t agentId = 0;
    float timeQueued = 0;  // trigger clock at creation
    TLink queueLink;     // the view's action queue or sideline queue
    TLink sequenceLink;  // the global action order
    TLink triggerLink;   // a trigger's list of waiting actions
    TList<EffectChar> effects;
    uint32_t payload[6] = {};
};

}  // namespace IAgentView

// Records come with their links self-linked and every word 0.
IAgentView::ActionChar *ActionCharAlloc();
// Bound effects are unlinked (and lose their owner), not freed.
void ActionCharFree(IAgentView::ActionChar *action);
IAgentView::EffectChar *EffectCharAlloc();
void EffectCharFree(IAgentView::EffectChar *effect);
// Empties both pools. Records still in use keep their memory: the pools
// are emptied when the last of them is freed.
void ViewRecordsShutdown();
// Records taken and not yet freed.
uint32_t ViewRecordsInUse();
