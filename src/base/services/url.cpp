/*
 * Turns a numeric id into a web address by looking up its row and letting the row's kind choose
 * the pattern, then hands addresses to the desktop's browser. The language and the open hook are
 * process-wide state; UrlSetLanguage must run before an address that depends on the language is
 * built. The opening functions meet in OpenAddress, which refuses what is not http or https before
 * the hook or the browser sees it. Wiki searches are encoded first and then built as a page name
 * of the wiki row.
 */
#include "base/services/url.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"

extern char **environ;

namespace {

enum UrlKind : uint32_t {
    URL_KIND_SITE = 0,
    URL_KIND_ACCOUNT = 1,
    URL_KIND_NEWS = 2,
    URL_KIND_ABSOLUTE = 3,
    URL_KIND_HELP = 4,
    URL_KIND_WIKI = 5,
    URL_KIND_SUPPORT = 6,
    URL_KIND_NEWS_PAGE = 7,
};

struct UrlRow {
    uint32_t kind;
    const char *data;
};

// The product's sites.
const char kSiteBase[] = "https://www.kestrune.example";
const char kAccountBase[] = "https://account.kestrune.example";
const char kHelpBase[] = "https://help.kestrune.example";
const char kWikiBase[] = "https://wiki.kestrune.example";
const char kStoreHome[] = "https://store.kestrune.example";

// The id is the position in this array, so rows must keep their order. Row 0 fills the place of
// URL_ID_NONE, which UrlBuild rejects.
const UrlRow s_urls[URL_NUM_IDS] = {
    /* 0 */ {URL_KIND_ABSOLUTE, ""},
    /* 1 */ {URL_KIND_HELP, "3d-init-failure"},
    /* 2 */ {URL_KIND_HELP, "unsupported-hardware"},
    /* 3 */ {URL_KIND_WIKI, "List_of_fansites"},
    /* 4 */ {URL_KIND_SITE, ""},
    /* 5 */ {URL_KIND_WIKI, "Category:Guides"},
    /* 6 */ {URL_KIND_HELP, "graphics-driver-failure"},
    /* 7 */ {URL_KIND_HELP, "hardware-failure"},
    /* 8 */ {URL_KIND_HELP, "networknews"},
    /* 9 */ {URL_KIND_HELP, "new-player-faq"},
    /* 10 */ {URL_KIND_ABSOLUTE, "https://account.kestrune.example"},
    /* 11 */ {URL_KIND_ACCOUNT, "password-reset"},
    /* 12 */ {URL_KIND_ABSOLUTE, "https://account.kestrune.example/modals/change-pw"},
    /* 13 */ {URL_KIND_HELP, "blocked-region"},
    /* 14 */ {URL_KIND_HELP, "gold-buying"},
    /* 15 */ {URL_KIND_ABSOLUTE, "https://help.kestrune.example/hc/en-us/articles/360001804087"},
    /* 16 */ {URL_KIND_HELP, "open-proxy"},
    /* 17 */ {URL_KIND_ABSOLUTE, "https://help.kestrune.example/hc"},
    /* 18 */ {URL_KIND_SUPPORT, ""},
    /* 19 */ {URL_KIND_WIKI, "Game_updates"},
    /* 20 */ {URL_KIND_WIKI, ""},
    /* 21 */ {URL_KIND_NEWS, "2"},
    /* 22 */ {URL_KIND_NEWS, "4"},
    /* 23 */ {URL_KIND_NEWS, "5"},
    /* 24 */ {URL_KIND_NEWS, "1"},
    /* 25 */ {URL_KIND_NEWS, "3"},
    /* 26 */ {URL_KIND_ABSOLUTE, "https://www.kestrune.example/support/account_create-chs.html"},
    /* 27 */ {URL_KIND_ABSOLUTE, "https://www.kestrune.example/support/account_create-jpn.html"},
    /* 28 */ {URL_KIND_ABSOLUTE, "https://www.kestrune.example/support/account_create-kr.html"},
    /* 29 */ {URL_KIND_ABSOLUTE, kStoreHome},
    /* 30 */ {URL_KIND_ABSOLUTE, "https://www.kestrune.example/support/account_create-cht.html"},
    /* 31 */ {URL_KIND_ABSOLUTE, "https://www.kestrune.example/support/account_edit-chs.html"},
    /* 32 */ {URL_KIND_ABSOLUTE, "https://www.kestrune.example/support/account_edit-jpn.html"},
    /* 33 */ {URL_KIND_ABSOLUTE, "https://portal.kestrune.example/cgi-bin/accountManagement.pl"},
    /* 34 */ {URL_KIND_ABSOLUTE, "https://portal.kestrune.example/account/edit"},
    /* 35 */ {URL_KIND_ABSOLUTE, "https://www.kestrune.example/support/account_edit-cht.html"},
    /* 36 */ {URL_KIND_ABSOLUTE, "https://www.kestrune.example/support/account_edit_password-cht.html"},
    /* 37 */ {URL_KIND_ABSOLUTE, "https://portal.kestrune.example/login"},
    /* 38 */ {URL_KIND_ABSOLUTE, "https://www.other-game.example"},
    /* 39 */ {URL_KIND_HELP, "articles/115015910888-Error-Code-45"},
    /* 40 */ {URL_KIND_NEWS_PAGE, "11"},
    /* 41 */ {URL_KIND_NEWS_PAGE, "12"},
    /* 42 */ {URL_KIND_NEWS_PAGE, "13"},
    /* 43 */ {URL_KIND_NEWS_PAGE, "14"},
    /* 44 */ {URL_KIND_NEWS_PAGE, "15"},
    /* 45 */ {URL_KIND_NEWS_PAGE, "16"},
    /* 46 */ {URL_KIND_NEWS_PAGE, "17"},
    /* 47 */ {URL_KIND_NEWS_PAGE, "18"},
    /* 48 */ {URL_KIND_ABSOLUTE, kStoreHome},
    /* 49 */ {URL_KIND_NEWS_PAGE, "20"},
    /* 50 */ {URL_KIND_NEWS_PAGE, "21"},
    /* 51 */ {URL_KIND_NEWS_PAGE, "23"},
};

// The index is the language number given to UrlSetLanguage. SupportAddress switches on the same
// numbers, so a change of order here must be made there too.
const char *const s_languageAbbrev[URL_NUM_LANGUAGES] = {"en", "kr", "fr", "de", "it", "es",
                                                         "cht", "chs", "jpn", "pl", "ru"};

// Languages without a case of their own, such as 1 and 9, get the English page.
const char *SupportAddress(int language) {
    switch (language) {
    case 2: return "https://help.kestrune.example/hc/fr/requests/new";
    case 3: return "https://help.kestrune.example/hc/de/requests/new";
    case 4: return "https://help.kestrune.example/hc/it/requests/new";
    case 5: return "https://help.kestrune.example/hc/es/requests/new";
    case 8: return "https://portal.kestrune.example/jpn/password-reset";
    default: return "https://help.kestrune.example/hc/en-us/requests/new";
    }
}

int s_language = URL_LANGUAGE_INVALID;
UrlOpenProc s_openProc;

// Asserts that a language was set, since the initial -1 would index before the table. Kinds that
// take no language skip this call and work earlier.
const char *Language() {
    ASSERTMSG(URL_LANGUAGE_INVALID != s_language, "LANGUAGE_INVALID != language");
    return s_languageAbbrev[s_language];
}

void OpenAddress(const char *address) {
    // Checked before the hook, so a test sees the same refusals as the browser would. It also
    // means the argument cannot begin with a dash and be read as an option by the opener.
    if (!UrlIsWebAddress(address)) {
        LogMsgA(1, "Url: refused to open %s (not an http or https address)", address);
        return;
    }
    if (s_openProc) {
        s_openProc(address);
        return;
    }
    // The desktop's default browser; argv, never a shell line.
    char *argv[] = {const_cast<char *>("xdg-open"), const_cast<char *>(address), nullptr};
    pid_t pid;
    // posix_spawnp returns the error number itself, so any result other than zero is a failure and
    // pid must not be used.
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        LogMsgA(1, "Url: cannot open %s", address);
        return;
    }
    // The opener hands the page over and ends; reap it so no zombie stays.
    std::thread([pid] {
        int status;
        // A signal can interrupt the wait before the child has ended; only that error is retried.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace

// A number outside 0 to 10 becomes 0, English, so s_language is a valid index after the first
// call.
void UrlSetLanguage(int language) {
    s_language = (language >= 0 && language < int(URL_NUM_LANGUAGES)) ? language : 0;
}

void UrlSetOpenProc(UrlOpenProc proc) {
    s_openProc = proc;
}

// pageName must not be null; callers without a page pass an empty string. News and absolute rows
// assert that it is empty, while a wiki row puts it in place of its own data.
void UrlBuild(uint32_t urlId, const char *pageName, uint32_t chars, char *buffer) {
    ASSERTMSG(urlId != URL_ID_NONE, "urlId != URL_ID_NONE");
    ASSERTMSG(urlId < URL_NUM_IDS, "urlId < arrsize(s_urls)");
    ASSERT(pageName && chars && buffer);
    const UrlRow &row = s_urls[urlId];
    switch (row.kind) {
    case URL_KIND_SITE:
        if (row.data[0])
            snprintf(buffer, chars, "%s/%s/%s", kSiteBase, row.data, Language());
        else
            snprintf(buffer, chars, "%s/%s", kSiteBase, Language());
        break;
    case URL_KIND_ACCOUNT:
        snprintf(buffer, chars, "%s/%s", kAccountBase, row.data);
        break;
    case URL_KIND_NEWS:
        ASSERTMSG(!pageName[0], "!pageName[0]");
        // Id 21 in language 3 ends in "/herald/default.php?id=2&lang=de".
        snprintf(buffer, chars, "%s/herald/default.php?id=%s&lang=%s", kSiteBase, row.data, Language());
        break;
    case URL_KIND_ABSOLUTE:
        ASSERTMSG(!pageName[0], "!pageName[0]");
        snprintf(buffer, chars, "%s", row.data);
        break;
    case URL_KIND_HELP: {
        ASSERTMSG(!pageName[0], "!pageName[0]");
        const char *lang = Language();
        // The help site uses "en-us" where the table says "en"; the other languages use their
        // table entry.
        snprintf(buffer, chars, "%s/hc/%s/%s", kHelpBase, s_language == 0 ? "en-us" : lang, row.data);
        break;
    }
    case URL_KIND_WIKI:
        snprintf(buffer, chars, "%s/wiki/%s", kWikiBase,
                 pageName[0] ? pageName : row.data[0] ? row.data : "Main_Page");
        break;
    case URL_KIND_SUPPORT:
        // Called for its assertion alone: with no language set, SupportAddress would quietly fall
        // back to English.
        Language();
        snprintf(buffer, chars, "%s", SupportAddress(s_language));
        break;
    case URL_KIND_NEWS_PAGE:
        snprintf(buffer, chars, "%s/herald/default.php?id=%s&lang=%s", kSiteBase, row.data, Language());
        break;
    default:
        ErrAssert("No valid case for switch variable 'urlData.type'", __FILE__, __LINE__);
    }
}

void UrlGet(uint32_t urlId, uint32_t chars, char *buffer) {
    UrlBuild(urlId, "", chars, buffer);
}

// The worst case is three characters for each byte plus the terminator: 5 bytes need 16. The sum
// is done in 32 bits.
uint32_t UrlEncodedSize(const char *text) {
    return 3 * uint32_t(strlen(text)) + 1;
}

void UrlEncode(char *buffer, const char *text, uint32_t chars) {
    ASSERT(buffer && text && chars);
    static const char kHex[] = "0123456789ABCDEF";
    uint32_t used = 0;
    // Bytes are read as unsigned so that those from 0x80 up give a shift result of 0 to 15 and
    // stay inside kHex.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        char piece[4];
        uint32_t n;
        unsigned char c = *p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') {
            piece[0] = char(c);
            n = 1;
        } else if (c == ' ') {
            piece[0] = '+';
            n = 1;
        } else {
            piece[0] = '%';
            piece[1] = kHex[c >> 4];
            piece[2] = kHex[c & 15];
            n = 3;
        }
        // The extra 1 keeps room for the terminator. Stopping at the first piece that does not fit
        // leaves no half-written %XX: "&a" into 3 bytes gives an empty string.
        if (used + n + 1 > chars)
            break;
        memcpy(buffer + used, piece, n);
        used += n;
    }
    buffer[used] = 0;
}

void UrlBuildWikiSearch(const char16_t *searchText, uint32_t chars, char *buffer) {
    ASSERTMSG(searchText && searchText[0], "searchText[0]");
    char utf8[256];
    StrUnicodeToUtf8(utf8, searchText, sizeof(utf8));
    // Holds the worst case for a full utf8 buffer, so UrlEncode does not cut here; the limit on
    // length comes from page below.
    char encoded[3 * sizeof(utf8) + 1];
    UrlEncode(encoded, utf8, sizeof(encoded));
    // "?search=" and the encoded text, at most 255 bytes.
    char page[256] = "?search=";
    size_t used = strlen(page);
    // The prefix takes 8 of the 256 bytes and the terminator one, which leaves 247 for the encoded
    // text.
    for (const char *p = encoded; *p && used + 1 < sizeof(page); ++p)
        page[used++] = *p;
    page[used] = 0;
    // Row 20 is the wiki row without data; the page name makes it "/wiki/?search=" and the text.
    UrlBuild(20, page, chars, buffer);
}

void UrlOpen(uint32_t urlId) {
    char url[256];
    UrlGet(urlId, sizeof(url), url);
    ASSERTMSG(url[0], "url[0]");
    OpenAddress(url);
}

void UrlOpenStringA(const char *address) {
    ASSERT(address && address[0]);
    OpenAddress(address);
}

// The address is converted to UTF-8 in a 1024-byte buffer before the check for http or https, so
// the check sees the same bytes that are opened.
void UrlOpenString(const char16_t *address) {
    ASSERT(address && address[0]);
    char utf8[1024];
    StrUnicodeToUtf8(utf8, address, sizeof(utf8));
    OpenAddress(utf8);
}

// Only web pages go to the browser: an address from a server file or a
// page must not start a local program or open a local file.
bool UrlIsWebAddress(const char *address) {
    return !StrCmpIA(address, "http://", 7) || !StrCmpIA(address, "https://", 8);
}
