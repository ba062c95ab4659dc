// Auto-complete edit: an edit that keeps a set of candidate texts, shows
// those that begin with the typed text in a drop-down list while it has
// focus, completes growing text with the first of them and lets Up and
// Down walk through them.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t CTL_EDIT_AUTOCOMPLETE_STYLE_SHOW_ALWAYS = 0x4000000;
inline constexpr int32_t CHILD_CANDIDATE_LIST = 0;

inline constexpr uint32_t CTL_EDIT_AUTOCOMPLETE_MSG_SET_CANDIDATES = 82;
// Sent to itself: out CtlEditAutoCompleteListParams, preset to the defaults.
inline constexpr uint32_t CTL_EDIT_AUTOCOMPLETE_MSG_LIST_PARAMS = 83;

// A block of zero-terminated coded strings, one after another.
struct CtlEditAutoCompleteCandidates {
    const char16_t *block;
    uint32_t reserved;
    uint32_t length;  // characters in the block
};

struct CtlEditAutoCompleteListParams {
    FrameProc itemProc;
    FrameProc listProc;
    float leftOffset;
    float widthExtension;
    float gapAbove;
    float offsetBelow;
    float maxHeight;
};

int32_t CtlEditAutoCompleteProc(const FrameMsgHdr *hdr, const void *msg, void *out);
void CtlEditAutoCompleteSetCandidates(FrameId frameId, const char16_t *block, uint32_t length);
