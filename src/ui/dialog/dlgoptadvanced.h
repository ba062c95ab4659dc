// The advanced panel at the bottom of the graphics options page: the single
// quality settings the page's quality slider sets as presets (terrain,
// reflections, texture detail, shadows, shaders), the frame-rate limit,
// gamma, forced texture filtering, post-processing, vertical sync, player
// resolution and level of detail, plus automatic detection. Every change is
// applied at once to the module that owns it and stored in its preference;
// the panel then notifies its parent 6 so the page re-reads the device.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Sent by the graphics page after a quality preset: reload every control.
inline constexpr uint32_t DLG_OPT_ADVANCED_MSG_LOAD = 70;

inline constexpr int32_t DLG_OPT_ADVANCED_CHILD_HEADER = 0;
inline constexpr int32_t DLG_OPT_ADVANCED_CHILD_TXT_TERRAIN = 1;
inline constexpr int32_t DLG_OPT_ADVANCED_CHILD_TXT_GAMMA = 7;
inline constexpr int32_t DLG_OPT_ADVANCED_CHILD_CHK_FILTERING = 8;
inline constexpr int32_t DLG_OPT_ADVANCED_CHILD_CHK_POST_PROCESS = 9;
inline constexpr int32_t DLG_OPT_ADVANCED_CHILD_CHK_VSYNC = 10;
inline constexpr int32_t DLG_OPT_ADVANCED_CHILD_CHK_PLAYER_RESOLUTION = 11;
inline constexpr int32_t DLG_OPT_ADVANCED_CHILD_CHK_NO_LOD = 12;
inline constexpr int32_t DLG_OPT_ADVANCED_CHILD_INTERFACE = 13;
inline constexpr int32_t DLG_OPT_ADVANCED_CHILD_AUTO_DETECT = 14;
inline constexpr int32_t DLG_OPT_ADVANCED_CHILD_TERRAIN = 15;
inline constexpr int32_t DLG_OPT_ADVANCED_CHILD_REFLECTIONS = 16;
inline constexpr int32_t DLG_OPT_ADVANCED_CHILD_TEXTURE = 17;
inline constexpr int32_t DLG_OPT_ADVANCED_CHILD_SHADOWS = 18;
inline constexpr int32_t DLG_OPT_ADVANCED_CHILD_SHADER = 19;
inline constexpr int32_t DLG_OPT_ADVANCED_CHILD_FPS = 20;
inline constexpr int32_t DLG_OPT_ADVANCED_CHILD_GAMMA = 21;

inline constexpr uint32_t DLG_OPT_ADVANCED_LABEL_COLOR = 0xFFFFEAB8;
// Detection's gamma: the slider position that gives 0.998.
inline constexpr int32_t DLG_OPT_ADVANCED_GAMMA_DETECTED = 166;

// Gamma of a slider position (0-1000) as the device's 16.16 fixed point.
uint32_t DlgOptAdvancedGammaFromSlider(int32_t slider);
int32_t DlgOptAdvancedSliderFromGamma(uint32_t fixed);

int32_t DlgOptAdvancedProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Preferences the graphics page and its panel write (the preference store's
// numbers).
inline constexpr uint32_t DLG_OPT_GFX_ENUM_MULTI_SAMPLE = 1;
inline constexpr uint32_t DLG_OPT_GFX_ENUM_REFLECTIONS = 2;
inline constexpr uint32_t DLG_OPT_GFX_ENUM_SHADER_QUALITY = 3;
inline constexpr uint32_t DLG_OPT_GFX_ENUM_SHADOW_QUALITY = 4;
inline constexpr uint32_t DLG_OPT_GFX_ENUM_TERRAIN_QUALITY = 5;
inline constexpr uint32_t DLG_OPT_GFX_ENUM_UI_SCALE = 6;
inline constexpr uint32_t DLG_OPT_GFX_ENUM_FPS_LIMIT = 7;
inline constexpr uint32_t DLG_OPT_GFX_VALUE_FULLSCREEN_GAMMA = 8;
inline constexpr uint32_t DLG_OPT_GFX_VALUE_REFRESH = 13;
inline constexpr uint32_t DLG_OPT_GFX_VALUE_TEXTURE_LOD = 22;
inline constexpr uint32_t DLG_OPT_GFX_VALUE_TEX_FILTER_MODE = 23;
inline constexpr uint32_t DLG_OPT_GFX_VALUE_SCREEN_BORDERLESS = 38;
inline constexpr uint32_t DLG_OPT_GFX_FLAG_POST_PROCESS = 44;
inline constexpr uint32_t DLG_OPT_GFX_FLAG_WINDOWED = 46;
inline constexpr uint32_t DLG_OPT_GFX_FLAG_VERTICAL_SYNC = 65;
inline constexpr uint32_t DLG_OPT_GFX_FLAG_PLAYER_RESOLUTION = 82;
inline constexpr uint32_t DLG_OPT_GFX_FLAG_NO_LOD = 84;
