/*
 * Checks the appearance tracks by writing small model files, loading them through the engine and
 * calling the update functions directly. Each test sets the clock or the play time to a chosen
 * value, runs one update and compares what reached the graphics model with numbers worked out by
 * hand. Clock and play time are given different values where it matters, so that reading the wrong
 * one shows up.
 */
#include "engine/model/mdlanim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlupdtest.h"
#include "engine/model/testsupport/mdlwrite.h"
#include "engine/model/testsupport/mdlwriteexp.h"

namespace {

// Supplies a one-quad model whose material can name a colour track, and a way to load it with any
// skeleton.
class MdlTrackTest : public MdlUpdTest {
protected:
    // One quad on one layered material (flags byte as given).
    static MdlExpGeometry Quad(uint8_t mtlFlags = 0, uint32_t colourKey = 0) {
        MdlExpGeometry g = MdlTestQuadGeometry();
        g.materials[0].flags = mtlFlags;
        g.materials[0].colourKey = colourKey;
        return g;
    }
    // Writes geometry, skeleton and name lists into one model file, stores it under an unused id
    // and creates an instance from it without sounds. The geometry must be loaded on return, since
    // the update functions leave early without it.
    CModel *Create(const MdlExpGeometry &g, const MdlExpSkeleton &s) {
        const MdlBytes file = MdlwChunkFile(MDL_FILE_TYPE_MODEL, {{MDL_CHUNK_GEOMETRY, MdlWriteGeometryChunk(g)},
                                                                  {MDL_CHUNK_SKELETON, MdlWriteSkeletonChunk(s)},
                                                                  {MDL_CHUNK_SOUND_NAMES, MdlWriteNameList({})},
                                                                  {MDL_CHUNK_BASE_TEX_NAMES, MdlWriteNameList({u"t0"})},
                                                                  {MDL_CHUNK_AMAT_NAMES, MdlWriteNameList({u"m0"})},
                                                                  {MDL_CHUNK_LINEAGE_NAMES, MdlWriteNameList({})},
                                                                  {MDL_CHUNK_EVENT_MODEL_NAMES, MdlWriteNameList({})}});
        const uint32_t id = nextId++;
        CModel *m = Of(MdlUpdTest::Create(MdlTestPutModel(id, file), MODEL_CREATE_NO_SOUNDS));
        EXPECT_TRUE(m->m_flags & MODEL_FLAG_HAS_GEOMETRY);
        return m;
    }
    static CIGrModel *Gr(const CModel *m) { return IGrModelFromHandle(m->m_grModel); }
    // Runs the model clock forward (it wraps) to the value asked for.
    static void SetClock(uint32_t clock) { ModelTickTicks(clock - ModelGetClock()); }

    // Goes up with each model, so that two models in one test come from different files.
    uint32_t nextId = 0x3000;
};

TEST_F(MdlTrackTest, FreeRunningColourReadsTheClockRemainderWithAlphaScaledByOpacity) {
    MdlExpSkeleton s;
    s.colourTracks = {MdlExpTrack{0x77, {100, 600}, {0, 100, 0, 255, 250, 100, 100, 255}}};
    SetClock(1250);
    CModel *m = Create(Quad(0, 0x77), s);
    m->m_appliedOpacity = 128;
    ModelUpdateSubmodelColors(m);
    // t = 1250 mod 500 = 250: three tenths of the way from the first key.
    EXPECT_EQ(Gr(m)->m_submodel[0].color, 0x804B641Eu);
    // Following the sequence instead (flags byte 0x10) reads the play time.
    CModel *seq = Create(Quad(0x10, 0x77), s);
    seq->m_play.time = 600;
    ModelUpdateSubmodelColors(seq);
    // Play time 600 falls on the last key, so its colour arrives unblended; the clock would have
    // given the mix above.
    EXPECT_EQ(Gr(seq)->m_submodel[0].color, 0xFFFA6464u);
}

TEST_F(MdlTrackTest, WithoutAColourRowOnlyARequestedPushSetsTheDefault) {
    MdlExpSkeleton s;
    s.colourTracks = {MdlExpTrack{0x77, {0, 100}, {1, 2, 3, 4, 5, 6, 7, 8}}};
    // The material's colour key is 0, so the track in the skeleton is not used.
    CModel *m = Create(Quad(), s);
    const float grey[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    std::copy(grey, grey + 4, m->m_effectParams[3]);
    m->m_appliedOpacity = 200;
    // A marker value, to show whether the update wrote to the submodel at all.
    Gr(m)->m_submodel[0].color = 0x12345678;
    ModelUpdateSubmodelColors(m);
    EXPECT_EQ(Gr(m)->m_submodel[0].color, 0x12345678u);
    m->m_flags |= MODEL_FLAG_PUSH_COLORS;
    ModelUpdateSubmodelColors(m);
    // Alpha is the opacity, 200 (0xC8). The channels are cut down, not rounded: 0.5 * 255 = 127.5
    // gives 0x7F and 0.25 * 255 = 63.75 gives 0x3F.
    EXPECT_EQ(Gr(m)->m_submodel[0].color, 0xC87F3FFFu);
    EXPECT_FALSE(m->m_flags & MODEL_FLAG_PUSH_COLORS);
}

TEST_F(MdlTrackTest, TextureTransformsCentreScrollAndProject) {
    MdlExpSkeleton s;
    MdlExpTexAnim still;
    // A base of 0.5 cancels the centring by -0.5, so without keys the matrix comes out as
    // identity.
    still.base[0] = still.base[1] = 0.5f;
    MdlExpTexAnim scroll;
    scroll.flags = 0x8000000;  // free-running
    scroll.transTimes = {0, 1000};
    // Moves one whole unit along the first axis in 1000 ticks.
    scroll.translations = {0, 0, 0, 1, 0, 0};
    MdlExpTexAnim projected = still;
    projected.flags = 0x20000000;
    s.texAnims = {still, scroll, projected};
    SetClock(7250);
    CModel *m = Create(Quad(), s);
    ModelPoseTextureTransforms(m, 0);
    const std::vector<GrMatrix> &t = Gr(m)->m_textureTransforms;
    ASSERT_GE(t.size(), 3u);
    const float identity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    // Clock 7250 is 250 into the period, a shift of 0.25, and centring takes off 0.5. The second
    // axis has no shift and keeps the bare -0.5.
    const float scrolled[3][4] = {{1, 0, 0, -0.25f}, {0, 1, 0, -0.5f}, {0, 0, 1, 0}};
    // Both axes are halved and the second is flipped, while the base leaves 0.5 in the last
    // column.
    const float flipped[3][4] = {{0.5f, 0, 0, 0.5f}, {0, -0.5f, 0, 0.5f}, {0, 0, 1, 0}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(t[0].m[r][c], identity[r][c], 1e-6f) << r << c;
            EXPECT_NEAR(t[1].m[r][c], scrolled[r][c], 1e-6f) << r << c;
            EXPECT_NEAR(t[2].m[r][c], flipped[r][c], 1e-6f) << r << c;
        }
    }
    // A frame later (250 ticks) the scroll has moved on a quarter.
    ModelTickTicks(250);
    ModelPoseTextureTransforms(m, 0);
    // Now 500 into the period: 0.5 - 0.5 = 0.
    EXPECT_NEAR(Gr(m)->m_textureTransforms[1].m[0][3], 0.0f, 1e-6f);
    // Past 2^31 ticks the clock reads on as unsigned: 2^32 - 200 is 96 into
    // the period, not a negative remainder.
    SetClock(0xFFFFFF38u);
    ModelPoseTextureTransforms(m, 0);
    EXPECT_NEAR(Gr(m)->m_textureTransforms[1].m[0][3], 0.096f - 0.5f, 1e-6f);
}

// Track values as the tables store them.
std::vector<uint8_t> Floats(std::initializer_list<float> values) {
    std::vector<uint8_t> out(4 * values.size());
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}

TEST_F(MdlTrackTest, MaterialConstantsFollowTheirTablesAndClocks) {
    MdlExpGeometry g = Quad();
    // Clears the layered material so that the quad uses the binary one, which is the kind that
    // carries constants.
    g.materials.clear();
    g.layers.clear();
    MdlExpBinaryMaterial b;
    b.constCount = 4;
    g.binaryMaterials = {b};
    // Bit 0x1 puts the first two on the play time; the vector runs on the clock. No track has key
    // 0x99, so the last one must come out as zeros.
    g.consts = {MdlExpConst{0x1 | 0x2, 0x11, "scalar"}, MdlExpConst{0x1 | 0x6, 0x12, "byte"},
                MdlExpConst{0x0, 0x13, "vector"}, MdlExpConst{0x2, 0x99, "none"}};
    MdlExpSkeleton s;
    s.floatTracks = {MdlExpTrack{0x11, {0, 1000}, Floats({0, 4})}};
    s.byteTracks = {MdlExpTrack{0x12, {0, 1000}, {0, 255}}};
    s.vectorTracks = {MdlExpTrack{0x13, {100, 600}, Floats({0, 0, 0, 0, 10, 20, 30, 40})}};
    SetClock(1250);
    CModel *m = Create(g, s);
    ASSERT_TRUE(m->m_flags & MODEL_FLAG_ANIM_CONSTS);
    m->m_play.time = 250;
    ModelUpdateMaterialConstants(m);
    const std::vector<GrSubmodelConstant> &set = Gr(m)->m_submodel[0].constants;
    const std::vector<MdlMtlConst> &consts = m->m_geom->m_binaryMtls.consts;
    // Play time 250 is a quarter along: 0.25 * 4 = 1 for the scalar and 0.25 for the byte. The
    // vector is read at 1250 mod 500 = 250, three tenths of the way from key 100 to 600, giving 3,
    // 6, 9 and 12.
    const float expect[4][4] = {{1, 1, 1, 1}, {0.25f, 0.25f, 0.25f, 0.25f}, {3, 6, 9, 12}, {0, 0, 0, 0}};
    for (uint32_t k = 0; k < 4; ++k) {
        // Looked up by register, so the test does not depend on the order in which constants are
        // stored.
        auto it = std::find_if(set.begin(), set.end(), [&](const GrSubmodelConstant &c) { return c.key == consts[k].reg; });
        ASSERT_NE(it, set.end()) << consts[k].name;
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(it->value[c], expect[k][c], 1e-5f) << consts[k].name;
    }
}

TEST_F(MdlTrackTest, VisibilityTracksToggleByKeyAndGate) {
    MdlExpSkeleton s;
    s.actionPoints.resize(1);
    // Track 0 (initial state 1, gated by bit 31, which no track owns) hides
    // the geoset between its second and third keys; track 1, gated by track
    // 0's bit, switches the action point whatever its own key says.
    s.visTracks = {{31, 1, {0, 1000, 2000}}, {0, 1, {0}}};
    MdlExpGeometry g = Quad();
    // List i belongs to track i: the first names geoset 0, the second action point 0.
    g.visLists = {{0, 0}, {3, 0}};
    CModel *m = Create(g, s);
    struct Step {
        int32_t time;
        // The times sit on both sides of each key, and the final step goes back to 1500 to show
        // that the state depends on the time and not on the steps before it.
        uint32_t visible, active;
    } steps[] = {{0, 1, 1}, {999, 1, 1}, {1000, 0, 0}, {1999, 0, 0}, {2000, 1, 1}, {5000, 1, 1}, {1500, 0, 0}};
    for (const Step &st : steps) {
        m->m_play.time = uint32_t(st.time);
        ModelUpdateVisibility(m);
        EXPECT_EQ(Gr(m)->m_submodel[0].visible, st.visible) << st.time;
        EXPECT_EQ(m->m_actionPoints[0].active, st.active) << st.time;
        // Both bits change in the same call, because track 0 is handled before track 1 reads its
        // gate.
        EXPECT_EQ(m->m_visibilityMask & 0x3, st.visible ? 0x3u : 0x0u) << st.time;
    }
}

}  // namespace
