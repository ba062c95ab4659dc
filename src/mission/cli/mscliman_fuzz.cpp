// Fuzz target over map manifests: the input (after a byte choosing the map
// kind and whether a loading screen shows) is the plaintext the game server
// sends: manifest phases, buffer pieces, download starts and mission
// versions. The download module is stood in for; a started download
// completes at the end. Nothing may end the process.
#include <cstring>
#include <vector>

#include "char/cli/testsupport/charclitestfuzz.h"
#include "char/cli/testsupport/charclitestraw.h"
#include "fuzz/fuzzseed.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/mscliman.h"
#include "mission/cli/msclimsg.h"
#include "mission/cli/testsupport/msclitestreset.h"

namespace {

bool s_loadingScreen;
void (*s_done)();

const MissionCliDownloadProcs s_procs = {
    [](uint32_t, const uint32_t *, uint32_t) {},
    [](void (*proc)(), bool) { s_done = proc; },
    [](void (*)()) { s_done = nullptr; },
    [] { s_done = nullptr; },
    [] { return s_loadingScreen; },
};

std::vector<uint32_t> Bytes(const std::vector<uint8_t> &b) {
    return std::vector<uint32_t>(b.begin(), b.end());
}

FuzzInput Seed(uint8_t mode, std::initializer_list<std::vector<uint8_t>> records) {
    FuzzInput in{mode};
    for (const std::vector<uint8_t> &r : records)
        in.insert(in.end(), r.begin(), r.end());
    return in;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    std::vector<uint8_t> files, composites;
    MissionCliManifestEncode({100, 101, 400, 70000, 0x7FFFFFFF}, &files);
    MissionCliManifestEncode({3, 9}, &composites);
    auto msg = [](uint32_t id, std::initializer_list<CharTestValue> values) {
        return CharTestRawRecv(g_missionRecvDefs, id, values);
    };
    const std::vector<uint8_t> half(files.begin(), files.begin() + long(files.size() / 2));
    const std::vector<uint8_t> rest(files.begin() + long(files.size() / 2), files.end());
    // Files in two pieces, composites, then a download of each type.
    seeds->push_back(Seed(1, {msg(414, {1}), msg(412, {Bytes(half)}), msg(412, {Bytes(rest)}), msg(414, {0}),
                              msg(412, {Bytes(composites)}), msg(413, {0, 7, 3}), msg(413, {3, 8, 4})}));
    // Versions: one seen, one queued; then a manifest cut short.
    seeds->push_back(Seed(0, {msg(421, {std::vector<uint32_t>{}, 2, 5}), msg(414, {1}),
                              msg(412, {Bytes(half)}), msg(413, {1, 9, 1})}));
    // A piece with no phase, a phase out of range, a type out of range.
    seeds->push_back(Seed(2, {msg(412, {Bytes(files)}), msg(414, {5}), msg(413, {9, 1, 1})}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    MissionTestReset();
    {
        CharTestFuzzContext context(uint64_t(1) << 56);
        MissionCliContextGet()->map = data[0] % (MISSION_MAPS + 1);
        s_loadingScreen = data[0] & 0x80;
        s_done = nullptr;
        MissionCliManifestSetDownloadProcs(&s_procs);
        {
            CharTestWire wire({{g_missionRecvDefs, MISSION_MSG_RECV_COUNT}},
                              {{g_missionSendDefs, MISSION_MSG_SEND_COUNT}});
            wire.SendRaw(std::vector<uint8_t>(data + 1, data + size));
            if (void (*done)() = s_done) {
                s_done = nullptr;
                done();
            }
            wire.Received();
        }
        MissionCliManifestStop();
        MissionCliManifestSetDownloadProcs(nullptr);
    }
    MissionCliMsgClearHandlers();
    return 0;
}
