// Fuzz target over the party client's handlers: any sequence of party messages the game server may
// send, with any field values, goes through the message layer into the
// handlers. Nothing may end the process.
#include "char/cli/testsupport/charclitestfuzz.h"
#include "party/cli/pycliparty.h"
#include "party/cli/pyclimsg.h"

namespace {

void Seed(std::vector<FuzzInput> *seeds, CharTestFuzzMsgs msgs) {
    CharTestFuzzSeed(seeds, g_partyRecvDefs, PARTY_MSG_RECV_COUNT, msgs);
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    // The own party with players, a hero and henchmen, then its changes.
    Seed(seeds, {{472, {5}}, {465, {5, 10, 3}}, {465, {5, 11, 0}}, {456, {5, 10, 100, 1, 7}},
                 {453, {5, 200, u"Henchy", 1, 2}}, {456, {5, 99, 300, 1, 0}}, {473, {5}}, {440, {5, 1}},
                 {453, {5, 200, u"Again", 3, 4}}, {470, {5, 11}}, {457, {5, 99, 300}}, {471, {5, 10, 0}},
                 {467, {5, 10}}, {480, {5, 2}}, {455, {5}}});
    // Invitations between parties.
    Seed(seeds, {{472, {7}}, {465, {7, 27, 0}}, {473, {7}}, {458, {7}}, {459, {8}}, {459, {7}}, {464, {0}}});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    CharTestFuzzContext context(uint64_t(1) << 40);
    PartyCliMsgRegister();
    CharTestFuzzRun(data, size, g_partyRecvDefs, PARTY_MSG_RECV_COUNT, {{g_partySendDefs, PARTY_MSG_SEND_COUNT}},
                    CharTestFuzzAdvance);
    return 0;
}
