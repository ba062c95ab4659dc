// The PvP item creation window: for the character or one of its heroes,
// eight equipment pages of PvP items, upgrades the account has unlocked and
// a colour, and one creation request naming the equip slot or none.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr int32_t PVP_CREATE_CHILD_ROSTER = 0;
inline constexpr int32_t PVP_CREATE_CHILD_CREATE = 1;
inline constexpr int32_t PVP_CREATE_CHILD_EQUIP = 2;
inline constexpr int32_t PVP_CREATE_CHILD_PAGES = 3;
inline constexpr int32_t PVP_CREATE_CHILD_NO_EQUIP = 4;
inline constexpr int32_t PVP_CREATE_CHILD_REFUSED = 6;
inline constexpr int32_t PVP_CREATE_CHILD_CONFIRM = 7;
inline constexpr uint32_t PVP_CREATE_TEXT_CREATE = 50505;
inline constexpr uint32_t PVP_CREATE_TEXT_EQUIP = 50504;
inline constexpr uint32_t PVP_CREATE_TEXT_NO_EQUIP = 70165;
inline constexpr uint32_t PVP_CREATE_TEXT_CONFIRM = 55532;
inline constexpr uint32_t PVP_CREATE_TEXT_REFUSED = 70164;

inline constexpr int32_t PVP_PAGE_CHILD_COLOURS = 0;
inline constexpr int32_t PVP_PAGE_CHILD_CAPTION = 2;
inline constexpr int32_t PVP_PAGE_CHILD_UPGRADE3 = 3;
inline constexpr int32_t PVP_PAGE_CHILD_ITEMS = 4;
inline constexpr int32_t PVP_PAGE_CHILD_UPGRADE1 = 5;
inline constexpr int32_t PVP_PAGE_CHILD_UPGRADE2 = 6;
inline constexpr uint32_t PVP_PAGE_MSG_REFRESH = 70;
inline constexpr uint32_t PVP_PAGE_MSG_GET_SELECTION = 71;  // out PvpItemSelection
inline constexpr uint32_t PVP_PAGE_MSG_SET_AGENT = 72;      // value: agent
inline constexpr uint32_t PVP_PAGE_MSG_SET_COLOUR = 73;     // value: colour index
inline constexpr int32_t PVP_PAGE_NOTIFY_COLOUR = 6;        // param1: colour index
inline constexpr int32_t PVP_PAGE_NOTIFY_CHANGED = 7;
inline constexpr uint32_t PVP_PAGE_COLOURS[8] = {9, 2, 3, 4, 5, 6, 7, 8};
inline constexpr uint32_t PVP_PAGE_TEXT_CAPTION = 50506;

struct PvpItemPageCreate {
    uint32_t agent;
    uint32_t page;
};

int32_t PvpItemCreateProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t PvpItemPageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
