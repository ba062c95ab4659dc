// The login-server conversation: opening, keep-alive, replies.
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <cstring>
#include <map>

#include "base/compress/cmpapi.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exesock.h"
#include "base/os/exe/exetime.h"
#include "base/os/osdialog.h"
#include "base/os/ossysinfo.h"
#include "base/os/ostime.h"
#include "base/rtl/rtlcrc.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"
#include "net/cli/gcauthtables.h"
#include "net/cli/gcconn.h"
#include "net/cli/gcevent.h"
#include "net/cli/gcint.h"
#include "net/cli/gcrecord.h"
#include "net/cli/gcstore.h"
#include "net/gamelib/gmrandom.h"
#include "net/msg/msgconn.h"

namespace {

// HANDSHAKE is set when the socket opens and is matched by one count in s_handshakes. It is
// cleared by the hello that makes the connection current, or by Closed. SYSINFO_SENT and LOGGED_IN
// are both set by the account-info reply.
enum : uint32_t {
    FLAG_HANDSHAKE = 0x1,
    FLAG_SYSINFO_SENT = 0x2,
    FLAG_LOGGED_IN = 0x4,
};

// Limit on the unpacked size that a file's header may declare. The packed bytes collected on the
// connection have their own cap below, 2 * 0x8000 + 8 = 65544.
constexpr uint32_t MOTD_MAX_BYTES = 0x8000;
// Compressed file plus its header; more than this is not a file of ours.
constexpr uint32_t MOTD_MAX_BUFFER = 2 * MOTD_MAX_BYTES + 8;

// One login-server socket's state, created by GcAuthProc on GC_PROC_OPENED, kept in the socket's
// slot and deleted on GC_PROC_DESTROY. Several may be in handshake at once, but at most one is
// s_current.
struct AuthConn {
    uint32_t connId;
    ExeSocket *sock;
    MsgConn *conn;
    uint32_t flags;
    uint32_t challenge;
    TArray<uint8_t> motd;
    bool motdOverflow;  // the file passed its cap: its chunks are skipped until its end
};

// The connection whose hello arrived first. Public calls send through it. It is set in
// GcAuthRecvHello and cleared by StopCurrent, so it must not outlive its AuthConn.
AuthConn *s_current;
// Keyed by connection id so that a late timer looks its connection up instead of holding a pointer
// that may have been deleted.
std::map<uint32_t, AuthConn *> s_keying;  // connections awaiting the server's key record
// Opened connections that have neither become current nor closed; GcAuthConnGetStatus reports
// pending while this is not zero.
uint32_t s_handshakes;
uint32_t s_loginForm;
// Set when the stored message's CRC still has to be computed; the next hello that makes a
// connection current does it and clears this.
bool s_motdOpen;
uint32_t s_motdCrc;
bool s_machineIdReady;
uint8_t s_machineId[16];

// Widens byte by byte without decoding any multi-byte encoding. A null src, which getenv can
// return, gives an empty text. chars must be at least 1, because the terminator is written in any
// case.
void AsciiToText(const char *src, char16_t *dst, uint32_t chars) {
    uint32_t i = 0;
    for (; src && src[i] && i + 1 < chars; ++i)
        dst[i] = char16_t(uint8_t(src[i]));
    dst[i] = 0;
}

// The buffer starts zeroed and its last byte is withheld from gethostname, so a truncated host
// name still ends in a zero. A failed call gives an empty name.
void GetComputerName(char16_t *out, uint32_t chars) {
    char host[256] = {};
    if (gethostname(host, sizeof(host) - 1) != 0)
        host[0] = 0;
    AsciiToText(host, out, chars);
}

// A string slot of `chars` characters, zero-filled after the text.
void PutText(uint8_t *out, const char16_t *text, uint32_t chars) {
    // Once the terminator is seen, text is no longer read, so a string shorter than the slot is
    // not overrun. The last character is forced to zero: a 32-character slot holds at most 31
    // characters of text.
    bool ended = false;
    for (uint32_t i = 0; i < chars; ++i) {
        char16_t c = ended || i + 1 == chars ? 0 : text[i];
        ended = ended || !c;
        // Low byte first, whatever the host's byte order: character 0x1234 goes out as 34 12.
        out[2 * i] = uint8_t(c);
        out[2 * i + 1] = uint8_t(c >> 8);
    }
}

void SendDwords(AuthConn *ac, const uintptr_t *dwords, uint32_t count) {
    MsgConnSendDwords(ac->conn, dwords, count);
}

// Sends message 0 with a millisecond clock value. The id check drops the call if another
// connection, or none, has become current since the timer was set.
void KeepAliveSend(uint32_t connId) {
    if (!s_current || s_current->connId != connId)
        return;
    // Setting the low bit keeps the time value from being zero, at the cost of one millisecond of
    // precision: 1000 is sent as 1001.
    uintptr_t msg[] = {0, ExeTimeGetMs() | 1};
    SendDwords(s_current, msg, 2);
    MsgConnFlush(s_current->conn);
}

// Adds its own timer again after each send, so the chain ends by itself once the connection named
// by the key is no longer current.
void KeepAlive(const EventInfo *, const EventTimerInfo *timer) {
    if (!s_current || s_current->connId != timer->key)
        return;
    KeepAliveSend(timer->key);
    EventTimerAdd(float(GC_KEEPALIVE_SECONDS), KeepAlive, timer->key);
}

// s_current must already be this connection, or the first send is silently skipped and the first
// timer ends the chain.
void KeepAliveStart(uint32_t connId) {
    KeepAliveSend(connId);
    EventTimerAdd(float(GC_KEEPALIVE_SECONDS), KeepAlive, connId);
}

// Does nothing for a connection that never became current, since the keep-alive timer is started
// just for the current one.
void StopCurrent(AuthConn *ac) {
    if (s_current != ac)
        return;
    EventTimerRemove(KeepAlive, ac->connId);
    s_current = nullptr;
}

// May run more than once for a connection: after unreadable data, on close and on destroy.
// Clearing the flags as they are handled keeps s_handshakes from being decremented twice and the
// loss from being reported twice.
void Closed(AuthConn *ac, bool notify) {
    StopCurrent(ac);
    if (ac->flags & FLAG_HANDSHAKE) {
        ac->flags &= ~FLAG_HANDSHAKE;
        --s_handshakes;
    }
    if (ac->flags & FLAG_LOGGED_IN) {
        ac->flags &= ~FLAG_LOGGED_IN;
        // Destroy passes false, so tearing down a connection that is still logged in posts nothing
        // to the game.
        if (notify) {
            LogMsg(0, u"Login server connection lost");
            GcPostLoginState();
        }
    }
}

// Runs when KeyDone has not been called in time. If the key exchange ended or the connection
// closed first, KeyingEnd has removed the entry and there is nothing to do.
void HandshakeTimeout(const EventInfo *, const EventTimerInfo *timer) {
    auto it = s_keying.find(timer->key);
    if (it == s_keying.end())
        return;
    AuthConn *ac = it->second;
    // Erased before the failure is reported, so a KeyingEnd that follows from closing the
    // connection finds no entry and leaves the timers alone.
    s_keying.erase(it);
    LogMsg(2, u"Login server sent no key record within %u seconds; connection dropped", GC_HANDSHAKE_SECONDS);
    GcSrvKeyFailed(ac->connId);
}

// The map entry and the timer exist as a pair. The timer is removed just when the erase found an
// entry, so repeated calls from key completion, close and destroy do no harm.
void KeyingEnd(AuthConn *ac) {
    if (s_keying.erase(ac->connId))
        EventTimerRemove(HandshakeTimeout, ac->connId);
}

// Called with the result of the key exchange. A nonzero code returns 0 and sends nothing.
// Otherwise it sends the client's opening messages, after which the server's hello is awaited
// before the connection becomes current.
int KeyDone(void *param, uint32_t code) {
    auto *ac = static_cast<AuthConn *>(param);
    KeyingEnd(ac);
    if (code)
        return 0;
    char16_t user[32], computer[32];
    AsciiToText(getenv("USER"), user, 32);
    GetComputerName(computer, 32);
    // 132 bytes: the message id 1 as a little-endian word, then two slots of 32 two-byte
    // characters, the user at offset 4 and the computer at 4 + 64 = 68.
    uint8_t msg1[4 + 64 + 64] = {1};
    PutText(msg1 + 4, user, 32);
    PutText(msg1 + 68, computer, 32);
    MsgConnSend(ac->conn, sizeof(msg1), msg1);
    uint8_t machineId[16];
    GcAuthGetMachineId(machineId);
    uintptr_t msg2[] = {2, GC_BUILD, MemWordOf(machineId)};
    SendDwords(ac, msg2, 3);
    // Message 22 is left out when no language is set.
    if (GcAcct().language) {
        uintptr_t msg22[] = {22, GcAcct().language};
        SendDwords(ac, msg22, 2);
    }
    // The opening messages are flushed first; small-packet delay is then turned off and the shared
    // flush queue attached for later traffic.
    MsgConnFlush(ac->conn);
    MsgConnSetNagle(ac->conn, false);
    MsgConnSetQueue(ac->conn, GcApiGetFlushQueue());
    return 1;
}

// Finds the login request a reply belongs to, or null if it is gone, already finished or of
// another kind. The code must match with the state-changed bit set. out is written just on
// success.
GcLoginResult *WaitingLogin(uint32_t transId, GcTransLogin **out = nullptr) {
    GcTrans *t = GcTransFind(transId);
    if (!t || t->m_state != GC_TRANS_STATE_WAITING || t->m_code != (GC_TRANS_LOGIN | GC_TRANS_STATE_CHANGED))
        return nullptr;
    auto *login = static_cast<GcTransLogin *>(t);
    if (out)
        *out = login;
    return &login->m_result;
}

// Reads the u32 count and block of a var field (count capped at the slot).
uint32_t ReadVar(GcRecordReader &r, uint32_t slotBytes, const uint8_t **data) {
    // The reader moves on by the whole slot whatever the count says, so the fields after it stay
    // in place. With a 200-byte slot, count 12 returns 12 and count 5000 returns 200, and both
    // advance 200 bytes.
    uint32_t count = r.U32();
    *data = r.Skip(slotBytes);
    return count < slotBytes ? count : slotBytes;
}

// Ends one downloaded file. A file that is too large, does not decompress or
// fails its CRC is discarded; the conversation goes on either way.
void MotdFinish(AuthConn *ac) {
    TArray<uint8_t> &buf = ac->motd;
    bool kept = false;
    // The file starts with two words, the unpacked size and the CRC of the unpacked bytes; the
    // packed data follows at offset 8.
    if (!ac->motdOverflow && buf.Count() >= 8) {
        GcRecordReader r(buf.Ptr());
        uint32_t size = r.U32();
        uint32_t crc = r.U32();
        // Checked before the buffer is allocated, so the size field cannot ask for more than
        // MOTD_MAX_BYTES.
        if (size <= MOTD_MAX_BYTES) {
            TArray<uint8_t> out;
            out.SetCount(size);
            // A declared size of zero skips decompression but must still pass the CRC test. It
            // then means that there is no message, and the stored file is deleted.
            if ((!size || CmpDecompress(out.Ptr(), size, buf.Ptr() + 8, buf.Count() - 8, nullptr, 0)) &&
                CrcCompute(0, out.Ptr(), size) == crc) {
                if (size)
                    GcStoreWrite(GC_STORE_FILE_MOTD, 0, out.Ptr(), size);
                else
                    GcStoreDelete(GC_STORE_FILE_MOTD);
                // Remembered so that the next hello reports the CRC of the new file without
                // reading the store again.
                s_motdCrc = crc;
                kept = true;
            }
        }
    }
    // An end marker that follows no chunks is not logged, because nothing was thrown away.
    if (!kept && (buf.Count() || ac->motdOverflow))
        LogMsg(2, u"Message of the day from the login server discarded");
    // The buffer and overflow mark are reset on success and failure alike, so the next file on
    // this connection starts fresh.
    buf.SetCount(0);
    ac->motdOverflow = false;
    GcAcct().motdState = 0;
    GcPost(GC_MSG_MOTD, nullptr, 0);
}

// The machine id is a fresh GUID; false (and a zero id) when none can be made.
bool CoCreateGuid(uint8_t guid[16]) {
    return OsCreateGuid(guid);
}

}  // namespace

// ---- Dispatch procedures ----

int GcAuthRecvNone(const void *, void *) {
    return 1;
}

// The first hello to arrive makes its connection current. A hello received while one is current
// just refreshes the challenge, login form and server value.
int GcAuthRecvHello(const void *record, void *param) {
    auto *ac = static_cast<AuthConn *>(param);
    GcRecordReader r(record);
    r.U32();
    uint32_t challenge = r.U32();
    uint32_t value = r.U32();
    s_loginForm = r.U32();
    ac->challenge = challenge;
    if (!s_current) {
        // Must come before KeepAliveStart, because KeepAliveSend checks the id against s_current.
        s_current = ac;
        KeepAliveStart(ac->connId);
        if (s_motdOpen) {
            TArray<uint8_t> bytes;
            // A missing or empty file is reported as CRC 0.
            s_motdCrc = GcStoreRead(GC_STORE_FILE_MOTD, 0, &bytes) && bytes.Count()
                            ? CrcCompute(0, bytes.Ptr(), bytes.Count())
                            : 0;
            s_motdOpen = false;
        }
        uintptr_t msg35[] = {35, s_motdCrc};
        SendDwords(ac, msg35, 2);
        // The connection now counts as connected instead of pending, so its share of s_handshakes
        // is given back here and Closed will not do it again.
        if (ac->flags & FLAG_HANDSHAKE) {
            ac->flags &= ~FLAG_HANDSHAKE;
            --s_handshakes;
        }
    }
    GcAcct().serverValue = value;
    GcAcct().serverValueStatus = 0;
    GcPost(GC_MSG_SERVER_VALUE, &value, sizeof(value));
    return 1;
}

int GcAuthRecvFinish(const void *record, void *) {
    GcRecordReader r(record);
    r.U32();
    // Read in its own statement because C++ does not fix the order in which call arguments are
    // evaluated; two reads inside the call could swap the id and the second value.
    uint32_t transId = r.U32();
    GcTransFinish(transId, r.U32());
    return 1;
}

int GcAuthRecvText(const void *record, void *) {
    GcRecordReader r(record);
    r.U32();
    uint32_t transId = r.U32();
    // Static, which keeps 4096 bytes off the stack, but each text overwrites the one before.
    static char16_t text[2048];
    r.Text(text, 2048, 2048);
    GcTransOnText(transId, text);
    return 1;
}

// Adds or updates one character of the account while a login waits. Records for a request that is
// no longer waiting are ignored without ending the conversation.
int GcAuthRecvCharacter(const void *record, void *) {
    GcRecordReader r(record);
    r.U32();
    if (!WaitingLogin(r.U32()))
        return 1;
    uint8_t id[16];
    r.Bytes(id, 16);
    uint32_t value = r.U32();
    char16_t name[GC_NAME_CHARS];
    r.Text(name, GC_NAME_CHARS, GC_NAME_CHARS);
    const uint8_t *summary;
    uint32_t bytes = ReadVar(r, GC_SUMMARY_MAX, &summary);
    GcCharacter *c = GcAcctFindCharacter(name, true);
    if (!c) {
        LogMsg(2, u"Login server sent more than %u characters; connection dropped", GC_CHARACTERS_MAX);
        return 0;
    }
    memcpy(c->id, id, 16);
    c->value = value;
    c->summaryBytes = bytes;
    // The character may already exist with a longer summary, so the slot is cleared before the new
    // bytes are copied in.
    memset(c->summary, 0, sizeof(c->summary));
    memcpy(c->summary, summary, bytes);
    return 1;
}

int GcAuthRecvAddress(const void *record, void *) {
    GcRecordReader r(record);
    r.U32();
    uint32_t transId = r.U32();
    uint32_t value = r.U32();
    ExeAddr addr;
    r.Bytes(&addr, sizeof(addr));
    GcTransOnAddress(transId, addr, value, r.U32());
    return 1;
}


// Replies name their request after the message id.
static GcTrans *ReadTrans(GcRecordReader *r) {
    r->U32();
    return GcTransFind(r->U32());
}

int GcAuthRecvPlay(const void *record, void *) {
    GcRecordReader r(record);
    GcTrans *t = ReadTrans(&r);
    // The state-changed bit is masked off, so the play request matches whether or not it is set.
    if (!t || (t->m_code & ~GC_TRANS_STATE_CHANGED) != GC_TRANS_PLAY)
        return 1;
    auto *play = static_cast<GcTransPlay *>(t);
    play->m_result.values[0] = r.U32();
    play->m_result.values[1] = r.U32();
    r.Bytes(&play->m_result.address, sizeof(ExeAddr));
    play->m_result.value = r.U32();
    play->m_state = GC_TRANS_STATE_DONE;
    return 1;
}

int GcAuthRecvFriend(const void *record, void *) {
    GcRecordReader r(record);
    GcTrans *t = ReadTrans(&r);
    if (!t || t->m_state != GC_TRANS_STATE_WAITING)
        return 1;
    // Event layout: four bytes left zero, a 16-byte id at 4, the name at 20 and the value at 100.
    // The value is first in the record but last in the event.
    uint8_t out[104] = {};
    uint32_t value = r.U32();
    r.Bytes(out + 4, 16);
    char16_t name[GC_NAME_CHARS];
    r.Text(name, GC_NAME_CHARS, GC_NAME_CHARS);
    memcpy(out + 20, name, sizeof(name));
    memcpy(out + 100, &value, 4);
    GcPost(38, out, sizeof(out));
    return 1;
}

int GcAuthRecvNotice44(const void *record, void *) {
    GcRecordReader r(record);
    r.U32();
    uint32_t value = r.U32();
    // Event layout: the id at 0, the two names at 16 and 56, and the leading value moved to the
    // end at 96.
    uint8_t out[100] = {};
    r.Bytes(out, 16);
    char16_t a[GC_NAME_CHARS], b[GC_NAME_CHARS];
    r.Text(a, GC_NAME_CHARS, GC_NAME_CHARS);
    r.Text(b, GC_NAME_CHARS, GC_NAME_CHARS);
    memcpy(out + 16, a, sizeof(a));
    memcpy(out + 56, b, sizeof(b));
    memcpy(out + 96, &value, 4);
    GcPost(44, out, sizeof(out));
    return 1;
}

int GcAuthRecvNotice45(const void *record, void *) {
    GcRecordReader r(record);
    r.U32();
    uint32_t value = r.U32();
    char16_t name[GC_NAME_CHARS];
    r.Text(name, GC_NAME_CHARS, GC_NAME_CHARS);
    char16_t text[256];
    r.Text(text, 256, 256);
    // Counts the terminator, so a two-character text gives (2 + 1) * 2 = 6 bytes and the event is
    // posted with 46 + 6 = 52 bytes, not the whole array.
    uint32_t textBytes = (StrLen(text) + 1) * 2;
    uint8_t out[4 + 40 + 2 + 512] = {};
    memcpy(out, &value, 4);
    memcpy(out + 4, name, sizeof(name));
    memcpy(out + 46, text, textBytes);
    GcPost(45, out, 46 + textBytes);
    return 1;
}

// Both servers' notice: two words and two texts, as code 46.
int GcRecvNotice(const void *record, void *) {
    GcRecordReader r(record);
    r.U32();
    // Eight bytes for the two words plus two text slots of 1024 bytes, at offsets 8 and 1032: 2056
    // in all.
    uint8_t out[2056] = {};
    uint32_t v1 = r.U32(), v2 = r.U32();
    memcpy(out, &v1, 4);
    memcpy(out + 4, &v2, 4);
    r.Text(reinterpret_cast<char16_t *>(out + 8), 256, 512);
    r.Text(reinterpret_cast<char16_t *>(out + 8 + 1024), 256, 512);
    GcPost(GC_MSG_NOTICE, out, sizeof(out));
    return 1;
}

// Messages 32 and 33: {text, first u32, first u8, second u8, u16} as codes 40
// and 41.
int GcAuthRecvPresence(const void *record, void *) {
    GcRecordReader r(record);
    uint32_t id = r.U32();
    uint32_t value = r.U32();
    uint16_t value16 = uint16_t(r.U32());
    uint8_t byte1 = uint8_t(r.U32());
    uint8_t byte2 = uint8_t(r.U32());
    char16_t name[GC_NAME_CHARS];
    r.Text(name, GC_NAME_CHARS, GC_NAME_CHARS);
    // The fields are reordered: the name comes first, then the value at 40, the two bytes at 44
    // and 45 and the 16-bit value at 46. The last eight bytes stay zero.
    uint8_t out[56] = {};
    memcpy(out, name, sizeof(name));
    memcpy(out + 40, &value, 4);
    out[44] = byte1;
    out[45] = byte2;
    memcpy(out + 46, &value16, 2);
    GcPost(id == 32 ? 40 : 41, out, sizeof(out));
    return 1;
}

// Answers login, account creation and character selection, each taking the fields it needs.
// Marking the connection logged in and sending the system record happen even if no waiting request
// matches.
int GcAuthRecvAccountInfo(const void *record, void *param) {
    auto *ac = static_cast<AuthConn *>(param);
    GcRecordReader r(record);
    GcTrans *t = ReadTrans(&r);
    uint32_t territory = r.U32();
    uint32_t value = r.U32();
    uint64_t flags1 = r.U64();
    uint64_t flags2 = r.U64();
    uint8_t accountId[16], characterId[16];
    r.Bytes(accountId, 16);
    r.Bytes(characterId, 16);
    uint32_t type = r.U32();
    const uint8_t *items;
    uint32_t itemBytes = ReadVar(r, 200, &items);
    uint32_t byteValue = r.U32();
    uint32_t renames = r.U32();
    if (t && t->m_state == GC_TRANS_STATE_WAITING) {
        uint32_t code = t->m_code & ~GC_TRANS_STATE_CHANGED;
        if (code == GC_TRANS_LOGIN) {
            auto *login = static_cast<GcTransLogin *>(t);
            GcLoginResult &res = login->m_result;
            res.territory = territory;
            res.accountValue2 = value;
            res.flags1 = flags1;
            res.flags2 = flags2;
            memcpy(res.accountId, accountId, 16);
            memcpy(res.characterId, characterId, 16);
            res.accountType = type;
            res.byteValue = byteValue;
            res.renameCount = renames;
            // The slot is 200 bytes, so at most 50 items; a trailing partial word is dropped by
            // the division.
            login->m_itemCount = itemBytes / 4;
            for (uint32_t i = 0; i < login->m_itemCount; ++i) {
                GcRecordReader ir(items + 4 * i);
                login->m_items[i] = ir.U32();
            }
        } else if (code == GC_TRANS_CREATE_ACCOUNT) {
            auto *create = static_cast<GcTransCreateAccount *>(t);
            create->m_result.flags1 = flags1;
            create->m_result.flags2 = flags2;
        } else if (code == GC_TRANS_SELECT_CHARACTER) {
            memcpy(static_cast<GcTransSelectCharacter *>(t)->m_result.characterId, characterId, 16);
        }
    }
    // Sent once per connection, whereas the measurement behind it is made once per process and
    // kept in the static buffer.
    if (!(ac->flags & FLAG_SYSINFO_SENT)) {
        ac->flags |= FLAG_SYSINFO_SENT;
        static uint8_t sysinfo[SYSINFO_RECORD_BYTES];
        static bool measured = false;
        if (!measured) {
            SysInfoRecord rec;
            SysInfoGet(&rec);
            SysInfoWrite(rec, sysinfo);
            measured = true;
        }
        uint8_t machineId[16];
        GcAuthGetMachineId(machineId);
        uintptr_t msg[] = {15, SYSINFO_RECORD_BYTES, MemWordOf(sysinfo), MemWordOf(machineId)};
        SendDwords(ac, msg, 4);
    }
    // From here on, Closed reports the loss of this connection unless GcAuthLogout clears the flag
    // first.
    ac->flags |= FLAG_LOGGED_IN;
    return 1;
}

// Stores one account message. Going over the limit returns 0, which refuses the record, so the
// list cannot grow without bound.
int GcAuthRecvAccountMessage(const void *record, void *) {
    GcRecordReader r(record);
    uint32_t id = r.U32();
    if (GcAcct().messages.Count() >= GC_ACCOUNT_MESSAGES_MAX) {
        LogMsg(2, u"Login server sent more than %u account messages; connection dropped", GC_ACCOUNT_MESSAGES_MAX);
        return 0;
    }
    GcAccountMessage *m = GcAcct().messages.New();
    memset(m, 0, sizeof(*m));
    m->value = r.U32();
    m->time = OsTimeFromPacked(r.U32());
    r.Bytes(m->id, 16);
    r.Text(m->name, GC_NAME_CHARS, GC_NAME_CHARS);
    r.Text(m->name2, GC_NAME_CHARS, GC_NAME_CHARS);
    r.Text(m->text, 256, 256);
    // Id 18 is announced at once by its 16-byte id. Messages under another id are just stored, and
    // GcAuthRecvMessageCount announces how many there are.
    if (id == 18)
        GcPost(GC_MSG_ACCOUNT_MESSAGE, m->id, 16);
    return 1;
}

int GcAuthRecvMessageCount(const void *record, void *) {
    GcRecordReader r(record);
    r.U32();
    uint32_t value = r.U32();
    // A nonzero value is posted as a notice with the same 2056-byte layout as GcRecvNotice,
    // holding just its first word. Zero announces the stored messages, or nothing if there are
    // none.
    if (value) {
        static uint8_t out[2056];
        memset(out, 0, sizeof(out));
        memcpy(out, &value, 4);
        GcPost(GC_MSG_NOTICE, out, sizeof(out));
    } else if (uint32_t count = GcAcct().messages.Count()) {
        GcPost(GC_MSG_ACCOUNT_MESSAGES, &count, sizeof(count));
    }
    return 1;
}

int GcAuthRecvContent(const void *record, void *) {
    GcRecordReader r(record);
    GcTrans *t = ReadTrans(&r);
    if (!t || t->m_state != GC_TRANS_STATE_WAITING || t->m_code != GC_TRANS_ACCOUNT_CONTENT)
        return 1;
    auto *content = static_cast<GcTransAccountContent *>(t);
    content->m_result.value = r.U32();
    const uint8_t *pairs;
    uint32_t bytes = ReadVar(r, 32, &pairs);
    content->m_result.pairCount = bytes / 4;
    for (uint32_t i = 0; i < bytes / 4; ++i) {
        // Each four bytes hold two little-endian 16-bit numbers: 34 12 78 56 becomes 0x1234 and
        // 0x5678. The 32-byte slot gives at most eight pairs.
        content->m_result.pairs[i][0] = uint32_t(pairs[4 * i] | pairs[4 * i + 1] << 8);
        content->m_result.pairs[i][1] = uint32_t(pairs[4 * i + 2] | pairs[4 * i + 3] << 8);
    }
    t->m_state = GC_TRANS_STATE_DONE;
    return 1;
}

int GcAuthRecvDistrict(const void *record, void *) {
    GcRecordReader r(record);
    GcTrans *t = ReadTrans(&r);
    if (!t || t->m_code != GC_TRANS_DISTRICT_COUNTS)
        return 1;
    auto *district = static_cast<GcTransDistrictCounts *>(t);
    uint32_t count = r.U32();
    // Bounds the pairs read from the record; the same number is the limit for the type index
    // below.
    if (count > 11)
        count = 11;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t type = r.U32() & 0xFF;
        uint32_t n = r.U32() & 0xFF;
        // A type of 11 or more has no place in counts, but its number is still added to the total.
        if (type < 11)
            district->m_result.counts[type] = n;
        district->m_result.total += n;
    }
    t->m_state = GC_TRANS_STATE_DONE;
    return 1;
}

int GcAuthRecvCatalogueItem(const void *record, void *) {
    GcRecordReader r(record);
    GcTrans *t = ReadTrans(&r);
    if (!t || t->m_state != GC_TRANS_STATE_WAITING || t->m_code != GC_TRANS_STORE_CATALOGUE)
        return 1;
    GcCatalogueResult &res = static_cast<GcTransStoreCatalogue *>(t)->m_result;
    // A full catalogue ends the request with an error. Further items are then ignored, because the
    // request is no longer waiting.
    if (res.itemCount >= GC_CATALOGUE_MAX) {
        t->m_error = GC_ERROR_CATALOGUE_FULL;
        t->m_state = GC_TRANS_STATE_DONE;
        return 1;
    }
    uint32_t i = res.itemCount++;
    res.items[i] = r.U32();
    // Values are stored by column: item i has its twelve values spread over blocks[b][f][i]. The
    // bits are copied, not converted as integers.
    for (uint32_t b = 0; b < 3; ++b) {
        for (uint32_t f = 0; f < 4; ++f) {
            uint32_t bits = r.U32();
            memcpy(&res.blocks[b][f][i], &bits, 4);
        }
    }
    return 1;
}

// Closes the list that GcAuthRecvCatalogueItem builds up. If that list overflowed, the request is
// already done and its error is kept.
int GcAuthRecvCatalogueEnd(const void *record, void *) {
    GcRecordReader r(record);
    GcTrans *t = ReadTrans(&r);
    if (!t || t->m_state != GC_TRANS_STATE_WAITING || t->m_code != GC_TRANS_STORE_CATALOGUE)
        return 1;
    GcCatalogueResult &res = static_cast<GcTransStoreCatalogue *>(t)->m_result;
    res.values[0] = r.U32();
    res.values[1] = r.U32();
    t->m_state = GC_TRANS_STATE_DONE;
    return 1;
}

// Stores the value but leaves the request waiting; this reply does not finish it.
int GcAuthRecvAccountValue(const void *record, void *) {
    GcRecordReader r(record);
    GcTrans *t = ReadTrans(&r);
    if (t && t->m_state == GC_TRANS_STATE_WAITING && t->m_code == GC_TRANS_ACCOUNT_VALUE)
        static_cast<GcTransSimple *>(t)->m_result.value = r.U32();
    return 1;
}

int GcAuthRecvStateValue(const void *record, void *) {
    GcRecordReader r(record);
    r.U32();
    GcLoginResult *res = WaitingLogin(r.U32());
    uint32_t value = r.U32();
    if (!res)
        return 1;
    res->stateValue = value;
    GcAcct().stateValue = value;
    GcPost(GC_MSG_ACCOUNT_STATE_VALUE, &value, sizeof(value));
    return 1;
}

// Replaces the account's stored data instead of appending, and clears the earlier error. Data for
// a login that is no longer waiting leaves the account as it was.
int GcAuthRecvAuthData(const void *record, void *) {
    GcRecordReader r(record);
    r.U32();
    if (!WaitingLogin(r.U32()))
        return 1;
    const uint8_t *data;
    uint32_t bytes = ReadVar(r, GC_AUTH_DATA_MAX, &data);
    GcAccount &a = GcAcct();
    a.authData.SetCount(0);
    a.authData.AddRange(data, bytes);
    a.authDataError = 0;
    return 1;
}

// Collects a file sent in chunks of up to 4096 bytes. A chunk with a zero count marks the end and
// hands the buffer to MotdFinish.
int GcAuthRecvMotd(const void *record, void *param) {
    auto *ac = static_cast<AuthConn *>(param);
    GcRecordReader r(record);
    r.U32();
    const uint8_t *data;
    uint32_t bytes = ReadVar(r, 4096, &data);
    if (bytes) {
        // After an overflow the collected bytes are dropped and later chunks are skipped, but the
        // end marker must still arrive to reset the state.
        if (ac->motdOverflow || ac->motd.Count() + bytes > MOTD_MAX_BUFFER) {
            ac->motdOverflow = true;
            ac->motd.SetCount(0);
            return 1;
        }
        ac->motd.AddRange(data, bytes);
        return 1;
    }
    MotdFinish(ac);
    return 1;
}

int GcAuthRecvAccountUpdate(const void *record, void *) {
    GcRecordReader r(record);
    r.U32();
    r.U32();
    GcAccount &a = GcAcct();
    // The received copies start equal to the working flags, so both reflect this update.
    a.flags1Received = a.flags1 = r.U64();
    a.flags2Received = a.flags2 = r.U64();
    const uint8_t *items;
    uint32_t bytes = ReadVar(r, 200, &items);
    // The update carries the full list, up to 200 / 4 = 50 items, so the old one is emptied first.
    // Sorting is done before the event is posted, so its receivers see the sorted list.
    a.items.SetCount(0);
    for (uint32_t i = 0; i < bytes / 4; ++i) {
        GcRecordReader ir(items + 4 * i);
        a.items.Add(ir.U32());
    }
    GcAcctSortItems();
    GcPost(GC_MSG_ACCOUNT_UPDATE, nullptr, 0);
    return 1;
}

int GcAuthRecvFinishWithValues(const void *record, void *) {
    GcRecordReader r(record);
    r.U32();
    uint32_t transId = r.U32();
    uint32_t v1 = r.U32(), v2 = r.U32();
    uint32_t error = r.U32();
    GcTransLogin *login = nullptr;
    // The values must be stored before GcTransFinish ends the request, since WaitingLogin matches
    // just a waiting one.
    if (WaitingLogin(transId, &login)) {
        login->m_result.eulaVersion = v1;
        login->m_result.finishValue = v2;
    }
    GcTransFinish(transId, error);
    return 1;
}

// Marks that the login needs card values and copies as many cells as the result holds. The request
// stays waiting.
int GcAuthRecvLoginFlag(const void *record, void *) {
    GcRecordReader r(record);
    r.U32();
    GcLoginResult *res = WaitingLogin(r.U32());
    if (res) {
        res->matrixCardRequested = 1;
        for (uint32_t &v : res->matrixCardCells)
            v = r.U32();
    }
    return 1;
}

// The store request of that id when it waits and is of one of the codes.
GcTransStore *WaitingStore(uint32_t transId, std::initializer_list<uint32_t> codes) {
    GcTrans *t = GcTransFind(transId);
    if (!t || t->m_state != GC_TRANS_STATE_WAITING)
        return nullptr;
    for (uint32_t code : codes) {
        if (t->m_code == code)
            return static_cast<GcTransStore *>(t);
    }
    return nullptr;
}

int GcAuthRecvStoreValue(const void *record, void *) {
    GcRecordReader r(record);
    r.U32();
    GcTransStore *t = WaitingStore(r.U32(), {GC_TRANS_STORE_CREATE_ACCOUNT, GC_TRANS_STORE_PAYMENT_LOGIN,
                                             GC_TRANS_STORE_PURCHASE});
    if (t)
        t->m_result.value.value = r.U32();
    return 1;
}

// Fills the amounts of a purchase, phone payment or price quote. The result is chosen by the
// request's code, and a quote drops the second word.
int GcAuthRecvStoreAmounts(const void *record, void *) {
    GcRecordReader r(record);
    r.U32();
    GcTransStore *t = WaitingStore(r.U32(), {GC_TRANS_STORE_PURCHASE, GC_TRANS_STORE_PHONE_PAYMENT,
                                             GC_TRANS_STORE_PRICE_QUOTE});
    if (!t)
        return 1;
    // Reads inside braces run from left to right, so v keeps the order of the record.
    uint32_t v[3] = {r.U32(), r.U32(), r.U32()};
    float floats[5];
    for (float &f : floats) {
        uint32_t bits = r.U32();
        memcpy(&f, &bits, 4);
    }
    // The third amount is kept with its sign reversed: 2.5 in the record is stored as -2.5.
    floats[2] = -floats[2];
    if (t->m_code == GC_TRANS_STORE_PRICE_QUOTE) {
        t->m_result.quote.value1 = v[0];
        t->m_result.quote.value3 = v[2];
        memcpy(t->m_result.quote.floats, floats, sizeof(floats));
    } else {
        t->m_result.purchase.value1 = v[0];
        t->m_result.purchase.value3 = v[2];
        t->m_result.purchase.value2 = v[1];
        memcpy(t->m_result.purchase.floats, floats, sizeof(floats));
    }
    return 1;
}

int GcAuthRecvPriceArrays(const void *record, void *) {
    GcRecordReader r(record);
    r.U32();
    GcTransStore *t = WaitingStore(r.U32(), {GC_TRANS_STORE_PRICE_QUOTE});
    // Both counts and both 64-byte slots are read before anything is judged, so unequal counts
    // refuse the record even when no quote is waiting.
    uint32_t first = r.U32();
    const uint8_t *list1 = r.Skip(64);
    uint32_t second = r.U32();
    const uint8_t *list2 = r.Skip(64);
    // Unequal lists cannot be paired: the reply is refused.
    if (first != second)
        return 0;
    if (t) {
        GcPriceQuoteResult &q = t->m_result.quote;
        // A slot holds 64 / 4 = 16 words, so a larger count is cut to 16.
        q.count = first < 16 ? first : 16;
        for (uint32_t i = 0; i < q.count; ++i) {
            GcRecordReader a(list1 + 4 * i), b(list2 + 4 * i);
            q.list1[i] = a.U32();
            q.list2[i] = b.U32();
        }
    }
    return 1;
}

int GcAuthRecvPhoneQuote(const void *record, void *) {
    GcRecordReader r(record);
    r.U32();
    GcTransStore *t = WaitingStore(r.U32(), {GC_TRANS_STORE_PHONE_QUOTE});
    if (!t)
        return 1;
    GcPhoneQuoteResult &q = t->m_result.phone;
    q.value = r.U32();
    uint32_t bits = r.U32();
    memcpy(&q.amount, &bits, 4);
    r.Text(q.text4, 4, 4);
    r.Text(q.text20, 20, 20);
    r.Text(q.text16, 16, 16);
    return 1;
}

// ---- Connection procedure ----

bool GcAuthProc(uint32_t code, ExeSocket *sock, uint32_t value, const void *data, void **slot) {
    auto *ac = static_cast<AuthConn *>(*slot);
    switch (code) {
    case GC_PROC_CONNECT_FAILED:
        GcConnForgetLastAddress();
        return true;
    case GC_PROC_OPENED: {
        // A new socket is refused while a connection is current. Others still in handshake do not
        // block it.
        if (s_current)
            return false;
        const auto *rec = static_cast<const GcConnectedRecord *>(data);
        ac = new AuthConn;
        ac->connId = rec->connId;
        ac->sock = sock;
        ac->flags = FLAG_HANDSHAKE;
        ac->challenge = 0;
        ac->motdOverflow = false;
        ++s_handshakes;
        uint32_t paramBytes = 0;
        const void *params = MsgGetKeyParams(&paramBytes);
        ac->conn = MsgConnCreate(sock, GC_AUTH_PROTOCOL, KeyDone, paramBytes, params, sizeof(rec->random),
                                 rec->random);
        *slot = ac;
        // Entered together with its timer, so KeyingEnd can undo both.
        s_keying[ac->connId] = ac;
        EventTimerAdd(float(GC_HANDSHAKE_SECONDS), HandshakeTimeout, ac->connId);
        GcConnStoreLastAddress(rec->addr);
        return true;
    }
    case GC_PROC_CLOSED:
        if (ac) {
            // Must run before the AuthConn is deleted, as s_keying holds a pointer to it.
            KeyingEnd(ac);
            Closed(ac, true);
        }
        return true;
    case GC_PROC_DESTROY:
        if (ac) {
            KeyingEnd(ac);
            Closed(ac, false);
            if (ac->conn)
                MsgConnDestroy(ac->conn, false, 0);
            delete ac;
            *slot = nullptr;
        }
        return true;
    case GC_PROC_DATA: {
        if (!ac)
            return false;
        // ac is passed along as the param that KeyDone and the receive procedures cast back to
        // AuthConn.
        if (MsgConnReceive(ac->conn, data, value, ac))
            return true;
        LogMsg(2, u"Login server connection dropped: its bytes could not be read");
        // Updates the state at once, so the lost login is reported here. The later close and
        // destroy find the flags already cleared.
        Closed(ac, true);
        return false;
    }
    default:
        ErrAssert("No valid case for switch variable 'code'", __FILE__, __LINE__);
    }
}

// ---- Module ----

void GcAuthRegister() {
    MsgChannelRegister(GC_AUTH_PROTOCOL, 0, g_gcAuthSendDefs, GC_AUTH_SEND_COUNT, g_gcAuthRecvDefs,
                       GC_AUTH_RECV_COUNT);
}

void GcAuthUnregister() {
    MsgChannelUnregister(GC_AUTH_PROTOCOL, 0);
}

// Returns 0 and fills connId when connected. Otherwise connId is left untouched and the result is
// pending, or the connection layer's own status, which must not be zero here.
int GcAuthConnGetStatus(uint32_t *connId) {
    if (s_current) {
        *connId = s_current->connId;
        return 0;
    }
    if (s_handshakes)
        return GC_STATUS_PENDING;
    int status = GcConnGetStatus();
    ASSERT(status);
    return status;
}

bool GcAuthConnIsLoggedIn() {
    return s_current && (s_current->flags & FLAG_LOGGED_IN);
}

// Sends message 13 but leaves the connection current, so keep-alives go on. With the flag cleared,
// a later close is not reported as a lost login.
void GcAuthLogout() {
    if (!s_current)
        return;
    uintptr_t msg[] = {13, 0};
    SendDwords(s_current, msg, 2);
    s_current->flags &= ~FLAG_LOGGED_IN;
}

// False means there is no current connection and nothing was sent. The message is not flushed
// here.
bool GcAuthSend(const uintptr_t *dwords, uint32_t count) {
    if (!s_current)
        return false;
    SendDwords(s_current, dwords, count);
    return true;
}

bool GcAuthIsConnected() {
    return s_current != nullptr;
}

uint32_t GcAuthGetChallenge() {
    return s_current ? s_current->challenge : 0;
}

// Value from the latest hello; it is kept after the connection closes, unlike the challenge.
uint32_t GcAuthGetLoginForm() {
    return s_loginForm;
}

// Works the id out once per process and then serves the cached copy. The stored record is 24
// bytes: the id, a change count at 16 and a hash of the computer name at 20.
void GcAuthGetMachineId(uint8_t id[16]) {
    if (!s_machineIdReady) {
        s_machineIdReady = true;
        char16_t computer[256];
        GetComputerName(computer, 256);
        uint32_t hash = StrHashI(computer);
        TArray<uint8_t> rec;
        uint32_t uses = 0;
        if (GcStoreRead(GC_STORE_FILE_NET, GC_STORE_STREAM_MACHINE_ID, &rec) && rec.Count() >= 24) {
            GcRecordReader r(rec.Ptr() + 16);
            uses = r.U32();
            uint32_t storedHash = r.U32();
            // A changed computer name makes a new id until the count passes 2. The first id is
            // stored with count 1, two renames raise it to 3, and from then on the id is kept
            // whatever the name.
            if (storedHash == hash || uses > 2) {
                memcpy(s_machineId, rec.Ptr(), 16);
                memcpy(id, s_machineId, 16);
                return;
            }
        }
        // On failure the zero id is used for the rest of the process, since the ready mark is
        // already set, but it is not written to the store.
        if (!CoCreateGuid(s_machineId)) {
            memset(s_machineId, 0, 16);
            memcpy(id, s_machineId, 16);
            return;
        }
        uint8_t out[24];
        memcpy(out, s_machineId, 16);
        for (int i = 0; i < 4; ++i) {
            out[16 + i] = uint8_t((uses + 1) >> (8 * i));
            out[20 + i] = uint8_t(hash >> (8 * i));
        }
        GcStoreWrite(GC_STORE_FILE_NET, GC_STORE_STREAM_MACHINE_ID, out, sizeof(out));
    }
    memcpy(id, s_machineId, 16);
}

// Just marks the CRC as due; the file itself is read when a hello makes a connection current.
void GcAuthMotdOpen() {
    s_motdOpen = true;
    s_motdCrc = 0;
}

void GcAuthMotdClose() {
    s_motdOpen = false;
}
