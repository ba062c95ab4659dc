// How engine-style controls keep their state: one object in the frame's
// class instance word, holding a one-slot hook table, the frame id and a
// row/column layout of the children, followed by the class's fields. Every
// message, handled by the class or not, ends in FrameDefProc, so the lower
// classes of the frame always see it.
#pragma once
#include <cstdint>

#include "base/os/exe/errdump/ederror.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctllayout.h"
#include "engine/frame/frapi.h"

// Fills every one-argument hook nobody overrides: does nothing.
void UiCtlInstanceDefault(const void *arg);

class CUiEngineCtl {
public:
    explicit CUiEngineCtl(FrameId frameId) : m_frameId(frameId) {}
    virtual ~CUiEngineCtl() = default;
    CUiEngineCtl(const CUiEngineCtl &) = delete;
    CUiEngineCtl &operator=(const CUiEngineCtl &) = delete;
    // Called once, right after the class's own creation, with the layout.
    virtual void OnLayoutReady(Ui::CLayout *layout) { UiCtlInstanceDefault(layout); }

    FrameId m_frameId;
    Ui::CLayout m_layout;
};

// The engine control instance in the frame's instance word (which must
// exist and be set).
template <class T = CUiEngineCtl>
T *Ptr(const FrameMsgHdr *hdr) {
    ASSERTMSG(hdr->param, "hdr.param");
    ASSERTMSG(*hdr->param, "*hdr.param");
    return static_cast<T *>(reinterpret_cast<CUiEngineCtl *>(*hdr->param));
}

// FRAME_MSG_CREATE, first half: makes the object (the word must be empty),
// stores it and binds its layout to the frame. The class then builds its
// children and ends with UiCtlInstanceCreated.
template <class T, class... Args>
T *UiCtlInstanceCreate(const FrameMsgHdr *hdr, Args &&...args) {
    ASSERTMSG(hdr->param, "hdr.param");
    ASSERTMSG(!*hdr->param, "!*hdr.param");
    T *obj = new (MEMALLOC(sizeof(T))) T(hdr->frameId, static_cast<Args &&>(args)...);
    *hdr->param = reinterpret_cast<uintptr_t>(static_cast<CUiEngineCtl *>(obj));
    ASSERTMSG(Ptr<T>(hdr) == obj, "Ptr(hdr) == ptr");
    obj->m_layout.SetFrame(hdr->frameId);
    return obj;
}
inline void UiCtlInstanceCreated(CUiEngineCtl *obj) {
    obj->OnLayoutReady(&obj->m_layout);
}

// FRAME_MSG_DESTROY: frees the object, clears the word, then base
// processing.
template <class T>
int32_t UiCtlInstanceDestroy(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->param && *hdr->param) {
        T *obj = Ptr<T>(hdr);
        obj->~T();
        MemFree(obj);
        *hdr->param = 0;
    }
    return FrameDefProc(hdr, msg, out);
}

// Every other message: size places the children by the layout before the
// base class sees it, measure lets the layout's size replace the base
// answer when it is not zero, the rest goes to the base class. Class-level
// messages (no frame, no object) go straight to the base class.
int32_t UiCtlInstanceDefProc(const FrameMsgHdr *hdr, const void *msg, void *out);
