// Fuzz target over the command forwarder: the server's forward message names
// a ring slot with any value, between commands the player sends, so slots
// are empty, filled, overwritten and freed in any order. Nothing may end the
// process and only a filled slot in range is forwarded.
#include "char/cli/testsupport/charclitestfuzz.h"
#include "comm/commcli.h"

namespace {

// Between the server's messages the player may send a command, which takes
// the next ring slot, or the client may shut the forwarder down.
void PlayerTurn(CharFuzzInput *in) {
    const uint32_t what = in->Next() % 8;
    if (what < 3) {
        char16_t text[8] = u"/cmd";
        text[4] = char16_t(u'a' + in->Next() % 26);
        CommSendCommand(text, in->Value());
    } else if (what == 3) {
        CommShutdown();
    }
    CharTestFuzzAdvance(in);
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    // A forward of a filled slot, of an empty one and of one beyond the ring.
    CharTestFuzzSeed(seeds, g_commRecvDefs, 1, {{COMM_MSG_RECV_FORWARD, {0}}, {COMM_MSG_RECV_FORWARD, {3}}});
    CharTestFuzzSeed(seeds, g_commRecvDefs, 1, {{COMM_MSG_RECV_FORWARD, {0xFFFFFFFF}}});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    CharTestFuzzContext context(uint64_t(1) << 40);
    CommMsgRegister();
    CommReset();
    CommSendCommand(u"/age", 0);
    CharTestFuzzRun(data, size, g_commRecvDefs, 1, {{g_commSendDefs, 1}}, PlayerTurn);
    CommReset();
    return 0;
}
