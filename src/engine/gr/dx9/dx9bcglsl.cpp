// Validated programs as GLSL 3.30, operation by operation as the
// interpreter defines them. Clip space is turned into the GL's: z from
// 0..w to -w..w, y flipped for targets stored top row first, and the
// half-pixel shift of pixel centres at integer coordinates.
#include "engine/gr/dx9/dx9bc.h"

#include <cstdio>
#include <string>

namespace {

// Sizes the vsC uniform, the local copy c and the bounds test in dxC alike, so the three stay in
// step.
constexpr uint32_t VS_CONSTS = 256;
constexpr uint32_t PS_CONSTS = 32;

// Gives a GLSL unsigned literal: the bits of 1.0f become "0x3f800000u". With the terminator that
// is 12 characters, within the buffer of 16.
std::string Hex(uint32_t bits) {
    char buf[16];
    std::snprintf(buf, sizeof(buf), "0x%08xu", bits);
    return buf;
}

// State shared by the functions that write out instructions. It holds the program by reference, so
// it must not outlive it.
struct Writer {
    const DxBcProgram &p;
    std::string out;
    // True if any source in the program is indexed through a0. DxBcToGlsl sets it before the first
    // instruction is written, because Register picks the name of the constant array by it.
    bool relative = false;
    bool ps1() const { return p.pixel && p.versionBit != DX_BC_PS20; }
};

// Returns the program's own definition of a constant, or null when the value comes from the
// uniform array. The pointer refers into p.defs.
const DxBcDef *FindDef(const DxBcProgram &p, uint16_t index) {
    for (const DxBcDef &d : p.defs)
        if (d.file == DX_BC_CONST && d.index == index)
            return &d;
    return nullptr;
}

// Passes the float as its bit pattern, so no digits are lost in a decimal round trip and values
// without a GLSL literal, such as infinities, still compile.
std::string DefValue(const DxBcDef &d) {
    return "uintBitsToFloat(uvec4(" + Hex(d.bits[0]) + ", " + Hex(d.bits[1]) + ", " + Hex(d.bits[2]) + ", " +
           Hex(d.bits[3]) + "))";
}

// Names a register as a GLSL expression. The offset moves on to following registers, which is how
// a matrix instruction reaches its later rows: index 4 with offset 2 gives register 6. rel matters
// only for constants.
std::string Register(const Writer &w, uint8_t file, uint16_t index, int offset, const DxBcSrc *rel) {
    const int at = int(index) + offset;
    switch (file) {
    case DX_BC_TEMP:
        return "r" + std::to_string(at);
    case DX_BC_INPUT:
        return "v" + std::to_string(at);
    case DX_BC_TEXTURE:
        return "t" + std::to_string(at);
    case DX_BC_CONST: {
        // The index is known only when the shader runs, so the read goes through dxC, giving for
        // example "dxC(a0.x + 5)". Definitions need no lookup here, since main() has already
        // stored them in the array that dxC reads.
        if (rel && rel->relative)
            return "dxC(a0." + std::string(1, "xyzw"[rel->relComponent & 3]) + " + " + std::to_string(at) + ")";
        // A constant defined in the program comes before the uniform of the same number, so its
        // value is written in place.
        if (const DxBcDef *d = FindDef(w.p, uint16_t(at)))
            return DefValue(*d);
        // Programs with relative reads keep a full copy of the constants in c, and direct reads
        // use that copy too.
        if (w.relative)
            return "c[" + std::to_string(at) + "]";
        return std::string(w.p.pixel ? "psC[" : "vsC[") + std::to_string(at) + "]";
    }
    default:
        return "vec4(0.0)";
    }
}

// Builds a source operand: register, then swizzle, then modifier, so the modifier works on
// swizzled components. Each modified form comes back in brackets or as a call, which lets callers
// append ".w" or put an operator beside it without changing what binds to what.
std::string Source(const Writer &w, const DxBcSrc &s, int offset = 0) {
    std::string x = Register(w, s.file, s.index, offset, &s);
    // Two bits per component, x lowest, so 0xE4 is plain xyzw and needs no suffix. 0xFF would give
    // ".wwww".
    if (s.swizzle != 0xE4) {
        x += ".";
        for (int k = 0; k < 4; ++k)
            x += "xyzw"[(s.swizzle >> (2 * k)) & 3];
    }
    switch (s.modifier) {
    case DX_MOD_NEG:
        return "(-" + x + ")";
    case DX_MOD_BIAS:
        return "(" + x + " - 0.5)";
    case DX_MOD_BIASNEG:
        return "(-(" + x + " - 0.5))";
    case DX_MOD_SIGN:
        return "(2.0 * " + x + " - 1.0)";
    case DX_MOD_SIGNNEG:
        return "(-(2.0 * " + x + " - 1.0))";
    case DX_MOD_COMP:
        return "(1.0 - " + x + ")";
    case DX_MOD_X2:
        return "(2.0 * " + x + ")";
    case DX_MOD_X2NEG:
        return "(-2.0 * " + x + ")";
    case DX_MOD_DZ:
        // The divisor is taken after the swizzle. dxDiv divides only x and y by it and passes z
        // and w through.
        return "dxDiv(" + x + ", " + x + ".z)";
    case DX_MOD_DW:
        return "dxDiv(" + x + ", " + x + ".w)";
    default:
        return x;
    }
}

// The texture file has two meanings: a t register in pixel programs and the address register a0 in
// vertex programs. Assign relies on the name "a0" to recognise an address write.
std::string Dest(const Writer &w, const DxBcDst &d) {
    switch (d.file) {
    case DX_BC_TEMP:
        return "r" + std::to_string(d.index);
    case DX_BC_TEXTURE:
        return w.p.pixel ? "t" + std::to_string(d.index) : "a0";
    case DX_BC_RASTOUT:
        return d.index == 0 ? "oPos" : d.index == 1 ? "oFog" : "oPts";
    case DX_BC_ATTROUT:
        return "oD" + std::to_string(d.index);
    case DX_BC_TEXCRDOUT:
        return "oT" + std::to_string(d.index);
    case DX_BC_COLOROUT:
        return "oC" + std::to_string(d.index);
    default:
        return "oDepth";
    }
}

// Writes one instruction's result in a fixed order: shift, saturate, then the masked store. The
// value must be a vec4 expression, because dxR is one and the mask selects from it.
void Assign(Writer &w, const DxBcDst &d, const std::string &value) {
    std::string v = value;
    // A shift of 2 multiplies by 4.0 and a shift of -1 by (1.0 / 2.0). The brackets round the
    // value make the factor apply to a whole sum such as "a + b".
    if (d.shift)
        v = "(" + v + ") * " + (d.shift > 0 ? std::to_string(1 << d.shift) + ".0" : "(1.0 / " + std::to_string(1 << -d.shift) + ".0)");
    // Clamping comes after the shift: 0.75 with a shift of 1 becomes 1.5 and then 1.0. Clamped
    // first, it would stay at 1.5.
    if (d.saturate & 1)
        v = "clamp(" + v + ", 0.0, 1.0)";
    // Bit 0 is x and bit 3 is w, so a mask of 5 gives "xz". The same letters go on both sides of
    // the assignment.
    std::string mask;
    for (int k = 0; k < 4; ++k)
        if (d.mask >> k & 1)
            mask += "xyzw"[k];
    const std::string name = Dest(w, d);
    // a0 holds integers, so the value is converted. vs_1_1 rounds down and later versions round to
    // nearest by adding 0.5 first: 1.5 gives 1 in the former and 2 in the latter.
    if (name == "a0") {
        const bool floorOnly = w.p.versionBit == DX_BC_VS11;
        w.out += "    { vec4 dxR = " + v + "; a0." + mask + " = ivec4(floor(dxR" + (floorOnly ? "" : " + 0.5") +
                 "))." + mask + "; }\n";
        return;
    }
    // The result is complete in dxR before the register changes, and the braces let each
    // instruction declare its own dxR.
    w.out += "    { vec4 dxR = " + v + "; " + name + "." + mask + " = dxR." + mask + "; }\n";
}

// Spreads a scalar over four components, so that an instruction with a single result can be stored
// under any write mask.
std::string Splat(const std::string &scalar) {
    return "vec4(" + scalar + ")";
}

// Turns one instruction into one or more GLSL statements appended to w.out. Operands are fetched
// as text through S, whose offset selects the following registers for matrix rows. An opcode with
// no case here adds nothing to the output.
void Instruction(Writer &w, const DxBcInstr &in) {
    auto S = [&](int k, int offset = 0) { return Source(w, in.src[k], offset); };
    const DxBcDst &d = in.dst;
    switch (in.op) {
    case DX_OP_MOV:
    case DX_OP_MOVA:
        Assign(w, d, S(0));
        break;
    case DX_OP_ADD:
        Assign(w, d, S(0) + " + " + S(1));
        break;
    case DX_OP_SUB:
        Assign(w, d, S(0) + " - " + S(1));
        break;
    case DX_OP_MUL:
        Assign(w, d, S(0) + " * " + S(1));
        break;
    case DX_OP_MAD:
        Assign(w, d, S(0) + " * " + S(1) + " + " + S(2));
        break;
    case DX_OP_LRP:
        // src0 is the weight: 1 gives src1 and 0 gives src2.
        Assign(w, d, S(0) + " * (" + S(1) + " - " + S(2) + ") + " + S(2));
        break;
    case DX_OP_MIN:
        Assign(w, d, "dxMin(" + S(0) + ", " + S(1) + ")");
        break;
    case DX_OP_MAX:
        Assign(w, d, "dxMax(" + S(0) + ", " + S(1) + ")");
        break;
    case DX_OP_SLT:
        Assign(w, d, "vec4(lessThan(" + S(0) + ", " + S(1) + "))");
        break;
    case DX_OP_SGE:
        Assign(w, d, "vec4(greaterThanEqual(" + S(0) + ", " + S(1) + "))");
        break;
    case DX_OP_FRC:
        Assign(w, d, "dxFrc(" + S(0) + ")");
        break;
    case DX_OP_ABS:
        Assign(w, d, "abs(" + S(0) + ")");
        break;
    case DX_OP_SGN:
        Assign(w, d, "sign(" + S(0) + ")");
        break;
    case DX_OP_CMP:
        // With a boolean selector mix() picks whole components and blends nothing. Zero counts as
        // passing and takes src1; a NaN fails the comparison and takes src2.
        Assign(w, d, "mix(" + S(2) + ", " + S(1) + ", greaterThanEqual(" + S(0) + ", vec4(0.0)))");
        break;
    case DX_OP_CND:
        // The comparison is strict, so exactly 0.5 takes src2.
        Assign(w, d, "mix(" + S(2) + ", " + S(1) + ", greaterThan(" + S(0) + ", vec4(0.5)))");
        break;
    case DX_OP_RCP:
        // Scalar instructions read w after the swizzle. A source such as c0.z has z repeated in
        // all four places, so w holds the chosen component.
        Assign(w, d, Splat("1.0 / " + S(0) + ".w"));
        break;
    case DX_OP_RSQ:
        Assign(w, d, Splat("inversesqrt(abs(" + S(0) + ".w))"));
        break;
    case DX_OP_EXP:
        Assign(w, d, Splat("exp2(" + S(0) + ".w)"));
        break;
    case DX_OP_LOG:
        Assign(w, d, Splat("log2(abs(" + S(0) + ".w))"));
        break;
    case DX_OP_EXPP:
        // No Splat here or for logp: the helpers return a different value in each component.
        Assign(w, d, "dxExpp(" + S(0) + ".w)");
        break;
    case DX_OP_LOGP:
        Assign(w, d, "dxLogp(abs(" + S(0) + ".w))");
        break;
    case DX_OP_POW:
        // GLSL leaves pow() undefined for a negative base, hence the abs().
        Assign(w, d, Splat("pow(abs(" + S(0) + ".w), " + S(1) + ".w)"));
        break;
    case DX_OP_DP3:
        Assign(w, d, Splat("dot((" + S(0) + ").xyz, (" + S(1) + ").xyz)"));
        break;
    case DX_OP_DP4:
        Assign(w, d, Splat("dot(" + S(0) + ", " + S(1) + ")"));
        break;
    case DX_OP_DP2ADD:
        Assign(w, d, Splat("dot((" + S(0) + ").xy, (" + S(1) + ").xy) + " + S(2) + ".w"));
        break;
    case DX_OP_LIT:
        Assign(w, d, "dxLit(" + S(0) + ")");
        break;
    case DX_OP_DST:
        Assign(w, d, "vec4(1.0, " + S(0) + ".y * " + S(1) + ".y, " + S(0) + ".z, " + S(1) + ".w)");
        break;
    case DX_OP_CRS:
        Assign(w, d, "vec4(cross((" + S(0) + ").xyz, (" + S(1) + ").xyz), 0.0)");
        break;
    case DX_OP_NRM:
        Assign(w, d, "dxNrm(" + S(0) + ")");
        break;
    case DX_OP_SINCOS:
        // Only the angle is used. Further operands, such as the two constants that the vs_2_0 form
        // carries, are left unread because GLSL has its own sine and cosine.
        Assign(w, d, "vec4(cos(" + S(0) + ".w), sin(" + S(0) + ".w), 0.0, 0.0)");
        break;
    case DX_OP_M4X4:
    case DX_OP_M4X3:
    case DX_OP_M3X4:
    case DX_OP_M3X3:
    case DX_OP_M3X2: {
        // The first digit of the opcode's name says whether the dot products use four components
        // or three, the second how many rows there are. m4x3 makes three dot4 results from three
        // consecutive registers.
        const bool four = in.op == DX_OP_M4X4 || in.op == DX_OP_M4X3;
        const int rows = in.op == DX_OP_M4X4 || in.op == DX_OP_M3X4 ? 4 : in.op == DX_OP_M3X2 ? 2 : 3;
        std::string v = "vec4(";
        // Components beyond the last row are filled with 0.0 to complete the vec4. The rows form
        // one expression, so a destination that is also the source vector is not overwritten
        // halfway.
        for (int row = 0; row < 4; ++row) {
            if (row)
                v += ", ";
            if (row >= rows)
                v += "0.0";
            else if (four)
                v += "dot(" + S(0) + ", " + S(1, row) + ")";
            else
                v += "dot((" + S(0) + ").xyz, (" + S(1, row) + ").xyz)";
        }
        Assign(w, d, v + ")");
        break;
    }
    case DX_OP_TEXCOORD:
        // ps_1_4 names its coordinate as a source. Earlier versions take the t register with the
        // destination's number, clamp xyz and set w to one: (0.75, 0.25, 1.5, 1) becomes (0.75,
        // 0.25, 1, 1).
        if (w.p.versionBit == DX_BC_PS14)
            Assign(w, d, S(0));
        else
            Assign(w, d, "vec4(clamp(t" + std::to_string(d.index) + ".xyz, 0.0, 1.0), 1.0)");
        break;
    case DX_OP_TEX:
        // The sampler's number comes from a different place per version: the second source in
        // ps_2_0, the destination in ps_1_4 and before. Control bit 0 asks for a projected read,
        // which divides the coordinate by w first.
        if (w.p.versionBit == DX_BC_PS20) {
            const std::string coord = (in.control & 1) ? "dxProject(" + S(0) + ")" : S(0);
            Assign(w, d, "dxSample" + std::to_string(in.src[1].index) + "(" + coord + ")");
        } else if (w.p.versionBit == DX_BC_PS14) {
            Assign(w, d, "dxSample" + std::to_string(d.index) + "(" + S(0) + ")");
        } else {
            // One number serves as sampler, coordinate and destination. The sampled colour
            // replaces the coordinate in the t register, so later instructions that read it get
            // the colour.
            Assign(w, d, "dxSample" + std::to_string(d.index) + "(t" + std::to_string(d.index) + ")");
        }
        break;
    case DX_OP_TEXKILL: {
        // The tested register sits in the destination slot, although it is read and not written.
        // ps_2_0 tests all four components, earlier versions only xyz, so a negative w discards
        // there only in ps_2_0.
        const std::string reg = Register(w, d.file, d.index, 0, nullptr);
        w.out += w.p.versionBit == DX_BC_PS20 ? "    if (any(lessThan(" + reg + ", vec4(0.0)))) discard;\n"
                                              : "    if (any(lessThan(" + reg + ".xyz, vec3(0.0)))) discard;\n";
        break;
    }
    default:
        break;
    }
}

// dxMin and dxMax spell out the comparison because GLSL does not define min() and max() for NaN;
// here a failed comparison returns b. dxLit calls pow() only when x and y are both positive and
// limits the exponent to 128 either way. dxNrm takes the length from xyz but scales w as well.
const char *const s_helpers = R"(vec4 dxMin(vec4 a, vec4 b) { return mix(b, a, lessThan(a, b)); }
vec4 dxMax(vec4 a, vec4 b) { return mix(b, a, greaterThanEqual(a, b)); }
vec4 dxFrc(vec4 a) { return a - floor(a); }
vec4 dxDiv(vec4 a, float d) { return vec4(a.xy / d, a.zw); }
vec4 dxProject(vec4 a) { return vec4(a.xyz / a.w, a.w); }
vec4 dxExpp(float w) { float f = floor(w); return vec4(exp2(f), w - f, exp2(w), 1.0); }
vec4 dxLogp(float w) { float e = floor(log2(w)); return vec4(e, w / exp2(e), log2(w), 1.0); }
vec4 dxNrm(vec4 a) { return a * (1.0 / sqrt(dot(a.xyz, a.xyz))); }
vec4 dxLit(vec4 a) {
    float power = clamp(a.w, -128.0, 128.0);
    vec4 o = vec4(1.0, 0.0, 0.0, 1.0);
    if (a.x > 0.0) {
        o.y = a.x;
        if (a.y > 0.0)
            o.z = pow(a.y, power);
    }
    return o;
}
)";

}  // namespace

// Builds the shader in the order GLSL needs: version line, declarations, helpers, then main() with
// its registers, the translated instructions and the final outputs. The program must have passed
// DxBcParse, since register numbers are not checked again here. The fog flag affects pixel
// programs only.
std::string DxBcToGlsl(const DxBcProgram &program, bool fog) {
    Writer w{program, "#version 330 core\n"};
    for (const DxBcInstr &in : program.code)
        for (uint32_t k = 0; k < in.srcCount; ++k)
            w.relative |= in.src[k].relative != 0;
    std::string &o = w.out;
    if (!program.pixel) {
        // The attribute location is the input register's number, so the vertex arrays have to be
        // bound by that number.
        for (const DxBcDecl &d : program.decls)
            o += "layout(location = " + std::to_string(d.index) + ") in vec4 v" + std::to_string(d.index) + ";\n";
        o += "uniform vec4 vsC[" + std::to_string(VS_CONSTS) + "];\nuniform vec2 dxTargetSize;\n";
        o += "out vec4 dxColor0;\nout vec4 dxColor1;\nout float dxFog;\nout vec4 color;\nout vec2 tex;\n";
        for (int k = 0; k < 8; ++k)
            o += "out vec4 dxTex" + std::to_string(k) + ";\n";
        // The local copy and dxC are written only for programs that index through a0. An index
        // outside the array gives zeros, as in the interpreter.
        if (w.relative) {
            o += "vec4 c[" + std::to_string(VS_CONSTS) + "];\n";
            o += "vec4 dxC(int i) { return (i >= 0 && i < " + std::to_string(VS_CONSTS) +
                 ") ? c[i] : vec4(0.0); }\n";
        }
        o += s_helpers;
        o += "void main() {\n    ivec4 a0 = ivec4(0);\n";
        // The colours start at one and the other outputs at zero, so a program that writes no
        // colour passes on white.
        o += "    vec4 oPos = vec4(0.0), oFog = vec4(0.0), oPts = vec4(0.0), oD0 = vec4(1.0), oD1 = vec4(1.0);\n";
        for (int k = 0; k < 8; ++k)
            o += "    vec4 oT" + std::to_string(k) + " = vec4(0.0);\n";
        if (w.relative) {
            // Uniforms are copied first and the program's own definitions stored over them. The
            // other way round, the uniforms would wipe out the definitions.
            o += "    for (int i = 0; i < " + std::to_string(VS_CONSTS) + "; ++i)\n        c[i] = vsC[i];\n";
            for (const DxBcDef &d : program.defs)
                if (d.file == DX_BC_CONST)
                    o += "    c[" + std::to_string(d.index) + "] = " + DefValue(d) + ";\n";
        }
    } else {
        // Names and types must match the outputs declared in the vertex branch, or the two stages
        // will not link.
        o += "in vec4 dxColor0;\nin vec4 dxColor1;\nin float dxFog;\n";
        for (int k = 0; k < 8; ++k)
            o += "in vec4 dxTex" + std::to_string(k) + ";\n";
        o += "uniform vec4 psC[" + std::to_string(PS_CONSTS) + "];\nout vec4 dxFragColor;\n";
        // Fog after the program, as the device blends it: colour, and the
        // ramp (start, end, 1 / (end - start)) with the factor's source in w:
        // 0 none (the default), 1 the vertex program's, 2 the pixel's depth.
        if (fog)
            o += "uniform vec4 dxFogColor;\nuniform vec4 dxFogRamp;\n";
        // Declares only the samplers the program uses, one bit each in samplersUsed.
        for (int s = 0; s < 16; ++s) {
            if (!((program.samplersUsed >> s) & 1))
                continue;
            // The sampler is 2D unless a declaration says cube. dxSample hides the difference by
            // taking the whole vec4, so Instruction needs no knowledge of the texture type.
            bool cube = false;
            for (const DxBcDecl &d : program.decls)
                cube |= d.file == DX_BC_SAMPLER && d.index == s && d.samplerType == 3;
            const std::string n = std::to_string(s);
            if (cube)
                o += "uniform samplerCube dxS" + n + ";\nvec4 dxSample" + n + "(vec4 c) { return texture(dxS" + n +
                     ", c.xyz); }\n";
            else
                o += "uniform sampler2D dxS" + n + ";\nvec4 dxSample" + n + "(vec4 c) { return texture(dxS" + n +
                     ", c.xy); }\n";
        }
        o += s_helpers;
        // Inputs are copied into locals, because GLSL inputs are read-only while programs before
        // ps_2_0 write to their t registers.
        o += "void main() {\n    vec4 v0 = dxColor0, v1 = dxColor1;\n    vec4 oC0 = vec4(0.0), oC1 = vec4(0.0), "
             "oC2 = vec4(0.0), oC3 = vec4(0.0), oDepth = vec4(0.0);\n";
        for (int k = 0; k < 8; ++k)
            o += "    vec4 t" + std::to_string(k) + " = dxTex" + std::to_string(k) + ";\n";
    }
    // Twelve temporaries, r0 to r11, start at zero, so a component read before it is written has a
    // defined value.
    for (int k = 0; k < 12; ++k)
        o += "    vec4 r" + std::to_string(k) + " = vec4(0.0);\n";
    for (const DxBcInstr &in : program.code)
        Instruction(w, in);
    if (!program.pixel) {
        // The shift is multiplied by w because the GL divides by w afterwards. On a target 800
        // wide it ends up as 1/800, half a pixel in a range of 2 across 800 pixels. For depth, z =
        // 0 becomes -w and z = w stays w.
        o += "    gl_Position = vec4(oPos.x + oPos.w / dxTargetSize.x, -oPos.y + oPos.w / dxTargetSize.y,\n"
             "                       2.0 * oPos.z - oPos.w, oPos.w);\n";
        // Colours are clamped here, before interpolation across the triangle, and only the x
        // component of oFog is passed on.
        o += "    dxColor0 = clamp(oD0, 0.0, 1.0);\n    dxColor1 = clamp(oD1, 0.0, 1.0);\n    dxFog = oFog.x;\n";
        o += "    color = dxColor0;\n    tex = oT0.xy;\n";
        for (int k = 0; k < 8; ++k)
            o += "    dxTex" + std::to_string(k) + " = oT" + std::to_string(k) + ";\n";
    } else {
        // ps_2_0 has a colour output register; earlier versions leave their result in r0.
        o += std::string("    dxFragColor = clamp(") + (program.versionBit == DX_BC_PS20 ? "oC0" : "r0") +
             ", 0.0, 1.0);\n";
        // gl_FragCoord.w is one over the clip-space w, so d recovers that w as the depth. With a
        // ramp from 10 to 20, z is 0.1 and d = 15 gives f = 0.5; f = 1 keeps the pixel's colour
        // and 0 gives pure fog. A ramp whose z is not positive becomes a step at the end distance.
        // Alpha is left alone.
        if (fog)
            o += "    if (dxFogRamp.w > 0.5) {\n"
                 "        float d = 1.0 / gl_FragCoord.w;\n"
                 "        float f = dxFogRamp.w < 1.5 ? clamp(dxFog, 0.0, 1.0)\n"
                 "                : dxFogRamp.z > 0.0 ? clamp((dxFogRamp.y - d) * dxFogRamp.z, 0.0, 1.0)\n"
                 "                                    : (d < dxFogRamp.y ? 1.0 : 0.0);\n"
                 "        dxFragColor.rgb = mix(dxFogColor.rgb, dxFragColor.rgb, f);\n    }\n";
    }
    o += "}\n";
    return o;
}
