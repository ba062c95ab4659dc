// The pre-game frame (Game child 5): the lit stage behind three pages that
// follow each other (login, character select, character kind), the slots of
// the characters standing on the stage, their deferred appearances, the
// stage music, and the relay of the pages' notifications to the Game frame.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtllist.h"
#include "engine/frame/frmsg.h"
#include "ui/char/charsummary.h"
#include "ui/uipregamestage.h"

struct GcCharacter;
class CharStageModel;

// Messages of the pre-game frame.
inline constexpr uint32_t PREGAME_MSG_BACK_FROM_CREATE = 70;
inline constexpr uint32_t PREGAME_MSG_CREATE_OPENS = 71;
inline constexpr uint32_t PREGAME_MSG_GET_CREATION_HEIGHT = 72;   // out float
inline constexpr uint32_t PREGAME_MSG_GET_CREATION_SPAN = 73;     // out two floats
inline constexpr uint32_t PREGAME_MSG_SET_CREATION_APPEARANCE = 74;  // param: packed appearance
inline constexpr uint32_t PREGAME_MSG_SET_CREATION_EQUIP = 75;    // PregameEquipMsg
inline constexpr uint32_t PREGAME_MSG_SELECT_CREATION = 76;       // param: non-zero selects
inline constexpr uint32_t PREGAME_MSG_GET_CREATION_SLOT = 77;     // out int32_t
inline constexpr uint32_t PREGAME_MSG_GET_STATE = 78;             // out UI state
inline constexpr uint32_t PREGAME_MSG_AUTO_LOGIN = 79;            // {e-mail, password, character}
inline constexpr uint32_t PREGAME_MSG_LOGIN_DONE = 80;
inline constexpr uint32_t PREGAME_MSG_SET_CAMERA_MODE = 81;       // param: mode
inline constexpr uint32_t PREGAME_MSG_STORE_CLOSED = 82;
inline constexpr uint32_t PREGAME_MSG_SHOW_PAGE = 83;             // param: shown

// Children: the three pages and the download indicator.
inline constexpr int32_t PREGAME_CHILD_LOGIN = 0;
inline constexpr int32_t PREGAME_CHILD_SELECT = 1;
inline constexpr int32_t PREGAME_CHILD_KIND = 2;
inline constexpr int32_t PREGAME_CHILD_DOWNLOAD = 3;

// Messages the frame sends to the character-select page.
inline constexpr uint32_t PREGAME_SELECT_MSG_GET_SELECTED = 70;  // out int32_t, -1 none
inline constexpr uint32_t PREGAME_SELECT_MSG_SELECTED = 72;      // the slot's name, or null
inline constexpr uint32_t PREGAME_SELECT_MSG_STORE_CLOSED = 73;

// Notifications of the character-select page.
inline constexpr int32_t PREGAME_SELECT_NOTIFY_BACK = 6;
inline constexpr int32_t PREGAME_SELECT_NOTIFY_ADD = 7;       // PregameAddSlotParam
inline constexpr int32_t PREGAME_SELECT_NOTIFY_CREATE = 8;    // slot index
inline constexpr int32_t PREGAME_SELECT_NOTIFY_CLEAR = 9;
inline constexpr int32_t PREGAME_SELECT_NOTIFY_REMOVE = 10;   // name
inline constexpr int32_t PREGAME_SELECT_NOTIFY_LOG_OUT = 11;
inline constexpr int32_t PREGAME_SELECT_NOTIFY_STORE = 12;
inline constexpr int32_t PREGAME_SELECT_NOTIFY_RENAME = 13;   // PregameRenameParam
inline constexpr int32_t PREGAME_SELECT_NOTIFY_PLAY = 14;
inline constexpr int32_t PREGAME_SELECT_NOTIFY_SELECT = 15;   // name
inline constexpr int32_t PREGAME_SELECT_NOTIFY_EMAIL = 16;

// Timer codes.
inline constexpr int32_t PREGAME_TIMER_DEFERRED = 1;
inline constexpr int32_t PREGAME_TIMER_MUSIC = 2;

// Archive files.
inline constexpr uint32_t PREGAME_MUSIC_FILE = 134812;
inline constexpr uint32_t PREGAME_STAGE_SOUND_FILE = 96693;
// The idle every character on the stage stands in.
inline constexpr uint32_t PREGAME_IDLE_SEQUENCE = 0x8985FC38;

inline constexpr uint32_t PREGAME_NAME_CHARS = 20;

struct PregameAddSlotParam {
    const GcCharacter *character;
    CharStageModel *model;
};
struct PregameRenameParam {
    char16_t oldName[PREGAME_NAME_CHARS];
    char16_t newName[PREGAME_NAME_CHARS];
};
struct PregameEquipMsg {
    uint32_t itemId;
    uint32_t equipSlot;
};

struct CharSlot {
    CharStageModel *model;  // one reference; null for an empty slot
    char16_t name[PREGAME_NAME_CHARS];
};

// A slot whose appearance files are still missing.
struct DeferredAppearance {
    uint32_t slot;
    CharSummary summary;
    TLink link;
};

struct PregameScene {
    PregameStage stage;
    int32_t m_charCreation = -1;
    int32_t selected = -1;
    int32_t savedSelected = -1;
    TArray<CharSlot> m_charSlots{5};
    int32_t m_createSlot = -1;
    TList<DeferredAppearance> m_listDeferred{LIST_LINK_OFFSET(DeferredAppearance, link)};
};

int32_t UiPregameProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The scene while the frame exists, else null.
const PregameScene *PregameGetScene();
// The slot holding the name, or -1.
int32_t PregameFindSlot(const char16_t *name);
