/*
 * Loads polygons from a chunk and finds those whose centre is within range of a viewpoint. Import
 * only fills the list; the first query builds a tree over the centres, and later ones reuse it
 * until dirty is set again, so code that changes the list has to set it. The list owns the
 * occluders and the tree nodes merely point at them. Both queries share one walk and differ in
 * what they do with an occluder that is found.
 */
#include "engine/map/occluders/occluders.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/map/mapint.h"
#include "engine/map/services/mschunk.h"

#include <cmath>
#include <cstring>

namespace {

float s_Distance2(const OccluderPoint &a, const OccluderPoint &b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Frees the nodes below this one but not the node itself, since the root is a member of
// COccluders. The occluders they point at are left alone.
void s_FreeChildren(OccluderNode *node) {
    for (OccluderNode *&child : node->child) {
        if (child) {
            s_FreeChildren(child);
            delete child;
            child = nullptr;
        }
    }
}

// The first two occluders to reach a node become its pivots; later ones go down on the side of the
// nearer pivot. With pivots at (0, 0, 0) and (100, 0, 0), a centre at (30, 40, 0) has squared
// distances 2500 and 6500, so it goes to side 0 and that radius becomes 50.
void s_Insert(OccluderNode *node, Occluder *occluder) {
    for (;;) {
        if (!node->planes[0]) {
            ASSERTMSG(!node->planes[1], "m_planes[0]");
            node->planes[0] = occluder;
            return;
        }
        if (!node->planes[1]) {
            node->planes[1] = occluder;
            return;
        }
        const float d0 = s_Distance2(occluder->centre, node->planes[0]->centre);
        const float d1 = s_Distance2(occluder->centre, node->planes[1]->centre);
        // A tie goes to side 1.
        const int side = d0 < d1 ? 0 : 1;
        const float d = side ? d1 : d0;
        if (!node->child[side])
            node->child[side] = new OccluderNode;
        // Widened at each level on the way down, so the radius covers the whole subtree and not
        // just the child's pivots. The walk relies on this to skip subtrees.
        if (node->radius[side] * node->radius[side] < d)
            node->radius[side] = std::sqrt(d);
        node = node->child[side];
    }
}

void s_Rebuild(COccluders *o) {
    o->dirty = 0;
    ++o->rebuilds;
    // The children go first: resetting the root overwrites its child pointers, and the nodes would
    // leak.
    s_FreeChildren(&o->root);
    o->root = OccluderNode{};
    for (uint32_t i = 0; i < o->occluders.Count(); ++i)
        s_Insert(&o->root, o->occluders[i]);
}

// Visits pivot 0, then what lies below it, then pivot 1 and its subtree; the results come out in
// that order.
template <class Visit>
void s_Walk(const OccluderNode *node, const OccluderPoint &at, float range, Visit &visit) {
    for (int i = 0; i < 2; ++i) {
        const Occluder *pivot = node->planes[i];
        if (!pivot)
            continue;
        const float d = s_Distance2(at, pivot->centre);
        if (range * range >= d)
            visit(pivot);
        // Whatever is below lies within radius[i] of the pivot, so past range + radius nothing can
        // be in range. With range 20000 and radius 50, a pivot 20030 away is itself out of range
        // but its subtree is still searched.
        if (node->child[i] && std::sqrt(d) <= range + node->radius[i])
            s_Walk(node->child[i], at, range, visit);
    }
}

template <class Visit>
void s_Query(COccluders *o, const MathVec3 &viewpoint, Visit &visit) {
    ASSERTMSG(o, "occluders");
    if (o->dirty)
        s_Rebuild(o);
    s_Walk(&o->root, OccluderPoint{viewpoint.x, viewpoint.y, viewpoint.z}, OCCLUDERS_RANGE, visit);
}

// Reads a 16-bit count, then for each record a point count byte, a 32-bit id and 12 bytes a point.
// Lengths are checked before the bytes are read. On failure the records already read stay in the
// list for the caller to free.
bool s_Records(COccluders *o, const uint8_t **cursor, const uint8_t *end) {
    if (!MsChunkRead(MAP_STAGE_STRIP, cursor, end, 0, nullptr) || end - *cursor < 2)
        return false;
    const uint16_t count = MsLoad<uint16_t>(*cursor);
    *cursor += 2;
    o->occluders.Reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        if (end - *cursor < 5)
            return false;
        const uint8_t n = **cursor;
        const uint32_t id = MsLoad<uint32_t>(*cursor + 1);
        *cursor += 5;
        if (end - *cursor < 12 * n)
            return false;
        // Allocated only once all its points are known to be there, so no early return can leak
        // it.
        auto *occluder = new Occluder;
        occluder->id = id;
        float sum[3] = {0, 0, 0};
        for (uint32_t k = 0; k < n; ++k, *cursor += 12) {
            const OccluderPoint p{MsLoad<float>(*cursor), MsLoad<float>(*cursor + 4), MsLoad<float>(*cursor + 8)};
            occluder->points.Add(p);
            sum[0] += p.x;
            sum[1] += p.y;
            sum[2] += p.z;
        }
        // A polygon without points sits at the origin: a centre of 0/0 would
        // hide the tree below it from every query.
        occluder->centre = n ? OccluderPoint{sum[0] / n, sum[1] / n, sum[2] / n} : OccluderPoint{0, 0, 0};
        o->occluders.Add(occluder);
    }
    return true;
}

}  // namespace

COccluders *OccludersCreate() {
    return new COccluders;
}

COccluders *OccludersImport(uint32_t bytes, const void *data, const char16_t *) {
    COccluders *o = OccludersCreate();
    const uint8_t *cursor = static_cast<const uint8_t *>(data), *end = cursor + bytes;
    const MapImportContext context{MAP_STAGE_STRIP};
    // The steps share the cursor and must run in this order; the first failure stops the chain,
    // and null data stops it before anything is read.
    if (data && MsReadHeader(&cursor, end, OCCLUDERS_MAGIC, OCCLUDERS_VERSION) && s_Records(o, &cursor, end) && MapImportEnd(&context, &cursor, end))
        return o;
    OccludersDestroy(o);
    return nullptr;
}

void OccludersDestroy(COccluders *occluders) {
    if (!occluders)
        return;
    // Deleted through the list because the tree may not have been built yet.
    for (uint32_t i = 0; i < occluders->occluders.Count(); ++i)
        delete occluders->occluders[i];
    s_FreeChildren(&occluders->root);
    delete occluders;
}

void OccludersQuery(COccluders *occluders, const MathVec3 &viewpoint, TArray<OccluderPoint> *points,
                    uint32_t *count) {
    *count = 0;
    // An occluder without points still raises the count, though it appends nothing.
    auto visit = [&](const Occluder *found) {
        points->AddRange(found->points.Ptr(), found->points.Count());
        ++*count;
    };
    s_Query(occluders, viewpoint, visit);
}

void OccludersQueryQuads(COccluders *occluders, const MathVec3 &viewpoint, TArray<float> *quads, uint32_t *count) {
    *count = 0;
    // Skipped occluders are not counted, so the floats appended are always 12 times the count.
    auto visit = [&](const Occluder *found) {
        if (found->points.Count() < 4)
            return;
        for (uint32_t k = 0; k < 4; ++k) {
            const OccluderPoint &p = found->points[k];
            const float corner[3] = {p.x, p.y, p.z};
            quads->AddRange(corner, 3);
        }
        ++*count;
    };
    s_Query(occluders, viewpoint, visit);
}

void OccludersGetDebugModels(COccluders *occluders, TArray<HGrModel> *models) {
    ASSERTMSG(occluders, "occluders");
    if (!occluders->debugRendering)
        return;
    // Goes through the list and not the tree, so neither range nor dirty matters. Null models are
    // added too.
    for (uint32_t i = 0; i < occluders->occluders.Count(); ++i)
        models->Add(occluders->occluders[i]->debugModel);
}

void OccludersToggleDebug() {
    LogMsgA(0, "Occlusion plane rendering is only enabled for Dev. build versions.");
}
