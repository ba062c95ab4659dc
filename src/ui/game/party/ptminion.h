// The minion roster ("PartyMinions", floating-dialog row 28): the party's
// team agents whose monster class marks them as minions, in two groups
// under collapsible headers, with the team-agent rows of the party roster.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

int32_t PartyMinionsProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Create param: the team id (0 = the own party).
int32_t PartyMinionRosterProc(const FrameMsgHdr *hdr, const void *msg, void *out);

inline constexpr int32_t PT_MINIONS_CHILD_VIEW = 0;  // scroll view; its page is the roster

inline constexpr int32_t PT_MINION_LIST_1 = 1;    // class flags 0x100 without 0x4000
inline constexpr int32_t PT_MINION_LIST_2 = 2;    // class flags 0x4000
inline constexpr int32_t PT_MINION_HEADER_1 = 4;
inline constexpr int32_t PT_MINION_HEADER_2 = 5;
inline constexpr int32_t PT_MINION_TOP = 6;       // optional element laid out first

inline constexpr uint32_t PT_MINION_FLAG_GROUP_1 = 0x100;
inline constexpr uint32_t PT_MINION_FLAG_LISTED = 0x400;
inline constexpr uint32_t PT_MINION_FLAG_GROUP_2 = 0x4000;
inline constexpr uint32_t PT_MINION_STYLE_EMPTY = 0x8000;  // lists nothing, listens to nothing

inline constexpr uint32_t PT_MINION_MSG_SELECTION = 70;  // out PtSelection
inline constexpr uint32_t PT_MINION_MSG_DIRTY = 71;      // out u32, read and cleared
inline constexpr int32_t PT_MINION_NOTIFY_SELECTION = 7;

inline constexpr uint32_t PT_MINION_TEXT_GROUP_1 = 88052;
inline constexpr uint32_t PT_MINION_TEXT_GROUP_2 = 94075;
