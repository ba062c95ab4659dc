// The demo game server's play on the sample world: the arrival (map
// information and the world's file list, which the client downloads), the
// map load at the start point once the download is done, the player's agent
// and a few others walking back and forth on their paths, and the answers
// to the player's moves and skill uses. The records are laid out by the
// client's own receive tables.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "net/msg/testsupport/msgtestpeer.h"

using AuthDemoRecord = std::vector<uint8_t>;

// The player's number and his agent on the demo map.
inline constexpr uint32_t AUTH_DEMO_PLAYER = 1;
inline constexpr uint32_t AUTH_DEMO_AGENT = 1;
inline constexpr uint32_t AUTH_DEMO_TEAM = 0x51;
// The other agents: ids AUTH_DEMO_AGENT + 1 onwards.
inline constexpr uint32_t AUTH_DEMO_WALKERS = 3;
// The skill bar: an attack (sent as message 46) and a spell.
inline constexpr uint32_t AUTH_DEMO_SKILL_ATTACK = 1;
inline constexpr uint32_t AUTH_DEMO_SKILL_SPELL = 2;
// The effect shown on the target of a skill.
inline constexpr uint32_t AUTH_DEMO_SKILL_EFFECT = 1;
// A walker turns at each end of his path after this long.
inline constexpr uint32_t AUTH_DEMO_WALK_MS = 4000;
// Each agent time step sent while the player is on the map.
inline constexpr uint32_t AUTH_DEMO_STEP_MS = 100;

// Client messages the play answers.
inline constexpr uint32_t AUTH_DEMO_MSG_DOWNLOADED = 143;  // the world's files are in the archive
inline constexpr uint32_t AUTH_DEMO_MSG_MAP_LOADED = 152;
inline constexpr uint32_t AUTH_DEMO_MSG_MAP_FAILED = 147;

// The map information and the world's file list for a client that entered
// the game server to play.
std::vector<AuthDemoRecord> AuthDemoArrival();
// The map load: the world's map at the start point.
AuthDemoRecord AuthDemoMapLoad();
// The player's agent at the start point with his skill bar, and the walkers
// at the start of their paths.
std::vector<AuthDemoRecord> AuthDemoPlacement(const std::u16string &name);
// Leg n of the walkers: each heads for the other end of his path.
std::vector<AuthDemoRecord> AuthDemoWalk(uint32_t leg);
// The answers to one client message of the play (moves 68, 69, 78, skill
// 46); empty for a message the play does not answer, and for one it cannot
// read (logged and dropped).
std::vector<AuthDemoRecord> AuthDemoAnswer(const MsgTestPeer::Message &message);

// The game server's side of one play: what it sends on each step. Driven by
// the demo's server thread.
class AuthDemoPlay {
public:
    // A connection for play: the arrival is sent.
    void Begin(MsgTestPeer &peer, const std::u16string &name, uint32_t nowMs);
    // True when the message belonged to the play.
    bool OnMessage(MsgTestPeer &peer, const MsgTestPeer::Message &message, uint32_t nowMs);
    // Walkers and agent time while the player is on the map.
    void Tick(MsgTestPeer &peer, uint32_t nowMs);

private:
    std::u16string m_name;
    bool m_playing = false;
    bool m_placed = false;
    uint32_t m_stepAt = 0;
    uint32_t m_walkAt = 0;
    uint32_t m_leg = 0;
};
