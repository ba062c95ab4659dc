#include "agentview/neighbours/avnbeffect.h"

#include <cstdarg>
#include <cstdio>

#include "agentview/avchar.h"

namespace {
std::vector<std::string> s_records;
uint32_t s_held[2];

uint32_t s_Id(const CCharView *view) {
    return view ? view->m_agentId : 0;
}
void s_Record(const char *format, ...) __attribute__((format(printf, 1, 2)));
void s_Record(const char *format, ...) {
    char line[128];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    s_records.emplace_back(line);
}
}  // namespace

void AvPlayImpactSound(uint32_t hitSoundClass, uint32_t slot, uint32_t outcome, const float[3]) {
    s_Record("AvPlayImpactSound(%u,%u,%u)", hitSoundClass, slot, outcome);
}
void AvPlayImpactSound(HModel model, uint32_t impactClass, uint32_t targets, const float point[3],
                       float distanceScale, bool flagA, bool flagB, bool controlled) {
    s_Record("AvPlayImpactSound(%s,%u,0x%x,%.1f,%.1f,%.0f,%d,%d,%d)", model ? "model" : "none", impactClass, targets,
             double(point[0]), double(point[1]), double(distanceScale), int(flagA), int(flagB), int(controlled));
}
HSound AvPlayModelSound(HModel model, uint32_t key, const float[3], bool controlled) {
    s_Record("AvPlayModelSound(%s,%u,%d)", model ? "model" : "none", key, int(controlled));
    return nullptr;
}
void AvMusicCombatAction() {
    s_Record("AvMusicCombatAction");
}

void SelectOnViewDestroyed(uint32_t agentId, bool wasCharacter) {
    s_Record("SelectOnViewDestroyed(%u,%d)", agentId, int(wasCharacter));
}
void SelectRefresh() {
    s_Record("SelectRefresh");
}

void CharViewEmptyCompositeSlot(CCharView *view, uint32_t slot) {
    s_Record("EmptyCompositeSlot(%u,%u)", s_Id(view), slot);
}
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
