// The body-scale page of character creation: a vertical slider that sets
// the body scale of the appearance word and stands beside the character on
// the stage. Its length follows the model's span on screen as the stage
// frame reports it; when there is no model, or it leaves the screen, the
// slider fades out. Create parameter: the CrContext.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr int32_t CR_BODY_SCALE_CHILD_LABEL = 0;
inline constexpr int32_t CR_BODY_SCALE_CHILD_SLIDER = 1;
inline constexpr int32_t CR_BODY_SCALE_CHILD_MARKER = 2;

// The appearance word's 4-bit signed body scale.
inline constexpr int32_t CR_BODY_SCALE_MIN = -8;
inline constexpr int32_t CR_BODY_SCALE_MAX = 7;

inline constexpr uint32_t CR_BODY_SCALE_TEXT_LABEL = 418;
inline constexpr uint32_t CR_BODY_SCALE_SOUND = 175332;
inline constexpr uint32_t CR_BODY_SCALE_ART_STRIP = 164461;   // 64 x 64
inline constexpr uint32_t CR_BODY_SCALE_ART_THUMB = 164459;   // 64 x 64
inline constexpr uint32_t CR_BODY_SCALE_ART_MARKER = 164463;  // 32 x 32
inline constexpr float CR_BODY_SCALE_STRIP_WIDTH = 16;
// The slider's thumb: 32 high, as wide as the slider; its track 16 thick.
inline constexpr float CR_BODY_SCALE_THUMB_HEIGHT = 32;
inline constexpr float CR_BODY_SCALE_TRACK_THICKNESS = 16;
// A span that changed by at most this fraction leaves the slider in place.
inline constexpr float CR_BODY_SCALE_SPAN_TOLERANCE = 0.1f;

// Page message from its slider: a new reference of the thumb's model
// (HGrModel), which the page keeps for the wobble of its texture.
inline constexpr uint32_t CR_BODY_SCALE_MSG_THUMB_MODEL = 71;

// The horizontal texture offset of the thumb after `elapsed` seconds.
float CrBodyScaleWobble(float elapsed);
// The 4-bit body scale of an appearance word's field, sign-extended.
int32_t CrBodyScaleFromField(uint32_t field);

int32_t CrBodyScalePageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t CrBodyScaleSliderProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t CrBodyScaleMarkerProc(const FrameMsgHdr *hdr, const void *msg, void *out);
