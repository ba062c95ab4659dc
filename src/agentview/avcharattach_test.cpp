#include "agentview/avcharattach.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>

#include "agentview/avapi.h"
#include "agentview/avchartrigger.h"
#include "agentview/avmanager.h"
#include "agentview/avtrigger.h"
#include "agentview/testsupport/avtestchar.h"
#include "agentview/testsupport/avtestghost.h"
#include "agentview/testsupport/avtestmanager.h"
#include "agentview/testsupport/avtestlook.h"
#include "base/os/exe/testsupport/exefakeclock.h"
#include "base/rtl/rtlfile.h"
#include "engine/gr/grcloud.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlint.h"
#include "engine/model/mdlskel.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlcomptest.h"
#include "engine/sound/sndint.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/testsupport/sndtestdata.h"

namespace {

// Model reads the test holds back: such files are still loading.
std::set<uint32_t> s_held;
HFile s_Open(uint32_t id) {
    return FileOpenInArchive(nullptr, id, MDL_STREAM_EXPANDED, FILE_OPEN_READ, nullptr);
}
bool s_Ready(uint32_t id, HFile) {
    return !s_held.count(id);
}
const ModelPreloadReads s_reads{s_Open, s_Ready};

constexpr uint32_t EFFECT_FILE = 0x7410;
constexpr uint32_t LOADING_FILE = 0x7411;
constexpr uint32_t AURA_FILE = 0x7412;
constexpr uint32_t OTHER_AGENT = 21;
// The action points every fixture model has (CpsClassTest::PutModel).
constexpr uint32_t POINT_HAND_B = 0x0932B878;
constexpr uint32_t POINT_HAND_A = 0x5F19EA9B;
constexpr uint32_t POINT_HEAD = 0x00009A20;

class AvCharAttachTest : public AvLookTest {
protected:
    void SetUp() override {
        AvLookTest::SetUp();
        s_held.clear();
        ModelPreloadSetReads(&s_reads);
    }
    void TearDown() override {
        delete m_view;
        m_view = nullptr;
        GhostShutdown();
        PendingGhostPoolShutdown();
        CharViewDestroyDancePartners();
        CharViewFreeCarriedItemList();
        LinkObjectPoolShutdown();
        ModelPreloadShutdown();
        ModelPreloadSetReads(nullptr);
        AvLookTest::TearDown();
    }
    static void PutEffect(uint32_t fileId, uint32_t attachKey, uint32_t classFlags = 0, float radius = 10) {
        AvTestPutEffect(fileId, attachKey, classFlags, radius);
    }
    static uint32_t FileOf(HModel model) {
        char16_t name[64] = {};
        ModelGetFileName(model, 64, name);
        return ExtractArchiveFileId(name, nullptr);
    }
    // How many models hang at the action point of the view's model.
    uint32_t LinkedAt(uint32_t point) const {
        const CModel *m = MODEL_FROM_HANDLE(m_view->m_model);
        uint32_t count = 0;
        for (uint32_t i = 0; i < m->m_skel->m_actionPointCount && i < m->m_actionPoints.size(); ++i)
            if (MdlRead32(m->m_skel->m_actionPoints + MDL_ACTION_POINT_BYTES * i) == point &&
                m->m_actionPoints[i].links)
                count += uint32_t(m->m_actionPoints[i].links->size());
        return count;
    }
};

TEST(AvCharAttachPointTest, ActionPointsByLinkType) {
    struct Case {
        uint32_t type, index, point;
    } cases[] = {
        {0, 0, 0x5F19EA9B}, {9, 0, 0x5F19EA9B}, {2, 0, 0x9A20},     {3, 0, 0x8EBF},     {4, 0, 0x0932B878},
        {4, 1, 0x5F19EA9B}, {5, 0, 0x0932B878}, {7, 1, 0x5F19EA9B}, {8, 0, 0x0932B878}, {10, 0, 0x2AE38F},
        {1, 0, 0xABCD},     {6, 0, 0xABCD},     {11, 0, 0xABCD},  // the linked file's own key
    };
    for (const Case &c : cases)
        EXPECT_EQ(CharLinkPoint(c.type, c.index, 0xABCD), c.point) << c.type << "/" << c.index;
}

TEST_F(AvCharAttachTest, AttachmentsGoToTheirActionPoints) {
    PutEffect(EFFECT_FILE, POINT_HEAD);
    PutEffect(AURA_FILE, 0);
    CCharView *v = Make();
    ASSERT_TRUE(v->m_model);
    // Two models for an emote prop: the first in hand B, the second in hand A.
    AttachModel(v, 5, 0, EFFECT_FILE, 1.0f, 0);
    // One for a type that uses the file's own key.
    AttachModel(v, 1, 4, EFFECT_FILE, 1.0f, 0);
    // A file without a key, and a point the character's model lacks, fall
    // back to 0x8EBF.
    AttachModel(v, 1, 5, AURA_FILE, 1.0f, 0);
    AttachModel(v, 3, 1, EFFECT_FILE, 1.0f, 0);
    std::vector<std::vector<uint32_t>> points;
    for (auto *o = v->m_linkObjects.Head(); o; o = v->m_linkObjects.Next(o))
        points.push_back({o->linkType, o->point[0], o->point[1], o->model[1] != nullptr});
    EXPECT_EQ(points, (std::vector<std::vector<uint32_t>>{{5, POINT_HAND_B, POINT_HAND_A, 1},
                                                         {1, POINT_HEAD, 0, 0},
                                                         {1, CHAR_POINT_FALLBACK, 0, 0},
                                                         {3, CHAR_POINT_FALLBACK, 0, 0}}));
    EXPECT_EQ(LinkedAt(POINT_HAND_B), 1u);
    EXPECT_EQ(LinkedAt(POINT_HAND_A), 1u);
    EXPECT_EQ(LinkedAt(POINT_HEAD), 1u);

    // Off again: unlinked at the points they were linked at.
    DetachModels(v, 5, 0);
    EXPECT_EQ(LinkedAt(POINT_HAND_B), 0u);
    EXPECT_EQ(LinkedAt(POINT_HAND_A), 0u);
    EXPECT_EQ(CharViewCountAttachments(v, 5, 0), 0u);
    EXPECT_EQ(CharViewCountAttachments(v, 1, 4), 1u);
}

TEST_F(AvCharAttachTest, WhenAnAttachmentIsMade) {
    PutEffect(EFFECT_FILE, POINT_HEAD);
    PutEffect(LOADING_FILE, POINT_HEAD);
    s_held.insert(LOADING_FILE);
    CCharView *v = Make();

    // A file still loading is dropped unless the caller does not wait.
    AttachModel(v, 6, 0, LOADING_FILE, 1.0f, 0);
    EXPECT_EQ(CharViewCountAttachments(v, 6, 0), 0u);
    AttachModel(v, 6, 0, LOADING_FILE, 1.0f, CHAR_ATTACH_WHILE_LOADING);
    EXPECT_EQ(CharViewCountAttachments(v, 6, 0), 1u);

    // Unique: not twice; without the flag a second one is made.
    AttachModel(v, 1, 7, EFFECT_FILE, 1.0f, CHAR_ATTACH_UNIQUE);
    AttachModel(v, 1, 7, EFFECT_FILE, 1.0f, CHAR_ATTACH_UNIQUE);
    EXPECT_EQ(CharViewCountAttachments(v, 1, 7), 1u);
    AttachModel(v, 1, 7, EFFECT_FILE, 1.0f, 0);
    EXPECT_EQ(CharViewCountAttachments(v, 1, 7), 2u);

    // The scale given, unless 0 or 1.
    AttachModel(v, 1, 8, EFFECT_FILE, 2.5f, 0);
    EXPECT_FLOAT_EQ(ModelGetScale(v->m_linkObjects.Tail()->model[0]), 2.5f);
    AttachModel(v, 1, 9, EFFECT_FILE, 0.0f, 0);
    EXPECT_FLOAT_EQ(ModelGetScale(v->m_linkObjects.Tail()->model[0]), 1.0f);
    // A scale the model system cannot take (it comes from model data) is
    // logged and left out.
    for (float bad : {-2.0f, 1e6f, std::numeric_limits<float>::quiet_NaN()}) {
        AttachModel(v, 1, 11, EFFECT_FILE, bad, 0);
        EXPECT_FLOAT_EQ(ModelGetScale(v->m_linkObjects.Tail()->model[0]), 1.0f) << bad;
        EXPECT_TRUE(LoggedLine("out of range, not scaled")) << bad;
    }

    // Nothing while dead.
    v->m_charFlags |= CHAR_FLAG_DEAD;
    AttachModel(v, 1, 10, EFFECT_FILE, 1.0f, CHAR_ATTACH_WHILE_LOADING);
    EXPECT_EQ(CharViewCountAttachments(v, 1, 10), 0u);
}

// A character model file with a scale of its own gives it to its attachments.
TEST_F(AvCharAttachTest, TheCharactersFileScaleReplacesTheGivenOne) {
    PutModel(MODEL_FILE, 72, 1.5f);
    PutEffect(EFFECT_FILE, POINT_HEAD);
    CCharView *v = Make();
    AttachModel(v, 1, 1, EFFECT_FILE, 3.0f, 0);
    ASSERT_EQ(CharViewCountAttachments(v, 1, 1), 1u);
    EXPECT_FLOAT_EQ(ModelGetScale(v->m_linkObjects.Head()->model[0]), 1.5f);
}

TEST_F(AvCharAttachTest, DetachingAllButOneType) {
    PutEffect(EFFECT_FILE, POINT_HEAD);
    CCharView *v = Make();
    for (uint32_t type : {1u, 3u, 6u, 11u})
        AttachModel(v, type, 0, EFFECT_FILE, 1.0f, 0);
    // Death: all but the auras.
    DetachAllBut(v, CHAR_LINK_TYPE_AURA, false);
    EXPECT_EQ(CharViewCountAttachments(v, 1, 0), 1u);
    EXPECT_EQ(CharViewCountAttachments(v, 3, 0) + CharViewCountAttachments(v, 6, 0), 0u);
    EXPECT_EQ(CharViewCountAttachments(v, 11, 0), 0u);
    // A rebuild: all but type 11, at once.
    AttachModel(v, 11, 0, EFFECT_FILE, 1.0f, 0);
    DetachAllBut(v, CHAR_LINK_TYPE_KEEP, true);
    EXPECT_EQ(CharViewCountAttachments(v, 1, 0), 0u);
    EXPECT_EQ(CharViewCountAttachments(v, 11, 0), 1u);
    EXPECT_EQ(LinkedAt(POINT_HEAD), 1u);
    // The view going away takes the kept ones too.
    CharViewFreeAttachments(v);
    EXPECT_TRUE(v->m_linkObjects.Empty());
    EXPECT_EQ(LinkedAt(POINT_HEAD), 0u);
}

// Trigger 21 removes only what was marked as fading; a fresh attachment of
// the same type and key stays.
TEST_F(AvCharAttachTest, FadingAttachmentsStayUntilTheirTrigger) {
    PutEffect(EFFECT_FILE, POINT_HEAD);
    CCharView *v = Make();
    AttachModel(v, 1, 2, EFFECT_FILE, 1.0f, 0);
    AttachModel(v, 1, 2, EFFECT_FILE, 1.0f, 0);
    v->m_linkObjects.Head()->removing = 1;
    DetachModels(v, 1, 2);  // the one already fading is left to its trigger
    EXPECT_EQ(CharViewCountAttachments(v, 1, 2), 1u);
    AttachModel(v, 1, 2, EFFECT_FILE, 1.0f, 0);
    CharViewRemoveDetachedModels(v, 1, 2);
    EXPECT_EQ(CharViewCountAttachments(v, 1, 2), 1u);
    EXPECT_FALSE(v->m_linkObjects.Head()->removing);
}

// An aura whose model still has particles to let die stays, marked as
// being removed, until its trigger 21 falls due.
TEST_F(AvCharAttachTest, AnAuraWithAFadeTimeStaysUntilItsTrigger) {
    PutEffect(AURA_FILE, POINT_HEAD);
    TriggerClockReset();
    ManagerStartupRect(MapRect{0, 0, 30000, 30000});
    CCharView *v = Make();
    ManagerAddView(v);  // triggers reach views through the manager
    AttachModel(v, CHAR_LINK_TYPE_AURA, 4, AURA_FILE, 1.0f, 0);
    ASSERT_EQ(CharViewCountAttachments(v, CHAR_LINK_TYPE_AURA, 4), 1u);
    // A particle cloud with one particle that lives 2 s more.
    CModel *aura = MODEL_FROM_HANDLE(v->m_linkObjects.Head()->model[0]);
    const float zero[3] = {};
    aura->m_clouds.push_back({1, GrCloudCreate(0, 1, zero, zero, 0, GrRange{1, 2}, 0, nullptr, 0)});
    GrCloudParticle particle = {};
    particle.inverseMass = 1;
    particle.lifetime = 2;
    IGrCloudFromHandle(aura->m_clouds[0].cloud)->m_particleArray.Add(particle);

    DetachModels(v, CHAR_LINK_TYPE_AURA, 4);
    ASSERT_EQ(CharViewCountAttachments(v, CHAR_LINK_TYPE_AURA, 4), 1u);
    EXPECT_TRUE(v->m_linkObjects.Head()->removing);
    EXPECT_EQ(LinkedAt(POINT_HEAD), 1u);
    // Asked again meanwhile: the fading one is left to its trigger.
    DetachModels(v, CHAR_LINK_TYPE_AURA, 4);
    TriggerAdvance(1.9f);
    EXPECT_EQ(LinkedAt(POINT_HEAD), 1u);
    TriggerAdvance(0.2f);
    EXPECT_EQ(CharViewCountAttachments(v, CHAR_LINK_TYPE_AURA, 4), 0u);
    EXPECT_EQ(LinkedAt(POINT_HEAD), 0u);
    ManagerDestroyView(v);
    m_view = nullptr;
    ManagerShutdown();
    TriggerShutdown();
    TriggerClockReset();
}

TEST_F(AvCharAttachTest, NpcMarkersByClassFlags) {
    struct Case {
        uint32_t classFlags, choice;
    } cases[] = {{0, 0}, {0x80, 1}, {0x40, 2}, {0xC0, 2}};
    const uint32_t first = 0x0001A3E0;
    for (uint32_t file = first; file < first + 12; ++file)
        PutEffect(file, 0);
    for (const Case &c : cases) {
        delete m_view;
        const uint32_t values[5] = {MODEL_FILE, 0, 0, 0, c.classFlags};
        CharCliMonsterSet(CLASS, values, 1, 1, u"Beast");
        Enter(AGENT, CHAR_CLASS_MONSTER_BASE + CLASS);
        m_view = new CCharView(AGENT, AV_VIEW_CHAR, CHAR_CLASS_MONSTER_BASE + CLASS, 1, 0);
        AddNpcMarker(m_view, 1);
        ASSERT_EQ(CharViewCountAttachments(m_view, 3, 1), 1u) << c.classFlags;
        EXPECT_EQ(FileOf(m_view->m_linkObjects.Head()->model[0]), first + 3 + c.choice) << c.classFlags;
        EXPECT_TRUE(m_view->m_charFlags & CHAR_FLAG_MARKER);
    }
    // Another marker replaces it; the same one is not doubled.
    AddNpcMarker(m_view, 2);
    AddNpcMarker(m_view, 2);
    EXPECT_EQ(CharViewCountAttachments(m_view, 3, 1), 0u);
    EXPECT_EQ(CharViewCountAttachments(m_view, 3, 2), 1u);
    // A marker the table does not know is logged and changes nothing.
    AddNpcMarker(m_view, 77);
    EXPECT_TRUE(LoggedLine("unknown marker 77"));
    EXPECT_EQ(CharViewCountAttachments(m_view, 3, 2), 1u);
    RemoveNpcMarkers(m_view);
    EXPECT_TRUE(m_view->m_linkObjects.Empty());
    EXPECT_FALSE(m_view->m_charFlags & CHAR_FLAG_MARKER);
}

// An effect model whose file is still loading waits in the pending list and
// shows at its requested point once the file is ready.
TEST_F(AvCharAttachTest, EffectModelsWaitForTheirFile) {
    PutEffect(LOADING_FILE, 0);
    s_held.insert(LOADING_FILE);
    const float point[3] = {100, 200, -30};
    AddPointEffectModel(LOADING_FILE, point, 0, 2.0f, 3, GHOST_MODE_POINT);
    EXPECT_EQ(PendingGhostCount(), 1u);
    ProcessPendingGhosts();
    ProcessPendingGhosts();
    EXPECT_EQ(PendingGhostCount(), 1u);
    EXPECT_EQ(GhostGetActiveCount(), 0u);

    // The frame's update realises it once the file is in.
    s_held.clear();
    ManagerStartupRect(MapRect{0, 0, 30000, 30000});
    AvUpdate(0.05f);
    ManagerShutdown();
    EXPECT_EQ(PendingGhostCount(), 0u);
    // At its point, for the 2 s asked (the clock went on by 0.05 s).
    EXPECT_EQ(AvTestGhosts(), std::vector<std::string>{
                                  "0x7411 flags=0x2 source=0 target=0 key=0x0 scale=1.00 ends=1.95 at=100.0,200.0,-30.0"});
    // A loaded file is realised at once.
    AddPointEffectModel(LOADING_FILE, point, 0, 0, 0, GHOST_MODE_POINT);
    EXPECT_EQ(PendingGhostCount(), 0u);
    EXPECT_EQ(GhostGetActiveCount(), 2u);
}

TEST_F(AvCharAttachTest, RealisedAsLinkedOrFreeEffectModels) {
    struct Case {
        const char *name;
        uint32_t key, classFlags, mode, ghostFlags;
        bool follow;
        std::vector<std::string> records;
        uint32_t linkedHead;
    } cases[] = {
        {"linked at its key", POINT_HEAD, 0, 0x1, 0, false, {}, 1},
        // On the agent for their sequence's second.
        {"no link mode", POINT_HEAD, 0, 0, 0x1, false,
         {"0x7422 flags=0x3 source=0 target=0 key=0x0 scale=1.00 ends=1.00 at=0.0,0.0,0.0"}, 0},
        {"no key", 0, 0, 0x1, 0, false,
         {"0x7423 flags=0x2 source=0 target=0 key=0x0 scale=1.00 ends=1.00 at=0.0,0.0,0.0"}, 0},
        {"follows", 0, 0, 0x4, 0, false,
         {"0x7424 flags=0xc2 source=20 target=0 key=0x0 scale=1.00 ends=1.00 at=0.0,0.0,0.0"}, 0},
        {"class follows", 0, 0x10, 0, 0, false,
         {"0x7425 flags=0xc2 source=20 target=0 key=0x0 scale=1.00 ends=1.00 at=0.0,0.0,0.0"}, 0},
        {"beam", POINT_HEAD, 0x200, 0x1, 0, true,
         {"0x7426 flags=0xe2 source=20 target=21 key=0x9a20 scale=1.00 ends=1.00 at=0.0,0.0,0.0"}, 0},
        {"faces", 0, 0x20, 0, 0, true,
         {"0x7427 flags=0x142 source=0 target=21 key=0x0 scale=1.00 ends=1.00 at=0.0,0.0,0.0"}, 0},
        {"scaled", 0, 0, 0x2, 0, false,
         {"0x7428 flags=0x2 source=0 target=0 key=0x0 scale=2.00 ends=1.00 at=0.0,0.0,0.0"}, 0},
    };
    Enter(OTHER_AGENT, CHAR_CLASS_MONSTER_BASE + FORM_CLASS);
    uint32_t file = 0x7420;
    for (const Case &c : cases) {
        PutEffect(++file, c.key, c.classFlags);
        delete m_view;
        CCharView *v = Make();
        v->m_cylinder[1][0] = 28;
        GhostShutdown();
        AddEffectModel(v, file, c.mode, c.ghostFlags, c.follow ? OTHER_AGENT : 0);
        EXPECT_EQ(AvTestGhosts(), c.records) << c.name;
        EXPECT_EQ(LinkedAt(POINT_HEAD), c.linkedHead) << c.name;
    }
    // The key of both hands: a copy in each.
    PutEffect(++file, CHAR_POINT_BOTH_HANDS);
    AddEffectModelById(m_view, file, 0);
    EXPECT_EQ(LinkedAt(POINT_HAND_A), 1u);
    EXPECT_EQ(LinkedAt(POINT_HAND_B), 1u);
}

TEST_F(AvCharAttachTest, ADestroyedViewDropsItsWaitingEffectModels) {
    PutEffect(LOADING_FILE, 0);
    s_held.insert(LOADING_FILE);
    CCharView *v = Make();
    Enter(OTHER_AGENT, CHAR_CLASS_MONSTER_BASE + FORM_CLASS);
    auto *other = new CCharView(OTHER_AGENT, AV_VIEW_CHAR, CHAR_CLASS_MONSTER_BASE + FORM_CLASS, 1, 0);
    AddEffectModelById(v, LOADING_FILE, 0);           // owned
    AddEffectModel(other, LOADING_FILE, 0, 0, AGENT);  // follows its agent
    CharViewAddWaterGhost(other, LOADING_FILE, CHAR_WATER_SEQ_IDLE);
    EXPECT_EQ(PendingGhostCount(), 3u);
    delete m_view;
    m_view = nullptr;
    EXPECT_EQ(PendingGhostCount(), 1u);
    s_held.clear();
    ProcessPendingGhosts();
    EXPECT_EQ(AvTestGhosts(), std::vector<std::string>{
                                  "0x7411 flags=0xca source=21 target=0 key=0x0 scale=1.00 ends=inf at=0.0,0.0,0.0"});
    EXPECT_EQ(GhostFindWaterEffect(OTHER_AGENT), GhostGetFirst());
    delete other;
}

TEST_F(AvCharAttachTest, DancePartnersAndCarriedItems) {
    CCharView *v = Make();
    PutEffect(EFFECT_FILE, 0);
    char16_t path[3];
    BuildArchiveFilePath(EFFECT_FILE, path);
    AvGhost *first = GhostCreateFromFile(path, 0, GHOST_FOREVER, v->m_position, GHOST_FLAG_NO_PRELOAD);
    AvGhost *second = GhostCreateFromFile(path, 0, GHOST_FOREVER, v->m_position, GHOST_FLAG_NO_PRELOAD);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    CharViewAddDancePartner(v, first);
    EXPECT_TRUE(v->m_charFlags & CHAR_FLAG_DANCE_PARTNER);
    CharViewAddDancePartner(v, second);  // the old partner goes
    EXPECT_EQ(GhostGetFirst(), second);
    EXPECT_EQ(GhostGetActiveCount(), 1u);
    EXPECT_EQ(CharViewDancePartnerCount(), 1u);
    RemoveDancePartner(v);
    RemoveDancePartner(v);
    EXPECT_EQ(GhostGetActiveCount(), 0u);
    EXPECT_EQ(CharViewDancePartnerCount(), 0u);

    // Carried items wait hidden until their carrier lets them go.
    ManagerStartupRect(MapRect{0, 0, 30000, 30000});
    for (uint32_t item : {300u, 301u, 302u})
        AvTestManager::AddItem(item, 0, false);
    AddCarriedItem(300, AGENT);
    AddCarriedItem(301, OTHER_AGENT);
    AddCarriedItem(302, AGENT);
    ReleaseCarriedItems(v);
    const auto shown = [](uint32_t item) { return (ManagerFindItem(item)->m_viewFlags & ITEM_VIEW_FLAG_SHOWN) != 0; };
    EXPECT_TRUE(shown(300));
    EXPECT_FALSE(shown(301));
    EXPECT_TRUE(shown(302));
    EXPECT_EQ(CharViewCarriedItemCount(), 1u);
    ManagerShutdown();
    ItemViewFreeDropList();
}

// The sound manager over a recording device and a fake clock.
class AvCharSoundTest : public AvCharAttachTest {
protected:
    static constexpr uint32_t VOICE_FILE = 0x7430;
    static constexpr uint32_t STEP_FILE = 0x7431;

    void SetUp() override {
        AvCharAttachTest::SetUp();
        m_clock = std::make_unique<CExeFakeClock>(0x1000);
        SndResetAll();
        SndSetDecoder(SndFixtureDecode);
        SndRegisterDevice(SND_DEVICE_LIBRARY, &m_dev);
        PutSound(VOICE_FILE, 1000);
        PutSound(STEP_FILE, 400);
        SndSetDeviceType(SND_DEVICE_LIBRARY);
        SndInit(1234);
        SndUpdate();
    }
    void TearDown() override {
        delete m_view;
        m_view = nullptr;
        SndResetAll();
        SndRegisterDevice(SND_DEVICE_LIBRARY, nullptr);
        m_clock.reset();
        AvCharAttachTest::TearDown();
    }
    static void PutSound(uint32_t id, uint32_t ms) {
        const SndBytes bytes = SndFixtureSound(1, 1000, ms);
        HFile f = FileOpenById(id, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(f, nullptr);
        FileWrite(f, bytes.data(), uint32_t(bytes.size()));
        FileClose(f);
    }
    static std::u16string Path(uint32_t id) {
        char16_t path[3];
        BuildArchiveFilePath(id, path);
        return path;
    }
    static void Settle() {
        EXPECT_TRUE(ExeTestWaitUntil([] {
            SndCacheUpdate();
            return SndCachePendingCount() == 0;
        }));
    }
    // Frames of 100 ms of the sound manager and the view's sounds.
    void Frames(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            Settle();
            m_clock->Advance(100);
            SndUpdate();
            Settle();
            UpdateSounds(m_view);
            CharViewUpdateLipSync(m_view);
        }
    }

    std::unique_ptr<CExeFakeClock> m_clock;
    CSndRecordDevice m_dev;
};

TEST_F(AvCharSoundTest, AVoiceWhileOneSpeaksIsDropped) {
    CCharView *v = Make();
    PlayVoice(v, Path(VOICE_FILE).c_str(), CHAR_VOICE_LIP_SYNC);
    Frames(1);
    HSound first = v->m_voiceSound;
    ASSERT_TRUE(first);
    ASSERT_TRUE(SndIsPlaying(first));
    EXPECT_TRUE(v->m_lipSyncSound);
    PlayVoice(v, Path(STEP_FILE).c_str(), 0);
    EXPECT_EQ(v->m_voiceSound, first);
    Frames(1);
    EXPECT_EQ(m_dev.Count("Play"), 1u);

    // Once it has ended the voice and the lip sync go, and a new one speaks.
    Frames(12);
    EXPECT_FALSE(v->m_voiceSound);
    EXPECT_FALSE(v->m_lipSyncSound);
    PlayVoice(v, Path(STEP_FILE).c_str(), 0);
    Frames(1);
    EXPECT_TRUE(v->m_voiceSound);
    EXPECT_FALSE(v->m_lipSyncSound);
    EXPECT_EQ(m_dev.Count("Play"), 2u);
}

// A player's voice always keeps its handle (0x40 goes) and gains priority.
TEST_F(AvCharSoundTest, PlayerVoicesKeepAHandleAndGainPriority) {
    struct Case {
        uint32_t playerId, flags;
        bool handle, priority;
    } cases[] = {
        {0, 0, true, false},
        {0, SND_FLAG_NO_HANDLE, false, false},
        {9, SND_FLAG_NO_HANDLE, true, true},
        {9, 0, true, true},
    };
    CCharView *v = Make();
    for (const Case &c : cases) {
        v->m_playerId = c.playerId;
        PlayVoice(v, Path(STEP_FILE).c_str(), c.flags);
        Frames(1);
        EXPECT_EQ(v->m_voiceSound != nullptr, c.handle) << c.playerId << "/" << c.flags;
        ASSERT_NE(m_dev.Last("Play"), nullptr);
        EXPECT_EQ((m_dev.Last("Play")->flags & SND_FLAG_PRIORITY) != 0, c.priority) << c.playerId;
        Frames(6);  // ended
        EXPECT_FALSE(v->m_voiceSound);
    }
    v->m_playerId = 0;
}

TEST_F(AvCharSoundTest, FollowingSoundsMoveWithTheCharacterUntilTheyEnd) {
    CCharView *v = Make();
    CharViewPlaySound(v, Path(STEP_FILE).c_str(), 0);
    CharViewPlaySound(v, Path(VOICE_FILE).c_str(), 0);
    Frames(1);
    v->m_position[0] = 500;
    const size_t moves = m_dev.Count("SetPosition");
    Frames(1);
    EXPECT_GT(m_dev.Count("SetPosition"), moves);
    Frames(5);  // the short one has ended
    uint32_t left = 0;
    for (CharLoopSound *s = v->m_loopSounds.Head(); s; s = v->m_loopSounds.Next(s))
        ++left;
    EXPECT_EQ(left, 1u);
    // The view going away stops the rest.
    CharViewReleaseSounds(v);
    EXPECT_TRUE(v->m_loopSounds.Empty());
}

}  // namespace
