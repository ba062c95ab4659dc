/*
 * Checks the buffer layer against a device that logs its calls. The fixture fills the callback
 * table with functions that serve s_geosets, creates device 0, and the fixture tests then prepare,
 * bind or free sets and look at the returned allocations, the context's caches and the log. A
 * geoset's id is its position in s_geosets, so a test pushes the geoset before it prepares that
 * id. The vectors, matrices and planes at the top are shared by callbacks and tests, and SetUp
 * resets them. Log and fault flags are global too: a test clears the log before the stretch it
 * counts and sets the faults back to 0.
 */
#include "engine/gr/dx9/dx9buf.h"

#include "engine/gr/dx9/testsupport/dxtestcore.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grtrans.h"

#include <cstring>
#include <vector>

namespace {

// The stand-in core's geosets: position (+ group word) vertices.
struct TestGeoset {
    uint32_t fvf;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    // GetIndices reports this as the number of vertices in use; MakeGeoset sets it to the whole
    // vertex count.
    uint32_t usedVertices;
};
std::vector<TestGeoset> s_geosets;
// Ids passed to the markCreated callback, geosets only, in call order.
std::vector<uint32_t> s_marked;
// More entries than the 67 bone matrices the skinning test expects of the device, so transform
// indices 67 and 70 still read a filled matrix.
GrMatrix s_matrices[80];
float s_planes[80][4];

// Vertex i gets the position (i, i % 7, -i), so its x tells which vertex was read back. When
// groups are given there must be one per vertex: groups[i] is read for each i and stored at byte
// 12, behind the position.
TestGeoset MakeGeoset(uint32_t vertexCount, const std::vector<uint32_t> &groups = {}) {
    TestGeoset g{GR_FVF_POSITION | (groups.empty() ? 0 : GR_FVF_GROUP), {}, {}, vertexCount};
    uint32_t stride = GrFvfGetVertexSize(g.fvf);
    g.vertices.resize(size_t(vertexCount) * stride);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        float pos[3] = {float(i), float(i % 7), -float(i)};
        std::memcpy(&g.vertices[size_t(i) * stride], pos, 12);
        if (!groups.empty())
            std::memcpy(&g.vertices[size_t(i) * stride + 12], &groups[i], 4);
    }
    // Stopping at i + 2 drops an incomplete last triangle: 6 vertices give 0 1 2 and 3 4 5, while
    // 5 vertices would give 0 1 2 alone. Indices are 16 bits wide, which bounds the useful vertex
    // count.
    for (uint32_t i = 0; i + 2 < vertexCount; i += 3)
        g.indices.insert(g.indices.end(), {uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)});
    return g;
}

// Hands out the geoset's own storage without copying. An id that was not pushed throws from at()
// instead of reading outside the vector.
void GetIndices(uint32_t id, uint32_t *count, const uint16_t **indices, uint32_t *used) {
    const TestGeoset &g = s_geosets.at(id);
    *count = uint32_t(g.indices.size());
    *indices = g.indices.data();
    *used = g.usedVertices;
}

// The count is derived from the byte size: 48 bytes at a stride of 16 are 3 vertices.
void GetVertices(uint32_t id, uint32_t *count, const void **vertices, uint32_t *fvf) {
    const TestGeoset &g = s_geosets.at(id);
    *count = uint32_t(g.vertices.size() / GrFvfGetVertexSize(g.fvf));
    *vertices = g.vertices.data();
    *fvf = g.fvf;
}

// Other id types are ignored, so they cannot disturb the test that compares s_marked with the
// geoset's id.
const uint32_t *MarkHeld(uint32_t, uint32_t type, uint32_t id) {
    if (type == DDI_ID_GEOSET)
        s_marked.push_back(id);
    return nullptr;
}

// The arguments are ignored: whichever geoset asks gets the same 80 matrices.
void Matrices(uint32_t, uint32_t, uint32_t *count, const GrMatrix **matrices) {
    *count = 80;
    *matrices = s_matrices;
}

void ViewPlanes(uint32_t, uint32_t, uint32_t, const float (**planes)[4]) {
    *planes = s_planes;
}

// Dynasets: three vertices of format P written by the output callback.
uint32_t DynFvf(uint32_t) {
    return GR_FVF_POSITION;
}
uint32_t DynVertexCount(uint32_t) {
    return 3;
}
uint32_t DynIndexCount(uint32_t) {
    return 3;
}
// Writes the floats 0 to 8 without gaps, which is right only while DynFvf names a bare position of
// 12 bytes. The indices come out as 2, 1, 0, so the test can tell them from an ascending default.
// Setting *transformed is what the dynaset test expects back as pretransformed.
void DynOutput(uint32_t count, void *vertices, uint32_t, uint32_t indexCount, uint16_t *indices, uint32_t, uint32_t,
               const GrMatrix *, uint32_t *transformed, uint32_t) {
    for (uint32_t i = 0; i < count * 3; ++i)
        static_cast<float *>(vertices)[i] = float(i);
    for (uint32_t i = 0; i < indexCount; ++i)
        indices[i] = uint16_t(2 - i);
    *transformed = 1;
}

// Reads an allocation's bytes back from the device buffer.
std::vector<uint8_t> ReadAlloc(DxBufferAlloc *alloc) {
    // The allocation must still have its buffer, since an orphaned one has a null pointer here.
    // The lock covers just the allocation's own bytes, not its neighbours in a shared buffer.
    void *data = nullptr;
    std::vector<uint8_t> bytes(alloc->used);
    DxBuffer *b = alloc->buffer;
    DxHresult hr = b->vertexBuffer ? b->vertexBuffer->Lock(alloc->offset, alloc->used, &data, D3DLOCK_READONLY)
                                   : b->indexBuffer->Lock(alloc->offset, alloc->used, &data, D3DLOCK_READONLY);
    // A failed lock holds nothing to unlock; the empty result makes ReadAt return zero.
    if (DxFailed(hr))
        return {};
    std::memcpy(bytes.data(), data, bytes.size());
    if (b->vertexBuffer)
        b->vertexBuffer->Unlock();
    else
        b->indexBuffer->Unlock();
    return bytes;
}

// The offset is in bytes from the start of the allocation, so 5 * 24 reads the x of vertex 5 at a
// stride of 24. A value that would reach past the end comes back as zero.
template <class T>
T ReadAt(DxBufferAlloc *alloc, size_t offset) {
    std::vector<uint8_t> bytes = ReadAlloc(alloc);
    T value{};
    if (offset + sizeof(T) <= bytes.size())
        std::memcpy(&value, &bytes[offset], sizeof(T));
    return value;
}

class DxBufferTest : public DxTest {
protected:
    void SetUp() override {
        DxTest::SetUp();
        s_geosets.clear();
        s_marked.clear();
        for (uint32_t i = 0; i < 80; ++i) {
            GrMatrixIdentity(&s_matrices[i]);
            s_matrices[i].m[0][3] = 100.0f;  // software skinning moves x by 100
            s_planes[i][0] = 1.0f;            // distance = x
            s_planes[i][1] = s_planes[i][2] = s_planes[i][3] = 0.0f;
        }
        // The table is filled before the device is created, because creation copies it; a callback
        // set later would not reach the layer.
        s_table.geosetGetIndices = GetIndices;
        s_table.geosetGetVertices = GetVertices;
        s_table.fvfConvert = DdiFvfConvert;
        s_table.fvfComputeDistances = DdiFvfComputeDistances;
        s_table.markCreated = MarkHeld;
        s_table.submodelTransforms = Matrices;
        s_table.submodelDepthPlanes = ViewPlanes;
        s_table.dynasetGetVertexFvf = DynFvf;
        s_table.dynasetGetVertexCount = DynVertexCount;
        s_table.dynasetGetIndexCount = DynIndexCount;
        s_table.dynasetOutput = DynOutput;
        ASSERT_EQ(CreateLive(0), DDI_OK);
        m_context = DxGetContext(0);
        // Drops what device creation logged, so that a test counts its own calls only.
        DxRecClearLog();
    }

    struct Prepared {
        uint32_t pretransformed, fvf, vertexCount;
        DxBufferAlloc *vertices, *indices;
    };
    // Calls the layer directly instead of sending a draw command. The result starts zeroed, so a
    // preparation that sets nothing reads as null allocations.
    Prepared Prepare(uint32_t geoset, uint32_t shaderFlags = 0, uint32_t drawFlags = 0) {
        DdiCmdDraw draw{};
        draw.setId = geoset;
        draw.materialFlags = drawFlags;
        Prepared p{};
        DxBufferPrepareGeoset(m_context, shaderFlags, &draw, &p.pretransformed, &p.fvf, &p.vertices, &p.indices,
                              &p.vertexCount);
        return p;
    }
    // Matches the start of a log line: "Lock" counts locks of whichever buffer, and the trailing
    // space in "CreateVertexBuffer 174762 " keeps longer sizes out.
    static int Count(const std::string &prefix) {
        int n = 0;
        for (const std::string &line : DxRecGetLog())
            n += line.compare(0, prefix.size(), prefix) == 0;
        return n;
    }

    DxContext *m_context = nullptr;
};

TEST_F(DxBufferTest, PlacementBySizeStrideAndLifetime) {
    struct Step {
        bool vertex;
        uint32_t stride, count;
        bool dynamic;
        int buffer;  // which earlier step's buffer it shares (-1: a new one)
        uint32_t offset;
        uint32_t bufferSize;
    };
    // The rows build on each other within one allocator. Row 0 uses 24 bytes, so row 1 with stride
    // 32 starts at 32 and ends at 64, where row 3 with stride 1 follows on. The shared limit is
    // 262144 * 2 / 3 = 174762 in integers, so 174761 bytes are still shared and 174762 are not.
    const Step steps[] = {
        {true, 12, 2, false, -1, 0, DX_BUFFER_CLASS_SIZE},
        {true, 32, 1, false, 0, 32, DX_BUFFER_CLASS_SIZE},       // next multiple of the stride
        {true, 12, 1, true, -1, 0, DX_BUFFER_CLASS_SIZE},        // dynamic never shares with static
        {true, 1, 174761, false, 0, 64, DX_BUFFER_CLASS_SIZE},   // just below two thirds: shared
        {true, 1, 174762, false, -1, 0, 174762},                 // at two thirds: its own buffer
        {false, 2, 3, false, -1, 0, DX_BUFFER_CLASS_SIZE},       // indices never share with vertices
        {false, 2, 3, false, 5, 6, DX_BUFFER_CLASS_SIZE},
    };
    std::vector<DxBufferAlloc *> allocs;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step &s = steps[i];
        SCOPED_TRACE(i);
        DxBufferAlloc *a = DxBufferAllocate(m_context, s.vertex, s.stride, s.count, s.dynamic);
        ASSERT_NE(a, nullptr);
        allocs.push_back(a);
        if (s.buffer >= 0) {
            EXPECT_EQ(a->buffer, allocs[size_t(s.buffer)]->buffer);
        } else {
            // A buffer counts as new only if no earlier step has it, so the whole list is
            // compared.
            for (size_t j = 0; j < i; ++j)
                EXPECT_NE(a->buffer, allocs[j]->buffer) << "shares with " << j;
        }
        EXPECT_EQ(a->offset, s.offset);
        EXPECT_EQ(a->buffer->size, s.bufferSize);
        // The range is in elements, not bytes: the last row's offset 6 at stride 2 gives first 3.
        uint32_t first = 0, count = 0;
        DxBufferAllocGetRange(a, &first, &count);
        EXPECT_EQ(first, s.offset / s.stride);
        EXPECT_EQ(count, s.count);
    }
    EXPECT_EQ(Count("CreateVertexBuffer 174762 "), 1);
}

TEST_F(DxBufferTest, GeosetIsConvertedOnceAndCachedUntilFreed) {
    s_geosets.push_back(MakeGeoset(6));
    Prepared first = Prepare(0, DX_SHADER_NORMALS);
    ASSERT_NE(first.vertices, nullptr);
    ASSERT_NE(first.indices, nullptr);
    EXPECT_EQ(first.fvf, uint32_t(D3DFVF_XYZ | D3DFVF_NORMAL));
    EXPECT_EQ(first.vertices->stride, 24u);  // normals added for the shader
    EXPECT_EQ(first.pretransformed, 0u);
    // One mark for the geoset, although it has both a vertex and an index allocation.
    EXPECT_EQ(s_marked, std::vector<uint32_t>{0});
    // Counter 14 grows by the vertices converted without software skinning; the skinning test
    // expects those skinned in software in counter 15.
    EXPECT_EQ(g_dxCore.counters[14], 6u);
    // The device buffers hold the converted vertices and the indices.
    EXPECT_EQ(ReadAt<float>(first.vertices, 5 * 24), 5.0f);
    std::vector<uint8_t> ib = ReadAlloc(first.indices);
    ASSERT_EQ(ib.size(), 12u);
    EXPECT_EQ(std::memcmp(ib.data(), s_geosets[0].indices.data(), 12), 0);

    DxRecClearLog();
    // Cached geosets have to outlive the end of the frame. The log was cleared just before, so a
    // single Lock below would mean that the data was uploaded again.
    EndFrame(0);
    Prepared again = Prepare(0, DX_SHADER_NORMALS);
    EXPECT_EQ(again.vertices, first.vertices);
    EXPECT_EQ(again.indices, first.indices);
    EXPECT_EQ(Count("Lock"), 0);

    DdiCmdFree free{};
    free.idType = DDI_ID_GEOSET;
    free.id = 0;
    ASSERT_EQ(Send(0, free, DDI_CMD_FREE), DDI_OK);
    // The free empties both cache slots at once. The guard value is looked at only after a further
    // frame end, when pending releases are carried out.
    EXPECT_EQ(m_context->geosetVertexCache[0].vertex, nullptr);
    EXPECT_EQ(m_context->geosetIndexCache[0].index, nullptr);
    EndFrame(0);
    EXPECT_EQ(first.vertices->guardValue, DX_BUFFER_FREED);  // back in the pool
}

// Skinning in software is chosen from every vertex's transform index, not
// from the last vertex's only.
TEST_F(DxBufferTest, SoftwareSkinningDecidedFromTheWholeSet) {
    // The cases depend on this limit: with 67 matrices, index 66 is the last one the device can
    // take and 67 the first that needs software.
    ASSERT_EQ(m_context->maxBoneMatrices, 67u);
    struct Case {
        std::vector<uint32_t> groups;
        uint32_t compat;
        bool software;
    };
    const Case cases[] = {
        {{0, 1, 2}, 0, false},
        {{0, 1, 67}, 0, true},  // last vertex beyond the limit
        {{0, 70, 1}, 0, true},  // a middle vertex beyond it, the last one not
        {{0x300, 0x41, 2}, 0, false},  // only the low byte is the index
        {{0, 1, 2}, COMPAT_SOFTWARE_SKINNING, true},
    };
    // Each case pushes one geoset onto a list that SetUp emptied, so the case number is also the
    // geoset id. Counters are zeroed per case to make the 3 vertices attributable.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        s_geosets.push_back(MakeGeoset(3, cases[i].groups));
        m_context->adapter.compatFlags = cases[i].compat;
        g_dxCore.counters[14] = g_dxCore.counters[15] = 0;
        Prepared p = Prepare(uint32_t(i));
        ASSERT_NE(p.vertices, nullptr);
        EXPECT_EQ(p.pretransformed, cases[i].software ? 1u : 0u);
        EXPECT_EQ(g_dxCore.counters[cases[i].software ? 15 : 14], 3u);
        // Software-skinned vertices hold positions for the current matrices and would be stale
        // under others, so they must not enter the cache.
        EXPECT_EQ(m_context->geosetVertexCache[i].vertex != nullptr, !cases[i].software);
        if (cases[i].software) {
            EXPECT_EQ(p.vertices->stride, 12u);  // groups gone: transformed here
            EXPECT_EQ(ReadAt<float>(p.vertices, 0), 100.0f);
        }
    }
    m_context->adapter.compatFlags = 0;
}

// With a plane distance equal to x, the farthest vertices of the triangles are at 2, 5 and 8, so
// the third triangle and its index 6 come first. The order depends on the view, hence the index
// cache stays empty while the vertices are cached; the second round shows that sorting is
// repeated.
TEST_F(DxBufferTest, SortedGeosetGetsFreshIndicesEachFrame) {
    s_geosets.push_back(MakeGeoset(9));  // triangles at x 0-2, 3-5, 6-8
    for (uint32_t frame = 0; frame < 2; ++frame) {
        Prepared p = Prepare(0, 0, DX_DRAW_SORT_FARTHEST);
        ASSERT_NE(p.indices, nullptr);
        EXPECT_EQ(m_context->geosetIndexCache[0].index, nullptr);
        EXPECT_NE(m_context->geosetVertexCache[0].vertex, nullptr);
        EXPECT_EQ(ReadAt<uint16_t>(p.indices, 0), 6);  // farthest triangle first
        EndFrame(0);
    }
}

TEST(DxBufferSort, OrderIsByKeyDescendingThenIndices) {
    struct Case {
        std::vector<float> keys;
        std::vector<uint16_t> indices;
        std::vector<uint16_t> expected;
    };
    // In the first row keys 1, 3, 2 put triangle 1 first, then 2, then 0. In the second row the
    // keys tie, so the indices decide up to the third one: 0 1 1 precedes 0 1 2. The last row
    // shows that the corners within a triangle keep their order.
    const Case cases[] = {
        {{1, 3, 2}, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {3, 4, 5, 6, 7, 8, 0, 1, 2}},
        {{5, 5, 5}, {6, 7, 8, 0, 1, 2, 0, 1, 1}, {0, 1, 1, 0, 1, 2, 6, 7, 8}},  // ties: by the indices
        {{2}, {2, 1, 0}, {2, 1, 0}},
    };
    for (const Case &c : cases) {
        // The sort works in place on both arrays, so it gets copies and the table stays const.
        std::vector<float> keys = c.keys;
        std::vector<uint16_t> indices = c.indices;
        DxBufferSortByKey(indices.data(), keys.data(), uint32_t(keys.size()));
        EXPECT_EQ(indices, c.expected);
    }
    // Many equal and descending keys stay within the explicit stack.
    std::vector<float> keys(5000);
    std::vector<uint16_t> indices(15000);
    for (uint32_t i = 0; i < 5000; ++i) {
        // The keys repeat 0, 1, 2, while the indices differ from triangle to triangle. No two
        // triangles are therefore equal, and the check below can demand a strict order.
        keys[i] = float(i % 3);
        for (uint32_t k = 0; k < 3; ++k)
            indices[i * 3 + k] = uint16_t(i);
    }
    DxBufferSortByKey(indices.data(), keys.data(), 5000);
    // Reads the keys after the sort, so they must have been moved along with their triangles.
    for (uint32_t i = 1; i < 5000; ++i)
        ASSERT_TRUE(keys[i - 1] > keys[i] || (keys[i - 1] == keys[i] && indices[(i - 1) * 3] < indices[i * 3]));
}

TEST_F(DxBufferTest, FragmentedBufferIsRecycledAndIdleBufferDestroyed) {
    // Five geosets fill 80% of one shared buffer; four are freed (20% stays).
    uint32_t each = DX_BUFFER_CLASS_SIZE / 5 / 12;
    // 262144 / 5 / 12 is 4369, cut to 4368 to leave whole triangles. That makes 52416 bytes per
    // geoset and 262080 for five, which still fit into 262144.
    for (int i = 0; i < 5; ++i)
        s_geosets.push_back(MakeGeoset(each - each % 3));
    for (uint32_t i = 0; i < 5; ++i)
        ASSERT_NE(Prepare(i).vertices, nullptr);
    DxBuffer *shared = m_context->geosetVertexCache[4].vertex->buffer;
    // The first and the last geoset in one buffer confirm the sizes above; otherwise the frees
    // would not fragment it.
    ASSERT_EQ(shared, m_context->geosetVertexCache[0].vertex->buffer);
    for (uint32_t i = 0; i < 4; ++i)
        DxBufferFreeGeoset(m_context, i);
    DxRecClearLog();
    EndFrame(0);
    EXPECT_NE(DxRecFind("Lock vb 0 0 0x2000"), -1);  // discarded
    EXPECT_EQ(m_context->geosetVertexCache[4].vertex->buffer, nullptr);  // orphaned
    DxRecClearLog();
    // The cache entry survived with a null buffer, so finding an entry is not enough: the
    // preparation has to see that it is orphaned and fill it again.
    Prepared p = Prepare(4);
    ASSERT_NE(p.vertices, nullptr);
    EXPECT_NE(DxRecFind("Lock vb"), -1);  // uploaded again
    EXPECT_EQ(p.vertices->buffer, shared);

    // Bound now, then unused: destroyed once 600 frames have passed.
    DxBufferBindVertices(m_context, &m_context->drawState, p.vertices);
    for (int i = 0; i < 601; ++i)  // the end of the frame of the bind, then 600 more
        DxBufferEndFrame(m_context);
    // The limit is exact: after 601 frame ends the buffer still stands, and the next one destroys
    // it.
    EXPECT_EQ(p.vertices->buffer, shared);
    DxBufferEndFrame(m_context);
    EXPECT_EQ(p.vertices->buffer, nullptr);
    // The remembered stream must go with the buffer. Otherwise a new buffer at the same address
    // could look already bound and its bind would be skipped.
    EXPECT_EQ(m_context->drawState.stream, nullptr);
}

TEST_F(DxBufferTest, BindingsAreSentOnlyWhenTheyChange) {
    DxBufferAlloc *a = DxBufferAllocate(m_context, true, 12, 3, false);
    DxBufferAlloc *b = DxBufferAllocate(m_context, true, 24, 3, false);  // same buffer, other stride
    DxBufferAlloc *i = DxBufferAllocate(m_context, false, 2, 3, false);
    a->fvf = b->fvf = D3DFVF_XYZ;
    DxBufferBindVertices(m_context, &m_context->drawState, a);
    DxBufferBindVertices(m_context, &m_context->drawState, a);
    DxBufferBindVertices(m_context, &m_context->drawState, b);
    DxBufferBindIndices(m_context, &m_context->drawState, i);
    DxBufferBindIndices(m_context, &m_context->drawState, i);
    // The first bind of a is sent, its repeat is not, and b is sent because its stride is 24
    // instead of 12, although the buffer is the same.
    EXPECT_EQ(Count("SetStreamSource"), 2);
    EXPECT_EQ(Count("SetIndices"), 1);
}

TEST_F(DxBufferTest, DynasetIsWrittenIntoPerFrameBuffers) {
    DdiCmdDraw draw{};
    uint32_t pretransformed = 0, fvf = 0, count = 0;
    DxBufferAlloc *v = nullptr, *i = nullptr;
    DxBufferPrepareDynaset(m_context, &draw, &pretransformed, &fvf, &v, &i, &count);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(pretransformed, 1u);
    EXPECT_EQ(fvf, uint32_t(D3DFVF_XYZ));
    EXPECT_EQ(count, 3u);
    // 36 bytes are 3 vertices of 12. The flags 0x2800 are D3DLOCK_DISCARD (0x2000) with
    // D3DLOCK_NOSYSLOCK (0x800).
    EXPECT_NE(DxRecFind("Lock vb 0 36 0x2800"), -1);  // first lock of the frame discards
    EXPECT_EQ(ReadAt<uint16_t>(i, 0), 2);
    // Byte 8 is the third float, the z of vertex 0, to which the callback gave the value 2.
    EXPECT_EQ(ReadAt<float>(v, 8), 2.0f);
    EndFrame(0);
    EXPECT_EQ(v->guardValue, DX_BUFFER_FREED);
}

// No video memory: default pool, eviction, default again, then system
// memory. No buffer at all: the draw gets nothing. Internal error: a reset
// is asked for.
TEST_F(DxBufferTest, CreationFailuresAreRecovered) {
    s_geosets.push_back(MakeGeoset(3));
    DxRecSetFaults(DX_REC_FAULT_OUT_OF_VIDEO_MEMORY);
    Prepared p = Prepare(0);
    ASSERT_NE(p.vertices, nullptr);
    int evict = DxRecFind("EvictManagedResources");
    ASSERT_NE(evict, -1);
    EXPECT_NE(DxRecFind("CreateVertexBuffer 262144 0x208 0"), -1);
    // The last number is the pool: 0 is the default pool, 2 is system memory. Searching from the
    // eviction's place in the log proves the order, not just that both calls happened.
    EXPECT_NE(DxRecFind("CreateVertexBuffer 262144 0x208 2", size_t(evict)), -1);
    DxBufferFreeGeoset(m_context, 0);
    EndFrame(0);

    DxRecSetFaults(DX_REC_FAULT_NO_BUFFERS);
    // Empties the allocator first; a buffer left with room could serve the request without any
    // creation.
    DxBufferReleaseAll(m_context);
    p = Prepare(0);
    EXPECT_EQ(p.vertices, nullptr);
    EXPECT_EQ(p.indices, nullptr);
    // Having no buffer costs the draw but does not ask for a reset, unlike the driver error below.
    EXPECT_EQ(m_context->resetPending, 0);

    DxRecSetFaults(DX_REC_FAULT_DRIVER_ERROR);
    DxRecClearLog();
    p = Prepare(0);
    EXPECT_EQ(p.vertices, nullptr);
    EXPECT_EQ(Count("CreateVertexBuffer"), 1);  // stops at once
    EXPECT_EQ(m_context->resetPending, 1);
    // The faults are global and would otherwise carry over into the next test.
    DxRecSetFaults(0);
}

TEST_F(DxBufferTest, DeviceLostMidFrameRebuildsAfterTheReset) {
    s_geosets.push_back(MakeGeoset(3));
    ASSERT_NE(Prepare(0).vertices, nullptr);
    DxRecSetFaults(DX_REC_FAULT_DEVICE_LOST);
    EndFrame(0);
    ASSERT_TRUE(m_context->devLost);
    DxRecSetFaults(0);
    DxRecClearLog();
    Clear(0, 0);  // resets the device: every buffer went before it
    ASSERT_FALSE(m_context->devLost);
    EXPECT_EQ(m_context->bufferAllocator, nullptr);
    EXPECT_NE(DxRecFind("Reset"), -1);
    Prepared p = Prepare(0);
    ASSERT_NE(p.vertices, nullptr);
    EXPECT_NE(DxRecFind("CreateVertexBuffer"), -1);
    EXPECT_EQ(m_context->drawState.stream, nullptr);
}

TEST(DxBufferVertexSize, SizesOfCoreFormats) {
    struct Case {
        uint32_t fvf, size;
    };
    // The sizes add up from position 12, group 4, normal 12, diffuse 4, tangent frame 12 and 8 for
    // a texture coordinate set; the third row is 12 + 12 + 4 = 28.
    const Case cases[] = {
        {GR_FVF_POSITION, 12},
        {GR_FVF_POSITION | GR_FVF_GROUP, 16},
        {GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_DIFFUSE, 28},
        {GR_FVF_POSITION | GR_FVF_TANGENT_FRAME, 24},
        {GR_FVF_POSITION | 0x400, 12 + 24},  // third set named: three sets counted
    };
    for (const Case &c : cases)
        EXPECT_EQ(DxBufferVertexSize(c.fvf), c.size) << c.fvf;
}

}  // namespace
