/*
 * Checks how model files become cached geometry and skeleton records, including the expansion of a
 * compressed stream when the expanded one is missing or stale. Helpers build small models in
 * memory and write them as chunk files; a test stores these as archive streams or plain files and
 * asks the loader for one or both records. Results are judged from the records, the cache and the
 * lines caught in the fixture's log queue. Cached records outlive a load, so the fixture notes
 * each requested path and destroys its records at the end; lineage members arrive indirectly and
 * need separate care.
 */
#include "engine/model/mdlint.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdltestlog.h"
#include "engine/model/testsupport/mdlwrite.h"
#include "engine/model/testsupport/mdlwriteexp.h"

namespace {

// Expected log lines spell this id out as '0x001234', and its successor as '0x001235', so a new
// value here means new texts there.
constexpr uint32_t MODEL_ID = 0x1234;
constexpr uint32_t ANIM_ID = 0x1240;

// One material of one layer on base texture 0; `geosets` geosets of
// `indexes` indexes on four vertices.
MdlExpGeometry Geometry(uint32_t geosets, uint32_t indexes = 6) {
    MdlExpGeometry g;
    g.materials = {MdlExpMaterial{}};
    g.layers = {MdlExpLayer{}};
    for (uint32_t i = 0; i < geosets; ++i) {
        MdlExpGeoset s;
        s.vertexCount = 4;
        s.vertices = MdlWriteTestVertices(s.mdlFvf, 4);
        // The indexes run round the four vertices: six of them give 0, 1, 2, 3, 0, 1. The tests
        // care about how many there are, not about the triangles they form.
        for (uint32_t k = 0; k < indexes; ++k)
            s.indexes[0].push_back(uint16_t(k % 4));
        g.geosets.push_back(s);
    }
    return g;
}

// The sequence id serves as a marker: a test writes different ids into different streams and reads
// the id back to learn which stream a skeleton came from.
MdlExpSkeleton Skeleton(uint32_t sequenceId = 1, float top = 72, uint32_t flags = 0) {
    MdlExpSkeleton s;
    s.flags = flags;
    s.cylinders = {{0, 36, top, 0}};
    s.sequences[0].id = sequenceId;
    return s;
}

// The chunks of one expanded file before they are joined. An empty geometry, skeleton or lineage
// means that the file has no such chunk, which is how files with an animation alone or a geometry
// alone are made.
struct Expanded {
    Expanded(MdlBytes g, MdlBytes s, std::vector<std::u16string> l = {})
        : geometry(std::move(g)), skeleton(std::move(s)), lineage(std::move(l)) {}
    MdlBytes geometry, skeleton;
    std::vector<std::u16string> lineage;
    // Goes into the file header as it stands; a test changes it to get a file the loader must
    // reject.
    uint8_t type = MDL_FILE_TYPE_MODEL;
};

MdlBytes Write(const Expanded &e) {
    std::vector<std::pair<uint32_t, MdlBytes>> chunks;
    if (!e.geometry.empty())
        chunks.push_back({MDL_CHUNK_GEOMETRY, e.geometry});
    if (!e.skeleton.empty())
        chunks.push_back({MDL_CHUNK_SKELETON, e.skeleton});
    // The name list is written even when the geometry is left out or spoiled, so a record can hold
    // one base texture name and still have no geosets.
    chunks.push_back({MDL_CHUNK_BASE_TEX_NAMES, MdlWriteNameList({u"t0"})});
    if (!e.lineage.empty())
        chunks.push_back({MDL_CHUNK_LINEAGE_NAMES, MdlWriteNameList(e.lineage)});
    return MdlwChunkFile(e.type, chunks);
}

MdlBytes Write(const MdlExpGeometry &g, const MdlExpSkeleton &s) {
    return Write(Expanded{MdlWriteGeometryChunk(g), MdlWriteSkeletonChunk(s)});
}

// The compressed form: a square and a skeleton whose sequence is id 100.
MdlBytes Compressed() {
    MdlwGeometry g;
    g.header24 = MdlBytes{1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    g.materials = MdlBytes{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    g.geosets.push_back(MdlwQuadGeoset());
    // The packed chunks have ids of their own. One geoset and sequence id 100 differ from what the
    // stale stream in the rebloat test holds, so the assertions there can tell the two sources
    // apart.
    return MdlwChunkFile(MDL_FILE_TYPE_MODEL, {{MDL_CHUNK_PACKED_GEOMETRY, MdlwGeometryChunk(g)},
                                               {MDL_CHUNK_PACKED_SKELETON, MdlwSkeletonChunk(MdlwSampleSkeleton())},
                                               {MDL_CHUNK_PACKED_BASE_TEX_NAMES, MdlwNameList({u"t0"})}});
}

// Looks for a part of a line and ignores other lines. Tests that must rule out further messages
// compare the whole vector instead.
bool HasLine(const std::vector<std::string> &lines, const std::string &text) {
    for (const std::string &l : lines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

class MdlLoadTest : public testing::Test {
protected:
    void SetUp() override {
        files.Open("ksmdll");
        log = LogQueueCreate(0);
    }
    void TearDown() override {
        // Records are looked up again by path instead of being remembered by pointer. A path may
        // be listed twice, or its record may already have been destroyed by the test; the lookup
        // then finds nothing and the entry is skipped.
        for (const std::u16string &name : loaded) {
            if (CModelFile *g = ModelFileCacheFind(MDL_FILE_KIND_GEOMETRY, name.c_str()))
                ModelFileDestroy(g);
            if (CModelFile *s = ModelFileCacheFind(MDL_FILE_KIND_SKELETON, name.c_str()))
                ModelFileDestroy(s);
        }
        // Destroying a skeleton moves lineage members that nobody else holds to the unused list,
        // where they still count as cached. They have to be flushed before the count is compared
        // with zero.
        ModelFileFlushUnused();
        EXPECT_EQ(ModelFileCacheCount(), 0u);
        LogQueueDestroy(log);
        files.Close();
    }
    // Widens the path byte by byte, which is right for ASCII paths only.
    std::u16string OsPath(const std::string &file) {
        const std::string path = files.Dir() + "/" + file;
        return std::u16string(path.begin(), path.end());
    }
    void WriteOs(const std::string &file, const MdlBytes &bytes) {
        // Binary mode keeps bytes that look like line ends unchanged. The stream closes when the
        // method returns, so the file is complete before a test loads it.
        std::ofstream out(files.Dir() + "/" + file, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Loads the records asked for; they are destroyed after the test.
    void Load(const std::u16string &name, CModelGeometry **g, CModelSkeleton **s, HFile *file = nullptr) {
        // Noted before the load, so that the cleanup also covers a test that stops at a failed
        // ASSERT. A null g or s means that this kind of record is not wanted.
        loaded.push_back(name);
        MdlLoadFile(name.c_str(), g, s, file);
    }
    // Takes the lines out of the queue: a second call returns just what was logged since the
    // first. A test that checks several things about the same lines has to keep the vector.
    std::vector<std::string> Lines() { return MdlTestLogLines(log); }

    CRtlTestArchive files;
    HLogQueue log = nullptr;
    // Paths whose records TearDown destroys. Members loaded through a lineage do not pass through
    // Load, so tests add those paths by hand.
    std::vector<std::u16string> loaded;
};

TEST_F(MdlLoadTest, RecordsLoadOnceAndAreShared) {
    MdlTestWriteStream(MODEL_ID, MDL_STREAM_EXPANDED, Write(Geometry(1), Skeleton()));
    CModelGeometry *g = nullptr;
    CModelSkeleton *s = nullptr;
    Load(MdlTestArchivePath(MODEL_ID), &g, &s);
    ASSERT_TRUE(g && s);
    EXPECT_EQ(g->m_geoCount, 1u);
    EXPECT_EQ(g->m_baseTexNames.count, 1u);
    EXPECT_TRUE(MdlSkeletonIsValid(s));
    EXPECT_FALSE(g->m_geometryFlags & MODEL_GEOMETRY_FLAG_OS_PATH);
    EXPECT_EQ(MdlFindLoaded(MDL_FILE_KIND_GEOMETRY, MdlTestArchivePath(MODEL_ID).c_str()), 1u);
    EXPECT_TRUE(Lines().empty());

    // The second request opens no file: there is none left to open.
    ASSERT_TRUE(FileDelete(nullptr, MODEL_ID));
    CModelGeometry *g2 = nullptr;
    CModelSkeleton *s2 = nullptr;
    HFile file = nullptr;
    Load(MdlTestArchivePath(MODEL_ID), &g2, &s2, &file);
    EXPECT_EQ(g2, g);
    EXPECT_EQ(s2, s);
    // The handle stays null because both records came from the cache and no file was opened for
    // them.
    EXPECT_EQ(file, nullptr);
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(g->m_instanceCount, 0u);  // counting is the instances' business
}

TEST_F(MdlLoadTest, CacheIgnoresLetterCaseOfPaths) {
    WriteOs("Tree.mdl", Write(Geometry(1), Skeleton()));
    CModelGeometry *g = nullptr;
    Load(OsPath("Tree.mdl"), &g, nullptr);
    ASSERT_EQ(g->m_geoCount, 1u);
    EXPECT_TRUE(g->m_geometryFlags & MODEL_GEOMETRY_FLAG_OS_PATH);
    // The file does contain a skeleton, but it was not asked for, so no skeleton record may appear
    // in the cache.
    EXPECT_EQ(MdlFindLoaded(MDL_FILE_KIND_SKELETON, OsPath("Tree.mdl").c_str()), 0u);
    // On a file system that ignores case the second name would still find the file. With the file
    // gone, the same pointer can only come from the cache.
    std::remove((files.Dir() + "/Tree.mdl").c_str());
    CModelGeometry *again = nullptr;
    Load(OsPath("TREE.MDL"), &again, nullptr);
    EXPECT_EQ(again, g);
    EXPECT_TRUE(Lines().empty());
}

// Asking for the skeleton later reads the file again for the skeleton only.
TEST_F(MdlLoadTest, GeometryThenSkeletonLoadsOnlyTheSkeleton) {
    MdlTestWriteStream(MODEL_ID, MDL_STREAM_EXPANDED, Write(Geometry(1), Skeleton(1)));
    CModelGeometry *g = nullptr;
    Load(MdlTestArchivePath(MODEL_ID), &g, nullptr);
    ASSERT_EQ(g->m_geoCount, 1u);
    // The stream is replaced between the two requests. Had the geometry been read again, it would
    // have two geosets; it keeps one, while sequence id 7 proves that the skeleton comes from the
    // new stream.
    MdlTestWriteStream(MODEL_ID, MDL_STREAM_EXPANDED, Write(Geometry(2), Skeleton(7)));
    CModelGeometry *g2 = nullptr;
    CModelSkeleton *s = nullptr;
    Load(MdlTestArchivePath(MODEL_ID), &g2, &s);
    EXPECT_EQ(g2, g);
    EXPECT_EQ(g->m_geoCount, 1u);
    ASSERT_TRUE(MdlSkeletonIsValid(s));
    EXPECT_EQ(s->m_sequences[0].id, 7u);
}

TEST_F(MdlLoadTest, MissingExpandedStreamIsExpandedFirst) {
    MdlTestWriteStream(MODEL_ID, MDL_STREAM_COMPRESSED, Compressed());
    CModelGeometry *g = nullptr;
    CModelSkeleton *s = nullptr;
    Load(MdlTestArchivePath(MODEL_ID), &g, &s);
    // The expanded form is stored in the archive, not just used for this load.
    EXPECT_TRUE(FileExists(nullptr, MODEL_ID, MDL_STREAM_EXPANDED));
    EXPECT_EQ(g->m_geoCount, 1u);
    ASSERT_TRUE(MdlSkeletonIsValid(s));
    EXPECT_EQ(s->m_sequences[0].id, 100u);
}

// A stale expanded skeleton (version word 37) makes the loader expand the
// file again and read the skeleton, and the geometry, from the new stream.
TEST_F(MdlLoadTest, StaleSkeletonIsExpandedAgainOnce) {
    MdlBytes stale = MdlWriteSkeletonChunk(Skeleton(1));
    stale[0] = 37;
    // The geometry chunk in the stale file is valid and has three geosets. The count of 1 expected
    // below therefore shows that it was replaced by the one from the compressed form, and not kept
    // from the first read.
    MdlTestWriteStream(MODEL_ID, MDL_STREAM_EXPANDED, Write(Expanded{MdlWriteGeometryChunk(Geometry(3)), stale}));
    MdlTestWriteStream(MODEL_ID, MDL_STREAM_COMPRESSED, Compressed());
    CModelGeometry *g = nullptr;
    CModelSkeleton *s = nullptr;
    HFile file = nullptr;
    Load(MdlTestArchivePath(MODEL_ID), &g, &s, &file);
    const std::vector<std::string> lines = Lines();
    EXPECT_TRUE(HasLine(lines, "Model: load failed on '0x001234' (6)"));
    EXPECT_TRUE(HasLine(lines, "Model: rebloating '0x001234'"));
    ASSERT_TRUE(MdlSkeletonIsValid(s));
    EXPECT_EQ(s->m_sequences[0].id, 100u);
    EXPECT_EQ(g->m_geoCount, 1u);
    // The handle given out is the new stream's.
    ASSERT_NE(file, nullptr);
    uint32_t bytes = 0;
    // The caller owns the returned handle. The chunk reader works in place on the locked bytes, so
    // it is closed before they are unlocked, and the file is closed last.
    const void *data = FileLock(file, &bytes);
    HRiff riff = RiffOpen(RIFF_OPEN_INPLACE, bytes, data);
    uint32_t n = 0;
    const auto *chunk = static_cast<const uint8_t *>(RiffChunkLock(riff, MDL_CHUNK_SKELETON, &n));
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(MdlRead32(chunk), MDL_CHUNK_VERSION);
    RiffChunkUnlock(riff, MDL_CHUNK_SKELETON);
    HandleClose(HandleToRec(riff));
    FileUnlock(file, data);
    FileClose(file);
}

// Without a compressed stream the second read fails the same way: one
// rebloat, then the skeleton stays empty with the default cylinders.
TEST_F(MdlLoadTest, RebloatHappensAtMostOnce) {
    // The file says 10 for the cylinder top, so the 72 found at the end must be the default and
    // not a value left over from the failed read.
    MdlBytes stale = MdlWriteSkeletonChunk(Skeleton(1, 10));
    stale[0] = 37;
    MdlTestWriteStream(MODEL_ID, MDL_STREAM_EXPANDED, Write(Expanded{MdlWriteGeometryChunk(Geometry(1)), stale}));
    CModelGeometry *g = nullptr;
    CModelSkeleton *s = nullptr;
    Load(MdlTestArchivePath(MODEL_ID), &g, &s);
    const std::vector<std::string> lines = Lines();
    size_t rebloats = 0, failures = 0;
    for (const std::string &l : lines) {
        // The comparison adds 1 for a line that contains the text and 0 otherwise. Two failures
        // with one rebloat between them are expected: the first read and the repeated one.
        rebloats += l.find("rebloating") != std::string::npos;
        failures += l.find("load failed on '0x001234' (6)") != std::string::npos;
    }
    EXPECT_EQ(rebloats, 1u);
    EXPECT_EQ(failures, 2u);
    EXPECT_FALSE(MdlSkeletonIsValid(s));
    EXPECT_EQ(s->m_cylinders[0].top, 72.0f);
    EXPECT_EQ(g->m_geoCount, 1u);
}

TEST_F(MdlLoadTest, GeometryFailureIsLoggedWithoutRebloat) {
    MdlBytes geometry = MdlWriteGeometryChunk(Geometry(1));
    geometry[0] = 37;
    MdlTestWriteStream(MODEL_ID, MDL_STREAM_EXPANDED,
                       Write(Expanded{geometry, MdlWriteSkeletonChunk(Skeleton())}));
    // A compressed stream is present, so a rebloat would have something to work from. The exact
    // comparison of the log below shows that a failed geometry does not start one.
    MdlTestWriteStream(MODEL_ID, MDL_STREAM_COMPRESSED, Compressed());
    CModelGeometry *g = nullptr;
    CModelSkeleton *s = nullptr;
    Load(MdlTestArchivePath(MODEL_ID), &g, &s);
    const std::vector<std::string> lines = Lines();
    EXPECT_EQ(lines, std::vector<std::string>{"Model: load failed on '0x001234' (6)"});
    EXPECT_EQ(g->m_geoCount, 0u);
    // The texture names are in a chunk of their own and are read although the geometry chunk was
    // refused.
    EXPECT_EQ(g->m_baseTexNames.count, 1u);
    EXPECT_TRUE(MdlSkeletonIsValid(s));
}

TEST_F(MdlLoadTest, MissingOrForeignFilesLeaveEmptyRecords) {
    CModelGeometry *g = nullptr;
    CModelSkeleton *s = nullptr;
    Load(MdlTestArchivePath(MODEL_ID), &g, &s);
    EXPECT_EQ(Lines(), std::vector<std::string>{"Model: file '0x001234' could not be opened (2)"});
    EXPECT_EQ(g->m_geoCount, 0u);
    EXPECT_FALSE(MdlSkeletonIsValid(s));
    // A record that failed stays cached; asking again does not retry.
    MdlTestWriteStream(MODEL_ID, MDL_STREAM_EXPANDED, Write(Geometry(1), Skeleton()));
    CModelGeometry *g2 = nullptr;
    Load(MdlTestArchivePath(MODEL_ID), &g2, nullptr);
    EXPECT_EQ(g2, g);
    EXPECT_EQ(g->m_geoCount, 0u);

    Expanded foreign{MdlWriteGeometryChunk(Geometry(1)), MdlWriteSkeletonChunk(Skeleton())};
    foreign.type = 3;
    // Uses the next id, because the failed records of MODEL_ID are cached and would answer without
    // the file being opened.
    MdlTestWriteStream(MODEL_ID + 1, MDL_STREAM_EXPANDED, Write(foreign));
    HFile file = nullptr;
    Load(MdlTestArchivePath(MODEL_ID + 1), &g, &s, &file);
    EXPECT_EQ(Lines(), std::vector<std::string>{"Model: invalid model file '0x001235'"});
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(g->m_geoCount, 0u);
    EXPECT_FALSE(MdlSkeletonIsValid(s));
}

// Step 7: small or flat models are drawn as themselves, not as impostors.
TEST_F(MdlLoadTest, ImpostorFlagNeedsHeightAndSubstance) {
    // The table brackets the limits without fixing them: with one geoset, 150 indexes lose the
    // flag and 300 keep it. Two geosets of 60 have just 120 indexes together and still keep it, so
    // the index rule applies to single-geoset models.
    const struct {
        uint32_t geosets, indexes;
        float top;
        bool impostor;
    } cases[] = {
        {3, 300, 1.5f, false},  // flat, however many geosets
        {3, 300, 72, true},
        {1, 150, 72, false},    // one submodel of few indexes
        {1, 300, 72, true},
        {2, 60, 72, true},      // few indexes but two submodels
        {0, 0, 1.5f, true},     // no geosets: left alone
    };
    uint32_t id = MODEL_ID;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.geosets << " x " << c.indexes << ", top " << c.top);
        // Each case needs a fresh id, here 0x1235 to 0x123A, or the cache would return the records
        // of the case before. Flag 0x2 in the file is what shows up as the impostor flag.
        MdlTestWriteStream(++id, MDL_STREAM_EXPANDED, Write(Geometry(c.geosets, c.indexes), Skeleton(1, c.top, 0x2)));
        CModelGeometry *g = nullptr;
        CModelSkeleton *s = nullptr;
        Load(MdlTestArchivePath(id), &g, &s);
        ASSERT_EQ(g->m_geoCount, c.geosets);
        EXPECT_EQ((s->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR) != 0, c.impostor);
    }
    // The check needs both records new: a skeleton loaded alone keeps it.
    MdlTestWriteStream(++id, MDL_STREAM_EXPANDED, Write(Geometry(1, 6), Skeleton(1, 1.5f, 0x2)));
    CModelSkeleton *s = nullptr;
    Load(MdlTestArchivePath(id), nullptr, &s);
    EXPECT_TRUE(s->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR);
}

TEST_F(MdlLoadTest, LineageSkeletonsAreLoadedAndHeld) {
    MdlTestWriteStream(ANIM_ID, MDL_STREAM_EXPANDED, Write(Expanded{{}, MdlWriteSkeletonChunk(Skeleton(9))}));
    MdlTestWriteStream(MODEL_ID, MDL_STREAM_EXPANDED,
                       Write(Expanded{MdlWriteGeometryChunk(Geometry(1)), MdlWriteSkeletonChunk(Skeleton()),
                                      {MdlTestArchivePath(ANIM_ID)}}));
    CModelSkeleton *s = nullptr;
    Load(MdlTestArchivePath(MODEL_ID), nullptr, &s);
    // The loader brought this record in by itself, so its path is added for the cleanup.
    loaded.push_back(MdlTestArchivePath(ANIM_ID));
    ASSERT_EQ(s->m_lineage.size(), 1u);
    CModelSkeleton *anim = s->m_lineage[0];
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim, ModelFileCacheFind(MDL_FILE_KIND_SKELETON, MdlTestArchivePath(ANIM_ID).c_str()));
    EXPECT_EQ(anim->m_sequences[0].id, 9u);
    // The one instance counted is the model's hold on its lineage member; the test itself takes
    // none.
    EXPECT_EQ(anim->m_instanceCount, 1u);
    // The model's destruction lets the member wait on the unused list.
    ModelFileDestroy(s);
    EXPECT_TRUE(ModelFileIsUnused(anim));
}

// Relative lineage names are joined to the model's folder.
TEST_F(MdlLoadTest, RelativeLineageNameIsBesideTheModel) {
    WriteOs("walk.mdl", Write(Expanded{{}, MdlWriteSkeletonChunk(Skeleton(4))}));
    WriteOs("hero.mdl", Write(Expanded{{}, MdlWriteSkeletonChunk(Skeleton()), {u"walk.mdl"}}));
    CModelSkeleton *s = nullptr;
    Load(OsPath("hero.mdl"), nullptr, &s);
    // The full path beside hero.mdl is the key under which the member is cached, though the file
    // names it as plain walk.mdl.
    loaded.push_back(OsPath("walk.mdl"));
    ASSERT_EQ(s->m_lineage.size(), 1u);
    ASSERT_NE(s->m_lineage[0], nullptr);
    EXPECT_EQ(s->m_lineage[0]->m_sequences[0].id, 4u);
    EXPECT_TRUE(Lines().empty());
}

// A member that is no valid skeleton fails the model's skeleton: code 2 is
// logged, 4 returned, and the member's empty record is not kept.
TEST_F(MdlLoadTest, InvalidLineageMemberFailsTheSkeleton) {
    MdlTestWriteStream(ANIM_ID, MDL_STREAM_EXPANDED, Write(Expanded{{}, MdlWriteSkeletonChunk(Skeleton(9))}));
    MdlTestWriteStream(ANIM_ID + 2, MDL_STREAM_EXPANDED, Write(Expanded{MdlWriteGeometryChunk(Geometry(1)), {}}));
    // Missing, absolute, empty, without a skeleton.
    const std::u16string names[] = {MdlTestArchivePath(ANIM_ID + 1), u"/abs/walk.mdl", u"",
                                    MdlTestArchivePath(ANIM_ID + 2)};
    for (const std::u16string &bad : names) {
        SCOPED_TRACE(std::string(bad.begin(), bad.end()));
        // A valid member comes first in each list, so the failure strikes when one member is
        // already held and has to be given back.
        const MdlBytes file =
            Write(Expanded{{}, MdlWriteSkeletonChunk(Skeleton()), {MdlTestArchivePath(ANIM_ID), bad}});
        HRiff riff = RiffOpen(RIFF_OPEN_INPLACE, uint32_t(file.size()), file.data());
        // Calls the skeleton step directly, without MdlLoadFile, so there is no rebloat and Load
        // does not note the path. The record is therefore destroyed by hand at the end of the
        // round.
        CModelSkeleton *s = ModelSkeletonAlloc(MdlTestArchivePath(MODEL_ID).c_str());
        Lines();
        EXPECT_EQ(MdlLoadSkeleton(s, MdlTestArchivePath(MODEL_ID).c_str(), riff), MDL_LOAD_TRAILING);
        EXPECT_TRUE(HasLine(Lines(), "Model: load failed on '0x001234' (2)"));
        EXPECT_FALSE(MdlSkeletonIsValid(s));
        EXPECT_TRUE(s->m_lineage.empty());
        EXPECT_EQ(MdlFindLoaded(MDL_FILE_KIND_SKELETON, MdlTestArchivePath(ANIM_ID + 1).c_str()), 0u);
        EXPECT_EQ(MdlFindLoaded(MDL_FILE_KIND_SKELETON, MdlTestArchivePath(ANIM_ID + 2).c_str()), 0u);
        // The valid member taken before the failure is released again.
        CModelFile *anim = ModelFileCacheFind(MDL_FILE_KIND_SKELETON, MdlTestArchivePath(ANIM_ID).c_str());
        ASSERT_NE(anim, nullptr);
        EXPECT_TRUE(ModelFileIsUnused(anim));
        ModelFileDestroy(s);
        HandleClose(HandleToRec(riff));
        // Drops the valid member too, so that the next round starts without it and must load it
        // from the archive again.
        ModelFileFlushUnused();
    }
    // Through the loader the failure costs one rebloat.
    MdlTestWriteStream(MODEL_ID, MDL_STREAM_EXPANDED,
                       Write(Expanded{{}, MdlWriteSkeletonChunk(Skeleton()), {MdlTestArchivePath(ANIM_ID + 1)}}));
    CModelSkeleton *s = nullptr;
    Load(MdlTestArchivePath(MODEL_ID), nullptr, &s);
    EXPECT_TRUE(HasLine(Lines(), "Model: rebloating '0x001234'"));
    EXPECT_FALSE(MdlSkeletonIsValid(s));
}

// A lineage that leads back to a skeleton being loaded would hold itself
// forever: the member that closes the circle is refused.
TEST_F(MdlLoadTest, CircularLineageIsRefused) {
    // The shortest circle: the model names itself. The count of 0 checked below shows that the
    // refused member left no hold behind.
    MdlTestWriteStream(MODEL_ID, MDL_STREAM_EXPANDED,
                       Write(Expanded{{}, MdlWriteSkeletonChunk(Skeleton()), {MdlTestArchivePath(MODEL_ID)}}));
    CModelSkeleton *s = nullptr;
    Load(MdlTestArchivePath(MODEL_ID), nullptr, &s);
    EXPECT_TRUE(HasLine(Lines(), "Model: load failed on '0x001234' (2)"));
    EXPECT_FALSE(MdlSkeletonIsValid(s));
    EXPECT_EQ(s->m_instanceCount, 0u);

    // A circle over two files. Loading ANIM_ID asks for ANIM_ID + 1, which asks for ANIM_ID again
    // while that is still loading; the request is refused, so the inner skeleton fails, and the
    // outer one fails with it.
    MdlTestWriteStream(ANIM_ID, MDL_STREAM_EXPANDED,
                       Write(Expanded{{}, MdlWriteSkeletonChunk(Skeleton()), {MdlTestArchivePath(ANIM_ID + 1)}}));
    MdlTestWriteStream(ANIM_ID + 1, MDL_STREAM_EXPANDED,
                       Write(Expanded{{}, MdlWriteSkeletonChunk(Skeleton()), {MdlTestArchivePath(ANIM_ID)}}));
    CModelSkeleton *a = nullptr;
    Load(MdlTestArchivePath(ANIM_ID), nullptr, &a);
    loaded.push_back(MdlTestArchivePath(ANIM_ID + 1));
    EXPECT_FALSE(MdlSkeletonIsValid(a));
    EXPECT_EQ(a->m_instanceCount, 0u);
}

TEST_F(MdlLoadTest, OpenExpandedExpandsForReadingOnly) {
    EXPECT_EQ(MdlOpenExpanded(MdlTestArchivePath(MODEL_ID).c_str(), FILE_OPEN_READ), nullptr);
    EXPECT_EQ(Lines(), std::vector<std::string>{"Model: file '0x001234' could not be opened (2)"});
    MdlTestWriteStream(MODEL_ID, MDL_STREAM_COMPRESSED, Compressed());
    // Opening for writing succeeds with just the compressed stream there, and must not bring the
    // expanded stream into being. The same call for reading then does.
    HFile w = MdlOpenExpanded(MdlTestArchivePath(MODEL_ID).c_str(), FILE_OPEN_WRITE);
    ASSERT_NE(w, nullptr);
    FileClose(w);
    EXPECT_FALSE(FileExists(nullptr, MODEL_ID, MDL_STREAM_EXPANDED));
    HFile f = MdlOpenExpanded(MdlTestArchivePath(MODEL_ID).c_str(), FILE_OPEN_READ);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(FileExists(nullptr, MODEL_ID, MDL_STREAM_EXPANDED));
    FileClose(f);
}

// An archive path prints as its id in lower-case hex, padded to at least six digits: 0x1234
// becomes 0x001234, while eight digits stay eight. An ordinary path comes back unchanged.
TEST(MdlLoadNames, PrintableName) {
    EXPECT_EQ(MdlPrintableName(MdlTestArchivePath(0x1234).c_str()), u"0x001234");
    EXPECT_EQ(MdlPrintableName(MdlTestArchivePath(0xABCDEF12).c_str()), u"0xabcdef12");
    EXPECT_EQ(MdlPrintableName(u"art\\tree.mdl"), u"art\\tree.mdl");
}

}  // namespace
