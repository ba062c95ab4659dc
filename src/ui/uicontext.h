// The interface's per-session record (the account it belongs to, the
// session start and the last play-time notice) and the district counts: how
// many players the districts of a map hold per language, asked of the login
// server and kept for the district picker.
#pragma once
#include <cstdint>

struct UiContext {
    uint8_t accountKey[16];
    uint32_t startMinutes;       // TimeGetMinutes
    uint32_t lastNoticeMinutes;  // of the last play-time notice
};

inline constexpr uint32_t DISTRICT_LANGUAGES = 11;
// An answer younger than this is not asked again.
inline constexpr uint32_t DISTRICT_COUNTS_FRESH_MS = 31000;
// Records older than this go at the next purge.
inline constexpr uint32_t DISTRICT_COUNTS_KEEP_MS = 300999;

// DistrictCountsGetStatus.
inline constexpr uint32_t DISTRICT_COUNTS_NONE = 0;
inline constexpr uint32_t DISTRICT_COUNTS_CURRENT = 1;  // pending, or answered within 31 s
inline constexpr uint32_t DISTRICT_COUNTS_STALE = 2;

void UiContextCreate();
void UiContextDestroy();
// UiContextReset is declared in uidefs.h.
UiContext *UiContextGet();

void DistrictCountsContextCreate();
void DistrictCountsContextDestroy();
void DistrictCountsContextReset();
void DistrictCountsRequest(uint32_t mission, uint32_t key);
uint32_t DistrictCountsGetStatus(uint32_t mission, uint32_t key);
uint32_t DistrictCountsGetCount(uint32_t mission, uint32_t key, uint32_t language);
// DistrictCountsPurge is declared in uidefs.h.

// Where requests go (tests; null: the login client).
using DistrictCountsSendProc = void (*)(uint32_t gameType, uint32_t mission, uint32_t key);
void DistrictCountsTestSetSender(DistrictCountsSendProc proc);
