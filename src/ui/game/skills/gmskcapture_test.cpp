/*
 * Runs the skill capture dialog against an offer of two bosses and a list of skills, and checks
 * what it sends, shows and enables. Open creates the dialog and, unless told otherwise, puts a spy
 * on its skill list; Choose then selects through that spy, so it works only after such an Open.
 * Answers are read back as lists of 32-bit words whose first word is the message id, 97 for
 * declining and 98 with a skill id for capturing. The last test calls the offer check directly and
 * needs no fixture.
 */
#include "ui/game/skills/gmskcapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "char/cli/charcliskill.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictldlg.h"
#include "ui/game/testsupport/gmtestskdlg.h"

namespace {

constexpr uint32_t BOSS_A = 20, BOSS_B = 21;
// SetUp gives the player a copy of HELD only. OTHER is never part of an offer here; it stands for
// a skill learned elsewhere while the dialog is open.
constexpr uint32_t FRESH = 5, HELD = 6, OTHER = 7;
using Words = std::vector<uint32_t>;

class GmSkCaptureTest : public GmTestSkDlg {
protected:
    void SetUp() override {
        GmTestSkDlg::SetUp();
        for (uint32_t s : {FRESH, HELD, OTHER})
            Skill(s);
        // The one owned copy is what makes HELD an owned entry in the list, and so one that cannot
        // be captured.
        CharCliSkillAddCopies(HELD, 1);
    }
    void TearDown() override {
        // Many ways out of the dialog destroy it during the test, so the handle may be stale by
        // now and is checked before it is destroyed.
        if (dialog && FrameIsValid(dialog))
            FrameDestroy(dialog);
        // As a member, the spy would otherwise live on past the base TearDown, after the frame it
        // was built on is gone.
        spy.reset();
        GmTestSkDlg::TearDown();
    }
    // With the stand-in class on the list, or the list alone.
    void Open(std::vector<uint32_t> skills, bool standIn = true) {
        // The offer holds a pointer to the skill ids, not the ids themselves. Keeping them in a
        // member, like the bosses, leaves both arrays valid after Open returns, while the offer
        // struct itself lives only until then.
        m_skills = std::move(skills);
        const GmSkCaptureCreate offer{2, m_bosses, m_skills.size(), m_skills.data()};
        dialog = FrameCreate(parent, 0, 43, GmSkillCaptureProc, reinterpret_cast<uintptr_t>(&offer),
                             u"DlgSkillCapture");
        // A failed ASSERT leaves Open only, not the test that called it.
        ASSERT_TRUE(dialog);
        FrameSetRect(dialog, {100, 100}, {500, 400});
        if (!standIn)
            return;
        spy = std::make_unique<GmTestSkListSpy>(Child(GM_SK_CAPTURE_CHILD_SKILLS));
        // What the list was given before the stand-in came.
        for (uint32_t s : m_skills)
            spy->entries.push_back({s, CharCliSkillGetCopies(s) ? GM_SK_CAPTURE_OWNED_FLAGS : 0});
    }
    // The spy does not notify by itself here, so the selection is set first and the list's
    // notification is sent after it, when the dialog can read the new selection. Choose(0) stands
    // for a cleared selection.
    void Choose(uint32_t skill) {
        spy->Select(skill);
        Click(GM_SK_CAPTURE_CHILD_SKILLS, GM_CTL_SKILL_LIST_NOTIFY_SELECTION);
    }
    bool CaptureEnabled() const { return FrameIsEnabled(Child(GM_SK_CAPTURE_CHILD_CAPTURE)) != 0; }
    std::u16string PromptText() const {
        TArray<char16_t> text;
        FrameSendMsg(Child(GM_SK_CAPTURE_CHILD_PROMPT), CTLTEXT_MSG_GET_TEXT, nullptr, &text);
        // Drops one terminating zero if the array counts it: five units ending in 0 give a string
        // of four, and without a terminator all are kept. Count is tested first, so an empty array
        // never reads the element before its start.
        return std::u16string(text.Ptr(), text.Count() && !text.Ptr()[text.Count() - 1] ? text.Count() - 1
                                                                                           : text.Count());
    }

    // Stays null when Open is told to leave the real list in place.
    std::unique_ptr<GmTestSkListSpy> spy;
    const uint32_t m_bosses[2] = {BOSS_A, BOSS_B};
    std::vector<uint32_t> m_skills;
};

TEST_F(GmSkCaptureTest, EveryWayOutButCaptureDeclinesOnce) {
    enum Way { CANCEL, CLOSE, CAPTURE, WITHDRAWN };
    struct Case {
        const char *what;
        Way way;
        // The messages this way out alone should add, in order; an empty list means that nothing
        // may be sent.
        std::vector<Words> sent;
    };
    const Case cases[] = {
        {"cancel button", CANCEL, {{97}}},
        {"window closed", CLOSE, {{97}}},
        {"capture", CAPTURE, {{98, FRESH}}},
        // The server took the offer back: nothing to answer.
        {"withdrawn", WITHDRAWN, {}},
    };
    // Sent() keeps growing over the whole test, so each case compares only what came after the
    // earlier ones. Cancel and close send one message each, so the capture case starts at index 2.
    size_t before = 0;
    for (const Case &c : cases) {
        Open({FRESH, HELD});
        switch (c.way) {
        case CANCEL:
            Click(GM_SK_CAPTURE_CHILD_CANCEL, CTLBTN_NOTIFY_CLICK);
            break;
        case CLOSE:
            FrameClose(dialog);
            break;
        case CAPTURE:
            // Without a selected skill the capture click would do nothing and leave the dialog
            // open, as the next test checks.
            Choose(FRESH);
            Click(GM_SK_CAPTURE_CHILD_CAPTURE, CTLBTN_NOTIFY_CLICK);
            break;
        case WITHDRAWN:
            // Withdrawal arrives as a broadcast rather than through a button, and has to close the
            // dialog without sending the decline.
            FrameBroadcastMsg(GM_SK_CAPTURE_MSG_WITHDRAWN, nullptr, nullptr);
            break;
        }
        EXPECT_FALSE(FrameIsValid(dialog)) << c.what;
        const std::vector<Words> sent = Sent();
        EXPECT_EQ(std::vector<Words>(sent.begin() + std::ptrdiff_t(before), sent.end()), c.sent) << c.what;
        before = sent.size();
        // The next Open builds its new spy before the assignment drops the old one, so the old one
        // is released here first.
        spy.reset();
    }
}

TEST_F(GmSkCaptureTest, CaptureIsOnOnlyForASelectedSkillNotYetOwned) {
    Open({FRESH, HELD});
    Choose(0);  // the selection cleared
    EXPECT_FALSE(CaptureEnabled());
    Click(GM_SK_CAPTURE_CHILD_CAPTURE, CTLBTN_NOTIFY_CLICK);  // a click that came anyway
    // With nothing selected the click is ignored: the dialog neither answers nor closes.
    EXPECT_TRUE(FrameIsValid(dialog));
    Choose(HELD);
    EXPECT_FALSE(CaptureEnabled());
    Choose(FRESH);
    EXPECT_TRUE(CaptureEnabled());
    EXPECT_FALSE(FrameHasTooltip(Child(GM_SK_CAPTURE_CHILD_CAPTURE)));

    // Another skill learned meanwhile changes nothing; the chosen one
    // learned elsewhere becomes an owned entry and can no longer be taken.
    CharCliSkillAddCopies(OTHER, 1);
    EXPECT_TRUE(CaptureEnabled());
    // OTHER was not offered, so the list keeps its two entries and does not gain a third.
    EXPECT_EQ(spy->Pairs().size(), 2u);
    CharCliSkillAddCopies(FRESH, 1);
    EXPECT_FALSE(CaptureEnabled());
    // Becoming owned does not clear the selection; the button goes off although the same skill is
    // still selected.
    EXPECT_EQ(spy->selection.skillId, FRESH);
    const auto pairs = spy->Pairs();
    EXPECT_NE(std::find(pairs.begin(), pairs.end(), std::make_pair(FRESH, GM_SK_CAPTURE_OWNED_FLAGS)), pairs.end());
    // The entry has to be updated in place. Adding a second one with the owned flags would pass
    // the check above but give a count of 2 here.
    EXPECT_EQ(std::count_if(pairs.begin(), pairs.end(), [](const auto &p) { return p.first == FRESH; }), 1);
}

TEST_F(GmSkCaptureTest, ThePromptSaysWhetherAnythingIsLeftToCapture) {
    struct Case {
        std::vector<uint32_t> skills;
        uint32_t text;
    };
    const Case cases[] = {
        {{}, GM_SK_CAPTURE_TEXT_NONE_OFFERED},
        {{HELD}, GM_SK_CAPTURE_TEXT_ALL_OWNED},
        {{HELD, FRESH}, GM_SK_CAPTURE_TEXT_CHOOSE},
        {{0, 0xFFFFFFFF}, GM_SK_CAPTURE_TEXT_NONE_OFFERED},  // out of range: logged and left out
    };
    for (const Case &c : cases) {
        Open(c.skills);
        // Both sides are coded strings, so the comparison does not depend on the language of the
        // text.
        EXPECT_EQ(PromptText(), std::u16string(TextEncodeId(c.text))) << c.text;
        FrameDestroy(dialog);
        spy.reset();
    }
}

TEST_F(GmSkCaptureTest, ButtonsSitBottomRightTextsAndBossesOnTopTheListFillsTheRest) {
    Open({FRESH});
    // The rectangles are read only after an update of the frames.
    Update();
    const FrameRect client = FrameGetClientRect(dialog);
    auto rect = [this](int32_t code) { return FrameGetFrameRect(Child(code)); };
    const FrameRect cancel = rect(GM_SK_CAPTURE_CHILD_CANCEL), capture = rect(GM_SK_CAPTURE_CHILD_CAPTURE);
    // Vertical coordinates grow upwards: y0 is the bottom edge and y1 the top. The cancel button
    // therefore touches the client's right and bottom edges, and capture ends where cancel begins.
    EXPECT_NEAR(cancel.x1, client.x1, 0.01f);
    EXPECT_NEAR(cancel.y0, client.y0, 0.01f);
    EXPECT_NEAR(capture.x1, cancel.x0, 0.01f);
    EXPECT_GE(cancel.x1 - cancel.x0, GM_SK_CAPTURE_BUTTON_MIN_WIDTH);
    EXPECT_GE(capture.x1 - capture.x0, GM_SK_CAPTURE_BUTTON_MIN_WIDTH);
    const FrameRect prompt = rect(GM_SK_CAPTURE_CHILD_PROMPT), heading = rect(GM_SK_CAPTURE_CHILD_HEADING);
    const FrameRect bosses = rect(GM_SK_CAPTURE_CHILD_BOSSES), list = rect(GM_SK_CAPTURE_CHILD_SKILLS);
    EXPECT_NEAR(prompt.x0, client.x0, 0.01f);
    EXPECT_NEAR(prompt.y1, client.y1, 0.01f);
    EXPECT_LT(heading.y1, prompt.y0);  // a font height between
    EXPECT_NEAR(bosses.x0, client.x0 + GM_SK_CAPTURE_BOSS_INDENT, 0.01f);
    EXPECT_NEAR(bosses.y1, heading.y0, 0.01f);
    EXPECT_LT(list.y1, bosses.y0);
    EXPECT_NEAR(list.x0, client.x0, 0.01f);
    EXPECT_NEAR(list.x1, client.x1, 0.01f);
    // The list starts at the top of the taller button, so it overlaps neither.
    EXPECT_NEAR(list.y0, std::max(cancel.y1, capture.y1), 0.01f);
    // One item per boss.
    const FrameId bossList = Child(GM_SK_CAPTURE_CHILD_BOSSES);
    EXPECT_TRUE(CtlFrameListGetItemFrameId(bossList, 0));
    EXPECT_TRUE(CtlFrameListGetItemFrameId(bossList, 1));
    EXPECT_FALSE(CtlFrameListGetItemFrameId(bossList, 2));
}

// With the skill list itself: what the offer put in, and a selection made
// in the list reaching the capture button.
TEST_F(GmSkCaptureTest, TheOfferFillsTheSkillListAndItsSelectionDrivesCapture) {
    // No spy is attached, so Choose cannot be used here; selections go to the list as messages,
    // and the list has to notify the dialog itself.
    Open({FRESH, HELD}, false);
    const FrameId list = Child(GM_SK_CAPTURE_CHILD_SKILLS);
    // The skill id travels inside the pointer argument and is not an address. The count starts at
    // 0, which is also the result if the list writes nothing.
    auto copies = [list](uint32_t skill) {
        uint32_t n = 0;
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, reinterpret_cast<const void *>(uintptr_t(skill)), &n);
        return n;
    };
    // FRESH is not owned and still counts 1, so the number is that of list entries and not of
    // copies the player has.
    EXPECT_EQ(copies(FRESH), 1u);
    EXPECT_EQ(copies(HELD), 1u);
    EXPECT_EQ(copies(OTHER), 0u);
    GmSkillListEntry selection{};
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT, reinterpret_cast<const void *>(uintptr_t(HELD)), nullptr);
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &selection);
    EXPECT_EQ(selection.skillId, HELD);
    EXPECT_EQ(selection.flags, GM_SK_CAPTURE_OWNED_FLAGS);
    EXPECT_FALSE(CaptureEnabled());
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT, reinterpret_cast<const void *>(uintptr_t(FRESH)), nullptr);
    EXPECT_TRUE(CaptureEnabled());
    Click(GM_SK_CAPTURE_CHILD_CAPTURE, CTLBTN_NOTIFY_CLICK);
    EXPECT_EQ(Sent(), (std::vector<Words>{{98, FRESH}}));
}

TEST(GmSkCaptureOffer, AnOfferWithoutBossesOrWithoutItsListsIsRefused) {
    const uint32_t bosses[1] = {BOSS_A}, skills[1] = {FRESH};
    struct Case {
        GmSkCaptureCreate offer;
        bool valid;
    };
    // A boss count and a boss array are both required. The skill array may be null only when its
    // count is 0.
    const Case cases[] = {
        {{1, bosses, 1, skills}, true},
        {{1, bosses, 0, nullptr}, true},  // nothing offered: the dialog says so
        {{0, bosses, 1, skills}, false},
        {{0, nullptr, 0, nullptr}, false},
        {{1, nullptr, 1, skills}, false},
        {{1, bosses, 1, nullptr}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GmSkCaptureOfferValid(&c.offer), c.valid) << &c - cases;
    EXPECT_FALSE(GmSkCaptureOfferValid(nullptr));
}

}  // namespace
