/*
 * Edits a map from key to action in a working copy and writes the whole map to the preference
 * after each change. DlgKeyBuild loads the copy, keeps a second one for undo and creates the
 * children; from then on the children's notifications drive the page through DlgKeyOnNotify.
 * Selecting an action or capturing a key only refreshes what is shown, while the four buttons
 * change the map and then share one update and store step. The state is static, so it is reset at
 * each build and serves a single page.
 */
#include "ui/dialog/dlgkey.h"

#include <algorithm>
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "const/programmer/constkey.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextselectable.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "ui/loading/uikeycapture.h"
#include "ui/controls/uictlbtn.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t TEXT_HEADER = 38703;
constexpr uint32_t TEXT_ACTIONS = 167;
constexpr uint32_t TEXT_CAPTURE = 168;
constexpr uint32_t TEXT_BOUND = 169;
constexpr uint32_t TEXT_ASSIGN = 20;
constexpr uint32_t TEXT_REMOVE = 21;
constexpr uint32_t TEXT_DEFAULTS = 41930;
constexpr uint32_t TEXT_UNDO = 41982;

// These fill the gaps between the child codes in the header, so codes 0 to 12 are all distinct.
// Children are looked up by code, so a duplicate would make Child ambiguous.
constexpr int32_t CODE_ACTIONS_LABEL = 1;
constexpr int32_t CODE_BOUND_LABEL = 4;
constexpr int32_t CODE_CAPTURE_LABEL = 6;

constexpr uint32_t STYLE_HEADER = 0x100;
constexpr uint32_t STYLE_VIEW = 0x20000;
constexpr uint32_t STYLE_INFO = 0x40100;
constexpr uint32_t STYLE_CAPTURE = 0x100;
constexpr uint32_t STYLE_ASSIGN = 0x224002;
constexpr uint32_t STYLE_REMOVE = 0x220102;
constexpr uint32_t STYLE_PAGE_BUTTON = 0x220100;
constexpr int32_t TEXT_STYLE_HEADER = 8;
constexpr uint32_t LABEL_COLOUR = 0xFFFFEAB8;
// A bound-key row: its value (the key) and its text.
constexpr uint32_t ROW_FIELDS = CtlListItem::FIELD_VALUE | CtlListItem::FIELD_TEXT;
// Negative, so it can't be a table index; a key must be checked against it and PREF_KEYS before
// s_keys is read.
constexpr int32_t NO_KEY = -1;

// Heights in lines of the page's font: with a font height of 12 the description gets 54 and the
// current binding 30.
constexpr float DESCRIPTION_LINES = 4.5f;
constexpr float CURRENT_LINES = 2.5f;
constexpr float BUTTON_MIN_WIDTH = 130;
constexpr float RIGHT_MIN_WIDTH = 162;

// Indexed by key, holding the action that key does. A key that holds its own number is unbound:
// s_keys[21] == 21 means key 21 does no action. One key has one action, but an action may have
// several keys.
uint32_t s_keys[PREF_KEYS];
// The map as it was when the page opened. It is written only in DlgKeyBuild, so undo goes back
// past every change, not just the last.
uint32_t s_saved[PREF_KEYS];
// The key last captured, or NO_KEY. Assign uses it as an index, and it survives a change of the
// selected action.
int32_t s_currKey = NO_KEY;
uint32_t s_instance;

FrameId Child(FrameId page, int32_t code) {
    return FrameGetChild(page, code);
}

FrameId ActionList(FrameId page) {
    return CtlViewGetPage(Child(page, DLG_KEY_ACTIONS));
}

// The selected item's child code is the action itself, because DlgKeyBuild adds each item under
// its action number. On failure `action` is left untouched.
bool SelectedAction(FrameId page, uint32_t *action) {
    int32_t code = 0;
    if (!CtlFrameListGetSelection(ActionList(page), &code))
        return false;
    *action = uint32_t(code);
    return true;
}

bool DiffersFromDefaults() {
    return memcmp(s_keys, ConstKeyGetDefaultBindings(), sizeof(s_keys)) != 0;
}

bool DiffersFromSaved() {
    return memcmp(s_keys, s_saved, sizeof(s_keys)) != 0;
}

// The row's value carries the key, which is how Remove gets from a selected row back to its entry
// in s_keys.
void AddRow(FrameId list, uint32_t key) {
    CtlListItem item{};
    item.fieldMask = ROW_FIELDS;
    item.value = key;
    item.text = const_cast<char16_t *>(ConstKeyGetName(key));
    CtlListAddRow(list, &item);
}

// Rebuilds the list by scanning the whole map, so rows come in ascending key order, such as 4 then
// 67. Remove is turned off first, since clearing the list leaves no row for it to act on. An
// action must be selected.
void DlgKeyListBindings(FrameId page) {
    FrameEnable(Child(page, DLG_KEY_REMOVE), 0);
    const FrameId list = Child(page, DLG_KEY_BOUND);
    FrameSendMsg(list, CTL_LIST_MSG_CLEAR, nullptr, nullptr);
    uint32_t action = 0;
    const bool selected = SelectedAction(page, &action);
    ASSERTMSG(selected, "actionSelected");
    for (uint32_t k = 0; k < PREF_KEYS; ++k)
        if (s_keys[k] == action)
            AddRow(list, k);
}

// Makes `key` the current key and refreshes Assign and the current-binding line. `compare` also
// refreshes the Defaults and Undo buttons, which is needed only after s_keys has changed.
void DlgKeyUpdate(FrameId page, int32_t key, bool compare) {
    s_currKey = key;
    if (compare) {
        FrameEnable(Child(page, DLG_KEY_DEFAULTS), DiffersFromDefaults());
        FrameEnable(Child(page, DLG_KEY_UNDO), DiffersFromSaved());
    }
    uint32_t action = 0;
    const bool selected = SelectedAction(page, &action);
    ASSERTMSG(selected, "actionSelected");
    // The range tests come before the lookup, so s_keys is never read out of bounds. With action
    // 137 selected, key 21 held by action 128 can be assigned, but a key already on 137 can't.
    const bool assignable = key != NO_KEY && uint32_t(key) != DLG_KEY_RESERVED && uint32_t(key) < PREF_KEYS &&
                            s_keys[key] != action;
    FrameEnable(Child(page, DLG_KEY_ASSIGN), assignable);
    const CodedString *text = nullptr;
    if (key == NO_KEY || uint32_t(key) >= PREF_KEYS) {
        text = TextEncodeId(DLG_KEY_TEXT_NO_KEY);
    } else {
        // A key that maps to itself has no action to name, so the unbound text takes the place of
        // the action's name. The reserved key is described here too, although it can't be
        // assigned.
        const uint32_t bound = s_keys[key];
        const CodedString *what =
            bound == uint32_t(key) ? TextEncodeId(DLG_KEY_TEXT_UNBOUND) : ConstKeyGetName(bound);
        text = TextEncode(DLG_KEY_TEXT_CURRENT, TEXT_PARAM_CODED1, what, TEXT_PARAM_NONE);
    }
    CtlTextSetCodedText(Child(page, DLG_KEY_CURRENT), text);
}

FrameId CreateText(FrameId page, uint32_t styles, int32_t code, const CodedString *text) {
    return FrameCreate(page, styles, code, CtlTextProc, reinterpret_cast<uintptr_t>(text), nullptr);
}

void CreateLabel(FrameId page, int32_t code, const CodedString *text, uint32_t styles = 0) {
    const FrameId label = CreateText(page, styles, code, text);
    const uint32_t colour = LABEL_COLOUR;
    FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, &colour, nullptr);
}

void CreateButton(FrameId page, uint32_t styles, int32_t code, uint32_t textId) {
    const FrameId button = FrameCreate(page, styles, code, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetCodedText(button, TextEncodeId(textId));
}

void DlgKeyBuild(FrameId page) {
    const FrameId header = CreateText(page, STYLE_HEADER, DLG_KEY_HEADER, TextEncodeId(TEXT_HEADER));
    FrameSetTextStyle(header, TEXT_STYLE_HEADER);
    // The statics outlive the page, so a key captured on an earlier page has to be dropped here.
    s_currKey = NO_KEY;
    memcpy(s_keys, PrefGetKeys(), sizeof(s_keys));
    // Both copies start equal, which is why Undo can be switched off below without a comparison.
    memcpy(s_saved, s_keys, sizeof(s_saved));

    CreateLabel(page, CODE_ACTIONS_LABEL, TextEncodeId(TEXT_ACTIONS));
    const CtlViewChild content{0, CtlFrameListSelectProc, 0};
    const FrameId view =
        FrameCreate(page, STYLE_VIEW, DLG_KEY_ACTIONS, UiCtlViewProc, reinterpret_cast<uintptr_t>(&content), nullptr);
    FramePushClass(view, UiCtlPanelProc, 0);
    const FrameId list = CtlViewGetPage(view);
    CtlFrameListSetSortFunc(list, CtlTextSelectableCompare);
    // The action doubles as the child code, which SelectedAction and the selection notification
    // rely on. CONST_KEY_TERM itself is not an action.
    for (uint32_t action = CONST_KEY_FIRST; action < CONST_KEY_TERM; ++action)
        CtlFrameListAddItem(list, 0, int32_t(action), CtlTextSelectableProc,
                            reinterpret_cast<uintptr_t>(ConstKeyGetName(action)));
    CtlFrameListSort(list);

    CreateText(page, STYLE_INFO, DLG_KEY_DESCRIPTION, nullptr);
    FrameCreate(page, STYLE_CAPTURE, DLG_KEY_CAPTURE, UiKeyCaptureProc, 0, nullptr);
    CreateLabel(page, CODE_CAPTURE_LABEL, TextEncodeId(TEXT_CAPTURE));
    CreateLabel(page, DLG_KEY_CURRENT, nullptr, STYLE_INFO);
    CreateLabel(page, CODE_BOUND_LABEL, TextEncodeId(TEXT_BOUND));
    const FrameId bound = FrameCreate(page, 0, DLG_KEY_BOUND, CtlListProc, 0, nullptr);
    FramePushClass(bound, UiCtlPanelProc, 0);
    CreateButton(page, STYLE_ASSIGN, DLG_KEY_ASSIGN, TEXT_ASSIGN);
    CreateButton(page, STYLE_REMOVE, DLG_KEY_REMOVE, TEXT_REMOVE);
    CreateButton(page, STYLE_PAGE_BUTTON, DLG_KEY_DEFAULTS, TEXT_DEFAULTS);
    CreateButton(page, STYLE_PAGE_BUTTON, DLG_KEY_UNDO, TEXT_UNDO);
    FrameEnable(Child(page, DLG_KEY_UNDO), 0);

    // An action has to be selected before the calls below, because DlgKeyListBindings and
    // DlgKeyUpdate both assert it.
    CtlFrameListSelectItem(list, int32_t(CONST_KEY_FIRST));
    CtlTextSetCodedText(Child(page, DLG_KEY_DESCRIPTION), ConstKeyGetDescription(CONST_KEY_FIRST));
    DlgKeyListBindings(page);
    DlgKeyUpdate(page, NO_KEY, false);
    // The player's stored map may already differ from the defaults when the page opens, so this
    // button needs a real comparison.
    FrameEnable(Child(page, DLG_KEY_DEFAULTS), DiffersFromDefaults());
}

// Overwriting the key's entry also takes it away from the action that had it, as a key holds one
// action. Only one row is added, so the key must not already be on this action; DlgKeyUpdate
// enables the button only when that holds.
void Assign(FrameId page) {
    uint32_t action = 0;
    const bool selected = SelectedAction(page, &action);
    ASSERTMSG(selected, "actionSelected");
    ASSERTMSG(s_currKey >= 0 && uint32_t(s_currKey) < PREF_KEYS, "s_currKey < arrsize(s_keys)");
    s_keys[s_currKey] = action;
    AddRow(Child(page, DLG_KEY_BOUND), uint32_t(s_currKey));
    CtlEditSetText(Child(page, DLG_KEY_CAPTURE), u"");
    // The caller passes this on to DlgKeyUpdate, which then shows the no-key text and disables
    // Assign.
    s_currKey = NO_KEY;
}

// Reads the key from the selected row's value and points it at itself, the unbound state: removing
// key 21 stores 21 in s_keys[21].
void Remove(FrameId page) {
    const FrameId list = Child(page, DLG_KEY_BOUND);
    CtlListItem item{};
    item.fieldMask = CtlListItem::FIELD_VALUE;
    item.index = uint32_t(CtlListGetSelection(list));
    ASSERTMSG(int32_t(item.index) >= 0, "item.index != CTL_LIST_INDEX_NULL");
    CtlListGetItem(list, &item);
    ASSERTMSG(item.value < PREF_KEYS, "(unsigned)item.param < arrsize(s_keys)");
    s_keys[item.value] = item.value;
    CtlListRemoveRow(list, int32_t(item.index));
}

// The list, bound-key and capture children are handled first and return, leaving the map alone.
// What remains is button clicks; each of the four changes s_keys and falls out to the shared
// update and store at the end.
void DlgKeyOnNotify(FrameId page, const FrameMsgNotify *n) {
    switch (n->childCode) {
    case DLG_KEY_ACTIONS:
        if (n->notifyCode == CTL_FRAMELIST_NOTIFY_SELECTED) {
            CtlTextSetCodedText(Child(page, DLG_KEY_DESCRIPTION), ConstKeyGetDescription(uint32_t(n->param1)));
            DlgKeyListBindings(page);
            // The captured key is kept, but whether it can be assigned depends on the action, so
            // Assign is worked out again. The map is unchanged, hence no comparison.
            DlgKeyUpdate(page, s_currKey, false);
        } else if (n->notifyCode == CTL_FRAMELIST_NOTIFY_ITEM) {
            // A name arrived: the item takes its place in the sorted list.
            const auto *item = reinterpret_cast<const FrameMsgNotify *>(n->param1);
            // The list wraps the item's own notification in param1, so the code read here is the
            // item's, which is its action, and not the view's.
            if (item && item->notifyCode == CTL_TEXTSEL_NOTIFY_DECODED && item->param1 == 0)
                CtlSendMsg81Arg(ActionList(page), uintptr_t(item->childCode));
        }
        return;
    case DLG_KEY_BOUND:
        // param1 is the selected row, negative when there is none.
        if (n->notifyCode == CTL_LIST_NOTIFY_SELECTED)
            FrameEnable(Child(page, DLG_KEY_REMOVE), n->param1 >= 0);
        return;
    case DLG_KEY_CAPTURE:
        if (n->notifyCode == UI_KEY_CAPTURE_NOTIFY_KEY)
            DlgKeyUpdate(page, int32_t(n->param1), false);
        return;
    default:
        break;
    }
    if (n->notifyCode != CTLBTN_NOTIFY_CLICK)
        return;
    switch (n->childCode) {
    case DLG_KEY_ASSIGN:
        Assign(page);
        break;
    case DLG_KEY_REMOVE:
        Remove(page);
        break;
    case DLG_KEY_DEFAULTS:
        memcpy(s_keys, ConstKeyGetDefaultBindings(), sizeof(s_keys));
        // The whole map was replaced, so any row may be out of date and the list is built afresh.
        DlgKeyListBindings(page);
        break;
    case DLG_KEY_UNDO:
        memcpy(s_keys, s_saved, sizeof(s_keys));
        DlgKeyListBindings(page);
        break;
    default:
        return;
    }
    // After Assign this is NO_KEY; after the other three it is still the captured key, whose
    // binding may just have changed.
    DlgKeyUpdate(page, s_currKey, true);
    PrefSetKeys(PREF_KEYS, s_keys);
}

// A width or height of zero leaves its mask bit unset, so that size isn't given to
// FrameMarginsPlace. `rect` is shared between calls: the CONSUME flags take the placed part off it
// for the next child.
void Place(FrameId child, uint32_t flags, FrameRect *rect, float width = 0, float height = 0) {
    P params{};
    if (width > 0) {
        params.inputMask |= P::INPUT_WIDTH;
        params.width = width;
    }
    if (height > 0) {
        params.inputMask |= P::INPUT_HEIGHT;
        params.height = height;
    }
    FrameMarginsPlace(child, flags, rect, &params);
}

// The header on top; the action list on the left under its label; on the
// right the description, the capture row, the current binding, the bound
// keys and the two pairs of buttons at the bottom.
void Layout(FrameId page, const FrameMsgSize *size) {
    const float font = FrameGetFontHeight(page);
    FrameRect m = size->rect;
    Place(Child(page, DLG_KEY_HEADER), P::TOP | P::FILL_H | P::CONSUME_V, &m);
    // Two buttons side by side need 260, more than the minimum of 162, so the right column is 260
    // wide and each button gets 130.
    const float rightWidth = std::max(RIGHT_MIN_WIDTH, 2 * BUTTON_MIN_WIDTH);
    FrameRect right = m;
    // On a page narrower than the column, the column starts at the left edge instead of outside
    // the page.
    right.x0 = std::max(m.x0, m.x1 - rightWidth);
    m.x1 = right.x0;
    FrameMarginsShrink(font / 2, P::RIGHT, &m);
    Place(Child(page, CODE_ACTIONS_LABEL), P::TOP | P::LEFT | P::CONSUME_V, &m);
    Place(Child(page, DLG_KEY_ACTIONS), P::TOP | P::FILL_H | P::FILL_V, &m);

    const float half = (right.x1 - right.x0) / 2;
    // Each button pair is placed in a copy, because the first button narrows the rectangle for the
    // second. Only the new y0 goes back to `right`, which keeps its full width. Vertical
    // coordinates grow upwards, so using up the bottom raises y0 and using up the top lowers y1.
    FrameRect bottom = right;
    Place(Child(page, DLG_KEY_UNDO), P::BOTTOM | P::RIGHT | P::CONSUME_H, &bottom, half);
    Place(Child(page, DLG_KEY_DEFAULTS), P::BOTTOM | P::LEFT | P::CONSUME_V, &bottom, half);
    right.y0 = bottom.y0;
    FrameRect buttons = right;
    Place(Child(page, DLG_KEY_REMOVE), P::BOTTOM | P::RIGHT | P::CONSUME_H, &buttons, half);
    Place(Child(page, DLG_KEY_ASSIGN), P::BOTTOM | P::LEFT | P::CONSUME_V, &buttons, half);
    right.y0 = buttons.y0;

    Place(Child(page, DLG_KEY_DESCRIPTION), P::TOP | P::FILL_H | P::CONSUME_V, &right, 0, DESCRIPTION_LINES * font);
    FrameRect capture = right;
    Place(Child(page, CODE_CAPTURE_LABEL), P::TOP | P::LEFT | P::CONSUME_H, &capture);
    Place(Child(page, DLG_KEY_CAPTURE), P::TOP | P::FILL_H | P::CONSUME_V, &capture, 0, font + 8);
    right.y1 = capture.y1;
    Place(Child(page, DLG_KEY_CURRENT), P::TOP | P::FILL_H | P::CONSUME_V, &right, 0, CURRENT_LINES * font);
    Place(Child(page, CODE_BOUND_LABEL), P::TOP | P::LEFT | P::CONSUME_V, &right);
    // Placed last, so the bound keys get whatever height the fixed rows and the buttons leave.
    Place(Child(page, DLG_KEY_BOUND), P::TOP | P::FILL_H | P::FILL_V, &right);
}

}  // namespace

int32_t DlgKeyProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // The assertion's own expression does the counting: 0 to 1 here and back to 0 on destroy.
        // A second page would fail it, as both would share the static maps.
        ASSERTMSG(!s_instance++, "!s_instance++");
        DlgKeyBuild(hdr->frameId);
        break;
    case FRAME_MSG_DESTROY:
        ASSERTMSG(!--s_instance, "!--s_instance");
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        DlgKeyOnNotify(hdr->frameId, static_cast<const FrameMsgNotify *>(msg));
        break;
    case FRAME_MSG_SIZE:
        Layout(hdr->frameId, static_cast<const FrameMsgSize *>(msg));
        break;
    default:
        break;
    }
    // Handled messages also go on to the default handling.
    return FrameDefProc(hdr, msg, out);
}
