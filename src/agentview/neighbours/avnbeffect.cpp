#include "agentview/neighbours/avnbeffect.h"

#include <cstdio>

#include "agentview/neighbours/avnbparts.h"

namespace {
std::vector<std::string> s_records;
uint32_t s_held[2];
}  // namespace

void AvPlayScriptedSound(uint32_t a, uint32_t b, uint32_t c, const float point[3], bool controlled) {
    AvNbRecordf(&s_records, "AvPlayScriptedSound(%u,0x%x,%u,%.1f,%.1f,%d)", a, b, c, double(point[0]), double(point[1]),
                int(controlled));
}
void AvPlayImpactSound(HModel model, uint32_t impactClass, uint32_t targets, const float point[3],
                       float distanceScale, bool flagA, bool flagB, bool controlled) {
    AvNbRecordf(&s_records, "AvPlayImpactSound(%s,%u,0x%x,%.1f,%.1f,%.0f,%d,%d,%d)", model ? "model" : "none",
                impactClass, targets, double(point[0]), double(point[1]), double(distanceScale), int(flagA), int(flagB),
                int(controlled));
}
HSound AvPlayModelSound(HModel model, uint32_t key, const float[3], bool controlled) {
    AvNbRecordf(&s_records, "AvPlayModelSound(%s,%u,%d)", model ? "model" : "none", key, int(controlled));
    return nullptr;
}
void AvMusicCombatAction() { AvNbRecordf(&s_records, "AvMusicCombatAction"); }

void SelectOnViewDestroyed(uint32_t agentId, bool wasCharacter) {
    AvNbRecordf(&s_records, "SelectOnViewDestroyed(%u,%d)", agentId, int(wasCharacter));
}
void SelectRefresh() { AvNbRecordf(&s_records, "SelectRefresh"); }

uint32_t CharCliAgentGetHeldItem(uint32_t, uint32_t hand) {
    return hand < 2 ? s_held[hand] : 0;
}

std::vector<std::string> AvNbEffectRecords() {
    return s_records;
}
void AvNbEffectReset() {
    s_records.clear();
    s_held[0] = s_held[1] = 0;
}
void AvNbEffectSetHeldItem(uint32_t hand, uint32_t itemId) {
    if (hand < 2)
        s_held[hand] = itemId;
}
