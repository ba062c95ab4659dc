// Profession filter button and the list of heroes the player may unlock.
// The button is a 32 x 32 check button showing a profession's picture; the
// hero list shows one entry per hero (name, profession, cost in points)
// under a detail panel with a preview, name, profession and description of
// the selected hero.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// ---------------------------------------------------------- profession button

inline constexpr uint32_t VN_PROFESSION_BUTTON_MSG_GET = 81;  // out u32 profession
inline constexpr uint32_t VN_PROFESSION_BUTTON_MSG_SET = 82;  // value: profession 0..11
inline constexpr uint32_t VN_PROFESSION_NONE = 11;
inline constexpr float VN_PROFESSION_BUTTON_SIZE = 32;
inline constexpr uint32_t VN_PROFESSION_TIP_ANCHOR_FRAME = 8, VN_PROFESSION_TIP_ANCHOR_TIP = 1;

// Art: 22 pictures of 32 x 32 on a 256 x 128 sheet (two per profession,
// the second while pushed), the check mark and the hover highlight.
inline constexpr uint32_t VN_PROFESSION_ART_PICTURES = 205101;
inline constexpr uint32_t VN_PROFESSION_ART_CHECK = 205102;
inline constexpr uint32_t VN_PROFESSION_ART_HIGHLIGHT = 205103;
inline constexpr uint32_t VN_PROFESSION_PICTURES = 22;

// The first picture of a profession's pair (0..11; 0 and 11 share one).
uint32_t VnProfessionPicture(uint32_t profession);

int32_t VnProfessionButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// ---------------------------------------------------------- hero unlock list

// An entry's record, six words; the create record of an entry.
struct VnUnlockHeroRecord {
    uint32_t hero;  // index into the hero table
    uint32_t profession;
    uint32_t modelFileId;
    uint32_t partFileId;
    uint32_t cost;  // points
    uint32_t flags;
};
inline constexpr uint32_t VN_UNLOCK_HERO_FLAG_UNLOCKED = 0x2;

// List messages.
inline constexpr uint32_t VN_UNLOCK_HERO_LIST_MSG_ADD = 70;       // const VnUnlockHeroRecord *
inline constexpr uint32_t VN_UNLOCK_HERO_LIST_MSG_GET = 71;       // value: hero; out VnUnlockHeroRecord
inline constexpr uint32_t VN_UNLOCK_HERO_LIST_MSG_UNLOCKED = 72;  // value: hero
// List notifications.
inline constexpr int32_t VN_UNLOCK_HERO_LIST_NOTIFY_CONFIRM = 6;    // an entry was double-clicked
inline constexpr int32_t VN_UNLOCK_HERO_LIST_NOTIFY_SELECTION = 7;  // param1: const VnUnlockHeroRecord * or 0

inline constexpr int32_t VN_UNLOCK_HERO_LIST_CHILD_DETAIL = 0;
inline constexpr int32_t VN_UNLOCK_HERO_LIST_CHILD_VIEW = 1;
inline constexpr int32_t VN_UNLOCK_HERO_DETAIL_CHILD_DOLL = 0;
inline constexpr int32_t VN_UNLOCK_HERO_DETAIL_CHILD_NAME = 1;
inline constexpr int32_t VN_UNLOCK_HERO_DETAIL_CHILD_PROFESSION = 2;
inline constexpr int32_t VN_UNLOCK_HERO_DETAIL_CHILD_DESCRIPTION = 3;
inline constexpr float VN_UNLOCK_HERO_DETAIL_HEIGHT_MAX = 150;
inline constexpr float VN_UNLOCK_HERO_DOLL_WIDTH = 96;
inline constexpr float VN_UNLOCK_HERO_DOLL_EXTRA_HEIGHT = 64;

// Entry messages and notifications.
inline constexpr uint32_t VN_UNLOCK_HERO_ENTRY_MSG_UNSELECT = 70;
inline constexpr uint32_t VN_UNLOCK_HERO_ENTRY_MSG_SELECT = 71;
inline constexpr uint32_t VN_UNLOCK_HERO_ENTRY_MSG_GET = 72;       // out VnUnlockHeroRecord
inline constexpr uint32_t VN_UNLOCK_HERO_ENTRY_MSG_UNLOCKED = 73;
inline constexpr int32_t VN_UNLOCK_HERO_ENTRY_NOTIFY_PRESS = 7;
inline constexpr int32_t VN_UNLOCK_HERO_ENTRY_NOTIFY_DOUBLE = 8;
inline constexpr int32_t VN_UNLOCK_HERO_ENTRY_CHILD_NAME = 0;
inline constexpr int32_t VN_UNLOCK_HERO_ENTRY_CHILD_COST = 2;
inline constexpr int32_t VN_UNLOCK_HERO_ENTRY_CHILD_HIGHLIGHT = 3;

inline constexpr uint32_t VN_UNLOCK_HERO_STAT_POINTS = 11;
inline constexpr uint32_t VN_UNLOCK_HERO_TEXT_NAME = 56262;  // {hero name, profession name}
inline constexpr uint32_t VN_UNLOCK_HERO_TEXT_UNLOCKED = 1076;
inline constexpr uint32_t VN_UNLOCK_HERO_TEXT_COST = 4;  // {points}
inline constexpr uint32_t VN_UNLOCK_HERO_COLOR_NORMAL = 0xFFF0F0F0;
inline constexpr uint32_t VN_UNLOCK_HERO_COLOR_SELECTED = 0xFFFFEAB8;
inline constexpr uint32_t VN_UNLOCK_HERO_COLOR_UNLOCKED = 0xFFA0A0A0;
inline constexpr uint32_t VN_UNLOCK_HERO_COLOR_TOO_DEAR = 0xFFFC423B;

// The cost text's colour for a record and the player's points.
uint32_t VnUnlockHeroCostColor(const VnUnlockHeroRecord &record, int32_t points);

int32_t VnUnlockHeroListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t VnUnlockHeroEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out);
