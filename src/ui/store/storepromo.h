// The promotion sheet the store shows once when opened on a promotion; its
// continue area returns to the page before it.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t STORE_PROMO_TEXTS = 12;
inline constexpr int32_t STORE_PROMO_CHILD_CONTINUE = 5;

// The text id of promotion text child (5-16) in a store currency (0-3).
uint32_t StorePromoTextId(int32_t child, uint32_t currency);

// CStorePromoPage: the page of the store's promotion state.
int32_t StorePromoPageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Pushed onto a text: a mirrored strip of art behind it.
int32_t StorePromoUnderlayProc(const FrameMsgHdr *hdr, const void *msg, void *out);
