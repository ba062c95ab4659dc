// Handler objects of the game's windows: a frame procedure made from one
// template per class owns an object derived from CUiCtlInstance for the
// frame's life, and Dispatch turns each frame message into one call of a
// virtual handler. A class overrides only the handlers it needs; the
// frame's lower classes (FrameDefProc) always run after the handler.
//
// Messages a class must answer alone (its own class messages from 70 up,
// or a system message whose result or out record it must decide) it
// answers in a procedure of its own before calling UiCtlInstanceProc<T>;
// such a message reaches neither a handler nor FrameDefProc.
#pragma once
#include <cstdint>
#include <new>

#include "base/os/osmem.h"
#include "base/os/exe/errdump/ederror.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frmsg.h"

class CUiCtlInstance {
public:
    CUiCtlInstance(const CUiCtlInstance &) = delete;
    CUiCtlInstance &operator=(const CUiCtlInstance &) = delete;

    // Slots in the order of the cracker's table. Each default does nothing.
    virtual void OnPreRender(const FrameMsgUpdate *msg);                 // 60
    virtual void OnTick(const FrameMsgTick *msg);                        // 61
    virtual void OnDrawContent(const FrameMsgDrawRect *msg);             // 1
    virtual void OnChar(const FrameMsgKey *msg);                         // 3
    virtual void OnQueryClose(int32_t *breakClose);                      // 7
    virtual void OnRebuildContent(const FrameMsgPaint *msg);             // 8
    virtual void OnCreate(const void *msg);                              // 9: first field the create param
    virtual void OnDestroy();                                            // 11
    virtual void OnEnable(const void *msg);                              // 12: FrameMsgValue
    virtual void OnGetInsets(FrameRect *insets);                         // 19
    virtual void OnKeyDown(const FrameMsgKey *msg);                      // 30
    virtual void OnKeyRemap();                                           // 63
    virtual void OnLanguageChange(const FrameMsgLanguage *msg);          // 64
    virtual void OnMouseDown(const FrameMsgMouse *msg);                  // 34
    virtual void OnMouseOver(const void *msg);                           // 35: FrameMsgValue, 1 entered
    virtual void OnMouseMove(const FrameMsgMouse *msg);                  // 42
    virtual void OnMouseUp(const FrameMsgMouse *msg);                    // 44
    virtual void OnServerMsg(const FrameMsgClientMsg *msg);              // 66
    virtual void OnNotify(const FrameMsgNotify *msg);                    // 46: a child's
    virtual void OnNotifySelf(const FrameMsgNotify *msg, int32_t *stop); // 47: its own
    virtual void OnPlacementChange(const FrameMsgMoved *msg);            // 48
    virtual void OnRender(const FrameMsgRenderBegin *msg);               // 67
    virtual void OnCustomRender(const FrameMsgRender *msg);              // 49
    virtual void OnShow(const void *msg);                                // 50: FrameMsgValue, 1 shown
    virtual void OnLayout(const FrameMsgSize *msg);                      // 51
    virtual void OnMeasure(const FrameMsgMeasure *msg);                  // 52
    virtual void OnTextDecoded(const FrameMsgText *msg);                 // 54
    virtual void OnTimer(const FrameMsgTimer *msg);                      // 55

    // Calls the handler of hdr->msgId (if any), then FrameDefProc, whose
    // result it returns.
    int32_t Dispatch(const FrameMsgHdr *hdr, const void *msg, void *out);

    FrameId ThisFrame() const { return m_frameId; }

    FrameId m_frameId = 0;

protected:
    CUiCtlInstance() = default;
    // Objects are deleted only by their class procedure, with their own type.
    ~CUiCtlInstance() = default;
};

// The object of the frame; asserts the header has an instance slot and the
// slot an object.
CUiCtlInstance *UiCtlInstancePtr(const FrameMsgHdr *hdr);
template <class T>
T *UiCtlInstancePtr(const FrameMsgHdr *hdr) {
    return static_cast<T *>(UiCtlInstancePtr(hdr));
}

// The frame procedure of handler class T.
template <class T>
int32_t UiCtlInstanceProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        ASSERTMSG(hdr->param, "hdr.param");
        ASSERTMSG(!*hdr->param, "!*hdr.param");
        T *object = new (MEMALLOC(sizeof(T))) T();
        *hdr->param = reinterpret_cast<uintptr_t>(static_cast<CUiCtlInstance *>(object));
        UiCtlInstancePtr(hdr)->m_frameId = hdr->frameId;
    }
    int32_t result = 0;
    if (hdr->param && *hdr->param)
        result = reinterpret_cast<CUiCtlInstance *>(*hdr->param)->Dispatch(hdr, msg, out);
    if (hdr->msgId == FRAME_MSG_DESTROY) {
        T *object = UiCtlInstancePtr<T>(hdr);
        object->T::~T();  // the exact type the template made
        MemFree(object);
        *hdr->param = 0;
    }
    return result;
}

// Messages from here up are broadcasts: a registered frame hears them
// whatever it is, so none goes to its lower classes.
inline constexpr uint32_t UI_CTL_INSTANCE_BROADCAST_FIRST = 0x10000000;

// A broadcast goes to the object's OnBroadcast while the object lives; true
// when msgId is one (the frame procedure then answers 1).
template <class T>
bool UiCtlInstanceTakeBroadcast(const FrameMsgHdr *hdr, const void *msg) {
    if (hdr->msgId < UI_CTL_INSTANCE_BROADCAST_FIRST)
        return false;
    if (hdr->param && *hdr->param)
        UiCtlInstancePtr<T>(hdr)->OnBroadcast(hdr->msgId, msg);
    return true;
}

// The frame procedure of handler class T that hears broadcasts.
template <class T>
int32_t UiCtlInstanceBroadcastProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (UiCtlInstanceTakeBroadcast<T>(hdr, msg))
        return 1;
    return UiCtlInstanceProc<T>(hdr, msg, out);
}

// The frame procedure of handler class T whose object answers messages of
// its own first, while it lives. T::Message(msgId, msg) or (msgId, msg, out)
// is non-zero when it answered, and the procedure answers `answered`; or
// T::Message(msgId, msg, out, &result) is true when it answered, with the
// result. Create, destroy and the rest go to UiCtlInstanceProc<T>.
template <class T, int32_t answered = 0>
int32_t UiCtlInstanceOwnMsgProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->param && *hdr->param && hdr->msgId != FRAME_MSG_CREATE && hdr->msgId != FRAME_MSG_DESTROY) {
        T *self = UiCtlInstancePtr<T>(hdr);
        int32_t result = answered;
        if constexpr (requires { self->Message(hdr->msgId, msg, out, &result); }) {
            if (self->Message(hdr->msgId, msg, out, &result))
                return result;
        } else if constexpr (requires { self->Message(hdr->msgId, msg, out); }) {
            if (self->Message(hdr->msgId, msg, out))
                return answered;
        } else if (self->Message(hdr->msgId, msg)) {
            return answered;
        }
    }
    return UiCtlInstanceProc<T>(hdr, msg, out);
}
