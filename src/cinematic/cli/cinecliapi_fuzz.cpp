// Fuzz target over the cut-scene client's handlers: any sequence of
// cut-scene messages the game server may send (script pieces, starts,
// sections, votes, stops), with any field values, goes through the message
// layer into the handlers while the scene plays. Nothing may end the process.
#include <algorithm>

#include "base/rtl/rtltime.h"
#include "char/cli/testsupport/charclitestfuzz.h"
#include "cinematic/cli/cinecliapi.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/msclimsg.h"
#include "mission/cli/testsupport/msclitestreset.h"
#include "mission/cli/testsupport/msclitestscreen.h"
#include "ui/game/testsupport/gmtestview.h"
#include "engine/map/testsupport/mapdefaulttest.h"

namespace {

void Seed(std::vector<FuzzInput> *seeds, CharTestFuzzMsgs msgs) {
    CharTestFuzzSeed(seeds, g_cinematicRecvDefs, CINEMATIC_MSG_RECV_COUNT, msgs);
}

// Script bytes as the server compiles them: {code, section, u32 ms} events.
struct Script {
    std::vector<uint32_t> b{0};
    Script &U8(uint32_t v) {
        b.push_back(v & 0xFF);
        return *this;
    }
    Script &U16(uint32_t v) { return U8(v).U8(v >> 8); }
    Script &U32(uint32_t v) { return U16(v).U16(v >> 16); }
    Script &Timed(uint32_t code, uint32_t section, uint32_t ms) { return U8(code).U8(section).U32(ms); }
};

}  // namespace

// Every input sets up the client and plays its scene anew: the test
// command's run tries fewer mutations than the default.
unsigned long FuzzSmokeRuns() {
    return 600;
}

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    Script s;
    s.Timed(89, 1, 0).U8(1);
    s.Timed(89, 1, 2000).U8(0);
    s.Timed(1, 1, 2000).U32(3);
    Seed(seeds, {{262, {s.b}}, {262, {std::vector<uint32_t>{}}}, {257, {1, 3}}, {261, {}}, {257, {2, 3}},
                 {258, {1}}, {263, {}}, {259, {0}}});
    Script t;
    t.U8(8).U8(3).U32(10).U32(20).U32(30);
    t.U8(9).U8(4).U32(50).U32(60);
    t.Timed(19, 1, 0).U32(7).U32(555).U8(50);
    t.Timed(50, 1, 0).U32(7).U32(99);
    t.Timed(12, 1, 0).U16(500).U8(3);
    t.Timed(13, 1, 0).U8(4).U8(50).U16(0);
    t.Timed(41, 1, 0).U32(7).U16('H').U16('i').U16(0).U16(0x100).U16(0);  // lines that are not coded text
    Seed(seeds, {{262, {t.b}}, {262, {std::vector<uint32_t>{}}}, {260, {7, 40, u"Ilsa"}}, {261, {}}, {258, {1}},
                 {256, {}}, {258, {3}}, {258, {9}}, {259, {1}}});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    MissionTestReset();
    CinematicCliMsgRegister();
    {
        CharTestFuzzContext context(0x01DC000000000000ull, 0xFFFFF000u);
        TimeSetModeContext();
        MissionCliContextGet();
        MapTestDefaultScope map;  // cut-scene mode needs a current map
        {
            MissionTestScreen screen;
            GmTestView view;
            const float position[3] = {100, 0, 0}, target[3] = {0, 0, 0};
            GmTestView::SetCamera(position, 1.0f, target);
            CinematicCliReset();
            CharTestFuzzRun(data, size, g_cinematicRecvDefs, CINEMATIC_MSG_RECV_COUNT,
                            {{g_cinematicSendDefs, CINEMATIC_MSG_SEND_COUNT}}, [](CharFuzzInput *in) {
                                // The scene plays on between messages.
                                uint32_t ms = in->Next() % 4000;
                                TimeAdvanceContext(ms);
                                float p[3], look[3], fov;
                                uint32_t flags;
                                CinematicCliUpdate(float(ms) / 1000.0f, p, look, &fov, &flags);
                            });
            CinematicCliReset();
        }
            TimeSetModeSystem();
    }
    MissionCliMsgClearHandlers();
    return 0;
}
