// Character messages that only carry something to the user interface:
// each becomes one notification and changes no state.
#pragma once
#include <cstdint>

inline constexpr uint32_t UI_MSG_SERVER_TEXT_28 = 0x10000028;
inline constexpr uint32_t UI_MSG_SHOW_TEXT = 0x10000029;
inline constexpr uint32_t UI_MSG_POINT_70 = 0x10000070;
inline constexpr uint32_t UI_MSG_POINT_72 = 0x10000072;
inline constexpr uint32_t UI_MSG_POINT_73 = 0x10000073;
inline constexpr uint32_t UI_MSG_VALUE_34 = 0x10000034;
inline constexpr uint32_t UI_MSG_HINT = 0x100000df;
inline constexpr uint32_t UI_MSG_HINT_CLOSE = 0x100000e0;
inline constexpr uint32_t UI_MSG_RECORD_A1 = 0x100000a1;
inline constexpr uint32_t UI_MSG_SIGNAL_40 = 0x10000040;
inline constexpr uint32_t UI_MSG_SIGNAL_41 = 0x10000041;
inline constexpr uint32_t UI_MSG_SIGNAL_42 = 0x10000042;
inline constexpr uint32_t UI_MSG_MINIMAP_DRAWING = 0x1000009c;
inline constexpr uint32_t UI_MSG_RECORD_9D = 0x1000009d;
inline constexpr uint32_t UI_MSG_RECORD_0C = 0x1000000c;
inline constexpr uint32_t UI_MSG_RECORD_17 = 0x10000017;
inline constexpr uint32_t UI_MSG_RECORD_158 = 0x10000158;
inline constexpr uint32_t UI_MSG_RECORD_BB = 0x100000bb;
inline constexpr uint32_t UI_MSG_RECORD_6D = 0x1000006d;

// Hints the client raises itself carry this bit; the server may not.
inline constexpr uint32_t UI_MSG_HINT_ID_BIT_CLIENT = 0x10000000;

// Payloads: integers and texts one machine word each, floats as floats.
// A coded text (and a second one) shown over the game; the game view reads
// it as its label's record, so the words stay 32-bit on every platform.
struct UiShowText {
    const char16_t *text1;  // null when empty
    const char16_t *text2;  // null when empty
    uint32_t value;
    float time;  // -1: the window's own
    uint32_t q;  // the colour, 0 for the text styles' own
};
struct UiPoint70 {
    float x, y;
};
struct UiPoint72 {
    float x, y;
    uintptr_t agent;
};
struct UiPoint73 {
    float x, y;
    float pointX, pointY;
    uintptr_t plane;
    uintptr_t zero;
};
struct UiValue34 {
    uintptr_t value;
    float scaled;  // the message's first field / 5
};
struct UiHint {
    uintptr_t hintId;
    const char16_t *data;
    uintptr_t value;
    uintptr_t ms;  // seconds x 1000 + 500
    uintptr_t q;
};
struct UiRecordA1 {
    uintptr_t a;
    const char16_t *text;
    uintptr_t b, c;
};
struct UiSignal40 {
    uintptr_t agent;
    uintptr_t flag1, flag2;  // the flags' bits 0 and 1 (as masked)
};
struct UiMinimapDrawing {
    uintptr_t value, value2;
    uintptr_t knots;
    const int32_t *pairs;  // (x, y) per knot
};
struct UiRecord9D {
    int32_t x, y;
    uintptr_t value;
};
struct UiRecord0C {
    uintptr_t agent;
    const char16_t *name;
    const char16_t *text;
    uintptr_t zero;
    uintptr_t value;
};
struct UiRecord17 {
    uintptr_t agent;
    const char16_t *text;
    uintptr_t zero[2];
};
struct UiRecord158 {
    uintptr_t a;
    const char16_t *text1;
    uintptr_t b;
    const char16_t *text2;
    uintptr_t c;
};
struct UiRecord6D {
    uintptr_t value;
    const char16_t *text;
};

void CharCliRelayInstall();
