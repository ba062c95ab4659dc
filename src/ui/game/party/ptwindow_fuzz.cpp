// Fuzz target over the party client's handlers with the party window open:
// any sequence of party messages the game server may send, with any field
// values, goes through the message layer into the handlers, and the party
// notifications they raise reach the window in an outpost, on a game map or
// in observer mode (the input's first byte chooses), where the observed-parties
// HUD, the battle guide and the minion roster are open too. Nothing may end
// the process.
#include "char/cli/charclimorale.h"
#include "char/cli/testsupport/charclitestfuzz.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "mission/cli/mscliapi.h"
#include "net/cli/gcapi.h"
#include "party/cli/pyclimsg.h"
#include "party/cli/pycliparty.h"
#include "pref/prapi.h"
#include "ui/game/gmcontext.h"
#include "ui/game/view/gmview.h"
#include "ui/game/party/ptbattle.h"
#include "ui/game/party/ptminion.h"
#include "ui/game/party/ptobserve.h"
#include "ui/game/party/ptsearch.h"
#include "ui/game/party/ptwindow.h"

namespace {

void Seed(std::vector<FuzzInput> *seeds, uint8_t mode, CharTestFuzzMsgs msgs) {
    std::vector<FuzzInput> one;
    CharTestFuzzSeed(&one, g_partyRecvDefs, PARTY_MSG_RECV_COUNT, msgs);
    for (FuzzInput &in : one) {
        in.insert(in.begin(), mode);
        seeds->push_back(in);
    }
}

}  // namespace

// Every input sets up the whole window and the client around it: the test
// command's run tries fewer mutations than the default.
unsigned long FuzzSmokeRuns() {
    return 500;
}

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    // The own party whole, then its changes, in an outpost and on a game map.
    for (uint8_t mode : {0, 1, 3}) {
        Seed(seeds, mode,
             {{472, {5}}, {465, {5, 10, 3}}, {465, {5, 11, 0}}, {456, {5, 10, 100, 1, 7}},
              {453, {5, 200, u"Henchy", 1, 2}}, {473, {5}}, {440, {5, 1}}, {480, {5, 2}}, {470, {5, 11}},
              {457, {5, 10, 100}}, {454, {5, 200}}, {455, {5}}, {480, {0xFFFF, 9}}});
    }
    // Battles of every type, named and tournament ones, with observers.
    Seed(seeds, 3,
         {{472, {5}}, {465, {5, 10, 3}}, {473, {5}}, {440, {5, 1}}, {441, {1, 0, u"Arena", 0, 0, 0}},
          {441, {2, 3, u"Named", 0, 0, 0}}, {441, {3, 7, u"Cup", 0, 0, 9}}, {441, {4, 12, u"Odd", 0, 0, 0}},
          {441, {5, 6, u"Solo", 0, 0, 4}}, {444, {}}, {445, {2}}, {442, {}}});
    // Invitations between parties and hero ids at the edge.
    Seed(seeds, 0,
         {{472, {7}}, {465, {7, 27, 0}}, {473, {7}}, {458, {7}}, {459, {8}}, {456, {7, 0xFFFF, 0xFFFF, 1, 1}},
          {464, {0}}});
    // Party search: listings, the own listing, requests both ways, size and
    // category changes, removals, and ids without a listing; with the
    // search window open on each page and in a multi-language territory.
    for (uint8_t mode : {0x00, 0x40, 0x80, 0xC4}) {
        Seed(seeds, mode,
             {{472, {5}}, {465, {5, 10, 3}}, {473, {5}}, {440, {5, 1}},
              {483, {1, 1, 0, 1, 2, 1, 0, u"Own", u"Me", 1, 2, 20, 0}},
              {483, {4, 2, 1, 1, 3, 6, 2, u"Farming", u"Other", 3, 0, 20, 9}}, {484, {1}}, {481, {4, 1}},
              {481, {1, 4}}, {486, {4, 9, 1}}, {488, {4, 0, 1}}, {488, {1, 3, 1}}, {482, {4, 1}}, {485, {4}},
              {485, {77}}, {486, {77, 1, 1}}, {481, {77, 1}}});
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    PartyCliMsgRegister();
    CharTestFuzzContext context(uint64_t(1) << 40);
    const uint8_t mode = size ? data[0] : 0;
    MissionCliContextGet()->map = (mode & 1) ? MISSION_MAP_GAME : MISSION_MAP_OUTPOST;
    if (mode & 2)
        MissionCliContextGet()->playerFlags |= PLAYER_FLAG_OBSERVER;
    MissionCliContextGet()->missionId = (mode >> 2) % MISSIONS;
    const bool ownsRoot = !FrameRootGet();
    if (ownsRoot)
        FrameCreateRoot();
    const FrameId window = FrameCreate(0, 0, CONTROL_PARTY_MAIN, PtFrameProc, 0, u"Party");
    FrameSetRect(window, {0, 0}, {240, 300});
    // The search window beside it, on the page the input's top bits store.
    PrefInitialize();
    GmContextCreate();
    GmContextGet()->partySearchTab = (mode >> 6) % 3;
    GcApiSetCurrentTerritory((mode & 0x80) ? 2 : 0);
    PartyCliContextGet()->flags |= PARTY_CLI_LEADER;
    const FrameId search = FrameCreate(0, 0, 0, PtSearchProc, 0, u"PartySearch");
    FrameSetRect(search, {240, 0}, {800, 500});
    // In observer mode the observed-parties HUD, the battle guide and the
    // minion roster listen as well.
    FrameId others[3] = {};
    if (mode & 2) {
        others[0] = FrameCreate(0, 0, 88, PtObservedPartiesHudProc, 0, u"ObservedPartiesHud");
        others[1] = FrameCreate(0, 0, 0, PartyBattleProc, 0, u"PartyBattle");
        others[2] = FrameCreate(0, 0, 0, PartyMinionsProc, 0, u"PartyMinions");
        for (uint32_t i = 0; i < 3; ++i)
            FrameSetRect(others[i], {0, 0}, {700, 300});
        FrameBroadcastMsg(UI_MSG_PARTY_OBSERVE, nullptr, nullptr);
    }
    CharTestFuzzRun(size ? data + 1 : data, size ? size - 1 : 0, g_partyRecvDefs, PARTY_MSG_RECV_COUNT,
                    {{g_partySendDefs, PARTY_MSG_SEND_COUNT}}, CharTestFuzzAdvance);
    if (mode & 2) {
        // Team tokens from the input: parties the mission client may not know.
        uint32_t tokens[4] = {};
        for (size_t i = 0; i < 4 && i + 1 < size; ++i)
            tokens[i] = data[i + 1];
        const CharCliObservedTeams teams{uint32_t(size > 4 ? 4 : size ? size - 1 : 0), tokens};
        FrameBroadcastMsg(UI_MSG_OBSERVED_TEAMS, &teams, nullptr);
    }
    FrameLayoutUpdate();
    for (FrameId other : others)
        if (other && FrameIsValid(other))
            FrameDestroy(other);
    FrameDestroy(window);
    FrameDestroy(search);
    GmContextDestroy();
    GcApiSetCurrentTerritory(0);
    if (ownsRoot) {
        FrameDestroyRoot();
        FrameIdFlush();
    }
    return 0;
}
