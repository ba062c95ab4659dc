// The controls that change the party: the party command button (remove the
// selected member, leave, open the party search), the party-mode group and
// its two buttons, the invite button, the join panel that answers incoming
// invitations, and the redirect dialog the game view opens when the server
// offers the party a redirect. Each command is one party-client call, gated
// by the party client's state flags. UI thread only.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// ------------------------------------------------- party command button
// Create param: the button type.
int32_t PtButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out);

inline constexpr uint32_t PARTY_BUTTON_REMOVE = 0;
inline constexpr uint32_t PARTY_BUTTON_LEAVE = 1;
inline constexpr uint32_t PARTY_BUTTON_UNUSED = 2;  // no window creates it
inline constexpr uint32_t PARTY_BUTTON_SEARCH = 3;
inline constexpr uint32_t PARTY_BUTTON_TYPES = 4;

// 81: data = const PtSelection * (the roster's selection, ptwindow.h);
// stores it and re-evaluates the remove button.
inline constexpr uint32_t PT_BUTTON_MSG_SELECTION = 81;
// 82: clicks the button as if released over it.
inline constexpr uint32_t PT_BUTTON_MSG_CLICK = 82;
// 83: out u32, the text id of the remove button's tooltip.
inline constexpr uint32_t PT_BUTTON_MSG_GET_TIP = 83;

// Notifications a command button raises to its parent.
inline constexpr int32_t PT_BUTTON_NOTIFY_CLICKED = 9;  // before the action
inline constexpr int32_t PT_BUTTON_NOTIFY_SHOWN = 10;   // visibility re-evaluated

// ------------------------------------------------------ party-mode group
// The group: children 0 the mode-1 button, 1 the mode-0 button, 2 the text
// naming the current mode. Class message 70 refreshes it.
int32_t PtModeGroupProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// A mode button; create param: its mode (0 or 1). 24 x 24.
int32_t PtModeButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr uint32_t PT_MODE_GROUP_MSG_REFRESH = 70;
inline constexpr int32_t PT_MODE_CHILD_MODE_1 = 0;
inline constexpr int32_t PT_MODE_CHILD_MODE_0 = 1;
inline constexpr int32_t PT_MODE_CHILD_TEXT = 2;
// The image a mode button paints now (out u32): 0 normal, 1 lit, 2 disabled,
// each plus 3 for the mode-1 button.
inline constexpr uint32_t PT_MODE_BUTTON_MSG_GET_IMAGE = 71;

// ---------------------------------------------------------- invite button
// 22 x 22; raises PT_BUTTON_NOTIFY_CLICKED (9) when clicked (left release
// after a left press on it, or message PT_BUTTON_MSG_CLICK).
int32_t PtInviteButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The image it paints now (out u32): 8 disabled, 7 pressed, 6 otherwise.
inline constexpr uint32_t PT_INVITE_BUTTON_MSG_GET_IMAGE = 71;

// ------------------------------------------------------------ join panel
// Children 0 the scroll view of the incoming invitations, 1 accept, 2
// decline. Raises 6 to its parent with param 1 while invitations exist, 0
// when none are left.
int32_t PtJoinPanelProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr int32_t PT_JOIN_CHILD_VIEW = 0;
inline constexpr int32_t PT_JOIN_CHILD_ACCEPT = 1;
inline constexpr int32_t PT_JOIN_CHILD_DECLINE = 2;
inline constexpr int32_t PT_JOIN_NOTIFY_INVITATIONS = 6;

// -------------------------------------------------------- redirect dialog
// The game view's child 90 "DlgRedirect", form "PtRedirect": children 0
// "BtnRedirect" (accepts) and 1 "TxtRedirect".
int32_t PtRedirectProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr int32_t PT_REDIRECT_CHILD_BUTTON = 0;
inline constexpr int32_t PT_REDIRECT_CHILD_TEXT = 1;

// Texts.
inline constexpr uint32_t PT_TEXT_REMOVE = 1209;
inline constexpr uint32_t PT_TEXT_CANCEL_INVITE = 1211;
inline constexpr uint32_t PT_TEXT_LEAVE = 1212;
inline constexpr uint32_t PT_TEXT_NOT_YOUR_HERO = 51805;
inline constexpr uint32_t PT_TEXT_NOT_LEADER = 51806;
inline constexpr uint32_t PT_TEXT_MODE_1 = 61769;
inline constexpr uint32_t PT_TEXT_MODE_0 = 64897;
inline constexpr uint32_t PT_TEXT_ACCEPT = 1219;
inline constexpr uint32_t PT_TEXT_DECLINE = 1220;
inline constexpr uint32_t PT_TEXT_REDIRECT_LEADER = 1224;
inline constexpr uint32_t PT_TEXT_REDIRECT_MEMBER = 1225;
inline constexpr uint32_t PT_TEXT_REDIRECT_BUTTON = 1226;
inline constexpr uint32_t PT_TEXT_INVITE_TIP = 68602;

// Art.
inline constexpr uint32_t PT_ART_MODE_BUTTONS = 293027;   // 128 x 64, 22 x 22 images
inline constexpr uint32_t PT_ART_INVITE_BUTTON = 301079;  // 256 x 64, 22 x 22 images
inline constexpr uint32_t PT_ART_HIGHLIGHT = 152636;      // 32 x 32

// The game view's request to show or close the party search window.
inline constexpr uint32_t PT_UI_MSG_SEARCH_TOGGLE = 0x100001A8;
