/*
 * Keeps a quantity that changes at a steady rate, such as one that refills, without updating it
 * all the time. A pool stores its value at one moment, and later values are computed from the rate
 * and the elapsed time. Changes of rate or range therefore first store the value reached so far. A
 * helper sets one timer to the earliest of several times.
 */
#include "engine/agent/charpool.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/agent/agctx.h"

// A positive value may drain to 0. One already below stays as the floor: -20 sinks no further, but
// is not lifted to 0 either.
static float LowerBound(float stored) {
    return stored > 0.0f ? 0.0f : stored;
}

float CharPoolValueAt(const CharPool *pool, uint32_t t) {
    // The rate is per second and t must not precede pool->time, as the difference is unsigned. 50
    // at rate 4 after 2500 ms is 60, capped to 55 if that is the range.
    float v = pool->value + pool->rate * 0.001f * float(uint32_t(t - pool->time));
    if (v > pool->range)
        return pool->range;
    float low = LowerBound(pool->value);
    return v < low ? low : v;
}

float CharPoolAdvance(CharPool *pool, uint32_t t) {
    pool->value = CharPoolValueAt(pool, t);
    pool->time = t;
    return pool->value;
}

float CharPoolAdd(CharPool *pool, uint32_t t, float base, float delta, bool clampLow) {
    pool->time = t;
    // Starts from the caller's base, not the stored value. Base 30 with delta -50 gives 0 with
    // clampLow and -20 without.
    pool->value = base + delta;
    if (pool->value > pool->range) {
        pool->value = pool->range;
    } else if (clampLow) {
        float low = LowerBound(base);
        if (pool->value < low)
            pool->value = low;
    }
    return pool->value;
}

void CharPoolSetFraction(CharPool *pool, uint32_t t, float fraction) {
    ASSERTMSG(fraction <= 1.0f, "fraction <= 1.0f");
    pool->time = t;
    pool->value = fraction * pool->range;
}

void CharPoolSetValue(CharPool *pool, uint32_t t, float x) {
    pool->value = x < pool->range ? x : pool->range;
    pool->time = t;
}

bool CharPoolSetRange(CharPool *pool, uint32_t t, uint32_t range, bool keepGap) {
    float r = float(range);
    ASSERTMSG(r > 0.0f, "range > 0");
    if (r == pool->range)
        return false;
    // The time up to t has to be counted under the old range before it is replaced.
    CharPoolAdvance(pool, t);
    float old = pool->range;
    pool->range = r;
    // Keeps the amount missing from full: 80 of 100 becomes 130 of 150, or 40 of 60. Shrinking can
    // go below zero: 20 of 100 becomes -20 of 60.
    if (keepGap) {
        if (r > old) {
            float up = r - old;
            if (up > r - pool->value)
                up = r - pool->value;
            pool->value += up;
        } else {
            pool->value -= old - r;
        }
    }
    return true;
}

bool CharPoolSetRate(CharPool *pool, uint32_t t, float rate) {
    if (rate == pool->rate)
        return false;
    // Stores the value first, so the new rate counts only from t on.
    CharPoolAdvance(pool, t);
    pool->rate = rate;
    return true;
}

// Bit i of the mask selects times[i], so count may be at most 32. With nothing selected, a linked
// timer is cancelled.
void CharTimerSetEarliest(CAgentTimer *timer, uint32_t mask, uint32_t count, const uint32_t *times) {
    bool found = false;
    uint32_t earliest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!(mask & (1u << i)))
            continue;
        if (!found || int32_t(times[i] - earliest) < 0)
            earliest = times[i];
        found = true;
    }
    if (!found) {
        if (timer->IsLinked())
            AgentTimerCancel(timer->m_queue, timer->m_heapIndex);
        return;
    }
    AgentTimerSet(timer, earliest);
}
