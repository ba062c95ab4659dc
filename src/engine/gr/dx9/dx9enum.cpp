// Adapter and display-mode enumeration: every adapter's identity, caps word,
// limits, compatibility flags and video memory, kept while the device system
// is loaded.
#include "engine/gr/dx9/dx9enum.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/dx9/dx9int.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Indexed by adapter position in the engine, which can differ from the system ordinal because
// rejected adapters get no entry; each entry keeps its own ordinal for calls to the system.
std::vector<DxAdapterInfo> s_adapters;
uint64_t s_videoMemory;
bool s_videoMemoryKnown;
uint64_t s_configuredVideoMemory = 256ull << 20;

const uint32_t s_sampleCounts[4] = {2, 3, 4, 8};
const uint32_t s_qualityTables[2][5] = {{0, 0, 1, 2, 2}, {0, 0, 0, 1, 1}};

// The compatibility limits win over the reported amount, the 16 MB one first, and bypass the
// cache. Otherwise the first lookup fills one cached value that serves every later adapter, with
// the configured amount used when the system reports 0.
uint64_t VideoMemory(IDxSystem *system, uint32_t compat) {
    if (compat & COMPAT_VIDMEM_16MB)
        return 0x1000000;
    if (compat & COMPAT_VIDMEM_64MB)
        return 0x4000000;
    if (!s_videoMemoryKnown) {
        // The platform has no video-memory probe: the back-end reports the
        // configured amount.
        uint64_t reported = system->GetVideoMemory();
        s_videoMemory = reported ? reported : s_configuredVideoMemory;
        s_videoMemoryKnown = true;
    }
    return s_videoMemory;
}

// Appends one entry, or none if the caps query fails. The order matters: the compatibility flags
// come first because the memory amount, several caps bits and the multisample tests depend on
// them.
void AddAdapter(IDxSystem *system, uint32_t ordinal, uint32_t deviceType) {
    D3DCAPS9 caps = {};
    if (DxFailed(system->GetDeviceCaps(ordinal, deviceType, &caps)))
        return;
    bool hwRaster = (caps.DevCaps & D3DDEVCAPS_HWRASTERIZATION) != 0;
    // Drops a device whose rasterizer does not match the requested type: a HAL device must report
    // hardware rasterization, and another type must not.
    if (hwRaster != (deviceType == D3DDEVTYPE_HAL))
        return;
    DxAdapterInfo info = {};
    info.ordinal = ordinal;
    info.deviceType = deviceType;
    info.userClipPlanes = caps.MaxUserClipPlanes;
    info.psVersion = caps.PixelShaderVersion;
    // A usable stage needs both a blend stage and a texture bound to it, so the smaller limit
    // counts: 8 stages with 4 textures give 4.
    info.textureStages = std::min(caps.MaxTextureBlendStages, caps.MaxSimultaneousTextures);
    info.vsVersion = caps.VertexShaderVersion;
    // Nothing else in this function sets the vendor id or the first flags, and the record starts
    // zeroed, so this has to run before the vendor and flag tests below.
    DxCompatFlags(system, &info);
    if (!caps.MaxUserClipPlanes)
        info.compatFlags |= COMPAT_NO_CLIP_PLANES;
    info.videoMemory = VideoMemory(system, info.compatFlags);

    uint32_t word = DX_CAPS_ALWAYS;
    bool hal = deviceType == D3DDEVTYPE_HAL;
    if (hal)
        word |= DX_CAPS_CURSOR | DX_CAPS_HW_RASTER;
    else
        word |= DX_CAPS_REFERENCE;
    if (hal && (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT))
        word |= DX_CAPS_HW_TNL;
    if (caps.CubeTextureFilterCaps & D3DPTFILTERCAPS_MIPFPOINT)
        word |= DX_CAPS_CUBE_MIP_POINT;
    // The bits are cumulative: a maximum of 8 sets the 4 and 8 bits but not the 16 bit.
    if ((caps.TextureFilterCaps & D3DPTFILTERCAPS_MINFANISOTROPIC) && !(info.compatFlags & COMPAT_NO_ANISOTROPY)) {
        if (caps.MaxAnisotropy >= 4)
            word |= DX_CAPS_ANISO_4;
        if (caps.MaxAnisotropy >= 8)
            word |= DX_CAPS_ANISO_8;
        if (caps.MaxAnisotropy >= 16)
            word |= DX_CAPS_ANISO_16;
    }
    if (caps.TextureFilterCaps & D3DPTFILTERCAPS_MIPFLINEAR)
        word |= DX_CAPS_TRILINEAR;
    if (caps.Caps2 & D3DCAPS2_FULLSCREENGAMMA)
        word |= DX_CAPS_GAMMA;
    // Version words hold the major number above the minor one, so a plain comparison orders them.
    // A 2.0 device passes all three tests and gets all three bits.
    if (caps.PixelShaderVersion >= DxShaderVersionPs(1, 1))
        word |= DX_CAPS_PS_11;
    if (caps.PixelShaderVersion >= DxShaderVersionPs(1, 4))
        word |= DX_CAPS_PS_14;
    if (caps.PixelShaderVersion >= DxShaderVersionPs(2, 0)) {
        word |= DX_CAPS_PS_20;
        if (!DxFailed(system->CheckDeviceFormat(ordinal, deviceType, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                                                D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8)))
            word |= DX_CAPS_POSTPROCESS;
    }
    // Asked for the format with alpha and without regard to shader version, so this bit can be set
    // on an adapter that has no post-processing bit.
    if (!DxFailed(system->CheckDeviceFormat(ordinal, deviceType, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                                            D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8)))
        word |= DX_CAPS_RENDER_TEXTURE;
    if (caps.VertexShaderVersion >= DxShaderVersionVs(1, 1))
        word |= DX_CAPS_VS;
    // Without the POW2 restriction any size works; with it, the conditional bit still allows other
    // sizes under limited use, and that is enough here.
    if (!(caps.TextureCaps & D3DPTEXTURECAPS_POW2) || (caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL))
        word |= DX_CAPS_NONPOW2;
    if (caps.DeclTypes & D3DDTCAPS_UBYTE4)
        word |= DX_CAPS_UBYTE4;

    // These bits are forced without support in the device caps, so the rule must also turn
    // hardware vertex processing off. The stored version becomes 1.1 whatever the device reported.
    if (info.compatFlags & COMPAT_FORCE_VS) {
        ASSERTMSG(info.compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING,
                  "device->compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING");
        info.vsVersion = DxShaderVersionVs(1, 1);
        word |= DX_CAPS_VS | DX_CAPS_HW_TNL;
    }
    // Vertex shaders are kept only together with pixel shaders 1.1. This runs after the forced
    // case, so it can take that bit away again, but before the no-PS11 rule, which therefore
    // leaves vertex shaders on.
    if ((word & DX_CAPS_VS) && !(word & DX_CAPS_PS_11))
        word &= ~DX_CAPS_VS;
    if (info.compatFlags & COMPAT_NO_PS11)
        word &= ~DX_CAPS_PS_11;
    if (info.compatFlags & COMPAT_NO_VS)
        word &= ~DX_CAPS_VS;
    // Runs after the last change to the vertex shader bit, so an adapter without it keeps 0
    // constants and a 0 register budget. The constant count is held to 96-256: 64 becomes 96 and
    // 8192 becomes 256.
    if (word & DX_CAPS_VS) {
        word |= DX_CAPS_VS_A;
        info.vsRegisterBudget = 128;
        info.vsConstants = std::clamp(caps.MaxVertexShaderConst, 96u, 256u);
    }
    info.qualityTable = info.vendorId == 0x10DE ? 0 : 1;
    if (!(info.compatFlags & COMPAT_NO_MULTISAMPLE)) {
        const uint32_t levelBits[4] = {DX_CAPS_AA_1, DX_CAPS_AA_2, DX_CAPS_AA_3, DX_CAPS_AA_4};
        bool anyLow = false;
        // Sample counts and level bits are paired by index, so 4 samples (index 2) sets the third
        // level. Only 2, 3 or 4 samples count as low; support for 8 alone still lets the fallback
        // below run.
        for (uint32_t i = 0; i < 4; ++i) {
            if (!DxFailed(system->CheckDeviceMultiSampleType(ordinal, deviceType, D3DFMT_X8R8G8B8, 0,
                                                             s_sampleCounts[i], nullptr))) {
                word |= levelBits[i];
                anyLow |= i < 3;
            }
        }
        uint32_t levels = 0;
        // Fallback for devices with none of the low sample counts: the non-maskable type is tried
        // instead, and the quality mode of 1 records that the levels come from it.
        if (!anyLow && !DxFailed(system->CheckDeviceMultiSampleType(ordinal, deviceType, D3DFMT_X8R8G8B8, 0,
                                                                    D3DMULTISAMPLE_NONMASKABLE, &levels))) {
            word |= DX_CAPS_AA_1;
            info.qualityMode = 1;
            if (info.vendorId == 0x10DE) {
                if (levels > 0)
                    word |= DX_CAPS_AA_2;
                if (levels > 1)
                    word |= DX_CAPS_AA_3;
            } else if (levels > 0) {
                word |= DX_CAPS_AA_3;
            }
        }
    }
    info.caps = word;
    s_adapters.push_back(info);
}

}  // namespace

// Clearing first keeps a repeated enumeration from adding duplicates. Pointers and references into
// the old list are invalid afterwards.
void DxEnumAdapters(IDxSystem *system) {
    s_adapters.clear();
    uint32_t count = system->GetAdapterCount();
    for (uint32_t ordinal = 0; ordinal < count; ++ordinal)
        AddAdapter(system, ordinal, D3DDEVTYPE_HAL);
    s_adapters.shrink_to_fit();
}

// Hands out a copy, which stays usable after the list is cleared. An index past the end leaves the
// output untouched.
bool DxAdapterGet(uint32_t index, DxAdapterInfo *out) {
    if (index >= s_adapters.size())
        return false;
    *out = s_adapters[index];
    return true;
}

uint32_t DxAdapterCount() {
    return uint32_t(s_adapters.size());
}

void DxAdaptersClear() {
    s_adapters.clear();
}

// Levels above 4 use the last column and any nonzero table number means the second table. Level 3
// gives 2 in the first table and 1 in the second.
uint32_t DxAdapterQuality(const DxAdapterInfo &adapter, uint32_t level) {
    return s_qualityTables[adapter.qualityTable ? 1 : 0][level < 5 ? level : 4];
}

// Dropping the cached value makes the next enumeration look the amount up again. Entries already
// in the list keep the amount they were given.
void DxSetConfiguredVideoMemory(uint64_t bytes) {
    s_configuredVideoMemory = bytes;
    s_videoMemoryKnown = false;
}

uint32_t DxCmdEnumAdapters(const uint8_t *record) {
    DdiCmdEnumAdapters cmd;
    // The record is a plain byte pointer with no promised alignment, so it is copied out before
    // its fields are read.
    std::memcpy(&cmd, record, sizeof(cmd));
    IDxSystem *system = DxGetD3D();
    if (!system)
        return DDI_ERR_RUNTIME;
    // Tested after the system, so a missing system is reported as a runtime error even when the
    // index is also out of range.
    if (cmd.adapter >= s_adapters.size())
        return DDI_ERR_NO_DEVICE;
    const DxAdapterInfo &info = s_adapters[cmd.adapter];
    D3DADAPTER_IDENTIFIER9 id = {};
    DX_CHECK(system->GetAdapterIdentifier(info.ordinal, 0, &id));
    if (cmd.name && cmd.nameChars) {
        // The description is ASCII or UTF-8 text; each byte widens to one
        // character, which keeps ASCII exact.
        uint32_t i = 0;
        // One place is held back for the terminator: a buffer of 4 takes at most 3 characters, and
        // a buffer of 1 takes just the terminator. The unsigned cast keeps bytes from 0x80 up from
        // being sign-extended.
        for (; id.Description[i] && i + 1 < cmd.nameChars && i + 1 < sizeof(id.Description); ++i)
            cmd.name[i] = char16_t(uint8_t(id.Description[i]));
        cmd.name[i] = 0;
    }
    if (cmd.capsFlags)
        *cmd.capsFlags = info.caps;
    if (cmd.videoMemory)
        *cmd.videoMemory = info.videoMemory;
    return DDI_OK;
}

uint32_t DxCmdEnumModes(const uint8_t *record) {
    DdiCmdEnumModes cmd;
    std::memcpy(&cmd, record, sizeof(cmd));
    IDxSystem *system = DxGetD3D();
    if (!system)
        return DDI_ERR_RUNTIME;
    if (cmd.adapter >= s_adapters.size())
        return DDI_ERR_NO_DEVICE;
    uint32_t ordinal = s_adapters[cmd.adapter].ordinal;
    // The count and the lookup below must name the same format, because the mode index is a
    // position in that format's list.
    if (cmd.mode >= system->GetAdapterModeCount(ordinal, D3DFMT_X8R8G8B8))
        return DDI_ERR_MODE_INDEX;
    D3DDISPLAYMODE mode = {};
    DX_CHECK(system->EnumAdapterModes(ordinal, D3DFMT_X8R8G8B8, cmd.mode, &mode));
    // Counts colour bits without alpha or padding, so the 32-bit formats also give 24; any other
    // format is given as 16.
    uint32_t bits =
        mode.Format == D3DFMT_R8G8B8 || mode.Format == D3DFMT_A8R8G8B8 || mode.Format == D3DFMT_X8R8G8B8 ? 24 : 16;
    if (cmd.width)
        *cmd.width = mode.Width;
    if (cmd.height)
        *cmd.height = mode.Height;
    if (cmd.colorBits)
        *cmd.colorBits = bits;
    if (cmd.refreshRate)
        *cmd.refreshRate = mode.RefreshRate;
    return DDI_OK;
}
