// The pop-up that announces an unlocked hero, item, mission or skill: its
// picture, a heading, its name and its description, for as long as the
// description takes to read (at least 6 seconds); posted to the chat when it
// shows. Queued one at a time in the game view's "UnlockBlurb" queue.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t GM_UNLOCK_HERO = 0;
inline constexpr uint32_t GM_UNLOCK_ITEM = 1;
inline constexpr uint32_t GM_UNLOCK_MISSION = 2;
inline constexpr uint32_t GM_UNLOCK_SKILL = 3;
inline constexpr uint32_t GM_UNLOCK_KINDS = 4;

inline constexpr int32_t GM_UNLOCK_CHILD_IMAGE = 0;
inline constexpr int32_t GM_UNLOCK_CHILD_DOLL = 1;
inline constexpr int32_t GM_UNLOCK_CHILD_SKILL = 2;
inline constexpr int32_t GM_UNLOCK_CHILD_MISSION = 3;
inline constexpr int32_t GM_UNLOCK_CHILD_HEADING = 4;
inline constexpr int32_t GM_UNLOCK_CHILD_NAME = 5;
inline constexpr int32_t GM_UNLOCK_CHILD_DESCRIPTION = 6;

inline constexpr int32_t GM_UNLOCK_TIMER = 0;
inline constexpr float GM_UNLOCK_MIN_SECONDS = 6;
inline constexpr float GM_UNLOCK_FADE_SECONDS = 1;
inline constexpr uint32_t GM_UNLOCK_CHAT_CHANNEL = 10;
inline constexpr float GM_UNLOCK_GAP = 8;
inline constexpr float GM_UNLOCK_MIN_TEXT_WIDTH = 200;

// The notifications' records, by kind.
struct GmUnlockHero {
    uint32_t hero;
    uint32_t unused;
    uint32_t modelFile;
    uint32_t partFile;
};
struct GmUnlockItem {
    uint32_t unused;
    const char16_t *name;         // coded
    const char16_t *description;  // coded, null or empty: none
    uint32_t pictureFile;
};

// The create param of a blurb.
struct GmUnlockBlurbParam {
    uint32_t kind;
    const void *data;
};

int32_t GmUnlockBlurbProc(const FrameMsgHdr *hdr, const void *msg, void *out);
