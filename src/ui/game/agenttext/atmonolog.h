// Speech bubbles over agents: a rounded panel with a tail down to the
// agent, the text cleaned of pair mark-up, paragraph tags and filtered words,
// shown for as long as it takes to read and then faded out.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "ui/game/agenttext/atavoid.h"

// Create record of 0x10000017, in machine words.
struct AtMonologCreate {
    uintptr_t agent;
    const char16_t *text;  // coded
    uintptr_t lifeMs;      // 0: from the text's length
    uintptr_t cut;
};

inline constexpr int32_t AT_MONOLOG_CHILD_TEXT = 3;
inline constexpr uint32_t AT_MONOLOG_MSG_FILTER = 0x1000013d;  // data: the new filter level
inline constexpr uint32_t AT_MONOLOG_CUT_OVER = 31;
inline constexpr uint32_t AT_MONOLOG_CUT_KEEP = 28;
inline constexpr float AT_MONOLOG_FADE_SECONDS = 1.0f;
// Bubble art; its bottom row's middle column is the tail.
inline constexpr uint32_t AT_MONOLOG_ART = 411203;

class AtMonolog : public AtAvoid {
public:
    explicit AtMonolog(FrameId frame) : AtAvoid(frame), m_text(128), m_raw(128) {}
    void TextArrived();
    void Refilter(uint32_t level);
    void Paint(const FrameMsgPaint &paint) const;
    // Left edge of the tail in the bubble's rectangle.
    float TailLeft(const FrameRect &frame) const;

    TArray<char16_t> m_text;  // as shown, zero-terminated
    TArray<char16_t> m_raw;   // decoded, before cleaning
};

int32_t AtMonologProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Cleans a zero-terminated text in place: [a;b] pairs become [a], leading
// paragraph tags go, the chat filter runs at the level, and with cut a text
// over 31 characters keeps 28 and gets "...". Never lengthens the text.
void AtMonologCleanText(TArray<char16_t> *text, uint32_t filterLevel, bool cut);
