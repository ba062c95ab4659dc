// The mission screen's server-driven displays: the mission clock, up to 32
// progress bars that advance between updates, texts collected from pieces,
// game result texts and the plain announcements passed to the interface.
#pragma once
#include <cstdint>

#include "char/cli/charclirelay.h"

inline constexpr uint32_t MISSION_PROGRESS_BAR_COUNT = 32;

inline constexpr uint32_t UI_MSG_MISSION_CLOCK_REMOVED = 0x10000091;
inline constexpr uint32_t UI_MSG_MISSION_CLOCK = 0x10000092;
inline constexpr uint32_t UI_MSG_MISSION_ACK = 0x10000093;
inline constexpr uint32_t UI_MSG_CHARACTER_CREATED = 0x10000094;
inline constexpr uint32_t UI_MSG_CHARACTER_CREATE_FAILED = 0x10000095;
inline constexpr uint32_t UI_MSG_MISSION_VALUE_B = 0x10000097;
inline constexpr uint32_t UI_MSG_MISSION_STATE = 0x10000098;
inline constexpr uint32_t UI_MSG_MISSION_TRIPLE = 0x10000099;
inline constexpr uint32_t UI_MSG_MISSION_NOTICE_TEXT = 0x100000a0;
inline constexpr uint32_t UI_MSG_MISSION_ANNOUNCE_TEXT = 0x100000a8;
inline constexpr uint32_t UI_MSG_MISSION_PROGRESS_ADDED = 0x100000ac;
inline constexpr uint32_t UI_MSG_MISSION_PROGRESS_REMOVED = 0x100000ad;
inline constexpr uint32_t UI_MSG_MISSION_PROGRESS_CHANGED = 0x100000ae;

inline constexpr uint32_t MISSION_COLOR_GREEN = 0xFF00FF00;
inline constexpr uint32_t MISSION_COLOR_RED = 0xFFFF0000;
inline constexpr uint32_t MISSION_COLOR_WHITE = 0xFFFFFFFF;
// The collected text stops growing here (the terminator included): the
// server decides how many pieces it sends.
inline constexpr uint32_t MISSION_TEXT_BUFFER_CHARS = 0x10000;

// UI_MSG_MISSION_CLOCK.
struct MissionCliClockMsg {
    uint32_t flag0;
    uint32_t flag1;
    const char16_t *text;
};

struct MissionCliProgress {
    uint32_t id;
    const char16_t *first;   // null when empty
    const char16_t *second;  // null when empty
    int32_t value;
    float rate;      // fraction per second
    float fraction;  // 0..1
    int32_t firstValue;
    int32_t secondValue;
};

// UI_MSG_CHARACTER_CREATED.
struct MissionCliCharacterCreated {
    uint32_t id[4];
    const char16_t *name;
    uint32_t value;
    uint32_t summaryBytes;
    const uint8_t *summary;
};

struct MissionCliStateMsg {
    uint32_t zero;
    uint32_t finished;  // the state was 2
};

struct MissionCliTripleMsg {
    uint32_t a, b, c;
};

// False (and 0) without a clock; else the elapsed ms, or what is left of
// the limit (not below 0).
bool MissionCliClockGetTime(uint32_t *ms);
// Every bar's fraction moves by seconds x rate, kept within 0..1.
void MissionCliProgressAdvance(float seconds);
// False and a zeroed record for an unknown id.
bool MissionCliProgressGet(uint32_t id, MissionCliProgress *out);
// Shows an announcement in its window (message 418; the party client's 474).
void MissionCliAnnounceText(const char16_t *text);
