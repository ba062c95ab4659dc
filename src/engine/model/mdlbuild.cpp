// Building an instance: the graphics model of its file's geosets, clouds,
// cloths, lightnings and streaks with their materials and colours, its
// lights and placed sounds, or the placeholder column when the file gives
// nothing to draw; and the destruction of an instance.
#include "engine/model/mdlanim.h"
#include "engine/model/mdlimp.h"
#include "engine/model/mdlint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlpath.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr float PLACEHOLDER_RADIUS = 36.0f;
constexpr float PLACEHOLDER_TOP = -72.0f;
constexpr uint32_t PLACEHOLDER_RINGS = 4;
constexpr uint32_t PLACED_SOUND_FLAGS = 0x811;
// Counted in char16_t units and including the terminator, so a copied name can hold at most 259.
constexpr uint32_t PATH_CHARS = 260;

// Fields of the records the loader keeps as bytes, possibly unaligned.
GrRange ReadRange(const uint8_t *p) {
    // Two adjacent floats, minimum first. Nothing is put in order here; EffectsOk refuses reversed
    // pairs.
    return {MdlReadF32(p), MdlReadF32(p + 4)};
}
void ReadVec(const uint8_t *p, float out[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = MdlReadF32(p + 4 * i);
}
bool RangeOk(const GrRange &r) {
    // Equal bounds pass. A NaN in either bound makes the comparison false, so such a range is
    // refused too.
    return r.min <= r.max;
}

uint32_t TexAnimCount(const CModel *m) {
    // The texture transform slots are numbered from this count: the animations first, then the
    // identity if the geometry reserves it, then the projection. With three animations and the
    // identity reserved, the slots are 0 to 2, 3 and 4.
    return m->m_skel ? uint32_t(m->m_skel->m_texAnims.size()) : 0;
}
uint32_t IdentitySlot(const CModel *m) {
    return TexAnimCount(m);
}
uint32_t ProjectionSlot(const CModel *m) {
    // Moves down by one when no identity is reserved. The formula must stay the same as the one in
    // ModelEnvironmentSlot.
    return TexAnimCount(m) + ((m->m_geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) ? 1 : 0);
}
uint32_t RootSlot(const CModelGeometry *g) {
    // The slot just after those of the bones: if the highest bone used is 5, six transforms are
    // needed and the root is slot 6.
    return g->m_neededTransforms;
}
uint32_t BoneSlot(const CModelGeometry *g, int32_t bone) {
    // A negative bone number means that the part hangs on the root.
    return bone < 0 ? RootSlot(g) : uint32_t(bone);
}

// 1-based index of the track whose first word is the key; 0 when none (and
// for key 0, which names no track).
uint32_t FindTrack(const MdlTrackList &tracks, uint32_t key) {
    if (!key)
        return 0;
    // When keys repeat, the first track wins. Callers subtract one from the result before
    // indexing.
    for (size_t i = 0; i < tracks.size(); ++i)
        if (MdlRead32(tracks[i]) == key)
            return uint32_t(i + 1);
    return 0;
}

// 0-based index of the texture animation with the hash; 0 when none.
uint32_t FindTexAnim(const CModelSkeleton *s, uint32_t hash) {
    // A miss and a hit on the first animation both give 0, so a caller cannot tell them apart from
    // the result.
    for (size_t i = 0; i < s->m_texAnims.size(); ++i)
        if (s->m_texAnims[i].id == hash)
            return uint32_t(i);
    return 0;
}

// Key times of a track in seconds, and its values.
struct Ramp {
    // Both lists have the same length. Values stay raw 32-bit words, since one reader serves
    // colours and floats; BuildClouds copies the bits over for its scales.
    std::vector<float> times;
    std::vector<uint32_t> values;
};
Ramp ReadRamp(const uint8_t *track) {
    // A track is a key word, the count n, n times and n values. With n = 2 the times are at
    // offsets 8 and 12 and the values at 16 and 20. A stored time of 150000 becomes 1.5 seconds.
    const uint32_t n = MdlRead32(track + 4);
    Ramp r;
    r.times.resize(n);
    r.values.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        r.times[i] = float(double(MdlReadI32(track + 8 + 4 * i)) * 0.00001);
        r.values[i] = MdlRead32(track + 8 + 4 * n + 4 * i);
    }
    return r;
}

// The colour track of a material index (layered first, then binary) when
// its state bit 0x1 asks for one; null otherwise.
const uint8_t *MaterialColourTrack(const CModel *m, uint32_t mtlIndex) {
    const CModelGeometry *g = m->m_geom;
    uint32_t state = 0, row = 0;
    if (mtlIndex < g->m_layeredMtls.mtlCount) {
        state = g->m_layeredMtls.mtls[mtlIndex].stateBits;
        row = g->m_layeredMtls.mtls[mtlIndex].colourTrackRow;
    } else {
        // Material indexes run through the layered list and go on into the binary one: with three
        // layered materials, index 4 is binary material 1.
        const uint32_t b = mtlIndex - g->m_layeredMtls.mtlCount;
        ASSERTMSG(b < g->m_binaryMtls.mtlCount, "mtlIndex<m_binaryMtls.mtlCount");
        state = g->m_binaryMtls.mtls[b].stateBits;
        row = g->m_binaryMtls.mtls[b].colourTrackRow;
    }
    // Rows are 1-based, so zero has to be caught before the subtraction below. The rows are filled
    // by BindTracks, which must therefore have run first.
    if (!(state & 0x1) || !row)
        return nullptr;
    return m->m_skel->m_colourTracks[row - 1];
}

// The track references of the geometry, resolved once against the skeleton
// of the first instance.
void BindTracks(CModel *m) {
    // This writes into the geometry and also marks texture animations of the skeleton. It must not
    // run twice on one geometry, because the projected layers below are given a flag that would
    // send them down the other branch the second time.
    CModelGeometry *g = m->m_geom;
    CModelSkeleton *s = m->m_skel;
    const uint32_t texAnims = TexAnimCount(m);
    for (MdlMaterial &mtl : g->m_layeredMtls.mtls)
        mtl.colourTrackRow = FindTrack(s->m_colourTracks, mtl.colourTrackKey);
    for (MdlBinaryMtl &mtl : g->m_binaryMtls.mtls)
        mtl.colourTrackRow = FindTrack(s->m_colourTracks, mtl.colourTrackKey);
    MdlLayeredMtls &L = g->m_layeredMtls;
    for (uint32_t i = 0; i < L.layerCount; ++i) {
        L.texTransformIndex[i] = FindTexAnim(s, L.texTransformHash[i]);
        // A source of zero or more is not generated, so its layer keeps its flags and the index
        // just found.
        if (L.coordSource[i] >= 0)
            continue;
        // Generated coordinates: an animated transform, or the projection slot.
        if (L.flags[i] & GR_TEXFLAG_TRANSFORM) {
            // The comparison fails only for an empty animation list, since a hash that is not
            // found gives index 0.
            if (L.texTransformIndex[i] < texAnims)
                s->m_texAnims[L.texTransformIndex[i]].flags |= 0x20000000;
            else
                LOG_THROTTLED_A(2, "%S: generated coordinates name no texture animation",
                              MdlPrintableName(g->m_fileName.c_str()).c_str());
        } else {
            if (L.texTransformHash[i])
                LOG_THROTTLED_A(2, "%S: projected layer has a transform hash",
                              MdlPrintableName(g->m_fileName.c_str()).c_str());
            // Replaces the index looked up above. The flag has to be set with it, so that the
            // layer applies the projection transform.
            L.texTransformIndex[i] = ProjectionSlot(m);
            L.flags[i] |= GR_TEXFLAG_TRANSFORM;
        }
    }
    for (MdlMtlConst &c : g->m_binaryMtls.consts) {
        const MdlTrackList *table = &s->m_vectorTracks;  // neither bit: table L
        // Bits 0x6 select the table the key is searched in: 0x4 colours, 0x2 floats, both bits
        // bytes, neither vectors. The row found is meaningful only together with these bits.
        switch (c.flags & 0x6) {
            case 0x4: table = &s->m_colourTracks; break;
            case 0x2: table = &s->m_floatTracks; break;
            case 0x6: table = &s->m_byteTracks; break;
            default: break;
        }
        c.trackRow = FindTrack(*table, c.trackKey);
    }
    for (MdlTransformRef &r : g->m_binaryMtls.transformRefs) {
        // Only references without a hash use the fixed slots, and bit 0x1 chooses between
        // projection and identity.
        if (r.hash)
            r.texTransformSlot = FindTexAnim(s, r.hash);
        else
            r.texTransformSlot = (r.flags & 0x1) ? ProjectionSlot(m) : IdentitySlot(m);
    }
    g->m_baseTexs.assign(g->m_baseTexNames.count, nullptr);
    g->m_bound = true;
}

// Level 0 of every geoset, then levels 1 and 2 sharing its vertices (or
// its handle where the index lists are the same). False when a geoset was
// refused by the graphics core.
bool MakeGeosets(CModelGeometry *g) {
    // The array holds all geosets of level 0, then of level 1, then of level 2: with five geosets,
    // geoset 2 is at 2, 7 and 12. The size test lets only the first instance create them. Refused
    // ones stay null, so later calls return false again without another attempt.
    if (g->m_geosets.size() != size_t(3) * g->m_geoCount) {
        g->m_geosets.assign(size_t(3) * g->m_geoCount, nullptr);
        for (uint32_t i = 0; i < g->m_geoCount; ++i) {
            const MdlGeoset &s = g->m_geoHdrs[i];
            HGrGeoset l0 = GrGeosetCreateGrouped(s.vertexCount, s.fvf, s.vertices, s.indexCount[0], s.indexes[0],
                                                 s.groupCount, s.groups, s.boneRefCount, s.boneRefs, 0);
            // Leaves the entries of all three levels null, which the loop at the end reports.
            if (!l0)
                continue;
            // An equal index count is taken to mean the same list as the level above. The handle
            // is duplicated, so each of the three entries holds one of its own.
            HGrGeoset l1 = s.indexCount[1] == s.indexCount[0]
                               ? HGrGeoset(HandleDuplicate(HandleToRec(l0)))
                               : GrGeosetCreateWithIndices(l0, s.indexCount[1], s.indexes[1], 0);
            HGrGeoset l2 = nullptr;
            if (l1)
                l2 = s.indexCount[2] == s.indexCount[1]
                         ? HGrGeoset(HandleDuplicate(HandleToRec(l1)))
                         : GrGeosetCreateWithIndices(l0, s.indexCount[2], s.indexes[2], 0);
            g->m_geosets[i] = l0;
            g->m_geosets[g->m_geoCount + i] = l1;
            g->m_geosets[2 * size_t(g->m_geoCount) + i] = l2;
        }
    }
    for (HGrGeoset h : g->m_geosets)
        if (!h)
            return false;
    return true;
}

// What the graphics core would stop the process for: ranges, periods and
// lifetimes of the clouds, lightnings and streaks of the file.
bool EffectsOk(const CModelGeometry *g) {
    for (uint32_t i = 0; i < g->m_cloudCount; ++i) {
        const uint8_t *c = g->m_sClouds + size_t(MDL_CLOUD_BYTES) * i;
        const GrRange life = ReadRange(c + 52);
        // The tests are written as negated comparisons so that a NaN is refused as well; a plain
        // "less than zero" would let it through. The lifetime must also begin above zero.
        if (!(MdlReadF32(c + 16) >= 0) || !RangeOk(life) || !(life.min > 0))
            return false;
    }
    for (uint32_t i = 0; i < g->m_emitterCount; ++i) {
        const uint8_t *e = g->m_emitters.data() + size_t(MDL_EMITTER_BYTES) * i;
        const GrRange mass = ReadRange(e + 72);
        // Mass must start above zero and the float at offset 24 must be positive. The other four
        // ranges only need to be in order.
        if (!(MdlReadF32(e + 24) > 0) || !(mass.min > 0) || !RangeOk(mass) || !RangeOk(ReadRange(e + 28)) ||
            !RangeOk(ReadRange(e + 48)) || !RangeOk(ReadRange(e + 56)) || !RangeOk(ReadRange(e + 64)))
            return false;
    }
    for (uint32_t i = 0; i < g->m_lightningSystemCount; ++i) {
        const uint8_t *l = g->m_lightningSystems + size_t(MDL_LIGHTNING_SYSTEM_BYTES) * i;
        if (!RangeOk(ReadRange(l + 8)) || MdlRead32(l + 44) > GR_LIGHTNING_MAX_TARGETS)
            return false;
    }
    // Colliders: a kind the simulation knows, on a slot the model has.
    for (uint32_t i = 0; i < g->m_clothCount; ++i) {
        const uint8_t *h = g->m_clothHdrs[i];
        const uint32_t words = (h[12] & 0x40) ? MdlRead16(h + 20) : MdlRead32(h + 26);
        // Finds the colliders by stepping over the arrays before them, in the order BuildCloths
        // takes them. For one group, one transform, four words, four vertices without coordinate
        // sets and six indexes this is 24 + 48 + 12 = 84 bytes past the head. A change to the
        // record layout must be made in both places.
        const uint8_t *c = h + MDL_CLOTH_EXPANDED_HEAD_BYTES + 4 * (uint64_t(MdlRead32(h)) + MdlRead32(h + 4) + words) +
                           uint64_t(MdlRead16(h + 20)) * (12 + 8 * uint64_t(h[19])) + 2 * uint64_t(MdlRead32(h + 22));
        for (uint32_t k = MdlRead32(h + 30); k; --k, c += 36)
            if (MdlRead32(c + 4) > GR_CLOTH_COLLIDER_SPHERE || MdlRead32(c) > RootSlot(g))
                return false;
    }
    for (uint32_t i = 0; i < g->m_lightningSourceCount; ++i)
        if (!RangeOk(ReadRange(g->m_lightningSources + size_t(MDL_LIGHTNING_SOURCE_BYTES) * i + 12)))
            return false;
    for (uint32_t i = 0; i < g->m_lightningTargetCount; ++i)
        if (!RangeOk(ReadRange(g->m_lightningTargets + size_t(MDL_LIGHTNING_TARGET_BYTES) * i + 8)))
            return false;
    for (uint32_t i = 0; i < g->m_streakCount; ++i) {
        const uint8_t *s = g->m_streaks + size_t(MDL_STREAK_BYTES) * i;
        // Both floats must be above zero; as before, a NaN fails.
        if (!(MdlReadF32(s + 68) > 0) || !(MdlReadF32(s + 72) > 0))
            return false;
    }
    return true;
}

// Clearing the geometry flag makes ModelSelectMaterials leave this model alone, since it has no
// material sets. No clouds, cloths or lights are created on this path.
void BuildPlaceholder(CModel *m) {
    m->m_flags &= ~MODEL_FLAG_HAS_GEOMETRY;
    const uint32_t white = 0xFFFFFFFF;
    HGrMaterial mtl = GrMaterialCreateSolid(&white, 0, 0);
    m->m_grModel = GrBuildSphereModel(0, 0, PLACEHOLDER_RADIUS, PLACEHOLDER_TOP, 0, PLACEHOLDER_RINGS, mtl);
    HandleCloseSafe(HandleToRec(mtl));
}

void BuildClouds(CModel *m) {
    const CModelGeometry *g = m->m_geom;
    // Sized before the loops because the emitters further down find their cloud by index in this
    // array.
    m->m_clouds.assign(g->m_cloudCount, ModelCloud{});
    // The planes of all clouds lie in one list. If cloud 0 has two planes and cloud 1 three, those
    // of cloud 1 start at entry 2, so the clouds must be visited in file order.
    uint32_t planeAt = 0;
    for (uint32_t i = 0; i < g->m_cloudCount; ++i) {
        const uint8_t *c = g->m_sClouds + size_t(MDL_CLOUD_BYTES) * i;
        float force[3], accel[3];
        ReadVec(c + 28, force);
        ReadVec(c + 40, accel);
        HGrCloud cloud = GrCloudCreate(BoneSlot(g, MdlReadI32(c + 4)), MdlReadF32(c + 16), force, accel,
                                       MdlReadF32(c + 24), ReadRange(c + 52), 0.0f, nullptr, MdlRead32(c));
        m->m_clouds[i].cloud = cloud;
        // Zero asks for no scale track. A hash that is not found is logged and the cloud keeps its
        // constant scale.
        if (const uint32_t hash = MdlRead32(c + 12)) {
            const uint32_t row = FindTrack(m->m_skel->m_cloudScaleTracks, hash);
            if (row) {
                const uint8_t *track = m->m_skel->m_cloudScaleTracks[row - 1];
                Ramp r = ReadRamp(track);
                std::vector<float> scales(r.values.size());
                // The words are float bits, so they are copied and not converted.
                std::memcpy(scales.data(), r.values.data(), 4 * scales.size());
                if (!r.times.empty())
                    GrCloudSetScaleRamp(cloud, uint32_t(r.times.size()), r.times.data(), scales.data());
            } else {
                LOG_THROTTLED_A(2, "%S: missing cloud scale anim", MdlPrintableName(g->m_fileName.c_str()).c_str());
            }
        }
        const uint32_t planes = MdlRead32(c + 84);
        if (planes) {
            // The file bytes may be unaligned, while the call below takes an array of float rows,
            // so the planes go through an aligned copy first.
            std::vector<float> rec(size_t(4) * planes);
            std::memcpy(rec.data(), g->m_planes + size_t(MDL_PLANE_BYTES) * planeAt, rec.size() * 4);
            GrCloudSetObstacles(cloud, planes, reinterpret_cast<const float(*)[4]>(rec.data()),
                                g->m_planeTypes + planeAt, g->m_planeDrags + planeAt);
            planeAt += planes;
        }
        // A cell count of zero means that the cloud has no flipbook.
        if (const uint32_t cells = MdlRead32(c + 60))
            GrCloudSetFlipbook(cloud, cells, MdlRead32(c + 64), MdlRead32(c + 68), MdlRead32(c + 72),
                               MdlReadF32(c + 76));
        if (const uint8_t *track = MaterialColourTrack(m, MdlRead32(c + 8))) {
            Ramp r = ReadRamp(track);
            if (!r.times.empty())
                GrCloudSetColorRamp(cloud, uint32_t(r.times.size()), r.times.data(), r.values.data());
        }
    }
    // Converts file emitter kinds to those of the graphics core: 0, 1 and 2 stay, 3 becomes 4 and
    // 4 becomes 3. A kind of 5 or more uses the last entry and also becomes 4.
    static constexpr uint32_t s_kinds[6] = {0, 1, 2, 4, 3, 4};
    for (uint32_t i = 0; i < g->m_emitterCount; ++i) {
        const uint8_t *e = g->m_emitters.data() + size_t(MDL_EMITTER_BYTES) * i;
        const uint32_t kind = MdlRead32(e + 20);
        float velocity[3];
        ReadVec(e + 36, velocity);
        GrCloudAddEmitter(m->m_clouds[g->m_emitterCloud[i]].cloud, s_kinds[kind < 5 ? kind : 5], MdlReadF32(e + 24),
                          ReadRange(e + 28), velocity, ReadRange(e + 48), ReadRange(e + 56), ReadRange(e + 64),
                          ReadRange(e + 72));
    }
}

// An aligned copy of an array of a cloth record.
template <class T>
std::vector<T> Take(const uint8_t *&at, uint64_t count) {
    // The cursor is passed by reference and moves past what was read: six uint16_t values advance
    // it by 12 bytes. Calls must therefore follow the order of the record. With a count of zero
    // nothing is copied and the cursor stays.
    std::vector<T> v(count);
    if (count)
        std::memcpy(v.data(), at, count * sizeof(T));
    at += count * sizeof(T);
    return v;
}

void BuildCloths(CModel *m) {
    // A second build on top of existing cloths would append to the list and break its match with
    // the submodel numbers.
    ASSERTMSG(m->m_iCloths.empty(), "!m_iCloths");
    const CModelGeometry *g = m->m_geom;
    const bool softLocal = !(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & 0x100);
    for (uint32_t i = 0; i < g->m_clothCount; ++i) {
        const uint8_t *h = g->m_clothHdrs[i];
        const uint32_t groups = MdlRead32(h), transforms = MdlRead32(h + 4);
        const uint8_t flags = h[12], sets = h[19];
        const uint32_t vertices = MdlRead16(h + 20), indexes = MdlRead32(h + 22), locks = MdlRead32(h + 26);
        const uint32_t colliders = MdlRead32(h + 30), softLocks = MdlRead16(h + 34);
        const uint32_t edges0 = MdlRead16(h + 36), edges1 = MdlRead16(h + 38), vertices1 = MdlRead16(h + 40);
        const uint32_t indexes1 = MdlRead32(h + 42);
        // Flag 0x40 stores a word for each vertex, otherwise only the locked ones have one.
        const uint32_t words = (flags & 0x40) ? vertices : locks;
        // Each vertex missing from the reduced level needs three weights and three vertices to be
        // placed from. With 16 vertices of which 10 remain, that is 6 transitions, or 18 floats
        // and 18 indexes. Flag 0x2 means there is no reduced level.
        const uint32_t transitions = (flags & 0x2) ? 0 : vertices - vertices1;
        const uint8_t *at = h + MDL_CLOTH_EXPANDED_HEAD_BYTES;
        auto groupCounts = Take<uint32_t>(at, groups);
        auto transformIdx = Take<uint32_t>(at, transforms);
        auto vertexWords = Take<uint32_t>(at, words);
        auto verts = Take<float>(at, uint64_t(vertices) * (3 + 2 * sets));
        auto idx = Take<uint16_t>(at, indexes);
        // The colliders stay in place and are read field by field later, so the cursor has to be
        // moved over them by hand.
        const uint8_t *collider = at;
        at += size_t(36) * colliders;
        auto soft = Take<float>(at, softLocks);
        auto pairs0 = Take<uint16_t>(at, uint64_t(2) * edges0);
        auto lengths0 = Take<float>(at, edges0);
        auto pairs1 = Take<uint16_t>(at, uint64_t(2) * edges1);
        auto lengths1 = Take<float>(at, edges1);
        auto idx1 = Take<uint16_t>(at, indexes1);
        auto bary = Take<float>(at, uint64_t(3) * transitions);
        auto baryVerts = Take<uint16_t>(at, uint64_t(3) * transitions);

        // The creation flags are numbered differently from those of the file: 0x01 stays 0x1 and
        // 0x40 becomes 0x4, while 0x2 depends on the device. File flags 0x41 on a device without
        // capability bit 0x100 give 0x7.
        const uint32_t createFlags = (flags & 0x01 ? 0x1 : 0) | (softLocal ? 0x2 : 0) | (flags & 0x40 ? 0x4 : 0);
        HGrCloth cloth = GrClothCreate(sets, vertices, verts.data(), indexes, idx.data(), locks, vertexWords.data(),
                                       groups, groupCounts.data(), transforms, transformIdx.data(), createFlags);
        ASSERTMSG(cloth, "iCloths[i]");
        m->m_iCloths.push_back(cloth);
        GrClothSetConstraints(cloth, 0, edges0, reinterpret_cast<const uint16_t(*)[2]>(pairs0.data()),
                              lengths0.data());
        // The constraints of level 1 follow the call that adds that level.
        if (!(flags & 0x02)) {
            GrClothAddLod(cloth, vertices1, indexes1, idx1.data(), reinterpret_cast<const float(*)[3]>(bary.data()),
                          reinterpret_cast<const uint16_t(*)[3]>(baryVerts.data()));
            GrClothSetConstraints(cloth, 1, edges1, reinterpret_cast<const uint16_t(*)[2]>(pairs1.data()),
                                  lengths1.data());
        }
        for (uint32_t k = 0; k < colliders; ++k) {
            const uint8_t *c = collider + size_t(36) * k;
            float centre[3], axis[3];
            ReadVec(c + 8, centre);
            ReadVec(c + 20, axis);
            GrClothAddCollider(cloth, MdlRead32(c + 4), MdlRead32(c), centre, axis, MdlReadF32(c + 32));
        }
        if (softLocks && (flags & 0x40)) {
            // Soft locks apply to the free vertices only, so 16 vertices with 4 locks need exactly
            // 12 values. Another count is logged and the cloth goes without them.
            if (softLocks == vertices - locks)
                GrClothSetSoftLock(cloth, softLocks, soft.data());
            else
                LOG_THROTTLED_A(2, "%S: cloth %u soft locks do not match its free vertices",
                              MdlPrintableName(g->m_fileName.c_str()).c_str(), i);
        }
    }
}

void BuildLightnings(CModel *m) {
    const CModelGeometry *g = m->m_geom;
    // Source and target kinds 0, 1 and 2 pass unchanged, and larger values become 0.
    static constexpr uint32_t s_kinds[4] = {0, 1, 2, 0};
    const float sourceOffset[3] = {-100.0f, 0, 0}, targetOffset[3] = {100.0f, 0, 0};
    // Sources and targets of all systems lie in two flat lists. The positions carry on from one
    // system to the next, so a system must use up its full count before the next one starts.
    uint32_t sourceAt = 0, targetAt = 0;
    for (uint32_t i = 0; i < g->m_lightningSystemCount; ++i) {
        const uint8_t *r = g->m_lightningSystems + size_t(MDL_LIGHTNING_SYSTEM_BYTES) * i;
        HGrLightning l = GrLightningCreate(RootSlot(g), ReadRange(r + 8), MdlReadF32(r + 16), MdlRead32(r + 20),
                                           MdlReadF32(r + 24), MdlReadF32(r + 28), MdlReadF32(r + 32),
                                           MdlReadF32(r + 36), MdlRead32(r) & 0x4);
        ASSERTMSG(l, "iLightnings[i]");
        m->m_iLightnings.push_back(l);
        for (uint32_t k = MdlRead32(r + 40); k; --k, ++sourceAt) {
            const uint8_t *s = g->m_lightningSources + size_t(MDL_LIGHTNING_SOURCE_BYTES) * sourceAt;
            const uint32_t kind = MdlRead32(s + 4);
            GrLightningAddSource(l, s_kinds[kind < 3 ? kind : 3], MdlReadF32(s + 8), ReadRange(s + 12), sourceOffset,
                                 MdlRead32(s + 20));
        }
        for (uint32_t k = MdlRead32(r + 44); k; --k, ++targetAt) {
            const uint8_t *t = g->m_lightningTargets + size_t(MDL_LIGHTNING_TARGET_BYTES) * targetAt;
            const uint32_t kind = MdlRead32(t + 4);
            GrLightningAddTarget(l, s_kinds[kind < 3 ? kind : 3], ReadRange(t + 8), targetOffset);
        }
        // The colour ramp comes from the material of the system. A material without a track, or a
        // track without keys, leaves the ramp unset.
        if (const uint8_t *track = MaterialColourTrack(m, MdlRead32(r + 4))) {
            Ramp ramp = ReadRamp(track);
            if (!ramp.times.empty())
                GrLightningSetColorRamp(l, uint32_t(ramp.times.size()), ramp.times.data(), ramp.values.data());
        }
    }
}

void BuildStreaks(CModel *m) {
    const CModelGeometry *g = m->m_geom;
    // The handles in this list are owned by the instance, and the emitters below index it from
    // zero, so it has to start empty.
    ASSERTMSG(m->m_streaks.empty(), "iStreaks&&!*iStreaks");
    for (uint32_t i = 0; i < g->m_streakSystemCount; ++i) {
        const uint8_t *s = g->m_streakSystems + size_t(MDL_STREAK_SYSTEM_BYTES) * i;
        HGrStreak streak = GrStreakCreate(BoneSlot(g, MdlReadI32(s + 8)));
        ASSERTMSG(streak, "grStreaks[i]");
        m->m_streaks.push_back(streak);
    }
    // Each emitter has a block of state words, all zero at the start. The first word receives its
    // colour track row, counted from 1, with 0 for none.
    m->m_streakEmitterStates.assign(size_t(MDL_STREAK_STATE_WORDS) * g->m_streakCount, 0);
    for (uint32_t i = 0; i < g->m_streakCount; ++i) {
        const uint8_t *r = g->m_streaks + size_t(MDL_STREAK_BYTES) * i;
        // The emitter names its system by index, which is why all systems are created in the loop
        // before.
        GrStreakAddEmitter(m->m_streaks[MdlRead32(r + 4)], MdlReadF32(r + 68), MdlReadF32(r + 72),
                           MdlReadF32(r + 76), MdlRead32(r) & 0x7);
        m->m_streakEmitterStates[size_t(MDL_STREAK_STATE_WORDS) * i] =
            FindTrack(m->m_skel->m_colourTracks, MdlRead32(r + 80));
    }
}

void BuildLights(CModel *m) {
    const CModelGeometry *g = m->m_geom;
    for (uint32_t i = 0; i < g->m_lightCount; ++i) {
        const uint8_t *r = g->m_lights + size_t(MDL_LIGHT_BYTES) * i;
        const int32_t type = r[0] == 1 ? 0 : 1;  // file 1 is directional, every other type a point light
        HGrLight light = GrLightCreate(type, r + 1, MdlReadF32(r + 4));
        // Only point lights take a range, and one whose second value is zero keeps what
        // GrLightCreate gave it.
        if (type == 1 && MdlReadF32(r + 12) != 0)
            GrLightSetRange(light, MdlReadF32(r + 8), MdlReadF32(r + 12));
        m->m_lights.push_back(light);
    }
}

// An empty name counts as relative. A leading slash of either kind or a colon in second place does
// not, so "a.wav" is relative and "c:\\a.wav" is not. The early return for the empty name also
// keeps p[1] within the string.
bool IsRelative(const char16_t *p) {
    if (!p[0])
        return true;
    if (p[0] == u'\\' || p[0] == u'/')
        return false;
    return !(p[1] == u':');
}

void StartPlacedSounds(CModel *m) {
    const CModelSkeleton *s = m->m_skel;
    const std::u16string &skelName = s->m_fileName;
    char16_t folder[PATH_CHARS] = {};
    // A skeleton known by an archive file id has no folder. The buffer then stays empty and sound
    // names are used as they stand.
    if (!ExtractArchiveFileId(skelName.c_str(), nullptr))
        PathGetDir(folder, skelName.c_str(), PATH_CHARS);
    // The model-to-world placement without scale.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    // Model x is up x forward (the world's x for the default orientation),
    // model y the forward vector and model z the down vector.
    const float *f = m->m_forward, *u = m->m_up;
    // The cross product of up and forward. For forward (0, 1, 0) and up (0, 0, -1) it is (1, 0,
    // 0), and the rows below become the identity plus the position.
    const float right[3] = {u[1] * f[2] - u[2] * f[1], u[2] * f[0] - u[0] * f[2], u[0] * f[1] - u[1] * f[0]};
    const float r0[4] = {right[0], m->m_forward[0], -m->m_up[0], m->m_position[0]};
    const float r1[4] = {right[1], m->m_forward[1], -m->m_up[1], m->m_position[1]};
    const float r2[4] = {right[2], m->m_forward[2], -m->m_up[2], m->m_position[2]};
    GrTransformMultiply(GR_TRANSFORM_WORLD, r0, r1, r2);
    for (uint32_t i = 0; i < s->m_soundEventCount; ++i) {
        // An event tied to a sequence has an index below the count and is skipped. Only events of
        // no sequence are started at build time.
        if (s->m_soundEventSeqs[i] < s->m_seqCount)
            continue;
        const uint8_t *e = s->m_soundEvents + size_t(MDL_SOUND_EVENT_BYTES) * i;
        const char16_t *sound = s->m_soundNames.names[MdlRead32(e + 4)];
        char16_t name[PATH_CHARS] = {};
        if (folder[0] && IsRelative(sound))
            PathJoin(name, folder, sound, PATH_CHARS);
        else
            std::u16string(sound).copy(name, PATH_CHARS - 1);
        ModelSound placed;
        float p[1][3];
        for (int k = 0; k < 3; ++k)
            p[0][k] = placed.offset[k] = float(int16_t(MdlRead16(e + 12 + 2 * k)));
        GrTransformPoints(GR_TRANSFORM_WORLD, false, 1, p);
        const SndVec3 at = {p[0][0], p[0][1], p[0][2]};
        placed.sound = SndPlay3d(name, PLACED_SOUND_FLAGS, &at, MdlReadF32(e + 8));
        // Stored even when no sound could be started, so the handle may be null; the loop below
        // and ModelReleaseSubmodels both allow for that.
        m->m_placedSounds.push_back(placed);
        for (const ModelSoundVariable &v : m->m_soundVariables)
            if (placed.sound)
                SndSetScriptVariable(placed.sound, v.id, int32_t(v.value));
    }
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    if (!m->m_placedSounds.empty())
        m->m_flags |= MODEL_FLAG_SOUNDS_3D;
}

uint32_t ColourByte(float f) {
    // Truncates and keeps the low byte: 1.0 gives 255 and 0.5 gives 127. Values above 1 wrap and
    // are not clamped, so 2.0 gives 510 & 0xFF = 254.
    return uint32_t(int64_t(255.0f * f)) & 0xFF;
}

}  // namespace

uint32_t ModelDefaultSubmodelColor(const CModel *m) {
    const float *p3 = m->m_effectParams[3];
    // Packs opacity in the top byte, then the three parameters downwards. Opacity 255 with
    // parameters 1, 0.5 and 0 gives 0xFFFF7F00.
    return (m->m_appliedOpacity & 0xFF) << 24 | ColourByte(p3[0]) << 16 | ColourByte(p3[1]) << 8 | ColourByte(p3[2]);
}

// Submodels are numbered through geosets, clouds, cloths, lightnings and streaks, and each step
// takes off the count of the kind before. With two geosets and one cloud, submodel 4 is cloth 1.
// ModelBuildInstance must gather its parts in the same order.
uint32_t ModelSubmodelMtlIndex(const CModelGeometry *g, uint32_t submodel) {
    uint32_t i = submodel;
    if (i < g->m_geoCount)
        return g->m_geoHdrs[i].mtlIndex;
    i -= g->m_geoCount;
    if (i < g->m_cloudCount)
        return MdlRead32(g->m_sClouds + size_t(MDL_CLOUD_BYTES) * i + 8);
    i -= g->m_cloudCount;
    if (i < g->m_clothCount)
        return MdlRead32(g->m_clothHdrs[i] + 8);
    i -= g->m_clothCount;
    if (i < g->m_lightningSystemCount)
        return MdlRead32(g->m_lightningSystems + size_t(MDL_LIGHTNING_SYSTEM_BYTES) * i + 4);
    i -= g->m_lightningSystemCount;
    ASSERTMSG(i < g->m_streakSystemCount, "submodel < ModelSubmodelCount(g)");
    return MdlRead32(g->m_streakSystems + size_t(MDL_STREAK_SYSTEM_BYTES) * i + 4);
}

uint32_t ModelEnvironmentSlot(const CModel *m) {
    return TexAnimCount(m) +
           ((m->m_geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) ? 1 : 0);
}

// Decides first whether the model can be drawn, and falls back to the placeholder before any part
// of the instance exists. After that it binds tracks, creates the parts, fetches materials,
// creates the graphics model and finally sets up what needs that model or stands beside it. It
// expects an instance that has no graphics model yet.
void ModelBuildInstance(CModel *m) {
    ASSERTMSG(!m->m_grModel, "!m_grModel");
    CModelGeometry *g = m->m_geom;
    CModelSkeleton *s = m->m_skel;
    const uint32_t components = ModelSubmodelCount(g);
    // A skeleton without sequences also leads to the placeholder, even when there is geometry.
    if (!components || !s->m_seqCount) {
        BuildPlaceholder(m);
        return;
    }
    // These checks have to come before the Build functions, which pass the file's values straight
    // to the graphics core.
    if (!MakeGeosets(g) || !EffectsOk(g) || !ModelCheckCloths(g)) {
        LOG_THROTTLED_A(2, "%S: model cannot be drawn, placeholder used",
                      MdlPrintableName(g->m_fileName.c_str()).c_str());
        BuildPlaceholder(m);
        return;
    }
    if (!ModelCheckSkeletonMatch(g, s)) {
        LOG_THROTTLED_A(2, "%S: skeleton does not match the geometry, placeholder used",
                      MdlPrintableName(g->m_fileName.c_str()).c_str());
        BuildPlaceholder(m);
        return;
    }

    m->m_flags |= MODEL_FLAG_HAS_GEOMETRY;
    // Anything that changes with time asks for continuous updates: effects, lights, cloths,
    // streaks and texture animations, and further down colour tracks and binary materials.
    if ((s->m_skeletonFlags & MODEL_SKELETON_FLAG_ANIMATED) || (g->m_geometryFlags & MODEL_GEOMETRY_FLAG_EFFECTS) ||
        g->m_lightCount || g->m_lightAnimCount || g->m_clothCount || g->m_streakCount || s->m_texAnimCount)
        m->m_flags |= MODEL_FLAG_CONTINUOUS;
    if (!s->m_colourTracks.empty())
        m->m_flags |= MODEL_FLAG_ANIM_COLORS | MODEL_FLAG_CONTINUOUS;
    if (g->m_binaryMtls.mtlCount)
        m->m_flags |= MODEL_FLAG_ANIM_CONSTS | MODEL_FLAG_CONTINUOUS;
    // Has to precede the builders, since MaterialColourTrack reads the rows filled in here. Later
    // instances of the same geometry find it bound.
    if (!g->m_bound)
        BindTracks(m);

    // The order in which the parts are added is their submodel number, and ModelSubmodelMtlIndex
    // relies on it. Swapping two groups would give the parts each other's materials.
    std::vector<HandleRec *> parts;
    parts.reserve(components);
    for (uint32_t i = 0; i < g->m_geoCount; ++i)
        parts.push_back(HandleToRec(g->m_geosets[i]));
    if (g->m_cloudCount)
        BuildClouds(m);
    for (const ModelCloud &c : m->m_clouds)
        parts.push_back(HandleToRec(c.cloud));
    BuildCloths(m);
    for (HGrCloth c : m->m_iCloths)
        parts.push_back(HandleToRec(c));
    BuildLightnings(m);
    for (HGrLightning l : m->m_iLightnings)
        parts.push_back(HandleToRec(l));
    BuildStreaks(m);
    for (HGrStreak st : m->m_streaks)
        parts.push_back(HandleToRec(st));

    // Textures are loaded before the material sets, which are handed the same texture array.
    ModelLoadTextures(g, m->m_flags & MODEL_CREATE_TEXTURE_FLAG, m->blitTexs, m->m_flags);
    const uint32_t envSlot = ModelEnvironmentSlot(m);
    ModelMtlsGet(g, int32_t(ModelEffectKey(m)), m->blitTexs, envSlot, &m->m_iOpaqueMtls, &m->m_flags);
    // The second call gets a copy, so flag changes made while fetching the translucent set do not
    // reach the instance.
    uint32_t flagsCopy = m->m_flags;
    ModelMtlsGet(g, MODEL_MTL_KIND_TRANSLUCENT, m->blitTexs, envSlot, &m->m_iTranslucentMtls, &flagsCopy);

    const uint32_t mtlCount = g->m_layeredMtls.mtlCount + g->m_binaryMtls.mtlCount;
    std::vector<HGrMaterial> mtls;
    mtls.reserve(components);
    // One material for each submodel, in the same numbering as the parts.
    for (uint32_t i = 0; i < components; ++i) {
        const uint32_t index = ModelSubmodelMtlIndex(g, i);
        ASSERTMSG(index < mtlCount, "mtlIndex < mtlCount");
        ASSERTMSG(index < m->m_iOpaqueMtls->mtls.size() && m->m_iOpaqueMtls->mtls[index], "mtls[mtlIndex]");
        mtls.push_back(m->m_iOpaqueMtls->mtls[index]);
    }
    ASSERTMSG(mtls.size() == parts.size(), "grCompMtls.Count() == components.Count()");
    const std::vector<uint32_t> colours(components, ModelDefaultSubmodelColor(m));
    m->m_grModel = GrModelCreate(components, parts.data(), mtls.data(), nullptr, colours.data());
    // The model was created with the opaque set, so an instance that already has reduced opacity
    // must have its materials chosen again.
    if (m->m_appliedOpacity != 255)
        ModelSelectMaterials(m);

    m->m_stateFlags |= 0x1;
    if (m->m_flags & MODEL_CREATE_NO_FADE_IN)
        m->m_stateFlags |= MODEL_STATE_MTLS_READY;
    const uint32_t id = ExtractArchiveFileId(s->m_fileName.c_str(), nullptr);
    // The top four bits of the tag tell whether the geometry has a file name (F) or not (E); the
    // rest comes from the skeleton's file id.
    GrModelSetTag(m->m_grModel, id | (g->m_fileName.empty() ? 0xE0000000u : 0xF0000000u));

    if (g->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) {
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrModelSetTextureTransform(m->m_grModel, IdentitySlot(m));
    }
    if (g->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM) {
        const float half[3] = {0.5f, 0.5f, 0}, flip[3] = {0.5f, -0.5f, 1.0f};
        // The matrix is composed on the texture transform first and then handed to the projection
        // slot.
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, half);
        GrTransformScale(GR_TRANSFORM_TEXTURE, flip);
        GrModelSetTextureTransform(m->m_grModel, ProjectionSlot(m));
    }
    if (g->m_geometryFlags & MODEL_GEOMETRY_FLAG_ROOT_BONE) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        // The root slot and bone 0 both start from the identity. Push and pop keep the caller's
        // world transform intact.
        GrModelSetTransform(m->m_grModel, RootSlot(g));
        GrModelSetTransform(m->m_grModel, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    BuildLights(m);
    if (!(m->m_flags & MODEL_CREATE_NO_SOUNDS))
        StartPlacedSounds(m);
    // The debug overlay belongs to the overlay module, which is not built yet.
    for (ModelActionPoint &ap : m->m_actionPoints)
        if (ap.links)
            for (CModel *linked : *ap.links)
                ModelAttachLinkClouds(m, linked, 1);
    // An event at the end of time is never reached by playback: it is a
    // persistent attachment, made now.
    if (s->m_eventCount && s->m_eventTimes[s->m_eventCount - 1] == 0x7FFFFFFF)
        ModelSpawnEvent(m, s, s->m_eventCount - 1);
}

// Lets the clouds of a linked model emit from the geosets of its parent. With attach set to zero
// the same emitters are given a null model, which undoes the link.
void ModelAttachLinkClouds(CModel *parent, CModel *linked, uint32_t attach) {
    const uint32_t G = parent->m_geom->m_geoCount;
    if (!G)
        return;
    const CModelGeometry *lg = linked->m_geom;
    if (linked->m_clouds.size() != lg->m_cloudCount)
        return;  // the linked model is a placeholder
    // Geosets come first in the submodel numbering, so the list 0 to G - 1 names exactly them.
    std::vector<uint32_t> submodels(G);
    for (uint32_t i = 0; i < G; ++i)
        submodels[i] = i;
    for (uint32_t i = 0; i < lg->m_emitterCount; ++i) {
        // Only emitters of file kind 2 take a model; the rest are left alone.
        if (MdlRead32(lg->m_emitters.data() + size_t(MDL_EMITTER_BYTES) * i + 20) != 2)
            continue;
        GrCloudSetEmitterModel(linked->m_clouds[lg->m_emitterCloud[i]].cloud, lg->m_emitterRank[i],
                               attach ? parent->m_grModel : nullptr, G, submodels.data());
    }
}

void ModelSelectMaterials(CModel *m) {
    if (!(m->m_flags & MODEL_FLAG_HAS_GEOMETRY) || !m->m_grModel)
        return;
    const CModelMtls *set = m->m_iOpaqueMtls;
    // The translucent set is used only below full opacity, and the effect colour flag keeps the
    // opaque set even then.
    if (!(m->m_flags & MODEL_FLAG_EFFECT_COLOR) && m->m_appliedOpacity < 255)
        set = m->m_iTranslucentMtls;
    const CModelGeometry *g = m->m_geom;
    auto put = [&](uint32_t submodel) {
        const uint32_t index = ModelSubmodelMtlIndex(g, submodel);
        ASSERTMSG(index < set->mtls.size() && set->mtls[index], "mtls[mtlIndex]");
        GrModelSetSubmodelMaterial(m->m_grModel, submodel, set->mtls[index]);
    };
    // Only geosets and cloths change material. Clouds, lightnings and streaks keep the one the
    // model was created with.
    for (uint32_t i = 0; i < g->m_geoCount; ++i)
        put(i);
    for (uint32_t j = 0; j < g->m_clothCount; ++j)
        put(g->m_geoCount + g->m_cloudCount + j);
}

// Closes the instance's own handles to its parts, lights and placed sounds and empties each list,
// so a second call finds nothing to close. The graphics model is left to the caller.
void ModelReleaseSubmodels(CModel *m) {
    for (HGrLight l : m->m_lights)
        HandleClose(HandleToRec(l));
    m->m_lights.clear();
    for (ModelSound &s : m->m_placedSounds)
        HandleCloseSafe(HandleToRec(s.sound));
    m->m_placedSounds.clear();
    for (HGrCloth c : m->m_iCloths)
        HandleClose(HandleToRec(c));
    m->m_iCloths.clear();
    for (size_t i = m->m_clouds.size(); i-- > 0;)
        HandleCloseSafe(HandleToRec(m->m_clouds[i].cloud));
    m->m_clouds.clear();
    for (HGrLightning l : m->m_iLightnings)
        HandleClose(HandleToRec(l));
    m->m_iLightnings.clear();
    for (HGrStreak s : m->m_streaks)
        HandleClose(HandleToRec(s));
    m->m_streaks.clear();
    m->m_streakEmitterStates.clear();
}

// Takes the instance apart from the outside in: material sets, textures, sounds and links first,
// then parts and models, and the shared files last. The sets are released through m_geom, so the
// geometry must still be held at that point.
CModel::~CModel() {
    if (m_iOpaqueMtls)
        ModelMtlsRelease(m_geom, m_iOpaqueMtls);
    if (m_iTranslucentMtls)
        ModelMtlsRelease(m_geom, m_iTranslucentMtls);
    for (HGrTexture &t : blitTexs) {
        HandleCloseSafe(HandleToRec(t));
        t = nullptr;
    }
    for (ModelSound &s : m_soundEvents)
        HandleCloseSafe(HandleToRec(s.sound));
    for (size_t i = m_actionPoints.size(); i-- > 0;) {
        std::vector<CModel *> *links = m_actionPoints[i].links;
        if (!links)
            continue;
        for (CModel *linked : *links) {
            linked->m_flags &= ~MODEL_FLAG_LINKED;
            // fetch_sub returns the count before the subtraction, so 1 means that this was the
            // last reference. Deleting the linked model runs this destructor again for its own
            // links.
            const int32_t prev = linked->m_refCount.fetch_sub(1);
            ASSERTMSG(prev, "prevCount");
            if (prev == 1)
                delete linked;
        }
        delete links;
    }
    m_actionPoints.clear();
    // The action points are already cleared here, so no link refers to the clouds being closed.
    ModelReleaseSubmodels(this);
    HandleCloseSafe(HandleToRec(m_grModel));
    HandleCloseSafe(HandleToRec(m_grEffectModel));
    ImpostorDestroy(m_impostor);
    m_impostor = 0;
    // An instance is counted when it takes its records; one that never did
    // (a bare record of the tests) holds none.
    if (!m_skel)
        return;
    ModelFileRelease(m_geom, 0);
    ModelFileRelease(m_skel, 0);
    // The instance's own files were released just above, so they can be among the unused ones
    // flushed here. That happens only when the live count comes back as zero and unused files are
    // not to be kept.
    if (!ModelLiveCountRelease() && !ModelGetKeepUnusedFiles()) {
        ModelFileFlushUnused();
        ModelMtlsFreeUnused();
    }
}
