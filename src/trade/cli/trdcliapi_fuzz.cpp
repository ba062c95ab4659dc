// Fuzz target over the trade client's handlers: any sequence of trade messages the game server may
// send, with any field values, goes through the message layer into the
// handlers. Nothing may end the process.
#include "char/cli/testsupport/charclitestfuzz.h"
#include "trade/cli/trdcliapi.h"

namespace {

void Seed(std::vector<FuzzInput> *seeds, CharTestFuzzMsgs msgs) {
    CharTestFuzzSeed(seeds, g_tradeRecvDefs, TRADE_MSG_RECV_COUNT, msgs);
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    // A trade opened by the partner, offers, submission and its end.
    Seed(seeds, {{0, {7}}, {1, {0}}, {4, {91, 2}}, {6, {}}, {1, {0}}, {9, {}}, {5, {8}}, {1, {1}}, {7, {}}, {1, {2}}});
    Seed(seeds, {{0, {3}}, {4, {20, 5}}, {4, {21, 0}}, {2, {}}, {3, {}}, {8, {}}});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    CharTestFuzzContext context(uint64_t(1) << 40);
    TradeCliMsgRegister();
    CharTestFuzzRun(data, size, g_tradeRecvDefs, TRADE_MSG_RECV_COUNT, {{g_tradeSendDefs, TRADE_MSG_SEND_COUNT}},
                    CharTestFuzzAdvance);
    return 0;
}
