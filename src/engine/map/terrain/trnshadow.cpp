/*
 * Holds an encoded shadow bitmap and a fixed-size mask for each chunk of a terrain grid, and moves
 * them to and from a flat byte payload. Init must come before a read, because the payload carries
 * no chunk count. A read packs the streams back to back in m_shadowData, while a reset points the
 * records at one shared stream. Bitmaps stay encoded until a single tile is decoded.
 */
#include "base/os/osmem.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "engine/map/terrain/trncodec.h"
#include "engine/map/terrain/trnint.h"

namespace {

// Built byte by byte, so neither host byte order nor alignment matters: 20 02 00 00 in hex gives
// 544.
inline uint32_t ReadU32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The records point into m_shadowData only once it has its final place.
void PointRecords(TrnShadowStore *store) {
    // Chunk order and byteCount alone give the offsets: counts 10, 0 and 7 put the streams at 0,
    // null and 10.
    const uint8_t *stream = store->m_shadowData.Ptr();
    for (uint32_t i = 0; i < store->records.Count(); ++i) {
        TrnShadowRecord &record = store->records[i];
        record.stream = record.byteCount ? stream : nullptr;
        stream += record.byteCount;
    }
}

}  // namespace

void TrnShadowStoreInit(TrnShadowStore *store, const uint32_t gridDims[2]) {
    ASSERT(store);
    store->gridDims[0] = gridDims[0];
    store->gridDims[1] = gridDims[1];
    const uint32_t chunks = gridDims[0] * gridDims[1];
    store->m_shadowData.Free();
    store->masks.SetCountExact(chunks * TRN_SHADOW_MASK_BYTES);
    if (store->masks.Count())
        MemZero(store->masks.Ptr(), store->masks.Bytes());
    store->records.SetCountExact(chunks);
    for (uint32_t i = 0; i < chunks; ++i)
        store->records[i] = TrnShadowRecord{0, nullptr, store->masks.Ptr() + size_t(i) * TRN_SHADOW_MASK_BYTES};
}

void TrnShadowStoreFree(TrnShadowStore *store) {
    ASSERT(store);
    store->records.Free();
    store->m_shadowData.Free();
    store->masks.Free();
}

bool TrnMapReadShadows(TrnShadowStore *store, const uint8_t *data, uint32_t bytes) {
    ASSERT(store);
    ASSERT(data || !bytes);
    const uint32_t chunks = store->records.Count();
    const uint64_t fixed = uint64_t(chunks) * (4 + TRN_SHADOW_MASK_BYTES);
    // Passing this check makes the subtraction for maxBytes and the first ReadU32 valid. The store
    // is still unchanged on this return.
    if (bytes < fixed) {
        LogMsgA(2, "Terrain: shadow data of %u bytes is too short for %u chunks.", bytes, chunks);
        return false;
    }
    // Every stream fits in what the counts and masks leave, so the buffer
    // never moves while it fills.
    const uint32_t maxBytes = uint32_t(bytes - fixed);
    store->m_shadowData.ResizeExact(maxBytes, 0);
    const uint8_t *cursor = data;
    const uint8_t *end = data + bytes;
    for (uint32_t i = 0; i < chunks; ++i) {
        TrnShadowRecord &record = store->records[i];
        // end − cursor ≥ 4 + 128 for every chunk still to come.
        const uint32_t count = ReadU32(cursor);
        cursor += 4;
        // What must stay free for this chunk's mask and the later chunks. With 2 chunks and 300
        // bytes, fixed is 264; after chunk 0's count 296 bytes remain and 260 are held back, so
        // its stream may take at most 36. Bytes beyond the last mask are ignored.
        const uint64_t after = uint64_t(chunks - i - 1) * (4 + TRN_SHADOW_MASK_BYTES) + TRN_SHADOW_MASK_BYTES;
        if (count > uint64_t(end - cursor) - after) {
            LogMsgA(2, "Terrain: shadow stream of chunk %u (%u bytes) runs past its data.", i, count);
            store->m_shadowData.Clear();
            for (uint32_t k = 0; k < chunks; ++k)
                store->records[k].byteCount = 0;
            PointRecords(store);
            return false;
        }
        record.byteCount = count;
        store->m_shadowData.AddRange(cursor, count);
        cursor += count;
        MemCopy(record.mask, cursor, TRN_SHADOW_MASK_BYTES);
        cursor += TRN_SHADOW_MASK_BYTES;
    }
    ASSERT(store->m_shadowData.Count() <= maxBytes);
    store->m_shadowData.SetCountExact(store->m_shadowData.Count());
    PointRecords(store);
    return true;
}

bool TrnMapWriteShadows(const TrnShadowStore *store, TArray<uint8_t> *out) {
    ASSERT(store);
    ASSERT(out);
    // Starts from what out already holds, as the chunks are appended. The 64-bit sum is checked
    // before the first append, so a false return leaves out as it was.
    uint64_t total = out->Count();
    for (uint32_t i = 0; i < store->records.Count(); ++i)
        total += 4 + uint64_t(store->records[i].byteCount) + TRN_SHADOW_MASK_BYTES;
    if (total >= MAX_ALLOC)
        return false;
    out->Reserve(uint32_t(total));
    for (uint32_t i = 0; i < store->records.Count(); ++i) {
        const TrnShadowRecord &record = store->records[i];
        const uint8_t count[4] = {uint8_t(record.byteCount), uint8_t(record.byteCount >> 8),
                                  uint8_t(record.byteCount >> 16), uint8_t(record.byteCount >> 24)};
        out->AddRange(count, 4);
        out->AddRange(record.stream, record.byteCount);
        out->AddRange(record.mask, TRN_SHADOW_MASK_BYTES);
    }
    return true;
}

void TrnMapResetShadows(TrnShadowStore *store) {
    ASSERT(store);
    static const uint8_t s_clear[TRN_SHADOW_BITMAP_BYTES] = {};
    // A whole raw bitmap is the room given to the encoder. The count is cut to the encoded size
    // before the records take the address.
    store->m_shadowData.SetCountExact(TRN_SHADOW_BITMAP_BYTES);
    uint32_t count = 0;
    const uint32_t result = TrnShadowEncode(s_clear, TRN_SHADOW_ROW_BITS, TRN_SHADOW_ROW_BYTES, TRN_SHADOW_ROWS,
                                            TRN_SHADOW_BITMAP_BYTES, store->m_shadowData.Ptr(), &count);
    ASSERT(result);
    ASSERT(count <= store->m_shadowData.Count());
    store->m_shadowData.SetCountExact(count);
    if (store->masks.Count())
        MemZero(store->masks.Ptr(), store->masks.Bytes());
    // One stream serves every chunk.
    for (uint32_t i = 0; i < store->records.Count(); ++i) {
        // PointRecords would not do here: it steps forward by byteCount per record, while these
        // streams all start at offset 0.
        store->records[i].byteCount = count;
        store->records[i].stream = store->m_shadowData.Ptr();
    }
}

bool TrnMapDecodeShadowTile(const TrnShadowStore *store, uint32_t cx, uint32_t cy,
                            uint8_t bitmap[TRN_SHADOW_BITMAP_BYTES]) {
    ASSERT(store);
    ASSERT(bitmap);
    ASSERT(cx < store->gridDims[0]);
    // Records run row by row: on a 3 by 2 grid, tile (1, 1) is record 4. A cx of 3 would land on
    // the next row's first tile.
    const TrnShadowRecord &record = store->records[cy * store->gridDims[0] + cx];
    return TrnShadowDecode(record.byteCount, record.stream, bitmap, TRN_SHADOW_ROW_BITS, TRN_SHADOW_ROW_BYTES,
                           TRN_SHADOW_ROWS);
}
