/*
 * Tests the asynchronous files and the task queue below them against real files in a scratch
 * folder. Notify runs on worker threads and gathers results in a Notes under its mutex; the tests
 * queue requests, wait on task ids or drain the queue, then compare the notes and the file's
 * content. The last test puts its own handler on the queue to check ordering and independence
 * without any file.
 */
#include "base/os/exe/exefile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exefileq.h"
#include "base/os/oslock.h"
#include "base/os/ostext.h"

namespace {

// Written by worker threads through Notify, so reads need the mutex while requests may still be
// running.
struct Notes {
    std::mutex mutex;
    std::vector<std::pair<uint32_t, uint32_t>> done;  // (code, result)
    std::vector<std::string> contentAtBarrier;
    std::string path;
};

// Takes no flock, and flock is advisory, so it can read a file that is still open exclusively. The
// marker tells a missing file from an empty one.
std::string ReadAll(const std::string &path) {
    std::string s;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return "<missing>";
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        s.append(buf, n);
    fclose(f);
    return s;
}

// value points at the notify value given at open, here a Notes. The first test passes null there,
// which works because it queues no request.
void Notify(CExeFile *, uint32_t code, ExeFileNotifyRec *rec, void **value) {
    auto *notes = static_cast<Notes *>(*value);
    std::lock_guard<std::mutex> lock(notes->mutex);
    notes->done.push_back({code, rec->result});
    // Reads the file inside the callback, to catch what had been written by the time the barrier
    // was reported.
    if (code == NOTIFY_FILE_BARRIER)
        notes->contentAtBarrier.push_back(ReadAll(notes->path));
}

struct Scratch {
    std::string dir;
    Scratch() {
        char tmpl[64];
        snprintf(tmpl, sizeof(tmpl), "%s/ksexefXXXXXX", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        // mkdtemp replaces the six X characters in place and creates the folder, so tests running
        // side by side do not collide.
        dir = mkdtemp(tmpl);
    }
    ~Scratch() {
        ExeFileTaskDrain();  // every queued request done, every file released
        EXPECT_EQ(system(("rm -rf " + dir).c_str()), 0);
    }
    std::u16string Path(const char *name) const {
        std::string p = dir + "/" + name;
        char16_t wide[600];
        OsPathFromNative(wide, p.c_str(), 600);
        return wide;
    }
};

}  // namespace

// Checks the lock rules within one process, which works since flock tells separate opens of the
// same file apart.
TEST(ExeFile, OpenModesAndSharing) {
    Scratch s;
    ExeIoFileRegister();
    EXPECT_EQ(ExeApiGet<decltype(&ExeIoFileOpen)>(EXE_API_FILE_OPEN), &ExeIoFileOpen);
    EXPECT_EQ(ExeApiGet<decltype(&ExeIoFileBarrier)>(EXE_API_FILE_BARRIER), &ExeIoFileBarrier);
    // Starts at a value no open returns, so the check shows that error was really stored.
    uint32_t err = 99;
    uint64_t size = 1, time = 0;
    EXPECT_EQ(ExeIoFileOpen(s.Path("a.bin").c_str(), Notify, &err, 0, nullptr, &size, &time), nullptr);
    EXPECT_EQ(err, EXE_FILE_NOT_FOUND);
    CExeFile *f = ExeIoFileOpen(s.Path("a.bin").c_str(), Notify, &err, EXE_FILE_OPEN_WRITE, nullptr, &size, &time);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(err, 0u);
    EXPECT_EQ(size, 0u);
    EXPECT_GT(time, 0u);
    // Held read-write elsewhere: neither a second read-write nor a shared open.
    EXPECT_EQ(ExeIoFileOpen(s.Path("a.bin").c_str(), Notify, &err, EXE_FILE_OPEN_WRITE, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(err, EXE_FILE_SHARING_VIOLATION);
    // With flags 0 the read-only fallback is tried too, and fails because a shared lock conflicts
    // with the exclusive one held by f.
    EXPECT_EQ(ExeIoFileOpen(s.Path("a.bin").c_str(), Notify, &err, 0, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(err, EXE_FILE_SHARING_VIOLATION);
    ExeIoFileClose(f, IO_FILE_DONT_TRUNCATE);
    ExeFileTaskDrain();

    // Shared reading only: read-only file, error out 5; two such opens coexist.
    CExeFile *r1 = ExeIoFileOpen(s.Path("a.bin").c_str(), Notify, &err, EXE_FILE_OPEN_SHARED_READ, nullptr, nullptr,
                                 nullptr);
    ASSERT_NE(r1, nullptr);
    EXPECT_EQ(err, EXE_FILE_SHARING_VIOLATION);
    // Its exclusive lock is refused by r1's shared one, then the fallback gets a shared lock; the
    // error stays from the first attempt.
    CExeFile *r2 = ExeIoFileOpen(s.Path("a.bin").c_str(), Notify, &err, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(r2, nullptr);
    EXPECT_EQ(err, EXE_FILE_SHARING_VIOLATION);  // the read-write attempt failed
    ExeIoFileClose(r1, IO_FILE_DONT_TRUNCATE);
    ExeIoFileClose(r2, IO_FILE_DONT_TRUNCATE);

    // Explicit platform parameters.
    CExeFile *x = ExeIoFileOpenEx(s.Path("n.bin").c_str(), Notify, &err, GENERIC_READ | GENERIC_WRITE,
                                  CREATE_NEW, 0, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(x, nullptr);
    ExeIoFileClose(x, IO_FILE_DONT_TRUNCATE);
    EXPECT_EQ(ExeIoFileOpenEx(s.Path("n.bin").c_str(), Notify, &err, GENERIC_WRITE, CREATE_NEW, 0, 0,
                              nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(err, EXE_FILE_ACCESS_DENIED);  // already exists

    // A folder is not a disk file.
    EXPECT_EQ(ExeIoFileOpen(s.Path("").c_str(), Notify, &err, 0, nullptr, nullptr, nullptr), nullptr);
}

// Checks that one file's requests take effect in the order queued, that a barrier comes after the
// writes before it, and that reads past the end are filled with zeros.
TEST(ExeFile, QueuedRequestsKeepFileOrder) {
    Scratch s;
    Notes notes;
    notes.path = s.dir + "/b.bin";
    uint32_t err;
    CExeFile *f = ExeIoFileOpen(s.Path("b.bin").c_str(), Notify, &err, EXE_FILE_OPEN_WRITE, &notes, nullptr, nullptr);
    ASSERT_NE(f, nullptr);
    std::vector<std::string> blocks;
    // All blocks are built before the first write is queued, as the queue keeps pointers to their
    // data.
    for (int i = 0; i < 200; ++i)
        blocks.push_back(std::string(64, char('a' + i % 26)));
    uint32_t last = 0;
    for (int i = 0; i < 200; ++i) {
        // Every write goes to the same place: the last one queued must win.
        ExeIoFileWrite(f, 0, blocks[i].data(), 64, EXE_FILE_IO_NOTIFY, nullptr);
        // Also appends each block in its own place: i = 0 at 64, i = 199 at 12800, so the file
        // ends at 12864 = 64 * 201 bytes.
        ExeIoFileWrite(f, 64 + 64 * uint64_t(i), blocks[i].data(), 64, 0, nullptr);
        // True at i = 49, 99, 149 and 199, hence the four barriers counted below.
        if (i % 50 == 49) {
            ExeIoFileFlush(f, IO_FILE_DONT_TRUNCATE, true, nullptr);
            last = ExeIoFileBarrier(f, true, nullptr);
        }
    }
    ASSERT_TRUE(ExeFileTaskWait(last, 0xFFFFFFFF));
    ExeFileTaskDrain();  // every notification delivered
    std::string content = ReadAll(notes.path);
    ASSERT_EQ(content.size(), 64u * 201);
    EXPECT_EQ(content.substr(0, 64), blocks[199]);
    {
        std::lock_guard<std::mutex> lock(notes.mutex);
        // The sizes below are lower bounds, because a callback runs after the file's lock is left
        // and later writes may already be in. For k = 0 the least is 51 blocks: the shared first
        // one and 50 appended.
        ASSERT_EQ(notes.contentAtBarrier.size(), 4u);
        // Each barrier saw every write queued before it.
        for (size_t k = 0; k < 4; ++k)
            EXPECT_GE(notes.contentAtBarrier[k].size(), 64u * (50 * (k + 1) + 1));
        for (auto &d : notes.done)
            EXPECT_EQ(d.second, 0u);
    }

    // Reading 100 bytes 40 before the end: 40 bytes of data, then zeros.
    char buf[100];
    memset(buf, 'x', sizeof(buf));
    // Starts at 12864 - 40 = 12824, so pread yields 40 bytes and the remaining 60 are cleared.
    uint32_t id = ExeIoFileRead(f, content.size() - 40, buf, 100, EXE_FILE_IO_NOTIFY, nullptr);
    ASSERT_TRUE(ExeFileTaskWait(id, 0xFFFFFFFF));
    EXPECT_EQ(std::string(buf, 40), content.substr(content.size() - 40));
    for (int i = 40; i < 100; ++i)
        EXPECT_EQ(buf[i], 0);

    // Close with a smaller size cuts the file at once.
    ExeIoFileClose(f, 100);
    EXPECT_EQ(ReadAll(notes.path).size(), 100u);
}

// One failed write must show in its own result and in each later flush and barrier, but not in
// other writes.
TEST(ExeFile, FailedWritesAreReported) {
    Scratch s;
    Notes notes;
    notes.path = s.dir + "/c.bin";
    uint32_t err;
    CExeFile *f = ExeIoFileOpen(s.Path("c.bin").c_str(), Notify, &err, EXE_FILE_OPEN_WRITE, &notes, nullptr, nullptr);
    ASSERT_NE(f, nullptr);
    // The count restarts at 0, so "good" is write 1 and passes, and "bad!" is write 2 and fails.
    ExeIoFileSetWriteFault(2, EIO);
    std::vector<uint32_t> ids;
    ids.push_back(ExeIoFileWrite(f, 0, "good", 4, EXE_FILE_IO_NOTIFY, nullptr));
    ids.push_back(ExeIoFileWrite(f, 4, "bad!", 4, EXE_FILE_IO_NOTIFY, nullptr));
    // Can be turned off while the writes may still be queued, since each one's fault was fixed
    // when it was posted; "late" then passes.
    ExeIoFileSetWriteFault(0, 0);
    ids.push_back(ExeIoFileFlush(f, IO_FILE_DONT_TRUNCATE, true, nullptr));
    ids.push_back(ExeIoFileWrite(f, 8, "late", 4, EXE_FILE_IO_NOTIFY, nullptr));
    ids.push_back(ExeIoFileBarrier(f, true, nullptr));
    ExeIoFileClose(f, IO_FILE_DONT_TRUNCATE);  // the queued requests keep the file alive
    for (uint32_t id : ids)
        ASSERT_TRUE(ExeFileTaskWait(id, 0xFFFFFFFF));
    std::lock_guard<std::mutex> lock(notes.mutex);
    std::vector<std::pair<uint32_t, uint32_t>> sorted = notes.done;
    ASSERT_EQ(sorted.size(), 5u);
    // Counts by kind and not by position, as notifications may arrive in another order than the
    // requests ran.
    int failedWrites = 0, failedOthers = 0;
    for (auto &d : sorted) {
        if (d.first == NOTIFY_FILE_WRITE && d.second)
            ++failedWrites;
        if ((d.first == NOTIFY_FILE_FLUSH || d.first == NOTIFY_FILE_BARRIER) && d.second)
            ++failedOthers;
    }
    // "late" succeeds although an earlier write failed: the kept error marks the file but does not
    // stop further writes.
    EXPECT_EQ(failedWrites, 1);
    EXPECT_EQ(failedOthers, 2);  // the flush and the barrier after the failure
}

namespace {

// A handler that follows the queue's contract (its own lock taken before the
// queue's is left) and whose first task waits at a gate, as a long flush does.
class COrderedTask : public CExeFileTaskHandler {
public:
    COrderedTask(std::mutex *logMutex, std::condition_variable *cv, std::vector<int> *log, bool *open)
        : m_logMutex(logMutex), m_cv(cv), m_log(log), m_open(open) {}
    void Run(void *arg, uintptr_t, uint32_t, CRITICAL_SECTION *taskLock) override {
        // Declared before the log's lock and so released after it; it stays held through the wait
        // below, which is what keeps this handler's next task back.
        std::lock_guard<std::mutex> own(m_lock);
        CritSectLeave(taskLock);
        std::unique_lock<std::mutex> lock(*m_logMutex);
        // The pointer argument carries a small number, not memory, which is why ReleaseArg has
        // nothing to free.
        const int tag = int(reinterpret_cast<uintptr_t>(arg));
        m_log->push_back(tag);
        m_cv->notify_all();
        // The wait gives up the log mutex but not m_lock, so another handler can log meanwhile.
        if (tag == 1)
            m_cv->wait(lock, [this] { return *m_open; });
    }
    void ReleaseArg(void *) override {}

private:
    std::mutex m_lock;
    std::mutex *m_logMutex;
    std::condition_variable *m_cv;
    std::vector<int> *m_log;
    bool *m_open;
};

}  // namespace

// Needs at least two workers: one is held at the gate by task 1 while another has to run task 3.
TEST(ExeFileTask, AHeldHandlerStallsNeitherPostersNorOtherHandlers) {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<int> log;
    bool open = false;
    auto *slow = new COrderedTask(&mutex, &cv, &log, &open);
    auto *other = new COrderedTask(&mutex, &cv, &log, &open);
    ExeFileTaskPost(slow, reinterpret_cast<void *>(uintptr_t(1)), 0);
    {
        // Once the log has an entry, task 1 holds its handler's lock, so the posts below meet a
        // handler that is busy.
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return log.size() == 1; });
    }
    // The held handler's next task waits its turn; the other handler's task
    // runs on the free worker meanwhile.
    uint32_t second = ExeFileTaskPost(slow, reinterpret_cast<void *>(uintptr_t(2)), 0);
    uint32_t third = ExeFileTaskPost(other, reinterpret_cast<void *>(uintptr_t(3)), 0);
    EXPECT_TRUE(ExeFileTaskWait(third, 0xFFFFFFFF));
    // A time-out of 0 just asks whether the task is done.
    EXPECT_FALSE(ExeFileTaskWait(second, 0));
    {
        // Changed under the mutex the waiter checks it with; otherwise the wake-up could fall
        // between its check and its sleep and be lost.
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
    }
    cv.notify_all();
    EXPECT_TRUE(ExeFileTaskWait(second, 0xFFFFFFFF));
    ExeFileTaskDrain();
    // Task 3 was posted after task 2 but overtakes it, as they belong to different handlers.
    EXPECT_EQ(log, (std::vector<int>{1, 3, 2}));
    ExeFileTaskRelease(slow);
    ExeFileTaskRelease(other);
}
