// The render pass of the device: models are queued into sort groups, each
// group is sorted by its rule, and the result is written as draw batches on
// queue 2. A batch ends where the lights run out of slots, so every batch
// is drawn with one set of lights.
#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grdevint.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodelqueue.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grmatint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t SHADER_FLAG_LIT = 0x80000;
constexpr uint32_t MATERIAL_FLAG_HALF_COLOR = 0x2000;

// Sort rule per group: 1 front to back by state, 2 back to front, 3 by state.
const uint32_t s_sortType[GR_SORTS] = {0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 2, 2};

std::vector<GrSubmodel *> s_groups[GR_SORTS];
// Nearest depth per texture-set id and per shader id.
std::vector<float> s_textureSetDepth;
std::vector<float> s_shaderDepth;

float &DepthEntry(std::vector<float> &table, uint32_t id, float fill) {
    ASSERT(id != DDI_INVALID_ID);
    if (id >= table.size())
        table.resize(size_t(id) + 1, fill);
    return table[id];
}

void UpdateNearestDepths(bool keep) {
    if (!keep) {
        std::fill(s_textureSetDepth.begin(), s_textureSetDepth.end(), INFINITY);
        std::fill(s_shaderDepth.begin(), s_shaderDepth.end(), INFINITY);
    }
    for (uint32_t group = GR_SORTS - 1; group >= 1; --group) {
        for (const GrSubmodel *sub : s_groups[group]) {
            float &ts = DepthEntry(s_textureSetDepth, sub->textureSetId, keep ? 0.0f : INFINITY);
            float &sh = DepthEntry(s_shaderDepth, sub->shaderId, keep ? 0.0f : INFINITY);
            if (!keep) {
                ts = std::min(ts, sub->depth);
                sh = std::min(sh, sub->depth);
            }
        }
    }
}

// Sorting works on packed keys beside the submodel pointers, so that the
// comparisons read one contiguous array instead of every submodel.
struct SortKey {
    uint64_t k[3];
    GrSubmodel *sub;
};

// Unsigned order of a float's value.
uint32_t FloatOrder(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

uint64_t Pair(uint32_t high, uint32_t low) {
    return (uint64_t(high) << 32) | low;
}

SortKey MakeKey(uint32_t sortType, GrSubmodel *sub) {
    const uint32_t frustum = uint32_t(sub->frustumId);
    switch (sortType) {
    case 1:  // front to back by state: nearest depths of shader, then texture set
        return {{Pair(FloatOrder(s_shaderDepth[sub->shaderId]), sub->shaderId),
                 Pair(FloatOrder(s_textureSetDepth[sub->textureSetId]), sub->textureSetId), frustum},
                sub};
    case 2:  // back to front, then by state
        return {{Pair(~FloatOrder(sub->depth), sub->shaderId), Pair(sub->textureSetId, frustum), 0}, sub};
    case 3:  // by state
        return {{Pair(sub->shaderId, sub->textureSetId), frustum, 0}, sub};
    default:
        ASSERTMSG(false, "No valid case for switch variable 's_sortType[sortGroup]'");
        return {{0, 0, 0}, sub};
    }
}

std::vector<SortKey> s_keys;

void SortGroup(uint32_t group) {
    std::vector<GrSubmodel *> &list = s_groups[group];
    if (list.size() < 2)
        return;
    s_keys.clear();
    for (GrSubmodel *sub : list)
        s_keys.push_back(MakeKey(s_sortType[group], sub));
    std::sort(s_keys.begin(), s_keys.end(), [](const SortKey &a, const SortKey &b) {
        if (a.k[0] != b.k[0])
            return a.k[0] < b.k[0];
        if (a.k[1] != b.k[1])
            return a.k[1] < b.k[1];
        return a.k[2] < b.k[2];
    });
    for (size_t i = 0; i < list.size(); ++i)
        list[i] = s_keys[i].sub;
}

struct Entry {
    GrSubmodel *sub;
    uint32_t group;
};

bool HasNormals(const GrSubmodel *sub) {
    if (sub->dynasetId == -1)
        return sub->geoset && sub->geoset->m_data && (sub->geoset->m_data->vertexFvf & GR_FVF_NORMAL);
    return sub->dynaset && (sub->dynaset->GetVertexFvf() & GR_FVF_NORMAL);
}

template <class T>
T *QueueRecord(CGrDevice *dev, uint32_t type, uint32_t *batchBytes) {
    auto *cmd = static_cast<T *>(IGrDeviceQueueAlloc(dev, 2, sizeof(T)));
    cmd->hdr.type = type;
    *batchBytes += cmd->hdr.size;
    return cmd;
}

// Writes the batch of order[begin, end) and answers nothing: the header
// learns its byte count after the sub-requests.
void WriteBatch(CGrDevice *dev, const std::vector<Entry> &order, size_t begin, size_t end) {
    size_t headerOffset = dev->m_queues[2].bytes;
    auto *header = static_cast<DdiCmdDrawBatch *>(IGrDeviceQueueAlloc(dev, 2, sizeof(DdiCmdDrawBatch)));
    header->hdr.type = DDI_CMD_DRAW_BATCH;
    header->ambient = GrLightGetAmbient();
    uint32_t batchBytes = header->hdr.size;
    uint32_t lastShader = DDI_INVALID_ID;
    uint32_t lastTextureSet = DDI_INVALID_ID;
    uint32_t lastGroup = 0;
    uint32_t sequence = 0;
    for (size_t i = begin; i < end; ++i) {
        const GrSubmodel *sub = order[i].sub;
        if (sub->shaderId != lastShader) {
            auto *cmd = QueueRecord<DdiCmdSetShader>(dev, DDI_CMD_SET_SHADER, &batchBytes);
            cmd->shaderId = sub->shaderId;
            cmd->driverFlags = sub->shaderFlags;
            lastShader = sub->shaderId;
        }
        if (sub->textureSetId != lastTextureSet) {
            auto *cmd = QueueRecord<DdiCmdSetTextureSet>(dev, DDI_CMD_SET_TEXTURE_SET, &batchBytes);
            cmd->textureSetId = sub->textureSetId;
            cmd->nearestDepth = s_textureSetDepth[sub->textureSetId];
            lastTextureSet = sub->textureSetId;
        }
        if (order[i].group != lastGroup || s_sortType[order[i].group] == 2)
            ++sequence;
        lastGroup = order[i].group;
        bool geoset = sub->dynasetId == -1;
        auto *cmd = QueueRecord<DdiCmdDraw>(dev, geoset ? DDI_CMD_DRAW_GEOSET : DDI_CMD_DRAW_DYNASET, &batchBytes);
        cmd->modelId = sub->modelId;
        cmd->submodel = sub->index;
        cmd->setId = uint32_t(geoset ? sub->geosetId : sub->dynasetId);
        cmd->frustumId = uint32_t(sub->frustumId);
        cmd->materialFlags = sub->materialFlags;
        cmd->color = (sub->materialFlags & MATERIAL_FLAG_HALF_COLOR) ? (sub->color >> 1) & 0x7F7F7F7F : sub->color;
        cmd->sequence = sequence;
        cmd->lightMask = sub->lightMask;
        cmd->constants = sub->constants.data();
        cmd->constantCount = uint32_t(sub->constants.size());
    }
    ASSERTMSG(headerOffset + sizeof(DdiCmdDrawBatch) <= dev->m_queues[2].bytes, "batchBytesOffset");
    auto *placed = reinterpret_cast<DdiCmdDrawBatch *>(reinterpret_cast<uint8_t *>(dev->m_queues[2].words.data()) +
                                                       headerOffset);
    placed->batchBytes = batchBytes;
}

}  // namespace

void IGrDeviceRenderReset() {
    for (std::vector<GrSubmodel *> &group : s_groups)
        group.clear();
    s_textureSetDepth.clear();
    s_shaderDepth.clear();
}

void GrDeviceRenderModels(HGrDevice device, uint32_t count, const HGrModel *models, uint32_t passFlags) {
    CGrDevice *dev = IGrDeviceFromHandle(device);
    ASSERT(dev);
    // Batches are written in place on queue 2, which no flush may be sending.
    ASSERT(dev->m_queueFlushing == GR_QUEUES);
    IGrDeviceOpenFrame(dev);
    if (count)
        IGrDeviceNoteDraw();
    GrPerfAdd(GR_COUNTER_RENDER_PASSES, 1);
    GrPerfAdd(GR_COUNTER_MODELS, count);
    for (std::vector<GrSubmodel *> &group : s_groups)
        group.clear();
    for (uint32_t i = 0; i < count; ++i) {
        CIGrModel *model = IGrModelFromHandle(models[i]);
        GrModelQueue(dev->m_id, model, dev->m_categoryTriangles, 0xFFFFFFFF, passFlags & 0xFF, s_groups);
    }
    UpdateNearestDepths((passFlags & GR_PASS_KEEP_DEPTHS) != 0);
    ASSERTMSG(s_groups[GR_SORT_DEFAULT].empty(), "!array[GR_SORT_DEFAULT].Count()");

    std::vector<Entry> order;
    for (uint32_t group = 1; group < GR_SORTS; ++group) {
        SortGroup(group);
        for (GrSubmodel *sub : s_groups[group])
            order.push_back({sub, group});
    }

    size_t at = 0;
    while (at < order.size()) {
        uint32_t usedSlots = 0;
        size_t end = at;
        for (; end < order.size(); ++end) {
            GrSubmodel *sub = order[end].sub;
            sub->lightMask = 0;
            if (!(dev->m_debugObject || (sub->shaderFlags & SHADER_FLAG_LIT)) || !HasNormals(sub))
                continue;
            auto *zone = static_cast<CGrLightZone *>(static_cast<CHandleObject *>(sub->lightZone));
            bool fits = GrLightSelectForModel(dev->m_id, zone, nullptr, &sub->bound, true, &sub->lightMask,
                                              &usedSlots);
            // Out of slots: this submodel opens the next batch, unless it
            // is the first of this one.
            if (!fits && end > at)
                break;
        }
        WriteBatch(dev, order, at, end);
        at = end;
    }
}
