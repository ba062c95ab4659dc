#include "base/compress/cmpapi.h"

#include <cstring>

#include "base/compress/cmpbits.h"
#include "base/compress/cmpdict.h"
#include "base/compress/cmphuff.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/exe/exelog.h"

using unsigned_ptr = uintptr_t;

void CmpCompress(void *outputData, uint32_t *outputBytes, const void *sourceData, uint32_t sourceBytes,
                 const void *oldSourceData, uint32_t oldSourceBytes, uint32_t flags) {
    ASSERT(!flags);
    ASSERT(outputBytes);
    ASSERT(sourceData || !sourceBytes);
    ASSERT(((unsigned_ptr)outputData + sourceBytes <= (unsigned_ptr)sourceData) ||
           ((unsigned_ptr)sourceData + sourceBytes <= (unsigned_ptr)outputData));
    if (oldSourceData) {
        ASSERT(((unsigned_ptr)outputData + sourceBytes <= (unsigned_ptr)oldSourceData) ||
               ((unsigned_ptr)oldSourceData + oldSourceBytes <= (unsigned_ptr)outputData));
    }
    unsigned method = CMP_METHOD_WINDOW;
    if (oldSourceData && uint64_t(2) * oldSourceBytes >= sourceBytes &&
        uint64_t(2) * sourceBytes >= oldSourceBytes) {
        method = CMP_METHOD_DELTA;
        ASSERT(oldSourceData);
        ASSERT(oldSourceBytes);
    }

    uint32_t size = sourceBytes;
    if (sourceBytes >= 8) {
        CmpBitWriter writer;
        CmpBitWriterInit(&writer, outputData, sourceBytes & ~3u);
        CmpBitWrite(&writer, method, 4);
        CmpDictEncode(&writer, method, static_cast<const uint8_t *>(sourceData), sourceBytes,
                      static_cast<const uint8_t *>(oldSourceData), oldSourceBytes);
        CmpBitWriterFlush(&writer);
        uint64_t streamBytes = uint64_t(writer.wordCount) * 4;
        if (streamBytes + 4 <= sourceBytes)
            size = uint32_t(streamBytes);
    }
    // A stream that is not at least 4 bytes smaller is replaced by the data.
    if (size == sourceBytes && sourceBytes)
        memcpy(outputData, sourceData, sourceBytes);
    *outputBytes = size;
    ASSERT(*outputBytes <= sourceBytes);
}

namespace {

// Scratch of one decode: the stream with each 32-bit word turned into
// big-endian byte order (so bits are read in stream order with one 64-bit
// load), the transmitted tables and their one-level lookup tables.
struct DecodeScratch {
    HuffDecodeTable litLen;
    HuffDecodeTable dist;
    HuffDecodeTable delta;
    uint32_t litLenFast[1u << HUFF_FAST_BITS];
    uint32_t distFast[1u << HUFF_FAST_BITS];
    uint32_t deltaFast[1u << HUFF_FAST_BITS];
    // Followed by the converted stream: words * 4 bytes, then STREAM_PAD zero bytes.
};

constexpr size_t STREAM_PAD = 16;

// Distance codes 0..61 as tables (the decoder's inner loop).
struct DistTables {
    uint32_t base[62];
    uint8_t extra[62];
    constexpr DistTables() : base(), extra() {
        for (unsigned code = 0; code < 62; ++code) {
            base[code] = code < 4 ? code : uint32_t(2 + (code & 1)) << (code / 2 - 1);
            extra[code] = uint8_t(code < 4 ? 0 : code / 2 - 1);
        }
    }
};
constexpr DistTables s_dist;

inline uint64_t LoadBe64(const uint8_t *p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

// Copies a window match of `length` bytes from `dist` bytes back. With room
// for 8 bytes past the match and a distance of at least 8, 8-byte chunks
// never read a byte that the same copy has yet to write.
inline void CopyMatch(uint8_t *dst, uint32_t dist, uint32_t length, uint32_t room) {
    const uint8_t *src = dst - dist;
    if (dist >= 8 && room >= length + 8) {
        uint8_t *end = dst + length;
        do {
            uint64_t v;
            memcpy(&v, src, 8);
            memcpy(dst, &v, 8);
            src += 8;
            dst += 8;
        } while (dst < end);
    } else if (dist == 1) {
        memset(dst, *src, length);
    } else {
        for (uint32_t k = 0; k < length; ++k)
            dst[k] = src[k];
    }
}

// The whole decode in one function so the bit state stays in registers.
bool DecodeStream(DecodeScratch *sc, const void *compressedData, uint32_t compressedBytes, uint8_t *out,
                  uint32_t outBytes, const uint8_t *old, uint32_t oldBytes) {
    const uint32_t words = compressedBytes / 4;
    const uint8_t *raw = static_cast<const uint8_t *>(compressedData);
    uint8_t *buf = reinterpret_cast<uint8_t *>(sc + 1);
    for (uint32_t k = 0; k < words; ++k) {
        uint32_t w;
        memcpy(&w, raw + 4 * size_t(k), 4);
        w = __builtin_bswap32(w);
        memcpy(buf + 4 * size_t(k), &w, 4);
    }
    const uint8_t *dataEnd = buf + 4 * size_t(words);
    memset(buf + 4 * size_t(words), 0, STREAM_PAD);
    const uint8_t *padEnd = dataEnd + STREAM_PAD;

    // Valid bits sit at the top of bitbuf; after a refill there are at
    // least 56. Bits below the count are the stream's own next bits or zero,
    // so the next refill may OR the same bytes in again. Past the end of the
    // data the stream reads as zero bits.
    const uint8_t *in = buf;
    uint64_t bitbuf = 0;
    unsigned bitsleft = 0;
    auto refill = [&]() {
        if (in + 8 <= padEnd) {
            bitbuf |= LoadBe64(in) >> bitsleft;
            in += (63 - bitsleft) >> 3;
        }
        bitsleft |= 56;
    };
    auto bits = [&](unsigned n) -> uint32_t {
        uint32_t v = n ? uint32_t(bitbuf >> (64 - n)) : 0;
        bitbuf <<= n;
        bitsleft -= n;
        return v;
    };
    auto position = [&]() { return uint64_t(in - buf) * 8 - bitsleft; };
    auto seek = [&](uint64_t pos) {
        uint64_t byte = pos / 8;
        bitbuf = 0;
        bitsleft = 0;
        if (byte >= uint64_t(dataEnd - buf)) {
            in = dataEnd;
            refill();
            return;
        }
        in = buf + byte;
        refill();
        bits(unsigned(pos % 8));
    };
    auto decode = [&](const uint32_t *fast, const HuffDecodeTable *table, unsigned *symbol) -> bool {
        uint32_t e = fast[bitbuf >> (64 - HUFF_FAST_BITS)];
        if (e != HUFF_FAST_SLOW) [[likely]] {
            *symbol = e >> 16;
            bits(e & 0xFF);
            return true;
        }
        unsigned n;
        if (!HuffDecodeWord(table, uint32_t(bitbuf >> 32), symbol, &n))
            return false;
        bits(n);
        return true;
    };

    refill();
    const unsigned method = bits(4);
    if (method != CMP_METHOD_WINDOW && method != CMP_METHOD_DELTA)
        return false;
    const bool isDelta = method == CMP_METHOD_DELTA;
    const unsigned windowMin = bits(4) + 1;
    const unsigned deltaMin = isDelta ? bits(4) + 1 : 0;
    uint32_t written = 0, cursor = 0, prevCopy = 0;

    while (written < outBytes) {
        // Block header: the tables through the plain reader.
        CmpBitReader header;
        header.data = raw;
        header.words = words;
        CmpBitReaderSeek(&header, position());
        HuffReadTable(&header, isDelta ? CMP_LITLEN_SYMBOLS_DELTA : CMP_LITLEN_SYMBOLS_WINDOW, &sc->litLen);
        HuffReadTable(&header, CMP_DIST_SYMBOLS, &sc->dist);
        if (isDelta)
            HuffReadTable(&header, CMP_DELTA_DIST_SYMBOLS, &sc->delta);
        if (!sc->litLen.valid || !sc->dist.valid || (isDelta && !sc->delta.valid))
            return false;
        seek(CmpBitReaderPosition(&header));
        HuffBuildFastTable(&sc->litLen, sc->litLenFast);
        HuffBuildFastTable(&sc->dist, sc->distFast);
        if (isDelta)
            HuffBuildFastTable(&sc->delta, sc->deltaFast);

        const uint32_t symbols = (bits(4) + 1) * 4096;
        for (uint32_t i = 0; i < symbols && written < outBytes; ++i) {
            refill();
            unsigned sym;
            if (!decode(sc->litLenFast, &sc->litLen, &sym))
                return false;
            if (sym < 256) {
                out[written++] = uint8_t(sym);
                cursor += 1;
                // A second literal from the same refill: at least 25 bits
                // remain, and a table entry takes at most HUFF_FAST_BITS.
                if (i + 1 < symbols && written < outBytes) {
                    const uint32_t e = sc->litLenFast[bitbuf >> (64 - HUFF_FAST_BITS)];
                    if (e != HUFF_FAST_SLOW && (e >> 16) < 256) {
                        bits(e & 0xFF);
                        out[written++] = uint8_t(e >> 16);
                        cursor += 1;
                        ++i;
                    }
                }
                continue;
            }
            // Length: a code (at most 31 bits) then at most 5 extra bits fit
            // in what the refill left.
            unsigned code;
            unsigned minLength;
            if (sym < CMP_LITLEN_SYMBOLS_WINDOW) {
                code = sym - 256;
                minLength = windowMin;
            } else if (isDelta && sym < CMP_LITLEN_SYMBOLS_DELTA) {
                code = sym - CMP_LITLEN_SYMBOLS_WINDOW;
                minLength = deltaMin;
            } else {
                return false;
            }
            const uint32_t length = minLength + s_cmpLengthBase[code] + bits(s_cmpLengthExtra[code]);
            refill();
            if (sym < CMP_LITLEN_SYMBOLS_WINDOW) {
                unsigned dc;
                if (!decode(sc->distFast, &sc->dist, &dc) || dc >= 62)
                    return false;
                const unsigned extra = s_dist.extra[dc];
                if (bitsleft < extra)
                    refill();
                const uint32_t d = s_dist.base[dc] + bits(extra);
                if (length > outBytes - written || d >= written)
                    return false;
                CopyMatch(out + written, d + 1, length, outBytes - written);
                written += length;
                cursor += length;
            } else {
                unsigned w;
                if (!decode(sc->deltaFast, &sc->delta, &w) || w >= CMP_DELTA_DIST_SYMBOLS)
                    return false;
                const unsigned k = w >> 1;
                const unsigned extra = s_dist.extra[k];
                if (bitsleft < extra)
                    refill();
                const uint32_t mag = s_dist.base[k] + bits(extra);
                const uint32_t d = (w & 1) ? cursor - mag : cursor + mag;
                if (length > outBytes - written || d > oldBytes || length > oldBytes - d)
                    return false;
                memcpy(out + written, old + d, length);
                written += length;
                const uint32_t bound = deltaMin + 255;
                if (d - prevCopy <= bound || prevCopy - d <= bound)
                    cursor = d + length;
                else
                    cursor += length;
                prevCopy = d;
            }
        }
    }
    return true;
}

}  // namespace

int CmpDecompress(void *outputData, uint32_t outputBytes, const void *compressedData, uint32_t compressedBytes,
                  const void *oldSourceData, uint32_t oldSourceBytes) {
    ASSERT(oldSourceData || !oldSourceBytes);
    ASSERT(outputData || !outputBytes);
    ASSERT(compressedData || !compressedBytes);
    ASSERT(((unsigned_ptr)outputData + outputBytes <= (unsigned_ptr)compressedData) ||
           ((unsigned_ptr)compressedData + compressedBytes <= (unsigned_ptr)outputData));
    if (oldSourceData) {
        ASSERT(((unsigned_ptr)outputData + outputBytes <= (unsigned_ptr)oldSourceData) ||
               ((unsigned_ptr)oldSourceData + oldSourceBytes <= (unsigned_ptr)outputData));
    }
    // The sizes come from stored or received data: a stream longer than its
    // output is corrupt, not a caller error.
    if (compressedBytes > outputBytes) {
        ExeLogMsg(2, "CmpDecompress(): corrupt data");
        return 0;
    }
    if (compressedBytes == outputBytes) {
        if (outputBytes)
            memcpy(outputData, compressedData, outputBytes);
        return 1;
    }
    const size_t streamBytes = size_t(compressedBytes / 4) * 4 + STREAM_PAD;
    auto *scratch = static_cast<DecodeScratch *>(MEMALLOC(sizeof(DecodeScratch) + streamBytes));
    const bool ok = DecodeStream(scratch, compressedData, compressedBytes, static_cast<uint8_t *>(outputData),
                                 outputBytes, static_cast<const uint8_t *>(oldSourceData),
                                 oldSourceData ? oldSourceBytes : 0);
    MemFree(scratch);
    if (!ok) {
        ExeLogMsg(2, "CmpDecompress(): corrupt data");
        return 0;
    }
    return 1;
}
