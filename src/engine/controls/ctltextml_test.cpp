#include "engine/controls/ctltextml.h"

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

class CtlTextMlTest : public CtlTest {
protected:
    // A mark-up text whose decoded text is markup at once.
    FrameId Markup(const char16_t *markup, uint32_t styles = 0, FrameRect rect = {0, 0, 300, 200}) {
        const std::u16string coded = TextEncodeId(5);
        const FrameId f = Make(CtlTextMlProc, styles, rect, reinterpret_cast<uintptr_t>(coded.c_str()), 3);
        Decoded(f, 0, markup);
        FrameCancelTextDecodes(f);
        return f;
    }
    static std::u16string DecodedText(FrameId f) {
        TArray<char16_t> out;
        CtlTextMlGetDecodedText(f, &out);
        std::u16string s(out.Ptr());
        out.Free();
        return s;
    }
    static std::u16string CodedText(FrameId f) {
        TArray<char16_t> out;
        CtlTextMlGetCodedText(f, &out);
        std::u16string s(out.Ptr());
        out.Free();
        return s;
    }
};

TEST_F(CtlTextMlTest, CodedTextShowsNothingUntilDecodedThenNotifiesAndReadsBack) {
    const std::u16string coded = TextEncodeId(7);
    const FrameId f = Make(CtlTextMlProc, 0, {0, 0, 300, 100}, reinterpret_cast<uintptr_t>(coded.c_str()));
    EXPECT_FALSE(FrameHasClass(f, CtlDefProc));  // never a Tab stop
    Update();
    EXPECT_TRUE(TakeTextDraws().empty());
    EXPECT_EQ(DecodedText(f), u"");
    EXPECT_EQ(CodedText(f), coded);
    const FrameSize none = FrameGetPreferredSize(f, 300, 100);
    EXPECT_EQ(none.w, 0);
    EXPECT_EQ(none.h, 0);

    Decoded(f, 4, u"Hello <b>world</b>");
    ASSERT_EQ(Codes(), (std::vector<int32_t>{CTLTEXTML_NOTIFY_TEXT}));
    EXPECT_EQ(notices[0].param1, 4);
    EXPECT_EQ(DecodedText(f), u"Hello <b>world</b>");
    EXPECT_EQ(CodedText(f), coded);
    Update();
    EXPECT_EQ(TakeTextDraws().size(), 2u);
    EXPECT_GT(FrameGetPreferredSize(f, 300, 100).w, 0);
    FrameCancelTextDecodes(f);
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
};
struct Recorder {
    std::vector<Recorded> runs;
    std::vector<FrameRect> images;
};

uint32_t RecordRun(void *context, const CtlTextMl::State *state, const char16_t *text, uint32_t count,
                   const FrameRect *line, FramePoint *pen, FrameRect *bounds) {
    static_cast<Recorder *>(context)->runs.push_back({std::u16string(text, count), *state});
    const float x = line->x0 + pen->x;
    pen->x += 10.0f * float(count);
    *bounds = {x, line->y1 + pen->y - 20, line->x0 + pen->x, line->y1 + pen->y};
    return count;
}

void RecordImage(void *context, const CtlTextMl::State *, HGrMaterial, const FrameRect *rect, const float *,
                 const float *, const float *) {
    static_cast<Recorder *>(context)->images.push_back(*rect);
}

Recorder Flow(const char16_t *markup, FrameRect area = {0, 0, 1000, 1000}, FrameRect *bounds = nullptr) {
    CtlTextMl::State defaults{};
    defaults.anchorColour = CTLTEXTML_ANCHOR_COLOR;
    defaults.anchorHoverColour = CTLTEXTML_ANCHOR_HOVER_COLOR;
    defaults.anchorFontFlags = CTLTEXTML_ANCHOR_FONT_FLAGS;
    defaults.textStyle = -1;
    Recorder r;
    CtlTextMl::Markup(&defaults, 18, &area, bounds, markup, nullptr, 0, RecordImage, RecordRun, &r);
    return r;
}

TEST_F(CtlTextMlReadTest, SpansSetTheStateOfTheirRunsAndCloseTheirOwnKind) {
    struct Case {
        const char16_t *markup;
        std::vector<std::u16string> texts;
        std::vector<uint32_t> fontFlags;
        std::vector<uint32_t> colours;
    };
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

}  // namespace
