// A square control with the picture of a mission (its map image), an
// optional caption and an optional panel frame. The picture file is asked of
// the download system and shows once it has arrived.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Create parameter: pointer to the mission id, or to this for none yet.
inline constexpr uint32_t UI_MISSION_IMAGE_NONE = 877;
// Message 70 {mission id as the value}: shows that mission.
inline constexpr uint32_t UI_MISSION_IMAGE_MSG_SET = 70;
inline constexpr uint32_t UI_MISSION_IMAGE_STYLE_NO_PANEL = 0x1000;
inline constexpr uint32_t UI_MISSION_IMAGE_STYLE_NO_CAPTION = 0x2000;

inline constexpr int32_t UI_MISSION_IMAGE_CHILD_IMAGE = 0;
inline constexpr int32_t UI_MISSION_IMAGE_CHILD_CAPTION = 1;

inline constexpr uint32_t UI_MISSION_IMAGE_DEFAULT_FILE = 164483;
inline constexpr uint32_t UI_MISSION_IMAGE_TEXT_CAPTION = 691;
inline constexpr uint32_t UI_MISSION_IMAGE_MISSING_COLOR = 0xFFFF00FF;

int32_t UiMissionImageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The same control for callers that give the mission id itself as the create
// parameter (UI_MISSION_IMAGE_NONE for none yet): the map popups' thumbnails.
int32_t UiMapThumbProc(const FrameMsgHdr *hdr, const void *msg, void *out);
void UiMissionImageSet(FrameId control, uint32_t mission);
// The picture file of a mission: the default picture for mission 0, 0 when
// the mission has none.
uint32_t UiMissionImageGetFile(uint32_t mission);
