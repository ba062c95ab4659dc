/*
 * Runs two windows made of character dolls: a dialog that fills or empties mercenary slots, and a
 * strip of the player's own character and heroes. In the dialog a click on an icon travels up to
 * the roster, which picks the slot and pushes it back down to the picker and the preview. Slot
 * contents are read from the hero pool on demand, so a change to the pool must be followed by a
 * refresh. The strip rebuilds itself from party broadcasts and shares one selection among its open
 * instances. Mercenary dolls fade in after a reload, on a timer that is armed again for each step.
 */
#include "ui/game/agents/gmroster.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/rtl/rtllog.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclihero.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charclistat.h"
#include "composite/cpsapi.h"
#include "const/programmer/constchar.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "item/cli/itclibag.h"
#include "mission/cli/mscliapi.h"
#include "net/gamelib/gmname.h"
#include "party/cli/pycliparty.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"
#include "ui/game/agents/gmagentdoll.h"
#include "ui/game/agents/gmdoll.h"
#include "ui/game/dialogs/gmstylistoptions.h"

namespace {

using P = FrameMarginsParams;

// The picker and the preview both use this code, each on its own frame.
constexpr int32_t TIMER_FADE = 1;
constexpr float FADE_STEP = 1.0f / 60.0f;
constexpr float FADE_SECONDS = 1.0f;
constexpr float ICON_SIZE = 84.0f;
// Growth on each side: an 84 wide icon gets a 92 wide border when selected.
constexpr float ICON_BORDER_GROW = 4.0f;
constexpr uint32_t ICON_BORDER_FILE = 144524;
constexpr uint32_t ICON_BORDER_FILE_SELECTED = 257163;
constexpr uint32_t ICON_BORDER_LAYER = 9;
constexpr uint32_t ICON_BORDER_LAYER_SELECTED = 8;
constexpr uint32_t ICON_ART_SIZE = 32;
// Used for a look piece whose high half holds no dye.
constexpr uint32_t DYE_DEFAULT = 43;
// One more than the pool's array, which leaves room for a terminator.
constexpr uint32_t NAME_CHARS = HERO_NAME_CHARS + 1;
constexpr uint32_t EDIT_CHARS = 64;
constexpr float CONFIRM_BUTTON_MIN = 120.0f;
constexpr float CONFIRM_TEXT_MAX = 300.0f;
constexpr float CONFIRM_MIN_WIDTH = 240.0f;
// Inclusive range of the equipment slots the preview copies regardless of the display flags; the
// two costume slots depend on the bits below.
constexpr uint32_t EQUIP_FIRST = 2, EQUIP_LAST = 6;
constexpr uint32_t EQUIP_COSTUME_BODY = 7, EQUIP_COSTUME_HEAD = 8;
constexpr uint32_t DISPLAY_COSTUME_BODY = 0x10, DISPLAY_COSTUME_HEAD = 0x40;

// The number itself travels in the pointer argument of a message, so a receiver must read it as a
// value and not follow it.
const void *Value(uintptr_t v) {
    return reinterpret_cast<const void *>(v);
}
// Passes the bit pattern, not a converted number: 1.0f travels as 0x3F800000, and the receiver has
// to cast the bits back.
const void *FloatValue(float v) {
    return Value(std::bit_cast<uint32_t>(v));
}

// Null when the slot has no hero id, which includes a slot number out of range, or when the pool
// has no data for that hero. Callers test for it before reading.
const CharCliHeroData *SlotData(uint32_t slot) {
    const uint32_t hero = GmMercSlotHero(slot);
    return hero == HERO_UNUSED ? nullptr : CharCliHeroDataGet(hero);
}

// The pool keeps names in a fixed array that may lack a terminator.
std::u16string_view SlotName(const CharCliHeroData &data) {
    uint32_t n = 0;
    while (n < HERO_NAME_CHARS && data.name[n])
        ++n;
    // The view points into the pool entry, so it must not be kept past a change to that entry.
    return {data.name, n};
}

// A nonzero mercenary value marks a slot as taken; the same value is the appearance sent to the
// dolls.
bool SlotFilled(uint32_t slot) {
    const CharCliHeroData *data = SlotData(slot);
    return data && data->mercenary;
}

// Sends a filled slot's five look pieces: low half model, high half dye.
void DressFromPool(FrameId doll, const CharCliHeroData &data) {
    for (uint32_t i = 0; i < 5; ++i) {
        const uint32_t model = data.items[i] & 0xFFFF;
        if (!model)
            continue;
        // 0x00050123 gives model 0x123 with dye 5, while 0x00000123 gives the same model with the
        // default dye 43. A zero model was skipped above, so that piece is not sent.
        const uint32_t dye = data.items[i] >> 16;
        const GmDollCompositeItem item{model, dye ? dye : DYE_DEFAULT, data.dyes[i]};
        FrameSendMsg(doll, DOLL_MSG_SET_COMPOSITE_ITEM, &item, nullptr);
    }
}

// One fade of opacity from start to end; true while it runs.
struct Fade {
    float total = FADE_SECONDS;
    float elapsed = 0;
    float start = 0;
    float end = 1.0f;

    // With the default range, 0.25 seconds into the fade gives 0.25. The cap keeps the result at
    // end once the time is up.
    float Opacity() const { return start + (end - start) * std::min(1.0f, elapsed / total); }
    // The step that reaches total returns false, and Opacity then equals end. Callers must
    // therefore apply the opacity after that last step too, or the doll would stay slightly
    // transparent.
    bool Step(float seconds) {
        elapsed = std::min(total, elapsed + seconds);
        return elapsed < total;
    }
};

// ---------------------------------------------------------------- portrait icon

struct MercIcon {
    uint32_t selected;
    uint32_t slot;
};

void IconSetBackground(FrameId id, uint32_t selected) {
    const GmDollBackgroundColor color{selected ? GM_MERC_ICON_COLOR_SELECTED : GM_MERC_ICON_COLOR, 1};
    FrameSendMsg(id, DOLL_MSG_SET_BACKGROUND_COLOR, &color, nullptr);
}

// The layer mask tells which layers are being painted in this pass. The two borders sit on
// different layers, so each state tests its own bit: 1 << 8 when selected, 1 << 9 otherwise. The
// selected border is drawn outside the client rectangle by ICON_BORDER_GROW on each side.
void IconPaint(FrameId id, const MercIcon *icon, const FrameMsgPaint *paint) {
    if (icon->selected) {
        if (!(paint->layers & (1u << ICON_BORDER_LAYER_SELECTED)))
            return;
        const FrameRect r{paint->client.x0 - ICON_BORDER_GROW, paint->client.y0 - ICON_BORDER_GROW,
                          paint->client.x1 + ICON_BORDER_GROW, paint->client.y1 + ICON_BORDER_GROW};
        UiCtlDrawNineGrid(id, r, ICON_BORDER_FILE_SELECTED, ICON_ART_SIZE, ICON_ART_SIZE, ICON_BORDER_LAYER_SELECTED);
        return;
    }
    if (paint->layers & (1u << ICON_BORDER_LAYER))
        UiCtlDrawArt(id, paint->client, ICON_BORDER_FILE, ICON_ART_SIZE, ICON_ART_SIZE, ICON_BORDER_LAYER);
}

// ---------------------------------------------------------------- picker

struct MercPicker {
    FrameId frame;
    FrameId list;
    // Index of the marked icon, or -1 for none. It outlives a rebuild of the icons.
    int32_t selected;
    uint32_t refresh;
    // Number of icons the last rebuild asked for; the message handler caps it at GM_MERC_SLOTS.
    uint32_t iconCount;
    Fade fade;
};

// The index is the code the icon was added under, which is also its mercenary slot. Returns 0
// before the list exists.
FrameId PickerIcon(const MercPicker *picker, uint32_t index) {
    return picker->list ? CtlFrameListGetItemFrameId(picker->list, int32_t(index)) : 0;
}

// Icons of empty slots get 0 at every step, so they stay invisible while the filled ones fade in.
void PickerSetOpacity(const MercPicker *picker, float opacity) {
    for (uint32_t i = 0; i < picker->iconCount && i < GM_MERC_SLOTS; ++i)
        if (const FrameId icon = PickerIcon(picker, i))
            FrameSendMsg(icon, DOLL_MSG_SET_OPACITY, FloatValue(SlotFilled(i) ? opacity : 0.0f), nullptr);
}

// Reloads the look of the icons from the pool and restarts the shared fade. Needs PickerRebuild
// first: with no icons the loop does nothing.
void PickerRefresh(MercPicker *picker) {
    picker->refresh = 0;
    for (uint32_t i = 0; i < picker->iconCount; ++i) {
        if (i >= GM_MERC_SLOTS)
            continue;
        const FrameId icon = PickerIcon(picker, i);
        if (!icon)
            continue;
        const CharCliHeroData *data = SlotData(i);
        const uint32_t look = data ? data->mercenary : 0;
        FrameSendMsg(icon, DOLL_MSG_SET_APPEARANCE, Value(look), nullptr);
        if (look) {
            DressFromPool(icon, *data);
            // Hidden until the first timer step, so the new look does not flash at full strength
            // before the fade.
            FrameSendMsg(icon, DOLL_MSG_SET_OPACITY, FloatValue(0), nullptr);
            const GmDollCamera camera{GM_DOLL_CAMERA_FIT_HEAD, 1};
            FrameSendMsg(icon, DOLL_MSG_SET_CAMERA, &camera, nullptr);
        } else {
            FrameSendMsg(icon, DOLL_MSG_SET_OPACITY, FloatValue(0), nullptr);
        }
    }
    // A fresh Fade starts from zero even when an earlier one was still running.
    picker->fade = Fade{};
    FrameSetTimer(picker->frame, TIMER_FADE, FADE_STEP);
}

// Replaces the icons and marks the selected one again. The new dolls carry no look yet; a
// PickerRefresh has to follow.
void PickerRebuild(MercPicker *picker, uint32_t count) {
    const FrameId list = picker->list;
    if (!list)
        return;
    for (uint32_t i = 0; i < picker->iconCount; ++i)
        if (const FrameId icon = CtlFrameListGetItemFrameId(list, int32_t(i)))
            FrameDestroy(icon);
    picker->iconCount = count;
    for (uint32_t i = 0; i < count; ++i)
        CtlFrameListAddItem(list, GM_STYLIST_OPTIONS_ICON_STYLE, int32_t(i), GmMercIconProc, i);
    // New icons start out unselected, so the mark has to be sent again. A selection beyond the new
    // count is kept in the field but marks nothing.
    if (picker->selected >= 0 && uint32_t(picker->selected) < count)
        FrameSendMsg(PickerIcon(picker, uint32_t(picker->selected)), GM_MERC_ICON_MSG_SELECTED, Value(1),
                     nullptr);
}

// Clears the old mark before setting the new one, which makes selecting the same index twice end
// in the marked state. A negative index leaves nothing marked.
void PickerSelect(MercPicker *picker, int32_t index) {
    if (picker->selected >= 0)
        if (const FrameId old = PickerIcon(picker, uint32_t(picker->selected)))
            FrameSendMsg(old, GM_MERC_ICON_MSG_SELECTED, Value(0), nullptr);
    picker->selected = index;
    if (index >= 0)
        if (const FrameId icon = PickerIcon(picker, uint32_t(index)))
            FrameSendMsg(icon, GM_MERC_ICON_MSG_SELECTED, Value(1), nullptr);
}

// A click does not change the picker's own selection. It is reported to the parent, and the roster
// answers with GM_MERC_PICKER_MSG_SELECT, which keeps picker, preview and buttons on the same
// slot.
void PickerClicked(MercPicker *picker, int32_t index) {
    if (index < 0 || uint32_t(index) > picker->iconCount) {
        LogMsgA(2, "Mercenary picker: icon %d of %u clicked", index, picker->iconCount);
        return;
    }
    FrameNotifyParent(picker->frame, GM_MERC_PICKER_NOTIFY_CLICK, index, 0);
}

// ---------------------------------------------------------------- preview

struct MercPreview {
    uint32_t slot;
    Fade fade;
};

// Dresses the doll from the pool for a filled slot, or from the player's own summary and worn
// items for an empty one, then hides it and starts the fade.
void PreviewReload(FrameId id, MercPreview *preview) {
    FrameSendMsg(id, DOLL_MSG_USE_COMPOSITE, nullptr, nullptr);
    const CharCliHeroData *data = SlotData(preview->slot);
    if (data && data->mercenary) {
        FrameSendMsg(id, DOLL_MSG_SET_APPEARANCE, Value(data->mercenary), nullptr);
        // An empty slot viewed earlier may have left the player's items on this doll, so item 0 is
        // sent for all the slots before the pool's pieces go on.
        for (uint32_t i = 0; i < GM_DOLL_EQUIP_SLOTS; ++i) {
            const GmDollEquip equip{0, i, 0};
            FrameSendMsg(id, DOLL_MSG_SET_EQUIP_SLOT, &equip, nullptr);
        }
        DressFromPool(id, *data);
    } else {
        // An empty slot shows what the player's own character would bring.
        CompositeSummary summary{};
        CompositeGetSummary(nullptr, &summary);
        FrameSendMsg(id, DOLL_MSG_SET_APPEARANCE, Value(summary.words[0]), nullptr);
        if (const uint32_t inventory = ItemCliGetPlayerInventoryId()) {
            const uint32_t display = CharCliGetEquipDisplayFlags();
            auto show = [&](uint32_t slot) {
                uint32_t visible = 0;
                // An item that is not visible is sent as 0, which leaves its slot on the doll bare
                // instead of showing a hidden piece.
                const uint32_t item = ItemCliInventoryGetEquipSlot(inventory, slot, &visible);
                const GmDollEquip equip{visible ? item : 0, slot, 0};
                FrameSendMsg(id, DOLL_MSG_SET_EQUIP_SLOT, &equip, nullptr);
            };
            for (uint32_t slot = EQUIP_FIRST; slot <= EQUIP_LAST; ++slot)
                show(slot);
            // Flags of 0x50 hold both bits, so both costume slots are shown; 0x10 alone shows the
            // body only.
            if (display & DISPLAY_COSTUME_BODY)
                show(EQUIP_COSTUME_BODY);
            if (display & DISPLAY_COSTUME_HEAD)
                show(EQUIP_COSTUME_HEAD);
        }
    }
    preview->fade = Fade{};
    FrameSendMsg(id, DOLL_MSG_SET_OPACITY, FloatValue(0), nullptr);
    FrameSetTimer(id, TIMER_FADE, FADE_STEP);
}

// ---------------------------------------------------------------- roster

struct MercRoster {
    FrameId frame;
    // Slot on display. It is -1 until RosterCreate makes the first selection.
    int32_t selected;
    // Index into GM_MERC_CHATTER_TEXTS, also handed to the pool when a slot is filled.
    // GmMercChatterStep keeps it between 0 and GM_MERC_CHATTERS - 1.
    int32_t m_chatter;
    uint32_t slotCount;
};

FrameId Child(const MercRoster *roster, int32_t code) {
    return FrameGetChild(roster->frame, code);
}

void SetMarkup(FrameId text, const char16_t *coded) {
    if (text)
        FrameSendMsg(text, CTLTEXTML_MSG_SET_CODED_TEXT, coded, nullptr);
}

void ShowChatter(const MercRoster *roster) {
    SetMarkup(Child(roster, GM_MERC_CHILD_COST), TextEncodeId(GM_MERC_CHATTER_TEXTS[roster->m_chatter]));
}

// The player's own character already serves in one of the filled slots.
bool OwnCharacterIsMercenary() {
    const char16_t *own = CharCliPlayerGetCharName(MissionCliGetPlayerId());
    // An empty own name would compare equal to a filled slot whose stored name is empty, so it is
    // ruled out first.
    if (!own || !*own)
        return false;
    for (uint32_t slot = 0; slot < GM_MERC_SLOTS; ++slot) {
        const CharCliHeroData *data = SlotData(slot);
        if (data && data->mercenary && SlotName(*data) == std::u16string_view(own))
            return true;
    }
    return false;
}

// Brings the preview, the picker and the controls in line with one slot; a slot out of range
// becomes 0. A filled slot shows its name and allows only dismissal. An empty slot offers the
// chatter choice and the random button, unless the player's own character already serves, in which
// case both action buttons are disabled and the spinner and cost text are hidden.
void RosterSelect(MercRoster *roster, int32_t slot) {
    if (slot < 0 || uint32_t(slot) >= roster->slotCount)
        slot = 0;
    roster->selected = slot;
    FrameSendMsg(Child(roster, GM_MERC_CHILD_PREVIEW), GM_MERC_PREVIEW_MSG_SLOT, Value(uint32_t(slot)), nullptr);
    FrameSendMsg(Child(roster, GM_MERC_CHILD_PICKER), GM_MERC_PICKER_MSG_SELECT, Value(uint32_t(slot)), nullptr);
    const CharCliHeroData *data = SlotData(uint32_t(slot));
    const FrameId info = Child(roster, GM_MERC_CHILD_INFO);
    const FrameId spinner = Child(roster, GM_MERC_CHILD_SPINNER);
    const FrameId cost = Child(roster, GM_MERC_CHILD_COST);
    const FrameId random = Child(roster, GM_MERC_CHILD_RANDOM);
    const FrameId apply = Child(roster, GM_MERC_CHILD_APPLY);
    if (data && data->mercenary) {
        char16_t name[NAME_CHARS] = {};
        // Copies the whole fixed array. The target is one element longer and zeroed, so the text
        // ends even when the pool's name fills its array.
        std::memcpy(name, data->name, sizeof(data->name));
        SetMarkup(info, TextEncode(GM_MERC_TEXT_NAME, TEXT_PARAM_STR1, name, TEXT_PARAM_NONE));
        FrameShow(spinner, 0);
        FrameShow(cost, 0);
        FrameEnable(random, 0);
        FrameEnable(apply, 1);
        return;
    }
    const bool already = OwnCharacterIsMercenary();
    SetMarkup(info, TextEncodeId(already ? GM_MERC_TEXT_ALREADY : GM_MERC_TEXT_EMPTY));
    FrameShow(spinner, !already);
    FrameShow(cost, !already);
    FrameEnable(random, !already);
    FrameEnable(apply, 0);
}

// Must run after the pool has changed, since the doll looks, the name and the button states are
// all read from it here.
void RosterRefresh(MercRoster *roster) {
    FrameSendMsg(Child(roster, GM_MERC_CHILD_PREVIEW), GM_MERC_PREVIEW_MSG_SLOT, Value(uint32_t(roster->selected)),
                 nullptr);
    FrameSendMsg(Child(roster, GM_MERC_CHILD_PICKER), GM_MERC_PICKER_MSG_REFRESH, nullptr, nullptr);
    RosterSelect(roster, roster->selected);
}

// Builds the instance first and then the children, because the selection at the end looks them up
// by code through the instance.
void RosterCreate(const FrameMsgHdr *hdr) {
    const FrameId id = hdr->frameId;
    MercRoster *roster = CtlInstanceCreate<MercRoster>(hdr, MercRoster{id, -1, 0, GM_MERC_SLOTS});
    // The encoded caption is the button's create parameter.
    auto button = [id](uint32_t style, int32_t code, uint32_t text, const char16_t *name) {
        FrameCreate(id, style, code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextEncodeId(text)), name);
    };
    button(GM_MERC_APPLY_STYLE, GM_MERC_CHILD_APPLY, GM_MERC_TEXT_APPLY, u"Apply");
    button(0, GM_MERC_CHILD_CANCEL, GM_MERC_TEXT_CANCEL, u"Cancel");
    button(0, GM_MERC_CHILD_RANDOM, GM_MERC_TEXT_RANDOM, u"Random");
    FrameCreate(id, GM_MERC_PREVIEW_STYLE, GM_MERC_CHILD_PREVIEW, GmMercPreviewProc, 0, u"Preview");
    const FrameId spinner =
        FrameCreate(id, GM_MERC_SPINNER_STYLE, GM_MERC_CHILD_SPINNER, UiCtlScrollProc, 0, u"SpinnerChatter");
    // The chatter index does not come from the scroll position: RosterNotify counts the step
    // notices and wraps the index itself.
    const CtlScrollRange range{0, 10};
    FrameSendMsg(spinner, CTL_SCROLL_MSG_SET_RANGE, &range, nullptr);
    FrameCreate(id, 0, GM_MERC_CHILD_COST, CtlTextMlProc, 0, u"CostText");
    FrameCreate(id, 0, GM_MERC_CHILD_INFO, CtlTextMlProc, 0, u"InfoText");
    const FrameId picker = FrameCreate(id, 0, GM_MERC_CHILD_PICKER, GmMercPickerProc, 0, u"RosterPicker");
    FrameSetForm(id, GM_MERC_ROSTER_FORM);
    // The icons have to exist before the selection can mark one and before the refresh can dress
    // them, so the count goes first.
    FrameSendMsg(picker, GM_MERC_PICKER_MSG_COUNT, Value(roster->slotCount), nullptr);
    RosterSelect(roster, 0);
    ShowChatter(roster);
    FrameSendMsg(picker, GM_MERC_PICKER_MSG_REFRESH, nullptr, nullptr);
}

// Handles the children's notices. Actions check the pool again rather than rely on the enabled
// state of the button that raised them.
void RosterNotify(MercRoster *roster, const FrameMsgNotify *n) {
    const FrameId id = roster->frame;
    switch (n->childCode) {
    case GM_MERC_CHILD_APPLY: {
        if (n->notifyCode != CTLBTN_NOTIFY_CLICK)
            return;
        const CharCliHeroData *data = SlotData(uint32_t(roster->selected));
        if (!data || !data->mercenary) {
            LogMsgA(2, "Mercenary roster: dismiss asked for empty slot %d", roster->selected);
            return;
        }
        // Only one confirmation may exist, as the children are found by code; a second press
        // replaces the first dialog.
        if (const FrameId old = Child(roster, GM_MERC_CHILD_CONFIRM))
            FrameDestroy(old);
        // This buffer lives on the stack and its address is the create parameter. ConfirmCreate
        // copies the name, so nothing refers to the buffer once the dialog is built.
        char16_t name[NAME_CHARS] = {};
        std::memcpy(name, data->name, sizeof(data->name));
        const FrameId confirm = FrameCreate(id, GM_MERC_CONFIRM_STYLE, GM_MERC_CHILD_CONFIRM, GmMercConfirmProc,
                                            reinterpret_cast<uintptr_t>(name), nullptr);
        FramePushClass(confirm, UiCtlDlgProc, 0);
        return;
    }
    case GM_MERC_CHILD_CANCEL:
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
            FrameClose(id);
        return;
    case GM_MERC_CHILD_RANDOM:
        if (n->notifyCode != CTLBTN_NOTIFY_CLICK)
            return;
        if (roster->m_chatter < 0) {
            LogMsgA(2, "Mercenary roster: chatter %d", roster->m_chatter);
            return;
        }
        // Keeps a random mercenary from overwriting a slot that is already filled.
        if (SlotFilled(uint32_t(roster->selected))) {
            LogMsgA(2, "Mercenary roster: slot %d is taken", roster->selected);
            return;
        }
        CharCliHeroSetMercenary(GmMercSlotHero(uint32_t(roster->selected)), uint32_t(roster->m_chatter));
        RosterRefresh(roster);
        return;
    case GM_MERC_CHILD_SPINNER:
        // Stepping down moves to the next text and up to the previous one, wrapping at both ends.
        if (n->notifyCode == CTL_SCROLL_NOTIFY_STEP_DOWN)
            roster->m_chatter = GmMercChatterStep(roster->m_chatter, 1);
        else if (n->notifyCode == CTL_SCROLL_NOTIFY_STEP_UP)
            roster->m_chatter = GmMercChatterStep(roster->m_chatter, -1);
        else
            return;
        ShowChatter(roster);
        return;
    case GM_MERC_CHILD_PICKER:
        if (n->notifyCode == GM_MERC_PICKER_NOTIFY_CLICK)
            RosterSelect(roster, int32_t(n->param1));
        return;
    case GM_MERC_CHILD_CONFIRM:
        // The cancel notice needs no work here, since the dialog destroys itself after reporting.
        if (n->notifyCode != GM_MERC_CONFIRM_NOTIFY_OK)
            return;
        // The answer arrives later than the check made when the dialog was opened, so the slot is
        // tested again.
        if (!SlotFilled(uint32_t(roster->selected)))
            return;
        CharCliHeroReleaseMercenary(GmMercSlotHero(uint32_t(roster->selected)));
        RosterRefresh(roster);
        return;
    default:
        return;
    }
}

// ---------------------------------------------------------------- confirmation

struct MercConfirm {
    // The dialog's own copy, which the typed text must equal before the OK button is enabled.
    char16_t name[NAME_CHARS];
};

// Puts the prompt with the mercenary's name above an edit field and two buttons, then moves the
// focus to the field so the name can be typed at once.
void ConfirmCreate(const FrameMsgHdr *hdr, const char16_t *name) {
    const FrameId id = hdr->frameId;
    MercConfirm *confirm = CtlInstanceCreate<MercConfirm>(hdr);
    // A null name is skipped. The bound i + 1 < NAME_CHARS keeps the copy off the last element,
    // which is left for the terminator.
    if (name)
        for (uint32_t i = 0; i + 1 < NAME_CHARS && name[i]; ++i)
            confirm->name[i] = name[i];
    FrameSetTextStyle(id, 8);
    FrameCreate(id, 0x300, GM_MERC_CONFIRM_CHILD_PROMPT, CtlTextProc,
                reinterpret_cast<uintptr_t>(
                    TextEncode(GM_MERC_TEXT_CONFIRM, TEXT_PARAM_STR1, confirm->name, TEXT_PARAM_NONE)),
                nullptr);
    const FrameId edit = FrameCreate(id, 0x2C300, GM_MERC_CONFIRM_CHILD_EDIT, UiCtlEditProc, 0, nullptr);
    CtlEditSetMaxCount(edit, EDIT_CHARS);
    const FrameId ok = FrameCreate(id, 0x24300, GM_MERC_CONFIRM_CHILD_OK, UiCtlBtnProc,
                                   reinterpret_cast<uintptr_t>(TextEncodeId(GM_MERC_TEXT_CONFIRM_OK)), nullptr);
    // Stays disabled until ConfirmNotify sees the matching name.
    FrameEnable(ok, 0);
    FrameCreate(id, 0x22300, GM_MERC_CONFIRM_CHILD_CANCEL, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncodeId(GM_MERC_TEXT_CANCEL)), nullptr);
    FrameSetFocus(edit);
}

void ConfirmNotify(FrameId id, const MercConfirm *confirm, const FrameMsgNotify *n) {
    switch (n->childCode) {
    case GM_MERC_CONFIRM_CHILD_EDIT: {
        if (n->notifyCode != CTL_EDIT_NOTIFY_TEXT)
            return;
        // One element more than the field's limit, for the terminator.
        char16_t typed[EDIT_CHARS + 1] = {};
        CtlEditGetText(n->childId, typed, EDIT_CHARS + 1);
        // The typed text is normalised before the comparison, while the stored name is compared as
        // it is. The result is set on each text notice, so typing on after a match disables the
        // button again.
        GmNameNormalize(typed);
        FrameEnable(FrameGetChild(id, GM_MERC_CONFIRM_CHILD_OK),
                    std::u16string_view(typed) == std::u16string_view(confirm->name));
        return;
    }
    case GM_MERC_CONFIRM_CHILD_OK:
    case GM_MERC_CONFIRM_CHILD_CANCEL: {
        if (n->notifyCode != CTLBTN_NOTIFY_CLICK)
            return;
        const bool ok = n->childCode == GM_MERC_CONFIRM_CHILD_OK;
        // Drops a click notice from a disabled OK button, so the typed name is required however
        // the notice came about.
        if (ok && !FrameIsEnabled(n->childId))
            return;
        // The parent is told while the dialog still exists. Its handler may destroy this frame,
        // hence the check before destroying it here; the instance must not be used after the
        // notice.
        FrameNotifyParent(id, ok ? GM_MERC_CONFIRM_NOTIFY_OK : GM_MERC_CONFIRM_NOTIFY_CANCEL, 0, 0);
        if (FrameIsValid(id))
            FrameDestroy(id);
        return;
    }
    default:
        return;
    }
}

// Places a child in the rectangle m, which shrinks when the flags hold a CONSUME bit, so the next
// child gets what is left. A missing child leaves m unchanged, and a minWidth of 0 sets no
// minimum.
float PlaceChild(FrameId child, uint32_t flags, FrameRect *m, float minWidth = 0) {
    if (!child)
        return 0;
    P params{};
    if (minWidth > 0) {
        params.inputMask = P::INPUT_MIN_WIDTH;
        params.width = minWidth;
    }
    FrameMarginsPlace(child, flags, m, &params);
    return params.h;
}

// Stacks prompt, edit field and buttons with one font height between them. ConfirmMeasure adds up
// the same pieces, so a change to the spacing has to be made in both.
void ConfirmLayout(FrameId id, const FrameMsgSize *size) {
    const float font = FrameGetFontHeight(id);
    FrameRect m = size->rect;
    PlaceChild(FrameGetChild(id, GM_MERC_CONFIRM_CHILD_PROMPT), P::LEFT | P::TOP | P::CONSUME_V, &m);
    FrameMarginsShrink(font, P::TOP, &m);
    PlaceChild(FrameGetChild(id, GM_MERC_CONFIRM_CHILD_EDIT), P::FILL_H | P::TOP | P::CONSUME_V, &m);
    FrameMarginsShrink(font, P::TOP, &m);
    // Cancel is placed first and takes the right edge; OK then takes the right end of the
    // remaining width, to the left of Cancel.
    FrameRect buttons = m;
    for (const int32_t code : {GM_MERC_CONFIRM_CHILD_CANCEL, GM_MERC_CONFIRM_CHILD_OK})
        PlaceChild(FrameGetChild(id, code), P::BOTTOM | P::RIGHT | P::CONSUME_H, &buttons, CONFIRM_BUTTON_MIN);
}

// With a font height of 12, a prompt of 40, an edit field of 20 and buttons of 24, the height is
// 40 + 12 + 20 + 12 + 24 = 108. The width is the wider of prompt and edit field, but at least
// CONFIRM_MIN_WIDTH.
void ConfirmMeasure(FrameId id, const FrameMsgMeasure *measure) {
    const float font = FrameGetFontHeight(id);
    const FrameSize prompt =
        FrameGetPreferredSize(FrameGetChild(id, GM_MERC_CONFIRM_CHILD_PROMPT), CONFIRM_TEXT_MAX, measure->maxHeight);
    const FrameSize edit =
        FrameGetPreferredSize(FrameGetChild(id, GM_MERC_CONFIRM_CHILD_EDIT), CONFIRM_TEXT_MAX, measure->maxHeight);
    float buttons = 0;
    for (const int32_t code : {GM_MERC_CONFIRM_CHILD_OK, GM_MERC_CONFIRM_CHILD_CANCEL})
        buttons = std::max(
            buttons, FrameGetPreferredSize(FrameGetChild(id, code), CONFIRM_BUTTON_MIN, measure->maxHeight).h);
    measure->size[0] = std::max({prompt.w, edit.w, CONFIRM_MIN_WIDTH});
    measure->size[1] = prompt.h + font + edit.h + font + buttons;
}

// ---------------------------------------------------------------- posse roster

struct Posse {
    // The selection is shared by every open roster.
    static inline uint32_t sm_instanceCount = 0;
    // Set from the controlled character when the first roster opens and cleared when the last one
    // is destroyed.
    static inline uint32_t sm_staticSelectedAgentId = 0;
    FrameId frame;
    // What this roster highlights. It can differ from the shared id when the shared agent has no
    // doll here.
    uint32_t selectedAgentId;
};

// An agent's doll has the child code CHILD_DOLL_AGENT_FIRST + agent, so no separate table is
// needed. Agent 0 and ids too large for the code range give 0, the same as a missing doll.
FrameId PosseDoll(FrameId id, uint32_t agent) {
    return agent && agent < uint32_t(CHILD_DOLL_AGENT_TERM - CHILD_DOLL_AGENT_FIRST)
               ? FrameGetChild(id, CHILD_DOLL_AGENT_FIRST + int32_t(agent))
               : 0;
}

void DollBackground(FrameId doll, uint32_t argb, uint32_t snap) {
    const GmDollBackgroundColor color{argb, snap};
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_SET_BACKGROUND, &color, nullptr);
}

// Agent dolls and empty places in child order.
std::vector<FrameId> PosseChildren(FrameId id, uint32_t *agents) {
    std::vector<FrameId> all;
    *agents = 0;
    for (FrameId c = FrameGetRelation(id, FRAME_RELATION_FIRST_CHILD, 0); c;
         c = FrameGetRelation(id, FRAME_RELATION_NEXT_CHILD, c)) {
        all.push_back(c);
        // Empty places use the codes from 0 up to GM_POSSE_PLACES - 1, so the code alone tells the
        // two kinds apart.
        if (FrameGetChildCode(c) >= CHILD_DOLL_AGENT_FIRST)
            ++*agents;
    }
    return all;
}

// Adds one doll showing the agent's head. Agent 0, an id beyond the code range and an agent that
// already has a doll are logged and refused. Callers run PosseFill afterwards to correct the
// number of empty places.
void PosseAddDoll(Posse *posse, uint32_t agent) {
    if (!agent || agent >= uint32_t(CHILD_DOLL_AGENT_TERM - CHILD_DOLL_AGENT_FIRST) || PosseDoll(posse->frame, agent)) {
        LogMsgA(2, "Posse roster: agent %u refused", agent);
        return;
    }
    const FrameId doll = FrameCreate(posse->frame, GM_POSSE_DOLL_STYLE, CHILD_DOLL_AGENT_FIRST + int32_t(agent),
                                     GmAgentDollProc, 0, nullptr);
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_SET_AGENT, Value(agent), nullptr);
    const GmDollControls controls{0, 0, GM_DOLL_CAMERA_NONE};
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_SET_CONTROLS, &controls, nullptr);
    const GmDollCamera camera{GM_DOLL_CAMERA_FIT_HEAD, 1};
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_SET_CAMERA, &camera, nullptr);
    DollBackground(doll, GM_POSSE_COLOR, 1);
    // After a rebuild the selected agent has a new doll, and PosseSelect would return early for an
    // unchanged agent, so the highlight is put back here.
    if (agent == posse->selectedAgentId) {
        DollBackground(doll, GM_POSSE_COLOR_SELECTED, 0);
        FrameSendMsg(doll, GM_AGENT_DOLL_MSG_HIGHLIGHT_ALT, Value(1), nullptr);
    }
}

uint32_t PosseAgentCount(FrameId id) {
    uint32_t agents = 0;
    PosseChildren(id, &agents);
    return agents;
}

// Pads the strip with empty dolls up to GM_POSSE_PLACES. With two agents the places with codes 0
// to GM_POSSE_PLACES - 3 exist and the last two are destroyed. Existing places are reused.
void PosseFill(Posse *posse) {
    const FrameId id = posse->frame;
    const uint32_t agents = PosseAgentCount(id);
    // The comparison comes first because the unsigned subtraction would wrap with more agents than
    // places.
    const uint32_t places = agents >= GM_POSSE_PLACES ? 0 : GM_POSSE_PLACES - agents;
    for (uint32_t i = 0; i < GM_POSSE_PLACES; ++i) {
        FrameId place = FrameGetChild(id, int32_t(i));
        if (i >= places) {
            if (place)
                FrameDestroy(place);
            continue;
        }
        if (!place) {
            place = FrameCreate(id, GM_POSSE_PLACE_STYLE, int32_t(i), GmAgentDollProc, 0, nullptr);
            const GmDollControls controls{0, 0, GM_DOLL_CAMERA_NONE};
            FrameSendMsg(place, GM_AGENT_DOLL_MSG_SET_CONTROLS, &controls, nullptr);
            DollBackground(place, GM_POSSE_COLOR_EMPTY, 1);
        }
        // A doll added later would otherwise stand behind the empty places. Moving the places one
        // by one in code order keeps their own order as well.
        FrameSetChildOrder(place, FRAME_ORDER_BEFORE, 0);  // to the tail
    }
    FrameInvalidateLayout(id);
}

// Moves the highlight, then the shared selection, then tells the parent. An agent without a doll
// changes nothing.
void PosseSelect(Posse *posse, uint32_t agent) {
    // Also ends the round trip of the broadcast below: this roster has stored the agent by then,
    // so its own copy of the message stops here.
    if (agent == posse->selectedAgentId)
        return;
    const FrameId id = posse->frame;
    const FrameId dollFrameId = PosseDoll(id, agent);
    if (!dollFrameId) {
        LogMsgA(2, "Posse roster: no doll for agent %u", agent);
        return;
    }
    if (posse->selectedAgentId) {
        if (const FrameId old = PosseDoll(id, posse->selectedAgentId)) {
            DollBackground(old, GM_POSSE_COLOR, 0);
            FrameSendMsg(old, GM_AGENT_DOLL_MSG_HIGHLIGHT_ALT, Value(0), nullptr);
        }
    }
    // Zero means there was no earlier selection. The parent is then not notified, so the first
    // choice and a fallback after a loss stay silent.
    const uint32_t had = posse->selectedAgentId;
    posse->selectedAgentId = agent;
    DollBackground(dollFrameId, GM_POSSE_COLOR_SELECTED, 0);
    FrameSendMsg(dollFrameId, GM_AGENT_DOLL_MSG_HIGHLIGHT_ALT, Value(1), nullptr);
    // The shared id is stored before the broadcast because the handlers read it from there. Other
    // rosters then find it equal and do not broadcast again.
    if (agent != Posse::sm_staticSelectedAgentId) {
        Posse::sm_staticSelectedAgentId = agent;
        FrameBroadcastMsg(GM_POSSE_MSG_SELECTION_SHARED, nullptr, nullptr);
    }
    // Handlers of the broadcast may have closed this window, so the frame is checked and the
    // instance is not read again.
    if (had && FrameIsValid(id))
        FrameNotifyParent(id, GM_POSSE_NOTIFY_SELECTION, intptr_t(agent), 0);
}

uint32_t PossePlayerAgent() {
    return CharCliPlayerGetAgent(MissionCliGetPlayerId());
}

// Recreates the dolls with the player's character first, followed by the player's heroes in party
// order. Heroes owned by other players are left out.
void PosseRebuild(Posse *posse) {
    const FrameId id = posse->frame;
    uint32_t agents = 0;
    // The children were collected beforehand, so destroying them does not disturb a walk along the
    // sibling chain.
    for (const FrameId c : PosseChildren(id, &agents))
        if (FrameGetChildCode(c) >= CHILD_DOLL_AGENT_FIRST)
            FrameDestroy(c);
    const uint32_t player = PossePlayerAgent();
    if (player)
        PosseAddDoll(posse, player);
    const uint32_t me = MissionCliGetPlayerId();
    const uint32_t heroes = PartyCliPartyGetHeroCount(0);
    for (uint32_t i = 0; i < heroes; ++i) {
        const PartyHero *partyHero = PartyCliPartyGetHero(0, i);
        if (partyHero && partyHero->ownerPlayerId == me)
            PosseAddDoll(posse, partyHero->agentId);
    }
    // The selection stays if its agent still has a doll. Otherwise it is cleared first, so that
    // PosseSelect does not look for the old doll or notify the parent, and the player's character
    // takes over.
    if (!PosseDoll(id, posse->selectedAgentId) && player) {
        posse->selectedAgentId = 0;
        PosseSelect(posse, player);
    }
    PosseFill(posse);
}

void PosseCreate(const FrameMsgHdr *hdr) {
    const FrameId id = hdr->frameId;
    // Later rosters adopt the selection already shared instead of starting from the controlled
    // character.
    if (!Posse::sm_instanceCount)
        Posse::sm_staticSelectedAgentId = CharCliAgentGetControlled();
    ++Posse::sm_instanceCount;
    Posse *posse = CtlInstanceCreate<Posse>(hdr, Posse{id, Posse::sm_staticSelectedAgentId});
    // The rebuild comes before the registration, so a selection broadcast it causes does not reach
    // this half-built roster.
    PosseRebuild(posse);
    for (const uint32_t msgId : {UI_MSG_PARTY_SET, UI_MSG_PARTY_HERO_ADD, UI_MSG_PARTY_HERO_REMOVE,
                                 GM_POSSE_MSG_SELECTION_SHARED})
        FrameRegisterMsg(id, msgId);
}

void PosseBroadcast(Posse *posse, uint32_t msgId, const void *msg) {
    const FrameId id = posse->frame;
    switch (msgId) {
    case UI_MSG_PARTY_SET:
        PosseRebuild(posse);
        return;
    case UI_MSG_PARTY_HERO_ADD: {
        // The payload is pointer-sized words with the hero's address in the second, unlike the
        // removal below, which uses 32-bit words holding agent and owner. A nonzero first word is
        // ignored in both.
        const auto *words = static_cast<const uintptr_t *>(msg);
        if (!words || words[0])
            return;
        const auto *hero = reinterpret_cast<const PartyHero *>(words[1]);
        if (!hero || hero->ownerPlayerId != MissionCliGetPlayerId())
            return;
        PosseAddDoll(posse, hero->agentId);
        PosseFill(posse);
        return;
    }
    case UI_MSG_PARTY_HERO_REMOVE: {
        const auto *words = static_cast<const uint32_t *>(msg);
        if (!words || words[0] || words[2] != MissionCliGetPlayerId())
            return;
        const uint32_t agent = words[1];
        const FrameId doll = PosseDoll(id, agent);
        if (!doll) {
            // Server data: a member this roster never showed.
            LogMsgA(2, "Posse roster: agent %u left without a doll", agent);
            return;
        }
        FrameDestroy(doll);
        if (posse->selectedAgentId == agent) {
            // The doll is gone already, so the old selection is cleared before the fallback;
            // otherwise PosseSelect would search for it.
            posse->selectedAgentId = 0;
            if (const uint32_t player = PossePlayerAgent())
                PosseSelect(posse, player);
        }
        PosseFill(posse);
        return;
    }
    case GM_POSSE_MSG_SELECTION_SHARED:
        // A roster that does not show the shared agent keeps its own selection, without the log
        // line PosseSelect would write.
        if (Posse::sm_staticSelectedAgentId && PosseDoll(id, Posse::sm_staticSelectedAgentId))
            PosseSelect(posse, Posse::sm_staticSelectedAgentId);
        return;
    default:
        return;
    }
}

// Gives the children equal cells one and a half times as tall as wide. Eight children in a width
// of 400 get cells of 50 by 75, provided GM_POSSE_DOLL_MAX allows 50. FRAME_MSG_MEASURE uses the
// same proportions and has to stay in step.
void PosseLayout(FrameId id, const FrameMsgSize *size) {
    uint32_t agents = 0;
    const std::vector<FrameId> all = PosseChildren(id, &agents);
    if (all.empty())
        return;
    const float d = std::min(size->width / float(all.size()), GM_POSSE_DOLL_MAX);
    FrameRect m = size->rect;
    for (const FrameId c : all) {
        P params{P::INPUT_WIDTH | P::INPUT_HEIGHT, d, 1.5f * d, 0, 0, 0, 0};
        FrameMarginsPlace(c, GM_STYLIST_ICON_MARGIN_FLAGS, &m, &params);
    }
}

}  // namespace

// The remainder keeps the sign of its left operand: stepping back from 0 gives -1, and adding
// GM_MERC_CHATTERS turns it into the last index. Stepping forward from the last index gives 0.
int32_t GmMercChatterStep(int32_t chatter, int32_t delta) {
    const int32_t next = (chatter + delta) % GM_MERC_CHATTERS;
    return next < 0 ? next + GM_MERC_CHATTERS : next;
}

// A slot out of range yields HERO_UNUSED, which SlotData turns into null, so callers see it as an
// empty slot.
uint32_t GmMercSlotHero(uint32_t slot) {
    return slot < GM_MERC_SLOTS ? ConstCharGetMercenaryHeroId(slot) : HERO_UNUSED;
}

int32_t GmMercenaryRosterProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        RosterCreate(hdr);
        return FrameDefProc(hdr, msg, out);
    case FRAME_MSG_DESTROY:
        // The parameter slot holds the instance, so it is tested before the instance is fetched or
        // freed.
        if (hdr->param && *hdr->param)
            CtlInstanceFree(hdr, CtlInstanceGet<MercRoster>(hdr));
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        if (hdr->param && *hdr->param)
            RosterNotify(CtlInstanceGet<MercRoster>(hdr), static_cast<const FrameMsgNotify *>(msg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Before its instance exists the picker passes messages to the default procedure. The parent
// drives it in the order count, select, refresh.
int32_t GmMercPickerProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        MercPicker *picker = CtlInstanceCreate<MercPicker>(hdr, MercPicker{hdr->frameId, 0, -1, 0, 0, Fade{}});
        FrameSetForm(hdr->frameId, GM_STYLIST_OPTIONS_FORM);
        picker->list = GmStylistIconViewCreate(hdr->frameId, GM_STYLIST_OPTIONS_CHILD_ICONS);
        return FrameDefProc(hdr, msg, out);
    }
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, msg, out);
    MercPicker *picker = CtlInstanceGet<MercPicker>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
        CtlInstanceFree(hdr, picker);
        break;
    case FRAME_MSG_TIMER:
        if (static_cast<const FrameMsgTimer *>(msg)->code != TIMER_FADE)
            break;
        {
            // The opacity is applied after the step, so the final one sets the end value. The
            // timer is armed again only while the fade runs, which is what stops it.
            const bool running = picker->fade.Step(static_cast<const FrameMsgTimer *>(msg)->elapsed);
            PickerSetOpacity(picker, picker->fade.Opacity());
            if (running)
                FrameSetTimer(hdr->frameId, TIMER_FADE, FADE_STEP);
        }
        return 0;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // Icon clicks come up through the view's frame list as item notices.
        if (n->notifyCode == CTL_FRAMELIST_NOTIFY_ITEM && n->param1) {
            // The list passes on the icon's own notice by address, and that notice's child code is
            // the slot index.
            const auto *item = reinterpret_cast<const FrameMsgNotify *>(n->param1);
            if (item->notifyCode == GM_STYLIST_ICON_NOTIFY_CLICK)
                PickerClicked(picker, item->childCode);
        } else if (n->notifyCode == GM_STYLIST_ICON_NOTIFY_CLICK) {
            // In a direct notice from the icon view the index is in param1; from another child it
            // is the child's code.
            PickerClicked(picker, n->childCode == GM_STYLIST_OPTIONS_CHILD_ICONS ? int32_t(n->param1) : n->childCode);
        }
        return 0;
    }
    case GM_MERC_PICKER_MSG_REFRESH_FLAG:
        picker->refresh = 1;
        PickerRefresh(picker);
        return 0;
    case GM_MERC_PICKER_MSG_SELECT:
        PickerSelect(picker, int32_t(CtlMsgArg(msg)));
        return 0;
    case GM_MERC_PICKER_MSG_COUNT:
        // The cap keeps the icon codes within the mercenary slots.
        PickerRebuild(picker, std::min(uint32_t(CtlMsgArg(msg)), GM_MERC_SLOTS));
        return 0;
    case GM_MERC_PICKER_MSG_REFRESH:
        PickerRefresh(picker);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Extends the doll procedure with a border, a fixed size and a click notice. Painting and
// destruction go on to the doll after the work here.
int32_t GmMercIconProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = GmDollProc;
        return 0;
    case FRAME_MSG_CREATE: {
        // The base doll is created first, because the background and control messages below are
        // addressed to it.
        const int32_t result = FrameDefProc(hdr, msg, out);
        const auto slot = uint32_t(*static_cast<const uintptr_t *>(msg));
        CtlInstanceCreate<MercIcon>(hdr, MercIcon{0, slot});
        IconSetBackground(hdr->frameId, 0);
        const GmDollControls controls{0, 0, 0};
        FrameSendMsg(hdr->frameId, DOLL_MSG_SET_CONTROLS, &controls, nullptr);
        return result;
    }
    default:
        break;
    }
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, msg, out);
    MercIcon *icon = CtlInstanceGet<MercIcon>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
        CtlInstanceFree(hdr, icon);
        break;
    case FRAME_MSG_MEASURE: {
        const auto *measure = static_cast<const FrameMsgMeasure *>(msg);
        measure->size[0] = ICON_SIZE;
        measure->size[1] = ICON_SIZE;
        return 1;
    }
    case FRAME_MSG_PAINT:
        IconPaint(hdr->frameId, icon, static_cast<const FrameMsgPaint *>(msg));
        break;
    case FRAME_MSG_MOUSE_DOWN:
        // A press counts as the click and ends here, so the doll does not get it.
        FrameNotifyParent(hdr->frameId, GM_STYLIST_ICON_NOTIFY_CLICK, 0, 0);
        return 0;
    case GM_MERC_ICON_MSG_SELECTED: {
        const uint32_t selected = CtlMsgArg(msg) ? 1 : 0;
        // Repeated messages with the same state cost nothing; a real change swaps the background
        // and the border.
        if (selected != icon->selected) {
            icon->selected = selected;
            IconSetBackground(hdr->frameId, selected);
            FrameInvalidateLayout(hdr->frameId);
        }
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Extends the doll procedure with a slot and a fade. The doll is created before it is configured,
// and it stays without a look until the roster sends the first slot.
int32_t GmMercPreviewProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = GmDollProc;
        return 0;
    case FRAME_MSG_CREATE: {
        const int32_t result = FrameDefProc(hdr, msg, out);
        const FrameId id = hdr->frameId;
        CtlInstanceCreate<MercPreview>(hdr, MercPreview{0, Fade{}});
        FramePushClass(id, UiCtlPanelProc, 0);
        const GmDollBackgroundColor color{GM_MERC_PREVIEW_COLOR, 0};
        FrameSendMsg(id, DOLL_MSG_SET_BACKGROUND_COLOR, &color, nullptr);
        const GmDollControls controls{1, 1, GM_DOLL_CAMERA_BODY};
        FrameSendMsg(id, DOLL_MSG_SET_CONTROLS, &controls, nullptr);
        const GmDollCamera camera{GM_DOLL_CAMERA_BODY, 1};
        FrameSendMsg(id, DOLL_MSG_SET_CAMERA, &camera, nullptr);
        // An empty slot mirrors the player's worn items, so changes in equipment must reload the
        // preview.
        FrameRegisterMsg(id, GM_AGENT_DOLL_MSG_EQUIP_SHOWN);
        FrameRegisterMsg(id, GM_AGENT_DOLL_MSG_EQUIP_REMOVED);
        return result;
    }
    default:
        break;
    }
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, msg, out);
    MercPreview *preview = CtlInstanceGet<MercPreview>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
        CtlInstanceFree(hdr, preview);
        break;
    case FRAME_MSG_TIMER:
        if (static_cast<const FrameMsgTimer *>(msg)->code != TIMER_FADE)
            break;
        {
            const bool running = preview->fade.Step(static_cast<const FrameMsgTimer *>(msg)->elapsed);
            FrameSendMsg(hdr->frameId, DOLL_MSG_SET_OPACITY, FloatValue(preview->fade.Opacity()), nullptr);
            if (running)
                FrameSetTimer(hdr->frameId, TIMER_FADE, FADE_STEP);
        }
        return 0;
    case GM_MERC_PREVIEW_MSG_SLOT: {
        const auto slot = uint32_t(CtlMsgArg(msg));
        // A bad slot is logged and the doll keeps showing the previous one.
        if (slot >= GM_MERC_SLOTS) {
            LogMsgA(2, "Mercenary preview: slot %u", slot);
            return 0;
        }
        preview->slot = slot;
        PreviewReload(hdr->frameId, preview);
        return 0;
    }
    case GM_AGENT_DOLL_MSG_EQUIP_SHOWN:
    case GM_AGENT_DOLL_MSG_EQUIP_REMOVED:
        PreviewReload(hdr->frameId, preview);
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t GmMercConfirmProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlDefDlgProc;
        return 0;
    case FRAME_MSG_CREATE:
        ConfirmCreate(hdr, reinterpret_cast<const char16_t *>(*static_cast<const uintptr_t *>(msg)));
        break;
    case FRAME_MSG_DESTROY:
        if (hdr->param && *hdr->param)
            CtlInstanceFree(hdr, CtlInstanceGet<MercConfirm>(hdr));
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        if (hdr->param && *hdr->param)
            ConfirmNotify(hdr->frameId, CtlInstanceGet<MercConfirm>(hdr), static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case FRAME_MSG_SIZE:
        ConfirmLayout(hdr->frameId, static_cast<const FrameMsgSize *>(msg));
        return 0;
    case FRAME_MSG_MEASURE: {
        // The base measures first, because ConfirmMeasure then overwrites both sizes; the base's
        // return value is kept.
        const int32_t result = FrameDefProc(hdr, msg, out);
        ConfirmMeasure(hdr->frameId, static_cast<const FrameMsgMeasure *>(msg));
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t GmPosseRosterProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        PosseCreate(hdr);
        return FrameDefProc(hdr, msg, out);
    }
    // Ids from here up are the registered broadcasts. They are answered with 1 and do not reach
    // the default procedure, whether or not the instance exists yet.
    if (hdr->msgId >= 0x10000000) {
        if (hdr->param && *hdr->param)
            PosseBroadcast(CtlInstanceGet<Posse>(hdr), hdr->msgId, msg);
        return 1;
    }
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, msg, out);
    Posse *posse = CtlInstanceGet<Posse>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
        // The last roster to go clears the shared selection, so the next one opened starts from
        // the controlled character again.
        if (Posse::sm_instanceCount && --Posse::sm_instanceCount == 0)
            Posse::sm_staticSelectedAgentId = 0;
        CtlInstanceFree(hdr, posse);
        break;
    case GM_POSSE_MSG_GET_SELECTION:
        if (out)
            *static_cast<uint32_t *>(out) = posse->selectedAgentId;
        return 1;
    case GM_POSSE_MSG_SELECT:
        PosseSelect(posse, uint32_t(CtlMsgArg(msg)));
        return 1;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->notifyCode == GM_AGENT_DOLL_NOTIFY_MOUSE_DOWN && n->param1 == 0) {
            // Empty places were never given an agent, so a press on one selects nothing.
            if (const uint32_t agent = GmAgentDollGetAgent(n->childId))
                PosseSelect(posse, agent);
        } else if (n->notifyCode == GM_AGENT_DOLL_NOTIFY_MOUSE_OVER) {
            FrameSendMsg(n->childId, GM_AGENT_DOLL_MSG_HIGHLIGHT, Value(uintptr_t(n->param1)), nullptr);
        }
        return 0;
    }
    case FRAME_MSG_SIZE:
        PosseLayout(hdr->frameId, static_cast<const FrameMsgSize *>(msg));
        return 0;
    case FRAME_MSG_MEASURE: {
        const int32_t result = FrameDefProc(hdr, msg, out);
        const auto *measure = static_cast<const FrameMsgMeasure *>(msg);
        uint32_t agents = 0;
        const auto k = float(PosseChildren(hdr->frameId, &agents).size());
        // Without children the width would be divided by zero, so the size becomes 0 by 0.
        // Otherwise k cells of width d stay within maxWidth.
        const float d = k > 0 ? std::min(measure->maxWidth / k, GM_POSSE_DOLL_MAX) : 0.0f;
        measure->size[0] = k * d;
        measure->size[1] = 1.5f * d;
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Returns 0 when no roster is open.
uint32_t GmPosseGetSharedSelection() {
    return Posse::sm_staticSelectedAgentId;
}
