// Transform stacks (projection with its kept inverse, view, world and two
// texture stacks), projections and the frustum snapshot used for culling.
#pragma once
#include <cstdint>

struct GrMatrix {
    float m[3][4];
    uint32_t flags;
};

inline constexpr uint32_t GR_MATRIX_ROTATION = 0x1;
inline constexpr uint32_t GR_MATRIX_SCALE = 0x2;
inline constexpr uint32_t GR_MATRIX_NON_UNIFORM_SCALE = 0x4;
inline constexpr uint32_t GR_MATRIX_SHEAR = 0x8;
inline constexpr uint32_t GR_MATRIX_ORTHO = 0x10;

inline constexpr uint32_t GR_TRANSFORM_PROJECTION = 0;
inline constexpr uint32_t GR_TRANSFORM_VIEW = 1;
inline constexpr uint32_t GR_TRANSFORM_WORLD = 2;
inline constexpr uint32_t GR_TRANSFORM_TEXTURE = 3;
inline constexpr uint32_t GR_TRANSFORM_STAGE = 4;
inline constexpr uint32_t GR_TRANSFORMS = 5;

inline constexpr uint32_t GR_PERSPECTIVE_DIAGONAL = 0;
inline constexpr uint32_t GR_PERSPECTIVE_HORIZONTAL = 1;
inline constexpr uint32_t GR_PERSPECTIVE_VERTICAL = 2;

void GrTransformSetIdentity(uint32_t t);
void GrTransformLoad(uint32_t t, const GrMatrix *m);
GrMatrix *GrTransformGetCurrent(uint32_t t);
void GrTransformPush(uint32_t t);
void GrTransformPop(uint32_t t, uint32_t popCount);
void GrTransformRestore(uint32_t t, uint32_t levels);
void GrTransformMultiply(uint32_t t, const float row0[4], const float row1[4], const float row2[4]);
void GrTransformTranslate(uint32_t t, const float v[3]);
void GrTransformRotate(uint32_t t, float angle, const float axis[3]);
void GrTransformScale(uint32_t t, const float s[3]);
void GrTransformScaleUniform(uint32_t t, float s);
void GrTransformScaleTranslate(uint32_t t, const float s[3], const float v[3]);
void GrTransformLookAt(uint32_t t, const float eye[3], const float target[3], const float up[3]);
void GrTransformMultiplyInverseView(uint32_t t);
void GrTransformPopInverse(uint32_t t);
void GrTransformStrip(uint32_t t, uint32_t flags);
void GrTransformPoints(uint32_t t, bool inverse, uint32_t count, float (*points)[3]);
void GrTransformVectors(uint32_t t, bool inverse, uint32_t count, float (*vectors)[3]);
// Slot of the current matrix and push level (tests follow the slot discipline).
uint32_t GrTransformGetSlot(uint32_t t);
uint32_t GrTransformGetPushLevel(uint32_t t);
// The projection stack's kept inverse.
const GrMatrix *GrTransformGetInverseProjection();
// Back to start-up state: every stack at level 0, slot 0 (test fixtures).
void GrTransformResetAll();

// Projections.
void GrTransformFrustum(uint32_t t, const float rect[4], float depth);
void GrTransformPerspective(uint32_t t, float fov, float depth, float aspect, uint32_t type);
void GrTransformPerspectiveDevice(uint32_t t, float fov, float depth, uint32_t type);
float GrPerspectiveConvertFov(float fov, float aspect, uint32_t fromType, uint32_t toType);
void GrTransformOrtho(uint32_t t, const float rect[4], float depth);
void GrTransformRemapWindow(uint32_t t, const float from[4], const float to[4], const float offset[2],
                            const float scale[2], bool perspective);
void GrTransformGetViewSlopes(float out[2]);
void GrTransformScreenToWorld(float out[3], float x, float y, bool far);
void GrTransformScreenToWorldDir(float out[3], float x, float y);
void GrTransformProjectToClip(uint32_t count, float (*v)[4]);
void GrPlaneFromPoints(float out[4], const float a[3], const float b[3], const float c[3]);

// Driver forms (4x4, row vectors).
void GrMatrixToDriver(float out[16], const GrMatrix *m);
void GrProjectionToDriver(float out[16], const GrMatrix *m);

// Frustum snapshot.
class GrFrustum;
GrFrustum *GrFrustumGetCurrent();
// The frustum of a driver id (type 3); asserts on a free id.
GrFrustum *GrFrustumFromId(uint32_t frustumId);
void GrFrustumRelease();
void GrFrustumAddRef(GrFrustum *frustum);
void GrFrustumDropRef(GrFrustum *frustum);
uint32_t GrFrustumGetId(const GrFrustum *frustum);
// World to view.
const GrMatrix *GrFrustumGetView(const GrFrustum *frustum);
void GrFrustumGetCullData(const GrFrustum *frustum, uint32_t *id, const float (**planes)[4], float *reach,
                          uint32_t *occluderPlaneCount, const float (**occluderPlanes)[4]);
void GrFrustumGetPlanesAndPoints(const GrFrustum *frustum, const float (**planes)[4], const float (**points)[3]);
void GrFrustumSetOccluders(uint32_t count, const float (*quads)[4][3]);
void GrFrustumShutdown();
// Callback slot 38.
void GrFrustumGetMatrices(uint32_t frustumId, float view[16], float proj[16], float eye[3]);
// Callback slots 39-43: a submodel's depth planes (one per combined
// transform, model space), its combined transforms as they are and as 3x4
// rows of four (x' = m0 x + m1 y + m2 z + m3), and a model's bump (2x2)
// and texture-coordinate (4x4) matrices by stage word (-1 skips; the low
// 8 bits index the transforms).
void GrModelGetViewPlanes(uint32_t frustumId, uint32_t modelId, uint32_t submodel, const float (**planes)[4]);
void GrModelGetMatrices(uint32_t modelId, uint32_t submodel, uint32_t *count, const GrMatrix **matrices);
void GrModelGetTransforms(uint32_t modelId, uint32_t submodel, uint32_t *count, const float (**matrices)[12]);
void GrModelGetTexturePerturb(uint32_t modelId, uint32_t count, const uint32_t *index, float (*out)[4]);
void GrModelGetTexTransforms(uint32_t modelId, uint32_t count, const uint32_t *index, const uint32_t *full,
                             float (*out)[16]);
