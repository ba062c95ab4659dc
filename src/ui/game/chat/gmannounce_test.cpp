/*
 * Opens the announcement dialog under the root frame and reads back the coded text its page holds.
 * One test covers a valid text and the frame classes around it, the other a malformed text and a
 * null parameter.
 */
#include "ui/game/chat/gmannounce.h"

#include <gtest/gtest.h>

#include <string>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/text/textapi.h"

namespace {

class GmAnnounceTest : public FrameTest {
protected:
    FrameId Open(const char16_t *coded) {
        return FrameCreate(FrameGetRoot(), 0x20, 25, GmAnnouncementProc, reinterpret_cast<uintptr_t>(coded),
                           u"Announcement");
    }
    // Drops one trailing zero from the array when there is one, so the result compares equal to
    // the encoded string.
    static std::u16string Shown(FrameId dialog) {
        const FrameId page = CtlViewGetPage(FrameGetChild(dialog, GM_ANNOUNCE_CHILD_VIEW));
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(page, &coded);
        return std::u16string(coded.Ptr(), coded.Count() && !*coded.Top() ? coded.Count() - 1 : coded.Count());
    }
};

TEST_F(GmAnnounceTest, ShowsTheCodedTextInAScrollView) {
    const std::u16string coded = TextEncode(823, TEXT_PARAM_STR1, u"Servers restart at noon", TEXT_PARAM_NONE);
    const FrameId dialog = Open(coded.c_str());
    ASSERT_NE(dialog, 0u);
    EXPECT_TRUE(FrameHasClass(dialog, CtlDefDlgProc));
    const FrameId view = FrameGetChild(dialog, GM_ANNOUNCE_CHILD_VIEW);
    ASSERT_NE(view, 0u);
    EXPECT_EQ(FrameTestStyles(view, GM_ANNOUNCE_VIEW_STYLE), GM_ANNOUNCE_VIEW_STYLE);
    EXPECT_TRUE(FrameHasClass(CtlViewGetPage(view), CtlTextMlProc));
    EXPECT_EQ(Shown(dialog), coded);
}

TEST_F(GmAnnounceTest, AMalformedTextShowsNothingAndIsLogged) {
    // The queue is created before the dialog so that it catches the line logged during creation.
    HLogQueue log = LogQueueCreate(0);
    // The literal is split because a, b and c are hex digits and would otherwise be read as part
    // of the escape.
    const FrameId dialog = Open(u"\x0005" u"abc");
    ASSERT_NE(dialog, 0u);
    EXPECT_TRUE(Shown(dialog).empty());
    int severity = 0;
    EXPECT_NE(LogQueueRead(log, &severity), nullptr);
    LogQueueDestroy(log);
    EXPECT_DEATH(Open(nullptr), "msg.createParam");
}

}  // namespace
