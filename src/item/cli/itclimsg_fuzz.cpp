// Fuzz target over the item client's handlers: any sequence of item
// messages the game server may send, with any field values, goes through
// the message layer into the handlers. Nothing may end the process.
#include "char/cli/testsupport/charclitestfuzz.h"
#include "download/dlapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclimsg.h"
#include "item/cli/testsupport/itclitestfiles.h"

namespace {

void Seed(std::vector<FuzzInput> *seeds, CharTestFuzzMsgs msgs) {
    CharTestFuzzSeed(seeds, g_itemRecvDefs, ITEM_MSG_RECV_COUNT, msgs);
}

uint32_t Mod(uint32_t id, uint32_t arg) { return (id << 20) | (arg << 8); }

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    // An item with modifiers, then its changes, names and removal.
    Seed(seeds, {{357, {40, 0x80000000u | 900, 2, 0, 0, 0, 0, 0, 25, 9, 3, u"Axe", 2, Mod(587, 4), Mod(592, 9)}},
                 {316, {40, 12}},
                 {345, {40, 77}},
                 {350, {40, 4}},
                 {317, {40, u"bound"}},
                 {354, {40, 900, 4, 0, 0, 0, 0, 0, 25}},
                 {356, {40, 5, 2, u"Bow", 0}},
                 {318, {40, 901}},
                 {353, {40, 40}},
                 {353, {0, 40}},
                 {315, {3, 1, u"a", u"b", u"c", u"d"}}});
    // Bags, their slots and the items in them.
    Seed(seeds, {{354, {50, 0x80000000u | 7, 2, 0, 0, 0, 0, 4, 1}},
                 {354, {51, 0x80000000u | 8, 2, 0, 0, 0, 0, 0, 1}},
                 {327, {3, 0}},
                 {322, {3, 1, 0, 60, 5, 0}},
                 {321, {3, 50, 60, 0}},
                 {321, {3, 51, 60, 1}},
                 {320, {50, 3, 2}},
                 {323, {3, 51}},
                 {313, {50}}});
    // Market lists.
    Seed(seeds, {{347, {10, 1, 2, 30}}, {347, {11, 1, 2, 0}}, {348, {2, 7}}, {348, {6, 1}}, {348, {255, 1}}});
    // Salvage and trade notices with lists.
    Seed(seeds, {{359, {3, 40, std::vector<uint32_t>{1, 2, 3}}}, {366, {3, 40, std::vector<uint32_t>{7}}},
                 {319, {1, 40}}, {363, {2}}, {365, {1, 40}}, {369, {1}}});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    {
        CharTestFuzzContext context(0x01DC000000000000ull);
        ItemCliTestSetFiles();  // downloads asked for by item definitions go nowhere
        ItemCliMsgClearHandlers();
        ItemCliMsgRegister();
        CharTestFuzzRun(data, size, g_itemRecvDefs, ITEM_MSG_RECV_COUNT, {{g_itemSendDefs, ITEM_MSG_SEND_COUNT}},
                        CharTestFuzzAdvance);
    }
    ItemCliMsgClearHandlers();
    DownloadTestSetFileClient(nullptr);
    return 0;
}
