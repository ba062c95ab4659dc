// Fuzz target over the mission client's handling of game server messages:
// the input is the plaintext the server sends (message ids and fields as
// the message layer reads them). Each message is accepted whole or the
// connection is dropped; nothing may end the process. The log-in client is
// stood in for, so travel and transfers go nowhere.
#include <cstring>

#include "base/rtl/rtlfile.h"
#include "char/cli/testsupport/charclitestfuzz.h"
#include "char/cli/testsupport/charclitestraw.h"
#include "fuzz/fuzzseed.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/mscligame.h"
#include "mission/cli/msclimsg.h"
#include "mission/cli/testsupport/msclitestreset.h"
#include "mission/cli/testsupport/msclitestscreen.h"

namespace {

const MissionCliLoginProcs s_procs = {
    [](uint32_t, uint32_t, uint32_t, int32_t, const char16_t *, const uint8_t *, const uint8_t *, uint32_t) {},
    [](uint32_t, uint32_t, const uint32_t[6], uint32_t, uint32_t, uint32_t) {},
    [](uint32_t) {},
    [] {},
    [](uint8_t out[16]) { memset(out, 0xAB, 16); },
    [](int32_t) {},
    [](uint32_t) { return 0u; },
    [](float, void (*)()) {},
    [](void (*)()) {},
};

void Add(std::vector<FuzzInput> *seeds, std::initializer_list<std::vector<uint8_t>> records) {
    FuzzInput in;
    for (const std::vector<uint8_t> &r : records)
        in.insert(in.end(), r.begin(), r.end());
    seeds->push_back(in);
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    const std::vector<uint32_t> time(8, 0);
    auto load411 = [&](uint32_t fileId) {
        return CharTestRawRecv(g_missionRecvDefs, 411, {fileId, 0, 0, 0, 0, 0, time});
    };
    auto load426 = [&](uint32_t fileId) {
        return CharTestRawRecv(g_missionRecvDefs, 426,
                               {7, 120, 1, 1, 0, 0, fileId, 0x3F800000, 0x40000000, 0, 200, 5, u"Ilsa", time});
    };
    // Map information and loads, then loads naming files no path can name.
    Add(seeds, {CharTestRawRecv(g_missionRecvDefs, 415, {7, 120, 1, 1, 0, 0}), load426(900), load411(901)});
    Add(seeds, {load411(0), load426(0), load411(FILE_ID_MAX), load426(0xFFFFFFFF)});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    MissionTestReset();
    {
        CharTestFuzzContext context(uint64_t(1) << 56);
        MissionCliSetLoginProcs(&s_procs);
        MissionCliContextGet();
        {
            MissionTestScreen screen;
            CharTestWire wire({{g_missionRecvDefs, MISSION_MSG_RECV_COUNT}},
                              {{g_missionSendDefs, MISSION_MSG_SEND_COUNT}});
            wire.SendRaw(std::vector<uint8_t>(data, data + size));
            wire.Received();
        }
        MissionCliSetLoginProcs(nullptr);
    }
    MissionCliMsgClearHandlers();
    return 0;
}
