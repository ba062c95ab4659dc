/*
 * Two frame procedures share the work. The bar creates the buttons as children whose codes equal
 * their states, sends them the context's current state and asks the stage for a camera mode; each
 * button keeps its own copy of the current state and picks its shape from it. A left click travels
 * from button to bar as a child notice, from there into the context, and comes back through
 * BarRefresh, which state and profession messages also reach. The square buttons draw from one
 * image list that exists between class init and class shutdown.
 */
#include "ui/game/charcreate/crstate.h"

#include <algorithm>

#include "base/os/exe/errdump/ederror.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/game/charcreate/crcontext.h"
#include "ui/uipregame.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t LAYOUT_TYPES = 3;
constexpr uint32_t BUTTON_LAYOUT_TYPE = 1;
constexpr uint32_t STYLE_BUTTON = 0x100;
constexpr uint32_t STYLE_LABEL = 0x20300;
constexpr int32_t BUTTON_TEXT_STYLE = 8;
constexpr int32_t LABEL_TEXT_STYLE = 7;
constexpr int32_t BAR_LAYER = 1;
constexpr uint32_t BUTTON_LAYER = 0;
constexpr uint32_t MARK_LAYER = 1;
// The label sits this far below the top of the 32-high band.
constexpr float LABEL_DROP = 9;
// The wide button: caps 16 wide from the two halves of a 64-texel texture,
// one texel of border left out all round.
constexpr float WIDE_CAP = 16;
constexpr FramePixelSize WIDE_ART_DIMS{64, 64};

// Names of the states, by state.
constexpr uint32_t s_stateNames[CREATE_STATES] = {348, 349, 351, 346, 347, 350};
// Stage camera mode (pre-game stage message 81) of each state.
constexpr uint32_t s_cameraMode[CREATE_STATES] = {0, 0, 0, 2, 1, 3};
// States 3, 4 and 5 count as later; the table gives 0, 1 and 2 the same mode.
constexpr uint32_t FIRST_LATER_STATE = 3;

// Instance data of the bar frame. A child code indexes `states`, so both run from 0 to count - 1.
// The context is borrowed: destroying the bar frees this struct and leaves the context alone.
struct CrStateBar {
    CrContext *context;
    FrameId frameId;
    uint32_t count;
    uint32_t states[CR_STATE_BUTTONS] = {};
    uint32_t visitedLater = 0;  // the player has reached the appearance state or a later one
};

// Comparing `current` with `state` decides the look: equal is wide with the label, a smaller
// `state` is square with a mark, a larger one is a plain square.
struct CrStateButton {
    uint32_t current;  // CREATE_STATES until the first update
    FrameId frameId;
    uint32_t layoutType;
    uint32_t state;
};

// Shared by the buttons of the class, owned by CrStateButtonProc; null outside class init and
// shutdown.
HFrameImageList s_images;

// ------------------------------------------------------------ button

void ButtonCreate(const FrameMsgHdr *hdr, const CrStateButtonCreate *param) {
    ASSERTMSG(param, "msg.createParam");
    ASSERTMSG(param->layoutType < LAYOUT_TYPES, "layoutType < LAYOUT_TYPES");
    ASSERTMSG(param->state < CREATE_STATES, "state < CREATE_STATES");
    // The fields needed are copied here because the bar passes a parameter that lives on its
    // stack. CREATE_STATES equals no valid state, so a new button starts out square.
    CtlInstanceCreate<CrStateButton>(hdr, CREATE_STATES, hdr->frameId, param->layoutType, param->state);
    const FrameId label = FrameCreate(hdr->frameId, STYLE_LABEL, CR_STATE_BUTTON_CHILD_LABEL, CtlTextProc,
                                      reinterpret_cast<uintptr_t>(TextEncodeId(s_stateNames[param->state])),
                                      u"Label");
    FrameSetTextStyle(label, LABEL_TEXT_STYLE);
    // Hidden until ButtonSetCurrent finds that this button's state is the current one.
    FrameShow(label, 0);
}

// Measuring, label placement and the wide art take the label's size from here, which keeps the
// three in step.
FrameSize LabelSize(FrameId id) {
    return FrameGetPreferredSize(FrameGetChild(id, CR_STATE_BUTTON_CHILD_LABEL), 0, 0);
}

// A label 50 wide makes the current button 82 x 32; the others stay 32 x 32.
void ButtonMeasure(const CrStateButton *button, const FrameMsgMeasure *m) {
    m->size[0] = CR_STATE_BUTTON_SIDE;
    m->size[1] = CR_STATE_BUTTON_SIDE;
    if (button->current == button->state)
        m->size[0] += LabelSize(button->frameId).w;
}

void ButtonSize(FrameId id, const FrameMsgSize *size) {
    // y counts upwards from the bottom edge. With a button 32 high and a label 12 high, top is 9
    // and the label's y is 32 - 9 - 12 = 11, so it spans 11 to 23.
    const FrameSize label = LabelSize(id);
    // Centred across; its top LABEL_DROP below the top of the centred band.
    const float top = (size->height - CR_STATE_BUTTON_SIDE) / 2 + LABEL_DROP;
    FrameSetRect(FrameGetChild(id, CR_STATE_BUTTON_CHILD_LABEL),
                 {(size->width - label.w) / 2, size->height - top - label.h}, label);
}

// Repaints this button but does not lay out the row again, although its width may have changed;
// BarRefresh does that once for the whole bar.
void ButtonSetCurrent(CrStateButton *button, uint32_t current) {
    FrameShow(FrameGetChild(button->frameId, CR_STATE_BUTTON_CHILD_LABEL), current == button->state);
    button->current = current;
    FrameInvalidate(button->frameId);
}

void AddWide(FrameId id, const FrameRect &client, float labelWidth) {
    char16_t path[3];
    UiArtPath(CR_STATE_BUTTON_WIDE_ART, path);
    // For a label 50 wide and x0 = 0, x1 is 82: left cap 0 to 16, middle 16 to 66, right cap 66 to
    // 82.
    const float x0 = client.x0, x1 = client.x0 + labelWidth + 2 * WIDE_CAP;
    const FrameRect left{x0, client.y0, x0 + WIDE_CAP, client.y1};
    const FrameRect middle{x0 + WIDE_CAP, client.y0, x1 - WIDE_CAP, client.y1};
    const FrameRect right{x1 - WIDE_CAP, client.y0, x1, client.y1};
    // Gives 32 and 62. The left cap takes 31 texel columns from 1, the right cap 31 from 32, and
    // the middle stretches the two columns at the seam, 31 and 32, over the label's width.
    const uint32_t half = WIDE_ART_DIMS.x / 2, h = WIDE_ART_DIMS.y - 2;
    FrameContentAddArt(id, &left, path, WIDE_ART_DIMS, {1, 1}, {half - 1, h}, 0, 0, BUTTON_LAYER, nullptr);
    FrameContentAddArt(id, &middle, path, WIDE_ART_DIMS, {half - 1, 1}, {2, h}, 0, 0, BUTTON_LAYER, nullptr);
    FrameContentAddArt(id, &right, path, WIDE_ART_DIMS, {half, 1}, {half - 1, h}, 0, 0, BUTTON_LAYER, nullptr);
}

void ButtonPaint(const CrStateButton *button, const FrameMsgPaint *paint) {
    const FrameId id = button->frameId;
    // The current button has no square and no mark, so it returns even when just the mark layer is
    // asked for.
    if (button->current == button->state) {
        if (paint->layers & (1u << BUTTON_LAYER))
            AddWide(id, paint->client, LabelSize(id).w);
        return;
    }
    if (!s_images)
        return;
    const float x = (paint->width - CR_STATE_BUTTON_SIDE) / 2, y = (paint->height - CR_STATE_BUTTON_SIDE) / 2;
    const FrameRect square{x, y, x + CR_STATE_BUTTON_SIDE, y + CR_STATE_BUTTON_SIDE};
    if (paint->layers & (1u << BUTTON_LAYER))
        FrameContentAddImage(id, &square, s_images, CR_STATE_IMAGE_PLAIN, BUTTON_LAYER, nullptr);
    // Passed means a lower number, not visited: going back from state 3 to 1 leaves a mark on
    // button 0 alone. The CREATE_STATES test matters before the first update, when `current` is 6
    // and would otherwise mark all six buttons.
    if (button->state < button->current && button->current < CREATE_STATES && (paint->layers & (1u << MARK_LAYER)))
        FrameContentAddImage(id, &square, s_images, CR_STATE_IMAGE_DONE, MARK_LAYER, nullptr);
}

// ------------------------------------------------------------ bar

CrStateBar *Bar(const FrameMsgHdr *hdr) {
    return CtlInstanceGet<CrStateBar>(hdr);
}

// Once the player has seen the appearance, body or name state, the early
// states keep the camera of the name state.
uint32_t CameraMode(CrStateBar *bar, uint32_t state) {
    if (state < FIRST_LATER_STATE)
        return bar->visitedLater ? s_cameraMode[CREATE_STATES - 1] : s_cameraMode[0];
    // Remembered for the life of the bar; nothing resets it. Entering states 1, 3, 0 in turn thus
    // gives modes 0, 2, 3.
    bar->visitedLater = 1;
    return s_cameraMode[std::min(state, CREATE_STATES - 1)];
}

void BarRefresh(CrStateBar *bar) {
    const uint32_t state = bar->context->GetState();
    // A state without a button leaves the buttons, the layout and the camera as they were.
    if (std::find(bar->states, bar->states + bar->count, state) == bar->states + bar->count)
        return;
    // Told to all, since one button turns wide, another turns square and the marks between them
    // change.
    for (uint32_t i = 0; i < bar->count; ++i)
        FrameSendMsg(FrameGetChild(bar->frameId, int32_t(i)), CR_STATE_BUTTON_MSG_SET_CURRENT,
                     FrameMsgFromValue(int32_t(state)), nullptr);
    // Comes after the messages because ButtonMeasure reads the state they deliver.
    FrameInvalidateLayout(bar->frameId);
    // Worked out before looking for the stage, so a later state is remembered even when there is
    // no stage frame to tell.
    const uint32_t mode = CameraMode(bar, state);
    if (const FrameId stage = bar->context->GetStageFrame())
        FrameSendMsg(stage, PREGAME_MSG_SET_CAMERA_MODE, &mode, nullptr);
}

void BarCreate(const FrameMsgHdr *hdr, CrContext *context) {
    ASSERTMSG(context, "msg.createParam");
    const FrameId id = hdr->frameId;
    CrStateBar *bar = CtlInstanceCreate<CrStateBar>(hdr, context, id, CR_STATE_BUTTONS);
    for (uint32_t i = 0; i < bar->count; ++i) {
        // Button index, child code and state are the same number.
        bar->states[i] = i;
        const CrStateButtonCreate param{i, i, BUTTON_LAYOUT_TYPE};
        const FrameId button = FrameCreate(id, STYLE_BUTTON, int32_t(i), CrStateButtonProc,
                                           reinterpret_cast<uintptr_t>(&param), u"Button");
        FrameSetTextStyle(button, BUTTON_TEXT_STYLE);
    }
    // Gives the new buttons their first state and the stage its first camera mode, without waiting
    // for a change message.
    BarRefresh(bar);
    FrameRegisterMsg(id, CR_MSG_STATE_CHANGED);
    FrameRegisterMsg(id, CR_MSG_PROFESSION_CHANGED);
    FrameSetLayer(id, BAR_LAYER);
}

void BarNotify(CrStateBar *bar, const FrameMsgNotify *n) {
    // The negative test comes before the cast, which would turn -1 into a huge index.
    if (n->notifyCode != FRAME_NOTIFY_CLICK || n->childCode < 0 || uint32_t(n->childCode) >= bar->count)
        return;
    // For a click, param1 carries the mouse message; only button 0 counts.
    const auto *mouse = reinterpret_cast<const FrameMsgMouse *>(n->param1);
    if (!mouse || mouse->button != 0)
        return;
    bar->context->SetState(bar->states[n->childCode]);
    // Reads the state back from the context, so the bar shows what the context holds, not simply
    // which button was clicked. Refreshing again for the same state just repeats the same values.
    BarRefresh(bar);
    char16_t path[3];
    UiPlaySound(UiArtPath(CR_STATE_SOUND, path), 0);
}

// The buttons in a row at their preferred sizes, centred across the bar.
void BarSize(const CrStateBar *bar, const FrameMsgSize *size) {
    FrameSize sizes[CR_STATE_BUTTONS];
    float total = 0;
    // Two passes, because the starting x depends on the total. With a 50 wide label the total is 6
    // * 32 + 50 = 242, so in a bar 600 wide the row starts at 179. A row wider than the bar
    // overhangs both ends equally.
    for (uint32_t i = 0; i < bar->count; ++i) {
        sizes[i] = FrameGetPreferredSize(FrameGetChild(bar->frameId, int32_t(i)), size->width, size->height);
        total += sizes[i].w;
    }
    float x = (size->width - total) / 2;
    for (uint32_t i = 0; i < bar->count; ++i) {
        FrameSetRect(FrameGetChild(bar->frameId, int32_t(i)), {x, 0}, sizes[i]);
        x += sizes[i].w;
    }
}

}  // namespace

int32_t CrStateButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        ASSERTMSG(!s_images, "!s_images");
        char16_t path[3];
        s_images = FrameImageListCreate(GR_FORMAT_ARGB8888, 0, 0, {32, 32}, {64, 64},
                                        UiArtPath(CR_STATE_BUTTON_ART, path), 4);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        if (s_images)
            FrameImageListClose(s_images);
        // Cleared so that ButtonPaint sees there are no images and a later class init passes its
        // assertion.
        s_images = nullptr;
        return 0;
    case FRAME_MSG_CREATE:
        ButtonCreate(hdr, reinterpret_cast<const CrStateButtonCreate *>(*static_cast<const uintptr_t *>(msg)));
        return 0;
    case FRAME_MSG_DESTROY:
        // The instance is freed only if one was stored; the default handler still runs afterwards.
        if (hdr->param && *hdr->param)
            CtlInstanceFree(hdr, CtlInstanceGet<CrStateButton>(hdr));
        break;
    case FRAME_MSG_MEASURE: {
        // The default handler goes first so that the size written by ButtonMeasure is the one that
        // stands.
        const int32_t result = FrameDefProc(hdr, msg, out);
        ButtonMeasure(CtlInstanceGet<CrStateButton>(hdr), static_cast<const FrameMsgMeasure *>(msg));
        return result;
    }
    case FRAME_MSG_SIZE:
        ButtonSize(hdr->frameId, static_cast<const FrameMsgSize *>(msg));
        return 0;
    case FRAME_MSG_PAINT:
        ButtonPaint(CtlInstanceGet<CrStateButton>(hdr), static_cast<const FrameMsgPaint *>(msg));
        break;
    case CR_STATE_BUTTON_MSG_SET_CURRENT:
        ButtonSetCurrent(CtlInstanceGet<CrStateButton>(hdr), uint32_t(CtlMsgArg(msg)));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t CrStateBarProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        BarCreate(hdr, reinterpret_cast<CrContext *>(*static_cast<const uintptr_t *>(msg)));
        return 0;
    case FRAME_MSG_DESTROY:
        if (hdr->param && *hdr->param)
            CtlInstanceFree(hdr, Bar(hdr));
        break;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if (paint->layers & (1u << UI_ART_LAYER))
            UiArtAddBottomBar(hdr->frameId, paint->width, UI_ART_LAYER);
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY:
        BarNotify(Bar(hdr), static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case FRAME_MSG_SIZE:
        BarSize(Bar(hdr), static_cast<const FrameMsgSize *>(msg));
        return 0;
    case CR_MSG_STATE_CHANGED:
    // The state may be unchanged here; the refresh then sends the stage the same camera mode
    // again.
    case CR_MSG_PROFESSION_CHANGED:
        BarRefresh(Bar(hdr));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
