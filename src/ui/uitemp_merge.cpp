/*
 * Answers the UI's calls for options, languages and the shared context with fixed values: no
 * options, language 0 and every language allowed.
 */
#include "engine/frame/frapi.h"
#include "ui/uidefs.h"

const ClientOptions *UiGetClientOptions() {
    return nullptr;
}

uint32_t UiLanguageGet(uint32_t) {
    return 0;
}

uint32_t UiLanguageGetEffective(uint32_t) {
    return 0;
}

int32_t UiLanguageIsAllowed(uint32_t, uint32_t, uint32_t *reason) {
    if (reason)
        *reason = 0;
    return 1;
}

void UiLanguageApplyAllowed() {}

void UiContextReset(const uint8_t[16]) {}

void DistrictCountsPurge() {}

void UiLanguageHoldAlternate() {}
void UiLanguageReleaseAlternate() {}

UiContext *UiContextGet() {
    // Built on the first call and shared by all callers.
    static UiContext s_context;
    return &s_context;
}
