#pragma once
// Two text helpers of network streaming: the parser of a response's status
// line and the Base64 encoder of the credentials of authorisation lines.

#include <cstdint>

#include "Sono/src/sono_common.h"

enum : int32_t {
    NET_PROTOCOL_HTTP10 = 0,
    NET_PROTOCOL_HTTP11 = 1,
    NET_PROTOCOL_ICY = 2,
};

// Writes a zero after the first and second words of the line (in place);
// 37 for no length, a first word not in the table or no second word.
SonoResult NetParseStatusLine(char *line, int32_t length, int32_t *outProtocol, int32_t *outStatus);
// Standard Base64 with "=" padding, zero-terminated; 37 for a null argument
// or when the output (terminator included) does not fit the capacity.
SonoResult NetBase64Encode(const char *text, char *output, int32_t capacity);
