#include "agentview/neighbours/avnbparts.h"

#include <cstdio>

namespace {
std::vector<std::string> s_records;
uint32_t s_shadowDetail = 0;

void s_Record(const char *name) {
    s_records.emplace_back(name);
}
void s_RecordF(const char *name, float value) {
    char line[64];
    snprintf(line, sizeof(line), "%s(%.3f)", name, double(value));
    s_records.emplace_back(line);
}
void s_RecordU(const char *name, uint32_t value) {
    char line[64];
    snprintf(line, sizeof(line), "%s(%u)", name, value);
    s_records.emplace_back(line);
}
}  // namespace

void AvFootprintInit() { s_Record("AvFootprintInit"); }
void ShadowInit() { s_Record("ShadowInit"); }
void SelectInitialize() { s_Record("SelectInitialize"); }
void AvSoundInitialize() { s_Record("AvSoundInitialize"); }
void AvMusicInitialize() { s_Record("AvMusicInitialize"); }

void GhostShutdown() { s_Record("GhostShutdown"); }
void StreakShutdown() { s_Record("StreakShutdown"); }
void ProjectileShutdown() { s_Record("ProjectileShutdown"); }
void AvMusicShutdown() { s_Record("AvMusicShutdown"); }
void AvSoundShutdown() { s_Record("AvSoundShutdown"); }
void SelectShutdown() { s_Record("SelectShutdown"); }
void AvFlagShutdown() { s_Record("AvFlagShutdown"); }
void ItemViewFreeDropList() { s_Record("ItemViewFreeDropList"); }
void MannequinShutdown() { s_Record("MannequinShutdown"); }
void GadgetViewFreeLaunchList() { s_Record("GadgetViewFreeLaunchList"); }
void ShadowShutdown() { s_Record("ShadowShutdown"); }
void AvFootprintShutdown() { s_Record("AvFootprintShutdown"); }

void AvMusicUpdate(float seconds) { s_RecordF("AvMusicUpdate", seconds); }
void SelectUpdate(float seconds) { s_RecordF("SelectUpdate", seconds); }
void ShadowCompleteTransitions() { s_Record("ShadowCompleteTransitions"); }

void ShadowRankAll(uint32_t focusAgent) { s_RecordU("ShadowRankAll", focusAgent); }
void AvFootprintCollect() { s_Record("AvFootprintCollect"); }
void GhostUpdateAll() { s_Record("GhostUpdateAll"); }
void ProjectileUpdateAll() { s_Record("ProjectileUpdateAll"); }
void StreakUpdateAll() { s_Record("StreakUpdateAll"); }
void MannequinAddRenderModels(const MathVec3 &, TArray<HGrModel> *) { s_Record("MannequinAddRenderModels"); }

uint32_t ShadowGetDetail() { return s_shadowDetail; }
void ShadowSetDetail(uint32_t value) {
    s_RecordU("ShadowSetDetail", value);
    s_shadowDetail = value;
}

void SelectOnViewLeaving(uint32_t agentId, bool isChar) {
    char line[64];
    snprintf(line, sizeof(line), "SelectOnViewLeaving(%u,%d)", agentId, int(isChar));
    s_records.emplace_back(line);
}
void SelectSaveAndClearTargets() { s_Record("SelectSaveAndClearTargets"); }
void SelectRestoreTargets() { s_Record("SelectRestoreTargets"); }
void SelectRefreshAgent(uint32_t agentId) { s_RecordU("SelectRefreshAgent", agentId); }
HMapOverlay SelectCreateRing(float radius, uint32_t ringArt) {
    char line[64];
    snprintf(line, sizeof(line), "SelectCreateRing(%.1f,%u)", double(radius), ringArt);
    s_records.emplace_back(line);
    return nullptr;
}

std::vector<std::string> AvNbPartsRecords() { return s_records; }
void AvNbPartsReset() {
    s_records.clear();
    s_shadowDetail = 0;
}
