/*
 * Draws the compass dial's map and face. CCompassMap keeps a square buffer of DXT1 blocks that is
 * addressed modulo its side, so as the centre moves Update lets Scroll fill just the newly
 * uncovered bands and upload the buffer, then sets a texture transform that slides and turns the
 * picture on the disc. FillRect takes blocks from the mission's own image, from cached world
 * chunks or from a fallback tile. Whole 4 x 4 blocks are copied without decoding, which is why
 * rectangles are kept on multiples of 4. CCompassModel turns the face by the same rotation.
 */
#include "ui/game/compass/compassmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "const/constmission.h"
#include "engine/frame/frcontent.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/map/mapapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/compass/compass.h"

namespace {

constexpr uint32_t DISC_SEGMENTS = 16;
constexpr uint32_t DISC_BLACK = 0xFF000000;
constexpr uint32_t RENDER_CATEGORY = 6;
constexpr uint32_t LAYER_DISC = 4;
constexpr uint32_t LAYER_FACE = 5;
constexpr uint32_t MAP_TEXTURE_FLAGS = GR_TEXTURE_FULL_DETAIL;
constexpr uint32_t MAP_OP = 0;
constexpr uint32_t MAP_ARG = 3584;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t FACE_TEXTURE_FLAGS = 0x10;
constexpr uint32_t FACE_OPS[3] = {7, 7, 14};
constexpr uint32_t FACE_ARGS[3] = {2432, 2432, 0x100980};
// Texture 1 of the face reads slot 0, which Update turns; textures 0 and 2 read slot 1, which the
// constructor sets once.
constexpr int32_t FACE_TRANSFORMS[3] = {1, 0, 1};
constexpr uint32_t FACE_SORT = 15;

// The % operator keeps the sign of a, but positions left of or above the map are negative and
// still need an index from 0 to m - 1: Mod(-4, 256) is 252. m must be positive.
int32_t Mod(int32_t a, int32_t m) {
    const int32_t r = a % m;
    return r < 0 ? r + m : r;
}

// Rounds towards minus infinity, where plain division would round towards zero: with a step of 16,
// -5 goes to -16 here and to 0 in CeilTo.
int32_t FloorTo(int32_t v, int32_t step) {
    return v - Mod(v, step);
}

int32_t CeilTo(int32_t v, int32_t step) {
    return Mod(v, step) ? v - Mod(v, step) + step : v;
}

// Rectangles are left, top, right, bottom with the right and bottom edges excluded, so touching
// ones share no texel.
bool IsEmpty(const int32_t r[4]) {
    return r[0] >= r[2] || r[1] >= r[3];
}

bool IsPowerOfTwo(uint32_t v) {
    return v && !(v & (v - 1));
}

bool Aligned(const int32_t r[4]) {
    return !((r[0] | r[1] | r[2] | r[3]) & 3);
}

void OpenPath(uint32_t fileId, char16_t path[3]) {
    BuildArchiveFilePath(fileId, path);
}

// The mission record's rectangle in the world map: its game rectangle on a
// game map, its outpost rectangle elsewhere.
ConstRect MissionWorldRect() {
    const uint32_t mission = MissionCliGetMissionId();
    // The empty rectangle has equal left and right edges, which FillRect reads as no picture to
    // show.
    if (mission >= MISSIONS)
        return {};
    const ConstMission &m = ConstMissionGetClientData(mission);
    return MissionCliGetMap() != 0 ? m.mapRectAlt : m.mapRect;
}

uint32_t MissionImageFile() {
    const uint32_t mission = MissionCliGetMissionId();
    return mission < MISSIONS ? ConstMissionGetClientData(mission).overlayFileId : 0;
}

}  // namespace

namespace {

// Takes over bits: they end up in out or are freed, also on failure, so the caller must not free
// them.
bool ToDxt1(ImgBits bits, GrFormat format, Coord2u dims, CompassDxt1Image *out) {
    if (format != GR_FORMAT_DXT1) {
        LogMsg(1, u"Converting world minimap texture to DXT1.\n");
        ImgBits dxt = dims.x && dims.y ? GrImageAlloc(GR_FORMAT_DXT1, dims, 1, nullptr) : nullptr;
        if (!dxt) {
            GrImageFree(bits);
            return false;
        }
        GrImageBlt(dxt, nullptr, GR_FORMAT_DXT1, bits, nullptr, format, dims, 1, 0);
        GrImageFree(bits);
        bits = dxt;
    }
    *out = {bits, dims.x, dims.y};
    return true;
}

}  // namespace

bool CompassLoadDxt1Image(const char16_t *path, CompassDxt1Image *out) {
    *out = {};
    uint32_t error = 0;
    HFile file = path ? FileOpen(path, FILE_OPEN_READ, &error) : nullptr;
    if (!file)
        return false;
    uint32_t bytes = 0;
    const void *data = FileLock(file, &bytes);
    const bool result = CompassDecodeDxt1Image(bytes, data, out);
    FileUnlock(file, data);
    FileClose(file);
    return result;
}

bool CompassDecodeDxt1Image(uint32_t bytes, const void *data, CompassDxt1Image *out) {
    *out = {};
    Coord2u dims{};
    // The first pass asks for the size alone, so an image over the limit is refused before its
    // texels are unpacked into memory.
    if (!GrImageDecode(bytes, data, nullptr, nullptr, nullptr, &dims, nullptr))
        return false;
    if (dims.x > COMPASS_MAP_IMAGE_MAX_SIDE || dims.y > COMPASS_MAP_IMAGE_MAX_SIDE) {
        LogMsgA(2, "Minimap image of %ux%u texels refused", dims.x, dims.y);
        return false;
    }
    ImgBits bits = nullptr;
    GrFormat format = GR_FORMATS;
    uint32_t levels = 0;
    if (!GrImageDecode(bytes, data, &bits, nullptr, &format, &dims, &levels))
        return false;
    return ToDxt1(bits, format, dims, out);
}

void CompassFreeDxt1Image(CompassDxt1Image *image) {
    if (image->bits)
        GrImageFree(image->bits);
    *image = {};
}

CCompassMap::CCompassMap(const float dialRect[4]) {
    // Without a mission there is no world (and no map to cut from it).
    world = MissionCliGetMissionId() < MISSIONS ? MissionCliGetMissionWorld() : WORLDS;
    char16_t path[3];
    OpenPath(COMPASS_MAP_FILE_FALLBACK, path);
    CompassDxt1Image image;
    // The tile must consist of whole 4 x 4 blocks, since they are copied undecoded; a 64 x 64
    // image gives 16 x 16 of them.
    if (CompassLoadDxt1Image(path, &image) && IsPowerOfTwo(image.width) && IsPowerOfTwo(image.height) &&
        image.width >= 4 && image.height >= 4) {
        const size_t bytes = size_t(image.width / 4) * (image.height / 4) * COMPASS_MAP_BLOCK_BYTES;
        fallback = new uint8_t[bytes];
        std::memcpy(fallback, image.bits[0], bytes);
        fallbackDims[0] = image.width;
        fallbackDims[1] = image.height;
    } else {
        fallback = new uint8_t[COMPASS_MAP_BLOCK_BYTES];
        std::memset(fallback, 0xFF, COMPASS_MAP_BLOCK_BYTES);
    }
    CompassFreeDxt1Image(&image);
    HGrMaterial black = GrMaterialCreateSolidColor(&DISC_BLACK);
    disc = GrBuildDiscModel({0, 0, 0}, COMPASS_DIAL_RIM, DISC_SEGMENTS, 0, black);
    if (black)
        GrMaterialClose(black);
    if (disc)
        GrModelSetCategory(disc, RENDER_CATEGORY);
    SetRect(dialRect);
}

CCompassMap::~CCompassMap() {
    for (CompassChunkEntry &e : cache)
        CompassFreeDxt1Image(&e.image);
    CompassFreeDxt1Image(&ownImage);
    HandleCloseSafe(HandleToRec(disc));
    if (texture)
        GrTextureClose(texture);
    delete[] buffer;
    delete[] fallback;
}

void CCompassMap::SetRect(const float dialRect[4]) {
    std::copy(dialRect, dialRect + 4, rect);
    if (!disc)
        return;
    const float d = CompassDialSide(rect);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const float at[3] = {0.5f * d + rect[0], 0.5f * d + rect[1], 0};
    // The move is set before the scale so that it stays in client units: the disc is scaled about
    // its own middle first, then carried to the dial's centre. A side of 256 and a corner at (0,
    // 28) put it at (128, 156).
    GrTransformTranslate(GR_TRANSFORM_WORLD, at);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, d);
    GrModelSetTransform(disc, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void CCompassMap::Paint(uint32_t frame) {
    if (disc)
        FrameContentAddModels(frame, 1, &disc, LAYER_DISC);
}

void CCompassMap::Update(const float centre[2], const float rotation[2]) {
    // Scroll makes the texture once and rewrites it in place afterwards, so the handle changes,
    // and a new material is needed, the first time only.
    const HGrTexture before = texture;
    if (Scroll(centre) && disc && texture && texture != before) {
        // The layer reads the disc's texture transform (slot 0) set below.
        const uint32_t op = MAP_OP, arg = MAP_ARG;
        const int32_t transform = 0;
        HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, &transform, MATERIAL_FLAGS, 0);
        if (material) {
            GrModelSetSubmodelMaterial(disc, 0, material);
            GrMaterialClose(material);
        }
    }
    if (!disc || !buffer)
        return;
    // The disc's texture coordinates reach +-1 at its rim, which shows the map
    // COMPASS_DIAL_RANGE world units from the centre.
    const float texels = COMPASS_MAP_TEXEL_UNITS * float(side);
    const float k = COMPASS_DIAL_RANGE / texels;
    const float rx = rotation[0], ry = rotation[1];
    // With north up (rotation 0, 1) u grows to the right and v falls towards the top, as the
    // buffer's rows run down from the map's north edge. The offset is the centre measured in
    // buffer widths; it can pass 1, and its whole part does not matter because the buffer wraps.
    const float row0[4] = {k * ry, k * rx, 0, (centre[0] - worldRect[0]) / texels};
    const float row1[4] = {k * rx, -k * ry, 0, (worldRect[3] - centre[1]) / texels};
    const float row2[4] = {0, 0, 1, 0};
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformMultiply(GR_TRANSFORM_TEXTURE, row0, row1, row2);
    GrModelSetTextureTransform(disc, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

// Takes map texels, negative ones included, and wraps them into the buffer. With a side of 256,
// texel (260, -4) is column 1 of row 63, block 63 * 64 + 1 = 4033.
uint8_t *CCompassMap::BlockAt(int32_t x, int32_t y) {
    const int32_t s = int32_t(side);
    const size_t row = size_t(Mod(y, s) / 4), column = size_t(Mod(x, s) / 4);
    return buffer + (row * (side / 4) + column) * COMPASS_MAP_BLOCK_BYTES;
}

bool CCompassMap::Scroll(const float centre[2]) {
    if (!std::isfinite(centre[0]) || !std::isfinite(centre[1]))
        return false;
    if (!buffer) {
        const size_t bytes = size_t(side / 4) * (side / 4) * COMPASS_MAP_BLOCK_BYTES;
        buffer = new uint8_t[bytes];
        std::memset(buffer, 0, bytes);
        // Read once, with the first finite centre. If no map is loaded then, the extent stays
        // empty and the dial shows the fallback tile.
        MapRect r{};
        if (MapIsLoaded())
            MapGetRect(&r);
        worldRect[0] = r.x0;
        worldRect[1] = r.y0;
        worldRect[2] = r.x1;
        worldRect[3] = r.y1;
        extent[0] = extent[1] = 0;
        extent[2] = int32_t(std::lround((r.x1 - r.x0) / COMPASS_MAP_TEXEL_UNITS));
        extent[3] = int32_t(std::lround((r.y1 - r.y0) / COMPASS_MAP_TEXEL_UNITS));
        std::fill(window, window + 4, 0);
    }
    const float u = COMPASS_MAP_TEXEL_UNITS, range = COMPASS_DIAL_RANGE;
    // From here on y runs down from the map's top edge, as the texel rows do.
    const float cx = centre[0] - worldRect[0], cy = worldRect[3] - centre[1];
    // Far beyond any map: nothing sensible to show, and the integers must not overflow.
    if (std::fabs(cx) > 1e8f || std::fabs(cy) > 1e8f)
        return false;
    const int32_t step = int32_t(COMPASS_MAP_STEP);
    // Rounding outwards to the step leaves a margin, so short moves need no new blocks. With a
    // step of 16, edges at 37 and 163 become 32 and 176. The result must not be wider than side,
    // or two columns of the map would share one block, and the step must be a multiple of 4.
    const int32_t need[4] = {FloorTo(int32_t(std::floor((cx - range) / u)), step),
                             FloorTo(int32_t(std::floor((cy - range) / u)), step),
                             CeilTo(int32_t(std::ceil((cx + range) / u)), step),
                             CeilTo(int32_t(std::ceil((cy + range) / u)), step)};
    if (need[0] >= window[0] && need[1] >= window[1] && need[2] <= window[2] && need[3] <= window[3])
        return false;
    ++updateCount;
    const int32_t in[4] = {std::max(need[0], window[0]), std::max(need[1], window[1]), std::min(need[2], window[2]),
                           std::min(need[3], window[3])};
    if (IsEmpty(in)) {
        FillRect(need);
    } else {
        // The top and bottom bands take the full width, the side bands just the height of the
        // overlap, so no block is filled twice. Moving from (0, 0, 128, 128) to (16, 16, 144, 144)
        // fills (16, 128, 144, 144) and (128, 16, 144, 128).
        const int32_t bands[4][4] = {{need[0], need[1], need[2], in[1]},
                                     {need[0], in[3], need[2], need[3]},
                                     {need[0], in[1], in[0], in[3]},
                                     {in[2], in[1], need[2], in[3]}};
        for (const auto &band : bands)
            if (!IsEmpty(band))
                FillRect(band);
    }
    // The window becomes need even where it reached further, since the new bands may have
    // overwritten blocks outside need.
    std::copy(need, need + 4, window);
    // One texture for the dial's life, rewritten in place as the window moves.
    if (texture) {
        GrTextureWriteTopLevel(texture, buffer);
    } else {
        void *level[1] = {buffer};
        texture = GrTextureCreate(level, GR_FORMAT_DXT1, {side, side}, 1,
                                  MAP_TEXTURE_FLAGS | GR_TEXTURE_ENABLE_MODIFICATION);
    }
    return true;
}

void CCompassMap::FillRect(const int32_t r[4]) {
    // The extent's partial blocks count as map.
    const int32_t e[4] = {extent[0], extent[1], CeilTo(extent[2], 4), CeilTo(extent[3], 4)};
    const int32_t in[4] = {std::max(r[0], e[0]), std::max(r[1], e[1]), std::min(r[2], e[2]), std::min(r[3], e[3])};
    if (IsEmpty(in)) {
        FillFallback(r);
        return;
    }
    const int32_t bands[4][4] = {{r[0], r[1], r[2], in[1]},
                                 {r[0], in[3], r[2], r[3]},
                                 {r[0], in[1], in[0], in[3]},
                                 {in[2], in[1], r[2], in[3]}};
    for (const auto &band : bands)
        if (!IsEmpty(band))
            FillFallback(band);
    if (const uint32_t file = MissionImageFile()) {
        if (!ownImageTried) {
            // Set before the load, so a file that fails is tried and logged once and not at each
            // scroll.
            ownImageTried = 1;
            char16_t path[3];
            OpenPath(file, path);
            if (!CompassLoadDxt1Image(path, &ownImage))
                LogMsgA(1, "Compass: the mission's map image %u does not load.\n", file);
        }
        if (!ownImage.bits) {
            FillFallback(in);
            return;
        }
        // Rounded up to count a partly used block at the edge: 10 texels make 3 blocks. An image
        // smaller than the map repeats.
        const int32_t across = int32_t((ownImage.width + 3) / 4), down = int32_t((ownImage.height + 3) / 4);
        const auto *source = static_cast<const uint8_t *>(ownImage.bits[0]);
        for (int32_t y = in[1]; y < in[3]; y += 4)
            for (int32_t x = in[0]; x < in[2]; x += 4)
                std::memcpy(BlockAt(x, y),
                            source + (size_t(Mod(y / 4, down)) * across + size_t(Mod(x / 4, across))) *
                                         COMPASS_MAP_BLOCK_BYTES,
                            COMPASS_MAP_BLOCK_BYTES);
        return;
    }
    const ConstRect m = MissionWorldRect();
    if (m.left == m.right) {
        FillFallback(in);
        return;
    }
    const int32_t ox = m.left, oy = m.top;
    // A block cannot be cut without decoding it, so an offset such as 6 could not be met by
    // copying.
    if ((ox | oy) & 3) {
        LogMsgA(1, "Compass: the mission's map rectangle (%d, %d) is not block aligned.\n", ox, oy);
        FillFallback(in);
        return;
    }
    const int32_t c = int32_t(COMPASS_MAP_CHUNK_TEXELS);
    const int32_t w[4] = {in[0] + ox, in[1] + oy, in[2] + ox, in[3] + oy};
    // Cuts the area at chunk edges. With chunks of 512 texels, 500 to 1100 gives 500-512, 512-1024
    // and 1024-1100.
    for (int32_t y0 = w[1]; y0 < w[3]; y0 = FloorTo(y0, c) + c) {
        const int32_t y1 = std::min(w[3], FloorTo(y0, c) + c);
        for (int32_t x0 = w[0]; x0 < w[2]; x0 = FloorTo(x0, c) + c) {
            const int32_t x1 = std::min(w[2], FloorTo(x0, c) + c);
            const int32_t piece[4] = {x0, y0, x1, y1};
            const int32_t mapPiece[4] = {x0 - ox, y0 - oy, x1 - ox, y1 - oy};
            // Checked before the cast to unsigned, which would turn a negative chunk into a huge
            // index. FloorTo puts a cut at 0, so a piece is never half negative.
            if (x0 < 0 || y0 < 0) {
                FillFallback(mapPiece);
                continue;
            }
            CopyChunkBlocks(uint32_t(x0 / c), uint32_t(y0 / c), piece, mapPiece);
        }
    }
}

// Both rectangles have the same size: worldTexRect is the source, inside one chunk, and mapRect
// the place in the map's own texels.
void CCompassMap::CopyChunkBlocks(uint32_t chunkX, uint32_t chunkY, const int32_t worldTexRect[4],
                                  const int32_t mapRect[4]) {
    if (!Aligned(worldTexRect)) {
        FillFallback(mapRect);
        return;
    }
    CompassChunkEntry *entry = nullptr;
    for (CompassChunkEntry &e : cache)
        if (e.x == chunkX && e.y == chunkY)
            entry = &e;
    if (!entry) {
        entry = &cache[0];
        for (CompassChunkEntry &e : cache)
            if (e.stamp < entry->stamp)
                entry = &e;
        CompassFreeDxt1Image(&entry->image);
        entry->x = chunkX;
        entry->y = chunkY;
        entry->stamp = updateCount;
        // A chunk outside the world's grid, or one that fails to load, keeps its entry with an
        // empty image, so it is not looked for again while the entry lasts.
        const char16_t *path = nullptr;
        if (world < WORLDS) {
            const ConstWorld &w = ConstWorldGetData(world);
            if (chunkX < w.chunkCX && chunkY < w.chunkCY)
                path = ConstWorldMapGetChunkFile(world, {chunkX, chunkY});
        }
        if (path) {
            ++chunkLoads;
            // The copy below counts on a fixed number of blocks per row, so a chunk of another
            // size would be read out of place or past its end.
            if (CompassLoadDxt1Image(path, &entry->image) &&
                (entry->image.width != chunkDims[0] || entry->image.height != chunkDims[1])) {
                LogMsgA(1, "Compass: chunk (%u, %u) of world %u is %u x %u texels, not %u x %u; not shown.\n",
                        chunkX, chunkY, world, entry->image.width, entry->image.height, chunkDims[0], chunkDims[1]);
                CompassFreeDxt1Image(&entry->image);
            }
        }
    }
    if (!entry->image.bits) {
        FillFallback(mapRect);
        return;
    }
    const auto *source = static_cast<const uint8_t *>(entry->image.bits[0]);
    const int32_t c = int32_t(COMPASS_MAP_CHUNK_TEXELS);
    const size_t across = COMPASS_MAP_CHUNK_TEXELS / 4;
    // With chunks of 512 texels, world texel (1028, 516) is block 1 of row 1 in chunk (2, 1), at 1
    // * 128 + 1 = 129.
    for (int32_t sy = worldTexRect[1], dy = mapRect[1]; sy < worldTexRect[3]; sy += 4, dy += 4)
        for (int32_t sx = worldTexRect[0], dx = mapRect[0]; sx < worldTexRect[2]; sx += 4, dx += 4)
            std::memcpy(BlockAt(dx, dy),
                        source + (size_t(Mod(sy, c) / 4) * across + size_t(Mod(sx, c) / 4)) * COMPASS_MAP_BLOCK_BYTES,
                        COMPASS_MAP_BLOCK_BYTES);
}

void CCompassMap::FillFallback(const int32_t r[4]) {
    if (IsEmpty(r))
        return;
    const int32_t across = int32_t(std::max(1u, fallbackDims[0] / 4)), down = int32_t(std::max(1u, fallbackDims[1] / 4));
    // The start is rounded down to a block so that the divisions by 4 are exact for negative
    // texels as well. The tile is anchored to the map and not to r, which lets separately filled
    // bands join without a seam.
    for (int32_t y = FloorTo(r[1], 4); y < r[3]; y += 4)
        for (int32_t x = FloorTo(r[0], 4); x < r[2]; x += 4)
            std::memcpy(BlockAt(x, y),
                        fallback + (size_t(Mod(y / 4, down)) * across + size_t(Mod(x / 4, across))) *
                                       COMPASS_MAP_BLOCK_BYTES,
                        COMPASS_MAP_BLOCK_BYTES);
}

CCompassModel::CCompassModel(const float dialRect[4]) {
    HGrTexture textures[3] = {};
    for (uint32_t i = 0; i < 3; ++i) {
        char16_t path[3];
        OpenPath(COMPASS_MAP_FILE_FACE[i], path);
        textures[i] = GrTextureCreateFromFile(path, FACE_TEXTURE_FLAGS);
    }
    // The face needs all three textures; with one missing there is no model, and Paint and Update
    // do nothing.
    if (textures[0] && textures[1] && textures[2]) {
        HGrMaterial material =
            GrMaterialCreate(3, textures, FACE_OPS, FACE_ARGS, nullptr, FACE_TRANSFORMS, MATERIAL_FLAGS, FACE_SORT);
        if (material) {
            // Coordinates of -1..1 across the quad: the texture transforms
            // halve and offset them, turning the rose about the dial's centre.
            model = GrBuildQuadModel(0, 0, 1, 1, 0, 0, material);
            GrMaterialClose(material);
        }
    }
    for (HGrTexture t : textures)
        if (t)
            GrTextureClose(t);
    if (model) {
        GrModelSetCategory(model, RENDER_CATEGORY);
        // Together with the scale below this gives u = 0.5x + 0.5 and v = -0.5y + 0.5, so the
        // quad's corner (-1, 1) reads texture corner (0, 0).
        const float row0[4] = {1, 0, 0, 0.5f}, row1[4] = {0, -1, 0, 0.5f}, row2[4] = {0, 0, 1, 0};
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformMultiply(GR_TRANSFORM_TEXTURE, row0, row1, row2);
        GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, 0.5f);
        GrModelSetTextureTransform(model, 1);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
    SetRect(dialRect);
    // Slot 0 needs a transform before the first real rotation arrives.
    const float up[2] = {0, 1};
    Update(up);
}

CCompassModel::~CCompassModel() {
    HandleCloseSafe(HandleToRec(model));
}

void CCompassModel::SetRect(const float dialRect[4]) {
    std::copy(dialRect, dialRect + 4, rect);
    if (!model)
        return;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const float at[3] = {rect[0], rect[1], 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, at);
    // The quad starts at its corner, so the move goes to the rect's corner and not to its middle
    // as for the map's disc. The scale comes from the width alone: the rect has to be square.
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, rect[2] - rect[0]);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void CCompassModel::Paint(uint32_t frame) {
    if (model)
        FrameContentAddModels(frame, 1, &model, LAYER_FACE);
}

void CCompassModel::Update(const float rotation[2]) {
    if (!model)
        return;
    const float rx = rotation[0], ry = rotation[1];
    // The signs match those in CCompassMap::Update and must change together with them, or the rose
    // and the map turn apart. With rotation (1, 0) the point (1, 0) on the right rim reads (0.5,
    // 1), the middle of the texture's v = 1 edge. The rotation must have length 1, else the
    // picture is scaled too.
    const float row0[4] = {ry, rx, 0, 0.5f}, row1[4] = {rx, -ry, 0, 0.5f}, row2[4] = {0, 0, 1, 0};
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformMultiply(GR_TRANSFORM_TEXTURE, row0, row1, row2);
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, 0.5f);
    GrModelSetTextureTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}
