// A countdown of whole seconds kept as one float: negative while it runs,
// expired once its floor reaches 0. The reconnect dialog, the hide-UI
// control and the PvP screens show it as minutes and seconds.
#pragma once
#include <cstdint>

#include "engine/text/textapi.h"

inline constexpr uint32_t UI_TEXT_COUNTDOWN = 1130;  // %str1%:%str2%

struct UiCountdown {
    float value;
};

// seconds < 0 runs a countdown of -seconds.
void UiCountdownSet(UiCountdown *countdown, int32_t seconds);
// Adds dt; changed tells whether the whole second moved.
void UiCountdownAdvance(UiCountdown *countdown, float dt, bool *changed);
int32_t UiCountdownGetSeconds(const UiCountdown *countdown);
// Text 1130 with minutes and seconds of the absolute value ("%02i" each);
// valid until the thread's text buffers are flushed.
const CodedString *UiCountdownFormat(const UiCountdown *countdown);
