/*
 * Shows money as platinum and gold numbers beside icons, and lets the player enter an amount with
 * edit boxes and arrows. A display creates two icon children; a drag begun on one of them ends in
 * a notification that the display relays to its own parent. The edit keeps one count of gold, and
 * typing, arrows, messages and changed limits all reach it through SetValue, which rewrites the
 * boxes and tells the parent. Displays and edits share one counted image list, so the take in
 * OnCreate must be matched by the give in OnDestroy. Item messages about carried or stored gold
 * refresh amounts, colours, cursors and maximums.
 */
#include "ui/game/items/gmgold.h"

#include <algorithm>
#include <cstdio>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhandle.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "item/cli/itclibag.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/uiservices.h"
#include "ui/uitip.h"

namespace {

// ------------------------------------------------------------- shared art

constexpr GrFormat ICON_FORMAT = GR_FORMAT_DXT3;
constexpr uint32_t ICON_OP = 7;
constexpr uint32_t ICON_FLAGS = 0;
constexpr Coord2u ICON_DIMS{32, 32};
constexpr Coord2u ICON_ART_DIMS{64, 32};
constexpr uint32_t ICON_COUNT = 2;
constexpr float ICON_SIDE = 32;
constexpr float PLAT_GAP = 4;
constexpr uint32_t ICON_LAYER = 5;
constexpr uint32_t ICON_MOUSE_FLAGS = 0x10;
constexpr uint32_t NUMBER_STYLES = 0xa8300;
constexpr uint32_t NUMBER_FONT_FLAGS = 16;
constexpr uint32_t DRAG_BUTTON = 0;
constexpr uint32_t ART_DRAG_REFUSED = 8957;
constexpr uint32_t ART_DRAG_REFUSED_TEXTURE = 89820;
constexpr uint32_t ART_DRAG_ACCEPTED = 9075;
constexpr FrameHotSpot CURSOR_HOT_SPOT{7, 14};

// One picture list serves the displays and edits; the count beside it says how many hold it.
// Neither is guarded by a lock, so both must stay on the UI thread.
HFrameImageList s_icons;
uint32_t s_iconUsers;

// The old count is tested before the increment, so only the step from 0 to 1 creates the list; a
// second user gets the same handle. The caller owes one IconsGive even if the handle is null,
// because the count has gone up regardless.
HFrameImageList IconsTake() {
    if (!s_iconUsers++) {
        char16_t path[3];
        s_icons = FrameImageListCreate(ICON_FORMAT, ICON_OP, ICON_FLAGS, ICON_DIMS, ICON_ART_DIMS,
                                       UiArtPath(GM_GOLD_ART_ICONS, path), ICON_COUNT);
    }
    return s_icons;
}

// Closes the list when the last user leaves: 2 to 1 keeps it, 1 to 0 closes it. The first test
// keeps an unmatched call from wrapping the count below zero. Clearing the handle lets the next
// IconsTake start afresh.
void IconsGive() {
    if (s_iconUsers && !--s_iconUsers) {
        if (s_icons)
            FrameImageListClose(s_icons);
        s_icons = nullptr;
    }
}

void SetCodedTooltip(FrameId frameId, uint32_t text) {
    const char16_t *coded = TextEncodeId(text);
    uint32_t chars = 0;
    while (coded[chars])
        ++chars;
    // The size is in bytes and includes the terminator: a coded text of 3 units is passed as (3 +
    // 1) * 2 = 8 bytes.
    FrameSetTooltip(frameId, 0, UiTipProc, coded, (chars + 1) * sizeof(char16_t));
}

// The new total is the second 32-bit word of the item gold messages; a null message reads as 0.
uint32_t NewAmount(const void *msg) {
    return msg ? static_cast<const uint32_t *>(msg)[1] : 0;
}

const char16_t *NumberText(uint32_t number) {
    return TextEncode(GM_GOLD_TEXT_NUMBER, TEXT_PARAM_NUM1, number, TEXT_PARAM_NONE);
}

// ------------------------------------------------------------- gold icon

class CGmGoldIcon : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        // The message carries the address of a GmGoldIconCreate as an integer. The display passes
        // one of its own locals, so the fields must be taken here and the pointer not kept.
        const auto *param = reinterpret_cast<const GmGoldIconCreate *>(*static_cast<const uintptr_t *>(msg));
        const FrameId id = ThisFrame();
        if (param) {
            m_index = param->imageIndex;
            // The duplicate gives the icon a reference of its own, which OnDestroy closes
            // independently of the display's share in the common list.
            if (param->imageList)
                m_list = HandleFromRec<HFrameImageList>(HandleDuplicate(HandleToRec(param->imageList)));
        }
        // Only an icon with a money source can be dragged, so only such an icon listens for
        // changed totals and picks a cursor. An icon of a no-drag display, or of one that shows
        // neither total, is disabled.
        if (FrameTestStyles(id, GM_GOLD_ICON_STYLE_CARRIED | GM_GOLD_ICON_STYLE_STORED)) {
            FrameRegisterMsg(id, UI_MSG_ITEM_GOLD);
            FrameRegisterMsg(id, UI_MSG_ITEM_GOLD_STORAGE);
            UpdateCursor();
        } else {
            FrameEnable(id, 0);
        }
    }
    void OnDestroy() override {
        if (m_list)
            FrameImageListClose(m_list);
        m_list = nullptr;
    }
    void OnRebuildContent(const FrameMsgPaint *paint) override {
        // The paint message names the layers wanted as bits; layer 5 is bit 0x20, and without it
        // nothing is added.
        if (m_list && (paint->layers & (1u << ICON_LAYER)))
            FrameContentAddImage(ThisFrame(), &paint->client, m_list, m_index, ICON_LAYER, nullptr);
    }
    void OnMouseDown(const FrameMsgMouse *mouse) override {
        if (mouse->button != DRAG_BUTTON)
            return;
        const FrameId id = ThisFrame();
        uint32_t kind = 0;
        // The source must hold some gold: with a total of 0 the kind stays 0 and no drag starts.
        // The kind tells the receiver whether the money is carried or stored, and no amount is
        // sent with it.
        if (FrameTestStyles(id, GM_GOLD_ICON_STYLE_CARRIED) && ItemCliGetGold())
            kind = GM_GOLD_DRAG_CARRIED;
        else if (FrameTestStyles(id, GM_GOLD_ICON_STYLE_STORED) && ItemCliGetGoldStorage())
            kind = GM_GOLD_DRAG_STORED;
        if (!kind)
            return;
        // The icon's picture follows the mouse, held where it was pressed.
        const CtlImageListImage image{m_list, m_index};
        // The vertical offset is measured from the opposite edge to the mouse position: a press at
        // y = 10 gives 32 - 10 = 22.
        const FrameId drag = FrameCreateDragFrame(0, CtlImageListProc, 0, {ICON_SIDE, ICON_SIDE},
                                                  {mouse->x, ICON_SIDE - mouse->y});
        // Without a drag frame there is no picture to set, but the drag itself still begins.
        if (drag)
            FrameSendMsg(drag, CTLIMAGELIST_MSG_SET_IMAGE, &image, nullptr);
        FrameDragBegin(id, DRAG_BUTTON, 0, kind, nullptr, 0);
    }

    int32_t Message(uint32_t msgId, const void *msg) {
        const FrameId id = ThisFrame();
        switch (msgId) {
        case FRAME_MSG_DRAG_MOVE: {
            char16_t path[3];
            // A missing message counts as refused. This repeats on each move message, so the
            // cursor follows what lies under the mouse.
            if (msg && static_cast<const FrameMsgDrag *>(msg)->accept) {
                FrameSetCursorArt(id, UiArtPath(ART_DRAG_ACCEPTED, path), {0, 0});
            } else {
                FrameSetCursorArt(id, UiArtPath(ART_DRAG_REFUSED, path), {0, 0});
                FrameSetCursorTextureFile(id, UiArtPath(ART_DRAG_REFUSED_TEXTURE, path));
            }
            return 1;
        }
        case FRAME_MSG_DRAG_END: {
            // The copy stays valid while the parent handles the notification, even though the drag
            // frame is closed before it. Its address is that of a local, so a receiver must not
            // keep the pointer. A null message becomes a zeroed one.
            const FrameMsgDrag drag = msg ? *static_cast<const FrameMsgDrag *>(msg) : FrameMsgDrag{};
            // The move messages replaced the cursor, so the resting one is put back before the
            // parent hears of the drop.
            UpdateCursor();
            FrameCloseDragFrame();
            FrameNotifyParent(id, GM_GOLD_NOTIFY_DRAG_END, reinterpret_cast<intptr_t>(&drag), 0);
            return 1;
        }
        case UI_MSG_ITEM_GOLD:
        case UI_MSG_ITEM_GOLD_STORAGE:
            UpdateCursor();
            return 1;
        default:
            return 0;
        }
    }

private:
    // Chooses the resting cursor from the current total: the gold cursor while there is something
    // to drag, the plain arrow at 0. An icon without the carried style is taken to stand for
    // stored gold.
    void UpdateCursor() {
        const FrameId id = ThisFrame();
        const uint32_t amount =
            FrameTestStyles(id, GM_GOLD_ICON_STYLE_CARRIED) ? ItemCliGetGold() : ItemCliGetGoldStorage();
        if (amount) {
            char16_t path[3];
            FrameSetCursorArt(id, UiArtPath(GM_GOLD_ART_CURSOR, path), CURSOR_HOT_SPOT);
        } else {
            FrameSetSysCursor(id, FRAME_CURSOR_ARROW);
        }
    }

    // The icon's own reference; while it is null nothing is painted.
    HFrameImageList m_list = nullptr;
    uint32_t m_index = 0;
};

// ---------------------------------------------------------- gold display

class CGmGold : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        // The two styles compare the amount with different sums, so a display may have only one of
        // them.
        ASSERTMSG(!FrameTestStyles(id, GM_GOLD_STYLE_AFFORD_CARRIED) ||
                      !FrameTestStyles(id, GM_GOLD_STYLE_AFFORD_TOTAL),
                  "!(styles & 0x20000) || !(styles & 0x40000)");
        m_list = IconsTake();
        uint32_t iconStyles = 0;
        // Icons get a source style only if dragging is allowed; where both totals are asked for,
        // carried wins, in the same order as the first amount shown below.
        if (!FrameTestStyles(id, GM_GOLD_STYLE_NO_DRAG)) {
            if (FrameTestStyles(id, GM_GOLD_STYLE_CARRIED))
                iconStyles = GM_GOLD_ICON_STYLE_CARRIED;
            else if (FrameTestStyles(id, GM_GOLD_STYLE_STORED))
                iconStyles = GM_GOLD_ICON_STYLE_STORED;
        }
        // These locals need to live only until the two FrameCreate calls return, since the icon
        // reads its parameter while being created.
        const GmGoldIconCreate gold{GM_GOLD_ICON_IMAGE_GOLD, m_list}, plat{GM_GOLD_ICON_IMAGE_PLAT, m_list};
        const FrameId goldIcon = FrameCreate(id, iconStyles, GM_GOLD_CHILD_ICON_GOLD, GmGoldIconProc,
                                             reinterpret_cast<uintptr_t>(&gold), u"IconGold");
        const FrameId platIcon = FrameCreate(id, iconStyles, GM_GOLD_CHILD_ICON_PLAT, GmGoldIconProc,
                                             reinterpret_cast<uintptr_t>(&plat), u"IconPlat");
        SetCodedTooltip(goldIcon, GM_GOLD_TEXT_GOLD);
        SetCodedTooltip(platIcon, GM_GOLD_TEXT_PLATINUM);
        Number(GM_GOLD_CHILD_NUM_GOLD, u"TxtGold");
        Number(GM_GOLD_CHILD_NUM_PLAT, u"TxtPlat");
        // The suffix child exists only in this style. Elsewhere its lookup finds no frame, which
        // the colour, measure and layout code each allow for.
        if (FrameTestStyles(id, GM_GOLD_STYLE_SINGLE)) {
            const FrameId suffix = Number(GM_GOLD_CHILD_SUFFIX, u"TxtSuffix");
            CtlTextSetCodedText(suffix, TextEncodeId(GM_GOLD_TEXT_SUFFIX));
        }
        // The total comparison depends on both sums, so that style registers for both messages.
        if (FrameTestStyles(id, GM_GOLD_STYLE_CARRIED | GM_GOLD_STYLE_AFFORD_CARRIED | GM_GOLD_STYLE_AFFORD_TOTAL))
            FrameRegisterMsg(id, UI_MSG_ITEM_GOLD);
        if (FrameTestStyles(id, GM_GOLD_STYLE_STORED | GM_GOLD_STYLE_AFFORD_TOTAL))
            FrameRegisterMsg(id, UI_MSG_ITEM_GOLD_STORAGE);
        // A display with neither source style starts at 0 and waits for GM_GOLD_MSG_AMOUNT.
        uint32_t amount = 0;
        if (FrameTestStyles(id, GM_GOLD_STYLE_CARRIED))
            amount = ItemCliGetGold();
        else if (FrameTestStyles(id, GM_GOLD_STYLE_STORED))
            amount = ItemCliGetGoldStorage();
        Show(amount);
    }
    void OnDestroy() override {
        IconsGive();
    }
    // Passes the icon's drag end upwards with its parameters unchanged, so the parent needs to
    // know only the display and not its children.
    void OnNotify(const FrameMsgNotify *n) override {
        if ((n->childCode == GM_GOLD_CHILD_ICON_GOLD || n->childCode == GM_GOLD_CHILD_ICON_PLAT) &&
            n->notifyCode == GM_GOLD_NOTIFY_DRAG_END)
            FrameNotifyParent(ThisFrame(), GM_GOLD_NOTIFY_DRAG_END, n->param1, n->param2);
    }
    void OnLayout(const FrameMsgSize *size) override {
        Layout(size->width, size->height);
    }
    // Adds up the widths that Layout later hands out, so the two must change together. With a gold
    // number 20 wide, a platinum number 30 wide and 32-unit icons the width is 20 + 32 + 32 + 4 +
    // 30 = 118. The height is the tallest number or the icon side, whichever is larger.
    void OnMeasure(const FrameMsgMeasure *m) override {
        const FrameId id = ThisFrame();
        const float s = std::min(m->maxHeight, ICON_SIDE);
        float w = 0, h = s;
        // -1 marks a child that is absent or hidden, as opposed to one of width 0, whose icon
        // still takes room.
        auto part = [&](int32_t code) {
            const FrameId child = FrameGetChild(id, code);
            if (!child || !FrameIsShown(child))
                return -1.0f;
            const FrameSize pref = FrameGetPreferredSize(child, m->maxWidth, m->maxHeight);
            h = std::max(h, pref.h);
            return std::max(pref.w, 0.0f);
        };
        if (const float gold = part(GM_GOLD_CHILD_NUM_GOLD); gold >= 0)
            w += gold + s;
        if (const float suffix = part(GM_GOLD_CHILD_SUFFIX); suffix >= 0)
            w += suffix;
        if (const float plat = part(GM_GOLD_CHILD_NUM_PLAT); plat >= 0)
            w += s + PLAT_GAP + plat;
        m->size[0] = w;
        m->size[1] = h;
    }

    int32_t Message(uint32_t msgId, const void *msg) {
        const FrameId id = ThisFrame();
        switch (msgId) {
        case GM_GOLD_MSG_AMOUNT:
            Show(uint32_t(CtlMsgArg(msg)));
            return 1;
        case UI_MSG_ITEM_GOLD:
        case UI_MSG_ITEM_GOLD_STORAGE: {
            // If the total that changed is the one on show, the number is replaced. Otherwise the
            // change can matter only to an afford style: a display of carried gold that compares
            // with the total is merely recoloured when stored gold changes.
            const uint32_t shows = msgId == UI_MSG_ITEM_GOLD ? GM_GOLD_STYLE_CARRIED : GM_GOLD_STYLE_STORED;
            if (FrameTestStyles(id, shows))
                Show(NewAmount(msg));
            else if (FrameTestStyles(id, GM_GOLD_STYLE_AFFORD_CARRIED | GM_GOLD_STYLE_AFFORD_TOTAL))
                Recolour();
            return 1;
        }
        default:
            return 0;
        }
    }

private:
    FrameId Number(int32_t code, const char16_t *name) {
        const FrameId text = FrameCreate(ThisFrame(), NUMBER_STYLES, code, CtlTextProc, 0, name);
        CtlSendMsg75Arg(text, NUMBER_FONT_FLAGS);
        SetColour(text, GM_GOLD_COLOR_TEXT);
        return text;
    }
    static void SetColour(FrameId text, uint32_t argb) {
        if (text)
            FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, &argb, nullptr);
    }
    FrameId Child(int32_t code) const {
        return FrameGetChild(ThisFrame(), code);
    }

    // Writes the amount into the children. 2500 becomes 2 platinum and 500 gold, or the single
    // number 2500 in the one-number style; 500 hides the platinum pair unless it is asked for
    // permanently.
    void Show(uint32_t amount) {
        const FrameId id = ThisFrame();
        // Stored before the recolouring below, which compares against this field.
        m_amount = amount;
        if (FrameTestStyles(id, GM_GOLD_STYLE_SINGLE)) {
            FrameShow(Child(GM_GOLD_CHILD_NUM_PLAT), 0);
            FrameShow(Child(GM_GOLD_CHILD_ICON_PLAT), 0);
            FrameShow(Child(GM_GOLD_CHILD_NUM_GOLD), 1);
            FrameShow(Child(GM_GOLD_CHILD_ICON_GOLD), 1);
            CtlTextSetCodedText(Child(GM_GOLD_CHILD_NUM_GOLD), NumberText(amount));
        } else {
            const bool plat = GmGoldPlatinumOf(amount) || FrameTestStyles(id, GM_GOLD_STYLE_PLAT_ALWAYS);
            FrameShow(Child(GM_GOLD_CHILD_NUM_PLAT), plat);
            FrameShow(Child(GM_GOLD_CHILD_ICON_PLAT), plat);
            CtlTextSetCodedText(Child(GM_GOLD_CHILD_NUM_GOLD), NumberText(GmGoldGoldOf(amount)));
            CtlTextSetCodedText(Child(GM_GOLD_CHILD_NUM_PLAT), NumberText(GmGoldPlatinumOf(amount)));
        }
        if (FrameTestStyles(id, GM_GOLD_STYLE_AFFORD_CARRIED | GM_GOLD_STYLE_AFFORD_TOTAL))
            Recolour();
        // New digits and hidden parts change the widths, so both the placing of the children and
        // the display's own size are out of date.
        FrameInvalidateLayout(id);
        FrameInvalidateSize(id);
    }

    // Compares the amount on show with the money the player has now. For 1500 with 1000 carried
    // and 600 stored, the carried style gives the short colour, while the total style has 1600 and
    // gives the normal one.
    void Recolour() {
        // The sum is held in 64 bits so that adding two 32-bit totals cannot wrap.
        uint64_t available = ItemCliGetGold();
        if (FrameTestStyles(ThisFrame(), GM_GOLD_STYLE_AFFORD_TOTAL))
            available += ItemCliGetGoldStorage();
        const uint32_t colour = available >= m_amount ? GM_GOLD_COLOR_TEXT : GM_GOLD_COLOR_SHORT;
        for (int32_t code : {GM_GOLD_CHILD_NUM_GOLD, GM_GOLD_CHILD_NUM_PLAT, GM_GOLD_CHILD_SUFFIX})
            SetColour(Child(code), colour);
    }

    // Places the shown parts in one row, icons centred in the height. The default walks from the
    // right edge: in a width of 118 with numbers 20 and 30 wide, the gold icon lands at 86, its
    // number at 66, the platinum icon at 30 and its number at 0. The left style starts at 0 and
    // places the same parts from the other end, so spare width falls on the right instead.
    void Layout(float width, float height) {
        const FrameId id = ThisFrame();
        const float s = std::min(height, ICON_SIDE);
        const float y = (height - s) / 2;
        // As in OnMeasure, -1 means nothing to place.
        auto widthOf = [&](FrameId child) {
            return child && FrameIsShown(child) ? std::max(FrameGetPreferredSize(child, width, s).w, 0.0f) : -1.0f;
        };
        const FrameId goldIcon = Child(GM_GOLD_CHILD_ICON_GOLD), platIcon = Child(GM_GOLD_CHILD_ICON_PLAT);
        const FrameId goldNum = Child(GM_GOLD_CHILD_NUM_GOLD), platNum = Child(GM_GOLD_CHILD_NUM_PLAT);
        const FrameId suffix = Child(GM_GOLD_CHILD_SUFFIX);
        // Show switches the platinum number and icon together, so testing the number answers for
        // both.
        const bool platShown = platNum && FrameIsShown(platNum);
        if (!FrameTestStyles(id, GM_GOLD_STYLE_LEFT)) {
            float x = width;
            if (const float w = widthOf(suffix); w >= 0) {
                x -= w;
                FrameSetRect(suffix, {x, y - 1}, {w, s});
            }
            x -= s;
            FrameSetRect(goldIcon, {x, y}, {s, s});
            const float gw = std::max(widthOf(goldNum), 0.0f);
            x -= gw;
            FrameSetRect(goldNum, {x, y - 1}, {gw, s});
            if (platShown) {
                x -= PLAT_GAP + s;
                FrameSetRect(platIcon, {x, y}, {s, s});
                const float pw = widthOf(platNum);
                x -= pw;
                FrameSetRect(platNum, {x, y - 1}, {pw, s});
            }
            return;
        }
        float x = 0;
        if (platShown) {
            const float pw = widthOf(platNum);
            FrameSetRect(platNum, {x, y - 1}, {pw, s});
            x += pw;
            FrameSetRect(platIcon, {x, y}, {s, s});
            x += s + PLAT_GAP;
        }
        const float gw = std::max(widthOf(goldNum), 0.0f);
        FrameSetRect(goldNum, {x, y - 1}, {gw, s});
        x += gw;
        FrameSetRect(goldIcon, {x, y}, {s, s});
        x += s;
        if (const float w = widthOf(suffix); w >= 0)
            FrameSetRect(suffix, {x, y - 1}, {w, s});
    }

    HFrameImageList m_list = nullptr;
    uint32_t m_amount = 0;
};

// ------------------------------------------------------------- gold edit

constexpr uint32_t EDIT_STYLES = CTL_EDIT_STYLE_NUMERIC;
// Four digits let the player type more gold than one platinum holds; SetValue then carries the
// excess over to the platinum box.
constexpr uint32_t EDIT_GOLD_CHARS = 4;
constexpr uint32_t EDIT_PLAT_CHARS = 5;
constexpr uint32_t SPIN_STYLES = CTL_SCROLL_STYLE_ARROWS_ONLY;
constexpr uint32_t EDIT_TEXT_CHARS = 32;

// The money edit. m_value is the amount; the two boxes are only views of it, and each box's user
// data remembers the number it stands for, so that WriteEdit can leave a matching box alone.
class CGmGoldEdit : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        // Taken first because the Icon calls below use the list.
        m_list = IconsTake();
        Edit(GM_GOLD_EDIT_CHILD_GOLD, EDIT_GOLD_CHARS, u"EditGold");
        Edit(GM_GOLD_EDIT_CHILD_PLAT, EDIT_PLAT_CHARS, u"EditPlat");
        Icon(GM_GOLD_EDIT_CHILD_ICON_GOLD, GM_GOLD_ICON_IMAGE_GOLD, GM_GOLD_TEXT_GOLD, u"IconGold");
        Icon(GM_GOLD_EDIT_CHILD_ICON_PLAT, GM_GOLD_ICON_IMAGE_PLAT, GM_GOLD_TEXT_PLATINUM, u"IconPlat");
        Spin(GM_GOLD_EDIT_CHILD_SPIN_GOLD, u"SpinGold");
        Spin(GM_GOLD_EDIT_CHILD_SPIN_PLAT, u"SpinPlat");
        FrameSetForm(id, u"GmGoldEdit");
        // Without a follow style the maximum stays 0, and so nothing but 0 can be typed, until a
        // message sets it.
        if (FrameTestStyles(id, GM_GOLD_EDIT_STYLE_FOLLOW)) {
            m_max = FollowedMaximum();
            Follow(true);
        }
        WriteEdits(true);
    }
    void OnDestroy() override {
        IconsGive();
    }
    // A control being disabled gives up the focus if one of its boxes has it, so keys no longer go
    // there.
    void OnEnable(const void *msg) override {
        if (FrameMsgValue(msg))
            return;
        for (int32_t code : {GM_GOLD_EDIT_CHILD_GOLD, GM_GOLD_EDIT_CHILD_PLAT})
            if (FrameHasFocus(Child(code)))
                FrameSetFocus(0);
    }
    void OnNotify(const FrameMsgNotify *n) override {
        switch (n->childCode) {
        case GM_GOLD_EDIT_CHILD_GOLD:
        case GM_GOLD_EDIT_CHILD_PLAT:
            // Text changes made by WriteEdit itself are ignored; otherwise writing the first box
            // would be read back as typing while the second still showed its old number.
            if (n->notifyCode == CTL_EDIT_NOTIFY_TEXT && !m_writing)
                Typed(n->childCode == GM_GOLD_EDIT_CHILD_PLAT);
            else if (n->notifyCode == CTL_EDIT_NOTIFY_ENTER || n->notifyCode == CTL_EDIT_NOTIFY_ESCAPE)
                FrameSetFocus(0);
            return;
        case GM_GOLD_EDIT_CHILD_SPIN_GOLD:
        case GM_GOLD_EDIT_CHILD_SPIN_PLAT: {
            // The platinum arrows move the amount by 1000 and the gold arrows by 1. The scroll
            // notifications run opposite to the amount: STEP_UP lowers it and STEP_DOWN raises it.
            const uint32_t step = n->childCode == GM_GOLD_EDIT_CHILD_SPIN_PLAT ? GM_GOLD_PER_PLATINUM : 1;
            if (n->notifyCode == CTL_SCROLL_NOTIFY_STEP_UP)
                StepDown(step);
            else if (n->notifyCode == CTL_SCROLL_NOTIFY_STEP_DOWN)
                StepUp(step);
            return;
        }
        default:
            return;
        }
    }

    int32_t Message(uint32_t msgId, const void *msg, void *out) {
        switch (msgId) {
        case FRAME_MSG_FOCUS:
            // Focus given to the control goes on to the gold box.
            if (FrameMsgValue(msg) != 1)
                return 0;
            FrameSetFocus(Child(GM_GOLD_EDIT_CHILD_GOLD));
            return 1;
        case GM_GOLD_EDIT_MSG_FOLLOW:
            if (FrameTestStyles(ThisFrame(), GM_GOLD_EDIT_STYLE_FOLLOW))
                Follow(FrameMsgValue(msg) != 0);
            return 1;
        case GM_GOLD_EDIT_MSG_GET_VALUE:
            if (out)
                *static_cast<uint32_t *>(out) = m_value;
            return 1;
        case GM_GOLD_EDIT_MSG_GET_MAX:
            if (out)
                *static_cast<uint32_t *>(out) = m_max;
            return 1;
        case GM_GOLD_EDIT_MSG_SET_VALUE:
            SetValue(Clamp(uint32_t(CtlMsgArg(msg))));
            return 1;
        case GM_GOLD_EDIT_MSG_VALUE_TO_MAX:
            // If the maximum lies below the minimum, the minimum is used, the same result Clamp
            // gives.
            SetValue(std::max(m_min, m_max));
            return 1;
        case GM_GOLD_EDIT_MSG_SET_MAX:
            // The limit is stored first so that Clamp works with it; a value that now falls
            // outside is moved and notified. Unlike a followed limit, this sends no maximum
            // notification.
            m_max = uint32_t(CtlMsgArg(msg));
            SetValue(Clamp(m_value));
            return 1;
        case GM_GOLD_EDIT_MSG_SET_MIN:
            m_min = uint32_t(CtlMsgArg(msg));
            SetValue(Clamp(m_value));
            return 1;
        case UI_MSG_ITEM_GOLD:
        case UI_MSG_ITEM_GOLD_STORAGE:
            // The limit is worked out anew rather than taken from the message, because deposit and
            // withdraw limits depend on both totals.
            MaximumChanged(FollowedMaximum());
            return 1;
        default:
            return 0;
        }
    }

private:
    FrameId Child(int32_t code) const {
        return FrameGetChild(ThisFrame(), code);
    }
    void Edit(int32_t code, uint32_t chars, const char16_t *name) {
        const FrameId edit = FrameCreate(ThisFrame(), EDIT_STYLES, code, UiCtlEditProc, 0, name);
        CtlEditSetMaxCount(edit, chars);
        FrameSetUserData(edit, -1);  // nothing shown yet
    }
    void Icon(int32_t code, uint32_t index, uint32_t tip, const char16_t *name) {
        const FrameId icon = FrameCreate(ThisFrame(), 0, code, CtlImageListProc, 0, name);
        CtlImageListSetImage(icon, m_list, index);
        FrameSetMouseFlags(icon, ICON_MOUSE_FLAGS, 0);
        SetCodedTooltip(icon, tip);
    }
    void Spin(int32_t code, const char16_t *name) {
        const FrameId spin = FrameCreate(ThisFrame(), SPIN_STYLES, code, UiCtlScrollProc, 0, name);
        const CtlScrollRange range{0, 1};
        CtlSendMsg79Arg(spin, &range);
    }

    // Starts or stops listening for the totals behind the limit. Deposit and withdraw depend on
    // stored gold as well, so the same test must govern registering and unregistering.
    void Follow(bool on) {
        const FrameId id = ThisFrame();
        const bool storage = FrameTestStyles(id, GM_GOLD_EDIT_STYLE_DEPOSIT | GM_GOLD_EDIT_STYLE_WITHDRAW) != 0;
        if (on) {
            FrameRegisterMsg(id, UI_MSG_ITEM_GOLD);
            if (storage)
                FrameRegisterMsg(id, UI_MSG_ITEM_GOLD_STORAGE);
        } else {
            FrameUnregisterMsg(id, UI_MSG_ITEM_GOLD);
            if (storage)
                FrameUnregisterMsg(id, UI_MSG_ITEM_GOLD_STORAGE);
        }
    }
    // The first matching style decides. With no follow style it returns the present maximum, which
    // MaximumChanged treats as no change.
    uint32_t FollowedMaximum() const {
        const FrameId id = ThisFrame();
        if (FrameTestStyles(id, GM_GOLD_EDIT_STYLE_DEPOSIT))
            return GmGoldGetDepositMax();
        if (FrameTestStyles(id, GM_GOLD_EDIT_STYLE_WITHDRAW))
            return GmGoldGetWithdrawMax();
        if (FrameTestStyles(id, GM_GOLD_EDIT_STYLE_CARRIED))
            return ItemCliGetGold();
        return m_max;
    }

    // The minimum is applied last and wins when the limits cross: minimum 100, maximum 50 and
    // value 70 give 100. std::clamp would be undefined for such limits.
    uint32_t Clamp(uint32_t value) const {
        return std::max(m_min, std::min(value, m_max));
    }
    // Notifies 6 when the value changed; false when the notification took
    // the control away.
    bool SetValue(uint32_t value) {
        // Kept in a local because the parent's handler may destroy this object; after the
        // notification only the id may be used.
        const FrameId id = ThisFrame();
        const bool changed = value != m_value;
        // Stored before the notification, so a parent that asks for the value in its handler gets
        // the new one.
        m_value = value;
        WriteEdits(false);
        if (!changed)
            return true;
        FrameNotifyParent(id, GM_GOLD_EDIT_NOTIFY_VALUE, intptr_t(value), 0);
        return FrameIsValid(id) != 0;
    }

    // Rewrites a box only if its remembered number differs, so typed text such as 007 is left as
    // it stands when the amount is 7. Forcing skips that test, for when the text no longer agrees
    // with the remembered number.
    void WriteEdit(int32_t code, uint32_t number, bool force) {
        const FrameId edit = Child(code);
        if (!edit || (!force && FrameGetUserData(edit) == int32_t(number)))
            return;
        FrameSetUserData(edit, int32_t(number));
        char text[16];
        std::snprintf(text, sizeof(text), "%u", number);
        // The buffer starts zeroed, so the copied digits end in a terminator; a 32-bit number has
        // at most 10 digits and fits.
        char16_t wide[16] = {};
        for (uint32_t i = 0; text[i]; ++i)
            wide[i] = char16_t(text[i]);
        m_writing = true;
        CtlEditSetText(edit, wide);
        m_writing = false;
    }
    void WriteEdits(bool force) {
        WriteEdit(GM_GOLD_EDIT_CHILD_PLAT, GmGoldPlatinumOf(m_value), force);
        WriteEdit(GM_GOLD_EDIT_CHILD_GOLD, GmGoldGoldOf(m_value), force);
    }

    // Turns typed text into a new amount, keeping the other box's part. An amount outside the
    // limits is refused, not clamped: the boxes are forced back to the last accepted value, since
    // their user data still matches it and an unforced write would skip them.
    void Typed(bool platinum) {
        const FrameId edit = Child(platinum ? GM_GOLD_EDIT_CHILD_PLAT : GM_GOLD_EDIT_CHILD_GOLD);
        char16_t text[EDIT_TEXT_CHARS] = {};
        CtlEditGetText(edit, text, EDIT_TEXT_CHARS);
        const uint64_t typed = GmGoldEditParse(text);
        const uint64_t candidate = GmGoldEditCandidate(m_value, typed, platinum);
        if (candidate < m_min || candidate > m_max) {
            WriteEdits(true);
            return;
        }
        // The typed edit keeps its text as typed (an emptied edit stays empty).
        FrameSetUserData(edit, int32_t(typed));
        // With the typed number already in the user data, the write leaves this box alone unless
        // the split differs. Typing 1500 gold beside 2 platinum gives 3500, so the boxes are
        // rewritten as 3 and 500.
        SetValue(uint32_t(candidate));
    }

    // Stops at the maximum: 500 plus a platinum step under a maximum of 1200 gives 1200. The
    // 64-bit sum keeps a value near the top of the range from wrapping.
    void StepUp(uint32_t step) {
        const uint64_t up = uint64_t(m_value) + step;
        SetValue(Clamp(up > UINT32_MAX ? m_max : uint32_t(up)));
    }
    // A step larger than the value does nothing: 500 gold stays 500 on a platinum step instead of
    // falling to 0.
    void StepDown(uint32_t step) {
        if (m_value < step)
            return;
        SetValue(Clamp(m_value - step));
    }

    // Applies a followed limit and reports in a fixed order: the value if it had to move, the
    // maximum, then a maximum below the minimum. If the limit drops from 1000 to 300 while the
    // value is 800, the parent hears value 300 and then maximum 300. Each notification may close
    // the control, so the id is tested before any member is read again.
    void MaximumChanged(uint32_t maximum) {
        if (maximum == m_max)
            return;
        const FrameId id = ThisFrame();
        m_max = maximum;
        if (!SetValue(Clamp(m_value)))
            return;
        FrameNotifyParent(id, GM_GOLD_EDIT_NOTIFY_MAXIMUM, intptr_t(maximum), 0);
        if (FrameIsValid(id) && m_max < m_min)
            FrameNotifyParent(id, GM_GOLD_EDIT_NOTIFY_BELOW_MINIMUM, 0, 0);
    }

    // Counted through IconsTake and given back by IconsGive, so it must not be closed directly.
    HFrameImageList m_list = nullptr;
    uint32_t m_value = 0;
    uint32_t m_max = 0;
    uint32_t m_min = 0;
    // True only while WriteEdit sets a box's text.
    bool m_writing = false;
};

void AnswerBaseClass(const void *msg, FrameProc base) {
    const auto *answer = static_cast<const FrameMsgGetBaseClass *>(msg);
    *answer->baseProc = base;
}

}  // namespace

// Reads leading digits and stops at the first other character: 12a gives 12, while null or empty
// text gives 0.
uint64_t GmGoldEditParse(const char16_t *text) {
    uint64_t value = 0;
    for (; text && *text >= u'0' && *text <= u'9'; ++text) {
        value = value * 10 + uint32_t(*text - u'0');
        // Checked after each digit, so the 64-bit value never comes near overflowing; 4294967296
        // is the first number refused.
        if (value > UINT32_MAX)
            return UINT64_MAX;  // past every amount: refused whatever follows
    }
    return value;
}

// Replaces one part of the amount and keeps the other: from 2345, typing 7 as platinum gives 7345
// and typing 7 as gold gives 2007.
uint64_t GmGoldEditCandidate(uint32_t value, uint64_t typed, bool platinum) {
    // A saturated number must leave before the multiplication, which would wrap it. The result
    // lies above every 32-bit maximum, so Typed refuses it.
    if (typed > UINT32_MAX)
        return UINT64_MAX;
    if (platinum)
        return typed * GM_GOLD_PER_PLATINUM + GmGoldGoldOf(value);
    return uint64_t(GmGoldPlatinumOf(value)) * GM_GOLD_PER_PLATINUM + typed;
}

// The smaller of what is carried and the room left in storage: 2000 carried with 999500 stored
// gives 500. The early return keeps the unsigned subtraction from wrapping when storage is full or
// over.
uint32_t GmGoldGetDepositMax() {
    const uint32_t stored = ItemCliGetGoldStorage();
    if (stored >= GM_GOLD_STORED_MAX)
        return 0;
    return std::min(ItemCliGetGold(), GM_GOLD_STORED_MAX - stored);
}

// The mirror of the deposit limit: 20000 stored with 95000 carried gives 5000, the room left up to
// the carrying limit.
uint32_t GmGoldGetWithdrawMax() {
    const uint32_t carried = ItemCliGetGold();
    if (carried >= GM_GOLD_CARRIED_MAX)
        return 0;
    return std::min(ItemCliGetGoldStorage(), GM_GOLD_CARRIED_MAX - carried);
}

int32_t GmGoldProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceOwnMsgProc<CGmGold>(hdr, msg, out);
}

int32_t GmGoldIconProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceOwnMsgProc<CGmGoldIcon>(hdr, msg, out);
}

int32_t GmGoldEditProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The base class question is answered here with the default control procedure and does not
    // reach the edit's instance.
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        AnswerBaseClass(msg, CtlDefProc);
        return 0;
    }
    return UiCtlInstanceOwnMsgProc<CGmGoldEdit>(hdr, msg, out);
}
