// Skill progress: a skill icon with a progress bar beside or under it and
// timed glow flashes over icon and bar (skill warm-up and skill monitor
// bars). The glow flash is a frame of its own that fades in to a peak and
// out again.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Style: no icon (the bar alone, no flashes).
inline constexpr uint32_t GM_CTL_SKILL_PROGRESS_STYLE_NO_ICON = 0x1000;

inline constexpr int32_t GM_CTL_SKILL_PROGRESS_CHILD_ICON = 0;
inline constexpr int32_t GM_CTL_SKILL_PROGRESS_CHILD_FLASH_ICON = 1;
inline constexpr int32_t GM_CTL_SKILL_PROGRESS_CHILD_FLASH_BAR = 2;
inline constexpr int32_t GM_CTL_SKILL_PROGRESS_CHILD_FLASH_GLOW = 3;
inline constexpr int32_t GM_CTL_SKILL_PROGRESS_CHILD_BAR = 4;

// Messages: 70 the use started (flash), 71 the same with the bar full,
// 72 the use ended (flashes, bar stopped), 73 out u32 skill, 74 skill as
// value, 75 const float *seconds: the bar runs from 0 to full in them.
inline constexpr uint32_t GM_CTL_SKILL_PROGRESS_MSG_START = 70;
inline constexpr uint32_t GM_CTL_SKILL_PROGRESS_MSG_START_FULL = 71;
inline constexpr uint32_t GM_CTL_SKILL_PROGRESS_MSG_END = 72;
inline constexpr uint32_t GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL = 73;
inline constexpr uint32_t GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL = 74;
inline constexpr uint32_t GM_CTL_SKILL_PROGRESS_MSG_RUN = 75;

// The bar is stacked under (or over) the icon unless the control is more
// than this many times as wide as high.
inline constexpr float GM_CTL_SKILL_PROGRESS_WIDE_RATIO = 1.2f;

int32_t GmCtlSkillProgressProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Glow flash: create parameter (a pointer to it).
struct GmCtlSkProgressFlashCreate {
    uint32_t artworkStaticFilename;  // archive file id of the nine-grid art
    uint32_t artWidth, artHeight;
    float borders[4];  // left, bottom, right, top
    float fadeInSeconds;
    float peakOpacity;
    float fadeOutSeconds;  // +infinity: stays at the peak
};
inline constexpr uint32_t GM_CTL_SKILL_PROGRESS_FLASH_LAYER = 5;
int32_t GmCtlSkProgressFlashProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The flash art of the three flashes.
inline constexpr uint32_t GM_CTL_SKILL_PROGRESS_ART_FLASH_ICON = 155927;
inline constexpr uint32_t GM_CTL_SKILL_PROGRESS_ART_FLASH_BAR = 155929;
inline constexpr uint32_t GM_CTL_SKILL_PROGRESS_ART_FLASH_GLOW = 155931;
