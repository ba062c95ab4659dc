// The skeleton side of the merge: visibility lists of the merged geometry,
// the action points merged with the parts' emitters, and the skeleton cut
// down to the transforms the merged geometry uses, with its hierarchy
// written as matrix-stack pops for the skeleton and every animation file of
// its lineage.
//
// The skeleton copy's other sections still point into its parent's store:
// only the arrays replaced here are written, into the copy's own store.
// Skeleton data the merge cannot use is logged and fails the whole merge
// before anything of the skeleton is changed.
#include "engine/model/mdlcombine.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"

#include <algorithm>
#include <cstring>

namespace MdlCombine {

namespace {

constexpr uint32_t GEOMETRY_FLAG_BLIT_FILTER = 0x10;
constexpr uint32_t BONE_KEPT_FOR_HIERARCHY = 0x10000000;
constexpr uint32_t BONE_CARRIED_FLAGS = 0xC0000000;
constexpr uint32_t MAX_POPS = MDLEXP_GEOANIMFLAG_POPCOUNTMASK;
constexpr uint32_t MAX_BONE_ACTION_POINTS = MDLEXP_MAX_ANIM_ACTIONPOINTS - 1;
constexpr uint32_t AP_TRANSFORM_WORD = 4;
constexpr uint32_t AP_VIS_WORD = 5;

void Fail(ComboTable *t, const char *why) {
    LogMsgA(2, "Combine: skeleton '%S' refused: %s", MdlPrintableName(t->skel->m_fileName.c_str()).c_str(), why);
    t->failed = true;
}

uint32_t ApWord(const uint8_t *ap, uint32_t word) {
    return MdlRead32(ap + 4 * word);
}

// A transform list with every bone number n replaced by (kept index of
// n - 1) + 1; a dropped or unknown bone becomes 0.
const uint8_t *RenumberList(MdlStore *store, const uint8_t *list, const std::vector<TransformRemap> &remap) {
    const uint32_t n = MdlRead32(list + 12);
    auto *out = store->Put(list, 16 + 4 * uint64_t(n));
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t bone = MdlRead32(out + 16 + 4 * uint64_t(i));
        const uint32_t renumbered =
            bone && bone <= remap.size() && remap[bone - 1].keptIndex >= 0 ? uint32_t(remap[bone - 1].keptIndex) + 1 : 0;
        std::memcpy(out + 16 + 4 * uint64_t(i), &renumbered, 4);
    }
    return out;
}

// The kept bones of `from` with the rewritten records; the track blocks stay
// the file's own.
std::vector<MdlBone> KeptBones(const std::vector<MdlBone> &from, const std::vector<TransformRemap> &remap) {
    std::vector<MdlBone> out;
    for (size_t i = 0; i < remap.size(); ++i) {
        const TransformRemap &r = remap[i];
        if (r.keptIndex < 0)
            continue;
        MdlBone b;
        std::memcpy(b.pivot, r.record, sizeof b.pivot);
        b.flags = r.record[3];
        b.track = from[i].track;
        out.push_back(b);
    }
    return out;
}

}  // namespace

void ComboBuildVisLists(ComboTable *t) {
    const CModelSkeleton *s = t->skel;
    CModelGeometry *d = t->dest;
    const uint32_t tracks = s->m_visTrackCount;
    const bool ownPoints = !(t->flags & GEOMETRY_FLAG_BLIT_FILTER);
    std::vector<uint32_t> &counts = t->visTrackCounts;
    counts.assign(tracks, 0);

    if (ownPoints) {
        for (uint32_t i = 0; i < s->m_actionPointCount; ++i) {
            const uint8_t *ap = s->m_actionPoints + size_t(MDL_ACTION_POINT_BYTES) * i;
            const uint32_t v = ApWord(ap, AP_VIS_WORD);
            if (!ApWord(ap, 0) || !v)
                continue;
            if (v - 1 >= tracks)
                return Fail(t, "an action point on a visibility track the skeleton does not have");
            ++counts[v - 1];
        }
    }
    for (const ComboSet *set : t->sets) {
        if (!set->visByte)
            continue;
        // Gathering keeps visibility bytes within the skeleton's tracks.
        ASSERTMSG(set->visByte <= tracks, "visByte <= m_visTrackCount");
        counts[set->visByte - 1] +=
            (ComboSetHasGeoset(set) ? 1 : 0) + uint32_t(set->cloths.size()) + uint32_t(set->clouds.size());
    }

    uint64_t total = 0;
    for (uint32_t c : counts)
        total += c;
    auto *entries = reinterpret_cast<uint32_t *>(d->m_store.Put(nullptr, 8 * total));
    d->m_visListCount = tracks;
    d->m_visLists.assign(tracks, MdlVisList{});
    std::vector<uint32_t *> at(tracks);
    uint64_t offset = 0;
    for (uint32_t k = 0; k < tracks; ++k) {
        d->m_visLists[k].entries = entries + offset;
        at[k] = entries + offset;
        offset += 2 * uint64_t(counts[k]);
    }
    auto add = [&](uint32_t track, uint32_t kind, uint32_t index) {
        *at[track]++ = kind;
        *at[track]++ = index;
        ++d->m_visLists[track].count;
    };

    if (ownPoints) {
        for (uint32_t i = 0; i < s->m_actionPointCount; ++i) {
            const uint8_t *ap = s->m_actionPoints + size_t(MDL_ACTION_POINT_BYTES) * i;
            const uint32_t v = ApWord(ap, AP_VIS_WORD);
            if (ApWord(ap, 0) && v)
                add(v - 1, MDL_VIS_ACTION_POINT, i);  // renumbered by the action-point merge
        }
    }
    uint32_t geoset = 0, cloth = 0, cloud = 0;
    for (const ComboSet *set : t->sets) {
        const bool hasGeoset = ComboSetHasGeoset(set);
        if (set->visByte) {
            const uint32_t track = set->visByte - 1u;
            if (hasGeoset)
                add(track, MDL_VIS_GEOSET, geoset);
            for (size_t k = 0; k < set->cloths.size(); ++k)
                add(track, MDL_VIS_CLOTH, cloth + uint32_t(k));
            for (size_t k = 0; k < set->clouds.size(); ++k)
                add(track, MDL_VIS_CLOUD, cloud + uint32_t(k));
        }
        geoset += hasGeoset ? 1 : 0;
        cloth += uint32_t(set->cloths.size());
        cloud += uint32_t(set->clouds.size());
    }
    for (uint32_t k = 0; k < tracks; ++k)
        ASSERTMSG(d->m_visLists[k].count == counts[k], "visibility list count");
}

void ComboMergeActionPoints(ComboTable *t) {
    CModelSkeleton *s = t->skel;
    const uint32_t boneCount = uint32_t(t->remap.size());
    struct Entry {
        uint32_t words[6];
        int32_t source;  // -1 - (skeleton index) for the skeleton's own, else the gathering position
    };
    std::vector<Entry> entries;
    if (!(t->flags & GEOMETRY_FLAG_BLIT_FILTER)) {
        for (uint32_t i = 0; i < s->m_actionPointCount; ++i) {
            Entry e;
            std::memcpy(e.words, s->m_actionPoints + size_t(MDL_ACTION_POINT_BYTES) * i, sizeof e.words);
            e.source = -1 - int32_t(i);
            entries.push_back(e);
        }
    }
    uint32_t emitters = 0;
    for (const ComboSet *set : t->sets) {
        for (const uint8_t *rec : set->emitters) {
            Entry e{{0, MdlRead32(rec + 4), MdlRead32(rec + 8), MdlRead32(rec + 12), MdlRead32(rec), 0},
                    int32_t(emitters++)};
            entries.push_back(e);
        }
    }

    for (const Entry &e : entries) {
        const uint32_t tr = e.words[AP_TRANSFORM_WORD];
        if (tr >= boneCount)
            return Fail(t, "an action point on a transform the skeleton does not have");
        TransformRemap &r = t->remap[tr];
        if (r.usage == 0)
            r.usage = 2;
        if (++r.actionPtCount > MAX_BONE_ACTION_POINTS)
            return Fail(t, "more than 30 action points on one transform");
    }
    // Stable: entries on one transform keep the skeleton's order, then the emitters'.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return a.words[AP_TRANSFORM_WORD] < b.words[AP_TRANSFORM_WORD];
    });

    auto *out = s->m_store.Put(nullptr, uint64_t(MDL_ACTION_POINT_BYTES) * entries.size());
    t->emitterActPtMap.assign(emitters, 0);
    std::vector<uint32_t> ownAt(s->m_actionPointCount, 0);
    uint32_t j = 0;
    for (uint32_t k = 0; k < entries.size(); ++k) {
        std::memcpy(out + size_t(MDL_ACTION_POINT_BYTES) * k, entries[k].words, MDL_ACTION_POINT_BYTES);
        if (entries[k].source >= 0) {
            t->emitterActPtMap[uint32_t(entries[k].source)] = k;
            ++j;
        } else {
            ownAt[uint32_t(-1 - entries[k].source)] = k;
        }
    }
    ASSERTMSG(j == emitters, "j==emitterActionPointCount");
    t->mergedActPts = out;
    t->mergedActPtCount = uint32_t(entries.size());

    // Kind-3 entries name the point where the instance will find it: in the
    // merged order, which places emitters between the skeleton's own.
    for (MdlVisList &list : t->dest->m_visLists) {
        auto *e = const_cast<uint32_t *>(list.entries);
        for (uint32_t i = 0; i < list.count; ++i)
            if (e[2 * i] == MDL_VIS_ACTION_POINT)
                e[2 * i + 1] = ownAt[e[2 * i + 1]];
    }
}

void ComboCompactTransforms(ComboTable *t) {
    CModelSkeleton *s = t->skel;
    std::vector<TransformRemap> &remap = t->remap;
    const auto n = uint32_t(remap.size());
    if (s->m_bones.size() < n)
        return Fail(t, "fewer bone records than bones");
    for (const CModelSkeleton *kin : s->m_lineage)
        if (kin && (kin->m_geoAnimCount != n || kin->m_bones.size() < n))
            return Fail(t, "an animation file with another bone count");

    // Every kept transform keeps its parent.
    for (uint32_t i = n; i-- > 0;) {
        TransformRemap &r = remap[i];
        if (!r.usage) {
            r.transform = -1;
            continue;
        }
        const uint32_t parent = s->m_bones[i].flags & MDLEXP_GEOANIMFLAG_POPCOUNTMASK;
        if (parent > n)
            return Fail(t, "a parent beyond the bones");
        if (parent && !remap[parent - 1].usage)
            remap[parent - 1].usage = 2;
    }

    std::vector<uint32_t> stack;  // 1-based bone numbers
    uint32_t kept = 0, palette = 0;
    for (uint32_t i = 0; i < n; ++i) {
        TransformRemap &r = remap[i];
        uint32_t bits = 0;
        switch (r.usage) {
            case 0:
                r.keptIndex = -1;
                r.transform = -1;
                continue;
            case 1:
                r.transform = int32_t(palette++);
                break;
            case 2:
                r.transform = -1;
                bits = BONE_KEPT_FOR_HIERARCHY;
                break;
            default:
                ASSERTMSG(false, "No valid case for switch variable 'BoneFlags'");
        }
        r.keptIndex = int32_t(kept++);
        const MdlBone &b = s->m_bones[i];
        const uint32_t parent = b.flags & MDLEXP_GEOANIMFLAG_POPCOUNTMASK;
        size_t keep = 0;  // stack entries left below this transform
        if (parent) {
            auto it = std::find(stack.rbegin(), stack.rend(), parent);
            if (it == stack.rend())
                return Fail(t, "a parent that is not an ancestor on the stack");
            keep = size_t(stack.rend() - it);
        }
        const size_t pops = stack.size() - keep;
        if (pops > MAX_POPS)
            return Fail(t, "more than 255 pops");
        r.record[3] = (b.flags & BONE_CARRIED_FLAGS) | bits | uint32_t(pops) | (r.actionPtCount << 8);
        stack.resize(keep);
        stack.push_back(i + 1);
        std::memcpy(r.record, b.pivot, sizeof b.pivot);
    }
    if (stack.size() > MDLEXP_CHUNKFLAG_LASTPOPCOUNTMASK)
        return Fail(t, "a hierarchy deeper than 255");

    // Accepted: the skeleton and its lineage take the compacted arrays.
    t->keptCount = kept;
    t->paletteCount = palette;
    s->m_bones = KeptBones(s->m_bones, remap);
    ASSERTMSG(s->m_bones.size() == kept, "animCount==dstAnimCount");
    s->m_geoAnimCount = kept;
    s->m_boneWord = int32_t((uint32_t(s->m_boneWord) & ~MDLEXP_CHUNKFLAG_LASTPOPCOUNTMASK) | uint32_t(stack.size()));
    for (const uint8_t *&list : s->m_transformLists)
        list = RenumberList(&s->m_store, list, remap);
    for (CModelSkeleton *kin : s->m_lineage) {
        if (!kin)
            continue;
        kin->m_bones = KeptBones(kin->m_bones, remap);
        kin->m_geoAnimCount = kept;
        for (const uint8_t *&list : kin->m_transformLists)
            list = RenumberList(&kin->m_store, list, remap);
    }
    s->m_actionPoints = t->mergedActPts;
    s->m_actionPointCount = t->mergedActPtCount;
}

}  // namespace MdlCombine
