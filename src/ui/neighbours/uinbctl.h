// Stand-ins of the game's skinned control set until it lands: each skinned
// control is the standard control of the frame system it dresses, and the
// handler-object base dispatches the messages its screens use.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Skinned controls (the standard controls underneath).
int32_t UiCtlBtnProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlViewProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlPanelProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlPageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The dialog skin: pushed on a frame (parameter = dialog class flags).
int32_t UiCtlDlgProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The message-box dialog (messages 71-79 of the standard message box).
int32_t UiCtlMsgDlgProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlTipProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlDropListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlEditProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlSliderProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlHeaderTextProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The skill-image control's icon texture cache and its {a, b} feed.
void GmCtlSkillImageCacheAddRef();
void GmCtlSkillImageCacheRelease();
void GmCtlSkillImageCachePurge();
void GmCtlSkillImageFeed(uint32_t a, uint32_t b);

// Base of the game's UI handler objects: the frame procedure made by
// UiCtlInstanceProc<T> allocates a T on create (the class parameter slot
// must be empty), calls its handlers and frees it on destroy; every message
// then goes on to the base procedure.
class CUiCtlInstance {
public:
    virtual ~CUiCtlInstance() = default;
    virtual void OnCreate(const FrameMsgHdr &, const void *) {}
    virtual void OnDestroy() {}
    virtual void OnLanguageChange(const void *) {}
    virtual void OnNotify(const FrameMsgHdr &, const void *) {}
    virtual void OnRender(const void *) {}
    virtual void OnShow(const void *) {}
    virtual void OnLayout(const void *) {}
    virtual void OnTimer(const void *) {}
    virtual void OnTick(const void *) {}
    // Message 66 (login-client results and other client messages).
    virtual void OnServerMsg(const void *) {}
    // Any message the handlers above do not take; non-zero ends processing
    // with that result.
    virtual int32_t OnMessage(const FrameMsgHdr &, const void *, void *) { return 0; }

    FrameId GetFrameId() const { return m_frameId; }
    int32_t Dispatch(const FrameMsgHdr *hdr, const void *msg, void *out);

    FrameId m_frameId = 0;
};

int32_t UiCtlInstanceDispatch(CUiCtlInstance *(*make)(), const FrameMsgHdr *hdr, const void *msg, void *out);

template <class T>
int32_t UiCtlInstanceProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceDispatch([]() -> CUiCtlInstance * { return new T(); }, hdr, msg, out);
}

// Fold button: the standard button; a press notifies 5 (as every pressed
// frame does), message 71 sets its checked state.
int32_t UiCtlBtnExpandProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Selection highlight: message 70 {mouse record} on mouse-over, 71 {0 or 1}
// selected; the stand-in keeps the selected state as its user data.
int32_t GmCtlSelectionProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Hide-interface check box: 7 when checked, 8 when cleared (a check box).
int32_t UiCtlHideUiProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Link text button of a URL-table row (create parameter: the row); the
// stand-in is a text button that opens the row's page when clicked.
int32_t UiCtlUrlProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Class pushed on link-like text buttons (the bullet beside the text).
int32_t UiLinkBulletProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Placement handle of a game window (create parameter: a UiCtlPlaceCreate
// *): moving or sizing it writes the window's placement preference. The
// stand-in records its creation and destruction.
struct UiCtlPlaceCreate {
    int32_t windowCode;
    uint32_t windowPref;
};
int32_t UiCtlPlaceProc(const FrameMsgHdr *hdr, const void *msg, void *out);
