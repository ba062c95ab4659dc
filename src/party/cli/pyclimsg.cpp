/*
 * Describes the party messages to the message layer and sends the client ones. Each message has a
 * constant array holding its id and then its field descriptors; the two definition tables collect
 * these arrays, and the receive table also pairs each one with a handler. PartyCliMsgRegister
 * hands both tables to the channel once, guarded by a flag that PartyCliMsgForgetRegistration
 * clears so that a new channel can be filled again. Outgoing messages go through PartyCliSend,
 * which passes the values on to the game connection.
 */
#include "party/cli/pyclimsg.h"

#include "base/rtl/rtllog.h"
#include "net/cli/gcapi.h"
#include "net/msg/msgconn.h"
#include "party/cli/pycliparty.h"
#include "party/cli/pycliguide.h"
#include "party/cli/pyclisearch.h"

namespace {

// For the integer kinds the last argument is the width in bytes. Handlers still read each integer
// from a 4 byte slot, so a U8 or U16 field moves the next offset in the record by 4.
#define U32 MSG_FIELD(MSG_FIELD_INTEGER, 0, 4)
#define U16 MSG_FIELD(MSG_FIELD_INTEGER, 0, 2)
#define U8 MSG_FIELD(MSG_FIELD_INTEGER, 0, 1)
#define TXT(n) MSG_FIELD(MSG_FIELD_STRING, 1, n)
#define ID16 MSG_FIELD(MSG_FIELD_DATA, 0, 16)
// Expands to two descriptors, a count and its data, so one use adds two entries to the array and
// to the length that SEND or RECV computes.
#define U16LIST(n) MSG_FIELD(MSG_FIELD_VAR_COUNT, 1, n), MSG_FIELD(MSG_FIELD_VAR_DATA, 0, 0)
#define ARRAY(n) MSG_FIELD(MSG_FIELD_STRUCT, 0, n)

// Server messages.
const uint32_t r440[] = {440, U16, U8};
const uint32_t r441[] = {441, U8, U8, TXT(32), U32, U8, U32};
const uint32_t r442[] = {442};
const uint32_t r443[] = {443, U8, U8, TXT(32), U32, U8, U32};
const uint32_t r444[] = {444};
const uint32_t r445[] = {445, U8};
const uint32_t r446[] = {446, U8};
const uint32_t r447[] = {447};
const uint32_t r448[] = {448};
const uint32_t r449[] = {449, U16, U8, TXT(122)};
const uint32_t r450[] = {450, U8};
const uint32_t r451[] = {451, U32};
const uint32_t r452[] = {452, U8};
// PartyCliRecvHenchmanAdd depends on this order. The id is at 0, the two U16 slots at 4 and 8, the
// name at 12, and its 20 characters take 40 bytes, which puts the last two values at 52 and 56.
const uint32_t r453[] = {453, U16, U16, TXT(20), U8, U8};
const uint32_t r454[] = {454, U16, U16};
const uint32_t r455[] = {455, U16};
const uint32_t r456[] = {456, U16, U16, U16, U8, U8};
// PartyCliRecvHeroRemove takes the agent from the third field, at offset 12, and skips the second
// one.
const uint32_t r457[] = {457, U16, U16, U16};
const uint32_t r458[] = {458, U16};
const uint32_t r459[] = {459, U16};
const uint32_t r460[] = {460, U16};
const uint32_t r461[] = {461, U16};
const uint32_t r462[] = {462, U16};
const uint32_t r463[] = {463, U16};
const uint32_t r464[] = {464, U8};
const uint32_t r465[] = {465, U16, U16, U8};
const uint32_t r466[] = {466, U16, U16};
const uint32_t r467[] = {467, U16, U16};
const uint32_t r468[] = {468, U16, U16};
const uint32_t r469[] = {469, U16, U16};
const uint32_t r470[] = {470, U16, U16};
const uint32_t r471[] = {471, U16, U16, U8};
const uint32_t r472[] = {472, U16};
const uint32_t r473[] = {473, U16};
const uint32_t r474[] = {474, TXT(122)};
const uint32_t r475[] = {475};
const uint32_t r476[] = {476, U8};
const uint32_t r477[] = {477, U16LIST(16), ARRAY(16), U32, U32, U32};
const uint32_t r478[] = {478};
const uint32_t r479[] = {479, U8, U8, TXT(122)};
const uint32_t r480[] = {480, U16, U8};
const uint32_t r481[] = {481, U16, U16};
const uint32_t r482[] = {482, U16, U16};
const uint32_t r483[] = {483, U16, U16, U8, U8, U8, U8, U8, TXT(32), TXT(20), U8, U8, U8, U32};
const uint32_t r484[] = {484, U16};
const uint32_t r485[] = {485, U16};
const uint32_t r486[] = {486, U16, U8, U8};
const uint32_t r488[] = {488, U16, U8, U8};
const uint32_t r489[] = {489, U8};
const uint32_t r490[] = {490, TXT(122)};
const uint32_t r491[] = {491, U8};
const uint32_t r492[] = {492, U8};

// Client messages.
const uint32_t s160[] = {160};
const uint32_t s161[] = {161};
const uint32_t s162[] = {162};
const uint32_t s163[] = {163, U8};
const uint32_t s164[] = {164, U16};
const uint32_t s165[] = {165, U16};
const uint32_t s166[] = {166, U16};
const uint32_t s167[] = {167, U16};
const uint32_t s168[] = {168, U16};
const uint32_t s169[] = {169, TXT(20)};
const uint32_t s170[] = {170};
const uint32_t s171[] = {171};
const uint32_t s172[] = {172, U8, TXT(64)};
const uint32_t s173[] = {173, U8};
const uint32_t s174[] = {174, U16, U32, U8};
const uint32_t s175[] = {175};
const uint32_t s176[] = {176, U16};
const uint32_t s177[] = {177, U16};
const uint32_t s178[] = {178, U8, TXT(32), U16};
const uint32_t s179[] = {179};
const uint32_t s180[] = {180, U16};
const uint32_t s181[] = {181, U16};
const uint32_t s182[] = {182, U8};
const uint32_t s183[] = {183, U8};
const uint32_t s184[] = {184, ID16, U8};
const uint32_t s185[] = {185, U16, U8, U16, U8, U8};
const uint32_t s186[] = {186, U8};

// True from the first registration until the channel is reported dropped.
bool s_registered;

}  // namespace

// The length counts the id as well as the fields: s174 has three fields and gives 4. The argument
// must be the array itself, since sizeof on a pointer would give a wrong length without an error.
#define SEND(a) {a, uint32_t(sizeof(a) / sizeof(a[0]))}
#define RECV(a, f) {a, uint32_t(sizeof(a) / sizeof(a[0])), f}

// Rows run in id order from 160, so a row's index is its id minus 160. An initializer shorter than
// PARTY_MSG_SEND_COUNT would still compile and leave zeroed rows at the end.
const MsgSendDef g_partySendDefs[PARTY_MSG_SEND_COUNT] = {
    SEND(s160), SEND(s161), SEND(s162), SEND(s163), SEND(s164), SEND(s165), SEND(s166),
    SEND(s167), SEND(s168), SEND(s169), SEND(s170), SEND(s171), SEND(s172), SEND(s173),
    SEND(s174), SEND(s175), SEND(s176), SEND(s177), SEND(s178), SEND(s179), SEND(s180),
    SEND(s181), SEND(s182), SEND(s183), SEND(s184), SEND(s185), SEND(s186),
};

// Id 487 has no row, so index and id minus 440 agree up to 486 (index 46) and differ by one from
// 488 (index 47). Handlers that serve several ids tell them apart by the id at offset 0.
// PartyCliRecvInviteRemove uses it as a table index, so it must be paired with 460 to 463 and no
// other id.
const MsgRecvDef g_partyRecvDefs[PARTY_MSG_RECV_COUNT] = {
    RECV(r440, PartyCliRecvParty),     RECV(r441, PartyCliRecvGuide),
    RECV(r442, PartyCliRecvGuide),                RECV(r443, PartyCliRecvGuide),
    RECV(r444, PartyCliRecvGuide),                RECV(r445, PartyCliRecvGuide),
    RECV(r446, PartyCliRecvGuide),                RECV(r447, PartyCliRecvGuide),
    RECV(r448, PartyCliRecvGuide),                RECV(r449, PartyCliRecvGuide),
    RECV(r450, PartyCliRecvGuide),                RECV(r451, PartyCliRecvGuide),
    RECV(r452, PartyCliRecvMode),      RECV(r453, PartyCliRecvHenchmanAdd),
    RECV(r454, PartyCliRecvHenchmanRemove), RECV(r455, PartyCliRecvHenchmenClear),
    RECV(r456, PartyCliRecvHeroAdd),   RECV(r457, PartyCliRecvHeroRemove),
    RECV(r458, PartyCliRecvInvite),    RECV(r459, PartyCliRecvInvite),
    RECV(r460, PartyCliRecvInviteRemove), RECV(r461, PartyCliRecvInviteRemove),
    RECV(r462, PartyCliRecvInviteRemove), RECV(r463, PartyCliRecvInviteRemove),
    RECV(r464, PartyCliRecvLeader),    RECV(r465, PartyCliRecvPlayerAdd),
    RECV(r466, PartyCliRecvPlayerFlag), RECV(r467, PartyCliRecvPlayerFlag),
    RECV(r468, PartyCliRecvPlayerFlag), RECV(r469, PartyCliRecvPlayerFlag),
    RECV(r470, PartyCliRecvPlayerRemove), RECV(r471, PartyCliRecvPlayerFlag),
    RECV(r472, PartyCliRecvBuildStart), RECV(r473, PartyCliRecvBuildCommit),
    RECV(r474, PartyCliRecvGuide),                RECV(r475, PartyCliRecvObserve),
    RECV(r476, PartyCliRecvGuide),                RECV(r477, PartyCliRecvGuide),
    RECV(r478, PartyCliRecvGuide),                RECV(r479, PartyCliRecvGuide),
    RECV(r480, PartyCliRecvValue),     RECV(r481, PartyCliRecvSearch),
    RECV(r482, PartyCliRecvSearch),                RECV(r483, PartyCliRecvSearch),
    RECV(r484, PartyCliRecvSearch),                RECV(r485, PartyCliRecvSearch),
    RECV(r486, PartyCliRecvSearch),                RECV(r488, PartyCliRecvSearch),
    RECV(r489, PartyCliRecvGuide),                RECV(r490, PartyCliRecvGuide),
    RECV(r491, PartyCliRecvGuide),                RECV(r492, PartyCliRecvGuide),
};

void PartyCliMsgRegister() {
    if (s_registered)
        return;
    // Set before the call, so a nested call during registration would return at once.
    s_registered = true;
    MsgChannelRegister(PARTY_MSG_PROTOCOL, 0, g_partySendDefs, PARTY_MSG_SEND_COUNT, g_partyRecvDefs,
                       PARTY_MSG_RECV_COUNT);
}

// Changes the flag alone; the tables reach a channel again at the next PartyCliMsgRegister.
void PartyCliMsgForgetRegistration() {
    s_registered = false;
}

// The count includes the id, so dwords must hold at least one element; the failure path reads
// dwords[0] for the log.
bool PartyCliSend(const uintptr_t *dwords, uint32_t count) {
    if (GcSendDwords(dwords, count))
        return true;
    // The cast matches %u, because uintptr_t is wider than 32 bits on 64-bit platforms.
    LogMsgA(1, "Party message %u not sent: no game connection", uint32_t(dwords[0]));
    return false;
}
