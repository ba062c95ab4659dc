/*
 * Supports texture tests with a temporary directory, image files written into it, a log to count
 * lines in and a way to read texels back from the driver. It can also park both file workers at a
 * gate, so that a test can look at the state while loads are still pending. Teardown opens the
 * gate, waits for the workers and then expects that no texture, pending file or queued work is
 * left.
 */
#include "engine/gr/testsupport/grtextest.h"

#include "base/os/exe/exefileq.h"
#include "base/os/oslock.h"
#include "base/os/ostext.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgblt.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace {

// A gate both file workers wait at until it opens. Each worker runs a task of
// its own handler: the queue never runs one handler's tasks side by side.
struct GateState {
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
    int m_entered = 0;
};

class CGateTask : public CExeFileTaskHandler {
public:
    explicit CGateTask(GateState *state) : m_state(state) {}
    void Run(void *, uintptr_t, uint32_t, CRITICAL_SECTION *taskLock) override {
        // Run is entered with the task lock held. It is left before the wait, so the lock is not
        // held for as long as the gate stays shut.
        CritSectLeave(taskLock);
        std::unique_lock<std::mutex> lock(m_state->m_mutex);
        ++m_state->m_entered;
        m_state->m_cv.notify_all();
        // The predicate makes a worker that arrives after the gate has opened pass straight
        // through.
        m_state->m_cv.wait(lock, [this] { return m_state->m_open; });
    }
    void ReleaseArg(void *) override {}
    GateState *m_state;
};

GateState *s_gate = nullptr;
CGateTask *s_gateTasks[2];

}  // namespace

void GrTexTest::SetUp() {
    GrDeviceTest::SetUp();
    char tmpl[64];
    // mkdtemp replaces the six X's in place, so the template must be a writable array. The
    // memory-backed directory is preferred where it can be written to.
    std::snprintf(tmpl, sizeof(tmpl), "%s/ksgrtexXXXXXX", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    m_dir = mkdtemp(tmpl);
    m_log = LogQueueCreate(0);
    GrTextureLimitModifications(true);
    GrTextureUpdateFrame();  // a fresh budget
}

void GrTexTest::TearDown() {
    // Must come before the drain, which would otherwise wait for workers that are parked at the
    // gate. Does nothing when no gate is held.
    ReleaseFileWorkers();
    ExeFileTaskDrain();
    // Checked after the drain, when background work can no longer change the counts. A test has to
    // release its textures before it ends.
    EXPECT_EQ(GrTextureGetLiveCount(), 0u);
    EXPECT_EQ(GrTextureCubeGetLiveCount(), 0u);
    EXPECT_EQ(GrTextureGetPendingFileCount(), 0u);
    EXPECT_EQ(GrTextureGetQueuedCount(), 0u);
    LogQueueDestroy(m_log);
    std::filesystem::remove_all(m_dir);
    GrDeviceTest::TearDown();
}

std::u16string GrTexTest::Path(const char *name) const {
    char16_t buf[600];
    OsPathFromNative(buf, (m_dir + "/" + name).c_str(), 600);
    return buf;
}

std::u16string GrTestWriteSolidImage(const std::string &dir, const char *name, uint32_t argb, GrFormat format,
                                     Coord2u dims, uint32_t levels) {
    ImgBits src = GrImageAlloc(GR_FORMAT_ARGB8888, dims, levels, nullptr);
    ImgBits dst = GrImageAlloc(format, dims, levels, nullptr);
    // Every level is filled in plain ARGB and the blit converts them all to the wanted format. A 4
    // x 4 image with 3 levels fills 16, 4 and 1 texels.
    for (uint32_t l = 0; l < levels; ++l) {
        Coord2u d = ImgCalcLevelDims(dims, l);
        for (uint32_t i = 0; i < d.x * d.y; ++i)
            static_cast<uint32_t *>(src[l])[i] = argb;
    }
    GrImageBlt(dst, nullptr, format, src, nullptr, GR_FORMAT_ARGB8888, dims, levels, 0);
    char16_t path[600];
    OsPathFromNative(path, (dir + "/" + name).c_str(), 600);
    EXPECT_TRUE(GrImageWriteFile(path, dst, nullptr, format, dims, levels));
    GrImageFree(src);
    GrImageFree(dst);
    ExeFileTaskDrain();
    return path;
}

std::u16string GrTexTest::WriteFile(const char *name, GrFormat format, Coord2u dims, uint32_t levels, uint32_t argb) {
    return GrTestWriteSolidImage(m_dir, name, argb, format, dims, levels);
}

std::u16string GrTexTest::WriteBytes(const char *name, const std::vector<uint8_t> &bytes) {
    std::string native = m_dir + "/" + name;
    FILE *f = std::fopen(native.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return Path(name);
}

uint32_t GrTexTest::LogCount(const std::u16string &part) {
    return RtlTestLogCount(m_log, &m_lines, part);
}

void GrTexTest::HoldFileWorkers() {
    // Only one gate can be held at a time; a second call fails the test and leaves the first gate
    // as it was.
    ASSERT_EQ(s_gate, nullptr);
    s_gate = new GateState;
    for (CGateTask *&task : s_gateTasks) {
        task = new CGateTask(s_gate);
        ExeFileTaskPost(task, nullptr, 0);
    }
    std::unique_lock<std::mutex> lock(s_gate->m_mutex);
    // Returns once both workers are inside the gate, so file tasks posted afterwards stay queued
    // until the release. The count is kept under the mutex, so a worker that arrived before this
    // wait is not missed.
    s_gate->m_cv.wait(lock, [] { return s_gate->m_entered == 2; });
}

void GrTexTest::ReleaseFileWorkers() {
    if (!s_gate)
        return;
    {
        std::lock_guard<std::mutex> lock(s_gate->m_mutex);
        s_gate->m_open = true;
    }
    s_gate->m_cv.notify_all();
    // The workers still use the gate's mutex as they wake, so they must finish before the handlers
    // are released and the gate is deleted.
    ExeFileTaskDrain();
    for (CGateTask *&task : s_gateTasks) {
        ExeFileTaskRelease(task);
        task = nullptr;
    }
    delete s_gate;
    s_gate = nullptr;
}

std::vector<uint32_t> GrTexTest::DriverRead(uint32_t textureId, uint32_t level, Coord2u *outDims) {
    uint32_t dims[2], levels, flags;
    DdiTextureGetInfo(textureId, dims, &levels, &flags);
    Coord2u d = ImgCalcLevelDims(Coord2u{dims[0], dims[1]}, level);
    // The buffer has room for at least 4 x 4 texels, even for smaller levels. The pitch is the
    // level's true width, so the rows lie packed at the front and the resize cuts off the rest: a
    // 2 x 1 level gets 16 texels and keeps 2.
    std::vector<uint32_t> pixels(size_t(std::max(d.x, 4u)) * std::max(d.y, 4u), 0);
    DdiTextureBlt(textureId, pixels.data(), GR_FORMAT_ARGB8888, d.x * 4, level);
    pixels.resize(size_t(d.x) * d.y);
    if (outDims)
        *outDims = d;
    return pixels;
}
