/*
 * Runs the update and first-install sequence and builds the windows shown during it.
 * DownloadSplashRun loops over the file client's state, moves through its phases, and hands each
 * pass's status to one CSplashDlg, which lets the logic of dlsplash.h decide and turns the changes
 * into controls taken from the layout tables. The error, repair and disc windows share a simpler
 * dialog that waits for a command. The platform and the file client are reached through
 * replaceable tables, and s_procs, when set, takes over the windows' public calls. A run that
 * completes leaves its window open until DownloadProgressDestroy.
 */
#include "download/dlwnd.h"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <memory>
#include <string>

#include "base/os/exe/errdump/eddeadlock.h"
#include "base/os/install/infolder.h"
#include "base/os/install/ininstall.h"
#include "base/os/osdialog.h"
#include "base/os/osshell.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtltime.h"
#include "const/consttext.h"
#include "const/constview.h"
#include "download/dlapi.h"
#include "download/dlarchive.h"
#include "engine/event/evtapi.h"

namespace {

constexpr unsigned WND_WIDTH = 512, WND_HEIGHT = 360;
constexpr uint32_t PASS_SLEEP_MS = 10;
// A file server can be reached and then stop sending (a file it never sends,
// the rest of a cut packet). With no progress of the file client for this
// long the update fails as it does when no file server can be reached.
constexpr uint32_t DOWNLOAD_STALL_MS = 60000;
constexpr unsigned PATH_CHARS = 520;
const char16_t *const TITLE = u"Kestrune";

constexpr uint32_t GREY = 0xFF464646;
constexpr uint32_t LIGHT = 0xFFE0E0E0;
constexpr uint32_t FACE = 0xFFD4D0C8;
constexpr uint32_t BLACK = 0xFF000000;
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t PANEL = 0xF0804040;
constexpr int32_t LOGO = DOWNLOAD_PIC_LOGO;
constexpr uint32_t DEFAULT = DLGCTL_DEFAULT;

// In the layout tables each row gives the kind, the id, the rectangle as left, top, right and
// bottom, two colours, flags, and the text or picture. Id 0 marks controls that are never
// addressed later; the other ids are used by SetText, SetValue or OnCommand and must agree with
// them.
const DownloadCtlDef s_connecting[] = {
    {DOWNLOAD_CTL_TEXT, 0, {60, 298, 502, 326}, GREY, 0, DLGFMT_SIZE22, 15},
    {DOWNLOAD_CTL_BAR, 5, {80, 330, 404, 334}, GREY, 0, 0, DOWNLOAD_CTL_NO_TEXT},
};
// Added on top of the connecting layout once the shine begins, not in place of it, so the bar with
// id 5 stays.
const DownloadCtlDef s_shine[] = {
    {DOWNLOAD_CTL_PICTURE, 0, {415, 292, 495, 356}, 0, 0, 0, LOGO},
    {DOWNLOAD_CTL_SHINE, 1, {415, 292, 495, 356}, LIGHT, 0xFF6A6A6A, 0xFF404040, DOWNLOAD_CTL_NO_TEXT},
};
// Button 3 accepts the folder and goes to DownloadInstallCommand; button 2 opens the folder
// choice, which CInstallDlg handles itself.
const DownloadCtlDef s_folder[] = {
    {DOWNLOAD_CTL_PICTURE, 0, {415, 292, 495, 356}, 0, 0, 0, LOGO},
    {DOWNLOAD_CTL_SHADED, 0, {0, 214, 512, 298}, 0, 0, 0, DOWNLOAD_PIC_BAND},
    {DOWNLOAD_CTL_FILL, 0, {15, 230, 404, 254}, FACE, 0, 0, DOWNLOAD_CTL_NO_TEXT},
    {DOWNLOAD_CTL_FRAME, 0, {15, 230, 404, 254}, 0xFF404040, 0, 0, DOWNLOAD_CTL_NO_TEXT},
    {DOWNLOAD_CTL_FOLDER_ICON, 0, {22, 234, 38, 252}, 0, 0, 0, DOWNLOAD_CTL_NO_TEXT},
    {DOWNLOAD_CTL_TEXT, 0, {42, 234, 402, 252}, BLACK, 0, 0, DOWNLOAD_CTL_PATH},
    {DOWNLOAD_CTL_BUTTON, 3, {417, 258, 496, 282}, FACE, BLACK, DEFAULT, 13},
    {DOWNLOAD_CTL_BUTTON, 2, {417, 230, 496, 254}, FACE, BLACK, 0, 12},
};
const DownloadCtlDef s_downloading[] = {
    {DOWNLOAD_CTL_PICTURE, 0, {415, 292, 495, 356}, 0, 0, 0, LOGO},
    {DOWNLOAD_CTL_TEXT, 0, {60, 298, 502, 326}, GREY, 0, DLGFMT_SIZE22, 16},
    {DOWNLOAD_CTL_BAR, 5, {80, 330, 404, 334}, GREY, 0, 0, DOWNLOAD_CTL_NO_TEXT},
};
const DownloadCtlDef s_cannotConnect[] = {
    {DOWNLOAD_CTL_FILL, 0, {32, 158, 480, 294}, PANEL, 0, 0, DOWNLOAD_CTL_NO_TEXT},
    {DOWNLOAD_CTL_FRAME, 0, {32, 158, 480, 294}, BLACK, 0, 0, DOWNLOAD_CTL_NO_TEXT},
    {DOWNLOAD_CTL_TEXT, 0, {36, 162, 458, 290}, WHITE, 0, DLGFMT_WRAP | DLGFMT_BOLD, 8},
    {DOWNLOAD_CTL_BUTTON, 4, {388, 258, 468, 282}, FACE, BLACK, 0, 13},
};
const DownloadCtlDef s_cannotInstall[] = {
    {DOWNLOAD_CTL_PICTURE, 0, {415, 292, 495, 356}, 0, 0, 0, LOGO},
    {DOWNLOAD_CTL_FILL, 0, {32, 158, 480, 294}, PANEL, 0, 0, DOWNLOAD_CTL_NO_TEXT},
    {DOWNLOAD_CTL_FRAME, 0, {32, 158, 480, 294}, BLACK, 0, 0, DOWNLOAD_CTL_NO_TEXT},
    {DOWNLOAD_CTL_TEXT, 0, {36, 162, 458, 290}, WHITE, 0, DLGFMT_WRAP | DLGFMT_BOLD, 9},
    {DOWNLOAD_CTL_BUTTON, 4, {388, 258, 468, 282}, FACE, BLACK, 0, 13},
};
// Texts 3 and 4 share one rectangle and differ in their flags: 3 takes the phase line and 4 the
// files remaining.
const DownloadCtlDef s_progress[] = {
    {DOWNLOAD_CTL_TEXT, 3, {28, 234, 484, 254}, LIGHT, 0, DLGFMT_BOLD, 14},
    {DOWNLOAD_CTL_TEXT, 4, {28, 234, 484, 254}, LIGHT, 0, DLGFMT_BOLD | 0x2, DOWNLOAD_CTL_NO_TEXT},
    {DOWNLOAD_CTL_PERCENT, 2, {28, 254, 484, 278}, GREY, LIGHT, 0, DOWNLOAD_CTL_NO_TEXT},
};
// The panel's text is the failure's (cannot connect, or cannot store).
const DownloadCtlDef s_failurePanel[] = {
    {DOWNLOAD_CTL_FILL, 0, {20, 180, 492, 340}, 0xC0C02040, 0, 0, DOWNLOAD_CTL_NO_TEXT},
    {DOWNLOAD_CTL_FRAME, 0, {20, 180, 492, 340}, 0xFFC02040, 0, 0, DOWNLOAD_CTL_NO_TEXT},
    {DOWNLOAD_CTL_TEXT, 0, {24, 184, 470, 334}, 0xFFFFFFE0, 0, DLGFMT_WRAP | DLGFMT_BOLD, DOWNLOAD_CTL_MESSAGE},
    {DOWNLOAD_CTL_BUTTON, 6, {400, 308, 484, 332}, 0xE0E0E0C0, 0x20202020, DEFAULT, 13},
};
const DownloadCtlDef s_repair[] = {
    {DOWNLOAD_CTL_TEXT, 0, {80, 298, 404, 326}, GREY, 0, DLGFMT_SIZE22, 7},
    {DOWNLOAD_CTL_BAR, 1, {80, 330, 404, 334}, GREY, 0, 0, DOWNLOAD_CTL_NO_TEXT},
};
const DownloadCtlDef s_disc[] = {
    {DOWNLOAD_CTL_TEXT, 0, {28, 234, 484, 254}, LIGHT, 0, DLGFMT_BOLD, 24},
    {DOWNLOAD_CTL_PERCENT, 2, {28, 254, 484, 278}, GREY, LIGHT, 0, DOWNLOAD_CTL_NO_TEXT},
    {DOWNLOAD_CTL_TEXT, 0, {56, 310, 484, 350}, LIGHT, 0, DLGFMT_WRAP | DLGFMT_BOLD, 26},
};
// Laid over the disc window while it asks for a disc. Its button has id 1, the command
// DownloadAskDisc waits for.
const DownloadCtlDef s_discPrompt[] = {
    {DOWNLOAD_CTL_PATTERN, 0, {0, 230, 512, 360}, 0xFF737373, 0xFF7D7D7D, 0, DOWNLOAD_CTL_NO_TEXT},
    {DOWNLOAD_CTL_TEXT, 0, {28, 250, 484, 300}, LIGHT, 0, DLGFMT_SIZE22 | DLGFMT_WRAP, DOWNLOAD_CTL_MESSAGE},
    {DOWNLOAD_CTL_BUTTON, 1, {350, 308, 484, 332}, GREY, LIGHT, DEFAULT, 13},
};
const DownloadCtlDef s_error[] = {
    {DOWNLOAD_CTL_FILL, 0, {32, 158, 480, 294}, PANEL, 0, 0, DOWNLOAD_CTL_NO_TEXT},
    {DOWNLOAD_CTL_FRAME, 0, {32, 158, 480, 294}, BLACK, 0, 0, DOWNLOAD_CTL_NO_TEXT},
    {DOWNLOAD_CTL_TEXT, 0, {36, 162, 476, 290}, WHITE, 0, DLGFMT_WRAP | DLGFMT_BOLD, DOWNLOAD_CTL_MESSAGE},
    {DOWNLOAD_CTL_BUTTON, 1, {388, 258, 468, 282}, FACE, BLACK, 0, 13},
};

struct LayoutRef {
    const DownloadCtlDef *defs;
    size_t count;
};
// Indexed by the DOWNLOAD_LAYOUT_ constants, so the rows must keep their order. A constant added
// without a row here would compile and leave a null table with count 0.
const LayoutRef s_layouts[DOWNLOAD_LAYOUT_COUNT] = {
    {s_connecting, std::size(s_connecting)},       {s_shine, std::size(s_shine)},
    {s_folder, std::size(s_folder)},               {s_downloading, std::size(s_downloading)},
    {s_cannotConnect, std::size(s_cannotConnect)}, {s_cannotInstall, std::size(s_cannotInstall)},
    {s_progress, std::size(s_progress)},           {s_failurePanel, std::size(s_failurePanel)},
    {s_repair, std::size(s_repair)},               {s_disc, std::size(s_disc)},
    {s_discPrompt, std::size(s_discPrompt)},       {s_error, std::size(s_error)},
};

// ---- platform and file client

bool AdminCheck() { return InstallCheckAdmin(); }
// Only whether a path is stored matters here; the path itself is dropped.
bool PathKnown() {
    char16_t path[PATH_CHARS];
    return InstallGetPath(PATH_CHARS, path);
}
bool PrepareFolder(unsigned chars, char16_t *folder) { return InstallCheckFolder(chars, folder) != 0; }
bool ChooseFolder(unsigned chars, char16_t *folder) { return InstallChooseFolder(chars, folder) != 0; }
// Really opens the file for writing, which creates it or empties an existing one, and leaves it
// behind. A failed open without an errno becomes EIO, so 0 can only mean success.
int ProbeWrite(const char16_t *path) {
    FILE *f = fopen(OsShellToUtf8(path).c_str(), "wb");
    if (!f)
        return errno ? errno : EIO;
    fclose(f);
    return 0;
}

const DownloadSplashPlatform s_realPlatform = {
    AdminCheck, InstallGetDefaultFolder, PathKnown, PrepareFolder, ChooseFolder, ProbeWrite, TimeGetMs,
};
const DownloadSplashFileClient s_realFc = {
    FcArchivePump, FcGetProgramState, FcGetProgress, FcRequestProgramFile, FcRequestFiles, FcGetTaskState,
};
const DownloadSplashPlatform *s_platform = &s_realPlatform;
const DownloadSplashFileClient *s_fc = &s_realFc;
// Null selects the windows built in this code.
const DownloadWindowProcs *s_procs;

// Shared by the folder screen, the folder check and the program target. It has to be static
// because the prepare callback is a plain function pointer and cannot carry it along.
char16_t s_installFolder[PATH_CHARS];

// ---- the two windows of the update sequence

class CSplashDlg : public CDownloadDlg {
public:
    // False once the sequence must end.
    virtual bool Tick(uint32_t fcState, const DownloadStatus &status, uint32_t progress) = 0;
    virtual bool Ready() const = 0;
    virtual void ShowCannotInstall() {}

protected:
    // Starts again from an empty dialog, so values and texts set before are lost and the caller
    // must set them anew.
    void Screen(uint32_t layout, const char *message = nullptr) {
        RemoveAll();
        AddBackdrop();
        AddLayout(s_layouts[layout].defs, s_layouts[layout].count, s_installFolder, message);
    }
    // One pump pass; with no window at all (no display) the loop goes on.
    bool PumpPass(bool wait) {
        if (!m_created)
            return true;
        // The window is checked after the pump, because handling the messages may be what closes
        // it.
        return DownloadDlgPump(wait) && HasWindow();
    }
};

class CProgressDlg : public CSplashDlg {
public:
    bool Tick(uint32_t fcState, const DownloadStatus &status, uint32_t) override {
        // State 0 lasts only until the first DownloadProgressTick below, so the layout is built
        // once.
        if (m_wnd.state == 0) {
            Screen(DOWNLOAD_LAYOUT_PROGRESS);
            Repaint();
        }
        // Taken before the tick so that a newly accepted status shows as a changed code. The code
        // alone is not enough for the first status: it could equal the zero the view starts with,
        // which is why shownOnce is kept too.
        uint32_t lastCode = m_wnd.view.lastCode;
        bool shown = m_wnd.view.shownOnce;
        DownloadProgressTick(&m_wnd, fcState, status, s_platform->nowMs());
        if (!shown || m_wnd.view.lastCode != lastCode) {
            SetText(3, m_wnd.view.line);
            SetText(4, m_wnd.view.files);
            SetValue(2, m_wnd.view.percent);
        }
        // The failure flag stays set on later ticks; m_panel keeps the panel from being added
        // again on each of them.
        if (m_wnd.failurePanel && !m_panel) {
            m_panel = true;
            const LayoutRef &l = s_layouts[DOWNLOAD_LAYOUT_FAILURE_PANEL];
            AddLayout(l.defs, l.count, nullptr, ConstTextEmbGet(m_wnd.failureText));
        }
        // With no window nobody can answer the failure panel: it counts as
        // answered.
        if (m_wnd.failurePanel && !m_created)
            return false;
        bool more = PumpPass(false);
        return more && m_wnd.state != 3;
    }
    bool Ready() const override { return m_wnd.state == 1; }
    void OnCommand(uint32_t id) override { DownloadProgressCommand(&m_wnd, id); }

    DownloadProgressWnd m_wnd{};
    bool m_panel = false;
};

class CInstallDlg : public CSplashDlg {
public:
    bool Tick(uint32_t fcState, const DownloadStatus &, uint32_t progress) override {
        // Remembers what is on display before the logic runs, so that only real changes rebuild
        // the screen or move the bar.
        uint32_t screen = m_wnd.screen;
        uint32_t bar = m_wnd.bar;
        bool shine = m_wnd.anim.shineStart != 0;
        if (m_wnd.state == 2 && !m_created)
            DownloadInstallCommand(&m_wnd, 3);  // nobody to ask: the folder stands
        // The lambda captures nothing and so converts to the plain function pointer the logic
        // expects.
        DownloadInstallTick(&m_wnd, fcState, progress, s_platform->nowMs(), s_platform->installPathKnown(),
                            [] { return s_platform->prepareFolder(PATH_CHARS, s_installFolder); });
        if (m_wnd.screen != screen)
            ShowScreen();
        if (m_wnd.screen == DOWNLOAD_SCREEN_CONNECTING) {
            // True only on the tick where the shine begins, so its controls are added once; later
            // ticks just move it.
            if (m_wnd.anim.shineStart && !shine) {
                const LayoutRef &l = s_layouts[DOWNLOAD_LAYOUT_SHINE];
                AddLayout(l.defs, l.count);
            }
            if (m_wnd.anim.shineStart) {
                SetValue(1, m_wnd.anim.shinePos ? m_wnd.anim.shinePos : 1);
                Repaint();
            }
        }
        if (HasBar() && (m_wnd.bar != bar || m_wnd.screen != screen)) {
            SetValue(5, m_wnd.bar);
            Repaint();
        }
        // With no window nobody can answer a failure screen.
        if (m_wnd.state == 5 && !m_created)
            return false;
        // The folder screen has nothing to animate and may wait for the player's next input. The
        // other states must keep turning, as the transfer and the bar depend on further passes.
        bool more = PumpPass(m_wnd.state == 2);
        return more && m_wnd.state != 7;
    }
    bool Ready() const override { return m_wnd.state == 4; }
    // Sets the failed state directly, as the failure comes from writing the program and not from
    // the file client. The run then goes on until button 4 closes the window; with no window the
    // next Tick ends it.
    void ShowCannotInstall() override {
        m_wnd.screen = DOWNLOAD_SCREEN_CANNOT_INSTALL;
        m_wnd.state = 5;
        ShowScreen();
    }
    void OnCommand(uint32_t id) override {
        if (id == 2) {
            // The choice works on a copy, so a cancelled dialog leaves the current folder as it
            // was. An accepted one must also be passed on as the program target, which until then
            // still names the earlier folder, and the screen is rebuilt to show the new path.
            char16_t folder[PATH_CHARS];
            OsShellCopy16(folder, PATH_CHARS, s_installFolder);
            if (s_platform->chooseFolder(PATH_CHARS, folder)) {
                OsShellCopy16(s_installFolder, PATH_CHARS, folder);
                DownloadSetProgramTarget(true, s_installFolder);
                ShowScreen();
            }
            return;
        }
        uint32_t screen = m_wnd.screen;
        DownloadInstallCommand(&m_wnd, id);
        if (m_wnd.screen != screen)
            ShowScreen();
    }

    DownloadInstallWnd m_wnd{};

private:
    bool HasBar() const {
        return m_wnd.screen == DOWNLOAD_SCREEN_CONNECTING || m_wnd.screen == DOWNLOAD_SCREEN_DOWNLOADING;
    }
    void ShowScreen() {
        // Indexed by the DOWNLOAD_SCREEN_ values: screen 4, for example, picks the cannot-connect
        // layout. Screen 0 has no layout of its own and uses the connecting one. A new screen
        // needs an entry at its own position.
        static const uint32_t LAYOUT_OF_SCREEN[] = {
            DOWNLOAD_LAYOUT_CONNECTING,     DOWNLOAD_LAYOUT_CONNECTING,     DOWNLOAD_LAYOUT_FOLDER,
            DOWNLOAD_LAYOUT_DOWNLOADING,    DOWNLOAD_LAYOUT_CANNOT_CONNECT, DOWNLOAD_LAYOUT_CANNOT_INSTALL,
        };
        Screen(LAYOUT_OF_SCREEN[m_wnd.screen]);
        // Screen removed the old bar along with everything else, so its value is put back here.
        if (HasBar())
            SetValue(5, m_wnd.bar);
        Repaint();
    }
};

std::unique_ptr<CSplashDlg> s_dlg;
// Points at string literals only, so the text stays valid for as long as the caller keeps it.
const char *s_failure = "";

// Why the update sequence returned false, for the start-up's message.
bool Fail(const char *why) {
    s_failure = why;
    LogMsgA(1, "Update: %s", why);
    return false;
}

// The file client's state, read again when the transfer says it moved on
// while this read still said it had not.
template <typename Read>
uint32_t ReadState(Read read) {
    uint32_t state = read();
    FcProgress p{};
    // The states are compared by order: below FILECLI_STATE_DONE the work is still under way,
    // above it the work has failed. The second read happens at most once.
    if (state < FILECLI_STATE_DONE && s_fc->progress(&p) > FILECLI_STATE_CONNECTED)
        state = read();
    return state;
}

// The program is out of date: make sure its folder takes the new one.
bool ProbeProgramFolder() {
    char16_t dir[PATH_CHARS], joined[PATH_CHARS], path[PATH_CHARS];
    PathGetProgramDir(dir, PATH_CHARS);
    PathJoin(joined, dir, ProgramGetShortName(), PATH_CHARS);
    const char16_t *const EXTENSIONS[] = {u".tmp", u".000"};
    // Tries name.tmp first and stops at the first file that can be written, opening it to
    // everyone. Only a refused access without administrator rights makes the probe fail; after
    // other errors the next extension is tried, and the result stays true even if none could be
    // written.
    for (const char16_t *ext : EXTENSIONS) {
        PathSetExt(path, joined, ext, PATH_CHARS);
        int error = s_platform->probeWrite(path);
        if (!error) {
            OsFileOpenToEveryone(path);
            break;
        }
        if (error == EACCES && !s_platform->checkAdmin())
            return false;
    }
    return true;
}

// The run goes from the version to the program when installing or when the program differs, and
// otherwise straight to the base data. PHASE_BASE_DATA lasts only until the files are requested,
// and PHASE_BASE_WAIT until they have arrived. The order is no ranking: the loop names the phases
// it means.
enum : uint32_t {
    PHASE_VERSION = 0,
    PHASE_PROGRAM = 1,
    PHASE_PROGRAM_READY = 2,
    PHASE_BASE_DATA = 3,
    PHASE_BASE_WAIT = 4,
    PHASE_DONE = 5,
    PHASE_FAILED = 6,
};

}  // namespace

const DownloadCtlDef *DownloadLayoutGet(uint32_t layout, size_t *count) {
    ASSERTMSG(layout < DOWNLOAD_LAYOUT_COUNT, "layout");
    *count = s_layouts[layout].count;
    return s_layouts[layout].defs;
}

bool DownloadSplashRun(bool installMode, bool imageFlag, bool discFlag, uint32_t installerArg) {
    if (s_procs)
        return s_procs->splashRun(installMode, imageFlag, discFlag, installerArg);
    s_failure = "";
    if (installMode && !s_platform->checkAdmin())
        return Fail("the install folder cannot be written");
    // Must come before the program target is set and before a window is built, since both use this
    // folder.
    s_platform->defaultFolder(PATH_CHARS, s_installFolder);
    DownloadSetProgramTarget(installMode, s_installFolder);
    uint32_t phase = PHASE_VERSION;
    uint32_t programFileId = 0, programTask = 0, baseTask = 0;
    bool programAsked = false, baseAsked = false;
    uint32_t failedState = 0;
    // The transfer's figures at the last progress, and when that was. A
    // connection that comes and goes moves no figure: a server whose bytes
    // are refused at every connect makes no progress either.
    FcProgress lastProgress{};
    // Matches no phase, so the first pass counts as a change and starts the stall clock.
    uint32_t lastPhase = ~0u;
    uint32_t lastChangeMs = s_platform->nowMs();
    bool stalled = false;
    for (;;) {
        // The update runs inside one context run for as long as it takes:
        // each pass of its window tells the hang watch it still turns.
        ErrHangWatchAlive();
        if (EventIsQuitting()) {
            // The window is taken down before returning, as nothing will pump it once the client
            // quits.
            DownloadProgressDestroy();
            return Fail("the client was asked to quit");
        }
        uint32_t state = 0;
        if (phase == PHASE_VERSION) {
            s_fc->pump();
            state = ReadState([&] { return s_fc->programState(&programFileId); });
            if (state > FILECLI_STATE_DONE) {
                phase = PHASE_FAILED;
            } else if (state == FILECLI_STATE_DONE) {
                // The program file the server names is compared with the one recorded in this
                // program's manifest; a difference means that this program is out of date.
                bool differs = programFileId != ConstManifestGetExtraFileId();
                if (differs && !ProbeProgramFolder())
                    return Fail("the program folder cannot be written");
                phase = (installMode || differs) ? PHASE_PROGRAM : PHASE_BASE_DATA;
            }
        }
        // Starts a new chain instead of an else, so a version settled just above leads to its
        // request in the same pass.
        if (phase == PHASE_PROGRAM) {
            // A flag, not the task number, tells whether the request was made, so no task number
            // needs a special meaning.
            if (!programAsked) {
                programTask = s_fc->requestProgram();
                programAsked = true;
            }
            state = ReadState([&] { return s_fc->taskState(programTask); });
            phase = state == FILECLI_STATE_DONE ? PHASE_PROGRAM_READY : state < FILECLI_STATE_DONE ? PHASE_PROGRAM
                                                                                                  : PHASE_FAILED;
        } else if (phase == PHASE_BASE_DATA || phase == PHASE_BASE_WAIT) {
            if (!baseAsked) {
                if (discFlag || installMode) {
                    // The disc window takes the place of the progress window. The check for s_dlg
                    // further down creates a new one in this same pass.
                    DownloadProgressDestroy();
                    if (!DownloadInstallFromDiscs())
                        return Fail("the install from discs did not finish");
                }
                uint32_t count = 0;
                const uint32_t *ids = ConstManifestGet(0, &count);
                baseTask = s_fc->requestFiles(ids, count, 2 | (imageFlag ? FILECLI_REQUEST_ALL : 0));
                baseAsked = true;
            }
            state = ReadState([&] { return s_fc->taskState(baseTask); });
            phase = state == FILECLI_STATE_DONE ? PHASE_DONE : state < FILECLI_STATE_DONE ? PHASE_BASE_WAIT
                                                                                          : PHASE_FAILED;
        }

        // The state is read only while a phase is at work and starts at 0 in every pass. The
        // failing one is kept here because the window may be closed, and the message chosen, many
        // passes later.
        if (phase == PHASE_FAILED && !failedState) {
            failedState = state;
            LogMsgA(1, "Update: the file client failed with state %u", state);
        }
        // Created only after the phase work, so a run that fails its folder probe on the first
        // pass never shows a window. It also brings the window back after the discs.
        if (!s_dlg) {
            if (installMode)
                s_dlg = std::make_unique<CInstallDlg>();
            else
                s_dlg = std::make_unique<CProgressDlg>();
            s_dlg->Create(TITLE, WND_WIDTH, WND_HEIGHT, true);
            DownloadTrackBegin(false, false);
        }
        FcProgress progressRecord{};
        uint32_t fcState = s_fc->progress(&progressRecord);
        // The time since the last change is an unsigned difference and survives the clock's wrap:
        // 0x100 minus 0xFFFFFF00 gives 512 ms.
        const uint32_t nowMs = s_platform->nowMs();
        progressRecord.waiting = 0;  // a count of queued requests, not of work done
        // A new phase counts as progress too, so the time spent copying from discs is not held
        // against the server. The check leaves out the phases that do not wait for data;
        // PHASE_PROGRAM_READY in particular may last as long as the player takes to choose a
        // folder.
        if (phase != lastPhase || memcmp(&progressRecord, &lastProgress, sizeof(FcProgress))) {
            lastPhase = phase;
            lastProgress = progressRecord;
            lastChangeMs = nowMs;
        } else if (!stalled && phase != PHASE_PROGRAM_READY && phase != PHASE_DONE && phase != PHASE_FAILED &&
                   nowMs - lastChangeMs >= DOWNLOAD_STALL_MS) {
            stalled = true;
            LogMsgA(1, "Update: the file client made no progress for %u s (phase %u, state %u)",
                    DOWNLOAD_STALL_MS / 1000, phase, fcState);
        }
        // Repeated on every pass after the stall, because fcState is read afresh each time and may
        // still say connected. Giving the dialog FILECLI_STATE_NO_SERVER makes it show the same
        // failure as an unreachable server.
        if (stalled) {
            phase = PHASE_FAILED;
            failedState = fcState = FILECLI_STATE_NO_SERVER;
        }
        DownloadStatus status{};
        uint32_t progress = 0;
        DownloadGetStatus(&status, &progress);
        // A stall also sets failedState, so it has to be tested before the general server message
        // or its own text would never appear.
        if (!s_dlg->Tick(fcState, status, progress)) {
            DownloadProgressDestroy();
            return Fail(failedState == FILECLI_STATE_WRITE_FAILURE ? "the data archive could not be written"
                        : stalled ? "the file server stopped sending data (no progress within 60 s)"
                        : failedState || fcState > FILECLI_STATE_DONE
                            ? "no file server could be reached (File1.kestrune.example and the other file server "
                              "names; map a name to an address with KS_HOSTS=name=address)"
                            : "the update window was closed");
        }
        // A finished program download still waits for the dialog: the install window is ready only
        // in state 4, after the folder was chosen and prepared, and the progress window in state
        // 1.
        if (phase == PHASE_PROGRAM_READY && s_dlg->Ready()) {
            if (DownloadWriteProgramAndRun(programFileId, installerArg) || !installMode)
                return Fail("a new program was written and started in its place");  // it takes over
            s_dlg->ShowCannotInstall();
            phase = PHASE_FAILED;
        }
        if (phase == PHASE_DONE) {
            s_dlg->Repaint();
            LogMsgA(1, "Update: the data is up to date (%u bytes received)", progressRecord.totalBytes);
            // With imageFlag set the run returns false although the data is complete. That is not
            // a failure, and DownloadGetFailure then gives an empty text.
            return !imageFlag;
        }
        DownloadDlgSleep(PASS_SLEEP_MS);
    }
}

// Describes the latest run only, as each run that uses these windows clears it at its start.
const char *DownloadGetFailure() {
    return s_failure;
}

bool DownloadProgressIsOpen() {
    if (s_procs)
        return s_procs->progressIsOpen();
    return s_dlg != nullptr;
}

void DownloadProgressDestroy() {
    if (s_procs)
        return s_procs->progressDestroy();
    if (!s_dlg)
        return;
    s_dlg->Destroy();
    s_dlg.reset();
}

CDownloadDlg *DownloadTestGetProgressDlg() { return s_dlg.get(); }

// ---- the error window

namespace {

// Waits for one command, or for a newly arrived device if m_deviceEnds is set. The handlers only
// raise m_done; RunUntilDone notices it after the pump returns.
class CCommandDlg : public CDownloadDlg {
public:
    void OnCommand(uint32_t id) override {
        if (id == m_awaited)
            m_done = true;
    }
    void OnDeviceArrived() override {
        if (m_deviceEnds)
            m_done = true;
    }
    // Non-blocking passes until the command came or the window went.
    bool RunUntilDone() {
        // Cleared first because the disc window is used for several questions, and a command from
        // before this one must not answer it.
        m_done = false;
        while (!m_done) {
            // Tested before m_done, so a window closed in the same pass as the command counts as
            // closed.
            if (!DownloadDlgPump(false) || !HasWindow())
                return false;
            if (!m_done)
                DownloadDlgSleep(PASS_SLEEP_MS);
        }
        return true;
    }
    uint32_t m_awaited = 1;
    bool m_deviceEnds = false;
    bool m_done = false;
};

std::unique_ptr<CCommandDlg> s_repairDlg;
std::unique_ptr<CCommandDlg> s_discDlg;

// Also used to take the disc prompt away again, by rebuilding the window without it. The
// percentage is not carried over and shows again with the next DownloadDiscWindowSetPercent.
void BuildDisc(CDownloadDlg *dlg) {
    dlg->RemoveAll();
    dlg->AddBackdrop();
    dlg->AddLayout(s_disc, std::size(s_disc));
}

}  // namespace

std::string DownloadErrorLine(const char *message) {
    // "Title\n\nReason" becomes "Title: Reason"; other line feeds become blanks.
    std::string line;
    for (const char *p = message ? message : ""; *p; ++p) {
        // Only the first blank line is turned into the colon: "A\n\nB\nC" gives "A: B C". If the
        // text already holds ": ", each of the line feeds becomes a blank instead.
        if (p[0] == '\n' && p[1] == '\n' && line.find(": ") == std::string::npos) {
            line += ": ";
            ++p;
        } else {
            line += *p == '\n' ? ' ' : *p;
        }
    }
    return line;
}

void DownloadShowError(const char *message) {
    // Said first where a player starting from a terminal reads it, before
    // anything can block on a window.
    fprintf(stderr, "Kestrune: %s\n", DownloadErrorLine(message).c_str());
    fflush(stderr);
    if (s_procs)
        return s_procs->showError(message);
    LogMsgA(3, "Download: %s", message ? message : "");
    CCommandDlg dlg;
    // With no display the message has already gone to the terminal and the log, so the function
    // returns without waiting for anyone.
    if (!dlg.Create(TITLE, WND_WIDTH, WND_HEIGHT, false))
        return;
    dlg.AddBackdrop();
    dlg.AddLayout(s_error, std::size(s_error), nullptr, message);
    dlg.RunUntilDone();
    dlg.Destroy();
}

// ---- the repair window

void DownloadRepairShow(uint32_t bar) {
    if (s_procs)
        return s_procs->repairShow(bar);
    // The first call builds the window and later ones only move its bar. Since there is no loop
    // here, the window handles its messages only as often as the caller reports progress.
    if (!s_repairDlg) {
        s_repairDlg = std::make_unique<CCommandDlg>();
        s_repairDlg->Create(TITLE, WND_WIDTH, WND_HEIGHT, false);
        s_repairDlg->AddBackdrop();
        s_repairDlg->AddLayout(s_repair, std::size(s_repair));
    }
    s_repairDlg->SetValue(1, bar);
    if (s_repairDlg->HasWindow())
        DownloadDlgPump(false);
}

void DownloadRepairClose() {
    if (s_procs)
        return s_procs->repairClose();
    if (!s_repairDlg)
        return;
    s_repairDlg->Destroy();
    s_repairDlg.reset();
}

// ---- the disc install window

void DownloadDiscWindowOpen() {
    if (s_procs)
        return s_procs->discOpen();
    if (s_discDlg)
        return;
    // The object is kept even if no window could be created; the pump then lets the copy go on,
    // while DownloadAskDisc answers false.
    s_discDlg = std::make_unique<CCommandDlg>();
    s_discDlg->Create(TITLE, WND_WIDTH, WND_HEIGHT, true);
    BuildDisc(s_discDlg.get());
}

void DownloadDiscWindowClose() {
    if (s_procs)
        return s_procs->discClose();
    if (!s_discDlg)
        return;
    s_discDlg->Destroy();
    s_discDlg.reset();
}

void DownloadDiscWindowSetPercent(uint32_t percent) {
    if (s_procs)
        return s_procs->discPercent(percent);
    if (s_discDlg)
        s_discDlg->SetValue(2, percent);
}

bool DownloadDiscWindowPump() {
    if (s_procs)
        return s_procs->discPump();
    if (!s_discDlg || !s_discDlg->m_created)
        return true;  // nothing shown: the copy goes on
    // False once the window was closed, which tells the copy to stop.
    return DownloadDlgPump(false) && s_discDlg->HasWindow();
}

bool DownloadAskDisc(uint32_t disc) {
    if (s_procs)
        return s_procs->askDisc(disc);
    if (!s_discDlg || !s_discDlg->HasWindow())
        return false;  // nobody can swap discs
    char text[128];
    // The built-in text serves as the format and must hold one conversion that fits an unsigned
    // number. A result longer than 127 characters is cut.
    snprintf(text, sizeof(text), ConstTextEmbGet(25), disc);
    s_discDlg->AddLayout(s_discPrompt, std::size(s_discPrompt), nullptr, text);
    s_discDlg->m_awaited = 1;
    // Inserting a disc answers the prompt as well as the button does. This is switched off again
    // afterwards because the same dialog goes on to show the copy.
    s_discDlg->m_deviceEnds = true;
    bool answered = s_discDlg->RunUntilDone();
    s_discDlg->m_deviceEnds = false;
    // Removes the prompt while its text buffer still exists, whether or not the player answered.
    BuildDisc(s_discDlg.get());
    return answered;
}

// ---- tests

void DownloadTestSetSplashFileClient(const DownloadSplashFileClient *client) {
    // Null goes back to the real file client, so a test can undo its replacement without knowing
    // it.
    s_fc = client ? client : &s_realFc;
}

void DownloadTestSetSplashPlatform(const DownloadSplashPlatform *platform) {
    s_platform = platform ? platform : &s_realPlatform;
}

void DownloadTestSetWindows(const DownloadWindowProcs *procs) { s_procs = procs; }
