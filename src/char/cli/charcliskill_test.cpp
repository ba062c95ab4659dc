/*
 * Runs the skill and skillbar functions in a CharCliTestWorld, which records the messages they
 * send, the UI notices they broadcast and the lines they log. Tests prepare a bar or a skill
 * record, make a call, then compare the records word for word. The Take functions empty what they
 * return, so the order of takes and clears decides which calls a comparison covers. Slots are
 * addressed by hot key from 0, while server answers name a skill and a copy number; many tests
 * check that the two ways of addressing meet in the right slot.
 */
#include "char/cli/charcliskill.h"

#include <gtest/gtest.h>

#include <array>

#include "agentview/avapi.h"
#include "agentview/avchar.h"
#include "agentview/avcharaction.h"
#include "agentview/testsupport/avtestclient.h"
#include "base/rtl/rtltime.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclichar.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/agent/agapi.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliparty.h"

namespace {

constexpr uint32_t ME = 7;       // controlled agent
constexpr uint32_t PLAYER = 3;   // its player id
constexpr uint32_t FOE = 9;

// The bar holds skill 11 twice, in slots 0 and 2, told apart by copy numbers 0 and 1, with skill
// 12 between them. A function that matched on the skill alone would hit slot 0 where a test means
// slot 2.
class CharSkillTest : public testing::Test {
protected:
    void SetUp() override {
        world.EnterControlled(ME, PLAYER);
        const uint32_t skills[3] = {11, 12, 11};
        const uint32_t copies[3] = {0, 0, 1};
        CharCliSkillbarSetBar(ME, 3, skills, 3, copies, 1);
        // Entering the agent and setting the bar may leave records of their own. They are dropped
        // here so that the exact comparisons in the tests see nothing from the setup.
        world.TakeSent();
        world.ClearNotices();
        world.TakeLog();
    }
    CharCliTestWorld world;
};

// The skill's type picks the message id: type 14 goes out as 46 and type 1 as 77, with the same
// fields behind it. The rest follows the pending count of one slot from two uses down to none.
TEST_F(CharSkillTest, UseSendsFourFieldsAndAddsOnePendingUse) {
    struct Case {
        uint32_t type;
        uint32_t msgId;
    };
    for (Case c : {Case{14, 46}, Case{1, 77}}) {
        world.Skill(12).type = c.type;
        EXPECT_EQ(CharCliSkillUse(ME, 1, FOE, 1), 0u);
        // After the message id come the skill, its copy number, the target and the last argument
        // of the use.
        EXPECT_EQ(world.TakeSent(), (std::vector<CharTestWords>{{c.msgId, 12, 0, FOE, 1}}));
        // Answers the use, so the next case starts with nothing pending for skill 12.
        CharCliSkillPendingDone(ME, 12, 0);
    }
    // Two uses before an answer: one record counted twice, one notification.
    world.ClearNotices();
    CharCliSkillUse(ME, 2, 0, 0);
    CharCliSkillUse(ME, 2, 0, 0);
    EXPECT_EQ(world.TakeNotices(UI_MSG_SKILL_PENDING), (std::vector<CharTestWords>{{ME, 11, 1, 1}}));
    EXPECT_EQ(CharCliSkillbarIsPending(ME, 2), 1u);
    // The first answer takes the count from 2 to 1. The slot is still pending, so its visible
    // state has not changed and no notice may go out; the second answer reaches 0 and sends the
    // one with a final 0.
    CharCliSkillPendingDone(ME, 11, 1);
    EXPECT_EQ(CharCliSkillbarIsPending(ME, 2), 1u);
    EXPECT_TRUE(world.TakeNotices(UI_MSG_SKILL_PENDING).empty());
    CharCliSkillPendingDone(ME, 11, 1);
    EXPECT_EQ(CharCliSkillbarIsPending(ME, 2), 0u);
    EXPECT_EQ(world.TakeNotices(UI_MSG_SKILL_PENDING), (std::vector<CharTestWords>{{ME, 11, 1, 0}}));
    // A third answer finds no record left. It must log and change nothing rather than count below
    // 0. The comparison of the whole log also proves that the earlier calls logged nothing.
    CharCliSkillPendingDone(ME, 11, 1);
    EXPECT_EQ(world.TakeLog(), (std::vector<std::string>{"Pending skill 11 copy 1 not found"}));
}

// Uses plain TEST and builds a new world for every case, because the preparations (a dead
// character, an agent that left, a changed map) would otherwise carry over into the next case.
TEST(CharSkillUseTest, RefusedUseSendsNothingAndSaysWhy) {
    struct Case {
        const char *name;
        void (*prepare)(CharCliTestWorld &);
        uint32_t hotKey;
        // The result alone does not tell a refusal from a success: a use that was sent returns 0,
        // and so do the outpost and empty slot refusals. The empty sent list and the log line
        // settle it.
        bool expectNonZero;
        const char *log;
    };
    const Case cases[] = {
        {"outpost", [](CharCliTestWorld &) { MissionCliContextGet()->map = MISSION_MAP_OUTPOST; }, 0, false, "not on a game map"},
        {"empty slot", [](CharCliTestWorld &) {}, 5, false, "the slot is empty"},
        {"dead", [](CharCliTestWorld &) { CharCliAgentSetStatus(ME, CHAR_STATUS_DEAD, false); }, 0, true,
         "the character is dead"},
        {"recharging", [](CharCliTestWorld &) { CharCliSkillRecharge(ME, 11, 0, 3); }, 0, true,
         "recharging for 3000 ms"},
        {"unusable type", [](CharCliTestWorld &w) { w.Skill(11).type = 17; }, 0, true, "cannot be used"},
        {"no controlled character", [](CharCliTestWorld &w) { w.Leave(ME); }, 0, true, "no controlled character"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CharCliTestWorld fresh;
        fresh.EnterControlled(ME, PLAYER);
        const uint32_t skills[1] = {11};
        CharCliSkillbarSetBar(ME, 1, skills, 0, nullptr, 1);
        c.prepare(fresh);
        // Whatever the bar setup and the preparation sent or logged is discarded, so the single
        // log line checked below comes from the use.
        fresh.TakeSent();
        fresh.TakeLog();
        uint32_t result = CharCliSkillUse(ME, c.hotKey, FOE, 0);
        EXPECT_EQ(result != 0, c.expectNonZero);
        EXPECT_TRUE(fresh.TakeSent().empty());
        std::vector<std::string> log = fresh.TakeLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_NE(log[0].find(c.log), std::string::npos) << log[0];
        // For a recharging skill the result is the time left in milliseconds: a recharge of 3
        // seconds gives 3000, with no time advanced in between.
        if (std::string(c.name) == "recharging") {
            EXPECT_EQ(result, 3000u);
        }
    }
}

// Types 3 and 20 send no stop notice, nor does type 1 once SKILLFLAG_TYPE_ALT is set. Plain type 1
// does stop the character, which shows that the flag makes the difference.
TEST_F(CharSkillTest, MovingSkillTypesLeaveTheCharacterWalking) {
    struct Case {
        uint32_t type, flags;
        bool stops;
    };
    for (Case c : {Case{3, 0, false}, Case{20, 0, false}, Case{1, SKILLFLAG_TYPE_ALT, false}, Case{1, 0, true}}) {
        world.Skill(12).type = c.type;
        world.Skill(12).flags = c.flags;
        world.ClearNotices();
        CharCliSkillUse(ME, 1, 0, 0);
        EXPECT_EQ(world.TakeNotices(UI_MSG_CONTROLLED_STOPPED).size(), c.stops ? 1u : 0u) << c.type;
        // Clears the pending use so that all four cases start from the same slot state.
        CharCliSkillPendingDone(ME, 12, 0);
    }
}

// Follows a recharge through its life: started by the server, counted down by the local clock,
// ended by the server. The notice carries the agent, skill, copy, time left and full time, the
// last two as the bits of floats in seconds.
TEST_F(CharSkillTest, ServerAnswersStartAndEndRecharge) {
    CharCliSkillRecharge(ME, 12, 0, 4);
    EXPECT_EQ(CharCliSkillbarGetRecharge(ME, 1), 4000u);
    EXPECT_EQ(world.TakeNotices(UI_MSG_SKILL_RECHARGE),
              (std::vector<CharTestWords>{{ME, 12, 0, CharCliTestBits(4.0f), CharCliTestBits(4.0f)}}));
    // 4000 ms less 1500 ms leaves 2500. The next step brings the total to 6500 ms, well past the
    // end, yet the slot reads 1 and not 0, so it still counts as recharging until
    // CharCliSkillRecharged arrives.
    TimeAdvanceContext(1500);
    EXPECT_EQ(CharCliSkillbarGetRecharge(ME, 1), 2500u);
    TimeAdvanceContext(5000);
    // Run out but not yet cleared by the server.
    EXPECT_EQ(CharCliSkillbarGetRecharge(ME, 1), 1u);
    CharCliSkillRecharged(ME, 12, 0);
    EXPECT_EQ(CharCliSkillbarGetRecharge(ME, 1), 0u);

    // Here the full time and the time left differ: 1.5 of 8 seconds remain. The slot reads 1500,
    // and the notice gives the time left before the full time.
    CharCliSkillRechargeTimed(ME, 11, 1, 8, 1.5f);
    EXPECT_EQ(CharCliSkillbarGetRecharge(ME, 2), 1500u);
    EXPECT_EQ(world.TakeNotices(UI_MSG_SKILL_RECHARGE),
              (std::vector<CharTestWords>{{ME, 11, 1, CharCliTestBits(1.5f), CharCliTestBits(8.0f)}}));
    CharCliSkillRechargeDisable(ME, 11, 0);
    // A disabled recharge reads as the largest signed 32-bit value, a wait that does not run out
    // in practice.
    EXPECT_EQ(CharCliSkillbarGetRecharge(ME, 0), 0x7FFFFFFFu);
}

// HERO has a bar but is not the controlled agent. Slot 0 of ME must still read 0 at the end, which
// fails if a recharge is applied to the controlled character instead of the agent given.
TEST_F(CharSkillTest, RechargeTouchesTheAgentTheMessageNames) {
    constexpr uint32_t HERO = 20;
    const uint32_t skills[1] = {40};
    CharCliSkillbarSetBar(HERO, 1, skills, 0, nullptr, 1);
    world.Skill(40).adrenaline = 100;
    // Gives the slot stored adrenaline first, because the test expects the recharge to broadcast
    // an adrenaline notice as well, carrying just the agent.
    CharCliSkillAdrenalineSet(HERO, 40, 0, 50);
    world.ClearNotices();
    CharCliSkillRecharge(HERO, 40, 0, 2);
    EXPECT_EQ(world.TakeNotices(UI_MSG_SKILL_ADRENALINE), (std::vector<CharTestWords>{{HERO}}));
    EXPECT_EQ(CharCliSkillbarGetRecharge(HERO, 0), 2000u);
    EXPECT_EQ(CharCliSkillbarGetRecharge(ME, 0), 0u);
}

// A gain has two effects at different times: the gain notice goes out during the call, while the
// slot values change once the queued visuals have played. Slots 0, 1 and 2 cover a gain that hits
// the maximum, a recharging skill and a plain gain.
TEST_F(CharSkillTest, AdrenalineGainCommitsAfterQueuedVisualEvents) {
    world.Skill(11).adrenaline = 100;
    world.Skill(12).adrenaline = 100;
    CharCliSkillAdrenalineSet(ME, 11, 0, 80);
    CharCliSkillRecharge(ME, 12, 0, 5);
    world.ClearNotices();
    // A hit queued on a character view holds what the gain queues after it.
    if (!CharViewFind(ME))
        AvTestClientViews::AddChar(ME);
    AvCharQueueHitWait(ME);
    CharCliSkillAdrenalineGain(ME, 30);
    EXPECT_EQ(world.TakeNotices(UI_MSG_SKILL_ADRENALINE_GAIN),
              (std::vector<CharTestWords>{{ME, CharCliTestBits(25.0f)}}));
    EXPECT_EQ(CharCliSkillbarGetAdrenaline(ME, 0), 80u);  // shown after the hits play
    // Plays the queue and with it the held commit. Slot 0 goes from 80 by 30 to 110 and is cut to
    // its maximum of 100; slot 2 goes from 0 to 30.
    ActionOrderFlush();
    EXPECT_EQ(CharCliSkillbarGetAdrenaline(ME, 0), 100u);
    EXPECT_EQ(CharCliSkillbarGetAdrenaline(ME, 2), 30u);
    EXPECT_EQ(CharCliSkillbarGetAdrenaline(ME, 1), 0u);  // recharging: no gain
    EXPECT_EQ(world.TakeNotices(UI_MSG_SKILL_ADRENALINE), (std::vector<CharTestWords>{{ME}}));

    // A strike: the named skill drops to 0, the others lose 25.
    CharCliSkillAdrenalineSet(ME, 11, 1, 26);
    CharCliSkillAdrenalineSpend(ME, 11, 0);
    EXPECT_EQ(CharCliSkillbarGetAdrenaline(ME, 0), 0u);
    EXPECT_EQ(CharCliSkillbarGetAdrenaline(ME, 2), 1u);
}

// State follows the pair of skill and copy, not the slot. Copy 1 of skill 11 recharges in slot 2,
// moves to slot 5 and still has its 9000 ms there.
TEST_F(CharSkillTest, RearrangedBarKeepsEachSkillsState) {
    CharCliSkillRecharge(ME, 11, 1, 9);
    const uint32_t skills[6] = {12, 0, 0, 0, 0, 11};
    const uint32_t copies[6] = {0, 0, 0, 0, 0, 1};
    CharCliSkillbarSetBar(ME, 6, skills, 6, copies, 0);
    EXPECT_EQ(CharCliSkillbarGetRecharge(ME, 5), 9000u);
    uint32_t skill, copy;
    CharCliSkillbarGetSkill(ME, 5, &skill, &copy);
    EXPECT_EQ(skill, 11u);
    EXPECT_EQ(copy, 1u);
    // With create set every slot starts empty of state.
    CharCliSkillbarSetBar(ME, 6, skills, 6, copies, 1);
    EXPECT_EQ(CharCliSkillbarGetRecharge(ME, 5), 0u);
}

TEST_F(CharSkillTest, WholeBarUsesEachBlocksOwnCount) {
    // Three skills but a single copy number: the missing copies read 0, not
    // whatever lay behind the block.
    const uint32_t skills[3] = {30, 31, 30};
    // The 77s lie beyond the count of 1 passed below. If slot 2 read its copy from the array
    // regardless of the count, it would get 77 and the last check would fail.
    const uint32_t copies[8] = {0, 77, 77, 77, 77, 77, 77, 77};
    CharCliSkillbarSetBar(ME, 3, skills, 1, copies, 1);
    uint32_t skill, copy;
    CharCliSkillbarGetSkill(ME, 2, &skill, &copy);
    EXPECT_EQ(skill, 30u);
    EXPECT_EQ(copy, 0u);
}

// Each call has one value out of range and must leave exactly one log line, no notice and an
// unchanged slot 0. The cases share one world, so damage done by one would also show in those
// after it.
TEST_F(CharSkillTest, BadTableIndexesDropTheMessageWithALogLine) {
    // The first entry is valid and the second is the first id past the end of the skill table. A
    // bar with one bad entry must be dropped as a whole, without a change notice for its good
    // part.
    const uint32_t badSkills[2] = {11, SKILLS};
    struct Case {
        const char *name;
        // The lambdas capture nothing and so convert to plain function pointers; the bad skill
        // list has to come in as the argument.
        void (*send)(const uint32_t *);
        const char *log;
    };
    const Case cases[] = {
        {"slot skill", [](const uint32_t *) { CharCliSkillbarSetSlot(ME, 0, SKILLS + 5, 0); }, "skill 3437"},
        {"slot hot key", [](const uint32_t *) { CharCliSkillbarSetSlot(ME, 8, 12, 0); }, "hot key 8"},
        {"bar skill", [](const uint32_t *s) { CharCliSkillbarSetBar(ME, 2, s, 0, nullptr, 0); }, "skill 3432"},
        {"bar agent", [](const uint32_t *s) { CharCliSkillbarSetBar(0x10000, 1, s, 0, nullptr, 1); },
         "agent id 65536"},
        {"disabled hot key", [](const uint32_t *) { CharCliSkillbarSetDisabled(ME, 200, 1); }, "hot key 200"},
        {"recharge skill", [](const uint32_t *) { CharCliSkillRecharge(ME, 0xFFFF, 0, 3); }, "skill 65535"},
        {"owned copies", [](const uint32_t *) { CharCliSkillAddCopies(SKILLS, 2); }, "skill 3432"},
        {"transform", [](const uint32_t *) { CharCliSkillTransform(SKILLS, 11, 0); }, "skill 3432"},
        {"nan recharge", [](const uint32_t *) { CharCliSkillRechargeTimed(ME, 11, 0, 1, NAN); }, "233 dropped"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        world.ClearNotices();
        c.send(badSkills);
        std::vector<std::string> log = world.TakeLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_NE(log[0].find(c.log), std::string::npos) << log[0];
        EXPECT_TRUE(world.NoticeIds().empty());
        uint32_t skill, copy;
        CharCliSkillbarGetSkill(ME, 0, &skill, &copy);
        EXPECT_EQ(skill, 11u);
        EXPECT_EQ(CharCliSkillbarGetRecharge(ME, 0), 0u);
    }
}

// Setting the active skill again sends nothing. Setting another one first ends the old (final word
// 0) and then starts the new (final word 1), so a listener does not see two active skills at once.
TEST_F(CharSkillTest, ActiveAndDisabledSlots) {
    CharCliSkillbarSetActive(ME, 12, 0);
    CharCliSkillbarSetActive(ME, 12, 0);
    CharCliSkillbarSetActive(ME, 11, 1);
    CharCliSkillbarClearActive(ME);
    EXPECT_EQ(world.TakeNotices(UI_MSG_SKILLBAR_ACTIVE),
              (std::vector<CharTestWords>{{ME, 12, 0, 1}, {ME, 12, 0, 0}, {ME, 11, 1, 1}, {ME, 11, 1, 0}}));
    // Mask 0x5 disables slots 0 and 2. Going to 0x4 changes slot 0 alone, so one notice follows,
    // and slot 2 stays disabled without being announced again.
    CharCliSkillbarSetDisabledMask(ME, 0x5);
    CharCliSkillbarSetDisabledMask(ME, 0x4);
    EXPECT_EQ(world.TakeNotices(UI_MSG_SKILLBAR_DISABLED),
              (std::vector<CharTestWords>{{ME, 0, 1}, {ME, 2, 1}, {ME, 0, 0}}));
    EXPECT_EQ(CharCliSkillbarIsDisabled(ME, 2), 1u);
}

// On an outpost map the edits change the local bar and are sent to the server as well. Swaps take
// different messages depending on whether the second slot holds a skill.
TEST_F(CharSkillTest, BarEditsFromThePlayer) {
    MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
    const uint32_t skills[3] = {5, 6, 5};
    // The call gives no copy numbers. They are worked out from repeats: the second 5, in slot 2,
    // becomes copy 1.
    EXPECT_EQ(CharCliSkillbarSetAll(ME, 3, skills), 0u);
    uint32_t skill, copy;
    CharCliSkillbarGetSkill(ME, 2, &skill, &copy);
    EXPECT_EQ(copy, 1u);
    // Slot 6 is empty, so this is a move: message 102 with skill 5, copy 1 and the new slot.
    // Swapping the empty slots 3 and 4 returns 0 but sends nothing. Slots 0 and 1 both hold
    // skills, so message 101 names the two with their copies.
    EXPECT_EQ(CharCliSkillbarSwap(ME, 2, 6), 0u);
    EXPECT_EQ(CharCliSkillbarSwap(ME, 3, 4), 0u);
    EXPECT_EQ(CharCliSkillbarSwap(ME, 0, 1), 0u);
    EXPECT_EQ(world.TakeSent(),
              (std::vector<CharTestWords>{{100, ME, 3, 5, 6, 5, 0, 0, 0, 0, 0},
                                          {102, ME, 5, 1, 6},
                                          {101, ME, 5, 0, 6, 0}}));
    EXPECT_EQ(world.TakeNotices(UI_MSG_SKILLBAR_CHANGED).size(), 4u);
    // Editing on a game map is the server's business.
    MissionCliContextGet()->map = MISSION_MAP_GAME;
    EXPECT_EQ(CharCliSkillbarSetSkill(ME, 0, 9, 0), 1u);
    EXPECT_TRUE(world.TakeSent().empty());
}

TEST_F(CharSkillTest, OwnedSkillsAndCopies) {
    const uint32_t words[2] = {0x6, 0x1};  // skills 1, 2 and 32
    CharCliSkillSetOwned(2, words);
    // Skill 2 ends at 3 copies, not at 1 + 3. Skills 1 and 32, owned without a copy count being
    // given, read as 1.
    CharCliSkillAddCopies(2, 3);
    uint32_t cursor = 0, skill, copies;
    std::vector<std::pair<uint32_t, uint32_t>> owned;
    while (CharCliSkillEnumOwned(&cursor, &skill, &copies))
        owned.emplace_back(skill, copies);
    EXPECT_EQ(owned, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {2, 3}, {32, 1}}));
    world.ClearNotices();
    // Removing the skill takes away every copy, with one notice for each, counting down from 2 to
    // 0.
    CharCliSkillRemove(2);
    EXPECT_EQ(world.TakeNotices(UI_MSG_SKILL_COPY_REMOVED),
              (std::vector<CharTestWords>{{2, 2}, {2, 1}, {2, 0}}));
    EXPECT_EQ(CharCliSkillGetCopies(2), 0u);

    // A copy of skill 1 becomes skill 40; the bar follows.
    const uint32_t bar[2] = {1, 32};
    CharCliSkillbarSetBar(ME, 2, bar, 0, nullptr, 0);
    world.ClearNotices();
    // The new skill comes first, then the old one and its copy. The copy must be added and
    // removed, and the bar changed, before the transform notice goes out; the list below fixes
    // that order.
    CharCliSkillTransform(40, 1, 0);
    EXPECT_EQ(CharCliSkillGetCopies(40), 1u);
    EXPECT_EQ(CharCliSkillGetCopies(1), 0u);
    CharCliSkillbarGetSkill(ME, 0, &skill, &copies);
    EXPECT_EQ(skill, 40u);
    EXPECT_EQ(world.NoticeIds(), (std::vector<uint32_t>{UI_MSG_SKILL_COPY_ADDED, UI_MSG_SKILL_COPY_REMOVED,
                                                         UI_MSG_SKILLBAR_CHANGED, UI_MSG_SKILL_TRANSFORMED}));
    // A copy the player does not have is refused whole.
    CharCliSkillTransform(41, 1, 0);
    // The first transform used up the last copy of skill 1, so there is nothing to turn into 41,
    // and no copy of 41 may appear.
    EXPECT_EQ(CharCliSkillGetCopies(41), 0u);
    EXPECT_EQ(world.TakeLog().size(), 1u);
}

// Checks which target kinds accept the character itself, a foe or an ally.
TEST_F(CharSkillTest, TargetKinds) {
    CharCliMonsterSet(4, std::array<uint32_t, 5>{0, 0, 0, 0, 0x200}.data(), 1, 5, u"Gnarl");
    // FOE and ALLY share one monster class. They differ in the last argument, 0x1234 against 0,
    // and that decides the results: kind 5 takes FOE and not ALLY, kind 3 the reverse.
    world.Enter(FOE, CHAR_CLASS_MONSTER_BASE + 4, 0x1234);
    constexpr uint32_t ALLY = 10;
    world.Enter(ALLY, CHAR_CLASS_MONSTER_BASE + 4, 0);
    struct Case {
        uint32_t type, target, expected;
    };
    const Case cases[] = {
        {0, ME, 1},   {0, FOE, 0},  {2, ME, 0},   {2, FOE, 1}, {3, FOE, 0},  {3, ALLY, 1},
        {5, FOE, 1},  {5, ALLY, 0}, {9, ALLY, 1}, {12, ME, 1}, {13, ME, 0},  {8, FOE, 0},
        {11, FOE, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CharCliSkillCanTarget(c.type, c.target), c.expected) << c.type << " " << c.target;
    // Kind 3 accepted ALLY alive in the table above and must refuse it dead, while kind 15 accepts
    // it dead.
    CharCliAgentSetStatus(ALLY, CHAR_STATUS_DEAD, false);
    EXPECT_EQ(CharCliSkillCanTarget(15, ALLY), 1u);
    EXPECT_EQ(CharCliSkillCanTarget(3, ALLY), 0u);
}

// Kind 6 takes dead members of the own party: players by their player id,
// other characters by their agent.
TEST_F(CharSkillTest, DeadMembersOfTheOwnParty) {
    CharCliMonsterSet(4, std::array<uint32_t, 5>{0, 0, 0, 0, 0}.data(), 1, 5, u"Gnarl");
    constexpr uint32_t MERC = 10, MATE = 11, STRANGER = 12, MATE_PLAYER = 20;
    world.Enter(MERC, CHAR_CLASS_MONSTER_BASE + 4);
    world.Enter(MATE, CHAR_CLASS_PLAYER_BASE + MATE_PLAYER);
    world.Enter(STRANGER, CHAR_CLASS_PLAYER_BASE + 21);
    for (uint32_t agent : {MERC, MATE, STRANGER})
        EXPECT_EQ(CharCliSkillCanTarget(6, agent), 0u) << agent;  // alive
    // ME dies too, so that its refusal in the last table comes from not being in the party and not
    // from being alive.
    for (uint32_t agent : {MERC, MATE, STRANGER, ME})
        CharCliAgentSetStatus(agent, CHAR_STATUS_DEAD, false);
    EXPECT_EQ(CharCliSkillCanTarget(6, MATE), 0u);  // no own party yet

    // Party 5 holds player 20 and the team agent MERC, then becomes the own party.
    PartyCliPartyAddTeamAgent(5, MERC);
    // The message words are the id, the party and the player id. MATE is found through player 20,
    // which its class carries, and not through its agent id 11.
    const uint32_t playerAdd[4] = {465, 5, MATE_PLAYER, 0};
    PartyCliRecvPlayerAdd(playerAdd, nullptr);
    const uint32_t own[3] = {440, 5, 0};
    PartyCliRecvParty(own, nullptr);
    // STRANGER is player 21, who was not added to party 5. ME is player 3, who is not listed in it
    // either, so being the controlled character is not enough.
    const struct {
        uint32_t agent, expected;
    } cases[] = {{MERC, 1}, {MATE, 1}, {STRANGER, 0}, {ME, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(CharCliSkillCanTarget(6, c.agent), c.expected) << c.agent;
}

}  // namespace
