// Shader translation: the time per shader to validate its tokens, build the
// program form and write GLSL, for generated vertex shaders and pixel
// programs; the generator alone; a cache hit for a generated key; and,
// apart, creating the shader on the GL back-end (llvmpipe when headless),
// which adds the GL compile.
#include "engine/gr/dx9/dx9bc.h"
#include "engine/gr/dx9/dx9shadercache.h"
#include "engine/gr/dx9/dx9shadergen.h"
#include "engine/gr/dx9/gl/dxgl.h"
#include "engine/gr/dx9/record/dxrec.h"
#include "engine/gr/dx9/testsupport/dxasm.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Times the stages a shader passes through, each apart from the others. Program supplies token
// streams by index, and the translate and GL benchmarks run over the same four indices, so their
// results can be set side by side. Generation and cache lookup use one fixed key, the lookup on a
// recording device that needs no GL. Inputs are made before the timed loops, and shaders made on
// the GL are released within them.
constexpr uint32_t FVF_LIT = D3DFVF_XYZ | D3DFVF_NORMAL | 2 << D3DFVF_TEXCOUNT_SHIFT;
// One word for each of the four textures; it is passed along with the count 4, so the array and
// that count must change together.
const uint32_t TEXGEN[4] = {0, 0x2438, 0x8001, 0x3B};

// Indices 0 and 1 give vertex shaders, 2 and above pixel programs. BM_ShaderGlCreate splits at 2
// to choose the create call, and NAMES follows the same order, so a new case has to be fitted into
// all three and into the DenseRange limits. The generated constants are dropped, as only the
// tokens are translated.
std::vector<uint32_t> Program(int which) {
    std::vector<uint32_t> tokens, constants;
    switch (which) {
    case 0:  // one directional and one point light, fog
        VsGenerate(&tokens, &constants, 0x109, FVF_LIT, 0, nullptr, 0);
        return tokens;
    case 1:  // three lights, haze, four texture words
        VsGenerate(&tokens, &constants, 0x152 | 0x40, FVF_LIT, 4, TEXGEN, 0);
        return tokens;
    case 2:
        return DxAsm("ps_1_4; texld r0, t0; texcrd r1.rgb, t1; phase; texld r1, r1; mul_x2 r0, r0, r1;"
                     "mad_sat r0, r0, v0, c0");
    default:
        return DxAsm("ps_2_0; dcl t0; dcl t1; dcl v0; dcl_2d s0; dcl_2d s1; texld r0, t0, s0; texld r1, t1, s1;"
                     "dp3_sat r2, r0, c0; mad r0, r1, r2, v0; nrm r3, r0; lrp oC0, c1.x, r3, r0");
    }
}

const char *const NAMES[] = {"lit vs", "haze+texgen vs", "ps_1_4", "ps_2_0"};

void BM_ShaderTranslate(benchmark::State &state) {
    const std::vector<uint32_t> tokens = Program(int(state.range(0)));
    size_t chars = 0;
    for (auto _ : state) {
        // A new program each pass, so parsing never starts from the results of the last one.
        DxBcProgram program;
        if (!DxBcParse(tokens.data(), tokens.size(), &program, nullptr)) {
            state.SkipWithError("program refused");
            return;
        }
        std::string glsl = DxBcToGlsl(program);
        // The tokens are the same each pass, so the length kept from the last one stands for all.
        chars = glsl.size();
        benchmark::DoNotOptimize(glsl.data());
    }
    // Counted in 32-bit words, not bytes.
    state.counters["tokens"] = double(tokens.size());
    state.counters["glsl_chars"] = double(chars);
    state.SetLabel(NAMES[state.range(0)]);
}
BENCHMARK(BM_ShaderTranslate)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_ShaderGenerate(benchmark::State &state) {
    std::vector<uint32_t> tokens, constants;
    for (auto _ : state) {
        VsGenerate(&tokens, &constants, 0x152 | 0x40, FVF_LIT, 4, TEXGEN, 0);
        // Keeps the compiler from dropping work whose result is otherwise unread.
        benchmark::DoNotOptimize(tokens.data());
    }
}
BENCHMARK(BM_ShaderGenerate)->Unit(benchmark::kMicrosecond);

// A device of the recording back-end: the cache's lookups without a GL.
struct RecDevice {
    // Member initialisers run before the constructor body, so the system is already there when the
    // body asks it for a device.
    IDxSystem *system = DxRecCreateSystem();
    IDxDevice *device = nullptr;
    RecDevice() {
        D3DPRESENT_PARAMETERS pp = {};
        pp.BackBufferWidth = pp.BackBufferHeight = 16;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.Windowed = 1;
        system->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device);
    }
    // Released in the reverse of the order they were made.
    ~RecDevice() {
        DxSafeRelease(device);
        DxSafeRelease(system);
    }
};

void BM_ShaderCacheHit(benchmark::State &state) {
    DxRecReset();
    RecDevice rec;
    ShaderCache *cache = ShaderCacheCreate(rec.device);
    const std::vector<uint32_t> *constants = nullptr;
    // Fills the cache before timing. The arguments must stay identical to those in the loop, since
    // together they form the key; a difference in one would put a shader creation inside the first
    // timed pass.
    ShaderCacheGetVertexShader(cache, &constants, 0xFFFFFFFF, 0x152 | 0x40, FVF_LIT, 4, TEXGEN, 0);
    for (auto _ : state) {
        IDxVertexShader *vs = ShaderCacheGetVertexShader(cache, &constants, 0xFFFFFFFF, 0x152 | 0x40, FVF_LIT, 4,
                                                         TEXGEN, 0);
        benchmark::DoNotOptimize(vs);
    }
    // The cache was made on rec.device, so it is destroyed here, before the destructor of rec
    // releases that device at the end of the function.
    ShaderCacheDestroy(cache);
    DxRecClearLog();
}
BENCHMARK(BM_ShaderCacheHit)->Unit(benchmark::kNanosecond);

// Creating the shader on the GL: validation, translation and the GL compile.
void BM_ShaderGlCreate(benchmark::State &state) {
    IDxSystem *system = DxGlCreateSystem();
    if (!system) {
        state.SkipWithError("no OpenGL 3.3 context");
        return;
    }
    // Nothing is drawn, so a 16x16 back buffer is enough.
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = pp.BackBufferHeight = 16;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.Windowed = 1;
    IDxDevice *device = nullptr;
    system->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device);
    const int which = int(state.range(0));
    const std::vector<uint32_t> tokens = Program(which);
    for (auto _ : state) {
        // Program returns vertex shader tokens below 2 and pixel shader tokens from 2 on, and each
        // kind has its own create call.
        if (which < 2) {
            IDxVertexShader *vs = nullptr;
            device->CreateVertexShader(tokens.data(), tokens.size(), &vs);
            // Released in every pass, so shaders do not pile up over the run; the release is part
            // of the time.
            DxSafeRelease(vs);
        } else {
            IDxPixelShader *ps = nullptr;
            device->CreatePixelShader(tokens.data(), tokens.size(), &ps);
            DxSafeRelease(ps);
        }
    }
    state.SetLabel(NAMES[which]);
    DxSafeRelease(device);
    DxSafeRelease(system);
}
BENCHMARK(BM_ShaderGlCreate)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
