/*
 * Feeds hand-built request streams to DdiProc and checks the answer, the context's fields and the
 * log of device calls kept by the test support. Tests that need a working device create one first
 * and clear the log, so that later lookups see calls made after that point. Hooks stand in for the
 * batch drawing, which shows how many bytes the walk hands on and at what precision it runs. The
 * thread binding outlasts a single call, so several tests use a second thread to see whether it
 * was kept or dropped.
 */
#include "engine/gr/dx9/dx9ddi.h"

#include "base/os/ossysinfo.h"
#include "engine/gr/dx9/testsupport/dxtestcore.h"
#include "engine/gr/grint.h"

#include <gtest/gtest.h>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using DxDdiTest = DxTest;

// A stream of fixed-size records of the given types and sizes.
std::vector<uint64_t> Stream(const std::vector<std::pair<uint32_t, uint32_t>> &records) {
    // The sizes include the header. Whole 64-bit words keep the buffer aligned, and the rounding
    // up leaves no record cut off: 16 + 16 + 56 + 16 = 104 bytes take 13 words. Payloads stay zero
    // until a test patches them.
    size_t bytes = 0;
    for (const auto &r : records)
        bytes += r.second;
    std::vector<uint64_t> words((bytes + 7) / 8, 0);
    auto *pos = reinterpret_cast<uint8_t *>(words.data());
    for (const auto &r : records) {
        // The pair holds type then size, the header size then type.
        DdiCommand hdr{r.second, r.first};
        std::memcpy(pos, &hdr, sizeof(hdr));
        pos += r.second;
    }
    return words;
}

TEST_F(DxDdiTest, EmptyStreamBindsAndGrowsButAnswersDone) {
    EXPECT_EQ(DdiProc(2, 0, nullptr), DDI_OK);
    // Success does not mean a device: no create record was sent, so slot 2 stays empty.
    EXPECT_EQ(DxGetContext(2), nullptr);
    // Bound now: another thread is refused.
    EXPECT_DEATH(std::thread([] { DdiProc(0, 0, nullptr); }).join(), "s_threadId == threadId");
}

TEST_F(DxDdiTest, UnknownTypesAnswerNineAndTheWalkGoesOn) {
    ASSERT_EQ(CreateLive(0), DDI_OK);
    DxRecClearLog();
    for (uint32_t type : {19u, 25u, 31u, 35u, 200u}) {
        auto words = Stream({{type, 8}});
        EXPECT_EQ(DdiProc(0, 8, words.data()), DDI_ERR_UNKNOWN) << type;
        // An unknown record first: the clear after it still runs and decides.
        words = Stream({{type, 8}, {DDI_CMD_CLEAR, 16}});
        // 8 + 16 = 24 bytes. The answer is that of the last record, so the unknown one before it
        // leaves no trace.
        EXPECT_EQ(DdiProc(0, 24, words.data()), DDI_OK) << type;
    }
    EXPECT_EQ(DxRecFind("Clear"), 1);  // after the scene begins
}

TEST_F(DxDdiTest, LostDeviceAnswersDoneForClears) {
    ASSERT_EQ(CreateLive(0), DDI_OK);
    DxRecSetFaults(DX_REC_FAULT_DEVICE_LOST);
    // The loss is noticed at the end of the frame, which sets devLost for the clears below.
    EndFrame(0);
    ASSERT_TRUE(DxGetContext(0)->devLost);
    DxRecClearLog();
    auto words = Stream({{DDI_CMD_CLEAR, 16}, {DDI_CMD_CLEAR, 16}});
    EXPECT_EQ(DdiProc(0, 32, words.data()), DDI_OK);
    EXPECT_EQ(DxRecFind("Clear"), -1);
    EXPECT_NE(DxRecFind("Reset"), -1);  // each begin scene retries
}

TEST_F(DxDdiTest, DrawBatchAdvancesByItsTotalAndShortRecordsEndTheWalk) {
    ASSERT_EQ(CreateLive(0), DDI_OK);
    // Static, because a lambda that captures could not become the plain function pointer the hook
    // takes.
    static int s_batches;
    s_batches = 0;
    DxLayerHooks hooks{};
    hooks.drawBatch = [](DxContext *, const uint8_t *, size_t bytes) {
        ++s_batches;
        // The hook is given the whole batch, its own header included.
        return bytes == 16 + 72 ? DDI_OK : DDI_ERR_UNKNOWN;
    };
    DxSetLayerHooks(hooks);
    DxRecClearLog();
    // Batch header of 16 bytes counting 88, a set-shader and a draw inside
    // (which would assert outside a batch), then a clear.
    auto words = Stream({{DDI_CMD_DRAW_BATCH, 16}, {DDI_CMD_SET_SHADER, 16}, {DDI_CMD_DRAW_GEOSET, 56},
                         {DDI_CMD_CLEAR, 16}});
    uint32_t total = 88;
    std::memcpy(reinterpret_cast<uint8_t *>(words.data()) + 12, &total, 4);
    // The batch takes 88 of the 104 bytes, which leaves exactly the 16 of the clear.
    EXPECT_EQ(DdiProc(0, 104, words.data()), DDI_OK);
    EXPECT_EQ(s_batches, 1);
    EXPECT_NE(DxRecFind("Clear"), -1);
    // A record claiming more than remains is executed and ends the walk.
    DxRecClearLog();
    words = Stream({{DDI_CMD_CLEAR, 16}});
    // The size is the first field, low byte first: this claims 64 bytes in a stream of 16.
    std::memcpy(words.data(), "\x40\x00\x00\x00", 4);
    EXPECT_EQ(DdiProc(0, 16, words.data()), DDI_OK);
    EXPECT_NE(DxRecFind("Clear"), -1);
    // A size below the header would never advance: refused.
    words = Stream({{DDI_CMD_CLEAR, 16}});
    std::memcpy(words.data(), "\x04\x00\x00\x00", 4);
    EXPECT_EQ(DdiProc(0, 16, words.data()), DDI_ERR_UNKNOWN);
}

// The requests run at single precision (1 + 2^-30 rounds to 1 there), and
// the caller's precision is back afterwards, also after a refused record.
TEST_F(DxDdiTest, RequestsRunAtSinglePrecision) {
    ASSERT_EQ(CreateLive(0), DDI_OK);
    static bool s_rounded;
    s_rounded = false;
    DxLayerHooks hooks{};
    hooks.drawBatch = [](DxContext *, const uint8_t *, size_t) {
        // Volatile keeps the compiler from folding the sum, which must be rounded by the processor
        // at run time. It needs 31 significant bits, and single precision has 24.
        volatile long double one = 1.0L, tiny = 0x1p-30L;
        volatile long double sum = one + tiny;
        s_rounded = sum == one;
        return DDI_OK;
    };
    DxSetLayerHooks(hooks);
    // Starting from extended precision makes both the drop during the request and the return
    // afterwards visible.
    const uint32_t original = OsSetFpuPrecision(OS_FPU_EXTENDED);
    auto words = Stream({{DDI_CMD_DRAW_BATCH, 16}});
    uint32_t total = 16;
    std::memcpy(reinterpret_cast<uint8_t *>(words.data()) + 12, &total, 4);
    EXPECT_EQ(DdiProc(0, 16, words.data()), DDI_OK);
    EXPECT_TRUE(s_rounded);
    // The setter answers the precision it replaces, so this call reads the current one.
    EXPECT_EQ(OsSetFpuPrecision(OS_FPU_EXTENDED), OS_FPU_EXTENDED);
    words = Stream({{DDI_CMD_CLEAR, 16}});
    std::memcpy(words.data(), "\x04\x00\x00\x00", 4);
    EXPECT_EQ(DdiProc(0, 16, words.data()), DDI_ERR_UNKNOWN);
    EXPECT_EQ(OsSetFpuPrecision(original), OS_FPU_EXTENDED);
}

TEST_F(DxDdiTest, ContractViolationsAreFatal) {
    ASSERT_EQ(CreateLive(0), DDI_OK);
    auto draw = Stream({{DDI_CMD_DRAW_DYNASET, 56}});
    EXPECT_DEATH(DdiProc(0, 56, draw.data()), "Encountered draw command outside of draw batch");
    DdiCmdFree freeModel{};
    freeModel.idType = DDI_ID_MODEL;
    EXPECT_DEATH(Send(0, freeModel, DDI_CMD_FREE), "No valid case for switch variable 'cmd.type'");
    // Slot 1 never got a device, so the clear finds no context to work on.
    EXPECT_DEATH(Clear(1, 0), "context");
}

TEST_F(DxDdiTest, DestroyingTheLastDeviceUnbindsTheThread) {
    ASSERT_EQ(CreateLive(1), DDI_OK);
    ASSERT_NE(DxGetContext(1), nullptr);
    EXPECT_EQ(SendEmpty(1, DDI_CMD_DESTROY_DEVICE), DDI_OK);
    EXPECT_EQ(DxGetContext(1), nullptr);
    EXPECT_EQ(DxRecLiveObjects(), 0);
    // A value unlike the expected answer proves that the thread really wrote its result.
    uint32_t result = 99;
    std::thread([&] { result = DdiProc(0, 0, nullptr); }).join();
    EXPECT_EQ(result, DDI_OK);
}

TEST_F(DxDdiTest, EnumerationWithoutContextsLeavesTheLayerUnbound) {
    DdiCmdEnumAdapters cmd{};
    cmd.adapter = 3;
    EXPECT_EQ(Send(3, cmd, DDI_CMD_ENUM_ADAPTERS), DDI_ERR_NO_DEVICE);
    uint32_t result = 99;
    std::thread([&] {
        DdiCmdEnumAdapters first{};
        // This thread is accepted although another one called before it, because no context was
        // left to hold the binding.
        result = Send(0, first, DDI_CMD_ENUM_ADAPTERS);
    }).join();
    EXPECT_EQ(result, DDI_OK);
}

TEST_F(DxDdiTest, NullDeviceRefusesEverything) {
    auto words = Stream({{DDI_CMD_CLEAR, 16}});
    // Even the empty stream is refused, which DdiProc would answer with success.
    EXPECT_EQ(DdiNullProc(0, 0, nullptr), DDI_ERR_NOT_SUPPORTED);
    EXPECT_EQ(DdiNullProc(0, 16, words.data()), DDI_ERR_NOT_SUPPORTED);
}

TEST_F(DxDdiTest, CreationResults) {
    DxRecSetRefuseSystem(true);
    EXPECT_EQ(CreateDevice(0), DDI_ERR_RUNTIME);
    // A failed creation leaves a context behind that must still be destroyed; the reference count
    // below shows that both failures were paid back.
    EXPECT_EQ(SendEmpty(0, DDI_CMD_DESTROY_DEVICE), DDI_OK);
    DxRecSetRefuseSystem(false);
    EXPECT_EQ(CreateDevice(0, 1), DDI_ERR_NO_DEVICE);  // one adapter only
    EXPECT_EQ(SendEmpty(0, DDI_CMD_DESTROY_DEVICE), DDI_OK);
    EXPECT_EQ(DxGetRefCount(), 0u);
    // Created: a hidden window, windowed mode, no device until the first update.
    ASSERT_EQ(CreateDevice(0), DDI_OK);
    DxContext *context = DxGetContext(0);
    EXPECT_EQ(context->device, nullptr);
    EXPECT_EQ(context->devMode, GR_MODE_WINDOWED);
    EXPECT_EQ(context->frameNumber, 1u);
    EXPECT_EQ(context->devRenderTarget, DDI_INVALID_ID);
    // 203 / 3 rounds down to 67.
    EXPECT_EQ(context->maxBoneMatrices, (256u - 53) / 3);
    EXPECT_EQ(IDxDeviceGetVisibleCount(), 1u);
    EXPECT_EQ(DxRecFind("CreateDevice"), -1);
}

}  // namespace

namespace {

// The graphics core driving the layer through its driver entry.
TEST_F(DxDdiTest, GraphicsCoreFramesReachTheDevice) {
    GrDeviceSetDriverProc(DdiProc);
    HGrDevice dev = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    ASSERT_NE(dev, nullptr);
    GrDeviceSetModeMetric(dev, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 8);
    GrDeviceSetModeMetric(dev, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 4);
    const uint32_t green = 0xFF00FF00;
    GrDeviceClear(dev, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, &green);
    GrDeviceFlush(dev);
    uint32_t size[2] = {8, 4};
    std::vector<uint32_t> pixels(32, 0);
    GrDeviceReadBack(dev, 0, size, pixels.data());
    EXPECT_EQ(pixels, std::vector<uint32_t>(32, green));
    GrDeviceEndFrame(dev);
    // What the device really got is the core's now.
    EXPECT_EQ(GrDeviceGetModeMetric(dev, GR_MODE_WINDOWED, GR_METRIC_VENDOR_ID), 0x1234u);
    EXPECT_NE(DxRecFind("Present"), -1);
    GrDeviceDestroy(dev);
    GrDeviceSetDriverProc(nullptr);
    EXPECT_EQ(DxGetContext(0), nullptr);
    EXPECT_EQ(DxRecLiveObjects(), 0);
}

}  // namespace
