/*
 * Turns calls into text lines and keeps them, oldest first, in one list shared by the whole
 * process. Most entries go through Call, which joins a name and its arguments with spaces; the
 * others build their line themselves or through Rec. CharNbRecords returns a copy, so lines a test
 * already holds don't change as recording goes on. The manual target is the one other piece of
 * state: setting it stores and records it, while reading it leaves no line.
 */
#include "char/cli/neighbours/chnbview.h"

#include <cstdio>
#include <initializer_list>

namespace {
std::vector<std::string> s_records;
uint32_t s_manualTarget = 0;

// One recorded argument: integers in decimal, floats as %g.
struct Arg {
    Arg(uint32_t v) : text(std::to_string(v)) {}
    Arg(int v) : text(std::to_string(v)) {}
    Arg(float f) {
        char buffer[32];
        // %g keeps six significant digits and drops trailing zeros: 1000 gives "1000", 0.5 gives
        // "0.5" and 1234567 gives "1.23457e+06".
        snprintf(buffer, sizeof(buffer), "%g", double(f));
        text = buffer;
    }
    std::string text;
};

// Arg's constructors are implicit, so one braced list can mix integers and floats.
void Call(const char *name, std::initializer_list<Arg> args) {
    std::string line = name;
    for (const Arg &a : args) {
        line += ' ';
        line += a.text;
    }
    s_records.push_back(line);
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

void AvSetControlledAgent(uint32_t agent) {
    Rec("AvSetControlledAgent %u", agent);
}

void AvGadgetPlayAt(uint32_t agent, const AgentPoint &position, float x, uint32_t a, uint32_t b) {
    Call("AvGadgetPlayAt", {agent, position.x, position.y, position.plane, x, a, b});
}
void AvGadgetPair(uint32_t agent, uint32_t a, uint32_t b) { Call("AvGadgetPair", {agent, a, b}); }
void AvMannequinSet(uint32_t index, uint32_t appearance, uint32_t count, const uint32_t *words,
                    const uint32_t *halves, const uint32_t *bytes) {
    std::string line = "AvMannequinSet " + std::to_string(index) + " " + std::to_string(appearance) + " " +
                       std::to_string(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Formatted, not concatenated: g++ 12 at -O3 misreads the copies.
        char part[40];
        // Three ten-digit numbers with their separators and the terminator take 34 bytes, so 40
        // hold any entry.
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

std::vector<std::string> CharNbRecords() {
    return s_records;
}
std::vector<std::string> CharNbRecords(const std::string &prefix) {
    std::vector<std::string> out;
    for (const std::string &line : s_records) {
        // A line shorter than the prefix doesn't match, and an empty prefix matches every line.
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    }
    return out;
}
void CharNbClearRecords() {
    s_records.clear();
}
void CharNbReset() {
    s_manualTarget = 0;
    s_records.clear();
}
