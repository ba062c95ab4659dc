// The hint frame: a short tutorial panel the game view queues in its "Hint"
// pop-up queue. It shows an optional picture (an archive image or a skill of
// the player's bar) beside a coded text, fades in when its turn comes, stays
// for a time that grows with its text and fades out again.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// The create parameter is a pointer to the hint record as the character
// client broadcasts it (UiHint): {hint id, coded text or null, picture file
// id or 0, display milliseconds (0: from the text), hint kind}.

inline constexpr int32_t GM_HINT_CHILD_TEXT = 0;
inline constexpr int32_t GM_HINT_CHILD_PICTURE = 1;
inline constexpr int32_t GM_HINT_CHILD_SKILL = 2;

// Kinds 6..13 show the skill in bar slot kind - 6 of the controlled agent.
inline constexpr uint32_t GM_HINT_KIND_SKILL_FIRST = 6;
inline constexpr uint32_t GM_HINT_KIND_SKILL_LAST = 13;
inline constexpr uint32_t GM_HINT_KIND_DEFAULT = 18;

inline constexpr int32_t GM_HINT_TEXT_STYLE = 7;
inline constexpr float GM_HINT_PICTURE_SIDE = 96;
inline constexpr float GM_HINT_SKILL_SIDE = 64;
inline constexpr float GM_HINT_GAP = 4;
inline constexpr float GM_HINT_FADE_SECONDS = 1;
inline constexpr int32_t GM_HINT_TIMER = 0;

// Queue messages the hint answers: show (when its display time is known)
// and hide (out: int32_t 0, the hint hides itself by fading).
inline constexpr uint32_t GM_HINT_MSG_SHOW = 70;
inline constexpr uint32_t GM_HINT_MSG_HIDE = 71;
// Broadcast with the hint kind when a hint shows: the skill bar flashes the
// slot of a skill hint.
inline constexpr uint32_t GM_HINT_MSG_SHOWN = 0x1000019A;

// The "Hint" queue's create parameter.
inline constexpr uintptr_t GM_HINT_QUEUE_KIND = 2;

int32_t GmHintProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The game view's "Hint" pop-up queue.
int32_t GmHintQueueProc(const FrameMsgHdr *hdr, const void *msg, void *out);
