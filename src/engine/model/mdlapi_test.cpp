/*
 * Writes small model files into a test archive, creates models from them, and checks both the
 * fields a new model starts with and the moment its records are released. The fixture brings up
 * the device and the archive; a test then writes a file under an id, passes the returned path to
 * ModelCreate and reads the record behind the handle. The keep flag and the live and unused counts
 * are reached without a handle, so they carry over between tests unless handles are closed and the
 * flag is reset.
 */
#include "engine/model/mdlint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlwrite.h"
#include "engine/model/testsupport/mdlwriteexp.h"

namespace {

// Four vertices serve two triangles, 0-1-2 and 2-1-3, which share the edge from 1 to 2.
MdlExpGeometry Quad() {
    MdlExpGeometry g;
    g.materials.push_back(MdlExpMaterial{});
    g.layers.push_back(MdlExpLayer{});
    MdlExpGeoset s;
    s.vertexCount = 4;
    s.vertices = MdlWriteTestVertices(s.mdlFvf, 4);
    s.indexes[0] = {0, 1, 2, 2, 1, 3};
    g.geosets.push_back(s);
    return g;
}

class MdlApiTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        files.Open("ksmdlapi");
        ModelSetKeepUnusedFiles(0);
    }
    void TearDown() override {
        ModelSetKeepUnusedFiles(0);
        // Also closes the built-in materials the first build made.
        ModelShutdown();
        // Teardown runs in the reverse order of SetUp: the models shut down first, while the
        // archive and the device are still open.
        files.Close();
        GrDeviceTest::TearDown();
    }
    std::u16string Write(uint32_t id, const MdlExpSkeleton &s = MdlExpSkeleton{}) {
        return MdlTestPutModel(id, MdlTestModelFile(Quad(), s, {u"t"}));
    }
    CRtlTestArchive files;
    const float at[3] = {1, 2, 3};
};

TEST_F(MdlApiTest, CreationFillsTheRecordAsConstructed) {
    MdlExpSkeleton s;
    MdlExpSkeleton::ActionPoint ap;
    ap.key = 7;
    s.actionPoints = {ap, ap};
    // The 5 and the 300 come back below as the playing sequence's id and its start time, so
    // creation has to select a sequence by itself.
    s.sequences = {MdlExpSequence{0, 5, 300, 900}};
    HModel h = ModelCreate(Write(0x3001, s).c_str(), at);
    const CModel *m = MODEL_FROM_HANDLE(h);
    EXPECT_EQ(m->m_refCount.load(), 1);
    EXPECT_EQ(m->m_forward[1], 1.0f);
    EXPECT_EQ(m->m_up[2], -1.0f);
    EXPECT_EQ(m->m_scale, 1.0f);
    EXPECT_EQ(m->m_position[2], 3.0f);
    EXPECT_EQ(m->m_targetOpacity, 255u);
    EXPECT_EQ(m->m_appliedOpacity, 255u);
    EXPECT_EQ(m->m_visibilityMask, 0xFFFFFFFFu);
    ASSERT_EQ(m->m_actionPoints.size(), 2u);
    for (const ModelActionPoint &p : m->m_actionPoints) {
        EXPECT_TRUE(std::isinf(p.position[0]) && std::isinf(p.position[1]) && std::isinf(p.position[2]));
        EXPECT_EQ(p.active, 1u);
        EXPECT_EQ(p.links, nullptr);
    }
    ASSERT_NE(m->m_play.sequence, nullptr);
    EXPECT_EQ(m->m_play.sequence->id, 5u);
    EXPECT_EQ(m->m_play.time, 300u);
    EXPECT_EQ(m->m_effectParams[3][2], 0.5f);
    HandleClose(HandleToRec(h));
}

// A linked model lives while its parent holds it, whatever its own handle.
TEST_F(MdlApiTest, ParentKeepsItsLinkedModelsUntilItGoes) {
    MdlExpSkeleton s;
    s.actionPoints = {MdlExpSkeleton::ActionPoint{}};
    HModel parent = ModelCreate(Write(0x3002, s).c_str(), at);
    HModel child = ModelCreate(Write(0x3003).c_str(), at);
    CModel *p = MODEL_FROM_HANDLE(parent), *c = MODEL_FROM_HANDLE(child);
    // The link is built by hand from three parts that belong together: the entry in the parent's
    // list, the extra reference and the linked flag. The count goes from 1 to 2 here, back to 1
    // when the child's handle closes, and the last reference goes with the parent.
    p->m_actionPoints[0].links = new std::vector<CModel *>{c};
    c->m_refCount.fetch_add(1);
    c->m_flags |= MODEL_FLAG_LINKED;
    HandleClose(HandleToRec(child));
    EXPECT_EQ(ModelGetLiveCount(), 2u);
    EXPECT_EQ(c->m_refCount.load(), 1);
    HandleClose(HandleToRec(parent));
    EXPECT_EQ(ModelGetLiveCount(), 0u);
}

// With the keep flag the last instance leaves its records for the sweep, and
// the next create takes them back without loading.
TEST_F(MdlApiTest, KeepFlagDecidesWhetherTheLastInstanceFlushes) {
    const std::u16string name = Write(0x3004);
    ModelSetKeepUnusedFiles(1);
    HModel a = ModelCreate(name.c_str(), at);
    // The pointer is read again after the handle closes, which works because the keep flag leaves
    // the record in place. The second create must return this same address.
    CModelGeometry *g = MODEL_FROM_HANDLE(a)->m_geom;
    HandleClose(HandleToRec(a));
    EXPECT_EQ(g->m_instanceCount, 0u);
    EXPECT_TRUE(ModelFileIsUnused(g));
    HModel b = ModelCreate(name.c_str(), at);
    EXPECT_EQ(MODEL_FROM_HANDLE(b)->m_geom, g);
    EXPECT_FALSE(ModelFileIsUnused(g));
    HandleClose(HandleToRec(b));
    EXPECT_EQ(ModelFileUnusedCount(), 2u);  // geometry and skeleton wait
    ModelShutdown();
    EXPECT_EQ(ModelFileUnusedCount(), 0u);

    // Without the flag the last instance takes its records with it.
    ModelSetKeepUnusedFiles(0);
    HModel c = ModelCreate(name.c_str(), at);
    HandleClose(HandleToRec(c));
    EXPECT_EQ(ModelFileUnusedCount(), 0u);
}

TEST(MdlApiHandle, NullHandleIsTheIModelAssertion) {
    // The threadsafe style runs the test binary again for the child process instead of continuing
    // from a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(ModelHasGeometry(nullptr), "iModel");
    EXPECT_DEATH(ModelGetGrModel(nullptr), "iModel");
}

}  // namespace
