/*
 * Keeps the titles, title tiers and account name record that the server sends, and builds coded
 * texts for ranks and tiers. Title and tier messages grow a table up to the index they name, fill
 * the record and replace its texts; a title change is then broadcast by id. The account name must
 * be created before its name or values can change, and is edited in place afterwards. The
 * functions at the end read this state from the shared context.
 */
#include "char/cli/charclititle.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/os/osmem.h"
#include "char/cli/charclimsg.h"
#include "engine/text/textapi.h"

namespace {

// Grows a table of zeroed records up to index; false (logged) past the limit.
template <class T>
bool Grow(TArray<T> *table, uint32_t index, uint32_t msgId) {
    // Accepts 0 to 65535. The check comes before any growth, so one large index from a message
    // cannot demand a huge table, and index + 1 cannot overflow.
    if (index >= CHAR_TITLE_LIMIT) {
        LogMsgA(2, "Character message %u dropped: index %u out of range", msgId, index);
        return false;
    }
    uint32_t old = table->Count();
    if (index >= old) {
        // Index 4 on an empty table makes the count 5 and zeroes records 0 to 4. The records in
        // the gap have null texts and zero values until their own message comes.
        table->SetCount(index + 1);
        for (uint32_t i = old; i <= index; ++i)
            (*table)[i] = {};
    }
    return true;
}

// The old text is freed before the new one is copied, so the new one must not point into the old.
void Replace(CharCliText *text, const char16_t *with) {
    CharCliTextFree(text);
    *text = CharCliTextCopy(with);
}

void OnTitle(const CharMsgArgs &a) {
    uint32_t title = CharMsgU32(a, 0);
    CharCliContext *c = CharCliContextGet();
    if (!Grow(&c->titleTable, title, a.id))
        return;
    // Taken after Grow, since growing may move the records.
    CharCliTitle &t = c->titleTable[title];
    // Argument 0 is the title, 1 to 8 are the values, and 9 and 10 the two names.
    for (uint32_t i = 0; i < 8; ++i)
        t.values[i] = CharMsgU32(a, 1 + i);
    Replace(&t.titleName, CharMsgText(a, 9));
    Replace(&t.titleName2, CharMsgText(a, 10));
    // The payload is the title id itself in the place of a pointer, so a listener must not
    // dereference it.
    CharCliBroadcast(UI_MSG_TITLE_CHANGED, reinterpret_cast<const void *>(uintptr_t(title)));
}

// Only a title with a second name shows a value.
void OnTitleValue(const CharMsgArgs &a) {
    uint32_t title = CharMsgU32(a, 0);
    CharCliContext *c = CharCliContextGet();
    // A value alone does not create a title: an unknown id is passed over without a log line, and
    // the table does not grow.
    if (title >= c->titleTable.Count())
        return;
    CharCliTitle &t = c->titleTable[title];
    if (!t.titleName2 || !*t.titleName2)
        return;
    t.values[1] = CharMsgU32(a, 1);
    CharCliBroadcast(UI_MSG_TITLE_CHANGED, reinterpret_cast<const void *>(uintptr_t(title)));
}

// Stores the tier without a broadcast, so listeners are not told of a change.
void OnTier(const CharMsgArgs &a) {
    uint32_t tier = CharMsgU32(a, 0);
    CharCliContext *c = CharCliContextGet();
    if (!Grow(&c->titleTierTable, tier, a.id))
        return;
    CharCliTitleTier &t = c->titleTierTable[tier];
    t.tierFlags = CharMsgU32(a, 1);
    t.tierRank = CharMsgU32(a, 2);
    Replace(&t.tierName, CharMsgText(a, 3));
}

// The record exists once: a second creation, or a change before it, is the
// server's mistake and changes nothing.
void OnAcctNameCreate(const CharMsgArgs &a) {
    CharCliContext *c = CharCliContextGet();
    if (c->acctNameData) {
        LogMsgA(2, "Character message 49 dropped: the account name exists");
        return;
    }
    auto *r = static_cast<CharCliAcctName *>(MEMALLOCZ(sizeof(CharCliAcctName)));
    r->name = CharCliTextCopy(CharMsgText(a, 0));
    for (uint32_t i = 0; i < 6; ++i)
        r->values[i] = CharMsgU32(a, 1 + i);
    // Stored before the broadcast, so a listener that asks for the record already finds it.
    c->acctNameData = r;
    CharCliBroadcast(UI_MSG_ACCT_NAME_CREATED, r);
}

// The caller passes its message number so that the log line names the message that was dropped.
CharCliAcctName *ExistingAcctName(uint32_t msgId) {
    CharCliAcctName *r = CharCliContextGet()->acctNameData;
    if (!r)
        LogMsgA(2, "Character message %u dropped: no account name", msgId);
    return r;
}

void OnAcctNameChange(const CharMsgArgs &a) {
    if (CharCliAcctName *r = ExistingAcctName(a.id)) {
        Replace(&r->name, CharMsgText(a, 0));
        CharCliBroadcast(UI_MSG_ACCT_NAME_CHANGED, r);
    }
}

void OnAcctNameValues(const CharMsgArgs &a) {
    if (CharCliAcctName *r = ExistingAcctName(a.id)) {
        // The values start at argument 0 here, but at 1 in the creation message, where the name
        // comes first.
        for (uint32_t i = 0; i < 6; ++i)
            r->values[i] = CharMsgU32(a, i);
        CharCliBroadcast(UI_MSG_ACCT_NAME_VALUES, r);
    }
}

}  // namespace

// Zeroed gap records are skipped along with titles whose value is 0. With values at 2 and 4 in a
// table of five, an index of 0 gives 2 and moves to 3, then gives 4 and moves to 5, then gives -1.
int32_t CharCliTitleEnum(uint32_t *index) {
    const TArray<CharCliTitle> &t = CharCliContextGet()->titleTable;
    for (uint32_t i = *index; i < t.Count(); ++i) {
        if (t[i].values[1]) {
            *index = i + 1;
            return int32_t(i);
        }
    }
    *index = t.Count();
    return -1;
}

// The id must lie inside the table. The pointer is good until the table grows or is cleared, and a
// gap record has null names.
const CharCliTitle *CharCliTitleGet(uint32_t title) {
    const TArray<CharCliTitle> &t = CharCliContextGet()->titleTable;
    ASSERTMSG(title < t.Count(), "title < context->titleTable.Count()");
    return &t[title];
}

const char16_t *CharCliTitleGetName(uint32_t title) {
    return CharCliTitleGet(title)->titleName;
}

const char16_t *CharCliTitleGetName2(uint32_t title) {
    return CharCliTitleGet(title)->titleName2;
}

uint32_t CharCliTitleGetValue(uint32_t title) {
    const TArray<CharCliTitle> &t = CharCliContextGet()->titleTable;
    return title < t.Count() ? t[title].values[1] : 0;
}

const CharCliTitleTier *CharCliTitleTierGet(uint32_t tier) {
    const TArray<CharCliTitleTier> &t = CharCliContextGet()->titleTierTable;
    ASSERTMSG(tier < t.Count(), "tier < context->titleTierTable.Count()");
    return &t[tier];
}

const char16_t *CharCliTitleRankText(uint32_t flags, uint32_t rank) {
    // Only bit 0 is looked at. With it set, rank 25 is sent as 2 and 5, and rank 9 as 0 and 9;
    // without it, 25 is sent whole.
    if (flags & 1)
        return TextEncode(33145, TEXT_PARAM_NUM1, rank / 10, TEXT_PARAM_NUM1 + 1, rank % 10, TEXT_PARAM_NONE);
    return TextEncode(4, TEXT_PARAM_NUM1, rank, TEXT_PARAM_NONE);
}

const char16_t *CharCliTitleTierText(uint32_t tier, uint32_t form, bool withRank) {
    const CharCliTitleTier *t = CharCliTitleTierGet(tier);
    // Without the rank, the form is not used and a tier that has no name gives null.
    if (!withRank)
        return t->tierName;
    const char16_t *rank = CharCliTitleRankText(t->tierFlags, t->tierRank);
    // A non-zero form leads with string 10 and zero with 11. The name and the coded rank go in as
    // two nested coded parameters, an empty text standing for a missing name.
    return TextConcat(TextEncodeId(form ? 10 : 11), 33146, TEXT_PARAM_CODED1, t->tierName ? t->tierName : u"",
                      TEXT_PARAM_CODED1 + 1, rank, TEXT_PARAM_NONE);
}

const CharCliAcctName *CharCliAccountNameDataGet() {
    return CharCliContextGet()->acctNameData;
}

void CharCliTitleInstall() {
    CharCliMsgSetHandler(247, OnTitle);
    CharCliMsgSetHandler(246, OnTitleValue);
    CharCliMsgSetHandler(244, OnTier);
    CharCliMsgSetHandler(49, OnAcctNameCreate);
    CharCliMsgSetHandler(50, OnAcctNameChange);
    CharCliMsgSetHandler(51, OnAcctNameValues);
}
