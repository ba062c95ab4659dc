// Stand-ins of the game controls not built yet: each is the standard control
// of the frame system it dresses.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Progress bar: message 82 sets the value (0..1 as a float).
inline constexpr uint32_t UI_CTL_PROGRESS_MSG_SET = 82;
int32_t UiCtlProgressProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The skill-image control's icon texture cache and its {a, b} feed.
void GmCtlSkillImageCacheAddRef();
void GmCtlSkillImageCacheRelease();
void GmCtlSkillImageCachePurge();
void GmCtlSkillImageFeed(uint32_t a, uint32_t b);

// Fold button: the standard button; a press notifies 5 (as every pressed
// frame does), message 71 sets its checked state.
int32_t UiCtlBtnExpandProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Selection highlight: message 70 {mouse record} on mouse-over, 71 {0 or 1}
// selected; the stand-in keeps the selected state as its user data.
int32_t GmCtlSelectionProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Hide-interface check box: 7 when checked, 8 when cleared (a check box).
int32_t UiCtlHideUiProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Class pushed on link-like text buttons (the bullet beside the text).
int32_t UiLinkBulletProc(const FrameMsgHdr *hdr, const void *msg, void *out);
