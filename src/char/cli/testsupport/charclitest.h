// Test fixtures of the character client: a property context with the
// character client's slot and an agent world, its stand-ins reset, what it
// sends kept instead of going to a connection, and a recording frame that
// receives its UI notifications.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "char/cli/charclictx.h"
#include "const/constskill.h"
#include "engine/frame/frapi.h"

struct PropContext;

using CharTestWords = std::vector<uint32_t>;

class CharCliTestWorld {
public:
    // With `prop`, the world lives in that property context (a running frame
    // system's, say) and leaves it to its owner; else in one of its own.
    explicit CharCliTestWorld(PropContext *prop = nullptr);
    ~CharCliTestWorld();
    CharCliTestWorld(const CharCliTestWorld &) = delete;
    CharCliTestWorld &operator=(const CharCliTestWorld &) = delete;

    CharCliContext *Context() const;
    // Off: an agent that enters gets no character view (tests that make
    // their own views, or none, of the agents the client knows).
    void SetMakesViews(bool on) { m_makesViews = on; }
    // An agent of definition 1 enters the map with a class word.
    void Enter(uint32_t agent, uint32_t classWord, uint32_t teamToken = 0, float x = 1000, float y = 1000);
    void Leave(uint32_t agent);
    // Server message 35: bit 0 makes the agent the controlled one.
    void ServerFlags(uint32_t agent, uint32_t value);
    // Steps the server clock (the character timers run on it).
    void Step(uint32_t ms);
    // The controlled character of player `playerId` on agent `agent`.
    void EnterControlled(uint32_t agent, uint32_t playerId, uint32_t teamToken = 0);

    // Messages sent since the last call, as u32 words (id first).
    std::vector<CharTestWords> TakeSent();
    std::vector<std::string> TakeLog();
    // UI notifications received since the last call, as words of their payload.
    std::vector<CharTestWords> TakeNotices(uint32_t msgId);
    std::vector<uint32_t> NoticeIds() const;
    void ClearNotices();

    // A skill table of the test's own: every skill type 1 unless set.
    ConstSkill &Skill(uint32_t skill);

private:
    bool m_makesViews = true;
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
    bool m_ownsProp = false;
    struct LogQueue *m_log = nullptr;
    FrameId m_frame = 0;
    bool m_ownsRoot = false;
    std::vector<ConstSkill> m_skills;
};

// Gives the item client of the current context an item of a type with a
// model file id and a quantity (the quantity comes with the item's detail).
void CharCliTestAddItem(uint32_t item, uint8_t type, uint32_t fileId = 1000, uint32_t quantity = 1);

float CharCliTestFloat(uint32_t bits);
uint32_t CharCliTestBits(float value);

// What the character view of an agent was given since the last call: each
// queued action ("action 3 21 0 9") and effect ("effect 9 21 5") with its
// payload words (the records are taken off the view), then every changed
// field of its shown data and state ("level 14"). Empty without a view.
std::vector<std::string> CharCliTestViewChanges(uint32_t agent);
// Forgets what was remembered of the views' fields.
void CharCliTestViewForget();
