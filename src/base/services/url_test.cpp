/*
 * Checks address building, encoding and opening, with a hook in place of the browser so that no
 * page opens. The language and the hook are global to the process, so tests set what they depend
 * on and clear the hook afterwards. The last test covers numbered host names from another module.
 */
#include "base/services/url.h"

#include <gtest/gtest.h>

#include <string>

#include "base/rtl/rtllog.h"
#include "base/services/dnsname.h"

namespace {

std::string Get(uint32_t id) {
    char buf[256];
    UrlGet(id, sizeof(buf), buf);
    return buf;
}

TEST(Url, LanguageFallsBackToEnglish) {
    // Valid languages are 0 to 10, so 12 and -3 test both sides of the range.
    UrlSetLanguage(12);
    EXPECT_NE(Get(4).find("/en"), std::string::npos);
    UrlSetLanguage(-3);
    EXPECT_EQ(Get(4).substr(Get(4).size() - 3), "/en");
}

TEST(Url, AddressesByKind) {
    UrlSetLanguage(0);
    EXPECT_NE(Get(1).find("/hc/en-us/3d-init-failure"), std::string::npos);
    UrlSetLanguage(3);
    EXPECT_NE(Get(1).find("/hc/de/3d-init-failure"), std::string::npos);
    EXPECT_NE(Get(21).find("/herald/default.php?id=2&lang=de"), std::string::npos);
    EXPECT_NE(Get(11).find("/password-reset"), std::string::npos);
    EXPECT_NE(Get(20).find("/wiki/Main_Page"), std::string::npos);
    EXPECT_NE(Get(3).find("/wiki/List_of_fansites"), std::string::npos);
    char buf[16];
    UrlGet(4, sizeof(buf), buf);
    // A 16-byte buffer holds 15 characters and the terminator.
    EXPECT_EQ(std::string(buf).size(), 15u);  // cut to fit
}

TEST(Url, EncodingAndWikiSearch) {
    char buf[64];
    UrlEncode(buf, "a b&c", sizeof(buf));
    EXPECT_STREQ(buf, "a+b%26c");
    EXPECT_EQ(UrlEncodedSize("a b&c"), 16u);
    // Filled beforehand, so the empty result proves that a terminator was written.
    char tiny[3] = {'x', 'x', 'x'};
    UrlEncode(tiny, "&a", 3);  // %26 does not fit with the terminator
    EXPECT_STREQ(tiny, "");
    char wiki[256];
    UrlBuildWikiSearch(u"a b&c", sizeof(wiki), wiki);
    EXPECT_NE(std::string(wiki).find("/wiki/?search=a+b%26c"), std::string::npos);
    // U+00E9 is two bytes in UTF-8, C3 A9, and each is escaped on its own.
    UrlBuildWikiSearch(u"\u00e9", sizeof(wiki), wiki);
    EXPECT_NE(std::string(wiki).find("?search=%C3%A9"), std::string::npos);
}

std::string s_opened;
void Capture(const char *address) {
    s_opened = address;
}

TEST(Url, OpenHandsTheAddressOn) {
    UrlSetOpenProc(Capture);
    UrlSetLanguage(0);
    UrlOpen(9);
    EXPECT_NE(s_opened.find("new-player-faq"), std::string::npos);
    UrlOpenString(u"https://x.example/\u00e9");
    EXPECT_EQ(s_opened, "https://x.example/\xc3\xa9");
    UrlSetOpenProc(nullptr);
}

TEST(Url, OnlyWebAddressesAreOpened) {
    UrlSetOpenProc(Capture);
    // Created before the refusals so that their log lines land in it; the first line read belongs
    // to the first refused address.
    HLogQueue log = LogQueueCreate(0);
    const char *const refused[] = {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm",
                                   "httpx://a.example", "http:/a.example", "--help", "ftp://a.example"};
    for (const char *address : refused) {
        // Reset before each call, so a hook call for this address cannot hide behind an earlier
        // value.
        s_opened = "none";
        UrlOpenStringA(address);
        EXPECT_EQ(s_opened, "none") << address;
    }
    int severity = 0;
    const char16_t *line = LogQueueRead(log, &severity);
    ASSERT_NE(line, nullptr);
    EXPECT_NE(std::u16string(line).find(u"refused to open file:///etc/passwd"), std::u16string::npos);
    for (const char *address : {"http://a.example/x", "HTTPS://A.example", "https://a.example/?q=1"}) {
        UrlOpenStringA(address);
        // The address arrives as given, with its upper-case letters kept.
        EXPECT_EQ(s_opened, address);
    }
    LogQueueDestroy(log);
    UrlSetOpenProc(nullptr);
}

TEST(UrlDeath, InvalidIdsAssert) {
    char buf[64];
    EXPECT_DEATH(UrlGet(0, sizeof(buf), buf), "URL_ID_NONE");
    // 52 is URL_NUM_IDS, the first id past the table.
    EXPECT_DEATH(UrlGet(52, sizeof(buf), buf), "arrsize");
}

TEST(DnsName, BuildsNumberedHostNames) {
    char16_t name[64];
    // A second number of 1 is left out unless the SUBNUMBER flag asks for it; 2 appears without
    // the flag.
    DnsNameBuild(0, u"login", 3, 1, 64, name, 0);
    EXPECT_EQ(std::u16string(name), u"login3.kestrune.example");
    DnsNameBuild(0, u"login", 3, 2, 64, name, 0);
    EXPECT_EQ(std::u16string(name), u"login3.2.kestrune.example");
    DnsNameBuild(1, u"file", 12, 1, 64, name, DNS_NAME_FLAG_FQDN | DNS_NAME_FLAG_SUBNUMBER);
    EXPECT_EQ(std::u16string(name), u"file12.1.kestrune-test.example.");
    // The expected name keeps just the first two digits of the second number, 12 of 12345.
    DnsNameBuild(0, u"g", 1, 12345, 64, name, 0);
    EXPECT_EQ(std::u16string(name), u"g1.12.kestrune.example");
}

}  // namespace
