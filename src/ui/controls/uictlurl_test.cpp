#include "ui/controls/uictlurl.h"

#include <string>
#include <vector>

#include "base/services/url.h"
#include "engine/controls/ctltextbtn.h"
#include "ui/dialog/testsupport/dlgoptfixture.h"

namespace {

// Addresses opened through the shell, as its broadcast carries them.
std::vector<std::string> s_opened;
int32_t OpenedProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        FrameRegisterMsg(hdr->frameId, UI_MSG_LAUNCH_URL);
    if (hdr->msgId == UI_MSG_LAUNCH_URL) {
        s_opened.emplace_back(static_cast<const char *>(msg));
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

class UiCtlUrlTest : public DlgOptTest {
protected:
    void SetUp() override {
        DlgOptTest::SetUp();
        UrlSetLanguage(0);
        s_opened.clear();
        FrameCreate(0, FRAME_STYLE_HIDDEN, 0x0BE4ED, OpenedProc, 0, nullptr);
    }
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
    EXPECT_EQ(s_opened, (std::vector<std::string>{Page(17), Page(51)}));
    EXPECT_DEATH(FrameSendMsg(link, UI_CTL_URL_MSG_SET_ROW, FrameMsgFromValue(UI_CTL_URL_ROWS), nullptr),
                 "url < arrsize");
}

}  // namespace
