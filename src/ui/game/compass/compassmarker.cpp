/*
 * Draws the map markers on the compass dial and finds the marker nearest to a point. Entries are
 * indexed by marker id; AddMarker decides whether a marker shows and gives it a lasting cell in a
 * shared texture page. Update looks up the live marker positions, rebuilds the quads of every page
 * and stores each marker's dial point, and Paint then submits the page models. FindAt picks by
 * those stored points and so depends on an earlier Update, while FindNearWorldPoint works from the
 * live positions. Visibility is kept in the entry and tested against mapRect; Refresh brings it up
 * to date.
 */
#include "ui/game/compass/compassmarker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/rtl/rtlfile.h"
#include "char/cli/charclimarker.h"
#include "const/programmer/constcolor.h"
#include "engine/frame/frcontent.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/map/mapapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/compass/compass.h"
#include "ui/game/map/mappos.h"

namespace {

// Marks a marker that has no dial point yet: its squared distance comes out infinite, so FindAt
// cannot choose it.
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr uint32_t FVF_PAGE = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1);
constexpr uint32_t PAGE_TEXELS = 128;
// 128 / 32 gives four cells a side, 16 to a page.
constexpr uint32_t CELL_TEXELS = 32;
constexpr uint32_t TEXTURE_FLAGS = 112;
constexpr uint32_t OP_PAGE = 7;
constexpr uint32_t ARG_PAGE = 482;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t SORT_PAGE = 11;
constexpr uint32_t RENDER_CATEGORY = 6;
constexpr uint32_t LAYER_MARKERS = 9;
constexpr float ALPHA_RIM = 191.0f;
constexpr float ALPHA_INSIDE = 158.1f;
// 158.1 + 33.15 = 191.25, so the ramp across the band ends at 191 and meets ALPHA_RIM without a
// step.
constexpr float ALPHA_BAND = 33.149994f;
constexpr float HALF_SIZE = 16.0f / 256.0f;  // of the dial side

// The tests run from the rim inwards, each relying on those before it. Halfway through the rim
// band the result is floor(0.5 * 33.15 + 158.1) = 174; at half of COMPASS_MARKER_FADE_OUT it is
// floor(79.05) = 79, falling to 0 at the centre.
uint32_t Alpha(float g, bool hovered) {
    if (hovered)
        return 255;
    if (g > COMPASS_DIAL_RIM)
        return uint32_t(ALPHA_RIM);
    if (g > COMPASS_MARKER_RIM_BAND)
        return uint32_t(std::floor((g - COMPASS_MARKER_RIM_BAND) / (COMPASS_DIAL_RIM - COMPASS_MARKER_RIM_BAND) *
                                       ALPHA_BAND +
                                   ALPHA_INSIDE));
    if (g < COMPASS_MARKER_FADE_OUT)
        return uint32_t(std::floor(g * ALPHA_INSIDE / COMPASS_MARKER_FADE_OUT));
    return 158;
}

}  // namespace

// The result is in map units. Observers, and missions that show their own picture on the map, get
// the whole map; others get the mission's rect, which stays zero when the mission id is out of
// range.
ConstRect CompassMarkerGetMapRect() {
    const uint32_t mission = MissionCliGetMissionId();
    const bool onMap = MissionCliGetMap() != 0;
    bool whole = MissionCliIsObserver();
    ConstRect own{};
    if (mission < MISSIONS) {
        const ConstMission &m = ConstMissionGetClientData(mission);
        whole = whole || (m.overlayFileId && (m.flags & MAP_MISSION_FLAG_OWN_PICTURE) && onMap);
        own = onMap ? m.mapRectAlt : m.mapRect;
    }
    if (whole) {
        MapRect r{};
        if (MapIsLoaded())
            MapGetRect(&r);
        // Only the size is taken from the world rect: the origin becomes 0, 0 and the sides are
        // rounded down to whole map units.
        return {0, 0, int32_t(std::floor((r.x1 - r.x0) / MAP_WORLD_UNITS_PER_MAP_UNIT)),
                int32_t(std::floor((r.y1 - r.y0) / MAP_WORLD_UNITS_PER_MAP_UNIT))};
    }
    return own;
}

// The compass flag is required first, so the always flag cannot show a marker that lacks it.
// Otherwise the marker's block must have been explored, except in instance mode.
bool CompassMarkerIsVisible(const CharMarker &marker, const ConstRect &mapRect) {
    if (!(marker.markerValue6 & COMPASS_MARKER_FLAG_COMPASS))
        return false;
    if ((marker.markerValue6 & COMPASS_MARKER_FLAG_ALWAYS) || MapIsInstanceMode())
        return true;
    // With no map loaded, the rect's top left corner is the point tested.
    MathVec2 p = {float(mapRect.left), float(mapRect.top)};
    if (MapIsLoaded())
        MapWorldToMap(&p, mapRect, {marker.markerPos.x, marker.markerPos.y});
    return MapIsBlockExplored(p);
}

CCompassMarkers::CCompassMarkers(const float dialRect[4]) {
    SetRect(dialRect);
    // Must be set before the loop, as AddMarker tests visibility against it.
    mapRect = CompassMarkerGetMapRect();
    uint32_t index = 0;
    CharMarker marker;
    while (CharCliMarkerEnum(&index, &marker))
        AddMarker(marker);
}

CCompassMarkers::~CCompassMarkers() {
    for (uint32_t i = 0; i < pages.Count(); ++i) {
        Page *page = pages[i];
        // Any of the three handles can be null, since AddMarker keeps a page whose creation
        // failed.
        HandleCloseSafe(HandleToRec(page->model));
        HandleCloseSafe(HandleToRec(page->dynaset));
        if (page->texture)
            GrTextureClose(page->texture);
        page->vertices.Free();
        delete page;
    }
    pages.Free();
    entries.Free();
}

void CCompassMarkers::SetRect(const float dialRect[4]) {
    std::copy(dialRect, dialRect + 4, rect);
}

void CCompassMarkers::Paint(uint32_t frame) {
    for (uint32_t i = 0; i < pages.Count(); ++i)
        if (pages[i]->model)
            FrameContentAddModels(frame, 1, &pages[i]->model, LAYER_MARKERS);
}

// Updates visibility alone. This is enough to reveal a marker once its block is explored, because
// AddMarker has already given it a cell and picture. Markers that can't be looked up keep their
// old value, and the other methods skip them by the same lookup.
void CCompassMarkers::Refresh() {
    for (uint32_t i = 0; i < entries.Count(); ++i) {
        CharMarker marker;
        if (entries[i].markerId && CharCliMarkerGet(entries[i].markerId, &marker))
            entries[i].visible = CompassMarkerIsVisible(marker, mapRect);
    }
}

// A change takes the same path as a new marker; the entry keeps its cell, and the picture is
// copied over the old one.
void CCompassMarkers::OnMarkerChanged(uint32_t markerId) {
    CharMarker marker;
    if (markerId && CharCliMarkerGet(markerId, &marker))
        AddMarker(marker);
}

void CCompassMarkers::AddMarker(const CharMarker &marker) {
    const uint32_t id = marker.markerId;
    if (!id)
        return;
    // The id is the index: id 5 in an empty table makes six entries. The ones in between get
    // markerId 0, which every loop here takes as unused.
    if (entries.Count() <= id) {
        const uint32_t old = entries.Count();
        entries.SetCount(id + 1);
        for (uint32_t i = old; i < entries.Count(); ++i)
            entries[i] = {0, 0, NO_SLOT, INF, INF};
    }
    Entry &entry = entries[id];
    if (!entry.markerId)
        entry = {id, 0, NO_SLOT, INF, INF};
    entry.visible = CompassMarkerIsVisible(marker, mapRect);
    // Only markers without the compass flag stop here. One that is merely unexplored goes on to
    // get its cell and picture, so that it can appear later without another add.
    if (!entry.visible && !(marker.markerValue6 & COMPASS_MARKER_FLAG_COMPASS))
        return;
    if (entry.slot == NO_SLOT) {
        // Slots are handed out in rising order and kept for the life of the entry, so at most one
        // new page is needed at a time.
        entry.slot = nextSlot++;
        if (entry.slot / COMPASS_MARKER_PAGE_SLOTS >= pages.Count()) {
            auto *page = new Page;
            page->texture = GrTextureCreateEmpty(0, {PAGE_TEXELS, PAGE_TEXELS}, 0, TEXTURE_FLAGS);
            page->dynaset = GrDynasetCreate(FVF_PAGE, 0);
            const uint32_t op = OP_PAGE, arg = ARG_PAGE;
            HGrMaterial material =
                page->texture ? GrMaterialCreate(1, &page->texture, &op, &arg, nullptr, nullptr, MATERIAL_FLAGS,
                                                 SORT_PAGE)
                              : nullptr;
            if (material && page->dynaset) {
                HandleRec *geometry = HandleToRec(page->dynaset);
                page->model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
            }
            if (material)
                GrMaterialClose(material);
            if (page->model) {
                GrModelSetCategory(page->model, RENDER_CATEGORY);
                // The vertices are already in dial coordinates, so the model gets an identity
                // transform; the push and pop leave the caller's world transform as it was.
                GrTransformPush(GR_TRANSFORM_WORLD);
                GrTransformSetIdentity(GR_TRANSFORM_WORLD);
                GrModelSetTransform(page->model, 0);
                GrTransformPop(GR_TRANSFORM_WORLD, 1);
            }
            // Added even if its texture or model could not be made: slots index this list, so it
            // must grow in step with them.
            pages.Add(page);
        }
    }
    // Every add copies the picture again: a refreshed marker shows its current one.
    if (!marker.markerValue7)
        return;
    char16_t path[3];
    BuildArchiveFilePath(marker.markerValue7, path);
    HGrTexture picture = GrTextureCreateFromFile(path, TEXTURE_FLAGS);
    if (!picture)
        return;
    // The tint goes on the loaded picture before the copy, because the page also holds other
    // markers' cells.
    if (marker.markerValue5) {
        const ConstTeamColorInfo &c = ConstColorGetTeamColorInfo(marker.markerValue5);
        GrTextureAdjust(picture, c.shift[0], c.shift[1], c.shift[2], c.shift[3], c.shift[4]);
    }
    const uint32_t cell = entry.slot % COMPASS_MARKER_PAGE_SLOTS;
    // Cell 6 is column 2, row 1, so its picture lands at texel (64, 32).
    if (HGrTexture t = pages[entry.slot / COMPASS_MARKER_PAGE_SLOTS]->texture)
        GrTextureCopy(t, {cell % 4 * CELL_TEXELS, cell / 4 % 4 * CELL_TEXELS}, picture, 0);
    GrTextureClose(picture);
}

void CCompassMarkers::Update(const float c[2], const float rotation[2]) {
    centre[0] = c[0];
    centre[1] = c[1];
    const float d = std::min(rect[2] - rect[0], rect[3] - rect[1]);
    const float h = d * HALF_SIZE;
    constexpr float CELL = float(CELL_TEXELS) / float(PAGE_TEXELS);
    for (uint32_t id = 0; id < entries.Count(); ++id) {
        Entry &e = entries[id];
        CharMarker marker;
        if (!e.markerId || !e.visible || e.slot == NO_SLOT || !CharCliMarkerGet(e.markerId, &marker))
            continue;
        const float world[2] = {marker.markerPos.x, marker.markerPos.y};
        float o[2], r[2], at[2];
        CompassWorldToOffset(c, world, o);
        const float g = CompassPinOffset(o, COMPASS_DIAL_RIM);
        if (!std::isfinite(g))
            continue;
        const uint32_t argb = Alpha(g, e.markerId == hovered) << 24 | 0xFFFFFF;
        CompassRotateOffset(rotation, o, r);
        // Offsets are fractions of the dial side measured from its centre, hence the 0.5. With d =
        // 128 and rect[1] = 14, a vertical offset of 0 gives y = 78.
        at[0] = (r[0] + 0.5f) * d;
        at[1] = (r[1] + 0.5f) * d + rect[1];
        e.x = at[0];
        e.y = at[1];
        const uint32_t cell = e.slot % COMPASS_MARKER_PAGE_SLOTS;
        const float u0 = float(cell % 4) * CELL, v0 = float(cell / 4 % 4) * CELL;
        TArray<Vertex> &v = pages[e.slot / COMPASS_MARKER_PAGE_SLOTS]->vertices;
        // y grows upwards, so the upper corners take v0, the top row of the picture. The order of
        // the four corners must match the index pattern below.
        v.Add({at[0] - h, at[1] + h, 0, argb, u0, v0});
        v.Add({at[0] + h, at[1] + h, 0, argb, u0 + CELL, v0});
        v.Add({at[0] - h, at[1] - h, 0, argb, u0, v0 + CELL});
        v.Add({at[0] + h, at[1] - h, 0, argb, u0 + CELL, v0 + CELL});
    }
    const float lo[3] = {0, 0, 0}, hi[3] = {256, 256, 256};
    // Pages without quads are written too, with a count of zero, so that markers hidden since the
    // last pass do not linger.
    for (uint32_t i = 0; i < pages.Count(); ++i) {
        Page *page = pages[i];
        const uint32_t n = page->vertices.Count();
        if (page->dynaset) {
            if (void *out = GrDynasetLockVertices(page->dynaset, n); out && n)
                std::copy(page->vertices.Ptr(), page->vertices.Ptr() + n, static_cast<Vertex *>(out));
            GrDynasetUnlockVertices(page->dynaset, lo, hi);
            // Each quad's four vertices become two triangles sharing an edge: 8 vertices need 12
            // indices.
            uint16_t *index = GrDynasetLockIndices(page->dynaset, n / 4 * 6);
            for (uint32_t k = 0; index && k < n / 4; ++k) {
                const uint16_t b = uint16_t(4 * k);
                const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1),
                                          uint16_t(b + 3)};
                std::copy(quad, quad + 6, index + 6 * k);
            }
            GrDynasetUnlockIndices(page->dynaset);
        }
        // Cleared even when there is no dynaset, or the quads would pile up from one Update to the
        // next.
        page->vertices.Clear();
    }
}

uint32_t CCompassMarkers::FindAt(const float point[2], float outPoint[2]) const {
    const float height = rect[3] - rect[1];
    // Written as a negation so that a NaN height is turned away along with zero and negative ones,
    // before the division below.
    if (!(height > 0))
        return 0;
    float best = COMPASS_MARKER_PICK_SQ;
    uint32_t found = 0;
    for (uint32_t id = 0; id < entries.Count(); ++id) {
        const Entry &e = entries[id];
        CharMarker marker;
        if (!e.markerId || !e.visible || !CharCliMarkerGet(e.markerId, &marker))
            continue;
        const float dx = point[0] - e.x, dy = point[1] - e.y;
        // Dividing by the squared height makes the pick radius scale with the dial. The comparison
        // is strict, so of two equally near markers the lower id wins, and outPoint is left alone
        // when nothing is found.
        const float q = (dx * dx + dy * dy) / (height * height);
        if (q < best) {
            best = q;
            found = e.markerId;
            if (outPoint) {
                outPoint[0] = e.x;
                outPoint[1] = e.y;
            }
        }
    }
    return found;
}

uint32_t CCompassMarkers::FindNearWorldPoint(const float world[2]) const {
    float best = COMPASS_MARKER_PICK_SQ;
    uint32_t found = 0;
    for (uint32_t id = 0; id < entries.Count(); ++id) {
        const Entry &e = entries[id];
        CharMarker marker;
        if (!e.markerId || !e.visible || !CharCliMarkerGet(e.markerId, &marker))
            continue;
        const float p[2] = {marker.markerPos.x, marker.markerPos.y};
        float o[2];
        CompassWorldToOffset(world, p, o);
        const float q = o[0] * o[0] + o[1] * o[1];
        // Unlike in FindAt, a marker exactly at the limit counts, and of two equally near ones the
        // higher id wins.
        if (q <= best) {
            best = q;
            found = e.markerId;
        }
    }
    return found;
}
