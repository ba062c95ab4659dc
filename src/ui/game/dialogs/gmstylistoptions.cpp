/*
 * Shows the values of one appearance slot as a scrolling row of dolls and passes clicks on them
 * upward. The parent sets the slot kind first, since that message changes no icon by itself, then
 * the highest index, which builds the icons, and after that the selection, which a rebuild clears.
 * Every new base word, rebuild or scroll request dresses the icons again and restarts one fade
 * that they share. A click climbs from the icon to its strip, is checked against the highest index
 * and goes to the parent; the mark moves only when the parent sends a selection back.
 */
#include "ui/game/dialogs/gmstylistoptions.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/rtl/rtllog.h"
#include "char/chardata.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/agents/gmdoll.h"

namespace {


constexpr uint32_t FRAMELIST_MSG_SET_LAYOUT = 82;
constexpr int32_t FADE_TIMER = 0;
// The layers are bit numbers: the paint code tests them as 1 << layer.
constexpr uint32_t ICON_LAYER_BORDER = 9;
constexpr uint32_t ICON_LAYER_BORDER_SELECTED = 8;
constexpr uint32_t ICON_CAMERA = 3;

// Hair styles that hide the hair colour on an icon, and the style shown
// in their place.
struct HairSubstitute {
    uint8_t profession;
    uint8_t sex;
    uint8_t style;
    uint8_t substitute;
};
// Looked up by profession, sex and style together: profession 4, sex 0, style 19 is shown as style
// 15. No substitute is itself listed for the same profession and sex, so a single lookup is
// enough.
constexpr HairSubstitute HAIR_SUBSTITUTES[] = {
    {4, 0, 19, 15}, {3, 0, 0, 3},  {3, 0, 4, 3},  {3, 0, 5, 3},  {3, 0, 6, 3},  {3, 0, 7, 3},
    {3, 0, 8, 3},   {3, 0, 17, 3}, {3, 0, 18, 3}, {3, 0, 19, 3}, {3, 1, 4, 3},  {1, 0, 0, 3},
    {1, 0, 1, 3},   {1, 0, 21, 3}, {1, 1, 20, 10}, {2, 0, 17, 4}, {2, 0, 20, 4}, {2, 1, 22, 2},
    {10, 0, 1, 0},  {10, 1, 6, 3}, {8, 0, 2, 3},  {9, 0, 3, 2},
};

// The first value that no longer fits: the hair style has six bits, the other three strip slots
// five.
uint32_t SlotLimit(uint32_t kind) {
    return kind == CHAR_APPEARANCE_HAIR_STYLE ? 64 : 32;
}

// Encoding all ones gives the slot's mask, which clears the old value before the new one goes in.
// Check the range beforehand: 40 cut down to a five-bit slot would quietly become 8.
uint32_t WithSlot(uint32_t word, uint32_t slot, uint32_t value) {
    return (word & ~CharDataAppearanceSlotEncode(slot, uint32_t(-1))) | CharDataAppearanceSlotEncode(slot, value);
}

// The icon's direct parent is the frame list, not the strip, so the search climbs until it meets a
// frame of the strip's class. It answers 0 for icons that stand under no strip.
FrameId FindStrip(FrameId frame) {
    for (FrameId f = FrameGetParent(frame); f; f = FrameGetParent(f))
        if (FrameHasClass(f, GmStylistOptionsProc))
            return f;
    return 0;
}

// Carries the float's bits in the message pointer. An ordinary conversion to an integer would turn
// 0.25 into 0, whereas its bits are 0x3E800000.
const void *FloatValue(float v) {
    return reinterpret_cast<const void *>(uintptr_t(std::bit_cast<uint32_t>(v)));
}

class CGmStylistIcon : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        m_index = uint32_t(*static_cast<const uintptr_t *>(msg));
        // Makes this same frame a doll as well, so it must come before the doll messages below,
        // including the background colour that SetSelected sends.
        FramePushClass(ThisFrame(), GmDollProc, 0);
        const GmDollControls controls{0, 0, GM_DOLL_CAMERA_NONE};
        FrameSendMsg(ThisFrame(), DOLL_MSG_SET_CONTROLS, &controls, nullptr);
        SetSelected(false);
    }
    // The fixed size is also what the strip adds up, icon by icon, to find its scroll position.
    void OnMeasure(const FrameMsgMeasure *m) override {
        m->size[0] = GM_STYLIST_ICON_SIZE;
        m->size[1] = GM_STYLIST_ICON_SIZE;
    }
    void OnMouseDown(const FrameMsgMouse *mouse) override {
        if (mouse->button != 0)
            return;
        // The icon does not mark itself. Without a strip above it the click is dropped.
        if (const FrameId strip = FindStrip(ThisFrame()))
            FrameSendMsg(strip, MSG_ICON_CLICKED, FrameMsgFromValue(int32_t(m_index)), nullptr);
    }
    void OnRebuildContent(const FrameMsgPaint *paint) override {
        // The two borders lie on different layers, and only a layer asked for in this paint is
        // rebuilt. The selected border reaches 4 units out on each side, so a client area of 84
        // gets a border of 92.
        if (m_selected && (paint->layers & (1u << ICON_LAYER_BORDER_SELECTED))) {
            const float g = GM_STYLIST_ICON_BORDER_GROW;
            const FrameRect r{paint->client.x0 - g, paint->client.y0 - g, paint->client.x1 + g,
                              paint->client.y1 + g};
            UiCtlDrawNineGrid(ThisFrame(), r, GM_STYLIST_ICON_BORDER_FILE_SELECTED, 32, 32,
                              ICON_LAYER_BORDER_SELECTED);
        }
        if (!m_selected && (paint->layers & (1u << ICON_LAYER_BORDER)))
            UiCtlDrawNineGrid(ThisFrame(), paint->frame, GM_STYLIST_ICON_BORDER_FILE, 32, 32, ICON_LAYER_BORDER);
    }

    void SetSelected(bool selected) {
        m_selected = selected;
        const GmDollBackgroundColor color{selected ? GM_STYLIST_ICON_COLOR_SELECTED : GM_STYLIST_ICON_COLOR, 1};
        FrameSendMsg(ThisFrame(), DOLL_MSG_SET_BACKGROUND_COLOR, &color, nullptr);
        // The border is chosen while painting, so without this the old one would stay on screen
        // after the flag changes.
        FrameInvalidate(ThisFrame());
    }

    // Sent to the strip, so the number must stay clear of the strip's own messages 84 to 88.
    static constexpr uint32_t MSG_ICON_CLICKED = 89;

private:
    uint32_t m_index = 0;
    bool m_selected = false;
};

class CGmStylistOptions : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        m_list = GmStylistIconViewCreate(ThisFrame(), GM_STYLIST_OPTIONS_CHILD_ICONS);
        FrameSetForm(ThisFrame(), GM_STYLIST_OPTIONS_FORM);
    }
    void OnMeasure(const FrameMsgMeasure *m) override {
        // One row of icons with room for the scroll bar.
        m->size[0] = m->maxWidth;
        // 84 + 2 * 4 + 16 = 108. The 8 in the middle leaves room for the selected icon's wider
        // border above and below.
        m->size[1] = GM_STYLIST_ICON_SIZE + 2 * GM_STYLIST_ICON_BORDER_GROW + 16;
    }
    // A scroll that came too early is tried again here, once the view knows its page size, and
    // also after the strip's own layout.
    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode == GM_STYLIST_OPTIONS_CHILD_ICONS && n->notifyCode == CTL_VIEW_NOTIFY_PAGE_SIZE &&
            m_scrollPending)
            ScrollToSelection();
    }
    void OnLayout(const FrameMsgSize *) override {
        if (m_scrollPending)
            ScrollToSelection();
    }
    void OnTimer(const FrameMsgTimer *t) override {
        if (t->code != FADE_TIMER)
            return;
        // A negative step counts as 0 and the sum stops at the full time, so the last opacity is
        // exactly 1: 0.9 plus a step of 0.5 gives 1.0. The timer is then not set again.
        m_fadeElapsed = std::min(m_fadeElapsed + std::max(t->elapsed, 0.0f), GM_STYLIST_FADE_SECONDS);
        SetOpacity(m_fadeElapsed / GM_STYLIST_FADE_SECONDS);
        if (m_fadeElapsed < GM_STYLIST_FADE_SECONDS)
            FrameSetTimer(ThisFrame(), FADE_TIMER, GM_STYLIST_FADE_STEP);
    }

    // Answers 1 for a message it has dealt with; 0 lets the general handler have it.
    int32_t Message(uint32_t msgId, const void *msg) {
        const uint32_t value = uint32_t(FrameMsgValue(msg));
        switch (msgId) {
        case GM_STYLIST_OPTIONS_MSG_BASE:
            m_base = value;
            Dress();
            return 1;
        case GM_STYLIST_OPTIONS_MSG_SELECT:
            Select(value);
            return 1;
        case GM_STYLIST_OPTIONS_MSG_HIGHEST:
            Rebuild(value);
            return 1;
        case GM_STYLIST_OPTIONS_MSG_KIND:
            // Stored without touching the icons: they keep their looks until the next dressing.
            m_kind = value;
            return 1;
        case GM_STYLIST_OPTIONS_MSG_SCROLL:
            Dress();
            // Set before the try, which clears it when the scroll succeeds or when there is
            // nothing to scroll to.
            m_scrollPending = true;
            ScrollToSelection();
            return 1;
        case CGmStylistIcon::MSG_ICON_CLICKED:
            if (value > m_highest) {
                LogMsgA(2, "Stylist options: icon %u past the highest index %u", value, m_highest);
                return 1;
            }
            FrameNotifyParent(ThisFrame(), GM_STYLIST_OPTIONS_NOTIFY_CLICK, intptr_t(value), 0);
            return 1;
        default:
            return 0;
        }
    }

private:
    // Answers 0 for an index past the icons. That also covers UINT32_MAX, the mark for no
    // selection, so callers need no test of their own.
    FrameId Icon(uint32_t index) const {
        return m_iconCount && index < m_iconCount ? CtlFrameListGetItemFrameId(m_list, int32_t(index)) : 0;
    }

    void Rebuild(uint32_t highest) {
        FrameDestroyChildren(m_list);
        m_highest = highest;
        m_iconCount = highest + 1;
        // The marked icon has just been destroyed and the new ones start unmarked, so the parent
        // has to select again. The highest index is inclusive: 5 makes six icons.
        m_selected = UINT32_MAX;
        for (uint32_t i = 0; i < m_iconCount; ++i)
            CtlFrameListAddItem(m_list, GM_STYLIST_OPTIONS_ICON_STYLE, int32_t(i), GmStylistIconProc, i);
        Dress();
    }

    void Select(uint32_t index) {
        // The old icon is cleared before the new one is set, so selecting the same index twice
        // leaves it marked. An index past the icons leaves none marked.
        if (const FrameId old = Icon(m_selected))
            FrameSendMsg(old, GM_STYLIST_ICON_MSG_SELECTED, FrameMsgFromValue(0), nullptr);
        m_selected = index;
        if (const FrameId now = Icon(index))
            FrameSendMsg(now, GM_STYLIST_ICON_MSG_SELECTED, FrameMsgFromValue(1), nullptr);
    }

    void Dress() {
        for (uint32_t i = 0; i < m_iconCount; ++i) {
            const FrameId icon = Icon(i);
            if (!icon)
                continue;
            FrameSendMsg(icon, DOLL_MSG_SET_APPEARANCE,
                         FrameMsgFromValue(int32_t(GmStylistIconAppearance(m_base, m_kind, i))), nullptr);
            const GmDollCamera camera{ICON_CAMERA, 1};
            FrameSendMsg(icon, DOLL_MSG_SET_CAMERA, &camera, nullptr);
            // Hidden at first; the timer below brings the icons up together.
            FrameSendMsg(icon, DOLL_MSG_SET_OPACITY, FloatValue(0), nullptr);
        }
        // One fade at a time: a restart replaces the running one.
        m_fadeElapsed = 0;
        FrameKillTimer(ThisFrame(), FADE_TIMER);
        FrameSetTimer(ThisFrame(), FADE_TIMER, GM_STYLIST_FADE_STEP);
    }

    void SetOpacity(float opacity) {
        for (uint32_t i = 0; i < m_iconCount; ++i)
            if (const FrameId icon = Icon(i))
                FrameSendMsg(icon, DOLL_MSG_SET_OPACITY, FloatValue(opacity), nullptr);
    }

    // The selected icon's left offset within the page: the icons before it
    // at their preferred widths, as the icon-list layout places them. The
    // scroll waits while the view's range cannot reach it yet (before the
    // first layout) and is taken up when the page is sized.
    void ScrollToSelection() {
        const FrameId view = FrameGetChild(ThisFrame(), GM_STYLIST_OPTIONS_CHILD_ICONS);
        // With no selected icon the request is dropped, or every later layout would try it again.
        if (!Icon(m_selected) || !view) {
            m_scrollPending = false;
            return;
        }
        // With seven icons of width 84 before the selected one, the offset is 588.
        float offset = 0;
        for (uint32_t i = 0; i < m_selected; ++i)
            offset += FrameGetPreferredSize(Icon(i), 0, 0).w;
        const int32_t target = int32_t(std::trunc(offset));
        CtlViewSetHScrollPos(view, target);
        // Reading the position back tells whether the view went all the way. If not, the flag
        // stays set for the next try.
        m_scrollPending = CtlViewGetHScrollData(view).pos != target;
    }

    FrameId m_list = 0;
    bool m_scrollPending = false;
    uint32_t m_base = 0;
    uint32_t m_kind = CHAR_APPEARANCE_FACE;
    uint32_t m_highest = 0;
    // Stays 0 until the first rebuild, while the highest index also starts at 0, so this count and
    // not the highest tells whether icons exist.
    uint32_t m_iconCount = 0;
    uint32_t m_selected = UINT32_MAX;
    float m_fadeElapsed = GM_STYLIST_FADE_SECONDS;
};

}  // namespace

void GmStylistIconListLayout(const CtlFrameListItems *items, const FrameMsgSize *size) {
    // The space still free: each placed icon takes its share, so the order of the items is their
    // order in the row.
    FrameRect m{0, 0, size->width, size->height};
    for (uint32_t i = 0; i < items->count; ++i)
        FrameMarginsPlace(items->frames[i], GM_STYLIST_ICON_MARGIN_FLAGS, &m, nullptr);
}

void GmStylistIconListMeasure(const CtlFrameListItems *items, const FrameMsgMeasure *measure) {
    // Runs the same loop with the same flags as the layout; a change to one must be made in the
    // other, or the measured width no longer fits the placed icons. An empty list measures 0 by 0.
    FrameRect m{0, 0, measure->maxWidth, measure->maxHeight};
    FrameSize occupied{0, 0};
    for (uint32_t i = 0; i < items->count; ++i)
        FrameMarginsMeasure(items->frames[i], GM_STYLIST_ICON_MARGIN_FLAGS, &m, &occupied, nullptr);
    measure->size[0] = occupied.w;
    measure->size[1] = occupied.h;
}

FrameId GmStylistIconViewCreate(FrameId parent, int32_t childCode) {
    const CtlViewChild page{0, CtlFrameListProc, 0};
    const FrameId view = FrameCreate(parent, GM_STYLIST_OPTIONS_VIEW_STYLE, childCode, UiCtlViewProc,
                                     reinterpret_cast<uintptr_t>(&page), u"Icons");
    // The view has already made the list as its page while being created, so it can be fetched at
    // once and given its two functions.
    const FrameId list = CtlViewGetPage(view);
    FrameSendMsg(list, FRAMELIST_MSG_SET_LAYOUT, reinterpret_cast<const void *>(GmStylistIconListLayout), nullptr);
    CtlFrameListSetMeasureFunc(list, GmStylistIconListMeasure);
    return list;
}

uint32_t GmStylistIconAppearance(uint32_t base, uint32_t kind, uint32_t index) {
    if (kind != CHAR_APPEARANCE_FACE && kind != CHAR_APPEARANCE_HAIR_COLOR && kind != CHAR_APPEARANCE_HAIR_STYLE &&
        kind != CHAR_APPEARANCE_SKIN_COLOR)
        return base;
    // An index too large for the slot leaves the base look as it is.
    uint32_t word = index < SlotLimit(kind) ? WithSlot(base, kind, index) : base;
    if (kind == CHAR_APPEARANCE_HAIR_COLOR) {
        const uint32_t profession = CharDataAppearanceSlotDecode(CHAR_APPEARANCE_PROFESSION, word);
        const uint32_t sex = CharDataAppearanceSlotDecode(CHAR_APPEARANCE_SEX, word);
        const uint32_t style = CharDataAppearanceSlotDecode(CHAR_APPEARANCE_HAIR_STYLE, word);
        for (const HairSubstitute &s : HAIR_SUBSTITUTES)
            if (s.profession == profession && s.sex == sex && s.style == style) {
                // Changed only in the icon's word, after the colour went in. The base keeps the
                // real style.
                word = WithSlot(word, CHAR_APPEARANCE_HAIR_STYLE, s.substitute);
                break;
            }
    }
    return word;
}

int32_t GmStylistOptionsProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The instance is reached through param, so a message that arrives while there is none goes to
    // the general handler instead.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < 0x10000000 && hdr->param && *hdr->param)
        if (UiCtlInstancePtr<CGmStylistOptions>(hdr)->Message(hdr->msgId, msg))
            return 1;
    return UiCtlInstanceProc<CGmStylistOptions>(hdr, msg, out);
}

int32_t GmStylistIconProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The number is the same as the strip's base message; which one is meant depends on the frame
    // that receives it.
    if (hdr->msgId == GM_STYLIST_ICON_MSG_SELECTED && hdr->param && *hdr->param) {
        UiCtlInstancePtr<CGmStylistIcon>(hdr)->SetSelected(FrameMsgValue(msg) != 0);
        return 1;
    }
    return UiCtlInstanceProc<CGmStylistIcon>(hdr, msg, out);
}
