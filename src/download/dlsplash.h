// What the download windows show: the connecting animation's bar and the
// progress window's status texts. Kept apart from drawing so that every value
// can be checked without a window.
#pragma once
#include <cstdint>

#include "download/dlapi.h"

inline constexpr uint32_t DOWNLOAD_STATUS_CHARS = 64;

// Bar value (0..4096) of the connecting animation t ms after it began: steps
// that start almost at once and slow down as they go.
uint32_t DownloadConnectBarValue(uint32_t elapsedMs);

struct DownloadConnectAnim {
    uint32_t connectStart;  // 0: not begun
    uint32_t shineStart;    // 0: the shine has not begun
    uint32_t shown;         // bar value last shown
    uint32_t shinePos;
};
// One tick; *redraw is set when the bar changed or the shine runs. True once
// the connection was made and the shine has run for 500 ms.
bool DownloadConnectAnimStep(DownloadConnectAnim *anim, bool connected, uint32_t now, bool *redraw);

struct DownloadStatusView {
    uint32_t lastCode;
    uint32_t lastMs;
    bool shownOnce;
    uint32_t percent;
    char line[DOWNLOAD_STATUS_CHARS];   // the phase line
    char files[DOWNLOAD_STATUS_CHARS];  // files remaining, empty while unknown
};
// Takes a status into the view; false when nothing is to be redrawn (the
// same change code, or less than 200 ms since the last change below 100%).
bool DownloadStatusViewUpdate(DownloadStatusView *view, const DownloadStatus &status, uint32_t now);
