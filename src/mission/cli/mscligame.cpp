/*
 * Moves the player between missions: a travel request goes to the login client, its reply names a
 * game server, a transfer connects there, and the connect reply leads to the ready message. The
 * shared MissionCliContext holds the request, the current and the waiting transfer, and the flags
 * that say which step is open. Server messages can also load a map, redirect the player or order a
 * transfer. While a session may be resumed, a stored record of its transfer is refreshed by a
 * timer. A disconnect keeps or drops that record, tells the screens and then resets the game
 * libraries.
 */
#include "mission/cli/mscligame.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "account/cli/acctclictx.h"
#include "base/os/exe/exelookup.h"
#include "base/rtl/rtlcrc.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtltime.h"
#include "char/cli/charclictx.h"
#include "cinematic/cli/cinecliapi.h"
#include "comm/commcli.h"
#include "const/constmission.h"
#include "engine/agent/agapi.h"
#include "engine/event/evtapi.h"
#include "engine/frame/frapi.h"
#include "guild/cli/gucliapi.h"
#include "item/cli/itcliapi.h"
#include "lang/langapi.h"
#include "chat/ctapi.h"
#include "mission/cli/mscliman.h"
#include "mission/cli/mscliread.h"
#include "mission/cli/msclimsg.h"
#include "mission/cli/msclitables.h"
#include "engine/map/mapapi.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcevent.h"
#include "net/cli/gcint.h"
#include "net/cli/gcstore.h"
#include "party/cli/pycliparty.h"
#include "pref/prapi.h"
#include "trade/cli/trdcliapi.h"

namespace {

constexpr uint32_t TRAVEL_KIND_DEFAULT = 1;
constexpr uint32_t TRAVEL_KIND_BY_TYPE = 2;
constexpr uint32_t TRAVEL_KIND_REDIRECT = 3;
constexpr uint32_t DEFAULT_GAME_TYPE = 11;
constexpr uint32_t RESULT_REDIRECT = 20;
constexpr uint32_t RESULT_CANCELLED = 1;
constexpr uint32_t PREF_TEXT_LANGUAGE = 10;
constexpr uint32_t PREF_AUDIO_LANGUAGE = 11;
constexpr uint32_t MAX_LANGUAGE = 10;
// A byte of 255 is a full turn, so 128 gives about 3.154 radians, slightly more than half a turn.
constexpr float ANGLE_UNIT = 2.0f * float(M_PI) / 255.0f;

// ---- The login client ----

void RealTravel(uint32_t gameType, uint32_t missionId, uint32_t district, int32_t territory, const char16_t *name,
                const uint8_t characterId[16], const uint8_t value[16], uint32_t extra) {
    GcApiPlay(gameType, missionId, district, uint32_t(territory), name, characterId, value, extra);
}

void RealConnect(uint32_t gameType, uint32_t missionId, const uint32_t server[6], uint32_t extra,
                 uint32_t guildValue, uint32_t flag) {
    ExeAddr address;
    // The six words are the raw bytes of an ExeAddr, filled the same way in
    // MissionCliOnLoginEvent; they are copied around without being interpreted.
    memcpy(&address, server, sizeof(address));
    GcApiEnterGameServer(gameType, missionId, address, extra, guildValue, flag);
}

// The login client keeps no session id of its own yet: zeros.
void RealSessionId(uint8_t out[16]) {
    memset(out, 0, 16);
}

void RealSetTerritory(int32_t territory) {
    GcApiSetCurrentTerritory(uint32_t(territory));
}

// The event timer calls back with its own arguments, so the plain callback waits here for
// TimerTrampoline. There is one slot: adding a timer with another callback replaces the one
// stored.
void (*s_timerProc)();
void TimerTrampoline(const EventInfo *, const EventTimerInfo *) {
    if (s_timerProc)
        s_timerProc();
}
void RealTimerAdd(float seconds, void (*proc)()) {
    s_timerProc = proc;
    EventTimerAdd(seconds, TimerTrampoline, 0);
}
void RealTimerRemove(void (*)()) {
    // The trampoline is what was registered with the event system, so the callback passed in is
    // not needed to find the timer.
    EventTimerRemove(TimerTrampoline, 0);
}

// The entries are matched to the struct's members by position, so their order must follow its
// declaration.
const MissionCliLoginProcs s_realProcs = {RealTravel,       RealConnect,   GcApiCancelRequest, GcGameCancel,
                                          RealSessionId,    RealSetTerritory, PrefGetValue,     RealTimerAdd,
                                          RealTimerRemove};
// Not null at any time: MissionCliSetLoginProcs puts the real table back when it is given null, so
// callers use it without a check.
const MissionCliLoginProcs *s_login = &s_realProcs;
void (*s_teardownObserver)(const char *step);

// ---- Helpers ----

uint32_t Rd32(const uint8_t *p) {
    // Copied rather than cast, because the reconnect record puts its words at odd offsets such as
    // 1 and 5.
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

void Wr32(uint8_t *p, uint32_t v) {
    memcpy(p, &v, 4);
}

bool IsGameMission(uint32_t missionId) {
    uint32_t type = ConstMissionGetClientData(missionId).type;
    return type == 2 || type == 14 || type == 18;
}

uint32_t DestinationMap(uint32_t missionId) {
    return IsGameMission(missionId) ? MISSION_MAP_GAME : MISSION_MAP_OUTPOST;
}

void Broadcast(uint32_t id, const void *data) {
    FrameBroadcastMsg(id, data, nullptr);
}

// Translates the stored request into the login client's arguments. The kind decides which fields
// count: a default request goes out without character name or id, a request by type sends the
// 16-byte value, and a redirect sends mission, district and territory. Any other kind, including
// the 0 of an empty request, sends nothing.
void SendTravel(const MissionCliTravelRequest &t) {
    MissionCliContext *c = MissionCliContextGet();
    const uint8_t zero[16] = {};
    switch (t.kind) {
    case TRAVEL_KIND_DEFAULT:
        s_login->travel(DEFAULT_GAME_TYPE, 0, 0, MISSION_TERRITORY_CURRENT, nullptr, zero, zero, 0);
        break;
    case TRAVEL_KIND_BY_TYPE:
        s_login->travel(t.gameType, 0, 0, MISSION_TERRITORY_CURRENT, c->characterName, c->characterId, t.value,
                        uint32_t(-1));
        break;
    case TRAVEL_KIND_REDIRECT:
        s_login->travel(t.gameType, t.missionId, t.district, t.territory, c->characterName, c->characterId, zero,
                        t.extra);
        break;
    default:
        break;
    }
}

void StartTravel(const MissionCliTravelRequest &request) {
    MissionCliContext *c = MissionCliContextGet();
    c->gameFlags |= MISSION_GAME_FLAG_TRAVEL;
    // The request is kept after sending: MissionCliTravelRetry sends it again, and OnTravelReply
    // reads its kind, mission and flag to decide what a reply means.
    c->travel = request;
    SendTravel(c->travel);
}

void BeginTransfer(uint32_t gameType, uint32_t missionId, uint32_t map, const uint32_t server[6], uint32_t extra,
                   uint32_t flag, uint32_t announce) {
    MissionCliContext *c = MissionCliContextGet();
    // True only for the step from a mission's outpost into the game of that same mission.
    bool samePlace = c->map != MISSION_MAPS && c->missionId == missionId && c->map == MISSION_MAP_OUTPOST &&
                     map == MISSION_MAP_GAME;
    MissionCliTransferBegin begin = {missionId, samePlace ? 1u : 0u, announce};
    // Listeners hear of the transfer before the stored one is overwritten, so during this
    // broadcast MissionCliGetTransferServer still gives the previous server.
    Broadcast(UI_MSG_MISSION_TRANSFER_BEGIN, &begin);
    c->gameFlags |= MISSION_GAME_FLAG_TRANSFER;
    // Filled before connecting, because the reconnect record is later built from these fields.
    MissionCliTransfer &t = c->transfer;
    t.map = map;
    t.gameType = gameType;
    t.missionId = missionId;
    memcpy(t.server, server, sizeof(t.server));
    t.extra = extra;
    t.guildValue = GuildCliGetRankValue();
    t.flag = flag;
    s_login->connect(gameType, missionId, server, extra, t.guildValue, flag);
}

// Sends the ready message once both the connect result and the map info flag are in. The two can
// come in either order, so this is called after a connect reply and again for messages 399 and
// 415; a call that comes too early does nothing.
void TryReady() {
    MissionCliContext *c = MissionCliContextGet();
    constexpr uint32_t both = MISSION_GAME_FLAG_CONNECT_RESULT | MISSION_GAME_FLAG_MAP_INFO;
    if ((c->gameFlags & both) != both)
        return;
    if (c->gameFlags & MISSION_GAME_FLAG_1) {
        uintptr_t msg[] = {144};
        MissionCliMsgSend(msg, 1);
        return;
    }
    uint32_t text = s_login->preference(PREF_TEXT_LANGUAGE);
    uint32_t audio = s_login->preference(PREF_AUDIO_LANGUAGE);
    // An out-of-range or unsupported preference falls back to language 0: 11 fails the range test,
    // while 10 still has to pass the language check.
    if (text > MAX_LANGUAGE || !LangIsTextLanguageValid(text))
        text = 0;
    if (audio > MAX_LANGUAGE || !LangIsAudioLanguage(audio))
        audio = 0;
    uintptr_t msg[] = {153, text, audio};
    MissionCliMsgSend(msg, 3);
}

// ---- Reconnect record ----

bool ReadRecord(uint8_t out[MISSION_RECONNECT_BYTES]) {
    TArray<uint8_t> bytes;
    // On a false return the output is left untouched, so callers must not read it then.
    if (!GcStoreRead(MISSION_RECONNECT_FILE_ID, 0, &bytes))
        return false;
    if (!MissionCliReconnectValid(bytes.Ptr(), bytes.Count(), TimeGetMinutes()))
        return false;
    memcpy(out, bytes.Ptr(), MISSION_RECONNECT_BYTES);
    return true;
}

void WriteRecord() {
    MissionCliContext *c = MissionCliContextGet();
    // There is nothing to resume for a transfer to an outpost or with this flag set, so an older
    // record is removed instead of left behind.
    if (c->transfer.map == MISSION_MAP_OUTPOST || (c->gameFlags & MISSION_GAME_FLAG_1)) {
        MissionCliReconnectForget();
        return;
    }
    uint8_t record[MISSION_RECONNECT_BYTES];
    MissionCliReconnectBuild(TimeGetMinutes(), record);
    GcStoreWrite(MISSION_RECONNECT_FILE_ID, 0, record, MISSION_RECONNECT_BYTES);
}

void RefreshRecord() {
    WriteRecord();
    // Each run schedules the next one, which keeps the time in the record recent until
    // OnDisconnect removes the timer.
    s_login->timerAdd(MISSION_RECONNECT_REFRESH_SECONDS, RefreshRecord);
}

// ---- Map load ----

void LoadMap(uint32_t fileId, float x, float y, uint32_t angleByte, uint32_t mapValue, bool answer) {
    MissionCliContext *c = MissionCliContextGet();
    if (!fileId || fileId >= FILE_ID_MAX) {
        // No archive path names it: a failed load, with nothing to delete.
        LogMsgA(2, "Map file id %u refused: not an archive file", fileId);
        uintptr_t msg[] = {147};
        MissionCliMsgSend(msg, 1);
        return;
    }
    if (!std::isfinite(x) || !std::isfinite(y)) {
        // The camera and the sight grid are placed from this point.
        LogMsgA(2, "Map file %u refused: its start point is not a number (%08x, %08x)", fileId,
                std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y));
        uintptr_t msg[] = {147};
        MissionCliMsgSend(msg, 1);
        return;
    }
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    // A receiver of the broadcast must set this through the pointer in the message; if no one
    // does, the load counts as failed.
    uint32_t result = 0;
    MissionCliMapLoad load = {path, c->missionId, c->map, x, y, float(angleByte) * ANGLE_UNIT, mapValue, &result};
    Broadcast(UI_MSG_MISSION_MAP_LOAD, &load);
    if (!result) {
        uint32_t lowest = 0, highest = 0;
        // Deletes the files at both ends of the link range. Zero means no file at that end, and
        // when both ends are the same file it is deleted once.
        if (FileGetLinkRange(nullptr, fileId, &lowest, &highest)) {
            if (lowest)
                FileDelete(nullptr, lowest);
            if (highest && highest != lowest)
                FileDelete(nullptr, highest);
        }
        LogMsgA(2, "Map file %u could not be loaded", fileId);
        uintptr_t msg[] = {147};
        MissionCliMsgSend(msg, 1);
        return;
    }
    if (answer) {
        uint8_t id[16];
        s_login->sessionId(id);
        uintptr_t msg[] = {152, reinterpret_cast<uintptr_t>(id)};
        MissionCliMsgSend(msg, 2);
    }
}

float Bits(uint32_t v) {
    float f;
    memcpy(&f, &v, 4);
    return f;
}

// ---- Login client results ----

void OnTravelReply(uint32_t result, uint32_t gameType, uint32_t missionId, uint32_t value,
                   const uint32_t server[6], uint32_t extra) {
    MissionCliContext *c = MissionCliContextGet();
    // Cleared before anything else, since the redirect below starts a new request that sets the
    // travel flag again.
    c->gameFlags &= ~(MISSION_GAME_FLAG_TRAVEL | MISSION_GAME_FLAG_CANCEL_TRAVEL);
    if (result == 0) {
        if (missionId >= MISSIONS) {
            LogMsgA(2, "Travel reply dropped: mission %u out of range", missionId);
            return;
        }
        // The flag comes from the stored request; only MissionCliTravelDefault fills it, the other
        // kinds leave it 0.
        BeginTransfer(gameType, missionId, DestinationMap(missionId), server, extra, c->travel.flag, 1);
        return;
    }
    // Falls back to game type 1 without a mission. That fallback is itself a redirect with mission
    // 0, so if it is answered with 20 too, the test fails and the result is shown instead of
    // looping.
    if (result == RESULT_REDIRECT && (c->travel.kind == TRAVEL_KIND_BY_TYPE || c->travel.missionId)) {
        MissionCliRedirect(1, 0, MISSION_TERRITORY_CURRENT, 0, uint32_t(-1));
        return;
    }
    // A cancelled request ends quietly, without a result for the screens.
    if (result == RESULT_CANCELLED)
        return;
    MissionCliConnectResult msg = {result, {}, value};
    memcpy(msg.server, server, sizeof(msg.server));
    Broadcast(UI_MSG_MISSION_CONNECT_RESULT, &msg);
}

void OnConnectReply(uint32_t result, const uint32_t server[6]) {
    MissionCliContext *c = MissionCliContextGet();
    c->gameFlags &= ~(MISSION_GAME_FLAG_TRANSFER | MISSION_GAME_FLAG_CANCEL_CONNECT);
    if (result == 0) {
        if (c->playerFlags & PLAYER_FLAG_CONNECTED)
            LogMsgA(2, "Connect reply while connected");
        c->playerFlags |= PLAYER_FLAG_CONNECTED;
        AccountCliOnGameEnter();
        GuildCliClearPlayerGuild();
        MissionCliBuildSkillIconSet();
    }
    MissionCliConnectResult msg = {result, {}, 0};
    memcpy(msg.server, server, sizeof(msg.server));
    Broadcast(UI_MSG_MISSION_CONNECT_RESULT, &msg);
    // A transfer ordered while this connect was running starts now. The return comes before the
    // connect result flag is set, so the ready message is left to the reply of the new connect.
    if (c->gameFlags & MISSION_GAME_FLAG_TRANSFER_PENDING) {
        c->gameFlags &= ~MISSION_GAME_FLAG_TRANSFER_PENDING;
        // This refers to the waiting transfer while BeginTransfer writes the current one, so the
        // server copy does not overlap itself.
        const MissionCliTransfer &p = c->pendingTransfer;
        BeginTransfer(p.gameType, p.missionId, p.map, p.server, p.extra, p.flag, 1);
        return;
    }
    c->gameFlags |= MISSION_GAME_FLAG_CONNECT_RESULT;
    TryReady();
}

struct TeardownStep {
    const char *name;
    void (*proc)();
};
// Run from top to bottom, with the observer told each name before its step runs.
const TeardownStep s_teardown[] = {
    {"manifests", MissionCliManifestStop},  {"mission", MissionCliReset},
    {"account", AccountCliReset},           {"cinematic", CinematicCliReset},
    {"comm", CommReset},                    {"party", PartyCliReset},
    {"character", CharCliContextReset},     {"item", ItemCliReset},
    {"guild map", GuildCliMapReset},        {"trade", TradeCliReset},
};

// Settles the reconnect record first, because writing it needs the transfer and character id still
// in the context before the resets run. The screens are told next, and only a session that was
// really connected is torn down.
void OnDisconnect(uint32_t reason) {
    MissionCliContext *c = MissionCliContextGet();
    c->gameFlags |= MISSION_GAME_FLAG_CONNECT_RESULT;
    // The record survives only for reason 7, and only if message 404 had allowed reconnecting; it
    // is rewritten so that its age counts from the disconnect.
    if (reason == 7 && (c->gameFlags & MISSION_GAME_FLAG_RECONNECT))
        WriteRecord();
    else
        MissionCliReconnectForget();
    if (c->gameFlags & MISSION_GAME_FLAG_RECONNECT) {
        c->gameFlags &= ~MISSION_GAME_FLAG_RECONNECT;
        s_login->timerRemove(RefreshRecord);
    }
    Broadcast(UI_MSG_MISSION_DISCONNECTED, &reason);
    if (!(c->playerFlags & PLAYER_FLAG_CONNECTED))
        return;
    for (const TeardownStep &step : s_teardown) {
        if (s_teardownObserver)
            s_teardownObserver(step.name);
        step.proc();
    }
    // The context is fetched again here, so this does not depend on the earlier pointer still
    // being good after the mission reset.
    MissionCliContextGet()->playerFlags &= ~PLAYER_FLAG_CONNECTED;
}

void OnEvent(const EventInfo *, const void *eventData) {
    EventMessageHeader header;
    const void *data = GcEventMessage(eventData, &header);
    MissionCliOnLoginEvent(header.code, data, header.bytes);
}

}  // namespace

void MissionCliSetLoginProcs(const MissionCliLoginProcs *procs) {
    s_login = procs ? procs : &s_realProcs;
}

const MissionCliLoginProcs *MissionCliGetLoginProcs() {
    return s_login;
}

void MissionCliSetTeardownObserver(void (*observer)(const char *step)) {
    s_teardownObserver = observer;
}

void MissionCliRegisterEvents() {
    EventRegister(EVENT_MESSAGE, OnEvent, 0);
}

void MissionCliUnregisterEvents() {
    // Unregistered first, so that no login event reaches OnEvent after the forced disconnect
    // below.
    EventUnregister(EVENT_MESSAGE, OnEvent);
    if (MissionCliIsConnected())
        OnDisconnect(0);
    // Needed when there was no connection, as OnDisconnect did not run then and a record may still
    // be stored.
    MissionCliReconnectForget();
}

// Takes one login client event by code. The size must match the expected struct exactly before the
// data is copied out; a mismatch breaks to the log line at the end, while an unknown code is left
// alone silently.
void MissionCliOnLoginEvent(uint32_t code, const void *data, uint32_t bytes) {
    switch (code) {
    case MISSION_EVENT_TRAVEL: {
        if (bytes != sizeof(GcPlayResult))
            break;
        GcPlayResult r;
        memcpy(&r, data, sizeof(r));
        uint32_t server[6];
        memcpy(server, &r.address, sizeof(server));
        OnTravelReply(r.error, r.values[0], r.values[1], r.values[2], server, r.value);
        return;
    }
    case MISSION_EVENT_CONNECT: {
        if (bytes != sizeof(GcEnterResult))
            break;
        GcEnterResult r;
        memcpy(&r, data, sizeof(r));
        uint32_t server[6];
        memcpy(server, &r.address, sizeof(server));
        OnConnectReply(r.error, server);
        return;
    }
    case MISSION_EVENT_DISCONNECT: {
        if (bytes != 4)
            break;
        OnDisconnect(Rd32(static_cast<const uint8_t *>(data)));
        return;
    }
    default:
        return;
    }
    LogMsgA(2, "Login result %u of %u bytes ignored", code, bytes);
}

void MissionCliGameOnMsg(uint32_t id, const void *record) {
    MissionCliContext *c = MissionCliContextGet();
    MissionRecordReader r(record);
    switch (id) {
    case 372:
        // The server may send it before any map is loaded: nothing to compare.
        if (!MapIsLoaded()) {
            LogMsgA(2, "Path data check without a map ignored");
            return;
        }
        if (!MapPathIsInSync()) {
            LogMsgA(2, "Client pathing data out of sync with server.  You may observe your character 'warping' "
                       "during movement.");
            // Agents stop checking against the server once the path data is known to differ.
            AgentDisableSyncCheck();
        }
        return;
    case 399:
    case 415:
        TryReady();
        return;
    case 404:
        if (c->map == MISSION_MAP_OUTPOST && !MissionCliIsObserver())
            MissionCliVersionCheck();
        // From here on a disconnect with reason 7 leaves a record to come back with.
        c->gameFlags |= MISSION_GAME_FLAG_RECONNECT;
        WriteRecord();
        // Message 404 may come more than once; removing the timer first keeps a single refresh
        // running.
        s_login->timerRemove(RefreshRecord);
        s_login->timerAdd(MISSION_RECONNECT_REFRESH_SECONDS, RefreshRecord);
        return;
    case 407: {
        uint32_t mission = r.U32();
        uint32_t flag = IsGameMission(mission) ? 1 : 0;
        uint32_t gameType = MissionCliGetGameType(mission, flag);
        // GAME_TYPES itself stands for no match, and the redirect is given up.
        if (gameType == GAME_TYPES) {
            LogMsgA(2, "OnErrorRedirect: ms%u mp%u", mission, flag);
            return;
        }
        MissionCliRedirect(gameType, mission, MISSION_TERRITORY_CURRENT, 0, uint32_t(-1));
        return;
    }
    case 411: {
        uint32_t fileId = r.U32();
        // The reader hands out fields in record order. Separate declarators are evaluated left to
        // right, whereas reads placed in one call's argument list would have no fixed order.
        float x = Bits(r.U32()), y = Bits(r.U32());
        r.U32();  // plane
        uint32_t angle = r.U32(), mapValue = r.U32();
        LoadMap(fileId, x, y, angle, mapValue, true);
        return;
    }
    case 426: {
        // These six fields are not used but must be read to reach the file id behind them.
        for (int i = 0; i < 6; ++i)
            r.U32();
        uint32_t fileId = r.U32();
        float x = Bits(r.U32()), y = Bits(r.U32());
        r.U32();  // plane
        uint32_t angle = r.U32(), mapValue = r.U32();
        LoadMap(fileId, x, y, angle, mapValue, false);
        return;
    }
    case 427: {
        uint32_t server[6];
        memcpy(server, r.Bytes(24), sizeof(server));
        uint32_t gameType = r.U32();
        // Only the low byte counts, and it is signed: 0xFE becomes -2.
        int32_t territory = int8_t(uint8_t(r.U32()));
        uint32_t mission = r.U32(), map = r.U32(), extra = r.U32();
        if (territory != MISSION_TERRITORY_CURRENT)
            s_login->setTerritory(territory);
        if (!(c->gameFlags & MISSION_GAME_FLAG_TRANSFER)) {
            BeginTransfer(gameType, mission, map, server, extra, 0, 1);
            return;
        }
        // One connect runs at a time, so this transfer waits for OnConnectReply. There is a single
        // waiting place: a further message 427 before that reply replaces it.
        c->gameFlags |= MISSION_GAME_FLAG_TRANSFER_PENDING;
        MissionCliTransfer &p = c->pendingTransfer;
        memcpy(p.server, server, sizeof(p.server));
        p.gameType = gameType;
        p.missionId = mission;
        p.map = map;
        p.extra = extra;
        p.guildValue = GuildCliGetRankValue();
        p.flag = 0;
        return;
    }
    default:
        return;
    }
}

void MissionCliTravelDefault(uint32_t flag) {
    MissionCliTravelRequest t{};
    t.kind = TRAVEL_KIND_DEFAULT;
    t.gameType = DEFAULT_GAME_TYPE;
    t.missionId = 0;
    t.territory = MISSION_TERRITORY_CURRENT;
    t.flag = flag;
    StartTravel(t);
}

void MissionCliTravelByType(uint32_t gameType, const uint8_t value[16]) {
    MissionCliTravelRequest t{};
    t.kind = TRAVEL_KIND_BY_TYPE;
    t.gameType = gameType;
    memcpy(t.value, value, 16);
    t.territory = MISSION_TERRITORY_CURRENT;
    t.extra = uint32_t(-1);
    StartTravel(t);
}

bool MissionCliRedirect(uint32_t gameType, uint32_t missionId, int32_t territory, uint32_t district, uint32_t extra) {
    // Only the low five bits are checked, and the value is passed on whole: 0x21 is tested as 1. A
    // refused call leaves the stored request as it was.
    if ((gameType & 0x1F) >= GAME_TYPES) {
        LogMsgA(2, "RedirectMission: %d %08x", int(missionId), gameType);
        return false;
    }
    MissionCliTravelRequest t{};
    t.kind = TRAVEL_KIND_REDIRECT;
    t.gameType = gameType;
    t.missionId = missionId;
    t.territory = territory;
    t.district = district;
    t.extra = extra;
    StartTravel(t);
    return true;
}

void MissionCliTravelRetry() {
    MissionCliContext *c = MissionCliContextGet();
    // Kind 0 means that no request has been stored yet.
    if (!c->travel.kind)
        return;
    c->gameFlags |= MISSION_GAME_FLAG_TRAVEL;
    SendTravel(c->travel);
}

static void CancelConnectRequest(MissionCliContext *c) {
    // Each cancel is sent once per request. The flags stay set until the connect reply clears
    // both, so the transfer counts as open until then.
    if ((c->gameFlags & MISSION_GAME_FLAG_TRANSFER) && !(c->gameFlags & MISSION_GAME_FLAG_CANCEL_CONNECT)) {
        c->gameFlags |= MISSION_GAME_FLAG_CANCEL_CONNECT;
        s_login->cancel(MISSION_REQUEST_CONNECT);
    }
}

void MissionCliCancelTravel() {
    MissionCliContext *c = MissionCliContextGet();
    if ((c->gameFlags & MISSION_GAME_FLAG_TRAVEL) && !(c->gameFlags & MISSION_GAME_FLAG_CANCEL_TRAVEL)) {
        c->gameFlags |= MISSION_GAME_FLAG_CANCEL_TRAVEL;
        s_login->cancel(MISSION_REQUEST_TRAVEL);
    }
    // Travelling has two stages, the request and the connect that follows it; whichever is open is
    // cancelled.
    CancelConnectRequest(c);
}

void MissionCliCancelConnect() {
    CancelConnectRequest(MissionCliContextGet());
    s_login->disconnect();
}

void MissionCliEndSession() {
    // The game server answers the goodbye by closing; the close, or the login
    // client's own after its grace period, reaches us as the disconnect
    // event, which tears the game libraries down and tells the screens.
    s_login->disconnect();
}

// Packs the current transfer without padding: a version byte, 32-bit words from offset 1, the
// server at 17 to 40, the character id at 49 to 64 and the minutes at 65. The checksum at 69
// covers the 69 bytes before it, so it must be written last. The readers below use the same
// offsets.
void MissionCliReconnectBuild(uint32_t minutes, uint8_t out[MISSION_RECONNECT_BYTES]) {
    const MissionCliContext *c = MissionCliContextGet();
    const MissionCliTransfer &t = c->transfer;
    out[0] = MISSION_RECONNECT_VERSION;
    Wr32(out + 1, ProgramGetBuildId());
    Wr32(out + 5, t.gameType);
    Wr32(out + 9, t.missionId);
    Wr32(out + 13, t.map);
    for (int i = 0; i < 6; ++i)
        Wr32(out + 17 + 4 * i, t.server[i]);
    Wr32(out + 41, t.extra);
    Wr32(out + 45, t.flag);
    memcpy(out + 49, c->characterId, 16);
    Wr32(out + 65, minutes);
    Wr32(out + 69, CrcCompute(0, out, 69));
}

bool MissionCliReconnectValid(const uint8_t *bytes, uint32_t count, uint32_t nowMinutes) {
    // The size is tested first, so an empty or short buffer is not read. A record from another
    // build fails the next test, as its fields might not mean the same.
    if (count != MISSION_RECONNECT_BYTES || bytes[0] != MISSION_RECONNECT_VERSION)
        return false;
    if (Rd32(bytes + 1) != ProgramGetBuildId() || Rd32(bytes + 69) != CrcCompute(0, bytes, 69))
        return false;
    uint32_t written = Rd32(bytes + 65);
    // A time in the future is refused first, which also keeps the unsigned subtraction from
    // wrapping: written at 100 and read at 99 is invalid, not hugely old.
    return written <= nowMinutes && nowMinutes - written <= MISSION_RECONNECT_MAX_MINUTES;
}

// Resumes the stored transfer without a new travel request. The character is not compared here;
// MissionCliReconnectMatches does that.
bool MissionCliReconnect() {
    uint8_t record[MISSION_RECONNECT_BYTES];
    if (!ReadRecord(record))
        return false;
    uint32_t mission = Rd32(record + 9), map = Rd32(record + 13);
    // A correct checksum only shows that the bytes are unchanged, so both numbers are still
    // checked against their ranges.
    if (mission >= MISSIONS || map >= MISSION_MAPS) {
        LogMsgA(2, "Reconnect record ignored: mission %u, map kind %u", mission, map);
        return false;
    }
    // Comes before BeginTransfer, which reads the guild rank value for the connect.
    GuildCliReset();
    uint32_t server[6];
    memcpy(server, record + 17, sizeof(server));
    BeginTransfer(Rd32(record + 5), mission, map, server, Rd32(record + 41), Rd32(record + 45), 0);
    return true;
}

bool MissionCliReconnectMatches(const uint8_t characterId[16]) {
    uint8_t record[MISSION_RECONNECT_BYTES];
    return ReadRecord(record) && !memcmp(record + 49, characterId, 16);
}

void MissionCliReconnectGetServer(uint32_t server[6]) {
    uint8_t record[MISSION_RECONNECT_BYTES];
    if (ReadRecord(record))
        memcpy(server, record + 17, 24);
    else
        memset(server, 0, 24);
}

void MissionCliReconnectForget() {
    GcStoreDelete(MISSION_RECONNECT_FILE_ID);
}

void MissionCliGetTransferServer(uint32_t server[6]) {
    // The server of the transfer begun last, whether or not its connect has been answered.
    memcpy(server, MissionCliContextGet()->transfer.server, 24);
}
