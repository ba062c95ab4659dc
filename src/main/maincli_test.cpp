#include "main/maincli.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/os/exe/exemain.h"
#include "base/os/install/ininstall.h"
#include "base/os/osmem.h"
#include "base/os/ospath.h"
#include "base/os/osreg.h"
#include "base/rtl/rtlfile.h"
#include "base/services/profile.h"
#include "download/dlarchive.h"
#include "download/dlchoose.h"
#include "download/dlstartup.h"
#include "engine/event/testsupport/evtfake.h"
#include "main/neighbours/nbrecord.h"
#include "net/cli/gcconn.h"
#include "param/param.h"
#include "pref/prapi.h"
#include "pref/print.h"

extern char **environ;

namespace {
using namespace std::chrono_literals;

// A fresh folder holding a copy of the client: the client makes its own
// folder current and keeps Ks.dat there.
class ClientProcess : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kstestXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        binary = dir + "/kestrune";
        std::ifstream in(KS_CLIENT_BINARY, std::ios::binary);
        ASSERT_TRUE(in) << KS_CLIENT_BINARY;
        std::ofstream out(binary, std::ios::binary);
        out << in.rdbuf();
        out.close();
        chmod(binary.c_str(), 0755);
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::error_code error;
        std::filesystem::remove_all(dir, error);
    }

    // The client's records, registry and user-data folder all stay inside
    // the test's folder.
    void Start(std::vector<std::string> args) {
        std::vector<std::string> vars = {"KS_NEIGHBOUR_RECORD=" + dir + "/records.txt",
                                         "KS_REGISTRY_ROOT=" + dir + "/registry", "XDG_DATA_HOME=" + dir + "/data"};
        std::vector<char *> env;
        for (char **e = environ; *e; ++e) {
            bool replaced = false;
            for (const std::string &var : vars)
                replaced |= !strncmp(*e, var.c_str(), var.find('=') + 1);
            if (!replaced)
                env.push_back(*e);
        }
        for (std::string &var : vars)
            env.push_back(var.data());
        env.push_back(nullptr);
        args.insert(args.begin(), binary);
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        std::string errPath = dir + "/stderr.txt";
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_EQ(posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), env.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }

    // The exit status, or -1 when the client did not end in time.
    int Wait(std::chrono::milliseconds limit = 20s) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

    // Waits until the client reached its main loop (its archive exists and
    // the interface has reported that no login server answers).
    bool WaitRunning() {
        auto end = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < end) {
            if (Text("stderr.txt").find("no login server") != std::string::npos)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    std::string Text(const char *name) {
        std::ifstream in(dir + "/" + name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> Records() {
        std::vector<std::string> lines;
        std::ifstream in(dir + "/records.txt");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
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

    std::string dir;
    std::string binary;
    pid_t pid = -1;
};
}  // namespace

TEST_F(ClientProcess, ExitOptionStartsNothing) {
    Start({"-exit"});
    EXPECT_EQ(Wait(), 0);
    EXPECT_FALSE(Exists("Ks.dat"));
    for (const std::string &line : Records())
        EXPECT_EQ(line.rfind("Download", 0), std::string::npos) << line;
}

TEST_F(ClientProcess, StartsRunsAndQuitsInOrderOnSignals) {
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
        EXPECT_NE(err.find("AuthSrv (127.0.0.1:1)"), std::string::npos) << err;
        // The login line comes from a frame of the main loop: the client
        // runs. The signals are blocked from its start, so one sent now is
        // taken whenever its signal thread gets to it.
        kill(pid, signal);
        ASSERT_EQ(Wait(), 0) << Text("stderr.txt");
        EXPECT_EQ(Text("stderr.txt").find("start-up failed"), std::string::npos);
        const std::vector<std::string> lines = Records();
        EXPECT_TRUE(InOrder(lines, {"TextSetEncryptedIds(100298)", "ModelSetStartFlag(1)", "DownloadStart(1,0,0,0,0)",
                                    "CompositePrepareData", "UiInitialize", "SndSetDeviceKind(4)",
                                    "SndLoadCategories", "SndLoadEnvironments", "SndInitialize(0)",
                                    "UiCreateRootFrame", "UiLoginUnreachable(58)", "UiDestroy",
                                    "CompositeReleaseCaches", "ModelReleaseCaches", "SndShutdown"}))
            << testing::PrintToString(lines);
    }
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
    for (const std::string &line : Records())
        EXPECT_EQ(line.rfind("DownloadStart", 0), std::string::npos) << line;
}

// ------------------------------------------------------------ in process

namespace {
class ClientStart : public testing::Test {
protected:
    void SetUp() override {
        NbReset();
        ParamReset();
        EvtFakeInstall();
        EventSchedulerReset();
        InstallResetForTest();
        ClientInstallInit();
        // No name lookup: a loopback port nobody listens on.
        GcApiSetServerAddress(u"127.0.0.1:1");
    }
    void TearDown() override {
        EventQuit();
        for (int i = 0; i < 20 && g_evtFake.idle; ++i) {
            EvtFakeAdvanceMs(20);
            EvtFakeIdle();
        }
        PropContextSet(nullptr);
        PrefDestroy();
        EventSchedulerReset();
        EvtFakeRemove();
        ParamReset();
        GcApiSetServerAddress(nullptr);
        InstallResetForTest();
    }
};
}  // namespace

TEST_F(ClientStart, PlaybackRunsBeforeShutdown) {
    ParamSetString(PARAM_PLAYBACK_FILE, u"/nonexistent/none.rtve");
    ClientStartMainContext();
    EXPECT_EQ(g_evtFake.shutdownRequests.load(), 0u);
    ASSERT_NE(g_evtFake.idle.load(), nullptr);
    // The player finds nothing to replay, so the context ends and with it the client.
    for (int i = 0; i < 20 && g_evtFake.idle; ++i) {
        EvtFakeAdvanceMs(20);
        EvtFakeIdle();
    }
    EXPECT_EQ(g_evtFake.shutdownRequests.load(), 1u);
}

TEST_F(ClientStart, StringOption47QuitsInsteadOfWaiting) {
    ParamSetString(47, u"x");
    ClientStartMainContext();
    EXPECT_EQ(g_evtFake.shutdownRequests.load(), 1u);
    EXPECT_EQ(g_evtFake.idle.load(), nullptr);
}

TEST_F(ClientStart, MainContextRunsItsHandlers) {
    ParamSetString(PARAM_CHARACTER, u"");
    ParamSetFlag(PARAM_SNDASIO, 1);
    ClientStartMainContext();
    for (int i = 0; i < 5; ++i) {
        EvtFakeAdvanceMs(20);
        EvtFakeIdle();
    }
    std::vector<std::string> lines = NbRecords();
    auto has = [&](const std::string &want) {
        for (const std::string &line : lines)
            if (line.rfind(want, 0) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(has("SndSetVariable(0x30027bea,1)"));
    EXPECT_TRUE(has("SndSetDeviceKind(1)"));
    // Inactive: every tick caps the frame rate at 60.
    EXPECT_TRUE(has("UiSetFrameRateLimit(60)"));

    NbGetSettings().uiInitialize = false;  // only affects later contexts
    EventQuit();
    for (int i = 0; i < 20 && g_evtFake.idle; ++i) {
        EvtFakeAdvanceMs(20);
        EvtFakeIdle();
    }
    lines = NbRecords();
    EXPECT_TRUE(has("UiDestroy"));
    EXPECT_TRUE(has("SndShutdown"));
}

TEST_F(ClientStart, FailedDownloadStartQuitsBeforeTheLogin) {
    ExeSetExitCode(0);
    NbGetSettings().downloadStart = false;
    ClientStartMainContext();
    for (int i = 0; i < 20 && g_evtFake.idle; ++i) {
        EvtFakeAdvanceMs(20);
        EvtFakeIdle();
    }
    EXPECT_EQ(g_evtFake.shutdownRequests.load(), 1u);
    const std::vector<std::string> lines = NbRecords();
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "UiInitialize"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "UiDestroy"), lines.end());
    EXPECT_EQ(ExeGetExitCode(), 1);
    ExeSetExitCode(0);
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
    std::error_code error;
    std::filesystem::remove_all(pattern, error);
}
