/*
 * Keeps the client's copy of the party search list, the player's own entry id and the join
 * requests to and from that entry. PartyCliRecvSearch turns a server record into a change of the
 * state held in the party context, then broadcasts a notice for the interface to follow. The
 * getters read that state directly. The commands check it and send a message without touching it,
 * so nothing changes here until the server's own message arrives. Ids index the entry table, whose
 * slots may be empty.
 */
#include "party/cli/pyclisearch.h"

#include <cstring>

#include "base/rtl/rtllog.h"
#include "engine/frame/frapi.h"
#include "party/cli/pyclimsg.h"
#include "party/cli/pycliparty.h"

namespace {

PartySearchState *State() {
    return &PartyCliContextGet()->search;
}

// A bit beyond the last word counts as clear, which lets BitClear drop trailing zero words.
// Example: id 40 is bit 8 of word 1.
bool BitGet(const PartySearchBits &bits, uint32_t n) {
    return n / 32 < bits.words.size() && (bits.words[n / 32] >> (n % 32) & 1);
}

void BitSet(PartySearchBits *bits, uint32_t n) {
    if (n / 32 >= bits->words.size())
        bits->words.resize(n / 32 + 1, 0);
    bits->words[n / 32] |= 1u << (n % 32);
}

void BitClear(PartySearchBits *bits, uint32_t n) {
    if (n / 32 >= bits->words.size())
        return;
    bits->words[n / 32] &= ~(1u << (n % 32));
    while (!bits->words.empty() && !bits->words.back())
        bits->words.pop_back();
}

PartySearchEntry *Entry(uint32_t searchId) {
    PartySearchState *s = State();
    return searchId < s->entries.size() ? s->entries[searchId].get() : nullptr;
}

void Notify(uint32_t msgId, uint32_t value) {
    FrameBroadcastMsg(msgId, &value, nullptr);
}

// changes is a bit mask: 1 for the sizes, 2 for typeValue, 4 for type. 0 marks an entry replaced
// as a whole, so a listener must not take it for "nothing changed". The notice carries the address
// of the live entry.
void NotifyUpdate(const PartySearchEntry *entry, uint32_t changes) {
    const uintptr_t data[2] = {reinterpret_cast<uintptr_t>(entry), changes};
    FrameBroadcastMsg(UI_MSG_PARTY_SEARCH_UPDATE, data, nullptr);
}

bool Leader() {
    return PartyCliContextGet()->flags & PARTY_CLI_LEADER;
}

// The last unit is overwritten with the terminator, so a field that arrives full loses its final
// character: 32 units give at most 31 characters. chars must be at least 1.
void ReadText(char16_t *out, const uint8_t *at, uint32_t chars) {
    memcpy(out, at, chars * 2);
    out[chars - 1] = 0;
}

void StoreEntry(const void *record) {
    PartySearchState *s = State();
    const auto *bytes = static_cast<const uint8_t *>(record);
    uint32_t id = PartyMsgU32(record, 4);
    if (id >= s->entries.size())
        s->entries.resize(id + 1);
    bool created = !s->entries[id];
    if (created)
        s->entries[id] = std::make_unique<PartySearchEntry>();
    // An existing entry is refilled in place and the table holds pointers, so its address survives
    // both an update and a growing table, until message 485 or a reset deletes it.
    PartySearchEntry *e = s->entries[id].get();
    e->searchId = id;
    e->type = PartyMsgU32(record, 8);
    e->typeValue = PartyMsgU32(record, 12);
    e->districtInstance = PartyMsgU32(record, 16);
    e->districtLanguage = PartyMsgU32(record, 20);
    e->partySize = PartyMsgU32(record, 24);
    e->secondSize = PartyMsgU32(record, 28);
    // The text fields have fixed widths, so the offsets after them are constant: description at
    // 32, name at 32 + 64 = 96, primaryProfession at 96 + 40 = 136.
    uint32_t at = 32;
    ReadText(e->description, bytes + at, PARTY_SEARCH_DESC_CHARS);
    at += 2 * PARTY_SEARCH_DESC_CHARS;
    ReadText(e->name, bytes + at, PARTY_SEARCH_NAME_CHARS);
    at += 2 * PARTY_SEARCH_NAME_CHARS;
    e->primaryProfession = PartyMsgU32(record, at);
    e->secondaryProfession = PartyMsgU32(record, at + 4);
    e->level = PartyMsgU32(record, at + 8);
    e->extraValue = PartyMsgU32(record, at + 12);
    if (created) {
        const uintptr_t data[1] = {reinterpret_cast<uintptr_t>(e)};
        FrameBroadcastMsg(UI_MSG_PARTY_SEARCH_ADD, data, nullptr);
    } else {
        NotifyUpdate(e, 0);
    }
}

void Dropped(uint32_t msgId, uint32_t searchId) {
    LogMsgA(2, "Party message %u dropped: no search entry %u", msgId, searchId);
}

}  // namespace

const PartySearchEntry *PartyCliSearchGet(uint32_t searchId) {
    return Entry(searchId);
}

// Start with *cursor at 0. It is left one past the entry returned: with entries 2 and 70 it reads
// 3, then 71, and the third call returns null.
const PartySearchEntry *PartyCliSearchGetNext(uint32_t *cursor) {
    PartySearchState *s = State();
    while (*cursor < s->entries.size()) {
        const PartySearchEntry *e = s->entries[(*cursor)++].get();
        if (e)
            return e;
    }
    return nullptr;
}

uint32_t PartyCliSearchGetOwnId() {
    return State()->ownId;
}

bool PartyCliSearchHasRequestIn(uint32_t searchId) {
    return BitGet(State()->requestsIn, searchId);
}

bool PartyCliSearchHasRequestOut(uint32_t searchId) {
    return BitGet(State()->requestsOut, searchId);
}

void PartyCliSearchPost(uint32_t type, const char16_t *description, uint32_t searchId) {
    if (!Leader())
        return;
    char16_t text[PARTY_SEARCH_DESC_CHARS] = {};
    for (uint32_t i = 0; description && description[i] && i + 1 < PARTY_SEARCH_DESC_CHARS; ++i)
        text[i] = description[i];
    // An id without an entry is sent as 0, and a null description as an empty text.
    const uintptr_t v[4] = {178, type & 0xFF, reinterpret_cast<uintptr_t>(text), Entry(searchId) ? searchId : 0};
    PartyCliSend(v, 4);
}

void PartyCliSearchWithdraw() {
    if (!Leader())
        return;
    const uintptr_t v[1] = {179};
    PartyCliSend(v, 1);
}

void PartyCliSearchRequestA(uint32_t searchId) {
    if (!Entry(searchId))
        return;
    const uintptr_t v[2] = {180, searchId};
    PartyCliSend(v, 2);
}

void PartyCliSearchRequestB(uint32_t searchId) {
    if (!Entry(searchId))
        return;
    const uintptr_t v[2] = {181, searchId};
    PartyCliSend(v, 2);
}

void PartyCliSearchSetType(uint32_t type) {
    if (!State()->ownId)
        return;
    const uintptr_t v[2] = {182, type & 0xFF};
    PartyCliSend(v, 2);
}

void PartyCliSearchReset(PartySearchState *state) {
    state->entries.clear();
}

int PartyCliRecvSearch(const void *record, void *) {
    PartySearchState *s = State();
    uint32_t msgId = PartyMsgU32(record, 0);
    uint32_t first = PartyMsgU32(record, 4);
    switch (msgId) {
    case 481:
    case 482: {
        uint32_t second = PartyMsgU32(record, 8);
        if (!Entry(first) || !Entry(second))
            break;
        bool set = msgId == 481;
        // first is the side that asks. The own entry as first makes the request outgoing, as
        // second incoming; a request between two other entries is ignored.
        if (first == s->ownId) {
            set ? BitSet(&s->requestsOut, second) : BitClear(&s->requestsOut, second);
            Notify(set ? UI_MSG_PARTY_SEARCH_REQUEST_OUT : UI_MSG_PARTY_SEARCH_REQUEST_END, second);
        } else if (second == s->ownId) {
            set ? BitSet(&s->requestsIn, first) : BitClear(&s->requestsIn, first);
            Notify(set ? UI_MSG_PARTY_SEARCH_REQUEST_IN : UI_MSG_PARTY_SEARCH_REQUEST_END, first);
        }
        break;
    }
    case 483:
        StoreEntry(record);
        break;
    case 484:
        // The sets belong to the previous own entry, so they are emptied with it. No REQUEST_END
        // notices go out, so a listener has to drop its requests on the OWN notice.
        s->ownId = first;
        s->requestsIn.words.clear();
        s->requestsOut.words.clear();
        Notify(UI_MSG_PARTY_SEARCH_OWN, first);
        break;
    case 485:
        if (!Entry(first)) {
            Dropped(msgId, first);
            break;
        }
        // A pending request ends before the entry goes, so no bit outlives its entry and a later
        // entry with the same id starts without one.
        if (BitGet(s->requestsIn, first) || BitGet(s->requestsOut, first)) {
            BitClear(&s->requestsIn, first);
            BitClear(&s->requestsOut, first);
            Notify(UI_MSG_PARTY_SEARCH_REQUEST_END, first);
        }
        s->entries[first].reset();
        Notify(UI_MSG_PARTY_SEARCH_REMOVE, first);
        break;
    case 486: {
        PartySearchEntry *e = Entry(first);
        if (!e) {
            Dropped(msgId, first);
            break;
        }
        e->partySize = PartyMsgU32(record, 8);
        e->secondSize = PartyMsgU32(record, 12);
        NotifyUpdate(e, 1);
        break;
    }
    case 488: {
        PartySearchEntry *e = Entry(first);
        if (!e) {
            Dropped(msgId, first);
            break;
        }
        uint32_t type = PartyMsgU32(record, 8), typeValue = PartyMsgU32(record, 12), changes = 0;
        if (e->type != type)
            changes |= 4;
        if (e->typeValue != typeValue)
            changes |= 2;
        e->type = type;
        e->typeValue = typeValue;
        if (changes)
            NotifyUpdate(e, changes);
        break;
    }
    default:
        break;
    }
    return 1;
}
