// Property contexts: per-event-context module state in 24 numbered slots.
// Each module registers a create and a destroy procedure for its slot at
// start-up; a thread outside any context reads a shared default context.
#pragma once
#include <cstdint>

#include "base/os/osmem.h"  // PropContextGet, PropContextSet

inline constexpr uint32_t PROP_NUM_SLOTS = 24;

// Slots with fixed owners.
inline constexpr uint32_t PROP_SLOT_RANDOM = 0;
inline constexpr uint32_t PROP_SLOT_TIME = 1;
inline constexpr uint32_t PROP_SLOT_AGENT = 2;
inline constexpr uint32_t PROP_SLOT_EVENT = 3;
inline constexpr uint32_t PROP_SLOT_MAP = 5;
inline constexpr uint32_t PROP_SLOT_TEXT = 6;
inline constexpr uint32_t PROP_SLOT_FILECLI = 8;
inline constexpr uint32_t PROP_SLOT_MSG = 9;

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
