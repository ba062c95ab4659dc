// Driving the external login library and turning its notifications into
// login results.
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "net/cli/clportal.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcint.h"

namespace {

constexpr uint32_t PROGRAM_ID = 1;
constexpr uint32_t PORTAL_DEFAULT_PORT = 6112;
constexpr uint32_t PORTAL_OPTION_DEFAULT_PORT = 6600;
const char16_t *const PROGRAM_CODE = u"ks1";

// Codes the client itself puts in a login result. Other statuses of the library pass through
// unchanged.
enum : uint32_t {
    ERROR_PORTAL_STATUS_42 = 242,
    ERROR_PORTAL_UNHANDLED = 243,
    ERROR_PORTAL_NO_ACCOUNT = 244,
    ERROR_PORTAL_TOO_MANY = 245,
    ERROR_PORTAL_NOT_LOADED = 248,
    ERROR_PORTAL_NO_ACCOUNT_FAILED = 249,
};

// Set only once the whole entry table has been checked, so callers test this pointer and not the
// single functions.
const ClPortalApi *s_api;
char16_t s_accountName[GC_EMAIL_CHARS];
// Outlives a login: a later call without name or password asks for a token for this account again.
char16_t s_gameAccount[GC_EMAIL_CHARS];
char16_t s_characterName[GC_NAME_CHARS];
char16_t s_loginText[GC_NAME_CHARS];
bool s_noCharacterName;
uint32_t s_port;

const char16_t *const s_languages[] = {u"en", u"ko", u"fr", u"de", u"it", u"es",
                                       u"zh-Hant", u"zh-Hans", u"ja", u"pl", u"ru"};

// The migrate code has entry 0 and the others sit at code - 6, so a code of 8 would read entry 2.
// A new name must keep that order.
const char *const s_notifyNames[] = {
    "PORTAL_NOTIFY_MIGRATE_ACCOUNT",       "PORTAL_NOTIFY_AUTH_ASSOCIATE_DEVICE", "PORTAL_NOTIFY_AUTH_DISASSOCIATE_DEVICE",
    "PORTAL_NOTIFY_AUTH_PORTAL_ID",        "PORTAL_NOTIFY_REGISTER_PHONE",        "PORTAL_NOTIFY_AUTHZ_REQUEST",
    "PORTAL_NOTIFY_GRANT_AUTHZ",           "PORTAL_NOTIFY_DENY_AUTHZ",            "PORTAL_NOTIFY_WHITELIST_IP",
    "PORTAL_NOTIFY_PRESENCE_WHISPER",      "PORTAL_NOTIFY_PRESENCE_CHANNEL_TALK",
};

// Failures reach the client as the same message as a finished login. Without a notification the
// status words stay zero.
void PostLoginError(uint32_t error, const ClPortalNotify *notify) {
    GcLoginResult res{};
    res.error = error;
    if (notify)
        memcpy(res.status, notify->status, sizeof(res.status));
    StrCopy(res.accountName, s_accountName, GC_EMAIL_CHARS);
    GcPost(GC_MSG_LOGIN, &res, sizeof(res));
}

// Drives the login as a chain in which each good answer starts the next request: login, list of
// game accounts, game token, then a login transaction. A failure at any of these steps posts a
// login error and starts nothing further.
void Notify(uint32_t code, uintptr_t, const ClPortalNotify *notify) {
    uint32_t status = notify->status[0];
    switch (code) {
    case PORTAL_NOTIFY_LOGIN:
        if (status)
            PostLoginError(status == 42 ? ERROR_PORTAL_STATUS_42 : status, notify);
        else
            s_api->PortalListGameAccounts(PROGRAM_CODE);
        return;
    case PORTAL_NOTIFY_SECONDARY_AUTH:
        if (status) {
            PostLoginError(status, notify);
        } else {
            uint32_t value = uint32_t(notify->value);
            GcPost(GC_MSG_SECONDARY_AUTH, &value, sizeof(value));
        }
        return;
    case PORTAL_NOTIFY_GAME_TOKEN:
        if (status) {
            PostLoginError(status, notify);
            LogMsg(1, u"Portal login failure");
            return;
        }
        new GcTransLogin(s_api->PortalGetUserId(), notify->token, s_noCharacterName, s_characterName, s_loginText);
        GcTransRunList();
        return;
    case PORTAL_NOTIFY_GAME_ACCOUNTS:
        if (notify->count == 1) {
            // Copied because the account name is needed again after this notification, when a
            // token is requested without a new login.
            StrCopy(s_gameAccount, notify->accounts[0].name, GC_EMAIL_CHARS);
            s_api->PortalRequestGameToken(PROGRAM_CODE, s_gameAccount);
        } else if (notify->count == 0) {
            LogMsg(2, u"No Ks1 account associated with this portal account");
            // The status only picks the code here: an empty list with status 0 gives 244, with any
            // other status 249.
            PostLoginError(status ? ERROR_PORTAL_NO_ACCOUNT_FAILED : ERROR_PORTAL_NO_ACCOUNT, notify);
        } else {
            LogMsg(2, u"Too many Ks1 accounts associated with this portal account (n=%u)", notify->count);
            // The chain stops here, but GcApiPortalSelectAccount can still request a token for one
            // chosen account.
            PostLoginError(ERROR_PORTAL_TOO_MANY, notify);
        }
        return;
    case PORTAL_NOTIFY_PRESENCE:
        return;
    default: {
        const char *name = code >= PORTAL_NOTIFY_MIGRATE_ACCOUNT && code <= PORTAL_NOTIFY_LAST && code != PORTAL_NOTIFY_PRESENCE
                               ? s_notifyNames[code == PORTAL_NOTIFY_MIGRATE_ACCOUNT ? 0 : code - 6]
                               : "PORTAL_NOTIFY_UNKNOWN_CODE";
        LogMsg(2, u"Unknown PortalNotify code = %S", name);
        PostLoginError(ERROR_PORTAL_UNHANDLED, notify);
        return;
    }
    }
}

}  // namespace

bool GcPortalInit(const char16_t *option, uint32_t port, bool *stop) {
    *stop = false;
    s_port = port;
    const ClPortalApi *api = ClPortalLoad();
    if (!api) {
        LogMsg(2, u"Failed to load Portal .dll '%s' err=%u", u"KsLoginClient", 2u);
        return false;
    }
    // Reads the function table as a plain array of pointers, which holds only while the struct has
    // nothing but CL_PORTAL_ENTRY_COUNT function pointers, in the order of the entry names. One
    // missing function rejects the library.
    const void *const *entries = reinterpret_cast<const void *const *>(api);
    for (uint32_t i = 0; i < CL_PORTAL_ENTRY_COUNT; ++i) {
        if (!entries[i]) {
            LogMsg(2, u"Portal function %S not found in DLL", g_clPortalEntryNames[i]);
            ClPortalFree(api);
            return false;
        }
    }
    s_api = api;
    if (option && option[0]) {
        LogMsg(1, u"Using Portal DLL %s with %u, %u, %s", u"KsLoginClient", PROGRAM_ID, 0u, option);
        // The default depends on the branch: a port of 0 becomes 6600 with an address option and
        // 6112 without one.
        uint32_t port = s_port ? s_port : PORTAL_OPTION_DEFAULT_PORT;
        ExeAddr addr{};
        ExeAddrFromString(&addr, option, port);
        s_api->PortalInitializeWithParams(PROGRAM_ID, 0, &addr, port, PROGRAM_CODE);
    } else {
        s_api->PortalInitialize(s_port ? s_port : PORTAL_DEFAULT_PORT);
    }
    return true;
}

void GcPortalStartCleanup() {
    if (s_api)
        s_api->PortalStartCleanup();
}

void GcPortalUnload() {
    if (!s_api)
        return;
    // The library must shut down before it is freed, as the call runs through its own table.
    // Clearing the pointer afterwards turns a second unload into a no-op.
    s_api->PortalDestroy();
    ClPortalFree(s_api);
    s_api = nullptr;
}

bool GcPortalIsLoaded() {
    return s_api != nullptr;
}

void GcPortalCancelLogin() {
    if (s_api)
        s_api->PortalCancelLogin();
}

const char16_t *GcPortalGetAccountName() {
    return s_accountName;
}

// Starts a login, or only requests a new token for the last game account when the name or password
// is null. The outcome arrives later as a posted message, so nothing is returned.
void GcApiPortalLogin(const char16_t *accountName, const char16_t *password, const char16_t *characterName,
                      const char16_t *loginText) {
    GcTransCancel(0xDFFFFFFFu);
    if (!s_api) {
        GcLoginResult res{};
        res.error = ERROR_PORTAL_NOT_LOADED;
        GcPost(GC_MSG_LOGIN, &res, sizeof(res));
        GcTransRunList();
        return;
    }
    char16_t currentName[GC_NAME_CHARS];
    uint8_t currentId[16];
    GcApiGetCurrentCharacter(currentName, currentId);
    // Saved before either path is taken, because the token notification reads these values later.
    // A null name falls back to the current character, and the flag records that. The token-only
    // path leaves the earlier login text in place.
    s_noCharacterName = !characterName;
    StrCopy(s_characterName, characterName ? characterName : currentName, GC_NAME_CHARS);
    GcTransRunList();
    if (!accountName || !password) {
        s_api->PortalRequestGameToken(PROGRAM_CODE, s_gameAccount);
        return;
    }
    StrCopy(s_accountName, accountName, GC_EMAIL_CHARS);
    StrCopy(s_loginText, loginText ? loginText : u"", GC_NAME_CHARS);
    StrCopy(GcAcct().characterName, s_characterName, GC_NAME_CHARS);
    StrCopy(GcAcct().loginText, s_loginText, GC_NAME_CHARS);
    // Registered before the login call so that its first notification finds the handler.
    s_api->PortalRegisterNotify(Notify, 0);
    uint32_t language = GcApiGetLanguage();
    // The bound is the length of s_languages: 3 gives "de", while 11 or more passes null.
    s_api->PortalLogin(accountName, password, language < 11 ? s_languages[language] : nullptr);
}

void GcApiPortalSelectAccount(const char16_t *gameAccountName) {
    if (!s_api)
        return;
    StrCopy(s_gameAccount, gameAccountName, GC_EMAIL_CHARS);
    s_api->PortalRequestGameToken(PROGRAM_CODE, s_gameAccount);
}

namespace {
const char16_t *const *s_testAccounts;
uint32_t s_testAccountCount;
}  // namespace

void GcApiTestSetGameAccountList(const char16_t *const *names, uint32_t count) {
    // Only the pointer is kept, so the caller's array must stay alive until the list is replaced
    // or cleared with null.
    s_testAccounts = names;
    s_testAccountCount = names ? count : 0;
}

void GcApiPortalGetAccountList(GcGameAccountList *out) {
    // A test list takes precedence over the library. With neither, the caller gets a null pointer
    // and a count of 0.
    out->items = s_testAccounts;
    out->count = s_testAccountCount;
    if (s_testAccounts || !s_api)
        return;
    ClPortalAccountList list{};
    s_api->PortalGetGameAccountList(&list);
    // Static so that the returned array survives the call; the next call overwrites it. The names
    // themselves are not copied, and accounts past the cap are left out.
    static const char16_t *s_names[GC_GAME_ACCOUNTS_MAX];
    out->count = list.count < GC_GAME_ACCOUNTS_MAX ? list.count : GC_GAME_ACCOUNTS_MAX;
    for (uint32_t i = 0; i < out->count; ++i)
        s_names[i] = list.accounts[i].name;
    out->items = s_names;
}

uint32_t GcApiPortalSecondaryAuth(const char16_t *code, uint32_t remember) {
    // A request taken by the test hook never reaches the library and returns 0, the same value as
    // when no library is loaded.
    if (GcApiTestHookRequest("GcApiPortalSecondaryAuth", code, nullptr, remember))
        return 0;
    return s_api ? s_api->PortalLoginSecondaryAuth(code, remember) : 0;
}
