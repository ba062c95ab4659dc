// Drives the download module's dialogs headless: SDL's dummy video driver
// gives them real platform windows, and a script of steps runs on their idle
// passes (one step at a time, each until it says it is finished), feeding
// them input and reading back what they painted.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

class CDownloadDlg;

// A step returns true once it is finished; the next one runs on a later pass.
using DownloadTestStep = std::function<bool(CDownloadDlg *dlg)>;

class DownloadTestDialogs {
public:
    // False (and nothing installed) when no video driver is available.
    bool Begin(std::vector<DownloadTestStep> steps, bool closeAtEnd = true);
    ~DownloadTestDialogs();
    // Steps not yet finished.
    size_t Left() const;
};

// Input as the platform delivers it.
void DownloadTestKey(CDownloadDlg *dlg, uint32_t osKey, bool down);
void DownloadTestPress(CDownloadDlg *dlg, uint32_t osKey);  // down and up
void DownloadTestMouse(CDownloadDlg *dlg, uint32_t type, int32_t x, int32_t y);
void DownloadTestClick(CDownloadDlg *dlg, int32_t x, int32_t y);
// 0xRRGGBB of the last paint.
uint32_t DownloadTestPixel(const CDownloadDlg *dlg, int32_t x, int32_t y);
// Pixels in the rectangle that differ from colour.
uint32_t DownloadTestCountOther(const CDownloadDlg *dlg, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                uint32_t color);
// Common steps: click the centre of the control with that id; close the window.
DownloadTestStep DownloadTestClickId(uint32_t id);
DownloadTestStep DownloadTestCloseStep();
