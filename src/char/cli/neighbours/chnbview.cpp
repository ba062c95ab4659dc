#include "char/cli/neighbours/chnbview.h"

#include <cstdio>
#include <initializer_list>
#include <set>

namespace {
std::vector<std::string> s_records;
std::vector<AvCallbackProc> s_events;
bool s_hold = false;
bool s_cinematic = false;
std::set<uint32_t> s_views;
uint32_t s_manualTarget = 0;

// One recorded argument: integers in decimal, floats as %g.
struct Arg {
    Arg(uint32_t v) : text(std::to_string(v)) {}
    Arg(int v) : text(std::to_string(v)) {}
    Arg(float f) {
        char buffer[32];
        snprintf(buffer, sizeof(buffer), "%g", double(f));
        text = buffer;
    }
    std::string text;
};

void Call(const char *name, std::initializer_list<Arg> args) {
    std::string line = name;
    for (const Arg &a : args) {
        line += ' ';
        line += a.text;
    }
    s_records.push_back(line);
}

std::string Hex(const char16_t *text) {
    std::string out;
    for (const char16_t *c = text; *c; ++c) {
        char hex[8];
        snprintf(hex, sizeof(hex), "%04x", unsigned(*c));
        out += hex;
    }
    return out;
}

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
    s_views.insert(agent);
    Rec("AvCreateMonsterView %u %#x", agent, classWord);
}
void AvCreatePlayerView(uint32_t agent, uint32_t classWord, uint32_t playerId) {
    s_views.insert(agent);
    Rec("AvCreatePlayerView %u %#x %u", agent, classWord, playerId);
}
void AvDestroyView(uint32_t agent) {
    s_views.erase(agent);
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

bool AvAgentExists(uint32_t agent) {
    return s_views.count(agent) != 0;
}

void AvCharValue1(uint32_t agent) { Call("AvCharValue1", {agent}); }
void AvCharValue2(uint32_t agent) { Call("AvCharValue2", {agent}); }
void AvCharValue3(uint32_t agent) { Call("AvCharValue3", {agent}); }
void AvCharValue4(uint32_t agent, uint32_t source, uint32_t value) { Call("AvCharValue4", {agent, source, value}); }
void AvCharValue9(uint32_t agent) { Call("AvCharValue9", {agent}); }
void AvCharValue11(uint32_t agent, uint32_t value) { Call("AvCharValue11", {agent, value}); }
void AvCharValue12(uint32_t agent) { Call("AvCharValue12", {agent}); }
void AvCharValue13(uint32_t agent) { Call("AvCharValue13", {agent}); }
void AvCharValue19(uint32_t agent) { Call("AvCharValue19", {agent}); }
void AvCharValue20(uint32_t agent, uint32_t source, uint32_t value) { Call("AvCharValue20", {agent, source, value}); }
void AvCharValue29(uint32_t agent, uint32_t value) { Call("AvCharValue29", {agent, value}); }
void AvCharValue30(uint32_t agent, uint32_t value) { Call("AvCharValue30", {agent, value}); }
void AvCharValue31(uint32_t agent, uint32_t value) { Call("AvCharValue31", {agent, value}); }
void AvCharValue38(uint32_t agent, uint32_t source, uint32_t value) { Call("AvCharValue38", {agent, source, value}); }
void AvCharValue39(uint32_t agent, uint32_t value) { Call("AvCharValue39", {agent, value}); }
void AvCharValue41(uint32_t agent, uint32_t which, uint32_t value) { Call("AvCharValue41", {agent, which, value}); }
void AvCharValue46(uint32_t agent) { Call("AvCharValue46", {agent}); }
void AvCharValue47(uint32_t agent) { Call("AvCharValue47", {agent}); }
void AvCharValue49(uint32_t agent) { Call("AvCharValue49", {agent}); }
void AvCharValue50(uint32_t agent, uint32_t source, uint32_t value) { Call("AvCharValue50", {agent, source, value}); }
void AvCharValue54(uint32_t agent, uint32_t which, uint32_t value) { Call("AvCharValue54", {agent, which, value}); }
void AvCharValue58(uint32_t agent) { Call("AvCharValue58", {agent}); }
void AvCharValue59(uint32_t agent) { Call("AvCharValue59", {agent}); }
void AvCharValue60(uint32_t agent, uint32_t source, uint32_t value) { Call("AvCharValue60", {agent, source, value}); }
void AvCharValue65(uint32_t agent, uint32_t value) { Call("AvCharValue65", {agent, value}); }
void AvCharValue66(uint32_t agent, uint32_t value) { Call("AvCharValue66", {agent, value}); }
void AvCharValue72(uint32_t agent, uint32_t value) { Call("AvCharValue72", {agent, value}); }
void AvCharValue92(uint32_t agent, uint32_t value) { Call("AvCharValue92", {agent, value}); }
void AvCharLook(uint32_t agent, uint32_t value, uint32_t look1, uint32_t look0) {
    Call("AvCharLook", {agent, value, look1, look0});
}
void AvCharLook2(uint32_t agent, uint32_t value, uint32_t look) { Call("AvCharLook2", {agent, value, look}); }
void AvCharLook3(uint32_t agent, uint32_t value, uint32_t look) { Call("AvCharLook3", {agent, value, look}); }
void AvCharLook4(uint32_t agent, uint32_t value, uint32_t look) { Call("AvCharLook4", {agent, value, look}); }
void AvCharLevel(uint32_t agent, uint32_t level) { Call("AvCharLevel", {agent, level}); }
void AvCharHeroLevel(uint32_t agent, uint32_t level) { Call("AvCharHeroLevel", {agent, level}); }
void AvCharFloat16(uint32_t agent, uint32_t source, float x, uint32_t extra, uint32_t which) {
    Call("AvCharFloat16", {agent, source, x, extra, which});
}
void AvCharFloat33(uint32_t agent, uint32_t which, float x) { Call("AvCharFloat33", {agent, which, x}); }
void AvCharFloat43(uint32_t agent, uint32_t which, float x) { Call("AvCharFloat43", {agent, which, x}); }
void AvCharFloat52(uint32_t agent, uint32_t source, uint32_t mode, float x, uint32_t extra, uint32_t which) {
    Call("AvCharFloat52", {agent, source, mode, x, extra, which});
}
void AvCharFloat61(uint32_t agent, float x) { Call("AvCharFloat61", {agent, x}); }
void AvCharFloat62(uint32_t agent, uint32_t which, float x) { Call("AvCharFloat62", {agent, which, x}); }
void AvCharFloat63(uint32_t agent, float x) { Call("AvCharFloat63", {agent, x}); }
void AvSetPoolRates(uint32_t agent, uint32_t which, float a, float b) { Call("AvSetPoolRates", {agent, which, a, b}); }
void AvCharFloatPair(uint32_t agent, float a, float b) { Call("AvCharFloatPair", {agent, a, b}); }
void AvPlayPointEffect(const AgentPoint &position, uint32_t agent, uint32_t value, uint32_t c, uint32_t d) {
    Call("AvPlayPointEffect", {position.x, position.y, position.plane, agent, value, c, d});
}
void AvCharPlayAt(uint32_t agent, const AgentPoint &position, float x, uint32_t a, uint32_t b) {
    Call("AvCharPlayAt", {agent, position.x, position.y, position.plane, x, a, b});
}
void AvGadgetPlayAt(uint32_t agent, const AgentPoint &position, float x, uint32_t a, uint32_t b) {
    Call("AvGadgetPlayAt", {agent, position.x, position.y, position.plane, x, a, b});
}
void AvCharPair(uint32_t agent, uint32_t a, uint32_t b) { Call("AvCharPair", {agent, a, b}); }
void AvGadgetPair(uint32_t agent, uint32_t a, uint32_t b) { Call("AvGadgetPair", {agent, a, b}); }
void AvCharAttachFile(uint32_t agent, const char16_t *path, uint32_t flags) {
    s_records.push_back("AvCharAttachFile " + std::to_string(agent) + " " + Hex(path) + " " + std::to_string(flags));
}
void AvMannequinSet(uint32_t index, uint32_t appearance, uint32_t count, const uint32_t *words,
                    const uint32_t *halves, const uint32_t *bytes) {
    std::string line = "AvMannequinSet " + std::to_string(index) + " " + std::to_string(appearance) + " " +
                       std::to_string(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Formatted, not concatenated: g++ 12 at -O3 misreads the copies.
        char part[40];
        snprintf(part, sizeof(part), " %u/%u/%u", words[i], halves[i], bytes[i]);
        line += part;
    }
    s_records.push_back(line);
}
void AvMannequinClear(uint32_t index) { Call("AvMannequinClear", {index}); }
void AvMannequinPlace(uint32_t index, const uint32_t position[3], uint32_t a, uint32_t b) {
    Call("AvMannequinPlace", {index, position[0], position[1], position[2], a, b});
}

void AvObserveMarker(uint32_t marker) { Call("AvObserveMarker", {marker}); }
// Weak: where the agent view's selection is linked in, its entries win.
__attribute__((weak)) uint32_t AvSelectGetManualTarget() { return s_manualTarget; }
__attribute__((weak)) void AvSelectSetManualTarget(uint32_t agent) {
    s_manualTarget = agent;
    Call("AvSelectSetManualTarget", {agent});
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
void CharNbClearRecords() {
    s_records.clear();
}
void CharNbReset() {
    s_views.clear();
    s_manualTarget = 0;
    s_records.clear();
    s_events.clear();
    s_hold = false;
    s_cinematic = false;
}
