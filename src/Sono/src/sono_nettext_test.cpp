/*
 * Checks both text helpers with tables of cases, each row giving an input, a length or capacity
 * and the expected result. The status line rows also fix what the outputs hold after a failure,
 * and a separate line shows the words cut in place. The Base64 rows cover the three padding
 * lengths, the exact capacity limit and bytes above 127.
 */
#include "Sono/src/sono_nettext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(NetTextTest, StatusLinesGiveTheirProtocolAndCode) {
    struct Case {
        const char *line;
        int32_t length;
        SonoResult result;
        int32_t protocol, status;
    } const cases[] = {
        {"ICY 200 OK", 10, SONO_RESULT_OK, NET_PROTOCOL_ICY, 200},
        {"HTTP/1.1 404 Not Found", 22, SONO_RESULT_OK, NET_PROTOCOL_HTTP11, 404},
        {"HTTP/1.0 302", 13, SONO_RESULT_OK, NET_PROTOCOL_HTTP10, 302},  // ends at its zero
        {"HTTP/1.1 abc x", 14, SONO_RESULT_OK, NET_PROTOCOL_HTTP11, 0},
        {"HTTP/2 200 OK", 13, SONO_RESULT_BAD_ARGUMENT, -1, -1},
        {"ICY", 3, SONO_RESULT_BAD_ARGUMENT, -1, -1},  // nothing after the protocol
        {"HTTP/1.1 200", 12, SONO_RESULT_BAD_ARGUMENT, NET_PROTOCOL_HTTP11, -1},  // no break within length
        {"icy 200 OK", 10, SONO_RESULT_BAD_ARGUMENT, -1, -1},
        {"ICY 200 OK", 0, SONO_RESULT_BAD_ARGUMENT, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // The parser writes zeros into its input, so each row is copied out of its string literal
        // first.
        char buffer[64] = {};
        std::strcpy(buffer, c.line);
        // Starting at -1 shows which outputs a failing call left alone: "HTTP/1.1 200" with length
        // 12 sets the protocol but not the status.
        int32_t protocol = -1, status = -1;
        EXPECT_EQ(NetParseStatusLine(buffer, c.length, &protocol, &status), c.result);
        EXPECT_EQ(protocol, c.protocol);
        EXPECT_EQ(status, c.status);
    }
    char line[] = "ICY 200 OK";
    int32_t protocol = 0, status = 0;
    ASSERT_EQ(NetParseStatusLine(line, 10, &protocol, &status), SONO_RESULT_OK);
    EXPECT_EQ(std::string(line), "ICY");  // the words are terminated in place
    EXPECT_EQ(std::string(line + 4), "200");
    EXPECT_EQ(std::string(line + 8), "OK");
}

TEST(NetTextTest, Base64FitsItsCapacityOrFails) {
    struct Case {
        const char *text;
        int32_t capacity;
        SonoResult result;
        const char *out;
    } const cases[] = {
        {"", 1, SONO_RESULT_OK, ""},
        {"", 0, SONO_RESULT_BAD_ARGUMENT, nullptr},
        {"abc", 4, SONO_RESULT_BAD_ARGUMENT, nullptr},  // no room for the terminator
        {"abc", 5, SONO_RESULT_OK, "YWJj"},
        {"user:secret", 64, SONO_RESULT_OK, "dXNlcjpzZWNyZXQ="},
        {"ab", 64, SONO_RESULT_OK, "YWI="},
        {"a", 64, SONO_RESULT_OK, "YQ=="},
        {"\xff\xfe\x80", 64, SONO_RESULT_OK, "//6A"},  // bytes taken unsigned
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        char out[64];
        // With no zero in the buffer beforehand, the string comparison below ends in the right
        // place only if the encoder wrote its own terminator.
        std::memset(out, '#', sizeof(out));
        EXPECT_EQ(NetBase64Encode(c.text, out, c.capacity), c.result);
        if (c.out) {
            EXPECT_EQ(std::string(out), c.out);
        }
    }
    // Null input and null output are tried separately, each with the other argument valid.
    char out[8];
    EXPECT_EQ(NetBase64Encode(nullptr, out, 8), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(NetBase64Encode("a", nullptr, 8), SONO_RESULT_BAD_ARGUMENT);
}

}  // namespace
