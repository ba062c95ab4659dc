// The root frame "Root": the one frame under the frame system's root. It
// holds the Game frame and answers the process-wide duties of the interface:
// hot keys (screenshot, hide-UI, performance graphs, temporary language),
// the quit dialog and options window, the window buttons of a borderless
// window, the warning before a web page opens, the per-frame services, the
// window bookkeeping in the preferences, the chat-log feed and two notices.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// UiCreateRootFrame and UiRootProc are declared in uidefs.h.

// Child codes of the root.
inline constexpr int32_t UI_ROOT_CHILD_OPTIONS = 0;
inline constexpr int32_t UI_ROOT_CHILD_QUIT = 1;
inline constexpr int32_t UI_ROOT_CHILD_GAME = 2;
inline constexpr int32_t UI_ROOT_CHILD_BTN_EXIT = 3;
inline constexpr int32_t UI_ROOT_CHILD_BTN_RESTORE = 4;
inline constexpr int32_t UI_ROOT_CHILD_BTN_MIN = 5;
inline constexpr int32_t UI_ROOT_CHILD_RATING = 6;
inline constexpr int32_t UI_ROOT_CHILD_URL_WARNING = 8;

// Frame keys the root answers.
inline constexpr uint32_t UI_KEY_PERF_GRAPHS = 41;
inline constexpr uint32_t UI_KEY_HIDE_UI = 72;
inline constexpr uint32_t UI_KEY_QUIT = 135;
inline constexpr uint32_t UI_KEY_OPTIONS = 141;
inline constexpr uint32_t UI_KEY_SCREENSHOT = 174;
inline constexpr uint32_t UI_KEY_LANGUAGE = 187;
inline constexpr uint32_t UI_KEY_OPTIONS_GAME = 193;

// Chat-log feed broadcasts.
inline constexpr uint32_t UI_MSG_CHAT_TEXT = 0x1000007E;     // UiChatText
inline constexpr uint32_t UI_MSG_CHAT_NAMED = 0x1000007F;    // UiChatNamed
inline constexpr uint32_t UI_MSG_CHAT_SUFFIXED = 0x10000080; // UiChatSuffixed
inline constexpr uint32_t UI_MSG_CHAT_PLAYER = 0x10000081;   // UiChatPlayer
struct UiChatText {
    uint32_t channel;
    const char16_t *codedText;
};
struct UiChatNamed {
    uint32_t channel;
    const char16_t *codedText;
    const char16_t *codedName;
};
struct UiChatSuffixed {
    uint32_t channel;
    const char16_t *codedText;
    const char16_t *name;
    const char16_t *suffix;
};
struct UiChatPlayer {
    uint32_t channel;
    const char16_t *codedText;
    uint32_t playerId;
};

// The keys class pushed on the root: quit dialog and options window.
int32_t UiRootKeysProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The three window buttons of a borderless or full-screen window.
int32_t UiWindowButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The age-rating notice.
int32_t UiRatingNoticeProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Opens a narrow URL in the system browser (minimising a full-screen window
// first) and announces it.
void UiRootLaunchUrl(const char *url);
// Whether the performance graphs and the hide-UI switch are on (tests).
bool UiRootArePerfGraphsOn();
bool UiRootIsUiHidden();
