/*
 * Emulates Direct3D 9 fixed-function vertex processing on OpenGL by generating a GLSL vertex
 * shader from a vertex format (FVF) and a block of fixed state. One function spells state choices
 * out as a short text key, one writes the shader source, one uploads the matrices, material and
 * lights it reads, and one points the vertex attributes at the bound buffer. They agree through
 * the small helpers at the top, which decide the texture set, attribute location and transform
 * count of a stage, so a change there reaches several of them at once. Uniform names and attribute
 * locations are a contract between the source text and the upload code.
 */
#include "engine/gr/dx9/gl/dxglfixed.h"

#include <cmath>
#include <cstdio>

namespace {

bool HasDiffuse(uint32_t fvf) {
    return (fvf & D3DFVF_DIFFUSE) != 0;
}

bool HasNormal(uint32_t fvf) {
    return (fvf & D3DFVF_NORMAL) != 0;
}

// Such positions are already in target pixels, so the callers skip the matrices, fog and lighting
// for them.
bool Pretransformed(uint32_t fvf) {
    return (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
}

uint32_t SetCount(uint32_t fvf) {
    return (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
}

// Two bits per set, starting at bit 16, hold the size in a non-linear code: 0 means 2 floats, 1
// means 3, 2 means 4 and 3 means 1. A format that leaves these bits clear therefore has two-float
// sets.
uint32_t SetFloats(uint32_t fvf, uint32_t set) {
    const uint32_t code = (fvf >> (16 + 2 * set)) & 3;
    return code == 0 ? 2 : code == 1 ? 3 : code == 2 ? 4 : 1;
}

// The set a stage reads; -1 when its coordinates are generated or the
// vertex has no such set.
int StageSet(uint32_t fvf, const DxGlStageCoords &c) {
    // The high half of the index selects generated coordinates, the low bits a set; a non-zero
    // high half wins over whatever set number is below it.
    if (c.index & 0xFFFF0000)
        return -1;
    const uint32_t set = c.index & 7;
    return set < SetCount(fvf) ? int(set) : -1;
}

// The components the stage's transform gives; 0 leaves it untransformed.
uint32_t TransformCount(const DxGlStageCoords &c) {
    // The mask drops the projection flag, which lies above the low byte and is tested separately
    // in DxGlFixedProjected.
    const uint32_t count = c.flags & 0xFF;
    return count >= 1 && count <= 4 ? count : 0;
}

// Location 3 belongs to the normal, so set 0 takes 2 and the later sets skip over it: set 1 is at
// 4, set 7 at 10.
GLuint SetLocation(uint32_t set) {
    return set ? 3 + set : 2;
}

// Where a texture set sits in a vertex of the format.
size_t SetOffset(uint32_t fvf, uint32_t set) {
    // Fields are summed in the fixed order of an FVF vertex. With an untransformed position,
    // normal, diffuse and a two-float set 0, set 1 starts at 12 + 12 + 4 + 8 = 36.
    size_t offset = Pretransformed(fvf) ? 16 : 12;
    if (HasNormal(fvf))
        offset += 12;
    if (fvf & 0x20)  // point size
        offset += 4;
    if (HasDiffuse(fvf))
        offset += 4;
    if (fvf & 0x80)  // specular
        offset += 4;
    for (uint32_t i = 0; i < set; ++i)
        offset += size_t(SetFloats(fvf, i)) * 4;
    return offset;
}

// The stage's coordinates as the texture transform takes them: a set is
// padded with 1 in the component after its last and 0 beyond.
std::string StageInput(uint32_t fvf, const DxGlStageCoords &c) {
    const int set = StageSet(fvf, c);
    if (set >= 0) {
        const std::string in = "inTex" + std::to_string(set);
        // The place of the 1 decides which matrix row translates: for a two-float set it is the
        // third component, so the third row of the transform is added to the result. The swizzles
        // also discard the filler GL puts in the missing components of a vec4 input.
        switch (SetFloats(fvf, uint32_t(set))) {
        case 1:
            return "vec4(" + in + ".x, 1.0, 0.0, 0.0)";
        case 2:
            return "vec4(" + in + ".xy, 1.0, 0.0)";
        case 3:
            return "vec4(" + in + ".xyz, 1.0)";
        default:
            return in;
        }
    }
    // These expressions name the shader locals P and N, so each case that uses them must also be
    // accepted by Generates, or an unlit shader would refer to undeclared variables.
    switch (c.index & 0xFFFF0000) {
    case D3DTSS_TCI_CAMERASPACENORMAL:
        return "vec4(N, 1.0)";
    case D3DTSS_TCI_CAMERASPACEPOSITION:
        return "vec4(P, 1.0)";
    case D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR:
        return "vec4(reflect(length(P) > 0.0 ? normalize(P) : P, N), 1.0)";
    default:
        return "vec4(0.0, 0.0, 1.0, 0.0)";  // no such set
    }
}

// Whether any stage generates its coordinates from the camera-space
// position and normal.
bool Generates(const DxGlFixedState &state) {
    for (uint32_t s = 0; s < state.stageCount && s < DXGL_STAGES; ++s) {
        const uint32_t generated = state.stages[s].index & 0xFFFF0000;
        if (generated && generated <= D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR)
            return true;
    }
    return false;
}

// A material colour taken from the vertex's diffuse colour or the material.
std::string Source(uint32_t fvf, const DxGlFixedState &state, uint32_t source, const char *material) {
    // The vertex colour is used only if the source asks for it, colorVertex is on and the format
    // carries a diffuse colour; otherwise the material uniform stands in.
    if (source == D3DMCS_COLOR1 && state.colorVertex && HasDiffuse(fvf))
        return "inColor";
    return material;
}

// "name[i]", formatted rather than concatenated: g++ 12 at -O3 takes the
// concatenation's copies for overlapping ones and fails the build.
std::string Indexed(const char *name, uint32_t i) {
    char buf[48];
    snprintf(buf, sizeof(buf), "%s[%u]", name, i);
    return buf;
}

// glUniform calls act on the current program, so the program must already be in use. A name the
// linker dropped gives location -1, which GL silently ignores.
void SetVec4(GLuint program, const std::string &name, float x, float y, float z, float w) {
    glUniform4f(glGetUniformLocation(program, name.c_str()), x, y, z, w);
}

void SetColor(GLuint program, const std::string &name, const D3DCOLORVALUE &c) {
    SetVec4(program, name, c.r, c.g, c.b, c.a);
}

// A point of row-vector space through m (w = 1), or a direction (w = 0).
D3DVECTOR Apply(const D3DVECTOR &v, const D3DMATRIX &m, float w) {
    // The fourth row is the translation, so w = 0 leaves it out and a direction is only rotated
    // and scaled.
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + w * m.m[3][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + w * m.m[3][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + w * m.m[3][2]};
}

}  // namespace

// With row vectors the product applies a first and b second, hence world times view times
// projection in DxGlFixedUniforms. The result must start at zero because the loop accumulates into
// it.
D3DMATRIX DxGlMatrixMultiply(const D3DMATRIX &a, const D3DMATRIX &b) {
    D3DMATRIX out = {};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                out.m[i][j] += a.m[i][k] * b.m[k][j];
    return out;
}

// The divisor is the last component the transform yields, so at least two are needed: one
// coordinate and something to divide it by.
bool DxGlFixedProjected(const DxGlStageCoords &stage) {
    return (stage.flags & D3DTTFF_PROJECTED) && TransformCount(stage) >= 2;
}

// Builds the key as format bits, one group per stage, then fog and lighting marks. An
// untransformed position with diffuse (2 + 64 = 66), one stage reading a two-float set 0
// untransformed, no fog and no lighting gives "66t0200u". Matrices, colours and light positions
// stay out since they are uniforms.
std::string DxGlFixedKey(uint32_t fvf, const DxGlFixedState &state) {
    std::string key = std::to_string(fvf & (D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_DIFFUSE));
    // Per stage: the set (or generated vector), the transform's count and
    // projection, and the set's size.
    for (uint32_t s = 0; s < state.stageCount && s < DXGL_STAGES; ++s) {
        const DxGlStageCoords &c = state.stages[s];
        const int set = StageSet(fvf, c);
        key += 't';
        // Digits are real sets and letters are the rest: a missing set gives 'A', a camera-space
        // normal 'B', a position 'C', a reflection vector 'D'.
        key += set >= 0 ? char('0' + set) : char('A' + ((c.index >> 16) & 0x1F));
        key += set >= 0 ? char('0' + SetFloats(fvf, uint32_t(set))) : '-';
        key += char('0' + TransformCount(c));
        key += char('0' + DxGlFixedProjected(c));
    }
    if (state.fog && !Pretransformed(fvf))
        key += state.fog == DXGL_FOG_RANGE ? 'r' : 'f';
    if (!state.lighting || Pretransformed(fvf))
        return key + "u";
    key += 'l';
    key += char('0' + state.colorVertex);
    key += char('0' + state.normalize);
    key += char('0' + state.diffuseSource);
    key += char('0' + state.ambientSource);
    key += char('0' + state.emissiveSource);
    // One digit per light records its type, and the number of digits carries the light count.
    for (uint32_t i = 0; i < state.lightCount; ++i)
        key += char('0' + state.lights[i].Type);
    return key;
}

// Assembles the shader in order: declarations, position and fog, texture coordinates, then colour.
// Each branch taken here must match the uniforms that DxGlFixedUniforms sends and the locations
// that DxGlFixedAttributes fills.
std::string DxGlFixedSource(uint32_t fvf, const DxGlFixedState &state) {
    const uint32_t stages = state.stageCount < DXGL_STAGES ? state.stageCount : DXGL_STAGES;
    std::string s = R"(#version 330 core
layout(location = 0) in vec4 inPos;
layout(location = 1) in vec4 inColor;
layout(location = 3) in vec3 inNormal;
uniform mat4 wvp;
uniform mat4 wv;
uniform vec2 pixel;
uniform vec2 targetSize;
uniform mat4 texMatrix[4];
uniform vec4 matDiffuse, matAmbient, matEmissive, globalAmbient;
uniform vec4 lightDiffuse[8], lightAmbient[8], lightPos[8], lightDir[8], lightAtten[8], lightSpot[8];
out vec4 color;
)";
    // Bit mask of sets already declared. Two stages may read the same set, and declaring its input
    // twice would not compile.
    uint32_t declared = 0;
    for (uint32_t i = 0; i < stages; ++i) {
        const int set = StageSet(fvf, state.stages[i]);
        if (set >= 0 && !(declared & (1u << set))) {
            declared |= 1u << set;
            s += "layout(location = " + std::to_string(SetLocation(uint32_t(set))) + ") in vec4 inTex" +
                 std::to_string(set) + ";\n";
        }
        s += "out vec4 dxTex" + std::to_string(i) + ";\n";
    }
    const bool fog = state.fog != DXGL_FOG_NONE && !Pretransformed(fvf);
    if (fog)
        s += "out float dxFogDepth;\n";
    // Adding 0.5 moves integer pixel centres onto GL's: on a target 100 wide, x = 0 becomes 0.005
    // and then -0.99, the middle of the leftmost pixel. P and N are declared here too, so that
    // generated coordinates still compile.
    if (Pretransformed(fvf)) {
        // Pixel coordinates whose centres lie on integers. Targets are
        // stored top row first, so y grows downward as given and the
        // rasteriser's edge rule is the top-left one.
        s += R"(void main() {
    vec2 p = (inPos.xy + 0.5) / targetSize;
    gl_Position = vec4(p.x * 2.0 - 1.0, p.y * 2.0 - 1.0, inPos.z, 1.0);
    vec3 P = inPos.xyz;
    vec3 N = vec3(0.0);
)";
    } else {
        // A pixel spans 2 / width after the divide, so the uniform's 1 / width shifts by half a
        // pixel; multiplying by clip.w cancels the perspective divide. Negating y flips the image
        // to top row first, and 2z - w stretches depth from 0..1 to GL's -1..1.
        s += R"(void main() {
    vec4 clip = wvp * vec4(inPos.xyz, 1.0);
    // The device's targets are stored top row first with pixel centres on
    // integers, and its depth runs from 0 to 1.
    gl_Position = vec4(clip.x + clip.w * pixel.x, -clip.y + clip.w * pixel.y, 2.0 * clip.z - clip.w, clip.w);
)";
        if (fog)
            s += state.fog == DXGL_FOG_RANGE ? "    dxFogDepth = length((wv * vec4(inPos.xyz, 1.0)).xyz);\n"
                                             : "    dxFogDepth = (wv * vec4(inPos.xyz, 1.0)).z;\n";
        // P and N are the camera-space position and normal, emitted only when lighting or a
        // generated coordinate reads them.
        if (state.lighting || Generates(state)) {
            s += "    vec3 P = (wv * vec4(inPos.xyz, 1.0)).xyz;\n";
            // Normals go through the inverse transpose of the world-view transform.
            s += HasNormal(fvf) ? "    vec3 N = inverse(transpose(mat3(wv))) * inNormal;\n"
                                : "    vec3 N = vec3(0.0);\n";
            // The length test keeps a zero normal as it is, because normalize of a zero vector is
            // undefined.
            if (state.normalize && HasNormal(fvf))
                s += "    N = length(N) > 0.0 ? normalize(N) : N;\n";
        }
    }
    for (uint32_t i = 0; i < stages; ++i) {
        const DxGlStageCoords &c = state.stages[i];
        const std::string out = "dxTex" + std::to_string(i);
        std::string v = StageInput(fvf, c);
        // Row vector times the transform.
        if (TransformCount(c))
            v = "texMatrix[" + std::to_string(i) + "] * " + v;
        // The last component the transform yields is moved into w as the divisor: a count of 3
        // writes vec4(t.xy, 0.0, t.z). The extra braces let each stage declare its own t.
        if (DxGlFixedProjected(c)) {
            static const char *const s_last[5] = {"", "x", "y", "z", "w"};
            s += "    {\n        vec4 t = " + v + ";\n        " + out + " = vec4(t.xy, 0.0, t." +
                 s_last[TransformCount(c)] + ");\n    }\n";
        } else {
            s += "    " + out + " = " + v + ";\n";
        }
    }
    if (!state.lighting || Pretransformed(fvf)) {
        s += HasDiffuse(fvf) ? "    color = inColor;\n}\n" : "    color = vec4(1.0);\n}\n";
        return s;
    }
    s += "    vec4 md = " + Source(fvf, state, state.diffuseSource, "matDiffuse") + ";\n";
    s += "    vec4 ma = " + Source(fvf, state, state.ambientSource, "matAmbient") + ";\n";
    s += "    vec4 me = " + Source(fvf, state, state.emissiveSource, "matEmissive") + ";\n";
    s += "    vec3 ambient = globalAmbient.rgb;\n    vec3 diffuse = vec3(0.0);\n";
    // The uniform arrays hold 8 lights, so lightCount must not exceed 8. Each light gets its own
    // block, as L, k and the other locals are declared anew for each one.
    for (uint32_t i = 0; i < state.lightCount; ++i) {
        const std::string n = std::to_string(i);
        s += "    {\n        vec3 L;\n        float k = 1.0;\n";
        if (state.lights[i].Type == D3DLIGHT_DIRECTIONAL) {
            s += "        L = lightDir[" + n + "].xyz;\n";
        } else {
            s += "        vec3 d = lightPos[" + n + "].xyz - P;\n        float dist = length(d);\n";
            // A vertex exactly at the light has no direction; the zero vector gives it no diffuse
            // light instead of a division by zero.
            s += "        L = dist > 0.0 ? d / dist : vec3(0.0);\n";
            s += "        vec4 a = lightAtten[" + n + "];\n";
            s += "        float denominator = a.x + a.y * dist + a.z * dist * dist;\n";
            // a.w is the range, beyond which the light adds nothing. Within it, attenuation 1, 0,
            // 0.25 at distance 2 gives a denominator of 2 and k = 0.5.
            s += "        k = dist > a.w || denominator <= 0.0 ? 0.0 : 1.0 / denominator;\n";
            if (state.lights[i].Type == D3DLIGHT_SPOT) {
                s += "        vec4 cone = lightSpot[" + n + "];\n";
                s += "        float rho = dot(lightDir[" + n + "].xyz, L);\n";
                // These are cosines, so the larger rho is nearer the axis. With cone.x = 0.9,
                // cone.y = 0.7 and falloff 1, a rho of 0.8 gives half strength. The division is
                // reached only when rho lies between the two, so its divisor is above zero.
                s += "        k *= rho > cone.x ? 1.0 : rho <= cone.y ? 0.0 : "
                     "pow((rho - cone.y) / (cone.x - cone.y), cone.z);\n";
            }
        }
        s += "        ambient += k * lightAmbient[" + n + "].rgb;\n";
        s += "        diffuse += k * lightDiffuse[" + n + "].rgb * max(dot(N, L), 0.0);\n    }\n";
    }
    // Clamping waits until all lights are summed. Alpha comes from the diffuse source alone and is
    // not affected by the lights.
    s += "    color = vec4(clamp(ma.rgb * ambient + md.rgb * diffuse + me.rgb, 0.0, 1.0), md.a);\n}\n";
    return s;
}

// Fills the uniforms the generated source reads, with the same early exits for pretransformed and
// unlit vertices. The program must be current when this runs.
void DxGlFixedUniforms(GLuint program, uint32_t fvf, const DxGlFixedState &state, float width, float height) {
    // This comes before the pretransformed exit because texture transforms apply to those vertices
    // as well.
    for (uint32_t s = 0; s < state.stageCount && s < DXGL_STAGES; ++s)
        if (TransformCount(state.stages[s]))
            glUniformMatrix4fv(glGetUniformLocation(program, Indexed("texMatrix", s).c_str()), 1, GL_FALSE,
                               &state.stages[s].transform.m[0][0]);
    if (Pretransformed(fvf)) {
        glUniform2f(glGetUniformLocation(program, "targetSize"), width, height);
        return;
    }
    const D3DMATRIX wv = DxGlMatrixMultiply(state.world, state.view);
    const D3DMATRIX wvp = DxGlMatrixMultiply(wv, state.projection);
    // Row-major rows read as GL's columns: the GL's matrix times a column
    // vector is the row vector times the device's matrix.
    glUniformMatrix4fv(glGetUniformLocation(program, "wvp"), 1, GL_FALSE, &wvp.m[0][0]);
    glUniformMatrix4fv(glGetUniformLocation(program, "wv"), 1, GL_FALSE, &wv.m[0][0]);
    glUniform2f(glGetUniformLocation(program, "pixel"), width > 0 ? 1.0f / width : 0.0f,
                height > 0 ? 1.0f / height : 0.0f);
    if (!state.lighting)
        return;
    SetColor(program, "matDiffuse", state.material.Diffuse);
    SetColor(program, "matAmbient", state.material.Ambient);
    SetColor(program, "matEmissive", state.material.Emissive);
    // The ambient colour is packed as 0xAARRGGBB, so 0xFF804000 gives red 128 / 255, about 0.5.
    const uint32_t a = state.ambient;
    SetVec4(program, "globalAmbient", float((a >> 16) & 0xFF) / 255.0f, float((a >> 8) & 0xFF) / 255.0f,
            float(a & 0xFF) / 255.0f, float(a >> 24) / 255.0f);
    for (uint32_t i = 0; i < state.lightCount; ++i) {
        const D3DLIGHT9 &light = state.lights[i];
        SetColor(program, Indexed("lightDiffuse", i), light.Diffuse);
        SetColor(program, Indexed("lightAmbient", i), light.Ambient);
        // Lights are moved to camera space here, once per upload, because the shader compares them
        // with P and N, which are in that space.
        const D3DVECTOR p = Apply(light.Position, state.view, 1.0f);
        SetVec4(program, Indexed("lightPos", i), p.x, p.y, p.z, 1.0f);
        // Towards the light.
        D3DVECTOR d = Apply(light.Direction, state.view, 0.0f);
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // Negated so that it points the same way as L in the shader, making the spot's dot product
        // 1 on the axis. A zero direction stays zero.
        if (length > 0)
            d = {-d.x / length, -d.y / length, -d.z / length};
        SetVec4(program, Indexed("lightDir", i), d.x, d.y, d.z, 0.0f);
        SetVec4(program, Indexed("lightAtten", i), light.Attenuation0, light.Attenuation1, light.Attenuation2, light.Range);
        // Theta and Phi are full cone angles, while the shader measures from the axis, hence the
        // halves.
        SetVec4(program, Indexed("lightSpot", i), std::cos(light.Theta / 2), std::cos(light.Phi / 2), light.Falloff, 0.0f);
    }
}

// Describes the vertex layout of the currently bound array buffer; the pointers are byte offsets
// into it. The caller's enabled mask must match the arrays really switched on, as it decides which
// ones are touched.
void DxGlFixedAttributes(uint32_t fvf, const DxGlFixedState &state, uint32_t stride, uint32_t *enabled) {
    auto at = [](size_t offset) { return reinterpret_cast<const void *>(offset); };
    uint32_t want = 1u << 0;
    size_t offset = Pretransformed(fvf) ? 16 : 12;
    glVertexAttribPointer(0, Pretransformed(fvf) ? 4 : 3, GL_FLOAT, GL_FALSE, GLsizei(stride), nullptr);
    if (HasNormal(fvf)) {
        want |= 1u << 3;
        glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, GLsizei(stride), at(offset));
        offset += 12;
    } else if (!Pretransformed(fvf)) {
        // A disabled array supplies this constant instead, so the shader sees a zero normal.
        glVertexAttrib3f(3, 0, 0, 0);
    }
    if (fvf & 0x20)  // point size
        offset += 4;
    if (HasDiffuse(fvf)) {
        want |= 1u << 1;
        // A D3DCOLOR lies in memory as blue, green, red, alpha; GL_BGRA swaps it into order, and
        // GL accepts that size only with normalised data.
        glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride), at(offset));
    } else {
        // Without a diffuse colour the input reads as opaque white.
        glVertexAttrib4f(1, 1, 1, 1, 1);
    }
    for (uint32_t s = 0; s < state.stageCount && s < DXGL_STAGES; ++s) {
        const int set = StageSet(fvf, state.stages[s]);
        if (set < 0)
            continue;
        const GLuint location = SetLocation(uint32_t(set));
        want |= 1u << location;
        glVertexAttribPointer(location, GLint(SetFloats(fvf, uint32_t(set))), GL_FLOAT, GL_FALSE, GLsizei(stride),
                              at(SetOffset(fvf, uint32_t(set))));
    }
    // Only the arrays that change are switched: switching costs the GL a
    // new vertex layout.
    for (uint32_t change = want ^ *enabled; change; change &= change - 1) {
        const GLuint location = GLuint(__builtin_ctz(change));
        if (want & (1u << location))
            glEnableVertexAttribArray(location);
        else
            glDisableVertexAttribArray(location);
    }
    *enabled = want;
}
