// The credits window: by chapter, the categories of people credited. Without
// style CREDITS_STYLE_BROWSE it rolls the chapter's list up through the
// window and removes itself once the list has passed; with it, a chapter drop
// list chooses the list shown in a scroll view.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t CREDITS_STYLE_BROWSE = 0x1000;
inline constexpr uint32_t CREDITS_MSG_SHOW_CHAPTER = 70;  // {chapter}
inline constexpr float CREDITS_UNITS_PER_SECOND = 16;

// Children of the window: the list (scrolling) or the view (browsable), the drop list.
inline constexpr int32_t CREDITS_CHILD_LIST = 0;
inline constexpr int32_t CREDITS_CHILD_CHAPTERS = 1;

// Children of a category: heading, subheading, then one line per name.
inline constexpr int32_t CREDITS_CHILD_HEADING = 0;
inline constexpr int32_t CREDITS_CHILD_SUBHEADING = 1;
inline constexpr int32_t CREDITS_CODE_NAMES = 2;
inline constexpr int32_t CREDITS_CODE_NAMES_TERM = 0x1000002;
inline constexpr int32_t CREDITS_CODE_PAIRS = 0x1000003;
inline constexpr int32_t CREDITS_CODE_PAIRS_TERM = 0x11000003;

int32_t CreditsProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Create param: the const CreditsEntry *.
int32_t CreditsCategoryProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t CreditsHeadingProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t CreditsSubheadingProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t CreditsNameProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Fills the list with the chapter's categories; selects it in the drop list.
void CreditsShowChapter(FrameId window, uint32_t chapter);
// Places the ";"-separated names of text at child codes first.. (below term),
// and removes the lines left from a longer text. Without a names text a lone
// name goes to the centred names lines.
void CreditsCategorySetNames(FrameId category, bool hasNames, const char16_t *text, int32_t first, int32_t term);
