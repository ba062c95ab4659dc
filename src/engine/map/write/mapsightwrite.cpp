/*
 * Assembles sight element data from planes up to a whole chunk, and can swap the result into the
 * current map. Solids form model records, placements refer to models by byte offset, and nodes
 * refer to placements by index; MapwSightBoxesChunk keeps these references consistent for a list
 * of boxes.
 */
#include "engine/map/write/mapsightwrite.h"

#include "engine/map/mapint.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/sight/stapi.h"
#include "base/rtl/rtlprop.h"

MapwSightSolid MapwSightBox(uint32_t flags, const std::array<float, 3> &lo, const std::array<float, 3> &hi) {
    MapwSightSolid s;
    s.flags = flags;
    for (int a = 0; a < 3; ++a) {
        // A point is inside where n·p + d is at most 0 for each plane. For lo -10 and hi 10 on x,
        // d is -10 in both planes: x = 4 gives -14 and -6, while x = 12 gives 2 on the high side.
        std::array<float, 4> low{0, 0, 0, lo[a]}, high{0, 0, 0, -hi[a]};
        low[a] = -1;
        high[a] = 1;
        s.planes.push_back(low);
        s.planes.push_back(high);
    }
    return s;
}

MapwBytes MapwSightModel(const std::vector<MapwSightSolid> &solids, uint32_t base) {
    MapwWriter w;
    w.Put(uint32_t(solids.size()));
    // Offsets count from the start of the models array, hence base. With base 0 and two boxes the
    // first solid is at 4 + 8 = 12 and, at 8 + 16 × 6 = 104 bytes each, the second is at 116.
    uint32_t at = base + 4 + 4 * uint32_t(solids.size());
    for (const MapwSightSolid &s : solids) {
        w.Put(at);
        at += 8 + 16 * uint32_t(s.planes.size());
    }
    for (const MapwSightSolid &s : solids) {
        w.Put(s.flags).Put(uint32_t(s.planes.size()));
        for (const auto &p : s.planes)
            w.Put(p[0]).Put(p[1]).Put(p[2]).Put(p[3]);
    }
    return w.b;
}

MapwBytes MapwSightNodes(const std::vector<MapwSightNode> &nodes) {
    MapwWriter w;
    for (const MapwSightNode &n : nodes) {
        w.Put(n.child0).Put(n.child1).Put(n.split).Put(uint32_t(n.indexes.size()));
        for (uint32_t i : n.indexes)
            w.Put(i);
    }
    return w.b;
}

MapwBytes MapwSightPlacement(uint32_t model, const std::array<float, 12> &matrix, uint32_t id) {
    MapwWriter w;
    w.Put(model);
    for (float v : matrix)
        w.Put(v);
    w.Put(id);
    return w.b;
}

MapwBytes MapwSightChunk(uint32_t stage, const MapwBytes &nodes, const MapwBytes &placements,
                         const MapwBytes &models) {
    MapwWriter w;
    w.Put(uint32_t(0x53474854)).Put(uint32_t(2));
    // The closing tag has no length in this stage; other stages use the framed form below.
    if (stage == MAP_STAGE_STRIP) {
        w.Put(uint8_t(MS_CHUNK_TAG_END));
        return w.b;
    }
    uint8_t tag = 0;
    for (const MapwBytes *part : {&nodes, &placements, &models}) {
        w.Put(tag++).Put(uint32_t(part->size()));
        w.b.insert(w.b.end(), part->begin(), part->end());
    }
    w.Put(uint8_t(MS_CHUNK_TAG_END)).Put(uint32_t(0));
    return w.b;
}

MapwBytes MapwSightBoxesChunk(const std::vector<MapwSightBoxPlacement> &boxes) {
    MapwBytes models, placements;
    MapwSightNode root;
    for (const MapwSightBoxPlacement &b : boxes) {
        // The model's offset must be taken before its bytes are appended. One box model takes 112
        // bytes, so the bases run 0, 112, 224.
        const uint32_t base = uint32_t(models.size());
        const MapwBytes model = MapwSightModel({MapwSightBox(b.flags, b.lo, b.hi)}, base);
        models.insert(models.end(), model.begin(), model.end());
        // A placement is 4 + 48 + 4 = 56 bytes, so this division gives the index of the one about
        // to be added.
        root.indexes.push_back(uint32_t(placements.size() / 56));
        const MapwBytes p = MapwSightPlacement(base, MAPW_SIGHT_IDENTITY, b.id);
        placements.insert(placements.end(), p.begin(), p.end());
    }
    return MapwSightChunk(MAP_STAGE_BLOAT, MapwSightNodes({root}), placements, models);
}

bool MapTestSetSight(const MapwBytes &chunk) {
    auto *map = static_cast<CMapData *>(PropGetValue(PROP_SLOT_MAP));
    if (!map)
        return false;
    const MapRect rect = MapParamsRect(map->params);
    // The new element is created before the old one is destroyed, so a refused chunk leaves the
    // map unchanged. False is also returned when there is no current map.
    CSight *sight = StCreate(map->params.masked, rect, uint32_t(chunk.size()), chunk.data());
    if (!sight)
        return false;
    StDestroy(map->sight);
    map->sight = sight;
    return true;
}
