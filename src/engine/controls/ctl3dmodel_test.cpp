#include "engine/controls/ctl3dmodel.h"

#include <algorithm>

#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frint.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlint.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlwrite.h"
#include "engine/model/testsupport/mdlwriteexp.h"

namespace {

class Ctl3dModelTest : public CtlTest {
protected:
    void SetUp() override {
        // The default archive is set outside the frame system's context.
        files.Open("ksctl3d");
        CtlTest::SetUp();
        DdiRecReset();
        GrDeviceSetDriverProc(nullptr);
        GrTransformResetAll();
        // The frame-time graph reads these clocks at the end of a frame.
        GrDeviceSetClock([] { return uint64_t(1); });
        GrPerfSetClock([] { return uint32_t(1); });
        TimeSetContext(1, 1);  // the fonts' end-of-frame step reads the context's time
        device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
        ASSERT_NE(device, nullptr);
        ModelSetKeepUnusedFiles(0);
    }
    void TearDown() override {
        CtlTest::TearDown();  // destroys the frames and with them the instances
        EXPECT_EQ(ModelGetLiveCount(), 0u);
        ModelShutdown();
        GrFrustumRelease();
        GrDeviceDestroy(device);
        DdiRecReset();
        GrDeviceSetClock(nullptr);
        GrPerfSetClock(nullptr);
        files.Close();
    }
    static void Light(FrameId f, float ambient, float intensity) {
        static const float s_dir[3] = {0, 0, -1};
        static const uint8_t s_white[3] = {255, 255, 255};
        static const uint8_t s_grey[3] = {64, 64, 64};
        Ctl3dModelSetLight(f, s_dir, s_white, ambient, s_grey, intensity);
    }
    // A model file of the writer with looping sequences 1 and 7 of one
    // second each; without geometry it draws the placeholder, whose material
    // is always ready. The geoset's texture is not there: its layer falls
    // back to a built-in texture.
    std::u16string WriteModel(uint32_t id, bool geometry = false) {
        MdlExpSkeleton s;
        s.sequences.resize(2);
        s.sequences[0].id = 1;
        s.sequences[1].id = 7;
        std::vector<std::pair<uint32_t, MdlBytes>> chunks = {{MDL_CHUNK_SKELETON, MdlWriteSkeletonChunk(s)}};
        if (geometry) {
            const MdlExpGeometry g = MdlTestQuadGeometry();
            chunks.push_back({MDL_CHUNK_GEOMETRY, MdlWriteGeometryChunk(g)});
            chunks.push_back({MDL_CHUNK_BASE_TEX_NAMES, MdlWriteNameList({u"t0"})});
        }
        const MdlBytes file = MdlwChunkFile(MDL_FILE_TYPE_MODEL, chunks);
        return MdlTestPutModel(id, file);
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
    CRtlTestArchive files;
};

TEST_F(Ctl3dModelTest, RenderDrawsWithItsOwnCameraLightAndNoFogThenRestoresEverything) {
    const FrameId f = Make(Ctl3dModelProc, 0, {100, 100, 300, 300});
    EXPECT_EQ(Ctl3dModelGetModel(f), nullptr);
    Ctl3dModelSetModel(f, WriteModel(0x3001).c_str());
    const HModel model = Ctl3dModelGetModel(f);
    ASSERT_NE(model, nullptr);
    const CModel *m = MODEL_FROM_HANDLE(model);
    EXPECT_EQ(m->m_flags & (MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_FORCE_LOD0 | MODEL_CREATE_NO_FADE_IN), 50u);
    EXPECT_EQ(ModelGetLiveCount(), 1u);
    Light(f, 0.5f, 1.0f);
    const float eye[3] = {0, -10, 0};
    Ctl3dModelSetEye(f, eye);
    const uint32_t levels[3] = {GrTransformGetPushLevel(0), GrTransformGetPushLevel(1), GrTransformGetPushLevel(2)};
    Update();
    TakeRequests();
    FrCacheRender(0.25f);
    const std::vector<uint32_t> types = TakeRequests();
    const auto at = [&](uint32_t type) { return std::find(types.begin(), types.end(), type) - types.begin(); };
    ASSERT_LT(size_t(at(DDI_CMD_CLEAR)), types.size());
    ASSERT_LT(size_t(at(DDI_CMD_DRAW_BATCH)), types.size());
    EXPECT_LT(at(DDI_CMD_CLEAR), at(DDI_CMD_SET_FOG));
    EXPECT_LT(at(DDI_CMD_SET_HAZE), at(DDI_CMD_DRAW_BATCH));
    for (uint32_t t = 0; t < 3; ++t)
        EXPECT_EQ(GrTransformGetPushLevel(t), levels[t]) << "stack " << t;
}

// The sequence message reaches the model, and every render advances it by
// the frame's time (a model with geometry: the placeholder has nothing to
// animate).
TEST_F(Ctl3dModelTest, SequenceStartsOnTheModelAndRendersAdvanceIt) {
    const FrameId f = Make(Ctl3dModelProc, 0, {0, 0, 100, 100});
    Ctl3dModelSetModel(f, WriteModel(0x3002, true).c_str());
    ASSERT_EQ(ModelHasGeometry(Ctl3dModelGetModel(f)), 1u);
    Light(f, 0.5f, 1.0f);
    const CModel *m = MODEL_FROM_HANDLE(Ctl3dModelGetModel(f));
    ASSERT_NE(m->m_play.sequence, nullptr);
    EXPECT_EQ(m->m_play.sequence->id, 1u);
    Ctl3dModelSetSequence(f, 7, 0);
    ASSERT_NE(m->m_play.sequence, nullptr);
    EXPECT_EQ(m->m_play.sequence->id, 7u);
    const uint32_t start = m->m_play.time;
    Update();
    // Each frame ends before the next: the device lets go of the drawn
    // models, whose transforms the next update writes.
    FrCacheRender(0.25f);
    GrDeviceEndFrame(device);
    EXPECT_EQ(m->m_play.time, start + 25000);
    FrCacheRender(0.5f);
    GrDeviceEndFrame(device);
    EXPECT_EQ(m->m_play.time, start + 75000);
}

TEST_F(Ctl3dModelTest, LightIsReplacedNotAddedAndDarknessLeavesNone) {
    const FrameId f = Make(Ctl3dModelProc, 0, {0, 0, 100, 100});
    Ctl3dModelSetModel(f, WriteModel(0x3003).c_str());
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
    // A missing file still gives an instance (the placeholder); the old
    // instance goes.
    Ctl3dModelSetModel(f, MdlTestArchivePath(0x3004).c_str());
    EXPECT_EQ(ModelGetLiveCount(), 1u);
    EXPECT_EQ(ModelHasGeometry(Ctl3dModelGetModel(f)), 0u);
}

}  // namespace
