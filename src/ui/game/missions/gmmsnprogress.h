// The mission's progress meters (game-view child "MissionProgress"): one
// item per meter of the mission client, a labelled horizontal bar in a wide
// container or an unlabelled vertical one in a tall container, growing
// from the container's corner nearest the screen's edges.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr int32_t GM_MISSION_PROGRESS_CHILD = 84;
inline constexpr uint32_t MISSION_PROGRESS_ORIENTATIONS = 2;
inline constexpr uint32_t GM_MISSION_PROGRESS_MSG_ORIENTATION = 70;  // value 0 or 1
inline constexpr int32_t GM_MISSION_PROGRESS_ITEM_BAR = 0;
inline constexpr int32_t GM_MISSION_PROGRESS_ITEM_LABEL = 1;
inline constexpr int32_t GM_MISSION_PROGRESS_BAR_CONTROL = 0;
inline constexpr uint32_t GM_MISSION_PROGRESS_MAX = 2048;
// The mission whose bars glide with a spring instead of the server's speed.
inline constexpr uint32_t GM_MISSION_PROGRESS_SMOOTH_MISSION = 467;
inline constexpr float GM_MISSION_PROGRESS_SMOOTH_SECONDS = 0.5f;
inline constexpr float GM_MISSION_PROGRESS_FADE_IN = 0.2f;
inline constexpr float GM_MISSION_PROGRESS_FADE_OUT = 0.4f;
inline constexpr uint32_t GM_MISSION_PROGRESS_ART = 143005;

int32_t GmMissionProgressProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Create param of an item and of its bar: pointer to the item id.
int32_t GmMissionProgressItemProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmMissionProgressBarProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmMissionProgressTextProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The spring of the smoothed bar: one step of dt seconds towards target.
struct GmMissionProgressSpring {
    float current;
    float target;
    float velocity;
};
void GmMissionProgressSpringStep(GmMissionProgressSpring *spring, float smoothSeconds, float dt);
// The value the control is sent for a fill fraction (negative shows empty).
uint32_t GmMissionProgressControlValue(float value);
// Lays the items of the container out for its client size, from the
// corner its half-screen flags name.
void GmMissionProgressLayout(FrameId container, float width, float height, bool inLeftHalf, bool inBottomHalf);
