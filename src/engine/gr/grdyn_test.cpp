/*
 * Drives dynamic vertex sets from both ends: the tests write through handles, as a game would, and
 * read back through the driver's callback table or the set's fields. They cover the lock rules,
 * what a resize keeps, the limits on bounds and the refusal of a handle of another type. The death
 * checks run their statement in a child process, so the set in the test itself is unchanged
 * afterwards.
 */
#include "engine/gr/grdyn.h"

#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/testsupport/grtestdev.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using GrDynasetTest = GrDeviceTest;

TEST_F(GrDynasetTest, DriverReadsWhatTheGameWrote) {
    HGrDynaset h = GrDynasetCreate(0x5, 0);
    uint32_t id = IGrIdObjectGetId(IGrDynasetFromHandle(h));
    const DdiCallbackTable *cb = GrDeviceGetCallbacks();
    EXPECT_EQ(cb->dynasetGetVertexFvf(id), 0x5u);
    EXPECT_EQ(cb->dynasetGetVertexCount(id), 0u);  // never locked
    EXPECT_EQ(cb->dynasetGetIndexCount(id), 0u);

    // Three vertices of six floats each in format 0x5, hence 18 values.
    auto *v = static_cast<float *>(GrDynasetLockVertices(h, 3));
    for (int i = 0; i < 18; ++i)
        v[i] = float(i);
    uint16_t *ix = GrDynasetLockIndices(h, 3);  // both locks at once are fine
    ix[0] = 2, ix[1] = 1, ix[2] = 0;
    GrDynasetUnlockIndices(h);
    const float lo[3] = {0, 0, 0}, hi[3] = {2, 2, 2};
    GrDynasetUnlockVertices(h, lo, hi);
    EXPECT_EQ(cb->dynasetGetVertexCount(id), 3u);
    EXPECT_EQ(cb->dynasetGetIndexCount(id), 3u);

    float out[18] = {};
    uint16_t outIx[3] = {};
    // Neither 0 nor 1, so the later check proves that the output call wrote it.
    uint32_t transformed = 7;
    uint32_t frustum = GrFrustumGetId(GrFrustumGetCurrent());
    cb->dynasetOutput(3, out, 0x5, 3, outIx, id, frustum, nullptr, &transformed, 0);
    // Reading v after the unlock works here because nothing has resized the vertices since.
    EXPECT_EQ(0, std::memcmp(out, v, sizeof(out)));
    EXPECT_EQ(outIx[0], 2);
    EXPECT_EQ(transformed, 0u);
    EXPECT_DEATH(cb->dynasetOutput(3, out, 0x105, 3, outIx, id, frustum, nullptr, &transformed, 0),
                 "vertexFvf == m_vertexFvf");

    GrDynasetSetIndices(h, 0, nullptr);
    EXPECT_EQ(cb->dynasetGetIndexCount(id), 0u);
    EXPECT_EQ(static_cast<CIGrDynasetBuffer *>(IGrDynasetFromHandle(h))->m_index.Alloc(), 0u);
    // A marker value: it must survive an output call with no indices.
    outIx[0] = 77;
    cb->dynasetOutput(3, out, 0x5, 0, outIx, id, frustum, nullptr, &transformed, 0);
    EXPECT_EQ(outIx[0], 77);
    HandleClose(HandleToRec(h));
}

TEST_F(GrDynasetTest, LockKeepsCapacityAndLeadingBytes) {
    HGrDynaset h = GrDynasetCreate(0x1, 0);
    const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
    auto *v = static_cast<float *>(GrDynasetLockVertices(h, 100));
    // Marks the first bytes, which must still be there after locks for 0 and then 1 vertex.
    v[0] = 42;
    GrDynasetUnlockVertices(h, lo, lo);
    auto *d = static_cast<CIGrDynasetBuffer *>(IGrDynasetFromHandle(h));
    uint32_t alloc = d->m_vertices.Alloc();
    v = static_cast<float *>(GrDynasetLockVertices(h, 0));
    EXPECT_EQ(d->m_vertexCount, 0u);
    EXPECT_EQ(d->m_vertices.Alloc(), alloc);
    GrDynasetUnlockVertices(h, lo, hi);
    EXPECT_FLOAT_EQ(d->m_bound.m_boxExtent.x, 1);  // bounds follow the box even with no vertices
    v = static_cast<float *>(GrDynasetLockVertices(h, 1));
    EXPECT_EQ(v[0], 42);
    // The lock for one vertex is still open, so a second one must fail.
    EXPECT_DEATH(GrDynasetLockVertices(h, 1), "!m_verticesLocked");
    GrDynasetUnlockVertices(h, lo, hi);
    EXPECT_DEATH(GrDynasetUnlockVertices(h, lo, hi), "m_verticesLocked");
    EXPECT_DEATH(GrDynasetUnlockIndices(h), "m_indicesLocked");
    HandleClose(HandleToRec(h));
}

TEST_F(GrDynasetTest, BoundsLimits) {
    HGrDynaset h = GrDynasetCreate(0x1, 5);
    CIGrDynaset *d = IGrDynasetFromHandle(h);
    EXPECT_EQ(d->m_groupCount, 1u);
    EXPECT_EQ(d->m_transformRange, 6u);
    EXPECT_EQ(d->m_transformIndex[0], 5u);
    // The limits themselves are kept and half a unit beyond them is not. The accepted case comes
    // first, so the one after it must clear a bound that was set.
    const struct {
        float lo, hi;
        bool kept;
    } cases[] = {{-1e6f, 1e6f, true}, {-1000000.5f, 0, false}, {0, 1000000.5f, false}, {std::nanf(""), 0, false}};
    for (auto c : cases) {
        const float lo[3] = {c.lo, 0, 0}, hi[3] = {c.hi, 1, 1};
        GrDynasetLockVertices(h, 0);
        GrDynasetUnlockVertices(h, lo, hi);
        EXPECT_EQ(d->m_bound.m_sphereRadius != 0, c.kept) << c.lo << " " << c.hi;
    }
    GrBound groups[1];
    GrDynasetGetGroupBounds(d, groups);
    EXPECT_EQ(groups[0].m_sphereRadius, 0);
    HandleClose(HandleToRec(h));
}

TEST_F(GrDynasetTest, GeosetHandleIsRefused) {
    const float p[3] = {0, 0, 0};
    HGrGeoset g = GrGeosetCreate(1, 0x1, p, 0, nullptr, 0);
    // The cast gets past the compiler, which leaves the type check at run time to stop the call.
    EXPECT_DEATH(GrDynasetLockVertices(reinterpret_cast<HGrDynaset>(g), 1), "ptr->m_type == type");
    HandleClose(HandleToRec(g));
}

}  // namespace
