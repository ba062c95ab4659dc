// Server texts assembled from pieces and relayed to the user interface
// (checked as coded strings, player names resolved, ignored senders
// dropped), and the HUD's two text lists.
#pragma once
#include <cstdint>

#include "comm/commcli.h"

inline constexpr uint32_t UI_MSG_CHAT_TEXT_AGENT = 0x1000007f;
inline constexpr uint32_t UI_MSG_CHAT_TEXT_NAMED = 0x10000080;
inline constexpr uint32_t UI_MSG_CHAT_TEXT_PLAYER = 0x10000081;
inline constexpr uint32_t UI_MSG_TEXT_ENTRY_ADDED = 0x10000147;
inline constexpr uint32_t UI_MSG_TEXT_ENTRIES_CLEARED = 0x10000148;
inline constexpr uint32_t UI_MSG_KEYED_TEXT_ADDED = 0x10000155;
inline constexpr uint32_t UI_MSG_KEYED_TEXT_DONE = 0x10000156;
inline constexpr uint32_t UI_MSG_KEYED_TEXT_CHANGED = 0x10000157;

// Payloads: one machine word per field, texts as pointers.
struct UiChatPost {
    uintptr_t channel;
    const char16_t *text;
};
struct UiChatTextAgent {
    uintptr_t value;
    const char16_t *text;
    const char16_t *shortText;
    uintptr_t agent;
    uintptr_t zero;
};
struct UiChatTextNamed {
    uintptr_t value;
    const char16_t *text;
    const char16_t *sender;
    const char16_t *shortText;
};
struct UiChatTextPlayer {
    uintptr_t value;
    const char16_t *text;
    uintptr_t playerId;
};
struct UiTextEntry {
    const char16_t *text;
    uintptr_t value;
};
struct UiKeyedText {
    uintptr_t id;
    const char16_t *text;
    uintptr_t value;
};

struct CharTextEntry {
    const char16_t *text;
    uint32_t value;
};
struct CharKeyedText {
    const char16_t *text;
    uint32_t flags;
};

bool CharCliTextEntryEnum(uint32_t *index, CharTextEntry *entry);
// The text entries are the blurb lines: {coded text, flags}.
inline bool CharCliBlurbEnum(uint32_t *index, CharTextEntry *entry) {
    return CharCliTextEntryEnum(index, entry);
}
int32_t CharCliKeyedTextEnum(uint32_t *index);
void CharCliKeyedTextGet(uint32_t id, CharKeyedText *text);

void CharCliTextInstall();
