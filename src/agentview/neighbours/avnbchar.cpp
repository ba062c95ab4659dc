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
void s_Record2(const char *name, uint32_t agentId, uint32_t value) {
    char line[96];
    snprintf(line, sizeof(line), "%s(%u,0x%x)", name, agentId, value);
    s_records.emplace_back(line);
}
void s_RecordF(const char *name, uint32_t agentId, float value) {
    char line[96];
    snprintf(line, sizeof(line), "%s(%u,%.4f)", name, agentId, double(value));
    s_records.emplace_back(line);
}
uint32_t s_Id(const CCharView *view) {
    return view ? view->m_agentId : 0;
}
}  // namespace

void CharViewAttachStatusModel(CCharView *view) { s_Record("CharViewAttachStatusModel", s_Id(view)); }
void CharViewDetachModels(CCharView *view, uint32_t linkType, uint32_t key) {
    s_Record2("CharViewDetachModels", s_Id(view), linkType << 16 | key);
}
void CharViewDetachAllBut(CCharView *view, uint32_t keep) { s_Record2("CharViewDetachAllBut", s_Id(view), keep); }
void CharViewRemoveDancePartner(CCharView *view) { s_Record("CharViewRemoveDancePartner", s_Id(view)); }
void CharViewAddDancePartner(CCharView *view, CGhost *) { s_Record("CharViewAddDancePartner", s_Id(view)); }
void CharViewDestroyDancePartners() { s_records.emplace_back("CharViewDestroyDancePartners"); }
void CharViewDropPendingEffects(CCharView *view) { s_Record("CharViewDropPendingEffects", s_Id(view)); }
void CharViewReleaseCarriedItems(CCharView *view) { s_Record("CharViewReleaseCarriedItems", s_Id(view)); }
void CharViewFreeCarriedItemList() { s_records.emplace_back("CharViewFreeCarriedItemList"); }
void CharViewUpdateSounds(CCharView *view) { s_Record("CharViewUpdateSounds", s_Id(view)); }
void CharViewReleaseSounds(CCharView *view) { s_Record("CharViewReleaseSounds", s_Id(view)); }
void CharViewUpdateLipSync(CCharView *view) { s_Record("CharViewUpdateLipSync", s_Id(view)); }
void CharViewEndLipSync(CCharView *view) { s_Record("CharViewEndLipSync", s_Id(view)); }
void AddEffectModel(uint32_t fileRef, const MathVec3 &) { s_Record2("AddEffectModel", 0, fileRef); }
void CharViewAddWaterGhost(CCharView *view, uint32_t fileRef, uint32_t sequenceId) {
    char line[96];
    snprintf(line, sizeof(line), "CharViewAddWaterGhost(%u,0x%x,0x%X)", s_Id(view), fileRef, sequenceId);
    s_records.emplace_back(line);
}
void CharViewEndWaterGhost(CCharView *view) { s_Record("CharViewEndWaterGhost", s_Id(view)); }
void CharViewSetWaterGhostSequence(CCharView *view, uint32_t sequenceId) {
    s_Record2("CharViewSetWaterGhostSequence", s_Id(view), sequenceId);
}
void LinkObjectPoolShutdown() { s_records.emplace_back("LinkObjectPoolShutdown"); }
void PendingGhostPoolShutdown() { s_records.emplace_back("PendingGhostPoolShutdown"); }

float ShadowDistanceMax() { return 1500.0f; }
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

void AvMusicAddCue(uint32_t agentId, const float[3], uint32_t key) { s_Record2("AvMusicAddCue", agentId, key); }
void AvMusicRemoveCue(uint32_t agentId) { s_Record("AvMusicRemoveCue", agentId); }
void AvFootprintMarkSpot(const float[3]) { s_records.emplace_back("AvFootprintMarkSpot"); }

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
