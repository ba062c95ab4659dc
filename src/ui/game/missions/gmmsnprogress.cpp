/*
 * Shows the mission's progress bars as a stack of items that fade in and out as the mission client
 * reports them added or removed. The container makes one child per progress id, and each item
 * holds a label, a tooltip and a bar, which in turn wraps the fill control. Notifications carry
 * only the id; item and bar then fetch the current data themselves. Orientation runs the other
 * way, from the container's layout down to the items and on to their bars, and must arrive before
 * they are measured. In one particular mission the bar follows its value through a spring on each
 * tick instead of using the control's own speed.
 */
#include "ui/game/missions/gmmsnprogress.h"

#include <algorithm>
#include <cmath>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/mscliclock.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlprogress.h"
#include "ui/uitip.h"

namespace {

using P = FrameMarginsParams;

// Passed as the limit on the axis a measurement should not restrict.
constexpr float UNBOUNDED = 100000.0f;
constexpr uint32_t ITEM_STYLES = 0x100;
constexpr uint32_t BAR_STYLES = 0x300;
constexpr uint32_t LABEL_STYLES = 0x80300;
constexpr uint32_t CONTROL_STYLES = 0x80;
constexpr float BAR_THICKNESS = 16, BAR_MIN_LENGTH = 150;
constexpr float GAP_VERTICAL_BARS = 2, GAP_HORIZONTAL_BARS = 3;
constexpr uint32_t ART_SIZE = 32, ART_OP = 7, ART_FLAGS = 0;
constexpr uint32_t TIP_LEFT_ITEM = 12, TIP_LEFT_TIP = 10;
constexpr uint32_t LABEL_MARGINS = P::TOP | P::LEFT | P::CONSUME_V;  // 0x114
constexpr uint32_t FILL_MARGINS = P::FILL_H | P::FILL_V;            // 0x60

// The create message starts with the creation parameter, here the address of an id. Without one
// the result is MISSION_PROGRESS_BAR_COUNT, one past the last valid id, which callers can test
// for.
uint32_t IdOf(const void *createMsg) {
    const auto *id = reinterpret_cast<const uint32_t *>(*static_cast<const uintptr_t *>(createMsg));
    return id ? *id : MISSION_PROGRESS_BAR_COUNT;
}

bool IsSmoothMission() {
    return MissionCliGetMissionId() == GM_MISSION_PROGRESS_SMOOTH_MISSION;
}

const void *Arg(uint32_t value) {
    return reinterpret_cast<const void *>(uintptr_t(value));
}

// ------------------------------------------------------------------ bar
class CGmMissionProgressBar : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        m_item = IdOf(msg);
        if (m_item >= MISSION_PROGRESS_BAR_COUNT)
            LogMsgA(2, "Mission progress: bar created without an item id");
        FrameSetMouseFlags(id, 0, ~0u);
        // The control must exist, with its maximum set, before the update below, which looks it up
        // by its child code and sends it a value on that scale.
        const FrameId control =
            FrameCreate(id, CONTROL_STYLES, GM_MISSION_PROGRESS_BAR_CONTROL, UiCtlProgressFillProc, 0, nullptr);
        if (control)
            FrameSendMsg(control, CTL_PROGRESS_MSG_SET_MAX, Arg(GM_MISSION_PROGRESS_MAX), nullptr);
        GmMissionProgressBarUpdate();
        FrameRegisterMsg(id, UI_MSG_MISSION_PROGRESS_CHANGED);
        // Only the spring needs ticks; in other missions the bar changes on notifications alone.
        if (IsSmoothMission())
            FrameRegisterMsg(id, FRAME_MSG_TICK);
    }
    void OnMeasure(const FrameMsgMeasure *m) override {
        // Orientation 0 is horizontal. The bar takes the offered length but at least 150: 400
        // stays 400, while 100 becomes 150. The thickness stays 16.
        if (m_orientation == 0) {
            m->size[0] = std::max(m->maxWidth, BAR_MIN_LENGTH);
            m->size[1] = BAR_THICKNESS;
        } else {
            m->size[0] = BAR_THICKNESS;
            m->size[1] = std::max(m->maxHeight, BAR_MIN_LENGTH);
        }
    }
    void OnTick(const FrameMsgTick *tick) override {
        // The step runs first, towards the target of the last update. The update then shows the
        // new position and picks up the latest fraction as the next target.
        GmMissionProgressSpringStep(&m_spring, GM_MISSION_PROGRESS_SMOOTH_SECONDS, tick->smoothed);
        GmMissionProgressBarUpdate();
    }
    void SetOrientation(uint32_t orientation) {
        // The container sends the orientation again on each layout, so an unchanged value must not
        // invalidate the size and so ask for yet another layout.
        if (orientation == m_orientation)
            return;
        m_orientation = orientation;
        FrameInvalidateSize(ThisFrame());
    }
    // The item's data is gone while the item fades out after its removal:
    // the bar then keeps what it shows.
    void GmMissionProgressBarUpdate() {
        MissionCliProgress data;
        if (!MissionCliProgressGet(m_item, &data))
            return;
        const FrameId control = FrameGetChild(ThisFrame(), GM_MISSION_PROGRESS_BAR_CONTROL);
        if (!control)
            return;
        float shown = data.fraction;
        // With the spring, the fraction only moves the target and the control gets the spring's
        // position, which starts at 0, so a new bar grows from empty. Otherwise the control gets
        // the fraction directly, and the rate, scaled to the control's units, sets its speed.
        if (IsSmoothMission()) {
            m_spring.target = data.fraction;
            shown = m_spring.current;
        } else {
            CtlProgressSetSpeed(control, data.rate * float(GM_MISSION_PROGRESS_MAX));
        }
        FrameSendMsg(control, CTL_PROGRESS_MSG_SET_CURRENT, Arg(GmMissionProgressControlValue(shown)), nullptr);
        FrameSendMsg(control, UI_CTL_PROGRESS_FILL_MSG_ARROWS, Arg(uint32_t(data.value)), nullptr);
        FrameSendMsg(control, UI_CTL_PROGRESS_FILL_MSG_FILL_COLOR, Arg(uint32_t(data.firstValue)), nullptr);
        FrameSendMsg(control, UI_CTL_PROGRESS_FILL_MSG_BORDER_COLOR, Arg(uint32_t(data.secondValue)), nullptr);
    }
    // Copied at creation; the frame procedure compares it with the id in each change notification.
    uint32_t m_item = 0;

private:
    uint32_t m_orientation = 0;
    GmMissionProgressSpring m_spring{0, 0, 0};
};

// ----------------------------------------------------------------- item
class CGmMissionProgressItem : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        m_item = IdOf(msg);
        if (m_item >= MISSION_PROGRESS_BAR_COUNT)
            LogMsgA(2, "Mission progress: item created without an id");
        // The bar receives the address of m_item and reads the id through it, so m_item has to be
        // set before the bar is created.
        const uintptr_t param = reinterpret_cast<uintptr_t>(&m_item);
        FrameCreate(id, BAR_STYLES, GM_MISSION_PROGRESS_ITEM_BAR, GmMissionProgressBarProc, param, nullptr);
        FrameCreate(id, LABEL_STYLES, GM_MISSION_PROGRESS_ITEM_LABEL, GmMissionProgressTextProc, 0, nullptr);
        // Matches the initial m_left of false. OnPlacementChange sets the placement only when the
        // half changes, so the two must start in agreement.
        FrameSetTooltipPlacement(id, TIP_LEFT_TIP, TIP_LEFT_ITEM, {0, 0});
        GmMissionProgressItemUpdateText();
        FrameRegisterMsg(id, UI_MSG_MISSION_PROGRESS_CHANGED);
    }
    void OnRebuildContent(const FrameMsgPaint *paint) override {
        if (!(paint->layers & 1))
            return;
        char16_t art[3];
        BuildArchiveFilePath(GM_MISSION_PROGRESS_ART, art);
        FrameContentAddNineGridThirds(ThisFrame(), &paint->frame, art, {ART_SIZE, ART_SIZE}, ART_OP, ART_FLAGS, 0,
                                      nullptr);
    }
    void OnPlacementChange(const FrameMsgMoved *) override {
        const FrameId id = ThisFrame();
        const FrameRect rect = FrameGetFrameRect(id);  // in root coordinates
        const FrameSize root = FrameGetRootSize();
        // Compares the item's centre with the middle of the screen: on a root 1000 wide, an item
        // from 100 to 300 has its centre at 200 and counts as left. A centre exactly in the middle
        // counts as right. Since y grows upwards, a small y means the bottom half.
        const bool left = (rect.x0 + rect.x1) / 2 < root.w / 2;
        const bool bottom = (rect.y0 + rect.y1) / 2 < root.h / 2;
        if (left == m_left && bottom == m_bottom)
            return;
        m_left = left;
        m_bottom = bottom;
        if (left)
            FrameSetTooltipPlacement(id, TIP_LEFT_ITEM, TIP_LEFT_TIP, {0, 0});
        else
            FrameSetTooltipPlacement(id, TIP_LEFT_TIP, TIP_LEFT_ITEM, {0, 0});
        FrameInvalidateLayout(id);
    }
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        FrameRect m{0, 0, size->width, size->height};
        // The label is placed first, and both calls share m, so the bar gets the rectangle as the
        // label's placement left it. In a vertical item the label is hidden and takes no part, so
        // the bar has the whole area.
        if (m_orientation == 0)
            FrameMarginsPlace(FrameGetChild(id, GM_MISSION_PROGRESS_ITEM_LABEL), LABEL_MARGINS, &m, nullptr);
        FrameMarginsPlace(FrameGetChild(id, GM_MISSION_PROGRESS_ITEM_BAR), FILL_MARGINS, &m, nullptr);
    }
    void OnMeasure(const FrameMsgMeasure *m) override {
        const FrameId id = ThisFrame();
        const FrameId bar = FrameGetChild(id, GM_MISSION_PROGRESS_ITEM_BAR);
        // A horizontal item is as high as its label and bar together: a label of 20 over the bar's
        // 16 gives 36. A vertical item takes its width from the bar alone and uses the full height
        // offered.
        if (m_orientation == 0) {
            const FrameId label = FrameGetChild(id, GM_MISSION_PROGRESS_ITEM_LABEL);
            const float labelH = label ? FrameGetPreferredSize(label, m->maxWidth, UNBOUNDED).h : 0;
            const float barH = bar ? FrameGetPreferredSize(bar, m->maxWidth, UNBOUNDED).h : 0;
            m->size[0] = m->maxWidth;
            m->size[1] = labelH + barH;
        } else {
            m->size[0] = bar ? FrameGetPreferredSize(bar, UNBOUNDED, m->maxHeight).w : 0;
            m->size[1] = m->maxHeight;
        }
    }
    void SetOrientation(uint32_t orientation) {
        if (orientation == m_orientation)
            return;
        const FrameId id = ThisFrame();
        m_orientation = orientation;
        // The bar is told before the item's size is invalidated, because the item's next
        // measurement asks the bar for its own.
        if (const FrameId bar = FrameGetChild(id, GM_MISSION_PROGRESS_ITEM_BAR))
            FrameSendMsg(bar, GM_MISSION_PROGRESS_MSG_ORIENTATION, FrameMsgFromValue(int32_t(orientation)), nullptr);
        if (const FrameId label = FrameGetChild(id, GM_MISSION_PROGRESS_ITEM_LABEL))
            FrameShow(label, orientation == 0);
        FrameInvalidateLayout(id);
        FrameInvalidateSize(id);
    }
    void GmMissionProgressItemUpdateText() {
        MissionCliProgress data;
        // Without data nothing is touched, so an item that is fading out keeps its label and
        // tooltip.
        if (!MissionCliProgressGet(m_item, &data)) {
            LogMsgA(2, "Mission progress: item %u has no data", m_item);
            return;
        }
        const FrameId id = ThisFrame();
        // The texts come from the server: a label or tip that is not coded text is left out.
        if (const FrameId label = FrameGetChild(id, GM_MISSION_PROGRESS_ITEM_LABEL)) {
            const char16_t *codedContentText = data.first;
            if (codedContentText && TextValidateCoded(codedContentText))
                CtlTextSetCodedText(label, codedContentText);
            else
                LogMsgA(2, "Mission progress: item %u has no usable label", m_item);
        }
        // The size is given in bytes and includes the terminator: a tip of 3 characters passes 8
        // bytes. A null tip is normal and is not logged.
        if (data.second && TextValidateCoded(data.second))
            FrameSetTooltip(id, 0, UiTipProc, data.second, (StrLen(data.second) + 1) * sizeof(char16_t));
        else if (data.second)
            LogMsgA(2, "Mission progress: item %u has an unusable tooltip", m_item);
    }
    uint32_t m_item = 0;

private:
    uint32_t m_orientation = 0;
    bool m_left = false, m_bottom = false;
};

// ------------------------------------------------------------ container
class CGmMissionProgress : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        FrameSetMouseFlags(id, 0, ~0u);
        // No items are made here; each one comes from an added notification.
        FrameRegisterMsg(id, UI_MSG_MISSION_PROGRESS_ADDED);
        FrameRegisterMsg(id, UI_MSG_MISSION_PROGRESS_REMOVED);
    }
    void OnPlacementChange(const FrameMsgMoved *m) override {
        // These are coordinates within the parent, unlike the item's check, which uses the root.
        // Only a change of half affects the stacking, so smaller moves cause no new layout.
        const bool left = m->x + m->width / 2 < m->parentWidth / 2;
        const bool bottom = m->y + m->height / 2 < m->parentHeight / 2;
        if (left == inLeftHalf && bottom == inBottomHalf)
            return;
        inLeftHalf = left;
        inBottomHalf = bottom;
        FrameInvalidateLayout(ThisFrame());
    }
    void OnLayout(const FrameMsgSize *size) override {
        GmMissionProgressLayout(ThisFrame(), size->width, size->height, inLeftHalf, inBottomHalf);
    }
    void OnMeasure(const FrameMsgMeasure *m) override {
        // Takes all the space offered; the items are then stacked inside it.
        m->size[0] = m->maxWidth;
        m->size[1] = m->maxHeight;
    }
    void Added(uint32_t item) {
        const FrameId id = ThisFrame();
        // An id whose item still exists, perhaps because it is fading out, keeps that frame and
        // fades up from its present opacity, for example from 0.4, rather than starting over at 0.
        FrameId child = FrameGetChild(id, int32_t(item));
        if (!child) {
            // The parameter is the address of a local value, so the item has to copy the id while
            // it is being created, as its OnCreate does.
            child = FrameCreate(id, ITEM_STYLES, int32_t(item), GmMissionProgressItemProc,
                                reinterpret_cast<uintptr_t>(&item), nullptr);
            if (!child)
                return;
            // Only a new item starts invisible; the fade below reads the opacity back as its
            // starting point.
            FrameSetOpacity(child, 0);
        }
        FrameFade(child, FrameGetOpacity(child), 1, GM_MISSION_PROGRESS_FADE_IN, 0);
    }
    void Removed(uint32_t item) {
        // The frame is destroyed only when the fade ends. Until then it is still a child, so the
        // layout goes on reserving its place. An id without an item is ignored.
        if (const FrameId child = FrameGetChild(ThisFrame(), int32_t(item)))
            FrameFade(child, FrameGetOpacity(child), 0, GM_MISSION_PROGRESS_FADE_OUT, FRAME_FADE_DESTROY);
    }
    bool inBottomHalf = false, inLeftHalf = false;
};

// A notification without a body gives MISSION_PROGRESS_BAR_COUNT, which the container's range
// checks turn away.
uint32_t NotifiedId(const void *msg) {
    return msg ? *static_cast<const uint32_t *>(msg) : MISSION_PROGRESS_BAR_COUNT;
}

// Orientation messages come from the container only; a bad value is dropped.
bool OrientationOf(const void *msg, uint32_t *orientation) {
    const auto value = uint32_t(FrameMsgValue(msg));
    if (value >= MISSION_PROGRESS_ORIENTATIONS) {
        LogMsgA(2, "Mission progress: orientation %u dropped", value);
        return false;
    }
    *orientation = value;
    return true;
}

}  // namespace

// One step of a critically damped spring, which approaches the target without oscillating. The
// factor e approximates exp(-x) by a cubic in the denominator, so long frames stay stable. With
// smoothSeconds 0.5 and dt 0.25, omega is 4, x is 1 and e is 0.375; from rest at 0 with target 1,
// current becomes 0.25 and velocity 1.5. A dt of 0 changes nothing, and smoothSeconds must be
// above 0.
void GmMissionProgressSpringStep(GmMissionProgressSpring *spring, float smoothSeconds, float dt) {
    const float omega = 2.0f / smoothSeconds;
    const float x = omega * dt;
    const float e = 1.0f / (((x * 0.16666667f + 0.5f) * x + 1.0f) * x + 1.0f);
    const float change = spring->current - spring->target;
    // Uses the velocity from before this step, so it has to be computed before the velocity is
    // overwritten.
    const float temp = (spring->velocity + omega * change) * dt;
    spring->velocity = (spring->velocity - omega * temp) * e;
    spring->current = spring->target + (change + temp) * e;
}

// Turns a fraction into the control's units, rounded: 0.25 gives a quarter of
// GM_MISSION_PROGRESS_MAX. Negative values become 0 first, since the result is unsigned.
uint32_t GmMissionProgressControlValue(float value) {
    return MathRoundUnsigned(std::max(value, 0.0f) * float(GM_MISSION_PROGRESS_MAX));
}

void GmMissionProgressLayout(FrameId container, float width, float height, bool inLeftHalf, bool inBottomHalf) {
    // NaN sizes compare false: such a container counts as tall.
    const bool wide = height < width;
    const uint32_t orientation = wide ? 0 : 1;
    // The running edge p starts at the container side nearest the screen edge, and each item moves
    // it inwards, so the first child lies outermost. Equal width and height count as tall.
    float p = wide ? (inBottomHalf ? 0 : height) : (inLeftHalf ? 0 : width);
    for (FrameId item = FrameGetRelation(container, FRAME_RELATION_FIRST_CHILD, 0); item;
         item = FrameGetRelation(container, FRAME_RELATION_NEXT_CHILD, item)) {
        // Sent before measuring, because the item's preferred size depends on its orientation.
        FrameSendMsg(item, GM_MISSION_PROGRESS_MSG_ORIENTATION, FrameMsgFromValue(int32_t(orientation)), nullptr);
        const FrameSize size =
            wide ? FrameGetPreferredSize(item, width, UNBOUNDED) : FrameGetPreferredSize(item, UNBOUNDED, height);
        float x, y;
        if (wide) {
            x = inLeftHalf ? 0 : width - size.w;
            // With a height of 100 and two items of 36, the bottom half puts them at y 0 and 39.
            // The top half counts down from 100 and puts them at 64 and 25.
            if (inBottomHalf) {
                y = p;
                p += size.h + GAP_HORIZONTAL_BARS;
            } else {
                y = p - size.h;
                p -= size.h + GAP_HORIZONTAL_BARS;
            }
        } else {
            y = inBottomHalf ? 0 : height - size.h;
            // The same stacking sideways: in a width of 100, two items 16 wide go to x 0 and 18 in
            // the left half, or to 84 and 66 in the right half.
            if (inLeftHalf) {
                x = p;
                p += size.w + GAP_VERTICAL_BARS;
            } else {
                x = p - size.w;
                p -= size.w + GAP_VERTICAL_BARS;
            }
        }
        FrameSetRect(item, {x, y}, size);
    }
}

int32_t GmMissionProgressProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case UI_MSG_MISSION_PROGRESS_ADDED:
        // The id becomes the child code of the item, so ids out of range are dropped before they
        // can create or look up a frame.
        if (const uint32_t item = NotifiedId(msg); item < MISSION_PROGRESS_BAR_COUNT)
            UiCtlInstancePtr<CGmMissionProgress>(hdr)->Added(item);
        return 0;
    case UI_MSG_MISSION_PROGRESS_REMOVED:
        if (const uint32_t item = NotifiedId(msg); item < MISSION_PROGRESS_BAR_COUNT)
            UiCtlInstancePtr<CGmMissionProgress>(hdr)->Removed(item);
        return 0;
    default:
        return UiCtlInstanceProc<CGmMissionProgress>(hdr, msg, out);
    }
}

int32_t GmMissionProgressItemProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case GM_MISSION_PROGRESS_MSG_ORIENTATION: {
        uint32_t orientation;
        if (OrientationOf(msg, &orientation))
            UiCtlInstancePtr<CGmMissionProgressItem>(hdr)->SetOrientation(orientation);
        return 0;
    }
    case UI_MSG_MISSION_PROGRESS_CHANGED: {
        auto *item = UiCtlInstancePtr<CGmMissionProgressItem>(hdr);
        // Change notifications reach each registered item, whatever id they are for, so only the
        // one with the matching id fetches its texts again.
        if (NotifiedId(msg) == item->m_item)
            item->GmMissionProgressItemUpdateText();
        return 0;
    }
    default:
        return UiCtlInstanceProc<CGmMissionProgressItem>(hdr, msg, out);
    }
}

int32_t GmMissionProgressBarProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case GM_MISSION_PROGRESS_MSG_ORIENTATION: {
        uint32_t orientation;
        if (OrientationOf(msg, &orientation))
            UiCtlInstancePtr<CGmMissionProgressBar>(hdr)->SetOrientation(orientation);
        return 0;
    }
    case UI_MSG_MISSION_PROGRESS_CHANGED: {
        auto *bar = UiCtlInstancePtr<CGmMissionProgressBar>(hdr);
        // The bar registers for the same notification and filters it itself; the item does not
        // pass it on.
        if (NotifiedId(msg) == bar->m_item)
            bar->GmMissionProgressBarUpdate();
        return 0;
    }
    default:
        return UiCtlInstanceProc<CGmMissionProgressBar>(hdr, msg, out);
    }
}

int32_t GmMissionProgressTextProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Names the text control as base class, so messages not handled here get its behaviour through
    // FrameDefProc.
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlTextProc;
        return 0;
    }
    // The smaller inset of 2 is at the lower edge, where the label meets the bar; the other sides
    // get 5.
    if (hdr->msgId == FRAME_MSG_GET_INSETS) {
        auto *insets = static_cast<FrameRect *>(out);
        *insets = {5, 2, 5, 5};
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}
