// Every price the store shows: the price label (a mark-up text built from a
// StorePriceRecord in its currency) and the order totals box of the checkout
// and confirmation pages (five labelled amounts, optional ones hidden at 0).
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "engine/frame/frmsg.h"
#include "engine/text/textapi.h"
#include "ui/store/storecart.h"
#include "ui/store/storereq.h"

// Price label message: const StorePriceRecord * in msg.
inline constexpr uint32_t STORE_PRICE_MSG_SET = 78;
// Order totals message: const StoreOrderTotals * in msg.
inline constexpr uint32_t STORE_TOTALS_MSG_SET = 70;

// Order totals children: price labels 0-4, their captions 5-9.
inline constexpr int32_t STORE_TOTALS_ROWS = 5;
inline constexpr int32_t STORE_TOTALS_CHILD_CAPTION = 5;

// The amount text of a value in a currency, as a coded string written to
// buffer (returned).
const CodedString *StoreAmountText(TArray<char16_t> *buffer, float value, uint32_t currency);
// The text of a price record: regular price before a sale price, both
// currencies side by side for currency 0.
const CodedString *StorePriceFormat(TArray<char16_t> *buffer, const StorePriceRecord &record);

// StorePriceLabel: create parameter a const StorePriceRecord * or 0.
int32_t StorePriceLabelProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// StoreOrderTotals box: no create parameter.
int32_t StoreOrderTotalsProc(const FrameMsgHdr *hdr, const void *msg, void *out);
