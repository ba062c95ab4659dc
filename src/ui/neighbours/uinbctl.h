// Stand-ins of the game controls not built yet: each is the standard control
// of the frame system it dresses.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// The skill-image control's icon texture cache and its {a, b} feed.
void GmCtlSkillImageCacheAddRef();
void GmCtlSkillImageCacheRelease();
void GmCtlSkillImageCachePurge();
void GmCtlSkillImageFeed(uint32_t a, uint32_t b);

// Class pushed on link-like text buttons (the bullet beside the text).
int32_t UiLinkBulletProc(const FrameMsgHdr *hdr, const void *msg, void *out);
