/*
 * Keeps the cart's lines and the price tables, and announces cart changes as store broadcasts that
 * the pages listen to. A catalogue reply enters through ApplyCatalogue, which fills tables shared
 * by every cart in the process, while the currency that selects a column belongs to the single
 * cart. Offers, price labels and buy-now prices are then read from those tables. Add, Remove and
 * RefreshRegion also maintain the anchor, the chapter item of highest priority in the cart, and
 * Clear uses it to decide on the discount mode. Callers run Validate before Add; Remove and
 * SetQuantity need an existing line.
 */
#include "ui/store/storecart.h"

#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "net/cli/gcapi.h"
#include "ui/store/testsupport/storetestoffer.h"

const uint32_t s_storeChapterItems[STORE_CHAPTER_ITEMS] = {14, 7, 8, 9, 10, 11, 12, 31, 32, 33, 34, 35, 36};

namespace {

// Products whose prerequisites are checked again after a removal, in order.
constexpr uint32_t s_storeRecheckItems[] = {87, 88, 89, 84, 80, 85, 81, 82, 86, 83, 74, 75, 76,
                                            77, 78, 79, 73, 71, 72, 70, 68, 69, 61, 58, 59, 60,
                                            62, 19, 56, 17, 49, 50, 51, 52, 53, 55, 57};

// Catalogue product code of every store id.
constexpr uint8_t s_storeProductCodes[STORE_IDS] = {
    1,  1,  1,  1,  1,  1,  15, 2,  2,  2,  2,  2,  2,  16, 13, 17, 23, 21, 32, 3,   // 0-19
    4,  5,  6,  7,  8,  9,  10, 11, 12, 14, 22, 18, 18, 18, 18, 18, 18, 19, 19, 19,  // 20-39
    19, 19, 19, 20, 20, 20, 20, 20, 20, 24, 25, 26, 27, 28, 29, 30, 33, 35, 38, 39,  // 40-59
    36, 37, 41, 40, 42, 43, 44, 45, 46, 47, 48, 50, 49, 51, 52, 53, 54, 55, 56, 57,  // 60-79
    59, 61, 62, 64, 58, 60, 63, 65, 66, 67, 68, 69, 70, 71, 72, 73, 75, 74, 76, 77,  // 80-99
};

// Indexed by store id, then currency. A price of 0 means the product is not priced, and IsOffered
// relies on that.
float s_prices[STORE_IDS][NET_SHOP_CURS];
float s_pricesAlt1[STORE_IDS][NET_SHOP_CURS];
float s_pricesAlt2[STORE_IDS][NET_SHOP_CURS];

// Null means the real offer rules apply; otherwise it is a borrowed array of STORE_IDS flags.
const bool *s_testOffered;

bool IsChapterItem(uint32_t id) {
    for (uint32_t c : s_storeChapterItems)
        if (c == id)
            return true;
    return false;
}

// Sends the value inside the message pointer, so 0xFFFFFFFF arrives as -1. Messages with two
// values pass the address of a struct instead.
void Broadcast(uint32_t msg, uint32_t value) {
    FrameBroadcastMsg(msg, FrameMsgFromValue(int32_t(value)), nullptr);
}

}  // namespace

// Keeps the pointer without copying, so the array must live until another call replaces it. Null
// brings back the price and region rules.
void StoreTestSetOffered(const bool *offered) {
    s_testOffered = offered;
}

void StoreTestClearPrices() {
    memset(s_prices, 0, sizeof(s_prices));
    memset(s_pricesAlt1, 0, sizeof(s_pricesAlt1));
    memset(s_pricesAlt2, 0, sizeof(s_pricesAlt2));
}

// 31 stands for an id out of range. No entry of the table has that code, so an unknown id cannot
// be mistaken for a product.
uint32_t StoreProductCode(uint32_t id) {
    return id < STORE_IDS ? s_storeProductCodes[id] : 31;
}

// Writes the price array and leaves currency and wasPrice alone; GetPriceRecord depends on that
// when it fetches half prices into a record already filled in.
void StoreGetPrices(uint32_t id, StorePriceRecord *out) {
    ASSERTMSG(id < STORE_IDS, "id < arrsize(s_prices)");
    memcpy(out->price, s_prices[id], sizeof(out->price));
}

void StoreGetHalfPrices(uint32_t id, StorePriceRecord *out) {
    StoreGetPrices(id, out);
    for (float &p : out->price)
        p *= 0.5f;
}

float StoreGetPrice(uint32_t id, uint32_t currency) {
    return id < STORE_IDS && currency < NET_SHOP_CURS ? s_prices[id][currency] : 0;
}

// Sends no broadcast, and leaves currency and buyNowItem as they are.
void StoreShopCart::Init() {
    items.Free();
    items.SetChunk(STORE_CART_CHUNK);
    discountMode = 0;
    promoFlags = 0;
    anchorChapterItem = STORE_NO_ITEM;
    promoApplied = 0;
}

// The index holds until the next Remove, which moves the last line into the gap.
int32_t StoreShopCart::IndexOf(uint32_t id) const {
    for (uint32_t i = 0; i < items.Count(); ++i)
        if (items[i].record->index == id)
            return int32_t(i);
    return -1;
}

uint32_t StoreShopCart::GetQuantity(uint32_t id) const {
    const int32_t i = IndexOf(id);
    return i < 0 ? 0 : items[uint32_t(i)].quantity;
}

uint32_t StoreShopCart::GetTotalUnits() const {
    uint32_t units = 0;
    for (uint32_t i = 0; i < items.Count(); ++i)
        units += items[i].quantity;
    return units;
}

// SetQuantity may leave a line with quantity 0, and one such line is enough to make the cart not
// ready.
bool StoreShopCart::IsReady() const {
    if (!items.Count())
        return false;
    for (uint32_t i = 0; i < items.Count(); ++i)
        if (!items[i].quantity)
            return false;
    return true;
}

void StoreShopCart::Add(uint32_t id) {
    const int32_t index = IndexOf(id);
    if (index >= 0) {
        // The increment comes first, so the message carries the new quantity: a second Add of 19
        // sends {19, 2}. The message is a local, so receivers must read it during the broadcast.
        StoreQuantityMsg m{id, ++items[uint32_t(index)].quantity};
        FrameBroadcastMsg(STORE_MSG_QUANTITY_CHANGED, &m, nullptr);
        return;
    }
    items.Add({&ConstStoreGet(id), 1});
    if (IsChapterItem(id)) {
        if (anchorChapterItem == STORE_NO_ITEM) {
            anchorChapterItem = id;
        } else {
            // The new line is already in the cart, so this scan weighs it against the others. With
            // 31 held, adding 14 makes 14 the anchor; with 9 held, adding 31 leaves 9.
            for (uint32_t c : s_storeChapterItems)
                if (IndexOf(c) >= 0) {
                    anchorChapterItem = c;
                    break;
                }
        }
    }
    // Sent last, so listeners find the line and the anchor already up to date.
    Broadcast(STORE_MSG_ITEM_ADDED, id);
}

void StoreShopCart::Remove(uint32_t id) {
    const int32_t index = IndexOf(id);
    ASSERTMSG(index != -1, "index != (unsigned)-1");
    // Fills the gap with the last line, then cuts the end: 19, 58, 59, 60 without 58 becomes 19,
    // 60, 59. Removing the last line copies it onto itself, which does no harm.
    items[uint32_t(index)] = items[items.Count() - 1];
    items.Reduce(items.Count() - 1);
    if (id == anchorChapterItem) {
        anchorChapterItem = STORE_NO_ITEM;
        for (uint32_t c : s_storeChapterItems)
            if (IndexOf(c) >= 0) {
                anchorChapterItem = c;
                break;
            }
    }
    Broadcast(STORE_MSG_ITEM_REMOVED, id);
    // A removal can take away what other lines depended on. The nested Remove runs a full pass of
    // its own, so a product passed over earlier is caught later: 19 may stay while 17 is there,
    // then go in the pass started by removing 17. The recursion ends because every level takes one
    // line out.
    for (uint32_t r : s_storeRecheckItems) {
        // Checked afresh for each product, since a nested removal may have taken it already and
        // Remove asserts that the line exists.
        if (IndexOf(r) < 0)
            continue;
        // A line in the cart may well be refused as held or at its limit, which is no reason to
        // drop it; hence the range starts at STORE_REFUSE_NEEDS_CHAPTER.
        const uint32_t reason = Validate(r);
        if (reason >= STORE_REFUSE_NEEDS_CHAPTER && reason <= STORE_REFUSE_CART_FULL)
            Remove(r);
    }
}

void StoreShopCart::SetQuantity(uint32_t id, uint32_t quantity) {
    const int32_t index = IndexOf(id);
    ASSERTMSG(index != -1, "index != (unsigned)-1");
    const uint32_t allowance = GetAllowance(id, false);
    // Unsigned comparison, so a huge value is cut to the allowance. A result of 0 keeps the line.
    StoreQuantityMsg m{id, quantity < allowance ? quantity : allowance};
    items[uint32_t(index)].quantity = m.quantity;
    FrameBroadcastMsg(STORE_MSG_QUANTITY_CHANGED, &m, nullptr);
}

void StoreShopCart::Clear() {
    // The lines are still in place while they are announced, so a listener must not change the
    // cart here.
    for (uint32_t i = 0; i < items.Count(); ++i)
        Broadcast(STORE_MSG_ITEM_REMOVED, items[i].record->index);
    items.Free();
    // The closing -1 comes after the lines are freed and tells listeners that the whole cart is
    // empty.
    Broadcast(STORE_MSG_ITEM_REMOVED, 0xFFFFFFFFu);
    if (anchorChapterItem != STORE_NO_ITEM) {
        anchorChapterItem = STORE_NO_ITEM;
        if (!promoApplied)
            discountMode = 2;
    }
}

void StoreShopCart::SetBuyNow(uint32_t id) {
    buyNowItem = id;
    Broadcast(STORE_MSG_BUY_NOW, id);
}

uint32_t StoreShopCart::GetBuyNowProductCode() const {
    return StoreProductCode(buyNowItem);
}

void StoreShopCart::GetBuyNowAltPrices1(float out[NET_SHOP_CURS]) const {
    ASSERTMSG(buyNowItem < STORE_IDS, "id < arrsize(s_pricesAlt1)");
    memcpy(out, s_pricesAlt1[buyNowItem], sizeof(s_pricesAlt1[0]));
}

void StoreShopCart::GetBuyNowAltPrices2(float out[NET_SHOP_CURS]) const {
    ASSERTMSG(buyNowItem < STORE_IDS, "id < arrsize(s_pricesAlt2)");
    memcpy(out, s_pricesAlt2[buyNowItem], sizeof(s_pricesAlt2[0]));
}

// A product is offered when the last catalogue priced it in its currency
// and it is sold in the account's region: a store that answered no for
// every product could sell nothing it lists.
bool StoreShopCart::IsOffered(uint32_t id) const {
    if (s_testOffered)
        return id < STORE_IDS && s_testOffered[id];
    // Written as a negated comparison so that a NaN price from a reply also counts as not offered.
    if (id >= STORE_IDS || currency >= NET_SHOP_CURS || !(s_prices[id][currency] > 0.0f))
        return false;
    const uint32_t region = StoreRecordRegion(ConstStoreGet(id));
    // Region 0 is sold everywhere. Variants share one code and so one price; this test picks the
    // account's own variant among them.
    return region == 0 || region == ConstStoreGetRegion(GcApiGetAccountTerritory(), TextGetLanguage());
}

bool StoreShopCart::ApplyCatalogue(const GcCatalogueResult &reply) {
    const uint32_t replyCurrency = reply.values[0], discount = reply.values[1];
    // All checks come before the first write, so a refused reply changes nothing. The count check
    // also bounds the index i into the reply's arrays.
    if (replyCurrency >= NET_SHOP_CURS || discount >= NET_SHOP_DISCOUNTS || reply.itemCount > NET_SHOP_ITEMS) {
        LogMsgA(2, "Store: catalogue refused (currency %u, discount %u, %u items)", replyCurrency, discount,
                reply.itemCount);
        return false;
    }
    currency = replyCurrency;
    // Cleared first, so a product missing from the new catalogue loses its price and its offer.
    memset(s_prices, 0, sizeof(s_prices));
    for (uint32_t i = 0; i < reply.itemCount; ++i) {
        for (uint32_t id = 0; id < STORE_IDS; ++id) {
            // One code can belong to several ids, so the scan goes on after a match: code 2 prices
            // ids 7 to 12. If a code is listed twice, the later entry wins.
            if (StoreProductCode(id) != reply.items[i])
                continue;
            for (uint32_t c = 0; c < NET_SHOP_CURS; ++c) {
                s_prices[id][c] = reply.blocks[0][c][i];
                s_pricesAlt1[id][c] = reply.blocks[1][c][i];
                s_pricesAlt2[id][c] = reply.blocks[2][c][i];
            }
        }
    }
    discountMode = discount;
    return true;
}

void StoreShopCart::OnPurchaseResult(const GcPurchaseResult &result) {
    if (result.floats[2] > 0)
        promoApplied = 1;
}

void StoreShopCart::RefreshRegion() {
    const uint32_t region = ConstStoreGetRegion(GcApiGetAccountTerritory(), TextGetLanguage());
    // The first line speaks for the whole cart. A first line of region 0 does not match a numbered
    // region, so the pass then runs again.
    if (items.Count() && StoreRecordRegion(*items[0].record) == region)
        return;
    for (uint32_t i = 0; i < items.Count(); ++i) {
        StoreCartEntry &line = items[i];
        // The old id is read before the record is replaced, as the anchor check and the message
        // both need it.
        const uint32_t oldId = line.record->index, code = StoreProductCode(oldId);
        const ConstStoreCategory range = ConstStoreGetCategory(StoreRecordCategory(*line.record));
        // The range includes last. The first row with the same code and a fitting region is taken,
        // which for a product sold everywhere can be its own row; the switch is announced even
        // then. A line without a match stays as it is.
        for (const StoreRecord *const *r = range.first; r <= range.last; ++r) {
            const uint32_t rowRegion = StoreRecordRegion(**r);
            if (StoreProductCode((*r)->index) != code || (rowRegion != region && rowRegion != 0))
                continue;
            line.record = *r;
            if (oldId == anchorChapterItem)
                anchorChapterItem = (*r)->index;
            StoreVariantMsg m{oldId, (*r)->index};
            FrameBroadcastMsg(STORE_MSG_VARIANT_SWITCHED, &m, nullptr);
            break;
        }
    }
    FrameBroadcastMsg(STORE_MSG_REGION_SWITCHED, nullptr, nullptr);
}

float StoreShopCart::GetWasPrice(float price) const {
    switch (currency) {
    case 0:
    case 1:
        if (price == 4.95f)
            return 9.95f;
        if (price == 4.99f || price == 7.49f)
            return 9.99f;
        return 0;
    case 2:
        return price == 4.49f || price == 6.74f ? 8.99f : 0;
    case 3:
        return price == 2.99f || price == 4.49f ? 5.99f : 0;
    default:
        return 0;
    }
}

void StoreShopCart::GetPriceRecord(uint32_t id, StorePriceRecord *out) const {
    StoreGetPrices(id, out);
    out->currency = currency;
    out->wasPrice = 0;
    if (!IsOnSale(id, false) || currency >= NET_SHOP_CURS)
        return;
    if (id == 63) {
        if (IsOnSale(63, true)) {
            // The full price must be saved before the halved prices overwrite it: 30 becomes a
            // regular price of 30 beside a sale price of 15.
            out->wasPrice = out->price[currency];
            StoreGetHalfPrices(63, out);
        }
        return;
    }
    out->wasPrice = GetWasPrice(out->price[currency]);
}
