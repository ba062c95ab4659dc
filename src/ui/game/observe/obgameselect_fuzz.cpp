// Fuzz target over the mission client's observe and tournament handlers with
// the observer browser and the tournament window open: any sequence of
// those messages the game server may send, with any field values, reaches
// the windows through the client's notifications, and the windows' timers
// and refreshes run over what arrived. Nothing may end the process.
#include "char/cli/testsupport/charclitestfuzz.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/msclimsg.h"
#include "pref/prapi.h"
#include "ui/game/autotourn/atnmain.h"
#include "ui/game/gmcontext.h"
#include "ui/game/observe/obgameselect.h"

namespace {

void Seed(std::vector<FuzzInput> *seeds, uint8_t show, CharTestFuzzMsgs msgs) {
    std::vector<FuzzInput> one;
    CharTestFuzzSeed(&one, g_missionRecvDefs, MISSION_MSG_RECV_COUNT, msgs);
    for (FuzzInput &in : one) {
        in.insert(in.begin(), show);
        seeds->push_back(in);
    }
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    // Observable games of every type, one and two teams, then a new table.
    Seed(seeds, 0,
         {{419, {1, 5, 3, 0, 0, 0, 2, 3, 2, 1, 2, 3, 4, 5, 6, 7, u"Red", 1, 4, 1, 2, 3, 4, 5, 6, 7, u"Blue"}},
          {419, {2, 9, 1, 12, 30, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, u"Solo"}},
          {419, {3, 5000, 0xFFFFFFFF, 9, 101, 0, 0}},
          {420, {}},
          {419, {3, 1, 1, 1, 1, 0, 0}},
          {420, {}}});
    // Tournaments of odd types and periods, an instance's parties naming
    // opponents that exist, do not, and name someone else.
    Seed(seeds, 7,
         {{373, {}},
          {375, {7, 1, 500, 900, 10, 0, 0, 0, 0, 0, 3, 1, 1, 2, 4, 5, 0, 1, 0, 0, 0, 2, 1}},
          {375, {4, 2, 500, 100298, 10, 0, 0, 0, 0, 0, 3, 9, 3, 0xFFFF, 4, 5, 7, 1, 40, 0, 0, 6, 1}},
          {379, {7, 1, 1, u"Own"}},
          {374, {}},
          {382, {1, u"A", u"", 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 1, 0, 1}},
          {382, {1, u"B", u"TAG", 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 3, 0, 0, 5}},
          {382, {1, u"C", u"", 1000, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 1, 0, 99}},
          {383, {7, 1, 1}},
          {376, {7}}});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    CharTestFuzzContext context(uint64_t(1) << 40);
    MissionCliContextGet();
    const uint8_t show = size ? data[0] : 0;
    const bool ownsRoot = !FrameRootGet();
    if (ownsRoot)
        FrameCreateRoot();
    PrefInitialize();
    GmContextCreate();
    const FrameId browser = FrameCreate(0, 0, 0, ObGameSelectProc, 0, u"ObserveSelect");
    FrameSetRect(browser, {0, 0}, {400, 600});
    const FrameId tourn = FrameCreate(0, 0, 0, AtnMainProc, 0, u"AutoTourn");
    FrameSetRect(tourn, {400, 0}, {500, 600});
    // The input's first byte opens that tournament directly.
    const uint32_t shown = show;
    if (show)
        FrameSendMsg(tourn, ATN_MAIN_MSG_SHOW, &shown, nullptr);
    CharTestFuzzRun(size ? data + 1 : data, size ? size - 1 : 0, g_missionRecvDefs, MISSION_MSG_RECV_COUNT,
                    {{g_missionSendDefs, MISSION_MSG_SEND_COUNT}}, CharTestFuzzAdvance);
    // The browser's refresh and pending timers and the window's poll.
    FrameTimersAdvance(15.0f);
    const uint32_t next = shown + 1;
    if (FrameIsValid(tourn))
        FrameSendMsg(tourn, ATN_MAIN_MSG_SHOW, &next, nullptr);
    FrameLayoutUpdate();
    for (const FrameId f : {browser, tourn})
        if (FrameIsValid(f))
            FrameDestroy(f);
    GmContextDestroy();
    if (ownsRoot) {
        FrameDestroyRoot();
        FrameIdFlush();
    }
    return 0;
}
