// Fuzz target over the phone quote reply: any bytes, of any length, reach
// the store window's phone payment page as reply 190 while it waits for a
// quote, with its tiles offered or not and after a good reply or not (the
// first byte chooses). Nothing may end the process.
#include <cstring>
#include <vector>

#include "base/os/install/ininstall.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "fuzz/fuzzseed.h"
#include "main/maincli.h"
#include "net/cli/gcapi.h"
#include "net/cli/gctrans.h"
#include "param/param.h"
#include "pref/prapi.h"
#include "ui/store/storecart.h"
#include "ui/store/storephone.h"
#include "ui/store/storereq.h"
#include "ui/store/storewindow.h"
#include "ui/store/testsupport/storetestoffer.h"

namespace {

constexpr uint32_t BUY_NOW_ID = 40;

void Reply(uint32_t code, const void *data, uint32_t bytes) {
    const FrameMsgClientMsg msg{code, 0, bytes, data};
    FrameBroadcastSystemMsg(FRAME_MSG_CLIENT_MSG, &msg, nullptr);
}

GcPhoneQuoteResult Quote(uint32_t error, uint32_t currency, char16_t c0, char16_t c1) {
    GcPhoneQuoteResult q{};
    q.error = error;
    q.value = currency;
    q.amount = 1.5f;
    q.text4[0] = c0;
    q.text4[1] = c1;
    for (auto &c : q.text20)
        c = u'A';  // no terminator
    for (auto &c : q.text16)
        c = u'B';
    return q;
}

FuzzInput Seed(uint8_t mode, const GcPhoneQuoteResult &q, size_t bytes = sizeof(GcPhoneQuoteResult)) {
    FuzzInput in = {mode};
    const auto *p = reinterpret_cast<const uint8_t *>(&q);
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
    seeds->push_back(Seed(0, Quote(0, 1, u'D', u'E')));
    seeds->push_back(Seed(1, Quote(0, 0, u'G', u'B')));
    seeds->push_back(Seed(2, Quote(0, 4, u'G', u'B')));
    seeds->push_back(Seed(3, Quote(173, 9, u'F', u'R')));
    seeds->push_back(Seed(0, Quote(0, 1, u'D', u'E'), 12));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > (1u << 12))
        return 0;
    PropContext *saved = PropContextGet();
    PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    TimeSetContext(0x01DC000000000000ull, 1);
    // The client always has its preferences (the sign-in box an error opens
    // reads the account name from them); a fuzz run starts from the defaults.
    ParamSetFlag(PARAM_PREFRESETLOCAL, 1);
    PrefInitialize();
    GcApiTestSetRequestHook([](const char *, const char16_t *, const char16_t *, uint32_t) {});
    if (!InstallIsInitialized())
        ClientInstallInit();
    static bool offered[STORE_IDS] = {};
    offered[BUY_NOW_ID] = (data[0] & 1) != 0;
    StoreTestSetOffered(offered);
    const bool ownsRoot = !FrameRootGet();
    if (ownsRoot)
        FrameCreateRoot();
    const StoreCreateRecord record{7, 0, 0};
    const FrameId store = FrameCreate(0, 0, 4, StoreWndProc, reinterpret_cast<uintptr_t>(&record), u"Store");
    FrameSetRect(store, {0, 0}, {800, 600});
    const StoreOpenReply open{0, 0};
    Reply(STORE_REPLY_OPEN, &open, 4);
    std::vector<uint8_t> catalogue(sizeof(GcCatalogueResult), 0);
    reinterpret_cast<GcCatalogueResult *>(catalogue.data())->itemCount = 1;
    Reply(STORE_REPLY_CATALOGUE, catalogue.data(), uint32_t(catalogue.size()));
    StoreShopCart *cart = nullptr;
    FrameSendMsg(store, STORE_MSG_GET_CART, nullptr, &cart);
    if (cart)
        cart->SetBuyNow(BUY_NOW_ID);
    const FrameId page = FrameGetChild(store, STORE_CHILD_PHONE_PAYMENT);
    if (page && (data[0] & 1))
        FrameNotifyParent(FrameGetChild(page, STORE_PHONE_TILE_1), 7, 0, 0);
    if (data[0] & 2) {
        const GcPhoneQuoteResult good = Quote(0, 1, u'G', u'B');
        Reply(STORE_REPLY_PHONE_QUOTE, &good, sizeof(good));
        if (FrameIsValid(page))
            FrameNotifyParent(FrameGetChild(page, STORE_PHONE_TILE_0), 7, 0, 0);
    }
    const std::vector<uint8_t> bytes(data + 1, data + size);
    Reply(STORE_REPLY_PHONE_QUOTE, bytes.empty() ? nullptr : bytes.data(), uint32_t(bytes.size()));
    FrameLayoutUpdate();
    if (FrameIsValid(store))
        FrameDestroy(store);
    if (ownsRoot)
        FrameDestroyRoot();
    StoreTestSetOffered(nullptr);
    GcApiTestSetRequestHook(nullptr);
    PropContextDestroy(context);
    PropContextSet(saved);
    return 0;
}
