/*
 * A frame procedure that keeps a pointer to the test's host struct in its frame parameter, from
 * creation until destruction. The struct is borrowed, so it must outlive the frame.
 */
#include "ui/store/testsupport/storetesthost.h"

#include "engine/frame/frapi.h"
#include "ui/store/storemsg.h"

namespace {

int32_t HostProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        *hdr->param = *static_cast<const uintptr_t *>(msg);
        for (uint32_t id : {uint32_t(STORE_MSG_GET_CART), uint32_t(STORE_MSG_SHOW_CATEGORY),
                            uint32_t(STORE_MSG_SELECT_PRODUCT)})
            FrameRegisterMsg(hdr->frameId, id);
    }
    // Read after the create branch has stored the pointer; it is null again once destroy has
    // cleared it.
    auto *host = hdr->param ? reinterpret_cast<StoreTestHost *>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case STORE_MSG_GET_CART:
        if (host && out)
            *static_cast<StoreShopCart **>(out) = &host->cart;
        return 1;
    case STORE_MSG_SHOW_CATEGORY:
    case STORE_MSG_SELECT_PRODUCT:
        if (host)
            host->heard.push_back({hdr->msgId, uint32_t(FrameMsgValue(msg))});
        return 0;
    case FRAME_MSG_DESTROY:
        *hdr->param = 0;
        // Breaks instead of returning, so the default procedure still handles the destruction.
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

}  // namespace

FrameId StoreTestHostCreate(FrameId parent, StoreTestHost *host) {
    // Each creation resets the cart, so a test adds its products afterwards.
    host->cart.Init();
    return FrameCreate(parent, 0, 0x7FFF, HostProc, reinterpret_cast<uintptr_t>(host), nullptr);
}
