// Fuzz target over the quote reply as the checkout page reads it: any bytes,
// of any length, reach a page with an empty option list once or twice (the
// first byte chooses),
// then every option item is chosen and an order filled. Nothing may end the
// process.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctldroplist.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "fuzz/fuzzseed.h"
#include "net/cli/gcapi.h"
#include "ui/store/storecheckout.h"
#include "ui/store/storemsg.h"
#include "ui/store/storereq.h"

namespace {

void Reply(const void *data, uint32_t bytes) {
    const FrameMsgClientMsg msg{STORE_REPLY_QUOTE, 0, bytes, data};
    FrameBroadcastSystemMsg(FRAME_MSG_CLIENT_MSG, &msg, nullptr);
}

FuzzInput Seed(uint8_t mode, const StoreQuoteReply &quote, size_t bytes = sizeof(StoreQuoteReply)) {
    FuzzInput in = {mode};
    const auto *p = reinterpret_cast<const uint8_t *>(&quote);
    in.insert(in.end(), p, p + bytes);
    return in;
}

FrameId s_page = 0;
PropContext *s_context = nullptr;
bool s_ownsRoot = false;

// The page and what it runs on go before the process ends.
void Release() {
    if (s_page && FrameIsValid(s_page))
        FrameDestroy(s_page);
    if (s_ownsRoot)
        FrameDestroyRoot();
    GcApiTestSetRequestHook(nullptr);
    PropContextSet(nullptr);
    PropContextDestroy(s_context);
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    StoreQuoteReply q{};
    q.totals.currency = 2;
    q.totals.amount[0] = 8.99f;
    q.optionCount = 5;
    const uint32_t types[] = {1, 3, 8, 12, 13};
    for (uint32_t i = 0; i < 5; ++i) {
        q.cardType[i] = types[i];
        q.cardOption[i] = i == 4 ? 7 : -1;
    }
    seeds->push_back(Seed(0, q));
    seeds->push_back(Seed(1, q));
    seeds->push_back(Seed(0, q, 40));
    q.cardType[1] = 0;
    seeds->push_back(Seed(0, q));
    q.totals.error = 34;
    seeds->push_back(Seed(0, q));
    q.totals.error = 0;
    q.optionCount = 200;
    seeds->push_back(Seed(1, q));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > (1u << 12))
        return 0;
    // One page for the whole run (its forms are costly to build); a
    // successful purchase empties its option list as a fresh page has it.
    if (!s_page) {
        s_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(s_context);
        atexit(Release);
        TimeSetContext(0x01DC7AB192810000ull, 1);
        GcApiTestSetRequestHook([](const char *, const char16_t *, const char16_t *, uint32_t) {});
        s_ownsRoot = !FrameRootGet();
        if (s_ownsRoot)
            FrameCreateRoot();
        s_page = FrameCreate(0, 0, 5, StoreCheckoutProc, 0, u"Checkout");
        FrameSetRect(s_page, {0, 0}, {800, 600});
        FrameTimersAdvance(0.001f);
    }
    const FrameId page = s_page;
    FrameSendMsg(page, STORE_MSG_PURCHASE_DONE, FrameMsgFromValue(1), nullptr);
    const std::vector<uint8_t> bytes(data + 1, data + size);
    const uint32_t times = (data[0] & 1) + 1;
    for (uint32_t i = 0; i < times; ++i)
        Reply(bytes.empty() ? nullptr : bytes.data(), uint32_t(bytes.size()));
    if (const FrameId box = FrameGetChild(page, STORE_CHECKOUT_CHILD_ERROR))
        FrameDestroy(box);
    const FrameId card = FrameGetChild(page, STORE_CHECKOUT_CHILD_CARD);
    const FrameId list = FrameGetChild(card, STORE_CARD_OPTIONS);
    for (uint32_t item = 0; list && item <= CtlDropListGetCount(list); ++item) {
        // One past the last only as a notification: the list refuses it.
        if (item < CtlDropListGetCount(list))
            FrameSendMsg(list, CTL_DROPLIST_MSG_SELECT, FrameMsgFromValue(int32_t(item)), nullptr);
        FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECTED, intptr_t(item), 0);
    }
    StoreOrderRecord order{};
    FrameSendMsg(page, STORE_CHECKOUT_MSG_FILL, nullptr, &order);
    FrameLayoutUpdate();
    return 0;
}
