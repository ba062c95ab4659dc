// Stand-in for the materials of the graphics core, which are not built yet:
// a material is a handle object that carries the draw information a model
// copies into its submodels and the two texture ranges models size their
// transform arrays with. Replaced when the real materials land.
#pragma once
#include "base/rtl/rtlhandle.h"

#include <cstdint>

HANDLE_DECLARE(HGrMaterial);

inline constexpr uint32_t GR_SORT_DEFAULT = 0;
inline constexpr uint32_t GR_SORTS = 17;

struct GrMaterialDrawInfo {
    uint32_t shaderId;
    uint32_t shaderFlags;
    uint32_t textureSetId;
    uint32_t materialFlags;
    uint32_t sortOrder;  // 1 .. GR_SORTS - 1
};

class CIGrMaterial : public CHandleObject {
public:
    GrMaterialDrawInfo m_info{};
    uint32_t m_texTransformRange = 0;
    uint32_t m_texArrayRange = 0;
    uint32_t m_valid = 1;
};

HGrMaterial GrNbMaterialCreate(const GrMaterialDrawInfo &info, uint32_t texTransformRange, uint32_t texArrayRange);
// Null for a handle that is no material.
CIGrMaterial *IGrMaterialFromHandle(HGrMaterial material);
void IGrMaterialAddRef(CIGrMaterial *material);
void IGrMaterialRelease(CIGrMaterial *material);
void GrMaterialGetDrawInfo(const CIGrMaterial *material, GrMaterialDrawInfo *info);
uint32_t GrMaterialGetTexTransformRange(const CIGrMaterial *material);
uint32_t GrMaterialGetTexArrayRange(const CIGrMaterial *material);
bool GrMaterialIsValid(const CIGrMaterial *material);
// Material files advance at each end of frame; none are pending here.
void GrMaterialUpdatePendingFiles();
