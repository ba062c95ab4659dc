// Random numbers. The context generator lives in property slot 0, so each
// event context has its own reproducible stream; CRandom is a small value any
// module embeds for a stream of its own. Both sequences are fixed bit for bit.
#pragma once
#include <cstdint>

inline constexpr uint32_t RANDOM_DEFAULT_SEED0 = 0x1F123BB5;
inline constexpr uint32_t RANDOM_DEFAULT_SEED1 = 0x159A55E5;

struct RandomState {
    uint32_t seed0;
    uint32_t seed1;
    uint32_t state0;
    uint32_t state1;
};

void RandomSeed(uint32_t word0, uint32_t word1);
uint32_t RandomUnsigned();
// A value in [min, max); max must exceed min.
uint32_t RandomRange(uint32_t min, uint32_t max);
float RandomFloat();
float RandomFloatRange(float min, float max);

class CRandom {
public:
    static constexpr uint32_t ZERO_SEED = 123459876;

    CRandom() { Seed(0); }
    explicit CRandom(uint32_t seed) { Seed(seed); }

    void Seed(uint32_t seed);
    // Next state, in 1 .. 2^31 - 1.
    uint32_t Next();
    // A value in [min, max], inclusive.
    uint32_t GetRange(uint32_t min, uint32_t max);
    float GetFloat();
    uint32_t GetSeed() const { return m_seed; }
    uint32_t GetState() const { return m_state; }

private:
    uint32_t m_seed;
    uint32_t m_state;
};

// The program's own rand: 214013 / 2531011 with per-thread state starting at 1.
void RandSeed(uint32_t seed);
int Rand();
