// The character-select page: the account's characters as a list of slots in
// the order the player chose, with the buttons to play, create, delete and
// rename them, the account's buttons (log out, account, store), the sort
// panel and the friend-list status of the next play. Page 1 of the pre-game
// frame, which it tells of every slot it lists and asks to open the store.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "friend/friendapi.h"
#include "net/cli/gcapi.h"
#include "ui/controls/uictlinstance.h"

class CharStageModel;

// The login client's record of one character.
using CharacterInfo = GcCharacter;

// One slot of the list: an empty slot has an all-zero record.
struct CharSelectEntry {
    int32_t slotIndex;  // -1 until placed
    CharacterInfo info;
};

// Payload of the selector's message 70; both null for an empty slot.
struct CharSelectSlotParam {
    const CharSelectEntry *entry;
    CharStageModel *model;
};
// Payload of notification 7 (the pre-game frame reads the record): the
// entry's record and model, both null for an empty slot.
struct CharSelectSlotNotify {
    const CharacterInfo *info;
    CharStageModel *model;
};

// Payload of notification 14: the character to play.
struct CharPlayRecord {
    uint8_t characterId[16];
    char16_t name[GC_NAME_CHARS];
    uint32_t summaryBytes;
    uint8_t summary[GC_SUMMARY_MAX];
    uint32_t statusOverride;
};

// Payload of notification 13 and of the rename dialogs' notification 6.
struct CharSelectRename {
    char16_t oldName[GC_NAME_CHARS];
    char16_t newName[GC_NAME_CHARS];
};

// Messages the page answers.
inline constexpr uint32_t CHAR_SELECT_MSG_GET_CREATE_SLOT = 70;  // out int32
inline constexpr uint32_t CHAR_SELECT_MSG_PLAY_NAMED = 71;       // data: name
inline constexpr uint32_t CHAR_SELECT_MSG_SELECT_NAMED = 72;     // data: name or null

// Notifications to the parent.
inline constexpr int32_t CHAR_SELECT_NOTIFY_EDIT_ACCOUNT = 6;
inline constexpr int32_t CHAR_SELECT_NOTIFY_SLOT = 7;
inline constexpr int32_t CHAR_SELECT_NOTIFY_CREATE = 8;
inline constexpr int32_t CHAR_SELECT_NOTIFY_CLEAR = 9;
inline constexpr int32_t CHAR_SELECT_NOTIFY_DELETED = 10;
inline constexpr int32_t CHAR_SELECT_NOTIFY_LOGOUT = 11;
inline constexpr int32_t CHAR_SELECT_NOTIFY_STORE = 12;  // param: the store's opening argument
inline constexpr int32_t CHAR_SELECT_NOTIFY_RENAMED = 13;
inline constexpr int32_t CHAR_SELECT_NOTIFY_PLAY = 14;
inline constexpr int32_t CHAR_SELECT_NOTIFY_SELECTED = 15;

// Child codes.
enum : int32_t {
    CHAR_SELECT_CHILD_TITLE = 0,
    CHAR_SELECT_CHILD_LOGOUT = 6,
    CHAR_SELECT_CHILD_PLAY = 7,
    CHAR_SELECT_CHILD_PLAY_NO_CHAR = 8,
    CHAR_SELECT_CHILD_CREATE = 10,
    CHAR_SELECT_CHILD_CREATE_NO_CHAR = 11,
    CHAR_SELECT_CHILD_DELETE = 12,
    CHAR_SELECT_CHILD_EDIT_ACCOUNT = 13,
    CHAR_SELECT_CHILD_INFO = 14,
    CHAR_SELECT_CHILD_DELETE_DIALOG = 15,
    CHAR_SELECT_CHILD_RENAME = 16,
    CHAR_SELECT_CHILD_STATUS = 17,
    CHAR_SELECT_CHILD_STORE = 18,
    CHAR_SELECT_CHILD_PAID_RENAME_DIALOG = 19,
    CHAR_SELECT_CHILD_RENAME_DIALOG = 20,
    CHAR_SELECT_CHILD_SELECTOR = 21,
    CHAR_SELECT_CHILD_SLOT_COUNT = 22,
    CHAR_SELECT_CHILD_SORT = 23,
    CHAR_SELECT_CHILD_WAIT_DELETE = 24,
    CHAR_SELECT_CHILD_WAIT_PLAY = 25,
    CHAR_SELECT_CHILD_ERROR = 26,
};

// Broadcast when the account's items changed: the page refreshes its slots.
inline constexpr uint32_t UI_MSG_ACCOUNT_REFRESH = 0x10000006;

// Preferences.
inline constexpr uint32_t PREF_ENUM_CHAR_SORT_ORDER = 0;
inline constexpr uint32_t PREF_STRING_SLOT_ORDER = 1;
inline constexpr uint32_t CHAR_SORT_CUSTOM = 0;
inline constexpr uint32_t CHAR_SORT_NAME = 1;
inline constexpr uint32_t CHAR_SORT_KIND = 2;

// Play-status code of a character that must take a new name first.
inline constexpr uint32_t CHAR_SELECT_STATUS_RENAME = 107;

// The SlotOrder preference holds at most this many bytes.
inline constexpr uint32_t CHAR_SELECT_SLOT_ORDER_MAX = 510;

class CUiCharSelect : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override;
    void OnNotify(const FrameMsgNotify *msg) override;
    void OnShow(const void *msg) override;
    void OnServerMsg(const FrameMsgClientMsg *msg) override;
    void OnRebuildContent(const FrameMsgPaint *msg) override;
    void OnEnable(const void *msg) override;
    // The class's own messages (70 up); non-zero when answered.
    int32_t OnClassMsg(const FrameMsgHdr &hdr, const void *msg, void *out);

    uint32_t m_charCount = 0;
    char16_t m_selectedChar[64] = {};
    int32_t m_createSlot = -1;
    uint32_t m_slotCount = 0;
    uint32_t m_sortMode = 0;
};

int32_t UiCharSelectProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The sort panel: a drop list of the three orders with its label.
int32_t CharSelectSortPanelProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The list in name order: the account's live characters, then empty slots
// up to slotCount. Returns the number of characters.
uint32_t CharSelectBuildList(TArray<CharSelectEntry> *list, uint32_t slotCount);
// Orders the built list by the sort mode; mode 0 reads SlotOrder and writes
// it back when it needed repair.
void CharSelectApplySort(TArray<CharSelectEntry> *list, uint32_t sortMode);
// Places the entries of a list in name order by the SlotOrder bytes (count
// bytes, the zero byte excluded); false when the bytes needed repair.
bool CharSelectApplySlotOrder(TArray<CharSelectEntry> *list, const uint8_t *order, uint32_t count);
// The SlotOrder bytes as stored (up to the first zero byte).
uint32_t CharSelectReadSlotOrder(uint8_t out[CHAR_SELECT_SLOT_ORDER_MAX]);
void CharSelectSaveSlotOrder(const TArray<CharSelectEntry> &list);
