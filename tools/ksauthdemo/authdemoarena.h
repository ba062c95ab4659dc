// The demo's arena: a match on the sample world's field that players may
// watch, its score tables, and the PvP equipment a PvP character makes in
// the outpost.
//
// The observable games: the client's request for them is answered with the
// match (its two teams, their colours and names) and the list's
// publication; an observe request for the match sends the client to it as
// an observer, where the two teams' fighters stand, the view follows the
// first of them and the score tables (kills, deaths and score of each team,
// one slice a second) grow while he watches. Any other game is refused
// with the travel refusal.
//
// The PvP equipment: each arrival tells the account's unlocked upgrades;
// the creation window's request for a character's equipment table is
// answered with one entry a page's slot (nothing chosen yet); a creation
// in the outpost for the pack (no equip slot) makes the PvP piece asked
// for, with the upgrades the account unlocked, in the pack's first free
// slot, and sends the table anew. A creation that would equip, names an
// item or upgrade the tables do not offer, or comes from a character who
// is not a PvP one, is answered with the table alone: the item protocol
// has no refusal, and the window's Create waits for the next table.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ksauthdemo/authdemoplay.h"

// The match: its key in the list, where it is played, for how long it has
// run, its game type, and its teams' names and colours.
inline constexpr uint32_t AUTH_DEMO_ARENA_GAME = 7001;
inline constexpr uint32_t AUTH_DEMO_ARENA_MINUTES = 12;
inline constexpr uint32_t AUTH_DEMO_ARENA_GAME_TYPE = 1;
inline constexpr char16_t AUTH_DEMO_ARENA_TEAMS[2][16] = {u"Stone Keepers", u"Ash Wardens"};
inline constexpr uint32_t AUTH_DEMO_ARENA_COLOURS[2] = {1, 2};
// Its fighters: agents and players after any other figure of the demo, two
// a team, on the teams' tokens.
inline constexpr uint32_t AUTH_DEMO_ARENA_FIGHTERS = 4;
inline constexpr uint32_t AUTH_DEMO_ARENA_AGENT_FIRST = AUTH_DEMO_MERCHANT + 40;
inline constexpr uint32_t AUTH_DEMO_ARENA_PLAYER_FIRST = AUTH_DEMO_MERCHANT_PLAYER + 40;
inline constexpr uint32_t AUTH_DEMO_ARENA_TEAM_TOKENS[2] = {0x61, 0x62};
// The score tables: series 1 and 2 (the teams), three values a slice on the
// 0-255 scale (kills, deaths, score); the history the observer arrives
// with, then a slice every so often.
inline constexpr uint32_t AUTH_DEMO_ARENA_SERIES_MASK = 0x6;
inline constexpr uint32_t AUTH_DEMO_ARENA_SLICES = 40;
inline constexpr uint32_t AUTH_DEMO_ARENA_SLICE_MS = 1000;
// The score value of team t (0 or 1) at a slice, in one of the three columns.
uint32_t AuthDemoArenaScore(uint32_t team, uint32_t slice, uint32_t column);

// Client messages: the observable games asked for, a game to observe; the
// PvP equipment table asked for, a PvP piece made.
inline constexpr uint32_t AUTH_DEMO_MSG_OBSERVE_LIST = 151;
inline constexpr uint32_t AUTH_DEMO_MSG_OBSERVE = 149;
inline constexpr uint32_t AUTH_DEMO_MSG_PVP_TABLE = 140;
inline constexpr uint32_t AUTH_DEMO_MSG_PVP_CREATE = 141;
// The upgrades the account unlocked: the first few of each of the three
// kinds of the built-in table.
inline constexpr uint32_t AUTH_DEMO_ARENA_UNLOCKS_A_KIND = 4;

// Whether the account's character of that name is a PvP one.
bool AuthDemoArenaIsPvp(const std::u16string &name);
// The account's unlocked upgrades (sent on every arrival of a player).
std::vector<uint32_t> AuthDemoArenaUnlocks();
std::vector<AuthDemoRecord> AuthDemoArenaUnlockData();
// The observer's arrival once the map is loaded: the fighters, the view's
// agent and the score history.
std::vector<AuthDemoRecord> AuthDemoArenaWatch(AuthDemoArena *arena, uint32_t nowMs);
// The slices that came due while he watches.
std::vector<AuthDemoRecord> AuthDemoArenaTick(AuthDemoArena *arena, uint32_t nowMs);
// The answers of the arena to a player's message (the observable games, an
// observe request, the PvP table and creations); empty for other messages
// and for one it cannot read (logged and dropped). `pvp`: the character is a
// PvP one.
std::vector<AuthDemoRecord> AuthDemoArenaAnswer(AuthDemoArena *arena, AuthDemoShop *shop, uint32_t mission, bool pvp,
                                                const ExeAddr &game, uint32_t *destination,
                                                const MsgTestPeer::Message &message);
