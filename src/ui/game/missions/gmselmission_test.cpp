/*
 * Runs the mission dialog as real frames under a test parent and checks what it reports, shows and
 * how it is laid out. Open() creates a dialog and clears the recorded notices, Press() and Click()
 * act on it, and Chosen() returns the choices sent to the parent since then and clears the record
 * again. A confirm or cancel destroys the dialog, so a test that goes on must call Open() again.
 */
#include "ui/game/missions/gmselmission.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlrand.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/game/controls/gmctlselection.h"
#include "ui/game/testsupport/gmtestskdlg.h"

namespace {

// Distinct, above 0 and below MISSIONS, as the list check demands.
constexpr uint32_t MISSION_A = 5, MISSION_B = 17, MISSION_C = 300;
// Values, names and descriptions use separate number ranges, so a mix-up of fields shows in a
// failed comparison.
const GmSelMissionFoeOption FOES[] = {{1001, 500, 510}, {1002, 501, 511}, {1003, 502, 512}};

class GmSelMissionTest : public GmTestSkDlg {
protected:
    void Open(std::vector<uint32_t> missions = {MISSION_A, MISSION_B, MISSION_C}) {
        m_missions = std::move(missions);
        // This struct ends with Open(), so everything the tests do later depends on the dialog and
        // the panel having made their copies.
        const GmSelMissionCreate create{m_missions.size(), m_missions.data(), std::size(FOES), FOES};
        dialog = FrameCreate(parent, 0, 60, GmSelMissionProc, reinterpret_cast<uintptr_t>(&create), u"SelectMission");
        ASSERT_TRUE(dialog);
        FrameSetRect(dialog, {100, 100}, {600, 600});
        // Drops whatever was sent during creation, so that Chosen() reports what the test itself
        // causes.
        notices.clear();
    }
    FrameId List() const { return CtlViewGetPage(Child(GM_SEL_MISSION_CHILD_LIST)); }
    // Entries are found by mission id because the dialog uses it as the item code; 0 finds the
    // random entry.
    FrameId Entry(uint32_t mission) const { return CtlFrameListGetItemFrameId(List(), int32_t(mission)); }
    FrameId Foes() const { return Child(GM_SEL_MISSION_CHILD_FOES); }
    FrameId FoeChild(int32_t code) const { return FrameGetChild(Foes(), code); }
    // The entry's own notification, as a click on it makes.
    void Press(uint32_t mission, bool doubleClick) {
        // Button 0, with bit 0 of the flag set for a double click, the two fields the entry's
        // handler reads.
        const FrameMsgMouse mouse{0, doubleClick ? 1u : 0u, 5, 5, 1, 1, 0};
        IFrameSend(FrameLookup(Entry(mission)), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    }
    // The choices reported to the parent: {mission, foe value}.
    std::vector<std::pair<intptr_t, intptr_t>> Chosen() {
        std::vector<std::pair<intptr_t, intptr_t>> out;
        for (const CtlTestNotice &n : notices)
            if (n.code == GM_SEL_MISSION_NOTIFY_CHOSEN)
                out.emplace_back(n.param1, n.param2);
        // Cleared on each call, so a second call without new input returns nothing.
        notices.clear();
        return out;
    }
    // The getter is a parameter so that labels and mark-up texts share the code. An empty array
    // gives an empty string, and the copy is made before the array is freed.
    static std::u16string Coded(FrameId text, void (*get)(FrameId, TArray<char16_t> *)) {
        TArray<char16_t> coded;
        get(text, &coded);
        std::u16string s(coded.Count() ? coded.Ptr() : u"");
        coded.Free();
        return s;
    }
    static void LabelText(FrameId label, TArray<char16_t> *out) {
        FrameSendMsg(label, CTLTEXT_MSG_GET_TEXT, nullptr, out);
        // Coded() builds its string from a bare pointer and needs a closing zero, so one is added
        // if the text came without it.
        if (!out->Count() || out->Ptr()[out->Count() - 1])
            out->Add(u'\0');
    }
    // Asks the highlight child, since the entry itself stores no selected state.
    static bool Selected(FrameId entry) {
        return (GmCtlSelectionGetState(FrameGetChild(entry, GM_SEL_MISSION_ENTRY_CHILD_HIGHLIGHT)) &
                GM_CTL_SELECTION_SELECTED) != 0;
    }

    // Keeps the mission array alive behind the pointer given to the dialog.
    std::vector<uint32_t> m_missions;
};

TEST_F(GmSelMissionTest, ListsFromTheServerWithoutMissionsOrWithIdsOutOfRangeAreRefused) {
    // MISSIONS itself is the lowest id out of range. It stands second, after a good one, so the
    // check has to go through the whole list to find it.
    const uint32_t good[2] = {MISSION_A, MISSION_B}, tooHigh[2] = {MISSION_A, MISSIONS}, zero[1] = {0};
    struct Case {
        const char *what;
        GmSelMissionCreate create;
        bool valid;
    };
    const Case cases[] = {
        {"good", {2, good, 3, FOES}, true},
        {"no missions", {0, good, 3, FOES}, false},
        {"count without list", {2, nullptr, 3, FOES}, false},
        {"no foe options", {2, good, 0, FOES}, false},
        {"foe count without list", {2, good, 3, nullptr}, false},
        {"mission 877", {2, tooHigh, 3, FOES}, false},
        {"mission 0 stands for random", {1, zero, 3, FOES}, false},
    };
    for (const Case &c : cases) {
        // Empties the log, so that the check below sees this case's lines alone.
        Log();
        EXPECT_EQ(GmSelMissionListValid(&c.create), c.valid) << c.what;
        // A refusal must be logged and a good list must pass silently.
        EXPECT_EQ(Log().empty(), c.valid) << c.what;
    }
    EXPECT_FALSE(GmSelMissionListValid(nullptr));
    // Made anyway, such a list leaves a dialog that only closes.
    const GmSelMissionCreate bad{2, tooHigh, 3, FOES};
    dialog = FrameCreate(parent, 0, 60, GmSelMissionProc, reinterpret_cast<uintptr_t>(&bad), nullptr);
    ASSERT_TRUE(dialog);
    // Creation stopped before any mission was stored, so confirming takes the early way out: the
    // dialog is destroyed and no choice is sent.
    Click(GM_SEL_MISSION_CHILD_OK, CTLBTN_NOTIFY_CLICK);
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_TRUE(Chosen().empty());
}

TEST_F(GmSelMissionTest, ConfirmingTheRandomEntryReportsOneOfTheListedMissionsNeverZero) {
    // A fixed seed gives the same draws on each run. With three equally likely values, 30 draws
    // miss one of them with a chance of about 3 * (2/3)^30, or some 0.002 percent.
    RandomSeed(7, 11);
    std::set<intptr_t> missions, foes;
    for (int i = 0; i < 30; ++i) {
        Open();
        // The random entry comes first and is selected.
        int32_t selected = -1;
        // Preset to -1, so that the 0 expected below must have been written by the list.
        ASSERT_TRUE(CtlFrameListGetSelection(List(), &selected));
        EXPECT_EQ(selected, 0);
        Click(GM_SEL_MISSION_CHILD_OK, CTLBTN_NOTIFY_CLICK);
        EXPECT_FALSE(FrameIsValid(dialog));
        const auto chosen = Chosen();
        ASSERT_EQ(chosen.size(), 1u);
        missions.insert(chosen[0].first);
        foes.insert(chosen[0].second);
    }
    // Comparing the whole set also shows that the random id 0 was not reported in any round.
    EXPECT_EQ(missions, (std::set<intptr_t>{MISSION_A, MISSION_B, MISSION_C}));
    EXPECT_EQ(foes, (std::set<intptr_t>{1001, 1002, 1003}));
}

TEST_F(GmSelMissionTest, AChosenEntryAndFoeOptionAreReportedAndShown) {
    Open();
    EXPECT_EQ(Coded(FoeChild(GM_SEL_MISSION_FOES_CHILD_MISSION), LabelText),
              std::u16string(TextEncodeId(GM_SEL_MISSION_TEXT_RANDOM_NAME)));
    EXPECT_TRUE(Selected(Entry(0)));
    Press(MISSION_B, false);
    EXPECT_TRUE(Selected(Entry(MISSION_B)));
    EXPECT_FALSE(Selected(Entry(0)));
    // A single press moves the selection without confirming it.
    EXPECT_TRUE(Chosen().empty());
    EXPECT_EQ(Coded(FoeChild(GM_SEL_MISSION_FOES_CHILD_MISSION), LabelText),
              std::u16string(TextEncodeId(ConstMissionGetClientData(MISSION_B).nameId)));

    // The drop list: random first, then the options; each shows its text.
    const FrameId drop = FoeChild(GM_SEL_MISSION_FOES_CHILD_DROP);
    // The random item plus the three options.
    EXPECT_EQ(CtlDropListGetCount(drop), 4u);
    const FrameId description = CtlViewGetPage(FoeChild(GM_SEL_MISSION_FOES_CHILD_DESCRIPTION));
    EXPECT_EQ(Coded(description, CtlTextMlGetCodedText),
              std::u16string(TextEncodeId(GM_SEL_MISSION_TEXT_RANDOM_FOE_DESCRIPTION)));
    // The player picks the second option: the list selects it and tells
    // the panel.
    FrameSendMsg(drop, CTL_DROPLIST_MSG_SELECT, FrameMsgFromValue(2), nullptr);
    // Item 2 stands for FOES[1], because item 0 is random. That gives description 511 here and
    // value 1002 after the confirm.
    const FrameMsgNotify picked{drop, GM_SEL_MISSION_FOES_CHILD_DROP, CTL_DROPLIST_NOTIFY_SELECTED, 2, 0};
    Send(Foes(), FRAME_MSG_CHILD_NOTIFY, &picked);
    EXPECT_EQ(Coded(description, CtlTextMlGetCodedText), std::u16string(TextEncodeId(511)));

    Click(GM_SEL_MISSION_CHILD_OK, CTLBTN_NOTIFY_CLICK);
    EXPECT_EQ(Chosen(), (std::vector<std::pair<intptr_t, intptr_t>>{{MISSION_B, 1002}}));
    EXPECT_FALSE(FrameIsValid(dialog));
}

TEST_F(GmSelMissionTest, ADoubleClickConfirmsAtOnceAndCancelReportsNothing) {
    Open();
    // The entry sends select and then confirm, so MISSION_C must already be the selection when the
    // dialog reads it.
    Press(MISSION_C, true);
    const auto chosen = Chosen();
    ASSERT_EQ(chosen.size(), 1u);
    // The foe was left on random, so its value is not compared.
    EXPECT_EQ(chosen[0].first, MISSION_C);
    EXPECT_FALSE(FrameIsValid(dialog));

    Open();
    Click(GM_SEL_MISSION_CHILD_CANCEL, CTLBTN_NOTIFY_CLICK);
    EXPECT_FALSE(FrameIsValid(dialog));
    // The earlier choice was taken out by the first Chosen() call, so anything found here would
    // come from the cancel.
    EXPECT_TRUE(Chosen().empty());
}

TEST_F(GmSelMissionTest, TheListFillsWhatTheFoePanelAndButtonsLeave) {
    Open();
    FrameLayoutUpdate();
    FrameLayoutUpdate();
    const FrameRect client = FrameGetClientRect(dialog);
    const FrameRect ok = FrameGetFrameRect(Child(GM_SEL_MISSION_CHILD_OK));
    const FrameRect cancel = FrameGetFrameRect(Child(GM_SEL_MISSION_CHILD_CANCEL));
    const FrameRect foes = FrameGetFrameRect(Foes());
    const FrameRect list = FrameGetFrameRect(Child(GM_SEL_MISSION_CHILD_LIST));
    EXPECT_EQ(cancel.x1, client.x1);
    // y grows upwards: y0 is the lower edge, so the buttons stand on the bottom of the client
    // area.
    EXPECT_EQ(cancel.y0, client.y0);
    EXPECT_EQ(ok.x1, cancel.x0);
    EXPECT_GE(ok.x1 - ok.x0, GM_SEL_MISSION_BUTTON_MIN_WIDTH);
    EXPECT_GE(cancel.x1 - cancel.x0, GM_SEL_MISSION_BUTTON_MIN_WIDTH);
    // The panel starts above the taller button, the height the layout keeps as its maximum.
    EXPECT_EQ(foes.y0, std::max(ok.y1, cancel.y1));
    EXPECT_EQ(foes.y1 - foes.y0, GM_SEL_MISSION_FOES_HEIGHT);
    EXPECT_EQ(foes.x1 - foes.x0, client.x1 - client.x0);
    EXPECT_EQ(list.y0, foes.y1);
    EXPECT_EQ(list.y1, client.y1);
    // Each entry 100 high: its picture square at the left, the name above
    // the description.
    const FrameRect entry = FrameGetFrameRect(Entry(MISSION_A));
    EXPECT_EQ(entry.y1 - entry.y0, GM_SEL_MISSION_ENTRY_HEIGHT);
    const FrameRect picture = FrameGetFrameRect(FrameGetChild(Entry(MISSION_A), GM_SEL_MISSION_ENTRY_CHILD_PICTURE));
    EXPECT_EQ(picture.x0, entry.x0);
    EXPECT_EQ(picture.x1 - picture.x0, GM_SEL_MISSION_ENTRY_HEIGHT);
    const FrameRect name = FrameGetFrameRect(FrameGetChild(Entry(MISSION_A), GM_SEL_MISSION_ENTRY_CHILD_NAME));
    const FrameRect text = FrameGetFrameRect(FrameGetChild(Entry(MISSION_A), GM_SEL_MISSION_ENTRY_CHILD_DESCRIPTION));
    // Strictly greater because of the half line between the picture and the texts.
    EXPECT_GT(name.x0, picture.x1);
    // Lower on the screen means a smaller y, so the description's top edge must lie below the
    // name's bottom edge, with a gap between them.
    EXPECT_LT(text.y1, name.y0);
}

}  // namespace
