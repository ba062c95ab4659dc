/*
 * Keeps the friend entries in one table, indexed by friend name, character name and guid. Calls on
 * server-kept entries send a request and leave membership and category as they are; the login
 * client's answer comes through OnEvent to FriendHandleEvent, which changes the table and
 * broadcasts the change to the user interface. Local entries, of categories 3 and 4, are created
 * and removed at once. The table has no lock, and entry pointers handed out stay valid only until
 * that entry is deleted.
 */
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "comm/commcli.h"
#include "engine/event/evtapi.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "friend/friendapi.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcevent.h"
#include "net/cli/gctrans.h"

namespace {

void GcAddByName(const char16_t *characterName, const char16_t *friendName, uint32_t category) {
    GcApiFriendAddByName(characterName, friendName, category);
}
void GcAddByGuid(const uint8_t guid[16], const char16_t *friendName, uint32_t category) {
    GcApiFriendAddById(guid, friendName, category);
}
void GcRename(const uint8_t guid[16], const char16_t *name) {
    GcApiFriendSetName(guid, name);
}
void GcSetStatus(uint32_t status) {
    GcApiSetPlayerStatus(status);
}
const FriendRequests s_gcRequests = {GcAddByName, GcAddByGuid, GcRename, GcSetStatus};

struct GuidKey {
    uint8_t bytes[16];
    bool operator==(const GuidKey &o) const { return !memcmp(bytes, o.bytes, 16); }
};
// Hashes the leading bytes that fit a size_t. Guids that agree there share a hash and are told
// apart by the full comparison in GuidKey.
struct GuidHash {
    size_t operator()(const GuidKey &k) const {
        size_t h = 0;
        memcpy(&h, k.bytes, sizeof(h));
        return h ^ (h >> 29);
    }
};

// The entries vector owns the entries and a friendId is the index into it. The three maps hold
// borrowed pointers, so an entry must leave them before it is deleted and whenever its key
// changes.
struct FriendTable {
    std::vector<FriendEntry *> entries{nullptr};  // slot 0 stays empty
    // Ids of deleted entries, reused last in, first out.
    std::vector<uint32_t> m_freeId;
    // Live entries per category; Create, SetCategory and Delete keep it in step.
    uint32_t m_categoryCount[FRIEND_CATEGORIES] = {};
    std::unordered_map<std::u16string, FriendEntry *> m_characterTable;
    std::unordered_map<std::u16string, FriendEntry *> m_friendTable;
    std::unordered_map<GuidKey, FriendEntry *, GuidHash> m_friendUserGuidTable;
    uint32_t ownStatus = FRIEND_STATUS_UNKNOWN;
    const FriendRequests *requests = &s_gcRequests;
};
FriendTable s_table;

// A zero guid means the guid is not known; such guids are never put in the guid map.
bool IsZero(const uint8_t guid[16]) {
    static const uint8_t zero[16] = {};
    return !memcmp(guid, zero, 16);
}

GuidKey Key(const uint8_t guid[16]) {
    GuidKey k;
    memcpy(k.bytes, guid, 16);
    return k;
}

void Broadcast(uint32_t msgId, const void *data) {
    FrameBroadcastMsg(msgId, data, nullptr);
}

// Categories 0 to 2 go to the server unchanged; higher ones are sent as 3, so 4 becomes 3.
uint32_t MapCategory(uint32_t category) {
    return category <= FRIEND_CATEGORY_IGNORE ? category : 3;
}

bool IsLocal(const FriendEntry *entry) {
    return entry->category == 3 || entry->category == 4;
}

// Must run while the entry still holds the names and guid it was indexed under. Two entries can
// share a character name and the later one takes the map slot, so a slot is erased only if it
// still points to this entry.
void Unindex(FriendEntry *entry) {
    auto c = s_table.m_characterTable.find(entry->characterName);
    if (c != s_table.m_characterTable.end() && c->second == entry)
        s_table.m_characterTable.erase(c);
    auto f = s_table.m_friendTable.find(entry->friendName);
    if (f != s_table.m_friendTable.end() && f->second == entry)
        s_table.m_friendTable.erase(f);
    if (!IsZero(entry->guid)) {
        auto g = s_table.m_friendUserGuidTable.find(Key(entry->guid));
        if (g != s_table.m_friendUserGuidTable.end() && g->second == entry)
            s_table.m_friendUserGuidTable.erase(g);
    }
}

// Unindexes first, since the map keys are read from the entry. The slot is emptied rather than
// erased, so the ids of the other entries do not shift. Sends no message.
void Delete(FriendEntry *entry) {
    Unindex(entry);
    s_table.m_categoryCount[entry->category]--;
    s_table.entries[entry->friendId] = nullptr;
    s_table.m_freeId.push_back(entry->friendId);
    delete entry;
}

void DeleteAll() {
    // Looping here is sound because Delete sets slots to null and never resizes the vector.
    for (FriendEntry *entry : s_table.entries)
        if (entry)
            Delete(entry);
}

// An empty name is ignored, so an event without one does not wipe a name already known.
void SetCharacterName(FriendEntry *entry, const char16_t *name) {
    if (!name || !*name || !StrCmp(entry->characterName, name))
        return;
    auto c = s_table.m_characterTable.find(entry->characterName);
    if (c != s_table.m_characterTable.end() && c->second == entry)
        s_table.m_characterTable.erase(c);
    StrCopy(entry->characterName, name, FRIEND_NAME_CHARS);
    // The key comes from the stored buffer, not from the argument, so that Unindex later finds the
    // same key even if the copy was cut to fit.
    s_table.m_characterTable[entry->characterName] = entry;
}

// A zero guid never replaces a known one. The old key is dropped before the bytes are overwritten,
// as it could not be rebuilt afterwards.
void SetGuid(FriendEntry *entry, const uint8_t guid[16]) {
    if (IsZero(guid) || !memcmp(entry->guid, guid, 16))
        return;
    if (!IsZero(entry->guid)) {
        auto g = s_table.m_friendUserGuidTable.find(Key(entry->guid));
        if (g != s_table.m_friendUserGuidTable.end() && g->second == entry)
            s_table.m_friendUserGuidTable.erase(g);
    }
    memcpy(entry->guid, guid, 16);
    s_table.m_friendUserGuidTable[Key(guid)] = entry;
}

void SetFriendName(FriendEntry *entry, const char16_t *name) {
    if (!StrCmp(entry->friendName, name))
        return;
    auto f = s_table.m_friendTable.find(entry->friendName);
    if (f != s_table.m_friendTable.end() && f->second == entry)
        s_table.m_friendTable.erase(f);
    StrCopy(entry->friendName, name, FRIEND_NAME_CHARS);
    s_table.m_friendTable[entry->friendName] = entry;
}

// The category indexes the count array, so it must be below FRIEND_CATEGORIES; OnResult checks
// this before calling.
void SetCategory(FriendEntry *entry, uint32_t category) {
    s_table.m_categoryCount[entry->category]--;
    entry->category = category;
    s_table.m_categoryCount[category]++;
}

// Replaces an entry of the same friend name without a remove message. The old entry is deleted
// before the names are copied, so neither name may point into it. A missing character name is
// filled with the friend name, and a null guid leaves the entry out of the guid map.
FriendEntry *Create(uint32_t category, uint32_t status, const uint8_t guid[16], const char16_t *friendName,
                    const char16_t *characterName) {
    if (FriendEntry *old = const_cast<FriendEntry *>(FriendFindByName(friendName)))
        Delete(old);
    auto *entry = new FriendEntry{};
    entry->category = category;
    entry->status = status;
    StrCopy(entry->friendName, friendName, FRIEND_NAME_CHARS);
    StrCopy(entry->characterName, characterName && *characterName ? characterName : friendName,
            FRIEND_NAME_CHARS);
    // If ids 1, 2 and 3 exist and 2 is deleted, the next entry gets 2 and the one after it gets 4.
    if (!s_table.m_freeId.empty()) {
        entry->friendId = s_table.m_freeId.back();
        s_table.m_freeId.pop_back();
    } else {
        entry->friendId = uint32_t(s_table.entries.size());
        s_table.entries.push_back(nullptr);
    }
    s_table.entries[entry->friendId] = entry;
    s_table.m_categoryCount[category]++;
    s_table.m_friendTable[entry->friendName] = entry;
    s_table.m_characterTable[entry->characterName] = entry;
    if (guid)
        SetGuid(entry, guid);
    return entry;
}

// Also used for a server-kept entry once the server has answered that it is gone. The id is copied
// first because Delete frees the entry.
void RemoveLocal(FriendEntry *entry) {
    uint32_t id = entry->friendId;
    Delete(entry);
    Broadcast(UI_MSG_FRIEND_REMOVE, &id);
}

// The category and status are the values before the change. A caller that changed neither passes
// the current ones, so a listener sees no difference in them.
void Update(const FriendEntry *entry, uint32_t category, uint32_t status) {
    const uintptr_t data[3] = {reinterpret_cast<uintptr_t>(entry), category, status};
    Broadcast(UI_MSG_FRIEND_UPDATE, data);
}

// Copies a name of a record into a terminated buffer.
// Names from the server are shown as literal text parameters: the words
// the coded-text format reserves go when they arrive, lookups included.
void CleanName(char16_t name[FRIEND_NAME_CHARS]) {
    // The terminator is set before the scan, as a name from a record may fill its whole field.
    name[FRIEND_NAME_CHARS - 1] = 0;
    if (const uint32_t n = TextCleanLiteral(name))
        LogMsgA(2, "Friend event: %u reserved characters dropped from a name", n);
}

// Copies the full 20 characters whatever the text's length, so the source must be a whole name
// field and not a shorter string.
void Name(char16_t out[FRIEND_NAME_CHARS], const char16_t *in) {
    memcpy(out, in, FRIEND_NAME_CHARS * sizeof(char16_t));
    CleanName(out);
}

// Handles the server's answer to an add, category change or removal. Depending on whether the
// friend name is known and on the category, it updates, removes or creates the entry; on an error
// the table is left alone.
void OnResult(const GcFriendResult &result) {
    char16_t friendName[FRIEND_NAME_CHARS], characterName[FRIEND_NAME_CHARS];
    Name(friendName, result.friendName);
    Name(characterName, result.characterName);
    if (result.error) {
        if (uint32_t textId = CommGetReplyTextId(result.error))
            CommPostCodedText(FRIEND_CHAT_CHANNEL, TextEncode(textId, TEXT_PARAM_STR1, friendName, 0u));
        else
            LogMsgA(1, "Friend request failed with code %u", result.error);
        Broadcast(UI_MSG_FRIEND_ERROR, nullptr);
        return;
    }
    // FRIEND_CATEGORIES stands for a category the server should not send: 9 becomes 5, which
    // passes none of the range checks below.
    uint32_t category = result.value <= FRIEND_CATEGORY_IGNORE ? result.value : FRIEND_CATEGORIES;
    if (FriendEntry *entry = const_cast<FriendEntry *>(FriendFindByName(friendName))) {
        // Kept before the setters run, because the update message reports the previous values.
        uint32_t oldCategory = entry->category, oldStatus = entry->status;
        SetCharacterName(entry, characterName);
        SetGuid(entry, result.friendId);
        if (category == FRIEND_CATEGORY_NONE) {
            RemoveLocal(entry);
            return;
        }
        // With an unusable category a known entry keeps its own, but the names and guid just
        // received still count and are announced.
        if (category < FRIEND_CATEGORIES)
            SetCategory(entry, category);
        Update(entry, oldCategory, oldStatus);
        return;
    }
    // An unknown name with category 0 is a removal of something not in the table, and is passed
    // over without a log line.
    if (category == FRIEND_CATEGORY_FRIEND || category == FRIEND_CATEGORY_IGNORE) {
        FriendEntry *entry =
            Create(category, FRIEND_STATUS_UNKNOWN, result.friendId, friendName, characterName);
        Broadcast(UI_MSG_FRIEND_ADD, &entry);
    } else if (category != FRIEND_CATEGORY_NONE) {
        LogMsgA(2, "Friend event 38 dropped: category %u", result.value);
    }
}

// The entry is found by guid because its friend name is what changes. The rename message goes out
// in every case, also on an error or an unknown guid, so the interface learns how the request
// ended.
void OnRename(const GcFriendRenameResult &result) {
    char16_t name[FRIEND_NAME_CHARS];
    Name(name, result.name);
    if (!result.error) {
        if (FriendEntry *entry = const_cast<FriendEntry *>(FriendFindByGuid(result.friendId))) {
            SetFriendName(entry, name);
            Update(entry, entry->category, entry->status);
        }
    }
    const uintptr_t data[2] = {reinterpret_cast<uintptr_t>(name), result.error};
    Broadcast(UI_MSG_FRIEND_RENAME, data);
}

// Receives each message of the login client, not just friend events; FriendHandleEvent sorts them
// by code.
void OnEvent(const EventInfo *, const void *eventData) {
    EventMessageHeader head;
    const void *data = GcEventMessage(eventData, &head);
    FriendHandleEvent(head.code, data, head.bytes);
}

}  // namespace

// Empties the table before registering, so events meet a fresh table. The handler is registered in
// the current event context.
void FriendStart() {
    DeleteAll();
    s_table.ownStatus = FRIEND_STATUS_UNKNOWN;
    EventRegister(EVENT_MESSAGE, OnEvent, 0);
}

void FriendStop() {
    s_table.ownStatus = 0;
    // Sent before the table is emptied; the request goes through whichever set is installed, so
    // that set must still be usable here.
    s_table.requests->setStatus(0);
    EventUnregister(EVENT_MESSAGE, OnEvent);
    DeleteAll();
    s_table.ownStatus = FRIEND_STATUS_UNKNOWN;
}

// Sends no messages to the interface and leaves both the event handler and the installed requests
// in place.
void FriendClear() {
    DeleteAll();
    s_table.ownStatus = FRIEND_STATUS_UNKNOWN;
}

const FriendEntry *FriendAdd(const char16_t *characterName, const char16_t *friendName, uint32_t category) {
    ASSERTMSG(characterName && *characterName, "characterName && *characterName");
    ASSERTMSG(friendName && *friendName, "friendName && *friendName");
    if (category == 3 || category == 4) {
        // A friend name already in the table wins, whatever its category: the existing entry is
        // returned unchanged and no message is sent.
        if (const FriendEntry *existing = FriendFindByName(friendName))
            return existing;
        FriendEntry *entry = Create(category, 1, nullptr, friendName, characterName);
        Broadcast(UI_MSG_FRIEND_ADD, &entry);
        return entry;
    }
    // Nothing is stored yet; the entry appears when OnResult gets an answer without an error.
    s_table.requests->addByName(characterName, friendName, MapCategory(category));
    return nullptr;
}

// A server-kept entry stays in the table after this call. Asking for category 0 is the removal
// request, and the entry goes when the answer carries that category.
void FriendRemove(uint32_t friendId) {
    FriendEntry *entry = const_cast<FriendEntry *>(FriendGet(friendId));
    if (!entry)
        return;
    if (IsLocal(entry))
        RemoveLocal(entry);
    else
        s_table.requests->addByGuid(entry->guid, entry->friendName, FRIEND_CATEGORY_NONE);
}

void FriendSetCategory(uint32_t friendId, uint32_t category) {
    FriendEntry *entry = const_cast<FriendEntry *>(FriendGet(friendId));
    if (!entry)
        return;
    if (category == FRIEND_CATEGORY_IGNORE)
        entry->detail = 0;
    if (IsLocal(entry)) {
        // The request comes before the removal because it reads names from the entry that
        // RemoveLocal frees. The friend comes back as a new entry once the server answers.
        s_table.requests->addByName(entry->characterName, entry->friendName, MapCategory(category));
        RemoveLocal(entry);
    } else {
        s_table.requests->addByGuid(entry->guid, entry->friendName, MapCategory(category));
    }
}

// Entries of other categories are skipped. The stored name changes in OnRename, after the server
// has agreed.
void FriendRename(uint32_t friendId, const char16_t *name) {
    const FriendEntry *entry = FriendGet(friendId);
    if (entry && (entry->category == FRIEND_CATEGORY_FRIEND || entry->category == FRIEND_CATEGORY_IGNORE))
        s_table.requests->rename(entry->guid, name);
}

void FriendSetPlayerStatus(uint32_t status) {
    ASSERTMSG(status < FRIEND_STATUSES, "status < FRIEND_STATUSES");
    // Stored at once, without waiting for an answer, so FriendGetPlayerStatus shows the new value
    // straight away.
    s_table.ownStatus = status;
    s_table.requests->setStatus(status < FRIEND_STATUSES ? status : FRIEND_STATUS_UNKNOWN);
}

uint32_t FriendGetPlayerStatus() {
    return s_table.ownStatus;
}

// Id 0 gives null as well, since slot 0 is never filled. Ids are reused, so a kept id may later
// name another friend.
const FriendEntry *FriendGet(uint32_t friendId) {
    return friendId < s_table.entries.size() ? s_table.entries[friendId] : nullptr;
}

// Start with a cursor of 0 and call until null. With entries 1 and 3 in use, the calls leave the
// cursor at 2 and then 4. As the cursor is an index, deleting the returned entry does not upset
// the walk.
const FriendEntry *FriendGetNext(uint32_t *cursor) {
    while (*cursor < s_table.entries.size()) {
        const FriendEntry *entry = s_table.entries[(*cursor)++];
        if (entry)
            return entry;
    }
    return nullptr;
}

const FriendEntry *FriendFindByName(const char16_t *friendName) {
    // A null name is looked up as an empty one, because a string cannot be built from a null
    // pointer.
    auto it = s_table.m_friendTable.find(friendName ? friendName : u"");
    return it == s_table.m_friendTable.end() ? nullptr : it->second;
}

const FriendEntry *FriendFindByCharacterName(const char16_t *characterName) {
    auto it = s_table.m_characterTable.find(characterName ? characterName : u"");
    return it == s_table.m_characterTable.end() ? nullptr : it->second;
}

// A zero guid finds nothing, since SetGuid does not index it.
const FriendEntry *FriendFindByGuid(const uint8_t guid[16]) {
    auto it = s_table.m_friendUserGuidTable.find(Key(guid));
    return it == s_table.m_friendUserGuidTable.end() ? nullptr : it->second;
}

uint32_t FriendGetCategoryCount(uint32_t category) {
    return category < FRIEND_CATEGORIES ? s_table.m_categoryCount[category] : 0;
}

// A name that is not in the table counts as not ignored.
bool FriendIsIgnored(const char16_t *characterName) {
    const FriendEntry *entry = FriendFindByCharacterName(characterName);
    return entry && entry->category == FRIEND_CATEGORY_IGNORE;
}

// A record must have exactly the size of its kind. A wrong size breaks out of the switch to the
// log line at the end, while handled events return. Records are copied to a local first, so the
// source needs no alignment and the names can be cleaned without touching the caller's data.
void FriendHandleEvent(uint32_t kind, const void *data, uint32_t bytes) {
    switch (kind) {
    case FRIEND_EVENT_RESULT: {
        GcFriendResult result;
        if (bytes != sizeof(result))
            break;
        memcpy(&result, data, sizeof(result));
        OnResult(result);
        return;
    }
    case FRIEND_EVENT_RENAME: {
        GcFriendRenameResult result;
        if (bytes != sizeof(result))
            break;
        memcpy(&result, data, sizeof(result));
        OnRename(result);
        return;
    }
    case FRIEND_EVENT_DETAIL: {
        FriendDetailEvent event;
        if (bytes != sizeof(event))
            break;
        memcpy(&event, data, sizeof(event));
        CleanName(event.friendName);
        // The name was cleaned first because the table's keys are cleaned names; a raw one could
        // miss its entry.
        if (FriendEntry *entry = const_cast<FriendEntry *>(FriendFindByName(event.friendName))) {
            entry->detail = event.detail;
            Update(entry, entry->category, entry->status);
        }
        return;
    }
    case FRIEND_EVENT_STATUS: {
        FriendStatusEvent event;
        if (bytes != sizeof(event))
            break;
        memcpy(&event, data, sizeof(event));
        CleanName(event.friendName);
        CleanName(event.characterName);
        if (FriendEntry *entry = const_cast<FriendEntry *>(FriendFindByName(event.friendName))) {
            uint32_t oldStatus = entry->status;
            // Statuses 0 to 3 are kept and anything higher becomes FRIEND_STATUS_UNKNOWN, so 7 is
            // stored as 4.
            entry->status = event.status < FRIEND_STATUSES ? event.status : FRIEND_STATUS_UNKNOWN;
            // A status event can also supply the character name and guid that a new entry lacked;
            // empty or zero ones change nothing.
            SetCharacterName(entry, event.characterName);
            SetGuid(entry, event.guid);
            Update(entry, entry->category, oldStatus);
        }
        return;
    }
    // Other client messages arrive here too, so an unknown kind is normal and is not logged.
    default:
        return;
    }
    LogMsgA(2, "Friend event %u dropped: %u bytes", kind, bytes);
}

void FriendSetRequests(const FriendRequests *requests) {
    // The pointer is kept, not the struct's contents, so the caller's struct must live until
    // another set is installed.
    s_table.requests = requests ? requests : &s_gcRequests;
}
