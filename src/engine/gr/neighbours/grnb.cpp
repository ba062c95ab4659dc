/*
 * Wraps a record of draw settings and two texture ranges in a handle object, so models can reach a
 * material by handle or by counted pointer. GrNbMaterialCreate fills the object before it gets its
 * handle, and IGrMaterialFromHandle looks it up again under the same key. The getters only read
 * what creation stored.
 */
#include "engine/gr/neighbours/grnb.h"

#include "base/os/exe/errdump/ederror.h"

HGrMaterial GrNbMaterialCreate(const GrMaterialDrawInfo &info, uint32_t texTransformRange, uint32_t texArrayRange) {
    auto *m = new CIGrMaterial;
    m->m_info = info;
    m->m_texTransformRange = texTransformRange;
    m->m_texArrayRange = texArrayRange;
    return HandleFromRec<HGrMaterial>(HandleCreate(m, "HGrMaterial", HANDLE_KEY_GRMATERIAL, nullptr, nullptr));
}

CIGrMaterial *IGrMaterialFromHandle(HGrMaterial material) {
    return static_cast<CIGrMaterial *>(HandleGetObject(HandleToRec(material), HANDLE_KEY_GRMATERIAL));
}

void IGrMaterialAddRef(CIGrMaterial *material) {
    material->m_refCount.fetch_add(1);
}

void IGrMaterialRelease(CIGrMaterial *material) {
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    int32_t prevCount = material->m_refCount.fetch_sub(1);
    ASSERT(prevCount);
    if (prevCount == 1)
        delete material;
}

void GrMaterialGetDrawInfo(const CIGrMaterial *material, GrMaterialDrawInfo *info) {
    ASSERTMSG(material->m_info.sortOrder != GR_SORT_DEFAULT, "m_sortOrder != GR_SORT_DEFAULT");
    *info = material->m_info;
}

uint32_t GrMaterialGetTexTransformRange(const CIGrMaterial *material) {
    return material->m_texTransformRange;
}

uint32_t GrMaterialGetTexArrayRange(const CIGrMaterial *material) {
    return material->m_texArrayRange;
}

bool GrMaterialIsValid(const CIGrMaterial *material) {
    return material->m_valid != 0;
}

void GrMaterialUpdatePendingFiles() {}
