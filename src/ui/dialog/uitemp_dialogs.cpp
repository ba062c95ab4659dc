/*
 * Wraps one edit control that fills the frame and turns it into a name field. Messages 70 and 72
 * read the edit's text when asked, so no copy of the name is kept here, and focus given to the
 * frame is passed on to the edit. A change in the edit is reported to the parent as notification
 * 6.
 */
#include "ui/dialog/uitemp_dialogs.h"

#include "base/rtl/rtlstr.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frrect.h"
#include "net/gamelib/gmname.h"
#include "ui/neighbours/uinbctl.h"

namespace {
constexpr int32_t CHILD_EDIT = 1;
// Must stay well above the 19 characters allowed, so that a name that is too long is seen as such
// and not cut down to a valid one.
constexpr uint32_t NAME_UNITS = 33;
struct NameText {
    uint32_t maxUnits;
    char16_t *buffer;
};

// A name of 3 to 19 characters that normalisation leaves as typed.
int32_t IsValid(FrameId edit) {
    char16_t text[NAME_UNITS], normal[NAME_UNITS];
    CtlEditGetText(edit, text, NAME_UNITS);
    StrCopy(normal, text, NAME_UNITS);
    // A nonzero result means the name could not be normalised, and it is refused before any
    // comparison.
    if (GmNameNormalize(normal))
        return 0;
    const uint32_t n = StrLen(text);
    return n >= 3 && n <= 19 && !StrCmp(text, normal);
}
}  // namespace

int32_t UiNameCreatorProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The edit is 0 when the message has no frame or the child does not exist yet.
    const FrameId edit = hdr->frameId ? FrameGetChild(hdr->frameId, CHILD_EDIT) : 0;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE:
        FrameCreate(hdr->frameId, FRAME_STYLE_FILL_PARENT, CHILD_EDIT, UiCtlEditProc, 0, nullptr);
        return FrameDefProc(hdr, msg, out);
    case 70: {
        const auto *text = static_cast<const NameText *>(msg);
        CtlEditGetText(edit, text->buffer, text->maxUnits);
        return 0;
    }
    case 72:
        *static_cast<int32_t *>(out) = IsValid(edit);
        return 0;
    case FRAME_MSG_FOCUS:
        if (FrameMsgValue(msg) && edit)
            FrameSetFocus(edit);
        return FrameDefProc(hdr, msg, out);
    case FRAME_MSG_CHILD_NOTIFY:
        if (static_cast<const FrameMsgNotify *>(msg)->notifyCode == CTL_EDIT_NOTIFY_TEXT)
            FrameNotifyParent(hdr->frameId, 6, 0, 0);
        return 0;
    default:
        return FrameDefProc(hdr, msg, out);
    }
}
