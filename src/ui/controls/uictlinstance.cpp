/*
 * Turns frame messages into calls of CUiCtlInstance's handler methods. A table built at compile
 * time maps a message id to a slot number, and Dispatch switches on that number, casts the payload
 * to the handler's type and makes the call. UiCtlInstancePtr gets the object back from the message
 * header. Handlers return nothing and cannot stop a message: Dispatch passes it to FrameDefProc
 * afterwards and returns that result.
 */
#include "ui/controls/uictlinstance.h"

namespace {

// Handler slot per frame message id; 0xff calls no handler. Slots 7, 11 and
// 12 have no handler and no message.
constexpr uint8_t NO_SLOT = 0xff;
// Sets the table's size and the bound Dispatch checks. A mapped id above it would index past the
// array while the table is evaluated, which the compiler rejects.
constexpr uint32_t LAST_CRACKED_MSG = FRAME_MSG_RENDER_BEGIN;

constexpr auto MakeTable() {
    struct Table {
        uint8_t slot[LAST_CRACKED_MSG + 1];
    } t{};
    // The braces above leave zeros, and 0 is a real slot, OnPreRender. Without this loop the
    // unmapped messages would all end up there.
    for (uint8_t &s : t.slot)
        s = NO_SLOT;
    // These numbers have to match the case labels in Dispatch. FRAME_MSG_CREATE, for example, gets
    // 6, and case 6 calls OnCreate; changing one side alone sends the message to another handler
    // or to none.
    t.slot[FRAME_MSG_UPDATE] = 0;
    t.slot[FRAME_MSG_TICK] = 1;
    t.slot[FRAME_MSG_DRAW_RECT] = 2;
    t.slot[FRAME_MSG_CHAR] = 3;
    t.slot[FRAME_MSG_QUERY_CLOSE] = 4;
    t.slot[FRAME_MSG_PAINT] = 5;
    t.slot[FRAME_MSG_CREATE] = 6;
    t.slot[FRAME_MSG_DESTROY] = 8;
    t.slot[FRAME_MSG_ENABLE] = 9;
    t.slot[FRAME_MSG_GET_INSETS] = 10;
    t.slot[FRAME_MSG_KEY_DOWN] = 13;
    t.slot[FRAME_MSG_KEY_REMAP] = 14;
    t.slot[FRAME_MSG_LANGUAGE] = 15;
    t.slot[FRAME_MSG_MOUSE_DOWN] = 16;
    t.slot[FRAME_MSG_MOUSE_OVER] = 17;
    t.slot[FRAME_MSG_MOUSE_MOVE] = 18;
    t.slot[FRAME_MSG_MOUSE_UP] = 19;
    t.slot[FRAME_MSG_CLIENT_MSG] = 20;
    t.slot[FRAME_MSG_CHILD_NOTIFY] = 21;
    t.slot[FRAME_MSG_NOTIFY] = 22;
    t.slot[FRAME_MSG_MOVED] = 23;
    t.slot[FRAME_MSG_RENDER_BEGIN] = 24;
    t.slot[FRAME_MSG_RENDER] = 25;
    t.slot[FRAME_MSG_SHOW] = 26;
    t.slot[FRAME_MSG_SIZE] = 27;
    t.slot[FRAME_MSG_MEASURE] = 28;
    t.slot[FRAME_MSG_TEXT] = 29;
    t.slot[FRAME_MSG_TIMER] = 30;
    return t;
}

constexpr auto s_slots = MakeTable();

}  // namespace

// The handlers here do nothing, so a message nobody handles just goes on to FrameDefProc. Those
// that take an output pointer leave it untouched, and the base's answer stands.
void CUiCtlInstance::OnPreRender(const FrameMsgUpdate *) {}
void CUiCtlInstance::OnTick(const FrameMsgTick *) {}
void CUiCtlInstance::OnDrawContent(const FrameMsgDrawRect *) {}
void CUiCtlInstance::OnChar(const FrameMsgKey *) {}
void CUiCtlInstance::OnQueryClose(int32_t *) {}
void CUiCtlInstance::OnRebuildContent(const FrameMsgPaint *) {}
void CUiCtlInstance::OnCreate(const void *) {}
void CUiCtlInstance::OnDestroy() {}
void CUiCtlInstance::OnEnable(const void *) {}
void CUiCtlInstance::OnGetInsets(FrameRect *) {}
void CUiCtlInstance::OnKeyDown(const FrameMsgKey *) {}
void CUiCtlInstance::OnKeyRemap() {}
void CUiCtlInstance::OnLanguageChange(const FrameMsgLanguage *) {}
void CUiCtlInstance::OnMouseDown(const FrameMsgMouse *) {}
void CUiCtlInstance::OnMouseOver(const void *) {}
void CUiCtlInstance::OnMouseMove(const FrameMsgMouse *) {}
void CUiCtlInstance::OnMouseUp(const FrameMsgMouse *) {}
void CUiCtlInstance::OnServerMsg(const FrameMsgClientMsg *) {}
void CUiCtlInstance::OnNotify(const FrameMsgNotify *) {}
void CUiCtlInstance::OnNotifySelf(const FrameMsgNotify *, int32_t *) {}
void CUiCtlInstance::OnPlacementChange(const FrameMsgMoved *) {}
void CUiCtlInstance::OnRender(const FrameMsgRenderBegin *) {}
void CUiCtlInstance::OnCustomRender(const FrameMsgRender *) {}
void CUiCtlInstance::OnShow(const void *) {}
void CUiCtlInstance::OnLayout(const FrameMsgSize *) {}
void CUiCtlInstance::OnMeasure(const FrameMsgMeasure *) {}
void CUiCtlInstance::OnTextDecoded(const FrameMsgText *) {}
void CUiCtlInstance::OnTimer(const FrameMsgTimer *) {}

// The header's param points to the place where the instance pointer is kept, so there are two
// checks: that the place exists and that an instance has been stored in it. The cast adjusts
// nothing, so the stored value must be the address of the CUiCtlInstance part of the object, which
// matters for a class with several bases.
CUiCtlInstance *UiCtlInstancePtr(const FrameMsgHdr *hdr) {
    ASSERTMSG(hdr->param, "hdr.param");
    auto *ptr = reinterpret_cast<CUiCtlInstance *>(*hdr->param);
    ASSERTMSG(ptr, "ptr");
    return ptr;
}

int32_t CUiCtlInstance::Dispatch(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The range check comes before the lookup because ids past LAST_CRACKED_MSG have no table
    // entry. They get NO_SLOT, fall to the default case and reach only the base.
    const uint8_t slot = hdr->msgId <= LAST_CRACKED_MSG ? s_slots.slot[hdr->msgId] : NO_SLOT;
    switch (slot) {
    case 0: OnPreRender(static_cast<const FrameMsgUpdate *>(msg)); break;
    case 1: OnTick(static_cast<const FrameMsgTick *>(msg)); break;
    case 2: OnDrawContent(static_cast<const FrameMsgDrawRect *>(msg)); break;
    case 3: OnChar(static_cast<const FrameMsgKey *>(msg)); break;
    // Answers go out through the out pointer, so this case and case 10 pass it in place of the
    // message; case 22 passes both.
    case 4: OnQueryClose(static_cast<int32_t *>(out)); break;
    case 5: OnRebuildContent(static_cast<const FrameMsgPaint *>(msg)); break;
    case 6: OnCreate(msg); break;
    case 8: OnDestroy(); break;
    case 9: OnEnable(msg); break;
    case 10: OnGetInsets(static_cast<FrameRect *>(out)); break;
    case 13: OnKeyDown(static_cast<const FrameMsgKey *>(msg)); break;
    case 14: OnKeyRemap(); break;
    case 15: OnLanguageChange(static_cast<const FrameMsgLanguage *>(msg)); break;
    case 16: OnMouseDown(static_cast<const FrameMsgMouse *>(msg)); break;
    case 17: OnMouseOver(msg); break;
    case 18: OnMouseMove(static_cast<const FrameMsgMouse *>(msg)); break;
    case 19: OnMouseUp(static_cast<const FrameMsgMouse *>(msg)); break;
    case 20: OnServerMsg(static_cast<const FrameMsgClientMsg *>(msg)); break;
    case 21: OnNotify(static_cast<const FrameMsgNotify *>(msg)); break;
    case 22: OnNotifySelf(static_cast<const FrameMsgNotify *>(msg), static_cast<int32_t *>(out)); break;
    case 23: OnPlacementChange(static_cast<const FrameMsgMoved *>(msg)); break;
    case 24: OnRender(static_cast<const FrameMsgRenderBegin *>(msg)); break;
    case 25: OnCustomRender(static_cast<const FrameMsgRender *>(msg)); break;
    case 26: OnShow(msg); break;
    case 27: OnLayout(static_cast<const FrameMsgSize *>(msg)); break;
    case 28: OnMeasure(static_cast<const FrameMsgMeasure *>(msg)); break;
    case 29: OnTextDecoded(static_cast<const FrameMsgText *>(msg)); break;
    case 30: OnTimer(static_cast<const FrameMsgTimer *>(msg)); break;
    default: break;
    }
    // The base runs after the handler and gets the same out pointer, so it can overwrite an answer
    // the handler has put there.
    return FrameDefProc(hdr, msg, out);
}
