// The download list beside the creation doll: a caption and one icon per
// equipment slot whose item still waits for its files, sliding into place
// as entries come and go.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t CR_DOWNLOAD_MSG_ADD = 70;     // equipment slot
inline constexpr uint32_t CR_DOWNLOAD_MSG_REMOVE = 71;  // equipment slot
inline constexpr int32_t CR_DOWNLOAD_CHILD_TEXT = 0;     // icons: equipment slot + 1
inline constexpr uint32_t CR_DOWNLOAD_TEXT = 684;
inline constexpr uint32_t CR_DOWNLOAD_ART = 122641;
inline constexpr uint32_t CR_DOWNLOAD_NO_ICON = 8;
inline constexpr float CR_DOWNLOAD_ICON_SIDE = 24;
inline constexpr float CR_DOWNLOAD_ICON_PITCH = 28;
inline constexpr float CR_DOWNLOAD_TEXT_GAP = 4;

int32_t CrDownloadListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The icon of an equipment slot's entry; CR_DOWNLOAD_NO_ICON for none.
uint32_t CrDownloadIcon(uint32_t equipSlot);
