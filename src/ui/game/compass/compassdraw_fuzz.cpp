// Fuzz target over the compass canvas's notifications: any sequence of
// character messages the game server may send (strokes, pings, heroes and
// their flags, the party flag among them), with any field values, goes
// through the message layer into the character client, and the notices it
// raises reach a canvas that ticks between messages while the player draws.
// Nothing may end the process.
#include "agentview/avflag.h"
#include "agentview/avghost.h"
#include "base/rtl/rtltime.h"
#include "char/cli/charclimsg.h"
#include "char/cli/testsupport/charclitestfuzz.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/compass/compassdraw.h"

namespace {

CCompassCanvas *s_canvas;

// The messages fed: strokes, pings, heroes coming and going, their flags
// and the party flag.
const uint32_t s_ids[] = {146, 147, 102, 103, 114, 115, 117};
constexpr uint32_t IDS = sizeof(s_ids) / sizeof(s_ids[0]);

const MsgRecvDef *Defs() {
    static MsgRecvDef defs[IDS];
    static bool made = false;
    if (!made) {
        for (uint32_t i = 0; i < IDS; ++i)
            for (const MsgRecvDef &d : g_charRecvDefs)
                if (d.count && d.cmds[0] == s_ids[i])
                    defs[i] = d;
        made = true;
    }
    return defs;
}

int32_t ListenerProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (s_canvas && s_canvas->OnNotify(hdr->msgId, msg, nullptr))
        return 1;
    return FrameDefProc(hdr, msg, out);
}

// Between messages: time passes, the player may draw, the compass ticks.
void Between(CharFuzzInput *in) {
    CharTestFuzzAdvance(in);
    const uint32_t word = in->Value();
    const float point[2] = {float(word & 0xFF), float((word >> 8) & 0xFF)};
    switch ((word >> 16) & 3) {
    case 0:
        s_canvas->OnMouseDown(point);
        break;
    case 1:
        s_canvas->OnMouseMove(point);
        break;
    case 2:
        s_canvas->OnMouseUp(point);
        break;
    default:
        break;
    }
    const float centre[2] = {float(int32_t(in->Value())), 0}, north[2] = {0, 1};
    s_canvas->Update(centre, north);
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    // Strokes of two senders, one as a single point; pings; a hero, its
    // flag and the party flag placed and taken away.
    const uint32_t values[2] = {0x00050003, 0xFFFB0010};
    CharTestFuzzSeed(seeds, Defs(), IDS,
                     {{146, {42, 3, std::vector<uint32_t>{values[0], values[1], 0}}},
                      {146, {42, 3, std::vector<uint32_t>{values[1]}}},
                      {146, {9, 1, std::vector<uint32_t>{values[0]}}},
                      {147, {values[1], 0xFF00FF00}},
                      {115, {1, 10, 1, 2, 0, 0, 0, 0}},
                      {114, {1, 21, 0, 0}},
                      {102, {21, 0x44800000, 0x44800000, 0}},
                      {103, {0x43000000, 0xC3000000, 0}},
                      {102, {21, 0x7F800000, 0x7F800000, 0}},
                      {117, {21}},
                      {102, {21, 0x44800000, 0, 0}}});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    CharTestFuzzContext context(uint64_t(1) << 40);
    MissionCliContextGet()->map = MISSION_MAP_GAME;
    const bool ownsRoot = !FrameRootGet();
    if (ownsRoot)
        FrameCreateRoot();
    const FrameId listener = FrameCreate(0, 0, 0, ListenerProc, 0, u"Listener");
    for (uint32_t code : {COMPASS_NOTE_STROKE, COMPASS_NOTE_PING, COMPASS_NOTE_HERO_FLAG, COMPASS_NOTE_PARTY_FLAG,
                          COMPASS_NOTE_AGENT_PING})
        FrameRegisterMsg(listener, code);
    const float rect[4] = {0, 28, 256, 284};
    s_canvas = CCompassCanvas::Create(listener, rect, nullptr);
    {
        CharTestWire wire;  // speaks the character tables
        CharFuzzInput in{data, size};
        CharTestFuzzSend(&wire, Defs(), IDS, &in, Between);
        wire.Received();
    }
    CCompassCanvas::Destroy(s_canvas);
    s_canvas = nullptr;
    // The 3-D flags outlive the compass; the game view's end takes them.
    for (uint32_t flag = 0; flag < AV_FLAGS; ++flag)
        AvFlagRemove(flag);
    AvFlagShutdown();
    GhostShutdown();
    FrameDestroy(listener);
    if (ownsRoot) {
        FrameDestroyRoot();
        FrameIdFlush();
    }
    return 0;
}
