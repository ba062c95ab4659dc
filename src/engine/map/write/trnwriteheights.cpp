// The height stream writer: the forward block transform, a canonical Huffman
// code per chunk from the frequencies of its detail symbols, escapes for
// details outside −512 … 510.
#include "base/os/exe/errdump/ederror.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/write/trntestbits.h"
#include "engine/map/write/trnwrite.h"
#include "engine/map/terrain/trncodec.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <queue>

namespace {

// Turns terrain heights into the Huffman-coded bit stream of the stripped form.
// TrnTestEncodeHeights rounds the samples, cuts them into 4 × 4 blocks in chunk order and
// transforms each one; TrnTestEncodeBlocks, which also takes ready coefficients, then passes 64
// blocks at a time to EncodeChunk. All chunks append to one bit writer, but each carries its own
// base values, widths and code table and ends on a byte boundary.
constexpr uint32_t BLOCKS_PER_CHUNK = 64;

// Gives 0 for 0, 1 for 1 and 3 for 5; callers raise the 0 to 1 where a field needs at least one
// bit.
uint32_t BitLength(uint32_t v) {
    uint32_t bits = 0;
    for (; v; v >>= 1)
        ++bits;
    return bits;
}

// Huffman code lengths of the symbols with non-zero frequency. Ties are
// broken by insertion order, so the same frequencies give the same code.
std::map<uint32_t, uint32_t> CodeLengths(const std::map<uint32_t, uint32_t> &frequency) {
    std::map<uint32_t, uint32_t> lengths;
    // A lone symbol would be the root of the tree, at depth 0, and get a code of no bits; it is
    // given length 1 instead.
    if (frequency.size() == 1) {
        lengths[frequency.begin()->first] = 1;
        return lengths;
    }
    struct Node {
        uint64_t weight;
        uint32_t order;
        int left, right;  // −1 for a leaf
        uint32_t symbol;
    };
    std::vector<Node> nodes;
    // The queue keeps its greatest element on top, so the comparison is reversed: the lightest
    // node comes out first, and the older of two equal ones. The heap holds indices, which stay
    // valid while the node vector grows.
    auto later = [&nodes](int a, int b) {
        return nodes[a].weight != nodes[b].weight ? nodes[a].weight > nodes[b].weight : nodes[a].order > nodes[b].order;
    };
    std::priority_queue<int, std::vector<int>, decltype(later)> heap(later);
    for (const auto &[symbol, count] : frequency) {
        nodes.push_back({count, uint32_t(nodes.size()), -1, -1, symbol});
        heap.push(int(nodes.size() - 1));
    }
    // Joins the two lightest nodes until the root is left. Frequencies A 5, B 2, C 1 join C and B
    // into 3, then that with A into 8, giving lengths 1, 2 and 2.
    while (heap.size() > 1) {
        const int a = heap.top();
        heap.pop();
        const int b = heap.top();
        heap.pop();
        nodes.push_back({nodes[a].weight + nodes[b].weight, uint32_t(nodes.size()), a, b, 0});
        heap.push(int(nodes.size() - 1));
    }
    std::vector<std::pair<int, uint32_t>> stack{{heap.top(), 0}};
    while (!stack.empty()) {
        const auto [n, depth] = stack.back();
        stack.pop_back();
        if (nodes[n].left < 0) {
            lengths[nodes[n].symbol] = depth;
            continue;
        }
        stack.push_back({nodes[n].left, depth + 1});
        stack.push_back({nodes[n].right, depth + 1});
    }
    return lengths;
}

// Goes over the blocks twice: first for the value ranges and symbol frequencies, from which widths
// and codes follow, then to write the coefficients with them.
void EncodeChunk(const TrnTestBlock *blocks, TrnTestBits *out) {
    // Base values: offset and width from their range.
    int32_t min0 = blocks[0][0], max0 = blocks[0][0];
    int32_t minEscape = 0, maxEscape = 0;
    bool anyEscape = false;
    std::map<uint32_t, uint32_t> frequency;
    for (uint32_t b = 0; b < BLOCKS_PER_CHUNK; ++b) {
        min0 = std::min(min0, blocks[b][0]);
        max0 = std::max(max0, blocks[b][0]);
        for (uint32_t k = 1; k < 16; ++k) {
            const int32_t v = blocks[b][k];
            // Details from −512 to 510 become symbols 0 to 1022; 511 already takes the escape
            // route.
            if (v >= -512 && v <= 510) {
                ++frequency[uint32_t(v + 512)];
                continue;
            }
            ++frequency[TRN_HEIGHT_ESCAPE];
            // The first escape replaces the initial 0, so the range covers escaped values only:
            // 600 and 700 give minimum 600 and range 100, hence 7 bits.
            minEscape = anyEscape ? std::min(minEscape, v) : v;
            maxEscape = anyEscape ? std::max(maxEscape, v) : v;
            anyEscape = true;
        }
    }
    // Widths are stored less one in 4 bits, so they must lie in 1 to 16. A chunk whose base values
    // are all equal still spends one bit a block.
    const uint32_t width0 = std::max(1u, BitLength(uint32_t(max0 - min0)));
    const uint32_t width1 = std::max(1u, BitLength(uint32_t(maxEscape - minEscape)));
    ASSERTMSG(width0 <= 16 && width1 <= 16 && min0 >= INT16_MIN && min0 <= INT16_MAX && minEscape >= INT16_MIN &&
                  minEscape <= INT16_MAX,
              "coefficients out of the stream's range");

    // 960 symbols a chunk: a Huffman code over them is far shorter than 18
    // bits (a leaf at depth 18 needs a total weight of at least 6765).
    const std::map<uint32_t, uint32_t> lengths = CodeLengths(frequency);
    std::vector<std::pair<uint32_t, uint32_t>> canonical;  // {length, symbol}
    for (const auto &[symbol, length] : lengths) {
        ASSERT(length <= TRN_HUFF_MAX_LENGTH);
        canonical.push_back({length, symbol});
    }
    // Order by length, then symbol, fixes the canonical code, so the stream needs only the count
    // of each length and the symbols in this order, not the codes.
    std::sort(canonical.begin(), canonical.end());
    uint32_t counts[TRN_HUFF_MAX_LENGTH + 1] = {};
    for (const auto &entry : canonical)
        ++counts[entry.first];
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> codes;  // symbol → {code, length}
    uint32_t code = 0;
    size_t next = 0;
    // Codes of one length are consecutive, and the next length starts at the following value
    // shifted left. Lengths 1, 2, 2 give 0, then (0 + 1) << 1 = 2, so the codes are 0, 10 and 11.
    for (uint32_t i = 1; i <= TRN_HUFF_MAX_LENGTH; ++i) {
        for (uint32_t k = 0; k < counts[i]; ++k)
            codes[canonical[next++].second] = {code + k, i};
        code = (code + counts[i]) << 1;
    }

    out->Put(uint32_t(min0) & 0xFFFF, 16);
    out->Put(width0 - 1, 4);
    out->Put(uint32_t(minEscape) & 0xFFFF, 16);
    out->Put(width1 - 1, 4);
    out->Align();
    const uint32_t countWidth = std::max(1u, BitLength(*std::max_element(counts, counts + TRN_HUFF_MAX_LENGTH + 1)));
    out->Put(countWidth - 1, 8);
    for (uint32_t i = 1; i <= TRN_HUFF_MAX_LENGTH; ++i)
        out->Put(counts[i], countWidth);
    for (const auto &entry : canonical)
        out->Put(entry.second, TRN_HUFF_SYMBOL_BITS);
    for (uint32_t b = 0; b < BLOCKS_PER_CHUNK; ++b) {
        // The difference from the chunk's minimum is never negative and fits width0 by the way
        // that was derived.
        out->Put(uint32_t(blocks[b][0] - min0), width0);
        for (uint32_t k = 1; k < 16; ++k) {
            const int32_t v = blocks[b][k];
            // Must match the test in the first pass; otherwise a symbol could be missing from the
            // codes or an escape could exceed width1.
            const bool escape = v < -512 || v > 510;
            const auto &[bits, length] = codes.at(escape ? TRN_HEIGHT_ESCAPE : uint32_t(v + 512));
            out->Put(bits, length);
            if (escape)
                out->Put(uint32_t(v - minEscape), width1);
        }
    }
    out->Align();
}

}  // namespace

// Each pass turns four values into their mean, half the difference between the means of the two
// pairs, and half the difference within each pair. The row 16, 32, 48, 64 gives 40, 16, 8, 8.
// Integer division drops remainders, which is why samples must be multiples of 16.
TrnTestBlock TrnTestBlockForward(const int32_t samples[16]) {
    // Undo the row pass, then the column pass.
    int32_t t[16];
    for (uint32_t r = 0; r < 4; ++r) {
        const int32_t *s = samples + 4 * r;
        t[4 * r] = (s[0] + s[1] + s[2] + s[3]) / 4;
        t[4 * r + 1] = (s[2] + s[3] - s[0] - s[1]) / 4;
        t[4 * r + 2] = (s[1] - s[0]) / 2;
        t[4 * r + 3] = (s[3] - s[2]) / 2;
    }
    TrnTestBlock c;
    // The same step down the columns; c[0] ends as the mean of all 16 samples, the base value that
    // EncodeChunk codes apart from the details.
    for (uint32_t k = 0; k < 4; ++k) {
        c[k] = (t[k] + t[4 + k] + t[8 + k] + t[12 + k]) / 4;
        c[4 + k] = (t[8 + k] + t[12 + k] - t[k] - t[4 + k]) / 4;
        c[8 + k] = (t[4 + k] - t[k]) / 2;
        c[12 + k] = (t[12 + k] - t[8 + k]) / 2;
    }
    return c;
}

std::vector<uint8_t> TrnTestEncodeHeights(const uint32_t dims[2], const float *rowHeights) {
    std::vector<TrnTestBlock> blocks;
    blocks.reserve(size_t(dims[0]) * dims[1] / 16);
    for (uint32_t cy = 0; cy < dims[1] / CHUNK_SIZE; ++cy)
        for (uint32_t cx = 0; cx < dims[0] / CHUNK_SIZE; ++cx)
            for (uint32_t by = 0; by < CHUNK_SIZE / 4; ++by)
                for (uint32_t bx = 0; bx < CHUNK_SIZE / 4; ++bx) {
                    int32_t samples[16];
                    for (uint32_t r = 0; r < 4; ++r)
                        for (uint32_t c = 0; c < 4; ++c) {
                            const size_t y = size_t(cy) * CHUNK_SIZE + by * 4 + r;
                            const size_t x = size_t(cx) * CHUNK_SIZE + bx * 4 + c;
                            // Halves round away from zero: 24 becomes 32 and −24 becomes −32,
                            // while 23 becomes 16.
                            samples[4 * r + c] = 16 * int32_t(std::lround(rowHeights[y * dims[0] + x] / 16.0f));
                        }
                    blocks.push_back(TrnTestBlockForward(samples));
                }
    return TrnTestEncodeBlocks(dims, blocks);
}

std::vector<uint8_t> TrnTestEncodeBlocks(const uint32_t dims[2], const std::vector<TrnTestBlock> &blocks) {
    const size_t chunks = size_t(dims[0] / CHUNK_SIZE) * (dims[1] / CHUNK_SIZE);
    ASSERTMSG(dims[0] % CHUNK_SIZE == 0 && dims[1] % CHUNK_SIZE == 0 && blocks.size() == chunks * BLOCKS_PER_CHUNK,
              "blocks do not fill the chunks");
    TrnTestBits out;
    for (size_t i = 0; i < chunks; ++i)
        EncodeChunk(blocks.data() + i * BLOCKS_PER_CHUNK, &out);
    return out.bytes;
}
