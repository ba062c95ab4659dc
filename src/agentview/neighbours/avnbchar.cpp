/*
 * Answers character, mission and guild queries with fixed values, except for the game count and
 * player record value, which setters change for the whole process until the reset.
 */
#include "agentview/neighbours/avnbchar.h"

#include <cstdio>

#include "agentview/avchar.h"

namespace {
std::vector<std::string> s_records;
uint32_t s_gameCount = 0;
uint32_t s_playerRecordValue = 2;

}  // namespace

bool CharCliOwnNameFlag() { return false; }
// The player argument is ignored, so all players share one value.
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
    // Must match the initial value above, which is 2 and not 0.
    s_playerRecordValue = 2;
}
void AvNbCharSetGameCount(uint32_t count) { s_gameCount = count; }
void AvNbCharSetPlayerRecordValue(uint32_t value) { s_playerRecordValue = value; }
