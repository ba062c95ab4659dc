/*
 * Turns the height stream into float samples, one 32 by 32 chunk at a time. TrnHeightDecode grows
 * the output, then has DecodeChunk fill a local buffer for each chunk in stream order, with one
 * reader running through them all. Within a chunk a header and a code description come first, then
 * 64 blocks of 16 coefficients, which TrnHeightBlockInverse turns into samples. A failing chunk
 * takes the output back to its old length and leaves the caller's cursor alone.
 */
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trncodecinl.h"

#include <cstring>

namespace {

constexpr uint32_t CHUNK_SAMPLES = CHUNK_SIZE * CHUNK_SIZE;
constexpr uint32_t BLOCKS_PER_SIDE = CHUNK_SIZE / 4;
constexpr uint32_t LENGTH_FIELD_BITS = 8;

// The decoder type keeps a pointer to lengths, so both live side by side for the whole decode;
// each chunk fills them anew.
struct ChunkState {
    TrnHuffmanLengths lengths;
    TrnHuffmanDecoder decoder;
};

int32_t SignExtend16(uint32_t v) {
    return int32_t(int16_t(uint16_t(v)));
}

// Decodes one chunk into 32 rows of 32 samples; null on success, else why
// it failed.
const char *DecodeChunk(TrnBitReader *r, ChunkState *state, float *samples) {
    const int32_t base0 = SignExtend16(TrnBitReaderRead(r, 16));
    // The field holds the width less one: 0 to 15 stands for 1 to 16 bits.
    const uint32_t width0 = TrnBitReaderRead(r, 4) + 1;
    const int32_t base1 = SignExtend16(TrnBitReaderRead(r, 16));
    const uint32_t width1 = TrnBitReaderRead(r, 4) + 1;
    TrnBitReaderAlignToByte(r);

    TrnHuffmanLengthsInit(&state->lengths, TRN_HUFF_MAX_SYMBOLS, TRN_HUFF_MAX_LENGTH);
    if (!TrnHuffmanLengthsRead(&state->lengths, r, LENGTH_FIELD_BITS))
        return "damaged code description";
    if (!TrnHuffmanDecoderBuild(&state->decoder, &state->lengths))
        return "over-subscribed codes";

    for (uint32_t blockRow = 0; blockRow < BLOCKS_PER_SIDE; ++blockRow) {
        for (uint32_t block = 0; block < BLOCKS_PER_SIDE; ++block) {
            int32_t c[16];
            for (uint32_t k = 0; k < 16; ++k) {
                if (!TrnBitReaderBitsLeft(r))
                    return "out of data";
                if (k == 0) {
                    c[0] = int32_t(TrnBitReaderReadInline(r, width0)) + base0;
                    continue;
                }
                uint32_t symbol = 0;
                if (!TrnHuffmanDecodeInline(&state->decoder, r, &symbol))
                    return "bits that match no code";
                // Symbols 0 to 1022 are the details -512 to 510, so 512 is 0; 1023 says that
                // width1 raw bits follow, counted up from base1.
                c[k] = symbol == TRN_HEIGHT_ESCAPE ? int32_t(TrnBitReaderReadInline(r, width1)) + base1
                                                   : int32_t(symbol) - 512;
            }
            int32_t s[16];
            TrnHeightBlockInverse(c, s);
            // Block 2 of block row 1 starts at 1 * 4 * 32 + 2 * 4 = 136, which is row 4, column 8.
            float *at = samples + blockRow * 4 * CHUNK_SIZE + block * 4;
            for (uint32_t row = 0; row < 4; ++row)
                for (uint32_t col = 0; col < 4; ++col)
                    at[row * CHUNK_SIZE + col] = float(s[row * 4 + col]);
        }
    }
    TrnBitReaderAlignToByte(r);
    return nullptr;
}

}  // namespace

void TrnHeightBlockInverse(const int32_t c[16], int32_t samples[16]) {
    int32_t t[16];
    // Columns first, then rows: a = 100, b = 10, cc = 4, d = 6 give 86, 94, 104, 116. The results
    // go through t, so samples may be the same array as c.
    for (uint32_t k = 0; k < 4; ++k) {
        const int32_t a = c[k], b = c[4 + k], cc = c[8 + k], d = c[12 + k];
        t[k] = a - b - cc;
        t[4 + k] = a - b + cc;
        t[8 + k] = a + b - d;
        t[12 + k] = a + b + d;
    }
    for (uint32_t r = 0; r < 4; ++r) {
        const int32_t a = t[4 * r], b = t[4 * r + 1], cc = t[4 * r + 2], d = t[4 * r + 3];
        samples[4 * r] = a - b - cc;
        samples[4 * r + 1] = a - b + cc;
        samples[4 * r + 2] = a + b - d;
        samples[4 * r + 3] = a + b + d;
    }
}

bool TrnHeightDecode(const uint32_t dims[2], const uint8_t **cursor, const uint8_t *end, TArray<uint8_t> *out) {
    ASSERTMSG(dims[0] % CHUNK_SIZE == 0, "dims.x % CHUNK_SIZE == 0");
    ASSERTMSG(dims[1] % CHUNK_SIZE == 0, "dims.y % CHUNK_SIZE == 0");
    const uint64_t chunks = uint64_t(dims[0] / CHUNK_SIZE) * (dims[1] / CHUNK_SIZE);
    const uint64_t bytes = chunks * CHUNK_SAMPLES * sizeof(float);
    const uint32_t before = out->Count();
    if (bytes > UINT32_MAX - before) {
        LogMsgA(2, "Terrain heights: %u x %u samples are too many", dims[0], dims[1]);
        return false;
    }
    TrnBitReader reader;
    TrnBitReaderInit(&reader, *cursor, uint32_t(end > *cursor ? end - *cursor : 0));
    out->Resize(before + uint32_t(bytes), before + uint32_t(bytes));
    ChunkState state;
    float samples[CHUNK_SAMPLES];
    for (uint64_t i = 0; i < chunks; ++i) {
        if (const char *why = DecodeChunk(&reader, &state, samples)) {
            LogMsgA(2, "Terrain heights: chunk %u of %u: %s", uint32_t(i), uint32_t(chunks), why);
            out->Reduce(before);
            return false;
        }
        // Copied as bytes, since `before` need not be a multiple of 4 and floats written in place
        // could be misaligned.
        memcpy(out->Ptr() + before + i * sizeof(samples), samples, sizeof(samples));
    }
    TrnBitReaderAlignToByte(&reader);
    *cursor += TrnBitReaderBytesConsumed(&reader);
    return true;
}
