// The square skill icon: the skill's icon inside a border chosen by its
// type, with up to fifteen overlay children (recharge sweep, adrenaline
// fill, hot-key label, requirement icons, highlights). Icon textures come
// from one reference-counted cache shared by every skill image and held
// by the Game frame while the game screen lives.
#pragma once
#include <cstdint>

#include "base/rtl/rtlhandle.h"
#include "engine/frame/frmsg.h"

HANDLE_DECLARE(HGrModel);
HANDLE_DECLARE(HGrMaterial);

// Styles read by the control.
inline constexpr uint32_t GM_CTL_SKILL_IMAGE_STYLE_TYPE_BORDER = 0x1000;  // border coloured by skill type
// The requirement overlay may show failure, and the control follows target
// and equipment changes.
inline constexpr uint32_t GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS = 0x2000;

// Messages (parameter in the comment).
inline constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_CAPTURE = 70;        // none: plays the capture highlight
inline constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_GET_MODEL = 71;      // out GmCtlSkillImageModel
inline constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_AGENT = 72;          // agent id as value
inline constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_ADRENALINE = 73;     // GmCtlSkillImageAdrenaline or null
inline constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_ADRENALINE_FLASH = 74;  // const float *seconds
inline constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_DISABLED = 75;       // flag as value
inline constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_DESATURATE = 76;     // flag as value
inline constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_COUNTDOWN = 77;      // GmCtlSkillImageCountdown or null
inline constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_NOT_ALLOWED = 78;    // flag as value
inline constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SELECTED = 79;       // flag as value
inline constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_HOT_KEY = 80;        // input key code as value, 117 none
inline constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_HOVER = 81;          // flag as value
inline constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_PENDING = 82;        // flag as value
inline constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_ACTIVE = 83;         // flag as value
inline constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_RECHARGE = 84;       // GmCtlSkillImageRecharge or null
inline constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_DROP_TARGET = 85;    // flag as value
inline constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_USABLE = 86;         // flag as value
inline constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SKILL = 87;          // skill id as value (< SKILLS)

// Overlay children, by child code.
inline constexpr int32_t GM_CTL_SKILL_IMAGE_CHILD_DISABLED = 0;
inline constexpr int32_t GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE = 1;
inline constexpr int32_t GM_CTL_SKILL_IMAGE_CHILD_CAPTURE = 2;
inline constexpr int32_t GM_CTL_SKILL_IMAGE_CHILD_COUNTDOWN = 3;
inline constexpr int32_t GM_CTL_SKILL_IMAGE_CHILD_NOT_ALLOWED = 4;
inline constexpr int32_t GM_CTL_SKILL_IMAGE_CHILD_SELECTED = 5;
inline constexpr int32_t GM_CTL_SKILL_IMAGE_CHILD_HOT_KEY = 6;
inline constexpr int32_t GM_CTL_SKILL_IMAGE_CHILD_PENDING_FILE = 7;
inline constexpr int32_t GM_CTL_SKILL_IMAGE_CHILD_HOVER = 8;
inline constexpr int32_t GM_CTL_SKILL_IMAGE_CHILD_USE_PENDING = 9;
inline constexpr int32_t GM_CTL_SKILL_IMAGE_CHILD_ACTIVE = 10;
inline constexpr int32_t GM_CTL_SKILL_IMAGE_CHILD_USABLE = 11;
inline constexpr int32_t GM_CTL_SKILL_IMAGE_CHILD_RECHARGE = 12;
inline constexpr int32_t GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS = 13;
inline constexpr int32_t GM_CTL_SKILL_IMAGE_CHILD_DROP_TARGET = 14;

// The content layer of the icon.
inline constexpr uint32_t GM_CTL_SKILL_IMAGE_LAYER_ICON = 5;

// Archive art of the control.
inline constexpr uint32_t GM_CTL_SKILL_IMAGE_ART_BORDERS = 265556;  // 256 x 256 atlas of 56 x 56 cells
inline constexpr uint32_t GM_CTL_SKILL_IMAGE_ART_EMPTY = 265559;    // the empty-slot icon
inline constexpr uint32_t GM_CTL_SKILL_IMAGE_BORDER_STYLES = 12;
inline constexpr uint32_t GM_CTL_SKILL_IMAGE_KEY_NONE = 117;  // KEYS: no hot-key label

// Message 71: a copy of the icon model (the caller closes it) and the unit
// rectangle it spans.
struct GmCtlSkillImageModel {
    HGrModel model;
    float x0, y0, x1, y1;
};
// Message 73: adrenaline current of maximum; current >= maximum ends the fill.
struct GmCtlSkillImageAdrenaline {
    uint32_t current;
    uint32_t maximum;
};
// Message 77: the countdown bar; value <= 0 removes it, +infinity keeps it full.
struct GmCtlSkillImageCountdown {
    float value;
    float maximum;
};
// Message 84: the recharge sweep; secondsLeft <= 0 removes it.
struct GmCtlSkillImageRecharge {
    float secondsLeft;
    float total;
};

int32_t GmCtlSkillImageProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Border style (geoset index 0..11) and type colour (ARGB) of a skill
// (0 = none) for the control's style bits.
uint32_t GmCtlSkillImageGetBorderIndex(uint32_t skillId, uint32_t styles);
uint32_t GmCtlSkillImageGetTypeColor(uint32_t skillId, uint32_t styles);

// One textured quad from pos to pos + size with the texture rectangle
// {u0, v0, u1, v1}, render category 6; the caller closes the model.
HGrModel GmCtlSkillImageCreateModel(const FrameRect &texRect, HGrMaterial material, FramePoint pos, FrameSize size);

// The icon cache hooks of the Game frame: a reference while it lives, the
// preload list of notification 0x10000111 {count, file ids}, and a trim
// when the game view is torn down.
inline constexpr uint32_t GM_CTL_SKILL_IMAGE_CACHE_TRIM_LIMIT = 100;
void GmCtlSkillImageCacheAcquire();
void GmCtlSkillImageCacheRelease();
void GmCtlSkillImageCachePreload(uint32_t count, const uint32_t *fileIds);
void GmCtlSkillImageCacheTrim(uint32_t limit);

// The shared icon cache, null while nobody holds it.
class CGmCtlTextureCache;
CGmCtlTextureCache *GmCtlSkillImageGetCache();
