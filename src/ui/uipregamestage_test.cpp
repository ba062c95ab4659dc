#include "ui/uipregamestage.h"

#include <cmath>

#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlanim.h"
#include "engine/model/mdlint.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlwriteexp.h"
#include "ui/uitemp_charstage.h"

namespace {

constexpr uint32_t CHAR_FILE_ID = 0x5001;

class PregameStageTest : public CtlTest {
protected:
    void SetUp() override {
        files.Open("kspregamestage");
        CtlTest::SetUp();
        DdiRecReset();
        GrDeviceSetDriverProc(nullptr);
        GrTransformResetAll();
        GrDeviceSetClock([] { return uint64_t(1); });
        GrPerfSetClock([] { return uint32_t(1); });
        TimeSetContext(1, 1);
        device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
        ASSERT_NE(device, nullptr);
        ModelSetKeepUnusedFiles(0);
        frame = Make(FrameDefProc, 0, {0, 0, 400, 300});
        Update();
    }
    void TearDown() override {
        for (CharStageModel *m : chars)
            CharStageModelTempDestroy(m);
        CtlTest::TearDown();
        EXPECT_EQ(ModelGetLiveCount(), 0u);
        ModelShutdown();
        GrFrustumRelease();
        GrDeviceDestroy(device);
        DdiRecReset();
        GrDeviceSetClock(nullptr);
        GrPerfSetClock(nullptr);
        files.Close();
    }
    // The scenery as our writer makes it: every file a quad; the set holds
    // the stage point when one is given.
    void WriteStage(const MdlExpSkeleton::ActionPoint *point) {
        for (const PregameStageModelDef &def : PREGAME_STAGE_MODEL_DEFS) {
            MdlExpSkeleton s;
            if (point && def.fileId == PREGAME_STAGE_MODEL_DEFS[PREGAME_MODEL_SET].fileId)
                WithPoint(&s, *point);
            MdlTestPutModel(def.fileId, MdlTestModelFile(MdlTestQuadGeometry(), s, {u"t"}));
        }
    }
    CharStageModel *Character(float height, float v0, float v1, const MdlExpSkeleton::ActionPoint *point) {
        MdlExpSkeleton s;
        if (point)
            WithPoint(&s, *point);
        const std::u16string path = MdlTestPutModel(CHAR_FILE_ID + uint32_t(chars.size()),
                                                    MdlTestModelFile(MdlTestQuadGeometry(), s, {u"t"}));
        static const float s_origin[3] = {0, 0, 0};
        HModel model = ModelCreateEx(path.c_str(), s_origin, MODEL_CREATE_NO_FADE_IN | MODEL_CREATE_NO_SOUNDS,
                                     nullptr);
        chars.push_back(CharStageModelTempCreate(model, height, v0, v1));
        return chars.back();
    }
    // The root bone carries the point (one point: count 1 in the bone flags).
    static void WithPoint(MdlExpSkeleton *s, const MdlExpSkeleton::ActionPoint &point) {
        s->actionPoints = {point};
        s->bones[0].flags = 1 << 8;
    }
    static const CModel *Of(HModel h) { return MODEL_FROM_HANDLE(h); }
    HGrDevice device = nullptr;
    CRtlTestArchive files;
    FrameId frame = 0;
    std::vector<CharStageModel *> chars;
};

TEST_F(PregameStageTest, CreationPlacesTheStageAndDestructionReleasesIt) {
    const MdlExpSkeleton::ActionPoint point{PREGAME_KEY_STAGE_POINT, {12, -30, 4}};
    WriteStage(&point);
    PregameStage stage;
    PregameStageInit(&stage, frame);
    EXPECT_EQ(ModelGetMaterialVariant(), 1u);
    PregameStageCreate(&stage);
    EXPECT_EQ(ModelGetLiveCount(), PREGAME_STAGE_MODELS);
    for (uint32_t n = 0; n < PREGAME_STAGE_MODELS; ++n) {
        ASSERT_NE(stage.models[n], nullptr);
        EXPECT_EQ(Of(stage.models[n])->m_flags & 0xFF, PREGAME_STAGE_MODEL_DEFS[n].flags & 0xFF) << n;
    }
    EXPECT_FLOAT_EQ(stage.stagePoint.x, 12);
    EXPECT_FLOAT_EQ(stage.stagePoint.y, -30);
    EXPECT_FLOAT_EQ(stage.stagePoint.z, 4);
    EXPECT_EQ(stage.stageDir.z, 0);
    const float *placed = Of(stage.models[PREGAME_MODEL_STAGE_POINT])->m_position;
    EXPECT_FLOAT_EQ(placed[0], 12);
    EXPECT_FLOAT_EQ(placed[1], -30);

    const CGrLight *key = GrLightGetObject(stage.keyLight);
    EXPECT_NEAR(key->m_position[2], std::sin(0.27830899f), 1e-5f);
    EXPECT_NEAR(key->m_color[2] / key->m_color[0], 70.0f / 80.0f, 1e-4f);  // blue, green, red
    ASSERT_NE(stage.zone, nullptr);
    EXPECT_EQ(GrLightGetObject(stage.zoneLights[0])->m_zone, GrLightGetObject(stage.zoneLights[1])->m_zone);

    PregameStageSetAtmosphere();
    uint32_t color = 0;
    float fog[2], haze[2];
    GrDeviceGetFog(nullptr, &color, fog, haze);
    EXPECT_EQ(color, PREGAME_CLEAR_COLOR);
    EXPECT_EQ(fog[0], 1190.0f);
    EXPECT_EQ(fog[1], 13503.0f);
    EXPECT_EQ(haze[0], 4999.0f);
    EXPECT_EQ(haze[1], 5000.0f);

    PregameStageDestroy(&stage);
    EXPECT_EQ(ModelGetMaterialVariant(), 0u);
    EXPECT_EQ(ModelGetLiveCount(), 0u);
    EXPECT_EQ(stage.keyLight, nullptr);
    EXPECT_EQ(stage.zone, nullptr);
}

TEST_F(PregameStageTest, MissingPointsFallBackToTheOriginAndTheDefaultMarker) {
    WriteStage(nullptr);
    PregameStage stage;
    PregameStageInit(&stage, frame);
    PregameStageCreate(&stage);
    EXPECT_EQ(stage.stagePoint.x, 0);
    EXPECT_EQ(stage.stagePoint.y, 0);
    EXPECT_EQ(stage.stagePoint.z, 0);
    EXPECT_EQ(stage.stageDir.x, 0);
    EXPECT_EQ(stage.stageDir.y, 0);

    PregamePlaceMarker(&stage, Character(70, 70, 70, nullptr));
    const CModel *marker = Of(stage.models[PREGAME_MODEL_MARKER]);
    EXPECT_EQ(marker->m_position[0], 0);
    EXPECT_EQ(marker->m_position[1], 0);
    EXPECT_EQ(marker->m_position[2], -60.0f);
    EXPECT_FLOAT_EQ(marker->m_forward[1], 1);

    const MdlExpSkeleton::ActionPoint aim{PREGAME_KEY_CHAR_POINT, {3, 4, -50}};
    CharStageModel *aiming = Character(70, 70, 70, &aim);
    TArray<HGrModel> drawn(8);
    CharStageModelUpdate(aiming, 0, &drawn);  // the points are posed by a drawing update
    PregamePlaceMarker(&stage, aiming);
    EXPECT_FLOAT_EQ(marker->m_position[0], 3);
    EXPECT_FLOAT_EQ(marker->m_position[1], 4);
    EXPECT_FLOAT_EQ(marker->m_position[2], -50);
    PregameStageDestroy(&stage);
}

TEST_F(PregameStageTest, FramingFollowsTheFocusedCharactersHeight) {
    WriteStage(nullptr);
    PregameStage stage;
    PregameStageInit(&stage, frame);
    PregameStageCreate(&stage);
    PregameStageCast cast;
    EXPECT_EQ(stage.camera.offset.target[0], -50.0f);
    EXPECT_EQ(stage.camera.offset.target[1], 75.0f);

    // Nothing measured yet: framed as 70 units tall, centred.
    CharStageModel *unmeasured = Character(180, 0, 0, nullptr);
    cast.selected = unmeasured;
    ASSERT_TRUE(PregameSetCameraMode(&stage, 3, cast));
    EXPECT_EQ(stage.camera.charHeight, 70.0f);
    EXPECT_EQ(stage.camera.offset.target[0], 0);
    EXPECT_EQ(stage.camera.offset.target[1], 35.0f);
    // Feet and head fall symmetrically about the screen's middle.
    float span[2];
    PregameGetCreationSpan(&stage, Character(0, 0.001f, 70, nullptr), span);
    EXPECT_NEAR(span[0], -span[1], 0.02f);
    EXPECT_GT(span[1], 0.3f);
    EXPECT_LT(span[1], 1.0f);

    // Taller than the screen holds: the head stays in view.
    CharStageModel *tall = Character(300, 290, 300, nullptr);
    cast.selected = tall;
    PregameUpdateCameraTargets(&stage, cast, false);
    EXPECT_EQ(stage.camera.charHeight, 300.0f);
    EXPECT_GT(stage.camera.offset.target[1], 150.0f);
    // The head just inside the top edge, the feet below the bottom.
    PregameGetCreationSpan(&stage, Character(0, 0.001f, 300, nullptr), span);
    EXPECT_GT(span[1], 0.8f);
    EXPECT_LT(span[1], 1.0f);
    EXPECT_LT(span[0], -1.0f);

    // Without a selection the creation model is framed.
    cast.selected = nullptr;
    cast.creation = Character(60, 55, 60, nullptr);
    PregameUpdateCameraTargets(&stage, cast, false);
    EXPECT_EQ(stage.camera.offset.target[1], 30.0f);

    // Back to the login view.
    ASSERT_TRUE(PregameSetCameraMode(&stage, 0, cast));
    EXPECT_EQ(stage.camera.offset.target[0], -50.0f);
    EXPECT_FALSE(PregameSetCameraMode(&stage, 9, cast));
    EXPECT_EQ(stage.camera.mode, 0u);
    PregameStageDestroy(&stage);
}

TEST_F(PregameStageTest, FrameRefitsOnAHeightChangeAndGlides) {
    WriteStage(nullptr);
    PregameStage stage;
    PregameStageInit(&stage, frame);
    PregameStageCreate(&stage);
    const MdlExpSkeleton::ActionPoint aim{PREGAME_KEY_CHAR_POINT, {1, 2, -40}};
    CharStageModel *c = Character(70, 68, 70, &aim);
    CharStageModel *slots[2] = {c, nullptr};
    PregameStageCast cast{slots, 2, c, nullptr};
    ASSERT_TRUE(PregameSetCameraMode(&stage, 3, cast));
    PregameFrame(&stage, 0.1f, cast);
    EXPECT_EQ(Of(stage.models[PREGAME_MODEL_MARKER])->m_position[2], 0);  // no change: not placed

    // Growing by less than a unit is ignored; by more refits.
    CharStageModelTempSetHeights(c, 70.9f, 68, 70);
    PregameFrame(&stage, 0.1f, cast);
    EXPECT_EQ(stage.camera.charHeight, 70.0f);
    CharStageModelTempSetHeights(c, 240, 230, 240);
    PregameFrame(&stage, 0.1f, cast);
    EXPECT_EQ(stage.camera.charHeight, 240.0f);
    EXPECT_FLOAT_EQ(Of(stage.models[PREGAME_MODEL_MARKER])->m_position[2], -40);

    // The stage point takes the creation model's scale.
    CharStageModel *made = Character(70, 68, 70, nullptr);
    ModelSetScale(CharStageModelTempGetModel(made), 1.5f);
    cast.creation = made;
    PregameFrame(&stage, 0, cast);
    EXPECT_EQ(ModelGetScale(stage.models[PREGAME_MODEL_STAGE_POINT]), 1.5f);

    // The glide moves the current values towards the targets.
    const float before = stage.camera.offset.current[1];
    PregameFrame(&stage, 0.5f, cast);
    EXPECT_GT(stage.camera.offset.current[1], before);
    EXPECT_EQ(stage.listA.Count(), 0u);
    PregameStageDestroy(&stage);
}

TEST_F(PregameStageTest, DrawTurnsTheWindAndRendersTheStage) {
    WriteStage(nullptr);
    PregameStage stage;
    PregameStageInit(&stage, frame);
    PregameStageCreate(&stage);
    CharStageModel *c = Character(70, 68, 70, nullptr);
    CharStageModel *slots[1] = {c};
    PregameStageCast cast{slots, 1, c, nullptr};
    ASSERT_TRUE(PregameSetCameraMode(&stage, 3, cast));
    const uint32_t levels[3] = {GrTransformGetPushLevel(0), GrTransformGetPushLevel(1), GrTransformGetPushLevel(2)};
    PregameFrame(&stage, 0.25f, cast);
    PregameStageDraw(&stage, 0.25f, cast);
    EXPECT_FLOAT_EQ(stage.windTime, 0.25f);
    const MathVec3 wind = PregameWindAt(0.25f);
    EXPECT_FLOAT_EQ(ModelGetWind()[0], wind.x);
    EXPECT_FLOAT_EQ(ModelGetWind()[1], wind.y);
    // No post-processing target: the reflective model stays out. One floor
    // is drawn, as the device's capabilities choose.
    EXPECT_EQ(stage.reflection, nullptr);
    const auto drawn = [&](uint32_t n) { return ModelIsPosed(stage.models[n]) != 0; };
    EXPECT_FALSE(drawn(PREGAME_MODEL_REFLECTIVE));
    const bool shaded = (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & 0x10000) &&
                        GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_LEVEL) > 1;
    EXPECT_EQ(drawn(PREGAME_MODEL_FLOOR_SHADED), shaded);
    EXPECT_EQ(drawn(PREGAME_MODEL_FLOOR_PLAIN), !shaded);
    for (uint32_t n : {PREGAME_MODEL_SET, PREGAME_MODEL_EXTRA_A, PREGAME_MODEL_EXTRA_B, PREGAME_MODEL_SKY,
                       PREGAME_MODEL_MARKER, PREGAME_MODEL_STAGE_POINT})
        EXPECT_TRUE(drawn(n)) << n;
    EXPECT_EQ(stage.listA.Count(), 0u);
    EXPECT_EQ(stage.listB.Count(), 0u);
    for (uint32_t t = 0; t < 3; ++t)
        EXPECT_EQ(GrTransformGetPushLevel(t), levels[t]) << "stack " << t;
    // The eye is the current orbit's.
    MathVec3 eye, at;
    PregameCameraCompute(stage.camera, stage.stagePoint, false, &eye, &at);
    EXPECT_EQ(stage.eye.x, eye.x);
    EXPECT_EQ(stage.eye.z, eye.z);
    PregameStageDestroy(&stage);
}

}  // namespace
