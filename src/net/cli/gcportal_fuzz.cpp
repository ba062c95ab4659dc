// Fuzz target over the login library's notifications as the login client
// takes them: the input is a sequence of notifications, each a code, the
// status words, the value (or token), a count and the game accounts' names.
// A login is under way when they arrive; the requests they start wait for a
// connection that never comes. Nothing may end the process.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzzreader.h"
#include "fuzz/fuzzseed.h"
#include "net/cli/clportal.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcconn.h"
#include "net/cli/gcint.h"
#include "net/cli/gctrans.h"
#include "net/cli/testsupport/gcfuzz.h"

namespace {

// A notification: {u8 code, u16 status[4], 16 value bytes, u8 account
// count, per account a u8 length and that many UTF-16 units}; zeros past
// the input's end.

struct Writer {
    FuzzInput in;
    void U8(uint8_t v) { in.push_back(v); }
    void U16(uint16_t v) {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void Notify(uint8_t code, uint16_t status, const std::vector<std::u16string> &accounts = {},
                uint8_t value = 0) {
        U8(code);
        U16(status);
        for (int i = 0; i < 3; ++i)
            U16(0);
        for (int i = 0; i < 16; ++i)
            U8(uint8_t(value + i));
        U8(uint8_t(accounts.size()));
        for (const std::u16string &a : accounts) {
            U8(uint8_t(a.size()));
            for (char16_t c : a)
                U16(c);
        }
    }
};

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    // A login that lists one game account, gets its token and starts the
    // login request; then the second proof.
    Writer w;
    w.Notify(PORTAL_NOTIFY_LOGIN, 0);
    w.Notify(PORTAL_NOTIFY_GAME_ACCOUNTS, 0, {u"ayla@example.com-1"});
    w.Notify(PORTAL_NOTIFY_GAME_TOKEN, 0, {}, 0x40);
    w.Notify(PORTAL_NOTIFY_SECONDARY_AUTH, 0, {}, 7);
    seeds->push_back(w.in);
    // Refusals: status 42, no account, too many, a refused token, the
    // library's other codes and an unknown one.
    w = Writer();
    w.Notify(PORTAL_NOTIFY_LOGIN, 42);
    w.Notify(PORTAL_NOTIFY_GAME_ACCOUNTS, 3);
    w.Notify(PORTAL_NOTIFY_GAME_ACCOUNTS, 0, {u"a", u"b", u"c"});
    w.Notify(PORTAL_NOTIFY_GAME_TOKEN, 12);
    w.Notify(PORTAL_NOTIFY_SECONDARY_AUTH, 9);
    w.Notify(PORTAL_NOTIFY_MIGRATE_ACCOUNT, 0);
    w.Notify(PORTAL_NOTIFY_PRESENCE, 0);
    w.Notify(PORTAL_NOTIFY_LAST, 0);
    w.Notify(PORTAL_NOTIFY_UNKNOWN, 0);
    w.Notify(200, 0);
    seeds->push_back(w.in);
    // A game account name longer than any field that holds it.
    w = Writer();
    w.Notify(PORTAL_NOTIFY_GAME_ACCOUNTS, 0, {std::u16string(255, u'x')});
    seeds->push_back(w.in);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 16))
        return 0;
    // A fixed server and no connection context: the requests the
    // notifications start look nothing up and wait.
    static const bool s_fixed = GcApiSetServerAddress(u"127.0.0.1:6112");
    (void)s_fixed;
    GcTestFuzzContext context;
    ClPortalResetBehaviour();
    bool stop = false;
    if (!GcPortalInit(nullptr, 0, &stop))
        abort();
    GcApiPortalLogin(u"ayla@example.com", u"secret", nullptr, u"hello");
    CFuzzReader r(data, size);
    std::vector<std::u16string> names;
    std::vector<ClPortalAccount> accounts;
    while (r.More()) {
        ClPortalNotify n{};
        const uint32_t code = r.U8();
        for (uint16_t &s : n.status)
            s = r.U16();
        uint8_t value[16];
        for (uint8_t &b : value)
            b = r.U8();
        memcpy(n.token, value, sizeof(n.token));
        const uint32_t count = r.U8();
        names.assign(count, std::u16string());
        accounts.assign(count, ClPortalAccount{});
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t chars = r.U8();
            for (uint32_t c = 0; c < chars; ++c)
                names[i] += char16_t(r.U16());
            accounts[i] = {names[i].c_str(), 0};
        }
        // The library's list: an account count with that many accounts.
        if (code == PORTAL_NOTIFY_GAME_ACCOUNTS) {
            n.accounts = accounts.data();
            n.count = count;
        }
        if (!ClPortalTestNotify(code, &n))
            abort();
    }
    GcTransDestroyAll();
    GcPortalUnload();
    return 0;
}
