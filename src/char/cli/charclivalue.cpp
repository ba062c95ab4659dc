/*
 * Spreads what the server says of an agent over the pools, the character object and the agent
 * view. A value is checked, then meets the pool rule of its type, then the character object, and
 * last the ShowValue or ShowFloatValue switch; a refusal by a check or a pool rule stops the rest.
 * Some integer values show nothing themselves and wait in the shared context for a later value to
 * pick them up, so the order of arrival matters. The smaller visual messages are checked where
 * needed and handed to the view, and positional sounds go to a list in the context.
 */
#include "char/cli/charclivalue.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclihero.h"
#include "char/cli/charcliplayer.h"
#include "agentview/avapi.h"
#include "agentview/avgadget.h"
#include "agentview/avmannequin.h"
#include "engine/map/mapapi.h"
#include "engine/agent/agapi.h"

namespace {

constexpr uint32_t POOL_DEAD = 0x10;
constexpr uint32_t LOOK_FLAG_28 = 0x10;
constexpr uint32_t ATTACH_FLAGS = 4;
constexpr uint32_t SOUND_FLAGS = SND_TYPE_EFFECT;

CharCliContext *Ctx() {
    return CharCliContextGet();
}

// The result is false in every case, so a check can log and fail in one expression.
bool Refuse(uint32_t msgId, const char *what, uint32_t value) {
    LogMsgA(2, "Character message %u dropped: %s %u", msgId, what, value);
    return false;
}

bool AgentOk(uint32_t msgId, uint32_t agent) {
    return agent ? true : Refuse(msgId, "agent", agent);
}

// Stops NaN and both infinities before they enter the pool arithmetic, where they would spread
// into later results.
bool FloatOk(uint32_t msgId, float x) {
    if (std::isfinite(x))
        return true;
    LogMsgA(2, "Character message %u dropped: value %f", msgId, double(x));
    return false;
}

// Accepts 1 to FILE_ID_MAX - 1; the limit itself is refused.
bool FileOk(uint32_t msgId, uint32_t fileId) {
    return fileId && fileId < FILE_ID_MAX ? true : Refuse(msgId, "file id", fileId);
}

// The integer pool rules; false (logged) when the value cannot be applied.
bool ApplyPoolRule(uint32_t msgId, uint32_t type, CharCliAgentPool *rec, uint32_t value) {
    const uint32_t now = AgentGetTime();
    // For a living agent a new range keeps the gap between value and range, so a fresh pool at 0
    // of 0 given range 100 ends at 100. With the dead bit set the value stays instead: a new range
    // of 150 leaves an emptied pool at 0.
    const bool keepGap = !(rec->poolFlags & POOL_DEAD);
    switch (type) {
    case 32:
        CharPoolSetFraction(&rec->pool[2], now, 1.0f);
        // Without this an earlier rate would go on acting on the filled pool.
        CharPoolSetRate(&rec->pool[2], now, 0.0f);
        return true;
    case 41:
        if (!value)
            return Refuse(msgId, "pool range", value);
        CharPoolSetRange(&rec->pool[0], now, value, keepGap);
        CharPoolSetRange(&rec->pool[1], now, value, keepGap);
        return true;
    case 42:
        if (!value)
            return Refuse(msgId, "pool range", value);
        CharPoolSetRange(&rec->pool[2], now, value, keepGap);
        return true;
    // Having no pool rule is not a refusal: true lets the value go on to the character object and
    // the view.
    default:
        return true;
    }
}

bool ApplyFloatPoolRule(uint32_t msgId, uint32_t type, CharCliAgentPool *rec, float x) {
    const uint32_t now = AgentGetTime();
    CharPool *p = rec->pool;
    switch (type) {
    case 16:
    case 55:
        // The base is the value regenerated up to now. With range 200 and a value of 100, x =
        // -0.25 adds -50 and leaves 50.
        CharPoolAdd(&p[2], now, CharPoolValueAt(&p[2], now), x * p[2].range, true);
        return true;
    case 33:
    case 34:
        if (x > 1.0f) {
            LogMsgA(2, "Character message %u dropped: fraction %f", msgId, double(x));
            return false;
        }
        CharPoolSetFraction(&p[type == 33 ? 0 : 2], now, x);
        return true;
    case 43:
        CharPoolSetRate(&p[0], now, x * p[0].range);
        return true;
    case 44:
        // x is a share of the range per second: 0.1 on a range of 200 gives 20 points a second.
        CharPoolSetRate(&p[2], now, x * p[2].range);
        return true;
    case 52:
    case 62: {
        // The change counts from the lower of the two pools, but only pool 0 takes it. At 80 and
        // 60 with range 100, x = -0.1 gives 60 - 10 = 50 in pool 0, and pool 1 stays at 60.
        const float base = std::min(CharPoolValueAt(&p[0], now), CharPoolValueAt(&p[1], now));
        CharPoolAdd(&p[0], now, base, x * p[0].range, false);
        return true;
    }
    default:
        return true;
    }
}

void ClearLook(CharCliContext *context) {
    for (uint32_t &l : context->pendingLook)
        l = 0;
}

// Makes one queue call by fixed priority: entry 3, then 4, then 2, otherwise the emote with
// entries 1 and 0. A zero entry counts as not sent. With 7 in entry 0, 4 in entry 2 and 5 in entry
// 3, only the 5 is shown. The entries belong to the context, not to an agent, so the value that
// shows them must come before another agent's entries begin.
void ShowLook(CharCliContext *context, uint32_t agent, uint32_t value) {
    const uint32_t *l = context->pendingLook;
    if (l[3])
        AvCharQueueSequenceEffectA(agent, value, l[3]);
    else if (l[4])
        AvCharQueueSequenceEffectB(agent, value, l[4]);
    else if (l[2])
        AvCharQueueCheer(agent, value, l[2]);
    else
        AvCharQueueEmote(agent, value, l[1], l[0]);
    // Entries that lost to a higher priority go too, or they would mix into the next look.
    ClearLook(context);
}

// Here source is an index into the override arrays, not an agent, so it must be checked before the
// write.
void SetOverrideEntry(uint32_t type, uint32_t agent, uint32_t source, uint32_t value) {
    if (source >= CHAR_OVERRIDE_ENTRIES) {
        LogMsgA(2, "Agent value %u for agent %u dropped: source %u", type, agent, source);
        return;
    }
    CharCliOverride *o = CharCliOverrideGrow(agent);
    (type == 14 ? o->overrideA : o->overrideB)[source] = value;
    AvCharReapplyAppearance(agent);
}

// The agent view's reaction to an integer value of type 0-66.
void ShowValue(CharCliContext *context, uint32_t t, uint32_t a, uint32_t s, uint32_t v) {
    switch (t) {
    case 0:
        CharCliOverrideGrow(a)->modelOverride = v;
        AvCharReapplyAppearance(a);
        break;
    case 1: AvCharQueueHitWait(a); break;
    case 2: AvCharQueueReleaseWait(a); break;
    case 3: AvCharQueueInterrupt(a); break;
    case 4: AvCharQueueAttack(a, s, 0); break;
    case 6: AvCharQueueAura(a, v, 1); break;
    case 7: AvCharQueueAura(a, v, 0); break;
    case 9: AvCharQueueShake(a); break;
    case 11: AvCharPlayVoiceLine(a, v); break;
    case 12: AvCharEndSpeech(a); break;
    case 13: AvCharQueueRefreshParts(a); break;
    case 14:
    case 15:
        SetOverrideEntry(t, a, s, v);
        break;
    case 19: AvCharMarkNextAction(a); break;
    case 20: AvCharQueueEffectModel(a, s, v); break;
    case 21: AvCharQueueEffectModel(a, a, v); break;
    case 22: ShowLook(context, a, v); break;
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
        // Type 23 fills entry 0 and type 27 entry 4; nothing is shown until type 22 or 28 arrives.
        context->pendingLook[t - 23] = v;
        break;
    case 28:
        // Shows entries 0 and 1 whatever the others hold, with the flag set in entry 0: a 2 there
        // becomes 2 | 0x10 = 18.
        AvCharQueueEmote(a, v, context->pendingLook[1], context->pendingLook[0] | LOOK_FLAG_28);
        ClearLook(context);
        break;
    case 29: AvCharSetGlow(a, v); break;
    case 30: AvCharSetGuild(a, v); break;
    case 31: AvCharSetGuildForce(a, v); break;
    case 32:
        // Mirrors the pool rule of type 32: no rate and a full stat.
        AvCharQueueStatRate(a, 1, 0.0f);
        AvCharSetStatValueB(a, 1, 1.0f);
        break;
    case 35: AvCharQueueCastTime(a, 0.4f); break;
    case 36:
        CharCliOverrideGrow(a)->levelOverride = v;
        AvCharSetLevelQuiet(a, v);
        break;
    case 37:
        // Unlike type 36, this also carries the level into the hero data.
        CharCliOverrideGrow(a)->levelOverride = v;
        CharCliHeroSetLevelOnAgent(a, v);
        AvCharSetLevel(a, v);
        break;
    case 38: AvCharQueueAttackOutcome(a, s, v); break;
    case 39: AvCharQueuePickUp(a, v); break;
    case 41: AvCharQueueStatMax(a, 0, v); break;
    case 42: AvCharQueueStatMax(a, 1, v); break;
    case 46: AvCharQueueSkillHitWait(a); break;
    case 47: AvCharQueueSkillReleaseWait(a); break;
    case 48: {
        const uint32_t data[2] = {a, v};
        CharCliBroadcast(UI_MSG_AGENT_VALUE48, data);
        break;
    }
    case 49: AvCharQueueSkillStop(a); break;
    case 50: AvCharQueueSkillActivate(a, s, v); break;
    case 54: AvCharQueueNumber(a, 0, v); break;
    case 58: AvCharQueueSkillEndWait(a); break;
    case 59: AvCharQueueSkillInterrupt(a); break;
    case 60: AvCharQueueSkillCast(a, s, v); break;
    case 65: AvCharSetDataByte7(a, v); break;
    case 66: AvCharSetTeamColourShown(a, v); break;
    default:
        break;
    }
}

// Hands the value out once. After a type 10 with value 8, the next float value of type 16-18, 55
// or 56 gets the 8 and the one after it 0.
uint32_t TakeLastValue10(CharCliContext *context) {
    const uint32_t v = context->lastValue10;
    context->lastValue10 = 0;
    return v;
}

void ShowFloatValue(CharCliContext *context, uint32_t t, uint32_t a, uint32_t s, float x) {
    switch (t) {
    case 16:
    case 17:
    case 18:
        AvCharQueueDamage(a, s, x, TakeLastValue10(context), t - 16);
        break;
    case 33:
    case 34:
        AvCharSetStatValueB(a, t - 33, x);
        break;
    case 43:
    case 44:
        AvCharQueueStatRate(a, t - 43, x);
        break;
    case 52:
    case 53:
        // Passes 0 rather than taking the type 10 value, which stays pending for a later float
        // value.
        AvCharQueueStatChange(a, s, 0, x, 0, t - 52);
        break;
    case 55:
    case 56:
        AvCharQueueStatChange(a, s, 1, x, TakeLastValue10(context), t - 55);
        break;
    case 61: AvCharQueueStagger(a, x); break;
    case 62: AvCharQueueEnergyChange(a, 0, x); break;
    case 63: AvCharQueueCastTime(a, x); break;
    default:
        break;
    }
}

}  // namespace

// The table is indexed by agent id, so growing it for one agent also creates records for the lower
// ids. With 20 records, agent 25 raises the count to 26 and resets records 20 to 25.
CharCliAgentPool *CharCliPoolGrow(uint32_t agent) {
    if (!CharCliAgentIdValid(agent))
        return nullptr;
    TArray<CharCliAgentPool> &table = Ctx()->agentPoolTable;
    if (agent >= table.Count()) {
        const uint32_t old = table.Count();
        table.SetCount(agent + 1);
        for (uint32_t i = old; i <= agent; ++i)
            table[i] = {};
    }
    return &table[agent];
}

// Never grows the table. An agent that was sent nothing can still have a fresh record here, once a
// higher id has grown the table past it.
const CharPool *CharCliPoolGet(uint32_t agent, uint32_t which) {
    const TArray<CharCliAgentPool> &table = Ctx()->agentPoolTable;
    if (agent >= table.Count() || which >= CHAR_POOLS)
        return nullptr;
    return &table[agent].pool[which];
}

void CharCliPoolSetFlags(uint32_t agent, uint32_t flags) {
    CharCliAgentPool *rec = CharCliPoolGrow(agent);
    if (!rec)
        return;
    rec->poolFlags = flags;
    // Clearing the dead bit does not refill the pools; they stay as they are until new values
    // come.
    if (!(flags & POOL_DEAD))
        return;
    const uint32_t now = AgentGetTime();
    for (uint32_t which : {2u, 0u, 1u}) {
        CharPoolSetFraction(&rec->pool[which], now, 0.0f);
        // With its rate left on, an emptied pool could climb again. The ranges are kept.
        CharPoolSetRate(&rec->pool[which], now, 0.0f);
    }
}

uint32_t CharCliLastValue64Agent() {
    return Ctx()->lastValue64Agent;
}

void CharCliCharTurnToward(CCharCliChar *c, uint32_t target) {
    if (!AgentIsValid(target) || (c->m_flags & CHAR_FLAG_NO_TURN))
        return;
    float ox, oy, tx, ty;
    AgentGetPositionXY(c->m_agent, &ox, &oy);
    AgentGetPositionXY(target, &tx, &ty);
    // On the same spot atan2(0, 0) would give 0 and turn the character along the positive x axis.
    if (ox == tx && oy == ty)
        return;
    // The angle is in radians from the x axis: from (1000, 1000) to (1000, 2000) it is atan2(1000,
    // 0) = pi / 2, which faces along positive y.
    AgentRotateTo(c->m_agent, std::atan2(ty - oy, tx - ox), CHAR_TURN_RATE, 0);
}

void CharCliAgentValue(uint32_t type, uint32_t agent, uint32_t source, uint32_t value) {
    // Serves the log lines only: message 161 carries a source, 160 does not.
    const uint32_t msgId = source ? 161 : 160;
    if (!AgentOk(msgId, agent))
        return;
    CharCliContext *context = Ctx();
    CharCliAgentPool *rec = CharCliPoolGrow(agent);
    if (!rec) {
        Refuse(msgId, "agent", agent);
        return;
    }
    // The pools go first because their rule can refuse, and a refused value must reach neither the
    // character object nor the view.
    if (!ApplyPoolRule(msgId, type, rec, value))
        return;
    // May be null; the pools and the view still get the value then.
    CCharCliChar *c = CharCliCharGet(agent);
    if (c)
        c->OnValue(type, source, value);
    if ((type == 4 || type == 50 || type == 60) && c && source)
        CharCliCharTurnToward(c, source);
    // Recorded ahead of the check below, so both are kept even when the view is skipped.
    if (type == 10)
        context->lastValue10 = value;
    else if (type == 64)
        context->lastValue64Agent = agent;
    if ((context->clientFlags & CHAR_CLIENT_FLAG_SYNTH) || type > CHAR_VALUE_VIEW_LAST)
        return;
    ShowValue(context, type, agent, source, value);
}

void CharCliAgentFloatValue(uint32_t type, uint32_t agent, uint32_t source, float x) {
    const uint32_t msgId = source ? 164 : 163;
    // The checks stop at the first failure, so a bad message writes one log line.
    if (!AgentOk(msgId, agent) || !FloatOk(msgId, x))
        return;
    CharCliContext *context = Ctx();
    CharCliAgentPool *rec = CharCliPoolGrow(agent);
    if (!rec) {
        Refuse(msgId, "agent", agent);
        return;
    }
    if (!ApplyFloatPoolRule(msgId, type, rec, x))
        return;
    if (CCharCliChar *c = CharCliCharGet(agent))
        c->OnFloatValue(type, x);
    if (context->clientFlags & CHAR_CLIENT_FLAG_SYNTH)
        return;
    ShowFloatValue(context, type, agent, source, x);
}

// Sets pool 1 alone, with a as its value and b as its rate, both shares of the range. With range
// 100, a = 0.6 puts it at 60 while pool 0 keeps its value. The view gets the shares, not the
// points.
void CharCliAgentSetPoolRates(uint32_t agent, float a, float b) {
    if (!AgentOk(158, agent) || !FloatOk(158, a) || !FloatOk(158, b))
        return;
    CharCliAgentPool *rec = CharCliPoolGrow(agent);
    if (!rec) {
        Refuse(158, "agent", agent);
        return;
    }
    const uint32_t now = AgentGetTime();
    CharPool *p = &rec->pool[1];
    CharPoolSetValue(p, now, a * p->range);
    CharPoolSetRate(p, now, b * p->range);
    AvCharQueueStatSet(agent, 0, a, b);
}

void CharCliAgentFloatPair(uint32_t agent, float a, float b) {
    // Asks for a view rather than a nonzero id, since an agent can have an id but nothing to show
    // the speed on.
    if (!AvAgentExists(agent)) {
        Refuse(54, "agent without a view", agent);
        return;
    }
    AvCharSetAttackSpeed(agent, a, b);
}

void CharCliAgentValue72(uint32_t agent, uint32_t value) {
    AvCharSetAllegiance(agent, value);
}

void CharCliAgentValue92(uint32_t agentA, uint32_t agentB, uint32_t value) {
    // The first test keeps an agentA of 0 from matching, whatever the controlled agent is. The
    // marker goes on agentB.
    if (agentA && agentA == CharCliAgentGetControlled())
        AvCharSetMarker(agentB, value);
}

void CharCliPointEffect(const AgentPoint &position, uint32_t agent, uint32_t value, uint32_t c, uint32_t d) {
    AvWorldQueuePointEffect(MapPoint{position.x, position.y, position.plane}, agent, value, c, d);
}

void CharCliAgentPlayAt(uint32_t agent, const AgentPoint &position, float x, uint32_t a, uint32_t b) {
    uint32_t def;
    void *data;
    if (!AgentGetClientData(agent, &def, &data)) {
        Refuse(165, "unknown agent", agent);
        return;
    }
    // The agent's definition picks the view function; agents of other definitions are passed over
    // without a log line.
    if (def == KS_AGENTDEF_CHAR)
        AvCharQueueProjectile(agent, MapPoint{position.x, position.y, position.plane}, x, a, b);
    else if (def == KS_AGENTDEF_GADGET)
        AvGadgetQueueEffect(agent, MapPoint{position.x, position.y, position.plane}, x, a, b);
}

void CharCliAgentSetProfessions(uint32_t agent, uint32_t primary, uint32_t secondary) {
    if (AgentOk(167, agent))
        AvCharSetProfessions(agent, primary, secondary);
}

void CharCliAgentPair(uint32_t agent, uint32_t a, uint32_t b) {
    uint32_t def;
    void *data;
    // An unknown agent is dropped silently, while CharCliAgentPlayAt logs it.
    if (!AgentGetClientData(agent, &def, &data))
        return;
    if (def == KS_AGENTDEF_CHAR)
        AvCharQueueArrivalWait(agent, a, b);
    else if (def == KS_AGENTDEF_GADGET)
        AvGadgetQueueRelease(agent, a, b);
}

void CharCliPlaySoundAt(const AgentPoint &position, uint32_t fileId) {
    if (!FileOk(169, fileId))
        return;
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    // The ground under the point; 1 is the start height the sound asks from.
    // Without a map (a message before the map loads) the sound plays at ground 0.
    const float z = MapIsLoaded() ? MapGetAltitude(MapPoint{position.x, position.y, 0}, 1.0f) : 0.0f;
    const SndVec3 point = {position.x, position.y, z};
    // The handle is kept so that the context reset can stop the sound and close it.
    Ctx()->soundList.Add(SndPlay3d(path, SOUND_FLAGS, &point, 0));
}

void CharCliAgentAttachFile(uint32_t agent, uint32_t fileId) {
    if (!FileOk(170, fileId))
        return;
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    AvCharPlaySound(agent, path, ATTACH_FLAGS);
}

void CharCliMannequinSet(uint32_t index, uint32_t appearance, uint32_t count, const uint32_t *words,
                         const uint32_t *halves, const uint32_t *bytes) {
    // Each of the three arrays must hold at least count entries. A count of 0 is accepted.
    if (count > CHAR_MANNEQUIN_ITEMS) {
        Refuse(135, "item count", count);
        return;
    }
    AvMannequinCreate(index, appearance, count, words, halves, bytes);
}

void CharCliMannequinClear(uint32_t index) {
    AvMannequinRemove(index);
}

void CharCliMannequinPlace(uint32_t index, const uint32_t position[3], uint32_t a, uint32_t b) {
    // The message carries the position and facing as the bits of floats.
    const float at[3] = {std::bit_cast<float>(position[0]), std::bit_cast<float>(position[1]),
                         std::bit_cast<float>(position[2])};
    // bit_cast keeps the bits, where a plain conversion would not: 0xBF800000 becomes -1.0, not
    // 3212836864.0.
    AvMannequinSetPlacement(index, at, std::bit_cast<float>(a), std::bit_cast<float>(b));
}
