/*
 * Registers procedures that log their slot numbers, then checks the order in which contexts are
 * filled and emptied, the default context, and the marker for no context. The thread is expected
 * to start without a context, and each test leaves it that way.
 */
#include "base/rtl/rtlprop.h"

#include "base/rtl/rtltime.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Log of calls, "+2" for a create and "-2" for a destroy. Tests clear it before each part they
// check.
std::string s_order;

template <uint32_t I>
void *Create() {
    s_order += "+" + std::to_string(I);
    // Lower slots are already filled when a slot is created.
    EXPECT_NE(PropGetValue(PROP_SLOT_TIME), nullptr);
    if (I == 10) {
        EXPECT_NE(PropGetValue(9), nullptr);
    }
    // A made-up non-null value, 0x110 for slot 2. It must not be null, or the destroy procedure
    // would be skipped.
    return reinterpret_cast<void *>(uintptr_t(0x100 + I * 8));
}

template <uint32_t I>
void Destroy(void *) {
    s_order += "-" + std::to_string(I);
}

// The procedure tables are shared by the whole process, so the destructor clears these entries to
// keep them from affecting other tests.
struct Registrar {
    Registrar() {
        PropRegisterCreateProc(2, Create<2>);
        PropRegisterDestroyProc(2, Destroy<2>);
        PropRegisterCreateProc(9, Create<9>);
        PropRegisterDestroyProc(9, Destroy<9>);
        PropRegisterCreateProc(10, Create<10>);
        PropRegisterDestroyProc(10, Destroy<10>);
        PropRegisterDestroyProc(8, Destroy<8>);  // destroy only; value set by its owner
    }
    ~Registrar() {
        for (uint32_t i : {2u, 8u, 9u, 10u}) {
            PropRegisterCreateProc(i, nullptr);
            PropRegisterDestroyProc(i, nullptr);
        }
    }
};

}  // namespace

TEST(Prop, SlotsCreatedUpAndDestroyedDown) {
    Registrar registrar;
    s_order.clear();
    PropContext *context = PropContextCreate(0);
    EXPECT_EQ(s_order, "+2+9+10");
    // Random and time are registered by the library itself.
    EXPECT_NE(context->slots[PROP_SLOT_RANDOM], nullptr);
    EXPECT_NE(context->slots[PROP_SLOT_TIME], nullptr);
    EXPECT_EQ(context->slots[8], nullptr);
    EXPECT_EQ(context->nonInteractive, 1u);
    EXPECT_EQ(PropContextGet(), nullptr);  // the caller's context is restored

    PropContextSet(context);
    EXPECT_FALSE(PropIsInteractive());
    // Slot 8 has no create procedure. Without this value its destroy procedure would not run and
    // "-8" would be missing below.
    PropSetValue(8, reinterpret_cast<void *>(uintptr_t(0x888)));
    PropContextSet(nullptr);
    s_order.clear();
    PropContextDestroy(context);
    EXPECT_EQ(s_order, "-10-9-8-2");

    // Slots left at 0 get no destroy call.
    PropContext *bare = PropContextCreate(PROP_CONTEXT_INTERACTIVE | PROP_CONTEXT_NO_CREATE);
    for (void *slot : bare->slots)
        EXPECT_EQ(slot, nullptr);
    s_order.clear();
    PropContextDestroy(bare);
    EXPECT_EQ(s_order, "");
}

TEST(Prop, DefaultContextAndMarker) {
    EXPECT_TRUE(PropIsInteractive());
    PropSetValue(20, reinterpret_cast<void *>(uintptr_t(0x20)));
    EXPECT_EQ(PropGetValue(20), reinterpret_cast<void *>(uintptr_t(0x20)));
    EXPECT_EQ(GetContextSafe()->slots[20], reinterpret_cast<void *>(uintptr_t(0x20)));
    // The default context outlives the test, so the slot is put back to null.
    PropSetValue(20, nullptr);

    // Destroying the thread's current context leaves it without one.
    PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    EXPECT_NE(PropGetValue(PROP_SLOT_TIME), nullptr);
    PropContextDestroy(context);
    EXPECT_EQ(PropContextGet(), nullptr);
    // The read now falls to the default context, for which no create procedure has run.
    EXPECT_EQ(PropGetValue(PROP_SLOT_TIME), nullptr);

    PropContextSet(PROP_CONTEXT_NONE);
    EXPECT_EQ(PropGetValue(0), nullptr);
    // The expected text is part of the failed assertion's expression.
    EXPECT_DEATH(PropSetValue(0, nullptr), "PROP_CONTEXT_NONE");
    PropContextSet(nullptr);
}
