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

struct DecodeState {
    CmpBitReader reader;
    uint8_t *out;
    uint32_t outBytes;
    uint32_t written;
    const uint8_t *old;
    uint32_t oldBytes;
    unsigned method;
    unsigned windowMin;
    unsigned deltaMin;
    uint32_t cursor;
    uint32_t prevCopy;
    HuffDecodeTable litLen;
    HuffDecodeTable dist;
    HuffDecodeTable delta;
};

bool ReadLength(DecodeState *s, unsigned code, unsigned minLength, uint32_t *length) {
    if (code >= 29)
        return false;
    *length = minLength + s_cmpLengthBase[code] + CmpBitRead(&s->reader, s_cmpLengthExtra[code]);
    return true;
}

bool DecodeBlock(DecodeState *s) {
    const bool isDelta = s->method == CMP_METHOD_DELTA;
    HuffReadTable(&s->reader, isDelta ? CMP_LITLEN_SYMBOLS_DELTA : CMP_LITLEN_SYMBOLS_WINDOW, &s->litLen);
    HuffReadTable(&s->reader, CMP_DIST_SYMBOLS, &s->dist);
    if (isDelta)
        HuffReadTable(&s->reader, CMP_DELTA_DIST_SYMBOLS, &s->delta);
    if (!s->litLen.valid || !s->dist.valid || (isDelta && !s->delta.valid))
        return false;
    uint32_t symbols = (CmpBitRead(&s->reader, 4) + 1) * 4096;
    for (uint32_t i = 0; i < symbols && s->written < s->outBytes; ++i) {
        unsigned sym;
        if (!HuffDecodeSymbol(&s->litLen, &s->reader, &sym))
            return false;
        if (sym < 256) {
            s->out[s->written++] = uint8_t(sym);
            s->cursor += 1;
        } else if (sym < CMP_LITLEN_SYMBOLS_WINDOW) {
            uint32_t length;
            if (!ReadLength(s, sym - 256, s->windowMin, &length))
                return false;
            unsigned dc;
            if (!HuffDecodeSymbol(&s->dist, &s->reader, &dc) || dc >= 62)
                return false;
            uint32_t d = CmpDistBase(dc) + CmpBitRead(&s->reader, CmpDistExtra(dc));
            if (length > s->outBytes - s->written || d >= s->written)
                return false;
            uint8_t *dst = s->out + s->written;
            const uint8_t *src = dst - d - 1;
            for (uint32_t k = 0; k < length; ++k)
                dst[k] = src[k];
            s->written += length;
            s->cursor += length;
        } else if (isDelta && sym < CMP_LITLEN_SYMBOLS_DELTA) {
            uint32_t length;
            if (!ReadLength(s, sym - CMP_LITLEN_SYMBOLS_WINDOW, s->deltaMin, &length))
                return false;
            unsigned w;
            if (!HuffDecodeSymbol(&s->delta, &s->reader, &w) || w >= CMP_DELTA_DIST_SYMBOLS)
                return false;
            unsigned k = w >> 1;
            uint32_t mag = CmpDistBase(k) + CmpBitRead(&s->reader, CmpDistExtra(k));
            uint32_t d = (w & 1) ? s->cursor - mag : s->cursor + mag;
            if (length > s->outBytes - s->written || d > s->oldBytes || length > s->oldBytes - d)
                return false;
            memcpy(s->out + s->written, s->old + d, length);
            s->written += length;
            const uint32_t bound = s->deltaMin + 255;
            if (d - s->prevCopy <= bound || s->prevCopy - d <= bound)
                s->cursor = d + length;
            else
                s->cursor += length;
            s->prevCopy = d;
        } else {
            return false;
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
    DecodeState *s = static_cast<DecodeState *>(MEMALLOC(sizeof(DecodeState)));
    CmpBitReaderInit(&s->reader, compressedData, compressedBytes);
    s->out = static_cast<uint8_t *>(outputData);
    s->outBytes = outputBytes;
    s->written = 0;
    s->old = static_cast<const uint8_t *>(oldSourceData);
    s->oldBytes = oldSourceData ? oldSourceBytes : 0;
    s->cursor = 0;
    s->prevCopy = 0;
    s->method = CmpBitRead(&s->reader, 4);
    bool ok = s->method == CMP_METHOD_WINDOW || s->method == CMP_METHOD_DELTA;
    if (ok) {
        s->windowMin = CmpBitRead(&s->reader, 4) + 1;
        s->deltaMin = s->method == CMP_METHOD_DELTA ? CmpBitRead(&s->reader, 4) + 1 : 0;
        while (ok && s->written < s->outBytes)
            ok = DecodeBlock(s);
    }
    MemFree(s);
    if (!ok) {
        ExeLogMsg(2, "CmpDecompress(): corrupt data");
        return 0;
    }
    return 1;
}
