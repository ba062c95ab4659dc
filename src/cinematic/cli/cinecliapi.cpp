/*
 * Receives a cut-scene script from the server in pieces, compiles it, and drives the game camera
 * from it while it runs. Server messages reach Recv, which creates, starts, skips or marks the
 * script for ending, and CinematicCliUpdate then advances it and works out the view. Both work on
 * one context kept in a property slot, whose script pointer doubles as the "active" state. A
 * script must exist before actors, sections or a start are accepted, and the scene ends in an
 * update once its events have run out.
 */
#include "cinematic/cli/cinecliapi.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "cinematic/cli/cinecliscript.h"
#include "download/dlapi.h"
#include "engine/agent/agctx.h"
#include "engine/agent/agnotify.h"
#include "engine/frame/frapi.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/mscliread.h"
#include "agentview/avapi.h"
#include "engine/map/mapapi.h"
#include "net/cli/gcapi.h"
#include "net/msg/msgconn.h"

namespace {

struct CinematicCliContext {
    uint32_t agent = 0;
    // Owned here. Null means no cut-scene, also while pieces are still arriving.
    CineScript *script = nullptr;
    std::vector<uint8_t> buffer;
};

constexpr uint32_t U8 = 0x104, U16 = 0x204, U32 = 0x404, BLOCK = 0x6;
// The length goes above the low byte and the field kind into it: Wstr(80) is 0x5017.
constexpr uint32_t Wstr(uint32_t n) {
    return (n << 8) | 0x17;
}
constexpr uint32_t Blob(uint32_t n) {
    return (n << 8) | MSG_FIELD_VAR_COUNT;
}
constexpr uint32_t NAME_CHARS = 80;
constexpr uint32_t DATA_BYTES = 1024;
// Radians: 30 and 135 degrees. A value outside them is replaced by the default, not clamped.
constexpr float FOV_LOW = 0.5235988f, FOV_HIGH = 2.3561945f;

CinematicCliContext *Ctx();

void Notify(const AgentNotify *notify) {
    CinematicCliContext *c = Ctx();
    if (notify->code == NOTIFY_CREATE)
        c->agent = notify->targetAgent;
    else if (notify->code == NOTIFY_DESTROY)
        c->agent = 0;
}

void Factory(uint32_t agent, uint32_t serverWord, uint32_t, AgentNotifyProc *func, void **data, float[3],
             uint32_t[3]) {
    if (serverWord)
        LogMsgA(2, "Cinematic agent %u with server word %u", agent, serverWord);
    Ctx()->agent = agent;
    *func = Notify;
    *data = nullptr;
}

void *ContextCreate() {
    AgentRegisterDefFactory(KS_AGENTDEF_CINEMATIC, Factory);
    return new CinematicCliContext;
}

void ContextDestroy(void *value) {
    auto *c = static_cast<CinematicCliContext *>(value);
    CineScriptDestroy(c->script);
    delete c;
}

// The comma expression runs both registrations during static initialisation, so the slot has its
// callbacks before a context is asked for.
const bool s_contextRegistered = (PropRegisterCreateProc(PROP_SLOT_CINEMATIC, ContextCreate),
                                  PropRegisterDestroyProc(PROP_SLOT_CINEMATIC, ContextDestroy), true);

CinematicCliContext *Ctx() {
    (void)s_contextRegistered;
    return static_cast<CinematicCliContext *>(PropGetValue(PROP_SLOT_CINEMATIC));
}

// The script pointer is cleared before the end broadcast, so a listener that asks
// CinematicCliIsActive gets false. The sounds are ended first, while the script still exists.
void End(CinematicCliContext *c) {
    CineScriptEndSounds(c->script);
    MapCinematicEnd();
    AvCutsceneEnd();
    CineScript *script = c->script;
    c->script = nullptr;
    CineScriptDestroy(script);
    FrameBroadcastMsg(UI_MSG_CINEMATIC_END, nullptr, nullptr);
    DownloadSetPaused(false);
}

void StopRunning(CinematicCliContext *c) {
    if (!c->script)
        return;
    LogMsgA(0, "Cinematic already running (map #%d)", int(MapGetId()));
    CineScriptSkip(c->script);
    End(c);
}

// Pauses downloads for the length of the scene; End and CinematicCliReset resume them.
void Begin(CinematicCliContext *c, const void *startValue) {
    CineScriptBegin(c->script);
    MapCinematicBegin();
    AvCutsceneBegin();
    FrameBroadcastMsg(UI_MSG_CINEMATIC_START, startValue, nullptr);
    DownloadSetPaused(true);
}

bool NeedScript(CinematicCliContext *c, uint32_t id) {
    if (c->script)
        return true;
    LogMsgA(2, "Cinematic message %u dropped: no script", id);
    return false;
}

// The record's first dword is the message id. The fields must be read in the order of the id's
// table below.
int Recv(const void *record, void *) {
    CinematicCliContext *c = Ctx();
    uint32_t id;
    memcpy(&id, record, 4);
    MissionRecordReader r(record);
    switch (id) {
    case 256:
        if (c->script)
            CineScriptSkip(c->script);
        break;
    case 257: {
        uint32_t votes[2] = {r.U32(), r.U32()};
        // Votes that arrive before the script has begun are dropped.
        if (c->script && (c->script->flags & CINE_FLAG_BEGUN))
            FrameBroadcastMsg(UI_MSG_CINEMATIC_SKIP_VOTES, votes, nullptr);
        break;
    }
    case 258:
        if (NeedScript(c, id))
            CineScriptStartSection(c->script, r.U32());
        break;
    case 259: {
        uint32_t noSkip = r.U32();
        // Must come before the pointer is replaced, or the old script would leak and its end would
        // not be broadcast.
        StopRunning(c);
        c->script = CineScriptCreateEmpty();
        c->buffer.clear();
        Begin(c, nullptr);
        // Sent after Begin, so listeners get the start before the ban on skipping.
        if (noSkip)
            FrameBroadcastMsg(UI_MSG_CINEMATIC_NO_SKIP, nullptr, nullptr);
        break;
    }
    case 260:
        if (NeedScript(c, id)) {
            // Read in a declaration, where the order is left to right; as call arguments the reads
            // could happen in either order.
            uint32_t token = r.U32(), agent = r.U32();
            CineScriptAddActor(c->script, token, agent, r.Text(NAME_CHARS));
        }
        break;
    case 261:
        // The 1 is a plain marker that is not dereferenced here; message 259 passes null instead.
        if (NeedScript(c, id))
            Begin(c, reinterpret_cast<const void *>(uintptr_t(1)));
        break;
    case 262: {
        uint32_t count = 0;
        const uint8_t *data = r.Blob(DATA_BYTES, &count);
        StopRunning(c);
        // A piece with bytes is appended and an empty one completes the script: 2015 bytes arrive
        // as 1024, 991 and 0.
        if (count) {
            c->buffer.insert(c->buffer.end(), data, data + count);
            break;
        }
        // A malformed script gives no script: the cut-scene does not play.
        c->script = CineScriptCreate(c->buffer.data(), uint32_t(c->buffer.size()));
        c->buffer.clear();
        break;
    }
    case 263:
        // Only marks the end. CinematicCliUpdate closes the scene when no events are left.
        if (NeedScript(c, id))
            c->script->flags |= CINE_FLAG_END;
        break;
    default:
        break;
    }
    return 1;
}

const uint32_t s_r256[] = {256};
const uint32_t s_r257[] = {257, U8, U8};
const uint32_t s_r258[] = {258, U8};
const uint32_t s_r259[] = {259, U8};
const uint32_t s_r260[] = {260, U32, U16, Wstr(NAME_CHARS)};
const uint32_t s_r261[] = {261};
const uint32_t s_r262[] = {262, Blob(DATA_BYTES), BLOCK};
const uint32_t s_r263[] = {263};
const uint32_t s_s106[] = {106};

// Keeps a second call from adding the tables to the channel again.
bool s_registered = false;

}  // namespace

#define CINE_RECV(name) {name, uint32_t(std::size(name)), Recv}
const MsgRecvDef g_cinematicRecvDefs[CINEMATIC_MSG_RECV_COUNT] = {
    CINE_RECV(s_r256), CINE_RECV(s_r257), CINE_RECV(s_r258), CINE_RECV(s_r259),
    CINE_RECV(s_r260), CINE_RECV(s_r261), CINE_RECV(s_r262), CINE_RECV(s_r263),
};
const MsgSendDef g_cinematicSendDefs[CINEMATIC_MSG_SEND_COUNT] = {{s_s106, 1}};

void CinematicCliMsgRegister() {
    if (s_registered)
        return;
    s_registered = true;
    MsgChannelRegister(0, 0, g_cinematicSendDefs, CINEMATIC_MSG_SEND_COUNT, g_cinematicRecvDefs,
                       CINEMATIC_MSG_RECV_COUNT);
}

void CinematicCliMsgForgetRegistration() {
    s_registered = false;
}

uint32_t CinematicCliGetAgent() {
    return Ctx()->agent;
}

bool CinematicCliIsActive() {
    return Ctx()->script != nullptr;
}

// Without a script only the flags are written; position, lookAt and fov keep the caller's values.
void CinematicCliUpdate(float elapsed, float position[3], float lookAt[3], float *fov, uint32_t *flags) {
    CinematicCliContext *c = Ctx();
    *flags = 0;
    if (!c->script) {
        LogMsgA(2, "Cinematic update without a script");
        return;
    }
    CineScript *s = c->script;
    CineScriptAdvance(s, elapsed);
    const CineCamera &cam = s->camera;
    float d = cam.angle.distance;
    if (d == 0) {
        // A script that puts the camera on its target: logged, and the
        // camera kept one unit away rather than stopping the client.
        LogMsgA(2,
                "Cinematic Camera: mission=%d, t=%g, lookAt=(%g,%g,%g) cam=(%g,%g,%d) lookAtStart=(%g,%g,%g), "
                "flags=%x",
                int(MissionCliGetMissionId()), s->time, cam.lookAt[0], cam.lookAt[1], cam.lookAt[2], cam.angle.yaw,
                cam.angle.pitch, int(cam.angle.mode), cam.capturedLookAt[0], cam.capturedLookAt[1],
                cam.capturedLookAt[2], s->flags);
        d = 1.0f;
    }
    memcpy(lookAt, cam.lookAt, sizeof(cam.lookAt));
    // Places the camera on a sphere around the target: yaw 0, pitch 0, distance 100 and height 0
    // around the origin give (100, 0, 0).
    position[0] = cam.lookAt[0] + std::cos(cam.angle.yaw) * std::cos(cam.angle.pitch) * d;
    position[1] = cam.lookAt[1] + std::sin(cam.angle.yaw) * std::cos(cam.angle.pitch) * d;
    position[2] = cam.lookAt[2] - std::sin(cam.angle.pitch) * d - cam.height;
    *fov = cam.fov < FOV_LOW || cam.fov > FOV_HIGH ? CINE_DEFAULT_FOV : cam.fov;
    if (s->flags & CINE_FLAG_LOOK_AT_MOVING)
        *flags |= CINEMATIC_UPDATE_LOOK_AT_MOVING;
    // With the end marked and the last event at 2 s, an update to 1 s goes on and one to 2.5 s
    // ends the scene.
    if ((s->flags & CINE_FLAG_END) && s->events.empty()) {
        *flags |= CINEMATIC_UPDATE_END;
        // Destroys the script, so s and cam are invalid afterwards. The view was computed above,
        // so the last update still returns one.
        End(c);
    }
}

void CinematicCliReset() {
    CinematicCliContext *c = Ctx();
    // No end notification on a map change; but the downloads held back for
    // the cut-scene go on.
    if (c->script && (c->script->flags & CINE_FLAG_BEGUN))
        DownloadSetPaused(false);
    CineScriptDestroy(c->script);
    c->script = nullptr;
    // Drops a half-received script, so its bytes are not joined to the next one.
    c->buffer.clear();
    c->agent = 0;
}

// Only asks the server. The local scene plays on until message 256 arrives, and nothing is sent
// without a connection.
void CinematicCliSkip() {
    if (!Ctx()->script)
        return;
    if (MsgConn *conn = GcGetGameConn()) {
        uintptr_t msg[] = {106};
        MsgConnSendDwords(conn, msg, 1);
    }
}
