// A value that fills or drains at a constant rate between a lower bound and
// a maximum, computed on demand from the last value the server fixed.
#pragma once
#include <cstdint>

class CAgentTimer;

struct CharPool {
    float value = 1.0f;
    float range = 1.0f;
    float rate = 0.0f;  // per second; negative drains
    uint32_t time = 0;
};

float CharPoolValueAt(const CharPool *pool, uint32_t t);
float CharPoolAdvance(CharPool *pool, uint32_t t);
float CharPoolAdd(CharPool *pool, uint32_t t, float base, float delta, bool clampLow);
void CharPoolSetFraction(CharPool *pool, uint32_t t, float fraction);
void CharPoolSetValue(CharPool *pool, uint32_t t, float x);
bool CharPoolSetRange(CharPool *pool, uint32_t t, uint32_t range, bool keepGap);
bool CharPoolSetRate(CharPool *pool, uint32_t t, float rate);

// Arms the timer at the earliest of the times selected by mask (bit i picks
// times[i]); a mask of 0 cancels it.
void CharTimerSetEarliest(CAgentTimer *timer, uint32_t mask, uint32_t count, const uint32_t *times);
