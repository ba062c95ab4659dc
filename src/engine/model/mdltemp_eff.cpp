// Temporary stand-ins for what the effects call of the instance, record and
// material-set modules; removed when those modules arrive.
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "engine/model/mdlint.h"

#include <cstdio>
#include <cstring>

CModel::~CModel() = default;

uint32_t ModelEnvironmentSlot(const CModel *m) {
    uint32_t slot = m->m_skel ? m->m_skel->m_texAnimCount : 0;
    if (m->m_geom && (m->m_geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM))
        ++slot;
    return slot;
}

uint32_t ModelSubmodelMtlIndex(const CModelGeometry *g, uint32_t submodel) {
    return submodel < g->m_geoHdrs.size() ? g->m_geoHdrs[submodel].mtlIndex : 0;
}

// One set per key; the effect layers decide the instance's colour and
// environment flags as the layered builder does.
void ModelMtlsGet(CModelGeometry *geom, int32_t kind, const HGrTexture[MODEL_NUM_TEX_BLITIDS], uint32_t envSlot,
                  CModelMtls **mtls, uint32_t *instanceFlags) {
    if (*mtls)
        ModelMtlsRelease(geom, *mtls);
    auto *set = new CModelMtls;
    set->geom = geom;
    set->kind = kind;
    set->refCount = 1;
    *mtls = set;
    *instanceFlags &= ~(MODEL_FLAG_EFFECT_COLOR | MODEL_FLAG_ENV_TEX_TRANSFORM);
    if (kind > 0) {
        const ModelEffectTable *table =
            ModelEffectTableGet(geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_OS_PATH ? 1 : 0);
        ModelMtlLayers layers;
        uint32_t flags = 0;
        if (ModelEffectGetLayers(table, uint32_t(kind), &layers, envSlot, &flags, nullptr))
            *instanceFlags |= flags;
        set->effectTable = table->header;
    }
}

void ModelMtlsRelease(CModelGeometry *, CModelMtls *mtls) {
    delete mtls;
}

void ModelSelectMaterials(CModel *) {}

std::u16string MdlPrintableName(const char16_t *fileName) {
    uint32_t stream = 0;
    if (uint32_t id = ExtractArchiveFileId(fileName, &stream)) {
        char text[16];
        snprintf(text, sizeof(text), "%#08x", id);
        return std::u16string(text, text + strlen(text));
    }
    return fileName;
}
