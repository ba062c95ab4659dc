// The vote dialog: the player reports another player for one of six
// reasons. The reason chosen last is remembered in the preferences and
// chosen again the next time; the vote goes to the character client.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// The create parameter points to this; the name is copied.
struct GmVoteCreate {
    uintptr_t leechAllowed;
    const char16_t *name;
};

inline constexpr uint32_t GM_VOTE_REASONS = 6;
inline constexpr uint32_t CHAR_VOTE_LEECH = 3;
inline constexpr uint32_t GM_VOTE_REASON_DEFAULT = 2;
// Numeric preference with the reason chosen last.
inline constexpr uint32_t GM_VOTE_PREF_REASON = 29;

// Children: the reason buttons 0..5, then these.
inline constexpr int32_t GM_VOTE_CHILD_LEECH = 5;
inline constexpr int32_t GM_VOTE_CHILD_CANCEL = 6;
inline constexpr int32_t GM_VOTE_CHILD_VOTE = 7;
inline constexpr int32_t GM_VOTE_CHILD_PICTURE = 8;
inline constexpr int32_t GM_VOTE_CHILD_DESCRIPTION = 9;
inline constexpr int32_t GM_VOTE_CHILD_HEADING = 10;

inline constexpr uint32_t GM_VOTE_REASON_STYLE = 0x40300;
inline constexpr uint32_t GM_VOTE_CANCEL_STYLE = 0x22300;
inline constexpr uint32_t GM_VOTE_VOTE_STYLE = 0x20300;
inline constexpr uint32_t GM_VOTE_TEXT_STYLES = 0x300;

inline constexpr uint32_t GM_VOTE_TEXT_CANCEL = 24;
inline constexpr uint32_t GM_VOTE_TEXT_VOTE = 77606;
inline constexpr uint32_t GM_VOTE_TEXT_HEADING = 77607;  // %str1% the name
inline constexpr uint32_t GM_VOTE_TEXT_LEECH_TIP = 77612;

inline constexpr float GM_VOTE_MIN_WIDTH = 450;
inline constexpr float GM_VOTE_MIN_DESCRIPTION_HEIGHT = 80;

// The picture: image 1 of 64 x 64 images on 256 x 64 art.
inline constexpr uint32_t GM_VOTE_ART = 144535;
inline constexpr uint32_t GM_VOTE_ART_IMAGE = 1;
inline constexpr uint32_t GM_VOTE_ART_IMAGES = 4;
inline constexpr float GM_VOTE_PICTURE_SIDE = 64;
inline constexpr float GM_VOTE_ART_WIDTH = 256;

struct GmVoteReason {
    uint32_t caption;
    uint32_t description;
    uint32_t reason;
};
// By button.
inline constexpr GmVoteReason GM_VOTE_BUTTONS[GM_VOTE_REASONS] = {
    {77613, 77614, 2}, {77610, 77611, 1}, {77617, 77618, 4},
    {77608, 77609, 0}, {83740, 83741, 5}, {77615, 77616, CHAR_VOTE_LEECH},
};

// The reason the stored preference stands for: one beyond the buttons
// reads as the default.
uint32_t GmVoteGetStoredReason();

int32_t GmVoteProc(const FrameMsgHdr *hdr, const void *msg, void *out);
