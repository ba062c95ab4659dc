/*
 * Draws sealed skill decks from a seed and decides whether a skill may be used on a map. The seed
 * yields an ordinary and an elite sub-seed for each profession, and each sub-seed drives one run
 * of Draw over that profession's pools. Building a deck and testing membership both go through
 * Draw, so they agree only while they give it the same lists and counts.
 * ConstSealedDeckSkillAllowed applies the map rules first and asks the deck last. No deck is kept
 * between calls; a membership test draws it again.
 */
#include "const/programmer/constsealeddeck.h"

#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlrand.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "const/constskill.h"

// Entries are held at profession - 1, so profession 1 is entry 0.
const ConstSealedDeckData *ConstSealedDeckTable();

namespace {
// The order in which professions take their sub-seeds and join a full deck.
constexpr uint32_t s_professionOrder[10] = {7, 5, 4, 6, 3, 1, 2, 10, 8, 9};
constexpr uint32_t SEALED_MISSION = 796;
constexpr uint32_t SEALED_FIRST = 823;
constexpr uint32_t SEALED_LAST = 836;
constexpr uint32_t UNRESTRICTED_FIRST = 721;
constexpr uint32_t UNRESTRICTED_LAST = 725;
constexpr uint32_t MISSION_TYPE_LEVEL_LIMITED = 1;
constexpr uint32_t FULL_LEVEL = 20;

void CheckProfession(uint32_t profession) {
    // Profession 0 would wrap to a huge index when ConstSealedDeckGetData subtracts 1.
    ASSERTMSG(profession, "profession != CHAR_PROFESSION_NONE");
    ASSERTMSG(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
}

// The ordinary and elite sub-seeds of a profession.
void SubSeeds(uint32_t seed, uint32_t profession, uint32_t *ordinary, uint32_t *elite) {
    CRandom random(seed);
    uint32_t draws[20];
    // All twenty numbers are drawn up front: ten ordinary sub-seeds, then ten elite ones, both in
    // s_professionOrder. Profession 4 stands at position 2, so it takes draws 2 and 12. Reordering
    // that list would give existing seeds different decks.
    for (uint32_t &d : draws)
        d = random.Next();
    for (uint32_t i = 0; i < 10; ++i) {
        if (s_professionOrder[i] == profession) {
            *ordinary = draws[i];
            *elite = draws[10 + i];
            return;
        }
    }
    ASSERTMSG(false, "profession in the deck order");
}

bool InList(uint32_t skill, const uint32_t *list, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (list[i] == skill)
            return true;
    return false;
}

// The basic draw; with stopAt below SKILLS it answers whether that skill is drawn.
bool Draw(TArray<uint32_t> *skills, const uint32_t *pool, uint32_t poolCount, const uint32_t *oneOfA,
          uint32_t oneOfACount, const uint32_t *oneOfB, uint32_t oneOfBCount, uint32_t subSeed, uint32_t picks,
          uint32_t stopAt) {
    // A skill in none of the lists cannot be drawn, so the answer is known without drawing.
    if (stopAt < SKILLS && !InList(stopAt, pool, poolCount) && !InList(stopAt, oneOfA, oneOfACount) &&
        !InList(stopAt, oneOfB, oneOfBCount))
        return false;
    CRandom random(subSeed);
    std::vector<uint32_t> scratch;
    scratch.reserve(poolCount + oneOfACount + oneOfBCount);
    // Records one drawn skill. picks may already be 0 when a one-of list is drawn, and the test
    // keeps it from wrapping to a huge count.
    auto take = [&](uint32_t skill) {
        if (skills)
            skills->Add(skill);
        if (picks)
            --picks;
        return skill == stopAt;
    };
    const uint32_t *lists[2] = {oneOfA, oneOfB};
    const uint32_t counts[2] = {oneOfACount, oneOfBCount};
    // Each non-empty one-of list gives one skill whatever picks says, and its other skills join
    // the common pool. With {20, 21, 22} and r = 1, skill 21 is taken while 20 and 22 go into
    // scratch. An empty list uses up no random number.
    for (uint32_t l = 0; l < 2; ++l) {
        if (!counts[l])
            continue;
        uint32_t r = random.Next() % counts[l];
        if (take(lists[l][r]))
            return true;
        for (uint32_t i = 0; i < counts[l]; ++i)
            if (i != r)
                scratch.push_back(lists[l][i]);
    }
    scratch.insert(scratch.end(), pool, pool + poolCount);
    // Stops early when the skills run out, which also keeps the modulo from dividing by zero.
    while (picks && !scratch.empty()) {
        uint32_t r = random.Next() % uint32_t(scratch.size());
        uint32_t skill = scratch[r];
        // erase keeps the remaining skills in order, and later random indexes depend on that
        // order; moving the last skill into the gap would change the decks.
        scratch.erase(scratch.begin() + r);
        if (take(skill))
            return true;
    }
    return false;
}
}  // namespace

const ConstSealedDeckData &ConstSealedDeckGetData(uint32_t profession) {
    CheckProfession(profession);
    return ConstSealedDeckTable()[profession - 1];
}

bool ConstSealedDeckIsSealedMission(uint32_t mission) {
    return mission == SEALED_MISSION || (mission >= SEALED_FIRST && mission <= SEALED_LAST);
}

bool ConstSkillIsUnrestrictedMission(uint32_t mission) {
    return mission >= UNRESTRICTED_FIRST && mission <= UNRESTRICTED_LAST;
}

uint32_t ConstSealedDeckGetEliteCount(uint32_t size, uint32_t profession) {
    CheckProfession(profession);
    return size == SEALED_DECK_STANDARD_SIZE ? ConstSealedDeckGetData(profession).eliteCount : size / 4;
}

uint32_t ConstSealedDeckGetOrdinaryCount(uint32_t size, uint32_t profession) {
    CheckProfession(profession);
    // Taking the elite share off size, rather than computing three quarters, makes both counts add
    // up: 13 splits into 10 and 3.
    return size == SEALED_DECK_STANDARD_SIZE ? ConstSealedDeckGetData(profession).ordinaryCount : size - size / 4;
}

void ConstSealedDeckDraw(TArray<uint32_t> *skills, const uint32_t *pool, uint32_t poolCount, const uint32_t *oneOfA,
                         uint32_t oneOfACount, const uint32_t *oneOfB, uint32_t oneOfBCount, uint32_t subSeed,
                         uint32_t picks) {
    ASSERT(skills);
    // SKILLS as stopAt turns off the membership test, so the draw runs to its end.
    Draw(skills, pool, poolCount, oneOfA, oneOfACount, oneOfB, oneOfBCount, subSeed, picks, SKILLS);
}

// Returns how many real skills were added, which ConstSealedDeckBuild takes off the ordinary
// picks.
uint32_t ConstSealedDeckAppendFixed(TArray<uint32_t> *skills, uint32_t count, const uint32_t *fixed) {
    uint32_t appended = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (fixed[i] == SKILLS)
            continue;
        skills->Add(fixed[i]);
        ++appended;
    }
    return appended;
}

// Appends without clearing skills, in the order fixed, one-of, ordinary, elite. Seed 0 adds
// nothing.
void ConstSealedDeckBuild(TArray<uint32_t> *skills, uint32_t seed, uint32_t size, uint32_t profession, bool noElite) {
    if (!seed)
        return;
    if (profession == CHAR_PROFESSION_NONE) {
        for (uint32_t p : s_professionOrder)
            ConstSealedDeckBuild(skills, seed, size, p, noElite);
        return;
    }
    const ConstSealedDeckData &data = ConstSealedDeckGetData(profession);
    uint32_t ordinarySeed, eliteSeed;
    SubSeeds(seed, profession, &ordinarySeed, &eliteSeed);
    uint32_t fixed = ConstSealedDeckAppendFixed(skills, SEALED_DECK_FIXED, data.fixed);
    uint32_t ordinary = ConstSealedDeckGetOrdinaryCount(size, profession);
    // The one-of skills count towards these picks. With size 1 and two fixed skills, 1 - 2 would
    // wrap, so picks is held at 0.
    ConstSealedDeckDraw(skills, data.ordinary.skills, data.ordinary.count, data.oneOf[0].skills, data.oneOf[0].count,
                        data.oneOf[1].skills, data.oneOf[1].count, ordinarySeed,
                        ordinary > fixed ? ordinary - fixed : 0);
    // The elite draw has its own sub-seed, so leaving it out does not alter the skills before it.
    if (!noElite)
        ConstSealedDeckDraw(skills, data.elite.skills, data.elite.count, nullptr, 0, nullptr, 0, eliteSeed,
                            ConstSealedDeckGetEliteCount(size, profession));
}

// Tests against a deck of SEALED_DECK_STANDARD_SIZE, since the counts come straight from the
// profession's data. Seed 0 sets no limit.
bool ConstSealedDeckContains(uint32_t skill, uint32_t seed, uint32_t profession, bool elite) {
    if (!seed)
        return true;
    if (!profession)
        return skill == 0 || skill == 2;
    const ConstSealedDeckData &data = ConstSealedDeckGetData(profession);
    uint32_t ordinarySeed, eliteSeed;
    SubSeeds(seed, profession, &ordinarySeed, &eliteSeed);
    if (elite)
        return Draw(nullptr, data.elite.skills, data.elite.count, nullptr, 0, nullptr, 0, eliteSeed,
                    data.eliteCount, skill);
    // Must reach the same count as ConstSealedDeckAppendFixed, or the picks below would differ
    // from those of the built deck.
    uint32_t fixed = 0;
    for (uint32_t f : data.fixed) {
        if (f == SKILLS)
            continue;
        if (f == skill)
            return true;
        ++fixed;
    }
    uint32_t picks = data.ordinaryCount > fixed ? data.ordinaryCount - fixed : 0;
    return Draw(nullptr, data.ordinary.skills, data.ordinary.count, data.oneOf[0].skills, data.oneOf[0].count,
                data.oneOf[1].skills, data.oneOf[1].count, ordinarySeed, picks, skill);
}

bool ConstSealedDeckSkillAllowed(uint32_t skill, uint32_t mission, uint32_t seed, uint32_t primaryProfession) {
    if (!skill)
        return true;
    const ConstSkill &record = ConstSkillGet(skill);
    const ConstMission &map = ConstMissionGetClientData(mission);
    if ((map.flags & MISSION_FLAG_RESTRICTED_SKILLS) &&
        (record.flags & (SKILLFLAG_RESTRICTED | SKILLFLAG_RESTRICTED_MAP)))
        return false;
    // Read from the skill itself, not from the linked skill that may stand in for it below.
    bool isElite = record.flags & SKILLFLAG_ELITE;
    if (isElite && map.type == MISSION_TYPE_LEVEL_LIMITED && map.maxLevel != FULL_LEVEL)
        return false;
    if (ConstSkillIsUnrestrictedMission(mission) || !ConstSealedDeckIsSealedMission(mission))
        return true;
    // A variant is judged by its linked skill's id and profession. When linkedSkill is SKILLS or
    // more there is none to look up, and the variant is tested as itself.
    const ConstSkill *tested = &record;
    if ((record.flags & SKILLFLAG_VARIANT) && record.linkedSkill < SKILLS)
        tested = &ConstSkillGet(record.linkedSkill);
    // Comes after the map rules, so a player without a deck is still bound by them.
    if (!seed)
        return true;
    // Only elite skills are tied to the primary profession; others are looked up in the deck of
    // their own profession.
    if (isElite && tested->profession != primaryProfession)
        return false;
    return ConstSealedDeckContains(tested->id, seed, tested->profession, isElite);
}
