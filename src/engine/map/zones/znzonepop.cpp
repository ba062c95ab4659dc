// Filling a zone-map cell with props from the zones over it. Every draw comes
// from a generator seeded by the cell, the level and the zone, so a cell
// dropped and rebuilt as the viewer moves gets the same props again.
#include "engine/map/zones/znint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// 16 × 16 values in [0, 0.989], rows by y. The first two rows are the known
// ones; the rest were drawn once with CRandom(7306) scaled by 0.989 and cut
// to four places, and are kept as data so the ground cover never changes.
constexpr float s_noise[16][16] = {
    {0.0607f, 0.5044f, 0.0287f, 0.6449f, 0.9366f, 0.6452f, 0.6232f, 0.2550f, 0.4150f, 0.0197f, 0.2829f, 0.0151f,
     0.8296f, 0.4967f, 0.9001f, 0.3855f},
    {0.8260f, 0.8870f, 0.5059f, 0.0007f, 0.9588f, 0.4669f, 0.3176f, 0.8010f, 0.1507f, 0.7345f, 0.3134f, 0.9681f,
     0.4908f, 0.9051f, 0.4209f, 0.2831f},
    {0.1624f, 0.2443f, 0.4768f, 0.1107f, 0.8746f, 0.8638f, 0.4088f, 0.8399f, 0.7837f, 0.1008f, 0.2334f, 0.2065f, 0.7616f, 0.6863f, 0.5525f, 0.5656f},
    {0.6797f, 0.0867f, 0.6951f, 0.0619f, 0.6226f, 0.7193f, 0.7220f, 0.7998f, 0.6027f, 0.9503f, 0.3883f, 0.5345f, 0.0076f, 0.0461f, 0.1618f, 0.5765f},
    {0.0987f, 0.2033f, 0.2697f, 0.8993f, 0.9460f, 0.0173f, 0.7863f, 0.4658f, 0.3740f, 0.5615f, 0.3695f, 0.5438f, 0.4621f, 0.6386f, 0.5958f, 0.2345f},
    {0.1381f, 0.5882f, 0.1736f, 0.4418f, 0.2615f, 0.9320f, 0.3096f, 0.0638f, 0.0920f, 0.6638f, 0.0783f, 0.1959f, 0.0333f, 0.3050f, 0.0487f, 0.1084f},
    {0.3928f, 0.8412f, 0.8867f, 0.4350f, 0.6329f, 0.6592f, 0.4197f, 0.0995f, 0.1495f, 0.9378f, 0.2297f, 0.6989f, 0.8932f, 0.5357f, 0.4912f, 0.5748f},
    {0.7159f, 0.6157f, 0.9036f, 0.3691f, 0.2628f, 0.6090f, 0.5671f, 0.0268f, 0.3754f, 0.0856f, 0.0836f, 0.5988f, 0.3756f, 0.7911f, 0.0795f, 0.0806f},
    {0.3595f, 0.9007f, 0.6330f, 0.8198f, 0.3219f, 0.7135f, 0.0570f, 0.8978f, 0.2495f, 0.8642f, 0.0957f, 0.0551f, 0.6584f, 0.3668f, 0.3005f, 0.6329f},
    {0.0399f, 0.6766f, 0.7884f, 0.4252f, 0.9766f, 0.1509f, 0.8601f, 0.1780f, 0.0877f, 0.5575f, 0.1280f, 0.6370f, 0.6575f, 0.8794f, 0.9000f, 0.1567f},
    {0.3474f, 0.3974f, 0.1881f, 0.6445f, 0.0040f, 0.0381f, 0.0457f, 0.7723f, 0.0838f, 0.5896f, 0.0129f, 0.3050f, 0.2003f, 0.7758f, 0.3896f, 0.8493f},
    {0.8226f, 0.6560f, 0.9786f, 0.8752f, 0.1713f, 0.3480f, 0.3765f, 0.2787f, 0.2954f, 0.8390f, 0.2832f, 0.7208f, 0.8101f, 0.4733f, 0.3001f, 0.1655f},
    {0.8454f, 0.9187f, 0.4014f, 0.2424f, 0.6790f, 0.1691f, 0.1068f, 0.2789f, 0.0770f, 0.8017f, 0.9364f, 0.4512f, 0.7991f, 0.9326f, 0.0318f, 0.5496f},
    {0.8045f, 0.6251f, 0.1542f, 0.2559f, 0.0486f, 0.2947f, 0.3387f, 0.7278f, 0.6848f, 0.4560f, 0.5331f, 0.1801f, 0.7454f, 0.9637f, 0.7421f, 0.5409f},
    {0.5717f, 0.6855f, 0.2200f, 0.7133f, 0.2401f, 0.1587f, 0.8624f, 0.0479f, 0.5953f, 0.4214f, 0.8233f, 0.1949f, 0.9866f, 0.7423f, 0.9073f, 0.3153f},
    {0.9235f, 0.7758f, 0.6921f, 0.8855f, 0.4319f, 0.8089f, 0.9522f, 0.9827f, 0.4443f, 0.1355f, 0.3424f, 0.1458f, 0.7349f, 0.2609f, 0.1986f, 0.8904f},
};

constexpr float ZONE_TWO_PI = 6.2831855f;

// The level starts at bit 56, x at bit 28 and y at bit 0, so level 1, x 2, y 3 gives
// 0x0100000020000003. The casts to 32 bits keep a negative coordinate from spreading its sign over
// the upper bits.
uint64_t ChunkKey(uint32_t level, int32_t x, int32_t y) {
    return (uint64_t(level) << 56) ^ (uint64_t(uint32_t(x)) << 28) ^ uint64_t(uint32_t(y));
}

// The table approximation, as the orientation has always used; zero stays zero.
MathVec3 Normalised(const MathVec3 &v) {
    MathVec3 out = v;
    if (v.x != 0.0f || v.y != 0.0f || v.z != 0.0f)
        MathNormalize3Fast(&out, v);
    return out;
}

bool IsZero(const MathVec3 &v) {
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// Discs that just touch do not conflict: clearance 30 and radius 20 at distance 50 compare 2500
// with 2500 and pass. A prop without an entry counts as a bare point.
bool PropConflicts(const ZoneProp &prop, const MathVec2 &p, float r) {
    float dx = prop.position.x - p.x, dy = prop.position.y - p.y;
    float reach = (prop.entry ? prop.entry->clearance : 0.0f) + r;
    return dx * dx + dy * dy < reach * reach;
}

// Entries the population cannot place from: no models, more than a prop's
// model index holds, or a pattern it does not know. Logged once per definition.
bool LayerUsable(ZoneList *list, const ZoneLayer &layer) {
    const ZoneDefEntry *e = layer.entry;
    if (e->modelCount && e->modelCount <= 256 && e->pattern <= 4)
        return true;
    const ZoneDef *def = layer.zone->def;
    // The search is by definition, not by entry, so a definition with several bad entries reports
    // only the first one met.
    for (uint32_t i = 0; i < list->m_badDefsLogged.Count(); ++i)
        if (list->m_badDefsLogged[i] == def)
            return false;
    list->m_badDefsLogged.Add(def);
    LogMsg(2, u"Zones: definition #%u has an entry of %u models with pattern %u, skipped", def ? def->id : 0,
           e->modelCount, e->pattern);
    return false;
}

// Fills one prop and then either asks the host for a live model or, while collecting, appends a
// placement. It draws from the same generator as ZonePopulateLayers, so adding, dropping or
// reordering a draw here moves the props that follow in the layer.
void ZonePlaceProp(ZoneList *list, ZoneProp *prop, bool alreadyCollected, const MathVec2 &p, MathVec3 n,
               const ZoneLayer &layer, uint32_t i, bool lit) {
    const ZonePopHost *host = list->m_host;
    const ZoneDefEntry *e = layer.entry;
    uint32_t flags = e->flags[i];
    float z = (flags & ZONE_MODEL_AT_REF_HEIGHT) ? layer.zone->refHeight : host->altitude(host->ctx, p.x, p.y);
    std::memset(prop, 0, sizeof *prop);  // padding too: cells compare byte for byte
    prop->position = {p.x, p.y, z};
    prop->occlusionTimer = 1.5f;
    prop->opacity = 1.0f;
    prop->level = uint8_t(e->level);
    prop->modelIndex = uint8_t(i);
    prop->entry = e;
    prop->animStamp = -1;
    // ZoneTerrainTest fills the normal only for gentle or steep models. A zero z here means it was
    // probably not fetched yet, so the host is asked now if the orientation needs it.
    if (n.z == 0.0f && (flags & (ZONE_MODEL_FOLLOW_NORMAL | ZONE_MODEL_STEEP | ZONE_MODEL_HALF_NORMAL)))
        n = host->normal(host->ctx, p.x, p.y);
    // Drawn even for steep models, whose facing may ignore it, so the flags do not alter the
    // sequence at this step.
    float heading = list->m_random.GetFloat() * ZONE_TWO_PI;
    ZoneOrientProp(n, flags, heading, &prop->forward, &prop->up);
    // Level 0 props carry only a texture index. They leave before the scale draw and never reach
    // createModel or the placements.
    if (e->level == 0) {
        const ZoneTexName *tex = list->m_models ? ZoneModelsFindTexture(list->m_models, e->names[i]) : nullptr;
        prop->texture = tex ? tex->index : 0;  // a name not in the stored list gets no sprite
        return;
    }
    float scale = 1.0f;
    if (e->scale != 0.0f) {
        float t = list->m_random.GetFloat();
        // For draws from 0 to 1 the scale runs from 1 - scale to 1 + scale, or only up to 1 when
        // one-sided. It is then rounded to steps of 0.004. With e->scale 0.2 and a draw of 0.25, t
        // becomes 0.5 and the result is 0.9, or 225 steps.
        if (!(flags & ZONE_MODEL_SCALE_ONE_SIDED))
            t *= 2.0f;
        scale = float(MathRound((e->scale * (t - 1.0f) + 1.0f) * 250.0f)) * 0.004f;
    }
    float far = e->fades[i];
    // The host receives the prop itself, so this has to follow the position, level and entry set
    // above.
    if (host->initialOpacity)
        prop->opacity = host->initialOpacity(host->ctx, *prop, far);
    if (!list->m_placements) {
        if (host->createModel)
            prop->model = host->createModel(host->ctx, e->names[i], *prop, scale, far, lit);
        return;
    }
    // The prop has been filled in full by now, so a cell rebuilt during a collection is still
    // stored for the viewer but adds no second placement.
    if (alreadyCollected || (flags & ZONE_MODEL_NOT_COLLECTED))
        return;
    float radius = scale * (e->models[i] ? e->models[i]->radius : 0.0f);
    if (list->m_skipEmpty && radius == 0.0f)
        return;
    // Copied as bytes with its padding cleared, so two collections of the
    // same cells compare equal byte for byte.
    ZonePlacement placement;
    std::memset(&placement, 0, sizeof placement);
    placement.modelName = e->names[i];
    placement.position = prop->position;
    placement.forward = prop->forward;
    placement.up = prop->up;
    placement.radius = radius;
    placement.scale = scale;
    list->m_placements->AddRange(&placement, 1);
}

// Resolves model i of a level 1-4 entry; false when it cannot be had.
bool ResolveModel(ZoneList *list, const ZoneDefEntry *e, uint32_t i) {
    // A success is cached in the entry, so later props skip the lookup, while a failure is not and
    // is tried again next time. ZonePlaceProp reads both models and fades, so this must run before
    // it.
    if (e->level == 0 || e->models[i])
        return true;
    if (!list->m_models)
        return false;
    const ZoneModelInfo *info = ZoneModelsGetModel(list->m_models, e->names[i]);
    if (!info)
        return false;
    e->models[i] = info;
    // The nearer distance wins: fadeStart 500 with farDist 300 gives 300.
    e->fades[i] = std::min(e->fadeStart, info->farDist);
    return true;
}

// Tries each layer on the slots that are still free. A slot taken by one layer is closed to the
// later ones, so the order of m_reusableLayerArray is the order of priority. The used mask has one
// bit per slot in 32 bits, which limits SLOTS_PER_CHUNK to 32.
void ZonePopulateLayers(ZoneList *list, uint32_t level, int32_t x, int32_t y, const ZoneRect &rect) {
    const float S = float(ZoneLevelCellSize(level));
    const float B = 0.4f * S;
    ZoneProp props[SLOTS_PER_CHUNK];
    uint32_t used = 0, k = 0;
    bool collecting = list->m_placements != nullptr;
    bool alreadyCollected = collecting && list->m_collectedChunks.count(ChunkKey(level, x, y));
    CRandom &rnd = list->m_random;
    for (uint32_t li = 0; li < list->m_reusableLayerArray.Count(); ++li) {
        const ZoneLayer &layer = list->m_reusableLayerArray[li];
        if (!LayerUsable(list, layer))
            continue;
        const ZoneDefEntry *e = layer.entry;
        uint32_t seed = layer.zone->seed;
        // Seeded anew for each layer, so the draws of the layers before it do not move its
        // starting point.
        rnd.Seed((((((uint32_t(x) << 4) ^ uint32_t(y)) << 8) ^ level) << 12) ^ seed);
        float r = e->spacing;
        // The jitter left once a disc of radius r has to fit in a square of side B. In a cell 1000
        // wide with r 50, B is 400 and J is 300, so centres lie 50 to 350 from the slot's corner.
        float J = B - 2.0f * r;
        // The zone seed shifts where the noise is sampled, so zones over the same cell get
        // different patches. The point is the same for all slots of the cell.
        MathVec2 np = {float(int32_t(uint32_t(x) ^ seed)), float(int32_t(uint32_t(y) ^ seed))};
        for (uint32_t s = 0; s < SLOTS_PER_CHUNK; ++s) {
            if (used & (1u << s))
                continue;
            float v;
            switch (e->pattern) {
            case 0: v = rnd.GetFloat(); break;
            case 1: v = ZoneNoise(np, 0.5f) + ZoneNoise(np, 0.125f); break;
            case 2: v = 2.0f * ZoneNoise(np, 0.5f); break;
            case 3: v = 2.5f * ZoneNoise(np, 0.5f); break;
            default: v = 1.0f; break;
            }
            // Noise above the limit leaves a gap instead of being clamped. In pattern 3, noise 0.3
            // gives 0.75 and may place, while 0.5 gives 1.25 and the slot stays empty.
            if (e->pattern != 4 && v > 1.0f)
                continue;
            // With density 0.8 and v 0.75 a slot is kept for draws up to 0.6.
            if (rnd.GetFloat() > e->density * v)
                continue;
            // Pattern 4 takes the full offset and makes no jitter draws, so its props stand in
            // regular positions.
            float jx = J, jy = J;
            if (e->pattern != 4) {
                jx = rnd.GetFloat() * J;
                jy = rnd.GetFloat() * J;
            }
            MathVec2 p = {rect.x0 + ZONE_SLOT_OFFSET[s][0] * S + jx + r, rect.y0 + ZONE_SLOT_OFFSET[s][1] * S + jy + r};
            // A cell wholly inside the zone skips the tree walk.
            if (layer.coverage != ZONE_COVER_INSIDE && !ZoneContainsDisc(list, layer.zone, p, r))
                continue;
            if (level <= 3 && ZoneCoarserClearance(list, p, r, level, x, y))
                continue;
            float t = rnd.GetFloat();
            uint32_t i = 0;
            // Picks the first threshold that is not below t: with 0.3 and 1.0, a draw of 0.2 gives
            // model 0 and 0.5 gives model 1. A draw above all of them falls back to the last
            // model.
            while (i < e->modelCount && !(t <= e->thresholds[i]))
                ++i;
            if (i == e->modelCount)
                i = e->modelCount - 1;
            MathVec3 n{};
            // Comes after the model choice because the terrain flags belong to the model. A
            // rejection gives up the slot for this layer and does not try another model.
            uint32_t test = ZoneTerrainTest(list, p, r, layer.zone->refHeight, e->flags[i], &n);
            if (test & ZONE_TERRAIN_REJECT)
                continue;
            if (!ResolveModel(list, e, i))
                continue;
            ZonePlaceProp(list, &props[k], alreadyCollected, p, n, layer, i, test & ZONE_TERRAIN_LIT);
            ++k;
            used |= 1u << s;
        }
    }
    // Recorded after the layers are done, and even when nothing was placed.
    if (collecting && !alreadyCollected)
        list->m_collectedChunks.insert(ChunkKey(level, x, y));
    // The props are packed in the order placed, and used tells which slots they fill. A cell with
    // no props is not handed to the host.
    if (k)
        list->m_host->storeCell(list->m_host->ctx, level, x, y, props, k, used);
}

}  // namespace

// Keeps the pointers, so both objects must outlive population. With no host set, ZonePopulateCell
// does nothing.
void ZonePopSetHost(ZoneList *list, const ZonePopHost *host, ZoneModels *models) {
    list->m_host = host;
    list->m_models = models;
}

// Null ends a collection and forgets which cells were gathered. Switching straight from one array
// to another keeps those keys, and cells already collected would add nothing to the new array.
void ZonePopSetCollect(ZoneList *list, TArray<ZonePlacement> *placements, bool skipEmpty) {
    list->m_placements = placements;
    list->m_skipEmpty = skipEmpty;
    if (!placements)
        list->m_collectedChunks.clear();
}

ZoneBox ZoneLevelBounds(const ZoneList *list, uint32_t level) {
    float S = float(ZoneLevelCellSize(level));
    const ZoneRect &w = list->m_world;
    // Rounds so that a float quotient just under a whole number does not lose a cell. A world from
    // -3000 to 3000 with cells of 1000 gives -3 to 3, with the upper end exclusive.
    return ZoneBox{MathRound(w.x0 / S), MathRound(w.y0 / S), MathRound(w.x1 / S), MathRound(w.y1 / S)};
}

// Coverage is kept on squares the size of a level 1 cell. This finds the squares under the given
// cell, clips them to the zone's box and merges their values.
uint32_t ZoneCellCoverage(const ZoneList *list, const IZones::Zone *zone, uint32_t level, int32_t x, int32_t y) {
    int64_t sx0, sy0, sx1, sy1;
    if (level >= 1) {
        // A level 3 cell spans four squares a side, so x 2 covers squares 8 to 11.
        int64_t n = int64_t(1) << (level - 1);
        sx0 = x * n, sy0 = y * n, sx1 = sx0 + n, sy1 = sy0 + n;
    } else {
        // Level 0 cells are half a square wide, so two neighbours share one. The shift rounds
        // down, which sends x -3 to square -2.
        sx0 = x >> 1, sy0 = y >> 1, sx1 = sx0 + 1, sy1 = sy0 + 1;
    }
    const ZoneBox &b = zone->box;
    int64_t ix0 = std::max<int64_t>(sx0, b.x0), iy0 = std::max<int64_t>(sy0, b.y0);
    int64_t ix1 = std::min<int64_t>(sx1, b.x1), iy1 = std::min<int64_t>(sy1, b.y1);
    if (ix0 >= ix1 || iy0 >= iy1)
        return ZONE_COVER_OUTSIDE;
    bool full = false;
    for (int64_t sy = iy0; sy < iy1; ++sy)
        for (int64_t sx = ix0; sx < ix1; ++sx) {
            uint32_t c = ZoneGetCoverage(list, zone, int32_t(sx), int32_t(sy));
            if (c == ZONE_COVER_EDGE)
                return ZONE_COVER_EDGE;
            full |= c == ZONE_COVER_INSIDE;
        }
    if (!full)
        return ZONE_COVER_OUTSIDE;
    // Squares clipped away lie outside the zone's box, so such a cell is only an edge cell even if
    // the rest of it is inside.
    bool inside = ix0 == sx0 && iy0 == sy0 && ix1 == sx1 && iy1 == sy1;
    return inside ? ZONE_COVER_INSIDE : ZONE_COVER_EDGE;
}

// Blends the four nearest table values and repeats every 16 steps. For p (3,0) and f 0.5, X is
// 1.5, halfway between 0.5044 and 0.0287, which gives about 0.2666.
float ZoneNoise(const MathVec2 &p, float f) {
    float X = f * p.x, Y = f * p.y;
    float cx = std::floor(X), cy = std::floor(Y);
    float fx = X - cx, fy = Y - cy;
    // Going through a signed integer lets the mask wrap negative cells as well: -1 becomes 15.
    uint32_t c0 = uint32_t(int64_t(cx)) & 15, r0 = uint32_t(int64_t(cy)) & 15;
    uint32_t c1 = (c0 + 1) & 15, r1 = (r0 + 1) & 15;
    float a = s_noise[r0][c0] + fx * (s_noise[r0][c1] - s_noise[r0][c0]);
    float b = s_noise[r1][c0] + fx * (s_noise[r1][c1] - s_noise[r1][c0]);
    return a + (b - a) * fy;
}

// Climbs from the cell to its parent at each coarser level and tests the props stored there. A
// cell the host cannot supply counts as free, so coarser levels have to be populated first for
// their props to keep finer ones away.
bool ZoneCoarserClearance(const ZoneList *list, const MathVec2 &p, float r, uint32_t level, int32_t x, int32_t y) {
    const ZonePopHost *host = list->m_host;
    for (uint32_t j = level + 1; j < ZONE_LEVEL_COUNT; ++j) {
        // The quadrant within the parent, taken before the halving discards the low bits. Cell
        // (5,2) is quadrant 1 of parent (2,1).
        uint32_t q = uint32_t(x & 1) + 2 * uint32_t(y & 1);
        x >>= 1;
        y >>= 1;
        uint32_t count = 0, mask = 0;
        const ZoneProp *props = host->readCell(host->ctx, j, x, y, &count, &mask);
        for (uint32_t i = 0; props && i < count; ++i)
            if (PropConflicts(props[i], p, r))
                return true;
        ZoneBox b = ZoneLevelBounds(list, j);
        // Two of the quadrants also look at one neighbour of the parent, below for 1 and to the
        // left for 0. The bounds checks keep that lookup within the level.
        if (q == 1 && y > b.y0) {
            props = host->readCell(host->ctx, j, x, y - 1, &count, &mask);
            if (props && count && (mask & 1) && PropConflicts(props[0], p, r))
                return true;
        } else if (q == 0 && x > b.x0) {
            props = host->readCell(host->ctx, j, x - 1, y, &count, &mask);
            uint32_t at = (mask & 1) ? 1 : 0;
            if (props && (mask & 2) && at < count && PropConflicts(props[at], p, r))
                return true;
        }
    }
    return false;
}

// Returns reject, lit or 0. The normal stays zero unless a slope flag made this fetch it, which
// ZonePlaceProp relies on to avoid a second query.
uint32_t ZoneTerrainTest(const ZoneList *list, const MathVec2 &p, float r, float refHeight, uint32_t flags,
                         MathVec3 *normal) {
    const ZonePopHost *host = list->m_host;
    const ZoneRect &w = list->m_world;
    *normal = MathVec3{};
    // Phrased as a negated test so that a NaN coordinate is rejected too.
    if (!(p.x >= w.x0 && p.x < w.x1 && p.y >= w.y0 && p.y < w.y1))
        return ZONE_TERRAIN_REJECT;
    // The footprint is widened by one 96-unit tile towards larger x and smaller y, then cut to the
    // world.
    float fx0 = std::max(p.x - r, w.x0), fx1 = std::min(p.x + r + 96.0f, w.x1);
    float fy0 = std::max(p.y - r - 96.0f, w.y0), fy1 = std::min(p.y + r, w.y1);
    // A negative spacing turns the footprint inside out: nothing to stand on.
    if (!(fx0 < fx1) || !(fy0 < fy1))
        return ZONE_TERRAIN_REJECT;
    // Columns count from the left and rows from the top, with exclusive ends. In a world from 0 to
    // 960 on both axes, p (100,900) with r 10 covers columns 0 to 2 and rows 0 to 1.
    int32_t range[4] = {int32_t(std::floor((fx0 - w.x0) / 96.0f)), int32_t(std::floor((w.y1 - fy1) / 96.0f)),
                        int32_t(std::ceil((fx1 - w.x0) / 96.0f)), int32_t(std::ceil((w.y1 - fy0) / 96.0f))};
    if (range[0] >= range[2] || range[1] >= range[3])
        return 0;
    uint32_t anyBits = 0, allBits = 0;
    host->tileSurfaces(host->ctx, range, &anyBits, &allBits);
    // One tile with bit 0x2 is enough to reject, whereas bit 0x40 has to be present on all the
    // tiles.
    if ((anyBits & 0x2) && !(flags & ZONE_MODEL_ALLOW_SURFACE_2))
        return ZONE_TERRAIN_REJECT;
    if ((flags & ZONE_MODEL_NEED_SURFACE_40) && !(allBits & 0x40))
        return ZONE_TERRAIN_REJECT;
    if (!(flags & ZONE_MODEL_NO_HEIGHT_TEST)) {
        float lo = 0, hi = 0;
        host->heightRange(host->ctx, range, &lo, &hi);
        // ZoneOrientProp uses negative z as up, so smaller values are higher ground. Without a
        // height flag the whole footprint must reach 16 above the reference: at refHeight 0, hi
        // -20 passes and hi -10 fails.
        if (flags & ZONE_MODEL_ABOVE_REF_120) {
            if (lo < refHeight + 120.0f)
                return ZONE_TERRAIN_REJECT;
        } else if (flags & (ZONE_MODEL_AT_REF_HEIGHT | ZONE_MODEL_ABOVE_REF)) {
            if (lo < refHeight)
                return ZONE_TERRAIN_REJECT;
        } else if (refHeight - 16.0f < hi) {
            return ZONE_TERRAIN_REJECT;
        }
    }
    if (flags & (ZONE_MODEL_GENTLE | ZONE_MODEL_STEEP)) {
        MathVec3 n = host->normal(host->ctx, p.x, p.y);
        *normal = n;
        float h = n.x * n.x + n.y * n.y, v = n.z * n.z;
        // Squares are compared, so neither the length nor the sign of the normal matters. The
        // factors are 1.73 and 0.577 squared: gentle models accept slopes up to about 30 degrees,
        // steep ones from about 60. With both flags set, only the gentle test runs.
        if (flags & ZONE_MODEL_GENTLE) {
            if (v < h * 2.9929001f)
                return ZONE_TERRAIN_REJECT;
        } else if (h * 0.332929f < v) {
            return ZONE_TERRAIN_REJECT;
        }
    }
    // Props with a radius above 76.8 are never reported as lit.
    if (r <= 76.8f && host->pointLit(host->ctx, p.x, p.y))
        return ZONE_TERRAIN_LIT;
    return 0;
}

void ZoneOrientProp(const MathVec3 &normal, uint32_t flags, float heading, MathVec3 *forward, MathVec3 *up) {
    MathVec3 n = normal;
    // Steep models face out along the level part of the normal and stay upright. A normal without
    // a level part gives no direction and falls through to the cases below.
    if ((flags & ZONE_MODEL_STEEP) && (n.x != 0.0f || n.y != 0.0f)) {
        *forward = Normalised(MathVec3{n.x, n.y, 0.0f});
        *up = {0.0f, 0.0f, -1.0f};
        return;
    }
    if (flags & (ZONE_MODEL_FOLLOW_NORMAL | ZONE_MODEL_HALF_NORMAL)) {
        // Mixes 35 percent of the normal with 65 percent of straight up. The normal (1,0,0)
        // becomes (0.35,0,-0.65) before scaling. When both flags are set, the full normal wins.
        if (!(flags & ZONE_MODEL_FOLLOW_NORMAL))
            n = Normalised(MathVec3{0.35f * n.x, 0.35f * n.y, 0.35f * n.z - 0.65f});
        MathVec3 d = {std::cos(heading), std::sin(heading), 0.0f};
        // The two cross products lay the heading onto the surface. A zero normal, or one parallel
        // to the heading, gives a zero vector, and the prop is then placed upright instead.
        MathVec3 s = Normalised(MathCross3(n, d));
        if (!IsZero(s)) {
            MathVec3 t = Normalised(MathCross3(s, n));
            if (!IsZero(t)) {
                *forward = t;
                *up = n;
                return;
            }
        }
    }
    *up = {0.0f, 0.0f, -1.0f};
    *forward = heading == 0.0f ? MathVec3{0.0f, 1.0f, 0.0f} : MathVec3{std::cos(heading), std::sin(heading), 0.0f};
}

// Finds the zones over the cell, turns their entries for this level into layers and passes these
// on. The scratch arrays belong to the list and must be empty on entry, so host callbacks must not
// call back into this.
void ZonePopulateCell(ZoneList *list, uint32_t level, int32_t x, int32_t y) {
    ASSERT(!list->m_reusableZoneArray.Count());
    ASSERT(!list->m_reusableLayerArray.Count());
    if (level >= ZONE_LEVEL_COUNT || !list->m_host || !list->m_partitioned)
        return;
    ZoneBox b = ZoneLevelBounds(list, level);
    int32_t shift = int32_t(4 - level);
    // A partition cell is as large as a level 4 cell, and its rows count from the top. At level 2
    // with b.x0 -8 and b.y1 8, cell (-3,5) falls in partition cell (1,0). Negative results stay
    // negative through the shift, so the check below catches them.
    int64_t px = (int64_t(x) - b.x0) >> shift, py = (int64_t(b.y1) - y - 1) >> shift;
    IPartition *part = &list->m_partition;
    if (px < 0 || py < 0 || px >= part->m_dims[0] || py >= part->m_dims[1])
        return;
    uint32_t range[4] = {uint32_t(px), uint32_t(py), uint32_t(px + 1), uint32_t(py + 1)};
    PartitionQueryCells(part, range);
    uint32_t stamp = ++part->m_queryStamp;
    for (PartitionCell *cell : part->m_results)
        for (PartitionTag *tag = cell->head; tag; tag = tag->cellNext) {
            auto *zone = static_cast<IZones::Zone *>(tag->entry->object);
            // A zone can appear under more than one tag. The stamp lets it in once per query
            // without clearing marks afterwards.
            if (zone->queryStamp == stamp)
                continue;
            zone->queryStamp = stamp;
            list->m_reusableZoneArray.Add(zone);
        }
    for (uint32_t zi = 0; zi < list->m_reusableZoneArray.Count(); ++zi) {
        IZones::Zone *zone = list->m_reusableZoneArray[zi];
        uint32_t c = ZoneCellCoverage(list, zone, level, x, y);
        if (!c || !zone->def)
            continue;
        // Layers follow zone order and then entry order, which settles who gets a slot first in
        // ZonePopulateLayers.
        for (uint32_t ei = 0; ei < zone->def->entryCount; ++ei)
            if (zone->def->entries[ei].level == level)
                list->m_reusableLayerArray.Add(ZoneLayer{zone, &zone->def->entries[ei], c});
    }
    if (list->m_reusableLayerArray.Count()) {
        float S = float(ZoneLevelCellSize(level));
        ZoneRect rect = {S * float(x), S * float(y), S * float(x) + S, S * float(y) + S};
        ZonePopulateLayers(list, level, x, y, rect);
    }
    // Both arrays have to be emptied here, or the asserts at the top would stop the next call.
    list->m_reusableZoneArray.SetCount(0);
    list->m_reusableLayerArray.SetCount(0);
}
