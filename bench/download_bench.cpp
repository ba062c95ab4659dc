// Download throughput of the file client from two loopback file servers,
// against the raw loopback socket throughput and our decoder's throughput on
// the same files, both measured in the same run; "ratio" is the download
// rate over the smaller of the two.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/compress/cmpapi.h"
#include "base/os/exe/exelookup.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/services/profile.h"
#include "engine/event/evtapi.h"
#include "engine/event/testsupport/evtfake.h"
#include "net/filecli/fcapi.h"
#include "net/filecli/fcint.h"
#include "net/filecli/testsupport/fctestserver.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times the file client as it downloads 50 files of 1 MiB from two loopback servers, and sets the
// rate against two ceilings: plain TCP on loopback and decompression of the same files.
// DownloadRig builds the environment in the order Open, Publish, Start, after which PumpUntilDone
// drives the client on this thread until its task finishes. Close undoes the process-wide settings
// and has to run even after a failed setup. Each iteration uses a fresh rig, so no file is already
// in the archive.
constexpr uint32_t PROGRAM_FILE_ID = 0x50001;
constexpr uint32_t TABLE_FILE_ID = 0x30001;
constexpr uint32_t FILE_COUNT = 50;
constexpr uint32_t FILE_BYTES = 1 << 20;
// Widened to 64 bits before multiplying; the product is 52,428,800 bytes.
constexpr uint64_t TOTAL_BYTES = uint64_t(FILE_COUNT) * FILE_BYTES;
constexpr int DOWNLOAD_LIMIT_MS = 60000;

// Property context of the client's event context, captured by OnCreate. Open takes null to mean
// that the context was not created, so Close clears it for the next rig.
PropContext *s_clientProp;

void OnCreate(const EventInfo *, const void *) {
    s_clientProp = PropContextGet();
}

// Resolver that finds no address for any name, leaving the servers listed in KS_HOSTS as the ones
// to use.
int NoAddress(const char *, uint32_t *, unsigned, unsigned *count) {
    *count = 0;
    return 1;
}

// Takes the address with its first octet in the top byte: 0x7F000002 gives 127.0.0.2.
std::string IpText(uint32_t ip) {
    return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 255) + "." + std::to_string((ip >> 8) & 255) +
           "." + std::to_string(ip & 255);
}

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Raw loopback: one thread sends TOTAL_BYTES over TCP on 127.0.0.1, this one
// receives them. Returns the elapsed seconds, or a negative value on failure.
double LoopbackSocketSeconds() {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    // The address has port 0, so bind picks a free port and getsockname writes it back into addr,
    // where the sender thread finds it.
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
        listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        if (listener >= 0)
            close(listener);
        return -1;
    }
    // Started before the thread, so the figure includes thread start and connecting, which are
    // small beside 50 MiB.
    auto start = Clock::now();
    std::thread sender([addr] {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return;
        if (connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) == 0) {
            std::vector<uint8_t> buf(64 * 1024, 0x5A);
            uint64_t left = TOTAL_BYTES;
            while (left) {
                size_t n = left < buf.size() ? size_t(left) : buf.size();
                // MSG_NOSIGNAL makes a closed receiver an error return instead of a SIGPIPE that
                // would end the process. A send may take fewer bytes than asked, so only the
                // returned count is subtracted.
                ssize_t sent = send(fd, buf.data(), n, MSG_NOSIGNAL);
                if (sent <= 0)
                    break;
                left -= uint64_t(sent);
            }
        }
        // Closing is what ends the receiver's loop: its recv then returns 0.
        close(fd);
    });
    uint64_t got = 0;
    int fd = accept(listener, nullptr, nullptr);
    if (fd >= 0) {
        std::vector<uint8_t> buf(64 * 1024);
        for (;;) {
            ssize_t n = recv(fd, buf.data(), buf.size(), 0);
            if (n <= 0)
                break;
            got += uint64_t(n);
        }
        close(fd);
    }
    double secs = Seconds(start, Clock::now());
    sender.join();
    close(listener);
    // A transfer that was cut short gives no usable rate, so it counts as a failure.
    return got == TOTAL_BYTES ? secs : -1;
}

// Half the files compress well, the other half are noise.
FcBytes MakeFile(uint32_t index) {
    if (index % 2 == 0)
        return FcTestMakeContent(0x42000 + index, FILE_BYTES);
    FcBytes out(FILE_BYTES);
    // The seed differs per file and wraps in 32 bits. It must not be zero, because the xorshift
    // steps below would then yield zeros for ever; none of the indices below 50 gives zero.
    uint32_t x = index * 2654435761u + 7;
    for (uint8_t &b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x >> 24);
    }
    return out;
}

// Seconds our decoder takes for the streams the servers send (each file
// compressed once, as the store keeps it), best of three passes.
double DecodeSetSeconds(FcTestStore *store) {
    FcBytes out(FILE_BYTES);
    double best = -1;
    for (int pass = 0; pass < 3; ++pass) {
        auto start = Clock::now();
        for (uint32_t i = 0; i < FILE_COUNT; ++i) {
            std::shared_ptr<const FcTestFile> file = store->Find(0x42000 + i);
            // The output size is the original file's length, not the packed one, and one failed
            // file voids the whole measurement.
            if (!file || !CmpDecompress(out.data(), uint32_t(file->data.size()), file->packed.data(),
                                        uint32_t(file->packed.size()), nullptr, 0))
                return -1;
            benchmark::DoNotOptimize(out.data());
        }
        double secs = Seconds(start, Clock::now());
        // A negative best means that no pass has finished yet.
        if (best < 0 || secs < best)
            best = secs;
    }
    return best;
}

// The file client against loopback file servers, set up as its tests do:
// archive in a temporary folder, hand-driven executive clock, fake executive
// with the client's event context, servers named through KS_HOSTS.
struct DownloadRig {
    std::string dir;
    HArchive archive = nullptr;
    std::unique_ptr<FcTestClock> clock;
    std::shared_ptr<FcTestStore> store = std::make_shared<FcTestStore>();
    std::vector<std::unique_ptr<FcTestServer>> servers;
    HLogQueue log = nullptr;
    // Set once FcStart has been called, so that Close stops only a client that was started.
    bool started = false;

    // May return false half-way with some parts already installed; the caller then still has to
    // call Close, which tests the optional parts before releasing them.
    bool Open(uint32_t serverCount) {
        char tmpl[] = "/tmp/fcbenchXXXXXX";
        if (!mkdtemp(tmpl))
            return false;
        dir = tmpl;
        std::u16string path;
        // Widening each char is enough because the path is plain ASCII from the template above.
        for (char c : dir + "/Ks.dat")
            path += char16_t(c);
        uint32_t error = 0;
        archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr, nullptr);
        if (!archive)
            return false;
        ArchiveSetDefault(archive);
        clock = std::make_unique<FcTestClock>(1000);
        EvtFakeInstall();
        EventSchedulerReset();
        if (!EventContextCreateBackground(OnCreate, 0, nullptr))
            return false;
        // Runs the pending creation of the background context, which calls OnCreate; only after
        // this can s_clientProp be set.
        EvtFakeIdle();
        if (!s_clientProp)
            return false;
        PropContextSet(s_clientProp);
        log = LogQueueCreate(0);
        for (uint32_t n = 1; n <= serverCount; ++n) {
            // The first server is given port 0 and its actual ports are then passed to the others,
            // because the client is configured with a single port pair. Servers can share ports
            // since each has its own loopback address: n = 1 gets address 2, n = 2 gets address 3.
            uint16_t port = servers.empty() ? 0 : servers[0]->Port();
            uint16_t alt = servers.empty() ? 0 : servers[0]->AltPort();
            servers.push_back(std::make_unique<FcTestServer>(FcTestLoopbackIp(n + 1), port, alt, store));
            if (!servers.back()->Ok())
                return false;
            servers.back()->SetInfo(PROGRAM_FILE_ID, TABLE_FILE_ID, 7);
        }
        return true;
    }

    // Stores each file under 0x42000 + i and maps it in the dependency table from base id 0x3000 +
    // i. The bases are what the download asks for; the table goes in under the id that Open
    // announced through SetInfo.
    void Publish(std::vector<uint32_t> *bases) {
        std::vector<FcTestDepEntry> table;
        for (uint32_t i = 0; i < FILE_COUNT; ++i) {
            table.push_back({0x42000 + i, 0x3000 + i, {}});
            bases->push_back(0x3000 + i);
            store->Put(0x42000 + i, MakeFile(i));
        }
        store->Put(TABLE_FILE_ID, FcTestBuildDepTable(table));
    }

    // Needs Open to have succeeded, since it reads the first server's ports. The saved profile,
    // host list, resolver and port pair are all in place before FcStart.
    bool Start() {
        char16_t path[3];
        BuildArchiveFilePath(FC_SETTINGS_FILE_ID, path);
        HProfile profile = ProfileCreate();
        ProfileSetInt(profile, u"File", u"ClientPort", servers[0]->Port(), 0);
        bool saved = ProfileSave(profile, path);
        ProfileClose(profile);
        if (!saved)
            return false;
        std::string hosts;
        // Host number i + 1 must match the address Open gave that server: i = 0 is File1 at
        // loopback address 2.
        for (size_t i = 0; i < servers.size(); ++i)
            hosts += "File" + std::to_string(i + 1) + ".kestrune.example=" + IpText(FcTestLoopbackIp(uint32_t(i) + 2)) + ";";
        setenv("KS_HOSTS", hosts.c_str(), 1);
        ExeAddrSetResolver(NoAddress);
        FcSrvSetPortPair(servers[0]->Port(), servers[0]->AltPort());
        FcStart(archive, 0);
        started = true;
        return true;
    }

    // Runs the client's context until the task is done or the real-time
    // limit passes; the executive clock follows real time.
    bool PumpUntilDone(uint32_t task, int limitMs) {
        auto start = Clock::now();
        uint32_t clockMs = 0;
        for (;;) {
            EvtFakeIdle();
            PropContextSet(s_clientProp);  // the scheduler leaves the thread without one
            FcArchivePump();
            // Tested before the time limit, so a task that finishes in the last pass still counts
            // as done.
            if (FcGetTaskState(task) == FILECLI_STATE_DONE)
                return true;
            auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            if (elapsed > limitMs)
                return false;
            // The executive clock is advanced only by the whole milliseconds not yet passed on: at
            // 7 ms elapsed with 5 already given, it moves by 2.
            if (uint32_t(elapsed) > clockMs) {
                clock->Advance(uint32_t(elapsed) - clockMs);
                clockMs = uint32_t(elapsed);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }

    // Adds up what really reached the archive. Files that are missing or cannot be locked add
    // nothing, so an incomplete download shows as less than 50 MiB.
    uint64_t StoredBytes() {
        uint64_t total = 0;
        for (uint32_t i = 0; i < FILE_COUNT; ++i) {
            uint32_t error = 0;
            HFile file = FileOpenInArchive(archive, 0x42000 + i, 0, FILE_OPEN_READ, &error);
            if (!file)
                continue;
            uint32_t bytes = 0;
            const void *data = FileLock(file, &bytes);
            if (data) {
                total += bytes;
                FileUnlock(file, data);
            }
            FileClose(file);
        }
        return total;
    }

    // The client is stopped first, while the scheduler, servers and archive it works with still
    // exist. The port pair, resolver and environment variable are process-wide and go back to
    // their defaults for the next rig.
    void Close() {
        if (started)
            FcStop();
        FcSrvSetPortPair(FC_DEFAULT_PORT, FC_ALTERNATE_PORT);
        ExeAddrSetResolver(nullptr);
        unsetenv("KS_HOSTS");
        EventQuit();
        // Gives the contexts up to 10 steps of 20 ms on the fake clock to finish quitting before
        // the scheduler is reset.
        for (int i = 0; i < 10 && g_evtFake.idle; ++i) {
            EvtFakeAdvanceMs(20);
            EvtFakeIdle();
        }
        PropContextSet(nullptr);
        s_clientProp = nullptr;
        EventSchedulerReset();
        EvtFakeRemove();
        servers.clear();
        clock.reset();
        ArchiveSetDefault(nullptr);
        // Closed before the folder that holds the archive file is deleted.
        if (archive)
            ArchiveClose(archive);
        if (log)
            LogQueueDestroy(log);
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
};

// One timed download of the whole set per iteration; the raw loopback
// figure is taken just before it so the ratio compares like with like.
void BM_DownloadFromTwoServers(benchmark::State &state) {
    for (auto _ : state) {
        double socketSecs = LoopbackSocketSeconds();
        DownloadRig rig;
        std::vector<uint32_t> bases;
        // The comma operator runs Publish, which returns nothing, between Open and Start; if Open
        // fails, both are skipped.
        if (!rig.Open(2) || (rig.Publish(&bases), !rig.Start())) {
            rig.Close();
            state.SkipWithError("setup failed");
            return;
        }
        auto start = Clock::now();
        uint32_t task = FcRequestFiles(bases.data(), uint32_t(bases.size()), 2 | FILECLI_REQUEST_NO_DEPS);
        bool done = rig.PumpUntilDone(task, DOWNLOAD_LIMIT_MS);
        double secs = Seconds(start, Clock::now());
        // Taken after the clock has been read but before Close, because the archive and the store
        // must still be there.
        uint64_t stored = rig.StoredBytes();
        double decodeSecs = DecodeSetSeconds(rig.store.get());
        uint32_t serversUsed = 0;
        for (auto &s : rig.servers)
            serversUsed += s->Requests().empty() ? 0 : 1;
        rig.Close();
        // Only the download is reported as time; setup, the socket run and the decoding stay out
        // of it.
        state.SetIterationTime(secs);
        double downloadMBps = double(stored) / (1024.0 * 1024.0) / secs;
        double socketMBps = socketSecs > 0 ? double(TOTAL_BYTES) / (1024.0 * 1024.0) / socketSecs : 0;
        state.counters["download_MBps"] = downloadMBps;
        state.counters["socket_MBps"] = socketMBps;
        double decodeMBps = decodeSecs > 0 ? double(TOTAL_BYTES) / (1024.0 * 1024.0) / decodeSecs : 0;
        // The slower ceiling is the one that limits a download. With sockets at 2000, decoding at
        // 400 and a download at 300 MB/s, the ratio is 300 / 400 = 0.75.
        double bound = socketMBps < decodeMBps ? socketMBps : decodeMBps;
        state.counters["decode_MBps"] = decodeMBps;
        state.counters["ratio"] = bound > 0 ? downloadMBps / bound : 0;
        state.counters["stored_MB"] = double(stored) / (1024.0 * 1024.0);
        state.counters["complete"] = done ? 1 : 0;
        state.counters["servers_used"] = serversUsed;
    }
}
// One download per repetition, five in all, so the spread between complete runs is visible.
BENCHMARK(BM_DownloadFromTwoServers)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
