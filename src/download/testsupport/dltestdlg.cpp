/*
 * Runs a script of steps against download dialogs and feeds them made-up input. Begin stores the
 * steps and installs Drive as the dialogs' driver; each call of Drive runs the front step and
 * drops it once it returns true. When the script is empty the dialog is closed if the test asked
 * for that. The script is shared static state, so one DownloadTestDialogs can be in use at a time.
 */
#include "download/testsupport/dltestdlg.h"

#include <deque>

#include "base/os/osdialog.h"
#include "base/os/osinput.h"
#include "base/os/osshell.h"
#include "download/dldlg.h"

namespace {

std::deque<DownloadTestStep> s_steps;
bool s_closeAtEnd;

void Drive(CDownloadDlg *dlg) {
    if (s_steps.empty()) {
        if (s_closeAtEnd)
            dlg->CloseWindow();
        return;
    }
    // The step runs from a copy, and the queue is tested again afterwards, because a step may
    // clear the script while it runs and so destroy the stored function.
    DownloadTestStep step = s_steps.front();
    if (step(dlg) && !s_steps.empty())
        s_steps.pop_front();
}

}  // namespace

bool DownloadTestDialogs::Begin(std::vector<DownloadTestStep> steps, bool closeAtEnd) {
    if (!OsSdlVideo())
        return false;
    OsDialogAllowHeadless(true);
    s_steps.assign(steps.begin(), steps.end());
    s_closeAtEnd = closeAtEnd;
    DownloadDlgSetTestDriver(Drive);
    // Waits become no-ops, so a scripted dialog takes no real time over them.
    DownloadDlgSetTestSleep([](uint32_t) {});
    return true;
}

DownloadTestDialogs::~DownloadTestDialogs() {
    DownloadDlgSetTestDriver(nullptr);
    DownloadDlgSetTestSleep(nullptr);
    OsDialogAllowHeadless(false);
    s_steps.clear();
}

size_t DownloadTestDialogs::Left() const { return s_steps.size(); }

void DownloadTestKey(CDownloadDlg *dlg, uint32_t osKey, bool down) {
    OsInputEvent e{};
    e.type = down ? OS_INPUT_KEY_DOWN : OS_INPUT_KEY_UP;
    e.value = osKey;
    dlg->OnInput(e);
}

void DownloadTestPress(CDownloadDlg *dlg, uint32_t osKey) {
    DownloadTestKey(dlg, osKey, true);
    DownloadTestKey(dlg, osKey, false);
}

void DownloadTestMouse(CDownloadDlg *dlg, uint32_t type, int32_t x, int32_t y) {
    OsInputEvent e{};
    e.type = type;
    e.x = x;
    e.y = y;
    dlg->OnInput(e);
}

void DownloadTestClick(CDownloadDlg *dlg, int32_t x, int32_t y) {
    DownloadTestMouse(dlg, OS_INPUT_BUTTON_DOWN, x, y);
    DownloadTestMouse(dlg, OS_INPUT_BUTTON_UP, x, y);
}

uint32_t DownloadTestPixel(const CDownloadDlg *dlg, int32_t x, int32_t y) {
    // Three bytes per pixel, rows without padding: at width 100, pixel (2, 1) starts at (100 + 2)
    // * 3 = 306.
    size_t at = (size_t(y) * dlg->m_width + size_t(x)) * 3;
    // The value returned past the end has its top byte set, so it equals no 24-bit colour and
    // DownloadTestCountOther counts such a pixel as different.
    if (at + 2 >= dlg->m_lastPaint.size())
        return 0xFFFFFFFFu;
    const uint8_t *p = &dlg->m_lastPaint[at];
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

uint32_t DownloadTestCountOther(const CDownloadDlg *dlg, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                uint32_t color) {
    uint32_t n = 0;
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = left; x < right; ++x)
            n += DownloadTestPixel(dlg, x, y) != (color & 0xFFFFFFu);
    return n;
}

DownloadTestStep DownloadTestClickId(uint32_t id) {
    return [id](CDownloadDlg *dlg) {
        const DownloadDlgRect &r = dlg->Input().rects[dlg->Find(id)];
        DownloadTestClick(dlg, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        return true;
    };
}

DownloadTestStep DownloadTestCloseStep() {
    return [](CDownloadDlg *dlg) {
        dlg->CloseWindow();
        return true;
    };
}
