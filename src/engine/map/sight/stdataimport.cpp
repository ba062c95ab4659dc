/*
 * Turns the bytes of a bloated sight chunk into a CSight, or returns null when a check fails.
 * StCreate makes a default sight and runs a table of steps over one shared cursor: the header, the
 * three arrays, then the end of the chunk. The arrays are all copied before any is checked, since
 * nodes name placements and placements name models. The pass over the placements also derives the
 * reach that widens thick queries and the map from ids to placements.
 */
#include "base/os/exe/errdump/ederror.h"
#include "engine/map/mapint.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/sight/stapi.h"

#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

constexpr uint32_t ST_NODE_BYTES = 16;
constexpr uint32_t ST_PLANE_BYTES = 16;

// The steps fill the sight but do not own it; StCreate destroys it when one of them fails.
struct StImportContext {
    MapImportContext base;
    CSight *sight;
};

using StImportStep = bool (*)(StImportContext *context, const uint8_t **cursor, const uint8_t *end);

bool s_Header(StImportContext *, const uint8_t **cursor, const uint8_t *end) {
    return MsReadHeader(cursor, end, ST_MAGIC, ST_VERSION);
}

// The payload of the sub-chunk with this tag; the cursor steps over it.
bool s_Payload(const uint8_t **cursor, const uint8_t *end, uint32_t tag, const uint8_t **payload,
               uint32_t *bytes) {
    // The remaining bytes are compared before the cursor moves, so a length larger than the chunk
    // never carries it past the end.
    if (!MsChunkRead(MAP_STAGE_BLOAT, cursor, end, tag, bytes) || uint64_t(end - *cursor) < *bytes)
        return false;
    *payload = *cursor;
    *cursor += *bytes;
    return true;
}

// The tree must be a tree (each node reached once, so the walks end) of
// whole nodes, no deeper than the build makes it, naming placements that exist.
bool s_NodesValid(const StData *data) {
    // No nodes at all is accepted; StQueryLine then reports no hit.
    const uint32_t size = data->nodes.Count();
    if (!size)
        return true;
    const uint8_t *nodes = data->nodes.Ptr();
    // One flag per byte, because a child offset may name any byte and not only multiples of a
    // node's size.
    std::vector<bool> seen(size);
    struct Item {
        uint32_t offset, depth;
    };
    std::vector<Item> stack{{0, 1}};
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        // The order matters: the offset must be known to be below size before it is subtracted
        // from it or used as an index into seen.
        if (item.depth > ST_MAX_DEPTH || item.offset >= size || size - item.offset < ST_NODE_BYTES ||
            seen[item.offset])
            return false;
        seen[item.offset] = true;
        const uint8_t *node = nodes + item.offset;
        const uint32_t count = MsLoad<uint32_t>(node + 12);
        // Dividing the space left avoids the overflow of multiplying the count: 0x40000000 * 4
        // would wrap to 0 in 32 bits and pass.
        if ((size - item.offset - ST_NODE_BYTES) / 4 < count)
            return false;
        for (uint32_t i = 0; i < count; ++i)
            if (MsLoad<uint32_t>(node + ST_NODE_BYTES + 4 * i) >= data->placements.Count())
                return false;
        // A zero child is absent, as offset 0 belongs to the root.
        for (uint32_t c = 0; c < 2; ++c)
            if (const uint32_t child = MsLoad<uint32_t>(node + 4 * c))
                stack.push_back({child, item.depth + 1});
    }
    return true;
}

bool s_ModelValid(const StData *data, uint32_t offset) {
    const uint64_t size = data->models.Count();
    const uint8_t *models = data->models.Ptr();
    // Summed in 64 bits, since an offset of 0xFFFFFFFE plus 4 would wrap to 2.
    if (uint64_t(offset) + 4 > size)
        return false;
    const uint32_t solids = MsLoad<uint32_t>(models + offset);
    if (uint64_t(offset) + 4 + 4 * uint64_t(solids) > size)
        return false;
    for (uint32_t s = 0; s < solids; ++s) {
        // Counted from the start of the array, so several models may name the same solid.
        const uint64_t solid = MsLoad<uint32_t>(models + offset + 4 + 4 * s);
        if (solid + 8 > size)
            return false;
        const uint32_t planes = MsLoad<uint32_t>(models + solid + 4);
        if (solid + 8 + uint64_t(planes) * ST_PLANE_BYTES > size)
            return false;
    }
    return true;
}

// How far a unit of model space can reach in the world: the size of the
// inverse of the placement's matrix. A box's corners move by the radius
// times sqrt(3) when its planes are pushed out.
float s_Reach(const StPlacement &p) {
    const float *m = p.matrix;
    const double a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    // Written as a negation so that a NaN determinant is caught as well. An infinite reach makes
    // the margin of a thick query infinite, and the walk then visits both sides of each split.
    if (!(std::fabs(det) > 1e-12))
        return INFINITY;
    const double inv[9] = {e * i - f * h, c * h - b * i, b * f - c * e, f * g - d * i, a * i - c * g,
                           c * d - a * f, d * h - e * g, b * g - a * h, a * e - b * d};
    double sum = 0;
    for (double v : inv)
        sum += v * v;
    // The root of the summed squares is never less than the largest stretch of the inverse. For a
    // matrix that halves each axis it is 0.433 / 0.125 = 3.46, and the reach becomes about 6.
    const double reach = std::sqrt(sum) / std::fabs(det) * std::sqrt(3.0) * 1.001;
    return std::isfinite(reach) ? float(reach) : INFINITY;
}

bool s_Arrays(StImportContext *context, const uint8_t **cursor, const uint8_t *end) {
    StData *data = context->sight->data;
    const uint8_t *payload = nullptr;
    uint32_t bytes = 0;
    if (!s_Payload(cursor, end, ST_TAG_NODES, &payload, &bytes))
        return false;
    data->nodes.SetCountExact(bytes);
    if (bytes)
        std::memcpy(data->nodes.Ptr(), payload, bytes);
    // A payload that is not a whole number of placements is refused, as the division below would
    // drop the rest.
    if (!s_Payload(cursor, end, ST_TAG_PLACEMENTS, &payload, &bytes) || bytes % sizeof(StPlacement))
        return false;
    data->placements.SetCountExact(bytes / uint32_t(sizeof(StPlacement)));
    if (bytes)
        std::memcpy(static_cast<void *>(data->placements.Ptr()), payload, bytes);
    if (!s_Payload(cursor, end, ST_TAG_MODELS, &payload, &bytes))
        return false;
    data->models.SetCountExact(bytes);
    if (bytes)
        std::memcpy(data->models.Ptr(), payload, bytes);

    // The offsets and counts inside the arrays are checked here so that a
    // query never reads outside them.
    if (!s_NodesValid(data))
        return false;
    // Placements share models, so each model offset is checked once.
    std::unordered_set<uint32_t> checked;
    for (uint32_t k = 0; k < data->placements.Count(); ++k) {
        const StPlacement &p = data->placements[k];
        if (!checked.count(p.model)) {
            if (!s_ModelValid(data, p.model))
                return false;
            checked.insert(p.model);
        }
        const float reach = s_Reach(p);
        // One margin serves the whole tree, so the largest reach counts.
        if (reach > data->reach)
            data->reach = reach;
        // When an id occurs twice, try_emplace keeps the first placement.
        if (p.id != ST_NO_ID)
            data->ids.try_emplace(p.id, k);
    }
    CSight *sight = context->sight;
    // One entry per placement, indexed like them. State 0 leaves out solids tied to state 1 or 2
    // until StSetState is called.
    sight->stamps.SetCountExact(data->placements.Count());
    sight->states.SetCountExact(data->placements.Count());
    if (data->placements.Count()) {
        std::memset(sight->stamps.Ptr(), 0, sight->stamps.Bytes());
        std::memset(sight->states.Ptr(), 0, sight->states.Bytes());
    }
    return true;
}

bool s_End(StImportContext *context, const uint8_t **cursor, const uint8_t *end) {
    return MapImportEnd(&context->base, cursor, end);
}

// Each step reads on from where the one before left the cursor, so the order is that of the chunk.
constexpr StImportStep ST_IMPORT_STEPS[] = {s_Header, s_Arrays, s_End};

}  // namespace

CSight *StCreate(const uint32_t paramBlock[4], const MapRect &mapRect, uint32_t bytes, const void *data) {
    ASSERTMSG(data || !bytes, "bloatData || !bloatDataLength");
    CSight *sight = StCreateDefault(paramBlock, mapRect);
    StImportContext context{{MAP_STAGE_BLOAT}, sight};
    const uint8_t *cursor = static_cast<const uint8_t *>(data);
    const uint8_t *end = cursor ? cursor + bytes : cursor;
    for (StImportStep step : ST_IMPORT_STEPS) {
        if (!step(&context, &cursor, end)) {
            StDestroy(sight);
            return nullptr;
        }
    }
    return sight;
}
