/*
 * Posts coded chat texts to the UI and sends typed commands to the game server, remembering recent
 * ones in a ring. CommSendCommand stores a copy before it sends; the server's forward message
 * later names a slot, and RecvForward passes that slot's text to s_forward. CommMsgRegister hooks
 * both message tables into the channel.
 */
#include "comm/commcli.h"

#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlstr.h"
#include "char/cli/charcliplayer.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "net/cli/gcapi.h"
#include "net/msg/msgconn.h"

namespace {

#define U32 MSG_FIELD(MSG_FIELD_INTEGER, 0, 4)
#define TXT(n) MSG_FIELD(MSG_FIELD_STRING, 1, n)

const uint32_t s107[] = {COMM_MSG_SEND_COMMAND, U32, TXT(COMM_COMMAND_CHARS)};
const uint32_t r265[] = {COMM_MSG_RECV_FORWARD, U32};

// Each filled slot owns a string from StrDup, given back with MemFree. The index next is the slot
// the coming command takes, so it also points at the oldest text once the ring is full.
struct Ring {
    char16_t *slot[COMM_RING_SLOTS];
    uint32_t next;
};
Ring s_ring;
bool s_registered;
CommForwardProc s_forward = GcApiSendText;

struct ReplyText {
    uint32_t code;
    uint32_t textId;
};
// Searched from the front, so the order is free as long as no code appears twice. Two codes may
// share a text, as 2 and 118 do.
const ReplyText s_replyTexts[] = {
    {2, 1646},   {118, 1646}, {23, 501},   {28, 715},   {31, 1275},  {36, 499},  {37, 500},
    {44, 1268},  {52, 1922},  {53, 1920},  {54, 1921},  {55, 1918},  {65, 1924}, {91, 502},
    {117, 1919}, {123, 1294}, {231, 83574},
};

void FreeSlot(uint32_t i) {
    if (s_ring.slot[i]) {
        MemFree(s_ring.slot[i]);
        s_ring.slot[i] = nullptr;
    }
}

int RecvForward(const void *record, void *) {
    uint32_t slot;
    // The record begins with the message id, so the slot number sits at byte 4.
    memcpy(&slot, static_cast<const uint8_t *>(record) + 4, 4);
    if (slot >= COMM_RING_SLOTS) {
        LogMsgA(2, "Comm message %u dropped: ring slot %u", COMM_MSG_RECV_FORWARD, slot);
        return 1;
    }
    if (s_ring.slot[slot])
        s_forward(s_ring.slot[slot]);
    return 1;
}

}  // namespace

const MsgSendDef g_commSendDefs[1] = {{s107, 3}};
const MsgRecvDef g_commRecvDefs[1] = {{r265, 2, RecvForward}};

void CommPostCodedText(uint32_t channel, const char16_t *codedText) {
    ASSERTMSG(TextValidateCoded(codedText), "TextValidateCoded(codedText)");
    const char16_t *resolved =
        TextResolveParams(codedText, TEXT_PARAM_ID1, TEXT_PARAM_ID3, CharCliPlayerGetName);
    CommChatPost post = {channel, resolved};
    FrameBroadcastMsg(UI_MSG_CHAT_POST, &post, nullptr);
}

void CommSendCommand(const char16_t *text, uint32_t target) {
    char16_t field[COMM_COMMAND_CHARS];
    // The cut copy goes both to the ring and to the server, so a forwarded text matches the one
    // sent. A null text counts as an empty one.
    StrCopy(field, text ? text : u"", COMM_COMMAND_CHARS);
    uint32_t i = s_ring.next;
    FreeSlot(i);
    s_ring.slot[i] = StrDup(field);
    s_ring.next = (i + 1) % COMM_RING_SLOTS;

    MsgConn *conn = GcGetGameConn();
    // The text is already in the ring here, so a slot is used even when nothing is sent.
    if (!conn) {
        LogMsgA(1, "Comm: no game connection for a command");
        return;
    }
    uintptr_t msg[] = {COMM_MSG_SEND_COMMAND, target, reinterpret_cast<uintptr_t>(field)};
    MsgConnSendDwords(conn, msg, 3);
}

uint32_t CommGetReplyTextId(uint32_t code) {
    for (const ReplyText &r : s_replyTexts)
        if (r.code == code)
            return r.textId;
    return 0;
}

void CommReset() {
    s_ring.next = 0;
    for (uint32_t i = 0; i < COMM_RING_SLOTS; ++i)
        FreeSlot(i);
}

void CommShutdown() {
    for (uint32_t i = 0; i < COMM_RING_SLOTS; ++i)
        FreeSlot(i);
}

const char16_t *CommGetRingText(uint32_t slot) {
    return slot < COMM_RING_SLOTS ? s_ring.slot[slot] : nullptr;
}

void CommMsgRegister() {
    if (s_registered)
        return;
    s_registered = true;
    MsgChannelRegister(COMM_MSG_PROTOCOL, 0, g_commSendDefs, 1, g_commRecvDefs, 1);
}

void CommMsgForgetRegistration() {
    s_registered = false;
}

void CommSetForwardProc(CommForwardProc proc) {
    s_forward = proc ? proc : GcApiSendText;
}
