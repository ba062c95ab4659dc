// The party window (game view child 89 "Party" and its spawned copies 134)
// and the small routines every party frame shares: member ids, party size
// counts, the party-change notifications, the outpost tests and the agent
// panel wrapper the member rows use.
//
// The window is a thin frame around exactly one content child, chosen by
// the map at creation: the roster in a scroll view on a game map, the
// formation panel in outposts, the observer view in observer mode.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// ------------------------------------------------------------- member ids
// A hero in a player's row: player id in the high half, hero agent id in
// the low half. Parts of 0xFFFF or more come from the server and are
// refused: the call logs them and returns PT_MEMBER_ID_NONE.
inline constexpr uint32_t PT_MEMBER_ID_PART_MAX = 0xFFFF;  // exclusive
inline constexpr uint32_t PT_MEMBER_ID_NONE = 0xFFFFFFFF;
uint32_t PtMemberIdPack(uint32_t playerId, uint32_t heroAgentId);
// Writes each part only when its pointer is given.
void PtMemberIdUnpack(uint32_t memberId, uint32_t *playerId, uint32_t *heroAgentId);

// ------------------------------------------------------- roster selection
// Member types: the roster's count index and the selection's first field.
inline constexpr uint32_t MEMBER_TYPE_HENCHMAN = 2;   // id: henchman agent id
inline constexpr uint32_t MEMBER_TYPE_HERO = 3;       // id: PtMemberIdPack(owner, hero agent)
inline constexpr uint32_t MEMBER_TYPE_INVITE_IN = 4;  // id: the inviting party
inline constexpr uint32_t MEMBER_TYPE_INVITE_OUT = 5; // id: the invited party
inline constexpr uint32_t MEMBER_TYPE_PLAYER = 9;     // id: player id
inline constexpr uint32_t MEMBER_TYPES = 10;

// The roster's single selection across its lists; all 0 = nothing.
// Also the data of a row's selection request (row code 7) and of the
// roster's message 70 to a row.
struct PtSelection {
    uint32_t memberType;
    uint32_t selected;  // 1 selected, 0 not
    uint32_t id;
};

// ------------------------------------------------------------ party sizes
// Party id 0 names the own party.
// Players + heroes + henchmen + the server-set additional-member count.
uint32_t PtPartyGetSize(uint32_t partyId);
// Players + heroes + the additional-member count.
uint32_t PtPartyGetSizeWithoutHenchmen(uint32_t partyId);
// Name of the party's first player; an empty text (logged) without one.
const char16_t *PtPartyGetLeaderName(uint32_t partyId);
// Game maps: the game party's name, as a coded text (empty when the
// mission client knows none). With a non-zero number for the party the
// text is 2655 with the number as parameter 1 and the name as text 10.
const char16_t *PtPartyGetName(uint32_t partyId);

// --------------------------------------------------- party notifications
// The eight party-change notifications; the first u32 of each record is a
// party id, 0 = own party.
inline constexpr uint32_t PT_NOTIFY_HENCHMAN_ADD = 0x10000119;     // {party, const PartyHenchman *}
inline constexpr uint32_t PT_NOTIFY_HENCHMAN_REMOVE = 0x1000011A;  // {party, agent id}
inline constexpr uint32_t PT_NOTIFY_HENCHMEN_CLEAR = 0x1000011B;   // {party}
inline constexpr uint32_t PT_NOTIFY_HERO_ADD = 0x1000011C;         // {party, const PartyHero *}
inline constexpr uint32_t PT_NOTIFY_HERO_REMOVE = 0x1000011D;      // {party, ...}
inline constexpr uint32_t PT_NOTIFY_PLAYER_ADD = 0x10000121;       // {party, const PartyPlayer *}
inline constexpr uint32_t PT_NOTIFY_PLAYER_REMOVE = 0x10000126;    // {party, player id}
inline constexpr uint32_t PT_NOTIFY_VALUE = 0x10000130;            // {party, new count}
bool PtIsPartyNotification(uint32_t code);
void PtRegisterPartyNotifications(FrameId frame);

// ------------------------------------------------------ map and outposts
bool PtIsFormationAllowed();       // the mission's flag word lacks 0x80000
bool PtIsLockingOutpost();         // outpost and mission type 4 or 15
bool PtMapHasEnterButton();        // type in mask 0x9BF3, flags lack 0x1000000
bool PtIsMultiLanguageTerritory(); // territory 2
uint32_t PtMissionGetMaxPartySize();

// Whether the agent may be invited; writes the controlling player id
// (0 for a non-player) when playerId is given.
bool PtCanInviteAgent(uint32_t agentId, uint32_t *playerId);

// ------------------------------------------------------ agent panel rows
// Wraps the game screen's agent status panel for member rows: measures
// 4 units taller where a screen pixel exceeds a unit, snapped to pixels.
int32_t PtAgentPanelProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The panel styles for a row frame's style bits (rows OR in 0x300).
uint32_t PtAgentPanelStyles(FrameId row);

// ------------------------------------------------------------------ window
int32_t PtFrameProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Tests of the frame alone put recording content in place of the roster page
// and the formation panel; null restores the real ones.
void PtFrameUseContentProcs(FrameProc rosterPage, FrameProc formation);

// Content children of the window (one of them exists).
inline constexpr int32_t PT_CHILD_ROSTER_VIEW = 0;  // game map: scroll view, page = PtRosterProc
inline constexpr int32_t PT_CHILD_FORMATION = 1;    // outpost: PtFormationProc
inline constexpr int32_t PT_CHILD_OBSERVER = 2;     // observer mode: PtObserveProc

// Content procedures, by their owners.
int32_t PtRosterProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t PtFormationProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t PtObserveProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Class messages of the window.
inline constexpr uint32_t PT_MSG_PLACEMENT = 70;       // out: u32 placement kind 0-4
inline constexpr uint32_t PT_MSG_START_MISSION = 71;   // data: const PtMissionChoice *
inline constexpr uint32_t PT_MSG_SHOW_PARTY = 72;      // data: const PtShowParty *
inline constexpr uint32_t PT_MSG_HOLD_ENTER = 73;      // data: the flag (FrameMsgValue)

struct PtMissionChoice {
    uint32_t missionId;  // below MISSIONS
    uint32_t value;
};
struct PtShowParty {
    float rect[4];
    uint32_t partyId;
};

// Messages from the window to its content.
inline constexpr uint32_t PT_FORM_MSG_LIST_HEIGHT = 71;    // formation: out u32, the invite area's preferred height
inline constexpr uint32_t PT_FORM_MSG_START_MISSION = 72;  // formation: data PtMissionChoice *
inline constexpr uint32_t PT_FORM_MSG_HOLD_ENTER = 73;     // formation: the flag (FrameMsgValue)
inline constexpr uint32_t PT_FORM_MSG_PLACEMENT = 70;      // formation: out u32 placement 2, 3 or 4
inline constexpr uint32_t PT_OBS_MSG_LIST_HEIGHT = 70;     // observer: out u32, its list part's height
inline constexpr uint32_t PT_OBS_MSG_SHOW_PARTY = 71;      // observer: data PtShowParty *
inline constexpr uint32_t PT_ROSTER_MSG_SELECTION = 70;    // roster: out PtSelection
inline constexpr uint32_t PT_ROSTER_MSG_CHANGED = 71;      // roster: out u32, read and cleared

// Notifications of the content to the window (child notification codes).
inline constexpr uint32_t PT_VIEW_NOTIFY_RESIZED = 0x7FFFFFFF;  // roster view: content size may have changed
inline constexpr uint32_t PT_FORM_NOTIFY_MISSION_LIST = 6;      // formation: param = mission-list record
inline constexpr uint32_t PT_FORM_NOTIFY_RESIZE = 7;            // formation: 7 or 8 re-size the window
inline constexpr uint32_t PT_FORM_NOTIFY_RESIZE2 = 8;
inline constexpr uint32_t PT_OBS_NOTIFY_PARTY = 6;              // observer: param = shown party id
inline constexpr uint32_t PT_OBS_NOTIFY_SPAWN = 7;              // observer: param = rectangle record
inline constexpr uint32_t PT_OBS_NOTIFY_RESIZE = 8;

// Notifications of the window to the game view.
inline constexpr uint32_t PT_NOTIFY_CLOSE = 6;          // param2 = the query-close out pointer
inline constexpr uint32_t PT_NOTIFY_SPAWN = 7;          // param = the rectangle record
inline constexpr uint32_t PT_NOTIFY_MISSION_LIST = 8;   // param = the mission-list record

// Sizes the window around its content: default 200 x H where the list part
// keeps at least 100 units; also used by the minion roster.
void PartyWindowFitContent(FrameId frame);

// The skin's tint for a party: 0 without a party or team colour, else the
// team colour with alpha 190.
uint32_t PtPartyGetTint(uint32_t partyId);

// Texts.
inline constexpr uint32_t PT_TEXT_TITLE = 1207;        // "Party"
inline constexpr uint32_t PT_TEXT_TITLE_SIZE = 52068;  // "Party (size/max)"
inline constexpr uint32_t PT_TEXT_NAMED_PARTY = 2655;  // number + name
