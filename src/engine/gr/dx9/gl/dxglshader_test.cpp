// Shaders on the GL back-end against the interpreter: each program runs
// on llvmpipe and on the CPU with the same inputs, and the pixels agree
// within one step of the 8-bit target (two for interpolated lighting).
#include "engine/gr/dx9/gl/dxgl.h"

#include "engine/gr/dx9/dx9bc.h"
#include "engine/gr/dx9/dx9shadergen.h"
#include "engine/gr/dx9/testsupport/dxasm.h"
#include "engine/gr/dx9/testsupport/dxtestcore.h"
#include "engine/gr/testsupport/grtestgl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Assembles short shaders, runs them both on a 64x64 GL device and in the bytecode interpreter,
// and compares the colours. The fixture holds the system, the device and two small textures. A
// typical case goes from text through DxAsm to tokens, which DxBcParse and the interpreter take on
// one side and the device's create call, a full-viewport quad and a read-back on the other.
// Shaders and constants are device state that outlives a draw, so a test sets the constants before
// its loop and unbinds and releases a shader before going on. Two further tests cover bytecode
// that creation must refuse and a generated lighting shader compared over a whole mesh.
class DxGlShaderTest : public ::testing::Test {
protected:
    // Both the device's size and the stride of the pixels Read returns: pixel (x, y) is at y * W +
    // x.
    static constexpr uint32_t W = 64, H = 64;

    // When no system can be made the tests are skipped with the GL error rather than failed.
    // Whatever is set here holds for the whole test, so the loops change only shaders, constants
    // and the target's contents.
    void SetUp() override {
        m_system = DxGlCreateSystem();
        if (!m_system)
            GR_TEST_NO_GL("no OpenGL 3.3 context here (" << DxGlGetError() << ")");
        ASSERT_EQ(DxTestCreatePixelDevice(m_system, W, H, &m_device), D3D_OK);
        // The whole target with depth 0 to 1, so clip x and y from -1 to 1 cover exactly W by H
        // pixels.
        const D3DVIEWPORT9 vp = {0, 0, W, H, 0, 1};
        m_device->SetViewport(&vp);
        // Shader operations alone: no depth test, both windings drawn.
        m_device->SetRenderState(D3DRS_ZENABLE, 0);
        m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // The pixel stage passes the vertex colour.
        m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        // The vertex tests bind no pixel shader, so with colour and alpha both taken from the
        // diffuse input, what a shader writes to oD0 reaches the target unchanged apart from
        // clamping and rounding to 8 bits.
        m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    }
    // Also runs after a skipped or failed SetUp, when some of these pointers are still null.
    // Releases go in the reverse order of creation: textures, then the device that made them, then
    // the system.
    void TearDown() override {
        for (IDxTexture *&t : m_textures)
            DxSafeRelease(t);
        DxSafeRelease(m_device);
        DxSafeRelease(m_system);
    }

    std::vector<uint32_t> Read() { return DxTestReadBack(m_device, W, H); }

    // Creates a vertex shader the caller owns and must Release. A refusal is only a non-fatal
    // failure here, with null returned, so callers check the pointer before binding it.
    IDxVertexShader *Vs(const std::vector<uint32_t> &tokens) {
        IDxVertexShader *vs = nullptr;
        EXPECT_EQ(m_device->CreateVertexShader(tokens.data(), tokens.size(), &vs), D3D_OK);
        return vs;
    }

    // Two 2x2 textures: sampler 0 a checker of four colours, sampler 1 its
    // mirror.
    void MakeTextures() {
        // The loop index serves as both texture and sampler number, and the fixture keeps the
        // reference until TearDown. Only the pixel test calls this.
        for (uint32_t s = 0; s < 2; ++s) {
            ASSERT_EQ(m_device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_textures[s]), D3D_OK);
            D3DLOCKED_RECT locked = {};
            ASSERT_EQ(m_textures[s]->LockRect(0, &locked, nullptr, 0), D3D_OK);
            // Rows are placed by the locked pitch, which may be larger than the 8 bytes a row of
            // two texels takes, so the table cannot be copied in one block.
            for (uint32_t y = 0; y < 2; ++y)
                for (uint32_t x = 0; x < 2; ++x)
                    std::memcpy(static_cast<uint8_t *>(locked.pBits) + y * size_t(locked.Pitch) + x * 4,
                                &s_texels[s][y * 2 + x], 4);
            m_textures[s]->UnlockRect(0);
            m_device->SetTexture(s, m_textures[s]);
        }
    }
    static DxBcVec Sample(void *, uint32_t sampler, const DxBcVec &c) {
        // Coordinate (0.75, 0.25) gives x = floor(1.5) = 1 and y = floor(0.5) = 0, hence texel 0 *
        // 2 + 1 = 1. The clamp keeps a coordinate of exactly 1, or one outside 0..1, inside the
        // table.
        const int x = std::clamp(int(std::floor(c.v[0] * 2)), 0, 1), y = std::clamp(int(std::floor(c.v[1] * 2)), 0, 1);
        const uint32_t t = s_texels[sampler & 1][y * 2 + x];
        return DxBcVec{{float((t >> 16) & 0xFF) / 255, float((t >> 8) & 0xFF) / 255, float(t & 0xFF) / 255,
                        float(t >> 24) / 255}};
    }
    // Read by both MakeTextures and Sample, so the two sides cannot drift apart. Texel i of
    // sampler 1 equals texel 3 - i of sampler 0, which makes a mixed-up sampler or a flipped axis
    // visible at most coordinates.
    static constexpr uint32_t s_texels[2][4] = {{0xFF204080, 0x80C0A060, 0x40FF0010, 0xFF10E0F0},
                                               {0xFF10E0F0, 0x40FF0010, 0x80C0A060, 0xFF204080}};

    // A quad over the whole viewport, positions in clip space.
    void FullQuad() {
        // Strip order: top left, top right, bottom left, bottom right. The format has no w, so the
        // shader sees w = 1, and depth 0.5 lies inside the clip range. The caller must have bound
        // a vertex shader that passes v0 to oPos, as these positions are not transformed
        // otherwise.
        const float quad[4][3] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
        ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ), D3D_OK);
        // Four vertices make two strip triangles; the vertices are read from this local array
        // during the call.
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(quad[0])), D3D_OK);
    }

    // Packs a colour as the 8-bit target would hold it, with the top byte left 0 since alpha is
    // not compared. Clamping comes first, so 1.5 gives 255 and a negative value 0; 0.25 gives
    // 63.75, rounded to 64.
    static uint32_t Argb(const DxBcVec &c) {
        auto q = [](float f) { return uint32_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
        return q(c.v[0]) << 16 | q(c.v[1]) << 8 | q(c.v[2]);
    }
    // The largest difference in a single channel, not a sum: 0x102030 against 0x112E30 differs by
    // 1, 14 and 0, so the result is 14. The shifts stop before bit 24, so alpha is ignored even
    // when the caller has not masked it.
    static int Diff(uint32_t a, uint32_t b) {
        int d = 0;
        for (int shift = 0; shift < 24; shift += 8)
            d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
        return d;
    }

    // Null until SetUp fills them, and the textures until MakeTextures does; TearDown relies on
    // that after an early stop.
    IDxSystem *m_system = nullptr;
    IDxDevice *m_device = nullptr;
    IDxTexture *m_textures[2] = {};
};

// Registers c0 to c7 for the vertex cases. The values mix signs, fractions and numbers above 1 so
// that operations differ visibly: c0.z = 4 gives 0.25 through rcp and 0.5 through rsq, and c7.x =
// 1.5 tells rounding from truncation in an address register.
const float s_vsConst[8][4] = {{0.5f, 0.25f, 4, 0.75f}, {0.1f, 0.9f, 0.3f, 0.6f}, {2, 3, 0.5f, 1},
                               {0.2f, -0.4f, 0.7f, 1.3f}, {0.3f, 0.1f, 0.2f, 0.4f}, {0.6f, 0.2f, 0.1f, 0.9f},
                               {0.05f, 0.15f, 0.25f, 0.35f}, {1.5f, 0.2f, 0.8f, 0.1f}};

TEST_F(DxGlShaderTest, EachVertexOperationMatchesTheInterpreter) {
#if defined(__SANITIZE_THREAD__)
    // Each case compiles a program of its own: the software GL's compiler then
    // holds more locks at once than the thread checker can track, and it stops.
    GTEST_SKIP() << "many GL programs in one test: left to the address-checked run";
#endif
    // A case must bring its result into 0..1, or clamping hides a difference: log of c0.x = 0.5 is
    // -1, so it is multiplied by -c4 to show c4. For the indexed reads, mov to a0 rounds down, so
    // c0.y = 0.25 reads c[0 + 5], while mova rounds to nearest, so c7.x = 1.5 reads c[2 + 3]. The
    // matrix cases use the rows from c4 on, up to c7 for m4x4.
    const char *const cases[] = {
        "vs_1_1; mov oD0, c1",
        "vs_1_1; add oD0, c1, -c4",
        "vs_1_1; sub oD0, c1, c4",
        "vs_1_1; mad oD0, c1, c0, c4",
        "vs_1_1; mul oD0, c1, c0",
        "vs_1_1; rcp r0, c0.z; mov oD0, r0",
        "vs_1_1; rsq r0, c0.z; mov oD0, r0",
        "vs_1_1; dp3 r0, c1, c4; mov oD0, r0",
        "vs_1_1; dp4 r0, c1, c4; mov oD0, r0",
        "vs_1_1; min oD0, c1, c4",
        "vs_1_1; max oD0, c1, c4",
        "vs_1_1; slt oD0, c1, c4",
        "vs_1_1; sge oD0, c1, c4",
        "vs_1_1; exp r0, c3.y; mov oD0, r0",
        "vs_1_1; log r0, c0.x; mul oD0, r0, -c4",
        "vs_1_1; lit r0, c5; mov oD0, r0.yzxw",
        "vs_1_1; dst r0, c1, c5; mov oD0, r0.wyzx",
        "vs_1_1; frc oD0, c3",
        "vs_1_1; m4x4 oD0, c1, c4",
        "vs_1_1; m4x3 oD0.xyz, c1, c4; mov oD0.w, c0.x",
        "vs_1_1; m3x4 oD0, c1, c4",
        "vs_1_1; m3x3 oD0.xyz, c6, c4; mov oD0.w, c0.y",
        "vs_1_1; m3x2 oD0.xy, c6, c4; mov oD0.zw, c0",
        "vs_1_1; expp r0, c3.w; mul oD0, r0, c4",
        "vs_1_1; logp r0, c2.y; mul oD0, r0, c4",
        "vs_1_1; def c9, 0.125, 0.5, 0.75, 1; mov oD0, c9",
        "vs_1_1; mov a0.x, c0.y; mov oD0, c[a0.x + 5]",
        "vs_1_1; mov a0.x, c2.y; mov oD0, c[a0.x + 1]",
        "vs_2_0; lrp oD0, c0.x, c1, c4",
        "vs_2_0; pow r0, c0.x, c2.y; mov oD0, r0",
        "vs_2_0; crs r0.xyz, c1, c4; abs oD0.xyz, r0; mov oD0.w, c0.x",
        "vs_2_0; sgn r0, c3, r1, r2; mad oD0, r0, c0.y, c0.x",
        "vs_2_0; abs oD0, c3",
        "vs_2_0; nrm r0, c1; mov oD0, r0",
        "vs_2_0; sincos r0.xy, c0.x, c8, c9; mov oD0.xy, r0; mov oD0.zw, c0",
        "vs_2_0; mova a0.x, c7.x; mov oD0, c[a0.x + 3]",
        "vs_2_0; defi i0, 1, 2, 3, 4; mov oD0, c6",
    };
    // One upload serves the whole loop: constants belong to the device, not to a shader, so they
    // still apply after the next program is bound.
    m_device->SetVertexShaderConstantF(0, &s_vsConst[0][0], 8);
    for (const char *text : cases) {
        std::string source = text;
        // The version has to stay first, so the common position code goes in just after the first
        // semicolon: "vs_1_1; mov oD0, c1" becomes "vs_1_1; dcl_position v0; mov oPos, v0; mov
        // oD0, c1". A new case therefore needs a semicolon after its version and must not declare
        // v0 itself.
        const size_t semi = source.find(';');
        source.insert(semi + 1, " dcl_position v0; mov oPos, v0;");
        std::string error;
        const std::vector<uint32_t> tokens = DxAsm(source, &error);
        ASSERT_TRUE(error.empty()) << error;
        DxBcProgram p;
        ASSERT_TRUE(DxBcParse(tokens.data(), tokens.size(), &p, &error)) << text << ": " << error;
        // The cast depends on DxBcVec being four packed floats, one register per table row. The
        // count of 8 matches the upload to the device, so both sides start from the same
        // registers.
        DxBcConstants k = {reinterpret_cast<const DxBcVec *>(s_vsConst), 8, nullptr, 0, nullptr, 0};
        DxBcVertexIo io = {};
        // One interpreter run stands for all four corners of the quad, because the cases compute
        // oD0 from constants and never from v0.
        io.input[0] = DxBcVec{{0, 0, 0.5f, 1}};
        DxBcRunVertex(p, k, &io);
        IDxVertexShader *vs = Vs(tokens);
        ASSERT_TRUE(vs) << text;
        m_device->SetVertexShader(vs);
        // Back to black before the draw, so a draw that produces nothing cannot pass on the pixels
        // of the case before it.
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        FullQuad();
        // Row 32, column 21. The corners share one colour, so interpolation leaves the quad flat
        // and a single pixel is enough.
        const uint32_t got = Read()[size_t(H / 2) * W + W / 3];
        // One step of tolerance covers the rounding of a float to 8 bits, which may fall on either
        // side on the GL path.
        EXPECT_LE(Diff(got, Argb(io.color[0])), 1)
            << text << std::hex << ": GL " << got << ", interpreter " << Argb(io.color[0]);
        // Unbound before the test gives up its reference, so the device is not left drawing with a
        // shader the test has finished with.
        m_device->SetVertexShader(nullptr);
        vs->Release();
    }
}

TEST_F(DxGlShaderTest, EachPixelOperationMatchesTheInterpreter) {
#if defined(__SANITIZE_THREAD__)
    // Each case compiles a program of its own: the software GL's compiler then
    // holds more locks at once than the thread checker can track, and it stops.
    GTEST_SKIP() << "many GL programs in one test: left to the address-checked run";
#endif
    // Must come before the loop: the cases that sample expect both textures to be bound already.
    MakeTextures();
    // Programs before ps_2_0 leave their result in r0, later ones write oC0. The two texkill cases
    // cover both outcomes: t3 has z = -0.2, so the pixel is dropped, while t0 = (0.25, 0.75, 0, 1)
    // has no negative component and the pixel stays.
    const char *const cases[] = {
        "ps_1_1; mov r0, v0",
        "ps_1_1; add r0, v0, v1",
        "ps_1_1; sub r0, v0, v1_bias",
        "ps_1_1; mad r0, v0, v1, c0",
        "ps_1_1; mul_x2 r0, v0, v1",
        "ps_1_1; mul_d2 r0, v0_bx2, 1-v1",
        "ps_1_1; dp3_sat r0, v0_bx2, v1_bx2",
        "ps_1_1; lrp r0, v1, v0, c0",
        "ps_1_1; mov r0.a, v1; cnd r0, r0.a, v0, c0",
        "ps_1_1; mov r0.rgb, v0; +mov r0.a, -v1",
        "ps_1_1; tex t0; tex t1; mul r0, t0, t1",
        "ps_1_1; texcoord t0; mov r0, t0",
        "ps_1_1; texkill t3; mov r0, v0",
        "ps_1_2; dp4 r0, v0, v1",
        "ps_1_2; cmp r0, v0_bias, v0, v1",
        "ps_1_3; tex t1; mul_x4 r0, t1, c1",
        "ps_1_4; texld r0, t0; texcrd r1.rgb, t1; mul r0.rgb, r0, r1; mov r0.a, c0",
        "ps_1_4; texcrd r1.rgb, t0; mov_x8 r0, c1; phase; texld r1, r1; mul r0, r1, v0_x2",
        "ps_1_4; texld r0, t2_dw; mov r0.a, c0",
        "ps_1_4; def c5, 0.25, 0.5, 0.75, 1; mad_sat r0, c5, v0, -v1",
        "ps_2_0; dcl v0; mov oC0, v0",
        "ps_2_0; dcl t0; dcl_2d s0; texld r0, t0, s0; mov oC0, r0",
        "ps_2_0; dcl t2; dcl_2d s1; texldp r0, t2, s1; mov oC0, r0",
        "ps_2_0; dcl v0; dcl v1; rcp r0, v0.x; mul oC0, r0, v1",
        "ps_2_0; dcl v0; rsq r0, v0.y; mul oC0, r0, c1",
        "ps_2_0; dcl v0; exp r0, v0.z; mul oC0, r0, c1",
        "ps_2_0; dcl v0; log r0, v0.x; mul oC0, -r0, c1",
        "ps_2_0; dcl v0; dcl v1; min r0, v0, v1; max r1, v0, v1; sub oC0, r1, r0",
        "ps_2_0; dcl t1; frc oC0, t1",
        "ps_2_0; dcl v0; pow r0, v0.y, c1.x; mov oC0, r0",
        "ps_2_0; dcl v0; dcl v1; crs r0.xyz, v0, v1; abs oC0.xyz, r0; mov oC0.w, v0.x",
        "ps_2_0; dcl v0; nrm r0, v0; mov oC0, r0",
        "ps_2_0; dcl v0; sincos r0.xy, v0.x, c8, c9; mov oC0.xy, r0; mov oC0.zw, v0",
        "ps_2_0; dcl v0; dcl v1; dp2add r0, v0, v1, c1; mov oC0, r0",
        "ps_2_0; dcl v0; dcl v1; sub r0, v0, c0; cmp oC0, r0, v0, v1",
        "ps_2_0; dcl v0; dcl v1; m3x3 r0.xyz, v0, c0; mov r0.w, v1.x; mov oC0, r0",
        "ps_2_0; dcl t0; texkill t0; mov oC0, c0",
        "ps_2_0; dcl v0; dcl v1; lrp_sat oC0, v0, v1, c1",
    };
    // Feeds the pixel stage from constants, c0 and c1 to the colours and c2 to c5 to the texture
    // coordinates. The inputs are thus the same over the whole quad and can be handed to the
    // interpreter without interpolating anything.
    const std::vector<uint32_t> passTokens = DxAsm(
        "vs_1_1; dcl_position v0; mov oPos, v0; mov oD0, c0; mov oD1, c1; mov oT0, c2; mov oT1, c3;"
        "mov oT2, c4; mov oT3, c5");
    // Colours, then texture coordinates at texel centres.
    const float vsConst[6][4] = {{0.8f, 0.35f, 0.1f, 0.6f}, {0.3f, 0.7f, 0.45f, 0.9f}, {0.25f, 0.75f, 0, 1},
                                 {0.75f, 0.25f, 0.5f, 1}, {1.5f, 0.5f, 0.5f, 2}, {0.5f, 0.5f, -0.2f, 1}};
    // Registers c0 to c2 of the pixel stage. They are separate from the vertex constants, so c0
    // here and c0 in the pass-through shader hold different values.
    const float psConst[3][4] = {{0.2f, 0.4f, 0.6f, 0.8f}, {0.5f, 0.25f, 0.125f, 1}, {0.9f, 0.1f, 0.3f, 0.5f}};
    // The third coordinate, (1.5, 0.5, 0.5, 2), lands on a texel centre only after projection: 1.5
    // / 2 = 0.75 and 0.5 / 2 = 0.25. Fetching it without the division would read another texel.
    m_device->SetVertexShaderConstantF(0, &vsConst[0][0], 6);
    m_device->SetPixelShaderConstantF(0, &psConst[0][0], 3);
    // Stays bound for the whole loop while the pixel shaders change, so it is released only at the
    // end.
    IDxVertexShader *vs = Vs(passTokens);
    ASSERT_TRUE(vs);
    m_device->SetVertexShader(vs);
    for (const char *text : cases) {
        std::string error;
        const std::vector<uint32_t> tokens = DxAsm(text, &error);
        ASSERT_TRUE(error.empty()) << error;
        DxBcProgram p;
        ASSERT_TRUE(DxBcParse(tokens.data(), tokens.size(), &p, &error)) << text << ": " << error;
        DxBcConstants k = {reinterpret_cast<const DxBcVec *>(psConst), 3, nullptr, 0, nullptr, 0};
        DxBcPixelIo io = {};
        // The interpreter gets the very rows the vertex shader forwards: 0 and 1 as colours, 2 to
        // 5 as coordinates, 16 bytes being one register of four floats. Reordering the moves in
        // the pass-through shader means changing these indices too.
        std::memcpy(&io.color[0], vsConst[0], 16);
        std::memcpy(&io.color[1], vsConst[1], 16);
        for (int t = 0; t < 4; ++t)
            std::memcpy(&io.texCoord[t], vsConst[2 + t], 16);
        // Texture reads call back into Sample; the null is its context argument, which it ignores.
        DxBcRunPixel(p, k, Sample, nullptr, &io);
        IDxPixelShader *ps = nullptr;
        ASSERT_EQ(m_device->CreatePixelShader(tokens.data(), tokens.size(), &ps), D3D_OK) << text;
        m_device->SetPixelShader(ps);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        FullQuad();
        // Alpha is masked off so that the printed value lines up with the expected one, which has
        // no alpha.
        const uint32_t got = Read()[size_t(H / 2) * W + W / 3] & 0xFFFFFF;
        // A killed pixel is never written, so the target still shows the black of the clear,
        // whatever the interpreter left in its output.
        const uint32_t want = io.killed ? 0 : Argb(io.output);
        EXPECT_LE(Diff(got, want), 1) << text << std::hex << ": GL " << got << ", interpreter " << want;
        m_device->SetPixelShader(nullptr);
        ps->Release();
    }
    m_device->SetVertexShader(nullptr);
    vs->Release();
}

// Comparisons, selections and the scalar operations at their edges (equal
// operands, negative zero, one step either side of the threshold), and the
// source and result modifiers, against values worked out by hand: the GL
// program and the interpreter must each give them, so a misreading the two
// share cannot pass. Each case shows its results in red, green and blue.
TEST_F(DxGlShaderTest, OperationsAtTheirEdgesGiveHandComputedValues) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "many GL programs in one test: left to the address-checked run";
#endif
    // The expected colour is what the target can show, after clamping to 0..1: positive infinity
    // is written as 1, and negative infinity or a negative number as 0.
    struct Case {
        const char *text;
        float rgb[3];
    };
    // The loop adds the version and the position code, so the texts start at their constants,
    // which def embeds in the program. Worked through: rcp of 4, 0 and -0 is 0.25, plus and minus
    // infinity, shown as 0.25, 1, 0. rsq and log use the magnitude, so rsq of -16 is 1/4 and log
    // of -4 is 2, shown as 0.5 after the scale by 0.25. log of 0 is minus infinity, and times
    // -0.25 it shows as 1.
    const Case vertexCases[] = {
        // slt and sge: below, equal and above the threshold; -0 equals 0.
        {"def c0, 1, 2, 3, 0; def c1, 2, 2, 2, 0; slt oD0, c0, c1", {1, 0, 0}},
        {"def c0, 1, 2, 3, 0; def c1, 2, 2, 2, 0; sge oD0, c0, c1", {0, 1, 1}},
        {"def c0, -0, 0, -1, 0; def c1, 0, -0, -0, 0; slt oD0, c0, c1", {0, 0, 1}},
        {"def c0, -0, 0, -1, 0; def c1, 0, -0, -0, 0; sge oD0, c0, c1", {1, 1, 0}},
        {"def c0, 0.5, -3, -2, 0; def c1, 0.5, -2, -3, 0; slt oD0, c0, c1", {0, 1, 0}},
        {"def c0, 0.5, -3, -2, 0; def c1, 0.5, -2, -3, 0; sge oD0, c0, c1", {1, 0, 1}},
        // min and max: the first operand, the second, and equal ones.
        {"def c0, 0.25, 0.5, 0.75, 0; def c1, 0.5, 0.5, 0.5, 0; min oD0, c0, c1", {0.25f, 0.5f, 0.5f}},
        {"def c0, 0.25, 0.5, 0.75, 0; def c1, 0.5, 0.5, 0.5, 0; max oD0, c0, c1", {0.5f, 0.5f, 0.75f}},
        {"def c0, -0.25, -0, 1, 0; def c1, 0.25, 0, 0.75, 0; min oD0, c0, c1", {0, 0, 0.75f}},
        {"def c0, -0.25, -0, 1, 0; def c1, 0.25, 0, 0.75, 0; max oD0, c0, c1", {0.25f, 0, 1}},
        // frc rounds toward minus infinity first.
        {"def c0, 1.25, -0.25, -1, 0; frc oD0, c0", {0.25f, 0.75f, 0}},
        {"def c0, -0, 2.5, -2.75, 0; frc oD0, c0", {0, 0.5f, 0.25f}},
        // rcp, rsq, exp and log take one component; zero gives infinity.
        {"def c0, 4, 0, -0, 0; rcp r0.x, c0.x; rcp r0.y, c0.y; rcp r0.z, c0.z; mov oD0, r0", {0.25f, 1, 0}},
        {"def c0, 1, -4, 2, 0; rcp r0.x, c0.x; rcp r0.y, c0.y; rcp r0.z, c0.z; mov oD0, r0", {1, 0, 0.5f}},
        {"def c0, 4, -16, 1, 0; rsq r0.x, c0.x; rsq r0.y, c0.y; rsq r0.z, c0.z; mov oD0, r0", {0.5f, 0.25f, 1}},
        {"def c0, 0, -0, 16, 0; rsq r0.x, c0.x; rsq r0.y, c0.y; rsq r0.z, c0.z; mov oD0, r0", {1, 1, 0.25f}},
        {"def c0, -2, 0, -0, 0; exp r0.x, c0.x; exp r0.y, c0.y; exp r0.z, c0.z; mov oD0, r0", {0.25f, 1, 1}},
        {"def c0, -1, 1, -3, 0; exp r0.x, c0.x; exp r0.y, c0.y; exp r0.z, c0.z; mov oD0, r0", {0.5f, 1, 0.125f}},
        {"def c0, 2, -4, 8, 0; def c1, 0.25, 0.25, 0.25, 0; log r0.x, c0.x; log r0.y, c0.y; log r0.z, c0.z;"
         "mul oD0, r0, c1",
         {0.25f, 0.5f, 0.75f}},
        {"def c0, 1, 0.5, 0, 0; def c1, -0.25, -0.25, -0.25, 0; log r0.x, c0.x; log r0.y, c0.y; log r0.z, c0.z;"
         "mul oD0, r0, c1",
         {0, 0.25f, 1}},
        // lit shown as (y, z, x): y = x when positive, z = y^w only when x and
        // y are both positive, the power clamped to 128.
        {"def c0, 0.5, 0.25, 0, 2; lit r0, c0; mov oD0, r0.yzxw", {0.5f, 0.0625f, 1}},
        {"def c0, 0, 0.5, 0, 1; lit r0, c0; mov oD0, r0.yzxw", {0, 0, 1}},
        {"def c0, -0.5, 0.5, 0, 1; lit r0, c0; mov oD0, r0.yzxw", {0, 0, 1}},
        {"def c0, 0.75, 0, 0, 0; lit r0, c0; mov oD0, r0.yzxw", {0.75f, 0, 1}},
        {"def c0, 0.75, -0.5, 0, 2; lit r0, c0; mov oD0, r0.yzxw", {0.75f, 0, 1}},
        {"def c0, 0.75, 0.5, 0, 0; lit r0, c0; mov oD0, r0.yzxw", {0.75f, 1, 1}},
        {"def c0, 1, 0.99, 0, 200; lit r0, c0; mov oD0, r0.yzxw", {1, 0.27624f, 1}},  // 0.99^128
        // dst: (1, a.y * b.y, a.z, b.w).
        {"def c0, 0, -1, 0.25, 0; def c1, 0, -0.5, 0, 0.75; dst r0, c0, c1; mov oD0, r0", {1, 0.5f, 0.25f}},
        {"def c0, 0, -1, 0.25, 0; def c1, 0, -0.5, 0, 0.75; dst r0, c0, c1; mov oD0, r0.w", {0.75f, 0.75f, 0.75f}},
        // Negated sources.
        {"def c0, 0.25, 0.75, -0.5, 0; def c1, 1, 1, 0, 0; add oD0, c1, -c0", {0.75f, 0.25f, 0.5f}},
    };
    // Versions are part of the text because meaning depends on them: ps_1_1 cnd tests r0.a alone,
    // so 0.5 there selects c2 for the whole colour, while ps_1_4 decides per component. The
    // saturation cases subtract c2 afterwards to reveal a clamp the target would hide: 0.75 + 0.75
    // = 1.5 saturates to 1, minus 0.5 is 0.5, where an unsaturated sum would show 1. In the x2
    // form, saturating before the shift would give 2 - 0.5, shown as 1 instead of 0.5.
    const Case pixelCases[] = {
        // cmp picks its second operand at and above 0, -0 included.
        {"ps_2_0; def c0, -1, 0, 1, 0; def c1, 0.25, 0.5, 0.75, 0; def c2, 1, 1, 1, 1; cmp oC0, c0, c1, c2",
         {1, 0.5f, 0.75f}},
        {"ps_2_0; def c0, -0, -0.25, 0.25, 0; def c1, 0.25, 0.5, 0.75, 0; def c2, 1, 1, 1, 1; cmp oC0, c0, c1, c2",
         {0.25f, 1, 0.75f}},
        {"ps_1_2; def c0, -0.25, -0, 0.25, 0; def c1, 0.25, 0.5, 0.75, 1; def c2, 1, 1, 1, 1; cmp r0, c0, c1, c2",
         {1, 0.5f, 0.75f}},
        // cnd picks its second operand only above one half.
        {"ps_1_4; def c0, 0.25, 0.5, 0.75, 0; def c1, 0.25, 0.5, 0.75, 1; def c2, 1, 0, 1, 1; cnd r0, c0, c1, c2",
         {1, 0, 0.75f}},
        {"ps_1_1; def c0, 0, 0, 0, 0.5; def c1, 0.25, 0.5, 0.75, 1; def c2, 1, 0, 1, 1; mov r0.a, c0;"
         "cnd r0, r0.a, c1, c2",
         {1, 0, 1}},
        {"ps_1_1; def c0, 0, 0, 0, 0.75; def c1, 0.25, 0.5, 0.75, 1; def c2, 1, 0, 1, 1; mov r0.a, c0;"
         "cnd r0, r0.a, c1, c2",
         {0.25f, 0.5f, 0.75f}},
        {"ps_2_0; def c0, 0.25, 0.5, 0.75, 0; def c1, 0.5, 0.5, 0.5, 0; min oC0, c0, c1", {0.25f, 0.5f, 0.5f}},
        {"ps_2_0; def c0, 0.25, 0.5, 0.75, 0; def c1, 0.5, 0.5, 0.5, 0; max oC0, c0, c1", {0.5f, 0.5f, 0.75f}},
        {"ps_2_0; def c0, 1.25, -0.25, -0, 0; frc oC0, c0", {0.25f, 0.75f, 0}},
        {"ps_2_0; def c0, 4, 0, -4, 0; rcp r0.x, c0.x; rcp r0.y, c0.y; rcp r0.z, c0.z; mov oC0, r0", {0.25f, 1, 0}},
        {"ps_2_0; def c0, 4, -16, 0, 0; rsq r0.x, c0.x; rsq r0.y, c0.y; rsq r0.z, c0.z; mov oC0, r0",
         {0.5f, 0.25f, 1}},
        {"ps_2_0; def c0, -2, -0, -3, 0; exp r0.x, c0.x; exp r0.y, c0.y; exp r0.z, c0.z; mov oC0, r0",
         {0.25f, 1, 0.125f}},
        {"ps_2_0; def c0, 2, -4, 0.5, 0; def c1, 0.25, 0.25, -0.25, 0; log r0.x, c0.x; log r0.y, c0.y;"
         "log r0.z, c0.z; mul oC0, r0, c1",
         {0.25f, 0.5f, 0.25f}},
        // Source modifiers.
        {"ps_1_4; def c0, 0.75, 0.25, 0.5, 0; def c1, 1, 1, 1, 1; add r0, c1, -c0", {0.25f, 0.75f, 0.5f}},
        {"ps_1_4; def c0, 0.75, 0.5, 1, 0; def c1, 0.25, 0.25, 0.25, 0; add r0, c0_bias, c1", {0.5f, 0.25f, 0.75f}},
        {"ps_1_4; def c0, 0.25, 0.375, -0.5, 0; mov r0, -c0_bias", {0.25f, 0.125f, 1}},
        {"ps_1_4; def c0, 0.75, 0.625, 1, 0; mov r0, c0_bx2", {0.5f, 0.25f, 1}},
        {"ps_1_4; def c0, 0.25, 0.375, 0, 0; mov r0, -c0_bx2", {0.5f, 0.25f, 1}},
        {"ps_1_4; def c0, 0.75, 0.25, -0.5, 0; mov r0, 1-c0", {0.25f, 0.75f, 1}},
        {"ps_1_4; def c0, 0.125, 0.25, 0.375, 0; mov r0, c0_x2", {0.25f, 0.5f, 0.75f}},
        {"ps_1_4; def c0, -0.125, -0.25, -0.5, 0; mov r0, -c0_x2", {0.25f, 0.5f, 1}},
        // Result shifts, and saturation after the shift.
        {"ps_1_4; def c0, 0.125, 0.25, 0.375, 0; mov_x2 r0, c0", {0.25f, 0.5f, 0.75f}},
        {"ps_1_4; def c0, 0.0625, 0.125, 0.25, 0; mov_x4 r0, c0", {0.25f, 0.5f, 1}},
        {"ps_1_4; def c0, 0.03125, 0.0625, 0.125, 0; mov_x8 r0, c0", {0.25f, 0.5f, 1}},
        {"ps_1_4; def c0, 0.5, 1, 0.25, 0; mov_d2 r0, c0", {0.25f, 0.5f, 0.125f}},
        {"ps_1_4; def c0, 1, 0.5, 0.25, 0; mov_d4 r0, c0", {0.25f, 0.125f, 0.0625f}},
        {"ps_1_4; def c0, 1, 0.5, -1, 0; mov_d8 r0, c0", {0.125f, 0.0625f, 0}},
        {"ps_1_4; def c0, 0.75, 0.25, -0.5, 0; def c2, 0.5, 0.25, -0.25, 0; add_sat r1, c0, c0; sub r0, r1, c2",
         {0.5f, 0.25f, 0.25f}},
        {"ps_1_4; def c0, 0.25, 0.75, -0.25, 0; def c2, 0.5, 0.5, -0.5, 0; add_x2_sat r1, c0, c0; sub r0, r1, c2",
         {0.5f, 0.5f, 0.5f}},
    };
    // Alpha 1 only fills the fourth component; Argb drops it.
    auto want = [](const float rgb[3]) { return DxBcVec{{rgb[0], rgb[1], rgb[2], 1}}; };
    // Clamps first, because the table holds displayed values and an infinite result has to compare
    // as 1 or 0. The 1e-4 tolerance is far below one 8-bit step (about 0.004), so the interpreter
    // is held more tightly than the GL pixel; a NaN fails the comparison.
    auto expectInterpreter = [](const DxBcVec &got, const float rgb[3], const char *text) {
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(std::clamp(got.v[i], 0.0f, 1.0f), rgb[i], 1e-4f) << text << ": interpreter, component " << i;
    };
    for (const Case &c : vertexCases) {
        const std::string source = std::string("vs_1_1; dcl_position v0; mov oPos, v0; ") + c.text;
        std::string error;
        const std::vector<uint32_t> tokens = DxAsm(source, &error);
        ASSERT_TRUE(error.empty()) << c.text << ": " << error;
        DxBcProgram p;
        ASSERT_TRUE(DxBcParse(tokens.data(), tokens.size(), &p, &error)) << c.text << ": " << error;
        // No constants from outside: the values a case reads come from its own def instructions.
        DxBcConstants k = {nullptr, 0, nullptr, 0, nullptr, 0};
        DxBcVertexIo io = {};
        io.input[0] = DxBcVec{{0, 0, 0.5f, 1}};
        DxBcRunVertex(p, k, &io);
        // Interpreter and GL are each checked against the table, not against each other, so a
        // failure tells which side is wrong.
        expectInterpreter(io.color[0], c.rgb, c.text);
        IDxVertexShader *vs = Vs(tokens);
        ASSERT_TRUE(vs) << c.text;
        m_device->SetVertexShader(vs);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        FullQuad();
        const uint32_t got = Read()[size_t(H / 2) * W + W / 3] & 0xFFFFFF;
        EXPECT_LE(Diff(got, Argb(want(c.rgb))), 1) << c.text << std::hex << ": GL " << got << ", by hand "
                                                   << Argb(want(c.rgb));
        m_device->SetVertexShader(nullptr);
        vs->Release();
    }
    // Supplies only the position. The pixel cases read neither colours nor coordinates, so one
    // minimal vertex shader serves them all.
    IDxVertexShader *pass = Vs(DxAsm("vs_1_1; dcl_position v0; mov oPos, v0"));
    ASSERT_TRUE(pass);
    m_device->SetVertexShader(pass);
    for (const Case &c : pixelCases) {
        std::string error;
        const std::vector<uint32_t> tokens = DxAsm(c.text, &error);
        ASSERT_TRUE(error.empty()) << c.text << ": " << error;
        DxBcProgram p;
        ASSERT_TRUE(DxBcParse(tokens.data(), tokens.size(), &p, &error)) << c.text << ": " << error;
        DxBcConstants k = {nullptr, 0, nullptr, 0, nullptr, 0};
        // Zeroed inputs are enough, as these programs work from their def constants; Sample is
        // passed below but none of them fetches a texture.
        DxBcPixelIo io = {};
        DxBcRunPixel(p, k, Sample, nullptr, &io);
        expectInterpreter(io.output, c.rgb, c.text);
        IDxPixelShader *ps = nullptr;
        ASSERT_EQ(m_device->CreatePixelShader(tokens.data(), tokens.size(), &ps), D3D_OK) << c.text;
        m_device->SetPixelShader(ps);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        FullQuad();
        const uint32_t got = Read()[size_t(H / 2) * W + W / 3] & 0xFFFFFF;
        EXPECT_LE(Diff(got, Argb(want(c.rgb))), 1) << c.text << std::hex << ": GL " << got << ", by hand "
                                                   << Argb(want(c.rgb));
        m_device->SetPixelShader(nullptr);
        ps->Release();
    }
    m_device->SetVertexShader(nullptr);
    pass->Release();
}

// Refusal has to happen at creation, with an error code and the output pointer left null, rather
// than at the first draw.
TEST_F(DxGlShaderTest, ProgramsTheDeviceCannotRunAreRefused) {
    const std::vector<uint32_t> good = DxAsm("vs_1_1; dcl_position v0; mov oPos, v0");
    IDxVertexShader *vs = nullptr;
    IDxPixelShader *ps = nullptr;
    // Leaving out the last token removes the end marker, so the stream is cut short although the
    // instructions before it are valid.
    EXPECT_EQ(m_device->CreateVertexShader(good.data(), good.size() - 1, &vs), D3DERR_INVALIDCALL);
    EXPECT_EQ(vs, nullptr);
    // The complete vertex program, offered to the wrong stage: its version token alone must rule
    // it out.
    EXPECT_EQ(m_device->CreatePixelShader(good.data(), good.size(), &ps), D3DERR_INVALIDCALL);
    // Written as raw tokens instead of going through DxAsm. It opens with a pixel shader version
    // and closes with the end token, so neither the stage nor a missing end explains the refusal.
    const std::vector<uint32_t> bump = {0xFFFF0101u, 66, 0xB00F0000u, 67, 0xB00F0001u, 0xB0E40000u, 0xFFFF};
    EXPECT_EQ(m_device->CreatePixelShader(bump.data(), bump.size(), &ps), D3DERR_INVALIDCALL);
    EXPECT_EQ(ps, nullptr);
}

// A lit sphere: the generated shader with one directional and one point
// light on llvmpipe; every pixel well inside a triangle has the colour the
// interpreter's vertex colours interpolate to.
TEST_F(DxGlShaderTest, LitSphereMatchesTheInterpreter) {
    const uint32_t key = 0x100 | 1 | 1 << 3 | 0x80;
    const uint32_t fvf = D3DFVF_XYZ | D3DFVF_NORMAL;
    std::vector<uint32_t> tokens, constants;
    // Yields the bytecode and also the list of constants it expects, each as an id and a register
    // range. The vertex format passed here must be the one the mesh is drawn with.
    ASSERT_TRUE(VsGenerate(&tokens, &constants, key, fvf, 0, nullptr, 0));
    DxBcProgram program;
    ASSERT_TRUE(DxBcParse(tokens.data(), tokens.size(), &program, nullptr));

    // Constants by id: an orthographic view of the unit sphere.
    std::vector<std::vector<float>> byId(54);
    // Rows of the transform: clip x = 0.8x, y = 0.8y, z = 0.5 - 0.25z and w = 1. The sphere's
    // outline has a radius of 0.8 * 32 = 25.6 pixels, and the front pole lies at depth 0.25. The
    // constant w matters below, where colours are interpolated linearly in screen space.
    byId[5] = {0.8f, 0, 0, 0, 0, 0.8f, 0, 0, 0, 0, -0.25f, 0.5f, 0, 0, 0, 1};
    byId[3] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    byId[6] = {0.1f, 0.1f, 0.15f, 0};
    // Scales the direction to unit length, since the rounded components do not quite give 1.
    const float l = 1.0f / std::sqrt(0.3f * 0.3f + 0.4f * 0.4f + 0.866f * 0.866f);
    byId[15] = {0.3f * l, -0.4f * l, -0.866f * l, 0};
    byId[7] = {0.6f, 0.5f, 0.4f, 1};
    byId[31] = {1.5f, 1.5f, 2, 1.8f};
    byId[23] = {0.5f, 0.6f, 0.7f, 6};
    // The whole 256-register file, zeroed so that a register whose id has no value above reads as
    // 0 on both sides.
    std::vector<float> file(256 * 4, 0.0f);
    // The list holds pairs: an id, then a word with the first register in the low 16 bits and the
    // register count in the high 16. 0x00040002 would mean four registers starting at c2.
    for (size_t i = 0; i + 1 < constants.size(); i += 2) {
        const uint32_t reg = constants[i + 1] & 0xFFFF, count = constants[i + 1] >> 16;
        const std::vector<float> &rows = byId[constants[i]];
        // Copies the shorter of the value and its register range, in bytes, so neither the source
        // row is overread nor a neighbouring register overwritten. An id with no value copies
        // nothing.
        std::memcpy(&file[reg * 4], rows.data(), std::min<size_t>(rows.size(), count * 4) * 4);
    }
    m_device->SetVertexShaderConstantF(0, file.data(), 256);

    // The front half of the sphere as a triangle list.
    struct Vertex {
        // Position then normal, tightly packed as the vertex format lays them out, which lets
        // sizeof(Vertex) serve as the stride.
        float p[3], n[3];
    };
    std::vector<Vertex> mesh;
    const int rings = 8, segments = 16;
    // Theta runs from 0 at the pole facing z = 1 to a quarter turn at the rim, phi once around. On
    // a unit sphere centred at the origin the normal equals the position, hence the double
    // assignments.
    auto at = [](int ring, int seg) {
        const float theta = float(ring) / rings * 1.5707963f, phi = float(seg) / segments * 6.2831853f;
        Vertex v;
        v.p[0] = v.n[0] = std::sin(theta) * std::cos(phi);
        v.p[1] = v.n[1] = std::sin(theta) * std::sin(phi);
        v.p[2] = v.n[2] = std::cos(theta);
        return v;
    };
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            // The cell is split into a-b-c and a-c-d. In ring 0 both a and d are the pole, so the
            // second triangle has no area; the comparison below skips it. In total 8 * 16 * 6 =
            // 768 vertices.
            const Vertex a = at(r, s), b = at(r + 1, s), c = at(r + 1, s + 1), d = at(r, s + 1);
            for (const Vertex &v : {a, b, c, a, c, d})
                mesh.push_back(v);
        }
    }
    IDxVertexShader *vs = Vs(tokens);
    ASSERT_TRUE(vs);
    m_device->SetVertexShader(vs);
    m_device->SetFVF(fvf);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, uint32_t(mesh.size() / 3), mesh.data(), sizeof(Vertex)),
              D3D_OK);
    // The pixels are copied out here, so the shader can be released before the comparison.
    const std::vector<uint32_t> pixels = Read();
    m_device->SetVertexShader(nullptr);
    vs->Release();

    // The interpreter's vertices in screen space (pixel centres at integers).
    DxBcConstants k = {reinterpret_cast<const DxBcVec *>(file.data()), 256, nullptr, 0, nullptr, 0};
    // Position in pixels and the unclamped vertex colour; clamping waits until after
    // interpolation.
    struct Screen {
        float x, y;
        DxBcVec color;
    };
    std::vector<Screen> screen;
    // Runs in mesh order, so three consecutive entries of screen form the same triangle that GL
    // drew. Positions get w = 1 so the translation applies, normals w = 0.
    for (const Vertex &v : mesh) {
        DxBcVertexIo io = {};
        io.input[0] = DxBcVec{{v.p[0], v.p[1], v.p[2], 1}};
        io.input[2] = DxBcVec{{v.n[0], v.n[1], v.n[2], 0}};
        DxBcRunVertex(program, k, &io);
        const float x = io.position.v[0] / io.position.v[3], y = io.position.v[1] / io.position.v[3];
        // From clip space to pixels with y turned downwards: the pole at (0, 0) lands on (32, 32),
        // and a rim vertex at x = 0.8 on 57.6.
        screen.push_back({(x + 1) * 0.5f * W, (1 - y) * 0.5f * H, io.color[0]});
    }
    uint32_t compared = 0, worst = 0;
    for (uint32_t py = 0; py < H; ++py) {
        for (uint32_t px = 0; px < W; ++px) {
            // Searches the triangles until one holds the pixel well inside. The front half seen
            // straight on does not overlap itself, so the first hit is the only one, and the
            // search stops there.
            for (size_t t = 0; t + 2 < screen.size(); t += 3) {
                const Screen &a = screen[t], &b = screen[t + 1], &c = screen[t + 2];
                // Twice the signed area. Nearly flat triangles are skipped before anything is
                // divided by it.
                const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
                if (std::fabs(area) < 1e-3f)
                    continue;
                // Barycentric weights; dividing by the signed area cancels the winding. For a =
                // (0, 0), b = (10, 0), c = (0, 10) and pixel (2, 3) the area is 100, wa = (56 - 6)
                // / 100 = 0.5, wb = (6 + 14) / 100 = 0.2 and wc = 0.3.
                const float wa = ((b.x - float(px)) * (c.y - float(py)) - (b.y - float(py)) * (c.x - float(px))) / area;
                const float wb = ((c.x - float(px)) * (a.y - float(py)) - (c.y - float(py)) * (a.x - float(px))) / area;
                const float wc = 1 - wa - wb;
                // Negative weights mean outside. The 0.05 margin also drops pixels close to an
                // edge, where rounding could make the rasterizer choose the neighbouring triangle.
                if (wa < 0.05f || wb < 0.05f || wc < 0.05f)
                    continue;
                DxBcVec colour;
                for (int i = 0; i < 4; ++i)
                    colour.v[i] = wa * a.color.v[i] + wb * b.color.v[i] + wc * c.color.v[i];
                const uint32_t want = Argb(colour), got = pixels[size_t(py) * W + px] & 0xFFFFFF;
                worst = std::max(worst, uint32_t(Diff(got, want)));
                EXPECT_LE(Diff(got, want), 2) << px << "," << py << std::hex << ": GL " << got << ", interpreter "
                                              << want;
                ++compared;
                break;
            }
        }
    }
    // Guards against passing with little or nothing compared. The disc covers about 2000 pixels
    // and the margin keeps (1 - 3 * 0.05)^2, about 0.72, of a triangle, so roughly 1450 are
    // expected against the limit of 1365. A wider margin or a smaller sphere would need a lower
    // limit.
    EXPECT_GT(compared, W * H / 3);
}

}  // namespace
