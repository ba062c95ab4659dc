// The handle frame of every model operation, creation of instances and the
// thin public forwards.
#include "engine/model/mdlint.h"
#include "engine/model/mdlimp.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"

#include <limits>

namespace {

// Goes up in ModelInstanceNew and down in ModelLiveCountRelease, so it must match the number of
// instances holding file records.
uint32_t s_liveCount = 0;
// Stays 0 until ModelSetKeepUnusedFiles is called.
uint32_t s_keepUnused = 0;

}  // namespace

// The lookup succeeds only with the MODEL_ACCESS_KEY that ModelCreateEx gave to HandleCreate. The
// assertion reports the file and line passed in, not a position in this function.
CModel *ModelFromHandle(HModel model, const char *file, int line) {
    auto *m = static_cast<CModel *>(HandleGetObject(HandleToRec(model), MODEL_ACCESS_KEY));
    if (!m)
        ErrAssert("iModel", file, line);
    return m;
}

uint32_t ModelGetLiveCount() {
    return s_liveCount;
}

uint32_t ModelGetKeepUnusedFiles() {
    return s_keepUnused;
}

void ModelSetKeepUnusedFiles(uint32_t keep) {
    s_keepUnused = keep;
}

// Counted here, where the record pair is taken; the destructor gives it back.
void ModelLiveCountAdd() {
    ++s_liveCount;
}

// Returns the count left, so 0 tells the caller that the last instance has gone. The assertion
// comes first because the unsigned count would wrap at 0.
uint32_t ModelLiveCountRelease() {
    ASSERTMSG(s_liveCount, "s_liveCount");
    return --s_liveCount;
}

// A fresh instance on the record pair: action points unset (at +infinity),
// playing the first sequence from its start, never swapped for an impostor.
CModel *ModelInstanceNew(CModelGeometry *geom, CModelSkeleton *skel, const float position[3], uint32_t flags) {
    auto *m = new CModel;
    for (int i = 0; i < 3; ++i)
        m->m_position[i] = position[i];
    // Creation flags and state flags share one word, so a new MODEL_CREATE_ bit must not collide
    // with a MODEL_FLAG_ bit.
    m->m_flags = flags | MODEL_FLAG_DIRTY | MODEL_FLAG_ORIENTED;
    ASSERTMSG(!m->m_geom, "!m_geom");
    ModelLiveCountAdd();
    ModelFileAddInstance(geom);
    ModelFileAddInstance(skel);
    m->m_geom = geom;
    m->m_skel = skel;

    if (skel->m_actionPointCount) {
        const float inf = std::numeric_limits<float>::infinity();
        m->m_actionPoints.resize(skel->m_actionPointCount);
        for (ModelActionPoint &ap : m->m_actionPoints)
            ap.position[0] = ap.position[1] = ap.position[2] = inf;
    }
    // Play time runs on the file's time line, not from 0: a first sequence starting at 200000
    // begins with time 200000.
    if (skel->m_seqCount) {
        m->m_play.sequence = &skel->m_sequences[0];
        m->m_play.time = skel->m_sequences[0].start;
    }
    m->m_impostorDistance = std::numeric_limits<float>::infinity();
    return m;
}

// MdlLoadFile has to supply both records even for a broken file, as they are dereferenced
// unchecked. The handle is made last, around a fully built instance.
HModel ModelCreateEx(const char16_t *fileName, const float position[3], uint32_t flags, const HGrTexture *blitTexs) {
    ASSERTMSG(fileName, "fileName");
    ASSERTMSG(position, "position");
    CModelGeometry *geom = nullptr;
    CModelSkeleton *skel = nullptr;
    HFile file = nullptr;
    MdlLoadFile(fileName, &geom, &skel, &file);

    CModel *m = ModelInstanceNew(geom, skel, position, flags);
    if (!(flags & MODEL_CREATE_NO_IMPOSTOR) && (skel->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR)) {
        m->m_impostor = ImpostorCreate(geom, skel, m->m_position, m->m_forward, m->m_up, MODEL_IMPOSTOR_ANGLES,
                                       flags & MODEL_CREATE_IMPOSTOR_FLAG);
        m->m_flags |= MODEL_FLAG_IMPOSTOR;
        // Stored squared, so a file distance of 50 becomes 2500; it replaces the infinity set by
        // ModelInstanceNew.
        m->m_impostorDistance = skel->m_impostorDistance * skel->m_impostorDistance;
    }

    // A non-null array must have MODEL_NUM_TEX_BLITIDS entries, since each is read; null entries
    // leave their slot as it was.
    if (blitTexs)
        for (uint32_t i = 0; i < MODEL_NUM_TEX_BLITIDS; ++i)
            if (blitTexs[i])
                m->blitTexs[i] = HGrTexture(HandleDuplicate(HandleToRec(blitTexs[i])));

    ModelBuildInstance(m);
    HandleCloseSafe(HandleToRec(file));
    return HModel(HandleCreate(m, "HModel", MODEL_ACCESS_KEY, nullptr, nullptr));
}

HModel ModelCreate(const char16_t *fileName, const float position[3]) {
    return ModelCreateEx(fileName, position, 0, nullptr);
}

// Preloads go first, so that records they alone kept can count as unused when the flush runs.
void ModelShutdown() {
    ModelPreloadShutdown();
    ModelFileFlushUnused();
    ModelMtlsShutdown();
}

uint32_t ModelHasGeometry(HModel model) {
    return (MODEL_FROM_HANDLE(model)->m_flags & MODEL_FLAG_HAS_GEOMETRY) ? 1 : 0;
}

// Hands out the instance's own handle without duplicating it.
HGrModel ModelGetGrModel(HModel model) {
    return MODEL_FROM_HANDLE(model)->m_grModel;
}

// Like the forwards below, resolves the handle on each call and passes the arguments on unchecked.
void ModelEffectAdd(HModel model, uint32_t id) {
    ModelInstEffectAdd(MODEL_FROM_HANDLE(model), id);
}

void ModelEffectRemove(HModel model, uint32_t id) {
    ModelInstEffectRemove(MODEL_FROM_HANDLE(model), id);
}

void ModelSetEffectVector(HModel model, uint32_t index, const uint32_t value[4]) {
    ModelInstSetEffectParam(MODEL_FROM_HANDLE(model), index, value);
}

uint32_t ModelSetDisplayMode(HModel model, uint32_t mode) {
    return ModelInstSetDisplayMode(MODEL_FROM_HANDLE(model), mode);
}

void ModelSetBlitTexture(HModel model, uint32_t blitTexId, HGrTexture texture) {
    ModelInstSetBlitTexture(MODEL_FROM_HANDLE(model), blitTexId, texture);
}

bool ModelIsMaterialReady(HModel model) {
    return ModelMaterialsReady(MODEL_FROM_HANDLE(model));
}

// Reads the stored state bits, whereas ModelIsMaterialReady asks ModelMaterialsReady. Ready but
// still fading gives false, as does neither bit set.
bool ModelIsShownFully(HModel model) {
    const CModel *m = MODEL_FROM_HANDLE(model);
    return (m->m_stateFlags & (MODEL_STATE_MTLS_READY | MODEL_STATE_FADING_IN)) == MODEL_STATE_MTLS_READY;
}
