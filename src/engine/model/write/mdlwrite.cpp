/*
 * Encodes geometry, skeleton and name-list chunks as little-endian bytes and joins chunks into a
 * file. The small append functions grow a caller's buffer, and the encoders for deltas, normals
 * and rotations are built on them. MdlwGeometryChunk and MdlwSkeletonChunk derive section flags
 * from the data supplied, then write a header and the sections in a fixed order. Many arrays go
 * out without a length check against their companions, so callers must keep parallel arrays
 * equally long. MdlwChunkFile comes last, since it needs the size of each finished payload.
 */
#include "engine/model/write/mdlwrite.h"

#include <cmath>
#include <cstring>

void MdlwU8(MdlBytes *b, uint8_t v) {
    b->push_back(v);
}
void MdlwU16(MdlBytes *b, uint16_t v) {
    b->push_back(uint8_t(v));
    b->push_back(uint8_t(v >> 8));
}
void MdlwU32(MdlBytes *b, uint32_t v) {
    // Shifting instead of copying memory gives low byte first whatever the host's byte order.
    for (int i = 0; i < 4; ++i)
        b->push_back(uint8_t(v >> (8 * i)));
}
void MdlwF32(MdlBytes *b, float v) {
    uint32_t u;
    memcpy(&u, &v, 4);
    MdlwU32(b, u);
}
void MdlwBytes(MdlBytes *b, const MdlBytes &more) {
    b->insert(b->end(), more.begin(), more.end());
}

namespace {

// Sign bit and magnitude into the delta bytes; maxBytes 5 (32 bits) or 3.
void EncodeDelta(MdlBytes *b, bool sign, uint32_t d, int maxBytes) {
    // The first byte holds six magnitude bits, the sign at 0x40 and a continuation mark at 0x80;
    // later bytes hold seven bits and the mark. With the sign set, 100 becomes E4 01: low six bits
    // 0x24, plus 0x40 and 0x80, then the remaining 1.
    uint8_t first = uint8_t((d & 0x3f) | (sign ? 0x40 : 0));
    d >>= 6;
    if (!d) {
        b->push_back(first);
        return;
    }
    b->push_back(first | 0x80);
    for (int i = 2; i <= maxBytes; ++i) {
        // The last permitted byte needs no continuation mark, so all eight of its bits can carry
        // magnitude.
        if (i == maxBytes) {
            b->push_back(uint8_t(d));
            return;
        }
        uint8_t byte = uint8_t(d & 0x7f);
        d >>= 7;
        if (!d) {
            b->push_back(byte);
            return;
        }
        b->push_back(byte | 0x80);
    }
}

void Section(MdlBytes *b, const MdlwRecords &r) {
    // An empty section leaves no trace, not even a zero count. The chunk writers derive the
    // section's flag from this same count, so flag and bytes agree.
    if (!r.count)
        return;
    MdlwU32(b, r.count);
    MdlwBytes(b, r.bytes);
}

void Floats(MdlBytes *b, const std::vector<float> &v) {
    for (float f : v)
        MdlwF32(b, f);
}

void Words16(MdlBytes *b, const std::vector<uint16_t> &v) {
    for (uint16_t w : v)
        MdlwU16(b, w);
}

// A key track: delta-coded times, then the values as stored.
void Keys(MdlBytes *b, const std::vector<uint32_t> &times, const std::vector<float> &values) {
    MdlwEncodeUnsignedDeltas(b, times);
    Floats(b, values);
}

void Packed(MdlBytes *b, const std::vector<float> &v) {
    for (size_t i = 0; i + 2 < v.size(); i += 3)
        MdlwPackNormal(b, &v[i]);
}

// Coordinate runs over all coordinates of one axis.
void Runs(const std::vector<float> &coords, int axis, std::vector<uint16_t> *lengths, std::vector<int16_t> *wholes) {
    // Coordinates are interleaved u, v, so axis 0 or 1 picks the start and the step of 2 stays on
    // that axis.
    for (size_t i = axis; i < coords.size(); i += 2) {
        // Floor rather than truncation keeps the remaining fraction non-negative: -0.25 is whole
        // -1 with fraction 0.75.
        int16_t w = int16_t(std::floor(coords[i]));
        // Lengths are 16-bit, so a full run is followed by another with the same whole. The values
        // 0.2, 0.7, 1.1 give wholes 0, 1 and lengths 2, 1.
        if (wholes->empty() || wholes->back() != w || lengths->back() == 0xffff) {
            wholes->push_back(w);
            lengths->push_back(0);
        }
        ++lengths->back();
    }
}

void Geoset(MdlBytes *b, const MdlwGeoset &g) {
    // Only positions determine the vertex count; normals, coordinates and group sizes have to fit
    // it.
    const uint32_t vertexCount = uint32_t(g.positions.size() / 3);
    MdlwU32(b, g.flags);
    MdlwU32(b, g.material);
    MdlwU32(b, uint32_t(g.indexes.size()));
    MdlwU32(b, vertexCount);
    MdlwU32(b, g.setCount);
    MdlwU32(b, uint32_t(g.groupVertices.size()));
    MdlwU32(b, uint32_t(g.transformIds.size()));
    MdlwU32(b, uint32_t(g.seams.size() / 3));
    Words16(b, g.indexes);
    Floats(b, g.positions);
    Packed(b, g.normals);
    // The flag alone decides whether tangents are written, so filled tangents without bit 0x8 are
    // dropped. Bit 0x10 does the same for bitangents.
    if (g.flags & 0x8)
        Packed(b, g.tangents);
    if (g.flags & 0x10)
        Packed(b, g.bitangents);
    std::vector<uint16_t> ul, vl;
    std::vector<int16_t> uw, vw;
    Runs(g.coords, 0, &ul, &uw);
    Runs(g.coords, 1, &vl, &vw);
    // Both run counts come before any run data, then the lengths of u and v, then their whole
    // parts.
    MdlwU16(b, uint16_t(ul.size()));
    MdlwU16(b, uint16_t(vl.size()));
    Words16(b, ul);
    Words16(b, vl);
    for (int16_t w : uw)
        MdlwU16(b, uint16_t(w));
    for (int16_t w : vw)
        MdlwU16(b, uint16_t(w));
    for (size_t i = 0; i < g.coords.size(); ++i) {
        // The fractions stay in interleaved order, unlike the runs. For 1.25 the run holds 1 and
        // this word is 0.25 * 65535, rounded to 16384.
        float f = g.coords[i] - std::floor(g.coords[i]);
        MdlwU16(b, uint16_t(std::lround(f * 65535.0)));
    }
    Words16(b, g.groupVertices);
    for (uint8_t w : g.groupWords)
        MdlwU8(b, w);
    for (uint8_t t : g.transformIds)
        MdlwU8(b, t);
    for (uint32_t s : g.seams)
        MdlwU32(b, s);
}

void Cloth(MdlBytes *b, const MdlwCloth &c) {
    // A cloth vertex is a position plus one u, v pair per set, so with one set it takes five
    // floats.
    const uint32_t vertexCount = uint32_t(c.vertices.size() / (3 + 2 * c.setCount));
    uint32_t trans = 0;
    // The sum is written as the transform count, so c.transforms must hold exactly that many
    // entries.
    for (uint32_t n : c.groupCounts)
        trans += n;
    MdlwU32(b, uint32_t(c.groupCounts.size()));
    MdlwU32(b, trans);
    MdlwU32(b, c.material);
    MdlwU8(b, c.flags);
    MdlwF32(b, c.weight);
    MdlwU8(b, c.rigidness);
    MdlwU8(b, c.bending);
    MdlwU8(b, c.setCount);
    MdlwU16(b, uint16_t(vertexCount));
    MdlwU32(b, uint32_t(c.indexes.size()));
    MdlwU16(b, c.lockCount);
    // Colliders arrive as ready-made 36-byte records, and their count has to fit one byte.
    MdlwU8(b, uint8_t(c.colliders.size() / 36));
    MdlwU16(b, uint16_t(c.softLocks.size()));
    for (uint32_t n : c.groupCounts)
        MdlwU32(b, n);
    for (uint32_t t : c.transforms)
        MdlwU32(b, t);
    for (uint32_t w : c.words)
        MdlwU32(b, w);
    Floats(b, c.vertices);
    Words16(b, c.indexes);
    MdlwBytes(b, c.colliders);
    for (const auto &s : c.softLocks) {
        MdlwU16(b, s.first);
        MdlwU8(b, s.second);
    }
}

}  // namespace

void MdlwEncodeUnsignedDeltas(MdlBytes *b, const std::vector<uint32_t> &values) {
    uint32_t last1 = 0, last2 = 0;
    for (uint32_t v : values) {
        // Predicts that the last step repeats, so evenly spaced times cost one byte each. For 0,
        // 500, 1000 the predictions are 0, 0, 1000 and the bytes are 40, F4 07, 40.
        uint32_t predicted = last1 + (last1 - last2);
        // The subtraction wraps modulo 2^32, and a result in the lower half means the value lies
        // at or above the prediction. The sign bit set means add here, but subtract in
        // MdlwEncodeSignedDelta.
        bool add = v - predicted < 0x80000000u;
        EncodeDelta(b, add, add ? v - predicted : predicted - v, 5);
        last2 = last1;
        last1 = v;
    }
}

void MdlwEncodeSignedDelta(MdlBytes *b, uint16_t value, uint16_t previous) {
    // The difference wraps modulo 65536, so the shorter way round is coded: from 65535 to 1 is
    // plus 2. The magnitude is at most 0x8000, which fits three bytes.
    uint16_t diff = uint16_t(value - previous);
    bool subtract = diff >= 0x8000;
    EncodeDelta(b, subtract, subtract ? uint16_t(0x10000 - diff) : diff, 3);
}

void MdlwPackNormal(MdlBytes *b, const float n[3]) {
    // Stores x in 16 bits, y in 15 and only the sign of z in the top bit, so the input should be a
    // unit vector for z to be recoverable. (0, 0, 1) packs to 32768 and 16384.
    long x = std::lround((n[0] + 1) * 65535.0 / 2);
    long y = std::lround((n[1] + 1) * 32767.0 / 2);
    x = x < 0 ? 0 : x > 65535 ? 65535 : x;
    y = y < 0 ? 0 : y > 32767 ? 32767 : y;
    MdlwU16(b, uint16_t(x));
    MdlwU16(b, uint16_t(y | (n[2] < 0 ? 0x8000 : 0)));
}

// Takes a quaternion in x, y, z, w order, builds the matrix terms it needs, extracts three angles
// and maps -pi..pi onto 0..65535. An angle of 0 therefore falls in the middle of the range.
void MdlwRotationCodes(const float q[4], uint16_t codes[3]) {
    // The decoder's matrix is the transpose of the usual column-vector one.
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double m00 = 1 - 2 * (y * y + z * z), m01 = 2 * (x * y + z * w), m02 = 2 * (x * z - y * w);
    const double m12 = 2 * (y * z + x * w), m22 = 1 - 2 * (x * x + y * y);
    // Rounding can push the sine slightly past 1, where asin would return NaN; the clamp prevents
    // that.
    const double angles[3] = {std::atan2(m12, m22), std::asin(std::fmax(-1.0, std::fmin(1.0, -m02))),
                              std::atan2(m01, m00)};
    const double pi = 3.14159265358979323846;
    for (int k = 0; k < 3; ++k) {
        long c = std::lround((angles[k] + pi) * 65535.0 / (2 * pi));
        codes[k] = uint16_t(c < 0 ? 0 : c > 65535 ? 65535 : c);
    }
}

// A unit square of two triangles sharing edge 1-2, with all four vertices in one group. Its u
// values 0, 1, 0, 1 need four runs, its v values 0, 0, 1, 1 only two.
MdlwGeoset MdlwQuadGeoset() {
    MdlwGeoset g;
    g.indexes = {0, 1, 2, 2, 1, 3};
    g.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    g.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    g.setCount = 1;
    g.coords = {0, 0, 1, 0, 0, 1, 1, 1};
    g.groupVertices = {4};
    return g;
}

MdlwSkeleton MdlwSampleSkeleton() {
    MdlwSkeleton s;
    s.cylinders = MdlBytes(16, 0);
    MdlwBone bone;
    bone.rotTimes = {0, 500};
    // Given as codes, so the writer skips the quaternion conversion. Only the middle component
    // changes between the two keys, by 7232.
    bone.rotCodes = {32768, 32768, 32768, 32768, 40000, 32768};
    s.bones.push_back(bone);
    s.timeTicks = {10, 20};
    s.timeCodes = {1, 2};
    s.sequences.push_back({100, 0, 1000, 0, 2});
    return s;
}

MdlBytes MdlwGeometryChunk(const MdlwGeometry &g) {
    MdlBytes b;
    // Starting from sectionFlags lets a caller raise extra bits, but a bit implied by data cannot
    // be switched off this way.
    uint32_t flags = g.sectionFlags;
    flags |= g.lights.empty() ? 0 : 0x2;
    flags |= g.lightAnims.count ? 0x40 : 0;
    flags |= g.cloths.empty() ? 0 : 0x20;
    flags |= g.lightnings.empty() ? 0 : 0x80;
    flags |= g.geosets.empty() ? 0 : 0x8;
    flags |= g.meshes.empty() ? 0 : 0x10;
    flags |= g.leadMeshes.empty() ? 0 : 0x400;
    flags |= g.streaks.empty() ? 0 : 0x200;
    flags |= g.visLists.empty() ? 0 : 0x100;
    flags |= g.clouds.empty() ? 0 : 0x4;
    MdlwU32(&b, 38);
    MdlwU32(&b, 0);
    MdlwU32(&b, flags);
    MdlwU32(&b, g.signature);
    MdlwU32(&b, g.visSignature);
    MdlwU32(&b, 0);
    MdlBytes h24 = g.header24;
    // Padded or cut to exactly 12 bytes, so that classFlags always starts at byte 36 of the chunk.
    h24.resize(12, 0);
    MdlwBytes(&b, h24);
    MdlwU32(&b, g.classFlags);
    MdlwF32(&b, g.lod1);
    MdlwF32(&b, g.lod2);
    if (!g.lights.empty()) {
        MdlwU32(&b, uint32_t(g.lights.size() / 28));
        MdlwBytes(&b, g.lights);
    }
    Section(&b, g.lightAnims);
    // Materials have no flag derived here and no count added; the bytes go out as supplied.
    MdlwBytes(&b, g.materials);
    if (!g.cloths.empty()) {
        // The total byte size precedes the cloths, so they are encoded into a side buffer first.
        MdlBytes records;
        for (const MdlwCloth &c : g.cloths)
            Cloth(&records, c);
        MdlwU32(&b, uint32_t(records.size()));
        MdlwU32(&b, uint32_t(g.cloths.size()));
        MdlwBytes(&b, records);
    }
    MdlwBytes(&b, g.lightnings);
    if (!g.geosets.empty()) {
        MdlwU32(&b, uint32_t(g.geosets.size()));
        for (const MdlwGeoset &s : g.geosets)
            Geoset(&b, s);
    }
    MdlwBytes(&b, g.meshes);
    MdlwBytes(&b, g.leadMeshes);
    MdlwBytes(&b, g.streaks);
    MdlwBytes(&b, g.visLists);
    MdlwBytes(&b, g.clouds);
    return b;
}

MdlBytes MdlwSkeletonChunk(const MdlwSkeleton &s) {
    MdlBytes b;
    uint32_t flags = s.flags | (s.hasBones ? 0x10 : 0) | (s.timeTicks.empty() ? 0 : 0x100) |
                     (s.sounds.empty() && s.soundFiles.empty() ? 0 : 0x200) | (s.eventTimes.empty() ? 0 : 0x8000);
    flags |= (s.actionPoints.count ? 0x8 : 0) | (s.texAnims.empty() ? 0 : 0x20) | (s.colourTracks.count ? 0x40 : 0) |
             (s.visTracks.count ? 0x80 : 0) | (s.cloudScaleTracks.count ? 0x400 : 0) |
             (s.floatTracks.count ? 0x800 : 0) | (s.vectorTracks.count ? 0x1000 : 0) |
             (s.byteTracks.count ? 0x2000 : 0) | (s.transformLists.count ? 0x4000 : 0);
    MdlwU32(&b, 38);
    MdlwU32(&b, 0);
    MdlwU32(&b, flags);
    MdlwU32(&b, s.signature);
    MdlwU32(&b, s.visSignature);
    // Cylinders and sequences are counted in the header, so their sections carry no count or flag
    // of their own.
    MdlwU32(&b, uint32_t(s.cylinders.size() / 16));
    MdlwU32(&b, uint32_t(s.sequences.size()));
    MdlwU32(&b, s.classFlags);
    MdlwF32(&b, s.impostorDistance);
    MdlwU32(&b, s.attachKey);
    MdlwF32(&b, s.scale);
    MdlwBytes(&b, s.cylinders);
    Section(&b, s.actionPoints);
    // Depends on hasBones, not on the list, so an empty list still writes a count of 0 and
    // boneWord, in step with flag 0x10.
    if (s.hasBones) {
        MdlwU32(&b, uint32_t(s.bones.size()));
        MdlwU32(&b, s.boneWord);
        for (const MdlwBone &bone : s.bones) {
            b.insert(b.end(), bone.record, bone.record + 16);
            MdlwU16(&b, uint16_t(bone.posTimes.size()));
            MdlwU16(&b, uint16_t(bone.rotTimes.size()));
            MdlwU16(&b, uint16_t(bone.scaleTimes.size()));
            Keys(&b, bone.posTimes, bone.posValues);
            MdlwEncodeUnsignedDeltas(&b, bone.rotTimes);
            std::vector<uint16_t> codes = bone.rotCodes;
            // Ready codes take precedence; rotations are converted only when there are none, four
            // floats becoming three codes per key.
            if (bone.rotCodes.empty())
                for (size_t i = 0; i + 3 < bone.rotations.size(); i += 4) {
                    uint16_t c[3];
                    MdlwRotationCodes(&bone.rotations[i], c);
                    codes.insert(codes.end(), c, c + 3);
                }
            // Each component is coded against its own value in the previous key. Starting again
            // from 0 for every bone keeps the tracks independent.
            uint16_t prev[3] = {0, 0, 0};
            for (size_t i = 0; i + 2 < codes.size(); i += 3)
                for (int k = 0; k < 3; ++k) {
                    MdlwEncodeSignedDelta(&b, codes[i + k], prev[k]);
                    prev[k] = codes[i + k];
                }
            Keys(&b, bone.scaleTimes, bone.scaleValues);
        }
    }
    if (!s.timeTicks.empty()) {
        MdlwU32(&b, uint32_t(s.timeTicks.size()));
        for (uint32_t t : s.timeTicks)
            MdlwU32(&b, t);
        for (uint8_t c : s.timeCodes)
            MdlwU8(&b, c);
    }
    for (const MdlwSequence &q : s.sequences) {
        MdlwU32(&b, q.id);
        MdlwU32(&b, q.start);
        MdlwU32(&b, q.end);
        MdlwU8(&b, q.first);
        MdlwU8(&b, q.last);
        MdlwF32(&b, q.parameter);
        MdlwU32(&b, q.loop);
    }
    Section(&b, s.transformLists);
    // Tests the combined flag, which either sounds or files can raise. If s.flags forces the bit
    // with both lists empty, the two zero counts are still written.
    if (flags & 0x200) {
        MdlwU32(&b, uint32_t(s.sounds.size()));
        MdlwU32(&b, uint32_t(s.soundFiles.size() / 12));
        for (const MdlwSound &e : s.sounds) {
            MdlwU32(&b, uint32_t(e.time));
            MdlwU32(&b, e.seqId);
            MdlwU8(&b, e.index);
            MdlwU8(&b, e.name);
            MdlwF32(&b, e.distance);
            for (int16_t o : e.offset)
                MdlwU16(&b, uint16_t(o));
        }
        MdlwBytes(&b, s.soundFiles);
    }
    Section(&b, s.colourTracks);
    if (!s.texAnims.empty()) {
        MdlwU32(&b, uint32_t(s.texAnims.size()));
        MdlwU32(&b, s.texAnimWord);
        for (const MdlwTexAnim &t : s.texAnims) {
            b.insert(b.end(), t.head, t.head + 20);
            MdlwU16(&b, uint16_t(t.transTimes.size()));
            MdlwU16(&b, uint16_t(t.scaleTimes.size()));
            Keys(&b, t.transTimes, t.transValues);
            Keys(&b, t.scaleTimes, t.scaleValues);
        }
    }
    Section(&b, s.floatTracks);
    Section(&b, s.byteTracks);
    Section(&b, s.vectorTracks);
    // Times, types and indexes follow as three separate arrays under one count, so all three need
    // the same length.
    if (!s.eventTimes.empty()) {
        MdlwU32(&b, uint32_t(s.eventTimes.size()));
        for (uint32_t t : s.eventTimes)
            MdlwU32(&b, t);
        for (uint8_t t : s.eventTypes)
            MdlwU8(&b, t);
        for (uint8_t i : s.eventIndexes)
            MdlwU8(&b, i);
    }
    Section(&b, s.visTracks);
    Section(&b, s.cloudScaleTracks);
    return b;
}

MdlBytes MdlwNameList(const std::vector<std::u16string> &names, uint32_t version) {
    MdlBytes b;
    MdlwU32(&b, version);
    MdlwU32(&b, uint32_t(names.size()));
    for (const std::u16string &n : names) {
        // Names carry no length; the zero unit ends each one, so a name must not contain a zero
        // itself.
        for (char16_t c : n)
            MdlwU16(&b, uint16_t(c));
        MdlwU16(&b, 0);
    }
    return b;
}

MdlBytes MdlwChunkFile(uint8_t type, const std::vector<std::pair<uint32_t, MdlBytes>> &chunks) {
    // Five header bytes, then id, size and payload per chunk. The size excludes the eight bytes of
    // id and size: a file with one 12-byte chunk is 25 bytes long.
    MdlBytes b = {'f', 'f', 'v', 'm', type};
    for (const auto &c : chunks) {
        MdlwU32(&b, c.first);
        MdlwU32(&b, uint32_t(c.second.size()));
        MdlwBytes(&b, c.second);
    }
    return b;
}
