// Bit reading, scale factors and Huffman decoding of one granule's channel.
#include <cstring>

#include "engine/sound/mp3/mp3int.h"

namespace {

// One lookup set per distinct code list; slots sharing a list share it.
// Decoding reads a first-level table indexed by the next `first` bits; codes
// longer than that go on in a second-level table indexed by the bits after
// them. The tree is the plain bit-by-bit form the tables are checked against.
constexpr int HUFF_FIRST_MAX = 10;
// The standard's largest list (table 13) needs 1726 entries.
constexpr uint32_t HUFF_ENTRIES = 2048;
// An entry is a leaf (x | y << 4 | length << 8 | length with the sign bits of
// nonzero x and y << 16) or, with the top bit set, a link (offset | width <<
// 16) to a second-level table of `width` index bits.
constexpr uint32_t HUFF_LINK = 0x80000000u;
struct HuffLookup {
    Mp3HuffNode tree[MP3_HUFF_NODES];
    uint32_t first;
    uint32_t entries[HUFF_ENTRIES];
};
HuffLookup s_lookups[MP3_HUFF_SLOTS];
const HuffLookup *s_slotLookup[MP3_HUFF_SLOTS];

const uint8_t s_slen[2][16] = {{0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
                               {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3}};

// Fills the `width`-bit table at `table` with the codes whose first `skip`
// bits are `prefix`.
void FillTable(const Mp3HuffList &list, HuffLookup *lk, uint32_t table, int width, int skip, uint32_t prefix,
               uint32_t *used) {
    // Bits no code covers (the lists are complete, so only damaged data gets
    // here) consume the whole index and decode as zero.
    for (uint32_t i = 0; i < (1u << width); ++i)
        lk->entries[table + i] = uint32_t(width + skip) * 0x10100u;
    for (uint32_t i = 0; i < list.count; ++i) {
        const Mp3HuffCode &c = list.codes[i];
        if (c.length <= skip || (c.code >> (c.length - skip)) != prefix)
            continue;
        int rest = c.length - skip;
        uint32_t signs = (c.x != 0) + (c.y != 0);
        uint32_t leaf = uint32_t(c.x) | uint32_t(c.y) << 4 | uint32_t(c.length) << 8 | (c.length + signs) << 16;
        uint32_t bits = c.code & ((1u << rest) - 1);
        if (rest <= width) {
            uint32_t b = bits << (width - rest);
            for (uint32_t t = 0; t < (1u << (width - rest)); ++t)
                lk->entries[table + (b | t)] = leaf;
            continue;
        }
        uint32_t index = table + (bits >> (rest - width));
        if (lk->entries[index] & HUFF_LINK)
            continue;
        // A second level as wide as the longest code under this prefix.
        uint32_t sub = prefix << width | (bits >> (rest - width));
        int deepest = 0;
        for (uint32_t j = 0; j < list.count; ++j) {
            const Mp3HuffCode &d = list.codes[j];
            if (d.length > skip + width && (d.code >> (d.length - skip - width)) == sub &&
                d.length - skip - width > deepest)
                deepest = d.length - skip - width;
        }
        uint32_t at = *used;
        if (at + (1u << deepest) > HUFF_ENTRIES)
            continue;
        *used += 1u << deepest;
        lk->entries[index] = HUFF_LINK | at | uint32_t(deepest) << 16;
        FillTable(list, lk, at, deepest, skip + width, sub, used);
    }
}

void BuildLookup(const Mp3HuffList &list, HuffLookup *lk) {
    memset(lk, 0, sizeof(*lk));
    for (Mp3HuffNode &n : lk->tree) {
        n.x = -1;
        n.y = -1;
    }
    int next = 1;
    int longest = 0;
    for (uint32_t i = 0; i < list.count; ++i) {
        const Mp3HuffCode &c = list.codes[i];
        int node = 0;
        for (int b = c.length - 1; b >= 0; --b) {
            int bit = (c.code >> b) & 1;
            if (!lk->tree[node].child[bit])
                lk->tree[node].child[bit] = int16_t(next++);
            node = lk->tree[node].child[bit];
        }
        lk->tree[node].x = c.x;
        lk->tree[node].y = c.y;
        longest = c.length > longest ? c.length : longest;
    }
    lk->first = uint32_t(longest < HUFF_FIRST_MAX ? longest : HUFF_FIRST_MAX);
    uint32_t used = 1u << lk->first;
    FillTable(list, lk, 0, int(lk->first), 0, 0, &used);
}

// The next bits of the reservoir from bit pos, first bit in the top bit: at
// least 57 valid bits. The reservoir's slack covers the 8-byte read.
inline uint64_t Window(const uint8_t *buf, int32_t pos) {
    uint64_t v;
    memcpy(&v, buf + (pos >> 3), 8);
    return __builtin_bswap64(v) << (pos & 7);
}

// The leaf of the symbol at the top of `bits`.
inline uint32_t LeafFromWindow(const HuffLookup *lk, uint64_t bits) {
    uint32_t e = lk->entries[bits >> (64 - lk->first)];
    if (e & HUFF_LINK)
        e = lk->entries[(e & 0xFFFF) + uint32_t((bits << lk->first) >> (64 - (e >> 16 & 31)))];
    return e;
}

// Decodes one symbol from the top of `bits`; returns the bits it took.
inline int SymbolFromWindow(const HuffLookup *lk, uint64_t bits, int *x, int *y) {
    uint32_t e = LeafFromWindow(lk, bits);
    *x = int(e & 15);
    *y = int(e >> 4 & 15);
    return int(e >> 8 & 31);
}

// The bit-by-bit walk of the tree from the root.
inline void DecodeSymbol(const HuffLookup *lk, const uint8_t *buf, int32_t *pos, int *x, int *y) {
    // Every list is a complete prefix code, so a walk ends at a leaf within
    // the longest code; the depth bound only guards the loop.
    int node = 0;
    for (int depth = 0; depth < 32 && lk->tree[node].x < 0; ++depth) {
        int next = lk->tree[node].child[Mp3GetBits(buf, pos, 1)];
        if (!next)
            break;
        node = next;
    }
    *x = lk->tree[node].x < 0 ? 0 : lk->tree[node].x;
    *y = lk->tree[node].y < 0 ? 0 : lk->tree[node].y;
}

inline uint32_t Bits(const uint8_t *buf, int32_t *pos, int n) {
    return n ? Mp3GetBits(buf, pos, n) : 0;
}

void ReadScaleFactors(Mp3Stream *mp, int gr, int ch, int32_t *pos) {
    const Mp3GranuleInfo &g = mp->gi[gr][ch];
    Mp3ScaleFactors &sf = mp->sf[gr][ch];
    const uint8_t *buf = mp->reservoir;
    int slen1 = s_slen[0][g.scalefac_compress & 15];
    int slen2 = s_slen[1][g.scalefac_compress & 15];
    if (Mp3IsShort(g)) {
        int band = 0;
        if (g.mixed_block_flag) {
            for (; band < 8; ++band)
                sf.l[band] = uint8_t(Bits(buf, pos, slen1));
            band = 3;
        }
        for (; band < 12; ++band)
            for (int w = 0; w < 3; ++w)
                sf.s[w][band] = uint8_t(Bits(buf, pos, band < 6 ? slen1 : slen2));
        for (int w = 0; w < 3; ++w)
            sf.s[w][12] = 0;
    } else {
        static const int groups[5] = {0, 6, 11, 16, 21};
        for (int grp = 0; grp < 4; ++grp) {
            int slen = grp < 2 ? slen1 : slen2;
            bool reuse = gr == 1 && mp->scfsi[ch][grp];
            for (int band = groups[grp]; band < groups[grp + 1]; ++band)
                sf.l[band] = reuse ? mp->sf[0][ch].l[band] : uint8_t(Bits(buf, pos, slen));
        }
    }
    sf.l[21] = 0;
}

void ReadScaleFactorsLsf(Mp3Stream *mp, int gr, int ch, int32_t *pos) {
    Mp3GranuleInfo &g = mp->gi[gr][ch];
    Mp3ScaleFactors &sf = mp->sf[gr][ch];
    const uint8_t *buf = mp->reservoir;
    uint32_t sfc = g.scalefac_compress;
    int slen[4];
    int row;
    if (ch == 1 && mp->mode == 1 && (mp->modeExt & 1)) {
        mp->intensityScale = uint8_t(sfc & 1);
        uint32_t isc = sfc >> 1;
        if (isc < 180) {
            slen[0] = int(isc / 36), slen[1] = int((isc % 36) / 6), slen[2] = int(isc % 6), slen[3] = 0;
            row = 3;
        } else if (isc < 244) {
            uint32_t v = isc - 180;
            slen[0] = int((v >> 4) & 3), slen[1] = int((v >> 2) & 3), slen[2] = int(v & 3), slen[3] = 0;
            row = 4;
        } else {
            uint32_t v = isc - 244;
            slen[0] = int(v / 3), slen[1] = int(v % 3), slen[2] = 0, slen[3] = 0;
            row = 5;
        }
        g.preflag = 0;
    } else if (sfc < 400) {
        slen[0] = int((sfc >> 4) / 5), slen[1] = int((sfc >> 4) % 5), slen[2] = int((sfc & 15) >> 2),
        slen[3] = int(sfc & 3);
        row = 0;
        g.preflag = 0;
    } else if (sfc < 500) {
        uint32_t v = sfc - 400;
        slen[0] = int((v >> 2) / 5), slen[1] = int((v >> 2) % 5), slen[2] = int(v & 3), slen[3] = 0;
        row = 1;
        g.preflag = 0;
    } else {
        uint32_t v = sfc - 500;
        slen[0] = int(v / 3), slen[1] = int(v % 3), slen[2] = 0, slen[3] = 0;
        row = 2;
        g.preflag = 1;
    }
    memset(&sf, 0, sizeof(sf));
    Mp3ScaleFactors *mx = ch == 1 ? &mp->isMax : nullptr;
    if (mx)
        memset(mx, 0, sizeof(*mx));
    int kind = !Mp3IsShort(g) ? 0 : g.mixed_block_flag ? 2 : 1;
    const uint8_t *nr = g_mp3LsfPartitions[row][kind];
    if (kind == 0) {
        int band = 0;
        for (int p = 0; p < 4; ++p)
            for (int i = 0; i < nr[p] && band < 21; ++i, ++band) {
                sf.l[band] = uint8_t(Bits(buf, pos, slen[p]));
                if (mx)
                    mx->l[band] = uint8_t((1 << slen[p]) - 1);
            }
        return;
    }
    int band = 0;
    for (int p = 0; p < 4; ++p) {
        int count = nr[p];
        if (kind == 2 && p == 0) {
            for (; band < 6; ++band) {
                sf.l[band] = uint8_t(Bits(buf, pos, slen[0]));
                if (mx)
                    mx->l[band] = uint8_t((1 << slen[0]) - 1);
            }
            band = 3;
            count -= 6;
        }
        for (int i = 0; i < count / 3 && band < 12; ++i, ++band)
            for (int w = 0; w < 3; ++w) {
                sf.s[w][band] = uint8_t(Bits(buf, pos, slen[p]));
                if (mx)
                    mx->s[w][band] = uint8_t((1 << slen[p]) - 1);
            }
    }
}

}  // namespace

uint32_t Mp3GetBits(const uint8_t *buf, int32_t *bitPos, int n) {
    const uint8_t *p = buf + (*bitPos >> 3);
    uint32_t v = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    v <<= (*bitPos & 7);
    *bitPos += n;
    return v >> (32 - n);
}

uint32_t Mp3PeekByte(const uint8_t *buf, int32_t bitPos) {
    const uint8_t *p = buf + (bitPos >> 3);
    uint32_t v = (uint32_t(p[0]) << 8) | p[1];
    return (v >> (8 - (bitPos & 7))) & 0xFF;
}

void Mp3HuffStartup() {
    for (int slot = 1; slot < MP3_HUFF_SLOTS; ++slot) {
        const Mp3HuffList &list = g_mp3HuffLists[slot];
        const HuffLookup *shared = nullptr;
        for (int prev = 1; prev < slot; ++prev)
            if (g_mp3HuffLists[prev].codes == list.codes)
                shared = s_slotLookup[prev];
        if (!shared) {
            BuildLookup(list, &s_lookups[slot]);
            shared = &s_lookups[slot];
        }
        s_slotLookup[slot] = shared;
    }
}

void Mp3HuffDecodePair(int slot, const uint8_t *buf, int32_t *bitPos, int *x, int *y) {
    const HuffLookup *lk = s_slotLookup[slot];
    int fromWindow[2];
    int32_t pos = *bitPos;
    int used = SymbolFromWindow(lk, Window(buf, pos), &fromWindow[0], &fromWindow[1]);
    DecodeSymbol(lk, buf, bitPos, x, y);
    // Both ways of decoding agree; the window path is the one decoding uses.
    if (used != *bitPos - pos || fromWindow[0] != *x || fromWindow[1] != *y)
        *x = *y = -1;
}

bool Mp3DecodeSpectrum(Mp3Stream *mp, int gr, int ch, int16_t *values) {
    const Mp3GranuleInfo &g = mp->gi[gr][ch];
    const uint8_t *buf = mp->reservoir;
    int32_t pos = mp->bitPos;
    int32_t end = pos + g.part2_3_length;
    if (mp->id)
        ReadScaleFactors(mp, gr, ch, &pos);
    else
        ReadScaleFactorsLsf(mp, gr, ch, &pos);

    const Mp3Bands &bands = Mp3BandsOf(mp);
    int bigEnd = g.big_values * 2 > MP3_LINES ? MP3_LINES : g.big_values * 2;
    int r1, r2;
    if (g.window_switching_flag) {
        r1 = (g.block_type == 2 && !g.mixed_block_flag) ? bands.s[3] * 3 : bands.l[8];
        r2 = MP3_LINES;
    } else {
        int a = g.region0_count + 1;
        int b = g.region0_count + g.region1_count + 2;
        r1 = bands.l[a > 22 ? 22 : a];
        r2 = bands.l[b > 22 ? 22 : b];
    }
    r1 = r1 < bigEnd ? r1 : bigEnd;
    r2 = r2 < bigEnd ? r2 : bigEnd;
    const int limits[3] = {r1, r2, bigEnd};

    int n = 0;
    for (int region = 0; region < 3; ++region) {
        int slot = g.table_select[region];
        int stop = limits[region];
        if (!slot) {
            for (; n < stop; ++n)
                values[n] = 0;
            continue;
        }
        const HuffLookup *lk = s_slotLookup[slot];
        int linbits = g_mp3HuffLists[slot].linbits;
        if (!linbits) {
            // The window is reloaded only when fewer bits are left in it
            // than a pair can take (a 19-bit code and two sign bits).
            uint64_t bits = Window(buf, pos);
            int left = 64 - (pos & 7);
            for (; n < stop; n += 2) {
                // Damaged data must not walk far past the granule.
                if (pos > end) {
                    values[n] = values[n + 1] = 0;
                    continue;
                }
                if (left < 21) {
                    bits = Window(buf, pos);
                    left = 64 - (pos & 7);
                }
                uint32_t e = LeafFromWindow(lk, bits);
                int len = int(e >> 8 & 31);
                int total = int(e >> 16 & 31);
                // Each nonzero value takes the next bit as its sign.
                uint64_t after = bits << len;
                bits <<= total;
                left -= total;
                pos += total;
                int x = int(e & 15), y = int(e >> 4 & 15);
                int nx = x != 0, ny = y != 0;
                int sx = int(after >> 63) & nx;
                int sy = int((after << nx) >> 63) & ny;
                values[n] = int16_t((x ^ -sx) + sx);
                values[n + 1] = int16_t((y ^ -sy) + sy);
            }
            continue;
        }
        // A pair takes at most a 17-bit code and two values of 13 + 1 bits.
        uint64_t bits = Window(buf, pos);
        int left = 64 - (pos & 7);
        for (; n < stop; n += 2) {
            if (pos > end) {
                values[n] = values[n + 1] = 0;
                continue;
            }
            if (left < 45) {
                bits = Window(buf, pos);
                left = 64 - (pos & 7);
            }
            uint32_t e = LeafFromWindow(lk, bits);
            int used = int(e >> 8 & 31);
            bits <<= used;
            int v[2] = {int(e & 15), int(e >> 4 & 15)};
            for (int k = 0; k < 2; ++k) {
                int val = v[k];
                if (val == 15) {
                    val += int(bits >> (64 - linbits));
                    bits <<= linbits;
                    used += linbits;
                }
                int nz = val != 0;
                int sign = int(bits >> 63) & nz;
                bits <<= nz;
                used += nz;
                values[n + k] = int16_t((val ^ -sign) + sign);
            }
            pos += used;
            left -= used;
        }
    }
    n = bigEnd;

    const HuffLookup *lk = s_slotLookup[g.count1table_select ? MP3_HUFF_COUNT1B : MP3_HUFF_COUNT1A];
    // A quadruple takes at most a 6-bit code and four sign bits.
    uint64_t bits = Window(buf, pos);
    int left = 64 - (pos & 7);
    while (pos < end && n < MP3_LINES) {
        if (left < 10) {
            bits = Window(buf, pos);
            left = 64 - (pos & 7);
        }
        uint32_t e = LeafFromWindow(lk, bits);
        int used = int(e >> 8 & 31);
        int q = int(e >> 4 & 15);
        bits <<= used;
        for (int k = 3; k >= 0; --k) {
            int nz = (q >> k) & 1;
            int sign = int(bits >> 63) & nz;
            bits <<= nz;
            used += nz;
            values[n++] = int16_t((nz ^ -sign) + sign);
        }
        pos += used;
        left -= used;
    }
    mp->bitPos = end;
    if (n > MP3_LINES)
        n = MP3_LINES;
    for (int i = n; i < MP3_LINES; ++i)
        values[i] = 0;
    mp->decodedLines[ch] = uint32_t(n);
    mp->trailingZeros[ch] = uint32_t(MP3_LINES - n);
    return true;
}
