/*
 * Keeps the strokes, pings and flag icons of the compass and turns them into models on the dial.
 * Mouse calls, notifications and paths are stored in world units, so each Update can place them
 * again for the new centre and rotation. Update sets the dial first, then ages and places pings
 * and icons, sends the player's queued points, drops faded stroke points and gathers the rest into
 * flat arrays. BuildStrips turns those arrays into one triangle strip mesh shared by all strokes.
 * Paint just hands the finished models to the frame, so code that makes or closes a ping or icon
 * model must also invalidate the frame.
 */
#include "ui/game/compass/compassdraw.h"

#include <algorithm>
#include <cmath>

#include "agentview/avapi.h"
#include "agentview/avflag.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charclihero.h"
#include "char/cli/charclimarker.h"
#include "char/cli/charclirelay.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/sound/sndmain.h"
#include "ui/game/map/mapchunk.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t STRIP_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1);
static_assert(STRIP_FVF == COMPASS_STROKE_FVF);
constexpr uint32_t LAYER_STRIP = 4;
constexpr uint32_t LAYER_TOP = 8;
// Sizes given for a 256-unit dial are scaled by side / 256 where used: on a dial of 150 this half
// width becomes 1.125 units.
constexpr float STRIP_HALF_WIDTH = 1.92f;  // on a 256-unit dial
constexpr float PING_MARKER_SIZE = 19.2f;  // on a 256-unit dial
constexpr float FLAG_ICON_SIZE = 32.0f;    // on a 256-unit dial
constexpr float DIAL_UNITS = 256.0f;
constexpr uint32_t RIPPLE_SEGMENTS = 16;
constexpr uint32_t FLAG_ICON_ROW = 4;  // second row of the icon art: near a marker

struct StripVertex {
    float x, y, z;
    uint32_t argb;
    float u, v;
};
static_assert(sizeof(StripVertex) == 24);

// Laid over the raw data of COMPASS_NOTE_HERO_FLAG in OnNotify, so the order and size of the
// fields must stay those of the sender.
struct HeroFlagNotice {
    uint32_t agent;
    AgentPoint point;
};

struct AgentPingNotice {
    uint32_t unused;
    uint32_t agent;
};

// Replaces the alpha byte and keeps the colour: 0.5 gives floor(127.5) = 127, or 0x7F. The clamp
// comes first because a value above 1 would spill out of the byte.
uint32_t WithAlpha(uint32_t argb, float alpha) {
    const float a = alpha > 0 ? std::min(alpha, 1.0f) : 0.0f;  // NaN too
    return (argb & 0x00FFFFFF) | uint32_t(std::floor(a * 255.0f)) << 24;
}

// The caller gets the material and must close it; the texture handle opened here is closed before
// returning. Art that does not load yields null, and the models that need it are then simply not
// made.
HGrMaterial ArtMaterial(uint32_t fileId, uint32_t textureFlags, uint32_t texOp, uint32_t layerParam, uint32_t sort) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, textureFlags);
    if (!texture) {
        LogMsgA(1, "Compass art %u not loaded", fileId);
        return nullptr;
    }
    HGrMaterial material = GrMaterialCreate(1, &texture, &texOp, &layerParam, nullptr, nullptr, 0x3E0, sort);
    HandleClose(HandleToRec(texture));
    return material;
}

// Frame content draws a model in the frame's space by its tag.
void MakeFrameModel(HGrModel model) {
    GrModelSetCategory(model, FRAME_MODEL_CATEGORY);
    GrModelSetTag(model, FRAME_MODEL_TAG);
}

// A -0.5..0.5 quad over a texture rectangle.
HGrModel UnitQuad(HGrMaterial material, float u0, float v0, float u1, float v1) {
    if (!material)
        return nullptr;
    // v0 belongs to the upper corners because y runs up while the texture's v runs down. A side of
    // exactly 1 lets PlaceModel take the wanted size as its scale.
    const StripVertex vertices[4] = {{-0.5f, 0.5f, 0, 0xFFFFFFFF, u0, v0},
                                     {0.5f, 0.5f, 0, 0xFFFFFFFF, u1, v0},
                                     {-0.5f, -0.5f, 0, 0xFFFFFFFF, u0, v1},
                                     {0.5f, -0.5f, 0, 0xFFFFFFFF, u1, v1}};
    const uint16_t indices[6] = {0, 2, 3, 0, 3, 1};
    HGrGeoset geoset = GrGeosetCreate(4, STRIP_FVF, vertices, 6, indices, 0);
    if (!geoset)
        return nullptr;
    HandleRec *geometry = HandleToRec(geoset);
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    HandleClose(geometry);
    if (model)
        MakeFrameModel(model);
    return model;
}

// Builds the matrix on the shared world stack and pops it again, so the caller's transform is
// unchanged. The translation is issued before the scale, which leaves x and y in client units and
// lets the scale work on the model alone.
void PlaceModel(HGrModel model, float x, float y, float scale) {
    if (!model)
        return;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const float at[3] = {x, y, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, at);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, scale);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Takes the address so that the pointer is cleared too: null means no model everywhere in the
// canvas, and a second close does nothing.
void CloseModel(HGrModel *model) {
    if (*model)
        HandleClose(HandleToRec(*model));
    *model = nullptr;
}

// Where the strips of one update are written.
struct StripWriter {
    StripVertex *vb = nullptr;
    const StripVertex *vbTerm = nullptr;
    uint16_t *ib = nullptr;
    const uint16_t *ibTerm = nullptr;
    // Counts pairs over all strokes of the update, not per stroke, because the indices address the
    // one shared vertex buffer.
    uint32_t pairIndex = 0;
    CompassDialPoint prevTangent = {0, 0};
    // Set again for each stroke together with prevTangent, so that no triangles join the end of
    // one stroke to the start of the next.
    bool firstPair = true;
    float half = 0;
};

// One sample of a strip: the pair of vertices across the curve, joined to
// the stroke's previous pair by two triangles.
void CompassStripAddPair(StripWriter *w, CompassDialPoint at, CompassDialPoint tangent, uint32_t argb, float v) {
    const float len = std::sqrt(tangent.x * tangent.x + tangent.y * tangent.y);
    // Coinciding knots have no direction, so the last one is used again. At the start of a stroke
    // that is (0, 0), which puts both vertices on the same spot and draws nothing there.
    if (len > 1e-6f)
        tangent = {tangent.x / len, tangent.y / len};
    else
        tangent = w->prevTangent;
    // A turn of more than 90 degrees would swap the left and right vertices and cross the strip
    // over itself; reversing the tangent keeps each side on its side.
    if (!w->firstPair && tangent.x * w->prevTangent.x + tangent.y * w->prevTangent.y < 0)
        tangent = {-tangent.x, -tangent.y};
    w->prevTangent = tangent;
    const CompassDialPoint side = {-tangent.y * w->half, tangent.x * w->half};
    // Without room for two vertices the pair is skipped whole and pairIndex stays, so later
    // indices still match the vertices written.
    if (w->vb + 2 > w->vbTerm)
        return;
    *w->vb++ = {at.x + side.x, at.y + side.y, 0, argb, 0.0f, v};
    *w->vb++ = {at.x - side.x, at.y - side.y, 0, argb, 0.5f, v};
    if (!w->firstPair && w->ib + 6 <= w->ibTerm) {
        // For pairIndex 5 this is 8, giving the triangles 8, 10, 9 and 9, 10, 11. With 16-bit
        // indices the strips of one update must stay within 65536 vertices, which holds for up to
        // 8192 knots.
        const uint16_t i = uint16_t(2 * (w->pairIndex - 1));
        const uint16_t six[6] = {i, uint16_t(i + 2), uint16_t(i + 1), uint16_t(i + 1), uint16_t(i + 2),
                                 uint16_t(i + 3)};
        for (uint16_t index : six)
            *w->ib++ = index;
    }
    w->firstPair = false;
    ++w->pairIndex;
}

CompassDialPoint Sub(CompassDialPoint a, CompassDialPoint b) {
    return {a.x - b.x, a.y - b.y};
}

}  // namespace

void CompassSplineSegment(const CompassDialPoint &p0, const CompassDialPoint &p1, const CompassDialPoint &p2,
                          const CompassDialPoint &p3, CompassDialPoint out[4]) {
    out[0] = {(-p0.x + 3 * p1.x - 3 * p2.x + p3.x) * 0.5f, (-p0.y + 3 * p1.y - 3 * p2.y + p3.y) * 0.5f};
    out[1] = {(2 * p0.x - 5 * p1.x + 4 * p2.x - p3.x) * 0.5f, (2 * p0.y - 5 * p1.y + 4 * p2.y - p3.y) * 0.5f};
    out[2] = {(p2.x - p0.x) * 0.5f, (p2.y - p0.y) * 0.5f};
    out[3] = p1;
}

// The spline can swing outside the disc between two knots that lie inside it. A point 10 to the
// right of the centre with radius 4 is scaled by 0.4 and lands 4 to the right; the early return
// also keeps the centre itself from dividing by zero.
CompassDialPoint CompassClampToDisc(CompassDialPoint point, CompassDialPoint centre, float radius) {
    const CompassDialPoint d = Sub(point, centre);
    const float sq = d.x * d.x + d.y * d.y;
    if (sq <= radius * radius)
        return point;
    const float k = radius / std::sqrt(sq);
    return {centre.x + d.x * k, centre.y + d.y * k};
}

CCompassCanvas::CCompassCanvas() = default;

CCompassCanvas::~CCompassCanvas() = default;

// The result must go back through Destroy, since the destructor releases nothing. Art or device
// failures leave null models, which the other methods test for, so a canvas is still returned.
CCompassCanvas *CCompassCanvas::Create(FrameId frame, const float rect[4], HFrameImageList icons) {
    auto *canvas = new CCompassCanvas;
    canvas->frame = frame;
    canvas->SetRect(rect);
    // Fills the ring with all ids from COMPASS_STROKE_IDS - 1 down to 0; OnMouseDown takes from
    // its head and DeleteStroke returns to its tail.
    for (uint32_t i = 0; i < COMPASS_STROKE_IDS; ++i)
        canvas->freeIds[i] = COMPASS_STROKE_IDS - 1 - i;
    canvas->freeCount = COMPASS_STROKE_IDS;
    canvas->iconList = icons;  // the compass's, which outlives the canvas
    canvas->lastPointMs = canvas->lastUpdateMs = TimeGetMs();
    canvas->stripSet = GrDynasetCreate(STRIP_FVF, 0);
    canvas->stripMaterial = ArtMaterial(COMPASS_ART_STROKE, 0x10, 4, 482, 4);
    if (canvas->stripSet && canvas->stripMaterial) {
        // The model takes its bound from the set when made: the whole dial.
        const float a = std::max(canvas->DialSize(), DIAL_UNITS);
        const float lo[3] = {0, 0, 0}, hi[3] = {a, a, 0};
        GrDynasetLockVertices(canvas->stripSet, 0);
        GrDynasetUnlockVertices(canvas->stripSet, lo, hi);
        HandleRec *geometry = HandleToRec(canvas->stripSet);
        canvas->stripModel = GrModelCreate(1, &geometry, &canvas->stripMaterial, nullptr, nullptr);
        if (canvas->stripModel) {
            MakeFrameModel(canvas->stripModel);
            PlaceModel(canvas->stripModel, 0, rect[1], 1.0f);  // a new model has no transform
        }
    }
    canvas->pingMaterial = ArtMaterial(COMPASS_ART_PING, 0x20, 4, 410, 0);
    canvas->rippleMaterial = ArtMaterial(COMPASS_ART_RIPPLE, 0x10, 4, 2458, 0);
    for (uint32_t i = 0; i < AI_COMMAND_FLAGS; ++i)
        canvas->icons[i] = {nullptr, INFINITY, INFINITY, 0};
    AgentPoint party;
    CharCliMapIndicatorGet(&party);
    const CCompassMarkers *none = nullptr;
    // Replays the flags that already stand, as if each had just been moved, so that a newly made
    // canvas shows them. Slot 0 is the party's. The marker list is passed as null here.
    canvas->OnFlagMoved(0, party, none);
    uint32_t cursor = 0;
    while (const CharCliHeroActive *hero = CharCliHeroEnum(&cursor))
        canvas->OnFlagMoved(hero->agent, hero->movePoint, none);
    return canvas;
}

void CCompassCanvas::Destroy(CCompassCanvas *canvas) {
    if (!canvas)
        return;
    while (CCompassStroke *stroke = canvas->strokes.Head()) {
        canvas->strokes.Remove(stroke);
        delete stroke;
    }
    // The next pointer is read before the stroke is deleted. Recycled strokes are no longer in the
    // hash list, so both lists have to be emptied.
    while (CCompassStroke *stroke = canvas->freeStrokes) {
        canvas->freeStrokes = stroke->nextFree;
        delete stroke;
    }
    for (uint32_t i = 0; i < canvas->pings.Count(); ++i) {
        CompassPing &ping = canvas->pings[i];
        CloseModel(&ping.markerModel);
        CloseModel(&ping.rippleModel);
        if (ping.sound)
            HandleClose(HandleToRec(ping.sound));
    }
    for (CompassFlagIcon &icon : canvas->icons)
        CloseModel(&icon.model);
    CloseModel(&canvas->stripModel);
    if (canvas->stripSet)
        HandleClose(HandleToRec(canvas->stripSet));
    for (HGrMaterial material : {canvas->stripMaterial, canvas->pingMaterial, canvas->rippleMaterial})
        if (material)
            GrMaterialClose(material);
    delete canvas;
}

// Strip vertices are measured from the dial's lower edge, so a moved dial needs just a new model
// transform. Create calls this before the strip model exists, when it merely stores the rectangle.
void CCompassCanvas::SetRect(const float r[4]) {
    std::copy(r, r + 4, dial.rect);
    if (stripModel)
        PlaceModel(stripModel, 0, dial.rect[1], 1.0f);
}

float CCompassCanvas::DialSize() const {
    return CompassDialSide(dial.rect);
}

// The y result counts from the dial's lower edge, not from the client's. Strips use it as it is
// because their model carries rect[1]; pings and icons add rect[1] back when they are placed.
bool CCompassCanvas::WorldToDial(const float world[2], float radius, float out[2]) const {
    const bool beyond = CompassWorldToClient(dial, world, radius, out);
    out[1] -= dial.rect[1];
    return beyond;
}

// The inverse of CompassWorldToClient without pinning: back to an offset from the middle, then
// turned by the opposite rotation. With rotation (1, 0) an offset (u, v) becomes (v, -u). A dial
// without size answers with its centre instead of dividing by zero.
void CCompassCanvas::DialToWorld(const float point[2], float world[2]) const {
    const float a = DialSize();
    const float u = a > 0 ? (point[0] - dial.rect[0]) / a - 0.5f : 0;
    const float v = a > 0 ? (point[1] - dial.rect[1]) / a - 0.5f : 0;
    const float *r = dial.rotation;
    world[0] = dial.centre[0] + (u * r[1] + v * r[0]) * COMPASS_DIAL_WORLD;
    world[1] = dial.centre[1] + (v * r[1] - u * r[0]) * COMPASS_DIAL_WORLD;
}

// Compares squares and excludes the rim itself. On the dial (0, 15, 150, 165), the point (75, 150)
// has v = 0.4, and 0.16 is inside 0.165; at y 152 the square is about 0.171 and the point misses.
bool CCompassCanvas::HitTest(const float point[2]) const {
    const float a = DialSize();
    if (!(a > 0))
        return false;
    const float u = (point[0] - dial.rect[0]) / a - 0.5f, v = (point[1] - dial.rect[1]) / a - 0.5f;
    return u * u + v * v < COMPASS_DIAL_RIM_SQ;
}

CCompassStroke *CCompassCanvas::FindStroke(uint32_t sender, uint32_t strokeId) const {
    return HashFindKey8(strokes, sender, strokeId);
}

uint32_t CCompassCanvas::StrokeCount() const {
    uint32_t n = 0;
    for (CCompassStroke *s = strokes.Head(); s; s = strokes.Next(s))
        ++n;
    return n;
}

// Does not look for an equal key, so the caller must first find and delete or reuse such a stroke.
// Recycled strokes still hold their old points and are cleared here.
CCompassStroke *CCompassCanvas::NewStroke(uint32_t sender, uint32_t strokeId, uint32_t colour) {
    CCompassStroke *stroke = freeStrokes;
    if (stroke) {
        freeStrokes = stroke->nextFree;
        stroke->nextFree = nullptr;
        stroke->points.Clear();
    } else {
        stroke = new CCompassStroke;
    }
    // The key is the sender in the low and the stroke id in the high 32 bits, so two senders may
    // use the same id. It is set before Add because FindStroke searches by it.
    stroke->m_value = uint64_t(sender) | uint64_t(strokeId) << 32;
    stroke->colour = colour;
    strokes.Add(stroke);
    return stroke;
}

void CCompassCanvas::DeleteStroke(CCompassStroke *stroke) {
    // Only the player's strokes draw ids from the ring. The count test stops ids handed out beyond
    // the ring from overwriting waiting ones: with head 3 and count 2 the id goes into slot 5
    // modulo the ring size. A full ring drops it.
    if (stroke->Sender() == COMPASS_SENDER_LOCAL && freeCount < COMPASS_STROKE_IDS) {
        freeIds[(freeHead + freeCount) % COMPASS_STROKE_IDS] = stroke->StrokeId();
        ++freeCount;
    }
    strokes.Remove(stroke);
    stroke->nextFree = freeStrokes;
    freeStrokes = stroke;
}

// Points travel as whole wire units, rounded to the nearest, two integers each; OnRemoteStroke
// multiplies them back.
void CCompassCanvas::AddPending(const float world[2]) {
    pending.Add(int32_t(std::lround(world[0] / COMPASS_WIRE_UNIT)));
    pending.Add(int32_t(std::lround(world[1] / COMPASS_WIRE_UNIT)));
}

void CCompassCanvas::OnMouseDown(const float point[2]) {
    // SendPending labels the whole queue with ownStrokeId, so a new stroke may not begin until the
    // last one's points have gone out.
    if (pending.Count())
        return;
    uint32_t id;
    if (freeCount) {
        id = freeIds[freeHead];
        freeHead = (freeHead + 1) % COMPASS_STROKE_IDS;
        --freeCount;
    } else {
        id = nextId++;
    }
    if (CCompassStroke *old = FindStroke(COMPASS_SENDER_LOCAL, id))
        DeleteStroke(old);  // an id reused while its old stroke still fades
    ownStrokeId = id;
    CCompassStroke *stroke = NewStroke(COMPASS_SENDER_LOCAL, id, COMPASS_COLOUR_STROKE);
    float world[2];
    DialToWorld(point, world);
    const CompassStrokePoint p = {0, 0, world[0], world[1]};
    stroke->points.Add(p);
    // The same point twice: the first stays as the start and the second follows the mouse until
    // the first timed knot is added.
    stroke->points.Add(p);
    lastPointMs = TimeGetMs();
    drawing = 1;
}

void CCompassCanvas::OnMouseMove(const float point[2]) {
    CCompassStroke *stroke = drawing ? FindStroke(COMPASS_SENDER_LOCAL, ownStrokeId) : nullptr;
    if (!stroke || !stroke->points.Count())
        return;
    float world[2];
    DialToWorld(point, world);
    const uint32_t now = TimeGetMs();
    // The signed difference stays right when the millisecond clock wraps. Between two timed knots
    // the last point is just dragged along on screen and nothing is queued.
    if (int32_t(now - lastPointMs) > int32_t(COMPASS_POINT_MS)) {
        lastPointMs = now;
        // An empty queue and two points mean that the start has not been queued yet. It is held
        // back until here, so a press at A followed by a knot at B queues A and B, while a mere
        // click queues one point.
        if (!pending.Count() && stroke->points.Count() == 2) {
            const float start[2] = {stroke->points[0].x, stroke->points[0].y};
            AddPending(start);
        }
        stroke->points.Add({0, 0, world[0], world[1]});
        AddPending(world);
    } else {
        CompassStrokePoint &last = stroke->points[stroke->points.Count() - 1];
        last.x = world[0];
        last.y = world[1];
    }
}

void CCompassCanvas::OnMouseUp(const float point[2]) {
    if (!drawing)
        return;
    // Cleared before the stroke is looked up, so that Update may delete the stroke once its points
    // have faded.
    drawing = 0;
    CCompassStroke *stroke = FindStroke(COMPASS_SENDER_LOCAL, ownStrokeId);
    if (!stroke || !stroke->points.Count())
        return;
    float world[2];
    DialToWorld(point, world);
    CompassStrokePoint &last = stroke->points[stroke->points.Count() - 1];
    last.x = world[0];
    last.y = world[1];
    AddPending(world);
    // Two points at most and one queued pair mean a click: the stroke gives way to a ping. The
    // pair stays queued, and a receiver that does not know the stroke takes its single point as a
    // ping too.
    if (stroke->points.Count() <= 2 && pending.Count() == 2) {
        AddPointPing(world[0], world[1], COMPASS_COLOUR_CLICK);
        DeleteStroke(stroke);
    }
}

void CCompassCanvas::OnRemoteStroke(uint32_t sender, uint32_t strokeId, uint32_t count, const int32_t *pairs) {
    if (!count)
        return;
    if (!pairs || count > CHAR_COMPASS_KNOTS) {
        LogMsgA(1, "Compass stroke %u of %u dropped: %u points", strokeId, sender, count);
        return;
    }
    // Those senders name the own and the path strokes.
    if (sender == COMPASS_SENDER_LOCAL || sender == COMPASS_SENDER_PATH) {
        LogMsgA(1, "Compass stroke %u dropped: sender %u", strokeId, sender);
        return;
    }
    CCompassStroke *stroke = FindStroke(sender, strokeId);
    // A lone point for an unknown stroke is a click. For a known stroke it is one more knot and is
    // appended below.
    if (!stroke && count == 1) {
        AddPointPing(float(pairs[0]) * COMPASS_WIRE_UNIT, float(pairs[1]) * COMPASS_WIRE_UNIT, COMPASS_COLOUR_CLICK);
        return;
    }
    if (!stroke)
        stroke = NewStroke(sender, strokeId, COMPASS_COLOUR_STROKE);
    const uint32_t now = TimeGetMs();
    for (uint32_t k = 0; k < count; ++k) {
        // The points of a batch arrive together but fall due one after another, the first after
        // COMPASS_POINT_MS, so Update can show them at drawing pace.
        const CompassStrokePoint p = {now + COMPASS_POINT_MS * (k + 1), 0, float(pairs[2 * k]) * COMPASS_WIRE_UNIT,
                                      float(pairs[2 * k + 1]) * COMPASS_WIRE_UNIT};
        stroke->points.Add(p);
    }
}

// There is one path at a time: a new one replaces the old, and a count of 0 or null points just
// removes it. Its points are due at once and then fade like those of a stroke.
void CCompassCanvas::SetPath(uint32_t count, const float *points) {
    if (CCompassStroke *old = FindStroke(COMPASS_SENDER_PATH, COMPASS_SENDER_PATH))
        DeleteStroke(old);
    if (!count || !points)
        return;
    CCompassStroke *stroke = NewStroke(COMPASS_SENDER_PATH, COMPASS_SENDER_PATH, COMPASS_COLOUR_PATH);
    const uint32_t now = TimeGetMs();
    for (uint32_t k = 0; k < count; ++k)
        stroke->points.Add({now, 0, points[2 * k], points[2 * k + 1]});
}

void CCompassCanvas::AddPing(float x, float y, uint32_t colour, uint32_t agent) {
    // At the limit a new ping is dropped, without a sound, rather than pushing out an older one.
    if (pings.Count() >= COMPASS_PINGS)
        return;
    CompassPing ping = {};
    ping.agent = agent;
    ping.followsAgent = agent ? 1 : 0;
    ping.colour = colour;
    ping.x = x;
    ping.y = y;
    ping.markerModel = UnitQuad(pingMaterial, 0, 0, 1, 1);
    if (rippleMaterial) {
        const float a = DialSize();
        // The disc covers the whole dial and never moves; UpdatePings slides and scales its
        // texture instead, so a ring near the edge is cut off at the rim.
        const MathVec3 at = {dial.rect[0] + 0.5f * a, 0.5f * a, 0};
        ping.rippleModel = GrBuildDiscModel(at, COMPASS_DIAL_RIM * a, RIPPLE_SEGMENTS, 1, rippleMaterial);
        if (ping.rippleModel) {
            MakeFrameModel(ping.rippleModel);
            PlaceModel(ping.rippleModel, 0, dial.rect[1], 1.0f);
        }
    }
    if (frame && FrameIsVisible(frame)) {
        char16_t path[3];
        BuildArchiveFilePath(COMPASS_SOUND_PING, path);
        ping.sound = SndPlay(path, 0);
    }
    pings.Add(ping);
    if (frame)
        FrameInvalidate(frame);
}

void CCompassCanvas::AddPointPing(float x, float y, uint32_t colour) {
    AddPing(x, y, colour, 0);
}

// The position read here is a start value, since UpdatePings reads it again on each pass for as
// long as the agent exists.
void CCompassCanvas::AddAgentPing(uint32_t agent) {
    if (!agent || !AvAgentExists(agent))
        return;
    float at[3];
    AvGetPosition(at, agent);
    AddPing(at[0], at[1], COMPASS_COLOUR_CLICK, agent);
}

// False means that the code belongs to someone else. The canvas's own codes return true even when
// their data is missing or refused, so they count as handled.
bool CCompassCanvas::OnNotify(uint32_t code, const void *data, const CCompassMarkers *markers) {
    switch (code) {
    case COMPASS_NOTE_STROKE:
    case COMPASS_NOTE_PING:
    case COMPASS_NOTE_HERO_FLAG:
    case COMPASS_NOTE_PARTY_FLAG:
    case COMPASS_NOTE_AGENT_PING:
        break;
    default:
        return false;
    }
    if (!data) {
        LogMsgA(1, "Compass notification 0x%x without data", code);
        return true;
    }
    switch (code) {
    case COMPASS_NOTE_STROKE: {
        const auto *n = static_cast<const UiMinimapDrawing *>(data);
        // Clamped before narrowing: a count of 0x100000001 would otherwise turn into 1 and slip
        // under the limit in OnRemoteStroke.
        OnRemoteStroke(uint32_t(n->value), uint32_t(n->value2), uint32_t(std::min<uintptr_t>(n->knots, 0xFFFFFFFF)),
                       n->pairs);
        break;
    }
    case COMPASS_NOTE_PING: {
        const auto *n = static_cast<const UiRecord9D *>(data);
        AddPointPing(float(n->x) * COMPASS_WIRE_UNIT, float(n->y) * COMPASS_WIRE_UNIT, uint32_t(n->value));
        break;
    }
    case COMPASS_NOTE_HERO_FLAG: {
        const auto *n = static_cast<const HeroFlagNotice *>(data);
        // Agent 0 stands for the party in OnFlagMoved, so without this test a bad hero notice
        // would move the party's flag.
        if (!n->agent) {
            LogMsgA(1, "Compass hero flag without a hero");
            break;
        }
        OnFlagMoved(n->agent, n->point, markers);
        break;
    }
    case COMPASS_NOTE_PARTY_FLAG:
        OnFlagMoved(0, *static_cast<const AgentPoint *>(data), markers);
        break;
    case COMPASS_NOTE_AGENT_PING:
        AddAgentPing(static_cast<const AgentPingNotice *>(data)->agent);
        break;
    }
    return true;
}

// Slot 0 is the party and the heroes follow in list order, the third hero getting slot 3. Heroes
// that are not listed or lie beyond the icon array are ignored.
void CCompassCanvas::OnFlagMoved(uint32_t heroAgent, const AgentPoint &point, const CCompassMarkers *markers) {
    uint32_t slot = 0;
    if (heroAgent) {
        slot = 1;
        uint32_t cursor = 0;
        const CharCliHeroActive *hero;
        while ((hero = CharCliHeroEnum(&cursor)) && hero->agent != heroAgent)
            ++slot;
        if (!hero) {
            LogMsgA(1, "Compass flag of agent %u ignored: not a listed hero", heroAgent);
            return;
        }
        if (slot >= AI_COMMAND_FLAGS)
            return;
    }
    CompassFlagIcon &icon = icons[slot];
    // Only a point with both coordinates finite can stand on the map and
    // the dial; any other is taken as the flag being lifted.
    if (std::isfinite(point.x) && std::isfinite(point.y)) {
        const float world[2] = {point.x, point.y};
        // Slots 0 to 3 have images of their own and later ones share image 1. Slot 5 near a marker
        // thus gets 1 + 4 = 5, slot 2 away from one gets 2.
        const uint32_t image = (slot < 4 ? slot : 1) + (CompassFlagMarkerNear(markers, world) ? FLAG_ICON_ROW : 0);
        // A flag moved without a change of image keeps its model; only its position is updated.
        if (icon.model && icon.image != image)
            CloseModel(&icon.model);
        if (!icon.model && iconList) {
            FrameTexPoint dims, pos;
            HGrMaterial material = FrameImageListGetMaterial(iconList, image, &dims, &pos);
            icon.model = UnitQuad(material, pos.u, pos.v, pos.u + dims.u, pos.v + dims.v);
            if (material)
                GrMaterialClose(material);
        }
        icon.image = image;
        char16_t path[3];
        BuildArchiveFilePath(COMPASS_SOUND_FLAG, path);
        UiPlaySound(path, 0);
        icon.x = point.x;
        icon.y = point.y;
        AvFlagPlace(slot, {point.x, point.y, point.plane});
    } else {
        // A lifted flag loses its model as well as its point, so an icon that has a model also has
        // finite coordinates for PlaceFlagIcons.
        AvFlagRemove(slot);
        CloseModel(&icon.model);
        icon.x = icon.y = INFINITY;
    }
    if (frame)
        FrameInvalidate(frame);
}

void CCompassCanvas::SendPending() {
    const uint32_t pairs = pending.Count() / 2;
    // The queue holds two integers per point, hence 2 * at. One point more than CHAR_COMPASS_KNOTS
    // makes two sends, a full one and one with a single point.
    for (uint32_t at = 0; at < pairs; at += CHAR_COMPASS_KNOTS) {
        const uint32_t n = std::min(pairs - at, CHAR_COMPASS_KNOTS);
        CharCliCompassSend50(ownStrokeId, n, pending.Ptr() + 2 * at);
    }
    pending.Clear();
}

void CCompassCanvas::UpdatePings(float dt) {
    const float a = DialSize();
    bool changed = false;
    // The index advances only for a ping that stays, because deleting moves the next one into the
    // same place.
    for (uint32_t i = 0; i < pings.Count();) {
        CompassPing &ping = pings[i];
        ping.age += dt;
        if (ping.age > COMPASS_PING_SECONDS || (ping.followsAgent && !AvAgentExists(ping.agent))) {
            CloseModel(&ping.markerModel);
            CloseModel(&ping.rippleModel);
            if (ping.sound)
                HandleClose(HandleToRec(ping.sound));
            pings.Delete(i);
            changed = true;
            continue;
        }
        if (ping.followsAgent) {
            float at[3];
            AvGetPosition(at, ping.agent);
            ping.x = at[0];
            ping.y = at[1];
        }
        // The pulse restarts each second: f runs from 0 to 1 and fade falls from 1 to 0. At age
        // 1.5 f is 0.5 and fade 0.75.
        const float f = std::fmod(ping.age, 1.0f);
        const float k = ping.followsAgent ? 2.0f : 1.0f;
        const float fade = 1.0f - f * f;
        const float alpha = float(ping.colour >> 24) / 255.0f;
        const float world[2] = {ping.x, ping.y};
        float at[2];
        if (ping.rippleModel) {
            WorldToDial(world, 0, at);
            const float offset[2] = {at[0] / a - 0.5f, at[1] / a - 0.5f};
            const uint32_t colour = WithAlpha(ping.colour, alpha * fade);
            GrModelSetColor(ping.rippleModel, &colour);
            // The ring grows to full size in the first second and to 0.4 of it in later ones, so
            // age 1.5 gives 0.2. The lower bound keeps the division below from meeting zero.
            const float size = std::max(ping.age >= 1.0f ? 0.4f * f : f, 0.001f);
            // The disc's texture square spans the drawing circle; centre it
            // on the ping and grow the ring from there.
            GrTransformPush(GR_TRANSFORM_TEXTURE);
            GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
            const float back[3] = {0.5f, 0.5f, 0};
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, back);
            // A larger texture scale makes a smaller picture, so the factor 2 halves the ring of a
            // ping that follows an agent.
            const float s = k / size;
            const float scale[3] = {s, s, 1};
            GrTransformScale(GR_TRANSFORM_TEXTURE, scale);
            // Converts dial offsets to texture units: the rim at 0.40625 becomes 0.5. The y shift
            // has the opposite sign because v runs down.
            const float r = 0.5f / COMPASS_DIAL_RIM;
            const float shift[3] = {-offset[0] * r - 0.5f, offset[1] * r - 0.5f, 0};
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, shift);
            GrModelSetTextureTransform(ping.rippleModel, 0);
            GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
        }
        if (ping.markerModel) {
            // Unlike the ripple, the marker is pinned to the stroke radius, so a distant ping
            // still shows its direction.
            WorldToDial(world, COMPASS_STROKE_RADIUS, at);
            // The marker stays steady for two seconds and then pulses with the ring.
            const float markerAlpha = ping.age >= 2.0f ? alpha * fade : alpha;
            const uint32_t colour = WithAlpha(ping.colour, markerAlpha);
            GrModelSetColor(ping.markerModel, &colour);
            PlaceModel(ping.markerModel, at[0], dial.rect[1] + at[1], PING_MARKER_SIZE * a / DIAL_UNITS);
        }
        ++i;
    }
    // Moving or recolouring reaches the models directly; only a removed model requires a new
    // Paint.
    if (changed && frame)
        FrameInvalidate(frame);
}

// Runs on each update because the dial moves and turns under flags that stand still. Flags out of
// range are held on the rim.
void CCompassCanvas::PlaceFlagIcons() {
    const float a = DialSize();
    for (CompassFlagIcon &icon : icons) {
        if (!icon.model)
            continue;
        const float world[2] = {icon.x, icon.y};
        float at[2];
        WorldToDial(world, COMPASS_DIAL_RIM, at);
        PlaceModel(icon.model, at[0], dial.rect[1] + at[1], a / DIAL_UNITS * FLAG_ICON_SIZE);
    }
}

void CCompassCanvas::Update(const float newCentre[2], const float newRotation[2]) {
    dial.centre[0] = newCentre[0];
    dial.centre[1] = newCentre[1];
    dial.rotation[0] = newRotation[0];
    dial.rotation[1] = newRotation[1];
    const uint32_t now = TimeGetMs();
    // A clock that stands still or steps back counts as 0, so ages never shrink and the unsigned
    // difference cannot become huge.
    const uint32_t elapsed = int32_t(now - lastUpdateMs) > 0 ? now - lastUpdateMs : 0;
    lastUpdateMs = now;
    const float dt = float(elapsed) / 1000.0f;
    UpdatePings(dt);
    PlaceFlagIcons();
    // Queued points go out in groups on this timer, not per mouse move. It also runs while the
    // queue is empty.
    if (elapsed < sendCountdown) {
        sendCountdown -= elapsed;
    } else {
        sendCountdown = COMPASS_SEND_MS - std::min(sendCountdown, COMPASS_SEND_MS);
        if (!sendCountdown)
            sendCountdown = COMPASS_SEND_MS;
        if (pending.Count())
            SendPending();
    }

    // The knots of all strokes lie end to end, with one intensity per knot, and knotCounts and
    // colours have one entry per stroke. BuildStrips relies on these lengths agreeing.
    m_points.Clear();
    m_intensities.Clear();
    colours.Clear();
    knotCounts.Clear();
    for (CCompassStroke *stroke = strokes.Head(); stroke;) {
        // Fetched first, since DeleteStroke takes the stroke out of the list.
        CCompassStroke *next = strokes.Next(stroke);
        TArray<CompassStrokePoint> &points = stroke->points;
        for (uint32_t i = 0; i < points.Count(); ++i)
            points[i].age += dt;
        uint32_t gone = 0;
        // Points are appended as time passes, so the oldest stand in front and the search can stop
        // at the first one still young enough.
        while (gone < points.Count() && points[gone].age > COMPASS_STROKE_SECONDS)
            ++gone;
        if (gone)
            points.Delete(0, gone);
        if (!points.Count()) {
            // The stroke under the pressed mouse is kept even when empty, which also keeps its id
            // out of the ring until the button is released.
            if (!(stroke->Sender() == COMPASS_SENDER_LOCAL && drawing && stroke->StrokeId() == ownStrokeId))
                DeleteStroke(stroke);
            stroke = next;
            continue;
        }
        const uint32_t first = m_points.Count();
        for (uint32_t i = 0; i < points.Count(); ++i) {
            const CompassStrokePoint &p = points[i];
            const float world[2] = {p.x, p.y};
            float at[2];
            WorldToDial(world, COMPASS_STROKE_RADIUS, at);
            m_points.Add({at[0], at[1]});
            float intensity;
            // A foreign point not yet due rises from 0 to 1 during its last COMPASS_POINT_MS;
            // earlier the value is negative and is cut to 0 below. Other points fade with the
            // square of their age, which leaves 0.75 at half their life.
            if (stroke->Sender() != COMPASS_SENDER_LOCAL && int32_t(p.due - now) > 0)
                intensity = 1.0f - float(p.due - now) / float(COMPASS_POINT_MS);
            else
                intensity = 1.0f - (p.age / COMPASS_STROKE_SECONDS) * (p.age / COMPASS_STROKE_SECONDS);
            m_intensities.Add(std::max(intensity, 0.0f));
        }
        const uint32_t knots = m_points.Count() - first;
        // One knot makes no strip, and a stroke that would pass the total limit is taken back
        // whole. The loop goes on, so a shorter one after it may still fit.
        if (knots < 2 || m_points.Count() > COMPASS_STRIP_POINTS) {
            m_points.SetCount(first);
            m_intensities.SetCount(first);
        } else {
            colours.Add(stroke->colour);
            knotCounts.Add(knots);
        }
        stroke = next;
    }
    // Called without strokes too, so that the last faded one disappears from the mesh.
    BuildStrips();
}

void CCompassCanvas::BuildStrips() {
    const uint32_t P = m_points.Count(), S = knotCounts.Count();
    // A stroke of n knots has 3 extra samples in each of its n - 1 gaps. Strokes of 3 and 2 knots
    // give P = 5, S = 2 and 5 + 9 = 14 samples, so 28 vertices and 24 x 3 = 72 indices.
    const uint32_t samples = P ? P + 3 * (P - S) : 0;
    vertexCount = 2 * samples;
    indexCount = P ? 24 * (P - S) : 0;
    if (!stripSet)
        return;
    auto *vb = static_cast<StripVertex *>(GrDynasetLockVertices(stripSet, vertexCount));
    uint16_t *ib = GrDynasetLockIndices(stripSet, indexCount);
    // A null pointer counts as failure only where elements were asked for. Both buffers are
    // unlocked on this way out as well, with an empty bound.
    if ((vertexCount && !vb) || (indexCount && !ib)) {
        const float zero[3] = {};
        GrDynasetUnlockVertices(stripSet, zero, zero);
        GrDynasetUnlockIndices(stripSet);
        return;
    }
    const float a = DialSize();
    StripWriter strip;
    strip.vb = vb;
    strip.vbTerm = vb + vertexCount;
    strip.ib = ib;
    strip.ibTerm = ib + indexCount;
    strip.half = STRIP_HALF_WIDTH * a / DIAL_UNITS;
    const CompassDialPoint disc = {0.5f * a, 0.5f * a};
    const float discRadius = COMPASS_STROKE_RADIUS * a;
    uint32_t base = 0;
    for (uint32_t s = 0; s < S; ++s) {
        const uint32_t n = knotCounts[s];
        const CompassDialPoint *knot = m_points.Ptr() + base;
        const float *intensity = m_intensities.Ptr() + base;
        strip.firstPair = true;
        strip.prevTangent = {0, 0};
        for (uint32_t k = 0; k < n; ++k) {
            // At the ends the missing neighbours are replaced by the nearest knot. With two knots
            // the first segment uses A, A, B, B, and the last knot keeps the direction in which it
            // was reached.
            const CompassDialPoint p0 = knot[k ? k - 1 : k];
            const CompassDialPoint p1 = knot[k];
            const CompassDialPoint p2 = knot[k + 1 < n ? k + 1 : k];
            const CompassDialPoint p3 = k + 2 < n ? knot[k + 2] : p2;
            CompassDialPoint c[4];
            CompassSplineSegment(p0, p1, p2, p3, c);
            const uint32_t argb = WithAlpha(colours[s], intensity[k]);
            // The first knot takes texture row 0, the last row 0.5 and all samples between them
            // row 0.25, so the middle keeps one look however long the stroke is.
            const float v = k == 0 ? 0.0f : (k + 1 == n ? 0.5f : 0.25f);
            CompassStripAddPair(&strip, p1, c[2], argb, v);
            if (k + 1 == n)
                break;
            // t = 0 is the knot just written and t = 1 is the next knot, written by the next pass,
            // so only the quarters between them are added.
            for (float t : {0.25f, 0.5f, 0.75f}) {
                const CompassDialPoint at = {((c[0].x * t + c[1].x) * t + c[2].x) * t + c[3].x,
                                             ((c[0].y * t + c[1].y) * t + c[2].y) * t + c[3].y};
                const CompassDialPoint tangent = {(3 * c[0].x * t + 2 * c[1].x) * t + c[2].x,
                                                  (3 * c[0].y * t + 2 * c[1].y) * t + c[2].y};
                // In-between samples carry the alpha of the knot before them; the blend to the
                // next knot's alpha happens in the last quarter.
                CompassStripAddPair(&strip, CompassClampToDisc(at, disc, discRadius), tangent, argb, 0.25f);
            }
        }
        base += n;
    }
    // The bound covers the whole dial as in Create instead of being measured from the vertices,
    // and shrinks to nothing when there are no strokes.
    const float edge = P ? std::max(a, DIAL_UNITS) : 0.0f;
    // Flat in the frame's plane: a depth would put it past the far plane.
    const float lo[3] = {0, 0, 0}, hi[3] = {edge, edge, 0};
    GrDynasetUnlockVertices(stripSet, lo, hi);
    GrDynasetUnlockIndices(stripSet);
}

// Positions come from the last Update; nothing is computed here. Strips go on layer 4, pings and
// flags on layer 8.
void CCompassCanvas::Paint() {
    if (!frame)
        return;
    if (stripModel)
        FrameContentAddModels(frame, 1, &stripModel, LAYER_STRIP);
    for (uint32_t i = 0; i < pings.Count(); ++i) {
        const CompassPing &ping = pings[i];
        if (ping.rippleModel)
            FrameContentAddModels(frame, 1, &ping.rippleModel, LAYER_TOP);
        if (ping.markerModel)
            FrameContentAddModels(frame, 1, &ping.markerModel, LAYER_TOP);
    }
    for (const CompassFlagIcon &icon : icons)
        if (icon.model)
            FrameContentAddModels(frame, 1, &icon.model, LAYER_TOP);
}
