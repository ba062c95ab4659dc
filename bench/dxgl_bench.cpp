// The device layer on OpenGL (llvmpipe when headless): draw calls and state
// changes per second through the layer beside the same GL calls made
// directly in the same run; the generated stage program for a new stage set
// and for one already made; and a 1024x1024 DXT5 texture file decoded and
// uploaded level by level into a device texture.
#include "engine/gr/dx9/gl/dxgl.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/img/imgcodec.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Times work sent through the IDxDevice layer against hand-written GL that draws the same four
// vertices. Each benchmark builds its own Device and is skipped when that has no device; the
// Direct object of the GL runs borrows the context the Device made, so it is built after it. The
// draw benchmarks loop over one strip and report through Finish. FileToDevice instead builds a
// texture file once, then repeats decode, texture creation and level upload, waiting for the GL in
// each pass.
constexpr uint32_t SIZE = 64;

// The layout is a contract with two readers: the FVF set in Device and the attribute offsets in
// Direct::Draw. Four floats fill bytes 0 to 15, color is at 16, u and v are at 20 and 24, and the
// stride is 28. A field moved here must be moved in both.
struct Vertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};

// Ordered as a triangle strip: four vertices give two triangles, hence the primitive count 2 in
// the layer's calls and the vertex count 4 in glDrawArrays.
const Vertex QUAD[4] = {{0, 0, 0, 1, 0xFF204080, 0, 0},
                        {16, 0, 0, 1, 0xFF204080, 1, 0},
                        {0, 16, 0, 1, 0xFF204080, 0, 1},
                        {16, 16, 0, 1, 0xFF204080, 1, 1}};

// A GL device with a 64x64 back buffer, or null (the benchmark is skipped).
struct Device {
    IDxSystem *system = nullptr;
    IDxDevice *device = nullptr;
    Device() {
        system = DxGlCreateSystem();
        // Returning here leaves device null, which is the one thing the benchmarks test before
        // they start.
        if (!system)
            return;
        D3DPRESENT_PARAMETERS pp = {};
        pp.BackBufferWidth = pp.BackBufferHeight = SIZE;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.Windowed = 1;
        pp.EnableAutoDepthStencil = 1;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        if (DxFailed(system->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                                          &device)))
            device = nullptr;
        if (device) {
            // Describes Vertex to the layer: transformed position, diffuse colour and one texture
            // coordinate set, the 1 being shifted into the count field of the FVF.
            device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | (1u << D3DFVF_TEXCOUNT_SHIFT));
            // Stage 0 passes the vertex colour through unchanged, so the result matches the
            // fragment shader in Direct, which also only copies its colour.
            device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        }
    }
    // The device goes before the system that created it.
    ~Device() {
        DxSafeRelease(device);
        DxSafeRelease(system);
    }
};

// The same drawing made on the GL directly: one program, one buffer.
struct Direct {
    GLuint program = 0, vao = 0, vbo = 0, fbo = 0, colour = 0;
    // Every call here needs a current GL context, so a Device must exist first and must outlive
    // this object, whose destructor calls the GL as well.
    Direct() {
        // Turns pixel positions into clip space. With a 64 pixel target, x = 0 gives 0.5 / 64 * 2
        // - 1 = -0.984 and x = 16 gives -0.484. The half pixel accounts for Direct3D 9 placing
        // pixel centres on whole numbers, and y is negated because pixel rows count downwards
        // while clip space points up.
        const char *vs = "#version 330 core\n"
                         "layout(location = 0) in vec4 position;\nlayout(location = 1) in vec4 colorIn;\n"
                         "out vec4 color;\nuniform vec2 targetSize;\n"
                         "void main() {\n    vec2 ndc = (position.xy + 0.5) / targetSize * 2.0 - 1.0;\n"
                         "    gl_Position = vec4(ndc.x, -ndc.y, 0.0, 1.0);\n    color = colorIn;\n}\n";
        const char *fs = "#version 330 core\nin vec4 color;\nout vec4 fragColor;\n"
                         "void main() { fragColor = color; }\n";
        GLuint v = glCreateShader(GL_VERTEX_SHADER), f = glCreateShader(GL_FRAGMENT_SHADER);
        glShaderSource(v, 1, &vs, nullptr);
        glCompileShader(v);
        glShaderSource(f, 1, &fs, nullptr);
        glCompileShader(f);
        program = glCreateProgram();
        glAttachShader(program, v);
        glAttachShader(program, f);
        glLinkProgram(program);
        // A shader attached to a program is only marked for deletion here; the GL frees it once
        // the program goes, so the destructor has just the program to delete.
        glDeleteShader(v);
        glDeleteShader(f);
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vbo);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, SIZE, SIZE);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    }
    ~Direct() {
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &colour);
        glDeleteBuffers(1, &vbo);
        glDeleteVertexArrays(1, &vao);
        glDeleteProgram(program);
    }
    // Sets target, viewport, program, buffer and attributes again on every call, so a draw relies
    // on nothing left bound by the constructor or by the Device. All of this, the uniform lookup
    // included, is part of the time measured.
    void Draw() {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, SIZE, SIZE);
        glUseProgram(program);
        glUniform2f(glGetUniformLocation(program, "targetSize"), float(SIZE), float(SIZE));
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        // The vertices are uploaded anew for each draw, as DrawPrimitiveUP is also handed them
        // from caller memory each time.
        glBufferData(GL_ARRAY_BUFFER, sizeof(QUAD), QUAD, GL_STREAM_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        glEnableVertexAttribArray(1);
        // GL_BGRA as the size makes the GL read the bytes as blue, green, red, alpha, which is how
        // 0xAARRGGBB lies in little-endian memory: 0xFF204080 is stored as 80 40 20 FF. The GL
        // accepts this size only with normalisation on. With a buffer bound, the pointer is an
        // offset, here past the four position floats.
        glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                              reinterpret_cast<const void *>(16));
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
};

// Waits for the GL so that queued work is counted in the time.
void Finish(benchmark::State &state, int64_t draws) {
    glFinish();
    // kIsRate has the library divide the count by the measured time.
    state.counters["per_s"] = benchmark::Counter(double(draws), benchmark::Counter::kIsRate);
}

void BM_DxLayerDrawCalls(benchmark::State &state) {
    Device d;
    if (!d.device) {
        state.SkipWithError("no OpenGL 3.3 context");
        return;
    }
    for (auto _ : state)
        d.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, QUAD, sizeof(Vertex));
    Finish(state, int64_t(state.iterations()));
}
BENCHMARK(BM_DxLayerDrawCalls);

void BM_GlDirectDrawCalls(benchmark::State &state) {
    Device d;  // the same context
    if (!d.device) {
        state.SkipWithError("no OpenGL 3.3 context");
        return;
    }
    // Declared after the Device, so it is destroyed first, while the context still exists.
    Direct gl;
    for (auto _ : state)
        gl.Draw();
    Finish(state, int64_t(state.iterations()));
}
BENCHMARK(BM_GlDirectDrawCalls);

// A state change and a draw that uses it: blending on and off.
void BM_DxLayerStateChanges(benchmark::State &state) {
    Device d;
    if (!d.device) {
        state.SkipWithError("no OpenGL 3.3 context");
        return;
    }
    uint32_t on = 0;
    // The blend factors are set once, outside the loop; only the enable flag changes between
    // draws.
    d.device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d.device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    for (auto _ : state) {
        // Flips 0 to 1 and back, so each pass asks for a value different from the one before and
        // the change is never redundant.
        on ^= 1;
        d.device->SetRenderState(D3DRS_ALPHABLENDENABLE, on);
        d.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, QUAD, sizeof(Vertex));
    }
    Finish(state, int64_t(state.iterations()));
}
BENCHMARK(BM_DxLayerStateChanges);

void BM_GlDirectStateChanges(benchmark::State &state) {
    Device d;
    if (!d.device) {
        state.SkipWithError("no OpenGL 3.3 context");
        return;
    }
    Direct gl;
    bool on = false;
    for (auto _ : state) {
        on = !on;
        if (on) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        } else {
            glDisable(GL_BLEND);
        }
        gl.Draw();
    }
    Finish(state, int64_t(state.iterations()));
}
BENCHMARK(BM_GlDirectStateChanges);

// Stage sets never drawn before: each draw generates, compiles and links
// the stage program. Then one set drawn again and again: a cache hit.
void StageSet(IDxDevice *device, uint32_t n) {
    // Reads n as a mixed-radix number, one digit per state, with weights 1, 4, 12, 36 and 144. For
    // n = 7 the digits are 3, 1, 0, 0, 0: colour op ADD, first argument CURRENT, second DIFFUSE,
    // alpha op SELECTARG1 and alpha argument DIFFUSE. There are 4 * 3 * 3 * 4 * 3 = 432
    // combinations, after which the sequence repeats.
    const uint32_t ops[4] = {D3DTOP_SELECTARG1, D3DTOP_SELECTARG2, D3DTOP_MODULATE, D3DTOP_ADD};
    const uint32_t args[3] = {D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_TEXTURE};
    device->SetTextureStageState(0, D3DTSS_COLOROP, ops[n % 4]);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, args[(n / 4) % 3]);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, args[(n / 12) % 3]);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, ops[(n / 36) % 4]);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, args[(n / 144) % 3]);
}

void BM_DxStageProgramFirstTime(benchmark::State &state) {
    Device d;
    if (!d.device) {
        state.SkipWithError("no OpenGL 3.3 context");
        return;
    }
    uint32_t n = 0;
    for (auto _ : state) {
        StageSet(d.device, n++);
        d.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, QUAD, sizeof(Vertex));
    }
    Finish(state, int64_t(state.iterations()));
}
// The count is fixed at 400 because StageSet repeats after 432; a freely chosen count could run
// past that and time sets already seen.
BENCHMARK(BM_DxStageProgramFirstTime)->Iterations(400)->Unit(benchmark::kMicrosecond);

void BM_DxStageProgramCached(benchmark::State &state) {
    Device d;
    if (!d.device) {
        state.SkipWithError("no OpenGL 3.3 context");
        return;
    }
    StageSet(d.device, 7);
    // Draws the set once before timing, so the cost of making its program stays out of the loop.
    d.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, QUAD, sizeof(Vertex));
    for (auto _ : state) {
        // Sets the same five states each pass, as the first-time benchmark does, so both pay for
        // the state calls.
        StageSet(d.device, 7);
        d.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, QUAD, sizeof(Vertex));
    }
    Finish(state, int64_t(state.iterations()));
}
BENCHMARK(BM_DxStageProgramCached)->Unit(benchmark::kMicrosecond);

constexpr Coord2u TEX_DIMS{1024, 1024};

std::vector<uint8_t> MakeDxt5File() {
    ImgBits argb = GrImageAlloc(GR_FORMAT_ARGB8888, TEX_DIMS, 1, nullptr);
    // Each channel follows a different function of x and y, so neither colour nor alpha is flat.
    // At x = 3, y = 5: alpha 3 ^ 5 = 6, red 3, green 5, blue 8, packed as 0x06030508.
    auto *px = static_cast<uint32_t *>(argb[0]);
    for (uint32_t y = 0; y < TEX_DIMS.y; ++y)
        for (uint32_t x = 0; x < TEX_DIMS.x; ++x)
            px[y * TEX_DIMS.x + x] = ((x ^ y) & 0xFF) << 24 | (x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x + y) & 0xFF);
    ImgBits dxt = GrImageAlloc(GR_FORMAT_DXT5, TEX_DIMS, 0, nullptr);
    // The top level must be compressed first, since the mip builder is given only the DXT5 image
    // to work from.
    GrImageBlt(dxt, nullptr, GR_FORMAT_DXT5, argb, nullptr, GR_FORMAT_ARGB8888, TEX_DIMS, 1, 0);
    GrImageBuildMips(dxt, nullptr, GR_FORMAT_DXT5, TEX_DIMS, 1, 0, 0.5f);
    ImgByteArray file;
    GrImageWrite(&file, u"t.dds", dxt, nullptr, GR_FORMAT_DXT5, TEX_DIMS, 0);
    GrImageFree(dxt);
    GrImageFree(argb);
    // Copies the bytes out, because file and its storage end with this function.
    return std::vector<uint8_t>(file.Ptr(), file.Ptr() + file.Count());
}

// File bytes decoded, made a texture, and each level written by the core
// into the locked device level and sent to the GL (compressed, or decoded
// on the CPU when the GL is taken to lack S3TC).
void FileToDevice(benchmark::State &state, bool decode) {
    Device d;
    if (!d.device) {
        state.SkipWithError("no OpenGL 3.3 context");
        return;
    }
    // The setting is not tied to this device, so it must be put back at the end. Failures inside
    // the loop therefore leave by break, not return, and still reach the reset.
    DxGlSetForceDecode(decode);
    const std::vector<uint8_t> file = MakeDxt5File();
    for (auto _ : state) {
        ImgBits bits = nullptr;
        GrFormat format;
        Coord2u dims;
        uint32_t levels = 0;
        if (!GrImageDecode(uint32_t(file.size()), file.data(), &bits, nullptr, &format, &dims, &levels)) {
            state.SkipWithError("decode failed");
            break;
        }
        // Ownership of the decoded bits passes to the texture with this flag, which is why no
        // GrImageFree follows.
        HGrTexture tex = GrTextureCreate(bits, format, dims, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
        const uint32_t id = GrTextureGetId(tex);
        // The size and level count for the device texture come from the core's texture, so both
        // have matching levels; info holds width, then height.
        uint32_t info[2], count = 0, flags = 0;
        DdiTextureGetInfo(id, info, &count, &flags);
        IDxTexture *texture = nullptr;
        if (DxFailed(d.device->CreateTexture(info[0], info[1], count, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &texture))) {
            state.SkipWithError("no texture");
            GrTextureClose(tex);
            break;
        }
        for (uint32_t level = 0; level < count; ++level) {
            D3DLOCKED_RECT locked = {};
            if (DxFailed(texture->LockRect(level, &locked, nullptr, 0)))
                continue;
            // The row spacing is the one the lock reported, not one worked out from the width, so
            // rows land where the device expects them.
            DdiTextureBlt(id, locked.pBits, GR_FORMAT_DXT5, uint32_t(locked.Pitch), level);
            texture->UnlockRect(level);
        }
        // Inside the loop, so each pass pays for its own upload before the next begins.
        glFinish();
        texture->Release();
        GrTextureClose(tex);
    }
    DxGlSetForceDecode(false);
    state.counters["textures_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DxTextureFileToGlDxt5(benchmark::State &state) {
    FileToDevice(state, false);
}
BENCHMARK(BM_DxTextureFileToGlDxt5)->Unit(benchmark::kMillisecond);

void BM_DxTextureFileToGlDecoded(benchmark::State &state) {
    FileToDevice(state, true);
}
BENCHMARK(BM_DxTextureFileToGlDecoded)->Unit(benchmark::kMillisecond);

}  // namespace
