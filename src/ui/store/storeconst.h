// The store's view of the constant product table: its own names for the
// table's calls and for the fields packed into the table's records.
#pragma once
#include <cstdint>

#include "const/conststore.h"

using StoreRecord = ConstStoreRecord;

inline constexpr uint32_t STORE_IDS = CONST_STORE_RECORDS;
inline constexpr uint32_t STORE_ART_FILES = 4;

// The store region of an account territory and a text language.
inline uint32_t ConstStoreGetRegion(uint32_t territory, uint32_t language) {
    return ConstStoreGetOfferKind(territory, language);
}
inline uint32_t StoreRecordCategory(const StoreRecord &r) {
    return r.kindWord & 0xFF;
}
inline uint32_t StoreRecordMaxQuantity(const StoreRecord &r) {
    return (r.kindWord >> 8) & 0xFF;
}
inline uint32_t StoreRecordRegion(const StoreRecord &r) {
    return r.offerKind;
}
inline uint32_t StoreRecordLayout(const StoreRecord &r) {
    return r.viewKind;
}
// Picture i (0-3): 0 the tile picture, 3 the skill pack's large picture.
inline uint32_t StoreRecordArt(const StoreRecord &r, uint32_t i) {
    return i == 0 ? r.pictureFileId : (i < STORE_ART_FILES ? r.fileIds[i - 1] : 0);
}
