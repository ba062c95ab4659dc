// Fuzz target over the store's server replies: any bytes, of any length, as
// the opening, catalogue, purchase, quote or phone-order reply reach the
// store window, fresh or already on its start page (the first byte chooses
// both). Nothing may end the process.
#include <cstring>
#include <vector>

#include "base/os/install/ininstall.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "main/maincli.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "fuzz/fuzzseed.h"
#include "net/cli/gcapi.h"
#include "net/cli/gctrans.h"
#include "ui/store/storereq.h"
#include "ui/store/storewindow.h"
#include "pref/prapi.h"
#include "param/param.h"

namespace {

constexpr uint32_t s_codes[] = {STORE_REPLY_OPEN, STORE_REPLY_CATALOGUE, STORE_REPLY_PURCHASE, STORE_REPLY_QUOTE,
                                STORE_REPLY_PHONE_ORDER};
constexpr uint32_t CODES = sizeof(s_codes) / sizeof(s_codes[0]);

void Reply(uint32_t code, const void *data, uint32_t bytes) {
    const FrameMsgClientMsg msg{code, 0, bytes, data};
    FrameBroadcastSystemMsg(FRAME_MSG_CLIENT_MSG, &msg, nullptr);
}

FuzzInput Seed(uint8_t mode, const void *record, size_t bytes) {
    FuzzInput in = {mode};
    const auto *p = static_cast<const uint8_t *>(record);
    in.insert(in.end(), p, p + bytes);
    return in;
}

}  // namespace

// Every input sets up the whole window and the client around it: the test
// command's run tries fewer mutations than the default.
unsigned long FuzzSmokeRuns() {
    return 500;
}

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    const StoreOpenReply open{STORE_ERROR_NOT_LINKED, 1205};
    seeds->push_back(Seed(0, &open, 4));
    seeds->push_back(Seed(0x10, &open, 8));
    std::vector<uint8_t> catalogue(sizeof(GcCatalogueResult), 0);
    auto *c = reinterpret_cast<GcCatalogueResult *>(catalogue.data());
    c->values[0] = 1;
    c->itemCount = 3;
    c->items[0] = 31;
    c->blocks[0][1][0] = 4.99f;
    seeds->push_back(Seed(1, catalogue.data(), catalogue.size()));
    c->values[0] = 9;
    seeds->push_back(Seed(0x11, catalogue.data(), catalogue.size()));
    GcPurchaseResult purchase{};
    purchase.value3 = 1;
    purchase.floats[2] = 2.5f;
    seeds->push_back(Seed(0x12, &purchase, sizeof(purchase)));
    purchase.error = 175;
    seeds->push_back(Seed(0x14, &purchase, sizeof(purchase)));
    GcPriceQuoteResult quote{};
    quote.count = 20;
    seeds->push_back(Seed(0x13, &quote, sizeof(quote)));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > (1u << 15))
        return 0;
    PropContext *saved = PropContextGet();
    PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    // The backdrop models read the context's clock.
    TimeSetContext(0x01DC000000000000ull, 1);
    // The client always has its preferences; a fuzz run starts from the defaults.
    ParamSetFlag(PARAM_PREFRESETLOCAL, 1);
    PrefInitialize();
    // The requests the replies cause are not sent anywhere.
    GcApiTestSetRequestHook([](const char *, const char16_t *, const char16_t *, uint32_t) {});
    if (!InstallIsInitialized())
        ClientInstallInit();
    const bool ownsRoot = !FrameRootGet();
    if (ownsRoot)
        FrameCreateRoot();
    const StoreCreateRecord record{7, 0, uint32_t(data[0] >> 7)};
    const FrameId store = FrameCreate(0, 0, 4, StoreWndProc, reinterpret_cast<uintptr_t>(&record), u"Store");
    FrameSetRect(store, {0, 0}, {800, 600});
    if (data[0] & 0x10) {
        // Already on the start page.
        const StoreOpenReply open{0, 0};
        Reply(STORE_REPLY_OPEN, &open, 4);
        std::vector<uint8_t> catalogue(sizeof(GcCatalogueResult), 0);
        reinterpret_cast<GcCatalogueResult *>(catalogue.data())->itemCount = 1;
        Reply(STORE_REPLY_CATALOGUE, catalogue.data(), uint32_t(catalogue.size()));
    }
    const std::vector<uint8_t> bytes(data + 1, data + size);
    Reply(s_codes[(data[0] & 0xF) % CODES], bytes.empty() ? nullptr : bytes.data(), uint32_t(bytes.size()));
    FrameLayoutUpdate();
    if (FrameIsValid(store))
        FrameDestroy(store);
    if (ownsRoot)
        FrameDestroyRoot();
    GcApiTestSetRequestHook(nullptr);
    PropContextDestroy(context);
    PropContextSet(saved);
    return 0;
}
