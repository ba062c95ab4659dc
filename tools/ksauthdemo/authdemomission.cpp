/*
 * Builds the records the game server sends for the sample mission and decides which client
 * messages belong to it. A transfer takes the player there from the outpost, the arrival adds the
 * scout, the objective and an empty bar, and a talk to the scout is answered with the completion.
 * The caller sends what is returned; an empty answer lets it try its next handler. Progress lives
 * in two objects the caller owns: the mission's done flag and the gold in the shop's state.
 */
#include "ksauthdemo/authdemomission.h"

#include <cmath>
#include <cstring>

#include "ksauthdemo/authdemo.h"

#include "base/rtl/rtllog.h"
#include "char/cli/charcliagent.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/constmission.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "engine/text/textapi.h"
#include "item/cli/itclimsg.h"
#include "ksworld/demoworld.h"
#include "mission/cli/msclimsg.h"

namespace {

// Character messages of the mission: an objective added and done (keyed
// texts), a mission's progress bits {mission, flags: bit 0 the primary
// completion}, the completion with its rewards {gained flags, flags held
// before, experience, 0, gold}.
constexpr uint32_t MSG_OBJECTIVE_ADD = 188;
constexpr uint32_t MSG_OBJECTIVE_DONE = 189;
constexpr uint32_t MSG_MISSION_BITS = 150;
constexpr uint32_t MSG_COMPLETION = 151;
// Mission messages: a progress bar added and its values changed.
constexpr uint32_t MSG_BAR_ADD = 422;
constexpr uint32_t MSG_BAR_VALUES = 424;
// Item message: the inventory's gold grows.
constexpr uint32_t MSG_GOLD_GAIN = 323;

// Changes the bar that AuthDemoMissionObjectives added earlier. The fraction travels as the bits
// of a float, 0 for empty and 1 for full, and the colours are sent along again.
AuthDemoRecord Bar(float fraction) {
    return CharTestEncodeRecv(g_missionRecvDefs, MSG_BAR_VALUES,
                              {AUTH_DEMO_MISSION_BAR, 0u, CharTestBits(0), CharTestBits(fraction), AUTH_DEMO_MISSION_BAR_FILL,
                               AUTH_DEMO_MISSION_BAR_BORDER});
}

// Does not look at the done flag itself, so the caller must, or the rewards are paid again. The
// same 150 gold goes into shop->gold, against which purchases are checked, into the completion and
// into the inventory's gain, so that server and client count the same sum.
std::vector<AuthDemoRecord> Complete(AuthDemoMission *state, AuthDemoShop *shop) {
    state->done = true;
    shop->gold += AUTH_DEMO_MISSION_GOLD;
    return {CharTestRecv(MSG_OBJECTIVE_DONE, {AUTH_DEMO_MISSION_OBJECTIVE}), Bar(1.0f),
            CharTestRecv(MSG_MISSION_BITS, {DEMO_WORLD_MISSION, AUTH_DEMO_COMPLETION_PRIMARY}),
            CharTestRecv(MSG_COMPLETION,
                         {AUTH_DEMO_COMPLETION_PRIMARY, 0u, AUTH_DEMO_MISSION_XP, 0u, AUTH_DEMO_MISSION_GOLD}),
            CharTestEncodeRecv(g_itemRecvDefs, MSG_GOLD_GAIN, {AUTH_DEMO_INVENTORY, AUTH_DEMO_MISSION_GOLD})};
}

}  // namespace

std::vector<AuthDemoRecord> AuthDemoMissionArrive(uint32_t mission) {
    if (mission != DEMO_WORLD_MISSION)
        return {};
    std::vector<AuthDemoRecord> out;
    const AuthDemoCharacter &look = AUTH_DEMO_CHARACTERS[0];
    AgentTestEnter scout;
    scout.agent = AUTH_DEMO_MISSION_SCOUT;
    scout.teamToken = CHAR_TEAM_NONC;
    // 80 along x and 60 along y put him 100 units from the start point.
    scout.x = DEMO_WORLD_MISSION_X + AUTH_DEMO_MISSION_SCOUT_DX;
    scout.y = DEMO_WORLD_MISSION_Y + AUTH_DEMO_MISSION_SCOUT_DY;
    scout.facingX = -1;
    scout.facingY = 0;
    AuthDemoFigureEnter(out, AUTH_DEMO_MISSION_SCOUT_PLAYER, AuthDemoAppearance(look), look.profSecondary, u"Scout",
                        scout);
    for (AuthDemoRecord &r : AuthDemoMissionObjectives())
        out.push_back(std::move(r));
    return out;
}

std::vector<AuthDemoRecord> AuthDemoMissionObjectives() {
    std::vector<AuthDemoRecord> out;
    const std::u16string objective = AuthDemoCoded(AUTH_DEMO_MISSION_OBJECTIVE_TEXT);
    out.push_back(CharTestRecv(MSG_OBJECTIVE_ADD, {AUTH_DEMO_MISSION_OBJECTIVE, 0u, objective.c_str()}));
    const std::u16string label = AuthDemoCoded(AUTH_DEMO_MISSION_BAR_TEXT);
    out.push_back(CharTestEncodeRecv(g_missionRecvDefs, MSG_BAR_ADD,
                                     {AUTH_DEMO_MISSION_BAR, label.c_str(), objective.c_str(), 0u, CharTestBits(0),
                                      CharTestBits(0), AUTH_DEMO_MISSION_BAR_FILL, AUTH_DEMO_MISSION_BAR_BORDER}));
    return out;
}

std::vector<AuthDemoRecord> AuthDemoMissionAnswer(AuthDemoMission *state, AuthDemoShop *shop, uint32_t mission,
                                                  const ExeAddr &game, uint32_t *destination,
                                                  const MsgTestPeer::Message &m) {
    // Room for the longest read, two words. AuthDemoWords skips the record's first word, so a talk
    // needs 12 bytes; a shorter one is turned away before w is looked at.
    uint32_t w[2] = {};
    switch (m.id) {
    case AUTH_DEMO_MSG_MISSION_ENTER:
        if (mission != DEMO_WORLD_SECOND_MAP)
            return {};
        return {AuthDemoTransfer(game, DEMO_WORLD_MISSION, destination)};
    case AUTH_DEMO_MSG_MISSION_ENTER_CHOSEN:
        // Mission, a value, the request's byte.
        if (mission != DEMO_WORLD_SECOND_MAP || !AuthDemoWords(m, 1, w) || w[0] != DEMO_WORLD_MISSION)
            return {};
        return {AuthDemoTransfer(game, DEMO_WORLD_MISSION, destination)};
    case AUTH_DEMO_MSG_TALK:
        // Agent, a flag.
        if (mission != DEMO_WORLD_MISSION || !AuthDemoWords(m, 2, w) || w[0] != AUTH_DEMO_MISSION_SCOUT)
            return {};
        // A second talk must not pay another 150 gold. The flag starts afresh each time
        // AuthDemoPlay::Begin runs.
        if (state->done) {
            LogMsgA(2, "Demo game: the mission is already completed");
            return {};
        }
        return Complete(state, shop);
    default:
        return {};
    }
}
