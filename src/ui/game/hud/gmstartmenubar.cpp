/*
 * Runs the start button, the menu it opens, the menu's rows and the item icons, both inside rows
 * and loose on the game screen. Input travels upwards as notifications: a row tells the menu, the
 * menu adds the item and tells the button, and the button tells the game screen, where
 * GmStartMenuViewNotify runs the item or places its icon. Points are mapped into the parent's
 * coordinates at each step. Per-frame state lives in a record hung on the frame, while the image
 * lists are shared. Heights count upwards, so y = 0 is the bottom edge.
 */
#include "ui/game/hud/gmstartmenubar.h"

#include <algorithm>

#include "base/rtl/rtllog.h"
#include "const/programmer/constkey.h"
#include "base/rtl/rtlhandle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldragmodel.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlgap.h"
#include "ui/game/controls/gmctlselection.h"
#include "ui/game/hud/gmstartmenu.h"
#include "ui/uiservices.h"
#include "ui/uitip.h"

namespace {

// From the bottom row to the top. Values from 0 up are items and negative ones are gaps. They
// double as the child codes of the menu's frames, so each must be unique, the gaps' too; every one
// of the 17 items must appear once or it can never get a row.
constexpr int32_t ORDER[] = {3, 12, 6, -16, 16, 13, 14, 5, 4, -15, 10, 11, 9, 8, -14, 15, 2, 0, 7, 1};
constexpr uint32_t TEXT_BAR = 842;
constexpr uint32_t BAR_STYLES = 0x38000;
constexpr uint32_t MENU_STYLES = 0x300;
constexpr uint32_t MENU_OWN_STYLES = 0x28;
constexpr uint32_t ROW_ICON_STYLES = 0x1800300;
constexpr uint32_t ROW_NAME_STYLES = 0x22300;
constexpr uint32_t ROW_KEY_STYLES = 0x24300;
constexpr uint32_t ICON_STYLES = 0x20000;
constexpr int32_t ROW_TEXT_STYLE = 7;
constexpr uint32_t ROW_TEXT_LAYOUT = 16;
constexpr uint32_t BAR_CAPTION_COLOR = 0xFFF0F0F0;
constexpr float ROW_HEIGHT = 24;
constexpr float ICON_SIDE = 24;
// Half of ICON_SIDE, so the mouse holds the dragged picture by its middle. The drop handlers
// subtract the same amount to get the icon's corner.
constexpr float ICON_GRAB = 12;
// Squared distances, compared with Distance2: a pull of 4 units starts a drag from a row or the
// button, 8 units one from an icon.
constexpr float ROW_DRAG_SQ = 16;
constexpr float ICON_DRAG_SQ = 64;
constexpr uint32_t ART_CURSOR_NONE = 8957;
constexpr uint32_t ART_CURSOR_TEXTURE = 89820;
constexpr uint32_t ART_CURSOR_ACCEPT = 9075;
constexpr uint32_t ART_CURSOR_HAND = 134684;
// The four images are idle, hovered, pushed with the mouse elsewhere and pushed with the mouse on
// it, in that order.
constexpr uint32_t ICONS_PER_ITEM = 4;
constexpr uint32_t ICON_IMAGES = 72;
constexpr uint32_t DIALOG_COMMAND = 15;
constexpr uint32_t BTN_MSG_SET_CHECKED = 71;
constexpr uint32_t BTN_MSG_DRAW_CAPTION = 79;
constexpr uint32_t BAR_MEASURE_W = 84;
constexpr uint32_t BAR_MEASURE_H = 21;

// The press point is in the button's own coordinates. The dragging flag stays set after a release
// and is cleared by the next press. artRight means that the art starts at the button's left edge
// and runs out past its right one.
struct StartBar {
    FrameId frame = 0;
    float pressX = 0;
    float pressY = 0;
    bool dragging = false;
    bool artRight = false;
};

// hovered is the row lit by a drag that began on the start button; rows under a free mouse light
// themselves and leave it alone.
struct StartMenu {
    FrameId frame = 0;
    uint32_t hovered = START_MENU_ITEM_NONE;
};

struct StartRow {
    float pressX = 0;
    float pressY = 0;
    bool dragging = false;
    FrameId frame = 0;
    uint32_t item = START_MENU_ITEM_NONE;
};

// firstImage is the first of the item's four images in s_icons; the painter adds the state, 0 to
// 3, to it.
struct StartIcon {
    float pressX = 0;
    float pressY = 0;
    bool dragging = false;
    FrameId frame = 0;
    bool highlighted = false;
    uint32_t firstImage = 0;
    uint32_t item = START_MENU_ITEM_NONE;
};

// Shared by all icon frames: made with the first one, closed with the last, as counted by
// s_instanceCount. It is null in between when the art could not be loaded, so each user tests it.
HFrameImageList s_icons;
uint32_t s_instanceCount;
HFrameImageList s_barArt;

// Null before the frame's create message has been handled and after its record is freed, so
// handlers that use the record must test it.
template <class T>
T *Record(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<T *>(*hdr->param) : nullptr;
}

// The frame's slot must exist and be empty, as an earlier record in it would leak. T needs a frame
// member.
template <class T>
T *MakeRecord(const FrameMsgHdr *hdr) {
    auto *record = new T;
    record->frame = hdr->frameId;
    *hdr->param = reinterpret_cast<uintptr_t>(record);
    return record;
}

// The slot is zeroed as well, so a message that arrives later in the frame's destruction finds no
// record instead of a dangling one.
template <class T>
void FreeRecord(const FrameMsgHdr *hdr) {
    delete Record<T>(hdr);
    if (hdr->param)
        *hdr->param = 0;
}

bool IsItem(int32_t code) {
    return code >= 0 && uint32_t(code) < START_MENU_ITEMS;
}

float Distance2(float x0, float y0, float x1, float y1) {
    return (x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0);
}

FramePoint Centre(FrameId frame) {
    const FrameRect r = FrameGetFrameRect(frame);
    return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
}

// Where the start button stands on the screen: right of the centre, above it.
void BarSide(FrameId bar, bool *right, bool *above) {
    // The screen is the measure here, whereas ToggleMenu judges the button's place within its
    // parent.
    const FrameSize root = FrameGetRootSize();
    const FramePoint c = Centre(bar);
    *right = c.x > root.w / 2;
    *above = c.y > root.h / 2;
}

// A placed icon accepts other placed icons only, so a dragged row passes false for iconAccepts and
// shows the accepting cursor for the other code alone.
void SetDragCursor(FrameId frame, int32_t accept, bool iconAccepts) {
    char16_t path[3];
    if (accept == GM_START_MENU_ACCEPT_BUTTON || (iconAccepts && accept == GM_START_MENU_ACCEPT_ICON)) {
        FrameSetCursorArt(frame, UiArtPath(ART_CURSOR_ACCEPT, path), {0, 0});
    } else {
        FrameSetCursorArt(frame, UiArtPath(ART_CURSOR_NONE, path), {0, 0});
        FrameSetCursorTextureFile(frame, UiArtPath(ART_CURSOR_TEXTURE, path));
    }
}

// The icon's flat model follows the mouse (its image while the model
// cannot be made).
void BeginDrag(FrameId source, uint32_t item, uint32_t kind) {
    // A row has no picture of its own, so its icon child is asked; a placed icon is itself the
    // source.
    const FrameId icon =
        kind == GM_START_MENU_DRAG_ITEM ? FrameGetChild(source, GM_START_MENU_ROW_CHILD_ICON) : source;
    if (icon) {
        const GmStartMenuModelMsg request{{ICON_SIDE, ICON_SIDE}, {ICON_GRAB, ICON_GRAB}};
        HGrModel model = nullptr;
        // Sent as a message because the image number is in the icon's record, which only its own
        // procedure reads. The model stays null if the icon cannot answer.
        FrameSendMsg(icon, GM_START_MENU_ICON_MSG_MODEL, &request, &model);
        if (model) {
            if (const FrameId drag =
                    FrameCreateDragFrame(0, CtlDragModelProc, 0, {ICON_SIDE, ICON_SIDE}, {ICON_GRAB, ICON_GRAB}))
                FrameSendMsg(drag, CTL_DRAG_MODEL_MSG_SET_MODEL, model, nullptr);
            // This function's own hold on the model ends here, whether or not a drag frame was
            // made for it.
            HandleClose(HandleToRec(model));
        } else if (s_icons) {
            uint32_t first = 0;
            // The icon's procedure answers this message with the number of its first image, so the
            // idle picture is dragged.
            FrameSendMsg(icon, 0x7ffffffe, nullptr, &first);
            if (const FrameId drag =
                    FrameCreateDragFrame(0, CtlImageListProc, 0, {ICON_SIDE, ICON_SIDE}, {ICON_GRAB, ICON_GRAB})) {
                const CtlImageListImage picture{s_icons, first};
                FrameSendMsg(drag, CTLIMAGELIST_MSG_SET_IMAGE, &picture, nullptr);
            }
        }
    }
    // The drag starts even when no picture could be made. The item number travels as its data.
    FrameDragBegin(source, 0, 0, kind, &item, sizeof(item));
}

// ---------------------------------------------------------------- the bar
void ToggleMenu(FrameId bar) {
    // An open menu is destroyed, not hidden, so each opening builds the rows anew from the items'
    // current state.
    if (const FrameId menu = FrameGetChild(bar, GM_START_MENU_BAR_CHILD_MENU)) {
        FrameDestroy(menu);
        return;
    }
    const FrameId menu = FrameCreate(bar, MENU_STYLES, GM_START_MENU_BAR_CHILD_MENU, GmStartMenuProc, 0, nullptr);
    if (!menu)
        return;
    FrameSize parentSize{};
    FrameSize size{};
    FrameGetPlacement(bar, nullptr, &size, &parentSize, nullptr);
    // The rows already exist at this point, as the menu makes them while handling its create
    // message; without them the size would be wrong.
    const FrameSize menuSize = FrameGetPreferredSize(menu, parentSize.w, parentSize.h);
    FramePoint pos{};
    FrameGetPlacement(bar, &pos, nullptr, nullptr, nullptr);
    const bool right = pos.x + size.w / 2 > parentSize.w / 2;
    const bool above = pos.y + size.h / 2 > parentSize.h / 2;
    // The menu is the button's child, so this is in button coordinates. In the right half the
    // right edges are lined up: an 84 wide button and a 200 wide menu give x = -116.
    const float x = right ? size.w - menuSize.w : 0;
    // A button in the upper half gets its menu hanging below, one in the lower half gets it rising
    // above; either way the two overlap by GM_START_MENU_OVERLAP.
    const float y = above ? GM_START_MENU_OVERLAP - menuSize.h : size.h - GM_START_MENU_OVERLAP;
    FrameSetRect(menu, {x, y}, menuSize);
}

void CloseMenu(FrameId bar) {
    if (const FrameId menu = FrameGetChild(bar, GM_START_MENU_BAR_CHILD_MENU))
        FrameDestroy(menu);
}

// The button's own part of each message, run by GmStartMenuBarProc after the base class. Creating
// and destroying are handled first because the record does not exist before the one or after the
// other.
int32_t BarOwn(const FrameMsgHdr *hdr, const void *msg) {
    const FrameId id = hdr->frameId;
    StartBar *bar = Record<StartBar>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        MakeRecord<StartBar>(hdr);
        // Makes the button a place where a placed icon can be dropped, which removes that icon.
        FrameSetMouseFlags(id, FRAME_MOUSE_DROP_TARGET, 0);
        return 0;
    case FRAME_MSG_DESTROY:
        FreeRecord<StartBar>(hdr);
        return 0;
    default:
        break;
    }
    if (!bar)
        return 0;
    const FrameId menu = FrameGetChild(id, GM_START_MENU_BAR_CHILD_MENU);
    switch (hdr->msgId) {
    case FRAME_MSG_MOUSE_DOWN: {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        if (mouse->button != 0)
            break;
        // The menu opens on the press, not the release, so that one can press, pull to a row and
        // let go there.
        ToggleMenu(id);
        bar->pressX = mouse->x;
        bar->pressY = mouse->y;
        bar->dragging = false;
        break;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        if (!(mouse->buttonState & 1) || !menu)
            break;
        // After a press at (10, 10), a move to (13, 12) gives 13 and is ignored, while (14, 10)
        // gives 16 and starts the drag. From then on each move counts, even one back towards the
        // start.
        if (!bar->dragging && Distance2(bar->pressX, bar->pressY, mouse->x, mouse->y) < ROW_DRAG_SQ)
            break;
        const FramePoint at = FrameMapPoint(id, {mouse->x, mouse->y}, menu);
        FrameSendMsg(menu, GM_START_MENU_MSG_HOVER, &at, nullptr);
        bar->dragging = true;
        break;
    }
    case FRAME_MSG_MOUSE_UP: {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        // A release without a drag is a plain click: the menu stays as the press left it, ready
        // for a second click on a row.
        if (mouse->button == 0 && bar->dragging && menu) {
            const FramePoint at = FrameMapPoint(id, {mouse->x, mouse->y}, menu);
            FrameSendMsg(menu, GM_START_MENU_MSG_CHOOSE, &at, nullptr);
        }
        break;
    }
    case FRAME_MSG_MOVED: {
        const auto *moved = static_cast<const FrameMsgMoved *>(msg);
        const bool right = moved->x < moved->parentWidth / 2;
        if (right != bar->artRight) {
            bar->artRight = right;
            FrameInvalidate(id);
        }
        break;
    }
    case FRAME_MSG_DRAG_OVER: {
        const auto *drag = static_cast<const FrameMsgDrag *>(msg);
        // Only a placed icon is accepted; a row pulled over the button is not.
        if (drag->kind == GM_START_MENU_DRAG_ICON && drag->acceptOut)
            *drag->acceptOut = GM_START_MENU_ACCEPT_BUTTON;
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->childCode != GM_START_MENU_BAR_CHILD_MENU)
            break;
        // Comes whichever way the menu was closed, so the button's checked look is taken back here
        // and not at each place that closes it.
        if (n->notifyCode == FRAME_NOTIFY_DESTROYING) {
            FrameSendMsg(id, BTN_MSG_SET_CHECKED, FrameMsgFromValue(0), nullptr);
        } else if (n->notifyCode == GM_START_MENU_NOTIFY_DROPPED && n->param1) {
            const auto *drop = reinterpret_cast<const GmStartMenuDrop *>(n->param1);
            // The menu's point is in this button's coordinates.
            const GmStartMenuDrop inParent{drop->item, FrameMapPoint(id, drop->point, FrameGetParent(id))};
            FrameNotifyParent(id, GM_START_MENU_BAR_NOTIFY_DROPPED, reinterpret_cast<intptr_t>(&inParent), 0);
            // The parent may destroy the button while it handles the notification, so the frame is
            // tested before it is used again.
            if (FrameIsValid(id))
                CloseMenu(id);
        } else if (n->notifyCode == GM_START_MENU_NOTIFY_CHOSEN) {
            const auto item = uint32_t(n->param1);
            // Choosing a disabled item does nothing and leaves the menu open.
            if (item < START_MENU_ITEMS && GmStartMenuItemIsEnabled(item)) {
                FrameNotifyParent(id, GM_START_MENU_BAR_NOTIFY_CHOSEN, intptr_t(item), 0);
                if (FrameIsValid(id))
                    CloseMenu(id);
            }
        } else if (n->notifyCode == GM_START_MENU_NOTIFY_CANCEL) {
            CloseMenu(id);
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

// ---------------------------------------------------------------- the menu
void MenuSetHover(StartMenu *menu, uint32_t item) {
    if (item == menu->hovered)
        return;
    if (menu->hovered < START_MENU_ITEMS)
        if (const FrameId row = FrameGetChild(menu->frame, int32_t(menu->hovered)))
            FrameSendMsg(row, GM_START_MENU_ROW_MSG_HIGHLIGHT, FrameMsgFromValue(0), nullptr);
    menu->hovered = item;
    if (item < START_MENU_ITEMS)
        if (const FrameId row = FrameGetChild(menu->frame, int32_t(item)))
            FrameSendMsg(row, GM_START_MENU_ROW_MSG_HIGHLIGHT, FrameMsgFromValue(1), nullptr);
}

// The item of the row under a point of the menu's client area.
uint32_t MenuHit(FrameId menu, FramePoint point) {
    for (int32_t code : ORDER) {
        const FrameId row = FrameGetChild(menu, code);
        if (!row)
            continue;
        FramePoint pos{};
        FrameSize size{};
        FrameGetPlacement(row, &pos, &size, nullptr, nullptr);
        // The lower bounds belong to a row and the upper ones do not, so a point on the line
        // between two rows hits just the upper one. A hit on a gap ends the search with no item.
        if (point.x >= pos.x && point.x < pos.x + size.w && point.y >= pos.y && point.y < pos.y + size.h)
            return IsItem(code) ? uint32_t(code) : START_MENU_ITEM_NONE;
    }
    return START_MENU_ITEM_NONE;
}

void MenuCreate(FrameId id) {
    for (int32_t code : ORDER) {
        if (!IsItem(code)) {
            FrameCreate(id, 0x300, code, UiCtlGapProc, 0, nullptr);
            continue;
        }
        // Asked once, while the menu is being built; an item that becomes shown later appears at
        // the next opening.
        if (GmStartMenuItemIsShown(uint32_t(code)))
            FrameCreate(id, 0, code, GmStartMenuRowProc, uintptr_t(code), nullptr);
    }
    FrameSetMouseFlags(id, 0, ~0u);
}

// ------------------------------------------------------------------ a row
void RowHighlight(FrameId row, bool on) {
    if (const FrameId selection = FrameGetChild(row, GM_START_MENU_ROW_CHILD_SELECTION))
        FrameSendMsg(selection, GM_CTL_SELECTION_MSG_HOVER, FrameMsgFromValue(on ? 1 : 0), nullptr);
    if (const FrameId icon = FrameGetChild(row, GM_START_MENU_ROW_CHILD_ICON))
        FrameSendMsg(icon, GM_START_MENU_ICON_MSG_HIGHLIGHT, FrameMsgFromValue(on ? 1 : 0), nullptr);
}

// Builds the row's children once. Whether the item is enabled and which key is bound to it are
// read here and not followed afterwards.
void RowCreate(StartRow *row, uint32_t item) {
    const FrameId id = row->frame;
    row->item = item;
    if (const FrameId icon = FrameCreate(id, ROW_ICON_STYLES, GM_START_MENU_ROW_CHILD_ICON, GmStartMenuIconProc,
                                         item, nullptr))
        FrameSetMouseFlags(icon, FRAME_MOUSE_HOVER, FRAME_MOUSE_BUTTON0);
    if (const FrameId selection =
            FrameCreate(id, FRAME_STYLE_FILL_PARENT, GM_START_MENU_ROW_CHILD_SELECTION, GmCtlSelectionProc, 0, nullptr))
        FrameSetLayer(selection, -1);
    const bool enabled = GmStartMenuItemIsEnabled(item);
    const uint32_t colour = enabled ? GM_START_MENU_COLOR_ENABLED : GM_START_MENU_COLOR_DISABLED;
    if (const FrameId name = FrameCreate(id, ROW_NAME_STYLES, GM_START_MENU_ROW_CHILD_NAME, CtlTextProc,
                                         reinterpret_cast<uintptr_t>(GmStartMenuItemGetText(item)), nullptr)) {
        FrameSetTextStyle(name, ROW_TEXT_STYLE);
        FrameSendMsg(name, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgFromValue(ROW_TEXT_LAYOUT), nullptr);
        FrameSendMsg(name, CTLTEXT_MSG_SET_COLOR, &colour, nullptr);
    }
    uint32_t osKey = START_MENU_NO_OS_KEY;
    GmStartMenuItemGetHotKey(item, nullptr, &osKey);
    // Without a bound key there is no label at all, so the layout and the measuring must cope with
    // the missing child.
    if (osKey != START_MENU_NO_OS_KEY) {
        if (const FrameId key = FrameCreate(id, ROW_KEY_STYLES, GM_START_MENU_ROW_CHILD_KEY, CtlTextProc,
                                            reinterpret_cast<uintptr_t>(ConstKeyGetName(osKey)), nullptr)) {
            FrameSetTextStyle(key, ROW_TEXT_STYLE);
            FrameSendMsg(key, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgFromValue(ROW_TEXT_LAYOUT), nullptr);
            // The label of an enabled item keeps the text control's own colour, unlike the name,
            // which is always given one.
            if (!enabled)
                FrameSendMsg(key, CTLTEXT_MSG_SET_COLOR, &GM_START_MENU_COLOR_DISABLED, nullptr);
        }
    }
}

void RowLayout(FrameId id, const FrameMsgSize *size) {
    const float w = size->width;
    const float h = size->height;
    if (const FrameId icon = FrameGetChild(id, GM_START_MENU_ROW_CHILD_ICON))
        FrameSetRect(icon, {0, (h - 21) / 2}, {21, 21});
    if (const FrameId name = FrameGetChild(id, GM_START_MENU_ROW_CHILD_NAME))
        FrameSetRect(name, {28, 0}, {0, ROW_HEIGHT});
    if (const FrameId key = FrameGetChild(id, GM_START_MENU_ROW_CHILD_KEY)) {
        const float kw = FrameGetPreferredSize(key, 0, 0).w;
        // A label up to 26 wide is centred 13 units from the right edge, so short keys line up in
        // a column: in a 200 wide row a 10 wide one sits at 182. A wider label ends 4 units before
        // the edge, so a 40 wide one sits at 156.
        const float x = kw > 26 ? w - kw - 4 : w - 13 - kw / 2;
        FrameSetRect(key, {x, 0}, {kw, h});
    }
}

// Must agree with RowLayout: 24 + 4 is where the name starts, and the rest is the key's column. A
// name 100 wide with no key needs 158, and with a 40 wide label 176. The column is reserved even
// when there is no label.
FrameSize RowMeasure(FrameId id) {
    float width = 24;
    if (const FrameId name = FrameGetChild(id, GM_START_MENU_ROW_CHILD_NAME))
        width += FrameGetPreferredSize(name, 0, 0).w;
    width += 4;
    const FrameId key = FrameGetChild(id, GM_START_MENU_ROW_CHILD_KEY);
    const float kw = key ? FrameGetPreferredSize(key, 0, 0).w : 0;
    width += kw < 26 ? 30 : kw + 8;
    return {width, ROW_HEIGHT};
}

}  // namespace

// Hands out the array itself, not a copy. It stays valid for the whole run, and the caller must
// expect the negative gap codes in it.
uint32_t GmStartMenuGetOrder(const int32_t **codes) {
    *codes = ORDER;
    return uint32_t(std::size(ORDER));
}

// ----------------------------------------------------------- procedures
int32_t GmStartMenuBarProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->baseProc = UiCtlBtnProc;
        *base->baseParam = reinterpret_cast<uintptr_t>(TextEncodeId(TEXT_BAR));
        *base->styles |= BAR_STYLES;
        return 0;
    }
    case FRAME_MSG_CLASS_INIT: {
        char16_t path[3];
        // One list for all start buttons, made before the first of them and closed at class
        // shutdown.
        s_barArt = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 0, {128, 27}, {128, 128},
                                        UiArtPath(GM_START_MENU_ART_BUTTON, path), 4);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        if (s_barArt)
            FrameImageListClose(s_barArt);
        s_barArt = nullptr;
        return 0;
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameRect *>(out) = {0, 0, 0, 0};
        return 1;
    case FRAME_MSG_MEASURE: {
        const auto *measure = static_cast<const FrameMsgMeasure *>(msg);
        measure->size[0] = BAR_MEASURE_W;
        measure->size[1] = BAR_MEASURE_H;
        return 1;
    }
    case FRAME_MSG_DRAW_RECT: {
        const auto *draw = static_cast<const FrameMsgDrawRect *>(msg);
        // Other kinds of rectangle, and all of them when the art could not be loaded, are left to
        // the base button.
        if (draw->kind != 0 || !s_barArt)
            break;
        const StartBar *bar = Record<StartBar>(hdr);
        uint32_t pushed = 0;
        // The pushed state belongs to the base button, so it is asked for by message.
        FrameSendMsg(hdr->frameId, CTLBTN_MSG_IS_PUSHED, nullptr, &pushed);
        const bool hover = FrameIsMouseOver(hdr->frameId) || FrameHasFocus(hdr->frameId);
        const uint32_t image = pushed ? (hover ? 3 : 2) : (hover ? 1 : 0);
        const FrameRect &r = draw->rect;
        const float h = r.y1 - r.y0;
        // The 128 x 27 art has a body 21 high with 3 units over at the top and bottom. A 21 high
        // button gives a width of 128 and 3 units of growth, a 42 high one 256 and 6.
        const float w = h * 128 / 21;
        const float grow = h * 3 / 21;
        const bool right = bar && bar->artRight;
        // The art is wider than an 84 wide button, so it is held at one edge and runs out past the
        // other, towards the middle of the parent.
        const FrameRect art = right ? FrameRect{r.x0, r.y0 - grow, r.x0 + w, r.y1 + grow}
                                    : FrameRect{r.x1 - w, r.y0 - grow, r.x1, r.y1 + grow};
        FrameContentAddImage(hdr->frameId, &art, s_barArt, image, uint32_t(draw->layer), nullptr);
        return 1;
    }
    case BTN_MSG_DRAW_CAPTION: {
        // The caption sits clear of the art's rounded end.
        const auto *text = static_cast<const FrameTextMsg *>(msg);
        const StartBar *bar = Record<StartBar>(hdr);
        // The message is constant, so the rectangle is narrowed in a copy.
        FrameTextMsg narrowed = *text;
        const float width = text->rect.x1 - text->rect.x0;
        const float textWidth = FrameMeasureText(hdr->frameId, text->text, text->length, &text->rect,
                                                 text->layoutFlags, FRAME_TEXT_STYLE_DEFAULT, text->fontFlags,
                                                 nullptr)
                                    .w;
        // The far side gives up at most 22 units and only what the text can spare. With a width of
        // 84, a 40 wide text leaves 35 and gives 22, a 60 wide one gives 15 and an 80 wide one
        // gives 0.
        const float other = std::max(0.0f, std::min(22.0f, width - 9 - textWidth));
        // The 9 units go to the side where the art is held to the button.
        if (bar && bar->artRight) {
            narrowed.rect.x0 += 9;
            narrowed.rect.x1 -= other;
        } else {
            narrowed.rect.x1 -= 9;
            narrowed.rect.x0 += other;
        }
        UiCtlDrawText(hdr->frameId, &narrowed, 0, 0, BAR_CAPTION_COLOR);
        return 1;
    }
    case GM_START_MENU_BAR_MSG_TOGGLE:
        ToggleMenu(hdr->frameId);
        return 0;
    default:
        break;
    }
    const int32_t result = FrameDefProc(hdr, msg, out);
    // The base class may have destroyed the frame, and then nothing more may be done with it.
    // Creating and destroying are let through in any case, as the record has to be made and freed.
    if (hdr->msgId != FRAME_MSG_DESTROY && hdr->msgId != FRAME_MSG_CREATE && !FrameIsValid(hdr->frameId))
        return result;
    BarOwn(hdr, msg);
    return result;
}

// Stacks the rows and turns their notifications into ones that name the item. While the start
// button holds the mouse, the menu gets its points through the hover and choose messages.
int32_t GmStartMenuProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    StartMenu *menu = Record<StartMenu>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->styles |= MENU_OWN_STYLES;
        return 0;
    }
    case FRAME_MSG_CREATE:
        MakeRecord<StartMenu>(hdr)->hovered = START_MENU_ITEM_NONE;
        MenuCreate(id);
        break;
    case FRAME_MSG_DESTROY:
        FreeRecord<StartMenu>(hdr);
        break;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        // The content layer offers no mirrored nine-grid: the menu's art is
        // drawn the same way up whichever corner it opens from.
        if (paint->layers & 1) {
            char16_t path[3];
            FrameContentAddNineGridThirds(id, &paint->frame, UiArtPath(GM_START_MENU_ART_MENU, path), {128, 128}, 7,
                                          0, 0, nullptr);
        }
        break;
    }
    case FRAME_MSG_GET_INSETS: {
        bool right = false, above = false;
        BarSide(FrameGetParent(id), &right, &above);
        // The 24 units belong to the side that touches the button. As given, that is the bottom of
        // a menu opening up and to the right; the sides are swapped for the other corners.
        FrameRect insets{4, 24, 10, 10};
        if (right)
            std::swap(insets.x0, insets.x1);
        if (above)
            std::swap(insets.y0, insets.y1);
        *static_cast<FrameRect *>(out) = insets;
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        // Rows are stacked from the bottom up in ORDER. Hidden items have no frame, so they leave
        // no hole.
        float y = 0;
        for (int32_t code : ORDER)
            if (const FrameId row = FrameGetChild(id, code)) {
                const float h = FrameGetPreferredSize(row, size->width, 0).h;
                FrameSetRect(row, {0, y}, {size->width, h});
                y += h;
            }
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto *measure = static_cast<const FrameMsgMeasure *>(msg);
        // The widest child sets the width and the sum of the heights sets the height. It must
        // cover the same children as the size message above, gaps included, or the top rows would
        // not fit.
        float width = GM_START_MENU_MIN_WIDTH;
        float height = 0;
        for (int32_t code : ORDER)
            if (const FrameId row = FrameGetChild(id, code)) {
                const FrameSize s = FrameGetPreferredSize(row, 0, 0);
                width = std::max(width, s.w);
                height += s.h;
            }
        measure->size[0] = width;
        measure->size[1] = height;
        return 1;
    }
    case GM_START_MENU_MSG_CHOOSE:
        if (msg) {
            const uint32_t item = MenuHit(id, *static_cast<const FramePoint *>(msg));
            // A point on a gap or outside the rows sends nothing, and the menu stays open.
            if (item < START_MENU_ITEMS)
                FrameNotifyParent(id, GM_START_MENU_NOTIFY_CHOSEN, intptr_t(item), 0);
        }
        return 0;
    case GM_START_MENU_MSG_HOVER:
        if (menu && msg)
            MenuSetHover(menu, MenuHit(id, *static_cast<const FramePoint *>(msg)));
        return 0;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // Gap frames have negative codes and are ignored here. For a row the child code is the
        // item.
        if (!IsItem(n->childCode))
            break;
        if (n->notifyCode == GM_START_MENU_NOTIFY_DROPPED && n->param1) {
            const auto *point = reinterpret_cast<const FramePoint *>(n->param1);
            // The row has already mapped the point into the menu's coordinates. It goes on in the
            // button's, and the button maps it once more for the game screen.
            const GmStartMenuDrop drop{uint32_t(n->childCode), FrameMapPoint(id, *point, FrameGetParent(id))};
            FrameNotifyParent(id, GM_START_MENU_NOTIFY_DROPPED, reinterpret_cast<intptr_t>(&drop), 0);
        } else if (n->notifyCode == GM_START_MENU_NOTIFY_CHOSEN) {
            FrameNotifyParent(id, GM_START_MENU_NOTIFY_CHOSEN, n->childCode, 0);
        } else if (n->notifyCode == GM_START_MENU_NOTIFY_CANCEL) {
            FrameNotifyParent(id, GM_START_MENU_NOTIFY_CANCEL, 0, 0);
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t GmStartMenuRowProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    StartRow *row = Record<StartRow>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const auto item = uint32_t(*static_cast<const uintptr_t *>(msg));
        // An item out of range becomes item 0, so the table lookups in RowCreate stay within
        // bounds.
        RowCreate(MakeRecord<StartRow>(hdr), item < START_MENU_ITEMS ? item : 0);
        break;
    }
    case FRAME_MSG_DESTROY:
        FreeRecord<StartRow>(hdr);
        break;
    case FRAME_MSG_MOUSE_DOWN:
        if (row && static_cast<const FrameMsgMouse *>(msg)->button == 0) {
            row->pressX = static_cast<const FrameMsgMouse *>(msg)->x;
            row->pressY = static_cast<const FrameMsgMouse *>(msg)->y;
            row->dragging = false;
        }
        break;
    case FRAME_MSG_MOUSE_OVER:
    case GM_START_MENU_ROW_MSG_HIGHLIGHT:
        RowHighlight(id, FrameMsgValue(msg) != 0);
        // The highlight message ends here, while a real mouse-over still goes on to the default
        // procedure.
        if (hdr->msgId == GM_START_MENU_ROW_MSG_HIGHLIGHT)
            return 0;
        break;
    case FRAME_MSG_MOUSE_MOVE: {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        // Needs the left button held and a pull of at least 4 units, and does not start a second
        // drag while one is running.
        if (!row || !(mouse->buttonState & 1) || row->dragging ||
            Distance2(row->pressX, row->pressY, mouse->x, mouse->y) < ROW_DRAG_SQ)
            break;
        row->dragging = true;
        BeginDrag(id, row->item, GM_START_MENU_DRAG_ITEM);
        break;
    }
    case FRAME_MSG_MOUSE_UP:
        // A release after a drag is not a click. The flag is cleared by the end of the drag or by
        // the next press.
        if (row && static_cast<const FrameMsgMouse *>(msg)->button == 0 && !row->dragging)
            FrameNotifyParent(id, GM_START_MENU_NOTIFY_CHOSEN, 0, 0);
        break;
    case FRAME_MSG_DRAG_MOVE:
        SetDragCursor(id, static_cast<const FrameMsgDrag *>(msg)->accept, false);
        break;
    case FRAME_MSG_DRAG_END: {
        const auto *drag = static_cast<const FrameMsgDrag *>(msg);
        FrameCloseDragFrame();
        FrameClearCursor(id);
        if (row)
            row->dragging = false;
        if (drag->accept) {
            // The mouse holds the picture by its middle, so the icon's corner is 12 units to the
            // left and below: a drop at (100, 50) gives (88, 38) before mapping.
            const FramePoint point = FrameMapPoint(id, {drag->x - ICON_GRAB, drag->y - ICON_GRAB}, FrameGetParent(id));
            FrameNotifyParent(id, GM_START_MENU_NOTIFY_DROPPED, reinterpret_cast<intptr_t>(&point), 0);
        }
        // The button closes the menu on a drop, which destroys this row during the notification
        // above, so the handler leaves at once and touches neither the frame nor its record.
        return 1;
    }
    case DIALOG_COMMAND: {
        const auto command = uint32_t(FrameMsgValue(msg));
        // Command 1 acts like a click on the row and command 2 closes the menu. Only these two are
        // reported as taken through out.
        if (command == 1)
            FrameNotifyParent(id, GM_START_MENU_NOTIFY_CHOSEN, 0, 0);
        else if (command == 2)
            FrameNotifyParent(id, GM_START_MENU_NOTIFY_CANCEL, 0, 0);
        if (out && (command == 1 || command == 2))
            *static_cast<uint32_t *>(out) = 1;
        return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // The icon child takes the mouse from the row while it is over it, so its hover is passed
        // on to keep the whole row lit.
        if (n->childCode == GM_START_MENU_ROW_CHILD_ICON && n->notifyCode == GM_START_MENU_ICON_NOTIFY_HOVER)
            RowHighlight(id, n->param1 != 0);
        break;
    }
    case FRAME_MSG_SIZE:
        RowLayout(id, static_cast<const FrameMsgSize *>(msg));
        break;
    case FRAME_MSG_MEASURE: {
        const FrameSize size = RowMeasure(id);
        static_cast<const FrameMsgMeasure *>(msg)->size[0] = size.w;
        static_cast<const FrameMsgMeasure *>(msg)->size[1] = size.h;
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// A button whose look is replaced by images from s_icons. The same procedure serves the icon in a
// menu row and the one on the game screen; the style bits decide on the tooltip and the cursor.
int32_t GmStartMenuIconProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    StartIcon *icon = Record<StartIcon>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->baseProc = UiCtlBtnProc;
        *base->baseParam = 0;
        *base->styles |= ICON_STYLES;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        const auto item = uint32_t(*static_cast<const uintptr_t *>(msg));
        StartIcon *record = MakeRecord<StartIcon>(hdr);
        record->item = item < START_MENU_ITEMS ? item : 0;
        if (item >= START_MENU_ITEMS)
            LogMsgA(2, "Start menu icon: item %u out of range", item);
        FrameSetMouseFlags(id, FRAME_MOUSE_DROP_TARGET, 0);
        // The count rises even if the list cannot be made, so that each destroy has its match. A
        // failed list is not tried again until all icons are gone.
        if (!s_instanceCount++) {
            char16_t path[3];
            s_icons = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 0, {24, 24}, {256, 256},
                                           UiArtPath(GM_START_MENU_ART_ICONS, path), ICON_IMAGES);
        }
        // An item in group 5 uses images 20 to 23.
        record->firstImage = ICONS_PER_ITEM * GmStartMenuItemGetImage(record->item);
        if (!(hdr->styles & GM_START_MENU_ICON_STYLE_NO_TIP)) {
            const char16_t *coded = GmStartMenuItemGetText(record->item);
            uint32_t chars = 0;
            while (coded[chars])
                ++chars;
            // The size is in bytes and includes the closing zero: a text of 5 units is passed as
            // 12 bytes.
            FrameSetTooltip(id, 0, UiTipProc, coded, (chars + 1) * sizeof(char16_t));
        }
        break;
    }
    case FRAME_MSG_DESTROY:
        FreeRecord<StartIcon>(hdr);
        // The list is closed with the last icon. The first test keeps the count from wrapping
        // below zero.
        if (s_instanceCount && !--s_instanceCount && s_icons) {
            FrameImageListClose(s_icons);
            s_icons = nullptr;
        }
        break;
    case FRAME_MSG_DRAW_RECT:
    case FRAME_MSG_GET_INSETS:
        // Kept from the base button, so that its own face is not drawn and its insets are not
        // applied.
        return 0;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        // Layer 5 only, the same one the image is added to below.
        if (!icon || !s_icons || !(paint->layers & (1u << 5)))
            break;
        uint32_t pushed = 0;
        FrameSendMsg(id, CTLBTN_MSG_IS_PUSHED, nullptr, &pushed);
        const bool hover = FrameIsMouseOver(id) || FrameHasFocus(id) || icon->highlighted;
        // While pushed, only the mouse itself selects the last image; focus and the row's
        // highlight count just when it is not pushed.
        const uint32_t state = pushed ? (FrameIsMouseOver(id) ? 3 : 2) : (hover ? 1 : 0);
        // The picture fills only the upper left 21 x 21 of its 24 x 24 image. In a 21 x 21 frame
        // the image is therefore drawn 24 wide and from 3 units below, so the picture covers the
        // frame exactly.
        const FrameRect r{paint->frame.x0, paint->frame.y0 - 3, paint->frame.x0 + paint->width * 24 / 21,
                          paint->frame.y0 + paint->height};
        FrameContentAddImage(id, &r, s_icons, icon->firstImage + state, 5, nullptr);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto *measure = static_cast<const FrameMsgMeasure *>(msg);
        measure->size[0] = ICON_SIDE;
        measure->size[1] = ICON_SIDE;
        return 1;
    }
    case FRAME_MSG_MOUSE_OVER: {
        const bool over = FrameMsgValue(msg) != 0;
        if (hdr->styles & GM_START_MENU_ICON_STYLE_CURSOR) {
            char16_t path[3];
            if (over)
                FrameSetCursorArt(id, UiArtPath(ART_CURSOR_HAND, path), {7, 14});
            else
                FrameSetCursorArt(id, UiArtPath(ART_CURSOR_NONE, path), {0, 0});
        }
        // The base goes first and may destroy the frame, so the parent is told only if it still
        // exists.
        const int32_t result = FrameDefProc(hdr, msg, out);
        if (FrameIsValid(id))
            FrameNotifyParent(id, GM_START_MENU_ICON_NOTIFY_HOVER, over ? 1 : 0, 0);
        return result;
    }
    case FRAME_MSG_MOUSE_DOWN:
        if (icon && static_cast<const FrameMsgMouse *>(msg)->button == 0) {
            icon->pressX = static_cast<const FrameMsgMouse *>(msg)->x;
            icon->pressY = static_cast<const FrameMsgMouse *>(msg)->y;
            icon->dragging = false;
        }
        break;
    case FRAME_MSG_MOUSE_MOVE: {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        // The longer distance lets a click slip a little: a slip of (5, 5) gives 50 and stays a
        // click, (8, 0) gives 64 and starts a drag.
        if (!icon || !(mouse->buttonState & 1) || icon->dragging ||
            Distance2(icon->pressX, icon->pressY, mouse->x, mouse->y) < ICON_DRAG_SQ)
            break;
        icon->dragging = true;
        BeginDrag(id, icon->item, GM_START_MENU_DRAG_ICON);
        break;
    }
    case FRAME_MSG_DRAG_OVER: {
        const auto *drag = static_cast<const FrameMsgDrag *>(msg);
        if (drag->kind == GM_START_MENU_DRAG_ICON && drag->acceptOut)
            *drag->acceptOut = GM_START_MENU_ACCEPT_ICON;
        return 1;
    }
    case FRAME_MSG_DRAG_MOVE:
        SetDragCursor(id, static_cast<const FrameMsgDrag *>(msg)->accept, true);
        return 1;
    case FRAME_MSG_DRAG_END: {
        const auto *drag = static_cast<const FrameMsgDrag *>(msg);
        FrameCloseDragFrame();
        FrameClearCursor(id);
        if (icon)
            icon->dragging = false;
        // Dropped with the icon code it is moved, on the start button it is removed, and with any
        // other result it stays where it was.
        if (drag->accept == GM_START_MENU_ACCEPT_ICON) {
            const FramePoint point = FrameMapPoint(id, {drag->x - ICON_GRAB, drag->y - ICON_GRAB}, FrameGetParent(id));
            FrameNotifyParent(id, GM_START_MENU_ICON_NOTIFY_MOVED, reinterpret_cast<intptr_t>(&point), 0);
        } else if (drag->accept == GM_START_MENU_ACCEPT_BUTTON) {
            FrameNotifyParent(id, GM_START_MENU_ICON_NOTIFY_REMOVE, 0, 0);
        }
        // The parent's handling of either notification destroys this very frame, so nothing of it
        // is used afterwards. The point was a local and was read before that.
        return 1;
    }
    case FRAME_MSG_MOVED: {
        const auto *moved = static_cast<const FrameMsgMoved *>(msg);
        // The icon's centre decides, not its edge. One of four tooltip placements is chosen by the
        // quarter of the parent it lies in.
        const bool right = moved->x + moved->width / 2 > moved->parentWidth / 2;
        const bool below = moved->y + moved->height / 2 < moved->parentHeight / 2;
        if (right)
            FrameSetTooltipPlacement(id, below ? 12 : 5, below ? 5 : 12, {0, 0});
        else
            FrameSetTooltipPlacement(id, below ? 10 : 3, below ? 3 : 10, {0, 0});
        break;
    }
    case GM_START_MENU_ICON_MSG_HIGHLIGHT:
        if (icon) {
            icon->highlighted = FrameMsgValue(msg) != 0;
            // The highlight is read only while painting, so a change needs a repaint to be seen.
            FrameInvalidate(id);
        }
        return 0;
    case 0x7ffffffe:
        if (out)
            *static_cast<uint32_t *>(out) = icon ? icon->firstImage : 0;
        return 0;
    case GM_START_MENU_ICON_MSG_MODEL:
        // When something is missing the output is left untouched, so the sender must set it to
        // null beforehand, as BeginDrag does.
        if (out && msg && icon) {
            const auto *request = static_cast<const GmStartMenuModelMsg *>(msg);
            *static_cast<HGrModel *>(out) = GmStartMenuIconCreateModel(icon->firstImage, request->size, request->offset);
        }
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Builds a flat square showing the item's idle image. The caller owns the model and must close it.
// Null comes back when a step fails or when no icon frame exists, since the image list lives only
// as long as those do.
HGrModel GmStartMenuIconCreateModel(uint32_t firstImage, FrameSize size, FramePoint offset) {
    if (!s_icons)
        return nullptr;
    FrameTexPoint texDims{}, texPos{};
    HGrTexture texture = FrameImageListCreateTexture(s_icons, firstImage, &texDims, &texPos);
    if (!texture)
        return nullptr;
    constexpr uint32_t TEX_OP = 7, MATERIAL_FLAGS = 0x3e0, SORT = 9;
    const uint32_t texFlags = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &TEX_OP, &texFlags, nullptr, nullptr, MATERIAL_FLAGS, SORT);
    // 0.875 is 21 / 24: only the part of the image that holds the picture is used, without its
    // empty margin.
    const FramePoint extent{texDims.u * 0.875f, texDims.v * 0.875f};
    const FramePoint origin{texPos.u, texPos.v};
    HGrGeoset geoset = UiArtBuildQuad(size, 1, &extent, &origin);
    HGrModel model = nullptr;
    if (material && geoset) {
        HandleRec *geometry = HandleToRec(geoset);
        model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    }
    if (model) {
        const uint32_t colour = 0x80808080;
        GrModelSetColor(model, &colour);
        // Moves the square back by the grab offset, so that the held point lies at the origin: 12
        // units each way for a drag.
        const float at[3] = {-offset.x, -offset.y, 0};
        // The world transform is shared state, so it is reset before the shift is added, and only
        // then applied to the model.
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, at);
        GrModelSetTransform(model, 0);
    }
    // The geometry, material and texture are closed on every path from here, whether or not a
    // model was made; only the model leaves the function.
    if (geoset)
        HandleClose(HandleToRec(geoset));
    if (material)
        GrMaterialClose(material);
    GrTextureClose(texture);
    return model;
}

// Brings the view's icons in line with the preferences and can be run again, as restoring replaces
// an old icon. One whose item is no longer shown is destroyed, but its preference is kept, so it
// returns when the item does.
void GmStartMenuIconsCreate(FrameId view) {
    // Counts from 16 down to 0. The test comes before the decrement, so the unsigned counter is
    // not used after wrapping.
    for (uint32_t item = START_MENU_ITEMS; item-- > 0;) {
        const int32_t code = int32_t(114 + item);
        if (GmStartMenuItemIsShown(item) && GmStartMenuIconIsPlaced(item)) {
            GmStartMenuIconRestore(item, view, code);
        } else if (const FrameId old = FrameGetChild(view, code)) {
            FrameDestroy(old);
        }
    }
}

// Returns true for any notification from the start button or an icon, even one that is ignored,
// and false when it belongs to another child. run is called during the notification, before the
// button closes its menu.
bool GmStartMenuViewNotify(FrameId view, const FrameMsgNotify &n, void (*run)(FrameId view, uint32_t item)) {
    constexpr int32_t BAR = 110;
    constexpr int32_t FIRST_ICON = 114;
    if (n.childCode == BAR) {
        // The conversion to unsigned turns a negative value into a large one, so one comparison
        // rejects both ends.
        if (n.notifyCode == GM_START_MENU_BAR_NOTIFY_CHOSEN && uint32_t(n.param1) < START_MENU_ITEMS) {
            run(view, uint32_t(n.param1));
        } else if (n.notifyCode == GM_START_MENU_BAR_NOTIFY_DROPPED && n.param1) {
            const auto *drop = reinterpret_cast<const GmStartMenuDrop *>(n.param1);
            if (drop->item < START_MENU_ITEMS)
                GmStartMenuIconPlace(drop->item, view, FIRST_ICON + int32_t(drop->item), drop->point);
        }
        return true;
    }
    // Icons have the codes 114 to 130, one for each item: code 123 is item 9.
    // GmStartMenuIconsCreate uses the same numbers, so the two must change together.
    if (n.childCode < FIRST_ICON || n.childCode >= FIRST_ICON + int32_t(START_MENU_ITEMS))
        return false;
    const auto item = uint32_t(n.childCode - FIRST_ICON);
    switch (n.notifyCode) {
    case GM_START_MENU_ICON_NOTIFY_CLICK:
        // A choice from the menu was tested for being enabled by the button; a click on an icon
        // reaches run without that test.
        run(view, item);
        break;
    case GM_START_MENU_ICON_NOTIFY_REMOVE:
        GmStartMenuIconRemove(item, view, n.childCode);
        break;
    case GM_START_MENU_ICON_NOTIFY_MOVED:
        // Placing replaces the icon: the frame that sent this is destroyed and a new one is made
        // under the same code at the new point.
        if (n.param1)
            GmStartMenuIconPlace(item, view, n.childCode, *reinterpret_cast<const FramePoint *>(n.param1));
        break;
    default:
        break;
    }
    return true;
}
