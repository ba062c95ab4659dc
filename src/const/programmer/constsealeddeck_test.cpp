/*
 * Checks the sealed deck draw, the build and membership functions that share it, the map sets and
 * the rules for using a skill. Expected decks are not stored: they come from repeating the draw by
 * hand with the same generator, or from comparing one function with another. Some checks also hold
 * facts about the profession data, such as a pool size or an absent fixed skill, and fail if that
 * data changes. The last test supplies its own skill records through CTestSkillTable.
 */
#include "const/programmer/constsealeddeck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <vector>

#include "base/rtl/rtlrand.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "const/testsupport/constskilltable.h"

namespace {
// Copies the deck into a std::vector, so that whole decks can be compared and searched with the
// standard algorithms.
std::vector<uint32_t> Deck(uint32_t seed, uint32_t size, uint32_t profession, bool noElite = false) {
    TArray<uint32_t> skills;
    ConstSealedDeckBuild(&skills, seed, size, profession, noElite);
    return std::vector<uint32_t>(skills.Ptr(), skills.Ptr() + skills.Count());
}
}  // namespace

TEST(ConstSealedDeck, TheBasicDrawFollowsTheSeed) {
    const uint32_t pool[] = {10, 11, 12, 13, 14, 15};
    const uint32_t oneOf[] = {20, 21, 22};
    TArray<uint32_t> out;
    // The four picks include the one-of skill, so three more come from the eight left: two from
    // the list and six from the pool.
    ConstSealedDeckDraw(&out, pool, 6, oneOf, 3, nullptr, 0, 99, 4);
    ASSERT_EQ(out.Count(), 4u);

    // The same steps by hand: one of the list, then picks from the scratch list.
    CRandom random(99);
    // The order must match Draw: leftover one-of skills first, then the pool, with each erase
    // keeping the rest in place. Otherwise the same random index would name another skill.
    std::vector<uint32_t> scratch;
    uint32_t r = random.Next() % 3;
    std::vector<uint32_t> want = {oneOf[r]};
    for (uint32_t i = 0; i < 3; ++i)
        if (i != r)
            scratch.push_back(oneOf[i]);
    scratch.insert(scratch.end(), pool, pool + 6);
    while (want.size() < 4) {
        uint32_t k = random.Next() % uint32_t(scratch.size());
        want.push_back(scratch[k]);
        scratch.erase(scratch.begin() + k);
    }
    EXPECT_EQ(std::vector<uint32_t>(out.Ptr(), out.Ptr() + 4), want);

    // More picks than skills stops when the scratch list runs dry.
    TArray<uint32_t> all;
    // Fifty picks against six skills must give each skill once. Sorting removes the draw order,
    // and the pool is already ascending.
    ConstSealedDeckDraw(&all, pool, 6, nullptr, 0, nullptr, 0, 5, 50);
    std::vector<uint32_t> sorted(all.Ptr(), all.Ptr() + all.Count());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, std::vector<uint32_t>(pool, pool + 6));
}

TEST(ConstSealedDeck, AOneOfListAlwaysGivesOneOfItsSkills) {
    for (uint32_t seed = 1; seed < 40; ++seed) {
        const ConstSealedDeckData &data = ConstSealedDeckGetData(4);
        ASSERT_EQ(data.oneOf[0].count, 5u);
        std::vector<uint32_t> deck = Deck(seed, 20, 4, true);
        uint32_t fromList = 0;
        for (uint32_t s : deck)
            fromList += std::count(data.oneOf[0].skills, data.oneOf[0].skills + 5, s) ? 1 : 0;
        // More than one is possible, since the skills not chosen from the list join the common
        // pool and can be drawn later.
        EXPECT_GE(fromList, 1u) << seed;
        // With one fixed skill at position 0, the pick from the first one-of list comes next.
        EXPECT_TRUE(std::count(data.oneOf[0].skills, data.oneOf[0].skills + 5, deck[1])) << seed;
    }
}

TEST(ConstSealedDeck, DecksAreDeterministicAndSized) {
    // Profession 11 builds the full deck of all ten professions.
    EXPECT_EQ(Deck(1234, 20, 11), Deck(1234, 20, 11));
    EXPECT_NE(Deck(1234, 20, 1), Deck(1235, 20, 1));
    EXPECT_TRUE(Deck(0, 20, 11).empty());
    for (uint32_t p = 1; p <= 10; ++p) {
        const ConstSealedDeckData &data = ConstSealedDeckGetData(p);
        std::vector<uint32_t> deck = Deck(77, 20, p);
        EXPECT_EQ(deck.size(), data.ordinaryCount + data.eliteCount) << p;
        // A set drops repeats, so equal sizes mean that no skill was dealt twice, even across the
        // ordinary and elite parts.
        EXPECT_EQ(std::set<uint32_t>(deck.begin(), deck.end()).size(), deck.size()) << p;
        // Away from the standard size the counts come from the formula: 12 / 4 = 3 elite and 9
        // ordinary skills.
        EXPECT_EQ(Deck(77, 12, p).size(), 12u) << p;
    }
    // Professions 3 and 8 have no fixed skill and draw the full ordinary count.
    EXPECT_EQ(ConstSealedDeckGetData(3).fixed[0], SKILLS);
    // With nothing fixed to take off, all sixteen come from the draw, one-of picks included; true
    // leaves out the elite part.
    EXPECT_EQ(Deck(5, 20, 3, true).size(), 16u);
    EXPECT_EQ(Deck(5, 20, 8, true).size(), 16u);
    EXPECT_EQ(ConstSealedDeckGetEliteCount(12, 1), 3u);
    EXPECT_EQ(ConstSealedDeckGetOrdinaryCount(12, 1), 9u);
    EXPECT_EQ(ConstSealedDeckGetEliteCount(20, 6), 5u);
    // EXPECT_DEATH matches the assert's message, so rewording it in CheckProfession breaks these
    // two lines.
    EXPECT_DEATH(ConstSealedDeckGetEliteCount(20, 0), "profession != CHAR_PROFESSION_NONE");
    EXPECT_DEATH(ConstSealedDeckGetOrdinaryCount(20, 11), "profession < CHAR_PROFESSIONS");
    // The full deck is the professions' decks in their order.
    std::vector<uint32_t> joined;
    // The order is written out again here, so a change to the one in the deck code makes the
    // comparison fail.
    for (uint32_t p : {7u, 5u, 4u, 6u, 3u, 1u, 2u, 10u, 8u, 9u}) {
        std::vector<uint32_t> one = Deck(31, 20, p);
        joined.insert(joined.end(), one.begin(), one.end());
    }
    EXPECT_EQ(Deck(31, 20, 11), joined);
}

TEST(ConstSealedDeck, MembershipMatchesTheBuiltDeck) {
    for (uint32_t seed : {1u, 2u, 123459876u, 0xFFFFFFFFu}) {
        for (uint32_t p = 1; p <= 10; ++p) {
            std::vector<uint32_t> ordinary = Deck(seed, 20, p, true);
            std::vector<uint32_t> full = Deck(seed, 20, p);
            // The elite skills are whatever follows the ordinary part. This works because the
            // elite draw comes last and has its own sub-seed, so both builds start with the same
            // skills.
            std::set<uint32_t> elite(full.begin() + long(ordinary.size()), full.end());
            std::set<uint32_t> plain(ordinary.begin(), ordinary.end());
            const ConstSealedDeckData &data = ConstSealedDeckGetData(p);
            for (uint32_t i = 0; i < data.ordinary.count; ++i) {
                uint32_t s = data.ordinary.skills[i];
                // Checked both ways: drawn skills must be reported as members, and undrawn ones
                // must not.
                ASSERT_EQ(ConstSealedDeckContains(s, seed, p, false), plain.count(s) == 1) << s;
            }
            for (uint32_t i = 0; i < data.elite.count; ++i) {
                uint32_t s = data.elite.skills[i];
                ASSERT_EQ(ConstSealedDeckContains(s, seed, p, true), elite.count(s) == 1) << s;
            }
            // One-of skills belong to the ordinary part. One that lost the pick from its list can
            // still be a member through the common pool, so the built deck decides.
            for (uint32_t l = 0; l < 2; ++l)
                for (uint32_t i = 0; i < data.oneOf[l].count; ++i) {
                    uint32_t s = data.oneOf[l].skills[i];
                    ASSERT_EQ(ConstSealedDeckContains(s, seed, p, false), plain.count(s) == 1) << s;
                }
            // A fixed skill is in the deck whatever the seed; SKILLS marks a place without one.
            if (data.fixed[0] != SKILLS) {
                EXPECT_TRUE(ConstSealedDeckContains(data.fixed[0], seed, p, false));
            }
            // 3000 is in none of the lists, so this takes Draw's early way out.
            EXPECT_FALSE(ConstSealedDeckContains(3000, seed, p, false));
        }
    }
    // Seed 0 lets any skill through, even one that is in no pool.
    EXPECT_TRUE(ConstSealedDeckContains(3000, 0, 4, true));
    // Profession 0 has no deck data; skills 0 and 2 are accepted and others are not.
    EXPECT_TRUE(ConstSealedDeckContains(2, 9, 0, false));
    EXPECT_TRUE(ConstSealedDeckContains(0, 9, 0, false));
    EXPECT_FALSE(ConstSealedDeckContains(1, 9, 0, false));
}

TEST(ConstSealedDeck, MapSets) {
    // The range starts before and ends after both sets, so their edges and the gap from 797 to 822
    // are covered too.
    for (uint32_t m = 700; m < 877; ++m) {
        EXPECT_EQ(ConstSealedDeckIsSealedMission(m), m == 796 || (m >= 823 && m <= 836)) << m;
        EXPECT_EQ(ConstSkillIsUnrestrictedMission(m), m >= 721 && m <= 725) << m;
    }
}

TEST(ConstSealedDeck, SkillRulesOnSealedMaps) {
    const uint32_t seed = 4242;
    const uint32_t sealed = 796;
    // With this flag set, the restricted-skill rule could answer before the deck is asked, and the
    // checks below would prove less.
    ASSERT_EQ(ConstMissionGetClientData(sealed).flags & MISSION_FLAG_RESTRICTED_SKILLS, 0u);
    std::vector<uint32_t> plain = Deck(seed, 20, 1, true);
    std::vector<uint32_t> full = Deck(seed, 20, 1);
    const ConstSealedDeckData &data = ConstSealedDeckGetData(1);
    // SKILLS means not found yet. The loop looks for an ordinary skill of profession 1 that this
    // seed leaves out of the deck.
    uint32_t outside = SKILLS;
    for (uint32_t i = 0; i < data.ordinary.count && outside == SKILLS; ++i)
        if (std::find(plain.begin(), plain.end(), data.ordinary.skills[i]) == plain.end())
            outside = data.ordinary.skills[i];
    ASSERT_NE(outside, SKILLS);
    // Elite skills are appended last, so the plain deck ends in an ordinary skill and the full
    // deck in an elite one.
    uint32_t inside = plain.back();
    uint32_t elite = full.back();

    CTestSkillTable table;
    table.Add(inside, 1);
    table.Add(outside, 1);
    table.Add(elite, 1, SKILLFLAG_ELITE);
    // 3000 links to a drawn skill and 3001 to an undrawn one, so their results must differ
    // although their own flags and profession are the same.
    table.Add(3000, 1, SKILLFLAG_VARIANT).linkedSkill = inside;
    table.Add(3001, 1, SKILLFLAG_VARIANT).linkedSkill = outside;

    EXPECT_TRUE(ConstSealedDeckSkillAllowed(0, sealed, seed, 1));
    EXPECT_TRUE(ConstSealedDeckSkillAllowed(inside, sealed, seed, 1));
    EXPECT_FALSE(ConstSealedDeckSkillAllowed(outside, sealed, seed, 1));
    EXPECT_TRUE(ConstSealedDeckSkillAllowed(outside, sealed, 0, 1));     // no deck yet
    EXPECT_TRUE(ConstSealedDeckSkillAllowed(outside, 722, seed, 1));     // every skill allowed there
    EXPECT_TRUE(ConstSealedDeckSkillAllowed(elite, sealed, seed, 1));
    // The same skill and seed pass with primary profession 1, so the profession alone makes the
    // difference.
    EXPECT_FALSE(ConstSealedDeckSkillAllowed(elite, sealed, seed, 2));   // not the primary profession
    EXPECT_TRUE(ConstSealedDeckSkillAllowed(3000, sealed, seed, 1));     // tested as its base
    EXPECT_FALSE(ConstSealedDeckSkillAllowed(3001, sealed, seed, 1));
}
