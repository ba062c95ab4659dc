/*
 * Turns the geometry chunk of a model file into a filled CModelGeometry. One cursor walks the
 * sections in their fixed order; each section's loader checks sizes and indexes, copies what it
 * keeps into the record's store and returns 0 or an MDL_LOAD code. The first code ends the walk
 * and the record is emptied again, so a caller is not left with half a model. The texture and AMAT
 * name lists must be in the record beforehand, because materials are checked against their counts.
 * Emptying and destroying the record also close the graphics handles it owns.
 */
#include "engine/model/mdlgeom.h"

#include "base/services/strblock.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grid.h"
#include "engine/model/mdlamet.h"
#include "engine/model/mdlfvf.h"
#include "engine/model/mdlint.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>

namespace {

// Bone numbers beyond what a graphics model can hold are corrupt data.
constexpr int64_t s_maxBone = GR_GEOSET_MAX_TRANSFORM_INDEX;

// Material (8-byte record) state and render flags from its flags byte.
void ConvertMtlFlags(uint8_t b, uint32_t *render, uint32_t *state) {
    // Example: b = 0x06 sets 0x20000 and 0x80000 and, because both bits are on, 0x40000 too:
    // render 0xe0000, state 0x2. Bits 0x40 and 0x80 have no effect here.
    uint32_t r = 0, s = 0;
    if (b & 0x1)
        r |= 0x80;
    if (b & 0x2) {
        r |= 0x20000;
        s |= 0x2;
    }
    if (b & 0x4)
        r |= 0x80000;
    if ((b & 0x6) == 0x6)
        r |= 0x40000;
    if (b & 0x8)
        r |= 0x40;
    if (b & 0x10)
        s |= 0x4;
    if (b & 0x20)
        s |= 0x8;
    *render = r;
    *state = s;
}

// Seconds become model ticks, truncated toward zero. A track of exactly one
// key, a time out of the tick range and keys that do not increase are
// refused: the key search needs two or more increasing keys.
bool ConvertKeyTimes(int32_t *out, const uint8_t *seconds, uint32_t n) {
    // An empty track passes, since the loop then has nothing to refuse.
    if (n == 1)
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        // The product is formed in double, so the range is tested before the cast, which would be
        // undefined outside int32. The limits lie one beyond the range because truncation pulls
        // fractions back in. The negated test also catches NaN, for which both comparisons are
        // false.
        const double t = double(MdlReadF32(seconds + 4 * size_t(i))) * MDL_TICKS_PER_SECOND;
        if (!(t > -2147483649.0 && t < 2147483648.0))
            return false;
        out[i] = int32_t(t);
        // Compared after truncation: two different times that fall into the same tick are equal
        // here and refused.
        if (i && out[i] <= out[i - 1])
            return false;
    }
    return true;
}

// State shared by the section loaders: the record being filled, the cursor that each of them moves
// on, and the chunk's header, which stays put because counts are read from it throughout. rootBone
// and maxBone collect the bones used by geosets, streak systems and clouds; the transform count is
// worked out from them at the end.
struct Loader {
    CModelGeometry *g;
    MdlCursor c;
    const uint8_t *hdr;
    bool rootBone = false;
    int64_t maxBone = -1;

    // Material numbers run over both kinds, layered first: with 3 layered and 2 binary ones, 3 is
    // the first binary material and 5 is out of range. The sum is right only after both material
    // sections have been read.
    uint32_t TotalMtls() const { return g->m_layeredMtls.mtlCount + g->m_binaryMtls.mtlCount; }
    // A bone of a cloud or streak system: -1 (the model root) or a bone number.
    bool UseBone(int32_t bone) {
        if (bone == -1) {
            rootBone = true;
            return true;
        }
        // Of the negative numbers only -1 has a meaning; the others are refused.
        if (bone < 0 || bone > s_maxBone)
            return false;
        maxBone = std::max<int64_t>(maxBone, bone);
        return true;
    }

    uint32_t Lights();
    uint32_t LightAnims();
    uint32_t LayeredMtls();
    uint32_t BinaryMtls();
    uint32_t Cloths();
    uint32_t Lightnings();
    uint32_t Geosets();
    uint32_t Meshes(uint32_t count, bool leadWord, std::vector<MdlMesh> *out);
    uint32_t MeshGeosets();
    uint32_t Streaks();
    uint32_t VisLists();
    uint32_t Clouds();
    uint32_t CheckVisIndexes();
};

uint32_t Loader::Lights() {
    // The count is a single header byte, and the records are copied as they are without a look
    // inside.
    g->m_lightCount = hdr[48];
    const uint8_t *p = c.Take(uint64_t(g->m_lightCount) * MDL_LIGHT_BYTES);
    if (!p)
        return MDL_LOAD_LIGHTS;
    g->m_lights = g->m_store.Put(p, uint64_t(g->m_lightCount) * MDL_LIGHT_BYTES);
    return 0;
}

uint32_t Loader::LightAnims() {
    g->m_lightAnimCount = MdlRead16(hdr + 80);
    g->m_lightAnims.resize(g->m_lightAnimCount);
    // Each animation is a head followed by four tracks, and each track is its key times followed
    // by its values. Track 0 holds 3-byte colours, tracks 1 to 3 hold one float per key.
    for (MdlLightAnim &a : g->m_lightAnims) {
        const uint8_t *head = c.Take(MDL_LIGHT_ANIM_HEAD_BYTES);
        if (!head)
            return MDL_LOAD_LIGHTS;
        a.lightId = MdlRead32(head);
        a.word = MdlRead32(head + 4);
        for (int k = 0; k < 4; ++k)
            a.keyCount[k] = MdlRead32(head + 8 + 4 * k);
        // The animation side lights light id - 1.
        if (a.lightId == 0 || a.lightId > g->m_lightCount)
            return MDL_LOAD_LIGHTS;
        for (int k = 0; k < 4; ++k) {
            // Widened to 64 bits so that 4 * n cannot wrap for a large count and slip past the
            // cursor's length check.
            const uint64_t n = a.keyCount[k];
            const uint8_t *times = c.Take(4 * n);
            const uint8_t *values = c.Take((k == 0 ? 3 : 4) * n);
            if (!times || !values)
                return MDL_LOAD_LIGHTS;
            // Only space is reserved here. The times are converted into it, as an int32 tick takes
            // the same 4 bytes as the float it replaces.
            auto *ticks = reinterpret_cast<int32_t *>(g->m_store.Put(nullptr, 4 * n));
            if (!ConvertKeyTimes(ticks, times, a.keyCount[k]))
                return MDL_LOAD_LIGHTS;
            a.times[k] = ticks;
            if (k == 0)
                a.colours = g->m_store.Put(values, 3 * n);
            else
                a.values[k - 1] = reinterpret_cast<const float *>(g->m_store.Put(values, 4 * n));
        }
    }
    return 0;
}

uint32_t Loader::LayeredMtls() {
    MdlLayeredMtls &m = g->m_layeredMtls;
    m.mtlCount = hdr[24];
    m.layerCount = hdr[28];
    m.blitSlotFlag = MdlRead32(hdr + 32);
    // The slot flag is shared with the binary materials, which copy it from here, so this section
    // has to run before theirs.
    if (m.mtlCount == 255 || m.layerCount > 127 || m.blitSlotFlag > 7)
        return MDL_LOAD_MATERIALS;
    const uint32_t L = m.layerCount;
    // Layer data is stored by column: all flag words, then all sources, hashes, operations and
    // slots. The order of these calls is the file format; swapping two would read one column as
    // another.
    const uint8_t *recs = c.Take(uint64_t(m.mtlCount) * MDL_MATERIAL_BYTES);
    const uint8_t *flags = c.Take(2 * L);
    const uint8_t *sources = c.Take(L);
    const uint8_t *hashes = c.Take(4 * L);
    const uint8_t *ops = c.Take(L);
    const uint8_t *slots = c.Take(L);
    // Without the flag the chunk has no such column. The slots stand in just to pass the null
    // check, since MdlMtlBlitSlot ignores the byte in that case.
    const uint8_t *blits = m.blitSlotFlag ? c.Take(L) : slots;
    if (!recs || !flags || !sources || !hashes || !ops || !slots || !blits)
        return MDL_LOAD_MATERIALS;

    m.blitSlot.resize(L);
    m.flags.resize(L);
    m.coordSource.resize(L);
    m.texTransformHash.resize(L);
    m.texTransformIndex.assign(L, 0);
    m.texOp.resize(L);
    m.texSlot.resize(L);
    for (uint32_t i = 0; i < L; ++i) {
        const uint32_t f = MdlMtlConvertLayerFlags(MdlRead16(flags + 2 * i));
        const int32_t source = int8_t(sources[i]);
        const uint32_t hash = MdlRead32(hashes + 4 * i);
        const uint8_t slot = slots[i];
        if (source < -3)
            return MDL_LOAD_MATERIALS;
        // The low 7 bits pick a base texture and must lie within the name list. Layers with
        // 0x200000 set are exempt from the check.
        if (!(f & 0x200000) && (slot & 0x7f) >= g->m_baseTexNames.count)
            return MDL_LOAD_MATERIALS;
        if (source < 0 && !(f & 0x800)) {
            // Generated coordinates take the projection transform, not a hash of their own.
            if (hash)
                return MDL_LOAD_MATERIALS;
            g->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM;
        }
        m.flags[i] = f;
        m.coordSource[i] = source;
        m.texTransformHash[i] = hash;
        m.texOp[i] = MdlMtlTexOp(ops[i]);
        m.texSlot[i] = slot;
        m.blitSlot[i] = MdlMtlBlitSlot(m.blitSlotFlag, blits[i], slot);
    }

    m.mtls.resize(m.mtlCount);
    // Counts the layers already given away. Materials own consecutive runs: with counts 2, 1 and 2
    // they start at layers 0, 2 and 3, and the sum must come to exactly L.
    uint32_t layer = 0;
    for (uint32_t i = 0; i < m.mtlCount; ++i) {
        const uint8_t *r = recs + MDL_MATERIAL_BYTES * i;
        MdlMaterial &mt = m.mtls[i];
        ConvertMtlFlags(r[0], &mt.renderFlags, &mt.stateBits);
        mt.modeCode = MdlMtlModeCode(r[1]);
        mt.colourTrackKey = MdlRead32(r + 2);
        mt.pixelShaderId = r[6];
        mt.layerCount = r[7];
        // Only ids 0-2 have a material to build; 8 (AMAT) and any other id
        // make the materials unusable.
        if (mt.pixelShaderId > 2 || mt.layerCount > L - layer)
            return MDL_LOAD_MATERIALS;
        for (uint32_t k = 0; k < mt.layerCount; ++k)
            if (m.flags[layer + k] & 0x60)
                mt.stateBits |= 0x1;
        layer += mt.layerCount;
    }
    if (layer != L)
        return MDL_LOAD_MATERIALS;
    return 0;
}

uint32_t Loader::BinaryMtls() {
    MdlBinaryMtls &m = g->m_binaryMtls;
    m.mtlCount = hdr[25];
    m.constCount = MdlRead16(hdr + 26);
    m.layerCount = hdr[29];
    m.transformRefCount = MdlRead16(hdr + 30);
    m.blitSlotFlag = g->m_layeredMtls.blitSlotFlag;
    const uint32_t BL = m.layerCount, K = m.constCount, T = m.transformRefCount;
    // Same scheme as the layered section: material records, layer columns, constant columns,
    // constant names, then the transform reference columns.
    const uint8_t *recs = c.Take(uint64_t(m.mtlCount) * MDL_BINARY_MATERIAL_BYTES);
    const uint8_t *flags = c.Take(2 * BL);
    const uint8_t *slots = c.Take(BL);
    const uint8_t *blits = m.blitSlotFlag ? c.Take(BL) : slots;
    const uint8_t *constFlags = c.Take(4 * uint64_t(K));
    const uint8_t *constKeys = c.Take(4 * uint64_t(K));
    if (!recs || !flags || !slots || !blits || !constFlags || !constKeys)
        return MDL_LOAD_MATERIALS;
    // The names have no stored length, so they are read straight from the cursor's position. Their
    // offsets are noted instead of pointers, because the text is copied into the record later.
    const char *names = reinterpret_cast<const char *>(c.at);
    const char *cursor = names;
    std::vector<size_t> nameAt(K);
    for (uint32_t i = 0; i < K; ++i) {
        const char *name = StrBlockNextA(&cursor, reinterpret_cast<const char *>(c.end));
        if (!name)
            return MDL_LOAD_MATERIALS;
        nameAt[i] = size_t(name - names);
    }
    // Puts the shared cursor behind the last name; without this the reference columns would be
    // read from the text.
    c.at = reinterpret_cast<const uint8_t *>(cursor);
    const uint8_t *refFlags = c.Take(4 * uint64_t(T));
    const uint8_t *refHashes = c.Take(4 * uint64_t(T));
    if (!refFlags || !refHashes)
        return MDL_LOAD_MATERIALS;

    m.layers.resize(BL);
    for (uint32_t i = 0; i < BL; ++i) {
        MdlBinaryLayer &l = m.layers[i];
        l.flags = MdlMtlConvertLayerFlags(MdlRead16(flags + 2 * i));
        l.texSlot = slots[i];
        if (!(l.flags & 0x200000) && (l.texSlot & 0x7f) >= g->m_baseTexNames.count)
            return MDL_LOAD_MATERIALS;
        l.blitSlot = MdlMtlBlitSlot(m.blitSlotFlag, blits[i], slots[i]);
    }
    m.constNames.assign(names, cursor);
    m.consts.resize(K);
    for (uint32_t i = 0; i < K; ++i) {
        MdlMtlConst &k = m.consts[i];
        k.flags = MdlRead32(constFlags + 4 * i);
        k.trackKey = MdlRead32(constKeys + 4 * i);
        // Points into constNames, which must therefore not change after this loop.
        k.name = m.constNames.data() + nameAt[i];
        k.reg = GrMatConstRegister(k.name);
    }
    m.transformRefs.resize(T);
    for (uint32_t i = 0; i < T; ++i) {
        MdlTransformRef &r = m.transformRefs[i];
        r.flags = MdlRead32(refFlags + 4 * i);
        r.hash = MdlRead32(refHashes + 4 * i);
        // A zero hash names no transform of its own, so an identity transform has to be reserved
        // for it.
        if (!r.hash)
            g->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
    }

    m.mtls.resize(m.mtlCount);
    uint32_t layers = 0, consts = 0, refs = 0;
    for (uint32_t i = 0; i < m.mtlCount; ++i) {
        const uint8_t *r = recs + MDL_BINARY_MATERIAL_BYTES * i;
        MdlBinaryMtl &mt = m.mtls[i];
        ConvertMtlFlags(r[0], &mt.renderFlags, &mt.stateBits);
        // Set for every binary material, whereas a layered one gets it only from its layer flags.
        mt.stateBits |= 0x1;
        mt.amatIndex = r[1];
        mt.colourTrackKey = MdlRead32(r + 2);
        mt.layerCount = r[6];
        // Running sums turn the counts into ranges: with 3 and 2 constants the materials own [0,
        // 3) and [3, 5).
        mt.firstConst = consts;
        consts += r[7];
        mt.endConst = consts;
        mt.transformRefCount = r[8];
        layers += mt.layerCount;
        refs += mt.transformRefCount;
        if (mt.amatIndex >= g->m_amatNames.count)
            return MDL_LOAD_MATERIALS;
    }
    // Each material takes its layers, constants and references after those of the one before.
    if (layers != BL || consts != K || refs != T)
        return MDL_LOAD_MATERIALS;
    return 0;
}

uint32_t Loader::Cloths() {
    const uint8_t *head = c.Take(8);
    if (!head)
        return MDL_LOAD_CLOTHS;
    g->m_clothCount = MdlRead32(head + 4);
    // Every cloth takes at least its head.
    if (!c.Has(uint64_t(g->m_clothCount) * MDL_CLOTH_EXPANDED_HEAD_BYTES))
        return MDL_LOAD_CLOTHS;
    g->m_clothHdrs.resize(g->m_clothCount);
    for (const uint8_t *&out : g->m_clothHdrs) {
        // The head is read in place without moving the cursor, because Take below covers head and
        // body as one record.
        const uint8_t *h = c.at;
        if (!c.Has(MDL_CLOTH_EXPANDED_HEAD_BYTES))
            return MDL_LOAD_CLOTHS;
        const uint64_t groups = MdlRead32(h);
        const uint64_t transforms = MdlRead32(h + 4);
        const uint32_t mtl = MdlRead32(h + 8);
        const uint8_t flags = h[12];
        const uint64_t sets = h[19];
        const uint64_t vertices = MdlRead16(h + 20);
        const uint64_t indexes = MdlRead32(h + 22);
        const uint64_t locks = MdlRead32(h + 26);
        const uint64_t colliders = MdlRead32(h + 30);
        const uint64_t softLocks = MdlRead16(h + 34);
        const uint64_t edges0 = MdlRead16(h + 36);
        const uint64_t edges1 = MdlRead16(h + 38);
        const uint64_t vertices1 = MdlRead16(h + 40);
        const uint64_t indexes1 = MdlRead32(h + 42);
        // vertices1 must not exceed vertices, or the unsigned difference taken below for the
        // transitions would wrap.
        if (mtl >= TotalMtls() || locks > vertices || vertices1 > vertices)
            return MDL_LOAD_CLOTHS;
        const uint64_t words = (flags & 0x40) ? vertices : locks;
        const uint64_t transitions = (flags & 0x2) ? 0 : vertices - vertices1;
        // Example: 4 vertices with one set, vertices1 also 4, 6 indexes and nothing else take the
        // head plus 4 * (12 + 8) + 2 * 6 = 92 bytes. The sum is done in 64 bits, so large counts
        // cannot wrap it. An error in one term would shift every section that follows.
        const uint64_t size = MDL_CLOTH_EXPANDED_HEAD_BYTES + 4 * groups + 4 * transforms + 4 * words +
                              vertices * (12 + 8 * sets) + 2 * indexes + 36 * colliders + 4 * softLocks +
                              8 * edges0 + 8 * edges1 + 2 * indexes1 + 18 * transitions;
        const uint8_t *rec = c.Take(size);
        if (!rec)
            return MDL_LOAD_CLOTHS;
        out = g->m_store.Put(rec, size);
    }
    return 0;
}

uint32_t Loader::Lightnings() {
    const uint32_t n = g->m_lightningSystemCount;
    const uint8_t *systems = c.Take(uint64_t(n) * MDL_LIGHTNING_SYSTEM_BYTES);
    // The section is read only when the header announces it, so an empty one counts as damaged.
    if (n == 0 || !systems)
        return MDL_LOAD_LIGHTNINGS;
    uint64_t sources = 0, targets = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t *s = systems + MDL_LIGHTNING_SYSTEM_BYTES * size_t(i);
        if (MdlRead32(s + 4) >= TotalMtls())
            return MDL_LOAD_LIGHTNINGS;
        // Summed in 64 bits over all systems. A single system may have none, but the section as a
        // whole needs at least one source and one target.
        sources += MdlRead32(s + 40);
        targets += MdlRead32(s + 44);
    }
    if (sources == 0 || targets == 0)
        return MDL_LOAD_LIGHTNINGS;
    const uint8_t *src = c.Take(sources * MDL_LIGHTNING_SOURCE_BYTES);
    const uint8_t *dst = c.Take(targets * MDL_LIGHTNING_TARGET_BYTES);
    if (!src || !dst)
        return MDL_LOAD_LIGHTNINGS;
    g->m_lightningSourceCount = uint32_t(sources);
    g->m_lightningTargetCount = uint32_t(targets);
    g->m_lightningSystems = g->m_store.Put(systems, uint64_t(n) * MDL_LIGHTNING_SYSTEM_BYTES);
    g->m_lightningSources = g->m_store.Put(src, sources * MDL_LIGHTNING_SOURCE_BYTES);
    g->m_lightningTargets = g->m_store.Put(dst, targets * MDL_LIGHTNING_TARGET_BYTES);
    return 0;
}

uint32_t Loader::Geosets() {
    g->m_geoHdrs.resize(g->m_geoCount);
    for (MdlGeoset &s : g->m_geoHdrs) {
        const uint8_t *h = c.Take(MDL_GEOSET_HEAD_BYTES);
        if (!h)
            return MDL_LOAD_GEOSETS;
        s.mtlIndex = MdlRead16(h);
        s.flags = MdlRead16(h + 2);
        for (int k = 0; k < 3; ++k)
            s.indexCount[k] = MdlRead32(h + 4 + 4 * k);
        s.vertexCount = MdlRead32(h + 16);
        // The format is translated first, since the stride comes from the translated one and
        // decides how many vertex bytes are taken.
        s.fvf = MdlFvfToGrFvf(MdlRead32(h + 20));
        s.stride = GrFvfGetVertexSize(s.fvf);
        s.groupCount = MdlRead32(h + 24);
        s.boneRefCount = MdlRead32(h + 28);
        s.seamCount = MdlRead32(h + 32);
        // Positions are required, and so is at least one of each: index in the first set, vertex,
        // group and bone reference. Seams may be missing.
        if (!s.indexCount[0] || !s.vertexCount || !s.groupCount || !s.boneRefCount || !(s.fvf & GR_FVF_POSITION) ||
            s.mtlIndex >= TotalMtls())
            return MDL_LOAD_GEOSETS;
        const uint8_t *idx[3];
        idx[0] = c.Take(2 * uint64_t(s.indexCount[0]));
        // A set with the same count as the one before it has no list of its own in the chunk. With
        // counts 600, 600 and 150 the chunk holds 600 indexes and then 150, and the second set
        // uses the first one's.
        idx[1] = s.indexCount[1] != s.indexCount[0] ? c.Take(2 * uint64_t(s.indexCount[1])) : idx[0];
        idx[2] = s.indexCount[2] != s.indexCount[1] ? c.Take(2 * uint64_t(s.indexCount[2])) : idx[1];
        const uint8_t *vertices = c.Take(uint64_t(s.vertexCount) * s.stride);
        const uint8_t *groups = c.Take(4 * uint64_t(s.groupCount));
        const uint8_t *bones = c.Take(4 * uint64_t(s.boneRefCount));
        const uint8_t *seams = c.Take(uint64_t(MDL_SEAM_BYTES) * s.seamCount);
        if (!idx[0] || !idx[1] || !idx[2] || !vertices || !groups || !bones || !seams)
            return MDL_LOAD_GEOSETS;
        for (int k = 0; k < 3; ++k)
            s.indexes[k] = k && idx[k] == idx[k - 1]
                               ? s.indexes[k - 1]
                               : reinterpret_cast<const uint16_t *>(g->m_store.Put(idx[k], 2 * uint64_t(s.indexCount[k])));
        s.vertices = g->m_store.Put(vertices, uint64_t(s.vertexCount) * s.stride);
        s.groups = reinterpret_cast<const uint32_t *>(g->m_store.Put(groups, 4 * uint64_t(s.groupCount)));
        s.boneRefs = reinterpret_cast<const uint32_t *>(g->m_store.Put(bones, 4 * uint64_t(s.boneRefCount)));
        s.seams = reinterpret_cast<const uint32_t *>(g->m_store.Put(seams, uint64_t(MDL_SEAM_BYTES) * s.seamCount));
        for (uint32_t i = 0; i < s.boneRefCount; ++i) {
            // Bone numbers are limited here, and the highest one goes into maxBone for the
            // transform count.
            if (s.boneRefs[i] > s_maxBone)
                return MDL_LOAD_GEOSETS;
            maxBone = std::max<int64_t>(maxBone, s.boneRefs[i]);
        }
    }
    return 0;
}

// Reads both kinds of mesh, which differ only in the extra word that starts a lead mesh's head: 12
// bytes instead of 8. An empty mesh is refused.
uint32_t Loader::Meshes(uint32_t count, bool leadWord, std::vector<MdlMesh> *out) {
    out->resize(count);
    for (MdlMesh &m : *out) {
        const uint8_t *h = c.Take(leadWord ? 12 : 8);
        if (!h)
            return MDL_LOAD_GEOSETS;
        if (leadWord) {
            m.word = MdlRead32(h);
            h += 4;
        }
        m.indexCount = MdlRead32(h);
        m.vertexCount = MdlRead32(h + 4);
        const uint8_t *idx = c.Take(2 * uint64_t(m.indexCount));
        const uint8_t *pos = c.Take(12 * uint64_t(m.vertexCount));
        if (!m.indexCount || !m.vertexCount || !idx || !pos)
            return MDL_LOAD_GEOSETS;
        m.indexes = reinterpret_cast<const uint16_t *>(g->m_store.Put(idx, 2 * uint64_t(m.indexCount)));
        m.positions = reinterpret_cast<const float *>(g->m_store.Put(pos, 12 * uint64_t(m.vertexCount)));
    }
    return 0;
}

uint32_t Loader::MeshGeosets() {
    g->m_meshGeosets.reserve(g->m_meshes.size());
    for (const MdlMesh &m : g->m_meshes) {
        // Each handle goes into the record at once, so if a later mesh fails, MdlGeometryEmpty
        // closes those already made.
        HGrGeoset geo =
            GrGeosetCreate(m.vertexCount, GR_FVF_POSITION, m.positions, m.indexCount, m.indexes, 0);
        if (!geo)
            return MDL_LOAD_GEOSETS;
        g->m_meshGeosets.push_back(geo);
    }
    return 0;
}

uint32_t Loader::Streaks() {
    const uint32_t systems = g->m_streakSystemCount, streaks = g->m_streakCount;
    const uint8_t *sys = c.Take(uint64_t(systems) * MDL_STREAK_SYSTEM_BYTES);
    const uint8_t *str = c.Take(uint64_t(streaks) * MDL_STREAK_BYTES);
    // Runs only when there are systems, and systems without a streak are refused.
    if (!streaks || !sys || !str)
        return MDL_LOAD_STREAKS;
    for (uint32_t i = 0; i < systems; ++i) {
        const uint8_t *s = sys + MDL_STREAK_SYSTEM_BYTES * i;
        if (MdlRead32(s + 4) >= TotalMtls() || !UseBone(MdlReadI32(s + 8)))
            return MDL_LOAD_STREAKS;
    }
    // Each streak names its system at byte 4, and that number must be one of the systems read
    // above.
    for (uint32_t i = 0; i < streaks; ++i)
        if (MdlRead32(str + MDL_STREAK_BYTES * i + 4) >= systems)
            return MDL_LOAD_STREAKS;
    g->m_streakSystems = g->m_store.Put(sys, uint64_t(systems) * MDL_STREAK_SYSTEM_BYTES);
    g->m_streaks = g->m_store.Put(str, uint64_t(streaks) * MDL_STREAK_BYTES);
    return 0;
}

uint32_t Loader::VisLists() {
    // Each list takes at least its count word.
    if (!c.Has(4 * uint64_t(g->m_visListCount)))
        return MDL_LOAD_VIS_LISTS;
    g->m_visLists.resize(g->m_visListCount);
    for (MdlVisList &v : g->m_visLists) {
        const uint8_t *n = c.Take(4);
        if (!n)
            return MDL_LOAD_VIS_LISTS;
        // An entry is a pair of words, kind and index. Only the kind can be judged here, because
        // the clouds an index may refer to come later in the chunk.
        v.count = MdlRead32(n);
        const uint8_t *entries = c.Take(8 * uint64_t(v.count));
        if (!entries)
            return MDL_LOAD_VIS_LISTS;
        v.entries = reinterpret_cast<const uint32_t *>(g->m_store.Put(entries, 8 * uint64_t(v.count)));
        for (uint32_t i = 0; i < v.count; ++i)
            if (v.entries[2 * i] > MDL_VIS_GEOSET_2)
                return MDL_LOAD_VIS_LISTS;
    }
    return 0;
}

// The objects the lists name exist once every section is loaded; action
// points belong to the skeleton and are checked by their reader.
uint32_t Loader::CheckVisIndexes() {
    for (const MdlVisList &v : g->m_visLists) {
        for (uint32_t i = 0; i < v.count; ++i) {
            const uint32_t kind = v.entries[2 * i], index = v.entries[2 * i + 1];
            // Kinds without a branch below keep this limit, so for them only the index 0xffffffff
            // is refused.
            uint32_t limit = UINT32_MAX;
            if (kind == MDL_VIS_GEOSET || kind == MDL_VIS_GEOSET_2)
                limit = g->m_geoCount;
            else if (kind == MDL_VIS_LIGHT)
                limit = g->m_lightCount;
            else if (kind == MDL_VIS_CLOUD)
                limit = g->m_cloudCount;
            else if (kind == MDL_VIS_CLOTH)
                limit = g->m_clothCount;
            if (index >= limit)
                return MDL_LOAD_VIS_LISTS;
        }
    }
    return 0;
}

uint32_t Loader::Clouds() {
    const uint32_t size = MdlRead32(hdr + 52);
    if (size == 0) {
        // No block: nothing may walk clouds or emitters that are not there.
        g->m_cloudCount = g->m_emitterCount = g->m_planeCount = 0;
        return 0;
    }
    const uint64_t clouds = MdlRead32(hdr + 56), emitters = MdlRead32(hdr + 60), planes = MdlRead32(hdr + 64);
    // Emitters carry their cloud and their rank within it as bytes.
    if (!clouds || !emitters || clouds > 256)
        return MDL_LOAD_CLOUDS;
    // The header gives the block's size and its counts separately; they must agree exactly,
    // because the pointers below are worked out from both. The 8 extra bytes per plane are its
    // drag and its type.
    if (clouds * MDL_CLOUD_BYTES + emitters * MDL_EMITTER_BYTES + planes * (MDL_PLANE_BYTES + 8) != size)
        return MDL_LOAD_CLOUDS;
    const uint8_t *block = c.Take(size);
    if (!block)
        return MDL_LOAD_CLOUDS;
    g->m_cloudCount = uint32_t(clouds);
    g->m_emitterCount = uint32_t(emitters);
    g->m_planeCount = uint32_t(planes);
    // Layout of the copy: clouds, emitters, planes, drags, types. The types are found from the
    // end, 4 bytes per plane.
    uint8_t *copy = g->m_store.Put(block, size);
    g->m_sClouds = copy;
    const uint8_t *emitterRecs = copy + clouds * MDL_CLOUD_BYTES;
    g->m_planes = emitterRecs + emitters * MDL_EMITTER_BYTES;
    g->m_planeDrags = reinterpret_cast<const float *>(g->m_planes + planes * MDL_PLANE_BYTES);
    auto *types = reinterpret_cast<uint32_t *>(copy + (size - 4 * planes));
    g->m_planeTypes = types;
    // Unknown plane types do not fail the load; they become type 0 in the record's copy.
    for (uint64_t i = 0; i < planes; ++i)
        if (types[i] > 3)
            types[i] = 0;

    // Names the cloud of each emitter in file order. Clouds own consecutive runs, so clouds with 2
    // and 1 emitters give 0, 0, 1.
    std::vector<uint8_t> owner(emitters);
    uint64_t emitterAt = 0, planeAt = 0;
    for (uint32_t k = 0; k < clouds; ++k) {
        const uint8_t *cl = copy + MDL_CLOUD_BYTES * k;
        const uint32_t mtl = MdlRead32(cl + 8);
        const uint64_t n = MdlRead32(cl + 80);
        planeAt += MdlRead32(cl + 84);
        // Comparing n with what is left cannot wrap, as emitterAt never exceeds emitters. The
        // limit of 256 keeps a rank within a byte.
        if (!UseBone(MdlReadI32(cl + 4)) || mtl >= TotalMtls() || n > emitters - emitterAt || n > 256)
            return MDL_LOAD_CLOUDS;
        std::fill(owner.begin() + ptrdiff_t(emitterAt), owner.begin() + ptrdiff_t(emitterAt + n), uint8_t(k));
        emitterAt += n;
        // The cloud's material takes the cloud look.
        if (mtl < g->m_layeredMtls.mtlCount) {
            // Changes a material that is already loaded, so the material sections have to come
            // before this one. Only mode codes 0 and 11 are replaced.
            MdlMaterial &m = g->m_layeredMtls.mtls[mtl];
            m.stateBits |= 0x8;
            if (m.modeCode == 0 || m.modeCode == 11)
                m.modeCode = 15;
        } else {
            g->m_binaryMtls.mtls[mtl - g->m_layeredMtls.mtlCount].stateBits |= 0x8;
        }
    }
    // The clouds share out every emitter and plane.
    if (emitterAt != emitters || planeAt != planes)
        return MDL_LOAD_CLOUDS;

    std::vector<uint32_t> order(emitters);
    std::iota(order.begin(), order.end(), 0u);
    // Sorts by the byte at offset 16 of the emitter record. Being stable, it keeps file order
    // among equal bytes, so the result is the same at each load.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return emitterRecs[MDL_EMITTER_BYTES * size_t(a) + 16] < emitterRecs[MDL_EMITTER_BYTES * size_t(b) + 16];
    });
    g->m_emitters.resize(emitters * MDL_EMITTER_BYTES);
    g->m_emitterCloud.resize(emitters);
    g->m_emitterRank.resize(emitters);
    // Ranks count in sorted order within a cloud. Example: emitters A and B of cloud 0 and C of
    // cloud 1 with sort bytes 2, 1, 1 end up as B, C, A, with clouds 0, 1, 0 and ranks 0, 0, 1.
    std::vector<uint32_t> seen(clouds, 0);
    for (size_t i = 0; i < emitters; ++i) {
        const uint32_t e = order[i];
        std::memcpy(g->m_emitters.data() + MDL_EMITTER_BYTES * i, emitterRecs + MDL_EMITTER_BYTES * size_t(e),
                    MDL_EMITTER_BYTES);
        g->m_emitterCloud[i] = owner[e];
        g->m_emitterRank[i] = uint8_t(seen[owner[e]]++);
    }
    return 0;
}

}  // namespace

// The model file's 16 layer bits are the low bits of the effect table's.
uint32_t MdlMtlConvertLayerFlags(uint16_t word) {
    return AmetConvertLayerFlags(word);
}

uint32_t MdlMtlModeCode(uint8_t mode) {
    static constexpr uint8_t s_modes[11] = {0, 1, 2, 3, 4, 5, 5, 5, 11, 11, 15};
    // The top bit is dropped before the lookup: 0x88 becomes 8 and gives 11. Modes past the table
    // fall back to 0.
    const uint32_t m = mode & 0x7f;
    return m < 11 ? s_modes[m] : 0;
}

uint32_t MdlMtlTexOp(uint8_t op) {
    static constexpr uint8_t s_ops[13] = {0, 3, 4, 5, 7, 8, 13, 14, 1, 2, 9, 10, 6};
    // Operation 12 gives 6; from 13 on the result is 0, the same as for operation 0.
    return op < 13 ? s_ops[op] : 0;
}

uint32_t MdlMtlBlitSlot(uint32_t blitSlotFlag, uint8_t blitByte, uint8_t texSlot) {
    if (!blitSlotFlag)
        return MODEL_NUM_TEX_BLITIDS;
    // The low 5 bits are the slot plus one, and 0 gives 6. Bit 0x20 is carried over: 0x23 has 3 in
    // its low bits, which gives slot 2, and the result is 0x22.
    const uint32_t low = blitByte & 0x1f;
    // Slot 4 (the byte's 5) holds a cube texture only.
    if (low == 5 && !(texSlot & 0x80))
        return MODEL_NUM_TEX_BLITIDS;
    static constexpr uint8_t s_slots[7] = {6, 0, 1, 2, 3, 4, 5};
    return (low < 7 ? s_slots[low] : MODEL_NUM_TEX_BLITIDS) | (blitByte & 0x20u);
}

uint32_t MdlLoadGeometryChunk(CModelGeometry *geom, const uint8_t *chunk, const uint8_t *end) {
    // The record starts out empty even when the chunk is refused at once, so nothing of an earlier
    // load remains.
    MdlGeometryEmpty(geom);
    // The order matters: end is compared with chunk before the subtraction, whose result would
    // otherwise turn into a huge size.
    if (!chunk || end < chunk || size_t(end - chunk) < MDL_GEOM_HEADER_BYTES)
        return MDL_LOAD_SHORT;
    Loader l{geom, {chunk + MDL_GEOM_HEADER_BYTES, end}, chunk};
    const uint8_t *h = chunk;
    const uint32_t sections = MdlRead32(h + 8);
    geom->m_modelSignature = MdlRead32(h + 12);
    geom->m_visSignature = MdlRead32(h + 16);
    geom->m_classFlags = MdlRead32(h + 36);
    geom->m_geoCount = MdlRead32(h + 68);
    geom->m_visListCount = MdlRead32(h + 72);
    geom->m_meshCount = MdlRead16(h + 76);
    geom->m_leadMeshCount = MdlRead16(h + 78);
    // Without its section bit the count is forced to 0, so later code does not look for systems
    // that were not loaded.
    geom->m_lightningSystemCount = (sections & MDL_GEOM_SECTION_LIGHTNINGS) ? MdlRead16(h + 82) : 0;
    geom->m_streakSystemCount = h[49];
    geom->m_streakCount = geom->m_streakSystemCount ? h[50] : 0;  // no systems, no streak section

    uint32_t code = 0;
    // Header limits are tested before any section is read, so a bad material count is reported as
    // such even if the lights are broken too.
    if (h[24] == 255 || h[28] > 127 || MdlRead32(h + 32) > 7)
        code = MDL_LOAD_MATERIALS;
    else if (geom->m_geoCount > 254)
        code = MDL_LOAD_GEOSETS;
    // From here on the calls follow the order of the sections in the chunk. Each starts where the
    // one before left the cursor, so none may be moved.
    if (!code)
        code = l.Lights();
    if (!code)
        code = l.LightAnims();
    if (!code)
        code = l.LayeredMtls();
    if (!code)
        code = l.BinaryMtls();
    if (!code && (sections & MDL_GEOM_SECTION_CLOTHS))
        code = l.Cloths();
    if (!code && (sections & MDL_GEOM_SECTION_LIGHTNINGS))
        code = l.Lightnings();
    if (!code)
        code = l.Geosets();
    if (!code)
        code = l.Meshes(geom->m_meshCount, false, &geom->m_meshes);
    if (!code)
        code = l.Meshes(geom->m_leadMeshCount, true, &geom->m_leadMeshes);
    if (!code && geom->m_streakSystemCount)
        code = l.Streaks();
    if (!code)
        code = l.VisLists();
    if (!code)
        code = l.Clouds();
    // All bytes must be used up; a rest means that some count and the data disagree.
    if (!code && l.c.at != end)
        code = MDL_LOAD_TRAILING;
    if (!code)
        code = l.CheckVisIndexes();
    // Left until last because it creates graphics objects, which is pointless for a chunk that
    // fails a check.
    if (!code)
        code = l.MeshGeosets();
    if (code) {
        MdlGeometryEmpty(geom);
        return code;
    }

    // One more than the highest bone: bone 7 needs 8 transforms. If only the root was used,
    // maxBone is still -1 and the root asks for 1.
    geom->m_neededTransforms = uint32_t(std::max<int64_t>(l.maxBone + 1, l.rootBone ? 1 : 0));
    if (l.rootBone || geom->m_lightningSystemCount)
        geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_ROOT_BONE;
    if (geom->m_cloudCount || geom->m_clothCount || geom->m_lightningSystemCount)
        geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_EFFECTS;
    if (geom->m_classFlags & 0x1000)
        geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_CLASS_1000;
    if (geom->m_classFlags & 0x10000)
        geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM;
    if (geom->m_classFlags & 0x8000)
        geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
    return 0;
}

void MdlGeometryEmpty(CModelGeometry *g) {
    for (HGrGeoset h : g->m_geosets)
        HandleCloseSafe(HandleToRec(h));
    for (HGrGeoset h : g->m_meshGeosets)
        HandleCloseSafe(HandleToRec(h));
    g->m_geosets.clear();
    g->m_meshGeosets.clear();
    // Name lists, the file part and the path flag do not come from the geometry chunk, so they are
    // carried across the reset.
    const uint32_t osPath = g->m_geometryFlags & MODEL_GEOMETRY_FLAG_OS_PATH;
    MdlNameList base = std::move(g->m_baseTexNames), amat = std::move(g->m_amatNames);
    CModelFile common = std::move(*static_cast<CModelFile *>(g));
    // Rebuilding the object in place resets every other field at once and keeps its address, so
    // pointers to the record stay good. Pointers into its old store do not.
    g->~CModelGeometry();
    new (g) CModelGeometry;
    *static_cast<CModelFile *>(g) = std::move(common);
    g->m_baseTexNames = std::move(base);
    g->m_amatNames = std::move(amat);
    g->m_geometryFlags = osPath;
}

CModelGeometry::~CModelGeometry() {
    // The sets hold the record's textures; the list is detached first so
    // that a set's destruction finds nothing of it left to unlink.
    std::vector<CModelMtls *> sets = std::move(m_lMtls);
    m_lMtls.clear();
    for (CModelMtls *set : sets)
        ModelMtlsDestroy(set);
    // Runs after the sets are gone, so no set still refers to a texture when its handle is closed.
    auto closeAll = [](const auto &handles) {
        for (auto h : handles)
            HandleCloseSafe(HandleToRec(h));
    };
    closeAll(m_baseTexs);
    closeAll(m_slotTexs);
    closeAll(m_slotTexs2);
    closeAll(m_mipViewTexs);
    // When MdlGeometryEmpty gets here it has already closed and cleared these two lists, so no
    // handle is closed twice.
    closeAll(m_geosets);
    closeAll(m_meshGeosets);
    // The debug overlay geometry (MdlGeometryEmpty runs this too).
    closeAll(m_hullGeosets);
    closeAll(m_pathGeosets);
    closeAll(m_flatPathGeosets);
    closeAll(m_normalGeosets);
    closeAll(m_groupGeosets);
}
