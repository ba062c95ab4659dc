/*
 * Keeps one table of create procedures and one of destroy procedures for the whole process, and
 * runs them to fill and empty the slots of each context. Reads and writes of a slot go to the
 * thread's current context, or to the shared default one when there is none. Register a procedure
 * before creating the contexts that need it, since existing ones are not revisited.
 */
#include "base/rtl/rtlprop.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"

// Slot procedures of this library's own modules.
void *RandomContextCreate();
void RandomContextDestroy(void *value);
void *TimeContextCreate();
void TimeContextDestroy(void *value);

namespace {

// Zeroed and not run through the create procedures: a slot is null until PropSetValue fills it,
// and the context counts as interactive.
PropContext s_defaultContext{};

// Filled before any context exists; the random and time slots are known here
// so their registration does not depend on static initialisation order.
PropCreateProc s_createProcs[PROP_NUM_SLOTS] = {RandomContextCreate, TimeContextCreate};
PropDestroyProc s_destroyProcs[PROP_NUM_SLOTS] = {RandomContextDestroy, TimeContextDestroy};

}  // namespace

uint32_t PropRegisterCreateProc(uint32_t index, PropCreateProc proc) {
    ASSERT(index < PROP_NUM_SLOTS);
    s_createProcs[index] = proc;
    return index;
}

uint32_t PropRegisterDestroyProc(uint32_t index, PropDestroyProc proc) {
    ASSERT(index < PROP_NUM_SLOTS);
    s_destroyProcs[index] = proc;
    return index;
}

PropContext *GetContextSafe() {
    PropContext *context = PropContextGet();
    return context ? context : &s_defaultContext;
}

PropContext *PropContextCreate(uint32_t flags) {
    auto *context = static_cast<PropContext *>(MEMALLOCZ(sizeof(PropContext)));
    // The interactive flag is bit 0, so the masked value is 1 or 0 and the subtraction inverts it.
    context->nonInteractive = 1 - (flags & PROP_CONTEXT_INTERACTIVE);
    PropContext *saved = PropContextGet();
    // Made current so that the procedures can read lower slots through PropGetValue.
    PropContextSet(context);
    if (!(flags & PROP_CONTEXT_NO_CREATE)) {
        // Ascending, so a slot may rely on every lower slot being filled.
        for (uint32_t i = 0; i < PROP_NUM_SLOTS; ++i) {
            if (s_createProcs[i])
                context->slots[i] = s_createProcs[i]();
        }
    }
    PropContextSet(saved);
    return context;
}

void PropContextDestroy(PropContext *context) {
    ASSERT(context);
    PropContext *saved = PropContextGet();
    PropContextSet(context);
    // Runs in reverse order of creation, so a slot can still use the lower ones during its own
    // teardown.
    for (uint32_t i = PROP_NUM_SLOTS; i--;) {
        if (s_destroyProcs[i] && context->slots[i])
            s_destroyProcs[i](context->slots[i]);
    }
    PropContextSet(saved == context ? nullptr : saved);
    // Also stops an attempt to destroy the default context, which is not heap memory.
    ASSERT(context != GetContextSafe());
    MemFree(context);
}

void *PropGetValue(uint32_t index) {
    PropContext *context = PropContextGet();
    // The marker is not null, so GetContextSafe would return it as if it were a real context.
    if (context == PROP_CONTEXT_NONE)
        return nullptr;
    return GetContextSafe()->slots[index];
}

uint32_t PropSetValue(uint32_t index, void *value) {
    PropContext *context = PropContextGet();
    ASSERT(context != PROP_CONTEXT_NONE);
    GetContextSafe()->slots[index] = value;
    return index;
}

bool PropIsInteractive() {
    PropContext *context = PropContextGet();
    if (context == PROP_CONTEXT_NONE)
        return true;
    return !GetContextSafe()->nonInteractive;
}
