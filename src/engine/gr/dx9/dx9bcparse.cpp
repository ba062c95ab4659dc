// Strict validation of shader token streams into the program form. Every
// opcode, register, modifier and count is checked against the version's
// rules; the texture-addressing instructions of ps_1_x that sample through
// bump or matrix chains are refused as this device's limit.
#include "engine/gr/dx9/dx9bc.h"

#include <cstring>

namespace {

// Turns a raw shader token stream into a DxBcProgram, refusing it at the first broken rule.
// DxBcParse reads the version word, picks the matching Rules row and walks the tokens. It handles
// comments, the phase marker and the end token itself; Instruction takes the rest and passes
// operands to ReadSource and ReadDest, or hands over to Declaration and Definition. One Parser
// carries the read position, declared registers, slot counts and first error through all of them.
// Declarations must precede the reads that need them, because a read is checked against what has
// been declared so far.
constexpr uint32_t VS = DX_BC_VS11 | DX_BC_VS20;
constexpr uint32_t PS1 = DX_BC_PS11 | DX_BC_PS12 | DX_BC_PS13 | DX_BC_PS14;
constexpr uint32_t PS = PS1 | DX_BC_PS20;
constexpr uint32_t ALL = VS | PS;
constexpr uint32_t V2 = DX_BC_VS20 | DX_BC_PS20;

// Columns are opcode, name, destination flag, source count and accepting versions. A version mask
// of 0 keeps an opcode known by name, so Instruction can report it as not supported instead of
// giving a bare number. The source count is a default: SourceCount overrides it for tex and
// texcoord, whose operands differ between versions.
const DxBcOpInfo s_ops[] = {
    {DX_OP_NOP, "nop", 0, 0, ALL},
    {DX_OP_MOV, "mov", 1, 1, ALL},
    {DX_OP_ADD, "add", 1, 2, ALL},
    {DX_OP_SUB, "sub", 1, 2, ALL},
    {DX_OP_MAD, "mad", 1, 3, ALL},
    {DX_OP_MUL, "mul", 1, 2, ALL},
    {DX_OP_RCP, "rcp", 1, 1, VS | DX_BC_PS20},
    {DX_OP_RSQ, "rsq", 1, 1, VS | DX_BC_PS20},
    {DX_OP_DP3, "dp3", 1, 2, ALL},
    {DX_OP_DP4, "dp4", 1, 2, VS | DX_BC_PS12 | DX_BC_PS13 | DX_BC_PS14 | DX_BC_PS20},
    {DX_OP_MIN, "min", 1, 2, VS | DX_BC_PS20},
    {DX_OP_MAX, "max", 1, 2, VS | DX_BC_PS20},
    {DX_OP_SLT, "slt", 1, 2, VS},
    {DX_OP_SGE, "sge", 1, 2, VS},
    {DX_OP_EXP, "exp", 1, 1, VS | DX_BC_PS20},
    {DX_OP_LOG, "log", 1, 1, VS | DX_BC_PS20},
    {DX_OP_LIT, "lit", 1, 1, VS},
    {DX_OP_DST, "dst", 1, 2, VS},
    {DX_OP_LRP, "lrp", 1, 3, DX_BC_VS20 | PS},
    {DX_OP_FRC, "frc", 1, 1, VS | DX_BC_PS20},
    {DX_OP_M4X4, "m4x4", 1, 2, VS | DX_BC_PS20},
    {DX_OP_M4X3, "m4x3", 1, 2, VS | DX_BC_PS20},
    {DX_OP_M3X4, "m3x4", 1, 2, VS | DX_BC_PS20},
    {DX_OP_M3X3, "m3x3", 1, 2, VS | DX_BC_PS20},
    {DX_OP_M3X2, "m3x2", 1, 2, VS | DX_BC_PS20},
    {DX_OP_DCL, "dcl", 1, 0, VS | DX_BC_PS20},
    {DX_OP_POW, "pow", 1, 2, V2},
    {DX_OP_CRS, "crs", 1, 2, V2},
    {DX_OP_SGN, "sgn", 1, 3, DX_BC_VS20},
    {DX_OP_ABS, "abs", 1, 1, V2},
    {DX_OP_NRM, "nrm", 1, 1, V2},
    {DX_OP_SINCOS, "sincos", 1, 3, V2},
    {DX_OP_MOVA, "mova", 1, 1, DX_BC_VS20},
    {DX_OP_DEFB, "defb", 1, 0, DX_BC_VS20},
    {DX_OP_DEFI, "defi", 1, 0, DX_BC_VS20},
    {DX_OP_TEXCOORD, "texcoord", 1, 0, PS1},
    {DX_OP_TEXKILL, "texkill", 1, 0, PS},
    {DX_OP_TEX, "tex", 1, 0, PS},
    {DX_OP_TEXBEM, "texbem", 1, 1, 0},
    {DX_OP_TEXBEML, "texbeml", 1, 1, 0},
    {DX_OP_TEXREG2AR, "texreg2ar", 1, 1, 0},
    {DX_OP_TEXREG2GB, "texreg2gb", 1, 1, 0},
    {DX_OP_TEXM3X2PAD, "texm3x2pad", 1, 1, 0},
    {DX_OP_TEXM3X2TEX, "texm3x2tex", 1, 1, 0},
    {DX_OP_TEXM3X3PAD, "texm3x3pad", 1, 1, 0},
    {DX_OP_TEXM3X3TEX, "texm3x3tex", 1, 1, 0},
    {DX_OP_TEXM3X3SPEC, "texm3x3spec", 1, 2, 0},
    {DX_OP_TEXM3X3VSPEC, "texm3x3vspec", 1, 1, 0},
    {DX_OP_EXPP, "expp", 1, 1, VS},
    {DX_OP_LOGP, "logp", 1, 1, VS},
    {DX_OP_CND, "cnd", 1, 3, PS1},
    {DX_OP_DEF, "def", 1, 0, ALL},
    {DX_OP_TEXREG2RGB, "texreg2rgb", 1, 1, 0},
    {DX_OP_TEXDP3TEX, "texdp3tex", 1, 1, 0},
    {DX_OP_TEXM3X2DEPTH, "texm3x2depth", 1, 1, 0},
    {DX_OP_TEXDP3, "texdp3", 1, 1, 0},
    {DX_OP_TEXM3X3, "texm3x3", 1, 1, 0},
    {DX_OP_TEXDEPTH, "texdepth", 1, 0, 0},
    {DX_OP_CMP, "cmp", 1, 3, DX_BC_PS12 | DX_BC_PS13 | DX_BC_PS14 | DX_BC_PS20},
    {DX_OP_BEM, "bem", 1, 2, 0},
    {DX_OP_DP2ADD, "dp2add", 1, 3, DX_BC_PS20},
};

// What each version allows.
struct Rules {
    uint32_t bit;
    // Register counts, so valid indices run from 0 to count minus 1. A zero closes the file for
    // that version: samplers is 0 outside ps_2_0, so SourceOk refuses a sampler operand there.
    uint32_t temps, inputs, consts, textures, samplers, colorOuts;
    // Compared with running totals after each instruction. In ps_1_4 the totals restart at the
    // phase marker, so a marked program may use 8 arithmetic and 6 texture slots in each phase.
    uint32_t arithmetic, texture;  // instruction slots
    uint32_t shiftMax;             // result shifts allowed: |shift| <= this
    bool saturate;
};
// One row per version bit. A new version needs a row here as well as a case in DxBcVersionBitOf,
// or parsing would go on with a null rules pointer.
const Rules s_rules[] = {
    {DX_BC_VS11, 12, 16, 256, 0, 0, 0, 128, 0, 0, false},
    {DX_BC_VS20, 12, 16, 256, 0, 0, 0, 256, 0, 0, false},
    {DX_BC_PS11, 2, 2, 8, 4, 0, 0, 8, 4, 2, true},
    {DX_BC_PS12, 2, 2, 8, 4, 0, 0, 8, 4, 2, true},
    {DX_BC_PS13, 2, 2, 8, 4, 0, 0, 8, 4, 2, true},
    {DX_BC_PS14, 6, 2, 8, 6, 0, 0, 8, 6, 3, true},
    {DX_BC_PS20, 12, 2, 32, 8, 16, 4, 64, 32, 0, true},
};

// State of one DxBcParse call. It borrows the tokens and the program and owns neither; at is the
// index of the next token to read and stays at or below count.
struct Parser {
    const uint32_t *tokens = nullptr;
    size_t count = 0;
    size_t at = 0;
    DxBcProgram *program = nullptr;
    const Rules *rules = nullptr;
    std::string error;
    // Bit n stands for register n. The index is range-checked before a bit is set or tested, which
    // keeps the shift count below 32.
    uint32_t declaredInputs = 0, declaredTextures = 0, declaredSamplers = 0;
    // phase is 0 until the marker and 1 after it, so a ps_1_4 program without a marker has its
    // instructions stored with phase 0 although they count as second-phase code.
    uint32_t arithmetic = 0, texture = 0, phase = 0;
    // ps_1_4: what only the second phase may do; a program without the
    // marker runs wholly in the second phase.
    const char *firstPhaseIssue = nullptr;
    // Keeps the first message only, so a later failure cannot hide the cause, and returns false so
    // that callers can return the call itself. The number is the read position, which has usually
    // moved past the offending token: a bad opcode in token 1 is reported at token 2.
    bool Fail(const std::string &why) {
        if (error.empty())
            error = why + " at token " + std::to_string(at);
        return false;
    }
};

bool IsVs(const Parser &p) {
    return !p.program->pixel;
}
bool Is(const Parser &p, uint32_t bits) {
    return (p.program->versionBit & bits) != 0;
}

// The file number is split in the token: bits 28 to 30 hold its low three bits, bits 11 and 12 its
// high two. A token with just the marker and bit 11 set therefore yields file 8.
uint8_t FileOf(uint32_t token) {
    return uint8_t(((token >> 28) & 7) | ((token >> 8) & 0x18));
}

// Registers a read may name.
bool SourceOk(Parser &p, const DxBcSrc &s, uint16_t op) {
    const Rules &r = *p.rules;
    switch (s.file) {
    case DX_BC_TEMP:
        if (s.index >= r.temps)
            return p.Fail("temporary register out of range");
        return true;
    case DX_BC_INPUT:
        // Range first, so that the declaration bit tested next exists. Vertex programs and ps_2_0
        // must declare their inputs; ps_1_x reads its colours without a declaration.
        if (s.index >= r.inputs)
            return p.Fail("input register out of range");
        if (IsVs(p) && !((p.declaredInputs >> s.index) & 1))
            return p.Fail("input register read without a declaration");
        if (Is(p, DX_BC_PS20) && !((p.declaredInputs >> s.index) & 1))
            return p.Fail("colour input read without a declaration");
        // Noted, not refused: whether this is the first phase is unknown until a marker turns up.
        // DxBcParse raises the note at the marker; without one the read is legal.
        if (Is(p, DX_BC_PS14) && p.phase == 0 && !p.firstPhaseIssue)
            p.firstPhaseIssue = "colour input read in the first phase";
        return true;
    case DX_BC_CONST:
        // For a relative operand this tests the base index alone. The value of a0 exists only at
        // run time, where the interpreter reads zeros for a constant outside the file.
        if (s.index >= r.consts)
            return p.Fail("constant register out of range");
        return true;
    case DX_BC_ADDR:  // texture registers of pixel programs
        // The address register and the texture registers share one file number, so the kind of
        // program decides the meaning. A vertex program cannot read a0 as an ordinary source; it
        // is used through relative addressing in ReadSource.
        if (IsVs(p) || s.index >= r.textures)
            return p.Fail("texture register out of range");
        if (Is(p, DX_BC_PS20) && !((p.declaredTextures >> s.index) & 1))
            return p.Fail("texture coordinate read without a declaration");
        if (Is(p, DX_BC_PS14) && op != DX_OP_TEX && op != DX_OP_TEXCOORD)
            return p.Fail("texture coordinates read outside texld and texcrd");
        return true;
    case DX_BC_SAMPLER:
        if (s.index >= r.samplers)
            return p.Fail("sampler out of range");
        if (!((p.declaredSamplers >> s.index) & 1))
            return p.Fail("sampler used without a declaration");
        return true;
    default:
        return p.Fail("register file " + std::to_string(s.file) + " cannot be read");
    }
}

// Checks a decoded destination and, for vertex outputs, records it in outputsUsed. The modifier,
// shift and empty-mask rules come ahead of the texkill exit, so they hold for its operand too.
bool DestOk(Parser &p, const DxBcDst &d, uint16_t op) {
    const Rules &r = *p.rules;
    // Bit 0 is saturation. Version 2 programs may also carry bit 1, which has no effect in the
    // interpreter's Write.
    if (d.saturate & ~(Is(p, V2) ? 3u : 1u))
        return p.Fail("unknown result modifier");
    if ((d.saturate & 1) && !r.saturate)
        return p.Fail("saturation is not allowed in vertex programs");
    const int shift = d.shift;
    if (shift && uint32_t(shift < 0 ? -shift : shift) > r.shiftMax)
        return p.Fail("result shift not allowed");
    if (!d.mask)
        return p.Fail("empty write mask");
    // Leaves before the write rules below, which would refuse a texture register in ps_1_4 and
    // ps_2_0 because programs of those versions cannot write one.
    if (op == DX_OP_TEXKILL) {  // its operand is read, though encoded as a destination
        if (d.file == DX_BC_TEMP && d.index < r.temps)
            return true;
        if (d.file == DX_BC_TEXTURE && d.index < r.textures)
            return true;
        return p.Fail("texkill of an unknown register");
    }
    // Bit 0 of a mask is x and bit 3 is w, so 0x7 is rgb and 0x8 is alpha alone. ps_1_4 and ps_2_0
    // skip this test and may use masks such as 0x3.
    if (Is(p, PS1 & ~DX_BC_PS14) && d.mask != 0xF && d.mask != 0x7 && d.mask != 0x8)
        return p.Fail("write mask must be rgba, rgb or a");
    switch (d.file) {
    case DX_BC_TEMP:
        if (d.index >= r.temps)
            return p.Fail("temporary register out of range");
        return true;
    case DX_BC_ADDR:
        if (IsVs(p)) {
            if (d.index != 0 || d.mask != 1)
                return p.Fail("the address register is a0.x");
            // vs_1_1 loads a0 with mov and vs_2_0 with mova. The interpreter rounds the two
            // differently by version, so the opcode has to match the version.
            if (Is(p, DX_BC_VS11) ? op != DX_OP_MOV : op != DX_OP_MOVA)
                return p.Fail("the address register is written only by its move");
            return true;
        }
        if (!Is(p, PS1 & ~DX_BC_PS14) || d.index >= r.textures)
            return p.Fail("texture register cannot be written");
        return true;
    case DX_BC_RASTOUT:
        if (!IsVs(p) || d.index > 2)
            return p.Fail("rasteriser output out of range");
        if (d.index > 0 && d.mask != 1 && d.mask != 0xF)
            return p.Fail("fog and point size are written to .x");
        // In outputsUsed, bits 0 to 7 are texture outputs, 8 and 9 colours, 16 fog and 17 point
        // size. Position sets no bit, so a program that writes only oPos leaves the mask at 0.
        p.program->outputsUsed |= d.index == 1 ? 1u << 16 : d.index == 2 ? 1u << 17 : 0;
        return true;
    case DX_BC_ATTROUT:
        if (!IsVs(p) || d.index >= 2)
            return p.Fail("colour output out of range");
        p.program->outputsUsed |= 1u << (8 + d.index);
        return true;
    case DX_BC_TEXCRDOUT:
        if (!IsVs(p) || d.index >= 8)
            return p.Fail("texture output out of range");
        p.program->outputsUsed |= 1u << d.index;
        return true;
    case DX_BC_COLOROUT:
        if (!Is(p, DX_BC_PS20) || d.index >= r.colorOuts)
            return p.Fail("colour output out of range");
        return true;
    case DX_BC_DEPTHOUT:
        if (!Is(p, DX_BC_PS20) || d.index != 0 || d.mask != 1)
            return p.Fail("depth output is oDepth.x");
        return true;
    default:
        return p.Fail("register file " + std::to_string(d.file) + " cannot be written");
    }
}

// Depends on the numeric order of the DX_MOD values: plain and negated reads sort up to
// DX_MOD_NEG, and the divides DX_MOD_DZ and DX_MOD_DW come last. Reordering them changes what
// these comparisons accept.
bool ModifierOk(Parser &p, const DxBcSrc &s) {
    if (IsVs(p) || Is(p, DX_BC_PS20)) {
        if (s.modifier > DX_MOD_NEG)
            return p.Fail("source modifier not allowed in this version");
        return true;
    }
    if (s.modifier > DX_MOD_DW)
        return p.Fail("unknown source modifier");
    if ((s.modifier == DX_MOD_X2 || s.modifier == DX_MOD_X2NEG || s.modifier >= DX_MOD_DZ) && !Is(p, DX_BC_PS14))
        return p.Fail("source modifier not allowed before ps_1_4");
    return true;
}

bool SwizzleOk(Parser &p, const DxBcSrc &s) {
    if (IsVs(p) || Is(p, DX_BC_PS20))
        return true;
    // Two bits per result component, lowest first: 0xE4 is the identity xyzw, 0xFF replicates w
    // and 0xAA replicates z. ps_1_4 adds replicated x (0x00) and y (0x55).
    const uint8_t z = s.swizzle;
    if (z == 0xE4 || z == 0xFF || z == 0xAA)
        return true;
    if (Is(p, DX_BC_PS14) && (z == 0x00 || z == 0x55))
        return true;
    return p.Fail("swizzle not allowed in this version");
}

// Decodes one source and moves the read position past it: two tokens for a relative operand in
// vs_2_0, one otherwise. Instruction relies on that movement for its length check.
bool ReadSource(Parser &p, DxBcSrc *s, uint16_t op) {
    if (p.at >= p.count)
        return p.Fail("program ends inside an instruction");
    const uint32_t t = p.tokens[p.at++];
    if (!(t & 0x80000000u))
        return p.Fail("parameter token without its marker bit");
    *s = {};
    s->file = FileOf(t);
    s->index = uint16_t(t & 0x7FF);
    s->swizzle = uint8_t(t >> 16);
    s->modifier = uint8_t((t >> 24) & 0xF);
    if (t & 0x2000) {
        if (!IsVs(p) || s->file != DX_BC_CONST)
            return p.Fail("relative addressing outside vertex constants");
        s->relative = 1;
        s->relFile = DX_BC_ADDR;
        // vs_2_0 names the address component in a second token, taken from the low two bits of its
        // swizzle: 0x55 selects a0.y. vs_1_1 has no such token and keeps the 0 from the reset
        // above, which means a0.x.
        if (Is(p, DX_BC_VS20)) {
            if (p.at >= p.count)
                return p.Fail("program ends inside an instruction");
            const uint32_t rel = p.tokens[p.at++];
            if (!(rel & 0x80000000u) || FileOf(rel) != DX_BC_ADDR || (rel & 0x7FF) != 0)
                return p.Fail("relative address is not a0");
            s->relComponent = uint8_t((rel >> 16) & 3);
        }
    }
    return SourceOk(p, *s, op) && ModifierOk(p, *s) && SwizzleOk(p, *s);
}

bool ReadDest(Parser &p, DxBcDst *d, uint16_t op) {
    if (p.at >= p.count)
        return p.Fail("program ends inside an instruction");
    const uint32_t t = p.tokens[p.at++];
    if (!(t & 0x80000000u))
        return p.Fail("parameter token without its marker bit");
    if (t & 0x2000)
        return p.Fail("relative destination");
    d->file = FileOf(t);
    d->index = uint16_t(t & 0x7FF);
    d->mask = uint8_t((t >> 16) & 0xF);
    d->saturate = uint8_t((t >> 20) & 0xF);
    const int raw = int((t >> 24) & 0xF);
    // The shift is a signed four-bit number: raw 1 stays 1 and doubles the result, raw 15 becomes
    // -1 and halves it.
    d->shift = int8_t(raw >= 8 ? raw - 16 : raw);
    return DestOk(p, *d, op);
}

// Consumes two tokens, usage first and register second. SourceOk tests the bits set here, so a
// declaration placed after the first read of its register comes too late.
bool Declaration(Parser &p) {
    if (p.at + 2 > p.count)
        return p.Fail("program ends inside a declaration");
    const uint32_t usage = p.tokens[p.at++];
    const uint32_t t = p.tokens[p.at++];
    if (!(usage & 0x80000000u) || !(t & 0x80000000u))
        return p.Fail("declaration tokens without their marker bit");
    DxBcDecl d = {};
    d.file = FileOf(t);
    d.index = uint16_t(t & 0x7FF);
    d.mask = uint8_t((t >> 16) & 0xF);
    d.usage = uint8_t(usage & 0x1F);
    d.usageIndex = uint8_t((usage >> 16) & 0xF);
    d.samplerType = uint8_t((usage >> 27) & 0xF);
    if (IsVs(p)) {
        if (d.file != DX_BC_INPUT || d.index >= 16 || d.usage > 13)
            return p.Fail("vertex declaration of something other than an input");
        // A second declaration would tie one input register to two vertex usages.
        if ((p.declaredInputs >> d.index) & 1)
            return p.Fail("input declared twice");
        p.declaredInputs |= 1u << d.index;
    } else if (d.file == DX_BC_SAMPLER) {
        if (d.index >= 16 || d.samplerType < 2 || d.samplerType > 4)
            return p.Fail("bad sampler declaration");
        p.declaredSamplers |= 1u << d.index;
    } else if (d.file == DX_BC_INPUT && d.index < 2) {
        p.declaredInputs |= 1u << d.index;
    } else if (d.file == DX_BC_TEXTURE && d.index < 8) {
        p.declaredTextures |= 1u << d.index;
    } else {
        return p.Fail("bad pixel declaration");
    }
    if (!d.mask)
        return p.Fail("declaration without a mask");
    p.program->decls.push_back(d);
    return true;
}

// Consumes a register token and its values, four words for def and defi and one for defb. The
// values are copied as raw bits with no marker test, since a float such as 1.0 (0x3F800000) has
// bit 31 clear.
bool Definition(Parser &p, uint16_t op) {
    const size_t values = op == DX_OP_DEFB ? 1 : 4;
    if (p.at + 1 + values > p.count)
        return p.Fail("program ends inside a definition");
    const uint32_t t = p.tokens[p.at++];
    DxBcDef d = {};
    d.file = FileOf(t);
    d.index = uint16_t(t & 0x7FF);
    const uint8_t want = op == DX_OP_DEF ? DX_BC_CONST : op == DX_OP_DEFI ? DX_BC_CONSTINT : DX_BC_CONSTBOOL;
    const uint32_t limit = op == DX_OP_DEF ? p.rules->consts : 16;
    if (!(t & 0x80000000u) || d.file != want || d.index >= limit)
        return p.Fail("definition of a register out of range");
    for (size_t k = 0; k < values; ++k)
        d.bits[k] = p.tokens[p.at++];
    // ps_1_x wants its definitions ahead of the code. Declarations and definitions are not stored
    // in code, so several in a row pass, while a nop already counts as an instruction here.
    if (!p.program->code.empty() && p.program->pixel && p.program->versionBit != DX_BC_PS20)
        return p.Fail("definition after the first instruction");
    p.program->defs.push_back(d);
    return true;
}

// tex has three layouts: ps_2_0 passes a coordinate and a sampler, ps_1_4 a coordinate, and
// earlier versions nothing, because the destination number names both the texture register and the
// sampler. Likewise texcoord has a source only in ps_1_4.
uint32_t SourceCount(const Parser &p, const DxBcOpInfo &info) {
    switch (info.op) {
    case DX_OP_TEX:
        return Is(p, DX_BC_PS20) ? 2 : Is(p, DX_BC_PS14) ? 1 : 0;
    case DX_OP_TEXCOORD:
        return Is(p, DX_BC_PS14) ? 1 : 0;
    case DX_OP_SGN:
    case DX_OP_SINCOS:
        return Is(p, DX_BC_PS20) && info.op == DX_OP_SINCOS ? 3 : info.srcCount;
    default:
        return info.srcCount;
    }
}

// A matrix instruction costs one slot per row, as it stands for that many dot products. 32 m4x4
// instructions fill the 128 slots of vs_1_1, and one more arithmetic instruction fails.
uint32_t Slots(uint16_t op) {
    switch (op) {
    case DX_OP_M4X4:
    case DX_OP_M3X4:
        return 4;
    case DX_OP_M4X3:
    case DX_OP_M3X3:
        return 3;
    case DX_OP_M3X2:
        return 2;
    default:
        return 1;
    }
}

// Expects the opcode token to be consumed already. Operands are read in stream order, destination
// before sources, and the result is appended to the program's code; dcl and the def forms go to
// their own lists and use no slot.
bool Instruction(Parser &p, uint32_t token) {
    const uint16_t op = uint16_t(token & 0xFFFF);
    const DxBcOpInfo *info = DxBcFindOp(op);
    if (!info || !(info->versions & p.program->versionBit))
        return p.Fail(info && !info->versions ? "instruction " + std::string(info->name) + " not supported"
                                              : "opcode " + std::to_string(op) + " not in this version");
    // Operand tokens are counted from here, because the length field leaves out the opcode token.
    const size_t start = p.at;
    if (token & 0x10000000u)
        return p.Fail("predication not in these versions");
    const bool twoX = Is(p, V2);
    const uint32_t length = (token >> 24) & 0xF;
    if (!twoX && length)
        return p.Fail("instruction length in a 1.x program");
    if (op == DX_OP_DCL) {
        if (!Declaration(p))
            return false;
    } else if (op == DX_OP_DEF || op == DX_OP_DEFI || op == DX_OP_DEFB) {
        if (!Definition(p, op))
            return false;
    } else {
        DxBcInstr in = {};
        in.op = op;
        // Bits 16 to 23 of the opcode token. A nonzero value passes only for ps_2_0 tex, where the
        // interpreter takes bit 0 as a request for projection.
        in.control = uint8_t(token >> 16);
        in.coissue = (token >> 30) & 1;
        in.phase = uint8_t(p.phase);
        if (in.coissue && !Is(p, PS1))
            return p.Fail("co-issue outside ps_1_x");
        if (in.control && !(op == DX_OP_TEX && Is(p, DX_BC_PS20)))
            return p.Fail("instruction controls not allowed");
        if (info->hasDst && !ReadDest(p, &in.dst, op))
            return false;
        in.srcCount = uint8_t(SourceCount(p, *info));
        for (uint32_t k = 0; k < in.srcCount; ++k)
            if (!ReadSource(p, &in.src[k], op))
                return false;
        // Operand shapes of the texture instructions.
        if (op == DX_OP_TEX || op == DX_OP_TEXCOORD || op == DX_OP_TEXKILL) {
            if (Is(p, PS1 & ~DX_BC_PS14) && in.dst.file != DX_BC_TEXTURE)
                return p.Fail("texture instruction on a non-texture register");
            // texcrd takes only a texture register as its source, while tex also takes a
            // temporary, which makes it a dependent read.
            if (Is(p, DX_BC_PS14) && op != DX_OP_TEXKILL &&
                (in.dst.file != DX_BC_TEMP || (in.src[0].file != DX_BC_TEXTURE && op == DX_OP_TEXCOORD) ||
                 (in.src[0].file != DX_BC_TEXTURE && in.src[0].file != DX_BC_TEMP)))
                return p.Fail("texld and texcrd write a temporary from a coordinate");
            if (Is(p, DX_BC_PS14) && op == DX_OP_TEX && in.src[0].file == DX_BC_TEMP && p.phase == 0 &&
                !p.firstPhaseIssue)
                p.firstPhaseIssue = "dependent read in the first phase";
            if (Is(p, DX_BC_PS20) && op == DX_OP_TEX && in.src[1].file != DX_BC_SAMPLER)
                return p.Fail("texld samples a sampler");
            if (Is(p, DX_BC_PS20) && op == DX_OP_TEXKILL && in.dst.file != DX_BC_TEMP && in.dst.file != DX_BC_TEXTURE)
                return p.Fail("texkill of an unknown register");
            if (op == DX_OP_TEX) {
                // Before ps_2_0 the destination number implies the sampler: tex into t3 or r3 uses
                // sampler 3. The interpreter picks its sampler the same way.
                const uint32_t sampler = Is(p, DX_BC_PS20) ? in.src[1].index : in.dst.index;
                p.program->samplersUsed |= 1u << sampler;
            }
            if (Is(p, PS1 & ~DX_BC_PS14))
                p.program->texturesUsed |= 1u << in.dst.index;
            if (Is(p, DX_BC_PS14) && in.srcCount && in.src[0].file == DX_BC_TEXTURE)
                p.program->texturesUsed |= 1u << in.src[0].index;
            ++p.texture;
        } else if (op != DX_OP_NOP) {
            // The interpreter has results for x and y alone, so a wider mask would store its zero
            // padding.
            if (op == DX_OP_SINCOS && (in.dst.mask & ~3u))
                return p.Fail("sincos writes x and y only");
            p.arithmetic += Slots(op);
        }
        // This also marks a temporary that texkill reads, because its operand is held in dst.
        if (in.dst.file == DX_BC_TEMP && info->hasDst)
            p.program->tempsUsed |= 1u << in.dst.index;
        p.program->code.push_back(in);
    }
    // A vs_2_0 mad with one relative source takes 1 destination, 3 sources and 1 address token, so
    // its length must be 5. Version 1 tokens carry no length and skip this.
    if (twoX && p.at - start != length)
        return p.Fail("instruction length does not match its operands");
    const Rules &r = *p.rules;
    if (p.arithmetic > r.arithmetic || p.texture > r.texture)
        return p.Fail("too many instructions");
    return true;
}

}  // namespace

// The upper half is 0xFFFE for vertex and 0xFFFF for pixel programs, the lower half holds major
// and minor version: 0xFFFF0104 is ps_1_4. Other words give 0, which DxBcParse reports as an
// error.
uint32_t DxBcVersionBitOf(uint32_t version) {
    switch (version) {
    case 0xFFFE0101:
        return DX_BC_VS11;
    case 0xFFFE0200:
        return DX_BC_VS20;
    case 0xFFFF0101:
        return DX_BC_PS11;
    case 0xFFFF0102:
        return DX_BC_PS12;
    case 0xFFFF0103:
        return DX_BC_PS13;
    case 0xFFFF0104:
        return DX_BC_PS14;
    case 0xFFFF0200:
        return DX_BC_PS20;
    default:
        return 0;
    }
}

// Linear search returning a pointer into the static table, or null. The end, comment and phase
// opcodes are not in the table, so DxBcParse deals with them before it calls Instruction.
const DxBcOpInfo *DxBcFindOp(uint16_t op) {
    for (const DxBcOpInfo &info : s_ops)
        if (info.op == op)
            return &info;
    return nullptr;
}

// Exact, case-sensitive match. Opcodes with an empty version mask are found too, so the caller has
// to check versions. name must not be null.
const DxBcOpInfo *DxBcFindOpByName(const char *name) {
    for (const DxBcOpInfo &info : s_ops)
        if (!std::strcmp(info.name, name))
            return &info;
    return nullptr;
}

// program is reset first, so nothing from an earlier parse survives. On false it may hold the part
// parsed so far and must not be run. error may be null and is left untouched on success.
bool DxBcParse(const uint32_t *tokens, size_t count, DxBcProgram *program, std::string *error) {
    *program = DxBcProgram{};
    Parser p;
    p.tokens = tokens;
    p.count = count;
    p.program = program;
    auto fail = [&](const std::string &why) {
        p.Fail(why);
        if (error)
            *error = p.error;
        return false;
    };
    if (!tokens || !count)
        return fail("no tokens");
    program->version = tokens[0];
    program->versionBit = DxBcVersionBitOf(tokens[0]);
    if (!program->versionBit)
        return fail("unknown shader version");
    program->pixel = (tokens[0] >> 16) == 0xFFFF;
    for (const Rules &r : s_rules)
        if (r.bit == program->versionBit)
            p.rules = &r;
    p.at = 1;
    bool ended = false;
    while (p.at < count) {
        const uint32_t token = tokens[p.at++];
        const uint16_t op = uint16_t(token & 0xFFFF);
        if (op == DX_OP_END) {
            // Only the low half was matched, so the whole word is compared to catch stray upper
            // bits. Tokens after a proper end token are not read.
            if (token != DX_OP_END)
                return fail("damaged end token");
            ended = true;
            break;
        }
        if (op == DX_OP_COMMENT) {
            const size_t words = (token >> 16) & 0x7FFF;
            // Comparing with the words left, instead of adding to the position, cannot wrap,
            // because p.at never exceeds count.
            if (token & 0x80000000u || words > count - p.at)
                return fail("comment runs past the program");
            p.at += words;
            continue;
        }
        if (op == DX_OP_PHASE) {
            // Testing p.phase refuses a second marker, since the first one set it to 1.
            if (token != DX_OP_PHASE || !Is(p, DX_BC_PS14) || p.phase)
                return fail("phase marker outside one ps_1_4 program");
            if (p.firstPhaseIssue)
                return fail(p.firstPhaseIssue);
            p.phase = 1;
            p.arithmetic = p.texture = 0;
            continue;
        }
        if (token & 0x80000000u)
            return fail("parameter token where an instruction belongs");
        if (!Instruction(p, token)) {
            if (error)
                *error = p.error;
            return false;
        }
    }
    if (!ended)
        return fail("no end token");
    bool writes = false;
    // Declarations and definitions are not in code and nop is skipped, so a vertex program made
    // only of those is refused.
    for (const DxBcInstr &in : program->code)
        writes |= in.op != DX_OP_NOP;
    if (!program->pixel && !(program->outputsUsed || writes))
        return fail("vertex program writes nothing");
    return true;
}
