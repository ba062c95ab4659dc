/*
 * Checks the store of open and collapsed skill list groups against a test client world with one
 * controlled character and one active hero. A listener frame copies each group state broadcast
 * into a file-wide list, which the tests drain and compare as whole sequences, so a missing
 * message fails as surely as an extra one. Attribute tests first write the points into the
 * client's attribute data and then tell the context, which is given only ids and has to read the
 * points itself.
 */
#include "ui/game/controls/gmctlsklistcontext.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "char/cli/charcliattrib.h"
#include "char/cli/charclihero.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "mission/cli/mscliapi.h"

// Stands beside the message type in the global namespace: the comparison of vectors finds it by
// argument-dependent lookup, which would not look into the unnamed namespace below.
static bool operator==(const UiMsgSkillListGroupState &a, const UiMsgSkillListGroupState &b) {
    return a.agent == b.agent && a.prefType == b.prefType && a.sortMethod == b.sortMethod && a.value == b.value &&
           a.state == b.state;
}

namespace {

constexpr uint32_t PLAYER = 77;
constexpr uint32_t CHARACTER = 40;
constexpr uint32_t HERO = 12;
constexpr uint32_t HERO_AGENT = 50;
// Neither the controlled character nor a hero, so it has no user.
constexpr uint32_t STRANGER = 60;
constexpr uint32_t ATTRIBUTES = 1;  // preference type of the attribute groups
constexpr uint32_t BY_ATTRIBUTE = 0;
// User 0 is the character, so hero index 12 is user 13. Index, user and agent id all differ, and a
// mix-up between them shows.
constexpr uint32_t HERO_USER = HERO + 1;

// Outlives the single test, which is why SetUp empties it.
std::vector<UiMsgSkillListGroupState> s_heard;

int32_t ListenerProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_SKILL_LIST_GROUP_STATE)
        s_heard.push_back(*static_cast<const UiMsgSkillListGroupState *>(msg));
    return FrameDefProc(hdr, msg, out);
}

class GmCtlSkillListContextTest : public CtlTest {
protected:
    // The list is cleared last, so nothing broadcast while the world is being built counts as
    // heard by the test.
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        world->EnterControlled(CHARACTER, PLAYER);
        // An agent without attribute data is ignored by the context, so both the character and the
        // hero need theirs before a test changes points.
        CharCliAttribCreate(CHARACTER, 0, 0);
        const uint32_t hero[8] = {HERO, 15, 1, 2, 0x500, 0x600, 9, 0};
        CharCliHeroDataAdd(hero, 0, nullptr, nullptr, u"Hero");
        CharCliHeroActivate(HERO, HERO_AGENT, 0, 0);
        CharCliAttribCreate(HERO_AGENT, 0, 0);
        const FrameId listener = Make(ListenerProc, 0, {0, 0, 1, 1});
        FrameRegisterMsg(listener, UI_MSG_SKILL_LIST_GROUP_STATE);
        s_heard.clear();
    }
    // Undoes SetUp backwards: the context is emptied while the world still stands, and the world
    // goes before the base fixture.
    void TearDown() override {
        context.Reset();
        world.reset();
        CtlTest::TearDown();
    }
    // Swapping empties the list, so each check sees only what came after the previous call. Some
    // tests call it just to drop messages they don't care about.
    static std::vector<UiMsgSkillListGroupState> Heard() {
        std::vector<UiMsgSkillListGroupState> out;
        out.swap(s_heard);
        return out;
    }
    // The data must change before the context is told, or it would read the old points.
    void SetAttribute(uint32_t agent, uint32_t attribute, uint32_t base) {
        CharCliAttribSetOne(agent, attribute, base, base);
        context.OnAttributeChange(agent, attribute);
    }

    std::unique_ptr<CharCliTestWorld> world;
    CSkillListContext context;
};

TEST_F(GmCtlSkillListContextTest, UsersAreTheCharacterAndHeroesByHeroIndex) {
    EXPECT_EQ(CSkillListContext::UserOf(CHARACTER), 0u);
    EXPECT_EQ(CSkillListContext::UserOf(HERO_AGENT), HERO_USER);
    EXPECT_EQ(CSkillListContext::UserOf(STRANGER), CSkillListContext::SKILL_LIST_NO_USER);
    EXPECT_EQ(CSkillListContext::UserOf(0), CSkillListContext::SKILL_LIST_NO_USER);

    // A hero's toggle lands on its own user, not the character's.
    context.ToggleGroupState(HERO_AGENT, 2, 3, 4);
    // Group 2, 3, 4 is no attribute group and starts expanded, so the one toggle stores a 0 under
    // user 13.
    EXPECT_EQ(context.EntryCount(HERO_USER), 1u);
    EXPECT_EQ(context.EntryCount(0), 0u);
    EXPECT_EQ(context.GetGroupState(HERO_AGENT, 2, 3, 4), 0u);
    EXPECT_EQ(context.GetGroupState(CHARACTER, 2, 3, 4), 1u);
    // With a real preference type the user is needed: the stranger maps to 39, one past the last
    // user, and the bound check fires.
    EXPECT_DEATH(context.GetGroupState(STRANGER, 2, 3, 4), "skillListUser < SkillListContext::SKILL_LIST_USERS");
}

// The attribute values 0 and 50 are the ends of the collapsed range and 51 is the first value past
// it. The rows with another sort method or preference type show that both must match for a group
// to start collapsed.
TEST_F(GmCtlSkillListContextTest, FreshUsersCollapseAttributeGroupsOnlyAndNoAgentOrNoTypeIsOpen) {
    const struct {
        uint32_t agent, prefType, sortMethod, value, state;
    } cases[] = {
        {CHARACTER, ATTRIBUTES, BY_ATTRIBUTE, 0, 0},
        {CHARACTER, ATTRIBUTES, BY_ATTRIBUTE, 50, 0},
        {CHARACTER, ATTRIBUTES, BY_ATTRIBUTE, 51, 1},  // "no attribute" group
        {CHARACTER, ATTRIBUTES, BY_ATTRIBUTE, 52, 1},  // a title group
        {CHARACTER, ATTRIBUTES, 1, 3, 1},
        {CHARACTER, 0, BY_ATTRIBUTE, 3, 1},
        {CHARACTER, 4, BY_ATTRIBUTE, 3, 1},
        {HERO_AGENT, ATTRIBUTES, BY_ATTRIBUTE, 7, 0},
        // Without an agent or a preference type nothing is looked up: even
        // an agent without a user answers.
        {0, ATTRIBUTES, BY_ATTRIBUTE, 7, 1},
        {STRANGER, GM_CTL_SKILL_LIST_PREF_TYPE_NONE, BY_ATTRIBUTE, 7, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(context.GetGroupState(c.agent, c.prefType, c.sortMethod, c.value), c.state)
            << c.agent << " " << c.prefType << " " << c.sortMethod << " " << c.value;
    // Looking a state up must neither store an entry nor broadcast.
    EXPECT_EQ(context.EntryCount(0), 0u);
    EXPECT_TRUE(Heard().empty());
}

TEST_F(GmCtlSkillListContextTest, TogglingTwiceBroadcastsBothAndKeepsTheEntryAtTheDefault) {
    // The group goes from its default 0 to 1 and back to 0. The entry stays although it now equals
    // the default.
    context.ToggleGroupState(CHARACTER, ATTRIBUTES, BY_ATTRIBUTE, 9);
    EXPECT_EQ(context.GetGroupState(CHARACTER, ATTRIBUTES, BY_ATTRIBUTE, 9), 1u);
    context.ToggleGroupState(CHARACTER, ATTRIBUTES, BY_ATTRIBUTE, 9);
    EXPECT_EQ(context.GetGroupState(CHARACTER, ATTRIBUTES, BY_ATTRIBUTE, 9), 0u);
    EXPECT_EQ(context.EntryCount(0), 1u);
    const std::vector<UiMsgSkillListGroupState> expected{{CHARACTER, ATTRIBUTES, BY_ATTRIBUTE, 9, 1},
                                                         {CHARACTER, ATTRIBUTES, BY_ATTRIBUTE, 9, 0}};
    EXPECT_EQ(Heard(), expected);
}

TEST_F(GmCtlSkillListContextTest, SettingTheDefaultStoresNothingAndSettingTheSameStateIsQuiet) {
    // Without an entry these groups already answer 1 and 0, so both calls change nothing.
    context.SetGroupState(0, 2, 5, 100, 1, CHARACTER);
    context.SetGroupState(0, ATTRIBUTES, BY_ATTRIBUTE, 4, 0, CHARACTER);
    EXPECT_EQ(context.EntryCount(0), 0u);
    EXPECT_TRUE(Heard().empty());

    // The first call departs from the default 1, stores and broadcasts; the second finds 0 already
    // there, hence one message for two calls.
    context.SetGroupState(0, 2, 5, 100, 0, CHARACTER);
    context.SetGroupState(0, 2, 5, 100, 0, CHARACTER);
    EXPECT_EQ(context.EntryCount(0), 1u);
    EXPECT_EQ(Heard(), (std::vector<UiMsgSkillListGroupState>{{CHARACTER, 2, 5, 100, 0}}));
    // Back to the default: the entry stays and the change is told.
    context.SetGroupState(0, 2, 5, 100, 1, CHARACTER);
    EXPECT_EQ(context.EntryCount(0), 1u);
    EXPECT_EQ(Heard(), (std::vector<UiMsgSkillListGroupState>{{CHARACTER, 2, 5, 100, 1}}));

    // Type 5 is answered when read but refused when set, since it has no place in the store. User
    // 39 is likewise the first one out of range.
    EXPECT_DEATH(context.SetGroupState(0, 5, 0, 1, 0, CHARACTER), "m_prefType < GM_CTL_SKILL_LIST_PREF_TYPES");
    EXPECT_DEATH(context.SetGroupState(0, 0, 8, 1, 0, CHARACTER), "m_sortMethod < SKILL_LIST_SORT_METHODS");
    EXPECT_DEATH(context.SetGroupState(39, 0, 0, 1, 0, CHARACTER), "skillListUser < SkillListContext::SKILL_LIST_USERS");
}

TEST_F(GmCtlSkillListContextTest, AttributeGroupsOpenAtTheFirstPointAndCloseAtTheLast) {
    const uint32_t A = 6;
    const UiMsgSkillListGroupState open{CHARACTER, ATTRIBUTES, BY_ATTRIBUTE, A, 1};
    const UiMsgSkillListGroupState closed{CHARACTER, ATTRIBUTES, BY_ATTRIBUTE, A, 0};
    const struct {
        uint32_t base;
        // Only crossing zero counts: 0 to 5 opens, 5 to 8 is quiet, 8 to 0 closes, 0 to 0 is
        // quiet, 0 to 1 opens again.
        std::vector<UiMsgSkillListGroupState> heard;
    } steps[] = {{5, {open}}, {8, {}}, {0, {closed}}, {0, {}}, {1, {open}}};
    for (const auto &step : steps) {
        SetAttribute(CHARACTER, A, step.base);
        EXPECT_EQ(Heard(), step.heard) << "to " << step.base;
        EXPECT_EQ(context.GetGroupState(CHARACTER, ATTRIBUTES, BY_ATTRIBUTE, A), step.base ? 1u : 0u);
    }

    // The user's own toggle stands between the first and the last point.
    context.ToggleGroupState(CHARACTER, ATTRIBUTES, BY_ATTRIBUTE, A);
    // Drops the toggle's own broadcast, so the check below covers the attribute change alone.
    Heard();
    // From 1 to 9 points the attribute never touches zero, so the group closed by hand stays
    // closed.
    SetAttribute(CHARACTER, A, 9);
    EXPECT_EQ(context.GetGroupState(CHARACTER, ATTRIBUTES, BY_ATTRIBUTE, A), 0u);
    EXPECT_TRUE(Heard().empty());
}

TEST_F(GmCtlSkillListContextTest, ClearingAHighAttributeTrimsTheBitsToTheHighestSetWord) {
    // With 32 bits to a word, attribute 2 lies in word 0 and attribute 40 in word 1, so two words
    // are held. Clearing 40 leaves one, and clearing 2 leaves none.
    SetAttribute(CHARACTER, 2, 3);
    SetAttribute(CHARACTER, 40, 3);
    EXPECT_EQ(context.AttributeWords(0), 2u);
    SetAttribute(CHARACTER, 40, 0);
    EXPECT_EQ(context.AttributeWords(0), 1u);
    EXPECT_TRUE(context.HasAttributeBit(0, 2));
    // Bit 40 now lies beyond the words held; asking for it must still answer false.
    EXPECT_FALSE(context.HasAttributeBit(0, 40));
    SetAttribute(CHARACTER, 2, 0);
    EXPECT_EQ(context.AttributeWords(0), 0u);
}

TEST_F(GmCtlSkillListContextTest, ChangesOfOtherAgentsAndBadAttributesAreIgnored) {
    CharCliAttribCreate(STRANGER, 0, 0);
    // The stranger really has points, so it is the lack of a user that keeps the change out, not
    // the lack of data.
    CharCliAttribSetOne(STRANGER, 3, 4, 4);
    context.OnAttributeChange(STRANGER, 3);
    // From the server: an attribute id past the table, an agent whose
    // attributes were never described.
    context.OnAttributeChange(CHARACTER, 51);
    context.OnAttributeChange(CHARACTER, 0xFFFFFFFF);
    // The hero is still active and keeps its user; only its attribute data is gone.
    CharCliAttribRemoveAgent(HERO_AGENT);
    context.OnAttributeChange(HERO_AGENT, 3);
    EXPECT_TRUE(Heard().empty());
    // Going over all users also catches a change stored under the wrong one.
    for (uint32_t user = 0; user < CSkillListContext::SKILL_LIST_USERS; ++user)
        EXPECT_EQ(context.EntryCount(user), 0u) << user;
}

TEST_F(GmCtlSkillListContextTest, RefreshAllAndThePlayersPartyRecordsReadEveryAttribute) {
    const uint32_t list[] = {1, 30};
    const uint32_t bases[] = {4, 2};
    // Writes the lists without telling the context, so nothing is heard until RefreshAll. The
    // hero's list is the second element alone: attribute 30 with 2 points.
    CharCliAttribSetList(CHARACTER, 2, list, bases, bases);
    CharCliAttribSetList(HERO_AGENT, 1, list + 1, bases + 1, bases + 1);
    context.RefreshAll();
    // Character first, attributes from the top down, then the heroes.
    const std::vector<UiMsgSkillListGroupState> expected{{CHARACTER, ATTRIBUTES, BY_ATTRIBUTE, 30, 1},
                                                         {CHARACTER, ATTRIBUTES, BY_ATTRIBUTE, 1, 1},
                                                         {HERO_AGENT, ATTRIBUTES, BY_ATTRIBUTE, 30, 1}};
    EXPECT_EQ(Heard(), expected);
    EXPECT_TRUE(context.HasAttributeBit(HERO_USER, 30));

    // A party record of another player changes nothing; the player's own
    // reads the agent's attributes again.
    const uint32_t lowered[] = {0};
    // The data falls from 2 points to 0 while the context still holds the bit, so the next reading
    // has a group to close.
    CharCliAttribSetList(HERO_AGENT, 1, list + 1, lowered, lowered);
    context.OnPlayerRecord(HERO_AGENT, PLAYER + 1);
    EXPECT_TRUE(Heard().empty());
    context.OnPlayerRecord(HERO_AGENT, PLAYER);
    EXPECT_EQ(Heard(), (std::vector<UiMsgSkillListGroupState>{{HERO_AGENT, ATTRIBUTES, BY_ATTRIBUTE, 30, 0}}));
    // A record for an agent of no user is dropped.
    context.OnPlayerRecord(STRANGER, PLAYER);
    EXPECT_TRUE(Heard().empty());
}

TEST_F(GmCtlSkillListContextTest, ResetForgetsStatesAndAttributes) {
    SetAttribute(CHARACTER, 2, 3);
    context.ToggleGroupState(HERO_AGENT, 0, 0, 0);
    context.Reset();
    EXPECT_EQ(context.AttributeWords(0), 0u);
    EXPECT_EQ(context.EntryCount(0), 0u);
    EXPECT_EQ(context.EntryCount(HERO_USER), 0u);
    // The toggle had collapsed this group; with its entry gone the default 1 answers again.
    EXPECT_EQ(context.GetGroupState(HERO_AGENT, 0, 0, 0), 1u);
    // Drops the messages from before and during the reset.
    Heard();
    // After a reset the attribute opens its group again.
    SetAttribute(CHARACTER, 2, 3);
    // The same 3 points count as the first ones again because the reset dropped the attribute's
    // bit.
    EXPECT_EQ(Heard().size(), 1u);
}

}  // namespace
