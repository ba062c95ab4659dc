/*
 * Feeds hand-made bytes and bytes from the test writers to the decoders and compares values,
 * failures and log lines with what is expected. The hand-made bytes pin down single bits of the
 * format. The round trip then shows that the writers agree with the decoders, which the rotation
 * test relies on when it builds its track with them. Each decoder moves a read position towards an
 * end that the test gives it.
 */
#include "engine/model/mdlcodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "engine/model/testsupport/mdlwrite.h"

namespace {

std::vector<std::string> Lines(HLogQueue q) {
    std::vector<std::string> out;
    int sev;
    while (const char16_t *l = LogQueueRead(q, &sev))
        out.emplace_back(l, l + std::char_traits<char16_t>::length(l));
    return out;
}

bool Unsigned(const std::vector<uint8_t> &in, uint32_t count, std::vector<uint32_t> *out) {
    out->assign(count, 0);
    const uint8_t *p = in.data();
    return ExpandUnsignedDeltaDeltaVLEToDword(out->data(), &p, in.data() + in.size(), count);
}

TEST(MdlCodec, UnsignedCodecPredictsAndChecksOrder) {
    std::vector<uint32_t> v;
    // Bit 6 set means plus, the low six bits are the amount, and what is coded is the change of
    // the step: a step of 5 gives 5, 5 + 1 gives 11, 6 + 0 gives 17.
    ASSERT_TRUE(Unsigned({0x45, 0x41, 0x40}, 3, &v));
    EXPECT_EQ(v, (std::vector<uint32_t>{5, 11, 17}));
    ASSERT_TRUE(Unsigned({0x01}, 1, &v));
    EXPECT_EQ(v[0], 0xffffffffu);  // 0 - 1 passes the order check
    EXPECT_TRUE(Unsigned({}, 0, &v));

    // Levels 0 to 4 are the index of the last byte given: 0x80 asks for another byte and none
    // follows. The first four bytes carry 6 + 7 + 7 + 7 = 27 bits, so the fifth has room for five
    // and 0x20 is too much. Level 5 is the order check: a step of 5 - 10 would lead from 5 down to
    // 0.
    const struct {
        std::vector<uint8_t> in;
        uint32_t count;
        const char *line;
    } failures[] = {
        {{0x80}, 1, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(0)"},
        {{0xff, 0x80}, 1, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(1)"},
        {{0xff, 0xff, 0x80}, 1, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(2)"},
        {{0xff, 0xff, 0xff, 0x80}, 1, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(3)"},
        {{0xff, 0xff, 0xff, 0xff, 0x20}, 1, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(4)"},
        {{0x45, 0x0a}, 2, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(5)"},
        {{0x45}, 2, nullptr},  // a missing first byte fails silently
    };
    for (const auto &f : failures) {
        HLogQueue q = LogQueueCreate(0);
        EXPECT_FALSE(Unsigned(f.in, f.count, &v));
        // The queue is read and destroyed before the ASSERT below, which returns on failure and
        // would leak it.
        auto lines = Lines(q);
        LogQueueDestroy(q);
        if (f.line) {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), f.line);
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

TEST(MdlCodec, SignedCodecSubtractsOnTheSignBit) {
    // Bit 6 set means minus here: 0x43 takes 3 from 10. Sums wrap in 16 bits, so 65535 + 1 is 0.
    // The third byte starts at bit 13, so 0x04 adds 32768, while 0x08 would be 65536 and fails.
    const struct {
        std::vector<uint8_t> in;
        uint16_t previous;
        int expect;  // -1: fails
    } cases[] = {
        {{0x43}, 10, 7},  {{0x01}, 65535, 0}, {{0x80, 0x80, 0x04}, 0, 32768}, {{}, 0, -1},
        {{0x80}, 0, -1},  {{0x80, 0x80}, 0, -1}, {{0x80, 0x80, 0x08}, 0, -1},
    };
    for (const auto &c : cases) {
        const uint8_t *p = c.in.data();
        uint16_t out = 0;
        bool ok = ExpandSignedDeltaVLEToWord(&p, c.in.data() + c.in.size(), &out, c.previous);
        EXPECT_EQ(ok, c.expect >= 0);
        if (ok) {
            EXPECT_EQ(out, c.expect);
        }
    }
}

TEST(MdlCodec, WriterCodesDecodeBack) {
    std::vector<uint32_t> times = {0, 3, 100000, 100001, 0x7fffffff, 0xfffffff0};
    MdlBytes b;
    MdlwEncodeUnsignedDeltas(&b, times);
    std::vector<uint32_t> v;
    ASSERT_TRUE(Unsigned(b, uint32_t(times.size()), &v));
    EXPECT_EQ(v, times);
    for (uint32_t prev : {0u, 1u, 40000u, 65535u})
        for (uint32_t val : {0u, 5u, 32767u, 32768u, 65535u}) {
            MdlBytes s;
            MdlwEncodeSignedDelta(&s, uint16_t(val), uint16_t(prev));
            const uint8_t *p = s.data();
            uint16_t out;
            ASSERT_TRUE(ExpandSignedDeltaVLEToWord(&p, s.data() + s.size(), &out, uint16_t(prev)));
            EXPECT_EQ(out, val);
        }
}

TEST(MdlCodec, RotationKeysBecomeSignMatchedQuaternions) {
    MdlBytes b;
    MdlwEncodeUnsignedDeltas(&b, {0, 100});
    // The first key is coded against 0, so these bytes set each of the three angles to 32768, the
    // middle of the range and no rotation.
    for (int k = 0; k < 3; ++k)
        b.insert(b.end(), {0x80, 0x80, 0x04});
    MdlwEncodeSignedDelta(&b, 0, 32768);  // a to -pi: the same rotation about x as +pi
    MdlwEncodeSignedDelta(&b, 32768, 32768);
    MdlwEncodeSignedDelta(&b, 32768, 32768);
    MdlCursor c{b.data(), b.data() + b.size()};
    TArray<uint8_t> out;
    ASSERT_TRUE(MdlDecodeRotationTrack(&out, &c, 2));
    EXPECT_EQ(c.at, c.end);
    ASSERT_EQ(out.Count(), 8u + 32u);
    float q[8];
    memcpy(q, out.Ptr() + 8, 32);
    EXPECT_NEAR(q[0], 0, 1e-4);
    EXPECT_NEAR(q[1], 0, 1e-4);
    EXPECT_NEAR(q[2], 0, 1e-4);
    EXPECT_NEAR(q[3], 1, 1e-4);
    float dot = q[0] * q[4] + q[1] * q[5] + q[2] * q[6] + q[3] * q[7];
    EXPECT_GE(dot, 0);  // later keys follow the previous one's hemisphere
    EXPECT_NEAR(q[4] * q[4] + q[5] * q[5] + q[6] * q[6] + q[7] * q[7], 1, 1e-4);
}

TEST(MdlCodec, NormalsUnpackWithClampedZ) {
    float n[3];
    // The top bit of the second word is the sign of z. x and y are both -1, so 1 - 1 - 1 is
    // clamped to 0 and keeps the minus sign.
    MdlUnpackNormal(n, 0, 0x8000);
    EXPECT_EQ(n[0], -1);
    EXPECT_EQ(n[1], -1);
    EXPECT_EQ(n[2], 0);
    EXPECT_TRUE(std::signbit(n[2]));
    const float v[3] = {0.6f, 0.0f, -0.8f};
    MdlBytes b;
    MdlwPackNormal(&b, v);
    MdlUnpackNormal(n, MdlGetU16(b.data()), MdlGetU16(b.data() + 2));
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(n[k], v[k], 2e-4);
}

TEST(MdlCodec, TexCoordRunsAdvanceIndependently) {
    // u runs {2 × whole 1, 1 × whole -2}, v runs {3 × whole 0}.
    MdlBytes b;
    // In order: the number of u and v runs, the run lengths of u, then of v, and the whole parts,
    // 0xfffe being -2.
    for (uint16_t w : {2, 1, 2, 1, 3, 1, 0xfffe, 0})
        MdlwU16(&b, w);
    MdlCursor c{b.data(), b.data() + b.size()};
    MdlTexRuns runs;
    ASSERT_TRUE(MdlReadTexRuns(&c, &runs));
    MdlBytes f;
    for (uint16_t w : {0, 65535, 32768, 0, 0, 1})
        MdlwU16(&f, w);
    float out[6];
    ASSERT_TRUE(MdlDecodeTexCoords(runs, 3, f.data(), out));
    EXPECT_FLOAT_EQ(out[0], 1);
    EXPECT_FLOAT_EQ(out[1], 1);  // 65535 / 65535
    EXPECT_FLOAT_EQ(out[2], 1.5000076f);
    EXPECT_FLOAT_EQ(out[4], -2);
    EXPECT_FALSE(MdlDecodeTexCoords(runs, 4, f.data(), out));  // runs end first
}

}  // namespace
