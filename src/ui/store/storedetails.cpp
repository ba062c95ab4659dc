/*
 * Runs the store's product page: a description, a column of price, reason and buying buttons, and
 * for some products a picture and a skill panel. Show is the centre: it stores the product id,
 * asks the cart for refusal and price, and fills the children; cart, variant and region messages
 * lead back to it. Clicks arrive in OnNotify and act on the cart, which is fetched anew for each
 * use and may be absent. OnLayout and OnMeasure branch on the same layout kind, so a change to one
 * usually needs the other.
 */
#include "ui/store/storedetails.h"

#include <algorithm>

#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/textapi.h"
#include "net/cli/gcapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlinstance.h"
#include "ui/store/storeart.h"
#include "ui/store/storecart.h"
#include "ui/store/storeconst.h"
#include "ui/store/storemsg.h"
#include "ui/store/storeprice.h"
#include "ui/store/storeskilllist.h"
#include "ui/uidefs.h"
#include "ui/uiservices.h"

namespace {

constexpr int LOG_WARNING = 2;
// Stands for the page before its first product. Test for it before casting the id to unsigned,
// since -1 would become a huge table index.
constexpr int32_t NO_ITEM = -1;

constexpr uint32_t TEXT_ADD = 32948;
constexpr uint32_t TEXT_BUY_NOW = 71948;
constexpr uint32_t TEXT_SKILLS = 54218;
constexpr uint32_t TEXT_REASON_DEFAULT = 54242;
constexpr uint32_t TEXT_REASON_CHAPTER = 78980;
constexpr uint32_t TEXT_REASON_FIRST = 57695;
constexpr uint32_t TEXT_REASON_PREREQ = 78935;
constexpr uint32_t TEXT_BADGE0 = 80522;
constexpr uint32_t TEXT_BADGE1 = 88096;

constexpr uint32_t STYLE_SKILLS_BTN = 0x8301;
constexpr uint32_t STYLE_BUY_BTN = 0x20302;
constexpr uint32_t STYLE_REASON = 0x301;
constexpr uint32_t STYLE_BADGE_TEXT = 0x24000;
constexpr int32_t TEXT_STYLE_SMALL = 7;
constexpr uint32_t REASON_COLOUR = 0xFFFC423B;
constexpr uint32_t BADGE_FONT_FLAGS = 8;
constexpr uint32_t ART_BADGE = 366331;
constexpr float BADGE_SIDE = 128;
constexpr uint32_t BADGE_ART = 128;
constexpr float BADGE_INSET = 5;
constexpr float PICTURE_SIDE = 128;
constexpr float RIGHT_INSET = 30;
constexpr float SKILL_TOP_INSET = 25;

constexpr uint32_t URL_TERMS = 48;
constexpr uint32_t URL_TERMS_TERRITORY2 = 49;

// Description links 2 and 3 of the products that have them.
struct ProductLinks {
    // Both ends are inclusive, so {68, 86, 50, 0} covers 19 products. A link of 0 means there is
    // no page to open.
    uint32_t first;
    uint32_t last;
    uint32_t link2;
    uint32_t link3;
};
// The ranges do not overlap, so the order of the rows does not matter. Keep it that way: the
// lookup stops at the first row that matches.
constexpr ProductLinks s_productLinks[] = {
    {58, 58, 41, 46}, {59, 59, 42, 46}, {60, 60, 43, 45}, {62, 62, 44, 47},
    {61, 61, 40, 0},  {68, 86, 50, 0},  {90, 99, 50, 0},  {87, 89, 51, 0},
};

// The children of the column under the description, bottom up.
constexpr int32_t s_columnChildren[] = {STORE_DETAILS_CHILD_BUY_NOW, STORE_DETAILS_CHILD_REASON,
                                        STORE_DETAILS_CHILD_PRICE, STORE_DETAILS_CHILD_BADGE0,
                                        STORE_DETAILS_CHILD_BADGE1};

// Uses the account's territory, while the links in OnLink go by the current territory; the two are
// separate calls.
uint32_t CurrentRegion() {
    return ConstStoreGetRegion(GcApiGetAccountTerritory(), TextGetLanguage());
}

// The cart's holder answers the broadcast by writing its pointer. If nobody answers it stays null,
// so callers must test it. The page does not keep the pointer between calls.
StoreShopCart *GetCart() {
    StoreShopCart *cart = nullptr;
    FrameBroadcastMsg(STORE_MSG_GET_CART, nullptr, &cart);
    return cart;
}

using P = FrameMarginsParams;

// Holds only the shown product and its art flags; the children are looked up by code whenever they
// are needed.
class CStoreDetails : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override;
    void OnNotify(const FrameMsgNotify *msg) override;
    void OnLayout(const FrameMsgSize *msg) override;
    void OnMeasure(const FrameMsgMeasure *msg) override;

    void Show(int32_t id);
    void OnRegionSwitched();
    void OnLink(int32_t link);
    // Copies the flags one by one, so a change of STORE_ART_FILES has to be matched here and in
    // StoreDetailsView.
    StoreDetailsView View() const {
        return {m_storeId, {m_artReady[0], m_artReady[1], m_artReady[2], m_artReady[3]}};
    }
    int32_t ShownItem() const { return m_storeId; }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    bool IsShown(int32_t code) const {
        const FrameId c = Child(code);
        return c && FrameIsShown(c);
    }
    void UpdateButtons();
    // Without a product it answers 2, the kind for which OnLayout and OnMeasure return at once, so
    // the table is never read with NO_ITEM.
    uint32_t Layout() const {
        return m_storeId == NO_ITEM ? 2 : StoreRecordLayout(ConstStoreGet(uint32_t(m_storeId)));
    }
    float PlaceColumn(FrameRect *margins, uint32_t flags, bool withReason, float h);
    float MeasureColumn(float width, bool withReason, float h) const;

    // One flag of 1 or 0 for each art file, taken at the last Show. A file that becomes ready
    // later is noticed only when Show runs again.
    uint32_t m_artReady[STORE_ART_FILES] = {};
    int32_t m_storeId = NO_ITEM;
};

// Creates all children once, up front. Later calls only fill, show, hide or enable them, so
// switching products creates no frames.
void CStoreDetails::OnCreate(const void *) {
    FrameCreate(m_frameId, 0, STORE_DETAILS_CHILD_DESC, CtlTextMlProc, 0, nullptr);
    FrameCreate(m_frameId, 0, STORE_DETAILS_CHILD_PICTURE, CtlImgProc, 0, nullptr);
    // The counter is both the offset of the child code and the badge's create parameter, so the
    // two badge codes must be consecutive.
    for (int32_t b = 0; b < 2; ++b) {
        const FrameId badge =
            FrameCreate(m_frameId, 0, STORE_DETAILS_CHILD_BADGE0 + b, StoreBadgeProc, uintptr_t(b), nullptr);
        FrameShow(badge, 0);
    }
    const FrameId skills = FrameCreate(m_frameId, 0, STORE_DETAILS_CHILD_SKILLS, StoreSkillListProc, 0, nullptr);
    FramePushClass(skills, UiCtlDlgProc, 1);
    // When open, the panel overlaps the other children (see the end of OnLayout), so it gets a
    // layer of its own. It starts hidden.
    FrameSetLayer(skills, 1);
    FrameShow(skills, 0);
    const FrameId skillsBtn =
        FrameCreate(m_frameId, STYLE_SKILLS_BTN, STORE_DETAILS_CHILD_SKILLS_BTN, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetCodedText(skillsBtn, TextEncodeId(TEXT_SKILLS));
    const FrameId add = FrameCreate(m_frameId, STYLE_BUY_BTN, STORE_DETAILS_CHILD_ADD, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetCodedText(add, TextEncodeId(TEXT_ADD));
    const FrameId buy = FrameCreate(m_frameId, STYLE_BUY_BTN, STORE_DETAILS_CHILD_BUY_NOW, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetCodedText(buy, TextEncodeId(TEXT_BUY_NOW));
    const FrameId reason = FrameCreate(m_frameId, STYLE_REASON, STORE_DETAILS_CHILD_REASON, CtlTextProc, 0, nullptr);
    CtlTextSetCodedText(reason, TextEncodeId(TEXT_REASON_DEFAULT));
    FrameSetTextStyle(reason, TEXT_STYLE_SMALL);
    const uint32_t colour = REASON_COLOUR;
    FrameSendMsg(reason, CTLTEXT_MSG_SET_COLOR, &colour, nullptr);
    const StoreShopCart *cart = GetCart();
    // The label starts with zero amounts in the cart's currency, or currency 0 without a cart. The
    // record is a local, so its address is good only until this function returns.
    const StorePriceRecord zero{{0, 0, 0, 0}, cart ? cart->currency : 0, 0};
    const FrameId price = FrameCreate(m_frameId, 0, STORE_DETAILS_CHILD_PRICE, StorePriceLabelProc,
                                      reinterpret_cast<uintptr_t>(&zero), nullptr);
    FrameSetTextStyle(price, TEXT_STYLE_SMALL);
    // Nothing is shown yet: no buttons, no picture, no panel button.
    for (int32_t code : {STORE_DETAILS_CHILD_PICTURE, STORE_DETAILS_CHILD_SKILLS_BTN, STORE_DETAILS_CHILD_BUY_NOW,
                         STORE_DETAILS_CHILD_REASON})
        FrameShow(Child(code), 0);
    // These are the five store messages that StoreDetailsProc handles in its switch; a new one has
    // to be added in both places.
    for (uint32_t id : {STORE_MSG_ITEM_ADDED, STORE_MSG_ITEM_REMOVED, STORE_MSG_VARIANT_SWITCHED,
                        STORE_MSG_REGION_SWITCHED, STORE_MSG_QUANTITY_CHANGED})
        FrameRegisterMsg(m_frameId, id);
}

// Sets buttons, price and reason from one answer of the cart. Price needs a result of 0 and reason
// a nonzero one, so the two are never switched on together.
void CStoreDetails::UpdateButtons() {
    if (m_storeId == NO_ITEM)
        return;
    const StoreShopCart *cart = GetCart();
    const auto id = uint32_t(m_storeId);
    // Without the store's cart nothing can be bought.
    const uint32_t r = cart ? cart->Validate(id) : STORE_REFUSE_HELD;
    FrameEnable(Child(STORE_DETAILS_CHILD_ADD), r == 0 ? 1 : 0);
    FrameEnable(Child(STORE_DETAILS_CHILD_BUY_NOW), r == 0 ? 1 : 0);
    // A product that is not on offer loses this button altogether, while the add button stays
    // visible and is only disabled.
    FrameShow(Child(STORE_DETAILS_CHILD_BUY_NOW), cart && cart->IsOffered(id) ? 1 : 0);
    FrameShow(Child(STORE_DETAILS_CHILD_PRICE), r == 0 ? 1 : 0);
    const FrameId reason = Child(STORE_DETAILS_CHILD_REASON);
    // A refused product that is already in the cart gets no reason, since IndexOf then answers 0
    // or more. Without a cart there is no reason either.
    const bool showReason = r != 0 && cart && cart->IndexOf(id) < 0;
    FrameShow(reason, showReason ? 1 : 0);
    if (!showReason)
        return;
    const uint32_t text = StoreDetailsReasonText(r);
    // Only this reason takes an argument: the nested text goes in as argument 10. The argument
    // list is made of number and value pairs and ends with 0.
    if (r == STORE_REFUSE_NEEDS_PREREQ)
        CtlTextSetCodedText(reason, TextEncode(text, 10, TextEncodeId(StoreDetailsReasonNested(id)), 0));
    else
        CtlTextSetCodedText(reason, TextEncodeId(text));
}

// Shows a product, or refreshes the page when called again with the same id. A bad id is logged
// and the page stays as it was; the negative test comes first because the cast would hide it.
void CStoreDetails::Show(int32_t id) {
    if (id < 0 || uint32_t(id) >= STORE_IDS) {
        LogMsgA(LOG_WARNING, "Store: the details page has no product %d", id);
        return;
    }
    // Must be set before UpdateButtons, which reads the product from this member.
    m_storeId = id;
    const StoreRecord &row = ConstStoreGet(uint32_t(id));
    UpdateButtons();
    // Stays all zero when there is no cart, and the label is then set to that.
    StorePriceRecord price{};
    if (const StoreShopCart *cart = GetCart())
        cart->GetPriceRecord(uint32_t(id), &price);
    FrameSendMsg(Child(STORE_DETAILS_CHILD_PRICE), STORE_PRICE_MSG_SET, &price, nullptr);
    FrameShow(Child(STORE_DETAILS_CHILD_BADGE0), 0);
    FrameShow(Child(STORE_DETAILS_CHILD_BADGE1), 0);
    for (uint32_t i = 0; i < STORE_ART_FILES; ++i)
        m_artReady[i] = StoreFileIsReady(StoreRecordArt(row, i)) ? 1 : 0;
    const FrameId desc = Child(STORE_DETAILS_CHILD_DESC);
    // Kinds 0 and 1 are filled alike and differ only in OnLayout. Kind 3 adds the skill button and
    // the picture.
    switch (StoreRecordLayout(row)) {
    case 0:
    case 1:
        CtlTextMlSetCodedText(desc, TextEncode(row.textId, 1, StoreRecordArt(row, 0), 2, StoreRecordArt(row, 1), 3,
                                               StoreRecordArt(row, 2), 10, TextEncodeId(row.nameId), 0));
        FrameShow(Child(STORE_DETAILS_CHILD_SKILLS_BTN), 0);
        FrameShow(Child(STORE_DETAILS_CHILD_PICTURE), 0);
        break;
    case 3: {
        // The skill list has to be filled before the description is encoded, because the text
        // quotes its counts. With 10 core and 5 pack skills, arguments 3, 4 and 5 become 15, 10
        // and 5. The third art file therefore moves to argument 6, where the other kinds use 3.
        StoreSkillCounts counts{};
        FrameSendMsg(Child(STORE_DETAILS_CHILD_SKILLS), STORE_SKILL_MSG_FILL,
                     reinterpret_cast<const void *>(uintptr_t(id)), &counts);
        CtlTextMlSetCodedText(desc, TextEncode(row.textId, 1, StoreRecordArt(row, 0), 2, StoreRecordArt(row, 1), 3,
                                               counts.core + counts.pack, 4, counts.core, 5, counts.pack, 6,
                                               StoreRecordArt(row, 2), 10, TextEncodeId(row.nameId), 0));
        const FrameId btn = Child(STORE_DETAILS_CHILD_SKILLS_BTN);
        FrameShow(btn, 1);
        CtlSendMsg71Arg(btn, 0);
        const FrameId picture = Child(STORE_DETAILS_CHILD_PICTURE);
        FrameShow(picture, 1);
        char16_t path[3];
        if (const uint32_t file = StoreRecordArt(row, 3)) {
            if (HGrMaterial material = StoreCreateArtMaterial(UiArtPath(file, path))) {
                CtlImgSetImage(picture, material, {PICTURE_SIDE, PICTURE_SIDE}, {1, 1}, {0, 0});
                // The handle belongs to this function, so it is closed once the image control has
                // been given the material; otherwise each Show would leave one open.
                GrMaterialClose(material);
            }
        }
        break;
    }
    default:
        break;  // kind 2 keeps what it showed
    }
    // Every Show closes the skill panel, also a mere refresh after the cart changed.
    FrameShow(Child(STORE_DETAILS_CHILD_SKILLS), 0);
    FrameInvalidate(m_frameId);
    // The new product may have another layout kind or other visible children, so the old placement
    // cannot be kept.
    FrameInvalidateLayout(m_frameId);
}

// Swaps the shown product for its counterpart in the new region. A product already of that region
// stays. One with region 0 goes through the search, which accepts region 0 as well.
void CStoreDetails::OnRegionSwitched() {
    if (m_storeId == NO_ITEM)
        return;
    const uint32_t region = CurrentRegion();
    if (StoreRecordRegion(ConstStoreGet(uint32_t(m_storeId))) == region)
        return;
    Show(int32_t(StoreDetailsRegionVariant(uint32_t(m_storeId), region)));
}

// Without a product, STORE_IDS is passed, an id no product has. Link 1 does not depend on the
// product and still opens; an answer of 0 opens nothing.
void CStoreDetails::OnLink(int32_t link) {
    const uint32_t url = StoreDetailsLinkUrl(m_storeId == NO_ITEM ? STORE_IDS : uint32_t(m_storeId), uint32_t(link),
                                             GcApiGetCurrentTerritory());
    if (url)
        UiLaunchUrlId(url);
}

void CStoreDetails::OnNotify(const FrameMsgNotify *n) {
    // Lets through code 6, the click, from any child, and code 1 only from the skill panel.
    if (n->notifyCode != 6 && !(n->childCode == STORE_DETAILS_CHILD_SKILLS && n->notifyCode == 1))
        return;
    switch (n->childCode) {
    case STORE_DETAILS_CHILD_ADD: {
        StoreShopCart *cart = GetCart();
        if (m_storeId == NO_ITEM || !cart)
            return;
        const auto id = uint32_t(m_storeId);
        // The cart is asked again at the click, since it may have changed after the buttons were
        // last set. On refusal the buttons are brought up to date and nothing is added.
        if (cart->Validate(id) != STORE_REFUSE_NONE) {
            LogMsgA(LOG_WARNING, "Store: product %u cannot go into the cart", id);
            UpdateButtons();
            return;
        }
        FramePoint pos{};
        FrameSize size{};
        FrameGetPlacement(Child(STORE_DETAILS_CHILD_DESC), &pos, &size, nullptr, nullptr);
        // The parent gets the first art file and the description's rectangle. The record is a
        // local passed by address, so the parent must take what it needs during the call. It is
        // sent before Add, while the page is still as it was at the click.
        StoreDetailsAdded added{StoreRecordArt(ConstStoreGet(id), 0), pos.x, pos.y, size.w, size.h};
        FrameNotifyParent(m_frameId, 6, reinterpret_cast<intptr_t>(&added), 0);
        cart->Add(id);
        // Adding changes what the cart answers for this product, so the buttons are set again.
        UpdateButtons();
        StorePlayClickSound();
        break;
    }
    case STORE_DETAILS_CHILD_BUY_NOW:
        if (StoreShopCart *cart = GetCart(); cart && m_storeId != NO_ITEM) {
            cart->SetBuyNow(uint32_t(m_storeId));
            StorePlayClickSound();
        }
        break;
    case STORE_DETAILS_CHILD_SKILLS_BTN: {
        const FrameId panel = Child(STORE_DETAILS_CHILD_SKILLS);
        FrameShow(panel, FrameIsShown(panel) ? 0 : 1);
        // OnLayout gives the panel a rectangle only while it is shown, so opening it needs a new
        // layout.
        FrameInvalidateLayout(m_frameId);
        StorePlayClickSound();
        break;
    }
    case STORE_DETAILS_CHILD_SKILLS:
        // Needed because code 6 from the panel also passes the test at the top, and only code 1
        // closes it.
        if (n->notifyCode == 1) {
            FrameShow(Child(STORE_DETAILS_CHILD_SKILLS), 0);
            // When the panel closes itself the button was not clicked, so the button is sent 0
            // here, as Show does when it hides the panel.
            CtlSendMsg71Arg(Child(STORE_DETAILS_CHILD_SKILLS_BTN), 0);
        }
        break;
    default:
        break;
    }
}

// Places the shown column children after the first button, each h above the
// one before; answers the widest placed width.
float CStoreDetails::PlaceColumn(FrameRect *margins, uint32_t flags, bool withReason, float h) {
    P params{};
    // The add button is placed without a visibility test: it is the foot of the column in each
    // layout kind that has one, and its width starts the search for the widest.
    FrameMarginsPlace(Child(STORE_DETAILS_CHILD_ADD), flags, margins, &params);
    float widest = params.w;
    for (int32_t code : s_columnChildren) {
        if (!IsShown(code) || (code == STORE_DETAILS_CHILD_REASON && !withReason))
            continue;
        // The gap is taken just before a child is placed, so a hidden child leaves neither space
        // nor gap.
        FrameMarginsShrink(h, P::BOTTOM, margins);
        P p{};
        FrameMarginsPlace(Child(code), flags, margins, &p);
        widest = std::max(widest, p.w);
    }
    return widest;
}

// Counterpart of PlaceColumn, with the same children skipped and the same gap. An add button 30
// high, a shown buy button of 30 and a price of 20 with h = 8 give 30 + 8 + 30 + 8 + 20 = 96.
float CStoreDetails::MeasureColumn(float width, bool withReason, float h) const {
    float height = FrameGetPreferredSize(Child(STORE_DETAILS_CHILD_ADD), width, 0).h;
    for (int32_t code : s_columnChildren) {
        if (!IsShown(code) || (code == STORE_DETAILS_CHILD_REASON && !withReason))
            continue;
        height += h + FrameGetPreferredSize(Child(code), width, 0).h;
    }
    return height;
}

// Works by using up one rectangle: each placed child or gap shrinks the margins, and the next
// child goes into what is left, so the order of the calls decides the picture. Half a font height
// is the common gap.
void CStoreDetails::OnLayout(const FrameMsgSize *msg) {
    const uint32_t kind = Layout();
    if (kind == 2)
        return;
    const float h = FrameGetFontHeight(m_frameId) * 0.5f;
    FrameRect margins{0, 0, msg->width, msg->height};
    FrameMarginsShrink(h, P::TOP, &margins);
    // Kind 1 alone starts at the left edge without a gap; it gets its left gap only below, after
    // the picture.
    if (kind != 1)
        FrameMarginsShrink(h, P::LEFT, &margins);
    FrameMarginsShrink(RIGHT_INSET, P::RIGHT, &margins);
    FrameMarginsPlace(Child(STORE_DETAILS_CHILD_DESC), 0x130, &margins, nullptr);
    // Only the description is kept 30 short of the right edge. The strip is given back here so
    // that the parts below can use it.
    margins.x1 += RIGHT_INSET;
    if (kind == 0) {
        FrameMarginsShrink(h, P::TOP | P::BOTTOM | P::RIGHT, &margins);
        PlaceColumn(&margins, 0x109, true, h);
    } else if (kind == 1) {
        FrameMarginsPlace(Child(STORE_DETAILS_CHILD_PICTURE), 0x121, &margins, nullptr);
        FrameMarginsShrink(h, P::LEFT | P::BOTTOM | P::RIGHT, &margins);
        PlaceColumn(&margins, 0x105, true, h);
    } else {
        FrameMarginsShrink(SKILL_TOP_INSET, P::TOP, &margins);
        FrameMarginsShrink(h, P::BOTTOM | P::RIGHT, &margins);
        const FrameRect before = margins;
        // Button and picture use up a copy, so that the column can afterwards start from the same
        // top and bottom beside them.
        FrameRect left = margins;
        P btn{};
        FrameMarginsPlace(Child(STORE_DETAILS_CHILD_SKILLS_BTN), 0x105, &left, &btn);
        // The button takes the bottom of the left side, then a gap, and the picture goes above it.
        FrameMarginsShrink(h, P::BOTTOM, &left);
        FrameMarginsPlaceSized(Child(STORE_DETAILS_CHILD_PICTURE), 5, &left, PICTURE_SIDE, PICTURE_SIDE);
        margins = before;
        // The left side is as wide as the wider of button and picture. With h = 8, a button of 150
        // moves the edge by 158, while one of 100 moves it by 128 + 8 = 136.
        margins.x0 += h + std::max(btn.w, PICTURE_SIDE);
        const FrameRect beforeColumn = margins;
        // The reason is left out of the column here, because it gets the room between the left
        // side and the column.
        const float widest = PlaceColumn(&margins, 0x109, false, h);
        margins = beforeColumn;
        // Cuts off the column and one gap: a widest child of 120 with h = 8 moves the right edge
        // in by 128.
        margins.x1 -= widest + h;
        if (IsShown(STORE_DETAILS_CHILD_REASON))
            FrameMarginsPlace(Child(STORE_DETAILS_CHILD_REASON), 3, &margins, nullptr);
    }
    // The open panel covers the middle 80% of the page: on a page of 500 by 400 it sits at 50, 40
    // and is 400 by 320.
    if (IsShown(STORE_DETAILS_CHILD_SKILLS))
        FrameSetRect(Child(STORE_DETAILS_CHILD_SKILLS), {msg->width * 0.1f, msg->height * 0.1f},
                     {msg->width * 0.8f, msg->height * 0.8f});
}

// Takes the full width offered and adds up the height by layout kind. For kind 2 or an empty page
// it returns without writing a size.
void CStoreDetails::OnMeasure(const FrameMsgMeasure *msg) {
    const uint32_t kind = Layout();
    if (kind == 2)
        return;
    const float h = FrameGetFontHeight(m_frameId) * 0.5f;
    const float width = msg->maxWidth;
    // The description wraps at the width OnLayout gives it, 30 less than the page for the right
    // inset; a narrower page is held at 0.
    float height = h + FrameGetPreferredSize(Child(STORE_DETAILS_CHILD_DESC), std::max(0.0f, width - RIGHT_INSET), 0).h;
    if (kind == 0) {
        height += h + MeasureColumn(width, true, h) + h;
    } else if (kind == 1) {
        height += FrameGetPreferredSize(Child(STORE_DETAILS_CHILD_PICTURE), width, 0).h;
        height += MeasureColumn(width, true, h) + h;
    } else {
        const float button = FrameGetPreferredSize(Child(STORE_DETAILS_CHILD_SKILLS_BTN), width, 0).h;
        // Left side and column stand side by side, so only the taller counts. With h = 8, a button
        // of 30 and a column of 96, the left side wins with 128 + 8 + 30 = 166, and 25 + 16 is
        // added for 207.
        height += std::max(PICTURE_SIDE + h + button, MeasureColumn(width, false, h)) + SKILL_TOP_INSET + 2 * h;
    }
    msg->size[0] = width;
    msg->size[1] = height;
}

}  // namespace

// Answers 0 when nothing is refused. Reasons without a case of their own, such as
// STORE_REFUSE_HELD, get the default text.
uint32_t StoreDetailsReasonText(uint32_t reason) {
    switch (reason) {
    case STORE_REFUSE_NONE:
        return 0;
    case STORE_REFUSE_NEEDS_CHAPTER:
        return TEXT_REASON_CHAPTER;
    case STORE_REFUSE_NEEDS_FIRST:
        return TEXT_REASON_FIRST;
    case STORE_REFUSE_NEEDS_PREREQ:
        return TEXT_REASON_PREREQ;
    default:
        return TEXT_REASON_DEFAULT;
    }
}

// Gives the text put inside the prerequisite reason; UpdateButtons asks for it only with that
// refusal. Products other than 51 to 53 share one text.
uint32_t StoreDetailsReasonNested(uint32_t storeId) {
    switch (storeId) {
    case 51:
        return 32950;
    case 52:
        return 51655;
    case 53:
        return 71951;
    default:
        return 82763;
    }
}

// Link 1 depends on the territory alone. Links 2 and 3 come from the product's row: product 60
// with link 3 gives 45, product 70 with link 2 gives 50 and with link 3 gives 0. A product without
// a row also gives 0.
uint32_t StoreDetailsLinkUrl(uint32_t storeId, uint32_t link, uint32_t territory) {
    if (link == 1)
        return territory == 2 ? URL_TERMS_TERRITORY2 : URL_TERMS;
    for (const ProductLinks &row : s_productLinks) {
        if (storeId < row.first || storeId > row.last)
            continue;
        if (link == 2)
            return row.link2;
        if (link == 3)
            return row.link3;
        return 0;
    }
    return 0;
}

uint32_t StoreDetailsRegionVariant(uint32_t storeId, uint32_t region) {
    if (storeId >= STORE_IDS)
        return storeId;
    const StoreRecord &old = ConstStoreGet(storeId);
    const ConstStoreCategory range = ConstStoreGetCategory(StoreRecordCategory(old));
    const uint32_t code = StoreProductCode(storeId);
    // The last pointer is inclusive, hence <=, and the test of r covers a category whose first
    // pointer is null.
    for (const StoreRecord *const *r = range.first; r && r <= range.last; ++r) {
        const uint32_t rowRegion = StoreRecordRegion(**r);
        if (StoreProductCode((*r)->index) == code && (rowRegion == region || rowRegion == 0))
            return (*r)->index;
    }
    const uint32_t oldRegion = StoreRecordRegion(old);
    // There is no counterpart in the new region. The first row of the category with the old region
    // or region 0 is taken, which may be a different product.
    for (const StoreRecord *const *r = range.first; r && r <= range.last; ++r) {
        const uint32_t rowRegion = StoreRecordRegion(**r);
        if (rowRegion == oldRegion || rowRegion == 0)
            return (*r)->index;
    }
    // The old product is a row of its own category, so this is not reached;
    // keep showing it if the table ever says otherwise.
    LogMsgA(LOG_WARNING, "Store: product %u is not in its own category", storeId);
    return storeId;
}

int32_t StoreDetailsProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The instance pointer is null while no page object exists, so each case tests page before
    // using it.
    auto *page = hdr->param && *hdr->param ? UiCtlInstancePtr<CStoreDetails>(hdr) : nullptr;
    // Only the show message carries its value in the pointer itself. For messages that pass a real
    // pointer this number means nothing and is not used.
    const auto value = int32_t(reinterpret_cast<intptr_t>(msg));
    switch (hdr->msgId) {
    case STORE_DETAILS_MSG_SHOW:
        if (page)
            page->Show(value);
        return 0;
    case STORE_DETAILS_MSG_GET_VIEW:
        if (!page || !out)
            return 0;
        *static_cast<StoreDetailsView *>(out) = page->View();
        return 1;
    case STORE_MSG_ITEM_ADDED:
    case STORE_MSG_ITEM_REMOVED:
    case STORE_MSG_QUANTITY_CHANGED:
        // Runs Show again for the same product, whichever product the message was about, to renew
        // price, buttons and reason.
        if (page && page->ShownItem() != NO_ITEM)
            page->Show(page->ShownItem());
        return 0;
    case STORE_MSG_VARIANT_SWITCHED:
        if (page && msg) {
            const auto *v = static_cast<const StoreVariantMsg *>(msg);
            // Follows the switch only if the page shows the variant being replaced; any other
            // product stays on display.
            if (page->ShownItem() != NO_ITEM && uint32_t(page->ShownItem()) == v->oldId)
                page->Show(int32_t(v->newId));
        }
        return 0;
    case STORE_MSG_REGION_SWITCHED:
        if (page)
            page->OnRegionSwitched();
        return 0;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (page && n->childCode == STORE_DETAILS_CHILD_DESC && n->notifyCode == CTLTEXTML_NOTIFY_ANCHOR_CLICK)
            page->OnLink(int32_t(n->param1));
        // Breaks instead of returning, so that the notification still goes on to
        // UiCtlInstanceProc, as other child notifications do.
        break;
    }
    default:
        break;
    }
    return UiCtlInstanceProc<CStoreDetails>(hdr, msg, out);
}

// The class is checked first because the same message number could mean something else to another
// kind of frame. When the answer is false, the view has not been written.
bool StoreDetailsGetView(FrameId page, StoreDetailsView *view) {
    if (!page || !FrameIsValid(page) || !FrameHasClass(page, StoreDetailsProc))
        return false;
    return FrameSendMsg(page, STORE_DETAILS_MSG_GET_VIEW, nullptr, view) == 1;
}

// A badge keeps no state: its kind is used once, at creation, to choose the text of child 0. Both
// kinds share the same art.
int32_t StoreBadgeProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const uintptr_t kind = *static_cast<const uintptr_t *>(msg);
        const FrameId text = FrameCreate(id, STYLE_BADGE_TEXT, 0, CtlTextProc, 0, nullptr);
        CtlTextSetCodedText(text, TextEncodeId(kind ? TEXT_BADGE1 : TEXT_BADGE0));
        CtlSendMsg75Arg(text, BADGE_FONT_FLAGS);
        break;
    }
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        // The art is added only when the lowest layer bit is being painted, so a repaint of other
        // layers does not add it again.
        if (paint->layers & 1) {
            char16_t path[3];
            FrameContentAddArt(id, &paint->client, UiArtPath(ART_BADGE, path), {BADGE_ART, BADGE_ART}, {0, 0},
                               {BADGE_ART, BADGE_ART}, 7, 0, 0, nullptr);
        }
        break;
    }
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        const FrameRect r{BADGE_INSET, BADGE_INSET, size->width - BADGE_INSET, size->height - BADGE_INSET};
        // The text keeps 5 clear on each side, so a badge of 128 leaves it 118. Below 10 the
        // difference would be negative and is held at 0.
        FrameSetRect(FrameGetChild(id, 0), {r.x0, r.y0}, {std::max(0.0f, r.x1 - r.x0), std::max(0.0f, r.y1 - r.y0)});
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        // The size is fixed, whatever width is offered, and matches the size of the art.
        m->size[0] = BADGE_SIDE;
        m->size[1] = BADGE_SIDE;
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
