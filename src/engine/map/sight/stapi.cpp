/*
 * Creates, frees and edits the sight object, and turns its Stripped chunk into the Bloated one.
 * StBloat runs a fixed table of steps over one shared read cursor and one output buffer, and the
 * first step that fails ends the run, leaving in the buffer whatever was already written. The
 * steps check and rewrite the header, have StBuild make the three arrays, then require the end
 * tag.
 */
#include "engine/map/sight/stapi.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/map/mapint.h"
#include "engine/map/services/mschunk.h"

#include <cstring>

namespace {

struct StBloatContext {
    MsProgress *progress;
    MapRect rect;
    uint32_t paramFlags;
    CProps *props;
    CZones *zones;
};

using StBloatStep = bool (*)(StBloatContext *context, const uint8_t **cursor, const uint8_t *end,
                             TArray<uint8_t> *buffer);

bool s_BloatHeader(StBloatContext *, const uint8_t **cursor, const uint8_t *end, TArray<uint8_t> *buffer) {
    if (!MsReadHeader(cursor, end, ST_MAGIC, ST_VERSION))
        return false;
    MsPut<uint32_t>(buffer, ST_MAGIC);
    MsPut<uint32_t>(buffer, ST_VERSION);
    return true;
}

// The chunk header carries the payload's byte count, so the bytes must be complete before this is
// called.
void s_AppendChunk(uint32_t tag, const TArray<uint8_t> &bytes, TArray<uint8_t> *buffer) {
    uint32_t offset = 0;
    MsChunkWrite(MAP_STAGE_BLOAT, tag, bytes.Count(), &offset, buffer);
    buffer->AddArray(bytes);
}

// Takes nothing from the stripped input and leaves the cursor alone: the whole payload comes from
// the props and zones in the context.
bool s_BloatBuild(StBloatContext *context, const uint8_t **, const uint8_t *, TArray<uint8_t> *buffer) {
    TArray<uint8_t> nodes(256), placements(256), models(256);
    StBuild(context->props, context->zones, context->rect, &nodes, &placements, &models);
    s_AppendChunk(ST_TAG_NODES, nodes, buffer);
    s_AppendChunk(ST_TAG_PLACEMENTS, placements, buffer);
    s_AppendChunk(ST_TAG_MODELS, models, buffer);
    return true;
}

bool s_BloatEnd(StBloatContext *, const uint8_t **cursor, const uint8_t *end, TArray<uint8_t> *buffer) {
    if (!MsChunkRead(MAP_STAGE_STRIP, cursor, end, MS_CHUNK_TAG_END, nullptr))
        return false;
    MsChunkWrite(MAP_STAGE_BLOAT, MS_CHUNK_TAG_END, 0, nullptr, buffer);
    return true;
}

// The order is the layout of the output: header, three arrays, end tag.
constexpr StBloatStep ST_BLOAT_STEPS[] = {s_BloatHeader, s_BloatBuild, s_BloatEnd};

}  // namespace

CSight *StCreateDefault(const uint32_t paramBlock[4], const MapRect &mapRect) {
    auto *data = new StData;
    std::memcpy(data->paramBlock, paramBlock, sizeof data->paramBlock);
    data->mapRect = mapRect;
    auto *sight = new CSight;
    sight->data = data;
    return sight;
}

void StDestroy(CSight *sight) {
    if (!sight)
        return;
    // The sight's data are freed with it, so no references may be left by now.
    ASSERTMSG(!sight->data->refCount, "!m_refCount");
    delete sight->data;
    delete sight;
}

void StSetState(CSight *sight, uint32_t id, uint32_t value) {
    ASSERTMSG(sight, "sight");
    if (!sight)
        return;
    // An id that no placement carries is ignored. A sight from StCreateDefault has no ids, so it
    // returns here and never indexes its empty states.
    const auto found = sight->data->ids.find(id);
    if (found == sight->data->ids.end())
        return;
    ASSERTMSG(found->second < sight->states.Count(), "index < m_count");
    sight->states[found->second] = value;
}

bool StBloat(const MapRect &rect, uint32_t paramFlags, uint32_t bytes, const void *data, CProps *props,
             CZones *zones, MsProgress *progress, TArray<uint8_t> *buffer) {
    ASSERTMSG(data || !bytes, "stripData || !stripDataLength");
    ASSERTMSG(buffer, "buffer");
    StBloatContext context{progress, rect, paramFlags, props, zones};
    const uint8_t *cursor = static_cast<const uint8_t *>(data);
    const uint8_t *end = cursor ? cursor + bytes : cursor;
    for (StBloatStep step : ST_BLOAT_STEPS)
        if (!step(&context, &cursor, end, buffer))
            return false;
    return true;
}
