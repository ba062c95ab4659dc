/*
 * Builds, sizes and refreshes the tooltips for items, PvP items, unlocks, item pairs, stacks and
 * elements. The exported procs all forward to TipProc with a kind and variant, which Create stores
 * in a heap record hanging on the frame; later messages work from that record. Create makes the
 * text children before filling them, and item messages run the same fill code again. Measure and
 * Layout stack the children with matching gaps, so a change to one needs the same change in the
 * other.
 */
#include "ui/game/items/gmtipitem.h"

#include <algorithm>
#include <string>

#include "account/cli/acctcliunlock.h"
#include "agentview/avapi.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "const/constitem.h"
#include "const/constitempvp.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itcliname.h"
#include "ui/controls/uictltip.h"
#include "ui/game/items/gmitem.h"
#include "ui/uitip.h"

namespace {

constexpr uint32_t TEXT_STYLES = 0x300;
constexpr int32_t NAME_TEXT_STYLE = 7;
// Placing a child also uses up its height from the margins, so the next child placed lands beneath
// it.
constexpr uint32_t PLACE_FLAGS = FrameMarginsParams::TOP | FrameMarginsParams::LEFT | FrameMarginsParams::CONSUME_V;
constexpr const char16_t EMPTY_TEXT[] = u"";

// Fixed when the tip is created. The kind decides how the creation words are read, which children
// exist and how the tip is measured.
enum TipKind : uint32_t {
    KIND_ITEM,  // variant 0 client item, 1 PvP item, 2 unlock
    KIND_EX,
    KIND_PAIR,
    KIND_STACK,
    KIND_ELEMENT,
};
// Has meaning for KIND_ITEM alone; the other kinds pass 0.
enum Variant : uint32_t { VARIANT_ITEM, VARIANT_PVP, VARIANT_UNLOCK };

// Allocated in Create, owned by the frame through its parameter slot and deleted on
// FRAME_MSG_DESTROY.
struct TipRecord {
    FrameId frameId;
    TipKind kind;
    // For the PvP and unlock variants this is an index into their own tables and not a client item
    // id.
    uint32_t itemId;  // the element index for element tips
    uint32_t value;   // override, second item or stack size
    uint32_t textFlags;
    uint32_t variant;
};

// Null when the frame has no slot or the slot is empty, as before creation and after destruction,
// so callers must test the result.
TipRecord *Record(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<TipRecord *>(*hdr->param) : nullptr;
}

// Does nothing if the tip lacks the child. Null or empty text is replaced with text 1, the same
// one CreateChild starts with.
void SetText(FrameId tip, int32_t child, const char16_t *coded) {
    if (const FrameId id = FrameGetChild(tip, child))
        CtlTextMlSetCodedText(id, coded && *coded ? coded : TextEncodeId(1));
}

// Items named by a tip may have gone (the server removes them) or lack
// their full detail: their texts are then left as they are.
bool ItemReadable(uint32_t itemId) {
    // The detail test runs only for an id that passed validation.
    if (ItemCliValidate(itemId) && ItemCliItemIsDetailHigh(itemId))
        return true;
    LogMsgA(2, "Item tip: item %u has no texts", itemId);
    return false;
}

// The level of the agent whose inventory holds the item, for tips of the
// item image control.
uint32_t OwnerLevel(const FrameMsgHdr *hdr, uint32_t itemId) {
    // 0 stands for no level and comes back at every step that fails: style bit not set, item gone,
    // no inventory, no agent, or an agent without data.
    if (!(hdr->styles & GM_TIP_ITEM_STYLE_OWNER_LEVEL))
        return 0;
    const uint32_t inventory = ItemCliValidate(itemId) ? ItemCliItemGetInventoryId(itemId) : 0;
    if (!inventory)
        return 0;
    const uint32_t agent = GmItemGetInventoryAgent(inventory);
    return agent && AvCharHasData(agent) ? AvCharGetLevel(agent) : 0;
}

// Gets both texts in one call and writes them to the given children, so a pair can use it for
// either half. For an unreadable item it returns before touching them, leaving the last good texts
// in place.
void SetItemTexts(FrameId tip, int32_t nameChild, int32_t descChild, uint32_t itemId, uint32_t flags,
                  uint32_t extra, uint32_t level) {
    ASSERTMSG(itemId, "itemId");
    if (!ItemReadable(itemId))
        return;
    std::u16string name, desc;
    ItemCliItemGetNameAndDesc(itemId, flags, extra, level, &name, &desc);
    SetText(tip, nameChild, name.c_str());
    SetText(tip, descChild, desc.c_str());
}

// The line depends on the item's current quantity, so it is built again on each change of the item
// and not just at creation.
void FillStackLine(const TipRecord *r) {
    if (!ItemReadable(r->itemId))
        return;
    const std::u16string name = ItemCliItemGetName(r->itemId, r->textFlags, 0);
    SetText(r->frameId, GM_TIP_ITEM_CHILD_DESC2,
            GmTipItemStackText(name.c_str(), ItemCliGetItemQuantity(r->itemId), r->value));
}

// Fills the main name and description, plus the stack line. The second half of a pair is left to
// Create and OnItem, which refresh it separately.
void FillFirst(const FrameMsgHdr *hdr, const TipRecord *r) {
    const FrameId tip = r->frameId;
    switch (r->kind) {
    case KIND_ITEM:
        ASSERTMSG(r->itemId || r->variant != VARIANT_ITEM, "itemId");
        if (r->variant == VARIANT_ITEM) {
            SetItemTexts(tip, GM_TIP_ITEM_CHILD_NAME, GM_TIP_ITEM_CHILD_DESC, r->itemId, r->textFlags, 0,
                         OwnerLevel(hdr, r->itemId));
        } else if (r->variant == VARIANT_PVP) {
            std::u16string name, desc;
            // A failed lookup is logged and the texts are still set, with SetText's fallback
            // covering an empty one.
            if (!ItemCliPvpItemGetName(r->itemId, r->textFlags, &name, &desc))
                LogMsgA(2, "Item tip: PvP item %u out of range", r->itemId);
            SetText(tip, GM_TIP_ITEM_CHILD_NAME, name.c_str());
            SetText(tip, GM_TIP_ITEM_CHILD_DESC, desc.c_str());
        } else {
            const char16_t *name = nullptr, *desc = nullptr;
            // An index past the table is not looked up at all. Both pointers then stay null and
            // SetText shows its fallback.
            if (r->itemId >= ITEM_PVP_UNLOCK_COUNT)
                LogMsgA(2, "Item tip: unlock %u out of range", r->itemId);
            else if (!AccountCliUnlockGetInfo(r->itemId, r->textFlags, &name, &desc))
                LogMsgA(2, "Item tip: unlock %u has no texts", r->itemId);
            SetText(tip, GM_TIP_ITEM_CHILD_NAME, name);
            SetText(tip, GM_TIP_ITEM_CHILD_DESC, desc);
        }
        break;
    case KIND_EX:
        SetItemTexts(tip, GM_TIP_ITEM_CHILD_NAME, GM_TIP_ITEM_CHILD_DESC, r->itemId, r->textFlags, r->value, 0);
        break;
    case KIND_PAIR:
        SetItemTexts(tip, GM_TIP_ITEM_CHILD_NAME, GM_TIP_ITEM_CHILD_DESC, r->itemId, r->textFlags, 0, 0);
        break;
    case KIND_STACK:
        SetItemTexts(tip, GM_TIP_ITEM_CHILD_NAME, GM_TIP_ITEM_CHILD_DESC, r->itemId, r->textFlags, 0, 0);
        FillStackLine(r);
        break;
    case KIND_ELEMENT: {
        // The index may come from an item's data: one past the table
        // shows no texts.
        if (r->itemId >= ITEM_ELEMENTS) {
            LogMsgA(2, "Item tip: element %u out of range", r->itemId);
            break;
        }
        const ConstItemElement &element = ConstItemGetElement(r->itemId);
        SetText(tip, GM_TIP_ITEM_CHILD_NAME, TextEncodeId(element.nameId));
        SetText(tip, GM_TIP_ITEM_CHILD_DESC,
                TextEncodeId((element.kind & 1) ? GM_TIP_ITEM_TEXT_ELEMENT_ALT : GM_TIP_ITEM_TEXT_ELEMENT));
        break;
    }
    }
}

// The flag affects just the text style; names and descriptions are otherwise created alike.
void CreateChild(FrameId tip, int32_t code, bool name) {
    const FrameId child = FrameCreate(tip, TEXT_STYLES, code, CtlTextMlProc, 0, nullptr);
    if (!FrameIsValid(child))
        return;
    FrameSetMouseFlags(child, 0, ~0u);
    // Stays visible if the item turns out to be unreadable, because the fill code then writes
    // nothing.
    CtlTextMlSetCodedText(child, TextEncodeId(1));
    if (name)
        FrameSetTextStyle(child, NAME_TEXT_STYLE);
}

// Reads the creation data as an array of 32-bit words. The id comes first; plain items follow with
// the flags, while extended, pair and stack tips have a value and then the flags. Creators must
// keep that order, since nothing checks it.
void Create(const FrameMsgHdr *hdr, const void *msg, TipKind kind, uint32_t variant) {
    ASSERTMSG(hdr->param && !*hdr->param, "!obj");
    const uintptr_t param = *static_cast<const uintptr_t *>(msg);
    ASSERTMSG(param, "msg.createParam");
    const auto *words = reinterpret_cast<const uint32_t *>(param);
    auto *r = new TipRecord{hdr->frameId, kind, words[0], 0, 0, variant};
    switch (kind) {
    case KIND_ITEM:
        r->textFlags = words[1];
        break;
    case KIND_EX:
    case KIND_PAIR:
    case KIND_STACK:
        r->value = words[1];
        r->textFlags = words[2];
        break;
    case KIND_ELEMENT:
        break;
    }
    *hdr->param = reinterpret_cast<uintptr_t>(r);
    // The size later divides the quantity in GmTipItemStackText, so 0 must be caught here.
    if (kind == KIND_STACK)
        ASSERTMSG(r->value, "m_stackSize");
    const FrameId tip = hdr->frameId;
    // The children must exist before FillFirst, because SetText silently skips missing ones.
    CreateChild(tip, GM_TIP_ITEM_CHILD_NAME, true);
    CreateChild(tip, GM_TIP_ITEM_CHILD_DESC, false);
    if (kind == KIND_PAIR)
        CreateChild(tip, GM_TIP_ITEM_CHILD_NAME2, true);
    // A stack tip uses the second description for its stack line and has no second name.
    if (kind == KIND_PAIR || kind == KIND_STACK)
        CreateChild(tip, GM_TIP_ITEM_CHILD_DESC2, false);
    FillFirst(hdr, r);
    if (kind == KIND_PAIR)
        SetItemTexts(tip, GM_TIP_ITEM_CHILD_NAME2, GM_TIP_ITEM_CHILD_DESC2, r->value, r->textFlags, 0, 0);
    // An element index names no item, so element tips have nothing to listen for.
    if (kind != KIND_ELEMENT) {
        FrameRegisterMsg(tip, UI_MSG_ITEM_CHANGED);
        FrameRegisterMsg(tip, UI_MSG_ITEM_BAG_ITEM_REMOVED);
    }
    // A client item's tip is closed when the game view hears the item
    // changed or went.
    if (r->itemId && kind != KIND_ELEMENT && (kind != KIND_ITEM || variant == VARIANT_ITEM))
        UiTipRegister(r->itemId, tip);
}

// An item changed ({item}) or left a bag ({inventory, item, ...}): tips of
// that item build their texts again. PvP items and unlocks are no client
// items.
void OnItem(const FrameMsgHdr *hdr, const TipRecord *r, uint32_t itemId) {
    // A PvP index can equal a client item's id: without this test, a change to client item 12
    // would rebuild the tip of PvP item 12.
    if (!itemId || (r->kind == KIND_ITEM && r->variant != VARIANT_ITEM))
        return;
    if (r->itemId == itemId)
        FillFirst(hdr, r);
    // Not an else, so a pair naming the same item twice refreshes both halves.
    if (r->kind == KIND_PAIR && r->value == itemId)
        SetItemTexts(r->frameId, GM_TIP_ITEM_CHILD_NAME2, GM_TIP_ITEM_CHILD_DESC2, r->value, r->textFlags, 0, 0);
}

// A missing child takes no space. Negative room is raised to 0 before the child is asked.
FrameSize Preferred(FrameId tip, int32_t child, float w, float h) {
    const FrameId id = FrameGetChild(tip, child);
    return id ? FrameGetPreferredSize(id, std::max(w, 0.0f), std::max(h, 0.0f)) : FrameSize{0, 0};
}

// Two children stacked, the second under the first with a gap when it has
// any height.
FrameSize MeasurePair(FrameId tip, int32_t first, int32_t second, float wm, float hm) {
    // With 100 high to fill, a first child of 20 and a second of 30 give 50 plus the gap. With 40
    // the total is cut to 40, and a second child of height 0 leaves it at 20 without a gap.
    const FrameSize a = Preferred(tip, first, wm, hm);
    float width = std::min(a.w, wm);
    float height = std::min(a.h, hm);
    const FrameSize b = Preferred(tip, second, wm, hm - height);
    if (b.h != 0)
        height = std::min(height + GM_TIP_ITEM_GAP, hm);
    width = std::min(std::max(width, b.w), wm);
    height = std::min(height + b.h, hm);
    return {width, height};
}

int32_t Measure(const FrameMsgHdr *hdr, const TipRecord *r, const void *msg, void *out) {
    // Default handling runs first so that the size written at the end replaces whatever it stored;
    // its result is still the one returned.
    const int32_t result = FrameDefProc(hdr, msg, out);
    const auto *m = static_cast<const FrameMsgMeasure *>(msg);
    const FrameId tip = hdr->frameId;
    const float wu = std::min(m->maxWidth, float(GM_TIP_ITEM_WIDTH_MAX));
    const float h = m->maxHeight;
    const float font = FrameGetFontHeight(tip);
    FrameSize size{};
    if (r->kind == KIND_PAIR) {
        const FrameSize s1 = MeasurePair(tip, GM_TIP_ITEM_CHILD_NAME, GM_TIP_ITEM_CHILD_DESC, wu, h);
        const FrameSize s2 =
            MeasurePair(tip, GM_TIP_ITEM_CHILD_NAME2, GM_TIP_ITEM_CHILD_DESC2, wu, std::max(h - s1.h, 0.0f));
        // Half a line separates the two items. Heights of 50 and 40 with a font height of 12 give
        // 96.
        size = {std::max(s1.w, s2.w), s1.h + s2.h + font / 2};
    } else if (r->kind == KIND_STACK) {
        const FrameSize s = MeasurePair(tip, GM_TIP_ITEM_CHILD_NAME, GM_TIP_ITEM_CHILD_DESC, wu, h);
        // A whole empty line sets the stack text apart: 50 for the item, 12 for the line and 14
        // for the text make 76, if the limit allows it.
        float height = std::min(s.h + font, h);
        const FrameSize p = Preferred(tip, GM_TIP_ITEM_CHILD_DESC2, wu, h - height);
        size = {std::min(std::max(s.w, p.w), wu), std::min(height + p.h, h)};
    } else {
        size = MeasurePair(tip, GM_TIP_ITEM_CHILD_NAME, GM_TIP_ITEM_CHILD_DESC, wu, h);
    }
    m->size[0] = size.w;
    m->size[1] = size.h;
    return result;
}

// A missing child uses up no margin, so those after it move up.
void Place(FrameId tip, int32_t child, FrameRect *margins) {
    const FrameId id = FrameGetChild(tip, child);
    if (!id)
        return;
    FrameMarginsParams params{};
    FrameMarginsPlace(id, PLACE_FLAGS, margins, &params);
}

// Places children from the top in the order Measure added them, with the same separators: the gap
// within an item, half a line between a pair, a full line before the stack text.
void Layout(const FrameMsgHdr *hdr, const TipRecord *r, const FrameMsgSize *size) {
    const FrameId tip = hdr->frameId;
    FrameRect margins{0, 0, size->width, size->height};
    const float font = FrameGetFontHeight(tip);
    Place(tip, GM_TIP_ITEM_CHILD_NAME, &margins);
    FrameMarginsShrink(GM_TIP_ITEM_GAP, FrameMarginsParams::TOP, &margins);
    Place(tip, GM_TIP_ITEM_CHILD_DESC, &margins);
    if (r->kind == KIND_PAIR) {
        FrameMarginsShrink(font / 2, FrameMarginsParams::TOP, &margins);
        Place(tip, GM_TIP_ITEM_CHILD_NAME2, &margins);
        FrameMarginsShrink(GM_TIP_ITEM_GAP, FrameMarginsParams::TOP, &margins);
        Place(tip, GM_TIP_ITEM_CHILD_DESC2, &margins);
    } else if (r->kind == KIND_STACK) {
        FrameMarginsShrink(font, FrameMarginsParams::TOP, &margins);
        Place(tip, GM_TIP_ITEM_CHILD_DESC2, &margins);
    }
}

// Kind and variant are used for creation only; afterwards the record is the source. Cases that
// break go on to FrameDefProc, while measuring returns directly because Measure has already called
// it.
int32_t TipProc(const FrameMsgHdr *hdr, const void *msg, void *out, TipKind kind, uint32_t variant) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = UiCtlTipProc;
        return 0;
    case FRAME_MSG_CREATE:
        Create(hdr, msg, kind, variant);
        break;
    case FRAME_MSG_DESTROY:
        // Runs for every kind of tip, including those Create did not register. The slot is cleared
        // after the delete so that a later message finds no record.
        UiTipUnregister(hdr->frameId);
        if (TipRecord *r = Record(hdr)) {
            delete r;
            *hdr->param = 0;
        }
        break;
    case FRAME_MSG_SIZE:
        if (const TipRecord *r = Record(hdr))
            Layout(hdr, r, static_cast<const FrameMsgSize *>(msg));
        break;
    case FRAME_MSG_MEASURE:
        if (const TipRecord *r = Record(hdr))
            return Measure(hdr, r, msg, out);
        break;
    case UI_MSG_ITEM_CHANGED:
        // The changed message has the item in its first word; the removal message below has the
        // inventory there and the item second.
        if (const TipRecord *r = Record(hdr); r && msg)
            OnItem(hdr, r, *static_cast<const uint32_t *>(msg));
        break;
    case UI_MSG_ITEM_BAG_ITEM_REMOVED:
        if (const TipRecord *r = Record(hdr); r && msg)
            OnItem(hdr, r, static_cast<const uint32_t *>(msg)[1]);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

}  // namespace

const char16_t *GmTipItemStackText(const char16_t *codedName, uint32_t quantity, uint32_t stackSize) {
    ASSERTMSG(stackSize, "m_stackSize");
    const char16_t *name = codedName ? codedName : EMPTY_TEXT;
    // Whole stacks only, the remainder is dropped: 250 items at 100 a stack say 2 stacks of 100.
    // With 40 items the result is 0, and the other text, which mentions just the stack size, is
    // used.
    const uint32_t stacks = quantity / stackSize;
    if (stacks)
        return TextEncode(GM_TIP_ITEM_TEXT_STACKS, TEXT_PARAM_CODED1, name, TEXT_PARAM_NUM1, stacks,
                          TEXT_PARAM_NUM1 + 1, stackSize, TEXT_PARAM_NONE);
    return TextEncode(GM_TIP_ITEM_TEXT_STACK, TEXT_PARAM_CODED1, name, TEXT_PARAM_NUM1, stackSize, TEXT_PARAM_NONE);
}

// Client item tips, the one variant whose texts can use the owner's level and that item messages
// rebuild.
int32_t GmTipItemProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return TipProc(hdr, msg, out, KIND_ITEM, VARIANT_ITEM);
}

int32_t GmTipPvpItemProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return TipProc(hdr, msg, out, KIND_ITEM, VARIANT_PVP);
}

int32_t GmTipUnlockItemProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return TipProc(hdr, msg, out, KIND_ITEM, VARIANT_UNLOCK);
}

// The creation value is passed on as the extra argument when the item's name and description are
// built.
int32_t GmTipItemExProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return TipProc(hdr, msg, out, KIND_EX, 0);
}

int32_t GmTipItemPairProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return TipProc(hdr, msg, out, KIND_PAIR, 0);
}

int32_t GmTipItemStackProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return TipProc(hdr, msg, out, KIND_STACK, 0);
}

// The first creation word is the element index; no further words are read.
int32_t GmTipElementProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return TipProc(hdr, msg, out, KIND_ELEMENT, 0);
}
