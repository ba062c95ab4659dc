#include "ksauthdemo/authdemofight.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/rtl/rtllog.h"
#include "char/cli/charclichar.h"
#include "char/cli/charcliskill.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "ksworld/demoworld.h"

namespace {

// Character values: an agent's health maximum; float: its share full.
constexpr uint32_t VALUE_HEALTH_MAX = 42;
constexpr uint32_t VALUE_HEALTH_SHARE = 34;
// The player's skill as it strikes: its activation on the target and the
// effect shown there (as the play answers a skill at anyone else).
constexpr uint32_t VALUE_SKILL_ACTIVATE = 50;
constexpr uint32_t VALUE_EFFECT = 20;
// A creature stops this far from the player to bite.
constexpr float BITE_REACH = 30;

// The damage of `amount` out of `maximum` as the struck one's value.
AuthDemoRecord Damage(uint32_t struck, uint32_t source, uint32_t amount, uint32_t maximum) {
    return CharTestRecv(AUTH_DEMO_MSG_FLOAT_VALUE, {AUTH_DEMO_VALUE_DAMAGE, struck, source,
                                                    CharTestBits(-float(amount) / float(maximum))});
}

// An attack of `attacker` on `struck` that hits: the attacker's swing, the
// hit (its sound) and the damage.
void Strike(std::vector<AuthDemoRecord> *out, uint32_t attacker, uint32_t struck, uint32_t amount,
            uint32_t maximum, bool swing) {
    if (swing)
        out->push_back(CharTestRecv(AUTH_DEMO_MSG_VALUE, {AUTH_DEMO_VALUE_ATTACK, attacker, struck, 0u}));
    out->push_back(
        CharTestRecv(AUTH_DEMO_MSG_VALUE, {AUTH_DEMO_VALUE_OUTCOME, struck, attacker, AUTH_DEMO_OUTCOME_HIT}));
    out->push_back(Damage(struck, attacker, amount, maximum));
}

}  // namespace

AuthDemoFight AuthDemoFightBegin(uint32_t mission) {
    AuthDemoFight fight;
    for (uint32_t &h : fight.health)
        h = AUTH_DEMO_CREATURE_HEALTH;
    AuthDemoStartPoint(mission, &fight.x, &fight.y);
    return fight;
}

bool AuthDemoFightCreature(uint32_t agent, uint32_t *index) {
    if (agent < AUTH_DEMO_CREATURE_FIRST || agent >= AUTH_DEMO_CREATURE_FIRST + AUTH_DEMO_CREATURES)
        return false;
    *index = agent - AUTH_DEMO_CREATURE_FIRST;
    return true;
}

std::vector<AuthDemoRecord> AuthDemoFightHealth(uint32_t mission) {
    std::vector<AuthDemoRecord> out;
    if (AuthDemoCreaturesEnter(mission).empty())
        return out;
    for (uint32_t agent = AUTH_DEMO_CREATURE_FIRST; agent < AUTH_DEMO_CREATURE_FIRST + AUTH_DEMO_CREATURES; ++agent) {
        out.push_back(CharTestRecv(AUTH_DEMO_MSG_VALUE, {VALUE_HEALTH_MAX, agent, agent, AUTH_DEMO_CREATURE_HEALTH}));
        out.push_back(
            CharTestRecv(AUTH_DEMO_MSG_FLOAT_VALUE, {VALUE_HEALTH_SHARE, agent, agent, CharTestBits(1.0f)}));
    }
    return out;
}

void AuthDemoFightSee(AuthDemoFight *fight, const MsgTestPeer::Message &m) {
    if (m.id != CHAR_MSG_MOVE_DIRECTION && m.id != CHAR_MSG_WALK_TO_POINT && m.id != CHAR_MSG_POSITION)
        return;
    // Each starts with a point: where he stands, or where he walks to.
    if (m.record.size() < 12)
        return;
    uint32_t w[2];
    memcpy(w, m.record.data() + 4, sizeof(w));
    const float x = AuthDemoFloat(w[0]), y = AuthDemoFloat(w[1]);
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    fight->x = x;
    fight->y = y;
}

std::vector<AuthDemoRecord> AuthDemoFightAnswer(AuthDemoFight *fight, const MsgTestPeer::Message &m) {
    uint32_t w[4] = {};
    uint32_t target = 0, skill = 0, copy = 0;
    if (m.id == CHAR_MSG_SKILL_USE_ATTACK) {
        // Skill, copy, target, report.
        if (!AuthDemoWords(m, 4, w))
            return {};
        skill = w[0];
        copy = w[1];
        target = w[2] ? w[2] : fight->attacking;
    } else if (m.id == AUTH_DEMO_MSG_ATTACK) {
        // Target, report.
        if (!AuthDemoWords(m, 2, w))
            return {};
        target = w[0];
    } else {
        return {};
    }
    uint32_t i = 0;
    if (!AuthDemoFightCreature(target, &i))
        return {};
    fight->attacking = target;
    std::vector<AuthDemoRecord> out;
    const bool bySkill = m.id == CHAR_MSG_SKILL_USE_ATTACK;
    if (AuthDemoFightDead(*fight, i)) {
        LogMsgA(1, "Demo game: a blow at creature %u refused: it is dead", target);
        out.push_back(
            CharTestRecv(AUTH_DEMO_MSG_VALUE, {AUTH_DEMO_VALUE_SKILL_INTERRUPTED, AUTH_DEMO_AGENT, target, skill}));
        if (bySkill)
            out.push_back(CharTestRecv(AUTH_DEMO_MSG_SKILL_DONE, {AUTH_DEMO_AGENT, skill, copy}));
        return out;
    }
    // The player's blow: his skill's activation and effect, or his swing.
    if (bySkill) {
        out.push_back(CharTestRecv(AUTH_DEMO_MSG_VALUE, {VALUE_SKILL_ACTIVATE, AUTH_DEMO_AGENT, target, skill}));
        out.push_back(
            CharTestRecv(AUTH_DEMO_MSG_VALUE, {VALUE_EFFECT, target, AUTH_DEMO_AGENT, AUTH_DEMO_SKILL_EFFECT}));
    }
    const uint32_t blow = std::min(AUTH_DEMO_BLOW, fight->health[i]);
    Strike(&out, AUTH_DEMO_AGENT, target, blow, AUTH_DEMO_CREATURE_HEALTH, !bySkill);
    fight->health[i] -= blow;
    if (bySkill)
        out.push_back(CharTestRecv(AUTH_DEMO_MSG_SKILL_DONE, {AUTH_DEMO_AGENT, skill, copy}));
    if (!fight->health[i]) {
        // It falls where it is: a server stops its agent (it may be running
        // at the player still), then marks it dead.
        out.push_back(AgentTestMessage(AGENT_MSG_STOP, {target}));
        out.push_back(CharTestRecv(AUTH_DEMO_MSG_STATUS, {target, AUTH_DEMO_STATUS_DEAD}));
        return out;
    }
    // It turns on him: runs to his side from its den's side of him, and
    // bites. Its bites leave him standing (his own death is not played).
    if (!fight->engaged[i]) {
        const AuthDemoCreature &c = AuthDemoCreatureOf(i);
        const float denX = DEMO_WORLD_START_X + c.dx, denY = DEMO_WORLD_START_Y + c.dy;
        const float dx = denX - fight->x, dy = denY - fight->y, d = std::hypot(dx, dy);
        const float x = d > BITE_REACH ? fight->x + dx / d * BITE_REACH : denX;
        const float y = d > BITE_REACH ? fight->y + dy / d * BITE_REACH : denY;
        out.push_back(AgentTestMessage(AGENT_MSG_MOVE, {target, CharTestBits(x), CharTestBits(y), 0u, 0u}));
        fight->engaged[i] = true;
    }
    const uint32_t bite = std::min(AUTH_DEMO_BITE, fight->playerHealth > 1 ? fight->playerHealth - 1 : 0);
    Strike(&out, target, AUTH_DEMO_AGENT, bite, AUTH_DEMO_HEALTH, true);
    fight->playerHealth -= bite;
    return out;
}

void AuthDemoFightHold(const AuthDemoFight &fight, std::vector<AuthDemoRecord> *wander) {
    std::erase_if(*wander, [&](const AuthDemoRecord &r) {
        uint32_t w[2] = {};
        if (r.size() < sizeof(w))
            return false;
        memcpy(w, r.data(), sizeof(w));
        uint32_t i = 0;
        return w[0] == AGENT_MSG_MOVE && AuthDemoFightCreature(w[1], &i) &&
               (fight.engaged[i] || AuthDemoFightDead(fight, i));
    });
}
