/*
 * Builds the store's start page: a title, a note strip, a promotion banner and a view with two
 * panels of product tiles. Promotion flags from the shop cart, for the banner together with the
 * account's feature bits, choose the banner, its product and the second panel's ids from tables in
 * which the first matching row wins. The cart is fetched by broadcast when it is needed, and a
 * missing cart is tolerated. Clicks travel outwards: the banner notifies the page, and the page
 * and the panel headers broadcast what the store should show. Layout and measure routines come in
 * pairs and need to change together.
 */
#include "ui/store/storestart.h"

#include <algorithm>
#include <iterator>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/textapi.h"
#include "net/cli/gcapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/store/storeart.h"
#include "ui/store/storecart.h"
#include "ui/store/storeitemlist.h"
#include "ui/store/storemsg.h"

namespace {

constexpr int LOG_WARNING = 2;
// Stands for no product, both as padding in the id tables and as the answer of StoreBannerProduct.
// The users of these values test against STORE_IDS, so this one must not be below STORE_IDS.
constexpr uint32_t STORE_ID_EMPTY = 100;
constexpr uint32_t ART_BAND = 296979;
constexpr uint32_t ART_SIDE_FILL = 296965;
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t BODY_GOLD = 0xFFFFBA00;
constexpr uintptr_t MARKUP_LAYOUT = 64;
constexpr uint32_t STYLE_VIEW = 0x20300;
constexpr uint32_t STYLE_PART = 0x300;
constexpr uint32_t STYLE_BANNER_TEXT = 0x4300;
constexpr uint32_t STYLE_PANEL0_TILES = 0x6300;
constexpr uint32_t STYLE_PANEL1_TILES = 0x2300;
constexpr uint32_t FEATURE_NO_BONUS_OFFER = 0x20000;

constexpr uint32_t TEXT_TITLE = 73491;
constexpr uint32_t TEXT_BROWSE = 73492;
constexpr uint32_t TEXT_NOTE = 73493;
constexpr uint32_t s_panelTexts[2] = {73494, 73495};

enum : int32_t { PAGE_CHILD_BANNER = 0, PAGE_CHILD_NOTE = 1, PAGE_CHILD_VIEW = 2, PAGE_CHILD_TITLE = 4 };
enum : int32_t { PANEL_CHILD_HEADER = 0, PANEL_CHILD_LIST = 1 };
enum : int32_t { HEADER_CHILD_NAME = 0, HEADER_CHILD_BROWSE = 1 };
enum : int32_t { BANNER_CHILD_PICTURE = 0, BANNER_CHILD_LEFT = 2, BANNER_CHILD_RIGHT = 3, BANNER_CHILD_TITLE = 4,
                 BANNER_CHILD_BODY = 5 };

using M = FrameMarginsParams;

// The candidates for panel 0, in tile order. FillPanel drops the ones that belong to another
// region or are not offered, so the strip can be shorter than this list.
constexpr uint32_t s_panel0Ids[] = {67, 63, 64, 0, 1, 2, 3, 4, 5, 31, 32, 33, 34, 35,
                                    36, 65, 7, 8,  9, 10, 11, 12, 66, 14, 16, 17, 18};

struct PromoIds {
    uint32_t flag;  // 0: the rule when none matched
    // FillPanel steps through exactly six ids, so a shorter choice is padded with STORE_ID_EMPTY.
    uint32_t ids[6];
};
// Searched from the top, so the order is the priority. Flags 0x3000 match both 0x1000 and 0x2000
// and take the 0x1000 row, which has three real ids and so at most three tiles. The row with flag
// 0 matches anything and must stay last.
constexpr PromoIds s_panel1Ids[] = {
    {0x800, {87, 49, 50, 51, 52, 53}},   {0x1000, {70, 79, 98, 100, 100, 100}},
    {0x2000, {19, 61, 87, 89, 58, 49}},  {0x4000, {59, 58, 87, 89, 61, 19}},
    {0x10000, {19, 87, 88, 89, 61, 58}}, {0, {61, 58, 49, 87, 89, 19}},
};

// One banner rule: the promotion flag it needs, whether it also needs the
// account to lack the bonus feature, and what it chooses (a banner kind or
// a promoted product). The first rule that holds decides.
struct BannerRule {
    uint32_t flag;
    bool withoutFeature;
    uint32_t value;
};
// Flag 0x100 is listed twice on purpose of priority: ahead of 0x80 for accounts without the
// feature bit, behind it for the rest. Flags 0x180 give kind 10 when the bit is clear; when it is
// set, the first 0x100 row fails and 0x80 gives kind 9. Flag 0x100 alone gives kind 10 either way.
constexpr BannerRule s_bannerKinds[] = {
    {0x4, false, 1},      {0x8, false, 4},      {0x20, false, 7},      {0x40, false, 8},
    {0x40000, false, 20}, {0x100, true, 10},    {0x80, false, 9},      {0x80000, false, 21},
    {0x100, false, 10},   {0x200, false, 11},   {0x400, false, 12},    {0x4000, false, 16},
    {0x8000, false, 17},  {0x10000, false, 18}, {0x20000, false, 19},
};
// CreateBanner falls back to this kind without checking the result, so s_bannerArt must keep a row
// for it.
constexpr uint32_t BANNER_KIND_DEFAULT = 12;

// Searched separately from the kinds, by flag and not by the banner shown. A flag without a row,
// such as 0x4, leads to no product. So does 0x100 alone on an account with the feature bit: its
// banner shows, but a click opens nothing.
constexpr BannerRule s_bannerProducts[] = {
    {0x20, false, 73}, {0x8, false, 61},     {0x40, false, 76},  {0x40000, false, 95}, {0x100, true, 17},
    {0x80, false, 79}, {0x80000, false, 98}, {0x200, false, 83}, {0x400, false, 87},   {0x20000, false, 92},
};

struct BannerArt {
    uint32_t kind;
    uint32_t picture;
    uint32_t title;  // 0 = none
    uint32_t body;
    int32_t bodyStyle;
    uint32_t bodyColour;
};
constexpr BannerArt s_bannerArt[] = {
    {1, 347722, 78769, 78771, 9, WHITE},  {4, 352364, 0, 88095, 10, WHITE},
    {7, 357498, 0, 90035, 9, WHITE},      {8, 361133, 0, 92286, 9, WHITE},
    {9, 368340, 0, 92295, 9, WHITE},      {10, 353690, 93367, 92304, 10, WHITE},
    {11, 365004, 0, 93056, 9, WHITE},     {12, 369093, 0, 94066, 9, WHITE},
    {16, 369565, 94703, 94699, 9, BODY_GOLD}, {17, 369563, 94704, 94699, 9, BODY_GOLD},
    {18, 369561, 94705, 94699, 9, BODY_GOLD}, {19, 371688, 0, 96305, 9, WHITE},
    {20, 373561, 0, 97690, 9, WHITE},     {21, 375812, 0, 97841, 9, WHITE},
};

// At least one of the rule's flag bits must be set. A rule marked withoutFeature also fails as
// soon as the account has the feature bit.
bool RuleHolds(const BannerRule &r, uint32_t promoFlags, uint32_t featureBits) {
    return (promoFlags & r.flag) && !(r.withoutFeature && (featureBits & FEATURE_NO_BONUS_OFFER));
}

const BannerArt *FindBannerArt(uint32_t kind) {
    for (const BannerArt &a : s_bannerArt)
        if (a.kind == kind)
            return &a;
    return nullptr;
}

// Whoever holds the cart answers the broadcast by writing through the out pointer. Without an
// answer the result stays null, which callers take as promotion flags 0 or as nothing offered.
StoreShopCart *FetchCart() {
    StoreShopCart *cart = nullptr;
    FrameBroadcastMsg(STORE_MSG_GET_CART, nullptr, &cart);
    return cart;
}

// The cast keeps the low 32 bits, which is enough for FEATURE_NO_BONUS_OFFER at bit 17.
uint32_t FeatureBits() {
    return uint32_t(GcApiGetAccountFlags2(0));
}

// The natural size is handed over even when no material could be created. A material that was
// created is closed here, after the image control has been given it.
void SetArt(FrameId image, uint32_t fileId, FrameSize natural) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    HGrMaterial material = StoreCreateArtMaterial(path);
    CtlImgSetImage(image, material, natural, {1, 1}, {0, 0});
    if (material)
        GrMaterialClose(material);
}

// The encoded text goes in as the create parameter, so the frame needs no separate call to set it.
// Layout, style and colour follow by message.
FrameId MarkupText(FrameId parent, uint32_t styles, int32_t code, uint32_t textId, int32_t textStyle) {
    const FrameId text =
        FrameCreate(parent, styles, code, CtlTextMlProc, reinterpret_cast<uintptr_t>(TextEncodeId(textId)), nullptr);
    CtlSendMsg80Arg(text, MARKUP_LAYOUT);
    FrameSetTextStyle(text, textStyle);
    FrameSendMsg(text, CTLTEXTML_MSG_SET_COLOR, &WHITE, nullptr);
    return text;
}

// The band art behind the note and the panel headings: the top 24 rows of
// its 32 x 32 art.
void PaintBand(const FrameMsgHdr *hdr, const FrameMsgPaint *paint) {
    // Painting comes in layers; the band belongs to the one with bit 2 and adds nothing for the
    // others.
    if (!(paint->layers & 2))
        return;
    char16_t path[3];
    BuildArchiveFilePath(ART_BAND, path);
    FrameContentAddArt(hdr->frameId, &paint->frame, path, {32, 32}, {0, 0}, {32, 24}, 7, 18, 1, nullptr);
}

// A missing child leaves the margins untouched, so the children placed after it move up into its
// room.
void Place(FrameId child, uint32_t flags, FrameRect *margins, FrameMarginsParams *params = nullptr) {
    if (child)
        FrameMarginsPlace(child, flags, margins, params);
}

// The counterpart of Place for measuring: a missing child adds nothing to the occupied size.
void Measure(FrameId child, uint32_t flags, FrameRect *margins, FrameSize *occupied,
             FrameMarginsParams *params = nullptr) {
    if (child)
        FrameMarginsMeasure(child, flags, margins, occupied, params);
}

float HalfFont(FrameId id) {
    return FrameGetFontHeight(id) * 0.5f;
}

// ---------------------------------------------------------- records

struct StoreStartPage {
    FrameId frameId;
};
struct StoreStartNote {
    FrameId frameId;
};
struct StoreStartPanel {
    FrameId frameId;
    uint32_t panelIndex;
};
struct StoreStartPanelHeader {
    FrameId frameId;
    uint32_t panelIndex;
};
struct StoreBanner {
    FrameId frameId;
    // Kept after creation because the text placement depends on it and the click notification
    // carries it.
    uint32_t kind;
};

// ---------------------------------------------------------- page

void CreatePage(const FrameMsgHdr *hdr) {
    const FrameId id = hdr->frameId;
    CtlInstanceCreate<StoreStartPage>(hdr, id);
    MarkupText(id, 0, PAGE_CHILD_TITLE, TEXT_TITLE, 9);
    FrameCreate(id, 0, PAGE_CHILD_NOTE, StoreStartNoteProc, 0, nullptr);
    const StoreShopCart *cart = FetchCart();
    // The kind is settled once, from the flags at creation. BannerClick reads the flags afresh, so
    // the product follows the flags at the time of the click.
    const uint32_t kind = StoreBannerKind(cart ? cart->promoFlags : 0, FeatureBits());
    FrameCreate(id, 0, PAGE_CHILD_BANNER, StoreBannerProc, kind, nullptr);
    const CtlViewChild page{STYLE_PART, CtlFrameListProc, 0};
    const FrameId view =
        FrameCreate(id, STYLE_VIEW, PAGE_CHILD_VIEW, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page), nullptr);
    const FrameId list = CtlViewGetPage(view);
    // The panel number serves as the item code and as the create parameter, which the panel passes
    // on to its header and to FillPanel.
    for (uint32_t panel = 0; panel < 2; ++panel)
        CtlFrameListAddItem(list, STYLE_PART, int32_t(panel), StoreStartPanelProc, panel);
}

// Children are placed from the top down, each taking its height off the upper edge y1. The title
// is placed in an inset copy so that its left indent does not carry over to the banner and the
// note.
void LayOutPage(FrameId id, const FrameMsgSize *size) {
    const float h = HalfFont(id);
    FrameRect margins = size->rect;
    FrameMarginsShrink(h, M::TOP, &margins);
    FrameRect inset = margins;
    FrameMarginsShrink(h, M::LEFT, &inset);
    Place(FrameGetChild(id, PAGE_CHILD_TITLE), 0x114, &inset);
    // Takes over the height the title used, but not its left indent.
    margins.y1 = inset.y1;
    Place(FrameGetChild(id, PAGE_CHILD_NOTE), 0x130, &margins);
    Place(FrameGetChild(id, PAGE_CHILD_BANNER), 0x112, &margins);
    // Lets the view reach 3 units up over the banner's lower edge. The cap keeps it inside the
    // page when little or nothing was placed above.
    margins.y1 = std::min(margins.y1 + 3, size->rect.y1);
    Place(FrameGetChild(id, PAGE_CHILD_VIEW), 0x60, &margins);
}

// Follows the order of LayOutPage. The title is measured into a size of its own because of its
// indent; then the wider width is kept and its height is added to the total.
void MeasurePage(FrameId id, const FrameMsgMeasure *m) {
    const float h = HalfFont(id);
    FrameRect margins{0, 0, m->maxWidth, m->maxHeight};
    FrameSize occupied{0, 0};
    FrameMarginsReserve(h, M::TOP, &margins, &occupied);
    FrameRect inset = margins;
    FrameSize title{0, 0};
    FrameMarginsReserve(h, M::LEFT, &inset, &title);
    Measure(FrameGetChild(id, PAGE_CHILD_TITLE), 0x114, &inset, &title);
    occupied.w = std::max(occupied.w, title.w);
    occupied.h += title.h;
    margins.y1 = inset.y1;
    Measure(FrameGetChild(id, PAGE_CHILD_NOTE), 0x130, &margins, &occupied);
    Measure(FrameGetChild(id, PAGE_CHILD_BANNER), 0x12, &margins, &occupied);
    Measure(FrameGetChild(id, PAGE_CHILD_VIEW), 0x30, &margins, &occupied);
    m->size[0] = occupied.w;
    m->size[1] = occupied.h;
}

// The product is looked up at click time. With promotion flag 0x20 it is 73, and the store is
// asked for that product's category and then for the product.
void BannerClick() {
    const StoreShopCart *cart = FetchCart();
    const uint32_t product = StoreBannerProduct(cart ? cart->promoFlags : 0, FeatureBits());
    // STORE_ID_EMPTY ends here, before it could index the product table.
    if (product >= STORE_IDS)
        return;
    const uint32_t category = StoreRecordCategory(ConstStoreGet(product));
    // The category goes out first, so that the selection reaches a store already turned to the
    // page that holds the product.
    FrameBroadcastMsg(STORE_MSG_SHOW_CATEGORY, FrameMsgFromValue(int32_t(category)), nullptr);
    FrameBroadcastMsg(STORE_MSG_SELECT_PRODUCT, FrameMsgFromValue(int32_t(product)), nullptr);
}

// ---------------------------------------------------------- panel

void LayOutStrip(const CtlFrameListItems *items, const FrameMsgSize *size) {
    // Sets the tiles side by side at their preferred widths: widths of 120, 80 and 100 put them at
    // x 0, 120 and 200. The limit of 100000 stands for unbounded width, so a tile is not squeezed
    // to fit the panel.
    float x = 0;
    for (uint32_t i = 0; i < items->count; ++i) {
        const FrameSize s = FrameGetPreferredSize(items->frames[i], 100000.0f, size->height);
        FrameSetRect(items->frames[i], {x, 0}, s);
        x += s.w;
    }
}

// The size of the strip that LayOutStrip builds: the sum of the widths by the greatest height, so
// tiles 120, 80 and 100 wide need 300. Without tiles both are 0.
void MeasureStrip(const CtlFrameListItems *items, const FrameMsgMeasure *m) {
    float w = 0, h = 0;
    for (uint32_t i = 0; i < items->count; ++i) {
        const FrameSize s = FrameGetPreferredSize(items->frames[i], 100000.0f, m->maxHeight);
        w += s.w;
        h = std::max(h, s.h);
    }
    m->size[0] = w;
    m->size[1] = h;
}

// Empties the list and adds a tile for each candidate that passes the filters, in table order. An
// unknown panel number is logged and leaves the list empty.
void FillPanel(FrameId list, uint32_t panelIndex) {
    const StoreShopCart *cart = FetchCart();
    CtlSendMsg70(list);
    const uint32_t region = ConstStoreGetRegion(GcApiGetAccountTerritory(), TextGetLanguage());
    const uint32_t *itemCurrent = nullptr, *itemTerm = nullptr;
    uint32_t styles = 0;
    if (panelIndex == 0) {
        itemCurrent = std::begin(s_panel0Ids);
        itemTerm = std::end(s_panel0Ids);
        styles = STYLE_PANEL0_TILES;
    } else if (panelIndex == 1) {
        itemCurrent = StoreStartPromoIds(cart ? cart->promoFlags : 0);
        // Matches the fixed length of PromoIds::ids; the two must change together.
        itemTerm = itemCurrent + 6;
        styles = STYLE_PANEL1_TILES;
    } else {
        LogMsgA(LOG_WARNING, "Store: start page has no panel %u", panelIndex);
        return;
    }
    for (; itemCurrent != itemTerm; ++itemCurrent) {
        const uint32_t storeId = *itemCurrent;
        // Drops the padding value before it is used to look up a product record.
        if (storeId >= STORE_IDS)
            continue;
        const uint32_t rowRegion = StoreRecordRegion(ConstStoreGet(storeId));
        // Region 0 in a record means that it fits any region. Without a cart nothing counts as
        // offered, so the panel stays empty. The store id is both the item code and the tile's
        // create parameter.
        if ((rowRegion == region || rowRegion == 0) && cart && cart->IsOffered(storeId))
            CtlFrameListAddItem(list, styles, int32_t(storeId), StoreItemTileProc, storeId);
    }
}

// The panel number is sent as the category number: the header of panel 0 opens category 0, that of
// panel 1 category 1.
void HeaderClick(uint32_t panelIndex) {
    FrameBroadcastMsg(STORE_MSG_SHOW_CATEGORY, FrameMsgFromValue(int32_t(panelIndex)), nullptr);
    StorePlayClickSound();
}

// The browse text is placed first because the name starts where it ends.
void LayOutPanelHeader(FrameId id, const FrameMsgSize *size) {
    const float h = HalfFont(id);
    FrameRect margins = size->rect;
    FrameMarginsShrink(h, M::TOP, &margins);
    FrameMarginsParams browse{};
    if (const FrameId child = FrameGetChild(id, HEADER_CHILD_BROWSE)) {
        FrameMarginsPlace(child, 0x12, &margins, &browse);
        // Leaves a gap of 50 after the browse text, but never starts the name beyond the right
        // margin: browse at x 10 and 90 wide puts the name at 150, or at 120 if the margin ends
        // there.
        margins.x0 = std::min(browse.x + browse.w + 50, margins.x1);
    }
    Place(FrameGetChild(id, HEADER_CHILD_NAME), 6, &margins);
}

// Measures browse text and name as one row, with the same 50 gap as the layout. Half a font height
// is reserved twice, above and as spare room below, so with a font height of 16 a row 20 high asks
// for 8 + 8 + 20 = 36.
void MeasurePanelHeader(FrameId id, const FrameMsgMeasure *m) {
    const float h = HalfFont(id);
    FrameRect margins{0, 0, m->maxWidth, m->maxHeight};
    FrameSize occupied{0, 0};
    FrameMarginsReserve(h, M::TOP, &margins, &occupied);
    FrameSize row{0, 0};
    FrameMarginsParams browse{};
    if (const FrameId child = FrameGetChild(id, HEADER_CHILD_BROWSE)) {
        FrameMarginsMeasure(child, 0x12, &margins, &row, &browse);
        margins.x0 = std::min(browse.x + browse.w + 50, margins.x1);
    }
    Measure(FrameGetChild(id, HEADER_CHILD_NAME), 6, &margins, &row);
    FrameMarginsReserve(h, M::TOP, &margins, &occupied);
    m->size[0] = m->maxWidth;
    m->size[1] = occupied.h + row.h;
}

// ---------------------------------------------------------- banner

void CreateBanner(const FrameMsgHdr *hdr, uint32_t kind) {
    const FrameId id = hdr->frameId;
    // The kind is stored as it was requested, even when the art below falls back to the default.
    CtlInstanceCreate<StoreBanner>(hdr, id, kind);
    const BannerArt *art = FindBannerArt(kind);
    if (!art) {
        LogMsgA(LOG_WARNING, "Store: no banner of kind %u", kind);
        art = FindBannerArt(BANNER_KIND_DEFAULT);
    }
    SetArt(FrameCreate(id, 0, BANNER_CHILD_PICTURE, CtlImgProc, 0, nullptr), art->picture, {1024, 256});
    for (int32_t side : {BANNER_CHILD_LEFT, BANNER_CHILD_RIGHT}) {
        const FrameId fill = FrameCreate(id, 0, side, CtlImgProc, 0, nullptr);
        // Puts the side fills behind the picture; the texts go to layer 1, in front of it.
        FrameSetLayer(fill, -1);
        SetArt(fill, ART_SIDE_FILL, {64, 64});
    }
    auto text = [id](int32_t code, uint32_t textId, int32_t style, uint32_t colour) {
        const FrameId t = FrameCreate(id, STYLE_BANNER_TEXT, code, CtlTextProc,
                                      reinterpret_cast<uintptr_t>(TextEncodeId(textId)), nullptr);
        FrameSetLayer(t, 1);
        // Takes the mouse flags off the text so that a press on it is left to the banner, which
        // handles the click for its whole area.
        FrameSetMouseFlags(t, 0, ~0u);
        CtlSendMsg75Arg(t, 16);
        FrameSendMsg(t, CTLTEXT_MSG_SET_COLOR, &colour, nullptr);
        FrameSetTextStyle(t, style);
    };
    if (art->title)
        text(BANNER_CHILD_TITLE, art->title, 9, WHITE);
    text(BANNER_CHILD_BODY, art->body, art->bodyStyle, art->bodyColour);
}

// Where the text goes, relative to the picture: f is its width, d the distance kept from the
// picture's right edge, and e the fraction of the picture's height from which the body's height is
// subtracted.
struct BannerText {
    float f, d, e;
};

// The second value is written as a difference, so f + d is the plain factor and the text starts at
// w - (f + d). For a picture 1024 wide, the default kinds get f 358.4 and d 25.6, which starts the
// text at 640. Kind 10 has a negative d, so its text box runs past the picture's right edge.
BannerText BannerTextPlace(uint32_t kind, float pictureWidth) {
    const float w = pictureWidth;
    switch (kind) {
    case 1: return {0.375f * w, 0.95f * w - 0.375f * w, 0.85f};
    case 4: return {0.6f * w, 0.4f * w, 0.6f};
    case 10: return {0.75f * w, 0.59f * w - 0.75f * w, 0.45f};
    case 16:
    case 17:
    case 18: return {0.4f * w, 0.425f * w - 0.4f * w, 0.47f};
    default: return {0.35f * w, 0.375f * w - 0.35f * w, 0.5f};
    }
}

// Centres the picture on the root frame's width, not on the banner's own size, and fills what
// remains at both sides. It must agree with the measure case of StoreBannerProc, which also asks
// for the root width.
void LayOutBanner(const StoreBanner *b) {
    const FrameId id = b->frameId;
    FrameSize root{};
    FrameGetPlacement(0, nullptr, &root, nullptr, nullptr);
    const FrameId picture = FrameGetChild(id, BANNER_CHILD_PICTURE);
    const FrameSize p = FrameGetPreferredSize(picture, 100000.0f, 100000.0f);
    const float x0 = (root.w - p.w) / 2;
    FrameSetRect(picture, {x0, 0}, p);
    // A root narrower than the picture makes x0 negative. Root width 1280 gives x0 128 and sides
    // of 128; root width 800 gives x0 -112 and sides of 0.
    const float side = std::max(x0, 0.0f);
    FrameSetRect(FrameGetChild(id, BANNER_CHILD_LEFT), {0, 0}, {side, p.h});
    FrameSetRect(FrameGetChild(id, BANNER_CHILD_RIGHT), {x0 + p.w, 0}, {side, p.h});
    const BannerText t = BannerTextPlace(b->kind, p.w);
    const float left = x0 + p.w - t.f - t.d;
    float bodyBottom = t.e * p.h;
    if (const FrameId body = FrameGetChild(id, BANNER_CHILD_BODY)) {
        const float bh = FrameGetPreferredSize(body, t.f, 100000.0f).h;
        // The body's height depends on how its text wraps at width f, so its y is found from the
        // measured height: a picture 256 high with e 0.5 gives 128, and a body 40 high then sits
        // at 88.
        bodyBottom -= bh;
        FrameSetRect(body, {left, bodyBottom}, {t.f, bh});
    }
    if (const FrameId title = FrameGetChild(id, BANNER_CHILD_TITLE)) {
        const float th = FrameGetPreferredSize(title, t.f, 100000.0f).h;
        // Works from the body's position, so the body has to be placed first. With a title 20 high
        // and a font height of 16, y is 88 - 20 - 16 + 10 = 62, a gap of 6 to the body.
        FrameSetRect(title, {left, bodyBottom - th - FrameGetFontHeight(id) + 10}, {t.f, th});
    }
}

}  // namespace

// The first rule that holds decides, whatever other flags are set. Flags 0, or flags without a
// rule, give the default kind.
uint32_t StoreBannerKind(uint32_t promoFlags, uint32_t featureBits) {
    for (const BannerRule &r : s_bannerKinds)
        if (RuleHolds(r, promoFlags, featureBits))
            return r.value;
    return BANNER_KIND_DEFAULT;
}

// Returns STORE_ID_EMPTY when no rule holds, so a caller must check the result before using it as
// a product id.
uint32_t StoreBannerProduct(uint32_t promoFlags, uint32_t featureBits) {
    for (const BannerRule &r : s_bannerProducts)
        if (RuleHolds(r, promoFlags, featureBits))
            return r.value;
    return STORE_ID_EMPTY;
}

// Points into a static table of six ids, so the caller has nothing to free. The ids can include
// STORE_ID_EMPTY.
const uint32_t *StoreStartPromoIds(uint32_t promoFlags) {
    for (const PromoIds &rule : s_panel1Ids)
        if (!rule.flag || (promoFlags & rule.flag))
            return rule.ids;
    return s_panel1Ids[std::size(s_panel1Ids) - 1].ids;
}

int32_t StoreStartProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        CreatePage(hdr);
        break;
    case FRAME_MSG_DESTROY:
        CtlInstanceRelease<StoreStartPage>(hdr);
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // Code 6 is what StoreBannerProc sends for a press with button 0. The kind sent along is
        // not used here.
        if (n->childCode == PAGE_CHILD_BANNER && n->notifyCode == 6)
            BannerClick();
        break;
    }
    case FRAME_MSG_SIZE:
        LayOutPage(id, static_cast<const FrameMsgSize *>(msg));
        break;
    case FRAME_MSG_MEASURE:
        MeasurePage(id, static_cast<const FrameMsgMeasure *>(msg));
        // Returns at once, past FrameDefProc, as the size is already written. The other measure
        // cases in this document do the same.
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t StoreStartNoteProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        CtlInstanceCreate<StoreStartNote>(hdr, id);
        // The note's text is created hidden. The size and measure cases still place and measure
        // it, as child 0.
        FrameShow(MarkupText(id, 0, 0, TEXT_NOTE, 9), 0);
        break;
    }
    case FRAME_MSG_DESTROY:
        CtlInstanceRelease<StoreStartNote>(hdr);
        break;
    case FRAME_MSG_PAINT:
        PaintBand(hdr, static_cast<const FrameMsgPaint *>(msg));
        break;
    case FRAME_MSG_SIZE: {
        FrameRect margins = static_cast<const FrameMsgSize *>(msg)->rect;
        FrameMarginsShrink(FrameGetFontHeight(id), M::TOP, &margins);
        Place(FrameGetChild(id, 0), 0x112, &margins);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        FrameRect margins{0, 0, m->maxWidth, m->maxHeight};
        FrameSize occupied{0, 0};
        FrameMarginsReserve(FrameGetFontHeight(id), M::TOP, &margins, &occupied);
        Measure(FrameGetChild(id, 0), 0x112, &margins, &occupied);
        m->size[0] = occupied.w;
        m->size[1] = occupied.h;
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t StoreStartPanelProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const auto panel = uint32_t(*static_cast<const uintptr_t *>(msg));
        CtlInstanceCreate<StoreStartPanel>(hdr, id, panel);
        FrameCreate(id, 0, PANEL_CHILD_HEADER, StoreStartPanelHeaderProc, panel, nullptr);
        const FrameId list = FrameCreate(id, 0, PANEL_CHILD_LIST, CtlFrameListProc, 0, nullptr);
        // The strip layout and measure functions are installed before the list is filled, so the
        // tiles are arranged side by side from the start.
        CtlSendMsg82Arg(list, reinterpret_cast<uintptr_t>(&LayOutStrip));
        CtlFrameListSetMeasureFunc(list, MeasureStrip);
        FillPanel(list, panel);
        break;
    }
    case FRAME_MSG_DESTROY:
        CtlInstanceRelease<StoreStartPanel>(hdr);
        break;
    case FRAME_MSG_SIZE: {
        FrameRect margins = static_cast<const FrameMsgSize *>(msg)->rect;
        // The header takes its height first and the tiles get the rest; the measure case keeps the
        // same order and the same flags.
        Place(FrameGetChild(id, PANEL_CHILD_HEADER), 0x130, &margins);
        Place(FrameGetChild(id, PANEL_CHILD_LIST), 0x112, &margins);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        FrameRect margins{0, 0, m->maxWidth, m->maxHeight};
        FrameSize occupied{0, 0};
        Measure(FrameGetChild(id, PANEL_CHILD_HEADER), 0x130, &margins, &occupied);
        Measure(FrameGetChild(id, PANEL_CHILD_LIST), 0x112, &margins, &occupied);
        m->size[0] = occupied.w;
        m->size[1] = occupied.h;
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t StoreStartPanelHeaderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const auto panel = uint32_t(*static_cast<const uintptr_t *>(msg));
        CtlInstanceCreate<StoreStartPanelHeader>(hdr, id, panel);
        // The index is checked before the table is read; any other panel number gets text id 0.
        const FrameId name = MarkupText(id, 0, HEADER_CHILD_NAME, panel < 2 ? s_panelTexts[panel] : 0, 8);
        FrameSetMouseFlags(name, 0, ~0u);
        MarkupText(id, STYLE_VIEW, HEADER_CHILD_BROWSE, TEXT_BROWSE, 1);
        break;
    }
    case FRAME_MSG_DESTROY:
        CtlInstanceRelease<StoreStartPanelHeader>(hdr);
        break;
    case FRAME_MSG_PAINT:
        PaintBand(hdr, static_cast<const FrameMsgPaint *>(msg));
        break;
    case FRAME_MSG_SIZE:
        LayOutPanelHeader(id, static_cast<const FrameMsgSize *>(msg));
        break;
    case FRAME_MSG_MEASURE:
        MeasurePanelHeader(id, static_cast<const FrameMsgMeasure *>(msg));
        return 0;
    case FRAME_MSG_MOUSE_DOWN:
        // A press anywhere on the strip that reaches this frame counts as a click on the header.
        // The instance lookup guards the case where no record is attached to the frame.
        if (static_cast<const FrameMsgMouse *>(msg)->button == 0)
            if (const auto *h = CtlInstanceFind<StoreStartPanelHeader>(hdr))
                HeaderClick(h->panelIndex);
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // The second way to open the category: a notification with code 7 from the name text has
        // the same effect as a press on the strip.
        if (n->childCode == HEADER_CHILD_NAME && n->notifyCode == 7)
            if (const auto *h = CtlInstanceFind<StoreStartPanelHeader>(hdr))
                HeaderClick(h->panelIndex);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t StoreBannerProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        CreateBanner(hdr, uint32_t(*static_cast<const uintptr_t *>(msg)));
        break;
    case FRAME_MSG_DESTROY:
        CtlInstanceRelease<StoreBanner>(hdr);
        break;
    case FRAME_MSG_SIZE:
        if (const auto *b = CtlInstanceFind<StoreBanner>(hdr))
            LayOutBanner(b);
        break;
    // Asks for the root's full width, so the side fills have room, and for the picture's preferred
    // height. The texts do not count, because they are laid over the picture.
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        FrameSize root{};
        FrameGetPlacement(0, nullptr, &root, nullptr, nullptr);
        m->size[0] = root.w;
        m->size[1] = FrameGetPreferredSize(FrameGetChild(hdr->frameId, BANNER_CHILD_PICTURE), 100000.0f, 100000.0f).h;
        return 0;
    }
    case FRAME_MSG_MOUSE_DOWN:
        if (static_cast<const FrameMsgMouse *>(msg)->button == 0)
            if (const auto *b = CtlInstanceFind<StoreBanner>(hdr)) {
                // The banner just reports the press; choosing the product is left to the page,
                // which receives this as a child notification.
                FrameNotifyParent(hdr->frameId, 6, intptr_t(b->kind), 0);
                StorePlayClickSound();
            }
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
