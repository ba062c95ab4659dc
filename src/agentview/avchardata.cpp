/*
 * Keeps a record per agent id with guild, professions, level, team colour, stance, status and
 * stats, made on first write and reached through a table indexed by id. A stat holds two fractions
 * of its maximum, valueA and valueB, each with a rate per second, and the lower one is shown.
 * Reads by id go through CharDataFind and make no record, while changes by id go through
 * CharDataGet, which does. The CharDataApply functions take a record pointer, so they serve a
 * table record and a view's m_dataVisible copy alike. CharDataAdvanceAll moves the table's stats
 * on in time, and CharDataShutdown ends the life of all its records.
 */
#include "agentview/avchardata.h"

#include "agentview/avchar.h"
#include "agentview/avcharlook.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

#include "agentview/avchar.h"
#include "agentview/avcharlook.h"
#include "agentview/avselect.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlpool.h"
#include "char/cli/charclichar.h"
#include "engine/agent/agmsg.h"
#include "engine/frame/frapi.h"

using IAgentView::CCharData;
using IAgentView::CCharStat;

namespace {

// The pool owns the records' memory and the table holds only pointers, so a record stays at its
// address when the table grows.
SparePool s_pool;
TArray<CCharData *> s_table;
// Counts the non-null slots of s_table; s_scratch is not included.
uint32_t s_inUse = 0;
// Handed out for ids no agent can have, so a bad id costs no table memory.
CCharData s_scratch;

// Gives the stat's address, or null after logging when the index is out of range; `what` only
// names the operation in the log.
CCharStat *s_Stat(CCharData *data, uint32_t stat, const char *what) {
    if (stat < AV_CHAR_STATS)
        return &data->stat[stat];
    LogMsgA(2, "Character data: %s of stat %u ignored", what, stat);
    return nullptr;
}

// Rejects NaN and infinities, which would otherwise stay in a stat and spread through later steps.
bool s_Finite(float value, const char *what) {
    if (std::isfinite(value))
        return true;
    LogMsgA(2, "Character data: %s %g ignored", what, double(value));
    return false;
}

// Clears only the second value and its rate. The shown value is the lower of the two, so it cannot
// be above 0 afterwards, whatever valueA holds.
void s_StatDead(CCharStat *stat) {
    stat->valueB = 0;
    stat->rateB = 0;
}

// Keeps a huge value from the server finite, so no later step makes a NaN.
float s_ToFloat(double value) {
    return float(std::clamp(value, -double(FLT_MAX), double(FLT_MAX)));
}

// Rescales one value and its rate to a new maximum.
void s_Rescale(float *value, float *rate, uint32_t old, uint32_t maximum) {
    // Works in points: the missing amount is kept, not the fraction. 0.5 of 100 raised to 150
    // gives (50 + 50) / 150 = 0.667; lowered to 80 it gives (50 - 20) / 80 = 0.375. A low value
    // can turn negative: 0.1 of 100 lowered to 80 gives -10 / 80 = -0.125. The new maximum must
    // not be 0.
    double v = double(old) * double(*value);
    double g = double(maximum) - double(old);
    // Matters for a value above 1: 1.2 of 100 raised to 110 ends at exactly 1 instead of 130 /
    // 110.
    if (g > 0)
        g = std::min(g, double(maximum) - v);
    *value = s_ToFloat((v + g) / double(maximum));
    *rate = s_ToFloat(double(*rate) * double(old) / double(maximum));
}

}  // namespace

// A positive start is held within 0 to 1. A start at or below 0 can rise but not sink further, so
// a negative value left by a lowered maximum is not lifted to 0 by a loss. `applied` gets the real
// change: 0.3 with -0.5 gives 0 and -0.3, while -0.2 with -0.1 stays and gives 0.
float StatClampAdd(float start, float delta, float *applied) {
    float result = std::min(start + delta, 1.0f);
    result = std::max(result, start > 0 ? 0.0f : start);
    if (applied)
        *applied = result - start;
    return result;
}

void StatReset(CCharStat *stat) {
    *stat = CCharStat{};
}

void StatAdvance(CCharStat *stat, float seconds) {
    // A stat without a rate is skipped, not merely advanced by 0, because StatClampAdd would pull
    // a value above 1 down to 1.
    if (stat->rateB != 0)
        stat->valueB = StatClampAdd(stat->valueB, stat->rateB * seconds, nullptr);
    if (stat->rateA != 0)
        stat->valueA = StatClampAdd(stat->valueA, stat->rateA * seconds, nullptr);
}

float StatApplyDelta(CCharStat *stat, float delta) {
    float applied;
    // The change starts from the shown value but lands in valueB. With valueA 0.6 and valueB 0.9,
    // a change of -0.2 sets valueB to 0.4, so the loss shows at once; valueA stays and still caps
    // what is shown.
    stat->valueB = StatClampAdd(StatGetShown(*stat), delta, &applied);
    return applied;
}

void StatSetMax(CCharStat *stat, uint32_t maximum) {
    // A maximum of 0 clears the whole stat, rates included, which also keeps s_Rescale from
    // dividing by 0.
    if (!maximum) {
        StatReset(stat);
        return;
    }
    // With no earlier maximum there are no points to convert, so the fractions stay as they are.
    if (uint32_t old = stat->maximum) {
        s_Rescale(&stat->valueA, &stat->rateA, old, maximum);
        s_Rescale(&stat->valueB, &stat->rateB, old, maximum);
    }
    stat->maximum = maximum;
}

float StatGetShown(const CCharStat &stat) {
    return std::min(stat.valueA, stat.valueB);
}

void CharDataSetDefaults(CCharData *data) {
    data->guildId = 0;
    data->profession[0] = 0;
    data->profession[1] = 0;
    data->level = AV_CHAR_LEVEL_NONE;
    data->teamColour = 0;
    for (CCharStat &stat : data->stat)
        StatReset(&stat);
    data->status = 0;
}

// Finds or makes the record and never returns null. An id out of range gets the shared scratch
// record, cleared on each such call, so what is written there does not last.
CCharData *CharDataGet(uint32_t agentId) {
    if (agentId >= AGENT_MAX_ID) {
        LogMsgA(2, "Character data: agent id %u out of range", agentId);
        s_scratch = CCharData{};
        return &s_scratch;
    }
    if (agentId >= s_table.Count()) {
        uint32_t old = s_table.Count();
        s_table.SetCount(agentId + 1);
        // A null slot means that the id has no record, so the added slots must be null before one
        // is looked at.
        std::fill(s_table.Ptr() + old, s_table.Term(), nullptr);
    }
    // Taken only after the table has grown, since the reference points into the table's storage.
    CCharData *&slot = s_table[agentId];
    if (!slot) {
        void *memory = SparePoolAlloc(&s_pool, sizeof(CCharData), "IAgentView::CCharData");
        slot = new (memory) CCharData();
        ++s_inUse;
    }
    return slot;
}

CCharData *CharDataFind(uint32_t agentId) {
    return agentId < s_table.Count() ? s_table[agentId] : nullptr;
}

void CharDataReset(uint32_t agentId) {
    CharDataSetDefaults(CharDataGet(agentId));
}

uint8_t CharDataGetLevel(uint32_t agentId) {
    const CCharData *data = CharDataFind(agentId);
    return data ? data->level : AV_CHAR_LEVEL_NONE;
}

uint8_t CharDataGetProfession(uint32_t agentId, uint32_t which) {
    const CCharData *data = CharDataFind(agentId);
    return data && which < 2 ? data->profession[which] : 0;
}

uint32_t CharDataGetStatus(uint32_t agentId) {
    const CCharData *data = CharDataFind(agentId);
    return data ? data->status : 0;
}

// A record alone is not enough, as any setter can make one; its level must also differ from
// AV_CHAR_LEVEL_NONE.
bool CharDataHas(uint32_t agentId) {
    const CCharData *data = CharDataFind(agentId);
    return data && data->level != AV_CHAR_LEVEL_NONE;
}

void CharDataGetStat(uint32_t agentId, uint32_t stat, AvCharStat *out) {
    const CCharData *data = CharDataFind(agentId);
    if (!data || stat >= AV_CHAR_STATS) {
        *out = {1.0f, 0, 0, 0, 0};
        return;
    }
    const CCharStat &s = data->stat[stat];
    // Death overrides the stored fraction and rateB in the result, even if a later message has
    // written them again. valueA is still reported, with a lower limit of 0 but no upper one.
    bool dead = data->TestStatus(CHAR_STATUS_DEAD);
    out->fraction = dead ? 0 : std::clamp(StatGetShown(s), 0.0f, 1.0f);
    out->maximum = s.maximum;
    out->rateB = dead ? 0 : s.rateB;
    out->valueA = std::max(s.valueA, 0.0f);
    out->status = data->status;
}

void CharDataAdvanceAll(float seconds) {
    if (!s_Finite(seconds, "advance by"))
        return;
    // Slot 0 is not advanced, though CharDataGet can make a record there; CharDataShutdown
    // therefore starts at 0.
    for (uint32_t id = 1; id < s_table.Count(); ++id) {
        if (CCharData *data = s_table[id]) {
            for (CCharStat &stat : data->stat)
                StatAdvance(&stat, seconds);
        }
    }
}

void CharDataShutdown() {
    for (uint32_t id = 0; id < s_table.Count(); ++id) {
        if (CCharData *data = s_table[id]) {
            // The records were built by placement new in pool memory, so the destructor is called
            // by hand before the memory goes back. Record pointers still held elsewhere are
            // invalid from here on.
            data->~CCharData();
            SparePoolFree(&s_pool, data);
        }
    }
    s_table.Free();
    s_inUse = 0;
    SparePoolFreeAll(&s_pool);
}

uint32_t CharDataInUse() {
    return s_inUse;
}

uint32_t CharDataTableSize() {
    return s_table.Count();
}

// Returns the change that really took place after clamping, or 0 if the stat or the amount was
// rejected.
float CharDataApplyStatChange(CCharData *data, uint32_t stat, float amount) {
    CCharStat *s = s_Stat(data, stat, "change");
    if (!s || !s_Finite(amount, "stat change"))
        return 0;
    return StatApplyDelta(s, amount);
}

void CharDataApplyStatSet(CCharData *data, uint32_t stat, float value, float rate) {
    CCharStat *s = s_Stat(data, stat, "value");
    if (!s || !s_Finite(value, "stat value") || !s_Finite(rate, "stat rate"))
        return;
    s->valueA = value;
    s->rateA = rate;
}

void CharDataApplyStatMax(CCharData *data, uint32_t stat, uint32_t maximum, bool rescale) {
    CCharStat *s = s_Stat(data, stat, "maximum");
    if (!s)
        return;
    // Without rescaling the fractions stay and the points change: 0.5 of 100 becomes 0.5 of 200.
    if (rescale)
        StatSetMax(s, maximum);
    else
        s->maximum = maximum;
}

void CharDataApplyStatRate(CCharData *data, uint32_t stat, float rate) {
    CCharStat *s = s_Stat(data, stat, "rate");
    if (s && s_Finite(rate, "stat rate"))
        s->rateB = rate;
}

void CharDataApplyStatValueB(CCharData *data, uint32_t stat, float value) {
    CCharStat *s = s_Stat(data, stat, "second value");
    if (s && s_Finite(value, "stat value"))
        s->valueB = value;
}

uint32_t CharDataApplyStatus(CCharData *data, uint32_t status) {
    uint32_t changed = data->status ^ status;
    // True only when the dead bit goes from clear to set. Repeating the status of a dead character
    // leaves values written since its death alone.
    if ((changed & status) & CHAR_STATUS_DEAD) {
        for (CCharStat &stat : data->stat)
            s_StatDead(&stat);
    }
    data->status = status;
    return changed;
}

uint32_t CharDataApplyStatusNow(CCharData *data, uint32_t status) {
    uint32_t changed = CharDataApplyStatus(data, status);
    // Clears the stats whenever the new status is dead, including when the record was dead
    // already.
    if (status & CHAR_STATUS_DEAD) {
        for (CCharStat &stat : data->stat)
            s_StatDead(&stat);
    }
    return changed;
}

void CharDataApplyQueuedStatMax(CCharData *data, uint32_t stat, uint32_t maximum, bool outpost) {
    // Rescaling a dead character would revive its valueB: 0 of 100 raised to 150 would become 50 /
    // 150 = 0.333.
    CharDataApplyStatMax(data, stat, maximum, !data->TestStatus(CHAR_STATUS_DEAD));
    // The index is tested again because CharDataApplyStatMax only logs a bad one and returns
    // nothing.
    if (outpost && stat < AV_CHAR_STATS)
        data->stat[stat].valueB = 1.0f;
}

void CharDataNotifyStatus(uint32_t agentId, uint32_t status, uint32_t changed) {
    AvCharStatusNotice notice = {agentId, status & AV_CHAR_STATUS_REPORTED, changed & AV_CHAR_STATUS_REPORTED};
    FrameBroadcastMsg(AV_MSG_CHAR_STATUS, &notice, nullptr);
}

void CharDataNotifyLevel(uint32_t agentId, uint32_t level) {
    AvCharLevelNotice notice = {agentId, level};
    FrameBroadcastMsg(AV_MSG_CHAR_LEVEL, &notice, nullptr);
}

void CharDataNotifyProfessions(uint32_t agentId, uint32_t primary, uint32_t secondary) {
    AvCharProfessionNotice notice = {agentId, primary, secondary};
    FrameBroadcastMsg(AV_MSG_CHAR_PROFESSIONS, &notice, nullptr);
}

void CharDataSetGuild(uint32_t agentId, uint32_t guildId) {
    CharDataGet(agentId)->guildId = uint16_t(guildId);
}

void CharDataSetProfessions(uint32_t agentId, uint32_t primary, uint32_t secondary) {
    CCharData *data = CharDataGet(agentId);
    data->profession[0] = uint8_t(primary);
    data->profession[1] = uint8_t(secondary);
    CharDataNotifyProfessions(agentId, primary, secondary);
}

void CharDataSetLevel(uint32_t agentId, uint32_t level) {
    CharDataGet(agentId)->level = uint8_t(level);
    CharDataNotifyLevel(agentId, level);
}

void CharDataSetTeamColour(uint32_t agentId, uint32_t teamColour) {
    CharDataGet(agentId)->teamColour = uint8_t(teamColour);
    SelectRefreshAgent(agentId);
}

void CharDataSetStance(uint32_t agentId, uint32_t stance) {
    CharDataGet(agentId)->stance = uint8_t(stance);
}

void CharDataSetStatValueB(uint32_t agentId, uint32_t stat, float value) {
    CharDataApplyStatValueB(CharDataGet(agentId), stat, value);
}

void SetGuild(CCharView *view, uint32_t guildId) {
    // Compared after narrowing to the 16 bits that are stored; otherwise an id above 65535 would
    // differ on every call.
    if (view->m_data && view->m_data->guildId != uint16_t(guildId))
        SetGuildForce(view, guildId);
}

void SetGuildForce(CCharView *view, uint32_t guildId) {
    if (!view->m_data)
        return;
    view->m_data->guildId = uint16_t(guildId);
    RefreshTeamColour(view);
}

void SetProfessions(CCharView *view, uint32_t primary, uint32_t secondary) {
    if (!view->m_data)
        return;
    // Both the shared record and the view's own copy are written, so the two agree without waiting
    // for a later update.
    for (CCharData *data : {view->m_data, &view->m_dataVisible}) {
        data->profession[0] = uint8_t(primary);
        data->profession[1] = uint8_t(secondary);
    }
    CharDataNotifyProfessions(view->m_agentId, primary, secondary);
}

void SetLevelQuiet(CCharView *view, uint32_t level) {
    if (!view->m_data)
        return;
    view->m_data->level = view->m_dataVisible.level = uint8_t(level);
    CharDataNotifyLevel(view->m_agentId, level);
}

void SetTeamColour(CCharView *view, uint32_t teamColour) {
    if (!view->m_data || view->m_data->teamColour == uint8_t(teamColour))
        return;
    view->m_data->teamColour = uint8_t(teamColour);
    RefreshTeamColour(view);
}

void SetStance(CCharView *view, uint32_t stance) {
    if (!view->m_data)
        return;
    view->m_data->stance = view->m_dataVisible.stance = uint8_t(stance);
}

void SetStatValueB(CCharView *view, uint32_t stat, float value) {
    if (!view->m_data)
        return;
    // A non-finite value is rejected separately for each copy, so neither changes and the log gets
    // two entries.
    CharDataApplyStatValueB(view->m_data, stat, value);
    CharDataApplyStatValueB(&view->m_dataVisible, stat, value);
}

float CharDataDamage(uint32_t agentId, float amount, uint32_t flags) {
    if (flags & 0x2)
        return 0;
    // Damage is a negative amount. NaN passes this test, since comparisons with it are false, and
    // is dropped later by CharDataApplyStatChange.
    if (amount > 0) {
        LogMsgA(2, "Character data: damage %g of agent %u ignored", double(amount), agentId);
        return 0;
    }
    return CharDataApplyStatChange(CharDataGet(agentId), AV_CHAR_STAT_HEALTH, amount);
}

float CharDataStatChange(uint32_t agentId, uint32_t stat, float amount, uint32_t flags) {
    // Returns before CharDataGet, so a flagged change does not make a record either.
    if (flags & 0x1)
        return 0;
    return CharDataApplyStatChange(CharDataGet(agentId), stat, amount);
}

void CharDataStatSet(uint32_t agentId, uint32_t stat, float value, float rate) {
    CharDataApplyStatSet(CharDataGet(agentId), stat, value, rate);
}

void CharDataStatMax(uint32_t agentId, uint32_t stat, uint32_t maximum) {
    CharDataApplyStatMax(CharDataGet(agentId), stat, maximum, false);
}

void CharDataStatRate(uint32_t agentId, uint32_t stat, float rate) {
    CharDataApplyStatRate(CharDataGet(agentId), stat, rate);
}

void CharDataEnergyChange(uint32_t agentId, uint32_t stat, float amount) {
    if (stat != AV_CHAR_STAT_ENERGY) {
        LogMsgA(2, "Character data: energy change of stat %u ignored", stat);
        return;
    }
    CharDataApplyStatChange(CharDataGet(agentId), stat, amount);
}

void CharDataSetStatus(uint32_t agentId, uint32_t status, bool notify) {
    uint32_t changed = CharDataApplyStatus(CharDataGet(agentId), status);
    // Sent when any bit changed, even an unreported one, and the notice marks all reported bits as
    // changed, not just the differing ones.
    if (notify && changed)
        CharDataNotifyStatus(agentId, status, AV_CHAR_STATUS_REPORTED);
}
