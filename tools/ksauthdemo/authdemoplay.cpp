#include "ksauthdemo/authdemoplay.h"

#include "ksauthdemo/authdemo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/rtl/rtllog.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclimsg.h"
#include "char/cli/charcliskill.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "ksworld/demoworld.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/mscliman.h"
#include "mission/cli/msclimsg.h"

namespace {

// Mission messages: map information, the manifest's phase, data and start,
// the map load.
constexpr uint32_t MSG_MAP_INFO = 415;
constexpr uint32_t MSG_MANIFEST_PHASE = 414;
constexpr uint32_t MSG_MANIFEST_DATA = 412;
constexpr uint32_t MSG_MANIFEST_START = 413;
constexpr uint32_t MSG_MAP_LOAD = 411;
constexpr uint32_t MANIFEST_PHASE_FILES = 1;
constexpr uint32_t MANIFEST_BLOB_BYTES = 1024;
// Character messages: the player's team, his record, the skill bar, an
// agent's value, a skill's end.
constexpr uint32_t MSG_PLAYER_TEAM = 243;
constexpr uint32_t MSG_PLAYER = 89;
constexpr uint32_t MSG_SKILLBAR = 219;
constexpr uint32_t MSG_AGENT_VALUE = 161;
constexpr uint32_t MSG_SKILL_DONE = 227;
// Values of message 161: a skill's activation and an effect on an agent.
constexpr uint32_t VALUE_SKILL_ACTIVATE = 50;
constexpr uint32_t VALUE_EFFECT = 20;
// A move in a direction is answered with a move to where that direction
// leads in this many seconds.
constexpr float DIRECTION_LEAD_SECONDS = 1.0f;

struct WalkPath {
    float dx0, dy0, dx1, dy1;  // ends, relative to the start point
};
const WalkPath s_paths[AUTH_DEMO_WALKERS] = {
    {-300, 200, 300, 200},
    {250, -350, 250, 350},
    {-350, -250, -100, -400},
};

float Float(uint32_t bits) {
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

uint32_t Bits(float f) {
    return CharTestBits(f);
}

// The record's words after its id, or false when it does not carry `count`.
bool Words(const MsgTestPeer::Message &m, uint32_t count, uint32_t *out) {
    if (m.record.size() < 4 * (count + 1)) {
        LogMsgA(2, "Demo game: message %u dropped: %zu bytes", m.id, m.record.size());
        return false;
    }
    memcpy(out, m.record.data() + 4, 4 * count);
    return true;
}

bool Finite(float a, float b) {
    return std::isfinite(a) && std::isfinite(b);
}

AuthDemoRecord Move(uint32_t agent, float x, float y, uint32_t plane) {
    return AgentTestMessage(AGENT_MSG_MOVE, {agent, Bits(x), Bits(y), plane, plane});
}

}  // namespace

std::vector<AuthDemoRecord> AuthDemoArrival() {
    std::vector<AuthDemoRecord> out;
    // Player, mission, map kind, district, language, not observing. A game
    // map, not a town: skills are used only there.
    out.push_back(CharTestEncodeRecv(g_missionRecvDefs, MSG_MAP_INFO,
                                     {AUTH_DEMO_PLAYER, DEMO_WORLD_MAP, MISSION_MAP_GAME, 0u, 0u, 0u}));
    std::vector<uint32_t> ids;
    for (const DemoWorldFile &f : DemoWorldFiles())
        ids.push_back(f.first);
    std::sort(ids.begin(), ids.end());
    std::vector<uint8_t> manifest;
    MissionCliManifestEncode(ids, &manifest);
    out.push_back(CharTestEncodeRecv(g_missionRecvDefs, MSG_MANIFEST_PHASE, {MANIFEST_PHASE_FILES}));
    for (size_t at = 0; at < manifest.size(); at += MANIFEST_BLOB_BYTES) {
        const size_t end = std::min(manifest.size(), at + MANIFEST_BLOB_BYTES);
        out.push_back(CharTestEncodeRecv(g_missionRecvDefs, MSG_MANIFEST_DATA,
                                         {std::vector<uint32_t>(manifest.begin() + long(at), manifest.begin() + long(end))}));
    }
    // Type 0: the files of the map the player is about to enter.
    out.push_back(CharTestEncodeRecv(g_missionRecvDefs, MSG_MANIFEST_START, {0u, DEMO_WORLD_MAP, 0u}));
    return out;
}

AuthDemoRecord AuthDemoMapLoad() {
    const float turn = DEMO_WORLD_START_ANGLE / (2 * 3.14159265f);
    const uint32_t angleByte = uint32_t(std::lround((turn - std::floor(turn)) * 256)) & 0xFF;
    return CharTestEncodeRecv(g_missionRecvDefs, MSG_MAP_LOAD,
                              {DEMO_WORLD_MAP_FILE, Bits(DEMO_WORLD_START_X), Bits(DEMO_WORLD_START_Y), 0u, angleByte,
                               DEMO_WORLD_MAP, std::vector<uint32_t>(8, 0)});
}

std::vector<AuthDemoRecord> AuthDemoPlacement(const std::u16string &name) {
    std::vector<AuthDemoRecord> out;
    out.push_back(CharTestRecv(MSG_PLAYER_TEAM, {AUTH_DEMO_TEAM}));
    // The player's looks are the listed character's, so that his composite
    // model is built (a character created here keeps none). The walkers are
    // the account's other characters, with their looks.
    uint32_t appearance = 0, secondary = 2;
    std::vector<const AuthDemoCharacter *> others;
    for (uint32_t i = 0; i < AUTH_DEMO_CHARACTER_COUNT; ++i) {
        if (name == AUTH_DEMO_CHARACTERS[i].name) {
            appearance = AuthDemoAppearance(AUTH_DEMO_CHARACTERS[i]);
            secondary = AUTH_DEMO_CHARACTERS[i].profSecondary;
        } else {
            others.push_back(&AUTH_DEMO_CHARACTERS[i]);
        }
    }
    out.push_back(
        CharTestRecv(MSG_PLAYER, {AUTH_DEMO_PLAYER, AUTH_DEMO_AGENT, appearance, secondary, 0u, 0u, name.c_str()}));
    AgentTestEnter me;
    me.agent = AUTH_DEMO_AGENT;
    me.serverWord = CHAR_CLASS_PLAYER_BASE + AUTH_DEMO_PLAYER;
    me.teamToken = AUTH_DEMO_TEAM;
    me.x = DEMO_WORLD_START_X;
    me.y = DEMO_WORLD_START_Y;
    me.facingX = std::cos(DEMO_WORLD_START_ANGLE);
    me.facingY = std::sin(DEMO_WORLD_START_ANGLE);
    out.push_back(AgentTestEnterRecord(me));
    for (uint32_t i = 0; i < AUTH_DEMO_WALKERS; ++i) {
        const AuthDemoCharacter &c = *others[i % others.size()];
        const uint32_t player = AUTH_DEMO_PLAYER + 1 + i;
        AgentTestEnter walker;
        walker.agent = AUTH_DEMO_AGENT + 1 + i;
        out.push_back(CharTestRecv(MSG_PLAYER, {player, walker.agent, AuthDemoAppearance(c), c.profSecondary, 0u, 0u,
                                                c.name}));
        walker.serverWord = CHAR_CLASS_PLAYER_BASE + player;
        walker.teamToken = 0x60 + i;
        walker.x = DEMO_WORLD_START_X + s_paths[i].dx0;
        walker.y = DEMO_WORLD_START_Y + s_paths[i].dy0;
        walker.maxSpeed = 150;
        out.push_back(AgentTestEnterRecord(walker));
    }
    // The server's flags make the agent the player's own (bit 0) and start
    // his reporting afresh (bit 1: the game screen comes up); the skill bar
    // makes him the controlled character.
    out.push_back(AgentTestMessage(AGENT_MSG_SERVER_FLAGS, {AUTH_DEMO_AGENT, 3}));
    out.push_back(CharTestRecv(MSG_SKILLBAR, {AUTH_DEMO_AGENT,
                                              std::vector<uint32_t>{AUTH_DEMO_SKILL_ATTACK, AUTH_DEMO_SKILL_SPELL},
                                              std::vector<uint32_t>{0, 0}, 1u}));
    return out;
}

std::vector<AuthDemoRecord> AuthDemoWalk(uint32_t leg) {
    std::vector<AuthDemoRecord> out;
    for (uint32_t i = 0; i < AUTH_DEMO_WALKERS; ++i) {
        const WalkPath &p = s_paths[i];
        // Leg 0 leaves the first end (where the walker entered).
        const bool toFar = leg % 2 == 0;
        out.push_back(Move(AUTH_DEMO_AGENT + 1 + i, DEMO_WORLD_START_X + (toFar ? p.dx1 : p.dx0),
                           DEMO_WORLD_START_Y + (toFar ? p.dy1 : p.dy0), 0));
    }
    return out;
}

std::vector<AuthDemoRecord> AuthDemoAnswer(const MsgTestPeer::Message &m) {
    uint32_t w[6] = {};
    switch (m.id) {
    case CHAR_MSG_MOVE_DIRECTION: {
        // Where the player stands, his velocity and the kind of move.
        if (!Words(m, 6, w))
            return {};
        const float x = Float(w[0]), y = Float(w[1]), vx = Float(w[3]), vy = Float(w[4]);
        if (!Finite(x, y) || !Finite(vx, vy)) {
            LogMsgA(2, "Demo game: move in a direction dropped: not a point");
            return {};
        }
        return {Move(AUTH_DEMO_AGENT, x + vx * DIRECTION_LEAD_SECONDS, y + vy * DIRECTION_LEAD_SECONDS, w[2])};
    }
    case CHAR_MSG_WALK_TO_POINT: {
        if (!Words(m, 3, w))
            return {};
        if (!Finite(Float(w[0]), Float(w[1]))) {
            LogMsgA(2, "Demo game: walk dropped: not a point");
            return {};
        }
        return {Move(AUTH_DEMO_AGENT, Float(w[0]), Float(w[1]), w[2])};
    }
    case CHAR_MSG_POSITION:
        // The player stopped where he stands.
        if (!Words(m, 3, w))
            return {};
        return {AgentTestMessage(AGENT_MSG_STOP, {AUTH_DEMO_AGENT})};
    case CHAR_MSG_SKILL_USE_ATTACK: {
        // Skill, copy, target, announce.
        if (!Words(m, 4, w))
            return {};
        const uint32_t skill = w[0], copy = w[1];
        const uint32_t target = w[2] ? w[2] : AUTH_DEMO_AGENT;
        return {CharTestRecv(MSG_AGENT_VALUE, {VALUE_SKILL_ACTIVATE, AUTH_DEMO_AGENT, target, skill}),
                CharTestRecv(MSG_AGENT_VALUE, {VALUE_EFFECT, target, AUTH_DEMO_AGENT, AUTH_DEMO_SKILL_EFFECT}),
                CharTestRecv(MSG_SKILL_DONE, {AUTH_DEMO_AGENT, skill, copy})};
    }
    default:
        return {};
    }
}

void AuthDemoPlay::Begin(MsgTestPeer &peer, const std::u16string &name, uint32_t nowMs) {
    m_name = name;
    m_playing = true;
    m_placed = false;
    m_stepAt = m_walkAt = nowMs;
    m_leg = 0;
    for (const AuthDemoRecord &r : AuthDemoArrival())
        peer.Send(r);
}

bool AuthDemoPlay::OnMessage(MsgTestPeer &peer, const MsgTestPeer::Message &m, uint32_t nowMs) {
    if (!m_playing)
        return false;
    switch (m.id) {
    case AUTH_DEMO_MSG_DOWNLOADED:
        peer.Send(AuthDemoMapLoad());
        return true;
    case AUTH_DEMO_MSG_MAP_LOADED:
        if (m_placed)
            return true;
        for (const AuthDemoRecord &r : AuthDemoPlacement(m_name))
            peer.Send(r);
        m_placed = true;
        m_stepAt = m_walkAt = nowMs;
        return true;
    case AUTH_DEMO_MSG_MAP_FAILED:
        LogMsgA(2, "Demo game: the client could not load map file %#x", DEMO_WORLD_MAP_FILE);
        return true;
    default:
        break;
    }
    if (!m_placed)
        return false;
    const std::vector<AuthDemoRecord> answers = AuthDemoAnswer(m);
    for (const AuthDemoRecord &r : answers)
        peer.Send(r);
    return !answers.empty();
}

void AuthDemoPlay::Tick(MsgTestPeer &peer, uint32_t nowMs) {
    if (!m_placed)
        return;
    while (nowMs - m_stepAt >= AUTH_DEMO_STEP_MS) {
        peer.Send(AgentTestMessage(AGENT_MSG_TIME_STEP, {AUTH_DEMO_STEP_MS}));
        m_stepAt += AUTH_DEMO_STEP_MS;
    }
    if (nowMs - m_walkAt >= AUTH_DEMO_WALK_MS || m_leg == 0) {
        for (const AuthDemoRecord &r : AuthDemoWalk(m_leg))
            peer.Send(r);
        ++m_leg;
        m_walkAt = nowMs;
    }
}
