#include "ui/testsupport/uiroadtest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "base/os/exe/exelookup.h"
#include "base/os/install/ininstall.h"
#include "base/rtl/rtlprop.h"
#include "download/dlapi.h"
#include "engine/event/testsupport/evtfake.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "friend/friendapi.h"
#include "main/maincli.h"
#include "main/testsupport/nbrecord.h"
#include "mission/cli/mscligame.h"
#include "net/cli/clportal.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcconn.h"
#include "net/cli/gcint.h"
#include "net/cli/gcstore.h"
#include "net/cli/testsupport/gctestservers.h"
#include "param/param.h"
#include "pref/prapi.h"
#include "ui/uicontext.h"

namespace {

PropContext *s_frameProp;
std::vector<uint32_t> s_fileClientModes;

// Keeps the context current at the first tick after SetUp cleared the pointer; later ticks leave
// it alone. Each message still goes on to FrameDefProc, so the frame behaves as a plain one.
int32_t CaptureProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_TICK && !s_frameProp)
        s_frameProp = PropContextGet();
    return FrameDefProc(hdr, msg, out);
}

// Answers any host name with the loopback address. With room for no address it reports a count of
// 0, and it returns 0 either way.
int Resolve(const char *, uint32_t *ips, unsigned max, unsigned *count) {
    *count = 0;
    if (max)
        ips[(*count)++] = GcLoopbackIp(1);
    return 0;
}

// The entries that record nothing give fixed answers: the 16-byte output is zeroed, and the one
// that returns a number returns 0.
const MissionCliLoginProcs s_loginProcs = {
    [](uint32_t gameType, uint32_t mission, uint32_t district, int32_t territory, const char16_t *, const uint8_t *,
       const uint8_t *, uint32_t extra) {
        NbRecord("travel(%u, %u, %u, %d, %d)", gameType, mission, district, territory, int32_t(extra));
    },
    [](uint32_t, uint32_t mission, const uint32_t *, uint32_t, uint32_t, uint32_t) {
        NbRecord("connect to %u", mission);
    },
    [](uint32_t requestType) { NbRecord("cancel %u", requestType); },
    [] { NbRecord("disconnect"); },
    [](uint8_t out[16]) { memset(out, 0, 16); },
    [](int32_t) {},
    [](uint32_t) { return 0u; },
    [](float, void (*)()) {},
    [](void (*)()) {},
};

const FriendRequests s_friendRequests = {
    [](const char16_t *, const char16_t *, uint32_t) {},
    [](const uint8_t *, const char16_t *, uint32_t) {},
    [](const uint8_t *, const char16_t *) {},
    [](uint32_t status) { NbRecord("friend status %u", status); },
};

DownloadFileClient MakeFileClient() {
    DownloadFileClient c{};
    c.request = [](const uint32_t *, uint32_t, uint32_t) { return 1u; };
    c.cancel = [](uint32_t) {};
    c.state = [](uint32_t) { return 0u; };
    c.progress = [](FcProgress *) { return 0u; };
    c.setMode = [](uint32_t mode) { s_fileClientModes.push_back(mode); };
    c.pump = [] { return true; };
    c.stop = [] {};
    c.setAutoCommit = [](bool) {};
    c.nowMs = [] { return 0u; };
    c.start = [](HArchive, uint32_t) {};
    return c;
}

}  // namespace

void UiRoadTestInstallServices() {
    s_fileClientModes.clear();
    static const DownloadFileClient s_client = MakeFileClient();
    // Only addresses are handed over here, so the client is static, like the two tables above, and
    // outlives this call.
    DownloadTestSetFileClient(&s_client);
    MissionCliSetLoginProcs(&s_loginProcs);
    FriendSetRequests(&s_friendRequests);
}

std::vector<uint32_t> &UiRoadTestFileClientModes() {
    return s_fileClientModes;
}

void UiRoadTestRemoveServices() {
    MissionCliSetLoginProcs(nullptr);
    FriendSetRequests(nullptr);
    DownloadTestSetFileClient(nullptr);
}

void UiRoadTest::SetUp() {
    FrameSystemTest::SetUp();
    InstallResetForTest();
    ClientInstallInit();
    ASSERT_TRUE(Start(1024, 768));
    // The frame context's properties: every call below runs as its own.
    s_frameProp = nullptr;
    const FrameId capture = FrameCreate(FrameGetRoot(), 0, 99, CaptureProc, 0, nullptr);
    FrameRegisterMsg(capture, FRAME_MSG_TICK);
    // Runs the system until a tick reaches the capture frame. After 50 tries without one the
    // assertion below ends the set-up instead of looping on.
    for (int i = 0; i < 50 && !s_frameProp; ++i)
        Run(4);
    ASSERT_NE(s_frameProp, nullptr);
    FrameDestroy(capture);
    // From here the calls find the frame system's properties as the current ones; made earlier,
    // they would have set up their state in another context.
    PropContextSet(s_frameProp);
    PrefInitialize();
    UiContextCreate();
    UiRoadTestInstallServices();
    ParamReset();
    NbReset();
    ClPortalResetBehaviour();
    GcStoreClear();
    GcConnReloadLastAddressForTest();
    GcApiSetServerAddress(nullptr);
    GcApiClearAccount();
    GcAcctClearCharacters();
}

void UiRoadTest::TearDown() {
    // The client stops first, while the services and the UI context it runs beside still stand.
    StopClient();
    UiRoadTestRemoveServices();
    GcStoreClear();
    ParamReset();
    UiContextDestroy();
    TextFlushBuffers();
    FrameSystemTest::TearDown();
    InstallResetForTest();
    s_frameProp = nullptr;
}

bool UiRoadTest::StartClient(uint16_t port) {
    ExeAddrSetResolver(Resolve);
    // The result is kept so that StopClient shuts down only a client that did start. This also
    // lets a test stop the client itself before TearDown calls StopClient again.
    started = GcApiStartup(port);
    return started;
}

void UiRoadTest::StopClient() {
    if (started)
        GcApiShutdown();
    started = false;
    ExeAddrSetResolver(nullptr);
}

bool UiRoadTest::Pump(const std::function<bool()> &pred) {
    // The frame clock moves 4 ms a pass: a second of it takes 250 passes,
    // which a loaded machine stretches far past the default wait. It runs
    // at most 10 s ahead of real time, so that a request's 30 s deadline
    // fires only when a starved server thread has not answered for 20 s of
    // real time, not after a few seconds of fast passes.
    const auto start = std::chrono::steady_clock::now();
    uint64_t advancedMs = 0;
    return GcTestPumpClient(
        s_frameProp,
        [&] {
            const auto realMs = uint64_t(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                    .count());
            // With no real time gone, 2500 passes of 4 ms use up the lead of 10,000 ms. After that
            // a pass only tests the predicate, until real time has moved on.
            if (advancedMs < realMs + 10000) {
                EvtFakeAdvanceMs(4);
                advancedMs += 4;
            }
            return pred();
        },
        120000);
}

PropContext *UiRoadTest::FrameProp() {
    return s_frameProp;
}
