#include "engine/model/mdlint.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "base/rtl/rtlfile.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlwrite.h"
#include "engine/model/testsupport/mdlwriteexp.h"

namespace {

constexpr uint32_t FIRST_ID = 0x2000;

// Reads the test holds back or fails; a poll of a read that never opened
// is a fault.
std::set<uint32_t> s_held, s_failOpen;
bool s_polledNull = false;

HFile TestOpen(uint32_t id) {
    if (s_failOpen.count(id))
        return nullptr;
    return FileOpenInArchive(nullptr, id, MDL_STREAM_EXPANDED, FILE_OPEN_READ, nullptr);
}

bool TestReady(uint32_t id, HFile file) {
    if (!file)
        s_polledNull = true;
    return !s_held.count(id);
}

const ModelPreloadReads s_reads{TestOpen, TestReady};

// The preload creates real models, whose build needs a device.
class MdlPreloadTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        files.Open("ksmdlp");
        s_held.clear();
        s_failOpen.clear();
        s_polledNull = false;
        ModelPreloadSetReads(&s_reads);
        ModelSetKeepUnusedFiles(1);  // released records wait on the unused list
    }
    void TearDown() override {
        ModelPreloadShutdown();
        EXPECT_EQ(ModelPreloadCount(), 0u);
        EXPECT_FALSE(s_polledNull);
        ModelPreloadSetReads(nullptr);
        ModelSetKeepUnusedFiles(0);
        for (uint32_t id : written)
            if (CModelFile *g = ModelFileCacheFind(MDL_FILE_KIND_GEOMETRY, MdlTestArchivePath(id).c_str());
                g && !g->m_instanceCount)
                ModelFileDestroy(g);
        ModelFileFlushUnused();
        EXPECT_EQ(ModelFileCacheCount(), 0u);
        ModelMtlsShutdown();  // the built-ins go with the device
        files.Close();
        GrDeviceTest::TearDown();
    }
    // An expanded model of one square.
    void WriteModel(uint32_t id) {
        MdlExpGeometry g;
        g.materials = {MdlExpMaterial{}};
        g.layers = {MdlExpLayer{}};
        MdlExpGeoset s;
        s.vertexCount = 4;
        s.vertices = MdlWriteTestVertices(s.mdlFvf, 4);
        s.indexes[0] = {0, 1, 2, 2, 1, 3};
        g.geosets.push_back(s);
        MdlTestWriteStream(id, MDL_STREAM_EXPANDED, MdlTestModelFile(g, {}, {u"t0"}));
        written.insert(id);
    }
    static bool Preload(uint32_t id) { return ModelPreload(MdlTestArchivePath(id).c_str()); }
    // Instances holding the file's geometry: the preload's model, if any.
    static uint32_t Holders(uint32_t id) {
        CModelFile *g = ModelFileCacheFind(MDL_FILE_KIND_GEOMETRY, MdlTestArchivePath(id).c_str());
        return g ? g->m_instanceCount : 0;
    }

    CRtlTestArchive files;
    std::set<uint32_t> written;
};

TEST_F(MdlPreloadTest, NothingToWaitForIsReadyAtOnce) {
    EXPECT_TRUE(ModelPreload(u"art\\tree.mdl"));
    // Stream 2 not written yet: the create will expand the file itself.
    HFile f = FileOpenInArchive(nullptr, FIRST_ID, MDL_STREAM_COMPRESSED, FILE_OPEN_WRITE, nullptr);
    FileWrite(f, "x", 1);
    FileClose(f);
    EXPECT_TRUE(Preload(FIRST_ID));
    EXPECT_FALSE(FileExists(nullptr, FIRST_ID, MDL_STREAM_EXPANDED));
    // Already loaded.
    WriteModel(FIRST_ID + 1);
    CModelGeometry *g = nullptr;
    MdlLoadFile(MdlTestArchivePath(FIRST_ID + 1).c_str(), &g, nullptr, nullptr);
    EXPECT_TRUE(Preload(FIRST_ID + 1));
    EXPECT_EQ(ModelPreloadCount(), 0u);
}

TEST_F(MdlPreloadTest, PendingUntilTheReadCompletes) {
    WriteModel(FIRST_ID);
    WriteModel(FIRST_ID + 1);
    s_held = {FIRST_ID, FIRST_ID + 1};
    EXPECT_FALSE(Preload(FIRST_ID));
    EXPECT_FALSE(Preload(FIRST_ID + 1));
    ModelPreloadService();
    EXPECT_FALSE(Preload(FIRST_ID));
    EXPECT_EQ(ModelPreloadCount(), 2u);
    EXPECT_EQ(MdlFindLoaded(MDL_FILE_KIND_GEOMETRY, MdlTestArchivePath(FIRST_ID).c_str()), 0u);
    s_held.clear();
    // Asking finishes it; so does the service.
    EXPECT_TRUE(Preload(FIRST_ID));
    EXPECT_EQ(Holders(FIRST_ID), 1u);
    ModelPreloadService();
    EXPECT_EQ(Holders(FIRST_ID + 1), 1u);
    EXPECT_TRUE(Preload(FIRST_ID + 1));
    EXPECT_EQ(ModelPreloadCount(), 2u);
    // Shutdown lets the records go unused.
    ModelPreloadShutdown();
    EXPECT_TRUE(ModelFileIsUnused(ModelFileCacheFind(MDL_FILE_KIND_GEOMETRY, MdlTestArchivePath(FIRST_ID).c_str())));
}

// The archive's own readiness, waited for.
TEST_F(MdlPreloadTest, ArchiveReadFinishes) {
    ModelPreloadSetReads(nullptr);
    WriteModel(FIRST_ID);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Preload(FIRST_ID) && std::chrono::steady_clock::now() < deadline) {
        ModelPreloadService();
        std::this_thread::yield();
    }
    EXPECT_EQ(Holders(FIRST_ID), 1u);
}

// A read that did not open counts as finished without a model: never
// polled, ready for the caller, and evicted like any finished preload.
TEST_F(MdlPreloadTest, FailedOpenIsFinishedWithoutModel) {
    WriteModel(FIRST_ID);
    s_failOpen = {FIRST_ID};
    EXPECT_TRUE(Preload(FIRST_ID));
    ModelPreloadService();
    EXPECT_TRUE(Preload(FIRST_ID));
    EXPECT_EQ(ModelPreloadCount(), 1u);
    EXPECT_EQ(Holders(FIRST_ID), 0u);
    for (uint32_t i = 1; i <= MODEL_PRELOAD_MAX; ++i) {
        WriteModel(FIRST_ID + i);
        Preload(FIRST_ID + i);
    }
    ModelPreloadService();
    EXPECT_EQ(ModelPreloadCount(), MODEL_PRELOAD_MAX);
    EXPECT_EQ(Holders(FIRST_ID + 1), 1u);
}

// 33 preloads: the service evicts the oldest finished one; a pending one is
// skipped, and one asked for again is the newest.
TEST_F(MdlPreloadTest, EvictsOldestFinishedBeyondTheLimit) {
    const struct {
        const char *what;
        bool holdOldest, askOldestAgain;
        uint32_t evicted;
    } cases[] = {
        {"all finished", false, false, 0},
        {"oldest pending", true, false, 1},
        {"oldest asked again", false, true, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.holdOldest)
            s_held = {FIRST_ID};
        for (uint32_t i = 0; i <= MODEL_PRELOAD_MAX; ++i) {
            WriteModel(FIRST_ID + i);
            EXPECT_EQ(Preload(FIRST_ID + i), !(c.holdOldest && i == 0));
        }
        if (c.askOldestAgain) {
            EXPECT_TRUE(Preload(FIRST_ID));
        }
        ModelPreloadService();
        EXPECT_EQ(ModelPreloadCount(), MODEL_PRELOAD_MAX);
        for (uint32_t i = 0; i <= MODEL_PRELOAD_MAX; ++i) {
            const bool holding = !(c.holdOldest && i == 0) && i != c.evicted;
            EXPECT_EQ(Holders(FIRST_ID + i), holding ? 1u : 0u) << i;
        }
        if (c.holdOldest) {
            EXPECT_FALSE(Preload(FIRST_ID));
        }
        // The next service finds 32 and leaves them.
        s_held.clear();
        ModelPreloadService();
        EXPECT_EQ(ModelPreloadCount(), MODEL_PRELOAD_MAX);
        ModelPreloadShutdown();
        ModelFileFlushUnused();
    }
}

}  // namespace
