/*
 * Keeps the list of unanswered guild requests, passes each one to the guild client and turns its
 * result into a guild chat line or a message box. GuildTransactionStart stores the request before
 * calling the client, because a refusal can come back as a result inside that very call.
 * GuildTransactionOnResult finds the entry by id, removes it and only then gives feedback. Removal
 * does not keep the list in order, so entries are identified by id and not by slot.
 */
#include "ui/game/guild/guildtransact.h"

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "comm/commcli.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "ui/uidefs.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t ARRAY_GROWTH = 3;
constexpr uint32_t CHAT_CHANNEL_GUILD = 10;
constexpr uint32_t RESULT_UNKNOWN_NAME = 11;
constexpr uint32_t TEXT_FALLBACK_NAMED = 71292;
constexpr uint32_t TEXT_FALLBACK = 617;
constexpr char16_t JOIN_SOUND[3] = {0x11EB, 0x0102, 0};

struct GuildTransactionMgr {
    TArray<GuildTransactionRequest> requests{ARRAY_GROWTH};
};

// Null while no manager exists. The public functions test it before touching the list; Find relies
// on its callers having done so.
GuildTransactionMgr *s_transactionMgr;
// Counted for the whole run: a manager that started again at 1 would let
// the late answer of a closed window's request match a new request.
uint32_t s_nextRequestId = 1;

// Indexed by transaction type, so the order must follow the TRANSACTION_ constants. The ids name
// the action inside the generic error text: type 6 gives 599.
constexpr uint32_t s_transactionName[TRANSACTIONS] = {100298, 595, 596, 605, 593, 592, 599, 594, 607, 598,
                                                     600,    602, 603, 604, 610, 624, 606, 27532, 27533};
// Indexed by type as well: type 13 gives 1849. Slot 0 is never posted, since GuildTransactionStart
// refuses TRANSACTION_NONE.
constexpr uint32_t SUCCESS_TEXT[TRANSACTIONS] = {0,    1836, 1837, 27934, 1846, 1845, 27935, 27932, 27933, 1840,
                                                 1841, 1847, 1848, 1849,  27936, 27937, 1851, 27938, 27939};

// Type and code are held in 8 bits, so a row cannot describe a result code above 255.
struct ErrorText {
    uint8_t type;
    uint8_t code;
    uint32_t text;
};
// Rows are matched on type and code together, so their order is free as long as no pair occurs
// twice; the search does not stop early, and the last match would win.
constexpr ErrorText ERROR_TEXTS[] = {
    {1, 25, 619},     {1, 26, 620},     {1, 29, 621},     {2, 25, 622},     {2, 26, 623},     {3, 10, 1852},
    {3, 19, 643},     {4, 3, 34372},    {4, 17, 642},     {7, 3, 34372},    {7, 17, 642},     {5, 17, 1835},
    {8, 17, 1835},    {6, 3, 1842},     {6, 4, 32230},    {6, 5, 1843},     {6, 6, 32926},    {6, 7, 28236},
    {6, 13, 28234},   {6, 15, 28235},   {6, 22, 31698},   {6, 23, 28237},   {6, 25, 632},     {9, 12, 629},
    {9, 14, 625},     {9, 15, 626},     {9, 16, 628},     {9, 18, 627},     {9, 21, 630},     {9, 23, 631},
    {9, 25, 632},     {9, 26, 633},     {10, 12, 629},    {10, 14, 625},    {10, 15, 626},    {10, 16, 628},
    {10, 18, 627},    {10, 21, 630},    {10, 23, 631},    {10, 25, 632},    {10, 26, 633},    {11, 19, 643},
    {11, 25, 634},    {11, 26, 635},    {13, 19, 643},    {13, 25, 634},    {13, 26, 635},    {12, 13, 28239},
    {12, 25, 28238},  {14, 20, 28240},  {15, 19, 643},    {15, 20, 28241},  {16, 25, 637},    {16, 26, 638},
    {16, 29, 639},    {17, 17, 1838},   {17, 25, 1839},   {18, 17, 27928},  {18, 25, 27929},
};
constexpr uint32_t TEXT_LEADER_LEAVE_DEFAULT = 641;

// Returns the slot, or -1 when the id is not pending. The slot holds only until the next removal,
// which may move another request into it.
int32_t Find(uint32_t requestId) {
    const TArray<GuildTransactionRequest> &a = s_transactionMgr->requests;
    for (uint32_t i = 0; i < a.Count(); ++i)
        if (a[i].requestId == requestId)
            return int32_t(i);
    return -1;
}

// Valid only for types whose operand is a name pointer. A null operand becomes an empty string, so
// the guild client gets a readable string.
const char16_t *AsName(uintptr_t operand) {
    const auto *name = reinterpret_cast<const char16_t *>(operand);
    return name ? name : u"";
}

// Returns false (logged) for a type without an operation.
bool CallGuildClient(uint32_t type, uintptr_t operand, uint32_t id) {
    const bool takesNone = type == TRANSACTION_LEADER_LEAVE || type == TRANSACTION_ALLIANCE_LEAVE ||
                           type == TRANSACTION_LEAVE;
    if (takesNone && operand)
        LogMsgA(2, "Guild transaction %u: operand ignored", type);
    // Some types share a client call: 3 and 15 leave, 4 and 5 accept, 7 and 8 decline. They differ
    // only in the stored type, which later picks the texts and the sound.
    switch (type) {
    case TRANSACTION_MEMBER_DEMOTE: GuildCliMemberDemote(AsName(operand), id); return true;
    case TRANSACTION_LEADER_TRANSFER: GuildCliLeaderTransfer(AsName(operand), id); return true;
    case TRANSACTION_LEADER_LEAVE:
    case TRANSACTION_LEAVE: GuildCliLeave(id); return true;
    case TRANSACTION_INVITE_ACCEPT:
    case TRANSACTION_MEMBER_INVITE_ACCEPT: GuildCliInviteAccept(uint32_t(operand), id); return true;
    case TRANSACTION_ALLIANCE_INVITE: GuildCliAllianceInvite(AsName(operand), id); return true;
    case TRANSACTION_INVITE_DECLINE:
    case TRANSACTION_MEMBER_INVITE_DECLINE: GuildCliInviteDecline(uint32_t(operand), id); return true;
    case TRANSACTION_GUEST_INVITE: GuildCliGuestInvite(AsName(operand), id); return true;
    case TRANSACTION_MEMBER_INVITE: GuildCliMemberInvite(AsName(operand), id); return true;
    case TRANSACTION_GUEST_REMOVE: GuildCliGuestRemove(AsName(operand), id); return true;
    case TRANSACTION_ALLIANCE_REMOVE: GuildCliAllianceRemove(uint32_t(operand), id); return true;
    case TRANSACTION_MEMBER_REMOVE: GuildCliMemberRemove(AsName(operand), id); return true;
    case TRANSACTION_ALLIANCE_LEAVE: GuildCliAllianceLeave(id); return true;
    case TRANSACTION_MEMBER_PROMOTE: GuildCliMemberPromote(AsName(operand), id); return true;
    case TRANSACTION_ALLIANCE_INVITE_CANCEL: GuildCliAllianceInviteCancel(AsName(operand), id); return true;
    case TRANSACTION_MEMBER_INVITE_CANCEL: GuildCliMemberInviteCancel(AsName(operand), id); return true;
    default: return false;
    }
}

// Tries the table first, then the leader-leave default, then the named text for code 11, and last
// the generic text. The order counts: type 3 with code 11 shows 641 and not 71292, while type 6
// with code 99 has no match and ends at 617.
void GuildTransactionReportError(const GuildTransactionRequest &request, uint32_t code) {
    uint32_t text = 0;
    for (const ErrorText &e : ERROR_TEXTS)
        if (e.type == request.type && e.code == code)
            text = e.text;
    if (!text && request.type == TRANSACTION_LEADER_LEAVE)
        text = TEXT_LEADER_LEAVE_DEFAULT;
    if (!text && code == RESULT_UNKNOWN_NAME)
        text = TEXT_FALLBACK_NAMED;
    const char16_t *coded;
    if (text) {
        coded = TextEncode(text, 7u, request.name, 0u);
    } else {
        // Keeps the index inside s_transactionName by reading an out-of-range type as slot 0.
        const uint32_t type = request.type < TRANSACTIONS ? request.type : TRANSACTION_NONE;
        coded = TextEncode(TEXT_FALLBACK, 10u, TextEncodeId(s_transactionName[type]), 8u, request.name, 1u, code, 0u);
    }
    UiMsgBoxCreate(FrameGetRoot(), 0, coded, 0, 0);
}

// An empty name selects the bare text without parameters. The join sound belongs to type 5 alone;
// type 4 makes the same client call but stays silent.
void PostSuccess(const GuildTransactionRequest &request) {
    const uint32_t text = SUCCESS_TEXT[request.type];
    CommPostCodedText(CHAT_CHANNEL_GUILD, request.name[0] ? TextEncode(text, 7u, request.name, 0u) : TextEncodeId(text));
    if (request.type == TRANSACTION_MEMBER_INVITE_ACCEPT)
        UiPlaySound(JOIN_SOUND, 0);
}

}  // namespace

void GuildTransactionMgrCreate() {
    // A second call keeps the first manager, so its pending requests survive.
    if (s_transactionMgr) {
        LogMsgA(2, "Guild transactions: a manager already exists");
        return;
    }
    s_transactionMgr = new GuildTransactionMgr;
}

void GuildTransactionMgrDestroy() {
    // Pending requests are dropped without feedback. Clearing the pointer makes late results be
    // ignored and lets a new manager be created.
    delete s_transactionMgr;
    s_transactionMgr = nullptr;
}

bool GuildTransactionMgrExists() {
    return s_transactionMgr != nullptr;
}

uint32_t GuildTransactionStart(uint32_t type, uintptr_t operand, const char16_t *name) {
    if (!s_transactionMgr) {
        LogMsgA(2, "Guild transaction %u: no guild window", type);
        return 0;
    }
    if (type <= TRANSACTION_NONE || type >= TRANSACTIONS) {
        LogMsgA(2, "Guild transaction: no such type %u", type);
        return 0;
    }
    // Taken only after the checks above, so a rejected call uses up no id. After 0xFFFFFFFF the
    // counter wraps to 0 and is moved on to 1.
    const uint32_t id = s_nextRequestId++;
    if (!s_nextRequestId)
        s_nextRequestId = 1;  // 0 means "answered at once"
    // The empty braces zero the name, so a null `name` leaves an empty string.
    GuildTransactionRequest request{type, id, {}};
    if (name)
        StrCopy(request.name, name, GUILD_TRANSACTION_NAME_CHARS);
    // Must come before the client call: a result delivered during that call would otherwise find
    // no entry and be ignored.
    s_transactionMgr->requests.Add(request);
    CallGuildClient(type, operand, id);
    // The window may have closed while the guild client answered.
    if (!s_transactionMgr || Find(id) < 0)
        return 0;
    return id;
}

void GuildTransactionOnResult(const GuildTransactionResult *result) {
    if (!s_transactionMgr || !result)
        return;
    const int32_t index = Find(result->requestId);
    if (index < 0)
        return;
    // A copy, because the slot is overwritten just below and the feedback may even destroy the
    // manager.
    const GuildTransactionRequest request = s_transactionMgr->requests[uint32_t(index)];
    // Removed before the feedback: a box or chat line may run frame code.
    TArray<GuildTransactionRequest> &a = s_transactionMgr->requests;
    // Fills the gap with the last entry: with three pending and slot 0 answered, slot 2 moves to
    // slot 0 and the list shrinks to two. An entry that is already last is simply deleted.
    if (uint32_t(index) + 1 < a.Count())
        a[uint32_t(index)] = a[a.Count() - 1];
    a.Delete(a.Count() - 1);
    if (result->code)
        GuildTransactionReportError(request, result->code);
    else
        PostSuccess(request);
}

uint32_t GuildTransactionPendingCount() {
    return s_transactionMgr ? s_transactionMgr->requests.Count() : 0;
}

// The pointer leads into the list itself, so do not keep it across a start, a result or the
// manager's destruction.
const GuildTransactionRequest *GuildTransactionPendingAt(uint32_t index) {
    return s_transactionMgr && index < s_transactionMgr->requests.Count() ? &s_transactionMgr->requests[index] : nullptr;
}
