// The props element chunk. Stored Stripped (packed angles and scale codes,
// relative footprints); the bloat expands it into vectors and absolute
// footprints and adds the pathing points, plane table and portal points the
// path build needs; the import reads the Bloated form.
#include "engine/map/props/prapi.h"
#include "engine/map/props/prcollision.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlhash.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/map/mapint.h"
#include "engine/map/services/mschunk.h"

#include <bit>
#include <cmath>
#include <numbers>

namespace {

// Both readers take the tags in rising order, with 6 optional and the end tag last. Tags 1 to 3
// exist only in the Bloated form, where the bloat computes them.
constexpr uint32_t TAG_PROPS = 0, TAG_POINTS = 1, TAG_PLANES = 2, TAG_PORTALS = 3, TAG_IDS = 4, TAG_TEXTURES = 6;
// Name 2, position 12, three angles, scale code, flags and footprint count. Each footprint point
// then adds 4 bytes, two signed 16-bit offsets.
constexpr uint32_t STRIPPED_RECORD_BYTES = 20;
// Name 2, position 12, up 12, forward 12, scale 4, radius 4, flags and footprint count. Each
// footprint point then adds 8 bytes, two absolute floats. The pathing pass uses the same offsets
// as plain numbers, so change both together.
constexpr uint32_t BLOATED_RECORD_BYTES = 48;
// The largest scale a model takes.
constexpr float MAX_SCALE = 10000.0f;

// A little-endian cursor. The read methods do no bounds check, so every read must be covered by an
// earlier Has. Has takes 64 bits so that a count times a record size does not wrap.
struct Reader {
    const uint8_t *at;
    const uint8_t *end;
    bool Has(uint64_t bytes) const { return uint64_t(end - at) >= bytes; }
    uint8_t U8() { return *at++; }
    uint16_t U16() {
        const uint16_t v = uint16_t(at[0] | at[1] << 8);
        at += 2;
        return v;
    }
    uint32_t U32() {
        const uint32_t v = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
        at += 4;
        return v;
    }
    float F32() { return std::bit_cast<float>(U32()); }
};


// Takes either version; the layout read afterwards is the same for both.
bool s_Header(Reader *r) {
    if (!r->Has(5))
        return false;
    const uint32_t magic = r->U32();
    const uint32_t version = r->U8();
    return magic == PROPS_MAGIC && (version == PROPS_VERSION || version == PROPS_VERSION_NEWER);
}

// The names point into the caller's dependency list. The props object is not freed here;
// PropsImport destroys it on failure.
struct ImportContext {
    CProps *props;
    PropsNameList names;
};

// Fills propArray in file order, which the id and texture chunks later rely on as they name props
// by index. On false the props added so far stay in the object for PropsImport to destroy.
bool s_ImportProps(ImportContext *c, Reader *r) {
    if (!MsChunkRead(MAP_STAGE_BLOAT, &r->at, r->end, TAG_PROPS, nullptr) || !r->Has(2))
        return false;
    const uint32_t count = r->U16();
    if (!count)
        return true;
    CProps *props = c->props;
    props->propArray.Reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (!r->Has(BLOATED_RECORD_BYTES))
            return false;
        const uint32_t name = r->U16();
        float position[3], up[3], forward[3];
        for (float &v : position)
            v = r->F32();
        for (float &v : up)
            v = r->F32();
        for (float &v : forward)
            v = r->F32();
        // The range test below is written as a negated "inside" test so that a NaN scale, which
        // fails every comparison, is refused too.
        const float scale = r->F32();
        const float radius = r->F32();
        const uint32_t flags = r->U8();
        const uint32_t n = r->U8();
        // A model is scaled only by a size it can take.
        if (name >= c->names.Count() || !(scale > 0 && scale < MAX_SCALE))
            return false;
        // Placed only after the name and scale checks, with i equal to the slot Add gives it.
        IProps::Prop *prop = PropsPlace(props, i, c->names[name], position, up, forward, scale, radius, flags);
        props->propArray.Add(prop);
        if (!n)
            continue;
        if (!r->Has(8ull * n))
            return false;
        // The room is taken after the bounds check, so a cut record allocates nothing. The prop
        // keeps a start index into the shared footprints array.
        const uint32_t start = PropsFootprintAlloc(props, n);
        for (uint32_t k = 0; k < n; ++k) {
            props->footprints[start + k].x = r->F32();
            props->footprints[start + k].y = r->F32();
        }
        prop->footprintStart = start;
        prop->footprintCount = n;
    }
    return true;
}

// Reads a counted array of fixed-size records. The read callback must consume exactly recordBytes,
// or the cursor misses the next tag.
template <class T>
bool s_ImportArray(Reader *r, uint32_t tag, uint32_t recordBytes, bool keep, TArray<T> *out,
                   void (*read)(Reader *, T *)) {
    if (!MsChunkRead(MAP_STAGE_BLOAT, &r->at, r->end, tag, nullptr) || !r->Has(4))
        return false;
    const uint32_t count = r->U32();
    // Checked before SetCount, so a huge count in a short chunk cannot ask for memory the data
    // does not back.
    if (!r->Has(uint64_t(count) * recordBytes))
        return false;
    // Skipped records still move the cursor, because the next chunk is read from where this one
    // ends.
    if (!keep) {
        r->at += size_t(count) * recordBytes;
        return true;
    }
    out->SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
        read(r, &(*out)[i]);
    return true;
}

// Reads 28 bytes in the order PropsBloat writes them; the two must change together.
void s_ReadPathPoint(Reader *r, PropPathPoint *p) {
    p->x = r->F32();
    p->y = r->F32();
    p->z = r->F32();
    p->plane = r->U32();
    p->flags = r->U32();
    p->link = r->U16();
    p->linkedPlane = r->U16();
}
void s_ReadPlane(Reader *r, uint16_t *p) {
    *p = r->U16();
}
void s_ReadPoint(Reader *r, PropPoint *p) {
    p->x = r->F32();
    p->y = r->F32();
}

// Links an id to a prop from both sides: a record in the hash chain for lookup by id, and a
// pointer on the prop. The caller has already checked propIndex.
void s_AddId(CProps *props, uint32_t id, uint32_t propIndex) {
    // Records live in their own blocks so the chains stay valid as more are added.
    auto *record = new PropIdRecord{id, propIndex, nullptr};
    // The mask picks a valid slot only while the slot count is a power of two.
    const uint32_t slot = HashUnsigned(id) & (props->idSlots.Count() - 1);
    // Walks to the tail so that records in one chain keep the order of the file.
    PropIdRecord **tail = &props->idSlots[slot];
    while (*tail)
        tail = &(*tail)->next;
    *tail = record;
    IProps::Prop *prop = props->propArray[propIndex];
    // If two ids name one prop, the prop points at the later record, while both stay in the chain.
    prop->idRecord = record;
    if (!(prop->flags & PROP_FLAG_ID_NOT_FAR))
        prop->flags |= PROP_FLAG_HAS_ID;
}

// Must run after s_ImportProps, since each index is checked against the props already placed.
bool s_ImportIds(ImportContext *c, Reader *r) {
    if (!MsChunkRead(MAP_STAGE_BLOAT, &r->at, r->end, TAG_IDS, nullptr) || !r->Has(2))
        return false;
    const uint32_t count = r->U16();
    if (!r->Has(4ull * count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t id = r->U16();
        const uint32_t index = r->U16();
        if (index >= c->props->propArray.Count()) {
            LogMsgA(2, "Props: id %u names prop %u of %u\n", id, index, c->props->propArray.Count());
            return false;
        }
        s_AddId(c->props, id, index);
    }
    return true;
}

// Tag 6 is optional: the cursor is put back when another tag follows.
bool s_ImportTextures(ImportContext *c, Reader *r, uint32_t stage) {
    const uint8_t *saved = r->at;
    if (!MsChunkRead(stage, &r->at, r->end, TAG_TEXTURES, nullptr)) {
        r->at = saved;
        return true;
    }
    // One format byte, of which only 0 is accepted, and a 16-bit count.
    if (!r->Has(3) || r->U8() != 0)
        return false;
    const uint32_t count = r->U16();
    if (!r->Has(4ull * count))
        return false;
    // A null context means the bloat is calling: it has no props yet, so only the length is
    // checked and the import judges the indices later.
    if (!c) {
        r->at += 4 * count;  // the bloat copies the entries unchanged
        return true;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = r->U16();
        const uint32_t name = r->U16();
        if (index >= c->props->propArray.Count()) {
            LogMsgA(2, "Props: texture names prop %u of %u\n", index, c->props->propArray.Count());
            return false;
        }
        if (name >= c->names.Count())
            continue;  // the prop goes without a texture
        // The prop owns its own copy of the name. A second entry for the same prop frees the first
        // copy and replaces it.
        IProps::Prop *prop = c->props->propArray[index];
        MemFree(prop->textureName);
        prop->textureName = StrDup(c->names[name]);
    }
    return true;
}

}  // namespace

// Splits a list of zero-terminated names that ends with an empty one: "a.mdl\0b.mdl\0" plus the
// literal's own zero gives two. A null list gives none. Only pointers are stored, so the list must
// stay alive.
PropsNameList::PropsNameList(const char16_t *deps) {
    if (!deps)
        return;
    for (const char16_t *at = deps; *at; at += StrLen(at) + 1)
        m_names.push_back(at);
}

// Returns an object the caller frees with PropsDestroy, or null when a step fails. Without
// keepPathing the three path tables are stepped over and stay empty.
CProps *PropsImport(const MapRect &rect, uint32_t dataBytes, const void *data, const char16_t *deps,
                    uint32_t keepPathing) {
    ASSERTMSG(dataBytes, "dataBytes");
    ASSERTMSG(data, "data");
    ImportContext c{PropsCreate(rect), PropsNameList(deps)};
    auto *bytes = static_cast<const uint8_t *>(data);
    Reader r{bytes, bytes + dataBytes};
    CProps *props = c.props;
    MapImportContext end{MAP_STAGE_BLOAT};
    // The chain runs left to right on one cursor, so its order is the order of the chunks, and the
    // first failure stops it.
    const bool ok = s_Header(&r) && s_ImportProps(&c, &r) &&
                    s_ImportArray(&r, TAG_POINTS, PROP_PATH_POINT_BYTES, keepPathing != 0, &props->collisionPoints,
                                  s_ReadPathPoint) &&
                    s_ImportArray(&r, TAG_PLANES, 2, keepPathing != 0, &props->planeTable, s_ReadPlane) &&
                    s_ImportArray(&r, TAG_PORTALS, 8, keepPathing != 0, &props->portalPoints, s_ReadPoint) &&
                    s_ImportIds(&c, &r) && s_ImportTextures(&c, &r, MAP_STAGE_BLOAT) &&
                    MapImportEnd(&end, &r.at, r.end);
    if (ok)
        return props;
    PropsDestroy(props);
    return nullptr;
}

// Each angle byte counts 256ths of a turn. All zero gives forward (0,1,0) and up (0,0,-1); c = 64,
// a quarter turn, gives forward (1,0,0) with the same up. The two vectors have unit length and are
// at right angles, up to float rounding.
void PropsAnglesToVectors(uint32_t a, uint32_t b, uint32_t c, float up[3], float forward[3]) {
    const float unit = 2.0f * std::numbers::pi_v<float> / 256.0f;
    const float ra = float(a) * unit, rb = float(b) * unit, rc = float(c) * unit;
    const float sa = std::sin(ra), ca = std::cos(ra), sb = std::sin(rb), cb = std::cos(rb);
    const float sc = std::sin(rc), cc = std::cos(rc);
    forward[0] = sc * cb - cc * sa * sb;
    forward[1] = cc * ca;
    forward[2] = -sc * sb - cc * sa * cb;
    up[0] = -sb * ca;
    up[1] = -sa;
    up[2] = -cb * ca;
}

// Linear in the code: 0 gives 0.0078125, 128 about 1.0039 and 255 about 1.9922. The offset keeps
// code 0 above zero, so every byte code passes the import's scale test.
float PropsScaleFromCode(uint32_t code) {
    return float(code) * std::bit_cast<float>(0x3BFF0000u) + 0.0078125f;
}

// Reads with the Stripped stage and writes with the Bloated one. Returns 1 on success. On 0 the
// buffer may hold a partial chunk, which the caller must drop.
uint32_t PropsBloat(uint32_t dataBytes, const void *data, const char16_t *deps, MsProgress *progress,
                    TArray<uint8_t> *buffer) {
    ASSERTMSG(dataBytes, "dataBytes");
    ASSERTMSG(data, "data");
    ASSERTMSG(buffer, "buffer");
    auto *bytes = static_cast<const uint8_t *>(data);
    Reader r{bytes, bytes + dataBytes};
    if (!s_Header(&r))
        return 0;
    MsPut<uint32_t>(buffer, PROPS_MAGIC);
    const uint8_t version = PROPS_VERSION;
    buffer->AddRange(&version, 1);

    // Tag 0.
    if (!MsChunkRead(MAP_STAGE_STRIP, &r.at, r.end, TAG_PROPS, nullptr) || !r.Has(2))
        return 0;
    uint32_t offset = 0;
    MsChunkWrite(MAP_STAGE_BLOAT, TAG_PROPS, 0, &offset, buffer);
    const uint32_t count = r.U16();
    MsPut<uint16_t>(buffer, count);
    // An offset, not a pointer, because the buffer may move as records are added.
    const uint32_t recordsStart = buffer->Count();
    for (uint32_t i = 0; i < count; ++i) {
        if (!r.Has(STRIPPED_RECORD_BYTES))
            return 0;
        MsPut<uint16_t>(buffer, r.U16());
        for (int k = 0; k < 3; ++k)
            MsPut<float>(buffer, r.F32());
        // The declarators are evaluated in order, so the bytes are taken as a, b, c, s.
        const uint32_t a = r.U8(), b = r.U8(), c = r.U8(), s = r.U8();
        const uint32_t flags = r.U8(), n = r.U8();
        float up[3], forward[3];
        PropsAnglesToVectors(a, b, c, up, forward);
        for (float v : up)
            MsPut<float>(buffer, v);
        for (float v : forward)
            MsPut<float>(buffer, v);
        MsPut<float>(buffer, PropsScaleFromCode(s));
        MsPut<float>(buffer, 0);  // radius: the pathing pass fills it
        const uint8_t tail[2] = {uint8_t(flags), uint8_t(n)};
        buffer->AddRange(tail, 2);
        if (!r.Has(4ull * n))
            return 0;
        // Position x and y sit at record offsets 2 and 6 of the record just written.
        const uint8_t *rec = buffer->Ptr() + buffer->Count() - BLOATED_RECORD_BYTES;
        Reader pos{rec + 2, rec + 10};
        // Copied out before the loop, since the writes below may move the buffer that rec points
        // into.
        const float x = pos.F32(), y = pos.F32();
        for (uint32_t k = 0; k < n; ++k) {
            // The cast restores the sign: stored 0xFFFD is -3, so with x = 1000 the point lands at
            // 997.
            const int16_t dx = int16_t(r.U16()), dy = int16_t(r.U16());
            MsPut<float>(buffer, x + float(dx));
            MsPut<float>(buffer, y + float(dy));
        }
    }
    PropsPathing pathing;
    // Runs when all records are written, so the pointers hold, and fills each radius in place.
    // With no props it is skipped and the three tables are written empty.
    if (count && !PropsBuildPathing(buffer->Ptr() + recordsStart, buffer->Ptr() + buffer->Count(), count,
                                    deps, progress, &pathing))
        return 0;
    MsChunkWriteEnd(MAP_STAGE_BLOAT, offset, buffer);

    // Tags 1 to 3.
    MsChunkWrite(MAP_STAGE_BLOAT, TAG_POINTS, 0, &offset, buffer);
    MsPut<uint32_t>(buffer, pathing.points.Count());
    for (uint32_t i = 0; i < pathing.points.Count(); ++i) {
        const PropPathPoint &p = pathing.points[i];
        MsPut<float>(buffer, p.x);
        MsPut<float>(buffer, p.y);
        MsPut<float>(buffer, p.z);
        MsPut<uint32_t>(buffer, p.plane);
        MsPut<uint32_t>(buffer, p.flags);
        MsPut<uint16_t>(buffer, p.link);
        MsPut<uint16_t>(buffer, p.linkedPlane);
    }
    MsChunkWriteEnd(MAP_STAGE_BLOAT, offset, buffer);
    MsChunkWrite(MAP_STAGE_BLOAT, TAG_PLANES, 0, &offset, buffer);
    MsPut<uint32_t>(buffer, pathing.planes.Count());
    for (uint32_t i = 0; i < pathing.planes.Count(); ++i)
        MsPut<uint16_t>(buffer, pathing.planes[i]);
    MsChunkWriteEnd(MAP_STAGE_BLOAT, offset, buffer);
    MsChunkWrite(MAP_STAGE_BLOAT, TAG_PORTALS, 0, &offset, buffer);
    MsPut<uint32_t>(buffer, pathing.portals.Count());
    for (uint32_t i = 0; i < pathing.portals.Count(); ++i) {
        MsPut<float>(buffer, pathing.portals[i].x);
        MsPut<float>(buffer, pathing.portals[i].y);
    }
    MsChunkWriteEnd(MAP_STAGE_BLOAT, offset, buffer);

    // Tag 4, unchanged.
    if (!MsChunkRead(MAP_STAGE_STRIP, &r.at, r.end, TAG_IDS, nullptr) || !r.Has(2))
        return 0;
    // Only the length is checked; an id that names a missing prop is refused by the import.
    const uint32_t ids = r.U16();
    if (!r.Has(4ull * ids))
        return 0;
    MsChunkWrite(MAP_STAGE_BLOAT, TAG_IDS, 0, &offset, buffer);
    MsPut<uint16_t>(buffer, ids);
    buffer->AddRange(r.at, 4 * ids);
    r.at += 4 * ids;
    MsChunkWriteEnd(MAP_STAGE_BLOAT, offset, buffer);

    // Tag 6, optional, unchanged.
    const uint8_t *textures = r.at;
    if (!s_ImportTextures(nullptr, &r, MAP_STAGE_STRIP))
        return 0;
    // The cursor moves only if tag 6 was there; otherwise no texture chunk is written.
    if (r.at != textures) {
        // A Stripped chunk starts with its tag byte alone, so the payload begins one byte on.
        // MsChunkWrite supplies the Bloated header in its place.
        const uint8_t *payload = textures + 1;
        MsChunkWrite(MAP_STAGE_BLOAT, TAG_TEXTURES, 0, &offset, buffer);
        buffer->AddRange(payload, uint32_t(r.at - payload));
        MsChunkWriteEnd(MAP_STAGE_BLOAT, offset, buffer);
    }

    // Without the end tag the bloat fails, even though everything else has been written by now.
    if (!MsChunkRead(MAP_STAGE_STRIP, &r.at, r.end, MS_CHUNK_TAG_END, nullptr))
        return 0;
    MsChunkWrite(MAP_STAGE_BLOAT, MS_CHUNK_TAG_END, 0, nullptr, buffer);
    return 1;
}
