/*
 * Exercises the archive and stand-alone file calls against real files in a temporary folder. A
 * typical test writes streams, waits for the commit, releases the archive and drains the tasks,
 * then opens the same path again and compares what comes back. Contents are generated from a seed
 * and a length, so expected bytes are computed again rather than stored. The crash tests fork a
 * child that kills itself from the commit hook, or is killed by the parent, and the parent then
 * opens the archive and checks that it holds the state of one commit and no mixture. A single '-'
 * byte stands for a stream that does not exist, both in the expected sets and in what the read
 * helper returns.
 */
#include "base/rtl/exe/exefilemgr.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/compress/cmpapi.h"
#include "base/os/exe/exefile.h"
#include "base/os/exe/exefileq.h"
#include "base/os/ostext.h"
#include "base/rtl/exe/exelog.h"
#include "base/rtl/rtlcrc.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Repeatable bytes from a linear congruential generator, using bits 16 to 23 of each state. With
// seed 0 the first state is 2531011, which shifted right by 16 gives 38. The same seed and length
// give the same bytes in any process, which is what lets a parent check what its forked child
// wrote. The tests count on this data not shrinking under compression.
Bytes Noise(uint32_t seed, size_t n) {
    Bytes b(n);
    uint32_t s = seed;
    for (auto &x : b) {
        s = s * 214013u + 2531011u;
        x = uint8_t(s >> 16);
    }
    return b;
}

// Compressible counterpart of Noise: the same generator picks from six words, so the result
// repeats itself heavily. Seed 0 yields 38, and 38 % 6 = 2 selects "archive " first.
Bytes Text(uint32_t seed, size_t n) {
    static const char *words[] = {"stream ", "block ", "archive ", "the ", "commit ", "\n"};
    std::string s;
    uint32_t st = seed;
    while (s.size() < n) {
        st = st * 214013u + 2531011u;
        s += words[(st >> 16) % 6];
    }
    // The loop stops at or past n, so the last word may be cut in the middle to make the length
    // exact.
    s.resize(n);
    return Bytes(s.begin(), s.end());
}

std::u16string Wide(const std::string &s) {
    char16_t buf[1024];
    OsPathFromNative(buf, s.c_str(), 1024);
    return buf;
}

// Owns a folder for the length of a scope. The destructor deletes the whole tree, also when an
// ASSERT leaves the test early, so an archive inside it should be released and its tasks drained
// before the scope ends. A fixed path is taken as it is and not created here, but it is deleted in
// the same way.
struct Dir {
    std::string path;
    explicit Dir(const std::string &fixed = "") {
        if (fixed.empty()) {
            char tmpl[64];
            // access returns 0 on success, so /dev/shm is chosen when it is writable and /tmp
            // otherwise. mkdtemp replaces the X characters in place, which is why the template
            // must be a writable array and not a literal.
            snprintf(tmpl, sizeof(tmpl), "%s/ksmgrXXXXXX", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
            path = mkdtemp(tmpl);
        } else {
            path = fixed;
        }
    }
    ~Dir() { EXPECT_EQ(system(("rm -rf " + path).c_str()), 0); }
    std::u16string File(const char *name) const { return Wide(path + "/" + name); }
    std::string Native(const char *name) const { return path + "/" + name; }
};

// Returns a copy of a stream's contents. A stream that cannot be opened gives the single byte '-',
// while one that opens with no data gives an empty vector; the corruption test depends on that
// difference. Test data must therefore not consist of exactly one '-', or it would look like an
// absent stream.
Bytes ReadStream(CExeArchiveObj *a, uint32_t fileId, uint32_t stream = 0) {
    ExeFileRec *rec = nullptr;
    if (!ExeFileOpen(a, fileId, stream, FILE_OPEN_READ, &rec) || !rec)
        return Bytes{'-'};
    uint32_t bytes = 0;
    auto *data = static_cast<const uint8_t *>(ExeFileLock(rec, &bytes));
    // The copy has to be made while the lock is held, because the pointer belongs to the record
    // and not to the caller.
    Bytes out(data, data + bytes);
    ExeFileUnlock(data);
    ExeFileClose(&rec);
    return out;
}

// Writes stream 0 and gives the returned hold back at once. Returning from here does not mean the
// data is on disk; a test that needs that calls ExeFileWaitForCommit afterwards.
void WriteStream(CExeArchiveObj *a, uint32_t fileId, const Bytes &data, uint32_t flags = 0) {
    ExeFileRec *rec = nullptr;
    EXPECT_TRUE(ExeFileWrite(a, fileId, 0, data.data(), uint32_t(data.size()), flags, &rec));
    ExeFileClose(&rec);
}

// Looks a stream up by the highest id linked to it, so a lower id of a link set is not found this
// way. The result is 0 when there is no match.
uint32_t StoredSize(CExeArchiveObj *a, uint32_t fileId) {
    TArray<ExeArchiveFileRec> list;
    ExeFileListFiles(a, &list);
    for (uint32_t i = 0; i < list.Count(); ++i)
        if (list[i].highestFileId == fileId)
            return list[i].size;
    return 0;
}

// Filled by Capture, which is installed as the log observer. It outlives a test, so it is cleared
// before each stretch whose messages matter.
std::vector<std::string> s_log;
void Capture(int, const char *text) {
    s_log.push_back(text);
}

// The contents the crash test writes: the set before and after one commit.
std::map<uint32_t, Bytes> OldSet() {
    // Stream 3 does not exist yet in this state; its '-' tells the writer to skip it and is also
    // what ReadStream will report.
    return {{1, Text(1, 20000)}, {2, Noise(2, 3000)}, {3, Bytes{'-'}}, {4, Text(4, 500)}};
}
std::map<uint32_t, Bytes> NewSet() {
    // Compared with the old set, one commit has to carry four kinds of change: stream 1 grows from
    // 20000 to 25000 bytes, 2 is deleted, 3 is created and 4 shrinks from 500 to 400. A state that
    // mixes the two sets differs from both.
    return {{1, Text(11, 25000)}, {2, Bytes{'-'}}, {3, Noise(13, 7000)}, {4, Text(14, 400)}};
}

}  // namespace

TEST(ArchiveManager, StoredFormsAndSharedBuffers) {
    Dir dir;
    uint32_t err;
    CExeArchiveObj *a = ExeFileOpenArchive(dir.File("Ks.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &err,
                                           nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(err, 0u);
    // The same path gives the same object; as a stand-alone file it is refused.
    CExeArchiveObj *again = ExeFileOpenArchive(dir.File("Ks.dat").c_str(), FILE_OPEN_READ, &err, nullptr, nullptr);
    EXPECT_EQ(again, a);
    // This gives back the second open only. The first one still holds the object, so a stays
    // usable below.
    ExeFileReleaseArchive(again);
    EXPECT_EQ(ExeFileOpenStandalone(dir.File("Ks.dat").c_str(), FILE_OPEN_READ, &err), nullptr);
    EXPECT_EQ(err, FILE_ERROR_SHARING);

    Bytes noise = Noise(5, 100);
    Bytes text = Text(6, 10000);
    WriteStream(a, 20, noise);
    WriteStream(a, 21, text);
    WriteStream(a, 22, text, EXE_FILE_WRITE_UNCOMPRESSED);
    EXPECT_EQ(StoredSize(a, 20), 100u);          // incompressible: as is
    EXPECT_LT(StoredSize(a, 21), 10000u / 2);    // compressed + 8-byte trailer (+ its length)
    EXPECT_EQ(StoredSize(a, 22), 10000u);
    ExeFileWaitForCommit(a);
    ExeFileReleaseArchive(a);

    a = ExeFileOpenArchive(dir.File("Ks.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &err, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    // Two openers share one record; the first lock decompresses, the second
    // sees the decompressed data at once.
    ExeFileRec *r1 = nullptr, *r2 = nullptr;
    ASSERT_TRUE(ExeFileOpen(a, 21, 0, FILE_OPEN_READ, &r1));
    ASSERT_TRUE(ExeFileOpen(a, 21, 0, FILE_OPEN_READ, &r2));
    EXPECT_EQ(r1, r2);
    uint32_t n1, n2;
    const void *d1 = ExeFileLock(r1, &n1);
    const void *d2 = ExeFileLock(r2, &n2);
    EXPECT_EQ(d1, d2);
    // The length must match before memcmp runs, since a larger n1 would read past the end of text.
    ASSERT_EQ(n1, text.size());
    EXPECT_EQ(memcmp(d1, text.data(), n1), 0);
    // Both locks return the same address, yet each lock needs an unlock of its own.
    ExeFileUnlock(d1);
    ExeFileUnlock(d2);
    ExeFileClose(&r1);
    ExeFileClose(&r2);
    EXPECT_EQ(ReadStream(a, 20), noise);
    EXPECT_EQ(ReadStream(a, 22), text);
    EXPECT_EQ(ReadStream(a, 99), Bytes{'-'});
    ExeFileReleaseArchive(a);
    ExeFileTaskDrain();
}

TEST(ArchiveManager, CorruptStreamIsReportedAndRepaired) {
    Dir dir;
    uint32_t err;
    const auto path = dir.File("Ks.dat");
    CExeArchiveObj *a = ExeFileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &err, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    // Noise is stored uncompressed, so byte 100 of the stream lies at the stream's offset plus 100
    // in the file. The damage done below relies on that.
    Bytes keep = Noise(7, 5000), spoil = Noise(8, 5000);
    WriteStream(a, 30, keep);
    WriteStream(a, 31, spoil);
    TArray<ExeArchiveFileRec> list;
    ExeFileListFiles(a, &list);
    // The offset is noted while the archive is open, because the damage is done through plain file
    // calls after the release and drain.
    uint64_t spoilAt = 0;
    for (uint32_t i = 0; i < list.Count(); ++i)
        if (list[i].highestFileId == 31)
            spoilAt = list[i].offset;
    ExeFileWaitForCommit(a);
    ExeFileReleaseArchive(a);
    ExeFileTaskDrain();

    FILE *f = fopen(dir.Native("Ks.dat").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    fseek(f, long(spoilAt + 100), SEEK_SET);
    // XOR with a nonzero value cannot give the old byte back, so the stored byte is sure to change
    // whatever the generator produced there.
    fputc(0x55 ^ spoil[100], f);
    fclose(f);

    s_log.clear();
    ExeLogSetObserver(Capture);
    a = ExeFileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &err, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    // The damaged stream is still listed and opens, so the result is empty and not '-'. It
    // disappears only with the next open, which is checked further down.
    EXPECT_EQ(ReadStream(a, 31), Bytes{});  // 0 bytes
    EXPECT_EQ(ReadStream(a, 30), keep);
    ExeFileWaitForCommit(a);
    ExeFileReleaseArchive(a);
    ExeFileTaskDrain();
    bool logged = false;
    // The log may hold other messages too, so one exact match is enough. 0x1f is file id 31.
    for (auto &l : s_log)
        logged = logged || l == "File 0x1f stream 0x0 is corrupt";
    EXPECT_TRUE(logged);

    // The repair request makes the next open scan the streams and drop the bad one.
    s_log.clear();
    a = ExeFileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &err, nullptr, nullptr);
    ExeLogSetObserver(nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(ExeFileExists(a, 31, 0));
    EXPECT_EQ(ReadStream(a, 30), keep);
    ExeFileWaitForCommit(a);
    ExeFileReleaseArchive(a);
    ExeFileTaskDrain();
}

TEST(ArchiveManager, StandaloneWritesAndSizes) {
    Dir dir;
    uint32_t err;
    const auto path = dir.File("notes.txt");
    // Reads the file with plain stdio, past the manager, so it shows what is really on disk. A
    // file that cannot be opened gives an empty string, which is how the deletion at the end is
    // seen.
    auto contents = [&] {
        FILE *f = fopen(dir.Native("notes.txt").c_str(), "rb");
        std::string s;
        if (!f)
            return s;
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
            s.append(buf, n);
        fclose(f);
        return s;
    };
    CExeStandaloneObj *f = ExeFileOpenStandalone(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &err);
    ASSERT_NE(f, nullptr);
    uint32_t bytes;
    const void *d = ExeFileStandaloneLock(f, &bytes);
    EXPECT_EQ(bytes, 0u);
    ExeFileUnlock(d);
    ExeFileStandaloneWrite(f, "hello", 5, true);
    ExeFileStandaloneWrite(f, "hello world", 11, true);  // grows: tail, flush, head
    ExeFileStandaloneWrite(f, "bye", 3, true);           // shrinks: write, truncate
    ExeFileReleaseStandalone(f);
    // The contents are compared after the drain, once the queued writes and the closing work have
    // run.
    ExeFileTaskDrain();
    EXPECT_EQ(contents(), "bye");

    // Without the truncate flag the file is cut when the object goes.
    f = ExeFileOpenStandalone(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &err);
    ASSERT_NE(f, nullptr);
    d = ExeFileStandaloneLock(f, &bytes);
    EXPECT_EQ(std::string(static_cast<const char *>(d), bytes), "bye");
    ExeFileUnlock(d);
    // With the truncate flag off, writing "ab" over the ten digits leaves "ab23456789" in the file
    // for the time being. The length becomes 2 when the object is released, which the check after
    // the drain confirms.
    ExeFileStandaloneWrite(f, "0123456789", 10, false);
    ExeFileStandaloneWrite(f, "ab", 2, false);
    ExeFileReleaseStandalone(f);
    ExeFileTaskDrain();
    EXPECT_EQ(contents(), "ab");
    EXPECT_TRUE(ExeFileDeleteOs(path.c_str(), &err));
    EXPECT_EQ(contents(), "");
    ExeFileTaskDrain();
}

TEST(ArchiveManager, FailedWriteIsNotCommitted) {
    Dir dir;
    uint32_t err;
    const auto path = dir.File("Ks.dat");
    CExeArchiveObj *a = ExeFileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &err, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    Bytes first = Noise(40, 4000);
    WriteStream(a, 40, first);
    // The first version has to be committed before the fault is armed, otherwise there would be no
    // good state to fall back to.
    ExeFileWaitForCommit(a);
    ExeIoFileSetWriteFault(1, EIO);
    ExeFileRec *rec = nullptr;
    // The result is deliberately left out of the checks; the failure is looked for in the state of
    // the archive after the wait. The temporary vector lives to the end of this statement, so its
    // pointer is valid during the call.
    ExeFileWrite(a, 40, 0, Noise(41, 4000).data(), 4000, 0, &rec);
    ExeFileClose(&rec);
    ExeIoFileSetWriteFault(0, 0);
    ExeFileWaitForCommit(a);
    EXPECT_FALSE(ExeFileArchiveIsSound(a));
    ExeFileReleaseArchive(a);
    ExeFileTaskDrain();
    a = ExeFileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &err, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    // The failed write left the archive unsound and its table was not committed, so a new open
    // finds the bytes of the first version.
    EXPECT_EQ(ReadStream(a, 40), first);
    ExeFileReleaseArchive(a);
    ExeFileTaskDrain();
}

namespace {

// The hook is a lambda without captures, so the step to die at has to reach it through a global.
// Only the child sets it, after the fork, in its own copy of memory.
uint32_t s_killStep;

// The child: changes the archive, commits, and dies by SIGKILL at the chosen
// step of the commit (a step past the last one lets it finish).
[[noreturn]] void CrashChild(const std::u16string &path, uint32_t step) {
    s_killStep = step;
    uint32_t err;
    CExeArchiveObj *a = ExeFileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &err, nullptr, nullptr);
    if (!a)
        _exit(3);
    // With auto-commit off, the four changes gather without being committed and then go out in one
    // commit when it is switched on again. Otherwise a kill could fall between two commits and
    // leave a state that is neither the old set nor the new one.
    ExeFileSetAutoCommit(a, false);
    for (auto &kv : NewSet()) {
        if (kv.second == Bytes{'-'}) {
            ExeFileDelete(a, kv.first);
        } else {
            ExeFileRec *rec = nullptr;
            ExeFileWrite(a, kv.first, 0, kv.second.data(), uint32_t(kv.second.size()), 0, &rec);
            ExeFileClose(&rec);
        }
    }
    // Installed after the open and before auto-commit returns, so the steps it counts belong to
    // the commit under test.
    ExeArchiveSetCommitHook([](uint32_t at) {
        if (at == s_killStep)
            raise(SIGKILL);
    });
    ExeFileSetAutoCommit(a, true);
    ExeFileWaitForCommit(a);
    ExeFileReleaseArchive(a);
    ExeFileTaskDrain();
    // _exit runs no destructors or exit handlers. The child holds a copy of the parent's Dir, and
    // a normal return would delete the folder the parent is about to inspect.
    _exit(0);
}

}  // namespace

TEST(ArchiveCrash, KilledAtEveryCommitStep) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread checker cannot follow a forked child that starts threads";
#endif
    // Steps 1 to 6 kill the child in the middle of the commit. Step 7 does not occur, so that run
    // lets the child finish and checks the same path without a kill.
    for (uint32_t step = 1; step <= 7; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        Dir dir;
        uint32_t err;
        const auto path = dir.File("Ks.dat");
        CExeArchiveObj *a = ExeFileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &err, nullptr,
                                               nullptr);
        ASSERT_NE(a, nullptr);
        for (auto &kv : OldSet())
            if (kv.second != Bytes{'-'})
                WriteStream(a, kv.first, kv.second);
        // The old set must be on disk and the archive closed before the fork. The child gets only
        // the forking thread, so work still queued for another thread would not be carried on
        // there.
        ExeFileWaitForCommit(a);
        ExeFileReleaseArchive(a);
        ExeFileTaskDrain();

        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (!pid)
            CrashChild(path, step);
        int status = 0;
        // The child must be gone before the parent opens the archive again, or both processes
        // could be working on the same file.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (step <= 6) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }

        a = ExeFileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &err, nullptr, nullptr);
        ASSERT_NE(a, nullptr);
        // The ids of the old set are also those of the new one, so reading these four is enough to
        // compare with either. Comparing whole maps makes a mixture of old and new streams fail.
        std::map<uint32_t, Bytes> got;
        for (auto &kv : OldSet())
            got[kv.first] = ReadStream(a, kv.first);
        // The header naming the new table is written after step 4.
        if (step <= 4)
            EXPECT_TRUE(got == OldSet());
        else
            EXPECT_TRUE(got == NewSet());
        ExeFileWaitForCommit(a);
        ExeFileReleaseArchive(a);
        ExeFileTaskDrain();
    }
}

TEST(ArchiveManager, CopyArchiveAndCancel) {
    Dir dir;
    uint32_t err;
    CExeArchiveObj *src = ExeFileOpenArchive(dir.File("src.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &err,
                                             nullptr, nullptr);
    CExeArchiveObj *dst = ExeFileOpenArchive(dir.File("dst.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &err,
                                             nullptr, nullptr);
    ASSERT_NE(src, nullptr);
    ASSERT_NE(dst, nullptr);
    // Base id 10 names the current version 110 of its file; 20 is linked to 120.
    WriteStream(src, 110, Text(1, 4000));
    ASSERT_TRUE(ExeFileLink(src, 10, 110));
    WriteStream(src, 120, Noise(2, 900));
    ASSERT_TRUE(ExeFileLink(src, 20, 120));
    WriteStream(dst, 120, Noise(2, 900));  // already there
    ASSERT_TRUE(ExeFileLink(dst, 20, 120));

    // State for the progress callback, which reaches it through an untyped pointer. The default of
    // 100 is well above the number of calls these copies make, so a copy runs to its end unless
    // stopAfter is lowered.
    struct Progress {
        int calls = 0;
        int stopAfter = 100;
        uint64_t lastDone = 0, lastTotal = 0;
    } progress;
    auto proc = [](void *value, uint64_t done, uint64_t total) {
        auto *p = static_cast<Progress *>(value);
        p->lastDone = done;
        p->lastTotal = total;
        // Returning false asks the copy to stop. With stopAfter 100 the first call compares 1 <
        // 100 and goes on; with stopAfter 1 it compares 1 < 1 and cancels at once.
        return ++p->calls < p->stopAfter;
    };
    TArray<ExeArchiveFileRec> files;
    ExeFileListFiles(src, &files);
    bool canceled = true;
    ExeFileCopyArchive(src, dst, &files, proc, &progress, &canceled);
    EXPECT_FALSE(canceled);
    EXPECT_EQ(progress.calls, 1);  // only the missing set is copied
    EXPECT_EQ(progress.lastDone, progress.lastTotal);
    // The link travels with the data: id 10 was not written in the destination, but it now reads
    // the same bytes as 110.
    EXPECT_EQ(ReadStream(dst, 10), Text(1, 4000));
    EXPECT_EQ(ReadStream(dst, 110), Text(1, 4000));
    // The id with the top bit set, here 0x8000006E, is where a copy is kept while it is under way.
    // It must be gone once the copy has been linked under its real ids.
    EXPECT_FALSE(ExeFileExists(dst, 110 | 0x80000000u, 0));
    uint32_t lo, hi;
    ASSERT_TRUE(ExeFileGetLinkRange(dst, 110, &lo, &hi));
    EXPECT_EQ(lo, 10u);
    EXPECT_EQ(hi, 110u);

    // Cancelling stops after the current stream; auto-commit comes back on.
    WriteStream(src, 130, Text(3, 3000));
    WriteStream(src, 140, Text(4, 3000));
    // The earlier list was taken before 130 and 140 were written, so the copy needs a new one to
    // know about them.
    files.Clear();
    ExeFileListFiles(src, &files);
    progress = Progress();
    progress.stopAfter = 1;
    ExeFileCopyArchive(src, dst, &files, proc, &progress, &canceled);
    EXPECT_TRUE(canceled);
    // Two streams are absent from the destination, but the callback refuses after the first, so
    // there is no second call.
    EXPECT_EQ(progress.calls, 1);
    ExeFileWaitForCommit(dst);
    ExeFileReleaseArchive(src);
    ExeFileReleaseArchive(dst);
    ExeFileTaskDrain();
}

TEST(ArchiveManager, RepairReportsProgress) {
    Dir dir;
    uint32_t err;
    const auto path = dir.File("Ks.dat");
    CExeArchiveObj *a = ExeFileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &err, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    WriteStream(a, 50, Noise(5, 3000));
    ExeFileWaitForCommit(a);
    ExeFileReleaseArchive(a);
    ExeFileTaskDrain();
    // Lose the header's table location: the full scan runs.
    FILE *f = fopen(dir.Native("Ks.dat").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    fseek(f, 24, SEEK_SET);
    const uint8_t zero[4] = {};
    fwrite(zero, 1, 4, f);
    fclose(f);
    // Receives pairs of progress and total from the repair during the open. Its address is passed
    // as the callback's untyped value, and the callback casts it back to this same type.
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    a = ExeFileOpenArchive(
        path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &err,
        [](void *v, uint32_t n, uint32_t d) { static_cast<decltype(calls) *>(v)->push_back({n, d}); }, &calls);
    ASSERT_NE(a, nullptr);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().first, calls.back().second);
    EXPECT_EQ(calls.back().second, 1u + 10u);  // one MiB scanned, at least ten file-scan steps
    // Progress may stand still but must not go backwards. The loop starts at 1 because each entry
    // is compared with the one before it.
    for (size_t i = 1; i < calls.size(); ++i)
        EXPECT_LE(calls[i - 1].first, calls[i].first);
    EXPECT_EQ(ReadStream(a, 50), Noise(5, 3000));
    ExeFileWaitForCommit(a);
    ExeFileReleaseArchive(a);
    ExeFileTaskDrain();
}

TEST(ArchiveManager, ConcurrentReadersShareOneLoad) {
    Dir dir;
    uint32_t err;
    const auto path = dir.File("Ks.dat");
    CExeArchiveObj *a = ExeFileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &err, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    Bytes big = Text(9, 300000);
    WriteStream(a, 60, big);
    ExeFileWaitForCommit(a);
    ExeFileReleaseArchive(a);
    ExeFileTaskDrain();

    // Opening again after the drain means the readers start from the stored, compressed form, so
    // several of them can ask for the stream before it has been loaded.
    a = ExeFileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &err, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    std::vector<std::thread> readers;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t) {
        // The threads share a and big by reference, so they must be joined before the archive is
        // released. They count successes in an atomic, and the main thread checks the sum: 4
        // threads with 5 reads each give 20.
        readers.emplace_back([&] {
            for (int i = 0; i < 5; ++i)
                if (ReadStream(a, 60) == big)
                    ++good;
        });
    }
    for (auto &t : readers)
        t.join();
    EXPECT_EQ(good.load(), 20);
    ExeFileReleaseArchive(a);
    ExeFileTaskDrain();
}

TEST(ArchiveManager, DeleteOrLinkWhileOpenNeverReachesANewFile) {
    // A stream held open (a reader, or a write still in flight) keeps its
    // record after its file is deleted or relinked; the freed table index goes
    // to the next new stream, which must not see the old record.
    struct Case {
        const char *name;
        bool link;  // replace file 1 by a link instead of deleting it
    };
    const Case cases[] = {{"delete", false}, {"link over", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Dir dir;
        uint32_t err;
        CExeArchiveObj *a = ExeFileOpenArchive(dir.File("Ks.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &err,
                                               nullptr, nullptr);
        ASSERT_NE(a, nullptr);
        const Bytes one = Noise(1, 3000), two = Noise(2, 2000), seven = Noise(7, 500);
        WriteStream(a, 7, seven);
        // Writer's hold and a reader's hold on file 1.
        ExeFileRec *writer = nullptr, *reader = nullptr;
        // Unlike in WriteStream, the hold is kept, so the record stays in use through the delete
        // or link that follows.
        ASSERT_TRUE(ExeFileWrite(a, 1, 0, one.data(), uint32_t(one.size()), 0, &writer));
        ASSERT_TRUE(ExeFileOpen(a, 1, 0, FILE_OPEN_READ, &reader));
        if (c.link)
            ASSERT_TRUE(ExeFileLink(a, 1, 7));
        else
            ASSERT_TRUE(ExeFileDelete(a, 1));
        WriteStream(a, 2, two);
        EXPECT_EQ(ReadStream(a, 2), two);
        // After the delete, id 1 names nothing; after the link it names the stream of file 7. In
        // neither case may it show the data of file 2, which was written in between.
        EXPECT_EQ(ReadStream(a, 1), c.link ? seven : Bytes{'-'});
        // The old holds still see what they had.
        uint32_t n = 0;
        auto *d = static_cast<const uint8_t *>(ExeFileLock(reader, &n));
        EXPECT_EQ(Bytes(d, d + n), one);
        ExeFileUnlock(d);
        // Writing through the old hold stores file 1 anew (or into the stream
        // it now names) and leaves file 2 alone.
        const Bytes again = Noise(3, 1000);
        // writer still holds the old record when it is passed in, so the call has to move it to
        // the record that file 1 names now.
        EXPECT_TRUE(ExeFileWrite(a, 1, 0, again.data(), uint32_t(again.size()), 0, &writer));
        ExeFileClose(&writer);
        ExeFileClose(&reader);
        EXPECT_EQ(ReadStream(a, 1), again);
        EXPECT_EQ(ReadStream(a, 2), two);
        // Ids linked together share one stream. In the link case the write through id 1 therefore
        // changes file 7 as well; in the delete case file 1 got a stream of its own and 7 keeps
        // its bytes.
        EXPECT_EQ(ReadStream(a, 7), c.link ? again : seven);
        ExeFileWaitForCommit(a);
        ExeFileReleaseArchive(a);
        ExeFileTaskDrain();

        // The same checks on a fresh open show that the committed table agrees with what was seen
        // in memory.
        a = ExeFileOpenArchive(dir.File("Ks.dat").c_str(), FILE_OPEN_READ, &err, nullptr, nullptr);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(ReadStream(a, 1), again);
        EXPECT_EQ(ReadStream(a, 2), two);
        ExeFileReleaseArchive(a);
        ExeFileTaskDrain();
    }
}

namespace {

std::vector<std::pair<std::string, bool>> s_folderSyncs;

uint64_t NativeSize(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

}  // namespace

TEST(ArchiveManager, FolderIsSyncedWhenTheArchiveIsCreated) {
    Dir dir;
    uint32_t err;
    s_folderSyncs.clear();
    ExeFileSetFolderSyncHook([](const char *folder, bool synced) { s_folderSyncs.push_back({folder, synced}); });
    CExeArchiveObj *a = ExeFileOpenArchive(dir.File("Ks.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &err,
                                           nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    ExeFileWaitForCommit(a);
    ExeFileReleaseArchive(a);
    ExeFileTaskDrain();
    ASSERT_EQ(s_folderSyncs.size(), 1u);
    EXPECT_EQ(s_folderSyncs[0].first, dir.path);
    EXPECT_TRUE(s_folderSyncs[0].second);
    // An archive that exists already needs no folder sync.
    a = ExeFileOpenArchive(dir.File("Ks.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &err, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    ExeFileReleaseArchive(a);
    ExeFileTaskDrain();
    ExeFileSetFolderSyncHook(nullptr);
    // The record is not cleared between the two opens, so a count that is still 1 proves the
    // second open added nothing.
    EXPECT_EQ(s_folderSyncs.size(), 1u);
}

TEST(ArchiveManager, CutAtCloseOnlyAfterAChange) {
    Dir dir;
    uint32_t err;
    const auto path = dir.File("Ks.dat");
    const std::string native = dir.Native("Ks.dat");
    CExeArchiveObj *a = ExeFileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &err, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    WriteStream(a, 10, Noise(1, 5000));
    WriteStream(a, 11, Noise(2, 5000));
    ExeFileWaitForCommit(a);
    ExeFileReleaseArchive(a);
    ExeFileTaskDrain();
    // Size after a clean close, the limit that a later cut must get back to.
    const uint64_t used = NativeSize(native);
    // Bytes past the end of used space (as a stopped commit leaves them).
    FILE *f = fopen(native.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    Bytes tail(8192, 0x5A);
    fwrite(tail.data(), 1, tail.size(), f);
    fclose(f);

    struct Case {
        const char *name;
        std::function<void(CExeArchiveObj *)> action;
        bool cut;
    };
    // The cases run in order on one file. The two that must leave the extra 8192 bytes alone come
    // first; the one that makes the close cut them off has to stay last, since after it there is
    // no tail left to test with.
    const Case cases[] = {
        {"opened for writing, nothing changed", [](CExeArchiveObj *) {}, false},
        {"read only", [](CExeArchiveObj *x) { EXPECT_EQ(ReadStream(x, 10), Noise(1, 5000)); }, false},
        {"link", [](CExeArchiveObj *x) { EXPECT_TRUE(ExeFileLink(x, 12, 10)); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t before = NativeSize(native);
        a = ExeFileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &err, nullptr, nullptr);
        ASSERT_NE(a, nullptr);
        c.action(a);
        ExeFileWaitForCommit(a);
        ExeFileReleaseArchive(a);
        ExeFileTaskDrain();
        if (c.cut)
            EXPECT_LE(NativeSize(native), used);
        else
            EXPECT_EQ(NativeSize(native), before);
    }
}

TEST(ArchiveManager, CopyLeavesAStreamTheDestinationHoldsWhicheverIsNewer) {
    // Lowest id 10 names version 105 in one archive and 110 in the other.
    struct Case {
        const char *name;
        uint32_t srcVersion, dstVersion;
        bool extraStream;  // the source set has a stream 1 the destination lacks
        uint32_t expectVersion;
        bool expectExtra;
    };
    const Case cases[] = {
        {"source newer", 110, 105, false, 105, false},
        {"destination newer", 105, 110, false, 110, false},
        // A new stream relinks the set: it comes over whole.
        {"source newer with a new stream", 110, 105, true, 110, true},
        // The destination's newer set is neither relinked nor given a
        // temporary copy that nothing removes.
        {"destination newer, source has a new stream", 105, 110, true, 110, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Dir dir;
        uint32_t err;
        CExeArchiveObj *src = ExeFileOpenArchive(dir.File("src.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                                                 &err, nullptr, nullptr);
        CExeArchiveObj *dst = ExeFileOpenArchive(dir.File("dst.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                                                 &err, nullptr, nullptr);
        ASSERT_NE(src, nullptr);
        ASSERT_NE(dst, nullptr);
        WriteStream(src, c.srcVersion, Text(c.srcVersion, 3000));
        ASSERT_TRUE(ExeFileLink(src, 10, c.srcVersion));
        WriteStream(dst, c.dstVersion, Text(c.dstVersion, 3000));
        ASSERT_TRUE(ExeFileLink(dst, 10, c.dstVersion));
        const Bytes extra = Noise(3, 700);
        if (c.extraStream) {
            ExeFileRec *rec = nullptr;
            // Written after the link, so stream 1 belongs to the same set that id 10 names.
            ASSERT_TRUE(ExeFileWrite(src, c.srcVersion, 1, extra.data(), uint32_t(extra.size()), 0, &rec));
            ExeFileClose(&rec);
        }

        int calls = 0;
        TArray<ExeArchiveFileRec> files;
        ExeFileListFiles(src, &files);
        bool canceled = true;
        ExeFileCopyArchive(
            src, dst, &files, [](void *v, uint64_t, uint64_t) { return ++*static_cast<int *>(v) > 0; }, &calls,
            &canceled);
        EXPECT_FALSE(canceled);
        // When the set comes over whole, both of its streams are reported, which gives 2 calls. In
        // the other cases the destination keeps its own version and the callback is not called,
        // even where the source has a stream the destination lacks.
        EXPECT_EQ(calls, c.expectExtra ? 2 : 0);
        EXPECT_EQ(ReadStream(dst, 10), Text(c.expectVersion, 3000));
        EXPECT_EQ(ReadStream(dst, 10, 1), c.expectExtra ? extra : Bytes{'-'});
        uint32_t lo, hi;
        ASSERT_TRUE(ExeFileGetLinkRange(dst, 10, &lo, &hi));
        // The upper end of the link range shows which version id 10 belongs to, independently of
        // the contents compared above.
        EXPECT_EQ(hi, c.expectVersion);
        EXPECT_FALSE(ExeFileExists(dst, c.srcVersion | 0x80000000u, 0));
        EXPECT_FALSE(ExeFileExists(dst, c.srcVersion | 0x80000000u, 1));
        ExeFileWaitForCommit(dst);
        ExeFileReleaseArchive(src);
        ExeFileReleaseArchive(dst);
        ExeFileTaskDrain();
    }
}

TEST(ArchiveManager, StoredFormKnownValues) {
    // Stored size, trailer length and trailer bytes of what a write stores.
    struct Case {
        const char *name;
        Bytes data;
        uint32_t flags;
        bool compressed;
        bool fromPacked;  // handed over already compressed: stored alike
    };
    const Case cases[] = {
        {"100 incompressible bytes", Noise(5, 100), 0, false, false},
        {"text", Text(6, 10000), 0, true, false},
        {"zeros", Bytes(4096, 0), 0, true, false},
        {"text, stored as is", Text(6, 10000), EXE_FILE_WRITE_UNCOMPRESSED, false, false},
        {"short text", Text(7, 16), 0, false, false},
        {"text from its compressed stream", Text(8, 10000), 0, true, true},
        {"noise from its compressed stream", Noise(9, 3000), 0, false, true},
        {"17 bytes from their compressed stream", Bytes(17, 'a'), 0, false, true},
    };
    Dir dir;
    uint32_t err;
    const auto path = dir.File("Ks.dat");
    CExeArchiveObj *a = ExeFileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &err, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    // Ids are given out by position, starting at 100. The three loops below must step through the
    // cases in the same way, or a case would be checked against the stream of another.
    uint32_t id = 100;
    for (const Case &c : cases) {
        if (!c.fromPacked) {
            WriteStream(a, id++, c.data, c.flags);
            continue;
        }
        // Compressed output can be larger than its input when the data does not shrink, as with
        // the noise case, so the buffer gets generous room: 3000 bytes of input get 6064.
        Bytes packed(c.data.size() * 2 + 64);
        uint32_t packedBytes = 0;
        CmpCompress(packed.data(), &packedBytes, c.data.data(), uint32_t(c.data.size()), nullptr, 0, 0);
        ExeFileRec *rec = nullptr;
        // The checksum covers the uncompressed bytes, and both forms are passed, so either of them
        // can be stored.
        EXPECT_TRUE(ExeFileWritePacked(a, id++, 0, c.data.data(), uint32_t(c.data.size()),
                                       CrcCompute(0, c.data.data(), c.data.size()), packed.data(), packedBytes,
                                       &rec));
        ExeFileClose(&rec);
    }
    ExeFileWaitForCommit(a);
    id = 100;
    for (const Case &c : cases)
        EXPECT_EQ(ReadStream(a, id++), c.data) << c.name;
    TArray<ExeArchiveFileRec> list;
    // The offsets are taken while the archive is open and used after it is closed, when the file
    // is read directly.
    ExeFileListFiles(a, &list);
    ExeFileReleaseArchive(a);
    ExeFileTaskDrain();
    FILE *f = fopen(dir.Native("Ks.dat").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    id = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ExeArchiveFileRec *rec = nullptr;
        for (uint32_t i = 0; i < list.Count(); ++i)
            if (list[i].highestFileId == id)
                rec = &list[i];
        ++id;
        ASSERT_NE(rec, nullptr);
        if (!c.compressed) {
            EXPECT_EQ(rec->size, c.data.size());  // stored as is, no trailer
            continue;
        }
        // Compressing again with the same arguments gives the reference payload, which must equal
        // the stored one byte for byte, whether the manager compressed the data or received it
        // packed.
        Bytes packed(c.data.size() + 8);
        uint32_t packedBytes = 0;
        CmpCompress(packed.data(), &packedBytes, c.data.data(), uint32_t(c.data.size()), nullptr, 0, 0);
        // Listed size: stored bytes (payload + 8-byte trailer) + the trailer length 8.
        EXPECT_EQ(rec->size, packedBytes + 8 + 8);
        Bytes stored(packedBytes + 8);
        fseek(f, long(rec->offset), SEEK_SET);
        ASSERT_EQ(fread(stored.data(), 1, stored.size(), f), stored.size());
        EXPECT_EQ(Bytes(stored.begin(), stored.begin() + packedBytes), Bytes(packed.begin(), packed.begin() + packedBytes));
        const uint32_t n = uint32_t(c.data.size());
        // The last four bytes are the uncompressed length, low byte first. For 10000, which is
        // 0x2710, they are 0x10, 0x27, 0, 0.
        const Bytes trailer = {8, 0, 0x01, 0x80, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
        EXPECT_EQ(Bytes(stored.end() - 8, stored.end()), trailer);
    }
    fclose(f);
}

// ------------------------------------------------------------------ kills across a history

namespace {

// The contents the kill history expects: ids name link groups, groups hold
// stream 0's bytes.
struct KillModel {
    std::map<uint32_t, uint32_t> group;
    std::map<uint32_t, Bytes> data;
    uint32_t nextGroup = 1;
};

// Ids run from 1 to this number. The range is small so that a history of a few operations per
// round keeps hitting ids that already exist.
constexpr uint32_t KILL_IDS = 10;

// The bytes themselves are not kept, only seed and size, which parent and child turn into the same
// contents. other matters for links alone, seed and size for writes alone.
struct KillOp {
    char kind;  // 'w' write, 'd' delete, 'l' link id to other
    uint32_t id;
    uint32_t other;
    uint32_t seed;
    uint32_t size;
};

// Odd seeds give compressible text and even seeds noise, so a history contains both stored forms.
Bytes KillContent(const KillOp &op) {
    return op.seed % 2 ? Text(op.seed, op.size) : Noise(op.seed, op.size);
}

void KillApply(KillModel *m, const KillOp &op) {
    if (op.kind == 'w') {
        // A new group is opened only for an id that has none. An id that is already linked keeps
        // its group, so the write is seen through its partners as well.
        if (!m->group.count(op.id))
            m->group[op.id] = m->nextGroup++;
        m->data[m->group[op.id]] = KillContent(op);
    } else if (op.kind == 'd') {
        m->group.erase(op.id);
    } else if (m->group.count(op.other) && op.id != op.other) {
        // The id leaves its former group and joins that of other. A link to itself or to an id
        // that does not exist changes nothing in the model.
        m->group[op.id] = m->group[op.other];
    }
}

// Fills in an entry for each id from 1 to KILL_IDS, with '-' for an absent one, so the result can
// be compared directly with the map the parent reads from the archive.
std::map<uint32_t, Bytes> KillReadout(const KillModel &m) {
    std::map<uint32_t, Bytes> out;
    for (uint32_t id = 1; id <= KILL_IDS; ++id)
        out[id] = m.group.count(id) ? m.data.at(m.group.at(id)) : Bytes{'-'};
    return out;
}

// What the child tells the parent: commit n started covering the ops
// [lo, hi] (the one being issued may or may not be in it), or commit n is
// on disk.
struct KillRecord {
    char kind;  // 'C' started, 'D' durable, 'E' the child finished
    uint32_t commit;
    uint32_t lo, hi;
};

int s_killFd = -1;
uint32_t s_killCommit, s_killAtCommit, s_killAtStep;
// Raised around each operation by the thread that issues them and read in the commit hook, which
// may run on another thread.
std::atomic<uint32_t> s_opsStarted, s_opsDone;

void KillHook(uint32_t step) {
    KillRecord r{};
    if (step == 1) {
        // The done count is read before the started count, in the order of the braces, so lo
        // cannot exceed hi. If the third operation is under way, done is 2 and started is 3: the
        // commit may hold two or three operations.
        r = KillRecord{'C', ++s_killCommit, s_opsDone.load(), s_opsStarted.load()};
    } else if (step == 5) {
        // The header that names the new table is written after step 4, so on reaching step 5 the
        // commit can be reported as durable.
        r = KillRecord{'D', s_killCommit, 0, 0};
    }
    // The record goes out before the kill below, so the parent learns of a commit even when the
    // child dies at the very step that reports it.
    if (r.kind && write(s_killFd, &r, sizeof(r)) != sizeof(r))
        _exit(4);
    // Commits and steps both count from 1, so passing 0 for both leaves the kill switched off.
    if (s_killCommit == s_killAtCommit && step == s_killAtStep)
        raise(SIGKILL);
}

[[noreturn]] void KillChild(const std::u16string &path, const std::vector<KillOp> &ops, bool chain, int fd,
                            uint32_t atCommit, uint32_t atStep) {
    s_killFd = fd;
    s_killCommit = 0;
    s_killAtCommit = atCommit;
    s_killAtStep = atStep;
    s_opsStarted = s_opsDone = 0;
    ExeLogSetObserver([](int, const char *) {});
    // Set before the open, because a repair during the open makes a commit too, and that one has
    // to be counted as the first.
    ExeArchiveSetCommitHook(KillHook);
    uint32_t err;
    CExeArchiveObj *a = ExeFileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &err, nullptr, nullptr);
    if (!a)
        _exit(3);
    // Without a chain the batch is collected and goes out as a single commit when auto-commit
    // returns after the loop. With a chain it stays on, and commits run while further operations
    // are being issued.
    if (!chain)
        ExeFileSetAutoCommit(a, false);
    for (size_t i = 0; i < ops.size(); ++i) {
        const KillOp &op = ops[i];
        // Raised before the operation, and its partner after it. A commit that starts between the
        // two cannot tell whether this operation is in, and the hook reports exactly that span.
        s_opsStarted = uint32_t(i + 1);
        if (op.kind == 'w') {
            Bytes data = KillContent(op);
            ExeFileRec *rec = nullptr;
            ExeFileWrite(a, op.id, 0, data.data(), uint32_t(data.size()), 0, &rec);
            ExeFileClose(&rec);
        } else if (op.kind == 'd') {
            ExeFileDelete(a, op.id);
        } else {
            ExeFileLink(a, op.id, op.other);
        }
        s_opsDone = uint32_t(i + 1);
    }
    if (!chain)
        ExeFileSetAutoCommit(a, true);
    ExeFileWaitForCommit(a);
    ExeFileReleaseArchive(a);
    ExeFileTaskDrain();
    // Sent after the wait, the release and the drain, so the parent may take it to mean that the
    // whole batch is in the archive.
    KillRecord end{'E', 0, 0, 0};
    if (write(fd, &end, sizeof(end)) != sizeof(end))
        _exit(4);
    _exit(0);
}

struct KillRand {
    uint32_t state;
    // Keeps 15 bits before the modulo, so the result is below n and at most 32767. n must not be
    // 0; callers that pass the size of a list check first that it is not empty.
    uint32_t Next(uint32_t n) {
        state = state * 214013u + 2531011u;
        return ((state >> 16) & 0x7FFF) % n;
    }
};

std::vector<KillOp> KillBatch(KillRand *r, const KillModel &m, char kind) {
    // Taken from the model before the batch and not updated, so a later operation may name an id
    // that an earlier one has deleted. KillApply copes with that, and it also exercises the same
    // case in the archive.
    std::vector<uint32_t> present;
    for (auto &kv : m.group)
        present.push_back(kv.first);
    std::vector<KillOp> ops;
    // Two to five operations.
    uint32_t count = 2 + r->Next(4);
    for (uint32_t i = 0; i < count; ++i) {
        char k = kind;
        if (kind == 'w')
            k = r->Next(6) == 0 ? 'd' : r->Next(6) == 0 ? 'l' : 'w';
        if (k != 'w' && present.empty())
            k = 'w';
        // Braces are evaluated from left to right, so id, seed and size are drawn in a fixed order
        // and the history is the same on each run. Ids fall in 1 to 10 and sizes in 50 to 6049.
        // The draws happen for deletes and links too, which keeps the sequence simple.
        KillOp op{k, 1 + r->Next(KILL_IDS), 0, 1 + r->Next(100000), 50 + r->Next(6000)};
        if (k == 'd')
            op.id = present[r->Next(uint32_t(present.size()))];
        if (k == 'l')
            op.other = present[r->Next(uint32_t(present.size()))];
        ops.push_back(op);
    }
    return ops;
}

}  // namespace

TEST(ArchiveCrash, KilledAcrossAHistoryOfOpenings) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread checker cannot follow a forked child that starts threads";
#endif
    // One archive through many openings. Each opening runs a batch (one
    // commit, a chain of auto-commits, deletes only or links only) and is
    // killed at a step of one of its commits, at a random moment, or not at
    // all; some openings find a damaged header and repair first. After each,
    // the archive must hold exactly what the commits it confirmed say: before
    // a commit's header is written only the state before it, after that only
    // its own.
    Dir dir;
    const auto path = dir.File("Ks.dat");
    KillModel model;
    KillRand rnd{2024};
    // Per round of six: a commit stopped after its table is written; one
    // whole commit; a damaged header (the full scan must find that commit,
    // not the stopped one) with links only; then kills at any step, in
    // chains, and at random moments.
    struct Plan {
        char kind;       // 'w' one commit, 'c' chain, 'd' deletes only, 'l' links only
        uint32_t mode;   // 0 no kill, 1 at a commit step, 2 at a random moment
        uint32_t damage; // 0 none, 1 header checksum, 2 no table named
    };
    const Plan plans[6] = {{'w', 1, 0}, {'d', 0, 0}, {'l', 2, 2}, {'w', 1, 0}, {'c', 1, 1}, {'c', 2, 0}};
    const uint32_t rounds = 30;
    for (uint32_t round = 0; round < rounds; ++round) {
        const Plan plan = plans[round % 6];
        const char kind = plan.kind;
        const bool chain = kind == 'c';
        const std::vector<KillOp> ops = KillBatch(&rnd, model, chain ? 'w' : kind);
        // states[i] is the model after the first i operations, so there is one entry more than
        // there are operations and states[0] is the state before the batch. The allowed ranges
        // further down are indexes into this list.
        std::vector<KillModel> states{model};
        for (const KillOp &op : ops) {
            states.push_back(states.back());
            KillApply(&states.back(), op);
        }
        // Damage between openings: the full scan runs, and its commit is the
        // first of the opening.
        const uint32_t damage = round >= 6 ? plan.damage : 0;
        if (damage) {
            FILE *f = fopen(dir.Native("Ks.dat").c_str(), "r+b");
            ASSERT_NE(f, nullptr);
            if (damage == 1) {
                fseek(f, 12, SEEK_SET);  // header checksum
                fputc(0xA5, f);
            } else {
                const uint8_t zero[4] = {};
                fseek(f, 24, SEEK_SET);  // no table named
                fwrite(zero, 1, 4, f);
            }
            fclose(f);
        }
        const uint32_t mode = plan.mode;
        uint32_t atCommit = 0, atStep = 0;
        if (mode == 1 && round % 6 == 0) {
            atCommit = 1;
            atStep = 3 + rnd.Next(2);  // table written, header not
        } else if (mode == 1) {
            // The chosen commit need not come about, since a chain can merge several operations
            // into one commit. The child then runs to its end, and the parent recognises that by
            // the final record.
            atCommit = 1 + rnd.Next(damage ? 2 : chain ? 3 : 1);
            atStep = 1 + rnd.Next(6);
        }
        SCOPED_TRACE("round " + std::to_string(round) + " kind " + kind + " damage " + std::to_string(damage) +
                     " mode " + std::to_string(mode) + " commit " + std::to_string(atCommit) + " step " +
                     std::to_string(atStep));

        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (!pid) {
            close(fds[0]);
            KillChild(path, ops, chain, fds[1], atCommit, atStep);
        }
        // The parent must give up its own copy of the write end. As long as it is open, the read
        // loop would not see the end of the pipe after the child has died.
        close(fds[1]);
        if (mode == 2) {
            // The kill lands wherever the child has got to: the wait only
            // picks the moment (the child's output is read afterwards).
            pollfd never{-1, 0, 0};
            poll(&never, 1, int(rnd.Next(40)));
            kill(pid, SIGKILL);
        }
        // The records are read as they come, until the child's end closes
        // the pipe. A child that stops making progress (a lock held by
        // another thread at the fork) is killed there: a kill at a random
        // moment, with the same oracle.
        std::vector<KillRecord> records;
        KillRecord rec;
        bool stuck = false;
        for (;;) {
            pollfd pfd{fds[0], POLLIN, 0};
            // A minute without a record counts as stuck. The kill closes the child's end, so the
            // next poll returns at once and the read that follows ends the loop.
            if (poll(&pfd, 1, 60000) == 0) {
                kill(pid, SIGKILL);
                stuck = true;
                continue;
            }
            if (read(fds[0], &rec, sizeof(rec)) != sizeof(rec))
                break;
            records.push_back(rec);
        }
        close(fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) << status;
        // The child exits with 3 when the open fails and with 4 when a pipe write fails; both
        // would make its records useless as evidence.
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0);
        }

        // The op prefixes the archive may hold.
        std::vector<std::pair<uint32_t, uint32_t>> covered;
        uint32_t durable = 0;
        bool finished = false;
        for (const KillRecord &r : records) {
            if (r.kind == 'C')
                covered.push_back({r.lo, r.hi});
            else if (r.kind == 'D')
                durable = r.commit;
            else
                finished = true;
        }
        auto range = [&](uint32_t commit) {
            // Commit 0 means that nothing of this batch was committed, so the range is just the
            // state before it.
            return commit ? covered[commit - 1] : std::pair<uint32_t, uint32_t>{0, 0};
        };
        std::vector<std::pair<uint32_t, uint32_t>> allowed;
        if (finished) {
            allowed.push_back({uint32_t(ops.size()), uint32_t(ops.size())});
        } else if (mode == 1 && !stuck && WIFSIGNALED(status) && covered.size() == atCommit) {
            // Killed at a step: the header naming this commit is written
            // after step 4.
            allowed.push_back(range(atStep <= 4 ? atCommit - 1 : atCommit));
        } else {
            // After a kill at an unknown moment, the last confirmed commit may be followed by one
            // whose header was written but not yet reported. With the records C 1 (2 to 2), D 1, C
            // 2 (3 to 4), the archive may hold the first 2, 3 or 4 operations.
            allowed.push_back(range(durable));
            if (covered.size() > durable)
                allowed.push_back(range(durable + 1));
        }

        uint32_t err;
        CExeArchiveObj *a =
            ExeFileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &err, nullptr, nullptr);
        ASSERT_NE(a, nullptr);
        std::map<uint32_t, Bytes> got;
        for (uint32_t id = 1; id <= KILL_IDS; ++id)
            got[id] = ReadStream(a, id);
        ExeFileWaitForCommit(a);
        ExeFileReleaseArchive(a);
        ExeFileTaskDrain();
        // Tries the allowed prefixes in order and keeps the first whose readout equals the
        // archive. A value still at -1 means the archive holds a state that no permitted commit
        // describes.
        int match = -1;
        for (auto [lo, hi] : allowed)
            for (uint32_t p = lo; p <= hi && match < 0; ++p)
                if (KillReadout(states[p]) == got)
                    match = int(p);
        ASSERT_GE(match, 0) << "allowed prefixes from " << allowed[0].first << " of " << ops.size();
        // The next round builds on what the archive really holds, which after a kill may be fewer
        // operations than the batch had. Carrying on from the full batch would make later rounds
        // fail for no reason.
        model = states[size_t(match)];
    }
}
