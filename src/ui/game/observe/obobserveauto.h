// The observer's HUD panel: the observer camera option, told to the server
// and the camera, and the hide-interface check box; both kept in
// preferences from one observed match to the next.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr int32_t OB_HUD_CHILD_CAMERA = 0;
inline constexpr int32_t OB_HUD_CHILD_HIDE_UI = 1;
inline constexpr uint32_t OB_PREF_CAMERA = 24;
inline constexpr uint32_t OB_PREF_HIDE_UI = 25;
inline constexpr uint32_t OB_CAMERA_MODE = 8;
inline constexpr float OB_HUD_WIDTH = 130.0f;

int32_t ObserveAutoProc(const FrameMsgHdr *hdr, const void *msg, void *out);
