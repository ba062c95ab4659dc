// The skill warm-up: the controlled character's skill being activated, as a
// bar that fills over the activation time. Activations too short to read
// show nothing.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Entry codes count up and wrap to the first after the last.
inline constexpr int32_t GM_SK_WARMUP_CHILD_FIRST = 0x1000000;
inline constexpr int32_t GM_SK_WARMUP_CHILD_LAST = 0x1FFFFFE;
inline constexpr uint32_t GM_SK_WARMUP_ENTRY_STYLE = 0x1080;

inline constexpr float GM_SK_WARMUP_MIN_SECONDS = 1.5f;
inline constexpr float GM_SK_WARMUP_FADE_IN_SECONDS = 1.0f;
inline constexpr float GM_SK_WARMUP_FINISH_SECONDS = 1.0f;
inline constexpr float GM_SK_WARMUP_INTERRUPT_SECONDS = 2.0f;
// The bar's height as a share of its width, and its least height.
inline constexpr float GM_SK_WARMUP_HEIGHT_RATIO = 0.08f;
inline constexpr float GM_SK_WARMUP_MIN_HEIGHT = 20.0f;

int32_t GmSkillWarmupProc(const FrameMsgHdr *hdr, const void *msg, void *out);
