/*
 * Turns a description of effects into the bytes of an effect file by appending section after
 * section to one growing buffer. Offset fields are first written as zero and patched once their
 * target is about to be appended, each storing the distance from the field itself to that target.
 * The order therefore matters: a field is pointed at the end of the buffer immediately before its
 * data is written. Every piece is padded to whole words, so the offsets lead to 4-byte aligned
 * data.
 */
#include "engine/model/mdlametwrite.h"

#include <iterator>

namespace {

struct Out {
    std::vector<uint8_t> b;

    // Appends the word low byte first, whatever the host's byte order, and returns its position so
    // that the caller can patch it later.
    size_t Word(uint32_t v) {
        size_t at = b.size();
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
        return at;
    }
    // Returns where the array starts, even when it is empty. Passing zeros reserves a block of
    // fields to patch.
    size_t Words(const std::vector<uint32_t> &v) {
        size_t at = b.size();
        for (uint32_t w : v)
            Word(w);
        return at;
    }
    void Align() {
        while (b.size() % 4)
            b.push_back(0);
    }
    // The offset field at `field` points at the end of the file.
    void PointHere(size_t field) { AmetwSet(&b, field, uint32_t(b.size() - field)); }
    // Adds a two-byte terminator and then padding: "z.amat" takes 12 + 2 bytes, padded to 16, and
    // an empty string takes 4.
    void Wide(const std::u16string &s) {
        for (char16_t c : s) {
            b.push_back(uint8_t(c));
            b.push_back(uint8_t(c >> 8));
        }
        b.push_back(0);
        b.push_back(0);
        Align();
    }
    void Narrow(const std::string &s) {
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
        Align();
    }
    // An array of offsets to wide strings, at the end of the file.
    void WideList(size_t field, const std::vector<std::u16string> &list) {
        PointHere(field);
        // The whole offset array is reserved before the first string, so its elements stay
        // contiguous.
        size_t at = Words(std::vector<uint32_t>(list.size(), 0));
        for (size_t i = 0; i < list.size(); ++i) {
            PointHere(at + 4 * i);
            Wide(list[i]);
        }
    }
};

}  // namespace

uint32_t AmetwGet(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Overwrites four existing bytes and does not grow the buffer.
void AmetwSet(std::vector<uint8_t> *b, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        (*b)[at + i] = uint8_t(value >> (8 * i));
}

// The offset is signed and counts from its own field: 56 stored at position 20 leads to 76, the
// first byte after the header.
size_t AmetwTarget(const std::vector<uint8_t> &b, size_t at) {
    return size_t(int64_t(at) + int32_t(AmetwGet(b, at)));
}

std::vector<uint8_t> AmetwWrite(const AmetwFile &f) {
    const bool ids = f.flags & 1;
    const uint32_t effects = uint32_t(f.effects.size());
    const uint32_t keys = uint32_t(ids ? f.materialIds.size() : f.materialNames.size());
    const uint32_t textures = uint32_t(ids ? f.textureIds.size() : f.texturePaths.size());
    Out o;
    o.b.resize(76);
    // These 19 words fill the 76 header bytes. The effect count appears twice, at 16 and 24, and
    // the zeros after the counts are offsets patched below.
    const uint32_t header[] = {f.magic, f.version, f.bytePosition, f.flags, effects, 0, effects, 0, keys, 0, 0,
                               uint32_t(f.constNames.size()), 0, textures, 0, uint32_t(f.colors.size()), 0,
                               uint32_t(f.constValues.size()), 0};
    for (size_t i = 0; i < std::size(header); ++i)
        AmetwSet(&o.b, 4 * i, header[i]);

    o.PointHere(20);
    for (const AmetwEffect &e : f.effects)
        o.Word(e.id);

    o.PointHere(28);
    size_t records = o.Words(std::vector<uint32_t>(effects, 0));
    for (uint32_t i = 0; i < effects; ++i) {
        const AmetwEffect &e = f.effects[i];
        o.PointHere(records + 4 * i);
        // A record is seven words: flags, layer count and five array offsets, starting at byte 8.
        size_t rec = o.Word(e.flags);
        o.Word(uint32_t(e.layers.size()));
        for (int j = 0; j < 5; ++j)
            o.Word(0);
        // Layers are stored as five parallel arrays, one field of all layers after another; the
        // order of v decides which offset leads to which field.
        for (int j = 0; j < 5; ++j) {
            o.PointHere(rec + 8 + 4 * j);
            for (const AmetwLayer &l : e.layers) {
                const uint32_t v[] = {l.texOp, l.texType, l.texIndex, l.flags, uint32_t(l.coordSource)};
                o.Word(v[j]);
            }
        }
    }

    if (ids) {
        o.PointHere(36);
        o.Words(f.materialIds);
    } else {
        o.WideList(36, f.materialNames);
    }

    o.PointHere(40);
    size_t tables = o.Words(std::vector<uint32_t>(effects, 0));
    for (uint32_t i = 0; i < effects; ++i) {
        o.PointHere(tables + 4 * i);
        // Eight words, or 32 bytes, per material key, reserved together because entry k is found
        // at 32 * k.
        size_t entries = o.Words(std::vector<uint32_t>(size_t(keys) * 8, 0));
        for (uint32_t k = 0; k < keys; ++k) {
            const AmetwBinary none;
            // An effect may describe fewer entries than there are keys; the rest are written from
            // an empty one.
            const AmetwBinary &x = k < f.effects[i].binary.size() ? f.effects[i].binary[k] : none;
            size_t at = entries + 32 * k;
            if (ids) {
                AmetwSet(&o.b, at, x.fileId);
            } else {
                o.PointHere(at);
                o.Wide(x.path);
            }
            // The count comes from texTypes alone, so texIndexes must be equally long. In the same
            // way the count at byte 16 comes from constNames and covers three arrays.
            AmetwSet(&o.b, at + 4, uint32_t(x.texTypes.size()));
            o.PointHere(at + 8);
            o.Words(x.texTypes);
            o.PointHere(at + 12);
            o.Words(x.texIndexes);
            AmetwSet(&o.b, at + 16, uint32_t(x.constNames.size()));
            o.PointHere(at + 20);
            o.Words(x.constNames);
            o.PointHere(at + 24);
            o.Words(x.constTypes);
            o.PointHere(at + 28);
            o.Words(x.valueIndexes);
        }
    }

    o.PointHere(48);
    size_t names = o.Words(std::vector<uint32_t>(f.constNames.size(), 0));
    for (size_t i = 0; i < f.constNames.size(); ++i) {
        o.PointHere(names + 4 * i);
        o.Narrow(f.constNames[i]);
    }

    if (ids) {
        o.PointHere(56);
        o.Words(f.textureIds);
    } else {
        o.WideList(56, f.texturePaths);
    }

    o.PointHere(64);
    o.Words(f.colors);

    // Each value is four words, while the header counts values, not words.
    o.PointHere(72);
    for (const auto &v : f.constValues)
        for (uint32_t w : v)
            o.Word(w);
    return o.b;
}
