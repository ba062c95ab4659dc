// The shore element chunk: magic, version, the chains, then the end tag.
// Each chain record: u32 flags (bit 0 loop), f32 height, f32 opacity (0..1),
// f32 wave rate, u32 point count N, N × {f32 x, f32 y}, u32 texture index
// into the chunk's dependency names.
#include "engine/map/shore/shrapi.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/map/mapint.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/shore/shrchain.h"

#include <bit>
#include <string>
#include <vector>

namespace {

constexpr uint32_t SHORE_POINT_BYTES = 8;

struct ShoreImportContext {
    MapImportContext base;
    CShore *shore;
    // Needed only during the import, since ShoreChainCreate copies the name it is given.
    std::vector<const char16_t *> names;
};

using ShoreImportStep = bool (*)(ShoreImportContext *context, const uint8_t **cursor, const uint8_t *end);

bool s_ReadU32(const uint8_t **cursor, const uint8_t *end, uint32_t *value) {
    // The length is checked before a byte is read, so on failure neither the cursor nor the value
    // has changed.
    if (end - *cursor < 4)
        return false;
    const uint8_t *p = *cursor;
    *value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    *cursor += 4;
    return true;
}

bool s_ReadF32(const uint8_t **cursor, const uint8_t *end, float *value) {
    uint32_t bits = 0;
    if (!s_ReadU32(cursor, end, &bits))
        return false;
    *value = std::bit_cast<float>(bits);
    return true;
}

bool s_Header(ShoreImportContext *, const uint8_t **cursor, const uint8_t *end) {
    return MsReadHeader(cursor, end, SHORE_MAGIC, SHORE_VERSION);
}

bool s_Chain(ShoreImportContext *context, uint32_t index, const uint8_t **cursor, const uint8_t *end) {
    uint32_t flags = 0, count = 0, texture = 0;
    float height = 0, opacity = 0, waveRate = 0;
    if (!s_ReadU32(cursor, end, &flags) || !s_ReadF32(cursor, end, &height) ||
        !s_ReadF32(cursor, end, &opacity) || !s_ReadF32(cursor, end, &waveRate) ||
        !s_ReadU32(cursor, end, &count))
        return false;
    // Written as a negated range because NaN fails both comparisons and is thereby rejected;
    // testing for below 0 or above 1 would let it pass.
    if (!(opacity >= 0 && opacity <= 1))
        return false;
    // The product is taken in 64 bits: 0x20000000 points times 8 bytes would wrap to 0 in 32 bits
    // and pass. The test comes before the vector so that a false count cannot ask for a huge
    // allocation.
    if (uint64_t(end - *cursor) < uint64_t(count) * SHORE_POINT_BYTES)
        return false;
    std::vector<MathVec2> points(count);
    for (MathVec2 &p : points) {
        // The results can be ignored, as the length check above covers 8 bytes for each point.
        s_ReadF32(cursor, end, &p.x);
        s_ReadF32(cursor, end, &p.y);
    }
    // Read before short chains are dropped, so that the cursor stands at the next record either
    // way.
    if (!s_ReadU32(cursor, end, &texture) || texture >= context->names.size())
        return false;
    // A strip needs a segment: a chain without one is left out, not the map.
    if (count < 2) {
        LogMsgA(2, "Shore: chain %u has %u point(s); skipped.\n", index, count);
        return true;
    }
    ShoreChain *chain = ShoreChainCreate(flags, height, opacity, waveRate, count, points.data(),
                                         context->names[texture]);
    ASSERTMSG(chain, "chain");
    ASSERTMSG(ShoreChainGetPointCount(chain), "chain->GetPointCount()");
    context->shore->chains.Add(chain);
    return true;
}

bool s_Chains(ShoreImportContext *context, const uint8_t **cursor, const uint8_t *end) {
    uint32_t count = 0;
    if (!s_ReadU32(cursor, end, &count))
        return false;
    // The count needs no check of its own: a record takes at least 24 bytes, so a count that is
    // too high fails when the data runs out.
    for (uint32_t i = 0; i < count; ++i)
        if (!s_Chain(context, i, cursor, end))
            return false;
    return true;
}

bool s_End(ShoreImportContext *context, const uint8_t **cursor, const uint8_t *end) {
    return MapImportEnd(&context->base, cursor, end);
}

// The order is the layout of the chunk: each step leaves the shared cursor where the next one
// starts reading.
constexpr ShoreImportStep SHORE_IMPORT_STEPS[] = {s_Header, s_Chains, s_End};

}  // namespace

CShore *ShoreCreate(const MapRect &mapRect, uint32_t bytes, const void *data, const char16_t *deps) {
    ASSERTMSG(!bytes || data, "!bloatDataLength || bloatData");
    CShore *shore = ShoreCreateDefault(mapRect);
    ShoreImportContext context{{MAP_STAGE_BLOAT}, shore, {}};
    MsSplitNames(deps, &context.names);
    const uint8_t *cursor = static_cast<const uint8_t *>(data);
    // Null data comes with a length of zero and gives an empty range, with both pointers null.
    const uint8_t *end = cursor ? cursor + bytes : cursor;
    for (ShoreImportStep step : SHORE_IMPORT_STEPS) {
        // The first step that fails ends the import and the partly filled shore is destroyed, so
        // the caller gets a complete shore or null.
        if (!step(&context, &cursor, end)) {
            ShoreDestroy(shore);
            return nullptr;
        }
    }
    return shore;
}
