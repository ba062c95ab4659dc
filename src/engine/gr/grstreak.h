// Streaks: ribbon trails swept by a moving edge (a swinging blade, the wake
// of a projectile). Each emitter follows the two ends of an edge; at steps
// of time or of distance travelled it drops a sample of the edge on a
// smooth curve through the last edges, and the ribbon joins the samples
// from the oldest to the current edge, fading along its length. All
// emitters of a streak draw as one dynamic vertex set.
#pragma once
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhandle.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grdyn.h"

#include <cstdint>

HANDLE_DECLARE(HGrStreak);

inline constexpr uint32_t GR_STREAK_FULL_ALPHA = 0x1;
inline constexpr uint32_t GR_STREAK_TEXTURE_FIXED = 0x2;
inline constexpr uint32_t GR_STREAK_BY_DISTANCE = 0x4;

// Drops one draw can index with 16 bits (two vertices each); also the
// largest ring an emitter keeps.
inline constexpr uint32_t GR_STREAK_MAX_DROPS = GR_FX_MAX_INDEXED_VERTICES / 2;

struct GrStreakDrop {
    float edgeA[3];
    float edgeB[3];
    float velocityA[3];
    float velocityB[3];
    float life;  // 1 at birth falling to 0
    float stamp;
};

struct GrStreakEmitter {
    uint32_t color;
    float accumulator;
    float dropPeriod;
    uint32_t firstUpdate;
    uint32_t flags;
    float previousEdge[2][3];
    float currentEdge[2][3];
    float lifeTime;
    float boxMax[3];
    float boxMin[3];
    uint32_t ringCapacity;
    uint32_t dropCount;
    GrStreakDrop *drops;  // ring, oldest at ringStart
    uint32_t ringStart;
    float textureScale;
    float stampTotal;
};

class CIGrStreak : public CIGrDynaset {
public:
    explicit CIGrStreak(uint32_t matrixIndex);
    ~CIGrStreak() override;

    uint32_t GetVertexFvf() const override { return CloudVertex::Fvf; }
    void OutputVertices(uint32_t vertexCount, void *vertices, uint32_t vertexFvf, uint32_t indexCount,
                        uint16_t *indices, const GrMatrix *transforms, const GrFrustum *frustum,
                        uint32_t *transformed, uint32_t pass) override;
    uint32_t GetIndexCount() const override;
    uint32_t GetVertexCount() const override;
    // Drops of emitter i written by the next output: its newest ones, while
    // the draw's 16-bit indices reach.
    uint32_t DrawnDrops(uint32_t emitter, uint32_t *budget) const;

    TArray<GrStreakEmitter *> m_emitters{64};
    uint32_t m_totalSegments = 0;
};

// Drop i counted from the oldest.
GrStreakDrop *GrStreakEmitterDrop(const GrStreakEmitter *emitter, uint32_t i);
// t = 0 gives p1, t = 1 gives p2; the tangent at p1 is (p2 - p0) / 2.
void GrStreakCurve(float out[3], float t, const float p0[3], const float p1[3], const float p2[3]);

HGrStreak GrStreakCreate(uint32_t matrixIndex);
CIGrStreak *IGrStreakFromHandle(HGrStreak streak);
uint32_t GrStreakAddEmitter(HGrStreak streak, float lifeTime, float period, float textureScale, uint32_t flags);
// step: the frame time, or ignored for the distance edge A moved under
// GR_STREAK_BY_DISTANCE.
void GrStreakUpdateEmitter(HGrStreak streak, uint32_t emitter, float step, const float edgeA[3],
                           const float velocityA[3], const float edgeB[3], const float velocityB[3]);
void GrStreakUpdateBounds(HGrStreak streak);
void GrStreakSetEmitterColor(HGrStreak streak, uint32_t emitter, uint32_t color);
