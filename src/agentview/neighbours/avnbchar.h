// Stand-ins for what the character view calls of parts not built yet:
// music cues, and a few character, mission and guild client
// queries. Each records its call, so tests can check what
// the view asks and in which order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllist.h"
#include "base/rtl/rtlmath.h"

HANDLE_DECLARE(HModel);
HANDLE_DECLARE(HGrModel);
template <class T>
class TArray;
class CCharView;
class CCharAnimData;
namespace IAgentView {
class CTrigger;
}  // namespace IAgentView

// Client queries.
bool CharCliOwnNameFlag();
uint32_t CharCliPlayerGetRecordValue(uint32_t playerId);
uint32_t CharCliPlayerGetTipIndex(uint32_t playerId);
const char16_t *CharCliTipGetText(uint32_t index, uint32_t bodyVariant, uint32_t form);
uint32_t MissionCliGetGameCount();
uint32_t GuildCliGuildFlag(uint32_t guildId);
uint32_t GuildCliGuildCount(uint32_t guildId);

std::vector<std::string> AvNbCharRecords();
void AvNbCharReset();
// Test settings.
void AvNbCharSetGameCount(uint32_t count);
void AvNbCharSetPlayerRecordValue(uint32_t value);
