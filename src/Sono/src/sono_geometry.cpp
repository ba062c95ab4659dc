/*
 * Works out how much of a sound is blocked on the line between two points by polygons grouped into
 * objects. A world octree holds the objects, and each object has its own octree of polygons in
 * local space, so moving or turning an object leaves its polygons alone. Changes to shape or place
 * only store values and link the item into a dirty list; the occlusion query empties those lists
 * before it casts its line. The cast goes from ObjectProc to PolygonProc with one shared record,
 * whose direct and reverb factors shrink at each polygon hit.
 */
#include "Sono/src/sono_geometry.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Sono/src/sono_systemi.h"

namespace {

// A polygon keeps its vertex count in 16 bits.
constexpr int32_t MAX_POLYGON_VERTICES = 0xFFFF;

// Matrices are three rows of four floats with row i starting at 4 * i; the products here read the
// first three of each row.
void Identity(float *m) {
    std::memset(m, 0, 12 * sizeof(float));
    m[0] = m[5] = m[10] = 1;
}

float Dot(const float *a, const float *b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Sub(const float *a, const float *b, float *out) {
    for (int k = 0; k < 3; ++k)
        out[k] = a[k] - b[k];
}

// NaN fails the first comparison and becomes 0.
float Clamp01(float v) {
    return v > 0 ? (v < 1 ? v : 1) : 0;
}

bool Finite(const SonoVector *v) {
    return std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z);
}

// The dirty flag means "already linked": linking an object twice would overwrite its nextDirty and
// corrupt the list.
void MarkObjectDirty(SonoGeometry *g) {
    g->manager->changed = true;
    if (g->dirty)
        return;
    g->dirty = true;
    g->nextDirty = g->manager->dirtyObjects;
    g->manager->dirtyObjects = g;
}

// The object is marked as well, because the query reaches dirty polygons only through the list of
// dirty objects.
void MarkPolygonDirty(SonoGeometry *g, SonoPolygon *p) {
    if (!p->dirty) {
        p->dirty = true;
        p->nextDirty = g->dirtyPolygons;
        g->dirtyPolygons = p;
    }
    MarkObjectDirty(g);
}

// Lowest corner of a cube centred on zero: a maxWorldSize of 100 gives an origin of -100 and, with
// the size of 200 passed beside it, a reach to 100.
void OriginFor(const SonoGeometryManager *m, float *origin) {
    origin[0] = origin[1] = origin[2] = -m->maxWorldSize;
}

// The cast from node to object holds only while node is the first member of SonoGeometry; the same
// goes for SonoPolygon in PolygonProc.
uint32_t ObjectProc(OctreeNode *item, void *user) {
    return GeometryLineTest(reinterpret_cast<SonoGeometry *>(item), static_cast<SonoGeometryLineTest *>(user));
}

uint32_t PolygonProc(OctreeNode *item, void *user) {
    return GeometryPolygonHit(reinterpret_cast<SonoPolygon *>(item), static_cast<SonoGeometryLineTest *>(user)) ? 1
                                                                                                                 : 0;
}

void FinaliseDirtyObjects(SonoGeometryManager *m) {
    while (SonoGeometry *g = m->dirtyObjects) {
        // Unlinked and unflagged before the work, so that a later change can link the object
        // again.
        m->dirtyObjects = g->nextDirty;
        g->nextDirty = nullptr;
        g->dirty = false;
        GeometryFinalise(g);
    }
}

}  // namespace

// Summed in a local array first, so out may be the same array as v.
void Mat3MulVec(const float *m, const float *v, float *out) {
    float r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = m[4 * i] * v[0] + m[4 * i + 1] * v[1] + m[4 * i + 2] * v[2];
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

void Vec3Cross(const float *a, const float *b, float *out) {
    float r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

SonoResult SonoGeometryManagerCreate(float maxWorldSize, SonoGeometryManager **out) {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = nullptr;
    // Written as a negated comparison so that NaN is refused too.
    if (!(maxWorldSize > 0) || !std::isfinite(maxWorldSize))
        return SONO_RESULT_BAD_ARGUMENT;
    auto *m = new (std::nothrow) SonoGeometryManager();
    if (!m)
        return SONO_RESULT_OUT_OF_MEMORY;
    m->maxWorldSize = maxWorldSize;
    float origin[3];
    OriginFor(m, origin);
    OctreeInit(&m->tree, origin, 2 * maxWorldSize);
    *out = m;
    return SONO_RESULT_OK;
}

void SonoGeometryManagerRelease(SonoGeometryManager *m) {
    if (!m)
        return;
    // Each release takes its object out of the list, which is what ends the loop.
    while (!m->objects.empty())
        SonoGeometryRelease(m->objects.back());
    // The pool nodes go after the objects, since releasing an object still works on the tree they
    // were given to.
    for (OctreeNode *n : m->poolBlocks)
        delete n;
    delete m;
}

SonoResult SonoGeometryCreate(SonoGeometryManager *m, int32_t maxPolygons, int32_t maxVertices, SonoGeometry **out) {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = nullptr;
    if (!m || maxPolygons < 1 || maxVertices < 1)
        return SONO_RESULT_BAD_ARGUMENT;
    auto *g = new (std::nothrow) SonoGeometry();
    auto *pool = new (std::nothrow) OctreeNode();
    // Both arrays get their full size now and are not moved later, so pointers to polygons and
    // into the vertex store stay valid until release.
    auto *polygons = new (std::nothrow) SonoPolygon[size_t(maxPolygons)]();
    auto *vertices = new (std::nothrow) float[size_t(maxVertices)][3]();
    // Nothing has been linked yet, so a failure only has to free whichever allocations succeeded.
    if (!g || !pool || !polygons || !vertices) {
        delete g;
        delete pool;
        delete[] polygons;
        delete[] vertices;
        return SONO_RESULT_OUT_OF_MEMORY;
    }
    m->objects.push_back(g);
    // The manager owns this node; releasing the object leaves it in the tree's pool until the
    // manager itself goes.
    m->poolBlocks.push_back(pool);
    OctreeAddPoolNode(&m->tree, pool);
    // The object is not in the world tree yet. It enters at its first finalise, once a polygon,
    // position or rotation has marked it dirty.
    g->manager = m;
    float origin[3];
    OriginFor(m, origin);
    OctreeInit(&g->polygonTree, origin, 2 * m->maxWorldSize);
    g->polygons = polygons;
    g->maxPolygons = maxPolygons;
    g->vertexStore = vertices;
    g->maxVertices = maxVertices;
    Identity(g->rotation);
    Identity(g->inverse);
    *out = g;
    return SONO_RESULT_OK;
}

SonoResult SonoGeometryRelease(SonoGeometry *g) {
    if (!g)
        return SONO_RESULT_BAD_ARGUMENT;
    SonoGeometryManager *m = g->manager;
    m->changed = true;
    OctreeRemove(&m->tree, &g->node);
    // Walks the address of each link, so the head and a later entry are cut out in the same way.
    for (SonoGeometry **p = &m->dirtyObjects; *p; p = &(*p)->nextDirty)
        if (*p == g) {
            *p = g->nextDirty;
            break;
        }
    // The hit list points into this object's polygon array, and the next query writes through
    // those pointers, so they must go before the array is deleted.
    for (size_t i = 0; i < m->hits.size();)
        if (m->hits[i] >= g->polygons && m->hits[i] < g->polygons + g->maxPolygons)
            m->hits.erase(m->hits.begin() + std::ptrdiff_t(i));
        else
            ++i;
    for (size_t i = 0; i < m->objects.size(); ++i)
        if (m->objects[i] == g) {
            m->objects.erase(m->objects.begin() + std::ptrdiff_t(i));
            break;
        }
    delete[] g->polygons;
    delete[] g->vertexStore;
    delete g;
    return SONO_RESULT_OK;
}

SonoResult SonoGeometryAddPolygon(SonoGeometry *g, float direct, float reverb, bool doubleSided, int32_t count,
                                  const SonoVector *vertices, int32_t *outIndex) {
    // Set ahead of the checks, so a refused call leaves -1.
    if (outIndex)
        *outIndex = -1;
    // The room left is found by subtraction, so a large count cannot overflow a sum: with 8 of 10
    // vertices used, a count of 3 exceeds 2 and is refused.
    if (!g || !vertices || count < 1 || count > MAX_POLYGON_VERTICES || g->polygonCount >= g->maxPolygons ||
        count > g->maxVertices - g->vertexCount)
        return SONO_RESULT_BAD_ARGUMENT;
    // All vertices are checked before a polygon slot or vertex space is taken, so a refusal
    // changes nothing in the object.
    for (int32_t i = 0; i < count; ++i)
        if (!Finite(&vertices[i]))
            return SONO_RESULT_BAD_ARGUMENT;
    int32_t index = g->polygonCount++;
    SonoPolygon *p = &g->polygons[index];
    // Takes the next free run of the object's shared vertex store.
    p->vertices = g->vertexStore + g->vertexCount;
    g->vertexCount += count;
    p->vertexCount = uint16_t(count);
    for (int32_t i = 0; i < count; ++i) {
        p->vertices[i][0] = vertices[i].x;
        p->vertices[i][1] = vertices[i].y;
        p->vertices[i][2] = vertices[i].z;
    }
    p->directOcclusion = Clamp01(direct);
    p->reverbOcclusion = Clamp01(reverb);
    p->flags = doubleSided ? SONO_POLYGON_DOUBLE_SIDED : 0;
    // Each polygon brings a pool node of its own, so the tree's pool grows along with its
    // contents.
    OctreeAddPoolNode(&g->polygonTree, &p->pool);
    MarkPolygonDirty(g, p);
    if (outIndex)
        *outIndex = index;
    return SONO_RESULT_OK;
}

SonoResult SonoGeometrySetPolygonVertex(SonoGeometry *g, int32_t polygon, int32_t vertex, const SonoVector *value) {
    if (!g || !value || polygon < 0 || polygon >= g->polygonCount || !Finite(value))
        return SONO_RESULT_BAD_ARGUMENT;
    SonoPolygon *p = &g->polygons[polygon];
    if (vertex < 0 || vertex >= p->vertexCount)
        return SONO_RESULT_BAD_ARGUMENT;
    p->vertices[vertex][0] = value->x;
    p->vertices[vertex][1] = value->y;
    p->vertices[vertex][2] = value->z;
    // Normal, plane and box still describe the old shape until the next finalise.
    MarkPolygonDirty(g, p);
    return SONO_RESULT_OK;
}

SonoResult SonoGeometrySetPolygonAttributes(SonoGeometry *g, int32_t polygon, float direct, float reverb,
                                            bool doubleSided) {
    if (!g || polygon < 0 || polygon >= g->polygonCount)
        return SONO_RESULT_BAD_ARGUMENT;
    SonoPolygon *p = &g->polygons[polygon];
    // No dirty mark is needed: these values are read at the moment of a hit and do not enter the
    // normal, the box or the trees.
    p->directOcclusion = Clamp01(direct);
    p->reverbOcclusion = Clamp01(reverb);
    // Replaces one bit and keeps the others, among them the degenerate mark set by
    // GeometryFinalise.
    p->flags = uint16_t((p->flags & ~SONO_POLYGON_DOUBLE_SIDED) | (doubleSided ? SONO_POLYGON_DOUBLE_SIDED : 0));
    return SONO_RESULT_OK;
}

SonoResult SonoGeometrySetPosition(SonoGeometry *g, const SonoVector *position) {
    if (!g || !position || !Finite(position))
        return SONO_RESULT_BAD_ARGUMENT;
    g->position[0] = position->x;
    g->position[1] = position->y;
    g->position[2] = position->z;
    MarkObjectDirty(g);
    return SONO_RESULT_OK;
}

SonoResult SonoGeometrySetRotation(SonoGeometry *g, const SonoVector *forward, const SonoVector *up) {
    if (!g || !forward || !up || !Finite(forward) || !Finite(up))
        return SONO_RESULT_BAD_ARGUMENT;
    float f[3] = {forward->x, forward->y, forward->z};
    float u[3] = {up->x, up->y, up->z};
    float r[3];
    // Right is up cross forward: up (0,1,0) and forward (0,0,1) give (1,0,0), the unrotated axes.
    Vec3Cross(u, f, r);
    float lf = std::sqrt(Dot(f, f));
    float lr = std::sqrt(Dot(r, r));
    // The length of r is that of f times that of u times the sine of their angle, so this refuses
    // zero vectors and an up nearly parallel to forward before anything is divided.
    if (!(lf > 0) || !(lr > 1e-6f * lf * std::sqrt(Dot(u, u))))
        return SONO_RESULT_BAD_ARGUMENT;
    for (int k = 0; k < 3; ++k) {
        f[k] /= lf;
        r[k] /= lr;
    }
    // Up is rebuilt from the other two, so the caller's up need not be square to forward.
    Vec3Cross(f, r, u);  // unit and square to both
    // Columns: where the local x (right), y (up) and z (forward) axes point.
    const float *cols[3] = {r, u, f};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // The axes are unit length and square to each other, so the inverse is the transpose:
            // r[1] goes to rotation[4] and inverse[1].
            g->rotation[4 * i + j] = cols[j][i];
            g->inverse[4 * j + i] = cols[j][i];
        }
    MarkObjectDirty(g);
    return SONO_RESULT_OK;
}

void GeometryFinalise(SonoGeometry *g) {
    SonoPolygon *list = g->dirtyPolygons;
    g->dirtyPolygons = nullptr;
    while (SonoPolygon *p = list) {
        // The next link is read before it is cleared below.
        list = p->nextDirty;
        p->nextDirty = nullptr;
        p->dirty = false;
        float n[3] = {0, 0, 0};
        // Adds up the cross products of a triangle fan from vertex 0. A unit square in the xy
        // plane, taken anticlockwise, gives (0,0,1) twice, so length 2 and the unit normal
        // (0,0,1). Reversing the vertex order flips the normal and with it the front side.
        for (int k = 1; k + 1 < p->vertexCount; ++k) {
            float a[3], b[3], c[3];
            Sub(p->vertices[k], p->vertices[0], a);
            Sub(p->vertices[k + 1], p->vertices[0], b);
            Vec3Cross(a, b, c);
            for (int j = 0; j < 3; ++j)
                n[j] += c[j];
        }
        float len = std::sqrt(Dot(n, n));
        // The sum is zero for fewer than three vertices or for vertices on one line; such a
        // polygon has no plane and is flagged instead of divided by zero.
        if (len > 0) {
            for (float &v : n)
                v /= len;
            p->flags &= uint16_t(~SONO_POLYGON_DEGENERATE);
        } else {
            p->flags |= SONO_POLYGON_DEGENERATE;
        }
        std::memcpy(p->normal, n, sizeof(n));
        // A point x lies on the plane when its dot product with the normal equals d.
        p->d = Dot(n, p->vertices[0]);
        // Taken out while the box is still the one it was filed under; it goes back below with the
        // new box, unless it is degenerate.
        OctreeRemove(&g->polygonTree, &p->node);
        float *box = p->node.box;
        for (int k = 0; k < 3; ++k)
            box[2 * k] = box[2 * k + 1] = p->vertices[0][k];
        for (int i = 1; i < p->vertexCount; ++i)
            for (int k = 0; k < 3; ++k) {
                if (p->vertices[i][k] < box[2 * k])
                    box[2 * k] = p->vertices[i][k];
                if (p->vertices[i][k] > box[2 * k + 1])
                    box[2 * k + 1] = p->vertices[i][k];
            }
        // A polygon lying flat on an axis plane has a box with no thickness there. Growing every
        // side by a share of the longest one gives it some.
        float grow = 0;
        for (int k = 0; k < 3; ++k)
            grow = std::fmax(grow, box[2 * k + 1] - box[2 * k]);
        grow *= SONO_GEOMETRY_BOX_GROWTH;
        for (int k = 0; k < 3; ++k) {
            box[2 * k] -= grow;
            box[2 * k + 1] += grow;
        }
        if (!(p->flags & SONO_POLYGON_DEGENERATE))
            OctreeInsert(&g->polygonTree, &p->node);
    }
    // Read after all dirty polygons are back in the tree. When only the position or rotation
    // changed, the loop did nothing and the bounds are simply placed anew.
    OctreeBounds(&g->polygonTree, g->localBounds);
    GeometryUpdateWorldBounds(g);
}

void GeometryUpdateWorldBounds(SonoGeometry *g) {
    float c[3], e[3], w[3];
    for (int k = 0; k < 3; ++k) {
        // Centre and half size of the local box, which are turned separately below.
        c[k] = (g->localBounds[2 * k] + g->localBounds[2 * k + 1]) * 0.5f;
        e[k] = (g->localBounds[2 * k + 1] - g->localBounds[2 * k]) * 0.5f;
    }
    Mat3MulVec(g->rotation, c, w);
    const float *m = g->rotation;
    // For half sizes (2,1,0) and a quarter turn about z, the rows (0,-1,0) and (1,0,0) give a
    // reach of 1 on x and 2 on y.
    for (int i = 0; i < 3; ++i) {
        // World extent along axis i sums row i: the rotated box's reach on that axis.
        float ext = std::fabs(m[4 * i]) * e[0] + std::fabs(m[4 * i + 1]) * e[1] + std::fabs(m[4 * i + 2]) * e[2];
        float centre = w[i] + g->position[i];
        g->node.box[2 * i] = centre - ext;
        g->node.box[2 * i + 1] = centre + ext;
    }
    // The first finalise inserts the node; later ones move the one already there.
    if (g->entered) {
        OctreeUpdate(&g->manager->tree, &g->node);
    } else {
        OctreeInsert(&g->manager->tree, &g->node);
        g->entered = true;
    }
}

uint32_t GeometryLineTest(SonoGeometry *g, SonoGeometryLineTest *record) {
    float start[3], end[3];
    // The record is overwritten with local end points for the polygon walk and must be put back,
    // because the world walk uses the same record for the next object.
    std::memcpy(start, record->start, sizeof(start));
    std::memcpy(end, record->end, sizeof(end));
    float d[3];
    // Undoes the placement in reverse order, the move first and then the turn: an unrotated object
    // at x = 10 sees a start at x = 12 as x = 2.
    Sub(start, g->position, d);
    Mat3MulVec(g->inverse, d, record->start);
    Sub(end, g->position, d);
    Mat3MulVec(g->inverse, d, record->end);
    record->object = g;
    uint32_t result = OctreeLineTest(&g->polygonTree, record->start, record->end, PolygonProc, record);
    std::memcpy(record->start, start, sizeof(start));
    std::memcpy(record->end, end, sizeof(end));
    record->object = nullptr;
    return result;
}

// True means go on with the walk, which covers each kind of miss; false comes only from
// SonoGeometryHitPolygon.
bool GeometryPolygonHit(SonoPolygon *p, SonoGeometryLineTest *record) {
    float s1 = Dot(p->normal, record->start) - p->d;
    float s2 = Dot(p->normal, record->end) - p->d;
    // Both ends on one side, or an end touching the plane, is no crossing. Past this test the
    // signs differ, so s1 - s2 below is not zero.
    if ((s1 >= 0 && s2 >= 0) || (s1 <= 0 && s2 <= 0))
        return true;
    // A line from the front, where the normal points, to the back passes through a single-sided
    // polygon; only the opposite direction can hit it.
    if (s1 > 0 && s2 < 0 && !(p->flags & SONO_POLYGON_DOUBLE_SIDED))
        return true;
    // Distances of 3 and -1 put the crossing at 3 / 4 of the way.
    float t = s1 / (s1 - s2);
    float hit[3];
    for (int k = 0; k < 3; ++k)
        hit[k] = record->start[k] + t * (record->end[k] - record->start[k]);
    // Edge cross normal points out of the polygon, so a crossing point beyond any one edge is a
    // miss and one exactly on an edge is a hit. This holds only for convex outlines.
    for (int i = 0; i < p->vertexCount; ++i) {
        const float *a = p->vertices[i];
        const float *b = p->vertices[i + 1 < p->vertexCount ? i + 1 : 0];
        float edge[3], outward[3], rel[3];
        Sub(b, a, edge);
        Vec3Cross(edge, p->normal, outward);
        Sub(hit, a, rel);
        if (Dot(rel, outward) > 0)
            return true;
    }
    return SonoGeometryHitPolygon(p, record);
}

bool SonoGeometryHitPolygon(SonoPolygon *p, SonoGeometryLineTest *query) {
    // Factors are what still gets through: two polygons with an occlusion of 0.5 leave 0.25.
    query->direct *= 1 - p->directOcclusion;
    query->reverb *= 1 - p->reverbOcclusion;
    // The flag keeps a polygon from being listed twice.
    if (query->hits && !p->hit) {
        p->hit = true;
        query->hits->push_back(p);
    }
    // The walk stops only when both factors have fallen below the limit; while either is at or
    // above it, further polygons still count.
    return !(query->direct < SONO_GEOMETRY_STOP_FACTOR && query->reverb < SONO_GEOMETRY_STOP_FACTOR);
}

void SonoGeometryReleaseHit(SonoPolygon *p) {
    p->hit = false;
}

uint32_t SonoGeometryRayCast(SonoGeometryManager *m, OctreeLineProc proc, SonoGeometryLineTest *query,
                             const float from[3], const float to[3]) {
    // The ends go into the record as well as to the tree, because GeometryLineTest reads them from
    // the record.
    std::memcpy(query->start, from, sizeof(query->start));
    std::memcpy(query->end, to, sizeof(query->end));
    return OctreeLineTest(&m->tree, from, to, proc, query);
}

SonoResult SonoGeometryGetOcclusion(SonoGeometryManager *m, const SonoVector *from, const SonoVector *to,
                                    float *direct, float *reverb) {
    // Cleared first, so a call without a manager or a point answers OK with nothing blocked.
    if (direct)
        *direct = 0;
    if (reverb)
        *reverb = 0;
    if (!m || !from || !to)
        return SONO_RESULT_OK;
    // The flags of the last query must be cleared while the list still names the polygons; a flag
    // left set would keep its polygon out of the new list.
    for (SonoPolygon *p : m->hits)
        SonoGeometryReleaseHit(p);
    m->hits.clear();
    // Has to come before the cast, which reads only finalised planes, boxes and trees.
    FinaliseDirtyObjects(m);
    SonoGeometryLineTest query{};
    query.direct = query.reverb = 1;
    query.hits = &m->hits;
    float a[3] = {from->x, from->y, from->z};
    float b[3] = {to->x, to->y, to->z};
    SonoGeometryRayCast(m, ObjectProc, &query, a, b);
    // Turns what gets through into what is blocked: a factor of 0.25 is reported as 0.75.
    if (direct)
        *direct = 1 - query.direct;
    if (reverb)
        *reverb = 1 - query.reverb;
    return SONO_RESULT_OK;
}
