// The creatures fight back. The player's plain attack on a creature (his
// interaction with a foe), or his attack skill at it, strikes it: its health
// drops by a blow; while it lives it runs at him, turns and bites him back,
// taking a bite of his health; the blow that empties its health kills it,
// and it lies where it fell, wandering and biting no more. The records are laid
// out by the client's own receive tables.
#pragma once
#include <cstdint>
#include <vector>

#include "ksauthdemo/authdemoplay.h"

// A creature's health, what the player's blow takes of it (two blows kill)
// and what a creature's bite takes of the player's.
inline constexpr uint32_t AUTH_DEMO_CREATURE_HEALTH = 80;
inline constexpr uint32_t AUTH_DEMO_BLOW = 50;
inline constexpr uint32_t AUTH_DEMO_BITE = 24;
// The client's plain attack on an agent {agent, report}.
inline constexpr uint32_t AUTH_DEMO_MSG_ATTACK = 45;
// Character messages of the fight: an agent's value {type, agent, source,
// value} and float value {type, agent, source, fraction}, a skill's end
// {agent, skill, copy} and an agent's status {agent, bits}, shown in its
// animation.
inline constexpr uint32_t AUTH_DEMO_MSG_VALUE = 161;
inline constexpr uint32_t AUTH_DEMO_MSG_FLOAT_VALUE = 164;
inline constexpr uint32_t AUTH_DEMO_MSG_SKILL_DONE = 227;
inline constexpr uint32_t AUTH_DEMO_MSG_STATUS = 242;
// Values: an attack on the source (the attacker's value), its outcome
// (the struck one's value; 0: a hit), the damage as a share of the struck
// one's health (negative), and the skill interrupted, with which a blow
// the demo cannot strike (at a creature already dead) is refused.
inline constexpr uint32_t AUTH_DEMO_VALUE_ATTACK = 4;
inline constexpr uint32_t AUTH_DEMO_VALUE_OUTCOME = 38;
inline constexpr uint32_t AUTH_DEMO_OUTCOME_HIT = 0;
inline constexpr uint32_t AUTH_DEMO_VALUE_DAMAGE = 16;
inline constexpr uint32_t AUTH_DEMO_VALUE_SKILL_INTERRUPTED = 59;
inline constexpr uint32_t AUTH_DEMO_STATUS_DEAD = 0x10;

// Every creature alive at full health, the player at the place's start.
AuthDemoFight AuthDemoFightBegin(uint32_t mission);
// The index of the creature an agent is; false for any other agent.
bool AuthDemoFightCreature(uint32_t agent, uint32_t *index);
// Whether the creature lies dead.
inline bool AuthDemoFightDead(const AuthDemoFight &fight, uint32_t index) {
    return index < AUTH_DEMO_CREATURES && !fight.health[index];
}
// The creatures' health once they entered (AuthDemoPlacement): each one's
// maximum and its share full; none where the map has no creatures.
std::vector<AuthDemoRecord> AuthDemoFightHealth(uint32_t mission);
// Notes where the player stands from his moves (68, 69, 78); answers
// nothing (the play answers the moves).
void AuthDemoFightSee(AuthDemoFight *fight, const MsgTestPeer::Message &message);
// The answer to the player's plain attack (45) or attack skill (46) at a
// creature (a skill at no one strikes the creature he last attacked): his
// blow, and the creature's bite back or its death (its agent stopped where
// it stands, then its status dead); a blow at a creature
// already dead is refused (the skill interrupted, and its use ended). Empty
// for messages that strike no creature (the play answers those), and for
// one the fight cannot read (logged and dropped).
std::vector<AuthDemoRecord> AuthDemoFightAnswer(AuthDemoFight *fight, const MsgTestPeer::Message &message);
// Takes the wandering moves of the creatures that fight or lie dead out of
// a leg's records.
void AuthDemoFightHold(const AuthDemoFight &fight, std::vector<AuthDemoRecord> *wander);
