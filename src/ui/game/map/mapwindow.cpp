/*
 * Turns frame messages into a pannable, zoomable map: each CMapWindow owns one camera and a list
 * of layers that are handed that camera, plus an arrow model for the player or the observer's
 * view. MapWindowProc creates the window, keeps its pointer in the frame's param slot and routes
 * messages to it. On FRAME_MSG_RENDER_BEGIN, Tick moves the camera, updates the layers and places
 * the arrow; FRAME_MSG_RENDER then draws layers, overlays and arrow in that order. Mouse input
 * changes the same camera, and zoom changes are announced to the layers. The list s_windows lets
 * MapWindowGet find a window by its frame.
 */
#include "ui/game/map/mapwindow.h"

#include <algorithm>

#include "agentview/avapi.h"
#include "base/rtl/rtlfile.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charclihero.h"
#include "const/constmission.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/map/mapapi.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliparty.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/map/maplayerflags.h"
#include "ui/game/map/maplayerimage.h"
#include "ui/game/map/maplayermarkers.h"
#include "ui/game/map/maplayerobserver.h"

namespace {

constexpr uint32_t MOUSE_FLAGS_CREATE = FRAME_MOUSE_BUTTON1 | FRAME_MOUSE_WHEEL;
constexpr uint32_t KEY_CTRL = 2;
constexpr uint32_t KEY_SHIFT = 4;
constexpr uint32_t HELD_LEFT = 1;
constexpr uint32_t HELD_MIDDLE = 2;
constexpr uint32_t TEXTURE_FLAGS_ARROW = 16;
constexpr uint32_t OP_MODULATE = 7;
constexpr uint32_t ARG_ARROW = 402;
constexpr uint32_t MATERIAL_FLAGS = 992;
constexpr FrameHotSpot DRAG_HOT_SPOT = {6, 6};

// Notifications the window and its layers follow (the marker and observer
// layers register theirs themselves).
constexpr uint32_t REGISTERED[] = {FRAME_MSG_RENDER_BEGIN, 0x1000008e, 0x1000009e, 0x1000009f, 0x100000cb, 0x10000149,
                                   0x1000014b, 0x1000014c, 0x1000014e, 0x1000014d, 0x1000014f};

// The field order has to match the vertex format BuildArrow passes with it: a position of three
// floats, then one pair of texture coordinates.
struct PosUv {
    float x, y, z, u, v;
};

// Holds pointers without owning them: the constructor adds the window and the destructor takes it
// out again.
TArray<CMapWindow *> s_windows{4};

// Gives null when the frame has no param slot or the slot is still 0, as it is before creation and
// after destruction, so callers have to test the result.
CMapWindow *Get(const FrameMsgHdr *hdr) {
    return hdr->param && *hdr->param ? reinterpret_cast<CMapWindow *>(*hdr->param) : nullptr;
}

void CloseModel(HGrModel *model) {
    HandleCloseSafe(HandleToRec(*model));
    *model = nullptr;
}

HGrTexture OpenArt(uint32_t fileId, uint32_t flags) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    return GrTextureCreateFromFile(path, flags);
}

// Returns null unless both the geoset and the material could be made. The local geoset and
// material handles are closed on either path, so the caller has only the returned model to close;
// the texture also stays the caller's to close.
HGrModel MakeModel(uint32_t vertexCount, uint32_t fvf, const void *vertices, uint32_t indexCount,
                   const uint16_t *indices, HGrTexture texture, uint32_t texOp, uint32_t texArg) {
    HGrMaterial material = GrMaterialCreate(1, &texture, &texOp, &texArg, nullptr, nullptr, MATERIAL_FLAGS, 0);
    HGrGeoset geoset = GrGeosetCreate(vertexCount, fvf, vertices, indexCount, indices, 0);
    HGrModel model = nullptr;
    if (geoset && material) {
        HandleRec *geometry = HandleToRec(geoset);
        model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    }
    HandleCloseSafe(HandleToRec(geoset));
    if (material)
        GrMaterialClose(material);
    return model;
}

HGrModel BuildArrow(bool observer) {
    HGrTexture texture = OpenArt(observer ? MAP_WINDOW_FILE_ARROW_OBSERVER : MAP_WINDOW_FILE_ARROW, TEXTURE_FLAGS_ARROW);
    constexpr float LO = 1.0f / 64, HI = 63.0f / 64;
    const PosUv vertices[4] = {
        {-16, 20.5f, 0, LO, LO}, {16, 20.5f, 0, HI, LO}, {-16, -11.5f, 0, LO, HI}, {16, -11.5f, 0, HI, HI}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    HGrModel model =
        MakeModel(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), vertices, 6, indices, texture, OP_MODULATE, ARG_ARROW);
    if (texture)
        GrTextureClose(texture);
    return model;
}

// Asked only by the constructor, to decide whether the hero flag layer is added. An outpost
// answers false before party or heroes are looked at; elsewhere henchmen count only when
// PartyCliHasFlag80 holds.
bool HasHeroes() {
    if (MissionCliGetMap() == MISSION_MAP_OUTPOST)
        return false;
    if (PartyCliHasFlag80() && PartyCliPartyGetHenchmanCount(PartyCliGetPlayerPartyId()))
        return true;
    return CharCliHeroGetCount() != 0;
}

// Fills the rectangles in map units. In an instance both are the loaded map's size with its corner
// at 0, 0. Otherwise missionRect is the mission's place on the world map, and clamp is widened to
// the whole world area when the two overlap. A mission id out of range leaves the world at 0, and
// outside an instance it leaves both rectangles empty.
void CameraRects(bool instance, uint32_t *world, uint32_t missionRect[4], uint32_t clamp[4]) {
    *world = 0;
    if (instance) {
        MapRect r;
        MapGetRect(&r);
        // Only the extent counts, not where the map lies: x0 = -3000 and x1 = 5000 give 8000 world
        // units, which are then divided down to map units.
        const uint32_t rect[4] = {0, 0, MathFloorUnsigned((r.x1 - r.x0) / MAP_WORLD_UNITS_PER_MAP_UNIT),
                                  MathFloorUnsigned((r.y1 - r.y0) / MAP_WORLD_UNITS_PER_MAP_UNIT)};
        std::copy(rect, rect + 4, missionRect);
        std::copy(rect, rect + 4, clamp);
        const uint32_t mission = MissionCliGetMissionId();
        if (mission < MISSIONS)
            *world = ConstMissionGetClientData(mission).world;
        return;
    }
    std::fill(missionRect, missionRect + 4, 0u);
    std::fill(clamp, clamp + 4, 0u);
    const uint32_t mission = MissionCliGetMissionId();
    if (mission >= MISSIONS)
        return;
    const ConstMission &data = ConstMissionGetClientData(mission);
    *world = data.world;
    ConstRect r;
    MapMissionGetMapRect(&r, mission);
    // A mission without a rectangle is reduced to its map point, a rectangle of no width or
    // height.
    if (MapRectIsNone(r))
        r = {data.mapX, data.mapY, data.mapX, data.mapY};
    const uint32_t rect[4] = {uint32_t(r.left), uint32_t(r.top), uint32_t(r.right), uint32_t(r.bottom)};
    std::copy(rect, rect + 4, missionRect);
    std::copy(rect, rect + 4, clamp);
    if (data.world < WORLDS) {
        const ConstWorld &w = ConstWorldGetData(data.world);
        const uint32_t area[4] = {uint32_t(w.left), uint32_t(w.top), uint32_t(w.left) + w.width,
                                  uint32_t(w.top) + w.height};
        // Touching edges count as apart: area 0 to 100 against rect 100 to 150 gives 100 >= 100.
        // So does a rectangle of no width, since 50 to 50 inside 0 to 100 gives 50 >= 50, and
        // clamp then stays at that point.
        const bool apartX = std::max(area[0], rect[0]) >= std::min(area[2], rect[2]);
        const bool apartY = std::max(area[1], rect[1]) >= std::min(area[3], rect[3]);
        if (!apartX && !apartY)
            std::copy(area, area + 4, clamp);
    }
}

// The low edges belong to the map and the high edges do not, so a point exactly at x1 or y1 is
// outside.
bool InMap(const float world[2]) {
    MapRect r;
    MapGetRect(&r);
    return r.x0 <= world[0] && world[0] < r.x1 && r.y0 <= world[1] && world[1] < r.y1;
}

}  // namespace

CMapWindow::CMapWindow(FrameId frame) : frameId(frame) {
    const bool instance = MapIsInstanceMode();
    uint32_t world, missionRect[4], clamp[4];
    CameraRects(instance, &world, missionRect, clamp);
    if (FrameTestStyles(frame, MAP_WINDOW_STYLE_FIXED))
        camera = new CMapCameraFixed(frame, world, missionRect, clamp);
    else
        camera = new CMapCameraZoomable(frame, world, missionRect, clamp);
    if (instance)
        camera->SetZoom(MAP_WINDOW_INSTANCE_ZOOM);
    // The order of adding is the drawing order, so the picture or world goes in first and the
    // markers land on top of it. OnMouseDown walks the same list backwards.
    if (instance)
        layers.Add(new CMapLayerInstance(camera));
    else
        layers.Add(new CMapLayerWorld(camera));
    if (HasHeroes())
        layers.Add(new CMapLayerHeroFlags(camera));
    layers.Add(new CMapLayerMarkers(camera));
    if (MissionCliIsObserver())
        layers.Add(new CMapLayerObserver(camera));
    FrameSetMouseFlags(frame, MOUSE_FLAGS_CREATE, 0);
    OnCreate();
    arrowModel = BuildArrow(MissionCliIsObserver());
    UpdateArrow();
    float followed[2];
    camera->GetFollowedPosition(followed);
    // The view starts on the followed position without a glide, and lastFollowed is seeded with it
    // so that the first Tick does not take the distance from some other point for movement.
    camera->SetCentre(followed, true);
    lastFollowed[0] = followed[0];
    lastFollowed[1] = followed[1];
    s_windows.Add(this);
}

// Leaves the window list first, so MapWindowGet can no longer find a window that is being torn
// down.
CMapWindow::~CMapWindow() {
    for (uint32_t i = 0; i < s_windows.Count(); ++i)
        if (s_windows[i] == this) {
            s_windows.Delete(i);
            break;
        }
    // A window can go away in the middle of a drag, before OnMouseUp has had the chance to remove
    // the drag cursor.
    if (dragging)
        FrameClearCursor(frameId);
    CloseModel(&arrowModel);
    // The layers were built with the camera's pointer, so they are deleted before the camera.
    for (uint32_t i = 0; i < layers.Count(); ++i)
        delete layers[i];
    layers.Free();
    delete camera;
}

void CMapWindow::OnCreate() {
    const char16_t *title = TextEncodeId(MAP_WINDOW_TEXT_TITLE);
    const uint32_t mission = MissionCliGetMissionId();
    if (mission < MISSIONS) {
        // A name id of 0 keeps the plain title; otherwise the plain title becomes the first
        // parameter of a longer one and the mission name the second.
        if (const uint32_t name = ConstMissionGetClientData(mission).nameId)
            title = TextEncode(MAP_WINDOW_TEXT_TITLE_MISSION, TEXT_PARAM_CODED1, title, TEXT_PARAM_CODED1 + 1,
                               TextEncodeId(name), TEXT_PARAM_NONE);
    }
    FrameSetTitle(frameId, title);
    FrameSetMouseFlags(frameId, FRAME_MOUSE_DROP_TARGET, 0);
    // FRAME_MSG_RENDER_BEGIN in this list is what drives Tick. Ids without a case of their own in
    // MapWindowProc go on to the layers if they fall in its notify range.
    for (uint32_t msgId : REGISTERED)
        FrameRegisterMsg(frameId, msgId);
}

// A press is offered in turn to the move order, to the layers and last to dragging; the first
// taker ends it. Both keys are needed for the order: Ctrl alone leaves 2 after the mask, not the
// required 6.
void CMapWindow::OnMouseDown(const FrameMsgMouse &mouse) {
    if (MissionCliHasPlayerFlag4() && (mouse.modifiers & (KEY_CTRL | KEY_SHIFT)) == (KEY_CTRL | KEY_SHIFT)) {
        const float p[2] = {mouse.x, mouse.y};
        float map[2], world[2];
        camera->MouseToMap(map, p);
        camera->MapToWorld(world, map);
        CharCliControlledMoveToPoint({world[0], world[1], 0, 0});
        return;
    }
    // Topmost layer first, so what is drawn over the rest also gets the press first. The test
    // before the decrement lets the unsigned index visit 2, 1, 0 for three layers and nothing for
    // none.
    for (uint32_t i = layers.Count(); i-- > 0;)
        if (layers[i]->OnMouseDown(mouse))
            return;
    dragging = 1;
    dragPoint[0] = mouse.x;
    dragPoint[1] = mouse.y;
    char16_t path[3];
    BuildArchiveFilePath(MAP_WINDOW_FILE_DRAG_CURSOR, path);
    FrameSetCursorArt(frameId, path, DRAG_HOT_SPOT);
}

// Without a drag the move goes to every layer. During one, the left button pans and the middle
// button zooms, and with both held a single move does both.
void CMapWindow::OnDrag(const FrameMsgMouse &mouse) {
    if (!dragging) {
        for (uint32_t i = 0; i < layers.Count(); ++i)
            layers[i]->OnMouseMove(mouse);
        return;
    }
    const float now[2] = {mouse.x, mouse.y};
    if (mouse.buttonState & HELD_LEFT) {
        float p0[2], p1[2];
        camera->MouseToMap(p0, dragPoint);
        camera->MouseToMap(p1, now);
        // The centre moves against the mouse, which keeps the grabbed map point under the cursor:
        // if the cursor passes from map x 100 to 110, the centre's x drops by 10.
        const float centre[2] = {camera->smoothing.current[0] + (p0[0] - p1[0]),
                                 camera->smoothing.current[1] + (p0[1] - p1[1])};
        camera->SetCentre(centre, true);
    }
    if (mouse.buttonState & HELD_MIDDLE) {
        camera->SetZoom(camera->GetZoom() + (now[1] - dragPoint[1]) * MAP_WINDOW_DRAG_ZOOM);
        ViewChanged();
    }
    // Each move is measured from the one before. With the first point kept, moves to 10 and then
    // 20 would add up to 30 instead of 20.
    dragPoint[0] = now[0];
    dragPoint[1] = now[1];
}

// The release of a press that a layer or the move order took finds no drag and changes nothing.
// Which button was released is not looked at, so any release ends the drag.
void CMapWindow::OnMouseUp() {
    if (!dragging)
        return;
    dragging = 0;
    FrameClearCursor(frameId);
}

void CMapWindow::OnWheel(int32_t delta) {
    const float zoom = std::clamp(camera->GetZoom() + float(delta) * MAP_WINDOW_WHEEL_ZOOM, MAP_ZOOM_MIN, MAP_ZOOM_MAX);
    camera->SetZoom(zoom);
    ViewChanged();
}

void CMapWindow::ViewChanged() {
    for (uint32_t i = 0; i < layers.Count(); ++i)
        layers[i]->OnViewChanged();
}

void CMapWindow::NotifyLayers(uint32_t code, const void *data) {
    for (uint32_t i = 0; i < layers.Count(); ++i)
        layers[i]->OnNotify(code, data);
}

// The matrices are saved and restored around the layers, which may set their own. Overlays get a
// second pass so that no layer's main picture covers the overlay of an earlier one. The arrow
// comes last, using the transform and frustum UpdateArrow stored in it.
void CMapWindow::OnRender() {
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    for (uint32_t i = 0; i < layers.Count(); ++i)
        layers[i]->Render();
    for (uint32_t i = 0; i < layers.Count(); ++i)
        layers[i]->RenderOverlay();
    if (!camera->MissionRectIsEmpty() && arrowModel && GrDeviceExists())
        GrDeviceRenderModels(nullptr, 1, &arrowModel, 0);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

// Recentring on the target rather than the current point ends any glide under way at its goal.
void CMapWindow::OnSize(float w, float h) {
    width = camera->width = w;
    height = camera->height = h;
    camera->SetCentre(camera->smoothing.target, true);
}

// Decides whether the view follows the character or the observed position. While holdOff is above
// 0 it does not recentre, which leaves the user's own panning alone for a while.
void CMapWindow::Tick(float seconds) {
    float f[2];
    camera->GetFollowedPosition(f);
    const float dx = f[0] - lastFollowed[0], dy = f[1] - lastFollowed[1];
    // Compares squared distances, so no root is needed: a step of 3 and 4 gives 25. The step is
    // the one since the last Tick, not a running total.
    const bool moved = dx * dx + dy * dy > MAP_WINDOW_MOVED_SQ;
    lastFollowed[0] = f[0];
    lastFollowed[1] = f[1];
    // Stopping at exactly 0 is what makes the equality tests below work: 0.010 left less 0.016
    // seconds gives 0, not a negative rest.
    if (holdOff != 0)
        holdOff = std::max(0.0f, holdOff - seconds);
    MathSmoothDamp2(&camera->smoothing, seconds);
    const bool observer = MissionCliIsObserver();
    // An observer's drag renews the hold on every Tick, a player's only while the character moves.
    // A player who drags while standing still keeps the panned view until the next step, which
    // recentres it.
    if (dragging) {
        if (observer)
            holdOff = MAP_WINDOW_HOLD_OBSERVER;
        else if (moved)
            holdOff = MAP_WINDOW_HOLD_PLAYER;
    } else if (observer) {
        float view[2];
        camera->GetViewSize(view);
        // The observed position may roam an inner box before the view follows. With a view of 400
        // x 300 and a margin factor of 0.1, the margin is 30, and around a centre x of 1000 the
        // box runs from 830 to 1170.
        const float margin = std::min(view[0], view[1]) * MAP_WINDOW_OBSERVER_MARGIN;
        const float cx = camera->smoothing.current[0], cy = camera->smoothing.current[1];
        const bool inside = f[0] > cx - view[0] / 2 + margin && f[0] < cx + view[0] / 2 - margin &&
                            f[1] > cy - view[1] / 2 + margin && f[1] < cy + view[1] / 2 - margin;
        if (!inside && holdOff == 0)
            camera->SetCentre(f, false);
    } else if (moved && holdOff == 0) {
        camera->SetCentre(f, false);
    }
    for (uint32_t i = 0; i < layers.Count(); ++i)
        layers[i]->Update(seconds);
    // Comes after the camera's changes, because the arrow's frustum and scale are taken from the
    // camera.
    UpdateArrow();
}

void CMapWindow::UpdateArrow() {
    if (!arrowModel)
        return;
    const bool observer = MissionCliIsObserver();
    float p[2];
    if (observer) {
        float position[3], target[3], fov;
        GmCamGetView(position, target, &fov);
        camera->WorldToMap(p, position);
    } else {
        camera->GetFollowedPosition(p);
    }
    float dir[3];
    GmCamGetViewDir(dir, observer ? 1 : 0);
    // Used when the view direction has no horizontal part: the arrow then keeps its unturned,
    // upward pose and the division by a zero length is avoided.
    float nx = 0, ny = 1;
    const float lengthSq = dir[0] * dir[0] + dir[1] * dir[1];
    if (lengthSq > 0) {
        float inv = lengthSq;
        // The call replaces the squared length with its inverse root: direction (3, 4) gives 25,
        // then about 0.2, and so the unit vector (0.6, 0.8).
        MathFastInvSqrt(&inv);
        nx = dir[0] * inv;
        ny = dir[1] * inv;
    }
    // The model takes its frustum while the camera's projection is in force; the pops then give
    // back the matrices that were set before.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    camera->ApplyProjection();
    GrModelSetFrustum(arrowModel);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);

    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    // Map y and drawing y run in opposite directions, hence the minus sign.
    const float at[3] = {p[0], -p[1], 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, at);
    // Turns the arrow's up axis onto (nx, ny): for nx = 1, ny = 0 the rows send (0, 1) to (1, 0),
    // pointing right.
    const float row0[4] = {ny, nx, 0, 0}, row1[4] = {-nx, ny, 0, 0}, row2[4] = {0, 0, 1, 0};
    GrTransformMultiply(GR_TRANSFORM_WORLD, row0, row1, row2);
    // Cancels the camera's zoom so the arrow keeps its size on screen: at zoom 2 its half width of
    // 16 becomes 8 map units.
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, 1.0f / camera->GetZoom());
    GrModelSetTransform(arrowModel, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);

    // Opacity 0.5 with arrowAlpha 1 gives 127.5, floored to 127. The cap at 255 keeps a larger
    // product from spilling out of the top byte, and the white below it leaves the texture's
    // colours unchanged.
    const uint32_t alpha = MathFloorUnsigned(FrameGetOpacity(frameId) * arrowAlpha * 255.0f);
    const uint32_t argb = std::min(alpha, 255u) << 24 | 0xFFFFFF;
    GrModelSetColor(arrowModel, &argb);
}

// The out point is written even when the result is false, so callers should use it only on true.
bool CMapWindow::MouseToWorldInMap(float out[2], const float mouse[2]) const {
    float map[2];
    camera->MouseToMap(map, mouse);
    camera->MapToWorld(out, map);
    return InMap(out);
}

// Draws the pointer that joins a window with a non-zoomable camera to its anchor. The anchor is
// kept in the parent's coordinates and is mapped into this frame's on each paint.
void CMapWindow::BuildCallout(const FrameMsgPaint &paint) {
    if (camera->IsZoomable())
        return;
    const FramePoint a = FrameMapPoint(FrameGetParent(frameId), {anchor[0], anchor[1]}, frameId);
    const FrameRect &r = paint.frame;
    const float ix0 = r.x0 + 5, iy0 = r.y0 + 4, ix1 = r.x1 - 4, iy1 = r.y1 + 3;
    // After the swaps farX and farY are the edges on the anchor's side, and nearX and nearY the
    // opposite ones. For a frame from x 0 to 200 and an anchor at 300 nothing is swapped, so farX
    // is 196 and nearX is 5.
    float nearX = ix0, farX = ix1, nearY = iy0, farY = iy1;
    if (a.x < (r.x0 + r.x1) / 2)
        std::swap(nearX, farX);
    if (a.y < (r.y0 + r.y1) / 2)
        std::swap(nearY, farY);
    struct Pos {
        float x, y, z;
    };
    const Pos vertices[4] = {{a.x, a.y, 0}, {farX, farY, 0}, {nearX, farY, 0}, {farX, nearY, 0}};
    enum { A, B, C, D };
    uint16_t indices[6];
    uint32_t count = 0;
    auto triangle = [&](uint16_t p, uint16_t q, uint16_t s) {
        indices[count++] = p;
        indices[count++] = q;
        indices[count++] = s;
    };
    // An anchor above or below is joined to the whole horizontal edge facing it, one to the left
    // or right to the facing vertical edge. Off a corner both triangles are made, sharing the line
    // from the anchor to that corner; inside the rectangle there are none and nothing is drawn.
    if (a.y < iy0 || a.y > iy1)
        triangle(A, C, B);
    if (a.x < ix0 || a.x > ix1)
        triangle(A, B, D);
    if (!count)
        return;
    const uint32_t argb = MAP_WINDOW_CALLOUT_ARGB;
    HGrTexture texture = GrTextureCreateSolid(&argb);
    HGrModel model = MakeModel(4, GR_FVF_POSITION, vertices, count, indices, texture, OP_MODULATE, 0);
    if (texture)
        GrTextureClose(texture);
    if (!model)
        return;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    FrameContentAddModels(frameId, 1, &model, 0);
    HandleClose(HandleToRec(model));
}

// Null when no window is open on the frame. The pointer is good only until that frame's
// FRAME_MSG_DESTROY.
CMapWindow *MapWindowGet(FrameId frame) {
    for (uint32_t i = 0; i < s_windows.Count(); ++i)
        if (s_windows[i]->frameId == frame)
            return s_windows[i];
    return nullptr;
}

// Every message, handled here or not, ends in FrameDefProc. The window pointer is null before
// creation and after destruction, so each case that uses it tests it first.
int32_t MapWindowProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    CMapWindow *w = Get(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        // Normalised mouse positions and the custom render.
        *static_cast<const FrameMsgGetBaseClass *>(msg)->styles |= FRAME_STYLE_CLIP_CHILDREN;
        break;
    case FRAME_MSG_PAINT:
        if (w && (static_cast<const FrameMsgPaint *>(msg)->layers & 1))
            w->BuildCallout(*static_cast<const FrameMsgPaint *>(msg));
        break;
    case FRAME_MSG_CREATE:
        if (hdr->param && !w)
            *hdr->param = reinterpret_cast<uintptr_t>(new CMapWindow(hdr->frameId));
        break;
    case FRAME_MSG_DESTROY:
        // The slot is cleared before the delete, so a message arriving while the destructor runs
        // finds no window.
        if (w) {
            *hdr->param = 0;
            delete w;
            w = nullptr;
        }
        break;
    case FRAME_MSG_MOUSE_DOWN:
        if (w)
            w->OnMouseDown(*static_cast<const FrameMsgMouse *>(msg));
        break;
    case FRAME_MSG_DROP:
        // The parent gets a pointer to a local array and has to read the point before the
        // notification returns. A drop outside the loaded map is not reported.
        if (w) {
            const auto *drop = static_cast<const FrameMsgDrag *>(msg);
            const float mouse[2] = {drop->x, drop->y};
            float world[2];
            if (w->MouseToWorldInMap(world, mouse))
                FrameNotifyParent(hdr->frameId, MAP_WINDOW_NOTIFY_DROP, reinterpret_cast<intptr_t>(world), 0);
        }
        break;
    case FRAME_MSG_DRAG_OVER:
        if (w) {
            const auto *query = static_cast<const FrameMsgDrag *>(msg);
            // Answers with the same test the drop itself uses, so a drop is accepted exactly where
            // it would be reported.
            if (query->kind == 0 && query->acceptOut) {
                const float mouse[2] = {query->x, query->y};
                float world[2];
                *query->acceptOut = w->MouseToWorldInMap(world, mouse) ? 1 : 0;
            }
        }
        break;
    case FRAME_MSG_MOUSE_MOVE:
        if (w)
            w->OnDrag(*static_cast<const FrameMsgMouse *>(msg));
        break;
    case FRAME_MSG_MOUSE_UP:
        if (w)
            w->OnMouseUp();
        break;
    case FRAME_MSG_MOUSE_WHEEL:
        // The wheel step travels in the button field and is read as signed, so 0xFFFFFFFF counts
        // as -1.
        if (w)
            w->OnWheel(int32_t(static_cast<const FrameMsgMouse *>(msg)->button));
        break;
    case FRAME_MSG_RENDER:
        if (w)
            w->OnRender();
        break;
    case FRAME_MSG_SIZE:
        if (w) {
            const auto *size = static_cast<const FrameMsgSize *>(msg);
            w->OnSize(size->width, size->height);
        }
        break;
    case FRAME_MSG_RENDER_BEGIN:
        if (w && msg)
            w->Tick(static_cast<const FrameMsgRenderBegin *>(msg)->seconds);
        break;
    case MAP_WINDOW_MSG_ANCHOR:
        if (w && msg) {
            const auto *point = static_cast<const FramePoint *>(msg);
            w->anchor[0] = point->x;
            w->anchor[1] = point->y;
        }
        break;
    default:
        if (w && hdr->msgId >= MAP_WINDOW_NOTIFY_FIRST && hdr->msgId <= MAP_WINDOW_NOTIFY_LAST)
            w->NotifyLayers(hdr->msgId, msg);
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
