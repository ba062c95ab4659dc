/*
 * Checks the shader token parser, the interpreter and the GLSL translator against programs written
 * as assembly text. Asm turns the text into tokens, DxBcParse accepts or refuses them, and
 * accepted programs are run with small constant files and inputs whose results were worked out by
 * hand. Tables of cases drive most tests, while one test mutates valid streams at random and puts
 * the survivors through both back ends. The interpreter and translator are called here only after
 * a successful parse, since they work on the program that DxBcParse fills in.
 */
#include "engine/gr/dx9/dx9bc.h"

#include "engine/gr/dx9/testsupport/dxasm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// A typo in a test's assembly is reported as a failure here, together with its text. Otherwise a
// row that expects a refusal could pass for the wrong reason.
std::vector<uint32_t> Asm(const std::string &text) {
    std::string error;
    std::vector<uint32_t> tokens = DxAsm(text, &error);
    EXPECT_TRUE(error.empty()) << error << " in " << text;
    return tokens;
}

// For tests that need only the verdict; the parsed program is thrown away.
bool Parses(const std::vector<uint32_t> &tokens, std::string *error = nullptr) {
    DxBcProgram program;
    return DxBcParse(tokens.data(), tokens.size(), &program, error);
}

// Ends each copy with a semicolon, so the result can be followed directly by another statement:
// two copies of "tex t0" give "tex t0;tex t0;".
std::string Repeat(const std::string &line, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += line + ";";
    return s;
}

TEST(DxBcParse, EachVersionTakesItsOwnProgramsAndRefusesOthers) {
    // Accepted rows stand beside near neighbours that break one rule, so a refusal can be traced
    // to that rule. The same text may change verdict with the version: mov to a0.x passes in
    // vs_1_1 and fails in vs_2_0, where mova takes its place.
    const struct {
        const char *text;
        bool ok;
    } cases[] = {
        {"vs_1_1; dcl_position v0; m4x4 oPos, v0, c0; mov oD0, c4; mov oT7.xy, v0; mov oFog, c5.x", true},
        {"vs_1_1; dcl_position v0; mov a0.x, c0.x; mov oPos, c[a0.x + 3]", true},
        {"vs_1_1; dcl_position v0; mov oPos, r12", false},           // temporary out of range
        {"vs_1_1; dcl_position v0; mov oPos, c256", false},          // constant out of range
        {"vs_1_1; dcl_position v0; mov oPos, v1", false},            // undeclared input
        {"vs_1_1; dcl_position v0; mov oT8, v0", false},             // texture output out of range
        {"vs_1_1; dcl_position v0; mov oD2, v0", false},
        {"vs_1_1; dcl_position v0; mov_sat oPos, v0", false},        // no saturation in vertex programs
        {"vs_1_1; dcl_position v0; mov oPos, v0_bx2", false},        // pixel modifier
        {"vs_1_1; dcl_position v0; mova a0.x, v0.x", false},         // 2.0 instruction
        {"vs_1_1; dcl_position v0; add a0.x, v0, v0", false},        // address written by add
        {"vs_1_1; dcl_position v0; texkill r0", false},              // pixel instruction
        {"vs_2_0; dcl_position v0; mova a0.x, v0.x; nrm r0, v0; mov oPos, c[a0.x + 1]", true},
        {"vs_2_0; dcl_position v0; mov a0.x, v0.x", false},
        {"ps_1_1; tex t0; mov r0, t0", true},
        {"ps_1_1; tex t0; mul_x2 r0.rgb, t0, v0; +mov r0.a, v0_bias", true},
        {"ps_1_1; mov r0.xy, v0", false},                            // mask
        {"ps_1_1; mov r2, v0", false},                               // temporary out of range
        {"ps_1_1; mov r0, c8", false},                               // constant out of range
        {"ps_1_1; dp4 r0, v0, v1", false},                           // 1.2 instruction
        {"ps_1_1; mov r0, v0_x2", false},                            // 1.4 modifier
        {"ps_1_1; mov_x8 r0, v0", false},                            // 1.4 shift
        {"ps_1_2; dp4 r0, v0, v1; cmp r0, r0, v0, v1", true},
        {"ps_1_4; texld r0, t0; texcrd r1.rgb, t1; phase; texld r2, r1; mul r0, r0, r2", true},
        {"ps_1_4; texld r2, r1; phase; mov r0, r2", false},          // dependent read in the first phase
        {"ps_1_4; mov r0, v0; phase; mov r0, r0", false},            // colour read in the first phase
        {"ps_1_4; texld r2, t1; mov r0, v0", true},                  // without the marker: the second phase
        {"ps_1_4; mov r0, c0; phase; phase", false},
        {"ps_2_0; dcl t0; dcl_2d s0; texld r0, t0, s0; mov oC0, r0", true},
        {"ps_2_0; dcl t0; texld r0, t0, s0; mov oC0, r0", false},     // undeclared sampler
        {"ps_2_0; dcl_2d s0; texld r0, t0, s0; mov oC0, r0", false},  // undeclared coordinate
        {"ps_2_0; dcl v0; mov_x2 oC0, v0", false},                   // shifts end with 1.4
        {"ps_2_0; dcl v0; mov oC0, v0_bias", false},
        {"ps_2_0; dcl v0; mov oC0, r12", false},
        {"ps_2_0; dcl v0; texbem r0, v0", false},                    // not in 2.0
    };
    for (const auto &c : cases) {
        // Declared inside the loop so that a message from one case cannot show up in the next.
        std::string error;
        EXPECT_EQ(Parses(Asm(c.text), &error), c.ok) << c.text << ": " << error;
    }
}

// Tests sit on both sides of a limit where they can, because an off-by-one in the counter shows
// only there.
TEST(DxBcParse, InstructionCountsPerVersion) {
    const std::string vs = "vs_1_1; dcl_position v0;";
    EXPECT_TRUE(Parses(Asm(vs + Repeat("mov r0, v0", 128))));
    EXPECT_FALSE(Parses(Asm(vs + Repeat("mov r0, v0", 129))));
    // Matrix instructions take a slot per row.
    EXPECT_FALSE(Parses(Asm(vs + Repeat("m4x4 r0, v0, c0", 32) + "mov r0, v0")));
    // 32 matrices of four rows fill the 128 slots exactly; the single mov added in the check above
    // makes 129.
    EXPECT_TRUE(Parses(Asm(vs + Repeat("m4x4 r0, v0, c0", 32))));
    // Twelve instructions pass here although nine movs alone fail below, because ps_1_1 counts
    // four texture and eight arithmetic instructions separately.
    EXPECT_TRUE(Parses(Asm("ps_1_1;" + Repeat("tex t0", 4) + Repeat("mov r0, v0", 8))));
    EXPECT_FALSE(Parses(Asm("ps_1_1;" + Repeat("mov r0, v0", 9))));
    EXPECT_FALSE(Parses(Asm("ps_1_1;" + Repeat("tex t0", 5))));
    // ps_1_4 counts each phase apart.
    EXPECT_TRUE(Parses(Asm("ps_1_4;" + Repeat("mov r0, c0", 8) + "phase;" + Repeat("mov r0, c0", 8))));
    EXPECT_FALSE(Parses(Asm("ps_2_0; dcl v0;" + Repeat("mov r0, v0", 65))));
}

// Starts from one stream that parses and damages it in a different way per case, so the damage is
// what causes the refusal. A few short streams are written out by hand as well.
TEST(DxBcParse, DamagedStreamsAreRefusedWithoutReadingPastThem) {
    const std::vector<uint32_t> good = Asm("vs_2_0; dcl_position v0; mad oPos, v0, c0, c1");
    ASSERT_TRUE(Parses(good));
    struct Case {
        const char *name;
        std::vector<uint32_t> tokens;
    };
    std::vector<uint32_t> noEnd(good.begin(), good.end() - 1);
    // Drops the end token and the last two sources, leaving mad with its destination and only one
    // source.
    std::vector<uint32_t> cut(good.begin(), good.end() - 3);
    std::vector<uint32_t> badLength = good;
    // Word 0 is the version and words 1 to 3 are the dcl, which puts mad at index 4. Bits 24 to 27
    // hold its operand count, and four operands really follow. Changing the assembly in good moves
    // this index.
    badLength[4] = (badLength[4] & 0xF0FFFFFFu) | 2u << 24;  // mad says two operands
    std::vector<uint32_t> comment = good;
    // The low half marks a comment and the bits above it give the length, 0x10 words. Only the end
    // token comes after it, so skipping the comment by its stated length would leave the stream.
    comment.insert(comment.end() - 1, 0x0010FFFEu);  // sixteen words, none follow
    const Case cases[] = {
        {"empty", {}},
        {"unknown version", {0xFFFE0300u, 0xFFFF}},
        {"pixel 3.0", {0xFFFF0300u, 0xFFFF}},
        {"no end", noEnd},
        {"cut inside an instruction", cut},
        {"length mismatch", badLength},
        {"comment past the end", comment},
        {"unknown opcode", {0xFFFE0101u, 0x00000063u, 0xFFFF}},
        {"parameter in place of an instruction", {0xFFFE0101u, 0x80000000u, 0xFFFF}},
    };
    for (const Case &c : cases) {
        std::vector<uint32_t> exact = c.tokens;  // ASan sees any read past the copy
        std::string error;
        DxBcProgram program;
        // The empty case passes a null pointer with size zero, so the parser has to check the size
        // before it reads the version word.
        EXPECT_FALSE(DxBcParse(exact.empty() ? nullptr : exact.data(), exact.size(), &program, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

DxBcVec V(float x, float y, float z, float w) {
    return DxBcVec{{x, y, z, w}};
}

// The interpreter against definitions worked out by hand.
TEST(DxBcRun, OperationsFollowTheirDefinitions) {
    // Operands come from the constants in f below: c0 is (0.5, -2, 4, 1), c1 is (0.25, 0.5, 0,
    // -1), c2 feeds lit, c3.x is 1.5, and c4 and c5 are unit rows. For mad, x is 0.5 * 0.25 + 0.25
    // = 0.375. For lit, z is 0.5 to the power 3, or 0.125.
    const struct {
        const char *body;
        DxBcVec expect;
    } cases[] = {
        {"mov r1, c0", V(0.5f, -2, 4, 1)},
        {"add r1, c0, c1", V(0.75f, -1.5f, 4, 0)},
        {"mad r1, c0, c1, c1", V(0.375f, -0.5f, 0, -2)},
        {"rcp r1, c0.z", V(0.25f, 0.25f, 0.25f, 0.25f)},
        {"rsq r1, c0.z", V(0.5f, 0.5f, 0.5f, 0.5f)},
        {"dp3 r1, c0, c0", V(20.25f, 20.25f, 20.25f, 20.25f)},
        {"dp4 r1, c0, c1", V(-1.875f, -1.875f, -1.875f, -1.875f)},
        {"slt r1, c0, c1", V(0, 1, 0, 0)},
        {"sge r1, c0, c1", V(1, 0, 1, 1)},
        {"min r1, c0, c1", V(0.25f, -2, 0, -1)},
        {"exp r1, c0.z", V(16, 16, 16, 16)},
        {"log r1, c0.y", V(1, 1, 1, 1)},
        {"lit r1, c2", V(1, 0.5f, 0.125f, 1)},
        {"dst r1, c0, c1", V(1, -1, 4, -1)},
        {"frc r1, c1", V(0.25f, 0.5f, 0, 0)},
        {"expp r1, c3.x", V(2, 0.5f, std::exp2(1.5f), 1)},
        {"m3x2 r1, c0, c4", V(0.5f, -2, 0, 0)},
        {"mov a0.x, c0.x; mov r1, c[a0.x + 4]", V(1, 0, 0, 0)},       // 0.5 floors to 0
        {"mov a0.x, c3.x; mov r1, c[a0.x + 4]", V(0, 1, 0, 0)},       // 1.5 floors to 1
        {"mov a0.x, c0.y; mov r1, c[a0.x + 1]", V(0, 0, 0, 0)},       // outside the file reads 0
    };
    for (const auto &c : cases) {
        // The result goes out through oT0, which carries values outside 0..1 unchanged, such as
        // the 20.25 of dp3. A colour output would not suit these rows.
        const std::string text = std::string("vs_1_1; dcl_position v0; ") + c.body + "; mov oT0, r1; mov oPos, v0";
        DxBcProgram p;
        std::string error;
        const std::vector<uint32_t> tokens = Asm(text);
        // ASSERT leaves the whole test, because a refused program must not reach the interpreter.
        ASSERT_TRUE(DxBcParse(tokens.data(), tokens.size(), &p, &error)) << error;
        // Six entries, matching the count in k. The last row of the table relies on that bound:
        // c0.y is -2, so c[a0.x + 1] asks for index -1 and has to read zeros.
        const DxBcVec f[6] = {V(0.5f, -2, 4, 1), V(0.25f, 0.5f, 0, -1), V(0.5f, 0.5f, 0, 3), V(1.5f, 0, 0, 0),
                              V(1, 0, 0, 0), V(0, 1, 0, 0)};
        DxBcConstants k = {f, 6, nullptr, 0, nullptr, 0};
        DxBcVertexIo io = {};
        DxBcRunVertex(p, k, &io);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(io.texCoord[0].v[i], c.expect.v[i]) << c.body << " component " << i;
    }
}

// A checkerboard with cells half a unit wide in x, a fixed y, and the sampler number in z. At
// (0.75, 0.25) the cell indices are 1 and 0, their sum is odd and x is 1. Sampler 3 gives z =
// 0.375, which shows that the right sampler was asked.
DxBcVec Checker(void *, uint32_t sampler, const DxBcVec &c) {
    const float on = (int(std::floor(c.v[0] * 2)) + int(std::floor(c.v[1] * 2))) & 1 ? 1.0f : 0.0f;
    return V(on, 0.5f, float(sampler) / 8, 1);
}

TEST(DxBcRun, PixelModifiersShiftsAndTextures) {
    // Expected values are final colours held to 0..1: v0_bias turns z = 0 into -0.5, which comes
    // out as 0. The cnd row picks per component, v1 where v0 is above 0.5 and c0 elsewhere. Since
    // v0.x is exactly 0.5 it takes c0.x = 0, while v0.y = 0.75 takes v1.y = 0.25.
    const struct {
        const char *text;
        DxBcVec expect;
        bool killed;
    } cases[] = {
        {"ps_1_1; mov r0, v0_bias", V(0, 0.25f, 0, 0.5f), false},
        {"ps_1_1; mov r0, v0_bx2", V(0, 0.5f, 0, 1), false},
        {"ps_1_1; mov r0, 1-v0", V(0.5f, 0.25f, 1, 0), false},
        {"ps_1_1; mov_x2 r0, v0", V(1, 1, 0, 1), false},
        {"ps_1_1; mov_d2 r0, v0", V(0.25f, 0.375f, 0, 0.5f), false},
        {"ps_1_1; cnd r0, v0, v1, c0", V(0, 0.25f, 1, 0.25f), false},
        {"ps_1_1; tex t1; mov r0, t1", V(1, 0.5f, 0.125f, 1), false},
        {"ps_1_1; texcoord t1; mov r0, t1", V(0.75f, 0.25f, 1, 1), false},
        {"ps_1_1; texkill t2; mov r0, v0", V(0.5f, 0.75f, 0, 1), true},
        {"ps_1_4; texcrd r1.rgb, t1; texld r0, t1", V(1, 0.5f, 0, 1), false},
        {"ps_2_0; dcl v0; dcl t1; dcl_2d s3; texld r0, t1, s3; add oC0, r0, v0", V(1, 1, 0.375f, 1), false},
    };
    for (const auto &c : cases) {
        DxBcProgram p;
        std::string error;
        const std::vector<uint32_t> tokens = Asm(c.text);
        ASSERT_TRUE(DxBcParse(tokens.data(), tokens.size(), &p, &error)) << c.text << ": " << error;
        const DxBcVec f[1] = {V(0, 0, 1, 0)};
        DxBcConstants k = {f, 1, nullptr, 0, nullptr, 0};
        DxBcPixelIo io = {};
        // The inputs are picked for their edges. color[0] has a component at exactly 0.5,
        // texCoord[1].z is 1.5 so that texcoord has something to clamp, and texCoord[2].z is the
        // one negative value that makes texkill fire.
        io.color[0] = V(0.5f, 0.75f, 0, 1);
        io.color[1] = V(0.25f, 0.25f, 0.25f, 0.25f);
        io.texCoord[1] = V(0.75f, 0.25f, 1.5f, 1);
        io.texCoord[2] = V(0.5f, 0.5f, -0.1f, 1);
        DxBcRunPixel(p, k, Checker, nullptr, &io);
        EXPECT_EQ(io.killed, c.killed) << c.text;
        // The colour is compared for the killed pixel too, so texkill has to set the flag without
        // stopping the instructions after it.
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(io.output.v[i], c.expect.v[i]) << c.text << " component " << i;
    }
}

// Random and mutated token streams: never a crash, and whatever passes
// runs and translates.
TEST(DxBcParse, RandomStreamsNeverEndTheProcess) {
    // A fixed seed, and a generator whose sequence the C++ standard defines, make a failing round
    // come back on the next run.
    std::mt19937 rng(12345);
    const std::vector<std::vector<uint32_t>> seeds = {
        Asm("vs_1_1; dcl_position v0; dcl_normal v2; m4x4 oPos, v0, c0; dp3 r0, v2, c4; mov oD0, r0"),
        Asm("ps_1_4; texld r0, t0; phase; texld r1, r0; mul r0, r0, r1"),
        Asm("ps_2_0; dcl t0; dcl_2d s0; texld r0, t0, s0; mov oC0, r0"),
    };
    uint32_t accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        // Takes the seeds in turn and edits a copy, so damage does not pile up from round to
        // round.
        std::vector<uint32_t> t = seeds[size_t(round) % seeds.size()];
        const int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // The modulo needs a non-empty stream. That holds through all the edits, because the
            // truncation below keeps at least one word.
            const size_t at = rng() % t.size();
            switch (rng() % 4) {
            case 0:
                // Flips a single bit, which leaves most of a token intact and so has a better
                // chance of passing the parser than a random word.
                t[at] ^= 1u << (rng() % 32);
                break;
            case 1:
                t[at] = rng();
                break;
            case 2:
                // Cuts the stream after this word; when it is already the last one, nothing
                // changes.
                t.resize(at + 1);
                break;
            default:
                // Pushes the later words back by one, so operands can land where an opcode was
                // expected and the reverse.
                t.insert(t.begin() + long(at), rng());
                break;
            }
        }
        DxBcProgram p;
        if (!DxBcParse(t.data(), t.size(), &p, nullptr))
            continue;
        ++accepted;
        EXPECT_FALSE(DxBcToGlsl(p).empty());
        // No constants at all: a null pointer with count zero, so constant reads must be settled
        // by the count before the pointer is used.
        DxBcConstants k = {nullptr, 0, nullptr, 0, nullptr, 0};
        if (p.pixel) {
            DxBcPixelIo io = {};
            DxBcRunPixel(p, k, Checker, nullptr, &io);
        } else {
            DxBcVertexIo io = {};
            DxBcRunVertex(p, k, &io);
        }
    }
    // Without this the test would still pass if the parser refused every stream, and the
    // interpreter and translator would never have been exercised.
    EXPECT_GT(accepted, 0u);
}

// An address register loaded from a value no integer holds (huge, infinite
// or NaN) reads zeros, like any index past the constant file; values in
// range still index.
TEST(DxBcRun, AddressFromAnOutOfRangeValueReadsZeros) {
    const float nan = std::nanf("");
    // 3e9 and -3e9 lie outside the 32-bit integer range, which ends near 2.147e9. c0.w is zero so
    // that rcp can make an infinity from it. The entries from c1 up are all non-zero, so a wrong
    // index that lands on one of them cannot pass for a zero read.
    const DxBcVec f[4] = {V(3e9f, -3e9f, nan, 0), V(1, 2, 3, 4), V(5, 6, 7, 8), V(9, 10, 11, 12)};
    const DxBcConstants k = {f, 4, nullptr, 0, nullptr, 0};
    const struct {
        const char *load;
        DxBcVec expect;
    } cases[] = {
        {"vs_1_1; dcl_position v0; mov a0.x, c0.x", V(0, 0, 0, 0)},
        {"vs_1_1; dcl_position v0; mov a0.x, c0.y", V(0, 0, 0, 0)},
        {"vs_1_1; dcl_position v0; mov a0.x, c0.z", V(0, 0, 0, 0)},
        {"vs_2_0; dcl_position v0; mova a0.x, c0.x", V(0, 0, 0, 0)},
        {"vs_2_0; dcl_position v0; mova a0.x, c0.z", V(0, 0, 0, 0)},
        {"vs_2_0; dcl_position v0; rcp r0.x, c0.w; mova a0.x, r0.x", V(0, 0, 0, 0)},   // +infinity
        {"vs_2_0; dcl_position v0; rcp r0.x, -c0.w; mova a0.x, r0.x", V(0, 0, 0, 0)},  // -infinity
        {"vs_2_0; dcl_position v0; mova a0.x, c1.y", V(9, 10, 11, 12)},
    };
    for (const auto &c : cases) {
        // The offset of 1 is added to the loaded address: c1.y is 2, so the in-range row reads c3,
        // which is (9, 10, 11, 12).
        const std::string text = std::string(c.load) + "; mov r1, c[a0.x + 1]; mov oT0, r1; mov oPos, v0";
        DxBcProgram p;
        std::string error;
        const std::vector<uint32_t> tokens = Asm(text);
        ASSERT_TRUE(DxBcParse(tokens.data(), tokens.size(), &p, &error)) << error;
        DxBcVertexIo io = {};
        DxBcRunVertex(p, k, &io);
        // Exact comparison is fine here, since the expected values are zeros and small whole
        // numbers that are only copied.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(io.texCoord[0].v[i], c.expect.v[i]) << c.load << " component " << i;
    }
}

}  // namespace
