// A non-player character's dialog as the server sends it: the body text in
// pieces, the offered skills, and the dialog notifications the window
// builds its pages from. The agent being talked to and the "just opened"
// flag are process-wide, not per context, and survive a context reset.
#pragma once
#include <cstdint>

inline constexpr uint32_t UI_MSG_DIALOG = 0x100000b3;
inline constexpr uint32_t UI_MSG_DIALOG_BODY = 0x100000a4;
inline constexpr uint32_t UI_MSG_DIALOG_SKILL = 0x100000a3;
inline constexpr uint32_t UI_MSG_DIALOG_B4 = 0x100000b4;
inline constexpr uint32_t UI_MSG_DIALOG_B9 = 0x100000b9;
inline constexpr uint32_t UI_MSG_DIALOG_BA = 0x100000ba;

// Payload of UI_MSG_DIALOG: the message's kind, the dialog agent, a value
// (or 0) and the flag, then what each message adds, one machine word each
// (floats as their bit patterns, lists as pointers valid for the call).
struct UiDialogRecord {
    uintptr_t kind;
    uintptr_t agent;
    uintptr_t value;
    uintptr_t flag;
    uintptr_t word[5];
};
struct UiDialogBody {
    uintptr_t one;
    uintptr_t agent;
    const char16_t *text;  // null when no body arrived
};

struct CharCliDialogState {
    uint32_t dialogAgent;  // the agent the player talks to
    uint32_t dialogFlag;   // 1 after the dialog opened, until its first notification
};
const CharCliDialogState *CharCliDialogGet();
// Tests start from a closed dialog.
void CharCliDialogClear();

void CharCliDialogInstall();
