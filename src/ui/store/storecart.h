// The store's shopping cart (one per store window, lent to the pages through
// STORE_MSG_GET_CART), the process-wide price tables filled from the
// catalogue, and the product codes the catalogue names products by. The
// purchase rules (GetAllowance, Validate, ContainsGroup, IsOnSale) are
// operations of the cart as well; they live in storerules.cpp.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "net/cli/gctrans.h"
#include "ui/store/storeconst.h"
#include "ui/store/storemsg.h"

inline constexpr uint32_t NET_SHOP_CURS = 4;
inline constexpr uint32_t NET_SHOP_DISCOUNTS = 4;
inline constexpr uint32_t NET_SHOP_ITEMS = 78;

inline constexpr uint32_t STORE_NO_ITEM = 100;  // no anchor chapter item
inline constexpr uint32_t STORE_CART_CHUNK = 32;
inline constexpr uint32_t STORE_CART_MAX_UNITS = 128;
inline constexpr uint32_t STORE_CHAPTER_ITEMS = 13;

// The chapter items in their priority order.
extern const uint32_t s_storeChapterItems[STORE_CHAPTER_ITEMS];

struct StoreCartEntry {
    const StoreRecord *record;
    uint32_t quantity;
};

// What a price label formats: the four currencies' prices, the currency
// shown and the regular price beside a sale price (0 = none).
struct StorePriceRecord {
    float price[NET_SHOP_CURS];
    uint32_t currency;
    float wasPrice;
};

// Refusal reasons of Validate.
enum : uint32_t {
    STORE_REFUSE_NONE = 0,
    STORE_REFUSE_HELD = 1,          // already held or at its limit
    STORE_REFUSE_NEEDS_CHAPTER = 2,  // a chapter owned or in the cart
    STORE_REFUSE_NEEDS_FIRST = 3,    // the first chapter owned
    STORE_REFUSE_NEEDS_PREREQ = 4,   // a product of its group, or 54, in the cart
    STORE_REFUSE_CART_FULL = 5,
};

// Product groups of ContainsGroup.
enum : uint32_t {
    STORE_GROUP_1 = 0x2,
    STORE_GROUP_2 = 0x4,
    STORE_GROUP_4 = 0x8,
    STORE_GROUP_BONUS = 0x10,
    STORE_GROUP_ALL = 0xFFFFFFFFu,
};

struct StoreShopCart {
    TArray<StoreCartEntry> items{STORE_CART_CHUNK};  // insertion order; a removal moves the last line in
    uint32_t buyNowItem = 0;
    uint32_t currency = 0;       // below NET_SHOP_CURS
    uint32_t discountMode = 0;   // below NET_SHOP_DISCOUNTS; 2 changes the chapter sale rule
    uint32_t promoFlags = 0;
    uint32_t anchorChapterItem = STORE_NO_ITEM;
    uint32_t promoApplied = 0;

    void Init();

    uint32_t GetQuantity(uint32_t id) const;
    int32_t IndexOf(uint32_t id) const;
    // Sum of the lines' quantities.
    uint32_t GetTotalUnits() const;
    // Some line, and none of quantity 0: the cart can go to checkout.
    bool IsReady() const;
    // One more unit; callers check Validate first.
    void Add(uint32_t id);
    // The line must exist. Products whose prerequisite left with it go too.
    void Remove(uint32_t id);
    // The line must exist; the quantity is capped by GetAllowance(id, false).
    void SetQuantity(uint32_t id, uint32_t quantity);
    void Clear();

    void SetBuyNow(uint32_t id);
    uint32_t GetBuyNow() const { return buyNowItem; }
    uint32_t GetBuyNowProductCode() const;
    void GetBuyNowAltPrices1(float out[NET_SHOP_CURS]) const;
    void GetBuyNowAltPrices2(float out[NET_SHOP_CURS]) const;

    void SetPromoFlags(uint32_t flags) { promoFlags = flags; }
    uint32_t TestPromoFlags(uint32_t mask) const { return promoFlags & mask; }

    // The store's offer test: a product the last catalogue priced in its
    // currency, sold in the account's region (tests may set the answer).
    bool IsOffered(uint32_t id) const;

    // Takes a catalogue reply into the price tables, currency and discount
    // mode. A reply whose currency, discount or item count is out of range
    // is logged and refused (false): tables and cart stay as they were.
    bool ApplyCatalogue(const GcCatalogueResult &reply);
    // A successful purchase result.
    void OnPurchaseResult(const GcPurchaseResult &result);
    // Moves every line to its product's variant for the current region.
    void RefreshRegion();

    // The regular price shown beside a sale price, 0 when none.
    float GetWasPrice(float price) const;
    // The price record of the details page: sale rules applied.
    void GetPriceRecord(uint32_t id, StorePriceRecord *out) const;

    // Purchase rules.
    uint32_t GetAllowance(uint32_t id, bool countCart) const;
    uint32_t Validate(uint32_t id) const;
    bool ContainsGroup(uint32_t mask) const;
    bool IsOnSale(uint32_t id, bool strict) const;
};

uint32_t StoreProductCode(uint32_t id);
void StoreGetPrices(uint32_t id, StorePriceRecord *out);
void StoreGetHalfPrices(uint32_t id, StorePriceRecord *out);
// The price of a product in a currency from the table of charged prices.
float StoreGetPrice(uint32_t id, uint32_t currency);
