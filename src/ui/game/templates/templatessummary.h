// The template summary: a skill template's professions, attribute points
// and skills, or an equipment template's profession and PvP pieces with
// their upgrades; a stored template (by id) or data handed to it, with a
// caption, an error line for a template that cannot be read and optionally
// a code button. Parts that do not fit the summary's character are shown
// in the warning colour. The template tooltip is a compact summary.
#pragma once
#include <cstdint>

#include "account/accttemplate.h"
#include "base/rtl/rtlarray.h"
#include "engine/frame/frmsg.h"

// Styles of the summary frame (never both).
inline constexpr uint32_t TEMPLATES_SUMMARY_STYLE_CODE_BUTTON = 0x1000;
inline constexpr uint32_t TEMPLATES_SUMMARY_STYLE_COMPACT = 0x2000;

// Summary messages.
inline constexpr uint32_t TEMPLATES_SUMMARY_MSG_CAPTION = 70;     // const char16_t * or null
inline constexpr uint32_t TEMPLATES_SUMMARY_MSG_NAME = 71;        // const char16_t *
inline constexpr uint32_t TEMPLATES_SUMMARY_MSG_AGENT = 72;       // value: agent id
inline constexpr uint32_t TEMPLATES_SUMMARY_MSG_EQUIP = 73;       // const AccountTemplateDataEquip *
inline constexpr uint32_t TEMPLATES_SUMMARY_MSG_TEMPLATE = 74;    // value: template id (0 clears)
inline constexpr uint32_t TEMPLATES_SUMMARY_MSG_SKILL = 75;       // const AccountTemplateDataSkill *

inline constexpr int32_t TEMPLATES_SUMMARY_CHILD_CODE = 0;
inline constexpr int32_t TEMPLATES_SUMMARY_CHILD_SKILL = 1;
inline constexpr int32_t TEMPLATES_SUMMARY_CHILD_EQUIP = 2;
inline constexpr int32_t TEMPLATES_SUMMARY_CHILD_ERROR = 4;
inline constexpr int32_t TEMPLATES_SUMMARY_CHILD_CAPTION = 5;
inline constexpr uint32_t TEMPLATES_SUMMARY_TYPE_NONE = 2;

// Inner summaries: messages and children.
inline constexpr uint32_t TEMPLATES_INNER_MSG_AGENT = 70;  // value: agent id
inline constexpr uint32_t TEMPLATES_INNER_MSG_DATA = 71;   // const AccountTemplateData* *
inline constexpr int32_t TEMPLATES_SKILL_CHILD_ATTRIBS = 9;
inline constexpr int32_t TEMPLATES_SKILL_CHILD_PROFESSIONS = 10;
inline constexpr int32_t TEMPLATES_EQUIP_CHILD_PROFESSION = 0;
// Child of row r's piece (r + 1) and of its upgrade u (r + 11, r + 21, r + 31).
inline constexpr int32_t TemplatesEquipChildPiece(uint32_t row) {
    return int32_t(row + 1);
}
inline constexpr int32_t TemplatesEquipChildUpgrade(uint32_t row, uint32_t upgrade) {
    return int32_t(row + 11 + upgrade * 10);
}

inline constexpr uint32_t TEMPLATES_TEXT_CODE_BUTTON = 59953;
inline constexpr uint32_t TEMPLATES_TEXT_ERROR_BAD_CODE = 47349;
inline constexpr uint32_t TEMPLATES_TEXT_ERROR_FILE = 47351;
inline constexpr uint32_t TEMPLATES_TEXT_ERROR_OTHER = 47350;
inline constexpr uint32_t TEMPLATES_TEXT_ATTRIB = 47348;        // {points, attribute name}
inline constexpr uint32_t TEMPLATES_TEXT_JOIN = 9;
inline constexpr uint32_t TEMPLATES_TEXT_PROFESSIONS = 767;     // {primary, secondary}
inline constexpr uint32_t TEMPLATES_TEXT_NO_PROFESSION = 3;
inline constexpr uint32_t TEMPLATES_CAPTION_COLOR = 0xFFFFEAB8;
inline constexpr float TEMPLATES_EQUIP_ICON = 36;
inline constexpr float TEMPLATES_TIP_EQUIP_MIN_WIDTH = 400;
inline constexpr float TEMPLATES_TIP_SKILL_ICON = 32;

// The code button broadcasts the notification that opens the template code
// window (0x100001B9) with the code window's create record.
inline constexpr uint32_t TEMPLATES_SUMMARY_CODE_BROADCAST = 0x100001B9;

// Create param of the template tooltip.
struct TemplatesTipParam {
    uint32_t templateId;  // non-zero
    uint32_t agent;
};

// The attribute line's order: the (points, attribute) entries by points,
// highest first (equal points keep their order), then read from the last to
// the first, so the line runs from the fewest to the most points. Writes
// the entry indices into order[]; answers their count.
uint32_t TemplatesSkillAttribOrder(const AccountTemplateDataSkill &data, uint32_t order[ACCOUNT_TEMPLATE_ATTRIBS]);
// The coded attribute line ({} when the template has no attributes).
void TemplatesSkillAttribText(const AccountTemplateDataSkill &data, TArray<char16_t> *coded);

int32_t TemplatesSummaryProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t TemplatesSkillSummaryProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t TemplatesEquipSummaryProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t TemplatesTipProc(const FrameMsgHdr *hdr, const void *msg, void *out);
