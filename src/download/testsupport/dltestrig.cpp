/*
 * Builds a whole client environment for download tests and takes it down again. Open makes the
 * archive, clock, event context and servers; Publish fills the store the servers share; Start
 * writes the settings and host names, and StartFileClient also starts the client. Pump then drives
 * events, archive work and the clock on the calling thread until a condition holds. Close undoes
 * the global hooks as well as the objects, so a later rig starts afresh.
 */
#include "download/testsupport/dltestrig.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "base/os/exe/exelookup.h"
#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/services/profile.h"
#include "engine/event/evtapi.h"
#include "engine/event/testsupport/evtfake.h"
#include "net/filecli/fcapi.h"
#include "net/filecli/fcint.h"

namespace {

constexpr uint32_t PROGRAM_FILE_ID = 0x50001;
constexpr uint32_t TABLE_FILE_ID = 0x30001;

// Carries the new context out of OnCreate, which has no parameter for it; Open clears it first so
// that a callback that did not run shows as null.
PropContext *s_created;

void OnCreate(const EventInfo *, const void *) { s_created = PropContextGet(); }

// Yields no addresses, so names do not depend on the machine's own lookup through this hook.
int NoAddress(const char *, uint32_t *, unsigned, unsigned *count) {
    *count = 0;
    return 1;
}

std::string IpText(uint32_t ip) {
    return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 255) + "." + std::to_string((ip >> 8) & 255) +
           "." + std::to_string(ip & 255);
}

}  // namespace

DownloadTestRig::~DownloadTestRig() { Close(); }

bool DownloadTestRig::Open(uint32_t serverCount) {
    char tmpl[] = "/tmp/dlrigXXXXXX";
    if (!mkdtemp(tmpl))
        return false;
    m_dir = tmpl;
    // Set before the steps that can fail, so that Close cleans up after a partly finished Open.
    m_open = true;
    std::u16string path;
    for (char c : m_dir + "/Ks.dat")
        path += char16_t(c);
    uint32_t error = 0;
    archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr, nullptr);
    if (!archive)
        return false;
    ArchiveSetDefault(archive);
    m_clock = std::make_unique<FcTestClock>(1000);
    m_log = LogQueueCreate(0);
    EvtFakeInstall();
    EventSchedulerReset();
    s_created = nullptr;
    if (!EventContextCreateBackground(OnCreate, 0, nullptr))
        return false;
    EvtFakeIdle();
    prop = s_created;
    if (!prop)
        return false;
    PropContextSet(prop);
    for (uint32_t n = 1; n <= serverCount; ++n) {
        // The first server is given port 0 and later ones reuse the ports it reports, each on its
        // own loopback address, because Start announces a single port pair for them all.
        uint16_t port = servers.empty() ? 0 : servers[0]->Port();
        uint16_t alt = servers.empty() ? 0 : servers[0]->AltPort();
        servers.push_back(std::make_unique<FcTestServer>(FcTestLoopbackIp(n + 1), port, alt, store));
        if (!servers.back()->Ok())
            return false;
        servers.back()->SetInfo(PROGRAM_FILE_ID, TABLE_FILE_ID, 7);
    }
    return true;
}

// Stores the table under the id that Open gave each server through SetInfo, which is how the
// published files are tied to their base ids.
void DownloadTestRig::Publish(const std::vector<File> &files) {
    std::vector<FcTestDepEntry> table;
    table.reserve(files.size());
    for (const File &f : files) {
        table.push_back({f.fileId, f.baseId, {}});
        store->Put(f.fileId, FcTestMakeContent(f.fileId, f.bytes));
    }
    store->Put(TABLE_FILE_ID, FcTestBuildDepTable(table));
}

// Needs an Open with at least one server, since the ports come from servers[0].
bool DownloadTestRig::Start() {
    char16_t path[3];
    BuildArchiveFilePath(FC_SETTINGS_FILE_ID, path);
    HProfile profile = ProfileCreate();
    ProfileSetInt(profile, u"File", u"ClientPort", servers[0]->Port(), 0);
    bool saved = ProfileSave(profile, path);
    ProfileClose(profile);
    if (!saved)
        return false;
    std::string hosts;
    // Index i maps to loopback number i + 2, matching Open, where n starts at 1 and the address is
    // n + 1.
    for (size_t i = 0; i < servers.size(); ++i)
        hosts += "File" + std::to_string(i + 1) + ".kestrune.example=" + IpText(FcTestLoopbackIp(uint32_t(i) + 2)) + ";";
    setenv("KS_HOSTS", hosts.c_str(), 1);
    ExeAddrSetResolver(NoAddress);
    FcSrvSetPortPair(servers[0]->Port(), servers[0]->AltPort());
    return true;
}

bool DownloadTestRig::StartFileClient() {
    if (!Start())
        return false;
    FcStart(archive, 0);
    return true;
}

// The condition is tested before the time limit, so even a limit of 0 gives it one chance.
bool DownloadTestRig::Pump(const std::function<bool()> &pred, int limitMs) {
    auto start = std::chrono::steady_clock::now();
    uint32_t startMs = m_clockMs;
    for (;;) {
        EvtFakeIdle();
        PropContextSet(prop);  // the scheduler leaves the thread without one
        FcArchivePump();
        if (pred())
            return true;
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                           .count();
        if (elapsed > limitMs)
            return false;
        // Advances only past what the clock was already given. If pred skips 1000 ms after 50 ms,
        // m_clockMs is 1050 and the clock rests until real time passes 1050.
        if (startMs + uint32_t(elapsed) > m_clockMs) {
            m_clock->Advance(startMs + uint32_t(elapsed) - m_clockMs);
            m_clockMs = startMs + uint32_t(elapsed);
        }
        // Socket and archive work runs on other threads; yield to them.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

bool DownloadTestRig::Reopen() {
    FcStop();
    // The default archive is set on the default context only.
    PropContextSet(nullptr);
    ArchiveSetDefault(nullptr);
    // Requests in flight hold the archive; an open before they end would
    // get the same object back rather than what the disk holds.
    ExeFileWaitForCommit(FileGetArchiveObject(archive));
    ArchiveClose(archive);
    std::u16string path;
    for (char c : m_dir + "/Ks.dat")
        path += char16_t(c);
    uint32_t error = 0;
    archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr, nullptr);
    if (archive)
        ArchiveSetDefault(archive);
    // The client context comes back even when the open failed; archive is then null and the result
    // false.
    PropContextSet(prop);
    return archive != nullptr;
}

void DownloadTestRig::Skip(uint32_t ms) {
    m_clock->Advance(ms);
    m_clockMs += ms;
}

FcBytes DownloadTestRig::Stored(uint32_t fileId) {
    uint32_t error = 0;
    HFile file = FileOpenInArchive(archive, fileId, 0, FILE_OPEN_READ, &error);
    if (!file)
        return {};
    uint32_t bytes = 0;
    const auto *p = static_cast<const uint8_t *>(FileLock(file, &bytes));
    // The bytes are copied out before the unlock, after which the pointer may no longer be used.
    FcBytes out;
    if (p)
        out.assign(p, p + bytes);
    if (p)
        FileUnlock(file, p);
    FileClose(file);
    return out;
}

bool DownloadTestRig::Matches(uint32_t fileId) {
    FcBytes want;
    return store->Get(fileId, &want) && Stored(fileId) == want;
}

void DownloadTestRig::Close() {
    if (!m_open)
        return;
    // Cleared first, so the destructor's call after an explicit Close does nothing.
    m_open = false;
    FcStop();
    FcSrvSetPortPair(FC_DEFAULT_PORT, FC_ALTERNATE_PORT);
    ExeAddrSetResolver(nullptr);
    unsetenv("KS_HOSTS");
    if (prop) {
        EventQuit();
        // Gives the quit event at most ten rounds of 20 ms, 200 ms of fake time, to finish.
        for (int i = 0; i < 10 && g_evtFake.idle; ++i) {
            EvtFakeAdvanceMs(20);
            EvtFakeIdle();
        }
    }
    PropContextSet(nullptr);
    prop = nullptr;
    EventSchedulerReset();
    EvtFakeRemove();
    servers.clear();
    m_clock.reset();
    ArchiveSetDefault(nullptr);
    if (archive)
        ArchiveClose(archive);
    archive = nullptr;
    if (m_log)
        LogQueueDestroy(m_log);
    m_log = nullptr;
    std::filesystem::remove_all(m_dir);
}
