// Vis data: per-block heights of tall objects, so that a block whose prop
// rises above the terrain stays visible behind a ridge. The blob holds an
// offset table of the map's chunks and, per chunk, a base, a scale and
// run-length codes over its 16 × 16 blocks.
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/event/evtapi.h"
#include "engine/map/mapint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t MAP_VISDATA_HEADER = 16;  // magic, version, margin, blob size
constexpr uint32_t MAP_VISDATA_VERSION = 0;
constexpr uint32_t MAP_VISDATA_BLOCKS = 256;
constexpr uint32_t MAP_VISDATA_RECORD_HEAD = 8;  // base, scale
// Far above any map; also keeps the table size within 64 bits.
constexpr double MAP_VISDATA_MAX_CHUNKS = 65536.0;

// chunks: ⌈extent / 3072⌉, false for an extent no map has (negative, not a
// number, absurdly large) — the rectangle comes from the file too.
bool ChunkCount(float lo, float hi, uint32_t *chunks) {
    const double n = std::ceil((double(hi) - double(lo)) / double(MAP_CHUNK_DIMS));
    if (!(n >= 0.0 && n <= MAP_VISDATA_MAX_CHUNKS))
        return false;
    *chunks = uint32_t(n);
    return true;
}

void LogDropped(const char *why) {
    if (!EventContextIsPlayback())
        LogMsgA(2, "Map vis data %s: the map has no vis data", why);
}

}  // namespace

MapVisData *MapVisDataImport(const MapRect &rect, uint32_t bytes, const void *data) {
    if (bytes < MAP_VISDATA_HEADER || !data) {
        LogDropped("chunk is too short");
        return nullptr;
    }
    const auto *p = static_cast<const uint8_t *>(data);
    uint32_t head[4];
    std::memcpy(head, p, sizeof(head));
    float margin;
    std::memcpy(&margin, &head[2], 4);
    const uint32_t size = head[3];
    if (head[0] != MAP_VISDATA_MAGIC || head[1] != MAP_VISDATA_VERSION) {
        LogDropped("chunk has another magic or version");
        return nullptr;
    }
    if (size > bytes - MAP_VISDATA_HEADER) {
        LogDropped("blob runs past the chunk");
        return nullptr;
    }

    uint32_t chunksX, chunksY;
    if (!ChunkCount(rect.x0, rect.x1, &chunksX) || !ChunkCount(rect.y0, rect.y1, &chunksY)) {
        LogDropped("does not fit the world rectangle");
        return nullptr;
    }
    if (uint64_t(chunksX) * chunksY * 4 > size) {
        if (!EventContextIsPlayback())
            LogMsgA(2, "Map vis data offset table of %u x %u chunks does not fit its %u bytes: the map has no vis data",
                    chunksX, chunksY, size);
        return nullptr;
    }

    auto *visData = new MapVisData;
    visData->chunksX = chunksX;
    visData->chunksY = chunksY;
    visData->heights.assign(p + MAP_VISDATA_HEADER, p + MAP_VISDATA_HEADER + size);
    // An infinite or missing margin would make every top meaningless; the
    // heights themselves are still good.
    if (std::isfinite(margin))
        MapVisSetMargin(margin);
    else if (!EventContextIsPlayback())
        LogMsgA(2, "Map vis data margin is not a finite number: the margin stays");
    return visData;
}

void MapVisDataApply(const MapVisData *visData, uint32_t cx, uint32_t cy, MapVisBlock blocks[256]) {
    ASSERTMSG(blocks, "blocks");
    if (!visData || cx >= visData->chunksX || cy >= visData->chunksY)
        return;
    const std::vector<uint8_t> &blob = visData->heights;
    const uint32_t size = uint32_t(blob.size());
    int32_t offset;
    std::memcpy(&offset, blob.data() + 4 * (uint64_t(cy) * visData->chunksX + cx), 4);
    if (offset == -1)
        return;

    // Decode the whole record before touching a block: a record that runs
    // out or overruns leaves the chunk as the terrain made it.
    float heights[MAP_VISDATA_BLOCKS];
    bool raise[MAP_VISDATA_BLOCKS];
    bool ok = offset >= 0 && uint32_t(offset) <= size && size - uint32_t(offset) >= MAP_VISDATA_RECORD_HEAD;
    if (ok) {
        uint32_t pos = uint32_t(offset);
        float base, scale;
        std::memcpy(&base, blob.data() + pos, 4);
        std::memcpy(&scale, blob.data() + pos + 4, 4);
        pos += MAP_VISDATA_RECORD_HEAD;
        uint32_t block = 0;
        bool havePrev = false;
        uint8_t prev = 0;
        while (ok && block < MAP_VISDATA_BLOCKS) {
            if (pos >= size) {
                ok = false;
                break;
            }
            const uint8_t d = blob[pos++];
            uint32_t run = 1;
            if (havePrev && d == prev) {
                if (pos >= size) {
                    ok = false;
                    break;
                }
                run += blob[pos++];
                havePrev = false;  // the next byte starts a fresh run
            } else {
                prev = d;
                havePrev = true;
            }
            if (block + run > MAP_VISDATA_BLOCKS) {
                ok = false;
                break;
            }
            const float h = float(d) * scale + base;
            std::fill(heights + block, heights + block + run, h);
            std::fill(raise + block, raise + block + run, d != 0);
            block += run;
        }
    }
    if (!ok) {
        if (!EventContextIsPlayback())
            LOG_THROTTLED_A(2, "Map vis data of chunk (%u, %u) does not fit its blob: its tops are left unchanged", cx, cy);
        return;
    }
    for (uint32_t i = 0; i < MAP_VISDATA_BLOCKS; ++i)
        if (raise[i])
            blocks[i].top = std::min(blocks[i].top, heights[i]);
}

void MapVisDataFree(MapVisData *visData) {
    delete visData;
}
