// The path debug model: the walls of the ground plane (trapezoid sides and
// the edge pieces no neighbour covers) as upright quads 100 units either
// side of the ground, and each static obstacle as a short column below it.
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhandle.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathint.h"

#include <vector>

namespace {

constexpr float WALL_HALF_HEIGHT = 100.0f;
constexpr float OBSTACLE_DEPTH = 100.0f;
constexpr uint32_t OBSTACLE_RINGS = 16;
// A batch is closed once it holds more indices than this, well within
// 16-bit vertex numbers.
constexpr uint32_t BATCH_INDICES = 60000;
// One solid layer, two-sided.
constexpr uint32_t DEBUG_TEXOP = 7;
constexpr uint32_t DEBUG_MATERIAL_FLAGS = 192;
constexpr uint16_t QUAD_INDICES[6] = {0, 1, 2, 0, 2, 3};

struct Segment {
    MathVec2 p0, p1;
};

bool HasBothPortals(const PathTrapezoid &t) {
    return t.portalLeft != PATH_PORTAL_NONE && t.portalRight != PATH_PORTAL_NONE;
}

// Adds the piece of T's top line between x0 and x1 unless it is empty.
void AddTopPiece(std::vector<Segment> *out, const PathTrapezoid &t, float x0, float x1) {
    // Nothing is left over when both ends share the same x. x0 may be the larger one: the piece
    // then lies past T's end, under a wider neighbour.
    if (x0 != x1)
        out->push_back(Segment{{x0, t.topY}, {x1, t.topY}});
}

// The line between two rows is settled from below: the lower trapezoid compares its top with the
// bottoms above it and adds what is uncovered on either side. The bottom test is skipped when a
// neighbour lies below, or those pieces would come out twice.
void CollectWalls(const PathTrapezoid &t, std::vector<Segment> *out) {
    const MathVec2 tl{t.topXLeft, t.topY}, tr{t.topXRight, t.topY};
    const MathVec2 bl{t.bottomXLeft, t.bottomY}, br{t.bottomXRight, t.bottomY};
    // A side with a portal index is no wall, whether or not the plane behind it is open. Sides of
    // no length are skipped.
    if (t.portalLeft == PATH_PORTAL_NONE && !(tl.x == bl.x && tl.y == bl.y))
        out->push_back(Segment{tl, bl});
    if (t.portalRight == PATH_PORTAL_NONE && !(tr.x == br.x && tr.y == br.y))
        out->push_back(Segment{tr, br});

    if (!t.below[0] && !t.below[1]) {
        if (bl.x != br.x)
            out->push_back(Segment{bl, br});
        else if (HasBothPortals(t))
            out->push_back(Segment{tl, tr});
    }

    const PathTrapezoid *a0 = t.above[0], *a1 = t.above[1];
    if (!a0 && !a1) {
        if (tl.x != tr.x)
            out->push_back(Segment{tl, tr});
        else if (HasBothPortals(t))
            out->push_back(Segment{bl, br});
        return;
    }
    if (a0 && a1) {
        AddTopPiece(out, t, t.topXLeft, a0->bottomXLeft);
        AddTopPiece(out, t, a0->bottomXRight, a1->bottomXLeft);
        if (a1->below[1])
            AddTopPiece(out, t, t.topXRight, a1->below[1]->topXLeft);
        else
            AddTopPiece(out, t, t.topXRight, a1->bottomXRight);
        return;
    }
    // With one neighbour above, the pieces depend on how many trapezoids share its bottom line.
    // Alone under it, T settles both ends: a top from 0 to 100 under a bottom from 20 to 80 gives
    // 0 to 20 and 100 to 80.
    const PathTrapezoid *a = a0 ? a0 : a1;
    if (!a->below[1] || !a->below[0]) {
        AddTopPiece(out, t, t.topXLeft, a->bottomXLeft);
        AddTopPiece(out, t, t.topXRight, a->bottomXRight);
    } else if (a->below[0] == &t) {
        // T is the left of two under A, so its second piece is the gap up to the right one: tops 0
        // to 40 and 60 to 100 give 40 to 60.
        AddTopPiece(out, t, t.topXLeft, a->bottomXLeft);
        AddTopPiece(out, t, t.topXRight, a->below[1]->topXLeft);
    } else {
        // T is the right of the two. The left one has already added the gap, so only the right end
        // remains.
        AddTopPiece(out, t, t.topXRight, a->bottomXRight);
    }
}

float GroundAt(float x, float y) {
    return MapGetAltitude(MapPoint{x, y, 0}, 0);
}

// Quads of the walls in batches of position-only geosets.
void BuildWallGeosets(const std::vector<Segment> &walls, std::vector<HGrGeoset> *geosets) {
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    auto flush = [&] {
        if (indices.empty())
            return;
        geosets->push_back(GrGeosetCreate(uint32_t(vertices.size() / 3), GR_FVF_POSITION, vertices.data(),
                                          uint32_t(indices.size()), indices.data(), 0));
        vertices.clear();
        indices.clear();
    };
    for (const Segment &s : walls) {
        // Each end takes its own ground height, so the quad tilts with the slope but stays
        // straight in between.
        const float a0 = GroundAt(s.p0.x, s.p0.y), a1 = GroundAt(s.p1.x, s.p1.y);
        // Taken before the four corners are appended, as the quad's indices count from here. A
        // full batch closes at 10001 quads: 60006 indices and 40004 vertices, below the 65536 that
        // 16 bits can number.
        const uint16_t base = uint16_t(vertices.size() / 3);
        const float quad[4][3] = {{s.p0.x, s.p0.y, a0 + WALL_HALF_HEIGHT},
                                  {s.p0.x, s.p0.y, a0 - WALL_HALF_HEIGHT},
                                  {s.p1.x, s.p1.y, a1 - WALL_HALF_HEIGHT},
                                  {s.p1.x, s.p1.y, a1 + WALL_HALF_HEIGHT}};
        for (const auto &v : quad)
            vertices.insert(vertices.end(), v, v + 3);
        for (uint16_t i : QUAD_INDICES)
            indices.push_back(uint16_t(base + i));
        if (indices.size() > BATCH_INDICES)
            flush();
    }
    flush();
}

void BuildDebugModel(CPath *path, uint32_t colour) {
    const CPathStaticData *data = path->staticData;
    if (!data->map.Count())
        return;

    TArray<MathVec2> points;
    PathDebugWalls(&data->map[0], &points);
    std::vector<Segment> walls;
    for (uint32_t i = 0; i + 1 < points.Count(); i += 2)
        walls.push_back(Segment{points[i], points[i + 1]});
    std::vector<HGrGeoset> geosets;
    BuildWallGeosets(walls, &geosets);
    for (uint32_t i = 0; i < data->obstacles.circles.Count(); ++i) {
        const PathCircle &c = data->obstacles.circles[i];
        const float a = GroundAt(c.x, c.y);
        geosets.push_back(GrBuildCylinderGeoset(c.x, c.y, c.radius, a - OBSTACLE_DEPTH, a, OBSTACLE_RINGS));
    }

    HGrTexture texture = GrTextureCreateSolid(&colour);
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &DEBUG_TEXOP, nullptr, nullptr, nullptr, DEBUG_MATERIAL_FLAGS, 0);
    HandleCloseSafe(HandleToRec(texture));

    std::vector<HandleRec *> geometry;
    // A geoset that could not be made is null and is left out. The materials are therefore counted
    // by geometry and not by geosets, which keeps one for each entry.
    for (HGrGeoset g : geosets) {
        if (g)
            geometry.push_back(HandleToRec(g));
    }
    if (!geometry.empty() && material) {
        std::vector<HGrMaterial> materials(geometry.size(), material);
        path->debugModel = GrModelCreate(uint32_t(geometry.size()), geometry.data(), materials.data(), nullptr, nullptr);
        if (path->debugModel) {
            // The vertices are already in map coordinates, so the model gets its transform under
            // an identity world matrix. The push and pop give the caller's matrix back.
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformSetIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(path->debugModel, 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
        }
    }
    // The model holds its own references.
    for (HGrGeoset g : geosets)
        HandleCloseSafe(HandleToRec(g));
    HandleCloseSafe(HandleToRec(material));
}

}  // namespace

// Appends two points for each wall piece and does not clear the list first. A piece may run in
// either direction.
void PathDebugWalls(const PathMap *map, TArray<MathVec2> *points) {
    std::vector<Segment> walls;
    for (uint32_t i = 0; i < map->trapezoidCount; ++i)
        CollectWalls(map->trapezoids[i], &walls);
    for (const Segment &w : walls) {
        points->Add(w.p0);
        points->Add(w.p1);
    }
}

// The first call builds the model and the next one frees it. The colour counts only when building,
// so changing it takes two calls. The pointer is cleared so that PathAddDebugModel cannot hand out
// a closed model.
void PathToggleDebugModel(CPath *path, uint32_t colour) {
    ASSERTMSG(path, "path");
    if (path->debugModel) {
        HandleCloseSafe(HandleToRec(path->debugModel));
        path->debugModel = nullptr;
        return;
    }
    BuildDebugModel(path, colour);
}

// Adds nothing while the model is switched off. The path still owns the model, and the next toggle
// closes it.
void PathAddDebugModel(CPath *path, TArray<HGrModel> *models) {
    ASSERTMSG(path, "path");
    ASSERTMSG(models, "models");
    if (path->debugModel)
        models->Add(path->debugModel);
}
