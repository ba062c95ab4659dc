/*
 * Turns Direct3D 9 shader bytecode into GL shaders, links them into programs on demand and feeds
 * those programs their vertex arrays and uniforms. Creation parses the tokens, translates them to
 * GLSL and compiles at once; linking waits until a pair is asked for, and the result is cached in
 * the vertex shader object. A file-wide table, keyed by GL program name, remembers what each
 * program's uniforms hold, so entries must go when a name is deleted or linked anew. Uniform
 * uploads act on the program in use, so the caller makes it current first.
 */
#include "engine/gr/dx9/gl/dxglshader.h"

#include "base/rtl/rtllog.h"
#include "engine/gr/dx9/dx9bc.h"

#include <cstring>
#include <unordered_map>

// On failure the shader object still exists in *shader and the caller has to delete it; *log is
// written only then.
bool DxGlCompileShader(GLenum type, const std::string &source, GLuint *shader, std::string *log) {
    *shader = glCreateShader(type);
    const char *text = source.c_str();
    glShaderSource(*shader, 1, &text, nullptr);
    glCompileShader(*shader);
    GLint ok = 0;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &ok);
    if (ok)
        return true;
    char buffer[1024] = {};
    glGetShaderInfoLog(*shader, sizeof(buffer), nullptr, buffer);
    *log = buffer;
    return false;
}

namespace {

// Counts up for each shader object and is never reused, unlike an address, so an old cache key
// can't match a newer object.
uint64_t s_serial = 0;

// What a program's uniforms hold: set once they went up, compared before
// every draw so that an unchanged draw sends none.
struct ProgramUniforms {
    // The located flags tell "not looked up yet" from a location of -1, which means the program
    // lacks the uniform. The Set flags force the first upload, since the stored values mean
    // nothing before it.
    bool located = false, vsSet = false, psSet = false, sizeSet = false, tfactorLocated = false;
    GLint vs = -1, ps = -1, size = -1, tfactor = -1;
    float width = 0, height = 0;
    // Four floats per register. Whole arrays are compared and copied, so callers must pass 1024
    // floats for the vertex constants and, where the program has psC, 128 for the pixel ones.
    float vsValues[256 * 4];
    float psValues[32 * 4];
};
std::unordered_map<GLuint, ProgramUniforms> s_uniforms;
uint64_t s_uniformUploads = 0;

// Reference-counted holder of a parsed shader and its GL objects. The count starts at one, which
// belongs to whoever created it.
template <class Base>
class GlShader : public Base {
public:
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override {
        const uint32_t left = --m_refs;
        if (!left)
            delete this;
        return left;
    }
    // Only vertex shaders have entries here, so a program outlives its pixel shader and goes with
    // its vertex shader. An entry may be 0 after a failed link, which glDeleteProgram ignores.
    ~GlShader() override {
        for (auto &entry : m_programs) {
            s_uniforms.erase(entry.second);
            glDeleteProgram(entry.second);
        }
        glDeleteShader(m_shader);
        if (m_fogShader)
            glDeleteShader(m_fogShader);
    }

    DxBcProgram m_program;
    GLuint m_shader = 0;     // pixel shaders: without fog
    GLuint m_fogShader = 0;  // pixel shaders with fog, made when first drawn fogged
    uint64_t m_serial = ++s_serial;  // names the object in program keys
    // Linked programs by their fragment side (vertex shaders only).
    std::unordered_map<std::string, GLuint> m_programs;

private:
    uint32_t m_refs = 1;
};
using GlVertexShader = GlShader<IDxVertexShader>;
using GlPixelShader = GlShader<IDxPixelShader>;

GLuint CompileChecked(GLenum type, const std::string &source) {
    GLuint shader = 0;
    std::string log;
    if (!DxGlCompileShader(type, source, &shader, &log)) {
        LogMsgA(2, "Translated shader does not compile: %s", log.c_str());
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Leaves *out null unless everything succeeds; each failure path releases the half-built object,
// whose destructor frees what it holds.
template <class Shader, class Interface>
DxHresult Create(const uint32_t *tokens, size_t count, bool pixel, Interface **out) {
    *out = nullptr;
    auto *shader = new Shader;
    std::string error;
    if (!DxBcParse(tokens, count, &shader->m_program, &error) || shader->m_program.pixel != pixel) {
        LogMsgA(2, "Shader refused: %s", error.empty() ? "wrong kind" : error.c_str());
        shader->Release();
        return D3DERR_INVALIDCALL;
    }
    // The second argument to DxBcToGlsl asks for fog. Vertex shaders are translated with it on, so
    // one compiled object links with both the plain and the fogged pixel variant.
    shader->m_shader =
        CompileChecked(pixel ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER, DxBcToGlsl(shader->m_program, !pixel));
    if (!shader->m_shader) {
        shader->Release();
        return D3DERR_INVALIDCALL;
    }
    *out = shader;
    return D3D_OK;
}

// Holds the arguments for glVertexAttribPointer. The size may be GL_BGRA instead of a count, for
// colours stored blue first; GL accepts that for unsigned bytes only when they are normalised.
struct Attribute {
    bool present;
    GLint size;
    GLenum type;
    GLboolean normalised;
    size_t offset;
};

// Where a declared usage sits in a vertex of the format.
Attribute FromFvf(uint32_t fvf, uint8_t usage, uint8_t index) {
    // Walks the format's fields in memory order: each block either answers the request or adds its
    // size. With XYZ, normal, diffuse and one texture set, the normal is at 12, the colour at 24
    // and the set at 28.
    size_t offset = 0;
    Attribute none = {false, 0, 0, GL_FALSE, 0};
    const uint32_t position = fvf & D3DFVF_POSITION_MASK;
    const size_t positionBytes = position == D3DFVF_XYZRHW ? 16 : 12;
    if (usage == D3DDECLUSAGE_POSITION && index == 0)
        return {position != 0, position == D3DFVF_XYZRHW ? 4 : 3, GL_FLOAT, GL_FALSE, 0};
    offset += positionBytes;
    if (position == D3DFVF_XYZB1) {
        if (usage == D3DDECLUSAGE_BLENDINDICES && index == 0)
            return {true, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, offset};
        offset += 4;
    }
    if (fvf & D3DFVF_NORMAL) {
        if (usage == D3DDECLUSAGE_NORMAL && index == 0)
            return {true, 3, GL_FLOAT, GL_FALSE, offset};
        offset += 12;
    }
    if (fvf & 0x20)  // point size
        offset += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        if (usage == D3DDECLUSAGE_COLOR && index == 0)
            return {true, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, offset};
        offset += 4;
    }
    if (fvf & 0x80) {  // specular
        if (usage == D3DDECLUSAGE_COLOR && index == 1)
            return {true, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, offset};
        offset += 4;
    }
    const uint32_t sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (uint32_t i = 0; i < sets && i < 8; ++i) {
        // Two bits per set, from bit 16 up, where 0 means two floats, 1 three, 2 four and 3 one.
        // The limit of eight sets keeps the shift within 32 bits.
        const uint32_t code = (fvf >> (16 + 2 * i)) & 3;
        const GLint floats = code == 0 ? 2 : code == 1 ? 3 : code == 2 ? 4 : 1;
        if (usage == D3DDECLUSAGE_TEXCOORD && index == i)
            return {true, floats, GL_FLOAT, GL_FALSE, offset};
        offset += size_t(floats) * 4;
    }
    return none;
}

Attribute FromElements(const D3DVERTEXELEMENT9 *elements, uint8_t usage, uint8_t index) {
    // The list must end with an element of stream 0xFF, or the loop runs past it. Elements of
    // streams other than 0 are passed over.
    for (const D3DVERTEXELEMENT9 *e = elements; e->Stream != 0xFF; ++e) {
        if (e->Stream != 0 || e->Usage != usage || e->UsageIndex != index)
            continue;
        switch (e->Type) {
        case 0:  // FLOAT1
            return {true, 1, GL_FLOAT, GL_FALSE, e->Offset};
        case D3DDECLTYPE_FLOAT2:
            return {true, 2, GL_FLOAT, GL_FALSE, e->Offset};
        case D3DDECLTYPE_FLOAT3:
            return {true, 3, GL_FLOAT, GL_FALSE, e->Offset};
        case 3:  // FLOAT4
            return {true, 4, GL_FLOAT, GL_FALSE, e->Offset};
        case D3DDECLTYPE_D3DCOLOR:
            return {true, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, e->Offset};
        // Not normalised: a byte of 3 reaches the shader as 3.0, whereas colour bytes are scaled
        // to 0..1.
        case D3DDECLTYPE_UBYTE4:
            return {true, 4, GL_UNSIGNED_BYTE, GL_FALSE, e->Offset};
        default:
            break;
        }
    }
    return {false, 0, 0, GL_FALSE, 0};
}

}  // namespace

DxHresult DxGlCreateVertexShader(const uint32_t *tokens, size_t count, IDxVertexShader **shader) {
    return Create<GlVertexShader>(tokens, count, false, shader);
}

DxHresult DxGlCreatePixelShader(const uint32_t *tokens, size_t count, IDxPixelShader **shader) {
    return Create<GlPixelShader>(tokens, count, true, shader);
}

// The key names the fragment side: pixel shader 7 gives "ps:7", or "ps:7f" when fogged, and
// without a pixel shader the caller's fixedKey serves. That key must therefore differ for every
// different fixed fragment. fixedFragment runs only on a cache miss.
GLuint DxGlShaderProgram(IDxVertexShader *vs, IDxPixelShader *ps, bool fogged, const std::string &fixedKey,
                         const std::function<std::string()> &fixedFragment) {
    auto *vertex = static_cast<GlVertexShader *>(vs);
    auto *pixel = static_cast<GlPixelShader *>(ps);
    const std::string key = ps ? "ps:" + std::to_string(pixel->m_serial) + (fogged ? "f" : "") : fixedKey;
    auto it = vertex->m_programs.find(key);
    if (it != vertex->m_programs.end())
        return it->second;
    if (ps && fogged && !pixel->m_fogShader)
        pixel->m_fogShader = CompileChecked(GL_FRAGMENT_SHADER, DxBcToGlsl(pixel->m_program, true));
    // A fixed-function fragment shader is made for this link alone and deleted below; the other
    // two belong to the pixel shader object.
    GLuint fragment = !ps      ? CompileChecked(GL_FRAGMENT_SHADER, fixedFragment())
                      : fogged ? pixel->m_fogShader
                               : pixel->m_shader;
    GLuint program = 0;
    if (fragment) {
        program = glCreateProgram();
        glAttachShader(program, vertex->m_shader);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        // Once detached, a shader can really be freed when deleted; the linked program keeps its
        // own code.
        glDetachShader(program, vertex->m_shader);
        glDetachShader(program, fragment);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[1024] = {};
            glGetProgramInfoLog(program, sizeof(log), nullptr, log);
            LogMsgA(2, "Shader program does not link: %s", log);
            glDeleteProgram(program);
            program = 0;
        }
        if (!ps)
            glDeleteShader(fragment);
    }
    if (program)
        DxGlProgramLinked(program);
    // Failures are stored as 0 too, so a broken pair isn't compiled and logged again at every
    // draw.
    vertex->m_programs[key] = program;
    return program;
}

// A declaration, when given, takes precedence over the vertex format. The offsets refer to the
// array buffer bound at the time of the call.
void DxGlShaderAttributes(IDxVertexShader *vs, uint32_t fvf, const D3DVERTEXELEMENT9 *elements, uint32_t stride,
                          uint32_t *enabled) {
    const DxBcProgram &program = static_cast<GlVertexShader *>(vs)->m_program;
    uint32_t want = 0;
    for (const DxBcDecl &d : program.decls) {
        const Attribute a =
            elements ? FromElements(elements, d.usage, d.usageIndex) : FromFvf(fvf, d.usage, d.usageIndex);
        const GLuint loc = d.index;
        // Keeps the shifts into the 16-bit set of locations in range; 16 is also the number of
        // attributes GL guarantees.
        if (loc >= 16)
            continue;
        if (!a.present)
            continue;  // a disabled array reads the constant attribute set below
        want |= 1u << loc;
        glVertexAttribPointer(loc, a.size, a.type, a.normalised, GLsizei(stride), reinterpret_cast<const void *>(a.offset));
    }
    // Switching arrays costs the GL a new vertex layout: only changes are made.
    for (uint32_t change = want ^ *enabled; change; change &= change - 1) {
        // Takes the lowest changed bit, which the loop then clears. With arrays 0, 1 and 2 on and
        // only 0 and 2 wanted, the change is binary 010 and just location 1 is switched off.
        const GLuint loc = GLuint(__builtin_ctz(change));
        if (want & (1u << loc))
            glEnableVertexAttribArray(loc);
        else
            glDisableVertexAttribArray(loc);
    }
    *enabled = want;
    // Inputs the vertices don't supply read (0, 0, 0, 1). These values belong to the context and
    // not to the program, so they are set on each call.
    for (const DxBcDecl &d : program.decls) {
        if (d.index < 16 && !(want & (1u << d.index)))
            glVertexAttrib4f(d.index, 0, 0, 0, 1);
    }
}

void DxGlShaderUniforms(GLuint program, const float *vsConstants, const float *psConstants, float width,
                        float height) {
    ProgramUniforms &u = s_uniforms[program];
    if (!u.located) {
        u.located = true;
        u.vs = glGetUniformLocation(program, "vsC");
        u.ps = glGetUniformLocation(program, "psC");
        u.size = glGetUniformLocation(program, "dxTargetSize");
    }
    bool uploaded = false;
    if (!u.vsSet || std::memcmp(u.vsValues, vsConstants, sizeof(u.vsValues)) != 0) {
        std::memcpy(u.vsValues, vsConstants, sizeof(u.vsValues));
        u.vsSet = true;
        glUniform4fv(u.vs, 256, vsConstants);
        uploaded = true;
    }
    // A program without psC skips this before psConstants is read.
    if (u.ps >= 0 && (!u.psSet || std::memcmp(u.psValues, psConstants, sizeof(u.psValues)) != 0)) {
        std::memcpy(u.psValues, psConstants, sizeof(u.psValues));
        u.psSet = true;
        glUniform4fv(u.ps, 32, psConstants);
        uploaded = true;
    }
    if (!u.sizeSet || u.width != width || u.height != height) {
        u.sizeSet = true;
        u.width = width;
        u.height = height;
        glUniform2f(u.size, width, height);
        uploaded = true;
    }
    // Adds at most one per call, however many of the three uniforms were sent.
    s_uniformUploads += uploaded;
}

void DxGlProgramLinked(GLuint program) {
    // A name the GL gives again belongs to a new program with fresh uniforms.
    s_uniforms.erase(program);
    // Left in use: every draw names its program anyway.
    glUseProgram(program);
    for (uint32_t s = 0; s < 8; ++s) {
        // Both names for slot s read texture unit s. Setting them once is enough, as a program
        // keeps its uniform values.
        for (const char *stem : {"sampler", "dxS"}) {
            const std::string name = stem + std::to_string(s);
            const GLint at = glGetUniformLocation(program, name.c_str());
            if (at >= 0)
                glUniform1i(at, GLint(s));
        }
    }
}

// Looked up on first request, apart from the other locations; -1 when the program has no tfactor.
GLint DxGlProgramTFactor(GLuint program) {
    ProgramUniforms &u = s_uniforms[program];
    if (!u.tfactorLocated) {
        u.tfactorLocated = true;
        u.tfactor = glGetUniformLocation(program, "tfactor");
    }
    return u.tfactor;
}

uint64_t DxGlShaderUniformUploads() {
    return s_uniformUploads;
}
