// Fuzz target over the guild client's handling of game server messages: the
// input is the plaintext the server sends (message ids and fields as the
// message layer reads them). Each message is accepted whole or the
// connection is dropped; nothing may end the process, and the own rank stays
// one of the guild's ranks.
#include <cstdlib>

#include "char/cli/testsupport/charclitestfuzz.h"
#include "char/cli/testsupport/charclitestraw.h"
#include "fuzz/fuzzseed.h"
#include "guild/cli/gucliapi.h"
#include "guild/cli/guclimsg.h"

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    std::vector<uint32_t> guid(16, 0);
    guid[0] = 4;
    const std::vector<uint8_t> known =
        CharTestRawRecv(g_guildRecvDefs, 291, {4, guid, u"Guild name", u"TAG", 45, 1, 2, 3, 4, 5, 600, 7, 1, 500, 0});
    auto add = [&](std::initializer_list<std::vector<uint8_t>> records) {
        FuzzInput in = known;
        for (const std::vector<uint8_t> &r : records)
            in.insert(in.end(), r.begin(), r.end());
        seeds->push_back(in);
    };
    // Joining, a new rank and the message of the day; then ranks past the
    // last and a message of the day with control characters.
    add({CharTestRawRecv(g_guildRecvDefs, 283, {4, guid, 3}), CharTestRawRecv(g_guildRecvDefs, 288, {4}),
         CharTestRawRecv(g_guildRecvDefs, 306, {u"Raid tonight", u"Boss"})});
    add({CharTestRawRecv(g_guildRecvDefs, 283, {4, guid, 255}), CharTestRawRecv(g_guildRecvDefs, 288, {255}),
         CharTestRawRecv(g_guildRecvDefs, 306, {u"Raid\x01 at\tnine\x09", u"Bo\x02ss"})});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    GuildCliMsgRegister();
    // The wire carries the character messages too, whose handlers read and
    // store preferences: the context has them, as the client always does.
    CharTestFuzzContext context(uint64_t(1) << 40);
    GuildCliSetRefreshProc([] {});
    {
        CharTestWire wire({{g_guildRecvDefs, GUILD_MSG_RECV_COUNT}}, {{g_guildSendDefs, GUILD_MSG_SEND_COUNT}});
        wire.SendRaw(std::vector<uint8_t>(data, data + size));
        if (GuildCliGetPlayerRank() >= GUILD_RANKS)
            abort();
        wire.Received();
    }
    GuildCliSetRefreshProc(nullptr);
    return 0;
}
