// The OpenGL back-end. One GL 3.3 core context per process (EGL without a
// surface, so it runs with no display); the back buffer is a frame buffer
// object, presented into the device window's pixels when it has any.
// Drawing covers pre-transformed vertices, and untransformed ones through
// the fixed-function transforms and lights, with the fixed-function pixel
// stages, which become generated GLSL cached by stage state.
#include "engine/gr/dx9/gl/dxgl.h"

#include "engine/gr/dx9/gl/dxglfixed.h"
#include "engine/gr/dx9/gl/dxglshader.h"

#include "base/os/oswindow.h"
#include "engine/gr/dx9/dx9leveltex.h"
#include "engine/gr/img/imgdxt.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

std::string s_error;
DxGlStats s_stats;

struct GlContext {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    int users = 0;
};
GlContext s_gl;

// Current on the calling thread only while someone uses it, so the layer
// may enumerate on one thread and run its devices on another.
bool GlMakeCurrent() {
    if (eglGetCurrentContext() == s_gl.context)
        return true;
    if (!eglMakeCurrent(s_gl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, s_gl.context)) {
        s_error = "the OpenGL context is in use on another thread";
        return false;
    }
    return true;
}

bool GlAcquire() {
    if (s_gl.context != EGL_NO_CONTEXT) {
        if (!GlMakeCurrent())
            return false;
        ++s_gl.users;
        return true;
    }
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
        s_error = "EGL has no surfaceless platform";
        return false;
    }
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        s_error = "EGL surfaceless display does not initialise";
        return false;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        eglTerminate(display);
        s_error = "EGL has no desktop OpenGL";
        return false;
    }
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                              EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        if (context != EGL_NO_CONTEXT)
            eglDestroyContext(display, context);
        eglTerminate(display);
        s_error = "no OpenGL 3.3 core context";
        return false;
    }
    s_gl = {display, context, 1};
    return true;
}

// The context stays for the life of the process once made: the GL driver
// keeps allocations of its own across a terminate and a new initialise.
// The last user lets go of it on its thread.
void GlReleaseContext() {
    if (s_gl.users && !--s_gl.users)
        eglMakeCurrent(s_gl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

template <class Base>
class Counted : public Base {
public:
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override {
        uint32_t left = --m_refs;
        if (!left)
            delete this;
        return left;
    }

private:
    uint32_t m_refs = 1;
};

uint32_t BytesPerPixel(uint32_t format) {
    return DxFormatPitch(format, 1);
}

// How each texture format the back-end takes is held by the GL. Block
// formats go up compressed when the GL has S3TC, else decoded to 32 bits.
struct GlFormat {
    uint32_t d3d;
    GLint internal;
    GLenum format;
    GLenum type;
    GLint swizzle[4];
    uint32_t alphaCoding;  // block formats
};
const GlFormat s_glFormats[] = {
    {D3DFMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, 0},
    {D3DFMT_X8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, 0},
    {D3DFMT_A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}, 0},
    {D3DFMT_L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_ONE}, 0},
    {D3DFMT_A8L8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_GREEN}, 0},
    {D3DFMT_R5G6B5, GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, 0},
    {D3DFMT_A4R4G4B4, GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, 0},
    {D3DFMT_A1R5G5B5, GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, 0},
    {D3DFMT_X1R5G5B5, GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, 0},
    {D3DFMT_DXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, IMG_DXT_ALPHA_1BIT},
    {D3DFMT_DXT2, 0, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, IMG_DXT_ALPHA_EXPLICIT},
    {D3DFMT_DXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, IMG_DXT_ALPHA_EXPLICIT},
    {D3DFMT_DXT4, 0, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, IMG_DXT_ALPHA_INTERP},
    {D3DFMT_DXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, IMG_DXT_ALPHA_INTERP},
};

// Render targets without alpha are stored without it: alpha reads as 1 with
// no swizzle, which a software renderer pays for on every sample, and
// blending reads a destination alpha of 1 as the device format has it.
const GlFormat s_glTargetXrgb = {
    D3DFMT_X8R8G8B8, GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, 0};

const GlFormat *GlFormatOf(uint32_t d3d) {
    for (const GlFormat &f : s_glFormats) {
        if (f.d3d == d3d)
            return &f;
    }
    return nullptr;
}

bool s_forceDecode;

// Compressed upload needs the S3TC extension (premultiplied blocks have no
// GL format and are always decoded).
// The answer is asked once: the one context lives as long as the process,
// and looking an extension up walks the GL's whole list (a texture asks up
// to three times).
bool UploadCompressed(const GlFormat &f) {
    static const bool s_s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    return f.internal && !s_forceDecode && s_s3tc;
}

// Decodes a level of blocks into 32-bit texels (rows of `width`).
void DecodeBlocks(const GlFormat &f, const uint8_t *blocks, uint32_t width, uint32_t height,
                  std::vector<uint32_t> *out) {
    out->assign(size_t(width) * height, 0);
    uint32_t blockBytes = f.d3d == D3DFMT_DXT1 ? 8 : 16;
    uint32_t across = (width + 3) / 4, down = (height + 3) / 4;
    uint32_t texels[16];
    for (uint32_t by = 0; by < down; ++by) {
        for (uint32_t bx = 0; bx < across; ++bx) {
            ImgDxtDecodeBlock(texels, blocks + (size_t(by) * across + bx) * blockBytes, f.alphaCoding,
                              IMG_DXT_COLOR_PLAIN);
            for (uint32_t y = 0; y < 4 && by * 4 + y < height; ++y)
                for (uint32_t x = 0; x < 4 && bx * 4 + x < width; ++x)
                    (*out)[size_t(by * 4 + y) * width + bx * 4 + x] = texels[y * 4 + x];
        }
    }
}

// Allocates a level of the bound texture.
void AllocateLevel(GLenum target, const GlFormat &f, uint32_t level, uint32_t w, uint32_t h) {
    if (f.alphaCoding) {
        GLint internal = UploadCompressed(f) ? f.internal : GL_RGBA8;
        glTexImage2D(target, GLint(level), internal, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    } else {
        glTexImage2D(target, GLint(level), f.internal, GLsizei(w), GLsizei(h), 0, f.format, f.type, nullptr);
    }
}

// Uploads a level of the bound texture from memory laid out as the device format.
void UploadLevel(GLenum target, const GlFormat &f, uint32_t level, uint32_t w, uint32_t h, const uint8_t *bits) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (!f.alphaCoding) {
        glTexSubImage2D(target, GLint(level), 0, 0, GLsizei(w), GLsizei(h), f.format, f.type, bits);
    } else if (UploadCompressed(f)) {
        glCompressedTexSubImage2D(target, GLint(level), 0, 0, GLsizei(w), GLsizei(h), GLenum(f.internal),
                                  GLsizei(DxFormatPitch(f.d3d, w) * DxFormatRows(f.d3d, h)), bits);
    } else {
        std::vector<uint32_t> texels;
        DecodeBlocks(f, bits, w, h, &texels);
        glTexSubImage2D(target, GLint(level), 0, 0, GLsizei(w), GLsizei(h), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                        texels.data());
    }
}

// Surfaces: frame-buffer backed (back buffer, depth) or memory (plain
// surfaces and texture levels, uploaded on unlock).
class GlSurface : public Counted<IDxSurface> {
public:
    GlSurface(uint32_t w, uint32_t h, uint32_t format, uint32_t usage, uint32_t pool) {
        m_desc = {format, usage, pool, 0, w, h};
        m_pixels.resize(size_t(DxFormatPitch(format, w)) * DxFormatRows(format, h));
    }
    ~GlSurface() override {
        DxSafeRelease(m_attachedDepth);
        if (m_fbo)
            glDeleteFramebuffers(1, &m_fbo);
        if (m_renderbuffer)
            glDeleteRenderbuffers(1, &m_renderbuffer);
    }
    DxHresult GetDesc(D3DSURFACE_DESC *desc) override {
        *desc = m_desc;
        return D3D_OK;
    }
    DxHresult LockRect(D3DLOCKED_RECT *locked, const DxRect *, uint32_t) override {
        if (m_fbo || m_renderbuffer)
            return D3DERR_INVALIDCALL;  // not lockable: read it back first
        locked->Pitch = int32_t(DxFormatPitch(m_desc.Format, m_desc.Width));
        locked->pBits = m_pixels.data();
        return D3D_OK;
    }
    DxHresult UnlockRect() override {
        if (m_texture)
            Upload();
        return D3D_OK;
    }
    void Upload() {
        glBindTexture(GL_TEXTURE_2D, m_texture);
        UploadLevel(GL_TEXTURE_2D, *GlFormatOf(m_desc.Format), m_level, m_desc.Width, m_desc.Height,
                    m_pixels.data());
    }

    D3DSURFACE_DESC m_desc;
    std::vector<uint8_t> m_pixels;
    GLuint m_fbo = 0;           // colour targets
    // The depth surface attached to m_fbo (held: its storage must outlive
    // the attachment).
    GlSurface *m_attachedDepth = nullptr;
    GLuint m_renderbuffer = 0;  // colour or depth storage
    GLuint m_texture = 0;       // texture levels
    uint32_t m_level = 0;
};

GlSurface *MakeTarget(uint32_t w, uint32_t h, uint32_t format) {
    auto *s = new GlSurface(w, h, format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
    s->m_pixels.clear();
    glGenRenderbuffers(1, &s->m_renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, s->m_renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, GLsizei(w), GLsizei(h));
    glGenFramebuffers(1, &s->m_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, s->m_fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s->m_renderbuffer);
    return s;
}

GlSurface *MakeDepth(uint32_t w, uint32_t h, uint32_t format) {
    auto *s = new GlSurface(w, h, format, 0, D3DPOOL_DEFAULT);
    s->m_pixels.clear();
    glGenRenderbuffers(1, &s->m_renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, s->m_renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, format == D3DFMT_D16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8,
                          GLsizei(w), GLsizei(h));
    return s;
}

class GlTexture : public DxLevelTexture<GlSurface, Counted<IDxTexture>> {
public:
    GlTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool) {
        const GlFormat &f =
            (usage & D3DUSAGE_RENDERTARGET) && format == D3DFMT_X8R8G8B8 ? s_glTargetXrgb : *GlFormatOf(format);
        glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
        for (uint32_t i = 0; i < levels; ++i) {
            auto *level = new GlSurface(w, h, format, usage, pool);
            level->m_texture = m_texture;
            level->m_level = i;
            AllocateLevel(GL_TEXTURE_2D, f, i, w, h);
            m_levels.push_back(level);
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, f.swizzle);
        if (usage & D3DUSAGE_RENDERTARGET) {
            // The first level is drawn into through a frame buffer of its own.
            GlSurface *target = m_levels[0];
            target->m_pixels.clear();
            glGenFramebuffers(1, &target->m_fbo);
            glBindFramebuffer(GL_FRAMEBUFFER, target->m_fbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
        }
    }
    ~GlTexture() override {
        for (GlSurface *level : m_levels) {
            level->m_texture = 0;
            level->Release();
        }
        glDeleteTextures(1, &m_texture);
    }
    DxHresult UnlockRect(uint32_t level) override {
        return level < m_levels.size() ? m_levels[level]->UnlockRect() : D3DERR_INVALIDCALL;
    }
    uint32_t SetLOD(uint32_t lod) override {
        // The level of detail is the first level sampled.
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, GLint(lod));
        return DxLevelTexture::SetLOD(lod);
    }
    // Sets a sampling parameter of the bound texture when it differs from
    // what was set last: every change makes the GL check the texture again.
    void SetParameter(uint32_t which, GLenum name, GLint value) {
        if (m_parameters[which] == value)
            return;
        m_parameters[which] = value;
        glTexParameteri(GL_TEXTURE_2D, name, value);
    }
    GLuint m_texture = 0;
    GLint m_parameters[4] = {-1, -1, -1, -1};  // magnification, minification, wrap s, wrap t
};

// Cube textures keep a memory copy of each face level (uploaded on unlock).
class GlCubeTexture : public DxTextureBase<Counted<IDxCubeTexture>> {
public:
    GlCubeTexture(uint32_t edge, uint32_t levels, uint32_t format) : m_format(format) {
        glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_CUBE_MAP, m_texture);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
        for (uint32_t level = 0, e = edge; level < levels; ++level, e = e > 1 ? e / 2 : 1) {
            m_edges.push_back(e);
            for (uint32_t face = 0; face < 6; ++face) {
                m_pixels[face].emplace_back(size_t(e) * e * 4);
                glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, GLint(level), GL_RGBA8, GLsizei(e), GLsizei(e), 0,
                             GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
            }
        }
    }
    ~GlCubeTexture() override { glDeleteTextures(1, &m_texture); }
    uint32_t GetLevelCount() override { return uint32_t(m_edges.size()); }
    uint32_t GetType() override { return D3DRTYPE_CUBETEXTURE; }
    DxHresult GetLevelDesc(uint32_t level, D3DSURFACE_DESC *desc) override {
        if (level >= m_edges.size())
            return D3DERR_INVALIDCALL;
        *desc = {m_format, 0, D3DPOOL_MANAGED, 0, m_edges[level], m_edges[level]};
        return D3D_OK;
    }
    DxHresult LockRect(uint32_t face, uint32_t level, D3DLOCKED_RECT *locked, const DxRect *, uint32_t) override {
        if (face >= 6 || level >= m_edges.size())
            return D3DERR_INVALIDCALL;
        locked->Pitch = int32_t(m_edges[level] * 4);
        locked->pBits = m_pixels[face][level].data();
        return D3D_OK;
    }
    DxHresult UnlockRect(uint32_t face, uint32_t level) override {
        if (face >= 6 || level >= m_edges.size())
            return D3DERR_INVALIDCALL;
        glBindTexture(GL_TEXTURE_CUBE_MAP, m_texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, GLint(level), 0, 0, GLsizei(m_edges[level]),
                        GLsizei(m_edges[level]), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, m_pixels[face][level].data());
        return D3D_OK;
    }
    GLuint m_texture = 0;

private:
    uint32_t m_format;
    std::vector<uint32_t> m_edges;
    std::vector<std::vector<uint8_t>> m_pixels[6];
};

// Buffers live in memory: drawing from them hands their bytes to the GL
// (the vertices are pre-transformed, so they are read as they stand).
template <class Base>
class GlBuffer : public Counted<Base> {
public:
    explicit GlBuffer(uint32_t length) : m_bytes(length) {}
    DxHresult Lock(uint32_t offset, uint32_t size, void **data, uint32_t) override {
        if (size_t(offset) + size > m_bytes.size())
            return D3DERR_INVALIDCALL;
        *data = m_bytes.data() + offset;
        return D3D_OK;
    }
    DxHresult Unlock() override { return D3D_OK; }
    std::vector<uint8_t> m_bytes;
};
using GlVertexBuffer = GlBuffer<IDxVertexBuffer>;
using GlIndexBuffer = GlBuffer<IDxIndexBuffer>;

class GlDecl : public Counted<IDxVertexDeclaration> {
public:
    std::vector<D3DVERTEXELEMENT9> m_elements;  // with the end marker
};

GLuint Compile(GLenum type, const std::string &source) {
    GLuint shader = 0;
    std::string log;
    if (!DxGlCompileShader(type, source, &shader, &log))
        s_error = log;
    return shader;
}

// The argument of a stage as GLSL.
std::string Arg(uint32_t arg, const std::string &texel) {
    std::string a;
    switch (arg & 0xF) {
    case D3DTA_TEXTURE:
        a = texel;
        break;
    case D3DTA_CURRENT:
        a = "current";
        break;
    case D3DTA_TFACTOR:
        a = "tfactor";
        break;
    default:
        a = "color";
        break;
    }
    return (arg & D3DTA_COMPLEMENT) ? "(vec4(1.0) - " + a + ")" : a;
}

// One channel group of a stage: op applied to its two arguments.
std::string Op(uint32_t op, const std::string &a1, const std::string &a2, const std::string &texel) {
    switch (op) {
    case D3DTOP_SELECTARG1:
        return a1;
    case D3DTOP_SELECTARG2:
        return a2;
    case D3DTOP_ADD:
        return "min(" + a1 + " + " + a2 + ", vec4(1.0))";
    case D3DTOP_MODULATE:
        return a1 + " * " + a2;
    case D3DTOP_MODULATE2X:
        return "min(" + a1 + " * " + a2 + " * 2.0, vec4(1.0))";
    case D3DTOP_ADDSMOOTH:
        return "(" + a1 + " + " + a2 + " - " + a1 + " * " + a2 + ")";
    case D3DTOP_BLENDTEXTUREALPHA:
        return "mix(" + a2 + ", " + a1 + ", " + texel + ".a)";
    case D3DTOP_BLENDTEXTUREALPHAPM:
        return "min(" + a1 + " + " + a2 + " * (1.0 - " + texel + ".a), vec4(1.0))";
    case D3DTOP_BLENDCURRENTALPHA:
        return "mix(" + a2 + ", " + a1 + ", current.a)";
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
        return "min(" + a1 + " + " + a1 + ".a * " + a2 + ", vec4(1.0))";
    default:
        return "current";
    }
}

constexpr uint32_t GL_STAGES = DXGL_STAGES;
// Where the stages' fog factor comes from: none, the vertex shader's fog
// output, the pixel's view depth (1 / w) or the fixed vertex program's
// depth, the last two through the linear ramp.
enum GlFog : uint32_t { GL_FOG_NONE, GL_FOG_VERTEX, GL_FOG_PIXEL, GL_FOG_FIXED };
constexpr uint32_t GL_LIGHT_SLOTS = 4096;
const uint32_t s_stageFields[6] = {D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_COLORARG2,
                                   D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2};

class GlDevice : public Counted<IDxDevice> {
public:
    GlDevice(const D3DPRESENT_PARAMETERS &pp, OsWindow *window) : m_window(window) {
        glGenVertexArrays(1, &m_vao);
        for (StreamSlot &slot : m_slots)
            glGenBuffers(1, &slot.vbo);
        glGenBuffers(1, &m_largeVbo);
        // Stage 0 modulates texture and diffuse, the rest is off.
        m_stages[0][D3DTSS_COLOROP] = D3DTOP_MODULATE;
        m_stages[0][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        m_stages[0][D3DTSS_COLORARG2] = D3DTA_CURRENT;
        m_stages[0][D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
        m_stages[0][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        m_stages[0][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        for (D3DMATRIX *m : {&m_world, &m_view, &m_projection})
            for (int i = 0; i < 4; ++i)
                m->m[i][i] = 1.0f;
        for (D3DMATRIX &m : m_texTransforms)
            for (int i = 0; i < 4; ++i)
                m.m[i][i] = 1.0f;
        for (uint32_t s = 0; s < 8; ++s) {
            m_samplers[s][D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
            m_samplers[s][D3DSAMP_MINFILTER] = D3DTEXF_POINT;
            m_stages[s][D3DTSS_TEXCOORDINDEX] = s;
            if (s) {
                m_stages[s][D3DTSS_COLOROP] = D3DTOP_DISABLE;
                m_stages[s][D3DTSS_ALPHAOP] = D3DTOP_DISABLE;
            }
        }
        Make(pp);
    }
    ~GlDevice() override {
        Drop();
        for (auto &entry : m_programs)
            glDeleteProgram(entry.second);
        for (auto &entry : m_fixedVertex)
            glDeleteShader(entry.second);
        for (StreamSlot &slot : m_slots) {
            if (slot.fence)
                glDeleteSync(slot.fence);
            glDeleteBuffers(1, &slot.vbo);
        }
        glDeleteBuffers(1, &m_largeVbo);
        glDeleteVertexArrays(1, &m_vao);
        for (IDxBaseTexture *&t : m_textures)
            DxSafeRelease(t);
        DxSafeRelease(m_stream);
        DxSafeRelease(m_indices);
        DxSafeRelease(m_vs);
        DxSafeRelease(m_ps);
        DxSafeRelease(m_decl);
        GlReleaseContext();
    }

    // The render states of a new or reset device, as the layer above
    // assumes them (it caches the texture factor as white from either).
    void DefaultRenderStates(const D3DPRESENT_PARAMETERS &pp) {
        std::fill(std::begin(m_renderStates), std::end(m_renderStates), 0u);
        m_renderStates[D3DRS_SRCBLEND] = D3DBLEND_ONE;
        m_renderStates[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
        m_renderStates[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
        m_renderStates[D3DRS_ZENABLE] = pp.EnableAutoDepthStencil ? 1 : 0;
        m_renderStates[D3DRS_ZWRITEENABLE] = 1;
        m_renderStates[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
        m_renderStates[D3DRS_CULLMODE] = D3DCULL_CCW;
        m_renderStates[D3DRS_LIGHTING] = 1;
        m_renderStates[D3DRS_COLORVERTEX] = 1;
        m_renderStates[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
        m_renderStates[D3DRS_FOGEND] = FloatBits(1.0f);
        m_renderStates[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    }

    static uint32_t FloatBits(float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof(u));
        return u;
    }
    float StateFloat(uint32_t state) const {
        float f;
        std::memcpy(&f, &m_renderStates[state], sizeof(f));
        return f;
    }

    // The fog of a draw through a vertex shader: the table's linear ramp by
    // the pixel's depth, else the shader's own factor. Other modes are not
    // drawn.
    GlFog ShadedFog() const {
        if (!m_renderStates[D3DRS_FOGENABLE])
            return GL_FOG_NONE;
        const uint32_t table = m_renderStates[D3DRS_FOGTABLEMODE];
        return table == D3DFOG_LINEAR ? GL_FOG_PIXEL : table == D3DFOG_NONE ? GL_FOG_VERTEX : GL_FOG_NONE;
    }
    // The fixed vertex program's fog: the table's or else the vertex mode's
    // linear ramp; range fog only counts for the vertex mode, as on the
    // device.
    uint32_t FixedFog() const {
        if (!m_renderStates[D3DRS_FOGENABLE])
            return DXGL_FOG_NONE;
        const uint32_t table = m_renderStates[D3DRS_FOGTABLEMODE];
        if (table == D3DFOG_LINEAR)
            return DXGL_FOG_DEPTH;
        if (table != D3DFOG_NONE || m_renderStates[D3DRS_FOGVERTEXMODE] != D3DFOG_LINEAR)
            return DXGL_FOG_NONE;
        return m_renderStates[D3DRS_RANGEFOGENABLE] ? DXGL_FOG_RANGE : DXGL_FOG_DEPTH;
    }
    // The fog colour and ramp (start, end, 1 / (end - start), mode) under
    // the names the program uses.
    void ApplyFog(GLuint program, const char *color, const char *ramp, float mode) const {
        const GLint c = glGetUniformLocation(program, color);
        const GLint r = glGetUniformLocation(program, ramp);
        if (c < 0 && r < 0)
            return;
        const uint32_t argb = m_renderStates[D3DRS_FOGCOLOR];
        glUniform4f(c, float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                    float(argb & 0xFF) / 255.0f, 1.0f);
        const float start = StateFloat(D3DRS_FOGSTART), end = StateFloat(D3DRS_FOGEND);
        glUniform4f(r, start, end, end > start ? 1.0f / (end - start) : 0.0f, mode);
    }

    void Make(const D3DPRESENT_PARAMETERS &pp) {
        Drop();
        DefaultRenderStates(pp);
        m_params = pp;
        m_back = MakeTarget(pp.BackBufferWidth, pp.BackBufferHeight, D3DFMT_X8R8G8B8);
        m_back->m_desc.Format = pp.BackBufferFormat == D3DFMT_R5G6B5 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
        m_depth = MakeDepth(pp.BackBufferWidth, pp.BackBufferHeight, pp.AutoDepthStencilFormat);
        m_target = m_back;
        m_back->AddRef();
        m_depthSurface = m_depth;
        m_depth->AddRef();
        AttachDepth();
        m_viewport = {0, 0, pp.BackBufferWidth, pp.BackBufferHeight, 0, 1};
        m_scissor = {0, 0, int32_t(pp.BackBufferWidth), int32_t(pp.BackBufferHeight)};
    }
    void Drop() {
        DxSafeRelease(m_depthSurface);
        DxSafeRelease(m_target);
        DxSafeRelease(m_back);
        DxSafeRelease(m_depth);
    }

    DxHresult TestCooperativeLevel() override { return D3D_OK; }
    DxHresult Reset(D3DPRESENT_PARAMETERS *pp) override {
        m_window = static_cast<OsWindow *>(pp->hDeviceWindow);
        Make(*pp);
        return D3D_OK;
    }
    DxHresult Present() override {
        EndStreamFrame();
        WaitForVerticalSync();
        if (!m_window || OsWindowIsHeadless(m_window))
            return D3D_OK;
        uint32_t w = m_back->m_desc.Width, h = m_back->m_desc.Height;
        m_presented.resize(size_t(w) * h);  // kept: a frame's worth of pixels each present
        ReadTarget(m_back, m_presented.data(), w * 4);
        OsWindowShowPixels(m_window, m_presented.data(), w, h, w * 4);
        return D3D_OK;
    }
    DxHresult BeginScene() override { return D3D_OK; }
    DxHresult EndScene() override {
        glFlush();
        return D3D_OK;
    }
    DxHresult Clear(uint32_t, const DxRect *, uint32_t flags, uint32_t color, float z, uint32_t stencil) override {
        glBindFramebuffer(GL_FRAMEBUFFER, m_target->m_fbo);
        ApplyClipRect();
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glClearColor(float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                     float(color & 0xFF) / 255.0f, float(color >> 24) / 255.0f);
        glClearDepth(z);
        glClearStencil(GLint(stencil));
        GLbitfield bits = 0;
        if (flags & D3DCLEAR_TARGET)
            bits |= GL_COLOR_BUFFER_BIT;
        if (flags & D3DCLEAR_ZBUFFER)
            bits |= GL_DEPTH_BUFFER_BIT;
        if (flags & D3DCLEAR_STENCIL)
            bits |= GL_STENCIL_BUFFER_BIT;
        glClear(bits);
        return D3D_OK;
    }
    DxHresult GetDisplayMode(D3DDISPLAYMODE *mode) override {
        OsDesktopMode desktop;
        OsDesktopGetMode(&desktop);
        *mode = {desktop.width, desktop.height, desktop.refreshRate,
                 desktop.bitsPerPixel > 16 ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5};
        return D3D_OK;
    }
    DxHresult GetBackBuffer(IDxSurface **surface) override {
        m_back->AddRef();
        *surface = m_back;
        return D3D_OK;
    }
    DxHresult GetDepthStencilSurface(IDxSurface **surface) override {
        m_depth->AddRef();
        *surface = m_depth;
        return D3D_OK;
    }
    DxHresult SetRenderTarget(uint32_t index, IDxSurface *surface) override {
        auto *target = static_cast<GlSurface *>(surface);
        if (index || !target || !target->m_fbo)
            return D3DERR_INVALIDCALL;
        target->AddRef();
        DxSafeRelease(m_target);
        m_target = target;
        AttachDepth();
        return D3D_OK;
    }
    DxHresult SetDepthStencilSurface(IDxSurface *surface) override {
        auto *depth = static_cast<GlSurface *>(surface);
        if (depth && !depth->m_renderbuffer)
            return D3DERR_INVALIDCALL;
        if (depth)
            depth->AddRef();
        DxSafeRelease(m_depthSurface);
        m_depthSurface = depth;
        AttachDepth();
        return D3D_OK;
    }
    DxHresult CreateOffscreenPlainSurface(uint32_t w, uint32_t h, uint32_t format, uint32_t pool,
                                          IDxSurface **surface) override {
        *surface = new GlSurface(w, h, format, 0, pool);
        return D3D_OK;
    }
    DxHresult CreateRenderTarget(uint32_t w, uint32_t h, uint32_t format, uint32_t, uint32_t, int32_t,
                                 IDxSurface **surface) override {
        *surface = MakeTarget(w, h, format);
        return D3D_OK;
    }
    DxHresult CreateDepthStencilSurface(uint32_t w, uint32_t h, uint32_t format, uint32_t, uint32_t, int32_t,
                                        IDxSurface **surface) override {
        *surface = MakeDepth(w, h, format);
        return D3D_OK;
    }
    DxHresult GetRenderTargetData(IDxSurface *target, IDxSurface *dest) override {
        auto *from = static_cast<GlSurface *>(target);
        auto *to = static_cast<GlSurface *>(dest);
        if (!from->m_fbo || from->m_desc.Width != to->m_desc.Width || from->m_desc.Height != to->m_desc.Height ||
            BytesPerPixel(to->m_desc.Format) != 4)
            return D3DERR_INVALIDCALL;
        ReadTarget(from, to->m_pixels.data(), to->m_desc.Width * 4);
        return D3D_OK;
    }
    DxHresult StretchRect(IDxSurface *source, const DxRect *, IDxSurface *dest, const DxRect *, uint32_t) override {
        auto *from = static_cast<GlSurface *>(source);
        auto *to = static_cast<GlSurface *>(dest);
        if (!from->m_fbo || !to->m_fbo)
            return D3DERR_INVALIDCALL;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, from->m_fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to->m_fbo);
        glDisable(GL_SCISSOR_TEST);
        glBlitFramebuffer(0, 0, GLint(from->m_desc.Width), GLint(from->m_desc.Height), 0, 0,
                          GLint(to->m_desc.Width), GLint(to->m_desc.Height), GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, m_target->m_fbo);
        return D3D_OK;
    }
    DxHresult EvictManagedResources() override { return D3D_OK; }
    DxHresult SetViewport(const D3DVIEWPORT9 *viewport) override {
        m_viewport = *viewport;
        return D3D_OK;
    }
    DxHresult SetScissorRect(const DxRect *rect) override {
        m_scissor = *rect;
        return D3D_OK;
    }
    DxHresult SetClipPlane(uint32_t, const float *) override { return D3D_OK; }
    DxHresult SetRenderState(uint32_t state, uint32_t value) override {
        if (state >= D3DRS_STATES)
            return D3DERR_INVALIDCALL;
        m_renderStates[state] = value;
        return D3D_OK;
    }
    DxHresult SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) override {
        if (stage >= 8 || state >= D3DTSS_STATES)
            return D3DERR_INVALIDCALL;
        m_stages[stage][state] = value;
        return D3D_OK;
    }
    DxHresult SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) override {
        if (sampler >= 8 || state >= D3DSAMP_STATES)
            return D3DERR_INVALIDCALL;
        m_samplers[sampler][state] = value;
        return D3D_OK;
    }
    void GetGammaRamp(uint32_t, D3DGAMMARAMP *ramp) override { *ramp = m_gamma; }
    // The ramp goes to the display through the window.
    void SetGammaRamp(uint32_t, uint32_t, const D3DGAMMARAMP *ramp) override {
        m_gamma = *ramp;
        if (m_window)
            OsWindowSetGammaRamp(m_window, m_gamma.red, m_gamma.green, m_gamma.blue);
    }
    DxHresult SetTransform(uint32_t state, const D3DMATRIX *matrix) override {
        D3DMATRIX *to = state == D3DTS_WORLD        ? &m_world
                        : state == D3DTS_VIEW       ? &m_view
                        : state == D3DTS_PROJECTION ? &m_projection
                        : state - D3DTS_TEXTURE0 < 8 ? &m_texTransforms[state - D3DTS_TEXTURE0]
                                                     : nullptr;
        if (!to || !matrix)
            return D3DERR_INVALIDCALL;
        *to = *matrix;
        return D3D_OK;
    }
    DxHresult SetMaterial(const D3DMATERIAL9 *material) override {
        if (!material)
            return D3DERR_INVALIDCALL;
        m_material = *material;
        return D3D_OK;
    }
    DxHresult SetLight(uint32_t index, const D3DLIGHT9 *light) override {
        if (!light || index >= GL_LIGHT_SLOTS || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
            return D3DERR_INVALIDCALL;
        if (m_lights.size() <= index)
            m_lights.resize(index + 1, {DefaultLight(), false});
        m_lights[index].first = *light;
        return D3D_OK;
    }
    // Enabling a light never set gives the default one (white, directional,
    // along +z), as the device does.
    DxHresult LightEnable(uint32_t index, int32_t enable) override {
        if (index >= GL_LIGHT_SLOTS)
            return D3DERR_INVALIDCALL;
        if (m_lights.size() <= index)
            m_lights.resize(index + 1, {DefaultLight(), false});
        if (enable && !m_lights[index].second) {
            uint32_t active = 0;
            for (const auto &slot : m_lights)
                active += slot.second;
            if (active >= DX_MAX_ACTIVE_LIGHTS)
                return D3DERR_INVALIDCALL;
        }
        m_lights[index].second = enable != 0;
        return D3D_OK;
    }
    DxHresult CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                            IDxTexture **texture) override {
        if (!GlFormatOf(format) ||
            ((usage & D3DUSAGE_RENDERTARGET) && format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8))
            return D3DERR_WRONGTEXTUREFORMAT;
        if (!w || !h)
            return D3DERR_INVALIDCALL;
        *texture = new GlTexture(w, h, levels ? levels : 1, usage, format, pool);
        return D3D_OK;
    }
    DxHresult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t, uint32_t format, uint32_t,
                                IDxCubeTexture **texture) override {
        if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8)
            return D3DERR_WRONGTEXTUREFORMAT;
        if (!edge)
            return D3DERR_INVALIDCALL;
        *texture = new GlCubeTexture(edge, levels ? levels : 1, format);
        return D3D_OK;
    }
    DxHresult UpdateTexture(IDxBaseTexture *source, IDxBaseTexture *dest) override {
        if (!source || !dest || source->GetType() != D3DRTYPE_TEXTURE || dest->GetType() != D3DRTYPE_TEXTURE)
            return D3DERR_INVALIDCALL;
        auto *from = static_cast<IDxTexture *>(source);
        auto *to = static_cast<IDxTexture *>(dest);
        for (uint32_t level = 0; level < from->GetLevelCount() && level < to->GetLevelCount(); ++level) {
            D3DLOCKED_RECT a, b;
            D3DSURFACE_DESC desc;
            to->GetLevelDesc(level, &desc);
            if (DxFailed(from->LockRect(level, &a, nullptr, D3DLOCK_READONLY)))
                continue;
            if (!DxFailed(to->LockRect(level, &b, nullptr, 0))) {
                size_t bytes = size_t(std::min(a.Pitch, b.Pitch));
                for (uint32_t y = 0; y < DxFormatRows(desc.Format, desc.Height); ++y)
                    std::memcpy(static_cast<uint8_t *>(b.pBits) + size_t(y) * size_t(b.Pitch),
                                static_cast<const uint8_t *>(a.pBits) + size_t(y) * size_t(a.Pitch), bytes);
                to->UnlockRect(level);
            }
            from->UnlockRect(level);
        }
        return D3D_OK;
    }
    DxHresult CreateVertexBuffer(uint32_t length, uint32_t, uint32_t, uint32_t, IDxVertexBuffer **buffer) override {
        if (!length)
            return D3DERR_INVALIDCALL;
        *buffer = new GlVertexBuffer(length);
        return D3D_OK;
    }
    DxHresult CreateIndexBuffer(uint32_t length, uint32_t, uint32_t format, uint32_t, IDxIndexBuffer **buffer) override {
        if (!length || format != D3DFMT_INDEX16)
            return D3DERR_INVALIDCALL;
        *buffer = new GlIndexBuffer(length);
        return D3D_OK;
    }
    DxHresult SetStreamSource(uint32_t stream, IDxVertexBuffer *buffer, uint32_t offset, uint32_t stride) override {
        if (stream)
            return D3DERR_INVALIDCALL;
        if (buffer)
            buffer->AddRef();
        DxSafeRelease(m_stream);
        m_stream = buffer;
        m_streamOffset = offset;
        m_streamStride = stride;
        return D3D_OK;
    }
    DxHresult SetIndices(IDxIndexBuffer *buffer) override {
        if (buffer)
            buffer->AddRef();
        DxSafeRelease(m_indices);
        m_indices = buffer;
        return D3D_OK;
    }
    // Indexed triangle lists from the bound buffers: the indexed vertices
    // are gathered and drawn as a list.
    DxHresult DrawIndexedPrimitive(uint32_t type, int32_t base, uint32_t, uint32_t, uint32_t start,
                                   uint32_t primitives) override {
        if (!m_stream || !m_indices || type != D3DPT_TRIANGLELIST || !m_streamStride)
            return D3DERR_INVALIDCALL;
        const auto &vertices = static_cast<GlVertexBuffer *>(m_stream)->m_bytes;
        const auto &indexBytes = static_cast<GlIndexBuffer *>(m_indices)->m_bytes;
        size_t count = size_t(primitives) * 3;
        if ((size_t(start) + count) * 2 > indexBytes.size())
            return D3DERR_INVALIDCALL;
        // One buffer kept across draws: a terrain patch gathers megabytes,
        // and allocating (and clearing) them per draw cost more than the draw.
        if (m_gathered.size() < count * m_streamStride)
            m_gathered.resize(count * m_streamStride);
        uint8_t *gathered = m_gathered.data();
        for (size_t i = 0; i < count; ++i) {
            uint16_t index;
            std::memcpy(&index, &indexBytes[(start + i) * 2], 2);
            int64_t at = int64_t(m_streamOffset) + (int64_t(index) + base) * int64_t(m_streamStride);
            if (at < 0 || size_t(at) + m_streamStride > vertices.size())
                return D3DERR_INVALIDCALL;
            std::memcpy(&gathered[i * m_streamStride], &vertices[size_t(at)], m_streamStride);
        }
        return DrawPrimitiveUP(D3DPT_TRIANGLELIST, primitives, gathered, m_streamStride);
    }
    // Non-indexed triangle lists from the bound vertex stream.
    DxHresult DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitives) override {
        if (!m_stream || type != D3DPT_TRIANGLELIST || !m_streamStride)
            return D3DERR_INVALIDCALL;
        const auto &vertices = static_cast<GlVertexBuffer *>(m_stream)->m_bytes;
        const size_t at = size_t(m_streamOffset) + size_t(startVertex) * m_streamStride;
        const size_t bytes = size_t(primitives) * 3 * m_streamStride;
        if (at > vertices.size() || bytes > vertices.size() - at)
            return D3DERR_INVALIDCALL;
        return DrawPrimitiveUP(D3DPT_TRIANGLELIST, primitives, vertices.data() + at, m_streamStride);
    }
    DxHresult SetTexture(uint32_t stage, IDxBaseTexture *texture) override {
        if (stage >= 8)
            return D3DERR_INVALIDCALL;
        if (texture)
            texture->AddRef();
        DxSafeRelease(m_textures[stage]);
        m_textures[stage] = texture;
        return D3D_OK;
    }
    DxHresult SetFVF(uint32_t fvf) override {
        m_fvf = fvf;
        return D3D_OK;
    }
    DxHresult CreateVertexDeclaration(const D3DVERTEXELEMENT9 *elements, IDxVertexDeclaration **decl) override {
        auto *d = new GlDecl;
        do
            d->m_elements.push_back(*elements);
        while ((elements++)->Stream != 0xFF);
        *decl = d;
        return D3D_OK;
    }
    DxHresult SetVertexDeclaration(IDxVertexDeclaration *decl) override {
        if (decl)
            decl->AddRef();
        DxSafeRelease(m_decl);
        m_decl = decl;
        return D3D_OK;
    }
    DxHresult CreateVertexShader(const uint32_t *tokens, size_t count, IDxVertexShader **shader) override {
        return DxGlCreateVertexShader(tokens, count, shader);
    }
    DxHresult CreatePixelShader(const uint32_t *tokens, size_t count, IDxPixelShader **shader) override {
        return DxGlCreatePixelShader(tokens, count, shader);
    }
    DxHresult SetVertexShader(IDxVertexShader *shader) override {
        if (shader)
            shader->AddRef();
        DxSafeRelease(m_vs);
        m_vs = shader;
        return D3D_OK;
    }
    DxHresult SetPixelShader(IDxPixelShader *shader) override {
        if (shader)
            shader->AddRef();
        DxSafeRelease(m_ps);
        m_ps = shader;
        return D3D_OK;
    }
    DxHresult SetVertexShaderConstantF(uint32_t start, const float *data, uint32_t count) override {
        if (start > 256 || count > 256 - start)
            return D3DERR_INVALIDCALL;
        std::memcpy(&m_vsConstants[start * 4], data, size_t(count) * 16);
        return D3D_OK;
    }
    DxHresult SetPixelShaderConstantF(uint32_t start, const float *data, uint32_t count) override {
        if (start > 32 || count > 32 - start)
            return D3DERR_INVALIDCALL;
        std::memcpy(&m_psConstants[start * 4], data, size_t(count) * 16);
        return D3D_OK;
    }

    // Vertices of a list or strip of triangles; 0 for another type.
    static uint32_t VertexCount(uint32_t type, uint32_t primitives) {
        return type == D3DPT_TRIANGLELIST ? primitives * 3 : type == D3DPT_TRIANGLESTRIP ? primitives + 2 : 0;
    }

    // Into the target, clipped and depth-ranged by the viewport, with the
    // draw's program.
    void BeginDraw(GLuint program) {
        glBindFramebuffer(GL_FRAMEBUFFER, m_target->m_fbo);
        ApplyClipRect(&m_viewport);
        glDepthRange(m_viewport.MinZ, m_viewport.MaxZ);
        glUseProgram(program);
    }

    // Vertices through the bound vertex shader (and pixel shader, or the
    // fixed stages), mapped by the viewport.
    DxHresult DrawShaded(uint32_t type, uint32_t primitives, const void *vertices, uint32_t stride) {
        const uint32_t count = VertexCount(type, primitives);
        if (!count || !stride)
            return D3DERR_INVALIDCALL;
        const GlFog fog = ShadedFog();
        GLuint program = m_ps ? DxGlShaderProgram(m_vs, m_ps, fog != GL_FOG_NONE, std::string(), {})
                              : DxGlShaderProgram(m_vs, m_ps, false, FragmentKey(fog),
                                                  [&] { return FragmentSource(true, fog); });
        if (!program)
            return D3DERR_INVALIDCALL;
        BeginDraw(program);
        DxGlShaderUniforms(program, m_vsConstants, m_psConstants, float(m_viewport.Width), float(m_viewport.Height));
        // A pixel shader's unfogged draws use its program without fog.
        if (fog != GL_FOG_NONE)
            ApplyFog(program, m_ps ? "dxFogColor" : "fogColor", m_ps ? "dxFogRamp" : "fogRamp", float(fog));
        ApplyBlend();
        ApplyDepthAndCulling();
        BindStages(program, 8);
        glBindVertexArray(m_vao);
        const GLint first = UploadVertices(vertices, size_t(count) * stride, stride);
        DxGlShaderAttributes(m_vs, m_fvf, m_decl ? static_cast<GlDecl *>(m_decl)->m_elements.data() : nullptr,
                             stride, &m_enabledArrays);
        glDrawArrays(type == D3DPT_TRIANGLELIST ? GL_TRIANGLES : GL_TRIANGLE_STRIP, first, GLsizei(count));
        ++s_stats.draws;
        // Whatever draws next sets its own viewport, depth and culling.
        return D3D_OK;
    }

    // The vertices of a frame's draws follow one another in a buffer of the
    // frame's own, which keeps what it was given when the frame before last
    // but one used it. A draw whose bytes lie there already (the screen drawn
    // again as it was) sends nothing: the GL draws from what it holds. Only
    // the draws that changed, and those after one whose size changed, go up.
    // Answers the draw's first vertex in the bound buffer.
    GLint UploadVertices(const void *vertices, size_t bytes, uint32_t stride) {
        ++s_stats.vertexDraws;
        if (bytes > STREAM_LARGE) {
            // A large draw (a terrain patch) goes up on its own, as it would
            // rarely be found again and would only swell the frame buffers.
            glBindBuffer(GL_ARRAY_BUFFER, m_largeVbo);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), vertices, GL_STREAM_DRAW);
            ++s_stats.vertexUploads;
            return 0;
        }
        size_t at = (m_streamAt + stride - 1) / stride * stride;
        if (at + bytes > STREAM_LIMIT && m_streamAt) {
            EndStreamFrame();  // drawn long without a present: a new buffer
            at = 0;
        }
        StreamSlot &slot = m_slots[m_slot];
        glBindBuffer(GL_ARRAY_BUFFER, slot.vbo);
        const size_t end = at + bytes;
        if (end > slot.capacity) {
            // New storage: what the frame's draws so far put in goes along
            // (the draws made keep the old storage), what lay past it is gone.
            slot.capacity = std::max<size_t>(end + end / 2, 1 << 16);
            slot.bytes.resize(std::min(slot.bytes.size(), at));
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(slot.capacity), nullptr, GL_DYNAMIC_DRAW);
            if (!slot.bytes.empty())
                glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(slot.bytes.size()), slot.bytes.data());
        }
        m_streamAt = end;
        if (end <= slot.bytes.size() && std::memcmp(slot.bytes.data() + at, vertices, bytes) == 0)
            return GLint(at / stride);
        // The range written is used by no draw of this frame yet, and the
        // slot's last frame has finished (its fence was waited for): the
        // write needs no synchronising. Bytes between what the buffer holds
        // and the draw are written too, so that all it holds is known.
        const size_t from = std::min(at, slot.bytes.size());
        if (slot.bytes.size() < end)
            slot.bytes.resize(end);
        std::fill(slot.bytes.begin() + ptrdiff_t(from), slot.bytes.begin() + ptrdiff_t(at), uint8_t(0));
        std::memcpy(slot.bytes.data() + at, vertices, bytes);
        void *mapped = glMapBufferRange(GL_ARRAY_BUFFER, GLintptr(from), GLsizeiptr(end - from),
                                        GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
        if (mapped) {
            std::memcpy(mapped, slot.bytes.data() + from, end - from);
            glUnmapBuffer(GL_ARRAY_BUFFER);
        } else {
            glBufferSubData(GL_ARRAY_BUFFER, GLintptr(from), GLsizeiptr(end - from), slot.bytes.data() + from);
        }
        ++s_stats.vertexUploads;
        return GLint(at / stride);
    }

    // The frame's vertex buffer is done with: fenced, and the next one is
    // taken once the GL has finished the frame that used it last.
    void EndStreamFrame() {
        StreamSlot &done = m_slots[m_slot];
        if (done.fence)
            glDeleteSync(done.fence);
        done.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        m_slot = (m_slot + 1) % STREAM_SLOTS;
        m_streamAt = 0;
        StreamSlot &next = m_slots[m_slot];
        if (next.fence) {
            // A second is far beyond any frame; past it the buffer is not
            // trusted and starts empty.
            if (glClientWaitSync(next.fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull) == GL_TIMEOUT_EXPIRED) {
                next.bytes.clear();
                next.capacity = 0;
            }
            glDeleteSync(next.fence);
            next.fence = nullptr;
        }
    }

    DxHresult DrawPrimitiveUP(uint32_t type, uint32_t primitives, const void *vertices, uint32_t stride) override {
        if (m_vs)
            return DrawShaded(type, primitives, vertices, stride);
        // Without a vertex shader, untransformed vertices go through the
        // fixed-function transform.
        if ((m_fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZ)
            return DrawFixed(type, primitives, vertices, stride);
        if ((m_fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZRHW)
            return D3DERR_INVALIDCALL;
        // Pre-transformed lines too (the performance overlay's plot).
        uint32_t count = type == D3DPT_TRIANGLELIST    ? primitives * 3
                         : type == D3DPT_TRIANGLESTRIP ? primitives + 2
                         : type == D3DPT_LINELIST      ? primitives * 2
                         : type == D3DPT_LINESTRIP     ? primitives + 1
                                                       : 0;
        if (!count)
            return D3DERR_INVALIDCALL;
        // No lights: transformed vertices are lit already.
        DxGlFixedState state = {};
        StageCoords(&state);
        GLuint program = FixedProgram(state);
        if (!program)
            return D3DERR_INVALIDCALL;
        glBindFramebuffer(GL_FRAMEBUFFER, m_target->m_fbo);
        ApplyClipRect();
        glUseProgram(program);
        DxGlFixedUniforms(program, m_fvf, state, float(m_target->m_desc.Width), float(m_target->m_desc.Height));
        ApplyBlend();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        BindStages(program, GL_STAGES);
        glBindVertexArray(m_vao);
        const GLint first = UploadVertices(vertices, size_t(count) * stride, stride);
        DxGlFixedAttributes(m_fvf, state, stride, &m_enabledArrays);
        ++s_stats.draws;
        const GLenum mode = type == D3DPT_TRIANGLELIST    ? GL_TRIANGLES
                            : type == D3DPT_TRIANGLESTRIP ? GL_TRIANGLE_STRIP
                            : type == D3DPT_LINELIST      ? GL_LINES
                                                          : GL_LINE_STRIP;
        glDrawArrays(mode, first, GLsizei(count));
        return D3D_OK;
    }

    // A 2-D texture is bound at the stage (cube maps need the transformed
    // vertices' directions, which this back-end does not draw yet).
    bool Textured(uint32_t s) const { return m_textures[s] && m_textures[s]->GetType() == D3DRTYPE_TEXTURE; }

    // Stages run up to the first disabled one.
    uint32_t ActiveStages() const {
        uint32_t n = 0;
        while (n < GL_STAGES && m_stages[n][D3DTSS_COLOROP] != D3DTOP_DISABLE)
            ++n;
        return n;
    }

    // With a vertex shader a stage samples the coordinate register its index
    // names, divided by w when it projects; the fixed vertex programs give
    // each stage its own, already transformed.
    std::string StageCoordsName(uint32_t s, bool shaded) const {
        return "dxTex" + std::to_string(shaded ? m_stages[s][D3DTSS_TEXCOORDINDEX] & 7 : s);
    }
    bool StageProjects(uint32_t s, bool shaded) const {
        if (shaded)
            return (m_stages[s][D3DTSS_TEXTURETRANSFORMFLAGS] & D3DTTFF_PROJECTED) != 0;
        return DxGlFixedProjected({m_stages[s][D3DTSS_TEXCOORDINDEX], m_stages[s][D3DTSS_TEXTURETRANSFORMFLAGS], {}});
    }

    // The fixed stages' program linked with the fixed vertex program of the
    // vertex format and state, each generated once.
    GLuint FixedProgram(const DxGlFixedState &state) {
        std::string key = "F" + DxGlFixedKey(m_fvf, state) + "|";
        auto found = m_fixedVertex.find(key);
        if (found == m_fixedVertex.end())
            found = m_fixedVertex.emplace(key, Compile(GL_VERTEX_SHADER, DxGlFixedSource(m_fvf, state))).first;
        for (uint32_t s = 0; s < GL_STAGES; ++s) {
            key += char('0' + Textured(s) + 2 * StageProjects(s, false));
            for (uint32_t f : s_stageFields)
                key += char(m_stages[s][f] & 0x7F);
            if (m_stages[s][D3DTSS_COLOROP] == D3DTOP_DISABLE)
                break;
        }
        key += char('0' + state.fog);
        auto it = m_programs.find(key);
        if (it != m_programs.end())
            return it->second;
        GLuint program = BuildProgram(found->second, state.fog ? GL_FOG_FIXED : GL_FOG_NONE);
        m_programs[key] = program;
        return program;
    }

    GLuint BuildProgram(GLuint vertex, GlFog fog) {
        GLuint fragment = Compile(GL_FRAGMENT_SHADER, FragmentSource(false, fog));
        GLuint program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        glDeleteShader(fragment);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            glDeleteProgram(program);
            return 0;
        }
        DxGlProgramLinked(program);
        return program;
    }

    // What the shaded fragment source depends on, as a short key: the fog,
    // and for each running stage its texture, projection, coordinate set,
    // operations and arguments.
    std::string FragmentKey(GlFog fog) const {
        std::string key(1, char('0' + fog));
        const uint32_t stages = ActiveStages();
        for (uint32_t s = 0; s < stages; ++s) {
            const uint32_t words[8] = {uint32_t(Textured(s)) | uint32_t(StageProjects(s, true)) << 1,
                                       m_stages[s][D3DTSS_TEXCOORDINDEX] & 7,
                                       m_stages[s][s_stageFields[0]],
                                       m_stages[s][s_stageFields[1]],
                                       m_stages[s][s_stageFields[2]],
                                       m_stages[s][s_stageFields[3]],
                                       m_stages[s][s_stageFields[4]],
                                       m_stages[s][s_stageFields[5]]};
            key.append(reinterpret_cast<const char *>(words), sizeof(words));
        }
        return key;
    }

    std::string FragmentSource(bool shaded, GlFog fog) {
        const uint32_t stages = ActiveStages();
        std::string source = "#version 330 core\nin vec4 color;\nuniform vec4 tfactor;\n";
        if (fog != GL_FOG_NONE)
            source += "uniform vec4 fogColor;\nuniform vec4 fogRamp;\n";
        if (fog == GL_FOG_VERTEX)
            source += "in float dxFog;\n";
        else if (fog == GL_FOG_FIXED)
            source += "in float dxFogDepth;\n";
        uint32_t declared = 0;
        for (uint32_t s = 0; s < stages; ++s) {
            const uint32_t index = shaded ? m_stages[s][D3DTSS_TEXCOORDINDEX] & 7 : s;
            if (Textured(s) && !(declared & (1u << index))) {
                declared |= 1u << index;
                source += "in vec4 dxTex" + std::to_string(index) + ";\n";
            }
        }
        for (uint32_t s = 0; s < GL_STAGES; ++s)
            source += "uniform sampler2D sampler" + std::to_string(s) + ";\n";
        source += "out vec4 fragColor;\nvoid main() {\n    vec4 current = color;\n";
        for (uint32_t s = 0; s < stages; ++s) {
            const uint32_t *st = m_stages[s];
            const std::string texel = "texel" + std::to_string(s);
            std::string sampled = "vec4(1.0)";
            if (Textured(s)) {
                const std::string at = StageCoordsName(s, shaded);
                sampled = "texture(sampler" + std::to_string(s) + ", " +
                          (StageProjects(s, shaded) ? at + ".xy / " + at + ".w" : at + ".xy") + ")";
            }
            source += "    vec4 " + texel + " = " + sampled + ";\n";
            std::string rgb = Op(st[D3DTSS_COLOROP], Arg(st[D3DTSS_COLORARG1], texel),
                                 Arg(st[D3DTSS_COLORARG2], texel), texel);
            std::string alpha = st[D3DTSS_ALPHAOP] == D3DTOP_DISABLE
                                    ? std::string("current")
                                    : Op(st[D3DTSS_ALPHAOP], Arg(st[D3DTSS_ALPHAARG1], texel),
                                         Arg(st[D3DTSS_ALPHAARG2], texel), texel);
            source += "    current = vec4((" + rgb + ").rgb, (" + alpha + ").a);\n";
        }
        // After the stages and before blending, colour only, each pass alike.
        if (fog == GL_FOG_VERTEX) {
            source += "    current.rgb = mix(fogColor.rgb, current.rgb, clamp(dxFog, 0.0, 1.0));\n";
        } else if (fog != GL_FOG_NONE) {
            source += fog == GL_FOG_PIXEL ? "    float fogDepth = 1.0 / gl_FragCoord.w;\n"
                                          : "    float fogDepth = dxFogDepth;\n";
            // Equal ends make a step at the end.
            source += "    float fogFactor = fogRamp.z > 0.0 ? clamp((fogRamp.y - fogDepth) * fogRamp.z, 0.0, 1.0)\n"
                      "                                      : (fogDepth < fogRamp.y ? 1.0 : 0.0);\n";
            source += "    current.rgb = mix(fogColor.rgb, current.rgb, fogFactor);\n";
        }
        source += "    fragColor = current;\n}\n";
        return source;
    }

    // Each running stage's coordinate index, transform flags and transform.
    void StageCoords(DxGlFixedState *state) const {
        state->stageCount = ActiveStages();
        for (uint32_t s = 0; s < state->stageCount; ++s) {
            DxGlStageCoords &c = state->stages[s];
            c.index = m_stages[s][D3DTSS_TEXCOORDINDEX];
            c.flags = m_stages[s][D3DTSS_TEXTURETRANSFORMFLAGS];
            if (c.flags & 0xFF)
                c.transform = m_texTransforms[s];
        }
    }

    static D3DLIGHT9 DefaultLight() {
        D3DLIGHT9 light = {};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1, 1, 1, 0};
        light.Direction = {0, 0, 1};
        return light;
    }

    DxGlFixedState FixedState() const {
        DxGlFixedState state = {};
        state.world = m_world;
        state.view = m_view;
        state.projection = m_projection;
        state.material = m_material;
        for (const auto &slot : m_lights)
            if (slot.second && state.lightCount < DX_MAX_ACTIVE_LIGHTS)
                state.lights[state.lightCount++] = slot.first;
        state.lighting = m_renderStates[D3DRS_LIGHTING] != 0;
        state.colorVertex = m_renderStates[D3DRS_COLORVERTEX] != 0;
        state.normalize = m_renderStates[D3DRS_NORMALIZENORMALS] != 0;
        state.diffuseSource = m_renderStates[D3DRS_DIFFUSEMATERIALSOURCE];
        state.ambientSource = m_renderStates[D3DRS_AMBIENTMATERIALSOURCE];
        state.emissiveSource = m_renderStates[D3DRS_EMISSIVEMATERIALSOURCE];
        state.ambient = m_renderStates[D3DRS_AMBIENT];
        state.fog = FixedFog();
        StageCoords(&state);
        return state;
    }

    // Untransformed vertices: position, then normal, diffuse and the texture
    // sets as the vertex format has them; transformed,
    // lit, depth-tested and culled as the render states say, mapped by
    // the viewport.
    DxHresult DrawFixed(uint32_t type, uint32_t primitives, const void *vertices, uint32_t stride) {
        const uint32_t count = VertexCount(type, primitives);
        if (!count || !stride)
            return D3DERR_INVALIDCALL;
        const DxGlFixedState state = FixedState();
        GLuint program = FixedProgram(state);
        if (!program)
            return D3DERR_INVALIDCALL;
        BeginDraw(program);
        DxGlFixedUniforms(program, m_fvf, state, float(m_viewport.Width), float(m_viewport.Height));
        if (state.fog)
            ApplyFog(program, "fogColor", "fogRamp", float(GL_FOG_FIXED));
        ApplyBlend();
        ApplyDepthAndCulling();
        BindStages(program, GL_STAGES);
        glBindVertexArray(m_vao);
        const GLint first = UploadVertices(vertices, size_t(count) * stride, stride);
        DxGlFixedAttributes(m_fvf, state, stride, &m_enabledArrays);
        glDrawArrays(type == D3DPT_TRIANGLELIST ? GL_TRIANGLES : GL_TRIANGLE_STRIP, first, GLsizei(count));
        ++s_stats.draws;
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_TRUE);
        glDepthRange(0.0, 1.0);
        glViewport(0, 0, GLsizei(m_target->m_desc.Width), GLsizei(m_target->m_desc.Height));
        return D3D_OK;
    }

    // The current depth surface goes with whatever is drawn into, texture
    // targets included: without it their models would draw unsorted. A depth
    // surface larger than the target serves its lower-left part, as on the
    // device the back end stands for.
    void AttachDepth() {
        if (!m_target || m_target->m_attachedDepth == m_depthSurface)
            return;
        glBindFramebuffer(GL_FRAMEBUFFER, m_target->m_fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        DxSafeRelease(m_target->m_attachedDepth);
        if (m_depthSurface) {
            const GLenum attach =
                m_depthSurface->m_desc.Format == D3DFMT_D16 ? GL_DEPTH_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT;
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, attach, GL_RENDERBUFFER, m_depthSurface->m_renderbuffer);
            m_depthSurface->AddRef();
            m_target->m_attachedDepth = m_depthSurface;
        }
    }

    // Targets are stored top row first, so a triangle clockwise on the
    // device's screen is counter-clockwise to the GL.
    void ApplyDepthAndCulling() {
        if (m_renderStates[D3DRS_ZENABLE] && m_target->m_attachedDepth) {
            static const GLenum s_funcs[9] = {GL_ALWAYS, GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                              GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
            const uint32_t func = m_renderStates[D3DRS_ZFUNC];
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(s_funcs[func < 9 ? func : 8]);
            glDepthMask(m_renderStates[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        const uint32_t cull = m_renderStates[D3DRS_CULLMODE];
        if (cull == D3DCULL_CW || cull == D3DCULL_CCW) {
            glEnable(GL_CULL_FACE);
            glFrontFace(GL_CCW);
            glCullFace(cull == D3DCULL_CCW ? GL_BACK : GL_FRONT);
        } else {
            glDisable(GL_CULL_FACE);
        }
    }

    // Draws and clears are clipped to the viewport, and to the scissor
    // rectangle when its test is on.
    // The GL viewport becomes the given one, else the whole target.
    void ApplyClipRect(const D3DVIEWPORT9 *view = nullptr) {
        int32_t x0 = int32_t(m_viewport.X), y0 = int32_t(m_viewport.Y);
        int32_t x1 = x0 + int32_t(m_viewport.Width), y1 = y0 + int32_t(m_viewport.Height);
        if (m_renderStates[D3DRS_SCISSORTESTENABLE]) {
            x0 = std::max(x0, m_scissor.left);
            y0 = std::max(y0, m_scissor.top);
            x1 = std::min(x1, m_scissor.right);
            y1 = std::min(y1, m_scissor.bottom);
        }
        if (view)
            glViewport(GLint(view->X), GLint(view->Y), GLsizei(view->Width), GLsizei(view->Height));
        else
            glViewport(0, 0, GLsizei(m_target->m_desc.Width), GLsizei(m_target->m_desc.Height));
        glEnable(GL_SCISSOR_TEST);
        glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
    }

    // The texture factor and the textured stages' bindings and filters for a
    // program; translated pixel programs name their samplers dxS<n> as well.
    void BindStages(GLuint program, uint32_t stages) {
        const uint32_t factor = m_renderStates[D3DRS_TEXTUREFACTOR];
        glUniform4f(DxGlProgramTFactor(program), float((factor >> 16) & 0xFF) / 255.0f, float((factor >> 8) & 0xFF) / 255.0f,
                    float(factor & 0xFF) / 255.0f, float(factor >> 24) / 255.0f);
        for (uint32_t s = 0; s < stages; ++s) {
            if (!Textured(s))
                continue;
            auto *texture = static_cast<GlTexture *>(static_cast<IDxTexture *>(m_textures[s]));
            glActiveTexture(GL_TEXTURE0 + s);
            glBindTexture(GL_TEXTURE_2D, texture->m_texture);
            const GLint filter = m_samplers[s][D3DSAMP_MAGFILTER] == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
            texture->SetParameter(0, GL_TEXTURE_MAG_FILTER, filter);
            texture->SetParameter(1, GL_TEXTURE_MIN_FILTER, filter);
            // Clamped layers (ground overlays, decals) must not repeat their
            // texture beyond its edge.
            auto wrap = [&](uint32_t state) {
                return GLint(m_samplers[s][state] == D3DTADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT);
            };
            texture->SetParameter(2, GL_TEXTURE_WRAP_S, wrap(D3DSAMP_ADDRESSU));
            texture->SetParameter(3, GL_TEXTURE_WRAP_T, wrap(D3DSAMP_ADDRESSV));
        }
        glActiveTexture(GL_TEXTURE0);
    }
    void ApplyBlend() {
        if (!m_renderStates[D3DRS_ALPHABLENDENABLE]) {
            glDisable(GL_BLEND);
            return;
        }
        auto factor = [](uint32_t blend) -> GLenum {
            switch (blend) {
            case D3DBLEND_ZERO:
                return GL_ZERO;
            case D3DBLEND_SRCALPHA:
                return GL_SRC_ALPHA;
            case D3DBLEND_INVSRCALPHA:
                return GL_ONE_MINUS_SRC_ALPHA;
            case D3DBLEND_SRCCOLOR:
                return GL_SRC_COLOR;
            case D3DBLEND_INVSRCCOLOR:
                return GL_ONE_MINUS_SRC_COLOR;
            case D3DBLEND_DESTCOLOR:
                return GL_DST_COLOR;
            default:
                return GL_ONE;
            }
        };
        glEnable(GL_BLEND);
        glBlendFunc(factor(m_renderStates[D3DRS_SRCBLEND]), factor(m_renderStates[D3DRS_DESTBLEND]));
    }

    // The window's pixels are shown without the display's vertical sync, so
    // a device asked to wait for it keeps to the display's rate itself: the
    // client then leaves its frames unpaced, as it does on a synced display.
    void WaitForVerticalSync() {
        if (m_params.PresentationInterval != D3DPRESENT_INTERVAL_ONE)
            return;
        OsDesktopMode desktop;
        OsDesktopGetMode(&desktop);
        const auto period = std::chrono::microseconds(1000000 / (desktop.refreshRate ? desktop.refreshRate : 60));
        const auto now = std::chrono::steady_clock::now();
        if (m_nextSync > now)
            std::this_thread::sleep_until(m_nextSync);
        m_nextSync = std::max(now, m_nextSync) + period;
    }

    // Rows top first, 32-bit ARGB words.
    void ReadTarget(GlSurface *target, void *dest, uint32_t pitch) {
        uint32_t w = target->m_desc.Width, h = target->m_desc.Height;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target->m_fbo);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        if (pitch == w * 4) {
            // Packed rows: straight into the caller's pixels, no second copy.
            glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, dest);
        } else {
            std::vector<uint32_t> rows(size_t(w) * h);
            glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
            for (uint32_t y = 0; y < h; ++y)
                std::memcpy(static_cast<uint8_t *>(dest) + size_t(y) * pitch, &rows[size_t(y) * w], size_t(w) * 4);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, m_target->m_fbo);
    }

private:
    OsWindow *m_window;
    D3DPRESENT_PARAMETERS m_params = {};
    GlSurface *m_back = nullptr;
    GlSurface *m_target = nullptr;  // drawn into: the back buffer or a texture's first level
    GlSurface *m_depth = nullptr;
    GlSurface *m_depthSurface = nullptr;  // set by SetDepthStencilSurface
    D3DVIEWPORT9 m_viewport = {};
    DxRect m_scissor = {};
    uint32_t m_renderStates[D3DRS_STATES] = {};
    uint32_t m_stages[8][D3DTSS_STATES] = {};
    uint32_t m_samplers[8][D3DSAMP_STATES] = {};
    IDxBaseTexture *m_textures[8] = {};
    std::vector<uint8_t> m_gathered;  // indexed draws' vertices, reused
    std::vector<uint32_t> m_presented;  // the last present's pixels, reused
    IDxVertexBuffer *m_stream = nullptr;
    uint32_t m_streamOffset = 0, m_streamStride = 0;
    IDxIndexBuffer *m_indices = nullptr;
    uint32_t m_fvf = 0;
    D3DMATRIX m_world = {}, m_view = {}, m_projection = {};
    D3DMATRIX m_texTransforms[8] = {};
    D3DMATERIAL9 m_material = {};
    std::vector<std::pair<D3DLIGHT9, bool>> m_lights;  // by index: the light, enabled
    std::unordered_map<std::string, GLuint> m_fixedVertex;
    IDxVertexDeclaration *m_decl = nullptr;
    IDxVertexShader *m_vs = nullptr;
    IDxPixelShader *m_ps = nullptr;
    float m_vsConstants[256 * 4] = {};
    float m_psConstants[32 * 4] = {};
    D3DGAMMARAMP m_gamma = {};
    GLuint m_vao = 0;
    static constexpr uint32_t STREAM_SLOTS = 3;
    static constexpr size_t STREAM_LIMIT = size_t(16) << 20;
    static constexpr size_t STREAM_LARGE = size_t(256) << 10;
    GLuint m_largeVbo = 0;
    struct StreamSlot {
        GLuint vbo = 0;
        size_t capacity = 0;
        std::vector<uint8_t> bytes;  // what the buffer holds, from its start
        GLsync fence = nullptr;
    };
    StreamSlot m_slots[STREAM_SLOTS];
    uint32_t m_slot = 0;
    size_t m_streamAt = 0;  // where the frame's next vertices go
    uint32_t m_enabledArrays = 0;  // of m_vao, by location
    std::unordered_map<std::string, GLuint> m_programs;
    std::chrono::steady_clock::time_point m_nextSync;
};

uint32_t FormatOfBits(uint32_t bits) {
    return bits > 16 ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5;
}

// A hexadecimal id from a sysfs file ("0x10de\n"); 0 when unreadable.
uint32_t ReadSysfsId(const std::string &path) {
    FILE *file = std::fopen(path.c_str(), "r");
    if (!file)
        return 0;
    unsigned value = 0;
    if (std::fscanf(file, "%x", &value) != 1)
        value = 0;
    std::fclose(file);
    return value;
}

#ifndef EGL_DRM_RENDER_NODE_FILE_EXT
#define EGL_DRM_RENDER_NODE_FILE_EXT 0x3377
#endif

// The PCI vendor and device of the GPU the context renders on: those of
// its DRM node in sysfs. A software renderer has no node: 0 and 0.
void GlPciIds(uint32_t *vendor, uint32_t *device) {
    *vendor = *device = 0;
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_device_query") &&
        !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_device_base"))
        return;
    EGLAttrib attrib = 0;
    if (!eglQueryDisplayAttribEXT(s_gl.display, EGL_DEVICE_EXT, &attrib) || !attrib)
        return;
    auto eglDevice = reinterpret_cast<EGLDeviceEXT>(attrib);
    const char *extensions = eglQueryDeviceStringEXT(eglDevice, EGL_EXTENSIONS);
    if (!extensions || !std::strstr(extensions, "EGL_EXT_device_drm"))
        return;
    const char *node = nullptr;
    if (std::strstr(extensions, "EGL_EXT_device_drm_render_node"))
        node = eglQueryDeviceStringEXT(eglDevice, EGL_DRM_RENDER_NODE_FILE_EXT);
    if (!node)
        node = eglQueryDeviceStringEXT(eglDevice, EGL_DRM_DEVICE_FILE_EXT);
    if (!node)
        return;
    struct stat st;
    if (stat(node, &st) != 0 || !S_ISCHR(st.st_mode))
        return;
    const std::string pci = "/sys/dev/char/" + std::to_string(major(st.st_rdev)) + ":" +
                            std::to_string(minor(st.st_rdev)) + "/device/";
    *vendor = ReadSysfsId(pci + "vendor");
    *device = *vendor ? ReadSysfsId(pci + "device") : 0;
}

class GlSystem : public Counted<IDxSystem> {
public:
    GlSystem() {
        const char *vendor = reinterpret_cast<const char *>(glGetString(GL_VENDOR));
        const char *renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
        std::snprintf(m_id.Description, sizeof(m_id.Description), "%s", renderer ? renderer : "OpenGL");
        std::snprintf(m_id.Driver, sizeof(m_id.Driver), "%s", vendor ? vendor : "");
        GlPciIds(&m_id.VendorId, &m_id.DeviceId);
        GLint size = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
        m_maxTexture = uint32_t(size);
    }
    uint32_t GetAdapterCount() override { return 1; }
    DxHresult GetDeviceCaps(uint32_t adapter, uint32_t deviceType, D3DCAPS9 *caps) override {
        if (adapter)
            return D3DERR_INVALIDCALL;
        std::memset(caps, 0, sizeof(*caps));
        caps->DeviceType = deviceType;
        // What this back-end carries out today: pixel stages, pre-transformed
        // vertices and the fixed-function vertex transforms and lights; no
        // clip planes yet.
        caps->DevCaps = D3DDEVCAPS_HWRASTERIZATION;
        // The gamma ramp reaches the display through the window.
        caps->Caps2 = D3DCAPS2_FULLSCREENGAMMA;
        caps->TextureFilterCaps = D3DPTFILTERCAPS_MIPFPOINT;
        caps->MaxTextureWidth = caps->MaxTextureHeight = m_maxTexture;
        caps->MaxTextureBlendStages = GL_STAGES;
        caps->MaxSimultaneousTextures = GL_STAGES;
        // Pixel programs up to 2.0 are translated to GLSL.
        caps->PixelShaderVersion = DxShaderVersionPs(2, 0);
        return D3D_OK;
    }
    DxHresult GetAdapterIdentifier(uint32_t adapter, uint32_t, D3DADAPTER_IDENTIFIER9 *id) override {
        if (adapter)
            return D3DERR_INVALIDCALL;
        *id = m_id;
        return D3D_OK;
    }
    // The modes of display 0 in the format's depth.
    uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) override {
        if (adapter)
            return 0;
        uint32_t count = 0;
        OsDesktopMode mode;
        for (uint32_t i = 0; OsDesktopEnumMode(i, &mode); ++i)
            count += FormatOfBits(mode.bitsPerPixel) == format;
        return count;
    }
    DxHresult EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index, D3DDISPLAYMODE *out) override {
        if (adapter)
            return D3DERR_INVALIDCALL;
        OsDesktopMode mode;
        for (uint32_t i = 0; OsDesktopEnumMode(i, &mode); ++i) {
            if (FormatOfBits(mode.bitsPerPixel) != format)
                continue;
            if (!index--) {
                *out = {mode.width, mode.height, mode.refreshRate, format};
                return D3D_OK;
            }
        }
        return D3DERR_INVALIDCALL;
    }
    DxHresult GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE *mode) override {
        if (adapter)
            return D3DERR_INVALIDCALL;
        OsDesktopMode desktop;
        OsDesktopGetMode(&desktop);
        *mode = {desktop.width, desktop.height, desktop.refreshRate, FormatOfBits(desktop.bitsPerPixel)};
        return D3D_OK;
    }
    DxHresult CheckDeviceMultiSampleType(uint32_t, uint32_t, uint32_t, int32_t, uint32_t, uint32_t *) override {
        return D3DERR_NOTAVAILABLE;
    }
    DxHresult CheckDeviceFormat(uint32_t adapter, uint32_t, uint32_t, uint32_t usage, uint32_t type,
                                uint32_t format) override {
        if (adapter)
            return D3DERR_INVALIDCALL;
        bool plain = format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
        if (usage & D3DUSAGE_RENDERTARGET)
            return plain && type == D3DRTYPE_TEXTURE ? D3D_OK : D3DERR_NOTAVAILABLE;
        if (type == D3DRTYPE_CUBETEXTURE)
            return plain ? D3D_OK : D3DERR_NOTAVAILABLE;
        return GlFormatOf(format) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    DxHresult CheckDepthStencilMatch(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override { return D3D_OK; }
    DxHresult CreateDevice(uint32_t adapter, uint32_t, void *window, uint32_t, D3DPRESENT_PARAMETERS *pp,
                           IDxDevice **device) override {
        if (adapter || !pp->BackBufferWidth || !pp->BackBufferHeight)
            return D3DERR_INVALIDCALL;
        if (!GlAcquire())
            return D3DERR_NOTAVAILABLE;
        *device = new GlDevice(*pp, static_cast<OsWindow *>(window));
        return D3D_OK;
    }
    uint64_t GetVideoMemory() override { return 0; }

private:
    D3DADAPTER_IDENTIFIER9 m_id = {};
    uint32_t m_maxTexture = 0;
};

}  // namespace

void DxGlSetForceDecode(bool decode) {
    s_forceDecode = decode;
}

bool DxGlReadTexture(IDxBaseTexture *texture, uint32_t face, uint32_t level, std::vector<uint32_t> *pixels) {
    GLenum target;
    GLuint name;
    uint32_t w, h;
    D3DSURFACE_DESC desc = {};
    if (texture->GetType() == D3DRTYPE_TEXTURE) {
        auto *t = static_cast<GlTexture *>(static_cast<IDxTexture *>(texture));
        if (DxFailed(t->GetLevelDesc(level, &desc)))
            return false;
        target = GL_TEXTURE_2D;
        name = t->m_texture;
    } else {
        auto *t = static_cast<GlCubeTexture *>(static_cast<IDxCubeTexture *>(texture));
        if (face >= 6 || DxFailed(t->GetLevelDesc(level, &desc)))
            return false;
        target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + face;
        name = t->m_texture;
    }
    w = desc.Width;
    h = desc.Height;
    pixels->assign(size_t(w) * h, 0);
    glBindTexture(texture->GetType() == D3DRTYPE_TEXTURE ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP, name);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(target, GLint(level), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels->data());
    return glGetError() == GL_NO_ERROR;
}

IDxSystem *DxGlCreateSystem() {
    s_error.clear();
    if (!GlAcquire())
        return nullptr;
    // What the adapter reports is read once; the devices hold the context.
    IDxSystem *system = new GlSystem;
    GlReleaseContext();
    return system;
}

DxGlStats DxGlGetStats() {
    DxGlStats stats = s_stats;
    stats.uniformUploads = DxGlShaderUniformUploads();
    return stats;
}

const char *DxGlGetError() {
    return s_error.c_str();
}
