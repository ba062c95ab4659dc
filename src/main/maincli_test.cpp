// KS_UNITY_ALONE: the build defines KS_CLIENT_BINARY for this file only.
#include "main/maincli.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/os/exe/exemain.h"
#include "base/os/install/ininstall.h"
#include "base/os/osdialog.h"
#include "base/os/osmem.h"
#include "base/os/ospath.h"
#include "base/os/osreg.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "base/services/profile.h"
#include "const/constview.h"
#include "download/dlapi.h"
#include "download/dlarchive.h"
#include "download/dlchoose.h"
#include "download/dlstartup.h"
#include "download/dlwnd.h"
#include "engine/map/mapapi.h"
#include "engine/event/testsupport/evtfake.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frinit.h"
#include "engine/sound/snddevice.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndenv.h"
#include "engine/sound/sonodev.h"
#include "main/testsupport/nbrecord.h"
#include "main/testsupport/mainproctest.h"
#include "net/cli/gcconn.h"
#include "net/filecli/fcproto.h"
#include "net/filecli/testsupport/fctestserver.h"
#include "param/param.h"
#include "pref/prapi.h"
#include "pref/print.h"


namespace {
using namespace std::chrono_literals;

// The loopback file server's dependency table, and the file id it gives the
// i-th file of manifest 0.
constexpr uint32_t TABLE_FILE_ID = 0x30001;
constexpr uint32_t FIRST_FILE_ID = 0x60000;
// The library's no-sound output that mixes on update: no device, no thread.
constexpr int32_t SONO_NOSOUND_NRT = 4;

std::string IpText(uint32_t ip) {
    return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 255) + "." + std::to_string((ip >> 8) & 255) +
           "." + std::to_string(ip & 255);
}

// A fresh folder holding a copy of the client: the client makes its own
// folder current and keeps Ks.dat there.
class ClientProcess : public testing::Test {
protected:
    void SetUp() override {
        dir = MainTestCopyClient("kstest", KS_CLIENT_BINARY, "kestrune");
        ASSERT_FALSE(dir.empty()) << KS_CLIENT_BINARY;
        binary = dir + "/kestrune";
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        server.reset();
        std::error_code error;
        std::filesystem::remove_all(dir, error);
    }

    // A file server on a loopback address of this process, at the client's
    // port, that names this build's program as current and holds the first
    // `files` files of manifest 0 (all by default). Its table lists only the
    // files it holds: the client asks for nothing else.
    void ServeUpdate(uint32_t files = UINT32_MAX) {
        uint32_t count = 0;
        const uint32_t *ids = ConstManifestGet(0, &count);
        std::vector<FcTestDepEntry> table;
        for (uint32_t i = 0; i < count && i < files; ++i) {
            table.push_back({FIRST_FILE_ID + i, ids[i], {}});
            store->Put(FIRST_FILE_ID + i, FcTestMakeContent(ids[i], 48));
        }
        store->Put(TABLE_FILE_ID, FcTestBuildDepTable(table));
        const uint32_t ip = FcTestLoopbackIp(2);
        server = std::make_unique<FcTestServer>(ip, uint16_t(FC_DEFAULT_PORT), uint16_t(0), store);
        ASSERT_TRUE(server->Ok());
        server->SetInfo(ConstManifestGetExtraFileId(), TABLE_FILE_ID, 7);
        hosts = "File1.kestrune.example=" + IpText(ip);
    }

    // Registers the copy as the installed game, as the installer does; an
    // installed copy's update only checks the version and fetches data.
    void RegisterInstall() { ASSERT_TRUE(MainTestRegisterInstall(dir + "/registry", binary)); }

    // The client's registry, user-data folder and single-instance
    // guard all stay inside the test's folder.
    void Start(std::vector<std::string> args) {
        mkdir((dir + "/run").c_str(), 0700);
        const std::vector<std::string> vars = {"KS_REGISTRY_ROOT=" + dir + "/registry", "XDG_DATA_HOME=" + dir + "/data",
                                               "XDG_RUNTIME_DIR=" + dir + "/run", "KS_HOSTS=" + hosts,
                                               // The software renderer reports adapter 0, the remembered
                                               // device of fresh preferences: no adapter warning waits
                                               // for an answer, whatever GPU the machine has.
                                               "LIBGL_ALWAYS_SOFTWARE=1"};
        pid = MainTestSpawn(binary, std::move(args), vars, dir + "/stderr.txt");
        ASSERT_GT(pid, 0);
    }

    // Checks pred until it holds or the limit passes. The client is another
    // process: its progress shows only in what it leaves behind, so it is
    // looked at every 10 ms.
    static bool Poll(const std::function<bool()> &pred, std::chrono::milliseconds limit = 300s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (pred())
                return true;
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(10ms);
        }
    }

    // True once the client has ended, with its exit status in *code.
    bool Reaped(int *code) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != pid)
            return false;
        pid = -1;
        *code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }

    // The exit status, or -1 when the client did not end in time.
    int Wait(std::chrono::milliseconds limit = 300s) {
        int code = -1;
        return Poll([&] { return Reaped(&code); }, limit) ? code : -1;
    }

    // Waits until the client's start-up is done and its main loop runs: the
    // interface reports, from a tick, that no login server answers.
    bool WaitRunning() {
        bool running = false;
        int code = 0;
        Poll([&] {
            running = Text("stderr.txt").find("no login server") != std::string::npos;
            return running || Reaped(&code);
        });
        return running;
    }

    std::string Text(const char *name) {
        std::ifstream in(dir + "/" + name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> Lines(const char *name) {
        std::vector<std::string> lines;
        std::ifstream in(dir + "/" + name);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The client's log file ("<severity> <text>" a line), in log order.
    std::vector<std::string> LogLines() {
        std::vector<std::string> log;
        for (const std::string &line : Lines("data/Kestrune/Kestrune.log"))
            if (line.find(' ') != std::string::npos)
                log.push_back(line.substr(line.find(' ') + 1));
        return log;
    }
    // Whether want appears in lines in this order (other lines may come between).
    static bool InOrder(const std::vector<std::string> &lines, const std::vector<std::string> &want) {
        size_t next = 0;
        for (const std::string &line : lines)
            if (next < want.size() && line.rfind(want[next], 0) == 0)
                ++next;
        return next == want.size();
    }
    bool Exists(const char *name) {
        struct stat st;
        return stat((dir + "/" + name).c_str(), &st) == 0;
    }
    // How many files of the server's store the client's archive holds
    // unchanged (read once the client has ended).
    uint32_t StoredFiles(uint32_t firstFileId, uint32_t count) {
        const std::u16string path = std::u16string(dir.begin(), dir.end()) + u"/Ks.dat";
        uint32_t error = 0;
        HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ, &error, nullptr, nullptr);
        if (!archive)
            return 0;
        uint32_t matching = 0;
        for (uint32_t id = firstFileId; id < firstFileId + count; ++id) {
            HFile file = FileOpenInArchive(archive, id, 0, FILE_OPEN_READ, &error);
            if (!file)
                continue;
            uint32_t bytes = 0;
            const auto *p = static_cast<const uint8_t *>(FileLock(file, &bytes));
            FcBytes want;
            if (p && store->Get(id, &want) && FcBytes(p, p + bytes) == want)
                ++matching;
            if (p)
                FileUnlock(file, p);
            FileClose(file);
        }
        ArchiveClose(archive);
        return matching;
    }

    std::string dir;
    std::string binary;
    std::string hosts;
    pid_t pid = -1;
    std::shared_ptr<FcTestStore> store = std::make_shared<FcTestStore>();
    std::unique_ptr<FcTestServer> server;
};
}  // namespace

TEST_F(ClientProcess, ExitOptionStartsNothing) {
    Start({"-exit"});
    EXPECT_EQ(Wait(), 0);
    EXPECT_FALSE(Exists("Ks.dat"));
    const std::string err = Text("stderr.txt");
    EXPECT_EQ(err.find("Sound:"), std::string::npos) << err;
}

TEST_F(ClientProcess, StartsRunsAndQuitsInOrderOnSignals) {
    ServeUpdate(16);
    RegisterInstall();
    for (int signal : {SIGTERM, SIGINT}) {
        // A loopback port nobody listens on: the login client gives up at once.
        Start({"-nosound", "-mute", "-authsrv", "127.0.0.1:1"});
        ASSERT_TRUE(WaitRunning()) << Text("stderr.txt");
        // The archive lives beside the program, whatever the folder it was
        // started from; the second pass reopens the one the first closed.
        EXPECT_TRUE(Exists("Ks.dat"));
        EXPECT_FALSE(Exists("data/Kestrune/Ks.dat"));
        EXPECT_TRUE(Exists("data/Kestrune"));  // the user-data folder
        const std::string err = Text("stderr.txt");
        EXPECT_NE(err.find("Login server: 127.0.0.1:1 (-authsrv)"), std::string::npos) << err;
        // The login line comes from a frame of the main loop: the client
        // runs. The signals are blocked from its start, so one sent now is
        // taken whenever its signal thread gets to it.
        kill(pid, signal);
        ASSERT_EQ(Wait(), 0) << Text("stderr.txt");
        EXPECT_EQ(Text("stderr.txt").find("start-up failed"), std::string::npos);
        const std::vector<std::string> log = LogLines();
        EXPECT_TRUE(InOrder(log, {"Update: the data is up to date", "Window: 1024x768", "Sound: off (-nosound)",
                                  "Login: no login server could be reached"}))
            << testing::PrintToString(log);
        // The composite data loads once the update is done (the test server
        // has none to give).
        EXPECT_TRUE(InOrder(log, {"Update: the data is up to date", "Failed to open composite data file",
                                  "Login: no login server could be reached"}))
            << testing::PrintToString(log);
    }
}

// Headless, as on a machine without a sound card: the sound manager opens
// an output of the sound library and the update fetches manifest 0 from the
// file server into the archive before the login client starts.
TEST_F(ClientProcess, StartupOpensSoundAndRunsTheUpdate) {
    ServeUpdate();
    RegisterInstall();
    Start({"-authsrv", "127.0.0.1:1"});
    ASSERT_TRUE(WaitRunning()) << Text("stderr.txt");
    kill(pid, SIGTERM);
    ASSERT_EQ(Wait(), 0) << Text("stderr.txt");
    const std::vector<std::string> log = LogLines();
    auto logged = [&](const std::string &prefix) {
        return std::any_of(log.begin(), log.end(), [&](const std::string &l) { return l.rfind(prefix, 0) == 0; });
    };
    EXPECT_TRUE(logged("Sound: output ")) << testing::PrintToString(log);
    EXPECT_FALSE(logged("Sound: off")) << testing::PrintToString(log);
    EXPECT_FALSE(logged("Sound failed")) << testing::PrintToString(log);
    EXPECT_TRUE(logged("Update: the data is up to date")) << testing::PrintToString(log);
    EXPECT_EQ(server->CountRequests(TABLE_FILE_ID), 1u);
    uint32_t count = 0;
    ConstManifestGet(0, &count);
    EXPECT_EQ(StoredFiles(FIRST_FILE_ID, count), count);
}

// No file server name resolves: the update ends at once, the client says
// why and ends with a non-zero code before the login client starts.
TEST_F(ClientProcess, UpdateWithoutFileServerFailsAtOnce) {
    Start({"-nosound", "-authsrv", "127.0.0.1:1"});
    EXPECT_EQ(Wait(), 1) << Text("stderr.txt");
    const std::string err = Text("stderr.txt");
    EXPECT_NE(err.find("start-up failed: the update did not finish: no file server could be reached"),
              std::string::npos)
        << err;
    for (const std::string &line : LogLines())
        EXPECT_NE(line.rfind("Login:", 0), 0u) << line;  // the interface never started
}

// A file server that takes the connection but never answers keeps the
// update waiting; a signal still ends the client, as an ordinary quit.
TEST_F(ClientProcess, SignalEndsAnUpdateThatWaitsForTheServer) {
    ServeUpdate(0);
    server->SetSilent(true);
    RegisterInstall();
    Start({"-nosound", "-authsrv", "127.0.0.1:1"});
    Poll([&] { return server->Connections() > 0; });
    ASSERT_GE(server->Connections(), 1u) << Text("stderr.txt");
    kill(pid, SIGTERM);
    EXPECT_EQ(Wait(), 0) << Text("stderr.txt");
    const std::string err = Text("stderr.txt");
    EXPECT_EQ(err.find("start-up failed"), std::string::npos) << err;
    for (const std::string &line : LogLines())
        EXPECT_NE(line.rfind("Login:", 0), 0u) << line;  // the interface never started
}

// A start-up that cannot go on says why and ends with a non-zero code: here
// a folder stands where the archive file should be.
TEST_F(ClientProcess, StartupFailureSaysWhyAndExitsNonZero) {
    ASSERT_TRUE(std::filesystem::create_directory(dir + "/Ks.dat"));
    Start({"-nosound", "-mute", "-authsrv", "127.0.0.1:1"});
    const int code = Wait();
    EXPECT_NE(code, 0);
    EXPECT_NE(code, -1);
    const std::string err = Text("stderr.txt");
    EXPECT_NE(err.find("start-up failed: the data archive Ks.dat could not be opened"), std::string::npos) << err;
    EXPECT_FALSE(Exists("data/Kestrune/Ks.dat"));
}

// ------------------------------------------------------------ in process

namespace {
// The file client as the update sees it: every state read answers `state`;
// the quitOnPump-th pump asks the client to quit, as a signal does.
struct FakeFiles {
    uint32_t state = FILECLI_STATE_DONE;
    int quitOnPump = 0;  // 0: never
    int pumps = 0;
    HArchive started = nullptr;
    int starts = 0;
};
FakeFiles s_files;

bool FakePump() {
    if (++s_files.pumps == s_files.quitOnPump)
        EventQuit();
    return true;
}
uint32_t FakeProgress(FcProgress *progress) {
    *progress = FcProgress{};
    return s_files.state;
}
uint32_t FakeState(uint32_t) { return s_files.state; }
uint32_t FakeRequest(const uint32_t *, uint32_t, uint32_t) { return 1; }

const DownloadFileClient s_fakeClient = {
    FakeRequest,
    [](uint32_t) {},
    FakeState,
    FakeProgress,
    [](uint32_t) {},
    FakePump,
    [] {},
    [](bool) {},
    [] { return TimeGetMs(); },
    [](HArchive archive, uint32_t) {
        s_files.started = archive;
        ++s_files.starts;
    },
};
const DownloadSplashFileClient s_fakeSplash = {
    FakePump,
    [](uint32_t *fileId) {
        *fileId = ConstManifestGetExtraFileId();
        return s_files.state;
    },
    FakeProgress,
    [] { return 1u; },
    FakeRequest,
    FakeState,
};

// The update's windows and sequence as a whole, for tests where the update
// succeeds: they count what they were asked.
struct FakeWindows {
    int runs = 0;
    int destroyed = 0;
};
FakeWindows s_windows;
const DownloadWindowProcs s_fakeWindows = {
    [](uint32_t) {},
    [] {},
    [] {},
    [] {},
    [](uint32_t) {},
    [] { return true; },
    [](uint32_t) { return false; },
    [](const char *) {},
    [](bool, bool, bool, uint32_t) {
        ++s_windows.runs;
        return true;
    },
    [] { ++s_windows.destroyed; },
    [] { return s_windows.runs > s_windows.destroyed; },
};

// The start-up on the fake executive, over an archive of its own and the
// fake file client; sound plays through the library's no-sound output.
class ClientStart : public testing::Test {
protected:
    void SetUp() override { Begin(); }
    void TearDown() override { End(); }

    void Begin() {
        char pattern[] = "/tmp/ksstartXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        const std::u16string archive = std::u16string(dir.begin(), dir.end()) + u"/Ks.dat";
        NbReset();
        s_windows = FakeWindows{};
        ParamReset();
        ExeSetExitCode(0);
        s_files = FakeFiles{};
        DownloadTestSetFileClient(&s_fakeClient);
        DownloadTestSetSplashFileClient(&s_fakeSplash);
        DownloadTestResetArchive();
        DownloadTestSetArchivePath(archive.c_str());
        DownloadTestSetPatchStep([] { return 1; });
        DownloadTestSetInstanceCheck([](const char16_t *, bool *) { return 0u; });
        ASSERT_TRUE(DownloadStartup());
        SonoDeviceSetOutput(SONO_NOSOUND_NRT, nullptr);
        log = LogQueueCreate(0);
        EvtFakeInstall();
        EventSchedulerReset();
        InstallResetForTest();
        ClientInstallInit();
        // No name lookup: a loopback port nobody listens on.
        GcApiSetServerAddress(u"127.0.0.1:1");
    }
    void End() {
        EventQuit();
        Idle(20);
        // What the interface defines lives for the process.
        FrameFontResetAll();
        FrameFormReset();
        PropContextSet(nullptr);
        PrefDestroy();
        EventSchedulerReset();
        EvtFakeRemove();
        ParamReset();
        GcApiSetServerAddress(nullptr);
        InstallResetForTest();
        DownloadShutdown();
        DownloadTestSetWindows(nullptr);
        DownloadTestSetSplashFileClient(nullptr);
        DownloadTestSetFileClient(nullptr);
        DownloadTestResetArchive();
        DownloadTestSetArchivePath(nullptr);
        DownloadTestSetPatchStep(nullptr);
        DownloadTestSetInstanceCheck(nullptr);
        SndResetAll();
        SonoDeviceSetOutput(0, nullptr);
        if (log)
            LogQueueDestroy(log);
        log = nullptr;
        ExeSetExitCode(0);
        lines.clear();
        std::error_code error;
        std::filesystem::remove_all(dir, error);
    }
    // Runs the main context until it ends or for the given passes.
    static void Idle(int passes) {
        for (int i = 0; i < passes && g_evtFake.idle; ++i) {
            EvtFakeAdvanceMs(20);
            EvtFakeIdle();
        }
    }
    // The log lines since Begin.
    std::vector<std::string> Log() {
        int severity = 0;
        while (const char16_t *line = LogQueueRead(log, &severity)) {
            char text[LOG_MAX_CHARS * 3];
            StrPrintfA(text, sizeof(text), "%S", line);
            lines.push_back(text);
        }
        return lines;
    }
    bool Logged(const std::string &prefix) {
        const std::vector<std::string> all = Log();
        return std::any_of(all.begin(), all.end(), [&](const std::string &l) { return l.rfind(prefix, 0) == 0; });
    }

    std::string dir;
    HLogQueue log = nullptr;
    std::vector<std::string> lines;
};

}  // namespace

TEST_F(ClientStart, PlaybackRunsBeforeShutdown) {
    ParamSetString(PARAM_PLAYBACK_FILE, u"/nonexistent/none.rtve");
    ClientStartMainContext();
    EXPECT_EQ(g_evtFake.shutdownRequests.load(), 0u);
    ASSERT_NE(g_evtFake.idle.load(), nullptr);
    // The player finds nothing to replay, so the context ends and with it the client.
    Idle(20);
    EXPECT_EQ(g_evtFake.shutdownRequests.load(), 1u);
}

TEST_F(ClientStart, StringOption47QuitsInsteadOfWaiting) {
    ParamSetString(47, u"x");
    ClientStartMainContext();
    EXPECT_EQ(g_evtFake.shutdownRequests.load(), 1u);
    EXPECT_EQ(g_evtFake.idle.load(), nullptr);
    EXPECT_EQ(s_files.starts, 0);
}

TEST_F(ClientStart, MainContextRunsItsHandlers) {
    DownloadTestSetWindows(&s_fakeWindows);
    ParamSetString(PARAM_CHARACTER, u"");
    ClientStartMainContext();
    Idle(5);
    // The update ran on the archive the start-up opened, before the login.
    EXPECT_EQ(s_files.starts, 1);
    EXPECT_EQ(s_files.started, DownloadArchiveGetInterface());
    EXPECT_EQ(s_windows.runs, 1);
    EXPECT_EQ(s_windows.destroyed, 1);  // closed once the interface is up
    EXPECT_TRUE(FrameIsInitialized());
    EXPECT_TRUE(Logged("Window: 1024x768")) << testing::PrintToString(Log());
    // Inactive: every tick asks for 60 a second, which the display's vertical
    // sync (on by default, 60 Hz) paces: the ticks themselves are unpaced.
    EXPECT_EQ(EventGetTickRate(), 0u);
    EXPECT_EQ(SndGetDevice(), SndGetSonoDevice());
    EXPECT_STREQ(SonoDeviceGetOutputName(), "no sound (non-real-time)");
    EXPECT_TRUE(Logged("Sound: output no sound (non-real-time), device ")) << testing::PrintToString(Log());

    EventQuit();
    Idle(20);
    EXPECT_FALSE(FrameIsInitialized());
    EXPECT_TRUE(SndIsNullDevice());  // shut down
    EXPECT_EQ(ExeGetExitCode(), 0);
}

// The running client's sound manager asks the current map about sounds
// behind walls; once the client ended, nothing asks it.
TEST_F(ClientStart, TheSoundManagerAsksTheCurrentMap) {
    auto testsMade = [] {
        SndSoundEnvRecord rec = SndSoundEnvDefault();
        SndOcclusion occ = SND_OCCLUSION_INIT;
        const SndVec3 far = {1000, 0, 0};
        SndOcclusionFrame frame{};
        frame.effectsOn = true;
        frame.quality = 3;
        frame.nowSeconds = 1;
        SndEnvUpdateSound(&rec, &occ, &far, 0, &frame);
        return frame.testsMade;
    };
    DownloadTestSetWindows(&s_fakeWindows);
    ClientStartMainContext();
    Idle(5);
    ASSERT_TRUE(FrameIsInitialized());
    EXPECT_EQ(testsMade(), 0u);  // no map yet
    ASSERT_EQ(MapLoad(u"(null)", nullptr, 0), 1u);
    EXPECT_EQ(testsMade(), 1u);
    MapUnload();
    EXPECT_EQ(testsMade(), 0u);
    EventQuit();
    Idle(20);
    ASSERT_EQ(MapLoad(u"(null)", nullptr, 0), 1u);
    EXPECT_EQ(testsMade(), 0u);
    MapUnload();
}

// Each sound option reaches the real sound manager: the device it picks and
// the variable the library device reads at its start.
TEST_F(ClientStart, SoundOptionsReachTheSoundManager) {
    enum Device { LIBRARY, MUTE, NONE };
    struct Case {
        uint32_t param;  // 0: no option
        Device device;
        uint32_t variable;  // set to 1, or 0 for none
        const char *line;
    };
    const Case cases[] = {
        {0, LIBRARY, 0, "Sound: output no sound (non-real-time)"},
        {PARAM_NOSOUND, NONE, 0, "Sound: off (-nosound)"},
        {PARAM_MUTE, MUTE, 0, "Sound: output "},
        // No such device on this platform: the start-up goes on without sound.
        {PARAM_DSOUND, NONE, 0, "Sound: off"},
        {PARAM_SNDASIO, LIBRARY, SND_VAR_ASIO, "Sound: output "},
        {PARAM_SNDWINMM, LIBRARY, SND_VAR_WINMM, "Sound: output "},
        {PARAM_SNDFASTBUF, LIBRARY, SND_VAR_FASTBUF, "Sound: output "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << c.param);
        End();
        Begin();
        DownloadTestSetWindows(&s_fakeWindows);
        if (c.param)
            ParamSetFlag(c.param, 1);
        ClientStartMainContext();
        Idle(3);
        ASSERT_TRUE(FrameIsInitialized());
        CSndDevice *want = c.device == LIBRARY ? SndGetSonoDevice()
                           : c.device == MUTE  ? SndGetMuteDevice()
                                               : SndGetNullDevice();
        EXPECT_EQ(SndGetDevice(), want);
        for (uint32_t variable : {SND_VAR_ASIO, SND_VAR_WINMM, SND_VAR_FASTBUF})
            EXPECT_EQ(SndGetVariable(variable), variable == c.variable ? 1 : 0) << std::hex << variable;
        EXPECT_TRUE(Logged(c.line)) << testing::PrintToString(Log());
        EventQuit();
        Idle(20);
        EXPECT_TRUE(SndIsNullDevice());
    }
}

// An update that does not finish ends the start-up before the login client
// and the interface: a failure says why and sets exit code 1; a quit asked
// for while the update waits is an ordinary end.
TEST_F(ClientStart, UnfinishedUpdateQuitsBeforeTheLogin) {
    struct Case {
        uint32_t state;
        int quitOnPump;
        int exitCode;
        const char *reason;  // null: no failure
    };
    const Case cases[] = {
        {FILECLI_STATE_NO_SERVER, 0, 1, "no file server could be reached"},
        {FILECLI_STATE_WRITE_FAILURE, 0, 1, "the data archive could not be written"},
        {FILECLI_STATE_CONNECTING, 3, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state);
        End();
        Begin();
        s_files.state = c.state;
        s_files.quitOnPump = c.quitOnPump;
        OsSetAppTitle(u"The application", 0);
        ClientStartMainContext();
        Idle(20);
        EXPECT_EQ(g_evtFake.shutdownRequests.load(), 1u);
        EXPECT_EQ(s_files.starts, 1);
        EXPECT_EQ(std::u16string(OsGetAppTitle()), u"The application");  // the interface never started
        EXPECT_TRUE(SndIsNullDevice());
        EXPECT_EQ(ExeGetExitCode(), c.exitCode);
        if (c.reason)
            EXPECT_TRUE(Logged(std::string("Start-up failed: the update did not finish: ") + c.reason))
                << testing::PrintToString(Log());
        else
            EXPECT_FALSE(Logged("Start-up failed")) << testing::PrintToString(Log());
    }
}

TEST(ClientOptions, PackedRecordAndFallbacks) {
    EvtFakeInstall();
    ParamReset();
    PrefInitialize();
    ParamSetString(PARAM_EMAIL, u"");
    ParamSetString(PARAM_PASSWORD, u"secret");
    ClientOptions options;
    ClientOptionsFill(&options);
    EXPECT_EQ(std::u16string(options.email), u"");  // the Email preference is empty too
    EXPECT_EQ(options.volMaster, 100u);
    EXPECT_EQ(options.volMusic, 75u);
    EXPECT_EQ(options.soundQuality, 2u);

    ParamSetString(PARAM_EMAIL, u"a@b.c");
    ParamSetString(PARAM_CHARACTER, u"A very long character name indeed");
    ClientOptionsFill(&options);
    EXPECT_EQ(std::u16string(options.email), u"a@b.c");
    EXPECT_EQ(std::u16string(options.characterName), u"A very long charact");  // cut, terminated

    uint8_t packed[CLIENT_OPTIONS_BYTES];
    ClientOptionsPack(options, packed);
    EXPECT_EQ(packed[CLIENT_OPTIONS_PASSWORD_OFFSET], 's');
    EXPECT_EQ(packed[CLIENT_OPTIONS_BYTES - 4], 2);  // sound quality last
    ClientOptions back;
    ASSERT_TRUE(ClientOptionsUnpack(packed, CLIENT_OPTIONS_BYTES, &back));
    EXPECT_EQ(std::u16string(back.password), u"secret");
    EXPECT_EQ(back.volMusic, 75u);
    EXPECT_FALSE(ClientOptionsUnpack(packed, CLIENT_OPTIONS_BYTES - 1, &back));
    PrefDestroy();
    ParamReset();
    EvtFakeRemove();
}

// The install check against a registered install, in a registry of the
// test's own.
TEST(ClientInstall, CheckFollowsTheRegisteredPath) {
    char pattern[] = "/tmp/ksregXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const char *oldRoot = getenv("KS_REGISTRY_ROOT");
    const std::string saved = oldRoot ? oldRoot : "";
    setenv("KS_REGISTRY_ROOT", pattern, 1);
    OsRegReset();
    InstallResetForTest();
    ClientInstallInit();
    ParamReset();
    char16_t program[260];
    PathGetProgramPath(program, 260);

    struct Case {
        const char16_t *path;  // registered install; null for none, u"" for this program
        bool uninstall;
        uint32_t answer;
        bool goOn;
        bool installedCopy;
        int asked;  // the chooser's uninstall flag, -1 when not asked
    };
    const Case cases[] = {
        {nullptr, false, DOWNLOAD_CHOOSE_CLOSED, true, false, -1},
        {u"", false, DOWNLOAD_CHOOSE_CLOSED, true, true, -1},
        {u"/nonexistent/kestrune", false, DOWNLOAD_CHOOSE_REINSTALL, true, false, 0},
        {u"/nonexistent/kestrune", false, DOWNLOAD_CHOOSE_RUN, true, false, 0},  // nothing there to run
        {u"/nonexistent/kestrune", false, DOWNLOAD_CHOOSE_CLOSED, false, false, 0},
        {u"", true, DOWNLOAD_CHOOSE_CLOSED, false, false, 1},
    };
    static uint32_t s_answer;
    static int s_asked;
    static std::u16string s_askedPath;
    DownloadTestSetChooser([](const char16_t *installed, bool uninstall) {
        s_asked = uninstall ? 1 : 0;
        s_askedPath = installed;
        return s_answer;
    });
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "answer " << c.answer << " asked " << c.asked);
        NbReset();
        s_answer = c.answer;
        s_asked = -1;
        s_askedPath.clear();
        ParamSetFlag(PARAM_UNINSTALL, c.uninstall);
        HOsRegKey key = OsRegCreateKey(OsRegUser(), u"Software\\Morvayne\\Kestrune", OS_REG_ALL_ACCESS);
        ASSERT_NE(key, nullptr);
        if (c.path)
            OsRegSetString(key, u"Path", c.path[0] ? c.path : program);
        else
            OsRegDeleteValue(key, u"Path");
        OsRegCloseKey(key);
        EXPECT_EQ(ClientInstallCheck(0), c.goOn);
        if (c.goOn) {
            EXPECT_EQ(ClientIsInstalledCopy(), c.installedCopy);
        }
        EXPECT_EQ(s_asked, c.asked);
        if (c.asked >= 0) {
            EXPECT_EQ(s_askedPath, c.path[0] ? std::u16string(c.path) : std::u16string(program));
        }
    }
    DownloadTestSetChooser(nullptr);

    ParamReset();
    InstallResetForTest();
    if (oldRoot)
        setenv("KS_REGISTRY_ROOT", saved.c_str(), 1);
    else
        unsetenv("KS_REGISTRY_ROOT");
    OsRegReset();
    std::error_code error;
    std::filesystem::remove_all(pattern, error);
    NbReset();
}

// The archive the start-up opens keeps the files written into it across
// restarts, and shutdown closes it.
TEST(ClientArchive, ProfilesPersistAcrossStartups) {
    char pattern[] = "/tmp/ksarcXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string archive = std::string(pattern) + "/Ks.dat";
    std::u16string archive16(archive.begin(), archive.end());
    DownloadTestResetArchive();
    DownloadTestSetArchivePath(archive16.c_str());
    DownloadTestSetPatchStep([] { return 1; });
    DownloadTestSetInstanceCheck([](const char16_t *, bool *) { return 0u; });

    char16_t path[3];
    BuildArchiveFilePath(3, path);
    ASSERT_TRUE(DownloadStartup());
    EXPECT_EQ(FileGetArchiveObject(nullptr), FileGetArchiveObject(DownloadArchiveGetInterface()));
    HProfile p = ProfileCreate();
    EXPECT_FALSE(ProfileAddFile(p, path));  // a new archive has no file 3
    ProfileSetString(p, u"Prefs", u"Key", u"value", 0);
    EXPECT_TRUE(ProfileSave(p, path));
    ProfileClose(p);
    DownloadShutdown();
    EXPECT_EQ(DownloadTestGetArchiveRefs(), 0u);
    EXPECT_EQ(FileGetArchiveObject(nullptr), nullptr);

    ASSERT_TRUE(DownloadStartup());
    p = ProfileCreate();
    ASSERT_TRUE(ProfileAddFile(p, path));
    EXPECT_EQ(std::u16string(ProfileGetString(p, u"prefs", u"key", u"", 0)), u"value");
    ProfileClose(p);
    DownloadShutdown();

    // Garbage in place of the archive is replaced by a new one.
    FILE *junk = fopen(archive.c_str(), "wb");
    ASSERT_NE(junk, nullptr);
    fputs("not an archive", junk);
    fclose(junk);
    ASSERT_TRUE(DownloadStartup());
    p = ProfileCreate();
    EXPECT_FALSE(ProfileAddFile(p, path));
    ProfileClose(p);
    DownloadShutdown();

    DownloadTestResetArchive();
    DownloadTestSetArchivePath(nullptr);
    DownloadTestSetPatchStep(nullptr);
    DownloadTestSetInstanceCheck(nullptr);
    std::error_code error;
    std::filesystem::remove_all(pattern, error);
}
