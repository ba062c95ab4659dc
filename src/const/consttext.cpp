/*
 * Serves texts and font data from tables that are fixed at compile time, so lookups need no
 * start-up step and the returned pointers stay valid for the whole run. Built-in texts come from a
 * full English table overlaid by a sparse list of translations, and a translation is used only if
 * its language fits the system's code page. File ids, fonts and styles are computed by constexpr
 * builders from a few base values. The index getters assert their range before they touch a table.
 */
#include "const/consttext.h"

#include <array>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/ossysinfo.h"

namespace {
// ---- Data. The English built-in texts are the product's; of the other
// columns only a few German texts are filled in, the rest fall back to
// English until the translations are supplied. String-file ids, fonts and
// styles are placeholders until the game's data replaces them.
constexpr const char *s_english[TEXTEMBS] = {
    "Kestrune is currently installed at this location:",
    "What would you like to do?",
    "Internet Cafe Setup",
    "> Run Kestrune from its current location",
    "> Reinstall Kestrune to its current location",
    "> Uninstall Kestrune",
    "> Patch Kestrune",
    "Repairing data archive...",
    "Unable To Connect\n\nKestrune cannot connect to the Morvayne network. Please check your Internet "
    "connection, or try again in a few minutes.",
    "Unable To Install\n\nPlease check that you have administrative access, permission to write to the "
    "installation folder and enough free disk space.",
    "Unable To Open Archive File\n\nThe archive \"%S\" could not be opened. Please check that it is accessible, "
    "writeable and not in use by another program.",
    "Already Running\n\nAnother copy of Kestrune is running, or you lack the rights needed to detect one.",
    "Change...",
    "OK",
    "Connecting to Morvayne",
    "Connecting to Morvayne...",
    "Downloading...",
    "Downloading %u.%uMB (%uKB/sec)",
    "Downloading %uKB (%uKB/sec)",
    "Decompressing",
    "Loading",
    "Download failed!",
    "%u file remaining",
    "%u files remaining",
    "Installing data archive...",
    "Please insert disc %u.",
    "Disable virus scanner if you experience installation issues.",
    "Kestrune",
    "&Location",
    "&Folders",
    "Select installation folder",
    "Invalid folder name",
    "Error: unable to create folder.",
    "OK",
    "Cancel",
    "C:\\Program Files\\Kestrune",
    "Kestrune Web Site",
    "Kestrune Support Web Site",
    "https://www.kestrune.example/",
    "https://support.kestrune.example/",
    "The selected disk does not have enough free space. Required: %u MB. Available: %u MB.",
    "Uninstall Successful",
    "&Send report to Morvayne",
    "Don't send",
    "Kestrune has encountered a problem. Please send this error report to Morvayne to help us fix it.",
    "Your e-mail address is used only to reply to this report.",
    "&Please enter any notes you think might be helpful to solving this problem.",
    "&Include email reply address",
    "Your error log has been sent to Morvayne. Your help is appreciated!",
    "An error prevented your email from being sent to Morvayne!",
    "Cancel send:%u",
    "Sho&w details >>",
    "Kestrune",
    "Yes",
    "No",
    "OK",
    "Do you want to continue?",
    "Warning: your video card is unsupported hardware. Kestrune may not display correctly.",
    "An unrecoverable error occurred in the graphics driver and Kestrune must close. The address below opens a "
    "page with more information.",
    "Kestrune cannot initialise 3-D output. DirectX 8 and a current video driver are needed.",
    "Kestrune cannot restore the previous video settings. DirectX 8 and a current video driver are needed.",
    "Gathering adapter settings",
    "Detecting network connections",
    "Discovering external address",
    "Checking server connectivity",
    "Tracing network routes",
    "Running DirectX diagnostic",
    "Testing",
    "Complete",
    "&Cancel",
    "Canceling",
    "&View results",
};

// One translated text, keyed by language column and by position in s_english. Several English
// texts are format strings, so a translation of one must keep the same % fields in the same order.
struct Translation {
    uint32_t language;
    uint32_t text;
    const char *chars;
};

constexpr uint32_t LANG_GERMAN = 3;
constexpr Translation s_translations[] = {
    {LANG_GERMAN, 5, "> Kestrune deinstallieren"},
    {LANG_GERMAN, 13, "OK"},
    {LANG_GERMAN, 34, "Abbrechen"},
    {LANG_GERMAN, 53, "Ja"},
    {LANG_GERMAN, 54, "Nein"},
};

// The code-page group a language column needs; 0 for English.
constexpr uint32_t s_codePageGroup[TEXTEMB_LANGUAGES] = {0, 2, 1, 1, 1, 1, 3, 4, 5, 6, 7};

// Wraps the two-dimensional array because a function cannot return a bare array.
struct FileIds {
    uint32_t ids[TEXT_LANGUAGES][TEXT_FILES];
};
// Each language gets a block of 100 ids, and TEXT_FILES is 99, so blocks never overlap. Language
// 3, file 5 gives 700000 + 300 + 5 = 700305.
constexpr FileIds BuildFileIds() {
    FileIds f{};
    for (uint32_t l = 0; l < TEXT_LANGUAGES; ++l)
        for (uint32_t i = 0; i < TEXT_FILES; ++i)
            f.ids[l][i] = 700000 + l * 100 + i;
    return f;
}
constexpr FileIds s_fileId = BuildFileIds();

// No enciphered strings in the placeholder set.
constexpr std::array<uint32_t, (TEXT_STRINGS + 31) / 32> s_encrypted{};

// Groups 0 (Latin and Cyrillic), 1 (Korean), 6, 7 (Chinese) and 8
// (Japanese); each has three size slots of eight fonts. Slot 0 carries the
// base extents; slots 1 and 2 are larger by a quarter and a half.
constexpr uint32_t s_fontGroups[5] = {0, 1, 6, 7, 8};
// Width and height for each of the eight fonts at slot 0.
constexpr uint32_t s_fontExtents[8][2] = {{14, 12}, {13, 12}, {13, 12}, {16, 14},
                                          {18, 16}, {18, 16}, {25, 24}, {53, 52}};
// Fills the table in the order ConstFontGet promises: 5 groups * 3 slots * 8 fonts = 120 =
// CONST_FONTS. The index is therefore group position * 24 + slot * 8 + font; group 6 stands at
// position 2, so its slot 1, font 3 is at 48 + 8 + 3 = 59.
constexpr std::array<ConstFont, CONST_FONTS> BuildFonts() {
    std::array<ConstFont, CONST_FONTS> f{};
    uint32_t i = 0;
    for (uint32_t group : s_fontGroups)
        for (uint32_t slot = 0; slot < 3; ++slot)
            for (uint32_t font = 0; font < 8; ++font, ++i) {
                ConstFont &r = f[i];
                r.group = group;
                r.sizeSlot = slot;
                r.font = font;
                r.flags = font == 1 ? 1u : 0u;  // the emphasis font is bold
                // Multiplying before dividing keeps the quarter steps; (4 + slot) / 4 alone would
                // be 1 for every slot. The result rounds down: 14 becomes 14 * 5 / 4 = 17 at slot
                // 1 and 21 at slot 2.
                r.extentX = s_fontExtents[font][0] * (4 + slot) / 4;
                r.extentY = s_fontExtents[font][1] * (4 + slot) / 4;
                // Must follow the line that sets extentY, because the file id is built from the
                // height. Height 15 gives 710240 to 710243. The remaining ranges keep the 0 from
                // the initialiser, which means no file.
                for (uint32_t range = 0; range < CONST_FONT_FILE_RANGES; ++range)
                    r.files[range] = ConstFontFileId(r.extentY, range);
            }
    return f;
}
constexpr std::array<ConstFont, CONST_FONTS> s_font = BuildFonts();

constexpr std::array<ConstTextStyle, CONST_TEXT_STYLES> BuildStyles() {
    std::array<ConstTextStyle, CONST_TEXT_STYLES> s{};
    // Steps through the fonts by eight, so each style takes font 0 of the next group and size
    // slot: style 3 gets index 24, group 1 at slot 0. Fifteen styles end at 112, and the modulo
    // keeps the index below CONST_FONTS if styles are added.
    for (uint32_t i = 0; i < CONST_TEXT_STYLES; ++i)
        s[i] = {i, i * 8 % CONST_FONTS, 0, {255, 255, 255}, {nullptr, nullptr}};
    return s;
}
constexpr std::array<ConstTextStyle, CONST_TEXT_STYLES> s_textStyle = BuildStyles();

// A range's position is its number in ConstFont::files, so the first CONST_FONT_FILE_RANGES
// entries must stay the ones with glyph files. The list is not sorted by character (44032 comes
// before 19968), which rules out a binary search.
constexpr ConstCharRange s_charRanges[CONST_CHAR_RANGES] = {
    {33, 127},     {161, 255},     {256, 384},     {913, 1120},    {8208, 9835},
    {12288, 12320}, {12353, 12544}, {12549, 12586}, {12593, 12687}, {44032, 55204},
    {19968, 40870}, {63744, 64107}, {65281, 65511},
};
}  // namespace

const uint32_t *ConstTextGetFileIds(uint32_t language) {
    // The message is matched word for word by the death test, although the parameter is called
    // language.
    ASSERTMSG(language < TEXT_LANGUAGES, "index < arrsize(s_fileId)");
    return s_fileId.ids[language];
}

// Any mismatch leads to the English text instead of an error: an unknown language, an unsuitable
// code page or a text with no translation. Only textEmb itself has to be in range.
const char *ConstTextEmbGetFor(uint32_t textEmb, uint32_t language, uint32_t codePageGroup) {
    ASSERTMSG(textEmb < TEXTEMBS, "textEmb < TEXTEMBS");
    // The language bound has to be tested before s_codePageGroup is indexed, since TEXT_LANGUAGES
    // is larger than TEXTEMB_LANGUAGES. German, column 3, needs group 1; with group 6 the search
    // is skipped and English is returned.
    if (language && language < TEXTEMB_LANGUAGES && s_codePageGroup[language] == codePageGroup) {
        for (const Translation &t : s_translations)
            if (t.language == language && t.text == textEmb)
                return t.chars;
    }
    return s_english[textEmb];
}

// SysInfoGetCodePageIndex is the platform layer's LangGetAnsiCodePageGroup.
const char *ConstTextEmbGet(uint32_t textEmb) {
    // Asks for both settings on each call and keeps no copy here.
    return ConstTextEmbGetFor(textEmb, LangGetUserDefault(), SysInfoGetCodePageIndex());
}

// The array length is rounded up to whole 32-bit words: (100298 + 31) / 32 = 3135, enough for
// 100320 bits.
const uint32_t *ConstTextGetEncryptedIds() {
    return s_encrypted.data();
}

const ConstFont &ConstFontGet(uint32_t index) {
    ASSERTMSG(index < CONST_FONTS, "index < arrsize(s_font)");
    return s_font[index];
}

// count must not be null; it is written unconditionally.
const ConstCharRange *ConstFontGetCharRanges(uint32_t *count) {
    *count = CONST_CHAR_RANGES;
    return s_charRanges;
}

const ConstTextStyle &ConstTextStyleGet(uint32_t index) {
    ASSERTMSG(index < CONST_TEXT_STYLES, "index < arrsize(s_textStyle)");
    return s_textStyle[index];
}
