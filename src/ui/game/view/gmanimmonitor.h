// The animation monitor: a developer window listing, per agent, its name
// and its current animation sequence and animation. The game view makes it
// on the first animation report and passes every report on; it shows
// itself when a new agent appears and only hides when closed.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Children: four column headers, the separator, the scroll view of rows.
inline constexpr int32_t GM_ANIM_CHILD_HEADER_FIRST = 0;
inline constexpr int32_t GM_ANIM_HEADERS = 4;
inline constexpr int32_t GM_ANIM_CHILD_BAR = 4;
inline constexpr int32_t GM_ANIM_CHILD_VIEW = 5;
// Children of a row (its own code is the agent id).
inline constexpr int32_t GM_ANIM_ROW_CHILD_AGENT = 0;
inline constexpr int32_t GM_ANIM_ROW_CHILD_NAME = 1;
inline constexpr int32_t GM_ANIM_ROW_CHILD_SEQUENCE = 2;
inline constexpr int32_t GM_ANIM_ROW_CHILD_ANIMATION = 3;

// An agent's animation changed (sent by the view) and an agent view went
// away (heard by the monitor).
inline constexpr uint32_t GM_ANIM_MSG_CHANGED = 0x10000015;
inline constexpr uint32_t GM_ANIM_MSG_GONE = 0x10000016;  // agent id

inline constexpr uint32_t GM_ANIM_HEADER_COLOR = 0xFF80FFFF;
inline constexpr uint32_t GM_ANIM_SKIN_FLAGS = 25;

// GM_ANIM_MSG_CHANGED's record; texts are plain (null: none).
struct GmAnimReport {
    uintptr_t agent;
    const char16_t *name;
    const char16_t *sequence;
    const char16_t *animation;
};

// Left edges of the columns as fractions of the width, and their widths.
inline constexpr float GM_ANIM_COLUMN_X[GM_ANIM_HEADERS] = {0.0f, 0.1f, 0.45f, 0.625f};
inline constexpr float GM_ANIM_COLUMN_W[GM_ANIM_HEADERS] = {0.085f, 0.335f, 0.16f, 0.39f};

int32_t GmAnimMonitorProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmAnimRowProc(const FrameMsgHdr *hdr, const void *msg, void *out);
