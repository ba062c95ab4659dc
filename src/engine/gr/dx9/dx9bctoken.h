// Token builders for the programs the client writes in code: version words,
// register parameters with their masks and swizzles, and the shorthands for
// temporaries and constants. Files that write programs take the short names
// with `using namespace DxBcTok;` inside their own unnamed namespace.
#pragma once
#include "engine/gr/dx9/dx9bc.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace DxBcTok {

inline constexpr uint32_t VS_1_1 = 0xFFFE0101u;
inline constexpr uint32_t PS_2_0 = 0xFFFF0200u;

inline constexpr uint32_t SWZ_XYZW = 0xE4, SWZ_X = 0x00, SWZ_Y = 0x55, SWZ_Z = 0xAA, SWZ_W = 0xFF;
inline constexpr uint32_t MASK_X = 0x1, MASK_Y = 0x2, MASK_Z = 0x4, MASK_W = 0x8;
inline constexpr uint32_t MASK_XY = 0x3, MASK_XYZ = 0x7, MASK_ALL = 0xF;

// The register file's number is split: low three bits at 28, the rest at 11.
constexpr uint32_t Reg(uint32_t file, uint32_t index) {
    return 0x80000000u | (file & 7) << 28 | ((file >> 3) & 3) << 11 | index;
}
constexpr uint32_t Dst(uint32_t file, uint32_t index, uint32_t mask = MASK_ALL) {
    return Reg(file, index) | mask << 16;
}
constexpr uint32_t Src(uint32_t file, uint32_t index, uint32_t swizzle = SWZ_XYZW, uint32_t mod = DX_MOD_NONE) {
    return Reg(file, index) | swizzle << 16 | mod << 24;
}
constexpr uint32_t R(uint32_t i, uint32_t mask = MASK_ALL) {
    return Dst(DX_BC_TEMP, i, mask);
}
constexpr uint32_t Rs(uint32_t i, uint32_t swizzle = SWZ_XYZW, uint32_t mod = DX_MOD_NONE) {
    return Src(DX_BC_TEMP, i, swizzle, mod);
}
constexpr uint32_t Cs(uint32_t i, uint32_t swizzle = SWZ_XYZW, uint32_t mod = DX_MOD_NONE) {
    return Src(DX_BC_CONST, i, swizzle, mod);
}
// The declaration token of a 2-D sampler (its dcl's first parameter).
inline constexpr uint32_t DCL_SAMPLER_2D = 0x80000000u | 2u << 27;

// A float's bits, as def and constant tables carry them.
inline uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Token writer; 2.0 programs carry instruction lengths, 1.x programs none.
struct Writer {
    explicit Writer(uint32_t version) : t{version}, lengths((version & 0xFF00) >= 0x0200) {}
    std::vector<uint32_t> t;
    bool lengths;

    void Op(uint32_t op, std::initializer_list<uint32_t> params) {
        t.push_back(op | (lengths ? uint32_t(params.size()) << 24 : 0u));
        t.insert(t.end(), params);
    }
    void Def(uint32_t reg, float a, float b, float c, float d) {
        Op(DX_OP_DEF, {Dst(DX_BC_CONST, reg), Bits(a), Bits(b), Bits(c), Bits(d)});
    }
    // The program so far with its end token.
    std::vector<uint32_t> Tokens() const {
        std::vector<uint32_t> out = t;
        out.push_back(DX_OP_END);
        return out;
    }
};

}  // namespace DxBcTok
