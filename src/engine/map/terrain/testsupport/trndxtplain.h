// A plain, unhurried model of the terrain's DXT block arithmetic, written
// from the rules rather than from the fast code: texels as 5-6-5 triples,
// the ends found by sorting, every division done where it is stated. The
// tests hold the fast composite, reduction and low-detail texture to it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace trnplain {

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb &) const = default;
};
using Texels = std::array<Rgb, 16>;

inline Rgb Unpack(uint16_t c) {
    return {c >> 11, (c >> 5) & 63, c & 31};
}
inline uint16_t Pack(const Rgb &c) {
    return uint16_t(c.r << 11 | c.g << 5 | c.b);
}
inline uint16_t Word16(const uint8_t *p) {
    return uint16_t(p[0] | p[1] << 8);
}

// A DXT1 colour block in four-colour mode, whatever the order of its ends.
inline Texels Decode(const uint8_t *block) {
    const Rgb c0 = Unpack(Word16(block)), c1 = Unpack(Word16(block + 2));
    // Adding 1 rounds the thirds to nearest: ends 31 and 0 give 63 / 3 = 21 and 32 / 3 = 10.
    const Rgb palette[4] = {c0, c1,
                            {(2 * c0.r + c1.r + 1) / 3, (2 * c0.g + c1.g + 1) / 3, (2 * c0.b + c1.b + 1) / 3},
                            {(c0.r + 2 * c1.r + 1) / 3, (c0.g + 2 * c1.g + 1) / 3, (c0.b + 2 * c1.b + 1) / 3}};
    Texels out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[size_t(4 * r + c)] = palette[(block[4 + r] >> (2 * c)) & 3];
    return out;
}

inline int Key(const Rgb &c) {
    return 3 * c.r + 5 * c.g + c.b;
}
// Three steps over the key range d, in units of 1/65536. The cap takes effect for d from 1 to 3.
inline int Scale(int d) {
    return d == 0 ? 1 : std::min(0x30000 / d, 0xFFFF);
}
// Half a step in key units, which makes the truncating shift in Encode round: d = 30 has Scale
// 6553 and Bias 5, half of the 10 between positions.
inline int Bias(int d) {
    if (d == 0)
        return 0x8000;
    const int b = 0x8000 / Scale(d);
    return b >= 0x10000 ? 0xFFFF : b;
}

// The texels with the lowest and highest keys become the ends, and the others are placed between
// them by key. Equal keys are ordered by tag, which counts down the columns, so the result does
// not depend on how std::sort treats ties.
inline std::array<uint8_t, 8> Encode(const Texels &t) {
    struct Tagged {
        int key, tag, texel;
    };
    std::vector<Tagged> order;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            order.push_back({Key(t[size_t(4 * r + c)]), 4 * c + r, 4 * r + c});
    std::sort(order.begin(), order.end(),
              [](const Tagged &a, const Tagged &b) { return a.key != b.key ? a.key < b.key : a.tag < b.tag; });
    const Tagged low = order.front(), high = order.back();
    const int d = high.key - low.key;
    const uint16_t j = Pack(t[size_t(low.texel)]), k = Pack(t[size_t(high.texel)]);
    std::array<uint8_t, 8> out{};
    // DXT1 needs the larger word first for four-colour mode. Equal words mean that d is 0, and
    // then all indices are 0.
    const uint16_t first = std::max(j, k), second = std::min(j, k);
    out[0] = uint8_t(first);
    out[1] = uint8_t(first >> 8);
    out[2] = uint8_t(second);
    out[3] = uint8_t(second >> 8);
    static constexpr int INDEX[4] = {0, 2, 3, 1};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            int position = 0;
            // Below a key range of 7 all texels take the low end. With d = 30, a texel 16 above
            // the low key gets (16 + 5) * 6553 >> 16 = 2, index 3.
            if (d >= 7)
                position = ((Key(t[size_t(4 * r + c)]) - low.key + Bias(d)) * Scale(d)) >> 16;
            int index = INDEX[position];
            // When the high end was stored first, this swaps 0 with 1 and 2 with 3.
            if (j < k)
                index ^= 1;
            out[size_t(4 + r)] = uint8_t(out[size_t(4 + r)] | index << (2 * c));
        }
    }
    return out;
}

// The low nibble comes first: texel 5 is the high half of byte 2.
inline int Alpha(const uint8_t *dxt3, int texel) {
    return (dxt3[texel / 2] >> (4 * (texel & 1))) & 15;
}

// Layers (DXT3) over the first one's colours.
inline std::array<uint8_t, 8> Blend(const std::vector<const uint8_t *> &layers) {
    Texels t = Decode(layers[0] + 8);
    for (size_t l = 1; l < layers.size(); ++l) {
        const Texels top = Decode(layers[l] + 8);
        for (int i = 0; i < 16; ++i) {
            // Spreads 0 to 15 over 0 to 255. The factor 258 / 65536 stands in for 1 / 255: full
            // alpha with green 63 gives 63.2, cut to 63.
            const int a = 17 * Alpha(layers[l], i);
            auto mix = [a](int layer, int texel) { return ((a * layer + (255 - a) * texel) * 258) / 65536; };
            t[size_t(i)] = {mix(top[size_t(i)].r, t[size_t(i)].r), mix(top[size_t(i)].g, t[size_t(i)].g),
                            mix(top[size_t(i)].b, t[size_t(i)].b)};
        }
    }
    return Encode(t);
}

inline bool Opaque(const uint8_t *dxt3) {
    for (int i = 0; i < 8; ++i)
        if (dxt3[i] != 0xFF)
            return false;
    return true;
}
inline bool Clear(const uint8_t *dxt3) {
    for (int i = 0; i < 8; ++i)
        if (dxt3[i])
            return false;
    return true;
}

// Taken byte for byte, since decoding and encoding again could change the block.
inline std::array<uint8_t, 8> Copy(const uint8_t *dxt3) {
    std::array<uint8_t, 8> out;
    std::memcpy(out.data(), dxt3 + 8, 8);
    return out;
}

// Tested from the top down, so that hidden and invisible layers drop out before blending. The
// alpha of base is never read.
inline std::array<uint8_t, 8> Composite(const uint8_t *base, const uint8_t *l1, const uint8_t *l2) {
    if (Opaque(l2))
        return Copy(l2);
    if (Clear(l2)) {
        if (Opaque(l1))
            return Copy(l1);
        if (Clear(l1))
            return Copy(base);
        return Blend({base, l1});
    }
    if (Opaque(l1))
        return Blend({l1, l2});
    return Blend({base, l1, l2});
}

// Texels of an 8 × 8 area given as four blocks, averaged 2 × 2.
inline std::array<uint8_t, 8> Reduce(const uint8_t *tl, const uint8_t *tr, const uint8_t *bl, const uint8_t *br) {
    const Texels q[4] = {Decode(tl), Decode(tr), Decode(bl), Decode(br)};
    // Row 5, column 2 falls in q[2], the bottom left block, at texel 4 * 1 + 2 = 6.
    auto at = [&](int row, int col) { return q[(row / 4) * 2 + col / 4][size_t(4 * (row % 4) + col % 4)]; };
    Texels out;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const Rgb a = at(2 * r, 2 * c), b = at(2 * r, 2 * c + 1), d = at(2 * r + 1, 2 * c),
                      e = at(2 * r + 1, 2 * c + 1);
            out[size_t(4 * r + c)] = {(a.r + b.r + d.r + e.r) / 4, (a.g + b.g + d.g + e.g) / 4,
                                      (a.b + b.b + d.b + e.b) / 4};
        }
    }
    return Encode(out);
}

}  // namespace trnplain
