// What the input-method layers of every platform have in common: the
// records they give the user interface and the mirror of the focused edit
// box's text with the composition in it. Each platform's imeinput.h includes
// this and adds how its system reports the composition.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/os/osinput.h"

enum ImeLang : uint32_t {
    IME_LANG_NONE = 0,
    IME_LANG_KOR = 1,
    IME_LANG_CHT = 2,
    IME_LANG_CHS = 3,
    IME_LANG_JPN = 4,
};

// Input-method event types (OsInputEvent::type).
enum : uint32_t {
    OS_INPUT_IME_CANDIDATES_OPEN = 4,
    OS_INPUT_IME_CANDIDATES_CHANGE = 5,
    OS_INPUT_IME_CANDIDATES_CLOSE = 6,
    OS_INPUT_IME_STATUS = 8,
    OS_INPUT_IME_READING = 9,
    OS_INPUT_IME_READING_CLOSE = 10,
    OS_INPUT_IME_SELECTION = 11,
    OS_INPUT_IME_COMPOSITION = 12,
};

// Composition attribute values of the runs.
enum : uint32_t {
    IME_ATTR_INPUT = 0,
    IME_ATTR_TARGET_CONVERTED = 1,
    IME_ATTR_CONVERTED = 2,
    IME_ATTR_TARGET_NOTCONVERTED = 3,
    IME_ATTR_INPUT_ERROR = 4,
    IME_ATTR_FIXEDCONVERTED = 5,
    IME_ATTR_OTHER = 6,
};

inline constexpr unsigned IME_MAX_RUNS = 256;
inline constexpr unsigned IME_COMPOSITION_HEADER_BYTES = 32;

// Device-layer commands.
enum : unsigned {
    IME_CMD_ENABLE = 0,
    IME_CMD_DISABLE = 1,
    IME_CMD_CLOSE_CANDIDATES = 2,
    IME_CMD_SELECT_CANDIDATE = 3,
    IME_CMD_SELECT_CANDIDATE_PAGE = 4,
    IME_CMD_CANCEL_COMPOSITION = 5,
    IME_CMD_COMPLETE_COMPOSITION = 6,
};

struct ImeRun {
    uint32_t start, end, attribute;
};

// The edit box's text as the layer mirrors it, with the composition at
// [compStart, compEnd).
struct ImeComposition {
    uint32_t compStart = 0;
    uint32_t compEnd = 0;
    uint32_t cursor = 0;
    uint32_t composing = 0;
    uint32_t korean = 0;
    uint32_t runCount = 0;
    ImeRun runs[IME_MAX_RUNS];
    std::u16string text;
};

// Replaces [compStart, compEnd) of the mirrored text; positions stay inside it.
void ImeReplaceComposition(ImeComposition *s, const std::u16string &with);

// A composition block; the block is the receiver's to free (MemFree).
OsInputEvent ImeMakeCompositionEvent(uint32_t start, uint32_t end, uint32_t cursor, uint32_t composing,
                                     uint32_t korean, const char16_t *text, uint32_t chars, const ImeRun *runs,
                                     uint32_t runCount);
OsInputEvent ImeMakeCompositionEvent(const ImeComposition &s);

// Reading a composition block (for the receiver and tests).
struct ImeCompositionView {
    uint32_t start, end, cursor, composing, korean, runCount, textBytes, runBytes;
    const char16_t *text;
    const uint8_t *runs;  // 12 bytes each: start, end, attribute
};
bool ImeReadCompositionBlock(const void *block, ImeCompositionView *view);

// Little-endian fields of the blocks.
void ImePutU32(uint8_t *p, uint32_t v);
void ImePutText(uint8_t *p, const char16_t *text, size_t chars);
