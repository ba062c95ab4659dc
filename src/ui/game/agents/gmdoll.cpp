/*
 * Draws one character figure inside a frame and lets messages change its looks, equipment, camera
 * and backdrop. GmDollProc finds the GmDoll behind a frame and passes each message to a setter
 * that stores the value and applies it if a figure exists. The figure is either the doll's own
 * composite, built when a message first needs it, or one borrowed from the sender. Render then
 * smooths the camera values, serves a camera request that was waiting for the model, places eye
 * and lights, and draws. Stored settings outlive the figure, so a rebuilt one gets them back.
 */
#include "ui/game/agents/gmdoll.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "char/chardata.h"
#include "char/cli/charclistat.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "ui/game/items/gmitem.h"
#include "ui/uicharmodel.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr float TWO_PI = 6.28318531f;

struct CameraRow {
    uint32_t key;  // action point key
    float depth;   // subtracted from the point's depth
    float fov;     // infinity: computed from the head's extent
    float heightOffset;
    bool face;  // the camera turns to face the point's direction
};

// Infinity can't be a real field of view, so SolveCamera tests for it with isinf and works out the
// angle itself.
constexpr float COMPUTED_FOV = std::numeric_limits<float>::infinity();

// Indexed by camera mode, so the order of the rows is part of their meaning. UP is -z: subtracting
// a positive depth raises the point looked at, and a depth of -13.5 lowers it.
const CameraRow CAMERA_ROWS[GM_DOLL_CAMERA_MODES] = {
    {0x8ebf, 8.7f, 0.22f, 0, false},
    {0x8ebf, -13.5f, 0.51f, 0, true},
    {0x9a20, -9.5f, 0.53f, 0, false},
    {0x9a20, 0.1f, COMPUTED_FOV, 0, false},
    {0x9a20, 0, 0.09f, 0, false},
    {0x9a20, 0.1f, 0.18f, -27.7f, false},
    {0x2483cc, 34.0f, GM_DOLL_FOV, 0, false},
    {0x5f19ea9b, 3.7f, 0.42f, 0, false},
    {0x0932b878, 3.7f, 0.42f, 0, false},
    {0x8ebf, 0, 0.33f, 0, false},
    {0x8ebf, -20.0f, 0.5f, 0, false},
    {0x9a20, 0, 0.22f, 0, false},
    {0x0932a411, 12.0f, 0.4f, 0, false},
    {0x0932b878, 0, 0.25f, 0, false},
};

// Both directions are relative to the camera: Light turns the view direction about UP by turn,
// then tilts it about the horizontal axis square to it.
struct LightRow {
    uint32_t color;
    float intensity;
    uint32_t ambient;
    float ambientIntensity;
    float turn;
    float tilt;
};

const LightRow LIGHT_ROWS[2] = {
    {0xFFD1A486, 0.347f, 0xFF626270, 1.0f, 0.253866f, 0.507732f},
    {0xFF7DCDFF, 0.323232f, 0x00000000, 0, 0, 0},
};

// The raised eye point sits 7 degrees above the level one.
constexpr float RAISED_COS = 0.99254614f;
// Unlike RAISED_COS this is a finished height, 110 * sin(7 degrees) = 13.4056, and Render doesn't
// multiply it by the orbit. If GM_DOLL_ORBIT changes, this value has to change with it to keep the
// angle.
constexpr float RAISED_UP = 13.405627f;
constexpr float FAR_PLANE = 250.0f;
// ZoomStep doubles the step, so 500 units of mouse movement cover the whole zoom range from 0 to
// 1.
constexpr float ZOOM_PER_UNIT = 0.001f;
// A movement of 100 units turns the figure by 0.2 radians, about 11.5 degrees.
constexpr float YAW_PER_UNIT = 0.002f;
constexpr float HEAD_EXTENT_SCALE = 0.7f;
constexpr float SMOOTH_SECONDS = 0.25f;
constexpr float ZOOM_SMOOTH_SECONDS = 0.5f;

constexpr float BACKDROP_RADIUS = 184.36874f;
constexpr float BACKDROP_HALF_HEIGHT = 131.26253f;
constexpr uint32_t BACKDROP_RINGS = 32;
constexpr uint32_t BACKDROP_TEXTURE_FILES[2] = {122669, 122670};
// The phase grows by 0.1 a second and wraps after 40960 seconds. Keeping it bounded keeps the
// small steps per frame from being lost in float rounding.
constexpr float BACKDROP_PHASE_WRAP = 4096.0f;
constexpr float BACKDROP_EYE[3] = {0, 220.22021f, 0};
constexpr float BACKDROP_FAR_PLANE = 48000.0f;
constexpr float BACKDROP_STAGE_SPEED[2] = {0.4f, -0.6f};
constexpr float BACKDROP_STAGE_SCALE[2] = {6.141414f, 3.878788f};
constexpr uint32_t BACKDROP_MATERIAL_FLAGS = 0x3E0;

constexpr uint32_t CURSOR_FILE = 122693;
constexpr FrameHotSpot CURSOR_HOT_SPOT{16, 16};

constexpr uint32_t MOUSE_FLAGS_CREATE = 0x15;
constexpr uint32_t MOUSE_FLAGS_BASE = FRAME_MOUSE_DEFAULT;
constexpr uint32_t MOUSE_FLAGS_ROTATE = FRAME_MOUSE_BUTTON2;
constexpr uint32_t MOUSE_FLAGS_ZOOM = FRAME_MOUSE_BUTTON1 | FRAME_MOUSE_WHEEL;
// Mouse-delta button state bit that leaves the camera alone.
constexpr uint32_t DELTA_IGNORE = 0x2;

// Composite creation flags of the own composite (the other skeleton under
// the alternate style) and the model update flag of a pose-only update.
constexpr uint32_t OWN_COMPOSITE_FLAGS = COMPOSITE_CREATE_MODEL_FLAGS | COMPOSITE_CREATE_LINKS_NEED_GEOMETRY;
constexpr uint32_t POSE_UPDATE_FLAGS = 4;
constexpr uint32_t FORCE_OPTION = UI_CHAR_IDLE_ALTERNATE;
constexpr uint32_t ALL_PARTS = 0xFFFFFFFF;

// The z axis points down, so a smaller z is higher. The signs of the heights in this code follow
// from that.
const float UP[3] = {0, 0, -1};

// Every live doll, for GmDollGet.
std::vector<GmDoll *> s_dolls;

// What SolveCamera found for a mode. Unless face is set, both yaws equal the current one and no
// turn results.
struct CameraSolve {
    MathVec3 position;
    float fov;
    bool face;
    float startYaw;
    float endYaw;
};

// Returns null if the frame has no instance slot or the slot is empty, so callers check before
// use.
GmDoll *Get(const FrameMsgHdr *hdr) {
    return hdr->param && *hdr->param ? reinterpret_cast<GmDoll *>(*hdr->param) : nullptr;
}

// The argument carries the bits of the float, not a rounded number: 0x3F800000 arrives as 1.0.
float FloatValue(const void *msg) {
    return std::bit_cast<float>(uint32_t(CtlMsgArg(msg)));
}

// An own composite fills both handles and a borrowed one fills compositeBasic alone. With neither
// set the doll is empty, which does not count as borrowed.
bool Borrowed(const GmDoll *d) {
    return d->compositeBasic && !d->compositePlayer;
}

template <class H>
void Release(H *handle) {
    HandleCloseSafe(HandleToRec(*handle));
    *handle = nullptr;
}

// The three handles go together, because Borrowed and EnsureOwnComposite tell the doll's state
// from which of them are set.
void ReleaseComposites(GmDoll *d) {
    Release(&d->compositeBasic);
    Release(&d->compositePlayer);
    Release(&d->model);
    // A new model is made ready by the render that first finds it posed.
    d->modelReady = 0;
}

// Poses the model once where it stands, gathering nothing.
void PoseModel(GmDoll *d, uint32_t flags) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    ModelUpdate(d->model, 0, &d->modelList, flags);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    // The list that Render draws from serves as scratch space here. Render therefore does all its
    // camera solving before it fills the list.
    d->modelList.Clear();
}

void ApplyOpacity(GmDoll *d) {
    // Clamping comes before the conversion, since a negative float has no defined value as an
    // unsigned integer. An opacity of 0.5 becomes floor(127.5) = 127.
    if (d->model)
        ModelSetOpacity(d->model, uint32_t(std::floor(std::clamp(d->opacity, 0.0f, 1.0f) * 255.0f)));
}

// Picks by precedence: the plain flag wins over a stored emblem, an emblem takes the team colour
// along, and a team colour alone is used only when no emblem is stored. The own composite must
// exist.
void ApplyEmblem(GmDoll *d) {
    ASSERTMSG(d->compositePlayer, "m_compositePlayer");
    if (!d->compositePlayer)
        return;
    if (d->displayFlags & GM_DOLL_DISPLAY_PLAIN_EMBLEM)
        CompositeSetEmblemDefault(d->compositePlayer);
    else if (d->emblem)
        CompositeSetEmblem(d->compositePlayer, d->emblem, d->teamColor);
    else if (d->teamColor)
        CompositeSetTeamColor(d->compositePlayer, d->teamColor);
    else
        CompositeSetEmblemDefault(d->compositePlayer);
}

// Stores the item first and applies it only if a composite exists. Items set on an empty doll thus
// wait for ApplyAllSlots. With the no-items style nothing is even stored.
void SetSlot(GmDoll *d, uint32_t slot, uint32_t itemId, uint32_t color, bool force) {
    if (FrameTestStyles(d->frame, DOLL_STYLE_NO_ITEMS))
        return;
    if (slot >= GM_DOLL_EQUIP_SLOTS) {
        LogMsgA(2, "GmDoll: equip slot %u refused", slot);
        return;
    }
    d->items[slot] = itemId;
    d->itemColors[slot] = color;
    if (!d->compositeBasic)
        return;
    ASSERTMSG(d->model, "m_model");
    if (!d->model)
        return;
    // The options are worked out anew from displayFlags on each call. To apply a changed flag it
    // is enough to set the same slot again.
    uint32_t options = force ? FORCE_OPTION : 0;
    if (d->displayFlags & GM_DOLL_DISPLAY_HIDE_HEAD)
        options |= UI_CHAR_HIDE_HEAD;
    if (d->displayFlags & GM_DOLL_DISPLAY_HIDE_COSTUME_BODY)
        options |= UI_CHAR_HIDE_COSTUME_BODY;
    if (d->displayFlags & GM_DOLL_DISPLAY_HIDE_COSTUME_HEAD)
        options |= UI_CHAR_HIDE_COSTUME_HEAD;
    // A copy is changed, not d->items. The stored armour must survive the borrowing, so that an
    // own composite built afterwards can wear it.
    uint32_t items[GM_DOLL_EQUIP_SLOTS];
    std::memcpy(items, d->items, sizeof(items));
    // A borrowed composite keeps its own armour: only weapons are given.
    if (Borrowed(d))
        for (uint32_t s = 0; s < GM_DOLL_EQUIP_SLOTS; ++s)
            if (!GmItemEquipMaskHasWeapon(1u << s))
                items[s] = 0;
    UiCharModelSetEquipSlot(d->compositeBasic, d->model, items, d->itemColors, slot, options);
}

void ApplyAllSlots(GmDoll *d) {
    for (uint32_t s = 0; s < GM_DOLL_EQUIP_SLOTS; ++s) {
        // An id the item client doesn't know becomes 0. SetSlot stores that 0, so the id is
        // dropped for later rebuilds too.
        const uint32_t item = d->items[s] && ItemCliValidate(d->items[s]) ? d->items[s] : 0;
        SetSlot(d, s, item, d->itemColors[s], false);
    }
    if (d->model && FrameTestStyles(d->frame, DOLL_STYLE_FIT)) {
        float radius = 0, top = 0, bottom = 0;
        // The fit style scales the figure to a common height: a model twice as tall as
        // GM_DOLL_FIT_HEIGHT gets 0.5. A height of zero gives scale 0, and a negative height a
        // negative scale, so the range check below skips both.
        ModelGetBoundingCylinder(d->model, d->borrowedOther ? 1 : 0, &radius, &top, &bottom);
        const float height = top - bottom;
        // The height comes from the model file: a scale the model library
        // refuses is left alone.
        const float scale = height != 0 ? GM_DOLL_FIT_HEIGHT / height : 0;
        if (scale > 0 && scale < 10000)
            ModelSetScale(d->model, scale);
    }
    // Sets slot 0 once more with the force option, now that the other slots are in place. The loop
    // above never forces.
    SetSlot(d, 0, d->items[0], d->itemColors[0], true);
}

// Must start with all three handles empty. It ends either with all of them set and the stored
// settings applied, or with all of them empty again.
void BuildOwnComposite(GmDoll *d) {
    ASSERTMSG(!d->compositeBasic, "!m_compositeBasic");
    ASSERTMSG(!d->compositePlayer, "!m_compositePlayer");
    ASSERTMSG(!d->model, "!m_model");
    // An appearance of 0 counts as not set, and profession 1 stands in for it. The stored word
    // stays 0.
    const uint32_t appearance =
        d->appearance ? d->appearance : CharCliAppearanceSlotEncode(CHAR_APPEARANCE_PROFESSION, 1);
    const bool alternate = FrameTestStyles(d->frame, DOLL_STYLE_ALT_COMPOSITE) != 0;
    const uint32_t flags = OWN_COMPOSITE_FLAGS | (alternate ? COMPOSITE_CREATE_ALT_SKELETON : 0);
    const uint32_t resolution = FrameTestStyles(d->frame, DOLL_STYLE_COMPOSITE_OPTION) ? 1 : 0;
    const float origin[3] = {0, 0, 0};
    d->compositePlayer = CompositeCreatePlayer(flags, resolution, appearance, origin, &d->model, nullptr);
    // Composite data that cannot build the word leaves the doll empty; the
    // next message that needs a composite tries again.
    if (!d->compositePlayer || !d->model) {
        LogMsgA(2, "GmDoll: no composite for appearance 0x%08X", appearance);
        ReleaseComposites(d);
        return;
    }
    ApplyEmblem(d);
    // Bits set in partMask are hidden parts, while the composite takes the shown ones, hence the
    // complement: a mask of 1 is passed as 0xFFFFFFFE. A new composite needs no call for mask 0.
    if (d->partMask)
        CompositeSetPartMasks(d->compositePlayer, ~d->partMask, ALL_PARTS, ~d->partMask, ALL_PARTS);
    // A second handle to the same composite, so SetSlot can work through compositeBasic whether
    // the figure is owned or borrowed. It has to be set before ApplyAllSlots, because SetSlot
    // stops early without it.
    d->compositeBasic = HandleFromRec<HComposite>(HandleDuplicate(HandleToRec(d->compositePlayer)));
    ApplyOpacity(d);
    ApplyAllSlots(d);
}

// Callers rule out a borrowed composite first and test compositePlayer afterwards, since building
// can fail and leave the doll empty.
void EnsureOwnComposite(GmDoll *d) {
    if (!d->compositeBasic)
        BuildOwnComposite(d);
}

// Swaps the figure for a borrowed one, or goes back to an own one when the record or its composite
// is null. If nothing was borrowed in that case, the old figure is still released and the doll
// stays empty until a message needs a composite.
void UseComposite(GmDoll *d, const GmDollComposite *rec, bool other) {
    // Has to be read before the release, which clears the handles that Borrowed looks at.
    const bool wasBorrowed = Borrowed(d);
    ReleaseComposites(d);
    if (other)
        d->borrowedOther = 1;
    if (rec && rec->composite) {
        // The doll takes a handle of its own, so its later release closes that one and not the
        // lender's.
        d->compositeBasic = HandleFromRec<HComposite>(HandleDuplicate(HandleToRec(const_cast<void *>(rec->composite))));
        d->model = CompositeGetModel(d->compositeBasic);
        if (!d->model) {
            LogMsgA(2, "GmDoll: borrowed composite without a model");
            ReleaseComposites(d);
            return;
        }
        ApplyOpacity(d);
        ApplyAllSlots(d);
    } else if (wasBorrowed) {
        BuildOwnComposite(d);
    }
}

// Brings an angle into one turn from 0. fmod keeps the sign of its input, so -1 stays -1 and needs
// a full turn added to become 5.283.
float WrapAngle(float a) {
    a = std::fmod(a, TWO_PI);
    return a < 0 ? a + TWO_PI : a;
}

// The end yaw of a turn towards goal: of goal and its neighbours a full turn
// away, the one nearest the start.
float NearestYaw(float start, float goal) {
    // For a start of 6.0 and a goal of 0.2 the plain difference is 5.8. The neighbours are -6.083
    // and 6.483; the latter is nearer, so the figure turns 0.483 forward instead of 5.8 back.
    if (std::fabs(goal - start) < PI)
        return goal;
    const float below = goal - TWO_PI, above = goal + TWO_PI;
    return std::fabs(below - start) < std::fabs(above - start) ? below : above;
}

// Works out where a mode looks and how wide. False means the mode is unknown or the model is
// missing or has no geometry yet, and callers then keep their camera. Besides filling out, it may
// pose the model and it sets the doll's eye height offset.
bool SolveCamera(GmDoll *d, uint32_t mode, CameraSolve *out) {
    if (mode >= GM_DOLL_CAMERA_MODES || !d->model || !ModelHasGeometry(d->model))
        return false;
    if (!ModelIsPosed(d->model))
        PoseModel(d, 0);
    const CameraRow &row = CAMERA_ROWS[mode];
    out->fov = row.fov;
    out->face = row.face;
    float point[3] = {0, 0, 0}, radius = 0;
    // The model's own framing sphere is preferred. The action point and the row's depth serve only
    // as a fallback when there is none.
    const bool havePoint = ModelGetFramingSphere(d->model, 2, point, &radius) != 0;
    TArray<MathVec3> positions(4), directions(4);
    // A row that faces needs the directions even if the sphere already gave the position. The
    // defaults ensure that entry 0 can be read below.
    if (!havePoint || row.face) {
        ModelGetActionPoints(d->model, row.key, &positions, &directions);
        if (!positions.Count())
            positions.Add(MathVec3{0, 0, 0});
        if (!directions.Count())
            directions.Add(MathVec3{0, 1, 0});
    }
    if (havePoint) {
        out->position = {point[0], point[1], point[2]};
    } else {
        out->position = positions[0];
        out->position.z -= row.depth;
    }
    out->startYaw = out->endYaw = d->yaw.current;
    if (row.face) {
        // Wrapping the start first keeps the turn short after the user has spun the figure several
        // times. The negated direction puts the eye on the opposite side, looking along the
        // direction.
        out->startYaw = WrapAngle(d->yaw.current);
        out->endYaw = NearestYaw(out->startYaw, std::atan2(-directions[0].y, -directions[0].x));
    }
    // The angle that takes in the extent at orbit distance: an extent of a tenth of the orbit
    // gives 2 * atan(0.1), about 0.2. The lower limit keeps tiny or empty models from giving an
    // angle near zero.
    if (std::isinf(out->fov)) {
        const float scale = ModelGetScale(d->model);
        float extent;
        if (havePoint) {
            extent = scale * radius;
        } else {
            float cylRadius = 0, top = 0, bottom = 0;
            ModelGetBoundingCylinder(d->model, 1, &cylRadius, &top, &bottom);
            // The cylinder's top is unscaled and counts upwards, so it is scaled and negated to
            // compare it with the point's z. The distance from point to top then gives the extent.
            extent = std::fabs(-scale * top - positions[0].z) * HEAD_EXTENT_SCALE;
        }
        out->fov = std::max(2 * std::atan2(extent, GM_DOLL_ORBIT), GM_DOLL_FOV_MIN);
    }
    // Stored in the doll directly and not in out, so solving for the zoom view changes it as well.
    d->heightOffset = row.heightOffset;
    positions.Free();
    directions.Free();
    return true;
}

void SetLookAtTarget(GmDoll *d, const MathVec3 &p) {
    d->lookAt.target[0] = p.x;
    d->lookAt.target[1] = p.y;
    d->lookAt.target[2] = p.z;
}

void SnapLookAt(GmDoll *d) {
    std::copy(d->lookAt.target, d->lookAt.target + 3, d->lookAt.current);
}

// Places fov and look-at between the whole body and the zoom mode's view.
void ZoomCamera(GmDoll *d) {
    CameraSolve solve;
    if (d->zoomMode == GM_DOLL_CAMERA_NONE || !SolveCamera(d, d->zoomMode, &solve))
        return;
    // A straight mix: zoom 0 gives the whole body, 1 the solved view, 0.5 the point halfway.
    // Current and target are set alike, so the smoothing of zoom alone moves the camera and fov
    // and look-at don't lag behind it.
    const float z = d->zoom.current;
    d->fov.current = d->fov.target = (solve.fov - GM_DOLL_FOV) * z + GM_DOLL_FOV;
    const float depth = FrameTestStyles(d->frame, DOLL_STYLE_FIT) ? GM_DOLL_BODY_DEPTH_FIT : GM_DOLL_BODY_DEPTH;
    const float body[3] = {0, 0, -depth};
    const float at[3] = {solve.position.x, solve.position.y, solve.position.z};
    for (int i = 0; i < 3; ++i)
        d->lookAt.current[i] = d->lookAt.target[i] = body[i] + (at[i] - body[i]) * z;
}

void ZoomStep(GmDoll *d, float step) {
    // Sets current and target together, so the view follows the mouse at once, and keeps the
    // result between 0 and 1.
    d->zoom.current = d->zoom.target = std::clamp(d->zoom.current + 2 * step, 0.0f, 1.0f);
    ZoomCamera(d);
}

// Sets targets for the smoothing in Render, or jumps to them if snap is set. A mode that can't be
// solved yet is kept for later, and a newer request replaces one that is waiting.
void SetCamera(GmDoll *d, uint32_t mode, uint32_t snap) {
    if (mode >= GM_DOLL_CAMERA_MODES) {
        LogMsgA(2, "GmDoll: camera mode %u refused", mode);
        return;
    }
    CameraSolve solve;
    if (!SolveCamera(d, mode, &solve)) {
        d->pendingMode = mode;
        d->pendingSnap = snap;
        return;
    }
    // A request that was met leaves none waiting for the model.
    d->pendingMode = GM_DOLL_CAMERA_NONE;
    if (d->borrowedOther)
        solve.fov = GM_DOLL_FOV_MIN;
    d->cameraMode = mode;
    float snapZoom = 0;
    // Changes the targets only. The current yaw is replaced by its wrapped equal, which is the
    // same direction but the right start for the shortest turn.
    const auto target = [d, &solve] {
        SetLookAtTarget(d, solve.position);
        d->fov.target = solve.fov;
        if (solve.face) {
            d->yaw.current = solve.startYaw;
            d->yaw.target = solve.endYaw;
        }
    };
    // Three cases: the zoom mode itself zooms fully in, the body mode zooms out while a zoom mode
    // is set, and other modes take their own view at zoom 0.
    if (mode == d->zoomMode) {
        d->zoom.target = 1;
        target();
        snapZoom = 1;
    } else if (mode == GM_DOLL_CAMERA_BODY && d->zoomMode != GM_DOLL_CAMERA_NONE) {
        // Only a nearly full zoom is undone. A zoom of 0.5 the user chose stays as it is. No
        // look-at target is needed, because ZoomCamera derives it from the zoom in each Render.
        if (d->zoom.target > 0.9f)
            d->zoom.target = 0;
        snapZoom = d->zoom.target;
    } else {
        d->zoom.target = 0;
        target();
    }
    if (snap) {
        d->fov.current = d->fov.target;
        SnapLookAt(d);
        d->yaw.current = d->yaw.target;
        d->zoom.current = snapZoom;
    }
}

// The word is stored even while a composite is borrowed, so the own figure shows it once the
// borrowing ends.
void SetAppearance(GmDoll *d, uint32_t appearance) {
    const uint32_t old = d->appearance;
    d->appearance = appearance;
    if (Borrowed(d))
        return;
    EnsureOwnComposite(d);
    if (!d->compositePlayer)
        return;
    // If the composite does not take the new word, it is thrown away and built again from
    // d->appearance, which already holds that word.
    if (!CompositeSetAppearance(d->compositePlayer, appearance, nullptr)) {
        ReleaseComposites(d);
        BuildOwnComposite(d);
        if (!d->compositePlayer)
            return;
    }
    const auto slot = [](uint32_t s, uint32_t word) { return CharCliAppearanceSlotDecode(s, word); };
    // The camera is moved only for a new size within the same profession, and only when there is
    // geometry to measure.
    if (slot(CHAR_APPEARANCE_PROFESSION, old) != slot(CHAR_APPEARANCE_PROFESSION, appearance) ||
        slot(CHAR_APPEARANCE_SIZE, old) == slot(CHAR_APPEARANCE_SIZE, appearance) || !ModelHasGeometry(d->model))
        return;
    // A new height moves the points the camera looks at.
    PoseModel(d, POSE_UPDATE_FLAGS);
    // ZoomCamera does nothing without a zoom mode. The two steps after it then jump to the targets
    // already stored.
    ZoomCamera(d);
    SnapLookAt(d);
    d->fov.current = d->fov.target;
}

void SetPartMask(GmDoll *d, uint32_t mask) {
    if (mask == d->partMask)
        return;
    d->partMask = mask;
    if (Borrowed(d))
        return;
    EnsureOwnComposite(d);
    if (d->compositePlayer)
        CompositeSetPartMasks(d->compositePlayer, ~mask, ALL_PARTS, ~mask, ALL_PARTS);
}

// The rest of messages 79 and 80, after their record is stored.
void EmblemChanged(GmDoll *d) {
    if (Borrowed(d))
        return;
    EnsureOwnComposite(d);
    // With the plain flag on, the new emblem is only stored. It appears when SetDisplayFlags
    // clears the flag.
    if (d->compositePlayer && !(d->displayFlags & GM_DOLL_DISPLAY_PLAIN_EMBLEM))
        ApplyEmblem(d);
}

// Keeps a copy in memory the doll owns and reuses that block for later emblems. Null frees the
// copy, after which the team colour or the default applies.
void SetEmblem(GmDoll *d, const CompositeTabard *emblem) {
    if (emblem) {
        if (!d->emblem)
            d->emblem = static_cast<CompositeTabard *>(MEMALLOC(sizeof(CompositeTabard)));
        *d->emblem = *emblem;
    } else if (d->emblem) {
        MemFree(d->emblem);
        d->emblem = nullptr;
    }
    EmblemChanged(d);
}

void SetDisplayFlags(GmDoll *d, const GmDollDisplayFlags *rec) {
    const uint32_t old = d->displayFlags;
    // Clearing comes before setting, so a bit in both masks ends up set: flags 3 with clear 1 and
    // set 4 become 6.
    const uint32_t now = (old & ~rec->clear) | rec->set;
    if (now == old)
        return;
    // Must be stored before the calls below, since ApplyEmblem and SetSlot read the flags from the
    // doll and not from their arguments.
    d->displayFlags = now;
    const uint32_t changed = old ^ now;
    if ((changed & GM_DOLL_DISPLAY_PLAIN_EMBLEM) && d->compositePlayer)
        ApplyEmblem(d);
    if (!d->compositeBasic)
        return;
    // Ties each hide flag to the slot it affects. Setting that slot again with its stored item
    // makes the figure take up the new flag.
    const struct {
        uint32_t flag, slot;
    } hides[] = {{GM_DOLL_DISPLAY_HIDE_HEAD, COMPOSITE_SLOT_HEAD},
                 {GM_DOLL_DISPLAY_HIDE_COSTUME_BODY, COMPOSITE_SLOT_COSTUME_BODY},
                 {GM_DOLL_DISPLAY_HIDE_COSTUME_HEAD, COMPOSITE_SLOT_COSTUME_HEAD}};
    for (const auto &h : hides)
        if (changed & h.flag)
            SetSlot(d, h.slot, d->items[h.slot], d->itemColors[h.slot], false);
}

// The item goes to the composite and is not stored in the doll, so a composite built later starts
// without it.
void SetCompositeItem(GmDoll *d, const GmDollCompositeItem *rec) {
    if (Borrowed(d))
        return;
    EnsureOwnComposite(d);
    // Id 0 names no composite item.
    if (!rec->compositeId || rec->compositeId >= GM_DOLL_COMPOSITE_ITEM_LIMIT || !d->compositePlayer)
        return;
    CompositeSetItem(d->compositePlayer, rec->compositeId, rec->value, rec->option);
}

void SetControls(GmDoll *d, const GmDollControls *rec) {
    d->rotateEnabled = rec->rotate;
    // Only modes of the table zoom; any other value means none.
    d->zoomMode = rec->zoomMode < GM_DOLL_CAMERA_MODES ? rec->zoomMode : GM_DOLL_CAMERA_NONE;
    uint32_t flags = MOUSE_FLAGS_BASE;
    if (rec->rotate)
        flags |= MOUSE_FLAGS_ROTATE;
    if (d->zoomMode != GM_DOLL_CAMERA_NONE)
        flags |= MOUSE_FLAGS_ZOOM;
    // The full mask replaces all mouse flags at once, so input that was allowed earlier is turned
    // off unless it is asked for again.
    FrameSetMouseFlags(d->frame, flags, ~0u);
    if (rec->cursor) {
        char16_t path[3];
        BuildArchiveFilePath(CURSOR_FILE, path);
        FrameSetCursorArt(d->frame, path, CURSOR_HOT_SPOT);
    } else {
        FrameSetSysCursor(d->frame, FRAME_CURSOR_ARROW);
    }
}

void SetBackgroundColor(GmDoll *d, const GmDollBackgroundColor *rec) {
    ASSERTMSG(FrameTestStyles(d->frame, DOLL_STYLE_BACKGROUND), "FrameTestStyles(m_frame, DOLL_STYLE_BACKGROUND)");
    if (!d->backdrop)
        return;
    // Splits the colour from the lowest byte up, giving blue, green, red, alpha. For 0xFF204060
    // the targets are 96, 64, 32 and 255. Without snap the backdrop fades towards them.
    SmoothDamp4 &c = d->backdrop->color;
    for (int i = 0; i < 4; ++i) {
        c.target[i] = float((rec->argb >> (8 * i)) & 0xFF);
        if (rec->snap)
            c.current[i] = c.target[i];
    }
}

void SetOpacity(GmDoll *d, float opacity) {
    d->opacity = opacity;
    ApplyOpacity(d);
    if (d->backdrop)
        d->backdrop->opacity = opacity;
}

// ------------------------------------------------------------------ backdrop

GmDollBackdrop *BackdropCreate(bool clearStyle) {
    // Built in memory from MEMALLOC, so BackdropDestroy has to run the destructor by hand and
    // return the block with MemFree. A plain delete would not match.
    auto *b = new (MEMALLOC(sizeof(GmDollBackdrop))) GmDollBackdrop{};
    b->color.smoothTime = SMOOTH_SECONDS;
    b->opacity = 1;
    b->clearStyle = clearStyle ? 1 : 0;
    for (uint32_t i = 0; i < 2; ++i) {
        char16_t path[3];
        BuildArchiveFilePath(BACKDROP_TEXTURE_FILES[i], path);
        b->textures[i] = GrTextureCreateFromFile(path, 0);
    }
    // The coloured sphere with both textures scrolling over it at their own
    // speeds; stages 1 and 2 take texture transforms 0 and 1.
    const HGrTexture textures[3] = {b->textures[0], b->textures[1], b->textures[1]};
    const uint32_t texOp[3] = {0, 4, 4};
    const uint32_t texFlags[3] = {0x600, 0xE1A, 0xE1A};
    const int32_t texArray[3] = {0, 0, 0};
    // Transforms 0 and 1 are the ones BackdropAdvance moves each frame. Stage 0 has -1 and so is
    // not tied to either.
    const int32_t texTransform[3] = {-1, 0, 1};
    b->material = GrMaterialCreate(3, textures, texOp, texFlags, texArray, texTransform, BACKDROP_MATERIAL_FLAGS, 0);
    // If material or model can't be made, the backdrop is still returned with a null model. Colour
    // and phase go on working, and BackdropDrawable keeps it from being drawn.
    if (b->material) {
        b->model = GrBuildSphereModel(0, 0, BACKDROP_RADIUS, BACKDROP_HALF_HEIGHT, -BACKDROP_HALF_HEIGHT,
                                      BACKDROP_RINGS, b->material);
        if (b->model) {
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformSetIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(b->model, 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
        }
    }
    return b;
}

void BackdropDestroy(GmDollBackdrop *b) {
    if (!b)
        return;
    // The model is closed before the material and textures it was built with.
    HandleCloseSafe(HandleToRec(b->model));
    if (b->material)
        GrMaterialClose(b->material);
    for (HGrTexture t : b->textures)
        if (t)
            GrTextureClose(t);
    b->~GmDollBackdrop();
    MemFree(b);
}

uint32_t Channel(float value) {
    return uint32_t(std::floor(std::clamp(value, 0.0f, 255.0f)));
}

void BackdropAdvance(GmDollBackdrop *b, float seconds) {
    MathSmoothDamp4(&b->color, seconds);
    b->phase = std::fmod(b->phase + seconds / 10, BACKDROP_PHASE_WRAP);
    if (!b->model)
        return;
    for (uint32_t stage = 0; stage < 2; ++stage) {
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        // The speeds have opposite signs, so the two layers slide apart: at phase 0.1, after one
        // second, they stand at 0.04 and -0.06 before scaling.
        const float move[3] = {b->phase * BACKDROP_STAGE_SPEED[stage], 0, 0};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, move);
        GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, BACKDROP_STAGE_SCALE[stage]);
        GrModelSetTextureTransform(b->model, stage);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
    const float *c = b->color.current;
    // The colour array runs blue, green, red, so red is index 2. The alpha comes from the opacity
    // and not from the fourth value.
    const uint32_t argb = Channel(std::clamp(b->opacity, 0.0f, 1.0f) * 255.0f) << 24 | Channel(c[2]) << 16 |
                          Channel(c[1]) << 8 | Channel(c[0]);
    GrModelSetColor(b->model, &argb);
}

// The backdrop's own view, fixed whatever the doll's camera does.
void BackdropBind(GmDoll *d) {
    // Overwrites the current view and projection without saving them. A caller that still needs
    // its own must push them first.
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    const float origin[3] = {0, 0, 0};
    GrTransformLookAt(GR_TRANSFORM_VIEW, BACKDROP_EYE, origin, UP);
    FrameSetProjection(d->frame, GM_DOLL_FOV, BACKDROP_FAR_PLANE, 0);
    GrModelSetFrustum(d->backdrop->model);
}

bool BackdropDrawable(const GmDoll *d) {
    return d->backdrop && d->backdrop->model && GrDeviceExists() && !GrDeviceGetDebugMode(nullptr);
}

// -------------------------------------------------------------------- render

MathVec3 Rotate(const MathVec3 &v, const MathVec3 &axis, float angle) {
    MathVec3 out;
    MathRotateAxisAngle(&out, v, axis, angle);
    return out;
}

// Aims both lights from the camera's yaw, so the figure is lit the same way from whichever side it
// is seen.
void Light(GmDoll *d, float yaw) {
    const float k = ModelGetMaterialVariant() == 1 ? 0.5f : 1.0f;
    const MathVec3 view{-std::cos(yaw), -std::sin(yaw), 0};
    for (uint32_t i = 0; i < 2; ++i) {
        const LightRow &row = LIGHT_ROWS[i];
        GrLightSetColor(d->lights[i], &row.color, k * 1.5f * row.intensity);
        GrLightSetAmbient(d->lights[i], &row.ambient, k * row.ambientIntensity);
        const MathVec3 b = Rotate(view, MathVec3{UP[0], UP[1], UP[2]}, row.turn);
        // After a turn about UP the vector is still horizontal, so its length in x and y is enough
        // to build the unit axis for the tilt. The check avoids a division by zero.
        const float length = std::sqrt(b.x * b.x + b.y * b.y);
        MathVec3 dir = b;
        if (length > 0)
            dir = Rotate(b, MathVec3{-b.y / length, b.x / length, 0}, row.tilt);
        const float direction[3] = {dir.x, dir.y, dir.z};
        GrLightSetDirection(d->lights[i], direction, false);
    }
}

// Runs in a fixed order: smoothing, a waiting camera request, the look-at, the eye, then the model
// update and the drawing. Without a model nothing happens at all, not even for the backdrop.
void Render(GmDoll *d, float seconds) {
    if (!d->model)
        return;
    MathSmoothDamp(&d->fov, seconds);
    MathSmoothDamp(&d->yaw, seconds);
    MathSmoothDamp(&d->zoom, seconds);
    MathSmoothDamp3(&d->lookAt, seconds);
    if (d->backdrop)
        BackdropAdvance(d->backdrop, seconds);

    if (!d->modelReady && ModelHasGeometry(d->model) && ModelIsPosed(d->model)) {
        d->modelReady = 1;
        if (d->pendingMode != GM_DOLL_CAMERA_NONE) {
            const uint32_t mode = d->pendingMode;
            // Cleared before the call, because SetCamera sets it again if the mode still can't be
            // solved.
            d->pendingMode = GM_DOLL_CAMERA_NONE;
            SetCamera(d, mode, d->pendingSnap);
        }
    }
    // Solved again each frame, since the zoom is smoothed and an animated model moves the point it
    // aims at.
    if (d->zoomMode != GM_DOLL_CAMERA_NONE) {
        ZoomCamera(d);
    } else if (d->cameraMode == GM_DOLL_CAMERA_FIT_HEAD) {
        // Follows the head without smoothing while the figure moves. The field of view from
        // SetCamera is left alone, so the picture doesn't pulse.
        CameraSolve solve;
        if (SolveCamera(d, GM_DOLL_CAMERA_FIT_HEAD, &solve)) {
            SetLookAtTarget(d, solve.position);
            SnapLookAt(d);
        }
    }

    const float a = d->yaw.current, z = d->zoom.current;
    const float *p = d->lookAt.current;
    // Two eye points on the orbit: the raised one applies at zoom 0, the level one with the mode's
    // height offset at zoom 1. Subtracting from z lifts the eye.
    const float raised[3] = {p[0] + GM_DOLL_ORBIT * RAISED_COS * std::cos(a),
                             p[1] + GM_DOLL_ORBIT * RAISED_COS * std::sin(a), p[2] - RAISED_UP};
    const float level[3] = {p[0] + GM_DOLL_ORBIT * std::cos(a), p[1] + GM_DOLL_ORBIT * std::sin(a),
                            p[2] + d->heightOffset};
    float eye[3];
    for (int i = 0; i < 3; ++i)
        eye[i] = raised[i] + (level[i] - raised[i]) * z;
    Light(d, a);

    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, p, UP);
    FrameSetProjection(d->frame, d->fov.current, FAR_PLANE, 0);

    d->modelList.Clear();
    ModelPushView();
    float viewPos[3], viewDir[3];
    GrTransformScreenToWorld(viewPos, 0, 0, false);
    GrTransformScreenToWorldDir(viewDir, 0, 0);
    ModelSetView(viewPos[0], viewPos[1], viewPos[2], viewDir[0], viewDir[1], viewDir[2]);
    float elapsed = seconds;
    // While the hold lasts the model is updated with no time passing, so it is still drawn but
    // stands still. A hold of 0.1 seconds at 0.04 a frame freezes three frames.
    if (d->holdSeconds > 0) {
        elapsed = 0;
        d->holdSeconds -= seconds;
    }
    // All parts hidden: nothing to draw and nothing worth animating.
    if (d->partMask != ALL_PARTS) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        ModelUpdate(d->model, elapsed, &d->modelList, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    ModelPopView();
    // Counted before the backdrop joins the list, so the frustum and lights set here reach the
    // character's models alone.
    const uint32_t characterModels = d->modelList.Count();
    if (characterModels) {
        GrModelArraySetFrustum(characterModels, d->modelList.Ptr());
        GrModelArraySetLightZone(characterModels, d->modelList.Ptr(), d->lightZone);
    }

    // Without a device only the drawing is skipped. Camera and animation have moved on all the
    // same.
    const bool device = GrDeviceExists();
    if (device) {
        GrDevicePushFog(nullptr);
        const uint32_t black = 0;
        GrDeviceSetFog(nullptr, &black, 0, 0);
        GrDeviceSetHaze(nullptr, 0, 0);
        const uint32_t opaqueBlack = 0xFF000000;
        // Without the clear style only depth is cleared, so colour already drawn under the frame
        // stays. The backdrop may overwrite the transforms here, as the character's models got
        // their frustum earlier.
        if (!FrameTestStyles(d->frame, DOLL_STYLE_CLEAR)) {
            if (BackdropDrawable(d)) {
                BackdropBind(d);
                d->modelList.Add(d->backdrop->model);
            }
            GrDeviceClear(nullptr, DDI_CLEAR_DEPTH, &opaqueBlack);
            if (d->modelList.Count())
                GrDeviceRenderModels(nullptr, d->modelList.Count(), d->modelList.Ptr(), 0);
        } else {
            GrDeviceClear(nullptr, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, &opaqueBlack);
            if (FrameTestStyles(d->frame, DOLL_STYLE_BACKGROUND) && BackdropDrawable(d)) {
                // In this style the backdrop is drawn first, in a call of its own. Its view is
                // pushed and popped so that the character is drawn with the doll's camera again.
                GrTransformPush(GR_TRANSFORM_VIEW);
                GrTransformPush(GR_TRANSFORM_PROJECTION);
                BackdropBind(d);
                GrDeviceRenderModels(nullptr, 1, &d->backdrop->model, 0);
                GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
                GrTransformPop(GR_TRANSFORM_VIEW, 1);
            }
            if (characterModels)
                GrDeviceRenderModels(nullptr, characterModels, d->modelList.Ptr(), 0);
        }
        GrDevicePopFog(nullptr);
    }
    // Popped in any case, with or without a device, to match the two pushes before the view was
    // set.
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

// ----------------------------------------------------------------- lifecycle

void Create(const FrameMsgHdr *hdr) {
    GmDoll *d = CtlInstanceCreate<GmDoll>(hdr);
    d->frame = hdr->frameId;
    // Until a camera mode is solved, the doll looks at the body from yaw PI / 2, which puts the
    // eye on the +y side.
    d->lookAt = {SMOOTH_SECONDS, {0, 0, -GM_DOLL_BODY_DEPTH_FIT}, {0, 0, -GM_DOLL_BODY_DEPTH_FIT}, {0, 0, 0}};
    d->fov = {SMOOTH_SECONDS, GM_DOLL_FOV, GM_DOLL_FOV, 0};
    d->rotateEnabled = 1;
    d->zoom = {ZOOM_SMOOTH_SECONDS, 0, 0, 0};
    d->zoomMode = GM_DOLL_CAMERA_NONE;
    d->yaw = {SMOOTH_SECONDS, PI / 2, PI / 2, 0};
    // Row 0 is a real camera mode, so "none" has to be set explicitly and can't be left at zero.
    d->cameraMode = GM_DOLL_CAMERA_NONE;
    d->pendingMode = GM_DOLL_CAMERA_NONE;
    d->opacity = 1;
    d->lightZone = GrLightZoneCreate(1);
    const uint32_t black = 0;
    for (HGrLight &light : d->lights)
        light = GrLightCreateInZone(d->lightZone, 0, &black, 0);
    if (FrameTestStyles(d->frame, DOLL_STYLE_BACKGROUND))
        d->backdrop = BackdropCreate(FrameTestStyles(d->frame, DOLL_STYLE_CLEAR) != 0);
    FrameSetMouseFlags(d->frame, MOUSE_FLAGS_CREATE, ~0u);
    s_dolls.push_back(d);
}

void Destroy(const FrameMsgHdr *hdr) {
    GmDoll *d = Get(hdr);
    if (!d)
        return;
    // Taken off the list first, so GmDollGet and GmDollCountComing can't find a doll that is being
    // taken apart.
    s_dolls.erase(std::remove(s_dolls.begin(), s_dolls.end(), d), s_dolls.end());
    // The lights are released before the zone they were created in.
    for (HGrLight &light : d->lights)
        Release(&light);
    Release(&d->lightZone);
    ReleaseComposites(d);
    BackdropDestroy(d->backdrop);
    d->backdrop = nullptr;
    if (d->emblem)
        MemFree(d->emblem);
    d->emblem = nullptr;
    d->modelList.Free();
    CtlInstanceFree(hdr, d);
}

void MouseDown(GmDoll *d, const FrameMsgMouse *mouse) {
    // Capturing the button lets a drag go on when the pointer leaves the frame. The parent is told
    // of the press even if rotation is off.
    if (mouse->button <= 2 && d->rotateEnabled)
        FrameCaptureMouseButton(mouse->button);
    FrameNotifyParent(d->frame, GM_DOLL_NOTIFY_MOUSE_DOWN, reinterpret_cast<intptr_t>(mouse), 0);
}

void MouseDelta(GmDoll *d, const FrameMsgMouse *mouse) {
    if (mouse->buttonState & DELTA_IGNORE)
        return;
    // Current and target move together, so the figure follows the mouse directly without easing.
    // Moving right, with a positive x, lowers the yaw.
    d->yaw.current = d->yaw.target = d->yaw.current - mouse->x * YAW_PER_UNIT;
    if (d->zoomMode != GM_DOLL_CAMERA_NONE)
        ZoomStep(d, mouse->y * ZOOM_PER_UNIT);
}

// The doll's own messages; true when handled.
bool DollMessage(GmDoll *d, uint32_t msgId, const void *msg) {
    // A message of the doll's own counts as handled even if its record is missing. Most records
    // are asserted and then skipped when null.
    switch (msgId) {
    case DOLL_MSG_SET_HOLD:
        d->holdSeconds = FloatValue(msg);
        return true;
    case DOLL_MSG_SET_APPEARANCE:
        SetAppearance(d, uint32_t(CtlMsgArg(msg)));
        return true;
    case DOLL_MSG_SET_BACKGROUND_COLOR:
        ASSERTMSG(msg, "msg");
        if (msg)
            SetBackgroundColor(d, static_cast<const GmDollBackgroundColor *>(msg));
        return true;
    case DOLL_MSG_SET_PART_MASK:
        SetPartMask(d, uint32_t(CtlMsgArg(msg)));
        return true;
    // Null is a valid record for these two messages and means no borrowed composite, so there is
    // no assert. The same holds for the emblem message below.
    case DOLL_MSG_USE_COMPOSITE:
    case DOLL_MSG_USE_OTHER_COMPOSITE:
        UseComposite(d, static_cast<const GmDollComposite *>(msg), msgId == DOLL_MSG_USE_OTHER_COMPOSITE);
        return true;
    case DOLL_MSG_SET_EQUIP_SLOT: {
        ASSERTMSG(msg, "msg");
        if (!msg)
            return true;
        const auto *rec = static_cast<const GmDollEquip *>(msg);
        SetSlot(d, rec->slot, rec->itemId, rec->dyeColor, false);
        return true;
    }
    case DOLL_MSG_SET_CONTROLS:
        ASSERTMSG(msg, "msg");
        if (msg)
            SetControls(d, static_cast<const GmDollControls *>(msg));
        return true;
    case DOLL_MSG_SET_OPACITY:
        SetOpacity(d, FloatValue(msg));
        return true;
    case DOLL_MSG_SET_EMBLEM:
        SetEmblem(d, static_cast<const CompositeTabard *>(msg));
        return true;
    case DOLL_MSG_SET_TEAM_COLOR: {
        const uint32_t team = uint32_t(CtlMsgArg(msg));
        if (team != d->teamColor) {
            d->teamColor = team;
            EmblemChanged(d);
        }
        return true;
    }
    case DOLL_MSG_SET_DISPLAY_FLAGS:
        ASSERTMSG(msg, "msg");
        if (msg)
            SetDisplayFlags(d, static_cast<const GmDollDisplayFlags *>(msg));
        return true;
    case DOLL_MSG_SET_CAMERA: {
        ASSERTMSG(msg, "msg");
        if (!msg)
            return true;
        const auto *rec = static_cast<const GmDollCamera *>(msg);
        SetCamera(d, rec->mode, rec->snap);
        return true;
    }
    case DOLL_MSG_SET_COMPOSITE_ITEM:
        ASSERTMSG(msg, "msg");
        if (msg)
            SetCompositeItem(d, static_cast<const GmDollCompositeItem *>(msg));
        return true;
    default:
        return false;
    }
}

}  // namespace

const GmDoll *GmDollGet(FrameId frameId) {
    for (const GmDoll *d : s_dolls)
        if (d->frame == frameId)
            return d;
    return nullptr;
}

// Counts the visible dolls at or below the given frame whose figure isn't fully shown yet. Zero
// means there is nothing left to wait for.
uint32_t GmDollCountComing(FrameId within) {
    uint32_t coming = 0;
    for (const GmDoll *d : s_dolls) {
        // A doll without a composite, whether none was asked for or building failed, isn't on its
        // way and would otherwise keep the count above zero forever.
        if (!d->compositeBasic && !d->compositePlayer)
            continue;
        if (d->frame != within && !FrameIsAncestor(within, d->frame))
            continue;
        // A hidden doll draws nothing: its figure is built once it shows.
        if (!FrameIsVisible(d->frame))
            continue;
        if (!d->model || !d->modelReady || !ModelIsShownFully(d->model))
            ++coming;
    }
    return coming;
}

// Each message goes on to FrameDefProc after the doll has dealt with it. Messages that need the
// instance are skipped when there is none.
int32_t GmDollProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        // The draw list calls the custom render of frames with this style.
        *static_cast<const FrameMsgGetBaseClass *>(msg)->styles |= FRAME_STYLE_CLIP_CHILDREN;
        break;
    case FRAME_MSG_CREATE:
        Create(hdr);
        break;
    case FRAME_MSG_DESTROY:
        Destroy(hdr);
        break;
    case FRAME_MSG_MOUSE_DOWN:
        if (GmDoll *d = Get(hdr))
            MouseDown(d, static_cast<const FrameMsgMouse *>(msg));
        break;
    case FRAME_MSG_MOUSE_OVER:
        FrameNotifyParent(hdr->frameId, GM_DOLL_NOTIFY_MOUSE_OVER, reinterpret_cast<intptr_t>(msg), 0);
        break;
    case FRAME_MSG_MOUSE_DELTA:
        if (GmDoll *d = Get(hdr))
            MouseDelta(d, static_cast<const FrameMsgMouse *>(msg));
        break;
    case FRAME_MSG_MOUSE_WHEEL:
        // The wheel's movement arrives in the button field as a signed number: 0xFFFFFF88 is -120,
        // which makes a step of -0.12 and lowers the zoom by 0.24.
        if (GmDoll *d = Get(hdr); d && d->zoomMode != GM_DOLL_CAMERA_NONE)
            ZoomStep(d, float(int32_t(static_cast<const FrameMsgMouse *>(msg)->button)) * ZOOM_PER_UNIT);
        break;
    case FRAME_MSG_RENDER:
        if (GmDoll *d = Get(hdr))
            Render(d, static_cast<const FrameMsgRender *>(msg)->elapsed);
        break;
    case FRAME_MSG_SIZE:
        if (GmDoll *d = Get(hdr)) {
            const auto *size = static_cast<const FrameMsgSize *>(msg);
            d->size[0] = size->width;
            d->size[1] = size->height;
        }
        break;
    default:
        // Relies on the doll's message numbers lying in one run from the hold message to the
        // composite item message. A new message outside that range would not reach DollMessage.
        if (hdr->msgId >= DOLL_MSG_SET_HOLD && hdr->msgId <= DOLL_MSG_SET_COMPOSITE_ITEM)
            if (GmDoll *d = Get(hdr))
                DollMessage(d, hdr->msgId, msg);
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Puts the player's worn items on a doll, one message per slot. The slot named by skipSlot keeps
// what the doll already has, and a number past the last slot skips none.
void GmDollDressAsPlayer(FrameId doll, uint32_t skipSlot) {
    constexpr uint32_t SLOT_COSTUME_BODY = 7, SLOT_COSTUME_HEAD = 8;
    constexpr uint32_t DISPLAY_COSTUME_BODY = 0x20, DISPLAY_COSTUME_HEAD = 0x80;
    const uint32_t inventory = ItemCliGetPlayerInventoryId();
    const uint32_t display = CharCliGetEquipDisplayFlags();
    for (uint32_t slot = 0; slot < GM_DOLL_EQUIP_SLOTS; ++slot) {
        if (slot == skipSlot)
            continue;
        // A costume piece the player has switched off is passed over and not emptied, so whatever
        // the doll had in that slot stays.
        if ((slot == SLOT_COSTUME_BODY && !(display & DISPLAY_COSTUME_BODY)) ||
            (slot == SLOT_COSTUME_HEAD && !(display & DISPLAY_COSTUME_HEAD)))
            continue;
        uint32_t visible = 0;
        const uint32_t item = inventory ? ItemCliInventoryGetEquipSlot(inventory, slot, &visible) : 0;
        // An item that isn't visible, or a missing inventory, sends item 0, which empties the slot
        // on the doll.
        const GmDollEquip equip{visible ? item : 0, slot, 0};
        FrameSendMsg(doll, DOLL_MSG_SET_EQUIP_SLOT, &equip, nullptr);
    }
}
