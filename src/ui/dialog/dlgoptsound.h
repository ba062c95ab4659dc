// The sound page of the options window: master and per-type volumes, quality,
// focus muting, stereo optimisation, hardware 3-D sound and environmental
// effects, the output's speaker configuration, restore defaults and the
// dynamic-music indicator. Every control applies its change to the sound
// manager at once and stores the matching preference.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Child codes.
inline constexpr int32_t DLG_OPT_SOUND_HEADER = 0;
inline constexpr int32_t DLG_OPT_SOUND_MASTER = 2;
inline constexpr int32_t DLG_OPT_SOUND_MUSIC = 4;
inline constexpr int32_t DLG_OPT_SOUND_BACKGROUND = 6;
inline constexpr int32_t DLG_OPT_SOUND_EFFECT = 8;
inline constexpr int32_t DLG_OPT_SOUND_DIALOG = 10;
inline constexpr int32_t DLG_OPT_SOUND_UI = 12;
inline constexpr int32_t DLG_OPT_SOUND_FOCUS = 13;
inline constexpr int32_t DLG_OPT_SOUND_QUALITY = 17;
inline constexpr int32_t DLG_OPT_SOUND_STEREO = 18;
inline constexpr int32_t DLG_OPT_SOUND_SPEAKERS = 19;
inline constexpr int32_t DLG_OPT_SOUND_HARDWARE_3D = 20;
inline constexpr int32_t DLG_OPT_SOUND_EAX = 21;
inline constexpr int32_t DLG_OPT_SOUND_DEFAULTS = 22;
inline constexpr int32_t DLG_OPT_SOUND_DYN_MUSIC = 23;

// Texts of the speaker line: configuration 1-4 name 83472-83475, any other
// the unknown one.
inline constexpr uint32_t DLG_OPT_SOUND_TEXT_SPEAKERS = 83470;
inline constexpr uint32_t DLG_OPT_SOUND_TEXT_SPEAKERS_UNKNOWN = 83471;

// The dynamic-music indicator's picture: four 64 x 64 images on 128 x 128.
inline constexpr uint32_t UI_DYN_MUSIC_ART_FILE = 153578;
inline constexpr float UI_DYN_MUSIC_IMAGE_SIZE = 64;

int32_t DlgOptSoundProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The indicator: by the sound manager's dynamic-music state at creation an
// image (child 0) with a tooltip, or nothing without the library.
int32_t UiDynMusicStatusProc(const FrameMsgHdr *hdr, const void *msg, void *out);
