/*
 * Declares the account messages to the message layer and turns each arriving record into a call on
 * the account client. One macro list yields both the field words of each message and the table
 * passed to MsgChannelRegister, and every entry names the same handler, Recv, which switches on
 * the id in the record's first word. The field offsets in Recv are written by hand, so a change to
 * the list needs a matching change there.
 */
#include "account/cli/acctclimsg.h"

#include <cstring>
#include <iterator>

#include "account/cli/acctclictx.h"
#include "account/cli/acctcliunlock.h"
#include "base/rtl/rtllog.h"
#include "const/constitempvp.h"
#include "const/constskill.h"

namespace {

constexpr uint32_t U8 = 0x104, U16 = 0x204, U32 = 0x404, BLOCK = 0x6;
constexpr uint32_t Wstr(uint32_t n) {
    return (n << 8) | 0x17;
}
// A u16 count of up to n u32 words, then the words.
constexpr uint32_t Words(uint32_t n) {
    return (n << 8) | (2 << 4) | MSG_FIELD_VAR_COUNT;
}
constexpr uint32_t Struct(uint32_t n) {
    return (n << 8) | MSG_FIELD_STRUCT;
}

// A structure array takes every field after it, so the word the client does
// not read travels inside each value's element.
#define ACCOUNT_RECV_LIST(X)                                \
    X(16, U16, U16, U16)                                    \
    X(17, U8)                                               \
    X(18, U16)                                              \
    X(19, U16)                                              \
    X(20, U8)                                               \
    X(21, U8, U32, U32)                                     \
    X(22, U8, U32)                                          \
    X(23, Wstr(122))                                        \
    X(24, U8, U8, U32, U32, U8)                             \
    X(25, Words(8), BLOCK)                                  \
    X(26, U16, U8, Struct(ACCOUNT_MSG_UNLOCK_VALUES), U32, U32) \
    X(27, U16, Struct(ACCOUNT_MSG_UNLOCK_VALUES), U32, U32)  \
    X(28)                                                   \
    X(29, U16, U8)                                          \
    X(30, Words(128), BLOCK)

// The array starts with the message id and the field words follow, so message 16 becomes {16, U16,
// U16, U16}. __VA_OPT__ leaves out the comma for message 28, which has no fields.
#define ACCOUNT_RECV_WORDS(id, ...) const uint32_t s_recv##id[] = {id __VA_OPT__(, ) __VA_ARGS__};
ACCOUNT_RECV_LIST(ACCOUNT_RECV_WORDS)

bool s_registered = false;

uint32_t ReadU32(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// The result is false in every case, so a check can end in `|| Drop(...)` and return it directly.
bool Drop(uint32_t id, const char *what, uint32_t value) {
    LogMsgA(2, "Account message %u dropped: %s %u out of range", id, what, value);
    return false;
}

bool CheckSkill(uint32_t id, uint32_t skill) {
    return skill < SKILLS || Drop(id, "skill", skill);
}

bool CheckUnlock(uint32_t id, uint32_t unlock) {
    return unlock < ITEM_PVP_UNLOCK_COUNT || Drop(id, "unlock", unlock);
}

// The values of message 26/27's structure array, each element {value, unused}.
void TakeValues(const uint8_t *p, uint32_t values[ACCOUNT_MSG_UNLOCK_VALUES], uint32_t *count) {
    *count = ReadU32(p);
    // The count is the first word and elements lie 8 bytes apart, so value 2 is read at p + 20.
    // The count must not exceed ACCOUNT_MSG_UNLOCK_VALUES, the size of `values` and the bound
    // declared in the table.
    for (uint32_t i = 0; i < *count; ++i)
        values[i] = ReadU32(p + 4 + 8 * i);
}

// A scalar field takes a 4-byte slot whatever its declared width, with the id in slot 0, so at(2)
// reads the word at byte 8. The result is 1 for dropped and unknown messages as well.
int Recv(const void *record, void *) {
    const uint8_t *r = static_cast<const uint8_t *>(record);
    uint32_t id = ReadU32(r);
    auto at = [r](uint32_t field) { return ReadU32(r + 4 * field); };
    uint32_t values[ACCOUNT_MSG_UNLOCK_VALUES];
    uint32_t count = 0;
    switch (id) {
    case 16:
        AccountCliOnFeature(at(1), at(2), at(3));
        break;
    case 17:
        AccountCliOnUnlockBitClear(at(1));
        break;
    case 18:
        if (CheckUnlock(id, at(1)))
            AccountCliOnUnlockRemove(at(1));
        break;
    case 19:
        if (CheckSkill(id, at(1)))
            AccountCliOnSkillLock(at(1));
        break;
    case 20:
        AccountCliOnTimerRemoved(at(1));
        break;
    case 21:
        AccountCliOnTimerSet(at(1), at(2), at(3));
        break;
    case 22:
        AccountCliOnTimerShortened(at(1), at(2));
        break;
    case 23:
        AccountCliOnNotice(reinterpret_cast<const char16_t *>(r + 4));
        break;
    case 24:
        AccountCliOnUnlockBitSet(at(1), at(2), at(3), at(4), at(5) != 0);
        break;
    case 25:
        memcpy(values, r + 8, at(1) * 4);
        AccountCliOnUnlockBitsReplace(values, at(1));
        break;
    // Two scalars come before the array, so its count is at byte 12; message 27 has no flag, which
    // puts the count at byte 8.
    case 26:
        if (!CheckUnlock(id, at(1)))
            break;
        TakeValues(r + 12, values, &count);
        AccountCliOnUnlockData(at(1), at(2) != 0, values, count);
        break;
    case 27:
        if (!CheckUnlock(id, at(1)))
            break;
        TakeValues(r + 8, values, &count);
        AccountCliOnUnlockStage(at(1), values, count);
        break;
    case 28:
        AccountCliOnUnlockCommit();
        break;
    case 29:
        if (CheckSkill(id, at(1)))
            AccountCliOnSkillUnlock(at(1), at(2) != 0);
        break;
    // The table allows 128 words, twice what `values` holds, so the handler gets a pointer into
    // the record itself.
    case 30:
        AccountCliOnSkillsReplace(reinterpret_cast<const uint32_t *>(r + 8), at(1));
        break;
    default:
        break;
    }
    return 1;
}

// The length includes the id word: 4 for message 16, 1 for message 28.
#define ACCOUNT_RECV_DEF(id, ...) {s_recv##id, uint32_t(std::size(s_recv##id)), Recv},

}  // namespace

const MsgRecvDef g_accountRecvDefs[ACCOUNT_MSG_RECV_COUNT] = {ACCOUNT_RECV_LIST(ACCOUNT_RECV_DEF)};

void AccountCliMsgRegister() {
    if (s_registered)
        return;
    s_registered = true;
    MsgChannelRegister(ACCOUNT_MSG_PROTOCOL, 0, nullptr, 0, g_accountRecvDefs, ACCOUNT_MSG_RECV_COUNT);
}

void AccountCliMsgForgetRegistration() {
    s_registered = false;
}

int AccountCliMsgDispatch(const void *record, void *param) {
    return Recv(record, param);
}
