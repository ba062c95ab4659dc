// Cloth: a dynamic vertex set whose particles are simulated at a fixed 30
// steps a second by position (Verlet) integration, held by distance
// constraints, pinned in part to the model's transforms and pushed out of
// simple colliders. Output interpolates between the last two steps.
#pragma once
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhandle.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdyn.h"

#include <cstdint>

HANDLE_DECLARE(HGrCloth);

inline constexpr uint32_t GR_CLOTH_DOUBLE_SIDED = 0x1;
inline constexpr uint32_t GR_CLOTH_NORMALIZE = 0x2;
inline constexpr uint32_t GR_CLOTH_SOFT_LOCK = 0x4;

inline constexpr uint32_t GR_CLOTH_COLLIDER_CYLINDER = 0;
inline constexpr uint32_t GR_CLOTH_COLLIDER_PLANE = 1;
inline constexpr uint32_t GR_CLOTH_COLLIDER_SPHERE = 2;

struct GrClothPoint {
    float x, y, z;
};

struct GrClothConstraint {
    uint32_t index[2];
    float restLength;
};

struct GrClothCollider {
    uint32_t type;
    uint32_t transformIndex;  // into the drawing model's transforms
    float center[3];
    float axis[3];
    float radius;
};

// A coarse-LOD-only vertex of the full LOD, rebuilt from three coarse particles.
struct GrClothRebuild {
    float weight[3];
    uint16_t index[3];
};

struct GrClothParticles {
    TArray<GrClothPoint> positions{21};
    TArray<GrClothPoint> previous{21};
    uint32_t m_count = 0;
    TArray<GrClothConstraint> constraints{21};
    TArray<GrClothPoint> pinnedRest{21};     // attachment space
    TArray<GrClothPoint> pinnedTargets{21};  // under the group transforms of this step
    uint32_t GetPositionCount() const { return m_count; }
};

class CIGrCloth : public CIGrDynaset {
public:
    CIGrCloth(uint32_t groupCount, const uint32_t *groupTransformCounts, uint32_t transformIndexCount,
              const uint32_t *transformIndices);
    uint32_t GetTag() const override { return m_tag; }
    uint32_t GetVertexFvf() const override { return m_fvf; }
    void OutputVertices(uint32_t vertexCount, void *vertices, uint32_t vertexFvf, uint32_t indexCount,
                        uint16_t *indices, const GrMatrix *transforms, const GrFrustum *frustum,
                        uint32_t *transformed, uint32_t pass) override;
    uint32_t GetIndexCount() const override;
    uint32_t GetVertexCount() const override;

    GrClothParticles m_cps[2];
    uint32_t m_tag = 0;
    uint32_t m_doubleSided = 0;
    uint32_t m_resetPending = 1;
    uint32_t m_flags = 0;
    uint32_t m_fvf = 0;
    TArray<uint16_t> m_ib[2] = {TArray<uint16_t>(128), TArray<uint16_t>(128)};
    GrMatrix m_attach{};
    GrMatrix m_attachPrev{};
    float m_scale = 1;
    uint32_t m_lodLevel = 0;
    float m_accumulator = 0;
    TArray<GrClothPoint> m_normals{21};
    TArray<GrClothPoint> m_normalsPrev{21};
    uint32_t m_numLockedVerts = 0;
    uint32_t m_numLodLevels = 1;
    TArray<GrClothCollider> m_colliders{7};
    uint32_t m_vertexSize = 0;
    TArray<float> m_texCoords;  // texture sets of every full-LOD vertex, vertex-major
    uint32_t m_texSetCount = 0;
    TArray<GrClothRebuild> m_rebuild{12};
    uint32_t m_vertexCount[2] = {};
    TArray<uint32_t> m_vertGroups;
    TArray<GrClothPoint> m_restPositions;
    TArray<float> m_softLock;
};

// Vertices: position then texSetCount (u, v) pairs each; indices a triangle
// list. Flags GR_CLOTH_*. Refused (null, with a log line) when the vertices
// cannot all be reached by 16-bit indices or a triangle names a missing one.
HGrCloth GrClothCreate(uint32_t texSetCount, uint32_t vertexCount, const float *vertices, uint32_t indexCount,
                       const uint16_t *indices, uint32_t lockedCount, const uint32_t *vertexGroups,
                       uint32_t groupCount, const uint32_t *groupTransformCounts, uint32_t transformIndexCount,
                       const uint32_t *transformIndices, uint32_t flags);
CIGrCloth *IGrClothFromHandle(HGrCloth cloth);
void GrClothSetConstraints(HGrCloth cloth, uint32_t lod, uint32_t count, const uint16_t (*pairs)[2],
                           const float *restLengths);
void GrClothAddCollider(HGrCloth cloth, uint32_t type, uint32_t transformIndex, const float center[3],
                        const float axis[3], float radius);
void GrClothAddLod(HGrCloth cloth, uint32_t vertexCount, uint32_t indexCount, const uint16_t *indices,
                   const float (*weights)[3], const uint16_t (*triples)[3]);
void GrClothSetSoftLock(HGrCloth cloth, uint32_t count, const float *weights);
void GrClothSetLod(HGrCloth cloth, uint32_t lod);
// iterations: relaxation passes per step (the model's rigidness); response
// time: how quickly the cloth answers its attachment's motion.
void GrClothSimulate(HGrCloth cloth, float dt, uint32_t iterations, HGrModel model, uint32_t submodel,
                     const float acceleration[3], float responseTime);
// Off: no cloth steps and none is drawn.
void GrClothEnable(bool on);
