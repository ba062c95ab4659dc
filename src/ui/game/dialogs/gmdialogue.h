// The agent dialogue: one spoken line of a non-player character as a speech
// panel with the speaker's portrait, a header and the text. The game view's
// two dialogue queues ("NpcDialogue1" and "NpcDialogue2") hold one item per
// line; an item fades in, stays for a time that follows the text's length,
// may be cut short by its queue, and fades out.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Children of an item.
inline constexpr int32_t GM_DIALOGUE_CHILD_HEADER = 0;
inline constexpr int32_t GM_DIALOGUE_CHILD_LINE = 1;
inline constexpr int32_t GM_DIALOGUE_CHILD_PORTRAIT = 2;

// Item messages from the queue: shown, hidden, asked to make way.
inline constexpr uint32_t GM_DIALOGUE_MSG_SHOW = 70;
inline constexpr uint32_t GM_DIALOGUE_MSG_HIDE = 71;
inline constexpr uint32_t GM_DIALOGUE_MSG_SHORTEN = 72;

// The portrait sits at the top right instead of the top left.
inline constexpr uint32_t GM_DIALOGUE_STYLE_RIGHT = 0x1000;

inline constexpr int32_t GM_DIALOGUE_TIMER_SHOWN = 0;
inline constexpr int32_t GM_DIALOGUE_TIMER_GONE = 1;  // the fade-out is over
inline constexpr float GM_DIALOGUE_FADE_SECONDS = 1;
// While the queue is busy, or when asked to make way, a line stays at most this long.
inline constexpr float GM_DIALOGUE_BUSY_SECONDS = 4;
inline constexpr float GM_DIALOGUE_PORTRAIT_SIZE = 70;
inline constexpr float GM_DIALOGUE_PORTRAIT_GAP = 4;
inline constexpr uint32_t GM_DIALOGUE_SOUND_FILE = 175322;
// Raised when a line shows; the chat log records it, the view skips it.
inline constexpr uint32_t GM_DIALOGUE_MSG_SPOKEN = 0x1000007f;
inline constexpr uint32_t GM_DIALOGUE_SPOKEN_CHANNEL = 11;

// The create parameter: the line.
struct GmDialogueLine {
    uint32_t speaker;       // agent id
    const char16_t *header; // coded
    const char16_t *line;   // coded
    uint32_t displayMs;     // 0: follows the decoded line's length
};

int32_t GmDialogueProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The dialogue queue: a frame queue of the shell whose items are GmDialogueProc.
int32_t GmDialogueQueueProc(const FrameMsgHdr *hdr, const void *msg, void *out);
