#include "engine/frame/frtext.h"

#include "base/os/exe/exefileq.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/frame/testsupport/frstrings.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/text/testsupport/texttestctx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// One unit a glyph pixel: the built-in glyphs at their own line height.
constexpr float LINE = 21;

class FrameTextTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        FrameFontResetAll();
        FrameDefineFont(0, 0, 0, 0, {18, uint32_t(LINE)}, 0, nullptr, nullptr);
        FrameDefineTextStyle(0, 0, 0, 0xFF80C0FF, u"Body");
        frame = FrameCreate(root, 0, 1, g_frameTestProcs[0], 0, nullptr);
    }
    void TearDown() override {
        if (FrameIsValid(frame))
            FrameDestroy(frame);
        FrameFontResetAll();
        FrameTest::TearDown();
    }
    // Width of text in the layout's font.
    static float Width(const std::u16string &text) {
        HGrFont font;
        float h, w = 0;
        FrameGetFont(0, &font, &h, nullptr);
        if (!text.empty())
            GrFontMeasure(font, text.data(), uint32_t(text.size()), 1e9f, h, 0, nullptr, &w);
        GrFontClose(font);
        return w;
    }
    struct Result {
        std::vector<std::u16string> lines;  // drawn characters of each line
        std::vector<FrameTextLine> records;
        uint32_t chars = 0;
        float bounds[4] = {};
    };
    Result Lay(const std::u16string &text, FrameRect rect, uint32_t flags, float *offset = nullptr) {
        Result r;
        TArray<FrameTextLine> lines;
        FrameTextParams p{FRAME_TEXT_WANT_BOUNDS | FRAME_TEXT_WANT_CHARS | FRAME_TEXT_WANT_LINES, r.bounds, &r.chars,
                          &lines, offset};
        if (offset)
            p.flags |= FRAME_TEXT_USE_OFFSET;
        FrameLayoutText(frame, text.c_str(), uint32_t(text.size()), &rect, flags, FRAME_TEXT_STYLE_DEFAULT, 0, 0, &p,
                        nullptr);
        for (uint32_t i = 0; i < lines.Count(); ++i) {
            r.lines.emplace_back(lines[i].text, lines[i].drawn);
            r.records.push_back(lines[i]);
        }
        return r;
    }
    FrameId frame = 0;
};

using Lines = std::vector<std::u16string>;

TEST_F(FrameTextTest, WrapsAtAllowedBreaksWithinTheWidth) {
    const float w = Width(u"the quick") + 1;
    struct Case {
        const char16_t *text;
        float width;
        uint32_t flags;
        Lines lines;
        uint32_t chars;
    } cases[] = {
        // Latin breaks at spaces; the space at the break is consumed, not drawn.
        {u"the quick brown", w, 0, {u"the quick", u"brown"}, 15},
        // Trailing spaces of a wrapped line are not drawn.
        {u"ab    cd", Width(u"ab    ") + 1, 0, {u"ab", u"cd"}, 8},
        // A line feed ends the line and is not drawn.
        {u"ab\ncd", w, 0, {u"ab", u"cd"}, 5},
        {u"ab\n\ncd", w, 0, {u"ab", u"", u"cd"}, 6},
        // A word wider than the rectangle is cut at the last fitting character.
        {u"mmmmmmmmmmmmmmmmmmmm", Width(u"mmmmmm") + 1, 0, {u"mmmmmm", u"mmmmmm", u"mmmmmm", u"mm"}, 20},
        // Single line: only what fits, reported as consumed.
        {u"the quick brown fox", w, FRAME_TEXT_SINGLE_LINE, {u"the quick"}, 9},
        // Chinese and Japanese break between any two characters but not before
        // a closing mark or after an opening one (none of these have glyphs:
        // each is a blank of the same width).
        {u"\u6F22\u5B57\u6F22\u3002\u5B57", Width(u"\u6F22\u5B57\u6F22") + 1, 0, {u"\u6F22\u5B57", u"\u6F22\u3002\u5B57"}, 5},
        {u"\u6F22\u300C\u5B57\u6F22", Width(u"\u6F22\u300C") + 1, 0, {u"\u6F22", u"\u300C\u5B57", u"\u6F22"}, 4},
        {u"\u6F22\u5B57 abc", Width(u"\u6F22\u5B57 a") + 1, 0, {u"\u6F22\u5B57", u"abc"}, 6},
        // A rectangle too narrow for one character still moves on.
        {u"ab", 1, 0, {u"a", u"b"}, 2},
    };
    for (const Case &c : cases) {
        Result r = Lay(c.text, {0, 0, c.width, 1000}, c.flags);
        std::string name(c.text, c.text + std::u16string(c.text).size());
        EXPECT_EQ(r.lines, c.lines) << name;
        EXPECT_EQ(r.chars, c.chars) << name;
    }
}

TEST_F(FrameTextTest, LineCountAlignmentAndSnapping) {
    const float pixel = FrameGetPixelSize();
    // 100 units high with a 14-unit font: round(102 / 16) = 6 lines.
    FrameDefineFont(0, 0, 1, 0, {18, 14}, 0, nullptr, nullptr);
    FrameDefineTextStyle(1, 1, 0, 0xFFFFFFFF, nullptr);
    std::u16string many = u"1\n2\n3\n4\n5\n6\n7\n8";
    TArray<FrameTextLine> lines;
    uint32_t chars = 0;
    FrameTextParams p{FRAME_TEXT_WANT_CHARS | FRAME_TEXT_WANT_LINES, nullptr, &chars, &lines, nullptr};
    FrameRect tall{0, 0, 200, 100};
    FrameLayoutText(frame, many.c_str(), uint32_t(many.size()), &tall, 0, 1, 0, 0, &p, nullptr);
    EXPECT_EQ(lines.Count(), 6u);
    EXPECT_EQ(chars, 12u);

    const float ab = Width(u"ab");
    struct Case {
        uint32_t flags;
        float x0;     // of the first line
        float top;    // of the first line
    } cases[] = {
        {0, 10, 200},
        {FRAME_TEXT_RIGHT, 110 - ab, 200},
        {FRAME_TEXT_CENTER, 60 - ab / 2, 200},
        {FRAME_TEXT_BOTTOM, 10, 50 + (LINE + 2) + LINE},
        {FRAME_TEXT_VCENTER, 10, 125 + (2 * (LINE + 2) - 2) / 2},
    };
    for (const Case &c : cases) {
        Result r = Lay(u"ab\ncd", {10, 50, 110, 200}, c.flags);
        ASSERT_EQ(r.records.size(), 2u);
        const FrameTextLine &first = r.records[0];
        EXPECT_NEAR(first.x0, c.x0, pixel / 2 + 0.001f) << c.flags;
        EXPECT_NEAR(first.y1, c.top, pixel / 2 + 0.001f) << c.flags;
        EXPECT_FLOAT_EQ(first.y1 - first.y0, LINE);
        EXPECT_FLOAT_EQ(first.x0 / pixel, std::round(first.x0 / pixel)) << c.flags;
        // Lines step down by a line and two pixels; bounds join them.
        EXPECT_NEAR(first.y0 - r.records[1].y0, LINE + 2 * pixel, pixel) << c.flags;
        EXPECT_FLOAT_EQ(r.bounds[3], first.y1);
        EXPECT_FLOAT_EQ(r.bounds[1], r.records[1].y0);
    }
    // An inverted rectangle draws nothing visible but consumes up to one line.
    Result inverted = Lay(u"ab cd", {10, 50, 0, 40}, 0);
    EXPECT_EQ(inverted.records.size(), 1u);
}

TEST_F(FrameTextTest, OffsetContinuesEarlierTextOnItsLine) {
    // 30 units of the first line are taken: a word that does not fit there
    // starts the next line instead of being cut.
    const float w = Width(u"abcdef") + 1;
    float offset[2] = {w - 2, 0};
    Result r = Lay(u"abcdef gh", {0, 0, w, 1000}, 0, offset);
    EXPECT_EQ(r.lines, (Lines{u"", u"abcdef", u"gh"}));
    EXPECT_FLOAT_EQ(offset[0], Width(u"gh"));
    EXPECT_LT(offset[1], 0.0f);
    // A word that fits after the indent stays on the first line.
    float small[2] = {5, 0};
    Result fits = Lay(u"ab cd", {0, 0, 1000, 1000}, 0, small);
    EXPECT_EQ(fits.lines, (Lines{u"ab cd"}));
    EXPECT_NEAR(fits.records[0].x0, 5, FrameGetPixelSize());
}

TEST_F(FrameTextTest, MeasuringAndModelsFollowTheStyle) {
    FrameRect rect{0, 0, 1000, 1000};
    FrameSize size = FrameMeasureText(frame, u"ab\ncde", 6, &rect, 0, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    EXPECT_FLOAT_EQ(size.w, Width(u"cde"));
    EXPECT_NEAR(size.h, 2 * LINE + 2 * FrameGetPixelSize(), 0.01f);
    EXPECT_EQ(FrameMeasureText(0, u"ab", 2, &rect, 0, 0, 0, nullptr).w, 0.0f);

    // One model per non-empty line; the colour is the style's unless given.
    TArray<HGrModel> models;
    FrameLayoutText(frame, u"ab\n\ncd", 6, &rect, 0, FRAME_TEXT_STYLE_DEFAULT, 0, 0, nullptr, &models);
    EXPECT_EQ(models.Count(), 2u);
    for (uint32_t i = 0; i < models.Count(); ++i) {
        FrameRect b = FrameTestModelBounds(models[i]);
        EXPECT_GT(b.x1, b.x0);
        HandleClose(HandleToRec(models[i]));
    }
    EXPECT_DEATH(FrameLayoutText(frame, u"ab", 2, &rect, 0, 0, 0, 0, nullptr, nullptr), "params \\|\\| models");

    // The colour of the glyphs' full-coverage texels: the argument's unless
    // its alpha is 0, then the style's (0xFF80C0FF), at the sheets' 4 bits.
    auto sheet = FrameTestSheetColor;
    struct Case {
        uint32_t argb;
        uint32_t rgb;
    } cases[] = {{0, sheet(0xFF80C0FF)}, {0xFF204060, sheet(0xFF204060)}, {0x00204060, sheet(0xFF80C0FF)}};
    ASSERT_NE(cases[0].rgb, cases[1].rgb);
    for (const Case &c : cases) {
        TArray<HGrModel> one;
        FrameLayoutText(frame, u"H", 1, &rect, 0, FRAME_TEXT_STYLE_DEFAULT, 0, c.argb, nullptr, &one);
        ASSERT_EQ(one.Count(), 1u);
        EXPECT_EQ(FrameTestTextColor(one[0]), c.rgb) << std::hex << c.argb;
        HandleClose(HandleToRec(one[0]));
    }
}

// ---------------------------------------------------------------- decoding

class FrameTextDecodeTest : public FrameTextTest {
protected:
    void SetUp() override {
        FrameTextTest::SetUp();
        m_dir = FrameTestMakeDir("ksfrtext");
        // Korean strings: 0 "%str1%[은는] 검" (a particle after a name),
        // 1 "%str1%[이가] 간다".
        m_path = FrameTestDirPath(m_dir, "ko");
        const char16_t *paths[1] = {m_path.c_str()};
        TextSetDownloadFunc([](uint32_t) {}, TEXT_STRINGS_PER_FILE);
        TextSetFileIds(TEXT_LANGUAGE_KOREAN, 1, paths);
        TextSetLanguage(TEXT_LANGUAGE_KOREAN);
        FrameTestGetClass(0).hook = [this](const FrameMsgHdr *hdr, const void *msg, void *) {
            if (hdr->msgId == FRAME_MSG_TEXT) {
                const auto *m = static_cast<const FrameMsgText *>(msg);
                m_texts.push_back({m->param, m->text});
            }
            return FRAME_TEST_PASS;
        };
    }
    void TearDown() override {
        FrameTestGetClass(0).hook = nullptr;
        FrameCancelTextDecodes(frame);
        ExeFileTaskDrain();
        FrameTextTest::TearDown();
        FrameTestRemoveDir(m_dir);
    }
    // The string file appears only now: requests made before wait for it.
    void Publish() {
        ASSERT_TRUE(DataStringFileWrite(m_dir + "/ko",
                                          {u"%str1%[\uC740\uB294] \uAC80", u"%str1%[\uC774\uAC00] \uAC04\uB2E4"}));
    }
    void Pump() {
        for (int i = 0; i < 400 && FrameGetPendingTextDecodes(); ++i) {
            TextUpdate(32);
            ExeFileTaskDrain();
        }
    }
    CTextTestContext m_text;
    std::string m_dir;
    std::u16string m_path;
    std::vector<std::pair<int32_t, std::u16string>> m_texts;
};

TEST_F(FrameTextDecodeTest, KoreanParticlesArriveFixedAndWrapBetweenWideCharacters) {
    struct Case {
        uint32_t id;
        const char16_t *name;
        std::u16string text;
        Lines lines;  // in a width of two wide characters
    } cases[] = {
        {0, u"\uC11C\uC6B8", u"\uC11C\uC6B8\uC740 \uAC80", {u"\uC11C\uC6B8", u"\uC740", u"\uAC80"}},
        {0, u"\uBD80\uC0B0", u"\uBD80\uC0B0\uC740 \uAC80", {u"\uBD80\uC0B0", u"\uC740", u"\uAC80"}},
        {1, u"\uBD80\uC0B0", u"\uBD80\uC0B0\uC774 \uAC04\uB2E4", {u"\uBD80\uC0B0", u"\uC774", u"\uAC04\uB2E4"}},
        // After a Latin name both particles are kept, one in brackets.
        {1, u"ABC", u"ABC\uC774(\uAC00) \uAC04\uB2E4", {}},
    };
    Publish();
    for (const Case &c : cases) {
        m_texts.clear();
        FrameDecodeText(frame, TextEncode(c.id, TEXT_PARAM_STR1, c.name, 0u), 7);
        Pump();
        ASSERT_EQ(m_texts.size(), 1u);
        EXPECT_EQ(m_texts[0].first, 7);
        EXPECT_EQ(m_texts[0].second, c.text);
        if (c.lines.empty())
            continue;
        Result r = Lay(m_texts[0].second, {0, 0, Width(u"\uC11C\uC6B8") + 1, 1000}, 0);
        EXPECT_EQ(r.lines, c.lines);
    }
}

TEST_F(FrameTextDecodeTest, OnlyTheLatestRequestIsDeliveredAndNoneAfterDestruction) {
    // All requested before the string file is read, so all are pending.
    FrameId cancelled = FrameCreate(root, 0, 2, g_frameTestProcs[0], 0, nullptr);
    FrameId destroyed = FrameCreate(root, 0, 3, g_frameTestProcs[0], 0, nullptr);
    FrameDecodeText(frame, TextEncode(0, TEXT_PARAM_STR1, u"\uC11C\uC6B8", 0u), 1);
    FrameDecodeText(frame, TextEncode(1, TEXT_PARAM_STR1, u"\uC11C\uC6B8", 0u), 1);
    FrameDecodeText(frame, TextEncode(0, TEXT_PARAM_STR1, u"\uBD80\uC0B0", 0u), 2);
    FrameDecodeText(cancelled, TextEncode(0, TEXT_PARAM_STR1, u"\uC11C\uC6B8", 0u), 1);
    FrameDecodeText(destroyed, TextEncode(0, TEXT_PARAM_STR1, u"\uC11C\uC6B8", 0u), 1);
    EXPECT_EQ(FrameGetPendingTextDecodes(), 4u);
    FrameCancelTextDecodes(cancelled);
    FrameDestroy(cancelled);
    FrameDestroy(destroyed);
    Publish();
    Pump();
    EXPECT_EQ(FrameGetPendingTextDecodes(), 0u);
    ASSERT_EQ(m_texts.size(), 2u);
    std::sort(m_texts.begin(), m_texts.end());
    EXPECT_EQ(m_texts[0].first, 1);
    EXPECT_EQ(m_texts[0].second, u"\uC11C\uC6B8\uC774 \uAC04\uB2E4");
    EXPECT_EQ(m_texts[1].first, 2);
    EXPECT_EQ(m_texts[1].second, u"\uBD80\uC0B0\uC740 \uAC80");
}

}  // namespace
