/*
 * Lets the player mix dyes, see the result on a doll and send the dye request for an item. Each
 * dye slot reports its changes to the dialog, which keeps the list of dyes, mixes their colours
 * and passes the mix to the preview. The preview owns the drop of the item to be dyed and reports
 * it back. After either change the dialog works out a warning, and Apply is enabled only when
 * there is none. Colours travel as words of 4-bit nibbles, and a mix holds at most four of them.
 */
#include "ui/game/items/gmdye.h"

#include <string>

#include "base/rtl/rtllog.h"
#include "base/services/color.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charclistat.h"
#include "const/tool/constitemcolor.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itclicmd.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/controls/gmctlitemimage.h"
#include "ui/game/agents/gmdoll.h"
#include "ui/game/items/gmitem.h"
#include "ui/uiservices.h"
#include "ui/uitip.h"

namespace {

constexpr uint32_t SLOT_MOUSE_FLAGS = 0x19;
constexpr uint32_t PREVIEW_MOUSE_FLAGS = 9;
constexpr FrameSize DRAG_SIZE{52, 64};
constexpr FramePoint DRAG_GRAB{26, 32};
constexpr uint32_t TIP_ANCHOR_SLOT = 12, TIP_ANCHOR_TIP = 3;
constexpr FramePoint TIP_OFFSET{-20, -20};
// Indexed by equipment slot. Slot 7 shares its view with slot 2, and slot 8 with slot 4.
constexpr uint32_t CAMERA_BY_SLOT[GM_DOLL_EQUIP_SLOTS] = {7, 8, 9, 10, 11, 12, 13, 9, 11};

const void *Value(uint32_t v) {
    return reinterpret_cast<const void *>(uintptr_t(v));
}

// Calls f with each colour of a word, lowest first; a word of 0 is the one
// colour 0.
template <class F>
void ForEachColor(uint32_t word, F f) {
    // The test comes after the call, so a word of 0 still yields one colour. 0x205 yields 5, 0 and
    // 2, while zeros above the highest set nibble are not reported.
    do {
        f(word & 0xF);
        word >>= 4;
    } while (word);
}

// The item id is the second word of the message. Callers first check that they hold an item, so
// the 0 returned for a null message never matches an empty holder.
uint32_t RemovedItem(const void *msg) {
    return msg ? static_cast<const uint32_t *>(msg)[1] : 0;
}

// Item 0 and items the client does not know give ITEM_EQUIP_SLOT_NONE. Callers compare the result
// with GM_DOLL_EQUIP_SLOTS before using it as a doll slot.
uint32_t EquipSlotOf(uint32_t item) {
    const ItemCliData *data = item && ItemCliValidate(item) ? ItemCliGetItemData(item) : nullptr;
    return data ? ItemCliTypeGetEquipSlot(data->type) : ITEM_EQUIP_SLOT_NONE;
}

// A dye slot: one dye item shown as an item icon, dragged out or dropped in.
class CGmDyeSlot : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        m_dye = uint32_t(*static_cast<const uintptr_t *>(msg));
        const FrameId id = ThisFrame();
        // The image class has to be in place before ShowDye and the style message, which both
        // address it.
        FramePushClass(id, GmCtlItemImageProc, 0);
        ShowDye();
        FrameSendMsg(id, GM_CTL_ITEM_MSG_SET_STYLE, Value(m_imageFlags), nullptr);
        FrameSetMouseFlags(id, SLOT_MOUSE_FLAGS, ~0u);
        FrameRegisterMsg(id, UI_MSG_ITEM_BAG_ITEM_REMOVED);
    }
    void OnMouseDown(const FrameMsgMouse *mouse) override {
        if (mouse->button != 0 || !m_dye)
            return;
        // SetDye below clears m_dye, so the drag needs its own copy of the id.
        const uint32_t dye = m_dye;
        const GmCtlItemImageCreate image{0, 0, dye, GM_CTL_ITEM_TYPE_ITEM};
        FrameCreateDragFrame(0, GmCtlItemImageProc, reinterpret_cast<uintptr_t>(&image), DRAG_SIZE, DRAG_GRAB);
        FrameDragBegin(ThisFrame(), 0, 0, GM_DYE_DRAG_KIND_SLOT, &dye, sizeof(dye));
        // The slot is empty as soon as the drag starts, and the dialog remixes without this dye.
        // Dropping it on a slot puts it back, and dropping it elsewhere leaves it out.
        SetDye(0, true);
    }

    int32_t Message(uint32_t msgId, const void *msg) {
        switch (msgId) {
        case FRAME_MSG_DRAG_END:
            FrameCloseDragFrame();
            return 0;
        case FRAME_MSG_DRAG_OVER: {
            const auto *drag = static_cast<const FrameMsgDrag *>(msg);
            uint32_t word = 0;
            const uint32_t item = drag->data ? *static_cast<const uint32_t *>(drag->data) : 0;
            if ((drag->kind == GM_DYE_DRAG_KIND_ITEM || drag->kind == GM_DYE_DRAG_KIND_SLOT) && IsDye(item) &&
                GmDyeGetColorWord(item, &word)) {
                if (drag->acceptOut)
                    *drag->acceptOut = GM_DYE_ACCEPT;
                // Only a dye that would be accepted lights the slot up.
                SetImageFlags(m_imageFlags | GM_DYE_SLOT_HOVER_FLAG);
            }
            return 1;
        }
        case FRAME_MSG_DROP_TARGET:
            SetImageFlags(m_imageFlags & ~GM_DYE_SLOT_HOVER_FLAG);
            return 0;
        case FRAME_MSG_DROP: {
            const auto *drag = static_cast<const FrameMsgDrag *>(msg);
            const uint32_t item = drag->data ? *static_cast<const uint32_t *>(drag->data) : 0;
            // Done before the item is checked, so the highlight also goes when the drop is
            // refused.
            SetImageFlags(m_imageFlags & ~GM_DYE_SLOT_HOVER_FLAG);
            uint32_t word = 0;
            if (IsDye(item) && GmDyeGetColorWord(item, &word))
                SetDye(item, true);
            return 1;
        }
        case GM_DYE_SLOT_MSG_CLEAR:
            // The dialog sends this after zeroing its own entry for the slot, so no notification
            // goes back.
            SetDye(0, false);
            return 1;
        case UI_MSG_ITEM_BAG_ITEM_REMOVED:
            if (m_dye && RemovedItem(msg) == m_dye)
                SetDye(0, true);
            return 1;
        default:
            return 0;
        }
    }

private:
    static bool IsDye(uint32_t item) {
        return item && ItemCliValidate(item) && ItemCliGetItemData(item)->type == GM_DYE_ITEM_TYPE_DYE;
    }
    // Repeated drag-over messages arrive with the flag already set, and the early return keeps
    // them from sending the style again.
    void SetImageFlags(uint32_t flags) {
        if (flags == m_imageFlags)
            return;
        m_imageFlags = flags;
        FrameSendMsg(ThisFrame(), GM_CTL_ITEM_MSG_SET_STYLE, Value(flags), nullptr);
    }
    void SetDye(uint32_t dye, bool notify) {
        m_dye = dye;
        ShowDye();
        if (notify)
            FrameNotifyParent(ThisFrame(), GM_DYE_NOTIFY_CHANGED, intptr_t(dye), 0);
    }
    // Sets the icon and builds the tooltip from the colour names, lowest nibble first. The old
    // tooltip is cleared whenever there is nothing to name, so it cannot outlive its dye.
    void ShowDye() {
        const FrameId id = ThisFrame();
        const GmCtlItemImageSet set{0, m_dye, GM_CTL_ITEM_TYPE_ITEM};
        FrameSendMsg(id, GM_CTL_ITEM_MSG_SET, &set, nullptr);
        uint32_t word = 0;
        if (!m_dye || !GmDyeGetColorWord(m_dye, &word)) {
            FrameClearTooltip(id);
            return;
        }
        std::u16string tip;
        bool first = true;
        ForEachColor(word, [&](uint32_t c) {
            // Colours past ITEM_COLORS are left out. The first flag is tied to names really added,
            // so a skipped colour leaves no stray joining text.
            if (c >= ITEM_COLORS)
                return;
            if (!first) {
                tip += CONCAT_CODED;
                tip += TextEncodeId(GM_DYE_TEXT_COLOR_JOIN);
                tip += CONCAT_CODED;
            }
            tip += TextEncodeId(ConstItemGetColorNameId(c));
            first = false;
        });
        if (tip.empty()) {
            FrameClearTooltip(id);
            return;
        }
        // The size is in bytes and includes the terminator: a text of 5 units gives 12 bytes.
        FrameSetTooltip(id, 0, UiTipProc, tip.c_str(), uint32_t((tip.size() + 1) * sizeof(char16_t)));
        FrameSetTooltipPlacement(id, TIP_ANCHOR_SLOT, TIP_ANCHOR_TIP, TIP_OFFSET);
    }

    uint32_t m_dye = 0;
    uint32_t m_imageFlags = GM_DYE_SLOT_IMAGE_FLAGS;
};

// The preview: the player's doll wearing the item in the mixed colour over
// a backdrop of that colour.
class CGmDyePreview : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        m_item = uint32_t(*static_cast<const uintptr_t *>(msg));
        const FrameId id = ThisFrame();
        FramePushClass(id, UiCtlPanelProc, 1);
        FramePushClass(id, GmDollProc, 0);
        CompositeAppearance();
        // The item's equipment slot is passed along because ApplyItem fills that slot right
        // afterwards.
        GmDollDressAsPlayer(ThisFrame(), EquipSlotOf(m_item));
        ApplyItem();
        FrameSetMouseFlags(id, PREVIEW_MOUSE_FLAGS, ~0u);
        FrameRegisterMsg(id, UI_MSG_ITEM_BAG_ITEM_REMOVED);
    }

    int32_t Message(uint32_t msgId, const void *msg) {
        switch (msgId) {
        case FRAME_MSG_DRAG_OVER: {
            const auto *drag = static_cast<const FrameMsgDrag *>(msg);
            const uint32_t item = drag->data ? *static_cast<const uint32_t *>(drag->data) : 0;
            // Items without an equipment slot have no place on the doll.
            if (drag->kind == GM_DYE_DRAG_KIND_ITEM && GmDyeCanDyeItem(item) &&
                EquipSlotOf(item) < GM_DOLL_EQUIP_SLOTS && drag->acceptOut)
                *drag->acceptOut = GM_DYE_ACCEPT;
            return 1;
        }
        case FRAME_MSG_DROP: {
            const auto *drag = static_cast<const FrameMsgDrag *>(msg);
            const uint32_t item = drag->data ? *static_cast<const uint32_t *>(drag->data) : 0;
            if (drag->kind != GM_DYE_DRAG_KIND_ITEM || !GmDyeCanDyeItem(item) ||
                EquipSlotOf(item) >= GM_DOLL_EQUIP_SLOTS)
                return 1;
            // SetItem also tells the dialog, which needs the new item for its warning and for
            // Apply.
            SetItem(item);
            return 1;
        }
        case GM_DYE_PREVIEW_MSG_MIX:
            // Keeps the low four nibbles, the most a mix can hold.
            m_mix = uint32_t(FrameMsgValue(msg)) & 0xFFFF;
            ApplyItem();
            return 1;
        case UI_MSG_ITEM_BAG_ITEM_REMOVED:
            // When the shown item leaves its bag, item 0 is reported to the dialog, which then
            // warns that there is no item and disables Apply.
            if (m_item && RemovedItem(msg) == m_item)
                SetItem(0);
            return 1;
        default:
            return 0;
        }
    }

private:
    void CompositeAppearance() {
        CompositeSummary summary;
        const uint32_t word = CompositeGetSummary(nullptr, &summary) ? summary.words[0] : 0;
        FrameSendMsg(ThisFrame(), DOLL_MSG_SET_APPEARANCE, Value(word), nullptr);
    }
    // ApplyItem writes only the new item's slot, so the doll is dressed again first to deal with
    // the slot the previous item used.
    void SetItem(uint32_t item) {
        m_item = item;
        GmDollDressAsPlayer(ThisFrame(), EquipSlotOf(m_item));
        ApplyItem();
        FrameNotifyParent(ThisFrame(), GM_DYE_NOTIFY_DROPPED, intptr_t(item), 0);
    }
    void ApplyItem() {
        const FrameId id = ThisFrame();
        const uint32_t slot = EquipSlotOf(m_item);
        // Without an item that fits the doll, the equipment and camera stay as they are and only
        // the backdrop follows the mix.
        if (slot < GM_DOLL_EQUIP_SLOTS) {
            const GmDollEquip equip{m_item, slot, m_mix};
            FrameSendMsg(id, DOLL_MSG_SET_EQUIP_SLOT, &equip, nullptr);
            const uint32_t mode = GmDyeCameraMode(slot);
            const GmDollControls controls{1, 1, mode};
            FrameSendMsg(id, DOLL_MSG_SET_CONTROLS, &controls, nullptr);
            const GmDollCamera camera{mode, 0};
            FrameSendMsg(id, DOLL_MSG_SET_CAMERA, &camera, nullptr);
        }
        const GmDollBackgroundColor color{GmDyeBackdropColor(m_mix), 0};
        FrameSendMsg(id, DOLL_MSG_SET_BACKGROUND_COLOR, &color, nullptr);
    }

    uint32_t m_item = 0;
    uint32_t m_mix = 0;
};

class CGmDye : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const auto *create = reinterpret_cast<const GmDyeCreate *>(*static_cast<const uintptr_t *>(msg));
        const FrameId id = ThisFrame();
        // The item and first dye are stored before the children are made, because their ids are
        // passed on as create parameters. The slot does not notify on creation, so the dialog must
        // record the first dye itself.
        m_item = create ? create->itemId : 0;
        m_dyes[0] = create ? create->firstDye : 0;
        FrameCreate(id, GM_DYE_BUTTON_STYLE, GM_DYE_CHILD_APPLY, UiCtlBtnProc, TextEncodeIdParam(GM_DYE_TEXT_APPLY),
                    u"Apply");
        FrameCreate(id, GM_DYE_BUTTON_STYLE, GM_DYE_CHILD_CANCEL, UiCtlBtnProc, TextEncodeIdParam(GM_DYE_TEXT_CANCEL),
                    u"Cancel");
        static constexpr const char16_t *SLOT_NAMES[GM_DYE_SLOTS] = {u"Dye1", u"Dye2", u"Dye3", u"Dye4"};
        for (uint32_t i = 0; i < GM_DYE_SLOTS; ++i)
            FrameCreate(id, 0, GM_DYE_CHILD_SLOT_FIRST + int32_t(i), GmDyeSlotProc, m_dyes[i], SLOT_NAMES[i]);
        FrameCreate(id, GM_DYE_PREVIEW_STYLE, GM_DYE_CHILD_PREVIEW, GmDyePreviewProc, m_item, u"Preview");
        const FrameId warning = FrameCreate(id, 0, GM_DYE_CHILD_WARNING, CtlTextProc, 0, u"MixWarning");
        const uint32_t color = GM_DYE_WARNING_COLOR;
        FrameSendMsg(warning, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
        FrameSetDefaultSize(id, GM_DYE_SIZE_W, GM_DYE_SIZE_H);
        FrameSetForm(id, GM_DYE_FORM);
        // Comes last because it sends to the preview, the warning text and the Apply button, which
        // must exist by then.
        Remix();
    }

    void OnNotify(const FrameMsgNotify *n) override {
        const FrameId id = ThisFrame();
        // Apply destroys this window on success, so nothing may touch the object after it returns.
        if (n->childCode == GM_DYE_CHILD_APPLY && n->notifyCode == CTLBTN_NOTIFY_CLICK) {
            Apply();
            return;
        }
        if (n->childCode == GM_DYE_CHILD_CANCEL && n->notifyCode == CTLBTN_NOTIFY_CLICK) {
            FrameDestroy(id);
            return;
        }
        if (n->childCode == GM_DYE_CHILD_PREVIEW && n->notifyCode == GM_DYE_NOTIFY_DROPPED) {
            m_item = uint32_t(n->param1);
            // The mix depends only on the dyes, so a new item needs just the warning worked out
            // again.
            Warn();
            return;
        }
        if (n->childCode >= GM_DYE_CHILD_SLOT_FIRST && n->childCode < GM_DYE_CHILD_SLOT_FIRST + int32_t(GM_DYE_SLOTS) &&
            n->notifyCode == GM_DYE_NOTIFY_CHANGED)
            DyeChanged(uint32_t(n->childCode - GM_DYE_CHILD_SLOT_FIRST), uint32_t(n->param1));
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }

    // A stack of n dyes fills at most n slots: the later ones that hold it
    // give it up.
    void DyeChanged(uint32_t slot, uint32_t dye) {
        if (dye == m_dyes[slot])
            return;
        if (dye) {
            // With a stack of 2 already in slots 0 and 1 and now dropped into slot 2, slot 0
            // counts 1 and stays, while slot 1 counts 2 and is cleared. Slots 0 and 2 then use the
            // two dyes.
            const uint32_t quantity = ItemCliGetItemQuantity(dye);
            uint32_t number = 0;
            for (uint32_t i = 0; i < GM_DYE_SLOTS; ++i) {
                if (i == slot || m_dyes[i] != dye)
                    continue;
                if (++number >= quantity) {
                    // Zeroed before the message goes out, so the list is already right while the
                    // slot clears itself.
                    m_dyes[i] = 0;
                    FrameSendMsg(Child(GM_DYE_CHILD_SLOT_FIRST + int32_t(i)), GM_DYE_SLOT_MSG_CLEAR, nullptr, nullptr);
                }
            }
        }
        m_dyes[slot] = dye;
        Remix();
    }

    // Collects the colour words without gaps. Empty slots and dyes without a colour are skipped,
    // so the count can be lower than the number of filled slots. The array must have room for
    // GM_DYE_SLOTS words.
    uint32_t Words(uint32_t *words) const {
        uint32_t count = 0;
        for (const uint32_t dye : m_dyes) {
            uint32_t word = 0;
            if (dye && GmDyeGetColorWord(dye, &word))
                words[count++] = word;
        }
        return count;
    }

    void Remix() {
        uint32_t words[GM_DYE_SLOTS];
        const uint32_t count = Words(words);
        // Stored before Warn runs, since the warning is judged from m_mix.
        m_mix = GmDyeMix(words, count);
        FrameSendMsg(Child(GM_DYE_CHILD_PREVIEW), GM_DYE_PREVIEW_MSG_MIX, Value(m_mix), nullptr);
        Warn();
    }

    void Warn() {
        uint32_t words[GM_DYE_SLOTS];
        const uint32_t count = Words(words);
        const uint32_t warning = GmDyeWarning(m_item, m_mix, words, count);
        CtlTextSetCodedText(Child(GM_DYE_CHILD_WARNING), TextEncodeId(warning));
        // The warning doubles as the gate for Apply: any value but GM_DYE_WARN_NONE disables the
        // button.
        FrameEnable(Child(GM_DYE_CHILD_APPLY), warning == GM_DYE_WARN_NONE);
    }

    void Apply() {
        if (!m_item) {
            LogMsgA(2, "Dye: apply without an item");
            return;
        }
        // The request takes the dyes packed from the front, without the empty slots. One id can
        // appear several times when a stack fills several slots.
        uint32_t dyes[ITEM_DYE_MIX_MAX] = {};
        uint32_t count = 0;
        for (const uint32_t dye : m_dyes)
            if (dye)
                dyes[count++] = dye;
        if (!ItemCliItemDye(m_item, count, dyes))
            LogMsgA(2, "Dye: the item client refused the dye request");
        char16_t path[3];
        UiPlaySound(UiArtPath(GM_DYE_SOUND_APPLY, path), 0);
        FrameDestroy(ThisFrame());
    }

    uint32_t m_mix = 0;
    uint32_t m_dyes[GM_DYE_SLOTS] = {};
    uint32_t m_item = 0;
};

}  // namespace

bool GmDyeCanDyeItem(uint32_t itemId) {
    if (!itemId || !ItemCliValidate(itemId))
        return false;
    const ItemCliData *data = ItemCliGetItemData(itemId);
    // Dyes themselves cannot be dyed, nor can items that carry the no-dye flag.
    if ((data->flags & GM_DYE_ITEM_FLAG_NO_DYE) || data->type == GM_DYE_ITEM_TYPE_DYE)
        return false;
    const uint32_t inventory = ItemCliItemGetInventoryId(itemId);
    const uint32_t agent = inventory ? GmItemGetInventoryAgent(inventory) : 0;
    // The item must lie in the inventory of the agent being controlled. Testing agent first keeps
    // an unowned item from matching when no agent is controlled and both ids are 0.
    return agent && agent == CharCliAgentGetControlled();
}

bool GmDyeGetColorWord(uint32_t dyeItem, uint32_t *word) {
    *word = 0;
    if (!dyeItem || !ItemCliValidate(dyeItem))
        return false;
    uint32_t packed = 0;
    const uint32_t got = ItemCliItemGetDyeColor(dyeItem, &packed);
    // Both conditions are needed: an empty word with any other result counts as a real colour, so
    // the function can succeed with a word of 0.
    if (got == ITEM_COLORS && packed == 0)
        return false;
    *word = packed;
    return true;
}

// Each colour is pushed in from the right, so the last one read ends up lowest. Words 0x21 and 0x3
// give 0x1, then 0x12, then 0x123. Past four colours the oldest drop out: 1, 2, 3, 4, 5 leaves
// 0x2345.
uint32_t GmDyeMix(const uint32_t *dyeWords, uint32_t count) {
    uint32_t mix = 0;
    for (uint32_t i = 0; i < count; ++i)
        ForEachColor(dyeWords[i], [&](uint32_t c) { mix = (mix << 4) | c; });
    return mix & 0xFFFF;
}

// Counts each colour in its own two bits, so the order of the nibbles does not matter. 0x12 and
// 0x21 both give 0x14, one of colour 1 and one of colour 2, while 0x112 gives 0x18.
uint32_t GmDyeColorSet(uint32_t word) {
    uint32_t set = 0;
    ForEachColor(word, [&](uint32_t c) { set += 1u << (2 * c); });
    return set;
}

// The first problem found wins, so the order of the checks decides which warning the player sees.
// A missing item or mix comes first because the later checks need both.
uint32_t GmDyeWarning(uint32_t itemId, uint32_t mix, const uint32_t *dyeWords, uint32_t count) {
    if (!itemId)
        return GM_DYE_WARN_NO_ITEM;
    if (!mix)
        return GM_DYE_WARN_NO_DYE;
    bool single = false, multi = false;
    // A word below 16 holds a single colour and anything larger holds several: 0x5 is single, 0x21
    // is not. The two kinds may not be used together.
    for (uint32_t i = 0; i < count; ++i)
        (dyeWords[i] < 16 ? single : multi) = true;
    if (single && multi)
        return GM_DYE_WARN_MIXED_KINDS;
    if (mix >= 16) {
        bool differ = false;
        // Compares neighbouring nibbles and ignores pairs with a 0 in them. 0x0033 has no
        // differing pair and gets the warning, 0x0034 passes. A mix below 16 skips this test, so
        // one colour alone is allowed.
        for (uint32_t i = 0; i + 1 < 4; ++i) {
            const uint32_t a = (mix >> (4 * i)) & 0xF, b = (mix >> (4 * (i + 1))) & 0xF;
            if (a && b && a != b)
                differ = true;
        }
        if (!differ)
            return GM_DYE_WARN_ONE_COLOR;
    }
    const ItemCliData *data = ItemCliValidate(itemId) ? ItemCliGetItemData(itemId) : nullptr;
    // Applies only to an item that is already dyed, and the same colours in another order still
    // count as the same.
    if (data && (data->flags & ITEM_FLAG_DYED) && GmDyeColorSet(data->dyeColor) == GmDyeColorSet(mix))
        return GM_DYE_WARN_SAME_COLORS;
    return GM_DYE_WARN_NONE;
}

// Slots outside the table, including those of items that are not worn, give GM_DOLL_CAMERA_NONE.
uint32_t GmDyeCameraMode(uint32_t equipSlot) {
    return equipSlot < GM_DOLL_EQUIP_SLOTS ? CAMERA_BY_SLOT[equipSlot] : GM_DOLL_CAMERA_NONE;
}

uint32_t GmDyeBackdropColor(uint32_t mix) {
    if (!mix)
        return GM_DYE_NO_COLOR;
    uint8_t rgb[4 * 3];
    uint32_t n = 0;
    ForEachColor(mix & 0xFFFF, [&](uint32_t c) {
        // The buffer has room for four colours, and n advances only for known ones, so the average
        // never includes unset entries.
        if (n >= 4 || c >= ITEM_COLORS)
            return;
        ConstItemColorRecordToRgb(ConstItemGetColorRecord(c, 0), &rgb[3 * n]);
        ++n;
    });
    // A mix made up only of unknown colours leaves nothing to average, so it gets the same answer
    // as an empty mix.
    if (!n)
        return GM_DYE_NO_COLOR;
    uint8_t avg[3];
    ColorAverageRgb(n, rgb, avg);
    // Packs the average as opaque alpha, red, green, blue: 0x10, 0x20, 0x30 become 0xFF102030.
    return 0xFF000000u | (uint32_t(avg[0]) << 16) | (uint32_t(avg[1]) << 8) | avg[2];
}

int32_t GmDyeProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceProc<CGmDye>(hdr, msg, out);
}

int32_t GmDyeSlotProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The slot and the preview handle drags, drops and item removal in their own Message method,
    // so they use the variant for classes with own messages. The dialog needs only creation and
    // notifications.
    return UiCtlInstanceOwnMsgProc<CGmDyeSlot, 1>(hdr, msg, out);
}

int32_t GmDyePreviewProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceOwnMsgProc<CGmDyePreview, 1>(hdr, msg, out);
}
