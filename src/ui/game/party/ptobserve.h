// Observer mode's party views: the observer view that is the party window's
// content (a row of party buttons in team colours choosing the roster
// shown, and a button that asks for another party window), and the game
// view's observed-parties HUD showing the nearest observed teams' rosters
// side by side against its nearest screen corner.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// PtObserveProc (ptwindow.h) children.
inline constexpr int32_t PT_OBS_CHILD_SWITCH = 0;
inline constexpr int32_t PT_OBS_CHILD_VIEW = 1;  // scroll view, page = PtRosterProc(party)
inline constexpr float PT_OBS_GAP = 8;

// The party switch: one button per party of the game (child code party + 1),
// then the spawn button (child code 0).
int32_t PtObserveSwitchProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr uint32_t PT_OBS_SWITCH_MSG_CURRENT = 70;  // out u32: the current party, 0 none
inline constexpr uint32_t PT_OBS_SWITCH_MSG_SELECT = 71;   // data PtShowParty *: select without notifying
inline constexpr int32_t PT_OBS_SWITCH_NOTIFY_PARTY = 6;   // param: the party picked
inline constexpr int32_t PT_OBS_SWITCH_NOTIFY_SPAWN = 7;   // param: const PtShowParty *
inline constexpr int32_t PT_OBS_SPAWN_BUTTON = 0;
inline constexpr float PT_OBS_BUTTON_CELL = 24;
inline constexpr float PT_OBS_BUTTON_ROW = 25;

// A party button (styles PT_OBS_BUTTON_STYLES) or the spawn button
// (PT_OBS_SPAWN_STYLES); message 81 builds a party button's team-colour
// material from its party.
int32_t PtObserveButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr uint32_t PT_OBS_BUTTON_STYLES = 0x850000;
inline constexpr uint32_t PT_OBS_SPAWN_STYLES = 0x1000000;
inline constexpr uint32_t PT_OBS_BUTTON_MSG_BUILD = 81;  // data: the party id (FrameMsgFromValue)
// The button's colour under its emblem: the team colour's record applied to
// solid red, brightness lowered by 0.3 (colour 7 when the team has none).
uint32_t PtObserveButtonTeamColor(uint32_t partyId);
inline constexpr uint32_t PT_OBS_ART_BUTTONS = 158269;    // 128 x 64: six 32 x 32 images
inline constexpr uint32_t PT_OBS_ART_HIGHLIGHT = 152636;  // 32 x 32
inline constexpr uint32_t PT_OBS_TEXT_SPAWN_TIP = 1234;

// Game view child 88 "ObservedPartiesHud" and its panel (child 0).
int32_t PtObservedPartiesHudProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t PtObservedPartiesPanelProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr int32_t PT_HUD_CHILD_PANEL = 0;
inline constexpr int32_t PT_HUD_ROSTER_CODE = 0x1000000;  // + party id
inline constexpr uint32_t PT_HUD_ROSTER_STYLES = 0x17300;
inline constexpr float PT_HUD_COLUMN_MIN = 220;
inline constexpr float PT_HUD_COLUMN_MAX = 280;
inline constexpr float PT_HUD_ROSTER_GAP = 4;
