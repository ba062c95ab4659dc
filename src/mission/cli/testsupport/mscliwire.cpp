/*
 * Builds the surroundings the mission client's tables need and takes them down again around each
 * test. The handlers, property context, map and clock are set up before the wire, and the frame
 * and wire go first at the end. Tests push server records in with Msg and Send, and read the
 * client's replies with Sent or SentIds.
 */
#include "mission/cli/testsupport/mscliwire.h"

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/map/testsupport/mapdefaulttest.h"
#include "mission/cli/msclimsg.h"
#include "mission/cli/msclitables.h"
#include "mission/cli/testsupport/msclitestreset.h"

namespace {
constexpr uint64_t START_TIME = 0x01DC000000000000ull;
// 4096 ms before the 32-bit tick wraps, so a test that advances further covers tick arithmetic
// across zero.
constexpr uint32_t START_MS = 0xFFFFF000u;  // near the wrap
}  // namespace

void MissionWireTest::SetUp() {
    MissionTestReset();
    m_previous = PropContextGet();
    m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_prop);
    MapTestLoadDefault();
    TimeSetContext(START_TIME, START_MS);
    TimeSetModeContext();
    MissionCliContextGet();  // creates the context, which gives its handlers
    m_wire = std::make_unique<CharTestWire>(
        std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_missionRecvDefs, MISSION_MSG_RECV_COUNT}},
        std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_missionSendDefs, MISSION_MSG_SEND_COUNT}});
}

void MissionWireTest::TearDown() {
    frame.reset();
    m_wire.reset();
    TimeSetModeSystem();
    MapTestUnload();
    // The earlier context becomes current again before this one is destroyed, so the current
    // context is not a dead one.
    PropContextSet(m_previous);
    PropContextDestroy(m_prop);
    MissionCliMsgClearHandlers();
}

CharTestRecord MissionWireTest::Msg(uint32_t id, std::initializer_list<CharTestValue> values) {
    return CharTestEncodeRecv(g_missionRecvDefs, id, values);
}

bool MissionWireTest::Send(std::initializer_list<CharTestRecord> records) {
    // Stops at the first failure; the records after it are not sent.
    for (const CharTestRecord &r : records) {
        if (!m_wire->Send(r))
            return false;
    }
    return true;
}

std::vector<CharTestWire::Message> MissionWireTest::Sent() {
    std::vector<CharTestWire::Message> all = m_wire->Received();
    // With m_seen at 3 and five messages received, the last two are returned. SentIds moves the
    // same mark, so a message is reported by only one of the two calls.
    std::vector<CharTestWire::Message> out(all.begin() + std::min(m_seen, all.size()), all.end());
    m_seen = all.size();
    return out;
}

std::vector<uint32_t> MissionWireTest::SentIds() {
    std::vector<uint32_t> ids;
    for (const CharTestWire::Message &m : Sent())
        ids.push_back(m.id);
    return ids;
}

void MissionWireTest::Advance(uint32_t ms) {
    TimeAdvanceContext(ms);
}
