// The overlays a skill image keeps as its children: each a small frame
// class drawing one image list on content layer 0 (the adrenaline fill, the
// recharge sweep and the requirement icons draw more), taking no mouse
// input. The skill image decides which exist and on which layer.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t GM_CTL_SKILL_IMAGE_EFFECT_STYLE = 0x80;
inline constexpr uint32_t GM_CTL_SKILL_IMAGE_EFFECT_STYLE_HOT_KEY = 0x100;
inline constexpr uint32_t GM_CTL_SKILL_IMAGE_EFFECT_LAYER = 0;

// Adrenaline fill: 70 fraction (float *), 71 flash timer seconds (float *).
inline constexpr uint32_t GM_CTL_SKILL_ADRENALINE_MSG_FRACTION = 70;
inline constexpr uint32_t GM_CTL_SKILL_ADRENALINE_MSG_FLASH = 71;
// Countdown bar: 70 colour (ARGB as value), 71 {value, maximum} (two floats).
inline constexpr uint32_t GM_CTL_SKILL_COUNTDOWN_MSG_COLOR = 70;
inline constexpr uint32_t GM_CTL_SKILL_COUNTDOWN_MSG_VALUE = 71;
inline constexpr uint32_t GM_CTL_SKILL_COUNTDOWN_RANGE = 10000;
// Hot-key label: 70 input key code as value (117 none).
inline constexpr uint32_t GM_CTL_SKILL_HOT_KEY_MSG_KEY = 70;
inline constexpr uint32_t GM_CTL_SKILL_HOT_KEY_SIZE = 24;
// Pending file: create param = archive file id; polls every second, then
// fades out over 1.5 seconds once the file is there.
inline constexpr int32_t GM_CTL_SKILL_PENDING_TIMER = 0;
inline constexpr float GM_CTL_SKILL_PENDING_POLL_SECONDS = 1.0f;
inline constexpr float GM_CTL_SKILL_PENDING_FADE_SECONDS = 1.5f;
// Recharge sweep: 70 {seconds left, total} (two floats); notifies its
// parent with 6 when the sweep ends.
inline constexpr uint32_t GM_CTL_SKILL_RECHARGE_MSG_START = 70;
// Requirements: 70 out u32 failed; 71 GmCtlSkillRequirements, out u32 changed.
inline constexpr uint32_t GM_CTL_SKILL_REQUIREMENTS_MSG_GET_FAILED = 70;
inline constexpr uint32_t GM_CTL_SKILL_REQUIREMENTS_MSG_SET = 71;
inline constexpr uint32_t GM_CTL_SKILL_REQUIREMENTS_LAYER_ICONS = 5;

// Icon values: combos 0..5 with 6 none, weapons 0..8 with 9 none.
inline constexpr uint32_t GM_CTL_SKILL_COMBO_NONE = 6;
inline constexpr uint32_t SKILL_STIPULATIONS_WEAPON_TYPES = 9;
struct GmCtlSkillRequirements {
    uint32_t providedCombo;
    uint32_t requiredCombo;
    uint32_t requiredWeaponType;
    uint32_t failed;
};

// Art of the overlays.
inline constexpr uint32_t GM_CTL_SKILL_ART_MARKS = 157942;            // disabled and active marks
inline constexpr uint32_t GM_CTL_SKILL_ART_ADRENALINE = 143772;
inline constexpr uint32_t GM_CTL_SKILL_ART_NOT_ALLOWED = 122685;
inline constexpr uint32_t GM_CTL_SKILL_ART_SELECTED = 265557;
inline constexpr uint32_t GM_CTL_SKILL_ART_HOT_KEYS = 143032;
inline constexpr uint32_t GM_CTL_SKILL_ART_PENDING_FILE = 257172;
inline constexpr uint32_t GM_CTL_SKILL_ART_HOVER = 144753;
inline constexpr uint32_t GM_CTL_SKILL_ART_USE_PENDING = 143774;
inline constexpr uint32_t GM_CTL_SKILL_ART_USABLE = 143776;
inline constexpr uint32_t GM_CTL_SKILL_ART_DROP_TARGET = 265562;
inline constexpr uint32_t GM_CTL_SKILL_ART_PROVIDED_COMBO = 164476;
inline constexpr uint32_t GM_CTL_SKILL_ART_REQUIRED_COMBO = 164477;
inline constexpr uint32_t GM_CTL_SKILL_ART_REQUIRED_WEAPON = 158160;
inline constexpr uint32_t GM_CTL_SKILL_ART_REQUIREMENTS_FAILED = 158162;

int32_t GmCtlSkillDisabledProc(const FrameMsgHdr *hdr, const void *msg, void *out);      // child 0
int32_t GmCtlSkillAdrenalineProc(const FrameMsgHdr *hdr, const void *msg, void *out);    // child 1
int32_t GmCtlSkillCountdownProc(const FrameMsgHdr *hdr, const void *msg, void *out);     // child 3
int32_t GmCtlSkillNotAllowedProc(const FrameMsgHdr *hdr, const void *msg, void *out);    // child 4
int32_t GmCtlSkillSelectedProc(const FrameMsgHdr *hdr, const void *msg, void *out);      // child 5
int32_t GmCtlSkillHotKeyProc(const FrameMsgHdr *hdr, const void *msg, void *out);        // child 6
int32_t GmCtlSkillPendingFileProc(const FrameMsgHdr *hdr, const void *msg, void *out);   // child 7
int32_t GmCtlSkillHoverProc(const FrameMsgHdr *hdr, const void *msg, void *out);         // child 8
int32_t GmCtlSkillUsePendingProc(const FrameMsgHdr *hdr, const void *msg, void *out);    // child 9
int32_t GmCtlSkillActiveProc(const FrameMsgHdr *hdr, const void *msg, void *out);        // child 10
int32_t GmCtlSkillUsableProc(const FrameMsgHdr *hdr, const void *msg, void *out);        // child 11
int32_t GmCtlSkillRechargeProc(const FrameMsgHdr *hdr, const void *msg, void *out);      // child 12
int32_t GmCtlSkillRequirementsProc(const FrameMsgHdr *hdr, const void *msg, void *out);  // child 13
int32_t GmCtlSkillDropTargetProc(const FrameMsgHdr *hdr, const void *msg, void *out);    // child 14

// The hot-key glyph of an input key code; GM_CTL_SKILL_IMAGE_NONE for keys
// without one.
inline constexpr uint32_t GM_CTL_SKILL_IMAGE_NONE = 0xFFFFFFFF;
uint32_t GmCtlSkillHotKeyImage(uint32_t key);
// Image indices of the requirement icons (GM_CTL_SKILL_IMAGE_NONE for none).
uint32_t GmCtlSkillProvidedComboImage(uint32_t value);
uint32_t GmCtlSkillRequiredComboImage(uint32_t value);
uint32_t GmCtlSkillRequiredWeaponImage(uint32_t value);

// The adrenaline flash's next threshold after a toggle at timer seconds.
float GmCtlSkillAdrenalineNextThreshold(float timer);
