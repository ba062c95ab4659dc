/*
 * Checks the tournament texts and states, the context that keeps an instance per tournament id,
 * and the order and texts of the party rows. Expected texts are encoded in the test from literal
 * ids and compared by content, so a changed id or parameter order shows up as a failure. The
 * observer objects stand before the calls whose log messages are then looked for.
 */
#include "ui/game/autotourn/atntournament.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/os/ostime.h"
#include "base/rtl/rtltime.h"
#include "engine/text/textapi.h"
#include "ui/game/autotourn/atncontext.h"
#include "ui/game/autotourn/atnviewparties.h"
#include "ui/game/testsupport/gmtestobserve.h"

namespace {

// Copies the text so that comparisons go by content and an expected value doesn't depend on the
// encoder's storage. Null becomes an empty string, so a test that cares about null has to compare
// the pointer itself.
std::u16string S(const char16_t *coded) {
    return coded ? std::u16string(coded) : std::u16string();
}

// Seconds since 2001 of a day of a month in 2027.
uint32_t SecondsIn(uint32_t month) {
    // Starts 9490 days after 2001-01-01, which is 2026-12-26 because six leap days are left out,
    // and steps a day at a time. The 15th is far from both ends of the month, so a shift of some
    // hours can't change the month. The loop has no other exit: month must be 1 to 12.
    for (uint32_t s = 26 * 365 * 86400u;; s += 86400) {
        OsTimeDesc d{};
        if (OsTimeToDesc(TimeSecondsToFileTime(s), &d) && d.year == 2027 && d.month == month && d.day == 15)
            return s;
    }
}

TEST(AtnTournament, AType1DescriptionRotatesByTheMonthOfItsEnd) {
    uint32_t r[5];
    AtnTournamentRotation(3, r);
    EXPECT_EQ(std::vector<uint32_t>(r, r + 5), (std::vector<uint32_t>{10660, 10666, 41564, 39732, 10690}));
    // One past December, so the fallback row answers with 10666 five times.
    AtnTournamentRotation(13, r);
    EXPECT_EQ(std::vector<uint32_t>(r, r + 5), (std::vector<uint32_t>(5, 10666)));

    TextFlushBuffers();
    AtnTournament t{};
    t.type = 1;
    t.descriptionTextId = 900;
    t.end = SecondsIn(3);
    // Kept as a string because it is nested in the expected text below. The slots 11 and 12 are
    // written as numbers, independent of the constants in the tested code.
    const std::u16string middle = S(TextEncode(88057, TEXT_PARAM_CODED1, TextEncodeId(10666), 11u, TextEncodeId(41564),
                                               12u, TextEncodeId(39732), TEXT_PARAM_NONE));
    EXPECT_EQ(S(AtnTournamentDescription(t)), S(TextEncode(900, TEXT_PARAM_CODED1, TextEncodeId(10660), 11u,
                                                           middle.c_str(), 12u, TextEncodeId(10690), TEXT_PARAM_NONE)));
}

TEST(AtnTournament, StatesAndUnknownTypesAndPeriods) {
    struct Case {
        // The first case has a running stage that period 1 overrides; the last has a stage beyond
        // the count, which still reads as finished.
        uint32_t period, stage, stages, state;
    } cases[] = {{1, 2, 3, ATN_STATE_PERIOD_1}, {0, 0, 3, ATN_STATE_NOT_STARTED}, {2, 2, 3, ATN_STATE_RUNNING},
                 {2, 3, 3, ATN_STATE_FINISHED}, {5, 4, 3, ATN_STATE_FINISHED}};
    for (const Case &c : cases) {
        AtnTournament t{};
        t.period = c.period;
        t.currentStage = c.stage;
        t.stageCount = c.stages;
        EXPECT_EQ(AtnTournamentState(t), c.state) << c.period << " " << c.stage;
    }
    GmTestObserve peer;
    AtnTournament bad{};
    bad.id = 4;
    bad.type = 2;
    bad.period = 6;
    EXPECT_EQ(AtnTournamentTypeText(bad), nullptr);
    EXPECT_EQ(AtnTournamentTimeText(bad), nullptr);
    EXPECT_TRUE(peer.Logged("Tournament 4 has unknown type 2"));
    AtnTournamentTimeText(bad);
    EXPECT_TRUE(peer.Logged("Tournament 4 has unknown period 6"));
    // A known type and period 5, whose inner text takes no parameters, show that the same struct
    // gives texts once both values are valid.
    bad.type = 1;
    bad.period = 5;
    EXPECT_NE(AtnTournamentTypeText(bad), nullptr);
    EXPECT_EQ(S(AtnTournamentTimeText(bad)), S(TextEncode(62465, TEXT_PARAM_CODED1, TextEncodeId(59879), 0)));
}

// The largest 32-bit id is stored beside 7 and the count is 2, so ids act as keys and not as array
// positions. An id with no entry reads as 0, both before it is set and after the reset. The
// context is destroyed at the end so that no state reaches another test.
TEST(AtnContext, InstancesAreKeptByIdWhateverItsSize) {
    AtnContextCreate();
    EXPECT_EQ(AtnContextGetInstance(0xFFFFFFFF), 0u);
    AtnContextSetInstance(0xFFFFFFFF, 3);
    AtnContextSetInstance(7, 2);
    EXPECT_EQ(AtnContextGetInstance(0xFFFFFFFF), 3u);
    EXPECT_EQ(AtnContextCount(), 2u);
    AtnContextReset();
    EXPECT_EQ(AtnContextGetInstance(7), 0u);
    AtnContextDestroy();
    EXPECT_FALSE(AtnContextExists());
}

// The group is turned back into the flag that AtnPartyGetGroup reads: 1 sets it, anything else
// clears it.
AtnParty Party(int32_t opponent, uint32_t status = 1, uint32_t group = 1) {
    AtnParty p{};
    p.name = u"P";
    p.tag = u"";
    p.opponent = opponent;
    p.status = status;
    p.groupFlag = group == 1 ? 1 : 0;
    return p;
}

TEST(AtnPartyPlans, PairsNameEachOtherAndTheRestFollowUnpaired) {
    GmTestObserve peer;
    const std::vector<AtnParty> parties = {
        Party(1),      Party(0),        // a pair
        Party(3),      Party(0),        // 2 names 3, but 3 names 0: both set aside
        Party(5, 5),   Party(4, 5),     // both out: set aside
        Party(1000),                    // an opponent without a record
        Party(8),      Party(7),        // the second pair, faint band
        Party(-1, 1, 2),                // group 2
    };
    using R = AtnRowPlan;
    // Each plan entry is a party index and a row kind. Parties 0 and 1 come first as kinds 0 and
    // 1, then 7 and 8 as kinds 2 and 3; the other six follow in index order as kind 4. All ten
    // appear exactly once, even those whose opponent doesn't match.
    EXPECT_EQ(AtnPartyListAddPaired(parties, 2),
              (std::vector<R>{{0, 0}, {1, 1}, {7, 2}, {8, 3}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {9, 4}}));
    EXPECT_TRUE(peer.Logged("party 6 names opponent 1000 of 10"));
    // Category 1 leaves group-2 parties out.
    const std::vector<R> plain = AtnPartyListAddPlain(parties, 1);
    // Only party 9 is in group 2, so nine of the ten remain.
    EXPECT_EQ(plain.size(), 9u);
    EXPECT_EQ(AtnPartyListAddPlain(parties, 2).size(), 10u);
}

TEST(AtnPartyRows, StatusNamesAndCategoryTitles) {
    EXPECT_EQ(AtnPartyStatusText(1), 61760u);
    EXPECT_EQ(AtnPartyStatusText(13), 63247u);
    // 11 lies between statuses that have names, so a check of the upper bound alone would not be
    // enough.
    for (uint32_t s : {0u, 11u, 14u, 1000u})
        EXPECT_EQ(AtnPartyStatusText(s), ATN_TEXT_NONE) << s;
    EXPECT_EQ(AtnCategoryTitleId(1, 2), 73507u);
    // In category 2 the second argument decides the title: 2 and 3 give different ids.
    EXPECT_EQ(AtnCategoryTitleId(2, 2), 73509u);
    EXPECT_EQ(AtnCategoryTitleId(2, 3), 73508u);
    TextFlushBuffers();
    AtnParty p = Party(-1);
    p.name = u"Wolves";
    p.tag = u"WLF";
    p.seed = 3;
    // With a tag present, name and tag form one inner text, which is then nested in the outer one
    // next to the seed, 3.
    const std::u16string name =
        S(TextEncode(2654, TEXT_PARAM_STR1, u"Wolves", 8u, u"WLF", TEXT_PARAM_NONE));
    EXPECT_EQ(S(AtnPartyNameText(p, 2)), S(TextEncode(61757, TEXT_PARAM_CODED1, name.c_str(), TEXT_PARAM_NUM1, 3u,
                                                      TEXT_PARAM_NONE)));
}

}  // namespace
