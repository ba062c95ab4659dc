/*
 * Opens the sound tuning dialog in a test page, moves its sliders and compares the texts, the
 * layout and the sound manager's maximum distance with worked values. The dialog's distances live
 * in file-level variables and the applied settings in the sound manager, so both outlast a test;
 * the fixture resets the distances before and after, and the sound manager after. Within a test,
 * changes add up across slides and even across closing and reopening, which the expected numbers
 * rely on.
 */
#include "ui/dialog/dlgdevsound.h"

#include <gtest/gtest.h>

#include "engine/frame/frform.h"
#include "engine/frame/frrect.h"
#include "engine/sound/sndmain.h"
#include "ui/dialog/testsupport/dlgpagetest.h"

namespace {

// A row's value text follows its slider, so these are codes 2, 5, 8 and 11.
constexpr int32_t ROLL_OFF_TEXT = DLG_DEV_SOUND_ROLL_OFF + 1;
constexpr int32_t MIN_TEXT = DLG_DEV_SOUND_MIN_DIST + 1;
constexpr int32_t MAX_TEXT = DLG_DEV_SOUND_MAX_DIST + 1;
constexpr int32_t DEF_TEXT = DLG_DEV_SOUND_DEF_DIST + 1;

class DlgDevSoundTest : public DlgPageTest {
protected:
    void SetUp() override {
        DlgPageTest::SetUp();
        // An earlier test in the same process may have moved the distances, and opening the dialog
        // would show what it left.
        DlgDevSoundResetDistances();
    }
    void TearDown() override {
        DlgPageTest::TearDown();
        DlgDevSoundResetDistances();
        SndResetAll();
    }
    FrameId OpenDialog() { return Open(DlgDevSoundProc, 0, 16); }
    // Category 0 has its slider at 15 and category 22 at 81.
    static int32_t CategorySlider(uint32_t k) { return DLG_DEV_SOUND_CATEGORY_FIRST + 3 * int32_t(k) + 1; }
    void ExpectTexts(const char16_t *rollOff, const char16_t *min, const char16_t *max, const char16_t *def,
                     const char16_t *defMin, const char16_t *defMax) const {
        EXPECT_EQ(Coded(ROLL_OFF_TEXT), Literal(rollOff));
        EXPECT_EQ(Coded(MIN_TEXT), Literal(min));
        EXPECT_EQ(Coded(MAX_TEXT), Literal(max));
        EXPECT_EQ(Coded(DEF_TEXT), Literal(def));
        EXPECT_EQ(Coded(DLG_DEV_SOUND_DEF_MIN), Literal(defMin));
        EXPECT_EQ(Coded(DLG_DEV_SOUND_DEF_MAX), Literal(defMax));
    }
};

TEST_F(DlgDevSoundTest, FirstOpeningShowsTheStartDistancesInTheirFormatsAndTheFormPlacesEveryRow) {
    OpenDialog();
    ASSERT_TRUE(page);
    // The derived texts follow from the start values: 90 * 30% = 27 and 90 * 1200% = 1080.
    ExpectTexts(u"1.00", u"30%", u"1200%", u"90'", u"DefMinDist: 27.00'", u"DefMaxDist: 1080.00'");
    for (int32_t code = 0; code < int32_t(DLG_DEV_SOUND_CONTROLS); ++code)
        EXPECT_TRUE(Child(code)) << code;
    // Child codes start at 0, so code 83 is the first one past the end and must be unused.
    EXPECT_FALSE(Child(int32_t(DLG_DEV_SOUND_CONTROLS)));
    EXPECT_EQ(SliderValue(DLG_DEV_SOUND_ROLL_OFF), 100);
    EXPECT_EQ(SliderValue(DLG_DEV_SOUND_MAX_DIST), 1200);
    EXPECT_EQ(Coded(DLG_DEV_SOUND_CATEGORY_FIRST), Literal(u"default"));
    EXPECT_EQ(Coded(DLG_DEV_SOUND_CATEGORY_FIRST + 3 * 22), Literal(u"speech"));
    for (uint32_t k = 0; k < DLG_DEV_SOUND_CATEGORIES; ++k) {
        EXPECT_EQ(SliderValue(CategorySlider(k)), 0) << k;
        EXPECT_EQ(Coded(CategorySlider(k) + 1), Literal(u"0")) << k;
    }

    // The dialog sits at the parent's corner, 404 x 720; rows of 24 from 24
    // down, category k in row 5 + k.
    Run(20);
    FramePoint at{};
    FrameSize size{};
    FrameGetPlacement(page, &at, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(size.w, DLG_DEV_SOUND_WIDTH);
    EXPECT_FLOAT_EQ(size.h, DLG_DEV_SOUND_HEIGHT);
    // Frame coordinates grow upwards, so a row's distance from the top is the client's upper edge
    // minus the row's upper edge. The expected tops are 24 + 24 * row: row 3 gives 96, the derived
    // texts in row 4 give 120, and category 22 in row 27 gives 672.
    const FrameRect client = FrameGetClientRect(page);
    struct Place {
        int32_t code;
        float x, top, width;
    } const places[] = {
        {0, 20, 24, 64},        {DLG_DEV_SOUND_ROLL_OFF, 84, 24, 256}, {ROLL_OFF_TEXT, 340, 24, 64},
        {DEF_TEXT, 340, 96, 64}, {DLG_DEV_SOUND_DEF_MIN, 20, 120, 192}, {DLG_DEV_SOUND_DEF_MAX, 212, 120, 192},
        {CategorySlider(0), 84, 144, 256}, {CategorySlider(22), 84, 672, 256},
    };
    for (const Place &p : places) {
        const FrameRect r = FrameGetFrameRect(Child(p.code));
        EXPECT_FLOAT_EQ(r.x0 - client.x0, p.x) << p.code;
        EXPECT_FLOAT_EQ(client.y1 - r.y1, p.top) << p.code;
        EXPECT_FLOAT_EQ(r.x1 - r.x0, p.width) << p.code;
        EXPECT_FLOAT_EQ(r.y1 - r.y0, 24) << p.code;
    }
}

TEST_F(DlgDevSoundTest, DistanceSlidersShowTheirValueUpdateTheDerivedTextsAndReachTheSoundManager) {
    OpenDialog();
    // The cases run in order on one dialog, so each starts from the values the earlier ones left.
    // Once the default distance is 1, a minimum of 30% gives 0.30; raising the minimum to 55% then
    // gives 0.55, and a maximum of 10000% gives 100.00.
    struct Case {
        int32_t slider, value;
        int32_t text;
        const char16_t *shown, *defMin, *defMax;
        float maxDistance;  // the manager's maximum distance: max scale x default distance x 12
    } const cases[] = {
        // Roll-off changes no derived text.
        {DLG_DEV_SOUND_ROLL_OFF, 250, ROLL_OFF_TEXT, u"2.50", u"DefMinDist: 27.00'", u"DefMaxDist: 1080.00'",
         12 * 1080},
        {DLG_DEV_SOUND_DEF_DIST, 1, DEF_TEXT, u"1'", u"DefMinDist: 0.30'", u"DefMaxDist: 12.00'", 12 * 12},
        {DLG_DEV_SOUND_MIN_DIST, 55, MIN_TEXT, u"55%", u"DefMinDist: 0.55'", u"DefMaxDist: 12.00'", 12 * 12},
        {DLG_DEV_SOUND_MAX_DIST, 10000, MAX_TEXT, u"10000%", u"DefMinDist: 0.55'", u"DefMaxDist: 100.00'",
         100 * 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slider);
        Slide(c.slider, c.value);
        EXPECT_EQ(Coded(c.text), Literal(c.shown));
        EXPECT_EQ(Coded(DLG_DEV_SOUND_DEF_MIN), Literal(c.defMin));
        EXPECT_EQ(Coded(DLG_DEV_SOUND_DEF_MAX), Literal(c.defMax));
        // The manager reports the distance squared. In the first case that is 12 * (90 * 12) =
        // 12960, squared.
        EXPECT_FLOAT_EQ(SndGetMaxDistanceSq(), c.maxDistance * c.maxDistance);
    }
}

TEST_F(DlgDevSoundTest, ReopeningKeepsTheDistancesAndPutsTheCategoriesBackAtZero) {
    OpenDialog();
    // Roll-off goes to the bottom of its range and the default distance to the top of its own, so
    // both ends must survive the reopening.
    Slide(DLG_DEV_SOUND_ROLL_OFF, 0);
    Slide(DLG_DEV_SOUND_DEF_DIST, 500);
    // A negative value also checks that the sign survives the trip through the slider messages.
    Slide(CategorySlider(3), -1200);
    EXPECT_EQ(Coded(CategorySlider(3) + 1), Literal(u"-1200"));
    EXPECT_EQ(DlgDevSoundGetCategoryValue(3), -1200);
    // Taken after the slides, when the manager's maximum is 12 * 500 * 12 = 72000. Reopening must
    // leave it there.
    const float kept = SndGetMaxDistanceSq();
    Close();

    OpenDialog();
    // Minimum and maximum were not moved, so with the kept default of 500 they give 500 * 30% =
    // 150 and 500 * 1200% = 6000.
    ExpectTexts(u"0.00", u"30%", u"1200%", u"500'", u"DefMinDist: 150.00'", u"DefMaxDist: 6000.00'");
    EXPECT_EQ(SliderValue(DLG_DEV_SOUND_DEF_DIST), 500);
    EXPECT_EQ(DlgDevSoundGetCategoryValue(3), 0);
    EXPECT_EQ(SliderValue(CategorySlider(3)), 0);
    EXPECT_EQ(Coded(CategorySlider(3) + 1), Literal(u"0"));
    // Opening applies nothing; the categories never reach the manager.
    EXPECT_FLOAT_EQ(SndGetMaxDistanceSq(), kept);
}

}  // namespace
