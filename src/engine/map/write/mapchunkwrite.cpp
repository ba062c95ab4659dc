/*
 * Builds map chunks byte by byte and gathers them into a file image. The chunk functions append
 * packed fields through MapwPut, so neither struct padding nor field order in the structs reaches
 * the output. The MapwSet functions turn element, stage and kind into a chunk id and keep one
 * chunk per id. MapwSerialize then passes the list, in order, to the chunk-file writer. Several
 * writers take counts, versions or magics as arguments, which lets a header deliberately disagree
 * with its contents.
 */
#include "engine/map/write/mapchunkwrite.h"

#include <algorithm>

#include "base/rtl/rtlstr.h"
#include "base/services/riff.h"
#include "engine/map/props/prapi.h"

namespace {

void PutVec3(MapwBytes *out, const MathVec3 &v) {
    MapwPut(out, v.x);
    MapwPut(out, v.y);
    MapwPut(out, v.z);
}

std::vector<MapwChunk>::iterator FindChunk(MapwFile *file, uint32_t id) {
    return std::find_if(file->chunks.begin(), file->chunks.end(), [id](const MapwChunk &c) { return c.id == id; });
}

// Replacing keeps the chunk's place in the file; a new id goes to the end.
void SetChunk(MapwFile *file, uint32_t id, MapwBytes data) {
    auto it = FindChunk(file, id);
    if (it != file->chunks.end())
        it->data = std::move(data);
    else
        file->chunks.push_back({id, std::move(data)});
}

}  // namespace

MapwBytes MapwHeaderChunk(uint32_t version, uint32_t magic) {
    MapwBytes out;
    MapwPut(&out, magic);
    MapwPut(&out, version);
    return out;
}

MapwBytes MapwParamsChunk(const MapwParams &params, const char16_t *fileName) {
    MapwBytes out;
    MapwPut(&out, MAP_PARAMS_MAGIC);
    MapwPut(&out, MAP_PARAMS_FORMAT);
    MapwPut(&out, params.rect.x0);
    MapwPut(&out, params.rect.y0);
    MapwPut(&out, params.rect.x1);
    MapwPut(&out, params.rect.y1);
    // The mask stops flag bits 24 and up from spilling into the version byte.
    MapwPut(&out, uint32_t(params.version) << 24 | (params.flags & 0xFFFFFF));
    // The block can be read back only under the same file name, since XOR with the same hash
    // restores each word. Renaming a file therefore means writing this chunk again.
    const uint32_t mask = StrHashI(fileName);
    for (uint32_t word : params.block)
        MapwPut(&out, word ^ mask);
    return out;
}

MapwBytes MapwMissionChunk(const MapwMission &mission) {
    MapwBytes out;
    MapwPut(&out, MAP_MISSION_MAGIC);
    MapwPut(&out, MAP_MISSION_VERSION);
    PutVec3(&out, mission.eye);
    PutVec3(&out, mission.target);
    // Both point lists are written even when empty, each as a bare count of 0, and the word pairs
    // follow as the third list. A point takes 13 bytes: two 4-byte coordinates, a 1-byte angle and
    // a 4-byte value.
    for (const auto &list : mission.points) {
        MapwPut(&out, uint16_t(list.size()));
        for (const MapwStartPoint &p : list) {
            MapwPut(&out, p.x);
            MapwPut(&out, p.y);
            MapwPut(&out, p.angle);
            MapwPut(&out, p.value);
        }
    }
    MapwPut(&out, uint16_t(mission.words.size()));
    for (const auto &w : mission.words) {
        MapwPut(&out, w.first);
        MapwPut(&out, w.second);
    }
    return out;
}

MapwBytes MapwVisCodes(const uint8_t blocks[256]) {
    MapwBytes out;
    uint32_t i = 0;
    while (i < 256) {
        const uint8_t d = blocks[i];
        uint32_t run = 1;
        // The cap keeps run - 2 within one byte; the longest run possible here, 256 equal blocks,
        // is stored as 254.
        while (i + run < 256 && blocks[i + run] == d && run < 257)
            ++run;
        out.push_back(d);
        // A doubled value announces a count byte, so even a run of exactly two needs one: 7, 7
        // becomes 7, 7, 0. Five 7s become 7, 7, 3, and a lone 7 stays one byte.
        if (run >= 2) {
            out.push_back(d);
            out.push_back(uint8_t(run - 2));  // further repetitions; detection starts afresh
        }
        i += run;
    }
    return out;
}

MapwBytes MapwVisBlob(uint32_t chunksX, uint32_t chunksY, const std::vector<MapwVisChunk> &chunks) {
    std::vector<int32_t> table(size_t(chunksX) * chunksY, -1);
    MapwBytes records;
    const uint32_t tableBytes = uint32_t(table.size() * 4);
    for (const MapwVisChunk &c : chunks) {
        // Offsets count from the start of the blob, table included. In a 2 by 2 table of 16 bytes
        // the first record is at 16; with 7 code bytes after its two floats it takes 15, so the
        // next is at 31. An index beyond the table throws, and cx must be below chunksX or it
        // names a slot in a later row. A repeated chunk leaves the later offset in the table.
        table.at(c.cx + size_t(chunksX) * c.cy) = int32_t(tableBytes + records.size());
        MapwPut(&records, c.base);
        MapwPut(&records, c.scale);
        records.insert(records.end(), c.codes.begin(), c.codes.end());
    }
    MapwBytes out;
    for (int32_t entry : table)
        MapwPut(&out, entry);
    out.insert(out.end(), records.begin(), records.end());
    return out;
}

MapwBytes MapwVisDataChunk(float margin, const MapwBytes &blob, uint32_t version, uint32_t magic) {
    MapwBytes out;
    MapwPut(&out, magic);
    MapwPut(&out, version);
    MapwPut(&out, margin);
    // The blob's length precedes it, so the offsets in its table are relative to the byte after
    // this field.
    MapwPut(&out, uint32_t(blob.size()));
    out.insert(out.end(), blob.begin(), blob.end());
    return out;
}

MapwBytes MapwLightChunk(const std::vector<MapwLight> &lights, uint32_t count, uint8_t version, uint32_t magic) {
    MapwBytes out;
    MapwPut(&out, magic);
    MapwPut(&out, version);
    // A given count changes the header alone: count 5 with one light still writes one 24-byte
    // record.
    MapwPut(&out, uint16_t(count == UINT32_MAX ? lights.size() : count));
    for (const MapwLight &l : lights) {
        MapwPut(&out, l.x);
        MapwPut(&out, l.y);
        MapwPut(&out, l.z);
        MapwPut(&out, l.nearRange);
        MapwPut(&out, l.farRange);
        out.insert(out.end(), l.colour, l.colour + 3);
        MapwPut(&out, l.intensity);
    }
    return out;
}

MapwBytes MapwCollisionChunk(const std::vector<std::vector<MapwCollisionVertex>> &shapes, uint32_t vertexCount,
                             uint8_t version, uint32_t magic) {
    // The total is needed before any shape is written, because it belongs in the header.
    uint32_t total = 0;
    for (const auto &shape : shapes)
        total += uint32_t(shape.size());
    MapwBytes out;
    MapwPut(&out, magic);
    MapwPut(&out, version);
    MapwPut(&out, uint16_t(shapes.size()));
    MapwPut(&out, uint16_t(vertexCount == UINT32_MAX ? total : vertexCount));
    for (const auto &shape : shapes) {
        // The per-shape count is one byte, so a shape can have at most 255 vertices. Each vertex
        // takes 9 bytes.
        MapwPut(&out, uint8_t(shape.size()));
        for (const MapwCollisionVertex &v : shape) {
            MapwPut(&out, v.x);
            MapwPut(&out, v.y);
            MapwPut(&out, v.value);
        }
    }
    return out;
}

MapwBytes MapwElementChunk(uint32_t element, const MapwBytes &payload) {
    MapwBytes out;
    MapwPut(&out, MAPW_ELEMENT_TAG | element);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

MapwBytes MapwPathList(const std::vector<std::u16string> &names) {
    std::u16string block;
    for (const auto &name : names) {
        block += name;
        block.push_back(0);
    }
    // MapPathWrite gets only a pointer, so the block has to mark its own end: names a and b become
    // a, 0, b, 0, 0. An empty name would put that end mark too early.
    block.push_back(0);
    TArray<uint8_t> out;
    MapPathWrite(block.c_str(), &out);
    return MapwBytes(out.Ptr(), out.Ptr() + out.Count());
}

// Terminates each name but adds no closing null, so the list ends where the chunk does.
MapwBytes MapwPathListRaw(const std::vector<std::u16string> &names, uint32_t signature, uint8_t version) {
    MapwBytes out;
    MapwPut(&out, signature);
    MapwPut(&out, version);
    for (const auto &name : names) {
        for (char16_t c : name)
            MapwPut(&out, c);
        MapwPut(&out, char16_t(0));
    }
    return out;
}

void MapwSetData(MapwFile *file, uint32_t element, uint32_t stage, MapwBytes data) {
    SetChunk(file, MapChunkId(element, stage, false), std::move(data));
}

void MapwSetDeps(MapwFile *file, uint32_t element, uint32_t stage, const std::vector<std::u16string> &names) {
    SetChunk(file, MapChunkId(element, stage, true), MapwPathList(names));
}

void MapwSetDepsRaw(MapwFile *file, uint32_t element, uint32_t stage, MapwBytes list) {
    SetChunk(file, MapChunkId(element, stage, true), std::move(list));
}

// Removing a chunk that is not there does nothing.
void MapwRemove(MapwFile *file, uint32_t element, uint32_t stage, bool dependencies) {
    auto it = FindChunk(file, MapChunkId(element, stage, dependencies));
    if (it != file->chunks.end())
        file->chunks.erase(it);
}

const MapwBytes *MapwFind(const MapwFile &file, uint32_t id) {
    // The pointer returned aims into file.chunks, so adding or removing chunks can invalidate it.
    for (const MapwChunk &c : file.chunks)
        if (c.id == id)
            return &c.data;
    return nullptr;
}

bool MapwHas(const MapwFile &file, uint32_t element, uint32_t stage, bool dependencies) {
    return MapwFind(file, MapChunkId(element, stage, dependencies)) != nullptr;
}

MapwBytes MapwSerialize(const MapwFile &file) {
    HRiff riff = RiffCreate(file.fileType);
    for (const MapwChunk &c : file.chunks) {
        TArray<uint8_t> *data = RiffChunkBeginWrite(riff, c.id);
        // An empty vector's data() may be null, so nothing is appended for it.
        if (!c.data.empty())
            data->AddRange(c.data.data(), uint32_t(c.data.size()));
        RiffChunkEndWrite(riff, c.id);
    }
    TArray<uint8_t> out;
    RiffSerialize(riff, &out);
    // The bytes are already in out, so the riff handle can be closed before they are copied.
    HandleClose(HandleToRec(riff));
    return MapwBytes(out.Ptr(), out.Ptr() + out.Count());
}
