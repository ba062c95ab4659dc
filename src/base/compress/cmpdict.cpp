/*
 * Turns a source buffer into blocks of Huffman-coded literals, window matches and, for the delta
 * method, copies from an old source. The main loop searches at each position, delays a match by
 * one byte in case a better one follows, and queues the chosen symbols while counting their
 * frequencies. Once a block is full or rich enough in matches, its code tables are built from
 * those counts and the queue is replayed into the bit stream. Hash chains, the old-source cursor
 * and the copy history carry on across blocks; only the queues and counts start afresh. The length
 * and distance code helpers at the end define the number ranges behind the symbols.
 */
#include "base/compress/cmpdict.h"

#include <algorithm>
#include <cstring>

#include "base/compress/cmphuff.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"

// Code i covers values from its base upward, with the extra bits as offset: a length of minimum +
// 100 takes code 22, base 96, and writes 4 in 4 extra bits. The value 255 has its own code 28
// without extra bits, although code 27 with base 224 and 5 bits could also reach it.
const uint8_t s_cmpLengthBase[29] = {0,  1,  2,  3,  4,  5,  6,   7,   8,   10,  12,  14,  16,  20, 24,
                                     28, 32, 40, 48, 56, 64, 80,  96,  112, 128, 160, 192, 224, 255};
const uint8_t s_cmpLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

namespace {


constexpr int32_t WINDOW_SIZE = 32768;
constexpr int32_t WINDOW_MASK = WINDOW_SIZE - 1;
// Marks an empty chain. Even at position 0 the distance to it is 32769, just beyond the window, so
// the ordinary distance test ends the walk and no separate check for empty is needed.
constexpr int32_t WINDOW_HEAD_INIT = -32769;
constexpr uint32_t OLD_HASH_SIZE = 0x40000;
// The old source is indexed at every OLD_INDEX_STEP-th position: a moved
// stretch is still found within that many bytes of its start, and indexing
// a large old source no longer dominates a delta's time.
constexpr int32_t OLD_INDEX_STEP = 4;
constexpr unsigned WINDOW_MAX_LENGTH = CMP_WINDOW_MIN_LENGTH + 255;
constexpr unsigned DELTA_MAX_LENGTH = CMP_DELTA_MIN_LENGTH + 255;
// Sixteen steps of BLOCK_STEP, the most that the 4-bit count in a block can express.
constexpr unsigned BLOCK_SYMBOLS = 65536;
constexpr unsigned BLOCK_STEP = 4096;
// Match search effort: candidates per search, fewer once a match of
// GOOD_LENGTH is pending, none past a pending LAZY_LENGTH, and a search ends
// at NICE_LENGTH.
constexpr unsigned MAX_CHAIN = 128;
constexpr unsigned GOOD_LENGTH = 8;
constexpr unsigned LAZY_LENGTH = 16;
constexpr unsigned NICE_LENGTH = 128;

// Inverse of s_cmpLengthBase: for each value the highest code whose base does not exceed it.
// Picking the highest is what gives 255 code 28 and not 27.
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

inline uint16_t Load16(const uint8_t *p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}

// Length of the common prefix of a and b from n on, at most limit.
inline unsigned MatchLength(const uint8_t *a, const uint8_t *b, unsigned n, unsigned limit) {
    while (n + 8 <= limit) {
        uint64_t x, y;
        memcpy(&x, a + n, 8);
        memcpy(&y, b + n, 8);
        // On a little-endian machine the lowest set bit of the XOR lies in the first differing
        // byte. If bytes 0 and 1 agree and byte 2 differs, the count of trailing zeros is 16 to
        // 23, and dividing by 8 gives 2.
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
    // The window field is the distance minus one. For the old source the absolute position is kept
    // and not the displacement, because the cursor may still move while the match is pending.
    uint32_t dist = 0;    // window: distance field; old source: position D
};

// Holds the search indexes, the queued symbols of the current block and the cursor state for one
// encoding run. Sources are referenced, not copied, and must outlive the object. Lengths are held
// as int32_t, so both sources have to stay below 2 GiB.
class CDictEncoder {
public:
    CDictEncoder(CmpBitWriter *stream, unsigned method, const uint8_t *src, uint32_t srcBytes, const uint8_t *old,
                 uint32_t oldBytes);
    ~CDictEncoder();
    void Run();

private:
    // Multiplicative hashes: a sum of per-byte values is the same for every
    // order of the bytes, which fills chains with useless candidates.
    uint32_t Hash3(int32_t p) const {
        uint32_t v = uint32_t(m_src[p]) | uint32_t(m_src[p + 1]) << 8 | uint32_t(m_src[p + 2]) << 16;
        // Keeps the top 15 bits of the product, which gives 32768 values, one for each entry of
        // m_heads.
        return (v * 2654435761u) >> (32 - 15);
    }
    static uint32_t Hash6(const uint8_t *b) {
        uint64_t v = 0;
        // Only six bytes are read, so a position exactly CMP_DELTA_MIN_LENGTH before the end can
        // still be hashed. The 18 bits kept match OLD_HASH_SIZE.
        memcpy(&v, b, 6);
        return uint32_t((v * 0x9E3779B97F4A7C15ull) >> (64 - 18));
    }
    // Puts the position at the front of its chain, so walks go from the nearest candidate to the
    // farthest. The last two positions cannot start a 3-byte match and are not indexed, yet
    // m_offset still moves past them so that InsertUpTo makes progress.
    void Insert(int32_t offset) {
        if (offset + 3 <= m_len) {
            uint32_t h = Hash3(offset);
            m_links[offset & WINDOW_MASK] = m_heads[h];
            m_heads[h] = offset;
        }
        m_offset = offset + 1;
    }
    void InsertUpTo(int32_t end) {
        while (m_offset < end)
            Insert(m_offset);
    }
    Match SearchWindow(int32_t p, unsigned chain) const;
    Match SearchOld(int32_t p, unsigned chain) const;
    Match Search(int32_t p, unsigned pendingLength) const;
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
    // Old-source position expected to correspond to the next source byte. Copies are coded as a
    // displacement from it, so an edited file with few shifts gives mostly small values.
    uint32_t m_cursor = 0;
    int32_t m_emitted = 0;  // source bytes coded so far; m_cursor belongs to this position
    // Start of the latest old-source copy, used to decide whether a new copy may move the cursor.
    uint32_t m_prevCopy = 0;
    uint16_t *m_syms;
    uint16_t *m_dists;
    int32_t *m_disps;
    unsigned m_symCount = 0;
    unsigned m_distCount = 0;
    unsigned m_dispCount = 0;
    int m_matches = 0;
    // Value of m_matches at the previous BLOCK_STEP boundary of this block.
    int m_recorded = 0;
    uint32_t m_litLenFreq[CMP_LITLEN_SYMBOLS_DELTA];
    uint32_t m_distWindowFreq[CMP_DIST_SYMBOLS];
    uint32_t m_distDeltaFreq[CMP_DELTA_DIST_SYMBOLS];
};

CDictEncoder::CDictEncoder(CmpBitWriter *stream, unsigned method, const uint8_t *src, uint32_t srcBytes,
                           const uint8_t *old, uint32_t oldBytes)
    : m_stream(stream), m_method(method), m_src(src), m_len(int32_t(srcBytes)), m_old(old),
      m_oldLen(int32_t(oldBytes)) {
    // A small source needs no more links than it has positions, nor more
    // symbols in a block than bytes: most files are far smaller than a window.
    const uint32_t positions = std::max<uint32_t>(srcBytes, 1);
    m_heads = static_cast<int32_t *>(MEMALLOC(sizeof(int32_t) * WINDOW_SIZE));
    m_links = static_cast<int32_t *>(MEMALLOC(sizeof(int32_t) * std::min<uint32_t>(WINDOW_SIZE, positions)));
    for (int32_t i = 0; i < WINDOW_SIZE; ++i)
        m_heads[i] = WINDOW_HEAD_INIT;
    const uint32_t symbols = std::min<uint32_t>(BLOCK_SYMBOLS, positions);
    // One allocation holds three queues, with 2, 2 and 4 bytes for each symbol. The 4-byte queue
    // comes last, at offset 4 * symbols, which keeps it aligned for any count.
    m_syms = static_cast<uint16_t *>(MEMALLOC(symbols * (2 + 2 + 4)));
    m_dists = m_syms + symbols;
    m_disps = reinterpret_cast<int32_t *>(m_dists + symbols);
    memset(m_litLenFreq, 0, sizeof(m_litLenFreq));
    memset(m_distWindowFreq, 0, sizeof(m_distWindowFreq));
    memset(m_distDeltaFreq, 0, sizeof(m_distDeltaFreq));
    if (m_method == CMP_METHOD_DELTA) {
        // Heads and links share one block, with one link for each indexed position, so a link is
        // found at q / OLD_INDEX_STEP. Positions too near the end for a 6-byte hash are left out.
        m_oldHeads = static_cast<int32_t *>(
            MEMALLOC(sizeof(int32_t) * (OLD_HASH_SIZE + oldBytes / OLD_INDEX_STEP + 1)));
        m_oldLinks = m_oldHeads + OLD_HASH_SIZE;
        for (uint32_t i = 0; i < OLD_HASH_SIZE; ++i)
            m_oldHeads[i] = -1;
        for (int32_t q = 0; q + int32_t(CMP_DELTA_MIN_LENGTH) <= m_oldLen; q += OLD_INDEX_STEP) {
            uint32_t h = Hash6(m_old + q);
            m_oldLinks[q / OLD_INDEX_STEP] = m_oldHeads[h];
            m_oldHeads[h] = q;
        }
    }
}

// m_dists, m_disps and m_oldLinks point into blocks owned by m_syms and m_oldHeads, so they must
// not be freed themselves.
CDictEncoder::~CDictEncoder() {
    MemFree(m_heads);
    MemFree(m_links);
    MemFree(m_syms);
    MemFree(m_oldHeads);
}

// Expects every position below p to be inserted and p itself not yet: inserting p first would
// overwrite the link of the candidate exactly 32768 back and offer p as its own match. Only a
// strictly longer match replaces the best, so the nearest of equal ones wins and its distance
// needs no more extra bits.
Match CDictEncoder::SearchWindow(int32_t p, unsigned chain) const {
    Match best;
    if (p + 3 > m_len)
        return best;
    unsigned bestLen = 2;
    const uint8_t *b = m_src + p;
    unsigned limit = unsigned(m_len - p);
    if (limit > WINDOW_MAX_LENGTH)
        limit = WINDOW_MAX_LENGTH;
    // A candidate can only beat bestLen if it matches the two bytes ending
    // at bestLen: one 16-bit compare rejects most of the chain.
    const uint16_t head = Load16(b);
    uint16_t tail = Load16(b + bestLen - 1);
    int32_t cand = m_heads[Hash3(p)];
    for (unsigned count = 0; count < chain; ++count) {
        // Distances up to 32768 pass, which makes the stored field at most 32767. The 64-bit
        // subtraction keeps the empty marker from overflowing when p is near the int32_t limit.
        if (int64_t(p) - cand >= WINDOW_SIZE + 1)
            break;
        const uint8_t *a = m_src + cand;
        if (Load16(a + bestLen - 1) == tail && Load16(a) == head && a[2] == b[2]) {
            // The candidate may overlap the bytes being matched. With a distance of 1, a run of
            // equal bytes matches against itself for its whole length.
            unsigned n = MatchLength(a, b, 3, limit);
            if (n > bestLen) {
                bestLen = n;
                best.length = n;
                best.dist = uint32_t(p - cand - 1);
                // Stopping at the limit also protects the next tail load: bestLen stays below
                // limit, so b[bestLen] is inside the source.
                if (n >= NICE_LENGTH || n >= limit)
                    break;
                tail = Load16(b + bestLen - 1);
            }
        }
        cand = m_links[cand & WINDOW_MASK];
    }
    return best;
}

// Tries the expected position first, then the chain of indexed old positions from highest to
// lowest. Copies may start only below the shorter of the two source lengths, and are clipped to
// the end of both.
Match CDictEncoder::SearchOld(int32_t p, unsigned chain) const {
    Match best;
    if (p + int32_t(CMP_DELTA_MIN_LENGTH) > m_len)
        return best;
    unsigned bestLen = CMP_DELTA_MIN_LENGTH - 1;
    int32_t limitPos = m_len < m_oldLen ? m_len : m_oldLen;
    const uint8_t *b = m_src + p;
    // Unchanged stretches continue where the cursor points for this
    // position: try it before the chain.
    const uint32_t expect = m_cursor + uint32_t(p - m_emitted);
    if (expect < uint32_t(limitPos) && expect + CMP_DELTA_MIN_LENGTH <= uint32_t(m_oldLen)) {
        const uint8_t *a = m_old + expect;
        unsigned limit = DELTA_MAX_LENGTH;
        if (unsigned(m_oldLen) - expect < limit)
            limit = unsigned(m_oldLen) - expect;
        if (unsigned(m_len - p) < limit)
            limit = unsigned(m_len - p);
        unsigned n = MatchLength(a, b, 0, limit);
        if (n > bestLen) {
            bestLen = n;
            best.length = n;
            best.old = true;
            best.dist = expect;
            if (n >= NICE_LENGTH)
                return best;
        }
    }
    int32_t cand = m_oldHeads[Hash6(b)];
    for (unsigned count = 0; cand >= 0 && count < chain; ++count) {
        // No longer match fits in the source. The test also keeps b[bestLen] below in range, as
        // the check on cand does for a[bestLen].
        if (p + int32_t(bestLen) >= m_len)
            break;
        if (cand < limitPos && cand + int32_t(bestLen) < m_oldLen) {
            const uint8_t *a = m_old + cand;
            // The byte at bestLen has to agree for any improvement, so this cheap test comes
            // before the compare of six bytes, which also weeds out hash collisions.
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
                    if (n >= NICE_LENGTH)
                        break;
                }
            }
        }
        cand = m_oldLinks[cand / OLD_INDEX_STEP];
    }
    return best;
}

Match CDictEncoder::Search(int32_t p, unsigned pendingLength) const {
    // A good pending match needs only a quick look for a better one.
    const unsigned chain = pendingLength >= GOOD_LENGTH ? MAX_CHAIN / 4 : MAX_CHAIN;
    if (m_method != CMP_METHOD_DELTA)
        return SearchWindow(p, chain);
    // A long copy from the old source is not worth a window search.
    Match o = SearchOld(p, chain);
    if (o.length >= NICE_LENGTH)
        return o;
    Match w = SearchWindow(p, chain);
    // On equal length the window match is taken.
    return (w.length && w.length >= o.length) ? w : o;
}

void CDictEncoder::EmitLiteral(int32_t p) {
    uint8_t byte = m_src[p];
    m_syms[m_symCount++] = byte;
    ++m_litLenFreq[byte];
    // A literal is treated as replacing one old byte, so the cursor stays aligned after a change
    // in place.
    m_cursor += 1;
    m_emitted += 1;
    Appended(false);
}

void CDictEncoder::EmitMatch(const Match &m) {
    m_emitted += int32_t(m.length);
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
        // Fixed here against the current cursor and queued, since the cursor will have moved on by
        // the time WriteBlock runs.
        int32_t v = int32_t(d - m_cursor);
        m_syms[m_symCount++] = uint16_t(512 + span);
        m_disps[m_dispCount++] = v;
        unsigned litLenCode = CMP_LITLEN_SYMBOLS_WINDOW + s_lengthCodes.code[span];
        ASSERT(litLenCode < CMP_LITLEN_SYMBOLS_DELTA);
        ++m_litLenFreq[litLenCode];
        uint32_t mag = v < 0 ? uint32_t(0) - uint32_t(v) : uint32_t(v);
        // The low bit carries the sign. For v = -5 the magnitude 5 has distance code 4, so the
        // symbol is 9; zero counts as non-positive and becomes symbol 1.
        unsigned distCode = 2 * CmpDistCode(mag) + (v <= 0 ? 1 : 0);
        ASSERT(distCode < CMP_DELTA_DIST_SYMBOLS);
        ++m_distDeltaFreq[distCode];
        const uint32_t bound = DELTA_MAX_LENGTH;
        // The unsigned differences test for a start within 261 bytes of the previous copy, on
        // either side. A lone distant copy only advances the cursor by its length, and a second
        // copy near it makes the cursor follow. With cursor 1000 and previous copy 900, a 50-byte
        // copy from 5000 gives cursor 1050; the next one from 5050 moves it to 5050 plus its
        // length. Displacements can be undone only by applying this same rule.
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
    // Adds the matches of the latest step to the block's total, an estimate of the total after one
    // more such step. With 2000 matches in the first step and 1600 in the second, 7200 - 2000 =
    // 5200 ends the block.
    if (m_symCount == BLOCK_SYMBOLS || 2 * m_matches - m_recorded >= 5120)
        WriteBlock();
    else
        m_recorded = m_matches;
}

// Writes the code tables, then the step count, then the symbols. The frequencies must describe
// exactly the queued symbols, because a symbol counted zero times gets no code.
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
    // Rounded up: 5000 symbols give 1, meaning two steps. Only the final block can hold a partial
    // step, so there the count alone does not tell where the symbols stop.
    unsigned totalCode = (m_symCount + BLOCK_STEP - 1) / BLOCK_STEP - 1;
    ASSERT(totalCode < 0x10);
    CmpBitWrite(m_stream, totalCode, 4);

    // Distances and displacements have queues of their own, read in the order in which the match
    // symbols were queued.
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

// Lazy matching. A pending match always starts at p - 1 and is not yet emitted; the search at p
// decides whether it is kept. Every path leaves the positions below the new p inserted, as
// SearchWindow requires.
void CDictEncoder::Run() {
    int32_t p = 0;
    Match pending;
    while (p < m_len) {
        // A long pending match is taken without looking one byte further.
        Match m = pending.length >= LAZY_LENGTH ? Match() : Search(p, pending.length);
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
            // Position p - 1 was inserted when the match was found, so only the rest of the
            // matched bytes are added, making them available to later searches.
            InsertUpTo(end);
            p = end;
            pending = Match();
        } else {
            // The match at p is longer, so the pending one is dropped and its first byte becomes a
            // literal.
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

// The code is twice the index of the top bit plus the bit below it. For d = 100 the top bit is 6
// and the next bit is 1, giving code 13, which covers 96 to 127 with 5 extra bits. Values below 4
// are their own codes, which also keeps zero away from __builtin_clz.
unsigned CmpDistCode(uint32_t d) {
    if (d < 4)
        return d;
    unsigned h = 31 - unsigned(__builtin_clz(d));
    return 2 * h + ((d >> (h - 1)) & 1);
}

// Smallest value with this code, the inverse of CmpDistCode: code 13 gives 3 << 5 = 96.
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
    // Minimum lengths are sent less one, so the nibbles are 2 and, for delta, 5. An empty source
    // writes nothing after them. The last partly filled word is not flushed here.
    CmpBitWrite(stream, CMP_WINDOW_MIN_LENGTH - 1, 4);
    if (method == CMP_METHOD_DELTA)
        CmpBitWrite(stream, CMP_DELTA_MIN_LENGTH - 1, 4);
    CDictEncoder encoder(stream, method, source, sourceBytes, oldSource, oldSourceBytes);
    encoder.Run();
}
