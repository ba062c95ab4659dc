/*
 * Implements models: lists of submodels that each pair a geoset or dynaset with a material.
 * Creation turns handles into objects, takes references on them, copies the material's draw values
 * into the submodel and has the combiner lay out the transform slots. Color, visibility and
 * constant setters note a change only when a value differs, while swaps of material, geometry,
 * frustum or light zone first assert that the model is not queued for render. World matrices sit
 * in the combiner behind m_worldToCombined, and m_combinedDirty defers the derived matrices and
 * bounds until a getter asks for them.
 */
#include "engine/gr/grmodel.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "engine/gr/grchange.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/grtransint.h"

#include <algorithm>
#include <cstring>

namespace {

CIGrModel *FromId(uint32_t id) {
    return static_cast<CIGrModel *>(GrIdObjectFromId(DDI_ID_MODEL, id));
}

// The shared bounds check for functions that take a submodel index from the caller.
GrSubmodel &Sub(CIGrModel *m, uint32_t index) {
    ASSERTMSG(index < m->m_submodel.size(), "index < m_submodel.Count()");
    return m->m_submodel[index];
}

// Clears both pointers as well, so a second call does nothing and SetGeometry can fill either one
// without leaving the other behind.
void ReleaseGeometry(GrSubmodel &sub) {
    if (sub.dynaset)
        GrIdObjectRelease(sub.dynaset);
    if (sub.geoset)
        GrIdObjectRelease(sub.geoset);
    sub.dynaset = nullptr;
    sub.geoset = nullptr;
}

// Overwrites without releasing, so a submodel already in use must go through ReleaseGeometry
// first. Anything that is not a geoset is cast to a dynaset; callers must have ruled out other
// types, as ResolveGeometry does. The id of the kind not in use is -1.
void SetGeometry(GrSubmodel &sub, GrIdObject *geometry) {
    GrIdObjectAddRef(geometry);
    if (geometry->m_type == DDI_ID_GEOSET) {
        sub.geoset = static_cast<CIGrGeoset *>(geometry);
        sub.geosetId = int32_t(geometry->m_id);
        sub.dynasetId = -1;
    } else {
        sub.dynaset = static_cast<CIGrDynaset *>(geometry);
        sub.dynasetId = int32_t(geometry->m_id);
        sub.geosetId = -1;
    }
}

// A snapshot, not a link: after sub.material changes this must run again, or the submodel keeps
// the old shader, texture set and sort order.
void CopyDrawInfo(GrSubmodel &sub) {
    GrMaterialDrawInfo info;
    GrMaterialGetDrawInfo(sub.material, &info);
    sub.shaderId = info.shaderId;
    sub.shaderFlags = info.shaderFlags;
    sub.textureSetId = info.textureSetId;
    sub.materialFlags = info.materialFlags;
    sub.sortOrder = info.sortOrder;
}

// A geometry handle's object: a geoset or any type-2 object; null (logged)
// for a handle that resolves to neither.
GrIdObject *ResolveGeometry(HandleRec *handle) {
    // A null handle takes the same path as one of the wrong type: it is logged and gives null. No
    // reference is added here; SetGeometry takes it.
    auto *obj = handle ? static_cast<GrIdObject *>(HandleGetObject(handle, HANDLE_KEY_GRGEOMETRY)) : nullptr;
    if (!obj || (obj->m_type != DDI_ID_GEOSET && obj->m_type != DDI_ID_DYNASET)) {
        LogMsgA(2, "GrModel: geometry handle %p is no geoset or dynaset.\n", static_cast<void *>(handle));
        return nullptr;
    }
    return obj;
}

// A texture or stage transform the model never set leaves coordinates as
// they are: a material layer may name a slot its model has no use for.
GrMatrix Unset() {
    GrMatrix identity;
    IGrMatrixIdentity(&identity);
    return identity;
}

// Grows only, so pointers to slots may move but set values stay. Setting slot 3 of a one-entry
// array leaves slots 1 and 2 as identity.
void GrowTransforms(std::vector<GrMatrix> *array, uint32_t count) {
    if (array->size() < count)
        array->resize(count, Unset());
}

void CheckNotQueued(const CIGrModel *m) {
    ASSERT(m->m_renderRefCount == 0);
}

// Null stands for no zone. fetch_sub answers the count before the drop, so 1 means this was the
// last reference and the zone is deleted here.
void ReleaseZone(CHandleObject *zone) {
    if (!zone)
        return;
    int32_t prevCount = zone->m_refCount.fetch_sub(1);
    ASSERT(prevCount);
    if (prevCount == 1)
        delete zone;
}

// Lays the combiner out again after a geometry change without losing the world matrices. The build
// may give a world index another slot, so the matrices are copied out in world order and written
// back through the new map: world 1 may leave slot 2 and return in slot 5. Only indices present
// both before and after are restored.
void Rebuild(CIGrModel *m) {
    GrCombiner &c = m->m_combiner;
    std::vector<GrMatrix> saved;
    for (uint32_t slot : c.m_worldToCombined)
        saved.push_back(c.transforms[slot]);
    GrCombinerBuild(&c, uint32_t(m->m_submodel.size()), m->m_submodel.data());
    size_t n = std::min(saved.size(), c.m_worldToCombined.size());
    for (size_t w = 0; w < n; ++w)
        c.transforms[c.m_worldToCombined[w]] = saved[w];
    // The matrices just put back make whatever was combined from them out of date.
    c.m_combinedDirty = 1;
}

// Setters called every tick with the same value leave a still screen still.
void SetColor(GrSubmodel &sub, uint32_t argb) {
    if (sub.color != argb) {
        sub.color = argb;
        GrNoteChange();
    }
}

void SetVisible(GrSubmodel &sub, uint32_t visible) {
    if (sub.visible != visible) {
        sub.visible = visible;
        GrNoteChange();
    }
}

}  // namespace

CIGrModel::CIGrModel() : GrIdObject(DDI_ID_MODEL) {}

CIGrModel::~CIGrModel() {
    // A queued or cached model is still counted on by whoever raised the count. The tag is logged
    // before the assert, so the log tells which model it was.
    if (m_renderRefCount) {
        LogMsgA(2, "Model 0x%x closed while queued for render.\n", m_tag);
        ASSERTMSG(false, "Model closed while in render queue");
    }
    if (m_cachedCount) {
        LogMsgA(2, "Model 0x%x closed while cached.\n", m_tag);
        ASSERTMSG(false, "Model closed while cached");
    }
    for (size_t i = m_submodel.size(); i-- > 0;) {
        if (m_submodel[i].material)
            IGrMaterialRelease(m_submodel[i].material);
        ReleaseGeometry(m_submodel[i]);
    }
    if (m_frustum)
        GrFrustumDropRef(m_frustum);
    ReleaseZone(m_lightZone);
}

// Expects resolved objects, count of each; null visible means all shown and null colors means
// opaque white. The submodels take their own references, so the caller's arrays are needed only
// during the call.
CIGrModel *IGrModelCreate(uint32_t count, GrIdObject *const *geometry, CIGrMaterial *const *materials,
                          const uint32_t *visible, const uint32_t *colors) {
    auto *m = new CIGrModel;
    m->m_submodel.resize(count);
    uint32_t texRange = 0, stageRange = 0;
    for (uint32_t i = 0; i < count; ++i) {
        GrSubmodel &sub = m->m_submodel[i];
        SetGeometry(sub, geometry[i]);
        sub.material = materials[i];
        IGrMaterialAddRef(sub.material);
        sub.modelId = m->m_id;
        sub.index = i;
        CopyDrawInfo(sub);
        sub.visible = visible ? visible[i] : 1;
        sub.color = colors ? colors[i] : 0xFFFFFFFF;
        // The arrays are sized for the most demanding material: ranges 2 and 0 give two identity
        // texture slots. Stage slots are counted only for shaders that carry the stage transform
        // flag.
        uint32_t range = GrMaterialGetTexTransformRange(sub.material);
        texRange = std::max(texRange, range);
        if (sub.shaderFlags & GR_SHADER_FLAG_STAGE_TRANSFORMS)
            stageRange = std::max(stageRange, range);
    }
    m->m_textureTransforms.assign(texRange, Unset());
    m->m_stageTransforms.assign(stageRange, Unset());
    GrCombinerBuild(&m->m_combiner, count, m->m_submodel.data());
    // This reference is the caller's. IGrModelMakeHandle gives it up once the handle exists.
    GrIdObjectAddRef(m);
    return m;
}

HGrModel IGrModelMakeHandle(CIGrModel *model) {
    ASSERT(PropIsInteractive());
    HandleRec *rec = HandleCreate(model, "HGrModel", HANDLE_KEY_GRMODEL, nullptr, nullptr);
    GrIdObjectRelease(model);  // the handle holds the one reference now
    return HandleFromRec<HGrModel>(rec);
}

HGrModel GrModelCreate(uint32_t count, HandleRec *const *geometry, const HGrMaterial *materials,
                       const uint32_t *visible, const uint32_t *colors) {
    GrNoteChange();
    if (!geometry || !materials) {
        ASSERTMSG(geometry, "geoset");
        ASSERTMSG(materials, "material");
    }
    // Everything is resolved before a model is allocated, so a bad geometry handle can return null
    // with nothing to undo.
    std::vector<GrIdObject *> geo(count);
    std::vector<CIGrMaterial *> mat(count);
    for (uint32_t i = 0; i < count; ++i) {
        geo[i] = ResolveGeometry(geometry[i]);
        if (!geo[i])
            return nullptr;
        mat[i] = IGrMaterialFromHandle(materials[i]);
        ASSERTMSG(mat[i], "result");
    }
    return IGrModelMakeHandle(IGrModelCreate(count, geo.data(), mat.data(), visible, colors));
}

CIGrModel *IGrModelFromHandle(HGrModel model) {
    return static_cast<CIGrModel *>(GrIdObjectFromHandle(HandleToRec(model), HANDLE_KEY_GRMODEL, DDI_ID_MODEL));
}

// The copy shares geometry, materials, frustum and light zone by reference but has its own
// combiner, transforms, colors and constants, so moving or tinting one leaves the other alone.
// Tag, category and the render and cache counts are not taken over.
HGrModel GrModelCopy(HGrModel model) {
    GrNoteChange();
    CIGrModel *src = IGrModelFromHandle(model);
    auto *m = new CIGrModel;
    m->m_combiner = src->m_combiner;
    m->m_stageTransforms = src->m_stageTransforms;
    m->m_submodel = src->m_submodel;
    m->m_textureTransforms = src->m_textureTransforms;
    m->m_frustum = src->m_frustum;
    if (m->m_frustum)
        GrFrustumAddRef(m->m_frustum);
    m->m_lightZone = src->m_lightZone;
    if (m->m_lightZone)
        m->m_lightZone->m_refCount.fetch_add(1);
    // The vector copy duplicated raw pointers without counting them; each needs a reference of its
    // own, as the destructor releases them for both models. modelId still names the source until
    // it is replaced here.
    for (GrSubmodel &sub : m->m_submodel) {
        sub.modelId = m->m_id;
        if (sub.geoset)
            GrIdObjectAddRef(sub.geoset);
        if (sub.dynaset)
            GrIdObjectAddRef(sub.dynaset);
        IGrMaterialAddRef(sub.material);
    }
    GrIdObjectAddRef(m);
    return IGrModelMakeHandle(m);
}

void GrModelSetColor(HGrModel model, const uint32_t *argb) {
    for (GrSubmodel &sub : IGrModelFromHandle(model)->m_submodel)
        SetColor(sub, *argb);
}

void GrModelSetSubmodelColor(HGrModel model, uint32_t index, const uint32_t *argb) {
    SetColor(Sub(IGrModelFromHandle(model), index), *argb);
}

void GrModelSetAlpha(HGrModel model, uint8_t alpha) {
    // Keeps red, green and blue and replaces the top byte: 0xFF204060 with alpha 0x80 becomes
    // 0x80204060. The cast comes before the shift so that alphas from 128 up do not run into the
    // sign bit of an int.
    for (GrSubmodel &sub : IGrModelFromHandle(model)->m_submodel)
        SetColor(sub, (sub.color & 0x00FFFFFF) | uint32_t(alpha) << 24);
}

void GrModelSetVisible(HGrModel model, uint32_t visible) {
    for (GrSubmodel &sub : IGrModelFromHandle(model)->m_submodel)
        SetVisible(sub, visible);
}

void GrModelSetSubmodelVisible(HGrModel model, uint32_t index, uint32_t visible) {
    SetVisible(Sub(IGrModelFromHandle(model), index), visible);
}

void GrModelSetSubmodelMaterial(HGrModel model, uint32_t index, HGrMaterial material) {
    CIGrModel *m = IGrModelFromHandle(model);
    CheckNotQueued(m);
    CIGrMaterial *materialPtr = IGrMaterialFromHandle(material);
    ASSERT(materialPtr);
    GrSubmodel &sub = Sub(m, index);
    // The new reference comes before the release, so setting the material already in place cannot
    // drop its last one in between.
    IGrMaterialAddRef(materialPtr);
    IGrMaterialRelease(sub.material);
    sub.material = materialPtr;
    CopyDrawInfo(sub);
    uint32_t range = GrMaterialGetTexTransformRange(materialPtr);
    // The new material may name higher slots than the old one. Existing transforms are kept, and
    // added slots start as identity.
    GrowTransforms(&m->m_textureTransforms, range);
    GrowTransforms(&m->m_stageTransforms, range);
    GrIdObjectInvalidate(DDI_ID_MODEL, m->m_id);
}

void GrModelSetMaterial(HGrModel model, HGrMaterial material) {
    CIGrModel *m = IGrModelFromHandle(model);
    for (size_t i = m->m_submodel.size(); i-- > 0;)
        GrModelSetSubmodelMaterial(model, uint32_t(i), material);
}

void GrModelSetSubmodelGeoset(HGrModel model, uint32_t index, HandleRec *geometry) {
    CIGrModel *m = IGrModelFromHandle(model);
    CheckNotQueued(m);
    // Resolved before anything is released, so a bad handle leaves the submodel as it was.
    GrIdObject *geometryPtr = ResolveGeometry(geometry);
    if (!geometryPtr)
        return;
    GrSubmodel &sub = Sub(m, index);
    ReleaseGeometry(sub);
    SetGeometry(sub, geometryPtr);
    Rebuild(m);
    GrIdObjectInvalidate(DDI_ID_MODEL, m->m_id);
}

void GrModelSetGeosets(HGrModel model, uint32_t count, HandleRec *const *geometry) {
    CIGrModel *m = IGrModelFromHandle(model);
    CheckNotQueued(m);
    ASSERT(count);
    ASSERTMSG(geometry, "geoset");
    ASSERTMSG(count <= m->m_submodel.size(), "count <= m_submodel.Count()");
    // The first pass only resolves, so one bad handle leaves the whole model unchanged instead of
    // half swapped. Submodels from count upward keep their geometry, and the combiner is rebuilt
    // once for the batch.
    std::vector<GrIdObject *> geo(count);
    for (uint32_t i = 0; i < count; ++i)
        if (!(geo[i] = ResolveGeometry(geometry[i])))
            return;
    for (uint32_t i = 0; i < count; ++i) {
        ReleaseGeometry(m->m_submodel[i]);
        SetGeometry(m->m_submodel[i], geo[i]);
    }
    Rebuild(m);
    GrIdObjectInvalidate(DDI_ID_MODEL, m->m_id);
}

void GrModelSetSubmodelConstant(HGrModel model, uint32_t index, uint32_t key, const float value[4]) {
    std::vector<GrSubmodelConstant> &list = Sub(IGrModelFromHandle(model), index).constants;
    // The list stays sorted by key, which this binary search depends on; a new key goes in at the
    // place found, with its value zeroed.
    auto at = std::lower_bound(list.begin(), list.end(), key,
                               [](const GrSubmodelConstant &c, uint32_t k) { return c.key < k; });
    if (at == list.end() || at->key != key)
        at = list.insert(at, GrSubmodelConstant{key, {}});
    // Compares the 16 bytes of the four floats, not their values, so 0.0 and -0.0 count as
    // different.
    if (std::memcmp(at->value, value, 16)) {
        std::memcpy(at->value, value, 16);
        GrNoteChange();
    }
}

void GrModelSetTag(HGrModel model, uint32_t tag) {
    IGrModelFromHandle(model)->m_tag = tag;
}

void GrModelSetCategory(HGrModel model, uint32_t category) {
    IGrModelSetCategory(IGrModelFromHandle(model), category);
}

void IGrModelSetCategory(CIGrModel *model, uint32_t category) {
    ASSERT(category < GR_MODEL_CATEGORIES);
    model->m_category = category;
}

void GrModelArraySetFrustum(uint32_t count, const HGrModel *models) {
    GrFrustum *frustum = GrFrustumGetCurrent();
    for (uint32_t i = 0; i < count; ++i) {
        CIGrModel *m = IGrModelFromHandle(models[i]);
        CheckNotQueued(m);
        // Added before the old one is dropped, because the model may already hold this same
        // frustum.
        GrFrustumAddRef(frustum);
        if (m->m_frustum)
            GrFrustumDropRef(m->m_frustum);
        m->m_frustum = frustum;
        GrNoteChange();
    }
}

void GrModelSetFrustum(HGrModel model) {
    GrModelArraySetFrustum(1, &model);
}

namespace {
// Sets the zone, or none for null, on each model, which then holds its own reference. The count
// goes up before the old zone is released, so binding the same zone again cannot delete it. A
// change is noted only if the zone differs.
void BindZone(uint32_t count, const HGrModel *models, CHandleObject *zonePtr) {
    for (uint32_t i = 0; i < count; ++i) {
        CIGrModel *m = IGrModelFromHandle(models[i]);
        CheckNotQueued(m);
        if (zonePtr)
            zonePtr->m_refCount.fetch_add(1);
        ReleaseZone(m->m_lightZone);
        if (m->m_lightZone != zonePtr)
            GrNoteChange();
        m->m_lightZone = zonePtr;
    }
}
}  // namespace

void GrModelArraySetLightZone(uint32_t count, const HGrModel *models, HGrLightZone zone) {
    CHandleObject *zonePtr = nullptr;
    // A null handle is a valid request and unbinds the zone; a handle that does not resolve
    // asserts.
    if (zone) {
        zonePtr = HandleGetObject(HandleToRec(zone), HANDLE_KEY_GRLIGHTZONE);
        ASSERT(zonePtr);
    }
    BindZone(count, models, zonePtr);
}

void GrModelArrayUseLightZone(uint32_t count, const HGrModel *models) {
    // Takes whatever zone is current at the time of the call; a later change of the current zone
    // does not reach these models.
    BindZone(count, models, GrLightZoneGetCurrent());
}

void GrModelArraySetDefaultLightZone(uint32_t count, const HGrModel *models) {
    GrModelArraySetLightZone(count, models, nullptr);
}

// index counts world transforms, not submodels or combiner slots; the map turns it into a slot.
// The matrix is loaded as the current world transform.
void GrModelLoadTransform(HGrModel model, uint32_t index) {
    CIGrModel *m = IGrModelFromHandle(model);
    ASSERTMSG(index < m->m_combiner.m_worldToCombined.size(), "index < m_worldToCombined.Count()");
    GrTransformLoad(GR_TRANSFORM_WORLD, &m->m_combiner.transforms[m->m_combiner.m_worldToCombined[index]]);
}

// Copies the current texture transform, so later changes to it do not reach the model. An index
// past the end grows the array.
void GrModelSetTextureTransform(HGrModel model, uint32_t index) {
    CIGrModel *m = IGrModelFromHandle(model);
    GrowTransforms(&m->m_textureTransforms, index + 1);
    m->m_textureTransforms[index] = *GrTransformGetCurrent(GR_TRANSFORM_TEXTURE);
    GrNoteChange();
}

// Writes the same slots as GrModelSetTextureTransform but reads the current stage transform, so
// the later of the two calls wins for an index.
void GrModelSetTextureTransform4(HGrModel model, uint32_t index) {
    CIGrModel *m = IGrModelFromHandle(model);
    GrowTransforms(&m->m_textureTransforms, index + 1);
    m->m_textureTransforms[index] = *GrTransformGetCurrent(GR_TRANSFORM_STAGE);
    GrNoteChange();
}

void GrModelSetStageTransform(HGrModel model, uint32_t index) {
    CIGrModel *m = IGrModelFromHandle(model);
    GrowTransforms(&m->m_stageTransforms, index + 1);
    m->m_stageTransforms[index] = *GrTransformGetCurrent(GR_TRANSFORM_STAGE);
    GrNoteChange();
}

// Calls nest: each one needs its own GrModelArrayUncache, and the destructor asserts that the
// count is back to zero.
void GrModelArrayCache(uint32_t count, const HGrModel *models) {
    for (uint32_t i = 0; i < count; ++i)
        ++IGrModelFromHandle(models[i])->m_cachedCount;
}

void GrModelArrayUncache(uint32_t count, const HGrModel *models) {
    for (uint32_t i = 0; i < count; ++i) {
        CIGrModel *m = IGrModelFromHandle(models[i]);
        ASSERT(m->m_cachedCount);
        --m->m_cachedCount;
    }
}

// A model with dynaset bounds recombines on every call, even when no transform changed. Otherwise
// the work is done only while the dirty flag is set.
void IGrModelRecombine(CIGrModel *model) {
    if (model->m_combiner.m_combinedDirty || !model->m_combiner.m_dynasetToBound.empty())
        GrCombinerRecombine(&model->m_combiner, uint32_t(model->m_submodel.size()), model->m_submodel.data(),
                            model->m_tag);
}

// Gives one sphere per submodel, center then radius, in submodel order. The result points into
// m_boundSpheres, which belongs to the model and is refilled by the next call, so callers must not
// free it or keep it for long.
void GrModelGetBoundSpheres(HGrModel model, uint32_t *count, const float (**spheres)[4]) {
    CIGrModel *m = IGrModelFromHandle(model);
    IGrModelRecombine(m);
    m->m_boundSpheres.resize(m->m_submodel.size() * 4);
    for (size_t i = 0; i < m->m_submodel.size(); ++i) {
        const GrBound &b = m->m_submodel[i].bound;
        float *s = &m->m_boundSpheres[i * 4];
        s[0] = b.m_center.x;
        s[1] = b.m_center.y;
        s[2] = b.m_center.z;
        s[3] = b.m_sphereRadius;
    }
    *count = uint32_t(m->m_submodel.size());
    *spheres = reinterpret_cast<const float(*)[4]>(m->m_boundSpheres.data());
}

uint32_t IGrModelGetTag(const CIGrModel *model) {
    return model->m_tag;
}

uint32_t GrModelGetTag(uint32_t id) {
    return FromId(id)->m_tag;
}

uint32_t GrModelGetTagById(uint32_t id) {
    return GrModelGetTag(id);
}

// At most one of the two pointers is set, since ReleaseGeometry clears both before a swap. No
// reference is added for the caller.
GrIdObject *IGrModelGetSubmodelGeometry(const CIGrModel *model, uint32_t index) {
    ASSERTMSG(index < model->m_submodel.size(), "index < m_submodel.Count()");
    const GrSubmodel &sub = model->m_submodel[index];
    return sub.dynaset ? static_cast<GrIdObject *>(sub.dynaset) : sub.geoset;
}

void IGrModelGetSubmodelTransforms(CIGrModel *model, uint32_t index, uint32_t *count, const GrMatrix **matrices) {
    ASSERTMSG(index < model->m_submodel.size(), "submodel < m_submodel.Count()");
    // Looks at the dirty flag alone, so unlike the bounds getters it does not recombine a model
    // merely because it has dynasets.
    if (model->m_combiner.m_combinedDirty)
        IGrModelRecombine(model);
    GrCombinerGetSubmodelTransforms(&model->m_combiner, index, count, matrices);
}

// Hands out the stored matrix for writing. Whoever changes it must also set m_combinedDirty, as
// IGrModelResetTransform does, or the getters keep answering from the old matrices.
GrMatrix *IGrModelGetWorldTransform(CIGrModel *model, uint32_t index) {
    ASSERTMSG(index < model->m_combiner.m_worldToCombined.size(), "index < m_worldToCombined.Count()");
    return &model->m_combiner.transforms[model->m_combiner.m_worldToCombined[index]];
}

void IGrModelGetTextureTransforms(const CIGrModel *model, uint32_t *count, const GrMatrix **matrices) {
    *count = uint32_t(model->m_textureTransforms.size());
    *matrices = model->m_textureTransforms.data();
}

void IGrModelGetStageTransforms(const CIGrModel *model, uint32_t *count, const GrMatrix **matrices) {
    *count = uint32_t(model->m_stageTransforms.size());
    *matrices = model->m_stageTransforms.data();
}

// The spheres here are the combiner's own and need not match the submodels in number, unlike those
// of GrModelGetBoundSpheres. The cast needs their entries to stay four packed floats.
void IGrModelGetBounds(CIGrModel *model, uint32_t *count, const float (**spheres)[4]) {
    IGrModelRecombine(model);
    *count = uint32_t(model->m_combiner.m_combinedBound.size());
    *spheres = reinterpret_cast<const float(*)[4]>(model->m_combiner.m_combinedTransformedBound.data());
}

void IGrModelResetTransform(CIGrModel *model, uint32_t index) {
    GrMatrixIdentity(IGrModelGetWorldTransform(model, index));
    model->m_combiner.m_combinedDirty = 1;
}
