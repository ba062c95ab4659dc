#include "engine/controls/ctl3dmodel.h"

#include <algorithm>

#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/neighbours/ctlnbmodel.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frint.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtrans.h"

namespace {

class Ctl3dModelTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        CtlNbModelReset();
        DdiRecReset();
        GrDeviceSetDriverProc(nullptr);
        GrTransformResetAll();
        // The frame-time graph reads these clocks at the end of a frame.
        GrDeviceSetClock([] { return uint64_t(1); });
        GrPerfSetClock([] { return uint32_t(1); });
        TimeSetContext(1, 1);  // the fonts' end-of-frame step reads the context's time
        device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        CtlTest::TearDown();
        GrFrustumRelease();
        GrDeviceDestroy(device);
        DdiRecReset();
        GrDeviceSetClock(nullptr);
        GrPerfSetClock(nullptr);
        EXPECT_EQ(CtlNbModelLiveCount(), 0u);
    }
    static void Light(FrameId f, float ambient, float intensity) {
        static const float s_dir[3] = {0, 0, -1};
        static const uint8_t s_white[3] = {255, 255, 255};
        static const uint8_t s_grey[3] = {64, 64, 64};
        Ctl3dModelSetLight(f, s_dir, s_white, ambient, s_grey, intensity);
    }
    // Types of the requests the driver received since the last call.
    std::vector<uint32_t> TakeRequests() {
        GrDeviceEndFrame(device);
        std::vector<uint32_t> types;
        for (const DdiRecRequest &req : DdiRecGetLog())
            types.push_back(req.type);
        DdiRecClearLog();
        return types;
    }
    HGrDevice device = nullptr;
};

TEST_F(Ctl3dModelTest, RenderDrawsWithItsOwnCameraLightAndNoFogThenRestoresEverything) {
    const FrameId f = Make(Ctl3dModelProc, 0, {100, 100, 300, 300});
    Ctl3dModelSetModel(f, u"book.mdl");
    Light(f, 0.5f, 1.0f);
    const float eye[3] = {0, -10, 0};
    Ctl3dModelSetEye(f, eye);
    Ctl3dModelSetSequence(f, 7, 2);
    EXPECT_EQ(CtlNbModelRecords(), (std::vector<std::string>{"ModelCreateEx(book.mdl,0,0,0,50)",
                                                             "ModelUpdate(book.mdl,0,0)",
                                                             "ModelSetSequence(book.mdl,7,2)"}));
    const uint32_t levels[2] = {GrTransformGetPushLevel(0), GrTransformGetPushLevel(1)};
    Update();
    TakeRequests();
    CtlNbModelReset();
    FrCacheRender(0.25f);
    EXPECT_EQ(CtlNbModelRecords(), std::vector<std::string>{"ModelUpdate(book.mdl,0.25,0)"});
    const std::vector<uint32_t> types = TakeRequests();
    const auto at = [&](uint32_t type) { return std::find(types.begin(), types.end(), type) - types.begin(); };
    ASSERT_LT(size_t(at(DDI_CMD_CLEAR)), types.size());
    EXPECT_LT(at(DDI_CMD_CLEAR), at(DDI_CMD_SET_FOG));
    EXPECT_LT(at(DDI_CMD_SET_HAZE), at(DDI_CMD_DRAW_BATCH));
    EXPECT_EQ(GrTransformGetPushLevel(0), levels[0]);
    EXPECT_EQ(GrTransformGetPushLevel(1), levels[1]);
}

TEST_F(Ctl3dModelTest, LightIsReplacedNotAddedAndDarknessLeavesNone) {
    const FrameId f = Make(Ctl3dModelProc, 0, {0, 0, 100, 100});
    Ctl3dModelSetModel(f, u"book.mdl");
    const uint32_t before = HandleGetAllocCount();
    Light(f, 0.5f, 1.0f);
    const uint32_t withLight = HandleGetAllocCount();
    EXPECT_EQ(withLight, before + 2);  // one light, one zone
    Light(f, 0.5f, 1.0f);
    EXPECT_EQ(HandleGetAllocCount(), withLight);
    Light(f, 0, 0);
    EXPECT_EQ(HandleGetAllocCount(), before);
    Update();
    EXPECT_DEATH(FrCacheRender(0.1f), "m_light");
    Ctl3dModelSetModel(f, u"other.mdl");  // the old instance goes
    EXPECT_EQ(CtlNbModelLiveCount(), 1u);
}

TEST_F(Ctl3dModelTest, ModelWithoutGraphicsModelsIsLoggedNotFatal) {
    const FrameId f = Make(Ctl3dModelProc, 0, {0, 0, 100, 100});
    Ctl3dModelSetModel(f, u"empty.mdl");
    Light(f, 0.5f, 1.0f);
    Update();
    FrCacheRender(0.1f);
    EXPECT_EQ(CtlNbModelRecords().back(), "ModelUpdate(empty.mdl,0.1,0)");
}

}  // namespace
