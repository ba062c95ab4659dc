// Small queries of an instance's file records, and setters that forward to
// the material, texture, impostor and overlay code.
#include "engine/model/mdlint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/grtex2d.h"

#include <cmath>
#include <limits>

uint32_t ModelIsPosed(HModel model) {
    return (MODEL_FROM_HANDLE(model)->m_flags & MODEL_FLAG_POSED) ? 1 : 0;
}

uint32_t ModelGetClassFlags(HModel model) {
    return MODEL_FROM_HANDLE(model)->m_geom->m_classFlags;
}

uint32_t ModelGetSkeletonClassFlags(HModel model) {
    return MODEL_FROM_HANDLE(model)->m_skel->m_classFlags;
}

void ModelGetBoundingCylinder(HModel model, uint32_t index, float *radius, float *top, float *bottom) {
    const CModel *m = MODEL_FROM_HANDLE(model);
    // Only three slots exist; a larger index would read past them.
    ASSERTMSG(index < 3, "index < 3");
    const MdlCylinder &c = m->m_skel->m_cylinders[index];
    *radius = c.radius;
    *top = c.top;
    *bottom = c.bottom;
}

uint32_t ModelGetAttachKey(HModel model) {
    return MODEL_FROM_HANDLE(model)->m_skel->m_attachKey;
}

// Callers rescale a model whose scale is not 1.0; files that never set it
// store 0.
float ModelGetSkeletonScale(HModel model) {
    const float scale = MODEL_FROM_HANDLE(model)->m_skel->m_scale;
    return scale == 0.0f ? 1.0f : scale;
}

void ModelGetFileName(HModel model, uint32_t size, char16_t *filename) {
    const CModel *m = MODEL_FROM_HANDLE(model);
    ASSERTMSG(filename, "filename");
    StrCopy(filename, m->m_skel->m_fileName.c_str(), size);
}

// The sound file records are sorted by their key (third word): every record
// of the key follows the first one found.
void ModelGetSoundFiles(HModel model, uint32_t key, TArray<const char16_t *> *files) {
    const CModel *m = MODEL_FROM_HANDLE(model);
    ASSERTMSG(files, "files");
    const CModelSkeleton *s = m->m_skel;
    uint32_t lo = 0, hi = s->m_soundFileCount;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (MdlRead32(s->m_soundFiles + size_t(MDL_SOUND_FILE_BYTES) * mid + 8) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (uint32_t i = lo; i < s->m_soundFileCount; ++i) {
        const uint8_t *r = s->m_soundFiles + size_t(MDL_SOUND_FILE_BYTES) * i;
        if (MdlRead32(r + 8) != key)
            break;
        // The loader checked every name index against the names.
        files->Add(s->m_soundNames.names[MdlRead32(r)]);
    }
}

void ModelGetBlitTexture(HModel model, int32_t blitTexId, HGrTexture *instanceTexture, HGrTexture *fileTexture) {
    const CModel *m = MODEL_FROM_HANDLE(model);
    // Compared unsigned, so that a negative slot fails too.
    ASSERTMSG(uint32_t(blitTexId) < MODEL_NUM_TEX_BLITIDS, "blitTexId < MODEL_NUM_TEX_BLITIDS");
    if (instanceTexture) {
        // A handle on the instance's own view: what the caller draws into or
        // adjusts is what the model shows (a separate view of a modifiable
        // texture would take a private copy on the first change).
        const HGrTexture t = m->blitTexs[blitTexId];
        *instanceTexture = t ? HandleFromRec<HGrTexture>(HandleDuplicate(HandleToRec(t))) : nullptr;
    }
    if (fileTexture) {
        const HGrTexture t = m->m_geom->m_slotTexs2[blitTexId];
        *fileTexture = t ? GrTextureDuplicate(t) : nullptr;
    }
}

void ModelResetBlitTexture(HModel model, int32_t blitTexId) {
    const CModel *m = MODEL_FROM_HANDLE(model);
    ASSERTMSG(uint32_t(blitTexId) < MODEL_NUM_TEX_BLITIDS, "blitTexId < MODEL_NUM_TEX_BLITIDS");
    const HGrTexture dest = m->blitTexs[blitTexId];
    // An instance made without blit sources may face a geometry that never
    // opened the slot's file: there is nothing to copy then.
    const HGrTexture source = m->m_geom->m_slotTexs[blitTexId];
    if (dest && source)
        GrTextureCopy(dest, Coord2u{0, 0}, source, 0);
}

void ModelSetLayerInternal(CModel *m, uint32_t category) {
    GrModelSetCategory(m->m_grModel, category);
    if (m->m_grEffectModel)
        GrModelSetCategory(m->m_grEffectModel, category);
}

void ModelSetLayer(HModel model, uint32_t category) {
    ModelSetLayerInternal(MODEL_FROM_HANDLE(model), category);
}

// Stored as a signed square, compared with the squared eye distance.
void ModelSetImpostorDistance(HModel model, float distance) {
    CModel *m = MODEL_FROM_HANDLE(model);
    if (!(m->m_skel->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR) || !(m->m_flags & MODEL_FLAG_HAS_GEOMETRY))
        return;
    if (distance == 0.0f)
        distance = m->m_skel->m_impostorDistance;
    m->m_impostorDistance = distance * std::fabs(distance);
    if (distance >= std::numeric_limits<float>::infinity()) {
        m->m_flags = (m->m_flags & ~MODEL_FLAG_IMPOSTOR) | MODEL_FLAG_DIRTY;
    } else if (m->m_impostor) {
        m->m_flags |= MODEL_FLAG_IMPOSTOR;
    }
}

void ModelSetDisplay(HModel model, uint32_t mode) {
    ModelInstSetDisplayMode(MODEL_FROM_HANDLE(model), mode);
}

void ModelSetVisibleDistance(HModel model, float distance) {
    ModelSetImpostorDistance(model, distance);
}

void ModelSetTextureMode(HModel model, uint32_t mode) {
    ModelInstSetDisplayMode(MODEL_FROM_HANDLE(model), mode);
}

void ModelSetEffect(HModel model, uint32_t effect) {
    CModel *m = MODEL_FROM_HANDLE(model);
    ASSERTMSG(effect <= 255, "effect<=255");
    if (effect == m->m_selectedEffect)
        return;
    // Effects others added stay; only the previous selection gives way.
    if (m->m_selectedEffect)
        ModelInstEffectRemove(m, m->m_selectedEffect);
    m->m_selectedEffect = 0;
    if (!effect)
        return;
    auto present = [m, effect] {
        for (uint8_t id : m->m_effects)
            if (id == effect)
                return true;
        return false;
    };
    // An effect someone else already added is theirs: selecting it changes
    // nothing and a later selection must not remove it.
    if (present())
        return;
    ModelInstEffectAdd(m, effect);
    // Kept as the selection only when it took a place among the four (not
    // without geometry, nor below four larger ids).
    if (present())
        m->m_selectedEffect = uint8_t(effect);
}

void ModelSetOverlayKind(HModel model, uint32_t kind) {
    ModelSetOverlay(MODEL_FROM_HANDLE(model), kind);
}
