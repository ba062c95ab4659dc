/*
 * Runs the compass frame: CompassProc turns frame messages into calls on a CCompass kept in the
 * frame's param slot. Creation makes just the object and its image lists; the drawn parts need the
 * dial's rectangle and are made by the first Paint, so code that can run earlier tests them for
 * null. CompassTick then feeds all parts the same centre and rotation at each render. World points
 * reach the screen in a fixed order: offset from the centre, optional pinning to a radius,
 * rotation, then client coordinates.
 */
#include "ui/game/compass/compass.h"

#include <algorithm>
#include <cmath>

#include "agentview/avapi.h"
#include "agentview/avselect.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlstr.h"
#include "char/cli/charclimarker.h"
#include "char/cli/charcliquest.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/gr/img/imgfmt.h"
#include "mission/cli/mscliapi.h"
#include "pref/prapi.h"
#include "ui/game/compass/compassdraw.h"
#include "ui/game/compass/compassflag.h"
#include "ui/game/compass/compassmap.h"
#include "ui/game/compass/compassmarker.h"
#include "ui/game/compass/compasstarget.h"
#include "ui/game/camera/gmcam.h"
#include "ui/uitip.h"

namespace {

constexpr uint32_t UI_MSG_EXPLORED = 0x1000008e;
constexpr uint32_t UI_MSG_MARKER = 0x1000008f;
constexpr uint32_t UI_MSG_REDRAW[] = {0x10000119, 0x1000011a, 0x1000011c, 0x1000011d, 0x10000120};
constexpr uint32_t UI_MSG_QUEST_SET[] = {UI_MSG_QUEST_UPDATED, UI_MSG_QUEST_ACTIVE_MOVED, UI_MSG_QUEST_ACTIVATED,
                                         UI_MSG_QUEST_PLACED};
constexpr uint32_t UI_MSG_IGNORED = 0x1000013f;
constexpr uint32_t CANVAS_NOTES[] = {COMPASS_NOTE_STROKE, COMPASS_NOTE_PING, COMPASS_NOTE_HERO_FLAG,
                                     COMPASS_NOTE_PARTY_FLAG, COMPASS_NOTE_AGENT_PING};
constexpr uint32_t MOUSE_FLAG_DROP_TARGET = 8;
constexpr uint32_t DRAG_KIND_FLAG = 0;
constexpr uint32_t BUTTON_LEFT = 0;
// Compared with a squared length, so the limit on the length itself is about 0.032.
constexpr float VIEW_DIR_MIN_SQ = 0.001f;
constexpr float TIP_OFFSET = 12.0f;
constexpr uint32_t TIP_FRAME_ANCHOR = 3;
constexpr uint32_t TIP_ANCHOR_LEFT = 10;   // tip to the right of the point
constexpr uint32_t TIP_ANCHOR_RIGHT = 12;  // tip to the left of the point
constexpr uint32_t TIP_ANCHOR_UP = 7;      // subtracted when the tip goes below

// The slot is null before creation and again once destruction has begun, so callers must expect
// null.
CCompass *Get(const FrameMsgHdr *hdr) {
    return hdr->param && *hdr->param ? reinterpret_cast<CCompass *>(*hdr->param) : nullptr;
}

bool Finite(float x, float y) {
    return std::isfinite(x) && std::isfinite(y);
}

bool FixedDial() {
    return PrefGetFlag(COMPASS_PREF_FIXED_DIAL) != 0;
}

HFrameImageList ImageList(uint32_t fileId, GrFormat format, uint32_t flags, Coord2u image, Coord2u art,
                          uint32_t count) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    return FrameImageListCreate(format, 7, flags, image, art, path, count);
}

// The object goes into the slot before the frame registers for anything, so a message that arrives
// from then on finds it.
void Create(FrameId frame, uintptr_t *slot) {
    auto *c = new CCompass;
    c->frame = frame;
    c->buttonList = ImageList(COMPASS_FILE_BUTTONS, 2, 18, {64, 64}, {256, 512}, 27);
    c->iconList = ImageList(COMPASS_FILE_ICONS, 17, 18, {32, 32}, {128, 64}, 8);
    *slot = reinterpret_cast<uintptr_t>(c);
    // This is what drives CompassTick.
    FrameRegisterMsg(frame, FRAME_MSG_RENDER_BEGIN);
    for (uint32_t code : {UI_MSG_EXPLORED, UI_MSG_MARKER, UI_MSG_QUEST_ACTIVE_CLEARED, UI_MSG_QUEST_REMOVED,
                          UI_MSG_IGNORED})
        FrameRegisterMsg(frame, code);
    for (uint32_t code : CANVAS_NOTES)
        FrameRegisterMsg(frame, code);
    for (uint32_t code : UI_MSG_REDRAW)
        FrameRegisterMsg(frame, code);
    for (uint32_t code : UI_MSG_QUEST_SET)
        FrameRegisterMsg(frame, code);
    FrameSetMouseFlags(frame, MOUSE_FLAG_DROP_TARGET, 0);
}

// The canvas and the control were created with the image lists, so the lists are closed after
// both. A compass that was never painted has no parts; delete accepts null, the two static Destroy
// functions are guarded.
void Destroy(CCompass *c) {
    if (c->canvas)
        CCompassCanvas::Destroy(c->canvas);
    delete c->face;
    delete c->minimap;
    delete c->target;
    delete c->markers;
    if (c->aiControl)
        CCompassAiControl::Destroy(c->aiControl);
    for (HFrameImageList list : {c->buttonList, c->iconList})
        if (list)
            FrameImageListClose(list);
    delete c;
}

// Makes missing parts and passes the new rectangle to those that exist, so it handles both the
// first paint and a resize.
void Paint(CCompass *c, const FrameMsgPaint &paint) {
    CompassGetDialRect(paint.width, paint.height, c->dial.rect);
    const float *rect = c->dial.rect;
    const float a = rect[3] - rect[1];
    c->dialSize[0] = c->dialSize[1] = a;
    // Tested at each paint, because the map or the control may become available long after the
    // compass was made. Until then aiControl stays null.
    if (MissionCliGetMap() != 0 && CCompassAiControl::IsAvailable(0)) {
        if (!c->aiControl)
            c->aiControl = CCompassAiControl::Create(a, c->buttonList);
        else
            c->aiControl->SetSize(a);
    }
    if (!c->markers)
        c->markers = new CCompassMarkers(rect);
    else
        c->markers->SetRect(rect);
    if (!c->face)
        c->face = new CCompassModel(rect);
    else
        c->face->SetRect(rect);
    if (!c->minimap)
        c->minimap = new CCompassMap(rect);
    else
        c->minimap->SetRect(rect);
    if (!c->target)
        c->target = new CCompassTarget(c->frame, rect);
    else
        c->target->SetRect(rect);
    // Unlike the parts made with new, the canvas comes from a function whose result is tested
    // before use. If it gave null, the next paint tries again.
    if (!c->canvas)
        c->canvas = CCompassCanvas::Create(c->frame, rect, c->iconList);
    else
        c->canvas->SetRect(rect);
    if (c->aiControl)
        c->aiControl->Paint(c->frame, c->flagMode);
    c->markers->Paint(c->frame);
    if (c->canvas)
        c->canvas->Paint();
    c->face->Paint(c->frame);
    c->minimap->Paint(c->frame);
    c->target->Paint();
    // With 0 seconds no time passes; the call gives parts made or resized above their centre and
    // rotation without waiting for the next render message.
    CompassTick(c, 0);
}

// The world point the dial centres on; false when there is none.
bool CentreTarget(float out[2]) {
    // The controlled agent has priority. If its position is not finite the answer is false at
    // once, without a try at the focus marker.
    if (const uint32_t agent = AvGetControlledAgent()) {
        float p[3];
        AvGetPosition(p, agent);
        out[0] = p[0];
        out[1] = p[1];
        return Finite(p[0], p[1]);
    }
    CharMarker marker;
    if (const uint32_t focus = AvGetFocusMarker(); focus && CharCliMarkerGet(focus, &marker)) {
        out[0] = marker.markerPos.x;
        out[1] = marker.markerPos.y;
        return Finite(out[0], out[1]);
    }
    // On false CompassTick keeps the last centre, so the dial stays where it was.
    return false;
}

void OnQuest(CCompass *c, uint32_t code, const void *data) {
    if (!c->target)
        return;
    if (code == UI_MSG_QUEST_ACTIVE_CLEARED) {
        c->target->HideQuestMarker();
        return;
    }
    if (code == UI_MSG_QUEST_REMOVED) {
        // The removal of some other quest must not hide the marker of the one on show.
        if (data && *static_cast<const uint32_t *>(data) == c->target->QuestId())
            c->target->HideQuestMarker();
        return;
    }
    // The remaining codes carry a notice; without one there is nothing to place.
    if (!data)
        return;
    const auto &notice = *static_cast<const CharQuestNotice *>(data);
    uint32_t active = 0, mission = 0;
    AgentPoint at{};
    // With quest 7 active, a notice about quest 9 is ignored. If no active quest is known, any
    // notice is taken.
    if (CharCliQuestGetActive(&active, &at, &mission) && active != CHAR_QUEST_NO_ACTIVE && active != notice.questId)
        return;
    if (std::isfinite(notice.position.x) || std::isfinite(notice.position.y)) {
        const float p[2] = {notice.position.x, notice.position.y};
        c->target->SetQuestMarker(notice.questId, p, true);
    } else {
        c->target->HideQuestMarker();
    }
}

void SetHovered(CCompass *c, uint32_t marker) {
    // Drag messages repeat while the pointer stays on one marker; leaving here spares rebuilding
    // the tooltip each time. Marker 0 means none.
    if (marker == c->hoveredMarker)
        return;
    c->hoveredMarker = marker;
    if (c->markers)
        c->markers->SetHovered(marker);
    CharMarker record;
    // The highlight is already set at this point, so a marker without text is still highlighted
    // and just gets no tooltip.
    if (!marker || !CharCliMarkerGet(marker, &record) || !record.markerText) {
        FrameClearTooltip(c->frame);
        return;
    }
    // The size is in bytes and includes the closing zero: five characters give (5 + 1) * 2 = 12.
    FrameSetTooltip(c->frame, 0, UiTipProc, record.markerText,
                    (StrLen(record.markerText) + 1) * uint32_t(sizeof(char16_t)));
    // Towards the screen's centre from the compass's.
    const FrameRect r = FrameGetClientRect(c->frame);
    const FrameSize screen = FrameGetRootSize();
    const float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    const bool left = cx < screen.w / 2, upper = cy > screen.h / 2;
    // For a compass of 200 by 240 centred at (1800, 950) on a 1920 by 1080 screen, left is false
    // and upper is true: the anchor is 12 - 7 = 5 and the offset (-12, 12), which half the
    // compass's size then moves to (88, 132).
    uint32_t anchor = left ? TIP_ANCHOR_LEFT : TIP_ANCHOR_RIGHT;
    FramePoint offset = {left ? TIP_OFFSET : -TIP_OFFSET, -TIP_OFFSET};
    if (upper) {
        offset.y = TIP_OFFSET;
        anchor -= TIP_ANCHOR_UP;
    }
    offset.x += (r.x1 - r.x0) / 2;
    offset.y += (r.y1 - r.y0) / 2;
    FrameSetTooltipPlacement(c->frame, TIP_FRAME_ANCHOR, anchor, offset);
}

// Acceptance is answered before the point is tested, so it depends on the kind of drag alone. The
// point is needed just for the flag's hover state and the marker under the pointer.
void OnDragOver(CCompass *c, const FrameMsgDrag &drag) {
    if (drag.kind == DRAG_KIND_FLAG && drag.acceptOut)
        *drag.acceptOut = 1;
    const float p[2] = {drag.x, drag.y};
    if (!Finite(p[0], p[1]))
        return;
    CompassFlagOnMouseMove(c, p);
    SetHovered(c, c->markers ? c->markers->FindAt(p, nullptr) : 0);
}

void OnDragMove(CCompass *c, const FrameMsgDrag &drag) {
    // Modes 2 and 3 have their own cursors, mode 0 and no mode use the party's, and what is left,
    // such as mode 1, keeps this one.
    uint32_t file = COMPASS_FILE_CURSOR_HERO;
    if (c->flagMode == 0 || c->flagMode == COMPASS_FLAG_NONE)
        file = COMPASS_FILE_CURSOR_PARTY;
    else if (c->flagMode == 2)
        file = COMPASS_FILE_CURSOR_HERO2;
    else if (c->flagMode == 3)
        file = COMPASS_FILE_CURSOR_HERO3;
    char16_t path[3];
    BuildArchiveFilePath(file, path);
    FrameSetCursorArt(c->frame, path, {});
    // The refused picture is set in addition to the flag's cursor, and tested again at each move
    // as the target changes.
    if (!drag.accept) {
        BuildArchiveFilePath(COMPASS_FILE_CURSOR_REFUSED, path);
        FrameSetCursorTextureFile(c->frame, path);
    }
}

// The frame counts as hit on a button, a marker or where the canvas says so. A part that does not
// exist yet is never hit.
bool HitTest(const CCompass *c, const float p[2]) {
    if (c->aiControl && c->aiControl->HitTest(p))
        return true;
    if (c->markers && c->markers->FindAt(p, nullptr))
        return true;
    return c->canvas && c->canvas->HitTest(p);
}

}  // namespace

// The rectangle is x0, y0, x1, y1 with the dial against the y1 edge. x1 is h divided by the shape
// even where w is smaller. Were the shape 1.25, w 100 and h 200, a would be 100 and the rectangle
// {0, 100, 160, 200}.
void CompassGetDialRect(float w, float h, float rect[4]) {
    const float a = std::min(h / COMPASS_DIAL_SHAPE, w);
    rect[0] = 0;
    rect[1] = h - a;
    rect[2] = h / COMPASS_DIAL_SHAPE;
    rect[3] = h;
}

// Takes the lesser side, which is the usable one when the rectangle is not square: {0, 100, 160,
// 200} gives 100.
float CompassDialSide(const float rect[4]) {
    return std::min(rect[2] - rect[0], rect[3] - rect[1]);
}

// The result is in units of the dial's side, as CompassOffsetToClient expects: 0 is the middle,
// 0.5 the edge.
void CompassWorldToOffset(const float centre[2], const float world[2], float offset[2]) {
    offset[0] = (world[0] - centre[0]) * COMPASS_DIAL_SCALE;
    offset[1] = (world[1] - centre[1]) * COMPASS_DIAL_SCALE;
}

// Turns the plane so that the direction in rotation points along +y. With rotation (1, 0) the
// offset (1, 0) becomes (0, 1). rotation must have length 1, or the offset is scaled as well. The
// temporaries allow out to be the same array as offset.
void CompassRotateOffset(const float rotation[2], const float offset[2], float out[2]) {
    const float x = offset[0] * rotation[1] - offset[1] * rotation[0];
    const float y = offset[0] * rotation[0] + offset[1] * rotation[1];
    out[0] = x;
    out[1] = y;
}

// Shortens the offset in place but returns the length it had before, so the caller can tell that
// it was pinned. (0.6, 0.8) with radius 0.5 becomes (0.3, 0.4) and returns 1. With a radius of 0
// or more the division is reached only for a length above 0.
float CompassPinOffset(float offset[2], float radius) {
    float g = offset[0] * offset[0] + offset[1] * offset[1];
    MathSqrt(&g);
    if (g > radius) {
        offset[0] = offset[0] * radius / g;
        offset[1] = offset[1] * radius / g;
    }
    return g;
}

// With a side of 100 and rect[1] at 20, the offset (0.25, 0) lands at (75, 70). rect[0] is not
// added, as CompassGetDialRect sets it to 0.
void CompassOffsetToClient(const float rect[4], const float rotated[2], float out[2]) {
    const float d = CompassDialSide(rect);
    out[0] = (rotated[0] + 0.5f) * d;
    out[1] = (rotated[1] + 0.5f) * d + rect[1];
}

// Returns whether the point lay beyond the radius and was pulled in. A radius of 0 turns pinning
// off and gives false. Pinning before the rotation is fine, because the rotation keeps lengths.
bool CompassWorldToClient(const CompassDial &dial, const float world[2], float radius, float out[2]) {
    float o[2], r[2];
    CompassWorldToOffset(dial.centre, world, o);
    const bool beyond = radius > 0 && CompassPinOffset(o, radius) > radius;
    CompassRotateOffset(dial.rotation, o, r);
    CompassOffsetToClient(dial.rect, r, out);
    return beyond;
}

// The largest size of the dial's shape that fits both limits. Were the shape 1.25, limits of 100
// by 100 would give 80 by 100, and 100 by 200 would give 100 by 125. The last branch is the exact
// fit.
void CompassMeasure(float maxW, float maxH, float size[2]) {
    if (maxH < maxW * COMPASS_DIAL_SHAPE) {
        size[0] = maxH / COMPASS_DIAL_SHAPE;
        size[1] = maxH;
    } else if (maxW < maxH / COMPASS_DIAL_SHAPE) {
        size[0] = maxW;
        size[1] = maxW * COMPASS_DIAL_SHAPE;
    } else {
        size[0] = maxW;
        size[1] = maxH;
    }
}

CCompass *CompassGet(FrameId frame) {
    if (!frame || !FrameIsValid(frame))
        return nullptr;
    // Stays 0, and so gives null, if the frame does not answer the message.
    uintptr_t word = 0;
    FrameSendMsg(frame, COMPASS_MSG_GET_OBJECT, nullptr, &word);
    return reinterpret_cast<CCompass *>(word);
}

void CompassTick(CCompass *c, float seconds) {
    if (c->dragStart) {
        // Cleared before the drag begins, so one request starts one drag even if beginning it
        // leads back here.
        c->dragStart = 0;
        FrameDragBegin(c->frame, 0, 0, DRAG_KIND_FLAG, nullptr, 0);
        FrameInvalidate(c->frame);
    }
    // Stands for face, target and markers as well: Paint makes all four before its own call to
    // this function, so they are used below without a test. The canvas is tested on its own.
    if (!c->minimap)
        return;
    float target[2];
    if (CentreTarget(target)) {
        c->centreTarget[0] = target[0];
        c->centreTarget[1] = target[1];
        // For an observer the centre glides to the target; the velocity is kept in the object so
        // the motion carries on from tick to tick. Otherwise the centre is the target itself.
        if (MissionCliIsObserver()) {
            SmoothDamp2 s{c->smoothTime, {c->centre[0], c->centre[1]}, {target[0], target[1]},
                          {c->velocity[0], c->velocity[1]}};
            MathSmoothDamp2(&s, seconds);
            c->centre[0] = s.current[0];
            c->centre[1] = s.current[1];
            c->velocity[0] = s.velocity[0];
            c->velocity[1] = s.velocity[1];
        } else {
            c->centre[0] = target[0];
            c->centre[1] = target[1];
        }
    }
    float view[3] = {};
    GmCamGetViewDir(view, 0);
    const float len2 = view[0] * view[0] + view[1] * view[1];
    // Looking almost straight up or down leaves next to no horizontal direction. The last rotation
    // is then kept, which avoids a spinning dial and a division by nearly 0.
    if (len2 > VIEW_DIR_MIN_SQ && std::isfinite(len2)) {
        float len = len2;
        MathSqrt(&len);
        c->rotation[0] = view[0] / len;
        c->rotation[1] = view[1] / len;
    }
    // (0, 1) leaves an offset unchanged in CompassRotateOffset, so the dial stands still.
    // c->rotation goes on following the camera, and the target part is given both.
    const float up[2] = {0, 1};
    const float *rotation = FixedDial() ? up : c->rotation;
    // Keeps the centre and rotation just used, so CompassWorldToClient can convert points between
    // ticks exactly as the parts were drawn.
    c->dial.centre[0] = c->centre[0];
    c->dial.centre[1] = c->centre[1];
    c->dial.rotation[0] = rotation[0];
    c->dial.rotation[1] = rotation[1];
    if (c->canvas)
        c->canvas->Update(c->centre, rotation);
    c->face->Update(rotation);
    c->minimap->Update(c->centre, rotation);
    c->target->Update(c->centre, rotation, c->rotation, seconds);
    c->markers->Update(c->centre, rotation);
}

// Cases that break also go to the frame's default handling; those that return 1 end here. The
// object may be null, so the queries answer for that case too.
int32_t CompassProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    CCompass *c = Get(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // The test for an existing object keeps a second create message from replacing it and
        // leaking the first.
        if (hdr->param && !c)
            Create(hdr->frameId, hdr->param);
        break;
    case FRAME_MSG_DESTROY:
        if (c) {
            *hdr->param = 0;
            // The slot is cleared first, so a message sent while the parts go down finds no object
            // instead of a half-destroyed one.
            Destroy(c);
        }
        break;
    case FRAME_MSG_PAINT:
        if (c && msg)
            Paint(c, *static_cast<const FrameMsgPaint *>(msg));
        break;
    case FRAME_MSG_CLIENT_HIT_TEST: {
        const auto *hit = static_cast<const FrameMsgHitTest *>(msg);
        if (!c || !hit || !hit->result)
            break;
        const float p[2] = {hit->x, hit->y};
        *hit->result = Finite(p[0], p[1]) && HitTest(c, p) ? 1 : 0;
        return 1;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const auto *m = static_cast<const FrameMsgMouse *>(msg);
        if (!c || !m || m->button != BUTTON_LEFT || !Finite(m->x, m->y))
            break;
        const float p[2] = {m->x, m->y};
        // A press on a button is kept from the canvas. The release below goes to both the flag
        // code and the canvas.
        const bool onButtons = c->aiControl && c->aiControl->ButtonAt(p) != COMPASS_FLAG_NONE;
        if (!onButtons && c->canvas)
            c->canvas->OnMouseDown(p);
        break;
    }
    case FRAME_MSG_MOUSE_OVER:
        // A value of 0 means the pointer has left.
        if (c && !FrameMsgValue(msg))
            CompassFlagOnMouseLeave(c);
        break;
    case FRAME_MSG_MOUSE_MOVE: {
        const auto *m = static_cast<const FrameMsgMouse *>(msg);
        if (!c || !m || !Finite(m->x, m->y))
            break;
        const float p[2] = {m->x, m->y};
        CompassFlagOnMouseMove(c, p);
        if (c->canvas)
            c->canvas->OnMouseMove(p);
        break;
    }
    case FRAME_MSG_MOUSE_UP: {
        const auto *m = static_cast<const FrameMsgMouse *>(msg);
        if (!c || !m || !Finite(m->x, m->y))
            break;
        const float p[2] = {m->x, m->y};
        CompassFlagOnMouseUp(c, p);
        if (c->canvas)
            c->canvas->OnMouseUp(p);
        break;
    }
    case FRAME_MSG_DRAG_END: {
        const auto *d = static_cast<const FrameMsgDrag *>(msg);
        if (!c || !d || d->kind != DRAG_KIND_FLAG)
            break;
        // Undoes what the drag put on screen: the cursor from OnDragMove and the hover and tooltip
        // from OnDragOver.
        FrameClearCursor(c->frame);
        SetHovered(c, 0);
        FrameClearTooltip(c->frame);
        // A drag that ended without being accepted also ends the flag mode.
        if (!d->accept)
            CompassFlagLeaveMode(c);
        break;
    }
    case FRAME_MSG_DRAG_MOVE:
        if (c && msg)
            OnDragMove(c, *static_cast<const FrameMsgDrag *>(msg));
        break;
    case FRAME_MSG_DROP: {
        const auto *d = static_cast<const FrameMsgDrag *>(msg);
        if (!c || !d || !Finite(d->x, d->y))
            break;
        const float p[2] = {d->x, d->y};
        CompassFlagOnDrop(c, p, d->flag != 0);
        break;
    }
    case FRAME_MSG_DROP_TARGET:
        if (c && !FrameMsgValue(msg))
            SetHovered(c, 0);
        break;
    case FRAME_MSG_DRAG_OVER:
        if (c && msg)
            OnDragOver(c, *static_cast<const FrameMsgDrag *>(msg));
        break;
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        if (m && m->size) {
            CompassMeasure(m->maxWidth, m->maxHeight, m->size);
            return 1;
        }
        break;
    }
    case FRAME_MSG_TIMER:
        if (c && msg)
            CompassFlagOnTimer(c, static_cast<const FrameMsgTimer *>(msg)->code);
        break;
    case FRAME_MSG_RENDER_BEGIN:
        if (c && msg)
            CompassTick(c, static_cast<const FrameMsgRenderBegin *>(msg)->seconds);
        break;
    case COMPASS_MSG_PLACE_AT_SCREEN: {
        const auto *d = static_cast<const FrameMsgDrag *>(msg);
        // The answer says whether a flag is being placed, not whether one was put down: it is 1
        // even if the point is then rejected as not finite.
        const bool active = c && c->flagMode != COMPASS_FLAG_NONE;
        if (out)
            *static_cast<uint32_t *>(out) = active;
        if (active && d && Finite(d->x, d->y))
            CompassPlaceFlagAtScreenPoint(c, d->x, d->y);
        return 1;
    }
    case COMPASS_MSG_PLACE_AT_POINT:
        if (c && msg && c->flagMode != COMPASS_FLAG_NONE) {
            // The message is a bare pair of floats, x and y.
            const auto *p = static_cast<const float *>(msg);
            if (Finite(p[0], p[1]))
                CompassPlaceFlagAtPoint(c, p[0], p[1]);
        }
        return 1;
    case COMPASS_MSG_IS_PLACING:
        if (out)
            *static_cast<uint32_t *>(out) = c && c->flagMode != COMPASS_FLAG_NONE;
        return 1;
    case COMPASS_MSG_PATH:
        if (c && c->canvas && msg) {
            const auto *path = static_cast<const CompassPath *>(msg);
            c->canvas->SetPath(path->count, path->points);
        }
        return 1;
    case COMPASS_MSG_FLAG_KEY:
        if (c)
            CompassFlagOnKey(c, uint32_t(FrameMsgValue(msg)));
        return 1;
    case COMPASS_MSG_CLEAR_FLAGS:
        if (c)
            CompassFlagClearAll(c);
        return 1;
    case COMPASS_MSG_GET_MODE:
        if (out)
            *static_cast<uint32_t *>(out) = c ? c->flagMode : COMPASS_FLAG_NONE;
        return 1;
    // Needs no compass object, so it is answered even when there is none.
    case COMPASS_MSG_IS_FLAG_PLACED:
        if (out)
            *static_cast<uint32_t *>(out) = CompassIsFlagPlaced(uint32_t(FrameMsgValue(msg)));
        return 1;
    case COMPASS_MSG_GET_OBJECT:
        if (out)
            *static_cast<uintptr_t *>(out) = reinterpret_cast<uintptr_t>(c);
        return 1;
    // These codes are looked up in arrays, which case labels cannot do. Handled or not, they go on
    // to the default handling.
    default:
        if (!c)
            break;
        if (hdr->msgId == UI_MSG_EXPLORED) {
            if (c->markers)
                c->markers->Refresh();
        } else if (hdr->msgId == UI_MSG_MARKER) {
            // The marker's id is the message pointer's own value; it must not be dereferenced.
            if (c->markers)
                c->markers->OnMarkerChanged(uint32_t(reinterpret_cast<uintptr_t>(msg)));
        } else if (std::find(std::begin(CANVAS_NOTES), std::end(CANVAS_NOTES), hdr->msgId) !=
                   std::end(CANVAS_NOTES)) {
            // Paint makes the markers before the canvas, so where there is a canvas the markers
            // passed here exist.
            if (c->canvas)
                c->canvas->OnNotify(hdr->msgId, msg, c->markers);
        } else if (std::find(std::begin(UI_MSG_REDRAW), std::end(UI_MSG_REDRAW), hdr->msgId) !=
                   std::end(UI_MSG_REDRAW)) {
            FrameInvalidate(c->frame);
        } else if (std::find(std::begin(UI_MSG_QUEST_SET), std::end(UI_MSG_QUEST_SET), hdr->msgId) !=
                       std::end(UI_MSG_QUEST_SET) ||
                   hdr->msgId == UI_MSG_QUEST_ACTIVE_CLEARED || hdr->msgId == UI_MSG_QUEST_REMOVED) {
            OnQuest(c, hdr->msgId, msg);
        }
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
