/*
 * Turns shader assembly text into bytecode tokens in one pass. DxAsm strips comments, cuts the
 * text into statements, reads the version from the first one and hands the rest to Statement.
 * There ParseRegister reads each register into an Operand, DstToken or SrcToken packs it, and Emit
 * appends the instruction. One Asm value carries the tokens, the version and the error text
 * through all of this; the version has to be read first because the token layout depends on it.
 * The first failure stops the run, and the tokens gathered so far are dropped.
 */
#include "engine/gr/dx9/testsupport/dxasm.h"

#include "engine/gr/dx9/dx9bc.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// State of one run. A non-empty error is what marks the run as failed at the end, whatever out
// holds by then.
struct Asm {
    std::vector<uint32_t> out;
    std::string error;
    bool pixel = false;
    // major picks the layout: from 2 on, opcode tokens hold a parameter count and a relative
    // operand takes an extra token.
    uint32_t major = 1, minor = 1;
};

std::string Trim(const std::string &s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(uint8_t(s[a])))
        ++a;
    while (b > a && std::isspace(uint8_t(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

// The file number is split: its low three bits go to bits 28 to 30, the next two to bits 11 and
// 12. File 8, index 1 gives 0x80000801. The index is not masked, so it must stay below 2048 to
// keep clear of bit 11.
uint32_t RegToken(uint32_t file, uint32_t index) {
    return 0x80000000u | (file & 7) << 28 | ((file >> 3) & 3) << 11 | index;
}

// Position and colour letters share numbers, so .rgb packs the same as .xyz.
int Component(char c) {
    switch (c) {
    case 'x':
    case 'r':
        return 0;
    case 'y':
    case 'g':
        return 1;
    case 'z':
    case 'b':
        return 2;
    case 'w':
    case 'a':
        return 3;
    default:
        return -1;
    }
}

// One parsed operand, before it is known whether it is read or written: dots stays as letters
// because DstToken makes a mask of it and SrcToken a swizzle.
struct Operand {
    uint32_t file = 0, index = 0;
    bool negate = false, complement = false;
    uint32_t modifier = DX_MOD_NONE;
    std::string dots;  // swizzle or mask letters
    bool relative = false;
    uint32_t relComponent = 0;
};

// Reads from left to right: sign prefix, register name, optional bracket, then suffixes. i is the
// read position shared by the two lambdas. On failure a.error holds the reason and op may be half
// filled.
bool ParseRegister(Asm &a, const std::string &text, Operand *op) {
    std::string s = Trim(text);
    if (s.rfind("1-", 0) == 0) {
        op->complement = true;
        s = Trim(s.substr(2));
    }
    if (!s.empty() && s[0] == '-') {
        op->negate = true;
        s = Trim(s.substr(1));
    }
    size_t i = 0;
    // No digits count as index 0, which lets c[a0.x + 2] start from 0 before the bracket adds its
    // offset.
    auto number = [&]() {
        size_t start = i;
        while (i < s.size() && std::isdigit(uint8_t(s[i])))
            ++i;
        return start == i ? 0u : uint32_t(std::strtoul(s.substr(start, i - start).c_str(), nullptr, 10));
    };
    auto starts = [&](const char *prefix) {
        if (s.compare(i, std::strlen(prefix), prefix) == 0) {
            i += std::strlen(prefix);
            return true;
        }
        return false;
    };
    // Longer names go first: if oD were tried before oDepth, it would match, read no number and
    // leave "epth" behind as an error. In the same way aL has to precede the single letter a.
    if (starts("oPos")) {
        op->file = DX_BC_RASTOUT, op->index = 0;
    } else if (starts("oFog")) {
        op->file = DX_BC_RASTOUT, op->index = 1;
    } else if (starts("oPts")) {
        op->file = DX_BC_RASTOUT, op->index = 2;
    } else if (starts("oDepth")) {
        op->file = DX_BC_DEPTHOUT, op->index = 0;
    } else if (starts("oD")) {
        op->file = DX_BC_ATTROUT, op->index = number();
    } else if (starts("oT")) {
        op->file = DX_BC_TEXCRDOUT, op->index = number();
    } else if (starts("oC")) {
        op->file = DX_BC_COLOROUT, op->index = number();
    } else if (starts("aL")) {
        op->file = DX_BC_LOOP, op->index = 0;
    } else if (i < s.size()) {
        const char c = s[i++];
        switch (c) {
        case 'r':
            op->file = DX_BC_TEMP;
            break;
        case 'v':
            op->file = DX_BC_INPUT;
            break;
        case 'c':
            op->file = DX_BC_CONST;
            break;
        // a and t share one file number; which of the two is meant depends on the kind of shader.
        case 'a':
        case 't':
            op->file = DX_BC_ADDR;
            break;
        case 's':
            op->file = DX_BC_SAMPLER;
            break;
        case 'i':
            op->file = DX_BC_CONSTINT;
            break;
        case 'b':
            op->file = DX_BC_CONSTBOOL;
            break;
        default:
            a.error = "unknown register '" + s + "'";
            return false;
        }
        op->index = number();
    } else {
        a.error = "missing register";
        return false;
    }
    if (i < s.size() && s[i] == '[') {
        // c[a0.x + n] or cN[a0.x]
        const size_t close = s.find(']', i);
        if (close == std::string::npos) {
            a.error = "unclosed '['";
            return false;
        }
        // Only the component and the offset are taken from the brackets. c5[a0.x + 3] ends with
        // index 8, relative set and relComponent 0; without a dot the component is x.
        std::string inner = s.substr(i + 1, close - i - 1);
        op->relative = true;
        const size_t dot = inner.find('.');
        op->relComponent = dot != std::string::npos ? uint32_t(std::max(0, Component(inner[dot + 1]))) : 0;
        const size_t plus = inner.find('+');
        if (plus != std::string::npos)
            op->index += uint32_t(std::strtoul(Trim(inner.substr(plus + 1)).c_str(), nullptr, 10));
        i = close + 1;
    }
    // Modifier and letters may come in either order, as in r0_bx2.a or r0.a_bx2; a repeated one
    // replaces the earlier.
    while (i < s.size()) {
        if (s[i] == '_') {
            size_t end = i + 1;
            while (end < s.size() && std::isalnum(uint8_t(s[end])))
                ++end;
            const std::string mod = s.substr(i + 1, end - i - 1);
            if (mod == "bias")
                op->modifier = DX_MOD_BIAS;
            else if (mod == "bx2")
                op->modifier = DX_MOD_SIGN;
            else if (mod == "x2")
                op->modifier = DX_MOD_X2;
            else if (mod == "dz" || mod == "db")
                op->modifier = DX_MOD_DZ;
            else if (mod == "dw" || mod == "da")
                op->modifier = DX_MOD_DW;
            else {
                a.error = "unknown source modifier _" + mod;
                return false;
            }
            i = end;
        } else if (s[i] == '.') {
            size_t end = i + 1;
            while (end < s.size() && std::isalpha(uint8_t(s[end])))
                ++end;
            op->dots = s.substr(i + 1, end - i - 1);
            i = end;
        } else {
            a.error = "unexpected '" + s.substr(i) + "'";
            return false;
        }
    }
    return true;
}

// Mask bits are x = 1, y = 2, z = 4 and w = 8, counted from bit 16, so .xz gives 5; no letters
// means all four. The shift is kept as a four-bit two's complement number: -1 becomes 15.
uint32_t DstToken(const Operand &op, uint32_t saturate, int shift) {
    uint32_t mask = 0;
    for (char c : op.dots)
        mask |= 1u << Component(c);
    if (op.dots.empty())
        mask = 0xF;
    return RegToken(op.file, op.index) | mask << 16 | saturate << 20 | uint32_t(shift & 0xF) << 24;
}

uint32_t SrcToken(const Operand &op) {
    // The identity swizzle: two bits per component, holding 0, 1, 2, 3 from the low end.
    uint32_t swizzle = 0xE4;
    if (!op.dots.empty()) {
        swizzle = 0;
        for (uint32_t k = 0; k < 4; ++k) {
            // The last letter fills the missing places, so .x reads x four times and .xy becomes
            // x, y, y, y, which packs to 0x54.
            const char c = op.dots[std::min<size_t>(k, op.dots.size() - 1)];
            swizzle |= uint32_t(Component(c)) << (2 * k);
        }
    }
    uint32_t mod = op.modifier;
    if (op.complement)
        mod = DX_MOD_COMP;
    // Negation has no bit of its own but is folded into the modifier code, so the modifier has to
    // be settled before this step.
    if (op.negate) {
        if (mod == DX_MOD_NONE)
            mod = DX_MOD_NEG;
        else if (mod == DX_MOD_BIAS)
            mod = DX_MOD_BIASNEG;
        else if (mod == DX_MOD_SIGN)
            mod = DX_MOD_SIGNNEG;
        else if (mod == DX_MOD_X2)
            mod = DX_MOD_X2NEG;
    }
    return RegToken(op.file, op.index) | swizzle << 16 | mod << 24 | (op.relative ? 0x2000u : 0u);
}

// A name's place in this list is the usage number written to the token, so the order must not
// change.
const char *const s_usages[] = {"position", "blendweight", "blendindices", "normal", "psize",
                                "texcoord", "tangent", "binormal", "tessfactor", "positiont",
                                "color", "fog", "depth", "sample"};

// params holds tokens, not operands: a relative source can add two. From major 2 on their number
// goes in from bit 24, so two plain registers give 0x02000000; for version 1 that field stays 0.
void Emit(Asm &a, uint32_t opcode, const std::vector<uint32_t> &params, uint32_t control = 0, bool coissue = false) {
    uint32_t token = opcode | control << 16 | (coissue ? 0x40000000u : 0u);
    if (a.major >= 2)
        token |= uint32_t(params.size()) << 24;
    a.out.push_back(token);
    a.out.insert(a.out.end(), params.begin(), params.end());
}

// Commas inside brackets do not split. A blank part between two commas is kept and still counts as
// an operand; only a blank tail is dropped.
std::vector<std::string> SplitOperands(const std::string &text) {
    std::vector<std::string> parts;
    std::string cur;
    int depth = 0;
    for (char c : text) {
        if (c == '[')
            ++depth;
        if (c == ']')
            --depth;
        if (c == ',' && !depth) {
            parts.push_back(Trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!Trim(cur).empty())
        parts.push_back(Trim(cur));
    return parts;
}

// Translates one trimmed, non-empty statement. Tokens are appended as the last step of each path,
// so a statement that fails adds none.
bool Statement(Asm &a, std::string line) {
    bool coissue = false;
    // A leading + pairs this instruction with the one before it, which Emit records as bit 30.
    if (!line.empty() && line[0] == '+') {
        coissue = true;
        line = Trim(line.substr(1));
    }
    const size_t space = line.find_first_of(" \t");
    std::string mnemonic = space == std::string::npos ? line : line.substr(0, space);
    const std::vector<std::string> operands =
        SplitOperands(space == std::string::npos ? std::string() : line.substr(space + 1));
    if (mnemonic == "phase") {
        a.out.push_back(DX_OP_PHASE);
        return true;
    }
    if (mnemonic.rfind("dcl", 0) == 0) {
        if (operands.size() != 1) {
            a.error = "dcl takes one register";
            return false;
        }
        Operand reg;
        if (!ParseRegister(a, operands[0], &reg))
            return false;
        uint32_t usageToken = 0x80000000u;
        // Skips "dcl" and its underscore. A plain dcl leaves kind empty, and the usage token then
        // has just its top bit set.
        const std::string kind = mnemonic.size() > 4 ? mnemonic.substr(4) : std::string();
        if (kind == "2d")
            usageToken |= 2u << 27;
        else if (kind == "cube")
            usageToken |= 3u << 27;
        else if (kind == "volume")
            usageToken |= 4u << 27;
        else if (!kind.empty()) {
            bool found = false;
            for (uint32_t u = 0; u < sizeof(s_usages) / sizeof(s_usages[0]); ++u) {
                const size_t n = std::strlen(s_usages[u]);
                // A name counts only when the text ends there or a digit follows, which keeps
                // positiont from being taken for position. dcl_texcoord3 matches entry 5 with
                // number 3 and yields 0x80030005.
                if (kind.compare(0, n, s_usages[u]) == 0 &&
                    (kind.size() == n || std::isdigit(uint8_t(kind[n])))) {
                    usageToken |= u | uint32_t(std::atoi(kind.c_str() + n)) << 16;
                    found = true;
                }
            }
            if (!found) {
                a.error = "unknown usage " + kind;
                return false;
            }
        }
        Emit(a, DX_OP_DCL, {usageToken, DstToken(reg, 0, 0)});
        return true;
    }
    if (mnemonic == "def" || mnemonic == "defi" || mnemonic == "defb") {
        Operand reg;
        if (operands.empty() || !ParseRegister(a, operands[0], &reg))
            return false;
        std::vector<uint32_t> params{DstToken(reg, 0, 0)};
        const size_t values = mnemonic == "defb" ? 1 : 4;
        if (operands.size() != values + 1) {
            a.error = mnemonic + " takes " + std::to_string(values) + " values";
            return false;
        }
        for (size_t k = 1; k <= values; ++k) {
            if (mnemonic == "def") {
                const float f = std::strtof(operands[k].c_str(), nullptr);
                uint32_t bits;
                // The float's bit pattern is the token: 1.0 becomes 0x3F800000. memcpy takes the
                // bits without breaking the aliasing rules.
                std::memcpy(&bits, &f, 4);
                params.push_back(bits);
            } else {
                // Base 0 accepts decimal as well as 0x notation.
                params.push_back(uint32_t(std::strtol(operands[k].c_str(), nullptr, 0)));
            }
        }
        Emit(a, mnemonic == "def" ? DX_OP_DEF : mnemonic == "defi" ? DX_OP_DEFI : DX_OP_DEFB, params);
        return true;
    }
    // Instruction modifiers follow the name.
    uint32_t saturate = 0;
    int shift = 0;
    std::string name = mnemonic;
    // Each suffix is cut out wherever it stands, so their order in the text is free: mul_x2_sat
    // leaves mul with shift 1 and saturate 1. saturate holds two flags, 1 for _sat and 2 for _pp;
    // shift is a power of two, 3 for _x8 and -3 for _d8.
    for (const char *mod : {"_sat", "_x2", "_x4", "_x8", "_d2", "_d4", "_d8", "_pp"}) {
        for (size_t at; (at = name.find(mod)) != std::string::npos;) {
            name.erase(at, std::strlen(mod));
            const std::string m = mod + 1;
            if (m == "sat")
                saturate |= 1;
            else if (m == "pp")
                saturate |= 2;
            else if (m[0] == 'x')
                shift = m[1] == '2' ? 1 : m[1] == '4' ? 2 : 3;
            else
                shift = m[1] == '2' ? -1 : m[1] == '4' ? -2 : -3;
        }
    }
    uint32_t control = 0;
    // Both use the opcode of tex and differ only in the control value, which Emit places at bit
    // 16.
    if (name == "texldp" || name == "texldb") {
        control = name == "texldp" ? 1 : 2;
        name = "tex";
    }
    if (name == "texld")
        name = "tex";
    else if (name == "texcrd")
        name = "texcoord";
    const DxBcOpInfo *info = DxBcFindOpByName(name.c_str());
    if (!info) {
        a.error = "unknown instruction " + name;
        return false;
    }
    std::vector<uint32_t> params;
    for (size_t k = 0; k < operands.size(); ++k) {
        Operand op;
        if (!ParseRegister(a, operands[k], &op))
            return false;
        // saturate and shift travel in the destination token, which is the first operand when the
        // instruction has one.
        if (k == 0 && info->hasDst) {
            params.push_back(DstToken(op, saturate, shift));
        } else {
            params.push_back(SrcToken(op));
            // Names address register 0. Multiplying by 0x55 copies the component into all four
            // swizzle fields: w gives 3 * 0x55 = 0xFF. The token has to follow directly after the
            // operand it indexes.
            if (op.relative && a.major >= 2)
                params.push_back(RegToken(DX_BC_ADDR, 0) | op.relComponent * 0x55u << 16);
        }
    }
    Emit(a, info->op, params, control, coissue);
    return true;
}

}  // namespace

// error is written only on failure, so on success the caller's string keeps its old content.
std::vector<uint32_t> DxAsm(const std::string &text, std::string *error) {
    Asm a;
    std::string source;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Comments go before the lines are joined, since the line end is what closes them; a
        // semicolon inside one is removed with it.
        const size_t comment = line.find("//");
        if (comment != std::string::npos)
            line.erase(comment);
        // Each line gets a closing semicolon, so the search in the loop below finds one for every
        // statement.
        source += line + ";";
    }
    bool first = true;
    size_t start = 0;
    while (start < source.size()) {
        const size_t end = source.find(';', start);
        const std::string stmt = Trim(source.substr(start, end - start));
        start = end + 1;
        if (stmt.empty())
            continue;
        if (first) {
            first = false;
            // The version is six characters with one digit at each of two fixed places: ps_2_0
            // yields 0xFFFF0200, vs_1_1 yields 0xFFFE0101.
            if (stmt.size() != 6 || (stmt.rfind("vs_", 0) != 0 && stmt.rfind("ps_", 0) != 0)) {
                a.error = "missing version";
                break;
            }
            a.pixel = stmt[0] == 'p';
            a.major = uint32_t(stmt[3] - '0');
            a.minor = uint32_t(stmt[5] - '0');
            a.out.push_back((a.pixel ? 0xFFFF0000u : 0xFFFE0000u) | a.major << 8 | a.minor);
            continue;
        }
        if (!Statement(a, stmt)) {
            // Adding the statement also makes error non-empty when a failure gave no reason; the
            // check after the loop depends on that.
            a.error += " in '" + stmt + "'";
            break;
        }
    }
    if (!a.error.empty()) {
        if (error)
            *error = a.error;
        return {};
    }
    a.out.push_back(DX_OP_END);
    return a.out;
}
