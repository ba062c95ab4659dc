/*
 * Turns an edit control into a field that captures one key press. A key-down either goes on to the
 * base edit or is reported to the parent at once, while the key's name is requested as a decode
 * and comes back as a text message that fills the field. Character messages are swallowed, so
 * typing adds no text of its own.
 */
#include "ui/loading/uikeycapture.h"

#include "const/programmer/constkey.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frtext.h"
#include "ui/controls/uictlbtn.h"

namespace {

constexpr uint32_t KEY_BACKSPACE = 18;
constexpr uint32_t KEY_IGNORED = 116;
// Keys the field takes before anyone else while it has the focus.
constexpr uint32_t KEY_TAKEN_FIRST = 32;
constexpr uint32_t KEY_TAKEN_LAST = 43;

void RegisterKeys(FrameId frameId, bool focus) {
    // Both directions walk the same keys with the same flags, so losing the focus undoes what
    // gaining it registered.
    auto apply = focus ? FrameRegisterKey : FrameUnregisterKey;
    apply(frameId, CTL_KEY_ESCAPE, FRAME_KEY_BEATS_FOCUS);
    for (uint32_t key = KEY_TAKEN_FIRST; key <= KEY_TAKEN_LAST; ++key)
        apply(frameId, key, FRAME_KEY_ANY_MODIFIERS);
}

// True when the key goes on to the edit.
bool OnKeyDown(FrameId frameId, uint32_t key) {
    // An empty field captures escape, enter and tab as keys; with a text they keep their usual
    // meaning in the edit.
    const bool hasText = CtlEditGetTextLength(frameId) != 0;
    if ((key == CTL_KEY_ESCAPE || key == CTL_KEY_ENTER || key == CTL_KEY_TAB) && hasText)
        return true;
    if (key == KEY_IGNORED)
        return false;
    // Without a text this is skipped and backspace is reported below as key 18, so a second press
    // after clearing binds backspace itself.
    if (key == KEY_BACKSPACE && hasText) {
        CtlEditSetText(frameId, u"");
        FrameNotifyParent(frameId, UI_KEY_CAPTURE_NOTIFY_KEY, -1, 0);
        return false;
    }
    FrameDecodeText(frameId, ConstKeyGetName(key), UI_KEY_CAPTURE_DECODE_NAME);
    FrameNotifyParent(frameId, UI_KEY_CAPTURE_NOTIFY_KEY, intptr_t(key), 0);
    return false;
}

}  // namespace

int32_t UiKeyCaptureProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = UiCtlEditProc;
        return 0;
    case FRAME_MSG_CHAR:
        return 0;
    case FRAME_MSG_KEY_DOWN:
        if (!OnKeyDown(id, static_cast<const FrameMsgKey *>(msg)->code))
            return 0;
        break;
    case FRAME_MSG_FOCUS:
        RegisterKeys(id, FrameMsgValue(msg) != 0);
        break;
    case FRAME_MSG_TEXT: {
        const auto *text = static_cast<const FrameMsgText *>(msg);
        // Other decodes, such as the edit's hint, must still reach the base class.
        if (text->param != UI_KEY_CAPTURE_DECODE_NAME)
            break;
        CtlEditSetText(id, text->text);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
