/*
 * Checks the block code bit for bit against a plain model of the same arithmetic, and against
 * cases worked out by hand. The random tests draw blocks from a generator with a fixed seed, so a
 * failure at round n repeats, and run the same input through both sides. The generator leans
 * towards equal ends and towards clear or opaque layers, because the code under test takes
 * shortcuts there. The hand-made cases pin down ties, small ranges and rounding without relying on
 * the model alone.
 */
#include "engine/map/terrain/trndxt.h"

#include "engine/map/terrain/testsupport/trndxtplain.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

namespace {

using Block1 = std::array<uint8_t, 8>;
using Block3 = std::array<uint8_t, 16>;

// Ends are stored low byte first; texel 0 has the lowest two bits of indices.
Block1 Dxt1(uint16_t c0, uint16_t c1, uint32_t indices) {
    Block1 b;
    b[0] = uint8_t(c0);
    b[1] = uint8_t(c0 >> 8);
    b[2] = uint8_t(c1);
    b[3] = uint8_t(c1 >> 8);
    std::memcpy(&b[4], &indices, 4);
    return b;
}

// Alpha comes first, four bits a texel from the lowest bits up, then the colour block at byte 8.
Block3 Dxt3(uint64_t alpha, const Block1 &colour) {
    Block3 b;
    std::memcpy(&b[0], &alpha, 8);
    std::memcpy(&b[8], colour.data(), 8);
    return b;
}

// A layer whose every texel has alpha a.
uint64_t AlphaAll(uint32_t a) {
    uint64_t w = 0;
    for (uint32_t t = 0; t < 16; ++t)
        w |= uint64_t(a) << (4 * t);
    return w;
}

Block1 Composite(const Block3 &base, const Block3 &l1, const Block3 &l2) {
    const uint8_t *layers[3] = {base.data(), l1.data(), l2.data()};
    Block1 out;
    TrnDxtComposite(layers, out.data());
    return out;
}

// Carries the model's int colours into 16-bit arrays. They must already be in range; nothing is
// clamped here.
Block1 FastEncode(const trnplain::Texels &t) {
    TrnDxtTexels texels;
    for (uint32_t i = 0; i < 16; ++i) {
        texels.r[i] = uint16_t(t[i].r);
        texels.g[i] = uint16_t(t[i].g);
        texels.b[i] = uint16_t(t[i].b);
    }
    Block1 out;
    TrnDxtEncode(texels, out.data());
    return out;
}

struct RandomBlocks {
    std::mt19937 random{7};
    uint32_t Next() { return uint32_t(random()); }
    Block1 Colour() {
        // Now and then both ends equal or nearly so, where the ramp gives up.
        const uint16_t c0 = uint16_t(Next());
        const uint32_t kind = Next() % 8;
        const uint16_t c1 = kind == 0 ? c0 : kind == 1 ? uint16_t(c0 ^ 1) : uint16_t(Next());
        return Dxt1(c0, c1, Next());
    }
    uint64_t Alpha() {
        // A clear or opaque word leads to the copying paths of the composite; the other kinds
        // mostly lead to the blend.
        switch (Next() % 6) {
        case 0:
            return 0;
        case 1:
            return ~uint64_t(0);
        case 2:
            return AlphaAll(Next() % 16);
        case 3:  // opaque but for one texel
            // Just short of opaque, so a test for full alpha that looks at too few texels would
            // show.
            return ~uint64_t(0) & ~(uint64_t(15) << (4 * (Next() % 16)));
        default:
            return uint64_t(Next()) << 32 | Next();
        }
    }
    Block3 Layer() { return Dxt3(Alpha(), Colour()); }
};

TEST(TrnDxt, RampTablesFollowTheirFormulas) {
    const TrnDxtRamp &ramp = TrnDxtGetRamp();
    EXPECT_EQ(ramp.scale[0], 1);
    EXPECT_EQ(ramp.bias[0], 0x8000);
    // 3 · 65536 / 439 = 447.8 and 32768 / 447 = 73.3, both cut down.
    EXPECT_EQ(ramp.scale[439], 447);
    EXPECT_EQ(ramp.bias[439], 73);
    EXPECT_EQ(ramp.scale[1], 0xFFFF);  // capped
    for (int d = 1; d < 440; ++d) {
        EXPECT_EQ(ramp.scale[d], trnplain::Scale(d)) << d;
        EXPECT_EQ(ramp.bias[d], trnplain::Bias(d)) << d;
        EXPECT_EQ(ramp.offset[d], d);
        if (d >= 7) {
            // Signed 16-bit lanes and a position of at most 3.
            EXPECT_LT(ramp.scale[d], 0x8000) << d;
            EXPECT_LE(((d + ramp.bias[d]) * ramp.scale[d]) >> 16, 3) << d;
        }
    }
}

TEST(TrnDxt, EncoderCases) {
    // One colour: both ends equal, every index 0.
    trnplain::Texels one;
    one.fill({12, 40, 7});
    const uint16_t packed = trnplain::Pack({12, 40, 7});
    EXPECT_EQ(FastEncode(one), Dxt1(packed, packed, 0));

    // Keys 6 apart: every texel takes the low end (here the second colour).
    trnplain::Texels near = one;
    // Two more steps of red at weight 3 raise the key from 243 to 249, one short of the range of 7
    // where the ramp starts.
    near[5] = {14, 40, 7};  // key + 6
    const uint16_t high = trnplain::Pack({14, 40, 7});
    EXPECT_EQ(FastEncode(near), Dxt1(high, packed, 0x55555555));

    // Black and white: d = 439; black at position 0, white at 3.
    trnplain::Texels bw;
    for (uint32_t i = 0; i < 16; ++i)
        bw[i] = i % 2 ? trnplain::Rgb{31, 63, 31} : trnplain::Rgb{0, 0, 0};
    const Block1 out = FastEncode(bw);
    // Even texels are black with index 1 and odd ones white with index 0, so each pair of texels
    // gives binary 0001, one hex digit 1.
    EXPECT_EQ(out, Dxt1(0xFFFF, 0, 0x11111111));  // black, the low end, is the second colour
    EXPECT_EQ(out, trnplain::Encode(bw));

    // Equal keys of different colours: the tag (column · 4 + row) decides
    // the ends, so the low end is texel (0, 0) and the high end texel (3, 3).
    trnplain::Texels tie;
    // The other texels have key 5 too, so the range is 0 and only the tags separate the ends.
    tie.fill({0, 0, 5});
    tie[0] = {0, 1, 0};   // key 5, tag 0
    tie[15] = {1, 0, 2};  // key 5, tag 15
    const Block1 t = FastEncode(tie);
    EXPECT_EQ(t, trnplain::Encode(tie));
    EXPECT_EQ(t[0] | t[1] << 8, trnplain::Pack({1, 0, 2}));
    EXPECT_EQ(t[2] | t[3] << 8, trnplain::Pack({0, 1, 0}));
}

TEST(TrnDxt, EncoderMatchesThePlainEncoder) {
    RandomBlocks rb;
    for (int n = 0; n < 20000; ++n) {
        trnplain::Texels t;
        const uint32_t spread = rb.Next() % 4;  // narrow ranges test the ramp's low end
        const trnplain::Rgb centre{int(rb.Next() % 32), int(rb.Next() % 64), int(rb.Next() % 32)};
        for (auto &c : t) {
            if (spread == 3) {
                c = {int(rb.Next() % 32), int(rb.Next() % 64), int(rb.Next() % 32)};
            } else {
                const int w = 1 << spread;
                // Offsets run from -w to w with w = 1, 2 or 4. For w = 1 the key range is at most
                // 2 · (3 + 5 + 1) = 18, so ranges on both sides of 7 can occur.
                c = {std::clamp(centre.r + int(rb.Next() % (2 * w + 1)) - w, 0, 31),
                     std::clamp(centre.g + int(rb.Next() % (2 * w + 1)) - w, 0, 63),
                     std::clamp(centre.b + int(rb.Next() % (2 * w + 1)) - w, 0, 31)};
            }
        }
        ASSERT_EQ(FastEncode(t), trnplain::Encode(t)) << n;
    }
}

TEST(TrnDxt, CompositeCopiesTheTopOpaqueOrOnlyLayer) {
    RandomBlocks rb;
    // The base's uneven alpha must have no effect on the result.
    const Block3 base = Dxt3(0x0123456789ABCDEF, rb.Colour());
    const Block3 half = Dxt3(AlphaAll(8), rb.Colour());
    const Block3 opaque = Dxt3(~uint64_t(0), rb.Colour());
    const Block3 clear = Dxt3(0, rb.Colour());
    auto colourOf = [](const Block3 &b) {
        Block1 c;
        std::memcpy(c.data(), &b[8], 8);
        return c;
    };
    // L2 clear, L1 opaque: L1's colour block byte for byte, not re-encoded.
    EXPECT_EQ(Composite(base, opaque, clear), colourOf(opaque));
    EXPECT_EQ(Composite(base, half, opaque), colourOf(opaque));
    EXPECT_EQ(Composite(base, clear, clear), colourOf(base));
}

TEST(TrnDxt, AlphaEightOverBlackWithWhite) {
    const Block3 black = Dxt3(~uint64_t(0), Dxt1(0, 0, 0));
    const Block3 white = Dxt3(AlphaAll(8), Dxt1(0xFFFF, 0xFFFF, 0));
    // Zeroed, so its alpha is clear and L2 takes no part.
    const Block3 none{};
    // A = 136: R = ((136·31 + 119·0)·258) div 65536 = 16, G = 33, B = 16.
    const uint16_t grey = uint16_t(16 << 11 | 33 << 5 | 16);
    EXPECT_EQ(Composite(black, white, none), Dxt1(grey, grey, 0));
    // Alpha 15 replaces the texel exactly, alpha 0 keeps it.
    const Block3 full = Dxt3(AlphaAll(15) & ~uint64_t(15), Dxt1(0xFFFF, 0xFFFF, 0));
    const Block1 mixed = Composite(black, full, none);
    // Texel 0 alone keeps the black. Black is the low end and the second colour, so its index is 1
    // and the others are 0.
    EXPECT_EQ(mixed, Dxt1(0xFFFF, 0, 0x00000001));
}

TEST(TrnDxt, CompositeMatchesThePlainModel) {
    RandomBlocks rb;
    for (int n = 0; n < 20000; ++n) {
        const Block3 base = rb.Layer(), l1 = rb.Layer(), l2 = rb.Layer();
        ASSERT_EQ(Composite(base, l1, l2), trnplain::Composite(base.data(), l1.data(), l2.data())) << n;
    }
}

TEST(TrnDxt, ReduceMatchesThePlainModel) {
    RandomBlocks rb;
    for (int n = 0; n < 5000; ++n) {
        // Three blocks a row: the stride is not the width of two.
        std::array<Block1, 6> blocks;
        for (auto &b : blocks)
            b = rb.Colour();
        Block1 out;
        // Block 1 is the top-left, so its neighbours are 2, 4 and 5; blocks 0 and 3 must not
        // affect the result.
        TrnDxtReduce2x2(blocks[1].data(), 3, out.data());
        ASSERT_EQ(out, trnplain::Reduce(blocks[1].data(), blocks[2].data(), blocks[4].data(), blocks[5].data())) << n;
    }
}

TEST(TrnDxt, ReducingSolidBlocksGivesTheirQuadrants) {
    // Four colours of one black-to-white ramp, which one block holds exactly.
    const uint16_t colours[4] = {0xFFFF, uint16_t(21 << 11 | 42 << 5 | 21), uint16_t(10 << 11 | 21 << 5 | 10), 0};
    std::array<Block1, 4> blocks;
    for (uint32_t q = 0; q < 4; ++q)
        blocks[q] = Dxt1(colours[q], colours[q], 0);
    Block1 out;
    // The keys are 439, 294, 145 and 0, which land on ramp positions 3, 2, 1 and 0. The palette
    // between white and black has (21, 42, 21) at index 2 and (10, 21, 10) at index 3, so nothing
    // is lost.
    TrnDxtReduce2x2(blocks[0].data(), 2, out.data());
    TrnDxtTexels t;
    TrnDxtDecodeColors(out.data(), &t);
    for (uint32_t r = 0; r < 4; ++r) {
        for (uint32_t c = 0; c < 4; ++c) {
            // The index is the quarter the texel lies in: row 1, column 2 gives 0 · 2 + 1 = 1, the
            // top-right block.
            const trnplain::Rgb want = trnplain::Unpack(colours[(r / 2) * 2 + c / 2]);
            const uint32_t i = 4 * r + c;
            EXPECT_EQ((trnplain::Rgb{t.r[i], t.g[i], t.b[i]}), want) << r << "," << c;
        }
    }
}

TEST(TrnDxt, ReduceInBlockAveragesTheUsedTexels) {
    // A 4 × 4 level to 2 × 2, then 2 × 2 to 1 × 1.
    trnplain::Texels t;
    for (uint32_t i = 0; i < 16; ++i)
        t[i] = {int(i), int(2 * i + (i & 1)), int(31 - i)};
    const Block1 source = FastEncode(t);
    // The averages start from the decoded block, not from t: encoding may already have changed
    // colours, and the reducer sees only the block.
    const trnplain::Texels in = trnplain::Decode(source.data());
    Block1 two, one;
    TrnDxtReduceInBlock(source.data(), 4, two.data());
    const trnplain::Texels t2 = trnplain::Decode(two.data());
    trnplain::Texels want2;
    for (uint32_t r = 0; r < 4; ++r) {
        for (uint32_t c = 0; c < 4; ++c) {
            const uint32_t s = 8 * (r % 2) + 2 * (c % 2);
            want2[4 * r + c] = {(in[s].r + in[s + 1].r + in[s + 4].r + in[s + 5].r) / 4,
                                (in[s].g + in[s + 1].g + in[s + 4].g + in[s + 5].g) / 4,
                                (in[s].b + in[s + 1].b + in[s + 4].b + in[s + 5].b) / 4};
        }
    }
    EXPECT_EQ(two, trnplain::Encode(want2));
    // At side 2 only texels 0, 1, 4 and 5 are used, and their mean fills the whole block.
    TrnDxtReduceInBlock(two.data(), 2, one.data());
    trnplain::Texels want1;
    want1.fill({(t2[0].r + t2[1].r + t2[4].r + t2[5].r) / 4, (t2[0].g + t2[1].g + t2[4].g + t2[5].g) / 4,
                (t2[0].b + t2[1].b + t2[4].b + t2[5].b) / 4});
    EXPECT_EQ(one, trnplain::Encode(want1));
}

}  // namespace
