/*
 * Holds three separate generators: one whose state lives in the current property context, one
 * inside each CRandom object, and one per thread behind Rand. The first needs a current context
 * with its random slot filled, while the others work without any. Seeding one does not affect the
 * others.
 */
#include "base/rtl/rtlrand.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlprop.h"

namespace {

thread_local uint32_t s_randState = 1;

RandomState *Current() {
    // Read directly: the default context has no generator, so a thread
    // outside any event context fails here rather than sharing one.
    PropContext *context = PropContextGet();
    RandomState *state = context && context != PROP_CONTEXT_NONE
                             ? static_cast<RandomState *>(context->slots[PROP_SLOT_RANDOM])
                             : nullptr;
    ASSERTMSG(state, "context");
    return state;
}

}  // namespace

void *RandomContextCreate() {
    auto *state = static_cast<RandomState *>(MEMALLOC(sizeof(RandomState)));
    state->seed0 = state->state0 = RANDOM_DEFAULT_SEED0;
    state->seed1 = state->state1 = RANDOM_DEFAULT_SEED1;
    return state;
}

void RandomContextDestroy(void *value) {
    MemFree(value);
}

void RandomSeed(uint32_t word0, uint32_t word1) {
    RandomState *state = Current();
    // A zero word would stay zero in the recurrence, so the default replaces it.
    state->seed0 = state->state0 = word0 ? word0 : RANDOM_DEFAULT_SEED0;
    state->seed1 = state->state1 = word1 ? word1 : RANDOM_DEFAULT_SEED1;
}

uint32_t RandomUnsigned() {
    RandomState *state = Current();
    // Two 16-bit multiply-with-carry streams.
    state->state1 = (state->state1 & 0xFFFF) * 36969 + (state->state1 >> 16);
    if (!state->state1)
        state->state1 = RANDOM_DEFAULT_SEED1;
    state->state0 = (state->state0 & 0xFFFF) * 18000 + (state->state0 >> 16);
    if (!state->state0)
        state->state0 = RANDOM_DEFAULT_SEED0;
    // The low half of state1 is added to the upper half of state0, and overflow wraps.
    return state->state0 + ((state->state1 & 0xFFFF) << 16);
}

uint32_t RandomRange(uint32_t min, uint32_t max) {
    ASSERT(max != min);
    // max itself is excluded: for 10 and 13, a draw of 17 gives 10 + 17 % 3 = 12.
    return min + RandomUnsigned() % (max - min);
}

float RandomFloat() {
    // 2^-32 * (1 - 2^-24): the largest value still rounds below 1.
    const double kScale = 0x1.fffffep-33;
    return float(double(float(RandomUnsigned())) * kScale);
}

float RandomFloatRange(float min, float max) {
    return min + RandomFloat() * (max - min);
}

void CRandom::Seed(uint32_t seed) {
    m_seed = m_state = seed ? seed : ZERO_SEED;
}

uint32_t CRandom::Next() {
    // Unsigned 32-bit arithmetic is enough here. A negative difference shows up as a value above
    // 0x7FFFFFFF, and the addition below clears its top bit: state 44488 gives -3399, which
    // becomes 0x7FFFF2B9.
    uint32_t t = 48271u * m_state - (m_state / 44488u) * 0x7FFFFFFFu;
    if (t > 0x7FFFFFFFu)
        t += 0x80000000u;
    if (!t)
        t = ZERO_SEED;
    m_state = t;
    return t;
}

uint32_t CRandom::GetRange(uint32_t min, uint32_t max) {
    // Both ends are included, so 0 to 511 spans 512 values. The full 32-bit range wraps to 0 and
    // is stopped before the modulo.
    uint32_t span = max - min + 1;
    ASSERT(span);
    return min + Next() % span;
}

float CRandom::GetFloat() {
    return float(double(float(Next())) * 0x1p-31);
}

void RandSeed(uint32_t seed) {
    s_randState = seed;
}

int Rand() {
    s_randState = s_randState * 214013u + 2531011u;
    // Returns bits 16 to 30, so 0 to 32767. Seed 1 gives state 2745024 and the result 41.
    return int((s_randState >> 16) & 0x7FFF);
}
