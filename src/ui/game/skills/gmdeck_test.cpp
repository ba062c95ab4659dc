/*
 * Checks the deck builder at two levels. The collecting and profession functions are called
 * directly and their lists compared, while the dialog is created as a real frame, driven with
 * messages, notifications and broadcasts, and judged by its children, preferences and the agent's
 * data. Both levels read the same global client state (mission context, professions, account
 * unlocks, preferences), so the tests set that state up before they call a function or create the
 * dialog. The fixture builds a plain starting state and takes its own part down again.
 */
#include "ui/game/skills/gmdeck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "account/cli/acctcliunlock.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charclihero.h"
#include "char/cli/charcliskill.h"
#include "const/programmer/constsealeddeck.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "mission/cli/mscliapi.h"
#include "pref/prapi.h"
#include "ui/game/attributes/attrib.h"
#include "ui/game/controls/gmctlskcard.h"
#include "ui/game/controls/gmctlsklist.h"
#include "ui/game/controls/gmctlsklistentry.h"
#include "ui/game/gmcontext.h"
#include "ui/game/skills/gmskbar.h"
#include "ui/game/templates/templatesskilllist.h"
#include "ui/game/testsupport/gmtestroster.h"
#include "ui/game/testsupport/gmtestskdlg.h"

namespace {

// Three different professions, so a skill can belong to the agent's first, to its second or to
// neither. The numbers also serve as bit positions in the mask of the profession choices.
constexpr uint32_t PRIMARY = 2, SECONDARY = 5, OTHER = 7;
// A hero has two keys: its data is filed under the hero id, while the deck functions are asked
// about the agent. AddHero ties the two together.
constexpr uint32_t HERO_AGENT = 40, HERO_ID = 12;
using Skills = std::vector<uint32_t>;

// Fixture for both the direct calls and the dialog tests. A test that opens the dialog stores it
// in the inherited dialog member, so that TearDown can destroy it even when an assertion ended the
// test early.
class GmDeckTest : public GmTestSkDlg {
protected:
    // The base is set up first because the lines after it work on client state. The result is a
    // plain mission on map 0, which the tests use as the outpost case, with no hero added yet.
    void SetUp() override {
        GmTestSkDlg::SetUp();
        GmContextCreate();
        MissionCliContextGet()->map = 0;
        MissionCliContextGet()->missionId = GmTestPlainMission();
        CharCliProfessionSet(ME, PRIMARY, SECONDARY, 0);
    }
    // Undoes SetUp in reverse: the dialog goes while the game context still exists, and the base
    // comes last. The validity check covers tests that created no dialog or had already destroyed
    // it.
    void TearDown() override {
        for (uint32_t s : unlocked)
            AccountCliOnSkillLock(s);
        if (dialog && FrameIsValid(dialog))
            FrameDestroy(dialog);
        GmContextDestroy();
        GmTestSkDlg::TearDown();
    }
    // Makes an agent that counts as a hero: it enters the world, its hero data is added, and
    // activation links HERO_ID to HERO_AGENT. The professions are given twice, in the hero data
    // (third and fourth value) and on the agent; later tests change only the agent's pair, and the
    // profession choices follow it.
    void AddHero(uint32_t primary, uint32_t secondary) {
        world->Enter(HERO_AGENT, CHAR_CLASS_PLAYER_BASE + PLAYER);
        const uint32_t values[8] = {HERO_ID, 10, primary, secondary, 0, 0, 0, 0};
        CharCliHeroDataAdd(values, 0, nullptr, nullptr, u"Ash");
        CharCliHeroActivate(HERO_ID, HERO_AGENT, 0, 0);
        CharCliProfessionSet(HERO_AGENT, primary, secondary, 0);
    }
    // Records the skill as well, because unlocks belong to the account and TearDown has to lock
    // them again.
    void Unlock(uint32_t skill) {
        AccountCliOnSkillUnlock(skill, true);
        unlocked.push_back(skill);
    }
    // Without a second argument the sealed parameters are all zero, and seed 0 means no deck. A
    // refusal fails the test but does not stop it; the caller still gets whatever was collected.
    static Skills Collect(uint32_t agent, const GmDeckSealed &sealed = {}) {
        Skills skills;
        EXPECT_TRUE(GmDeckCollectSkills(agent, sealed, &skills));
        return skills;
    }
    // Matches a part of a line, so tests do not depend on the full wording of a message.
    bool Logged(const std::string &part) {
        const std::vector<std::string> lines = Log();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string &l) { return l.find(part) != std::string::npos; });
    }
    Skills unlocked;
};

// One entry is offered per copy, not per skill: one copy of 11 and three of 12 give 11, 12, 12,
// 12.
TEST_F(GmDeckTest, TheCharacterIsOfferedEveryOwnedCopy) {
    CharCliSkillAddCopies(11, 1);
    CharCliSkillAddCopies(12, 3);
    EXPECT_EQ(Collect(ME), (Skills{11, 12, 12, 12}));
    // Any other agent is neither the character nor a hero: refused, logged.
    Skills none;
    EXPECT_FALSE(GmDeckCollectSkills(99, {}, &none));
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(Logged("neither the controlled character nor a hero"));
}

// An offered skill passes three tests at once: profession 0 or one of the hero's two, title equal
// to TITLES, and neither restriction flag. Skill 25 fails by its title alone, and 27 fails by its
// flag although profession 0 would suit any hero.
TEST_F(GmDeckTest, AHeroIsOfferedUnlockedSkillsOfItsProfessionsButNoTitleOrRestrictedOnes) {
    AddHero(PRIMARY, SECONDARY);
    const struct {
        uint32_t skill, profession, title, flags;
        bool offered;
    } cases[] = {
        {21, 0, TITLES, 0, true},          {22, PRIMARY, TITLES, 0, true},
        {23, SECONDARY, TITLES, 0, true},  {24, OTHER, TITLES, 0, false},
        {25, PRIMARY, 3, 0, false},        {26, PRIMARY, TITLES, SKILLFLAG_RESTRICTED, false},
        {27, 0, TITLES, SKILLFLAG_RESTRICTED_MAP, false},
    };
    // Filled in table order, which is both the unlock order and ascending skill number, so the
    // comparison checks the order of the result too.
    Skills expected;
    for (const auto &c : cases) {
        ConstSkill &s = Skill(c.skill);
        s.profession = uint8_t(c.profession);
        s.title = uint8_t(c.title);
        s.flags = c.flags;
        Unlock(c.skill);
        if (c.offered)
            expected.push_back(c.skill);
    }
    Skill(28).profession = PRIMARY;  // not unlocked
    EXPECT_EQ(Collect(HERO_AGENT), expected);
}

TEST_F(GmDeckTest, ASealedDeckKeepsTheCharactersProfessionsUnlessAllAreAllowed) {
    constexpr uint32_t SEED = 0x5EED;
    TArray<uint32_t> deck{64};
    // The reference deck. The collector is given only the seed and the size, so the same pair must
    // deal the same cards in the same order for the comparisons below to hold.
    ConstSealedDeckBuild(&deck, SEED, SEALED_DECK_STANDARD_SIZE, CHAR_PROFESSION_NONE, false);
    // Each of the five roles below is given to one card by index; a shorter deck would leave cases
    // untested without any failure.
    ASSERT_GE(deck.Count(), 5u);
    // The test's skill table gives the deck's first skills the professions
    // that matter; the rest stay of no profession.
    const struct {
        // The rule the table spells out: primary and professionless cards stay even when elite,
        // secondary cards stay unless elite, and cards of another profession go. Cards 2 and 3 are
        // therefore dropped, leaving the restricted list two shorter than the full one.
        uint32_t profession, flags;
        bool kept;
    } roles[] = {{PRIMARY, SKILLFLAG_ELITE, true},
                 {SECONDARY, 0, true},
                 {SECONDARY, SKILLFLAG_ELITE, false},
                 {OTHER, 0, false},
                 {0, SKILLFLAG_ELITE, true}};
    Skills restricted, all;
    for (uint32_t i = 0; i < deck.Count(); ++i) {
        ConstSkill &s = Skill(deck[i]);
        const bool role = i < std::size(roles);
        s.profession = uint8_t(role ? roles[i].profession : 0);
        s.flags = role ? roles[i].flags : 0;
        all.push_back(deck[i]);
        if (!role || roles[i].kept)
            restricted.push_back(deck[i]);
    }
    GmDeckSealed sealed{SEED, SEALED_DECK_STANDARD_SIZE, {1, 1, 1, 1, 1}, 0};
    EXPECT_EQ(Collect(ME, sealed), restricted);
    sealed.allProfessions = 1;
    EXPECT_EQ(Collect(ME, sealed), all);
    // Owned copies play no part while a deck is dealt.
    const uint32_t owned = 3000;
    // Were this skill among the dealt cards, finding it in the result would not show whether the
    // owned copy had been added.
    ASSERT_EQ(std::count(all.begin(), all.end(), owned), 0);
    CharCliSkillAddCopies(owned, 1);
    EXPECT_EQ(Collect(ME, sealed), all);
}

TEST_F(GmDeckTest, ProfessionChoicesAndHeroesWithImpossibleProfessions) {
    // Bit n stands for profession n, so 1, 2, 5 and 7 are allowed. The primary, 2, is left out of
    // the choices, which gives 1, 5, 7 in ascending order.
    CharCliProfessionSetBits(ME, (1u << 1) | (1u << PRIMARY) | (1u << SECONDARY) | (1u << OTHER));
    std::vector<uint32_t> choices;
    ASSERT_TRUE(GmDeckProfessionChoices(ME, &choices));
    EXPECT_EQ(choices, (std::vector<uint32_t>{1, SECONDARY, OTHER}));
    // A hero may take any profession but its primary.
    AddHero(PRIMARY, 0);
    ASSERT_TRUE(GmDeckProfessionChoices(HERO_AGENT, &choices));
    EXPECT_EQ(choices, (std::vector<uint32_t>{0, 1, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Server data the list cannot show is logged and leaves the list empty.
    Log();
    // One secondary equals the primary, the other lies beyond the known professions. The vector
    // still holds entries from an earlier call, so finding it empty shows that the function clears
    // it on refusal.
    for (const uint32_t secondary : {PRIMARY, CHAR_PROFESSIONS + 3}) {
        CharCliProfessionSet(HERO_AGENT, PRIMARY, secondary, 0);
        EXPECT_FALSE(GmDeckProfessionChoices(HERO_AGENT, &choices)) << secondary;
        EXPECT_TRUE(choices.empty());
        EXPECT_TRUE(Logged("has professions")) << secondary;
    }
    // The dialog shows no choice for such an agent.
    CharCliProfessionSet(ME, PRIMARY, PRIMARY, 0);
    dialog = FrameCreate(parent, 0, 10, GmDeckBuilderProc, 0, nullptr);
    EXPECT_EQ(CtlDropListGetCount(Child(GM_DECK_CHILD_PROFESSION)), 0u);
    EXPECT_FALSE(FrameIsEnabled(Child(GM_DECK_CHILD_PROFESSION)));
}

TEST_F(GmDeckTest, TheDialogEditsTheRosterSelectionAndUndarkensTheBarsWhenClosed) {
    std::vector<uint32_t> told;
    // The listener below is passed as a plain function and cannot capture, so it reaches the local
    // vector through this static pointer. It is set back to null before the vector goes out of
    // scope.
    static std::vector<uint32_t> *s_told = nullptr;
    s_told = &told;
    // Created before the dialog, since the announcement made when the dialog opens would otherwise
    // be missed.
    const FrameId listener = FrameCreate(
        parent, 0, 77,
        [](const FrameMsgHdr *hdr, const void *msg, void *out) -> int32_t {
            if (hdr->msgId == FRAME_MSG_CREATE)
                FrameRegisterMsg(hdr->frameId, UI_MSG_DECK_BUILDER_AGENT);
            else if (hdr->msgId == UI_MSG_DECK_BUILDER_AGENT && s_told)
                s_told->push_back(*static_cast<const uint32_t *>(msg));
            return hdr->msgId >= 0x10000000 ? 1 : FrameDefProc(hdr, msg, out);
        },
        0, nullptr);
    // Asked to edit the character, the roster's selection says who is edited.
    dialog = FrameCreate(parent, 0, 10, GmDeckBuilderProc, reinterpret_cast<uintptr_t>(&ME), nullptr);
    // Starts at 0, so a query nobody answers shows up as a mismatch.
    uint32_t edited = 0;
    FrameBroadcastMsg(UI_MSG_DECK_BUILDER_QUERY, nullptr, &edited);
    EXPECT_EQ(edited, ME);
    // The skill-template menu offers templates for the edited character.
    const FrameId templates = Child(GM_DECK_CHILD_TEMPLATES);
    ASSERT_TRUE(FrameHasClass(templates, TemplateSkillListProc));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(templates, TEMPLATE_SKILL_LIST_CHILD_MENU)));
    // A skill dragged off a bar slot over the dialog is taken off the bar,
    // one from the skill lists is not.
    const struct {
        // The third case repeats the first on map 1: outside an outpost even a skill from a bar
        // slot is not accepted for removal.
        uint32_t map, hotKey;
        int32_t accept;
    } drags[] = {{0, 3, SKILL_SLOT_DROP_REMOVES}, {0, GM_SKILL_DRAG_NOT_FROM_BAR, 0}, {1, 3, 0}};
    for (const auto &c : drags) {
        MissionCliContextGet()->map = c.map;
        const GmSkillDrag op{21, ME, c.hotKey};
        int32_t accept = 0;
        FrameMsgDrag drag{};
        drag.kind = MOUSE_OP_DRAG_SKILL;
        drag.data = &op;
        drag.acceptOut = &accept;
        Send(dialog, FRAME_MSG_DRAG_OVER, &drag);
        EXPECT_EQ(accept, c.accept) << c.map << " " << c.hotKey;
    }
    MissionCliContextGet()->map = 0;
    // Outside an outpost the note says so and the profession stays put.
    FrameDestroy(dialog);
    MissionCliContextGet()->map = 1;
    dialog = FrameCreate(parent, 0, 10, GmDeckBuilderProc, 0, nullptr);
    const FrameId builder = Child(GM_DECK_CHILD_BUILDER);
    EXPECT_TRUE(FrameGetChild(builder, GM_DECK_BUILD_CHILD_LOCKED));
    EXPECT_FALSE(FrameIsEnabled(Child(GM_DECK_CHILD_PROFESSION)));
    FrameDestroy(dialog);
    // The dialog is already destroyed; clearing the handle makes TearDown skip it.
    dialog = 0;
    // Two dialogs, two pairs: each announces its agent when opened and 0 when closed. The second
    // was created without an agent and still announces the same one as the first.
    EXPECT_EQ(told, (std::vector<uint32_t>{ME, 0, ME, 0}));
    s_told = nullptr;
    FrameDestroy(listener);
}

TEST_F(GmDeckTest, ANewSealedSeedRefillsWithTwentyCardsAndEveryOption) {
    MissionCliContextGet()->missionId = 796;  // a sealed-deck mission
    ASSERT_TRUE(ConstSealedDeckIsSealedMission(796));
    // Seed 0 means no deck is stored, so the first fill falls back to owned copies, of which there
    // are none.
    PrefSetValue(GM_DECK_PREF_SEALED_SEED, 0);
    PrefSetFlag(GM_DECK_PREF_LIST_VIEW, 1);
    dialog = FrameCreate(parent, 0, 10, GmDeckBuilderProc, 0, nullptr);
    const FrameId builder = Child(GM_DECK_CHILD_BUILDER);
    const FrameId list = FrameGetChild(builder, GM_DECK_BUILD_CHILD_LIST);
    // No skills owned and no deck yet: the list is empty and says so.
    EXPECT_TRUE(FrameGetChild(builder, GM_DECK_BUILD_CHILD_EMPTY));
    // Attached after the first, empty fill and before the broadcast, so that it sees the refill.
    GmTestSkListSpy spy(list);
    const uint32_t seed = 0x1234;
    TArray<uint32_t> deck{64};
    ConstSealedDeckBuild(&deck, seed, SEALED_DECK_STANDARD_SIZE, CHAR_PROFESSION_NONE, false);
    for (uint32_t i = 0; i < deck.Count(); ++i)
        Skill(deck[i]);
    FrameBroadcastMsg(GM_DECK_MSG_SEALED_SEED, &seed, nullptr);
    // The deck holds the skills as dealt, while the list shows linked skills on maps with
    // variants, so each card goes through the same conversion before comparing.
    Skills expected;
    for (uint32_t i = 0; i < deck.Count(); ++i)
        expected.push_back(GmDeckListedSkill(deck[i]));
    Skills listed;
    for (const GmSkillListEntry &e : spy.entries)
        listed.push_back(e.skillId);
    EXPECT_EQ(listed, expected);
    // Two empty lists would also be equal; this rules that out.
    EXPECT_FALSE(expected.empty());
}

TEST_F(GmDeckTest, TheToggleSwitchesBetweenTheListAndTheDescriptions) {
    PrefSetFlag(GM_DECK_PREF_LIST_VIEW, 0);
    dialog = FrameCreate(parent, 0, 10, GmDeckBuilderProc, 0, nullptr);
    const FrameId builder = Child(GM_DECK_CHILD_BUILDER);
    auto shown = [&](int32_t code) { return FrameIsShown(FrameGetChild(builder, code)) != 0; };
    auto checked = [&] {
        uint32_t on = 0;
        FrameSendMsg(FrameGetChild(builder, GM_DECK_BUILD_CHILD_TOGGLE), CTLBTN_MSG_IS_CHECKED, nullptr, &on);
        return on != 0;
    };
    EXPECT_TRUE(shown(GM_DECK_BUILD_CHILD_DESCRIBE));
    EXPECT_FALSE(shown(GM_DECK_BUILD_CHILD_BAR));
    EXPECT_FALSE(checked());
    // The first click turns the list view on and the second turns it off again. After each, the
    // preference, the two views and the button's check mark must agree.
    for (const bool listView : {true, false}) {
        const FrameId toggle = FrameGetChild(builder, GM_DECK_BUILD_CHILD_TOGGLE);
        // Sends the builder the notification a click produces instead of pressing the button, so
        // the check mark has to come from the builder.
        const FrameMsgNotify n{toggle, GM_DECK_BUILD_CHILD_TOGGLE, CTLBTN_NOTIFY_CLICK, 0, 0};
        Send(builder, FRAME_MSG_CHILD_NOTIFY, &n);
        EXPECT_EQ(PrefGetFlag(GM_DECK_PREF_LIST_VIEW) != 0, listView);
        EXPECT_EQ(shown(GM_DECK_BUILD_CHILD_BAR), listView);
        EXPECT_EQ(shown(GM_DECK_BUILD_CHILD_DESCRIBE), !listView);
        EXPECT_EQ(checked(), listView);
    }
}

// A skill dragged out of the list asks for its drag size as one float: the
// builder answers with the width of the bar's slots and writes nothing past it.
TEST_F(GmDeckTest, TheListsDragSizeIsTheBarsSlotWidthInOneFloat) {
    PrefSetFlag(GM_DECK_PREF_LIST_VIEW, 1);
    dialog = FrameCreate(parent, 0, 10, GmDeckBuilderProc, 0, nullptr);
    const FrameId builder = Child(GM_DECK_CHILD_BUILDER);
    FrameSize slot{0, 0};
    FrameSendMsg(FrameGetChild(builder, GM_DECK_BUILD_CHILD_BAR), SKILL_BAR_MSG_GET_SLOT_SIZE, nullptr, &slot);
    // The second float lies directly behind the one the builder is asked to fill. An answer
    // written as a whole width and height pair would overwrite the -1.
    struct {
        float size = GM_CTL_SKILL_LIST_ENTRY_DRAG_SIZE;
        float after = -1;
    } out;
    const FrameId list = FrameGetChild(builder, GM_DECK_BUILD_CHILD_LIST);
    const FrameMsgNotify n{list, GM_DECK_BUILD_CHILD_LIST, GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE,
                           reinterpret_cast<intptr_t>(&out.size), 0};
    Send(builder, FRAME_MSG_CHILD_NOTIFY, &n);
    // While the bar has no slot width yet, the default size filled in beforehand must be left
    // standing.
    EXPECT_EQ(out.size, slot.w > 0 ? slot.w : GM_CTL_SKILL_LIST_ENTRY_DRAG_SIZE);
    EXPECT_EQ(out.after, -1);
}

TEST_F(GmDeckTest, TheAttributeListRaisesAndLowersTheEditedAgentsRanks) {
    // SetUp set the same professions before this attribute data existed, so they are set once more
    // afterwards.
    CharCliAttribCreate(ME, 10, 10);
    CharCliProfessionSet(ME, PRIMARY, SECONDARY, 0);  // lists the professions' attributes
    dialog = FrameCreate(parent, 0, 10, GmDeckBuilderProc, reinterpret_cast<uintptr_t>(&ME), nullptr);
    const FrameId list = FrameGetChild(Child(GM_DECK_CHILD_ATTRIBUTES), 0);
    const FrameId row = FrameGetRelation(AttribListGetRows(list), FRAME_RELATION_FIRST_CHILD, 0);
    ASSERT_TRUE(row);
    // The row's child code is its attribute, so the test works with whichever attribute comes
    // first.
    const auto attrib = uint32_t(FrameGetChildCode(row));
    // The button sits inside a holder, which sits inside the row; the click is reported from the
    // button to its holder and takes the normal way up from there.
    const auto press = [&](int32_t holder) {
        FrameNotifyParent(FrameGetChild(FrameGetChild(row, holder), ATTRIB_BTN_CHILD_BUTTON), CTLBTN_NOTIFY_CLICK, 0,
                          0);
    };
    // The first rank costs one point: rank 0 to 1 takes the points from 10 to 9, and lowering it
    // gives the point back. The lowering button shows only while there is a rank to lower.
    press(ATTRIB_ROW_CHILD_INC);
    EXPECT_EQ(CharCliAttribGet(ME, attrib)->baseValue, 1u);
    EXPECT_EQ(CharCliAttribGetPointsAvail(ME), 9u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(row, ATTRIB_ROW_CHILD_DEC)));
    press(ATTRIB_ROW_CHILD_DEC);
    EXPECT_EQ(CharCliAttribGet(ME, attrib)->baseValue, 0u);
    EXPECT_EQ(CharCliAttribGetPointsAvail(ME), 10u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(row, ATTRIB_ROW_CHILD_DEC)));
}

TEST_F(GmDeckTest, TheShownAttributeListPushesTheBuilderDownInsteadOfCoveringIt) {
    CharCliAttribCreate(ME, 10, 10);
    CharCliProfessionSet(ME, PRIMARY, SECONDARY, 0);
    PrefSetFlag(GM_DECK_PREF_ATTRIBUTES, 1);
    dialog = FrameCreate(parent, 0, 10, GmDeckBuilderProc, reinterpret_cast<uintptr_t>(&ME), nullptr);
    // The rectangles read below mean something only after the dialog has a size and a layout pass
    // has run. The width of 700 is used again when asking for the rows' preferred height.
    FrameSetRect(dialog, {0, 0}, {700, 600});
    FrameLayoutUpdate();
    const FrameId panel = Child(GM_DECK_CHILD_ATTRIBUTES);
    const FrameId list = FrameGetChild(panel, 0);
    ASSERT_TRUE(FrameIsShown(list));
    ASSERT_TRUE(FrameGetRelation(AttribListGetRows(list), FRAME_RELATION_FIRST_CHILD, 0));
    const FrameRect panelRect = FrameGetFrameRect(panel), listRect = FrameGetFrameRect(list);
    const FrameRect builder = FrameGetFrameRect(Child(GM_DECK_CHILD_BUILDER));
    // Compares edges by value, so the checks hold whichever of y0 and y1 is the larger.
    const auto low = [](const FrameRect &r) { return std::min(r.y0, r.y1); };
    const auto high = [](const FrameRect &r) { return std::max(r.y0, r.y1); };
    // Tall enough for every row: squeezed, the rows spilled over the builder.
    const float rows = FrameGetPreferredSize(AttribListGetRows(list), 700, 0).h;
    EXPECT_GT(rows, 0.0f);
    // The half unit here and below allows for rounding in the layout.
    EXPECT_GE(high(listRect) - low(listRect) + 0.5f, rows);
    EXPECT_GE(low(listRect), low(panelRect) - 0.5f);
    EXPECT_LE(high(listRect), high(panelRect) + 0.5f);
    // The builder and the list share no row of the window.
    EXPECT_TRUE(high(builder) <= low(listRect) + 0.5f || low(builder) >= high(listRect) - 0.5f)
        << "builder " << low(builder) << ".." << high(builder) << ", list " << low(listRect) << ".."
        << high(listRect);
    // TearDown above does not touch preferences, so the flag is cleared here for the tests that
    // follow.
    PrefSetFlag(GM_DECK_PREF_ATTRIBUTES, 0);
}

}  // namespace
