/*
 * Describes the messages exchanged with the login server and the game server as arrays of words:
 * the message number first, then the descriptors of its fields, built with the short macros below.
 * The tables at the end pair each array with its length, and the receive tables add the procedure
 * that is given the record. That procedure gets an untyped pointer, so the compiler cannot notice
 * an array and its reader drifting apart; change them together. The fuzz target registers the
 * login receive arrays as the server's send definitions, so an edit here changes both ends of that
 * test and its hand-built records must follow.
 */
#include "net/cli/gcauthtables.h"

// Dispatch procedures (gcauth.cpp, gcsrv.cpp).
int GcAuthRecvNone(const void *record, void *param);
int GcAuthRecvHello(const void *record, void *param);
int GcAuthRecvFinish(const void *record, void *param);
int GcAuthRecvText(const void *record, void *param);
int GcAuthRecvCharacter(const void *record, void *param);
int GcAuthRecvAddress(const void *record, void *param);
int GcAuthRecvPlay(const void *record, void *param);
int GcAuthRecvFriend(const void *record, void *param);
int GcAuthRecvNotice44(const void *record, void *param);
int GcAuthRecvNotice45(const void *record, void *param);
// Listed in both the login and the game receive tables, for r13 and gr14, so those two arrays must
// keep the same fields in the same order.
int GcRecvNotice(const void *record, void *param);
int GcAuthRecvAccountInfo(const void *record, void *param);
int GcAuthRecvAccountMessage(const void *record, void *param);
int GcAuthRecvMessageCount(const void *record, void *param);
int GcAuthRecvStateValue(const void *record, void *param);
int GcAuthRecvAuthData(const void *record, void *param);
int GcAuthRecvMotd(const void *record, void *param);
int GcAuthRecvAccountUpdate(const void *record, void *param);
int GcAuthRecvFinishWithValues(const void *record, void *param);
int GcAuthRecvLoginFlag(const void *record, void *param);
int GcAuthRecvPriceArrays(const void *record, void *param);
int GcAuthRecvContent(const void *record, void *param);
int GcAuthRecvDistrict(const void *record, void *param);
int GcAuthRecvAccountValue(const void *record, void *param);
int GcAuthRecvCatalogueItem(const void *record, void *param);
int GcAuthRecvCatalogueEnd(const void *record, void *param);
int GcAuthRecvStoreValue(const void *record, void *param);
int GcAuthRecvPresence(const void *record, void *param);
int GcAuthRecvStoreAmounts(const void *record, void *param);
int GcAuthRecvPhoneQuote(const void *record, void *param);
int GcGameRecvFinish(const void *record, void *param);
int GcGameRecvError(const void *record, void *param);
int GcGameRecvFrameQuery(const void *record, void *param);
int GcGameRecvServerValue(const void *record, void *param);

namespace {

#define U32 MSG_FIELD(MSG_FIELD_INTEGER, 0, 4)
// The size given is smaller than the room taken in the record: the fuzz target builds the U16 and
// the two U8 fields of r32 as three 4-byte words.
#define U16 MSG_FIELD(MSG_FIELD_INTEGER, 0, 2)
#define U8 MSG_FIELD(MSG_FIELD_INTEGER, 0, 1)
#define BLK(n) MSG_FIELD(MSG_FIELD_DATA, 0, n)
// Fixed at 20 bytes and given a field type of its own, so it is not interchangeable with BLK(20).
#define DIG MSG_FIELD(MSG_FIELD_DATA_ALT, 0, 20)
#define TXT(n) MSG_FIELD(MSG_FIELD_STRING, 1, n)
// Expands to two descriptors: a count that carries the limit n, and the data itself, whose size of
// 0 defers to that count. In the record the data keeps its full room: the fuzz seed for r7 writes
// a count of 8, 8 bytes and then 56 zeros to fill VAR(64).
#define VAR(n) MSG_FIELD(MSG_FIELD_VAR_COUNT, 0, n), MSG_FIELD(MSG_FIELD_VAR_DATA, 0, 0)
// Here n and the count are in elements, not bytes. The 2 fits elements of 1 << 2 = 4 bytes: the
// seed for r31 fills an ARR(16) with a count of 2, two 4-byte values and 56 zeros, 64 bytes of
// data room in all.
#define ARR(n) MSG_FIELD(MSG_FIELD_VAR_COUNT, 2, n), MSG_FIELD(MSG_FIELD_VAR_DATA, 0, 0)
// Repeats the fields that follow it up to n times, behind a count, so the repeated fields have to
// come last in the array.
#define GRP(n) MSG_FIELD(MSG_FIELD_STRUCT, 0, n)

// Client to server.
const uint32_t s0[] = {0, U32};
const uint32_t s1[] = {1, TXT(32), TXT(32)};
const uint32_t s2[] = {2, U32, BLK(16)};
const uint32_t s3[] = {3, U32, TXT(64), DIG};
const uint32_t s4[] = {4, U32, U32, DIG, TXT(64), TXT(20), TXT(20)};
const uint32_t s5[] = {5, U32, U32, DIG, DIG, TXT(64)};
const uint32_t s6[] = {6, U32, U32};
const uint32_t s7[] = {7, U32, TXT(20)};
const uint32_t s8[] = {8, U32, TXT(20)};
const uint32_t s9[] = {9, U32, TXT(20), VAR(64)};
const uint32_t s10[] = {10, U32, TXT(20)};
const uint32_t s11[] = {11, U32, U32, U32, U32};
const uint32_t s12[] = {12, U32, U32, BLK(16)};
const uint32_t s13[] = {13, U32};
const uint32_t s14[] = {14, U32};
// VAR adds two words, so this array has a length of 4: the number, the count, the data and the
// block.
const uint32_t s15[] = {15, VAR(92), BLK(16)};
const uint32_t s16[] = {16, U32};
const uint32_t s17[] = {17, TXT(256)};
const uint32_t s18[] = {18, U32, U32, DIG, TXT(64), TXT(104), TXT(20), TXT(20)};
const uint32_t s20[] = {20, U32, U32, TXT(64), TXT(64), TXT(256)};
const uint32_t s21[] = {21, U32};
const uint32_t s22[] = {22, U32};
const uint32_t s23[] = {23, U32};
const uint32_t s24[] = {24, U32, TXT(64)};
const uint32_t s25[] = {25, U32, U32, DIG, DIG};
const uint32_t s26[] = {26, U32, U32, TXT(20), TXT(20)};
const uint32_t s27[] = {27, U32, BLK(16), TXT(20)};
const uint32_t s29[] = {29, U32, U32};
const uint32_t s31[] = {31, U32, U32, U32, U32, U32, U32, TXT(64), TXT(16), TXT(256), TXT(32), TXT(28), TXT(28),
                        TXT(32), TXT(32), TXT(28), TXT(4), TXT(32), TXT(4), TXT(28), TXT(12), TXT(20), TXT(64)};
const uint32_t s32[] = {32, U32, VAR(512)};
const uint32_t s33[] = {33, U32, U32};
const uint32_t s34[] = {34, U32};
const uint32_t s35[] = {35, U32};
const uint32_t s36[] = {36, U32, TXT(64), TXT(16)};
const uint32_t s37[] = {37, U32, U32, U32, U32, U32, BLK(16)};
const uint32_t s38[] = {38, U8};
const uint32_t s39[] = {39, U32};
const uint32_t s40[] = {40, U32, TXT(28), TXT(28), TXT(32), TXT(32), TXT(12), TXT(28), TXT(28)};
const uint32_t s41[] = {41, U32, U32, U32, U32, U32, U32};
const uint32_t s42[] = {42, U32, TXT(20), TXT(20)};
// The two arrays carry separate counts, so the layout alone does not make them equally long. Each
// has room for 128 elements of 4 bytes, 512 bytes.
const uint32_t s43[] = {43, U32, ARR(128), ARR(128)};
const uint32_t s44[] = {44, U32, U32, U32, U32, U32, U32, TXT(32), TXT(64), TXT(64), TXT(28), TXT(4), TXT(4),
                        TXT(12), TXT(8), TXT(32), TXT(28), TXT(64), TXT(64), TXT(10), TXT(6), ARR(128), ARR(128)};
const uint32_t s45[] = {45, U32};
// A message without fields still needs its array, as the number is read from there; its length is
// 1.
const uint32_t s46[] = {46};
const uint32_t s48[] = {48, U32};
const uint32_t s49[] = {49, U32};
const uint32_t s50[] = {50, U32, TXT(10)};
const uint32_t s51[] = {51, U32, U32, U32, U32, TXT(18)};
const uint32_t s52[] = {52, U32, U32, U32};
const uint32_t s53[] = {53, U32};
// Follows s44 field by field except for the 256-byte block after the integers and the missing
// TXT(6) before the arrays. A change to the fields they share probably concerns both.
const uint32_t s54[] = {54, U32, U32, U32, U32, U32, U32, BLK(256), TXT(32), TXT(64), TXT(64), TXT(28), TXT(4),
                        TXT(4), TXT(12), TXT(8), TXT(32), TXT(28), TXT(64), TXT(64), TXT(10), ARR(128), ARR(128)};
const uint32_t s55[] = {55, U32, TXT(20), TXT(20)};
const uint32_t s56[] = {56, U32, BLK(16), BLK(16), TXT(20), TXT(20)};

// Server to client.
const uint32_t r0[] = {0, U32};
const uint32_t r1[] = {1, U32, U32, U32, U32};
const uint32_t r2[] = {2, U32, U32};
// In the fuzz seeds the first field of a reply is the id of the request it answers and the second
// is 0 or another result, such as 5 for request 11.
const uint32_t r3[] = {3, U32, U32};
const uint32_t r4[] = {4, U32, TXT(2048)};
// Carries one character, so a request may get several of these before it is finished; the login
// seed sends two for request 1.
const uint32_t r7[] = {7, U32, BLK(16), U32, TXT(20), VAR(64)};
const uint32_t r8[] = {8, U32, U32, BLK(24), U32};
const uint32_t r9[] = {9, U32, U32, U32, BLK(24), U32};
const uint32_t r10[] = {10, U32, U32, BLK(16), TXT(20)};
const uint32_t r11[] = {11, U32, BLK(16), TXT(20), TXT(20)};
const uint32_t r12[] = {12, U32, TXT(20), TXT(256)};
const uint32_t r13[] = {13, U32, U32, TXT(256), TXT(256)};
// The count is in bytes even when the data are words: the seed gives 8 for two 4-byte values, then
// 24 zeros up to 32.
const uint32_t r14[] = {14, U32, U32, VAR(32)};
const uint32_t r16[] = {16, U32, U32, BLK(16), TXT(20), TXT(20), TXT(256)};
// The last two fields sit behind the full 200-byte room, not behind the bytes in use. With 8 bytes
// used, the seed pads 192 more before it writes them.
const uint32_t r17[] = {17, U32, U32, U32, BLK(8), BLK(8), BLK(16), BLK(16), U32, VAR(200), U8, U32};
const uint32_t r18[] = {18, U32, U32, BLK(16), TXT(20), TXT(20), TXT(256)};
const uint32_t r19[] = {19, U32};
const uint32_t r20[] = {20, U32, U32};
const uint32_t r22[] = {22, U32, VAR(2048)};
// Holds one piece of a longer file and no request id. The seed cuts the file into pieces of up to
// 40 bytes and ends it with a piece whose count is 0.
const uint32_t r23[] = {23, VAR(4096)};
const uint32_t r24[] = {24, U32, BLK(8), BLK(8), VAR(200)};
// The group holds up to 11 pairs of U8, each value widened to 4 bytes in the record. The seed
// writes a count of 2, the pairs 1, 30 and 4, 12, then 72 zeros for the 9 unused pairs of 8 bytes.
const uint32_t r26[] = {26, U32, GRP(11), U8, U8};
const uint32_t r27[] = {27, U32, U32, U32, U32};
const uint32_t r28[] = {28, U32, U32};
const uint32_t r29[] = {29, U32, U32, U32};
const uint32_t r30[] = {30, U32, U32, U32, U32, U32, U32, U32, U32, U32};
const uint32_t r31[] = {31, U32, ARR(16), ARR(16)};
const uint32_t r32[] = {32, U32, U16, U8, U8, TXT(20)};
const uint32_t r33[] = {33, U32, U16, U8, U8, TXT(20)};
const uint32_t r34[] = {34, U32, BLK(12)};
// Describes one catalogue item; the store seed sends two for request 3 and then closes the list
// with r29.
const uint32_t r35[] = {35, U32, U32, BLK(16), BLK(16), BLK(16), TXT(16)};
const uint32_t r36[] = {36, U32, U32, U32, TXT(4), TXT(20), TXT(16)};
const uint32_t r38[] = {38, U32, U32};

// Game server.
const uint32_t gs9[] = {9};
const uint32_t gs11[] = {11, U32};
// The game server numbers its messages separately: 10 to 14 also exist among the login messages
// with other fields, hence the separate arrays and tables.
const uint32_t gr10[] = {10, U32, U32};
const uint32_t gr11[] = {11, U32};
const uint32_t gr12[] = {12};
const uint32_t gr13[] = {13, U32};
const uint32_t gr14[] = {14, U32, U32, TXT(256), TXT(256)};

// Takes the length from the array's type, so it must be given the array itself; a pointer would
// compile and yield a wrong length.
#define SEND(a) {a, uint32_t(sizeof(a) / sizeof(a[0]))}
#define RECV(a, proc) {a, uint32_t(sizeof(a) / sizeof(a[0])), proc}

}  // namespace

// The position in this table is not the message number, because unused numbers are left out: s20
// stands at index 19. An added message needs GC_AUTH_SEND_COUNT raised as well; too small a count
// fails to compile, but too large a one silently leaves null entries at the end.
const MsgSendDef g_gcAuthSendDefs[GC_AUTH_SEND_COUNT] = {
    SEND(s0),  SEND(s1),  SEND(s2),  SEND(s3),  SEND(s4),  SEND(s5),  SEND(s6),  SEND(s7),  SEND(s8),
    SEND(s9),  SEND(s10), SEND(s11), SEND(s12), SEND(s13), SEND(s14), SEND(s15), SEND(s16), SEND(s17),
    SEND(s18), SEND(s20), SEND(s21), SEND(s22), SEND(s23), SEND(s24), SEND(s25), SEND(s26), SEND(s27),
    SEND(s29), SEND(s31), SEND(s32), SEND(s33), SEND(s34), SEND(s35), SEND(s36), SEND(s37), SEND(s38),
    SEND(s39), SEND(s40), SEND(s41), SEND(s42), SEND(s43), SEND(s44), SEND(s45), SEND(s46), SEND(s48),
    SEND(s49), SEND(s50), SEND(s51), SEND(s52), SEND(s53), SEND(s54), SEND(s55), SEND(s56),
};

// Positions differ from numbers here too, r7 being at index 5. Two messages may share a procedure,
// as r16 and r18 or r32 and r33 do, and such pairs must keep equal layouts.
const MsgRecvDef g_gcAuthRecvDefs[GC_AUTH_RECV_COUNT] = {
    RECV(r0, GcAuthRecvNone),
    RECV(r1, GcAuthRecvHello),
    RECV(r2, GcAuthRecvNone),
    RECV(r3, GcAuthRecvFinish),
    RECV(r4, GcAuthRecvText),
    RECV(r7, GcAuthRecvCharacter),
    RECV(r8, GcAuthRecvAddress),
    RECV(r9, GcAuthRecvPlay),
    RECV(r10, GcAuthRecvFriend),
    RECV(r11, GcAuthRecvNotice44),
    RECV(r12, GcAuthRecvNotice45),
    RECV(r13, GcRecvNotice),
    RECV(r14, GcAuthRecvContent),
    RECV(r16, GcAuthRecvAccountMessage),
    RECV(r17, GcAuthRecvAccountInfo),
    RECV(r18, GcAuthRecvAccountMessage),
    RECV(r19, GcAuthRecvMessageCount),
    RECV(r20, GcAuthRecvStateValue),
    RECV(r22, GcAuthRecvAuthData),
    RECV(r23, GcAuthRecvMotd),
    RECV(r24, GcAuthRecvAccountUpdate),
    RECV(r26, GcAuthRecvDistrict),
    RECV(r27, GcAuthRecvFinishWithValues),
    RECV(r28, GcAuthRecvStoreValue),
    RECV(r29, GcAuthRecvCatalogueEnd),
    RECV(r30, GcAuthRecvStoreAmounts),
    RECV(r31, GcAuthRecvPriceArrays),
    RECV(r32, GcAuthRecvPresence),
    RECV(r33, GcAuthRecvPresence),
    RECV(r34, GcAuthRecvLoginFlag),
    RECV(r35, GcAuthRecvCatalogueItem),
    RECV(r36, GcAuthRecvPhoneQuote),
    RECV(r38, GcAuthRecvAccountValue),
};

const MsgSendDef g_gcGameSendDefs[GC_GAME_SEND_COUNT] = {SEND(gs9), SEND(gs11)};

const MsgRecvDef g_gcGameRecvDefs[GC_GAME_RECV_COUNT] = {
    RECV(gr10, GcGameRecvFinish),      RECV(gr11, GcGameRecvError),  RECV(gr12, GcGameRecvFrameQuery),
    RECV(gr13, GcGameRecvServerValue), RECV(gr14, GcRecvNotice),
};
