// The road against hostile demo servers: the client (with the road driver at
// the keys) in child processes, each against its own demo servers that mutate
// a share of the records they send from a seed. Whatever the servers send,
// the client ends on its own (the road done, or the driver giving up on a
// step it could not reach), with no sanitizer report, no assertion and no
// crash report, its memory bounded, and a road it could not finish leaves a
// log line that says what was refused or failed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ksauthdemo/authdemo.h"
#include "main/testsupport/mainproctest.h"
#include "net/filecli/testsupport/fctestserver.h"

namespace {

struct HostileCase {
    uint32_t seed;
    double rate;
    uint32_t servers;
};

// The road's steps each get this long before the driver gives up (the first
// takes the start and the login: several clients under the sanitizers share
// two cores); the whole run is ended (and fails as frozen) past its deadline.
// The loading screen's own limit is longer (LD_STALL_MS): a search by hand
// that wants to see it give up sets KS_HOSTILE_STEP_LIMIT_MS past it.
constexpr uint32_t STEP_LIMIT_MS = 40000;
constexpr uint32_t RUN_DEADLINE_MS = 180000;
// The client's peak resident memory; the road in the world takes a few
// hundred MB under the sanitizers.
constexpr long MEMORY_LIMIT_KB = 1500L * 1024;

uint32_t StepLimitMs() {
    const char *chosen = getenv("KS_HOSTILE_STEP_LIMIT_MS");
    return chosen && atoi(chosen) > 0 ? uint32_t(atoi(chosen)) : STEP_LIMIT_MS;
}

std::string Narrow(const char16_t *text) {
    std::string out;
    for (; *text; ++text)
        out += char(*text);
    return out;
}

std::string Text(const std::string &path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lines of the client's log at warning level or above (the level digit
// starts each line), less those every run of the road has: the sample data
// carries no sound categories.
std::vector<std::string> Warnings(const std::string &log) {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && (line[0] == '2' || line[0] == '3') &&
            line.find("Sound: Failed to load") == std::string::npos)
            out.push_back(line);
    return out;
}

struct HostileRun {
    HostileCase c;
    std::string dir;
    AuthDemo demo;
    bool started = false;
    pid_t pid = -1;
    int code = -1;
    bool froze = false;
    long maxRssKb = 0;

    ~HostileRun() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (started)
            AuthDemoStop(&demo);
    }

    std::string Name() const {
        std::ostringstream s;
        s << "seed " << c.seed << " rate " << c.rate << " servers " << c.servers;
        return s.str();
    }
    uint32_t Mutations() const {
        uint32_t n = 0;
        for (const auto &stream : {demo.hostile->login, demo.hostile->game, demo.hostile->file})
            n += stream ? stream->Mutations() : 0;
        return n;
    }
    std::string Replay() const {
        std::string out;
        for (const auto &stream : {demo.hostile->login, demo.hostile->game, demo.hostile->file})
            if (stream)
                for (const std::string &line : stream->Log())
                    out += line + "\n";
        return out;
    }
};

class RoadHostileTest : public testing::Test {
protected:
    void TearDown() override {
        std::error_code error;
        for (auto &run : runs) {
            if (!HasFailure())
                std::filesystem::remove_all(run->dir, error);
            else
                fprintf(stderr, "The client's folder is kept: %s\n", run->dir.c_str());
        }
    }

    void Start(HostileRun *run, uint32_t index) {
        run->dir = MainTestCopyClient("ksroadhostile", KS_ROAD_BINARY, "ks_road");
        ASSERT_FALSE(run->dir.empty()) << KS_ROAD_BINARY;
        const std::string dir = run->dir;
        std::error_code error;
        std::filesystem::copy_file(KS_DATA_ARCHIVE, dir + "/Ks.dat", error);
        ASSERT_FALSE(error) << KS_DATA_ARCHIVE << ": " << error.message();
        ASSERT_TRUE(MainTestRegisterInstall(dir + "/registry", dir + "/ks_road"));
        // Each run's servers on addresses of their own in this process's
        // loopback block.
        AuthDemoOptions options;
        options.fileIp = FcTestLoopbackIp(3 + 2 * index);
        options.gameIp = FcTestLoopbackIp(4 + 2 * index);
        options.gamePort = uint16_t(FC_DEFAULT_PORT);
        options.hostile.seed = run->c.seed;
        options.hostile.rate = run->c.rate;
        options.hostile.servers = run->c.servers;
        ASSERT_TRUE(AuthDemoStart(&run->demo, options));
        run->started = true;
        mkdir((dir + "/run").c_str(), 0700);
        const std::vector<std::string> vars = {
            "KS_REGISTRY_ROOT=" + dir + "/registry", "XDG_DATA_HOME=" + dir + "/data",
            "XDG_CONFIG_HOME=" + dir + "/config", "XDG_RUNTIME_DIR=" + dir + "/run",
            "KS_HOSTS=" + AuthDemoFileHosts(run->demo), "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
            "LIBGL_ALWAYS_SOFTWARE=1", "KS_ROAD_STEP_LIMIT_MS=" + std::to_string(StepLimitMs()),
            "KS_ROAD_SETTLE_MS=200", "KS_ROAD_WALK_MS=500"};
        const std::vector<std::string> args = {"-authsrv",   "127.0.0.1:" + std::to_string(run->demo.login->Port()),
                                               "-email",     Narrow(AUTH_DEMO_EMAIL),
                                               "-password",  "any password will do",
                                               "-character", Narrow(AUTH_DEMO_CHARACTERS[0].name)};
        run->pid = MainTestSpawn(dir + "/ks_road", args, vars, dir + "/stderr.txt");
        ASSERT_GT(run->pid, 0);
    }

    // Waits for every client to end, each within the deadline.
    void WaitAll() {
        const auto start = std::chrono::steady_clock::now();
        // Two steps may each take a longer limit.
        const uint32_t deadlineMs =
            RUN_DEADLINE_MS + (StepLimitMs() > STEP_LIMIT_MS ? 2 * (StepLimitMs() - STEP_LIMIT_MS) : 0);
        for (;;) {
            bool running = false;
            for (auto &run : runs) {
                if (run->pid <= 0)
                    continue;
                int status = 0;
                rusage usage{};
                const pid_t got = wait4(run->pid, &status, WNOHANG, &usage);
                if (got == run->pid) {
                    run->code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                    run->maxRssKb = usage.ru_maxrss;
                    run->pid = -1;
                } else {
                    running = true;
                }
            }
            if (!running)
                return;
            if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(deadlineMs)) {
                for (auto &run : runs) {
                    if (run->pid > 0) {
                        run->froze = true;
                        kill(run->pid, SIGKILL);
                        waitpid(run->pid, nullptr, 0);
                        run->pid = -1;
                    }
                }
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    void Check(const HostileRun &run) {
        const std::string err = Text(run.dir + "/stderr.txt");
        const std::string log = Text(run.dir + "/data/Kestrune/Kestrune.log");
        // What each run came to, for the record.
        const size_t lastRoad = err.rfind("Road: ");
        const std::vector<std::string> warnings = Warnings(log);
        fprintf(stderr, "%s: exit %d, peak %ld MB, %zu warnings; %s", run.Name().c_str(), run.code,
                run.maxRssKb / 1024, warnings.size(),
                lastRoad == std::string::npos ? "no road line\n"
                                              : err.substr(lastRoad, err.find('\n', lastRoad) - lastRoad + 1).c_str());
        for (size_t i = 0; i < warnings.size() && i < 8; ++i)
            fprintf(stderr, "  %s\n", warnings[i].c_str());
        const std::string context = run.Name() + "\n" + run.Replay() + "--- standard error\n" + err;
        EXPECT_FALSE(run.froze) << "the client did not end within " << RUN_DEADLINE_MS << " ms: " << context;
        // 0: the road done; 3: the driver gave up on a step; 4: a step came
        // out wrong (what the servers sent took the character away). In both
        // the client kept running its ticks and ended on its own.
        EXPECT_TRUE(run.code == 0 || run.code == 3 || run.code == 4) << "exit " << run.code << ": " << context;
        for (const char *report : {"Sanitizer", "runtime error", "Assertion failed"})
            EXPECT_EQ(err.find(report), std::string::npos) << report << ": " << context;
        EXPECT_FALSE(std::filesystem::exists(run.dir + "/data/Kestrune/Morvayne.log"))
            << Text(run.dir + "/data/Kestrune/Morvayne.log") << context;
        EXPECT_LT(run.maxRssKb, MEMORY_LIMIT_KB) << context;
        if ((run.code == 3 || run.code == 4) && run.Mutations() &&
            err.find("the login page asks the player: ") == std::string::npos) {
            // A road cut short by what the servers sent says why in the
            // client's log. (Without a mutation only a slow machine cuts it
            // short: the plain road's test is the judge of that. A login
            // page that asks the player, as a licence of another territory
            // does, is no refusal: the driver's line names it.)
            EXPECT_FALSE(Warnings(log).empty()) << "nothing logged: " << context << "--- log\n" << log;
        }
    }

    std::vector<std::unique_ptr<HostileRun>> runs;
};

}  // namespace

// The seeds and rates: every server at a low and a high rate, and the game
// server alone, where most of the road's records come from (a hostile login
// or file server mostly ends the road before play). KS_HOSTILE_CASES
// ("SEED:RATE[:SERVERS] ..." as ks_authdemo's -hostile takes them) runs
// others, all at once, for longer searches by hand (KS_HOSTILE_STEP_LIMIT_MS
// with them lets the client's own deadlines come first).
TEST_F(RoadHostileTest, TheClientEndsOnItsOwnAndSaysWhyWhateverTheServersSend) {
    std::vector<HostileCase> cases = {
        {11, 0.02, AUTH_DEMO_HOSTILE_ALL},
        {13, 0.05, AUTH_DEMO_HOSTILE_GAME},
        {14, 0.3, AUTH_DEMO_HOSTILE_GAME | AUTH_DEMO_HOSTILE_FILE},
    };
    if (const char *chosen = getenv("KS_HOSTILE_CASES")) {
        cases.clear();
        std::istringstream in(chosen);
        for (std::string word; in >> word;) {
            AuthDemoHostileOptions options;
            std::string why;
            ASSERT_TRUE(AuthDemoHostileParse(word.c_str(), &options, &why)) << word << ": " << why;
            cases.push_back({options.seed, options.rate, options.servers});
        }
    }
    uint32_t index = 0;
    for (const HostileCase &c : cases) {
        runs.push_back(std::make_unique<HostileRun>());
        runs.back()->c = c;
        Start(runs.back().get(), index++);
        if (HasFatalFailure())
            return;
    }
    WaitAll();
    uint32_t mutations = 0;
    for (const auto &run : runs) {
        Check(*run);
        mutations += run->Mutations();
    }
    // The servers did mutate what they sent.
    EXPECT_GT(mutations, 0u);
}
