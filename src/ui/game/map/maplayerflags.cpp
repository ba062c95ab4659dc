#include "ui/game/map/maplayerflags.h"

#include <cmath>

#include "base/rtl/rtlfile.h"
#include "char/cli/charclihero.h"
#include "char/cli/charclictx.h"
#include "char/cli/charclimarker.h"
#include "engine/frame/frimglist.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"

namespace {

constexpr uint32_t UI_MSG_HERO_FLAG = 0x1000009e;
constexpr uint32_t UI_MSG_PARTY_FLAG = 0x1000009f;
constexpr uint32_t FVF_ICON = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1);
constexpr uint32_t LIST_FORMAT = 17;
constexpr uint32_t LIST_OP = 7;
constexpr uint32_t LIST_FLAGS = 18;
constexpr uint32_t LIST_IMAGES = 8;
constexpr float ICON_HALF = 16.0f;

struct Vertex {
    float x, y, z;
    uint32_t argb;
    float u, v;
};

struct HeroFlagNotice {
    uint32_t agent;
    AgentPoint point;
};

bool Finite(float x, float y) {
    return std::isfinite(x) || std::isfinite(y);
}

}  // namespace

HGrGeoset CMapLayerHeroFlags::BuildIcon(uint32_t i, uint32_t r) {
    const float u = float(i) * 0.25f, v = float(r) * 0.5f;
    const Vertex vertices[4] = {{-ICON_HALF, ICON_HALF, 0, 0xFFFFFFFF, u, v},
                                {ICON_HALF, ICON_HALF, 0, 0xFFFFFFFF, u + 0.25f, v},
                                {-ICON_HALF, -ICON_HALF, 0, 0xFFFFFFFF, u, v + 0.5f},
                                {ICON_HALF, -ICON_HALF, 0, 0xFFFFFFFF, u + 0.25f, v + 0.5f}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    return GrGeosetCreate(4, FVF_ICON, vertices, 6, indices, 0);
}

CMapLayerHeroFlags::CMapLayerHeroFlags(CMapCamera *camera) : CMapLayer(camera) {
    char16_t path[3];
    BuildArchiveFilePath(MAP_FLAG_FILE_ICONS, path);
    HFrameImageList list = FrameImageListCreate(LIST_FORMAT, LIST_OP, LIST_FLAGS, {32, 32}, {128, 64}, path, LIST_IMAGES);
    for (uint32_t i = 0; i < MAP_FLAG_SLOTS; ++i) {
        slots[i] = {nullptr, INFINITY, INFINITY};
        if (!list)
            continue;
        FrameTexPoint dims, pos;
        HGrMaterial material = FrameImageListGetMaterial(list, i, &dims, &pos);
        HGrGeoset geoset = BuildIcon(i, 0);
        if (material && geoset) {
            HandleRec *geometry = HandleToRec(geoset);
            slots[i].model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        }
        HandleCloseSafe(HandleToRec(geoset));
        if (material)
            GrMaterialClose(material);
    }
    AgentPoint party;
    CharCliMapIndicatorGet(&party);
    const float partyPoint[2] = {party.x, party.y};
    SetSlot(0, partyPoint);
    uint32_t cursor = 0;
    for (uint32_t i = 1; i < MAP_FLAG_SLOTS; ++i) {
        const CharCliHeroActive *hero = CharCliHeroEnum(&cursor);
        const float point[2] = {hero ? hero->movePoint.x : INFINITY, hero ? hero->movePoint.y : INFINITY};
        SetSlot(i, point);
    }
    if (list)
        FrameImageListClose(list);
}

CMapLayerHeroFlags::~CMapLayerHeroFlags() {
    for (Slot &slot : slots)
        HandleCloseSafe(HandleToRec(slot.model));
}

bool CMapLayerHeroFlags::NearMarker(const float point[2]) const {
    const bool instance = MapIsInstanceMode();
    uint32_t index = 0;
    CharMarker marker;
    while (CharCliMarkerEnum(&index, &marker)) {
        const float world[2] = {marker.markerPos.x, marker.markerPos.y};
        bool counted = (marker.markerValue6 & 1) || instance;
        if (!counted) {
            float map[2];
            m_camera->WorldToMap(map, world);
            counted = MapIsBlockExplored({map[0], map[1]});
        }
        const float dx = world[0] - point[0], dy = world[1] - point[1];
        if (counted && dx * dx + dy * dy < MAP_FLAG_NEAR_MARKER_SQ)
            return true;
    }
    return false;
}

void CMapLayerHeroFlags::SetSlot(uint32_t i, const float point[2]) {
    Slot &slot = slots[i];
    slot.x = point[0];
    slot.y = point[1];
    const bool shown = Finite(slot.x, slot.y);
    if (slot.model)
        GrModelSetVisible(slot.model, shown ? 1 : 0);
    if (!shown)
        return;
    rows[i] = NearMarker(point) ? 1 : 0;
    if (slot.model) {
        HGrGeoset geoset = BuildIcon(i, rows[i]);
        if (geoset) {
            HandleRec *geometry = HandleToRec(geoset);
            GrModelSetGeosets(slot.model, 1, &geometry);
            HandleClose(geometry);
        }
    }
    PlaceSlot(i);
}

void CMapLayerHeroFlags::PlaceSlot(uint32_t i) {
    Slot &slot = slots[i];
    if (!slot.model)
        return;
    const float world[2] = {slot.x, slot.y};
    float m[2];
    m_camera->WorldToMap(m, world);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const float at[3] = {m[0], -m[1], 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, at);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, 1.0f / m_camera->GetZoom());
    GrModelSetTransform(slot.model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void CMapLayerHeroFlags::OnNotify(uint32_t code, const void *data) {
    if (!data)
        return;
    if (code == UI_MSG_PARTY_FLAG) {
        const auto *p = static_cast<const AgentPoint *>(data);
        const float point[2] = {p->x, p->y};
        SetSlot(0, point);
    } else if (code == UI_MSG_HERO_FLAG) {
        const auto *n = static_cast<const HeroFlagNotice *>(data);
        uint32_t slot = 1, cursor = 0;
        while (const CharCliHeroActive *hero = CharCliHeroEnum(&cursor)) {
            if (hero->agent == n->agent)
                break;
            ++slot;
        }
        if (slot >= MAP_FLAG_SLOTS)
            return;
        const float point[2] = {n->point.x, n->point.y};
        SetSlot(slot, point);
    }
}

void CMapLayerHeroFlags::OnViewChanged() {
    for (uint32_t i = 0; i < MAP_FLAG_SLOTS; ++i)
        if (Finite(slots[i].x, slots[i].y))
            PlaceSlot(i);
}

void CMapLayerHeroFlags::Render() {
    m_camera->ApplyProjection();
    HGrModel models[MAP_FLAG_SLOTS];
    uint32_t count = 0;
    for (const Slot &slot : slots)
        if (slot.model)
            models[count++] = slot.model;
    if (!count)
        return;
    GrModelArraySetFrustum(count, models);
    if (GrDeviceExists())
        GrDeviceRenderModels(nullptr, count, models, 0);
}
