// Property contexts: per-event-context module state in 24 numbered slots.
// Each module registers a create and a destroy procedure for its slot at
// start-up; a thread outside any context reads a shared default context.
#pragma once
#include <cstdint>

#include "base/os/osmem.h"  // PropContextGet, PropContextSet

inline constexpr uint32_t PROP_NUM_SLOTS = 24;

// Slots with fixed owners, and the record each owner keeps there.
inline constexpr uint32_t PROP_SLOT_RANDOM = 0;     // RandomState
inline constexpr uint32_t PROP_SLOT_TIME = 1;       // context time record
inline constexpr uint32_t PROP_SLOT_AGENT = 2;      // AgentContext
inline constexpr uint32_t PROP_SLOT_EVENT = 3;      // EventContext
inline constexpr uint32_t PROP_SLOT_MAP = 5;        // CMapData, set by its owner
inline constexpr uint32_t PROP_SLOT_TEXT = 6;       // text context
inline constexpr uint32_t PROP_SLOT_FILECLI = 8;    // file client (destroy only)
inline constexpr uint32_t PROP_SLOT_MSG = 9;        // message-layer context
inline constexpr uint32_t PROP_SLOT_ACCOUNT = 10;   // AccountCliContext
inline constexpr uint32_t PROP_SLOT_CHAR = 11;      // CharCliContext
inline constexpr uint32_t PROP_SLOT_CINEMATIC = 12; // CinematicCliContext
inline constexpr uint32_t PROP_SLOT_GADGET = 14;    // GadgetCliContext
inline constexpr uint32_t PROP_SLOT_GUILD = 15;     // GuildCliContext
inline constexpr uint32_t PROP_SLOT_ITEM = 16;      // ItemCliContext
inline constexpr uint32_t PROP_SLOT_MISSION = 17;   // MissionCliContext
inline constexpr uint32_t PROP_SLOT_PARTY = 19;     // PartyCliContext
inline constexpr uint32_t PROP_SLOT_TRADE = 22;     // TradeCliContext

// PropContextCreate flags.
inline constexpr uint32_t PROP_CONTEXT_INTERACTIVE = 1;
inline constexpr uint32_t PROP_CONTEXT_NO_CREATE = 2;

struct PropContext {
    void *slots[PROP_NUM_SLOTS];
    uint32_t nonInteractive;
};

// A thread holding this marker has no context at all: reads give null and
// writes are refused.
#define PROP_CONTEXT_NONE (reinterpret_cast<PropContext *>(intptr_t(-1)))

using PropCreateProc = void *(*)();
using PropDestroyProc = void (*)(void *value);

uint32_t PropRegisterCreateProc(uint32_t index, PropCreateProc proc);
uint32_t PropRegisterDestroyProc(uint32_t index, PropDestroyProc proc);

// Runs the create procedures in ascending slot order with the new context
// current, then restores the caller's context.
PropContext *PropContextCreate(uint32_t flags);
// Runs the destroy procedures of non-zero slots from 23 down to 0 and frees
// the context. Destroying the thread's current context leaves it without one.
void PropContextDestroy(PropContext *context);

void *PropGetValue(uint32_t index);
uint32_t PropSetValue(uint32_t index, void *value);
bool PropIsInteractive();
// The current context, or the default context when the thread has none.
PropContext *GetContextSafe();
