/*
 * Builds the surroundings an agent test runs in, takes them down again, and packs field values
 * into byte records for the client's message dispatcher. Notifications from agents made by the two
 * factories land in a list shared by the whole process and emptied whenever a world is built or
 * destroyed, so tests should keep one world at a time. A record is a message id followed by 32-bit
 * words, with floats as their bit patterns.
 */
#include "engine/agent/testsupport/agtestsupport.h"

#include <cstring>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/map/testsupport/mapdefaulttest.h"

namespace {

std::vector<AgentTestNote> s_notes;

void RecordNote(const AgentNotify *n) {
    s_notes.push_back({n->code, n->targetAgent, n->sourceAgent, n->param, n->targetData});
}

// Gives every agent the same recorder and a data value derived from its id, so a note can be
// matched to its agent.
void Factory(uint32_t agent, uint32_t, uint32_t, AgentNotifyProc *func, void **data, float[3], uint32_t[3]) {
    *func = RecordNote;
    *data = AgentTestWorld::DataFor(agent);
}

}  // namespace

AgentTestWorld::AgentTestWorld(float size) {
    s_notes.clear();
    m_log = LogQueueCreate(0);
    m_previous = PropContextGet();
    m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    // The agent context is fetched and filled only after the new property context has become
    // current.
    PropContextSet(m_prop);
    MapTestLoadDefault();
    // Message-layer code reads the context clock when a test runs in that mode.
    TimeSetContext(uint64_t(1) << 40, 0);
    m_context = AgentContextGet();
    AgentSetWorldRect(0, 0, size, size);
    AgentRegisterDefFactory(1, Factory);
    AgentRegisterDefFactory(2, Factory);
}

AgentTestWorld::~AgentTestWorld() {
    // Agents go first, while their context and the map still exist. The notes are emptied last,
    // which also drops what the clearing reported.
    AgentClear(1);
    MapTestUnload();
    PropContextSet(m_previous);
    PropContextDestroy(m_prop);
    LogQueueDestroy(m_log);
    s_notes.clear();
}

std::vector<AgentTestNote> AgentTestWorld::Notes() const {
    return s_notes;
}

std::vector<AgentTestNote> AgentTestWorld::Notes(uint32_t code) const {
    std::vector<AgentTestNote> out;
    for (const AgentTestNote &n : s_notes) {
        if (n.code == code)
            out.push_back(n);
    }
    return out;
}

void AgentTestWorld::ClearNotes() {
    s_notes.clear();
}

void *AgentTestWorld::DataFor(uint32_t agent) {
    // A marker to compare with, not an address to read: agent 5 gives 0x10005.
    return reinterpret_cast<void *>(uintptr_t(0x10000 + agent));
}

std::vector<std::string> AgentTestWorld::TakeLog() {
    std::vector<std::string> lines;
    int severity = 0;
    while (const char16_t *line = LogQueueRead(m_log, &severity)) {
        std::string s;
        // Each UTF-16 unit is cut to one char, so only ASCII text comes through unchanged.
        for (const char16_t *c = line; *c; ++c)
            s.push_back(char(*c));
        lines.push_back(s);
    }
    return lines;
}

uint32_t AgentTestBits(float value) {
    uint32_t bits;
    // Copies the bits without converting the number: 1.0f becomes 0x3F800000.
    memcpy(&bits, &value, 4);
    return bits;
}

AgentTestRecord AgentTestEnterRecord(const AgentTestEnter &e) {
    auto f = AgentTestBits;
    // The fields are told apart by position alone, so the order here must stay that of the
    // message: 28 words, 116 bytes with the id.
    return AgentTestMessage(AGENT_MSG_ENTER,
                            {e.agent,          e.serverWord,   e.def,        e.flags,         f(e.x),
                             f(e.y),           e.plane,        f(e.facingX), f(e.facingY),    e.facingCode,
                             f(e.maxSpeed),    f(e.speedFraction), f(e.boundingRadius), e.teamToken, f(e.teamRadius),
                             e.stopTime,       e.rotationStopTime, e.pointTime, e.detourCount, f(e.vx),
                             f(e.vy),          f(e.targetX),   f(e.targetY), e.targetPlane,   e.segmentAgent,
                             f(e.segmentX),    f(e.segmentY),  e.segmentPlane});
}

AgentTestRecord AgentTestMessage(uint32_t id, std::initializer_list<uint32_t> words) {
    // The extra word is the id, so a time step with its single word takes 8 bytes.
    AgentTestRecord record(4 * (words.size() + 1));
    memcpy(record.data(), &id, 4);
    size_t at = 4;
    for (uint32_t w : words) {
        memcpy(record.data() + at, &w, 4);
        at += 4;
    }
    return record;
}

int AgentTestDispatch(const AgentTestRecord &record) {
    // No length is passed along, so the caller must supply all the words the message needs.
    return AgentMsgDispatch(record.data(), nullptr);
}
