// The environment object: its records and tags, the built-in defaults, the
// shared file-name table, creation and destruction, tagged fades, the
// fireworks night look and the queries the map forwards.
#include "engine/map/environment/env.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/grdev.h"
#include "engine/map/environment/envwater.h"
#include "engine/map/environment/envdataimport.h"
#include "engine/services/postproc/postproc.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>

namespace {

// Value initialisation leaves each group not named here at zero or null, so the defaults have no
// fog distances, light intensities, wind or file names. Colours are stored blue, green, red; the
// fog bytes 128, 128, 96 become 0xFF608080 in FogColor. Water colours carry a fourth byte, while
// tint, fog and light colours have three.
EnvSettings MakeDefaults() {
    EnvSettings s{};
    const uint8_t white[3] = {255, 255, 255}, fog[3] = {128, 128, 96}, ambient[3] = {255, 200, 200},
                  sun[3] = {128, 255, 255}, water0[4] = {0xd0, 0xb0, 0x80, 0xc0},
                  water1[4] = {0x80, 0x80, 0x80, 0x60};
    memcpy(s.postProc.tintColor, white, 3);
    memcpy(s.fog.fogColor, fog, 3);
    memcpy(s.light.ambientColor, ambient, 3);
    memcpy(s.light.sunColor, sun, 3);
    s.water.waterType = 1;
    s.water.waterFlags = 7;
    // The nine scalars end up as six times 1, then 0.5, 0 and 0.5.
    for (uint32_t i = 0; i < 6; ++i)
        s.water.scalars[i] = 1.0f;
    s.water.scalars[6] = 0.5f;
    s.water.scalars[7] = 0.0f;
    s.water.scalars[8] = 0.5f;
    memcpy(s.water.waterColor0, water0, 4);
    memcpy(s.water.waterColor1, water1, 4);
    return s;
}

// One shared name: records point at `name`, equal names ignoring case share it.
struct EnvFileEntry : THashKeyStrI {
    // Counts the record fields that hold this name. EnvFileRelease takes the entry out of the
    // table and frees it when the count drops from 1 to 0.
    std::atomic<uint32_t> refs{0};
    // The table is intrusive: it chains entries through this member, whose offset Files() passes
    // to it.
    THashLink link;
};

// A function-local static, so the table is built on first use and does not depend on the start-up
// order of other globals.
THashTable<EnvFileEntry, THashKeyStrI> &Files() {
    static THashTable<EnvFileEntry, THashKeyStrI> s_files(LIST_LINK_OFFSET(EnvFileEntry, link));
    return s_files;
}

// The scale for environments still to be set up. EnvInit copies it into appliedFogScale, so
// changing it here leaves the copy in an existing environment alone.
float s_fogScale = 1.0f;

// Cell side of the record grid, in tiles. EnvInit passes it both to the rectangle check and to
// PartitionCreate; the two must agree, or the check would measure other cells than the grid gets.
constexpr uint32_t ENV_PARTITION_CHUNK_TILES = 16;

// Returns null for an unknown id; EnvAddTag relies on that to assert that ids are unique.
EnvTag *FindTag(const CEnvironment *env, uint32_t tagId) {
    THashKeyVal key;
    key.m_value = tagId;
    return env->tags.Find(key);
}

// Packs blue into the lowest byte and sets alpha to 255: the bytes 10, 20, 30 give 0xFF1E140A.
uint32_t FogColor(const uint8_t bgr[3]) {
    return uint32_t(bgr[0]) | uint32_t(bgr[1]) << 8 | uint32_t(bgr[2]) << 16 | 0xFF000000u;
}

// The stored colours have three bytes and the output four, so the last byte is set to 0 by hand
// rather than left undefined.
void CopyLightColors(const EnvSettings &s, EnvLightColors *out) {
    ASSERT(out);
    memcpy(out->ambientColor, s.light.ambientColor, 3);
    out->ambientColor[3] = 0;
    out->ambientIntensity = s.light.ambientIntensity;
    memcpy(out->sunColor, s.light.sunColor, 3);
    out->sunColor[3] = 0;
    out->sunIntensity = s.light.sunIntensity;
    out->sunAngle = s.sunAngle;
}

// The setting groups a fade moves: everything but the shape, flags and links.
void CopyGroups(EnvSettings *dst, const EnvSettings &src) {
    dst->clouds = src.clouds;
    dst->postProc = src.postProc;
    dst->fog = src.fog;
    dst->light = src.light;
    dst->sunAngle = src.sunAngle;
    dst->extraFile = src.extraFile;
    dst->sky = src.sky;
    dst->water = src.water;
    dst->wind = src.wind;
}

// Ends a running show and puts back the settings from before it.
void EndShow(CEnvironment *env) {
    // Without a show savedGlobal holds no settings to restore, so going on would wipe the global
    // record.
    if (!env->fireworks)
        return;
    FireworksDestroy(env->fireworks);
    env->fireworks = nullptr;
    // The global record's present names are given up first. The saved copy took its own references
    // in EnvFireworksStart, and the assignment hands them over with the pointers.
    EnvRecordReleaseFiles(&env->envGlobal);
    static_cast<EnvSettings &>(env->envGlobal) = env->savedGlobal;
    // Cleared without a release, because the references now belong to the global record; releasing
    // them here would count them down twice.
    env->savedGlobal = EnvSettings{};
}

}  // namespace

// EnvCreateDefault copies these into the global record. They name no files, so that copy needs no
// EnvRecordAcquireFiles.
EnvSettings EnvDefaultSettings = MakeDefaults();

CEnvironment::CEnvironment() : envArray(64), tags(LIST_LINK_OFFSET(EnvTag, link), HASH_SLOTS_DEFAULT) {
    EnvCloudsInit(&clouds);
    EnvLightInit(&light);
    EnvRecordInit(&envGlobal);
    PartitionInit(&partition);
    // Members reach their owner from birth, before EnvInit runs.
    clouds.environment = this;
    sky.m_env = this;
}

// ---------------------------------------------------------------------------
// Records.

void EnvRecordInit(EnvRecord *record) {
    // Overwrites name pointers without releasing them, so a record in use must give up its names
    // first. The index starts at -1, which EnvGetRecord reads as the global record; EnvInit
    // numbers the positioned ones later.
    ASSERT(record);
    static_cast<EnvSettings &>(*record) = EnvSettings{};
    record->index = -1;
    record->partition = PartitionEntry{};
    // The grid stores partition entries, and this pointer leads from an entry back to its record.
    record->partition.object = record;
    record->tag = nullptr;
    record->polygon.Free();
    record->polygon.SetChunk(32);
}

// Frees the polygon and resets the grid entry, but neither releases file names nor deletes the
// record; EnvObjectFree does both around this call.
void EnvRecordFree(EnvRecord *record) {
    ASSERT(record);
    record->polygon.Free();
    record->partition = PartitionEntry{};
}

EnvRecord *EnvRecordNew() {
    auto *record = new EnvRecord();
    EnvRecordInit(record);
    return record;
}

// Index -1 means the global record; other values must lie inside envArray. The returned pointer
// stays owned by the environment.
EnvRecord *EnvGetRecord(CEnvironment *env, int32_t index) {
    ASSERT(env);
    if (index == -1)
        return &env->envGlobal;
    ASSERTMSG(index >= 0 && uint32_t(index) < env->envArray.Count(), "index < m_count");
    return env->envArray[uint32_t(index)];
}

namespace {
// The single list of fields that hold shared names. Acquire and release both go through it, so a
// new file field added here stays balanced in both; CopyGroups has to move it too.
template <class Proc>
void ForEachFile(EnvSettings *record, Proc proc) {
    ASSERT(record);
    proc(&record->water.textures[0]);
    proc(&record->water.textures[1]);
    proc(&record->clouds.texture);
    proc(&record->extraFile);
    proc(&record->sky.texture);
    for (const char16_t *&layer : record->sky.layerTextures)
        proc(&layer);
}
}  // namespace

// Replaces each pointer with the shared copy and adds one reference, so the strings passed in need
// not outlive the call. After a plain copy of settings, this gives the copy references of its own.
void EnvRecordAcquireFiles(EnvSettings *record) {
    ForEachFile(record, [](const char16_t **name) { *name = EnvFileAcquire(*name); });
}

// Leaves the old pointers in the fields. The caller must overwrite or discard them, since a name
// whose last reference went is freed.
void EnvRecordReleaseFiles(EnvSettings *record) {
    ForEachFile(record, [](const char16_t **name) { EnvFileRelease(*name); });
}

// The first spelling wins: after "Art\Sky.tex", a request for "art\sky.TEX" returns the pointer to
// the first string. Equal names can therefore be compared by pointer. Each non-null result needs
// one EnvFileRelease.
const char16_t *EnvFileAcquire(const char16_t *name) {
    if (!name)
        return nullptr;
    THashKeyStrI key;
    key.m_str = name;
    EnvFileEntry *entry = Files().Find(key);
    if (!entry) {
        entry = new EnvFileEntry;
        // The entry keeps its own copy, which serves both as the hash key and as the string handed
        // out.
        entry->m_str = StrDup(name);
        Files().Add(entry);
    }
    entry->refs.fetch_add(1);
    return entry->m_str;
}

// Null is ignored, as in EnvFileAcquire, so empty fields need no check. Releasing a name that is
// not in the table is a caller error and asserts.
void EnvFileRelease(const char16_t *name) {
    if (!name)
        return;
    THashKeyStrI key;
    key.m_str = name;
    EnvFileEntry *entry = Files().Find(key);
    ASSERTMSG(entry, "obj");
    const uint32_t prev = entry->refs.fetch_sub(1);
    ASSERTMSG(prev, "prevCount");
    // fetch_sub returns the count before the subtraction, so 1 means this was the last holder.
    if (prev != 1)
        return;
    // The entry leaves the table before its string is freed, because that string is its key. The
    // argument is often the same pointer, so it must not be read after this.
    Files().Remove(entry);
    MemFree(const_cast<char16_t *>(entry->m_str));
    delete entry;
}

uint32_t EnvFileTableCount() {
    uint32_t count = 0;
    for (EnvFileEntry *e = Files().Head(); e; e = Files().Next(e))
        ++count;
    return count;
}

// Keeps one entry per index by summing weights: adding index 3 with 0.25 and again with 0.5 leaves
// a single entry of 0.75. The search is linear.
void EnvSelectionAdd(TArray<EnvSelection> *list, int32_t index, float weight) {
    for (EnvSelection &entry : std::span(list->Ptr(), list->Count())) {
        if (entry.index == index) {
            entry.weight += weight;
            return;
        }
    }
    list->Add(EnvSelection{index, weight});
}

// Divides each weight by x, which must not be zero. With x = 4 a weight of 2 becomes 0.5.
void EnvSelectionScale(TArray<EnvSelection> *list, float x) {
    const float k = 1.0f / x;
    for (EnvSelection &entry : std::span(list->Ptr(), list->Count()))
        entry.weight *= k;
}

// Sorts by falling weight even if nothing is cut; the stable sort keeps equal weights in the order
// they were added. Only a cut list is rescaled to sum to 1: weights 0.2, 0.5, 0.3 with keep 2
// become 0.5 and 0.3, then 0.625 and 0.375.
void EnvSelectionKeepHeaviest(TArray<EnvSelection> *list, uint32_t keep) {
    if (list->Count() > 1)
        std::stable_sort(list->Ptr(), list->Term(),
                         [](const EnvSelection &a, const EnvSelection &b) { return a.weight > b.weight; });
    if (list->Count() <= keep)
        return;
    list->Reduce(keep);
    float sum = 0;
    for (const EnvSelection &entry : std::span(list->Ptr(), list->Count()))
        sum += entry.weight;
    if (sum > 0) {  // two zero weights stay zero rather than becoming NaN
        for (EnvSelection &entry : std::span(list->Ptr(), list->Count()))
            entry.weight /= sum;
    }
}

// The map rectangle comes from the file: one a grid of such cells cannot
// cover (over 255 cells a side, reversed or not finite) gets an empty grid,
// so what the grid sorts applies everywhere instead.
PartitionRect EnvFitPartitionRect(const MapRect &rect, uint32_t chunkTiles) {
    const float cell = float(chunkTiles) * PARTITION_TILE_SIZE;
    const float w = (rect.x1 - rect.x0) / cell, h = (rect.y1 - rect.y0) / cell;
    // A NaN fails each comparison, and an infinite far corner gives a size outside the range, so
    // isfinite is asked of the near corner alone.
    if (std::isfinite(rect.x0) && std::isfinite(rect.y0) && w >= 0 && w < 255.0f && h >= 0 && h < 255.0f)
        return {rect.x0, rect.y0, rect.x1, rect.y1};
    LogMsg(2, u"Environment ignores the map rectangle (%g, %g, %g, %g)", double(rect.x0), double(rect.y0),
           double(rect.x1), double(rect.y1));
    return {0, 0, 0, 0};
}

// Channels go in and out as blue, green, red. The limit is 255.5 because anything from there up
// would round to 256, which wraps to 0 in a byte.
void EnvColorToBytes3(float b, float g, float r, uint8_t out[3]) {
    ASSERTMSG(b < 255.5f, "color.b < 255.5");
    ASSERTMSG(g < 255.5f, "color.g < 255.5");
    ASSERTMSG(r < 255.5f, "color.r < 255.5");
    out[0] = uint8_t(MathRoundUnsigned(b));
    out[1] = uint8_t(MathRoundUnsigned(g));
    out[2] = uint8_t(MathRoundUnsigned(r));
}

void EnvColorToBytes4(float b, float g, float r, float a, uint8_t out[4]) {
    EnvColorToBytes3(b, g, r, out);
    ASSERTMSG(a < 255.5f, "color.a < 255.5");
    out[3] = uint8_t(MathRoundUnsigned(a));
}

// Index -1 tags the global record. The tag table owns the tag and EnvObjectFree deletes it; the
// record only points back, to the tag added last.
EnvTag *EnvAddTag(CEnvironment *env, uint32_t tagId, int32_t index, uint32_t flags) {
    EnvRecord *record = EnvGetRecord(env, index);
    ASSERTMSG(!FindTag(env, tagId), "!tag");
    auto *tag = new EnvTag;
    tag->m_value = tagId;
    tag->index = index;
    tag->flags = flags;
    env->tags.Add(tag);
    record->tag = tag;
    return tag;
}

// ---------------------------------------------------------------------------
// Creation and destruction.

CEnvironment *EnvCreateDefault(const MapRect &rect) {
    auto *env = new CEnvironment();
    // Assigning through the base type replaces the settings alone and leaves the record's index,
    // polygon and grid entry as the constructor set them.
    static_cast<EnvSettings &>(env->envGlobal) = EnvDefaultSettings;
    env->envGlobal.tag = nullptr;
    EnvInit(env, rect, nullptr, nullptr);
    return env;
}

CEnvironment *EnvLoad(const MapRect &rect, uint32_t bytes, const void *data, const char16_t *deps, CTerrain *terrain,
                      CMapWater *water) {
    // A failed import returns null before EnvInit runs, so nothing has reached the device or the
    // water yet.
    CEnvironment *env = EnvImport(bytes, data, deps);
    if (!env)
        return nullptr;
    EnvInit(env, rect, terrain, water);
    return env;
}

void EnvInit(CEnvironment *env, const MapRect &rect, CTerrain *terrain, CMapWater *water) {
    ASSERT(env);
    env->windDirection = {1, 0, 0};
    // A plain copy that takes no name references; its pointers lean on those the global record
    // holds.
    env->applied = env->envGlobal;
    env->appliedFogScale = s_fogScale;
    env->waterReflects = 0;

    EnvLightSetup(&env->light, rect, env->envGlobal.light, env->envGlobal.sunAngle);

    env->clouds.environment = env;
    env->sky.m_env = env;
    env->sky.m_farDist = ENV_FAR_DISTANCE;
    // Both terrain and water may be null, as in EnvCreateDefault; the steps that need them are
    // then skipped.
    if (terrain)
        EnvCloudsBuildAlphaTextures(&env->clouds, terrain);

    PartitionCreate(&env->partition, EnvFitPartitionRect(rect, ENV_PARTITION_CHUNK_TILES), ENV_PARTITION_CHUNK_TILES);
    env->partition.m_queryStamp = 0;
    for (uint32_t i = 0; i < env->envArray.Count(); ++i) {
        EnvRecord *record = env->envArray[i];
        // Records keep squared radii, while the grid wants the plain one: 40000 becomes 200.
        // MathSqrt works in place, hence the local copy.
        float radius = record->outerRadiusSq;
        MathSqrt(&radius);
        record->partition.object = record;
        PartitionInsertCircle(&env->partition, &record->partition, record->centre.x, record->centre.y, radius);
        // The index is the record's place in envArray, the same number EnvGetRecord and tags use.
        record->index = int32_t(i);
    }

    // A missing name is not passed on, so the water keeps whatever texture it already has.
    if (water && env->envGlobal.water.textures[0])
        WaterSetPatternTexture(water, env->envGlobal.water.textures[0]);
    if (water && env->envGlobal.water.textures[1])
        WaterSetPerturbationTexture(water, env->envGlobal.water.textures[1]);

    // Without a device (a map loaded headless) there is nothing to tell.
    if (GrDeviceExists()) {
        const EnvFogGroup &fog = env->envGlobal.fog;
        const uint32_t color = FogColor(fog.fogColor);
        // Only the fog end is scaled: with an end of 1000 and a scale of 1.55 the device gets
        // 1550, while the start goes through unchanged.
        GrDeviceSetFog(nullptr, &color, fog.fogStart, fog.fogEnd * env->appliedFogScale);
        // The device takes haze distances negated, so 50 and 400 are sent as -50 and -400.
        GrDeviceSetHaze(nullptr, -fog.hazeStart, -fog.hazeEnd);
    }
}

// Expects the records and tags to be deleted already, as EnvObjectFree does; here only the
// containers and the built-in parts are torn down.
void EnvObjectFreeMembers(CEnvironment *env) {
    env->envArray.Free();
    HashDestroy(&env->tags);
    PartitionFree(&env->partition);
    EnvRecordFree(&env->envGlobal);
    EnvSkyDestroy(&env->sky);
    EnvLightFree(&env->light);
    EnvCloudsFree(&env->clouds);
}

// Pass releaseNames only if the records' names went through EnvRecordAcquireFiles, since
// EnvFileRelease asserts on a name it cannot find. The global record's names are not touched here;
// EnvDestroy releases them itself.
void EnvObjectFree(CEnvironment *env, bool releaseNames) {
    while (EnvTag *tag = env->tags.Head()) {
        env->tags.Remove(tag);
        delete tag;
    }
    for (uint32_t i = 0; i < env->envArray.Count(); ++i) {
        EnvRecord *record = env->envArray[i];
        if (releaseNames)
            EnvRecordReleaseFiles(record);
        EnvRecordFree(record);
        delete record;
    }
    EnvObjectFreeMembers(env);
    delete env;
}

void EnvDestroy(CEnvironment *env) {
    ASSERT(env);
    // Must come first: it puts the saved settings and their references back into the global
    // record, where the release below finds them.
    EndShow(env);

    // The grid links entries that sit inside the records, so it is emptied before those are
    // deleted.
    PartitionClear(&env->partition);
    EnvRecordReleaseFiles(&env->envGlobal);
    EnvObjectFree(env, true);

    if (GrDeviceExists()) {
        const uint32_t black = 0;
        GrDeviceSetFog(nullptr, &black, 0, 0);
        GrDeviceSetHaze(nullptr, 0, 0);
    }
    PostProcReset();
}

// ---------------------------------------------------------------------------
// Tagged fades and the fireworks look.

void EnvFade(CEnvironment *env, uint32_t fromTag, uint32_t toTag, float) {
    ASSERT(env);
    // The record tagged toTag is only read; the one tagged fromTag is overwritten. Both checks on
    // the source of the settings come before any change, so a bad toTag leaves records and
    // selections as they were.
    const EnvTag *to = FindTag(env, toTag);
    if (!to) {
        LogMsg(2, u"EnvFade() could not find tagged environment %u", toTag);
        return;
    }
    // Only positioned records can be faded to; the global one has no index.
    if (to->index < 0 || uint32_t(to->index) >= env->envArray.Count()) {
        LogMsg(2, u"EnvFade() tagged environment %u is not a positioned environment", toTag);
        return;
    }
    const EnvTag *from = FindTag(env, fromTag);
    if (!from || from->index != to->index) {
        // An unknown fromTag, or one on the global record, makes the global record the target.
        EnvRecord *target = from && from->index >= 0 && uint32_t(from->index) < env->envArray.Count()
                                ? env->envArray[uint32_t(from->index)]
                                : &env->envGlobal;
        EnvRecord *source = env->envArray[uint32_t(to->index)];
        EnvSettings moved = *source;
        // The copy takes the target's new references before the old ones go. CopyGroups then moves
        // the pointers across, so the target holds one reference for each of its names.
        EnvRecordAcquireFiles(&moved);
        EnvRecordReleaseFiles(target);
        CopyGroups(target, moved);
    }
    // Done even if both tags name the same record and no setting changed.
    EnvCloudsInvalidate(&env->clouds);
    EnvSkyInvalidate(&env->sky);
}

void EnvFireworksStart(CEnvironment *env, const char16_t *file1, const char16_t *file2, const char16_t *file3,
                       const char16_t *file4, const char16_t *skyFile, const char16_t *file6, uint32_t kind) {
    ASSERT(env);
    // A second start must not reach the save below, or the night look would replace the real
    // settings in savedGlobal.
    if (env->fireworks)
        return;
    env->fireworks = FireworksCreate(file1, file2, file3, file4, file6, kind);
    env->savedGlobal = env->envGlobal;
    // The saved copy needs its own references, because the loop below releases two sky layers that
    // it still points at.
    EnvRecordAcquireFiles(&env->savedGlobal);

    EnvRecord &g = env->envGlobal;
    const uint8_t ambient[3] = {118, 116, 105}, sun[3] = {255, 127, 118};
    g.light.ambientIntensity = 0.2f;
    // Given as bits to fix the exact float, about 0.896.
    g.light.sunIntensity = std::bit_cast<float>(0x3F65666Bu);
    memcpy(g.light.ambientColor, ambient, 3);
    memcpy(g.light.sunColor, sun, 3);
    g.sky.skyValue2 = 1.0f;
    g.sky.skyValue3 = 0.0f;
    memset(g.fog.fogColor, 0, 3);
    g.postProc.bloom = 0.6f;
    for (uint32_t i = 1; i < 3; ++i) {
        // Layer 0 stays; the other two are released and nulled, so EndShow does not release them
        // again.
        EnvFileRelease(g.sky.layerTextures[i]);
        g.sky.layerTextures[i] = nullptr;
    }

    EnvSkyInvalidate(&env->sky);
    EnvSkyCacheTexture(&env->sky, skyFile);
}

void EnvFireworksStop(CEnvironment *env) {
    ASSERT(env);
    EndShow(env);
    EnvSkyInvalidate(&env->sky);
}

void EnvRender(CEnvironment *env, const MathVec3 &point, TArray<HGrModel> *list) {
    ASSERT(env);
    ASSERT(list);
    EnvCloudsRender(&env->clouds, point, list);
    // The sky is drawn from the applied settings, not from the global record.
    EnvSkyRender(&env->sky, env->applied.sky, list);
    if (env->fireworks)
        FireworksRender(env->fireworks, list);
}

// ---------------------------------------------------------------------------
// Queries.

float EnvGetWaterLevel(const CEnvironment *env) {
    ASSERT(env);
    return env->applied.water.waterLevel;
}

uint32_t EnvGetWaterType(const CEnvironment *env) {
    ASSERT(env);
    return env->applied.water.waterType;
}

uint32_t EnvGetWaterFlags(const CEnvironment *env) {
    ASSERT(env);
    return env->applied.water.waterFlags;
}

void EnvGetFogColor(const CEnvironment *env, uint8_t out[3]) {
    ASSERT(env);
    memcpy(out, env->applied.fog.fogColor, 3);
}

void EnvGetLightColors(const CEnvironment *env, EnvLightColors *out) {
    ASSERT(env);
    CopyLightColors(env->applied, out);
}

void EnvGetGlobalLightColors(const CEnvironment *env, EnvLightColors *out) {
    ASSERT(env);
    CopyLightColors(env->envGlobal, out);
}

const MathVec3 *EnvGetSunDirection(const CEnvironment *env) {
    ASSERT(env);
    return EnvLightGetSunDirection(&env->light);
}

float EnvGetWindStrength(const CEnvironment *env) {
    ASSERT(env);
    // A stored strength of 400 is reported as 0.5.
    return env->applied.wind.strength / 800.0f;
}

uint32_t EnvGetWaterReflects(const CEnvironment *env) {
    ASSERT(env);
    return env->waterReflects;
}

float EnvGetFarDistance(const CEnvironment *env) {
    ASSERT(env);
    const float s = env->appliedFogScale, e = env->applied.fog.fogEnd;
    // Above a scale of 1 half the fog end is added: 1.55 with an end of 1000 gives 2050, while 0.1
    // gives 100. The fog end sent to the device in EnvInit is the plain product.
    return s <= 1.0f ? s * e : e * (s + 0.5f);
}

void EnvSelectLightZone(CEnvironment *env, uint32_t zone) {
    ASSERT(env);
    EnvLightSelectZone(&env->light, zone);
}

void EnvSetFogScale(float scale) {
    // The floor keeps the scale positive, so a fog end above zero does not collapse to nothing:
    // 0.01 is stored as 0.1.
    s_fogScale = std::max(scale, 0.1f);
}

float EnvGetFogScale() {
    return s_fogScale;
}
