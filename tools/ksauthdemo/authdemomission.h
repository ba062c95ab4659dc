// The sample world's mission: the party's leader enters it from the
// outpost (the party window's Enter); on arrival it shows its objective and
// its progress bar; talking to the scout waiting at its marked point
// completes it: the objective is done, the bar full, the mission's progress
// bit set, and its completion pays experience and gold.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ksauthdemo/authdemoplay.h"

// The scout at the marked point (an agent and a player number after any
// other figure of the demo), beside the mission's start point.
inline constexpr uint32_t AUTH_DEMO_MISSION_SCOUT = AUTH_DEMO_MERCHANT + 30;
inline constexpr uint32_t AUTH_DEMO_MISSION_SCOUT_PLAYER = AUTH_DEMO_MERCHANT_PLAYER + 30;
inline constexpr float AUTH_DEMO_MISSION_SCOUT_DX = 80;
inline constexpr float AUTH_DEMO_MISSION_SCOUT_DY = 60;
// The objective's key in the quest log's mission entry and the progress
// bar's id on the mission HUD, with its colours.
inline constexpr uint32_t AUTH_DEMO_MISSION_OBJECTIVE = 1;
inline constexpr uint32_t AUTH_DEMO_MISSION_BAR = 0;
inline constexpr uint32_t AUTH_DEMO_MISSION_BAR_FILL = 0xFF3CA040;
inline constexpr uint32_t AUTH_DEMO_MISSION_BAR_BORDER = 0xFF202020;
inline constexpr char16_t AUTH_DEMO_MISSION_OBJECTIVE_TEXT[] = u"Find the scout at the marked point.";
inline constexpr char16_t AUTH_DEMO_MISSION_BAR_TEXT[] = u"Scout found";
// The completion's rewards: the primary completion flag, experience and
// gold (which the player's inventory gains).
inline constexpr uint32_t AUTH_DEMO_MISSION_XP = 1000;
inline constexpr uint32_t AUTH_DEMO_MISSION_GOLD = 150;
inline constexpr uint32_t AUTH_DEMO_COMPLETION_PRIMARY = 1;

// The mission's objective in the quest log and its empty progress bar.
std::vector<AuthDemoRecord> AuthDemoMissionObjectives();
// On arrival at the mission: the scout entering at the marked point, then
// the objectives. Empty for any other map.
std::vector<AuthDemoRecord> AuthDemoMissionArrive(uint32_t mission);
// The party window's Enter in the outpost (the outpost's mission, or the
// mission chosen by its map) is answered with the server transfer to the
// mission's game server at `game` (*destination is the mission); a talk to
// the scout in the mission, not yet completed, completes it. Empty for
// anything else (entries elsewhere fall to the travel refusal), and for a
// message it cannot read (logged and dropped).
std::vector<AuthDemoRecord> AuthDemoMissionAnswer(AuthDemoMission *state, AuthDemoShop *shop, uint32_t mission,
                                                  const ExeAddr &game, uint32_t *destination,
                                                  const MsgTestPeer::Message &message);
