#include "agentview/neighbours/avnbparts.h"

#include <cstdarg>
#include <cstdio>

#include "agentview/avmanager.h"
#include "agentview/avview.h"

namespace {
std::vector<std::string> s_records;
uint32_t s_hoverAgent = 0;
uint32_t s_shownTarget = 0;

CAgentView *s_View(uint32_t agentId) {
    return agentId ? ManagerFindAgent(agentId) : nullptr;
}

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

void AvNbRecordf(std::vector<std::string> *records, const char *format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    records->emplace_back(line);
}

void SelectInitialize() { s_Record("SelectInitialize"); }

void SelectShutdown() { s_Record("SelectShutdown"); }

void SelectUpdate(float seconds) { s_RecordF("SelectUpdate", seconds); }

void SelectOnViewLeaving(uint32_t agentId, bool isChar) {
    char line[64];
    snprintf(line, sizeof(line), "SelectOnViewLeaving(%u,%d)", agentId, int(isChar));
    s_records.emplace_back(line);
}
void SelectSaveAndClearTargets() { s_Record("SelectSaveAndClearTargets"); }
void SelectRestoreTargets() { s_Record("SelectRestoreTargets"); }
void SelectRefreshAgent(uint32_t agentId) { s_RecordU("SelectRefreshAgent", agentId); }
void SelectSetHover(uint32_t agentId) {
    s_RecordU("SelectSetHover", agentId);
    if (agentId == s_hoverAgent)
        return;
    if (CAgentView *old = s_View(s_hoverAgent))
        old->SetHover(false);
    if (CAgentView *view = s_View(agentId))
        view->SetHover(true);
    s_hoverAgent = agentId;
}
void SelectSetTargets(uint32_t manualAgentId, uint32_t autoAgentId) {
    char line[64];
    snprintf(line, sizeof(line), "SelectSetTargets(%u,%u)", manualAgentId, autoAgentId);
    s_records.emplace_back(line);
    const uint32_t shown = manualAgentId ? manualAgentId : autoAgentId;
    if (shown == s_shownTarget)
        return;
    if (CAgentView *old = s_View(s_shownTarget))
        old->SetTarget(false);
    if (CAgentView *view = s_View(shown))
        view->SetTarget(true);
    s_shownTarget = shown;
}
HMapOverlay SelectCreateRing(float radius, uint32_t ringArt) {
    char line[64];
    snprintf(line, sizeof(line), "SelectCreateRing(%.1f,%u)", double(radius), ringArt);
    s_records.emplace_back(line);
    return nullptr;
}

std::vector<std::string> AvNbPartsRecords() { return s_records; }
void AvNbPartsReset() {
    s_records.clear();
    s_hoverAgent = 0;
    s_shownTarget = 0;
}
