/*
 * Adds a fade to the text class: mouse-over changes and the watch message both end in Follow,
 * which compares the mouse position with the watched sibling and starts a fade when the answer
 * changes. The state lives in a per-frame instance made on create and freed on destroy, and the
 * remaining messages go on to the default handling.
 */
#include "ui/controls/uictltextshy.h"

#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"

namespace {

inline constexpr float FADE_OUT_SECONDS = 0.2f;
inline constexpr float FADE_IN_SECONDS = 0.6f;

struct TextShy {
    FrameId frameId;
    int32_t watched = -1;
    bool shy = false;
};

// Fades when the mouse moves into or out of the watched sibling's subtree.
void Follow(TextShy *text, FrameId under) {
    const FrameId parent = FrameGetParent(text->frameId);
    // With a negative code or no parent there is no sibling, so over is false and a text that had
    // faded comes back.
    const FrameId sibling = text->watched >= 0 && parent ? FrameGetChild(parent, text->watched) : 0;
    const bool over = sibling && under && FrameIsAncestor(sibling, under);
    // Only a change of state starts a fade; moving between frames inside the sibling does not
    // restart it.
    if (over == text->shy)
        return;
    text->shy = over;
    if (over)
        FrameFade(text->frameId, 1, UI_CTL_TEXT_SHY_OPACITY, FADE_OUT_SECONDS, FRAME_FADE_FROM_SOURCE);
    else
        FrameFade(text->frameId, UI_CTL_TEXT_SHY_OPACITY, 1, FADE_IN_SECONDS, FRAME_FADE_FROM_SOURCE);
}

}  // namespace

int32_t UiCtlTextShyProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlTextProc;
        return 0;
    case FRAME_MSG_CREATE:
        CtlInstanceCreate<TextShy>(hdr, id);
        // The mouse is over the sibling rather than this text when it matters, so the text
        // registers for the change message itself.
        FrameRegisterMsg(id, FRAME_MSG_MOUSE_OVER_CHANGED);
        break;
    case FRAME_MSG_DESTROY:
        if (hdr->param && *hdr->param)
            CtlInstanceFree(hdr, CtlInstanceGet<TextShy>(hdr));
        break;
    case FRAME_MSG_MOUSE_OVER_CHANGED:
        if (hdr->param && *hdr->param)
            Follow(CtlInstanceGet<TextShy>(hdr), static_cast<const FrameMsgMouseOverChanged *>(msg)->newId);
        break;
    case UI_CTL_TEXT_SHY_MSG_WATCH:
        if (hdr->param && *hdr->param) {
            TextShy *text = CtlInstanceGet<TextShy>(hdr);
            text->watched = int32_t(CtlMsgArg(msg));
            // Compares with the present mouse position at once: the mouse may already rest on the
            // new sibling, or may have left the picture because the code is now -1.
            Follow(text, FrameGetMouseOver());
        }
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
