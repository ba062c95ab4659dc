// Ground-cover clusters: the level-0 sprites of each 4 x 4 block of cells
// drawn as one instanced model over one atlas of every ground-cover texture,
// lit by the terrain's light map where the device allows, faded as a whole.
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grid.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmerge.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/map/mapapi.h"
#include "engine/map/zones/znclusterdata.h"
#include "engine/map/zones/znint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr float CELL = float(ZONE_CELL_SIZE_0);
constexpr int32_t TILE_CELLS = 32;  // cells of a terrain tile (one light map)
constexpr float TILE_UNITS = TILE_CELLS * CELL;
constexpr int32_t BLOCK = 4;
// The layout returns this edge only when the textures don't fit. A layout that fits gets its size
// from the root slot's class instead.
constexpr uint32_t ATLAS_LIMIT = 2048;
constexpr uint32_t MAX_CLASS = ZONE_TEX_CLASS_COUNT - 1;

constexpr GrFormat ATLAS_FORMAT = GR_FORMAT_DXT3;
constexpr uint32_t ATLAS_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION;
constexpr uint32_t PLACEHOLDER_FLAGS = GR_TEXTURE_BLIT_SOURCE;
constexpr uint32_t PLACEHOLDER_FVF = 0x105;  // position, normal, one coordinate set

// Device caps (metric 19) the cluster materials look at.
constexpr uint32_t CAPS_NO_MATERIAL_DATA = 0x200;
constexpr uint32_t CAPS_VERTEX_PROGRAMS = 0x800000;
constexpr uint32_t CAPS_PIXEL_PROGRAMS = 0x8000;
constexpr uint32_t MAP_FLAG_VARIANT = 0x20;

// This bit makes the next successfully created program material go through device validation. That
// first result decides for later clusters: success leaves SHADER_VALIDATED set, failure clears
// both bits.
constexpr uint32_t SHADER_UNTESTED = 0x1;
constexpr uint32_t SHADER_VALIDATED = 0x2;

constexpr uint32_t INSTANCE_ALPHA_FLAGS = 0x120;
constexpr uint32_t CLUSTER_CATEGORY = 8;
constexpr uint32_t CLUSTER_SORT = 10;
constexpr uint32_t FALLBACK_OP = 7;
constexpr uint32_t FALLBACK_ARG = 18;
constexpr uint32_t FALLBACK_FLAGS = 0x10080;
constexpr uint32_t PROGRAM_FLAGS = 0x810080;

// Shared by every cluster build; freed when a zone map lets its clusters go.
TArray<const ZoneProp *> s_scratch{64};

HGrTexture DefaultLightSource(const uint32_t cell[2]) {
    return MapGetTerrainLightTexture(cell);
}
// Never null, because the setter puts the default back in place of a null source, so
// ZoneClusterBuild calls it without a test.
ZoneLightSource s_lightSource = DefaultLightSource;

// Rounds towards minus infinity, for a positive b. Plain division would put cells -1 and 1 in the
// same tile; here FloorDiv(-1, 32) is -((1 + 31) / 32) = -1, FloorDiv(-32, 32) is also -1 and
// FloorDiv(-33, 32) is -2.
int32_t FloorDiv(int32_t a, int32_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

bool IsPowerOfTwo(uint32_t v) {
    return v && !(v & (v - 1));
}

// Rounds down for other values and gives 0 for both 0 and 1; SizeClass passes it exact powers of
// two.
uint32_t Log2(uint32_t v) {
    uint32_t n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

// A size outside 8 <= h <= w <= 512, w <= 2h (or not a power of two) counts
// as 8 x 8.
uint32_t SizeClass(const ZoneTexSize &s) {
    const uint32_t w = s.width, h = s.height;
    if (!IsPowerOfTwo(w) || !IsPowerOfTwo(h) || h < 8 || h > w || w > 512 || w > 2 * h)
        return 0;
    // The class counts doublings of area from 8 x 8: that is 64 = 2^6, so class 0; 16 x 8 is class
    // 1, 16 x 16 is class 2 and 512 x 512 is class 12. Even classes are therefore square and odd
    // ones twice as wide as high, which the atlas layout relies on when it halves a slot.
    return Log2(w * h) - 6;
}

// The white placeholder sprite: a 32 x 32 quad standing up from its foot.
HGrGeoset PlaceholderGeoset() {
    // Each row is position, normal and texture coordinate, eight floats in the order
    // PLACEHOLDER_FVF promises. The coordinate v is 1 at the foot (z 0) and 0 at z -32.
    static const float s_vertices[4][8] = {
        {-16, 0, 0, 0, 0, -1, 0, 1},
        {-16, 0, -32, 0, 0, -1, 0, 0},
        {16, 0, 0, 0, 0, -1, 1, 1},
        {16, 0, -32, 0, 0, -1, 1, 0},
    };
    static const uint16_t s_indices[6] = {0, 1, 2, 2, 1, 3};
    return GrGeosetCreate(4, PLACEHOLDER_FVF, s_vertices, 6, s_indices, 0);
}

// Opaque white in the atlas format: every 16-byte block explicit alpha 0xF
// and both colours white.
HGrTexture PlaceholderTexture(ZoneTexSize size) {
    // The floor of 8 matches the smallest slot the atlas hands out, so a name with no listed size
    // still gets a usable texture.
    const Coord2u dims{std::max(size.width, 8u), std::max(size.height, 8u)};
    ImgBits bits = GrImageAlloc(ATLAS_FORMAT, dims, 1, nullptr);
    if (!bits)
        return nullptr;
    const uint32_t block[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0x0000FFFFu, 0};
    auto *out = static_cast<uint8_t *>(bits[0]);
    // Block counts round up: 32 x 32 gives 8 * 8 = 64 blocks of 16 bytes, 1024 bytes in all.
    const uint32_t blocks = ((dims.x + 3) / 4) * ((dims.y + 3) / 4);
    for (uint32_t b = 0; b < blocks; ++b)
        std::memcpy(out + size_t(b) * sizeof block, block, sizeof block);
    HGrTexture texture = GrTextureCreate(bits, ATLAS_FORMAT, dims, 1, PLACEHOLDER_FLAGS);
    GrImageFree(bits);
    return texture;
}

// The programs take the cluster's colour and opacity as grConstColor, a
// constant of the cluster's submodel.
void SetConstColor(const ZoneCluster *cluster) {
    // The key is registered once, on the first call, and reused for each later cluster.
    static const uint32_t s_key = GrMatConstRegister("grConstColor");
    // The model must already exist and the opacity be set, since both are read here; opacity 255
    // becomes an alpha of 1.
    const float colour[4] = {1, 1, 1, float(cluster->opacity) / 255};
    GrModelSetSubmodelConstant(cluster->model, 0, s_key, colour);
}

uint32_t DeviceCaps() {
    // With no device the caps read as 0, so neither program bit is set and ClusterMaterial ends at
    // the single-texture material.
    return GrDeviceExists() ? GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) : 0;
}

void SetShaderConstants() {
    static const float s_values[4][4] = {
        {6.2831855f, -3.1415927f, 1.0f, -0.5f},
        {-2.523985e-7f, 2.47609e-5f, -0.0013888397f, 0.041666642f},
        {0.15915494f, 0.25f, 0.001f, 0},
        {0, 0, 0, 0},
    };
    static const char *const s_names[4] = {"znConst1", "znConst2", "znConst3", "znAfs"};
    if (!GrDeviceExists())
        return;
    // Names and values pair up by index, so a new constant needs an entry in both tables and a
    // higher loop limit.
    for (uint32_t i = 0; i < 4; ++i)
        GrDeviceSetShaderConstant(nullptr, GrMatConstRegister(s_names[i]), s_values[i]);
}

// The material of one cluster; sets the cluster's flags for the path taken.
HGrMaterial ClusterMaterial(CZoneMap *map, HGrTexture atlas, HGrTexture light, ZoneCluster *cluster, bool alpha) {
    const uint32_t caps = DeviceCaps();
    const bool variant = (map->mapFlags & MAP_FLAG_VARIANT) != 0;
    const bool programs = (caps & CAPS_VERTEX_PROGRAMS) && (caps & CAPS_PIXEL_PROGRAMS);
    const uint8_t programFlags = uint8_t(CLUSTER_FLAG_MULTITEXTURED | (alpha ? CLUSTER_FLAG_PROGRAM : 0));
    // The light map comes first and the atlas second; both program paths below pass the textures
    // in this order.
    HGrTexture textures[2] = {light, atlas};

    // Three ways are tried in order: a material from ready-made data, one built from the separate
    // programs, then a plain single-texture one. The first two sample the light map, so a cluster
    // with no light texture goes straight to the last.
    if (!(caps & CAPS_NO_MATERIAL_DATA) && programs && light) {
        uint32_t bytes = 0;
        const uint8_t *data = ZoneClusterMaterialData(alpha, variant, &bytes);
        // The block's light-map stage reads the model's texture transform 0.
        const int32_t transforms[1] = {0};
        if (HGrMaterial material = GrMaterialCreateFromData(bytes, data, 2, textures, 1, transforms, 0)) {
            cluster->flags = programFlags;
            return material;
        }
    }

    // A map whose shaderFlags are all clear, as after a failed validation that left no other bit,
    // doesn't try the programs again for its remaining clusters.
    if (map->shaderFlags && light && programs) {
        HGrMaterialProgram pixel =
            GrMaterialProgramCreate(0, ZONE_CLUSTER_PIXEL_PROGRAM_BYTES, ZONE_CLUSTER_PIXEL_PROGRAM,
                                    ZONE_CLUSTER_CONSTANT_COUNT, ZONE_CLUSTER_CONSTANTS);
        HGrMaterialProgram vertex = nullptr;
        // Only alpha clusters get a vertex program. If its creation fails the material is still
        // made with the pixel program alone, and the flags below then leave out
        // CLUSTER_FLAG_PROGRAM.
        if (alpha && (caps & CAPS_VERTEX_PROGRAMS))
            vertex = GrMaterialProgramCreate(1, ZONE_CLUSTER_VERTEX_PROGRAM_BYTES, ZONE_CLUSTER_VERTEX_PROGRAM,
                                             ZONE_CLUSTER_CONSTANT_COUNT, ZONE_CLUSTER_CONSTANTS);
        HGrMaterial material = nullptr;
        if (pixel) {
            const uint32_t textureCount[1] = {2};
            const uint32_t frameBlend[1] = {0};
            material = GrMaterialCreateFromPrograms(1, &pixel, vertex ? &vertex : nullptr, textureCount, textures,
                                                    nullptr, nullptr, nullptr, frameBlend, PROGRAM_FLAGS,
                                                    CLUSTER_SORT);
        }
        if (pixel)
            GrMaterialProgramClose(pixel);
        if (vertex)
            GrMaterialProgramClose(vertex);
        // The vertex handle was closed above and is only tested for null here, to record whether
        // the material was made with it.
        const uint8_t flags = uint8_t(CLUSTER_FLAG_MULTITEXTURED | (vertex ? CLUSTER_FLAG_PROGRAM : 0));
        // Once a material has passed, later clusters return here without validating again.
        if (material && !(map->shaderFlags & SHADER_UNTESTED)) {
            cluster->flags = flags;
            return material;
        }
        if (material) {
            // The bit is cleared before the test so that validation runs once per map state,
            // whatever the outcome. If no material could be created at all, it stays set and the
            // next cluster tries again.
            map->shaderFlags &= ~SHADER_UNTESTED;
            if (GrDeviceExists() && GrDeviceValidateMaterial(nullptr, material)) {
                map->shaderFlags |= SHADER_VALIDATED;
                cluster->flags = flags;
                // The shared constants are sent only at this point, after the first successful
                // validation, and not for each cluster.
                SetShaderConstants();
                return material;
            }
            // A rejected material is closed before falling through, because the fallback below
            // creates its own.
            GrMaterialClose(material);
            map->shaderFlags &= ~SHADER_VALIDATED;
        }
    }

    // Clear flags tell the callers that this cluster has no light-map stage: ZoneClusterBuild then
    // skips grConstColor, and ZoneClusterSetTexTransform must not be called for it.
    cluster->flags = 0;
    if (!atlas)
        return nullptr;
    const uint32_t op = FALLBACK_OP, arg = FALLBACK_ARG;
    return GrMaterialCreate(1, &atlas, &op, &arg, nullptr, nullptr, FALLBACK_FLAGS, CLUSTER_SORT);
}

// The sprite geosets of the table and the atlas.
void ReleaseTable(CZoneMap *map) {
    // Entry 0 stands for "no texture" and never holds a geoset, so the walk starts at 1. The table
    // owns the geosets, and they must be closed before Free drops the entries.
    for (uint32_t i = 1; i < map->texTable.Count(); ++i)
        if (map->texTable.Ptr()[i].geoset)
            HandleClose(HandleToRec(map->texTable.Ptr()[i].geoset));
    if (map->atlas) {
        GrTextureClose(map->atlas);
        map->atlas = nullptr;
    }
    map->texTable.Free();
}

}  // namespace

// Passing null restores the terrain's own light maps. ZoneClusterBuild closes whatever texture the
// source returns, so a source must hand out a handle that its caller may close.
void ZoneClusterSetLightSource(ZoneLightSource source) {
    s_lightSource = source ? source : DefaultLightSource;
}

// Packs the textures by repeated halving. It first counts the slots needed in each class from
// small to large, then walks down from one root slot, splitting it until each texture has a place.
// positionsOut needs room for count entries, and its width and height fields hold x and y offsets.
ZoneTexSize ZoneTexAtlasLayout(uint32_t count, const ZoneTexSize sizes[], ZoneTexSize positionsOut[]) {
    if (!count)
        return {0, 0};
    std::vector<uint32_t> classOf(count);
    uint32_t slots[ZONE_TEX_CLASS_COUNT] = {};
    for (uint32_t i = 0; i < count; ++i) {
        classOf[i] = SizeClass(sizes[i]);
        ++slots[classOf[i]];
    }
    // Two slots of a class make one of the next.
    for (uint32_t c = 0; c < MAX_CLASS; ++c)
        slots[c + 1] += (slots[c] + 1) / 2;
    // The walk below starts from a single root, so two slots of the largest class can't be placed.
    // The positions are still filled in, so the caller never reads unset values.
    if (slots[MAX_CLASS] >= 2) {
        LogMsgA(2, "Maximum groundcover texture budget exceeded");
        for (uint32_t i = 0; i < count; ++i)
            positionsOut[i] = {0, 0};
        return {ATLAS_LIMIT, ATLAS_LIMIT};
    }
    uint32_t top = MAX_CLASS;
    // A single slot one class down means that the current root would hold just that one child, so
    // the root can shrink to it. In the example above the root stops at class 3, because class 2
    // needs two slots.
    while (top > 1 && slots[top - 1] == 1)
        --top;

    // Largest first; of equal classes the later texture first.
    std::vector<uint32_t> order(count);
    for (uint32_t i = 0; i < count; ++i)
        order[i] = i;
    // Breaking ties by index makes the order total, so the same input gives the same atlas
    // although std::sort isn't stable.
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return classOf[a] != classOf[b] ? classOf[a] > classOf[b] : a > b;
    });

    // Level by level from the root: a slot takes up to two children of the
    // next class while any are left, else it holds the next texture.
    std::vector<ZoneTexSize> level{{0, 0}}, next;
    // Counts the textures placed so far. They are taken in sorted order, so each level's leaf
    // slots meet the textures of that level's class.
    uint32_t placed = 0;
    for (int32_t c = int32_t(top); c >= 0; --c) {
        const uint32_t children = c > 0 ? slots[c - 1] : 0;
        // A square slot splits into an upper and a lower half, a wide one into a left and a right
        // half; either way both halves have the shape of the next class down.
        const bool square = !(c & 1);
        const ZoneTexSize half = square ? ZoneTexSize{0, ZoneTexClassHeight(uint32_t(c)) / 2}
                                        : ZoneTexSize{ZoneTexClassWidth(uint32_t(c)) / 2, 0};
        next.clear();
        for (const ZoneTexSize &slot : level) {
            // Slots to be split come first in the level, and the rest take textures. For classes
            // 2, 0, 0 the class 3 root splits at x 0 and 16; the left slot splits on while the
            // right takes texture 0. The class 1 slot then splits at x 0 and 8, for textures 2 and
            // 1.
            if (next.size() < children) {
                next.push_back(slot);
                if (next.size() < children)
                    next.push_back({slot.width + half.width, slot.height + half.height});
            } else if (placed < count) {
                positionsOut[order[placed++]] = slot;
            }
        }
        level.swap(next);
    }
    return {ZoneTexClassWidth(top), ZoneTexClassHeight(top)};
}

// Collects the texture names, finds or makes a geoset and a texture for each, copies the textures
// into the atlas, and files each geoset with its atlas transform under its stored number.
// ZoneClusterBuild reads the result, so the table must be built before any cluster can show
// sprites.
void ZoneTexTableBuild(CZones *zones) {
    ASSERTMSG(zones, "zones");
    CZoneMap *map = &zones->map;
    // Built again (a second load into the same object): the old table goes.
    ReleaseTable(map);
    TArray<const char16_t *> names(16);
    ZoneDefsCollectTextureNames(&zones->defs, true, &names);
    const uint32_t n = names.Count();
    // With no names the table stays empty and the atlas null, and each cluster build then finds no
    // sprites.
    if (!n) {
        names.Free();
        return;
    }
    std::vector<ZoneTexSize> sizes(n);
    ZoneModelsGetTextureSizes(&zones->models, n, names.Ptr(), sizes.data());

    std::vector<HGrGeoset> geosets(n);
    std::vector<uint32_t> texIndex(n), clusterFlags(n);
    std::vector<HGrTexture> textures(n);
    uint32_t texCount = 0;
    ModelGetClusterInfo(n, names.Ptr(), geosets.data(), texIndex.data(), textures.data(), &texCount,
                        clusterFlags.data());
    for (uint32_t i = 0; i < n; ++i) {
        // Names with a geoset already have a texture number. Each of the others gets its own
        // placeholder texture, sized for that name, appended after the ones found; the textures
        // array has n places for both kinds together.
        if (geosets[i])
            continue;
        geosets[i] = PlaceholderGeoset();
        texIndex[i] = texCount;
        textures[texCount++] = PlaceholderTexture(sizes[i]);
        clusterFlags[i] = 0;
    }

    // Each distinct texture takes the listed size of a name using it.
    std::vector<ZoneTexSize> texSizes(texCount, ZoneTexSize{8, 8}), positions(texCount);
    for (uint32_t i = 0; i < n; ++i) {
        ASSERTMSG(texIndex[i] < texCount, "texIndex[index] < texCount");
        // When several names share a texture, the last one's size decides the slot.
        texSizes[texIndex[i]] = sizes[i];
    }
    const ZoneTexSize atlasSize = ZoneTexAtlasLayout(texCount, texSizes.data(), positions.data());
    map->atlas = GrTextureCreateEmpty(ATLAS_FORMAT, Coord2u{atlasSize.width, atlasSize.height}, 0, ATLAS_FLAGS);
    if (map->atlas)
        for (uint32_t t = 0; t < texCount; ++t)
            if (textures[t])
                GrTextureCopy(map->atlas, Coord2u{positions[t].width, positions[t].height}, textures[t], 0);

    // Props carry their name's number in the stored texture list: each entry
    // goes to that number, whatever order the definitions name them in.
    std::vector<uint32_t> slot(n);
    uint32_t tableCount = 1;
    for (uint32_t i = 0; i < n; ++i) {
        const ZoneTexName *stored = ZoneModelsFindTexture(&zones->models, names.Ptr()[i]);
        // Number 0 marks a name that isn't in the stored list, the same value a prop uses for no
        // texture.
        slot[i] = stored ? stored->index : 0;
        // The table must reach the highest number, not just the count of names: stored numbers 2
        // and 5 need 6 entries, with 1, 3 and 4 left empty.
        tableCount = std::max(tableCount, slot[i] + 1);
    }
    const float aw = float(std::max(atlasSize.width, 1u)), ah = float(std::max(atlasSize.height, 1u));
    map->texTable.SetCount(tableCount);
    // Zeroing gives unused numbers a null geoset, which ZoneClusterBuild tests for, and leaves the
    // cross terms u[1] and v[0] at 0.
    std::memset(map->texTable.Ptr(), 0, sizeof(ZoneTexEntry) * tableCount);
    for (uint32_t i = 0; i < n; ++i) {
        if (!slot[i]) {  // not in the stored list: no prop carries it
            // No table entry will own this geoset, so it has to be closed here.
            HandleClose(HandleToRec(geosets[i]));
            continue;
        }
        ZoneTexEntry &e = map->texTable.Ptr()[slot[i]];
        const ZoneTexSize &pos = positions[texIndex[i]];
        e.geoset = geosets[i];
        // The first u term scales the sprite's own 0 to 1 range and the last one shifts it: a
        // texture 32 wide at x 64 in an atlas 256 wide gets 0.125 and 0.25, so its u runs from
        // 0.25 to 0.375. The v terms do the same with heights.
        e.u[0] = float(sizes[i].width) / aw;
        e.u[2] = float(pos.width) / aw;
        e.v[1] = float(sizes[i].height) / ah;
        e.v[2] = float(pos.height) / ah;
        e.clusterFlags = clusterFlags[i];
    }
    // The atlas has its own copy of the pixels by now, so the source textures can go.
    for (uint32_t t = 0; t < texCount; ++t)
        if (textures[t])
            GrTextureClose(textures[t]);
    names.Free();
}

// Rebuilds one block's model in place: gathers the drawable props of its 16 cells, turns each into
// an instance, picks a material and creates the model. x0 and y0 are the block's lowest cell
// coordinates. If there are no sprites, or the material or model can't be made, the cluster is
// left with a null model, which the other functions here accept.
void ZoneClusterBuild(CZones *zones, int32_t x0, int32_t y0, ZoneCluster *cluster) {
    ASSERTMSG(zones && cluster, "cluster");
    CZoneMap *map = &zones->map;
    if (cluster->model)
        HandleClose(HandleToRec(cluster->model));
    cluster->model = nullptr;
    // The scratch array holds pointers into the cells' props and is shared by all builds, so its
    // contents are good only within this call and builds must not overlap.
    s_scratch.Clear();
    const uint32_t tableCount = map->texTable.Count();
    float sumZ = 0;
    for (int32_t y = y0; y < y0 + BLOCK; ++y)
        for (int32_t x = x0; x < x0 + BLOCK; ++x) {
            uint32_t count = 0, mask = 0;
            const ZoneProp *props = ZoneMapReadCell(map, 0, x, y, &count, &mask);
            for (uint32_t i = 0; props && i < count; ++i) {
                sumZ += props[i].position.z;
                // A texture number past the table (names and list out of
                // step in the data) draws nothing.
                if (props[i].texture && props[i].texture < tableCount &&
                    map->texTable.Ptr()[props[i].texture].geoset)
                    s_scratch.Add(&props[i]);
            }
        }
    const uint32_t sprites = s_scratch.Count();
    if (!sprites)
        return;

    const ZoneBox &bounds = map->levels[0].bounds;
    // Tiles are counted from the map's west edge, not from cell 0: with bounds.x0 at -10, a block
    // at x0 30 is 40 cells in, in the second tile, whose west edge is cell 22.
    const int32_t west = bounds.x0 + FloorDiv(x0 - bounds.x0, TILE_CELLS) * TILE_CELLS;
    // Rows of tiles are counted down from the north edge. With bounds.y1 at 64, a block at y0 28
    // ends at 32, which is 32 cells down, so it lies in the second row and its south edge is 64 -
    // 32 - 32 = 0.
    const int32_t south = bounds.y1 - FloorDiv(bounds.y1 - (y0 + BLOCK), TILE_CELLS) * TILE_CELLS - TILE_CELLS;
    // Two cells are half of the 4-cell block, so x and y are its centre, from which
    // ZoneClusterUpdateOpacity measures the fade distance.
    cluster->x = float(x0) * CELL + 2 * CELL;
    cluster->y = float(y0) * CELL + 2 * CELL;
    cluster->z = sumZ / float(sprites);
    // Stored negated, ready to be used as the translation that moves the tile's south-west corner
    // to the origin.
    cluster->lightU = -CELL * float(west);
    cluster->lightV = -CELL * float(south);

    std::vector<HGrGeoset> geosets(sprites);
    auto xr = std::make_unique<float[][4]>(sprites), yr = std::make_unique<float[][4]>(sprites),
         zr = std::make_unique<float[][4]>(sprites);
    auto ur = std::make_unique<float[][3]>(sprites), vr = std::make_unique<float[][3]>(sprites);
    uint32_t flags = 0;
    for (uint32_t i = 0; i < sprites; ++i) {
        const ZoneProp &p = *s_scratch.Ptr()[i];
        const ZoneTexEntry &e = map->texTable.Ptr()[p.texture];
        const MathVec3 f = p.forward, u = p.up;
        const MathVec3 r = MathCross3(f, u);
        geosets[i] = e.geoset;
        // The three arrays each hold one row of a sprite's 3 x 4 transform: three orientation
        // terms, then the prop's position on that axis.
        const float x[4] = {-r.x, r.y, -r.z, p.position.x};
        const float y[4] = {-f.x, f.y, -f.z, p.position.y};
        const float z[4] = {-u.x, u.y, -u.z, p.position.z};
        std::memcpy(xr[i], x, sizeof x);
        std::memcpy(yr[i], y, sizeof y);
        std::memcpy(zr[i], z, sizeof z);
        std::memcpy(ur[i], e.u, sizeof e.u);
        std::memcpy(vr[i], e.v, sizeof e.v);
        // The whole cluster shares one material, so a single sprite whose entry asks for the alpha
        // program switches it on for all of them.
        flags |= e.clusterFlags;
    }

    HGrTexture light = nullptr;
    const int32_t fromWest = x0 - bounds.x0, fromNorth = bounds.y1 - (y0 + BLOCK);
    // The light source takes unsigned cells counted from the north-west corner, and a negative
    // offset would wrap to a huge number. A block beyond the west or north edge therefore gets no
    // light map and the single-texture material.
    if (fromWest >= 0 && fromNorth >= 0) {
        const uint32_t cell[2] = {uint32_t(fromWest), uint32_t(fromNorth)};
        light = s_lightSource(cell);
    }
    const bool alpha = (flags & CLUSTER_FLAG_PROGRAM) != 0;
    HGrMaterial material = ClusterMaterial(map, map->atlas, light, cluster, alpha);
    if (light)
        GrTextureClose(light);
    if (!material) {
        cluster->flags = 0;
        return;
    }
    // Set before the model is made because SetConstColor reads it below.
    cluster->opacity = 255;
    cluster->model = GrModelCreateInstanced(sprites, geosets.data(), material, xr.get(), yr.get(), zr.get(),
                                            ur.get(), vr.get(), alpha ? INSTANCE_ALPHA_FLAGS : 0);
    GrMaterialClose(material);
    if (!cluster->model) {
        cluster->flags = 0;
        return;
    }
    const uint32_t white = 0xFFFFFFFFu;
    // The colour has to match the stored opacity of 255: ZoneClusterUpdateOpacity does nothing
    // while the byte is unchanged, so it wouldn't correct a different starting colour.
    GrModelSetSubmodelColor(cluster->model, 0, &white);
    if (cluster->flags & CLUSTER_FLAG_MULTITEXTURED)
        SetConstColor(cluster);
    // The instance rows already carry the props' positions, so the model gets an identity
    // transform. The push and pop keep the caller's world transform as it was.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(cluster->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrModelSetCategory(cluster->model, CLUSTER_CATEGORY);
}

void ZoneClusterClear(ZoneCluster *cluster) {
    ASSERTMSG(cluster, "cluster");
    if (cluster->model)
        HandleClose(HandleToRec(cluster->model));
    // The handle must be closed before this wipe loses it. Zero flags and a null model then mark
    // the cluster as empty.
    std::memset(static_cast<void *>(cluster), 0, sizeof *cluster);
}

// Fades the cluster by its flat distance from the camera, height ignored: full up to 8 cells short
// of the reach, then falling evenly to nothing at the reach. The new byte is kept even when the
// cluster has no model.
void ZoneClusterUpdateOpacity(const CZoneMap *map, ZoneCluster *cluster) {
    ASSERTMSG(map && cluster, "cluster");
    const uint32_t density = map->density ? map->density : 1;
    // The reach is in whole cells, with 3 added as a margin, and a density of 0 counts as 1.
    const int32_t reach = int32_t((density < 2 ? density * ZONE_LEVEL_REACH[0] : density * ZONE_LEVEL0_REACH_DENSE) /
                                      ZONE_CELL_SIZE_0 +
                                  3);
    const float far = CELL * float(reach), near = far - 8 * CELL;
    const float dx = map->camera.x - cluster->x, dy = map->camera.y - cluster->y;
    const float d2 = dx * dx + dy * dy;
    float opacity = 1;
    // Comparing squares leaves the square root for clusters inside the fade band alone.
    if (d2 > far * far) {
        opacity = 0;
    } else if (d2 > near * near) {
        const float d = std::sqrt(d2);
        // With a reach of 20 cells the fade starts at 12, so a cluster 14 cells away gets 1 - 2 /
        // 8 = 0.75, which is stored as 191.
        opacity = std::max(0.0f, 1 - (d - near) / (8 * CELL));
    }
    const uint8_t byte = uint8_t(std::min(255u, MathRoundUnsigned(opacity * 255)));
    // Most of the cost is in the model calls, so an unchanged byte ends the work here.
    if (byte == cluster->opacity)
        return;
    cluster->opacity = byte;
    if (cluster->model) {
        // Alpha sits in the top byte over white, so only the opacity changes. Materials with a
        // light-map stage get the same opacity through grConstColor as well.
        const uint32_t colour = uint32_t(byte) << 24 | 0xFFFFFF;
        GrModelSetSubmodelColor(cluster->model, 0, &colour);
        if (cluster->flags & CLUSTER_FLAG_MULTITEXTURED)
            SetConstColor(cluster);
    }
}

// Sets the model's texture transform 0, which the light-map stage reads, so that it spreads one
// light map over one terrain tile. It may only be called for a cluster built with
// CLUSTER_FLAG_MULTITEXTURED.
void ZoneClusterSetTexTransform(ZoneCluster *cluster) {
    ASSERTMSG(cluster, "cluster");
    ASSERTMSG(cluster->flags & CLUSTER_FLAG_MULTITEXTURED, "cluster->flags & CLUSTER_FLAG_MULTITEXTURED");
    if (!cluster->model)
        return;
    // The offset is in world units and the shift down in texture units, so they can't be merged
    // without rescaling. Together they give u = (x - west) / TILE_UNITS and v = 1 - (y - south) /
    // TILE_UNITS, so v is 0 at the tile's north edge and 1 at its south edge.
    const float scale[3] = {1 / TILE_UNITS, -1 / TILE_UNITS, 1};
    const float down[3] = {0, 1, 0};
    const float offset[3] = {cluster->lightU, cluster->lightV, 0};
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE, scale, down);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, offset);
    GrModelSetTextureTransform(cluster->model, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

// Lets go of all cluster models first, then of the geosets and atlas they were built from. The
// cluster array keeps its length, but the texture table is empty afterwards, so ZoneTexTableBuild
// has to run before new clusters can show sprites.
void ZoneClustersRelease(CZoneMap *map) {
    ASSERTMSG(map, "map");
    for (uint32_t i = 0; i < map->clusters.Count(); ++i)
        if (map->clusters.Ptr()[i].model)
            ZoneClusterClear(&map->clusters.Ptr()[i]);
    ReleaseTable(map);
    map->m_propsInvalid = 1;
    s_scratch.Free();
}
