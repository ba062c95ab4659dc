/*
 * Imitates a login library behind a table of function pointers: ClPortalLoad hands out the table,
 * and the entries work on one set of static state. A request fills a Pending with its outcome,
 * taken from s_behaviour, and a zero-delay timer later runs Deliver, which passes it to the
 * registered procedure. Login has to come before a token request, because it stores the
 * credentials and sets s_loggedIn. What the entries were called with gathers in s_calls until the
 * next load.
 */
#include "net/cli/clportal.h"

#include <cstring>
#include <deque>

#include "base/crypt/cptsha.h"
#include "base/rtl/rtlstr.h"
#include "net/cli/gcevent.h"

namespace {

// One notification waiting for Deliver, stored by value so it outlives the call that queued it.
struct Pending {
    uint32_t code;
    ClPortalNotify notify;
};

ClPortalBehaviour s_behaviour;
ClPortalCalls s_calls;
ClPortalNotifyProc s_notify;
std::deque<Pending> s_pending;
char16_t s_account[64];
char16_t s_password[64];
uint8_t s_userId[16];
bool s_loggedIn;
char16_t s_gameAccountNames[4][64];
ClPortalAccount s_gameAccounts[4];

// SHA-1 over the tag and up to two texts, cut to 16 bytes. The tag goes in without its terminator,
// while the texts include theirs, so "ab" with "c" hashes differently from "a" with "bc".
void Digest(const char *tag, const char16_t *a, const char16_t *b, uint8_t out[16]) {
    CptSha1Context ctx;
    uint32_t state[5];
    CptSha1Init(&ctx, state);
    CptSha1Update(&ctx, state, strlen(tag), tag);
    for (const char16_t *s : {a, b}) {
        // Each text lower-cased (A-Z only), little-endian, terminator included.
        for (uint32_t i = 0; s; ++i) {
            char16_t c = s[i];
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + 32);
            uint8_t le[2] = {uint8_t(c), uint8_t(c >> 8)};
            CptSha1Update(&ctx, state, 2, le);
            if (!c)
                break;
        }
    }
    CptSha1Final(&ctx, state);
    // Takes the first four state words, high byte first. Byte 5, for example, is state[1] shifted
    // right by 24 - 8 * 1 = 16.
    for (int i = 0; i < 16; ++i)
        out[i] = uint8_t(state[i / 4] >> (24 - 8 * (i % 4)));
}

// Empties the whole queue, so when several timers were added the first delivers everything and the
// later ones find nothing to do.
void Deliver(const EventInfo *, const EventTimerInfo *) {
    while (!s_pending.empty()) {
        // Copied and removed before the call, because the procedure may start another request or
        // cancel, which changes s_pending.
        Pending p = s_pending.front();
        s_pending.pop_front();
        if (s_notify)
            s_notify(p.code, 0, &p.notify);
    }
}

// Delivered on the client's event context, after the call returns.
void Queue(uint32_t code, uint16_t status) {
    Pending p{};
    p.code = code;
    p.notify.status[0] = status;
    s_pending.push_back(p);
    EventTimerAdd(0.0f, Deliver, 0);
}

void Initialize(uint32_t port) {
    s_calls.initPort = port;
}

void InitializeWithParams(uint32_t, uint32_t, const ExeAddr *addr, uint32_t port, const char16_t *) {
    s_calls.initWithParams = true;
    s_calls.paramsPort = port;
    if (addr)
        s_calls.paramsAddr = *addr;
}

void StartCleanup() {
    ++s_calls.cleanups;
}

void Destroy() {
    ++s_calls.destroys;
    s_pending.clear();
    s_notify = nullptr;
}

void RegisterNotify(ClPortalNotifyProc proc, uintptr_t) {
    s_notify = proc;
}

void Login(const char16_t *account, const char16_t *password, const char16_t *language) {
    ++s_calls.loginCalls;
    s_calls.languageNull = !language;
    StrCopy(s_calls.language, language ? language : u"", 16);
    StrCopy(s_account, account, 64);
    StrCopy(s_password, password, 64);
    // The token is scratch here; only the user id is kept. RequestGameToken derives the token
    // again from the stored credentials.
    uint8_t token[16];
    ClPortalDerive(s_account, s_password, s_userId, token);
    // The stray notification takes the place of the login result, and s_loggedIn keeps its earlier
    // value.
    if (s_behaviour.strayNotifyCode) {
        Queue(s_behaviour.strayNotifyCode, 0);
        return;
    }
    // Status 0 means success, so a non-zero loginStatus leaves the client logged out.
    s_loggedIn = !s_behaviour.loginStatus;
    Queue(PORTAL_NOTIFY_LOGIN, s_behaviour.loginStatus);
}

uint32_t SecondaryAuth(const char16_t *code, uint32_t remember) {
    StrCopy(s_calls.secondaryCode, code ? code : u"", 16);
    s_calls.secondaryRemember = remember;
    Pending p{};
    p.code = PORTAL_NOTIFY_SECONDARY_AUTH;
    p.notify.value = s_behaviour.secondaryValue;
    s_pending.push_back(p);
    EventTimerAdd(0.0f, Deliver, 0);
    return 1;
}

const uint8_t *GetUserId() {
    return s_userId;
}

void ListGameAccounts(const char16_t *) {
    Pending p{};
    p.code = PORTAL_NOTIFY_GAME_ACCOUNTS;
    p.notify.status[0] = s_behaviour.listStatus;
    // The static arrays hold four accounts, so a larger configured count is cut to 4.
    uint32_t n = s_behaviour.gameAccountCount < 4 ? s_behaviour.gameAccountCount : 4;
    for (uint32_t i = 0; i < n; ++i) {
        // Names are numbered from 1: account "bob" with two game accounts gives "bob-1" and
        // "bob-2".
        StrPrintf(s_gameAccountNames[i], 64, u"%s-%u", s_account, i + 1);
        s_gameAccounts[i] = {s_gameAccountNames[i], 0};
    }
    // Points into static storage, which stays valid after delivery but is rewritten by the next
    // listing.
    p.notify.accounts = s_gameAccounts;
    p.notify.count = n;
    s_pending.push_back(p);
    EventTimerAdd(0.0f, Deliver, 0);
}

void RequestGameToken(const char16_t *, const char16_t *) {
    ++s_calls.tokenRequests;
    Pending p{};
    p.code = PORTAL_NOTIFY_GAME_TOKEN;
    // Without a login the request fails with status 1, whatever tokenStatus says.
    p.notify.status[0] = s_loggedIn ? s_behaviour.tokenStatus : uint16_t(1);
    // The token is filled in on success only; after a failure those bytes stay zero from the
    // initialisation of p.
    if (!p.notify.status[0]) {
        uint8_t userId[16];
        ClPortalDerive(s_account, s_password, userId, p.notify.token);
    }
    s_pending.push_back(p);
    EventTimerAdd(0.0f, Deliver, 0);
}

void CancelLogin() {
    ++s_calls.cancels;
    // Timers already added still fire, but Deliver then finds an empty queue.
    s_pending.clear();
}

void GetGameAccountList(ClPortalAccountList *out) {
    // The accounts of the last listing, once logged in.
    out->accounts = s_gameAccounts;
    // Logged out gives a count of 0, though the accounts pointer is set all the same.
    out->count = s_loggedIn ? (s_behaviour.gameAccountCount < 4 ? s_behaviour.gameAccountCount : 4) : 0;
    for (uint32_t i = 0; i < out->count; ++i) {
        StrPrintf(s_gameAccountNames[i], 64, u"%s-%u", s_account, i + 1);
        s_gameAccounts[i] = {s_gameAccountNames[i], 0};
    }
}

const ClPortalApi s_api = {Initialize,       InitializeWithParams, StartCleanup,  Destroy,
                           RegisterNotify,   Login,                SecondaryAuth, GetUserId,
                           ListGameAccounts, RequestGameToken,     CancelLogin,   GetGameAccountList};

// Writable copy of s_api, in which ClPortalLoad blanks one entry; s_api itself is const.
ClPortalApi s_partial;

}  // namespace

const char *const g_clPortalEntryNames[CL_PORTAL_ENTRY_COUNT] = {
    "PortalInitialize",      "PortalInitializeWithParams", "PortalStartCleanup",   "PortalDestroy",
    "PortalRegisterNotify",  "PortalLogin",                "PortalLoginSecondaryAuth", "PortalGetUserId",
    "PortalListGameAccounts", "PortalRequestGameToken",    "PortalCancelLogin",    "PortalGetGameAccountList",
};

const ClPortalApi *ClPortalLoad() {
    if (s_behaviour.unavailable)
        return nullptr;
    // A load starts with fresh call counters, no waiting notifications and no login. s_behaviour
    // is kept, so settings made before the load apply to it.
    memset(&s_calls, 0, sizeof(s_calls));
    s_pending.clear();
    s_loggedIn = false;
    if (s_behaviour.missingEntry >= 0 && s_behaviour.missingEntry < int(CL_PORTAL_ENTRY_COUNT)) {
        s_partial = s_api;
        // Treats the table as an array of pointers, so missingEntry counts in the order of the
        // struct's members, the same order as g_clPortalEntryNames. Index 5, for example, removes
        // PortalLogin.
        void **slots = reinterpret_cast<void **>(&s_partial);
        slots[s_behaviour.missingEntry] = nullptr;
        return &s_partial;
    }
    return &s_api;
}

void ClPortalFree(const ClPortalApi *) {
    s_pending.clear();
    s_notify = nullptr;
}

void ClPortalDerive(const char16_t *accountName, const char16_t *password, uint8_t userId[16],
                    uint8_t token[16]) {
    // The user id leaves the password out, so it stays the same when the password changes; the
    // token depends on both.
    Digest("ks-portal-user", accountName, nullptr, userId);
    Digest("ks-portal-token", accountName, password, token);
}

ClPortalBehaviour *ClPortalGetBehaviour() {
    return &s_behaviour;
}

void ClPortalResetBehaviour() {
    s_behaviour = ClPortalBehaviour{};
    // Zero would name the first entry point as missing, so none has to be set as -1.
    s_behaviour.missingEntry = -1;
    s_behaviour.gameAccountCount = 1;
}

const ClPortalCalls *ClPortalGetCalls() {
    return &s_calls;
}

bool ClPortalTestNotify(uint32_t code, const ClPortalNotify *notify) {
    if (!s_notify)
        return false;
    s_notify(code, 0, notify);
    return true;
}

namespace {
// Runs during static initialisation, after s_behaviour above it, so the defaults are in place
// without an explicit reset.
const bool s_behaviourReady = [] {
    ClPortalResetBehaviour();
    return true;
}();
}  // namespace
