// The current map's frame: the update that moves the listener and drives the
// environment, water, shore, visibility, terrain, props and zones from the
// camera; the scene gathered in a fixed order and bound to its views; the
// mirrored pass for water reflections; a view of the map alone from a
// camera of its own; and the path-coverage overview on the terrain.
#include "engine/map/mapint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhandle.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgmem.h"
#include "engine/map/environment/env.h"
#include "engine/map/environment/envwater.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/props/prapi.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/zones/znapi.h"
#include "engine/map/occluders/occluders.h"
#include "engine/map/shore/shrapi.h"
#include "engine/map/sound/soundapi.h"
#include "engine/map/terrain/terrain.h"
#include "engine/model/mdlapi.h"
#include "engine/services/postproc/postproc.h"
#include "engine/sound/snddevice.h"
#include "engine/sound/sndmain.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns one camera into a drawn map in steps that lean on state kept in CMapData. MapUpdate stores
// the camera in lastEye, lastTarget and lastView and the water's visibility in renderFlags;
// MapRenderReflection and MapRenderScene take no camera and read those fields, so they run after
// it. MapRenderView chains all three for a temporary camera and then puts the map's own back. The
// overview stands apart: it turns path tiles into a small texture that the terrain shows or hides.
constexpr float MAP_LISTENER_BACK = 360.0f;
constexpr uint32_t MAP_PASS_SCENE = 0;
constexpr uint32_t MAP_PASS_REFLECTION = 1;
constexpr uint32_t MAP_LIGHT_ZONE_DEFAULT = 0;
constexpr uint32_t MAP_LIGHT_ZONE_SKY = 2;
// These three bits are tested against EnvGetWaterFlags in MapRenderReflection, where reflection
// level 3 overrides them.
constexpr uint32_t MAP_WATER_SHOWS_EXTRA = 0x1;
constexpr uint32_t MAP_WATER_SHOWS_OBJECTS = 0x2;
constexpr uint32_t MAP_WATER_SHOWS_TERRAIN = 0x4;
constexpr uint32_t MAP_DEBUG_VIS = 1;
constexpr uint32_t MAP_CLEAR_TARGET_DEPTH = 0x3;
// The value of full coverage in RGB565's five-bit red field, whose maximum is 31; shifted up by 11
// it gives 0x7800.
constexpr uint32_t MAP_COVERAGE_RED = 15;
constexpr uint32_t MAP_OVERVIEW_MIN_SIDE = 4;  // the smallest texture side

CMapData *s_Current() {
    CMapData *map = MapGetCurrent();
    ASSERTMSG(map, "map");
    return map;
}

// The comparison is exact, without a tolerance, so the smallest camera movement counts as a
// change.
bool s_Differs(const MathVec3 &a, const MathVec3 &b) {
    return a.x != b.x || a.y != b.y || a.z != b.z;
}

// Returns a unit vector, or the zero vector when eye and target coincide, which avoids a division
// by zero.
MathVec3 s_Direction(const MathVec3 &eye, const MathVec3 &target) {
    MathVec3 d{target.x - eye.x, target.y - eye.y, target.z - eye.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length > 0) {
        d.x /= length;
        d.y /= length;
        d.z /= length;
    }
    return d;
}

// Works on the top of the view stack; both callers push that stack and load the identity first, so
// the look-at starts from a clean matrix and the pop brings the former view back.
void s_LookAt(const MathVec3 &eye, const MathVec3 &target, const MathVec3 &up) {
    const float e[3] = {eye.x, eye.y, eye.z}, t[3] = {target.x, target.y, target.z}, u[3] = {up.x, up.y, up.z};
    GrTransformLookAt(GR_TRANSFORM_VIEW, e, t, u);
}

// The listener: at the eye in a cut scene, else at the target moved back
// towards the eye by at most MAP_LISTENER_BACK.
void s_PlaceListener(const CMapData *map, const MathVec3 &eye, const MathVec3 &target, const MathVec3 &direction) {
    MathVec3 at = eye;
    if (!map->cinematic) {
        const float dx = eye.x - target.x, dy = eye.y - target.y, dz = eye.z - target.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Within 360 units the eye itself is used. The two cases meet at the limit, because 360
        // units back along the unit direction is then the eye. With the eye at (0, -1000, -1500)
        // and the target at (10, 2000, 0) the distance is about 3354 and the listener lands near
        // (8.9, 1678, -161).
        if (distance > MAP_LISTENER_BACK) {
            at = {target.x - direction.x * MAP_LISTENER_BACK, target.y - direction.y * MAP_LISTENER_BACK,
                  target.z - direction.z * MAP_LISTENER_BACK};
        }
    }
    const SndVec3 position{at.x, at.y, at.z}, forward{direction.x, direction.y, direction.z};
    SndSetListener(&position, &forward);
    SndUpdate();
}

// The occluders near the stored eye become the current frustum's occluder
// planes, which the models bound to it next are culled against.
void s_SetOccluders(const CMapData *map) {
    // Twelve floats describe one quad, four corners of three coordinates, while count is in quads;
    // the cast below depends on that layout.
    TArray<float> quads;
    uint32_t count = 0;
    OccludersQueryQuads(map->occluders, map->lastEye, &quads, &count);
    if (GrDeviceExists())
        GrFrustumSetOccluders(count, reinterpret_cast<const float(*)[4][3]>(quads.Ptr()));
}

// Sky, clouds, fireworks (and the water when in view) under a view whose
// origin is above the camera at the world origin, bound to that view and to
// the environment's sky light zone.
void s_GatherSky(CMapData *map, const MathVec3 &eye, const MathVec3 &target, bool withWater,
                 TArray<HGrModel> *models) {
    // The list may already hold models bound to the camera's view; only those added from this
    // index on get the sky's view and light zone.
    const uint32_t first = models->Count();
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    // Eye and target are both shifted by the eye's x and y, so the direction stays that of the
    // camera and only its horizontal travel is removed. Heights remain absolute: eye (0, -1000,
    // -1500) and target (10, 2000, 0) become (0, 0, -1500) and (10, 3000, 0).
    s_LookAt(MathVec3{0, 0, eye.z}, MathVec3{target.x - eye.x, target.y - eye.y, target.z}, map->lastView);
    EnvRender(map->environment, eye, models);
    if (withWater)
        WaterRender(map->water, models);
    const uint32_t added = models->Count() - first;
    if (added) {
        GrModelArraySetFrustum(added, models->Ptr() + first);
        // The models take whichever zone is selected at the time, so the sky zone is chosen just
        // for this call and the default put back at once for whatever is bound later.
        EnvSelectLightZone(map->environment, MAP_LIGHT_ZONE_SKY);
        GrModelArrayUseLightZone(added, models->Ptr() + first);
        EnvSelectLightZone(map->environment, MAP_LIGHT_ZONE_DEFAULT);
    }
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

// Gives the smallest power of two not below n: 5 gives 8, 8 stays 8, and 0 gives 1. n must not
// exceed 2^31, the largest power that fits 32 bits.
uint32_t s_PowerOfTwo(uint32_t n) {
    uint32_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

bool s_IsPowerOfTwo(uint32_t n) {
    // Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, but 12 & 11 is
    // 8. Zero needs its own test.
    return n && !(n & (n - 1));
}

// Overlap of cell i of a source axis (cells of destSize units) with cell d
// of the destination axis (cells of srcSize units): both measured in
// 1 / (srcSize · destSize) of the axis.
uint64_t s_Overlap(uint32_t i, uint32_t d, uint32_t srcSize, uint32_t destSize) {
    // For 3 cells over 4 texels the axis has 12 units: cell 1 covers 4 to 8, texel 1 covers 3 to
    // 6, and the overlap is 2. The products are taken in 64 bits so that large sizes do not wrap.
    const uint64_t s0 = uint64_t(i) * destSize, s1 = s0 + destSize;
    const uint64_t d0 = uint64_t(d) * srcSize, d1 = d0 + srcSize;
    const uint64_t lo = std::max(s0, d0), hi = std::min(s1, d1);
    // Comparing first keeps the unsigned subtraction from wrapping when the ranges do not meet.
    return hi > lo ? hi - lo : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Frame update.

void MapUpdate(float elapsedSeconds, const MathVec3 &eye, const MathVec3 &target, const MathVec3 &view,
               MathVec3 *viewDirection) {
    CMapData *map = s_Current();
    map->updateCount += 1;
    MapSoundUpdate(map->sound, target);

    const MathVec3 direction = s_Direction(eye, target);
    if (viewDirection)
        *viewDirection = direction;

    // Runs ahead of the reads of water height, light colours, sun direction and far distance
    // below, so that the shore, terrain and props get this frame's values.
    EnvUpdate(map->environment, map->water, elapsedSeconds, target, direction);
    const float waterLevel = WaterGetHeight(map->water);
    ShoreUpdate(map->shore, elapsedSeconds, waterLevel, eye);

    uint32_t changed = 0, waterVisible = 0;
    MapVisUpdate(eye.x, eye.y, eye.z, -EnvGetWaterLevel(map->environment), &changed, &waterVisible);
    // The flag is rewritten on every update, in both directions, so a change made to it elsewhere
    // lasts only until the next one.
    map->renderFlags = waterVisible ? map->renderFlags | MAP_RENDER_WATER_VISIBLE
                                    : map->renderFlags & ~MAP_RENDER_WATER_VISIBLE;

    // Without an earlier update, or after MapRenderView has cleared the flag, everything is marked
    // visible, overriding the visibility update just above.
    if (!(map->frameFlags & MAP_FRAME_UPDATED))
        MapVisSetAllVisible();
    if (!(map->frameFlags & MAP_FRAME_PRESENTED)) {
        // The first frame of a map: whatever the screen showed goes at once.
        if (GrDeviceExists())
            GrDeviceReset(nullptr);
        map->frameFlags |= MAP_FRAME_PRESENTED;
    }

    EnvLightColors light;
    EnvGetLightColors(map->environment, &light);
    const MathVec3 &sun = *EnvGetSunDirection(map->environment);
    TrnTexSetLightConstants(map->terrain, light.sunColor, light.sunIntensity, light.ambientColor, light.ambientIntensity,
                            sun);
    ShoreSetLight(map->shore, sun, light.sunColor, light.sunIntensity, light.ambientColor, light.ambientIntensity);

    // The terrain gets 0 only if the visible set changed and an earlier update had completed; a
    // first update passes 1 even when the set changed.
    const bool rebuilt = (map->frameFlags & MAP_FRAME_UPDATED) && changed;
    TerrainUpdate(map->terrain, eye, target, rebuilt ? 0 : 1);
    PropsUpdateView(map->props, eye, target, EnvGetFarDistance(map->environment),
                    MapVisGetLevel(0, PROPS_VIS_LEVEL, nullptr), MapVisGetLevel(1, PROPS_VIS_LEVEL, nullptr));
    ZonesUpdateView(map->zones, eye, target);

    s_PlaceListener(map, eye, target, direction);

    // The up vector counts as well, so a mere roll of the camera also invalidates the overlays. A
    // still camera leaves them as they are.
    if (s_Differs(eye, map->lastEye) || s_Differs(target, map->lastTarget) || s_Differs(view, map->lastView)) {
        MapOverlayInvalidateAll(map);
        map->lastEye = eye;
        map->lastTarget = target;
        map->lastView = view;
    }
    // Set last, because the tests above need to know whether an update came before this one.
    map->frameFlags |= MAP_FRAME_UPDATED;

    if (MapPrefGet(MAP_PREF_DEBUG) == MAP_DEBUG_VIS)
        MapVisDebugDraw(nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// Scene.

uint32_t MapRenderScene(float elapsedSeconds, TArray<HGrModel> *models, TArray<HGrModel> *extra, uint32_t *clear,
                        uint32_t *clearColour) {
    // The gathered models are appended to the caller's list. The return value is 1 while water is
    // visible, else 0.
    ASSERTMSG(models, "models");
    ASSERTMSG(!clear || clearColour, "!clear || clearColor");
    CMapData *map = s_Current();
    const bool water = (map->renderFlags & MAP_RENDER_WATER_VISIBLE) != 0;
    const bool debugVis = MapPrefGet(MAP_PREF_DEBUG) == MAP_DEBUG_VIS;

    PropsAnimate(map->props, MAP_PASS_SCENE, elapsedSeconds, map->updateCount, models, extra);
    ZonesDraw(map->zones, MAP_PASS_SCENE, elapsedSeconds, EnvGetWindStrength(map->environment), map->updateCount,
              models);
    if (map->renderFlags & MAP_RENDER_OVERLAYS)
        MapOverlayRender(map, elapsedSeconds, models);
    TerrainGetModels(map->terrain, MAP_PASS_SCENE, models);
    if (water)
        ShoreRender(map->shore, models);
    // The debug boxes go before the sky, its screen quad after it.
    TArray<HGrModel> debugQuad;
    // The quad is collected apart because it must miss both bindings below and end up last in the
    // list.
    if (debugVis)
        MapVisDebugDraw(models, &debugQuad);
    PathAddDebugModel(map->path, models);
    OccludersGetDebugModels(map->occluders, models);

    // Has to come before the binding on the next line, since the occluders belong to the frustum
    // that the models are about to be bound to.
    s_SetOccluders(map);
    // Binds the list from its first entry, including models the caller had put there. The sky is
    // gathered only afterwards because it needs a view of its own.
    GrModelArraySetFrustum(models->Count(), models->Ptr());
    if (extra && extra->Count())
        GrModelArraySetFrustum(extra->Count(), extra->Ptr());
    s_GatherSky(map, map->lastEye, map->lastTarget, water, models);
    for (uint32_t i = 0; i < debugQuad.Count(); ++i)
        models->Add(debugQuad[i]);

    if (clear) {
        *clear = 0;
        // A clear is requested only while water shows; otherwise clearColour is left untouched.
        if (water) {
            uint8_t fog[3];
            // The bytes come in the order blue, green, red: 0x30, 0x20, 0x10 becomes the opaque
            // colour 0xFF102030.
            EnvGetFogColor(map->environment, fog);
            *clearColour = 0xFF000000u | uint32_t(fog[2]) << 16 | uint32_t(fog[1]) << 8 | fog[0];
            *clear = 1;
        }
    }
    return water ? 1 : 0;
}

void MapRenderReflection(float elapsedSeconds, uint32_t extraCount, const HGrModel *extra) {
    CMapData *map = s_Current();
    // Leaves before anything is pushed or gathered, so the view stack and the list stay as they
    // were.
    if (!(map->renderFlags & MAP_RENDER_WATER_VISIBLE) || !EnvGetWaterReflects(map->environment))
        return;
    const uint32_t flags = EnvGetWaterFlags(map->environment);
    // Level 0 mirrors the sky alone, level 1 adds the terrain, and level 2 adds the extra models,
    // props and zones, each subject to its water flag. Level 3 takes every group whatever the
    // flags say.
    const uint32_t level = MapPrefGet(MAP_PREF_REFLECTIONS);
    GrTransformPush(GR_TRANSFORM_VIEW);
    const float height = WaterGetHeight(map->water);

    // Mirrored at the plane z = height.
    const MathVec3 &eye = map->lastEye, &target = map->lastTarget;
    // Reflecting a height z in the plane gives 2 · height - z: with water at 100, an eye at -1500
    // moves to 1700. x and y do not change.
    const MathVec3 mirroredEye{eye.x, eye.y, 2 * height - eye.z};
    const MathVec3 mirroredTarget{target.x, target.y, 2 * height - target.z};
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    s_LookAt(mirroredEye, mirroredTarget, map->lastView);
    const MathVec3 direction = s_Direction(mirroredEye, mirroredTarget);
    // The pop at the end restores the transform but not this setting, so a caller that goes on to
    // the scene sets the model view again, as MapRenderView does.
    ModelSetView(mirroredEye.x, mirroredEye.y, mirroredEye.z, direction.x, direction.y, direction.z);

    // The map's shared list serves as scratch space here and must arrive empty; it is emptied
    // again below, because MapRenderView fills the same list with its scene right afterwards.
    ASSERTMSG(!map->renderModels.Count(), "!map->renderModels.Count()");
    TArray<HGrModel> &models = map->renderModels;
    if (level >= 2) {
        if (extraCount && ((flags & MAP_WATER_SHOWS_EXTRA) || level == 3)) {
            for (uint32_t i = 0; i < extraCount; ++i)
                models.Add(extra[i]);
        }
        if ((flags & MAP_WATER_SHOWS_OBJECTS) || level == 3) {
            PropsAnimate(map->props, MAP_PASS_REFLECTION, elapsedSeconds, map->updateCount, &models, nullptr);
            ZonesDraw(map->zones, MAP_PASS_REFLECTION, elapsedSeconds, EnvGetWindStrength(map->environment),
                      map->updateCount, &models);
        }
    }
    // Kept outside the level 2 block because terrain is already mirrored from level 1.
    if ((level >= 1 && (flags & MAP_WATER_SHOWS_TERRAIN)) || level == 3)
        TerrainGetModels(map->terrain, MAP_PASS_REFLECTION, &models);

    s_SetOccluders(map);
    GrModelArraySetFrustum(models.Count(), models.Ptr());
    // The sky seen in the water is the sky above the mirrored camera: drawn
    // from the stored camera it would show the part below the horizon.
    s_GatherSky(map, mirroredEye, mirroredTarget, false, &models);
    // Drawn while the mirrored view is still on the stack; the list is emptied and the view popped
    // only after that.
    WaterRenderReflection(map->water, models.Ptr(), models.Count());
    models.SetCount(0);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

void MapRenderView(const MathVec3 &eye, const MathVec3 &target, const MathVec3 &view, HGrTexture texture) {
    CMapData *map = s_Current();
    // Copies, not references, because the MapUpdate below overwrites these fields with the
    // temporary camera.
    const MathVec3 savedEye = map->lastEye, savedTarget = map->lastTarget, savedView = map->lastView;
    // Makes the coming update treat this camera as a first one: everything is marked visible and
    // the terrain does not get the changed-set value.
    map->frameFlags &= ~MAP_FRAME_UPDATED;
    ASSERTMSG(!map->renderModels.Count(), "!map->renderModels.Count()");

    MathVec3 direction;
    // Elapsed time is zero here and in the calls that follow, so the extra view does not advance
    // time-driven animation, though updateCount still rises.
    MapUpdate(0.0f, eye, target, view, &direction);
    ModelDisableImpostors(true);
    ModelSetCaptureMode(true);
    // Comes before the scene because terrain models can appear in both passes: the scene then
    // binds them to the camera's view again, where the reverse order would leave them on the
    // mirrored one.
    MapRenderReflection(0.0f, 0, nullptr);
    ModelSetView(eye.x, eye.y, eye.z, direction.x, direction.y, direction.z);

    uint32_t clear = 0, clearColour = 0;
    // Saved after MapUpdate, so it holds the water visibility of this view. Only the overlay bit
    // is switched off for the scene and merged back; the other bits keep their current values.
    const uint32_t renderFlags = map->renderFlags;
    map->renderFlags &= ~MAP_RENDER_OVERLAYS;
    MapRenderScene(0.0f, &map->renderModels, nullptr, &clear, &clearColour);
    map->renderFlags = (map->renderFlags & ~MAP_RENDER_OVERLAYS) | (renderFlags & MAP_RENDER_OVERLAYS);
    ModelDisableImpostors(false);
    ModelSetCaptureMode(false);

    if (texture) {
        GrDeviceSetRenderTarget(nullptr, texture, true);
        // The texture is cleared whatever the scene asked for, with colour 0 if no water was
        // visible. The post-processing path obeys the clear flag instead.
        GrDeviceClear(nullptr, MAP_CLEAR_TARGET_DEPTH, &clearColour);
        GrDeviceRenderModels(nullptr, map->renderModels.Count(), map->renderModels.Ptr(), 0);
        GrDeviceFlush(nullptr);
        GrDeviceSetRenderTarget(nullptr, nullptr, true);
    } else {
        PostProcRenderFrame(map->renderModels.Count(), map->renderModels.Ptr(), 0, nullptr, clear != 0, clearColour);
    }

    // Put back before the final update, which therefore finds an unchanged camera while it returns
    // visibility, terrain, props, zones and listener to it. The cleared flag makes it start from
    // full visibility again.
    map->lastEye = savedEye;
    map->lastTarget = savedTarget;
    map->lastView = savedView;
    map->frameFlags &= ~MAP_FRAME_UPDATED;
    map->renderModels.SetCount(0);
    MapUpdate(0.0f, savedEye, savedTarget, savedView, nullptr);
}

// ---------------------------------------------------------------------------
// Path-coverage overview.

void MapScaleCoverage(uint16_t *dest, uint32_t destW, uint32_t destH, const uint8_t *src, uint32_t srcW,
                      uint32_t srcH) {
    // dest must hold destW · destH texels and src srcW · srcH bytes, both row by row. Scaling only
    // enlarges, and the two-cell loops below rely on that.
    ASSERTMSG(destW >= srcW && destH >= srcH, "destDims >= srcDims");
    ASSERTMSG(s_IsPowerOfTwo(destW) && s_IsPowerOfTwo(destH), "destDims are powers of two");
    // Equal sizes need no averaging; the general path would give the same 15 or 0.
    if (destW == srcW && destH == srcH) {
        for (uint32_t i = 0; i < srcW * srcH; ++i)
            dest[i] = src[i] ? uint16_t(MAP_COVERAGE_RED << 11) : 0;
        return;
    }
    // Each texel spans srcW / destW × srcH / destH source cells; a covered
    // cell counts 1 whatever its byte, so the red channel stays within 5 bits.
    const uint64_t area = uint64_t(srcW) * srcH;
    for (uint32_t y = 0; y < destH; ++y) {
        for (uint32_t x = 0; x < destW; ++x) {
            uint64_t covered = 0;
            // The first source cell the texel touches. A texel is never wider than a cell, so it
            // reaches at most one cell further, and looking at i0 and i0 + 1 is enough; the same
            // holds for rows.
            const uint32_t i0 = uint32_t(uint64_t(x) * srcW / destW);
            const uint32_t j0 = uint32_t(uint64_t(y) * srcH / destH);
            for (uint32_t j = j0; j < srcH && j <= j0 + 1; ++j) {
                const uint64_t wy = s_Overlap(j, y, srcH, destH);
                if (!wy)
                    continue;
                for (uint32_t i = i0; i < srcW && i <= i0 + 1; ++i) {
                    if (src[j * srcW + i])
                        covered += s_Overlap(i, x, srcW, destW) * wy;
                }
            }
            // A texel measures srcW by srcH in overlap units, so full coverage gives exactly 256.
            // Adding 128 before the shift rounds to nearest: full coverage yields 15, and half,
            // 128, yields 8.
            const uint32_t average = uint32_t(covered * 256 / area);
            dest[y * destW + x] = uint16_t(((average * MAP_COVERAGE_RED + 128) >> 8) << 11);
        }
    }
}

// The coverage is built anew each time the overview is switched on; hiding it only tells the
// terrain to stop showing it.
void MapToggleOverview() {
    CMapData *map = s_Current();
    if (map->overviewShown) {
        map->overviewShown = 0;
        TerrainShowOverview(map->terrain, 0);
        return;
    }
    uint32_t tiles[2] = {0, 0};
    TArray<uint8_t> coverage;
    PathBuildTileMap(map->path, tiles, &coverage);
    // Also ensures that the scaling below cannot read past the coverage bytes. overviewShown stays
    // 0, so the next toggle tries again.
    if (!tiles[0] || !tiles[1] || coverage.Count() < tiles[0] * tiles[1])
        return;  // nothing to show
    const uint32_t sizeY = std::max(s_PowerOfTwo(tiles[1]), MAP_OVERVIEW_MIN_SIDE);
    // The width is never less than the height: 3 by 20 tiles give 32 by 32 texels, while 40 by 20
    // give 64 by 32. Both sides are powers of two no smaller than the tile counts, as
    // MapScaleCoverage demands.
    const uint32_t sizeX = std::max(std::max(s_PowerOfTwo(tiles[0]), sizeY), MAP_OVERVIEW_MIN_SIDE);
    ImgBits bits = ImgMemAlloc(GR_FORMAT_RGB565, Coord2u{sizeX, sizeY}, 1, nullptr);
    MapScaleCoverage(static_cast<uint16_t *>(bits[0]), sizeX, sizeY, coverage.Ptr(), tiles[0], tiles[1]);
    // The ownership flag hands the bits to the texture, so they are not freed here.
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_RGB565, Coord2u{sizeX, sizeY}, 1,
                                         GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_NO_MIP_LEVELS);
    TerrainSetOverviewTexture(map->terrain, texture);
    // Gives up this function's own handle, and only after the terrain has received the texture.
    HandleCloseSafe(HandleToRec(texture));
    map->overviewShown = 1;
    TerrainShowOverview(map->terrain, 1);
}
