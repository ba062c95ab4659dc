// Cached character data: one record per agent id that was ever described,
// kept whether or not the agent has a view, so the party and hero windows can
// read level, professions, status and stats of characters far away. A
// character view points at its agent's record and keeps a copy of what it
// shows.
#pragma once
#include <cstdint>

inline constexpr uint32_t AV_CHAR_STAT_ENERGY = 0;
inline constexpr uint32_t AV_CHAR_STAT_HEALTH = 1;
inline constexpr uint32_t AV_CHAR_STATS = 2;
inline constexpr uint8_t AV_CHAR_LEVEL_NONE = 255;
// Status bits the user interface is told of.
inline constexpr uint32_t AV_CHAR_STATUS_REPORTED = 0x80008892;

// UI notices of the cached data.
inline constexpr uint32_t AV_MSG_CHAR_STATUS = 0x10000009;   // AvCharStatusNotice
inline constexpr uint32_t AV_MSG_CHAR_LEVEL = 0x10000014;    // AvCharLevelNotice
inline constexpr uint32_t AV_MSG_CHAR_PROFESSIONS = 0x1000001d;  // AvCharProfessionNotice

namespace IAgentView {

// Values are fractions of the maximum, normally 0..1. A follows the
// server's reports, B follows damage and healing as they happen; the lower
// of the two is shown.
struct CCharStat {
    float rateA = 0;  // per second
    float rateB = 0;  // per second
    float valueA = 1.0f;
    float valueB = 1.0f;
    uint32_t maximum = 0;  // points; 0 = none reported
};

struct CCharData {
    uint16_t guildId = 0;
    uint8_t profession[2] = {};  // primary, secondary; 0 none
    uint8_t level = AV_CHAR_LEVEL_NONE;
    uint8_t teamColour = 0;  // 1..7 index the team colours
    uint8_t spare = 0;
    uint8_t stance = 0;  // sequence of the seated or knocked-down pose; 0 none
    CCharStat stat[AV_CHAR_STATS];
    uint32_t status = 0;

    bool TestStatus(uint32_t bits) const { return (status & bits) != 0; }
};

}  // namespace IAgentView

// What the interface reads of one stat.
struct AvCharStat {
    float fraction;
    uint32_t maximum;
    float rateB;
    float valueA;
    uint32_t status;
};

struct AvCharStatusNotice {
    uint32_t agentId;
    uint32_t status;   // AND AV_CHAR_STATUS_REPORTED
    uint32_t changed;  // AND AV_CHAR_STATUS_REPORTED
};
struct AvCharLevelNotice {
    uint32_t agentId;
    uint32_t level;
};
struct AvCharProfessionNotice {
    uint32_t agentId;
    uint32_t primary;
    uint32_t secondary;
};

// Stat arithmetic. A value at or below 0 never goes lower; nothing rises
// above 1.0.
float StatClampAdd(float start, float delta, float *applied);
void StatReset(IAgentView::CCharStat *stat);
void StatAdvance(IAgentView::CCharStat *stat, float seconds);
// Damage and healing start from the shown fraction; returns the applied change.
float StatApplyDelta(IAgentView::CCharStat *stat, float delta);
// Rescales values and rates so the points gained by a larger maximum are
// added to the current points; 0 resets the stat.
void StatSetMax(IAgentView::CCharStat *stat, uint32_t maximum);
// min(A, B), the fraction a view shows.
float StatGetShown(const IAgentView::CCharStat &stat);

// Defaults; the spare and stance bytes are left as they are.
void CharDataSetDefaults(IAgentView::CCharData *data);

// The table by agent id.
IAgentView::CCharData *CharDataGet(uint32_t agentId);   // grows and creates
IAgentView::CCharData *CharDataFind(uint32_t agentId);  // null when none; never grows
void CharDataReset(uint32_t agentId);
uint8_t CharDataGetLevel(uint32_t agentId);
uint8_t CharDataGetProfession(uint32_t agentId, uint32_t which);
uint32_t CharDataGetStatus(uint32_t agentId);
bool CharDataHas(uint32_t agentId);
void CharDataGetStat(uint32_t agentId, uint32_t stat, AvCharStat *out);
// Once a frame; agent id 0 (the world view) is not advanced.
void CharDataAdvanceAll(float seconds);
// Returns every record to the pool, frees the table and empties the pool.
void CharDataShutdown();
uint32_t CharDataInUse();
uint32_t CharDataTableSize();

// The immediate changes to a record that the effect entry points make
// (also for views). A stat index the server got wrong is logged and ignored.
float CharDataApplyStatChange(IAgentView::CCharData *data, uint32_t stat, float amount);
void CharDataApplyStatSet(IAgentView::CCharData *data, uint32_t stat, float value, float rate);
// rescale false stores the maximum as it is.
void CharDataApplyStatMax(IAgentView::CCharData *data, uint32_t stat, uint32_t maximum, bool rescale);
void CharDataApplyStatRate(IAgentView::CCharData *data, uint32_t stat, float rate);
void CharDataApplyStatValueB(IAgentView::CCharData *data, uint32_t stat, float value);
// A change to dead zeroes B and rate B of both stats. Returns the changed bits.
uint32_t CharDataApplyStatus(IAgentView::CCharData *data, uint32_t status);
// A status set at once: dead zeroes B and rate B even when it was dead.
uint32_t CharDataApplyStatusNow(IAgentView::CCharData *data, uint32_t status);
// A maximum queued on a view: rescaled unless dead; on outposts B is full.
void CharDataApplyQueuedStatMax(IAgentView::CCharData *data, uint32_t stat, uint32_t maximum, bool outpost);

// The notices, for the view forms as well.
void CharDataNotifyStatus(uint32_t agentId, uint32_t status, uint32_t changed);
void CharDataNotifyLevel(uint32_t agentId, uint32_t level);
void CharDataNotifyProfessions(uint32_t agentId, uint32_t primary, uint32_t secondary);

// Setters for agents without a view.
void CharDataSetGuild(uint32_t agentId, uint32_t guildId);
void CharDataSetProfessions(uint32_t agentId, uint32_t primary, uint32_t secondary);
void CharDataSetLevel(uint32_t agentId, uint32_t level);
void CharDataSetTeamColour(uint32_t agentId, uint32_t teamColour);
void CharDataSetStance(uint32_t agentId, uint32_t stance);
void CharDataSetStatValueB(uint32_t agentId, uint32_t stat, float value);

// The view forms of the setters: they also change what the view shows.
class CCharView;
// A changed guild, or any with the force form, refreshes the cape.
void SetGuild(CCharView *view, uint32_t guildId);
void SetGuildForce(CCharView *view, uint32_t guildId);
void SetProfessions(CCharView *view, uint32_t primary, uint32_t secondary);
void SetLevelQuiet(CCharView *view, uint32_t level);
void SetTeamColour(CCharView *view, uint32_t teamColour);
void SetStance(CCharView *view, uint32_t stance);
void SetStatValueB(CCharView *view, uint32_t stat, float value);

// Unless flags has 0x2, the health takes the amount; returns the applied change.
float CharDataDamage(uint32_t agentId, float amount, uint32_t flags);
// With flag 0x1 the cached stat is left unchanged.
float CharDataStatChange(uint32_t agentId, uint32_t stat, float amount, uint32_t flags);
void CharDataStatSet(uint32_t agentId, uint32_t stat, float value, float rate);
// Stored without rescaling.
void CharDataStatMax(uint32_t agentId, uint32_t stat, uint32_t maximum);
void CharDataStatRate(uint32_t agentId, uint32_t stat, float rate);
void CharDataEnergyChange(uint32_t agentId, uint32_t stat, float amount);
// With notify, a change raises AV_MSG_CHAR_STATUS with every reported bit
// as changed.
void CharDataSetStatus(uint32_t agentId, uint32_t status, bool notify);
