/*
 * Runs the overlays of a skill image as frame procedures driven by messages. Class init loads the
 * image lists, which all instances of a class share until class shutdown, and create puts a small
 * record in the instance word. Ticks, timers and the overlay's own messages change that record and
 * invalidate the frame, and the next paint reads it to add images or models to a content layer.
 * Common covers the overlays with a single image list; the countdown delegates to a child progress
 * bar, the recharge sweep to a CGmClock, and the requirements overlay handles four lists itself.
 * Class init must come before any paint, since drawing looks the lists up without a check.
 */
#include "ui/game/controls/gmctlskimageeffect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlrand.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlprogress.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "ui/controls/uictlprogress.h"
#include "ui/game/controls/gmclock.h"
#include "ui/game/controls/gmctlskimage.h"

namespace {

constexpr uint32_t LAYER = GM_CTL_SKILL_IMAGE_EFFECT_LAYER;
// Sixteen frames of a sixteenth of a second make one loop last a second at the fastest. The
// adrenaline and use-pending rows of OVERLAY_ART must hold this many images, because frameIndex is
// used directly as the image index.
constexpr uint32_t ANIM_FRAMES = 16;
constexpr float ANIM_FRAME_SECONDS = 0.0625f;
// Seconds left on the flash timer at which blinking begins; a longer timer stays steady until it
// gets down to this.
constexpr float FLASH_FIRST_THRESHOLD = 4.0f;
// Bounds for the time between two flash toggles: never shorter than a sixteenth of a second, never
// longer than a third.
constexpr float FLASH_STEP_MIN = 0.0625f;
constexpr float FLASH_STEP_MAX = 0.33333334f;
constexpr uint32_t NOT_ALLOWED_TINT = 0x80FFFFFF;
constexpr uint32_t KEY_NONE = GM_CTL_SKILL_IMAGE_KEY_NONE;
constexpr uint32_t ART_TEXTURE_FLAGS = 48;
constexpr float COUNTDOWN_WIDTH = 0.85f;
constexpr float COUNTDOWN_BOTTOM = 0.04f;
constexpr int32_t COUNTDOWN_CHILD_BAR = 0;
constexpr uint32_t COUNTDOWN_MSG_JUMP = UI_CTL_PROGRESS_RECT_MSG_FLASH;
constexpr uint32_t COUNTDOWN_MSG_COLOR = UI_CTL_PROGRESS_RECT_MSG_COLOR;

// ------------------------------------------------------------ image lists

enum Overlay : uint32_t {
    // These values index both OVERLAY_ART and sm_imageList, so a new entry needs its table row at
    // the same position, before OVERLAYS, which sizes both arrays.
    OVERLAY_DISABLED,
    OVERLAY_ADRENALINE,
    OVERLAY_NOT_ALLOWED,
    OVERLAY_SELECTED,
    OVERLAY_HOT_KEY,
    OVERLAY_PENDING_FILE,
    OVERLAY_HOVER,
    OVERLAY_USE_PENDING,
    OVERLAY_ACTIVE,
    OVERLAY_USABLE,
    OVERLAY_DROP_TARGET,
    OVERLAY_FAILED,
    OVERLAY_PROVIDED_COMBO,
    OVERLAY_REQUIRED_COMBO,
    OVERLAY_REQUIRED_WEAPON,
    OVERLAYS
};

// Describes how one image list is built: the size of an image, the size of the sheet it is cut
// from, and how many images the sheet supplies.
struct OverlayArt {
    uint32_t art;
    Coord2u image;
    Coord2u artDims;  // {0, 0}: an empty list filled from a texture file
    // Must not exceed what the sheet can hold: 24 by 24 hot-key images in a 128 by 128 sheet fit 5
    // by 5, so 25 places for the 22 used.
    uint32_t count;
    GrFormat format;
    uint32_t op;
    uint32_t flags;
    // Read by PlainProc alone; the other overlays choose their image index while painting. It
    // tells the disabled mark (3) from the active mark (1), which come from the same sheet.
    uint32_t drawn;  // image drawn by the plain overlays
};

constexpr uint32_t GLOW_FLAGS = 0x100180;
// Rows follow the order of Overlay. Disabled and active name the same art but still get a list
// each, so either class can shut down without taking the other's images.
const OverlayArt OVERLAY_ART[OVERLAYS] = {
    {GM_CTL_SKILL_ART_MARKS, {32, 32}, {64, 64}, 4, 0, 7, 410, 3},
    {GM_CTL_SKILL_ART_ADRENALINE, {64, 64}, {256, 256}, 16, 15, 13, 394, 0},
    {GM_CTL_SKILL_ART_NOT_ALLOWED, {56, 56}, {0, 0}, 1, 15, 7, 410, 0},
    {GM_CTL_SKILL_ART_SELECTED, {56, 56}, {64, 64}, 1, 2, 7, 384, 0},
    {GM_CTL_SKILL_ART_HOT_KEYS, {24, 24}, {128, 128}, 22, 17, 7, 10, 0},
    {GM_CTL_SKILL_ART_PENDING_FILE, {56, 56}, {64, 64}, 1, 19, 7, 410, 0},
    {GM_CTL_SKILL_ART_HOVER, {64, 64}, {64, 64}, 1, 21, 14, GLOW_FLAGS, 0},
    {GM_CTL_SKILL_ART_USE_PENDING, {64, 64}, {256, 256}, 16, 21, 14, GLOW_FLAGS, 0},
    {GM_CTL_SKILL_ART_MARKS, {32, 32}, {64, 64}, 4, 0, 7, 410, 1},
    {GM_CTL_SKILL_ART_USABLE, {64, 64}, {64, 64}, 1, 21, 14, GLOW_FLAGS, 0},
    {GM_CTL_SKILL_ART_DROP_TARGET, {56, 56}, {64, 64}, 1, 2, 7, 410, 0},
    {GM_CTL_SKILL_ART_REQUIREMENTS_FAILED, {56, 56}, {64, 64}, 1, 0, 7, 410, 0},
    {GM_CTL_SKILL_ART_PROVIDED_COMBO, {32, 32}, {128, 64}, 6, 0, 7, 410, 0},
    {GM_CTL_SKILL_ART_REQUIRED_COMBO, {32, 32}, {128, 64}, 6, 0, 7, 410, 0},
    {GM_CTL_SKILL_ART_REQUIRED_WEAPON, {21, 64}, {128, 128}, 9, 19, 7, 410, 0},
};

HFrameImageList sm_imageList[OVERLAYS];
// The requirements overlay's own lists.
HFrameImageList sm_providedComboLinkImageList;
HFrameImageList sm_requiredComboLinkImageList;
HFrameImageList sm_requiredWeaponTypeImageList;
HFrameImageList sm_requirementsFailedImageList;

// Every access to a list goes through here, because the four requirement overlays have variables
// of their own instead of a slot in sm_imageList. It returns a reference so that ListCreate and
// ListClose can assign through it.
HFrameImageList &List(Overlay o) {
    switch (o) {
    case OVERLAY_PROVIDED_COMBO: return sm_providedComboLinkImageList;
    case OVERLAY_REQUIRED_COMBO: return sm_requiredComboLinkImageList;
    case OVERLAY_REQUIRED_WEAPON: return sm_requiredWeaponTypeImageList;
    case OVERLAY_FAILED: return sm_requirementsFailedImageList;
    default: return sm_imageList[o];
    }
}

void ListCreate(Overlay o) {
    // A class is initialised once between shutdowns; a second init would overwrite the handle and
    // lose the first list.
    ASSERTMSG(!List(o), "!sm_imageList");
    const OverlayArt &a = OVERLAY_ART[o];
    char16_t path[3];
    BuildArchiveFilePath(a.art, path);
    if (a.artDims.x) {
        List(o) = FrameImageListCreate(a.format, a.op, a.flags, a.image, a.artDims, path, a.count);
        return;
    }
    // Art without sheet dimensions becomes a list with one image, taken from a texture file.
    // GmCtlSkillNotAllowedProc draws image 0, so it relies on the first index allocated here being
    // 0.
    List(o) = FrameImageListCreateEmpty(a.format, a.op, a.flags, a.image);
    const uint32_t index = FrameImageListAllocIndex(List(o));
    HGrTexture texture = GrTextureCreateFromFile(path, ART_TEXTURE_FLAGS);
    // When the texture can't be loaded the list still exists with its index allocated, so painting
    // and ListClose find a valid handle.
    if (texture) {
        FrameImageListSetImage(List(o), index, texture, {0, 0}, 0, 0);
        GrTextureClose(texture);
    }
}

void ListClose(Overlay o) {
    ASSERTMSG(List(o), "sm_imageList");
    FrameImageListClose(List(o));
    // Cleared so that the assertion in ListCreate holds if the class is initialised again.
    List(o) = nullptr;
}

// Adds one image stretched over rect. Empty or inverted rectangles, as a frame without a size yet
// would give, are dropped here so that callers needn't test for them.
void AddImage(FrameId id, const FrameRect &rect, Overlay o, uint32_t index, uint32_t layer) {
    if (rect.x1 <= rect.x0 || rect.y1 <= rect.y0)
        return;
    FrameContentAddImage(id, &rect, List(o), index, layer, nullptr);
}

// A paint message carries a bit mask of the layers being redrawn; layer 5, for instance, is asked
// for by bit 0x20. Adding content for a layer that isn't in the mask is avoided by testing this
// first.
bool Painting(const void *msg, uint32_t layer) {
    return (static_cast<const FrameMsgPaint *>(msg)->layers & (1u << layer)) != 0;
}

float TickSeconds(const void *msg) {
    return static_cast<const FrameMsgTick *>(msg)->smoothed;
}

// Shared answers of every overlay: the class's list, a record in the
// instance word from create to destroy, no mouse input.
template <class T>
T *Obj(const FrameMsgHdr *hdr) {
    // Null when the frame has no record, so callers test the result. The create cases don't,
    // because Common has just stored the record by then.
    return hdr->param && *hdr->param ? CtlInstanceGet<T>(hdr) : nullptr;
}

// True means the message is finished and answer is the return value; false sends the caller on, so
// create and destroy still reach its own switch and FrameDefProc. T has to be an aggregate with
// frameId as its first member: T{hdr->frameId} sets that one and leaves the rest to their default
// initialisers.
template <class T>
bool Common(const FrameMsgHdr *hdr, Overlay o, int32_t *answer) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        ListCreate(o);
        *answer = 0;
        return true;
    case FRAME_MSG_CLASS_SHUTDOWN:
        ListClose(o);
        *answer = 0;
        return true;
    case FRAME_MSG_CREATE:
        CtlInstanceCreate<T>(hdr, T{hdr->frameId});
        FrameSetMouseFlags(hdr->frameId, 0, ~0u);
        return false;
    case FRAME_MSG_DESTROY:
        if (T *obj = Obj<T>(hdr))
            CtlInstanceFree(hdr, obj);
        return false;
    default:
        return false;
    }
}

// ------------------------------------------------------------ plain overlays

struct Plain {
    FrameId frameId;
};

// Whole behaviour of an overlay that is one fixed image: it exists or it doesn't, and has no state
// that changes. Paint still goes on to FrameDefProc after the image is added.
int32_t PlainProc(Overlay o, const FrameMsgHdr *hdr, const void *msg, void *out) {
    int32_t answer = 0;
    if (Common<Plain>(hdr, o, &answer))
        return answer;
    if (hdr->msgId == FRAME_MSG_PAINT && Painting(msg, LAYER)) {
        const FrameRect &rect = static_cast<const FrameMsgPaint *>(msg)->frame;
        AddImage(hdr->frameId, rect, o, OVERLAY_ART[o].drawn, LAYER);
    }
    return FrameDefProc(hdr, msg, out);
}

// ------------------------------------------------------------ animated overlays

struct Animation {
    uint32_t frameIndex;
    float frameClock;
};

void AnimationStart(FrameId id, Animation *a) {
    // A random frame and a random part of a frame's time keep overlays created together from
    // animating in step.
    a->frameIndex = RandomRange(0, ANIM_FRAMES);
    a->frameClock = RandomFloatRange(0, ANIM_FRAME_SECONDS);
    // AnimationStep is driven by this tick message, so an overlay that skips AnimationStart would
    // stand still.
    FrameRegisterMsg(id, FRAME_MSG_TICK);
}

// Moves on at most one frame per tick and then restarts the clock from zero, dropping the surplus.
// With ticks of 0.05 s the clock reads 0.05, then 0.10, which passes 0.0625, so the image changes
// every 0.1 s. A long stall therefore costs one step instead of a burst of them.
void AnimationStep(FrameId id, Animation *a, float seconds) {
    a->frameClock += seconds;
    if (a->frameClock >= ANIM_FRAME_SECONDS) {
        a->frameIndex = (a->frameIndex + 1) % ANIM_FRAMES;
        a->frameClock = 0;
        FrameInvalidateLayers(id, 1u << LAYER);
    }
}

// State of the adrenaline fill. The fill height and the flash are independent: flash replaces the
// fill while it is on, and fraction is kept for when it goes off.
struct Adrenaline {
    FrameId frameId;
    float fraction = 1;
    Animation anim{};
    // Infinity means no flash is scheduled: subtracting tick time leaves it infinite, so it never
    // falls to nextThreshold.
    float flashTimer = std::numeric_limits<float>::infinity();
    // The value of flashTimer at which flash toggles next; it moves down after each toggle.
    float nextThreshold = 0;
    bool flash = false;
};

// Counts the flash timer down and toggles flash at each threshold. Once the timer has run out the
// flash stays on until another flash message restarts the cycle, and the test on flash keeps that
// final state from invalidating the layer on every tick.
void AdrenalineTick(Adrenaline *a, float seconds) {
    const FrameId id = a->frameId;
    AnimationStep(id, &a->anim, seconds);
    if (a->flashTimer > 0)
        a->flashTimer -= seconds;
    if (a->flashTimer <= 0) {
        if (!a->flash) {
            a->flash = true;
            FrameInvalidateLayers(id, 1u << LAYER);
        }
    } else if (a->flashTimer <= a->nextThreshold) {
        a->flash = !a->flash;
        // Computed from the timer as it is now and not from the old threshold, so a late tick
        // causes one toggle and no catching up.
        a->nextThreshold = GmCtlSkillAdrenalineNextThreshold(a->flashTimer);
        FrameInvalidateLayers(id, 1u << LAYER);
    }
}

// Draws a textured quad between two texture points. An empty part is skipped, which AdrenalineDraw
// counts on when the fill is at either end. The model is created and closed here; the content gets
// it in between.
void AddPart(FrameId id, const FrameRect &rect, HGrMaterial material, FrameTexPoint pos, FrameTexPoint end) {
    if (rect.x1 <= rect.x0 || rect.y1 <= rect.y0)
        return;
    HGrModel model = FrameModelQuad(rect, pos, end, material);
    FrameContentAddModels(id, 1, &model, LAYER);
    HandleClose(HandleToRec(model));
}

// Split at the fill height: above it the image's first texel row stretched,
// below it the top fraction of the image.
void AdrenalineDraw(const Adrenaline *a, const FrameRect &r) {
    FrameTexPoint dims{}, pos{};
    HGrMaterial material = FrameImageListGetMaterial(List(OVERLAY_ADRENALINE), a->anim.frameIndex, &dims, &pos);
    if (!material)
        return;
    // While flashing, the split drops to the bottom edge, so the lower part is empty and the
    // stretched row covers the whole frame. Otherwise a frame 64 high with fraction 0.25 splits at
    // 16: the row fills 16 to 64, and the first quarter of the image fills 0 to 16.
    const float f = a->flash ? 0 : a->fraction * (r.y1 - r.y0);
    // Both texture points share the same v, which is what stretches a single row over the part.
    AddPart(a->frameId, {r.x0, r.y0 + f, r.x1, r.y1}, material, pos, {pos.u + dims.u, pos.v});
    AddPart(a->frameId, {r.x0, r.y0, r.x1, r.y0 + f}, material, pos, {pos.u + dims.u, pos.v + a->fraction * dims.v});
    // Closed only after both parts have used it.
    GrMaterialClose(material);
}

struct UsePending {
    FrameId frameId;
    Animation anim{};
};

// ------------------------------------------------------------ countdown bar

struct Countdown {
    FrameId frameId;
};

FrameId CountdownBar(FrameId id) {
    return FrameGetChild(id, COUNTDOWN_CHILD_BAR);
}

// Turns a time left and its total into a bar position and a running speed. With value 5 and
// maximum 20 the position is 2500 of 10000 and the speed -500, so the bar empties after 5 seconds.
// An infinite value shows a full bar that stands still.
void CountdownSet(FrameId id, float value, float maximum) {
    const FrameId bar = CountdownBar(id);
    if (!bar)
        return;
    constexpr float RANGE = float(GM_CTL_SKILL_COUNTDOWN_RANGE);
    // The times come from the server: anything that is not a number or
    // not positive empties the bar instead of reaching the conversion.
    uint32_t position = 0;
    float speed = 0;
    const float ratio = value / maximum;
    if (value == std::numeric_limits<float>::infinity()) {
        position = GM_CTL_SKILL_COUNTDOWN_RANGE;
    } else if (maximum != 0 && ratio > 0) {
        // Clamped while still a float, because converting a float beyond the range of uint32_t is
        // undefined. A value above maximum therefore shows as full.
        position = uint32_t(std::min(std::floor(ratio * RANGE), RANGE));
        speed = std::isfinite(maximum) && maximum > 0 ? -(RANGE / maximum) : 0;
    }
    // The old position has to be read before it is overwritten: only a rise, such as a new or
    // extended countdown, sends the jump message, while ordinary corrections downwards don't.
    uint32_t current = 0;
    FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &current);
    if (position > current)
        FrameSendMsg(bar, COUNTDOWN_MSG_JUMP, nullptr, nullptr);
    // The position travels in the message pointer itself, not behind it.
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, reinterpret_cast<const void *>(uintptr_t(position)), nullptr);
    CtlProgressSetSpeed(bar, speed);
}

// Centres the bar at 85% of the width, near the bottom edge. In a 64 by 64 frame with a pixel size
// of 1 the bar is 54.4 wide, starts 4.8 in, and sits floor(2.56) = 2 above the bottom.
void CountdownLayout(FrameId id, const FrameMsgSize *size) {
    const FrameId bar = CountdownBar(id);
    if (!bar)
        return;
    const float w = size->rect.x1 - size->rect.x0, h = size->rect.y1 - size->rect.y0;
    const float barW = w * COUNTDOWN_WIDTH;
    // The bar decides its own height, given the width it is about to get.
    const float barH = FrameGetPreferredSize(bar, barW, h).h;
    const float pixel = FrameGetPixelSize();
    // Rounded down to whole pixels so the gap doesn't land between two; a pixel size of zero gives
    // no gap instead of a division by zero.
    const float bottom = pixel > 0 ? std::floor(h * COUNTDOWN_BOTTOM / pixel) * pixel : 0;
    FrameSetRect(bar, {size->rect.x0 + (w - barW) * 0.5f, size->rect.y0 + bottom}, {barW, barH});
}

// ------------------------------------------------------------ hot-key label

struct HotKey {
    FrameId frameId;
    // KEY_NONE maps to no image, so a label draws nothing until it is given a key.
    uint32_t key = KEY_NONE;
};

// ------------------------------------------------------------ pending file

struct PendingFile {
    FrameId frameId;
    uint32_t m_pendingFileId = 0;
};

// ------------------------------------------------------------ recharge sweep

struct Recharge {
    FrameId frameId;
    CGmClock *clock = nullptr;
    HGrModel model = nullptr;
};

void RechargeStart(Recharge *r, float secondsLeft, float total) {
    // Time already run, never negative: 3 seconds left of 10 gives 7, and 12 left of 10 gives 0. A
    // NaN also fails the comparison and gives 0.
    const float elapsed = total - secondsLeft > 0 ? total - secondsLeft : 0;
    // A total below the time already run (or not a number) comes from the
    // server: the sweep then ends at once instead of stopping the client.
    if (!(elapsed <= total))
        total = elapsed;
    r->clock->Set(elapsed, total);
    // Ticks are wanted only while a sweep runs; the procedure unregisters them when the clock
    // reports its end, so each start has to register again.
    FrameRegisterMsg(r->frameId, FRAME_MSG_TICK);
}

// ------------------------------------------------------------ requirements

struct Requirements {
    FrameId frameId;
    // A new overlay shows no icons but counts as failed until a set message says otherwise.
    GmCtlSkillRequirements values{GM_CTL_SKILL_COMBO_NONE, GM_CTL_SKILL_COMBO_NONE, SKILL_STIPULATIONS_WEAPON_TYPES,
                                  1};
};

// Places up to three icons by fractions of the client area, chosen to suit the art: at 56 by 56,
// 4/7 is 32 and the weapon icon is 56 * 3/8 = 21 wide and 56 * 8/7 = 64 high, matching the image
// sizes in OVERLAY_ART. The weapon icon thus reaches 8 past the y0 edge. It shares the x0, y1
// corner with the required combo, which is added after it.
void RequirementsDrawIcons(const Requirements *q, const FrameRect &r) {
    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    const uint32_t provided = GmCtlSkillProvidedComboImage(q->values.providedCombo);
    const uint32_t weapon = GmCtlSkillRequiredWeaponImage(q->values.requiredWeaponType);
    const uint32_t required = GmCtlSkillRequiredComboImage(q->values.requiredCombo);
    constexpr uint32_t L = GM_CTL_SKILL_REQUIREMENTS_LAYER_ICONS;
    if (provided != GM_CTL_SKILL_IMAGE_NONE)
        AddImage(q->frameId, {r.x1 - w * 4 / 7, r.y1 - h * 4 / 7, r.x1, r.y1}, OVERLAY_PROVIDED_COMBO, provided, L);
    if (weapon != GM_CTL_SKILL_IMAGE_NONE)
        AddImage(q->frameId, {r.x0, r.y1 - h * 8 / 7, r.x0 + w * 3 / 8, r.y1}, OVERLAY_REQUIRED_WEAPON, weapon, L);
    if (required != GM_CTL_SKILL_IMAGE_NONE)
        AddImage(q->frameId, {r.x0, r.y1 - h * 4 / 7, r.x0 + w * 4 / 7, r.y1}, OVERLAY_REQUIRED_COMBO, required, L);
}

}  // namespace

// ------------------------------------------------------------ tables

uint32_t GmCtlSkillHotKeyImage(uint32_t key) {
    // Key codes 49 to 57 and 96 to 104 share images 0 to 8, so 49 and 96 both give image 0.
    if (key >= 49 && key <= 57)
        return key - 49;
    if (key >= 96 && key <= 104)
        return key - 96;
    // Twelve codes take images 10 to 21, the last of the 22 in the hot-key list: 32 gives 10 and
    // 43 gives 21.
    if (key >= 32 && key <= 43)
        return key - 32 + 10;
    if (key == 48 || key == 95)
        return 9;
    return GM_CTL_SKILL_IMAGE_NONE;
}

uint32_t GmCtlSkillProvidedComboImage(uint32_t value) {
    // Maps a combo value to its place on the art sheet, which is ordered differently: value 0 is
    // image 3, value 1 is image 0.
    static const uint32_t IMAGES[] = {3, 0, 1, 2, 4, 5};
    if (value == GM_CTL_SKILL_COMBO_NONE)
        return GM_CTL_SKILL_IMAGE_NONE;
    ASSERTMSG(value < 6, "msg.providedCombo < SKILL_COMBOS");
    return IMAGES[value];
}

uint32_t GmCtlSkillRequiredComboImage(uint32_t value) {
    static const uint32_t IMAGES[] = {3, 0, 1, 2, 4};
    if (value == GM_CTL_SKILL_COMBO_NONE)
        return GM_CTL_SKILL_IMAGE_NONE;
    // Has one value fewer than the provided combos, so 5 is refused here although
    // GmCtlSkillProvidedComboImage accepts it. The value for none is tested first because it lies
    // above the limit.
    ASSERTMSG(value < 5, "msg.requiredCombo < SKILL_COMBO_REQUIREMENTS");
    return IMAGES[value];
}

uint32_t GmCtlSkillRequiredWeaponImage(uint32_t value) {
    static const uint32_t IMAGES[] = {3, 0, 4, 2, 5, 7, 8, 6, 1};
    // The type count itself is allowed and stands for no weapon; it returns before the table is
    // read, which has entries for 0 to 8 only.
    ASSERTMSG(value <= SKILL_STIPULATIONS_WEAPON_TYPES, "msg.requiredWeaponType <= SKILL_STIPULATIONS_WEAPON_TYPES");
    return value == SKILL_STIPULATIONS_WEAPON_TYPES ? GM_CTL_SKILL_IMAGE_NONE : IMAGES[value];
}

// Toggles come closer together as time runs out, by an eighth of what is left within the step
// bounds. At 4 s the step of 0.5 is cut to a third, giving about 3.667; at 1 s the next is 0.875;
// at 0.05 s the minimum step would go below zero, so the result is 0.
float GmCtlSkillAdrenalineNextThreshold(float timer) {
    const float step = std::max(timer / 8, FLASH_STEP_MIN);
    return std::max(0.0f, timer - std::min(step, FLASH_STEP_MAX));
}

// ------------------------------------------------------------ procedures

int32_t GmCtlSkillDisabledProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return PlainProc(OVERLAY_DISABLED, hdr, msg, out);
}
int32_t GmCtlSkillSelectedProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return PlainProc(OVERLAY_SELECTED, hdr, msg, out);
}
int32_t GmCtlSkillHoverProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return PlainProc(OVERLAY_HOVER, hdr, msg, out);
}
int32_t GmCtlSkillActiveProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return PlainProc(OVERLAY_ACTIVE, hdr, msg, out);
}
int32_t GmCtlSkillUsableProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return PlainProc(OVERLAY_USABLE, hdr, msg, out);
}
int32_t GmCtlSkillDropTargetProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return PlainProc(OVERLAY_DROP_TARGET, hdr, msg, out);
}

// Works like a plain overlay except that it needs the model back to tint it, so it calls
// FrameContentAddImage itself and repeats the empty-rectangle test from AddImage.
int32_t GmCtlSkillNotAllowedProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    int32_t answer = 0;
    if (Common<Plain>(hdr, OVERLAY_NOT_ALLOWED, &answer))
        return answer;
    if (hdr->msgId == FRAME_MSG_PAINT && Painting(msg, LAYER)) {
        const FrameRect &r = static_cast<const FrameMsgPaint *>(msg)->frame;
        if (r.x1 > r.x0 && r.y1 > r.y0) {
            HGrModel model = nullptr;
            FrameContentAddImage(hdr->frameId, &r, List(OVERLAY_NOT_ALLOWED), 0, LAYER, &model);
            // The model comes back through the out parameter and is closed here after the tint is
            // set; null means there is nothing to tint.
            if (model) {
                GrModelSetColor(model, &NOT_ALLOWED_TINT);
                HandleClose(HandleToRec(model));
            }
        }
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t GmCtlSkillAdrenalineProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    int32_t answer = 0;
    if (Common<Adrenaline>(hdr, OVERLAY_ADRENALINE, &answer))
        return answer;
    Adrenaline *a = Obj<Adrenaline>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        AnimationStart(hdr->frameId, &a->anim);
        break;
    case FRAME_MSG_TICK:
        if (a)
            AdrenalineTick(a, TickSeconds(msg));
        break;
    case FRAME_MSG_PAINT:
        if (a && Painting(msg, LAYER))
            AdrenalineDraw(a, static_cast<const FrameMsgPaint *>(msg)->frame);
        break;
    case GM_CTL_SKILL_ADRENALINE_MSG_FRACTION: {
        const float given = *static_cast<const float *>(msg);
        // Kept within 0 to 1 so the split stays inside the frame. A NaN fails the comparison and
        // becomes 0.
        const float fraction = given > 0 ? std::min(given, 1.0f) : 0.0f;
        if (a && fraction != a->fraction) {
            a->fraction = fraction;
            FrameInvalidateLayers(hdr->frameId, 1u << LAYER);
        }
        return 0;
    }
    case GM_CTL_SKILL_ADRENALINE_MSG_FLASH:
        if (a) {
            const float given = *static_cast<const float *>(msg);
            const float seconds = given > 0 ? given : 0.0f;
            a->flashTimer = seconds;
            // With 10 seconds the first toggle waits until 4 are left; with 2 seconds the
            // threshold is 2, so the next tick toggles at once. Zero or less makes the next tick
            // switch the flash on and keep it there.
            a->nextThreshold = std::min(seconds, FLASH_FIRST_THRESHOLD);
            a->flash = false;
            FrameInvalidateLayers(hdr->frameId, 1u << LAYER);
        }
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Shares the animation code with the adrenaline fill, but draws the current frame whole, with no
// fill or flash.
int32_t GmCtlSkillUsePendingProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    int32_t answer = 0;
    if (Common<UsePending>(hdr, OVERLAY_USE_PENDING, &answer))
        return answer;
    UsePending *u = Obj<UsePending>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        AnimationStart(hdr->frameId, &u->anim);
        break;
    case FRAME_MSG_TICK:
        if (u)
            AnimationStep(hdr->frameId, &u->anim, TickSeconds(msg));
        break;
    case FRAME_MSG_PAINT:
        if (u && Painting(msg, LAYER))
            AddImage(hdr->frameId, static_cast<const FrameMsgPaint *>(msg)->frame, OVERLAY_USE_PENDING,
                     u->anim.frameIndex, LAYER);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Owns a child progress bar that does the drawing, so there is no image list and no paint case.
// The maximum is set at creation and must equal the range CountdownSet scales to.
int32_t GmCtlSkillCountdownProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        CtlInstanceCreate<Countdown>(hdr, Countdown{id});
        FrameSetMouseFlags(id, 0, ~0u);
        const FrameId bar = FrameCreate(id, 0, COUNTDOWN_CHILD_BAR, UiCtlProgressRectProc, 0, nullptr);
        // The bar is a frame with mouse flags of its own, so clearing those of the overlay isn't
        // enough.
        FrameSetMouseFlags(bar, 0, ~0u);
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_MAX, reinterpret_cast<const void *>(uintptr_t(GM_CTL_SKILL_COUNTDOWN_RANGE)),
                     nullptr);
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, nullptr, nullptr);
        break;
    }
    case FRAME_MSG_DESTROY:
        if (auto *c = Obj<Countdown>(hdr))
            CtlInstanceFree(hdr, c);
        break;
    case FRAME_MSG_SIZE:
        CountdownLayout(id, static_cast<const FrameMsgSize *>(msg));
        break;
    // The colour is the message pointer's value and is passed on untouched. Message numbers repeat
    // between the overlays: this same number carries a float pointer for the adrenaline fill, so a
    // message must go to the right child.
    case GM_CTL_SKILL_COUNTDOWN_MSG_COLOR:
        if (const FrameId bar = CountdownBar(id))
            FrameSendMsg(bar, COUNTDOWN_MSG_COLOR, msg, nullptr);
        return 0;
    case GM_CTL_SKILL_COUNTDOWN_MSG_VALUE: {
        const auto *v = static_cast<const float *>(msg);
        CountdownSet(id, v[0], v[1]);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t GmCtlSkillHotKeyProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    int32_t answer = 0;
    if (Common<HotKey>(hdr, OVERLAY_HOT_KEY, &answer))
        return answer;
    HotKey *k = Obj<HotKey>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        // Asks for a square of fixed size, reduced on either side when less room is offered.
        m->size[0] = std::min(m->maxWidth, float(GM_CTL_SKILL_HOT_KEY_SIZE));
        m->size[1] = std::min(m->maxHeight, float(GM_CTL_SKILL_HOT_KEY_SIZE));
        return 1;
    }
    case FRAME_MSG_PAINT:
        if (k && Painting(msg, LAYER)) {
            const uint32_t image = GmCtlSkillHotKeyImage(k->key);
            if (image != GM_CTL_SKILL_IMAGE_NONE)
                AddImage(hdr->frameId, static_cast<const FrameMsgPaint *>(msg)->frame, OVERLAY_HOT_KEY, image, LAYER);
        }
        break;
    case GM_CTL_SKILL_HOT_KEY_MSG_KEY: {
        // The key code is the pointer value, not something it points to.
        const uint32_t key = uint32_t(reinterpret_cast<uintptr_t>(msg));
        ASSERTMSG(key <= KEY_NONE, "key <= KEYS");
        if (k && key != k->key) {
            k->key = key;
            FrameInvalidate(hdr->frameId);
        }
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t GmCtlSkillPendingFileProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    int32_t answer = 0;
    if (Common<PendingFile>(hdr, OVERLAY_PENDING_FILE, &answer))
        return answer;
    PendingFile *p = Obj<PendingFile>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // At creation msg points at the create parameter, which holds the file id. Zero is
        // rejected, as there would be no file to wait for.
        const uint32_t fileId = uint32_t(*static_cast<const uintptr_t *>(msg));
        ASSERTMSG(fileId, "m_pendingFileId");
        p->m_pendingFileId = fileId;
        FrameSetTimer(hdr->frameId, GM_CTL_SKILL_PENDING_TIMER, GM_CTL_SKILL_PENDING_POLL_SECONDS);
        break;
    }
    case FRAME_MSG_TIMER:
        if (p && static_cast<const FrameMsgTimer *>(msg)->code == GM_CTL_SKILL_PENDING_TIMER) {
            // The timer is set again after each miss and not after a hit, so polling stops once
            // the fade begins. FRAME_FADE_DESTROY ties the end of the overlay to the end of the
            // fade, without help from the parent.
            if (FileExists(nullptr, p->m_pendingFileId, 0))
                FrameFade(hdr->frameId, 1, 0, GM_CTL_SKILL_PENDING_FADE_SECONDS, FRAME_FADE_DESTROY);
            else
                FrameSetTimer(hdr->frameId, GM_CTL_SKILL_PENDING_TIMER, GM_CTL_SKILL_PENDING_POLL_SECONDS);
            return 0;
        }
        break;
    case FRAME_MSG_PAINT:
        if (p && Painting(msg, LAYER))
            AddImage(hdr->frameId, static_cast<const FrameMsgPaint *>(msg)->frame, OVERLAY_PENDING_FILE, 0, LAYER);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Has no image list, so it doesn't use Common and looks its record up before the switch, destroy
// included.
int32_t GmCtlSkillRechargeProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    Recharge *r = Obj<Recharge>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        r = CtlInstanceCreate<Recharge>(hdr, Recharge{id});
        FrameSetMouseFlags(id, 0, ~0u);
        r->clock = new CGmClock(0);
        // Built once for a unit square and scaled at paint time, so a change of frame size needs
        // no new model.
        r->model = r->clock->CreateModel({0, 0, 1, 1});
        break;
    case FRAME_MSG_DESTROY:
        if (r) {
            if (r->model)
                HandleClose(HandleToRec(r->model));
            delete r->clock;
            CtlInstanceFree(hdr, r);
        }
        break;
    case FRAME_MSG_TICK:
        if (r && !r->clock->Advance(TickSeconds(msg))) {
            // Ticks are unregistered before the parent hears of it: if the parent answers by
            // starting another sweep, the registration made by RechargeStart survives. The record
            // isn't touched after the notification.
            FrameUnregisterMsg(id, FRAME_MSG_TICK);
            FrameNotifyParent(id, FRAME_NOTIFY_EX, 0, 0);
            return 0;
        }
        break;
    case FRAME_MSG_PAINT:
        if (r && r->model && Painting(msg, LAYER)) {
            const FrameRect &f = static_cast<const FrameMsgPaint *>(msg)->frame;
            if (f.x1 > f.x0 && f.y1 > f.y0) {
                // Maps the unit square to the frame: for x from 10 to 74 the scale is 64 and the
                // offset 10, so 0 lands on 10 and 1 on 74. The world transform is reset first so
                // that nothing left in it is combined with this.
                const float scale[3] = {f.x1 - f.x0, f.y1 - f.y0, 1}, at[3] = {f.x0, f.y0, 0};
                GrTransformSetIdentity(GR_TRANSFORM_WORLD);
                GrTransformScaleTranslate(GR_TRANSFORM_WORLD, scale, at);
                GrModelSetTransform(r->model, 0);
                FrameContentAddModels(id, 1, &r->model, LAYER);
            }
        }
        break;
    case GM_CTL_SKILL_RECHARGE_MSG_START:
        if (r) {
            const auto *v = static_cast<const float *>(msg);
            RechargeStart(r, v[0], v[1]);
        }
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Draws on two layers, the failed image over the frame and the icons over the client area, and
// repaints only those the paint message asks for. Four lists belong to the class, so init and
// shutdown loop over the same set; an overlay added to one loop must be added to the other.
int32_t GmCtlSkillRequirementsProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        for (Overlay o : {OVERLAY_PROVIDED_COMBO, OVERLAY_REQUIRED_COMBO, OVERLAY_REQUIRED_WEAPON, OVERLAY_FAILED})
            ListCreate(o);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        for (Overlay o : {OVERLAY_PROVIDED_COMBO, OVERLAY_REQUIRED_COMBO, OVERLAY_REQUIRED_WEAPON, OVERLAY_FAILED})
            ListClose(o);
        return 0;
    case FRAME_MSG_CREATE:
        CtlInstanceCreate<Requirements>(hdr, Requirements{hdr->frameId});
        FrameSetMouseFlags(hdr->frameId, 0, ~0u);
        break;
    case FRAME_MSG_DESTROY:
        if (auto *q = Obj<Requirements>(hdr))
            CtlInstanceFree(hdr, q);
        break;
    case FRAME_MSG_PAINT:
        if (const auto *q = Obj<Requirements>(hdr)) {
            const auto *paint = static_cast<const FrameMsgPaint *>(msg);
            if (q->values.failed && Painting(msg, LAYER))
                AddImage(hdr->frameId, paint->frame, OVERLAY_FAILED, 0, LAYER);
            if (Painting(msg, GM_CTL_SKILL_REQUIREMENTS_LAYER_ICONS))
                RequirementsDrawIcons(q, paint->client);
        }
        break;
    case GM_CTL_SKILL_REQUIREMENTS_MSG_GET_FAILED: {
        const auto *q = Obj<Requirements>(hdr);
        *static_cast<uint32_t *>(out) = q ? q->values.failed : 0;
        return 1;
    }
    case GM_CTL_SKILL_REQUIREMENTS_MSG_SET: {
        auto *q = Obj<Requirements>(hdr);
        const auto *v = static_cast<const GmCtlSkillRequirements *>(msg);
        // The images are looked up here so that a bad value fails at once.
        GmCtlSkillProvidedComboImage(v->providedCombo);
        GmCtlSkillRequiredComboImage(v->requiredCombo);
        GmCtlSkillRequiredWeaponImage(v->requiredWeaponType);
        // A missing record counts as unchanged. Equal values skip the invalidation, so callers may
        // resend the same requirements freely, and the result tells them whether anything
        // differed.
        const bool changed = q && (q->values.providedCombo != v->providedCombo ||
                                   q->values.requiredCombo != v->requiredCombo ||
                                   q->values.requiredWeaponType != v->requiredWeaponType ||
                                   q->values.failed != v->failed);
        if (changed) {
            q->values = *v;
            FrameInvalidate(hdr->frameId);
        }
        // The out pointer is optional here, unlike in the get-failed message, which writes to it
        // without a test.
        if (out)
            *static_cast<uint32_t *>(out) = changed ? 1 : 0;
        return changed ? 1 : 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
