/*
 * Draws the bottom picture of a map window through one of two layers that share a camera. The
 * world layer feeds a map view: each update hands it the visible rectangle and the followed
 * position, and notices become refreshes of explored ground, frontiers or quest markers. The
 * instance layer cuts its picture into tile textures once, at construction, and afterwards touches
 * just the fade around it, when the view leaves the area already covered. Map y grows downward and
 * model y upward, so the instance layer negates y wherever it passes from one to the other.
 */
#include "ui/game/map/maplayerimage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "char/cli/charcliquest.h"
#include "char/cli/charclimarker.h"
#include "const/constmission.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "guild/cli/gucliapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/map/mappos.h"

namespace {

// A DXT1 block covers 4 x 4 texels, so a 256-texel tile is 64 blocks a side and takes 64 * 64 * 8
// = 32768 bytes.
constexpr uint32_t TILE_BLOCKS = MAP_INSTANCE_TILE_TEXELS / 4;
constexpr uint32_t DXT1_BLOCK_BYTES = 8;
constexpr uint32_t TILE_TEXTURE_FLAGS = 32;

// The camera keeps the rectangle unsigned; without the casts the braces would reject the narrowing
// to int32_t.
ConstRect MissionRect(const CMapCamera *camera) {
    const uint32_t *r = camera->missionRect;
    return {int32_t(r[0]), int32_t(r[1]), int32_t(r[2]), int32_t(r[3])};
}

// The camera's shown centre and its visible size in map units.
void CameraView(const CMapCamera *camera, float centre[2], float size[2]) {
    const float zoom = camera->GetZoom();
    centre[0] = camera->smoothing.current[0];
    centre[1] = camera->smoothing.current[1];
    // Zoom is screen units per map unit: a width of 800 at zoom 2 shows 400 map units. A zoom of
    // zero or less gives an empty size instead of a division by zero.
    size[0] = zoom > 0 ? camera->width / zoom : 0;
    size[1] = zoom > 0 ? camera->height / zoom : 0;
}

}  // namespace

void MapInstanceCopyTile(const uint8_t *picture, uint32_t blocksAcross, uint32_t blocksDown, uint32_t column,
                         uint32_t row, uint8_t *tile) {
    std::memset(tile, 0, TILE_BLOCKS * TILE_BLOCKS * DXT1_BLOCK_BYTES);
    // The inner min keeps the unsigned subtraction from wrapping when the tile starts beyond the
    // picture. With 100 blocks down, row 1 starts at block 64 and has 36 rows left; row 2 would
    // start at 128, is held to 100 and gets none.
    const uint32_t rowsHere = std::min(TILE_BLOCKS, blocksDown - std::min(blocksDown, row * TILE_BLOCKS));
    const uint32_t colsHere = std::min(TILE_BLOCKS, blocksAcross - std::min(blocksAcross, column * TILE_BLOCKS));
    // The two buffers have different strides, 64 blocks for the tile and blocksAcross for the
    // picture, so each block row is copied by itself.
    for (uint32_t i = 0; i < rowsHere; ++i)
        std::memcpy(tile + i * TILE_BLOCKS * DXT1_BLOCK_BYTES,
                    picture + (size_t(row * TILE_BLOCKS + i) * blocksAcross + column * TILE_BLOCKS) * DXT1_BLOCK_BYTES,
                    colsHere * DXT1_BLOCK_BYTES);
}

// ---------------------------------------------------------------- world layer

CMapLayerWorld::CMapLayerWorld(CMapCamera *camera) : CMapLayer(camera) {
    MapViewCreate(&mapView, camera->world, 0);
    MapViewSetAreaRect(&mapView, camera->missionRect);
    const float clamp[4] = {float(camera->clamp[0]), float(camera->clamp[1]), float(camera->clamp[2]),
                            float(camera->clamp[3])};
    MapViewSetWorldRect(&mapView, clamp);
    const uint32_t mission = MissionCliGetMissionId();
    // Ids from MISSIONS upward have no row in the constant table, so they count as having no
    // flags.
    const uint32_t flags = mission < MISSIONS ? ConstMissionGetClientData(mission).flags : 0;
    MapViewSetTrailEnabled(&mapView, MapMissionUsesTrail(MissionCliGetMap(), flags) ? 1 : 0);
    MapViewSetAmount(&mapView, 1);
    MapViewSetTransparency(&mapView, 1);
    uint32_t quest = 0, questMission = 0;
    AgentPoint position{};
    // Later quest changes arrive through OnNotify; a quest that was active before this layer
    // existed is picked up here.
    if (CharCliQuestGetActive(&quest, &position, &questMission)) {
        const float at[2] = {position.x, position.y};
        SetQuestMarkers(quest, at);
    }
}

CMapLayerWorld::~CMapLayerWorld() {
    MapViewDestroy(&mapView);
}

// Passes the quest id and two points to the view. The first point is left unset in every case, and
// the second stays unset too when the position is not finite, so a bad position replaces an older
// marker rather than leaving it in place.
void CMapLayerWorld::SetQuestMarkers(uint32_t quest, const float markerWorld[2]) {
    // +infinity in x is the server's "no place"; anything else not finite
    // is bad data and places nothing either.
    MathVec2 b = MapViewUnsetPoint();
    if (std::isfinite(markerWorld[0]) && std::isfinite(markerWorld[1])) {
        const MathVec2 world = {markerWorld[0], markerWorld[1]};
        MapWorldToMap(&b, MissionRect(m_camera), world);
    }
    MapViewSetMarkers(&mapView, quest, MapViewUnsetPoint(), b);
}

void CMapLayerWorld::Update(float elapsedSeconds) {
    float centre[2], size[2];
    CameraView(m_camera, centre, size);
    // Runs before the rectangle is built, so that any change it makes to size or centre carries
    // into both rectangles below.
    m_camera->AdjustVisible(size, centre);
    const float v[4] = {centre[0] - size[0] / 2, centre[1] - size[1] / 2, centre[0] + size[0] / 2,
                        centre[1] + size[1] / 2};
    MapViewSetVisibleRect(&mapView, v);
    MapViewSetViewRect(&mapView, v);
    float followed[2];
    m_camera->GetFollowedPosition(followed);
    MapViewSetPlayerPos(&mapView, {followed[0], followed[1]});
    // Comes last, so that the tick works with this frame's rectangles and player position.
    MapViewTick(&mapView, elapsedSeconds);
}

void CMapLayerWorld::OnNotify(uint32_t code, const void *data) {
    switch (code) {
    case UI_MSG_MAP_EXPLORED: {
        float p[2];
        // Refreshing a square around the followed position, about 104 map units a side, spares a
        // pass over the whole map.
        m_camera->GetFollowedPosition(p);
        const float r[4] = {p[0] - MAP_LAYER_EXPLORED_REACH, p[1] - MAP_LAYER_EXPLORED_REACH,
                            p[0] + MAP_LAYER_EXPLORED_REACH, p[1] + MAP_LAYER_EXPLORED_REACH};
        MapViewRefreshExplored(&mapView, r);
        break;
    }
    case UI_MSG_GUILD_LOCATIONS:
        MapViewRefreshFrontiers(&mapView);
        break;
    case UI_MSG_QUEST_UPDATED:
    case UI_MSG_QUEST_ACTIVE_MOVED:
    case UI_MSG_QUEST_ACTIVATED:
    case UI_MSG_QUEST_PLACED: {
        if (!data)
            break;
        const auto *notice = static_cast<const CharQuestNotice *>(data);
        uint32_t active = 0, activeMission = 0;
        AgentPoint position{};
        // A notice about a quest other than the active one is ignored. With no active quest the
        // call fails and the notice is accepted.
        if (CharCliQuestGetActive(&active, &position, &activeMission) && active != notice->questId)
            break;
        const float at[2] = {notice->position.x, notice->position.y};
        SetQuestMarkers(notice->questId, at);
        break;
    }
    case UI_MSG_QUEST_ACTIVE_CLEARED:
        MapViewClearMarkers(&mapView);
        break;
    case UI_MSG_QUEST_REMOVED:
        // Here data points at a bare quest id, not at a notice. The comparison keeps the markers
        // when some other quest is removed.
        if (data && *static_cast<const uint32_t *>(data) == mapView.markerMission)
            MapViewClearMarkers(&mapView);
        break;
    default:
        break;
    }
}

void CMapLayerWorld::Render() {
    MapViewRender(&mapView);
}

void CMapLayerWorld::RenderOverlay() {
    MapViewRenderMarker(&mapView);
}

// ------------------------------------------------------------- instance layer

CMapLayerInstance::CMapLayerInstance(CMapCamera *camera) : CMapLayer(camera) {
    const uint32_t mission = MissionCliGetMissionId();
    const uint32_t file = mission < MISSIONS ? ConstMissionGetClientData(mission).overlayFileId : 0;
    char16_t path[3];
    if (file)
        BuildArchiveFilePath(file, path);
    // Path is left unfilled when the mission names no file, so null is passed in its place. Build
    // still has to run, because it also sets up the edge.
    Build(file ? path : nullptr);
}

CMapLayerInstance::CMapLayerInstance(CMapCamera *camera, const char16_t *picturePath) : CMapLayer(camera) {
    Build(picturePath);
}

// The two models are the graphics handles this layer keeps; Build closes its textures and
// materials itself.
CMapLayerInstance::~CMapLayerInstance() {
    for (HGrModel *m : {&edgeModel, &tilesModel})
        if (*m)
            HandleClose(HandleToRec(*m));
}

// Decodes the picture, makes one material per tile and joins them into one model. A missing path,
// a failed load, another format or a single failed tile leaves tilesModel null and tiles at zero,
// and Render then draws nothing.
void CMapLayerInstance::Build(const char16_t *picturePath) {
    ImgBits bits = nullptr;
    GrFormat format = GR_FORMATS;
    Coord2u dims = {0, 0};
    uint32_t levels = 0;
    const bool decoded = picturePath && GrImageLoad(picturePath, &bits, nullptr, &format, &dims, &levels);
    if (decoded && format == GR_FORMAT_DXT1 && dims.x && dims.y) {
        // Rounds up, so a 600 x 256 picture gives 3 columns and 1 row, the last column holding 88
        // texels of picture. Blocks round up likewise: 600 texels are 150 blocks, 601 are 151.
        const uint32_t columns = (dims.x + MAP_INSTANCE_TILE_TEXELS - 1) / MAP_INSTANCE_TILE_TEXELS;
        const uint32_t rows = (dims.y + MAP_INSTANCE_TILE_TEXELS - 1) / MAP_INSTANCE_TILE_TEXELS;
        const uint32_t blocksAcross = (dims.x + 3) / 4, blocksDown = (dims.y + 3) / 4;
        const auto *picture = static_cast<const uint8_t *>(bits[0]);
        std::vector<HGrMaterial> materials;
        bool complete = true;
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t c = 0; c < columns; ++c) {
                const Coord2u tileDims = {MAP_INSTANCE_TILE_TEXELS, MAP_INSTANCE_TILE_TEXELS};
                ImgBits tile = GrImageAlloc(GR_FORMAT_DXT1, tileDims, 1, nullptr);
                if (!tile) {
                    // Skipping the push leaves the list short, which does no harm because an
                    // incomplete list is never handed to MapBuildTileGrid.
                    complete = false;
                    continue;
                }
                MapInstanceCopyTile(picture, blocksAcross, blocksDown, c, r, static_cast<uint8_t *>(tile[0]));
                HGrTexture texture = GrTextureCreate(tile, GR_FORMAT_DXT1, tileDims, 1, TILE_TEXTURE_FLAGS);
                GrImageFree(tile);
                const uint32_t op = MAP_VIEW_OP_MODULATE, arg = MAP_VIEW_ARG_TILE;
                HGrMaterial material =
                    texture ? GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, MAP_VIEW_MATERIAL_FLAGS, 0)
                            : nullptr;
                // Gives up this function's own handle whether or not a material was made from the
                // texture.
                if (texture)
                    GrTextureClose(texture);
                complete = complete && material;
                materials.push_back(material);
            }
        if (complete) {
            // The picture's top edge lies at y = 0 and the rest runs to negative y: 3 columns and
            // 1 row give {0, -256, 768, 0}.
            const float rect[4] = {0, -float(rows * MAP_INSTANCE_TILE_TEXELS), float(columns * MAP_INSTANCE_TILE_TEXELS),
                                   0};
            // The materials lie row by row with columns running fastest, in the order the loops
            // above pushed them.
            tilesModel = MapBuildTileGrid(rect, columns, rows, MAP_INSTANCE_TILE_TEXELS, MAP_INSTANCE_TILE_TEXELS, 0,
                                          materials.data());
            if (tilesModel) {
                // The model takes its transform from the top of the world stack, so identity is
                // put there first and the caller's matrix is restored afterwards.
                GrTransformPush(GR_TRANSFORM_WORLD);
                GrTransformSetIdentity(GR_TRANSFORM_WORLD);
                GrModelSetTransform(tilesModel, 0);
                GrTransformPop(GR_TRANSFORM_WORLD, 1);
                tiles[0] = columns;
                tiles[1] = rows;
            }
        }
        // Runs after success and failure alike; a tile whose texture or material failed has left a
        // null in the list.
        for (HGrMaterial m : materials)
            if (m)
                GrMaterialClose(m);
    }
    // Stands outside the format check because a picture that decoded but was rejected must be
    // freed as well.
    if (bits)
        GrImageFree(bits);
    UpdateEdge();
}

void CMapLayerInstance::Update(float elapsedSeconds) {
    (void)elapsedSeconds;
    UpdateEdge();
}

// Does nothing while the visible rectangle fits inside the one last covered. With cover at {0,
// -100, 100, 0}, a view of {10, -90, 90, -10} returns early, while one reaching x = 120 replaces
// cover. Cover starts as all zeros, so the first view with any area gets past the test.
void CMapLayerInstance::UpdateEdge() {
    float centre[2], size[2];
    CameraView(m_camera, centre, size);
    const float shown[4] = {centre[0] - size[0] / 2, -centre[1] - size[1] / 2, centre[0] + size[0] / 2,
                            -centre[1] + size[1] / 2};
    if (shown[0] >= cover[0] && shown[1] >= cover[1] && shown[2] <= cover[2] && shown[3] <= cover[3])
        return;
    std::copy(shown, shown + 4, cover);
    const uint32_t *c = m_camera->clamp;
    // Negating y swaps its ends: a clamp of 100 to 300 becomes -300 to -100, which is why c[3]
    // supplies the lower bound.
    const float outer[4] = {float(c[0]), -float(c[3]), float(c[2]), -float(c[1])};
    if (edgeModel) {
        MapUpdateEdgeFade(edgeModel, outer, MAP_INSTANCE_EDGE_BORDER, cover);
    } else {
        edgeModel = MapBuildEdgeFade(outer, MAP_INSTANCE_EDGE_BORDER, cover);
    }
}

void CMapLayerInstance::Render() {
    // Without tiles the fade is left out too, even though it has been built.
    if (!tilesModel)
        return;
    // Saves both matrices, so that the camera's projection does not outlast this call.
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    m_camera->ApplyProjection();
    HGrModel models[2] = {tilesModel, edgeModel};
    const uint32_t count = edgeModel ? 2 : 1;
    GrModelArraySetFrustum(count, models);
    if (GrDeviceExists())
        GrDeviceRenderModels(nullptr, count, models, 0);
    MapViewRunObserver observer = MapViewGetRunObserver();
    // The observer gets the same list that is drawn, and gets it even when there is no device.
    if (observer.proc)
        observer.proc(observer.context, models, count);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}
