// Particle clouds: smoke, sparks, dust and motes. Emitters of five shapes
// follow a smooth path between updates, particles take a simple physics step
// (drag, force, gravity) and meet obstacle planes, colour and size follow
// the particle's age through baked tables, and the cloud writes one quad (or
// triangle) per particle straight into the driver's buffers. Every random
// draw comes from the program's own Rand in a fixed order, so a cloud
// replays exactly from a given generator state.
#pragma once
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhandle.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grtrans.h"

#include <cstdint>
#include <vector>

HANDLE_DECLARE(HGrCloud);
HANDLE_DECLARE(HGrModel);
class CIGrModel;

// A range as callers give it.
struct GrRange {
    float min;
    float max;
};
// A range as it is kept: {min, max - min}.
struct GrRangeStored {
    float min;
    float spread;
};

// Asserts min <= max.
GrRangeStored GrRangeStore(const GrRange &range);
inline bool GrRangeIsZero(const GrRangeStored &r) {
    return r.min == 0 && r.spread == 0;
}
// min when the spread is 0 (no Rand drawn), else a uniform draw.
float GrRangeDraw(const GrRangeStored &range);
// min 0: a uniform point of the ball of radius spread (the zero vector,
// without a draw, for spread 0); min above 0: a random direction times a
// radius drawn from the range.
void GrRangeRandomVector(float out[3], const GrRangeStored &range);
// As GrRangeRandomVector, flipped onto the side of the normal.
void GrRangeRandomHemisphere(float out[3], const GrRangeStored &range, const float normal[3]);

// Shared by clouds, lightning and streaks: the 24-byte effect vertex.
struct CloudVertex {
    static constexpr uint32_t Fvf = 0x109;  // position, diffuse, one texture set
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(CloudVertex) == 24);

// Most vertices one draw may index with 16 bits.
inline constexpr uint32_t GR_FX_MAX_INDEXED_VERTICES = 65536;

inline constexpr uint32_t GR_CLOUD_QUAD_GEOMETRY = 0x1;
inline constexpr uint32_t GR_CLOUD_PLANAR_ROTATED = 0x2;

inline constexpr uint32_t GR_CLOUD_SHAPE_RING = 0;
inline constexpr uint32_t GR_CLOUD_SHAPE_LINE = 1;
inline constexpr uint32_t GR_CLOUD_SHAPE_MODEL = 2;
inline constexpr uint32_t GR_CLOUD_SHAPE_RECTANGLE = 3;
inline constexpr uint32_t GR_CLOUD_SHAPE_SPHERE = 4;

inline constexpr uint32_t GR_CLOUD_OBSTACLE_BOUNCE = 0;
inline constexpr uint32_t GR_CLOUD_OBSTACLE_DAMP = 1;
inline constexpr uint32_t GR_CLOUD_OBSTACLE_STOP = 2;
inline constexpr uint32_t GR_CLOUD_OBSTACLE_KILL = 3;

// Pass bits the material system sets.
inline constexpr uint32_t GR_FX_PASS_HALF_COLOR = 0x2000;
inline constexpr uint32_t GR_FX_PASS_SORT = 0xE0000;

// Quads indexed in one draw: more particles than this draw only the last
// ones (the nearest after a sort), so no 16-bit index wraps.
inline constexpr uint32_t GR_CLOUD_MAX_DRAWN_QUADS = GR_FX_MAX_INDEXED_VERTICES / 4;

struct GrCloudEmitter {
    uint32_t shape;
    float accumulator;
    float period;
    GrRangeStored shapeRange;
    float velocity[3];
    GrRangeStored inheritRange;
    GrRangeStored offsetSpeedRange;
    GrRangeStored randomSpeedRange;
    GrRangeStored massRange;
    float lastPosition[3];
    float lastVelocity[3];
    CIGrModel *model;  // counted reference
    std::vector<uint32_t> submodels;
    GrMatrix transform;
};

struct GrCloudParticle {
    float position[3];
    float velocity[3];
    float acceleration[3];
    float inverseMass;
    float age;
    float lifetime;
    uint32_t variant;
};

struct GrCloudObstacle {
    float normal[3];
    float d;  // in front where normal . p + d > 0
    uint32_t type;
    float parameter;
};

struct GrCloudUv {
    float u, v;
};

struct GrCloudFlipbook {
    uint32_t across;
    uint32_t down;
    uint32_t firstCell;
    uint32_t frameCount;
    float fps;
    TArray<GrCloudUv> coords{16};  // four per frame
};

class CIGrCloud : public CIGrDynaset {
public:
    explicit CIGrCloud(uint32_t matrixIndex);
    ~CIGrCloud() override;

    uint32_t GetVertexFvf() const override { return CloudVertex::Fvf; }
    void OutputVertices(uint32_t vertexCount, void *vertices, uint32_t vertexFvf, uint32_t indexCount,
                        uint16_t *indices, const GrMatrix *transforms, const GrFrustum *frustum,
                        uint32_t *transformed, uint32_t pass) override;
    uint32_t GetIndexCount() const override;
    uint32_t GetVertexCount() const override;
    // Particles written by the next output (all of them but past the cap).
    uint32_t DrawnCount() const;

    uint32_t updated = 0;
    float force[3] = {};
    float acceleration[3] = {};
    float drag = 0;
    GrRangeStored lifetime{};
    uint32_t rebirthProbability = 0;
    CIGrCloud *rebirthCloud = nullptr;  // counted reference
    uint32_t m_flags = 0;
    GrCloudFlipbook *flipbook = nullptr;
    std::vector<GrCloudEmitter> emitters;
    TArray<GrCloudParticle> m_particleArray{4};
    TArray<GrCloudObstacle> obstacles;
    TArray<uint32_t> colorTable;
    TArray<float> scaleTable;
    float size = 0;
    float tableRate = 0;
};

HGrCloud GrCloudCreate(uint32_t matrixIndex, float size, const float force[3], const float acceleration[3],
                       float drag, const GrRange &particleLifetime, float rebirthProbability, HGrCloud rebirthCloud,
                       uint32_t flags);
CIGrCloud *IGrCloudFromHandle(HGrCloud cloud);
uint32_t GrCloudAddEmitter(HGrCloud cloud, uint32_t shape, float period, const GrRange &shapeRange,
                           const float velocity[3], const GrRange &inheritRange, const GrRange &offsetSpeedRange,
                           const GrRange &randomSpeedRange, const GrRange &particleMass);
// Emitter i takes part when i < enabledCount and enabled[i] is non-zero.
// Returns 1 while the cloud has particles. The context is not read.
uint32_t GrCloudUpdate(HGrCloud cloud, float dt, const void *context, uint32_t enabledCount,
                       const uint32_t *enabled);
// The longest remaining lifetime of the live particles (0 when none).
float GrCloudGetParticleLifetime(HGrCloud cloud);
// Removes every emitter; the particles live on for the returned seconds.
float GrCloudStopEmitters(HGrCloud cloud);
void GrCloudSetColorRamp(HGrCloud cloud, uint32_t rampKeyCount, const float *rampTime, const uint32_t *rampColor);
void GrCloudSetScaleRamp(HGrCloud cloud, uint32_t rampKeyCount, const float *rampTime, const float *rampScale);
void GrCloudSetEmitterModel(HGrCloud cloud, uint32_t emitter, HGrModel model, uint32_t submodelCount,
                            const uint32_t *submodel);
// Takes the current matrix of the world stack as the emitter's placement.
void GrCloudSetEmitterTransform(HGrCloud cloud, uint32_t emitter);
void GrCloudSetFlipbook(HGrCloud cloud, uint32_t across, uint32_t down, uint32_t firstCell, uint32_t frameCount,
                        float fps);
// planes: count x {normal x, y, z, d}.
void GrCloudSetObstacles(HGrCloud cloud, uint32_t count, const float (*planes)[4], const uint32_t *types,
                         const float *parameters);

// Colour ramps shared with lightning: count entries sampled at ages 0,
// 1/rate, 2/rate ... between keys (times ascending), channels truncated.
void GrFxBakeColorRamp(TArray<uint32_t> *table, uint32_t count, float rate, uint32_t keyCount, const float *keyTime,
                       const uint32_t *keyColor);
// MathRoundUnsigned that also takes values past its table range (and gives
// 0 for negative ones and NaN).
uint32_t GrFxRoundUnsigned(float value);
