/*
 * Runs gadget views against small generated models, with trigger time moved by hand through
 * TriggerAdvance. The fixture builds three model files and sends five gadget kinds through the
 * client's message table, so views get their data by the normal route. Tests then call the Av
 * entries or the Gadget functions and look at the playing sequence, the trigger codes on the view,
 * the due times, the projectiles and the world's arrival waits. Launch list, drop list and
 * projectiles outlive a single view, so the fixture clears them after each test.
 */
#include "agentview/avgadget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "agentview/avcharaction.h"
#include "agentview/avproj.h"
#include "agentview/avseq.h"
#include "agentview/testsupport/avtestmanager.h"
#include "agentview/testsupport/avtestterrain.h"
#include "agentview/testsupport/avtestview.h"
#include "base/os/exe/exefileq.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/constids.h"
#include "const/constview.h"
#include "const/programmer/constcolor.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/model/mdlint.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlcomptest.h"
#include "engine/model/mdlskel.h"
#include "gadget/cli/gadcliapi.h"

using IAgentView::ActionChar;
using IAgentView::CTrigger;

namespace {

constexpr uint32_t FULL_FILE = 0x7E01;   // every gadget sequence
constexpr uint32_t PLAIN_FILE = 0x7E02;  // one sequence of id 1
constexpr uint32_t BLIT_FILE = 0x7E03;   // a quad drawn with blit texture 2
constexpr uint32_t KIND_FULL = 1, KIND_HALF = 2, KIND_PLAIN = 3, KIND_SELECTABLE = 4, KIND_BLIT = 5;
// Execute moments in seconds, different from each other so that a due time shows which sequence it
// was read from.
constexpr float ACTIVATE_EXECUTE = 0.4f, LAUNCH_EXECUTE = 0.3f;

class AvGadgetTest : public AvCharModelTest {
protected:
    // The base set-up has to run first, as the models and messages below build on it.
    void SetUp() override {
        AvCharModelTest::SetUp();
        AvTestChar full;
        // The pair is a trigger id and its time. Id 1 is GADGET_SEQ_TRIGGER_EXECUTE, the one the
        // views look for.
        AvTestCharSeq activate{GADGET_SEQ_ACTIVATE, 1.0f, {{1, ACTIVATE_EXECUTE}}};
        AvTestCharSeq launch{GADGET_SEQ_LAUNCH, 1.0f, {{1, LAUNCH_EXECUTE}}};
        // The sequence of id 1 comes first and idle third, so a view that fell back to index 0
        // would not pass for one that found its idle sequence.
        full.sequences = {AvTestCharSeq{1, 1.0f, {}}, activate, AvTestCharSeq{GADGET_SEQ_IDLE, 1.0f, {}}, launch};
        full.actionPoints = {{GADGET_POINT_LAUNCH, {0, 0, -50}}};
        PutChar(full, FULL_FILE);
        PutChar(AvTestChar{}, PLAIN_FILE);
        MdlCompPart part;
        // Slot 2 is the one GadgetSetTeamColour tries first.
        part.blitSlot = 2;
        MdlTestPutModel(BLIT_FILE,
                        MdlTestModelFile(MdlCompPartGeometry(part), AvTestCharSkeleton(AvTestChar{}), {part.texture}));
        // Kinds: model file, type word, scale in percent.
        Kind(KIND_FULL, FULL_FILE, 0, 100);
        Kind(KIND_HALF, FULL_FILE, 0, 50);
        Kind(KIND_PLAIN, PLAIN_FILE, 0, 100);
        Kind(KIND_SELECTABLE, PLAIN_FILE, 0x4, 100);
        Kind(KIND_BLIT, BLIT_FILE, 0, 100);
    }
    void TearDown() override {
        // Emptied before the base class tears down what these lists and projectiles rest on.
        GadgetViewFreeLaunchList();
        ItemViewFreeDropList();
        ProjectileShutdown();
        AvCharModelTest::TearDown();
    }
    // Encodes a message of command 266 and hands it to the handler registered for it, so
    // GadgetCliGetKind later finds the kind as if a server had sent it.
    static void Kind(uint32_t kind, uint32_t file, uint32_t type, uint32_t scale) {
        CharTestRecord record = CharTestEncodeRecv(g_gadgetRecvDefs, 266, {kind, file, type, scale, u"Lever"});
        for (const MsgRecvDef &d : g_gadgetRecvDefs)
            if (d.cmds[0] == 266) {
                ASSERT_EQ(d.dispatch(record.data(), nullptr), 1);
            }
    }
    // A gadget view in the manager without an engine agent behind it.
    static CGadgetView *Make(uint32_t agentId, uint32_t kind) {
        // Constructed with agent id 0 and renamed before it is added, because the manager finds
        // views by id and triggers carry the view's id.
        auto *view = new CGadgetView(0, kind);
        view->m_agentId = agentId;
        ManagerAddView(view);
        return view;
    }
    // The id of the sequence the model plays.
    static uint32_t Playing(const CGadgetView *view) {
        // Reads the model's own play state, so the tests see what is really playing and not merely
        // what was requested.
        const MdlSequence *sequence = MODEL_FROM_HANDLE(view->m_model)->m_play.sequence;
        return sequence ? sequence->id : SEQ_NONE;
    }
    // Subtracts in double and narrows only the small difference, so a large clock value does not
    // cost precision.
    static float DueIn(const CTrigger *t) { return float(double(t->m_dueTime) - TriggerGetClock()); }
    static std::vector<uint32_t> Codes(const CGadgetView *view) {
        std::vector<uint32_t> codes;
        for (const CTrigger *t = view->m_triggers.Head(); t; t = view->m_triggers.Next(t))
            codes.push_back(t->m_code);
        return codes;
    }
    // Counts the waits that GadgetQueueRelease places on the world view and that the arrival
    // trigger takes away.
    static uint32_t WorldArrivals() {
        uint32_t n = 0;
        const CCharView *world = CharViewGetWorld();
        for (const ActionChar *a = world->m_actionQueue.Head(); a; a = world->m_actionQueue.Next(a))
            n += a->code == ACTION_ARRIVAL_WAIT;
        return n;
    }
    // Reads the first pixel of the top level, which is enough because the textures compared here
    // have a single colour. Gives 0 if the level has no bits.
    static uint32_t Pixel(HGrTexture t) {
        void *bits = nullptr;
        GrFormat format;
        Coord2u dims;
        GrTextureGetLevel(t, 0, &bits, &format, &dims);
        return bits ? *static_cast<uint32_t *>(bits) : 0;
    }
    static HGrTexture Solid(uint32_t argb) {
        // 4 by 4 pixels make the 16 written below. The texture takes ownership of the bits, so
        // they are not freed here, and it is created as modifiable because GrTextureAdjust changes
        // it.
        ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1, nullptr);
        for (uint32_t i = 0; i < 16; ++i)
            static_cast<uint32_t *>(bits[0])[i] = argb;
        return GrTextureCreate(bits, GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1,
                               GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_TRANSFER_OWNERSHIP);
    }
    // An effect whose record names a model file.
    static uint32_t EffectWithModel() {
        // Effects with an alternative file are passed over, so the file the tests prepare is the
        // one that gets thrown. The fallback 0 may have no model, which is why the flight test
        // checks the record before using it.
        for (uint32_t i = 0; i < CONST_EFFECTS; ++i)
            if (ConstEffectGet(i).modelFileId && !ConstEffectGet(i).modelFileIdAlt)
                return i;
        return 0;
    }
};

TEST_F(AvGadgetTest, ScaleIdleAndTheFilters) {
    CGadgetView *full = Make(20, KIND_FULL);
    CGadgetView *half = Make(21, KIND_HALF);
    EXPECT_EQ(full->m_kind, AV_VIEW_GADGET);
    EXPECT_FLOAT_EQ(full->m_scale, 1.0f);
    EXPECT_FLOAT_EQ(ModelGetScale(full->m_model), 1.0f);
    EXPECT_FLOAT_EQ(half->m_scale, 0.5f);
    EXPECT_FLOAT_EQ(ModelGetScale(half->m_model), 0.5f);
    // The pick cylinders must follow the model's scale, so both values of each are half as large
    // at 50 percent.
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(half->m_cylinder[i][0], 0.5f * full->m_cylinder[i][0]);
        EXPECT_FLOAT_EQ(half->m_cylinder[i][1], 0.5f * full->m_cylinder[i][1]);
    }
    EXPECT_EQ(Playing(full), GADGET_SEQ_IDLE);

    // Without type bits 0x2 or 0x4 no filter takes it; unselectable ones
    // neither, and they lose their target marks.
    EXPECT_FALSE(full->MatchesFilter(0xFFFFFFFF, nullptr));
    CGadgetView *lever = Make(22, KIND_SELECTABLE);
    EXPECT_EQ(AvGadgetGetType(22), 0x4u);
    // Starts at 1 so that the 0 expected below proves the filter wrote it.
    float weight = 1;
    EXPECT_TRUE(lever->MatchesFilter(AV_VIEW_GADGET, &weight));
    EXPECT_EQ(weight, 0.0f);
    EXPECT_FALSE(lever->MatchesFilter(AV_VIEW_ITEM, nullptr));
    // The marks are set by hand, so their absence afterwards is the work of AvGadgetSetFlag20.
    lever->m_viewFlags |= AV_VIEW_FLAG_TARGET | AV_VIEW_FLAG_AUTO_TARGET;
    AvGadgetSetFlag20(22, true);
    EXPECT_FALSE(lever->MatchesFilter(AV_VIEW_GADGET, nullptr));
    EXPECT_FALSE(lever->m_viewFlags & (AV_VIEW_FLAG_TARGET | AV_VIEW_FLAG_AUTO_TARGET));
    AvGadgetSetFlag20(22, false);
    EXPECT_TRUE(lever->MatchesFilter(AV_VIEW_GADGET, nullptr));

    AvHighlightInfo info{};
    lever->GetHighlightInfo(true, &info);
    EXPECT_EQ(info.colour, 0xFF00FF00u);
    EXPECT_EQ(info.ringArt, 1u);
    lever->GetHighlightInfo(false, &info);
    EXPECT_EQ(info.colour, 0x6000FF00u);
    AvGadgetDestroy(22);
    EXPECT_EQ(ManagerFindAgent(22), nullptr);
}

// The items announced for a gadget stay hidden until its activation reaches
// its execute moment; a model without the activation plays nothing and
// still activates at once.
TEST_F(AvGadgetTest, ActivationDropsTheAnnouncedItems) {
    CGadgetView *gadget = Make(20, KIND_FULL);
    CGadgetView *plain = Make(21, KIND_PLAIN);
    // The owner of item 301. It is never activated, so its item has to stay hidden throughout.
    Make(22, KIND_PLAIN);
    CItemView *mine = AvTestManager::AddItem(300, 0, false);
    CItemView *other = AvTestManager::AddItem(301, 0, false);
    GadgetAddLaunch(300, 20);
    GadgetAddLaunch(301, 22);
    EXPECT_FALSE(mine->MatchesFilter(AV_VIEW_ITEM, nullptr));

    CTrigger *t = GadgetPlayActivate(gadget, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Playing(gadget), GADGET_SEQ_ACTIVATE);
    EXPECT_NEAR(DueIn(t), ACTIVATE_EXECUTE, 1e-4f);
    EXPECT_TRUE(gadget->m_viewFlags & GADGET_FLAG_ACTIVATING);
    // Stops at 0.39 s, just short of the execute moment at 0.4 s. The next step reaches 0.41 s and
    // passes it.
    TriggerAdvance(ACTIVATE_EXECUTE - 0.01f);
    EXPECT_FALSE(mine->m_viewFlags & ITEM_VIEW_FLAG_SHOWN);
    TriggerAdvance(0.02f);
    EXPECT_TRUE(mine->m_viewFlags & ITEM_VIEW_FLAG_SHOWN);
    EXPECT_TRUE(mine->MatchesFilter(AV_VIEW_ITEM, nullptr));
    EXPECT_FALSE(other->m_viewFlags & ITEM_VIEW_FLAG_SHOWN);
    // Only the entry of item 301 is left: the activation removed its own and kept that of the
    // other gadget.
    EXPECT_EQ(GadgetViewLaunchCount(), 1u);

    // Remembered because this model has no activation sequence and must go on playing the same
    // one.
    const uint32_t before = Playing(plain);
    CTrigger *at = GadgetPlayActivate(plain, 0);
    ASSERT_NE(at, nullptr);
    EXPECT_NEAR(DueIn(at), 0.0f, 1e-4f);
    EXPECT_EQ(Playing(plain), before);
    EXPECT_TRUE(plain->m_viewFlags & GADGET_FLAG_ACTIVATING);
    // Idle: the idle sequence, else the model's first.
    AvGadgetSetOff(21, 0);
    EXPECT_FALSE(plain->m_viewFlags & GADGET_FLAG_ACTIVATING);
    EXPECT_EQ(Playing(plain), 1u);
    AvGadgetSetOff(20, 0);
    EXPECT_EQ(Playing(gadget), GADGET_SEQ_IDLE);
    // Gives the plain gadget's trigger, due at once, its turn before the test ends.
    TriggerAdvance(0);
}

TEST_F(AvGadgetTest, LaunchWaitsForItsExecuteMomentOrSaysWhatIsMissing) {
    CGadgetView *gadget = Make(20, KIND_FULL);
    AvGadgetActivate(20);
    EXPECT_EQ(Playing(gadget), GADGET_SEQ_LAUNCH);
    ASSERT_EQ(Codes(gadget), std::vector<uint32_t>{GADGET_TRIGGER_EFFECT});
    EXPECT_NEAR(DueIn(gadget->m_triggers.Head()), LAUNCH_EXECUTE, 1e-4f);
    // The launch's trigger fires with no action bound, so it leaves no projectile and no arrival
    // trigger.
    TriggerAdvance(LAUNCH_EXECUTE + 0.01f);  // nothing to throw: nothing thrown
    EXPECT_TRUE(Codes(gadget).empty());
    EXPECT_EQ(ProjectileGetCount(), 0u);

    CGadgetView *plain = Make(21, KIND_PLAIN);
    AvGadgetActivate(21);
    EXPECT_TRUE(Logged(u"Gadget lacks launch animation"));
    // The fallback is index 0, which in this file is the sequence of id 1.
    EXPECT_EQ(Playing(plain), 1u);
    EXPECT_EQ(Codes(plain), std::vector<uint32_t>{GADGET_TRIGGER_EFFECT});
    EXPECT_NEAR(DueIn(plain->m_triggers.Head()), 0.0f, 1e-4f);
    AvGadgetActivate(99);  // no view: nothing
}

// An effect flies from the launch point to the ground under its target;
// its release waits for the flight and then frees the world's arrival.
TEST_F(AvGadgetTest, EffectsFlyAndTheirReleaseWaitsForTheFlight) {
    CGadgetView *gadget = Make(20, KIND_FULL);
    const uint32_t effect = EffectWithModel();
    ASSERT_NE(ConstEffectGet(effect).modelFileId, 0u);
    // Projectiles fly once their model file is read, over built terrain.
    const std::u16string shotPath = AvTestPutChar(ConstEffectGet(effect).modelFileId, AvTestChar{});
    // File reads finish in the background queue, so it is drained until the model reports itself
    // loaded.
    while (!ModelPreload(shotPath.c_str()))
        ExeFileTaskDrain();
    AvTestOpenTerrain(500, 600);
    AvGadgetActivate(20);
    AvGadgetQueueEffect(20, MapPoint{500, 600, 0}, 1.5f, effect, 9);
    // One trigger and not two: s_FindOrCreate found the launch's own and bound the effect to it.
    EXPECT_EQ(Codes(gadget), std::vector<uint32_t>{GADGET_TRIGGER_EFFECT});  // joins the launch
    TriggerAdvance(LAUNCH_EXECUTE + 0.01f);
    MathVec3 from;
    gadget->GetPointOnModel(GADGET_POINT_LAUNCH, &from);
    float ground = 0;
    MathVec3 normal;
    // The height probe of 5 matches the view's, so both sides ask the terrain the same question.
    MapQueryAltitude(MapPoint{500, 600, 0}, 5, &ground, &normal);
    ASSERT_EQ(ProjectileGetCount(), 1u);
    const AvProjectile *shot = ProjectileGetFirst();
    EXPECT_EQ((std::vector<float>(shot->start, shot->start + 3)), (std::vector<float>{from.x, from.y, from.z}));
    EXPECT_EQ((std::vector<float>(shot->end, shot->end + 3)), (std::vector<float>{500, 600, ground}));
    EXPECT_FLOAT_EQ(shot->seconds, 1.5f);
    EXPECT_EQ(shot->flags, 0u);
    ASSERT_EQ(Codes(gadget), std::vector<uint32_t>{GADGET_TRIGGER_ARRIVAL});
    // The 1.5 s count from the throw and not from the moment the effect was queued.
    EXPECT_NEAR(DueIn(gadget->m_triggers.Head()), 1.5f, 1e-3f);

    AvGadgetQueueRelease(20, 77, 3);
    EXPECT_EQ(Codes(gadget), std::vector<uint32_t>{GADGET_TRIGGER_ARRIVAL});  // waits on the flight
    EXPECT_EQ(WorldArrivals(), 1u);
    // 1.0 s into a flight of 1.5 s the wait still holds. Another 0.6 s makes 1.6 s and ends it.
    TriggerAdvance(1.0f);
    EXPECT_EQ(WorldArrivals(), 1u);
    TriggerAdvance(0.6f);
    EXPECT_EQ(WorldArrivals(), 0u);
    EXPECT_TRUE(gadget->m_actions.Empty());
    EXPECT_TRUE(Codes(gadget).empty());

    // Server values the queue cannot hold are refused with a log line.
    AvGadgetQueueEffect(20, MapPoint{0, 0, 0}, 1.0f, CONST_EFFECTS, 9);
    EXPECT_TRUE(Logged(u"gadget effect"));
    EXPECT_TRUE(gadget->m_actions.Empty());
    // NaN is replaced by 0 and the effect stays queued. With no launch waiting, its trigger is due
    // at once.
    AvGadgetQueueEffect(20, MapPoint{0, 0, 0}, std::nanf(""), effect, 9);
    EXPECT_TRUE(Logged(u"arrives at once"));
    ASSERT_FALSE(gadget->m_actions.Empty());
    EXPECT_NEAR(DueIn(gadget->m_triggers.Head()), 0.0f, 1e-4f);
    // The first step fires the effect, which creates an arrival trigger for a flight of 0 s. The
    // second gives that one its turn.
    TriggerAdvance(0);
    TriggerAdvance(0);
    EXPECT_TRUE(gadget->m_actions.Empty());
}

// A flush throws what waits for its moment and releases what waits for a
// flight, at once; the activation's own trigger is not the gadget's.
TEST_F(AvGadgetTest, FlushRunsTheEffectsAndReleasesAtOnce) {
    CGadgetView *gadget = Make(20, KIND_FULL);
    const uint32_t effect = EffectWithModel();
    AvGadgetActivate(20);
    AvGadgetQueueEffect(20, MapPoint{500, 600, 0}, 1.5f, effect, 9);
    // Nothing has been thrown yet, so the release finds no flight to join and gets an arrival
    // trigger of its own behind the launch's.
    AvGadgetQueueRelease(20, 77, 3);
    EXPECT_EQ(Codes(gadget), (std::vector<uint32_t>{GADGET_TRIGGER_EFFECT, GADGET_TRIGGER_ARRIVAL}));
    EXPECT_EQ(WorldArrivals(), 1u);
    gadget->FlushActions();
    EXPECT_EQ(WorldArrivals(), 0u);
    EXPECT_TRUE(gadget->m_actions.Empty());
    EXPECT_TRUE(Codes(gadget).empty());
    // Firing the effect during the flush makes one more arrival trigger, due in 1.5 s. The count
    // of 0 shows that it was cancelled too.
    EXPECT_EQ(TriggerGetQueuedCount(), 0u);

    // Whatever a destroyed gadget still waited for goes with it.
    AvGadgetQueueEffect(20, MapPoint{500, 600, 0}, 1.5f, effect, 9);
    AvGadgetDestroy(20);
    EXPECT_EQ(TriggerGetQueuedCount(), 0u);
}

// The team colour goes into blit texture 2: reset to the file's image, then
// adjusted by the colour's record; colour 0 leaves the file's image.
TEST_F(AvGadgetTest, TeamColourAdjustsTheBlitTexture) {
    CGadgetView *view = Make(20, KIND_BLIT);
    CModel *m = MODEL_FROM_HANDLE(view->m_model);
    ASSERT_NE(m->blitTexs[2], nullptr);
    // The file's image red, the instance's blue.
    constexpr uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu;
    // Replaces the image that a reset returns to, closing the old texture first because the slot
    // is overwritten.
    GrTextureClose(m->m_geom->m_slotTexs[2]);
    m->m_geom->m_slotTexs[2] = Solid(red);
    HGrTexture instance = Solid(blue);
    // With blue on the instance, red can only show up again through the reset.
    ModelSetBlitTexture(view->m_model, 2, instance);
    GrTextureClose(instance);
    AvGadgetSetTeamColor(20, 0);
    GrTextureUpdateFrame();
    EXPECT_EQ(Pixel(m->blitTexs[2]), red);

    // Blue once more, so a colour applied without the reset would start from the wrong image and
    // miss the reference.
    ModelSetBlitTexture(view->m_model, 2, instance = Solid(blue));
    GrTextureClose(instance);
    AvGadgetSetTeamColor(20, 3);
    GrTextureUpdateFrame();
    HGrTexture reference = Solid(red);
    const float *v = ConstColorGetTeamColorInfo(3).shift;
    // The modification limit is lifted so that the reference is adjusted right here, and put back
    // for whatever runs next.
    GrTextureLimitModifications(false);
    GrTextureAdjust(reference, v[0], v[1], v[2], v[3], v[4]);
    GrTextureLimitModifications(true);
    // Makes sure colour 3 changes red at all. Otherwise the comparison below would also pass if
    // nothing had been adjusted.
    EXPECT_NE(Pixel(m->blitTexs[2]), red);
    EXPECT_EQ(Pixel(m->blitTexs[2]), Pixel(reference));
    GrTextureClose(reference);
}

}  // namespace
