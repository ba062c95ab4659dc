// The CPU interpreter of validated programs: the oracle the GL
// translation is checked against, so each operation here and in the
// translator follows the same definitions.
#include "engine/gr/dx9/dx9bc.h"

#include <cmath>
#include <cstring>

namespace {

// Executes a parsed DxBcProgram on the CPU, one instruction after another, with no branches or
// early exit. DxBcRunVertex and DxBcRunPixel load a Machine from the io block, call Run and copy
// the results back. For each instruction Step gets its operands through Read, which applies
// address, swizzle and modifier, and stores the result through Write, which applies shift,
// saturation and mask. The program must have passed DxBcParse, because operand rules are not
// checked again here. Registers live in a Machine local to the call, so nothing carries over
// between runs.
struct Machine {
    // Borrowed for the run and without defaults, so both pointers must be set before Run.
    const DxBcProgram *program;
    const DxBcConstants *constants;
    DxBcVec r[32] = {};
    DxBcVec t[8] = {};  // pixel texture registers
    DxBcVec v[16] = {};
    DxBcVec out[32] = {};  // written outputs by file: see OutSlot
    int32_t a0[4] = {};
    DxBcSampleProc sample = nullptr;
    void *user = nullptr;
    bool killed = false;
};

// Address register value of a float. Beyond +-2^24 (and for NaN) every
// relative read falls outside the constant file and reads zeros, as the GL
// translation's reads do; the clamp keeps the conversion and the index sum
// defined.
int32_t AddressOf(float f) {
    constexpr float LIMIT = 16777216.0f;
    // Written as a negation because a comparison with NaN is false; NaN thus takes this branch and
    // never reaches the integer conversion.
    if (!(f >= -LIMIT))
        return -int32_t(LIMIT);
    return int32_t(std::fmin(f, LIMIT));
}

float Bits(uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

// A value defined in the program wins over the caller's constant of the same number, for relative
// reads too, and the first matching definition is used. The index is signed because a0 may be
// negative: c2 with a0.x = -3 asks for -1 and reads zeros.
DxBcVec Const(const Machine &m, int32_t index) {
    for (const DxBcDef &d : m.program->defs)
        if (d.file == DX_BC_CONST && int32_t(d.index) == index)
            return DxBcVec{{Bits(d.bits[0]), Bits(d.bits[1]), Bits(d.bits[2]), Bits(d.bits[3])}};
    if (index < 0 || uint32_t(index) >= m.constants->fCount)
        return DxBcVec{};
    return m.constants->f[index];
}

// Output slots: oPos 0, oFog 1, oPts 2, oD 4-5, oT 8-15, oC 16-19, oDepth 20.
uint32_t OutSlot(uint8_t file, uint16_t index) {
    switch (file) {
    case DX_BC_RASTOUT:
        return index;
    case DX_BC_ATTROUT:
        return 4 + index;
    case DX_BC_TEXCRDOUT:
        return 8 + index;
    case DX_BC_COLOROUT:
        return 16 + index;
    default:
        return 20;
    }
}

// The masks match the array sizes and keep each access in bounds. Constants get the full signed
// index, since Const does its own range check.
DxBcVec Fetch(const Machine &m, uint8_t file, int32_t index) {
    switch (file) {
    case DX_BC_TEMP:
        return m.r[index & 31];
    case DX_BC_INPUT:
        return m.v[index & 15];
    case DX_BC_CONST:
        return Const(m, index);
    case DX_BC_TEXTURE:
        return m.t[index & 7];
    default:
        return DxBcVec{};
    }
}

// offset picks a row of a matrix operand: m4x4 on c4 reads c4 to c7. It is added together with a0
// before the fetch, so relative matrices work as well.
DxBcVec Read(const Machine &m, const DxBcSrc &s, int32_t offset = 0) {
    int32_t index = int32_t(s.index) + offset;
    if (s.relative)
        index += m.a0[s.relComponent & 3];
    const DxBcVec raw = Fetch(m, s.file, index);
    DxBcVec x;
    // Component k takes the source component named by bits 2k and 2k+1. 0x1B reverses the vector,
    // because its lowest pair is 3 and x receives w.
    for (int k = 0; k < 4; ++k)
        x.v[k] = raw.v[(s.swizzle >> (2 * k)) & 3];
    for (float &f : x.v) {
        switch (s.modifier) {
        case DX_MOD_NEG:
            f = -f;
            break;
        case DX_MOD_BIAS:
            f = f - 0.5f;
            break;
        case DX_MOD_BIASNEG:
            f = -(f - 0.5f);
            break;
        case DX_MOD_SIGN:
            f = 2.0f * f - 1.0f;
            break;
        case DX_MOD_SIGNNEG:
            f = -(2.0f * f - 1.0f);
            break;
        case DX_MOD_COMP:
            f = 1.0f - f;
            break;
        case DX_MOD_X2:
            f = 2.0f * f;
            break;
        case DX_MOD_X2NEG:
            f = -2.0f * f;
            break;
        default:
            break;
        }
    }
    // Done after the swizzle, so the divisor is the swizzled z or w. Only x and y are divided.
    if (s.modifier == DX_MOD_DZ || s.modifier == DX_MOD_DW) {
        const float d = s.modifier == DX_MOD_DZ ? x.v[2] : x.v[3];
        x.v[0] /= d;
        x.v[1] /= d;
    }
    return x;
}

// Works on a finished copy of the result, so a destination may also be one of the sources. Scaling
// precedes saturation: 0.75 with shift 1 becomes 1.5 and is then clamped to 1. Components outside
// the mask keep their old value.
void Write(Machine &m, const DxBcDst &d, DxBcVec value) {
    const float scale = std::ldexp(1.0f, d.shift);
    for (float &f : value.v) {
        f *= scale;
        if (d.saturate & 1)
            f = std::fmin(std::fmax(f, 0.0f), 1.0f);
    }
    DxBcVec *target;
    switch (d.file) {
    case DX_BC_TEMP:
        target = &m.r[d.index & 31];
        break;
    case DX_BC_TEXTURE:
        // In a vertex program this file number means a0. vs_1_1 rounds down and vs_2_0 to the
        // nearest integer: 1.7 loads 1 in the first and 2 in the second.
        if (!m.program->pixel) {
            for (int k = 0; k < 4; ++k)
                if (d.mask >> k & 1)
                    m.a0[k] = AddressOf(m.program->versionBit == DX_BC_VS11 ? std::floor(value.v[k])
                                                                            : std::floor(value.v[k] + 0.5f));
            return;
        }
        target = &m.t[d.index & 7];
        break;
    default:
        target = &m.out[OutSlot(d.file, d.index)];
        break;
    }
    for (int k = 0; k < 4; ++k)
        if (d.mask >> k & 1)
            target->v[k] = value.v[k];
}

DxBcVec Splat(float f) {
    return DxBcVec{{f, f, f, f}};
}

float Dot(const DxBcVec &a, const DxBcVec &b, int n) {
    float s = 0;
    for (int k = 0; k < n; ++k)
        s += a.v[k] * b.v[k];
    return s;
}

// coord is a copy, so the projection leaves the caller's register alone; w stays undivided and
// serves as divisor for all three. Without a sample callback the result is zero.
DxBcVec Sample(Machine &m, uint32_t sampler, DxBcVec coord, bool project) {
    if (project) {
        for (int k = 0; k < 3; ++k)
            coord.v[k] /= coord.v[3];
    }
    return m.sample ? m.sample(m.user, sampler, coord) : DxBcVec{};
}

void Step(Machine &m, const DxBcInstr &in) {
    const DxBcSrc *s = in.src;
    // Runs a per-component operation. Operands the instruction lacks are passed as zeros, and all
    // reads finish before the write.
    auto each = [&](auto f) {
        DxBcVec a = in.srcCount > 0 ? Read(m, s[0]) : DxBcVec{};
        DxBcVec b = in.srcCount > 1 ? Read(m, s[1]) : DxBcVec{};
        DxBcVec c = in.srcCount > 2 ? Read(m, s[2]) : DxBcVec{};
        DxBcVec o;
        for (int k = 0; k < 4; ++k)
            o.v[k] = f(a.v[k], b.v[k], c.v[k]);
        Write(m, in.dst, o);
    };
    const bool ps1 = m.program->pixel && m.program->versionBit != DX_BC_PS20;
    switch (in.op) {
    case DX_OP_MOV:
        each([](float a, float, float) { return a; });
        break;
    case DX_OP_MOVA:
        each([](float a, float, float) { return a; });
        break;
    case DX_OP_ADD:
        each([](float a, float b, float) { return a + b; });
        break;
    case DX_OP_SUB:
        each([](float a, float b, float) { return a - b; });
        break;
    case DX_OP_MUL:
        each([](float a, float b, float) { return a * b; });
        break;
    case DX_OP_MAD:
        each([](float a, float b, float c) { return a * b + c; });
        break;
    case DX_OP_LRP:
        each([](float a, float b, float c) { return a * (b - c) + c; });
        break;
    case DX_OP_MIN:
        // A NaN in either operand makes the comparison false and selects b; max behaves the same
        // way.
        each([](float a, float b, float) { return a < b ? a : b; });
        break;
    case DX_OP_MAX:
        each([](float a, float b, float) { return a >= b ? a : b; });
        break;
    case DX_OP_SLT:
        each([](float a, float b, float) { return a < b ? 1.0f : 0.0f; });
        break;
    case DX_OP_SGE:
        each([](float a, float b, float) { return a >= b ? 1.0f : 0.0f; });
        break;
    case DX_OP_FRC:
        // Stays non-negative for negative input: -0.25 gives -0.25 - (-1) = 0.75.
        each([](float a, float, float) { return a - std::floor(a); });
        break;
    case DX_OP_ABS:
        each([](float a, float, float) { return std::fabs(a); });
        break;
    case DX_OP_SGN:
        each([](float a, float, float) { return a > 0 ? 1.0f : a < 0 ? -1.0f : 0.0f; });
        break;
    case DX_OP_CMP:
        // Zero counts as passing, so a = 0 selects b, while NaN selects c.
        each([](float a, float b, float c) { return a >= 0 ? b : c; });
        break;
    case DX_OP_CND:
        // The threshold itself fails: exactly 0.5 selects c.
        each([](float a, float b, float c) { return a > 0.5f ? b : c; });
        break;
    case DX_OP_RCP:
        // Scalar operations use w after the swizzle, so a replicating swizzle decides which
        // component they see.
        Write(m, in.dst, Splat(1.0f / Read(m, s[0]).v[3]));
        break;
    case DX_OP_RSQ:
        Write(m, in.dst, Splat(1.0f / std::sqrt(std::fabs(Read(m, s[0]).v[3]))));
        break;
    case DX_OP_EXP:
        Write(m, in.dst, Splat(std::exp2(Read(m, s[0]).v[3])));
        break;
    case DX_OP_LOG:
        Write(m, in.dst, Splat(std::log2(std::fabs(Read(m, s[0]).v[3]))));
        break;
    case DX_OP_EXPP: {
        const float w = Read(m, s[0]).v[3];
        const float f = std::floor(w);
        // For w = 2.5 this gives 4, 0.5, about 5.66 and 1: the power of the whole part, the
        // fraction, the full power and a constant.
        Write(m, in.dst, DxBcVec{{std::exp2(f), w - f, std::exp2(w), 1.0f}});
        break;
    }
    case DX_OP_LOGP: {
        const float w = std::fabs(Read(m, s[0]).v[3]);
        const float e = std::floor(std::log2(w));
        // Splits the magnitude into exponent and mantissa: w = 10 gives 3, 10 / 8 = 1.25, about
        // 3.32 and 1.
        Write(m, in.dst, DxBcVec{{e, w / std::exp2(e), std::log2(w), 1.0f}});
        break;
    }
    case DX_OP_POW:
        Write(m, in.dst, Splat(std::pow(std::fabs(Read(m, s[0]).v[3]), Read(m, s[1]).v[3])));
        break;
    case DX_OP_DP3:
        Write(m, in.dst, Splat(Dot(Read(m, s[0]), Read(m, s[1]), 3)));
        break;
    case DX_OP_DP4:
        Write(m, in.dst, Splat(Dot(Read(m, s[0]), Read(m, s[1]), 4)));
        break;
    case DX_OP_DP2ADD: {
        const DxBcVec a = Read(m, s[0]), b = Read(m, s[1]), c = Read(m, s[2]);
        Write(m, in.dst, Splat(a.v[0] * b.v[0] + a.v[1] * b.v[1] + c.v[3]));
        break;
    }
    case DX_OP_LIT: {
        const DxBcVec a = Read(m, s[0]);
        const float power = std::fmin(std::fmax(a.v[3], -128.0f), 128.0f);
        DxBcVec o{{1.0f, 0.0f, 0.0f, 1.0f}};
        // The third component stays 0 unless x and y are both positive. x = 0.5, y = 0.5, w = 2
        // gives (1, 0.5, 0.25, 1).
        if (a.v[0] > 0) {
            o.v[1] = a.v[0];
            if (a.v[1] > 0)
                o.v[2] = std::pow(a.v[1], power);
        }
        Write(m, in.dst, o);
        break;
    }
    case DX_OP_DST: {
        const DxBcVec a = Read(m, s[0]), b = Read(m, s[1]);
        Write(m, in.dst, DxBcVec{{1.0f, a.v[1] * b.v[1], a.v[2], b.v[3]}});
        break;
    }
    case DX_OP_CRS: {
        const DxBcVec a = Read(m, s[0]), b = Read(m, s[1]);
        Write(m, in.dst, DxBcVec{{a.v[1] * b.v[2] - a.v[2] * b.v[1], a.v[2] * b.v[0] - a.v[0] * b.v[2],
                                  a.v[0] * b.v[1] - a.v[1] * b.v[0], 0.0f}});
        break;
    }
    case DX_OP_NRM: {
        DxBcVec a = Read(m, s[0]);
        // The length comes from xyz, but all four components are scaled: (3, 0, 4, 10) becomes
        // (0.6, 0, 0.8, 2).
        const float k = 1.0f / std::sqrt(Dot(a, a, 3));
        for (float &f : a.v)
            f *= k;
        Write(m, in.dst, a);
        break;
    }
    case DX_OP_SINCOS: {
        const float a = Read(m, s[0]).v[3];
        Write(m, in.dst, DxBcVec{{std::cos(a), std::sin(a), 0.0f, 0.0f}});
        break;
    }
    case DX_OP_M4X4:
    case DX_OP_M4X3:
    case DX_OP_M3X4:
    case DX_OP_M3X3:
    case DX_OP_M3X2: {
        // n is the length of each dot product and rows the number of them, so m4x3 has n = 4 and
        // rows = 3.
        const int n = in.op == DX_OP_M4X4 || in.op == DX_OP_M4X3 ? 4 : 3;
        const int rows = in.op == DX_OP_M4X4 || in.op == DX_OP_M3X4 ? 4 : in.op == DX_OP_M3X2 ? 2 : 3;
        const DxBcVec a = Read(m, s[0]);
        DxBcVec o{};
        // Rows collect in o before the write, so the destination may be the vector being
        // transformed. Components past the last row stay 0.
        for (int row = 0; row < rows; ++row)
            o.v[row] = Dot(a, Read(m, s[1], row), n);
        Write(m, in.dst, o);
        break;
    }
    case DX_OP_TEXCOORD:
        // Before ps_1_4 the coordinate is already in the destination register and is clamped in
        // place with w set to 1. ps_1_4 copies an explicit source without this clamp.
        if (ps1 && m.program->versionBit != DX_BC_PS14) {
            DxBcVec c = m.t[in.dst.index & 7];
            for (int k = 0; k < 3; ++k)
                c.v[k] = std::fmin(std::fmax(c.v[k], 0.0f), 1.0f);
            c.v[3] = 1.0f;
            Write(m, in.dst, c);
        } else {
            Write(m, in.dst, Read(m, s[0]));
        }
        break;
    case DX_OP_TEX:
        if (m.program->versionBit == DX_BC_PS20)
            Write(m, in.dst, Sample(m, s[1].index, Read(m, s[0]), (in.control & 1) != 0));
        else if (m.program->versionBit == DX_BC_PS14)
            Write(m, in.dst, Sample(m, in.dst.index, Read(m, s[0]), false));
        else
            Write(m, in.dst, Sample(m, in.dst.index, m.t[in.dst.index & 7], false));
        break;
    case DX_OP_TEXKILL: {
        // The operand is encoded as a destination, so a plain source with the identity swizzle is
        // built to read it.
        DxBcSrc reg = {};
        reg.file = in.dst.file;
        reg.index = in.dst.index;
        reg.swizzle = 0xE4;
        const DxBcVec c = Read(m, reg);
        // ps_2_0 tests all four components and earlier versions xyz. One negative component is
        // enough; zero and NaN do not kill.
        const int n = m.program->versionBit == DX_BC_PS20 ? 4 : 3;
        for (int k = 0; k < n; ++k)
            m.killed |= c.v[k] < 0;
        break;
    }
    default:
        break;
    }
}

// A killed pixel still runs to the end, so its output is computed and the flag merely reported.
void Run(Machine &m) {
    for (const DxBcInstr &in : m.program->code)
        Step(m, in);
}

}  // namespace

void DxBcRunVertex(const DxBcProgram &program, const DxBcConstants &constants, DxBcVertexIo *io) {
    Machine m;
    m.program = &program;
    m.constants = &constants;
    std::memcpy(m.v, io->input, sizeof(m.v));
    // Colours the program does not write come out as 1; the other outputs start at zero.
    m.out[4] = m.out[5] = Splat(1.0f);
    Run(m);
    io->position = m.out[0];
    io->fog = m.out[1];
    // Colour outputs reach the rasteriser clamped to 0..1.
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 4; ++k)
            io->color[c].v[k] = std::fmin(std::fmax(m.out[4 + c].v[k], 0.0f), 1.0f);
    for (int k = 0; k < 8; ++k)
        io->texCoord[k] = m.out[8 + k];
}

void DxBcRunPixel(const DxBcProgram &program, const DxBcConstants &constants, DxBcSampleProc sample, void *user,
                  DxBcPixelIo *io) {
    Machine m;
    m.program = &program;
    m.constants = &constants;
    m.sample = sample;
    m.user = user;
    m.v[0] = io->color[0];
    m.v[1] = io->color[1];
    std::memcpy(m.t, io->texCoord, sizeof(m.t));
    Run(m);
    // ps_2_0 returns its first colour output. ps_1_x cannot write that file and leaves its result
    // in r0.
    DxBcVec o = program.versionBit == DX_BC_PS20 ? m.out[16] : m.r[0];
    for (float &f : o.v)
        f = std::fmin(std::fmax(f, 0.0f), 1.0f);
    io->output = o;
    io->killed = m.killed;
}
