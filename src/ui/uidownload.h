// The network and download indicator ("DnStat": a latency icon, a download
// icon while files arrive, and a tooltip with the frame rate, latency, game
// server and amount downloaded) and the clock text (local or server time as
// ClockMode chooses, each second).
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t UI_DOWNLOAD_ICON_FILE = 277147;  // three 16 x 16 latency icons
inline constexpr uint32_t UI_DOWNLOAD_ARROW_FILE = 8976;
inline constexpr uint32_t UI_CLOCK_PREF = 40;              // ClockMode

int32_t UiDownloadStatusProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Rebuilds the indicator's tooltip and latency level.
void UiDownloadStatusUpdateTip(FrameId indicator);
// Latency level of an indicator: 0-2, 3 before the first sample.
uint32_t UiDownloadStatusGetLevel(FrameId indicator);

int32_t UiClockTextProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Pushed on the clock: a ClockMode change redraws it at once.
int32_t UiClockTextOnPref(const FrameMsgHdr *hdr, const void *msg, void *out);
// Test seam: where the clock reads ClockMode (null: the preference).
void UiClockTextTestSetModeSource(uint32_t (*source)());
