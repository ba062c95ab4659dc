// The skill tome dialog: a tome item unlocks one skill of its profession
// (elite skills for an elite tome). The list offers the account's unlocked
// skills of that profession and kind; a skill the character already owns
// is shown but cannot be chosen.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr int32_t GM_SK_TOME_CHILD_LEARN = 0;
inline constexpr int32_t GM_SK_TOME_CHILD_CANCEL = 1;
inline constexpr int32_t GM_SK_TOME_CHILD_SKILLS = 2;
inline constexpr int32_t GM_SK_TOME_CHILD_PROMPT = 3;

inline constexpr uint32_t GM_SK_TOME_BUTTON_STYLE = 0x20100;
inline constexpr float GM_SK_TOME_BUTTON_MIN_WIDTH = 100.0f;
// List flags and preference type of the tome's skill list.
inline constexpr uint32_t GM_SK_TOME_LIST_FLAGS = 0xFFFFFFFD;
inline constexpr uint32_t GM_SK_TOME_LIST_PREF_TYPE = 2;
// An owned skill's entry flags; bit 1 keeps it from being chosen.
inline constexpr uint32_t GM_SK_TOME_OWNED_FLAGS = 3;
inline constexpr uint32_t GM_SK_TOME_BLOCKED_FLAG = 0x2;

inline constexpr uint32_t GM_SK_TOME_TEXT_LEARN = 58763;
inline constexpr uint32_t GM_SK_TOME_TEXT_CANCEL = 24;
inline constexpr uint32_t GM_SK_TOME_TEXT_PROMPT = 58764;
inline constexpr uint32_t GM_SK_TOME_TEXT_CAPTION_ELITE = 58898;  // {profession}
inline constexpr uint32_t GM_SK_TOME_TEXT_CAPTION = 58899;        // {profession}

// Create parameter: a pointer to these words.
struct GmSkTomeCreate {
    uint32_t itemId;
    uint32_t profession;
    uint32_t elite;
};

// Whether a tome makes a dialog: a missing item or a profession out of
// range is logged and opens nothing.
bool GmSkTomeValid(const GmSkTomeCreate *tome);

int32_t GmSkillTomeProc(const FrameMsgHdr *hdr, const void *msg, void *out);
