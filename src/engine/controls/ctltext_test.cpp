/*
 * Drives the text label through frame messages and checks what it draws, measures, stores and
 * reports to its parent. A test makes a label with the fixture's Make, feeds decode results in by
 * hand with CtlTest::Decoded, and calls Update before it looks at TakeTextDraws. The tests count
 * on TakeTextDraws emptying its list, so that an empty result after a second Update means nothing
 * was redrawn. Notifications to the parent land in the fixture's notices.
 */
#include "engine/controls/ctltext.h"

#include "engine/controls/ctldef.h"
#include "engine/frame/frmouse.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"
#include "engine/text/textapi.h"

namespace {

using CtlTextTest = CtlTest;

std::u16string Shown(FrameId f) {
    return CtlTestReadText(f, CtlTextGetDecodedText);
}

// The counterpart of Shown: it reads the text as it was set, which for a coded label stays the
// coded string even after decoding.
std::u16string Stored(FrameId f) {
    return CtlTestReadText(f, [](FrameId id, TArray<char16_t> *out) {
        FrameSendMsg(id, CTLTEXT_MSG_GET_TEXT, nullptr, out);
    });
}

TEST_F(CtlTextTest, CodedLabelStaysInvisibleUntilDecodedThenGrowsAndNotifies) {
    const std::u16string coded = TextEncodeId(3);
    const FrameId plain = Make(CtlTextProc, 0, {0, 0, 200, 40}, reinterpret_cast<uintptr_t>(coded.c_str()), 1);
    const FrameId line = Make(CtlTextProc, CTLTEXT_STYLE_SINGLE_LINE, {0, 50, 200, 90},
                              reinterpret_cast<uintptr_t>(coded.c_str()), 2);
    // Labels let the mouse through to what lies under them.
    EXPECT_EQ(FrameSetMouseFlags(plain, 0, 0), 0u);
    EXPECT_EQ(FrameSetMouseFlags(line, 0, 0), 0u);
    Update();
    EXPECT_TRUE(TakeTextDraws().empty());
    const FrameSize none = FrameGetPreferredSize(plain, 500, 500);
    EXPECT_EQ(none.w, 0);
    EXPECT_EQ(none.h, 0);
    // With no text decoded yet, a single-line label already asks for the height of one line, while
    // the plain one above asks for nothing.
    const FrameSize tall = FrameGetPreferredSize(line, 500, 500);
    EXPECT_EQ(tall.w, 0);
    EXPECT_FLOAT_EQ(tall.h, FrameGetTextStyleHeight(0));
    EXPECT_EQ(Shown(plain), u"");

    CtlTest::Decoded(plain, 9, u"Welcome");
    // The 9 given to Decoded comes back as param1, so the parent can tell which decode has
    // finished.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].code, CTLTEXT_NOTIFY_TEXT);
    EXPECT_EQ(notices[0].param1, 9);
    EXPECT_GT(FrameGetPreferredSize(plain, 500, 500).w, 0);
    Update();
    EXPECT_EQ(TakeTextDraws().size(), 1u);
    EXPECT_EQ(Shown(plain), u"Welcome");
    EXPECT_EQ(Stored(plain), coded);
    // The results above were fed in by hand, so requests the labels may still hold are cancelled
    // before the test ends.
    FrameCancelTextDecodes(plain);
    FrameCancelTextDecodes(line);
}

TEST_F(CtlTextTest, StylesGiveLayoutFlagsAndRepeatedSettingsDoNothing) {
    const FrameId f = Make(CtlTextProc, CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_BOTTOM,
                           {0, 0, 200, 40});
    CtlTextSetText(f, u"Hi");
    Update();
    // The style's colour, centred across the label.
    EXPECT_EQ(TakeTextDraws(), (std::vector<std::string>{TextDraw(f, 0xFF80C0FF)}));
    const std::vector<FrameRect> line = Quads(f, CTL_LAYER_TEXT);
    ASSERT_EQ(line.size(), 1u);
    // The label is 200 wide, so centred text has its middle at 100; the tolerance of 2 leaves room
    // for glyph edges.
    EXPECT_NEAR((line[0].x0 + line[0].x1) / 2, 100, 2.0f);
    const uint32_t red = 0xffff0000;
    CtlSendMsg74Arg(f, reinterpret_cast<uintptr_t>(&red));
    Update();
    EXPECT_EQ(TakeTextDraws(), (std::vector<std::string>{TextDraw(f, red)}));
    EXPECT_EQ(CtlSendMsg71Get(f), red);
    // The colour is already red and the font flags are already 0, so neither message may cause a
    // redraw. The 2 sent further down differs and must cause one.
    CtlSendMsg74Arg(f, reinterpret_cast<uintptr_t>(&red));
    FrameSendMsg(f, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgFromValue(0), nullptr);
    Update();
    EXPECT_TRUE(TakeTextDraws().empty());
    FrameSendMsg(f, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgFromValue(2), nullptr);
    Update();
    EXPECT_EQ(TakeTextDraws().size(), 1u);
}

TEST_F(CtlTextTest, ModelLabelRecolorsWithoutRebuildingAndOthersRefuse) {
    const FrameId f = Make(CtlTextProc, CTLTEXT_STYLE_MODEL, {0, 0, 200, 40});
    CtlTextSetText(f, u"Gold");
    Update();
    EXPECT_EQ(TakeTextDraws().size(), 1u);
    const uint32_t gold = 0xffffd700;
    FrameSendMsg(f, CTLTEXT_MSG_SET_MODEL_COLOR, &gold, nullptr);
    // The model colour is sent twice to cover the repeated value too; neither send may add a text
    // draw.
    FrameSendMsg(f, CTLTEXT_MSG_SET_MODEL_COLOR, &gold, nullptr);
    Update();
    EXPECT_TRUE(TakeTextDraws().empty());
    const FrameId other = Make(CtlTextProc, 0, {0, 0, 200, 40});
    // A label made without the style keeps no models, so the message must stop on an assertion
    // whose text names the style.
    EXPECT_DEATH(FrameSendMsg(other, CTLTEXT_MSG_SET_MODEL_COLOR, &gold, nullptr), "CTLTEXT_STYLE_MODEL");
}

TEST_F(CtlTextTest, LanguageChangeDecodesCodedLabelsAgainAndKeepsPlainOnes) {
    const std::u16string coded = TextEncodeId(4);
    const FrameId c = Make(CtlTextProc, 0, {0, 0, 200, 40}, reinterpret_cast<uintptr_t>(coded.c_str()));
    const FrameId p = Make(CtlTextProc, 0, {0, 50, 200, 90});
    CtlTextSetText(p, u"Plain");
    CtlTest::Decoded(c, 0, u"One");
    FrameMsgLanguage lang{2, 5};
    FrameBroadcastSystemMsg(FRAME_MSG_LANGUAGE, &lang, nullptr);
    // The broadcast drops the old decoded text at once, so the coded label shows nothing until its
    // next decode arrives. Plain text has no coded source and stays.
    EXPECT_EQ(Shown(c), u"");
    EXPECT_EQ(Shown(p), u"Plain");
    CtlTest::Decoded(c, 5, u"Uno");
    EXPECT_EQ(Shown(c), u"Uno");
    EXPECT_EQ(Stored(c), coded);  // the old decoded text was cut
    FrameCancelTextDecodes(c);
}

}  // namespace
