// The store's welcome page: title, note, the promotion banner chosen by the
// cart's promotion flags and two strips of product tiles.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Banner kind and promoted product of the promotion flags and the account's
// feature bits; StoreBannerProduct answers 100 when the banner promotes none.
uint32_t StoreBannerKind(uint32_t promoFlags, uint32_t featureBits);
uint32_t StoreBannerProduct(uint32_t promoFlags, uint32_t featureBits);
// The six store ids of the second strip (100 = an empty place).
const uint32_t *StoreStartPromoIds(uint32_t promoFlags);

// StoreStartPage: the page of the store's start state.
int32_t StoreStartProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// StoreBanner: create parameter the banner kind.
int32_t StoreBannerProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// StoreStartPanel / StoreStartPanelHeader: create parameter the panel index.
int32_t StoreStartPanelProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t StoreStartPanelHeaderProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t StoreStartNoteProc(const FrameMsgHdr *hdr, const void *msg, void *out);
