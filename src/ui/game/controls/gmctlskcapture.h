// Skill capture highlight: a three-part rotating glow that plays once for
// three seconds over a skill image and then removes itself.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t GM_CTL_SKILL_CAPTURE_ART = 85012;
inline constexpr uint32_t GM_CTL_SKILL_CAPTURE_LAYER = 4;
inline constexpr float GM_CTL_SKILL_CAPTURE_SECONDS = 3;

int32_t GmCtlSkillCaptureProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The glow's alpha (0..255) after elapsed seconds: it fades in over the first
// tenth of the run and out over the last.
uint32_t GmCtlSkillCaptureAlpha(float elapsed);
// The group transform of a part (0..2) at run fraction f (0..1): its angle
// (radians, about the axis (0, 0, -1) into the screen) and its scale relative to
// 0.8 of the mean of the frame's sides.
struct GmCtlSkillCapturePart {
    float angle;
    float scale;
};
GmCtlSkillCapturePart GmCtlSkillCaptureGetPart(uint32_t part, float f);
