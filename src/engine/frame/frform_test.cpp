/*
 * Checks that forms place child controls correctly and that bad form files are reported in the
 * log. A test writes a temporary form file, loads it, binds a form to a parent frame and compares
 * the children's rectangles after a layout update. The fixture holds a log queue for the length of
 * each test. Reading the queue empties it, so each check sees just the lines logged since the
 * previous one.
 */
#include "engine/frame/frform.h"

#include "base/rtl/rtllog.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/frame/testsupport/frformwrite.h"

#include <string>

namespace {

class FrameFormTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        m_log = LogQueueCreate(0);
    }
    void TearDown() override {
        LogQueueDestroy(m_log);
        FrameTest::TearDown();
    }
    // Drains the queue and keeps the lines containing "orm", which matches both "Form" and "form"
    // and leaves out unrelated logging. Characters are cut to one byte, so comparisons suit ASCII
    // text.
    std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        int severity = 0;
        while (const char16_t *line = LogQueueRead(m_log, &severity)) {
            std::string s;
            for (const char16_t *c = line; *c; ++c)
                s += char(*c);
            if (s.find("orm") != std::string::npos)
                lines.push_back(s);
        }
        return lines;
    }
    FrameId Child(FrameId parent, const char16_t *name) {
        return FrameCreate(parent, 0, 0, nullptr, 0, name);
    }
    HLogQueue m_log = nullptr;
};

// The parent is 200 wider and 100 higher than the 400 x 300 design, so each anchor combination
// gives a different result. Mixed case in "rt", "bottom" and "DIALOG" checks that anchor letters,
// control names and form names match regardless of case.
TEST_F(FrameFormTest, ControlsFollowTheirAnchorsInALargerParent) {
    const std::u16string path = FrameTestFormPath("anchors");
    ASSERT_TRUE(DataFormWrite(
        path, {{u"Dialog",
                u"400,300",
                {{u"Left", {u"10", u"20", u"80", u"30", u"LT"}},
                 {u"Right", {u"300", u"20", u"80", u"30", u"rt"}},
                 {u"Stretch", {u"10", u"20", u"0x50", u"30", u"LRT"}},
                 {u"Centre", {u"200", u"20", u"80", u"30", u"Tx"}},
                 {u"Bottom", {u"10", u"250", u"80", u"30", u"LB", u"90", u"35"}}}}}));
    FrameLoadFormFile(path.c_str());
    const FrameId parent = FrameCreate(0, 0, 0, nullptr, 0, nullptr);
    FrameSetRect(parent, {0, 0}, {600, 400});
    const FrameId left = Child(parent, u"Left"), right = Child(parent, u"Right"), stretch = Child(parent, u"Stretch"),
                  centre = Child(parent, u"Centre"), bottom = Child(parent, u"bottom");
    FrameSetForm(parent, u"DIALOG");
    const FrameId late = Child(parent, u"Left");  // made after binding: unbound
    FrameSetRect(late, {1, 2}, {3, 4});
    FrameLayoutUpdate();
    // Design y counts down from the top, while frame rectangles count up from the bottom: a
    // control at y 20 has its top edge y1 at 400 - 20 = 380. Right moves by the full extra width,
    // 300 + 200 = 500. Stretch keeps both margins and grows from 80 (0x50) to 280. Centre, with
    // neither L nor R, moves by 100, half the extra width.
    struct Case {
        FrameId frame;
        float x0, y1, w, h;
    } cases[] = {
        // Bottom keeps its design margin of 20 below it (300 - 250 - 30) at its default size 90 x 35.
        {left, 10, 380, 80, 30},    {right, 500, 380, 80, 30},  {stretch, 10, 380, 280, 30},
        {centre, 300, 380, 80, 30}, {bottom, 10, 55, 90, 35},   {late, 1, 6, 3, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frame);
        const FrameRect r = FrameGetFrameRect(c.frame);
        EXPECT_EQ(r.x0, c.x0);
        EXPECT_EQ(r.y1, c.y1);
        EXPECT_EQ(r.x1 - r.x0, c.w);
        EXPECT_EQ(r.y1 - r.y0, c.h);
    }
    // The unknown anchor letter x in Centre must not be reported either.
    EXPECT_TRUE(LogLines().empty());
    std::remove(std::string(path.begin(), path.end()).c_str());
}

TEST_F(FrameFormTest, DuplicatesAndMissingDesignSizesAreLogged) {
    const std::u16string path = FrameTestFormPath("dups");
    // With an empty DefSize the distance to the right and bottom edges is unknown, so the anchors
    // B and R each cause a log line.
    ASSERT_TRUE(DataFormWrite(path, {{u"Plain", u"", {{u"Free", {u"1", u"2", u"3", u"4", u"BR"}}}}}));
    FrameLoadFormFile(path.c_str());
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "Control 'Free' in form 'Plain' requires a non-zero 'DefSize' width value",
                              "Control 'Free' in form 'Plain' requires a non-zero 'DefSize' height value"}));
    // Loading the same file again reports the form as a duplicate and does not repeat the two
    // control messages.
    FrameLoadFormFile(path.c_str());
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{"Frame: Form 'Plain' hashes to same value as an existing form."}));
    // A built-in form of a name already loaded only binds.
    const FrameFormControl builtIn{7, 5, 5, 10, 10, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0};
    const int32_t defSize[2] = {100, 100};
    const FrameId parent = FrameCreate(0, 0, 0, nullptr, 0, nullptr);
    FrameRegisterForm(parent, u"plain", defSize, 1, &builtIn);
    // This child has no name; its child code 7 ties it to builtIn. It must exist before the next
    // call, which registers "Coded" and binds the parent to it in one step.
    const FrameId coded = FrameCreate(parent, 0, 7, nullptr, 0, nullptr);
    FrameRegisterForm(parent, u"Coded", defSize, 1, &builtIn);
    FrameSetRect(parent, {0, 0}, {100, 100});
    FrameLayoutUpdate();
    EXPECT_EQ(FrameGetFrameRect(coded).x0, 5);
    EXPECT_EQ(FrameGetFrameRect(coded).y1, 95);
    std::remove(std::string(path.begin(), path.end()).c_str());
}

TEST_F(FrameFormTest, UnreadableOrDamagedFilesFailWithALogLine) {
    const std::u16string missing = FrameTestFormPath("missing");
    const std::u16string damaged = FrameTestFormPath("damaged");
    // The length is passed explicitly because the data contains zero bytes, where a string length
    // would stop.
    ASSERT_TRUE(DataFileWrite(damaged, "\xFF\xFE\x00\xD8\x00", 5));
    for (const std::u16string &path : {missing, damaged}) {
        FrameLoadFormFile(path.c_str());
        const std::vector<std::string> lines = LogLines();
        // Must be an ASSERT, since back() on an empty vector is undefined.
        ASSERT_FALSE(lines.empty());
        // Looks at the last line alone, so more detailed messages may come before it.
        EXPECT_EQ(lines.back(), "Frame: Failed to load form file " + std::string(path.begin(), path.end()));
    }
    std::remove(std::string(damaged.begin(), damaged.end()).c_str());
}

}  // namespace
