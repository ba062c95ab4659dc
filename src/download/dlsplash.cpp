/*
 * Runs two download windows as small state machines, without drawing anything itself. The tick
 * functions take the current time and the transfer's state, move the window's state number on and
 * return false once the window should close. The command functions only change that number, and
 * the next tick acts on it. The install window first eases a bar against time and then shows real
 * progress, while the progress window turns a status record into text at a limited rate.
 */
#include "download/dlsplash.h"

#include <cstdio>

#include "const/consttext.h"

namespace {

constexpr uint32_t CONNECTED_HOLD_MS = 750;
constexpr uint32_t SHINE_DONE_MS = 500;
constexpr uint32_t STATUS_UPDATE_MS = 200;

// Times are compared by signed difference; 0 means unset.
uint32_t Stamp(uint32_t now) { return now ? now : 1; }

// The looked-up text is itself the format, so its conversions must fit at most three 32-bit
// unsigned values; surplus ones are ignored. Text beyond DOWNLOAD_STATUS_CHARS is cut off.
void Format(char *out, uint32_t text, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) {
    snprintf(out, DOWNLOAD_STATUS_CHARS, ConstTextEmbGet(text), a, b, c);
}

}  // namespace

// Spends the elapsed time on steps costing c / 4096 ms each, rounded down. c grows by about 0.1% a
// step, so the bar slows as it fills and stops at DOWNLOAD_PROGRESS_DONE however long the wait. c
// climbs by 3 from 4000 and reaches 4096 after 32 steps; until then a step costs 0 ms.
uint32_t DownloadConnectBarValue(uint32_t elapsedMs) {
    if (uint64_t(elapsedMs) * DOWNLOAD_PROGRESS_DONE < 4000)
        return 0;
    uint32_t c = 4000;
    uint64_t left = elapsedMs;
    uint32_t steps = 0;
    while (steps < DOWNLOAD_PROGRESS_DONE) {
        uint32_t take = c >> 12;
        if (take > left)
            break;
        left -= take;
        ++steps;
        c += c >> 10;
        if (left * DOWNLOAD_PROGRESS_DONE / c == 0)
            break;
    }
    return steps;
}

// The 750 ms hold counts from the first call, not from the connection, so a late connection fills
// the bar at once. Losing the connection falls back to the timed bar.
bool DownloadConnectAnimStep(DownloadConnectAnim *anim, bool connected, uint32_t now, bool *redraw) {
    *redraw = false;
    uint32_t value;
    if (connected && anim->connectStart && int32_t(now - anim->connectStart) >= int32_t(CONNECTED_HOLD_MS)) {
        if (!anim->shineStart)
            anim->shineStart = Stamp(now);
        // Half a unit per millisecond, so 250 after 500 ms. The shine moves while the bar stays
        // full, hence the unconditional redraw.
        anim->shinePos = (now - anim->shineStart) / 2;
        value = DOWNLOAD_PROGRESS_DONE;
        *redraw = true;
    } else {
        if (!anim->connectStart)
            anim->connectStart = Stamp(now);
        value = DownloadConnectBarValue(now - anim->connectStart);
    }
    if (value != anim->shown) {
        anim->shown = value;
        *redraw = true;
    }
    return connected && anim->shineStart && int32_t(now - anim->shineStart) >= int32_t(SHINE_DONE_MS);
}

bool DownloadStatusViewUpdate(DownloadStatusView *view, const DownloadStatus &status, uint32_t now) {
    if (view->shownOnce) {
        // 100 percent skips the wait so that the final status is not held back. Refused calls
        // leave lastMs alone and so do not prolong the wait.
        if (int32_t(now - view->lastMs) < int32_t(STATUS_UPDATE_MS) && status.percent != 100)
            return false;
        if (status.changeCode == view->lastCode)
            return false;
    }
    view->shownOnce = true;
    view->lastCode = status.changeCode;
    view->lastMs = now;
    view->percent = status.percent;
    // Rounds to the nearest unit: 1535 gives 1, 1536 gives 2.
    uint32_t kbps = (status.speed + 512) >> 10;
    switch (status.phase) {
        case DOWNLOAD_PHASE_CONNECTING:
            Format(view->line, 14);
            break;
        case DOWNLOAD_PHASE_DOWNLOADING:
            // Larger counts pass the whole part and one decimal digit separately: 2560000 gives 2
            // and 25 % 10 = 5.
            if (status.bytes < 1024000)
                Format(view->line, 18, status.bytes >> 10, kbps);
            else
                Format(view->line, 17, status.bytes / 1024000, status.bytes / 102400 % 10, kbps);
            break;
        case DOWNLOAD_PHASE_DECOMPRESSING:
            Format(view->line, 19);
            break;
        case DOWNLOAD_PHASE_DONE:
            Format(view->line, 20);
            break;
        case DOWNLOAD_PHASE_FAILED:
            Format(view->line, 21);
            break;
        default:
            break;
    }
    if (status.filesLeft < 0)
        view->files[0] = 0;
    else
        Format(view->files, status.filesLeft == 1 ? 22 : 23, uint32_t(status.filesLeft));
    return true;
}

bool DownloadProgressTick(DownloadProgressWnd *wnd, uint32_t fcState, const DownloadStatus &status, uint32_t now) {
    if (wnd->state == 0) {
        wnd->view = DownloadStatusView{};
        wnd->state = 1;
    }
    if (wnd->state == 1) {
        DownloadStatusViewUpdate(&wnd->view, status, now);
        // Relies on the failure states being numbered above FILECLI_STATE_DONE. State 2 freezes
        // the text and keeps the window open until command 6.
        if (fcState > FILECLI_STATE_DONE) {
            wnd->failurePanel = true;
            wnd->failureText = fcState == FILECLI_STATE_WRITE_FAILURE ? 9 : 8;
            wnd->state = 2;
        }
    }
    return wnd->state != 3;
}

void DownloadProgressCommand(DownloadProgressWnd *wnd, uint32_t id) {
    if (id == 6)
        wnd->state = 3;
}

namespace {

// Entering the connecting screen restarts its animation; other screens keep the bar's last value.
void ShowScreen(DownloadInstallWnd *wnd, uint32_t screen) {
    wnd->screen = screen;
    if (screen == DOWNLOAD_SCREEN_CONNECTING) {
        wnd->anim = DownloadConnectAnim{};
        wnd->bar = 0;
    }
}

}  // namespace

// States 2 and 5 do nothing here and wait for a command.
bool DownloadInstallTick(DownloadInstallWnd *wnd, uint32_t fcState, uint32_t progress, uint32_t now,
                         bool installPathKnown, bool (*prepareFolder)()) {
    switch (wnd->state) {
        case 0:
            ShowScreen(wnd, DOWNLOAD_SCREEN_CONNECTING);
            wnd->state = 1;
            [[fallthrough]];
        case 1:
            if (fcState > FILECLI_STATE_DONE) {
                ShowScreen(wnd, DOWNLOAD_SCREEN_CANNOT_CONNECT);
                wnd->state = 5;
            } else {
                bool redraw = false;
                bool connected = fcState == FILECLI_STATE_CONNECTED || fcState == FILECLI_STATE_DONE;
                bool done = DownloadConnectAnimStep(&wnd->anim, connected, now, &redraw);
                wnd->bar = wnd->anim.shown;
                if (done) {
                    // A known path skips the folder screen but still goes through state 3, so
                    // prepareFolder must succeed before state 4 either way.
                    wnd->state = installPathKnown ? 3 : 2;
                    ShowScreen(wnd, installPathKnown ? DOWNLOAD_SCREEN_DOWNLOADING : DOWNLOAD_SCREEN_FOLDER);
                }
            }
            break;
        case 3:
            if (prepareFolder()) {
                ShowScreen(wnd, DOWNLOAD_SCREEN_DOWNLOADING);
                wnd->state = 4;
            } else {
                // No retry happens by itself: state 2 holds until command 3 asks for the folder
                // again.
                ShowScreen(wnd, DOWNLOAD_SCREEN_FOLDER);
                wnd->state = 2;
            }
            break;
        case 4:
            if (fcState > FILECLI_STATE_DONE) {
                ShowScreen(wnd, DOWNLOAD_SCREEN_CANNOT_CONNECT);
                wnd->state = 5;
            } else if (progress != wnd->bar) {
                wnd->bar = progress;
            }
            break;
        case 7:
            return false;
        default:
            break;
    }
    return true;
}

void DownloadInstallCommand(DownloadInstallWnd *wnd, uint32_t id) {
    if (id == 3) {
        ShowScreen(wnd, DOWNLOAD_SCREEN_DOWNLOADING);
        wnd->state = 3;
    } else if (id == 4) {
        wnd->state = 7;
    }
}
