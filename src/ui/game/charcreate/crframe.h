// The character-creation frame (Game child 3): the wizard in which the
// player builds a new character on the pre-game stage. It owns the creation
// context, shows the pages of the current state from a fixed child table,
// moves between states, commits the character, asks the login server to
// play it and reports the outcome to the Game frame.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Create parameter.
struct CharCreateParam {
    uint32_t pvp;  // non-zero: a PvP character
    FrameId stage;  // the pre-game frame
};

inline constexpr uint32_t CHAR_CREATE_NAME_UNITS = 20;
inline constexpr uint32_t CHAR_CREATE_SUMMARY_MAX = 64;

// The created character as the game server reported it; notification 8
// hands it to the Game frame, which enters the game with it.
struct CharCreateResult {
    uint8_t key[16];
    char16_t name[CHAR_CREATE_NAME_UNITS];
    uint32_t mission;
    uint32_t summaryBytes;  // at most CHAR_CREATE_SUMMARY_MAX
    uint8_t summary[CHAR_CREATE_SUMMARY_MAX];
};
static_assert(sizeof(CharCreateResult) == 128);

inline constexpr uint32_t CHAR_CREATE_FLAG_CANCELLED = 0x1;
inline constexpr uint32_t CHAR_CREATE_FLAG_COMMIT_PENDING = 0x2;

// Child codes: the table's rows, then the boxes of the commit.
enum : int32_t {
    CHAR_CREATE_CHILD_APPEARANCE = 0,
    CHAR_CREATE_CHILD_BODY_SCALE = 1,
    CHAR_CREATE_CHILD_CAMERA_HELP = 2,
    CHAR_CREATE_CHILD_CHAPTER = 3,
    CHAR_CREATE_CHILD_DOLL = 4,
    CHAR_CREATE_CHILD_ITEM_COLOR = 5,
    CHAR_CREATE_CHILD_NAME = 6,
    CHAR_CREATE_CHILD_PROFESSION = 7,
    CHAR_CREATE_CHILD_SEX = 8,
    CHAR_CREATE_CHILD_STATE = 9,
    CHAR_CREATE_CHILD_CANCEL = 10,
    CHAR_CREATE_CHILD_CREATE = 11,
    CHAR_CREATE_CHILD_NEXT = 12,
    CHAR_CREATE_CHILD_PREV = 13,
    CHAR_CREATE_CHILD_TITLE = 14,
    CHAR_CREATE_TABLE_ROWS = 15,
    CHAR_CREATE_CHILD_NET_WAIT = 16,
    CHAR_CREATE_CHILD_REFUSED = 17,
    CHAR_CREATE_CHILD_PLAY_ERROR = 18,
};

// Notifications to the Game frame.
inline constexpr int32_t CHAR_CREATE_NOTIFY_ENDED = 6;      // not played
inline constexpr int32_t CHAR_CREATE_NOTIFY_CANCELLED = 7;
inline constexpr int32_t CHAR_CREATE_NOTIFY_PLAYING = 8;    // param: CharCreateResult *

inline constexpr uint32_t CHAR_CREATE_SOUND = 175328;
inline constexpr uint32_t CHAR_CREATE_HELP_ART = 175120;
inline constexpr uint32_t CHAR_CREATE_TEXT_CREATE = 447;
inline constexpr uint32_t CHAR_CREATE_TEXT_HELP = 438;
inline constexpr uint32_t CHAR_CREATE_TEXT_FIRST_TITLE = 348;

int32_t CharCreateProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Children of the frame; create parameter: the CrContext.
int32_t CharCreateCameraHelpProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t CharCreateBtnCreateProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t CharCreateTitleProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The SlotOrder bytes (count, no zero byte) after adding a character named
// `name` in creation slot `slot`, for an account whose live characters are
// `names` (any order): the new byte goes where the name sorts among them.
uint32_t CharCreateOrderInsert(const uint8_t *stored, uint32_t storedCount, const char16_t *const *names,
                               uint32_t nameCount, const char16_t *name, uint32_t slot, uint8_t *out,
                               uint32_t outMax);
