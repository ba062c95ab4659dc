// The catalogue states' main page (item list column on the left, two item
// views that take turns on the right, the fly-to-cart picture) and the bar
// of two category tabs above it.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Message of the product page: the store frame resets it after a purchase.
inline constexpr uint32_t STORE_BROWSE_MSG_RESET = 70;

// Children of the product page.
enum : int32_t {
    STORE_BROWSE_CHILD_LIST,
    STORE_BROWSE_CHILD_VIEW1,
    STORE_BROWSE_CHILD_VIEW2,
    STORE_BROWSE_CHILD_FLYING,
};

// Category mode of no category (after a reset).
inline constexpr int32_t STORE_BROWSE_MODE_NONE = 2;

// Featured store ids of each category mode, in search order.
inline constexpr uint32_t STORE_FEATURED0_COUNT = 25;
inline constexpr uint32_t STORE_FEATURED1_COUNT = 41;
extern const uint32_t s_storeFeatured0[STORE_FEATURED0_COUNT];
extern const uint32_t s_storeFeatured1[STORE_FEATURED1_COUNT];

// CStoreBrowsePage: the "Store" page; no create parameter.
int32_t CStoreBrowsePageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// CStoreCategoryTabs: the "Categories" bar; no create parameter.
int32_t CStoreCategoryTabsProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// For tests: the product page's slides and choice.
struct StoreBrowseView {
    uint32_t visibleView;
    int32_t mode;
    int32_t shownItem;
    float columnTarget;
    float columnCurrent;
    float slideTarget[2];
    float slideCurrent[2];
};
// Class message of the product page: out StoreBrowseView *.
inline constexpr uint32_t STORE_BROWSE_MSG_GET_VIEW = 90;
bool StoreBrowseGetView(FrameId page, StoreBrowseView *view);
