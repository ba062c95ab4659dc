#include "Sono/src/sono_file.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <string>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Sono/src/testsupport/sonotestenv.h"

namespace {

std::vector<uint8_t> Ramp(uint32_t n) {
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 7 + 3);
    return v;
}

TEST(SonoFileKinds, MemoryAndEmptyKindsStopAtTheLength) {
    const std::vector<uint8_t> data = Ramp(10);
    SonoMemoryFile memory;
    ASSERT_EQ(memory.Open(data.data(), 10, false, nullptr), SONO_RESULT_OK);
    EXPECT_FALSE(memory.flags & SONO_FILE_KEEP_NAME);
    uint8_t out[16] = {};
    uint32_t n = 99;
    EXPECT_EQ(memory.KindRead(out, 16, &n), SONO_RESULT_END_OF_DATA);
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(memory.KindRead(out, 16, &n), SONO_RESULT_END_OF_DATA);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(memory.KindSeek(50), SONO_RESULT_OK);
    EXPECT_EQ(memory.memoryPosition, 10u);
    memory.Close();

    SonoNullFile empty;
    ASSERT_EQ(empty.Open(nullptr, 100, false, nullptr), SONO_RESULT_OK);
    uint8_t untouched[60];
    std::fill(std::begin(untouched), std::end(untouched), 0xAB);
    EXPECT_EQ(empty.KindRead(untouched, 60, &n), SONO_RESULT_OK);
    EXPECT_EQ(n, 60u);
    EXPECT_EQ(empty.KindRead(untouched, 60, &n), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(n, 40u);
    for (uint8_t b : untouched)
        EXPECT_EQ(b, 0xAB);
    // Through the file object the window ends the read first.
    empty.Close();
    ASSERT_EQ(empty.Open(nullptr, 100, false, nullptr), SONO_RESULT_OK);
    uint8_t big[150];
    EXPECT_EQ(empty.Read(big, 1, 150, &n), SONO_RESULT_END_OF_DATA);
    EXPECT_EQ(n, 100u);
    empty.Close();
}

TEST(SonoFileObject, WindowSeeksAndReadsAtItsEdges) {
    const std::vector<uint8_t> data = Ramp(5000);
    SonoMemoryFile file;
    ASSERT_EQ(file.Open(data.data(), 5000, false, nullptr), SONO_RESULT_OK);
    // Negative targets wrap high and come back to 0; before a window that
    // starts later there is no clamp.
    ASSERT_EQ(file.Seek(-10, 0), SONO_RESULT_OK);
    EXPECT_EQ(file.position, 0u);
    ASSERT_EQ(file.SetStartOffset(100), SONO_RESULT_OK);
    EXPECT_EQ(file.length, 4900u);
    ASSERT_EQ(file.Seek(-10, 0), SONO_RESULT_OK);
    EXPECT_EQ(file.position, 90u);
    EXPECT_EQ(file.Seek(0, 3), SONO_RESULT_BAD_ARGUMENT);

    std::vector<uint8_t> out(3000);
    uint32_t n = 0;
    ASSERT_EQ(file.Seek(-10, 2), SONO_RESULT_OK);
    EXPECT_EQ(file.Read(out.data(), 1, 100, &n), SONO_RESULT_END_OF_DATA);
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(0, std::memcmp(out.data(), data.data() + 4990, 10));
    file.position = 5001;
    EXPECT_EQ(file.Read(out.data(), 1, 1, &n), SONO_RESULT_DATA_BAD);

    // Reads across blocks, the large one straight into the caller's buffer.
    const struct {
        int32_t at;
        uint32_t bytes;
    } reads[] = {{0, 10}, {2048 - 100, 2900}, {0, 2500}, {1, 2049}};
    for (const auto &r : reads) {
        ASSERT_EQ(file.Seek(r.at, 0), SONO_RESULT_OK);
        uint32_t tell = 0;
        file.Tell(&tell);
        EXPECT_EQ(file.Read(out.data(), 1, r.bytes, &n), SONO_RESULT_OK);
        EXPECT_EQ(n, r.bytes);
        EXPECT_EQ(0, std::memcmp(out.data(), data.data() + 100 + tell, r.bytes)) << r.at;
    }
    // 16-bit elements are swapped for big-endian data.
    file.flags |= SONO_FILE_SWAP_BYTES;
    ASSERT_EQ(file.Seek(0, 0), SONO_RESULT_OK);
    ASSERT_EQ(file.Read(out.data(), 2, 2, &n), SONO_RESULT_OK);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(out[0], data[101]);
    EXPECT_EQ(out[1], data[100]);
    file.Close();
}

TEST(SonoFileObject, KeyDescramblesEveryByte) {
    const uint8_t zeros[3] = {};
    SonoMemoryFile file;
    ASSERT_EQ(file.Open(zeros, 3, false, "ab"), SONO_RESULT_OK);
    uint8_t out[3] = {};
    uint32_t n = 0;
    ASSERT_EQ(file.Read(out, 1, 3, &n), SONO_RESULT_OK);
    // bit-reverse of 'a' (0x61) and 'b' (0x62)
    EXPECT_EQ(out[0], 0x86);
    EXPECT_EQ(out[1], 0x46);
    EXPECT_EQ(out[2], 0x86);
    file.Close();
}

TEST(SonoFileKinds, DiskFilesTakeTheirSizeAndReportMissingOnes) {
    const std::string path = testing::TempDir() + "sono_file_" + std::to_string(getpid()) + ".bin";
    const std::vector<uint8_t> data = Ramp(3000);
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);

    SonoDiskFile disk;
    ASSERT_EQ(disk.Open(path.c_str(), 0, false, nullptr), SONO_RESULT_OK);
    EXPECT_EQ(disk.length, 3000u);
    EXPECT_EQ(std::string(disk.name), path);
    std::vector<uint8_t> out(3000);
    uint32_t n = 0;
    ASSERT_EQ(disk.Seek(1000, 0), SONO_RESULT_OK);
    EXPECT_EQ(disk.Read(out.data(), 1, 3000, &n), SONO_RESULT_END_OF_DATA);
    EXPECT_EQ(n, 2000u);
    EXPECT_EQ(0, std::memcmp(out.data(), data.data() + 1000, 2000));
    EXPECT_EQ(disk.Close(), SONO_RESULT_OK);
    std::remove(path.c_str());

    const struct {
        std::string name;
        SonoResult result;
    } cases[] = {{path + ".missing", SONO_RESULT_NOT_FOUND},
                 {testing::TempDir(), SONO_RESULT_DATA_BAD},
                 {"", SONO_RESULT_NOT_FOUND}};
    for (const auto &c : cases) {
        SonoDiskFile bad;
        EXPECT_EQ(bad.Open(c.name.c_str(), 0, false, nullptr), c.result) << c.name;
    }
}

}  // namespace

namespace {

// A memory file that notes which thread read which block, and can hold the
// reads of blocks past the first until it is let go.
class WatchedFile : public SonoMemoryFile {
public:
    SonoResult KindRead(void *buffer, uint32_t bytes, uint32_t *outRead) override {
        const uint32_t at = memoryPosition;
        {
            std::unique_lock<std::mutex> lock(mutex);
            reads.push_back({at, std::this_thread::get_id()});
            if (gated && at >= 4096) {
                entered = true;
                changed.notify_all();
                changed.wait(lock, [this] { return !gated; });
            }
        }
        return SonoMemoryFile::KindRead(buffer, bytes, outRead);
    }
    void WaitUntilEntered() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return entered; });
    }
    void LetGo() {
        std::lock_guard<std::mutex> lock(mutex);
        gated = false;
        changed.notify_all();
    }
    struct KindReadNote {
        uint32_t at;
        std::thread::id by;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<KindReadNote> reads;
    bool gated = false;
    bool entered = false;
};

}  // namespace

TEST(SonoFileDoubleBuffer, BlocksAheadComeFromTheFileThreadAndReadsStayInOrder) {
    const std::vector<uint8_t> data = Ramp(20000);
    WatchedFile file;
    ASSERT_EQ(file.Open(data.data(), 20000, false, nullptr), SONO_RESULT_OK);
    ASSERT_EQ(file.EnableDoubleBuffer(5000, nullptr), SONO_RESULT_OK);
    EXPECT_EQ(file.blockSize, 4096u);  // a whole number of the old block
    std::vector<uint8_t> got;
    uint8_t chunk[1000];
    uint32_t n = 0;
    SonoResult r = SONO_RESULT_OK;
    while (r == SONO_RESULT_OK) {
        r = file.Read(chunk, 1, sizeof(chunk), &n);
        got.insert(got.end(), chunk, chunk + n);
        if (got.size() == 1000) {
            EXPECT_EQ(file.GetPercentBuffered(), 50u);  // one block of two ahead of the reader
        }
    }
    EXPECT_EQ(r, SONO_RESULT_END_OF_DATA);
    EXPECT_EQ(got, data);
    // Back into a block long gone: read again, and right.
    ASSERT_EQ(file.Seek(6000, 0), SONO_RESULT_OK);
    ASSERT_EQ(file.Read(chunk, 1, sizeof(chunk), &n), SONO_RESULT_OK);
    EXPECT_EQ(0, std::memcmp(chunk, data.data() + 6000, sizeof(chunk)));
    file.Close();
    ASSERT_FALSE(file.reads.empty());
    EXPECT_EQ(file.reads[0].at, 0u);
    EXPECT_EQ(file.reads[0].by, std::this_thread::get_id());
    // The second block was first read ahead, on the file thread; the seek
    // back read it again here.
    bool aheadOnThread = false;
    for (const auto &read : file.reads) {
        if (read.at == 4096) {
            aheadOnThread = read.by != std::this_thread::get_id();
            break;
        }
    }
    EXPECT_TRUE(aheadOnThread);
}

TEST(SonoFileDoubleBuffer, AReaderAheadOfTheFillStarvesUntilItLands) {
    const std::vector<uint8_t> data = Ramp(12000);
    WatchedFile file;
    file.gated = true;
    ASSERT_EQ(file.Open(data.data(), 12000, false, nullptr), SONO_RESULT_OK);
    ASSERT_EQ(file.EnableDoubleBuffer(4096, nullptr), SONO_RESULT_OK);
    uint8_t head[100];
    uint32_t n = 0;
    ASSERT_EQ(file.Read(head, 1, sizeof(head), &n), SONO_RESULT_OK);
    file.WaitUntilEntered();  // the file thread is filling the next block
    std::vector<uint8_t> rest(5000);
    SonoResult r = SONO_RESULT_INTERNAL;
    std::thread reader([&] { r = file.Read(rest.data(), 1, 5000, &n); });
    while (!file.IsStarving())
        std::this_thread::yield();
    file.LetGo();
    reader.join();
    EXPECT_EQ(r, SONO_RESULT_OK);
    EXPECT_FALSE(file.IsStarving());
    EXPECT_EQ(0, std::memcmp(rest.data(), data.data() + 100, rest.size()));
    file.Close();
}

namespace {

// What the observers saw, in order.
struct ObservedEvent {
    char kind;  // o open, r read, s seek, c close
    uint32_t value;
    void *handle;
    uint8_t firstByte;
};
std::vector<ObservedEvent> s_events;
int s_handleMarker;
uint32_t s_sizeOverride;

SonoResult ObserveOpen(const char *name, int32_t, uint32_t *fullSize, void **userHandle, void **userValue) {
    s_events.push_back({'o', *fullSize, nullptr, uint8_t(name[0])});
    if (s_sizeOverride)
        *fullSize = s_sizeOverride;
    *userHandle = &s_handleMarker;
    *userValue = &s_events;
    return SONO_RESULT_OK;
}
SonoResult ObserveClose(void *userHandle, void *userValue) {
    s_events.push_back({'c', userValue == &s_events, userHandle, 0});
    return SONO_RESULT_OK;
}
SonoResult ObserveRead(void *userHandle, void *buffer, uint32_t bytes, uint32_t, void *) {
    s_events.push_back({'r', bytes, userHandle, bytes ? *static_cast<uint8_t *>(buffer) : uint8_t(0)});
    return SONO_RESULT_OK;
}
SonoResult ObserveSeek(void *userHandle, uint32_t position, void *) {
    s_events.push_back({'s', position, userHandle, 0});
    return SONO_RESULT_OK;
}
const SonoFileObservers kObservers = {ObserveOpen, ObserveClose, ObserveRead, ObserveSeek};

class SonoFileObserverTest : public SonoTest {
protected:
    void SetUp() override {
        SonoTest::SetUp();
        s_events.clear();
        s_sizeOverride = 0;
        system = Object(Create());
        path = testing::TempDir() + "sono_observed_" + std::to_string(getpid()) + ".bin";
        data = Ramp(3000);
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    void TearDown() override {
        std::remove(path.c_str());
        s_events.clear();
        SonoTest::TearDown();
    }
    SonoSystem *system = nullptr;
    std::string path;
    std::vector<uint8_t> data;
};

TEST_F(SonoFileObserverTest, ObserversSeeOpenReadsSeeksAndCloseWithTheirValues) {
    ASSERT_EQ(SonoSystemSetFileObservers(system, &kObservers), SONO_RESULT_OK);
    SonoDiskFile file;
    file.system = system;
    ASSERT_EQ(file.Open(path.c_str(), 0, false, nullptr), SONO_RESULT_OK);
    uint8_t out[100];
    uint32_t n = 0;
    ASSERT_EQ(file.Read(out, 1, 100, &n), SONO_RESULT_OK);
    ASSERT_EQ(file.Seek(2500, 0), SONO_RESULT_OK);
    ASSERT_EQ(file.Read(out, 1, 100, &n), SONO_RESULT_OK);
    ASSERT_EQ(file.Seek(10, 0), SONO_RESULT_OK);
    ASSERT_EQ(file.Read(out, 1, 10, &n), SONO_RESULT_OK);
    EXPECT_EQ(out[0], data[10]);
    file.Close();

    const uint32_t block = file.blockSize;
    ASSERT_EQ(block, 2048u);
    const ObservedEvent expected[] = {
        {'o', 3000, nullptr, uint8_t(path[0])},
        {'r', block, &s_handleMarker, data[0]},
        {'r', 3000 - block, &s_handleMarker, data[block]},
        {'s', 0, &s_handleMarker, 0},  // back to a block the file had passed
        {'r', block, &s_handleMarker, data[0]},
        {'c', 1, &s_handleMarker, 0},
    };
    ASSERT_EQ(s_events.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s_events[i].kind, expected[i].kind);
        EXPECT_EQ(s_events[i].value, expected[i].value);
        EXPECT_EQ(s_events[i].handle, expected[i].handle);
        EXPECT_EQ(s_events[i].firstByte, expected[i].firstByte);
    }
}

TEST_F(SonoFileObserverTest, OpenObserverMaySetTheSizeAndNoneMeansQuiet) {
    ASSERT_EQ(SonoSystemSetFileObservers(system, &kObservers), SONO_RESULT_OK);
    s_sizeOverride = 1000;
    SonoDiskFile file;
    file.system = system;
    ASSERT_EQ(file.Open(path.c_str(), 0, false, nullptr), SONO_RESULT_OK);
    EXPECT_EQ(file.length, 1000u);
    std::vector<uint8_t> out(3000);
    uint32_t n = 0;
    EXPECT_EQ(file.Read(out.data(), 1, 3000, &n), SONO_RESULT_END_OF_DATA);
    EXPECT_EQ(n, 1000u);
    file.Close();

    ASSERT_EQ(SonoSystemSetFileObservers(system, nullptr), SONO_RESULT_OK);
    s_events.clear();
    ASSERT_EQ(file.Open(path.c_str(), 0, false, nullptr), SONO_RESULT_OK);
    EXPECT_EQ(file.Read(out.data(), 1, 10, &n), SONO_RESULT_OK);
    file.Close();
    EXPECT_TRUE(s_events.empty());
    EXPECT_EQ(SonoSystemSetFileObservers(nullptr, &kObservers), SONO_RESULT_BAD_ARGUMENT);
}

}  // namespace
