/*
 * Formats a game server's host name from a prefix, two numbers and one of two fixed base domains,
 * all in one print bounded by chars.
 */
#include "base/services/dnsname.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlstr.h"

namespace {

// The two base domains of the server farm.
const char *const s_dnsBaseNames[] = {"kestrune.example", "kestrune-test.example"};

}  // namespace

uint32_t DnsNameBuild(uint32_t dnsBase, const char16_t *prefix, uint32_t index, uint32_t subNumber,
                      uint32_t chars, char16_t *dest, uint32_t flags) {
    ASSERTMSG(dnsBase < sizeof(s_dnsBaseNames) / sizeof(s_dnsBaseNames[0]),
              "(unsigned)dnsBase < arrsize(s_dnsBaseNames)");
    ASSERT(prefix && dest && chars);
    char16_t sub[8] = {};
    // Sub-number 1 is implied and left out unless the flag asks for it: prefix "eu", index 4 and
    // sub-number 2 start "eu4.2.", sub-number 1 starts "eu4.".
    if (subNumber != 1 || (flags & DNS_NAME_FLAG_SUBNUMBER))
        StrPrintf(sub, 4, u".%d", int(subNumber));  // the part is at most 3 characters
    return uint32_t(StrPrintf(dest, chars, u"%s%u%s.%S%s", prefix, index, sub, s_dnsBaseNames[dnsBase],
                              (flags & DNS_NAME_FLAG_FQDN) ? u"." : u""));
}
