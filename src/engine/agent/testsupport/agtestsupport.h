// Test fixtures of the agent layer: a property context with a world
// rectangle and recording factories for definitions 1 and 2, and builders
// of the server's agent messages.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/agent/agapi.h"
#include "engine/agent/agmsg.h"
#include "engine/agent/agnotify.h"

struct PropContext;

// One recorded notification; data is the client data the factory gave.
struct AgentTestNote {
    uint32_t code;
    uint32_t target;
    uint32_t source;
    uint32_t param;
    void *targetData;
};

class AgentTestWorld {
public:
    // World rectangle (0, 0)-(size, size); the map stand-ins are reset.
    explicit AgentTestWorld(float size = 8192.0f);
    ~AgentTestWorld();
    AgentTestWorld(const AgentTestWorld &) = delete;
    AgentTestWorld &operator=(const AgentTestWorld &) = delete;

    AgentContext *Context() const { return m_context; }
    std::vector<AgentTestNote> Notes() const;
    // Notes of one code, in order.
    std::vector<AgentTestNote> Notes(uint32_t code) const;
    void ClearNotes();
    // Client data the factories hand out for an agent.
    static void *DataFor(uint32_t agent);
    // Lines logged since construction (or the last call).
    std::vector<std::string> TakeLog();

private:
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
    AgentContext *m_context = nullptr;
    struct LogQueue *m_log = nullptr;
};

// Message 33's fields; defaults make a standing agent of definition 1.
struct AgentTestEnter {
    uint32_t agent = 1;
    uint32_t serverWord = 0;
    uint32_t def = 1;
    uint32_t flags = AGENT_FLAG_COLLIDES;
    float x = 1000, y = 1000;
    uint32_t plane = 0;
    float facingX = 1, facingY = 0;
    uint32_t facingCode = 1;
    float maxSpeed = 200;
    float speedFraction = 1;
    float boundingRadius = 20;
    uint32_t teamToken = 0;
    float teamRadius = 10;
    uint32_t stopTime = 0;
    uint32_t rotationStopTime = 0;
    uint32_t pointTime = 0;
    uint32_t detourCount = 0;
    float vx = 0, vy = 0;
    float targetX = 0, targetY = 0;
    uint32_t targetPlane = 0;
    uint32_t segmentAgent = 0;
    float segmentX = 0, segmentY = 0;
    uint32_t segmentPlane = 0;
};

using AgentTestRecord = std::vector<uint8_t>;

uint32_t AgentTestBits(float value);
AgentTestRecord AgentTestEnterRecord(const AgentTestEnter &enter);
// Any other agent message from its words (floats through AgentTestBits).
AgentTestRecord AgentTestMessage(uint32_t id, std::initializer_list<uint32_t> words);
// Hands a record to the client's handlers, as the connection would.
int AgentTestDispatch(const AgentTestRecord &record);
