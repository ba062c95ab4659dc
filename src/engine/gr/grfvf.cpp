/*
 * Converts arrays of packed vertices from one bit-described format to another, with optional
 * transforms, and also moves texture coordinates and measures plane distances. MakeLayout turns
 * format bits into byte offsets, and ConvertVertex uses a destination and a source layout to fill
 * one vertex. ConvertFvf settles whether a transform applies, then looks for a registered
 * converter in a hash index built at compile time and falls back to the general loop. Both routes
 * run the same ConvertVertex, so they differ in whether the layouts are constants, not in their
 * results.
 */
#include "engine/gr/grfvf.h"

#include "base/os/exe/errdump/ederror.h"

#include <bit>
#include <cstring>
#include <iterator>

namespace {

// Each table is indexed by a group of format bits and holds the summed size of the fields set in
// it. Entry 5 of the low table is a position and a normal, 12 + 12 = 24.
constexpr uint8_t s_sizeLow[16] = {0, 12, 4, 16, 12, 24, 16, 28, 4, 16, 8, 20, 16, 28, 20, 32};
constexpr uint8_t s_sizeMid[8] = {0, 12, 12, 24, 12, 24, 24, 36};
constexpr uint8_t s_sizeTex[16] = {0, 8, 8, 16, 8, 16, 16, 24, 8, 16, 16, 24, 16, 24, 24, 32};

// For 0x135 this adds 24 for the low bits, 24 for tangent and bitangent and 8 for one texture set,
// giving 56. Bit 0x80 adds nothing. The sum has to agree with MakeLayout's size, since callers
// step by one and the loops by the other.
constexpr uint32_t FvfSize(uint32_t fvf) {
    return s_sizeLow[fvf & 0xf] + s_sizeMid[(fvf >> 4) & 0x7] + s_sizeTex[(fvf >> 8) & 0xf] +
           s_sizeTex[(fvf >> 12) & 0xf];
}

// Byte offsets of the fields of a format, -1 when absent.
struct FvfLayout {
    uint32_t size = 0;
    int32_t pos = -1, group = -1, normal = -1, diffuse = -1, tangent = -1, bitangent = -1, frame = -1;
    int32_t tex[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

// The order of the take calls is the order of the fields in memory, so moving one changes the
// vertex layout. For 0x107 the position is at 0, the group at 12, the normal at 16 and texture set
// 0 at 28, for a size of 36.
constexpr FvfLayout MakeLayout(uint32_t fvf) {
    FvfLayout l;
    int32_t at = 0;
    auto take = [&](uint32_t bit, int32_t bytes) {
        if (!(fvf & bit))
            return int32_t(-1);
        int32_t off = at;
        at += bytes;
        return off;
    };
    l.pos = take(GR_FVF_POSITION, 12);
    l.group = take(GR_FVF_GROUP, 4);
    l.normal = take(GR_FVF_NORMAL, 12);
    l.diffuse = take(GR_FVF_DIFFUSE, 4);
    l.tangent = take(GR_FVF_TANGENT, 12);
    l.bitangent = take(GR_FVF_BITANGENT, 12);
    l.frame = take(GR_FVF_TANGENT_FRAME, 12);
    // A set keeps the slot of its bit even when lower sets are absent: 0x201 leaves tex[0] at -1
    // and puts tex[1] at 12.
    for (int n = 0; n < 8; ++n)
        l.tex[n] = take(0x100u << n, 8);
    l.size = uint32_t(at);
    return l;
}

// Copying bytes avoids any need for the vertex data to be aligned for floats.
inline void Load3(float v[3], const uint8_t *p) {
    std::memcpy(v, p, 12);
}
inline void Store3(uint8_t *p, const float v[3]) {
    std::memcpy(p, v, 12);
}

inline void Point(float out[3], const GrMatrix *m, const float p[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = m->m[i][0] * p[0] + m->m[i][1] * p[1] + m->m[i][2] * p[2] + m->m[i][3];
}
// Directions leave out the translation column that Point adds. The result is not normalised, so a
// scaling matrix also changes its length.
inline void Rotate(float out[3], const GrMatrix *m, const float v[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = m->m[i][0] * v[0] + m->m[i][1] * v[1] + m->m[i][2] * v[2];
}

// For c from -1 to 1 the sum stays within [1, 2), where the exponent is fixed and the top eight
// mantissa bits form the byte. So -1 gives 0, 0 gives 0x80 and 1 gives 0xFF. The factor is just
// under one half because a sum of exactly 2 would change the exponent and turn the byte into 0.
inline uint32_t PackByte(float c) {
    float v = 1.5f + c * (1048575.0f / 2097152.0f);
    return (std::bit_cast<uint32_t>(v) >> 15) & 0xff;
}
inline uint32_t Pack(const float v[3]) {
    return PackByte(v[0]) << 16 | PackByte(v[1]) << 8 | PackByte(v[2]);
}

// One direction field (normal, tangent, bitangent).
template <bool XF>
inline void Vector(uint8_t *d, int32_t dOff, const uint8_t *s, int32_t sOff, const GrMatrix *m) {
    if (dOff < 0)
        return;
    // A field the source lacks is written as zeros, so no old bytes stay in the destination.
    if (sOff < 0) {
        std::memset(d + dOff, 0, 12);
    } else if constexpr (XF) {
        float v[3], r[3];
        Load3(v, s + sOff);
        Rotate(r, m, v);
        Store3(d + dOff, r);
    } else {
        std::memcpy(d + dOff, s + sOff, 12);
    }
}

// Converts one vertex; with constant layouts the field tests fold away.
template <bool XF>
[[gnu::always_inline]] inline void ConvertVertex(const FvfLayout &dl, const FvfLayout &sl, uint8_t *d,
                                                 const uint8_t *s, const GrMatrix *transforms) {
    // The matrix stays null without a transform, and no code in that variant reads it. Otherwise
    // the first byte of the group field picks the matrix, so transforms needs an entry for each
    // group value in the data.
    const GrMatrix *m = nullptr;
    if constexpr (XF)
        m = sl.group >= 0 ? &transforms[s[sl.group]] : &transforms[0];
    if (dl.pos >= 0) {
        if (sl.pos < 0) {
            std::memset(d + dl.pos, 0, 12);
        } else if constexpr (XF) {
            float p[3], r[3];
            Load3(p, s + sl.pos);
            Point(r, m, p);
            Store3(d + dl.pos, r);
        } else {
            std::memcpy(d + dl.pos, s + sl.pos, 12);
        }
    }
    // The group survives an untransformed conversion alone; once a matrix has been applied the
    // index has done its work.
    if (dl.group >= 0) {
        if (sl.group >= 0 && !XF)
            std::memcpy(d + dl.group, s + sl.group, 4);
        else
            std::memset(d + dl.group, 0, 4);
    }
    Vector<XF>(d, dl.normal, s, sl.normal, m);
    if (dl.diffuse >= 0) {
        if (sl.diffuse >= 0)
            std::memcpy(d + dl.diffuse, s + sl.diffuse, 4);
        else
            std::memset(d + dl.diffuse, 0, 4);
    }
    Vector<XF>(d, dl.tangent, s, sl.tangent, m);
    Vector<XF>(d, dl.bitangent, s, sl.bitangent, m);
    if (dl.frame >= 0) {
        if (sl.frame >= 0) {
            std::memcpy(d + dl.frame, s + sl.frame, 12);
        } else if (sl.normal >= 0 && sl.tangent >= 0 && sl.bitangent >= 0) {
            // Without a packed frame in the source, one is built as normal, tangent, bitangent in
            // that order, and needs all three. With a transform the vectors are rotated before
            // packing.
            const int32_t offs[3] = {sl.normal, sl.tangent, sl.bitangent};
            uint32_t words[3];
            for (int k = 0; k < 3; ++k) {
                float v[3];
                Load3(v, s + offs[k]);
                if constexpr (XF) {
                    float r[3];
                    Rotate(r, m, v);
                    words[k] = Pack(r);
                } else {
                    words[k] = Pack(v);
                }
            }
            std::memcpy(d + dl.frame, words, 12);
        } else {
            std::memset(d + dl.frame, 0, 12);
        }
    }
    // Sets are matched by number, not by position in the vertex: converting 0x101 to 0x201 writes
    // zeros for set 1 and drops set 0.
    for (int n = 0; n < 8; ++n) {
        if (dl.tex[n] < 0)
            continue;
        if (sl.tex[n] >= 0)
            std::memcpy(d + dl.tex[n], s + sl.tex[n], 8);
        else
            std::memset(d + dl.tex[n], 0, 8);
    }
}

using ConvertProc = void (*)(uint8_t *dest, uint8_t *destTerm, const uint8_t *source, uint32_t count,
                             const GrMatrix *transforms);

template <uint32_t D, uint32_t S, bool XF>
void FastConvert(uint8_t *dest, uint8_t *destTerm, const uint8_t *source, uint32_t count,
                 const GrMatrix *transforms) {
    static constexpr FvfLayout dl = MakeLayout(D);
    static constexpr FvfLayout sl = MakeLayout(S);
    // Refuses a table row that would drop the source group without transforming. ConvertFvf forces
    // the transform in that case and would not find such a row.
    static_assert(XF || (D & GR_FVF_GROUP) || !(S & GR_FVF_GROUP));
    for (uint32_t i = 0; i < count; ++i) {
        ConvertVertex<XF>(dl, sl, dest, source, transforms);
        dest += dl.size;
        source += sl.size;
    }
    // destTerm was computed with FvfSize and dest advanced by the layout size, so this catches a
    // disagreement between the two.
    ASSERTMSG(dest == destTerm, "dest == destTerm");
}

}  // namespace

// A fast converter: one registered (destination, source, transform) triple.
struct CGrFvfConverter {
    uint32_t destFvf;
    uint32_t sourceFvf;
    uint32_t transform;
    ConvertProc convert;
};

namespace {

// The lookup key and the template arguments come from the same three values, so a row cannot point
// at a converter for another format.
#define KS_FVF_ROW(d, s, x) {d, s, x, FastConvert<d, s, x>}
constexpr CGrFvfConverter s_converters[] = {
    KS_FVF_ROW(0x1, 0x5, 0),       KS_FVF_ROW(0x5, 0x1, 0),       KS_FVF_ROW(0x5, 0x7, 1),
    KS_FVF_ROW(0x101, 0x105, 0),   KS_FVF_ROW(0x105, 0x101, 0),   KS_FVF_ROW(0x105, 0x105, 1),
    KS_FVF_ROW(0x101, 0x103, 1),   KS_FVF_ROW(0x105, 0x107, 1),   KS_FVF_ROW(0x301, 0x305, 0),
    KS_FVF_ROW(0x305, 0x301, 0),   KS_FVF_ROW(0x305, 0x305, 1),   KS_FVF_ROW(0x305, 0x307, 1),
    KS_FVF_ROW(0x701, 0x705, 0),   KS_FVF_ROW(0x705, 0x701, 0),   KS_FVF_ROW(0x705, 0x705, 1),
    KS_FVF_ROW(0x705, 0x707, 1),   KS_FVF_ROW(0xf01, 0xf05, 0),   KS_FVF_ROW(0xf05, 0xf01, 0),
    KS_FVF_ROW(0xf05, 0xf05, 1),   KS_FVF_ROW(0xf05, 0xf07, 1),   KS_FVF_ROW(0x5, 0x105, 0),
    KS_FVF_ROW(0x5, 0x305, 0),     KS_FVF_ROW(0x5, 0x705, 0),     KS_FVF_ROW(0x5, 0xf05, 0),
    KS_FVF_ROW(0x5, 0x107, 1),     KS_FVF_ROW(0x5, 0x307, 1),     KS_FVF_ROW(0x5, 0x707, 1),
    KS_FVF_ROW(0x5, 0xf07, 1),     KS_FVF_ROW(0x705, 0x105, 0),   KS_FVF_ROW(0x705, 0x305, 0),
    KS_FVF_ROW(0x105, 0x305, 0),   KS_FVF_ROW(0x705, 0x105, 1),   KS_FVF_ROW(0x705, 0x305, 1),
    KS_FVF_ROW(0x105, 0x305, 1),   KS_FVF_ROW(0x141, 0x135, 0),   KS_FVF_ROW(0x341, 0x335, 0),
    KS_FVF_ROW(0x341, 0x337, 1),   KS_FVF_ROW(0x343, 0x337, 0),   KS_FVF_ROW(0x741, 0x735, 0),
    KS_FVF_ROW(0x741, 0x737, 1),   KS_FVF_ROW(0x743, 0x737, 0),   KS_FVF_ROW(0xf41, 0xf37, 1),
    KS_FVF_ROW(0xf43, 0xf37, 0),   KS_FVF_ROW(0xf41, 0xf35, 0),
};
#undef KS_FVF_ROW
// Indices must stay below 0xff, the mark of an empty slot, and the table must leave free slots in
// the index for probing to end.
static_assert(std::size(s_converters) == 44);

// Different triples may share a key. Both (0x5, 0x7, 1) and (0x5, 0x107, 1) start at slot 10, so
// the later row moves on to the next free slot.
constexpr uint32_t ConverterKey(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform) {
    return destFvf ^ (sourceFvf << 1) ^ transform ^ (destFvf >> 4);
}

// Open-addressed index of the converter table by key, built at compile time.
constexpr uint32_t HASH_SLOTS = 128;
struct ConverterIndex {
    uint8_t slot[HASH_SLOTS];
};
constexpr ConverterIndex MakeIndex() {
    ConverterIndex index{};
    for (auto &s : index.slot)
        s = 0xff;
    for (uint8_t i = 0; i < std::size(s_converters); ++i) {
        const CGrFvfConverter &c = s_converters[i];
        uint32_t h = ConverterKey(c.destFvf, c.sourceFvf, c.transform) % HASH_SLOTS;
        while (index.slot[h] != 0xff)
            h = (h + 1) % HASH_SLOTS;
        index.slot[h] = i;
    }
    return index;
}
constexpr ConverterIndex s_index = MakeIndex();

const CGrFvfConverter *FindConverter(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform) {
    // Probes in the same order as MakeIndex, comparing the full triple at each step. An empty slot
    // proves the triple is not registered.
    for (uint32_t h = ConverterKey(destFvf, sourceFvf, transform) % HASH_SLOTS;; h = (h + 1) % HASH_SLOTS) {
        uint8_t i = s_index.slot[h];
        if (i == 0xff)
            return nullptr;
        const CGrFvfConverter &c = s_converters[i];
        if (c.destFvf == destFvf && c.sourceFvf == sourceFvf && c.transform == transform)
            return &c;
    }
}

template <bool XF>
void GeneralLoop(uint8_t *out, uint32_t destFvf, const uint8_t *source, uint32_t sourceFvf, uint32_t count,
                 const GrMatrix *transforms) {
    const FvfLayout dl = MakeLayout(destFvf);
    const FvfLayout sl = MakeLayout(sourceFvf);
    for (uint32_t i = 0; i < count; ++i) {
        ConvertVertex<XF>(dl, sl, out, source, transforms);
        out += dl.size;
        source += sl.size;
    }
}

}  // namespace

uint32_t GrFvfGetConverterCount() {
    return uint32_t(std::size(s_converters));
}

void GrFvfGetConverterKey(uint32_t index, uint32_t *destFvf, uint32_t *sourceFvf, uint32_t *transform) {
    ASSERT(index < std::size(s_converters));
    *destFvf = s_converters[index].destFvf;
    *sourceFvf = s_converters[index].sourceFvf;
    *transform = s_converters[index].transform;
}

uint32_t GrFvfGetVertexSize(uint32_t fvf) {
    return FvfSize(fvf);
}

uint32_t GrFvfGetTexCoordOffset(uint32_t fvf, uint32_t n) {
    // An absent set has offset -1, which would turn into a huge unsigned value.
    ASSERT(n < 8 && (fvf & (0x100u << n)));
    return uint32_t(MakeLayout(fvf).tex[n]);
}

void GrFvfBuild(bool hasNormals, uint32_t texCoordCount, uint32_t groupCount, uint32_t *fvf, uint32_t *size) {
    ASSERT(texCoordCount <= 8);
    uint32_t f = GR_FVF_POSITION | GR_FVF_TEXCOORDS(texCoordCount);
    if (hasNormals)
        f |= GR_FVF_NORMAL;
    // One group needs no index per vertex, because transforms[0] serves sources without groups. No
    // normals, two sets and one group give 0x301 and 28 bytes.
    if (groupCount > 1)
        f |= GR_FVF_GROUP;
    *fvf = f;
    *size = FvfSize(f);
}

uint32_t GrFvfPackVector(const float v[3]) {
    return Pack(v);
}

void GrFvfRotateVector(float out[3], const GrMatrix *m, const float v[3]) {
    // The local result lets out and v be the same array.
    float r[3];
    Rotate(r, m, v);
    std::memcpy(out, r, 12);
}

bool GrFvfHasFastPath(uint32_t destFvf, uint32_t sourceFvf, bool transform) {
    return FindConverter(destFvf, sourceFvf, transform ? 1 : 0) != nullptr;
}

void GrFvfConvertGeneral(void *dest, uint32_t destFvf, const void *source, uint32_t sourceFvf, uint32_t count,
                         const GrMatrix *transforms, bool transform) {
    auto *out = static_cast<uint8_t *>(dest);
    const auto *src = static_cast<const uint8_t *>(source);
    if (transform) {
        ASSERT(!(destFvf & GR_FVF_GROUP));
        ASSERT(transforms);
        GeneralLoop<true>(out, destFvf, src, sourceFvf, count, transforms);
    } else {
        GeneralLoop<false>(out, destFvf, src, sourceFvf, count, transforms);
    }
}

void ConvertFvf(void *dest, uint32_t destIndex, uint32_t destFvf, const void *source, uint32_t sourceFvf,
                uint32_t count, const GrMatrix *transforms, uint32_t transform) {
    uint32_t size = FvfSize(destFvf);
    auto *out = static_cast<uint8_t *>(dest) + size_t(destIndex) * size;
    uint8_t *destTerm = out + size_t(count) * size;
    bool xf;
    if (!transform) {
        // Equal formats are copied whole, groups included, and transforms may be null.
        if (destFvf == sourceFvf) {
            if (count)
                std::memcpy(out, source, size_t(count) * size);
            return;
        }
        // Dropping the group loses the link between a vertex and its matrix, so the matrix has to
        // be applied now.
        xf = (sourceFvf & GR_FVF_GROUP) && !(destFvf & GR_FVF_GROUP);
    } else {
        ASSERTMSG(!(destFvf & GR_FVF_GROUP), "!transform || !(destFvf & GR_FVF_GROUP)");
        xf = true;
    }
    if (xf)
        ASSERT(transforms);
    if (const CGrFvfConverter *c = FindConverter(destFvf, sourceFvf, xf ? 1 : 0)) {
        c->convert(out, destTerm, static_cast<const uint8_t *>(source), count, transforms);
        return;
    }
    if (!count)
        return;
    GrFvfConvertGeneral(out, destFvf, source, sourceFvf, count, transforms, xf);
}

void GrFvfTransformTexCoords(void *vertices, uint32_t first, uint32_t fvf, uint32_t texCoord, uint32_t count,
                             const GrMatrix *matrix) {
    ASSERTMSG(texCoord < GR_FVF_TEXCOORD_COUNT(fvf), "texCoord < GR_FVF_TEXCOORD_COUNT(destFvf)");
    uint32_t size = FvfSize(fvf);
    // The assert above checks against the highest set present, so 0x201 passes it for set 0; the
    // missing bit is caught here.
    if (!count || !size || !(fvf & (0x100u << texCoord)))
        return;
    const float(*m)[4] = matrix->m;
    uint32_t flags = matrix->flags;
    // Flags of 0 mean the matrix is read as a translation alone, so two zero offsets leave nothing
    // to do.
    if (flags == 0 && m[0][3] == 0 && m[1][3] == 0)
        return;
    uint8_t *p = static_cast<uint8_t *>(vertices) + size_t(first) * size + MakeLayout(fvf).tex[texCoord];
    for (uint32_t i = 0; i < count; ++i, p += size) {
        float uv[2];
        std::memcpy(uv, p, 8);
        float u = uv[0], v = uv[1];
        if (flags == 0) {
            u += m[0][3];
            v += m[1][3];
        } else if (flags == GR_MATRIX_SCALE) {
            // With scale 2 and offset 1, a u of 7 becomes 15. The off-diagonal entries are not
            // read in this case.
            u = m[0][0] * u + m[0][3];
            v = m[1][1] * v + m[1][3];
        } else {
            u = m[0][0] * uv[0] + m[0][1] * uv[1] + m[0][3];
            v = m[1][0] * uv[0] + m[1][1] * uv[1] + m[1][3];
        }
        uv[0] = u;
        uv[1] = v;
        std::memcpy(p, uv, 8);
    }
}

void DdiFvfComputeDistances(float *distances, const void *vertices, uint32_t fvf, uint32_t count,
                            const float (*planes)[4]) {
    uint32_t size = FvfSize(fvf);
    const auto *p = static_cast<const uint8_t *>(vertices);
    for (uint32_t i = 0; i < count; ++i, p += size) {
        float pos[3];
        // The position is read from offset 0 and the group from offset 12, so the format must
        // include a position. Without groups, g stays 0 and planes[0] serves all vertices.
        Load3(pos, p);
        uint32_t g = 0;
        if (fvf & GR_FVF_GROUP)
            std::memcpy(&g, p + 12, 4);
        const float *pl = planes[g];
        distances[i] = pl[0] * pos[0] + pl[1] * pos[1] + pl[2] * pos[2] + pl[3];
    }
}

void DdiFvfConvert(void *dest, uint32_t destFvf, const void *source, uint32_t sourceFvf, uint32_t count,
                   const GrMatrix *transforms) {
    // With transform 0, the matrices come into use when the source has groups and the destination
    // has none.
    ConvertFvf(dest, 0, destFvf, source, sourceFvf, count, transforms, 0);
}
