// Fuzz target over shader token streams: the input's words go to the
// validator; a program it accepts is run by the interpreter and translated
// to GLSL.
#include <cstring>
#include <vector>

#include "engine/gr/dx9/dx9bc.h"
#include "engine/gr/dx9/testsupport/dxasm.h"
#include "fuzz/fuzzseed.h"

namespace {

// Echoes the coordinate and sampler number back, so texture instructions get a repeatable result
// without any texture being bound.
DxBcVec Sample(void *, uint32_t sampler, const DxBcVec &coord) {
    return DxBcVec{{coord.v[0], coord.v[1], float(sampler), 1.0f}};
}

}  // namespace

// Assembles each program and stores its tokens as raw host-order bytes, the same layout
// LLVMFuzzerTestOneInput copies back into words.
void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    const char *const programs[] = {
        ("vs_1_1; dcl_position v0; dcl_normal v2; m4x4 oPos, v0, c0; mov a0.x, c4.x; dp3 r0, v2, c[a0.x + 5];"
         "lit r1, r0; mov oD0, r1; mov oT0.xy, v0"),
        "vs_2_0; dcl_position v0; mova a0.x, c0.x; nrm r0, v0; sincos r1.xy, r0.x, c1, c2; mov oPos, c[a0.x + 3]",
        "ps_1_1; tex t0; texcoord t1; mul_x2 r0.rgb, t0, v0_bx2; +mov r0.a, 1-t1",
        "ps_1_4; texld r0, t0; texcrd r1.rgb, t1_dz; phase; texld r1, r1; cmp r0, r0, r1, c0",
        "ps_2_0; dcl t0; dcl v0; dcl_2d s0; texldp r0, t0, s0; dp2add r1, r0, v0, c1; texkill r1; mov oC0, r1",
        // An address from no integer: rcp of the constants' zero is infinite.
        "vs_2_0; dcl_position v0; rcp r0.x, c0.w; mova a0.x, r0.x; mov oPos, c[a0.x + 3]",
    };
    for (const char *text : programs) {
        const std::vector<uint32_t> tokens = DxAsm(text);
        FuzzInput input(tokens.size() * 4);
        std::memcpy(input.data(), tokens.data(), input.size());
        seeds->push_back(input);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Whole words only: seven input bytes give one token and the last three are dropped. The copy
    // also gives the parser aligned words.
    std::vector<uint32_t> tokens(size / 4);
    // An empty vector may hand memcpy a null pointer, which is undefined even for zero bytes.
    if (!tokens.empty())
        std::memcpy(tokens.data(), data, tokens.size() * 4);
    DxBcProgram program;
    if (!DxBcParse(tokens.data(), tokens.size(), &program, nullptr))
        return 0;
    (void)DxBcToGlsl(program);
    // Sized to match the count of 256 passed below. The components mix a fraction, a negative, a
    // value above one and a zero, so division and sign cases come up.
    std::vector<DxBcVec> constants(256, DxBcVec{{0.5f, -1.0f, 2.0f, 0.0f}});
    const DxBcConstants k = {constants.data(), 256, nullptr, 0, nullptr, 0};
    if (program.pixel) {
        DxBcPixelIo io = {};
        DxBcRunPixel(program, k, Sample, nullptr, &io);
    } else {
        DxBcVertexIo io = {};
        DxBcRunVertex(program, k, &io);
    }
    return 0;
}
