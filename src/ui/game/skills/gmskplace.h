// The skill place dialog: after learning a skill, the player picks the bar
// slot to put it in (or declines). Its answer goes to the server as the
// slot index, -1 for none; a dead character's answer is not sent.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr int32_t GM_SK_PLACE_CHILD_TITLE = 0;
inline constexpr int32_t GM_SK_PLACE_CHILD_LEARNED = 1;
inline constexpr int32_t GM_SK_PLACE_CHILD_CARD = 2;
inline constexpr int32_t GM_SK_PLACE_CHILD_NO_ROOM = 3;
inline constexpr int32_t GM_SK_PLACE_CHILD_LATER = 4;  // only for an owned skill
inline constexpr int32_t GM_SK_PLACE_CHILD_EQUIP = 5;
inline constexpr int32_t GM_SK_PLACE_CHILD_CANCEL = 6;
inline constexpr int32_t GM_SK_PLACE_CHILD_BORDER = 7;
inline constexpr int32_t GM_SK_PLACE_CHILD_MARKER = 8;  // the new skill over the chosen slot
inline constexpr int32_t GM_SK_PLACE_CHILD_SLOT_FIRST = 9;
inline constexpr uint32_t GM_SK_PLACE_SLOTS = 8;

inline constexpr uint32_t GM_SK_PLACE_EQUIP_STYLE = 0x24000;
// The marker sits this far above the chosen slot.
inline constexpr float GM_SK_PLACE_MARKER_GAP = 2.0f;

// Texts, owned skill first, then the one for a skill not owned.
inline constexpr uint32_t GM_SK_PLACE_TEXT_TITLE = 870;
inline constexpr uint32_t GM_SK_PLACE_TEXT_LEARNED[2] = {871, 56176};
inline constexpr uint32_t GM_SK_PLACE_TEXT_NO_ROOM[2] = {872, 56177};
inline constexpr uint32_t GM_SK_PLACE_TEXT_LATER = 873;
inline constexpr uint32_t GM_SK_PLACE_TEXT_EQUIP[2] = {874, 56175};
inline constexpr uint32_t GM_SK_PLACE_TEXT_CANCEL[2] = {875, 24};
inline constexpr int32_t GM_SK_PLACE_TEXT_STYLE_TITLE = 8;

inline constexpr const char16_t *GM_SK_PLACE_FORM_OWNED = u"GmSkillPlace";
inline constexpr const char16_t *GM_SK_PLACE_FORM_NOT_OWNED = u"GmSkillPlace-NotOwned";

// Create parameter: a pointer to these words (the notification's payload).
struct GmSkPlaceCreate {
    uint32_t skill;
    uint32_t agent;  // not read here
    uint32_t owned;
};

int32_t GmSkillPlaceProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// A bar slot's icon: a skill image that grows by a tenth on every side and
// rises to layer 1 while the mouse is over it; its skill (message 87) brings
// the controlled character's skill tooltip along.
inline constexpr float GM_SK_SLOT_ICON_HOVER_GROWTH = 0.1f;
int32_t GmSkillSlotIconProc(const FrameMsgHdr *hdr, const void *msg, void *out);
