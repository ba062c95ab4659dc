// Stand-ins for the deck builder's neighbours not built yet: the skill
// template control of the template subsystem and the attribute list of the
// character panels. Each records its creation and the agent it is told.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t GM_NB_TEMPLATE_MSG_AGENT = 70;   // agent id as value
inline constexpr uint32_t GM_NB_TEMPLATE_MSG_CREATE = 71;  // none: the control builds itself
inline constexpr uint32_t GM_NB_ATTRIB_LIST_MSG_AGENT = 70;  // agent id as value

int32_t GmNbTemplateSkillListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmNbAttribListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
