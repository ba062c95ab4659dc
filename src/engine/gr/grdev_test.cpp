/*
 * Drives the graphics device through its public functions against a recording driver and checks
 * what arrives there. Calls queue requests, a flush, validation or frame end sends them, and the
 * assertions then read the driver's log by request type and by byte offset into each request. The
 * opposite direction is covered by calling the callback table as a driver would. The fixture
 * supplies m_device, the injected clock s_now and LoggedTypes; a null handle reaches m_device
 * because the first device created stays the default. Faults stay set on the recorder until
 * changed, so tests that go on after a fault set them back to 0.
 */
#include "engine/gr/grdev.h"
#include "engine/gr/grmodelqueue.h"

#include "engine/gr/fnt/fntraster.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grint.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/testsupport/grtestmat.h"
#include "engine/gr/testsupport/grtestdev.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

using V = std::vector<uint32_t>;

// The log is emptied first because the fixture has already created a device; entry 0 is then this
// creation. It shows up without a flush, so creation goes to the driver at once.
TEST_F(GrDeviceTest, CreationHandsTheDriverTheCallbackTable) {
    DdiRecReset();
    HGrDevice dev = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    ASSERT_NE(dev, nullptr);
    ASSERT_EQ(DdiRecGetLog().size(), 1u);
    const DdiRecRequest &req = DdiRecGetLog()[0];
    EXPECT_EQ(req.type, DDI_CMD_CREATE_DEVICE);
    EXPECT_EQ(req.device, GrDeviceGetId(dev));
    const DdiCallbackTable *table = DdiRecGetCallbacks(GrDeviceGetId(dev));
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->queryTitle(GrDeviceGetId(dev)), "Untitled");
    // The first device stays the default.
    EXPECT_EQ(GrDeviceGetDefaultId(), GrDeviceGetId(m_device));
    EXPECT_EQ(GrDeviceGetInterface(dev), GR_INTERFACE_D3D9);
    GrDeviceDestroy(dev);
    EXPECT_EQ(LoggedTypes().back(), DDI_CMD_DESTROY_DEVICE);
}

// Both failures give a null handle, one for an interface without a device behind it and one for a
// driver that refuses. Probing still answers GR_INTERFACE_D3D9 with the refusal in force, so it
// does not depend on a device being created.
TEST_F(GrDeviceTest, CreationFailsOnTheNullDeviceAndOnARefusingDriver) {
    EXPECT_EQ(GrDeviceCreate(GR_INTERFACE_NULL, 0, nullptr), nullptr);
    DdiRecSetFaults(DDI_REC_FAULT_REFUSE_CREATE);
    EXPECT_EQ(GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr), nullptr);
    EXPECT_EQ(GrDeviceProbeInterface(), GR_INTERFACE_D3D9);
}

TEST_F(GrDeviceTest, WholeFrameReachesTheDriverInOrder) {
    const uint32_t black = 0xFF000000;
    for (int frame = 0; frame < 2; ++frame) {
        s_now += 166667;  // 16.7 ms
        GrDeviceClear(nullptr, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, &black);
        GrDeviceEndFrame(nullptr);
    }
    // Neither call here flushes the queues explicitly. The clear opens the frame and is preceded
    // by the state update; the frame end adds the frame-time graph and the present. The state
    // update is sent in the second frame too, although nothing is pending by then.
    EXPECT_EQ(LoggedTypes(), (V{DDI_CMD_UPDATE_STATE, DDI_CMD_CLEAR, DDI_CMD_PERF_GRAPH, DDI_CMD_END_FRAME,
                                DDI_CMD_UPDATE_STATE, DDI_CMD_CLEAR, DDI_CMD_PERF_GRAPH, DDI_CMD_END_FRAME}));
    const auto &log = DdiRecGetLog();
    // Word takes a byte offset, and a request's own fields start at 8. For the state update that
    // field holds the pending bits, for the frame end the flag to skip the present.
    EXPECT_EQ(log[0].Word(8), GR_PENDING_ALL);
    EXPECT_EQ(log[4].Word(8), 0u);  // settled by the first frame
    EXPECT_EQ(log[1].Word(8), DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH);
    EXPECT_EQ(log[1].Word(12), black);
    EXPECT_EQ(log[3].Word(8), 0u);
    EXPECT_EQ(DdiRecGetMalformedCount(), 0u);
    EXPECT_FALSE(GrDeviceInFrame(nullptr));
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, 4), 2u);
}

TEST_F(GrDeviceTest, FrameTimeGraphSmoothsAndTreatsTheFirstFrameAsAStall) {
    s_now = 10'000'000;  // 1 s since time 0
    // One second is too long to count as a frame, so it resets the smoothing instead of entering
    // it. A graph request is still sent, which is why two are expected below.
    GrDeviceEndFrame(nullptr);
    s_now += 200'000;  // 20 ms
    GrDeviceEndFrame(nullptr);
    std::vector<const DdiRecRequest *> graphs;
    for (const DdiRecRequest &req : DdiRecGetLog())
        if (req.type == DDI_CMD_PERF_GRAPH)
            graphs.push_back(&req);
    ASSERT_EQ(graphs.size(), 2u);
    // The values array lives in the graph; read the last values sent.
    const float *values;
    // The request carries a pointer at byte 16, not the numbers themselves. The pointer is copied
    // out bytewise because the log stores raw bytes.
    std::memcpy(&values, graphs[1]->bytes.data() + 16, sizeof(values));
    // The graph shows milliseconds: 200,000 units of 100 ns are 20 ms. The raw time comes first
    // and the smoothed one second.
    EXPECT_FLOAT_EQ(values[0], 20.0f);
    // smooth = 0.02 / 8 = 0.0025; shown = smooth + 0 (residual reset by the stall).
    EXPECT_NEAR(values[1], 2.5f, 1e-4);
}

TEST_F(GrDeviceTest, DriverResetSkipsOnePresent) {
    uint32_t count = GrDeviceGetResetCount(nullptr);
    GrDeviceClear(nullptr, DDI_CLEAR_DEPTH, nullptr);
    // The reset is reported while the frame is open. The next frame end carries skip flag 1 and
    // clears the condition, so the one after it presents again with 0.
    DdiRecReportReset(GrDeviceGetId(m_device));
    GrDeviceEndFrame(nullptr);
    GrDeviceEndFrame(nullptr);
    std::vector<uint32_t> skips;
    for (const DdiRecRequest &req : DdiRecGetLog())
        if (req.type == DDI_CMD_END_FRAME)
            skips.push_back(req.Word(8));
    EXPECT_EQ(skips, (V{1, 0}));
    EXPECT_EQ(GrDeviceGetResetCount(nullptr), count + 1);
    // A reset asked for counts even when the driver reports none.
    DdiRecSetFaults(DDI_REC_FAULT_DEVICE_LOST);
    GrDeviceReset(nullptr);
    EXPECT_EQ(GrDeviceGetResetCount(nullptr), count + 2);
}

TEST_F(GrDeviceTest, RequestsQueuedWhileAQueueIsSentGoToTheNextQueue) {
    static HGrDevice s_dev;
    static int s_calls;
    s_dev = m_device;
    s_calls = 0;
    // The counter is static so that the lambda can use it without a capture, and it is zeroed
    // above because it outlives a run of the test. Queuing on the first call only keeps later
    // sends from adding requests again. The buffer is still passed on to the recorder, or the log
    // would stay empty.
    GrDeviceSetDriverProc([](uint32_t device, size_t bytes, const void *buffer) {
        // A callback during the first queue's execution queues on queue 0 and
        // on queue 2.
        if (s_calls++ == 0) {
            // Queue 0 is being sent at this moment, so this record is redirected to queue 1 and
            // still leaves in the same flush. The one for queue 2 needs no redirect, as that
            // queue's turn has not come.
            static_cast<DdiCommand *>(GrDeviceQueueAlloc(device, 0, sizeof(DdiCmdDisableCaps)))->type =
                DDI_CMD_DISABLE_CAPS;
            static_cast<DdiCommand *>(GrDeviceQueueAlloc(device, 2, sizeof(DdiCmdPerfHud)))->type =
                DDI_CMD_PERF_HUD;
        }
        return DdiRecProc(device, bytes, buffer);
    });
    auto *free = static_cast<DdiCmdFree *>(GrDeviceQueueAlloc(GrDeviceGetId(m_device), 0, sizeof(DdiCmdFree)));
    free->hdr.type = DDI_CMD_FREE;
    free->idType = DDI_ID_TEXTURE;
    EXPECT_TRUE(GrDeviceFlushQueues(nullptr));
    // Queue 0 sent, the redirected request in queue 1, then queue 2's.
    EXPECT_EQ(LoggedTypes(), (V{DDI_CMD_FREE, DDI_CMD_DISABLE_CAPS, DDI_CMD_PERF_HUD}));
    GrDeviceSetDriverProc(nullptr);
    (void)s_dev;
}

TEST_F(GrDeviceTest, QueueThatStartedSendingDefersItsOwnRedirects) {
    static int s_calls;
    s_calls = 0;
    GrDeviceSetDriverProc([](uint32_t device, size_t bytes, const void *buffer) {
        if (s_calls++ == 0)
            static_cast<DdiCommand *>(GrDeviceQueueAlloc(device, 2, sizeof(DdiCmdPerfHud)))->type =
                DDI_CMD_PERF_HUD;
        return DdiRecProc(device, bytes, buffer);
    });
    // The call sends its request itself. The lambda therefore first runs for queue 2, and the
    // request it adds there must go elsewhere: the next queue after 2 wraps round to 0, whose turn
    // in this flush is over.
    GrDeviceDisableCaps(nullptr, 0x800000);  // only queue 2 holds requests
    // Queued on 2 while 2 is sent: it lands in queue 0 and waits.
    EXPECT_EQ(LoggedTypes(), (V{DDI_CMD_DISABLE_CAPS}));
    EXPECT_EQ(GrDeviceGetQueueBytes(nullptr, 0), DdiCmdSize(DDI_CMD_PERF_HUD));
    GrDeviceFlushQueues(nullptr);
    EXPECT_EQ(LoggedTypes(), (V{DDI_CMD_DISABLE_CAPS, DDI_CMD_PERF_HUD}));
}

TEST_F(GrDeviceTest, FaultsReachTheCaller) {
    // Lost while being reset: the pending state stays for the next try.
    DdiRecSetFaults(DDI_REC_FAULT_DEVICE_LOST);
    // Pending bits are cleared only once the driver has taken them. If a failed validation dropped
    // them, the retry below would have nothing to send and the driver would keep stale state.
    EXPECT_FALSE(GrDeviceValidate(nullptr));
    EXPECT_EQ(GrDeviceGetPendingState(nullptr), GR_PENDING_ALL);
    DdiRecSetFaults(0);
    EXPECT_TRUE(GrDeviceValidate(nullptr));
    EXPECT_EQ(GrDeviceGetPendingState(nullptr), 0u);

    DdiRecSetFaults(DDI_REC_FAULT_OUT_OF_VIDEO_MEMORY);
    DdiRecClearLog();
    // A null texture selects the back buffer, which the request encodes as DDI_INVALID_ID. The
    // function returns nothing, so the driver's error is visible only in the recorded result.
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    const DdiRecRequest *target = nullptr;
    for (const DdiRecRequest &req : DdiRecGetLog())
        if (req.type == DDI_CMD_SET_RENDER_TARGET)
            target = &req;
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->Word(8), DDI_INVALID_ID);
    EXPECT_EQ(target->result, DDI_ERR_OUT_OF_VIDEO_MEMORY);
    EXPECT_FALSE(GrDeviceInSubFrame(nullptr));  // back buffer: the sub-frame closes at once
}

TEST_F(GrDeviceTest, ReadBackConvertsOrZeroFills) {
    const uint32_t size[2] = {3, 2};
    // The image needs 3 x 2 = 6 bytes; the two extra 0xAA bytes are guards that reveal a write
    // past the end or a padded row.
    std::vector<uint8_t> l8(8, 0xAA);
    DdiRecSetFaults(DDI_REC_FAULT_REFUSE_FORMAT);
    GrDeviceReadBack(nullptr, GR_FORMAT_L8, size, l8.data());
    EXPECT_EQ(l8, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xAA, 0xAA}));  // exactly 3 x 2 bytes
    DdiRecSetFaults(0);
    std::vector<uint32_t> argb(6, 0);
    GrDeviceReadBack(nullptr, GR_FORMAT_ARGB8888, size, argb.data());
    // The buffer started as zeros, so opaque grey in all six pixels proves that the picture was
    // really read and not zero-filled as in the refused case.
    EXPECT_EQ(argb, std::vector<uint32_t>(6, 0xFF808080u));
}

TEST_F(GrDeviceTest, EnumerationKeepsSixtyFourBitSizes) {
    char16_t name[32];
    uint32_t caps = 1;
    uint64_t memory = 0;
    EXPECT_TRUE(GrDeviceEnumAdapter(GR_INTERFACE_D3D9, 0, 32, name, &caps, &memory));
    // 6 GiB does not fit in 32 bits; a truncated size would come back as 2 GiB. The caps variable
    // starts at 1 so that the 0 below must have been written by the call.
    EXPECT_EQ(memory, 6ull << 30);
    EXPECT_EQ(caps, 0u);
    EXPECT_EQ(name[0], u'R');
    // Index 1 is past the only adapter. The call fails and also zeroes the size, so the 6 GiB of
    // the previous answer does not linger.
    EXPECT_FALSE(GrDeviceEnumAdapter(GR_INTERFACE_D3D9, 1, 32, name, &caps, &memory));
    EXPECT_EQ(memory, 0u);
    uint32_t w, h, bits, hz;
    // Index 3 is the last mode and index 4 ends the enumeration. The null interface has no mode
    // even at index 0.
    EXPECT_TRUE(GrDeviceEnumMode(GR_INTERFACE_PROBE, 0, 3, &w, &h, &bits, &hz));
    EXPECT_EQ(w, 1920u);
    EXPECT_FALSE(GrDeviceEnumMode(GR_INTERFACE_D3D9, 0, 4, &w, &h, &bits, &hz));
    EXPECT_FALSE(GrDeviceEnumMode(GR_INTERFACE_NULL, 0, 0, &w, &h, &bits, &hz));
}

TEST_F(GrDeviceTest, TitleAndWindowQueries) {
    GrDeviceSetTitle(nullptr, u"Kestrune \u00e9");
    // The title is set as UTF-16 and kept as UTF-8: U+00E9 becomes the two bytes C3 A9. A device
    // created with a share device starts with that device's title instead of the default one.
    EXPECT_STREQ(GrDeviceGetTitle(nullptr), "Kestrune \xc3\xa9");
    EXPECT_TRUE(GrDeviceGetPendingState(nullptr) & GR_PENDING_TITLE);
    EXPECT_NE(GrDeviceGetWindow(nullptr), nullptr);
    HGrDevice shared = GrDeviceCreate(GR_INTERFACE_D3D9, 0, m_device);
    EXPECT_STREQ(GrDeviceGetTitle(shared), "Kestrune \xc3\xa9");
    GrDeviceDestroy(shared);
}

// ---- modes, metrics and pending state

TEST_F(GrDeviceTest, MetricsPerModeAndPendingBits) {
    // GR_MODES, one past the last mode, stands for no mode selected; metric queries then answer 0.
    EXPECT_EQ(GrDeviceGetMode(nullptr), GR_MODES);
    EXPECT_EQ(GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_LEVEL), 0u);  // no mode selected
    GrDeviceSetMode(nullptr, GR_MODE_WINDOWED);
    EXPECT_EQ(GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_LEVEL), 3u);
    EXPECT_EQ(GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH), 0u);
    EXPECT_EQ(GrDeviceGetPendingState(nullptr), 0u);  // settled by the query
    // A mode that is not current stores without pending bits.
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, 1024);
    EXPECT_EQ(GrDeviceGetPendingState(nullptr), 0u);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_FRAMELESS, 1);
    // The metric belongs to the current mode, so it raises pending bits. One of them, 0x80000, is
    // the single bit that GR_PENDING_ALL leaves out.
    EXPECT_EQ(GrDeviceGetPendingState(nullptr), 0x82400u);
    GrDeviceSetMode(nullptr, GR_MODE_FULLSCREEN);
    // The match is exact: the 0x80000 raised just before does not survive the mode switch. Merging
    // the old bits into the new ones would give 0xFFFFFFFF.
    EXPECT_EQ(GrDeviceGetPendingState(nullptr), GR_PENDING_ALL);
    EXPECT_EQ(GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH), 1024u);
    // The driver's reports through the callback table.
    const DdiCallbackTable *cb = DdiRecGetCallbacks(GrDeviceGetId(m_device));
    cb->reportMetric(GrDeviceGetId(m_device), GR_MODE_FULLSCREEN, GR_METRIC_VIDEO_MEMORY, 1u << 30, 1);
    // A metric reported by the driver is stored without asking for a state update, since the
    // driver already knows the value.
    EXPECT_EQ(GrDeviceGetPendingState(nullptr), 0u);
    uint32_t value = 0, mode = 9;
    EXPECT_TRUE(cb->queryMetric(GrDeviceGetId(m_device), GR_METRIC_VIDEO_MEMORY, &value));
    EXPECT_EQ(value, 1u << 30);
    // A metric without a value in this mode makes the query return false. The mode variable starts
    // at 9, outside the valid range, so the check below proves that it was written.
    EXPECT_FALSE(cb->queryMetric(GrDeviceGetId(m_device), GR_METRIC_GAMMA, &value));
    EXPECT_TRUE(cb->queryMode(GrDeviceGetId(m_device), &mode));
    EXPECT_EQ(mode, GR_MODE_FULLSCREEN);
    // The reported mode is already the current one, yet everything becomes pending again.
    cb->reportMode(GrDeviceGetId(m_device), GR_MODE_FULLSCREEN, 1);
    EXPECT_EQ(GrDeviceGetPendingState(nullptr), GR_PENDING_ALL);
    // The statement of a death test runs in a child process, so the device in this process keeps
    // its state after the assertion fires.
    EXPECT_DEATH(GrDeviceSetModeMetric(nullptr, 0, GR_METRIC_TEXTURE_MAX_CX, 1), "GR_METRIC_TEXTURE_MAX_CX");
}

TEST_F(GrDeviceTest, FogInsideAndOutsideAFrameAndItsStack) {
    // Settles the bits left from creation; otherwise the fog bit could not be seen on its own.
    GrDeviceValidate(nullptr);
    const uint32_t grey = 0x808080;
    GrDeviceSetFog(nullptr, &grey, 10.0f, 100.0f);
    EXPECT_EQ(GrDeviceGetPendingState(nullptr), GR_PENDING_FOG);
    GrDeviceClear(nullptr, DDI_CLEAR_DEPTH, nullptr);  // opens the frame
    GrDevicePushFog(nullptr);
    const uint32_t red = 0xFF0000;
    GrDeviceSetFog(nullptr, &red, 1.0f, 2.0f);
    GrDeviceSetHaze(nullptr, 5.0f, 6.0f);
    GrDevicePopFog(nullptr);
    GrDeviceEndFrame(nullptr);
    uint32_t color;
    float fog[2], haze[2];
    GrDeviceGetFog(nullptr, &color, fog, haze);
    EXPECT_EQ(color, grey);
    EXPECT_EQ(fog[1], 100.0f);
    EXPECT_EQ(haze[1], 0.0f);
    std::vector<std::vector<float>> sent;
    for (const DdiRecRequest &req : DdiRecGetLog()) {
        if (req.type == DDI_CMD_SET_FOG)
            sent.push_back({float(req.Word(8)), req.Float(12), req.Float(16), float(req.Word(20))});
        if (req.type == DDI_CMD_SET_HAZE)
            sent.push_back({req.Float(8), req.Float(12), float(req.Word(16))});
    }
    // The last number of each entry is 0 outside a frame and 1 inside. Pushing sends nothing, as
    // the top values do not change. Popping sends both fog and haze, because either may have been
    // altered since the push. The colours fit in 24 bits, so converting them to float loses
    // nothing.
    const std::vector<std::vector<float>> expected = {
        {float(grey), 10, 100, 0}, {float(red), 1, 2, 1}, {5, 6, 1}, {float(grey), 10, 100, 1}, {0, 0, 1}};
    EXPECT_EQ(sent, expected);
    // Only the base entry is left after the matching pop, and it must stay, since fog is read from
    // and written to the top entry.
    EXPECT_DEATH(GrDevicePopFog(nullptr), "m_count");
}

TEST_F(GrDeviceTest, ClipPlanesViewportAndShaderConstants) {
    const float planes[2][4] = {{1, 0, 0, -1}, {0, 1, 0, -2}};
    GrDeviceSetClipPlanes(nullptr, 2, planes);
    const float rect[4] = {0, 0, 0.5f, 1};
    GrDeviceSetViewport(nullptr, rect);
    GrDeviceFlushQueues(nullptr);
    const auto &log = DdiRecGetLog();
    ASSERT_EQ(log.size(), 2u);
    // The planes start at byte 16 and take 16 bytes each: 16 + 2 x 16 = 48. The fourth value of
    // the second plane is therefore at 16 + 16 + 12 = 44.
    EXPECT_EQ(log[0].size, 48u);
    EXPECT_EQ(log[0].Word(12), 2u);
    EXPECT_EQ(log[0].Float(16 + 16 + 12), -2.0f);
    EXPECT_EQ(log[1].Float(16), 0.5f);
    // Flushing the queues sends requests but settles no pending state; that takes a validation or
    // a frame.
    EXPECT_EQ(GrDeviceGetPendingState(nullptr), GR_PENDING_ALL);
    const float value[4] = {1, 2, 3, 4};
    GrDeviceSetShaderConstant(nullptr, 10, value);
    uint32_t count;
    const float *constants;
    DdiRecGetCallbacks(GrDeviceGetId(m_device))->queryShaderConstants(GrDeviceGetId(m_device), &count, &constants);
    // The count is the highest register set plus one, so register 10 gives 11. The array is flat
    // with four floats to a register: register 10 starts at index 40, and registers below it that
    // were not set read as zero.
    EXPECT_EQ(count, 11u);
    EXPECT_EQ(constants[0], 0.0f);
    EXPECT_EQ(constants[40 + 3], 4.0f);
    const float bad[4] = {0, 0, 1.5f, 1};
    EXPECT_DEATH(GrDeviceSetViewport(nullptr, bad), "viewport.x1 <= 1");
}

TEST_F(GrDeviceTest, FrameEndsAndDestructionHandTheOtherModulesTheirSteps) {
    HGrDevice second = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    // The fonts stamp their frame time from this clock at every frame end.
    static uint32_t s_stamps;
    s_stamps = 0;
    GrFontSetClock([]() -> uint32_t { return ++s_stamps; });
    const uint8_t thresholds[2] = {0, 255};
    // Puts a single entry into the glyph colour cache; the counts below follow it through the
    // frame end and both destructions.
    FontColorRampGet(GR_FORMAT_ARGB4444, 0xFFFFFFFF, thresholds, thresholds);
    GrModelQueueReset();
    GrDeviceClear(nullptr, DDI_CLEAR_DEPTH, nullptr);
    GrDeviceEndFrame(nullptr);
    EXPECT_EQ(s_stamps, 1u);
    EXPECT_EQ(FontColorRampCount(), 1u);  // aged, kept
    // Only the last device to go empties the glyph colour cache.
    GrDeviceDestroy(second);
    // Destroying a device stamps the font clock as a frame end does, even while another device
    // remains. The cache survives here because m_device still exists.
    EXPECT_EQ(s_stamps, 2u);
    EXPECT_EQ(FontColorRampCount(), 1u);
    GrDeviceDestroy(m_device);
    m_device = nullptr;
    EXPECT_EQ(s_stamps, 3u);
    EXPECT_EQ(FontColorRampCount(), 0u);
    GrFontSetClock(nullptr);
}

TEST_F(GrDeviceTest, MaterialValidationAsksTheDriverForValidMaterialsOnly) {
    struct Case {
        uint32_t valid;
        uint32_t faults;
        bool want;
        bool sent;
    };
    // An invalid material is turned down before the driver is asked, hence no request in the last
    // case. A valid one is always sent, and the driver's refusal becomes the result.
    const Case cases[] = {{1, 0, true, true}, {1, DDI_REC_FAULT_REFUSE_FORMAT, false, true}, {0, 0, false, false}};
    for (const Case &c : cases) {
        HGrMaterial material = GrTestMaterialCreate({42, 0, 3, 0, 12}, 1, 1);
        IGrMaterialFromHandle(material)->m_valid = c.valid;
        DdiRecSetFaults(c.faults);
        DdiRecClearLog();
        EXPECT_EQ(GrDeviceValidateMaterial(nullptr, material), c.want);
        ASSERT_EQ(DdiRecGetLog().size(), c.sent ? 1u : 0u);
        if (c.sent) {
            GrMaterialDrawInfo info;
            GrMaterialGetDrawInfo(IGrMaterialFromHandle(material), &info);
            EXPECT_EQ(DdiRecGetLog()[0].type, DDI_CMD_VALIDATE_MATERIAL);
            EXPECT_EQ(DdiRecGetLog()[0].Word(8), info.shaderId);
        }
        DdiRecSetFaults(0);
        // Opens a sub-frame to show that validation asserts inside one. The flush afterwards
        // closes it, so the next case starts outside again.
        GrDeviceClear(nullptr, DDI_CLEAR_DEPTH, nullptr);
        EXPECT_DEATH(GrDeviceValidateMaterial(nullptr, material), "InSubFrame");
        GrDeviceFlush(nullptr);
        HandleClose(HandleToRec(material));
    }
}

TEST_F(GrDeviceTest, DriverReadsPerformanceGraphsThroughItsTable) {
    const char16_t *series[1] = {u"Draws"};
    const char16_t *toggles[2] = {u"Hide", u"Freeze"};
    const uint32_t color = 0xFF00FF00;
    const float range[2] = {0, 50};
    HGrPerfGraph graph = GrPerfGraphCreate(u"Batches", 1, series, &color, range, 2, toggles);
    const float value = 7;
    GrPerfGraphAddValues(graph, &value);
    GrDeviceFlushQueues(nullptr);
    ASSERT_EQ(DdiRecGetLog().size(), 1u);
    // Creating the graph sends nothing; adding values queues the one request. Its first field is
    // the graph's id, which the driver passes back through the table to read the graph.
    const uint32_t id = DdiRecGetLog()[0].Word(8);
    const DdiCallbackTable *table = DdiRecGetCallbacks(GrDeviceGetId(m_device));
    table->perfGraphSetToggles(id, 0x2);
    GrPerfGraphInfo info{};
    table->perfGraphQuery(id, &info);
    EXPECT_EQ(std::u16string(info.title), u"Batches");
    EXPECT_EQ(info.seriesCount, 1u);
    EXPECT_EQ(info.toggleCount, 2u);
    EXPECT_EQ(info.toggles, 0x2u);
    GrPerfGraphDestroy(graph);
    // A driver may still hold the id of a destroyed graph, so the query must cope with it. The
    // struct is reused on purpose: the counts 1 and 2 from the first query have to be overwritten
    // with 0.
    table->perfGraphQuery(id, &info);
    EXPECT_EQ(info.seriesCount, 0u);
    EXPECT_EQ(info.toggleCount, 0u);
}

TEST_F(GrDeviceTest, TextureTargetsAndCursorsWaitForTheSubFrameToClose) {
    HGrTexture texture = GrTextureCreateRenderTarget(Coord2u{4, 4}, false);
    const uint32_t id = GrTextureGetId(texture);
    const int32_t hotSpot[2] = {1, 2};
    // The clear leaves a sub-frame open, and the three calls below assert instead of queuing until
    // it closes. The caller has to flush first.
    GrDeviceClear(nullptr, DDI_CLEAR_DEPTH, nullptr);
    EXPECT_DEATH(GrDeviceSetRenderTarget(nullptr, texture, true), "InSubFrame");
    EXPECT_DEATH(GrDeviceCopyTarget(nullptr, texture), "InSubFrame");
    EXPECT_DEATH(GrDeviceSetCursor(nullptr, texture, hotSpot), "InSubFrame");
    GrDeviceFlush(nullptr);
    DdiRecClearLog();
    // A texture target keeps its sub-frame open for drawing, while going back to the back buffer
    // closes it. The pairs compared below are the target id and the depth buffer flag.
    GrDeviceSetRenderTarget(nullptr, texture, false);
    EXPECT_TRUE(GrDeviceInSubFrame(nullptr));
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    EXPECT_FALSE(GrDeviceInSubFrame(nullptr));
    std::vector<std::pair<uint32_t, uint32_t>> targets;
    for (const DdiRecRequest &req : DdiRecGetLog())
        if (req.type == DDI_CMD_SET_RENDER_TARGET)
            targets.emplace_back(req.Word(8), req.Word(12));
    EXPECT_EQ(targets, (std::vector<std::pair<uint32_t, uint32_t>>{{id, 0}, {DDI_INVALID_ID, 1}}));
    HandleClose(HandleToRec(texture));
}

}  // namespace
