/*
 * Puts handle-and-bool calls over the registry layer, and text calls over SDL's clipboard.
 * Registry names pass through RegText before they reach the layer, strings travel as little-endian
 * 16-bit units with a terminator, and DWORDs as four little-endian bytes. Layer error codes are
 * folded into null, false or an empty string, so callers cannot tell a missing key from a denied
 * one. The clipboard calls fetch the SDL table each time and do nothing useful when it is null.
 */
#include "base/os/osreg.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osfile.h"
#include "base/os/osshell.h"
#include "base/os/osshellsdl.h"
#include "base/os/osreghive.h"
#include "base/os/ostext.h"


#include <string>
#include <vector>

// Set when the operating system is of the ANSI-only family: names and strings
// then pass through the ANSI code page in 260-byte buffers, as the ANSI
// registry calls would see them.
static const bool s_regAnsi = (GetVersion() & 0x80000000u) != 0;

// Counts the terminator, so at most 259 characters of a name or string survive the narrowing.
static constexpr uint32_t kAnsiChars = 260;

// The text as the registry receives it.
static std::u16string RegText(const char16_t *text) {
    if (!s_regAnsi)
        return text;
    char narrow[kAnsiChars];
    // Characters outside the code page are replaced here, so names that differ only in such
    // characters come out equal.
    OsWideToAnsi(narrow, text, kAnsiChars);
    char16_t wide[kAnsiChars];
    OsAnsiToWide(wide, narrow, kAnsiChars);
    return wide;
}

// The caller owns the returned key and gives it back through OsRegCloseKey.
HOsRegKey OsRegOpenKey(HOsRegKey parent, const char16_t *keyName, unsigned access) {
    ASSERTMSG(keyName, "keyName");
    HOsRegKey key = nullptr;
    if (!parent || RegOpenKeyEx(parent, RegText(keyName).c_str(), 0, access, &key) != OS_REG_SUCCESS)
        return nullptr;
    return key;
}

// An existing key is opened as it is; the disposition is not asked for, so the caller does not
// learn which happened.
HOsRegKey OsRegCreateKey(HOsRegKey parent, const char16_t *keyName, unsigned access) {
    ASSERTMSG(keyName, "keyName");
    HOsRegKey key = nullptr;
    if (!parent ||
        RegCreateKeyEx(parent, RegText(keyName).c_str(), 0, access, &key, nullptr) != OS_REG_SUCCESS)
        return nullptr;
    return key;
}

void OsRegCloseKey(HOsRegKey key) {
    if (key)
        RegCloseKey(key);
}

bool OsRegDeleteKey(HOsRegKey parent, const char16_t *keyName) {
    ASSERTMSG(keyName, "keyName");
    return parent && RegDeleteKey(parent, RegText(keyName).c_str()) == OS_REG_SUCCESS;
}

bool OsRegDeleteValue(HOsRegKey key, const char16_t *valueName) {
    ASSERTMSG(valueName, "value");
    return key && RegDeleteValue(key, RegText(valueName).c_str()) == OS_REG_SUCCESS;
}

void OsRegGetString(HOsRegKey key, const char16_t *valueName, unsigned chars, char16_t *result) {
    ASSERTMSG(valueName, "value");
    ASSERTMSG(chars, "chars");
    ASSERTMSG(result, "result");
    // Emptied first, so each early return below leaves a terminated empty string.
    result[0] = 0;
    if (!key)
        return;
    std::u16string name = RegText(valueName);
    uint32_t type = 0, bytes = 0;
    // The null data pointer asks for the type and size alone, which sizes the buffer for the
    // second query.
    if (RegQueryValueEx(key, name.c_str(), &type, nullptr, &bytes) != OS_REG_SUCCESS || type != OS_REG_SZ)
        return;
    std::vector<uint8_t> data(bytes);
    // The value can change between the two queries: a longer one fails here for lack of room, and
    // a changed type is caught by the second check.
    if (RegQueryValueEx(key, name.c_str(), &type, data.data(), &bytes) != OS_REG_SUCCESS || type != OS_REG_SZ)
        return;
    std::u16string text;
    // Stops at the first zero pair or before an incomplete one: 61 00 62 00 00 00 gives "ab".
    for (uint32_t i = 0; i + 1 < bytes && data[i] | data[i + 1]; i += 2)
        text += char16_t(data[i] | data[i + 1] << 8);
    if (s_regAnsi) {
        // Read as narrow text into a buffer of chars bytes.
        std::vector<char> narrow(chars);
        OsWideToAnsi(narrow.data(), text.c_str(), chars);
        OsAnsiToWide(result, narrow.data(), chars);
        return;
    }
    OsShellCopy16(result, chars, text.c_str());
}

bool OsRegGetDword(HOsRegKey key, const char16_t *valueName, uint32_t *result) {
    ASSERTMSG(valueName, "value");
    ASSERTMSG(result, "result");
    // A null key returns before *result is written, so the caller's default survives; a missing or
    // mistyped value sets it to 0.
    if (!key)
        return false;
    uint32_t type = 0, bytes = 4;
    uint8_t data[4];
    // The type test matters even when the size fits: the string "a" with its terminator also takes
    // exactly 4 bytes.
    if (RegQueryValueEx(key, RegText(valueName).c_str(), &type, data, &bytes) == OS_REG_SUCCESS &&
        type == OS_REG_DWORD && bytes == 4) {
        *result = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                  uint32_t(data[3]) << 24;
        return true;
    }
    *result = 0;
    return false;
}

bool OsRegSetString(HOsRegKey key, const char16_t *valueName, const char16_t *string) {
    ASSERTMSG(valueName, "value");
    ASSERTMSG(string, "string");
    if (!key)
        return false;
    std::u16string text = RegText(string);
    std::vector<uint8_t> data;
    // Runs one step past the text to add the terminator, so "ab" is stored from 6 bytes.
    for (size_t i = 0; i <= text.size(); ++i) {
        char16_t c = i < text.size() ? text[i] : 0;
        data.push_back(uint8_t(c));
        data.push_back(uint8_t(c >> 8));
    }
    return RegSetValueEx(key, RegText(valueName).c_str(), OS_REG_SZ, data.data(),
                         uint32_t(data.size())) == OS_REG_SUCCESS;
}

bool OsRegSetDword(HOsRegKey key, const char16_t *valueName, uint32_t value) {
    ASSERTMSG(valueName, "value");
    if (!key)
        return false;
    // Shifts fix the byte order whatever the host uses: 7 becomes 07 00 00 00.
    uint8_t data[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return RegSetValueEx(key, RegText(valueName).c_str(), OS_REG_DWORD, data, 4) == OS_REG_SUCCESS;
}

// ---- clipboard ---------------------------------------------------------------------

// The clipboard layer: SDL's clipboard holds one text, which stands for the
// Unicode text format; no other format is offered.
static constexpr unsigned CF_UNICODETEXT = 13;

static bool IsClipboardFormatAvailable(unsigned format) {
    const OsSdlApi *sdl = OsSdlVideo();
    return format == CF_UNICODETEXT && sdl && sdl->SDL_HasClipboardText();
}

static std::u16string GetClipboardData(unsigned format) {
    const OsSdlApi *sdl = OsSdlVideo();
    if (format != CF_UNICODETEXT || !sdl)
        return {};
    char *utf = sdl->SDL_GetClipboardText();
    if (!utf)
        return {};
    std::u16string text = OsShellFromUtf8(utf);
    // SDL allocated this text, so SDL_free must release it, after the conversion has read it.
    sdl->SDL_free(utf);
    return text;
}

static bool SetClipboardData(unsigned format, const char16_t *text) {
    const OsSdlApi *sdl = OsSdlVideo();
    // SDL reports success as 0.
    return format == CF_UNICODETEXT && sdl && sdl->SDL_SetClipboardText(OsShellToUtf8(text).c_str()) == 0;
}

unsigned OsClipboardGetText(unsigned maxChars, char16_t *dest) {
    ASSERTMSG(maxChars, "maxChars");
    ASSERTMSG(dest, "text");
    dest[0] = 0;
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT))
        return 0;
    OsShellCopy16(dest, maxChars, GetClipboardData(CF_UNICODETEXT).c_str());
    // Measured after the cut: with maxChars 4 and a longer text, dest holds three characters and 3
    // is returned.
    return unsigned(OsShellLen16(dest));
}

void OsClipboardSetText(const char16_t *text) {
    ASSERTMSG(text, "text");
    // The result is dropped, so without video the call has no effect and the caller is not told.
    SetClipboardData(CF_UNICODETEXT, text);
}

// The kernel keeps a guard gap below every thread stack and never consumes it,
// so after a stack overflow there is nothing to re-arm.
int OsResetStackGuard(uint32_t code) {
    return code == 0xC00000FDu ? 1 : 0;
}
