// The store names some login-client requests differently from the calls
// that make them; these forward each name to its call.
#pragma once
#include <cstdint>

#include "net/cli/gcapi.h"
#include "ui/uidefs.h"

inline void GcApiStoreLogin(const char16_t *name, const char16_t *password) {
    GcApiStorePaymentLogin(name, password);
}
inline void GcApiStoreGetCatalogueUnlinked() {
    GcApiStoreGetCatalogueAlt();
}
inline void GcApiStoreGetQuote(uint32_t count, const uint32_t *productCodes, const uint32_t *quantities) {
    GcApiStorePriceQuote(count, productCodes, quantities);
}
// Phone payment: the order (reply 201) and the provider request (reply 190).
inline void GcApiStorePhonePurchase(uint32_t itemIndex, uint32_t flag, uint32_t one, const char16_t *phone) {
    GcApiStorePhonePayment(itemIndex, flag, one, phone);
}
inline void GcApiStorePhoneRequest(uint32_t productCode, uint32_t flag) {
    GcApiStorePhoneQuote(productCode, flag);
}
// The store switches to the languages allowed in its state.
inline void UiLanguageApplyDefault() {
    UiLanguageApplyAllowed();
}

// Checkout: month names, the US state list and the labelled edit under the
// store's names.
#include "const/constview.h"
#include "const/programmer/consttime.h"
#include "ui/controls/uictlsmall.h"

inline int32_t UiCtlLabelEditProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlLabelledEditProc(hdr, msg, out);
}

inline const CodedString *ConstTimeGetMonthText(uint32_t month) {
    return ConstTimeGetMonthName(month, false);
}
inline const CodedString *ConstUsStateGetName(uint32_t index) {
    return ConstStateGetName(index);
}
inline const char *ConstUsStateGetCode(uint32_t index) {
    return ConstStateGetCode(index);
}

// Skill panel: the store's name for walking a chapter's skills.
#include "char/cli/charclicmd.h"

inline bool CharCliSkillNextOf(uint32_t chapter, uint32_t profession, uint32_t *cursor, uint32_t *skill) {
    return CharCliSkillFindNext(chapter, profession, cursor, skill);
}
