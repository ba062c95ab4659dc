/*
 * Checks how a batch of draw records becomes an ordered draw list, light and constant registers,
 * depth states and finally device calls. Stub callbacks in s_table stand in for the graphics core,
 * and BatchWriter lays out the records that the draw code reads. The smaller steps are called
 * directly and judged by their results or the register caches; whole batches go through
 * DxDrawBatch and are judged by the log of device calls. Because the log and the context carry
 * over from call to call, a test clears the log wherever it wants to count just what follows.
 */
#include "engine/gr/dx9/dx9draw.h"
#include "engine/gr/dx9/dx9state.h"

#include "engine/gr/grfvf.h"
#include "engine/gr/dx9/testsupport/dxtestcore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Dynaset n has the n-th format of this table.
const uint32_t s_formats[] = {GR_FVF_POSITION, GR_FVF_POSITION | GR_FVF_NORMAL, GR_FVF_POSITION | GR_FVF_DIFFUSE,
                              GR_FVF_POSITION | GR_FVF_TEXCOORDS(1),
                              GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_DIFFUSE};

// Ids five apart share a format, so 0, 5 and 10 make draws of one format, and 6 has the same
// format as 1.
uint32_t DynFvf(uint32_t id) {
    return s_formats[id % 5];
}
// Serves as both the vertex and the index count, so each dynaset is a single triangle.
uint32_t DynThree(uint32_t) {
    return 3;
}
// Writes indices 0, 1, 2 and leaves the vertex memory alone, since the checks look at the calls
// and not at vertex data.
void DynOutput(uint32_t, void *, uint32_t, uint32_t indexCount, uint16_t *indices, uint32_t, uint32_t,
               const GrMatrix *, uint32_t *transformed, uint32_t) {
    for (uint32_t i = 0; i < indexCount; ++i)
        indices[i] = uint16_t(i);
    *transformed = 1;
}

// The layout behind draw.constants: the index a constant is looked up by, then its four
// components.
struct NamedConstant {
    uint32_t index;
    float value[4];
};

// Entry 2 alone is not zero, so a register that reads 7s can only have come from here, and an
// index of 3 or more lies past the end.
const float s_deviceConstants[3][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {7, 7, 7, 7}};
void DeviceConstants(uint32_t, uint32_t *count, const float **constants) {
    *count = 3;
    *constants = &s_deviceConstants[0][0];
}

// Stage 0 bumps, stage 1 has no transform, stage 2 an unbumped one.
void Perturb(uint32_t, uint32_t count, const uint32_t *index, float (*out)[4]) {
    // An index of 0xFFFFFFFF means the stage has no perturbation; its output is left untouched.
    for (uint32_t i = 0; i < count; ++i)
        if (index[i] != 0xFFFFFFFF) {
            // Four different values, so that swapped elements would show in the stage states sent
            // to the device.
            out[i][0] = 0.5f;
            out[i][1] = -0.25f;
            out[i][2] = 0.25f;
            out[i][3] = 1.0f;
        }
}

// Coordinate i's matrix is i + 1 on the diagonal with 10 (i + 1), 20 (i + 1) as the
// translation row; the projected flags the core was asked with are kept.
uint32_t s_projectedAsked[7];
// The fixture's stageTransforms callback; count must not exceed 7, the size of s_projectedAsked.
void TexMatrices(uint32_t, uint32_t count, const uint32_t *index, const uint32_t *projected, float (*out)[16]) {
    for (uint32_t i = 0; i < count; ++i) {
        // Noted before the skip below, so that entries without a transform are recorded too.
        s_projectedAsked[i] = projected[i];
        if (index[i] == 0xFFFFFFFF)
            continue;
        // Elements 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix, the ones whose number
        // divides by 5.
        for (uint32_t k = 0; k < 16; ++k)
            out[i][k] = k % 5 == 0 ? float(i + 1) : 0.0f;
        // Elements 12 and 13 begin the last row; once transposed they must turn up at 3 and 7,
        // which is how a missing transpose is noticed.
        out[i][12] = float(10 * (i + 1));
        out[i][13] = float(20 * (i + 1));
    }
}

float s_viewZ = 0;  // the view moves the world this far along z

void IdentityFrustum(uint32_t, float view[16], float proj[16], float eye[3]) {
    for (uint32_t i = 0; i < 16; ++i)
        view[i] = proj[i] = i % 5 == 0 ? 1.0f : 0.0f;
    // Element 14 is the z translation when points are row vectors, so a world point at z lands at
    // z + s_viewZ in view space.
    view[14] = s_viewZ;
    eye[0] = eye[1] = eye[2] = 0;
}

// Builds the records of one batch.
class BatchWriter {
public:
    // The header must be the first record, as Header() takes the start of m_words for it. Its
    // length is filled in there.
    BatchWriter() { Put(DdiCmdDrawBatch{{16, DDI_CMD_DRAW_BATCH}, 0, 0}); }
    void Shader(uint32_t id, uint32_t flags = 0) { Put(DdiCmdSetShader{{16, DDI_CMD_DRAW_SHADER}, id, flags}); }
    void TextureSet(uint32_t id) { Put(DdiCmdSetTextureSet{{16, DDI_CMD_DRAW_TEXTURE_SET}, id, 1.0f}); }
    // The group is stored as the record's sequence. Whatever is not set here stays zero from the
    // empty braces.
    void Draw(uint32_t dynaset, uint32_t group, uint32_t lightMask = 0) {
        DdiCmdDraw d{};
        d.lightMask = lightMask;
        // The size in the header is rounded up just as Put rounds its step, so a reader that adds
        // it lands on the next record.
        d.hdr = {uint32_t(DdiAlign(sizeof(DdiCmdDraw))), DDI_CMD_DRAW_DYNASET};
        d.setId = dynaset;
        d.sequence = group;
        Put(d);
    }
    // Call this after the last record: the length is worked out here, and the pointer leads into
    // m_words, where a further Put may move the storage.
    const DdiCmdDrawBatch *Header() {
        auto *h = reinterpret_cast<DdiCmdDrawBatch *>(m_words.data());
        h->batchBytes = uint32_t(m_words.size() * 8);
        return h;
    }

private:
    template <class T>
    void Put(const T &rec) {
        const size_t at = m_words.size();
        // Growing in 8-byte words keeps each record aligned and zeroes its padding. The address
        // for the copy is taken only afterwards, because resize may move the words.
        m_words.resize(at + DdiAlign(sizeof(T)) / 8);
        std::memcpy(&m_words[at], &rec, sizeof(T));
    }
    std::vector<uint64_t> m_words;
};

class DxDrawTest : public DxTest {
protected:
    // The callbacks are entered before the device is created, and the log is cleared last so that
    // the calls made while creating it are not counted.
    void SetUp() override {
        DxTest::SetUp();
        s_table.dynasetGetVertexFvf = DynFvf;
        s_table.dynasetGetVertexCount = DynThree;
        s_table.dynasetGetIndexCount = DynThree;
        s_table.dynasetOutput = DynOutput;
        s_table.queryShaderConstants = DeviceConstants;
        s_table.frustumMatrices = IdentityFrustum;
        s_table.textureTransforms = Perturb;
        s_table.stageTransforms = TexMatrices;
        ASSERT_EQ(CreateLive(0), DDI_OK);
        m_context = DxGetContext(0);
        DxRecClearLog();
    }
    // Dynaset ids of the list in drawing order.
    static std::vector<uint32_t> Order() {
        std::vector<uint32_t> out;
        // Follows the next links rather than the array, whose entries stay in the order they were
        // recorded. A negative index ends the chain, so an empty list gives an empty vector.
        for (int32_t i = DxDrawGetListStart(); i >= 0; i = DxDrawGetList()[size_t(i)].next)
            out.push_back(DxDrawGetList()[size_t(i)].item->setId);
        return out;
    }
    // Builds the list without running DxDrawBatch. drawInBatch is raised for the call alone and
    // lowered again, so the context is left as it is between batches.
    void Build(BatchWriter &w) {
        m_context->drawInBatch = 1;
        DxDrawBuildList(m_context, w.Header());
        m_context->drawInBatch = 0;
    }
    // Matches the start of a line: a bare call name counts that call for all registers, while
    // adding "10 1" narrows it to register 10.
    static int Count(const std::string &prefix) {
        int n = 0;
        for (const std::string &line : DxRecGetLog())
            n += line.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    // Word 0 of a light is its type and word 8 the first component of its ambient colour. The
    // words are integers, so the float is copied bit by bit, not converted.
    void SetLight(uint32_t slot, uint32_t type, float ambient) {
        m_context->lights[slot][0] = type;
        std::memcpy(&m_context->lights[slot][8], &ambient, 4);
    }
    DxContext *m_context = nullptr;
};

TEST_F(DxDrawTest, DrawsOfAGroupRunByVertexFormatAndGroupsStayInOrder) {
    BatchWriter w;
    w.Shader(1);
    w.TextureSet(7);
    for (uint32_t id : {0, 1, 2, 3, 4, 10})  // formats 0..4, then format 0 again
        w.Draw(id, 1);
    // In group 2 the format of draw 1 turns up first, so 1 and 6 run before 0: chains follow the
    // first use of a format, not its place in the table.
    w.Shader(2);
    w.Draw(1, 2);
    w.Draw(0, 2);
    w.Draw(6, 2);
    Build(w);
    // Formats 3 and 4 share the last chain; group 2 follows all of group 1.
    EXPECT_EQ(Order(), (std::vector<uint32_t>{0, 10, 1, 2, 3, 4, 1, 6, 0}));
    // Entries keep the batch order: six draws precede the second shader, so index 6 is its first
    // draw.
    const std::vector<DxDrawEntry> &list = DxDrawGetList();
    ASSERT_EQ(list.size(), 9u);
    EXPECT_EQ(list[0].shader->shaderId, 1u);
    EXPECT_EQ(list[0].textureSet->textureSetId, 7u);
    EXPECT_EQ(list[6].shader->shaderId, 2u);
    // No texture set record follows the second shader, so set 7 stays current across the change.
    EXPECT_EQ(list[6].textureSet->textureSetId, 7u);
    EXPECT_NE(list[0].vertexAlloc, nullptr);
    EXPECT_EQ(list[0].vertexCount, 3u);

    // A batch of only a header must also displace the list built before, leaving no start.
    BatchWriter empty;
    Build(empty);
    EXPECT_EQ(DxDrawGetListStart(), -1);
}

TEST_F(DxDrawTest, LightsAreTakenFromTheHighestSlotEightOfEachType) {
    uint32_t mask = 0;
    // Nine directional lights are one more than the limit. Counting down from the top, slots 8 to
    // 1 are taken and slot 0 is left out.
    for (uint32_t slot = 0; slot < 9; ++slot) {
        SetLight(slot, GR_LIGHT_DIRECTIONAL, 0.125f);
        mask |= 1u << slot;
    }
    SetLight(20, GR_LIGHT_OMNI, 0.5f);
    mask |= 1u << 20;
    // The ambient sum covers lights that get no place: all nine directional ones count, 9 * 0.125
    // + 0.5 = 1.625, even when the draw refuses directional lights. It is not cut off at 1.
    struct Case {
        uint32_t drawFlags, shaderFlags, fvf;
        uint32_t dirCount, pointCount;
        float ambient;
    } cases[] = {
        {0, DX_SHADER_LIT, D3DFVF_XYZ | D3DFVF_NORMAL, 8, 1, 9 * 0.125f + 0.5f},
        {DX_DRAW_NO_DIR_LIGHTS, DX_SHADER_LIT, D3DFVF_XYZ | D3DFVF_NORMAL, 0, 1, 9 * 0.125f + 0.5f},
        {0, DX_SHADER_LIT, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE, 0, 0, 0},  // coloured vertices
        {0, 0, D3DFVF_XYZ | D3DFVF_NORMAL, 0, 0, 0},                              // unlit shader
    };
    for (const Case &c : cases) {
        DxDrawLights lights;
        DxDrawSelectLights(m_context, mask, c.drawFlags, c.shaderFlags, c.fvf, &lights);
        EXPECT_EQ(lights.dirCount, c.dirCount);
        EXPECT_EQ(lights.pointCount, c.pointCount);
        EXPECT_FLOAT_EQ(lights.ambient[0], c.ambient);
        // Only the first case fills all eight places, so the slot order is checked there.
        if (c.dirCount == 8) {
            EXPECT_EQ(lights.dirLights[0], 8);
            EXPECT_EQ(lights.dirLights[7], 1);
            EXPECT_EQ(lights.pointLights[0], 20);
        }
    }
}

TEST_F(DxDrawTest, LightRegistersGetTheSelectedLights) {
    // Copying starts at word 1, after the type, so entry n lands in word n + 1: the point light's
    // 32/range, entry 11, goes to word 12 and its range to word 13.
    auto put = [&](uint32_t slot, uint32_t type, std::vector<float> words) {
        m_context->lights[slot][0] = type;
        std::memcpy(&m_context->lights[slot][1], words.data(), words.size() * 4);
    };
    // Directional: direction, colour; point: position, colour, 32/range, range.
    put(3, GR_LIGHT_DIRECTIONAL, {0, 0, 1, 0.5f, 0.25f, 0.125f, 0});
    put(5, GR_LIGHT_OMNI, {1, 2, 3, 0.75f, 0.5f, 0.25f, 0, 0, 0, 0, 0, 32.0f / 40.0f, 40});
    // A slot of -1 means the shader has no register for that constant, so only registers 20 to 23
    // can be written here.
    int32_t slots[DX_CONST_BUILTIN];
    for (int32_t &s : slots)
        s = -1;
    slots[DX_CONST_LIGHT_DIR_DIR0] = 20;
    slots[DX_CONST_LIGHT_DIR_DIFFUSE0] = 21;
    slots[DX_CONST_LIGHT_PT_POS0] = 22;
    slots[DX_CONST_LIGHT_PT_DIFFUSE0] = 23;
    DxDrawLights lights;
    DxDrawSelectLights(m_context, 1u << 3 | 1u << 5, 0, DX_SHADER_LIT, D3DFVF_XYZ | D3DFVF_NORMAL, &lights);
    DxDrawSetLightConstants(m_context, &lights, slots);
    auto reg = [&](uint32_t r) {
        const float *v = m_context->vsConstCache[r];
        return std::vector<float>{v[0], v[1], v[2], v[3]};
    };
    EXPECT_EQ(reg(20), (std::vector<float>{0, 0, 1, 0}));
    EXPECT_EQ(reg(21), (std::vector<float>{0.5f, 0.25f, 0.125f, 0}));
    // The fourth component of the position is range / 32, here 1.25, the inverse of the 0.8 stored
    // in the light. The colour register carries the range itself.
    EXPECT_EQ(reg(22), (std::vector<float>{1, 2, 3, 40.0f / 32.0f}));
    EXPECT_EQ(reg(23), (std::vector<float>{0.75f, 0.5f, 0.25f, 40}));
    // Unchanged values are not sent again; no directional light zeroes its registers.
    DxRecClearLog();
    DxDrawSetLightConstants(m_context, &lights, slots);
    EXPECT_EQ(Count("SetVertexShaderConstantF"), 0);
    DxDrawSelectLights(m_context, 1u << 3 | 1u << 5, DX_DRAW_NO_DIR_LIGHTS, DX_SHADER_LIT, D3DFVF_XYZ | D3DFVF_NORMAL,
                       &lights);
    DxDrawSetLightConstants(m_context, &lights, slots);
    EXPECT_EQ(reg(20), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(reg(21), (std::vector<float>{0, 0, 0, 0}));
    // The two writes are the zeroed registers 20 and 21. The point light's values are unchanged
    // and are held back by the cache.
    EXPECT_EQ(Count("SetVertexShaderConstantF"), 2);
}

TEST_F(DxDrawTest, PixelConstantsComeFromLightsColourModelAndDevice) {
    SetLight(4, GR_LIGHT_DIRECTIONAL, 0.25f);
    const float colour[4] = {0.5f, 0.25f, 0.125f, 0};
    // Fills words 4 to 7 and stops short of word 8, so the ambient value set above survives.
    std::memcpy(&m_context->lights[4][4], colour, 16);
    DxDrawLights lights;
    DxDrawSelectLights(m_context, 1u << 4, 0, DX_SHADER_LIT, D3DFVF_XYZ | D3DFVF_NORMAL, &lights);
    // The indices 1 and 5 differ from the positions 0 and 1, so a lookup by position would give
    // wrong values.
    const NamedConstant named[2] = {{1, {1, 2, 3, 4}}, {5, {5, 6, 7, 8}}};
    DdiCmdDraw draw{};
    // The bytes run alpha, red, green, blue from the top, while the register wants red first:
    // 0x80FF0033 becomes (1, 0, 0.2, about 0.502).
    draw.color = 0x80FF0033;
    draw.constants = named;
    draw.constantCount = 2;
    // source, register: ambient, light colour, model colour, named 5 (model),
    // named 2 (device), named 9 (nobody: zero).
    const uint32_t map[] = {6, 0, 7, 1, 48, 2, 54 + 5, 3, 54 + 2, 4, 54 + 9, 5};
    // A value that no source yields, so that register 5, expected to be zero, must really have
    // been written.
    for (float *r : m_context->psConstCache)
        r[0] = r[1] = r[2] = r[3] = -1;
    // The 6 counts pairs of source and register, so the map has twelve words.
    DxDrawSetPixelConstants(m_context, map, 6, &draw, &lights, 0);
    auto reg = [&](uint32_t r) {
        const float *v = m_context->psConstCache[r];
        return std::vector<float>{v[0], v[1], v[2], v[3]};
    };
    EXPECT_EQ(reg(0), (std::vector<float>{0.25f, 0, 0, 0}));  // the light's ambient is (0.25, 0, 0)
    EXPECT_EQ(reg(1), (std::vector<float>{0.5f, 0.25f, 0.125f, 0}));
    // The vectors are compared exactly, so the wanted values are multiplied by 1/255; a division
    // could round differently.
    EXPECT_EQ(reg(2), (std::vector<float>{1, 0, 0x33 * (1.0f / 255.0f), 0x80 * (1.0f / 255.0f)}));
    EXPECT_EQ(reg(3), (std::vector<float>{5, 6, 7, 8}));
    EXPECT_EQ(reg(4), (std::vector<float>{7, 7, 7, 7}));
    EXPECT_EQ(reg(5), (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(DxDrawTest, DepthStates) {
    // Without flags, pass 0 compares LESSEQUAL and later passes EQUAL; a flag on the pass or the
    // draw can change that. The bias grows with the pass, -pass / 65535, so pass 2 gets -2 /
    // 65535. The last row shows depthDisabled winning over the pass rule: ALWAYS and no writes,
    // with zEnable still 1.
    struct Case {
        int32_t depthDisabled;
        uint32_t pass, shaderFlags, passFlags, drawFlags;
        uint32_t zFunc, zWrite, zEnable;
        float bias;
    } cases[] = {
        {0, 0, 0, 0, 0, D3DCMP_LESSEQUAL, 1, 1, 0},
        {0, 1, 0, 0, 0, D3DCMP_EQUAL, 1, 1, 0},
        {0, 1, 0, DX_PASS_DEPTH_LESSEQUAL, 0, D3DCMP_LESSEQUAL, 1, 1, 0},
        {0, 1, 0, 0, DX_DRAW_DEPTH_LESSEQUAL, D3DCMP_LESSEQUAL, 1, 1, 0},
        {0, 0, 0, 0, DX_DRAW_DEPTH_EQUAL, D3DCMP_EQUAL, 1, 1, 0},
        {0, 2, DX_SHADER_DEPTH_BIAS, 0, 0, D3DCMP_EQUAL, 1, 1, -2 / 65535.0f},
        {0, 0, 0x4000000, 0, 0, D3DCMP_LESSEQUAL, 0, 1, 0},                  // translucent
        {0, 0, 0x4400000, 0, 0, D3DCMP_LESSEQUAL, 1, 1, 0},                  // ... that writes depth
        {0, 0, 0x4400000, 0, 0x20000, D3DCMP_LESSEQUAL, 0, 1, 0},            // ... unless the draw says not
        {0, 0, 0x800000, 0, 0, D3DCMP_LESSEQUAL, 0, 1, 0},
        {0, 0, DX_SHADER_NO_DEPTH_TEST | DX_SHADER_NO_DEPTH_WRITE, 0, 0, D3DCMP_LESSEQUAL, 0, 0, 0},
        {0, 0, 0, DX_PASS_NO_DEPTH_TEST | DX_PASS_NO_DEPTH_WRITE, 0, D3DCMP_LESSEQUAL, 0, 0, 0},
        {1, 1, 0, 0, 0, D3DCMP_ALWAYS, 0, 1, 0},
    };
    for (const Case &c : cases) {
        m_context->depthDisabled = c.depthDisabled;
        DxDepthStates s;
        DxDrawComputeDepthStates(m_context, c.pass, c.shaderFlags, c.passFlags, c.drawFlags, &s);
        // The shader flags and the pass are printed because they help to tell which row failed.
        EXPECT_EQ(s.zFunc, c.zFunc) << c.shaderFlags << " " << c.pass;
        EXPECT_EQ(s.zWrite, c.zWrite) << c.shaderFlags << " " << c.pass;
        EXPECT_EQ(s.zEnable, c.zEnable) << c.shaderFlags << " " << c.pass;
        EXPECT_FLOAT_EQ(s.depthBias, c.bias);
    }
    m_context->depthDisabled = 0;
}

TEST_F(DxDrawTest, DepthStatesAreSentOnlyWhenTheyChange) {
    // Brings the remembered states back to the defaults, which is why the first step has nothing
    // to send.
    DxDrawStateReset(m_context);
    // Each step starts from the states the one before it left: the fourth sends no compare
    // function because EQUAL is already set. The bias travels as the bits of a float, and -2 /
    // 65535 is 0xB8000080.
    struct Step {
        uint32_t pass, shaderFlags;
        std::vector<std::string> sent;
    } steps[] = {
        {0, 0, {}},  // the defaults of a fresh device
        {1, 0, {"SetRenderState 23 3"}},
        {1, 0, {}},
        {2, DX_SHADER_DEPTH_BIAS | DX_SHADER_NO_DEPTH_WRITE,
         {"SetRenderState 14 0", "SetRenderState 195 " + std::to_string(0xB8000080u)}},
        {0, 0, {"SetRenderState 23 4", "SetRenderState 14 1", "SetRenderState 195 0"}},
    };
    for (const Step &step : steps) {
        DxRecClearLog();
        DxDrawSetDepthStates(m_context, step.pass, step.shaderFlags, 0, 0);
        EXPECT_EQ(DxRecGetLog(), step.sent) << step.pass;
    }
}

TEST_F(DxDrawTest, ConstantsAreSentOnlyWhenTheyChange) {
    // They differ only in the last component, so a comparison that stopped short of it would lose
    // the second value.
    const float a[4] = {1, 2, 3, 4}, b[4] = {1, 2, 3, 5};
    DxSetVertexConstant(m_context, 10, a);
    DxSetVertexConstant(m_context, 10, a);
    DxSetVertexConstant(m_context, 10, b);
    DxSetVertexConstant(m_context, 60, a);  // beyond the cache: always sent
    DxSetVertexConstant(m_context, 60, a);
    EXPECT_EQ(Count("SetVertexShaderConstantF 10 1"), 2);
    EXPECT_EQ(Count("SetVertexShaderConstantF 60 1"), 2);

    const float two[8] = {1, 2, 3, 4, 1, 2, 3, 5};
    DxRecClearLog();
    // The high 16 bits give the number of registers and the low 16 bits the first one. A change in
    // register 9 alone is enough to send both in one call.
    DxSetVertexConstants(m_context, 2u << 16 | 9, two);  // registers 9 and 10: 10 already holds b
    DxSetVertexConstants(m_context, 2u << 16 | 9, two);
    EXPECT_EQ(Count("SetVertexShaderConstantF 9 2"), 1);

    DxSetPixelConstant(m_context, 3, a);
    DxSetPixelConstant(m_context, 3, a);
    EXPECT_EQ(Count("SetPixelShaderConstantF 3 1"), 1);
}

TEST(DxMatrixTest, InverseTransposeAndProduct) {
    const float m[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 3, 5, 7, 1};
    float inv[16];
    std::memcpy(inv, m, sizeof(inv));
    // The inverse replaces its argument, hence the copy; m is still needed for the product.
    DxMatrixInverse(inv);
    float id[16];
    DxMatrixMultiply(id, m, inv);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(id[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-6f) << i;
    float t[16];
    std::memcpy(t, m, sizeof(t));
    DxMatrixTranspose(t);
    // The translation's 3 moves from element 12 to element 3, and the 0 from there takes its
    // place.
    EXPECT_EQ(t[3], 3.0f);
    EXPECT_EQ(t[12], 0.0f);
    // Singular and mirrored (negative determinant) matrices become zero.
    float singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1};
    // This matrix is its own inverse in plain algebra, yet zeros are expected: a determinant of -1
    // is handled like one of 0.
    float mirror[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    DxMatrixInverse(singular);
    DxMatrixInverse(mirror);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(singular[i], 0.0f);
        EXPECT_EQ(mirror[i], 0.0f);
    }
}

// A shader object of a fixed number of passes, entered in the table.
class FakeShader : public DxShader {
public:
    // Entering itself in shaderArray is what lets a test drop the pointer it got from new;
    // TearDown then releases the shaders through the context.
    FakeShader(DxContext *context, uint32_t id, uint32_t passes) : m_context(context), m_id(id), m_passes(passes) {
        DxShaderFind(context, 0);  // grows the table
        if (context->shaderArray.size() <= id)
            context->shaderArray.resize(id + 1, nullptr);
        context->shaderArray[id] = this;
    }
    // The slot is emptied first, so the table keeps no pointer to a destroyed shader and the
    // members are read before the base class ends its work.
    void Destroy(uint32_t flags) override {
        m_context->shaderArray[m_id] = nullptr;
        DxShader::Destroy(flags);
    }
    int32_t ApplyPass(uint32_t pass, DxPassOutputs *out) override {
        *out = outputs;
        // Added to whatever flags the test has set, so a shader of three passes goes from EQUAL in
        // pass 1 back to LESSEQUAL in pass 2.
        out->passFlags |= pass == 2 ? DX_PASS_DEPTH_LESSEQUAL : 0;
        return 1;
    }
    // Copied out afresh for each pass. It holds bare pointers, so the arrays a test hangs on it
    // must last until the batch is done.
    DxPassOutputs outputs = {};
    uint32_t PassCount() override { return m_passes; }
    void VertexInputs(uint32_t, int32_t *bytes, uint32_t *variant, uint32_t *texCoordCount,
                      const uint32_t **stageWords) override {
        *bytes = -1;
        *variant = 0;
        *texCoordCount = 0;
        *stageWords = nullptr;
    }
    int32_t Usable() override { return 1; }

private:
    DxContext *m_context;
    uint32_t m_id;
    uint32_t m_passes;
};

class DxDrawBatchTest : public DxDrawTest {
protected:
    void SetUp() override {
        DxDrawTest::SetUp();
        // This is a static shared by all tests, so a view shift set by one of them must not reach
        // the next.
        s_viewZ = 0;
        // Set by hand, as these tests call DxDrawBatch with no frame around it.
        m_context->sceneBegun = 1;
    }
    // Faults are turned off first so that they cannot hit the clean-up, and the shaders go while
    // the context they point to still exists.
    void TearDown() override {
        DxRecSetFaults(0);
        DxShaderReleaseAll(m_context);
        DxDrawTest::TearDown();
    }
    // Log positions of the lines that begin with prefix.
    static std::vector<int> Where(const std::string &prefix) {
        std::vector<int> out;
        const std::vector<std::string> &log = DxRecGetLog();
        // The log is scanned from the front, so positions rise and can be compared to tell which
        // call came earlier.
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i].compare(0, prefix.size(), prefix) == 0)
                out.push_back(int(i));
        return out;
    }
};

TEST_F(DxDrawBatchTest, EachPassRunsOverTheDrawsOfItsShaderInDeviceCallOrder) {
    new FakeShader(m_context, 1, 3);
    SetLight(0, GR_LIGHT_DIRECTIONAL, 0.25f);
    const float colour = 0.5f;
    std::memcpy(&m_context->lights[0][4], &colour, 4);
    BatchWriter w;
    w.Shader(1, DX_SHADER_LIT | DX_SHADER_DEPTH_BIAS);
    w.TextureSet(7);
    // All three ids have format 0, so they form one run under the same shader.
    for (uint32_t id : {0, 5, 10})
        w.Draw(id, 1, 1u);
    ASSERT_EQ(DxDrawBatch(m_context, w.Header()), 0u);

    const std::vector<int> draws = Where("DrawIndexedPrimitive");
    // Positions 0 to 2 belong to pass 0, 3 to 5 to pass 1 and 6 to 8 to pass 2; the checks below
    // rely on this.
    ASSERT_EQ(draws.size(), 9u);  // three draws in each of three passes
    // Within the first draw: shader, light and transform constants, states, stream, indices, draw.
    const int shader = Where("SetVertexShader set").at(0);
    const int constants = Where("SetVertexShaderConstantF").at(0);
    const int colourWrite = Where("SetRenderState 168 15").at(0);
    const int stream = Where("SetStreamSource 0 set").at(0);
    const int indices = Where("SetIndices set").at(0);
    EXPECT_LT(shader, constants);
    EXPECT_LT(shader, colourWrite);
    EXPECT_LT(colourWrite, stream);
    EXPECT_LT(stream, indices);
    EXPECT_LT(indices, draws[0]);
    // The numbers are type, base vertex, lowest index, vertex count, start index and primitive
    // count: three vertices, one triangle.
    EXPECT_EQ(DxRecGetLog()[size_t(draws[0])], "DrawIndexedPrimitive 4 0 0 3 0 1");
    // Pass 1 compares EQUAL with a bias; pass 2 asks for LESSEQUAL again.
    const std::vector<int> equal = Where("SetRenderState 23 3");
    // Sent once, between the last draw of pass 0 and the first of pass 1, and not repeated for the
    // other two draws of the pass.
    ASSERT_EQ(equal.size(), 1u);
    EXPECT_GT(equal[0], draws[2]);
    EXPECT_LT(equal[0], draws[3]);
    const std::vector<int> lessEqual = Where("SetRenderState 23 4");
    ASSERT_EQ(lessEqual.size(), 1u);
    EXPECT_GT(lessEqual[0], draws[5]);
    EXPECT_LT(lessEqual[0], draws[6]);
    // Pass 0 has a bias of 0, which the device already holds, so only -1 / 65535 and -2 / 65535
    // are sent.
    EXPECT_EQ(Where("SetRenderState 195").size(), 2u);  // bias of pass 1, then of pass 2
    EXPECT_FLOAT_EQ(m_context->drawState.depthBias, -2.0f / 65535.0f);
    // The batch ends unbound.
    const std::vector<std::string> &log = DxRecGetLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "SetPixelShader none");
    EXPECT_EQ(log.back(), "SetVertexShader none");
    EXPECT_EQ(Where("SetStreamSource 0 none").size(), 1u);
    EXPECT_EQ(Where("SetIndices none").size(), 1u);
    EXPECT_EQ(m_context->drawInBatch, 0);
    // The remembered shader and frustum are forgotten along with the device bindings, so the next
    // batch cannot mistake them for current ones.
    EXPECT_EQ(m_context->drawState.shader, nullptr);
    EXPECT_EQ(m_context->drawState.frustum, -1);
}

TEST_F(DxDrawBatchTest, AShaderWithoutPassesDropsItsRunAndTheNextShaderDraws) {
    new FakeShader(m_context, 1, 0);
    new FakeShader(m_context, 2, 1);
    BatchWriter w;
    w.Shader(1);
    w.Draw(0, 1);
    w.Draw(5, 1);
    w.Shader(2);
    // It shares group and format with the two dropped draws, so the skip must end at the change of
    // shader. The batch still answers 0.
    w.Draw(10, 1);
    ASSERT_EQ(DxDrawBatch(m_context, w.Header()), 0u);
    EXPECT_EQ(Where("DrawIndexedPrimitive").size(), 1u);
}

TEST_F(DxDrawBatchTest, AnInternalDriverErrorStopsTheBatchAndLaterBatchesAnswerResetPending) {
    new FakeShader(m_context, 1, 2);
    BatchWriter w;
    w.Shader(1);
    w.Draw(0, 1);
    w.Draw(5, 1);
    // Two draws in two passes would make four calls; the error on the first leaves just one in the
    // log.
    DxRecSetFaults(DX_REC_FAULT_DRAW_ERROR);
    EXPECT_EQ(DxDrawBatch(m_context, w.Header()), 3u);
    EXPECT_EQ(Where("DrawIndexedPrimitive").size(), 1u);
    EXPECT_EQ(m_context->resetPending, 1);
    EXPECT_EQ(m_context->drawInBatch, 0);
    DxRecClearLog();
    // The fault is still on, but the pending reset answers first and no draw call is reached.
    EXPECT_EQ(DxDrawBatch(m_context, w.Header()), 3u);
    EXPECT_TRUE(Where("DrawIndexedPrimitive").empty());
}

TEST_F(DxDrawBatchTest, WithALostDeviceNothingIsDrawn) {
    new FakeShader(m_context, 1, 1);
    BatchWriter w;
    w.Shader(1);
    w.Draw(0, 1);
    m_context->devLost = 1;
    // A lost device answers 2, unlike the 3 of a pending reset.
    EXPECT_EQ(DxDrawBatch(m_context, w.Header()), 2u);
    m_context->devLost = 0;
    EXPECT_TRUE(Where("DrawIndexedPrimitive").empty());
}

TEST_F(DxDrawBatchTest, BumpedStagesGetThePerturbationMatrixOfTheirTransform) {
    auto *shader = new FakeShader(m_context, 1, 1);
    static const uint32_t layers[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    static const uint32_t words[3] = {0, 0, 0};
    // 0xFFFFFFFF marks a stage without a transform, yet it has the bump bit set like every other
    // bit, so it has to be told apart before that bit is tested.
    static const uint32_t flags[3] = {DX_STAGE_FLAG_BUMP | 2, 0xFFFFFFFF, 1};
    shader->outputs.samplerCount = 3;
    shader->outputs.texCoordCount = 3;
    shader->outputs.samplerLayers = layers;
    shader->outputs.stageWords = words;
    shader->outputs.stageFlags = flags;
    shader->outputs.passFlags = DX_PASS_BUMP_MATRICES;
    BatchWriter w;
    w.Shader(1);
    w.Draw(0, 1);
    ASSERT_EQ(DxDrawBatch(m_context, w.Header()), 0u);
    const std::vector<int> stageStates = Where("SetTextureStageState");
    const std::vector<std::string> &log = DxRecGetLog();
    std::vector<std::string> sent;
    for (int at : stageStates)
        sent.push_back(log[size_t(at)]);
    // Stage states are integers, so the log shows a float's bits: 0.5 appears as 1056964608.
    auto bits = [](float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return std::to_string(b);
    };
    // The list is complete: stages 1 and 2 must add nothing to it.
    EXPECT_EQ(sent, (std::vector<std::string>{
                        "SetTextureStageState 0 7 " + bits(0.5f), "SetTextureStageState 0 8 " + bits(-0.25f),
                        "SetTextureStageState 0 9 " + bits(0.25f), "SetTextureStageState 0 10 " + bits(1.0f)}));
    ASSERT_EQ(Where("DrawIndexedPrimitive").size(), 1u);
    EXPECT_LT(stageStates.back(), Where("DrawIndexedPrimitive")[0]);
}

// Each used coordinate's matrix goes transposed to its register; a stage
// without a transform and an unused register get nothing; registers from
// 53 up bypass the cache, cached ones are sent only on a change.
TEST_F(DxDrawBatchTest, TextureCoordinateMatricesGoTransposedToTheirRegisters) {
    // The bit 0x10000 marks a projected coordinate and reaches the callback as 1, here for
    // coordinates 1 and 3.
    static const uint32_t words[4] = {0, 0x10000, 0, 0x10000};
    static const uint32_t flags[4] = {0, 1, 0xFFFFFFFF, 3};
    DxPassOutputs out{};
    out.texCoordCount = 4;
    out.stageWords = words;
    out.stageFlags = flags;
    DxDrawState &state = m_context->drawState;
    state.texCoordCount = 4;
    std::fill(std::begin(state.constSlots), std::end(state.constSlots), -1);
    // Coordinate i has its slot at 39 + i, holding the register count in the high half and the
    // first register in the low half: four registers from 30.
    state.constSlots[39 + 0] = 4u << 16 | 30;
    state.constSlots[39 + 1] = 4u << 16 | 60;  // beyond the cache
    state.constSlots[39 + 2] = 4u << 16 | 40;  // its stage has no transform
    // coordinate 3 is not read by the shader
    DdiCmdDraw draw{};
    DxDrawEntry entry{&draw, nullptr, nullptr, 0, nullptr, nullptr, 0, -1};
    DxDrawSetTexTransforms(m_context, entry, out);
    EXPECT_EQ((std::vector<uint32_t>(s_projectedAsked, s_projectedAsked + 4)), (std::vector<uint32_t>{0, 1, 0, 1}));
    EXPECT_EQ(DxRecGetLog(), (std::vector<std::string>{"SetVertexShaderConstantF 30 4", "SetVertexShaderConstantF 60 4"}));
    // Transposed: the translation row of coordinate 0 is its fourth column.
    const float *r = m_context->vsConstCache[30];
    // The cache rows lie one after another, so sixteen floats from register 30 cover registers 30
    // to 33.
    EXPECT_EQ((std::vector<float>(r, r + 16)),
              (std::vector<float>{1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 0, 0, 0, 0, 1}));
    DxRecClearLog();
    // Again: only the uncached registers are sent.
    DxDrawSetTexTransforms(m_context, entry, out);
    EXPECT_EQ(DxRecGetLog(), (std::vector<std::string>{"SetVertexShaderConstantF 60 4"}));
}

TEST_F(DxDrawBatchTest, TheDriverEntryHandsBatchesToTheDrawCode) {
    new FakeShader(m_context, 1, 1);
    BatchWriter w;
    w.Shader(1);
    w.Draw(0, 1);
    const DdiCmdDrawBatch *header = w.Header();
    EXPECT_EQ(DdiProc(0, header->batchBytes, header), DDI_OK);
    EXPECT_EQ(Where("DrawIndexedPrimitive").size(), 1u);
    // A batch longer than the stream is stepped over, not walked.
    DxRecClearLog();
    // The header still states the full length, 8 bytes more than the stream now holds. The call
    // succeeds, but nothing is drawn.
    EXPECT_EQ(DdiProc(0, header->batchBytes - 8, header), DDI_OK);
    EXPECT_TRUE(Where("DrawIndexedPrimitive").empty());
}

TEST_F(DxDrawBatchTest, AHardwareClipPlaneIsFoldedIntoTheProjectionInViewSpace) {
    new FakeShader(m_context, 1, 1);
    // The shift makes world and view space differ; with an identity view a plane left in world
    // space would pass unnoticed.
    s_viewZ = 5;
    m_context->adapter.compatFlags |= 1;
    m_context->clipPlanes = 1;
    m_context->clipPlaneArray = {0, 0, 1, -2};  // z = 2 in the world is z = 7 in view space
    BatchWriter w;
    w.Shader(1);
    w.Draw(0, 1);
    ASSERT_EQ(DxDrawBatch(m_context, w.Header()), 0u);
    const float *proj = m_context->drawState.projection;
    // Elements 2, 6, 10 and 14 yield the z of a projected point and now hold the plane. A point at
    // view z = 7 gets 7 - 7 = 0, so the near limit falls on the clip plane.
    EXPECT_EQ((std::vector<float>{proj[2], proj[6], proj[10], proj[14]}), (std::vector<float>{0, 0, 1, -7}));
    // The other columns must keep the original projection, or x, y and w would be changed too.
    EXPECT_EQ((std::vector<float>{proj[0], proj[5], proj[15]}), (std::vector<float>{1, 1, 1}));
    m_context->clipPlanes = 0;
    m_context->clipPlaneArray.clear();
}

}  // namespace
