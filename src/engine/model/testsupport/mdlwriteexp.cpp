/*
 * Serialises the test descriptions of geometry, skeletons and name lists into chunk bytes, and
 * makes plain vertex data for them. Each chunk writer appends to one growing buffer: first a
 * header of counts, then the arrays those counts describe, in a fixed order. Nothing is padded or
 * tagged, so the order of the writes is itself the layout, and moving one line shifts everything
 * after it. The writers do not check that related lists agree in length, which lets a test
 * describe odd input but leaves consistency to the caller.
 */
#include "engine/model/testsupport/mdlwriteexp.h"

#include "engine/gr/grfvf.h"
#include "engine/model/mdlfvf.h"

#include <cstring>

namespace {

// Byte buffer that writes integers low byte first, with no alignment. The narrow writers take 32
// bits and keep the low part, so a count written with U8 wraps at 256 and one written with U16 at
// 65536.
struct Out {
    std::vector<uint8_t> b;
    void U8(uint32_t v) { b.push_back(uint8_t(v)); }
    void U16(uint32_t v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v) {
        U16(v);
        U16(v >> 16);
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void Bytes(const void *p, size_t n) {
        const uint8_t *s = static_cast<const uint8_t *>(p);
        b.insert(b.end(), s, s + n);
    }
    template <class T>
    void Each32(const std::vector<T> &v) {
        for (T x : v)
            U32(uint32_t(x));
    }
    void Floats(const std::vector<float> &v) {
        for (float f : v)
            F32(f);
    }
    void Zeros(size_t n) { b.insert(b.end(), n, 0); }
    // Overwrites four bytes already in the buffer, for sizes known only after their content is
    // written. It copies the host's byte order, which agrees with U32 on a little-endian machine.
    void Put32At(size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
};

}  // namespace

std::vector<uint8_t> MdlWriteGeometryChunk(const MdlExpGeometry &g) {
    Out o;
    uint32_t sections = 0;
    // `hasCloths` lets a test ask for the cloth section with no cloth in it; it then holds just a
    // zero size and a zero count.
    if (g.hasCloths || !g.cloths.empty())
        sections |= 0x20;
    if (!g.lightnings.empty())
        sections |= 0x80;
    uint32_t constCount = uint32_t(g.consts.size());
    // The factors are the record sizes written at the end of this function. A cloud is 20 bytes of
    // fields, 60 zeros and two counts, 88 in all; an emitter is 16 + 8 + 56 = 80. One cloud with
    // two planes gives 88 + 48 = 136. Changing a record there means changing its factor here.
    uint32_t cloudBytes = uint32_t(g.clouds.size() * 88 + g.emitters.size() * 80 + g.planes.size() * 24);
    o.U32(38);
    o.U32(0);
    o.U32(sections);
    o.U32(g.modelSignature);
    o.U32(g.visSignature);
    o.U32(0);
    o.U8(uint32_t(g.materials.size()));
    o.U8(uint32_t(g.binaryMaterials.size()));
    o.U16(constCount);
    o.U8(uint32_t(g.layers.size()));
    o.U8(uint32_t(g.binaryLayers.size()));
    o.U16(uint32_t(g.refHashes.size()));
    o.U32(g.blitSlotFlag);
    o.U32(g.classFlags);
    o.Zeros(8);
    o.U8(uint32_t(g.lights.size()));
    o.U8(uint32_t(g.streakSystems.size()));
    o.U8(uint32_t(g.streaks.size()));
    o.U8(0);
    o.U32(cloudBytes);
    o.U32(uint32_t(g.clouds.size()));
    o.U32(uint32_t(g.emitters.size()));
    o.U32(uint32_t(g.planes.size()));
    o.U32(uint32_t(g.geosets.size()));
    o.U32(uint32_t(g.visLists.size()));
    o.U16(uint32_t(g.meshes.size()));
    o.U16(uint32_t(g.leadMeshes.size()));
    o.U16(uint32_t(g.lightAnims.size()));
    o.U16(uint32_t(g.lightnings.size()));

    for (const MdlExpLight &l : g.lights) {
        o.U8(l.type);
        o.Bytes(l.colour, 3);
        o.F32(l.intensity);
        o.F32(l.rangeStart);
        o.F32(l.rangeEnd);
        for (float f : l.vector)
            o.F32(f);
    }
    for (const MdlExpLightAnim &a : g.lightAnims) {
        o.U32(a.lightId);
        o.U32(a.word);
        o.U32(uint32_t(a.colourTimes.size()));
        for (const auto &t : a.times)
            o.U32(uint32_t(t.size()));
        o.Floats(a.colourTimes);
        o.Bytes(a.colours.data(), a.colours.size());
        for (int k = 0; k < 3; ++k) {
            o.Floats(a.times[k]);
            o.Floats(a.values[k]);
        }
    }
    for (const MdlExpMaterial &m : g.materials) {
        o.U8(m.flags);
        o.U8(m.mode);
        o.U32(m.colourKey);
        o.U8(m.pixelShader);
        o.U8(m.layerCount);
    }
    // Layers are stored by field and not by record: all flags, then all sources, and so on. Two
    // layers take 4 + 2 + 8 + 2 + 2 = 18 bytes, and 2 more when blit slots are written.
    for (const MdlExpLayer &l : g.layers)
        o.U16(l.flags);
    // Only the low byte is kept, so a source of -1 goes out as 255.
    for (const MdlExpLayer &l : g.layers)
        o.U8(uint8_t(l.source));
    for (const MdlExpLayer &l : g.layers)
        o.U32(l.hash);
    for (const MdlExpLayer &l : g.layers)
        o.U8(l.op);
    for (const MdlExpLayer &l : g.layers)
        o.U8(l.slot);
    // The header carries this same flag. It governs both the plain and the binary layers, so the
    // two blocks must test it alike.
    if (g.blitSlotFlag)
        for (const MdlExpLayer &l : g.layers)
            o.U8(l.blit);
    for (const MdlExpBinaryMaterial &m : g.binaryMaterials) {
        o.U8(m.flags);
        o.U8(m.amat);
        o.U32(m.colourKey);
        o.U8(m.layerCount);
        o.U8(m.constCount);
        o.U8(m.refCount);
    }
    for (const MdlExpLayer &l : g.binaryLayers)
        o.U16(l.flags);
    for (const MdlExpLayer &l : g.binaryLayers)
        o.U8(l.slot);
    if (g.blitSlotFlag)
        for (const MdlExpLayer &l : g.binaryLayers)
            o.U8(l.blit);
    for (const MdlExpConst &k : g.consts)
        o.U32(k.flags);
    for (const MdlExpConst &k : g.consts)
        o.U32(k.key);
    // Names vary in length, each ending in its zero byte, so an empty name still takes one byte.
    for (const MdlExpConst &k : g.consts)
        o.Bytes(k.name.c_str(), k.name.size() + 1);
    // The header counts only the hashes, so `refFlags` needs the same number of entries.
    o.Each32(g.refFlags);
    o.Each32(g.refHashes);

    if (sections & 0x20) {
        // The size is unknown until the cloths are written, so a zero holds its place and is
        // patched after the loop. The size leaves out both itself and the cloth count, because
        // `start` is taken after them.
        const size_t sizeAt = o.b.size();
        o.U32(0);
        o.U32(uint32_t(g.cloths.size()));
        const size_t start = o.b.size();
        for (const MdlExpCloth &c : g.cloths) {
            // Floats per vertex: a position and one pair for each texture set. With one set the
            // stride is 5, so 20 floats make 4 vertices.
            const uint32_t stride = 3 + 2u * c.sets;
            const uint32_t vertices = uint32_t(c.vertices.size() / stride);
            o.U32(uint32_t(c.groupCounts.size()));
            o.U32(uint32_t(c.transforms.size()));
            o.U32(c.mtl);
            o.U8(c.flags);
            o.F32(c.weight);
            o.U8(c.rigidness);
            o.U8(c.bending);
            o.U8(c.sets);
            o.U16(vertices);
            o.U32(uint32_t(c.indexes.size()));
            o.U32(c.lockCount);
            o.U32(c.colliderCount);
            // Edges are index pairs, so their counts are halved. `vertexWords`, both length lists
            // and the barycentric lists are written without any count, so their lengths have to
            // follow from the counts given here.
            o.U16(uint32_t(c.softWeights.size()));
            o.U16(uint32_t(c.edges0.size() / 2));
            o.U16(uint32_t(c.edges1.size() / 2));
            o.U16(c.vertexCount1);
            o.U32(uint32_t(c.indexes1.size()));
            o.Each32(c.groupCounts);
            o.Each32(c.transforms);
            o.Each32(c.vertexWords);
            o.Floats(c.vertices);
            for (uint16_t i : c.indexes)
                o.U16(i);
            o.Zeros(36 * size_t(c.colliderCount));
            o.Floats(c.softWeights);
            for (uint16_t i : c.edges0)
                o.U16(i);
            o.Floats(c.lengths0);
            for (uint16_t i : c.edges1)
                o.U16(i);
            o.Floats(c.lengths1);
            for (uint16_t i : c.indexes1)
                o.U16(i);
            o.Floats(c.barycentric);
            for (uint16_t i : c.baryVertices)
                o.U16(i);
        }
        o.Put32At(sizeAt, uint32_t(o.b.size() - start));
    }
    if (sections & 0x80) {
        // Each system record takes 48 bytes. The source and target blocks come after all the
        // systems, so their totals are summed first: systems with 1 and 2 sources and no targets
        // are followed by 3 * 24 = 72 zero bytes.
        uint32_t sources = 0, targets = 0;
        for (const MdlExpLightningSystem &s : g.lightnings) {
            o.U32(0);
            o.U32(s.mtl);
            o.Zeros(32);
            o.U32(s.sources);
            o.U32(s.targets);
            sources += s.sources;
            targets += s.targets;
        }
        o.Zeros(24 * size_t(sources) + 16 * size_t(targets));
    }
    for (const MdlExpGeoset &s : g.geosets) {
        // An empty level takes the count of the level before it. Lists of 12, none and 6 indices
        // give counts 12, 12 and 6.
        const uint32_t c0 = uint32_t(s.indexes[0].size());
        const uint32_t c1 = s.indexes[1].empty() ? c0 : uint32_t(s.indexes[1].size());
        const uint32_t c2 = s.indexes[2].empty() ? c1 : uint32_t(s.indexes[2].size());
        o.U16(s.mtl);
        o.U16(s.flags);
        o.U32(c0);
        o.U32(c1);
        o.U32(c2);
        o.U32(s.vertexCount);
        o.U32(s.mdlFvf);
        o.U32(uint32_t(s.groups.size()));
        o.U32(uint32_t(s.boneRefs.size()));
        o.U32(uint32_t(s.seams.size() / 3));
        for (uint16_t i : s.indexes[0])
            o.U16(i);
        // An equal count means that the level shares the previous list and no indices are stored.
        // A test that wants a level's own list in the file must therefore give it a different
        // length.
        if (c1 != c0)
            for (uint16_t i : s.indexes[1])
                o.U16(i);
        if (c2 != c1)
            for (uint16_t i : s.indexes[2])
                o.U16(i);
        o.Bytes(s.vertices.data(), s.vertices.size());
        o.Each32(s.groups);
        o.Each32(s.boneRefs);
        o.Each32(s.seams);
    }
    // Both mesh lists share one record form, except that a lead mesh starts with an extra word.
    for (int lead = 0; lead < 2; ++lead) {
        for (const MdlExpMesh &m : lead ? g.leadMeshes : g.meshes) {
            if (lead)
                o.U32(m.word);
            o.U32(uint32_t(m.indexes.size()));
            o.U32(uint32_t(m.positions.size() / 3));
            for (uint16_t i : m.indexes)
                o.U16(i);
            o.Floats(m.positions);
        }
    }
    // Streaks are written only when there is at least one system; each carries the number of its
    // system.
    if (!g.streakSystems.empty()) {
        for (const MdlExpStreakSystem &s : g.streakSystems) {
            o.U32(0);
            o.U32(s.mtl);
            o.I32(s.bone);
            o.U32(0);
        }
        for (uint32_t system : g.streaks) {
            o.U32(0);
            o.U32(system);
            o.Zeros(72);
            o.U32(0);
        }
    }
    // The count is in pairs while the list is written flat: 6 values are stored as count 3.
    for (const auto &list : g.visLists) {
        o.U32(uint32_t(list.size() / 2));
        o.Each32(list);
    }
    if (cloudBytes) {
        for (const MdlExpCloud &c : g.clouds) {
            o.U32(0);
            o.I32(c.bone);
            o.U32(c.mtl);
            o.U32(c.scaleKey);
            o.F32(c.scale);
            o.Zeros(60);
            o.U32(c.emitterCount);
            o.U32(c.planeCount);
        }
        for (const MdlExpEmitter &e : g.emitters) {
            o.Zeros(16);
            o.U32(e.key);
            o.U32(e.kind);
            o.Zeros(56);
        }
        // Planes are stored by field, first all the plane floats, then the drags, then the types.
        for (const MdlExpPlane &p : g.planes)
            for (float f : p.plane)
                o.F32(f);
        for (const MdlExpPlane &p : g.planes)
            o.F32(p.drag);
        for (const MdlExpPlane &p : g.planes)
            o.U32(p.type);
    }
    return o.b;
}

// The layout rules are those of the geometry chunk. The last four track tables have one-byte
// counts, so they hold at most 255 tracks each.
std::vector<uint8_t> MdlWriteSkeletonChunk(const MdlExpSkeleton &s) {
    Out o;
    o.U32(38);
    o.U32(0);
    o.U32(s.flags);
    o.U32(s.modelSignature);
    o.U32(s.visSignature);
    o.U32(uint32_t(s.cylinders.size()));
    o.U32(uint32_t(s.sequences.size()));
    o.U32(s.classFlags);
    o.F32(s.impostorDistance);
    o.U32(s.attachKey);
    o.F32(s.scale);
    o.U32(uint32_t(s.bones.size()));
    o.I32(s.boneWord);
    o.U32(uint32_t(s.actionPoints.size()));
    o.U32(uint32_t(s.visTracks.size()));
    o.U16(uint32_t(s.timeTicks.size()));
    o.U16(uint32_t(s.events.size()));
    o.U32(uint32_t(s.soundEvents.size()));
    o.U32(uint32_t(s.soundFiles.size()));
    o.U32(uint32_t(s.texAnims.size()));
    o.U32(s.texAnimWord);
    o.U16(uint32_t(s.colourTracks.size()));
    o.U16(uint32_t(s.transformLists.size()));
    o.U8(uint32_t(s.cloudScaleTracks.size()));
    o.U8(uint32_t(s.floatTracks.size()));
    o.U8(uint32_t(s.byteTracks.size()));
    o.U8(uint32_t(s.vectorTracks.size()));

    for (const auto &c : s.cylinders) {
        o.U32(c.slot);
        o.F32(c.radius);
        o.F32(c.top);
        o.F32(c.bottom);
    }
    for (const auto &a : s.actionPoints) {
        o.U32(a.key);
        for (float f : a.position)
            o.F32(f);
        o.U32(a.bone);
        o.U32(a.visTrack);
    }
    for (const MdlExpBone &b : s.bones) {
        for (float f : b.pivot)
            o.F32(f);
        o.U32(b.flags);
    }
    // Keys follow in a second pass, after the fixed part of all the bones. The three key counts
    // stand together in front, and each value list must fit the count of its times, as it has none
    // of its own.
    for (const MdlExpBone &b : s.bones) {
        o.U16(uint32_t(b.posTimes.size()));
        o.U16(uint32_t(b.rotTimes.size()));
        o.U16(uint32_t(b.scaleTimes.size()));
        o.Each32(b.posTimes);
        o.Floats(b.positions);
        o.Each32(b.rotTimes);
        o.Floats(b.rotations);
        o.Each32(b.scaleTimes);
        o.Floats(b.scales);
    }
    for (const auto &v : s.visTracks) {
        o.U32(v.gate);
        o.U32(uint32_t(v.times.size()));
        o.U32(v.initial);
        o.Each32(v.times);
    }
    o.Each32(s.timeTicks);
    // One code goes out for each tick: missing codes become 0 and surplus ones are dropped. Three
    // ticks with one code give that code, 0, 0.
    for (size_t i = 0; i < s.timeTicks.size(); ++i)
        o.U8(i < s.timeCodes.size() ? s.timeCodes[i] : 0);
    for (const MdlExpSequence &q : s.sequences) {
        o.U8(q.lineage);
        o.U32(q.id);
        o.U32(q.start);
        o.U32(q.end);
        o.U8(q.first);
        o.U8(q.after);
        o.U32(q.loop);
        o.F32(q.param);
    }
    for (const MdlExpTransformList &t : s.transformLists) {
        o.U32(t.word);
        o.U32(t.seqId);
        o.U32(t.deformerId);
        o.U32(uint32_t(t.bones.size()));
        o.Each32(t.bones);
    }
    // Sequence indexes form an array of their own in front of the event bodies.
    for (const MdlExpSoundEvent &e : s.soundEvents)
        o.U32(e.seqIndex);
    for (const MdlExpSoundEvent &e : s.soundEvents) {
        o.I32(e.time);
        o.U32(e.nameIndex);
        o.F32(e.distanceScale);
        for (int16_t v : e.offset)
            o.U16(uint16_t(v));
    }
    for (const auto &f : s.soundFiles) {
        o.U32(f.nameIndex);
        o.U32(f.word);
        o.U32(f.key);
    }
    for (const MdlExpTexAnim &t : s.texAnims) {
        for (float f : t.base)
            o.F32(f);
        o.U32(t.flags);
        o.U32(t.id);
    }
    for (const MdlExpTexAnim &t : s.texAnims) {
        o.U16(uint32_t(t.transTimes.size()));
        o.U16(uint32_t(t.scaleTimes.size()));
        o.Each32(t.transTimes);
        o.Floats(t.translations);
        o.Each32(t.scaleTimes);
        o.Floats(t.scales);
    }
    // The tables must come in the order of their header counts. Values are already raw bytes,
    // since the count before them is in keys and says nothing of the value size.
    for (const auto *table : {&s.colourTracks, &s.cloudScaleTracks, &s.floatTracks, &s.byteTracks, &s.vectorTracks}) {
        for (const MdlExpTrack &t : *table) {
            o.U32(t.key);
            o.U32(uint32_t(t.times.size()));
            o.Each32(t.times);
            o.Bytes(t.values.data(), t.values.size());
        }
    }
    for (const MdlExpEvent &e : s.events)
        o.I32(e.time);
    for (const MdlExpEvent &e : s.events) {
        o.U32(e.type);
        o.U32(e.index);
    }
    return o.b;
}

// Names are UTF-16 units, each ended by a zero. Without `terminateLast` the final zero is left
// out, so the list ends right after the last character: "ab" and "c" take 4 + 6 + 2 = 12 bytes
// instead of 14.
std::vector<uint8_t> MdlWriteNameList(const std::vector<std::u16string> &names, bool terminateLast) {
    Out o;
    o.U32(uint32_t(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        for (char16_t ch : names[i])
            o.U16(ch);
        if (terminateLast || i + 1 < names.size())
            o.U16(0);
    }
    return o.b;
}

// Vertices differ by index so that a mix-up shows: vertex 2 lies at (2, 4, 6). Components other
// than position, normal and texture coordinates stay zero. The stride comes from the converted
// device format, not from `mdlFvf` directly.
std::vector<uint8_t> MdlWriteTestVertices(uint32_t mdlFvf, uint32_t n) {
    const uint32_t gr = MdlFvfToGrFvf(mdlFvf);
    const uint32_t stride = GrFvfGetVertexSize(gr);
    std::vector<uint8_t> v(size_t(stride) * n, 0);
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t *p = v.data() + size_t(i) * stride;
        const float pos[3] = {float(i), 2.0f * float(i), 3.0f * float(i)};
        std::memcpy(p, pos, 12);
        if (gr & GR_FVF_NORMAL) {
            const float z[3] = {0, 0, 1};
            // The normal's offset is the size of a vertex that has only the low two format bits.
            std::memcpy(p + GrFvfGetVertexSize(gr & 0x3), z, 12);
        }
        for (uint32_t t = 0; t < 8; ++t) {
            if (!(gr & (0x100u << t)))
                continue;
            // With n = 4, vertex 1 gets (0.25, 0.75); u never reaches 1, as i stops at n - 1.
            const float uv[2] = {float(i) / float(n), 1.0f - float(i) / float(n)};
            std::memcpy(p + GrFvfGetTexCoordOffset(gr, t), uv, 8);
        }
    }
    return v;
}
