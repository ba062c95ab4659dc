/*
 * Describes the guild messages as field tables and ties them to the game server's channel. Each
 * array lists a message id and its fields in wire order; the send and receive lists gather the
 * arrays, and the receive list names GuildCliRecv as the handler for every server message.
 * GuildCliMsgRegister hands both lists to the channel once, and GuildCliSend passes client
 * messages to the game connection.
 */
#include "guild/cli/guclimsg.h"

#include "base/rtl/rtllog.h"
#include "guild/cli/gucliapi.h"
#include "net/cli/gcapi.h"
#include "net/msg/msgconn.h"

namespace {

#define U32 MSG_FIELD(MSG_FIELD_INTEGER, 0, 4)
#define U16 MSG_FIELD(MSG_FIELD_INTEGER, 0, 2)
#define U8 MSG_FIELD(MSG_FIELD_INTEGER, 0, 1)
// n counts the terminator: a text sent in a TXT(20) keeps 19 characters.
#define TXT(n) MSG_FIELD(MSG_FIELD_STRING, 1, n)
#define ID16 MSG_FIELD(MSG_FIELD_DATA, 0, 16)
// Seven fields, of which only the sixth is two bytes wide; a value such as 600 fits nowhere else.
#define CAPE U8, U8, U8, U8, U8, U16, U8

// Server messages.
const uint32_t r281[] = {281, U16, ID16, U8, U32};
const uint32_t r282[] = {282, ID16};
const uint32_t r283[] = {283, U16, ID16, U8};
const uint32_t r284[] = {284};
const uint32_t r285[] = {285, U16, U8, U8, U32, TXT(32), TXT(6), CAPE};
const uint32_t r286[] = {286, U32, U8};
const uint32_t r287[] = {287};
const uint32_t r288[] = {288, U8};
const uint32_t r289[] = {289, U16, U32};
const uint32_t r290[] = {290, U32, TXT(64)};
const uint32_t r291[] = {291, U16, ID16, TXT(32), TXT(6), U8, CAPE, U8, U32, U8};
// Matches 291 up to the level, then has one more byte before the cape and three more words before
// the last byte.
const uint32_t r292[] = {292, U16, ID16, TXT(32), TXT(6), U8, U8, CAPE, U8, U32, U32, U32, U32, U8};
const uint32_t r293[] = {293, U16, U8, U32};
const uint32_t r294[] = {294, ID16, TXT(32), TXT(6), TXT(20), U32, U32, U8};
const uint32_t r295[] = {295, ID16, U8};
const uint32_t r296[] = {296, U16, U32};
const uint32_t r297[] = {297, U16, U8};
const uint32_t r298[] = {298, TXT(20), TXT(20), TXT(20), TXT(64), U32, U32, U32, U32, U8};
const uint32_t r299[] = {299, TXT(20)};
const uint32_t r300[] = {300, TXT(20)};
const uint32_t r301[] = {301, TXT(20)};
const uint32_t r302[] = {302, U32, TXT(64)};
const uint32_t r303[] = {303, U32, U32};
const uint32_t r304[] = {304, U8};
const uint32_t r305[] = {305, U16};
const uint32_t r306[] = {306, TXT(256), TXT(20)};
const uint32_t r307[] = {307, U16, U32};
const uint32_t r308[] = {308};
const uint32_t r309[] = {309, U32, U8};
const uint32_t r310[] = {310, U32};
const uint32_t r311[] = {311};

// Client messages.
const uint32_t s187[] = {187, U32, TXT(20)};
const uint32_t s188[] = {188, U32, TXT(20)};
const uint32_t s189[] = {189, U32, TXT(32), U8};
const uint32_t s190[] = {190, U32, ID16, U8};
const uint32_t s191[] = {191, U32, ID16, U8};
const uint32_t s192[] = {192, U32, TXT(20)};
const uint32_t s193[] = {193, U32, U16};
const uint32_t s194[] = {194, U32, TXT(20)};
const uint32_t s195[] = {195, U32};
const uint32_t s196[] = {196, U32};
const uint32_t s197[] = {197, U32, TXT(20)};
const uint32_t s198[] = {198, U32, TXT(256)};
const uint32_t s199[] = {199, U32, U8, TXT(32)};

bool s_registered;

}  // namespace

// The count includes the id, so s187 gives 3. The argument must be the array itself, since sizeof
// a pointer would give a wrong count.
#define SEND(a) {a, uint32_t(sizeof(a) / sizeof(a[0]))}
#define RECV(a) {a, uint32_t(sizeof(a) / sizeof(a[0])), GuildCliRecv}

const MsgSendDef g_guildSendDefs[GUILD_MSG_SEND_COUNT] = {
    SEND(s187), SEND(s188), SEND(s189), SEND(s190), SEND(s191), SEND(s192), SEND(s193),
    SEND(s194), SEND(s195), SEND(s196), SEND(s197), SEND(s198), SEND(s199),
};

// GUILD_MSG_RECV_COUNT fixes the size: one entry too many does not compile, one too few leaves an
// empty entry at the end.
const MsgRecvDef g_guildRecvDefs[GUILD_MSG_RECV_COUNT] = {
    RECV(r281), RECV(r282), RECV(r283), RECV(r284), RECV(r285), RECV(r286), RECV(r287), RECV(r288),
    RECV(r289), RECV(r290), RECV(r291), RECV(r292), RECV(r293), RECV(r294), RECV(r295), RECV(r296),
    RECV(r297), RECV(r298), RECV(r299), RECV(r300), RECV(r301), RECV(r302), RECV(r303), RECV(r304),
    RECV(r305), RECV(r306), RECV(r307), RECV(r308), RECV(r309), RECV(r310), RECV(r311),
};

void GuildCliMsgRegister() {
    if (s_registered)
        return;
    s_registered = true;
    MsgChannelRegister(GUILD_MSG_PROTOCOL, 0, g_guildSendDefs, GUILD_MSG_SEND_COUNT, g_guildRecvDefs,
                       GUILD_MSG_RECV_COUNT);
}

// Clears just the flag and takes nothing off the channel, so call it only after the channel was
// dropped.
void GuildCliMsgForgetRegistration() {
    s_registered = false;
}

// The log line reads dwords[0], so the id must be in place even when the send fails.
bool GuildCliSend(const uintptr_t *dwords, uint32_t count) {
    if (GcSendDwords(dwords, count))
        return true;
    LogMsgA(1, "Guild message %u not sent: no game connection", uint32_t(dwords[0]));
    return false;
}
