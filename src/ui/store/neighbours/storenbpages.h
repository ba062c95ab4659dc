// Stand-ins of the store's pages that are not built yet: named empty frames
// that record their creation and every page message (70-73) the store window
// sends them, with its value when it carries one.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

int32_t StoreCreateLoginProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t StoreCreateNewProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t StorePhonePaymentProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t StorePromoProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t StoreStartPageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
