/*
 * Checks the mark-up text control from two sides. Control tests create a real frame, hand it
 * decoded text, run an update, then look at text draws, quads, child frames and the notices sent
 * to the parent. Reader tests skip the frame: they call the parameter, tag and flow functions of
 * CtlTextMl directly, with callbacks that record runs and images. The order matters in control
 * tests, since child frames and quads are looked at after Update has laid the text out. Screen
 * coordinates grow upwards, so the first line lies at the area's top edge and later lines have
 * smaller y values. Random mark-up with fixed seeds closes both halves.
 */
#include "engine/controls/ctltextml.h"

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "base/rtl/rtlstr.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/controls/ctltextmlparse.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"
#include "engine/text/textapi.h"

namespace {

// Base for tests that need a live control. Anchors and images are reached as child frames, told
// apart by child code: in these tests 0 is a plain image or bullet, 1 an image inside an anchor
// and 2 an anchor's text button.
class CtlTextMlTest : public CtlTest {
protected:
    // A mark-up text whose decoded text is markup at once.
    FrameId Markup(const char16_t *markup, uint32_t styles = 0, FrameRect rect = {0, 0, 300, 200}) {
        const std::u16string coded = TextEncodeId(5);
        const FrameId f = Make(CtlTextMlProc, styles, rect, reinterpret_cast<uintptr_t>(coded.c_str()), 3);
        // The decoded text is handed over directly, so the layout tests need not wait for the
        // coded id to be resolved. The cancel comes after it, once the frame has the text the test
        // wants.
        Decoded(f, 0, markup);
        FrameCancelTextDecodes(f);
        return f;
    }
    // Runs fn while the parent hears the notification, then records it.
    void OnNotice(int32_t code, std::function<void(const FrameMsgNotify *)> fn) {
        // The earlier hook is copied into the new one and called last, so notices are still
        // recorded and a second OnNotice would wrap this one. A test needs fn when the notice
        // carries a pointer whose contents must be read or changed during the call; the recorded
        // numbers alone come too late for that.
        FrameTestHook record = FrameTestGetClass(0).hook;
        FrameTestGetClass(0).hook = [this, code, fn, record](const FrameMsgHdr *hdr, const void *msg, void *out) {
            if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && hdr->frameId == parent &&
                static_cast<const FrameMsgNotify *>(msg)->notifyCode == code)
                fn(static_cast<const FrameMsgNotify *>(msg));
            return record(hdr, msg, out);
        };
    }
    // Child frames of f with that code, in child order.
    static std::vector<FrameId> Children(FrameId f, int32_t code) {
        std::vector<FrameId> out;
        // Starts at the first child and asks for the next one relative to the current child until
        // the frame id is zero. The ids are copied out, so a test can go on to act on them without
        // walking the live list.
        for (FrameId c = FrameGetRelation(f, FRAME_RELATION_FIRST_CHILD, 0); c;
             c = FrameGetRelation(f, FRAME_RELATION_NEXT_CHILD, c)) {
            if (FrameGetChildCode(c) == code)
                out.push_back(c);
        }
        return out;
    }
    static std::u16string DecodedText(FrameId f) { return CtlTestReadText(f, CtlTextMlGetDecodedText); }
    static std::u16string CodedText(FrameId f) { return CtlTestReadText(f, CtlTextMlGetCodedText); }
};

TEST_F(CtlTextMlTest, CodedTextShowsNothingUntilDecodedThenNotifiesAndReadsBack) {
    const std::u16string coded = TextEncodeId(7);
    const FrameId f = Make(CtlTextMlProc, 0, {0, 0, 300, 100}, reinterpret_cast<uintptr_t>(coded.c_str()));
    EXPECT_FALSE(FrameHasClass(f, CtlDefProc));  // never a Tab stop
    Update();
    EXPECT_TRUE(TakeTextDraws().empty());
    EXPECT_EQ(DecodedText(f), u"");
    EXPECT_EQ(CodedText(f), coded);
    // Without decoded text the control asks for no room at all, not even for one empty line.
    const FrameSize none = FrameGetPreferredSize(f, 300, 100);
    EXPECT_EQ(none.w, 0);
    EXPECT_EQ(none.h, 0);

    Decoded(f, 4, u"Hello <b>world</b>");
    ASSERT_EQ(Codes(), (std::vector<int32_t>{CTLTEXTML_NOTIFY_TEXT}));
    // The 4 given to Decoded comes back as the first parameter of the notification, which lets a
    // parent match the answer to its request.
    EXPECT_EQ(notices[0].param1, 4);
    EXPECT_EQ(DecodedText(f), u"Hello <b>world</b>");
    EXPECT_EQ(CodedText(f), coded);
    Update();
    // "Hello " and the bold "world" are separate runs because the font flags change between them,
    // hence two draws.
    EXPECT_EQ(TakeTextDraws().size(), 2u);
    EXPECT_GT(FrameGetPreferredSize(f, 300, 100).w, 0);
    FrameCancelTextDecodes(f);
}

TEST_F(CtlTextMlTest, PlainColouredAndAnchorTextDrawInTheirColours) {
    const FrameId f = Markup(u"<c=@Warning>warn</c> plain <a=7>link</a>");
    Update();
    const std::vector<FrameId> buttons = Children(f, 2);
    ASSERT_EQ(buttons.size(), 1u);
    // The control draws its own runs first and the button follows as a child. The first colour is
    // that of the name @Warning, the second the default text colour, the third the default anchor
    // colour.
    EXPECT_EQ(TakeTextDraws(), (std::vector<std::string>{TextDraw(f, 0xffed0002), TextDraw(f, 0xFF80C0FF),
                                                         TextDraw(buttons[0], CTLTEXTML_ANCHOR_COLOR)}));
    // Text runs follow one another on the line; the button sits after them.
    const std::vector<FrameRect> runs = Quads(f, CTL_LAYER_TEXT);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_NEAR(runs[1].x0, runs[0].x1, 1.0f);
    const FrameRect button = FrameGetFrameRect(buttons[0]);
    EXPECT_GE(button.x0, runs[1].x1 - 1.0f);
    // The button's top is compared with the top of the text quads, so a link must sit on the same
    // line as the words before it.
    EXPECT_NEAR(button.y1, runs[0].y1, 2.0f);
    char16_t shown[16];
    CtlTextBtnGetText(buttons[0], shown, 16);
    EXPECT_EQ(std::u16string(shown), u"link");
}

TEST_F(CtlTextMlTest, ClickedAnchorsReportTheirIdOnReleaseOrOnPressWithTheStyle) {
    for (const uint32_t styles : {0u, uint32_t(CTLTEXTML_STYLE_ANCHOR_ON_PRESS)}) {
        const FrameId f = Markup(u"Go <a=7>there</a>", styles);
        Update();
        TakeCodes();
        const std::vector<FrameId> buttons = Children(f, 2);
        ASSERT_EQ(buttons.size(), 1u);
        // The control's own style has to be passed on to the button it creates; the button is what
        // decides when a click is reported.
        EXPECT_EQ(FrameTestStyles(buttons[0], CTLTEXTBTN_STYLE_NOTIFY_ON_PRESS) != 0, styles != 0);
        Mouse(buttons[0], FRAME_MSG_MOUSE_DOWN, 0, {2, 2}, buttons[0], 1, 1);
        // Codes leaves the notices in place. With the press style the click seen here is therefore
        // the same one TakeCodes finds after the release, which proves that the release adds no
        // second click. Without the style the list is still empty at this point.
        EXPECT_EQ(Codes(), styles ? std::vector<int32_t>{CTLTEXTML_NOTIFY_ANCHOR_CLICK} : std::vector<int32_t>{});
        Mouse(buttons[0], FRAME_MSG_MOUSE_UP, 0, {2, 2}, buttons[0]);
        ASSERT_EQ(TakeCodes(), (std::vector<int32_t>{CTLTEXTML_NOTIFY_ANCHOR_CLICK}));
        EXPECT_EQ(notices.size(), 0u);
        FrameDestroy(f);
    }
    // The press flag travels as the second parameter.
    const FrameId f = Markup(u"<a=3>x</a>", CTLTEXTML_STYLE_ANCHOR_ON_PRESS);
    Update();
    TakeCodes();
    const FrameId button = Children(f, 2).at(0);
    Mouse(button, FRAME_MSG_MOUSE_DOWN, 0, {2, 2}, button, 1, 1);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].param1, 3);
    EXPECT_EQ(notices[0].param2, 1);
}

TEST_F(CtlTextMlTest, CollectedAnchorsAreSentToTheParentAndNeitherShownNorButtons) {
    std::vector<std::pair<int32_t, std::u16string>> heard;
    // The list and its texts are reached through pointers in param1, so they are copied into heard
    // while the notification is running.
    OnNotice(CTLTEXTML_NOTIFY_ANCHORS, [&](const FrameMsgNotify *n) {
        const auto *list = reinterpret_cast<const CtlTextMlAnchorList *>(n->param1);
        for (uint32_t i = 0; i < list->count; ++i)
            heard.emplace_back(list->anchors[i].anchorId, list->anchors[i].text);
    });
    const FrameId f = Markup(u"see <a=7>link</a> and <a>more</a>", CTLTEXTML_STYLE_COLLECT_ANCHORS);
    // The parent hears that the text was decoded before it gets the anchors, and both arrive
    // without an Update. An anchor tag without a value is reported with id -1.
    EXPECT_EQ(Codes(), (std::vector<int32_t>{CTLTEXTML_NOTIFY_TEXT, CTLTEXTML_NOTIFY_ANCHORS}));
    EXPECT_EQ(heard, (std::vector<std::pair<int32_t, std::u16string>>{{7, u"link"}, {-1, u"more"}}));
    Update();
    EXPECT_TRUE(Children(f, 2).empty());
    EXPECT_EQ(TakeTextDraws().size(), 2u);  // "see " and " and "
    // Without anchors the list is empty.
    heard.clear();
    TakeCodes();
    const FrameId g = Markup(u"nothing", CTLTEXTML_STYLE_COLLECT_ANCHORS);
    // The anchor notification is sent even when there is nothing to collect, so a parent can rely
    // on it to clear what an earlier text gave it.
    ASSERT_EQ(Codes(), (std::vector<int32_t>{CTLTEXTML_NOTIFY_TEXT, CTLTEXTML_NOTIFY_ANCHORS}));
    EXPECT_TRUE(heard.empty());
    (void)g;
}

TEST_F(CtlTextMlTest, AnchorTextsAndParametersReadBackById) {
    const FrameId f = Markup(u"<a=4 text=abc>one</a> x <a=4 text=def>two</a> <a=5>three</a>");
    Update();
    ASSERT_EQ(Children(f, 2).size(), 3u);
    struct Case {
        int32_t id;
        uint32_t maxChars;
        const char16_t *text;
        const char16_t *param;
    };
    // Two anchors share id 4: their texts are joined, but the parameter is taken from the first. A
    // limit of 5 counts the terminator, so "onetwo" is cut to the four characters "onet". Id 5 has
    // no text parameter and id 9 does not exist; both must give an empty string.
    const Case cases[] = {
        {4, 64, u"onetwo", u"abc"}, {4, 5, u"onet", u"abc"}, {5, 64, u"three", u""}, {9, 64, u"", u""},
    };
    for (const Case &c : cases) {
        // The buffer starts with other text, so an empty result shows that the getter wrote a
        // terminator even when it found nothing.
        char16_t buffer[64] = u"junk";
        CtlTextMlGetAnchorText(f, c.id, buffer, c.maxChars);
        EXPECT_EQ(std::u16string(buffer), c.text);
        CtlTextMlGetAnchorParam(f, c.id, buffer, c.maxChars);
        EXPECT_EQ(std::u16string(buffer), c.param);
    }
}

TEST_F(CtlTextMlTest, DefaultColoursAndFlagsReachTheButtonsAndRepeatsDoNothing) {
    const FrameId f = Markup(u"<a=1>x</a> y");
    const uint32_t red = 0xffff0000, blue = 0xff0000ff;
    // The colour messages take the address of the colour, while the font flag messages take the
    // value itself in the payload. Mixing up the two forms would make the control read the wrong
    // thing.
    CtlSendMsg75Arg(f, reinterpret_cast<uintptr_t>(&red));
    CtlSendMsg77Arg(f, reinterpret_cast<uintptr_t>(&blue));
    FrameSendMsg(f, CTLTEXTML_MSG_SET_ANCHOR_FONT_FLAGS, FrameMsgFromValue(1), nullptr);
    CtlSendMsg78Arg(f, &blue);
    Update();
    const FrameId button = Children(f, 2).at(0);
    uint32_t colour = 0;
    FrameSendMsg(button, CTLTEXTBTN_MSG_GET_COLOR, nullptr, &colour);
    EXPECT_EQ(colour, red);
    FrameSendMsg(button, CTLTEXTBTN_MSG_GET_HOVER_COLOR, nullptr, &colour);
    EXPECT_EQ(colour, blue);
    EXPECT_EQ(TakeTextDraws(), (std::vector<std::string>{TextDraw(f, blue), TextDraw(button, red)}));
    // The same values again lay nothing out anew; a change does.
    CtlSendMsg75Arg(f, reinterpret_cast<uintptr_t>(&red));
    CtlSendMsg77Arg(f, reinterpret_cast<uintptr_t>(&blue));
    CtlSendMsg78Arg(f, &blue);
    FrameSendMsg(f, CTLTEXTML_MSG_SET_ANCHOR_FONT_FLAGS, FrameMsgFromValue(1), nullptr);
    // Zero is the flag value the control already has, so this counts as a repeat like the messages
    // above.
    CtlSendMsg80Arg(f, 0);
    Update();
    // The button is the witness for a new layout. Laying out again destroys the old anchor
    // children and creates new ones, so a button id that is still valid means that nothing was
    // rebuilt. After the change below the old id is dead, yet one button exists again. Code that
    // keeps a button id across such a change would hold a stale frame.
    EXPECT_TRUE(FrameIsValid(button));
    EXPECT_TRUE(TakeTextDraws().empty());
    CtlSendMsg80Arg(f, 0x100);
    Update();
    EXPECT_FALSE(FrameIsValid(button));
    EXPECT_EQ(Children(f, 2).size(), 1u);
}

TEST_F(CtlTextMlTest, RoutedTextIsEditedByTheParentAndDecodedAgainOnRequest) {
    OnNotice(CTLTEXTML_NOTIFY_EDIT_TEXT, [](const FrameMsgNotify *n) {
        auto *text = reinterpret_cast<TArray<char16_t> *>(n->param2);
        EXPECT_EQ(std::u16string(text->Ptr()), u"Dear [name]");
        text->Clear();
        // Eight characters are exactly "Dear Ana". The read-back below still gives a proper
        // string, so the control has to terminate whatever the parent leaves in the array.
        text->AddRange(u"Dear Ana", 8);  // left without a terminator
    });
    const std::u16string coded = TextEncodeId(8);
    const FrameId f = Make(CtlTextMlProc, 0, {0, 0, 300, 100}, reinterpret_cast<uintptr_t>(coded.c_str()));
    CtlSendMsg70(f);  // nothing decoded yet: nothing to do
    // Routing has to be on before the text arrives, since the parent is asked to edit at the
    // moment of decoding.
    CtlSendMsg79Arg(f, FrameMsgFromValue(1));
    Decoded(f, 2, u"Dear [name]");
    // The edit comes first and the plain decoded notice second, so a parent reacting to the second
    // one already reads the edited text.
    ASSERT_EQ(TakeCodes(), (std::vector<int32_t>{CTLTEXTML_NOTIFY_EDIT_TEXT, CTLTEXTML_NOTIFY_TEXT}));
    EXPECT_EQ(DecodedText(f), u"Dear Ana");
    EXPECT_EQ(CodedText(f), coded);
    // Asking for a new decode empties the decoded text at once and keeps the coded text, which is
    // what the next decode starts from.
    CtlSendMsg70(f);
    EXPECT_EQ(DecodedText(f), u"");
    EXPECT_EQ(CodedText(f), coded);
    // A language change decodes again with the broadcast's second value.
    Decoded(f, 0, u"Dear [name]");
    TakeCodes();
    FrameMsgLanguage lang{2, 5};
    FrameBroadcastSystemMsg(FRAME_MSG_LANGUAGE, &lang, nullptr);
    EXPECT_EQ(DecodedText(f), u"");
    Decoded(f, 5, u"Dear [name]");
    ASSERT_EQ(TakeCodes(), (std::vector<int32_t>{CTLTEXTML_NOTIFY_EDIT_TEXT, CTLTEXTML_NOTIFY_TEXT}));
    FrameCancelTextDecodes(f);
}

TEST_F(CtlTextMlTest, NewCodedTextDropsTheOldAnchorsUntilItArrives) {
    const FrameId f = Markup(u"<a=1>old</a>");
    Update();
    ASSERT_EQ(Children(f, 2).size(), 1u);
    const std::u16string coded = TextEncodeId(9);
    // The old decoded text and its buttons must go as soon as new coded text is set, not when its
    // decoding ends; otherwise a user could click an anchor of a text that has been replaced.
    CtlTextMlSetCodedText(f, coded.c_str());
    Update();
    EXPECT_TRUE(Children(f, 2).empty());
    EXPECT_EQ(DecodedText(f), u"");
    EXPECT_EQ(CodedText(f), coded);
    Decoded(f, 0, u"<a=2>new</a>");
    Update();
    ASSERT_EQ(Children(f, 2).size(), 1u);
    FrameCancelTextDecodes(f);
}

TEST_F(CtlTextMlTest, TextLongerThanTheFrameEndsAtTheLastFittingLineWhileMeasureSeesItAll) {
    std::u16string words;
    for (int i = 0; i < 40; ++i)
        words += u"word ";
    const FrameId f = Markup(words.c_str(), 0, {0, 0, 120, 70});
    Update();
    // Lines advance by the font height plus 2. With a font height of 18 the bound below is 70 / 20
    // + 1 = 4.5, so four quads at most for a frame 70 high.
    const float lineH = FrameGetFontHeight(f) + 2;
    const std::vector<FrameRect> lines = Quads(f, CTL_LAYER_TEXT);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_LE(float(lines.size()), 70 / lineH + 1);
    for (const FrameRect &r : lines)
        EXPECT_LE(r.x1, 121);
    // Measuring with a height of 100000 lifts the vertical limit but keeps the width of 120. The
    // result must be more than three lines taller than what was drawn, so measuring cannot reuse
    // the clipped layout.
    const FrameSize full = FrameGetPreferredSize(f, 120, 100000);
    EXPECT_GT(full.h, float(lines.size() + 3) * lineH);
    EXPECT_LE(full.w, 120);
    // Single-line layout keeps everything on one line.
    const FrameId one = Markup(words.c_str(), CTLTEXTML_STYLE_SINGLE_LINE, {0, 0, 120, 70});
    Update();
    EXPECT_EQ(Quads(one, CTL_LAYER_TEXT).size(), 1u);
    EXPECT_NEAR(FrameGetPreferredSize(one, 120, 100000).h, FrameGetFontHeight(one), 2);
}

// Two image files for image tags.
class CtlTextMlImageTest : public CtlTextMlTest {
protected:
    // Creates the control without text and sends coded text and image files together in one
    // message. The files need not exist, because placement comes from the size in the tag and not
    // from the picture. Only indices 0 and 1 are valid.
    FrameId Images(const char16_t *markup, FrameRect rect = {0, 0, 300, 400}, uint32_t styles = 0) {
        const std::u16string coded = TextEncodeId(6);
        const FrameId f = Make(CtlTextMlProc, styles, rect);
        static const char *const s_files[2] = {"/nonexistent/ks-markup-a.tga", "/nonexistent/ks-markup-b.tga"};
        const CtlTextMlImages images{coded.c_str(), 2, s_files};
        FrameSendMsg(f, CTLTEXTML_MSG_SET_CODED_TEXT_IMAGES, &images, nullptr);
        Decoded(f, 0, markup);
        FrameCancelTextDecodes(f);
        return f;
    }
};

TEST_F(CtlTextMlImageTest, TextFlowsBesideARightImageUntilItsBottomThenTakesTheFullWidth) {
    std::u16string words = u"<img=0 size=(100,60) halign=right>";
    for (int i = 0; i < 30; ++i)
        words += u"word ";
    const FrameId f = Images(words.c_str());
    Update();
    const std::vector<FrameId> images = Children(f, 0);
    ASSERT_EQ(images.size(), 1u);
    const FrameRect image = FrameGetFrameRect(images[0]);
    const FrameRect client = FrameGetFrameRect(f);
    EXPECT_FLOAT_EQ(image.x1 - client.x0, 300);
    EXPECT_FLOAT_EQ(image.x1 - image.x0, 100);
    // The image hangs from the top of the frame: 400 down to 340 for a height of 60. Its left edge
    // is 300 - 100 = 200, which gives the limits used for the lines below.
    EXPECT_FLOAT_EQ(image.y1 - client.y0, 400);
    EXPECT_FLOAT_EQ(image.y1 - image.y0, 60);
    bool beside = false, below = false;
    for (const FrameRect &line : Quads(f, CTL_LAYER_TEXT)) {
        // A line counts as beside the image when its bottom is at or above the image's bottom,
        // with 2 units of slack. Such a line must stop at 200; among the others at least one has
        // to run past it, which shows that the full width came back.
        if (line.y0 >= 340 - 2) {
            beside = true;
            EXPECT_LE(line.x1, 200.5f);
        } else {
            below = below || line.x1 > 200.5f;
        }
    }
    EXPECT_TRUE(beside);
    EXPECT_TRUE(below);
    // A left image pushes the text right of it.
    const FrameId g = Images(u"<img=1 size=(50,30)>text", {0, 0, 300, 400});
    Update();
    const std::vector<FrameRect> lines = Quads(g, CTL_LAYER_TEXT);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0].x0, 50, 1);
    EXPECT_NEAR(lines[0].y1, 400, 1);
    EXPECT_FALSE(text->LogHas("CtlTextMl"));
}

TEST_F(CtlTextMlImageTest, ImagesMeasureTheirRoomAndCentredOnesPushTheTextBelow) {
    const FrameId f = Images(u"<img=0 size=(80,40) halign=center>below");
    Update();
    const FrameRect image = FrameGetFrameRect(Children(f, 0).at(0));
    // Centred in 300, an image 80 wide covers 110 to 190. Text does not flow around it on either
    // side but starts under its bottom edge at 400 - 40 = 360.
    EXPECT_NEAR((image.x0 + image.x1) / 2, 150, 0.5f);
    const std::vector<FrameRect> lines = Quads(f, CTL_LAYER_TEXT);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LE(lines[0].y1, 360.5f);
    const FrameSize size = FrameGetPreferredSize(f, 300, 1000);
    // From the text's left edge to the image's right one.
    ASSERT_LT(lines[0].x1, 190);
    EXPECT_NEAR(size.w, 190, 1);
    EXPECT_NEAR(size.h, 40 + FrameGetFontHeight(f), 1);
}

TEST_F(CtlTextMlImageTest, ImageTagsInAnAnchorAreClickableAndFaultyOnesAreLoggedAndSkipped) {
    const FrameId f = Images(u"<a=9><img=1 size=(20,20) viewPos=(8,0) viewSize=(8,16) artSize=(32,16)></a>");
    Update();
    const std::vector<FrameId> anchors = Children(f, 1);
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_EQ(FrameGetUserData(anchors[0]), 9);
    const HGrModel *models = nullptr;
    ASSERT_EQ(FrameContentGetModels(anchors[0], CTL_LAYER_IMAGE, &models), 1u);
    const FrameRect tex = TexBounds(models[0]);
    // Texture coordinates are the view divided by the artwork size: 8 / 32 = 0.25 on the left and
    // (8 + 8) / 32 = 0.5 on the right.
    EXPECT_FLOAT_EQ(tex.x0, 0.25f);
    EXPECT_FLOAT_EQ(tex.x1, 0.5f);
    TakeCodes();
    // No release is sent and the control lacks the press style, yet the click must be reported. An
    // image anchor thus answers to the press itself, unlike a text anchor.
    Mouse(anchors[0], FRAME_MSG_MOUSE_DOWN, 0, {2, 2}, anchors[0]);
    ASSERT_EQ(Codes(), (std::vector<int32_t>{CTLTEXTML_NOTIFY_ANCHOR_CLICK}));
    EXPECT_EQ(notices[0].param1, 9);

    struct Case {
        const char16_t *markup;
        const char *log;
    };
    // Each tag fails for one reason: an index past the file list, a file id that does not exist,
    // no image source, no size, or a size with a zero side. The loop matches part of the log line,
    // so wording around it may change.
    const Case cases[] = {
        {u"<img=5 size=(16,16)>",
         "The image index of an image tag is 5, but only 2 image filenames have been specified (max image index = 1)"},
        {u"<img fileId=1337 size=(16,16)>", "file ID 1337 does not exist"},
        {u"<img fileId=0 size=(16,16)>", "file ID 0 does not exist"},
        {u"<img size=(16,16)>", "Either the image index or file ID"},
        {u"<img=1>", "placement size of an image tag must be specified"},
        {u"<img=1 size=(16,0)>", "greater than zero"},
        {u"<img=1 size=(16,16) artSize=(0,4)>", "greater than zero"},
    };
    for (const Case &c : cases) {
        text->TakeLog();
        // The word after the faulty tag proves that the reader resumes behind it: there must be
        // one quad of text and no image child.
        const FrameId g = Images((std::u16string(c.markup) + u"after").c_str());
        Update();
        EXPECT_TRUE(Children(g, 0).empty());
        EXPECT_EQ(Quads(g, CTL_LAYER_TEXT).size(), 1u);
        EXPECT_TRUE(text->LogHas(c.log)) << c.log;
        FrameDestroy(g);
    }
    // Warnings leave the image drawn.
    text->TakeLog();
    const FrameId w = Images(u"<img=0 fileId=3 size=(16,16) viewSize=(8,8)>");
    Update();
    EXPECT_EQ(Children(w, 0).size(), 1u);
    const std::vector<std::string> log = text->TakeLog();
    // The tag earns two warnings, and any_of accepts them in whichever order they are logged.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string &l) {
        return l.find("both an image index and a file ID") != std::string::npos;
    }));
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string &l) {
        return l.find("view size without also specifying the artwork size") != std::string::npos;
    }));
}

TEST_F(CtlTextMlImageTest, ListItemsEndTheLineIndentAndDrawTheBulletBesideTheirFirstLine) {
    CtlTextMlSetArt(u"/nonexistent/ks-markup-bullet.tga", {16, 16}, {0, 0}, {16, 16}, {0, 3});
    const FrameId f = Images(u"intro<li>item</li><li size=(8,8)>two</li>");
    Update();
    const float fontH = FrameGetFontHeight(f);
    const std::vector<FrameRect> lines = Quads(f, CTL_LAYER_TEXT);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NEAR(lines[0].x0, 0, 1);
    // An item is indented by three font heights, 54 for a height of 18. Its line also starts below
    // "intro", although no break tag was written.
    EXPECT_NEAR(lines[1].x0, 3 * fontH, 1);
    EXPECT_LT(lines[1].y1, lines[0].y0 + 1);
    const std::vector<FrameId> bullets = Children(f, 0);
    ASSERT_EQ(bullets.size(), 2u);
    const FrameRect bullet = FrameGetFrameRect(bullets[0]);
    // The bullet ends half a font height before the item's text and its width of 16 reaches left
    // from there. For a font height of 18 its left edge is 54 - 9 - 16 = 29. The vertical offset
    // of 3 given with the art lifts its top above the line's top.
    EXPECT_NEAR(bullet.x0, -16 - fontH / 2 + 3 * fontH, 0.5f);
    EXPECT_NEAR(bullet.x1 - bullet.x0, 16, 0.5f);
    EXPECT_NEAR(bullet.y1, lines[1].y1 + 3, 1.5f);
    const FrameRect small = FrameGetFrameRect(bullets[1]);
    EXPECT_NEAR(small.x1 - small.x0, 8, 0.5f);
    // The second item is indented once only: the first was closed.
    EXPECT_NEAR(lines[2].x0, 3 * fontH, 1);
    // The art is shared by all mark-up texts, so it has to be released both for the check below
    // and to keep it from leaking into other tests.
    CtlTextMlSetArt(nullptr, {}, {}, {}, {});
    // Without art the items still indent.
    const FrameId g = Images(u"<li>bare");
    Update();
    EXPECT_TRUE(Children(g, 0).empty());
    EXPECT_NEAR(Quads(g, CTL_LAYER_TEXT).at(0).x0, 3 * fontH, 1);
}

// ------------------------------------------------------------ reading tags

using CtlTextMlReadTest = CtlTest;

TEST_F(CtlTextMlReadTest, UnsignedValuesColoursAndNamesConvertOrFailWithTheirLogLine) {
    struct Case {
        const char16_t *text;
        bool ok;
        uint32_t value;
        uint32_t consumed;
        const char *log;  // part of the one line logged, or null
    };
    // A colour needs six hex digits and gets an opaque alpha: #32F00d gives 0xff32f00d. Hex
    // numbers stop after eight digits and leave the ninth unread. Decimal numbers that overflow
    // become 0xffffffff but still use up their digits. A separator ends the number with a log line
    // and still counts as success, so "1,234" yields 1. A style name can succeed with 0xffffffff,
    // so the value alone does not tell failure from success.
    const Case cases[] = {
        {u"#ff0000>", true, 0xffff0000, 7, nullptr},
        {u"#32F00d", true, 0xff32f00d, 7, nullptr},
        {u"#ff00>", false, 0xffffffff, 0, "A non-hex character was found"},
        {u"@Warning>", true, 0xffed0002, 8, nullptr},
        {u"@itemrare x", true, 0xffffd24f, 9, nullptr},
        {u"@Nothing>", false, 0xffffffff, 0, nullptr},
        {u"$body>", true, 0, 5, nullptr},
        {u"$Heading>", true, 0xffffffff, 8, nullptr},
        {u"0x1F>", true, 0x1f, 4, nullptr},
        {u"0x123456789", true, 0x12345678, 10, nullptr},
        {u"1234>", true, 1234, 4, nullptr},
        {u"99999999999", true, 0xffffffff, 11, nullptr},
        {u"1,234", true, 1, 1, "unexpected digit separator"},
        {u"7.5", true, 7, 1, "unexpected digit separator"},
        {u"-3", false, 0xffffffff, 0, nullptr},
        {u">", false, 0xffffffff, 0, nullptr},
        {u"", false, 0xffffffff, 0, nullptr},
    };
    text->TakeLog();
    for (const Case &c : cases) {
        const char16_t *cursor = c.text;
        // Starting from zero shows that a failed conversion writes 0xffffffff itself. The cursor
        // must then stay where it was, because the caller decides how to skip the bad value.
        uint32_t value = 0;
        EXPECT_EQ(CtlTextMl::ConvertParamUnsigned(&cursor, &value, true), c.ok);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(uint32_t(cursor - c.text), c.consumed);
        const std::vector<std::string> log = text->TakeLog();
        if (c.log) {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_NE(log[0].find(c.log), std::string::npos) << log[0];
        } else {
            EXPECT_TRUE(log.empty()) << log[0];
        }
    }
}

TEST_F(CtlTextMlReadTest, ParameterSeriesFillsTheRecordAndSkipsWhatItCannotRead) {
    CtlTextMl::TagParams p{};
    const char16_t *in = u" =3 size=( 16 , 24 ) halign=Right text=Go there>rest";
    // The nameless "=3" fills the value, blanks are allowed inside the coordinate's parentheses,
    // and text takes everything up to the closing bracket, blanks included. The returned pointer
    // rests on that bracket, which the caller still has to step over.
    const char16_t *end = CtlTextMl::ConvertParamSeries(in, &p);
    EXPECT_EQ(std::u16string(end), u">rest");
    EXPECT_EQ(p.specifiedParams, (1u << CtlTextMl::PARAM_VALUE) | (1u << CtlTextMl::PARAM_SIZE) |
                                     (1u << CtlTextMl::PARAM_HALIGN) | (1u << CtlTextMl::PARAM_TEXT));
    EXPECT_EQ(p.value, 3u);
    EXPECT_EQ(p.size[0], 16);
    EXPECT_EQ(p.size[1], 24);
    EXPECT_EQ(p.halign, CtlTextMl::HALIGN_RIGHT);
    EXPECT_EQ(std::u16string(p.text), u"Go there");
    EXPECT_TRUE(text->TakeLog().empty());

    struct Case {
        const char16_t *text;
        uint32_t specified;
        std::vector<const char *> log;
    };
    // Bit 4 is the colour, 5 the size, 10 the nameless value and 11 the text. A parameter that
    // fails sets no bit, so a later one of the same name may still fill it, as the second colour
    // does. A parameter already read keeps its first value: the repeat is logged, and its leftover
    // value is then logged again as a bad name.
    const Case cases[] = {
        {u"size=(1,2) size=(3,4)>", 1u << 5, {"Redundant tag parameter", "Invalid parameter name"}},
        {u"halign=middle =2>", 1u << 10, {"Unknown alignment name"}},
        {u"color=#12 color=#123456>", 1u << 4, {"non-hex character", "Invalid color"}},
        {u"size=16,16) =1>", 1u << 10, {"begin with a left parenthesis", "Invalid coordinate format"}},
        {u"size=(16)>", 0, {"only 1 dimension(s)", "Invalid coordinate format"}},
        {u"size=(1,2,3)>", 0, {"2 dimensions were expected, but the coordinate's end", "Invalid coordinate format"}},
        // The rest of a value cut at a blank is read as the next name.
        {u"size=(16 16)>", 0, {"dimension delimeter was expected", "Invalid coordinate format", "Invalid parameter name"}},
        {u"size=(16,)>", 0, {"only 1 dimension(s)", "Invalid coordinate format"}},
        {u"fileId=abc>", 0, {"Invalid unsigned integer"}},
        {u"bogus=1 =4>", 1u << 10, {"Invalid parameter name"}},
        {u"text=>", 1u << 11, {}},
        {u"", 0, {}},
    };
    for (const Case &c : cases) {
        CtlTextMl::TagParams q{};
        CtlTextMl::ConvertParamSeries(c.text, &q);
        EXPECT_EQ(q.specifiedParams, c.specified);
        const std::vector<std::string> log = text->TakeLog();
        // Count and order of the log lines are both checked: a bad value is reported first by the
        // converter that read it, then by the series as a whole.
        ASSERT_EQ(log.size(), c.log.size());
        for (size_t i = 0; i < log.size(); ++i)
            EXPECT_NE(log[i].find(c.log[i]), std::string::npos) << log[i];
    }
    // The context is cut after the tag's end; a failed size reads as zero.
    CtlTextMl::TagParams q{};
    CtlTextMl::ConvertParamSeries(u"halign=up>and then more", &q);
    EXPECT_EQ(text->TakeLog(), (std::vector<std::string>{
                                   "CtlTextMl::ConvertParamSeries() ERROR: Unknown alignment name detected. Context: "
                                   "\"up>"}));
    // A text of 200 characters is refused as a whole, not cut to fit. The record is reused from
    // the call above, where the failed alignment set no bit, so the mask must still be zero.
    std::u16string longText(200, u'x');
    CtlTextMl::ConvertParamSeries((u"text=" + longText + u">").c_str(), &q);
    EXPECT_EQ(q.specifiedParams, 0u);
    EXPECT_TRUE(text->LogHas("Invalid text param"));
}

TEST_F(CtlTextMlReadTest, TagNamesMatchCaseInsensitivelyInTableOrder) {
    struct Case {
        const char16_t *text;
        uint32_t tag;
        uint32_t chars;
    };
    using namespace CtlTextMl;
    // The character count includes the opening bracket and a slash but not what follows the name,
    // so "<Quote=2>" gives 6. Longer names have to be tried first: "<brx>" also begins like br and
    // b. The span flag marks tags that have a closing form. An unknown name reports one character,
    // just the bracket.
    const Case cases[] = {
        {u"<brx>", TAG_BREAK_HALF, 4},
        {u"<BR>", TAG_BREAK, 3},
        {u"<b>", TAG_BOLD | TAG_SPAN, 2},
        {u"</B>", TAG_BOLD | TAG_SPAN | TAG_CLOSE, 3},
        {u"<Quote=2>", TAG_QUOTE, 6},
        {u"<img=1>", TAG_IMAGE, 4},
        {u"<p>", TAG_PARAGRAPH, 2},
        {u"<font=$Body>", TAG_FONT | TAG_SPAN, 5},
        {u"</indent>", TAG_INDENT | TAG_SPAN | TAG_CLOSE, 8},
        {u"<li>", TAG_LIST_ITEM | TAG_SPAN, 3},
        {u"<s>", TAG_STRIKE | TAG_SPAN, 2},
        {u"</u>", TAG_UNDERLINE | TAG_SPAN | TAG_CLOSE, 3},
        {u"<x>", TAG_INVALID, 1},
        {u"<", TAG_INVALID, 1},
        {u"</>", TAG_INVALID, 1},
    };
    for (const Case &c : cases) {
        uint32_t chars = 0;
        EXPECT_EQ(MatchTag(c.text, &chars), c.tag);
        EXPECT_EQ(chars, c.chars);
    }
}

// Markup with callbacks that record the state of every run and take it all
// on one line of fixed-width characters.
struct Recorded {
    std::u16string text;
    CtlTextMl::State state;
    FrameRect line;
    // Where the pen stood when the run was handed over, before the callback moved it. Its x counts
    // from the line's left edge, and its y is zero or below the line's top.
    FramePoint pen;
};
struct Recorder {
    std::vector<Recorded> runs;
    std::vector<FrameRect> images;
};

// Takes the whole run whatever the line's width, so no test here depends on wrapping. Returning
// less than count would mean that the rest did not fit. A run of four characters starting at pen 0
// on a line with top 1000 gets bounds from 0 to 40 and from 980 to 1000.
uint32_t RecordRun(void *context, const CtlTextMl::State *state, const char16_t *text, uint32_t count,
                   const FrameRect *line, FramePoint *pen, FrameRect *bounds) {
    static_cast<Recorder *>(context)->runs.push_back({std::u16string(text, count), *state, *line, *pen});
    const float x = line->x0 + pen->x;
    pen->x += 10.0f * float(count);
    *bounds = {x, line->y1 + pen->y - 20, line->x0 + pen->x, line->y1 + pen->y};
    return count;
}

void RecordImage(void *context, const CtlTextMl::State *, HGrMaterial, const FrameRect *rect, const float *,
                 const float *, const float *) {
    static_cast<Recorder *>(context)->images.push_back(*rect);
}

Recorder Flow(const char16_t *markup, FrameRect area = {0, 0, 1000, 1000}, FrameRect *bounds = nullptr,
              uint32_t imageCount = 0) {
    static const HGrMaterial s_images[2] = {nullptr, nullptr};
    CtlTextMl::State defaults{};
    defaults.anchorColour = CTLTEXTML_ANCHOR_COLOR;
    defaults.anchorHoverColour = CTLTEXTML_ANCHOR_HOVER_COLOR;
    defaults.anchorFontFlags = CTLTEXTML_ANCHOR_FONT_FLAGS;
    // No text style is set at the start, so the height of 18 passed to Markup governs the lines
    // until a font tag changes it.
    defaults.textStyle = -1;
    Recorder r;
    CtlTextMl::Markup(&defaults, 18, &area, bounds, markup, imageCount ? s_images : nullptr, imageCount, RecordImage,
                      RecordRun, &r);
    return r;
}

TEST_F(CtlTextMlReadTest, SpansSetTheStateOfTheirRunsAndCloseTheirOwnKind) {
    struct Case {
        const char16_t *markup;
        std::vector<std::u16string> texts;
        std::vector<uint32_t> fontFlags;
        std::vector<uint32_t> colours;
    };
    // Bold is flag 1, strike-through 0x80 and underline 0x100, and they combine. In the third case
    // the runs carry 0x100, then 0x180, then 0x80 once the underline is closed under the open
    // strike-through, then 0. A colour that cannot be read still opens its span, with 0xffffffff,
    // so its closing tag has something to match.
    const Case cases[] = {
        {u"<b>bold</b> plain", {u"bold", u" plain"}, {1, 0}, {0, 0}},
        {u"<B>bold</B> plain", {u"bold", u" plain"}, {1, 0}, {0, 0}},
        {u"<u>a<s>b</u>c</s>d", {u"a", u"b", u"c", u"d"}, {0x100, 0x180, 0x80, 0}, {0, 0, 0, 0}},
        {u"<c=@Warning>text</c>", {u"text"}, {0}, {0xffed0002}},
        {u"<c=#ff0000>text", {u"text"}, {0}, {0xffff0000}},
        {u"<c=#ff00>text</c>", {u"text"}, {0}, {0xffffffff}},
        {u"<c=#ff0000>a<c=#00ff00>b</c>c</c>", {u"a", u"b", u"c"}, {0, 0, 0},
         {0xffff0000, 0xff00ff00, 0xffff0000}},
        // A closing tag closes its own kind across other open spans.
        {u"<c=#ff0000><b>x</c>y</b>z", {u"x", u"y", u"z"}, {1, 1, 0}, {0xffff0000, 0, 0}},
        // Closing what was never opened changes nothing.
        {u"</b>a</c>b", {u"a", u"b"}, {0, 0}, {0, 0}},
        // Quoted characters are text, even a tag; the count runs out.
        {u"<quote=3><b>c", {u"<b>", u"c"}, {0, 0}, {0, 0}},
        {u"<quote><b>x</b>", {u"<b>x</b>"}, {0}, {0}},
        // Unknown tags are dropped with the rest of the text kept.
        {u"a<zap>b<9 c=1>c<", {u"a", u"b", u"c"}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        const Recorder r = Flow(c.markup);
        ASSERT_EQ(r.runs.size(), c.texts.size()) << std::string(c.markup, c.markup + StrLen(c.markup));
        for (size_t i = 0; i < r.runs.size(); ++i) {
            EXPECT_EQ(r.runs[i].text, c.texts[i]);
            EXPECT_EQ(r.runs[i].state.fontFlags, c.fontFlags[i]) << i;
            EXPECT_EQ(r.runs[i].state.colour, c.colours[i]) << i;
        }
    }
    text->TakeLog();
    Flow(u"a<zz x>b");
    EXPECT_EQ(text->TakeLog(), (std::vector<std::string>{
                                   "CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"<zz x>"}));
}

TEST_F(CtlTextMlReadTest, AnchorsTakeTheirIdTextAndColoursWithALightenedHover) {
    struct Case {
        const char16_t *markup;
        int32_t id;
        uint32_t colour;
        uint32_t hover;
        const char16_t *text;
    };
    // An anchor with its own colour and no hover colour gets one that is 0x1e brighter per
    // channel: 0x10, 0x20, 0x30 become 0x2e, 0x3e, 0x4e. Channels stop at 0xff, as 0xf0 + 0x1e
    // would overflow into the next one. If neither is given, both defaults are used unchanged.
    const Case cases[] = {
        {u"<a=7>link</a>", 7, 0xff64beeb, 0xff78d2ff, u""},
        {u"<a color=#102030>link</a>", -1, 0xff102030, 0xff2e3e4e, u""},
        {u"<a color=#f01020>link</a>", -1, 0xfff01020, 0xffff2e3e, u""},
        {u"<a=2 color=#f01020 hoverColor=#000001 text=q7>link</a>", 2, 0xfff01020, 0xff000001, u"q7"},
        {u"<a=3 hoverColor=@Quest>link</a>", 3, 0xff64beeb, 0xff00ff00, u""},
    };
    for (const Case &c : cases) {
        const Recorder r = Flow(c.markup);
        ASSERT_EQ(r.runs.size(), 1u);
        const CtlTextMl::State &s = r.runs[0].state;
        EXPECT_EQ(s.inAnchor, 1u);
        EXPECT_EQ(s.anchorId, c.id);
        EXPECT_EQ(s.anchorColour, c.colour);
        EXPECT_EQ(s.anchorHoverColour, c.hover);
        EXPECT_EQ(std::u16string(s.anchorText), c.text);
    }
}

TEST_F(CtlTextMlReadTest, BreaksIndentsAndLineFeedsMoveTheLineAndTheBounds) {
    // Frame font height 18: a line is 20 high.
    struct Case {
        const char16_t *markup;
        float secondTop;   // top of the second run's line
        float secondLeft;  // its left edge
        float secondPen;   // the pen's x where it starts
        float height;      // of all bounds
    };
    // With the first line's top at 1000, a break moves down by the font height to 982, a half
    // break by 27 to 973 and a paragraph by two heights to 964. The callback's boxes are 20 high,
    // so the heights are 18 + 20 = 38, 27 + 20 = 47 and 36 + 20 = 56. A plain indent moves the
    // left edge by 54 but stays on the line and keeps the pen.
    const Case cases[] = {
        {u"a<br>b", 982, 0, 0, 38},
        {u"a<brx>b", 973, 0, 0, 47},
        {u"a<p>b", 964, 0, 0, 56},
        {u"a<p>", 0, 0, 0, 40},
        {u"a<indent>b", 1000, 54, 10, 20},
        {u"<indent><indent>a</indent>b", 1000, 54, 10, 20},
        // A line feed at a run's end lowers the line and its bounds.
        {u"ab\n<b>c", 982, 0, 0, 38},
        {u"a<li>b", 982, 54, 0, 38},
        // A text style of another height ends the line.
        {u"a<font=$body>b", 982, 0, 0, 38},
    };
    for (const Case &c : cases) {
        FrameRect bounds;
        const Recorder r = Flow(c.markup, {0, 0, 1000, 1000}, &bounds);
        // A top of zero marks the case without a second run; there the trailing paragraph is
        // checked through the bounds alone.
        if (c.secondTop) {
            ASSERT_EQ(r.runs.size(), 2u);
            EXPECT_FLOAT_EQ(r.runs[1].line.y1, c.secondTop);
            EXPECT_FLOAT_EQ(r.runs[1].line.x0, c.secondLeft);
            EXPECT_FLOAT_EQ(r.runs[1].pen.x, c.secondPen);
        }
        EXPECT_FLOAT_EQ(bounds.y1 - bounds.y0, c.height);
        EXPECT_FLOAT_EQ(bounds.y1, 1000);
    }
    // Back to the frame's style, the line ends by the style's height.
    ASSERT_EQ(FrameGetTextStyleHeight(0), 21);
    // The first font tag ends a line of the frame's font, 1000 - 18 = 982. The closing tag ends a
    // line in the style, which is 21 high, so the third run starts at 961. The assertion above
    // guards that 21.
    const Recorder back = Flow(u"a<font=0>b</font>c");
    ASSERT_EQ(back.runs.size(), 3u);
    EXPECT_FLOAT_EQ(back.runs[2].line.y1, 982 - 21);
    // The line rectangle holds whole lines down to just below the area.
    const Recorder r = Flow(u"x", {0, 0, 100, 45});
    // Three lines of 20 are needed to cover a height of 45, so the rectangle's bottom is 45 - 60 =
    // -15. That lets a last, partly visible line still be offered.
    EXPECT_FLOAT_EQ(r.runs[0].line.y0, -15);
    // Nothing placed: no bounds.
    FrameRect none;
    Flow(u"<b></b>", {0, 0, 100, 50}, &none);
    // Empty bounds are inverted, with the left edge beyond the right one, so a caller has to test
    // for that before using them as a size.
    EXPECT_GT(none.x0, none.x1);
}

TEST_F(CtlTextMlReadTest, DeeplyNestedTagsAreCappedAndLogged) {
    std::u16string deep;
    for (uint32_t i = 0; i < CtlTextMl::MAX_OPEN_TAGS + 10; ++i)
        deep += u"<u>";
    deep += u"x";
    text->TakeLog();
    const Recorder r = Flow(deep.c_str());
    ASSERT_EQ(r.runs.size(), 1u);
    EXPECT_EQ(r.runs[0].state.fontFlags, 0x100u);
    // Tags beyond the limit are dropped with one log line apiece, ten here, and the text after
    // them still flows with the underline of those that were opened.
    EXPECT_EQ(text->TakeLog().size(), 10u);
}

// Untrusted mark-up: random pieces of tags, values and text, then cut and
// scrambled, must flow without faults and never use more than was given.
std::u16string RandomMarkup(std::mt19937 *rng) {
    static const char16_t *const s_pieces[] = {
        u"<b>", u"</b>", u"<c=#ff0000>", u"<c=#zz>", u"</c>", u"<a=7 text=x>", u"</a>", u"<a color=@Quest>",
        u"<img=0 size=(10,10)>", u"<img=1 size=(5,50) halign=right textFlow=0>",
        u"<img=0 size=(30,30) halign=center consumeV=1>", u"<img=3 size=(1,1)>", u"<img fileId=5 size=(2,2)>",
        u"<li>", u"</li>", u"<indent>", u"</indent>", u"<quote=2>", u"<quote>", u"<br>", u"<brx>", u"<p>",
        u"<font=$Body>", u"<font=9>", u"</font>", u"<u>", u"<s>", u"</s>", u"word ", u"longerword ", u"\n", u"<",
        u"<zz", u"=", u">", u"size=(", u"0x", u"#", u"\t", u"\u3042\u3044", u"<img size=(99999999999,3)>",
        u"<li size=(4,4)>", u"text=", u"artSize=(0,", u"hoverColor=#", u"@", u"$", u"<a=-1>",
    };
    std::u16string out;
    const uint32_t pieces = (*rng)() % 40;
    // Raw generator output with a remainder is used instead of a library distribution, because the
    // standard fixes the generator's sequence but not that of the distributions. The same seed
    // therefore builds the same texts with any library.
    for (uint32_t i = 0; i < pieces; ++i)
        out += s_pieces[(*rng)() % std::size(s_pieces)];
    const uint32_t mutations = (*rng)() % 4;
    // A cut can leave the text empty, and the next round would then divide by a size of zero; the
    // second condition stops the loop first.
    for (uint32_t i = 0; i < mutations && !out.empty(); ++i) {
        const size_t at = (*rng)() % out.size();
        switch ((*rng)() % 3) {
        case 0: out.resize(at); break;
        // The replacement runs from 1 to 0x7f and leaves out zero, which would end the text early.
        case 1: out[at] = char16_t(1 + (*rng)() % 0x7f); break;
        default: out.insert(out.begin() + long(at), (*rng)() % 2 ? u'<' : u'>'); break;
        }
    }
    return out;
}

TEST_F(CtlTextMlReadTest, RandomMarkupFlowsWithoutFaults) {
    std::mt19937 rng(20261212);
    for (int i = 0; i < 3000; ++i) {
        const std::u16string markup = RandomMarkup(&rng);
        // Zero is a possible width and height, so the flow must also cope with an area that has no
        // room.
        const FrameRect area{0, 0, float(rng() % 400), float(rng() % 300)};
        FrameRect bounds;
        const Recorder r = Flow(markup.c_str(), area, &bounds, 2);
        size_t used = 0;
        for (const Recorded &run : r.runs)
            used += run.text.size();
        // The runs together may not hold more characters than the mark-up. A run handed out twice,
        // or a reader that steps backwards, would push the sum over it.
        ASSERT_LE(used, markup.size());
        for (const Recorded &run : r.runs)
            ASSERT_LE(run.pen.y, 0);
    }
    text->TakeLog();
}

TEST_F(CtlTextMlImageTest, RandomMarkupIsMeasuredLaidOutAndDrawnWithoutFaults) {
    // With the art set, list items in the random text also create bullet children; without it that
    // path would not run.
    CtlTextMlSetArt(u"/nonexistent/ks-markup-bullet.tga", {16, 16}, {0, 0}, {16, 16}, {0, 3});
    std::mt19937 rng(1212);
    const uint32_t styles[] = {0, CTLTEXTML_STYLE_SINGLE_LINE, CTLTEXTML_STYLE_COLLECT_ANCHORS,
                               CTLTEXTML_STYLE_ANCHOR_ON_PRESS};
    for (int i = 0; i < 150; ++i) {
        const std::u16string markup = RandomMarkup(&rng);
        const FrameRect rect{0, 0, float(rng() % 300), float(rng() % 200)};
        const FrameId f = Images(markup.c_str(), rect, styles[i % std::size(styles)]);
        Update();
        // Measuring takes the same text through layout a second time, at the frame's width but
        // with practically no limit on the height. A size below zero would mean that inverted
        // empty bounds had reached the caller.
        const FrameSize size = FrameGetPreferredSize(f, rect.x1, 100000);
        ASSERT_GE(size.w, 0);
        ASSERT_GE(size.h, 0);
        for (FrameId b : Children(f, 2))
            Mouse(b, FRAME_MSG_MOUSE_DOWN, 0, {1, 1}, b);
        // Destroying the frame in each round keeps 150 controls and their children from piling up
        // under the parent and slowing later updates.
        FrameDestroy(f);
        TakeCodes();
    }
    CtlTextMlSetArt(nullptr, {}, {}, {}, {});
    text->TakeLog();
}

}  // namespace
