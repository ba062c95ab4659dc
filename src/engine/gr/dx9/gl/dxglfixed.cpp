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

// A material colour taken from the vertex's diffuse colour or the material.
std::string Source(uint32_t fvf, const DxGlFixedState &state, uint32_t source, const char *material) {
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

void SetVec4(GLuint program, const std::string &name, float x, float y, float z, float w) {
    glUniform4f(glGetUniformLocation(program, name.c_str()), x, y, z, w);
}

void SetColor(GLuint program, const std::string &name, const D3DCOLORVALUE &c) {
    SetVec4(program, name, c.r, c.g, c.b, c.a);
}

// A point of row-vector space through m (w = 1), or a direction (w = 0).
D3DVECTOR Apply(const D3DVECTOR &v, const D3DMATRIX &m, float w) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + w * m.m[3][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + w * m.m[3][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + w * m.m[3][2]};
}

}  // namespace

D3DMATRIX DxGlMatrixMultiply(const D3DMATRIX &a, const D3DMATRIX &b) {
    D3DMATRIX out = {};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                out.m[i][j] += a.m[i][k] * b.m[k][j];
    return out;
}

std::string DxGlFixedKey(uint32_t fvf, const DxGlFixedState &state) {
    std::string key = std::to_string(fvf & (D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_DIFFUSE));
    if (!state.lighting)
        return key + "u";
    key += 'l';
    key += char('0' + state.colorVertex);
    key += char('0' + state.normalize);
    key += char('0' + state.diffuseSource);
    key += char('0' + state.ambientSource);
    key += char('0' + state.emissiveSource);
    for (uint32_t i = 0; i < state.lightCount; ++i)
        key += char('0' + state.lights[i].Type);
    return key;
}

std::string DxGlFixedSource(uint32_t fvf, const DxGlFixedState &state) {
    std::string s = R"(#version 330 core
layout(location = 0) in vec3 inPos;
layout(location = 1) in vec4 inColor;
layout(location = 2) in vec2 inTex;
layout(location = 3) in vec3 inNormal;
uniform mat4 wvp;
uniform mat4 wv;
uniform vec2 pixel;
uniform vec4 matDiffuse, matAmbient, matEmissive, globalAmbient;
uniform vec4 lightDiffuse[8], lightAmbient[8], lightPos[8], lightDir[8], lightAtten[8], lightSpot[8];
out vec4 color;
out vec2 tex;
void main() {
    vec4 clip = wvp * vec4(inPos, 1.0);
    // The device's targets are stored top row first with pixel centres on
    // integers, and its depth runs from 0 to 1.
    gl_Position = vec4(clip.x + clip.w * pixel.x, -clip.y + clip.w * pixel.y, 2.0 * clip.z - clip.w, clip.w);
    tex = inTex;
)";
    if (!state.lighting) {
        s += HasDiffuse(fvf) ? "    color = inColor;\n}\n" : "    color = vec4(1.0);\n}\n";
        return s;
    }
    s += "    vec4 md = " + Source(fvf, state, state.diffuseSource, "matDiffuse") + ";\n";
    s += "    vec4 ma = " + Source(fvf, state, state.ambientSource, "matAmbient") + ";\n";
    s += "    vec4 me = " + Source(fvf, state, state.emissiveSource, "matEmissive") + ";\n";
    s += "    vec3 P = (wv * vec4(inPos, 1.0)).xyz;\n";
    // Normals go through the inverse transpose of the world-view transform.
    s += HasNormal(fvf) ? "    vec3 N = inverse(transpose(mat3(wv))) * inNormal;\n" : "    vec3 N = vec3(0.0);\n";
    if (state.normalize && HasNormal(fvf))
        s += "    N = length(N) > 0.0 ? normalize(N) : N;\n";
    s += "    vec3 ambient = globalAmbient.rgb;\n    vec3 diffuse = vec3(0.0);\n";
    for (uint32_t i = 0; i < state.lightCount; ++i) {
        const std::string n = std::to_string(i);
        s += "    {\n        vec3 L;\n        float k = 1.0;\n";
        if (state.lights[i].Type == D3DLIGHT_DIRECTIONAL) {
            s += "        L = lightDir[" + n + "].xyz;\n";
        } else {
            s += "        vec3 d = lightPos[" + n + "].xyz - P;\n        float dist = length(d);\n";
            s += "        L = dist > 0.0 ? d / dist : vec3(0.0);\n";
            s += "        vec4 a = lightAtten[" + n + "];\n";
            s += "        float denominator = a.x + a.y * dist + a.z * dist * dist;\n";
            s += "        k = dist > a.w || denominator <= 0.0 ? 0.0 : 1.0 / denominator;\n";
            if (state.lights[i].Type == D3DLIGHT_SPOT) {
                s += "        vec4 cone = lightSpot[" + n + "];\n";
                s += "        float rho = dot(lightDir[" + n + "].xyz, L);\n";
                s += "        k *= rho > cone.x ? 1.0 : rho <= cone.y ? 0.0 : "
                     "pow((rho - cone.y) / (cone.x - cone.y), cone.z);\n";
            }
        }
        s += "        ambient += k * lightAmbient[" + n + "].rgb;\n";
        s += "        diffuse += k * lightDiffuse[" + n + "].rgb * max(dot(N, L), 0.0);\n    }\n";
    }
    s += "    color = vec4(clamp(ma.rgb * ambient + md.rgb * diffuse + me.rgb, 0.0, 1.0), md.a);\n}\n";
    return s;
}

void DxGlFixedUniforms(GLuint program, const DxGlFixedState &state, float width, float height) {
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
    const uint32_t a = state.ambient;
    SetVec4(program, "globalAmbient", float((a >> 16) & 0xFF) / 255.0f, float((a >> 8) & 0xFF) / 255.0f,
            float(a & 0xFF) / 255.0f, float(a >> 24) / 255.0f);
    for (uint32_t i = 0; i < state.lightCount; ++i) {
        const D3DLIGHT9 &light = state.lights[i];
        SetColor(program, Indexed("lightDiffuse", i), light.Diffuse);
        SetColor(program, Indexed("lightAmbient", i), light.Ambient);
        const D3DVECTOR p = Apply(light.Position, state.view, 1.0f);
        SetVec4(program, Indexed("lightPos", i), p.x, p.y, p.z, 1.0f);
        // Towards the light.
        D3DVECTOR d = Apply(light.Direction, state.view, 0.0f);
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (length > 0)
            d = {-d.x / length, -d.y / length, -d.z / length};
        SetVec4(program, Indexed("lightDir", i), d.x, d.y, d.z, 0.0f);
        SetVec4(program, Indexed("lightAtten", i), light.Attenuation0, light.Attenuation1, light.Attenuation2, light.Range);
        SetVec4(program, Indexed("lightSpot", i), std::cos(light.Theta / 2), std::cos(light.Phi / 2), light.Falloff, 0.0f);
    }
}
