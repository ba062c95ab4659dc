/*
 * Gives each preference test a temporary directory, an archive and an event context that runs on a
 * fake clock. InContext parks a function in s_action, and OnTick, registered when the context is
 * created, runs it while the caller advances the clock. Account data writes and preference
 * notifications become record lines, which Records returns by prefix. The pending action, the
 * hook's answer and the archive handle are shared by the whole process, so SetUp and TearDown must
 * stay paired and one fixture is live at a time.
 */
#include "pref/testsupport/prfixture.h"

#include <unistd.h>

#include <atomic>

#include "base/os/exe/exefileq.h"
#include "base/os/osmem.h"
#include "base/os/ostext.h"
#include "base/rtl/rtlfile.h"
#include "engine/event/evtapi.h"
#include "engine/event/testsupport/evtfake.h"
#include "engine/frame/frapi.h"
#include "main/testsupport/nbrecord.h"
#include "net/cli/gcapi.h"
#include "param/param.h"
#include "pref/print.h"

namespace {
std::function<void()> s_action;
std::atomic<bool> s_authDataAnswer{true};

bool OnSetAuthData(uint32_t bytes, const void *) {
    NbRecord("GcApiSetAuthData(%u)", bytes);
    return s_authDataAnswer;
}

void OnTick(const EventInfo *, const void *) {
    if (s_action) {
        // The action is taken out and s_action cleared before the call, so it runs once and
        // InContext sees that it was picked up. The explicit null is needed because a moved-from
        // std::function has no specified state.
        std::function<void()> action = std::move(s_action);
        s_action = nullptr;
        action();
    }
}

void OnCreate(const EventInfo *, const void *) {
    EventRegister(EVENT_TICK, OnTick, 0);
}

// The user interface's side of the notifications: one frame registered for
// every preference notification records what it receives.
constexpr uint32_t s_notifications[] = {UI_MSG_PREF_ENUM, UI_MSG_PREF_FLAG, UI_MSG_PREF_VALUE, UI_MSG_PREF_WINDOW};

int32_t RecordingFrameProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_PREF_WINDOW) {
        const auto *data = static_cast<const PrefWindowNotify *>(msg);
        NbRecord("FrameBroadcastMsg(%#x,%u,window,0)", hdr->msgId, data->pref);
    } else if (hdr->msgId >= UI_MSG_PREF_ENUM && hdr->msgId <= UI_MSG_PREF_VALUE) {
        const auto *data = static_cast<const uint32_t *>(msg);
        NbRecord("FrameBroadcastMsg(%#x,%u,%u,0)", hdr->msgId, data[0], data[1]);
    }
    return FrameDefProc(hdr, msg, out);
}
}  // namespace

HArchive s_archive;
void PrefFixture::SetUp() {
    char pattern[] = "/tmp/ksprefXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    NbReset();
    FrameCreateRoot();
    const FrameId recorder = FrameCreate(0, 0, 0, RecordingFrameProc, 0, nullptr);
    for (uint32_t msg : s_notifications)
        FrameRegisterMsg(recorder, msg);
    s_authDataAnswer = true;
    GcApiTestSetAuthDataHook(OnSetAuthData);
    GcApiTestSetAccountTerritory(0);
    ParamReset();
    OpenArchive();
    EvtFakeInstall();
    EventSchedulerReset();
    EventContextCreate(OnCreate, 0, nullptr, nullptr);
    RunFor(40);
}

void PrefFixture::TearDown() {
    // The store is destroyed from inside the context, so this has to come before the context is
    // drained.
    InContext([] { PrefDestroy(); });
    EvtFakeQuitAndDrain();
    PropContextSet(nullptr);
    EventSchedulerReset();
    EvtFakeRemove();
    GcApiTestSetAuthDataHook(nullptr);
    GcApiTestSetAccountTerritory(0);
    CloseArchive();
    FrameDestroyRoot();
    FrameIdFlush();
    // rmdir removes only an empty directory, so the archive file is unlinked first.
    unlink((m_dir + "/Ks.dat").c_str());
    rmdir(m_dir.c_str());
}

void PrefFixture::OpenArchive() {
    char16_t path[600];
    OsPathFromNative(path, (m_dir + "/Ks.dat").c_str(), 600);
    s_archive = ArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr, nullptr);
    ASSERT_NE(s_archive, nullptr);
    // The default archive is set with no property context current; whatever context was current is
    // put back afterwards.
    PropContext *previous = PropContextGet();
    PropContextSet(nullptr);
    ArchiveSetDefault(s_archive);
    PropContextSet(previous);
}

void PrefFixture::CloseArchive() {
    if (s_archive)
        ArchiveClose(s_archive);
    s_archive = nullptr;
    ExeFileTaskDrain();
}

std::vector<uint8_t> PrefFixture::ArchiveFile(uint32_t fileId) {
    HFile f = FileOpenById(fileId, FILE_OPEN_READ, nullptr);
    if (!f)
        return {};
    uint32_t bytes = 0;
    auto *data = static_cast<const uint8_t *>(FileLock(f, &bytes));
    std::vector<uint8_t> out(data, data + bytes);
    FileUnlock(f, data);
    FileClose(f);
    return out;
}

// Each pass advances the fake clock by 20 ms until OnTick has taken the action. The guard gives up
// after 1000 passes, 20 s of fake time, and the assertion then fails the test instead of hanging
// it.
void PrefFixture::InContext(const std::function<void()> &fn) {
    s_action = fn;
    for (int guard = 0; s_action && guard < 1000; ++guard) {
        EvtFakeAdvanceMs(20);
        EvtFakeIdle();
    }
    ASSERT_FALSE(s_action) << "the context did not run";
}

void PrefFixture::SetAuthDataAnswer(bool ok) {
    s_authDataAnswer = ok;
}

void PrefFixture::RunFor(uint32_t ms) {
    // Time moves in whole ticks, so ms is rounded up: 40 gives two ticks, 50 gives three.
    for (uint32_t t = 0; t < ms; t += 20) {
        EvtFakeAdvanceMs(20);
        EvtFakeIdle();
    }
}

std::vector<std::string> PrefFixture::Records(const std::string &prefix) {
    std::vector<std::string> out;
    for (std::string line : NbRecords()) {
        // Runs of one line come as "line xN": give them back one by one.
        size_t count = 1;
        // A line ending in " x3" yields three copies without the suffix. Text after the last " x"
        // that is not all digits belongs to the line, which then counts once.
        size_t mark = line.rfind(" x");
        if (mark != std::string::npos && mark + 2 < line.size() &&
            line.find_first_not_of("0123456789", mark + 2) == std::string::npos) {
            count = std::stoul(line.substr(mark + 2));
            line.resize(mark);
        }
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.insert(out.end(), count, line);
    }
    return out;
}
