/*
 * Runs the update sequence and the module's modal, repair and disc windows against scripted
 * answers, then checks results, window texts, pixels and the order of requests. A test fills the
 * fixture's World, queues steps on a DownloadTestDialogs, then makes the call that opens the
 * window; the steps have to be queued first because the sequence and the modal windows return only
 * once they have ended. The function tables reach the World through a global pointer, so SetUp
 * must install both before a call and TearDown must undo them. Tests that loop over cases of the
 * update sequence start each round with a fresh World, so scripts and recorded calls do not leak
 * between rounds.
 */
#include "download/dlwnd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/os/exe/exefile.h"
#include "base/os/osdialog.h"
#include "base/os/osinput.h"
#include "base/os/osshell.h"
#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtlfile.h"
#include "const/consttext.h"
#include "const/constview.h"
#include "download/dlapi.h"
#include "download/dlarchive.h"
#include "download/testsupport/dltestdlg.h"

namespace {

using Lines = std::vector<std::string>;
// What requestProgram and requestFiles return. They must differ, because NextTaskState looks up
// its script by this number and the program and the base data need separate scripts.
constexpr uint32_t PROGRAM_TASK = 9, BASE_TASK = 10;
constexpr uint32_t NEW_PROGRAM = 0x5D112;  // not this build's

// What the file client and the platform answer, and what they were asked.
struct World {
    uint32_t programState = FILECLI_STATE_DONE;
    uint32_t programId = 0;
    // Answered by the progress function of both client tables, so the sequence and the request
    // tracking see the same connection state.
    uint32_t fcState = FILECLI_STATE_CONNECTED;
    std::map<uint32_t, std::vector<uint32_t>> taskStates;  // answered in turn, the last one repeated
    bool admin = true;
    bool pathKnown = true;
    // The errno for a probe of a ".tmp" file; probes with other extensions succeed.
    int tmpError = 0;
    bool installerOk = true;
    // Milliseconds. The platform table's clock adds 100 per read, while the request table's clock
    // reads it without moving it, so timeouts pass without real waiting.
    uint32_t now = 1000;
    // What was asked, in order; tests compare this list to prove which steps ran and which were
    // skipped.
    Lines calls;
};
// The tables hold plain function pointers, so their lambdas cannot capture the World and go
// through this pointer. It is valid from SetUp to the end of TearDown.
World *s_world;

uint32_t NextTaskState(uint32_t task) {
    // operator[] adds an empty script for a task that has none, and such a task then counts as
    // connected but unfinished.
    std::vector<uint32_t> &states = s_world->taskStates[task];
    if (states.empty())
        return FILECLI_STATE_CONNECTED;
    // The last state stays in the list: {CONNECTED, DONE} answers CONNECTED once and DONE from
    // then on, while a script ending in CONNECTED never finishes.
    uint32_t state = states.front();
    if (states.size() > 1)
        states.erase(states.begin());
    return state;
}

// Initialised by position, so the entries must keep the member order of DownloadSplashFileClient:
// pump, programState, progress, requestProgram, requestFiles, taskState.
const DownloadSplashFileClient s_fc = {
    [] { return true; },
    [](uint32_t *fileId) {
        *fileId = s_world->programId;
        return s_world->programState;
    },
    [](FcProgress *p) {
        *p = FcProgress{};
        return s_world->fcState;
    },
    [] {
        s_world->calls.push_back("program");
        return PROGRAM_TASK;
    },
    [](const uint32_t *, uint32_t count, uint32_t flags) {
        // Records whether there were ids, not how many, so the expectations hold when the list of
        // base files changes. "files 1 2" means a non-empty list with flags 2.
        s_world->calls.push_back("files " + std::to_string(count > 0) + " " + std::to_string(flags));
        return BASE_TASK;
    },
    NextTaskState,
};

// Shares NextTaskState with the table above, so a query through either one advances the same
// script.
const DownloadFileClient s_requests = {
    [](const uint32_t *, uint32_t, uint32_t) { return 1u; },
    [](uint32_t) {},
    NextTaskState,
    [](FcProgress *p) {
        *p = FcProgress{};
        return s_world->fcState;
    },
    [](uint32_t) {},
    [] { return true; },
    [] {},
    [](bool) {},
    [] { return s_world->now; },
    [](HArchive, uint32_t) {},
};

const DownloadSplashPlatform s_platform = {
    [] {
        s_world->calls.push_back("admin");
        return s_world->admin;
    },
    [](unsigned chars, char16_t *folder) { OsShellCopy16(folder, chars, u"/games/Kestrune"); },
    [] { return s_world->pathKnown; },
    [](unsigned, char16_t *folder) {
        s_world->calls.push_back("prepare " + OsShellToUtf8(folder));
        return true;
    },
    [](unsigned chars, char16_t *folder) {
        OsShellCopy16(folder, chars, u"/chosen");
        return true;
    },
    [](const char16_t *path) {
        std::string p = OsShellToUtf8(path);
        // The path must have at least four characters, or substr throws. Logging the extension
        // alone keeps the expected calls independent of the folder and file name.
        std::string ext = p.substr(p.size() - 4);
        s_world->calls.push_back("probe " + ext);
        return ext == ".tmp" ? s_world->tmpError : 0;
    },
    [] { return s_world->now += 100; },
};

// Serves both program runners; the leading word tells in the log which one was used. Nothing is
// started, and installerOk decides the outcome for both.
bool RunProgram(const char *how, const char16_t *path) {
    s_world->calls.push_back(std::string(how) + " " + OsShellToUtf8(path));
    return s_world->installerOk;
}

// A control of that kind and id is shown.
bool Shows(CDownloadDlg *dlg, DownloadCtlKind kind, uint32_t id) {
    // Controls and input ids are parallel: index i names the same control in both. The kind is
    // compared too, since ids are reused between screens, as with the bar 5 and the buttons.
    for (size_t i = 0; i < dlg->Count(); ++i)
        if (dlg->Ctl(i).kind == kind && dlg->Input().ids[i] == id)
            return true;
    return false;
}

bool ShowsText(CDownloadDlg *dlg, const std::string &text) {
    for (size_t i = 0; i < dlg->Count(); ++i)
        if (dlg->Ctl(i).text == text)
            return true;
    return false;
}

// Waits (one pass at a time) for a control, then clicks it.
DownloadTestStep ClickWhenShown(DownloadCtlKind kind, uint32_t id) {
    // A step that returns false is tried again on a later pass, which makes this a wait. kind and
    // id are captured by value because the step runs after this function has returned.
    return [kind, id](CDownloadDlg *dlg) {
        if (!Shows(dlg, kind, id))
            return false;
        return DownloadTestClickId(id)(dlg);
    };
}

class DownloadWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = World{};
        s_world = &world;
        // Named after the test, so tests do not share an archive folder; leftovers of an aborted
        // run are removed before use.
        root = ::testing::TempDir() + "/dlwnd_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        DownloadTestSetFileClient(&s_requests);
        DownloadTestSetSplashFileClient(&s_fc);
        DownloadTestSetSplashPlatform(&s_platform);
        DownloadTestSetArchivePath(OsShellFromUtf8((root + "/Ks.dat").c_str()).c_str());
        // Replaces starting a real program with a log entry, "install" or "patch" followed by the
        // path.
        DownloadTestSetProgramRunners([](const void *, uint32_t, const char16_t *path) { return RunProgram("install", path); },
                                      [](const void *, uint32_t, const char16_t *path) { return RunProgram("patch", path); });
    }
    // Runs after a failed ASSERT or a skip as well, so it closes windows a test may have left
    // open. s_world is cleared last, because the tables read through it until they are replaced.
    void TearDown() override {
        DownloadProgressDestroy();
        DownloadDiscWindowClose();
        DownloadRepairClose();
        DownloadTrackEnd();
        DownloadTestSetProgramRunners(nullptr, nullptr);
        DownloadTestResetArchive();
        DownloadTestSetArchivePath(nullptr);
        DownloadTestSetSplashPlatform(nullptr);
        DownloadTestSetSplashFileClient(nullptr);
        DownloadTestSetFileClient(nullptr);
        std::filesystem::remove_all(root);
        s_world = nullptr;
    }
    // Puts a seven-byte file into the archive under the id that the cases report as the current
    // program, so the sequence finds it there once its task is done. A failing ASSERT leaves this
    // helper but not the test that called it.
    void StoreProgram() {
        ASSERT_TRUE(DownloadArchiveOpen(true));
        ExeFileRec *opened = nullptr;
        ASSERT_TRUE(ExeFileWrite(FileGetArchiveObject(DownloadArchiveGetInterface()), NEW_PROGRAM, 0, "PROGRAM", 7, 0,
                                 &opened));
        // ExeFileWrite hands back an open record, which has to be closed here.
        ExeFileClose(&opened);
    }

    World world;
    std::string root;
};

TEST_F(DownloadWndTest, AnUpToDateProgramGoesStraightToTheBaseDataAndEndsWhenItIsComplete) {
    struct Case {
        bool imageFlag;
        const char *request;
        bool result;
    };
    // With the image flag the request's flags go from 2 to 66, which adds 64, and the sequence
    // returns false although the base data arrived completely.
    const Case cases[] = {{false, "files 1 2", true}, {true, "files 1 66", false}};
    for (const Case &c : cases) {
        world = World{};
        world.programId = ConstManifestGetExtraFileId();
        world.taskStates[BASE_TASK] = {FILECLI_STATE_CONNECTING, FILECLI_STATE_CONNECTED, FILECLI_STATE_CONNECTED,
                                       FILECLI_STATE_DONE};
        std::string shown;
        DownloadTestDialogs dialogs;
        // Without a video driver this test carries on: the result and the requests are checked
        // either way, and just the status text depends on a window.
        bool video = dialogs.Begin({[&](CDownloadDlg *dlg) {
            shown = dlg->Ctl(dlg->Find(3)).text;
            return true;
        }}, false);
        EXPECT_EQ(DownloadSplashRun(false, c.imageFlag, false, 0), c.result) << c.imageFlag;
        // The single entry also proves that an up-to-date program causes no admin check, no write
        // probe and no program request.
        EXPECT_EQ(world.calls, Lines({c.request})) << c.imageFlag;
        // The progress window stays open for the caller to close.
        EXPECT_TRUE(DownloadProgressIsOpen());
        if (video) {
            EXPECT_EQ(shown, "Loading");  // the status once everything is in
        }
        DownloadProgressDestroy();
        EXPECT_FALSE(DownloadProgressIsOpen());
        EXPECT_EQ(OsDialogRecordCount(), 0u);
    }
}

TEST_F(DownloadWndTest, InstallModeFetchesTheProgramAndStartsItOnlyOnceTheFolderIsPrepared) {
    StoreProgram();
    struct Case {
        bool installerOk;
        bool result;
    };
    // Both rounds return false: after a successful start the new program takes over, and after a
    // failed one there is nothing to go on with.
    for (const Case &c : {Case{true, false}, Case{false, false}}) {
        world = World{};
        world.programId = NEW_PROGRAM;
        world.pathKnown = false;
        world.installerOk = c.installerOk;
        world.taskStates[PROGRAM_TASK] = {FILECLI_STATE_CONNECTED, FILECLI_STATE_DONE};
        bool sawShine = false, sawCannotInstall = false;
        uint32_t barBeforeShine = 0;
        std::vector<DownloadTestStep> steps = {
            // The connecting bar grows, then the logo shines.
            [&](CDownloadDlg *dlg) {
                // Overwritten on each pass that shows the bar, so it ends with the last value
                // seen, which must be the full bar. The step finishes when the folder screen's OK
                // button, id 3, appears.
                if (Shows(dlg, DOWNLOAD_CTL_BAR, 5))
                    barBeforeShine = dlg->Ctl(dlg->Find(5)).values[0];
                sawShine |= Shows(dlg, DOWNLOAD_CTL_SHINE, 1);
                return Shows(dlg, DOWNLOAD_CTL_BUTTON, 3);
            },
            // Change... picks another folder, then OK takes it.
            ClickWhenShown(DOWNLOAD_CTL_BUTTON, 2),
            [&](CDownloadDlg *dlg) { return ShowsText(dlg, "/chosen") && DownloadTestClickId(3)(dlg); },
        };
        // A failed installer start brings up one more screen. Its text is checked first, then its
        // OK button has to be clicked or the sequence would keep waiting.
        if (!c.installerOk) {
            steps.push_back([&](CDownloadDlg *dlg) {
                sawCannotInstall = ShowsText(dlg, ConstTextEmbGet(9));
                return sawCannotInstall;
            });
            steps.push_back(ClickWhenShown(DOWNLOAD_CTL_BUTTON, 4));
        }
        DownloadTestDialogs dialogs;
        if (!dialogs.Begin(steps, false))
            GTEST_SKIP() << "no video driver";
        EXPECT_EQ(DownloadSplashRun(true, false, false, 0), c.result);
        // No steps left means every queued one succeeded, so the screens came in the expected
        // order.
        EXPECT_EQ(dialogs.Left(), 0u);
        EXPECT_TRUE(sawShine);
        EXPECT_EQ(barBeforeShine, DOWNLOAD_PROGRESS_DONE);
        // ASSERT rather than EXPECT, because the lines below index the list and a shorter one
        // would be read out of bounds.
        ASSERT_EQ(world.calls.size(), 5u) << c.installerOk;
        EXPECT_EQ(world.calls[0], "admin");
        EXPECT_EQ(world.calls[1], "probe .tmp");
        EXPECT_EQ(world.calls[2], "program");
        EXPECT_EQ(world.calls[3], "prepare /chosen");
        // Sixteen characters cover "install " and "\chosen\", eight each; the file name after them
        // is left open. Coming after the prepare entry, it shows that the folder was made ready
        // first.
        EXPECT_EQ(world.calls[4].substr(0, 16), "install \\chosen\\") << world.calls[4];
        EXPECT_EQ(sawCannotInstall, !c.installerOk);
        DownloadProgressDestroy();
    }
}

TEST_F(DownloadWndTest, AnOutOfDateProgramProbesItsFolderAndStartsTheNewOne) {
    StoreProgram();
    struct Case {
        int tmpError;
        bool admin;
        Lines calls;
    };
    // A first probe that succeeds goes straight to the program. EACCES asks for admin rights and
    // goes on to the ".000" probe only if they are there; EROFS makes that second probe without
    // asking, which is why admin = false does not stop the third case.
    const Case cases[] = {
        {0, true, {"probe .tmp", "program", "patch"}},
        {EACCES, true, {"probe .tmp", "admin", "probe .000", "program", "patch"}},
        {EROFS, false, {"probe .tmp", "probe .000", "program", "patch"}},
        {EACCES, false, {"probe .tmp", "admin"}},  // not allowed to write: the sequence ends
    };
    for (const Case &c : cases) {
        world = World{};
        world.programId = NEW_PROGRAM;
        world.tmpError = c.tmpError;
        world.admin = c.admin;
        world.taskStates[PROGRAM_TASK] = {FILECLI_STATE_DONE};
        EXPECT_FALSE(DownloadSplashRun(false, false, false, 0));
        // Cuts a call at the first space from index 6 on. "probe .tmp" has its space at index 5
        // and stays whole, while a "patch" path containing spaces is shortened; the next loop
        // reduces it to the bare word.
        for (std::string &call : world.calls)
            call = call.substr(0, call.find(' ', 6) == std::string::npos ? call.size() : call.find(' ', 6));
        for (std::string &call : world.calls)
            if (call.rfind("patch", 0) == 0)
                call = "patch";
        EXPECT_EQ(world.calls, c.calls) << c.tmpError << " " << c.admin;
        DownloadProgressDestroy();
    }
}

TEST_F(DownloadWndTest, FailuresShowTheirPanelAndOkOrClosingEndsTheSequence) {
    struct Case {
        bool installMode;
        bool admin;
        uint32_t programState;
        uint32_t fcState;
        int32_t text;  // the failure's text, -1: no window
        bool closeBox;
    };
    // Install mode without admin rights ends before a window opens. An unreachable server shows
    // text 8 and a write failure text 9; the last case closes the window while it still shows the
    // connecting text, 14.
    const Case cases[] = {
        {true, false, FILECLI_STATE_DONE, FILECLI_STATE_CONNECTED, -1, false},
        {false, true, FILECLI_STATE_NO_SERVER, FILECLI_STATE_NO_SERVER, 8, false},
        {false, true, FILECLI_STATE_CONNECTED, FILECLI_STATE_WRITE_FAILURE, 9, false},
        {true, true, FILECLI_STATE_NO_SERVER, FILECLI_STATE_NO_SERVER, 8, false},
        {false, true, FILECLI_STATE_CONNECTING, FILECLI_STATE_CONNECTING, 14, true},
    };
    for (const Case &c : cases) {
        world = World{};
        world.admin = c.admin;
        world.programState = c.programState;
        world.fcState = c.fcState;
        std::string panel;
        // The install window and the progress window number the failure panel's OK button
        // differently.
        uint32_t okId = c.installMode ? 4 : 6;
        std::vector<DownloadTestStep> steps = {
            [&](CDownloadDlg *dlg) {
                // Closing does not wait for a panel. The status is read before CloseWindow, while
                // the window still shows it.
                if (c.closeBox) {
                    panel = dlg->Ctl(dlg->Find(3)).text;
                    dlg->CloseWindow();
                    return true;
                }
                if (!Shows(dlg, DOWNLOAD_CTL_BUTTON, okId))
                    return false;
                // The explanation is recognised by its length: more than 40 characters sets it
                // apart from the short labels around it.
                for (size_t i = 0; i < dlg->Count(); ++i)
                    if (dlg->Ctl(i).kind == DOWNLOAD_CTL_TEXT && dlg->Ctl(i).text.size() > 40)
                        panel = dlg->Ctl(i).text;
                return DownloadTestClickId(okId)(dlg);
            },
        };
        DownloadTestDialogs dialogs;
        if (!dialogs.Begin(steps, false))
            GTEST_SKIP() << "no video driver";
        EXPECT_FALSE(DownloadSplashRun(c.installMode, false, false, 0));
        // Unlike a completed update, a failed one leaves no progress window for the caller to
        // close.
        EXPECT_FALSE(DownloadProgressIsOpen());
        if (c.text < 0) {
            EXPECT_EQ(world.calls, Lines({"admin"}));
            // The one queued step was not used, which proves that no window came up.
            EXPECT_EQ(dialogs.Left(), 1u);
        } else {
            EXPECT_EQ(panel, ConstTextEmbGet(uint32_t(c.text))) << c.fcState;
            EXPECT_EQ(dialogs.Left(), 0u);
        }
        EXPECT_EQ(OsDialogRecordCount(), 0u);
    }
}

// A server that was reached but stops sending, before it names the program
// or in the middle of the base data, fails the update on the injected clock
// with the panel of an unreachable server.
TEST_F(DownloadWndTest, AFileServerThatStopsSendingFailsTheUpdate) {
    for (bool inBaseData : {false, true}) {
        world = World{};
        if (inBaseData) {
            world.programId = ConstManifestGetExtraFileId();
            // The final CONNECTED repeats without end, so the base data stays unfinished until the
            // timeout.
            world.taskStates[BASE_TASK] = {FILECLI_STATE_CONNECTING, FILECLI_STATE_CONNECTED};
        } else {
            // The state never reaches DONE, so the sequence waits without learning the program's
            // id.
            world.programState = FILECLI_STATE_CONNECTED;
        }
        std::string panel;
        DownloadTestDialogs dialogs;
        if (!dialogs.Begin({[&](CDownloadDlg *dlg) {
                               if (!Shows(dlg, DOWNLOAD_CTL_BUTTON, 6))
                                   return false;
                               for (size_t i = 0; i < dlg->Count(); ++i)
                                   if (dlg->Ctl(i).kind == DOWNLOAD_CTL_TEXT && dlg->Ctl(i).text.size() > 40)
                                       panel = dlg->Ctl(i).text;
                               return DownloadTestClickId(6)(dlg);
                           }},
                           false))
            GTEST_SKIP() << "no video driver";
        const uint32_t start = world.now;
        EXPECT_FALSE(DownloadSplashRun(false, false, false, 0)) << inBaseData;
        // At 100 ms per clock read, 60000 ms take 600 reads, so the timeout is reached quickly in
        // real time.
        EXPECT_GE(world.now - start, 60000u) << inBaseData;
        EXPECT_EQ(panel, ConstTextEmbGet(8)) << inBaseData;
        // The panel is the same as for an unreachable server; this text is what tells the two
        // failures apart.
        EXPECT_EQ(std::string(DownloadGetFailure()), "the file server stopped sending data (no progress within 60 s)");
        EXPECT_EQ(dialogs.Left(), 0u);
    }
}

TEST_F(DownloadWndTest, ErrorWindowShowsTheMessageUntilOkOrClose) {
    const char *message = "Unable To Open Archive File\n\nSomething went wrong with a long explanation here.";
    uint32_t ink = 0, panel = 0;
    for (bool byOk : {true, false}) {
        DownloadTestDialogs dialogs;
        if (!dialogs.Begin({[&](CDownloadDlg *dlg) {
                // Pixels are read before the click or close, since that ends the window. Ink is
                // counted against the pixel at (470, 250), which serves as the blank background,
                // so a count above zero means text was drawn.
                ink = DownloadTestCountOther(dlg, 36, 162, 476, 250, DownloadTestPixel(dlg, 470, 250));
                panel = DownloadTestPixel(dlg, 40, 280);
                return byOk ? DownloadTestClickId(1)(dlg) : DownloadTestCloseStep()(dlg);
            }}, false))
            GTEST_SKIP() << "no video driver";
        DownloadShowError(message);
        EXPECT_EQ(dialogs.Left(), 0u);
        EXPECT_EQ(OsDialogRecordCount(), 0u);
    }
    EXPECT_NE(panel, 0x737373u);  // the panel's fill over the stripes
    EXPECT_GT(ink, 0u);
}

TEST_F(DownloadWndTest, DiscPromptEndsOnOkOrADiscAndFailsWhenClosed) {
    struct Case {
        const char *how;
        bool result;
    };
    for (const Case &c : {Case{"ok", true}, Case{"device", true}, Case{"close", false}}) {
        std::string prompt;
        DownloadTestDialogs dialogs;
        if (!dialogs.Begin({[&](CDownloadDlg *dlg) {
                if (!Shows(dlg, DOWNLOAD_CTL_BUTTON, 1))
                    return false;
                // Counted from the end, because the prompt's text and button follow the disc
                // window's own controls.
                prompt = dlg->Ctl(dlg->Count() - 2).text;
                if (!strcmp(c.how, "ok"))
                    return DownloadTestClickId(1)(dlg);
                if (!strcmp(c.how, "close"))
                    return DownloadTestCloseStep()(dlg);
                // An arriving device has to end the prompt just as OK does, so a user need not
                // click after inserting the disc.
                OsInputEvent arrival{};
                arrival.type = OS_INPUT_DEVICE_CHANGE;
                arrival.value = 1;
                dlg->OnInput(arrival);
                return true;
            }}, false))
            GTEST_SKIP() << "no video driver";
        DownloadDiscWindowOpen();
        DownloadDiscWindowSetPercent(40);
        // The queued step also runs on this pass, but the prompt's button is not there yet, so it
        // returns false and waits for DownloadAskDisc.
        EXPECT_TRUE(DownloadDiscWindowPump());
        EXPECT_EQ(DownloadAskDisc(2), c.result) << c.how;
        EXPECT_EQ(prompt, "Please insert disc 2.");
        // The prompt is gone again; a closed window stops the copy.
        EXPECT_EQ(DownloadDiscWindowPump(), c.result);
        DownloadDiscWindowClose();
        EXPECT_EQ(OsDialogRecordCount(), 0u);
    }
    // No window: nobody can swap discs.
    EXPECT_FALSE(DownloadAskDisc(1));
}

TEST_F(DownloadWndTest, RepairAndDiscWindowsDrawTheirBarsFromTheirValues) {
    std::vector<uint32_t> px;
    // The points are copied into the step, but px is held by reference and must outlive it. It is
    // cleared first, so a comparison sees the latest reading alone.
    auto read = [&](std::vector<std::pair<int32_t, int32_t>> points) -> DownloadTestStep {
        return [&px, points](CDownloadDlg *dlg) {
            px.clear();
            for (const auto &p : points)
                px.push_back(DownloadTestPixel(dlg, p.first, p.second));
            return true;
        };
    };
    // These windows do not block, so the test pumps them itself. The limit of 50 passes turns a
    // step that never runs into a failure instead of a hang.
    auto pumpUntil = [](DownloadTestDialogs &d) {
        for (int i = 0; i < 50 && d.Left(); ++i)
            DownloadDlgPump(false);
        return d.Left() == 0;
    };
    {
        // 2048 of 4096 fills the left half of (80,330)-(404,334): x 80..241.
        DownloadTestDialogs dialogs;
        if (!dialogs.Begin({read({{80, 331}, {241, 333}, {242, 331}, {79, 331}})}, false))
            GTEST_SKIP() << "no video driver";
        // The bar is 404 - 80 = 324 pixels wide and 2048 / 4096 of it is 162, so the fill covers x
        // 80 to 241. The points test both sides of each end.
        DownloadRepairShow(2048);
        ASSERT_TRUE(pumpUntil(dialogs));
        EXPECT_EQ(px, (std::vector<uint32_t>{0x464646, 0x464646, 0x7D7D7D, 0x7D7D7D}));
        DownloadRepairClose();
    }
    {
        // 50 % of (28,254)-(484,278): the frame, then the fill to x 255.
        DownloadTestDialogs dialogs;
        // No skip is needed here: the block above has already left the test if there is no video
        // driver.
        ASSERT_TRUE(dialogs.Begin({read({{28, 254}, {40, 260}, {255, 275}, {256, 275}, {470, 260}})}, false));
        DownloadDiscWindowOpen();
        // The width is 484 - 28 = 456, half of it 228, and 28 + 228 = 256 is the first unfilled
        // column.
        DownloadDiscWindowSetPercent(50);
        ASSERT_TRUE(pumpUntil(dialogs));
        EXPECT_EQ(px, (std::vector<uint32_t>{0x464646, 0x464646, 0x464646, 0x737373, 0x7D7D7D}));
        DownloadDiscWindowClose();
    }
    EXPECT_EQ(OsDialogRecordCount(), 0u);
}

}  // namespace
