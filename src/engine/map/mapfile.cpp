// Map files: building a default map, loading one from the chunk file's
// bytes, bloating a file into the next stage, destroying a map, and the
// file-name lists the elements depend on. Everything here is driven by the
// map type's element list and the element table (mapdata.cpp).
#include <cstdio>
#include <cstring>
#include <string>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/services/riff.h"
#include "engine/map/mapint.h"
#include "engine/map/props/prapi.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/zones/znapi.h"
#include "engine/model/mdlapi.h"

namespace {

// Indexed by MapStop::kind, so the order must hold: 0 is an element's data chunk, 1 its dependency
// chunk.
const char16_t *const s_typeText[2] = {u"Data", u"Dependencies"};

// Four signature bytes and one version byte. The names follow directly, so the first one starts at
// offset 5.
constexpr uint32_t MAP_PATH_HEADER_BYTES = 5;

std::u16string PrintableName(const char16_t *name) {
    return FileNameOrIdString(name);
}

// Both callers test this before they open or allocate anything, so a refused file leaves nothing
// to clean up.
bool ValidRiffType(uint32_t bytes, const void *data) {
    const uint8_t type = RiffGetType(bytes, data);
    return type == 1 || type == 3;
}

// Where and why an element stopped a load or bloat run.
struct MapStop {
    // Null means the run is still good. The loops, the cleanup and the return values all test this
    // field, so every stop has to set it.
    const char *what = nullptr;
    // Index into s_typeText for the log line. It stays 0 unless the dependency chunk was the one
    // that failed.
    uint32_t kind = 0;
};

// Reads an element's dependency chunk into list (ended by an empty name).
// False when the chunk is there but does not read; *found tells whether it
// was there.
bool ReadDependencies(HRiff riff, uint32_t element, uint32_t stage, std::vector<char16_t> *list, bool *found) {
    // The last argument selects the chunk: true for the element's dependencies, false for its
    // data.
    const uint32_t id = MapChunkId(element, stage, true);
    uint32_t bytes = 0;
    const void *data = RiffChunkLock(riff, id, &bytes);
    *found = data != nullptr;
    // A missing chunk is no failure, and there is no lock to give back.
    if (!data)
        return true;
    const bool ok = MapPath(bytes, data, list);
    RiffChunkUnlock(riff, id);
    // MapPath ends each name with a zero but does not close the list. This extra zero is the empty
    // name that readers stop at. A chunk holding only the header thus gives found = true and a
    // list of one zero.
    if (ok)
        list->push_back(0);
    return ok;
}

}  // namespace

// Runs the createDefault of each element in list order; an element without one stays as
// MapDataAlloc left it. The caller owns the result and releases it with MapDataDestroy.
CMapData *MapDataCreateDefault(uint32_t type, const MathVec2 &dims, MsProgress *progress) {
    ASSERTMSG(type < MAP_TYPES, "type < MAP_TYPES");
    CMapData *map = MapDataAlloc(type);
    const MapTypeInfo &info = MapGetTypeInfo(type);
    for (uint32_t i = 0; i < info.count; ++i) {
        const MapChunkInfo &chunk = MapGetChunkInfo(info.elements[i].element);
        MsProgressPush(progress, 1.0f / float(info.count));
        // The caller's extent always admits every element's default.
        if (chunk.createDefault && !chunk.createDefault(dims, type, info.stage, progress, map))
            ErrAssert("chunk.createDefault", __FILE__, __LINE__);
        MsProgressPop(progress);
    }
    return map;
}

// Loads the elements in list order and returns null if one of them fails. An element with neither
// data nor dependencies falls back to its createDefault; without one, the load stops. On success
// the caller owns the map.
CMapData *MapDataLoad(uint32_t type, const char16_t *fileName, uint32_t bytes, const void *data,
                      MsProgress *progress) {
    ASSERTMSG(type < MAP_TYPES, "type < MAP_TYPES");
    ASSERTMSG(fileName, "filename");
    ASSERTMSG(bytes, "dataBytes");
    ASSERTMSG(data, "data");
    if (!ValidRiffType(bytes, data)) {
        LogMsg(2, u"Map '%s' is not a valid riff type", PrintableName(fileName).c_str());
        return nullptr;
    }

    HRiff riff = RiffOpen(RIFF_OPEN_INPLACE, bytes, data);
    std::vector<char16_t> deps;
    deps.reserve(4096);
    CMapData *map = MapDataAlloc(type);
    const MapTypeInfo &info = MapGetTypeInfo(type);
    const uint32_t stage = info.stage;

    MapStop stop;
    uint32_t failed = 0;
    for (uint32_t i = 0; i < info.count && !stop.what; ++i) {
        const uint32_t element = info.elements[i].element;
        const MapChunkInfo &chunk = MapGetChunkInfo(element);
        // Unlike createDefault and destroy, which may be null, load is required for each element
        // of a loadable type.
        ASSERTMSG(chunk.load, "info.load");
        MsProgressPush(progress, 1.0f / float(info.count));
        deps.clear();

        bool haveDeps = false;
        if (!ReadDependencies(riff, element, stage, &deps, &haveDeps)) {
            stop = {"corrupt", 1};
            failed = i;
            break;
        }

        const uint32_t id = MapChunkId(element, stage, false);
        uint32_t chunkBytes = 0;
        const void *chunkData = RiffChunkLock(riff, id, &chunkBytes);
        // One of the two chunks is enough to go on. With dependencies only, load is called with
        // null chunk data, so the loaders have to accept that.
        if (!chunkData && !haveDeps) {
            if (!chunk.createDefault) {
                stop = {"missing", 0};
                failed = i;
                break;
            }
            // The extent is taken from the params as they stand at this point, so an element that
            // sets them must come earlier in the list. For example, x0 = -100 and x1 = 300 give a
            // width of 400.
            const MathVec2 dims{map->params.x1 - map->params.x0, map->params.y1 - map->params.y0};
            if (!chunk.createDefault(dims, type, stage, progress, map)) {
                stop = {"missing", 0};
                failed = i;
                break;
            }
            MsProgressPop(progress);
            continue;
        }
        // A null list means there was no dependency chunk; a chunk without names gives a pointer
        // to a single zero instead.
        const uint32_t ok = chunk.load(stage, fileName, type, chunkBytes, chunkData, haveDeps ? deps.data() : nullptr,
                                       progress, map);
        // Unlocked before ok is tested, so a failed load gives its lock back too.
        if (chunkData)
            RiffChunkUnlock(riff, id);
        if (!ok) {
            stop = {"corrupt", 0};
            failed = i;
            break;
        }
        MsProgressPop(progress);
    }

    if (stop.what) {
        const uint32_t element = info.elements[failed].element;
        MapDataLogChunkError(2, fileName, stop.what, MapGetChunkInfo(element).name, stage, stop.kind);
        // The failing element's task stays open: a default map built next
        // with the same tracker fills that element's share.
        for (uint32_t i = failed; i-- > 0;) {
            // Undoes the finished elements, last one first: with failed = 3 it destroys 2, 1 and
            // 0, and with failed = 0 none. The failed element's own destroy is not called, so its
            // load or createDefault must release what it made before returning 0.
            const MapChunkInfo &chunk = MapGetChunkInfo(info.elements[i].element);
            if (chunk.destroy)
                chunk.destroy(stage, map);
        }
        MapDataFree(map);
        map = nullptr;
    }

    HandleClose(HandleToRec(riff));
    // This setting is not tied to a map object. A failed load leaves it as it was, and
    // MapDataDestroy puts it back to 0.
    if (map)
        ModelSetMaterialVariant(MapParamsVersion(map->params) >= 3 ? 1 : 0);
    return map;
}

// Turns each chunk of the stage before target into its target form and writes the result to dest.
// Returns 1 on success. On failure it returns 0 and no file is serialized into dest.
uint32_t MapDataBloat(const char16_t *fileName, uint32_t bytes, const void *data, uint32_t type, uint32_t target,
                      MsProgress *progress, TArray<uint8_t> *dest, MapNameMapper mapper, uint32_t mapperUser) {
    ASSERTMSG(fileName, "filename");
    ASSERTMSG(bytes, "dataBytes");
    ASSERTMSG(data, "data");
    ASSERTMSG(type < MAP_TYPES, "mapType < MAP_TYPES");
    ASSERTMSG(target < MAP_STAGES, "mapStage < MAP_STAGES");
    ASSERTMSG(type != MAP_TYPE_EDIT || target == MAP_STAGE_RAW, "mapType != MAP_TYPE_EDIT || mapStage == MAP_STAGE_RAW");
    ASSERTMSG(dest, "buffer");
    dest->SetChunk(0x20000);
    if (!ValidRiffType(bytes, data)) {
        LogMsg(2, u"Map '%s' is not a valid riff type", PrintableName(fileName).c_str());
        return 0;
    }

    // Target 2 reads the stage 1 chunks. Target 0 has no stage before it, so it reads and writes
    // stage 0.
    const uint32_t source = target ? target - 1 : 0;
    const MapTypeInfo &info = MapGetTypeInfo(type);
    HRiff srcRiff = RiffOpen(RIFF_OPEN_INPLACE, bytes, data);
    ASSERTMSG(srcRiff, "srcRiff");
    HRiff dstRiff = RiffCreate(info.fileType);
    ASSERTMSG(dstRiff, "dstRiff");
    std::vector<char16_t> deps, mapped;
    deps.reserve(128);
    mapped.reserve(128);
    // Handed to each bloat call in turn, so later elements can use what earlier ones left in it.
    // This function frees the contents after the loop, on success and failure alike.
    MapBloatState state;

    MapStop stop;
    uint32_t failed = 0;
    for (uint32_t i = 0; i < info.count && !stop.what; ++i) {
        const MapTypeElement &entry = info.elements[i];
        const MapChunkInfo &chunk = MapGetChunkInfo(entry.element);
        MsProgressPush(progress, 1.0f / float(info.count));
        deps.clear();

        bool haveDeps = false;
        // With the flag set, the dependency chunk is neither read nor carried over, and haveDeps
        // stays false. Such an element then needs a data chunk or a createDefault.
        if (!(entry.flags & MAP_TYPE_ELEMENT_NO_DEPS) &&
            !ReadDependencies(srcRiff, entry.element, source, &deps, &haveDeps)) {
            stop = {"corrupt", 1};
            failed = i;
            break;
        }

        const uint32_t srcId = MapChunkId(entry.element, source, false);
        uint32_t srcBytes = 0;
        const void *srcData = RiffChunkLock(srcRiff, srcId, &srcBytes);
        if (!srcData && !haveDeps) {
            if (!chunk.createDefault) {
                stop = {"missing", 0};
                failed = i;
                break;
            }
            MsProgressPop(progress);  // defaulted when the map loads
            continue;
        }

        const uint32_t dstId = MapChunkId(entry.element, target, false);
        TArray<uint8_t> *dstBuffer = RiffChunkBeginWrite(dstRiff, dstId);
        ASSERTMSG(dstBuffer, "dstBuffer");
        dstBuffer->SetChunk(0x20000);
        uint32_t ok = 1;
        if (chunk.bloat)
            ok = chunk.bloat(target, type, srcBytes, srcData, haveDeps ? deps.data() : nullptr, &state, progress,
                             dstBuffer);
        // An empty buffer after a good bloat means "copy the source as it is". This serves
        // elements without a bloat function and those with nothing to change. A bloat therefore
        // cannot produce an empty chunk from a source that has data.
        if (ok && !dstBuffer->Count() && srcData)
            dstBuffer->AddRange(static_cast<const uint8_t *>(srcData), srcBytes);
        // Has to come after the copy above, which still reads the locked bytes.
        if (srcData)
            RiffChunkUnlock(srcRiff, srcId);
        RiffChunkEndWrite(dstRiff, dstId);
        if (!ok) {
            stop = {"corrupt", 0};
            failed = i;
            break;
        }

        if (haveDeps) {
            const char16_t *list = deps.data();
            // Only the written list is mapped; the bloat call above already got the names as the
            // source file has them.
            if (mapper) {
                mapped.clear();
                for (const char16_t *name = list; *name; name += std::char_traits<char16_t>::length(name) + 1) {
                    char16_t scratch[MAP_PATH_MAX];
                    // The result may point into scratch, which lasts for one pass, so it is copied
                    // at once. It must not be empty: an empty name would end the new list early
                    // and drop the names after it.
                    const char16_t *to = mapper(name, MAP_PATH_MAX, scratch, mapperUser);
                    ASSERTMSG(to, "dst");
                    mapped.insert(mapped.end(), to, to + std::char_traits<char16_t>::length(to) + 1);
                }
                mapped.push_back(0);
                list = mapped.data();
            }
            const uint32_t depId = MapChunkId(entry.element, target, true);
            MapPathWrite(list, RiffChunkBeginWrite(dstRiff, depId));
            RiffChunkEndWrite(dstRiff, depId);
        }
        MsProgressPop(progress);
    }

    if (stop.what) {
        // Reports the source stage, since that is where the bad or missing chunk was read.
        MapDataLogChunkError(2, fileName, stop.what, MapGetChunkInfo(info.elements[failed].element).name, source,
                             stop.kind);
    }

    if (state.terrain)
        TerrainDestroy(state.terrain);
    if (state.props)
        PropsDestroy(state.props);
    if (state.zones)
        ZonesDestroy(state.zones);
    if (state.collision)
        MapCollisionFree(state.collision);

    // Serialized only when all elements went through, so dest never receives a partial file.
    if (!stop.what)
        RiffSerialize(dstRiff, dest);
    HandleClose(HandleToRec(srcRiff));
    HandleClose(HandleToRec(dstRiff));
    return stop.what ? 0 : 1;
}

// Destroys the elements in reverse list order, so one that relies on an earlier element goes
// before it. The map must not be null.
void MapDataDestroy(CMapData *map) {
    ASSERTMSG(map, "map");
    // Resets the variant whichever map is destroyed. Destroying an old map after loading a new one
    // would therefore undo the new map's choice.
    ModelSetMaterialVariant(0);
    const MapTypeInfo &info = MapGetTypeInfo(map->type);
    for (uint32_t i = info.count; i-- > 0;) {
        const MapChunkInfo &chunk = MapGetChunkInfo(info.elements[i].element);
        if (chunk.destroy)
            chunk.destroy(info.stage, map);
    }
    MapDataFree(map);
}

bool MapPathNameValid(const char16_t *name) {
    if (!name)
        return false;
    const size_t chars = std::char_traits<char16_t>::length(name);
    // The upper limit leaves room for the closing zero in a buffer of MAP_PATH_MAX characters.
    return chars >= 1 && chars < MAP_PATH_MAX;
}

// Appends the names to list, each with its zero, without clearing it first or adding a closing
// empty name. Returns 0 on a bad header or name, with list as it was on entry. A chunk with no
// names is valid.
uint32_t MapPath(uint32_t bytes, const void *data, std::vector<char16_t> *list) {
    ASSERTMSG(bytes, "dataLength");
    ASSERTMSG(data, "data");
    ASSERTMSG(list, "filenames");
    const auto *p = static_cast<const uint8_t *>(data);
    if (bytes < MAP_PATH_HEADER_BYTES) {
        LogMsg(2, u"MapPath: Invalid size");
        return 0;
    }
    uint32_t signature;
    memcpy(&signature, p, 4);
    // Both signatures are read, but MapPathWrite writes only the current one.
    if (signature != MAP_PATH_SIGNATURE && signature != MAP_PATH_SIGNATURE_OLD) {
        LogMsg(2, u"MapPath: Invalid signature (expected %x, found %x)", MAP_PATH_SIGNATURE, signature);
        return 0;
    }
    if (p[4] != MAP_PATH_VERSION) {
        LogMsg(2, u"MapPath: Invalid version (found %u, expected %u)", uint32_t(p[4]), MAP_PATH_VERSION);
        return 0;
    }

    // The names are not aligned in the chunk: copy them out whole first.
    const uint32_t chars = (bytes - MAP_PATH_HEADER_BYTES) / 2;
    std::u16string text(chars, u'\0');
    memcpy(text.data(), p + MAP_PATH_HEADER_BYTES, size_t(chars) * 2);
    // Remembered so that a bad name can take back the names already appended in this call.
    const size_t entry = list->size();
    size_t at = 0;
    for (;;) {
        // For "a", zero, "bc", zero (5 characters), the zeros are found at 1 and 4. The search
        // then starts at 5, finds nothing and ends the loop.
        const size_t end = text.find(u'\0', at);
        if (end == std::u16string::npos)
            break;  // bytes after the last zero are ignored
        const std::u16string name = text.substr(at, end - at);
        // An empty name fails here as well, so two zeros in a row reject the whole chunk.
        if (!MapPathNameValid(name.c_str())) {
            LogMsg(2, u"MapPath: Invalid filename '%s'", PrintableName(name.c_str()).c_str());
            list->resize(entry);
            return 0;
        }
        list->insert(list->end(), name.c_str(), name.c_str() + name.size() + 1);
        at = end + 1;
    }
    return 1;
}

// Takes a list closed by an empty name but does not write that closing zero, because MapPath would
// refuse it as an invalid name. An empty list gives just the 5 header bytes.
void MapPathWrite(const char16_t *names, TArray<uint8_t> *dest) {
    ASSERTMSG(names, "filenames");
    ASSERTMSG(dest, "buffer");
    const uint32_t signature = MAP_PATH_SIGNATURE;
    dest->AddRange(reinterpret_cast<const uint8_t *>(&signature), 4);
    dest->Add(uint8_t(MAP_PATH_VERSION));
    for (const char16_t *name = names; *name;) {
        ASSERTMSG(MapPathNameValid(name), "pathValid");
        const size_t chars = std::char_traits<char16_t>::length(name) + 1;
        dest->AddRange(reinterpret_cast<const uint8_t *>(name), uint32_t(chars * 2));
        name += chars;
    }
}

void MapDataLogChunkError(uint32_t severity, const char16_t *fileName, const char *what, const char16_t *element,
                          uint32_t stage, uint32_t kind) {
    ASSERTMSG(stage < MAP_STAGES, "mapStage < arrsize(s_stageText)");
    ASSERTMSG(kind < 2, "chunkType < arrsize(s_typeText)");
    // The %S is for what, the one narrow string here; the %s arguments are all 16-bit text.
    LogMsg(int(severity), u"Map '%s' %S chunk '%s %s %s'", PrintableName(fileName).c_str(), what, element,
           MapStageText(stage), s_typeText[kind]);
}
