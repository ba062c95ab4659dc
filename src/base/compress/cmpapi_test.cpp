#include "base/compress/cmpapi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/compress/cmpbits.h"
#include "base/compress/cmpdict.h"
#include "base/compress/cmphuff.h"
#include "base/rtl/exe/exelog.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The program's classic generator keeps the test data reproducible.
struct Rand {
    uint32_t state = 1;
    uint32_t Next() {
        state = state * 214013u + 2531011u;
        return (state >> 16) & 0x7FFF;
    }
};

Bytes RandomBytes(size_t n, uint32_t seed, unsigned alphabet = 256) {
    Rand r{seed};
    Bytes b(n);
    for (auto &x : b)
        x = uint8_t(r.Next() % alphabet);
    return b;
}

Bytes TextLike(size_t n, uint32_t seed) {
    static const char *words[] = {"archive ", "stream ", "block ", "the ", "of ", "file ", "delta ", "\n", "id=42 "};
    Rand r{seed};
    std::string s;
    while (s.size() < n)
        s += words[r.Next() % 9];
    s.resize(n);
    return Bytes(s.begin(), s.end());
}

Bytes Compress(const Bytes &src, const Bytes *old = nullptr) {
    Bytes out(src.size() + 1);
    uint32_t size = 0;
    CmpCompress(out.data(), &size, src.data(), uint32_t(src.size()), old ? old->data() : nullptr,
                old ? uint32_t(old->size()) : 0, 0);
    out.resize(size);
    return out;
}

bool Decompress(const Bytes &stream, size_t outBytes, Bytes *out, const Bytes *old = nullptr) {
    out->assign(outBytes + 1, 0xCD);
    int ok = CmpDecompress(out->data(), uint32_t(outBytes), stream.data(), uint32_t(stream.size()),
                           old ? old->data() : nullptr, old ? uint32_t(old->size()) : 0);
    out->resize(outBytes);
    return ok == 1;
}

// One decoded token of a stream: a literal, a window match or an old-source copy.
struct Token {
    char kind;  // 'L', 'W', 'O'
    uint32_t value;  // literal byte, or length
    int64_t dist;    // window distance field, or signed displacement
};

struct Parsed {
    unsigned method = 0;
    std::vector<unsigned> blockSizes;
    std::vector<Token> tokens;
};

// Reads a stream's tokens with the coder's own table reader, to check what the
// encoder chose.
Parsed Parse(const Bytes &stream, size_t outBytes) {
    Parsed p;
    CmpBitReader r;
    CmpBitReaderInit(&r, stream.data(), uint32_t(stream.size()));
    p.method = CmpBitRead(&r, 4);
    unsigned wmin = CmpBitRead(&r, 4) + 1;
    unsigned dmin = p.method == 1 ? CmpBitRead(&r, 4) + 1 : 0;
    size_t produced = 0;
    auto *lit = new HuffDecodeTable, *dist = new HuffDecodeTable, *delta = new HuffDecodeTable;
    while (produced < outBytes) {
        HuffReadTable(&r, p.method ? 314 : 285, lit);
        HuffReadTable(&r, 32, dist);
        if (p.method)
            HuffReadTable(&r, 124, delta);
        unsigned n = CmpBitRead(&r, 4);
        p.blockSizes.push_back(n);
        for (unsigned i = 0; i < (n + 1) * 4096 && produced < outBytes; ++i) {
            unsigned s;
            EXPECT_TRUE(HuffDecodeSymbol(lit, &r, &s));
            if (s < 256) {
                p.tokens.push_back({'L', s, 0});
                ++produced;
            } else if (s < 285) {
                unsigned c = s - 256;
                uint32_t len = wmin + s_cmpLengthBase[c] + CmpBitRead(&r, s_cmpLengthExtra[c]);
                unsigned dc;
                EXPECT_TRUE(HuffDecodeSymbol(dist, &r, &dc));
                uint32_t d = CmpDistBase(dc) + CmpBitRead(&r, CmpDistExtra(dc));
                p.tokens.push_back({'W', len, d});
                produced += len;
            } else {
                unsigned c = s - 285;
                uint32_t len = dmin + s_cmpLengthBase[c] + CmpBitRead(&r, s_cmpLengthExtra[c]);
                unsigned w;
                EXPECT_TRUE(HuffDecodeSymbol(delta, &r, &w));
                int64_t mag = CmpDistBase(w >> 1) + CmpBitRead(&r, CmpDistExtra(w >> 1));
                p.tokens.push_back({'O', len, (w & 1) ? -mag : mag});
                produced += len;
            }
        }
    }
    delete lit;
    delete dist;
    delete delta;
    return p;
}

std::vector<std::string> s_logLines;
void CaptureLog(int severity, const char *text) {
    s_logLines.push_back(std::to_string(severity) + ":" + text);
}

}  // namespace

TEST(Huffman, CanonicalCodesAndFixedRunCode) {
    uint8_t lengths[3] = {1, 2, 2};
    HuffCode codes[3];
    ASSERT_TRUE(HuffAssignCodes(lengths, 3, codes));
    EXPECT_EQ(codes[0].value, 1u);
    EXPECT_EQ(codes[1].value, 1u);
    EXPECT_EQ(codes[1].bitCount, 2u);
    EXPECT_EQ(codes[2].value, 0u);
    // Over-full lengths are rejected.
    uint8_t bad[3] = {1, 1, 1};
    EXPECT_FALSE(HuffAssignCodes(bad, 3, codes));
}

TEST(Huffman, TableTransmissionCases) {
    struct Case {
        std::vector<uint32_t> freq;
        unsigned count;
    };
    // Empty table, one symbol, a run of seven equal lengths, skewed and flat tables.
    std::vector<Case> cases = {
        {{0, 0, 0}, 3},
        {{0, 0, 9, 0}, 4},
        {{5, 5, 5, 5, 5, 5, 5, 5, 1, 1}, 10},
        {{1000, 1, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987, 1597, 2584, 4181}, 20},
    };
    Rand rnd{7};
    for (int k = 0; k < 20; ++k) {
        Case c{std::vector<uint32_t>(314), 314};
        for (auto &f : c.freq)
            f = rnd.Next() % 3 ? rnd.Next() % 500 : 0;
        cases.push_back(c);
    }
    for (const Case &c : cases) {
        Bytes buf(4096);
        CmpBitWriter w;
        CmpBitWriterInit(&w, buf.data(), uint32_t(buf.size()));
        std::vector<HuffCode> codes(c.count);
        HuffBuild(c.freq.data(), c.count, &w, codes.data());
        unsigned used = 0;
        for (unsigned s = 0; s < c.count; ++s)
            if (c.freq[s]) {
                HuffWriteSymbol(codes.data(), s, &w);
                ++used;
            }
        CmpBitWrite(&w, 0xABC, 12);  // marker after the symbols
        CmpBitWriterFlush(&w);
        CmpBitReader r;
        CmpBitReaderInit(&r, buf.data(), w.wordCount * 4);
        auto *table = new HuffDecodeTable;
        HuffReadTable(&r, 314, table);
        EXPECT_TRUE(table->valid);
        for (unsigned s = 0; s < c.count; ++s)
            if (c.freq[s]) {
                unsigned got;
                ASSERT_TRUE(HuffDecodeSymbol(table, &r, &got));
                EXPECT_EQ(got, s);
                if (used == 1) {
                    EXPECT_EQ(codes[s].bitCount, 0u);  // consumes no bits
                }
            }
        EXPECT_EQ(CmpBitRead(&r, 12), 0xABCu);
        delete table;
    }
    // Seven symbols of length 5 are one run byte; a table of count 0 is the 16-bit field alone.
    Bytes buf(64);
    CmpBitWriter w;
    CmpBitWriterInit(&w, buf.data(), 64);
    uint32_t none[4] = {};
    HuffCode codes[4];
    HuffBuild(none, 4, &w, codes);
    EXPECT_EQ(w.wordCount * 32 + (32 - w.freeBits), 16u);
}

TEST(Huffman, LengthsRespectLimitOnFibonacciFrequencies) {
    std::vector<uint32_t> freq(40);
    uint32_t a = 1, b = 1;
    for (auto &f : freq) {
        f = a;
        uint32_t t = a + b;
        a = b;
        b = t;
    }
    std::vector<uint8_t> lengths(40);
    HuffBuildLengths(freq.data(), 40, lengths.data());
    double kraft = 0;
    for (uint8_t l : lengths) {
        EXPECT_GE(l, 1);
        EXPECT_LE(l, 31);
        kraft += 1.0 / double(1ull << l);
    }
    EXPECT_DOUBLE_EQ(kraft, 1.0);
}

TEST(Compress, ExamplesOfTheFormat) {
    // A 3-byte source is stored.
    Bytes three = {1, 2, 3};
    EXPECT_EQ(Compress(three), three);

    // 100 zero bytes: one literal, then one match of 99 from one byte back.
    Bytes zeros(100, 0);
    Bytes s = Compress(zeros);
    ASSERT_LT(s.size(), zeros.size());
    Parsed p = Parse(s, zeros.size());
    EXPECT_EQ(p.method, 0u);
    ASSERT_EQ(p.tokens.size(), 2u);
    EXPECT_EQ(p.tokens[0].kind, 'L');
    EXPECT_EQ(p.tokens[1].kind, 'W');
    EXPECT_EQ(p.tokens[1].value, 99u);
    EXPECT_EQ(p.tokens[1].dist, 0);

    // A run of 1000 equal bytes: a literal, then matches of 258 from one byte back.
    Bytes run(1000, 'x');
    p = Parse(Compress(run), run.size());
    ASSERT_GE(p.tokens.size(), 4u);
    EXPECT_EQ(p.tokens[0].kind, 'L');
    for (size_t i = 1; i + 1 < p.tokens.size(); ++i) {
        EXPECT_EQ(p.tokens[i].value, 258u);
        EXPECT_EQ(p.tokens[i].dist, 0);
    }

    // Equal old and new sources: old-source copies with displacement 0 only,
    // literals only for a remainder shorter than 6 bytes.
    Bytes data = RandomBytes(261 * 10 + 3, 99);
    Bytes cs = Compress(data, &data);
    p = Parse(cs, data.size());
    EXPECT_EQ(p.method, 1u);
    size_t literals = 0;
    for (const Token &t : p.tokens) {
        if (t.kind == 'O') {
            EXPECT_EQ(t.dist, 0);
            EXPECT_LE(t.value, 261u);
        } else {
            EXPECT_EQ(t.kind, 'L');
            ++literals;
        }
    }
    EXPECT_LT(literals, 6u);
    Bytes out;
    ASSERT_TRUE(Decompress(cs, data.size(), &out, &data));
    EXPECT_EQ(out, data);

    // An old source three times the size gives method 0.
    Bytes big = RandomBytes(3000, 5, 4);
    Bytes small(big.begin(), big.begin() + 1000);
    Bytes m0 = Compress(small, &big);
    ASSERT_LT(m0.size(), small.size());
    EXPECT_EQ(m0[3] >> 4, 0);
}

TEST(Compress, BlockWrittenEarlyWhenMatchesDominate) {
    // Long runs make every symbol a match: the first block closes at 4096 symbols.
    Bytes zeros(4096 * 258 + 5000, 0);
    for (size_t i = 0; i < zeros.size(); i += 5000)
        zeros[i] = uint8_t(i);
    Bytes s = Compress(zeros);
    Parsed p = Parse(s, zeros.size());
    ASSERT_GE(p.blockSizes.size(), 2u);
    EXPECT_EQ(p.blockSizes[0], 0u);
    Bytes out;
    ASSERT_TRUE(Decompress(s, zeros.size(), &out));
    EXPECT_EQ(out, zeros);
}

TEST(Compress, RoundTripsBitExactly) {
    std::vector<Bytes> sources = {
        Bytes(), Bytes(7, 1), RandomBytes(100, 1), RandomBytes(70000, 2), RandomBytes(200000, 3, 3),
        TextLike(5, 4), TextLike(9000, 5), TextLike(300000, 6),
    };
    for (const Bytes &src : sources) {
        Bytes s = Compress(src);
        EXPECT_LE(s.size(), src.size());
        Bytes out;
        ASSERT_TRUE(Decompress(s, src.size(), &out)) << src.size();
        EXPECT_EQ(out, src);
    }
    // Deltas: edits, insertions and deletions against an older version.
    Bytes oldText = RandomBytes(120000, 11, 16);
    Bytes newText = oldText;
    newText.erase(newText.begin() + 5000, newText.begin() + 9000);
    Bytes insert = RandomBytes(300, 12);
    newText.insert(newText.begin() + 40000, insert.begin(), insert.end());
    for (size_t i = 60000; i < 61000; i += 100)
        newText[i] ^= 0x55;
    Bytes delta = Compress(newText, &oldText);
    Bytes plain = Compress(newText);
    EXPECT_LT(delta.size(), plain.size() / 4) << plain.size();
    Bytes out;
    ASSERT_TRUE(Decompress(delta, newText.size(), &out, &oldText));
    EXPECT_EQ(out, newText);
}

TEST(Compress, LongCodesAndStreamEndsDecode) {
    // Byte values with halving frequencies give literal codes far longer
    // than the decoder's first-level table; sizes around the 8-byte chunk
    // copies and the stream's last word.
    for (size_t n : {size_t(9), size_t(15), size_t(4097), size_t(150000)}) {
        Rand r{uint32_t(n)};
        Bytes src(n);
        for (auto &x : src) {
            uint32_t v = r.Next() | uint32_t(r.Next()) << 15;
            x = uint8_t(v ? __builtin_ctz(v) * 7 : 255);
        }
        Bytes s = Compress(src);
        Bytes out;
        ASSERT_TRUE(Decompress(s, n, &out)) << n;
        EXPECT_EQ(out, src) << n;
    }
}

TEST(Compress, CorruptStreamsFailWithoutAsserting) {
    s_logLines.clear();
    ExeLogSetObserver(CaptureLog);
    Bytes out;
    // First nibble 2.
    Bytes bad = {0x00, 0x00, 0x00, 0x20, 0, 0, 0, 0};
    EXPECT_FALSE(Decompress(bad, 100, &out));
    ASSERT_FALSE(s_logLines.empty());
    EXPECT_EQ(s_logLines.back(), "2:CmpDecompress(): corrupt data");
    // A stream longer than the output it claims.
    EXPECT_FALSE(Decompress(bad, 4, &out));
    // Equal sizes are a plain copy whatever the bytes say.
    ASSERT_TRUE(Decompress(bad, bad.size(), &out));
    EXPECT_EQ(out, bad);

    // A delta decoded against a shorter old source fails the bound check.
    Bytes oldData = RandomBytes(50000, 21);
    Bytes newData = oldData;
    newData[100] ^= 1;
    Bytes delta = Compress(newData, &oldData);
    Bytes shortOld(oldData.begin(), oldData.begin() + 20000);
    EXPECT_FALSE(Decompress(delta, newData.size(), &out, &shortOld));
    EXPECT_FALSE(Decompress(delta, newData.size(), &out, nullptr));

    // Random corruption and truncation: every outcome is a result, never a crash.
    Bytes text = TextLike(20000, 8);
    Bytes good = Compress(text);
    Bytes goodDelta = Compress(newData, &oldData);
    Rand r{1234};
    for (int round = 0; round < 400; ++round) {
        bool useDelta = round & 1;
        Bytes s = useDelta ? goodDelta : good;
        size_t outBytes = useDelta ? newData.size() : text.size();
        int flips = 1 + int(r.Next() % 8);
        for (int k = 0; k < flips; ++k)
            s[r.Next() * 31 % s.size()] ^= uint8_t(1 + r.Next() % 255);
        if (round % 5 == 0)
            s.resize(s.size() * (r.Next() % 100) / 100);
        out.assign(outBytes, 0);
        CmpDecompress(out.data(), uint32_t(outBytes), s.data(), uint32_t(s.size()),
                      useDelta ? oldData.data() : nullptr, useDelta ? uint32_t(oldData.size()) : 0);
    }
    ExeLogSetObserver(nullptr);
}
