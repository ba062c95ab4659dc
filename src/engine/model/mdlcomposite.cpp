// Composite characters: an instance on a private copy of a shared skeleton
// and an empty private geometry, rebuilt from a list of part files merged
// into that geometry. A rebuild re-reads the shared skeleton records and
// keeps the instance's links, action points and deformers.
#include "engine/model/mdlanim.h"
#include "engine/model/mdlint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grmodel.h"

#include <limits>
#include <vector>

namespace {

constexpr uint32_t COMPOSITE_CATEGORY = 1;
// Geometry flag for the merge: leave out the materials that need a blit
// texture the instance does not have.
constexpr uint32_t GEOMETRY_FLAG_BLITS_REQUIRED = 0x10;
// Cleared before the build, which sets them again as the new parts need:
// particles alive, colour push, animated colours.
constexpr uint32_t REBUILD_CLEARED_FLAGS = MODEL_FLAG_PARTICLES_ALIVE | MODEL_FLAG_PUSH_COLORS | MODEL_FLAG_ANIM_COLORS;

// Whoever adds a field to the skeleton record adds it to CopyFields too.
static_assert(sizeof(CModelSkeleton) == 744, "a skeleton field was added: copy it in CopyFields");

void CopyNames(MdlNameList *dst, const MdlNameList &src) {
    dst->count = src.count;
    dst->text = src.text;
    dst->names.resize(src.names.size());
    for (size_t i = 0; i < src.names.size(); ++i)
        dst->names[i] = dst->text.data() + (src.names[i] - src.text.data());
}

// The fields of the shared record after the common part, except its store,
// lineage and parent. Section pointers keep pointing into the source's
// store; the sequences' time pointers move to the copy's own table.
void CopyFields(CModelSkeleton *d, const CModelSkeleton *s) {
    d->m_skeletonFlags = s->m_skeletonFlags;
    d->m_modelSignature = s->m_modelSignature;
    d->m_visSignature = s->m_visSignature;
    d->m_classFlags = s->m_classFlags;
    for (int i = 0; i < 3; ++i)
        d->m_cylinders[i] = s->m_cylinders[i];
    d->m_seqCount = s->m_seqCount;
    d->m_timeTable = s->m_timeTable;
    d->m_sequences = s->m_sequences;
    for (MdlSequence &q : d->m_sequences)
        if (q.times)
            q.times = d->m_timeTable.data() + (q.times - s->m_timeTable.data());
    d->m_soundEventCount = s->m_soundEventCount;
    d->m_soundFileCount = s->m_soundFileCount;
    d->m_soundEventSeqs = s->m_soundEventSeqs;
    d->m_soundEvents = s->m_soundEvents;
    d->m_soundFiles = s->m_soundFiles;
    d->m_actionPointCount = s->m_actionPointCount;
    d->m_actionPoints = s->m_actionPoints;
    d->m_geoAnimCount = s->m_geoAnimCount;
    d->m_boneWord = s->m_boneWord;
    d->m_bones = s->m_bones;
    d->m_visTrackCount = s->m_visTrackCount;
    d->m_visTracks = s->m_visTracks;
    d->m_transformListCount = s->m_transformListCount;
    d->m_transformLists = s->m_transformLists;
    d->m_texAnimCount = s->m_texAnimCount;
    d->m_texAnims = s->m_texAnims;
    d->m_colourTracks = s->m_colourTracks;
    d->m_cloudScaleTracks = s->m_cloudScaleTracks;
    d->m_floatTracks = s->m_floatTracks;
    d->m_byteTracks = s->m_byteTracks;
    d->m_vectorTracks = s->m_vectorTracks;
    d->m_eventCount = s->m_eventCount;
    d->m_eventTimes = s->m_eventTimes;
    d->m_events = s->m_events;
    d->m_impostorDistance = s->m_impostorDistance;
    d->m_attachKey = s->m_attachKey;
    d->m_scale = s->m_scale;
    CopyNames(&d->m_soundNames, s->m_soundNames);
    CopyNames(&d->m_lineageNames, s->m_lineageNames);
    CopyNames(&d->m_eventModelNames, s->m_eventModelNames);
}

// A copy of a shared record holding one use of it and none of its own.
CModelSkeleton *CopyOne(CModelSkeleton *shared) {
    CModelSkeleton *copy = ModelSkeletonAlloc(shared->m_fileName.c_str());
    copy->m_parent = shared;
    ModelFileAddInstance(shared);
    CopyFields(copy, shared);
    return copy;
}

// Brings S's fields and lineage copies back to its parent's: the merge of
// the previous build rewrote them.
void Resync(CModelSkeleton *s) {
    CModelSkeleton *parent = s->m_parent;
    ASSERTMSG(parent, "m_parent");
    // The teardown of S below gives these uses back.
    ModelFileAddInstance(parent);
    // The parent is never reloaded while a copy holds it, so its lineage is
    // the one the copies were made from.
    ASSERTMSG(parent->m_lineage.size() == s->m_lineage.size(), "m_lineage.Count()");
    std::vector<CModelSkeleton *> lineage(parent->m_lineage.size(), nullptr);
    for (size_t i = 0; i < lineage.size(); ++i) {
        CModelSkeleton *copy = s->m_lineage[i];
        if (!parent->m_lineage[i] || !copy)
            continue;  // a slot a failed load left empty
        ASSERTMSG(!parent->m_lineage[i]->m_parent, "!parent->m_lineage[i]->m_parent");
        ASSERTMSG(copy->m_parent, "m_lineage[i]->m_parent");
        CModelSkeleton *shared = copy->m_parent;
        ModelFileAddInstance(copy);
        ModelFileAddInstance(shared);
        ModelSkeletonTeardown(copy);  // gives back one use of shared
        CopyFields(copy, shared);
        copy->m_parent = shared;
        lineage[i] = copy;
    }
    ModelSkeletonTeardown(s);  // gives back one use of each copy and of the parent
    CopyFields(s, parent);
    s->m_lineage = std::move(lineage);
    s->m_parent = parent;
}

// Zeroes the private geometry: the teardown keeps what a load sets before
// the chunk, which a composite takes from its parts.
void ClearGeometry(CModelGeometry *g) {
    MdlGeometryEmpty(g);
    MdlNameListClear(&g->m_baseTexNames);
    MdlNameListClear(&g->m_amatNames);
    g->m_geometryFlags = 0;
}

// A play state's sequence as an index of the skeleton's table (or -1), and
// back: the re-sync gives the skeleton a new table.
int64_t SequenceIndex(const CModelSkeleton *s, const MdlSequence *q) {
    if (!q || s->m_sequences.empty())
        return -1;
    const MdlSequence *first = s->m_sequences.data();
    if (q < first || q >= first + s->m_sequences.size())
        return -1;
    return q - first;
}
const MdlSequence *SequenceAt(const CModelSkeleton *s, int64_t index) {
    return index >= 0 && uint64_t(index) < s->m_sequences.size() ? &s->m_sequences[size_t(index)] : nullptr;
}

void ReleaseLink(CModel *parent, CModel *linked) {
    ModelAttachLinkClouds(parent, linked, 0);
    linked->m_flags &= ~MODEL_FLAG_LINKED;
    linked->m_flags |= MODEL_FLAG_DIRTY;
    const int32_t prev = linked->m_refCount.fetch_sub(1);
    ASSERTMSG(prev, "prevCount");
    if (prev == 1)
        delete linked;
    if (parent->m_linkCount)
        --parent->m_linkCount;
}

// Step 9: new records for S's definitions; an old record moves to the first
// definition with its key, the others' links are released.
void RebuildActionPoints(CModel *m, const std::vector<uint32_t> &oldKeys) {
    const CModelSkeleton *s = m->m_skel;
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<ModelActionPoint> fresh(s->m_actionPointCount);
    for (ModelActionPoint &ap : fresh)
        ap.position[0] = ap.position[1] = ap.position[2] = inf;
    std::vector<bool> taken(fresh.size(), false);
    std::vector<ModelActionPoint> old = std::move(m->m_actionPoints);
    for (size_t i = 0; i < old.size() && i < oldKeys.size(); ++i) {
        if (!oldKeys[i])
            continue;
        for (uint32_t k = 0; k < s->m_actionPointCount; ++k) {
            if (MdlRead32(s->m_actionPoints + size_t(MDL_ACTION_POINT_BYTES) * k) != oldKeys[i])
                continue;
            // Links are made at the first definition of a key, so the first
            // old record of a key is the one that may hold them: a later one
            // must not take its place.
            if (!taken[k]) {
                taken[k] = true;
                ModelActionPoint &to = fresh[k];
                for (int a = 0; a < 3; ++a) {
                    to.position[a] = old[i].position[a];
                    to.direction[a] = old[i].direction[a];
                }
                to.key = old[i].key;
                to.links = old[i].links;
                to.active = 1;
                old[i].links = nullptr;
            }
            break;
        }
    }
    for (size_t i = old.size(); i-- > 0;) {
        std::vector<CModel *> *links = old[i].links;
        if (!links)
            continue;
        for (CModel *linked : *links)
            ReleaseLink(m, linked);
        delete links;
    }
    m->m_actionPoints = std::move(fresh);
}

void Rebuild(CModel *m, uint32_t count, const char16_t *const *fileNames, uint32_t *partResults) {
    CModelSkeleton *s = m->m_skel;
    CModelGeometry *g = m->m_geom;
    // Parts are merged over a skeleton made for them: its bones name their
    // parents until combined. Any other skeleton with sequences is left as
    // it is.
    if (!(s->m_skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED) && MdlSkeletonIsValid(s)) {
        LogMsgA(2, "Model %S: skeleton is not made for parts, parts not set",
                MdlPrintableName(s->m_fileName.c_str()).c_str());
        for (uint32_t i = 0; i < count; ++i)
            partResults[i] = 0;
        return;
    }

    // 2. What the previous build made.
    if (m->m_iOpaqueMtls)
        ModelMtlsRelease(g, m->m_iOpaqueMtls);
    if (m->m_iTranslucentMtls)
        ModelMtlsRelease(g, m->m_iTranslucentMtls);
    m->m_iOpaqueMtls = m->m_iTranslucentMtls = nullptr;
    HandleCloseSafe(HandleToRec(m->m_grModel));
    m->m_grModel = nullptr;
    ModelReleaseSubmodels(m);

    // 3. Action point keys in definition order, the deformers, and where the
    // play states stand in the sequence table.
    std::vector<uint32_t> keys(s->m_actionPointCount);
    for (uint32_t i = 0; i < s->m_actionPointCount; ++i)
        keys[i] = MdlRead32(s->m_actionPoints + size_t(MDL_ACTION_POINT_BYTES) * i);
    std::vector<ModelBoneOverride> deformers = std::move(m->m_boneOverrides);
    m->m_boneOverrides.clear();
    std::vector<int64_t> deformerSeqs(deformers.size());
    for (size_t i = 0; i < deformers.size(); ++i)
        deformerSeqs[i] = SequenceIndex(s, deformers[i].state.sequence);
    const int64_t playSeq = SequenceIndex(s, m->m_play.sequence);
    const int64_t prevSeq = SequenceIndex(s, m->m_prevPlay.sequence);

    // 4, 5.
    Resync(s);
    ClearGeometry(g);

    // 6.
    if (m->m_stateFlags & MODEL_STATE_FADING_IN)
        m->m_flags &= ~MODEL_CREATE_NO_FADE_IN;
    m->m_stateFlags = (m->m_stateFlags & ~uint32_t(0x6)) | 0x1;
    m->m_flags &= ~REBUILD_CLEARED_FLAGS;
    if (m->m_flags & MODEL_CREATE_NO_BLIT_SOURCES)
        g->m_geometryFlags |= GEOMETRY_FLAG_BLITS_REQUIRED;

    // 7, 8.
    ModelLoadCompositeParts(s, g, count, fileNames, m->blitTexs, partResults);
    m->m_play.sequence = SequenceAt(s, playSeq);
    m->m_prevPlay.sequence = SequenceAt(s, prevSeq);
    ModelBuildInstance(m);
    GrModelSetCategory(m->m_grModel, COMPOSITE_CATEGORY);
    if (m->m_grEffectModel)
        GrModelSetCategory(m->m_grEffectModel, COMPOSITE_CATEGORY);

    // 9, 10.
    RebuildActionPoints(m, keys);
    for (size_t i = 0; i < deformers.size(); ++i) {
        const MdlSequence *q = SequenceAt(s, deformerSeqs[i]);
        if (q)
            ModelPlayDeformersInternal(m, q, 0, deformers[i].weight, deformers[i].state.flags);
    }

    // 11.
    m->m_visibilityMask = 0xFFFFFFFF;
    m->m_flags |= MODEL_FLAG_DIRTY;
    if (m->m_appliedOpacity != 255)
        m->m_flags |= MODEL_FLAG_PUSH_COLORS;
}

}  // namespace

CModelSkeleton *ModelSkeletonCopy(CModelSkeleton *shared) {
    ASSERT(shared);
    ASSERTMSG(!shared->m_parent, "!m_parent");
    CModelSkeleton *copy = CopyOne(shared);
    copy->m_lineage.assign(shared->m_lineage.size(), nullptr);
    for (size_t i = 0; i < shared->m_lineage.size(); ++i) {
        CModelSkeleton *member = shared->m_lineage[i];
        // A load that failed leaves the slots empty (the record then has no
        // sequences): nothing to copy.
        if (!member)
            continue;
        ASSERTMSG(!member->m_parent, "!m_lineage[i]->m_parent");
        CModelSkeleton *c = CopyOne(member);
        ModelFileAddInstance(c);
        copy->m_lineage[i] = c;
    }
    return copy;
}

HModel ModelCreateFromSkeleton(const char16_t *skelFileName, const float position[3], uint32_t flags,
                               const HGrTexture *blitTexs) {
    ASSERTMSG(skelFileName, "skelFileName");
    ASSERTMSG(position, "position");
    CModelSkeleton *shared = nullptr;
    MdlLoadFile(skelFileName, nullptr, &shared, nullptr);
    CModelSkeleton *skel = ModelSkeletonCopy(shared);
    CModelGeometry *geom = ModelGeometryAlloc(u"");
    CModel *m = ModelInstanceNew(geom, skel, position, flags | MODEL_CREATE_NO_IMPOSTOR);
    if (blitTexs)
        for (uint32_t i = 0; i < MODEL_NUM_TEX_BLITIDS; ++i)
            if (blitTexs[i])
                m->blitTexs[i] = HGrTexture(HandleDuplicate(HandleToRec(blitTexs[i])));
    ModelBuildInstance(m);
    return HModel(HandleCreate(m, "HModel", MODEL_ACCESS_KEY, nullptr, nullptr));
}

void ModelSetCompositeParts(HModel model, uint32_t count, const char16_t *const *geomFileNames,
                            uint32_t *partResults) {
    ASSERTMSG(count, "geomCount");
    ASSERTMSG(geomFileNames, "geomFileNames");
    CModel *m = MODEL_FROM_HANDLE(model);
    std::vector<uint32_t> scratch;
    if (!partResults) {
        scratch.assign(count, 0);
        partResults = scratch.data();
    }
    Rebuild(m, count, geomFileNames, partResults);
}

void ModelSetCompositePartIds(HModel model, uint32_t count, const uint32_t *fileIds, uint32_t *partResults) {
    ASSERTMSG(fileIds, "fileIds");
    std::vector<std::u16string> paths(count);
    std::vector<const char16_t *> names(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Id 0 names no file: an empty name, which the loader finds missing.
        if (fileIds[i]) {
            char16_t path[3];
            BuildArchiveFilePath(fileIds[i], path);
            paths[i] = path;
        }
        names[i] = paths[i].c_str();
    }
    ModelSetCompositeParts(model, count, names.data(), partResults);
}

void ModelLoadCompositeParts(CModelSkeleton *skel, CModelGeometry *geom, uint32_t count,
                             const char16_t *const *fileNames, const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS],
                             uint32_t *partResults) {
    ASSERT(skel && geom && fileNames && partResults);
    // The merge fills these for the parts it takes; without a merge no part
    // was taken.
    for (uint32_t i = 0; i < count; ++i)
        partResults[i] = 0;
    std::vector<CModelGeometry *> parts(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        MdlLoadFile(fileNames[i], &parts[i], nullptr, nullptr);
        ModelFileAddInstance(parts[i]);
    }
    bool usable = MdlSkeletonIsValid(skel);
    for (uint32_t i = 0; usable && i < count; ++i)
        usable = ModelSubmodelCount(parts[i]) != 0;
    for (const CModelSkeleton *member : skel->m_lineage)
        usable = usable && member && MdlSkeletonIsValid(member);
    if (usable)
        ModelCombine(geom, skel, count, parts.data(), blitTexs, partResults);
    for (CModelGeometry *part : parts)
        ModelFileRelease(part, 0);
}
