// The install-location chooser: shown when the program starts from a folder
// it is already installed in, before any game window exists.
#pragma once
#include <cstdint>
#include <vector>

#include "download/dldlg.h"

enum : uint32_t {
    DOWNLOAD_CHOOSE_RUN = 0,
    DOWNLOAD_CHOOSE_REINSTALL = 1,
    DOWNLOAD_CHOOSE_UNINSTALL = 2,
    DOWNLOAD_CHOOSE_CLOSED = 3,
};

// The chooser's controls in drawing order, after the common pattern and
// background. Asked to uninstall, it offers no "run" link.
std::vector<DownloadCtlDef> DownloadChooserLayout(bool uninstall);

// Result of a link command (1..3); DOWNLOAD_CHOOSE_CLOSED for any other.
uint32_t DownloadChooserResult(uint32_t command);

// Runs the chooser modally until a link is chosen or the window is closed.
uint32_t DownloadChooseInstall(const char16_t *installedPath, bool uninstall);
// Tests: answer in place of the window (null: the real chooser).
using DownloadChooseProc = uint32_t (*)(const char16_t *installedPath, bool uninstall);
void DownloadTestSetChooser(DownloadChooseProc proc);
