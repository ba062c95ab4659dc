#include "char/cli/neighbours/chnbview.h"

#include <cstdio>

namespace {
std::vector<std::string> s_records;
std::vector<AvCallbackProc> s_events;
bool s_hold = false;
bool s_cinematic = false;

void Rec(const char *format, uint32_t a, uint32_t b = 0, uint32_t c = 0) {
    char line[96];
    snprintf(line, sizeof(line), format, a, b, c);
    s_records.emplace_back(line);
}
}  // namespace

void CharNbRecord(const std::string &line) {
    s_records.push_back(line);
}

void AvSetProfessions(uint32_t agent, uint32_t primary, uint32_t secondary) {
    Rec("AvSetProfessions %u %u %u", agent, primary, secondary);
}
void AvRefreshModel(uint32_t agent) {
    Rec("AvRefreshModel %u", agent);
}
void AvSetAura(uint32_t agent, uint32_t aura, uint32_t on) {
    Rec("AvSetAura %u %u %u", agent, aura, on);
}
void AvSetPart(uint32_t agent, uint32_t part, uint32_t item) {
    Rec("AvSetPart %u %u %u", agent, part, item);
}
void AvClearPart(uint32_t agent, uint32_t part) {
    Rec("AvClearPart %u %u", agent, part);
}
void AvSetClassOverride(uint32_t agent, uint32_t classWord) {
    Rec("AvSetClassOverride %u %#x", agent, classWord);
}
void AvClearClassOverride(uint32_t agent) {
    Rec("AvClearClassOverride %u", agent);
}
void AvForgetAgent(uint32_t agent) {
    Rec("AvForgetAgent %u", agent);
}
void AvCreateMonsterView(uint32_t agent, uint32_t classWord) {
    Rec("AvCreateMonsterView %u %#x", agent, classWord);
}
void AvCreatePlayerView(uint32_t agent, uint32_t classWord, uint32_t playerId) {
    Rec("AvCreatePlayerView %u %#x %u", agent, classWord, playerId);
}
void AvDestroyView(uint32_t agent) {
    Rec("AvDestroyView %u", agent);
}
void AvResetCharData(uint32_t agent) {
    Rec("AvResetCharData %u", agent);
}
void AvSetControlledAgent(uint32_t agent) {
    Rec("AvSetControlledAgent %u", agent);
}
void AvSetRelation(uint32_t agent, uint32_t relation) {
    Rec("AvSetRelation %u %u", agent, relation);
}
void AvSetStatus(uint32_t agent, uint32_t status) {
    Rec("AvSetStatus %u %#x", agent, status);
}
void AvSetStatusAnimated(uint32_t agent, uint32_t status) {
    Rec("AvSetStatusAnimated %u %#x", agent, status);
}
bool AvIsCinematicActive() {
    return s_cinematic;
}
void AvQueueCallback(AvCallbackProc proc) {
    if (s_hold) {
        s_events.push_back(proc);
        return;
    }
    proc();
}

int ModelPreload(const char16_t *path) {
    std::string line = "ModelPreload ";
    for (const char16_t *c = path; *c; ++c) {
        char hex[8];
        snprintf(hex, sizeof(hex), "%04x", unsigned(*c));
        line += hex;
    }
    s_records.push_back(line);
    return 1;
}

void CharNbStopSound(uintptr_t sound, uint32_t fadeMs) {
    Rec("SndStop %u %u", uint32_t(sound), fadeMs);
}

void AvNbHoldEvents(bool hold) {
    s_hold = hold;
}
void AvNbRunEvents() {
    std::vector<AvCallbackProc> events;
    events.swap(s_events);
    for (AvCallbackProc proc : events)
        proc();
}
void AvNbSetCinematic(bool active) {
    s_cinematic = active;
}
std::vector<std::string> CharNbRecords() {
    return s_records;
}
std::vector<std::string> CharNbRecords(const std::string &prefix) {
    std::vector<std::string> out;
    for (const std::string &line : s_records) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    }
    return out;
}
void CharNbReset() {
    s_records.clear();
    s_events.clear();
    s_hold = false;
    s_cinematic = false;
}
