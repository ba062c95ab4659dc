// Network events of the client's connections, and the game-server connection.
#include <cstring>
#include <map>

#include "account/cli/acctclimsg.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exesock.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charclimsg.h"
#include "cinematic/cli/cinecliapi.h"
#include "comm/commcli.h"
#include "engine/agent/agapi.h"
#include "engine/agent/agmsg.h"
#include "gadget/cli/gadcliapi.h"
#include "guild/cli/guclimsg.h"
#include "item/cli/itclimsg.h"
#include "mission/cli/msclimsg.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcauthtables.h"
#include "net/cli/gcconn.h"
#include "net/cli/gcevent.h"
#include "net/cli/gcint.h"
#include "net/cli/gcneighbour.h"
#include "net/cli/gcrecord.h"
#include "net/msg/msgconn.h"
#include "party/cli/pyclimsg.h"
#include "trade/cli/trdcliapi.h"

namespace {

// Routes queued network events to the protocol procedure bound to each connection id, and runs the
// game-server connection as one of those procedures. A connected event creates the binding, data
// and close events find it by their origin, and the destroy event releases its connection and
// deletes it. For the game, GcGameStart stores the transaction id, the opened call creates the
// MsgConn, and GameKeyDone finishes the transaction and marks the connection established. Only
// then does GcGetGameConn hand it out. s_gameError keeps the first failure until the next start.
struct Binding {
    uint32_t connId;
    ExeSocket *sock;
    GcConn *conn;
    void *slot;
    GcProtocolProc proc;
    // The protocol refused the connection's bytes: what is still queued for
    // it is dropped unread until the close arrives.
    bool refused = false;
};

// Owns the bindings; an entry leaves on the destroy event or in GcGameDestroyBindings.
std::map<uint32_t, Binding *> s_bindings;

// Set as soon as the socket opens, so it can be non-null before the key exchange is done;
// s_established tells the two apart.
MsgConn *s_gameConn;
uint32_t s_gameError;
uint32_t s_gameConnId;
// Nonzero from GcGameStart until the connect fails or the current connection is destroyed, so it
// stays set while the game connection is in use.
uint32_t s_transId;
bool s_established;
// Set once the connection is keyed and cleared when GcGameCancel sends its message, so repeated
// cancels send it once.
bool s_leavePending;
bool s_closeTimer;

constexpr float GAME_CLOSE_SECONDS = 4.0f;
constexpr uint32_t SERVER_VALUE_MAX = 5000;

// Null for a type no connection of ours has (a played-back record can hold any).
GcProtocolProc ProcFor(uint32_t type) {
    switch (type) {
    case GC_CONN_TYPE_AUTH:
        return GcAuthProc;
    case GC_CONN_TYPE_GAME:
        return GcGameProc;
    default:
        return nullptr;
    }
}

void Disconnect(ExeSocket *sock) {
    if (sock)
        ExeSocketDisconnect(sock, true);
}

Binding *Find(uint32_t connId) {
    auto it = s_bindings.find(connId);
    return it == s_bindings.end() ? nullptr : it->second;
}

void CloseTimer(const EventInfo *, const EventTimerInfo *) {
    s_closeTimer = false;
    GcConnClose(GC_CONN_TYPE_GAME);
}

void GameHandshakeTimeout(const EventInfo *, const EventTimerInfo *timer) {
    // The key is the id of the connection the timer was started for; a timer left from an earlier
    // one must not drop its successor.
    if (!s_gameConn || s_established || s_gameConnId != timer->key)
        return;
    LogMsg(2, u"Game server sent no key record within %u seconds; connection dropped", GC_HANDSHAKE_SECONDS);
    // As a connection that could not be made: retried while retries are
    // left; the old connection then ends quietly and the new one is taken
    // when it opens.
    Binding *b = Find(timer->key);
    // Forgetting the old connection makes its close event leave s_gameError alone and lets
    // GC_PROC_OPENED accept the new one. The old MsgConn is still freed through its binding's
    // slot. s_transId is kept, so the retry can finish the same transaction.
    if (b && GcConnKeyFailed(b->conn)) {
        s_gameConn = nullptr;
        s_gameConnId = 0;
    } else if (!s_gameError) {
        s_gameError = 5;
    }
    if (b)
        Disconnect(b->sock);
}

int GameKeyDone(void *, uint32_t code) {
    EventTimerRemove(GameHandshakeTimeout, s_gameConnId);
    // If the transaction does not finish successfully, s_established stays false and GcGetGameConn
    // keeps returning null.
    if (!GcTransFinish(s_transId, code))
        return 0;
    MsgConnSetNagle(s_gameConn, false);
    MsgConnSetQueue(s_gameConn, GcApiGetFlushQueue());
    s_established = true;
    s_leavePending = true;
    AgentSetConnection(s_gameConn);
    return 1;
}

}  // namespace

// ---- Network events ----

void GcSrvOnEvent(const EventInfo *info, const void *eventData) {
    EventMessageHeader head;
    const void *data = GcEventMessage(eventData, &head);
    // Events that are not ours leave the stop flag alone, so other handlers can still see them.
    if (!GcSrvHandle(head.code, head.origin, data, head.bytes))
        return;
    *info->stop = 1;
    GcTransRunList();
}

// Returns true for each code it knows, even when the payload has the wrong size or no binding
// matches, so such events are consumed too. False means the code belongs to someone else.
bool GcSrvHandle(uint32_t code, uint32_t origin, const void *data, uint32_t bytes) {
    // Announcements still queued when the client stopped are not bound.
    if (!GcEventGetContext() && code >= GC_NET_CONNECT_FAILED && code <= GC_NET_LOOKUP_DONE)
        return true;
    switch (code) {
    case GC_NET_CONNECT_FAILED: {
        uint32_t type = 0;
        if (bytes == sizeof(type))
            memcpy(&type, data, sizeof(type));
        GcProtocolProc proc = bytes == sizeof(type) ? ProcFor(type) : nullptr;
        if (!proc) {
            LogMsg(2, u"Network event %u of %u bytes ignored", code, bytes);
            break;
        }
        // A failed connect never had a binding, so the procedure gets a throwaway slot.
        void *slot = nullptr;
        proc(GC_PROC_CONNECT_FAILED, nullptr, 0, nullptr, &slot);
        break;
    }
    case GC_NET_CONNECTED: {
        GcConnectedRecord copy;  // message data is not aligned for it
        if (bytes == sizeof(copy))
            memcpy(&copy, data, sizeof(copy));
        GcProtocolProc proc = bytes == sizeof(copy) ? ProcFor(copy.type) : nullptr;
        // A second binding under the same id would replace the first in the map and leave it
        // unreachable, so a duplicate is ignored.
        if (!proc || Find(copy.connId)) {
            LogMsg(2, u"Network event %u of %u bytes ignored", code, bytes);
            break;
        }
        if (EventContextIsPlayback()) {
            // The record's socket and connection belong to the recording run.
            copy.sock = nullptr;
            copy.conn = nullptr;
        }
        const GcConnectedRecord *rec = &copy;
        GcConnSetBound(rec->conn);
        auto *b = new Binding{rec->connId, rec->sock, rec->conn, nullptr, proc};
        s_bindings[b->connId] = b;
        // The binding is already in the map. A refused opening only disconnects the socket; the
        // binding waits for its close and destroy events like any other.
        if (!b->proc(GC_PROC_OPENED, b->sock, sizeof(*rec), rec, &b->slot))
            Disconnect(b->sock);
        break;
    }
    case GC_NET_CLOSED:
        if (Binding *b = Find(origin)) {
            b->proc(GC_PROC_CLOSED, b->sock, 0, nullptr, &b->slot);
            // The close does not free the binding; that is left to the destroy event posted here.
            GcEventPost(origin, GC_NET_DESTROY, nullptr, 0);
        }
        break;
    case GC_NET_DESTROY:
        if (Binding *b = Find(origin)) {
            b->proc(GC_PROC_DESTROY, b->sock, 0, nullptr, &b->slot);
            GcConnRelease(b->conn);
            s_bindings.erase(origin);
            delete b;
        }
        break;
    case GC_NET_DATA:
        if (Binding *b = Find(origin); b && !b->refused) {
            if (!b->proc(GC_PROC_DATA, b->sock, bytes, data, &b->slot)) {
                b->refused = true;
                Disconnect(b->sock);
            }
        }
        // Reported even when no binding took the bytes or it had refused them, since they have
        // left the queue either way.
        if (!EventContextIsPlayback())
            GcConnDelivered(origin, bytes);
        break;
    case GC_NET_LOOKUP_DONE:
        break;
    default:
        return false;
    }
    return true;
}

// Drops a connection whose key exchange failed. Returns whether a retry was started; an unknown id
// counts as no retry.
bool GcSrvKeyFailed(uint32_t connId) {
    Binding *b = Find(connId);
    if (!b)
        return false;
    bool retried = GcConnKeyFailed(b->conn);
    Disconnect(b->sock);
    return retried;
}

void GcSrvRegister() {
    EventRegister(EVENT_MESSAGE, GcSrvOnEvent, 1);
}

void GcSrvUnregister() {
    EventUnregister(EVENT_MESSAGE, GcSrvOnEvent);
}

// Only disconnects; the bindings stay in the map until they are destroyed.
void GcGameCloseBindings() {
    for (auto &entry : s_bindings)
        Disconnect(entry.second->sock);
}

// Destroys at once, without the closed call, so no GC_MSG_GAME_CLOSED is posted. A procedure must
// not add or remove bindings here, because the first entry is erased after it returns.
void GcGameDestroyBindings() {
    while (!s_bindings.empty()) {
        Binding *b = s_bindings.begin()->second;
        b->proc(GC_PROC_DESTROY, b->sock, 0, nullptr, &b->slot);
        GcConnRelease(b->conn);
        s_bindings.erase(s_bindings.begin());
        delete b;
    }
}

// ---- Game connection ----

bool GcGameProc(uint32_t code, ExeSocket *sock, uint32_t value, const void *data, void **slot) {
    auto *conn = static_cast<MsgConn *>(*slot);
    switch (code) {
    case GC_PROC_CONNECT_FAILED:
        if (!s_gameError)
            s_gameError = 5;
        s_transId = 0;
        return true;
    case GC_PROC_OPENED: {
        // An error is already set when the start was cancelled before the socket opened. Returning
        // false makes the caller disconnect it, as it does for a second game connection.
        if (s_gameError || s_gameConn)
            return false;
        const auto *rec = static_cast<const GcConnectedRecord *>(data);
        s_gameConnId = rec->connId;
        uint32_t paramBytes = 0;
        const void *params = MsgGetKeyParams(&paramBytes);
        s_gameConn = MsgConnCreate(sock, GC_GAME_PROTOCOL, GameKeyDone, paramBytes, params, sizeof(rec->random),
                                   rec->random);
        *slot = s_gameConn;
        EventTimerAdd(float(GC_HANDSHAKE_SECONDS), GameHandshakeTimeout, s_gameConnId);
        return true;
    }
    case GC_PROC_CLOSED:
        // A connection given up for a retry no longer matches and must not record an error against
        // the new attempt.
        if (!conn || conn != s_gameConn)
            return true;
        if (!s_gameError)
            s_gameError = 7;
        // Only an established connection reports its loss with this message.
        if (s_established)
            GcPost(GC_MSG_GAME_CLOSED, &s_gameError, sizeof(s_gameError));
        return true;
    case GC_PROC_DESTROY:
        if (!conn)
            return true;
        MsgConnDestroy(conn, false, 0);
        *slot = nullptr;
        // The late end of a replaced connection must not reset the state of the one that took its
        // place.
        if (conn != s_gameConn)
            return true;
        s_gameConn = nullptr;
        // The id is the timer's key, so the timer goes before the id is cleared.
        EventTimerRemove(GameHandshakeTimeout, s_gameConnId);
        if (s_closeTimer) {
            EventTimerRemove(CloseTimer, 0);
            s_closeTimer = false;
        }
        s_gameConnId = 0;
        s_transId = 0;
        s_established = false;
        s_leavePending = false;
        AgentSetConnection(nullptr);
        return true;
    case GC_PROC_DATA:
        if (!conn)
            return false;
        if (MsgConnReceive(conn, data, value, nullptr))
            return true;
        LogMsg(2, u"Game server connection dropped: its bytes could not be read");
        return false;
    default:
        ErrAssert("No valid case for switch variable 'code'", __FILE__, __LINE__);
    }
}

int GcGameRecvFinish(const void *record, void *) {
    GcRecordReader r(record);
    r.U32();
    uint32_t transId = r.U32();
    // The transaction id is read beforehand because the order of argument evaluation is not fixed.
    GcTransFinish(transId, r.U32());
    return 1;
}

int GcGameRecvError(const void *record, void *) {
    GcRecordReader r(record);
    r.U32();
    uint32_t value = r.U32();
    // An error the server names first is kept, so the close that follows does not turn it into 7.
    if (!s_gameError)
        s_gameError = value;
    return 1;
}

int GcGameRecvFrameQuery(const void *, void *) {
    if (!s_gameConn)
        return 1;
    uint32_t counter = GrPerfGetCounter(4, 3);
    // A counter of 60 answers 16; a zero counter answers 40 instead of dividing by zero.
    uintptr_t msg[] = {11, counter ? 1000 / counter : 40};
    MsgConnSendDwords(s_gameConn, msg, 2);
    MsgConnFlush(s_gameConn);
    return 1;
}

int GcGameRecvServerValue(const void *record, void *) {
    GcRecordReader r(record);
    r.U32();
    uint32_t value = r.U32();
    GcAccount &a = GcAcct();
    if (value <= SERVER_VALUE_MAX) {
        // Moves the older values up one place, dropping the last, so the newest sits at index 0. A
        // value above 5000 is not entered, but the unchanged history is still posted.
        memmove(a.history + 1, a.history, sizeof(a.history) - sizeof(a.history[0]));
        a.history[0] = value;
    }
    GcPost(GC_MSG_SERVER_HISTORY, a.history, sizeof(a.history));
    return 1;
}

void GcGameRegister() {
    MsgChannelRegister(GC_GAME_PROTOCOL, 0, g_gcGameSendDefs, GC_GAME_SEND_COUNT, g_gcGameRecvDefs,
                       GC_GAME_RECV_COUNT);
    // The agents', characters', mission's and comm ring's messages travel
    // on the same channel.
    AgentMsgRegister();
    AccountCliMsgRegister();
    CharCliMsgRegister();
    MissionCliMsgRegister();
    ItemCliMsgRegister();
    CommMsgRegister();
    TradeCliMsgRegister();
    PartyCliMsgRegister();
    GuildCliMsgRegister();
    GadgetCliMsgRegister();
    CinematicCliMsgRegister();
}

// One call removes the shared channel, so the other modules only forget their registration. A
// module added to GcGameRegister needs its counterpart here.
void GcGameUnregister() {
    MsgChannelUnregister(GC_GAME_PROTOCOL, 0);
    AgentMsgForgetRegistration();
    AccountCliMsgForgetRegistration();
    CharCliMsgForgetRegistration();
    MissionCliMsgForgetRegistration();
    ItemCliMsgForgetRegistration();
    CommMsgForgetRegistration();
    TradeCliMsgForgetRegistration();
    PartyCliMsgForgetRegistration();
    GuildCliMsgForgetRegistration();
    GadgetCliMsgForgetRegistration();
    CinematicCliMsgForgetRegistration();
}

void GcGameStart(uint32_t transId, const ExeAddr &address, const void *hello, uint32_t bytes) {
    ASSERTMSG(!s_transId, "!s_transId");
    s_transId = transId;
    // An error left from the last attempt would make GC_PROC_OPENED refuse the new connection.
    s_gameError = 0;
    GcConnGameStart(GC_CONN_TYPE_GAME, address, hello, bytes);
}

uint32_t GcGameGetError() {
    return s_gameError;
}

bool GcGameIsStarting() {
    return s_transId != 0;
}

namespace {
MsgConn *s_testGameConn;
}

void GcApiTestSetGameConn(MsgConn *conn) {
    s_testGameConn = conn;
}

MsgConn *GcGetGameConn() {
    // A test connection takes precedence and skips the keyed check.
    if (s_testGameConn)
        return s_testGameConn;
    // Only a keyed connection can carry game messages.
    return s_established ? s_gameConn : nullptr;
}

bool GcSendDwords(const uintptr_t *dwords, uint32_t count) {
    MsgConn *conn = GcGetGameConn();
    if (!conn)
        return false;
    MsgConnSendDwords(conn, dwords, count);
    return true;
}

// Sets the error first, so a connection that opens after this is refused. With no connection the
// close is immediate; otherwise the server gets four seconds to end it before CloseTimer does.
void GcGameCancel() {
    if (!s_gameError)
        s_gameError = 1;
    if (s_leavePending && s_gameConn) {
        s_leavePending = false;
        uintptr_t msg[] = {9};
        MsgConnSendDwords(s_gameConn, msg, 1);
        MsgConnFlush(s_gameConn);
    }
    if (!s_gameConn) {
        GcConnClose(GC_CONN_TYPE_GAME);
        return;
    }
    // A repeated cancel does not extend the wait.
    if (!s_closeTimer) {
        EventTimerAdd(GAME_CLOSE_SECONDS, CloseTimer, 0);
        s_closeTimer = true;
    }
}
