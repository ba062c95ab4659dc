/*
 * Keeps elapsed time in one float and derives everything else from its floor, so the change report
 * and the displayed digits agree on when a second has passed.
 */
#include "ui/uicountdown.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

void UiCountdownSet(UiCountdown *countdown, int32_t seconds) {
    countdown->value = float(seconds);
}

void UiCountdownAdvance(UiCountdown *countdown, float dt, bool *changed) {
    const int32_t before = UiCountdownGetSeconds(countdown);
    countdown->value += dt;
    *changed = before != UiCountdownGetSeconds(countdown);
}

int32_t UiCountdownGetSeconds(const UiCountdown *countdown) {
    // Floor rather than truncation: -2.5 gives -3 and -0.5 gives -1, so the last second lasts
    // until the value reaches 0.
    return int32_t(std::floor(countdown->value));
}

const CodedString *UiCountdownFormat(const UiCountdown *countdown) {
    const int32_t s = std::abs(UiCountdownGetSeconds(countdown));
    char narrow[2][16];
    char16_t wide[2][16];
    // Minutes are not carried into hours: 6000 seconds give "100" and "00".
    snprintf(narrow[0], sizeof(narrow[0]), "%02i", s / 60);
    snprintf(narrow[1], sizeof(narrow[1]), "%02i", s % 60);
    for (int i = 0; i < 2; ++i) {
        int n = 0;
        for (; narrow[i][n]; ++n)
            wide[i][n] = char16_t(narrow[i][n]);
        wide[i][n] = 0;
    }
    return TextEncode(UI_TEXT_COUNTDOWN, TEXT_PARAM_STR1, wide[0], TEXT_PARAM_STR1 + 1, wide[1], TEXT_PARAM_NONE);
}
