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

// Screens of the first-run install window.
enum : uint32_t {
    DOWNLOAD_SCREEN_NONE = 0,
    DOWNLOAD_SCREEN_CONNECTING,
    DOWNLOAD_SCREEN_FOLDER,
    DOWNLOAD_SCREEN_DOWNLOADING,
    DOWNLOAD_SCREEN_CANNOT_CONNECT,
    DOWNLOAD_SCREEN_CANNOT_INSTALL,
};

// The update's progress window: states 0 new, 1 running (ready), 2 failed,
// 3 closed by OK.
struct DownloadProgressWnd {
    uint32_t state;
    bool failurePanel;
    uint32_t failureText;  // built-in text of the panel: 8 cannot connect, 9 cannot store
    DownloadStatusView view;
};
// False once the window's loop must end.
bool DownloadProgressTick(DownloadProgressWnd *wnd, uint32_t fcState, const DownloadStatus &status, uint32_t now);
void DownloadProgressCommand(DownloadProgressWnd *wnd, uint32_t id);

// The install window of a first run: states 0 new, 1 connecting, 2 choosing
// the folder, 3 preparing it, 4 downloading (ready), 5 failed, 7 closed.
struct DownloadInstallWnd {
    uint32_t state;
    uint32_t screen;
    DownloadConnectAnim anim;
    uint32_t bar;  // bar 5 as shown
};
// installPathKnown: the install key names a path; prepareFolder creates the
// chosen folder and checks its space (false: back to the folder screen).
bool DownloadInstallTick(DownloadInstallWnd *wnd, uint32_t fcState, uint32_t progress, uint32_t now,
                         bool installPathKnown, bool (*prepareFolder)());
void DownloadInstallCommand(DownloadInstallWnd *wnd, uint32_t id);
