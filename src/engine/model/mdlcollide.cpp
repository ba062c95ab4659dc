// Collision queries of an instance's collision layers (the position-only
// meshes of its geometry, numbered from 1) in world space, and the collision
// stream of a model file: opened (expanded from the compressed stream once
// when missing) and read without building an instance.
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/services/riff.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grgeoray.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlanim.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlint.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace {

// Vertical probes start this far above the point (up is -z) and run down.
constexpr float PROBE_HEIGHT = 12000.0f;
constexpr float PROBE_DOWN[3] = {0, 0, 1};
// The probe geoset's indexes are 16 bits wide and count its vertices one by
// one: 65535 vertices, a whole number of triangles.
constexpr uint32_t PROBE_MAX_VERTICES = 65535 / 3 * 3;

constexpr uint32_t RECORD_BYTES = 16;
constexpr uint32_t COUNTED_HEAD_BYTES = 8;  // version word, count
constexpr uint32_t GROUP_HEAD_BYTES = 8;    // kind, plane count

static_assert(sizeof(ModelCollisionRecord) == RECORD_BYTES && std::is_trivially_copyable_v<ModelCollisionRecord>);
static_assert(sizeof(ModelCollisionPlane) == RECORD_BYTES && std::is_trivially_copyable_v<ModelCollisionPlane>);

// Shared by every probe-geoset query (interactive thread only): the
// collected triangles and their index list, kept to save reallocation.
std::vector<float> s_probeVertices;
std::vector<uint16_t> s_probeIndexes;

uint32_t LayerCount(const CModel *m) {
    return m->m_geom ? uint32_t(m->m_geom->m_meshGeosets.size()) : 0;
}

HGrGeoset Layer(const CModel *m, uint32_t layer) {
    return m->m_geom->m_meshGeosets[layer - 1];
}

void ProbeStart(const float point[3], float start[3]) {
    start[0] = point[0];
    start[1] = point[1];
    start[2] = point[2] - PROBE_HEIGHT;
}

uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

uint32_t TriangleChecksum(const std::vector<float> &xyz) {
    const uint32_t count = uint32_t(xyz.size() / 3);
    uint32_t sum = count;
    for (uint32_t i = 0; i < count; ++i) {
        const float *p = &xyz[3 * size_t(i)];
        sum = (sum << 4) ^ Bits(p[2]) ^ Bits(p[0]) ^ Bits(p[1]);
    }
    return sum;
}

void CloseGeoset(HGrGeoset *geoset) {
    HandleCloseSafe(HandleToRec(*geoset));
    *geoset = nullptr;
}


// A collision stream locked and opened as a chunk file in place, when it is
// of the plain chunk-file type; anything else is left alone.
class CollisionStream {
public:
    explicit CollisionStream(HFile file) : m_file(file) {
        uint32_t bytes = 0;
        m_data = FileLock(file, &bytes);
        if (m_data && RiffGetType(bytes, m_data) == MDL_FILE_TYPE_MODEL)
            m_riff = RiffOpen(RIFF_OPEN_INPLACE, bytes, m_data);
    }
    ~CollisionStream() {
        if (m_riff)
            HandleClose(HandleToRec(m_riff));
        FileUnlock(m_file, m_data);
    }
    CollisionStream(const CollisionStream &) = delete;
    CollisionStream &operator=(const CollisionStream &) = delete;

    bool IsOpen() const { return m_riff != nullptr; }
    // Calls use(data, bytes) on the chunk when it is there.
    template <class Use>
    void WithChunk(uint32_t id, Use use) {
        uint32_t bytes = 0;
        const auto *data = static_cast<const uint8_t *>(RiffChunkLock(m_riff, id, &bytes));
        if (!data)
            return;
        use(data, bytes);
        RiffChunkUnlock(m_riff, id);
    }

private:
    HFile m_file;
    const void *m_data = nullptr;
    HRiff m_riff = nullptr;
};

// The records of a {version, count, count × 16 bytes} chunk, or null when
// the version differs or the records do not fit.
const uint8_t *CountedRecords(const uint8_t *data, uint32_t bytes, uint32_t version, uint32_t *count) {
    if (bytes < COUNTED_HEAD_BYTES || MdlRead32(data) != version)
        return nullptr;
    *count = MdlRead32(data + 4);
    if (uint64_t(*count) * RECORD_BYTES > bytes - COUNTED_HEAD_BYTES)
        return nullptr;
    return data + COUNTED_HEAD_BYTES;
}

}  // namespace

uint32_t ModelGetCollisionGeoset(HModel model, const float point[3], uint32_t layer, float radius, HGrGeoset *geoset,
                                 uint32_t *checksum, uint32_t *changed) {
    CModel *m = MODEL_FROM_HANDLE(model);
    ASSERTMSG(point, "point");
    ASSERTMSG(layer, "layer");
    ASSERTMSG(geoset, "geoset");
    ASSERTMSG(checksum, "checksum");
    ASSERTMSG(changed, "geosetChanged");
    ModelApplyWorldTransform(m, false);

    s_probeVertices.clear();
    s_probeIndexes.clear();
    // The layers are the file's: one that failed to load, or an older file,
    // has fewer than the caller knows of. Nothing is met there.
    if (layer > LayerCount(m)) {
        LOG_THROTTLED_A(2, "Model: collision layer %u of %u asked of '%S'", layer, LayerCount(m),
                        MdlPrintableName(m->m_geom ? m->m_geom->m_fileName.c_str() : u"").c_str());
    } else {
        float start[3];
        ProbeStart(point, start);
        GrGeosetCollectTriangles(Layer(m, layer), start, PROBE_DOWN, radius, &s_probeVertices);
    }
    if (s_probeVertices.empty()) {
        *checksum = 0;
        CloseGeoset(geoset);
        *changed = 1;
        return 1;
    }
    if (s_probeVertices.size() > 3 * size_t(PROBE_MAX_VERTICES)) {
        LOG_THROTTLED_A(2, "Model: collision probe met %zu triangles, kept the first %u",
                        s_probeVertices.size() / 9, PROBE_MAX_VERTICES / 3);
        s_probeVertices.resize(3 * size_t(PROBE_MAX_VERTICES));
    }
    const uint32_t count = uint32_t(s_probeVertices.size() / 3);
    GrTransformPoints(GR_TRANSFORM_WORLD, false, count, reinterpret_cast<float(*)[3]>(s_probeVertices.data()));
    const uint32_t sum = TriangleChecksum(s_probeVertices);
    if (sum == *checksum) {
        *changed = 0;
        return 0;
    }
    s_probeIndexes.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        s_probeIndexes[i] = uint16_t(i);
    CloseGeoset(geoset);
    *geoset = GrGeosetCreate(count, GR_FVF_POSITION, s_probeVertices.data(), count, s_probeIndexes.data(), 0);
    *checksum = sum;
    *changed = 1;
    return 1;
}

uint32_t ModelIntersectCollision(HModel model, const float start[3], const float direction[3], float radius,
                                 float *dist, uint32_t *layer) {
    CModel *m = MODEL_FROM_HANDLE(model);
    ASSERTMSG(start, "start");
    ASSERTMSG(direction, "direction");
    ASSERTMSG(dist, "dist");
    ASSERTMSG(layer, "layer");
    ModelApplyWorldTransform(m, false);
    // Layers are tried in order and the first one met answers, even when a
    // later layer lies nearer along the ray.
    const float given = *dist;
    const uint32_t layers = LayerCount(m);
    for (uint32_t i = 1; i <= layers; ++i) {
        *dist = given;
        if (GrGeosetIntersectCone(Layer(m, i), start, direction, radius, dist)) {
            *layer = i;
            return 1;
        }
    }
    *layer = 0;
    return 0;
}

uint32_t ModelGetCollisionHeight(HModel model, const float point[3], uint32_t layer, float radius, float *height) {
    CModel *m = MODEL_FROM_HANDLE(model);
    ASSERTMSG(point, "point");
    ASSERTMSG(height, "height");
    ASSERTMSG(layer, "layer");
    ModelApplyWorldTransform(m, false);
    float start[3];
    ProbeStart(point, start);
    float distance = std::numeric_limits<float>::infinity();
    if (layer > LayerCount(m))
        return 0;
    if (!GrGeosetIntersectCylinder(Layer(m, layer), start, PROBE_DOWN, radius, &distance))
        return 0;
    *height = start[2] + distance;
    return 1;
}

bool ModelGetLayerHeight(HModel model, const float point[3], uint32_t layer, float limit, float *height) {
    CModel *m = MODEL_FROM_HANDLE(model);
    ASSERTMSG(point, "point");
    ASSERTMSG(height, "height");
    ASSERTMSG(layer, "layer");
    if (layer > LayerCount(m))
        return false;
    ModelApplyWorldTransform(m, false);
    // The probe starts at the limit when that lies below the usual start, so
    // a layer that passes over itself (a ramp) answers with the part below.
    float start[3];
    ProbeStart(point, start);
    if (limit > start[2])
        start[2] = limit;
    if (!std::isfinite(start[2]))
        return false;
    float distance = std::numeric_limits<float>::infinity();
    if (!GrGeosetIntersectCylinder(Layer(m, layer), start, PROBE_DOWN, 0.0f, &distance))
        return false;
    *height = start[2] + distance;
    return true;
}

bool ModelIntersectLayers(HModel model, const float start[3], const float direction[3], float radius, float *dist,
                          uint32_t *layer) {
    CModel *m = MODEL_FROM_HANDLE(model);
    ASSERTMSG(start, "start");
    ASSERTMSG(direction, "direction");
    ASSERTMSG(dist, "dist");
    ASSERTMSG(layer, "layer");
    ModelApplyWorldTransform(m, false);
    // Every layer narrows the distance, so the nearest walkable surface
    // answers (a layer listed earlier may lie behind a later one).
    *layer = 0;
    const uint32_t layers = LayerCount(m);
    for (uint32_t i = 1; i <= layers; ++i)
        if (GrGeosetIntersectCone(Layer(m, i), start, direction, radius, dist))
            *layer = i;
    return *layer != 0;
}

HFile ModelOpenCollisionFile(const char16_t *fileName, uint32_t *error) {
    ASSERTMSG(fileName, "fileName");
    uint32_t localError = 0;
    if (!error)
        error = &localError;
    *error = 0;
    HFile file = nullptr;
    if (const uint32_t id = ExtractArchiveFileId(fileName, nullptr)) {
        file = FileOpenInArchive(nullptr, id, MDL_STREAM_COLLISION, FILE_OPEN_READ, error);
        if (!file && FileExists(nullptr, id, MDL_STREAM_COMPRESSED)) {
            MdlExpandCompressed(id);
            file = FileOpenInArchive(nullptr, id, MDL_STREAM_COLLISION, FILE_OPEN_READ, error);
        }
    } else {
        // A model named by an ordinary path holds its collision chunks itself.
        file = FileOpen(fileName, FILE_OPEN_READ, error);
    }
    if (!file)
        LogMsgA(2, "Model: collision data for model file '%S' could not be opened (%u)",
                MdlPrintableName(fileName).c_str(), *error);
    return file;
}

uint32_t ModelCollisionGroupFlags(uint32_t kind) {
    static constexpr uint32_t FLAGS[] = {0xC, 0xD, 0xE, 0x4, 0x8};
    return kind < std::size(FLAGS) ? FLAGS[kind] : 0;
}

void ModelReadCollisionFile(HFile file, uint32_t *skelClassFlags, uint32_t *geomClassFlags,
                            TArray<ModelCollisionRecord> *records, TArray<ModelCollisionCylinder> *cylinders) {
    if (!file)
        return;
    CollisionStream stream(file);
    if (!stream.IsOpen())
        return;
    if (skelClassFlags)
        *skelClassFlags = 0;
    if (geomClassFlags)
        *geomClassFlags = 0;
    if (skelClassFlags || geomClassFlags)
        stream.WithChunk(MDL_CHUNK_CLASS_FLAGS, [&](const uint8_t *data, uint32_t bytes) {
            if (bytes < 12 || MdlRead32(data) != MDL_COLLISION_VERSION)
                return;
            if (skelClassFlags)
                *skelClassFlags = MdlRead32(data + 8);
            if (geomClassFlags)
                *geomClassFlags = MdlRead32(data + 4);
        });
    if (records)
        stream.WithChunk(MDL_CHUNK_COLLISION_RECORDS, [&](const uint8_t *data, uint32_t bytes) {
            uint32_t count = 0;
            const uint8_t *at = CountedRecords(data, bytes, MDL_COLLISION_RECORDS_VERSION, &count);
            if (!at)
                return;
            if (!count)
                return;
            const uint32_t first = records->Count();
            records->SetCount(first + count);
            std::memcpy(records->Ptr() + first, at, size_t(count) * RECORD_BYTES);
        });
    if (cylinders)
        stream.WithChunk(MDL_CHUNK_CYLINDERS, [&](const uint8_t *data, uint32_t bytes) {
            uint32_t count = 0;
            const uint8_t *at = CountedRecords(data, bytes, MDL_COLLISION_VERSION, &count);
            if (!at || !count)
                return;
            // Stored as the skeleton stores them: {slot, radius, top, bottom}.
            cylinders->Reserve(cylinders->Count() + count);
            for (uint32_t i = 0; i < count; ++i, at += RECORD_BYTES)
                cylinders->Add(ModelCollisionCylinder{MdlReadF32(at + 4), MdlReadF32(at + 8), MdlReadF32(at + 12),
                                                      MdlRead32(at)});
        });
}

void ModelReadCollisionGroups(HFile file, TArray<uint32_t> *flags, TArray<uint32_t> *planeCounts,
                              TArray<ModelCollisionPlane> *planes) {
    ASSERTMSG(flags, "flags");
    ASSERTMSG(planeCounts, "planeCounts");
    ASSERTMSG(planes, "planes");
    if (!file)
        return;
    CollisionStream stream(file);
    if (!stream.IsOpen())
        return;
    stream.WithChunk(MDL_CHUNK_COLLISION_GROUPS, [&](const uint8_t *data, uint32_t bytes) {
        MdlCursor c{data, data + bytes};
        const uint8_t *head = c.Take(COUNTED_HEAD_BYTES);
        if (!head || MdlRead32(head) != MDL_COLLISION_VERSION)
            return;
        const uint32_t count = MdlRead32(head + 4);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t *group = c.Take(GROUP_HEAD_BYTES);
            if (!group)
                return;
            const uint32_t kind = MdlRead32(group), n = MdlRead32(group + 4);
            // A kind without flags, or planes past the chunk: the rest of
            // the chunk cannot be trusted either.
            const uint8_t *at = kind <= 4 ? c.Take(uint64_t(n) * RECORD_BYTES) : nullptr;
            if (!at)
                return;
            flags->Add(ModelCollisionGroupFlags(kind));
            planeCounts->Add(n);
            planes->Reserve(planes->Count() + n);
            for (uint32_t k = 0; k < n; ++k, at += RECORD_BYTES) {
                ModelCollisionPlane p;
                std::memcpy(&p, at, RECORD_BYTES);
                planes->Add(p);
            }
        }
    });
}

void ModelFileReadCollision(HFile file, TArray<ModelCollisionRecord> *points, uint32_t *flags,
                            TArray<ModelLayerRecord> *layers) {
    TArray<ModelCollisionCylinder> cylinders;
    ModelReadCollisionFile(file, nullptr, flags, points, layers ? &cylinders : nullptr);
    if (!layers)
        return;
    // Back into the order of the file: {kind, two values, a last word}.
    layers->Reserve(layers->Count() + cylinders.Count());
    for (uint32_t i = 0; i < cylinders.Count(); ++i) {
        const ModelCollisionCylinder &c = cylinders[i];
        layers->Add(ModelLayerRecord{c.word, c.radius, c.top, Bits(c.bottom)});
    }
}

void ModelGetSolids(HFile file, TArray<uint32_t> *flags, TArray<uint32_t> *planeCounts,
                    TArray<ModelCollisionPlane> *planes) {
    ModelReadCollisionGroups(file, flags, planeCounts, planes);
}
