/*
 * Checks the floaters over agents in two ways: the plain functions that pick glyphs, texture
 * cells, materials, curve values and alpha are called directly on small tables, while the
 * fixture's tests create real frames under one view and drive them by hand. Such a test fills a
 * record, creates the frame, finds the floater behind it in the shared AtFloat list and sends
 * update messages with chosen seconds instead of waiting for a clock. A floater that has run out
 * takes its frame with it, so the closing checks go by the frame id and not by the pointer found
 * earlier.
 */
#include "ui/game/agenttext/atmodelnumber.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "ui/game/agenttext/atfloat.h"
#include "ui/game/agenttext/atmodeltext.h"
#include "ui/game/testsupport/gmtestfloaters.h"
#include "ui/uiicon.h"

namespace {

constexpr uint32_t AGENT = 9;

// The floater list outlives a single test, so each test must leave it empty; TearDown counts it
// only after the view and the frames under it are gone.
class AtFloatTest : public GmTestFloaters {
protected:
    void SetUp() override {
        GmTestFloaters::SetUp();
        PrefInitialize();
        // Pins the size setting, so that no test depends on the preference's default.
        PrefSetValue(AT_PREF_FLOATER_SCALE, 0);
        UiIconCreateSkillOverlays();
    }
    void TearDown() override {
        FrameDestroy(view);
        EXPECT_EQ(AtFloatGetCount(), 0u);
        UiIconReleaseSkillOverlays();
        GmTestFloaters::TearDown();
    }
    // The defaults give a bare number without icon or label. The record lives on this stack, so
    // the floater has to take what it needs before FrameCreate returns.
    FrameId Number(int32_t value, uint32_t kind = 0, uint32_t skill = 0, uint32_t mode = 0) {
        const AtModelNumberCreate record{AGENT, kind, nullptr, 0, 0, 0, skill, mode, 0, value};
        return FrameCreate(view, 0, AtChildCode(AT_CODE_FLOAT, AGENT), AtModelNumberProc,
                           reinterpret_cast<uintptr_t>(&record), nullptr);
    }
    FrameId Rising(uint32_t rowSelector) {
        // Needs a name of its own: the record holds only a pointer into this string while
        // FrameCreate runs.
        const std::u16string text = TextEncodeId(300);
        const AtFloatCreate record{AGENT, 0, text.c_str(), 0xFF00FF00, 0, rowSelector};
        return FrameCreate(view, 0, AtChildCode(AT_CODE_FLOAT, AGENT), AtFloatProc,
                           reinterpret_cast<uintptr_t>(&record), nullptr);
    }
    // Searches by frame, as floaters of the same agent share one child code. The cast is
    // unchecked, so T must be the type the frame's proc made. Null also comes back for a floater
    // that is not in the list yet.
    template <class T = AtFloat>
    static T *Find(FrameId frame) {
        for (AtFloat *f = AtFloat::Head(); f; f = f->Next())
            if (f->m_frame == frame)
                return static_cast<T *>(f);
        return nullptr;
    }
    // Sends the update straight to the frame, so time moves by exactly |seconds|. The frame may be
    // gone on return.
    static void Step(FrameId frame, float seconds) {
        const FrameMsgUpdate update{seconds, seconds, 0};
        IFrameSend(FrameLookup(frame), FRAME_MSG_UPDATE, &update, nullptr);
    }
};

// Zero carries no sign; other values start with 10 for minus or 11 for plus. The magnitude of
// INT_MIN, 2147483648, does not fit an int32_t, so negating it in 32 bits would overflow.
TEST(AtModelNumberGlyphsTest, EveryDigitShowsAfterItsSign) {
    const struct {
        int32_t value;
        std::vector<uint8_t> glyphs;
    } cases[] = {
        {0, {0}},
        {7, {11, 7}},
        {-1234, {10, 1, 2, 3, 4}},
        {123456, {11, 1, 2, 3, 4, 5, 6}},  // no digit is cut
        {INT_MAX, {11, 2, 1, 4, 7, 4, 8, 3, 6, 4, 7}},
        {INT_MIN, {10, 2, 1, 4, 7, 4, 8, 3, 6, 4, 8}},  // |v| in 64 bits
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        uint8_t glyphs[AT_NUMBER_MAX_GLYPHS];
        const uint32_t n = AtModelNumberGetGlyphs(c.value, glyphs);
        EXPECT_EQ(std::vector<uint8_t>(glyphs, glyphs + n), c.glyphs);
    }
}

// The column is glyph % 4 and the row glyph / 4, each cell a quarter wide: glyph 11 is column 3,
// row 2, so its left is 0.75 and its top 0.5.
TEST(AtModelNumberGlyphsTest, GlyphsSitInFourByFourCells) {
    const struct {
        uint32_t glyph;
        AtGlyphRect rect;
    } cases[] = {{0, {0, 0, 0.25f, 0.25f}}, {5, {0.25f, 0.25f, 0.5f, 0.5f}}, {11, {0.75f, 0.5f, 1, 0.75f}}};
    for (const auto &c : cases) {
        const AtGlyphRect &r = AtModelNumberGetGlyphRect(c.glyph);
        EXPECT_EQ(r.left, c.rect.left) << c.glyph;
        EXPECT_EQ(r.top, c.rect.top) << c.glyph;
        EXPECT_EQ(r.right, c.rect.right) << c.glyph;
        EXPECT_EQ(r.bottom, c.rect.bottom) << c.glyph;
    }
}

TEST(AtModelNumberGlyphsTest, TheMaterialFollowsKindValueAndSource) {
    EXPECT_EQ(AtModelNumberChooseMaterial(0, 5, 0), 0u);   // a heal
    EXPECT_EQ(AtModelNumberChooseMaterial(2, -5, 0), 1u);
    EXPECT_EQ(AtModelNumberChooseMaterial(1, 5, 0), 2u);
    EXPECT_EQ(AtModelNumberChooseMaterial(0, -5, 0), 3u);  // damage without a source
    EXPECT_EQ(AtModelNumberChooseMaterial(0, 0, 77), 3u);  // a source without a view
}

// At 0.5 the straight line gives (1 + 3) / 2 = 2. The cubic also follows the slopes at the keys, 1
// at the first and 0.5 at the second, which adds (1 - 0.5) / 8 = 0.0625.
TEST(AtModelFloatCurveTest, KeysGiveTheirValuesAndTheEndsHold) {
    const AtSplineKey keys[] = {{0, 1}, {1, 3}, {2, 2}};
    const struct {
        float t;
        bool cubic;
        float value;
    } cases[] = {
        {-1, false, 1}, {0, false, 1}, {1, false, 3}, {2, true, 2}, {5, true, 2}, {0.5f, false, 2},
        {1, true, 3},   {0.5f, true, 2.0625f},
    };
    for (const auto &c : cases)
        EXPECT_FLOAT_EQ(AtModelFloatEvalCurve(keys, 3, c.t, c.cubic), c.value) << c.t << " " << c.cubic;
    // No keys give 0, and a single key holds its value at any time.
    EXPECT_EQ(AtModelFloatEvalCurve(keys, 0, 1, false), 0.0f);
    EXPECT_EQ(AtModelFloatEvalCurve(keys, 1, 7, true), 1.0f);
}

TEST_F(AtFloatTest, TheFloaterSizeScalesFromSevenTenthsToOneAndAHalf) {
    EXPECT_FLOAT_EQ(AtModelFloatScaleFactor(0), 0.7f);
    EXPECT_FLOAT_EQ(AtModelFloatScaleFactor(100), 1.5f);
    // A UI scale above 1 is divided out again, one below 1 is not made up for, and the product
    // never falls below 0.5.
    const float ui = std::min(1.0f / FrameGetUiScaleFactor(), 1.0f);
    for (const uint32_t percent : {0u, 100u}) {
        PrefSetValue(AT_PREF_FLOATER_SCALE, percent);
        const FrameId f = Number(7);
        ASSERT_TRUE(Find<AtModelFloat>(f));
        EXPECT_FLOAT_EQ(Find<AtModelFloat>(f)->m_baseScale, std::max(ui * AtModelFloatScaleFactor(percent), 0.5f));
        FrameDestroy(f);
    }
}

// Plus, 2, 5 and 0 are four glyphs, 4 * 16 = 64 wide. The number is still there at 1.2 seconds and
// gone at 1.3, so its spline ends between the two.
TEST_F(AtFloatTest, APositiveNumberSurvivesItsFirstFrameAndEndsWithItsSpline) {
    const FrameId f = Number(250);
    auto *n = Find<AtModelNumber>(f);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->m_spline, AT_SPLINE_NUMBER_UP);
    EXPECT_EQ(n->m_material, 0u);
    EXPECT_EQ(n->m_glyphCount, 4u);
    EXPECT_EQ(n->m_width, 64.0f);
    EXPECT_EQ(n->m_height, AT_NUMBER_HEIGHT);
    EXPECT_FALSE(FrameIsEnabled(f));
    // A step of zero seconds lands on the spline's first key; the opacity there is tiny but not 0,
    // and the frame has to outlive it.
    Step(f, 0);
    ASSERT_TRUE(FrameIsValid(f));
    EXPECT_FLOAT_EQ(FrameGetOpacity(f), 0.001f);
    Step(f, 1.2f);
    ASSERT_TRUE(FrameIsValid(f));
    EXPECT_GT(n->m_offset[1], n->m_startOffset[1]);
    Step(f, 0.1f);
    EXPECT_FALSE(FrameIsValid(f));
}

// Both numbers have three glyphs, so the 42 between their widths, 48 and 90, comes from the icon
// alone. Unlike a positive number, damage starts at full opacity.
TEST_F(AtFloatTest, DamageTakesTheSecondSplineAndASkillIconWidensTheNumber) {
    const FrameId plain = Number(-30);
    const FrameId icon = Number(-30, 0, 5, AT_NUMBER_LABEL_ICON);
    auto *a = Find<AtModelNumber>(plain), *b = Find<AtModelNumber>(icon);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->m_spline, AT_SPLINE_NUMBER_DOWN);
    EXPECT_EQ(a->m_material, 3u);
    EXPECT_EQ(b->m_width - a->m_width, AT_NUMBER_ICON_WIDTH);
    EXPECT_NE(b->m_skillImage, ~0u);
    Step(plain, 0);
    EXPECT_FLOAT_EQ(FrameGetOpacity(plain), 1.0f);
    FrameDestroy(plain);
    FrameDestroy(icon);
}

TEST_F(AtFloatTest, ARisingTextRisesItsRowAndFadesInAndOut) {
    const struct {
        uint32_t selector;
        float life;
    } cases[] = {{1, 1.25f}, {0, 2.0f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.selector);
        const FrameId f = Rising(c.selector);
        AtFloat *r = Find(f);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->m_row, c.selector ? 0u : 1u);
        EXPECT_EQ(r->m_offset[1], AT_FLOAT_START_Y);
        EXPECT_TRUE(r->m_flags & AT_FLAG_HIDDEN);  // shown by the first placement on screen
        // Stops just short of the life and then just past it, which brackets the end to within
        // 0.02 seconds.
        Step(f, c.life - 0.01f);
        ASSERT_TRUE(FrameIsValid(f));
        Step(f, 0.02f);
        EXPECT_FALSE(FrameIsValid(f));
    }
    // Half of 255 is 127.5, expected as 128, so the alpha is rounded and not cut.
    EXPECT_EQ(AtFloatAlpha(0, 0.025f), 128u);
    EXPECT_EQ(AtFloatAlpha(0, 0.3f), 255u);
    EXPECT_EQ(AtFloatAlpha(0, 0.75f), 128u);
    EXPECT_EQ(AtFloatAlpha(1, 0.125f), 128u);
    EXPECT_EQ(AtFloatAlpha(1, 1.0f), 0u);
}

TEST_F(AtFloatTest, NewFloatersArePushedAlternatelyRightAndLeft) {
    std::vector<AtFloat *> floats;
    for (int i = 0; i < 3; ++i) {
        auto *f = new AtFloat(FrameCreate(view, 0, 100 + i, FrameTestBoxProc, 0, nullptr));
        f->m_rect[0] = 100, f->m_rect[1] = 100, f->m_rect[2] = 140, f->m_rect[3] = 120;
        // Separate runs before Append, so a floater is pushed away from those already listed and
        // does not meet itself.
        f->Separate(AT_FLOAT_GAP);
        f->Append();
        floats.push_back(f);
    }
    EXPECT_EQ(floats[0]->m_offset[0], 0.0f);
    // Pushed by own x1 - other x0 = 40, then the gap.
    EXPECT_EQ(floats[1]->m_offset[0], 40.0f + AT_FLOAT_GAP);
    EXPECT_EQ(floats[2]->m_offset[0], -(40.0f + AT_FLOAT_GAP));
    // The rect moves by the overlap of 40 alone, from 140 to 100, while the offset carries the gap
    // as well.
    EXPECT_EQ(floats[2]->m_rect[2], 100.0f);
    // These floaters were made by hand on plain box frames, so the test owns them and must take
    // them off the list itself.
    for (AtFloat *f : floats)
        delete f;
    EXPECT_EQ(AtFloatGetCount(), 0u);
}

TEST_F(AtFloatTest, AModelTextWaitsForItsTextAndThenMoves) {
    const std::u16string coded = TextEncodeId(300);
    const AtModelTextCreate record{AGENT, 1, coded.c_str(), 0xFFFFFFFF, 0, {}, 0};
    const FrameId f = FrameCreate(view, 0, AtChildCode(AT_CODE_FLOAT, AGENT), AtModelTextProc,
                                  reinterpret_cast<uintptr_t>(&record), nullptr);
    ASSERT_TRUE(f);
    EXPECT_FALSE(Find(f));  // not floating until it has a model
    // Five seconds would outlast the whole motion, but time does not count before the text has
    // arrived.
    Step(f, 5);
    EXPECT_TRUE(FrameIsValid(f));
    Decoded(f, 0, u"Hexed");
    auto *t = Find<AtModelText>(f);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->m_model);
    EXPECT_EQ(t->m_spline, AT_SPLINE_TEXT);
    EXPECT_GT(t->m_width, 0.0f);
    Step(f, 1.3f);
    EXPECT_FALSE(FrameIsValid(f));
}

}  // namespace
