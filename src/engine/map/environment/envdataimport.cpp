/*
 * Reads a packed block of map environment data into a new CEnvironment. One Context carries the
 * read cursor through a fixed sequence of steps, and the first step that fails discards the whole
 * import. The eight setting tables come first, because later records refer to their entries by
 * index. The global record follows, then the local records that start as copies of it, then tags
 * and outlines, which are checked against the number of local records.
 */
#include "engine/map/environment/envdataimport.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/map/mapint.h"
#include "engine/map/services/mschunk.h"

#include <bit>
#include <cstring>
#include <vector>

namespace {

// 2π/256 as stored (f32 0x3CC90FDB), and the bounds of the wind's elevation.
const float kAngleStep = std::bit_cast<float>(0x3CC90FDBu);
const float kHalfPi = std::bit_cast<float>(0x3FC90FDBu);
const float kTwoPi = std::bit_cast<float>(0x40C90FDBu);

// The chunk tags 0 to 7 are the table numbers themselves. A definition is eight 16-bit indexes, 16
// bytes in total; the global record adds one angle byte, and a local record adds a centre and two
// radii of four 4-byte values, giving 32.
enum : uint32_t {
    TAG_GLOBAL = 8,
    TAG_LOCALS = 9,
    TAG_TAGS = 11,
    TAG_OUTLINES = 12,
    DEFINITION_BYTES = 16,
    GLOBAL_BYTES = 17,
    LOCAL_BYTES = 32,
    TAG_RECORD_BYTES = 5,
    SKY_WIDE_BYTES = 16,
    WATER_KINDS = 4,
};

// The table pointers refer straight into the input block, so they hold only while that block does.
// envGlobal stays null until StepGlobal has succeeded.
struct Context {
    uint32_t version;
    uint32_t stage;
    CEnvironment *environment;
    std::vector<const char16_t *> names;
    EnvRecord *envGlobal;
    const uint8_t *tables[ENV_DATA_TABLES];
    uint32_t counts[ENV_DATA_TABLES];
    uint32_t recordBytes[ENV_DATA_TABLES];
    const uint8_t *cursor;
    const uint8_t *end;
};

// The cursor must not have passed the end: a negative difference would turn into a huge unsigned
// value and the test would succeed.
bool Remaining(const Context &c, uint64_t bytes) {
    return uint64_t(c.end - c.cursor) >= bytes;
}

// A name of the dependency list; 0xFFFF is none, an index past the list fails.
bool Name(const Context &c, const uint8_t *p, const char16_t **out) {
    const uint16_t index = MsLoad<uint16_t>(p);
    if (index == ENV_DATA_NO_NAME) {
        *out = nullptr;
        return true;
    }
    if (index >= c.names.size())
        return false;
    *out = c.names[index];
    return true;
}

// Maps 0..255 to 0..0.996, so 128 gives 0.5 and 1.0 is never reached.
float Byte256(uint8_t b) {
    return float(b) / 256.0f;
}

bool ApplyClouds(const Context &c, const uint8_t *r, EnvCloudGroup *g) {
    g->opacity = Byte256(r[0]);
    g->alphaBand = Byte256(r[1]);
    g->height = float(MsLoad<uint32_t>(r + 2));
    // The tiling runs from 1 at byte 0 to about 15.94 at byte 255; byte 128 gives 128 * 15 / 256 +
    // 1 = 8.5.
    g->tiling = float(r[6]) * 15.0f / 256.0f + 1.0f;
    g->scrollSpeed = Byte256(r[7]);
    return Name(c, r + 8, &g->texture);
}

void ApplyPostProc(const uint8_t *r, EnvPostProcGroup *g) {
    g->bloom = Byte256(r[0]);
    g->tintFactor = Byte256(r[1]);
    g->tintAmount = Byte256(r[2]);
    memcpy(g->tintColor, r + 3, 3);
}

void ApplyFog(const uint8_t *r, EnvFogGroup *g) {
    memcpy(g->fogColor, r, 3);
    g->fogStart = float(MsLoad<uint32_t>(r + 3));
    g->fogEnd = float(MsLoad<uint32_t>(r + 7));
    // The haze distances are loaded signed, unlike the fog distances, so they can be negative.
    g->hazeStart = float(MsLoad<int32_t>(r + 11));
    g->hazeEnd = float(MsLoad<int32_t>(r + 15));
}

void ApplyLight(const uint8_t *r, EnvLightGroup *g) {
    memcpy(g->ambientColor, r, 3);
    g->ambientIntensity = Byte256(r[3]);
    memcpy(g->sunColor, r + 4, 3);
    g->sunIntensity = Byte256(r[7]);
}

bool ApplySky(const Context &c, const uint8_t *r, EnvSkyGroup *g) {
    g->skyValue0 = Byte256(r[0]);
    // Byte 15 exists only in the wide record. In a narrower table it would belong to the next
    // entry or lie past the table, so the value is set to 0 there.
    g->skyValue1 = c.recordBytes[5] == SKY_WIDE_BYTES ? Byte256(r[15]) : 0.0f;
    g->skyValue2 = Byte256(r[9]);
    for (uint32_t i = 0; i < 3; ++i) {
        if (!Name(c, r + 1 + 2 * i, &g->layerTextures[i]))
            return false;
    }
    // Unsigned 16-bit values are recentred around zero: 0 gives -1, 32768 gives 0 and 65535 gives
    // just under 1.
    g->cloudScrollU = float(MsLoad<uint16_t>(r + 10)) / 32768.0f - 1.0f;
    g->cloudScrollV = float(MsLoad<uint16_t>(r + 12)) / 32768.0f - 1.0f;
    g->skyValue3 = Byte256(r[14]);
    return Name(c, r + 7, &g->texture);
}

bool ApplyWater(const Context &c, const uint8_t *r, EnvWaterGroup *g) {
    if (r[0] >= WATER_KINDS)
        return false;
    g->waterType = r[0];
    // Four bytes are stored, but only the lowest three bits are kept.
    g->waterFlags = MsLoad<uint32_t>(r + 1) & 7;
    g->waterLevel = MsLoad<float>(r + 5);
    for (uint32_t i = 0; i < ENV_WATER_SCALARS; ++i)
        g->scalars[i] = MsLoad<float>(r + 9 + 4 * i);
    memcpy(g->waterColor0, r + 45, 4);
    memcpy(g->waterColor1, r + 49, 4);
    return Name(c, r + 53, &g->textures[0]) && Name(c, r + 55, &g->textures[1]);
}

void ApplyWind(const uint8_t *r, EnvWindGroup *g) {
    g->azimuth = float(r[0]) * kAngleStep;
    g->elevation = float(r[1]) * kAngleStep;
    // Steps past a quarter turn wrap to negative angles. Byte 64 is exactly π/2 and stays, 192
    // becomes -π/2 and 255 becomes one step below zero.
    if (g->elevation > kHalfPi)
        g->elevation -= kTwoPi;
    g->gustiness = Byte256(r[2]);
    // The factor is 1000/256, so byte 128 gives 500 and 255 gives about 996.
    g->strength = float(r[3]) * 3.90625f;
}

// Fills the record's groups from the entries its eight indexes select (entry
// 0 too) and sets the override mask from the non-zero ones.
bool ApplyDefinition(const Context &c, const uint8_t *definition, EnvRecord *record) {
    // The order must match the table numbers, since the same t selects the index, the table and
    // the bit.
    static const uint32_t s_groupBits[ENV_DATA_TABLES] = {ENV_GROUP_CLOUDS, ENV_GROUP_POSTPROC, ENV_GROUP_FOG,
                                                          ENV_GROUP_LIGHT,  ENV_GROUP_EXTRA,    ENV_GROUP_SKY,
                                                          ENV_GROUP_WATER,  ENV_GROUP_WIND};
    const uint8_t *entries[ENV_DATA_TABLES];
    uint32_t mask = 0;
    for (uint32_t t = 0; t < ENV_DATA_TABLES; ++t) {
        const uint16_t index = MsLoad<uint16_t>(definition + 2 * t);
        // Index 0 is checked too, so an empty table makes the definition fail even if it overrides
        // nothing.
        if (index >= c.counts[t])
            return false;
        entries[t] = c.tables[t] + size_t(index) * c.recordBytes[t];
        if (index)
            mask |= s_groupBits[t];
    }
    record->flags = mask;
    ApplyPostProc(entries[1], &record->postProc);
    ApplyFog(entries[2], &record->fog);
    ApplyLight(entries[3], &record->light);
    ApplyWind(entries[7], &record->wind);
    record->tag = nullptr;
    return ApplyClouds(c, entries[0], &record->clouds) && Name(c, entries[4], &record->extraFile) &&
           ApplySky(c, entries[5], &record->sky) && ApplyWater(c, entries[6], &record->water);
}

bool ReadTag(Context *c, uint32_t tag) {
    return MsChunkRead(c->stage, &c->cursor, c->end, tag, nullptr);
}

// The cursor moves only when both bytes are there; a count is at most 65535.
bool ReadCount(Context *c, uint32_t *count) {
    if (!Remaining(*c, 2))
        return false;
    *count = MsLoad<uint16_t>(c->cursor);
    c->cursor += 2;
    return true;
}

// Needs recordBytes[t] set beforehand. The entries are not decoded here, only bounded and skipped;
// ApplyDefinition decodes the ones it is pointed to.
bool StepTable(Context *c, uint32_t t) {
    uint32_t count = 0;
    if (!ReadTag(c, t) || !ReadCount(c, &count) || !Remaining(*c, uint64_t(count) * c->recordBytes[t]))
        return false;
    c->tables[t] = c->cursor;
    c->counts[t] = count;
    c->cursor += size_t(count) * c->recordBytes[t];
    return true;
}

bool StepGlobal(Context *c) {
    if (!ReadTag(c, TAG_GLOBAL) || !Remaining(*c, GLOBAL_BYTES))
        return false;
    EnvRecord *global = &c->environment->envGlobal;
    global->sunAngle = float(c->cursor[DEFINITION_BYTES]) * kAngleStep;
    if (!ApplyDefinition(*c, c->cursor, global))
        return false;
    // Replaces the mask ApplyDefinition derived from non-zero indexes: the global record supplies
    // each group, even those taken from entry 0.
    global->flags = ENV_GROUP_ALL;
    c->envGlobal = global;
    c->cursor += GLOBAL_BYTES;
    return true;
}

bool StepLocals(Context *c) {
    uint32_t count = 0;
    if (!ReadTag(c, TAG_LOCALS) || !ReadCount(c, &count) || !Remaining(*c, uint64_t(count) * LOCAL_BYTES))
        return false;
    CEnvironment *env = c->environment;
    env->envArray.ReserveExtra(count);
    for (uint32_t i = 0; i < count; ++i, c->cursor += LOCAL_BYTES) {
        const uint8_t *r = c->cursor;
        EnvRecord *record = EnvRecordNew();
        record->index = int32_t(env->envArray.Count());
        // Added before it is parsed, so the environment already holds the record if
        // ApplyDefinition fails below.
        env->envArray.Add(record);
        // The copy has to come before ApplyDefinition, which then overwrites the groups. A group
        // with index 0 therefore ends up with entry 0 of its table, not the global's values;
        // settings ApplyDefinition does not write keep the global's.
        static_cast<EnvSettings &>(*record) = *c->envGlobal;
        record->polygon.AddArray(c->envGlobal->polygon);
        record->centre = MathVec2{float(MsLoad<int32_t>(r + 16)), float(MsLoad<int32_t>(r + 20))};
        const float inner = float(MsLoad<uint32_t>(r + 24)), outer = float(MsLoad<uint32_t>(r + 28));
        // Radii are kept squared, so a stored 300 becomes 90000.
        record->innerRadiusSq = inner * inner;
        record->outerRadiusSq = outer * outer;
        if (!ApplyDefinition(*c, r, record))
            return false;
    }
    return true;
}

bool FindTag(const CEnvironment *env, uint32_t id) {
    THashKeyVal key;
    key.m_value = id;
    return env->tags.Find(key) != nullptr;
}

bool StepTags(Context *c) {
    uint32_t count = 0;
    if (!ReadTag(c, TAG_TAGS) || !ReadCount(c, &count) || !Remaining(*c, uint64_t(count) * TAG_RECORD_BYTES))
        return false;
    CEnvironment *env = c->environment;
    for (uint32_t i = 0; i < count; ++i, c->cursor += TAG_RECORD_BYTES) {
        const uint16_t id = MsLoad<uint16_t>(c->cursor), index = MsLoad<uint16_t>(c->cursor + 2);
        // An index past the records or an id given twice would reach a record
        // that is not there or hide one tag behind the other: refused.
        if (index != ENV_DATA_GLOBAL && index >= env->envArray.Count())
            return false;
        if (FindTag(env, id))
            return false;
        ASSERTMSG(c->envGlobal, "context->envGlobal");
        // The marker for the global record is passed on as -1, and the other flag bits are
        // dropped.
        EnvAddTag(env, id, index == ENV_DATA_GLOBAL ? -1 : int32_t(index), c->cursor[4] & ENV_TAG_FLAG_NO_BLEND);
    }
    return true;
}

bool StepOutlines(Context *c) {
    const uint8_t *before = c->cursor;
    if (!ReadTag(c, TAG_OUTLINES)) {
        // The outline chunk is optional. Rewinding lets Run read the end tag from the same place.
        c->cursor = before;
        return true;
    }
    uint32_t count = 0;
    if (!ReadCount(c, &count))
        return false;
    CEnvironment *env = c->environment;
    for (uint32_t i = 0; i < count; ++i) {
        if (!Remaining(*c, 3))
            return false;
        const uint8_t n = c->cursor[0];
        const uint16_t index = MsLoad<uint16_t>(c->cursor + 1);
        c->cursor += 3;
        if (index >= env->envArray.Count() || !Remaining(*c, 8u * n))
            return false;
        EnvRecord *record = env->envArray[index];
        // Points are appended, so a second outline for the same record extends the first, and the
        // centre and radius below are recomputed over the combined points.
        for (uint32_t k = 0; k < n; ++k, c->cursor += 8)
            record->polygon.Add(MathVec2{MsLoad<float>(c->cursor), MsLoad<float>(c->cursor + 4)});
        const uint32_t points = record->polygon.Count();
        // Without points the centre and radius from StepLocals stay, and the division below is
        // avoided.
        if (!points)
            continue;
        // The centre is the average of the corners, and the outer radius reaches the farthest one.
        // A square from (0,0) to (4,4) gives centre (2,2) and a squared radius of 8; the inner
        // radius is left as it was.
        MathVec2 centre{0, 0};
        for (uint32_t k = 0; k < points; ++k) {
            centre.x += record->polygon[k].x;
            centre.y += record->polygon[k].y;
        }
        centre.x /= float(points);
        centre.y /= float(points);
        float outer = 0;
        for (uint32_t k = 0; k < points; ++k) {
            const float dx = record->polygon[k].x - centre.x, dy = record->polygon[k].y - centre.y;
            const float d = dx * dx + dy * dy;
            if (d > outer)
                outer = d;
        }
        record->centre = centre;
        record->outerRadiusSq = outer;
    }
    return true;
}

bool Run(Context *c) {
    if (!Remaining(*c, 8) || MsLoad<uint32_t>(c->cursor) != ENV_DATA_MAGIC ||
        (MsLoad<uint32_t>(c->cursor + 4) & 0xFFFF) != ENV_DATA_VERSION)
        return false;
    c->version = MsLoad<uint32_t>(c->cursor + 4);
    c->cursor += 8;
    for (uint32_t t = 0; t < ENV_DATA_TABLES; ++t) {
        c->recordBytes[t] = ENV_DATA_RECORD_BYTES[t];
        // The low half of the version word is the same in each accepted block, so it is the high
        // half that decides this comparison. The size must be set before StepTable, which uses it
        // to bound the table.
        if (t == 5 && c->version >= ENV_DATA_VERSION_WIDE_SKY)
            c->recordBytes[t] = SKY_WIDE_BYTES;
        if (!StepTable(c, t))
            return false;
    }
    return StepGlobal(c) && StepLocals(c) && StepTags(c) && StepOutlines(c) && ReadTag(c, MS_CHUNK_TAG_END);
}

}  // namespace

// Returns a new environment, or null when there is no data or a step fails; a partly filled
// environment is freed, not returned.
CEnvironment *EnvImport(uint32_t bytes, const void *data, const char16_t *deps) {
    Context c{};
    c.stage = MAP_STAGE_STRIP;
    MsSplitNames(deps, &c.names);
    if (!data)
        return nullptr;
    c.cursor = static_cast<const uint8_t *>(data);
    c.end = c.cursor + bytes;
    auto *env = new CEnvironment();
    static_cast<EnvSettings &>(env->envGlobal) = EnvDefaultSettings;
    c.environment = env;
    if (!Run(&c)) {
        EnvObjectFree(env, false);
        return nullptr;
    }
    // The names point into the dependency list until here; the records keep
    // shared copies that outlive it.
    EnvRecordAcquireFiles(&env->envGlobal);
    for (uint32_t i = 0; i < env->envArray.Count(); ++i)
        EnvRecordAcquireFiles(env->envArray[i]);
    return env;
}
