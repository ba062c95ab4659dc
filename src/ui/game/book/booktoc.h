// The page-flip book's table of contents (two half pages listing pages 1-9
// and 10-18) and its entry control, which the cipher book's candidate list
// shares.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Contents half: message 72 BkTocDef; lists the pages min <= p < max.
inline constexpr uint32_t BK_TOC_MSG_FILL = 72;
struct BkTocDef {
    uint32_t min;
    uint32_t max;
    uint32_t side;
};
inline constexpr int32_t BK_TOC_SEPARATOR = 0;
inline constexpr int32_t BK_TOC_COVER = 1;
inline constexpr int32_t BK_TOC_LIST = 2;
inline constexpr int32_t BK_TOC_DESCRIPTION = 3;
inline constexpr int32_t BK_TOC_HEADING = 4;
int32_t BkTocPageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The frame list inside the contents half's view.
FrameId BkTocPageGetList(FrameId half);

// Entry: message 70 {page}; notifies 6 (add pressed) and 7 (title clicked).
inline constexpr uint32_t BK_TOC_ENTRY_MSG_PAGE = 70;
inline constexpr int32_t BK_TOC_ENTRY_ADD = 0;
inline constexpr int32_t BK_TOC_ENTRY_TITLE = 1;
inline constexpr int32_t BK_TOC_ENTRY_LEADER = 2;
inline constexpr int32_t BK_TOC_ENTRY_NUMBER = 3;
inline constexpr int32_t BK_TOC_ENTRY_NOTIFY_ADD = 6;
inline constexpr int32_t BK_TOC_ENTRY_NOTIFY_TITLE = 7;
int32_t BkTocEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out);
