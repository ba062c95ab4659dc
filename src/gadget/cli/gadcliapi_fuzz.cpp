// Fuzz target over the gadget client's handlers: any sequence of gadget
// messages and of agents entering and leaving (gadgets are agents), with any
// field values, goes through the message layer into the handlers. Nothing
// may end the process.
#include "base/rtl/rtltime.h"
#include "char/cli/testsupport/charclitestfuzz.h"
#include "engine/agent/agapi.h"
#include "engine/agent/agmsg.h"
#include "gadget/cli/gadcliapi.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/msclimsg.h"
#include "mission/cli/testsupport/msclitestreset.h"
#include "engine/map/testsupport/mapdefaulttest.h"

namespace {

// The gadget messages, then the agent messages.
const std::vector<MsgRecvDef> &Defs() {
    static const std::vector<MsgRecvDef> s_defs = [] {
        std::vector<MsgRecvDef> all(g_gadgetRecvDefs, g_gadgetRecvDefs + GADGET_MSG_RECV_COUNT);
        all.insert(all.end(), g_agentRecvDefs, g_agentRecvDefs + AGENT_MSG_RECV_COUNT);
        return all;
    }();
    return s_defs;
}

void Seed(std::vector<FuzzInput> *seeds, CharTestFuzzMsgs msgs) {
    CharTestFuzzSeed(seeds, Defs().data(), uint32_t(Defs().size()), msgs);
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    // Kinds, names and the state of gadget agents.
    Seed(seeds, {{266, {2, 0x1234, 0, 150, u"Lever"}}, {266, {1, 0x1111, 0, 100, u""}}, {267, {2}},
                 {278, {11, u""}}, {278, {11, u"Old lever"}}, {280, {11, 0x21}}, {280, {11, 0x20}},
                 {272, {11}}, {277, {11, 3}}, {280, {99, 1}}});
    // Map props and dialog texts.
    Seed(seeds, {{273, {4, 13, 3}}, {273, {4, 25, 0}}, {273, {4, 255, 0}}, {274, {4, 0}}, {276, {4, 0x4, 0x6}},
                 {275, {4, 1}}, {271, {7}}, {270, {u"Pull the "}}, {270, {u"lever."}}, {271, {8}}, {268, {0, 5, u"x"}},
                 {269, {}}, {279, {}}});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    MissionTestReset();
    GadgetCliMsgRegister();
    AgentMsgRegister();
    {
        CharTestFuzzContext context(0x01DC000000000000ull, 0xFFFFF000u);
        TimeSetModeContext();
        MissionCliContextGet();
        MapTestDefaultScope map;  // doors switch the map's path planes and sight blockers
        AgentSetWorldRect(0, 0, 8192, 8192);
        GadgetCliGetKindCount();
        CharTestFuzzRun(data, size, Defs().data(), uint32_t(Defs().size()), {{g_agentSendDefs, AGENT_MSG_SEND_COUNT}},
                        [](CharFuzzInput *in) { AgentUpdate(in->Next() % 100); });
        AgentClear(1);
        TimeSetModeSystem();
    }
    MissionCliMsgClearHandlers();
    return 0;
}
