// Fuzz target over the guild client's handlers: any sequence of guild messages the game server may
// send, with any field values, goes through the message layer into the
// handlers. Nothing may end the process.
#include "char/cli/testsupport/charclitestfuzz.h"
#include "guild/cli/gucliapi.h"
#include "guild/cli/guclimsg.h"

namespace {

void Seed(std::vector<FuzzInput> *seeds, CharTestFuzzMsgs msgs) {
    CharTestFuzzSeed(seeds, g_guildRecvDefs, GUILD_MSG_RECV_COUNT, msgs);
}

std::vector<uint32_t> Guid(uint32_t n) {
    std::vector<uint32_t> bytes(16, 0);
    bytes[0] = n;
    return bytes;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    // Joining a guild, its members, ranks and notes.
    Seed(seeds, {{291, {1, Guid(1), u"Guild name", u"TAG", 45, 1, 2, 3, 4, 5, 600, 7, 1, 500, 0}},
                 {283, {1, Guid(1), 2}},
                 {298, {u"Ann", u"", u"third", u"note", 0, 10, 20, 30, 1}},
                 {298, {u"Bob", u"Bobby", u"third", u"note", 0, 10, 20, 30, 3}},
                 {302, {99, u"new note"}}, {301, {u"Bob"}}, {299, {u"Ann"}}, {304, {0}}, {306, {u"Raid tonight", u"Boss"}},
                 {290, {1, u"founded"}}, {305, {123}}, {284, {}}});
    // Alliances, invitations and the guild halls.
    Seed(seeds, {{292, {2, Guid(2), u"Full guild", u"FULL", 45, 3, 1, 2, 3, 4, 5, 600, 7, 2, 900, 289, 307, 296, 0}},
                 {281, {2, Guid(2), 1, 0}}, {281, {3, Guid(3), 3, 0}}, {282, {Guid(3)}},
                 {294, {Guid(4), u"Inviting guild", u"INV", u"Inviter", 1, 2, 1}}, {295, {Guid(4), 0}},
                 {285, {10, 11, 1, 5, u"Holder", u"HOLD", 1, 2, 3, 4, 5, 6, 7}}, {286, {77, 8}}, {308, {}}});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    CharTestFuzzContext context(uint64_t(1) << 40);
    GuildCliMsgRegister();
    CharTestFuzzRun(data, size, g_guildRecvDefs, GUILD_MSG_RECV_COUNT, {{g_guildSendDefs, GUILD_MSG_SEND_COUNT}},
                    CharTestFuzzAdvance);
    return 0;
}
