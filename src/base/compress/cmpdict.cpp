#include "base/compress/cmpdict.h"

#include <cstring>

#include "base/compress/cmphuff.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"

const uint8_t s_cmpLengthBase[29] = {0,  1,  2,  3,  4,  5,  6,   7,   8,   10,  12,  14,  16,  20, 24,
                                     28, 32, 40, 48, 56, 64, 80,  96,  112, 128, 160, 192, 224, 255};
const uint8_t s_cmpLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

namespace {

// The byte hash's 256-word table; the rolling window hashes are sums of it.
const uint32_t s_hashTable[256] = {
    0x2EB3C21D, 0xA6F1D482, 0xBE24628F, 0x35699E30, 0xC87EE224, 0x04BA0097, 0x791F0EAF, 0xA162D466,
    0x685B376A, 0xF82133BA, 0x4682D46B, 0xCB25C0C5, 0xAC3F9D22, 0xABF17202, 0xEF987728, 0x3E400B83,
    0x63003108, 0xD83F1C93, 0x5058F507, 0x032E9991, 0x3518BC24, 0x1F90D44B, 0x92508DCE, 0x42DAA15C,
    0x5B4105A3, 0x4D5026AD, 0x07F838B0, 0xE8C4D2A2, 0xF9EF4F54, 0x1FC1A85F, 0xB9041A40, 0x446F6969,
    0xACF1EE39, 0x1828CC65, 0xC2F6C59D, 0x2456C3C0, 0x64F70142, 0x9C8ADB42, 0xC76781BF, 0x6AEA07E3,
    0xE98B14BF, 0x7DBCB35E, 0x6CE78C80, 0x1E3F93DE, 0x0954FEB7, 0xB3103AEF, 0x6DAAC1EE, 0x6535E301,
    0x4A221E68, 0x819CDD81, 0x5378CE3B, 0xE7348236, 0x2C3A7BCC, 0x31C50234, 0x745319DA, 0xF0897A0B,
    0x5C182968, 0x48E018F4, 0x593E3BB6, 0xAB588C8D, 0xF1101F1F, 0x1D36E8BC, 0xABC7C7C9, 0xF58AA6C8,
    0xF75B4B98, 0xC447B576, 0x6E5290F2, 0xD344EDF8, 0x5E1BCAF1, 0xEE892405, 0x798F7609, 0x8905CC29,
    0x8977DEDC, 0x007850BC, 0x0AA3114A, 0x2F61C8F2, 0x376DFAA4, 0x0BABFC12, 0x98E64E82, 0xE6743711,
    0xE26B26B6, 0xCBB10C72, 0x87446F8F, 0x96E26C0D, 0xCF140831, 0x81F69B0B, 0x5C9DF30B, 0xB276F929,
    0x2712C5B6, 0x80EA90D6, 0x8EB30322, 0xCF7A705A, 0x57A17E8C, 0x556A2425, 0x15104549, 0x5F3D549F,
    0x5D98FDEE, 0x9D8FA73E, 0x9206C9EF, 0xEDA0541D, 0xA3164F2D, 0x04C83543, 0x9BB27230, 0xEE97F0BA,
    0xB6AEB38C, 0x41FF4DA7, 0x4023EE54, 0xECBB78BC, 0xC2C54733, 0x8850B63F, 0x93BF56EF, 0xC80177D7,
    0xE68B0C13, 0x3C1E9D4C, 0x5CB3EACC, 0xF16F5795, 0xAC2B8A5C, 0x952E466E, 0x3095B0D5, 0xEC9D3A43,
    0x23D8FCF7, 0x10C7A93F, 0x1B479FB5, 0x3664CF8F, 0xA514A56B, 0xE16C4886, 0x63828188, 0xA47F14C1,
    0x391C237C, 0xFB15911F, 0x29825A01, 0xFC66DA40, 0xB2719F4E, 0x7B0D1611, 0x8F1EE7DE, 0xA6A1E77D,
    0xDFC25D30, 0x76377036, 0x8145DB82, 0x2300A4E9, 0xA2417F88, 0x1B8C6AFC, 0x68EBDC8E, 0x48FC0C41,
    0x040C3DCD, 0x17F02C44, 0xCC40B026, 0x5089EE1E, 0x2A594C28, 0x0CC198EC, 0x3F676F3D, 0xCD0AA239,
    0x274A31A4, 0xC6B4D4FA, 0x9480A62F, 0xAF8862EF, 0x627CA44D, 0x572E89D3, 0x4C05136C, 0x60F36E8C,
    0x7DE31FEF, 0x1B97FED3, 0xED99E2BF, 0xA034D418, 0xBBDB3E04, 0x1F198B71, 0xED45E889, 0xF7F1B0DC,
    0x1592B9A5, 0x96D60F96, 0x03D616EE, 0xA5EF679D, 0x831D791D, 0x579D5FD1, 0x4B44DC48, 0x38F7A2F0,
    0x2BF34A28, 0xAF14318C, 0xBD66D20A, 0x9AC72D2A, 0xC41ADB95, 0x860B2205, 0xE0E580E7, 0x3A06669C,
    0x2D1A40A2, 0x577EDF60, 0x1A37693A, 0x3E576C35, 0xE3857565, 0xE46E75EE, 0x94E3625D, 0x7D1B9280,
    0x2A0CCCE1, 0xBAB36163, 0x66E4E087, 0x940129BB, 0x59C197CD, 0xB0634139, 0xBB2964E1, 0x17207138,
    0xD8BD3728, 0xB324876C, 0x7C72FD04, 0xBB5D9D82, 0xD9B40236, 0xC0045BF6, 0xF85100ED, 0x36493582,
    0x8D0DF92A, 0xC3328368, 0xC202E412, 0x7ADE0064, 0xD01529C6, 0x4445B2AD, 0x0F6FC63B, 0xEF976FC5,
    0x709EC6BE, 0x69D31EA1, 0x794BFEB4, 0xB522DB95, 0x700DE6DF, 0x49098B71, 0x38B7FA82, 0x11EDDC04,
    0x5BB21D9F, 0xB14BC6D4, 0x3009D754, 0x451F5F3D, 0xFAA58575, 0xFB190B0D, 0x999DF79F, 0x6798A7AA,
    0x0BC434FF, 0x429E6C15, 0xA1EA2298, 0x55A57B81, 0xD7D74B8D, 0x8FECB38B, 0x658AD588, 0xF0190227,
    0xBE5D2B36, 0x62C59613, 0xC9FEDD64, 0xADD07A1E, 0x757A7679, 0xD78B6DCC, 0x56F88B2C, 0x4CC020BB,
    0xA88B51FE, 0xF47F7691, 0x48587EDD, 0x3FCEC5DB, 0xA7E127AC, 0x561F6161, 0x37AB9607, 0xFE23282B,
};

constexpr int32_t WINDOW_SIZE = 32768;
constexpr int32_t WINDOW_MASK = WINDOW_SIZE - 1;
constexpr int32_t WINDOW_HEAD_INIT = -32769;
constexpr uint32_t OLD_HASH_SIZE = 0x40000;
constexpr unsigned WINDOW_MAX_LENGTH = CMP_WINDOW_MIN_LENGTH + 255;
constexpr unsigned DELTA_MAX_LENGTH = CMP_DELTA_MIN_LENGTH + 255;
constexpr unsigned BLOCK_SYMBOLS = 65536;
constexpr unsigned BLOCK_STEP = 4096;

struct LengthCodeTable {
    uint8_t code[256];
    LengthCodeTable() {
        unsigned c = 0;
        for (unsigned v = 0; v < 256; ++v) {
            while (c + 1 < 29 && s_cmpLengthBase[c + 1] <= v)
                ++c;
            code[v] = uint8_t(c);
        }
    }
};
const LengthCodeTable s_lengthCodes;

// Length of the common prefix of a and b from n on, at most limit.
inline unsigned MatchLength(const uint8_t *a, const uint8_t *b, unsigned n, unsigned limit) {
    while (n + 8 <= limit) {
        uint64_t x, y;
        memcpy(&x, a + n, 8);
        memcpy(&y, b + n, 8);
        if (x != y)
            return n + unsigned(__builtin_ctzll(x ^ y)) / 8;
        n += 8;
    }
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

struct Match {
    unsigned length = 0;  // 0: none
    bool old = false;
    uint32_t dist = 0;    // window: distance field; old source: position D
};

class CDictEncoder {
public:
    CDictEncoder(CmpBitWriter *stream, unsigned method, const uint8_t *src, uint32_t srcBytes, const uint8_t *old,
                 uint32_t oldBytes);
    ~CDictEncoder();
    void Run();

private:
    uint32_t Hash3(int32_t p) const {
        return (s_hashTable[m_src[p]] + s_hashTable[m_src[p + 1]] + s_hashTable[m_src[p + 2]]) & WINDOW_MASK;
    }
    static uint32_t Hash6(const uint8_t *b) {
        uint32_t h = 0;
        for (int i = 0; i < 6; ++i)
            h += s_hashTable[b[i]];
        return h & (OLD_HASH_SIZE - 1);
    }
    void Insert(int32_t offset);
    void InsertUpTo(int32_t end) {
        while (m_offset < end)
            Insert(m_offset);
    }
    Match SearchWindow(int32_t p) const;
    Match SearchOld(int32_t p) const;
    Match Search(int32_t p) const;
    void EmitLiteral(int32_t p);
    void EmitMatch(const Match &m);
    void Appended(bool match);
    void WriteBlock();

    CmpBitWriter *m_stream;
    unsigned m_method;
    const uint8_t *m_src;
    int32_t m_len;
    const uint8_t *m_old;
    int32_t m_oldLen;
    int32_t *m_heads;
    int32_t *m_links;
    int32_t m_offset = 0;
    int32_t *m_oldHeads = nullptr;
    int32_t *m_oldLinks = nullptr;
    uint32_t m_cursor = 0;
    uint32_t m_prevCopy = 0;
    uint16_t *m_syms;
    uint16_t *m_dists;
    int32_t *m_disps;
    unsigned m_symCount = 0;
    unsigned m_distCount = 0;
    unsigned m_dispCount = 0;
    int m_matches = 0;
    int m_recorded = 0;
    uint32_t m_litLenFreq[CMP_LITLEN_SYMBOLS_DELTA];
    uint32_t m_distWindowFreq[CMP_DIST_SYMBOLS];
    uint32_t m_distDeltaFreq[CMP_DELTA_DIST_SYMBOLS];
};

CDictEncoder::CDictEncoder(CmpBitWriter *stream, unsigned method, const uint8_t *src, uint32_t srcBytes,
                           const uint8_t *old, uint32_t oldBytes)
    : m_stream(stream), m_method(method), m_src(src), m_len(int32_t(srcBytes)), m_old(old),
      m_oldLen(int32_t(oldBytes)) {
    m_heads = static_cast<int32_t *>(MEMALLOC(sizeof(int32_t) * WINDOW_SIZE * 2));
    m_links = m_heads + WINDOW_SIZE;
    for (int32_t i = 0; i < WINDOW_SIZE; ++i)
        m_heads[i] = WINDOW_HEAD_INIT;
    m_syms = static_cast<uint16_t *>(MEMALLOC(BLOCK_SYMBOLS * (2 + 2 + 4)));
    m_dists = m_syms + BLOCK_SYMBOLS;
    m_disps = reinterpret_cast<int32_t *>(m_dists + BLOCK_SYMBOLS);
    memset(m_litLenFreq, 0, sizeof(m_litLenFreq));
    memset(m_distWindowFreq, 0, sizeof(m_distWindowFreq));
    memset(m_distDeltaFreq, 0, sizeof(m_distDeltaFreq));
    if (m_method == CMP_METHOD_DELTA) {
        m_oldHeads = static_cast<int32_t *>(MEMALLOC(sizeof(int32_t) * (OLD_HASH_SIZE + oldBytes)));
        m_oldLinks = m_oldHeads + OLD_HASH_SIZE;
        for (uint32_t i = 0; i < OLD_HASH_SIZE; ++i)
            m_oldHeads[i] = -1;
        for (int32_t q = 0; q + int32_t(CMP_DELTA_MIN_LENGTH) <= m_oldLen; ++q) {
            uint32_t h = Hash6(m_old + q);
            m_oldLinks[q] = m_oldHeads[h];
            m_oldHeads[h] = q;
        }
    }
}

CDictEncoder::~CDictEncoder() {
    MemFree(m_heads);
    MemFree(m_syms);
    MemFree(m_oldHeads);
}

void CDictEncoder::Insert(int32_t offset) {
    ASSERT(offset == m_offset);
    if (offset + 3 <= m_len) {
        uint32_t h = Hash3(offset);
        m_links[offset & WINDOW_MASK] = m_heads[h];
        m_heads[h] = offset;
    }
    ++m_offset;
}

Match CDictEncoder::SearchWindow(int32_t p) const {
    Match best;
    if (p + 3 > m_len)
        return best;
    unsigned bestLen = 2;
    int32_t cand = m_heads[Hash3(p)];
    for (unsigned count = 0;; ++count) {
        if (int64_t(p) - cand >= WINDOW_SIZE + 1)
            break;
        if (p + int32_t(bestLen) >= m_len)
            break;
        const uint8_t *a = m_src + cand;
        const uint8_t *b = m_src + p;
        if (a[bestLen] == b[bestLen] && a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) {
            unsigned limit = unsigned(m_len - p);
            if (limit > WINDOW_MAX_LENGTH)
                limit = WINDOW_MAX_LENGTH;
            unsigned n = MatchLength(a, b, 3, limit);
            if (n > bestLen) {
                bestLen = n;
                best.length = n;
                best.dist = uint32_t(p - cand - 1);
                if (n == WINDOW_MAX_LENGTH)
                    break;
            }
        }
        if ((count & 63) == 63 && (bestLen > 9 || count >= 255))
            break;
        cand = m_links[cand & WINDOW_MASK];
    }
    return best;
}

Match CDictEncoder::SearchOld(int32_t p) const {
    Match best;
    if (p + int32_t(CMP_DELTA_MIN_LENGTH) > m_len)
        return best;
    unsigned bestLen = CMP_DELTA_MIN_LENGTH - 1;
    int32_t limitPos = m_len < m_oldLen ? m_len : m_oldLen;
    const uint8_t *b = m_src + p;
    int32_t cand = m_oldHeads[Hash6(b)];
    for (unsigned count = 0; cand >= 0; ++count) {
        if (p + int32_t(bestLen) >= m_len)
            break;
        if (cand < limitPos && cand + int32_t(bestLen) < m_oldLen) {
            const uint8_t *a = m_old + cand;
            if (a[bestLen] == b[bestLen] && !memcmp(a, b, CMP_DELTA_MIN_LENGTH)) {
                unsigned limit = DELTA_MAX_LENGTH;
                if (unsigned(m_oldLen - cand) < limit)
                    limit = unsigned(m_oldLen - cand);
                if (unsigned(m_len - p) < limit)
                    limit = unsigned(m_len - p);
                unsigned n = MatchLength(a, b, CMP_DELTA_MIN_LENGTH, limit);
                if (n > bestLen) {
                    bestLen = n;
                    best.length = n;
                    best.old = true;
                    best.dist = uint32_t(cand);
                    if (n == DELTA_MAX_LENGTH)
                        break;
                }
            }
        }
        if ((count & 63) == 63 && (bestLen > 12 || count >= 255))
            break;
        cand = m_oldLinks[cand];
    }
    return best;
}

Match CDictEncoder::Search(int32_t p) const {
    Match w = SearchWindow(p);
    if (m_method != CMP_METHOD_DELTA)
        return w;
    Match o = SearchOld(p);
    return (w.length && w.length >= o.length) ? w : o;
}

void CDictEncoder::EmitLiteral(int32_t p) {
    uint8_t byte = m_src[p];
    m_syms[m_symCount++] = byte;
    ++m_litLenFreq[byte];
    m_cursor += 1;
    Appended(false);
}

void CDictEncoder::EmitMatch(const Match &m) {
    if (!m.old) {
        ASSERT(m.length >= CMP_WINDOW_MIN_LENGTH && m.length <= WINDOW_MAX_LENGTH);
        unsigned span = m.length - CMP_WINDOW_MIN_LENGTH;
        m_syms[m_symCount++] = uint16_t(256 + span);
        m_dists[m_distCount++] = uint16_t(m.dist);
        unsigned litLenCode = 256 + s_lengthCodes.code[span];
        ASSERT(litLenCode < CMP_LITLEN_SYMBOLS_WINDOW);
        ++m_litLenFreq[litLenCode];
        unsigned distCode = CmpDistCode(m.dist);
        ASSERT(distCode < CMP_DIST_SYMBOLS);
        ++m_distWindowFreq[distCode];
        m_cursor += m.length;
    } else {
        ASSERT(m.length >= CMP_DELTA_MIN_LENGTH && m.length <= DELTA_MAX_LENGTH);
        unsigned span = m.length - CMP_DELTA_MIN_LENGTH;
        uint32_t d = m.dist;
        int32_t v = int32_t(d - m_cursor);
        m_syms[m_symCount++] = uint16_t(512 + span);
        m_disps[m_dispCount++] = v;
        unsigned litLenCode = CMP_LITLEN_SYMBOLS_WINDOW + s_lengthCodes.code[span];
        ASSERT(litLenCode < CMP_LITLEN_SYMBOLS_DELTA);
        ++m_litLenFreq[litLenCode];
        uint32_t mag = v < 0 ? uint32_t(0) - uint32_t(v) : uint32_t(v);
        unsigned distCode = 2 * CmpDistCode(mag) + (v <= 0 ? 1 : 0);
        ASSERT(distCode < CMP_DELTA_DIST_SYMBOLS);
        ++m_distDeltaFreq[distCode];
        const uint32_t bound = DELTA_MAX_LENGTH;
        if (d - m_prevCopy <= bound || m_prevCopy - d <= bound)
            m_cursor = d + m.length;
        else
            m_cursor += m.length;
        m_prevCopy = d;
    }
    Appended(true);
}

void CDictEncoder::Appended(bool match) {
    if (match)
        ++m_matches;
    if (m_symCount % BLOCK_STEP)
        return;
    if (m_symCount == BLOCK_SYMBOLS || 2 * m_matches - m_recorded >= 5120)
        WriteBlock();
    else
        m_recorded = m_matches;
}

void CDictEncoder::WriteBlock() {
    if (!m_symCount)
        return;
    const bool delta = m_method == CMP_METHOD_DELTA;
    HuffCode litCodes[CMP_LITLEN_SYMBOLS_DELTA];
    HuffCode distCodes[CMP_DIST_SYMBOLS];
    HuffCode deltaCodes[CMP_DELTA_DIST_SYMBOLS];
    HuffBuild(m_litLenFreq, delta ? CMP_LITLEN_SYMBOLS_DELTA : CMP_LITLEN_SYMBOLS_WINDOW, m_stream, litCodes);
    HuffBuild(m_distWindowFreq, CMP_DIST_SYMBOLS, m_stream, distCodes);
    if (delta)
        HuffBuild(m_distDeltaFreq, CMP_DELTA_DIST_SYMBOLS, m_stream, deltaCodes);
    unsigned totalCode = (m_symCount + BLOCK_STEP - 1) / BLOCK_STEP - 1;
    ASSERT(totalCode < 0x10);
    CmpBitWrite(m_stream, totalCode, 4);

    unsigned di = 0, vi = 0;
    for (unsigned i = 0; i < m_symCount; ++i) {
        unsigned s = m_syms[i];
        if (s < 256) {
            HuffWriteSymbol(litCodes, s, m_stream);
        } else if (s < 512) {
            unsigned span = s - 256;
            unsigned code = s_lengthCodes.code[span];
            HuffWriteSymbol(litCodes, 256 + code, m_stream);
            CmpBitWrite(m_stream, span - s_cmpLengthBase[code], s_cmpLengthExtra[code]);
            uint32_t d = m_dists[di++];
            unsigned dc = CmpDistCode(d);
            HuffWriteSymbol(distCodes, dc, m_stream);
            CmpBitWrite(m_stream, d - CmpDistBase(dc), CmpDistExtra(dc));
        } else {
            unsigned span = s - 512;
            unsigned code = s_lengthCodes.code[span];
            HuffWriteSymbol(litCodes, CMP_LITLEN_SYMBOLS_WINDOW + code, m_stream);
            CmpBitWrite(m_stream, span - s_cmpLengthBase[code], s_cmpLengthExtra[code]);
            int32_t v = m_disps[vi++];
            uint32_t mag = v < 0 ? uint32_t(0) - uint32_t(v) : uint32_t(v);
            unsigned wc = CmpDistCode(mag);
            HuffWriteSymbol(deltaCodes, 2 * wc + (v <= 0 ? 1 : 0), m_stream);
            CmpBitWrite(m_stream, mag - CmpDistBase(wc), CmpDistExtra(wc));
        }
    }
    m_symCount = m_distCount = m_dispCount = 0;
    m_matches = m_recorded = 0;
    memset(m_litLenFreq, 0, sizeof(m_litLenFreq));
    memset(m_distWindowFreq, 0, sizeof(m_distWindowFreq));
    memset(m_distDeltaFreq, 0, sizeof(m_distDeltaFreq));
}

void CDictEncoder::Run() {
    int32_t p = 0;
    Match pending;
    while (p < m_len) {
        Match m = Search(p);
        if (!pending.length) {
            if (m.length)
                pending = m;
            else
                EmitLiteral(p);
            Insert(p);
            ++p;
        } else if (pending.length >= m.length) {
            EmitMatch(pending);
            int32_t end = p - 1 + int32_t(pending.length);
            InsertUpTo(end);
            p = end;
            pending = Match();
        } else {
            EmitLiteral(p - 1);
            pending = m;
            Insert(p);
            ++p;
        }
    }
    if (pending.length)
        EmitMatch(pending);
    WriteBlock();
}

}  // namespace

unsigned CmpLengthCode(unsigned lengthMinusMin) {
    ASSERT(lengthMinusMin < 256);
    return s_lengthCodes.code[lengthMinusMin];
}

unsigned CmpDistCode(uint32_t d) {
    if (d < 4)
        return d;
    unsigned h = 31 - unsigned(__builtin_clz(d));
    return 2 * h + ((d >> (h - 1)) & 1);
}

uint32_t CmpDistBase(unsigned code) {
    if (code < 4)
        return code;
    return uint32_t(2 + (code & 1)) << (code / 2 - 1);
}

unsigned CmpDistExtra(unsigned code) {
    return code < 4 ? 0 : code / 2 - 1;
}

void CmpDictEncode(CmpBitWriter *stream, unsigned method, const uint8_t *source, uint32_t sourceBytes,
                   const uint8_t *oldSource, uint32_t oldSourceBytes) {
    CmpBitWrite(stream, CMP_WINDOW_MIN_LENGTH - 1, 4);
    if (method == CMP_METHOD_DELTA)
        CmpBitWrite(stream, CMP_DELTA_MIN_LENGTH - 1, 4);
    CDictEncoder encoder(stream, method, source, sourceBytes, oldSource, oldSourceBytes);
    encoder.Run();
}
