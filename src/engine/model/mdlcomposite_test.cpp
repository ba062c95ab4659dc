/*
 * Tests composite characters through the public calls, with graphics on a test device and model
 * files written into a test archive. The fixture writes one skeleton and one part file before each
 * test; a test then makes an instance of the skeleton, sets its parts one or more times and looks
 * straight into the instance's records. Two outcomes recur: a merge that gives the instance
 * geometry, and a placeholder when a part or the skeleton cannot be used. Beyond these the tests
 * check what must survive a rebuild (links, deformers, opacity) and that use counts and handles
 * return to their former values. Handles a test makes are its own to close, before the fixture
 * shuts the model system down.
 */
#include "engine/model/mdlanim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdltestlog.h"
#include "engine/model/testsupport/mdlwrite.h"
#include "engine/model/testsupport/mdlwriteexp.h"

namespace {

// PartSkeleton defines the first two keys and never KEY_GONE. All must be nonzero: a rebuild skips
// old records whose key is 0.
constexpr uint32_t KEY_HAND = 0x1111, KEY_BACK = 0x2222, KEY_GONE = 0x3333;
// Each id is one archive file, so they must stay distinct. MISSING_ID is not written by SetUp, and
// the last test also takes PLAIN_SKEL_ID + 1.
constexpr uint32_t SKEL_ID = 0x5001, PART_ID = 0x5002, LINKED_ID = 0x5004,
                   LINEAGE_ID = 0x5005, LINEAGE_SKEL_ID = 0x5006, MISSING_ID = 0x5077, PLAIN_SKEL_ID = 0x5008;
// A merged part reports its class flags as its result and a part not taken reports 0, so this must
// be neither 0 nor the 7 that the tests fill results with.
constexpr uint32_t PART_CLASS_FLAGS = 0x40;

// A part as the merge takes it: one skinned quad (positions, group words,
// normals, one texture set) on bone 0 and one plain material.
MdlExpGeometry Part() {
    MdlExpGeometry g;
    g.classFlags = PART_CLASS_FLAGS;
    g.materials.push_back(MdlExpMaterial{});
    g.layers.push_back(MdlExpLayer{});
    MdlExpGeoset s;
    s.vertexCount = 4;
    s.mdlFvf = 0x1 | 0x2 | 0x4 | 0x10;
    s.vertices = MdlWriteTestVertices(s.mdlFvf, 4);
    // Two triangles sharing the edge 1-2, so all four vertices are used.
    s.indexes[0] = {0, 1, 2, 2, 1, 3};
    g.geosets.push_back(s);
    return g;
}

// The shared skeleton of the parts: composited, action points K_HAND,
// K_BACK, K_BACK on bone 0, a deformer list of sequence 1 on bone 1, and
// one sound placed at a fixed point.
MdlExpSkeleton PartSkeleton() {
    MdlExpSkeleton s;
    // Without this flag a rebuild refuses any skeleton that has valid sequences, and no test could
    // merge a part.
    s.flags = 0x1;
    // The repeated key is deliberate: definitions 1 and 2 share KEY_BACK, and links belong to the
    // first of them, index 1.
    s.actionPoints = {{KEY_HAND, {1, 2, 3}, 0, 0}, {KEY_BACK, {4, 5, 6}, 0, 0}, {KEY_BACK, {7, 8, 9}, 0, 0}};
    MdlExpTransformList list;
    list.seqId = 1;
    list.deformerId = 0;
    list.bones = {1};
    s.transformLists.push_back(list);
    MdlExpSoundEvent placed;
    s.soundEvents.push_back(placed);
    return s;
}

class MdlCompositeTest : public GrDeviceTest {
protected:
    // The base class brings up the device first. The files are written last, once the archive is
    // open.
    void SetUp() override {
        GrDeviceTest::SetUp();
        files.Open("ksmdlcomposite");
        log = LogQueueCreate(0);
        LogThrottleReset();
        ModelSetKeepUnusedFiles(0);
        skelName = Write(SKEL_ID, {}, PartSkeleton());
        partName = Write(PART_ID, Part(), {});
        char16_t missing[3];
        BuildArchiveFilePath(MISSING_ID, missing);
        missingName = missing;
    }
    // Undoes SetUp in reverse. The model system shuts down while the archive and the device still
    // exist, and the keep setting is reset because one test turns it on.
    void TearDown() override {
        LogQueueDestroy(log);
        ModelSetKeepUnusedFiles(0);
        ModelShutdown();
        files.Close();
        GrDeviceTest::TearDown();
    }
    // Every file carries both a geometry and a skeleton chunk, an unwanted one written from a
    // default value, so the same helper serves parts and skeletons. Writing an id again replaces
    // what the test archive holds for it.
    std::u16string Write(uint32_t id, const MdlExpGeometry &g, const MdlExpSkeleton &s,
                         const std::vector<std::u16string> &lineage = {}) {
        const MdlBytes file = MdlwChunkFile(MDL_FILE_TYPE_MODEL, {{MDL_CHUNK_GEOMETRY, MdlWriteGeometryChunk(g)},
                                                                  {MDL_CHUNK_SKELETON, MdlWriteSkeletonChunk(s)},
                                                                  {MDL_CHUNK_SOUND_NAMES, MdlWriteNameList({u"s0"})},
                                                                  {MDL_CHUNK_BASE_TEX_NAMES, MdlWriteNameList({u"t0"})},
                                                                  {MDL_CHUNK_LINEAGE_NAMES, MdlWriteNameList(lineage)}});
        return MdlTestPutModel(id, file);
    }
    // Sounds are off by default; only the handle-counting test passes 0 to get the placed sound.
    HModel Composite(uint32_t flags = MODEL_CREATE_NO_SOUNDS) {
        return ModelCreateFromSkeleton(skelName.c_str(), at, flags, nullptr);
    }
    // The pointers refer to the strings in names, which live until the call returns. There must be
    // at least one name, since a count of 0 asserts, and results, when given, needs room for one
    // entry per name.
    void SetParts(HModel h, std::vector<std::u16string> names, uint32_t *results = nullptr) {
        std::vector<const char16_t *> p;
        for (const std::u16string &n : names)
            p.push_back(n.c_str());
        ModelSetCompositeParts(h, uint32_t(p.size()), p.data(), results);
    }
    HModel Linked() { return ModelCreate(Write(LINKED_ID, Part(), {}).c_str(), at); }
    static CModel *Of(HModel h) { return MODEL_FROM_HANDLE(h); }
    static CIGrModel *Gr(HModel h) { return IGrModelFromHandle(Of(h)->m_grModel); }
    // Compares instances, not handles. A point that never had a link has a null list, which counts
    // as not linked.
    static bool LinkedAt(HModel parent, size_t point, HModel link) {
        const std::vector<CModel *> *links = Of(parent)->m_actionPoints[point].links;
        return links && std::find(links->begin(), links->end(), Of(link)) != links->end();
    }
    static void Close(HModel h) { HandleClose(HandleToRec(h)); }

    CRtlTestArchive files;
    HLogQueue log = nullptr;
    std::u16string skelName, partName, missingName;
    const float at[3] = {10, 20, 30};
};

// The placeholder column: radius 36 from z -72 to 0.
void ExpectPlaceholder(HModel h) {
    const CModel *m = MODEL_FROM_HANDLE(h);
    EXPECT_EQ(ModelHasGeometry(h), 0u);
    CIGrModel *gr = IGrModelFromHandle(m->m_grModel);
    // A failed ASSERT leaves only this helper, so the calling test runs on after it.
    ASSERT_NE(gr, nullptr);
    ASSERT_EQ(gr->m_submodel.size(), 1u);
    const GrGeosetData *d = gr->m_submodel[0].geoset->m_data;
    float zMin = 1e9f, zMax = -1e9f, rMax = 0;
    for (uint32_t i = 0; i < d->vertexCount; ++i) {
        const float *v = reinterpret_cast<const float *>(&d->vertices[i * d->stride]);
        zMin = std::min(zMin, v[2]);
        zMax = std::max(zMax, v[2]);
        // Distance from the z axis; only the largest counts, so vertices on the axis do no harm.
        // Its check allows a small error because the ring's coordinates are rounded.
        rMax = std::max(rMax, std::hypot(v[0], v[1]));
    }
    EXPECT_FLOAT_EQ(zMin, -72.0f);
    EXPECT_FLOAT_EQ(zMax, 0.0f);
    EXPECT_NEAR(rMax, 36.0f, 1e-4f);
}

TEST_F(MdlCompositeTest, SkeletonCopyIsPrivateAndDrawsThePlaceholderUntilPartsAreSet) {
    MdlExpSkeleton impostor = PartSkeleton();
    impostor.flags |= 0x2;  // the file asks for an impostor
    // Replaces the fixture's skeleton before anything has loaded it, so the instance below reads
    // this one.
    skelName = Write(SKEL_ID, {}, impostor);
    HModel h = Composite();
    CModel *m = Of(h);
    ExpectPlaceholder(h);
    EXPECT_TRUE(m->m_geom->m_fileName.empty());
    EXPECT_EQ(m->m_impostor, 0u);
    EXPECT_TRUE(m->m_flags & MODEL_CREATE_NO_IMPOSTOR);

    CModelSkeleton *s = m->m_skel;
    auto *shared = static_cast<CModelSkeleton *>(ModelFileCacheFind(MDL_FILE_KIND_SKELETON, skelName.c_str()));
    ASSERT_NE(shared, nullptr);
    EXPECT_NE(s, shared) << "the cache keeps the shared record, not the copy";
    EXPECT_EQ(s->m_parent, shared);
    // The one use is the copy's hold on its parent; loading the file added none that lasts.
    EXPECT_EQ(shared->m_instanceCount, 1u);
    EXPECT_EQ(s->m_instanceCount, 1u);
    EXPECT_EQ(s->m_fileName, shared->m_fileName);
    EXPECT_EQ(s->m_actionPoints, shared->m_actionPoints) << "sections stay the parent's";
    ASSERT_EQ(s->m_seqCount, 1u);
    // The copy has its own sequence table, so play states must point into it and not into the
    // shared one.
    EXPECT_NE(s->m_sequences.data(), shared->m_sequences.data());
    EXPECT_EQ(m->m_play.sequence, &s->m_sequences[0]);
    EXPECT_EQ(m->m_actionPoints.size(), 3u);

    uint32_t results[2] = {7, 7};
    SetParts(h, {partName}, results);
    EXPECT_EQ(ModelHasGeometry(h), 1u);
    EXPECT_EQ(results[0], PART_CLASS_FLAGS);
    EXPECT_EQ(Gr(h)->m_category, 1u);
    // The geometry has no file name, so the tag comes from the skeleton's id: 0x5001 becomes
    // 0xE0005001.
    EXPECT_EQ(Gr(h)->m_tag, SKEL_ID | 0xE0000000u);
    EXPECT_EQ(m->m_play.sequence, &s->m_sequences[0]) << "the play state follows the re-read table";
    EXPECT_EQ(s->m_parent, shared);
    // The re-sync adds a use of the parent before the teardown gives one back, so the count goes
    // 1, 2, 1 and never reaches 0.
    EXPECT_EQ(shared->m_instanceCount, 1u);
    Close(h);
}

TEST_F(MdlCompositeTest, MissingPartKeepsThePlaceholderAndTheLinksOfRemainingKeys) {
    HModel h = Composite(), hand = Linked(), back = Linked();
    SetParts(h, {partName});
    ASSERT_EQ(ModelHasGeometry(h), 1u);
    ModelLink(h, KEY_HAND, hand, 0x12);
    ModelLink(h, KEY_BACK, back, 0x12);
    ASSERT_EQ(Of(h)->m_linkCount, 2u);

    uint32_t results[2] = {7, 7};
    // One part without submodels stops the whole merge, so the good part reports 0 as well.
    SetParts(h, {partName, missingName}, results);
    ExpectPlaceholder(h);
    EXPECT_EQ(results[0], 0u) << "no merge ran";
    EXPECT_EQ(results[1], 0u);
    // Old keys are HAND, BACK, BACK: record 0 moves to 0 and record 1 to 1. Record 2 finds
    // definition 1 taken and is dropped, so both links stay in place.
    EXPECT_TRUE(LinkedAt(h, 0, hand));
    EXPECT_TRUE(LinkedAt(h, 1, back));
    EXPECT_EQ(Of(h)->m_linkCount, 2u);
    EXPECT_TRUE(Of(hand)->m_flags & MODEL_FLAG_LINKED);
    // One reference is the test's handle, the other the link.
    EXPECT_EQ(Of(hand)->m_refCount.load(), 2);

    // Asked again once the file is there.
    Write(MISSING_ID, Part(), {});
    // The loader has released the record of the failed load, but it may still be parked as unused.
    // Flushing makes the next call read the file just written.
    ModelFileFlushUnused();
    SetParts(h, {partName, missingName}, results);
    EXPECT_EQ(ModelHasGeometry(h), 1u);
    EXPECT_TRUE(LinkedAt(h, 1, back));
    Close(hand);
    Close(back);
    Close(h);
}

TEST_F(MdlCompositeTest, ActionPointRecordsFollowTheirKeys) {
    HModel h = Composite(), gone = Linked(), hand = Linked(), back = Linked();
    CModel *m = Of(h);
    // A previous build whose skeleton had the definitions in another order
    // and one key the shared skeleton lacks, the last one a second K_BACK.
    uint8_t defs[4][MDL_ACTION_POINT_BYTES] = {};
    const uint32_t keys[4] = {KEY_GONE, KEY_BACK, KEY_HAND, KEY_BACK};
    for (int i = 0; i < 4; ++i)
        std::memcpy(defs[i], &keys[i], 4);
    // Points the private copy at a local array, which must live until SetParts. The rebuild reads
    // the keys from it first, then the re-sync puts back the parent's three definitions, so the
    // pointer does not outlast this test.
    m->m_skel->m_actionPoints = &defs[0][0];
    m->m_skel->m_actionPointCount = 4;
    // Records and definitions are matched by index, so both need four entries.
    m->m_actionPoints.resize(4);
    for (uint32_t i = 0; i < 4; ++i) {
        // The position marks where a record came from, and active starts at 0 so that a 1
        // afterwards must come from the rebuild.
        m->m_actionPoints[i].position[0] = float(i);
        m->m_actionPoints[i].key = keys[i];
        m->m_actionPoints[i].active = 0;
    }
    ModelLink(h, KEY_GONE, gone, 0x12);
    ModelLink(h, KEY_BACK, back, 0x12);
    ModelLink(h, KEY_HAND, hand, 0x12);
    ASSERT_TRUE(LinkedAt(h, 0, gone) && LinkedAt(h, 1, back) && LinkedAt(h, 2, hand));

    // A missing part is enough, as action points are rebuilt whether or not a merge runs. Old
    // record 0 finds no definition, 1 moves to 1, 2 moves to 0, and 3 finds definition 1 taken.
    SetParts(h, {missingName});
    ASSERT_EQ(m->m_actionPoints.size(), 3u);
    const ModelActionPoint &a = m->m_actionPoints[0], &b = m->m_actionPoints[1], &c = m->m_actionPoints[2];
    EXPECT_TRUE(LinkedAt(h, 0, hand));
    EXPECT_EQ(a.position[0], 2.0f);
    EXPECT_EQ(a.key, KEY_HAND);
    EXPECT_EQ(a.active, 1u);
    // The first old K_BACK record (the one with the link) moves in; the
    // second one of the key does not overwrite it.
    EXPECT_TRUE(LinkedAt(h, 1, back));
    EXPECT_EQ(b.position[0], 1.0f);
    // The search stops at the first definition of a key, so the second KEY_BACK keeps a fresh
    // record: no links, position at infinity, already active.
    EXPECT_EQ(c.links, nullptr);
    EXPECT_EQ(c.position[0], std::numeric_limits<float>::infinity());
    EXPECT_EQ(c.active, 1u);

    // The model at the key that is gone is released: our handle is its last.
    EXPECT_FALSE(Of(gone)->m_flags & MODEL_FLAG_LINKED);
    EXPECT_EQ(Of(gone)->m_refCount.load(), 1);
    // Three links were made; releasing the one at the lost key lowers the count to 2.
    EXPECT_EQ(m->m_linkCount, 2u);
    Close(gone);
    Close(hand);
    Close(back);
    Close(h);
}

TEST_F(MdlCompositeTest, DeformerKeepsPlayingWithItsFlagsAndWeight) {
    // Runs once with a real merge and once with a placeholder, since deformers are restarted after
    // either.
    for (const std::u16string &part : {partName, missingName}) {
        HModel h = Composite();
        SetParts(h, {partName});
        ModelPlayDeformers(h, 1, 0.25f, 0x2);
        CModel *m = Of(h);
        ASSERT_FALSE(m->m_boneOverrides.empty());
        SetParts(h, {part});
        // An empty list would let the loop below pass without checking anything.
        ASSERT_FALSE(m->m_boneOverrides.empty());
        for (const ModelBoneOverride &d : m->m_boneOverrides) {
            EXPECT_FLOAT_EQ(d.weight, 0.25f);
            EXPECT_EQ(d.state.flags, 0x2u);
            ASSERT_EQ(d.state.sequence, &m->m_skel->m_sequences[0]) << "a sequence of the re-read table";
        }
        // Posing reads the deformer's sequence and the play state.
        ModelUpdate(h, 0.05f, nullptr, 0);
        Close(h);
    }
}

TEST_F(MdlCompositeTest, HalfTransparentCompositeKeepsItsOpacityAndTranslucentMaterials) {
    HModel h = Composite();
    SetParts(h, {partName});
    CModel *m = Of(h);
    ModelSetOpacity(h, 128);
    ModelApplyOpacity(m, 128, 0);
    // Cleared so that the flag found after the rebuild can only have been set by it, for an
    // applied opacity other than 255.
    m->m_flags &= ~MODEL_FLAG_PUSH_COLORS;
    SetParts(h, {partName});
    ASSERT_EQ(ModelHasGeometry(h), 1u);
    EXPECT_EQ(m->m_appliedOpacity, 128u);
    EXPECT_EQ(m->m_targetOpacity, 128u);
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_PUSH_COLORS);
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_DIRTY);
    const uint32_t index = ModelSubmodelMtlIndex(m->m_geom, 0);
    CIGrMaterial *translucent = IGrMaterialFromHandle(m->m_iTranslucentMtls->mtls[index]);
    // If both tables held the same material, the next check could not tell which one was drawn.
    EXPECT_NE(translucent, IGrMaterialFromHandle(m->m_iOpaqueMtls->mtls[index]));
    EXPECT_EQ(Gr(h)->m_submodel[0].material, translucent);

    // At full opacity the rebuild leaves no colour push behind.
    ModelApplyOpacity(m, 255, 0);
    SetParts(h, {partName});
    EXPECT_FALSE(m->m_flags & MODEL_FLAG_PUSH_COLORS);
    EXPECT_EQ(Gr(h)->m_submodel[0].material, IGrMaterialFromHandle(m->m_iOpaqueMtls->mtls[index]));
    Close(h);
}

TEST_F(MdlCompositeTest, RebuildStartsAtDetailLevelZeroWithBuildFlagsCleared) {
    HModel h = Composite(MODEL_CREATE_NO_SOUNDS | MODEL_CREATE_NO_BLIT_SOURCES);
    SetParts(h, {partName});
    CModel *m = Of(h);
    EXPECT_TRUE(m->m_geom->m_geometryFlags & 0x10) << "the merge leaves out materials of missing blit textures";
    // Drawn at level 2 and fading in, with flags the new build sets anew.
    m->m_stateFlags = (m->m_stateFlags & ~MODEL_STATE_LOD_MASK) | 0x4 | MODEL_STATE_FADING_IN;
    m->m_flags |= MODEL_CREATE_NO_FADE_IN | MODEL_FLAG_ANIM_COLORS | MODEL_FLAG_PARTICLES_ALIVE;
    m->m_visibilityMask = 0x1;
    SetParts(h, {partName});
    EXPECT_EQ(m->m_stateFlags & MODEL_STATE_LOD_MASK, 0x1u) << "the new graphics model holds level 0";
    // Cleared only because the instance was fading in when the rebuild began.
    EXPECT_FALSE(m->m_flags & MODEL_CREATE_NO_FADE_IN);
    EXPECT_FALSE(m->m_flags & MODEL_FLAG_ANIM_COLORS) << "the skeleton has no colour tracks";
    EXPECT_FALSE(m->m_flags & MODEL_FLAG_PARTICLES_ALIVE);
    EXPECT_EQ(m->m_visibilityMask, 0xFFFFFFFFu);
    // Emptying the geometry zeroes its flags, so each rebuild has to set this one again.
    EXPECT_TRUE(m->m_geom->m_geometryFlags & 0x10);
    Close(h);
}

TEST_F(MdlCompositeTest, PartIdsNameArchiveFiles) {
    HModel h = Composite();
    uint32_t results[2] = {7, 7};
    const uint32_t one[1] = {PART_ID};
    ModelSetCompositePartIds(h, 1, one, results);
    EXPECT_EQ(ModelHasGeometry(h), 1u);
    EXPECT_EQ(results[0], PART_CLASS_FLAGS);
    // Id 0 names no file: a missing part.
    const uint32_t two[2] = {PART_ID, 0};
    ModelSetCompositePartIds(h, 2, two, results);
    ExpectPlaceholder(h);
    // Was 0x40 after the first call, so the loader has reset it before finding a part missing.
    EXPECT_EQ(results[0], 0u);
    EXPECT_EQ(results[1], 0u);
    // Null results are allowed; the call then uses a scratch array of its own.
    ModelSetCompositePartIds(h, 1, one, nullptr);
    EXPECT_EQ(ModelHasGeometry(h), 1u);
    Close(h);
}

TEST_F(MdlCompositeTest, RebuildsReleaseWhatThePreviousBuildMade) {
    HModel h = Composite(0);  // placed sounds on
    CModel *m = Of(h);
    SetParts(h, {partName});
    ASSERT_EQ(ModelHasGeometry(h), 1u);
    ASSERT_EQ(m->m_placedSounds.size(), 1u);
    // Counted after the first merge, so each rebuild must release exactly as many handles as it
    // creates.
    const uint32_t handles = HandleGetAllocCount();
    for (int i = 0; i < 3; ++i) {
        // Objects of a build whose parts had clouds, lights, lightnings and
        // streaks.
        const uint8_t white[3] = {255, 255, 255};
        const float zero[3] = {0, 0, 0};
        // The test part has none of these, so they are added by hand; the instance owns them and
        // the rebuild must release them.
        m->m_clouds.push_back({1, GrCloudCreate(0, 1, zero, zero, 0, GrRange{1, 2}, 0, nullptr, 0)});
        m->m_lights.push_back(GrLightCreate(1, white, 1.0f));
        m->m_iLightnings.push_back(GrLightningCreate(0, GrRange{1, 2}, 1, 4, 0, 1, 1, 0, 0));
        m->m_streaks.push_back(GrStreakCreate(0));
        m->m_streakEmitterStates.assign(MDL_STREAK_STATE_WORDS, 0);
        SetParts(h, {partName});
        EXPECT_EQ(HandleGetAllocCount(), handles) << "rebuild " << i;
        EXPECT_EQ(m->m_placedSounds.size(), 1u);
        EXPECT_TRUE(m->m_clouds.empty());
        EXPECT_TRUE(m->m_lights.empty());
        EXPECT_TRUE(m->m_iLightnings.empty());
        EXPECT_TRUE(m->m_streaks.empty());
        EXPECT_TRUE(m->m_streakEmitterStates.empty());
    }
    // A placeholder rebuild starts no sounds and keeps none.
    SetParts(h, {missingName});
    EXPECT_TRUE(m->m_placedSounds.empty());
    Close(h);
}

TEST_F(MdlCompositeTest, RecordsGoBackWhenTheInstanceDies) {
    // A lineage member whose sequences the skeleton plays.
    const std::u16string member = Write(LINEAGE_ID, {}, MdlExpSkeleton{});
    MdlExpSkeleton s = PartSkeleton();
    s.sequences.push_back(MdlExpSequence{1, 2});
    skelName = Write(LINEAGE_SKEL_ID, {}, s, {member});
    for (uint32_t keep : {0u, 1u}) {
        ModelSetKeepUnusedFiles(keep);
        HModel h = Composite();
        CModelSkeleton *copy = Of(h)->m_skel, *shared = copy->m_parent;
        ASSERT_NE(shared, nullptr);
        ASSERT_EQ(copy->m_lineage.size(), 1u);
        CModelSkeleton *lineageCopy = copy->m_lineage[0], *lineageShared = shared->m_lineage[0];
        ASSERT_NE(lineageCopy, nullptr);
        EXPECT_NE(lineageCopy, lineageShared);
        EXPECT_EQ(lineageCopy->m_parent, lineageShared);
        // The first pass checks the new copy, the later ones the state after a rebuild. The
        // lineage copies are reused, not made anew, so their addresses must not change.
        for (int rebuild = 0; rebuild < 3; ++rebuild) {
            EXPECT_EQ(shared->m_instanceCount, 1u);
            EXPECT_EQ(lineageShared->m_instanceCount, 2u) << "the shared skeleton's and the copy's";
            EXPECT_EQ(lineageCopy->m_instanceCount, 1u);
            EXPECT_EQ(copy->m_lineage[0], lineageCopy);
            EXPECT_EQ(lineageCopy->m_parent, lineageShared);
            SetParts(h, {partName});
            EXPECT_EQ(ModelHasGeometry(h), 1u);
        }
        EXPECT_EQ(ModelFileUnusedCount(), 1u) << "the part's geometry, until the sweep";
        Close(h);
        if (keep) {
            // The geometry and the skeleton copy (still holding the lineage
            // copy and the shared records) and the part's geometry; their
            // destruction parks the rest, which the flush takes too.
            EXPECT_EQ(ModelFileUnusedCount(), 3u);
            // The pointer may be used here only because keeping is on: the closed instance's copy
            // is parked, not destroyed.
            EXPECT_TRUE(ModelFileIsUnused(copy));
            ModelFileFlushUnused();
        }
        EXPECT_EQ(ModelFileUnusedCount(), 0u);
        // No record may remain, used or unused, so the second pass starts from an empty cache.
        EXPECT_EQ(ModelFileCacheCount(), 0u);
    }
}

TEST_F(MdlCompositeTest, SkeletonsNotMadeForPartsAreLeftAlone) {
    // Sequences without the composited flag: logged, nothing changes.
    skelName = Write(PLAIN_SKEL_ID, {}, MdlExpSkeleton{});
    HModel h = Composite();
    uint32_t results[1] = {7};
    SetParts(h, {partName}, results);
    ExpectPlaceholder(h);
    EXPECT_EQ(results[0], 0u);
    bool logged = false;
    for (const std::string &line : MdlTestLogLines(log))
        logged = logged || line.find("not made for parts") != std::string::npos;
    EXPECT_TRUE(logged);
    Close(h);

    // A skeleton chunk that does not load leaves empty lineage slots.
    MdlBytes bad = MdlwChunkFile(MDL_FILE_TYPE_MODEL, {{MDL_CHUNK_SKELETON, MdlBytes{38, 0, 0, 0, 1}},
                                                       {MDL_CHUNK_LINEAGE_NAMES, MdlWriteNameList({u"x"})}});
    // A new id, so that the plain skeleton loaded above is not found under this name.
    skelName = MdlTestPutModel(PLAIN_SKEL_ID + 1, bad);
    h = Composite();
    ASSERT_EQ(Of(h)->m_skel->m_lineage.size(), 1u);
    EXPECT_EQ(Of(h)->m_skel->m_lineage[0], nullptr);
    // This skeleton has no valid sequences, so the check that refused the plain one lets it
    // through. The re-sync skips the empty slot, and the loader then finds the skeleton unusable
    // and merges nothing.
    SetParts(h, {partName});
    ExpectPlaceholder(h);
    Close(h);
}

}  // namespace
