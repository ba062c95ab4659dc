/*
 * Clicks a link before and after changing its row and compares the opened pages with the URL
 * table's own answers.
 */
#include "ui/controls/uictlurl.h"

#include <string>
#include <vector>

#include "base/services/url.h"
#include "engine/controls/ctltextbtn.h"
#include "ui/controls/testsupport/uictllinkfixture.h"

namespace {

class UiCtlUrlTest : public UiCtlLinkTest {
protected:
    static std::string Page(uint32_t urlId) {
        char url[256];
        UrlGet(urlId, sizeof(url), url);
        return url;
    }
};

TEST_F(UiCtlUrlTest, UrlLinkOpensThePageOfItsRow) {
    const FrameId link = Make(UiCtlUrlProc, 0, {0, 0, 100, 20}, UI_CTL_URL_ROW_SUPPORT);
    FrameNotifyParent(link, CTLTEXTBTN_NOTIFY_CLICK, 0, 0);
    FrameSendMsg(link, UI_CTL_URL_MSG_SET_ROW, FrameMsgFromValue(25), nullptr);
    FrameNotifyParent(link, CTLTEXTBTN_NOTIFY_CLICK, 0, 0);
    // Row 13 holds URL id 17, and row 25, the last one, holds 51.
    EXPECT_EQ(Opened(), (std::vector<std::string>{Page(17), Page(51)}));
    // 26 is the first value past the table, so it has to stop at the row check.
    EXPECT_DEATH(FrameSendMsg(link, UI_CTL_URL_MSG_SET_ROW, FrameMsgFromValue(UI_CTL_URL_ROWS), nullptr),
                 "url < arrsize");
}

}  // namespace
