// Fuzz target over the stored reconnect record: the input (after a byte
// choosing which of the record's checks the harness satisfies: version and
// build, age, checksum) is the record as the store keeps it between runs.
// A record of the wrong size, version or build, damaged or too old is
// ignored; a valid one begins the transfer it names, with the log-in client
// stood in for. Nothing may end the process.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/rtl/rtlcrc.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtltime.h"
#include "char/cli/testsupport/charclitestfuzz.h"
#include "fuzz/fuzzseed.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/mscligame.h"
#include "mission/cli/msclimsg.h"
#include "mission/cli/testsupport/msclitestreset.h"
#include "mission/cli/testsupport/msclitestscreen.h"
#include "net/cli/gcstore.h"

namespace {

constexpr uint64_t FUZZ_REAL_TIME = uint64_t(1) << 56;
constexpr uint8_t FIX_BUILD = 1, FIX_AGE = 2, FIX_CRC = 4;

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

void Put32(uint8_t *p, uint32_t v) {
    memcpy(p, &v, 4);
}

uint32_t Get32(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// Runs `body` in a fresh mission client over a context at the fuzz clock.
template <class Body>
void InMission(Body body) {
    MissionTestReset();
    {
        CharTestFuzzContext context(FUZZ_REAL_TIME);
        MissionCliSetLoginProcs(&s_procs);
        MissionCliContextGet();
        {
            MissionTestScreen screen;
            body();
        }
        MissionCliSetLoginProcs(nullptr);
    }
    MissionCliMsgClearHandlers();
    GcStoreClear();
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    // Records as the client writes them, for a game map and an outpost of
    // the mission table, a mission past the table, and a stale one.
    struct Seed {
        uint8_t fix;
        uint32_t mission, map, age;
    };
    const Seed rows[] = {{0, 120, MISSION_MAP_GAME, 0}, {FIX_AGE, 3, MISSION_MAP_OUTPOST, 4},
                         {FIX_BUILD | FIX_CRC, 0xFFFF, 7, 0}, {FIX_BUILD | FIX_AGE | FIX_CRC, 120, 1, 30}};
    for (const Seed &s : rows) {
        InMission([&] {
            MissionCliContext *c = MissionCliContextGet();
            c->transfer = {3, s.mission, s.map, {10, 11, 12, 13, 14, 15}, 16, 0, 17};
            memset(c->characterId, 0x5A, sizeof(c->characterId));
            FuzzInput in(1 + MISSION_RECONNECT_BYTES);
            in[0] = s.fix;
            MissionCliReconnectBuild(TimeGetMinutes() - s.age, in.data() + 1);
            seeds->push_back(in);
        });
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!size || size > 4096)
        return 0;
    std::vector<uint8_t> record(data + 1, data + size);
    InMission([&] {
        const uint8_t fix = data[0];
        if (record.size() >= MISSION_RECONNECT_BYTES) {
            if (fix & FIX_BUILD) {
                record[0] = uint8_t(MISSION_RECONNECT_VERSION);
                Put32(record.data() + 1, ProgramGetBuildId());
            }
            if (fix & FIX_AGE)
                Put32(record.data() + 65, TimeGetMinutes() - (record[65] % (MISSION_RECONNECT_MAX_MINUTES + 2)));
            if (fix & FIX_CRC)
                Put32(record.data() + 69, CrcCompute(0, record.data(), 69));
        }
        GcStoreWrite(MISSION_RECONNECT_FILE_ID, 0, record.data(), uint32_t(record.size()));
        uint8_t characterId[16];
        memset(characterId, 0x5A, sizeof(characterId));
        MissionCliReconnectMatches(characterId);
        uint32_t server[6];
        MissionCliReconnectGetServer(server);
        // A record taken begins the transfer it names.
        if (MissionCliReconnect()) {
            const MissionCliTransfer &t = MissionCliContextGet()->transfer;
            if (record.size() != MISSION_RECONNECT_BYTES || t.missionId != Get32(record.data() + 9) ||
                t.map != Get32(record.data() + 13) || memcmp(t.server, record.data() + 17, sizeof(t.server)))
                abort();
        }
        MissionCliReconnectForget();
    });
    return 0;
}
