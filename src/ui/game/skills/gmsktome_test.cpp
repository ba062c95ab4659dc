/*
 * Drives the tome dialog with broadcasts, child notifications and unlock updates, then checks what
 * reaches its skill list, whether its learn button is on, what goes to the server, when it closes
 * and where its children sit. Open creates the dialog, hooks a spy onto the list child and only
 * then delivers the unlocked skills, so the spy sees the fill. Choose plays the part of a user
 * picking a skill in the spied list. One test leaves the real list in place to check that both
 * sides work together.
 */
#include "ui/game/skills/gmsktome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "account/cli/acctcliunlock.h"
#include "char/cli/charcliskill.h"
#include "const/constskill.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "item/cli/itclibag.h"
#include "ui/game/testsupport/gmtestskdlg.h"

namespace {

constexpr uint32_t TOME = 500, OTHER_ITEM = 501, OTHER_AGENT = 9;
constexpr uint32_t PROF = 2, OTHER_PROF = 3;
// Unlocked: PLAIN, ELITE, FOREIGN, OWNED. Not unlocked: LOCKED.
constexpr uint32_t PLAIN = 5, ELITE = 6, FOREIGN = 7, LOCKED = 8, OWNED = 9;
using Words = std::vector<uint32_t>;

// Adds skills, a copy of one skill and two items to the dialog fixture. The spy is held by pointer
// because it belongs to one list frame: a test that reopens the dialog drops the old spy first,
// and one test runs without a spy.
class GmSkTomeTest : public GmTestSkDlg {
protected:
    void SetUp() override {
        GmTestSkDlg::SetUp();
        for (uint32_t s : {PLAIN, ELITE, LOCKED, OWNED})
            Skill(s).profession = PROF;
        Skill(ELITE).flags |= SKILLFLAG_ELITE;
        Skill(ELITE).type = 3;  // a type that comes in an elite kind
        Skill(FOREIGN).profession = OTHER_PROF;
        // Owned before a dialog opens, so the first fill already has to tag this skill.
        CharCliSkillAddCopies(OWNED, 1);
        CharCliTestAddItem(TOME, 10);
        CharCliTestAddItem(OTHER_ITEM, 10);
    }
    // With the stand-in class on the list, or the list alone.
    void Open(uint32_t elite, uint32_t item = TOME, bool standIn = true) {
        // The create parameter points at this local, which is gone once Open returns, so the
        // dialog can read it only while it is being created.
        const GmSkTomeCreate tome{item, PROF, elite};
        dialog = FrameCreate(parent, 0, 45, GmSkillTomeProc, reinterpret_cast<uintptr_t>(&tome), u"SkillTome");
        ASSERT_TRUE(dialog);
        if (standIn)
            spy = std::make_unique<GmTestSkListSpy>(Child(GM_SK_TOME_CHILD_SKILLS));
        // Comes after the spy is attached; entries added earlier would not be recorded.
        Unlock();
    }
    // The account's unlocked skills arrive: the list refills.
    static void Unlock() {
        // One word covers skill ids 0 to 31, with bit n for skill n. Bits 5, 6, 7 and 9 are set
        // and bit 8, LOCKED, stays clear.
        const uint32_t bits[1] = {(1u << PLAIN) | (1u << ELITE) | (1u << FOREIGN) | (1u << OWNED)};
        AccountCliOnSkillsReplace(bits, 1);
    }
    bool LearnEnabled() const { return FrameIsEnabled(Child(GM_SK_TOME_CHILD_LEARN)) != 0; }
    // Sets the selection before sending the notification, so the dialog finds the new skill when
    // it asks the list for it.
    void Choose(uint32_t skill) {
        spy->Select(skill);
        Click(GM_SK_TOME_CHILD_SKILLS, GM_CTL_SKILL_LIST_NOTIFY_SELECTION);
    }
    // A test may have closed the dialog already, so the frame is destroyed only while it is still
    // valid. The spy goes after the frame it was attached to.
    void TearDown() override {
        if (dialog && FrameIsValid(dialog))
            FrameDestroy(dialog);
        spy.reset();
        GmTestSkDlg::TearDown();
    }

    std::unique_ptr<GmTestSkListSpy> spy;
};

TEST_F(GmSkTomeTest, TheListHoldsTheUnlockedSkillsOfTheTomesProfessionAndEliteness) {
    struct Case {
        uint32_t elite;
        std::vector<std::pair<uint32_t, uint32_t>> entries;
    };
    // The plain tome leaves out ELITE by kind, FOREIGN by profession and LOCKED because it is not
    // unlocked. OWNED stays in the list but carries the owned flags.
    const Case cases[] = {
        {0, {{PLAIN, 0}, {OWNED, GM_SK_TOME_OWNED_FLAGS}}},
        {1, {{ELITE, 0}}},
    };
    for (const Case &c : cases) {
        Open(c.elite);
        EXPECT_EQ(spy->Pairs(), c.entries) << c.elite;
        FrameDestroy(dialog);
        spy.reset();
    }
    // A refill keeps the selection: saved, cleared, refilled, restored.
    Open(0);
    spy->Select(PLAIN);
    // Drops the messages of the first fill, so the comparison below sees just the refill.
    spy->msgs.clear();
    CharCliSkillAddCopies(PLAIN, 1);  // now owned: tagged, and no longer learnable
    // The selection has to be read before the clear and put back after both skills are added
    // again. The last read follows the restore, when PLAIN already carries its new flags.
    EXPECT_EQ(spy->msgs, (Words{GM_CTL_SKILL_LIST_MSG_GET_SELECTION, GM_CTL_SKILL_LIST_MSG_CLEAR,
                                GM_CTL_SKILL_LIST_MSG_ADD, GM_CTL_SKILL_LIST_MSG_ADD, GM_CTL_SKILL_LIST_MSG_SELECT,
                                GM_CTL_SKILL_LIST_MSG_GET_SELECTION}));
    EXPECT_EQ(spy->selection.skillId, PLAIN);
    // The owned flags are 3, and 3 & 2 is not zero, so the kept selection is now a blocked one and
    // learn goes off.
    EXPECT_EQ(spy->selection.flags, GM_SK_TOME_OWNED_FLAGS);
    EXPECT_FALSE(LearnEnabled());
}

TEST_F(GmSkTomeTest, LearnIsOnForAnUnownedSelectionAndUsesTheTomeOnTheServer) {
    Open(0);
    EXPECT_FALSE(LearnEnabled());
    Choose(OWNED);
    EXPECT_FALSE(LearnEnabled());
    // The notification is sent straight to the dialog although the button is off, so the dialog
    // itself must refuse a blocked selection and stay open.
    Click(GM_SK_TOME_CHILD_LEARN, CTLBTN_NOTIFY_CLICK);  // a click that came anyway
    EXPECT_TRUE(FrameIsValid(dialog));
    Choose(PLAIN);
    EXPECT_TRUE(LearnEnabled());
    Click(GM_SK_TOME_CHILD_LEARN, CTLBTN_NOTIFY_CLICK);
    EXPECT_FALSE(FrameIsValid(dialog));
    // One message in total: the tome's item id, then the chosen skill. The refused click on OWNED
    // added nothing.
    EXPECT_EQ(Sent(), (std::vector<Words>{{116, TOME, PLAIN}}));
}

TEST_F(GmSkTomeTest, CancelAProfessionChangeAwayOrTheTomesLossClosesIt) {
    struct Case {
        const char *what;
        uint32_t msgId;
        Words words;
        bool closes;
    };
    const uint32_t removed = UI_MSG_ITEM_BAG_ITEM_REMOVED;
    // The profession message holds the agent, the primary and the secondary profession. With PROF
    // 2, {ME, 1, 2} and {ME, 2, 4} still have it and keep the dialog, while {ME, 1, 4} has it in
    // neither place and closes it. The removal message has the item id in its second word.
    const Case cases[] = {
        {"secondary stays", 0x1000004E, {ME, 1, PROF}, false},
        {"primary stays", 0x1000004E, {ME, PROF, 4}, false},
        {"another agent", 0x1000004E, {OTHER_AGENT, 1, 4}, false},
        {"secondary changed away", 0x1000004E, {ME, 1, 4}, true},
        {"another item", removed, {60, OTHER_ITEM, 0, 0}, false},
        {"the tome", removed, {60, TOME, 0, 0}, true},
    };
    Open(0);
    for (const Case &c : cases) {
        // A case that closed the dialog leaves nothing for the next one to act on, so it is
        // reopened with a new spy.
        if (!FrameIsValid(dialog)) {
            spy.reset();
            Open(0);
        }
        FrameBroadcastMsg(c.msgId, c.words.data(), nullptr);
        EXPECT_EQ(FrameIsValid(dialog) == 0, c.closes) << c.what;
    }
    // The last case closes the dialog, so cancel needs a new one.
    if (!FrameIsValid(dialog)) {
        spy.reset();
        Open(0);
    }
    Click(GM_SK_TOME_CHILD_CANCEL, CTLBTN_NOTIFY_CLICK);
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(GmSkTomeTest, AMissingTomeSendsNothingAndBadTomesOpenNothing) {
    // Opening does not depend on the item being known. The lookup matters at the learn click,
    // which then logs once, sends nothing and still closes the dialog.
    Open(0, 777);  // an item the item client does not know
    Choose(PLAIN);
    // Reading the log empties it. The counts here and in the case loop rely on that.
    Log();
    Click(GM_SK_TOME_CHILD_LEARN, CTLBTN_NOTIFY_CLICK);
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Log().size(), 1u);

    struct Case {
        GmSkTomeCreate tome;
        bool valid;
    };
    const Case cases[] = {
        {{OTHER_ITEM, PROF, 0}, true},
        {{0, PROF, 0}, false},
        {{777, PROF, 0}, false},  // unknown to the item client
        {{OTHER_ITEM, 11, 0}, false},
        {{OTHER_ITEM, 0xFFFFFFFF, 1}, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GmSkTomeValid(&c.tome), c.valid) << c.tome.itemId << " " << c.tome.profession;
        EXPECT_EQ(Log().size(), c.valid ? 0u : 1u) << c.tome.itemId << " " << c.tome.profession;
    }
    EXPECT_FALSE(GmSkTomeValid(nullptr));
}

// With the skill list itself: the unlocked skills of the tome's kind are in
// it, and a selection made in the list reaches the learn button.
TEST_F(GmSkTomeTest, TheSkillListHoldsTheTomesSkillsAndItsSelectionDrivesLearn) {
    Open(0, TOME, false);
    const FrameId list = Child(GM_SK_TOME_CHILD_SKILLS);
    struct Case {
        uint32_t skill, copies;
    };
    const Case cases[] = {{PLAIN, 1}, {OWNED, 1}, {ELITE, 0}, {FOREIGN, 0}, {LOCKED, 0}};
    for (const Case &c : cases) {
        // Starts at a value no case expects, so a list that leaves the message unanswered fails
        // the check instead of passing as 0.
        uint32_t n = 9;
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, reinterpret_cast<const void *>(uintptr_t(c.skill)), &n);
        EXPECT_EQ(n, c.copies) << c.skill;
    }
    // No notification is sent by hand here: the real list must report the selection to the dialog
    // itself.
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT, reinterpret_cast<const void *>(uintptr_t(OWNED)), nullptr);
    EXPECT_FALSE(LearnEnabled());
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT, reinterpret_cast<const void *>(uintptr_t(PLAIN)), nullptr);
    EXPECT_TRUE(LearnEnabled());
    // A refill keeps the list's selection.
    CharCliSkillAddCopies(FOREIGN, 1);
    // FOREIGN is not in this list, so gaining a copy of it changes no entry, and PLAIN must still
    // be selected and learnable.
    GmSkillListEntry selection{};
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &selection);
    EXPECT_EQ(selection.skillId, PLAIN);
    EXPECT_TRUE(LearnEnabled());
}

TEST_F(GmSkTomeTest, ButtonsSitBottomRightThePromptOnTopTheListBetween) {
    Open(0);
    FrameSetRect(dialog, {100, 100}, {400, 300});
    Update();
    const FrameRect client = FrameGetClientRect(dialog);
    auto rect = [this](int32_t code) { return FrameGetFrameRect(Child(code)); };
    const FrameRect cancel = rect(GM_SK_TOME_CHILD_CANCEL), learn = rect(GM_SK_TOME_CHILD_LEARN);
    const FrameRect prompt = rect(GM_SK_TOME_CHILD_PROMPT), list = rect(GM_SK_TOME_CHILD_SKILLS);
    // The y axis points up: y0 is a frame's bottom edge and y1 its top. Cancel therefore sits in
    // the bottom right corner, with learn directly to its left.
    EXPECT_NEAR(cancel.x1, client.x1, 0.01f);
    EXPECT_NEAR(cancel.y0, client.y0, 0.01f);
    EXPECT_NEAR(learn.x1, cancel.x0, 0.01f);
    EXPECT_GE(learn.x1 - learn.x0, GM_SK_TOME_BUTTON_MIN_WIDTH);
    EXPECT_NEAR(prompt.x0, client.x0, 0.01f);
    EXPECT_NEAR(prompt.x1, client.x1, 0.01f);
    EXPECT_NEAR(prompt.y1, client.y1, 0.01f);
    const float half = FrameGetFontHeight(dialog) / 2;
    EXPECT_NEAR(list.y1, prompt.y0 - half, 0.01f);
    // The list stops half a text line above the taller of the two buttons and, as checked before,
    // half a line below the prompt.
    EXPECT_NEAR(list.y0, std::max(cancel.y1, learn.y1) + half, 0.01f);
    EXPECT_NEAR(list.x1 - list.x0, client.x1 - client.x0, 0.01f);
}

}  // namespace
