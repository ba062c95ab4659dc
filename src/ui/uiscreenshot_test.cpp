/*
 * Drives a screenshot from naming to chat report against a real folder on disk, using empty files
 * to stand for earlier pictures. The tests check which number comes next, what a shot changes
 * between UiScreenshotBegin and UiScreenshotTake, and that Take puts it all back. Chat posts are
 * caught by a recorder that must exist before Take runs, since the report is sent from there.
 */
#include "ui/uiscreenshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "agentview/avprefs.h"
#include "comm/commcli.h"
#include "engine/frame/frapi.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/frame/testsupport/frsystest.h"
#include "engine/gr/grdev.h"
#include "engine/map/mapapi.h"
#include "engine/text/textapi.h"
#include "param/param.h"
#include "ui/testsupport/uiuserdatatest.h"
#include "ui/uidefs.h"

namespace {

class UiScreenshotTest : public UiUserDataTest {
protected:
    // Empty files do for naming.
    void Touch(const std::string &name) {
        // The folder is made at most once per test, and not in the fixture's setup, so the first
        // Next() of a test can prove that naming creates it.
        if (!m_made)
            std::system(("mkdir -p " + m_screens).c_str());
        m_made = true;
        close(open((m_screens + name).c_str(), O_CREAT | O_WRONLY, 0644));
    }
    // Returns just the file name, or an empty string when no name is left. The last 9 characters
    // are enough because "ks001.jpg" is exactly 9 long.
    std::string Next() {
        char16_t path[UI_SCREENSHOT_PATH_CHARS];
        if (!UiScreenshotMakeName(UI_SCREENSHOT_PATH_CHARS, path))
            return "";
        std::string name;
        for (const char16_t *c = path + std::char_traits<char16_t>::length(path) - 9; *c; ++c)
            name += char(*c);
        return name;
    }
    bool Exists(const std::string &name) {
        struct stat st;
        return stat((m_screens + name).c_str(), &st) == 0;
    }
    bool m_made = false;
};

TEST_F(UiScreenshotTest, NumbersFollowTheHighestAndFillGapsOnlyPast999) {
    EXPECT_EQ(Next(), "ks001.jpg");  // the folder is made
    Touch("ks007.jpg");
    EXPECT_EQ(Next(), "ks008.jpg");
    Touch("ksab1.jpg");  // not a number: reads as 0
    Touch("ks.jpg");
    EXPECT_EQ(Next(), "ks008.jpg");
    // The extension does not matter for numbering: a bitmap numbered 999 also ends the counting
    // up. With 1, 7 and 999 present the search restarts from the bottom and the first gap is 2.
    Touch("ks999.bmp");
    Touch("ks001.jpg");
    EXPECT_EQ(Next(), "ks002.jpg");
}

TEST_F(UiScreenshotTest, AllNumbersTakenPostsTheNoNameText) {
    ASSERT_TRUE(Start(64, 32));
    for (int n = 1; n <= 999; ++n) {
        char name[16];
        snprintf(name, sizeof(name), "ks%03d.jpg", n);
        Touch(name);
    }
    EXPECT_EQ(Next(), "");
    FrameTestRecorder recorder({UI_MSG_CHAT_POST}, sizeof(CommChatPost));
    MapPrefSet(1, 1);
    MapPrefSet(2, 1);
    AvPrefSet(0, 1);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_REDUCTION, 2);
    UiScreenshotBegin(1);
    // Had the second call saved the settings again, it would have stored the raised values, and
    // the checks for 1, 1, 1 and 2 after Take would fail.
    UiScreenshotBegin(1);  // one shot at a time
    EXPECT_EQ(MapPrefGet(2), 3u);
    EXPECT_EQ(AvPrefGet(0), 3u);
    EXPECT_EQ(GrDeviceGetMetric(nullptr, GR_METRIC_TEXTURE_REDUCTION), 0u);
    UiScreenshotTake();
    ASSERT_EQ(recorder.notices.size(), 1u);
    CommChatPost post;
    std::memcpy(&post, recorder.notices[0].bytes.data(), sizeof(post));
    EXPECT_EQ(post.channel, UI_SCREENSHOT_CHAT_CHANNEL);
    EXPECT_EQ(std::u16string(post.codedText), std::u16string(TextEncodeId(UI_SCREENSHOT_TEXT_NO_NAME)));
    // The detail is back as it was.
    EXPECT_EQ(MapPrefGet(1), 1u);
    EXPECT_EQ(MapPrefGet(2), 1u);
    EXPECT_EQ(AvPrefGet(0), 1u);
    EXPECT_EQ(GrDeviceGetMetric(nullptr, GR_METRIC_TEXTURE_REDUCTION), 2u);
    EXPECT_FALSE(UiScreenshotIsPending());
    // Take requires a pending shot; the one begun above is already used up.
    EXPECT_DEATH(UiScreenshotTake(), "s_waitComplete");
}

TEST_F(UiScreenshotTest, SavedShotIsReportedAndBmpFlagChangesTheExtension) {
    ASSERT_TRUE(Start(64, 32));
    FrameTestRecorder recorder({UI_MSG_CHAT_POST}, sizeof(CommChatPost));
    UiScreenshotBegin(0);
    EXPECT_FALSE(FrameIsUiShown());
    UiScreenshotTake();
    EXPECT_TRUE(FrameIsUiShown());
    EXPECT_TRUE(Exists("ks001.jpg"));
    ParamSetFlag(PARAM_BMP, 1);
    // The first shot left ks001.jpg on disk, so this one gets number 2, and the flag then turns
    // its extension into ".bmp".
    UiScreenshotBegin(1);
    UiScreenshotTake();
    EXPECT_TRUE(Exists("ks002.bmp"));
    EXPECT_FALSE(Exists("ks002.jpg"));
    ASSERT_EQ(recorder.notices.size(), 2u);
    CommChatPost post;
    std::memcpy(&post, recorder.notices[1].bytes.data(), sizeof(post));
    EXPECT_EQ(post.channel, UI_SCREENSHOT_CHAT_CHANNEL);
}

}  // namespace
