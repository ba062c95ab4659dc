// The geometry side of the merge: skinning groups per material set, copy
// runs, seam vertices made to coincide and share one group, and the merged
// vertices, index lists, geosets, clouds and cloths of the destination.
//
// Part data the merge cannot use (groups of no or more than four transforms,
// counts that do not add up, transforms beyond the skeleton, vertex groups or
// indices beyond their geoset, seams without texture coordinates, a geoset
// that would take its set past 16-bit indices) is logged and that geoset,
// cloth or cloud is left out before anything is built from it, so the steps
// after it only see data that fits.
#include "engine/model/mdlcombine.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlpool.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/model/mdlfvf.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace MdlCombine {

namespace {

// One combine at a time: the records come from these and go back in one piece.
SparePool s_groupPool;
SparePool s_copyPool;
// The three seam pools are emptied at the end of ComboWriteVertices. Group and copy records stay
// until ComboReleaseGeometry, because ComboCreateGeosets still walks the group lists.
SparePool s_seamVertexPool;
SparePool s_seamGroupPool;
SparePool s_seamCmdPool;

// A rotation rather than a shift, so high bits come back at the bottom instead of being lost:
// 0x80000001 becomes 0x0000000C.
inline uint32_t Rotl3(uint32_t v) {
    return (v << 3) | (v >> 29);
}

// The pool is told a size and a tag but not the type, so it cannot run destructors. A record type
// used here must not own memory of its own.
template <class T>
T *PoolNew(SparePool *pool, const char *tag) {
    return new (SparePoolAlloc(pool, sizeof(T), tag)) T();
}

// Goes through memcpy because vertex and cloth bytes need not be aligned for a 32-bit access.
inline uint32_t Load32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Store32(uint8_t *p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

// Vertex layout of a combinable geoset: position, group, normal, then
// texture sets.
constexpr uint32_t VERTEX_GROUP = 12;
// The normal takes 12 bytes, so 28 is the smallest stride GeosetUnfit lets through.
constexpr uint32_t VERTEX_NORMAL = 16;
// At most 65,535 vertices per set: every index fits 16 bits and 0xFFFF stays free.
constexpr uint32_t MAX_SET_VERTICES = MAX_MERGED_VERTICES - 1;

std::u16string SkelName(const ComboTable *t) {
    return t->skel ? MdlPrintableName(t->skel->m_fileName.c_str()) : std::u16string();
}

// The number is the position in the list as it stands at the time of the call. Geosets in
// ComboBuildRuns and clouds can therefore be logged with a lower number than they came with, once
// earlier ones have been left out.
void LogLeftOut(const ComboTable *t, const char *what, uint32_t number, const char *why) {
    LogMsgA(2, "Model: combine of '%S': %s %u of a material set left out: %s", SkelName(t).c_str(), what, number,
            why);
}

// Cloth record (46-byte head and its arrays).
struct ClothLayout {
    // The counts are kept next to the byte offsets from the start of the record, so the checking,
    // grouping and writing steps share one reading of the head.
    uint32_t groups, transforms, colliders;
    size_t transformsAt, collidersAt, size;
};

// Walks the arrays behind the head by adding up their sizes. With 2 groups and 3 transforms, the
// transforms start 8 bytes past the head and the next array 20 bytes past it. The products are
// taken in wider types than the stored counts.
ClothLayout ClothLayoutOf(const uint8_t *h) {
    ClothLayout l{};
    l.groups = MdlRead32(h);
    l.transforms = MdlRead32(h + 4);
    const uint8_t flags = h[12];
    const uint64_t sets = h[19];
    const uint64_t vertices = MdlRead16(h + 20);
    const uint64_t indexes = MdlRead32(h + 22);
    const uint64_t locks = MdlRead32(h + 26);
    l.colliders = MdlRead32(h + 30);
    const uint64_t softLocks = MdlRead16(h + 34);
    const uint64_t edges0 = MdlRead16(h + 36), edges1 = MdlRead16(h + 38);
    const uint64_t vertices1 = MdlRead16(h + 40), indexes1 = MdlRead32(h + 42);
    // Flag 0x40 switches this array from one word per lock to one word per vertex, which moves
    // everything behind it.
    const uint64_t words = (flags & 0x40) ? vertices : locks;
    const uint64_t transitions = (flags & 0x2) ? 0 : vertices - vertices1;
    l.transformsAt = MDL_CLOTH_EXPANDED_HEAD_BYTES + 4 * size_t(l.groups);
    // Between transforms and colliders lie the words, 12 bytes plus 8 per set for each vertex, and
    // the 16-bit indexes. For 10 vertices, 1 set, 12 indexes and no words that is 200 + 24 = 224
    // bytes.
    l.collidersAt = l.transformsAt + 4 * size_t(l.transforms) + 4 * words + vertices * (12 + 8 * sets) + 2 * indexes;
    l.size = l.collidersAt + 36 * size_t(l.colliders) + 4 * softLocks + 8 * edges0 + 8 * edges1 + 2 * indexes1 +
             18 * transitions;
    return l;
}

// Null when the cloth can be merged, else why not.
const char *ClothUnfit(const ComboTable *t, const uint8_t *h) {
    const ClothLayout l = ClothLayoutOf(h);
    uint64_t sum = 0;
    for (uint32_t g = 0; g < l.groups; ++g) {
        const uint32_t n = MdlRead32(h + MDL_CLOTH_EXPANDED_HEAD_BYTES + 4 * size_t(g));
        // ComboBuildGroups copies the transforms of a group into a local array of
        // MAX_TRANSFORM_IDS entries, so a larger count must be refused here.
        if (n == 0 || n > MAX_TRANSFORM_IDS)
            return "a group of no or more than four transforms";
        sum += n;
    }
    // ComboBuildGroups steps through the transforms by the group counts, while ComboWriteCloths
    // steps through them by the total. Both cover the same entries when the two agree.
    if (sum != l.transforms)
        return "group transform counts do not add up";
    for (uint32_t i = 0; i < l.transforms; ++i)
        if (MdlRead32(h + l.transformsAt + 4 * size_t(i)) >= t->remap.size())
            return "a transform beyond the skeleton";
    // A collider record is 36 bytes long and begins with its transform.
    for (uint32_t i = 0; i < l.colliders; ++i)
        if (MdlRead32(h + l.collidersAt + 36 * size_t(i)) >= t->remap.size())
            return "a collider transform beyond the skeleton";
    return nullptr;
}

// Null when the geoset can be merged into the set, else why not.
const char *GeosetUnfit(const ComboTable *t, const ComboSet *set, const MdlGeoset &g) {
    constexpr uint32_t NEEDED = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL;
    // Vertices are later copied byte for byte into one buffer with one format and stride, so the
    // geoset must match its set exactly in both.
    if ((g.fvf & NEEDED) != NEEDED || (g.fvf & GR_FVF_DIFFUSE) || g.fvf != set->fvf ||
        g.stride != set->vertexSize || g.stride < VERTEX_NORMAL + 12)
        return "a vertex format the merge does not take";
    if (!g.groupCount || !g.vertexCount)
        return "no groups or no vertices";
    uint64_t sum = 0;
    for (uint32_t k = 0; k < g.groupCount; ++k) {
        if (g.groups[k] == 0 || g.groups[k] > MAX_TRANSFORM_IDS)
            return "a group of no or more than four transforms";
        sum += g.groups[k];
    }
    if (sum != g.boneRefCount)
        return "group transform counts do not add up";
    // Later steps use these values directly as positions in the remap table.
    for (uint32_t i = 0; i < g.boneRefCount; ++i)
        if (g.boneRefs[i] >= t->remap.size())
            return "a transform beyond the skeleton";
    // BuildGeosetRuns looks up the merged group by this word, so it has to lie within the groups
    // of the geoset.
    for (uint32_t v = 0; v < g.vertexCount; ++v)
        if (Load32(g.vertices + size_t(v) * g.stride + VERTEX_GROUP) >= g.groupCount)
            return "a vertex group beyond the groups";
    // Texture coordinates decide which seam vertices of a set may weld, see SeamFindCmd.
    if (g.seamCount && !GR_FVF_TEXCOORD_COUNT(g.fvf))
        return "seam vertices without texture coordinates";
    // A seam entry is three words: vertex number, then the two halves of its key. Vertex numbers
    // must strictly ascend because BuildGeosetRuns follows them with a single cursor. Entries for
    // vertices 3, 3 or 5, 4 would leave that cursor stuck on a vertex already passed.
    for (uint32_t s = 0; s < g.seamCount; ++s)
        if (g.seams[3 * size_t(s)] >= g.vertexCount || (s && g.seams[3 * size_t(s)] <= g.seams[3 * size_t(s) - 3]))
            return "seam entries out of order or beyond the vertices";
    for (uint32_t k = 0; k < 3; ++k) {
        // Levels may share one index list. The same pointer with the same count has just been
        // checked and is not walked again.
        if (k && g.indexes[k] == g.indexes[k - 1] && g.indexCount[k] == g.indexCount[k - 1])
            continue;
        // A level without indices may have a null list.
        if (g.indexCount[k] && !g.indexes[k])
            return "missing indices";
        for (uint32_t i = 0; i < g.indexCount[k]; ++i)
            if (g.indexes[k][i] >= g.vertexCount)
                return "an index beyond the vertices";
    }
    return nullptr;
}

// The set's totals were added up with this geoset in them. They must shrink whenever one is left
// out, since ComboWriteVertices and ComboWriteIndices size their buffers by them and
// ComboWriteIndices expects to fill its own exactly.
void SubtractGeoset(ComboSet *set, const MdlGeoset &g) {
    set->vertexCount -= g.vertexCount;
    for (uint32_t k = 0; k < 3; ++k)
        set->indexCounts[k] -= g.indexCount[k];
}

// Removes cloud k of the set with its emitters and obstacle planes.
void EraseCloud(ComboSet *set, uint32_t k) {
    // Planes lie in cloud order without a link back, so the start is the sum of the plane counts
    // (byte 84) of the clouds before. With counts 2, 3, 1 and k = 1, planes 2 to 4 go.
    size_t planeAt = 0;
    for (uint32_t c = 0; c < k; ++c)
        planeAt += MdlRead32(set->clouds[c] + 84);
    // The minimum keeps the erase within the list when the cloud states more planes than are left.
    const size_t planes = std::min<size_t>(MdlRead32(set->clouds[k] + 84), set->planes.size() - planeAt);
    set->planes.erase(set->planes.begin() + ptrdiff_t(planeAt), set->planes.begin() + ptrdiff_t(planeAt + planes));
    // Drags and types run parallel to the planes, so the same range has to go from all three.
    if (set->drags.size() >= planeAt + planes)
        set->drags.erase(set->drags.begin() + ptrdiff_t(planeAt), set->drags.begin() + ptrdiff_t(planeAt + planes));
    if (set->types.size() >= planeAt + planes)
        set->types.erase(set->types.begin() + ptrdiff_t(planeAt), set->types.begin() + ptrdiff_t(planeAt + planes));
    // Compacts in place and renumbers: with k = 1, emitters of clouds 0, 1, 1, 2 end up as
    // emitters of clouds 0, 1.
    size_t out = 0;
    for (size_t e = 0; e < set->emitters.size(); ++e) {
        if (set->emitterCloud[e] == k)
            continue;
        set->emitters[out] = set->emitters[e];
        set->emitterCloud[out] = set->emitterCloud[e] > k ? set->emitterCloud[e] - 1 : set->emitterCloud[e];
        ++out;
    }
    set->emitters.resize(out);
    set->emitterCloud.resize(out);
    // The cloud itself goes last, because the plane counts above are read through this list.
    set->clouds.erase(set->clouds.begin() + ptrdiff_t(k));
}

// The hash key is just the 64-bit sum of the two halves, so (1, 2) and (2, 1) land in one chain
// and both halves must be compared. Looking up with find keeps a miss from adding an empty entry.
SeamVertex *SeamFind(const ComboTable *t, uint32_t key0, uint32_t key1) {
    auto it = t->seamHash.find(uint64_t(key0) + key1);
    if (it == t->seamHash.end())
        return nullptr;
    for (SeamVertex *sv = it->second; sv; sv = sv->hashNext)
        if (sv->key0 == key0 && sv->key1 == key1)
            return sv;
    return nullptr;
}

// Finds the vertex already planned in this set for the seam vertex with the same texture
// coordinates. A seam vertex thus gets one merged vertex per set and distinct texture coordinates,
// and an occurrence that matches one can share it.
SeamCopyCmd *SeamFindCmd(const SeamVertex *sv, const ComboSet *set, const uint8_t *vertex) {
    for (SeamCopyCmd *c = sv->cmds; c; c = c->next)
        if (c->set == set && MdlFvfTexCoordsEqual(set->fvf, set->vertexSize, c->first->first, vertex))
            return c;
    return nullptr;
}

// An upper bound of the vertices the geoset adds to the set: its seam
// vertices that will weld to an earlier occurrence add none.
uint32_t NewVertexBound(const ComboTable *t, const ComboSet *set, const MdlGeoset &g) {
    uint32_t n = g.vertexCount;
    for (uint32_t s = 0; s < g.seamCount; ++s) {
        const uint32_t *e = g.seams + 3 * size_t(s);
        const SeamVertex *sv = SeamFind(t, e[1], e[2]);
        if (sv && SeamFindCmd(sv, set, g.vertices + size_t(e[0]) * g.stride))
            --n;
    }
    return n;
}

// A set gets a geoset when vertices remain in it and it was not dropped.
bool HasGeoset(const ComboSet *set) {
    // The vertex, index and geoset steps all ask this, so they skip the same sets. The count can
    // have fallen to zero through SubtractGeoset.
    return set->vertexCount != 0 && !set->dropped;
}

// ComboBuildSeamGroups takes only transforms with this mark into the shared group of a seam
// vertex.
void MarkGroup(ComboTable *t, const GroupData *group) {
    for (uint32_t i = 0; i < group->transformCount; ++i)
        t->remap[group->transforms[i]].usage = 1;
}

// Keeps list and flag in step: a group with runs must carry the flag, or ComboCreateGeosets would
// leave it out of the group table its vertices refer to.
void AddRun(GroupData *group, CopyVertex *cv) {
    ListAppend(&group->runs, cv);
    group->flags |= GROUP_HAS_VERTICES;
}

// Copy runs and seam vertices of one geoset.
void BuildGeosetRuns(ComboTable *t, ComboSet *set, uint32_t geosetNumber) {
    const MdlGeoset &g = *set->geosets[geosetNumber];
    const std::vector<GroupData *> &groups = set->geosetGroups[geosetNumber];
    const uint32_t stride = g.stride;
    uint32_t seam = 0;
    uint32_t v = 0;
    while (v < g.vertexCount) {
        const uint8_t *vertex = g.vertices + size_t(v) * stride;
        const uint32_t groupWord = Load32(vertex + VERTEX_GROUP);
        GroupData *group = groups[groupWord];
        auto *cv = PoolNew<CopyVertex>(&s_copyPool, "CopyVertex");
        cv->first = vertex;
        cv->srcIndex = v;
        cv->geoset = geosetNumber;
        // The cursor points at the next seam entry not yet reached, which works because the
        // entries ascend.
        if (seam < g.seamCount && g.seams[3 * size_t(seam)] == v) {
            const uint32_t key0 = g.seams[3 * size_t(seam) + 1], key1 = g.seams[3 * size_t(seam) + 2];
            SeamVertex *sv = SeamFind(t, key0, key1);
            if (!sv) {
                sv = PoolNew<SeamVertex>(&s_seamVertexPool, "SeamVertex");
                sv->key0 = key0;
                sv->key1 = key1;
                // The first occurrence met, in set and geoset order, supplies the position and
                // normal that ComboWriteVertices gives to the other copies.
                std::memcpy(sv->position, vertex, 12);
                std::memcpy(sv->normal, vertex + VERTEX_NORMAL, 12);
                // The hash chain grows at its head, the separate list at its tail, so
                // ComboBuildSeamGroups visits seam vertices in the order they were first met.
                SeamVertex *&head = t->seamHash[uint64_t(key0) + key1];
                sv->hashNext = head;
                head = sv;
                (t->seamTail ? t->seamTail->listNext : t->seamList) = sv;
                t->seamTail = sv;
            }
            // Recorded for each occurrence, also one that welds and gets no vertex of its own,
            // because its group still has a say in the shared one. Repeats are sorted out when the
            // union is formed.
            auto *sg = PoolNew<SeamGroup>(&s_seamGroupPool, "SeamGroup");
            sg->group = group;
            (sv->groupsTail ? sv->groupsTail->next : sv->groups) = sg;
            sv->groupsTail = sg;
            cv->vertexCount = 1;
            // Same set and same texture coordinates: this occurrence only waits on the command's
            // list until ComboWriteVertices gives it the index of the command's vertex. Its seam
            // pointer stays null, which an assertion there relies on.
            if (SeamCopyCmd *cmd = SeamFindCmd(sv, set, vertex)) {
                ListAppend(&cmd->verts, cv);
            } else {
                // The variable declared in the condition is null in this branch and is reused for
                // the new command.
                cmd = PoolNew<SeamCopyCmd>(&s_seamCmdPool, "SeamCopyCmd");
                cmd->first = cv;
                cmd->group = group;
                cmd->set = set;
                (sv->cmdsTail ? sv->cmdsTail->next : sv->cmds) = cmd;
                sv->cmdsTail = cmd;
                // The pointer tells ComboWriteVertices to overwrite position and normal and to
                // resolve the waiting occurrences.
                cv->seam = sv;
                AddRun(group, cv);
            }
            ++seam;
            ++v;
            continue;
        }
        // Ordinary vertices mark their transforms as used at once. Seam vertices do not, since
        // ComboBuildSeamGroups may move them to another group.
        MarkGroup(t, group);
        // A waiting seam entry lies beyond v here, as the equal case was handled above, so the run
        // holds at least vertex v and ends before the seam.
        const uint32_t stop = seam < g.seamCount ? g.seams[3 * size_t(seam)] : g.vertexCount;
        uint32_t end = v + 1;
        while (end < stop && Load32(g.vertices + size_t(end) * stride + VERTEX_GROUP) == groupWord)
            ++end;
        cv->vertexCount = end - v;
        AddRun(group, cv);
        v = end;
    }
}

}  // namespace

// A record sits on one list at a time, either the runs of a group or the waiting list of a seam
// command, because both use the same two links.
void ListAppend(CopyVertexList *list, CopyVertex *cv) {
    cv->next = nullptr;
    cv->prev = list->tail;
    (list->tail ? list->tail->next : list->head) = cv;
    list->tail = cv;
}

// The record must be on this very list: at either end it is the head or tail of the list passed in
// that gets corrected. The links are cleared so it can be appended elsewhere.
void ListRemove(CopyVertexList *list, CopyVertex *cv) {
    (cv->prev ? cv->prev->next : list->head) = cv->next;
    (cv->next ? cv->next->prev : list->tail) = cv->prev;
    cv->prev = cv->next = nullptr;
}

// Depends on the order: {1, 2} gives 80 and {2, 1} gives 136. Callers must sort first if equal
// sets are to share a key.
uint32_t GroupKey(const uint32_t *transforms, uint32_t count) {
    uint32_t key = 0;
    for (uint32_t i = 0; i < count; ++i)
        key = Rotl3(key ^ transforms[i]);
    return key;
}

// Transforms are sorted before the lookup, so {5, 2} and {2, 5} yield the same group of the set.
// Returns null for a count outside 1 to MAX_TRANSFORM_IDS; the callers here pass counts within it
// and use the result directly.
GroupData *GroupFindOrCreate(ComboSet *set, const uint32_t *transforms, uint32_t count) {
    if (count == 0 || count > MAX_TRANSFORM_IDS) {
        LogMsgA(2, "Model: combine: a skinning group of %u transforms", count);
        return nullptr;
    }
    // Insertion sort: at most four.
    uint32_t sorted[MAX_TRANSFORM_IDS];
    // For {7, 2, 5} the array goes from {7} to {2, 7} to {2, 5, 7}.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t j = i;
        for (; j > 0 && sorted[j - 1] > transforms[i]; --j)
            sorted[j] = sorted[j - 1];
        sorted[j] = transforms[i];
    }
    const uint32_t key = GroupKey(sorted, count);
    // Refers to the hash slot itself, made empty if the key is new. Nothing else may be inserted
    // into the hash before the slot is set below.
    GroupData *&head = set->groupHash[key];
    // Different lists can have the same key, so count and transforms are compared as well.
    for (GroupData *g = head; g; g = g->hashNext)
        if (g->key == key && g->transformCount == count && std::equal(sorted, sorted + count, g->transforms))
            return g;
    auto *g = PoolNew<GroupData>(&s_groupPool, "GroupData");
    g->key = key;
    g->transformCount = count;
    std::copy(sorted, sorted + count, g->transforms);
    g->hashNext = head;
    head = g;
    (set->groupTail ? set->groupTail->listNext : set->groupList) = g;
    // The list keeps the order of creation. ComboWriteVertices lays out the vertices and
    // ComboCreateGeosets the group table in this order, so the index given to a group must be its
    // place among the flagged groups of this list.
    set->groupTail = g;
    ++set->groupCount;
    set->transformTotal += count;
    return g;
}

// Leaves out what does not fit, then maps the groups of the remaining cloths and geosets to groups
// shared by the set. ComboBuildRuns needs the resulting geosetGroups, so this comes first.
void ComboBuildGroups(ComboTable *t) {
    for (ComboSet *set : t->sets) {
        // Cloths: their groups, then a one-transform group per collider.
        std::vector<const uint8_t *> cloths;
        set->clothGroups.clear();
        for (size_t c = 0; c < set->cloths.size(); ++c) {
            const uint8_t *h = set->cloths[c];
            if (const char *why = ClothUnfit(t, h)) {
                LogLeftOut(t, "cloth", uint32_t(c), why);
                continue;
            }
            const ClothLayout l = ClothLayoutOf(h);
            std::vector<GroupData *> groups(l.groups);
            const uint8_t *transforms = h + l.transformsAt;
            for (uint32_t k = 0; k < l.groups; ++k) {
                const uint32_t n = MdlRead32(h + MDL_CLOTH_EXPANDED_HEAD_BYTES + 4 * size_t(k));
                uint32_t list[MAX_TRANSFORM_IDS];
                // The transform pointer is not reset between groups: the lists lie back to back,
                // and the group counts divide them.
                for (uint32_t i = 0; i < n; ++i, transforms += 4) {
                    list[i] = MdlRead32(transforms);
                    t->remap[list[i]].usage = 1;
                }
                groups[k] = GroupFindOrCreate(set, list, n);
                // This flag keeps the group in the table of ComboCreateGeosets even when no vertex
                // uses it.
                groups[k]->flags |= GROUP_USED_BY_CLOTH;
            }
            for (uint32_t k = 0; k < l.colliders; ++k) {
                const uint32_t transform = MdlRead32(h + l.collidersAt + 36 * size_t(k));
                t->remap[transform].usage = 1;
                GroupFindOrCreate(set, &transform, 1)->flags |= GROUP_USED_BY_CLOTH;
            }
            cloths.push_back(h);
            // Stays parallel to the list of kept cloths, one entry of groups for each.
            set->clothGroups.push_back(std::move(groups));
        }
        set->cloths = std::move(cloths);

        // Geosets: one group per geoset group; usage comes with the runs.
        std::vector<const MdlGeoset *> geosets;
        set->geosetGroups.clear();
        for (size_t i = 0; i < set->geosets.size(); ++i) {
            const MdlGeoset &g = *set->geosets[i];
            if (const char *why = GeosetUnfit(t, set, g)) {
                LogLeftOut(t, "geoset", uint32_t(i), why);
                // Has to be taken off before the geoset leaves the list, as nothing later knows
                // its counts.
                SubtractGeoset(set, g);
                continue;
            }
            // Translates a group number of the geoset to the merged group. Two groups with the
            // same transforms lead to one merged group.
            std::vector<GroupData *> groups(g.groupCount);
            const uint32_t *transforms = g.boneRefs;
            for (uint32_t k = 0; k < g.groupCount; ++k) {
                // No flag is set yet. A group that ends up without vertices and cloths stays
                // unflagged and is skipped when the group table is written.
                groups[k] = GroupFindOrCreate(set, transforms, g.groups[k]);
                transforms += g.groups[k];
            }
            geosets.push_back(&g);
            set->geosetGroups.push_back(std::move(groups));
        }
        set->geosets = std::move(geosets);

        // The counter moves on only past a cloud that stays, because EraseCloud shifts the next
        // one into place k.
        for (uint32_t k = 0; k < set->clouds.size();) {
            const int32_t transform = MdlReadI32(set->clouds[k] + 4);
            // Zero and negative values are neither marked here nor translated in ComboWriteClouds;
            // they pass through unchanged.
            if (transform > 0 && uint32_t(transform) >= t->remap.size()) {
                LogLeftOut(t, "cloud", k, "a transform beyond the skeleton");
                EraseCloud(set, k);
                continue;
            }
            if (transform > 0)
                t->remap[uint32_t(transform)].usage = 1;
            ++k;
        }
    }
}

// Needs the groups of ComboBuildGroups. All sets must be done before ComboBuildSeamGroups starts,
// since seam vertices are shared across sets and the usage marks of each set count there.
void ComboBuildRuns(ComboTable *t) {
    for (ComboSet *set : t->sets) {
        uint32_t written = 0;
        for (size_t i = 0; i < set->geosets.size();) {
            const MdlGeoset &g = *set->geosets[i];
            const uint32_t added = NewVertexBound(t, set, g);
            // The sum is taken in 64 bits so it cannot wrap. A geoset that does not fit does not
            // end the loop: at 65,000 written, one of 600 is left out, but one of 500 after it
            // still goes in.
            if (uint64_t(written) + added > MAX_SET_VERTICES) {
                LogLeftOut(t, "geoset", uint32_t(i), "more than 65535 vertices in one material");
                SubtractGeoset(set, g);
                // Runs store the geoset's number, so it has to be erased before later ones are
                // built. Numbers of geosets already built lie below i and stay valid.
                set->geosets.erase(set->geosets.begin() + ptrdiff_t(i));
                set->geosetGroups.erase(set->geosetGroups.begin() + ptrdiff_t(i));
                continue;
            }
            BuildGeosetRuns(t, set, uint32_t(i));
            written += added;
            ++i;
        }
    }
}

// Gives the copies of a seam vertex the union of the used transforms of the groups that touch it,
// so they move alike. Groups {1, 2} and {2, 5}, all used, become {1, 2, 5}; were 5 unused, the
// result would be {1, 2}.
void ComboBuildSeamGroups(ComboTable *t) {
    for (SeamVertex *sv = t->seamList; sv; sv = sv->listNext) {
        uint32_t uni[MAX_TRANSFORM_IDS];
        uint32_t n = 0;
        std::vector<uint32_t> extra;
        for (const SeamGroup *sg = sv->groups; sg; sg = sg->next) {
            for (uint32_t i = 0; i < sg->group->transformCount; ++i) {
                const uint32_t tr = sg->group->transforms[i];
                if (!t->remap[tr].usage || std::find(uni, uni + n, tr) != uni + n)
                    continue;
                // The first four transforms found make up the group. Further ones are left out,
                // and the extra list has each of them logged once per seam vertex.
                if (n < MAX_TRANSFORM_IDS) {
                    uni[n++] = tr;
                } else if (std::find(extra.begin(), extra.end(), tr) == extra.end()) {
                    extra.push_back(tr);
                    LogMsgA(2, "too many seam groups for combine");
                }
            }
        }
        // No touching group has a used transform: the copies keep their own groups, whose
        // transforms are now marked. Seam vertices later in the list already see these marks, so
        // the order of the walk matters.
        if (n == 0) {
            for (const SeamGroup *sg = sv->groups; sg; sg = sg->next)
                MarkGroup(t, sg->group);
            continue;
        }
        for (SeamCopyCmd *cmd = sv->cmds; cmd; cmd = cmd->next) {
            // Groups belong to a set, so the union is looked up again for each command. Its order
            // does not matter, as the lookup sorts it.
            GroupData *g = GroupFindOrCreate(cmd->set, uni, n);
            if (g == cmd->group)
                continue;
            GroupData *old = cmd->group;
            // Must come before the record joins the new group, because both lists use the same
            // links.
            ListRemove(&old->runs, cmd->first);
            // A group that lost its last run drops out of the group table unless a cloth uses it.
            if (!old->runs.head)
                old->flags &= ~GROUP_HAS_VERTICES;
            AddRun(g, cmd->first);
            cmd->group = g;
        }
    }
}

// Needs the group indices, which must be set after ComboBuildSeamGroups has stopped making and
// moving groups. Leaves the merged vertices and, per geoset, a table from source vertex to merged
// vertex for ComboWriteIndices.
void ComboWriteVertices(ComboTable *t) {
    for (ComboSet *set : t->sets) {
        if (!HasGeoset(set))
            continue;
        const uint32_t size = set->vertexSize;
        // Sized by the count before welding, an upper limit. Welded seam vertices leave the end
        // unused, hence the separate writtenVertexCount.
        set->verts = static_cast<uint8_t *>(MEMALLOC(size_t(set->vertexCount) * size));
        set->remap.resize(set->geosets.size());
        for (size_t i = 0; i < set->geosets.size(); ++i)
            set->remap[i].assign(set->geosets[i]->vertexCount, 0);
        uint8_t *dst = set->verts;
        uint32_t out = 0;
        for (GroupData *g = set->groupList; g; g = g->listNext) {
            if (!g->runs.head)
                continue;
            ASSERTMSG(g->index >= 0, "group->index >= 0");
            const uint32_t groupWord = uint32_t(g->index);
            for (CopyVertex *cv = g->runs.head; cv; cv = cv->next) {
                const size_t bytes = size_t(cv->vertexCount) * size;
                std::memcpy(dst, cv->first, bytes);
                // The copied word numbers a group within the source geoset and must be replaced by
                // the merged group's index.
                for (uint32_t k = 0; k < cv->vertexCount; ++k)
                    Store32(dst + size_t(k) * size + VERTEX_GROUP, groupWord);
                std::vector<uint32_t> &remap = set->remap[cv->geoset];
                // A run of 3 vertices from source vertex 4, written at 20, sets entries 4, 5, 6 to
                // 20, 21, 22.
                std::iota(remap.begin() + cv->srcIndex, remap.begin() + cv->srcIndex + cv->vertexCount, out);
                if (SeamVertex *sv = cv->seam) {
                    ASSERTMSG(cv->vertexCount == 1, "1==cv->vertexCount");
                    // Texture coordinates stay those of this copy. Position and normal become
                    // bitwise equal in all copies, so no gap opens between them, even across sets.
                    std::memcpy(dst, sv->position, 12);
                    std::memcpy(dst + VERTEX_NORMAL, sv->normal, 12);
                    for (SeamCopyCmd *cmd = sv->cmds; cmd; cmd = cmd->next) {
                        // The list holds commands for other sets and texture coordinates too. This
                        // vertex answers for the one it opened.
                        if (cmd->first != cv)
                            continue;
                        for (CopyVertex *w = cmd->verts.head; w; w = w->next) {
                            ASSERTMSG(w->vertexCount == 1 && !w->seam, "1==cv->vertexCount && !cv->seam");
                            set->remap[w->geoset][w->srcIndex] = out;
                        }
                        cmd->verts = {};
                    }
                }
                dst += bytes;
                out += cv->vertexCount;
            }
        }
        ASSERTMSG(out <= set->vertexCount && out <= MAX_SET_VERTICES, "dstVert <= combo.verts.Term()");
        set->writtenVertexCount = out;
    }
    // Hash and list point into the pools, so they are emptied along with them. The seam pointers
    // in the copy records must not be followed after this.
    t->seamHash.clear();
    t->seamList = t->seamTail = nullptr;
    SparePoolFreeAll(&s_seamVertexPool);
    SparePoolFreeAll(&s_seamGroupPool);
    SparePoolFreeAll(&s_seamCmdPool);
}

// Runs after ComboWriteVertices, whose tables turn source indices into merged ones.
void ComboWriteIndices(ComboTable *t) {
    for (ComboSet *set : t->sets) {
        if (!HasGeoset(set))
            continue;
        // Carries over from level to level. A geoset with counts 300, 300, 100 uses lists 0, 0, 2;
        // with 300, 100, 100 it uses 0, 1, 1. Either way the chosen list has the count of the
        // level, so the lists add up to the set's total.
        std::vector<uint8_t> choice(set->geosets.size(), 0);
        for (uint32_t level = 0; level < 3; ++level) {
            // Per geoset: its own list where it has one for this level.
            for (size_t i = 0; i < set->geosets.size(); ++i) {
                const MdlGeoset &g = *set->geosets[i];
                if (level == 1)
                    choice[i] = g.indexCount[1] != g.indexCount[0] ? 1 : 0;
                else if (level == 2 && g.indexCount[2] != g.indexCount[1])
                    choice[i] = 2;
            }
            const uint32_t total = set->indexCounts[level];
            // A level of the same count as the one below becomes a second
            // handle of that geoset: its list would not be used.
            if (!total || (level && total == set->indexCounts[level - 1]))
                continue;
            uint16_t *dst = static_cast<uint16_t *>(MEMALLOC(size_t(total) * 2));
            set->tris[level] = dst;
            uint16_t *const term = dst + total;
            for (size_t i = 0; i < set->geosets.size(); ++i) {
                const MdlGeoset &g = *set->geosets[i];
                const uint16_t *src = g.indexes[choice[i]];
                const uint32_t n = g.indexCount[choice[i]];
                ASSERTMSG(dst + n <= term, "dstTriPtr<=combo.tris[detailIndex].Term()");
                const uint32_t *remap = set->remap[i].data();
                // The narrowing loses nothing: ComboBuildRuns holds a set to 65,535 vertices, so
                // the largest index is 65,534.
                for (uint32_t k = 0; k < n; ++k)
                    dst[k] = uint16_t(remap[src[k]]);
                dst += n;
            }
            ASSERTMSG(dst == term, "dstTriPtr==combo.tris[detailIndex].Term()");
        }
    }
}

// Geosets are counted first because the handles are stored level by level: with 3 geosets, number
// 1 has its levels at 1, 4 and 7.
void ComboCreateGeosets(ComboTable *t) {
    CModelGeometry *dest = t->dest;
    uint32_t count = 0;
    for (const ComboSet *set : t->sets)
        if (HasGeoset(set))
            ++count;
    dest->m_geoCount = count;
    // Only the material index of a header is filled: the geosets are built here.
    dest->m_geoHdrs.assign(count, MdlGeoset{});
    dest->m_geosets.assign(size_t(3) * count, nullptr);
    uint32_t index = 0;
    std::vector<uint32_t> counts, transforms;
    for (ComboSet *set : t->sets) {
        if (!HasGeoset(set))
            continue;
        counts.clear();
        transforms.clear();
        for (const GroupData *g = set->groupList; g; g = g->listNext) {
            // Must skip the same groups that were passed over in numbering, as a vertex's group
            // word is a position in this table.
            if (!g->flags)
                continue;
            counts.push_back(g->transformCount);
            for (uint32_t k = 0; k < g->transformCount; ++k) {
                const int32_t palette = t->remap[g->transforms[k]].transform;
                ASSERTMSG(palette >= 0, "transform != -1");
                transforms.push_back(uint32_t(palette));
            }
        }
        ASSERTMSG(!counts.empty() && !transforms.empty(), "sum == transforms->Count()");
        dest->m_geoHdrs[index].mtlIndex = uint32_t(set->mtlIndex);
        // The written count is passed, not the size of the buffer, which may have an unused end.
        HGrGeoset l0 = GrGeosetCreateGrouped(set->writtenVertexCount, set->fvf, set->verts, set->indexCounts[0],
                                             set->tris[0], uint32_t(counts.size()), counts.data(),
                                             uint32_t(transforms.size()), transforms.data(),
                                             GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES);
        // Ownership went with the adopt flags. Clearing the pointers keeps ComboReleaseGeometry
        // from freeing the buffers as well.
        set->verts = nullptr;
        set->tris[0] = nullptr;
        HGrGeoset l1 = nullptr, l2 = nullptr;
        if (l0) {
            // ComboWriteIndices built no list for a level with the same total, so the level gets a
            // second handle to the geoset above it.
            if (set->indexCounts[1] == set->indexCounts[0]) {
                l1 = HGrGeoset(HandleDuplicate(HandleToRec(l0)));
            } else {
                // A level with no indices has no list to hand over, and then the adopt flag is
                // left off too.
                l1 = GrGeosetCreateWithIndices(l0, set->indexCounts[1], set->tris[1],
                                               set->tris[1] ? GR_GEOSET_ADOPT_INDICES : 0);
                set->tris[1] = nullptr;
            }
        }
        if (l1) {
            if (set->indexCounts[2] == set->indexCounts[1]) {
                l2 = HGrGeoset(HandleDuplicate(HandleToRec(l1)));
            } else {
                l2 = GrGeosetCreateWithIndices(l0, set->indexCounts[2], set->tris[2],
                                               set->tris[2] ? GR_GEOSET_ADOPT_INDICES : 0);
                set->tris[2] = nullptr;
            }
        }
        // A failed creation leaves null in its slot, and in those of the levels that depend on it.
        // The index still moves on, so the slots stay in line with the headers.
        dest->m_geosets[index] = l0;
        dest->m_geosets[count + index] = l1;
        dest->m_geosets[2 * size_t(count) + index] = l2;
        ++index;
    }
    ASSERTMSG(index == count, "geoIndex==*geoCount");
}

// Puts everything in one block: clouds, emitters, planes, then a float drag and a 32-bit type per
// plane, which are the 8 extra bytes in the size.
void ComboWriteClouds(ComboTable *t) {
    CModelGeometry *dest = t->dest;
    size_t clouds = 0, emitters = 0, planes = 0;
    for (const ComboSet *set : t->sets) {
        ASSERTMSG(set->planes.size() == set->drags.size() && set->planes.size() == set->types.size(),
                  "planes, drags and types");
        clouds += set->clouds.size();
        emitters += set->emitters.size();
        planes += set->planes.size();
    }
    // Nothing to write: the cloud fields of the destination are left as they are.
    if (!clouds && !emitters && !planes)
        return;
    const size_t bytes = clouds * MDL_CLOUD_BYTES + emitters * MDL_EMITTER_BYTES + planes * (MDL_PLANE_BYTES + 8);
    uint8_t *block = dest->m_store.Put(nullptr, bytes);
    uint8_t *cloudAt = block;
    uint8_t *const emitterBase = block + clouds * MDL_CLOUD_BYTES;
    uint8_t *emitterAt = emitterBase;
    uint8_t *const planeBase = emitterBase + emitters * MDL_EMITTER_BYTES;
    uint8_t *planeAt = planeBase;
    auto *const drags = reinterpret_cast<float *>(planeBase + planes * MDL_PLANE_BYTES);
    auto *const types = reinterpret_cast<uint32_t *>(drags + planes);
    size_t planeIndex = 0;
    // The sort moves these small entries, while the emitter bytes they point to stay put in the
    // block.
    struct Entry {
        uint8_t key;
        uint32_t cloud;
        const uint8_t *emitter;
    };
    std::vector<Entry> order;
    order.reserve(emitters);
    uint32_t firstCloud = 0;
    // Runs on across the sets, because emitterActPtMap is one list for the emitters of all sets in
    // set order.
    size_t j = 0;
    for (const ComboSet *set : t->sets) {
        for (const uint8_t *c : set->clouds) {
            std::memcpy(cloudAt, c, MDL_CLOUD_BYTES);
            const int32_t transform = MdlReadI32(c + 4);
            if (transform > 0)
                Store32(cloudAt + 4, uint32_t(t->remap[uint32_t(transform)].transform));
            Store32(cloudAt + 8, uint32_t(set->mtlIndex));
            cloudAt += MDL_CLOUD_BYTES;
        }
        for (size_t e = 0; e < set->emitters.size(); ++e, ++j) {
            ASSERTMSG(j < t->emitterActPtMap.size(), "j<emitterActPtMap.Count()");
            std::memcpy(emitterAt, set->emitters[e], MDL_EMITTER_BYTES);
            Store32(emitterAt + 16, t->emitterActPtMap[j]);
            // The key is read from the word just stored, not from the source. Cloud numbers become
            // global: after a set with 2 clouds, cloud 1 of the next set is 3.
            order.push_back({emitterAt[16], firstCloud + set->emitterCloud[e], emitterAt});
            emitterAt += MDL_EMITTER_BYTES;
        }
        for (size_t p = 0; p < set->planes.size(); ++p, ++planeIndex) {
            std::memcpy(planeAt, set->planes[p], MDL_PLANE_BYTES);
            planeAt += MDL_PLANE_BYTES;
            drags[planeIndex] = set->drags[p];
            types[planeIndex] = set->types[p];
        }
        firstCloud += uint32_t(set->clouds.size());
    }
    ASSERTMSG(j == t->emitterActPtMap.size(), "j==emitterActPtMap.Count()");
    dest->m_cloudCount = uint32_t(clouds);
    dest->m_emitterCount = uint32_t(emitters);
    dest->m_planeCount = uint32_t(planes);
    dest->m_sClouds = block;
    dest->m_planes = planeBase;
    dest->m_planeDrags = drags;
    dest->m_planeTypes = types;

    // The emitters in the order of their action points, with their cloud and
    // their rank within it.
    if (order.size() >= 2)
        std::stable_sort(order.begin(), order.end(), [](const Entry &a, const Entry &b) { return a.key < b.key; });
    dest->m_emitters.resize(emitters * MDL_EMITTER_BYTES);
    dest->m_emitterCloud.resize(emitters);
    dest->m_emitterRank.resize(emitters);
    // Counts emitters per cloud in sorted order: clouds 0, 1, 0 get ranks 0, 0, 1.
    std::vector<uint32_t> seen(clouds, 0);
    for (size_t i = 0; i < order.size(); ++i) {
        std::memcpy(dest->m_emitters.data() + MDL_EMITTER_BYTES * i, order[i].emitter, MDL_EMITTER_BYTES);
        dest->m_emitterCloud[i] = uint8_t(order[i].cloud);
        dest->m_emitterRank[i] = uint8_t(seen[order[i].cloud]++);
    }
}

// Copies each cloth record whole and changes transforms and material in the copy alone, so the
// source parts stay as they were.
void ComboWriteCloths(ComboTable *t) {
    CModelGeometry *dest = t->dest;
    size_t total = 0;
    for (const ComboSet *set : t->sets)
        total += set->cloths.size();
    dest->m_clothHdrs.clear();
    dest->m_clothHdrs.reserve(total);
    for (const ComboSet *set : t->sets) {
        for (const uint8_t *h : set->cloths) {
            // Taken from the source head, it also holds for the copy: the material index written
            // at byte 8 plays no part in the layout.
            const ClothLayout l = ClothLayoutOf(h);
            uint8_t *copy = dest->m_store.Put(h, l.size);
            for (uint32_t i = 0; i < l.transforms; ++i) {
                uint8_t *at = copy + l.transformsAt + 4 * size_t(i);
                Store32(at, uint32_t(t->remap[Load32(at)].transform));
            }
            for (uint32_t i = 0; i < l.colliders; ++i) {
                uint8_t *at = copy + l.collidersAt + 36 * size_t(i);
                Store32(at, uint32_t(t->remap[Load32(at)].transform));
            }
            Store32(copy + 8, uint32_t(set->mtlIndex));
            dest->m_clothHdrs.push_back(copy);
        }
    }
    ASSERTMSG(dest->m_clothHdrs.size() == total, "clothIndex==count");
    dest->m_clothCount = uint32_t(total);
    // The merge produces no lightning, so the destination's fields for it are reset.
    dest->m_lightningSystemCount = 0;
    dest->m_lightningSystems = dest->m_lightningSources = dest->m_lightningTargets = nullptr;
}

// Frees the buffers still held by the sets, that is, those not adopted by a geoset, and the work
// records of the combine. The destination keeps its data.
void ComboReleaseGeometry(ComboTable *t) {
    for (ComboSet *set : t->sets) {
        MemFree(set->verts);
        set->verts = nullptr;
        for (uint16_t *&tris : set->tris) {
            MemFree(tris);
            tris = nullptr;
        }
        // These lists and tables point into the pools freed below, so they are emptied too and
        // hold no stale records for a later combine.
        set->groupHash.clear();
        set->groupList = set->groupTail = nullptr;
        set->geosetGroups.clear();
        set->clothGroups.clear();
        set->remap.clear();
    }
    t->seamHash.clear();
    t->seamList = t->seamTail = nullptr;
    SparePoolFreeAll(&s_groupPool);
    SparePoolFreeAll(&s_copyPool);
    SparePoolFreeAll(&s_seamVertexPool);
    SparePoolFreeAll(&s_seamGroupPool);
    SparePoolFreeAll(&s_seamCmdPool);
}

}  // namespace MdlCombine
