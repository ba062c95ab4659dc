// One product in full: its description, price, the add and buy-now buttons,
// why it cannot be added and, for skill packs, a picture and the skill
// panel. It follows the cart and the region while it shows a product.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Message of the page: value the store id to show.
inline constexpr uint32_t STORE_DETAILS_MSG_SHOW = 70;

// Children of the page.
enum : int32_t {
    STORE_DETAILS_CHILD_ADD,
    STORE_DETAILS_CHILD_BUY_NOW,
    STORE_DETAILS_CHILD_PICTURE,
    STORE_DETAILS_CHILD_REASON,
    STORE_DETAILS_CHILD_PRICE,
    STORE_DETAILS_CHILD_BADGE0,
    STORE_DETAILS_CHILD_BADGE1,
    STORE_DETAILS_CHILD_DESC,
    STORE_DETAILS_CHILD_SKILLS_BTN,
    STORE_DETAILS_CHILD_SKILLS,
};

// The record the page sends its parent (notification 6) when a product goes
// into the cart: the product's tile picture and the description's place.
struct StoreDetailsAdded {
    uint32_t fileId;
    float x, y;
    float width, height;
};

// The text of the refusal reason (0 for none), its nested text for reason 4.
uint32_t StoreDetailsReasonText(uint32_t reason);
uint32_t StoreDetailsReasonNested(uint32_t storeId);
// The URL id a description link opens for a product (0 = none).
uint32_t StoreDetailsLinkUrl(uint32_t storeId, uint32_t link, uint32_t territory);
// The store id the page shows after a region switch to `region`.
uint32_t StoreDetailsRegionVariant(uint32_t storeId, uint32_t region);

// StoreDetails: no create parameter.
int32_t StoreDetailsProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// StoreBadge: create parameter 0 or 1 (which caption).
int32_t StoreBadgeProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// For tests: what the page shows.
struct StoreDetailsView {
    int32_t storeId;
    uint32_t artReady[4];
};
inline constexpr uint32_t STORE_DETAILS_MSG_GET_VIEW = 90;
bool StoreDetailsGetView(FrameId page, StoreDetailsView *view);
