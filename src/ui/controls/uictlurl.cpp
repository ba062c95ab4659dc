/*
 * Specialises the text button with a fixed table of labels and URL ids. The row arrives as the
 * create parameter, first to choose the label for the base class and then to be stored in the
 * class word, where a click finds it. Rows are checked on entry, so the click can index the table
 * directly.
 */
#include "ui/controls/uictlurl.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "ui/uidefs.h"

// The position is the row that callers pass, so order matters: row 13, the support row, is {17,
// 59044}. Different rows may share a label, as rows 0 and 5 do.
const UiCtlUrlInfo g_uiCtlUrlInfo[UI_CTL_URL_ROWS] = {
    {26, 40153}, {27, 13},    {28, 14},    {29, 16},    {30, 15},    {31, 40153}, {32, 13},
    {33, 89069}, {34, 16},    {35, 15},    {36, 15},    {4, 12},     {8, 31412},  {17, 59044},
    {40, 87515}, {41, 87516}, {42, 87517}, {43, 87518}, {44, 87519}, {45, 87520}, {46, 87521},
    {47, 87522}, {48, 87523}, {49, 87524}, {50, 87524}, {51, 87523},
};

namespace {

uint32_t CheckedRow(uintptr_t row) {
    // Checked at full pointer width before narrowing, so a large value cannot wrap round to a
    // valid row.
    ASSERTMSG(row < UI_CTL_URL_ROWS, "url < arrsize(s_urlInfo)");
    return uint32_t(row);
}

}  // namespace

int32_t UiCtlUrlProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        // Read from the create parameter because the class word is filled only by the create
        // message below.
        const uint32_t row = CheckedRow(base->createParam);
        *base->baseProc = CtlTextBtnProc;
        *base->baseParam = reinterpret_cast<uintptr_t>(TextEncodeId(g_uiCtlUrlInfo[row].textId));
        return 0;
    }
    case FRAME_MSG_CREATE:
        // The class's own word keeps the row.
        *hdr->param = CheckedRow(*static_cast<const uintptr_t *>(msg));
        return 0;
    case UI_CTL_URL_MSG_SET_ROW: {
        // Word and label change together, so the page opened stays the one named.
        const uint32_t row = CheckedRow(CtlMsgArg(msg));
        *hdr->param = row;
        CtlTextBtnSetCodedText(hdr->frameId, TextEncodeId(g_uiCtlUrlInfo[row].textId));
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->childId == hdr->frameId && n->notifyCode == FRAME_NOTIFY_EX)
            UiLaunchUrlId(g_uiCtlUrlInfo[*hdr->param].urlId);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
