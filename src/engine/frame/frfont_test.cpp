#include "engine/frame/frfont.h"

#include "engine/frame/frcontent.h"
#include "engine/frame/testsupport/frfixture.h"

#include <gtest/gtest.h>

namespace {

class FrameFontTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        FrameFontResetAll();
    }
    void TearDown() override {
        FrameFontResetAll();
        FrameTest::TearDown();
    }
    // Fonts without glyph files: the built-in glyphs at the given line height.
    static void Define(uint32_t set, uint32_t slot, uint32_t index, uint32_t height, uint32_t flags = 0) {
        FrameDefineFont(set, slot, index, flags, {18, height}, 0, nullptr, nullptr);
    }
    static float Height(uint32_t index) {
        float h = 0;
        FrameGetFont(index, nullptr, &h, nullptr);
        return h;
    }
};

TEST_F(FrameFontTest, WithoutDefinitionsEveryStyleUsesTheBuiltInFont) {
    EXPECT_FLOAT_EQ(FrameGetTextStyleHeight(0), 14);
    EXPECT_FLOAT_EQ(FrameGetTextStyleHeight(9), 14);
    FrameTextStyle s = FrameGetTextStyle(3);
    EXPECT_EQ(s.color, 0xFFFFFFFFu);
    EXPECT_EQ(s.name, nullptr);
    HGrFont font = nullptr;
    uint32_t flags = 7;
    FrameGetFont(5, &font, nullptr, &flags);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(GrFontGetMetrics(font).lineHeight, 21u);
    EXPECT_EQ(flags, 0u);
    GrFontClose(font);
    FrameFontSetHeightScale(0.9f);
    FrameFontsRelease();
    EXPECT_FLOAT_EQ(FrameGetTextStyleHeight(0), 14 * 0.9f);
    EXPECT_DEATH(FrameGetTextStyleHeight(FRAME_TEXT_STYLE_DEFAULT), "style != FRAME_TEXT_STYLE_DEFAULT");
}

TEST_F(FrameFontTest, FontsResolveBySetSlotAndIndexWithFallbacks) {
    // Set 0: slot 0 has fonts 0-4 (heights 10..18, index 2 left undefined),
    // slot 1 font 0 of height 20. Set 2 (another language): slot 0 font 0 of 30.
    for (uint32_t i = 0; i < 5; ++i)
        if (i != 2)
            Define(0, 0, i, 10 + 2 * i, i == 4 ? 0x8 : 0);
    Define(0, 1, 0, 20);
    Define(2, 0, 0, 30);
    struct Case {
        uint32_t set;
        int32_t step;
        uint32_t index;
        float height;
        float factor;
    } cases[] = {
        {0, 0, 0, 10, 1},
        {0, 0, 7, 18, 1},     // beyond the definitions: the last one
        {0, 0, 2, 12, 1},     // an undefined index walks down to a defined one
        {0, 1, 0, 20, 2},     // the next size slot
        {0, 5, 0, 20, 2},     // a step beyond the slots: the last slot
        {0, -3, 0, 10, 0.7f}, // negative steps: slot 0, factor 1 + 0.1 x step
        {1, 0, 0, 10, 1},     // a set without fonts uses set 0
        {2, 0, 0, 30, 3},
        {2, 0, 3, 30, 3},
    };
    for (const Case &c : cases) {
        FrameFontSetFontSet(c.set);
        FrameFontSetScaleStep(c.step);
        EXPECT_FLOAT_EQ(Height(c.index), c.height) << c.set << " " << c.step << " " << c.index;
        EXPECT_FLOAT_EQ(FrameFontGetScaleFactor(), c.factor) << c.set << " " << c.step;
    }
    // Index 7 is cached as font 4 under both indices; only the definition's
    // own index reports its flags.
    FrameFontSetFontSet(0);
    FrameFontSetScaleStep(0);
    uint32_t flags4 = 0, flags7 = 1;
    HGrFont f4 = nullptr, f7 = nullptr;
    FrameGetFont(4, &f4, nullptr, &flags4);
    FrameGetFont(7, &f7, nullptr, &flags7);
    EXPECT_EQ(HandleGetObject(HandleToRec(f4), HANDLE_KEY_GRFONT), HandleGetObject(HandleToRec(f7), HANDLE_KEY_GRFONT));
    EXPECT_EQ(flags4, 0x8u);
    EXPECT_EQ(flags7, 0u);
    GrFontClose(f4);
    GrFontClose(f7);
    EXPECT_DEATH(FrameFontSetScaleStep(-10), "s_curScale > -10");
    EXPECT_DEATH(FrameDefineFont(0, 0, 9, 0, {8, 0}, 0, nullptr, nullptr), "extents.y");
}

TEST_F(FrameFontTest, StylesClampFindByNameAndFollowTheFrame) {
    for (int32_t s = 0; s < 15; ++s)
        FrameDefineTextStyle(s, 0, 0, 0xFF000000u | uint32_t(s), s == 3 ? u"Header" : nullptr);
    EXPECT_EQ(FrameGetTextStyle(20).color, 0xFF00000Eu);
    EXPECT_EQ(FrameFindTextStyle(u"hEADER"), 3);
    EXPECT_EQ(FrameFindTextStyle(u"Head"), -1);
    EXPECT_DEATH(FrameDefineTextStyle(2, 0, 0, 0x00FFFFFF, nullptr), "color.a != 0");
    // A later style grows the table with opaque white defaults between.
    FrameDefineTextStyle(18, 0, 0x1, 0xFF123456, u"Late");
    EXPECT_EQ(FrameGetTextStyle(16).color, 0xFFFFFFFFu);
    EXPECT_EQ(FrameFindTextStyle(u"late"), 18);
    EXPECT_EQ(FrameFindTextStyle(u"header"), 3);

    Define(0, 0, 0, 10);
    Define(0, 0, 1, 16);
    FrameDefineTextStyle(5, 1, 0, 0xFFFFFFFF, nullptr);
    FrameId child = FrameCreate(root, 0, 1, g_frameTestProcs[0], 0, nullptr);
    EXPECT_FLOAT_EQ(FrameGetFontHeight(child), 10);
    FrameTestLog().clear();
    FrameSetTextStyle(child, 5);
    EXPECT_EQ(FrameTestLogOf(FRAME_MSG_TEXT_STYLE).size(), 1u);
    EXPECT_FLOAT_EQ(FrameGetFontHeight(child), 16);
    FrameDestroy(child);
}

}  // namespace
