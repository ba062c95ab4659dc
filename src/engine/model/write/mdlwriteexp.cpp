/*
 * Turns plain descriptions of geometry, skeletons and names into the byte layout of expanded model
 * chunks, and builds sample descriptions to feed it. Each chunk function appends to one growing
 * buffer: first a fixed head of counts taken from the array sizes, then the sections in a fixed
 * order. A reader can find a section only by adding up what precedes it, so a count, its records
 * and their order have to change together. Arrays that share one count must be filled to matching
 * lengths by the caller, since nothing here compares them. The model file function joins a
 * geometry chunk, a skeleton chunk and a texture name list.
 */
#include "engine/model/write/mdlwriteexp.h"

#include "engine/gr/grfvf.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlfvf.h"
#include "engine/model/write/mdlwrite.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// The fields as the compressed writer puts them, truncated to their width.
struct Out {
    // Bytes written so far. The size is also the current write offset, which the cloth section
    // saves to fill in its length later.
    std::vector<uint8_t> b;
    // Takes a 32-bit value so that container sizes can be passed directly. Only the low byte is
    // kept: a count of 300 would be stored as 44, so lists counted in a byte must stay at 255
    // entries or fewer.
    void U8(uint32_t v) { MdlwU8(&b, uint8_t(v)); }
    void U16(uint32_t v) { MdlwU16(&b, uint16_t(v)); }
    void U32(uint32_t v) { MdlwU32(&b, v); }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void F32(float f) { MdlwF32(&b, f); }
    // Copies memory as it lies, so a multi-byte value passed through here is little-endian only on
    // a little-endian host. A zero n appends nothing.
    void Bytes(const void *p, size_t n) {
        const uint8_t *s = static_cast<const uint8_t *>(p);
        b.insert(b.end(), s, s + n);
    }
    template <class T>
    void Each32(const std::vector<T> &v) {
        // Signed times pass through here too. The conversion keeps their bit pattern, so -1 is
        // stored as 0xFFFFFFFF.
        for (T x : v)
            U32(uint32_t(x));
    }
    void Each16(const std::vector<uint16_t> &v) {
        for (uint16_t x : v)
            U16(x);
    }
    void Floats(const std::vector<float> &v) {
        for (float f : v)
            F32(f);
    }
    // One field of every record, at the field's own width: the file keeps
    // these record arrays as parallel columns.
    template <class R, class M>
    void Column(const std::vector<R> &v, M R::*field) {
        // Copying member by member keeps struct padding out of the output. An array member goes
        // out whole: MdlExpPlane::plane gives 16 bytes per record.
        for (const R &r : v)
            Bytes(&(r.*field), sizeof(M));
    }
    void Zeros(size_t n) { b.insert(b.end(), n, 0); }
    // Overwrites four bytes that are already in the buffer and never grows it, so a placeholder
    // must have been written at this offset first.
    void Put32At(size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
};

}  // namespace

// Writes the head, then the sections in the order the code below has them. Sections without
// records add no bytes, apart from the cloth section, which can be present with a count of zero.
std::vector<uint8_t> MdlWriteGeometryChunk(const MdlExpGeometry &g) {
    Out o;
    uint32_t sections = 0;
    // hasCloths forces the section even without cloths. It then consists of two zero words, the
    // byte size and the count.
    if (g.hasCloths || !g.cloths.empty())
        sections |= 0x20;
    if (!g.lightnings.empty())
        sections |= 0x80;
    uint32_t constCount = uint32_t(g.consts.size());
    // Must equal the bytes the cloud block at the end puts out, so a changed record there needs a
    // changed factor here. Two clouds, four emitters and one plane give 2 x 88 + 4 x 80 + 24 =
    // 520.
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
    // This one count covers both refFlags and refHashes, so the two arrays must have the same
    // length.
    o.U16(uint32_t(g.refHashes.size()));
    // Written as a value, but also tested below: when it is zero, the blit columns of both layer
    // tables are left out.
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

    // Each light takes 28 bytes: type and colour share the first four, then come three range and
    // intensity floats and the three vector floats.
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
        // All key counts come before the first key. The value arrays have no counts of their own,
        // so values[k] needs one float per entry of times[k], and colours three bytes per colour
        // time.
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
    // Layers are stored by column: the flags of all layers, then all sources, and so on. The
    // materials hold only layer counts, so the layers must be listed in material order.
    o.Column(g.layers, &MdlExpLayer::flags);
    o.Column(g.layers, &MdlExpLayer::source);
    o.Column(g.layers, &MdlExpLayer::hash);
    o.Column(g.layers, &MdlExpLayer::op);
    o.Column(g.layers, &MdlExpLayer::slot);
    if (g.blitSlotFlag)
        o.Column(g.layers, &MdlExpLayer::blit);
    // Nine packed bytes per record. The three counts at its end should add up, over all binary
    // materials, to the lengths of the binary layer, constant and reference arrays.
    for (const MdlExpBinaryMaterial &m : g.binaryMaterials) {
        o.U8(m.flags);
        o.U8(m.amat);
        o.U32(m.colourKey);
        o.U8(m.layerCount);
        o.U8(m.constCount);
        o.U8(m.refCount);
    }
    // Shares the layer struct with the table above, but source, hash and op are not written for
    // binary layers.
    o.Column(g.binaryLayers, &MdlExpLayer::flags);
    o.Column(g.binaryLayers, &MdlExpLayer::slot);
    if (g.blitSlotFlag)
        o.Column(g.binaryLayers, &MdlExpLayer::blit);
    o.Column(g.consts, &MdlExpConst::flags);
    o.Column(g.consts, &MdlExpConst::key);
    // The names follow both constant columns. One byte more than the size is copied, which takes
    // in the terminating zero that c_str provides.
    for (const MdlExpConst &k : g.consts)
        o.Bytes(k.name.c_str(), k.name.size() + 1);
    o.Each32(g.refFlags);
    o.Each32(g.refHashes);

    if (sections & 0x20) {
        // The byte size is known only after the cloths are written, so a zero holds its place and
        // the offset is kept for the patch below.
        const size_t sizeAt = o.b.size();
        o.U32(0);
        o.U32(uint32_t(g.cloths.size()));
        // Taken after the count word, so the stored size covers the cloth records alone, without
        // the size and count words.
        const size_t start = o.b.size();
        for (const MdlExpCloth &c : g.cloths) {
            // Floats per vertex: a position and one u, v pair per set. With one set the stride is
            // 5, so 15 floats make 3 vertices. The array length must be a multiple of the stride,
            // because all of its floats are written.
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
            o.U16(uint32_t(c.softWeights.size()));
            // Edges are stored as vertex index pairs, so ten indexes count as five edges. lengths0
            // and lengths1 carry one float per edge and no count.
            o.U16(uint32_t(c.edges0.size() / 2));
            o.U16(uint32_t(c.edges1.size() / 2));
            o.U16(c.vertexCount1);
            o.U32(uint32_t(c.indexes1.size()));
            // The arrays follow in a fixed order that differs from the order of the counts in the
            // head. vertexWords, barycentric and baryVertices have no count of their own there.
            o.Each32(c.groupCounts);
            o.Each32(c.transforms);
            o.Each32(c.vertexWords);
            o.Floats(c.vertices);
            o.Each16(c.indexes);
            // Colliders are described only by their number, so each becomes a blank record of 36
            // bytes.
            o.Zeros(36 * size_t(c.colliderCount));
            o.Floats(c.softWeights);
            o.Each16(c.edges0);
            o.Floats(c.lengths0);
            o.Each16(c.edges1);
            o.Floats(c.lengths1);
            o.Each16(c.indexes1);
            o.Floats(c.barycentric);
            o.Each16(c.baryVertices);
        }
        o.Put32At(sizeAt, uint32_t(o.b.size() - start));
    }
    // Each system takes 48 bytes. The source and target records of all systems follow together as
    // zeros, sized by the sums: two sources and one target give 2 x 24 + 16 = 64 bytes.
    if (sections & 0x80) {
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
        const uint32_t c0 = uint32_t(s.indexes[0].size());
        // An empty level takes the count of the level above it, so c1 falls back to c0 and c2 to
        // c1.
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
        o.Each16(s.indexes[0]);
        // A level with the same count as the one above shares its indexes and is not written
        // again. The comparison is by count, not content. Levels of 300, 300 and 120 put out 420
        // indexes.
        if (c1 != c0)
            o.Each16(s.indexes[1]);
        if (c2 != c1)
            o.Each16(s.indexes[2]);
        // Raw vertex bytes. vertexCount and mdlFvf were written from their own fields, so the
        // buffer must be exactly vertexCount times the stride of that format.
        o.Bytes(s.vertices.data(), s.vertices.size());
        o.Each32(s.groups);
        o.Each32(s.boneRefs);
        o.Each32(s.seams);
    }
    // The first pass writes the plain meshes and the second the lead meshes, whose records differ
    // only by the extra word in front.
    for (int lead = 0; lead < 2; ++lead) {
        for (const MdlExpMesh &m : lead ? g.leadMeshes : g.meshes) {
            if (lead)
                o.U32(m.word);
            o.U32(uint32_t(m.indexes.size()));
            o.U32(uint32_t(m.positions.size() / 3));
            o.Each16(m.indexes);
            o.Floats(m.positions);
        }
    }
    // Streaks go out only along with at least one system, so g.streaks must be empty when there
    // are no systems, or the head would count records that do not follow. A system takes 16 bytes
    // and a streak 84.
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
    for (const auto &list : g.visLists) {
        // Counts pairs, not words: a list of six words is announced as 3.
        o.U32(uint32_t(list.size() / 2));
        o.Each32(list);
    }
    // True also when there are only emitters or only planes, because the byte total covers all
    // three arrays.
    if (cloudBytes) {
        for (const MdlExpCloud &c : g.clouds) {
            o.U32(0);
            o.I32(c.bone);
            o.U32(c.mtl);
            o.U32(c.scaleKey);
            o.F32(c.scale);
            o.Zeros(60);
            // Clouds claim emitters and planes by number only. Those arrays must therefore be in
            // cloud order, with lengths equal to the sums of these counts.
            o.U32(c.emitterCount);
            o.U32(c.planeCount);
        }
        for (const MdlExpEmitter &e : g.emitters) {
            o.Zeros(16);
            o.U32(e.key);
            o.U32(e.kind);
            o.Zeros(56);
        }
        // Planes are stored as columns, unlike the clouds and emitters before them. The three
        // columns still add up to 24 bytes per plane.
        o.Column(g.planes, &MdlExpPlane::plane);
        o.Column(g.planes, &MdlExpPlane::drag);
        o.Column(g.planes, &MdlExpPlane::type);
    }
    return o.b;
}

// Writes the head and then every section in turn. Bones and texture animations are each written in
// two passes, fixed records first and keys of varying length afterwards.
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
    // Also serves as the count of timeCodes, which has none of its own.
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
    // Each bone's three key counts come before its keys, with values right after their times. A
    // bone with three rotation and two scale keys takes 6 + 12 + 48 + 8 + 24 = 98 bytes here.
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
        // The number of times stands between gate and initial, so the fields cannot be copied as
        // one block.
        o.U32(v.gate);
        o.U32(uint32_t(v.times.size()));
        o.U32(v.initial);
        o.Each32(v.times);
    }
    o.Each32(s.timeTicks);
    // Writes exactly one code per tick. Missing codes become 0 and surplus ones are dropped, which
    // keeps the following sections in place.
    for (size_t i = 0; i < s.timeTicks.size(); ++i)
        o.U8(i < s.timeCodes.size() ? s.timeCodes[i] : 0);
    // Written field by field because the record is packed into 23 bytes, with 32-bit values at odd
    // offsets where the struct would have padding.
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
    // The sequence indexes of all events come first as a column. The rest of each event follows as
    // an 18-byte record.
    o.Column(s.soundEvents, &MdlExpSoundEvent::seqIndex);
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
    // The keys follow only after the 20-byte heads of all animations, in the same order, each
    // block led by its two key counts.
    for (const MdlExpTexAnim &t : s.texAnims) {
        o.U16(uint32_t(t.transTimes.size()));
        o.U16(uint32_t(t.scaleTimes.size()));
        o.Each32(t.transTimes);
        o.Floats(t.translations);
        o.Each32(t.scaleTimes);
        o.Floats(t.scales);
    }
    // The tables follow one another without a marker, so this order and the counts in the head are
    // what separate them. The size of a value is not stored either: it is fixed by the table, for
    // example 16 bytes per key in vectorTracks.
    for (const auto *table : {&s.colourTracks, &s.cloudScaleTracks, &s.floatTracks, &s.byteTracks, &s.vectorTracks}) {
        for (const MdlExpTrack &t : *table) {
            o.U32(t.key);
            o.U32(uint32_t(t.times.size()));
            o.Each32(t.times);
            o.Bytes(t.values.data(), t.values.size());
        }
    }
    // Event times form a column of their own, followed by type and index in pairs.
    o.Column(s.events, &MdlExpEvent::time);
    for (const MdlExpEvent &e : s.events) {
        o.U32(e.type);
        o.U32(e.index);
    }
    return o.b;
}

// An empty name is stored as a lone terminator and still counts. The names "a" and "bc" without
// the last terminator take 4 bytes for the count and 8 for the units a, 0, b, c.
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

std::vector<uint8_t> MdlWriteTestVertices(uint32_t mdlFvf, uint32_t n) {
    // The model format is converted first because the offsets and the stride below are defined on
    // the converted bits, not on mdlFvf.
    const uint32_t gr = MdlFvfToGrFvf(mdlFvf);
    const uint32_t stride = GrFvfGetVertexSize(gr);
    // Starts at zero, so any element of the format that is not set below, such as the group words,
    // reads as 0.
    std::vector<uint8_t> v(size_t(stride) * n, 0);
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t *p = v.data() + size_t(i) * stride;
        const float pos[3] = {float(i), 2.0f * float(i), 3.0f * float(i)};
        std::memcpy(p, pos, 12);
        if (gr & GR_FVF_NORMAL) {
            const float z[3] = {0, 0, 1};
            // The size of a vertex with only the two lowest format bits is the offset of the
            // normal, as those elements precede it.
            std::memcpy(p + GrFvfGetVertexSize(gr & 0x3), z, 12);
        }
        // Checks eight possible coordinate sets, one bit each from 0x100 upwards. All present sets
        // get the same pair: vertex 2 of 8 has (0.25, 0.75).
        for (uint32_t t = 0; t < 8; ++t) {
            if (!(gr & (0x100u << t)))
                continue;
            const float uv[2] = {float(i) / float(n), 1.0f - float(i) / float(n)};
            std::memcpy(p + GrFvfGetTexCoordOffset(gr, t), uv, 8);
        }
    }
    return v;
}

// The counts inside the records are chosen by hand to match the arrays, so adding a layer,
// constant, emitter or plane means raising the count in its owner too.
MdlExpGeometry MdlExpSampleGeometry() {
    MdlExpGeometry g;
    g.classFlags = 0x1000;
    // Nonzero, so that the blit columns are written for both layer tables.
    g.blitSlotFlag = 1;
    g.lights.resize(2);
    g.lights[1].type = 1;
    MdlExpLightAnim a;
    a.lightId = 2;
    a.colourTimes = {-0.000015f, 1.5f};
    a.colours = {0, 0, 0, 255, 128, 64};
    a.times[0] = {0.0f, 0.5f, 1.0f};
    a.values[0] = {0.0f, 1.0f, 0.5f};
    g.lightAnims.push_back(a);
    // The layer counts 1 and 2 account for the three layers below.
    g.materials = {MdlExpMaterial{0x3, 8, 0xc0105, 0, 1}, MdlExpMaterial{0x20, 1, 0, 0, 2}};
    g.layers = {MdlExpLayer{0x1 | 0x4, 0, 0x1234, 4, 0, 1}, MdlExpLayer{0x2 | 0x8, -1, 0, 1, 1, 2},
                MdlExpLayer{0x10, 1, 0, 12, 0x80 | 1, 5}};
    g.binaryMaterials = {MdlExpBinaryMaterial{0x10, 0, 0xc0106, 1, 2, 1}};
    g.binaryLayers = {MdlExpLayer{0x1 | 0x4, 0, 0, 0, 1, 3}};
    g.consts = {MdlExpConst{0x2, 0x77, "glowScale"}, MdlExpConst{0x1, 0x78, "tint"}};
    g.refFlags = {0};
    g.refHashes = {0};
    MdlExpCloth cloth;  // two triangles, vertex 0 locked, no reduced level
    cloth.mtl = 1;
    cloth.lockCount = 1;
    cloth.groupCounts = {1};
    cloth.transforms = {0};
    cloth.vertexWords = {0};
    // With no coordinate sets the stride is 3, so these 12 floats are the four corners of a unit
    // square.
    cloth.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    cloth.indexes = {0, 1, 2, 2, 1, 3};
    cloth.softWeights = {0.5f, 0, 0};
    // Five edges: the four sides and the shared diagonal 1-2, whose length is the square root of
    // 2.
    cloth.edges0 = {0, 1, 1, 2, 0, 2, 1, 3, 2, 3};
    cloth.lengths0 = {1, 1.4142135f, 1, 1, 1};
    g.cloths.push_back(cloth);
    g.lightnings = {MdlExpLightningSystem{2, 2, 1}};
    MdlExpGeoset s;
    // Material numbers run on from the two ordinary materials, 0 and 1, into the binary ones.
    s.mtl = 2;  // the binary material
    s.mdlFvf = 0x1 | 0x2 | 0x4 | 0x10;
    s.vertexCount = 8;
    s.vertices = MdlWriteTestVertices(s.mdlFvf, 8);
    // The remainder keeps every index below the eight vertices. 300 is a multiple of 3, so the
    // list holds 100 whole triangles.
    for (uint32_t i = 0; i < 300; ++i)
        s.indexes[0].push_back(uint16_t(i % 8));
    // Same length as level 0, so the writer stores only the count for this level, while the 120
    // indexes of level 2 are stored in full.
    s.indexes[1] = s.indexes[0];
    s.indexes[2].assign(s.indexes[0].begin(), s.indexes[0].begin() + 120);
    s.groups = {1, 1};
    s.boneRefs = {0, 3};
    s.seams = {5, 0xaa, 0xbb};
    g.geosets.push_back(s);
    g.meshes.push_back(MdlExpMesh{0, {0, 1, 2}, {0, 0, 0, 1, 0, 0, 0, 1, 0}});
    g.leadMeshes.push_back(MdlExpMesh{0xfeed, {0, 1, 2, 1, 2, 3}, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}});
    g.streakSystems = {MdlExpStreakSystem{0, 1}, MdlExpStreakSystem{1, -1}};
    g.streaks = {0, 1, 1};
    g.visLists = {{0, 0, 2, 1}, {4, 0, 1, 1, 3, 7}};
    // Two emitters each and one plane for the first cloud, matching the four emitters and the
    // single plane below.
    g.clouds = {MdlExpCloud{4, 0, 0, 1, 2, 1}, MdlExpCloud{-1, 2, 0, 2, 2, 0}};
    g.emitters = {MdlExpEmitter{3, 0}, MdlExpEmitter{1, 1}, MdlExpEmitter{3, 2}, MdlExpEmitter{1, 3}};
    g.planes = {MdlExpPlane{{0, 0, 1, 5}, 0.25f, 9}};
    return g;
}

MdlExpSkeleton MdlExpSampleSkeleton() {
    MdlExpSkeleton s;
    s.flags = 0x2;
    s.cylinders = {{0, 20, 80, -2}, {1, 10, 40, 0}, {2, 5, 20, 1}};
    s.actionPoints.resize(2);
    s.actionPoints[1].key = 0x64B0B3FA;
    s.actionPoints[1].bone = 1;
    s.bones.resize(2);
    s.bones[0].posTimes = {0, 50000};
    s.bones[0].positions = {0, 0, 0, 1, 2, 3};
    s.bones[1].flags = 0x100;
    s.bones[1].rotTimes = {0, 10, 20};
    // Four floats per key, each a unit quaternion: identity, about 90 degrees around z, and 180
    // degrees around y.
    s.bones[1].rotations = {0, 0, 0, 1, 0, 0, 0.7071f, 0.7071f, 0, 0, 1, 0};
    s.bones[1].scaleTimes = {5, 6};
    s.bones[1].scales = {1, 1, 1, 2, 2, 2};
    s.visTracks.push_back({3, 1, {0, 1000, 2000}});
    s.timeTicks = {150000, 200000, 0};
    s.timeCodes = {1, 2, 3};
    s.sequences = {MdlExpSequence{0, 10, 0, 100000, 0, 2, 0, 0.5f}, MdlExpSequence{1, 20, 0, 50000, 2, 3, 100, 0}};
    // Refers to sequence id 20, the second sequence above.
    s.transformLists.push_back({0, 20, 1, {1, 2}});
    s.soundEvents = {MdlExpSoundEvent{0, 100, 1, 1, {1, 2, 3}}, MdlExpSoundEvent{}};
    s.soundFiles = {{0, 0, 5}, {1, 0, 9}};
    MdlExpTexAnim t;
    t.base[0] = 0.5f;
    t.id = 0x1234;
    t.transTimes = {0, 100};
    t.translations = {0, 0, 0, 1, 0, 0};
    s.texAnims.push_back(t);
    // Builds a track of two keys. The caller passes the value size of the target table, so the
    // value array is always as long as that table requires.
    auto track = [](uint32_t key, uint32_t valueBytes) {
        MdlExpTrack k;
        k.key = key;
        k.times = {0, 1000};
        k.values.assign(2 * valueBytes, 0x40);
        return k;
    };
    s.colourTracks = {track(0xc0105, 4)};
    s.cloudScaleTracks = {track(0x5, 4)};
    s.floatTracks = {track(0x77, 4)};
    s.byteTracks = {track(0x78, 1)};
    s.vectorTracks = {track(0x79, 16)};
    s.events = {MdlExpEvent{100, 0, 0}, MdlExpEvent{0x7FFFFFFF, 1, 99}};
    return s;
}

// Builds geosets until the requested triangles are used up. Triangles are made in pairs, so an odd
// one left in a geoset is dropped, and zero triangles give no geoset at all.
MdlExpGeometry MdlExpGridGeometry(uint32_t triangles, uint32_t bones) {
    MdlExpGeometry g;
    g.materials = {MdlExpMaterial{}};
    g.layers = {MdlExpLayer{}};
    const uint32_t fvf = 0x1 | 0x2 | 0x4 | 0x10 | 0x1000;
    // Square grids of w x w quads; each geoset keeps below 65536 vertices.
    const uint32_t perGeoset = 20000;
    for (uint32_t left = triangles; left;) {
        const uint32_t tris = std::min(left, perGeoset);
        left -= tris;
        uint32_t w = 1;
        // Finds the largest w, at least 1, whose w x w quads need no more than tris triangles. For
        // 20000 it ends at 100, which gives 101 x 101 = 10201 vertices, well within 16-bit
        // indexes.
        while (2 * (w + 1) * (w + 1) <= tris)
            ++w;
        // Rows are rounded up, so the last one may be partly filled: 10 triangles give w = 2, 5
        // quads and 3 rows, with a single quad in the third.
        const uint32_t quads = tris / 2, rows = (quads + w - 1) / w;
        MdlExpGeoset s;
        s.mdlFvf = fvf;
        s.vertexCount = (w + 1) * (rows + 1);
        s.vertices = MdlWriteTestVertices(fvf, s.vertexCount);
        for (uint32_t q = 0; q < quads; ++q) {
            const uint32_t x = q % w, y = q / w;
            // Vertices are numbered along rows of w + 1. For w = 2 and quad 3 the corners are 4,
            // 5, 7 and 8. The two triangles share the edge b-c and have the same winding.
            const uint16_t a = uint16_t(y * (w + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + w + 1),
                           d = uint16_t(c + 1);
            s.indexes[0].insert(s.indexes[0].end(), {a, b, c, c, b, d});
        }
        // Lower levels are the first half and first quarter of level 0, cut down to whole
        // triangles: 30 indexes give 15 and 6. A single quad leaves level 2 empty, which the chunk
        // writer reads as equal to level 1.
        s.indexes[1].assign(s.indexes[0].begin(), s.indexes[0].begin() + std::ptrdiff_t(s.indexes[0].size() / 2 / 3 * 3));
        s.indexes[2].assign(s.indexes[0].begin(), s.indexes[0].begin() + std::ptrdiff_t(s.indexes[0].size() / 4 / 3 * 3));
        // Never more groups than vertices. Each group has one bone, and the references simply
        // count up from 0.
        const uint32_t groups = std::min(bones, s.vertexCount);
        s.groups.assign(groups, 1);
        s.boneRefs.resize(groups);
        for (uint32_t i = 0; i < groups; ++i)
            s.boneRefs[i] = i;
        g.geosets.push_back(std::move(s));
    }
    return g;
}

MdlExpSkeleton MdlExpAnimatedSkeleton(uint32_t bones, uint32_t keys) {
    MdlExpSkeleton s;
    s.bones.resize(bones);
    for (uint32_t b = 0; b < bones; ++b) {
        MdlExpBone &bone = s.bones[b];
        for (uint32_t k = 0; k < keys; ++k) {
            // Keys are evenly spaced at 3333 ticks from 0, so times rise within each bone.
            // Position and rotation share them, and there are no scale keys.
            const int32_t t = int32_t(k * 3333);
            bone.posTimes.push_back(t);
            bone.positions.insert(bone.positions.end(), {float(k), 0, 0});
            bone.rotTimes.push_back(t);
            bone.rotations.insert(bone.rotations.end(), {0, 0, 0, 1});
        }
    }
    // Extends the one default sequence to eight. They differ only in id, numbered from 1, and keep
    // the default range of 0 to 100000.
    s.sequences.resize(8);
    for (uint32_t i = 0; i < 8; ++i)
        s.sequences[i].id = i + 1;
    return s;
}

std::vector<uint8_t> MdlWriteModelFile(const MdlExpGeometry &g, const MdlExpSkeleton &s,
                                       const std::vector<std::u16string> &textures) {
    // The chunks are stored in the order listed. The texture names keep their final terminator, as
    // terminateLast is left at its default.
    return MdlwChunkFile(MDL_FILE_TYPE_MODEL, {{MDL_CHUNK_GEOMETRY, MdlWriteGeometryChunk(g)},
                                               {MDL_CHUNK_SKELETON, MdlWriteSkeletonChunk(s)},
                                               {MDL_CHUNK_BASE_TEX_NAMES, MdlWriteNameList(textures)}});
}
