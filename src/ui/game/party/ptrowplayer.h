// The roster's player rows and the hero rows inside them. A player row shows
// the player's agent panel, an assist button while the player has called a
// target, one hero row per hero the player brought and, on the local
// player's own row in an outpost, the ready menu and the hero picker. A hero
// row shows the hero's agent panel and, for the local player's heroes, the
// numbered button that opens or closes the hero's commander panel.
// UI thread only.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// ---------------------------------------------------------------- player row
// Create param: const PtRosterEntryMsg * ({party id, const PartyPlayer *}).
// Class message 70 (PT_ROW_MSG_SELECT, const PtRosterSelection *): a player
// record naming this player highlights the panel; a hero record goes on to
// that hero's row. Raises 7 (PT_ROW_NOTIFY_SELECT) with a selection request.
int32_t PtPlayerRowProc(const FrameMsgHdr *hdr, const void *msg, void *out);

inline constexpr int32_t PT_PLAYER_ROW_PANEL = 0;
inline constexpr int32_t PT_PLAYER_ROW_READY = 1;
inline constexpr int32_t PT_PLAYER_ROW_ASSIST = 2;
inline constexpr int32_t PT_PLAYER_ROW_PICKER = 3;
// Hero rows have the child code hero agent id + this.
inline constexpr int32_t PT_PLAYER_ROW_HERO_BASE = 4;
// Hero slots of one player.
inline constexpr uint32_t PT_PLAYER_ROW_HEROES = 7;

// Class message 75: out PT_PLAYER_ROW_HEROES words, the hero agent ids.
inline constexpr uint32_t PT_PLAYER_ROW_MSG_GET_HEROES = 75;
// The agent ids of a player row's heroes in display order, 0 after the last
// (out: PT_PLAYER_ROW_HEROES words); false for a frame that is no player row.
bool PtPlayerRowGetHeroes(FrameId row, uint32_t *heroAgentIds);

// ------------------------------------------------------------------ hero row
// Create param: const PtRosterEntryMsg * ({party id, const PartyHero *}).
int32_t PtHeroRowProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr int32_t PT_HERO_ROW_PANEL = 0;
inline constexpr int32_t PT_HERO_ROW_COMMANDER = 1;
// Class message 72: value = the hero's index in its owner's row; the
// commander button reads index + 1.
inline constexpr uint32_t PT_HERO_ROW_MSG_SET_INDEX = 72;
inline constexpr uint32_t PT_HERO_ROW_MSG_GET_INDEX = 73;  // out int32_t
// The index last set, -1 before the first (and for another frame).
int32_t PtHeroRowGetIndex(FrameId row);

// A hero row raises GM_HERO_COMMANDER_MSG_OPEN (gmherocommander.h) when its
// commander button is pushed and this one when it is released (data: the
// hero id); the game view opens or closes the hero's panel.
inline constexpr uint32_t PT_UI_MSG_HERO_COMMANDER_CLOSE = 0x10000197;

// ------------------------------------------------------------- assist button
// 32 x 16 button beside a row whose player called a target; a click makes
// that target the manual target.
int32_t PtAssistButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr uint32_t PT_ASSIST_MSG_GET_RIGHT = 81;   // out uint32_t: sits on the right
inline constexpr uint32_t PT_ASSIST_MSG_SET_RIGHT = 82;   // value: flag
inline constexpr uint32_t PT_ASSIST_MSG_SET_LATEST = 83;  // value: flag
inline constexpr uint32_t PT_ASSIST_MSG_GET_FLAGS = 84;   // out uint32_t
inline constexpr uint32_t PT_ASSIST_FLAG_LATEST = 1;
inline constexpr uint32_t PT_ASSIST_FLAG_RIGHT = 2;
inline constexpr float PT_ASSIST_WIDTH = 32;
inline constexpr float PT_ASSIST_HEIGHT = 16;
// The flags of an assist button (0 for another frame).
uint32_t PtAssistButtonGetFlags(FrameId button);

// ---------------------------------------------------------------- ready menu
// Face and item procedure of the ready menu (a drop menu, child 1 of the
// local player's row in an outpost): the face shows the local player's
// ready state, the items 1 (ready) and 2 (not ready) set it.
int32_t PtReadyFaceProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr uint32_t PT_READY_ITEM_READY = 1;
inline constexpr uint32_t PT_READY_ITEM_NOT_READY = 2;
inline constexpr float PT_READY_FACE_SIDE = 23;
inline constexpr uint32_t PT_READY_ART_BACKGROUND = 293022;  // 64 x 64, three 24 x 24 images
inline constexpr uint32_t PT_READY_ART_ICONS = 301079;       // 256 x 64, 22 x 22 images
inline constexpr uint32_t PT_READY_ART_HIGHLIGHT = 152636;
// The status icon a face or item shows now (~0 for none).
uint32_t PtReadyFaceGetImage(FrameId face);

// --------------------------------------------------------------- hero picker
// Child 3 of the local player's row in an outpost (unless the mission rules
// heroes out): a drop list of the player's heroes not in the party; choosing
// one asks the server to add it. Hidden while the party is full, holds seven
// of the player's heroes or its membership is locked.
int32_t PtHeroPickerProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr int32_t PT_HERO_PICKER_LIST = 0;
