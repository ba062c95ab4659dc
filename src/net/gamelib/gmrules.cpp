/*
 * Holds four separate groups of rules: passwords, login proof, regions with their languages, and
 * e-mail addresses. The password digest is the input to the challenge response, which binds it to
 * a nonce and a challenge. Region answers come from small constant tables, and the e-mail check
 * cleans and judges an address in one pass.
 */
#include "net/gamelib/gmrules.h"

#include "base/crypt/cptapi.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlstr.h"
#include "base/services/charclass.h"

namespace {

// Indexed by territory. Equal numbers can reach each other: 0 to 4 share a group, while 5 and 6
// each stand alone.
const uint32_t s_regionGroups[GM_TERRITORIES] = {0, 0, 0, 0, 0, 6, 7};
// GmRegionLanguages reports the length as a literal 7, so a change to this list needs the same
// change there.
const uint32_t s_region2Languages[] = {0, 2, 3, 4, 5, 9, 10};
const uint32_t s_defaultLanguages[] = {0};

}  // namespace

bool GmPasswordIsValid(const char16_t *password) {
    ASSERT(password);
    // Seven characters is the shortest length accepted.
    return StrLen(password) > 6;
}

void GmPasswordDigest(const char16_t *email, const char16_t *password, uint8_t digest[GM_DIGEST_BYTES]) {
    ASSERT(email && password && digest);
    // Sized for both limits together; no terminator is stored, as n carries the length.
    char16_t chars[100 + 63];
    uint32_t n = 0;
    for (uint32_t i = 0; password[i] && i < 100; ++i)
        chars[n++] = password[i];
    for (uint32_t i = 0; email[i] && i < 63; ++i)
        chars[n++] = CharToLower(email[i]);
    uint8_t bytes[2 * (100 + 63)];
    for (uint32_t i = 0; i < n; ++i) {
        // Low byte first, written out by hand so the digest does not depend on the machine's byte
        // order.
        bytes[2 * i] = uint8_t(chars[i]);
        bytes[2 * i + 1] = uint8_t(chars[i] >> 8);
    }
    CptHash(CPT_ALGORITHM_SHA1, digest, 2 * n, bytes);
}

void GmChallengeResponse(uint32_t nonce, uint32_t challenge, const uint8_t passwordDigest[GM_DIGEST_BYTES],
                         uint8_t out[GM_DIGEST_BYTES]) {
    // 4 bytes of nonce, 4 of challenge and 20 of digest, the integers low byte first.
    uint8_t data[28];
    for (int i = 0; i < 4; ++i) {
        data[i] = uint8_t(nonce >> (8 * i));
        data[4 + i] = uint8_t(challenge >> (8 * i));
    }
    for (uint32_t i = 0; i < GM_DIGEST_BYTES; ++i)
        data[8 + i] = passwordDigest[i];
    CptHash(CPT_ALGORITHM_SHA1, out, sizeof(data), data);
}

bool GmRegionIsAvailable(uint32_t territory, int region) {
    if (territory >= GM_TERRITORIES)
        return false;
    // Must come before the range test, which would reject -2 as negative.
    if (region == GM_REGION_INTERNATIONAL)
        return territory != 5 && territory != 6;
    if (region < 0 || region >= int(GM_TERRITORIES))
        return false;
    return s_regionGroups[territory] == s_regionGroups[region];
}

uint32_t GmRegionLanguage(int region, uint32_t language) {
    if (region != 2)
        return 0;
    for (uint32_t l : s_region2Languages) {
        if (l == language)
            return language;
    }
    // An unlisted language falls back to 0: in region 2, 9 stays 9 and 1 becomes 0.
    return 0;
}

const uint32_t *GmRegionLanguages(int region, uint32_t *count) {
    ASSERT(count);
    if (region == 2) {
        *count = 7;
        return s_region2Languages;
    }
    *count = 1;
    return s_defaultLanguages;
}

// Upper-case letters are refused, so the caller folds the case first.
bool GmEmailCharIsValid(char16_t ch, uint32_t flags) {
    if (ch == '+' || ch == '-' || ch == '.' || ch == '@' || ch == '_')
        return true;
    if ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z'))
        return true;
    if ((flags & GM_EMAIL_FLAG_BACKSLASH_AT) && (ch == ';' || ch == '\\'))
        return true;
    return false;
}

uint32_t GmEmailValidate(char16_t *dst, const char16_t *src, uint32_t dstChars, uint32_t flags) {
    ASSERTMSG(dstChars, "cchMaxDst");
    ASSERT(dst && src);
    const char16_t literals[2] = {u'@', u'.'};
    const uint32_t literalCount = (flags & GM_EMAIL_FLAG_NO_DOT) ? 1 : 2;
    uint32_t next = 0;  // pattern literals matched so far
    uint32_t result = GM_RESULT_OK;
    bool seenAt = false;
    char16_t prev = 0;
    for (uint32_t i = 0;; ++i) {
        if (i == dstChars - 1) {
            dst[i] = 0;
            return src[i] ? GM_RESULT_TOO_LONG : (next < literalCount ? GM_RESULT_INVALID : result);
        }
        char16_t c = CharToLower(src[i]);
        if (!c) {
            dst[i] = 0;
            // A missing '@' or dot outranks bad characters found on the way.
            return next < literalCount ? GM_RESULT_INVALID : result;
        }
        bool isAt = c == '@' || ((flags & GM_EMAIL_FLAG_BACKSLASH_AT) && c == '\\');
        bool last = !src[i + 1];
        bool prevSep = prev == '.' || prev == '@' || ((flags & GM_EMAIL_FLAG_BACKSLASH_AT) && prev == '\\');
        char16_t out = c;
        if (!GmEmailCharIsValid(c, flags) ||
            (last && !(c >= '0' && c <= '9') && !CharIsLetter(c))) {
            out = '#';
            result = GM_RESULT_BAD_CHARS;
        } else if (c == '+' && seenAt) {
            out = '#';
            result = GM_RESULT_BAD_CHARS;
        } else if (isAt && seenAt) {
            out = '#';
            result = GM_RESULT_BAD_CHARS;
        } else if ((c == '.' || isAt) && prevSep) {
            out = '#';
            result = GM_RESULT_BAD_CHARS;
        } else if (next < literalCount && (isAt ? literals[next] == '@' : c == literals[next])) {
            // Nothing stands before the '@'. The scan goes on, and a later bad character can still
            // change the result to 28.
            if (isAt && i == 0)
                result = GM_RESULT_INVALID;
            // A dot before the '@' is kept but does not advance the pattern, so "a.b@c" ends with
            // one literal matched and is invalid.
            ++next;
        }
        if (isAt && out != '#')
            seenAt = true;
        dst[i] = out;
        // Keeps the source character even if it was replaced, so in "a@b..c" the second dot is
        // still seen as following a dot.
        prev = c;
    }
}
