// Lightning: jagged, flickering ribbons that spring from sources to targets
// of a model. Sources fire bolts at their own period towards targets their
// bits allow; each bolt lives a drawn lifetime, is re-jittered at the
// flicker rate and is written as one camera-facing strip that narrows to a
// point at both ends.
#pragma once
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhandle.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grdyn.h"

#include <cstdint>

HANDLE_DECLARE(HGrLightning);

inline constexpr uint32_t GR_LIGHTNING_ENDPOINT_RING = 0;
inline constexpr uint32_t GR_LIGHTNING_ENDPOINT_HEMISPHERE = 1;
inline constexpr uint32_t GR_LIGHTNING_ENDPOINT_SPHERE = 2;

// Flag: each bolt's phase shifts its texture coordinate u.
inline constexpr uint32_t GR_LIGHTNING_PHASE_TEXTURE = 0x1;
inline constexpr uint32_t GR_LIGHTNING_MAX_TARGETS = 32;

struct GrLightningParams {
    float lifetimeMin;
    float lifetimeMax;
    uint32_t flags;
    float flickerFrequency;  // re-jitters per second; 0 never
    uint32_t numSegments;    // interior cross-sections per bolt
    float scrollRate;        // texture cycles per second
    float textureLength;     // bolt length per texture repeat
    float halfWidth;
    float jitter;  // sideways amplitude as a fraction of the bolt length
};

struct GrLightningSource {
    float position[3];
    uint32_t shape;
    GrRangeStored range;
    float accumulator;
    float period;
    uint32_t targetBits;
};

struct GrLightningTarget {
    float position[3];
    uint32_t shape;
    GrRangeStored range;
};

struct GrLightningOffset {
    float x, y;
};

struct GrLightningBolt {
    float start[3];
    float end[3];
    float age;
    float lifetime;
    GrLightningOffset *offsets;  // numSegments + 2, owned by the object
    float phase;
    uint32_t source;
    uint32_t target;
};

class CIGrLightning : public CIGrDynaset {
public:
    CIGrLightning(uint32_t matrixIndex, const GrLightningParams &params);
    ~CIGrLightning() override;

    uint32_t GetVertexFvf() const override { return CloudVertex::Fvf; }
    void OutputVertices(uint32_t vertexCount, void *vertices, uint32_t vertexFvf, uint32_t indexCount,
                        uint16_t *indices, const GrMatrix *transforms, const GrFrustum *frustum,
                        uint32_t *transformed, uint32_t pass) override;
    uint32_t GetIndexCount() const override;
    uint32_t GetVertexCount() const override;
    // Bolts written by the next output: none without segments, and no more
    // than 16-bit indices reach.
    uint32_t DrawnBolts() const;

    TArray<GrLightningBolt> m_bolts{5};
    TArray<uint32_t> colorTable;
    float flickerTimer;
    TArray<GrLightningOffset *> spareOffsets{64};
    GrLightningParams m_params;
    float colorRate = 0;
    TArray<GrLightningSource> m_sources{7};
    TArray<GrLightningTarget> m_targets{10};
    float textureOffset = 0;
};

HGrLightning GrLightningCreate(uint32_t matrixIndex, const GrRange &lifetime, float flickerFrequency,
                               uint32_t numSegments, float scrollRate, float textureLength, float halfWidth,
                               float jitter, uint32_t flags);
CIGrLightning *IGrLightningFromHandle(HGrLightning lightning);
uint32_t GrLightningAddSource(HGrLightning lightning, uint32_t shape, float period, const GrRange &range,
                              const float position[3], uint32_t targetBits);
void GrLightningAddTarget(HGrLightning lightning, uint32_t shape, const GrRange &range, const float position[3]);
// Live bolts of the source (target) follow its move.
void GrLightningSetSource(HGrLightning lightning, uint32_t index, uint32_t shape, float period, const GrRange &range,
                          const float position[3], uint32_t targetBits);
void GrLightningSetTarget(HGrLightning lightning, uint32_t index, uint32_t shape, const GrRange &range,
                          const float position[3]);
// Returns 1 while bolts exist.
uint32_t GrLightningUpdate(HGrLightning lightning, float dt, uint32_t sourceMask, uint32_t targetMask);
void GrLightningSetColorRamp(HGrLightning lightning, uint32_t rampKeyCount, const float *rampTime,
                             const uint32_t *rampColor);
