/*
 * Runs adapter enumeration against a recording back-end whose adapters, refused formats and
 * missing system are set by the tests, then checks the resulting caps words, limits and command
 * answers. Back-end settings have to be in place before the device system loads, since enumeration
 * reads them at that moment. The later tests cover the reference count that keeps the adapter list
 * alive and the conversion of vertex format bits into device codes and declarations. Failed
 * assertions are checked as death tests.
 */
#include "engine/gr/dx9/dx9enum.h"

#include "engine/gr/dx9/dx9fvf.h"
#include "engine/gr/dx9/testsupport/dxtestcore.h"

#include <gtest/gtest.h>

namespace {

using DxEnumTest = DxTest;

// Loads the system with a single adapter and copies its entry out before the release, because the
// last release empties the list. It returns a value, so it uses EXPECT; the ASSERT macros work
// only in void functions.
DxAdapterInfo Enumerate(const DxRecAdapter &adapter) {
    DxRecSetAdapters({adapter});
    EXPECT_TRUE(DxAddRef());
    DxAdapterInfo info = {};
    EXPECT_TRUE(DxAdapterGet(0, &info));
    DxRelease();
    return info;
}

TEST_F(DxEnumTest, CapsWordAndLimits) {
    struct Case {
        const char *name;
        void (*change)(DxRecAdapter &);
        uint32_t setBits, clearBits, vsConstants;
    };
    // Each row changes one cap of the default adapter and names only the bits it cares about, so
    // other bits may be set freely. Without pixel shaders the vertex shader bits must go as well,
    // and the constant count must stay 0.
    const Case cases[] = {
        {"capable", [](DxRecAdapter &) {},
         DX_CAPS_ALWAYS | DX_CAPS_CURSOR | DX_CAPS_HW_RASTER | DX_CAPS_HW_TNL | DX_CAPS_GAMMA | DX_CAPS_TRILINEAR |
             DX_CAPS_ANISO_16 | DX_CAPS_PS_20 | DX_CAPS_VS | DX_CAPS_VS_A | DX_CAPS_NONPOW2 | DX_CAPS_CUBE_MIP_POINT,
         DX_CAPS_REFERENCE, 256},
        {"few constants", [](DxRecAdapter &a) { a.caps.MaxVertexShaderConst = 64; }, DX_CAPS_VS, 0, 96},
        {"many constants", [](DxRecAdapter &a) { a.caps.MaxVertexShaderConst = 8192; }, DX_CAPS_VS, 0, 256},
        {"vs without ps", [](DxRecAdapter &a) { a.caps.PixelShaderVersion = 0; }, 0,
         DX_CAPS_VS | DX_CAPS_VS_A | DX_CAPS_PS_11, 0},
        {"power-of-two textures", [](DxRecAdapter &a) { a.caps.TextureCaps = D3DPTEXTURECAPS_POW2; }, 0,
         DX_CAPS_NONPOW2, 256},
        {"anisotropy 8", [](DxRecAdapter &a) { a.caps.MaxAnisotropy = 8; }, DX_CAPS_ANISO_4 | DX_CAPS_ANISO_8,
         DX_CAPS_ANISO_16, 256},
    };
    for (const Case &c : cases) {
        DxRecAdapter adapter = DxRecDefaultAdapter();
        c.change(adapter);
        DxAdapterInfo info = Enumerate(adapter);
        EXPECT_EQ(info.caps & c.setBits, c.setBits) << c.name;
        EXPECT_EQ(info.caps & c.clearBits, 0u) << c.name;
        EXPECT_EQ(info.vsConstants, c.vsConstants) << c.name;
        // The register budget is 128 exactly when vertex shaders remain, which the expected
        // constant count also tells.
        EXPECT_EQ(info.vsRegisterBudget, c.vsConstants ? 128u : 0u) << c.name;
        EXPECT_TRUE(info.compatFlags & COMPAT_NO_CLIP_PLANES) << c.name;
    }
}

// Impostor sheets need colour textures that are render targets.
TEST_F(DxEnumTest, RenderTextureFollowsTargetFormats) {
    EXPECT_TRUE(Enumerate(DxRecDefaultAdapter()).caps & DX_CAPS_RENDER_TEXTURE);
    // Refuses the format with alpha, which is the one the render-texture bit depends on. The
    // refusal is back-end state, apart from the adapter description, so it has to be undone at the
    // end.
    DxRecRefuseFormat(D3DFMT_A8R8G8B8, true);
    EXPECT_FALSE(Enumerate(DxRecDefaultAdapter()).caps & DX_CAPS_RENDER_TEXTURE);
    DxRecClearRefusedFormats();
}

TEST_F(DxEnumTest, AntiAliasingLevels) {
    struct Case {
        uint32_t vendor, sampleTypes, qualities, levels, qualityMode;
    };
    // Bit n of the sample types stands for multisample type n, so bit 4 is 4 samples and bit 1 is
    // the non-maskable type. In the second row, 2 samples count as a low level, so the fallback
    // does not run and the quality mode stays 0.
    const Case cases[] = {
        {0x1234, 1u << 4, 0, DX_CAPS_AA_3, 0},                          // 4 samples only
        {0x1234, (1u << 2) | (1u << 8), 0, DX_CAPS_AA_1 | DX_CAPS_AA_4, 0},
        {0x10DE, 1u << 1, 2, DX_CAPS_AA_1 | DX_CAPS_AA_2 | DX_CAPS_AA_3, 1},  // non-maskable qualities
        {0x1234, 1u << 1, 1, DX_CAPS_AA_1 | DX_CAPS_AA_3, 1},
        {0x1234, 0, 0, 0, 0},
    };
    const uint32_t all = DX_CAPS_AA_1 | DX_CAPS_AA_2 | DX_CAPS_AA_3 | DX_CAPS_AA_4;
    for (const Case &c : cases) {
        DxRecAdapter adapter = DxRecDefaultAdapter();
        adapter.id.VendorId = c.vendor;
        adapter.multiSampleTypes = c.sampleTypes;
        adapter.qualityLevels = c.qualities;
        DxAdapterInfo info = Enumerate(adapter);
        EXPECT_EQ(info.caps & all, c.levels) << c.sampleTypes;
        EXPECT_EQ(info.qualityMode, c.qualityMode) << c.sampleTypes;
    }
    // The quality lookup reads just the table number, so records filled by hand are enough and no
    // system is loaded.
    DxAdapterInfo nv = {};
    nv.qualityTable = 0;
    DxAdapterInfo other = {};
    other.qualityTable = 1;
    EXPECT_EQ(DxAdapterQuality(nv, 3), 2u);
    EXPECT_EQ(DxAdapterQuality(other, 3), 1u);
}

TEST_F(DxEnumTest, AdapterAndModeRequests) {
    char16_t name[64];
    uint32_t caps = 0;
    uint64_t memory = 0;
    DdiCmdEnumAdapters adapter{};
    adapter.nameChars = 64;
    adapter.name = name;
    adapter.capsFlags = &caps;
    adapter.videoMemory = &memory;
    // Has to come before the enumeration, which stores the amount in the entry.
    DxSetConfiguredVideoMemory(6ull << 30);  // beyond 32 bits
    ASSERT_EQ(Send(0, adapter, DDI_CMD_ENUM_ADAPTERS), DDI_OK);
    EXPECT_EQ(std::u16string(name), u"Recording adapter");
    EXPECT_TRUE(caps & DX_CAPS_ALWAYS);
    EXPECT_EQ(memory, 6ull << 30);
    // A null name buffer still gives the caps and memory.
    adapter.name = nullptr;
    // Reset so that a nonzero value afterwards proves the second request wrote it.
    caps = 0;
    EXPECT_EQ(Send(0, adapter, DDI_CMD_ENUM_ADAPTERS), DDI_OK);
    EXPECT_NE(caps, 0u);

    uint32_t w = 0, h = 0, bits = 0, rate = 0;
    DdiCmdEnumModes mode{};
    // Mode indices start at 0, so this is the second of two modes.
    mode.mode = 1;
    mode.width = &w;
    mode.height = &h;
    mode.colorBits = &bits;
    mode.refreshRate = &rate;
    EXPECT_EQ(Send(0, mode, DDI_CMD_ENUM_MODES), DDI_OK);
    EXPECT_EQ((std::vector<uint32_t>{w, h, bits, rate}), (std::vector<uint32_t>{1024, 768, 24, 60}));
    mode.mode = 2;  // the mode count
    EXPECT_EQ(Send(0, mode, DDI_CMD_ENUM_MODES), DDI_ERR_MODE_INDEX);
    // The mode index is still out of range here; the answer shows that the adapter is tested
    // first.
    mode.adapter = 1;
    EXPECT_EQ(Send(0, mode, DDI_CMD_ENUM_MODES), DDI_ERR_NO_DEVICE);
}

// Both handlers look for the system before they look at the adapter index, so even index 0 gives
// the runtime error.
TEST_F(DxEnumTest, NoSystemAnswersFive) {
    DxRecSetRefuseSystem(true);
    DdiCmdEnumAdapters adapter{};
    EXPECT_EQ(Send(0, adapter, DDI_CMD_ENUM_ADAPTERS), DDI_ERR_RUNTIME);
    DdiCmdEnumModes mode{};
    EXPECT_EQ(Send(0, mode, DDI_CMD_ENUM_MODES), DDI_ERR_RUNTIME);
}

TEST_F(DxEnumTest, LoaderCountsReferences) {
    EXPECT_TRUE(DxAddRef());
    EXPECT_TRUE(DxAddRef());
    DxRelease();
    // The first of two releases must leave the list in place; only the last one empties it.
    EXPECT_EQ(DxAdapterCount(), 1u);
    DxRelease();
    EXPECT_EQ(DxAdapterCount(), 0u);
    // A death test runs its statement in a child process, so the failed assertion does not end
    // this one.
    EXPECT_DEATH(DxRelease(), "m_refCount");
}

TEST_F(DxEnumTest, VertexFormatsBecomeDeviceCodes) {
    struct Case {
        uint32_t gr, fvf;
    };
    // Texture bits in 0xFF00 turn into a count: the highest bit of 0x300 is bit 9, giving 9 - 7 =
    // 2 sets, or 0x200. For 0x8000 it is bit 15, giving 8 sets, or 0x800.
    const Case cases[] = {
        {0x3 | 0x4 | 0x8 | 0x300, 0x8006 | 0x10 | 0x40 | 0x200},
        {0x1 | 0x40, 0x2 | 0x40000},
        {0x1 | 0x4 | 0x10 | 0x20 | 0x100, 0x2 | 0x10 | 0x10000 | 0x20000 | 0x100},
        {0x1 | 0x8000, 0x2 | 0x800},  // the highest set bit counts
        {0x1, 0x2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DxFvfFromGr(c.gr), c.fvf) << std::hex << c.gr;
    // A packed tangent frame may not be joined with a separate normal, and 0x80 matches no known
    // format bit.
    EXPECT_DEATH(DxFvfFromGr(0x1 | 0x40 | 0x4), "GR_FVF_NORMAL");
    EXPECT_DEATH(DxFvfFromGr(0x1 | 0x80), "currFlag");

    D3DVERTEXELEMENT9 e[16];
    // The returned count leaves out the end marker, which is why element 4 is readable and has
    // stream 0xFF.
    ASSERT_EQ(DxBuildDeclaration(0x2 | D3DFVF_TANGENT_FRAME, false, e), 4u);
    EXPECT_EQ((std::vector<int>{e[0].Offset, e[1].Offset, e[2].Offset, e[3].Offset}),
              (std::vector<int>{0, 12, 16, 20}));
    EXPECT_EQ((std::vector<int>{e[1].Usage, e[2].Usage, e[3].Usage}),
              (std::vector<int>{D3DDECLUSAGE_NORMAL, D3DDECLUSAGE_TANGENT, D3DDECLUSAGE_BINORMAL}));
    EXPECT_EQ(e[4].Stream, 0xFF);
    // Skinned: blend indices at 12 and the rest from 16.
    ASSERT_EQ(DxBuildDeclaration(0x8006 | 0x10 | 0x10000 | 0x200, true, e), 6u);
    EXPECT_EQ(e[1].Type, D3DDECLTYPE_UBYTE4);
    EXPECT_EQ((std::vector<int>{e[2].Offset, e[3].Offset, e[4].Offset, e[5].Offset}),
              (std::vector<int>{16, 28, 40, 48}));
    EXPECT_EQ(e[5].UsageIndex, 1);
}

}  // namespace
