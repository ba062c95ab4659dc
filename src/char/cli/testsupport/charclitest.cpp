/*
 * Sets up and tears down everything a character client test runs in, and collects what the client
 * produces. Messages sent land in s_sent through RecordSend, and UI notifications land in
 * s_received through a frame running RecorderProc; the Take methods hand these out and remove
 * them. Server events are imitated by dispatching agent messages and then running AgentUpdate.
 * CharCliTestViewChanges reads the agent view instead, comparing it with the fields remembered in
 * s_viewFields. These lists are shared by the process, and each world clears them, so two worlds
 * shouldn't overlap.
 */
#include "char/cli/testsupport/charclitest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "agentview/avchar.h"
#include "agentview/avcharaction.h"
#include "agentview/avchareffect.h"
#include "agentview/avchardata.h"
#include "agentview/avmanager.h"
#include "agentview/avmannequin.h"
#include "agentview/avselect.h"
#include "base/rtl/rtllog.h"
#include "pref/prapi.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclimsg.h"
#include "engine/frame/frint.h"
#include "char/cli/charcliplayer.h"
#include "engine/agent/agapi.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "engine/map/testsupport/mapdefaulttest.h"
#include "item/cli/itcliapi.h"
#include "mission/cli/mscliapi.h"

namespace {

std::vector<CharTestWords> s_sent;

// Every record sent must have exactly the size of its definition, as the
// message layer requires.
void RecordSend(const void *record, uint32_t bytes) {
    uint32_t id = *static_cast<const uint32_t *>(record);
    // Stays 0 when no character definition has this id, so an unknown message fails the size check
    // too.
    uint32_t defBytes = 0;
    for (const MsgSendDef &def : g_charSendDefs) {
        if (def.cmds[0] == id)
            defBytes = MsgDefValidate(def.cmds, def.count, MSG_MAX_BUFFER_SIZE);
    }
    EXPECT_EQ(bytes, defBytes) << "message " << id;
    // Whole words are kept, and the id stays in word 0.
    CharTestWords words(bytes / 4);
    memcpy(words.data(), record, words.size() * 4);
    s_sent.push_back(words);
}

// The notifications and the bytes of their payloads.
const std::map<uint32_t, uint32_t> s_notices = {
    {0x10000007, 4}, {0x10000025, 8}, {0x10000055, 16}, {0x10000056, 12}, {0x10000057, 4}, {0x10000062, 16}, {0x10000063, 8}, {0x10000047, 8}, {0x10000048, 4}, {0x10000159, 0}, {0x1000015a, 4}, {0x10000038, 36}, {0x10000039, 120}, {0x1000003a, 36}, {0x1000003b, 36}, {0x1000003c, 120}, {0x1000003d, 120}, {0x1000003e, 120}, {0x1000003f, 36}, {0x1000009e, 20}, {0x100000b5, 16}, {0x10000049, 8}, {0x1000004a, 4}, {0x1000004b, 8}, {0x1000004c, 8}, {0x100000ab, 4},  {0x10000013, 0}, {0x1000002d, 8}, {0x1000002e, 8}, {0x1000002f, 8}, {0x10000030, 16}, {0x1000004d, 8}, {0x1000004e, 12}, {0x1000001e, 16}, {0x10000021, 4},  {0x10000031, 12}, {0x10000032, 4},
    {0x10000035, 4},  {0x10000036, 4}, {0x10000037, 4},  {0x10000046, 8},  {0x1000004f, 0},  {0x10000051, 12},
    {0x10000054, 4},  {0x10000058, 8}, {0x10000059, 4},  {0x1000005a, 12}, {0x1000005b, 16}, {0x1000005c, 16},
    {0x1000005d, 20}, {0x1000005e, 4}, {0x1000005f, 0},  {0x10000060, 8},  {0x10000064, 8},
};

// Message id and payload words, in order of arrival.
std::vector<std::pair<uint32_t, CharTestWords>> s_received;

int32_t RecorderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    auto it = s_notices.find(hdr->msgId);
    if (it != s_notices.end()) {
        // The callback isn't given a payload length, so the size comes from s_notices: an entry of
        // 12 copies three words. An entry larger than the real payload would read past its end. A
        // null payload is recorded as an empty list.
        CharTestWords words(msg ? it->second / 4 : 0);
        if (msg)
            memcpy(words.data(), msg, words.size() * 4);
        s_received.emplace_back(hdr->msgId, words);
    }
    return FrameDefProc(hdr, msg, out);
}

// The focus, the targets and the mannequins the client gave the agent view
// outlive the views, so every world starts and ends without them.
void ResetFocusAndTargets() {
    SelectShutdown();
    ManagerSetFocusAgent(0);
    MannequinShutdown();
}

}  // namespace

void CharCliTestAddItem(uint32_t item, uint8_t type, uint32_t fileId, uint32_t quantity) {
    ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{item, fileId, type, 0, 0, 0, 0, 0, 1}));
    // The basic record carries no quantity from the caller, so a detail record follows for any
    // quantity but 1, including 0.
    if (quantity != 1) {
        ASSERT_TRUE(ItemCliOnDetail(item, 0, quantity, u"", nullptr, 0));
    }
}

float CharCliTestFloat(uint32_t bits) {
    float f;
    // Copies the bit pattern without converting the number: 0x3f800000 becomes 1.0f.
    // CharCliTestBits does the reverse, which lets tests write floats into word payloads and read
    // them back.
    memcpy(&f, &bits, 4);
    return f;
}

uint32_t CharCliTestBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

CharCliTestWorld::CharCliTestWorld(PropContext *prop) : m_skills(SKILLS) {
    s_sent.clear();
    // Each skill's id equals its index. Skill 0 gets type 0, the others type 1.
    for (uint32_t i = 0; i < SKILLS; ++i) {
        m_skills[i] = {};
        m_skills[i].id = i;
        m_skills[i].type = i ? 1 : 0;
        for (uint32_t &e : m_skills[i].effect)
            e = CONST_EFFECTS;
    }
    ConstSkillUseTable(m_skills.data());
    m_log = LogQueueCreate(0);
    // Saved before the switch below, so that the destructor can put it back.
    m_previous = PropContextGet();
    m_ownsProp = !prop;
    m_prop = prop ? prop : PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    // Made current before the client state below is set up, since calls such as
    // MissionCliContextGet take no context argument.
    PropContextSet(m_prop);
    ResetFocusAndTargets();
    MapTestLoadDefault();
    // A supplied context has its owner's clock (an event context's moves on
    // its own).
    if (m_ownsProp)
        TimeSetContext(uint64_t(1) << 40, 0);
    // The agents' character views read the display preferences.
    PrefInitialize();
    // The character client's tests play on a game map.
    MissionCliContextGet()->map = MISSION_MAP_GAME;
    AgentSetWorldRect(0, 0, 8192, 8192);
    CharCliSetSendProc(RecordSend);
    s_received.clear();
    // A running frame system already has a root. One is created, and later destroyed, only where
    // there was none.
    if (!FrameRootGet()) {
        FrameCreateRoot();
        m_ownsRoot = true;
    }
    m_frame = FrameCreate(0, 0, 0, RecorderProc, 0, nullptr);
    // The frame registers for the ids in s_notices, and RecorderProc looks up the same table, so a
    // new notification needs just an entry there.
    for (const auto &notice : s_notices)
        FrameRegisterMsg(m_frame, notice.first);
}

CharCliTestWorld::~CharCliTestWorld() {
    // The recording frame goes before the agents and views are torn down, so what the teardown
    // sends out isn't recorded by it.
    FrameDestroy(m_frame);
    if (m_ownsRoot) {
        FrameDestroyRoot();
        FrameIdFlush();
    }
    s_received.clear();
    AgentClear(1);
    // The views the agents' entries made go with them; what the agent view
    // cached of the characters goes too, so no test sees another's.
    for (uint32_t id = ManagerGetTableCount(); id-- > 1;) {
        if (CAgentView *view = ManagerFindChar(id))
            ManagerDestroyView(view);
    }
    ResetFocusAndTargets();
    ActionOrderFreeAll();
    CharDataShutdown();
    CharCliTestViewForget();
    MapTestUnload();
    // The previous context is current again before the world's own one is destroyed, so the
    // current context is never a destroyed one.
    PropContextSet(m_previous);
    if (m_ownsProp)
        PropContextDestroy(m_prop);
    LogQueueDestroy(m_log);
    CharCliSetSendProc(nullptr);
    // The table was given m_skills' storage, which is freed right after this body, so it has to be
    // unset here.
    ConstSkillUseTable(nullptr);
    s_sent.clear();
}

CharCliContext *CharCliTestWorld::Context() const {
    return CharCliContextGet();
}

void CharCliTestWorld::Enter(uint32_t agent, uint32_t classWord, uint32_t teamToken, float x, float y) {
    AgentTestEnter e;
    e.agent = agent;
    e.serverWord = classWord;
    e.teamToken = teamToken;
    e.x = x;
    e.y = y;
    AgentTestDispatch(AgentTestEnterRecord(e));
    // An update of 0 ms lets the agent code act on the entry without moving time on.
    AgentUpdate(0);
    // With views off, the view is removed after the entry has been handled, so the entry itself
    // runs the same way in both modes.
    if (!m_makesViews) {
        if (CAgentView *view = ManagerFindChar(agent))
            ManagerDestroyView(view);
    }
}

void CharCliTestWorld::Leave(uint32_t agent) {
    AgentTestDispatch(AgentTestMessage(34, {agent}));
    AgentUpdate(0);
}

void CharCliTestWorld::ServerFlags(uint32_t agent, uint32_t value) {
    AgentTestDispatch(AgentTestMessage(35, {agent, value}));
    AgentUpdate(0);
}

void CharCliTestWorld::Step(uint32_t ms) {
    // The message and the update get the same ms, which keeps the server's step and the client's
    // update together.
    AgentTestDispatch(AgentTestMessage(31, {ms}));
    AgentUpdate(ms);
}

void CharCliTestWorld::EnterControlled(uint32_t agent, uint32_t playerId, uint32_t teamToken) {
    // The player id, team token and member record are in place before the agent enters, so they
    // can be found while its entry is handled. The class word ties the agent to the player: player
    // 3 enters as CHAR_CLASS_PLAYER_BASE + 3. Control comes last, as its message names an agent
    // that must already be there.
    MissionCliContextGet()->playerId = playerId;
    CharCliSetPlayerTeamToken(teamToken);
    uint32_t data[CHAR_DATA_WORDS] = {};
    CharCliPlayerSetMember(playerId, agent, data, u"Ilsa");
    Enter(agent, CHAR_CLASS_PLAYER_BASE + playerId, teamToken);
    ServerFlags(agent, 1);
}

std::vector<CharTestWords> CharCliTestWorld::TakeSent() {
    std::vector<CharTestWords> out;
    // Swapping with an empty list returns the messages and leaves s_sent empty for the next call.
    out.swap(s_sent);
    return out;
}

std::vector<std::string> CharCliTestWorld::TakeLog() {
    std::vector<std::string> lines;
    int severity = 0;
    // Reads until the queue has no more lines, so a second call returns only what was logged
    // since.
    while (const char16_t *line = LogQueueRead(m_log, &severity)) {
        std::string s;
        // Each character is cut to one byte, which keeps ASCII text intact but not other
        // characters.
        for (const char16_t *c = line; *c; ++c)
            s.push_back(char(*c));
        lines.push_back(s);
    }
    return lines;
}

std::vector<CharTestWords> CharCliTestWorld::TakeNotices(uint32_t msgId) {
    std::vector<CharTestWords> out;
    std::vector<std::pair<uint32_t, CharTestWords>> rest;
    for (auto &notice : s_received) {
        if (notice.first == msgId)
            out.push_back(notice.second);
        else
            rest.push_back(notice);
    }
    // Notices with other ids stay, in their old order. After A, B, A, taking A returns two entries
    // and leaves B for a later call.
    s_received.swap(rest);
    return out;
}

std::vector<uint32_t> CharCliTestWorld::NoticeIds() const {
    std::vector<uint32_t> ids;
    // Only looks: the notices stay, and an id that arrived twice is listed twice.
    for (const auto &notice : s_received)
        ids.push_back(notice.first);
    return ids;
}

void CharCliTestWorld::ClearNotices() {
    s_received.clear();
}

ConstSkill &CharCliTestWorld::Skill(uint32_t skill) {
    // Returns the live entry, so a change applies to the table the client was given. The index
    // isn't checked and must be below SKILLS.
    return m_skills[skill];
}

namespace {

// By agent id, the field texts seen at the last CharCliTestViewChanges call.
std::map<uint32_t, std::map<std::string, std::string>> s_viewFields;

std::string ViewWords(const char *kind, uint32_t code, const uint32_t *payload, uint32_t count) {
    std::string line = std::string(kind) + " " + std::to_string(code);
    // Trailing zeros are dropped, zeros in between stay: code 4 with payload 7 0 2 0 0 0 gives
    // "action 4 7 0 2", and an all-zero payload gives just "action 4".
    while (count && !payload[count - 1])
        --count;
    for (uint32_t i = 0; i < count; ++i)
        line += " " + std::to_string(payload[i]);
    return line;
}

std::string Num(float f) {
    char text[32];
    snprintf(text, sizeof(text), "%g", double(f));
    return text;
}

}  // namespace

std::vector<std::string> CharCliTestViewChanges(uint32_t agent) {
    std::vector<std::string> out;
    CCharView *view = CharViewFind(agent);
    if (!view)
        return out;
    // The main action queue is emptied before the sideline queue, so the lines don't show the
    // order across the two.
    for (TList<IAgentView::ActionChar> *queue : {&view->m_actionQueue, &view->m_actionSidelineQueue}) {
        while (IAgentView::ActionChar *action = queue->Head()) {
            out.push_back(ViewWords("action", action->code, action->payload, 6));
            // Freeing has to take the record off its queue, since the loop reads the head again
            // each time.
            FreeAction(action);
        }
    }
    while (IAgentView::EffectChar *effect = view->m_effectQueue.Head()) {
        out.push_back(ViewWords("effect", effect->code, effect->payload, 6));
        FreeEffect(effect);
    }
    // m_data is preferred when it is set; otherwise the visible data is reported.
    const IAgentView::CCharData &d = view->m_data ? *view->m_data : view->m_dataVisible;
    const std::map<std::string, std::string> fields = {
        {"guild", std::to_string(d.guildId)},
        {"level", std::to_string(d.level)},
        {"professions", std::to_string(d.profession[0]) + "/" + std::to_string(d.profession[1])},
        {"stance", std::to_string(d.stance)},
        {"team", std::to_string(d.teamColour)},
        {"status", std::to_string(d.status)},
        {"energy", Num(d.stat[0].valueA) + "/" + Num(d.stat[0].valueB) + " rate " + Num(d.stat[0].rateA) +
                       " max " + std::to_string(d.stat[0].maximum)},
        {"health", Num(d.stat[1].valueA) + "/" + Num(d.stat[1].valueB) + " rate " + Num(d.stat[1].rateA) +
                       " max " + std::to_string(d.stat[1].maximum)},
        {"attack", Num(view->m_attackInterval) + " x" + Num(view->m_attackModifier)},
        {"flags", std::to_string(view->m_charFlags)},
        {"fade", Num(view->m_fadeTarget)},
        {"marker", std::to_string(view->m_marker)},
        {"animation", std::to_string(view->m_animation)},
        {"sounds", view->m_loopSounds.Empty() ? "none" : "playing"},
    };
    // The first call for an agent inserts its fields as the baseline and reports none of them,
    // though queued actions and effects are still listed. Tests that look for a field change
    // therefore need an earlier call.
    auto [known, fresh] = s_viewFields.try_emplace(agent, fields);
    if (!fresh) {
        // The map sorts by name, so changes come out alphabetically, whatever order they happened
        // in: "health" before "level". If the level went from 13 to 14 and back between calls,
        // nothing is reported.
        for (const auto &[name, value] : fields) {
            if (known->second[name] != value)
                out.push_back(name + " " + value);
        }
        known->second = fields;
    }
    return out;
}

void CharCliTestViewForget() {
    // Without this, an agent id used again in the next world would be compared with the old
    // agent's fields instead of starting a new baseline.
    s_viewFields.clear();
}
