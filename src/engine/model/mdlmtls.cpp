// Material sets: one graphics material per material index of a geometry,
// built once per key (kind, blit textures, build flags) and shared by every
// instance asking for that key. A set nobody holds waits on the unused list
// for ten seconds of material clock before it is freed, so an instance
// recreated or an effect switched off and on again finds it still built.
#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/grtex.h"
#include "engine/model/mdlamet.h"
#include "engine/model/mdlint.h"

#include <algorithm>

namespace {

// The clock therefore runs at 100000 ticks a second.
constexpr uint32_t MTLS_UNUSED_TICKS = 1000000;  // ten seconds
constexpr uint32_t MTLS_RESULT_TRANSLUCENT = 0x20000000;

// Sets are appended with the current clock, which does not run backwards while any are waiting, so
// the front has the earliest release time and the purge need look no further.
std::vector<CModelMtls *> s_unused;  // release order, oldest first
uint32_t s_clock;
uint32_t s_variant;
// A counter rather than a switch, so capture requests can nest; capture is on while it is above
// zero.
int32_t s_capture;

// A set closes every material it holds, so a shared built-in has to be put in as a handle of its
// own.
HGrMaterial Duplicate(HGrMaterial material) {
    return HandleFromRec<HGrMaterial>(HandleDuplicate(HandleToRec(material)));
}

// Reduces the instance's flags to the bits that affect a build, since these are part of the key.
// Capture takes part too: a set built during capture has no 0x2 and is not shared with an instance
// that gets 0x2 afterwards.
uint32_t BuildFlags(uint32_t instanceFlags) {
    uint32_t f = 0;
    if (!(instanceFlags & MODEL_CREATE_NO_FADE_IN) && s_capture <= 0)
        f |= 0x2;
    if (instanceFlags & MODEL_CREATE_IMPOSTOR_FLAG)
        f |= 0x1000;
    if (instanceFlags & MODEL_CREATE_TEXTURE_FLAG)
        f |= 0x100;
    if (instanceFlags & MODEL_CREATE_MTL_FLAG_800)
        f |= 0x800;
    return f;
}

// Textures are compared by handle, in every blit slot, not by what they contain.
bool SameKey(const CModelMtls *s, int32_t kind, const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], uint32_t buildFlags) {
    if (s->kind != kind || s->buildFlags != buildFlags)
        return false;
    for (uint32_t i = 0; i < MODEL_NUM_TEX_BLITIDS; ++i)
        if (s->blitTexs[i] != blitTexs[i])
            return false;
    return true;
}

// Does nothing when the set is not in the list.
void Unlink(std::vector<CModelMtls *> *list, CModelMtls *s) {
    auto it = std::find(list->begin(), list->end(), s);
    if (it != list->end())
        list->erase(it);
}

// The caller gives up its old set (and the flags it asked for) for `s`.
void Hold(CModelGeometry *geom, CModelMtls *s, CModelMtls **mtls, uint32_t *instanceFlags) {
    // The old set's result flags are cleared before the new ones are added, so a bit that both ask
    // for survives.
    if (*mtls) {
        *instanceFlags &= ~(*mtls)->resultFlags;
        // ModelMtlsGet has already counted the new set. If old and new are the same, the count
        // goes from 2 to 1 here and the set does not pass through the unused list.
        ModelMtlsRelease(geom, *mtls);
    }
    *mtls = s;
    *instanceFlags |= s->resultFlags;
}

// Takes the set off the geometry's list and, if it was waiting, off the unused list, so a caller
// must not keep iterators into either across this call. Null materials are allowed, as a build may
// have left some.
void FreeSet(CModelMtls *s) {
    ASSERTMSG(!s->refCount, "!refCount");
    for (HGrMaterial m : s->mtls)
        if (m)
            GrMaterialClose(m);
    if (s->geom)
        Unlink(&s->geom->m_lMtls, s);
    if (s->unused)
        Unlink(&s_unused, s);
    delete s;
}

// The anim index range of binary material index `at`: the constants of its
// effect entry that the model animates, or all of its own.
void FillAnimRange(CModelMtls *s, const MdlBinaryMtls &bm, const MdlBinaryMtl &b, uint32_t at) {
    // Start and end index into the shared animIndexes, so ranges must be filled one material at a
    // time. Layered materials keep the 0 to 0 they were given, an empty range.
    s->animStart[at] = uint32_t(s->animIndexes.size());
    const int32_t kind = s->kind;
    const uint8_t *entry = s->effectEntries[at];
    // The mip view always uses the material's own constants. The translucent and impostor kinds
    // never do, and other kinds do when the build found no effect entry.
    const bool own = kind == MODEL_MTL_KIND_MIP_VIEW ||
                     (kind != MODEL_MTL_KIND_TRANSLUCENT && kind != MODEL_MTL_KIND_IMPOSTOR_PASS && !entry);
    if (own) {
        for (uint32_t c = b.firstConst; c < b.endConst; ++c)
            s->animIndexes.push_back(c);
    } else if (kind != MODEL_MTL_KIND_IMPOSTOR_PASS && entry && s->effectTable) {
        const AmetBinaryEntry e = AmetDecodeBinaryEntry(s->effectTable, entry);
        for (uint32_t q = 0; q < e.constCount; ++q) {
            if (e.constTypes[q] != AMET_CONST_ANIMATED)
                continue;
            // The entry's value index counts from the material's first constant: 2 with firstConst
            // 10 means constant 12. If the model has no constant 12, index 0 stands in so that
            // later constants keep their place, except in the translucent kind, where it is left
            // out.
            const uint32_t index = e.valueIndexes[q] + b.firstConst;
            if (index < bm.constCount)
                s->animIndexes.push_back(index);
            else if (kind != MODEL_MTL_KIND_TRANSLUCENT)
                s->animIndexes.push_back(0);
        }
    }
    s->animEnd[at] = uint32_t(s->animIndexes.size());
}

// Puts the layered materials first and the binary ones after them, so binary material i sits at
// lm.mtlCount + i. Every per-material array is sized to the total beforehand, which keeps the
// references taken in the loops valid.
void BuildSet(CModelGeometry *geom, CModelMtls *s, const ModelEffectTable *table, uint32_t envSlot) {
    const MdlLayeredMtls &lm = geom->m_layeredMtls;
    const MdlBinaryMtls &bm = geom->m_binaryMtls;
    const int32_t kind = s->kind;
    s->count = lm.mtlCount + bm.mtlCount;
    s->mtls.assign(s->count, nullptr);
    s->animStart.assign(s->count, 0);
    s->animEnd.assign(s->count, 0);
    s->effectEntries.assign(s->count, nullptr);
    s->animIndexes.reserve(64);

    // Loaded on the first mip view request and kept on the geometry, so later sets of this kind
    // find them there.
    if (kind == MODEL_MTL_KIND_MIP_VIEW && geom->m_mipViewTexs.empty()) {
        for (uint32_t i = 0; i < geom->m_baseTexNames.count; ++i)
            geom->m_mipViewTexs.push_back(MdlTex(geom->m_fileName.c_str(), geom->m_baseTexNames.names[i]));
    }

    // Materials store only a layer count, so the position of each one's first layer is a running
    // sum: counts of 2, 1 and 3 start at 0, 2 and 3.
    uint32_t firstLayer = 0;
    for (uint32_t i = 0; i < lm.mtlCount; ++i) {
        const MdlMaterial &mtl = lm.mtls[i];
        ASSERTMSG(mtl.layerCount < MDLEXP_MAX_MTL_SHADERS, "mtlData->shaderCount < MDLEXP_MAX_MTL_SHADERS");
        uint32_t scratch = 0;
        HGrMaterial &m = s->mtls[i];
        switch (kind) {
        case MODEL_MTL_KIND_TRANSLUCENT:
            // The flags this build reports go into scratch and are dropped. The set as a whole
            // gets MTLS_RESULT_TRANSLUCENT at the end instead.
            m = ModelMtlBuildTranslucent(geom, firstLayer, &mtl, s->blitTexs, envSlot, s->buildFlags, &scratch);
            ASSERTMSG(m, "newMtls->mtls[i]");
            break;
        case MODEL_MTL_KIND_IMPOSTOR_PASS:
            m = ModelMtlBuildImpostorPass(geom, firstLayer, s->blitTexs, &mtl, s->buildFlags);
            ASSERTMSG(m, "newMtls->mtls[i]");
            break;
        case MODEL_MTL_KIND_MIP_VIEW:
            m = ModelMtlBuildMipView(geom, firstLayer, &mtl);
            ASSERTMSG(m, "newMtls->mtls[i]");
            break;
        case MODEL_MTL_KIND_COMPLEXITY:
            m = Duplicate(ModelMtlBuiltinMaterial('I'));
            break;
        default:
            // Kinds not named above, 0 included, are passed on as an effect key, and the flags the
            // builds ask for collect in the set's resultFlags.
            m = ModelMtlBuildLayered(geom, &mtl, firstLayer, uint32_t(kind), s->blitTexs, envSlot, s->buildFlags,
                                     &s->resultFlags);
            break;
        }
        firstLayer += mtl.layerCount;
    }

    const AmetHeader *header = table ? table->header : nullptr;
    const HGrTexture *effectTextures = table ? table->textures.data() : nullptr;
    // True when the kind names an effect, that is, when it is neither 0 nor one of the special
    // kinds.
    const bool effectKey = kind != 0 && kind != MODEL_MTL_KIND_TRANSLUCENT && kind != MODEL_MTL_KIND_IMPOSTOR_PASS &&
                           kind != MODEL_MTL_KIND_MIP_VIEW && kind != MODEL_MTL_KIND_COMPLEXITY;
    // Binary materials have running positions of their own for layers and transform references,
    // starting again from 0.
    uint32_t firstBinaryLayer = 0, firstRef = 0;
    for (uint32_t i = 0; i < bm.mtlCount; ++i) {
        const MdlBinaryMtl &b = bm.mtls[i];
        const uint32_t at = lm.mtlCount + i;
        HGrMaterial &m = s->mtls[at];
        switch (kind) {
        case MODEL_MTL_KIND_MIP_VIEW:
            m = ModelMtlBuildBinaryMipView(geom, &b, firstBinaryLayer, firstRef);
            ASSERTMSG(m, "newMtls->mtls[m_layeredMtls.mtlCount + i]");
            break;
        case MODEL_MTL_KIND_COMPLEXITY:
            m = Duplicate(ModelMtlBuiltinMaterial('I'));
            break;
        default:
            m = ModelMtlBuildBinary(geom, &b, firstBinaryLayer, s->blitTexs, firstRef, s->buildFlags, uint32_t(kind),
                                    header, effectTextures, &s->effectEntries[at]);
            break;
        }
        // Must follow the build, which may fill in the effect entry that FillAnimRange reads.
        FillAnimRange(s, bm, b, at);
        if (effectKey && header) {
            // An effect that owns the colour passes that on to the instance through resultFlags,
            // even if this material found no entry of its own.
            const int32_t e = AmetFindEffect(header, uint32_t(kind));
            if (e >= 0 && (AmetGetLayered(header, uint32_t(e)).flags & AMET_EFFECT_OWNS_COLOR))
                s->resultFlags |= MODEL_FLAG_EFFECT_COLOR;
        }
        firstBinaryLayer += b.layerCount;
        firstRef += b.transformRefCount;
    }
    if (kind == MODEL_MTL_KIND_TRANSLUCENT)
        s->resultFlags |= MTLS_RESULT_TRANSLUCENT;
}

}  // namespace

void ModelMtlsGet(CModelGeometry *geom, int32_t kind, const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS],
                  uint32_t envSlot, CModelMtls **mtls, uint32_t *instanceFlags) {
    ASSERTMSG(blitTexs, "blitTexs");
    ASSERTMSG(geom, "geom");
    if (!ModelMtlBuiltinsReady())
        ModelMtlInitBuiltins();
    // Taken from the instance's flags before Hold changes them.
    const uint32_t buildFlags = BuildFlags(*instanceFlags);

    for (CModelMtls *s : geom->m_lMtls) {
        if (!SameKey(s, kind, blitTexs, buildFlags))
            continue;
        // A waiting set is taken back from the unused list, so the purge can no longer free it.
        if (!s->refCount) {
            Unlink(&s_unused, s);
            s->unused = false;
        }
        s->refCount += 1;
        // Releasing the old set reorders m_lMtls, so the loop must not go on after this; the
        // return below sees to that.
        Hold(geom, s, mtls, instanceFlags);
        return;
    }

    // Geometries with the OS path flag use the second effect table, the others the first.
    const uint32_t which = (geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_OS_PATH) ? 1 : 0;
    const ModelEffectTable *table = ModelEffectTableGet(which);
    auto *s = new CModelMtls;
    s->geom = geom;
    s->kind = kind;
    std::copy(blitTexs, blitTexs + MODEL_NUM_TEX_BLITIDS, s->blitTexs);
    s->buildFlags = buildFlags;
    // Already counted for the caller, so Hold can release the old set without touching this one.
    s->refCount = 1;
    s->effectTable = table ? table->header : nullptr;
    BuildSet(geom, s, table, envSlot);
    geom->m_lMtls.push_back(s);
    Hold(geom, s, mtls, instanceFlags);
}

// Gives up one reference. The materials stay open even when the last one goes; the set then waits
// for the purge, for ModelMtlsFreeUnused or for a new request.
void ModelMtlsRelease(CModelGeometry *geom, CModelMtls *mtls) {
    ASSERTMSG(mtls->refCount, "mtl->refCount");
    auto it = std::find(geom->m_lMtls.begin(), geom->m_lMtls.end(), mtls);
    ASSERTMSG(it != geom->m_lMtls.end(), "m_lMtls.IsLinked(mtl)");
    mtls->refCount -= 1;
    // The most recently released set is found first by the next request.
    std::rotate(geom->m_lMtls.begin(), it, it + 1);
    if (!mtls->refCount) {
        // The release time must be set before the set joins the list, as the purge measures its
        // age from it.
        mtls->releaseTime = s_clock;
        mtls->unused = true;
        s_unused.push_back(mtls);
    }
}

// Frees at once without the wait, so nobody may hold the set any more. The set leaves its
// geometry's list during the call, so a loop over that list has to take its next element afresh.
void ModelMtlsDestroy(CModelMtls *mtls) {
    FreeSet(mtls);
}

void ModelMtlsPurge(uint32_t elapsedTicks) {
    s_clock += elapsedTicks;
    // The top bit is treated as the wrap. All waiting sets go, so no release time from before the
    // reset is left to compare with the new clock.
    if (int32_t(s_clock) < 0) {
        // Release times cannot be compared across the wrap: start again.
        s_clock = 0;
        ModelMtlsFreeUnused();
        return;
    }
    // FreeSet takes the front off the list, which is what moves this loop on. A set released at
    // 500 is freed once the clock reaches 1000500.
    while (!s_unused.empty() && s_clock - s_unused.front()->releaseTime >= MTLS_UNUSED_TICKS)
        FreeSet(s_unused.front());
}

void ModelMtlsFreeUnused() {
    while (!s_unused.empty())
        FreeSet(s_unused.front());
}

void ModelMtlsShutdown() {
    // Sets built from a built-in material hold duplicates, which are closed with the sets and not
    // here. Sets that are still held are left alone.
    ModelMtlCloseBuiltins();
    ModelEffectsClear(ModelEffectTableGet(0));
    ModelEffectsClear(ModelEffectTableGet(1));
    ModelMtlsFreeUnused();
}

uint32_t ModelMtlsUnusedCount() {
    return uint32_t(s_unused.size());
}

uint32_t ModelMtlsGetClock() {
    return s_clock;
}

void ModelSetMaterialVariant(uint32_t variant) {
    // The variant shapes the materials but is not part of the key, so waiting sets built under the
    // old one are freed before it changes. Setting the same value again keeps them.
    if (variant != s_variant)
        ModelMtlsFreeUnused();
    s_variant = variant;
}

uint32_t ModelGetMaterialVariant() {
    return s_variant;
}

void ModelSetCaptureMode(bool capture) {
    s_capture += capture ? 1 : -1;
}

uint32_t ModelGetCaptureCounter() {
    return uint32_t(s_capture);
}

// During capture, and for a model with nothing to draw, the answer is yes without asking any
// material. Otherwise the opaque set must already have been chosen.
bool ModelMaterialsReady(const CModel *m) {
    if (s_capture > 0)
        return true;
    const CModelGeometry *geom = m->m_geom;
    if (!geom || !geom->m_geoCount)
        return true;
    ASSERTMSG(m->m_iOpaqueMtls, "m_iOpaqueMtls");
    bool ready = true;
    for (uint32_t g = 0; g < geom->m_geoCount; ++g) {
        const uint32_t mtlIndex = geom->m_geoHdrs[g].mtlIndex;
        const HGrMaterial mtl = mtlIndex < m->m_iOpaqueMtls->count ? m->m_iOpaqueMtls->mtls[mtlIndex] : nullptr;
        ASSERTMSG(mtl, "mtls[mtlIndex]");
        // The call stands on the left of the && so that each submodel's material is asked, even
        // after one was not ready.
        ready = GrMaterialIsReady(mtl) && ready;
    }
    return ready;
}

// Mode 0 draws the normal materials with the instance's effect, 1 the mip view and 2 the
// complexity colours. A higher mode returns 0 and changes nothing; without a geometry the mode is
// only recorded.
uint32_t ModelInstSetDisplayMode(CModel *m, uint32_t mode) {
    if (mode > 2)
        return 0;
    if (mode == 2)
        m->m_flags &= ~MODEL_FLAG_EFFECT_COLOR;
    if (CModelGeometry *geom = m->m_geom) {
        const uint32_t envSlot = ModelEnvironmentSlot(m);
        if (mode == 0)
            ModelMtlsGet(geom, int32_t(ModelEffectKey(m)), m->blitTexs, envSlot, &m->m_iOpaqueMtls, &m->m_flags);
        else if (mode == 1)
            ModelMtlsGet(geom, MODEL_MTL_KIND_MIP_VIEW, m->blitTexs, envSlot, &m->m_iOpaqueMtls, &m->m_flags);
        else {
            ModelMtlsGet(geom, MODEL_MTL_KIND_COMPLEXITY, m->blitTexs, envSlot, &m->m_iOpaqueMtls, &m->m_flags);
            // Parts drawn, white (none) through green and yellow to red (15).
            const uint32_t n = std::min<uint32_t>(ModelSubmodelCount(geom), 15);
            uint32_t argb;
            // Each step is 51, a fifth of 255. Up to 5 parts red and blue fade: 3 gives 0xFF66FF66
            // and 5 pure green. Up to 10 red comes in: 8 gives 0xFF99FF00. After that green fades:
            // 13 gives 0xFFFF6600 and 15 pure red.
            if (n < 6) {
                const uint32_t c = 255 - 51 * n;
                argb = 0xFF00FF00u | c << 16 | c;
            } else if (n <= 10) {
                argb = 0xFF00FF00u | (51 * (n - 5)) << 16;
            } else {
                argb = 0xFFFF0000u | (255 - 51 * (n - 10)) << 8;
            }
            if (m->m_grModel) {
                for (uint32_t i = 0; i < geom->m_geoCount; ++i)
                    GrModelSetSubmodelColor(m->m_grModel, i, &argb);
                // Cloth submodels come after the geometry and cloud ones: with 4 geometry parts
                // and 2 clouds the first cloth is number 6. Clouds are not coloured.
                const uint32_t firstCloth = geom->m_geoCount + geom->m_cloudCount;
                for (uint32_t i = 0; i < geom->m_clothCount; ++i)
                    GrModelSetSubmodelColor(m->m_grModel, firstCloth + i, &argb);
            }
        }
    }
    m->m_displayMode = mode;
    if (m->m_displayMode == 2)
        m->m_flags |= MODEL_FLAG_EFFECT_COLOR;
    if (m->m_geom)
        ModelSelectMaterials(m);
    return 1;
}

// The blit textures are part of the set key, so changing one means giving up both sets and asking
// for them again.
void ModelInstSetBlitTexture(CModel *m, uint32_t blitTexId, HGrTexture texture) {
    ASSERTMSG(blitTexId < MODEL_NUM_TEX_BLITIDS, "blitTexId<MODEL_NUM_TEX_BLITIDS");
    CModelGeometry *geom = m->m_geom;
    // Both sets are released while the old texture is still open, and the pointers are cleared
    // below so that Hold does not release them a second time.
    if (geom) {
        if (m->m_iOpaqueMtls)
            ModelMtlsRelease(geom, m->m_iOpaqueMtls);
        if (m->m_iTranslucentMtls)
            ModelMtlsRelease(geom, m->m_iTranslucentMtls);
    }
    m->m_iOpaqueMtls = nullptr;
    m->m_iTranslucentMtls = nullptr;
    if (m->blitTexs[blitTexId])
        GrTextureClose(m->blitTexs[blitTexId]);
    m->blitTexs[blitTexId] = texture ? GrTextureDuplicate(texture) : nullptr;
    if (!geom)
        return;
    // Runs before the sets are requested again, with the new texture already in its slot.
    ModelLoadTextures(geom, m->m_flags & MODEL_CREATE_TEXTURE_FLAG, m->blitTexs, m->m_flags);
    const uint32_t envSlot = ModelEnvironmentSlot(m);
    ModelMtlsGet(geom, int32_t(ModelEffectKey(m)), m->blitTexs, envSlot, &m->m_iOpaqueMtls, &m->m_flags);
    // The translucent set follows an empty flag word here, unlike the build.
    uint32_t scratch = 0;
    // With scratch at 0 the build flags come out as 0x2, or as 0 during capture, and the result
    // flags of the translucent set do not reach the instance.
    ModelMtlsGet(geom, MODEL_MTL_KIND_TRANSLUCENT, m->blitTexs, envSlot, &m->m_iTranslucentMtls, &scratch);
    ModelSelectMaterials(m);
}
