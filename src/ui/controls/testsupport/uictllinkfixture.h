// Link tests: the shell's address broadcast recorded by a hidden frame, in
// place of opening anything.
#pragma once
#include <string>
#include <vector>

#include "base/services/url.h"
#include "engine/frame/frapi.h"
#include "ui/dialog/testsupport/dlgoptfixture.h"
#include "ui/uidefs.h"

class UiCtlLinkTest : public DlgOptTest {
protected:
    void SetUp() override {
        DlgOptTest::SetUp();
        UrlSetLanguage(0);
        Opened().clear();
        FrameCreate(0, FRAME_STYLE_HIDDEN, 0x0BE4ED, OpenedProc, 0, nullptr);
    }
    // Addresses opened through the shell, in order.
    static std::vector<std::string> &Opened() {
        static std::vector<std::string> s_opened;
        return s_opened;
    }

private:
    static int32_t OpenedProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
        if (hdr->msgId == FRAME_MSG_CREATE)
            FrameRegisterMsg(hdr->frameId, UI_MSG_LAUNCH_URL);
        if (hdr->msgId == UI_MSG_LAUNCH_URL) {
            Opened().emplace_back(static_cast<const char *>(msg));
            return 0;
        }
        return FrameDefProc(hdr, msg, out);
    }
};
