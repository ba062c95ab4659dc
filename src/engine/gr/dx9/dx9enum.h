// Adapters: each one is described once, when the device system is loaded.
#pragma once
#include <cstdint>

class IDxSystem;

inline constexpr uint32_t DX_CAPS_CUBE_MIP_POINT = 0x1;
inline constexpr uint32_t DX_CAPS_ANISO_4 = 0x2;
inline constexpr uint32_t DX_CAPS_ANISO_8 = 0x4;
inline constexpr uint32_t DX_CAPS_ANISO_16 = 0x8;
inline constexpr uint32_t DX_CAPS_TRILINEAR = 0x10;
inline constexpr uint32_t DX_CAPS_GAMMA = 0x20;
inline constexpr uint32_t DX_CAPS_CURSOR = 0x40;
inline constexpr uint32_t DX_CAPS_HW_RASTER = 0x80;
inline constexpr uint32_t DX_CAPS_HW_TNL = 0x100;
inline constexpr uint32_t DX_CAPS_AA_1 = 0x400;
inline constexpr uint32_t DX_CAPS_AA_2 = 0x800;
inline constexpr uint32_t DX_CAPS_AA_3 = 0x1000;
inline constexpr uint32_t DX_CAPS_AA_4 = 0x2000;
inline constexpr uint32_t DX_CAPS_NONPOW2 = 0x4000;
inline constexpr uint32_t DX_CAPS_PS_11 = 0x8000;
inline constexpr uint32_t DX_CAPS_PS_14 = 0x10000;
inline constexpr uint32_t DX_CAPS_PS_20 = 0x20000;
inline constexpr uint32_t DX_CAPS_REFERENCE = 0x40000;
// Pixel shaders 2.0 and render-target textures: screen post-processing can run.
inline constexpr uint32_t DX_CAPS_POSTPROCESS = 0x80000;
// Colour textures can be render targets: impostor sheets can be drawn into.
inline constexpr uint32_t DX_CAPS_RENDER_TEXTURE = 0x100000;
inline constexpr uint32_t DX_CAPS_STENCIL = 0x200000;
inline constexpr uint32_t DX_CAPS_VS_A = 0x400000;
inline constexpr uint32_t DX_CAPS_VS = 0x800000;
inline constexpr uint32_t DX_CAPS_UBYTE4 = 0x1000000;  // blend indices as four bytes
inline constexpr uint32_t DX_CAPS_ALWAYS = 0x2000000;

inline constexpr uint32_t COMPAT_NO_CLIP_PLANES = 0x1;
inline constexpr uint32_t COMPAT_SWALLOW_SETCURSOR = 0x2;
inline constexpr uint32_t COMPAT_NO_HAZE = 0x8;
inline constexpr uint32_t COMPAT_NO_ANISOTROPY = 0x10;
inline constexpr uint32_t COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING = 0x40;
inline constexpr uint32_t COMPAT_LOCK_NO_FLAGS = 0x100;
inline constexpr uint32_t COMPAT_NO_MULTISAMPLE = 0x200;
inline constexpr uint32_t COMPAT_NO_PS11 = 0x800;
inline constexpr uint32_t COMPAT_NO_RESET_COMMAND = 0x2000;
inline constexpr uint32_t COMPAT_DEPTH16_WINDOWED = 0x4000;
inline constexpr uint32_t COMPAT_NO_VS = 0x10000;
inline constexpr uint32_t COMPAT_SOFTWARE_SKINNING = 0x20000;
inline constexpr uint32_t COMPAT_NO_WINDOWED = 0x40000;
inline constexpr uint32_t COMPAT_CLEAR_BACK_BUFFER = 0x80000;
inline constexpr uint32_t COMPAT_INFO_FLAG = 0x400000;
inline constexpr uint32_t COMPAT_DEPTH_FOR_TARGETS = 0x800000;
inline constexpr uint32_t COMPAT_FORCE_VS = 0x4000000;
inline constexpr uint32_t COMPAT_VIDMEM_16MB = 0x8000000;
inline constexpr uint32_t COMPAT_VIDMEM_64MB = 0x10000000;

struct DxAdapterInfo {
    uint32_t ordinal;
    uint32_t compatFlags;
    uint32_t deviceType;
    uint32_t caps;
    uint32_t deviceId;
    uint32_t vendorId;
    uint32_t userClipPlanes;
    uint32_t vsConstants;
    uint32_t vsRegisterBudget;
    uint32_t qualityMode;
    uint32_t qualityTable;  // 0: {0, 0, 1, 2, 2}, 1: {0, 0, 0, 1, 1}
    uint32_t sizeClassX;
    uint32_t sizeClassY;
    uint32_t psVersion;
    uint32_t textureStages;
    char16_t description[32];
    uint32_t vsVersion;
    uint64_t videoMemory;  // 64-bit: more than 4 GB is not cut off
};

void DxEnumAdapters(IDxSystem *system);
bool DxAdapterGet(uint32_t index, DxAdapterInfo *out);
uint32_t DxAdapterCount();
void DxAdaptersClear();
// The quality value of an anti-aliasing level 0-4 for a quality table.
uint32_t DxAdapterQuality(const DxAdapterInfo &adapter, uint32_t level);
// Video memory when no compatibility rule fixes it (configured; tests set it).
void DxSetConfiguredVideoMemory(uint64_t bytes);

// Compatibility flags, texture size classes and vendor name of an adapter.
void DxCompatFlags(IDxSystem *system, DxAdapterInfo *adapter);
