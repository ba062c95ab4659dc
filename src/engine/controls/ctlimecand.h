// Input-method candidate window: the numbered candidates of the input
// method's current page, at most ten rows at a time, with page buttons and
// a page text for a horizontal list or a scroll bar for a vertical one.
// Clicks and paging go back to the input method as window operations.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr int32_t CHILD_CANDIDATE_NEXT = 0;
inline constexpr int32_t CHILD_CANDIDATE_PREV = 1;
inline constexpr int32_t CHILD_CANDIDATE_FIRST = 2;
inline constexpr int32_t CHILD_CANDIDATE_TERM = 12;
inline constexpr int32_t CHILD_CANDIDATE_SCROLL = 13;
inline constexpr int32_t CHILD_CANDIDATE_PAGE_TEXT = 14;
inline constexpr uint32_t CTL_IME_CAND_ROWS = CHILD_CANDIDATE_TERM - CHILD_CANDIDATE_FIRST;

// 70 sets the list (FrameMsgImeCand); 71 asks for the style (out, preset).
inline constexpr uint32_t CTL_IME_CAND_MSG_SET_LIST = 70;
inline constexpr uint32_t CTL_IME_CAND_MSG_GET_STYLE = 71;

struct CtlImeCandStyle {
    FrameProc nextProc;
    FrameProc prevProc;
    FrameProc rowProc;
    FrameProc scrollProc;
    FrameProc pageTextProc;
    float gapAfterPrev;
    float gapAfterScroll;
    float gapAfterPageText;
    float numberWidthHorz;
    float minWidthVert;
    float numberWidthVert;
};

int32_t CtlImeCandProc(const FrameMsgHdr *hdr, const void *msg, void *out);
