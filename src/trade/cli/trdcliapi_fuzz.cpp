// Fuzz target over the trade client's handlers: any sequence of trade messages the game server may
// send, with any field values, goes through the message layer into the
// handlers. Nothing may end the process.
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "char/cli/testsupport/charclitestfuzz.h"
#include "trade/cli/trdcliapi.h"

namespace {

void Seed(std::vector<FuzzInput> *seeds,
          std::initializer_list<std::pair<uint32_t, std::initializer_list<CharTestValue>>> msgs) {
    FuzzInput in;
    for (const auto &m : msgs)
        CharTestFuzzSeedAdd(&in, g_tradeRecvDefs, TRADE_MSG_RECV_COUNT, m.first, m.second);
    seeds->push_back(in);
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    // A trade opened by the partner, offers, submission and its end.
    Seed(seeds, {{0, {7}}, {1, {0}}, {4, {91, 2}}, {6, {}}, {1, {0}}, {9, {}}, {5, {8}}, {1, {1}}, {7, {}}, {1, {2}}});
    Seed(seeds, {{0, {3}}, {4, {20, 5}}, {4, {21, 0}}, {2, {}}, {3, {}}, {8, {}}});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    PropContext *previous = PropContextGet();
    PropContext *prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(prop);
    TimeSetContext(uint64_t(1) << 40, 0);
    TradeCliMsgRegister();
    {
        CharTestWire wire({{g_tradeRecvDefs, TRADE_MSG_RECV_COUNT}}, {{g_tradeSendDefs, TRADE_MSG_SEND_COUNT}});
        CharFuzzInput in{data, size};
        CharTestFuzzSend(&wire, g_tradeRecvDefs, TRADE_MSG_RECV_COUNT, &in,
                         [](CharFuzzInput *in) { TimeAdvanceContext(in->Next() % 5000); });
        wire.Received();
    }
    PropContextSet(previous);
    PropContextDestroy(prop);
    return 0;
}
