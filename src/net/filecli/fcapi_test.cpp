/*
 * Drives the file client end to end against test servers on loopback addresses, with a temporary
 * archive, a fake event system and a clock the tests move by hand. The fixture builds this world,
 * and a test then publishes files, adds servers, calls Start and requests base ids. Pump and
 * PumpReconnecting run the client until a condition holds, after which the archive contents, the
 * requests the servers saw and the log are checked. Publishing and adding a server must come
 * before Start, which reads the first server's ports. A few plain tests at the end check the
 * server side's window, port and selection rules directly.
 */
#include "net/filecli/fcapi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/compress/cmpapi.h"
#include "base/os/exe/exefile.h"
#include "base/os/exe/exelookup.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "base/services/profile.h"
#include "engine/event/evtapi.h"
#include "engine/event/testsupport/evtfake.h"
#include "net/filecli/fcint.h"
#include "net/filecli/testsupport/fctestserver.h"

namespace {

// AddServer has its servers announce these two ids, so they are what FcGetProgramState and the
// dependency table load work with.
constexpr uint32_t PROGRAM_FILE_ID = 0x50001;
constexpr uint32_t TABLE_FILE_ID = 0x30001;

// Filled by OnMessage on the client's event context and cleared in SetUp, so a test sees its own
// messages alone.
std::vector<std::pair<uint32_t, FcBytes>> s_messages;  // code, data
PropContext *s_clientProp;
// Stop reasons come from the archive worker's thread.
std::mutex s_stopLock;
std::vector<std::u16string> s_stops;

// Hands out a copy made under the lock, so the caller can look at it while the worker adds another
// reason.
std::vector<std::u16string> Stops() {
    std::lock_guard<std::mutex> hold(s_stopLock);
    return s_stops;
}

// The event data is a header followed by head.bytes bytes of payload. The header is copied out
// with memcpy, which needs no alignment of the data.
void OnMessage(const EventInfo *, const void *data) {
    const auto *p = static_cast<const uint8_t *>(data);
    EventMessageHeader head;
    memcpy(&head, p, sizeof(head));
    s_messages.push_back({head.code, FcBytes(p + sizeof(head), p + sizeof(head) + head.bytes)});
}

// Runs once the new event context is first scheduled, and records its property context, which the
// test thread later adopts.
void OnCreate(const EventInfo *, const void *) {
    s_clientProp = PropContextGet();
    EventRegister(EVENT_MESSAGE, OnMessage, 0);
}

void OnStop(const char16_t *reason) {
    std::lock_guard<std::mutex> hold(s_stopLock);
    s_stops.emplace_back(reason);
}

// A resolver that finds no address for any name, so lookups in the tests do not depend on the
// machine's own name service.
int NoAddress(const char *, uint32_t *, unsigned, unsigned *count) {
    *count = 0;
    return 1;
}

// Writes the number with its most significant byte first, the order in which FcTestLoopbackIp
// values are put into KS_HOSTS.
std::string IpText(uint32_t ip) {
    return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 255) + "." + std::to_string((ip >> 8) & 255) +
           "." + std::to_string(ip & 255);
}

// The fixture holds one client with its archive, clock and servers. Tests that need a fresh client
// per case call TearDown and SetUp themselves; TearDown leaves started and lines as they are, so
// those loops reset both by hand.
class FcClient : public testing::Test {
protected:
    void SetUp() override {
        s_messages.clear();
        {
            std::lock_guard<std::mutex> hold(s_stopLock);
            s_stops.clear();
        }
        char tmpl[] = "/tmp/fcclientXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::u16string path;
        for (char c : dir + "/Ks.dat")
            path += char16_t(c);
        uint32_t error = 0;
        archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr, nullptr);
        ASSERT_NE(archive, nullptr);
        ArchiveSetDefault(archive);
        // The clock starts 40001 ms before its 32-bit value wraps to 0, so a test that moves it
        // further, such as the 300 s keep-alive, also crosses the wrap.
        clock = std::make_unique<FcTestClock>(0xFFFFFFFFu - 40000);
        EvtFakeInstall();
        EventSchedulerReset();
        ASSERT_NE(EventContextCreateBackground(OnCreate, 0, nullptr), nullptr);
        // Lets the new context run so that OnCreate fills in s_clientProp, which the next lines
        // need.
        EvtFakeIdle();
        ASSERT_NE(s_clientProp, nullptr);
        // Task ids and ownership follow the current property context. With the client's own one
        // set, requests made by the test thread belong to the client context.
        PropContextSet(s_clientProp);
        store = std::make_shared<FcTestStore>();
        log = LogQueueCreate(0);
        FcSetStopProc(OnStop);
    }

    // The client is stopped first, while its servers, clock and archive still exist. The stop
    // procedure, conversion, port pair, resolver and KS_HOSTS are process-wide and are put back so
    // that the next test does not inherit them.
    void TearDown() override {
        if (started)
            FcStop();
        FcSetStopProc(nullptr);
        FcSetConversion(nullptr, nullptr);
        FcSrvSetPortPair(FC_DEFAULT_PORT, FC_ALTERNATE_PORT);
        ExeAddrSetResolver(nullptr);
        unsetenv("KS_HOSTS");
        EvtFakeQuitAndDrain();
        PropContextSet(nullptr);
        s_clientProp = nullptr;
        EventSchedulerReset();
        EvtFakeRemove();
        servers.clear();
        clock.reset();
        ArchiveSetDefault(nullptr);
        ArchiveClose(archive);
        LogQueueDestroy(log);
        std::filesystem::remove_all(dir);
        if (refusedFd >= 0)
            close(refusedFd);
        refusedFd = -1;
    }

    // Server n answers as host "File<n>" (slots 1, 2, 3 sit in data centres 0, 1, 2).
    FcTestServer &AddServer(uint32_t delayMs = 0) {
        // The first server chooses its two ports and the later ones reuse them on other loopback
        // addresses, because the client knows a single pair of ports for all servers.
        uint32_t n = uint32_t(servers.size()) + 1;
        uint16_t port = servers.empty() ? 0 : servers[0]->Port();
        uint16_t alt = servers.empty() ? 0 : servers[0]->AltPort();
        servers.push_back(std::make_unique<FcTestServer>(FcTestLoopbackIp(n + 1), port, alt, store));
        FcTestServer &s = *servers.back();
        EXPECT_TRUE(s.Ok());
        s.SetInfo(PROGRAM_FILE_ID, TABLE_FILE_ID, 7);
        s.SetDelayMs(delayMs);
        return s;
    }

    // Puts the dependency table and content for its files on the servers. The sizes vary with the
    // id between 3000 and 13200 bytes: 0x40010 leaves 3 when divided by 7, so it gets 3000 + 3 *
    // 1700 = 8100.
    void Publish(const std::vector<FcTestDepEntry> &entries) {
        store->Put(TABLE_FILE_ID, FcTestBuildDepTable(entries));
        for (const FcTestDepEntry &e : entries)
            store->Put(e.fileId, FcTestMakeContent(e.fileId, 3000 + (e.fileId % 7) * 1700));
    }

    // A port on which nothing listens: a socket bound on every address and
    // never listening holds it until the test ends, so no other socket can
    // take it meanwhile and a connect to it is refused.
    uint16_t ClosedPort() {
        if (refusedFd < 0) {
            refusedFd = socket(AF_INET, SOCK_STREAM, 0);
            // The port stays 0, so bind picks a free one; getsockname below reads back which.
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_ANY);
            EXPECT_EQ(bind(refusedFd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
        }
        sockaddr_in bound{};
        socklen_t len = sizeof(bound);
        EXPECT_EQ(getsockname(refusedFd, reinterpret_cast<sockaddr *>(&bound), &len), 0);
        return ntohs(bound.sin_port);
    }

    // Needs at least one server. Passing a clientPort replaces the port written to the settings,
    // while the port pair still comes from the first server.
    void Start(uint16_t clientPort = 0) {
        char16_t path[3];
        BuildArchiveFilePath(FC_SETTINGS_FILE_ID, path);
        // The settings are saved into the archive before FcStart, so the client finds the port as
        // if an earlier run had stored it.
        HProfile profile = ProfileCreate();
        ProfileSetInt(profile, u"File", u"ClientPort", clientPort ? clientPort : servers[0]->Port(), 0);
        ASSERT_TRUE(ProfileSave(profile, path));
        ProfileClose(profile);
        std::string hosts;
        // Must agree with AddServer: index 0 is host File1 at loopback number 2, index 1 is File2
        // at number 3.
        for (size_t i = 0; i < servers.size(); ++i)
            hosts += "File" + std::to_string(i + 1) + ".kestrune.example=" + IpText(FcTestLoopbackIp(uint32_t(i) + 2)) + ";";
        setenv("KS_HOSTS", hosts.c_str(), 1);
        ExeAddrSetResolver(NoAddress);
        FcSrvSetPortPair(servers[0]->Port(), servers[0]->AltPort());
        FcStart(archive, 0);
        started = true;
    }

    // Runs the client's context until pred holds; real time bounds it only
    // when something is broken.
    // The limit only ends a test that fails; a loaded machine may need it all.
    bool Pump(const std::function<bool()> &pred, int ms = 30000) {
        // Each round runs the event contexts, then the archive work, then asks pred. The client's
        // property context is set by then, so pred can look up the client's tasks. The clock moves
        // 1 ms per unsuccessful round.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            EvtFakeIdle();
            PropContextSet(s_clientProp);  // the scheduler leaves the thread without one
            FcArchivePump();
            if (pred())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            clock->Advance(1);  // the executive clock keeps pace, slowly
        }
    }

    // As Pump, moving the executive clock past the reconnect wait whenever
    // the client has gone quiet without reaching pred.
    bool PumpReconnecting(const std::function<bool()> &pred, int rounds = 30) {
        for (int i = 0; i < rounds; ++i) {
            if (Pump(pred, 200))
                return true;
            // A lookup, connect or handshake under way finishes first: a
            // jump now would time out its wait.
            if (Pump([&] { return pred() || !HandshakeUnderWay(); }) && pred())
                return true;
            // A connected client is mid-exchange: jumping now would time out
            // its wait for the server, so give it real time first.
            if (FcSrvGetState() == FILECLI_STATE_CONNECTED && Pump(pred, 3000))
                return true;
            // Just past the 10 s that the client waits before it tries again.
            clock->Advance(10500);
        }
        return Pump(pred, 1000);
    }

    // True while the client is connecting or a server has yet to send its information.
    bool HandshakeUnderWay() {
        if (FcSrvIsConnecting())
            return true;
        for (const auto &server : servers)
            if (server->OwesInfo())
                return true;
        return false;
    }

    // Holds for an id that is no longer known, but not after a write failure, which FcGetTaskState
    // reports first.
    bool TaskDone(uint32_t task) { return FcGetTaskState(task) == FILECLI_STATE_DONE; }

    // Returns the file's bytes, or nothing if it cannot be opened. The copy is made before the
    // file is unlocked, since p is not valid afterwards.
    FcBytes Stored(uint32_t fileId) {
        uint32_t error = 0;
        HFile file = FileOpenInArchive(archive, fileId, 0, FILE_OPEN_READ, &error);
        if (!file)
            return {};
        uint32_t bytes = 0;
        const auto *p = static_cast<const uint8_t *>(FileLock(file, &bytes));
        FcBytes out(p, p + bytes);
        FileUnlock(file, p);
        FileClose(file);
        return out;
    }

    // Checks three things: the content equals what the servers hold, the archive lists the
    // expected stored size, and the base id is linked to the file id.
    void ExpectStored(uint32_t fileId, uint32_t baseId) {
        SCOPED_TRACE(fileId);
        FcBytes want;
        ASSERT_TRUE(store->Get(fileId, &want));
        EXPECT_EQ(Stored(fileId), want);
        // Stored as any archive write stores it, whatever stream came in: the
        // compressed stream and its 8-byte trailer when that saves 8 bytes.
        FcBytes packed(want.size() + 8);
        uint32_t packedBytes = 0;
        CmpCompress(packed.data(), &packedBytes, want.data(), uint32_t(want.size()), nullptr, 0, 0);
        uint32_t listed = 0;
        TArray<ExeArchiveFileRec> files;
        ExeFileListFiles(FileGetArchiveObject(archive), &files);
        for (uint32_t i = 0; i < files.Count(); ++i) {
            if (files[i].highestFileId == fileId)
                listed = files[i].size;
        }
        files.Free();
        // Saving exactly 8 bytes is enough, saving 7 is not. The first comparison keeps the
        // subtraction from wrapping to a huge value when the packed data is larger than the file.
        bool pays = packedBytes < want.size() && want.size() - packedBytes >= 8;
        EXPECT_EQ(listed, pays ? packedBytes + 16 : uint32_t(want.size()));
        uint32_t lo = 0, hi = 0;
        EXPECT_TRUE(FileGetLinkRange(archive, fileId, &lo, &hi));
        EXPECT_EQ(lo, baseId);
        EXPECT_EQ(hi, fileId);
    }

    // Writes a file straight into the archive and links its base id, as if the client had fetched
    // it earlier.
    void Put(uint32_t fileId, uint32_t baseId, const FcBytes &data) {
        ExeFileRec *opened = nullptr;
        ASSERT_TRUE(ExeFileWrite(FileGetArchiveObject(archive), fileId, 0, data.data(), uint32_t(data.size()), 0,
                                 &opened));
        ExeFileClose(&opened);
        ASSERT_TRUE(ExeFileLink(FileGetArchiveObject(archive), baseId, fileId));
    }

    // Shows the lines that LogHas has read so far, for failure messages; characters outside ASCII
    // become question marks.
    std::string LogText() {
        std::string out;
        for (const auto &l : lines) {
            for (char16_t ch : l)
                out += ch < 0x80 ? char(ch) : '?';
            out += '\n';
        }
        return out;
    }

    // Moves what is in the log queue into lines and then searches all lines kept since they were
    // last cleared, so one call does not use up a line that a later call looks for.
    bool LogHas(const std::u16string &part) {
        int severity;
        while (const char16_t *line = LogQueueRead(log, &severity)) {
            if (severity == 4)
                break;
            lines.emplace_back(line);
        }
        for (const auto &l : lines) {
            if (l.find(part) != std::u16string::npos)
                return true;
        }
        return false;
    }

    std::string dir;
    HArchive archive = nullptr;
    std::unique_ptr<FcTestClock> clock;
    std::shared_ptr<FcTestStore> store;
    std::vector<std::unique_ptr<FcTestServer>> servers;
    HLogQueue log = nullptr;
    std::vector<std::u16string> lines;
    // Tells TearDown whether FcStop is due. Tests that stop the client themselves must clear it.
    bool started = false;
    // Socket behind ClosedPort, or -1 while none is open.
    int refusedFd = -1;
};

TEST_F(FcClient, DownloadsAFileWithItsDependenciesAndPostsCompletion) {
    std::vector<FcTestDepEntry> table = {{0x40010, 0x2010, {0x2011, 0x2012}},
                                         {0x40011, 0x2011, {0x2013}},
                                         {0x40012, 0x2012, {}},
                                         {0x40013, 0x2013, {}},
                                         {0x40020, 0x2020, {}}};
    Publish(table);
    FcTestServer &server = AddServer();
    Start();
    uint32_t base = 0x2010;
    // Priority 1, with a message on completion.
    uint32_t task = FcRequestFiles(&base, 1, 1 | FILECLI_REQUEST_POST);
    EXPECT_EQ(task, 1u);
    // Waits for both, because the message is posted when the task completes but OnMessage receives
    // it only when the event context runs.
    ASSERT_TRUE(Pump([&] { return TaskDone(task) && !s_messages.empty(); }));
    for (uint32_t i = 0; i < 4; ++i)
        ExpectStored(table[i].fileId, table[i].baseId);
    // Nothing that was asked for depends on 0x40020, so it must not be fetched although the table
    // lists it.
    EXPECT_FALSE(FileExists(archive, 0x40020, 0));
    ExpectStored(TABLE_FILE_ID, 0x1001);
    ASSERT_EQ(s_messages.size(), 1u);
    EXPECT_EQ(s_messages[0].first, FILECLI_MSG_TASK_DONE);
    EXPECT_EQ(s_messages[0].second, (FcBytes{1, 0, 0, 0}));
    // The table first, then dependencies before the files that need them.
    std::vector<uint32_t> asked;
    for (const FcTestRequest &r : server.Requests())
        asked.push_back(r.fileId);
    EXPECT_EQ(asked, (std::vector<uint32_t>{TABLE_FILE_ID, 0x40012, 0x40013, 0x40011, 0x40010}));

    ASSERT_TRUE(Pump([&] {
        FcProgress progress;
        return FcGetProgress(&progress) == FILECLI_STATE_DONE;
    }));
    FcProgress progress;
    FcGetProgress(&progress);
    // The table and the four files make five requests; both other counters must reach the same
    // number.
    EXPECT_EQ(progress.indexTotal, 5u);
    EXPECT_EQ(progress.downloadIndex, 5u);
    EXPECT_EQ(progress.bloatIndex, 5u);
    EXPECT_EQ(progress.waiting, 0u);
    EXPECT_GT(progress.totalBytes, 0u);
    uint32_t programFileId = 0;
    EXPECT_EQ(FcGetProgramState(&programFileId), FILECLI_STATE_DONE);
    EXPECT_EQ(programFileId, PROGRAM_FILE_ID);
    EXPECT_GT(server.AckedBytes(), 0u);

    // Stored files are never asked for again; an empty request is done at once.
    uint32_t again = FcRequestFiles(&base, 1, 0);
    EXPECT_TRUE(Pump([&] { return TaskDone(again); }));
    // The repeated request found its files in the archive, so the count is still the five from
    // before.
    EXPECT_EQ(server.Requests().size(), 5u);
    // Holds without pumping: a request with no base ids is completed inside FcRequestFiles.
    EXPECT_TRUE(TaskDone(FcRequestFiles(nullptr, 0, 0)));

    store->Put(PROGRAM_FILE_ID, FcTestMakeContent(5, 7000));
    // The program file is not in the dependency table; the client asks for it by the id that the
    // server announced.
    uint32_t program = FcRequestProgramFile();
    ASSERT_TRUE(Pump([&] { return TaskDone(program); }));
    ExpectStored(PROGRAM_FILE_ID, 0x1006);
}

TEST_F(FcClient, TasksShareRequestsAndCancellingOneKeepsTheOther) {
    Publish({{0x40C00, 0x2C00, {}}});
    FcBytes table;
    store->Get(TABLE_FILE_ID, &table);
    Put(TABLE_FILE_ID, 0x1001, table);  // the table is at hand already
    FcTestServer &server = AddServer();
    Start();
    uint32_t base = 0x2C00;
    ASSERT_TRUE(Pump([] { return FcSrvGetState() == FILECLI_STATE_CONNECTED; }));
    // Held only once the client is connected, so that both tasks exist before the server sends the
    // file.
    server.SetHold(true);
    uint32_t a = FcRequestFiles(&base, 1, 1);
    uint32_t b = FcRequestFiles(&base, 1, 1);
    EXPECT_EQ(b, a + 1);
    // Two tasks want the file but it is asked for once. The request then has three references: one
    // from each task and one for being outstanding.
    ASSERT_TRUE(Pump([&] { return server.CountRequests(0x40C00) == 1; }));
    // Task b still wants the file, so its request must survive and no cancel may go to the server.
    FcCancel(a);
    EXPECT_TRUE(TaskDone(a));
    EXPECT_FALSE(TaskDone(b));
    server.SetHold(false);
    ASSERT_TRUE(Pump([&] { return TaskDone(b); }));
    ExpectStored(0x40C00, 0x2C00);
    EXPECT_EQ(server.CountRequests(0x40C00), 1u);
    EXPECT_EQ(server.Cancels(), 0u);
}

// The first 32 files go out in two full packets. The remaining 13 follow in one more when 16
// requests are left outstanding.
TEST_F(FcClient, ManyFilesGoSixteenPerPacketAndAllArrive) {
    std::vector<FcTestDepEntry> table;
    std::vector<uint32_t> bases;
    for (uint32_t i = 0; i < 45; ++i) {
        table.push_back({0x41000 + i, 0x3000 + i, {}});
        bases.push_back(0x3000 + i);
    }
    Publish(table);
    FcTestServer &server = AddServer();
    server.SetChunkBytes(1000);
    Start();
    uint32_t task = FcRequestFiles(bases.data(), uint32_t(bases.size()), 2);
    ASSERT_TRUE(Pump([&] { return TaskDone(task); }, 15000));
    for (const FcTestDepEntry &e : table)
        ExpectStored(e.fileId, e.baseId);
    EXPECT_EQ(server.MaxRequestsPerPacket(), 16u);
    // 45 files and the table, none asked for twice.
    EXPECT_EQ(server.Requests().size(), 46u);
}

// The client context asks the archive worker about files while the worker
// decompresses and stores them on its own thread.
TEST_F(FcClient, ArchiveChecksMeetTheWorkerStoringTheSameFiles) {
    std::vector<FcTestDepEntry> table;
    std::vector<uint32_t> bases;
    for (uint32_t i = 0; i < 40; ++i) {
        table.push_back({0x42000 + i, 0x3100 + i, {}});
        bases.push_back(0x3100 + i);
    }
    Publish(table);
    FcTestServer &server = AddServer();
    server.SetChunkBytes(700);
    Start();
    uint32_t task = FcRequestFiles(bases.data(), uint32_t(bases.size()), 2);
    ASSERT_TRUE(Pump(
        [&] {
            uint32_t stored = 0;
            for (const FcTestDepEntry &e : table) {
                uint32_t oldFileId = 0;
                bool waiting = false;
                // The same condition under which CompleteTasks drops a request: the check succeeds
                // and nothing is waiting. It runs in each round, to meet the worker while it is
                // storing.
                stored += FcArchiveCheck(nullptr, 2, e.fileId, e.baseId, &oldFileId, &waiting) && !waiting;
            }
            return stored == table.size() && TaskDone(task);
        },
        15000));
    for (const FcTestDepEntry &e : table)
        ExpectStored(e.fileId, e.baseId);
}

// The new file is the old one with 300 bytes changed and 500 appended, 9500 bytes in all, so a
// delta is worthwhile. The server holds both files and the archive holds the old one.
TEST_F(FcClient, DeltaAgainstTheStoredOlderVersion) {
    FcBytes oldData = FcTestMakeContent(0x40100, 9000);
    FcBytes newData = oldData;
    for (size_t i = 100; i < 400; ++i)
        newData[i] ^= 0x5A;
    newData.insert(newData.end(), 500, 'z');
    store->Put(TABLE_FILE_ID, FcTestBuildDepTable({{0x40101, 0x2100, {}}}));
    store->Put(0x40100, oldData);
    store->Put(0x40101, newData);
    Put(0x40100, 0x2100, oldData);
    FcTestServer &server = AddServer();
    Start();
    uint32_t base = 0x2100;
    uint32_t task = FcRequestFiles(&base, 1, 1);
    ASSERT_TRUE(Pump([&] { return TaskDone(task); }));
    ASSERT_EQ(server.CountRequests(0x40101), 1u);
    // The table is asked for first, so the last request is the one for the file; it must name the
    // stored file as the base of the delta.
    EXPECT_EQ(server.Requests().back().oldFileId, 0x40100u);
    EXPECT_EQ(server.DeltasSent(), 1u);
    ExpectStored(0x40101, 0x2100);
    // The saved older version is gone.
    for (uint32_t id : {0x40100u, 0x40100u | 0x80000000u, 0x2100u | 0x80000000u})
        EXPECT_FALSE(FileExists(archive, id, 0)) << std::hex << id;
}

// The second server answers without the 250 ms delay, so the table and both files must be asked
// for there and nothing at the slow one.
TEST_F(FcClient, SlowServerIsAvoided) {
    Publish({{0x40200, 0x2200, {}}, {0x40201, 0x2201, {0x2200}}});
    FcTestServer &slow = AddServer(250);
    FcTestServer &fast = AddServer(0);
    Start();
    uint32_t base = 0x2201;
    uint32_t task = FcRequestFiles(&base, 1, 1);
    ASSERT_TRUE(Pump([&] { return TaskDone(task); }));
    ExpectStored(0x40201, 0x2201);
    EXPECT_TRUE(slow.Requests().empty());
    EXPECT_EQ(fast.Requests().size(), 3u);
}

TEST_F(FcClient, ASlowServerWaitsUntilEveryDataCentreIsHeard) {
    FcTestServer &slow = AddServer(250);
    FcTestServer &silent = AddServer();
    silent.SetSilent(true);
    Start();
    // Both attempts must be under way before the clock moves, since the waits are measured from
    // them.
    ASSERT_TRUE(Pump([&] { return slow.Connections() == 1 && silent.Connections() == 1; }));
    clock->Advance(300);  // the slow server answers now, 300 ms after the attempt
    Pump([] { return false; }, 100);
    // An answer after 300 ms is too slow to be taken while another data centre has not been heard,
    // so the client keeps waiting.
    EXPECT_EQ(FcSrvGetState(), FILECLI_STATE_CONNECTING);
    // Once the silent one counts as heard, the slow one is taken.
    clock->Advance(3000);
    ASSERT_TRUE(Pump([] { return FcSrvGetState() == FILECLI_STATE_CONNECTED; }));
    EXPECT_TRUE(Pump([&] { return silent.Disconnects() == 1; }));  // the other connection is let go
}

// Each fault must cost the connection and nothing more: the reason is logged, the client
// reconnects and the file arrives complete. Every case runs on a fresh client.
TEST_F(FcClient, ServerFaultsDropTheConnectionAndTheFileArrivesLater) {
    const struct {
        FcTestFault fault;
        const char16_t *log;
    } cases[] = {
        {FC_FAULT_BAD_SEQUENCE, u"sequence"},
        {FC_FAULT_BAD_LENGTH, u"length 2 out of range"},
        {FC_FAULT_HEADER_WHILE_OPEN, u"while 0x40301 is open"},
        {FC_FAULT_COMPRESSED_LARGER, u"exceeds output"},
        {FC_FAULT_DATA_OVERRUN, u"out of place"},
        {FC_FAULT_UNREQUESTED, u"was not requested"},
        {FC_FAULT_DISCONNECT, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        if (started) {
            TearDown();
            servers.clear();
            // Reset before SetUp because the new client is not running until Start; otherwise a
            // failure in between would make TearDown stop it.
            started = false;
            lines.clear();
            SetUp();
        }
        Publish({{0x40301, 0x2300, {}}});
        FcTestServer &server = AddServer();
        server.SetChunkBytes(1500);
        // The table arrives whole; the fault hits the file itself.
        server.SetFaultFile(0x40301);
        server.AddFault(c.fault);
        Start();
        uint32_t base = 0x2300;
        uint32_t task = FcRequestFiles(&base, 1, 1);
        // The fault is met before the clock jumps to the reconnect.
        if (c.log) {
            ASSERT_TRUE(Pump([&] { return LogHas(c.log); })) << LogText();
        } else {
            // A plain disconnect has no log text to wait for, so the test waits until the file has
            // been asked for.
            ASSERT_TRUE(Pump([&] { return server.CountRequests(0x40301); }));
        }
        ASSERT_TRUE(PumpReconnecting([&] { return TaskDone(task); }));
        ExpectStored(0x40301, 0x2300);
        // At least the connection that was dropped and the one that delivered the file.
        EXPECT_GE(server.Connections(), 2u);
        EXPECT_FALSE(FileExists(archive, 0x7FFF0001u, 0));
    }
}

// The fault strikes twice. The first bad answer, a delta, makes FcOnFileFailed ask for the whole
// file; the second makes it drop the server. The request keeps its whole-file mark across the
// reconnect, so the third attempt names no old file either.
TEST_F(FcClient, BadCrcIsAskedAgainWholeThenTheServerIsDropped) {
    FcBytes oldData = FcTestMakeContent(0x40400, 6000);
    FcBytes newData = oldData;
    newData[10] ^= 1;
    store->Put(TABLE_FILE_ID, FcTestBuildDepTable({{0x40401, 0x2400, {}}}));
    store->Put(0x40400, oldData);
    store->Put(0x40401, newData);
    // The stored older file is what makes the first request ask for a delta.
    Put(0x40400, 0x2400, oldData);
    FcTestServer &server = AddServer();
    // Set before the start: the file may go out as soon as the table is in.
    server.SetFaultFile(0x40401);
    server.AddFault(FC_FAULT_BAD_CRC, 2);
    Start();
    uint32_t base = 0x2400;
    uint32_t task = FcRequestFiles(&base, 1, 1);
    // At this point both attempts have failed, so the file must not be in the archive under its
    // id.
    ASSERT_TRUE(Pump([&] { return server.Disconnects() >= 1; }));
    // Nothing that failed its check was stored.
    EXPECT_FALSE(FileExists(archive, 0x40401, 0));
    ASSERT_TRUE(PumpReconnecting([&] { return TaskDone(task); }));
    ExpectStored(0x40401, 0x2400);
    std::vector<FcTestRequest> asked;
    for (const FcTestRequest &r : server.Requests()) {
        if (r.fileId == 0x40401)
            asked.push_back(r);
    }
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].oldFileId, 0x40400u);  // a delta first
    EXPECT_EQ(asked[1].oldFileId, 0u);        // then the whole file
    EXPECT_EQ(asked[2].oldFileId, 0u);        // and again from the next connection
    EXPECT_TRUE(LogHas(u"fails its CRC"));
    EXPECT_TRUE(LogHas(u"dropping the current server"));
}

// Each case gives the parser another reason to refuse the table: two files share base id 0x2500,
// or 0x2500 and 0x2501 need each other, or the table is only four bytes long. The number is the
// parser's error and must appear in the stop reason.
TEST_F(FcClient, BadDependencyTablesAreDeletedAndStopTheClient) {
    const struct {
        const char *name;
        FcBytes table;
        uint32_t error;
    } cases[] = {
        {"duplicate", FcTestBuildDepTable({{0x40501, 0x2500, {}}, {0x40502, 0x2500, {}}}), 6},
        {"cycle", FcTestBuildDepTable({{0x40501, 0x2500, {0x2501}}, {0x40502, 0x2501, {0x2500}}}), 7},
        {"version", FcBytes{9, 0, 0, 0}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (started) {
            TearDown();
            servers.clear();
            started = false;
            lines.clear();
            SetUp();
        }
        store->Put(TABLE_FILE_ID, c.table);
        AddServer();
        Start();
        uint32_t base = 0x2500;
        // The task id is ignored: without a usable table the task is never expanded.
        FcRequestFiles(&base, 1, 1);
        ASSERT_TRUE(Pump([&] { return !Stops().empty(); }));
        char16_t want[64];
        StrPrintf(want, 64, u"File 0x30001:0x1001 corrupt (%u)", c.error);
        EXPECT_EQ(Stops().at(0), want);
        EXPECT_TRUE(LogHas(want));
        EXPECT_FALSE(FileExists(archive, TABLE_FILE_ID, 0));
        EXPECT_FALSE(FileExists(archive, 0x1001, 0));
        // FcFailCorrupt empties the loaded dependencies, so nothing of the refused table remains.
        EXPECT_EQ(FcDepCount(), 0u);
    }
}

TEST_F(FcClient, CorruptTableInTheArchiveIsDeletedAtLoad) {
    // A file that depends on itself is a cycle of one and gives error 7, like the longer cycle.
    FcBytes bad = FcTestBuildDepTable({{0x40601, 0x2600, {0x2600}}});
    // With the table already in the archive, DepTableLoad parses it, not the path for downloaded
    // tables.
    Put(TABLE_FILE_ID, 0x1001, bad);
    AddServer();
    Start();
    uint32_t base = 0x2600;
    FcRequestFiles(&base, 1, 1);
    ASSERT_TRUE(Pump([&] { return !Stops().empty(); }));
    EXPECT_EQ(Stops().at(0), u"File 0x30001:0x1001 corrupt (7)");
    EXPECT_FALSE(FileExists(archive, TABLE_FILE_ID, 0));
    EXPECT_FALSE(FileExists(archive, 0x1001, 0));
}

// The content is not a dependency table. Were it parsed as one, the stop procedure would be
// called, so an empty list of stops shows that it was stored without being loaded.
TEST_F(FcClient, BaseId4096IsStoredLikeAnyFile) {
    FcBytes oldData = FcTestMakeContent(0x40700, 5000);
    FcBytes newData = FcTestMakeContent(0x40701, 5200);
    store->Put(TABLE_FILE_ID, FcTestBuildDepTable({{0x40701, 0x1000, {}}}));
    store->Put(0x40700, oldData);
    store->Put(0x40701, newData);
    Put(0x40700, 0x1000, oldData);
    AddServer();
    Start();
    uint32_t base = 0x1000;
    uint32_t task = FcRequestFiles(&base, 1, 1);
    ASSERT_TRUE(Pump([&] { return TaskDone(task); }));
    ExpectStored(0x40701, 0x1000);
    EXPECT_TRUE(Stops().empty());
}

// A write's failure shows only when the archive next commits: a stored file
// whose write failed must never read as complete meanwhile.
TEST_F(FcClient, AFailingDiskIsReportedAndNeverReadsAsComplete) {
    Publish({{0x40F00, 0x2F00, {}}});
    AddServer();
    Start();
    // Set after Start, so the client gets going on a working disk and the failure hits what it
    // stores later.
    ExeIoFileSetWriteFault(1, ENOSPC);
    // The destructor lifts the fault however the test body ends, and before TearDown closes the
    // archive.
    struct Restore {
        ~Restore() { ExeIoFileSetWriteFault(0, 0); }
    } restore;
    uint32_t base = 0x2F00;
    uint32_t task = FcRequestFiles(&base, 1, 1);
    // Remembers whether done was reported in any round, so that even a brief false completion
    // fails the test.
    bool claimed = false;
    EXPECT_TRUE(Pump([&] {
        FcProgress progress;
        uint32_t state = FcGetProgress(&progress);
        claimed |= TaskDone(task) || state == FILECLI_STATE_DONE;
        return FcGetTaskState(task) == FILECLI_STATE_WRITE_FAILURE;
    }));
    EXPECT_FALSE(claimed);
    uint32_t programFileId = 0;
    // The write failure takes precedence, even where the program file id is known.
    EXPECT_EQ(FcGetProgramState(&programFileId), FILECLI_STATE_WRITE_FAILURE);
}

TEST_F(FcClient, CancelSendsOneCancelAndTheTaskEnds) {
    std::vector<FcTestDepEntry> table;
    std::vector<uint32_t> bases;
    for (uint32_t i = 0; i < 20; ++i) {
        table.push_back({0x42000 + i, 0x3100 + i, {}});
        bases.push_back(0x3100 + i);
    }
    Publish(table);
    FcTestServer &server = AddServer();
    Start();
    uint32_t task = FcRequestFiles(bases.data(), uint32_t(bases.size()), 0);
    // More than one request means that the table has arrived and files are being fetched, so the
    // cancel meets requests on their way.
    ASSERT_TRUE(Pump([&] { return server.Requests().size() > 1; }));
    FcCancel(task);
    // True without pumping, because FcCancel destroys the task at once; the requests already sent
    // live on by themselves.
    EXPECT_TRUE(TaskDone(task));
    ASSERT_TRUE(Pump([&] { return server.Cancels() == 1; }));
    // Files already on their way are still taken; nothing is left waiting.
    ASSERT_TRUE(Pump([&] {
        FcProgress progress;
        return FcGetProgress(&progress) == FILECLI_STATE_DONE;
    }));
    // Files arriving after the cancel still belong to known requests, so the client must not treat
    // them as unrequested and drop the connection.
    EXPECT_EQ(server.Disconnects(), 0u);
    // The client must still work normally after the cancel is settled.
    uint32_t again = FcRequestFiles(bases.data(), 2, 0);
    EXPECT_TRUE(Pump([&] { return TaskDone(again); }));
    ExpectStored(0x42001, 0x3101);
}

// The server withholds the files, so no request is ever answered and the window has to stop at its
// limit.
TEST_F(FcClient, AtMostThirtyTwoRequestsAreOutstanding) {
    std::vector<FcTestDepEntry> table;
    std::vector<uint32_t> bases;
    for (uint32_t i = 0; i < 40; ++i) {
        table.push_back({0x43000 + i, 0x3200 + i, {}});
        bases.push_back(0x3200 + i);
    }
    Publish(table);
    FcTestServer &server = AddServer();
    // Only the table is sent until the window is seen full.
    server.SetHold(true, TABLE_FILE_ID);
    Start();
    uint32_t task = FcRequestFiles(bases.data(), uint32_t(bases.size()), 1);
    ASSERT_TRUE(Pump([&] { return FcDepCount() != 0; }));
    ASSERT_TRUE(Pump([&] { return server.Requests().size() == 33; }));  // the table and 32 files
    // Runs a little longer to show that no further request follows.
    Pump([] { return false; }, 50);
    EXPECT_EQ(server.Requests().size(), 33u);
    server.SetHold(false);
    ASSERT_TRUE(Pump([&] { return TaskDone(task); }, 10000));
    // The table and all 40 files, each asked for once.
    EXPECT_EQ(server.Requests().size(), 41u);
}

TEST_F(FcClient, KeepAliveWindowAndSilentServerWhileBusy) {
    Publish({{0x40800, 0x2800, {}}});
    FcTestServer &server = AddServer();
    Start();
    ASSERT_TRUE(Pump([] { return FcSrvGetState() == FILECLI_STATE_CONNECTED; }));
    // Idle: a keep-alive after 300 s without traffic, and the connection stays.
    clock->Advance(300000);
    ASSERT_TRUE(Pump([&] { return server.KeepAlives() == 1; }));
    EXPECT_EQ(server.Disconnects(), 0u);
    // The transfer mode sends its window.
    FcSetMode(0x80000000u);
    // Bit 31 of the mode selects the small window of 512; clearing it brings back 16384.
    ASSERT_TRUE(Pump([&] { return server.LastWindow() == 512; }));
    FcSetMode(0);
    ASSERT_TRUE(Pump([&] { return server.LastWindow() == 16384; }));
    // Busy with a server that sends nothing: dropped after 30 s, then the
    // file comes on the next connection.
    ASSERT_TRUE(Pump([&] { return server.Requests().size() == 0; }));
    // The server now takes requests but sends nothing, which is the silence to be detected.
    server.SetHold(true);
    uint32_t base = 0x2800;
    uint32_t task = FcRequestFiles(&base, 1, 1);
    // This one request is for the table, which is not in the archive; the file itself cannot be
    // asked for before it is loaded.
    ASSERT_TRUE(Pump([&] { return server.Requests().size() == 1; }));
    clock->Advance(30000);
    ASSERT_TRUE(Pump([&] { return server.Disconnects() == 1; }));
    server.SetHold(false);
    ASSERT_TRUE(PumpReconnecting([&] { return TaskDone(task); }));
    ExpectStored(0x40800, 0x2800);
}

// With the mode at priority 1, data for a priority 0 task is received but not stored under its id.
// It stays in the archive as saved data, found with 255 as the third argument of FileExists.
TEST_F(FcClient, LowPriorityDataWaitsOnDiskAcrossARestart) {
    Publish({{0x40900, 0x2900, {}}, {0x40901, 0x2901, {}}});
    FcTestServer &server = AddServer();
    Start();
    FcSetMode(1);  // work below normal priority waits
    uint32_t normal = 0x2900, low = 0x2901;
    uint32_t first = FcRequestFiles(&normal, 1, 1);
    uint32_t second = FcRequestFiles(&low, 1, 0);
    // Waits until the normal file is complete and the low one has been saved.
    ASSERT_TRUE(Pump([&] { return TaskDone(first) && FileExists(archive, 0x40901, 255); }));
    ExpectStored(0x40900, 0x2900);
    Pump([] { return false; }, 50);
    EXPECT_FALSE(TaskDone(second));
    EXPECT_FALSE(FileExists(archive, 0x40901, 0));

    // Still saved when the client stops; after the restart it is taken from
    // disk without asking a server again.
    FcStop();
    started = false;
    EXPECT_TRUE(FileExists(archive, 0x40901, 255));
    // Calls FcStart directly: the settings, hosts and ports written by Start are still in place.
    FcStart(archive, 0);
    started = true;
    // FcStop destroyed the earlier tasks, so the file has to be requested anew.
    uint32_t again = FcRequestFiles(&low, 1, 0);
    ASSERT_TRUE(Pump([&] { return TaskDone(again); }));
    ExpectStored(0x40901, 0x2901);
    EXPECT_FALSE(FileExists(archive, 0x40901, 255));
    // The one request from before the restart: the saved data must be used and not downloaded
    // again.
    EXPECT_EQ(server.CountRequests(0x40901), 1u);
}

TEST_F(FcClient, UnreadableSavedDataIsDownloadedAgain) {
    Publish({{0x40A00, 0x2A00, {}}});
    const uint8_t shortStream[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ExeFileRec *opened = nullptr;
    // Plants eight bytes as saved data for the file, too little to restore it from. The client
    // must discard them and ask the server once.
    ASSERT_TRUE(ExeFileWrite(FileGetArchiveObject(archive), 0x40A00, 255, shortStream, 8, 0, &opened));
    ExeFileClose(&opened);
    FcTestServer &server = AddServer();
    Start();
    uint32_t base = 0x2A00;
    uint32_t task = FcRequestFiles(&base, 1, 1);
    ASSERT_TRUE(Pump([&] { return TaskDone(task); }));
    ExpectStored(0x40A00, 0x2A00);
    EXPECT_EQ(server.CountRequests(0x40A00), 1u);
    EXPECT_TRUE(LogHas(u"saved data of 0x40a00 unreadable"));
}

// The conversion of the download system, played by the test.
EventContext *s_clientContext;
// Conversions that ran while s_clientContext was the active event context.
std::atomic<int> s_conversionsOnClient;
std::atomic<int> s_failures;

// Lets a test see whether the worker keeps looking at the same file again.
std::atomic<int> s_kindCalls;

// Files that start with CLNT are marked for conversion on the client's event context; the rest may
// be converted elsewhere.
uint32_t TestKind(uint32_t bytes, const void *data) {
    ++s_kindCalls;
    return bytes >= 4 && memcmp(data, "CLNT", 4) == 0 ? 1 : 0;
}

// Plays three cases by the first four bytes: FAIL fails the first time and is stored as received
// afterwards, CLNT gets a tag in front, and other data is left as it is by adding nothing to
// newData.
void TestBloat(uint32_t, uint32_t bytes, const void *data, bool *failed, TArray<uint8_t> *newData, uint32_t *state) {
    if (state)
        *state = 0;
    // The length is tested first, and s_failures grows only for a matching file, so the other
    // files do not use up the one failure.
    if (bytes >= 4 && memcmp(data, "FAIL", 4) == 0 && s_failures++ == 0) {
        *failed = true;
        return;
    }
    if (bytes >= 4 && memcmp(data, "CLNT", 4) == 0) {
        s_conversionsOnClient += EventContextGetActive() == s_clientContext;
        const char tag[] = "converted:";
        // One less than the array size, to leave out the terminating zero.
        newData->AddRange(reinterpret_cast<const uint8_t *>(tag), sizeof(tag) - 1);
        newData->AddRange(static_cast<const uint8_t *>(data), bytes);
    }
}

TEST_F(FcClient, ConversionRunsOnTheClientContextAndFailuresAreFetchedAgain) {
    s_clientContext = EventContextGetActive();
    s_conversionsOnClient = 0;
    s_failures = 0;
    FcSetConversion(TestKind, TestBloat);
    FcBytes client = FcTestMakeContent(1, 4000);
    memcpy(client.data(), "CLNT", 4);
    FcBytes failing = FcTestMakeContent(2, 4000);
    memcpy(failing.data(), "FAIL", 4);
    store->Put(TABLE_FILE_ID, FcTestBuildDepTable({{0x40B00, 0x2B00, {}}, {0x40B01, 0x2B01, {}}}));
    store->Put(0x40B00, client);
    store->Put(0x40B01, failing);
    FcTestServer &server = AddServer();
    Start();
    uint32_t bases[] = {0x2B00, 0x2B01};
    uint32_t task = FcRequestFiles(bases, 2, 1);
    ASSERT_TRUE(Pump([&] { return TaskDone(task); }));
    FcBytes converted = {'c', 'o', 'n', 'v', 'e', 'r', 't', 'e', 'd', ':'};
    converted.insert(converted.end(), client.begin(), client.end());
    // Compared by hand because ExpectStored wants the server's bytes, while this file is stored in
    // converted form. The base id must lead to the same data.
    EXPECT_EQ(Stored(0x40B00), converted);
    EXPECT_EQ(Stored(0x2B00), converted);
    EXPECT_EQ(s_conversionsOnClient.load(), 1);
    ExpectStored(0x40B01, 0x2B01);
    // The failed conversion costs one extra download; the second copy converts and is stored.
    EXPECT_EQ(server.CountRequests(0x40B01), 2u);
}

// The file must be converted on the client's event context, but none is running. It has to stay on
// disk as saved data, without being converted elsewhere and without being tried over and over.
TEST_F(FcClient, ClientContextWorkWaitsOnDiskWithoutAClientContext) {
    s_clientContext = nullptr;
    s_conversionsOnClient = 0;
    FcSetConversion(TestKind, TestBloat);
    FcBytes client = FcTestMakeContent(3, 4000);
    memcpy(client.data(), "CLNT", 4);
    store->Put(TABLE_FILE_ID, FcTestBuildDepTable({{0x40E00, 0x2E00, {}}}));
    store->Put(0x40E00, client);
    AddServer();
    // Started from a thread that runs no event context.
    PropContext *plain = PropContextCreate(PROP_CONTEXT_NO_CREATE);
    PropContextSet(plain);
    Start();
    uint32_t base = 0x2E00;
    uint32_t task = FcRequestFiles(&base, 1, 1);
    // Pump is not used here, since it would run the client's event context and so provide what the
    // test takes away.
    for (int i = 0; i < 5000 && !FileExists(archive, 0x40E00, 255); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        clock->Advance(1);
    }
    ASSERT_TRUE(FileExists(archive, 0x40E00, 255));
    int kindCalls = s_kindCalls.load();
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        clock->Advance(1);
    }
    EXPECT_EQ(s_kindCalls.load(), kindCalls);  // not queued again and again
    EXPECT_FALSE(TaskDone(task));
    // Not stored under its id either, since the conversion has not run.
    EXPECT_FALSE(FileExists(archive, 0x40E00, 0));
    EXPECT_EQ(s_conversionsOnClient.load(), 0);
    FcStop();
    started = false;
    PropContextSet(s_clientProp);
    PropContextDestroy(plain);
    PropContextSet(s_clientProp);
    // Stopping the client must not lose the saved data.
    EXPECT_TRUE(FileExists(archive, 0x40E00, 255));
}

TEST_F(FcClient, FailedConnectTriesTheOtherPortAndRemembersIt) {
    FcTestServer &server = AddServer();
    // The settings name a port where the connect is refused. That port is neither of the pair, so
    // the next attempt uses the second one, as FcNextPort does with 443 in the rules test.
    Start(ClosedPort());
    ASSERT_TRUE(PumpReconnecting([] { return FcSrvGetState() == FILECLI_STATE_CONNECTED; }));
    EXPECT_EQ(FcSrvGetPort(), server.AltPort());
    // Saved 17 keep-alive ticks later, as the only setting of archive file 1.
    // The clock moves a tick at a time until it is there: a loaded machine can
    // run two ticks' worth of clock as one timer call.
    char16_t path[3];
    BuildArchiveFilePath(FC_SETTINGS_FILE_ID, path);
    auto saved = [&] {
        // A new profile each time, so that the check reads what the archive holds now and not an
        // earlier result.
        HProfile profile = ProfileCreate();
        ProfileAddFile(profile, path);
        uint32_t port = ProfileGetUnsigned(profile, u"File", u"ClientPort", 0, 0);
        ProfileClose(profile);
        return port == server.AltPort();
    };
    bool done = false;
    // At most 200 ticks of 300 ms, well beyond the 17 that are expected.
    for (int tick = 0; tick < 200 && !done; ++tick) {
        clock->Advance(300);
        done = Pump(saved, 20);
    }
    EXPECT_TRUE(done);
}

// A server that connects and never sends its server information gives its
// slot back after 10 s and is tried again like a failed connect.
TEST_F(FcClient, ServerSilentAfterConnectIsDroppedAndTriedAgain) {
    Publish({{0x40E00, 0x2E00, {}}});
    FcTestServer &server = AddServer();
    server.SetSilent(true);
    Start();
    // The connection must exist before the clock jumps, because the 10 s count from there.
    ASSERT_TRUE(Pump([&] { return server.Connections() == 1; }));
    clock->Advance(10000);
    ASSERT_TRUE(Pump([&] { return server.Disconnects() == 1; }));
    EXPECT_TRUE(LogHas(u"no server information within 10000 ms"));
    server.SetSilent(false);
    ASSERT_TRUE(PumpReconnecting([] { return FcSrvGetState() == FILECLI_STATE_CONNECTED; }));
    // Treated like a failed connect, so the client has moved on from the first port to the second.
    EXPECT_EQ(FcSrvGetPort(), server.AltPort());
    uint32_t base = 0x2E00;
    uint32_t task = FcRequestFiles(&base, 1, 1);
    ASSERT_TRUE(PumpReconnecting([&] { return TaskDone(task); }));
    ExpectStored(0x40E00, 0x2E00);
}

// Known values of the server side's rules.
TEST(FcSrvRules, WindowAdaptsOnFourLikeRoundTrips) {
    const struct {
        uint32_t window;
        uint32_t threshold;
        uint32_t rtt;
        uint32_t after;  // window after four such round trips
    } cases[] = {
        {700, 500, 1000, 512},       // halving 700 gives 512
        {512, 500, 5000, 512},       // never below 512
        {1024, 500, 1000, 512},
        {16384, 10000, 10000, 32768},
        {32768, 10000, 1, 32768},    // never above 32768
        {16384, 10000, 15000, 16384},  // between t and 2t: no change
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.window);
        uint32_t window = c.window, fast = 0, slow = 0;
        for (int i = 0; i < 3; ++i) {
            // The first three round trips must change nothing.
            EXPECT_FALSE(FcFlowAdapt(&window, &fast, &slow, c.threshold, c.rtt));
            EXPECT_EQ(window, c.window);
        }
        FcFlowAdapt(&window, &fast, &slow, c.threshold, c.rtt);
        EXPECT_EQ(window, c.after);
        // The fourth one starts both counts over.
        EXPECT_EQ(fast + slow, 0u);
    }
    // A fast round trip among slow ones starts the count again.
    uint32_t window = 4096, fast = 0, slow = 0;
    // Three slow, one fast, three slow: neither run of slow ones reaches four, so the window
    // stays.
    for (uint32_t rtt : {1000u, 1000u, 1000u, 10u, 1000u, 1000u, 1000u})
        FcFlowAdapt(&window, &fast, &slow, 500, rtt);
    EXPECT_EQ(window, 4096u);
}

TEST(FcSrvRules, SequencePortAndSelection) {
    // A packet may repeat the peer's sequence number or be one ahead of it. The count is a byte,
    // so 0x00 follows 0xFF but not the other way round.
    const struct {
        uint8_t peer, seq;
        bool follows;
    } sequences[] = {
        {0xF1, 0xF1, true}, {0xF1, 0xF2, true}, {0xF1, 0xF3, false}, {0xF1, 0xF0, false},
        {0xFF, 0x00, true}, {0xFF, 0x01, false}, {0x00, 0xFF, false},
    };
    for (const auto &c : sequences)
        EXPECT_EQ(FcSequenceFollows(c.peer, c.seq), c.follows) << int(c.peer) << " " << int(c.seq);

    // Each port of the pair leads to the other one, and a port outside the pair leads to the
    // second.
    EXPECT_EQ(FcNextPort(6112, 6112, 80), 80u);
    EXPECT_EQ(FcNextPort(80, 6112, 80), 6112u);
    EXPECT_EQ(FcNextPort(443, 6112, 80), 80u);

    // Named so that the table can point at them; a null pointer there means no server is in use
    // yet.
    const uint32_t current160 = 160, current120 = 120;
    const struct {
        uint32_t best;
        bool allSettled;
        const uint32_t *current;
        bool takes;
    } selections[] = {
        {120, false, nullptr, true},      // 120 of 120/150 before the third centre is settled
        {250, false, nullptr, false},     // 250 waits until every centre is settled
        {250, true, nullptr, true},
        {115, true, &current160, false},  // 160 < 115 + 50: the current one stays
        {100, true, &current160, true},   // replaced by 100
        {110, true, &current160, true},   // 160 = 110 + 50
        {150, false, &current120, false},
    };
    for (const auto &c : selections)
        EXPECT_EQ(FcSelectTakes(c.best, c.allSettled, c.current), c.takes) << c.best;
}

// Data packets of 1461 bytes (one past what is parsed in place), each sent
// in three writes, are put back together and taken once.
TEST_F(FcClient, LongPacketsInPiecesAreReassembled) {
    Publish({{0x40F00, 0x2F00, {}}});
    FcBytes noise(6000);
    uint32_t x = 99;
    // Pseudo-random bytes, the same on every run. They hardly compress, so the file needs several
    // full packets; the unsigned arithmetic simply wraps.
    for (auto &b : noise)
        b = uint8_t((x = x * 1103515245u + 12345u) >> 16);
    // Replaces the content that Publish made for the file; the table still fits, as it names only
    // ids.
    store->Put(0x40F00, noise);
    FcTestServer &server = AddServer();
    // 1457 data bytes and 4 more for the packet's header make the 1461.
    server.SetChunkBytes(1457);
    server.SetPieces(3);
    Start();
    uint32_t base = 0x2F00;
    uint32_t task = FcRequestFiles(&base, 1, 1);
    ASSERT_TRUE(Pump([&] { return TaskDone(task); }));
    ExpectStored(0x40F00, 0x2F00);
    // A packet put together wrongly would be refused and cost the connection.
    EXPECT_EQ(server.Disconnects(), 0u);
}

TEST_F(FcClient, ServerInformationWithUnusableIdsIsRefused) {
    // A program id of 0 and one with the top bit set must both be refused. To FcOnServerChange a 0
    // means that the connection is lost, so it cannot serve as a real id.
    for (uint32_t programId : {0u, 0x80000005u}) {
        SCOPED_TRACE(programId);
        if (started) {
            TearDown();
            servers.clear();
            started = false;
            lines.clear();
            SetUp();
        }
        FcTestServer &server = AddServer();
        server.SetInfo(programId, TABLE_FILE_ID, 0);
        Start();
        ASSERT_TRUE(Pump([&] { return server.Disconnects() >= 1; }));
        // The refused server must not count as connected.
        EXPECT_NE(FcSrvGetState(), FILECLI_STATE_CONNECTED);
        EXPECT_TRUE(LogHas(u"server information refused"));
    }
}

TEST_F(FcClient, RandomPacketsNeverEndTheProcess) {
    Publish({{0x40D00, 0x2D00, {}}});
    FcTestServer &server = AddServer();
    Start();
    for (uint32_t seed = 1; seed <= 15; ++seed) {
        SCOPED_TRACE(seed);
        // Taken before the drop, so that the wait below ends only with a new connection.
        uint32_t before = server.Connections();
        server.SendGarbage(seed);
        FcSrvDropCurrent();
        ASSERT_TRUE(PumpReconnecting([&] { return server.Connections() > before; }));
        // Give the client the bytes; it may keep or drop the connection.
        Pump([] { return false; }, 10);
    }
    // After all the random data the client must still fetch a file normally.
    uint32_t base = 0x2D00;
    uint32_t task = FcRequestFiles(&base, 1, 1);
    ASSERT_TRUE(PumpReconnecting([&] { return TaskDone(task); }));
    ExpectStored(0x40D00, 0x2D00);
}

// The server exists, but no name leads to it, so the lookup ends without a server.
TEST_F(FcClient, NoServerFoundIsReported) {
    AddServer();
    setenv("KS_HOSTS", "", 1);
    ExeAddrSetResolver(NoAddress);
    FcStart(archive, 0);
    started = true;
    ASSERT_TRUE(Pump([] { return FcSrvGetState() == FILECLI_STATE_NO_SERVER; }));
    uint32_t base = 0x2000;
    uint32_t task = FcRequestFiles(&base, 1, 0);
    // For a task that still exists FcGetTaskState passes on the connection state, so callers can
    // tell why it does not progress.
    EXPECT_EQ(FcGetTaskState(task), FILECLI_STATE_NO_SERVER);
    FcCancel(task);
    // Task ids wrap to 1.
    PropSetValue(PROP_SLOT_FILECLI, reinterpret_cast<void *>(uintptr_t(0xFFFFFFFFu)));
    // The slot holds the highest id; adding one gives 0, which is skipped.
    EXPECT_EQ(FcRequestFiles(nullptr, 0, 0), 1u);
}

}  // namespace
