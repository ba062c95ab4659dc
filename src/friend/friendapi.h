// Friends and ignored players: one table for the whole process, kept by the
// login server. Changes go out through the login client's requests; results
// and every later change come back as friend events posted to the user
// interface's event context. Categories 3 and 4 are kept by the client alone.
#pragma once
#include <cstdint>

inline constexpr uint32_t FRIEND_CATEGORIES = 5;
inline constexpr uint32_t FRIEND_CATEGORY_NONE = 0;
inline constexpr uint32_t FRIEND_CATEGORY_FRIEND = 1;
inline constexpr uint32_t FRIEND_CATEGORY_IGNORE = 2;
inline constexpr uint32_t FRIEND_STATUSES = 4;
inline constexpr uint32_t FRIEND_STATUS_UNKNOWN = 4;
inline constexpr uint32_t FRIEND_NAME_CHARS = 20;
inline constexpr uint32_t FRIEND_CHAT_CHANNEL = 7;

inline constexpr uint32_t UI_MSG_FRIEND_ADD = 0x10000085;     // {entry}
inline constexpr uint32_t UI_MSG_FRIEND_ERROR = 0x10000086;
inline constexpr uint32_t UI_MSG_FRIEND_REMOVE = 0x10000087;  // {friend id}
inline constexpr uint32_t UI_MSG_FRIEND_RENAME = 0x10000088;  // {name, error code}
inline constexpr uint32_t UI_MSG_FRIEND_UPDATE = 0x10000089;  // {entry, previous category, previous status}

struct FriendEntry {
    uint32_t category;
    uint32_t status;
    uint8_t guid[16];
    char16_t friendName[FRIEND_NAME_CHARS];
    char16_t characterName[FRIEND_NAME_CHARS];
    uint32_t friendId;
    uint32_t detail;
};

// Friend event kinds and their records (after the event's message header).
enum : uint32_t {
    FRIEND_EVENT_RESULT = 38,  // {error, category, guid, character name, friend name}
    FRIEND_EVENT_RENAME = 39,  // {error, guid, name}
    FRIEND_EVENT_DETAIL = 40,
    FRIEND_EVENT_STATUS = 44,
};
struct FriendDetailEvent {
    char16_t friendName[FRIEND_NAME_CHARS];
    uint32_t detail;
};
struct FriendStatusEvent {
    uint8_t guid[16];
    char16_t friendName[FRIEND_NAME_CHARS];
    char16_t characterName[FRIEND_NAME_CHARS];
    uint32_t status;
};

void FriendStart();
void FriendStop();
void FriendClear();
// Local categories answer the entry; the others are requests (null).
const FriendEntry *FriendAdd(const char16_t *characterName, const char16_t *friendName, uint32_t category);
void FriendRemove(uint32_t friendId);
void FriendSetCategory(uint32_t friendId, uint32_t category);
void FriendRename(uint32_t friendId, const char16_t *name);
void FriendSetPlayerStatus(uint32_t status);
uint32_t FriendGetPlayerStatus();
// Null for a free or out-of-range id.
const FriendEntry *FriendGet(uint32_t friendId);
const FriendEntry *FriendGetNext(uint32_t *cursor);
const FriendEntry *FriendFindByName(const char16_t *friendName);
const FriendEntry *FriendFindByCharacterName(const char16_t *characterName);
const FriendEntry *FriendFindByGuid(const uint8_t guid[16]);
// 0 for a category beyond the five.
uint32_t FriendGetCategoryCount(uint32_t category);
bool FriendIsIgnored(const char16_t *characterName);

// A friend event of the login client: kind (the posted event id), its record.
void FriendHandleEvent(uint32_t kind, const void *data, uint32_t bytes);

// The login client's requests the table makes; tests put their own in.
struct FriendRequests {
    void (*addByName)(const char16_t *characterName, const char16_t *friendName, uint32_t category);
    void (*addByGuid)(const uint8_t guid[16], const char16_t *friendName, uint32_t category);
    void (*rename)(const uint8_t guid[16], const char16_t *name);
    void (*setStatus)(uint32_t status);
};
// Null restores the login client's.
void FriendSetRequests(const FriendRequests *requests);
