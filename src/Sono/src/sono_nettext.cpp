/*
 * Holds two stateless text helpers for network streaming. The status line parser cuts the caller's
 * buffer into words by writing zeros over the breaks, then matches the first word against a fixed
 * table and reads the second as a decimal number. The encoder packs three bytes at a time into
 * four Base64 characters and checks the capacity at every character it writes.
 */
#include "Sono/src/sono_nettext.h"

#include <cstring>

namespace {

const char *const s_protocols[] = {"HTTP/1.0", "HTTP/1.1", "ICY"};
const char s_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The first space or zero in line[from..length); length when none.
int32_t FindBreak(const char *line, int32_t from, int32_t length) {
    for (int32_t i = from; i < length; ++i)
        if (line[i] == ' ' || line[i] == 0)
            return i;
    return length;
}

}  // namespace

SonoResult NetParseStatusLine(char *line, int32_t length, int32_t *outProtocol, int32_t *outStatus) {
    if (!line || length <= 0)
        return SONO_RESULT_BAD_ARGUMENT;
    const int32_t first = FindBreak(line, 0, length);
    if (first >= length)
        return SONO_RESULT_BAD_ARGUMENT;
    line[first] = 0;
    int32_t protocol = -1;
    for (int32_t i = 0; i < 3 && protocol < 0; ++i)
        if (!std::strcmp(line, s_protocols[i]))
            protocol = i;
    if (protocol < 0)
        return SONO_RESULT_BAD_ARGUMENT;
    // Stored before the second word is looked for, so a line that fails later can still have set
    // the protocol while the status stays untouched.
    if (outProtocol)
        *outProtocol = protocol;
    const int32_t second = FindBreak(line, first + 1, length);
    if (second >= length)
        return SONO_RESULT_BAD_ARGUMENT;
    line[second] = 0;
    int32_t status = 0;
    // Stops at the first non-digit, so "abc" gives 0; the bound ends the loop after six
    // significant digits, well before the sum could overflow.
    for (int32_t i = first + 1; i < second && line[i] >= '0' && line[i] <= '9' && status < 100000; ++i)
        status = status * 10 + (line[i] - '0');
    if (outStatus)
        *outStatus = status;
    return SONO_RESULT_OK;
}

SonoResult NetBase64Encode(const char *text, char *output, int32_t capacity) {
    if (!text || !output)
        return SONO_RESULT_BAD_ARGUMENT;
    const auto *in = reinterpret_cast<const uint8_t *>(text);
    const size_t n = std::strlen(text);
    int32_t at = 0;
    auto put = [&](char c) {
        if (at >= capacity)
            return false;
        output[at++] = c;
        return true;
    };
    for (size_t i = 0; i < n; i += 3) {
        const uint32_t b0 = in[i], b1 = i + 1 < n ? in[i + 1] : 0, b2 = i + 2 < n ? in[i + 2] : 0;
        // For "abc" v is 0x616263, whose 6-bit groups 24, 22, 9 and 35 pick "YWJj".
        const uint32_t v = b0 << 16 | b1 << 8 | b2;
        if (!put(s_alphabet[v >> 18]) || !put(s_alphabet[(v >> 12) & 63]) ||
            !put(i + 1 < n ? s_alphabet[(v >> 6) & 63] : '=') || !put(i + 2 < n ? s_alphabet[v & 63] : '='))
            return SONO_RESULT_BAD_ARGUMENT;
    }
    return put(0) ? SONO_RESULT_OK : SONO_RESULT_BAD_ARGUMENT;
}
