/*
 * Collects server text that arrives in pieces and hands it to the user interface, and keeps two
 * HUD text lists in the shared character context. Message 93 appends to one buffer; a following
 * message 94 to 97 checks the joined text, resolves player names, broadcasts the result and
 * empties the buffer, so the pieces must come first. The entry list keeps arrival order, while the
 * keyed list stays sorted by id and is searched by halving. Both lists own copies of their texts
 * and are read through an index the caller holds.
 */
#include "char/cli/charclitext.h"

#include <cmath>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "char/chardata.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclictx.h"
#include "char/cli/charclimsg.h"
#include "char/cli/charcliplayer.h"
#include "engine/text/textapi.h"
#include "friend/friendapi.h"

namespace {

const char16_t *ResolveName(uint32_t playerId) {
    return CharCliPlayerGetName(playerId);
}

void Append(TArray<char16_t> *buffer, const char16_t *piece) {
    uint32_t n = 0;
    while (piece && piece[n])
        ++n;
    // The old terminator is overwritten and a new one written at the end. With "ab" stored the
    // count is 3, so "cd" goes in at 2, the count becomes 5 and the zero lands at 4. A null piece
    // on an empty buffer leaves just a terminator.
    uint32_t at = buffer->Count() ? buffer->Count() - 1 : 0;
    buffer->SetCount(at + n + 1);
    for (uint32_t i = 0; i < n; ++i)
        (*buffer)[at + i] = piece[i];
    (*buffer)[at + n] = 0;
}

// The assembled text, or null when none; false when it is not a coded string.
bool TakeText(const char16_t **text) {
    // Null means that no piece arrived; a buffer with nothing but its terminator gives a non-null,
    // empty text, which is still checked.
    TArray<char16_t> &buffer = CharCliContextGet()->serverTextBuffer;
    *text = buffer.Count() ? buffer.Ptr() : nullptr;
    if (*text && !TextValidateCoded(*text)) {
        LogMsgA(2, "Invalid coded string received from server");
        return false;
    }
    return true;
}

// Handlers 94 to 97 end here even when the text was refused or its sender ignored, or the next
// text would be appended to the leftovers. The pointer from TakeText leads into this buffer, so
// this must come after its last use.
void Done() {
    CharCliContextGet()->serverTextBuffer.Free();
}

bool PlayerIgnored(uint32_t playerId) {
    // Player 0 and ids beyond the table have no name to look up and count as not ignored.
    if (!playerId || playerId >= CharCliContextGet()->playerTable.Count())
        return false;
    const char16_t *name = CharCliContextGet()->playerTable[playerId].charName;
    return name && FriendIsIgnored(name);
}

void OnPiece(const CharMsgArgs &a) {
    Append(&CharCliContextGet()->serverTextBuffer, CharMsgText(a, 0));
}

void OnPost(const CharMsgArgs &a) {
    const char16_t *text;
    uint32_t playerId = CharMsgU32(a, 0);
    if (TakeText(&text) && !PlayerIgnored(playerId)) {
        const char16_t *resolved = text ? TextResolveParams(text, 13, 15, ResolveName) : nullptr;
        CharCliContext *c = CharCliContextGet();
        // A post from player 0 takes its mark from the own player. If that id is also 0, or lies
        // beyond the table, the text goes out unmarked.
        uint32_t who = playerId ? playerId : c->playerId;
        if (resolved && who && who < c->playerTable.Count()) {
            uint32_t appearance = c->playerTable[who].data[CHAR_DATA_APPEARANCE];
            resolved = TextConcatId(resolved, CharDataAppearanceSlotDecode(6, appearance) ? 10 : 11);
        }
        UiChatPost post = {CharMsgU32(a, 1), resolved};
        CharCliBroadcast(UI_MSG_CHAT_POST, &post);
    }
    Done();
}

// Unlike the player handlers this one asks no ignore list, and without an assembled text it still
// broadcasts, with a null text.
void OnAgentText(const CharMsgArgs &a) {
    const char16_t *text;
    if (TakeText(&text)) {
        const char16_t *resolved = text ? TextResolveParams(text, 13, 15, ResolveName) : nullptr;
        UiChatTextAgent notice = {CharMsgU32(a, 1), resolved, CharMsgText(a, 2), CharMsgU32(a, 0), 0};
        CharCliBroadcast(UI_MSG_CHAT_TEXT_AGENT, &notice);
    }
    Done();
}

// Without an assembled text there is nothing to show: refused like a bad one.
void OnNamedText(const CharMsgArgs &a) {
    const char16_t *text;
    if (!TakeText(&text)) {
    } else if (!text) {
        // The other showing handlers pass a null text on; this one logs it and broadcasts nothing.
        LogMsgA(2, "Character message 96 dropped: no text assembled");
    } else if (!FriendIsIgnored(CharMsgText(a, 1))) {
        const char16_t *resolved = TextResolveParams(text, 13, 15, ResolveName);
        UiChatTextNamed notice = {CharMsgU32(a, 0), resolved, CharMsgText(a, 1), CharMsgText(a, 2)};
        CharCliBroadcast(UI_MSG_CHAT_TEXT_NAMED, &notice);
    }
    Done();
}

void OnPlayerText(const CharMsgArgs &a) {
    const char16_t *text;
    uint32_t playerId = CharMsgU32(a, 0);
    if (TakeText(&text) && !PlayerIgnored(playerId)) {
        const char16_t *resolved = text ? TextResolveParams(text, 13, 15, ResolveName) : nullptr;
        UiChatTextPlayer notice = {CharMsgU32(a, 1), resolved, playerId};
        CharCliBroadcast(UI_MSG_CHAT_TEXT_PLAYER, &notice);
    }
    Done();
}

// The entries own their copies, so the texts are freed while the records still hold the pointers.
void ClearEntries(CharCliContext *c) {
    for (uint32_t i = 0; i < c->textEntryList.Count(); ++i)
        CharCliTextFree(&c->textEntryList[i].text);
    c->textEntryList.Free();
}

void ClearKeyed(CharCliContext *c) {
    for (uint32_t i = 0; i < c->keyedTextTable.Count(); ++i)
        CharCliTextFree(&c->keyedTextTable[i].text);
    c->keyedTextTable.Free();
}

// Halves the range to find the first position whose id is not below the given one, which is also
// where a new id belongs. With ids 4 and 9, id 5 gives 1 and id 10 gives 2, the count.
uint32_t KeyedLower(uint32_t id) {
    const TArray<CharCliKeyedText> &t = CharCliContextGet()->keyedTextTable;
    uint32_t lo = 0, hi = t.Count();
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (t[mid].id < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The result points into the table, so use it before anything is inserted or cleared.
CharCliKeyedText *KeyedFind(uint32_t id) {
    TArray<CharCliKeyedText> &t = CharCliContextGet()->keyedTextTable;
    uint32_t at = KeyedLower(id);
    return at < t.Count() && t[at].id == id ? &t[at] : nullptr;
}

void OnEntry(const CharMsgArgs &a) {
    const char16_t *text = CharMsgText(a, 0);
    uint32_t value = CharMsgU32(a, 1);
    // Entries are added without a search for duplicates. The list keeps its own copy, while the
    // notice below carries the message's text.
    CharCliContextGet()->textEntryList.Add({value, CharCliTextCopy(text)});
    UiTextEntry notice = {text, value};
    CharCliBroadcast(UI_MSG_TEXT_ENTRY_ADDED, &notice);
}

void OnEntriesCleared(const CharMsgArgs &) {
    ClearEntries(CharCliContextGet());
    CharCliBroadcast(UI_MSG_TEXT_ENTRIES_CLEARED, nullptr);
}

void OnKeyedAdd(const CharMsgArgs &a) {
    uint32_t id = CharMsgU32(a, 0);
    // A known id keeps its first text and flags, and no notice goes out. This also keeps ids
    // unique, which KeyedFind relies on.
    if (KeyedFind(id))
        return;
    const char16_t *text = CharMsgText(a, 2);
    *CharCliContextGet()->keyedTextTable.Insert(KeyedLower(id)) = {id, CharCliTextCopy(text), CharMsgU32(a, 1)};
    UiKeyedText notice = {id, text, CharMsgU32(a, 1)};
    CharCliBroadcast(UI_MSG_KEYED_TEXT_ADDED, &notice);
}

void OnKeyedDone(const CharMsgArgs &a) {
    uint32_t id = CharMsgU32(a, 0);
    if (CharCliKeyedText *k = KeyedFind(id)) {
        // Sets bit 1 and leaves the other flags: a record added with 1 becomes 3.
        k->flags |= 2;
        CharCliBroadcast(UI_MSG_KEYED_TEXT_DONE, &id);
    }
}

// Replaces the text but not the flags. The notice carries just the address of a local id, so a
// listener reads it during the broadcast and fetches the new text with CharCliKeyedTextGet.
void OnKeyedChange(const CharMsgArgs &a) {
    uint32_t id = CharMsgU32(a, 0);
    if (CharCliKeyedText *k = KeyedFind(id)) {
        CharCliTextFree(&k->text);
        k->text = CharCliTextCopy(CharMsgText(a, 1));
        CharCliBroadcast(UI_MSG_KEYED_TEXT_CHANGED, &id);
    }
}

void OnControlledReset(const CharMsgArgs &) {
    CharCliContext *c = CharCliContextGet();
    // Calls the helper, not OnEntriesCleared, so that listeners get the one reset notice and no
    // separate cleared notice.
    ClearEntries(c);
    ClearKeyed(c);
    c->lastSentPos = AGENT_INVALID_POSITION;
    CharCliBroadcast(UI_MSG_CONTROLLED_RESET, nullptr);
}

}  // namespace

bool CharCliTextEntryEnum(uint32_t *index, CharTextEntry *entry) {
    const TArray<CharCliTextEntry> &list = CharCliContextGet()->textEntryList;
    if (*index >= list.Count()) {
        *entry = {};
        return false;
    }
    // A stored null text is given out as an empty one, so a null text in the result marks the end
    // of the list.
    const CharCliTextEntry &e = list[(*index)++];
    *entry = {e.text ? e.text : u"", e.value};
    return true;
}

// Gives ids in ascending order. The index is a position, so an id inserted below it between two
// calls shifts the rest and makes one id appear twice.
int32_t CharCliKeyedTextEnum(uint32_t *index) {
    const TArray<CharCliKeyedText> &t = CharCliContextGet()->keyedTextTable;
    if (*index >= t.Count())
        return -1;
    return int32_t(t[(*index)++].id);
}

// The id must be in the table. The text remains the table's own and is freed by the next change of
// that id or by a reset.
void CharCliKeyedTextGet(uint32_t id, CharKeyedText *text) {
    const CharCliKeyedText *k = KeyedFind(id);
    ASSERTMSG(k, "ptr");
    *text = {k->text ? k->text : u"", k->flags};
}

void CharCliTextInstall() {
    CharCliMsgSetHandler(93, OnPiece);
    CharCliMsgSetHandler(94, OnPost);
    CharCliMsgSetHandler(95, OnAgentText);
    CharCliMsgSetHandler(96, OnNamedText);
    CharCliMsgSetHandler(97, OnPlayerText);
    CharCliMsgSetHandler(186, OnEntry);
    CharCliMsgSetHandler(187, OnEntriesCleared);
    CharCliMsgSetHandler(188, OnKeyedAdd);
    CharCliMsgSetHandler(189, OnKeyedDone);
    CharCliMsgSetHandler(190, OnKeyedChange);
    CharCliMsgSetHandler(172, OnControlledReset);
}
