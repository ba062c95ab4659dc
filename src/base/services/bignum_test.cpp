/*
 * Checks the big-number routines against reference values and against each other. Operands travel
 * as little-endian hex: FromHex turns the text into bytes, Num loads them and releases the number
 * at scope end, and ToHex prints a result at a fixed width for string comparison. Some calls pass
 * one object as both operand and result, because that aliasing has to keep working.
 */
#include "base/services/bignum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Bytes keep the order of the text, so the first pair is the least significant: "0d01" yields the
// number 0x010d. A lone last digit is dropped, because the loop needs two characters.
std::vector<uint8_t> FromHex(const std::string &hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Little-endian hex of the number, padded to `bytes`.
std::string ToHex(const CBigNum &n, size_t bytes) {
    // Numbers are held trimmed, so bytes beyond `have` print as 00. Bytes past the requested width
    // are not shown, so the width has to cover the value expected.
    size_t have = 0;
    const uint8_t *p = static_cast<const uint8_t *>(BigNumGetBytes(&n, &have));
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < bytes; ++i) {
        uint8_t b = i < have ? p[i] : 0;
        s += kDigits[b >> 4];
        s += kDigits[b & 15];
    }
    return s;
}

// Ties the number's lifetime to a scope, so a failed ASSERT_, which returns from the test early,
// still reaches BigNumDestroy.
struct Num {
    CBigNum n;
    Num() { BigNumInit(&n); }
    explicit Num(const std::string &hex) {
        auto bytes = FromHex(hex);
        BigNumInitBytes(&n, bytes.size(), bytes.data());
    }
    ~Num() { BigNumDestroy(&n); }
};

// Values computed independently (python3 pow / divmod) when the test was written.
struct PowCase {
    const char *base, *exp, *mod, *result;
};
const PowCase kPowCases[] = {
    {"b97f69f75edf35c71fdad37066eae91d14f6ea01456b341770b835e942f549f1d1ee73f0bdb597ced9dd0c95d4ebf0089295ebab5c2d6eb1c6f97c15ed2f3219",
     "361838c42866c95ac9909f3c222a7604606de307a79997fc4802edc9301e0e04534999580a0af8a5fb5f8f9f4d8af77bfd18a69d7514ab765fad072641995e17",
     "4307df2eb00ba2b6122b4a1dcfc268d8660ebe03b717ca80aebf9b7c718266e1ffc903f78cbbf43f562787106842d1aa5cc1848a357c8de9d72045770ec18d91",
     "2a53af467bde92a6ac90e9fb0a0c8f149c57958c38ba0989cdcd06fa4c10fe81ea37999f94245c847f888142c4ad027ebec8e0f65d11a7544ef2ceae6375a373"},
    {"3c82f999661ed5ac330ac416a7fcd983208539941b62c40b228e03454bad0ad3575d728ee5db2510c5bf06a58ffd6b4d1f33257b0d4aa5d9e0f3f05a62583644e66ec83fc2a6cda723dffaeec74f3533b03c1174ebe365e018a5b887516958aaf2d0f004a68a04f1c6f71282ca13121251d07a01baea6055e101ce24c16ec3b57c2f0b79616248a895d79960dae1c72a086dde0deb118413aa446896fef91f7f9d1dfc2961484813c831ad8e206d1037b149ed2471e7f106615bf3efd495a25886f15ec53a37631ca891f9f4ff519987aa802724ca01a6ab61372e4e24a14274a88b220a26698f6ac44bdb46f42692a9939a77ce41db4a0a7b5a662ddb3c8c45",
     "f8ee91272eadde4c017168f455a3fbd82cae90274bb577c7c9c479d5fd9ae9768817830aadb9279066ecdc62c471a6c38be17e59e077f07e6e297a57685d36951fb903d130a8d677dbded67966b39a0b7f7f6bc85a6ad6ee7afa887846acc4def3743dd1f86d4c98006aaee1283e832bbb638970e0a6c9bba0c8f3c7731eeb847fe092d0c0611870029db14b5f166946b461b61f274f15c70fea842f7d42946a469da16f8945e1c47d6a951ee19a68f0bfeaa087924d641ae8f154d4cd9e2fd79124367c86417760e00357d1a47617d1054809a8fbc366417a651ba4427300319bc96858fa39b01beb74e1b331fa3bb30c4458cf921ba1f612443c28b3069694",
     "b11272e85f9e68f1a4d5f244a07ed0f80205a427dcb011d960a429d7317bd6fbab4e5ab8e437d052a5e726cb582a78c93b025972d1c07eb8c43c1e12e80e181413a62e65d488d2364461380cd80800e5810b4049eac3abcd9a03ba092d0c2a384010b881c41d62d483657116a1a2f4ca47a9cdee174560f0980b0bb3257197ff0fff255167693d4eeeddeef15f3af975c04af410793ac19509dce6412d0644dbd01ab012b75e57b09d46226d34c912f3d981af33c450ee195da28a657671d131e6b271b49a22eee2b49629e31a6ca67532ef21801ff77f3c94488bd176602cccec2c7b5c86a957ee62dbd2db1a2580349c47d983cebbc1e32280d1b31109d2eb",
     "b44498ee24e9e11c778131947e3df4a54698f6b681f1aab69fb31b7c7e3fca4c245408335f95561f5e3fba665319f40b5505cf82a7b8b68ccb3159aace4760de9aa094351d47211693070bd9206bf0af32820ae42c0e4c2b0a28adb773b85a939bfa480c1fde7c203d7f9e0323caf5bb03c77f40c5a8f652799136b2224581f68bf9ded47e00120470d1361e91d1a56f923bd313f5fde05158561045b456c2a95972ec56f5131bcfb4c5bdd6e1b83d154f303a860e9db699954629c40d24f6a5998390dee4f8891779082a5eb002ed3f82999679233e8f7ac74a4204448fb83a6d5b9ecab28a8bf4d74ae0baea4253c3982ad0b2c5b70a2f6ce9522c0e94573f"},
    // Unreduced base longer than a modulus whose top word is not normalised.
    {"691b6b6734017961fe2438335bd774993dfdc52d807ff23aee31993f004e1c22f85387c2de012a16af6e4b40f1c6a1ba84b71062b255e387ddd92eafce3153b35a99e389e382ff16227739f0d432b99fab1f417d7c053103",
     "628df06b1fc7e3b843bafb9c2cdaa19600",
     "77c0e8ca456de9e68d15cfc98e23bd5f3aeb83d2414c5b63bbc08adc05b9afaecd5a6c364f98fb26ddc423765cfa1aa9c801d32d387397d985572191c06b0d",
     "3694e2f00b0abcf17696d26c291fa9c01211ac532ecba8446088f5c42f8e27468cd49bd2cc4f4efd8da22748072fa852bdf394c295f271de32af3135621e09"},
};

TEST(BigNum, BytesTrimAndRoundTrip) {
    // Five bytes reach into a second word, but that word is zero and gets trimmed, leaving one.
    const uint8_t five[5] = {1, 0, 0, 0, 0};
    Num one;
    BigNumSetBytes(&one.n, 5, five);
    EXPECT_EQ(one.n.count, 1u);
    size_t bytes = 0;
    const uint8_t *p = static_cast<const uint8_t *>(BigNumGetBytes(&one.n, &bytes));
    // The size comes back in whole words: the value 1 would fit one byte but reports 4.
    ASSERT_EQ(bytes, 4u);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[1] | p[2] | p[3], 0);
    const uint8_t zeros[7] = {};
    Num zero;
    BigNumSetBytes(&zero.n, 7, zeros);
    EXPECT_EQ(zero.n.count, 0u);
}

TEST(BigNum, PowModMatchesReference) {
    for (const PowCase &c : kPowCases) {
        Num b(c.base), e(c.exp), m(c.mod), r;
        BigNumPowMod(&r.n, b.n, e.n, m.n);
        EXPECT_EQ(ToHex(r.n, strlen(c.result) / 2), c.result);
        // The result object may also be the base.
        BigNumPowMod(&b.n, b.n, e.n, m.n);
        EXPECT_EQ(ToHex(b.n, strlen(c.result) / 2), c.result);
    }
}

TEST(BigNum, PowModEdgeValues) {
    Num b("05"), zero, e("03"), m("0d"), r;
    BigNumPowMod(&r.n, b.n, zero.n, m.n);
    EXPECT_EQ(ToHex(r.n, 4), "01000000");
    // r still holds 1 from the call above, so this also checks that old content is replaced by a
    // trimmed zero.
    BigNumPowMod(&r.n, zero.n, e.n, m.n);
    EXPECT_EQ(r.n.count, 0u);
    BigNumPowMod(&r.n, b.n, e.n, m.n);  // 125 mod 13 = 8
    EXPECT_EQ(ToHex(r.n, 4), "08000000");
}

TEST(BigNum, DivModMatchesReferenceWithAndWithoutNormalising) {
    Num a("7a7ab82c9fffd9f3e390a2957fd60834f842414d5787700f780717d004823c5a3c8eca88a5f82e2716f4e47f19cc0de8f2a3f8c5e8316df330468d8cdb90f178552a715566bc8323ead08421f87a4e0ce29fdf9fb52aa402");
    // This divisor is 25 bytes long, so its seventh word holds only 0x53 and has its top bit
    // clear. That breaks the precondition of BigNumMod, but BigNumDivMod has to cope with it.
    Num d("777de3ec26091a25ea84a3d792e4ca8b301fdb11ff83bbb653");
    Num q, r;
    BigNumDivMod(a.n, d.n, &r.n, &q.n);
    EXPECT_EQ(ToHex(q.n, 88), "2d9135b0050395155152f6e91c1db9723cd13bf9fe09f456daf2938cbd12bb790d437b9a7afdfdb468e3b1c821988e09ac555c527f7ec125c987337abe130800000000000000000000000000000000000000000000000000");
    EXPECT_EQ(ToHex(r.n, 25), "8f0508e5ec0dfff2250367536519e81811e15bbac2ff4e8714");

    // A divisor with the top bit set: DivMod and Mod agree with q*d + r = a.
    Num big("0123456789abcdef0123456789abcdef0123456789abcdef"), norm("ffffffff00000000000000f0");
    Num r2, r3, q2, back;
    BigNumDivMod(big.n, norm.n, &r2.n, &q2.n);
    // The last four bytes of norm, 00 00 00 f0, form the top word 0xf0000000, which meets the
    // normalised-divisor precondition.
    BigNumMod(&r3.n, big.n, norm.n);
    EXPECT_EQ(BigNumCompare(r2.n, r3.n), 0);
    EXPECT_LT(BigNumCompare(r2.n, norm.n), 0);
    // The header offers no addition, so the product is only bounded: q*d must not exceed a.
    BigNumMul(&back.n, q2.n, norm.n);
    EXPECT_LE(BigNumCompare(back.n, big.n), 0);
}

TEST(BigNum, MulSquareShiftAndCompare) {
    Num a("ffffffffffffffffffff"), p, s;
    BigNumMul(&p.n, a.n, a.n);
    BigNumSquare(&s.n, a.n);
    EXPECT_EQ(BigNumCompare(p.n, s.n), 0);
    // (2^80 - 1)^2 = 2^160 - 2^81 + 1
    EXPECT_EQ(ToHex(p.n, 20), "01000000000000000000feffffffffffffffffff");
    // Operands and result share storage, so a product written straight over its input would
    // corrupt words still to be read.
    BigNumMul(&a.n, a.n, a.n);  // in place
    EXPECT_EQ(BigNumCompare(a.n, p.n), 0);

    Num one("01"), shifted;
    BigNumShiftLeft(&shifted.n, one.n, 31);
    EXPECT_EQ(ToHex(shifted.n, 4), "00000080");
    // 2^31 doubled is 2^32: the low word becomes zero and the carried bit opens a second word.
    BigNumShiftLeft(&shifted.n, shifted.n, 1);
    EXPECT_EQ(shifted.n.count, 2u);
    BigNumShiftRight(&shifted.n, shifted.n, 31);
    EXPECT_EQ(ToHex(shifted.n, 4), "02000000");
    EXPECT_GT(BigNumCompare(p.n, one.n), 0);
    EXPECT_LT(BigNumCompare(one.n, p.n), 0);

    Num range;
    // Eight bits from bit 4 up give 0xff0, whose low byte f0 is printed first.
    BigNumSetBitRange(&range.n, 4, 8);
    EXPECT_EQ(ToHex(range.n, 4), "f00f0000");
    BigNumSetBitRange(&range.n, 4, 0);
    EXPECT_EQ(range.n.count, 0u);
}

TEST(BigNum, RandomFillsWordsAndAdvancesSeed) {
    const uint8_t seedBytes[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    Num seed, r1, r2;
    BigNumSetBytes(&seed.n, 20, seedBytes);
    BigNumRandom(&r1.n, 512, &seed.n);
    // 512 bits are 16 words; a top word that happens to be zero is trimmed, hence 15 is accepted
    // too.
    EXPECT_LE(r1.n.count, 16u);
    EXPECT_GE(r1.n.count, 15u);
    Num seedCopy;
    BigNumSetBytes(&seedCopy.n, 20, seedBytes);
    EXPECT_NE(BigNumCompare(seed.n, seedCopy.n), 0);
    BigNumRandom(&r2.n, 512, &seed.n);
    EXPECT_NE(BigNumCompare(r1.n, r2.n), 0);

    Num small;
    BigNumRandom(&small.n, 33, &seed.n);
    // The 33rd bit is the only one in the second word. If it is drawn as 0 the word is trimmed, so
    // the check applies just when two words remain, and then the upper one has to be 1.
    if (small.n.count == 2) {
        EXPECT_EQ(small.n.words[1], 1u);
    }
    Num empty, fromEmpty;
    BigNumRandom(&fromEmpty.n, 64, &empty.n);
    // A seed with no words still has to advance, and comes out one word long.
    EXPECT_EQ(empty.n.count, 1u);

    // Same seed, same numbers.
    Num s1, s2, x1, x2;
    BigNumSetBytes(&s1.n, 20, seedBytes);
    BigNumSetBytes(&s2.n, 20, seedBytes);
    // Each draw advances its seed, so the comparison needs two separate copies; drawing twice from
    // one would continue the sequence.
    BigNumRandom(&x1.n, 512, &s1.n);
    BigNumRandom(&x2.n, 512, &s2.n);
    EXPECT_EQ(BigNumCompare(x1.n, x2.n), 0);
}

TEST(BigNumDeath, DivisionByZeroAsserts) {
    Num a("05"), zero, r;
    // The death test runs the division in a child process and matches the pattern against its
    // stderr, the dot standing for any character. The quotient is optional, so null is allowed.
    EXPECT_DEATH(BigNumDivMod(a.n, zero.n, &r.n, nullptr), "b.Count");
}

}  // namespace
