// The external login library, as a stand-in of our own with the library's
// twelve entry points and its notifications. It authenticates an account,
// lists its game accounts and hands out a one-time game token; user id and
// token are derived from the credentials (ClPortalDerive), which is how the
// login server checks them. Notifications reach the registered procedure on
// the thread of the client's event context.
#pragma once
#include <cstdint>

#include "base/os/exe/exelookup.h"

enum : uint32_t {
    PORTAL_NOTIFY_LOGIN = 0,
    PORTAL_NOTIFY_SECONDARY_AUTH = 1,
    PORTAL_NOTIFY_GAME_TOKEN = 2,
    PORTAL_NOTIFY_UNKNOWN = 3,
    PORTAL_NOTIFY_GAME_ACCOUNTS = 4,
    PORTAL_NOTIFY_MIGRATE_ACCOUNT = 5,
    PORTAL_NOTIFY_PRESENCE = 6,
    PORTAL_NOTIFY_LAST = 16,
};

struct ClPortalAccount {
    const char16_t *name;
    uint32_t flags;
};
struct ClPortalAccountList {
    const ClPortalAccount *accounts;
    uint32_t count;
};

// Four status words (the first is the result, 0 success), then a value
// whose room also holds the 16-byte game token or the account list.
struct ClPortalNotify {
    uint16_t status[4];
    union {
        uintptr_t value;
        uint8_t token[16];
        const ClPortalAccount *accounts;
    };
    uint32_t count;
    uint32_t extra[3];
};

using ClPortalNotifyProc = void (*)(uint32_t code, uintptr_t ignored, const ClPortalNotify *notify);

struct ClPortalApi {
    void (*PortalInitialize)(uint32_t port);
    void (*PortalInitializeWithParams)(uint32_t programId, uint32_t zero, const ExeAddr *addr, uint32_t port,
                                       const char16_t *programCode);
    void (*PortalStartCleanup)();
    void (*PortalDestroy)();
    void (*PortalRegisterNotify)(ClPortalNotifyProc proc, uintptr_t zero);
    void (*PortalLogin)(const char16_t *accountName, const char16_t *password, const char16_t *language);
    uint32_t (*PortalLoginSecondaryAuth)(const char16_t *code, uint32_t remember);
    const uint8_t *(*PortalGetUserId)();
    void (*PortalListGameAccounts)(const char16_t *programCode);
    void (*PortalRequestGameToken)(const char16_t *programCode, const char16_t *gameAccount);
    void (*PortalCancelLogin)();
    void (*PortalGetGameAccountList)(ClPortalAccountList *out);
};

inline constexpr uint32_t CL_PORTAL_ENTRY_COUNT = 12;
extern const char *const g_clPortalEntryNames[CL_PORTAL_ENTRY_COUNT];

// "Loads" the library: its entry table, null when it is unavailable.
const ClPortalApi *ClPortalLoad();
void ClPortalFree(const ClPortalApi *api);

// The user id of an account and the token for a login with this password.
void ClPortalDerive(const char16_t *accountName, const char16_t *password, uint8_t userId[16],
                    uint8_t token[16]);

// How the library behaves (tests change it; the defaults log in).
struct ClPortalBehaviour {
    bool unavailable;             // ClPortalLoad fails
    int missingEntry;             // index of an entry point left out, -1 none
    uint16_t loginStatus;         // status of notification 0
    uint16_t listStatus;          // status of notification 4
    uint16_t tokenStatus;         // status of notification 2
    uint32_t gameAccountCount;    // game accounts of every portal account
    uint32_t strayNotifyCode;     // sent in place of notification 0 when not 0
    uint32_t secondaryValue;      // value of notification 1
};
ClPortalBehaviour *ClPortalGetBehaviour();
void ClPortalResetBehaviour();

// What the library was called with (for tests).
struct ClPortalCalls {
    uint32_t initPort;
    bool initWithParams;
    uint32_t paramsPort;
    ExeAddr paramsAddr;
    bool languageNull;
    char16_t language[16];
    uint32_t loginCalls;
    uint32_t tokenRequests;
    uint32_t cancels;
    uint32_t cleanups;
    uint32_t destroys;
    char16_t secondaryCode[16];  // the last code handed to the second proof
    uint32_t secondaryRemember;
};
const ClPortalCalls *ClPortalGetCalls();
// Hands a notification to the registered procedure at once, as the library
// would (for fuzzing); false when none is registered.
bool ClPortalTestNotify(uint32_t code, const ClPortalNotify *notify);
