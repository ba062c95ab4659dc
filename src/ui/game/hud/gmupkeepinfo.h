// The tooltip of an upkept effect's icon: the skill's name, the name of the
// agent the effect is maintained on and a fixed caption, one line each in
// the tooltip skin.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// The create record (required).
struct GmUpkeepInfoCreate {
    uint32_t buffId;
    uint32_t skillId;
    uint32_t targetAgent;  // the agent the effect is on, not the one upkeeping it
};

inline constexpr int32_t GM_UPKEEP_INFO_CHILD_SKILL = 0;
inline constexpr int32_t GM_UPKEEP_INFO_CHILD_TARGET = 1;
inline constexpr int32_t GM_UPKEEP_INFO_CHILD_CAPTION = 2;
inline constexpr uint32_t GM_UPKEEP_INFO_SKILL_COLOR = 0xFFFFFF80;
inline constexpr uint32_t GM_UPKEEP_INFO_TEXT_COLOR = 0xFFFFFFFF;
// The target line when the target is not a character; the caption.
inline constexpr uint32_t GM_UPKEEP_INFO_TEXT_NO_NAME = 704;
inline constexpr uint32_t GM_UPKEEP_INFO_TEXT_CAPTION = 1114;

int32_t GmUpkeepInfoProc(const FrameMsgHdr *hdr, const void *msg, void *out);
