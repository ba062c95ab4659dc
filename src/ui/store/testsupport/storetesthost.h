// Stands in for the store window in tests of single pages: lends its cart
// to the pages that ask for it and keeps the store broadcasts that steer the
// window (category shown, product selected), in order.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/frame/frmsg.h"
#include "ui/store/storecart.h"

struct StoreTestHost {
    StoreShopCart cart;
    std::vector<std::pair<uint32_t, uint32_t>> heard;  // {message, value}
};

// A frame under parent answering for host until it is destroyed.
FrameId StoreTestHostCreate(FrameId parent, StoreTestHost *host);
