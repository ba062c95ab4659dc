// The layer's own vertex-format codes for tangent data (they need a vertex
// declaration; the device's fixed codes have no such fields).
#pragma once
#include <cstdint>

inline constexpr uint32_t D3DFVF_TANGENT = 0x10000;
inline constexpr uint32_t D3DFVF_BITANGENT = 0x20000;
inline constexpr uint32_t D3DFVF_TANGENT_FRAME = 0x40000;  // normal, tangent, bitangent packed in 0..1
inline constexpr uint32_t DX_FVF_OWN_CODES = D3DFVF_TANGENT | D3DFVF_BITANGENT | D3DFVF_TANGENT_FRAME;

