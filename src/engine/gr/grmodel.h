// Graphics models: submodels pairing a geoset or dynaset with a material,
// plus world transforms held in combined slots (one matrix per drawn vertex
// group, averaged from up to four world transforms), texture and stage
// transforms, the frustum the model is drawn with and a render category.
#pragma once
#include "base/rtl/rtlhandle.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grint.h"
#include "engine/gr/grtrans.h"

#include <cstdint>
#include <vector>

HANDLE_DECLARE(HGrModel);
HANDLE_DECLARE(HGrMaterial);
HANDLE_DECLARE(HGrLightZone);
class CIGrGeoset;
class CIGrDynaset;
class CIGrMaterial;

inline constexpr uint32_t GR_SHADER_FLAG_STAGE_TRANSFORMS = 0x4000;
inline constexpr uint32_t GR_SHADER_FLAG_TRANSLUCENT = 0x4000000;
inline constexpr uint32_t GR_MODEL_CATEGORIES = 9;

struct GrSubmodelConstant {
    uint32_t key;
    float value[4];
};

struct GrSubmodel {
    uint32_t modelId = 0;
    uint32_t index = 0;
    int32_t dynasetId = -1;
    int32_t geosetId = -1;
    uint32_t sortOrder = 0;
    float depth = 0;
    uint32_t shaderId = 0;
    uint32_t shaderFlags = 0;
    uint32_t textureSetId = 0;
    uint32_t materialFlags = 0;
    int32_t frustumId = -1;
    uint32_t color = 0xFFFFFFFF;
    void *lightZone = nullptr;
    GrBound bound{};
    uint32_t lightMask = 0;
    std::vector<GrSubmodelConstant> constants;  // sorted by key
    CIGrDynaset *dynaset = nullptr;
    CIGrGeoset *geoset = nullptr;
    CIGrMaterial *material = nullptr;
    uint32_t visible = 1;
};

struct GrCombinerDynasetBound {
    CIGrDynaset *dynaset;
    uint32_t slot;
};

// Maps world transforms onto combined slots and keeps submodel bounds.
struct GrCombiner {
    std::vector<GrCombinerDynasetBound> m_dynasetToBound;
    std::vector<GrBound> m_combinedBound;  // per group slot, own space
    uint32_t m_combinedDirty = 0;
    std::vector<uint32_t> ranges;          // submodel count + 1
    std::vector<GrMatrix> transforms;      // group slots, then extra slots
    std::vector<float> m_combinedTransformedBound;  // 4 per group slot
    std::vector<uint32_t> instructions;
    std::vector<uint32_t> m_worldToCombined;
};

inline constexpr uint32_t GR_COMBINER_END = 0xFFFFFFFF;
inline constexpr uint32_t GR_COMBINER_NONE = 0xFFFFFFFF;

class CIGrModel : public GrIdObject {
public:
    CIGrModel();
    ~CIGrModel() override;

    uint32_t m_cachedCount = 0;
    GrCombiner m_combiner;
    uint32_t m_tag = 0;
    GrFrustum *m_frustum = nullptr;
    CHandleObject *m_lightZone = nullptr;  // counted reference
    uint32_t m_category = 0;
    std::vector<GrMatrix> m_stageTransforms;
    uint32_t m_renderRefCount = 0;
    std::vector<GrSubmodel> m_submodel;
    std::vector<GrMatrix> m_textureTransforms;
    std::vector<float> m_boundSpheres;  // scratch of GrModelGetBoundSpheres
};

// Geometry handles may be geosets or dynasets. A null or unresolvable
// geometry handle (say, a geoset whose file was refused) logs and gives null.
HGrModel GrModelCreate(uint32_t count, HandleRec *const *geometry, const HGrMaterial *materials,
                       const uint32_t *visible, const uint32_t *colors);
HGrModel GrModelCopy(HGrModel model);
CIGrModel *IGrModelCreate(uint32_t count, GrIdObject *const *geometry, CIGrMaterial *const *materials,
                          const uint32_t *visible, const uint32_t *colors);
CIGrModel *IGrModelFromHandle(HGrModel model);
HGrModel IGrModelMakeHandle(CIGrModel *model);

void GrModelSetColor(HGrModel model, const uint32_t *argb);
void GrModelSetSubmodelColor(HGrModel model, uint32_t index, const uint32_t *argb);
void GrModelSetAlpha(HGrModel model, uint8_t alpha);
void GrModelSetVisible(HGrModel model, uint32_t visible);
void GrModelSetSubmodelVisible(HGrModel model, uint32_t index, uint32_t visible);
void GrModelSetMaterial(HGrModel model, HGrMaterial material);
void GrModelSetSubmodelMaterial(HGrModel model, uint32_t index, HGrMaterial material);
void GrModelSetSubmodelGeoset(HGrModel model, uint32_t index, HandleRec *geometry);
void GrModelSetGeosets(HGrModel model, uint32_t count, HandleRec *const *geometry);
void GrModelSetSubmodelConstant(HGrModel model, uint32_t index, uint32_t key, const float value[4]);
void GrModelSetTag(HGrModel model, uint32_t tag);
void GrModelSetCategory(HGrModel model, uint32_t category);
void GrModelSetFrustum(HGrModel model);
void GrModelArraySetFrustum(uint32_t count, const HGrModel *models);
// Keeps a counted reference to the zone (none clears it). Light zones are
// built elsewhere; the default zone does not exist yet, so the default
// setter clears.
void GrModelArraySetLightZone(uint32_t count, const HGrModel *models, HGrLightZone zone);
void GrModelArraySetDefaultLightZone(uint32_t count, const HGrModel *models);
// Binds the models to the zone current now (the default one included), so a
// later change of the current zone does not move them; none current clears.
void GrModelArrayUseLightZone(uint32_t count, const HGrModel *models);
// World transform index from the current matrix of the world stack.
void GrModelSetTransform(HGrModel model, uint32_t index);
void GrModelLoadTransform(HGrModel model, uint32_t index);
void GrModelSetTextureTransform(HGrModel model, uint32_t index);
// Texture transform index from the current matrix of the second texture stack.
void GrModelSetTextureTransform4(HGrModel model, uint32_t index);
void GrModelSetStageTransform(HGrModel model, uint32_t index);
void GrModelArrayCache(uint32_t count, const HGrModel *models);
void GrModelArrayUncache(uint32_t count, const HGrModel *models);
// Submodel spheres {x, y, z, r}, valid until the next call for the model.
void GrModelGetBoundSpheres(HGrModel model, uint32_t *count, const float (**spheres)[4]);

uint32_t IGrModelGetTag(const CIGrModel *model);
// Callback slot 19: the tag of the model with a driver id.
uint32_t GrModelGetTag(uint32_t id);
uint32_t GrModelGetTagById(uint32_t id);
GrIdObject *IGrModelGetSubmodelGeometry(const CIGrModel *model, uint32_t index);
void IGrModelGetSubmodelTransforms(CIGrModel *model, uint32_t index, uint32_t *count, const GrMatrix **matrices);
GrMatrix *IGrModelGetWorldTransform(CIGrModel *model, uint32_t index);
void IGrModelGetTextureTransforms(const CIGrModel *model, uint32_t *count, const GrMatrix **matrices);
void IGrModelGetStageTransforms(const CIGrModel *model, uint32_t *count, const GrMatrix **matrices);
void IGrModelGetBounds(CIGrModel *model, uint32_t *count, const float (**spheres)[4]);
void IGrModelSetCategory(CIGrModel *model, uint32_t category);
void IGrModelResetTransform(CIGrModel *model, uint32_t index);
// Runs the combiner when something changed.
void IGrModelRecombine(CIGrModel *model);

// Transform combiner.
void GrCombinerBuild(GrCombiner *combiner, uint32_t submodelCount, const GrSubmodel *submodels);
void GrCombinerRecombine(GrCombiner *combiner, uint32_t submodelCount, GrSubmodel *submodels, uint32_t tag);
void GrCombinerGetSubmodelTransforms(const GrCombiner *combiner, uint32_t submodel, uint32_t *count,
                                     const GrMatrix **matrices);
// Bad-transform messages left before they go quiet (tests reset it).
void GrCombinerResetBadTransformReports();
