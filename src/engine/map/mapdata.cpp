// The map record and the element table. Each element kind says how it is
// built from nothing, destroyed, loaded from its chunk and bloated into the
// next stage; the loader, default builder and bloater (mapfile.cpp) only walk
// the map type's element list and call these procedures.
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/map/cubemap/cubemaps.h"
#include "engine/map/environment/env.h"
#include "engine/map/environment/envwater.h"
#include "engine/map/locations/locapi.h"
#include "engine/map/mapint.h"
#include "engine/map/props/prapi.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/occluders/occluders.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/pathengine/peapi.h"
#include "engine/map/shore/shrapi.h"
#include "engine/map/sight/stapi.h"
#include "engine/map/sound/soundapi.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/zones/znapi.h"

namespace {

// Wrong map types and stages are the caller's contract, not file data.
void FailStage() {
    // One place for the stage assertion, with the wording of a switch that found no case.
    ErrAssert("No valid case for switch variable 'stage'", __FILE__, __LINE__);
}

// Guards procedures that make sense only on bloated data; any other stage is reported through
// FailStage.
void RequireStage2(uint32_t stage) {
    if (stage != MAP_STAGE_BLOAT)
        FailStage();
}

// Appends a chunk unchanged. With zero bytes the pointer is not touched, so an empty chunk may
// come with null data.
void AppendBytes(TArray<uint8_t> *dest, uint32_t bytes, const void *data) {
    if (bytes)
        dest->AddRange(static_cast<const uint8_t *>(data), bytes);
}

// What a chunk hands the element that loads it.
struct Chunk {
    // Read for the parameters, such as the rectangle and the flags; an import that uses them needs
    // the parameters element to be loaded already.
    const CMapData &map;
    uint32_t bytes;
    const void *data;
    // Null when the chunk has no dependency names. The terrain replaces that with an empty list,
    // the other elements pass it on as it is.
    const char16_t *deps;
    MsProgress *progress;
};

// Most elements own one object of their module, made empty, imported from
// the chunk or destroyed by one call. The texts name the member for the
// assertions ("!map->zones", "map->zones"); the flags say whether loading
// and destroying belong to the bloated stage alone.
template <class T> struct Owned {
    // A pointer to member, so one set of templates can work on whichever field of the map the
    // element owns.
    T *CMapData::*slot;
    const char *empty, *held;
    // Builds the empty object for a default map. Null for the terrain, whose default procedure
    // creates the object itself.
    T *(*make)(const CMapData &);
    // Null for the terrain, the environment and the light: they have load procedures of their own
    // that never reach OwnedImport.
    T *(*import)(const Chunk &);
    // Called with a non-null object only; OwnedDestroy asserts that and empties the slot
    // afterwards.
    void (*destroy)(T *);
    // Water has both flags off and works in any stage. Path, locations, shore, sight and path
    // engine check the stage on loading but can be destroyed in any stage.
    bool loadStaged, destroyStaged;
};

// The descriptor is a template argument, so each element gets a plain function with the signature
// the table wants and needs no data pointer at run time. The dimensions are ignored here: makers
// take their rectangle from the map's parameters, which must be set first.
template <const auto &O> uint32_t OwnedDefault(const MathVec2 &, uint32_t, uint32_t, MsProgress *, CMapData *map) {
    ASSERTMSG(!(map->*O.slot), O.empty);
    map->*O.slot = O.make(*map);
    ASSERTMSG(map->*O.slot, O.held);
    return 1;
}

// A refused chunk leaves the slot empty and fails the element.
template <const auto &O> uint32_t OwnedImport(CMapData *map, const Chunk &chunk) {
    // Loading into a filled slot would lose the object in it, so a second chunk of the same kind
    // for one map breaks the contract.
    ASSERTMSG(!(map->*O.slot), O.empty);
    map->*O.slot = O.import(chunk);
    return map->*O.slot != nullptr;
}

// The table's load procedure for elements without special needs: it checks the stage if the
// descriptor asks for it, packs the arguments into a Chunk and leaves the slot handling to
// OwnedImport.
template <const auto &O>
uint32_t OwnedLoad(uint32_t stage, const char16_t *, uint32_t, uint32_t bytes, const void *data, const char16_t *deps,
                   MsProgress *progress, CMapData *map) {
    if (O.loadStaged)
        RequireStage2(stage);
    return OwnedImport<O>(map, {*map, bytes, data, deps, progress});
}

// Unlike VisDataDestroy this insists on a filled slot, so each owned element must have been made
// or loaded before its map is destroyed through the table. The slot is nulled so that nothing can
// reach the dead object and a repeated call hits the assertion.
template <const auto &O> void OwnedDestroy(uint32_t stage, CMapData *map) {
    if (O.destroyStaged)
        RequireStage2(stage);
    ASSERTMSG(map->*O.slot, O.held);
    O.destroy(map->*O.slot);
    map->*O.slot = nullptr;
}

// Bloating belongs to client and edit maps; a server map reaching it is the
// caller's fault.
bool RefuseServerBloat(uint32_t type) {
    // False means go on. True means the assertion was raised and the calling bloat procedure has
    // to return 0 without writing anything.
    if (type != MAP_TYPE_SERVER)
        return false;
    ErrAssert("Only servers can bloat server maps", __FILE__, __LINE__);
    return true;
}

// ---------------------------------------------------------------------------
// Header

uint32_t HeaderLoad(uint32_t, const char16_t *, uint32_t, uint32_t bytes, const void *data, const char16_t *,
                    MsProgress *, CMapData *) {
    // The header is two 32-bit words, so at least 8 bytes are needed; longer chunks pass and the
    // rest is ignored.
    if (bytes < 8 || !data)
        return 0;
    // Copied out rather than read through a cast pointer, as the chunk's address need not be
    // aligned for 32-bit access.
    uint32_t header[2];
    memcpy(header, data, sizeof header);
    // A wrong first word fails quietly, while a wrong version is logged with both numbers, since
    // then the data is a map, but one of another format version.
    if (header[0] != MAP_HEADER_MAGIC)
        return 0;
    if (header[1] != MAP_HEADER_VERSION) {
        LogMsg(2, u"Map incorrect header version (found %u, expected %u)", header[1], MAP_HEADER_VERSION);
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Terrain

// The terrain takes a dependency list even when the chunk has none.
const char16_t s_noDeps[1] = {0};

// Returns a shared static empty list, which must not be freed or written to.
const char16_t *DepsOrNone(const char16_t *deps) {
    return deps ? deps : s_noDeps;
}

// A chunk with dependency names but no data cannot import.
CTerrain *CreateTerrain(const MapRect &rect, uint32_t flags, uint32_t bytes, const void *data, const char16_t *deps,
                        MsProgress *progress) {
    // Shared by loading and bloating, so both report empty data the same way and hand back null.
    // The caller owns the terrain that is returned.
    if (!bytes || !data) {
        LogMsgA(2, "Terrain: no data to import.");
        return nullptr;
    }
    return TerrainCreate(rect, flags, bytes, data, DepsOrNone(deps), progress);
}

// Needs the parameters for the rectangle and the zones to attach to, so both come before the
// terrain in the client list. A terrain that cannot be made fails the element, not the process.
uint32_t TerrainDefault(const MathVec2 &, uint32_t type, uint32_t, MsProgress *, CMapData *map) {
    ASSERTMSG(!map->terrain, "!map->terrain");
    ASSERTMSG(type == MAP_TYPE_CLIENT, "Client cannot create server maps");
    // The rectangle comes from the map file: an inverted one, or one wider
    // than a terrain can be, gets no terrain (logged) and fails the map.
    map->terrain = TerrainCreateDefault(MapParamsRect(map->params), map->params.flags);
    if (!map->terrain)
        return 0;
    ASSERTMSG(map->zones, "map->zones");
    // The zones keep working with the terrain from here on, and the default path has to make this
    // link just as the load path does.
    ZonesSetTerrain(map->zones, map->terrain);
    return 1;
}

// Only the slot, the texts and the destroy call are used. Making and loading are separate
// procedures because the zones must be told of the new terrain.
constexpr Owned<CTerrain> s_terrain{
    &CMapData::terrain, "!map->terrain", "map->terrain",
    nullptr,
    nullptr,
    TerrainDestroy, false, false};

// Creates a terrain for the client type only. With another type the slot stays empty, and the
// final test then reports the element as failed.
uint32_t TerrainLoad(uint32_t stage, const char16_t *, uint32_t type, uint32_t bytes, const void *data,
                     const char16_t *deps, MsProgress *progress, CMapData *map) {
    RequireStage2(stage);
    ASSERTMSG(!map->terrain, "!map->terrain");
    if (type == MAP_TYPE_CLIENT) {
        map->terrain = CreateTerrain(MapParamsRect(map->params), map->params.flags, bytes, data, deps, progress);
        if (map->terrain) {
            // Zones are loaded before terrain in the client list; the assertion catches a change
            // in that order.
            ASSERTMSG(map->zones, "map->zones");
            ZonesSetTerrain(map->zones, map->terrain);
        }
    } else if (type == MAP_TYPE_SERVER) {
        ErrAssert("Clients cannot create server maps", __FILE__, __LINE__);
    }
    return map->terrain != nullptr;
}

// Writes the bloated terrain to dest and also builds a live terrain from it in the bloat state,
// because PathBloatProc later needs one to work on. For a target other than the bloated stage
// there is nothing to convert and the call succeeds without output.
uint32_t TerrainBloatProc(uint32_t target, uint32_t type, uint32_t bytes, const void *data, const char16_t *deps,
                          MapBloatState *state, MsProgress *progress, TArray<uint8_t> *dest) {
    if (target != MAP_STAGE_BLOAT)
        return 1;
    if (type != MAP_TYPE_CLIENT && type != MAP_TYPE_EDIT_BLOATED) {
        ErrAssert("Clients cannot bloat server maps", __FILE__, __LINE__);
        return 0;
    }
    // Rectangle and flags come from the state, which ParamsBloat fills, so the parameters must
    // have been bloated before.
    const TrnBloatContext context{MapParamsRect(state->params), state->params.flags};
    // Marks where this element's output begins. If dest already held 100 bytes and the bloater
    // added 400, the terrain below is created from 400 bytes at offset 100.
    const uint32_t start = dest->Count();
    // A chunk with dependency names but no data cannot bloat.
    if (!bytes || !data) {
        LogMsgA(2, "Terrain: no data to bloat.");
        return 0;
    }
    // Bloating and creating each take half of this element's progress; every push needs its pop,
    // which is why the pop comes before the result is tested.
    MsProgressPush(progress, 0.5f);
    const bool ok = TerrainBloatData(&context, bytes, data, progress, dest);
    MsProgressPop(progress);
    if (!ok)
        return 0;
    MsProgressPush(progress, 0.5f);
    ASSERTMSG(!state->terrain, "!state->terrain");
    // The address is taken after bloating, since appending may have moved the array. A terrain
    // that cannot be created does not fail this element: the state stays null, and PathBloatProc
    // refuses on finding that.
    state->terrain = CreateTerrain(context.mapRect, context.mapFlags, dest->Count() - start, dest->Ptr() + start,
                                   deps, progress);
    // A file may carry terrain without zones: the zones then come from their
    // default when the map loads, and the bloat run has nothing to attach to.
    if (state->terrain && state->zones)
        ZonesSetTerrain(state->zones, state->terrain);
    MsProgressPop(progress);
    return 1;
}

// ---------------------------------------------------------------------------
// Zones

constexpr Owned<CZones> s_zones{
    &CMapData::zones, "!map->zones", "map->zones",
    [](const CMapData &m) { return ZonesCreate(MapParamsRect(m.params), m.params.flags); },
    [](const Chunk &c) {
        // The chunk does not supply the rectangle and flags to the import; they come from the
        // parameters already in the map.
        return ZonesImport(MapParamsRect(c.map.params), c.map.params.flags, c.bytes, c.data, c.deps);
    },
    ZonesDestroy, true, true};

// Bloats the zones and imports the result into the state, where the terrain, path and sight
// bloaters find it. The import starts at the first byte of dest, so dest must hold nothing but
// this element's output.
uint32_t ZonesBloatProc(uint32_t target, uint32_t, uint32_t bytes, const void *data, const char16_t *deps,
                        MapBloatState *state, MsProgress *, TArray<uint8_t> *dest) {
    if (target != MAP_STAGE_BLOAT)
        return 1;
    const MapRect rect = MapParamsRect(state->params);
    if (!ZonesBloat(rect, state->params.flags, bytes, data, dest))
        return 0;
    // One bloat run makes the zones at most once; a second object would overwrite the first and
    // leak it.
    ASSERTMSG(!state->zones, "!state->zones");
    // The import reads what the bloater just wrote from file bytes: a refusal
    // fails the element rather than the process.
    state->zones = ZonesImport(rect, state->params.flags, dest->Count(), dest->Ptr(), deps);
    // Failing here stops later elements from working with zones that the file's data could not
    // produce.
    return state->zones != nullptr;
}

// ---------------------------------------------------------------------------
// Props

constexpr Owned<CProps> s_props{
    &CMapData::props, "!map->props", "map->props",
    [](const CMapData &m) { return PropsCreate(MapParamsRect(m.params)); },
    [](const Chunk &c) { return PropsImport(MapParamsRect(c.map.params), c.bytes, c.data, c.deps, 0); },
    PropsDestroy, true, true};

// Has its own checks for type and empty data, then joins the common import, which asserts the
// empty slot and fills it.
uint32_t PropsLoad(uint32_t stage, const char16_t *, uint32_t type, uint32_t bytes, const void *data,
                   const char16_t *deps, MsProgress *progress, CMapData *map) {
    RequireStage2(stage);
    ASSERTMSG(type == MAP_TYPE_CLIENT, "Only clients can bloat client maps");
    // Dependency names without data: a damaged file, not a bad call.
    if (!bytes || !data)
        return 0;
    return OwnedImport<s_props>(map, {*map, bytes, data, deps, progress});
}

// Bloats the props and imports them into the state for the path and sight bloaters, both of which
// need them. Like the zones, the import reads dest from its first byte.
uint32_t PropsBloatProc(uint32_t target, uint32_t type, uint32_t bytes, const void *data, const char16_t *deps,
                        MapBloatState *state, MsProgress *progress, TArray<uint8_t> *dest) {
    if (target != MAP_STAGE_BLOAT)
        return 1;
    if (RefuseServerBloat(type))
        return 0;
    if (!bytes || !data)
        return 0;
    // The bloating gets nine tenths of the element's progress and the import the last tenth, so
    // 0.9 and 0.1 must add up to the whole.
    MsProgressPush(progress, 0.9f);
    const uint32_t ok = PropsBloat(bytes, data, deps, progress, dest);
    MsProgressPop(progress);
    if (!ok)
        return 0;
    MsProgressPush(progress, 0.1f);
    ASSERTMSG(!state->props, "!state->props");
    // The result is not tested here; if no props came out, the state stays null and the path and
    // sight bloaters return 0 for it.
    state->props = PropsImport(MapParamsRect(state->params), dest->Count(), dest->Ptr(), deps, 1);
    MsProgressPop(progress);
    return 1;
}

// ---------------------------------------------------------------------------
// Water

constexpr Owned<CMapWater> s_water{
    &CMapData::water, "!map->water", "map->water",
    [](const CMapData &) { return WaterCreateDefault(); },
    [](const Chunk &c) { return WaterLoad(c.bytes, c.data, c.deps); },
    WaterDestroy, false, false};

// ---------------------------------------------------------------------------
// Mission

uint32_t MissionDefault(const MathVec2 &, uint32_t, uint32_t, MsProgress *, CMapData *map) {
    // The mission is a plain member of the map record, not an object behind a slot. That is why
    // its table row has no destroy procedure.
    MapMissionCreateDefault(&map->mission);
    return 1;
}

uint32_t MissionLoad(uint32_t stage, const char16_t *, uint32_t, uint32_t bytes, const void *data, const char16_t *,
                     MsProgress *, CMapData *map) {
    RequireStage2(stage);
    // Reads into the existing member and passes the reader's verdict on as the element's result.
    return MapMissionRead(&map->mission, bytes, data);
}

// ---------------------------------------------------------------------------
// Path

constexpr Owned<CPath> s_path{
    &CMapData::path, "!map->path", "map->path",
    [](const CMapData &m) {
        // The default path gets one start point, the origin. The point is a local, so the pointer
        // is good only for the length of the call.
        const MathVec2 start{0, 0};
        return PathCreate(m.params.masked, 1, &start);
    },
    [](const Chunk &c) { return PathLoad(c.map.params.masked, c.bytes, c.data, c.progress); },
    PathDestroy, true, false};

// Path data is bloated against the finished world: it uses the terrain, props, zones and collision
// that earlier bloaters left in the state. The order of the element list is what makes them
// available.
uint32_t PathBloatProc(uint32_t target, uint32_t type, uint32_t bytes, const void *data, const char16_t *,
                       MapBloatState *state, MsProgress *progress, TArray<uint8_t> *dest) {
    if (target != MAP_STAGE_BLOAT)
        return 1;
    if (RefuseServerBloat(type))
        return 0;
    // Terrain and props are required, and their bloaters can succeed without leaving an object, so
    // this is tested and not asserted. Zones and collision are passed on even when null.
    if (!state->terrain || !state->props)
        return 0;
    return PathBloat(MapParamsVersion(state->params), &state->params, state->params.flags, bytes, data,
                     state->terrain, state->props, state->zones, state->collision, progress, dest);
}

// ---------------------------------------------------------------------------
// Environment

constexpr Owned<CEnvironment> s_environment{
    &CMapData::environment, "!map->environment", "map->environment",
    [](const CMapData &m) { return EnvCreateDefault(MapParamsRect(m.params)); },
    nullptr,
    EnvDestroy, true, true};

// Adds one precondition to the common default: the terrain must exist, as it does when the client
// list is walked in order.
uint32_t EnvDefault(const MathVec2 &dims, uint32_t type, uint32_t stage, MsProgress *progress, CMapData *map) {
    ASSERTMSG(map->terrain, "map->terrain");
    return OwnedDefault<s_environment>(dims, type, stage, progress, map);
}

// Written out rather than built on OwnedImport because the environment is loaded against the map's
// terrain and water and is then attached to the zones. All three therefore have to be in the map
// first.
uint32_t EnvLoadProc(uint32_t stage, const char16_t *, uint32_t, uint32_t bytes, const void *data,
                     const char16_t *deps, MsProgress *, CMapData *map) {
    RequireStage2(stage);
    ASSERTMSG(!map->environment, "!map->environment");
    map->environment = EnvLoad(MapParamsRect(map->params), bytes, data, deps, map->terrain, map->water);
    if (!map->environment)
        return 0;
    // Done only after a successful load, so the zones are never pointed at a null environment.
    ZonesSetEnvironment(map->zones, map->environment);
    return 1;
}

// ---------------------------------------------------------------------------
// Locations

constexpr Owned<CLocations> s_locations{
    &CMapData::locations, "!map->locations", "map->locations",
    [](const CMapData &) { return LocationsCreate(); },
    [](const Chunk &c) { return LocationsImport(c.bytes, c.data); },
    LocationsDestroy, true, false};

// Locations depend on no other element, so the bloat state is neither read nor filled.
uint32_t LocationsBloatProc(uint32_t target, uint32_t type, uint32_t bytes, const void *data, const char16_t *,
                            MapBloatState *, MsProgress *, TArray<uint8_t> *dest) {
    if (target != MAP_STAGE_BLOAT)
        return 1;
    if (RefuseServerBloat(type))
        return 0;
    return LocationsBloat(bytes, data, dest);
}

// ---------------------------------------------------------------------------
// Map parameters

uint32_t ParamsDefault(const MathVec2 &dims, uint32_t, uint32_t, MsProgress *, CMapData *map) {
    // The one default procedure that uses the dimensions. It turns them into the parameters from
    // which the other elements take their rectangle, so it must run before them.
    MapParamsCreateDefault(&map->params, dims);
    return 1;
}

// Has no stage check, so parameters can be read at any stage; elements that need the rectangle
// rely on this having run.
uint32_t ParamsLoad(uint32_t, const char16_t *fileName, uint32_t, uint32_t bytes, const void *data,
                    const char16_t *, MsProgress *, CMapData *map) {
    return MapParamsRead(&map->params, fileName, bytes, data);
}

// Parameters have no separate bloated form: the chunk is copied as it is. The important effect is
// filling the state, which the later bloaters read for rectangle and flags.
uint32_t ParamsBloat(uint32_t target, uint32_t, uint32_t bytes, const void *data, const char16_t *,
                     MapBloatState *state, MsProgress *, TArray<uint8_t> *dest) {
    if (target != MAP_STAGE_BLOAT)
        return 1;
    AppendBytes(dest, bytes, data);
    // A bloat procedure receives no file name, so a fixed text takes the place of the name
    // argument.
    MapParamsRead(&state->params, u"FILT", bytes, data);
    return 1;
}

// ---------------------------------------------------------------------------
// Collision

constexpr Owned<MapCollision> s_collision{
    &CMapData::collision, "!map->collision", "map->collision",
    [](const CMapData &) { return MapCollisionCreate(); },
    [](const Chunk &c) { return MapCollisionImport(c.bytes, c.data, false); },
    MapCollisionFree, true, true};

// The collision chunk is copied unchanged, then imported so that PathBloatProc can use it. Unlike
// the terrain and props bloaters, this one fails if the import gives nothing.
uint32_t CollisionBloat(uint32_t target, uint32_t type, uint32_t bytes, const void *data, const char16_t *,
                        MapBloatState *state, MsProgress *, TArray<uint8_t> *dest) {
    if (target != MAP_STAGE_BLOAT)
        return 1;
    if (type != MAP_TYPE_CLIENT && type != MAP_TYPE_EDIT_BLOATED) {
        ErrAssert("Cannot bloat server collision data", __FILE__, __LINE__);
        return 0;
    }
    // Taken before the append: the count minus start is then exactly the length of this chunk,
    // whatever dest held earlier.
    const uint32_t start = dest->Count();
    AppendBytes(dest, bytes, data);
    ASSERTMSG(!state->collision, "!state->collision");
    // The pointer is computed from dest after the append, because growing the array may move its
    // storage.
    state->collision = MapCollisionImport(dest->Count() - start, dest->Ptr() + start, true);
    return state->collision != nullptr;
}

// ---------------------------------------------------------------------------
// Light

constexpr Owned<MapLight> s_light{
    &CMapData::light, "!map->light", "map->light",
    [](const CMapData &) { return MapLightCreate(); },
    nullptr,
    MapLightFree, true, true};

// The light is created empty first and then filled by the loader, so a failure leaves a
// half-filled object to clean up; the common import has no such step.
uint32_t LightLoad(uint32_t, const char16_t *, uint32_t, uint32_t bytes, const void *data, const char16_t *,
                   MsProgress *, CMapData *map) {
    ASSERTMSG(!map->light, "!map->light");
    // The slot is set before loading, so both the success and the failure path work on the same
    // pointer.
    map->light = MapLightCreate();
    if (MapLightLoad(map->light, bytes, data))
        return 1;
    // The loader destroys only the elements before the failing one.
    MapLightFree(map->light);
    // Emptied so that the failed map does not hold a freed light, and the slot again counts as not
    // loaded.
    map->light = nullptr;
    return 0;
}

// ---------------------------------------------------------------------------
// Shore

constexpr Owned<CShore> s_shore{
    &CMapData::shore, "!map->shore", "map->shore",
    [](const CMapData &m) { return ShoreCreateDefault(MapParamsRect(m.params)); },
    [](const Chunk &c) { return ShoreCreate(MapParamsRect(c.map.params), c.bytes, c.data, c.deps); },
    ShoreDestroy, true, false};

// ---------------------------------------------------------------------------
// Sight

constexpr Owned<CSight> s_sight{
    &CMapData::sight, "!map->sight", "map->sight",
    [](const CMapData &m) { return StCreateDefault(m.params.masked, MapParamsRect(m.params)); },
    [](const Chunk &c) { return StCreate(c.map.params.masked, MapParamsRect(c.map.params), c.bytes, c.data); },
    StDestroy, true, false};

// Needs the props from the state and passes the zones on even when null; the terrain plays no
// part.
uint32_t SightBloatProc(uint32_t target, uint32_t type, uint32_t bytes, const void *data, const char16_t *,
                        MapBloatState *state, MsProgress *progress, TArray<uint8_t> *dest) {
    if (target != MAP_STAGE_BLOAT)
        return 1;
    if (RefuseServerBloat(type))
        return 0;
    // PropsBloatProc may succeed without leaving props, so their absence is an ordinary failure
    // here.
    if (!state->props)
        return 0;
    return StBloat(MapParamsRect(state->params), state->params.flags, bytes, data, state->props, state->zones, progress, dest)
               ? 1
               : 0;
}

// ---------------------------------------------------------------------------
// Sound

constexpr Owned<CMapSound> s_sound{
    &CMapData::sound, "!map->sound", "map->sound",
    [](const CMapData &m) { return MapSoundCreateDefault(MapParamsRect(m.params), m.environment); },
    [](const Chunk &c) { return MapSoundCreate(MapParamsRect(c.map.params), c.bytes, c.data, c.deps); },
    MapSoundDestroy, true, true};

// The default sound is made from the rectangle and the environment, so the environment must come
// earlier in the element list; the assertion names the missing one before the maker sees a null.
uint32_t SoundDefault(const MathVec2 &dims, uint32_t type, uint32_t stage, MsProgress *progress, CMapData *map) {
    ASSERTMSG(map->environment, "map->environment");
    return OwnedDefault<s_sound>(dims, type, stage, progress, map);
}

// ---------------------------------------------------------------------------
// Cube map

constexpr Owned<CCubeMaps> s_cubeMap{
    &CMapData::cubeMap, "!map->cubeMap", "map->cubeMap",
    [](const CMapData &) { return CubeMapsCreate(); },
    [](const Chunk &c) { return CubeMapsImport(c.bytes, c.data, c.deps); },
    CubeMapsDestroy, true, true};

// ---------------------------------------------------------------------------
// Vis data: a map without it simply has none.

uint32_t VisDataDefault(const MathVec2 &, uint32_t, uint32_t, MsProgress *, CMapData *) {
    // Leaves the slot null and reports success, which is why the destroy procedure has to accept
    // an empty slot.
    return 1;
}

// Works for any stage and for a map without vis data, where OwnedDestroy would assert.
void VisDataDestroy(uint32_t, CMapData *map) {
    if (map->visData) {
        MapVisDataFree(map->visData);
        map->visData = nullptr;
    }
}

// Succeeds whatever the import returns: a null result leaves the map in the same state as one that
// came without this chunk.
uint32_t VisDataLoad(uint32_t stage, const char16_t *, uint32_t, uint32_t bytes, const void *data, const char16_t *,
                     MsProgress *, CMapData *map) {
    RequireStage2(stage);
    ASSERTMSG(!map->visData, "!map->visData");
    map->visData = MapVisDataImport(MapParamsRect(map->params), bytes, data);
    return 1;
}

// ---------------------------------------------------------------------------
// Occluders

constexpr Owned<COccluders> s_occluders{
    &CMapData::occluders, "!map->occluders", "map->occluders",
    [](const CMapData &) { return OccludersCreate(); },
    [](const Chunk &c) { return OccludersImport(c.bytes, c.data, c.deps); },
    OccludersDestroy, true, true};

// ---------------------------------------------------------------------------
// Path engine

constexpr Owned<PathEngineWrapper> s_pathEngine{
    &CMapData::pathEngine, "!map->pathEngine", "map->pathEngine",
    [](const CMapData &) { return PathEngineCreate(); },
    [](const Chunk &c) { return PathEngineLoad(c.bytes, c.data); },
    PathEngineDestroy, true, false};

// The chunk is passed through unchanged to the bloated stage; other targets succeed with no
// output. No object is built, as no other bloater asks for the path engine.
uint32_t PathEngineBloat(uint32_t target, uint32_t, uint32_t bytes, const void *data, const char16_t *,
                         MapBloatState *, MsProgress *, TArray<uint8_t> *dest) {
    if (target == MAP_STAGE_BLOAT)
        AppendBytes(dest, bytes, data);
    return 1;
}

// ---------------------------------------------------------------------------
// The tables.

const MapChunkInfo s_chunkInfo[MAP_ELEMENT_COUNT] = {
    {nullptr, nullptr, HeaderLoad, nullptr, u"Header"},
    {nullptr, nullptr, nullptr, nullptr, u"Editor (old)"},
    {TerrainDefault, OwnedDestroy<s_terrain>, TerrainLoad, TerrainBloatProc, u"Terrain"},
    {OwnedDefault<s_zones>, OwnedDestroy<s_zones>, OwnedLoad<s_zones>, ZonesBloatProc, u"Zones"},
    {OwnedDefault<s_props>, OwnedDestroy<s_props>, PropsLoad, PropsBloatProc, u"Props"},
    {nullptr, nullptr, nullptr, nullptr, u"Obsolete (1)"},
    {OwnedDefault<s_water>, OwnedDestroy<s_water>, OwnedLoad<s_water>, nullptr, u"Water"},
    {MissionDefault, nullptr, MissionLoad, nullptr, u"Mission"},
    {OwnedDefault<s_path>, OwnedDestroy<s_path>, OwnedLoad<s_path>, PathBloatProc, u"Path"},
    {EnvDefault, OwnedDestroy<s_environment>, EnvLoadProc, nullptr, u"Environment"},
    {OwnedDefault<s_locations>, OwnedDestroy<s_locations>, OwnedLoad<s_locations>, LocationsBloatProc, u"Locations"},
    {nullptr, nullptr, nullptr, nullptr, u"Obsolete (2)"},
    {ParamsDefault, nullptr, ParamsLoad, ParamsBloat, u"Map Parameters"},
    {nullptr, nullptr, nullptr, nullptr, u"Editor"},
    {OwnedDefault<s_collision>, OwnedDestroy<s_collision>, OwnedLoad<s_collision>, CollisionBloat, u"Collision"},
    {OwnedDefault<s_light>, OwnedDestroy<s_light>, LightLoad, nullptr, u"Light"},
    {OwnedDefault<s_shore>, OwnedDestroy<s_shore>, OwnedLoad<s_shore>, nullptr, u"Shore"},
    {OwnedDefault<s_sight>, OwnedDestroy<s_sight>, OwnedLoad<s_sight>, SightBloatProc, u"Sight"},
    {SoundDefault, OwnedDestroy<s_sound>, OwnedLoad<s_sound>, nullptr, u"Sound"},
    {OwnedDefault<s_cubeMap>, OwnedDestroy<s_cubeMap>, OwnedLoad<s_cubeMap>, nullptr, u"CubeMap"},
    {VisDataDefault, VisDataDestroy, VisDataLoad, nullptr, u"VisData"},
    {OwnedDefault<s_occluders>, OwnedDestroy<s_occluders>, OwnedLoad<s_occluders>, nullptr, u"Occluders"},
    {OwnedDefault<s_pathEngine>, OwnedDestroy<s_pathEngine>, OwnedLoad<s_pathEngine>, PathEngineBloat, u"PathEngine"},
};

// The order is a dependency order, not a listing. Parameters precede whatever needs the rectangle,
// zones precede terrain, terrain and water precede the environment, and the environment precedes
// sound. Moving an entry can trip the assertions in the default procedures or leave a bloater
// without its inputs.
const MapTypeElement s_clientElements[] = {
    {MAP_ELEMENT_HEADER, 0},    {MAP_ELEMENT_PARAMS, 0},      {MAP_ELEMENT_PROPS, 0},
    {MAP_ELEMENT_ZONES, 0},     {MAP_ELEMENT_COLLISION, 0},   {MAP_ELEMENT_CUBE_MAP, 0},
    {MAP_ELEMENT_TERRAIN, 0},   {MAP_ELEMENT_MISSION, 0},     {MAP_ELEMENT_WATER, 0},
    {MAP_ELEMENT_PATH, 0},      {MAP_ELEMENT_ENVIRONMENT, 0}, {MAP_ELEMENT_LOCATIONS, 0},
    {MAP_ELEMENT_LIGHT, 0},     {MAP_ELEMENT_SHORE, 0},       {MAP_ELEMENT_SIGHT, 0},
    {MAP_ELEMENT_SOUND, 0},     {MAP_ELEMENT_VIS_DATA, 0},    {MAP_ELEMENT_OCCLUDERS, 0},
    {MAP_ELEMENT_PATH_ENGINE, 0},
};

// The client order with the two editor elements added. Their table rows have no procedures at all,
// so whoever walks this list must test a procedure for null before calling it.
const MapTypeElement s_editElements[] = {
    {MAP_ELEMENT_HEADER, 0},      {MAP_ELEMENT_PARAMS, 0},      {MAP_ELEMENT_EDITOR_OLD, 0},
    {MAP_ELEMENT_PROPS, 0},       {MAP_ELEMENT_ZONES, 0},       {MAP_ELEMENT_COLLISION, 0},
    {MAP_ELEMENT_CUBE_MAP, 0},    {MAP_ELEMENT_TERRAIN, 0},     {MAP_ELEMENT_MISSION, 0},
    {MAP_ELEMENT_WATER, 0},       {MAP_ELEMENT_PATH, 0},        {MAP_ELEMENT_ENVIRONMENT, 0},
    {MAP_ELEMENT_LOCATIONS, 0},   {MAP_ELEMENT_LIGHT, 0},       {MAP_ELEMENT_SHORE, 0},
    {MAP_ELEMENT_SIGHT, 0},       {MAP_ELEMENT_SOUND, 0},       {MAP_ELEMENT_VIS_DATA, 0},
    {MAP_ELEMENT_OCCLUDERS, 0},   {MAP_ELEMENT_PATH_ENGINE, 0}, {MAP_ELEMENT_EDITOR, 0},
};

// A short list without zones, collision, water, environment and the other client-side elements.
// Props and terrain carry the flag that sets their dependency chunks aside.
const MapTypeElement s_serverElements[] = {
    {MAP_ELEMENT_HEADER, 0},  {MAP_ELEMENT_PARAMS, 0},    {MAP_ELEMENT_PROPS, MAP_TYPE_ELEMENT_NO_DEPS},
    {MAP_ELEMENT_TERRAIN, MAP_TYPE_ELEMENT_NO_DEPS},       {MAP_ELEMENT_MISSION, 0},
    {MAP_ELEMENT_PATH, 0},    {MAP_ELEMENT_LOCATIONS, 0}, {MAP_ELEMENT_SIGHT, 0},
    {MAP_ELEMENT_PATH_ENGINE, 0},
};

template <size_t N>
constexpr uint32_t CountOf(const MapTypeElement (&)[N]) {
    // Taking the array by reference keeps its length in the type; a plain pointer would not
    // compile, so the count cannot differ from the list it belongs to.
    return uint32_t(N);
}

// Indexed by map type, so the rows must stay in the order of the type values. The two edit rows
// share one element list and differ in their stage, raw or bloated.
const MapTypeInfo s_mapTypeInfo[MAP_TYPES] = {
    {CountOf(s_clientElements), s_clientElements, MAP_STAGE_BLOAT, 3},
    {CountOf(s_editElements), s_editElements, MAP_STAGE_RAW, 1},
    {CountOf(s_serverElements), s_serverElements, MAP_STAGE_BLOAT, 1},
    {CountOf(s_editElements), s_editElements, MAP_STAGE_BLOAT, 1},
};

// Indexed by stage value; a new stage needs its text at the matching place.
const char16_t *const s_stageText[MAP_STAGES] = {u"Raw", u"Stripped", u"Bloated"};

}  // namespace

// Gives a reference into the static table, valid for the whole run. Procedures in the row may be
// null, and an id from a file must be checked by the caller, because a number out of range is
// treated as a programming error.
const MapChunkInfo &MapGetChunkInfo(uint32_t element) {
    ASSERTMSG(element < MAP_ELEMENT_COUNT, "ptr->id < arrsize(s_chunkInfo)");
    return s_chunkInfo[element];
}

// As with the chunk table, the range is a contract: types are chosen by code, so a wrong one
// asserts.
const MapTypeInfo &MapGetTypeInfo(uint32_t type) {
    ASSERTMSG(type < MAP_TYPES, "type < MAP_TYPES");
    return s_mapTypeInfo[type];
}

// The returned text is a static string that the caller must not free.
const char16_t *MapStageText(uint32_t stage) {
    ASSERTMSG(stage < MAP_STAGES, "mapStage < arrsize(s_stageText)");
    return s_stageText[stage];
}

// Gives a map with no elements yet; the walk over the element list fills the slots afterwards. The
// caller owns the record and ends it with MapDataFree.
CMapData *MapDataAlloc(uint32_t type) {
    ASSERTMSG(type < MAP_TYPES, "type < MAP_TYPES");
    // The empty braces value-initialise the record; the "slot is empty" assertions of the element
    // procedures rely on null pointers here.
    auto *map = new CMapData{};
    MapDataInit(map);
    map->type = type;
    return map;
}

// Sets up the members that belong to the record itself and leaves the element slots alone, so it
// must not be taken as a way to empty a loaded map.
void MapDataInit(CMapData *map) {
    for (auto &points : map->mission.points) {
        points.clear();
        // Room for 16 points in each list up front, so small missions fill it without
        // reallocating; more points still fit, at the price of growth.
        points.reserve(16);
    }
    map->renderModels.Clear();
    map->renderModels.SetChunk(64);
    MapOverlayManagerInit(&map->overlays);
    // All 32 bits set, so every render flag starts switched on.
    map->renderFlags = 0xFFFFFFFF;
}

// Frees the record and what it holds directly. The objects behind the element slots are not
// touched, so their destroy procedures must run first or those objects leak. Null is accepted and
// does nothing.
void MapDataFree(CMapData *map) {
    if (!map)
        return;
    map->renderModels.Free();
    MapOverlayManagerDestroy(&map->overlays);
    // Comes last: the render models and overlays are members of the record, and the mission's
    // point lists are released by their own destructors here.
    delete map;
}
