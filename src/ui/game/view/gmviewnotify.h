// The game view's notification handlers, by area. Each answers whether it
// handled the code; each registration registers the codes its area handles.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Selection and interaction (clicks, targets, focus, trade requests).
bool GmViewSelectNotify(FrameId frame, uint32_t code, const void *msg, void *out);
void GmViewSelectRegister(FrameId frame);

// Floaters, camera, interface modes, effect presets, salvage and items,
// texts, chat lines and notices.
bool GmViewNotifyWorld(FrameId frame, uint32_t code, const void *msg, void *out);
void GmViewNotifyWorldRegister(FrameId frame);
// A party marker over every player character the agent view knows that
// matches the agent filter (at the view's start in outposts).
void GmViewPartyFloatersCreate(FrameId frame, uint32_t filter);

// Effect presets of the post-processing (notification 0x10000034 and the
// developer key): saturation, tint and bloom at a strength.
inline constexpr uint32_t GM_EFFECT_PRESETS = 9;
void GmViewEffectPresetApply(uint32_t kind, float strength);
// Game masters: sends "/.examine <current target>".
void GmViewExamineTarget();
// The developer skill log's notifications (0x10000023..0x10000027) are heard
// only while the developer key has switched them on.
inline constexpr uint32_t GM_MSG_SKILL_LOG_FIRST = 0x10000023;
inline constexpr uint32_t GM_MSG_SKILL_LOG_LAST = 0x10000027;
void GmViewNotifySkillLogRegister(FrameId frame, bool on);
