/*
 * Runs the world map screen: it draws one world, places mission tags, the player icon and popups
 * over it, and turns clicks into travel broadcasts. WorldMapProc keeps a CWorldMap in the frame's
 * param and hands messages to it. Input and Tick change the centre, the zoom amount and the state.
 * GetVisible derives the shown map rectangle from these and caches it, and the conversions between
 * frame and map points, the tags and Render build on that, so a change of centre, size or amount
 * has to clear visibleValid. UpdateTags derives the tags' look from state and phase and has to
 * follow a change of either.
 */
#include "ui/game/map/worldmap.h"

#include <algorithm>
#include <cmath>

#include "agentview/avapi.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charclimarker.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charcliquest.h"
#include "const/constmission.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/map/mapapi.h"
#include "engine/text/textapi.h"
#include "guild/cli/gucliapi.h"
#include "mission/cli/mscliapi.h"
#include "pref/prapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictltip.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/map/mapinfo.h"
#include "ui/game/map/mappos.h"
#include "ui/game/map/maptag.h"
#include "ui/game/map/mapwindow.h"
#include "ui/uidefs.h"

namespace {

constexpr uint32_t MOUSE_FLAGS_INPUT = 0x15;  // left and right buttons, moves
constexpr uint32_t HELD_LEFT = 1;
constexpr uint32_t HELD_RIGHT = 4;
constexpr uint32_t BUTTON_LEFT = 0;
constexpr uint32_t BUTTON_RIGHT = 2;
constexpr uint32_t KEY_GM_MOVE = 84;
constexpr uint32_t KEY_GM_MOVE_FLAGS = 41;
constexpr uint32_t KEY_PANEL = 182;
constexpr uint32_t KEY_PANEL_FLAGS = 4;
constexpr uint32_t KEY_CTRL = 2;
constexpr uint32_t KEY_SHIFT = 4;
constexpr uint32_t CLOSE_STYLES = 0x22100;
constexpr uint32_t BUTTON_STYLES = 0x20100;
constexpr uint32_t TITLE_STYLES = 0x4100;
constexpr uint32_t PANEL_STYLES = 0x1300;
constexpr uint32_t PANEL_DLG_FLAGS = 7;
constexpr uint32_t TAG_STYLES = 0x100;
constexpr int32_t TITLE_TEXT_STYLE = 8;
constexpr float BUTTON_MARGIN = 4;
constexpr float BUTTON_MIN_WIDTH = 120;
constexpr float PLAYER_ICON = 32;
constexpr float POPUP_GAP = 28;
constexpr float PANEL_GAP = 28;
// Margins in frame units; RebuildTags converts them to map units, so a tag whose centre lies just
// outside the frame still exists while part of it may show.
constexpr float TAG_REACH_X = 200, TAG_REACH_Y = 100;
// Half the side, in map units, of the square around the followed position that is refreshed on an
// exploration message.
constexpr float EXPLORED_REACH = 52.083332f;
// GetFollowedPosition answers (0, 0) when it knows nothing, so Create treats a coordinate closer
// to zero than this as no position.
constexpr float POSITION_EPSILON = 0.0001f;
constexpr uint32_t PLAYER_OP = 7, PLAYER_ARG = 2450, PLAYER_MATERIAL_FLAGS = 992;
constexpr FrameHotSpot ZOOM_HOT_SPOT = {11, 11};
constexpr FrameHotSpot DRAG_HOT_SPOT = {6, 6};
constexpr uint32_t MISSION_TYPE_OWN_PLACE = 4;
constexpr uint32_t UI_MSG_GUILD_A = 0x100000c9, UI_MSG_GUILD_B = 0x100000ca, UI_MSG_GUILD_C = 0x100000d9;
constexpr uint32_t UI_MSG_FRONTIERS = 0x100000cb;

// Create registers the frame for these ids, and OnNotification holds a case for each; a new id
// needs an entry in both places.
constexpr uint32_t REGISTERED[] = {UI_MSG_MAP_EXPLORED,      UI_MSG_GUILD_A,         UI_MSG_GUILD_B,
                                   UI_MSG_GUILD_C,           UI_MSG_FRONTIERS,       UI_MSG_QUEST_UPDATED,
                                   UI_MSG_QUEST_ACTIVE_CLEARED, UI_MSG_QUEST_ACTIVE_MOVED, UI_MSG_QUEST_ACTIVATED,
                                   UI_MSG_QUEST_REMOVED};

// Last map position of the controlled agent, shared by all screens and kept after a screen closes.
// It stands in while no agent exists, and (0, 0) means none is known.
float s_lastKnown[2] = {0, 0};
// Filled by the constructor and emptied by the destructor, without owning the objects; WorldMapGet
// searches it by frame.
TArray<CWorldMap *> s_screens{2};

// Eases 0..1 onto 0..1 with no slope at either end, so a zoom starts and stops softly. 0.25 gives
// 0.1875 - 0.03125 = 0.15625, and 0.5 stays 0.5.
float Smooth(float p) {
    return 3 * p * p - 2 * p * p * p;
}

bool RectEmpty(const uint32_t r[4]) {
    return !(r[0] < r[2] && r[1] < r[3]);
}

// MISSIONS is the answer for a null tag, and also for a tag that leaves the value untouched, so
// callers have to test the range.
uint32_t TagMission(FrameId tag) {
    uint32_t mission = MISSIONS;
    if (tag)
        FrameSendMsg(tag, MAP_TAG_MSG_GET_MISSION, nullptr, &mission);
    return mission;
}

// The mission itself, or the one it stands for.
uint32_t Successor(uint32_t mission) {
    // An id beyond the table passes through unchanged, which lets Travel log and reject it.
    if (mission >= MISSIONS)
        return mission;
    const ConstMission &m = ConstMissionGetClientData(mission);
    if (!(m.flags & MAP_MISSION_FLAG_SUCCESSOR))
        return mission;
    if (m.successor >= MISSIONS) {
        LogMsgA(2, "World map: mission %u stands for no successor; travel goes to it.\n", mission);
        return mission;
    }
    return m.successor;
}

// A mission without a map rectangle gets a zero-sized one at its map position. RectEmpty then
// holds for it, which keeps the player icon hidden, while the corner still serves for placing
// markers.
ConstRect CurrentRect(uint32_t mission) {
    ConstRect r = {0, 0, 0, 0};
    MapMissionGetMapRect(&r, mission);
    if (MapRectIsNone(r)) {
        const ConstMission &m = ConstMissionGetClientData(mission);
        r = {m.mapX, m.mapY, m.mapX, m.mapY};
    }
    return r;
}

}  // namespace

CWorldMap::CWorldMap(FrameId frame, uint32_t worldIndex) : frameId(frame), world(worldIndex) {
    // Infinity marks that no mouse position has been seen yet; OnMove and OnKey test lastMouse for
    // it.
    pressPoint[0] = pressPoint[1] = INFINITY;
    lastMouse[0] = lastMouse[1] = INFINITY;
    MapViewCreate(&mapView, world, MAP_VIEW_FLAG_CLOUDS);
    if (world < WORLDS) {
        const ConstWorld &w = ConstWorldGetData(world);
        view.extent[0] = w.chunkCX * MAP_CHUNK_SIZE;
        view.extent[1] = w.chunkCY * MAP_CHUNK_SIZE;
        // Left, top, right, bottom in map units, with y growing downwards; the frame's y grows
        // upwards, hence the flips in the conversions.
        view.worldRect[0] = uint32_t(w.left);
        view.worldRect[1] = uint32_t(w.top);
        view.worldRect[2] = uint32_t(w.left) + w.width;
        view.worldRect[3] = uint32_t(w.top) + w.height;
    }
    s_screens.Add(this);
}

CWorldMap::~CWorldMap() {
    for (uint32_t i = 0; i < s_screens.Count(); ++i)
        if (s_screens[i] == this) {
            s_screens.Delete(i);
            break;
        }
    MapViewDestroy(&mapView);
}

// Blends two rectangles by amount. At 1 the view lies around the smoothed centre with one map unit
// per frame unit; at 0 it lies around the world's centre, scaled so the world fits the shorter
// frame side. The result points into view.visible, so a later recalculation changes what a caller
// still holds.
const float *CWorldMap::GetVisible() {
    if (view.visibleValid)
        return view.visible;
    const float W = view.size[0], H = view.size[1], a = view.amount;
    const uint32_t *r = view.worldRect;
    // A 1000 by 500 frame on a 2000 by 3000 world gives fit = 3000 / 500 = 6, so amount 0 shows
    // 6000 by 3000 map units. At amount 0.5 the half sizes are (500 + 3000) / 2 = 1750 and (250 +
    // 1500) / 2 = 875.
    const float fit = H <= W ? float(r[3] - r[1]) / H : float(r[2] - r[0]) / W;
    const float cx = view.smoothing.current[0] * a + (float(r[0]) + float(r[2])) / 2 * (1 - a);
    const float cy = view.smoothing.current[1] * a + (float(r[1]) + float(r[3])) / 2 * (1 - a);
    const float hw = (W * a + W * fit * (1 - a)) / 2, hh = (H * a + H * fit * (1 - a)) / 2;
    view.visible[0] = cx - hw;
    view.visible[1] = cy - hh;
    view.visible[2] = cx + hw;
    view.visible[3] = cy + hh;
    view.visibleValid = 1;
    return view.visible;
}

// Limits the target so that the close view stays inside the world. With immediate set, the current
// centre jumps there and loses its velocity; otherwise Tick glides to it.
void CWorldMap::ClampCentre(bool immediate) {
    const uint32_t *r = view.worldRect;
    float c[2];
    for (int axis = 0; axis < 2; ++axis) {
        const float lo = float(r[axis]), hi = float(r[axis + 2]), span = view.size[axis];
        // The span is the frame size itself, as at amount 1. With a world from 0 to 2000 and a
        // span of 800, a target of 100 becomes 400; a world no wider than the span is centred
        // instead.
        c[axis] = hi - lo <= span ? (lo + hi) / 2 : std::clamp(view.smoothing.target[axis], lo + span / 2, hi - span / 2);
    }
    view.smoothing.target[0] = c[0];
    view.smoothing.target[1] = c[1];
    if (immediate) {
        view.smoothing.current[0] = c[0];
        view.smoothing.current[1] = c[1];
        view.smoothing.velocity[0] = view.smoothing.velocity[1] = 0;
    }
    // Cleared even when only the target moved; the next GetVisible recalculates from the current
    // centre.
    view.visibleValid = 0;
}

// Turns y over, as frame y starts at the bottom. With a height of 600 and visible y from 100 to
// 700, frame y 150 becomes 100 + 0.75 * 600 = 550.
void CWorldMap::FrameToMap(float out[2], const float f[2]) {
    const float *v = GetVisible();
    out[0] = v[0] + f[0] / view.size[0] * (v[2] - v[0]);
    out[1] = v[1] + (1 - f[1] / view.size[1]) * (v[3] - v[1]);
}

// Inverse of FrameToMap under the same visible rectangle: map y 550 in that example gives (1 - 450
// / 600) * 600 = 150.
void CWorldMap::MapToFrame(float out[2], const float m[2]) {
    const float *v = GetVisible();
    out[0] = (m[0] - v[0]) / (v[2] - v[0]) * view.size[0];
    out[1] = (1 - (m[1] - v[1]) / (v[3] - v[1])) * view.size[1];
}

// Yields (0, 0) for observers and for a mission beyond the table, the tag position when the
// mission lies off the map, and otherwise the controlled agent's position or the last one known.
void CWorldMap::GetFollowedPosition(float out[2]) {
    out[0] = out[1] = 0;
    const uint32_t mission = MissionCliGetMissionId();
    if (MissionCliIsObserver() || mission >= MISSIONS)
        return;
    if (offMap) {
        MathVec2 p;
        MapMissionGetTagPos(&p, mission);
        out[0] = p.x;
        out[1] = p.y;
        return;
    }
    const uint32_t agent = CharCliAgentGetControlled();
    if (agent && AvAgentExists(agent)) {
        float w[3];
        AvGetPosition(w, agent);
        const ConstRect m = {int32_t(missionRect[0]), int32_t(missionRect[1]), int32_t(missionRect[2]),
                             int32_t(missionRect[3])};
        MathVec2 p;
        // Needs missionRect, which Create fills before its first call here; the agent's world
        // position is mapped into that rectangle.
        MapWorldToMap(&p, m, {w[0], w[1]});
        s_lastKnown[0] = p.x;
        s_lastKnown[1] = p.y;
    }
    out[0] = s_lastKnown[0];
    out[1] = s_lastKnown[1];
}

void CWorldMap::SetCursor(uint32_t fileId) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    FrameSetCursorArt(frameId, path, fileId == WORLD_MAP_FILE_CURSOR_DRAG ? DRAG_HOT_SPOT : ZOOM_HOT_SPOT);
}

// Sets up state, view and child frames. The order matters: missionRect, offMap and the centre have
// to be settled before the markers, the icon and the panel are placed by them.
void CWorldMap::Create() {
    FrameSetUiHideable(frameId, 0);
    const uint32_t mission = MissionCliGetMissionId();
    const bool observer = MissionCliIsObserver() || mission >= MISSIONS;
    const char16_t *title = TextEncodeId(WORLD_MAP_TEXT_TITLE_OBSERVER);
    uint32_t trail = 0;
    if (!observer) {
        const ConstMission &m = ConstMissionGetClientData(mission);
        const ConstRect r = CurrentRect(mission);
        missionRect[0] = uint32_t(r.left);
        missionRect[1] = uint32_t(r.top);
        missionRect[2] = uint32_t(r.right);
        missionRect[3] = uint32_t(r.bottom);
        // The trail is enabled only with a map loaded and for a mission that doesn't carry the
        // own-picture flag.
        trail = MissionCliGetMap() != 0 && !(m.flags & MAP_MISSION_FLAG_OWN_PICTURE) ? 1 : 0;
        // Without a usable name id the plain title is used; otherwise the mission's name is
        // encoded into it.
        title = m.nameId == WORLD_MAP_NO_TEXT || !m.nameId
                    ? TextEncodeId(WORLD_MAP_TEXT_TITLE)
                    : TextEncode(WORLD_MAP_TEXT_TITLE, TEXT_PARAM_CODED1, TextEncodeId(m.nameId), TEXT_PARAM_NONE);
        // Map y grows downwards, so a top edge beyond the world's bottom edge puts the mission's
        // rectangle outside the drawn world. The player is then shown at the mission's tag.
        offMap = r.top > int32_t(view.worldRect[3]) ? 1 : 0;
        explicitPosition = m.mapX != 0 || m.mapY != 0 ? 1 : 0;
    }
    const uint32_t *wr = view.worldRect;
    // One side over the limit is enough. Only a large world has the overview and the zoom; a
    // smaller one stays in the close view.
    largeWorld = (wr[2] - wr[0] > WORLD_MAP_LARGE || wr[3] - wr[1] > WORLD_MAP_LARGE) ? 1 : 0;
    float f[2];
    GetFollowedPosition(f);
    // Both coordinates have to be clear of zero, so a point on either axis also counts as no
    // position.
    const bool hasPosition = std::fabs(f[0]) >= POSITION_EPSILON && std::fabs(f[1]) >= POSITION_EPSILON;
    // With nobody to centre on, a large world starts in the overview. A small world opens close
    // up, centred on the world in that case.
    if (largeWorld && !hasPosition) {
        state = WORLD_MAP_STATE_OVERVIEW;
        view.amount = 0;
        MapViewSetAmount(&mapView, 0);
        SetCursor(WORLD_MAP_FILE_CURSOR_ZOOM_IN);
    } else {
        state = WORLD_MAP_STATE_CLOSE;
        view.amount = 1;
        MapViewSetAmount(&mapView, 1);
        const float c[2] = {hasPosition ? f[0] : (float(wr[0]) + float(wr[2])) / 2,
                            hasPosition ? f[1] : (float(wr[1]) + float(wr[3])) / 2};
        view.smoothing.target[0] = c[0];
        view.smoothing.target[1] = c[1];
        ClampCentre(true);
        // The zoom cursor is set only where a click can zoom.
        if (largeWorld)
            SetCursor(WORLD_MAP_FILE_CURSOR_ZOOM_OUT);
    }
    view.visibleValid = 0;
    const float *v = GetVisible();
    // Map units per frame unit, capped at 1. The close view gives exactly 1; a visible width of
    // 500 in a 1000 wide frame gives 0.5, while an overview ratio of 6 is cut to 1.
    MapViewSetMarkerScale(&mapView, std::min(1.0f, (v[2] - v[0]) / view.size[0]));
    MapViewSetAreaRect(&mapView, missionRect);
    MapViewSetTrailEnabled(&mapView, trail);
    uint32_t quest = 0, questMission = MISSIONS;
    AgentPoint at{};
    // Runs after missionRect is filled, since SetQuestMarkers converts the quest's position with
    // it.
    if (CharCliQuestGetActive(&quest, &at, &questMission))
        SetQuestMarkers(quest, questMission, {at.x, at.y});

    if (const FrameId icon = FrameCreate(frameId, 0, WORLD_MAP_CHILD_PLAYER, CtlImgProc, 0, nullptr)) {
        // Layers used here: tags 0, player icon and panel 1, title and buttons 2, travel popup 3.
        FrameSetLayer(icon, 1);
        char16_t path[3];
        BuildArchiveFilePath(WORLD_MAP_FILE_PLAYER, path);
        HGrTexture texture = GrTextureCreateFromFile(path, 0);
        HGrMaterial material = nullptr;
        // If the texture can't be loaded the material stays null, and the icon frame is still
        // created, sized and placed.
        if (texture) {
            material = GrMaterialCreate(1, &texture, &PLAYER_OP, &PLAYER_ARG, nullptr, nullptr, PLAYER_MATERIAL_FLAGS, 0);
            GrTextureClose(texture);
        }
        const CtlImgRecord image = {material, {1, 1}, {0, 0}, {PLAYER_ICON, PLAYER_ICON}};
        FrameSendMsg(icon, CTLIMG_MSG_SET_IMAGE, &image, nullptr);
        // Create closes its own texture and material handles as soon as each has been handed on.
        if (material)
            GrMaterialClose(material);
        FrameSetRect(icon, {0, 0}, {PLAYER_ICON, PLAYER_ICON});
        // An empty mission rectangle gives no area to place the player in, so the icon stays
        // hidden; UpdatePlayerIcon stops early on the same test.
        FrameShow(icon, !RectEmpty(missionRect));
        UpdatePlayerIcon();
    }
    const char16_t *full = TextConcatId(reinterpret_cast<const CodedString *>(title), 2);
    full = TextConcatId(reinterpret_cast<const CodedString *>(full), WORLD_MAP_TEXT_TITLE_TAIL);
    if (const FrameId t = FrameCreate(frameId, TITLE_STYLES, WORLD_MAP_CHILD_TITLE, CtlTextProc, uintptr_t(full), nullptr)) {
        FramePushClass(t, UiCtlTipProc, 0);
        FrameSetLayer(t, 2);
        FrameSetTextStyle(t, TITLE_TEXT_STYLE);
    }
    if (const FrameId b = FrameCreate(frameId, CLOSE_STYLES, WORLD_MAP_CHILD_CLOSE, UiCtlBtnProc,
                                      uintptr_t(TextEncodeId(WORLD_MAP_TEXT_CLOSE)), nullptr))
        FrameSetLayer(b, 2);
    if (mission < MISSIONS && MissionCliGetMissionType() == MISSION_TYPE_OWN_PLACE) {
        if (const FrameId b = FrameCreate(frameId, BUTTON_STYLES, WORLD_MAP_CHILD_OWN_PLACE, UiCtlBtnProc,
                                          uintptr_t(TextEncodeId(WORLD_MAP_TEXT_OWN_PLACE)), nullptr))
            FrameSetLayer(b, 2);
    }
    if (MissionCliIsGameMaster())
        FrameRegisterKey(frameId, KEY_GM_MOVE, KEY_GM_MOVE_FLAGS);
    for (uint32_t id : REGISTERED)
        FrameRegisterMsg(frameId, id);
    FrameRegisterMsg(frameId, FRAME_MSG_TICK);
    // The panel is placed beside the mission's map position, so it is offered only when that
    // position was given and the mission lies off the map.
    if (offMap && explicitPosition) {
        FrameRegisterKey(frameId, KEY_PANEL, KEY_PANEL_FLAGS);
        if (const FrameId b = FrameCreate(frameId, BUTTON_STYLES, WORLD_MAP_CHILD_PANEL_BUTTON, UiCtlBtnProc,
                                          uintptr_t(TextEncodeId(WORLD_MAP_TEXT_PANEL)), nullptr))
            FrameSetLayer(b, 2);
        // The flag is written by OpenPanel and cleared on closing, so the panel comes back with
        // the next screen.
        if (PrefGetFlag(WORLD_MAP_PREF_PANEL))
            OpenPanel();
    }
}

// Pushes a new visible rectangle to the map view and the tags. RebuildTags comes first, creating
// and removing tags, and PlaceTags then moves those that remain.
void CWorldMap::ViewChanged() {
    const float *v = GetVisible();
    MapViewSetVisibleRect(&mapView, v);
    MapViewSetViewRect(&mapView, v);
    RebuildTags(true);
    PlaceTags();
}

// Advances smoothing first, then the zoom, then the map view, so that the view ticks with this
// frame's rectangle.
void CWorldMap::Tick(float seconds) {
    // MathSmoothDamp2 is about to move the centre, which makes the cached rectangle stale. Once
    // centre and target are equal, ticks stop rebuilding the tags.
    if (view.smoothing.current[0] != view.smoothing.target[0] || view.smoothing.current[1] != view.smoothing.target[1])
        view.visibleValid = 0;
    MathSmoothDamp2(&view.smoothing, seconds);
    if (!view.visibleValid) {
        view.visibleValid = 0;
        ViewChanged();
    }
    // The agent can move while the map stands still, so icon and panel are placed on every tick of
    // the close view.
    if (state == WORLD_MAP_STATE_CLOSE) {
        UpdatePlayerIcon();
        PlacePanel();
    } else if (state == WORLD_MAP_STATE_ZOOM_IN || state == WORLD_MAP_STATE_ZOOM_OUT) {
        // Runs from 0 to 1 over WORLD_MAP_ZOOM_SECONDS whatever the tick rate.
        progress += seconds / WORLD_MAP_ZOOM_SECONDS;
        float amount;
        if (state == WORLD_MAP_STATE_ZOOM_IN) {
            // Zooming in counts phase down from 2 to 0: the tags leave the overview look at 0.4
            // and fade in again at 0.8. The two tests run in sequence, so one long tick from 0.3
            // to 0.9 passes both steps.
            if (phase == 2 && progress >= 0.4f) {
                phase = 1;
                UpdateTags();
            }
            if (phase == 1 && progress >= 0.8f) {
                phase = 0;
                FadeTags(0, 1, 0.08f);
                if (const FrameId icon = FrameGetChild(frameId, WORLD_MAP_CHILD_PLAYER))
                    FrameFade(icon, 0, 1, 0.08f, 0);
                UpdateTags();
            }
            amount = Smooth(std::min(progress, 1.0f));
            if (progress >= 1) {
                // The state has to change before the tag calls below, which read it to enable the
                // tags again.
                state = WORLD_MAP_STATE_CLOSE;
                for (int32_t code : {WORLD_MAP_CHILD_PANEL, WORLD_MAP_CHILD_PANEL_BUTTON})
                    if (const FrameId c = FrameGetChild(frameId, code))
                        FrameShow(c, 1);
                RebuildTags(true);
                UpdateTags();
                SetCursor(WORLD_MAP_FILE_CURSOR_ZOOM_OUT);
                amount = 1;
            }
        } else {
            // Zooming out counts phase up from 0 to 2: the tags take the overview look at 0.2,
            // while faded out, and fade back in after 0.6.
            if (phase == 0 && progress >= 0.2f) {
                phase = 1;
                UpdateTags();
            }
            if (phase == 1 && progress > 0.6f) {
                phase = 2;
                FadeTags(0, 1, 0.16f);
                UpdateTags();
            }
            // Runs the same curve backwards: progress 0.25 gives Smooth(0.75) = 1.6875 - 0.84375 =
            // 0.84375.
            amount = Smooth(1 - std::min(progress, 1.0f));
            if (progress >= 1) {
                state = WORLD_MAP_STATE_OVERVIEW;
                UpdateTags();
                SetCursor(WORLD_MAP_FILE_CURSOR_ZOOM_IN);
                amount = 0;
            }
        }
        MapViewSetAmount(&mapView, amount);
        // Has to come before GetVisible below, or tags, icon and view would be placed with the
        // previous amount.
        if (amount != view.amount) {
            view.amount = amount;
            view.visibleValid = 0;
        }
        const float *v = GetVisible();
        MapViewSetMarkerScale(&mapView, std::min(1.0f, (v[2] - v[0]) / view.size[0]));
        PlaceTags();
        UpdatePlayerIcon();
        PlacePanel();
        MapViewSetViewRect(&mapView, v);
    }
    MapViewTick(&mapView, seconds);
    // The map is drawn by Render and not by a child frame, so the frame's opacity is passed on to
    // it here.
    MapViewSetTransparency(&mapView, std::clamp(FrameGetOpacity(frameId), 0.0f, 1.0f));
}

// Closes the travel popup, whose place was worked out for the old view. UpdateTags runs after the
// state change, because dragging is a state in which tags are disabled.
void CWorldMap::StartDrag() {
    state = WORLD_MAP_STATE_DRAG;
    if (const FrameId info = FrameGetChild(frameId, WORLD_MAP_CHILD_INFO))
        FrameDestroy(info);
    SetCursor(WORLD_MAP_FILE_CURSOR_DRAG);
    UpdateTags();
}

void CWorldMap::OnPress(const FrameMsgMouse &mouse) {
    // Mouse positions arrive as -1 to 1 on each axis: in a frame 1000 wide, -1 is 0, 0 is 500 and
    // 1 is 1000.
    const float p[2] = {view.size[0] * (mouse.x + 1) / 2, view.size[1] * (mouse.y + 1) / 2};
    if (state == WORLD_MAP_STATE_CLOSE) {
        if (mouse.button == BUTTON_LEFT) {
            if (largeWorld) {
                // The zoom out waits for a timer so that a press can still turn into a drag;
                // OnMove kills the timer once the mouse has moved far enough from pressPoint.
                FrameSetTimer(frameId, WORLD_MAP_TIMER_ZOOM_OUT, WORLD_MAP_ZOOM_OUT_DELAY);
                pressPoint[0] = p[0];
                pressPoint[1] = p[1];
            }
        } else if (mouse.button == BUTTON_RIGHT) {
            // A right press drags at once, with no distance to cover, in small worlds too.
            StartDrag();
        }
    } else if (state == WORLD_MAP_STATE_OVERVIEW && mouse.button == BUTTON_LEFT) {
        state = WORLD_MAP_STATE_ZOOM_IN;
        progress = 0;
        phase = 2;
        UpdateTags();
        float m[2];
        // Converted while amount is still the overview's, so the point is the one under the mouse.
        FrameToMap(m, p);
        if (m[0] != view.smoothing.current[0] || m[1] != view.smoothing.current[1]) {
            view.smoothing.target[0] = m[0];
            view.smoothing.target[1] = m[1];
            // The centre can jump without a visible jolt: at amount 0 GetVisible gives it no
            // weight, and its influence grows with the zoom.
            ClampCentre(true);
        }
        const float *c = view.smoothing.current;
        // The rectangle on which the zoom will end: one map unit per frame unit around the limited
        // centre.
        const float r[4] = {c[0] - view.size[0] / 2, c[1] - view.size[1] / 2, c[0] + view.size[0] / 2,
                            c[1] + view.size[1] / 2};
        MapViewSetVisibleRect(&mapView, r);
        FadeTags(1, 0, 0.16f);
    }
}

void CWorldMap::OnMove(const FrameMsgMouse &mouse) {
    const float p[2] = {view.size[0] * (mouse.x + 1) / 2, view.size[1] * (mouse.y + 1) / 2};
    // The first move only supplies a starting point; without it, the distances below would be
    // infinite.
    if (std::isinf(lastMouse[0])) {
        lastMouse[0] = pressPoint[0] = p[0];
        lastMouse[1] = pressPoint[1] = p[1];
    }
    if (state == WORLD_MAP_STATE_CLOSE && (mouse.buttonState & HELD_LEFT)) {
        const float dx = p[0] - pressPoint[0], dy = p[1] - pressPoint[1];
        // Compares squared lengths, so WORLD_MAP_DRAG_SQ is a squared distance in frame units.
        if (dx * dx + dy * dy >= WORLD_MAP_DRAG_SQ) {
            FrameKillTimer(frameId, WORLD_MAP_TIMER_ZOOM_OUT);
            StartDrag();
        }
    }
    if (state == WORLD_MAP_STATE_DRAG) {
        float a[2], b[2];
        // Both points are converted with the same rectangle before the centre changes. Subtracting
        // their difference keeps the map under the mouse: a move 10 units to the right shifts the
        // centre 10 to the left.
        FrameToMap(a, lastMouse);
        FrameToMap(b, p);
        view.smoothing.target[0] = view.smoothing.current[0] - (b[0] - a[0]);
        view.smoothing.target[1] = view.smoothing.current[1] - (b[1] - a[1]);
        ClampCentre(true);
        // Called directly because it validates the cached rectangle again, after which Tick sees
        // nothing to update.
        ViewChanged();
        UpdatePlayerIcon();
        PlacePanel();
    }
    // Stored in every state, so a drag step covers just the latest move and OnKey knows the point
    // under the mouse.
    lastMouse[0] = p[0];
    lastMouse[1] = p[1];
}

void CWorldMap::OnRelease(const FrameMsgMouse &mouse) {
    // A drag lasts until both the left and the right button are up; releasing one while the other
    // is held changes nothing.
    if (state != WORLD_MAP_STATE_DRAG || (mouse.buttonState & (HELD_LEFT | HELD_RIGHT)))
        return;
    state = WORLD_MAP_STATE_CLOSE;
    UpdateTags();
    // A small world has no zoom cursor to return to, so its cursor is cleared.
    if (largeWorld)
        SetCursor(WORLD_MAP_FILE_CURSOR_ZOOM_OUT);
    else
        FrameClearCursor(frameId);
}

void CWorldMap::OnKey(const FrameMsgKey &key) {
    if (key.code == KEY_PANEL) {
        if (state == WORLD_MAP_STATE_CLOSE && offMap && explicitPosition)
            TogglePanel();
        return;
    }
    if (key.code != KEY_GM_MOVE || !MissionCliIsGameMaster() || MissionCliIsObserver())
        return;
    // Both modifiers have to be held, and the mouse must have moved over the map at least once.
    if ((key.modifiers & (KEY_CTRL | KEY_SHIFT)) != (KEY_CTRL | KEY_SHIFT) || std::isinf(lastMouse[0]))
        return;
    float m[2];
    FrameToMap(m, lastMouse);
    MapRect r;
    MapGetRect(&r);
    // Goes from map to world units through the corner of missionRect. World y grows upwards, so a
    // point 3 map units below the rectangle's top lies 3 * MAP_WORLD_UNITS_PER_MAP_UNIT under y1.
    const float wx = r.x0 + (m[0] - float(missionRect[0])) * MAP_WORLD_UNITS_PER_MAP_UNIT;
    const float wy = r.y1 - (m[1] - float(missionRect[1])) * MAP_WORLD_UNITS_PER_MAP_UNIT;
    CharCliControlledMoveToPoint({wx, wy, 0, 0});
}

// Reached from the timer that a left press started. The state is tested again because it may have
// changed during the delay.
void CWorldMap::ZoomOut() {
    if (state != WORLD_MAP_STATE_CLOSE || !largeWorld)
        return;
    state = WORLD_MAP_STATE_ZOOM_OUT;
    for (int32_t code : {WORLD_MAP_CHILD_PANEL, WORLD_MAP_CHILD_PANEL_BUTTON})
        if (const FrameId c = FrameGetChild(frameId, code))
            FrameShow(c, 0);
    progress = 0;
    phase = 0;
    // The overview shows the whole world, so the tags outside the close view are created now,
    // before everything fades. As the state has already changed, new tags start out disabled.
    RebuildTags(false);
    UpdateTags();
    FadeTags(1, 0, 0.08f);
    if (const FrameId icon = FrameGetChild(frameId, WORLD_MAP_CHILD_PLAYER))
        FrameFade(icon, 1, 0, 0.08f, 0);
    if (const FrameId info = FrameGetChild(frameId, WORLD_MAP_CHILD_INFO)) {
        FrameFade(info, 1, 0, 0.08f, 1);
        // Disabled at once, so the popup can't take a travel click while it fades.
        FrameEnable(info, 0);
    }
}

void CWorldMap::OnTimer(int32_t code) {
    // Killing the timer first makes both timers fire once.
    FrameKillTimer(frameId, code);
    if (code == WORLD_MAP_TIMER_CLOSE) {
        if (const FrameId close = FrameGetChild(frameId, WORLD_MAP_CHILD_CLOSE))
            CtlSendMsg70(close);
        else
            FrameNotifyParent(frameId, WORLD_MAP_NOTIFY_CLOSE, 0, 0);
    } else if (code == WORLD_MAP_TIMER_ZOOM_OUT) {
        ZoomOut();
    }
}

void CWorldMap::OnLayout(float w, float h) {
    // GetVisible and the conversions divide by the size, so an empty layout is ignored.
    if (w <= 0 || h <= 0)
        return;
    // The view is recalculated only for a new size; the child frames below are laid out on every
    // call.
    if (w != view.size[0] || h != view.size[1]) {
        view.size[0] = w;
        view.size[1] = h;
        ClampCentre(true);
        const float *v = GetVisible();
        MapViewSetViewRect(&mapView, v);
        MapViewSetMarkerScale(&mapView, std::min(1.0f, (v[2] - v[0]) / w));
        if (state <= WORLD_MAP_STATE_CLOSE) {
            MapViewSetVisibleRect(&mapView, v);
            RebuildTags(true);
        } else {
            RebuildTags(false);
        }
        PlaceTags();
        UpdatePlayerIcon();
        PlacePanel();
    }
    // The buttons stand in a row at the bottom right.
    float right = w - BUTTON_MARGIN, top = 0;
    for (int32_t code : {WORLD_MAP_CHILD_CLOSE, WORLD_MAP_CHILD_OWN_PLACE}) {
        const FrameId b = FrameGetChild(frameId, code);
        if (!b)
            continue;
        FrameSize s = FrameGetPreferredSize(b, w, h);
        s.w = std::max(s.w, BUTTON_MIN_WIDTH);
        right -= s.w;
        FrameSetRect(b, {right, BUTTON_MARGIN}, s);
        right -= BUTTON_MARGIN;
        top = std::max(top, s.h + BUTTON_MARGIN);
    }
    if (const FrameId title = FrameGetChild(frameId, WORLD_MAP_CHILD_TITLE)) {
        const FrameSize s = FrameGetPreferredSize(title, w, h);
        const float x = (w - s.w) / 2;
        // Centred at the bottom, or lifted above the buttons if it would run into them. With w =
        // 800 and right = 548, a 200 wide title ends at 500 and stays; a 400 wide one ends at 600
        // and goes up to top.
        FrameSetRect(title, {x, x + s.w > right ? top : 0}, s);
    }
    if (const FrameId b = FrameGetChild(frameId, WORLD_MAP_CHILD_PANEL_BUTTON)) {
        FrameSize s = FrameGetPreferredSize(b, w, h);
        s.w = std::max(s.w, BUTTON_MIN_WIDTH);
        FrameSetRect(b, {BUTTON_MARGIN, BUTTON_MARGIN}, s);
    }
}

// Both zooms switch the look at a phase, not at the state change: zooming in keeps the overview
// look during phase 2, zooming out takes it from phase 1.
bool CWorldMap::OverviewLook() const {
    switch (state) {
    case WORLD_MAP_STATE_OVERVIEW:
        return true;
    case WORLD_MAP_STATE_ZOOM_IN:
        return phase == 2;
    case WORLD_MAP_STATE_ZOOM_OUT:
        return phase == 1 || phase == 2;
    default:
        return false;
    }
}

// Tags are disabled during zooms and drags, when their positions are changing.
bool CWorldMap::TagsEnabled() const {
    return state == WORLD_MAP_STATE_NEW || state == WORLD_MAP_STATE_CLOSE || state == WORLD_MAP_STATE_OVERVIEW;
}

// A tag's child code is WORLD_MAP_CHILD_TAG_FIRST plus its mission id, so walking all missions
// finds the tags that exist.
void CWorldMap::UpdateTags() {
    const int32_t look = OverviewLook() ? 1 : 0;
    const int32_t enabled = TagsEnabled() ? 1 : 0;
    for (uint32_t m = 0; m < MISSIONS; ++m) {
        if (const FrameId tag = FrameGetChild(frameId, WORLD_MAP_CHILD_TAG_FIRST + int32_t(m))) {
            FrameSendMsg(tag, MAP_TAG_MSG_SET_MODE, FrameMsgFromValue(look), nullptr);
            FrameEnable(tag, enabled);
        }
    }
}

void CWorldMap::FadeTags(float from, float to, float seconds) {
    for (uint32_t m = 0; m < MISSIONS; ++m)
        if (const FrameId tag = FrameGetChild(frameId, WORLD_MAP_CHILD_TAG_FIRST + int32_t(m)))
            FrameFade(tag, from, to, seconds, 0);
}

// Brings the set of tag frames in line with what should be shown, creating and destroying only the
// differences. With limited set, just the visible rectangle and a margin count; otherwise the
// whole world.
void CWorldMap::RebuildTags(bool limited) {
    if (view.size[0] <= 0 || view.size[1] <= 0 || world >= MISSION_WORLD_LISTS)
        return;
    const float *v = GetVisible();
    // Frame margins in map units: a 1000 wide frame showing 6000 map units turns a reach of 200
    // into 1200.
    const float ex = TAG_REACH_X / view.size[0] * (v[2] - v[0]), ey = TAG_REACH_Y / view.size[1] * (v[3] - v[1]);
    const float e[4] = {v[0] - ex, v[1] - ey, v[2] + ex, v[3] + ey};
    TArray<uint32_t> ports{8};
    MapGetPortList(world, &ports);
    const bool hasPorts = ports.Count() != 0;
    // In this one world, a player without the flag and without ports gets no tags other than a
    // guild hall's.
    const bool hallsOnly = world == MAP_PORT_NO_CHAPTER_WORLD && !CharCliControlledHasPlayerFlag11() && !hasPorts;
    const uint32_t hall = GuildCliGetHallMissionId();
    uint32_t count = 0;
    const uint32_t *missions = ConstMissionGetWorldMissions(world, &count);
    const int32_t look = OverviewLook() ? 1 : 0;
    const int32_t enabled = TagsEnabled() ? 1 : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t mission = missions[i];
        if (mission >= MISSIONS)
            continue;
        const ConstMission &m = ConstMissionGetClientData(mission);
        // A tag needs a map position or rectangle, and a travel flag that shows it. Missions with
        // the never-locked flag also need a port list that isn't empty, and of the guild halls
        // only the one GuildCliGetHallMissionId names passes.
        bool wanted = (m.mapX != 0 || m.mapY != 0 || !MapRectIsNone(m.mapRect) || !MapRectIsNone(m.mapRectAlt)) &&
                      (!(m.flags & MAP_MISSION_FLAG_NEVER_LOCKED) || hasPorts) &&
                      (!hallsOnly || m.type == MAP_MISSION_TYPE_GUILD_HALL) &&
                      (m.type != MAP_MISSION_TYPE_GUILD_HALL || mission == hall) &&
                      (MapMissionGetTravelFlags(mission) & (MAP_TRAVEL_FLAG_SECOND | MAP_TRAVEL_FLAG_SHOW)) != 0;
        if (wanted && limited) {
            MathVec2 p;
            MapMissionGetTagPos(&p, mission);
            // Upper bounds are exclusive. A position that isn't finite fails these comparisons, so
            // such a mission gets no tag here.
            wanted = e[0] <= p.x && p.x < e[2] && e[1] <= p.y && p.y < e[3];
        }
        const int32_t code = WORLD_MAP_CHILD_TAG_FIRST + int32_t(mission);
        const FrameId tag = FrameGetChild(frameId, code);
        if (wanted && !tag) {
            if (const FrameId made = FrameCreate(frameId, TAG_STYLES, code, GmMapLocationTagProc, mission, nullptr)) {
                FrameSetLayer(made, 0);
                // A new tag has missed the last UpdateTags, so it is given the current look and
                // enabled state here.
                FrameSendMsg(made, MAP_TAG_MSG_SET_MODE, FrameMsgFromValue(look), nullptr);
                FrameEnable(made, enabled);
                MathVec2 p;
                MapMissionGetTagPos(&p, mission);
                const float at[2] = {p.x, p.y};
                float f[2];
                MapToFrame(f, at);
                const FrameSize s = FrameGetPreferredSize(made, 0, 0);
                // Placed at once, because several callers rebuild without a PlaceTags afterwards.
                FrameSetRect(made, {f[0] - s.w / 2, f[1] - s.h / 2}, s);
            }
        } else if (!wanted && tag) {
            FrameDestroy(tag);
        }
    }
}

void CWorldMap::PlaceTags() {
    for (uint32_t m = 0; m < MISSIONS; ++m) {
        const FrameId tag = FrameGetChild(frameId, WORLD_MAP_CHILD_TAG_FIRST + int32_t(m));
        if (!tag)
            continue;
        MathVec2 p;
        MapMissionGetTagPos(&p, TagMission(tag));
        // Such a tag keeps its last rectangle, as a position that isn't finite would spoil the
        // layout.
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            continue;
        const float at[2] = {p.x, p.y};
        float f[2];
        MapToFrame(f, at);
        const FrameSize s = FrameGetPreferredSize(tag, 0, 0);
        FrameSetRect(tag, {f[0] - s.w / 2, f[1] - s.h / 2}, s);
    }
}

void CWorldMap::UpdatePlayerIcon() {
    float p[2];
    GetFollowedPosition(p);
    // The map view gets the position even when there is no icon to move.
    MapViewSetPlayerPos(&mapView, {p[0], p[1]});
    const FrameId icon = FrameGetChild(frameId, WORLD_MAP_CHILD_PLAYER);
    if (!icon || RectEmpty(missionRect))
        return;
    float f[2];
    MapToFrame(f, p);
    FrameSetRect(icon, {f[0] - PLAYER_ICON / 2, f[1] - PLAYER_ICON / 2}, {PLAYER_ICON, PLAYER_ICON});
    float dir[3];
    GmCamGetViewDir(dir, 0);
    // A zero direction can't be normalised; (0, 1) stands in and gives no rotation.
    float nx = 0, ny = 1;
    const float length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1]);
    if (length > 0) {
        nx = dir[0] / length;
        ny = dir[1] / length;
    }
    const CtlImgTexTransform turn = {
        0, {{ny, nx, 0, (1 - ny - nx) / 2}, {-nx, ny, 0, (1 + nx - ny) / 2}, {0, 0, 1, 0}}};
    const CtlImgTransforms transforms = {1, &turn};
    FrameSendMsg(icon, CTLIMG_MSG_SET_TRANSFORMS, &transforms, nullptr);
}

// Broadcasts the travel request and then lets the screen close after a delay. A rejected mission
// returns before the timer, so the map stays open.
void CWorldMap::Travel(uint32_t mission, const uint32_t values[3]) {
    if (mission >= MISSIONS) {
        LogMsgA(2, "World map: travel to mission %u, beyond the table; ignored.\n", mission);
        return;
    }
    const ConstMission &m = ConstMissionGetClientData(mission);
    if (m.flags & MAP_MISSION_FLAG_NEVER_LOCKED)
        return;
    if (m.type == MAP_MISSION_TYPE_GUILD_HALL) {
        // A guild hall is travelled to by the player's member record instead of by mission id, so
        // the values are not used.
        FrameBroadcastMsg(UI_MSG_TRAVEL_BY_KEY, GuildCliGetPlayerMemberInfo(), nullptr);
    } else {
        const uint32_t words[4] = {mission, values[0], values[1], values[2]};
        FrameBroadcastMsg(UI_MSG_TRAVEL_TO, words, nullptr);
    }
    FrameSetTimer(frameId, WORLD_MAP_TIMER_CLOSE, WORLD_MAP_CLOSE_DELAY);
}

void CWorldMap::SetQuestMarkers(uint32_t quest, uint32_t questMission, MathVec2 marker) {
    // A quest without a finite position keeps the unset point, which is handed on in place of a
    // marker.
    MathVec2 at = MapViewUnsetPoint();
    if (std::isfinite(marker.x) && std::isfinite(marker.y)) {
        const ConstRect m = {int32_t(missionRect[0]), int32_t(missionRect[1]), int32_t(missionRect[2]),
                             int32_t(missionRect[3])};
        MapWorldToMap(&at, m, marker);
    }
    const uint32_t current = MissionCliGetMissionId();
    // A quest in this mission, or one beyond the table, passes its point last. For a quest
    // elsewhere that point moves to the first place, and the last becomes the quest mission's
    // position on the world map.
    if (questMission >= MISSIONS || questMission == current) {
        MapViewSetMarkers(&mapView, quest, MapViewUnsetPoint(), at);
    } else {
        ConstRect none = {0, 0, 0, 0};
        MathVec2 pos;
        MapMissionGetWorldMapPos(&pos, current < MISSIONS ? CurrentRect(current) : none, questMission);
        MapViewSetMarkers(&mapView, quest, at, pos);
    }
    RebuildTags(false);
}

void CWorldMap::OpenInfo(uint32_t mission) {
    if (mission >= MISSIONS || !(MapMissionGetTravelFlags(mission) & MAP_TRAVEL_FLAG_TRAVEL))
        return;
    // There is one child code for the popup, so an earlier one is destroyed before the new one is
    // made.
    if (const FrameId old = FrameGetChild(frameId, WORLD_MAP_CHILD_INFO))
        FrameDestroy(old);
    const ConstMission &m = ConstMissionGetClientData(mission);
    const float at[2] = {float(m.mapX), float(m.mapY)};
    float f[2];
    MapToFrame(f, at);
    // A local record passed by address, so GmMapInfoProc has to read it during the FrameCreate
    // call.
    const GmMapInfoCreate create = {mission, f[0], f[1]};
    const FrameId info = FrameCreate(frameId, 0, WORLD_MAP_CHILD_INFO, GmMapInfoProc, uintptr_t(&create), u"GmMapInfo");
    if (!info)
        return;
    FrameSetLayer(info, 3);
    const FrameSize s = FrameGetPreferredSize(info, 0, 0);
    // Opens towards the middle of the frame. In a 1000 wide frame a point at 300 puts the popup at
    // 328; at 700 a 200 wide popup starts at 472 and ends 28 before the point.
    const float x = f[0] < view.size[0] / 2 ? f[0] + POPUP_GAP : f[0] - s.w - POPUP_GAP;
    const float y = f[1] < view.size[1] / 2 ? f[1] + POPUP_GAP : f[1] - s.h - POPUP_GAP;
    FrameSetRect(info, {x, y}, s);
}

// Result in map units as left, top, right, bottom. The size is that of the loaded map, and the
// rectangle stands PANEL_GAP from the mission's position on both axes.
void CWorldMap::PanelRect(float out[4]) {
    const uint32_t mission = MissionCliGetMissionId();
    const ConstMission &m = ConstMissionGetClientData(mission < MISSIONS ? mission : 0);
    MapRect r;
    MapGetRect(&r);
    const float pw = (r.x1 - r.x0) / MAP_WORLD_UNITS_PER_MAP_UNIT, ph = (r.y1 - r.y0) / MAP_WORLD_UNITS_PER_MAP_UNIT;
    const float px = float(m.mapX), py = float(m.mapY);
    const uint32_t *wr = view.worldRect;
    const float x0 = px < float(wr[2] - wr[0]) / 2 ? px + PANEL_GAP : px - pw - PANEL_GAP;
    const float y0 = py < float(wr[3] - wr[1]) / 2 ? py + PANEL_GAP : py - ph - PANEL_GAP;
    out[0] = x0;
    out[1] = y0;
    out[2] = x0 + pw;
    out[3] = y0 + ph;
}

// The world map's player icon is hidden while the panel is open; TogglePanel and the panel's own
// notification show it again.
void CWorldMap::OpenPanel() {
    if (const FrameId icon = FrameGetChild(frameId, WORLD_MAP_CHILD_PLAYER))
        FrameShow(icon, 0);
    const FrameId panel = FrameCreate(frameId, PANEL_STYLES, WORLD_MAP_CHILD_PANEL, MapWindowProc, 0, u"MapWindow");
    if (!panel)
        return;
    FramePushClass(panel, UiCtlDlgProc, PANEL_DLG_FLAGS);
    FrameSetLayer(panel, 1);
    PlacePanel();
    PrefSetFlag(WORLD_MAP_PREF_PANEL, 1);
    float r[4];
    PanelRect(r);
    const float c[2] = {(r[0] + r[2]) / 2, (r[1] + r[3]) / 2};
    const float *v = GetVisible();
    const bool inside = v[0] <= c[0] && c[0] < v[2] && v[1] <= c[1] && c[1] < v[3];
    if (!inside && (c[0] != view.smoothing.current[0] || c[1] != view.smoothing.current[1])) {
        view.smoothing.target[0] = c[0];
        view.smoothing.target[1] = c[1];
        // Not immediate, so the ticks glide the view to a panel whose centre would otherwise be
        // out of sight.
        ClampCentre(false);
    }
}

void CWorldMap::PlacePanel() {
    const FrameId panel = FrameGetChild(frameId, WORLD_MAP_CHILD_PANEL);
    if (!panel)
        return;
    const uint32_t mission = MissionCliGetMissionId();
    const ConstMission &m = ConstMissionGetClientData(mission < MISSIONS ? mission : 0);
    const float at[2] = {float(m.mapX), float(m.mapY)};
    float anchor[2];
    MapToFrame(anchor, at);
    const FramePoint point = {anchor[0], anchor[1]};
    FrameSendMsg(panel, MAP_WINDOW_MSG_ANCHOR, &point, nullptr);
    float r[4];
    PanelRect(r);
    // Left bottom and right top in map terms. As y turns over, these become the lowest and highest
    // frame corners, so the size below comes out positive.
    const float a[2] = {r[0], r[3]}, b[2] = {r[2], r[1]};
    float fa[2], fb[2];
    MapToFrame(fa, a);
    MapToFrame(fb, b);
    FrameSetRect(panel, {fa[0], fa[1]}, {fb[0] - fa[0], fb[1] - fa[1]});
    FrameInvalidate(panel);
}

void CWorldMap::TogglePanel() {
    if (const FrameId panel = FrameGetChild(frameId, WORLD_MAP_CHILD_PANEL)) {
        FrameDestroy(panel);
        if (const FrameId icon = FrameGetChild(frameId, WORLD_MAP_CHILD_PLAYER))
            FrameShow(icon, 1);
        PrefSetFlag(WORLD_MAP_PREF_PANEL, 0);
        return;
    }
    OpenPanel();
}

void CWorldMap::OnNotify(const FrameMsgNotify &n) {
    const int32_t code = n.childCode;
    if (code >= WORLD_MAP_CHILD_TAG_FIRST && code < WORLD_MAP_CHILD_TAG_FIRST + int32_t(MISSIONS)) {
        const uint32_t mission = TagMission(n.childId);
        if (n.notifyCode == MAP_TAG_NOTIFY_CLICK) {
            OpenInfo(mission);
        } else if (n.notifyCode == MAP_TAG_NOTIFY_TRAVEL && mission < MISSIONS) {
            int32_t territory = 0, language = 0;
            // Without the travel flag both values stay 0 and the request still goes on.
            if (MapMissionGetTravelFlags(mission) & MAP_TRAVEL_FLAG_TRAVEL)
                UiGetPreferredDistrict(mission, &territory, &language);
            const uint32_t values[3] = {uint32_t(territory), uint32_t(language), 0};
            // The district was looked up for the tag's own mission, while the journey goes to its
            // successor where there is one.
            Travel(Successor(mission), values);
        }
        return;
    }
    switch (code) {
    case WORLD_MAP_CHILD_CLOSE:
        if (n.notifyCode == 6)
            FrameNotifyParent(frameId, WORLD_MAP_NOTIFY_CLOSE, 0, 0);
        break;
    case WORLD_MAP_CHILD_OWN_PLACE:
        if (n.notifyCode == 6)
            FrameBroadcastMsg(UI_MSG_TRAVEL_OWN_PLACE, nullptr, nullptr);
        break;
    case WORLD_MAP_CHILD_PANEL_BUTTON:
        if (n.notifyCode == 6)
            TogglePanel();
        break;
    case WORLD_MAP_CHILD_DIALOG:
        if (n.notifyCode == 11) {
            // Starts with MISSIONS, so a dialog that writes no answer can be told from one that
            // names mission 0.
            uint32_t record[4] = {MISSIONS, 0, 0, 0};
            FrameSendMsg(n.childId, 80, nullptr, record);
            if (record[0] == MISSIONS)
                LogMsgA(2, "World map: the travel dialog names no mission; ignored.\n");
            else
                Travel(record[0], record + 1);
        }
        break;
    case WORLD_MAP_CHILD_INFO:
        if (n.notifyCode == MAP_INFO_NOTIFY_TRAVEL) {
            GmMapInfoDestination d = {0, -1, MISSIONS, 0};
            FrameSendMsg(n.childId, MAP_INFO_MSG_GET_DESTINATION, nullptr, &d);
            const uint32_t values[3] = {d.territory, d.language, uint32_t(d.district)};
            // Travel broadcasts, and a receiver may destroy this screen. The copy allows the test
            // below without touching the object; the popup may be gone as well.
            const FrameId self = frameId;
            Travel(Successor(d.mission), values);
            if (FrameIsValid(self) && FrameIsValid(n.childId))
                FrameDestroy(n.childId);
        }
        break;
    case WORLD_MAP_CHILD_PANEL:
        if (n.notifyCode == 1) {
            if (const FrameId icon = FrameGetChild(frameId, WORLD_MAP_CHILD_PLAYER))
                FrameShow(icon, 1);
            // Same clean-up as in TogglePanel, for a panel that reports its own closing.
            PrefSetFlag(WORLD_MAP_PREF_PANEL, 0);
        }
        break;
    default:
        break;
    }
}

void CWorldMap::OnNotification(uint32_t msgId, const void *data) {
    switch (msgId) {
    case UI_MSG_MAP_EXPLORED: {
        float p[2];
        GetFollowedPosition(p);
        const float r[4] = {p[0] - EXPLORED_REACH, p[1] - EXPLORED_REACH, p[0] + EXPLORED_REACH,
                            p[1] + EXPLORED_REACH};
        MapViewRefreshExplored(&mapView, r);
        break;
    }
    case UI_MSG_GUILD_A:
    case UI_MSG_GUILD_B:
    case UI_MSG_GUILD_C:
        // The guild hall id is read anew there, so a changed hall gains or loses its tag.
        RebuildTags(false);
        break;
    case UI_MSG_FRONTIERS:
        MapViewRefreshFrontiers(&mapView);
        break;
    case UI_MSG_QUEST_UPDATED:
    case UI_MSG_QUEST_ACTIVE_MOVED:
    case UI_MSG_QUEST_ACTIVATED: {
        if (!data)
            break;
        const auto *notice = static_cast<const CharQuestNotice *>(data);
        uint32_t active = 0, activeMission = MISSIONS;
        AgentPoint position{};
        // A notice about a quest other than the active one is ignored; with no active quest, the
        // notice's quest is marked.
        if (CharCliQuestGetActive(&active, &position, &activeMission) && active != notice->questId)
            break;
        SetQuestMarkers(notice->questId, notice->missionId, {notice->position.x, notice->position.y});
        break;
    }
    case UI_MSG_QUEST_ACTIVE_CLEARED:
        MapViewClearMarkers(&mapView);
        break;
    case UI_MSG_QUEST_REMOVED:
        // Here data points at a single uint32_t, not at a CharQuestNotice as in the cases above.
        if (data && *static_cast<const uint32_t *>(data) == mapView.markerMission)
            MapViewClearMarkers(&mapView);
        break;
    default:
        break;
    }
}

void CWorldMap::Render() {
    const float *v = GetVisible();
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    // Moves the left and bottom edges of the visible rectangle to the origin. The projection then
    // spans its size in map units, so the zoom comes from the projection alone.
    const float translate[3] = {-v[0], v[3], 0};
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformTranslate(GR_TRANSFORM_VIEW, translate);
    const float rect[4] = {0, 0, v[2] - v[0], v[3] - v[1]};
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, 1);
    MapViewRender(&mapView);
    MapViewRenderMarker(&mapView);
    // Popped in the reverse order of the pushes, which gives later drawing its own transforms
    // back.
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

// Answers null when no live screen belongs to the frame.
CWorldMap *WorldMapGet(FrameId frame) {
    for (uint32_t i = 0; i < s_screens.Count(); ++i)
        if (s_screens[i]->frameId == frame)
            return s_screens[i];
    return nullptr;
}

// A screen opened afterwards finds no old position until a controlled agent supplies one.
void WorldMapResetLastPosition() {
    s_lastKnown[0] = s_lastKnown[1] = 0;
}

// Finds the object through hdr->param, which is null before creation and after destruction, hence
// the tests of w. Handled messages still go on to FrameDefProc, except measuring and the input
// switch, which return 0 directly.
int32_t WorldMapProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    CWorldMap *w = hdr->param && *hdr->param ? reinterpret_cast<CWorldMap *>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        // Normalised mouse positions.
        *static_cast<const FrameMsgGetBaseClass *>(msg)->styles |= FRAME_STYLE_CLIP_CHILDREN;
        break;
    case FRAME_MSG_CREATE:
        if (hdr->param && !w) {
            uint32_t world = uint32_t(*static_cast<const uintptr_t *>(msg));
            if (world >= WORLDS) {
                LogMsgA(2, "World map: world %u is beyond the table; world 0 shown.\n", world);
                world = 0;
            }
            // Stored in param before Create runs, so a message that reaches the frame while its
            // children are made finds the object.
            w = new CWorldMap(hdr->frameId, world);
            *hdr->param = reinterpret_cast<uintptr_t>(w);
            w->Create();
        }
        break;
    case FRAME_MSG_DESTROY:
        if (w) {
            *hdr->param = 0;
            // param is already cleared, so a message arriving during the deletion finds no object.
            delete w;
            w = nullptr;
        }
        break;
    case FRAME_MSG_KEY_DOWN:
        if (w && msg)
            w->OnKey(*static_cast<const FrameMsgKey *>(msg));
        break;
    case FRAME_MSG_MOUSE_DOWN:
        if (w && msg)
            w->OnPress(*static_cast<const FrameMsgMouse *>(msg));
        break;
    case FRAME_MSG_MOUSE_MOVE:
        if (w && msg)
            w->OnMove(*static_cast<const FrameMsgMouse *>(msg));
        break;
    case FRAME_MSG_MOUSE_UP:
        if (w && msg)
            w->OnRelease(*static_cast<const FrameMsgMouse *>(msg));
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        if (w && msg)
            w->OnNotify(*static_cast<const FrameMsgNotify *>(msg));
        break;
    case FRAME_MSG_RENDER:
        if (w)
            w->Render();
        break;
    case FRAME_MSG_SIZE:
        if (w && msg) {
            const auto *size = static_cast<const FrameMsgSize *>(msg);
            w->OnLayout(size->width, size->height);
        }
        break;
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        // The map asks for all the room it is offered.
        m->size[0] = m->maxWidth;
        m->size[1] = m->maxHeight;
        return 0;
    }
    case FRAME_MSG_TIMER:
        if (w && msg)
            w->OnTimer(static_cast<const FrameMsgTimer *>(msg)->code);
        break;
    case FRAME_MSG_TICK:
        if (w && msg)
            w->Tick(static_cast<const FrameMsgTick *>(msg)->smoothed);
        break;
    case WORLD_MAP_MSG_INPUT:
        // A nonzero value turns on the mouse flags for buttons and moves, and zero turns them off,
        // so the owner decides when the map takes the mouse.
        if (FrameMsgValue(msg))
            FrameSetMouseFlags(hdr->frameId, MOUSE_FLAGS_INPUT, 0);
        else
            FrameSetMouseFlags(hdr->frameId, 0, MOUSE_FLAGS_INPUT);
        return 0;
    default:
        // Ids from here upwards are treated as game notifications, with msg passed on as their
        // data and possibly null.
        if (w && hdr->msgId >= 0x10000000)
            w->OnNotification(hdr->msgId, msg);
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
