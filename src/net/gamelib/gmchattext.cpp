/*
 * Copies a chat line into the caller's buffer and puts '#' in place of characters that the
 * territory's rule does not allow. Each character is sorted into a range index, which is looked up
 * in the rule's bit mask; ideographs are judged by their own flags instead. Failures add up in one
 * bit set, and any of them makes the result a refusal, though the filtered text is still written
 * and terminated.
 */
#include "net/gamelib/gmchattext.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/services/charclass.h"

namespace {

struct ChatRule {
    uint32_t ranges;     // bit per range index
    uint8_t hanFlags;    // ideograph bits that allow an ideograph
};

constexpr uint32_t R(int index) {
    return 1u << index;
}

const ChatRule s_rules[8] = {
    /* 0 */ {R(1) | R(2) | R(3) | R(4), 0},
    /* 1 */ {R(1) | R(2) | R(4) | R(5) | R(6) | R(10) | R(11) | R(12) | R(13) | R(14) | R(16), 0x03},
    /* 2 */ {R(1) | R(2) | R(3) | R(4), 0},
    /* 3 */ {R(1) | R(2) | R(4) | R(5) | R(6) | R(9) | R(11) | R(13) | R(14) | R(16), 0x10},
    /* 4 */ {R(1) | R(2) | R(3) | R(4) | R(5) | R(6) | R(7) | R(8) | R(11) | R(13) | R(14) | R(15) | R(16), 0x0C},
    /* 5 */ {R(1) | R(2) | R(4) | R(6) | R(11) | R(13) | R(14) | R(16), 0xC0},
    /* 6 */ {R(1) | R(2) | R(4) | R(6) | R(11) | R(13) | R(14) | R(16), 0xC0},
    /* 7 */ {0x1FFFF, 0xFF},
};

// For this range only hanFlags decides; its bit in the ranges mask is never read.
constexpr int kIdeographRange = 11;

}  // namespace

uint32_t GmChatTextValidate(char16_t *dst, const char16_t *src, uint32_t maxDstChars, uint32_t territory,
                            bool unrestricted, uint32_t *failureFlags) {
    ASSERTMSG(dst, "dst");
    // Zero would wrap the limit in the loop to 0xFFFFFFFF.
    ASSERTMSG(maxDstChars, "maxDstChars");
    ASSERTMSG(src, "src");
    ASSERTMSG(failureFlags, "failureFlags");
    // An unknown territory falls back to rule 0, which allows no ideographs.
    const ChatRule &rule = s_rules[territory > 7 ? 0 : territory];
    uint32_t fail = 0;
    char16_t lastChar = 0;
    int lastRange = 0;
    bool haveLast = false;
    uint32_t i = 0;
    for (; src[i]; ++i) {
        // Keeps the last slot for the terminator: with room for 5, "hello" becomes "hell" and is
        // marked too long.
        if (i == maxDstChars - 1) {
            fail |= GM_CHAT_FAIL_TOO_LONG;
            break;
        }
        char16_t c = src[i];
        char16_t out = c;
        if (!unrestricted) {
            int range;
            // A run of the same character reuses the range found for the first one.
            if (haveLast && c == lastChar) {
                range = lastRange;
            } else {
                range = CharGetRangeIndex(c);
                lastChar = c;
                lastRange = range;
                haveLast = true;
            }
            if (range <= 0) {
                out = '#';
                fail |= GM_CHAT_FAIL_CONTROL;
            } else if (range == kIdeographRange) {
                if (!(CharGetHanFlags(c) & rule.hanFlags)) {
                    out = '#';
                    fail |= GM_CHAT_FAIL_NOT_ALLOWED;
                }
            } else if (!(rule.ranges & R(range))) {
                out = '#';
                fail |= GM_CHAT_FAIL_NOT_ALLOWED;
            }
        }
        dst[i] = out;
    }
    dst[i] = 0;
    *failureFlags = fail;
    return fail ? GM_CHAT_RESULT_REFUSED : 0;
}
