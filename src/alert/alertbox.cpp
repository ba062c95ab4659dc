/*
 * Builds a modal window with a message, a help link and either one button or a Yes and No pair,
 * then pumps messages itself until the box is answered or gone. Each public call puts a dialog on
 * the stack, sets its fields and calls Run; OnCommand records the answer during the pumping, and
 * AlertAsk reads it once Run returns. The minimise callback is shared by all boxes and stays set
 * between calls.
 */
#include "alert/alertbox.h"

#include <string>

#include "base/os/osshell.h"
#include "base/services/url.h"
#include "const/consttext.h"
#include "download/dldlg.h"

namespace {

constexpr unsigned ALERT_WIDTH = 600, ALERT_HEIGHT = 200;
constexpr uint32_t FACE = 0xFFECE9D8;
constexpr uint32_t BLACK = 0xFF000000;
constexpr uint32_t LINK_NORMAL = 0xFF003399, LINK_HOT = 0xFFFF3300;
constexpr uint32_t DEFAULT_HOVER = DLGCTL_DEFAULT | DLGCTL_HOVER;

enum : uint32_t { CMD_LINK = 1, CMD_YES = 2, CMD_NO = 3 };

void (*s_minimize)();

class CAlertDlg : public CDownloadDlg {
public:
    void OnCommand(uint32_t id) override {
        if (id == CMD_LINK) {
            if (s_minimize)
                s_minimize();
            UrlOpen(m_urlId);
            return;  // the box stays
        }
        // OK is sent as CMD_YES too, so a plain alert also ends here; CMD_NO counts only when
        // m_ask is set.
        if (id == CMD_YES || (id == CMD_NO && m_ask)) {
            m_yes = id == CMD_YES;
            m_done = true;
            CloseWindow();
        }
    }
    void Run(const char16_t *message, const char16_t *question) {
        std::u16string title = OsShellFromUtf8(ConstTextEmbGet(52));
        // Without a window m_yes keeps its initial false, so AlertAsk answers as if No had been
        // chosen.
        if (!Create(title.c_str(), ALERT_WIDTH, ALERT_HEIGHT, false))
            return;
        char url[1024];
        UrlGet(m_urlId, sizeof(url), url);
        const std::string text = message ? OsShellToUtf8(message) : std::string();
        Add({DOWNLOAD_CTL_FILL, 0, {0, 0, 600, 200}, FACE, 0, 0, DOWNLOAD_CTL_NO_TEXT}, nullptr);
        if (!m_ask) {
            Add({DOWNLOAD_CTL_TEXT, 0, {16, 16, 584, 128}, BLACK, 0, DLGFMT_WRAP, DOWNLOAD_CTL_MESSAGE}, text.c_str());
            // (600 - 76) / 2 = 262 centres this 76-wide button; the Yes and No pair below leaves a
            // gap of 8 around the same middle, x = 300.
            Add({DOWNLOAD_CTL_BUTTON, CMD_YES, {262, 167, 338, 190}, FACE, BLACK, DEFAULT_HOVER, 55}, nullptr);
            Add({DOWNLOAD_CTL_ALERT_LINK, CMD_LINK, {16, 128, 584, 144}, LINK_NORMAL, LINK_HOT, 0, DOWNLOAD_CTL_MESSAGE},
                url);
        } else {
            const std::string ask = question ? OsShellToUtf8(question) : std::string();
            Add({DOWNLOAD_CTL_TEXT, 0, {16, 16, 584, 96}, BLACK, 0, DLGFMT_WRAP, DOWNLOAD_CTL_MESSAGE}, text.c_str());
            Add({DOWNLOAD_CTL_TEXT, 0, {16, 128, 584, 144}, BLACK, 0, DLGFMT_WRAP, DOWNLOAD_CTL_MESSAGE}, ask.c_str());
            Add({DOWNLOAD_CTL_BUTTON, CMD_YES, {220, 167, 296, 190}, FACE, BLACK, DEFAULT_HOVER, 53}, nullptr);
            Add({DOWNLOAD_CTL_BUTTON, CMD_NO, {304, 167, 380, 190}, FACE, BLACK, DLGCTL_HOVER, 54}, nullptr);
            Add({DOWNLOAD_CTL_ALERT_LINK, CMD_LINK, {16, 96, 584, 128}, LINK_NORMAL, LINK_HOT, 0, DOWNLOAD_CTL_MESSAGE},
                url);
        }
        SetFocusInitial();
        // A window that goes away without a button command ends the loop through HasWindow, with
        // m_yes still false.
        while (!m_done && DownloadDlgPump(true) && HasWindow()) {
        }
        Destroy();
    }

    uint32_t m_urlId = 0;
    bool m_ask = false;
    bool m_yes = false;
    bool m_done = false;
};

}  // namespace

void AlertShow(const char16_t *message, uint32_t urlId) {
    CAlertDlg dlg;
    dlg.m_urlId = urlId;
    dlg.Run(message, nullptr);
}

bool AlertAsk(const char16_t *message, const char16_t *question, uint32_t urlId) {
    CAlertDlg dlg;
    dlg.m_urlId = urlId;
    dlg.m_ask = true;
    dlg.Run(message, question);
    return dlg.m_yes;
}

void AlertSetMinimizeProc(void (*proc)()) { s_minimize = proc; }
