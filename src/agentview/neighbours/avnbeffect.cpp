#include "agentview/neighbours/avnbeffect.h"

#include <cstdarg>
#include <cstdio>


namespace {
std::vector<std::string> s_records;
uint32_t s_held[2];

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

void AvPlayScriptedSound(uint32_t a, uint32_t b, uint32_t c, const float point[3], bool controlled) {
    s_Record("AvPlayScriptedSound(%u,0x%x,%u,%.1f,%.1f,%d)", a, b, c, double(point[0]), double(point[1]),
             int(controlled));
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
