// Fuzz target over the sub-chunk readers: the first byte picks the stage, the
// rest is walked as a list, nested lists included. A reader that succeeds
// never leaves its cursor past the end, and one that fails on a short header
// never moves it.
#include <cstdlib>

#include "engine/map/mapint.h"
#include "engine/map/services/mschunk.h"
#include "fuzz/fuzzseed.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// Walks a Raw or Bloated list, descending into payloads that parse as lists.
void WalkFramed(uint32_t stage, const uint8_t *cursor, const uint8_t *end, int depth) {
    while (cursor < end) {
        const uint8_t *at = cursor;
        uint32_t tag = 0;
        uint32_t bytes = 0;
        const bool ok = MsChunkReadNext(stage, &cursor, end, &tag, &bytes);
        if (size_t(end - at) < 5) {
            Check(!ok && cursor == at);
            return;
        }
        Check(cursor == at + 5 && tag < 256);
        if (!ok)
            return;
        Check(bytes <= size_t(end - cursor));
        // The same header read by tag and skipped must agree.
        const uint8_t *again = at;
        uint32_t againBytes = 0;
        Check(MsChunkRead(stage, &again, end, tag, &againBytes) && again == cursor && againBytes == bytes);
        again = at;
        Check(!MsChunkRead(stage, &again, end, (tag + 1) & 0xFF, nullptr) && again == cursor);
        again = at;
        Check(MsChunkSkip(stage, &again, end) && again == cursor + bytes);
        if (tag == MS_CHUNK_TAG_END) {
            const MapImportContext context{stage};
            again = at;
            Check(MapImportEnd(&context, &again, end));
            return;
        }
        if (depth < 4)
            WalkFramed(stage, cursor, cursor + bytes, depth + 1);
        cursor += bytes;
    }
}

void WalkStripped(const uint8_t *cursor, const uint8_t *end) {
    while (cursor < end) {
        const uint8_t *at = cursor;
        uint32_t tag = 0;
        Check(MsChunkReadNext(MAP_STAGE_STRIP, &cursor, end, &tag, nullptr) && cursor == at + 1);
        const uint8_t *again = at;
        Check(MsChunkRead(MAP_STAGE_STRIP, &again, end, tag, nullptr) && again == cursor);
    }
    uint32_t tag = 0;
    Check(!MsChunkReadNext(MAP_STAGE_STRIP, &cursor, end, &tag, nullptr) && cursor == end);
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    for (uint32_t stage : {uint32_t(MAP_STAGE_RAW), uint32_t(MAP_STAGE_STRIP), uint32_t(MAP_STAGE_BLOAT)}) {
        TArray<uint8_t> out;
        const uint8_t stageByte = uint8_t(stage);
        ArrayAddBytes(&out, &stageByte, 1);
        const uint8_t payload[4] = {1, 2, 3, 4};
        uint32_t outer = 0;
        uint32_t inner = 0;
        MsChunkWrite(stage, 1, 0, &outer, &out);
        ArrayAddBytes(&out, payload, 4);
        MsChunkWrite(stage, 2, 0, &inner, &out);
        ArrayAddBytes(&out, payload, 3);
        if (stage != MAP_STAGE_STRIP) {
            MsChunkWriteEnd(stage, inner, &out);
            MsChunkWriteEnd(stage, outer, &out);
        }
        MsChunkWrite(stage, MS_CHUNK_TAG_END, 0, nullptr, &out);
        seeds->push_back(FuzzInput(out.Ptr(), out.Ptr() + out.Count()));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    const uint32_t stage = data[0] % MAP_STAGES;
    if (stage == MAP_STAGE_STRIP)
        WalkStripped(data + 1, data + size);
    else
        WalkFramed(stage, data + 1, data + size, 0);
    return 0;
}
