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

// Selection highlight: message 70 {mouse record} on mouse-over, 71 {0 or 1}
// selected; the stand-in keeps the selected state as its user data.
int32_t GmCtlSelectionProc(const FrameMsgHdr *hdr, const void *msg, void *out);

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
