// Debug overlays: a second graphics model of an instance that shows what the
// normal model does not (collision hulls and paths, position-only meshes,
// normals, skinning groups, bounding cylinders, the light marker, sound
// events). Geometry that depends on the file alone is built once and kept
// in the geometry record.
#include "engine/model/mdlint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grtrans.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t KIND_HULLS = 1;
constexpr uint32_t KIND_MESHES_AND_PATHS = 2;
constexpr uint32_t KIND_COLLISION = 3;
constexpr uint32_t KIND_FLAT_PATHS = 4;
constexpr uint32_t KIND_NORMALS = 5;
constexpr uint32_t KIND_GROUPS = 6;
// The two cylinder kinds must stay adjacent: kind - KIND_CYLINDER_0 is the index into the
// skeleton's m_cylinders, so kind 8 picks entry 1.
constexpr uint32_t KIND_CYLINDER_0 = 7;
constexpr uint32_t KIND_CYLINDER_1 = 8;
constexpr uint32_t KIND_LIGHT_MARKER = 9;
constexpr uint32_t KIND_SOUND_EVENTS = 10;

// Combined with the archive file id to tag an overlay model: id 0x1234 gives 0xD0001234.
constexpr uint32_t OVERLAY_TAG = 0xD0000000;
constexpr uint32_t WHITE = 0xFFFFFFFF;

// 16-bit indexes reach vertex 65535: no overlay geoset holds more vertices.
constexpr uint32_t MAX_VERTICES = 0x10000;

// Half the side of the square each hull face starts from. Parts of a face farther than this from
// the square's centre along its axes are lost.
constexpr float HULL_EXTENT = 1e5f;
// Largest distance allowed between a plane and the point computed to lie on it.
constexpr float PLANE_TOLERANCE = 1e-2f;
constexpr float CLIP_EPSILON = 1e-8f;
// Eight floats a vertex; ModelBuildHullGeoset sets floatsPerVertex to match.
constexpr uint32_t HULL_FVF = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1);

// Walls of path kind 0 reach this far to both sides of the path in z; walls of other kinds run
// from the path down by WALL_HEIGHT_OTHER.
constexpr float WALL_HALF_HEIGHT_KIND0 = 100.0f;
constexpr float WALL_HEIGHT_OTHER = 25.0f;
constexpr float STRIP_HALF_WIDTH_KIND0 = 10.0f;
constexpr float STRIP_HALF_WIDTH_OTHER = 5.0f;
constexpr float POINT_HALF_SIDE = 20.0f;

constexpr float NORMAL_LENGTH = 4.0f;
// Must describe the 20-byte GroupVertex in BuildGroups, whose bytes are handed over as they are.
constexpr uint32_t GROUP_FVF = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_DIFFUSE;

constexpr uint32_t COLUMN_SEGMENTS = 30;
constexpr uint32_t CYLINDER_COLOUR = 0x80808080;
constexpr uint32_t LIGHT_MARKER_COLOUR = 0xA8FFFF00;
constexpr uint32_t LIGHT_MARKER_FLAGS = 0x100;
constexpr float LIGHT_MARKER_RADIUS = 100.0f;
constexpr float LIGHT_MARKER_REACH = 5000.0f;
constexpr uint32_t SOUND_BOX_COLOUR = 0xA80000FF;
constexpr uint32_t SOUND_BOX_FLAGS = 0x180;
constexpr uint32_t SOUND_COLUMN_COLOUR = 0x7F00FF00;
constexpr uint32_t SOUND_COLUMN_FLAGS = 0x140;
constexpr float SOUND_BOX_HALF_SIDE = 5.0f;
constexpr float SOUND_COLUMN_HEIGHT = 50.0f;
// Stands in for a sound event whose stored radius is zero.
constexpr float SOUND_DEFAULT_RADIUS = 1080.0f;

// out must not be a or b, because its components are written while the inputs are still being
// read.
void Cross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A zero vector stays zero.
void Normalize(float v[3]) {
    const float len = std::sqrt(Dot(v, v));
    if (len > 0)
        for (int k = 0; k < 3; ++k)
            v[k] /= len;
}

// Triangles of one geoset under construction.
struct Mesh {
    std::vector<float> vertices;  // floatsPerVertex a vertex
    std::vector<uint16_t> indexes;
    uint32_t floatsPerVertex = 3;
    bool full = false;

    uint32_t VertexCount() const { return uint32_t(vertices.size() / floatsPerVertex); }
    // False (once logged) when the vertices would pass the 16-bit indexes.
    bool Room(uint32_t more, const char *what) {
        // With 65532 vertices a quad still fits and its last index is 65535. After the first
        // refusal full stays set, so smaller faces are refused too and the log line appears once.
        if (!full && VertexCount() + more <= MAX_VERTICES)
            return true;
        if (!full)
            LogMsgA(2, "Model: %s overlay passes %u vertices, the rest left out", what, MAX_VERTICES);
        full = true;
        return false;
    }
    // A quad of four position-only corners: triangles (0, 1, 2), (0, 2, 3).
    void Quad(const float corners[4][3], const char *what) {
        if (!Room(4, what))
            return;
        // Room has just made sure that at most 65532 vertices are present, so base and base + 3
        // fit 16 bits.
        const uint16_t base = uint16_t(VertexCount());
        for (int k = 0; k < 4; ++k)
            vertices.insert(vertices.end(), corners[k], corners[k] + 3);
        indexes.insert(indexes.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
                                       uint16_t(base + 3)});
    }
    HGrGeoset Create(uint32_t fvf) const {
        // No vertices means no geoset; callers pass the null on and Parts::Add skips it.
        if (vertices.empty())
            return nullptr;
        return GrGeosetCreate(VertexCount(), fvf, vertices.data(), uint32_t(indexes.size()), indexes.data(), 0);
    }
};

// Walks the collision records as paths: lone points go to point(i), the
// segment from record i to i + 1 to segment(i). A path whose last record
// is missing, or that would start at a record that ends a path, is left out
// with a log line.
template <class Point, class Segment>
void WalkPaths(const ModelCollisionRecord *records, uint32_t count, Point point, Segment segment) {
    // Segments wait here until their path is known to be complete, so a path cut off by the end of
    // the records leaves nothing behind. For records A, B and an end record C, segments 0 and 1
    // are held and then handed out together when C is seen.
    std::vector<uint32_t> pending;  // segments of the path being walked
    auto commit = [&] {
        for (uint32_t s : pending)
            segment(s);
        pending.clear();
    };
    uint32_t i = 0;
    while (i < count) {
        const ModelCollisionRecord &r = records[i];
        if (r.flags & MODEL_FLAG_COLLISION_POINT) {
            // A point closes the path before it, so the held segments go out first, including one
            // that leads to this very record.
            commit();
            point(i);
            ++i;
            continue;
        }
        // The last record can only be a point or the end of a path that was already consumed with
        // its predecessor. Anything else here has no partner, and the whole held path is dropped,
        // not just its last segment.
        if (i + 1 >= count) {
            LogMsgA(2, "Model: collision path from record %u runs past the last record, left out",
                    pending.empty() ? i : pending.front());
            pending.clear();
            break;
        }
        // Regular end records are stepped over together with the record before them, so one met
        // here follows no open path and pending is empty.
        if (r.flags & MODEL_FLAG_COLLISION_END) {
            LogMsgA(2, "Model: collision record %u ends a path it does not continue, left out", i);
            ++i;
            continue;
        }
        pending.push_back(i);
        if (records[i + 1].flags & MODEL_FLAG_COLLISION_END) {
            commit();
            i += 2;  // an end point starts no segment
        } else {
            ++i;
        }
    }
    commit();
}

// No flags gives opaque black, any flag the alpha 0x60. The order of the tests decides: 12
// contains both 0x4 and 0x8 and so must be compared before them, and 5 is green because 0x1 is
// tested first.
uint32_t HullColour(uint32_t flags) {
    const uint32_t alpha = flags ? 0x60u : 0xFFu;
    uint32_t rgb = 0x000000;
    if (flags & 0x1)
        rgb = 0x00FF00;
    else if (flags & 0x2)
        rgb = 0x0000FF;
    else if (flags == 12)
        rgb = 0xCF6060;
    else if (flags & 0x4)
        rgb = 0xFFFF00;
    else if (flags & 0x8)
        rgb = 0x00FFFF;
    return alpha << 24 | rgb;
}

HFile OpenCollision(const CModelGeometry *g) {
    uint32_t error = 0;
    return ModelOpenCollisionFile(g->m_fileName.c_str(), &error);
}

// m_hullCount is 0 before the first try, -1 after a try that found nothing, and otherwise the
// number of hulls. The geosets stay in the geometry record, so later overlays of that geometry use
// them again.
void LoadHulls(CModelGeometry *g) {
    if (g->m_hullCount)
        return;
    g->m_hullCount = -1;  // a failed load is not retried
    HFile file = OpenCollision(g);
    if (!file)
        return;
    TArray<uint32_t> flags, counts;
    TArray<ModelCollisionPlane> planes;
    ModelReadCollisionGroups(file, &flags, &counts, &planes);
    FileClose(file);
    if (!flags.Count())
        return;
    uint32_t at = 0;
    for (uint32_t k = 0; k < flags.Count() && k < counts.Count(); ++k) {
        const uint32_t n = counts[k];
        // at never passes the plane count, so the subtraction cannot wrap, while at + n could.
        // With 10 planes and at = 6, a group of 5 is more than the 4 left and ends the loop.
        if (n > planes.Count() - at)
            break;  // the reader gives every group its planes
        // A hull with no visible face gives a null entry, which is kept so that geosets and
        // colours share one index.
        g->m_hullGeosets.push_back(ModelBuildHullGeoset(planes.Ptr() + at, n));
        g->m_hullColours.push_back(HullColour(flags[k]));
        at += n;
    }
    g->m_hullCount = int32_t(g->m_hullGeosets.size());
}

// Chunk 4004 of the collision stream; empty when it cannot be read.
std::vector<ModelCollisionRecord> ReadRecords(const CModelGeometry *g) {
    HFile file = OpenCollision(g);
    if (!file)
        return {};
    TArray<ModelCollisionRecord> records;
    ModelReadCollisionFile(file, nullptr, nullptr, &records, nullptr);
    FileClose(file);
    // Copies the records out of the local array, which ends with this function.
    return std::vector<ModelCollisionRecord>(records.Ptr(), records.Ptr() + records.Count());
}

void LoadPaths(CModelGeometry *g) {
    if (g->m_pathsBuilt)
        return;
    // Set before the read, so a file that cannot be read leaves null geosets and is not opened
    // again for each overlay.
    g->m_pathsBuilt = true;
    const std::vector<ModelCollisionRecord> records = ReadRecords(g);
    ModelBuildPathGeosets(records.data(), uint32_t(records.size()), g->m_pathGeosets);
}

void LoadFlatPaths(CModelGeometry *g) {
    if (g->m_flatPathsBuilt)
        return;
    // Has its own flag, because walls and flat strips are built from the same records by different
    // overlay kinds and either may come first.
    g->m_flatPathsBuilt = true;
    const std::vector<ModelCollisionRecord> records = ReadRecords(g);
    ModelBuildFlatPathGeosets(records.data(), uint32_t(records.size()), g->m_flatPathGeosets);
}

// Two vertices per vertex and direction: the vertex, and the vertex moved
// along the direction; pairs draw as the lines (a, a + 1, a + 1).
HGrGeoset BuildNormals(const MdlGeoset &s) {
    const uint32_t fvf = s.fvf, stride = s.stride;
    std::vector<uint32_t> offsets;  // of the directions in a vertex; ~0: straight down
    // Masking with the flag minus one keeps the elements below the normal's bit, and their total
    // size is the normal's byte offset. Tangent and bitangent use the same step, which relies on
    // vertex elements being stored in flag order.
    offsets.push_back((fvf & GR_FVF_NORMAL) ? GrFvfGetVertexSize(fvf & (GR_FVF_NORMAL - 1)) : ~0u);
    if (fvf & GR_FVF_TANGENT)
        offsets.push_back(GrFvfGetVertexSize(fvf & (GR_FVF_TANGENT - 1)));
    if (fvf & GR_FVF_BITANGENT)
        offsets.push_back(GrFvfGetVertexSize(fvf & (GR_FVF_BITANGENT - 1)));
    // Computed in 64 bits so that a large vertex count cannot wrap before the test. With three
    // directions, 10000 vertices need 60000 and pass; 11000 need 66000 and the whole geoset is
    // refused.
    const uint64_t count = uint64_t(s.vertexCount) * 2 * offsets.size();
    if (count > MAX_VERTICES) {
        LOG_THROTTLED_A(2, "Model: normals overlay of a geoset of %u vertices passes %u vertices, not shown",
                        s.vertexCount, MAX_VERTICES);
        return nullptr;
    }
    std::vector<uint8_t> out(size_t(count) * stride);
    std::vector<uint16_t> indexes;
    indexes.reserve(size_t(count / 2) * 3);
    uint8_t *at = out.data();
    for (uint32_t i = 0; i < s.vertexCount; ++i) {
        const uint8_t *v = s.vertices + size_t(i) * stride;
        for (uint32_t offset : offsets) {
            float dir[3] = {0, 0, -1};
            if (offset != ~0u)
                std::memcpy(dir, v + offset, sizeof(dir));
            // Both ends copy the full source vertex, so the moved end keeps the group of its
            // origin and follows the same bones. Only its position changes below.
            std::memcpy(at, v, stride);
            std::memcpy(at + stride, v, stride);
            // Reads the position from the first 12 bytes of the vertex; BuildWholeModel calls this
            // only for geosets that have one.
            float p[3];
            std::memcpy(p, v, sizeof(p));
            for (int k = 0; k < 3; ++k)
                p[k] += NORMAL_LENGTH * dir[k];
            std::memcpy(at + stride, p, sizeof(p));
            const uint16_t a = uint16_t((at - out.data()) / stride);
            indexes.insert(indexes.end(), {a, uint16_t(a + 1), uint16_t(a + 1)});
            at += 2 * size_t(stride);
        }
    }
    // The format is that of the source, so its group table and bone references apply unchanged.
    return GrGeosetCreateGrouped(uint32_t(count), fvf, out.data(), uint32_t(indexes.size()), indexes.data(),
                                 s.groupCount, s.groups, s.boneRefCount, s.boneRefs, 0);
}

// One vertex per vertex: position, group and the colour of the group's
// transform count (1 white, 2 red, 3 green, 4 blue).
HGrGeoset BuildGroups(const MdlGeoset &s) {
    struct GroupVertex {
        float p[3];
        uint32_t group;
        uint32_t colour;
    };
    // The vector is handed over as raw vertex data, so padding in this struct would shift every
    // field after the first vertex.
    static_assert(sizeof(GroupVertex) == 20);
    std::vector<GroupVertex> out(s.vertexCount);
    for (uint32_t i = 0; i < s.vertexCount; ++i) {
        const uint8_t *v = s.vertices + size_t(i) * s.stride;
        GroupVertex &o = out[i];
        std::memcpy(o.p, v, sizeof(o.p));
        o.group = 0;
        // The group follows the three position floats, hence offset 12. A geoset without groups
        // uses group 0 throughout.
        if (s.fvf & GR_FVF_GROUP)
            std::memcpy(&o.group, v + 12, 4);
        o.colour = WHITE;
        // A group number outside the table keeps the vertex white instead of reading past the
        // table.
        if (o.group < s.groupCount) {
            const uint32_t g = s.groups[o.group] & 0xFF;
            // The shift moves a full byte from alpha down one channel at a time: count 2 shifts by
            // 8 and gives 0xFFFF0000, count 3 by 16, count 4 by 24. Count 1 shifts by 0 and leaves
            // only alpha, which is turned into white below. The mask keeps the shift under 32, so
            // count 5 is white again and count 0 is blue.
            const uint32_t c = 0xFF000000u | (0xFF000000u >> ((8 * g - 8) & 31));
            o.colour = c == 0xFF000000u ? WHITE : c;
        }
    }
    // Vertices keep their number and order, so the source's first index list can be used as it is.
    return GrGeosetCreateGrouped(s.vertexCount, GROUP_FVF, out.data(), s.indexCount[0], s.indexes[0], s.groupCount,
                                 s.groups, s.boneRefCount, s.boneRefs, 0);
}

// Submodels of an overlay model being gathered.
struct Parts {
    std::vector<HandleRec *> geometry;
    std::vector<HGrMaterial> materials;
    std::vector<uint32_t> colours;

    void Add(HandleRec *g, HGrMaterial mtl, uint32_t colour = WHITE) {
        // Lets callers add optional geosets without testing each one; a null gets no submodel,
        // material or colour.
        if (!g)
            return;
        geometry.push_back(g);
        materials.push_back(mtl);
        colours.push_back(colour);
    }
    HGrModel Create() const {
        if (geometry.empty())
            return nullptr;
        return GrModelCreate(uint32_t(geometry.size()), geometry.data(), materials.data(), nullptr, colours.data());
    }
};

void AddMeshesAndWalls(CModel *m, Parts *parts) {
    CModelGeometry *g = m->m_geom;
    for (HGrGeoset mesh : g->m_meshGeosets)
        parts->Add(HandleToRec(mesh), ModelMtlBuiltinMaterial('H'));
    // Must run before m_pathGeosets is read, since it fills both entries on first use. Either
    // entry stays null when the file has no such wall.
    LoadPaths(g);
    parts->Add(HandleToRec(g->m_pathGeosets[0]), ModelMtlBuiltinMaterial('F'));
    parts->Add(HandleToRec(g->m_pathGeosets[1]), ModelMtlBuiltinMaterial('G'));
}

void AddHulls(CModel *m, Parts *parts) {
    CModelGeometry *g = m->m_geom;
    LoadHulls(g);
    for (size_t i = 0; i < g->m_hullGeosets.size(); ++i)
        parts->Add(HandleToRec(g->m_hullGeosets[i]), ModelMtlBuiltinMaterial('I'), g->m_hullColours[i]);
}

// The model with every geoset replaced by its overlay geoset, and the
// instance's clouds, cloths, lightnings and streaks.
HGrModel BuildWholeModel(CModel *m, bool normals) {
    CModelGeometry *g = m->m_geom;
    // A placeholder has no geosets of the file nor materials to show them with.
    if (!(m->m_flags & MODEL_FLAG_HAS_GEOMETRY) || !m->m_iOpaqueMtls || g->m_geosets.size() < g->m_geoCount)
        return nullptr;
    // One list for each of the two overlays, kept in the geometry record, with entry i belonging
    // to geoset i. The resize keeps geosets that are already built and adds nulls for the rest.
    std::vector<HGrGeoset> &cache = normals ? g->m_normalGeosets : g->m_groupGeosets;
    cache.resize(g->m_geoCount, nullptr);
    const std::vector<HGrMaterial> &mtls = m->m_iOpaqueMtls->mtls;
    // Finds the material that the normal model uses for a submodel number. The number must run on
    // across geosets, clouds, cloths, lightnings and streaks, because it is what
    // ModelSubmodelMtlIndex is asked with.
    auto mtlOf = [&](uint32_t submodel) {
        const uint32_t index = ModelSubmodelMtlIndex(g, submodel);
        ASSERTMSG(index < mtls.size() && mtls[index], "mtls[mtlIndex]");
        return mtls[index];
    };
    Parts parts;
    for (uint32_t i = 0; i < g->m_geoCount; ++i) {
        const MdlGeoset &s = g->m_geoHdrs[i];
        if ((s.fvf & GR_FVF_POSITION) && !cache[i])
            cache[i] = normals ? BuildNormals(s) : BuildGroups(s);
        // A geoset without a position, or one whose overlay could not be built, is shown in its
        // normal form with its own material, so the model stays whole.
        if (cache[i])
            parts.Add(HandleToRec(cache[i]), ModelMtlBuiltinMaterial(normals ? 'D' : 'E'));
        else
            parts.Add(HandleToRec(g->m_geosets[i]), mtlOf(i));
    }
    // Counting goes on from the geosets. Each item uses up a number even when Parts::Add skips it,
    // so the materials of later items do not shift.
    uint32_t submodel = g->m_geoCount;
    for (const ModelCloud &c : m->m_clouds)
        parts.Add(HandleToRec(c.cloud), mtlOf(submodel++));
    for (HGrCloth c : m->m_iCloths)
        parts.Add(HandleToRec(c), mtlOf(submodel++));
    for (HGrLightning l : m->m_iLightnings)
        parts.Add(HandleToRec(l), mtlOf(submodel++));
    for (HGrStreak s : m->m_streaks)
        parts.Add(HandleToRec(s), mtlOf(submodel++));
    // Without colours every submodel is white.
    if (parts.geometry.empty())
        return nullptr;
    HGrModel model = GrModelCreate(uint32_t(parts.geometry.size()), parts.geometry.data(), parts.materials.data(),
                                   nullptr, nullptr);
    // Set only for this form of overlay, which carries the instance's own parts; CloseOverlay
    // clears it with the model.
    if (model)
        m->m_flags |= MODEL_FLAG_OVERLAY_SLOTS;
    return model;
}

HGrModel BuildColumn(const MdlCylinder &c) {
    HGrMaterial mtl = GrMaterialCreateSolidColor(&CYLINDER_COLOUR);
    // Heights are negated, so top 80 and bottom 10 give a column from -80 to -10, and a negative
    // bottom is taken as 0. With a negative top the column starts at 0 instead: top -30 gives 0 to
    // 30.
    const float from = c.top >= 0 ? -c.top : 0.0f;
    const float to = c.top >= 0 ? -std::max(c.bottom, 0.0f) : -c.top;
    HGrModel model = GrBuildSphereModel(0, 0, c.radius, from, to, COLUMN_SEGMENTS, mtl);
    if (model) {
        // The transform is set under an identity world matrix; push and pop stand around it so
        // that the caller's world matrix comes back.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    HandleCloseSafe(HandleToRec(mtl));
    return model;
}

// One marker at the origin of x and y, however many lights the geometry has; without lights there
// is none.
HGrModel BuildLightMarker(const CModelGeometry *g) {
    if (!g->m_lightCount)
        return nullptr;
    HGrMaterial mtl = GrMaterialCreateSolid(&LIGHT_MARKER_COLOUR, LIGHT_MARKER_FLAGS, 0);
    HGrModel model = GrBuildSphereModel(0, 0, LIGHT_MARKER_RADIUS, -LIGHT_MARKER_REACH, LIGHT_MARKER_REACH,
                                        COLUMN_SEGMENTS, mtl);
    HandleCloseSafe(HandleToRec(mtl));
    return model;
}

HGrModel BuildSoundEvents(const CModelSkeleton *s) {
    if (!s->m_soundEventCount)
        return nullptr;
    HGrMaterial boxMtl = GrMaterialCreateSolid(&SOUND_BOX_COLOUR, SOUND_BOX_FLAGS, 0);
    HGrMaterial columnMtl = GrMaterialCreateSolid(&SOUND_COLUMN_COLOUR, SOUND_COLUMN_FLAGS, 0);
    Parts parts;
    // Keeps each created handle so that all of them can be closed after the model is made. Unlike
    // the hull and path geosets, these are not cached and are built again each time.
    std::vector<HGrGeoset> made;
    for (uint32_t i = 0; i < s->m_soundEventCount; ++i) {
        const uint8_t *e = s->m_soundEvents + size_t(MDL_SOUND_EVENT_BYTES) * i;
        float radius = MdlReadF32(e + 8);
        if (radius == 0)
            radius = SOUND_DEFAULT_RADIUS;
        // The cast to int16_t comes before the cast to float so that negative positions survive:
        // 0xFFF6 becomes -10, not 65526.
        const float x = float(int16_t(MdlRead16(e + 12))), y = float(int16_t(MdlRead16(e + 14))),
                    z = float(int16_t(MdlRead16(e + 16)));
        const float h = SOUND_BOX_HALF_SIDE;
        // The box reaches 5 units to each side of the event's position, and the column goes from
        // 50 units below that position up to it.
        HGrGeoset box = GrBuildBoxGeoset(MathVec3{x - h, y - h, z - h}, MathVec3{x + h, y + h, z + h});
        HGrGeoset column = GrBuildCylinderGeoset(x, y, radius, z - SOUND_COLUMN_HEIGHT, z, COLUMN_SEGMENTS);
        made.push_back(box);
        made.push_back(column);
        parts.Add(HandleToRec(box), boxMtl);
        parts.Add(HandleToRec(column), columnMtl);
    }
    HGrModel model = nullptr;
    if (!parts.geometry.empty())
        model = GrModelCreate(uint32_t(parts.geometry.size()), parts.geometry.data(), parts.materials.data(),
                              nullptr, nullptr);
    for (HGrGeoset h : made)
        HandleCloseSafe(HandleToRec(h));
    HandleCloseSafe(HandleToRec(boxMtl));
    HandleCloseSafe(HandleToRec(columnMtl));
    return model;
}

// Also runs when no overlay is up. The pointer must be null afterwards because ModelBuildOverlay
// asserts it; m_overlayKind is left alone, which lets ModelRebuildOverlay build the same kind
// again.
void CloseOverlay(CModel *m) {
    HandleCloseSafe(HandleToRec(m->m_grEffectModel));
    m->m_grEffectModel = nullptr;
    m->m_flags &= ~MODEL_FLAG_OVERLAY_SLOTS;
}

}  // namespace

// Keeps the part of a convex polygon where n·p + d is not negative, changing the list in place.
// Corners are three floats each, in order around the polygon; an empty list stays empty.
void PolyClipByPlane(std::vector<float> *polygon, const float n[3], float d) {
    const size_t count = polygon->size() / 3;
    if (!count)
        return;
    const float *p = polygon->data();
    std::vector<float> s(count);
    std::vector<int> side(count);
    bool front = false, behind = false;
    for (size_t i = 0; i < count; ++i) {
        s[i] = Dot(n, p + 3 * i) + d;
        // Corners within CLIP_EPSILON of the plane count as lying on it, and so belong to neither
        // side.
        side[i] = s[i] > CLIP_EPSILON ? 1 : s[i] < -CLIP_EPSILON ? -1 : 0;
        front |= side[i] > 0;
        behind |= side[i] < 0;
    }
    if (!behind)
        return;
    // Nothing lies in front, so at most an edge or corner touches the plane, and the polygon is
    // dropped.
    if (!front) {
        polygon->clear();
        return;
    }
    std::vector<float> out;
    // A plane cuts a convex polygon in at most two places, which adds at most two points, or six
    // floats.
    out.reserve(polygon->size() + 6);
    for (size_t i = 0; i < count; ++i) {
        const float *a = p + 3 * i;
        if (side[i] >= 0)
            out.insert(out.end(), a, a + 3);
        const size_t j = (i + 1) % count;
        // A new point is needed only between corners strictly on opposite sides. A corner on the
        // plane was already copied, so cutting there as well would double it.
        if (side[i] && side[j] && side[j] != side[i]) {
            const float *b = p + 3 * j;
            // Distances 3 and -1 give t = 3 / 4, so the cut lies three quarters of the way from a
            // to b. Opposite signs keep the divisor from being zero.
            const float t = s[i] / (s[i] - s[j]);
            for (int k = 0; k < 3; ++k)
                out.push_back(a[k] + t * (b[k] - a[k]));
        }
    }
    polygon->swap(out);
}

// Builds a convex hull from its planes: each plane starts as a large square and is cut by all the
// others, and what remains is its face. Normals point outward, so the inside is where n·p + d is
// not positive. Planes that end up with no area add nothing.
HGrGeoset ModelBuildHullGeoset(const ModelCollisionPlane *planes, uint32_t count) {
    Mesh mesh;
    mesh.floatsPerVertex = 8;  // position, normal, texture coordinates
    std::vector<float> poly;
    for (uint32_t i = 0; i < count && !mesh.full; ++i) {
        const float n[3] = {planes[i].nx, planes[i].ny, planes[i].nz};
        const float d = planes[i].d;
        // For a unit normal this is the plane's point nearest the origin. Put back into the plane
        // equation it gives d times (1 - |n|²): with length 2 and d = 1 that is -3, and the face
        // is left out. The negated comparison below also rejects a NaN.
        const float p0[3] = {-d * n[0], -d * n[1], -d * n[2]};
        const float tdist = Dot(n, p0) + d;
        if (!(std::fabs(tdist) < PLANE_TOLERANCE)) {
            LogMsgA(2, "Model: collision hull plane %u is not of unit length, its face left out", i);
            continue;
        }
        static constexpr float s_x[3] = {1, 0, 0}, s_down[3] = {0, 0, -1};
        // A normal close to vertical would make the cross product with the down axis nearly zero
        // and u unreliable, so the x axis is used there.
        const float *a = std::fabs(Dot(n, s_down)) > 0.95f ? s_x : s_down;
        float u[3], v[3];
        Cross(a, n, u);
        Normalize(u);
        Cross(n, u, v);
        Normalize(v);
        poly.clear();
        // p0 - v + u, p0 + v + u, p0 + v - u, p0 - v - u, scaled to the extent.
        static constexpr float s_corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
        for (const auto &c : s_corners)
            for (int k = 0; k < 3; ++k)
                poly.push_back(p0[k] + HULL_EXTENT * (c[0] * v[k] + c[1] * u[k]));
        for (uint32_t j = 0; j < count && !poly.empty(); ++j) {
            if (j == i)
                continue;
            // The clipper keeps the front side, and the hull lies behind its planes, so the plane
            // is turned round by negating normal and distance.
            const float nj[3] = {-planes[j].nx, -planes[j].ny, -planes[j].nz};
            PolyClipByPlane(&poly, nj, -planes[j].d);
        }
        const uint32_t k = uint32_t(poly.size() / 3);
        // A face cut away completely is skipped. A refusal by Room sets full, which also ends the
        // outer loop.
        if (!k || !mesh.Room(k, "collision hull"))
            continue;
        const uint16_t first = uint16_t(mesh.VertexCount());
        for (uint32_t c = 0; c < k; ++c) {
            mesh.vertices.insert(mesh.vertices.end(), &poly[3 * c], &poly[3 * c] + 3);
            // Every corner carries the normal of its own face, so corners are repeated for each
            // face and not shared. The texture coordinates are zero.
            mesh.vertices.insert(mesh.vertices.end(), {n[0], n[1], n[2], 0.0f, 0.0f});
        }
        // A fan around the first corner: four corners give (0, 1, 2) and (0, 2, 3), and k corners
        // give k - 2 triangles. This needs a convex face, which clipping a square by planes
        // preserves.
        for (uint32_t c = 2; c < k; ++c)
            mesh.indexes.insert(mesh.indexes.end(), {first, uint16_t(first + c - 1), uint16_t(first + c)});
    }
    return mesh.Create(HULL_FVF);
}

// Stands a vertical quad on each path segment; lone points are ignored. walls[0] gets path kind 0
// and walls[1] the rest, each null when it has no segment. The caller takes over the handles.
void ModelBuildPathGeosets(const ModelCollisionRecord *records, uint32_t count, HGrGeoset walls[2]) {
    Mesh mesh[2];
    WalkPaths(
        records, count, [](uint32_t) {},
        [&](uint32_t i) {
            const ModelCollisionRecord &a = records[i], &b = records[i + 1];
            // The record where a segment starts decides its kind; the kind of its end record is
            // not looked at.
            const bool kind0 = a.pathKind == 0;
            const float low = kind0 ? -WALL_HALF_HEIGHT_KIND0 : -WALL_HEIGHT_OTHER;
            const float high = kind0 ? WALL_HALF_HEIGHT_KIND0 : 0.0f;
            const float corners[4][3] = {
                {a.x, a.y, a.z + low}, {a.x, a.y, a.z + high}, {b.x, b.y, b.z + high}, {b.x, b.y, b.z + low}};
            mesh[kind0 ? 0 : 1].Quad(corners, "collision path");
        });
    for (int k = 0; k < 2; ++k)
        walls[k] = mesh[k].Create(GR_FVF_POSITION);
}

// The flat counterpart of the walls: flat[0] and flat[1] take strips by path kind, and flat[2]
// takes a square for each lone point.
void ModelBuildFlatPathGeosets(const ModelCollisionRecord *records, uint32_t count, HGrGeoset flat[3]) {
    Mesh mesh[3];
    WalkPaths(
        records, count,
        [&](uint32_t i) {
            const ModelCollisionRecord &p = records[i];
            const float h = POINT_HALF_SIDE;
            const float corners[4][3] = {
                {p.x - h, p.y - h, p.z}, {p.x + h, p.y - h, p.z}, {p.x + h, p.y + h, p.z}, {p.x - h, p.y + h, p.z}};
            mesh[2].Quad(corners, "collision point");
        },
        [&](uint32_t i) {
            const ModelCollisionRecord &a = records[i], &b = records[i + 1];
            const bool kind0 = a.pathKind == 0;
            // The z difference is left out, so a strip's width is measured in x and y and stays
            // level across while its length follows the slope. Two records with equal x and y give
            // a zero direction, and so a strip of no width.
            float dir[3] = {b.x - a.x, b.y - a.y, 0};
            Normalize(dir);
            const float w = kind0 ? STRIP_HALF_WIDTH_KIND0 : STRIP_HALF_WIDTH_OTHER;
            // The direction turned by 90 degrees and scaled: direction (1, 0) with half width 10
            // gives (0, 10), so the strip reaches 10 to each side.
            const float side[2] = {-dir[1] * w, dir[0] * w};
            const float corners[4][3] = {{a.x - side[0], a.y - side[1], a.z},
                                         {a.x + side[0], a.y + side[1], a.z},
                                         {b.x + side[0], b.y + side[1], b.z},
                                         {b.x - side[0], b.y - side[1], b.z}};
            mesh[kind0 ? 0 : 1].Quad(corners, "collision path");
        });
    for (int k = 0; k < 3; ++k)
        flat[k] = mesh[k].Create(GR_FVF_POSITION);
}

// Kind 0 switches the overlay off. The result tells whether the kind is a known one, not whether a
// model was made: a file without sound events still returns true for that kind.
bool ModelSetOverlay(CModel *m, uint32_t kind) {
    CloseOverlay(m);
    // Stored even when nothing gets built, so a later ModelRebuildOverlay tries this kind again.
    m->m_overlayKind = kind;
    ModelBuildOverlay(m, kind);
    return kind >= 1 && kind <= MODEL_OVERLAY_KIND_COUNT;
}

void ModelRebuildOverlay(CModel *m) {
    if (!m->m_overlayKind)
        return;
    CloseOverlay(m);
    ModelBuildOverlay(m, m->m_overlayKind);
}

void ModelBuildOverlay(CModel *m, uint32_t kind) {
    // The new model overwrites the pointer below, so an overlay still held here would lose its
    // handle.
    ASSERTMSG(!m->m_grEffectModel, "!m_grEffectModel");
    if (!kind || kind > MODEL_OVERLAY_KIND_COUNT)
        return;
    // The cases below look up built-in materials by letter, so these have to exist before the
    // switch.
    if (!ModelMtlBuiltinsReady())
        ModelMtlInitBuiltins();
    CModelGeometry *g = m->m_geom;
    HGrModel model = nullptr;
    Parts parts;
    switch (kind) {
    case KIND_HULLS:
        AddHulls(m, &parts);
        model = parts.Create();
        break;
    case KIND_MESHES_AND_PATHS:
        AddMeshesAndWalls(m, &parts);
        model = parts.Create();
        break;
    case KIND_COLLISION:
        AddMeshesAndWalls(m, &parts);
        AddHulls(m, &parts);
        model = parts.Create();
        break;
    case KIND_FLAT_PATHS:
        LoadFlatPaths(g);
        parts.Add(HandleToRec(g->m_flatPathGeosets[0]), ModelMtlBuiltinMaterial('A'));
        parts.Add(HandleToRec(g->m_flatPathGeosets[1]), ModelMtlBuiltinMaterial('B'));
        parts.Add(HandleToRec(g->m_flatPathGeosets[2]), ModelMtlBuiltinMaterial('C'));
        model = parts.Create();
        break;
    case KIND_NORMALS:
    case KIND_GROUPS:
        model = BuildWholeModel(m, kind == KIND_NORMALS);
        break;
    case KIND_CYLINDER_0:
    case KIND_CYLINDER_1:
        model = BuildColumn(m->m_skel->m_cylinders[kind - KIND_CYLINDER_0]);
        // The other kinds may give no model when the file lacks the data; a cylinder must always
        // give one.
        ASSERTMSG(model, "m_grEffectModel");
        break;
    case KIND_LIGHT_MARKER:
        model = BuildLightMarker(g);
        break;
    case KIND_SOUND_EVENTS:
        model = BuildSoundEvents(m->m_skel);
        break;
    default:
        break;
    }
    m->m_grEffectModel = model;
    // Without a model the instance is neither marked dirty nor tagged, and the overlay simply
    // stays empty.
    if (!model)
        return;
    m->m_flags |= MODEL_FLAG_DIRTY;
    // The id comes from the skeleton's file name, even for overlays built from the geometry file.
    const uint32_t id = ExtractArchiveFileId(m->m_skel->m_fileName.c_str(), nullptr);
    GrModelSetTag(model, id | OVERLAY_TAG);
}
