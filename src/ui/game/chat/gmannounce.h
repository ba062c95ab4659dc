// The announcement dialog (floating-dialog row 7): a server announcement's
// coded text in a scroll view. The game view re-creates it for each
// announcement, so only the newest one shows.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr int32_t GM_ANNOUNCE_CHILD_VIEW = 0;
inline constexpr uint32_t GM_ANNOUNCE_VIEW_STYLE = 0x20080;

// Create param: the announcement's coded text.
int32_t GmAnnouncementProc(const FrameMsgHdr *hdr, const void *msg, void *out);
