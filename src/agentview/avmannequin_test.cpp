/*
 * Checks the mannequin functions against a small composite test world, with a file client that
 * records download requests. Make places and then creates a figure, Collect runs one render
 * collection, and the tests read the resulting model and composite objects directly. The mannequin
 * table is global, so it is shut down at the end of each test. The last test goes through
 * ManagerRenderPass with a character model instead.
 */
#include "agentview/avmannequin.h"

#include "agentview/avmanager.h"
#include "agentview/avprefs.h"
#include "agentview/testsupport/avtestview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "char/chardata.h"
#include "composite/cpsapi.h"
#include "composite/cpsbase.h"
#include "composite/cpsint.h"
#include "composite/data/cpsdata.h"
#include "composite/testsupport/cpstestclass.h"
#include "composite/testsupport/cpstestparts.h"
#include "const/programmer/constchar.h"
#include "download/dlapi.h"
#include "engine/model/mdlint.h"
#include "engine/model/mdlskel.h"
#include "net/filecli/fcapi.h"

namespace {

std::vector<uint32_t> s_requested;
std::vector<uint32_t> s_requestFlags;

// The lambdas capture nothing, so what they record goes to the two file-level vectors; request
// answers 1 and the other calls do nothing or return fixed values.
DownloadFileClient RecordingClient() {
    DownloadFileClient c{};
    c.request = [](const uint32_t *ids, uint32_t count, uint32_t flags) {
        s_requested.insert(s_requested.end(), ids, ids + count);
        s_requestFlags.push_back(flags);
        return 1u;
    };
    c.cancel = [](uint32_t) {};
    c.state = [](uint32_t) { return 0u; };
    c.progress = [](FcProgress *) { return 0u; };
    c.setMode = [](uint32_t) {};
    c.pump = [] { return true; };
    c.stop = [] {};
    c.setAutoCommit = [](bool) {};
    c.nowMs = [] { return 0u; };
    c.start = [](HArchive, uint32_t) {};
    return c;
}

uint32_t Appearance(uint32_t sex) {
    return CharDataAppearanceSlotEncode(CHAR_APPEARANCE_PROFESSION, CPS_TEST_PROFESSION) |
           CharDataAppearanceSlotEncode(CHAR_APPEARANCE_SEX, sex);
}

class AvMannequinTest : public CpsClassTest {
protected:
    void SetUp() override {
        CpsClassTest::SetUp();
        m_world = CpsTestPutWorld();
        ASSERT_TRUE(CompositeDataLoad(m_world.dataFileId));
        // Static, because the download code is given its address and must be able to use it after
        // SetUp returns; TearDown takes it away again.
        static const DownloadFileClient s_client = RecordingClient();
        DownloadTestSetFileClient(&s_client);
        s_requested.clear();
        s_requestFlags.clear();
    }
    void TearDown() override {
        // Closes the figures' handles before the file client and the base fixture go away.
        MannequinShutdown();
        DownloadTestSetFileClient(nullptr);
        CpsClassTest::TearDown();
    }
    // Mannequin `index` placed at the point facing along y, wearing the
    // dyed item.
    AvMannequin *Make(uint32_t index, const float at[3], uint32_t sex = 0) {
        AvMannequinSetPlacement(index, at, 0, 1);
        const uint32_t ids[1] = {m_world.itemDyed.id}, a[1] = {5}, b[1] = {7};
        AvMannequinCreate(index, Appearance(sex), 1, ids, a, b);
        return MannequinFind(index);
    }
    static std::vector<HGrModel> Collect(const MathVec3 &eye) {
        TArray<HGrModel> models;
        MannequinCollect(eye, 0.5f, &models);
        std::vector<HGrModel> out(models.Ptr(), models.Ptr() + models.Count());
        models.Free();
        return out;
    }
    CpsTestWorld m_world;
};

TEST_F(AvMannequinTest, StandsAtItsPlaceDressedAndEnlarged) {
    const float at[3] = {100, 200, -30};
    AvMannequin *m = Make(3, at);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->composite, nullptr);
    ASSERT_NE(m->model, nullptr);
    // Index 3 grows the table to 3 + 1 = 4 entries.
    EXPECT_EQ(MannequinGetTableCount(), 4u);
    EXPECT_EQ(MannequinFind(2), nullptr);  // entries below stay empty
    const CModel *model = MODEL_FROM_HANDLE(m->model);
    EXPECT_EQ(std::vector<float>(model->m_position, model->m_position + 3), std::vector<float>(at, at + 3));
    EXPECT_FLOAT_EQ(model->m_forward[0], 0);
    EXPECT_FLOAT_EQ(model->m_forward[1], 1);
    EXPECT_FLOAT_EQ(ModelGetScale(m->model), MANNEQUIN_SCALE);
    auto *player = dynamic_cast<CICompositePlayer *>(CompositeResolve(m->composite));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->m_appearance, Appearance(0));
    EXPECT_EQ(player->m_componentItem[3].m_id, m_world.itemDyed.id);
    // The item's files were asked for with flags 16 (high priority: the
    // file client's request 2).
    std::vector<uint32_t> files;
    const uint32_t ids[1] = {m_world.itemDyed.id};
    CompositeGetFiles(1, ids, &files);
    ASSERT_FALSE(files.empty());
    // Exact equality holds because SetUp emptied the list and Make creates one figure with one
    // item.
    EXPECT_EQ(s_requested, files);
    EXPECT_EQ(s_requestFlags, (std::vector<uint32_t>{2}));
    // A new placement holds for the next figure; this one stays put.
    const float other[3] = {1, 2, 3};
    AvMannequinSetPlacement(3, other, 1, 0);
    EXPECT_FLOAT_EQ(MODEL_FROM_HANDLE(m->model)->m_position[0], at[0]);
}

TEST_F(AvMannequinTest, CreatingTwiceReplacesTheFigure) {
    const float at[3] = {100, 200, 0};
    AvMannequin *m = Make(0, at, 0);
    // Kept only for comparing with the new handle; the second Make closes the composite behind it.
    const HCompositePlayer first = m->composite;
    Make(0, at, 1);
    EXPECT_EQ(MannequinFind(0), m);
    EXPECT_NE(m->composite, first);
    auto *player = dynamic_cast<CICompositePlayer *>(CompositeResolve(m->composite));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->m_appearance, Appearance(1));
    // One figure is drawn.
    const std::vector<HGrModel> drawn = Collect(MathVec3{100, 200, 0});
    EXPECT_FALSE(drawn.empty());
    TArray<HGrModel> own;
    ModelUpdate(m->model, 0, &own, 0);
    // One figure can append several graphics models, so the expected count is what this model
    // alone appends; a first figure left in place would raise it.
    EXPECT_EQ(drawn.size(), size_t(own.Count()));
    own.Free();

    // Removing keeps the record and its placement.
    AvMannequinRemove(0);
    EXPECT_EQ(m->composite, nullptr);
    EXPECT_EQ(m->model, nullptr);
    EXPECT_EQ(MannequinFind(0), m);
    EXPECT_FLOAT_EQ(m->position[1], 200);
    EXPECT_TRUE(Collect(MathVec3{100, 200, 0}).empty());
    AvMannequinRemove(9);  // never made: nothing
    // Index 9 is past the one-entry table, so the lookup gave null and nothing grew.
    EXPECT_EQ(MannequinGetTableCount(), 1u);
}

TEST_F(AvMannequinTest, DrawnWithinFiveThousandUnitsAndNeverAnimated) {
    const float at[3] = {0, 0, 0};
    AvMannequin *m = Make(1, at);
    ASSERT_NE(m->model, nullptr);
    CModel *model = MODEL_FROM_HANDLE(m->model);
    // Without a playing sequence, a time of 0 below would prove nothing.
    ASSERT_NE(model->m_play.sequence, nullptr);
    struct Case {
        MathVec3 eye;
        bool drawn;
    };
    // The second eye is about 4999.2 away, the root of 3000 squared plus 3999 squared, so both
    // axes must count; the third shows that exactly 5000 is already too far.
    const Case cases[] = {
        {{4999.9f, 0, 0}, true},
        {{3000, 0, -3999}, true},
        {{5000, 0, 0}, false},
        {{0, 0, 5000.5f}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.eye.x << "," << c.eye.y << "," << c.eye.z);
        EXPECT_EQ(!Collect(c.eye).empty(), c.drawn);
        // Collect passes 0.5 seconds, yet the time must stay 0, since figures are updated with a
        // step of 0.
        EXPECT_EQ(model->m_play.time, 0u);
    }
}

TEST_F(AvMannequinTest, IndexSixtyThreeGrowsTheTableAndSixtyFourIsRefused) {
    const float at[3] = {0, 0, 0};
    // 63 is the highest index accepted and fills the table to its full 64 entries.
    EXPECT_NE(Make(63, at), nullptr);
    EXPECT_EQ(MannequinGetTableCount(), 64u);
    // From the server: logged and ignored.
    const uint32_t ids[1] = {m_world.itemDyed.id}, words[1] = {0};
    AvMannequinCreate(64, Appearance(0), 1, ids, words, words);
    AvMannequinSetPlacement(200, at, 1, 0);
    AvMannequinRemove(64);
    EXPECT_EQ(MannequinGetTableCount(), 64u);
    EXPECT_TRUE(LoggedLine("AvMannequinCreate: mannequin index 64 out of range"));
    // An item without an id is skipped.
    const uint32_t none[2] = {0, m_world.itemDyed.id}, two[2] = {0, 0};
    AvMannequinCreate(5, Appearance(0), 2, none, two, two);
    EXPECT_TRUE(LoggedLine("AvMannequinCreate: mannequin 5 item 0 has no id"));
    auto *player = dynamic_cast<CICompositePlayer *>(CompositeResolve(MannequinFind(5)->composite));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->m_componentItem[3].m_id, m_world.itemDyed.id);
    // Called directly, MannequinGet asserts instead of logging, which is why the server-facing
    // functions check the index first.
    EXPECT_DEATH(MannequinGet(64), "index < 64");
    // TearDown calls this again; on an empty table its loop has nothing to visit.
    MannequinShutdown();
    EXPECT_EQ(MannequinGetTableCount(), 0u);
    EXPECT_EQ(MannequinFind(63), nullptr);
}

// The view manager's render pass draws the figures near the eye with the
// views' models.
class AvMannequinRenderTest : public AvCharModelTest {};

TEST_F(AvMannequinRenderTest, TheRenderPassDrawsNearFigures) {
    const float at[3] = {100, 100, 0};
    AvMannequin *m = MannequinGet(2);
    // Sets the model by hand and leaves the composite null, which MannequinShutdown copes with
    // because each handle is tested by itself.
    m->model = ModelCreate(PutChar(AvTestChar{}, 0x7640).c_str(), at);
    m->position[0] = at[0];
    m->position[1] = at[1];
    TArray<HGrModel> own;
    ModelUpdate(m->model, 0, &own, 0);
    ASSERT_GT(own.Count(), 0u);
    // The figure is 100 units from the first eye and about 6000.8 from the second, so one pass
    // must draw it and the other must draw nothing.
    for (const float far : {0.0f, 6000.0f}) {
        AvSetViewPoint(MathVec3{100 + far, 100, -100}, MathVec3{100, 100, 0});
        TArray<HGrModel> out;
        EXPECT_EQ(ManagerRenderPass(0.1f, &out), far ? 0u : own.Count()) << far;
        out.Free();  // the manager keeps the handles until its next pass
    }
    own.Free();
    MannequinShutdown();
}

}  // namespace
