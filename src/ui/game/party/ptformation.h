// The formation panel: the party window's content in outposts. It places
// the party buttons, enters the mission (or locks the party in outposts
// that work that way) and invites players by target or by name.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "ui/game/party/ptwindow.h"

// The panel (the party window's content child 1, styles 0x380).
int32_t PtFormationProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The invite area inside it: the own party's roster, the name field and the
// invite button.
int32_t PtInviteAreaProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// ------------------------------------------------------ class messages
// 70: out uint32_t placement kind (PT_PLACEMENT_*).
inline constexpr uint32_t PT_FORMATION_MSG_PLACEMENT = 70;
// 71: out uint32_t the invite area's preferred height in whole units
// (rounded up): the list part the party window keeps at least 100 units of.
inline constexpr uint32_t PT_FORMATION_MSG_LIST_HEIGHT = 71;
// 72: const PtMissionChoice * (ptwindow.h) starts that mission.
inline constexpr uint32_t PT_FORMATION_MSG_START_MISSION = 72;
// 73: value 1 holds the enter button (a dialog answering it is open), 0
// releases it. The flag travels in the msg argument (FrameMsgValue).
inline constexpr uint32_t PT_FORMATION_MSG_HOLD = 73;

// Placement kinds answered to message 70.
inline constexpr uint32_t PT_PLACEMENT_FORMATION = 2;     // full panel
inline constexpr uint32_t PT_PLACEMENT_SMALL = 3;         // formation not allowed here
inline constexpr uint32_t PT_PLACEMENT_FORMATION_JOIN = 4;  // full panel with the join panel shown

// ------------------------------------------- notifications to the window
// 6: param = the mission-list record (the game view opens the selection).
inline constexpr int32_t PT_FORMATION_NOTIFY_MISSION_LIST = 6;
// 7: the join panel was shown or hidden; param = const float * to the
// summed preferred height of separator and join panel.
inline constexpr int32_t PT_FORMATION_NOTIFY_JOIN_SHOWN = 7;
// 8: a child's size changed.
inline constexpr int32_t PT_FORMATION_NOTIFY_RESIZED = 8;

// ---------------------------------------------------------- child codes
inline constexpr int32_t PT_FORMATION_CHILD_ENTER = 0;
inline constexpr int32_t PT_FORMATION_CHILD_REMOVE = 1;
inline constexpr int32_t PT_FORMATION_CHILD_LEAVE = 2;
inline constexpr int32_t PT_FORMATION_CHILD_SEARCH = 4;
inline constexpr int32_t PT_FORMATION_CHILD_SEPARATOR = 6;
inline constexpr int32_t PT_FORMATION_CHILD_MODE = 7;
inline constexpr int32_t PT_FORMATION_CHILD_INVITE_AREA = 8;
inline constexpr int32_t PT_FORMATION_CHILD_JOIN = 9;
inline constexpr int32_t PT_FORMATION_CHILD_DLG_FAILED = 10;   // a failed request's text
inline constexpr int32_t PT_FORMATION_CHILD_DLG_CONFIRM = 11;  // party below the minimum size

inline constexpr int32_t PT_INVITE_CHILD_VIEW = 0;
inline constexpr int32_t PT_INVITE_CHILD_BUTTON = 1;
inline constexpr int32_t PT_INVITE_CHILD_NAME = 2;

// Invites sent less than this long after the previous one are dropped.
inline constexpr uint32_t PT_INVITE_THROTTLE_MS = 1000;
// Characters of the name field read for an invite by name.
inline constexpr uint32_t PT_INVITE_NAME_MAX = 20;

// A tournament another window of the game screen picked: {tournament id}.
// The formation enters it once the membership lock allows.
inline constexpr uint32_t PT_UI_MSG_TOURNAMENT_PICKED = 0x100001C0;

// Texts.
inline constexpr uint32_t PT_FORMATION_TEXT_YES = 25;
inline constexpr uint32_t PT_FORMATION_TEXT_NO = 26;
inline constexpr uint32_t PT_FORMATION_TEXT_NO_NAME = 704;
inline constexpr uint32_t PT_FORMATION_TEXT_CHOOSE = 1214;          // missions from a list
inline constexpr uint32_t PT_FORMATION_TEXT_BELOW_MINIMUM = 1223;   // %str1% mission, %num1% max, %num2% size
inline constexpr uint32_t PT_FORMATION_TEXT_ENTER = 31437;
inline constexpr uint32_t PT_FORMATION_TEXT_ENTER_RESTRICTED = 31436;
inline constexpr uint32_t PT_FORMATION_TEXT_ENTER_9 = 36701;
inline constexpr uint32_t PT_FORMATION_TEXT_LOCK_4 = 61767;
inline constexpr uint32_t PT_FORMATION_TEXT_LOCK_15 = 61768;

// The enter button's caption for the current mission.
uint32_t PtFormationEnterTextId();
// Message dialog `code` of the panel with the coded text and yes/no
// buttons; one already open under that code is replaced.
FrameId PtFormationMessage(FrameId formation, int32_t code, const char16_t *codedText);
