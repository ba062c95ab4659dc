// The deck builder's skill-template control: a drop menu of the player's
// skill templates. Choosing one loads it onto the edited character the way
// the template load window does (and reports it in the chat log). A
// template that cannot be put on that character is listed greyed, the
// reason as its tooltip; so is every template while the party is being
// changed.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t TEMPLATE_SKILL_LIST_MSG_AGENT = 70;   // value: the edited agent, 0 = none
inline constexpr uint32_t TEMPLATE_SKILL_LIST_MSG_CREATE = 71;  // builds the menu

inline constexpr int32_t TEMPLATE_SKILL_LIST_CHILD_MENU = 0;
// The button shows the storage menu's load icon.
inline constexpr uint32_t TEMPLATE_SKILL_LIST_ICON = 1;

int32_t TemplateSkillListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
