/*
 * Checks the text button by sending it mouse, key and text messages and reading back its draws and
 * its notifications. Link makes the button, Update runs pending paints, and Codes or TakeCodes
 * give the notification codes in order. Colours and codes are written as literals in places, so a
 * changed constant in the header shows up as a failing test.
 */
#include "engine/controls/ctltextbtn.h"

#include "engine/controls/ctldef.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grtex.h"

namespace {

class CtlTextBtnTest : public CtlTest {
protected:
    // A null text leaves the button without any text. The 100 is just a limit above the length of
    // the strings used here.
    FrameId Link(uint32_t styles, const char16_t *text = u"Visit") {
        const FrameId f = Make(CtlTextBtnProc, styles, {0, 0, 120, 20});
        if (text)
            CtlTextBtnSetText(f, text, 100);
        return f;
    }
};

TEST_F(CtlTextBtnTest, WithoutTextNothingIsDrawnAndTheHandCursorIsSet) {
    const FrameId f = Link(0, nullptr);
    Update();
    EXPECT_TRUE(TakeTextDraws().empty());
    const FrameSize size = FrameGetPreferredSize(f, 500, 500);
    EXPECT_EQ(size.w, 0);
    EXPECT_EQ(size.h, 0);
    FrameCursorInfo cursor;
    ASSERT_TRUE(FrameGetCursor(f, &cursor));
    // Texture ids are compared, so the two handles themselves need not be equal.
    EXPECT_EQ(GrTextureGetId(cursor.texture), GrTextureGetId(FrameGetSysCursorTexture(FRAME_CURSOR_HAND)));
    // Starts at 99 so that a 0 afterwards proves the message wrote its answer.
    uint32_t length = 99;
    FrameSendMsg(f, CTLTEXTBTN_MSG_GET_TEXT_LENGTH, nullptr, &length);
    EXPECT_EQ(length, 0u);
}

TEST_F(CtlTextBtnTest, HoverSwapsTheColourAndNotifiesEnterAndLeave) {
    const FrameId f = Link(0);
    Update();
    EXPECT_EQ(TakeTextDraws(), (std::vector<std::string>{TextDraw(f, 0xff64beeb)}));
    SetMouseOver(f, true);
    Update();
    EXPECT_EQ(TakeTextDraws(), (std::vector<std::string>{TextDraw(f, 0xff78d2ff)}));
    SetMouseOver(f, false);
    Update();
    EXPECT_EQ(TakeTextDraws(), (std::vector<std::string>{TextDraw(f, 0xff64beeb)}));
    // 7 is CTLTEXTBTN_NOTIFY_HOVER, sent once for entering and once for leaving; param1 tells them
    // apart.
    ASSERT_EQ(Codes(), (std::vector<int32_t>{7, 7}));
    EXPECT_EQ(notices[0].param1, 1);
    EXPECT_EQ(notices[1].param1, 0);
}

TEST_F(CtlTextBtnTest, ClicksComeOnReleaseOverItOrOnPressWithTheStyle) {
    struct Case {
        uint32_t styles;
        const char *steps;  // D press, O move off, U release over, u release off, K/k Enter down/up
        std::vector<int32_t> clicks;
    };
    // In "DOU" the move off clears the press, so a release back over the text clicks nothing. "K"
    // alone gives no click because the key was never let go. The cases with the press style expect
    // one 6, which shows that the release adds no second click.
    const Case cases[] = {
        {0, "DU", {6}},
        {0, "DOu", {}},
        {0, "DOU", {}},
        {0, "Kk", {6}},
        {0, "K", {}},
        {CTLTEXTBTN_STYLE_NOTIFY_ON_PRESS, "DU", {6}},
        {CTLTEXTBTN_STYLE_NOTIFY_ON_PRESS, "Kk", {6}},
    };
    for (const Case &c : cases) {
        const FrameId f = Link(c.styles);
        for (const char *s = c.steps; *s; ++s) {
            switch (*s) {
            case 'D': Mouse(f, FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, 1, 1, 1); break;
            // The move reports the button as held and the pointer as off the text; with no button
            // held the press flag would not change.
            case 'O': Mouse(f, FRAME_MSG_MOUSE_MOVE, 0, {500, 5}, 0, 1); break;
            case 'U': Mouse(f, FRAME_MSG_MOUSE_UP, 0, {5, 5}, 1); break;
            case 'u': Mouse(f, FRAME_MSG_MOUSE_UP, 0, {500, 5}, 0); break;
            case 'K': Key(f, FRAME_MSG_KEY_DOWN, CTL_KEY_ENTER); break;
            case 'k': Key(f, FRAME_MSG_KEY_UP, CTL_KEY_ENTER); break;
            }
        }
        EXPECT_EQ(TakeCodes(), c.clicks) << c.styles << " " << c.steps;
        // A fresh button per case keeps a press left open, as by "K", from reaching the next one.
        FrameDestroy(f);
    }
    // On press, the double-click flag of the press travels as param2.
    const FrameId f = Link(CTLTEXTBTN_STYLE_NOTIFY_ON_PRESS);
    Mouse(f, FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, 1, 1, 1);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].param2, 1);
}

TEST_F(CtlTextBtnTest, PlainTextIsCutToItsLimitAndReadBack) {
    const FrameId f = Link(0, nullptr);
    CtlTextBtnSetText(f, u"Guild hall", 5);
    char16_t buffer[4];
    CtlTextBtnGetText(f, buffer, 4);
    // "Guild hall" is first cut to "Guild" by the limit of 5; the four-place buffer then takes
    // three characters and the terminator.
    EXPECT_EQ(std::u16string(buffer), u"Gui");
    uint32_t length = 0;
    FrameSendMsg(f, CTLTEXTBTN_MSG_GET_TEXT_LENGTH, nullptr, &length);
    // The length is that of the stored text, not of the part that fitted into the buffer.
    EXPECT_EQ(length, 5u);
}

TEST_F(CtlTextBtnTest, KeptModelsAreRecolouredWithoutRepaintAndDoNotPileUp) {
    const FrameId f = Link(CTLTEXTBTN_STYLE_KEEP_MODELS);
    std::vector<size_t> draws;
    // Three forced repaints under the keep style, in which Paint must close the earlier models
    // before it adds new ones.
    for (int i = 0; i < 3; ++i) {
        FrameInvalidate(f);
        Update();
        draws.push_back(TakeTextDraws().size());
    }
    EXPECT_EQ(draws, (std::vector<size_t>{1, 1, 1}));
    const HGrModel *models = nullptr;
    const uint32_t count = FrameContentGetModels(f, 6, &models);
    const uint32_t gold = 0xffffd700;
    FrameSendMsg(f, CTLTEXTBTN_MSG_SET_MODEL_COLOR, &gold, nullptr);
    Update();
    // The colour goes straight onto the kept models, so no text is drawn again and the model count
    // stays the same.
    EXPECT_TRUE(TakeTextDraws().empty());
    EXPECT_EQ(FrameContentGetModels(f, 6, &models), count);
}

}  // namespace
