/*
 * Drives the options page through its frame procedure and checks what it stores, shows and
 * applies. Each test opens a page with the fixture, plays the player's part by sending control
 * messages and parent notifications, and then reads preferences, languages and control states
 * back. Decoded language names are delivered by hand, so the tests decide when the language lists
 * become usable. Account territory and interface state are set through test hooks, and their
 * timing against Open matters, because the page reads some of them only while it is being built.
 */
#include "ui/dialog/dlgoptgeneral.h"

#include <string>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frrect.h"
#include "ui/dialog/testsupport/dlgoptfixture.h"
#include "ui/dialog/uierror.h"
#include "ui/game/camera/gmcam.h"

namespace {

constexpr uint32_t FLAG_FILTER_HIGH = 2;
constexpr uint32_t FLAG_FILTER_OFF = 3;

class DlgOptGeneralTest : public DlgOptTest {
protected:
    // Message boxes hang on the root, not on the page, so destroying the page leaves them behind
    // and they are removed separately.
    void TearDown() override {
        if (page && FrameIsValid(page))
            FrameDestroy(page);
        for (FrameId box : Boxes())
            FrameDestroy(box);
        DlgOptTest::TearDown();
    }
    // Replaces a page that is still open, so one test can reopen it after changing a territory or
    // preference that is read at creation.
    void Open(uintptr_t param = 0) {
        if (page && FrameIsValid(page))
            FrameDestroy(page);
        page = Make(DlgOptGeneralProc, 0, {0, 0, 500, 700}, param);
    }
    FrameId Child(int32_t code) const { return FrameGetChild(page, code); }
    // The player picks a row of a drop list.
    void Choose(int32_t code, int32_t row) const {
        // The page sets selections with this message too, so the notification that follows is what
        // makes it act on the row.
        CtlSendMsg81Arg(Child(code), uintptr_t(row));
        FrameNotifyParent(Child(code), CTL_DROPLIST_NOTIFY_SELECTED, row, 0);
    }
    uint32_t SelectedData(int32_t code) const {
        const FrameId list = Child(code);
        return CtlDropListGetItemData(list, uint32_t(CtlDropListGetSelection(list)));
    }
    std::vector<uint32_t> Items(int32_t code) const {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < CtlDropListGetCount(Child(code)); ++i)
            out.push_back(CtlDropListGetItemData(Child(code), i));
        return out;
    }
    // Rows shift with the languages allowed, so tests look a row up by its data. The result is -1
    // if the data is not listed.
    int32_t Row(int32_t code, uint32_t data) const {
        const std::vector<uint32_t> items = Items(code);
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i] == data)
                return int32_t(i);
        return -1;
    }
    // Delivers names for languages 0 to 10. An empty last name leaves language 10 without a usable
    // one, which must keep the lists disabled.
    void DecodeNames(const char16_t *last = u"Ten") const {
        for (int32_t n = 0; n < 10; ++n)
            Decoded(page, n, u"Name");
        Decoded(page, 10, last);
    }
    // The message boxes on the frame system's root.
    static std::vector<FrameId> Boxes() {
        std::vector<FrameId> out;
        for (FrameId f = FrameGetRelation(FrameGetRoot(), FRAME_RELATION_FIRST_CHILD, 0); f;
             f = FrameGetRelation(FrameGetRoot(), FRAME_RELATION_NEXT_CHILD, f))
            if (FrameHasClass(f, UiErrorBoxProc))
                out.push_back(f);
        return out;
    }

    FrameId page = 0;
};

// The expected codes, flags and senses are written out again rather than read from
// DlgOptGeneralGetChecks, so a wrong entry in the page's table makes the test fail.
TEST_F(DlgOptGeneralTest, EveryBoxShowsItsFlagAndWritesItAtOnce) {
    // Code, flag, checked while the flag is 0.
    struct Box {
        int32_t code;
        uint32_t flag;
        bool inverted;
    };
    const Box boxes[] = {{9, 18, false},  {7, 23, true},   {8, 22, false},  {23, 66, false}, {5, 92, false},
                         {6, 21, true},   {19, 57, false}, {20, 58, false}, {21, 59, false}, {24, 69, false},
                         {14, 52, false}, {10, 50, false}, {11, 85, false}, {12, 86, false}, {15, 87, false},
                         {16, 88, false}, {17, 89, false}, {18, 90, false}, {22, 60, true},  {13, 51, false},
                         {25, 17, false}};
    for (uint32_t territory : {0u, 1u}) {
        GcApiTestSetAccountTerritory(territory);
        Open();
        // The rating notice exists for territory 1 only.
        EXPECT_EQ(Child(9) != 0, territory == 1);
        for (const Box &b : boxes) {
            const FrameId box = Child(b.code);
            if (!box)
                continue;
            const uint32_t before = PrefGetFlag(b.flag);
            EXPECT_EQ(CtlSendMsg72Get(box) != 0, (before != 0) != b.inverted) << b.code;
            // Toggles the box. The flag must flip in either sense, and the box must follow it; the
            // second toggle restores the flag for the next territory.
            CtlSendMsg70(box);
            EXPECT_EQ(PrefGetFlag(b.flag), before ? 0u : 1u) << b.code;
            EXPECT_EQ(CtlSendMsg72Get(box) != 0, (before == 0) != b.inverted) << b.code;
            CtlSendMsg70(box);
            EXPECT_EQ(PrefGetFlag(b.flag), before) << b.code;
        }
    }
}

// The starting values 50, 75 and 100 are the preferences before the test writes any, so a changed
// default shows up here as well.
TEST_F(DlgOptGeneralTest, SlidersStartFromTheirPreferenceAndWriteAndApplyWhenReleased) {
    struct Case {
        int32_t code;
        uint32_t pref;
        int32_t startsAt;
        int32_t released;
        std::vector<std::string> applied;
    };
    const Case cases[] = {
        {DLG_OPT_GENERAL_FLOATER_SCALE, DLG_OPT_GENERAL_VALUE_FLOATER_SCALE, 50, 20, {}},
        {DLG_OPT_GENERAL_CAMERA_FOV, DLG_OPT_GENERAL_VALUE_CAMERA_FOV, 75, 60, {}},
        {DLG_OPT_GENERAL_CAMERA_ROTATE, DLG_OPT_GENERAL_VALUE_CAMERA_ROTATE, 100, 150, {}},
    };
    Open();
    for (const Case &c : cases) {
        const FrameId slider = Child(c.code);
        int32_t value = -1;
        FrameSendMsg(slider, CTL_SLIDER_MSG_GET_VALUE, nullptr, &value);
        EXPECT_EQ(value, c.startsAt) << c.code;
        // Dragging alone writes nothing; the release does.
        NbRecordsClear();
        FrameNotifyParent(slider, CTL_SLIDER_NOTIFY_CHANGE, c.released, 0);
        EXPECT_EQ(PrefGetValue(c.pref), uint32_t(c.startsAt)) << c.code;
        FrameNotifyParent(slider, CTL_SLIDER_NOTIFY_RELEASE, c.released, 0);
        EXPECT_EQ(PrefGetValue(c.pref), uint32_t(c.released)) << c.code;
        EXPECT_EQ(NbRecords(), c.applied) << c.code;
    }
    // The camera took the two settings.
    EXPECT_FLOAT_EQ(GmCamGetState()->settings.fov, 60.0f * 3.14159265f / 180.0f);
    EXPECT_FLOAT_EQ(GmCamGetState()->settings.rotateSpeed, 1.5f);
}

TEST_F(DlgOptGeneralTest, ClockAndFilterListsWriteAtOnceAndTheFilterIsFixedWhereItIsForced) {
    Open();
    Choose(DLG_OPT_GENERAL_CLOCK, 2);
    EXPECT_EQ(PrefGetValue(DLG_OPT_GENERAL_VALUE_CLOCK_MODE), 2u);
    FrameTestRecorder filter({UI_MSG_CHAT_FILTER}, sizeof(int32_t));
    // Row, flags 2 and 3 afterwards.
    const uint32_t rows[][3] = {{0, 0, 1}, {2, 1, 0}, {1, 0, 0}};
    for (const auto &r : rows) {
        Choose(DLG_OPT_GENERAL_FILTER, int32_t(r[0]));
        EXPECT_EQ(PrefGetChatFilterLevel(), r[0]);
        EXPECT_EQ(PrefGetFlag(FLAG_FILTER_HIGH), r[1]) << r[0];
        EXPECT_EQ(PrefGetFlag(FLAG_FILTER_OFF), r[2]) << r[0];
    }
    // One broadcast for each choice, in the order chosen.
    EXPECT_EQ(Words(filter), (std::vector<uint32_t>{0, 2, 1}));

    struct Case {
        uint32_t territory;
        uintptr_t param;
        bool enabled;
        int32_t shows;
    };
    // With level 0 stored, row 2 in territories 5 and 6 can only come from the forced level. A
    // non-zero parameter disables the list too, but still shows the stored row 0.
    PrefSetChatFilterLevel(0);
    const Case cases[] = {{0, 0, true, 0}, {0, 1, false, 0}, {5, 0, false, 2}, {6, 0, false, 2}};
    for (const Case &c : cases) {
        GcApiTestSetAccountTerritory(c.territory);
        Open(c.param);
        EXPECT_EQ(bool(FrameIsEnabled(Child(DLG_OPT_GENERAL_FILTER))), c.enabled) << c.territory;
        EXPECT_EQ(CtlDropListGetSelection(Child(DLG_OPT_GENERAL_FILTER)), c.shows) << c.territory;
    }
}

TEST_F(DlgOptGeneralTest, LanguageListsWaitForEveryNativeNameThenSetTheLanguages) {
    Open();
    const FrameId text = Child(DLG_OPT_GENERAL_LANGUAGES), audio = Child(DLG_OPT_GENERAL_LANGUAGES_AUDIO);
    EXPECT_FALSE(FrameIsEnabled(text));
    EXPECT_FALSE(FrameIsEnabled(audio));
    DecodeNames(u"");
    EXPECT_FALSE(FrameIsEnabled(text));
    DecodeNames();
    EXPECT_TRUE(FrameIsEnabled(text));
    EXPECT_TRUE(FrameIsEnabled(audio));
    // Language 17 is listed although the page decodes no own name for it, so this also covers the
    // range test on the names.
    EXPECT_EQ(Items(DLG_OPT_GENERAL_LANGUAGES), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 17}));
    EXPECT_EQ(Items(DLG_OPT_GENERAL_LANGUAGES_AUDIO),
              (std::vector<uint32_t>{DLG_OPT_GENERAL_AUDIO_MATCH, 0, 1, 2, 3, 4, 5}));

    PrefSetFlag(DLG_OPT_GENERAL_FLAG_AUDIO_MATCH_TEXT, 1);
    // Each step: list, language chosen, then text and speech languages, the
    // match flag and the speech list's selected data.
    struct Step {
        int32_t list;
        uint32_t language;
        uint32_t text, speech, match, speechShows;
    };
    // The steps build on each other. Picking speech 2 clears the match flag, so the next text
    // change to 1 leaves speech at 2; picking the match row then brings speech to 1.
    const Step steps[] = {
        {DLG_OPT_GENERAL_LANGUAGES, 3, 3, 3, 1, DLG_OPT_GENERAL_AUDIO_MATCH},  // speech follows
        {DLG_OPT_GENERAL_LANGUAGES_AUDIO, 2, 3, 2, 0, 2},
        {DLG_OPT_GENERAL_LANGUAGES, 1, 1, 2, 0, 2},
        {DLG_OPT_GENERAL_LANGUAGES_AUDIO, DLG_OPT_GENERAL_AUDIO_MATCH, 1, 1, 1, DLG_OPT_GENERAL_AUDIO_MATCH},
        // Following the text again while it already does changes nothing.
        {DLG_OPT_GENERAL_LANGUAGES_AUDIO, DLG_OPT_GENERAL_AUDIO_MATCH, 1, 1, 1, DLG_OPT_GENERAL_AUDIO_MATCH},
    };
    for (const Step &s : steps) {
        Choose(s.list, Row(s.list, s.language));
        EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), s.text) << s.list << "/" << s.language;
        EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_AUDIO), s.speech) << s.list << "/" << s.language;
        EXPECT_EQ(PrefGetFlag(DLG_OPT_GENERAL_FLAG_AUDIO_MATCH_TEXT), s.match) << s.list << "/" << s.language;
        EXPECT_EQ(SelectedData(DLG_OPT_GENERAL_LANGUAGES), s.text);
        EXPECT_EQ(SelectedData(DLG_OPT_GENERAL_LANGUAGES_AUDIO), s.speechShows);
    }
    EXPECT_TRUE(Boxes().empty());
}

// Both cases need a list that still offers the language when it is picked, so the refusing
// condition is set only after the page is open.
TEST_F(DlgOptGeneralTest, RefusedLanguagesGoBackAndSayWhy) {
    Open();
    DecodeNames();
    // Chosen from a list made in the game, refused in the store.
    g_dlgOptTestState = UI_STATE_STORE;
    Choose(DLG_OPT_GENERAL_LANGUAGES, Row(DLG_OPT_GENERAL_LANGUAGES, 6));
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 0u);
    EXPECT_EQ(SelectedData(DLG_OPT_GENERAL_LANGUAGES), 0u);
    EXPECT_EQ(Boxes().size(), 1u);

    // A refused speech language leaves the match flag as it was.
    g_dlgOptTestState = UI_STATE_GAME;
    // Boxes returns a finished list, so destroying frames here does not disturb the walk over the
    // root's children.
    for (FrameId box : Boxes())
        FrameDestroy(box);
    for (uint32_t match : {0u, 1u}) {
        PrefSetFlag(DLG_OPT_GENERAL_FLAG_AUDIO_MATCH_TEXT, match);
        Open();
        DecodeNames();
        // With match at 1, picking language 4 clears the flag for a moment; the refusal must set
        // it again and show the match row. With match at 0, the list returns to language 0.
        const int32_t row = Row(DLG_OPT_GENERAL_LANGUAGES_AUDIO, 4);
        // An account of territory 5 hears the first language only.
        GcApiTestSetAccountTerritory(5);
        Choose(DLG_OPT_GENERAL_LANGUAGES_AUDIO, row);
        GcApiTestSetAccountTerritory(0);
        EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_AUDIO), 0u) << match;
        EXPECT_EQ(PrefGetFlag(DLG_OPT_GENERAL_FLAG_AUDIO_MATCH_TEXT), match);
        EXPECT_EQ(SelectedData(DLG_OPT_GENERAL_LANGUAGES_AUDIO), match ? DLG_OPT_GENERAL_AUDIO_MATCH : 0u);
    }
}

// Label 0 belongs to the text language list, and it is made the widest label so that it sets the
// column for the other rows too.
TEST_F(DlgOptGeneralTest, AGrownLabelMovesTheControlsOnceTheTimerRelaysThePage) {
    Open();
    Update();
    const float before = FrameGetFrameRect(Child(DLG_OPT_GENERAL_LANGUAGES)).x0;
    const FrameId label = Child(0);
    CtlTextSetText(label, u"A much longer label than any other on this page");
    // Two size reports before the timer fires make one re-layout.
    FrameInvalidateSize(label);
    FrameInvalidateSize(Child(26));
    Update();
    // The page still uses the label width measured earlier, so nothing moves until the timer
    // message arrives.
    EXPECT_FLOAT_EQ(FrameGetFrameRect(Child(DLG_OPT_GENERAL_LANGUAGES)).x0, before);
    FrameTimersAdvance(0);
    // The timer only marks layout and size for renewal; this update carries it out.
    Update();
    const float wide = FrameGetPreferredSize(label, 0, 0).w;
    // The page starts at x 0, so this shows that the label has outgrown the old start of the
    // controls.
    EXPECT_GT(wide, before);
    // Every row's control starts where the widest label ends, plus 10.
    for (int32_t code : {DLG_OPT_GENERAL_LANGUAGES, DLG_OPT_GENERAL_CLOCK, DLG_OPT_GENERAL_CAMERA_ROTATE})
        EXPECT_FLOAT_EQ(FrameGetFrameRect(Child(code)).x0 - FrameGetFrameRect(page).x0, wide + 10) << code;
}

}  // namespace
