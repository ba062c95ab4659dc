// The split dialogs: how many items of a stack to take (an edit box, a
// spinner, Max, OK and Cancel), and how much gold (around the gold edit).
// OK notifies the parent 6: the item split with a pointer to a
// GmItemSplitResult, the gold split with the amount.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Children of the item split.
inline constexpr int32_t GM_ITEM_SPLIT_CHILD_PROMPT = 0;
inline constexpr int32_t GM_ITEM_SPLIT_CHILD_EDIT = 1;
inline constexpr int32_t GM_ITEM_SPLIT_CHILD_SPINNER = 2;
inline constexpr int32_t GM_ITEM_SPLIT_CHILD_OK = 3;
inline constexpr int32_t GM_ITEM_SPLIT_CHILD_MAX = 4;
inline constexpr int32_t GM_ITEM_SPLIT_CHILD_CANCEL = 5;
// Children of the gold split.
inline constexpr int32_t GM_GOLD_SPLIT_CHILD_PROMPT = 0;
inline constexpr int32_t GM_GOLD_SPLIT_CHILD_EDIT = 1;
inline constexpr int32_t GM_GOLD_SPLIT_CHILD_MAX = 2;
inline constexpr int32_t GM_GOLD_SPLIT_CHILD_OK = 3;
inline constexpr int32_t GM_GOLD_SPLIT_CHILD_CANCEL = 4;

inline constexpr int32_t GM_SPLIT_NOTIFY_OK = 6;
// The longest count the item split's edit takes.
inline constexpr uint32_t GM_ITEM_SPLIT_EDIT_CHARS = 7;
// Texts: the Max captions (with the count, with the formatted gold), Cancel
// and the default OK caption.
inline constexpr uint32_t GM_ITEM_SPLIT_TEXT_MAX = 962;
inline constexpr uint32_t GM_GOLD_SPLIT_TEXT_MAX = 963;
inline constexpr uint32_t GM_SPLIT_TEXT_CANCEL = 24;
inline constexpr uint32_t GM_SPLIT_TEXT_OK = 23;

// Item split messages: 70 out GmItemSplitTarget gets the stored target;
// 71 GmItemSplitTarget stores it (the dialog only keeps it for its caller).
inline constexpr uint32_t GM_ITEM_SPLIT_MSG_GET_TARGET = 70;
inline constexpr uint32_t GM_ITEM_SPLIT_MSG_SET_TARGET = 71;
struct GmItemSplitTarget {
    uint32_t bag;
    uint32_t slot;
};

// Create parameters. The item must be a stack of two or more.
struct GmItemSplitCreate {
    uint32_t itemId;
    const char16_t *okText;  // coded caption of OK
    const char16_t *prompt;  // coded
};
struct GmGoldSplitCreate {
    const char16_t *prompt;  // coded
    const char16_t *okText;
};
struct GmItemSplitResult {
    uint32_t itemId;
    uint32_t count;
};

int32_t GmItemSplitProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmGoldSplitProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The dialogs as the game view opens them: child `code` of `parent` in the
// game's window frame (skin flags), titled with text titleText, asking with
// text promptText and an OK button. The gold split's edit takes its limits
// from the dialog's style (see GmGoldEditProc).
FrameId GmItemSplit(FrameId parent, int32_t code, uint32_t style, uint32_t item, uint32_t titleText,
                    uint32_t promptText, uint32_t skinFlags);
FrameId GmGoldSplit(FrameId parent, int32_t code, uint32_t titleText, uint32_t promptText, uint32_t skinFlags);

// The count a typed text asks for: its leading decimal digits (a leading
// zero does not make it octal, nor "0x" hexadecimal), 0 for none, and
// 0xFFFFFFFF for a number past 32 bits.
uint32_t GmItemSplitParseCount(const char16_t *text);
