// Stand-in for the deck builder's neighbour not built yet: the skill
// template control of the template subsystem. It records its creation and
// the agent it is told.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t GM_NB_TEMPLATE_MSG_AGENT = 70;   // agent id as value
inline constexpr uint32_t GM_NB_TEMPLATE_MSG_CREATE = 71;  // none: the control builds itself

int32_t GmNbTemplateSkillListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
