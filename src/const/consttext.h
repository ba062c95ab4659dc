// String files per language, the built-in texts that exist before any string
// file is loaded, the set of enciphered string ids, fonts and text styles.
#pragma once
#include <cstdint>

inline constexpr uint32_t TEXT_LANGUAGES = 18;
inline constexpr uint32_t TEXT_FILES = 99;
inline constexpr uint32_t TEXTEMBS = 72;
inline constexpr uint32_t TEXTEMB_LANGUAGES = 11;
inline constexpr uint32_t TEXT_STRINGS = 100298;
inline constexpr uint32_t CONST_FONTS = 120;
inline constexpr uint32_t CONST_TEXT_STYLES = 15;
inline constexpr uint32_t CONST_CHAR_RANGES = 13;
// Character ranges with glyph files (Latin, Latin-1, Latin Extended-A, Greek
// and Cyrillic); the others fall back to the built-in font.
inline constexpr uint32_t CONST_FONT_FILE_RANGES = 4;

// One font of a language group and size slot: its glyph extents and one
// glyph file per character range (0: the range has no file). The glyph files
// are shared by every font of the same height: CONST_FONT_FILE_BASE +
// height * 16 + range.
inline constexpr uint32_t CONST_FONT_FILE_BASE = 710000;
struct ConstFont {
    uint32_t group;     // language group 0, 1, 6, 7 or 8
    uint32_t sizeSlot;  // 0..2
    uint32_t font;      // 0..7
    uint32_t flags;
    uint32_t extentX;
    uint32_t extentY;
    uint32_t files[CONST_CHAR_RANGES];
};
static_assert(sizeof(ConstFont) == 19 * 4);
// The file id of the glyph file of a height and character range.
constexpr uint32_t ConstFontFileId(uint32_t height, uint32_t range) {
    return CONST_FONT_FILE_BASE + height * 16 + range;
}

struct ConstTextStyle {
    uint32_t id;
    uint32_t font;
    uint32_t flags;
    uint8_t color[3];
    const void *extra[2];
};

struct ConstCharRange {
    uint32_t first;
    uint32_t last;
};

// The language's row of string-file ids, TEXT_FILES entries.
const uint32_t *ConstTextGetFileIds(uint32_t language);
// The text in the user's language when the system's code page can show it, else English.
const char *ConstTextEmbGet(uint32_t textEmb);
// The same for a given language column and code-page group.
const char *ConstTextEmbGetFor(uint32_t textEmb, uint32_t language, uint32_t codePageGroup);
// One bit per string id below TEXT_STRINGS: the strings stored enciphered.
const uint32_t *ConstTextGetEncryptedIds();

// Ordered by group, then size slot, then font.
const ConstFont &ConstFontGet(uint32_t index);
const ConstCharRange *ConstFontGetCharRanges(uint32_t *count);
const ConstTextStyle &ConstTextStyleGet(uint32_t index);
