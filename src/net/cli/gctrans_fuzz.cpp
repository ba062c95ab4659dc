// Fuzz target over the results the login server gives the login client's
// requests: a request of every kind waits for its answer, and the input is
// a sequence of answers (finishes with any error word, texts, addresses),
// cancels and runs of the list, to requests that wait, that are gone or
// that never were. Nothing may end the process.
#include <cstring>
#include <vector>

#include "fuzz/fuzzreader.h"
#include "fuzz/fuzzseed.h"
#include "net/cli/gcconn.h"
#include "net/cli/gcint.h"
#include "net/cli/gcstore.h"
#include "net/cli/gctrans.h"
#include "net/cli/testsupport/gcfuzz.h"

namespace {

enum : uint8_t { OP_FINISH, OP_TEXT, OP_ADDRESS, OP_CANCEL, OP_RUN, OP_COUNT };

// A request of every kind, waiting as if sent; ids 1, 2, ... in order.
uint32_t StartRequests() {
    GcTransSetCounter(0);
    const uint8_t id[16] = {1, 2, 3};
    const uint32_t values[5] = {1, 2, 3, 4, 5};
    const uint32_t products[2] = {11, 12};
    const uint8_t digest[20] = {};
    const uint8_t summary[8] = {9, 8, 7};
    const char16_t *texts[16] = {u"Ayla", u"Stone", u"Street 1"};
    ExeAddr addr{};
    std::vector<GcTrans *> list = {
        new GcTransLogin(id, id, true, u"Ayla", u"hello"),
        new GcTransPlay(values, id, id),
        new GcTransEnterGameServer(1, 2, addr, 3, 4, 5),
        new GcTransSelectCharacter(u"Ayla"),
        new GcTransDeleteCharacter(u"Ayla"),
        new GcTransCreateCharacter(u"Bren", id, sizeof(summary), summary),
        new GcTransRenameCharacter(u"Ayla", u"Ayla Stone", false),
        new GcTransPaidRename(u"Bren", u"Bren Stone"),
        new GcTransValidationRequest(),
        new GcTransPasswordReset(u"Ayla@Example.com"),
        new GcTransAccountValue(),
        new GcTransStoreOpen(7),
        new GcTransStoreClose(),
        new GcTransSubmitCode(u"ABCD-1234"),
        new GcTransCreateAccount(u"a@b.c", digest),
        new GcTransChangeEmail(u"new@b.c", u"secret"),
        new GcTransChangePassword(u"secret", u"newer"),
        new GcTransStoreCatalogue(),
        new GcTransStoreCatalogueAlt(),
        new GcTransStoreCreateAccount(values, texts),
        new GcTransStorePaymentLogin(u"payer", u"secret"),
        new GcTransStorePurchase(2, products, products, values, u"4111111111111111", u"123", u"1/29", texts),
        new GcTransStorePhonePayment(1, 2, 3, u"0800"),
        new GcTransStorePhoneQuote(1, 2),
        new GcTransStorePriceQuote(2, products, products),
        new GcTransSetAuthData(sizeof(summary), summary),
        new GcTransFriend(u"Ayla", u"Bren", nullptr, 1),
        new GcTransFriend(u"Ayla", nullptr, id, 2),
        new GcTransFriendRename(id, u"Bo"),
        new GcTransDistrictCounts(1, 2, 3),
        new GcTransAccountContent(),
    };
    for (GcTrans *t : list) {
        t->m_state = GC_TRANS_STATE_WAITING;
        if (t->m_protocol == GC_PROTOCOL_AUTH)
            t->Send();
    }
    return uint32_t(list.size());
}


}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    // Every request answered in order: the odd ones refused, some with a
    // text or an address first; then a stray answer and a run.
    FuzzInput in;
    for (uint8_t id = 1; id <= 31; ++id) {
        if (id % 5 == 0) {
            in.insert(in.end(), {OP_TEXT, id, 5});
            for (char16_t c : std::u16string(u"Bo Ro")) {
                in.push_back(uint8_t(c));
                in.push_back(0);
            }
        }
        if (id == 1 || id == 4 || id == 15) {
            in.insert(in.end(), {OP_ADDRESS, id});
            FuzzPut32(&in, 7);
            FuzzPut32(&in, 0);
            continue;
        }
        in.insert(in.end(), {OP_FINISH, id});
        FuzzPut32(&in, id % 2 ? 0 : id);
    }
    in.insert(in.end(), {OP_FINISH, 200});
    FuzzPut32(&in, 0);
    in.push_back(OP_RUN);
    seeds->push_back(in);
    // The all-ones error word, cancels by class and by type, then runs.
    in.clear();
    in.insert(in.end(), {OP_FINISH, 26});
    FuzzPut32(&in, 0xFFFFFFFFu);
    in.push_back(OP_CANCEL);
    FuzzPut32(&in, GC_TRANS_GAME);
    in.push_back(OP_CANCEL);
    FuzzPut32(&in, GC_TRANS_FRIEND & 0xFFFF);
    in.insert(in.end(), {OP_RUN, OP_RUN});
    seeds->push_back(in);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 16))
        return 0;
    // A fixed server and no connection context: nothing is looked up.
    static const bool s_fixed = GcApiSetServerAddress(u"127.0.0.1:6112");
    (void)s_fixed;
    GcTestFuzzContext context;
    GcStoreClear();
    GcApiClearAccount();
    GcAcctClearCharacters();
    const uint32_t count = StartRequests();
    CFuzzReader r(data, size);
    std::u16string text;
    while (r.More()) {
        const uint8_t op = uint8_t(r.U8() % OP_COUNT);
        // Ids 1..count name the requests; 0 and the rest name none.
        const uint32_t id = op == OP_CANCEL || op == OP_RUN ? 0 : r.U8() % (count + 3);
        switch (op) {
        case OP_FINISH:
            GcTransFinish(id, r.U32());
            break;
        case OP_TEXT: {
            text.clear();
            for (uint32_t n = r.U8(); n; --n)
                text += char16_t(r.U8() | r.U8() << 8);
            GcTransOnText(id, text.c_str());
            break;
        }
        case OP_ADDRESS: {
            ExeAddr addr{};
            addr.family = 2;
            const uint32_t value = r.U32();
            GcTransOnAddress(id, addr, value, r.U32());
            break;
        }
        case OP_CANCEL:
            GcTransCancel(r.U32());
            break;
        default:
            GcTransRunList();
            break;
        }
    }
    GcTransRunList();
    GcTransDestroyAll();
    GcApiClearAccount();
    GcAcctClearCharacters();
    return 0;
}
