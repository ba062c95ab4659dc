// Fuzz target over the account client's handlers: any sequence of account messages the game server may
// send, with any field values, goes through the message layer into the
// handlers. Nothing may end the process.
#include "char/cli/testsupport/charclitestfuzz.h"
#include "account/cli/acctclimsg.h"

namespace {

void Seed(std::vector<FuzzInput> *seeds, CharTestFuzzMsgs msgs) {
    CharTestFuzzSeed(seeds, g_accountRecvDefs, ACCOUNT_MSG_RECV_COUNT, msgs);
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    // Unlocks, timers, notices and value lists.
    Seed(seeds, {{16, {7, 2, 1}}, {16, {3, 4, 6}}, {16, {5, 9, 4}}, {21, {2, 4000, 1000}}, {22, {2, 500}},
                 {22, {2, 40}}, {20, {9}}, {20, {2}}, {23, {u"Maintenance soon"}}, {29, {12, 1}}, {28, {}}});
    Seed(seeds, {{24, {40, 1, 2, 3, 0}}, {24, {200, 0, 0, 0, 1}}, {17, {200}},
                 {25, {std::vector<uint32_t>{1, 2, 3}}}, {18, {}}, {19, {}}, {26, {}}, {27, {}}, {30, {}}});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    CharTestFuzzContext context(uint64_t(1) << 40);
    AccountCliMsgRegister();
    CharTestFuzzRun(data, size, g_accountRecvDefs, ACCOUNT_MSG_RECV_COUNT, {}, CharTestFuzzAdvance);
    return 0;
}
