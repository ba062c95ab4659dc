/*
 * Exercises the download request module through its public calls, with a fake file client in place
 * of the real one. What the module asks of the client is logged in the fixture's Fake, and tests
 * steer the module by editing the fake's progress, states and clock. The fake changes nothing by
 * itself: a test alters a value, then makes a status, progress or pump call so that the module
 * sees it. The module's state is shared by the process, so the fixture swaps the client around
 * each test, which also resets that state.
 */
#include "download/dlapi.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

struct FakeRequest {
    std::vector<uint32_t> ids;
    uint32_t flags;
};

// The vectors log the module's calls in order; taskState, progress, state and now are the answers
// it gets, which a test may change between calls.
struct Fake {
    std::vector<FakeRequest> requests;
    std::vector<uint32_t> cancels;
    std::map<uint32_t, uint32_t> taskState;  // task id (index + 1) -> state
    FcProgress progress{};
    uint32_t state = FILECLI_STATE_CONNECTED;
    std::vector<uint32_t> modes;
    std::vector<bool> autoCommits;
    uint32_t now = 1000;
    std::vector<uint32_t> starts;
};
// The client table holds plain function pointers, so its lambdas cannot capture the fixture and
// reach it through this pointer instead.
Fake *s_fake;

// Filled by position, so the entries must keep the order of DownloadFileClient's fields. Some
// fields share a type, such as cancel and setMode, and swapping those would still compile.
const DownloadFileClient s_client = {
    [](const uint32_t *ids, uint32_t count, uint32_t flags) -> uint32_t {
        s_fake->requests.push_back({std::vector<uint32_t>(ids, ids + count), flags});
        // The id is the request's index plus one, so requests[3] is task 4. A new task stays
        // pending until a test marks it FILECLI_STATE_DONE.
        uint32_t id = uint32_t(s_fake->requests.size());
        s_fake->taskState[id] = FILECLI_STATE_CONNECTED;
        return id;
    },
    [](uint32_t taskId) { s_fake->cancels.push_back(taskId); },
    [](uint32_t taskId) { return s_fake->taskState[taskId]; },
    [](FcProgress *p) {
        *p = s_fake->progress;
        return s_fake->state;
    },
    [](uint32_t mode) { s_fake->modes.push_back(mode); },
    []() { return true; },
    []() {},
    [](bool on) { s_fake->autoCommits.push_back(on); },
    []() { return s_fake->now; },
    [](HArchive, uint32_t nameFlags) { s_fake->starts.push_back(nameFlags); },
};

std::vector<int> s_calls;

class Download : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the client is installed, so that a call through the table already finds a
        // fake to work on.
        s_fake = &m_fake;
        s_calls.clear();
        DownloadTestSetFileClient(&s_client);
    }
    void TearDown() override {
        // The real client goes back in before s_fake is cleared, because the table's lambdas
        // dereference that pointer.
        DownloadTestSetFileClient(nullptr);
        s_fake = nullptr;
    }
    void Request(std::vector<uint32_t> ids, uint32_t flags) {
        DownloadRequestFiles(uint32_t(ids.size()), ids.data(), flags);
    }
    // Every requested file downloaded and expanded.
    void AllArrived(uint32_t files, uint32_t bytes) {
        m_fake.progress = FcProgress{0, 0, files, 0, files, files, bytes, 0};
        m_fake.state = FILECLI_STATE_DONE;
        // Tasks are marked one by one as well, since the module can ask for a single task's state
        // apart from the overall one. Tasks requested later start out pending again.
        for (auto &t : m_fake.taskState)
            t.second = FILECLI_STATE_DONE;
    }
    Fake m_fake;
};

TEST_F(Download, FlagsChoosePriorityAndOptions) {
    struct Case {
        uint32_t flags;
        uint32_t fcFlags;
    };
    // The low values are the priority: 1 by default, 0 for low, 2 for high, and high wins when
    // both are given. The other options are added as separate bits.
    const Case cases[] = {
        {0, 1},
        {DOWNLOAD_FLAG_HIGH_PRIORITY, 2},
        {DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_LOW_PRIORITY, 0},
        {DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_LOW_PRIORITY | DOWNLOAD_FLAG_HIGH_PRIORITY, 2},
        {DOWNLOAD_FLAG_NO_DEPS, 1 | FILECLI_REQUEST_NO_DEPS},
        {DOWNLOAD_FLAG_ALL | DOWNLOAD_FLAG_NO_DEPS, 1 | FILECLI_REQUEST_NO_DEPS | FILECLI_REQUEST_ALL},
    };
    for (const Case &c : cases)
        Request({7, 8}, c.flags);
    ASSERT_EQ(m_fake.requests.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(m_fake.requests[i].flags, cases[i].fcFlags) << i;
        EXPECT_EQ(m_fake.requests[i].ids, (std::vector<uint32_t>{7, 8}));
    }
    EXPECT_TRUE(DownloadIsBusy());
}

TEST_F(Download, NothingRequestedWhenEmptyOrDisabledButTrackStartReleasesTheHold) {
    DownloadTrackBegin(true, false);
    // An empty request sends nothing to the client, yet its track-start flag still ends the hold
    // begun above.
    Request({}, DOWNLOAD_FLAG_TRACK_START);
    DownloadSetEnabled(false);
    Request({5}, 0);
    EXPECT_TRUE(m_fake.requests.empty());
    EXPECT_FALSE(DownloadIsBusy());
    DownloadSetEnabled(true);
    // Released: files left now counts.
    m_fake.progress = FcProgress{0, 0, 0, 0, 0, 3, 0, 0};
    DownloadStatus st;
    DownloadGetStatus(&st);
    EXPECT_EQ(st.filesLeft, 3);
}

TEST_F(Download, BatchingCollectsUntilFlagsChangeOrAFlushAndKeepsOrder) {
    DownloadSetMode(1);
    EXPECT_EQ(m_fake.modes.back(), 0x40000002u);
    Request({1, 2}, 0);
    // Same flags as the request before, so the ids join the open batch.
    Request({3}, 0);
    EXPECT_TRUE(m_fake.requests.empty());
    // Different flags cannot share a batch: 1, 2, 3 go out as one request and 4 starts a new
    // batch, which stays open until the pump.
    Request({4}, DOWNLOAD_FLAG_HIGH_PRIORITY);
    ASSERT_EQ(m_fake.requests.size(), 1u);
    EXPECT_EQ(m_fake.requests[0].ids, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_TRUE(DownloadPump());
    ASSERT_EQ(m_fake.requests.size(), 2u);
    EXPECT_EQ(m_fake.requests[1].ids, (std::vector<uint32_t>{4}));
    EXPECT_EQ(m_fake.requests[1].flags, 2u);
    DownloadSetMode(4);
    EXPECT_EQ(m_fake.modes.back(), 0xC0000002u);
    DownloadSetMode(0);
    EXPECT_EQ(m_fake.modes.back(), 1u);
}

TEST_F(Download, PauseCancelsPendingCancelableRequestsAndUnpauseIssuesThemAgain) {
    Request({1}, DOWNLOAD_FLAG_CANCELABLE);
    Request({2}, DOWNLOAD_FLAG_CANCELABLE_EXTRA | DOWNLOAD_FLAG_LOW_PRIORITY);
    Request({3}, DOWNLOAD_FLAG_CANCELABLE);
    m_fake.taskState[3] = FILECLI_STATE_DONE;  // the third is complete: dropped
    // Tasks 1 and 2 are still pending, so they are canceled at the client but remembered for the
    // unpause.
    DownloadSetPaused(true);
    EXPECT_EQ(m_fake.cancels, (std::vector<uint32_t>{1, 2}));
    Request({4}, DOWNLOAD_FLAG_CANCELABLE);  // held back
    Request({5}, 0);                         // goes out at once
    ASSERT_EQ(m_fake.requests.size(), 4u);
    EXPECT_EQ(m_fake.requests[3].ids, (std::vector<uint32_t>{5}));
    DownloadSetPaused(false);
    // Three requests come back as tasks 5, 6 and 7. Normal priority goes first, with the held id 4
    // after the re-issued 1, and the low priority id 2 comes last although it was requested before
    // 4.
    ASSERT_EQ(m_fake.requests.size(), 7u);
    EXPECT_EQ(m_fake.requests[4].ids, (std::vector<uint32_t>{1}));
    EXPECT_EQ(m_fake.requests[5].ids, (std::vector<uint32_t>{4}));
    EXPECT_EQ(m_fake.requests[6].ids, (std::vector<uint32_t>{2}));
    EXPECT_EQ(m_fake.requests[6].flags, 0u);
    // Cancel all reaches the re-issued ones only.
    DownloadCancelAll();
    EXPECT_EQ(m_fake.cancels, (std::vector<uint32_t>{1, 2, 5, 6, 7}));
}

void ProcA() { s_calls.push_back(1); }
void ProcB() { s_calls.push_back(2); }
void ProcC() { s_calls.push_back(3); }

TEST_F(Download, CallbacksRunOnceWhenEverythingHasArrived) {
    // Nothing is outstanding yet, so the callback runs inside this call.
    DownloadCallWhenDone(ProcA, true);
    EXPECT_EQ(s_calls, (std::vector<int>{1}));
    s_calls.clear();
    Request({1, 2}, DOWNLOAD_FLAG_CANCELABLE);
    DownloadCallWhenDone(ProcA, true);
    // Registering the same callback twice must still give one run.
    DownloadCallWhenDone(ProcA, true);
    DownloadCallWhenDone(ProcB, false);
    DownloadCallWhenDone(ProcC, true);
    DownloadCancelCallback(ProcC);
    m_fake.progress = FcProgress{0, 0, 1, 0, 1, 2, 100, 0};
    uint32_t bytes = 0;
    // Asking for progress is also what makes the module check its callbacks.
    DownloadGetProgressBytes(&bytes);
    EXPECT_EQ(bytes, 100u);
    EXPECT_TRUE(s_calls.empty());
    // Downloaded but not yet complete: only the downloaded callback.
    m_fake.progress.downloadIndex = 2;
    DownloadGetProgressBytes(&bytes);
    EXPECT_EQ(s_calls, (std::vector<int>{2}));
    EXPECT_FALSE(DownloadIsBusy());
    AllArrived(2, 200);
    DownloadGetProgressBytes(&bytes);
    EXPECT_EQ(s_calls, (std::vector<int>{2, 1}));
    DownloadGetProgressBytes(&bytes);
    EXPECT_EQ(s_calls.size(), 2u);
    // The completion freed the request records: nothing left to cancel.
    DownloadCancelAll();
    EXPECT_TRUE(m_fake.cancels.empty());
}

TEST_F(Download, HeldProgressStaysUntilTrackStartThenRisesToDoneOnlyWhenAllExpanded) {
    DownloadTrackBegin(true, true);
    EXPECT_TRUE(DownloadIsLoadingScreenActive());
    const uint32_t files = 40;
    std::vector<uint32_t> ids(files);
    for (uint32_t i = 0; i < files; ++i)
        ids[i] = 100 + i;
    DownloadStatus st;
    uint32_t progress = 0;
    // Forty files are known to the client, but the hold keeps progress at 0 and the file count
    // unknown.
    m_fake.progress = FcProgress{0, 0, 0, 0, 0, files, 0, 0};
    DownloadGetStatus(&st, &progress);
    EXPECT_EQ(progress, 0u);
    EXPECT_EQ(st.filesLeft, -1);
    Request(ids, DOWNLOAD_FLAG_TRACK_START);
    uint32_t last = 0, lastCode = st.changeCode;
    bool codeChanged = false;
    for (uint32_t i = 1; i <= files; ++i) {
        m_fake.now += 50;
        m_fake.progress = FcProgress{500, 20000, i, 0, i - 1, files, i * 20000 + 500, 0};
        DownloadGetStatus(&st, &progress);
        EXPECT_GE(progress, last) << i;
        EXPECT_LT(progress, DOWNLOAD_PROGRESS_DONE) << i;
        // The sixth progress value less the fifth: 40 at the first step, and 40 - 39 = 1 at the
        // last.
        EXPECT_EQ(st.filesLeft, int32_t(files - (i - 1)));
        // At step 40 all files are downloaded but one is not yet expanded, which is the
        // decompressing phase and keeps progress below 4096.
        EXPECT_EQ(st.phase, i < files ? DOWNLOAD_PHASE_DOWNLOADING : DOWNLOAD_PHASE_DECOMPRESSING);
        // Collected over the whole loop, because a single small step need not change the code.
        codeChanged |= st.changeCode != lastCode;
        lastCode = st.changeCode;
        last = progress;
    }
    EXPECT_TRUE(codeChanged);
    EXPECT_GT(last, 2048u);
    EXPECT_GT(st.speed, 0u);
    AllArrived(files, files * 20000 + 500);
    DownloadGetStatus(&st, &progress);
    EXPECT_EQ(progress, DOWNLOAD_PROGRESS_DONE);
    EXPECT_EQ(st.percent, 100u);
    EXPECT_EQ(st.phase, DOWNLOAD_PHASE_DONE);
    EXPECT_EQ(st.filesLeft, 0);
    DownloadTrackEnd();
    EXPECT_FALSE(DownloadIsLoadingScreenActive());
    // Auto-commit is switched off first and must be on again once tracking has ended.
    EXPECT_EQ(m_fake.autoCommits.front(), false);
    EXPECT_EQ(m_fake.autoCommits.back(), true);
}

TEST_F(Download, StatusPhasesByFileClientState) {
    DownloadTrackBegin(false, false);
    DownloadStatus st;
    m_fake.progress = FcProgress{0, 0, 0, 0, 0, 2, 0, 0};
    m_fake.state = FILECLI_STATE_CONNECTING;
    DownloadGetStatus(&st);
    EXPECT_EQ(st.phase, DOWNLOAD_PHASE_CONNECTING);
    EXPECT_EQ(st.filesLeft, -1);
    m_fake.state = FILECLI_STATE_NO_SERVER;
    DownloadGetStatus(&st);
    EXPECT_EQ(st.phase, DOWNLOAD_PHASE_FAILED);
    // Disabling wins over the client's state: the status reads done although the client still
    // reports no server.
    DownloadSetEnabled(false);
    DownloadGetStatus(&st);
    EXPECT_EQ(st.percent, 100u);
    EXPECT_EQ(st.phase, DOWNLOAD_PHASE_DONE);
}

TEST_F(Download, LowPriorityWithoutCancelableFlagOrDuringALoadingScreenIsAFault) {
    // A death test runs its statement in a child process, so the fault leaves this process's
    // module state as it was.
    EXPECT_DEATH(Request({1}, DOWNLOAD_FLAG_LOW_PRIORITY), "");
    // Must run in the parent so that the child inherits an active loading screen; the same flags
    // are accepted without one.
    DownloadTrackBegin(false, true);
    EXPECT_DEATH(Request({1}, DOWNLOAD_FLAG_LOW_PRIORITY | DOWNLOAD_FLAG_CANCELABLE), "");
    EXPECT_DEATH(DownloadSetMode(5), "");
}

}  // namespace
