/*
 * Records what the account dialogs ask of the network client and what they tell their parent, so
 * tests can check both. SetUp installs a request hook that turns each call into a line of text,
 * and wraps the frame class hook to catch chosen notifications sent to the parent. Tests click a
 * button, take the recorded requests and send a reply as a client message. TearDown removes the
 * request hook and clears the account name.
 */
#include "ui/account/testsupport/actdlgtest.h"

#include <algorithm>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "net/cli/gcapi.h"

namespace {
std::vector<std::string> s_requests;

// Null texts are left out of the line: a call X with the texts a and null and the value 1 becomes
// "X(a, 1)".
void OnRequest(const char *call, const char16_t *text1, const char16_t *text2, uint32_t value) {
    std::string line = std::string(call) + "(";
    if (text1)
        line += CtlTestNarrow(text1) + ", ";
    if (text2)
        line += CtlTestNarrow(text2) + ", ";
    s_requests.push_back(line + std::to_string(value) + ")");
}
}  // namespace

void ActDlgTest::SetUp() {
    CtlTest::SetUp();
    s_requests.clear();
    GcApiTestSetRequestHook(OnRequest);
    // The previous hook is kept by value and still gets each message, so listening changes nothing
    // for the frames.
    auto inner = FrameTestGetClass(0).hook;
    FrameTestGetClass(0).hook = [this, inner](const FrameMsgHdr *hdr, const void *msg, void *out) {
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && hdr->frameId == parent) {
            const auto *n = static_cast<const FrameMsgNotify *>(msg);
            if (std::find(textCodes.begin(), textCodes.end(), n->notifyCode) != textCodes.end())
                heardTexts.push_back(n->param1 ? reinterpret_cast<const char16_t *>(n->param1) : u"<null>");
        }
        return inner(hdr, msg, out);
    };
}

void ActDlgTest::TearDown() {
    GcApiTestSetRequestHook(nullptr);
    GcApiTestSetAccountName(u"");
    s_requests.clear();
    CtlTest::TearDown();
}

// Empties the list as it returns it, so a second call gives only newer requests.
std::vector<std::string> ActDlgTest::TakeRequests() {
    return std::exchange(s_requests, {});
}

void ActDlgTest::Click(FrameId dlg, int32_t code) {
    FrameSendMsg(FrameGetChild(dlg, code), CTLBTN_MSG_CLICK, nullptr, nullptr);
}

std::u16string ActTestBoxText(FrameId holder) {
    TArray<char16_t> coded;
    CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(FrameGetChild(holder, 0), DLG_MSG_CODE_TEXT)), &coded);
    // Drops one trailing terminator if there is one. An empty array skips the look at its last
    // element.
    return std::u16string(coded.Ptr(), coded.Count() && !*coded.Top() ? coded.Count() - 1 : coded.Count());
}

void ActTestReply(uint32_t code, const void *data, uint32_t bytes) {
    const FrameMsgClientMsg msg{code, 0, bytes, data};
    FrameBroadcastSystemMsg(FRAME_MSG_CLIENT_MSG, &msg, nullptr);
}
