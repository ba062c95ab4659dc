// Ground overlays: textured discs and rectangles laid on the terrain or on a
// walkable prop layer of the current map, each with layers that can pulse,
// zoom and turn. The map's manager keeps them newest first, rebuilds their
// ground patches when they move or the camera changes, and animates and
// gathers their models every frame.
#include "engine/map/mapoverlay.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/map/mapint.h"
#include "engine/map/props/prapi.h"
#include "engine/map/terrain/terrain.h"
#include "engine/model/mdlapi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr float TWO_PI = 2.0f * std::numbers::pi_v<float>;
// Pulse depth, phase and rate, then zoom depth, phase and rate, then the turn in radians per
// second. By default a pulse takes 1 / 0.5 = 2 seconds, a zoom half a second and a full turn 8
// seconds.
constexpr float DEFAULT_PARAMS[MAP_OVERLAY_PARAMS] = {0.5f, 0.0f, 0.5f, 0.1f, 0.0f, 2.0f, 0.785398f};

// Texture flags of a layer: clamped, through its texture transform; the
// alternative also modulates by the model colour.
constexpr uint32_t LAYER_TEXFLAGS = 0x980;
constexpr uint32_t LAYER_TEXFLAGS_ALT = 0x99A;
constexpr uint32_t LAYER_TEXOP = 7;
constexpr uint32_t MATERIAL_FLAGS = 64;
constexpr uint32_t MATERIAL_SORT = 4;
// The patch has positions only: texture coordinates come from the view-space
// position, so each layer transform ends with the view's inverse.
constexpr int32_t COORDS_VIEW_POSITION = -1;

// The model floats half a unit above its patch (up is -z).
constexpr float MODEL_LIFT = -0.5f;

MapOverlay *OverlayGet(HMapOverlay overlay) {
    auto *o = HandleGetObjectT<MapOverlay>(overlay, HANDLE_KEY_MAPOVERLAY);
    ASSERTMSG(o, "overlay");
    return o;
}

uint32_t ColourArgb(const uint8_t colour[4]) {
    uint32_t argb;
    std::memcpy(&argb, colour, 4);
    return argb;
}

// Without a model the colour just waits in the overlay; MapOverlayBuildGeometry hands it to the
// model it creates.
void ApplyColour(MapOverlay *o) {
    if (!o->model)
        return;
    const uint32_t argb = ColourArgb(o->colour);
    GrModelSetSubmodelColor(o->model, 0, &argb);
}

void ReleaseModel(MapOverlay *o) {
    if (o->model) {
        HandleClose(HandleToRec(o->model));
        o->model = nullptr;
    }
}

void ReleaseMaterial(MapOverlay *o) {
    if (o->material) {
        HandleClose(HandleToRec(o->material));
        o->material = nullptr;
    }
}

// A set manager doubles as the mark of being linked, so a second call does nothing. A node without
// prev is the head, which then moves on to next.
void OverlayUnlink(MapOverlay *o) {
    if (!o->manager)
        return;
    if (o->prev)
        o->prev->next = o->next;
    else
        o->manager->head = o->next;
    if (o->next)
        o->next->prev = o->prev;
    o->next = o->prev = nullptr;
    o->manager = nullptr;
}

// The scale maps the diameter to one texture width: r = 50 gives 0.01, and 100 units times 0.01 is
// 1. r must not be 0, as it divides.
void SetCircle(MapOverlay *o, float r) {
    o->flags |= MAP_OVERLAY_CIRCULAR | MAP_OVERLAY_REBUILD;
    o->shape = MapRect{-r, -r, r, r};
    o->radius = r;
    o->texScale[0] = 0.5f / r;
    o->texScale[1] = 0.5f / r;
}

// Keeps half the diagonal as the radius; a 30 by 40 rectangle gives 25. The negative second scale
// flips the texture vertically. Width and height must not be 0, as they divide.
void SetRect(MapOverlay *o, const MapRect &rect) {
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    o->flags = (o->flags & ~MAP_OVERLAY_CIRCULAR) | MAP_OVERLAY_REBUILD;
    o->shape = rect;
    o->radius = 0.5f * std::sqrt(w * w + h * h);
    o->texScale[0] = 1.0f / w;
    o->texScale[1] = -1.0f / h;
}

// Second half of creation, after the shape is set. It needs a current map, because the overlay is
// linked into that map's manager before its handle is made.
HMapOverlay MapOverlaySetLayers(MapOverlay *o, uint32_t layerCount, const HGrTexture *textures, const uint32_t *layerFlags) {
    CMapData *map = MapGetCurrent();
    ASSERTMSG(map, "map");
    ASSERTMSG(layerCount && textures, "layerCount && textures");
    o->scaleFactor = 1.0f;
    std::memset(o->colour, 0xFF, sizeof(o->colour));
    o->layers.resize(layerCount);
    for (uint32_t i = 0; i < layerCount; ++i) {
        MapOverlayLayer &l = o->layers[i];
        // The overlay closes this duplicate itself; the caller's own handle is left alone.
        l.texture = GrTextureDuplicate(textures[i]);
        l.flags = layerFlags ? layerFlags[i] : 0;
        std::copy(DEFAULT_PARAMS, DEFAULT_PARAMS + MAP_OVERLAY_PARAMS, l.params);
    }
    MapOverlayBuildMaterial(o);
    MapOverlayManager *m = &map->overlays;
    o->manager = m;
    o->next = m->head;
    o->prev = nullptr;
    if (m->head)
        m->head->prev = o;
    m->head = o;
    return HandleFromRec<HMapOverlay>(HandleCreate(o, "HMapOverlay", HANDLE_KEY_MAPOVERLAY, nullptr, nullptr));
}

// The patch under the overlay, or null. The prop case keeps the checksum of
// what it built so that an unchanged layer is not rebuilt.
bool BuildPatch(MapOverlay *o, CMapData *map) {
    // The plane chooses the ground: nonzero means a prop's walkable layer, zero the terrain. False
    // tells MapOverlayBuildGeometry to leave the model it has; true makes it release that model
    // and build one from o->geometry.
    const MapPathPoint &p = o->position;
    if (p.plane) {
        uint32_t propIndex = 0, pathLayer = 0;
        if (!MapGetPlaneProp(map, p.plane, &propIndex, &pathLayer))
            return false;
        // The path counts a prop's walkable layers from 0, the model from 1.
        const uint32_t layer = pathLayer + 1;
        HModel model = PropsGetModel(map->props, propIndex);
        if (!model)
            return false;
        float altitude = 0;
        MathVec3 normal;
        MapQueryAltitude(MapPoint{p.x, p.y, p.plane}, o->radius, &altitude, &normal);
        const float point[3] = {p.x, p.y, altitude};
        uint32_t changed = 0;
        const bool built =
            ModelGetCollisionGeoset(model, point, layer, o->radius, &o->geometry, &o->checksum, &changed) != 0;
        HandleClose(HandleToRec(model));
        return built;
    }
    if (!map->terrain)
        return false;
    if (o->flags & MAP_OVERLAY_CIRCULAR) {
        uint32_t changed = 0;
        TerrainGetGeometryCircle(map->terrain, MathCircle{p.x, p.y, o->radius}, &o->geometry, &o->checksum, &changed);
        return o->geometry != nullptr;
    }
    const float s = o->direction[0], c = o->direction[1];
    const MapRect &r = o->shape;
    // Clockwise with y up, as the terrain takes quadrilaterals.
    const float corners[4][2] = {{r.x0, r.y0}, {r.x0, r.y1}, {r.x1, r.y1}, {r.x1, r.y0}};
    MathVec2 quad[4];
    for (int i = 0; i < 4; ++i) {
        const float a = corners[i][0], b = corners[i][1];
        // Turns each corner about the position, then moves it there. With s = 1 and c = 0 a corner
        // (10, 0) ends up 10 units along y from the position.
        quad[i] = MathVec2{p.x + c * a - s * b, p.y + s * a + c * b};
    }
    uint32_t changed = 0;
    TerrainGetGeometryQuad(map->terrain, quad, &o->geometry, &o->checksum, &changed);
    return o->geometry != nullptr;
}

}  // namespace

// Unlinking comes first so that the manager's list does not keep a pointer to a dying overlay.
MapOverlay::~MapOverlay() {
    OverlayUnlink(this);
    ReleaseModel(this);
    if (geometry)
        HandleClose(HandleToRec(geometry));
    ReleaseMaterial(this);
    for (MapOverlayLayer &l : layers)
        if (l.texture)
            HandleClose(HandleToRec(l.texture));
}

// The comparisons are negated so that a NaN depth or rate fails as well.
bool MapOverlayValidateParams(const MapOverlay *o) {
    const MapOverlayLayer *pulse = nullptr;
    for (const MapOverlayLayer &l : o->layers) {
        const float *p = l.params;
        if (l.flags & MAP_OVERLAY_PULSE) {
            if (!(p[0] > 0 && p[0] <= 1) || !(p[2] >= 0))
                return false;
            // Pulsing layers write the alpha of the same submodel, so with different values the
            // last layer would override the others.
            if (pulse && (pulse->params[0] != p[0] || pulse->params[1] != p[1] || pulse->params[2] != p[2]))
                return false;
            pulse = &l;
        }
        if (l.flags & MAP_OVERLAY_ZOOM) {
            // A zoom depth above 1 would turn the divisor in MapOverlayAnimateLayer negative near
            // the peak.
            if (!(p[3] > 0 && p[3] <= 1) || !(p[5] >= 0))
                return false;
        }
    }
    return true;
}

// Overwrites o->material without closing it, so a caller that already has a material must release
// it first.
void MapOverlayBuildMaterial(MapOverlay *o) {
    const uint32_t n = uint32_t(o->layers.size());
    std::vector<HGrTexture> textures(n);
    std::vector<uint32_t> ops(n), flags(n);
    std::vector<int32_t> coords(n, COORDS_VIEW_POSITION), transforms(n);
    for (uint32_t i = 0; i < n; ++i) {
        const MapOverlayLayer &l = o->layers[i];
        textures[i] = l.texture;
        ops[i] = LAYER_TEXOP | (l.flags & MAP_OVERLAY_LAYER_FLAG);
        flags[i] = (l.flags & MAP_OVERLAY_TEXOP_ALT) ? LAYER_TEXFLAGS_ALT : LAYER_TEXFLAGS;
        // Layer i takes texture transform i, the slot MapOverlayAnimateLayer fills for that index.
        transforms[i] = int32_t(i);
    }
    o->material = GrMaterialCreate(n, textures.data(), ops.data(), flags.data(), coords.data(), transforms.data(),
                                   MATERIAL_FLAGS, MATERIAL_SORT);
}

void MapOverlayBuildGeometry(MapOverlay *o, CMapData *map) {
    if (!BuildPatch(o, map))
        return;
    ReleaseModel(o);
    if (!o->geometry || !o->material)
        return;  // the patch went away: nothing left to draw
    HandleRec *geometry = HandleToRec(o->geometry);
    const uint32_t argb = ColourArgb(o->colour);
    o->model = GrModelCreate(1, &geometry, &o->material, nullptr, &argb);
    if (!o->model)
        return;
    const float lift[3] = {0, 0, MODEL_LIFT};
    // The patch is already in map coordinates, so the model's transform is the lift alone. The
    // push, identity and pop keep the current world transform out of it.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, lift);
    GrModelSetTransform(o->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void MapOverlayAnimateLayer(MapOverlay *o, uint32_t index, double clock) {
    const MapOverlayLayer &l = o->layers[index];
    const float *p = l.params;
    const float t = float(clock);
    if (l.flags & MAP_OVERLAY_PULSE) {
        const float k = std::sin((t + p[1]) * p[2] * TWO_PI);
        // k runs from -1 to 1, and alpha from its full value down to (1 - depth) of it. With alpha
        // 255 and depth 0.5 it swings between 255 and 127.5, which lround makes 128.
        const float alpha = float(o->colour[3]) * (1.0f - (k + 1.0f) * p[0] * 0.5f);
        uint8_t colour[4];
        std::memcpy(colour, o->colour, 4);
        colour[3] = uint8_t(std::clamp(std::lround(alpha), 0l, 255l));
        const uint32_t argb = ColourArgb(colour);
        GrModelSetSubmodelColor(o->model, 0, &argb);
    }
    // Without the rotate flag the texture follows the overlay's direction; with it the clock alone
    // sets the angle, while the patch keeps its direction.
    float s = o->direction[0], c = o->direction[1];
    if (l.flags & MAP_OVERLAY_ROTATE) {
        s = std::sin(t * p[6]);
        c = std::cos(t * p[6]);
    }
    float su = o->scaleFactor * o->texScale[0], sv = o->scaleFactor * o->texScale[1];
    if (l.flags & MAP_OVERLAY_ZOOM) {
        const float z = std::sin((p[4] + t) * p[5] * TWO_PI);
        // zoom is 1 at z = -1 and largest at z = 1. Depth 0.1 gives 2 / (2 - 0.2) = 1.11, so the
        // texture shrinks to 0.9 of its size.
        const float zoom = 2.0f / (2.0f - (z + 1.0f) * p[3]);
        su *= zoom;
        sv *= zoom;
    }
    const MapRect &r = o->shape;
    const float scale[3] = {su, sv, 1}, about[3] = {0.5f, 0.5f, 0};
    // The quad's corners are turned by (s, c) about the position; turning the
    // ground point back by the same angle keeps the texture on the quad.
    const float row0[4] = {c, s, 0, 0}, row1[4] = {-s, c, 0, 0}, row2[4] = {0, 0, 1, 0};
    // Minus the position and the shape's middle: at x = 100 a rectangle from 0 to 40 gives -120.
    // For a disc the middle is 0.
    const float centre[3] = {-o->position.x - r.x0 - (r.x1 - r.x0) / 2, -o->position.y - r.y0 - (r.y1 - r.y0) / 2, 0};
    // A point meets these steps in the reverse of the call order: from view back to map, moved to
    // the centre, turned, scaled, then shifted by 0.5 so that the centre shows the middle of the
    // texture.
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE, scale, about);
    GrTransformMultiply(GR_TRANSFORM_TEXTURE, row0, row1, row2);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, centre);
    GrTransformMultiplyInverseView(GR_TRANSFORM_TEXTURE);
    GrModelSetTextureTransform(o->model, index);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

// ---------------------------------------------------------------------------
// The manager.

void MapOverlayManagerInit(MapOverlayManager *manager) {
    *manager = MapOverlayManager{};
}

// Overlays hold a pointer back to the manager and use it when they unlink, so they must be gone
// before it.
void MapOverlayManagerDestroy(MapOverlayManager *manager) {
    ASSERTMSG(!manager->head, "!m_list.Head()");
}

void MapOverlayInvalidateAll(CMapData *map) {
    map->overlays.rebuildAll = true;
}

void MapOverlayRender(CMapData *map, float elapsedSeconds, TArray<HGrModel> *models) {
    MapOverlayManager &m = map->overlays;
    m.clock += elapsedSeconds;
    // With no overlays the clock restarts, so the first one to appear begins its effects near time
    // 0.
    if (!m.head)
        m.clock = 0;
    for (MapOverlay *o = m.head; o; o = o->next) {
        // Skipped before the rebuild test, so a moved overlay keeps its rebuild flag until it is
        // drawn again.
        if ((o->flags & MAP_OVERLAY_HIDDEN) || !o->colour[3])
            continue;
        if ((o->flags & MAP_OVERLAY_REBUILD) || m.rebuildAll) {
            o->flags &= ~MAP_OVERLAY_REBUILD;
            MapOverlayBuildGeometry(o, map);
        }
        if (!o->model)
            continue;
        for (uint32_t i = 0; i < o->layers.size(); ++i)
            MapOverlayAnimateLayer(o, i, m.clock);
        models->Add(o->model);
    }
    m.rebuildAll = false;
}

// ---------------------------------------------------------------------------
// The handle operations.

HMapOverlay MapOverlayCreateRect(const MapRect &rect, uint32_t layerCount, const HGrTexture *textures,
                                 const uint32_t *layerFlags) {
    ASSERTMSG(rect.x0 < rect.x1 && rect.y0 < rect.y1, "!MathRectIsEmpty(rect)");
    MapRect r = rect;
    // Widens thin rectangles to 1 unit on the far side, which keeps the texture scales within 1: 0
    // to 0.2 becomes 0 to 1.
    r.x1 = std::max(r.x1, r.x0 + 1.0f);
    r.y1 = std::max(r.y1, r.y0 + 1.0f);
    ASSERTMSG(r.x0 <= r.x1 && r.y0 <= r.y1, "MathRectIsValid(rect)");
    auto *o = new MapOverlay;
    SetRect(o, r);
    return MapOverlaySetLayers(o, layerCount, textures, layerFlags);
}

HMapOverlay MapOverlayCreateCircle(float radius, uint32_t layerCount, const HGrTexture *textures,
                                   const uint32_t *layerFlags) {
    auto *o = new MapOverlay;
    SetCircle(o, std::max(radius, 1.0f));
    return MapOverlaySetLayers(o, layerCount, textures, layerFlags);
}

HGrTexture MapOverlayGetLayerTexture(HMapOverlay overlay, uint32_t index) {
    MapOverlay *o = OverlayGet(overlay);
    ASSERTMSG(index < o->layers.size(), "index < m_layerArray.Count()");
    return GrTextureDuplicate(o->layers[index].texture);
}

void MapOverlayHide(HMapOverlay overlay) {
    OverlayGet(overlay)->flags |= MAP_OVERLAY_HIDDEN;
}

void MapOverlayShow(HMapOverlay overlay) {
    OverlayGet(overlay)->flags &= ~MAP_OVERLAY_HIDDEN;
}

void MapOverlaySetColor(HMapOverlay overlay, const uint8_t colour[4]) {
    MapOverlay *o = OverlayGet(overlay);
    if (!std::memcmp(o->colour, colour, 4))
        return;
    std::memcpy(o->colour, colour, 4);
    // The patch does not depend on colour, so no rebuild is asked for.
    ApplyColour(o);
}

void MapOverlaySetAlpha(HMapOverlay overlay, uint8_t alpha) {
    MapOverlay *o = OverlayGet(overlay);
    if (o->colour[3] == alpha)
        return;
    o->colour[3] = alpha;
    ApplyColour(o);
}

void MapOverlaySetParams(HMapOverlay overlay, uint32_t count, const MapOverlayParam *params) {
    MapOverlay *o = OverlayGet(overlay);
    for (const MapOverlayParam *ptr = params; ptr != params + count; ++ptr) {
        ASSERTMSG(ptr->layerIndex < o->layers.size(), "ptr->layerIndex < m_layerArray.Count()");
        ASSERTMSG(ptr->param < MAP_OVERLAY_PARAMS, "ptr->param < MAP_OVERLAY_PARAMS");
        // Values are stored before they are validated together, so pulsing layers can be changed
        // one after another in a batch; only the final state must hold.
        o->layers[ptr->layerIndex].params[ptr->param] = ptr->value;
    }
    const bool validated = MapOverlayValidateParams(o);
    ASSERTMSG(validated, "validated");
}

void MapOverlaySetPosition(HMapOverlay overlay, const MapPathPoint &point, float sine, float cosine) {
    MapOverlay *o = OverlayGet(overlay);
    const MapPathPoint &p = o->position;
    // The direction starts as 0, 0, which no real angle has, so the first call with a true sine
    // and cosine gets past this test.
    if (p.x == point.x && p.y == point.y && p.plane == point.plane && o->direction[0] == sine &&
        o->direction[1] == cosine)
        return;
    o->position = point;
    o->direction[0] = sine;
    o->direction[1] = cosine;
    o->flags |= MAP_OVERLAY_REBUILD;
}

void MapOverlaySetScale(HMapOverlay overlay, float scale) {
    MapOverlay *o = OverlayGet(overlay);
    ASSERTMSG(scale <= 1.0f, "scale <= 1.0f");
    // The factor multiplies texture coordinates, so a smaller scale draws a smaller texture: 0.5
    // gives 2, and the patch then spans -0.5 to 1.5 with the texture in its middle half.
    o->scaleFactor = 1.0f / scale;
    o->flags |= MAP_OVERLAY_REBUILD;
}

void MapOverlaySetRect(HMapOverlay overlay, const MapRect &rect) {
    SetRect(OverlayGet(overlay), rect);
}

void MapOverlaySetRadius(HMapOverlay overlay, float radius) {
    SetCircle(OverlayGet(overlay), radius);
}

void MapOverlaySetLayerTexture(HMapOverlay overlay, uint32_t layerIndex, HGrTexture texture) {
    MapOverlay *o = OverlayGet(overlay);
    ASSERTMSG(layerIndex < o->layers.size(), "layerIndex < m_layerArray.Count()");
    MapOverlayLayer &l = o->layers[layerIndex];
    HGrTexture old = l.texture;
    // Duplicated before the old handle is closed, in case both are the same texture and the old
    // one is its last reference.
    l.texture = GrTextureDuplicate(texture);
    if (old)
        HandleClose(HandleToRec(old));
    // MapOverlayBuildMaterial would overwrite the old material's handle, so it is closed first.
    ReleaseMaterial(o);
    MapOverlayBuildMaterial(o);
    if (o->model && o->material)
        GrModelSetMaterial(o->model, o->material);
    o->flags |= MAP_OVERLAY_REBUILD;
}
