// The tooltip of an attribute: its name and description, or (by the
// tooltip's style) its bought and effective rank, the refund of lowering it
// or the cost of raising it with the points missing. Create parameter: a
// GmTipCharAttribCreate.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t GM_TIP_CHAR_ATTRIB_STYLE_RANK = 0x1000;
inline constexpr uint32_t GM_TIP_CHAR_ATTRIB_STYLE_REFUND = 0x2000;
inline constexpr uint32_t GM_TIP_CHAR_ATTRIB_STYLE_COST = 0x4000;
inline constexpr uint32_t GM_TIP_CHAR_ATTRIB_STYLES = 0x7000;
inline constexpr int32_t GM_TIP_CHAR_ATTRIB_CHILD_TEXT = 0;
inline constexpr float GM_TIP_CHAR_ATTRIB_MAX_WIDTH = 400;

inline constexpr uint32_t GM_TIP_CHAR_ATTRIB_TEXT_LINE = 2;
inline constexpr uint32_t GM_TIP_CHAR_ATTRIB_TEXT_RANK = 707;       // {base, value, name}
inline constexpr uint32_t GM_TIP_CHAR_ATTRIB_TEXT_RANK_DIFF = 708;  // {base, value, name}
inline constexpr uint32_t GM_TIP_CHAR_ATTRIB_TEXT_REFUND = 709;     // {refund, base, base - 1, name}
inline constexpr uint32_t GM_TIP_CHAR_ATTRIB_TEXT_OUTPOST = 710;
inline constexpr uint32_t GM_TIP_CHAR_ATTRIB_TEXT_COST = 711;       // {cost, base, base + 1, name}
inline constexpr uint32_t GM_TIP_CHAR_ATTRIB_TEXT_MISSING = 712;    // {missing, name}

struct GmTipCharAttribCreate {
    uint32_t agent;
    uint32_t attrib;
};

int32_t GmTipCharAttribProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The text for the tooltip styles; empty when the agent has no attributes.
const char16_t *GmTipCharAttribText(uint32_t styles, uint32_t agent, uint32_t attrib);
