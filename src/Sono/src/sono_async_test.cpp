/*
 * Tests the loader through real worker threads: completion results and user data, queue order, a
 * worker that releases itself, and callbacks that edit their own list. Queue starts a non-blocking
 * load, and Completed, on the worker thread, notes what it was given in Seen. Tests sleep on
 * Seen's condition variable until enough has arrived, so none depends on timing. The callbacks are
 * plain functions, which is why they reach the fixture through the globals s_seen and s_walk.
 */
#include "Sono/src/sono_async.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Sono/src/sono_soundi.h"
#include "Sono/src/testsupport/sonotestenv.h"
#include "Sono/src/testsupport/sonotestwav.h"

namespace {

// What the completion callbacks saw, in order; tests wait on it.
struct Seen {
    // Guards the vectors: the worker appends to them while a test thread waits.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<HSonoSound> sounds;
    std::vector<SonoResult> results;
    std::vector<void *> userData;
    std::vector<std::thread::id> threads;
    std::vector<std::string> calls;
};
Seen *s_seen;

SonoResult Completed(HSonoSound sound, SonoResult result) {
    std::lock_guard<std::mutex> guard(s_seen->lock);
    s_seen->sounds.push_back(sound);
    s_seen->results.push_back(result);
    // Read from the sound and not from the request, which shows that the loader stored it before
    // calling.
    s_seen->userData.push_back(reinterpret_cast<SonoSound *>(sound)->userData);
    s_seen->threads.push_back(std::this_thread::get_id());
    s_seen->changed.notify_all();
    return SONO_RESULT_OK;
}

class AsyncTest : public SonoTest {
protected:
    void SetUp() override {
        SonoTest::SetUp();
        s_seen = &seen;
        system = Object(Create());
        ASSERT_EQ(system->Init(2, 0, nullptr), SONO_RESULT_OK);
        wav = SonoTestWav({1, 1, 8000, 16}, SonoTestRamp16(4000, 1));
    }
    void TearDown() override {
        // The base goes first, so a completion that still arrives during its clean-up finds s_seen
        // set.
        SonoTest::TearDown();
        s_seen = nullptr;
    }
    // Starts a load of the named file or, for a null name, of the wav in memory. The tag travels
    // as user data, so that a test can recognise it on the other side.
    SonoSound *Queue(const char *name, int tag) {
        SonoCreateSoundInfo info{};
        info.size = sizeof(info);
        info.nonBlockCallback = Completed;
        info.userData = reinterpret_cast<void *>(intptr_t(tag));
        uint32_t mode = SONO_MODE_NONBLOCKING | SONO_MODE_2D;
        const char *source = name;
        if (!name) {
            mode |= SONO_MODE_OPEN_MEMORY;
            info.length = uint32_t(wav.size());
            // The loader keeps this pointer and does not copy the data. wav is a member of the
            // fixture so that it outlives the load.
            source = reinterpret_cast<const char *>(wav.data());
        }
        SonoSound *sound = nullptr;
        EXPECT_EQ(SonoSystemCreateSoundObject(system, source, mode, &info, &sound), SONO_RESULT_OK);
        return sound;
    }
    void WaitFor(size_t completions) {
        std::unique_lock<std::mutex> guard(seen.lock);
        // At least, not exactly: several completions may arrive before this thread wakes. One that
        // came before the wait began is counted too.
        seen.changed.wait(guard, [&] { return seen.sounds.size() >= completions; });
    }
    Seen seen;
    SonoSystem *system = nullptr;
    SonoBytes wav;
};

TEST_F(AsyncTest, AMissingFileFailsWithTheFilesErrorAndTheCallersData) {
    SonoSound *sound = Queue("/nonexistent/folder/missing.wav", 42);
    WaitFor(1);
    // Needs no further wait, because the state is stored before the completion callback is called.
    EXPECT_EQ(__atomic_load_n(&sound->openState, __ATOMIC_ACQUIRE), SONO_OPENSTATE_ERROR);
    EXPECT_EQ(seen.sounds[0], reinterpret_cast<HSonoSound>(sound));
    EXPECT_EQ(seen.results[0], SONO_RESULT_NOT_FOUND);
    EXPECT_EQ(seen.userData[0], reinterpret_cast<void *>(intptr_t(42)));  // set before the call
    sound->Release(true);
}

TEST_F(AsyncTest, SoundsShareOneWorkerAndCompleteInTheOrderQueued) {
    std::vector<SonoSound *> sounds;
    // With no worker at first, the first call starts one and the other four find it in the list.
    for (int i = 0; i < 5; ++i)
        sounds.push_back(Queue(nullptr, i));
    WaitFor(5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(seen.sounds[size_t(i)], reinterpret_cast<HSonoSound>(sounds[size_t(i)]));
        EXPECT_EQ(seen.results[size_t(i)], SONO_RESULT_OK);
        EXPECT_EQ(seen.threads[size_t(i)], seen.threads[0]);
        // Set before the callback (the busy flag may still be up just after it).
        EXPECT_EQ(__atomic_load_n(&sounds[size_t(i)]->openState, __ATOMIC_ACQUIRE), SONO_OPENSTATE_READY);
        EXPECT_EQ(sounds[size_t(i)]->length, 4000u);
    }
    for (SonoSound *sound : sounds)
        sound->Release(true);
}

TEST_F(AsyncTest, AWorkerThatReleasesItselfGoesAtTheNextUpdate) {
    AsyncWorker *worker = nullptr;
    // Started before anything is queued, so it is the first in the list and the next request goes
    // to it.
    ASSERT_EQ(SonoAsyncStartWorker(true, &worker), SONO_RESULT_OK);
    SonoSound *first = Queue(nullptr, 1);
    // No update before the worker is done with it: one that finds it done
    // would free it under the wait below.
    {
        std::unique_lock<std::mutex> guard(worker->lock);
        // releasable is set after the completion callback has returned, so waiting for the
        // completion alone could run the update too early.
        worker->idle.wait(guard, [worker] { return worker->releasable; });
    }
    EXPECT_TRUE(SonoAsyncHasWorker(worker));
    ASSERT_EQ(system->Update(), SONO_RESULT_OK);
    // The worker is freed by now; only its address is used.
    EXPECT_FALSE(SonoAsyncHasWorker(worker));
    // The next request gets a worker of its own.
    SonoSound *second = Queue(nullptr, 2);
    // The count includes the first sound, which completed before the update.
    WaitFor(2);
    EXPECT_EQ(seen.results, (std::vector<SonoResult>{SONO_RESULT_OK, SONO_RESULT_OK}));
    first->Release(true);
    second->Release(true);
}

// Pass callbacks that change the list while it is walked.
struct Walk {
    std::vector<std::string> *calls;
    std::mutex *lock;
    std::condition_variable *changed;
};
// Where Record writes. It is separate from the loader's own s_walk, as each lies in its file's
// unnamed namespace.
Walk s_walk;
SonoResult Second(void *);
SonoResult Late(void *);

SonoResult Record(const char *name) {
    std::lock_guard<std::mutex> guard(*s_walk.lock);
    s_walk.calls->push_back(name);
    s_walk.changed->notify_all();
    return SONO_RESULT_OK;
}

SonoResult First(void *) {
    // Runs on the worker, so the removal does not wait. The walk already points at Second and is
    // moved on to Third.
    SonoAsyncRemoveCallback(Second, nullptr);  // the walk's next node
    // Goes to the tail, behind Third, so the walk under way still reaches it.
    SonoAsyncAddCallback(Late, nullptr);
    return Record("first");
}

SonoResult Second(void *) {
    return Record("second");
}

SonoResult Third(void *) {
    // Frees the node of the running callback, which works because the loader took what it needed
    // from it beforehand.
    SonoAsyncRemoveCallback(Third, nullptr);  // itself
    return Record("third");
}

SonoResult Late(void *) {
    return Record("late");
}

TEST_F(AsyncTest, PassCallbacksMayChangeTheirListWhileItIsWalked) {
    s_walk = {&seen.calls, &seen.lock, &seen.changed};
    ASSERT_EQ(SonoAsyncAddCallback(First, nullptr), SONO_RESULT_OK);
    ASSERT_EQ(SonoAsyncAddCallback(Second, nullptr), SONO_RESULT_OK);
    ASSERT_EQ(SonoAsyncAddCallback(Third, nullptr), SONO_RESULT_OK);
    SonoSound *sound = Queue(nullptr, 1);
    {
        std::unique_lock<std::mutex> guard(seen.lock);
        seen.changed.wait(guard, [&] { return seen.calls.size() >= 3; });
    }
    SonoAsyncRemoveCallback(First, nullptr);  // waits if the worker is in it
    SonoAsyncRemoveCallback(Late, nullptr);
    {
        std::lock_guard<std::mutex> guard(seen.lock);
        const std::vector<std::string> want = {"first", "third", "late"};
        // Only the first three calls are certain. Another pass would start with First again, which
        // adds one more Late, so the rest is checked just for the absence of Second.
        EXPECT_EQ(std::vector<std::string>(seen.calls.begin(), seen.calls.begin() + 3), want);
        for (const std::string &call : seen.calls)
            EXPECT_NE(call, "second");
    }
    sound->Release(true);
}

}  // namespace
