#include "agentview/neighbours/avnbchar.h"

#include <cstdio>

#include "agentview/avchar.h"

namespace {
std::vector<std::string> s_records;
uint32_t s_gameCount = 0;
uint32_t s_playerRecordValue = 2;
// Distinct non-null handle values; stand-in objects are never dereferenced.
char s_sharedObjects[4];

void s_Record(const char *name, uint32_t agentId) {
    char line[96];
    snprintf(line, sizeof(line), "%s(%u)", name, agentId);
    s_records.emplace_back(line);
}
void s_RecordF(const char *name, uint32_t agentId, float value) {
    char line[96];
    snprintf(line, sizeof(line), "%s(%u,%.4f)", name, agentId, double(value));
    s_records.emplace_back(line);
}
}  // namespace

HShadow ShadowCreate(HModel, const float[3], bool primary) {
    s_Record("ShadowCreate", primary);
    return reinterpret_cast<HShadow>(&s_sharedObjects[0]);
}
bool ShadowUpdate(HShadow, HModel, const float[3], uint32_t, float seconds, float speed, float) {
    s_RecordF("ShadowUpdate", 0, seconds * speed);
    return false;
}
void ShadowRelease(HShadow *shadow) {
    if (*shadow)
        s_records.emplace_back("ShadowRelease");
    *shadow = nullptr;
}

void ShadowSetFade(HShadow, float seconds) { s_RecordF("ShadowSetFade", 0, seconds); }

void AvFootprintMarkSpot(float, float) { s_records.emplace_back("AvFootprintMarkSpot"); }

bool CharCliOwnNameFlag() { return false; }
uint32_t CharCliPlayerGetRecordValue(uint32_t) { return s_playerRecordValue; }
uint32_t CharCliPlayerGetTipIndex(uint32_t) { return 0; }
const char16_t *CharCliTipGetText(uint32_t, uint32_t, uint32_t) { return nullptr; }
uint32_t MissionCliGetGameCount() { return s_gameCount; }
uint32_t GuildCliGuildFlag(uint32_t) { return 0; }
uint32_t GuildCliGuildCount(uint32_t) { return 0; }

std::vector<std::string> AvNbCharRecords() { return s_records; }
void AvNbCharReset() {
    s_records.clear();
    s_gameCount = 0;
    s_playerRecordValue = 2;
}
void AvNbCharSetGameCount(uint32_t count) { s_gameCount = count; }
void AvNbCharSetPlayerRecordValue(uint32_t value) { s_playerRecordValue = value; }
