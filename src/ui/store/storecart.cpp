#include "ui/store/storecart.h"

#include "ui/store/testsupport/storetestoffer.h"

const uint32_t s_storeChapterItems[STORE_CHAPTER_ITEMS] = {14, 7, 8, 9, 10, 11, 12, 31, 32, 33, 34, 35, 36};

void StoreShopCart::Init() {}
uint32_t StoreShopCart::GetQuantity(uint32_t) const { return 0; }
int32_t StoreShopCart::IndexOf(uint32_t) const { return -1; }
uint32_t StoreShopCart::GetTotalUnits() const { return 0; }
void StoreShopCart::Add(uint32_t) {}
void StoreShopCart::Remove(uint32_t) {}
void StoreShopCart::SetQuantity(uint32_t, uint32_t) {}
void StoreShopCart::Clear() {}
void StoreShopCart::SetBuyNow(uint32_t id) { buyNowItem = id; }
uint32_t StoreShopCart::GetBuyNowProductCode() const { return 0; }
void StoreShopCart::GetBuyNowAltPrices1(float out[NET_SHOP_CURS]) const { out[0] = 0; }
void StoreShopCart::GetBuyNowAltPrices2(float out[NET_SHOP_CURS]) const { out[0] = 0; }
bool StoreShopCart::IsOffered(uint32_t) const { return false; }
bool StoreShopCart::ApplyCatalogue(const GcCatalogueResult &) { return false; }
void StoreShopCart::OnPurchaseResult(const GcPurchaseResult &) {}
void StoreShopCart::RefreshRegion() {}
float StoreShopCart::GetWasPrice(float) const { return 0; }
void StoreShopCart::GetPriceRecord(uint32_t, StorePriceRecord *) const {}
uint32_t StoreProductCode(uint32_t) { return 31; }
void StoreGetPrices(uint32_t, StorePriceRecord *) {}
void StoreGetHalfPrices(uint32_t, StorePriceRecord *) {}
float StoreGetPrice(uint32_t, uint32_t) { return 0; }
void StoreTestSetOffered(const bool *) {}
