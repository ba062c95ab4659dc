/*
 * Runs the stage on a recording graphics device, with small models written into a temporary
 * archive, and checks its state through engine internals. The fixture brings up the device,
 * composite data and a sized frame, and helpers supply scenery and characters. Each test writes
 * the scenery first, then initialises, creates and finally destroys its own stage. TearDown
 * releases the characters and expects no live models, so a test that leaves its stage undestroyed
 * fails there.
 */
#include "ui/uipregamestage.h"

#include <cmath>

#include "base/os/exe/exefileq.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "composite/data/cpsdata.h"
#include "composite/testsupport/cpstestparts.h"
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
#include "ui/char/testsupport/uicharstagetest.h"

namespace {

constexpr uint32_t CHAR_FILE_ID = 0x5001;

// Owns what the tests share: device, archive, composite world, frame and a reference to every
// character made. Several engine settings it changes are global, so TearDown has to put them back
// for the next test.
class PregameStageTest : public CtlTest {
protected:
    void SetUp() override {
        // The archive opens first, because the composite data and all models are read from it.
        files.Open("kspregamestage");
        CtlTest::SetUp();
        DdiRecReset();
        GrDeviceSetDriverProc(nullptr);
        GrTransformResetAll();
        // Fixed clocks keep real time out of the results; the tests advance time only through the
        // seconds they pass.
        GrDeviceSetClock([] { return uint64_t(1); });
        GrPerfSetClock([] { return uint32_t(1); });
        TimeSetContext(1, 1);
        device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
        ASSERT_NE(device, nullptr);
        // The tests write different content under the same file ids, so a file from a closed model
        // must not be kept and served again.
        ModelSetKeepUnusedFiles(0);
        world = CpsTestPutWorld();
        ASSERT_TRUE(CompositeDataLoad(world.dataFileId));
        // The composites' blended textures are never finished on the
        // recording device; capture mode takes materials as ready.
        ModelSetCaptureMode(true);
        // The frame needs a real size: without one the projection gives no rays and the framing
        // tests would measure a span of 0.
        frame = Make(FrameDefProc, 0, {0, 0, 400, 300});
        Update();
    }
    void TearDown() override {
        // Characters hold models, so their references go before the live count is checked.
        for (CharStageModel *m : chars)
            m->DecRef();
        ModelSetCaptureMode(false);
        CtlTest::TearDown();
        CompositeDataFree();
        // Catches a leaked model, and has to run before ModelShutdown while the count still
        // reflects what the test left behind.
        EXPECT_EQ(ModelGetLiveCount(), 0u);
        ModelShutdown();
        ExeFileTaskDrain();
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
        // Writes a file for each stage model, since PregameStageCreate loads all of them whatever
        // the test looks at.
        for (const PregameStageModelDef &def : PREGAME_STAGE_MODEL_DEFS) {
            MdlExpSkeleton s;
            if (point && def.fileId == PREGAME_STAGE_MODEL_DEFS[PREGAME_MODEL_SET].fileId)
                WithPoint(&s, *point);
            MdlTestPutModel(def.fileId, MdlTestModelFile(MdlTestQuadGeometry(), s, {u"t"}));
        }
    }
    // Takes a reference that TearDown drops, so tests can use the plain pointer to the end without
    // releasing it.
    CharStageModel *Held(CharStageModel *m) {
        m->IncRef();
        chars.push_back(m);
        return m;
    }
    // A character whose body is not built yet: a plain model (carrying the
    // point when one is given) and no composite, so it measures 0.
    CharStageModel *Unbuilt(const MdlExpSkeleton::ActionPoint *point) {
        MdlExpSkeleton s;
        if (point)
            WithPoint(&s, *point);
        // The list's size makes each file id distinct: the first character gets 0x5001, and one
        // made after it 0x5002. It is read before Held adds the new character.
        const std::u16string path = MdlTestPutModel(CHAR_FILE_ID + uint32_t(chars.size()),
                                                    MdlTestModelFile(MdlTestQuadGeometry(), s, {u"t"}));
        static const float s_origin[3] = {0, 0, 0};
        CharStageModel *m = Held(CharStageModelCreate());
        // Setting the model directly bypasses the composite, which is what leaves this character
        // without a measured height.
        m->m_model = ModelCreateEx(path.c_str(), s_origin, MODEL_CREATE_NO_FADE_IN | MODEL_CREATE_NO_SOUNDS, nullptr);
        return m;
    }
    // A character of the test world, built and updated so that it measures.
    CharStageModel *Dressed(int32_t size = 0) {
        // The size goes into the appearance, which lets tests make shorter and taller characters,
        // such as -8 and 7.
        CharStageModel *m = Held(CharStageModelCreate());
        CharStageTestDress(m, CharStageTestAppearance(0, size));
        return m;
    }
    // Measures in the same way as the stage does, so expected values come from the character and
    // not from constants. Without an array from the caller, the variant heights go into a local
    // one and are dropped.
    static float HeightOf(CharStageModel *m, float heights[2] = nullptr) {
        float variants[2], height = 0;
        CharStageModelMeasure(m, heights ? heights : variants, &height);
        return height;
    }
    // The root bone carries the point (one point: count 1 in the bone flags).
    static void WithPoint(MdlExpSkeleton *s, const MdlExpSkeleton::ActionPoint &point) {
        s->actionPoints = {point};
        s->bones[0].flags = 1 << 8;
    }
    static const CModel *Of(HModel h) { return MODEL_FROM_HANDLE(h); }
    HGrDevice device = nullptr;
    CRtlTestArchive files;
    CpsTestWorld world;
    FrameId frame = 0;
    std::vector<CharStageModel *> chars;
};

// Follows one stage through its whole life with a point away from the origin, so that a position
// left at its default cannot pass for the right one.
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
        // Compares only the low eight bits, which hold all the flags the table sets, so other bits
        // in the model's state do not matter.
        EXPECT_EQ(Of(stage.models[n])->m_flags & 0xFF, PREGAME_STAGE_MODEL_DEFS[n].flags & 0xFF) << n;
    }
    EXPECT_FLOAT_EQ(stage.stagePoint.x, 12);
    EXPECT_FLOAT_EQ(stage.stagePoint.y, -30);
    EXPECT_FLOAT_EQ(stage.stagePoint.z, 4);
    // FirstPoint flattens directions onto the floor, so z must be exactly 0.
    EXPECT_EQ(stage.stageDir.z, 0);
    const float *placed = Of(stage.models[PREGAME_MODEL_STAGE_POINT])->m_position;
    EXPECT_FLOAT_EQ(placed[0], 12);
    EXPECT_FLOAT_EQ(placed[1], -30);

    const CGrLight *key = GrLightGetObject(stage.keyLight);
    // A directional light keeps its direction in the position field; z is the sine of the
    // elevation, about 0.275.
    EXPECT_NEAR(key->m_position[2], std::sin(0.27830899f), 1e-5f);
    // A ratio is compared because the intensity scales all channels alike and cancels out: red 70
    // over blue 80 is 0.875.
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

// Covers both uses of FirstPoint without a point, then gives a character one to show that the
// marker leaves its default.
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

    PregamePlaceMarker(&stage, Unbuilt(nullptr));
    // Read again after the second placement; the pointer stays good because the model lives until
    // the stage is destroyed.
    const CModel *marker = Of(stage.models[PREGAME_MODEL_MARKER]);
    EXPECT_EQ(marker->m_position[0], 0);
    EXPECT_EQ(marker->m_position[1], 0);
    EXPECT_EQ(marker->m_position[2], -60.0f);
    EXPECT_FLOAT_EQ(marker->m_forward[1], 1);

    // Differs from the default (0, 0, -60) in every coordinate, so each check below proves that
    // the point was used.
    const MdlExpSkeleton::ActionPoint aim{PREGAME_KEY_CHAR_POINT, {3, 4, -50}};
    CharStageModel *aiming = Unbuilt(&aim);
    TArray<HGrModel> drawn(8);
    CharStageModelUpdate(aiming, 0, &drawn);  // the points are posed by a drawing update
    PregamePlaceMarker(&stage, aiming);
    EXPECT_FLOAT_EQ(marker->m_position[0], 3);
    EXPECT_FLOAT_EQ(marker->m_position[1], 4);
    EXPECT_FLOAT_EQ(marker->m_position[2], -50);
    PregameStageDestroy(&stage);
}

// Takes the camera targets through each case in turn: login view, unmeasured, fitting, too tall,
// creation only, and back. The stage point is the origin throughout, so the heights need no shift.
TEST_F(PregameStageTest, FramingFollowsTheFocusedCharactersHeight) {
    WriteStage(nullptr);
    PregameStage stage;
    PregameStageInit(&stage, frame);
    PregameStageCreate(&stage);
    PregameStageCast cast;
    // Init alone must already give the mode 0 offset, before any call to
    // PregameUpdateCameraTargets.
    EXPECT_EQ(stage.camera.offset.target[0], -50.0f);
    EXPECT_EQ(stage.camera.offset.target[1], 75.0f);

    // Nothing measured yet: framed as 70 units tall, centred.
    cast.selected = Unbuilt(nullptr);
    ASSERT_TRUE(PregameSetCameraMode(&stage, 3, cast));
    EXPECT_EQ(stage.camera.charHeight, 70.0f);
    EXPECT_EQ(stage.camera.variantHeights[0], 70.0f);
    EXPECT_EQ(stage.camera.variantHeights[1], 70.0f);
    EXPECT_EQ(stage.camera.offset.target[0], 0);
    // Half of the assumed 70 units.
    EXPECT_EQ(stage.camera.offset.target[1], 35.0f);
    // Starts at 1 so that the zeros below show the function wrote its output even without measured
    // heights.
    float span[2] = {1, 1};
    PregameGetCreationSpan(&stage, cast.selected, span);
    EXPECT_EQ(span[0], 0);
    EXPECT_EQ(span[1], 0);

    // A built character is framed by its measure: centred while it fits,
    // its smallest and largest body sizes inside the screen.
    CharStageModel *dressed = Dressed();
    float heights[2];
    const float height = HeightOf(dressed, heights);
    ASSERT_GT(heights[0], 0);
    cast.selected = dressed;
    // Passing false skips the composite update, which is not needed here because Dressed has
    // already built the body.
    PregameUpdateCameraTargets(&stage, cast, false);
    EXPECT_EQ(stage.camera.charHeight, height);
    EXPECT_EQ(stage.camera.variantHeights[0], heights[0]);
    EXPECT_EQ(stage.camera.variantHeights[1], heights[1]);
    EXPECT_EQ(stage.camera.offset.target[1], height / 2);
    PregameGetCreationSpan(&stage, dressed, span);
    // Strictly ordered and inside -1 to 1, so the two body sizes are told apart and both are on
    // screen.
    EXPECT_LT(span[0], span[1]);
    EXPECT_GT(span[0], -1.0f);
    EXPECT_LT(span[1], 1.0f);

    // Taller than the screen holds: the head stays in view.
    CharStageModel *tall = Dressed();
    ModelSetScale(tall->m_model, 8.0f);
    // The new scale shows in the measured height only after an update; the null list means that
    // nothing is collected for drawing.
    CharStageModelUpdate(tall, 0, nullptr);
    const float tallHeight = HeightOf(tall);
    // Makes sure that the character really is far taller than the one that fitted, so the next
    // checks exercise the other branch.
    ASSERT_GT(tallHeight, 4 * height);
    cast.selected = tall;
    PregameUpdateCameraTargets(&stage, cast, false);
    EXPECT_EQ(stage.camera.charHeight, tallHeight);
    // Above the middle but below the top: the view has moved up towards the head without passing
    // it.
    EXPECT_GT(stage.camera.offset.target[1], tallHeight / 2);
    EXPECT_LT(stage.camera.offset.target[1], tallHeight);

    // Without a selection the creation model is framed.
    cast.selected = nullptr;
    // Shorter than the first character, so the lower height checked below cannot be left over from
    // earlier framing.
    cast.creation = Dressed(-8);
    PregameUpdateCameraTargets(&stage, cast, false);
    EXPECT_EQ(stage.camera.offset.target[1], HeightOf(cast.creation) / 2);
    EXPECT_LT(stage.camera.charHeight, height);

    // Back to the login view.
    ASSERT_TRUE(PregameSetCameraMode(&stage, 0, cast));
    EXPECT_EQ(stage.camera.offset.target[0], -50.0f);
    // Mode 9 is refused, and the camera must still be in mode 0 afterwards.
    EXPECT_FALSE(PregameSetCameraMode(&stage, 9, cast));
    EXPECT_EQ(stage.camera.mode, 0u);
    PregameStageDestroy(&stage);
}

// Drives PregameFrame through its height threshold from both sides, then checks the ring's scale
// and the camera glide.
TEST_F(PregameStageTest, FrameRefitsOnAHeightChangeAndGlides) {
    WriteStage(nullptr);
    PregameStage stage;
    PregameStageInit(&stage, frame);
    PregameStageCreate(&stage);
    CharStageModel *c = Dressed();
    // The empty second slot checks that null entries are skipped.
    CharStageModel *slots[2] = {c, nullptr};
    PregameStageCast cast{slots, 2, c, nullptr};
    ASSERT_TRUE(PregameSetCameraMode(&stage, 3, cast));
    const float height = stage.camera.charHeight;
    ASSERT_EQ(height, HeightOf(c));
    PregameFrame(&stage, 0.1f, cast);
    EXPECT_EQ(Of(stage.models[PREGAME_MODEL_MARKER])->m_position[2], 0);  // no change: not placed

    // Growing by less than a unit is ignored; by more refits (and places
    // the marker at the character's aim point).
    ModelSetScale(c->m_model, ModelGetScale(c->m_model) * (1 + 0.5f / height));
    CharStageModelUpdate(c, 0, nullptr);
    // Without a real change in height, the check that the camera ignored it would prove nothing.
    ASSERT_NE(HeightOf(c), height);
    PregameFrame(&stage, 0.1f, cast);
    EXPECT_EQ(stage.camera.charHeight, height);
    CharStageTestDress(c, CharStageTestAppearance(0, 7));
    const float grown = HeightOf(c);
    ASSERT_GT(grown, height + 1);
    TArray<MathVec3> points(4), directions(4);
    // Read before the frame, because PregameFrame places the marker before it updates the
    // characters; these are the points it will see.
    CharStageModelGetActionPoints(c, PREGAME_KEY_CHAR_POINT, &points, &directions);
    ASSERT_GT(points.Count(), 0u);
    // The marker still stands at z = 0, so a point at that height could not show that it was
    // moved.
    ASSERT_NE(points[0].z, 0);
    PregameFrame(&stage, 0.1f, cast);
    EXPECT_EQ(stage.camera.charHeight, grown);
    const CModel *marker = Of(stage.models[PREGAME_MODEL_MARKER]);
    EXPECT_FLOAT_EQ(marker->m_position[0], points[0].x);
    EXPECT_FLOAT_EQ(marker->m_position[1], points[0].y);
    EXPECT_FLOAT_EQ(marker->m_position[2], points[0].z);

    // The stage point takes the creation model's scale.
    CharStageModel *made = Dressed(-8);
    // A scale of 1 could be the ring's own default, so the comparison below needs another value.
    ASSERT_NE(CharStageModelGetScale(made), 1.0f);
    cast.creation = made;
    PregameFrame(&stage, 0, cast);
    EXPECT_EQ(ModelGetScale(stage.models[PREGAME_MODEL_STAGE_POINT]), CharStageModelGetScale(made));

    // The glide moves the current values towards the targets.
    const float before = std::fabs(stage.camera.offset.target[1] - stage.camera.offset.current[1]);
    // There must be distance left to travel, or the check for a smaller gap could not succeed.
    ASSERT_GT(before, 0);
    PregameFrame(&stage, 0.5f, cast);
    EXPECT_LT(std::fabs(stage.camera.offset.target[1] - stage.camera.offset.current[1]), before);
    EXPECT_EQ(stage.listA.Count(), 0u);
    PregameStageDestroy(&stage);
}

// Runs one update and one draw as a real frame would, then checks what was posed and that shared
// state is left as it was found.
TEST_F(PregameStageTest, DrawTurnsTheWindAndRendersTheStage) {
    WriteStage(nullptr);
    PregameStage stage;
    PregameStageInit(&stage, frame);
    PregameStageCreate(&stage);
    CharStageModel *c = Dressed();
    CharStageModel *slots[1] = {c};
    PregameStageCast cast{slots, 1, c, nullptr};
    ASSERT_TRUE(PregameSetCameraMode(&stage, 3, cast));
    // Taken before the frame and compared at the end: an unmatched push or pop on any of the three
    // stacks would change a level.
    const uint32_t levels[3] = {GrTransformGetPushLevel(0), GrTransformGetPushLevel(1), GrTransformGetPushLevel(2)};
    PregameFrame(&stage, 0.25f, cast);
    PregameStageDraw(&stage, 0.25f, cast);
    // Both calls are given 0.25 seconds, yet the total is 0.25, because only the draw advances the
    // wind.
    EXPECT_FLOAT_EQ(stage.windTime, 0.25f);
    const MathVec3 wind = PregameWindAt(0.25f);
    EXPECT_FLOAT_EQ(ModelGetWind()[0], wind.x);
    EXPECT_FLOAT_EQ(ModelGetWind()[1], wind.y);
    // No post-processing target: the reflective model stays out. One floor
    // is drawn, as the device's capabilities choose.
    EXPECT_EQ(stage.reflection, nullptr);
    // A model is posed by an update that draws it, so this tells which models took part.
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
    // Computed again from the current values, as the draw does; target values left over from the
    // mode change would not match during the glide.
    PregameComputeCamera(stage.camera, stage.stagePoint, false, &eye, &at);
    EXPECT_EQ(stage.eye.x, eye.x);
    EXPECT_EQ(stage.eye.z, eye.z);
    PregameStageDestroy(&stage);
}

}  // namespace
