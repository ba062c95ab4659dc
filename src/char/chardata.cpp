/*
 * Answers character questions from constant tables and two formulas, without shared mutable state.
 * Appearance values are packed into and out of one 32-bit word; experience is turned into skill
 * points by inverting the requirement formula, then corrected against that same formula.
 */
#include "char/chardata.h"

#include <cmath>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlmath.h"

namespace {
struct AppearanceSlot {
    uint32_t slot;
    uint32_t shift;
    uint32_t bits;
};

// The widths add up to 32 and the fields do not overlap, so encoded slots can be joined with OR.
// Each row must stand at its own slot number, which Slot asserts.
constexpr AppearanceSlot s_appearanceSlot[CHAR_APPEARANCES] = {
    {0, 15, 5}, {1, 10, 5}, {2, 24, 6}, {3, 20, 4}, {4, 30, 2}, {5, 1, 4}, {6, 0, 1}, {7, 5, 5},
};

constexpr uint32_t s_attribPoints[] = {1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20, CHAR_ATTRIB_NO_COST};
static_assert(arrsize(s_attribPoints) == CHAR_ATTRIB_LEVEL_MAX + 1);

constexpr uint32_t s_price[] = {50,  60,  70,  80,  90,  100, 125, 150, 175, 200, 250,
                                300, 350, 400, 475, 550, 625, 700, 800, 900, 1000};

// Above this the requirement grows linearly.
constexpr uint32_t LINEAR_EXPERIENCE = 182600;

const AppearanceSlot &Slot(uint32_t slot) {
    ASSERTMSG(slot < arrsize(s_appearanceSlot), "slot < arrsize(s_appearanceSlot)");
    const AppearanceSlot &data = s_appearanceSlot[slot];
    ASSERTMSG(data.slot == slot, "data.slot == slot");
    return data;
}
}  // namespace

uint32_t CharDataAppearanceSlotEncode(uint32_t slot, uint32_t value) {
    const AppearanceSlot &data = Slot(slot);
    // Bits above the slot's width are dropped: 37 in slot 0 keeps 5, and 5 << 15 is 0x28000.
    return (value & ((1u << data.bits) - 1)) << data.shift;
}

uint32_t CharDataAppearanceSlotDecode(uint32_t slot, uint32_t appearance) {
    const AppearanceSlot &data = Slot(slot);
    return (appearance >> data.shift) & ((1u << data.bits) - 1);
}

// Gives back what the step up to this level cost, so the refund of 8 is the cost at 7, which is 9.
uint32_t CharDataAttribGetRefund(uint32_t level) {
    ASSERTMSG(level < arrsize(s_attribPoints), "level < arrsize(s_attribPoints)");
    return level ? s_attribPoints[level - 1] : 0;
}

uint32_t CharDataAttribGetCost(uint32_t level) {
    ASSERTMSG(level < arrsize(s_attribPoints), "level < arrsize(s_attribPoints)");
    return s_attribPoints[level];
}

namespace {
uint64_t Requirement(uint64_t skills) {
    // Both formulas give 182600 at 22, but at 21 the linear one would give 167600 instead of
    // 168000.
    if (skills <= 21)
        return (300 * skills + 1700) * skills;
    return 15000 * skills - 147400;
}
}  // namespace

// Beyond 286340 skill points the requirement passes 32 bits and stays at the maximum.
uint32_t CharDataExperienceGetSkillRequirement(uint32_t skills) {
    uint64_t need = Requirement(skills);
    return need > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(need);
}

void CharDataExperienceGetBracket(uint32_t experience, uint32_t *lower, uint32_t *upper) {
    uint32_t skills;
    if (experience >= LINEAR_EXPERIENCE) {
        // In 64 bits: experience near 2^32 would wrap the sum.
        skills = uint32_t((uint64_t(experience) + 147400) / 15000);
    } else {
        // Solves 300s² + 1700s = experience for s, times 600. For 2000 the root is 2300, which
        // leaves 600 and so 1 point.
        float root = std::sqrt(1200.0f * float(experience) + 2890000.0f) - 1700.0f;
        skills = MathRoundUnsigned(root) / 600;
        // Rounding can put the estimate one off. For 1999 about 599.7 rounds to 600 and gives 1
        // point, but that needs 2000, so it goes back to 0.
        if (experience < Requirement(skills))
            --skills;
        else if (experience >= Requirement(skills + 1))
            ++skills;
    }
    uint64_t low = Requirement(skills);
    uint64_t next = Requirement(skills + 1);
    ASSERTMSG(experience >= low, "experience >= CharDataExperienceGetSkillRequirement(skills)");
    ASSERTMSG(experience < next, "experience < CharDataExperienceGetSkillRequirement(skills + 1)");
    *lower = uint32_t(low);
    // The experience of the point after the last that fits 32 bits is shown as the maximum.
    *upper = next > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(next);
}

uint32_t CharDataPriceByIndex(uint32_t index) {
    return index < arrsize(s_price) ? s_price[index] : s_price[arrsize(s_price) - 1];
}
