/*
 * Runs the crafting tab of a vendor window: a list of offered items, a detail row with a quantity
 * picker, and the button that sends the craft command. Each row looks up its item's formula, asks
 * VnCraftLimit how many the player can afford, and pushes the costs down to the gold, formula and
 * skill point displays. The detail row reports whether its item is craftable, and the page
 * combines that with its pending-transaction flag to enable the button. Material totals come from
 * one element cache shared by the pages; the page must take it before it creates rows, and bag
 * messages update it before the affected rows recompute. Craft then gathers concrete stacks from
 * the same cache and passes their ids to the vendor command.
 */
#include "ui/game/vendors/vncraft.h"

#include <algorithm>
#include <string>

#include "base/rtl/rtllog.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charclistat.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/items/gmgold.h"
#include "ui/game/vendors/vnelement.h"
#include "ui/game/vendors/vnitem.h"
#include "ui/game/vendors/vnpicker.h"
#include "ui/game/vendors/vnwindow.h"
#include "ui/uidefs.h"
#include "ui/uiservices.h"
#include "ui/uitip.h"

namespace {

constexpr uint32_t BUTTON_STYLE = 0x20000;
constexpr uint32_t BUTTON_STYLE_OFF = 0x20002;
constexpr uint32_t HELP_STYLE = 0x40000;
constexpr uint32_t TXT_GOLD_STYLE = 0x10000;
constexpr uint32_t GOLD_INV_STYLE = 0xC000;
constexpr uint32_t LIST_STYLE = 0x20000;
constexpr uint32_t LIST_PAGE_STYLE = 0x18000;
constexpr uint32_t DETAIL_STYLE = 0x1001;
constexpr uint32_t ROW_GOLD_STYLE = 0x20300;
constexpr uint32_t ROW_FORMULA_STYLE = 0x3300;
constexpr uint32_t ROW_SKILL_STYLE = 0x301;
constexpr uint32_t ROW_QUANTITY_STYLE = 0x301;
constexpr uint32_t SLOT_STYLE = 0x301;
constexpr uint32_t SLOT_TEXT_STYLE = 0x20300;
constexpr uint32_t SLOT_IMAGE_STYLE = 0x300;
constexpr uint32_t SKILL_TEXT_STYLE = 0x300;
constexpr uint32_t TIP_ANCHOR_FRAME = 10, TIP_ANCHOR_TIP = 3;
// The valid image indexes are therefore 0 to 40, which is the range VnCraftElementImage checks
// against.
constexpr uint32_t ELEMENT_IMAGES = 41;

constexpr const char16_t *FORM_PAGE = u"VnCraft";
constexpr const char16_t *FORM_ROW = u"VnCraft-Item";
constexpr const char16_t *FORM_ROW_DETAIL = u"VnCraft-Item-Detail";

// The stat is signed, so a value of zero or below is reported as 0; a plain cast would turn -1
// into a huge balance and make everything look affordable.
uint32_t SkillPoints() {
    const int32_t points = CharCliStatGet(VN_CRAFT_STAT_SKILL_POINTS);
    return points > 0 ? uint32_t(points) : 0;
}

// Fills all ITEM_ELEMENTS entries in every case. Without a cache they are zeros, so a formula that
// needs materials then gets a limit of 0 instead of reading leftover stack memory.
void ElementTotals(uint32_t totals[ITEM_ELEMENTS]) {
    for (uint32_t e = 0; e < ITEM_ELEMENTS; ++e)
        totals[e] = VnElementCacheExists() ? VnElementCacheGetTotal(e) : 0;
}

// The cost and need tooltip of a slot: the cost, wrapped in the text that
// names a shortfall or in the one that says it is covered.
std::u16string CostTip(uint32_t needed, const char16_t *what, uint32_t held) {
    // The encoded cost is itself coded text and is nested as a parameter of the text built next.
    // The 0u at the end closes the variable parameter list and has to stay last.
    const std::u16string cost = TextEncode(VN_CRAFT_TEXT_COST, TEXT_PARAM_NUM1, needed, TEXT_PARAM_CODED1, what, 0u);
    // Holding exactly the needed amount counts as covered. With 50 needed and 30 held the tip
    // names a shortfall of 20; with 50 held it takes the other text, and the subtraction is never
    // reached with held above needed, where it would wrap.
    if (held < needed)
        return TextEncode(VN_CRAFT_TEXT_SHORT, TEXT_PARAM_CODED1, cost.c_str(), TEXT_PARAM_NUM1, needed - held, 0u);
    return TextEncode(VN_CRAFT_TEXT_HAVE, TEXT_PARAM_CODED1, cost.c_str(), 0u);
}

void SetTip(FrameId frame, const std::u16string &tip) {
    // The size is in bytes and includes the terminator: a tip of 3 characters passes (3 + 1) * 2 =
    // 8.
    FrameSetTooltip(frame, 0, UiTipProc, tip.c_str(), uint32_t((tip.size() + 1) * sizeof(char16_t)));
    FrameSetTooltipPlacement(frame, TIP_ANCHOR_FRAME, TIP_ANCHOR_TIP, {0, 0});
}

void SetNumber(FrameId text, uint32_t n, uint32_t color) {
    CtlTextSetCodedText(text, TextEncode(VN_CRAFT_TEXT_NUMBER, TEXT_PARAM_NUM1, n, 0u));
    FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
}

// A formula the page can use: known, with at most four materials that all
// cost something. Server data names the formula and its multiplier.
const ConstItemFormula *UsableFormula(uint32_t itemId, uint32_t formula, uint32_t multiplier) {
    // The range test has to precede ConstItemGetFormula, which is given the number as an index.
    // ITEM_FORMULAS itself is out of range and doubles as the "no formula" value elsewhere in
    // these rows.
    if (formula >= ITEM_FORMULAS) {
        LOG_THROTTLED_A(2, "Crafter: item %u has no formula", itemId);
        return nullptr;
    }
    // The multiplier scales every material amount, so a zero would make the materials cost nothing
    // and leave VnCraftLimit with a zero divisor.
    if (!multiplier) {
        LOG_THROTTLED_A(2, "Crafter: item %u makes no formula units", itemId);
        return nullptr;
    }
    const ConstItemFormula &f = ConstItemGetFormula(formula);
    // The displays have exactly ITEM_FORMULA_ELEMENTS_MAX slots, so a longer formula is refused
    // outright rather than shown with some of its costs left out.
    if (f.elementCount > ITEM_FORMULA_ELEMENTS_MAX)
        return nullptr;
    // One bad material rejects the whole formula. An element at or past ITEM_ELEMENTS would also
    // index beyond the totals array that Limit passes along.
    for (uint32_t i = 0; i < f.elementCount; ++i) {
        if (!f.elements[i].countPerUnit || f.elements[i].element >= ITEM_ELEMENTS)
            return nullptr;
    }
    return &f;
}

// ------------------------------------------------------------ element slot

UiSharedImageList s_elementImages;

// One material cost: an icon, an optional count to its left and an optional tooltip. The two slot
// styles decide which parts exist, so the other methods have to cope with a missing text child.
class CVnCraftElement : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        // All slots share this one image list. Each take here is paired with the give in
        // OnDestroy, so a slot must not skip either of them.
        UiSharedImageListTake(&s_elementImages, {16, 16}, {128, 128}, VN_CRAFT_ART_ELEMENTS, ELEMENT_IMAGES);
        // The slot, not its parts, takes the mouse, and only when it has a tip.
        if (FrameTestStyles(id, VN_CRAFT_STYLE_SLOT_TEXT))
            FrameSetMouseFlags(FrameCreate(id, SLOT_TEXT_STYLE, VN_CRAFT_SLOT_CHILD_TEXT, CtlTextProc, 0, u"Count"), 0,
                               ~0u);
        FrameSetMouseFlags(FrameCreate(id, SLOT_IMAGE_STYLE, VN_CRAFT_SLOT_CHILD_IMAGE, CtlImageListProc, 0, u"Image"),
                           0, ~0u);
        FrameSetMouseFlags(id, FrameTestStyles(id, VN_CRAFT_STYLE_SLOT_TIP) ? FRAME_MOUSE_DEFAULT : 0, ~0u);
    }
    void OnDestroy() override { UiSharedImageListGive(&s_elementImages); }
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        // The icon is square and shrinks with a slot that is lower than the standard icon size, so
        // it is not drawn past the bottom edge.
        const float icon = std::min(size->height, VN_CRAFT_SLOT_ICON);
        FrameSetRect(FrameGetChild(id, VN_CRAFT_SLOT_CHILD_IMAGE), {size->width - icon, 0}, {icon, icon});
        // The text gets what is left of the icon, less a gap of 2. The floor of 0 keeps a very
        // narrow slot from producing a negative width.
        if (const FrameId text = FrameGetChild(id, VN_CRAFT_SLOT_CHILD_TEXT))
            FrameSetRect(text, {0, 0}, {std::max(0.0f, size->width - icon - 2), size->height});
    }
    // CVnCraftFormula places its slots by this size, so it has to agree with OnLayout: icon width,
    // plus the text width only when the slot was created with the text style.
    void OnMeasure(const FrameMsgMeasure *m) override {
        const bool text = FrameTestStyles(ThisFrame(), VN_CRAFT_STYLE_SLOT_TEXT) != 0;
        m->size[0] = VN_CRAFT_SLOT_ICON + (text ? VN_CRAFT_SLOT_TEXT_W : 0);
        m->size[1] = VN_CRAFT_SLOT_ICON;
    }

    // Accepts only VN_CRAFT_MSG_SET with a payload; returning false leaves any other message
    // unhandled by this class.
    bool Message(uint32_t msgId, const void *msg, void *, int32_t *result) {
        if (msgId != VN_CRAFT_MSG_SET || !msg)
            return false;
        Set(*static_cast<const VnCraftElementSet *>(msg));
        *result = 1;
        return true;
    }

private:
    void Set(const VnCraftElementSet &s) {
        const FrameId id = ThisFrame();
        const FrameId image = FrameGetChild(id, VN_CRAFT_SLOT_CHILD_IMAGE);
        const uint32_t index = VnCraftElementImage(s.element);
        // An element without a picture hides the icon, since the slot may still show the image of
        // the material it was last set to.
        FrameShow(image, index != CTLIMAGELIST_NONE);
        if (index != CTLIMAGELIST_NONE)
            CtlImageListSetImage(image, s_elementImages.list, index);
        if (const FrameId text = FrameGetChild(id, VN_CRAFT_SLOT_CHILD_TEXT))
            SetNumber(text, s.needed, s.held < s.needed ? VN_CRAFT_COLOR_SHORT : VN_CRAFT_COLOR_TEXT);
        if (!FrameTestStyles(id, VN_CRAFT_STYLE_SLOT_TIP))
            return;
        const char16_t *name = ItemCliGetElementName(s.element);
        // The name is copied into an owned string, with a generic text in place of a null name, so
        // that CostTip always gets a valid pointer.
        const std::u16string what = name ? name : TextEncodeId(VN_CRAFT_TEXT_NO_NAME);
        SetTip(id, CostTip(s.needed, what.c_str(), s.held));
    }
};

// ---------------------------------------------------- element cost display

class CVnCraftFormula : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        // The slots inherit the text and tip styles of this control, so whoever creates the
        // control picks between bare icons, counts and tooltips by its own style bits alone.
        const uint32_t slotStyle = SLOT_STYLE | FrameTestStyles(id, VN_CRAFT_STYLE_SLOT_TEXT | VN_CRAFT_STYLE_SLOT_TIP);
        // All slots are made once and start hidden, with the material index as child code. Later
        // messages only show, hide and refill them, so changing the formula never creates or
        // destroys frames.
        for (int32_t i = 0; i < int32_t(ITEM_FORMULA_ELEMENTS_MAX); ++i)
            FrameShow(FrameCreate(id, slotStyle, i, VnCraftElementProc, 0, nullptr), 0);
    }
    // Right to left: the first material at the right edge.
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        float right = size->width;
        for (int32_t i = 0; i < int32_t(ITEM_FORMULA_ELEMENTS_MAX); ++i) {
            const FrameId slot = FrameGetChild(id, i);
            // Hidden slots are placed too, so a slot that a later message shows already has its
            // rectangle.
            const FrameSize s = FrameGetPreferredSize(slot, size->width, size->height);
            right -= s.w;
            FrameSetRect(slot, {right, 0}, {s.w, std::min(s.h, size->height)});
            // A gap of 4 separates neighbours. In a width of 200 with slots 40 wide, the first
            // starts at 160 and the second at 200 - 40 - 4 - 40 = 116.
            right -= 4;
        }
    }

    bool Message(uint32_t msgId, const void *msg, void *, int32_t *result) {
        if (msgId != VN_CRAFT_MSG_SET || !msg)
            return false;
        const auto &set = *static_cast<const VnCraftFormulaSet *>(msg);
        // A formula number out of range is a valid request meaning "show nothing": the count
        // becomes 0 and the loop hides every slot.
        const ConstItemFormula *f = set.formula < ITEM_FORMULAS ? &ConstItemGetFormula(set.formula) : nullptr;
        const uint32_t count = f ? std::min(f->elementCount, ITEM_FORMULA_ELEMENTS_MAX) : 0;
        for (uint32_t i = 0; i < ITEM_FORMULA_ELEMENTS_MAX; ++i) {
            const FrameId slot = FrameGetChild(ThisFrame(), int32_t(i));
            FrameShow(slot, i < count);
            if (i >= count)
                continue;
            // Widened before multiplying because the product can pass 32 bits. For 10 per unit, a
            // multiplier of 5 and a quantity of 3 the slot shows 150; a result above UINT32_MAX is
            // clamped below rather than wrapped to a small, affordable-looking number.
            const uint64_t needed = uint64_t(f->elements[i].countPerUnit) * set.multiplier * set.quantity;
            const uint32_t element = f->elements[i].element;
            const VnCraftElementSet s{element, uint32_t(std::min<uint64_t>(needed, UINT32_MAX)),
                                      VnElementCacheExists() ? VnElementCacheGetTotal(element) : 0};
            FrameSendMsg(slot, VN_CRAFT_MSG_SET, &s, nullptr);
        }
        *result = 1;
        return true;
    }
};

// ----------------------------------------------------- skill point display

UiSharedImageList s_skillIcon;

// Shows a skill point price next to its icon, with a tooltip that compares it with the points
// held. The children take no mouse input, so hovering anywhere on the control reaches the frame
// that carries the tip.
class CVnCraftSkillPoint : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        UiSharedImageListTake(&s_skillIcon, {16, 16}, {16, 16}, VN_CRAFT_ART_SKILL_POINT, 1);
        const FrameId text = FrameCreate(id, SKILL_TEXT_STYLE, VN_CRAFT_SKILL_CHILD_TEXT, CtlTextMlProc, 0, u"Text");
        const FrameId icon = FrameCreate(id, SLOT_IMAGE_STYLE, VN_CRAFT_SKILL_CHILD_ICON, CtlImageListProc, 0, u"Icon");
        CtlImageListSetImage(icon, s_skillIcon.list, 0);
        FrameSetMouseFlags(text, 0, ~0u);
        FrameSetMouseFlags(icon, 0, ~0u);
        FrameSetMouseFlags(id, FRAME_MOUSE_DEFAULT, ~0u);
    }
    void OnDestroy() override { UiSharedImageListGive(&s_skillIcon); }
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        const float icon = std::min(size->height, VN_CRAFT_SLOT_ICON);
        FrameSetRect(FrameGetChild(id, VN_CRAFT_SKILL_CHILD_ICON), {size->width - icon, 0}, {icon, icon});
        FrameSetRect(FrameGetChild(id, VN_CRAFT_SKILL_CHILD_TEXT), {0, 0},
                     {std::max(0.0f, size->width - icon - 2), size->height});
    }

    bool Message(uint32_t msgId, const void *msg, void *, int32_t *result) {
        if (msgId != VN_CRAFT_MSG_SET)
            return false;
        // Unlike the element and formula controls, this one gets the number itself as the message
        // argument, not a pointer to a struct, so a price of 0 is valid and there is no null test.
        const auto n = uint32_t(CtlMsgArg(msg));
        // Held points are read when the message arrives and are not tracked here. The owning row
        // must send the price again after the stat changes, which it does through Limit.
        const uint32_t held = SkillPoints();
        const FrameId text = FrameGetChild(ThisFrame(), VN_CRAFT_SKILL_CHILD_TEXT);
        CtlTextMlSetCodedText(text, TextEncode(VN_CRAFT_TEXT_NUMBER, TEXT_PARAM_NUM1, n, 0u));
        const uint32_t color = held >= n ? VN_CRAFT_COLOR_SKILL : VN_CRAFT_COLOR_SKILL_SHORT;
        FrameSendMsg(text, CTLTEXTML_MSG_SET_COLOR, &color, nullptr);
        SetTip(ThisFrame(), CostTip(n, TextEncodeId(VN_CRAFT_TEXT_SKILL_POINTS), held));
        *result = 1;
        return true;
    }
};

// ------------------------------------------------------------- crafter row

struct VnCraftRow : VnItem {
    // Whether a row is the detail row is fixed at creation. It decides if a quantity picker exists
    // and if the parent hears about changes of the craftable state.
    explicit VnCraftRow(FrameId frame, bool isDetail) : VnItem(frame), detail(isDetail) {}

    // The base update runs first, because Limit works from itemId. A nonzero newItem asks for a
    // reset, which puts the quantity back to 1; otherwise the chosen quantity survives the
    // refresh.
    void UpdateText(uint32_t newItem) override {
        VnItem::UpdateText(newItem);
        Limit(newItem != 0);
    }

    FrameId Child(int32_t code) const { return FrameGetChild(frame, code); }

    // The formula and multiplier of the row's item; null when unusable.
    const ConstItemFormula *Formula(uint32_t *formula, uint32_t *multiplier) const {
        *formula = ITEM_FORMULAS;
        *multiplier = 0;
        // The outputs already hold ITEM_FORMULAS and 0 here, so a caller can pass them on even
        // when there is no usable item.
        if (!itemId || !ItemCliValidate(itemId))
            return nullptr;
        *formula = ItemCliItemGetFormula(itemId);
        *multiplier = ItemCliItemGetFormulaParam(itemId);
        // When the formula is rejected, the outputs keep the raw numbers of the item. Callers must
        // go by the returned pointer, which is why they pass on ITEM_FORMULAS themselves when it
        // is null.
        return UsableFormula(itemId, *formula, *multiplier);
    }

    // Lets a row ignore changes to materials it does not need. A row without a usable formula
    // answers false for every element.
    bool UsesElement(uint32_t element) const {
        uint32_t formula, multiplier;
        const ConstItemFormula *f = Formula(&formula, &multiplier);
        if (!f)
            return false;
        for (uint32_t i = 0; i < f->elementCount; ++i)
            if (f->elements[i].element == element)
                return true;
        return false;
    }

    // List rows have no picker and price a single item. For the detail row the result is at least
    // 1, even if the picker is missing or reports 0.
    uint32_t Quantity() const {
        if (!detail)
            return 1;
        const FrameId picker = Child(VN_CRAFT_ROW_CHILD_QUANTITY);
        uint32_t value = 1;
        if (picker)
            CtlSendMsg70Get(picker, &value);
        return std::max(value, 1u);
    }

    // Recomputes how many of the item can be made and refreshes everything that depends on it:
    // picker, costs, image and craftable state. Call it after a change in funds or item; reset is
    // for a new item and forces the state to be announced even if it is unchanged.
    void Limit(bool reset) {
        if (!itemId)
            return;
        uint32_t formula, multiplier;
        const ConstItemFormula *f = Formula(&formula, &multiplier);
        uint32_t totals[ITEM_ELEMENTS];
        ElementTotals(totals);
        const ItemCliData *data = ItemCliValidate(itemId) ? ItemCliGetItemData(itemId) : nullptr;
        // An unusable formula gives 0 without asking VnCraftLimit, and an item without data is
        // treated as having no flags, which selects the unstacked cap.
        const uint32_t max =
            f ? VnCraftLimit(formula, multiplier, data ? data->flags : 0, {ItemCliGetGold(), SkillPoints(), totals})
              : 0;
        uint32_t quantity = 1;
        if (detail) {
            const FrameId picker = Child(VN_CRAFT_ROW_CHILD_QUANTITY);
            // The picker is never given a limit below 1. With max at 0 it gets 1 and is hidden,
            // the costs of one item are still displayed, and the zero shows up only in the
            // craftable state.
            CtlSendMsg72Arg(picker, std::max(max, 1u));
            FrameShow(picker, max > 1);
            if (reset)
                CtlSendMsg73Arg(picker, 1);
            // Read after the new limit has been sent to the picker, so the costs below use the
            // value the picker reports under that limit.
            quantity = reset ? 1 : Quantity();
        }
        Displays(f ? formula : ITEM_FORMULAS, multiplier, quantity);
        const uint32_t now = max != 0;
        // Without a reset, only a real flip between craftable and not gets through, which spares
        // redraws and parent notifications on every bag or stat message.
        if (now != craftable || reset) {
            craftable = now;
            const FrameId image = Child(VN_ITEM_CHILD_IMAGE);
            FrameEnable(image, int32_t(now));
            FrameInvalidate(image);
            if (detail)
                FrameNotifyParent(frame, VN_CRAFT_ROW_NOTIFY_CRAFTABLE, intptr_t(now), 0);
        }
    }

    // Shows the costs for a quantity without touching the limit. Passing ITEM_FORMULAS blanks the
    // row: gold goes to 0, the skill price is hidden and the formula control hides its slots.
    void Displays(uint32_t formula, uint32_t multiplier, uint32_t quantity) {
        const ConstItemFormula *f = formula < ITEM_FORMULAS ? &ConstItemGetFormula(formula) : nullptr;
        const uint64_t gold = f ? uint64_t(quantity) * f->goldCost : 0;
        CtlSendMsgValue(Child(VN_CRAFT_ROW_CHILD_GOLD), GM_GOLD_MSG_AMOUNT,
                        uintptr_t(std::min<uint64_t>(gold, UINT32_MAX)));
        const FrameId skill = Child(VN_CRAFT_ROW_CHILD_SKILL);
        FrameShow(skill, f && f->skillPointCost);
        if (f && f->skillPointCost) {
            // Multiplied in 64 bits and then clamped, as with the gold above, because the control
            // takes a 32-bit amount.
            const uint64_t points = uint64_t(quantity) * f->skillPointCost;
            CtlSendMsgValue(skill, VN_CRAFT_MSG_SET, uintptr_t(std::min<uint64_t>(points, UINT32_MAX)));
        }
        const VnCraftFormulaSet set{formula, multiplier, quantity};
        FrameSendMsg(Child(VN_CRAFT_ROW_CHILD_FORMULA), VN_CRAFT_MSG_SET, &set, nullptr);
    }

    bool detail;
    // The state last applied to the image and, for the detail row, last told to the page.
    uint32_t craftable = 0;
};

VnCraftRow *RowOf(const FrameMsgHdr *hdr) {
    // Null while no row object is attached to the frame, and the row procedure then falls back to
    // VnItemProc. The downcast holds because VnCraftRowProc attaches nothing but a VnCraftRow.
    return hdr->param && *hdr->param ? static_cast<VnCraftRow *>(VnItemFromHdr(hdr)) : nullptr;
}

// ------------------------------------------------------------------- page

// Crafter pages share the one element cache: the server may offer crafting
// twice (two tabs), and the cache lives until the last page goes.
uint32_t s_cacheUsers;

void CacheTake() {
    // Only the first user creates the cache, and only if none exists yet. With two pages the count
    // goes 1, 2, then 1, 0 as they close, and the cache goes at that last step.
    if (!s_cacheUsers++ && !VnElementCacheExists())
        VnElementCacheCreate();
}

void CacheGive() {
    // The leading test keeps an unmatched give from wrapping the unsigned count around to its
    // maximum.
    if (s_cacheUsers && !--s_cacheUsers && VnElementCacheExists())
        VnElementCacheDestroy();
}

class CVnCraft : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const VnTabDesc &desc = VnTabDescFromCreate(msg, CHAR_TRANSACTION_CRAFT);
        const FrameId id = ThisFrame();
        // Has to come before any row is created, since a row computes its limit from the cache
        // totals and would see zeros without them.
        CacheTake();
        const FrameId help = FrameCreate(id, HELP_STYLE, VN_CRAFT_CHILD_HELP, CtlTextProc, 0, u"TxtHelp");
        CtlTextSetCodedText(help, TextEncodeId(VN_CRAFT_TEXT_HELP));
        FrameCreate(id, GOLD_INV_STYLE, VN_CRAFT_CHILD_GOLD, GmGoldProc, 0, u"GoldInv");
        const FrameId txtGold = FrameCreate(id, TXT_GOLD_STYLE, VN_CRAFT_CHILD_TXT_GOLD, CtlTextProc, 0, u"TxtGold");
        CtlTextSetCodedText(txtGold, TextEncodeId(VN_CRAFT_TEXT_GOLD));
        const uint32_t color = VN_CRAFT_COLOR_TEXT;
        FrameSendMsg(txtGold, CTLTEXT_MSG_SET_COLOR, &color, nullptr);

        const CtlViewChild page{LIST_PAGE_STYLE, CtlFrameListSelectProc, 0};
        const FrameId view = FrameCreate(id, LIST_STYLE, VN_CRAFT_CHILD_LIST, UiCtlViewProc,
                                         reinterpret_cast<uintptr_t>(&page), u"ListItems");
        FramePushClass(view, UiCtlPanelProc, 1);
        const FrameId list = CtlViewGetPage(view);
        const uint32_t count = VnTabDescItemCount(desc);
        const uint32_t *items = VnTabDescItems(desc);
        for (uint32_t i = 0; i < count && items; ++i) {
            const uint32_t item = items[i];
            // The item id serves as the child code in the list, so it must be nonzero and unique;
            // a repeated offer is skipped along with ids the client cannot validate.
            if (!item || !ItemCliValidate(item) || CtlFrameListGetItemFrameId(list, int32_t(item))) {
                LOG_THROTTLED_A(2, "Crafter: offered item %u skipped", item);
                continue;
            }
            // The row receives the address of a loop variable, which is good only during this
            // call, so the id must be read while the row is being created.
            CtlFrameListAddItem(list, 0, int32_t(item), VnCraftRowProc, reinterpret_cast<uintptr_t>(&item));
        }
        const uint32_t none = 0;
        const FrameId detail = FrameCreate(id, DETAIL_STYLE, VN_CRAFT_CHILD_DETAIL, VnCraftRowProc,
                                           reinterpret_cast<uintptr_t>(&none), u"Detail");
        FrameShow(detail, 0);
        // Created disabled; it becomes usable once RefreshButton finds a shown, craftable item
        // with no craft pending.
        FrameEnable(FrameCreate(id, BUTTON_STYLE_OFF, VN_CRAFT_CHILD_CRAFT, UiCtlBtnProc,
                                TextEncodeIdParam(VN_CRAFT_TEXT_CRAFT), u"BtnCraft"),
                    0);
        FrameCreate(id, BUTTON_STYLE, VN_CRAFT_CHILD_EXIT, UiCtlBtnProc, TextEncodeIdParam(VN_TEXT_EXIT), u"BtnExit");
        FrameSetForm(id, FORM_PAGE);
        VnTransactionRegister(id);
        for (uint32_t msgId : {UI_MSG_ITEM_BAG_ITEM_ADDED, UI_MSG_ITEM_BAG_ITEM_REMOVED, UI_MSG_ITEM_CHANGED})
            FrameRegisterMsg(id, msgId);
        // The first row is selected as it is added, before the detail row
        // exists: show it now.
        int32_t selected = 0;
        if (CtlFrameListGetSelection(list, &selected))
            ShowDetail(uint32_t(selected));
    }
    void OnDestroy() override { CacheGive(); }

    // Routes input from the children. The action request of a list row is tested before the
    // selection codes and goes through Press, so it meets the same conditions as a click on the
    // button.
    void OnNotify(const FrameMsgNotify *n) override {
        switch (n->childCode) {
        case VN_CRAFT_CHILD_CRAFT:
            if (n->notifyCode == VN_NOTIFY_PRESSED)
                Craft();
            break;
        case VN_CRAFT_CHILD_EXIT:
            if (n->notifyCode == VN_NOTIFY_PRESSED)
                VnPageClose(ThisFrame());
            break;
        case VN_CRAFT_CHILD_LIST:
            if (VnRowAsksAction(n))
                Press();
            else if (n->notifyCode == VN_NOTIFY_CLEARED)
                ClearDetail();
            else if (n->notifyCode == VN_NOTIFY_SELECTED)
                ShowDetail(uint32_t(n->param1));
            break;
        case VN_CRAFT_CHILD_DETAIL:
            if (n->notifyCode == VN_CRAFT_ROW_NOTIFY_CRAFTABLE) {
                // Kept in a member because the button also depends on the pending flag, and either
                // of the two can change without the other.
                m_craftable = n->param1 != 0;
                RefreshButton();
            }
            break;
        default:
            break;
        }
    }

    bool Message(uint32_t msgId, const void *msg, void *, int32_t *result) {
        switch (msgId) {
        case VN_MSG_TRANSACTION_FAILED:
        case VN_MSG_TRANSACTION_DONE: {
            uint32_t error = 0;
            const VnAnswer answer = VnTransactionTakeAnswer(msgId, msg, CHAR_TRANSACTION_CRAFT, &m_flags,
                                                            VN_CRAFT_PAGE_FLAG_ISSUED, &error);
            if (answer == VN_ANSWER_FAILED)
                VnTransactionShowError(ThisFrame(), VN_CRAFT_CHILD_MSGBOX, CHAR_TRANSACTION_CRAFT, error);
            else if (answer == VN_ANSWER_DONE)
                VnPlaySound(VN_SOUND_COLLECT);
            // An answer that is not for this page yields VN_ANSWER_NONE and leaves the button
            // alone. Otherwise its state is worked out again from m_flags, which the call above
            // was given to update.
            if (answer != VN_ANSWER_NONE)
                RefreshButton();
            break;
        }
        case UI_MSG_ITEM_BAG_ITEM_ADDED:
        case UI_MSG_ITEM_BAG_ITEM_REMOVED: {
            const auto *w = static_cast<const uint32_t *>(msg);
            // Only items in the bag slots of the player's own inventory count as material here.
            // The first word is matched with the inventory id, the third is tested as the slot,
            // and the second is the item handed to the cache.
            if (!w || !VnElementCacheExists() || !ItemCliHasPlayerInventory() ||
                w[0] != ItemCliGetPlayerInventoryId() || !ItemCliIsInventoryBagSlot(w[2]))
                return false;
            const uint32_t changed =
                msgId == UI_MSG_ITEM_BAG_ITEM_ADDED ? VnElementCacheAddItem(w[1]) : VnElementCacheRemoveItem(w[1]);
            // Rows are told after the cache has been updated, because they read the new totals as
            // soon as they recompute. An item that leaves the cache unchanged causes no work.
            if (changed)
                ElementChanged(w[1]);
            break;
        }
        case UI_MSG_ITEM_CHANGED: {
            const auto *w = static_cast<const uint32_t *>(msg);
            if (w && VnElementCacheExists() && VnElementCacheUpdateItem(w[0]))
                ElementChanged(w[0]);
            break;
        }
        default:
            return false;
        }
        *result = 1;
        return true;
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }
    FrameId List() const { return CtlViewGetPage(Child(VN_CRAFT_CHILD_LIST)); }

    // All three conditions are needed: the detail item is affordable, no craft awaits its answer,
    // and the detail row really holds an item.
    void RefreshButton() {
        const bool issued = (m_flags & VN_CRAFT_PAGE_FLAG_ISSUED) != 0;
        FrameEnable(Child(VN_CRAFT_CHILD_CRAFT), int32_t(m_craftable && !issued && DetailItem()));
    }

    uint32_t DetailItem() const {
        const FrameId detail = Child(VN_CRAFT_CHILD_DETAIL);
        return detail ? CtlSendMsgGetWord(detail, VN_ITEM_MSG_GET_ITEM) : 0;
    }

    void ShowDetail(uint32_t item) {
        const FrameId detail = Child(VN_CRAFT_CHILD_DETAIL);
        // A selection can arrive while the page is still building its list, before the detail row
        // exists. It is dropped here, and OnCreate picks it up again at its end.
        if (!detail)
            return;
        FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, &item, nullptr);
        FrameShow(detail, 1);
        RefreshButton();
    }

    void ClearDetail() {
        const FrameId detail = Child(VN_CRAFT_CHILD_DETAIL);
        if (!detail)
            return;
        CtlSendMsg72(detail);
        FrameShow(detail, 0);
        // Cleared by hand so that a later RefreshButton does not enable the button on the strength
        // of the item that was just removed.
        m_craftable = false;
        FrameEnable(Child(VN_CRAFT_CHILD_CRAFT), 0);
    }

    // Every row whose formula may use the element recomputes its limit.
    void ElementChanged(uint32_t item) {
        const uint32_t element = VnElementOfItem(item);
        // An item with no valid element is sent as VN_ELEMENT_NONE. Rows recompute without looking
        // at their formula for any value at or above ITEM_ELEMENTS.
        const uintptr_t value = element < ITEM_ELEMENTS ? element : VN_ELEMENT_NONE;
        CtlSendMsgValue(Child(VN_CRAFT_CHILD_DETAIL), VN_CRAFT_ROW_MSG_ELEMENT, value);
        const FrameId list = List();
        for (FrameId row = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); row;
             row = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, row))
            CtlSendMsgValue(row, VN_CRAFT_ROW_MSG_ELEMENT, value);
    }

    void Press() {
        // A row action has no enabled state of its own, so the button's state decides whether it
        // may craft.
        if (FrameIsEnabled(Child(VN_CRAFT_CHILD_CRAFT)))
            Craft();
    }

    // Checks the request again from current data, gathers the stacks to give and sends one vendor
    // transaction. Any failure before the send leaves the pending flag clear, so the player can
    // try again.
    void Craft() {
        if (m_flags & VN_CRAFT_PAGE_FLAG_ISSUED)
            return;
        const FrameId detail = Child(VN_CRAFT_CHILD_DETAIL);
        const uint32_t item = DetailItem();
        if (!item || !ItemCliValidate(item)) {
            LogMsgA(2, "Crafter: craft without an item");
            return;
        }
        uint32_t quantity = 0;
        // The quantity is asked of the detail row by message; it answers 0 when it holds no item,
        // and the test below turns that away.
        FrameSendMsg(detail, VN_CRAFT_ROW_MSG_QUANTITY, nullptr, &quantity);
        const uint32_t formula = ItemCliItemGetFormula(item);
        const uint32_t multiplier = ItemCliItemGetFormulaParam(item);
        const ConstItemFormula *f = UsableFormula(item, formula, multiplier);
        if (!f || !quantity || quantity > VN_CRAFT_STACK_MAX)
            return;
        uint32_t ids[VN_CRAFT_GIVE_MAX];
        const uint32_t stacks = VnCraftCollectStacks(formula, multiplier, quantity, ids);
        // The count may exceed the size of ids, which tells that the materials are spread over too
        // many stacks for one command. The array is then only partly representative and must not
        // be sent.
        if (stacks > VN_CRAFT_GIVE_MAX) {
            // The box uses a fixed child code, so an earlier one is destroyed before the new one
            // takes its place.
            if (const FrameId old = Child(VN_CRAFT_CHILD_MSGBOX))
                FrameDestroy(old);
            UiMsgBoxCreate(ThisFrame(), VN_CRAFT_CHILD_MSGBOX, TextEncodeId(VN_CRAFT_TEXT_TOO_MANY), 0, 0);
            return;
        }
        const uint8_t received = uint8_t(quantity);
        // The command points at the locals ids, item and received, so they have to stay in scope
        // until CharCliVendorTransact returns.
        const CharCmdVendor vendor{
            CHAR_TRANSACTION_CRAFT, quantity * f->goldCost, stacks, ids, nullptr, 0, 1, &item, 1, &received};
        const CharCmdResult sent = CharCliVendorTransact(vendor);
        if (sent != CHAR_CMD_SENT) {
            LogMsgA(2, "Crafter: craft of item %u not sent (%u)", item, uint32_t(sent));
            return;
        }
        // Marked as pending only after a successful send. Setting it earlier would block further
        // crafts with no answer on its way to end the wait.
        VnTransactionIssue(&m_flags, VN_CRAFT_PAGE_FLAG_ISSUED, Child(VN_CRAFT_CHILD_CRAFT));
    }

    // Holds VN_CRAFT_PAGE_FLAG_ISSUED while a craft waits for its answer; Craft refuses to start
    // another one during that time.
    uint32_t m_flags = 0;
    bool m_craftable = false;
};

}  // namespace

// Returns the largest quantity that every cost allows, then caps it by the kind of item. With 1000
// gold at 250 each, 3 skill points at 1 each, and 120 of a material at 5 * 10 = 50 each, the
// bounds are 4, 3 and 2, so the result is 2 before the cap.
uint32_t VnCraftLimit(uint32_t formula, uint32_t multiplier, uint32_t itemFlags, const VnCraftFunds &funds) {
    if (formula >= ITEM_FORMULAS || !multiplier)
        return 0;
    const ConstItemFormula &f = ConstItemGetFormula(formula);
    // Starts above any real bound, so a cost of zero simply sets no bound and a formula that is
    // free altogether ends at the item cap.
    uint64_t max = UINT32_MAX;
    if (f.goldCost)
        max = funds.gold / f.goldCost;
    if (f.skillPointCost)
        max = std::min<uint64_t>(max, funds.skillPoints / f.skillPointCost);
    for (uint32_t i = 0; i < std::min(f.elementCount, ITEM_FORMULA_ELEMENTS_MAX); ++i) {
        const uint64_t cost = uint64_t(multiplier) * f.elements[i].countPerUnit;
        const uint32_t element = f.elements[i].element;
        // Guards the division below and the lookup in the totals. A malformed material means
        // nothing can be made, not that the material is free.
        if (!cost || element >= ITEM_ELEMENTS)
            return 0;
        // A null totals pointer reads as holding nothing, which gives 0 for any formula with
        // materials.
        max = std::min<uint64_t>(max, (funds.elementTotals ? funds.elementTotals[element] : 0) / cost);
    }
    // The single flag wins when both flags are set, and an item with neither gets the unstacked
    // cap.
    if (itemFlags & VN_CRAFT_ITEM_FLAG_SINGLE)
        max = std::min<uint64_t>(max, 1);
    else if (itemFlags & VN_CRAFT_ITEM_FLAG_STACKABLE)
        max = std::min<uint64_t>(max, VN_CRAFT_STACK_MAX);
    else
        max = std::min<uint64_t>(max, VN_CRAFT_UNSTACKED_MAX);
    return uint32_t(max);
}

uint32_t VnCraftElementImage(uint32_t element) {
    // Images 38 and 40 are swapped relative to the element numbers; every other element below 41
    // uses its own number, so 39 stays 39, and 41 or more has no image.
    if (element == 38)
        return 40;
    if (element == 40)
        return 38;
    return element < ELEMENT_IMAGES ? element : CTLIMAGELIST_NONE;
}

// Picks stacks for each material in cache order until their sum covers the need. For 5 * 2 units
// at 10 each the need is 100, so stacks of 60 and 50 are both taken whole and their ids returned,
// with no record of the 10 left over.
uint32_t VnCraftCollectStacks(uint32_t formula, uint32_t multiplier, uint32_t quantity,
                              uint32_t ids[VN_CRAFT_GIVE_MAX]) {
    if (formula >= ITEM_FORMULAS || !VnElementCacheExists())
        return 0;
    const ConstItemFormula &f = ConstItemGetFormula(formula);
    const uint64_t units = uint64_t(multiplier) * quantity;
    uint32_t count = 0;
    for (uint32_t i = 0; i < std::min(f.elementCount, ITEM_FORMULA_ELEMENTS_MAX); ++i) {
        const uint64_t need = units * f.elements[i].countPerUnit;
        uint64_t sum = 0;
        // Each material starts its own walk, since the cursor belongs to the search for one
        // element.
        int32_t cursor = VN_ELEMENT_CURSOR_START;
        while (need && sum < need) {
            const uint32_t item = VnElementCacheNextItem(f.elements[i].element, &cursor);
            // The cache has no further stack of this element. The loop ends with what it found,
            // and the returned count does not show that the need was unmet.
            if (!item)
                break;
            // Counting goes on past the end of the array while writing stops, so the caller can
            // recognise an excess by comparing the result with VN_CRAFT_GIVE_MAX.
            if (count < VN_CRAFT_GIVE_MAX)
                ids[count] = item;
            ++count;
            sum += ItemCliValidate(item) ? ItemCliGetItemQuantity(item) : 0;
        }
    }
    return count;
}

int32_t VnCraftProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceOwnMsgProc<CVnCraft>(hdr, msg, out);
}

int32_t VnCraftFormulaProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceOwnMsgProc<CVnCraftFormula>(hdr, msg, out);
}

int32_t VnCraftElementProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceOwnMsgProc<CVnCraftElement>(hdr, msg, out);
}

int32_t VnCraftSkillPointProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceOwnMsgProc<CVnCraftSkillPoint>(hdr, msg, out);
}

// Extends the generic item row: creation is handled in full here, a few messages drive the
// crafting costs, and the rest goes on to VnItemProc.
int32_t VnCraftRowProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const bool detail = (hdr->styles & VN_ITEM_STYLE_DETAIL) != 0;
        auto *row = new VnCraftRow(id, detail);
        VnItemAttach(hdr, row);
        // The costs exist before the item row shows its item, which runs
        // the first limit.
        FrameCreate(id, ROW_GOLD_STYLE, VN_CRAFT_ROW_CHILD_GOLD, GmGoldProc, 0, u"Gold");
        FrameCreate(id, ROW_FORMULA_STYLE, VN_CRAFT_ROW_CHILD_FORMULA, VnCraftFormulaProc, 0, u"Formula");
        FrameShow(FrameCreate(id, ROW_SKILL_STYLE, VN_CRAFT_ROW_CHILD_SKILL, VnCraftSkillPointProc, 0, u"SkillPoint"),
                  0);
        // Only the detail row has a picker, and it stays hidden until Limit finds that more than
        // one can be made.
        if (detail)
            FrameShow(
                FrameCreate(id, ROW_QUANTITY_STYLE, VN_CRAFT_ROW_CHILD_QUANTITY, VnQuantityProc, 0, u"QuantityEdit"),
                0);
        FrameRegisterMsg(id, UI_MSG_ITEM_GOLD);
        FrameRegisterMsg(id, UI_MSG_STAT_CHANGED);
        VnItemCreateChildren(row, hdr, msg);
        FrameSetForm(id, detail ? FORM_ROW_DETAIL : FORM_ROW);
        return FrameDefProc(hdr, msg, out);
    }
    VnCraftRow *row = RowOf(hdr);
    if (!row)
        return VnItemProc(hdr, msg, out);
    switch (hdr->msgId) {
    case VN_CRAFT_ROW_MSG_QUANTITY:
        // A row without an item reports 0, although Quantity itself never goes below 1, so the
        // page can tell that there is nothing to craft.
        if (out)
            *static_cast<uint32_t *>(out) = row->itemId ? row->Quantity() : 0;
        return 1;
    case VN_CRAFT_ROW_MSG_ELEMENT: {
        const auto element = uint32_t(CtlMsgArg(msg));
        if (element >= ITEM_ELEMENTS || row->UsesElement(element))
            row->Limit(false);
        return 1;
    }
    case UI_MSG_STAT_CHANGED:
        // The message comes for every stat, and only the skill points affect what can be made.
        if (CtlMsgArg(msg) == VN_CRAFT_STAT_SKILL_POINTS)
            row->Limit(false);
        return 1;
    case UI_MSG_ITEM_GOLD:
        if (row->detail)
            row->Limit(false);
        return 1;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->childCode == VN_CRAFT_ROW_CHILD_QUANTITY && n->notifyCode == VN_QUANTITY_NOTIFY_CHANGED) {
            uint32_t formula, multiplier;
            const ConstItemFormula *f = row->Formula(&formula, &multiplier);
            // A new quantity changes the prices but not how many are affordable, so the displays
            // are refreshed without running Limit, which would send the picker its limit again.
            row->Displays(f ? formula : ITEM_FORMULAS, multiplier, row->Quantity());
            return 1;
        }
        break;
    }
    case FRAME_MSG_MEASURE:
        if (row->detail) {
            // The base measures first and then only the height is replaced, so the width it worked
            // out is kept.
            const int32_t result = VnItemProc(hdr, msg, out);
            static_cast<const FrameMsgMeasure *>(msg)->size[1] = float(VN_CRAFT_DETAIL_HEIGHT);
            return result;
        }
        break;
    default:
        break;
    }
    return VnItemProc(hdr, msg, out);
}
