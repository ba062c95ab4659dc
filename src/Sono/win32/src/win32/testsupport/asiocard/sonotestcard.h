#pragma once
// A sound card driver of our own for the ASIO output's tests under wine: an
// in-process component library (kssono_test_card.dll) that registers its
// classes as a driver's installer does and calls the host back from its own
// thread at every buffer switch. Each class is one card; all but the first
// fail where real cards fail. The tests read what a card saw through the
// library's exported functions (looked up by name).

#include <windows.h>

#include <cstdint>

enum SonoTestCardKind : int32_t {
    SONO_TEST_CARD_GOOD,
    SONO_TEST_CARD_PLAIN,       // takes plain buffer switches, without time information
    SONO_TEST_CARD_NO_INIT,     // init answers false with an error text
    SONO_TEST_CARD_NO_BUFFERS,  // buffer creation fails
    SONO_TEST_CARD_NO_START,    // start fails
    SONO_TEST_CARD_NO_CLOCK,    // reports a sample rate of 0 Hz, as a card without a clock to follow does
    SONO_TEST_CARD_REMOVED,     // registered, but the library no longer makes its object
    SONO_TEST_CARD_BOASTING,    // claims two billion channels each way
    SONO_TEST_CARD_HUGE_BLOCK,  // prefers buffers of two billion frames
    SONO_TEST_CARD_KINDS
};

struct SonoTestCardClass {
    GUID classId;
    const char *key;          // subkey of the drivers' key
    const char *description;  // the name the driver list shows
};

// The good card's name is longer than the 31 characters of the driver-info
// record, as many are.
inline const SonoTestCardClass kSonoTestCards[SONO_TEST_CARD_KINDS] = {
    {{0x4b535443, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}}, "KsTestCard", "Kestrune Test Card, four outputs at 48 kHz"},
    {{0x4b535443, 0x0007, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x07}}, "KsTestCardPlain", "Kestrune Test Card (plain switches)"},
    {{0x4b535443, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}}, "KsTestCardUnplugged", "Kestrune Test Card (unplugged)"},
    {{0x4b535443, 0x0003, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x03}}, "KsTestCardNoMemory", "Kestrune Test Card (no memory)"},
    {{0x4b535443, 0x0004, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x04}}, "KsTestCardInUse", "Kestrune Test Card (in use)"},
    {{0x4b535443, 0x0006, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x06}}, "KsTestCardNoClock", "Kestrune Test Card (no clock)"},
    {{0x4b535443, 0x0005, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x05}}, "KsTestCardRemoved", "Kestrune Test Card (removed)"},
    {{0x4b535443, 0x0008, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x08}}, "KsTestCardBoasting", "Kestrune Test Card (boasting)"},
    {{0x4b535443, 0x0009, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x09}}, "KsTestCardHugeBlock", "Kestrune Test Card (huge block)"},
};

inline constexpr const char *SONO_TEST_CARD_LIBRARY = "kssono_test_card.dll";
inline constexpr int32_t SONO_TEST_CARD_RATE = 48000;
inline constexpr int32_t SONO_TEST_CARD_BLOCK = 256;  // preferred buffer size in frames
inline constexpr int32_t SONO_TEST_CARD_INPUTS = 2;
inline constexpr int32_t SONO_TEST_CARD_OUTPUTS = 4;
// Every channel carries 32-bit little-endian integers.
inline constexpr int32_t SONO_TEST_CARD_SAMPLE_TYPE = 18;
// Written into a buffer half before the host is called for it: what is
// still there afterwards, the host did not write.
inline constexpr int32_t SONO_TEST_CARD_UNTOUCHED = 0x7F7F7F7F;
// Frames of each output channel the card keeps (one second).
inline constexpr int32_t SONO_TEST_CARD_KEPT = SONO_TEST_CARD_RATE;

// What the cards saw since the last reset.
struct SonoTestCardRecord {
    // The calls that change a card's state, in order: "init", "buffers",
    // "start", "stop", "dispose", "release" (and "refused" for a class the
    // library would not make), space-separated.
    char calls[256];
    uint64_t systemReference;  // what init was handed
    int32_t hostVersion;       // the host's answer to the engine-version message
    int32_t timeInfo;          // the host takes buffer switches with time information
    int32_t switches;
    int32_t positionAsks;   // the host asked for the sample position
    int32_t readySwitches;  // switches the host followed with the output-ready notice
    int32_t framesKept;  // per output channel
    int32_t live;        // card objects not yet released
};

// Exported by the library (extern "C").
using SonoTestCardResetProc = void (*)();
using SonoTestCardReadProc = void (*)(SonoTestCardRecord *out);
// Copies up to `count` kept frames of output `channel` from frame `first`;
// the number copied.
using SonoTestCardSamplesProc = int32_t (*)(int32_t channel, int32_t first, int32_t *out, int32_t count);
