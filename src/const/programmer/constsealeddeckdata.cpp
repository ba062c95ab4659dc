// The sealed-deck pools. The sizes and counts are the game's; the skill ids
// are a placeholder set, generated here in one place, until the game's deck
// data (which must match the server's) replaces this file.
#include <array>

#include "const/constids.h"
#include "const/programmer/constsealeddeck.h"

namespace {
struct Sizes {
    uint32_t fixed;
    uint32_t ordinary;
    uint32_t oneOfA;
    uint32_t oneOfB;
    uint32_t ordinaryCount;
    uint32_t elite;
    uint32_t eliteCount;
};

// By profession 1-10.
constexpr Sizes s_sizes[10] = {
    {1, 102, 0, 0, 17, 36, 3}, {2, 102, 0, 0, 19, 35, 4}, {0, 104, 0, 0, 16, 35, 4}, {1, 100, 5, 0, 20, 34, 5},
    {1, 101, 0, 0, 20, 32, 5}, {1, 107, 0, 0, 20, 35, 5}, {1, 69, 9, 5, 17, 24, 3},  {0, 65, 19, 0, 16, 25, 4},
    {1, 68, 0, 0, 17, 15, 3},  {1, 67, 0, 0, 17, 15, 3},
};

// The bases keep the id ranges apart: ordinary ids fill 100-1559, one-of ids 1700-1999, fixed ids
// 2000-2019 and elite ids 2100-2499. A wider array or stride in BuildPools must not push one range
// into the next.
constexpr uint32_t ORDINARY_BASE = 100;
constexpr uint32_t ONE_OF_BASE = 1700;
constexpr uint32_t FIXED_BASE = 2000;
constexpr uint32_t ELITE_BASE = 2100;

// The widths leave room above the largest sizes in s_sizes: 107 of 110 ordinary, 19 of 20 one-of
// and 36 of 40 elite. A size beyond its width would send readers of the pool past the array.
struct Pools {
    std::array<std::array<uint32_t, 110>, 10> ordinary;
    std::array<std::array<uint32_t, 20>, 10> oneOfA;
    std::array<std::array<uint32_t, 20>, 10> oneOfB;
    std::array<std::array<uint32_t, 40>, 10> elite;
    std::array<std::array<uint32_t, SEALED_DECK_FIXED>, 10> fixed;
};

constexpr Pools BuildPools() {
    Pools p{};
    for (uint32_t i = 0; i < 10; ++i) {
        for (uint32_t k = 0; k < 110; ++k)
            p.ordinary[i][k] = ORDINARY_BASE + i * 150 + k;
        for (uint32_t k = 0; k < 20; ++k) {
            p.oneOfA[i][k] = ONE_OF_BASE + i * 30 + k;
            // The remainder keeps this pool at offsets 20-29 of the profession's 30 ids; from k =
            // 10 on the ids repeat, which is beyond the largest oneOfB size, 5.
            p.oneOfB[i][k] = ONE_OF_BASE + i * 30 + 20 + k % 10;
        }
        for (uint32_t k = 0; k < 40; ++k)
            p.elite[i][k] = ELITE_BASE + i * 40 + k;
        // Unused slots hold SKILLS, one past the last skill id. Profession 1 gets 2000 and SKILLS;
        // profession 3, with no fixed skill, gets SKILLS in both.
        for (uint32_t k = 0; k < SEALED_DECK_FIXED; ++k)
            p.fixed[i][k] = k < s_sizes[i].fixed ? FIXED_BASE + i * 2 + k : SKILLS;
    }
    return p;
}

// The deck records point into this object, so it needs static lifetime.
constexpr Pools s_pools = BuildPools();

constexpr std::array<ConstSealedDeckData, 10> BuildData() {
    std::array<ConstSealedDeckData, 10> d{};
    for (uint32_t i = 0; i < 10; ++i) {
        const Sizes &s = s_sizes[i];
        d[i] = {{s_pools.fixed[i][0], s_pools.fixed[i][1]},
                {s_pools.ordinary[i].data(), s.ordinary},
                {{s_pools.oneOfA[i].data(), s.oneOfA}, {s_pools.oneOfB[i].data(), s.oneOfB}},
                s.ordinaryCount,
                {s_pools.elite[i].data(), s.elite},
                s.eliteCount};
    }
    return d;
}

constexpr std::array<ConstSealedDeckData, 10> s_deckData = BuildData();
}  // namespace

// Row 0 belongs to profession 1, so callers index with the profession less one.
const ConstSealedDeckData *ConstSealedDeckTable() {
    return s_deckData.data();
}
