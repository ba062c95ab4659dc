// A row showing one statistic of the controlled character with its name and
// a tooltip that follows the statistics; the create parameter is the
// statistic's index.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr int32_t GM_CHAR_STAT_CHILD_ROW = 0;
inline constexpr uint32_t GM_CHAR_STAT_TEXT_NAME9 = 768;
inline constexpr uint32_t GM_CHAR_STAT_TEXT_NAME13 = 772;
inline constexpr uint32_t GM_CHAR_STAT_TEXT_TIP9 = 769;
inline constexpr uint32_t GM_CHAR_STAT_TEXT_TIP13 = 773;  // {14 - 13, 14}
inline constexpr uint32_t GM_CHAR_STAT_TEXT_NONE = 3;

int32_t GmCharStatProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The tooltip text of a statistic's row.
const char16_t *GmCharStatTipText(uint32_t stat);
