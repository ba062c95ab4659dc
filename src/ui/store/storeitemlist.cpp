/*
 * Shows the products of one category as a scrolling list of tiles under a header, and supplies the
 * procedures of the list, the header, the tile and the picture's hover frame. A new category is
 * not filled in at once: the view slides away, is refilled once it is nearly gone and slides back,
 * whereas cart and account changes refill it in place and keep the scroll position. A click on a
 * tile broadcasts its category and then its id; tiles mark themselves from that broadcast, and the
 * list remembers the id for the tiles it makes after a slide. A tile's picture appears when its
 * art file is ready, at creation or later by message.
 */
#include "ui/store/storeitemlist.h"

#include <algorithm>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/textapi.h"
#include "ui/char/uicharselect.h"
#include "ui/controls/uictlanimselection.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/store/storeart.h"
#include "ui/store/storecart.h"
#include "ui/store/storemsg.h"

namespace {

constexpr int LOG_WARNING = 2;
constexpr uint32_t ART_CATEGORY_ICON = 200559;
constexpr uint32_t ART_HOVER = 296963;
constexpr float ICON_SIZE = 16;
constexpr float HEADER_FADE_SECONDS = 0.125f;
constexpr uint32_t STYLE_VIEW = 0x20300;
constexpr uint32_t STYLE_VIEW_PART = 0x300;
constexpr uint32_t STYLE_TITLE = 0x4300;
constexpr uint32_t STYLE_MARKER = 0x1380;
constexpr int32_t TEXT_STYLE_HEADER = 8;
constexpr int32_t TEXT_STYLE_TITLE = 1;
// Both layout and measuring take these heights through PictureParams, so the two passes agree.
constexpr float PICTURE_HEIGHT = 128;
constexpr float PICTURE_HEIGHT_TALL = 200;

enum : int32_t { LIST_CHILD_VIEW = 0 };
enum : int32_t { HEADER_CHILD_TEXT = 0, HEADER_CHILD_ICON = 1 };
// The marker exists only while its tile is the selected one. Compact tiles have neither a marker
// nor an icon.
enum : int32_t { TILE_CHILD_PICTURE = 0, TILE_CHILD_TITLE = 1, TILE_CHILD_MARKER = 2, TILE_CHILD_ICON = 3 };

// Tiles stand in this order on every list; equal keys keep insertion order.
constexpr uint8_t s_storeDisplayOrder[STORE_IDS] = {
    2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0,  10,  // 0-19
    99, 99, 99, 99, 99, 99, 99, 38, 39, 40, 41, 2,  3,  4,  5,  6,  7,  50, 50, 50,  // 20-39
    50, 50, 50, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 29, 50, 20, 21,  // 40-59
    22, 11, 61, 1,  2,  3,  4,  1,  30, 31, 0,  36, 37, 0,  45, 46, 0,  32, 33, 0,   // 60-79
    40, 41, 42, 0,  43, 44, 0,  23, 24, 25, 38, 39, 0,  47, 48, 0,  34, 35, 0,  0,   // 80-99
};

// Indexed by category. SetHeaderCategory uses text id 0 for a category beyond the table.
constexpr uint32_t s_headerTexts[] = {32943, 32944};

using M = FrameMarginsParams;

// The frame that answers writes its cart through the pointer; without an answer the result stays
// null, so callers must check it. Asking each time saves the list from holding a pointer to a cart
// it doesn't own.
StoreShopCart *FetchCart() {
    StoreShopCart *cart = nullptr;
    FrameBroadcastMsg(STORE_MSG_GET_CART, nullptr, &cart);
    return cart;
}

// Gives an image its art: natural is the size to show it at, and extent the fraction of the
// texture used, counted from the corner {0, 0}. The handle made here is closed once the image has
// been given the material; a null material is passed on but not closed.
void SetArt(FrameId image, uint32_t fileId, FrameSize natural, FrameTexPoint extent) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    HGrMaterial material = StoreCreateArtMaterial(path);
    CtlImgSetImage(image, material, natural, extent, {0, 0});
    if (material)
        GrMaterialClose(material);
}

FrameId MakeIcon(FrameId parent, int32_t code) {
    const FrameId icon = FrameCreate(parent, 0, code, CtlImgProc, 0, nullptr);
    SetArt(icon, ART_CATEGORY_ICON, {ICON_SIZE, ICON_SIZE}, {1, 1});
    return icon;
}

// Places a child when it exists; a missing child takes no room.
void Place(FrameId child, uint32_t flags, FrameRect *margins, FrameMarginsParams *params = nullptr) {
    if (child)
        FrameMarginsPlace(child, flags, margins, params);
}

// Counterpart of Place for the measuring pass. A missing child leaves both the margins and the
// occupied size as they were.
void Measure(FrameId child, uint32_t flags, FrameRect *margins, FrameSize *occupied,
             FrameMarginsParams *params = nullptr) {
    if (child)
        FrameMarginsMeasure(child, flags, margins, occupied, params);
}

// ---------------------------------------------------------- header

struct StoreItemListHeader {
    FrameId frameId;
};

// Places the text and then the icon, with half a font height as the gap before each. The order
// matters, because each step works on the margins the one before has left.
void LayOutHeader(FrameId id, const FrameMsgSize *size) {
    const float h = FrameGetFontHeight(id) * 0.5f;
    FrameRect margins = size->rect;
    FrameMarginsShrink(h, M::LEFT, &margins);
    Place(FrameGetChild(id, HEADER_CHILD_TEXT), 0x114, &margins);
    FrameMarginsShrink(h, M::RIGHT, &margins);
    Place(FrameGetChild(id, HEADER_CHILD_ICON), 0x130, &margins);
}

// Repeats the steps of LayOutHeader in the same order, so the size asked for matches what the
// layout uses. A change to gaps, flags or order belongs in both.
void MeasureHeader(FrameId id, const FrameMsgMeasure *m) {
    const float h = FrameGetFontHeight(id) * 0.5f;
    FrameRect margins{0, 0, m->maxWidth, m->maxHeight};
    FrameSize occupied{0, 0};
    FrameMarginsReserve(h, M::LEFT, &margins, &occupied);
    Measure(FrameGetChild(id, HEADER_CHILD_TEXT), 0x114, &margins, &occupied);
    FrameMarginsReserve(h, M::RIGHT, &margins, &occupied);
    Measure(FrameGetChild(id, HEADER_CHILD_ICON), 0x130, &margins, &occupied);
    m->size[0] = occupied.w;
    m->size[1] = occupied.h;
}

void SetHeaderCategory(FrameId id, uint32_t category) {
    const FrameId text = FrameGetChild(id, HEADER_CHILD_TEXT);
    if (!text)
        return;
    // The old text stays set while it fades out, so the words don't vanish before the fade has
    // ended.
    if (category == STORE_LIST_NO_CATEGORY) {
        FrameFade(text, 1, 0, HEADER_FADE_SECONDS, 0);
        return;
    }
    FrameFade(text, 0, 1, HEADER_FADE_SECONDS, 0);
    if (category < std::size(s_headerTexts))
        CtlTextSetCodedText(text, TextEncodeId(s_headerTexts[category]));
    else
        CtlTextSetCodedText(text, TextEncodeId(0));
}

// ---------------------------------------------------------- tile

struct StoreItemTile {
    FrameId frameId;
    uint32_t storeId;
};

// Null for an id outside the catalogue. Such a tile can exist, so every user of the record checks
// it first.
const StoreRecord *TileRecord(const StoreItemTile *t) {
    return t->storeId < STORE_IDS ? &ConstStoreGet(t->storeId) : nullptr;
}

// The part of the 256 x 256 picture art a product's tile shows.
FrameSize PictureSize(uint32_t storeId, const StoreRecord &r) {
    // The two single products are tested before the layout, so it cannot change their size.
    // Product 40 falls in the range below and gets 185 x 256 whatever its layout is.
    if (storeId == 54)
        return {230, 230};
    if (storeId == 56)
        return {256, 256};
    const uint32_t layout = StoreRecordLayout(r);
    if ((storeId >= 37 && storeId <= 42) || layout == 1 || layout == 3)
        return {185, 256};
    return {256, 256};
}

// Does nothing for an unknown product. CreateTile calls it when the file is already there, and the
// tile procedure when the file arrives later.
void ShowPicture(const StoreItemTile *t) {
    const StoreRecord *r = TileRecord(t);
    const FrameId image = FrameGetChild(t->frameId, TILE_CHILD_PICTURE);
    if (!r || !image)
        return;
    const FrameSize s = PictureSize(t->storeId, *r);
    // The art is 256 units on a side, so dividing by 256 turns the size into a texture fraction:
    // 185 x 256 shows about 0.72 of the width and the full height. Using one size for both keeps
    // the picture undistorted.
    SetArt(image, StoreRecordArt(*r, 0), s, {s.w / 256, s.h / 256});
}

// Brings the marker in line with the selected id. It is created only when missing and destroyed
// only when present, so hearing the same selection twice, by broadcast and from the list, does no
// harm.
void SelectTile(const FrameMsgHdr *hdr, const StoreItemTile *t, uint32_t storeId) {
    if (hdr->styles & STORE_TILE_STYLE_COMPACT)
        return;
    const FrameId marker = FrameGetChild(t->frameId, TILE_CHILD_MARKER);
    if (storeId == t->storeId && !marker) {
        const FrameId m = FrameCreate(t->frameId, STYLE_MARKER, TILE_CHILD_MARKER, UiCtlAnimSelectionProc, 0, nullptr);
        FrameSetLayer(m, 1);
    } else if (storeId != t->storeId && marker) {
        FrameDestroy(marker);
    }
    FrameInvalidate(t->frameId);
}

// Builds a tile even for an unknown id: it gets text id 0, no picture and a warning in the log.
void CreateTile(const FrameMsgHdr *hdr, uint32_t storeId) {
    const FrameId id = hdr->frameId;
    auto *t = CtlInstanceCreate<StoreItemTile>(hdr, id, storeId);
    const StoreRecord *r = TileRecord(t);
    if (!r)
        LogMsgA(LOG_WARNING, "Store: tile of unknown product %u", storeId);
    const FrameId title = FrameCreate(id, STYLE_TITLE, TILE_CHILD_TITLE, CtlTextProc,
                                      reinterpret_cast<uintptr_t>(TextEncodeId(r ? r->nameId : 0)), nullptr);
    FrameSetTextStyle(title, TEXT_STYLE_TITLE);
    if (!(hdr->styles & STORE_TILE_STYLE_COMPACT))
        MakeIcon(id, TILE_CHILD_ICON);
    const FrameId picture = FrameCreate(id, 0, TILE_CHILD_PICTURE, CtlImgProc, 0, u"ImgItem");
    FramePushClass(picture, StoreHoverHighlightProc, 0);
    // The picture takes part in hovering only; its other mouse flags are cleared, which leaves
    // clicks to the tile, registered for button 0 on the next line.
    FrameSetMouseFlags(picture, FRAME_MOUSE_HOVER, ~FRAME_MOUSE_HOVER);
    FrameSetMouseFlags(id, FRAME_MOUSE_BUTTON0, 0);
    FrameRegisterMsg(id, STORE_MSG_FILE_READY);
    FrameRegisterMsg(id, STORE_MSG_SELECT_PRODUCT);
    // The file may have been ready before this tile existed, in which case waiting for the message
    // alone could leave the picture empty. Otherwise STORE_MSG_FILE_READY brings it.
    if (r && StoreFileIsReady(StoreRecordArt(*r, 0)))
        ShowPicture(t);
}

FrameMarginsParams PictureParams(uint32_t styles) {
    FrameMarginsParams p{};
    // Only the height is given as input; the width is left to the margin code.
    p.inputMask = M::INPUT_HEIGHT;
    p.height = (styles & STORE_TILE_STYLE_TALL) ? PICTURE_HEIGHT_TALL : PICTURE_HEIGHT;
    return p;
}

void LayOutTile(const FrameMsgHdr *hdr, const FrameMsgSize *size) {
    // A frame without area is not laid out. Written this way, the test also turns away sizes that
    // are not numbers.
    if (!(size->width > 0 && size->height > 0))
        return;
    const FrameId id = hdr->frameId;
    const float h = FrameGetFontHeight(id) * 0.5f;
    FrameRect margins = size->rect;
    FrameMarginsShrink(h, M::LEFT | M::RIGHT | M::TOP, &margins);
    FrameMarginsParams picture = PictureParams(hdr->styles);
    // Compact tiles stack the picture above the title and stop here, since they have neither icon
    // nor marker to place.
    if (hdr->styles & STORE_TILE_STYLE_COMPACT) {
        Place(FrameGetChild(id, TILE_CHILD_PICTURE), 0x112, &margins, &picture);
        FrameMarginsShrink(h, M::TOP, &margins);
        Place(FrameGetChild(id, TILE_CHILD_TITLE), 0x12, &margins);
        return;
    }
    // The icon goes first, then the picture, and the title gets what is left beside the picture.
    // Another order would hand out the space differently.
    Place(FrameGetChild(id, TILE_CHILD_ICON), 0x121, &margins);
    FrameMarginsShrink(h, M::LEFT | M::TOP, &margins);
    Place(FrameGetChild(id, TILE_CHILD_PICTURE), 0x94, &margins, &picture);
    FrameMarginsShrink(h, M::LEFT, &margins);
    Place(FrameGetChild(id, TILE_CHILD_TITLE), 6, &margins);
    // The marker frames the whole tile, so it takes the full rectangle and not the shrunken
    // margins.
    if (const FrameId marker = FrameGetChild(id, TILE_CHILD_MARKER))
        FrameSetRect(marker, {size->rect.x0, size->rect.y0},
                     {size->rect.x1 - size->rect.x0, size->rect.y1 - size->rect.y0});
}

void MeasureTile(const FrameMsgHdr *hdr, const FrameMsgMeasure *m) {
    const FrameId id = hdr->frameId;
    const float h = FrameGetFontHeight(id) * 0.5f;
    const FrameMarginsParams fixed = PictureParams(hdr->styles);
    if (hdr->styles & STORE_TILE_STYLE_COMPACT) {
        const FrameSize title = FrameGetPreferredSize(FrameGetChild(id, TILE_CHILD_TITLE), m->maxWidth, m->maxHeight);
        const FrameSize pic = FrameGetPreferredSize(FrameGetChild(id, TILE_CHILD_PICTURE), m->maxWidth, fixed.height);
        // Picture and title are stacked, so the wider one sets the width and the heights add up.
        // With a font height of 20 the gap h is 10: a title 15 high under a 128 picture needs 15 +
        // 128 + 30 = 173.
        m->size[0] = 2 * h + std::max(pic.w, title.w);
        m->size[1] = title.h + fixed.height + 3 * h;
        return;
    }
    FrameRect margins{0, 0, m->maxWidth, m->maxHeight};
    FrameSize occupied{0, 0};
    FrameMarginsReserve(h, M::TOP | M::LEFT | M::RIGHT, &margins, &occupied);
    Measure(FrameGetChild(id, TILE_CHILD_ICON), 0x130, &margins, &occupied);
    const float above = occupied.h;
    // Picture and title are collected in a size of their own, because they stand side by side
    // below the icon; adding them to occupied would mix the two rows.
    FrameSize row{0, 0};
    // A copy, because measuring writes the resulting size into the parameters, and that result is
    // read below.
    FrameMarginsParams picture = fixed;
    Measure(FrameGetChild(id, TILE_CHILD_PICTURE), 0x94, &margins, &row, &picture);
    FrameMarginsReserve(h, M::LEFT, &margins, &row);
    FrameMarginsParams title{};
    Measure(FrameGetChild(id, TILE_CHILD_TITLE), 6, &margins, &row, &title);
    m->size[0] = occupied.w + row.w;
    // The row is as high as its taller part: with 26 above, a 128 picture and a 40 title give 26 +
    // 128 = 154.
    m->size[1] = above + std::max(picture.h, title.h);
}

// Does not mark the tile itself: the selection broadcast comes back to every registered tile,
// which sets this marker and removes the old one. An unknown product has no category to announce,
// but its id is still sent.
void ClickTile(const StoreItemTile *t) {
    const StoreRecord *r = TileRecord(t);
    if (r)
        FrameBroadcastMsg(STORE_MSG_SHOW_CATEGORY, FrameMsgFromValue(int32_t(StoreRecordCategory(*r))), nullptr);
    FrameBroadcastMsg(STORE_MSG_SELECT_PRODUCT, FrameMsgFromValue(int32_t(t->storeId)), nullptr);
    StorePlayClickSound();
}

// ---------------------------------------------------------- list

class StoreItemList : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override;
    void OnRender(const FrameMsgRenderBegin *msg) override;
    void OnLayout(const FrameMsgSize *msg) override;

    void OnCategory(uint32_t value);
    void Refill(bool keepScroll);
    void View(StoreItemListView *view) const {
        *view = {slide.current, slide.target, category, selectedItem};
    }
    // No product until the first selection message. It is kept here because tiles created after a
    // category slide did not hear that broadcast.
    uint32_t selectedItem = uint32_t(-1);

private:
    FrameId ViewFrame() const { return FrameGetChild(m_frameId, LIST_CHILD_VIEW); }
    void PlaceView() const;
    void SendHeader(uint32_t value) const {
        if (const FrameId view = ViewFrame())
            if (const FrameId header = CtlViewGetHeader(view))
                CtlSendMsgValue(header, STORE_LIST_HEADER_MSG_CATEGORY, value);
    }

    // Current and target both start at 0, so the first render counts as the end of a slide-out: it
    // sets the target to 1, fills the list if a category is already known, and the view slides in.
    SmoothDamp slide{0.125f, 0, 0, 0};
    FrameSize size{0, 0};
    uint32_t category = STORE_LIST_NO_CATEGORY;
};

void StoreItemList::OnCreate(const void *) {
    const CtlViewChild page{STYLE_VIEW_PART, CtlFrameListProc, 0};
    const FrameId view = FrameCreate(m_frameId, STYLE_VIEW, LIST_CHILD_VIEW, UiCtlViewProc,
                                     reinterpret_cast<uintptr_t>(&page), nullptr);
    CtlViewSetHeader(view, {STYLE_VIEW_PART, StoreItemListHeaderProc, 0});
    // Order comes from the display key, so Refill can add tiles in catalogue order.
    CtlFrameListSetSortFunc(CtlViewGetPage(view), StoreItemListSort);
    // Broadcasts and the render message need this registration; a new broadcast case in
    // StoreItemListProc needs its id here too. STORE_LIST_MSG_GET_VIEW is sent straight to the
    // list and doesn't.
    for (uint32_t id : {uint32_t(FRAME_MSG_RENDER_BEGIN), UI_MSG_ACCOUNT_REFRESH, uint32_t(STORE_MSG_ITEM_ADDED),
                        uint32_t(STORE_MSG_CATEGORY_SHOWN), uint32_t(STORE_MSG_SELECT_PRODUCT), uint32_t(STORE_MSG_ITEM_REMOVED),
                        uint32_t(STORE_MSG_QUANTITY_CHANGED), uint32_t(STORE_MSG_REGION_SWITCHED)})
        FrameRegisterMsg(m_frameId, id);
}

void StoreItemList::OnLayout(const FrameMsgSize *msg) {
    // Remembered because PlaceView also runs on each render, when no size message is at hand.
    size = {msg->width, msg->height};
    PlaceView();
}

// One screen height below its place at 0, in place at 1.
void StoreItemList::PlaceView() const {
    const FrameId view = ViewFrame();
    if (!view)
        return;
    FrameSize root{};
    FrameGetPlacement(0, nullptr, &root, nullptr, nullptr);
    // The offset shrinks as the slide goes on: with a root height of 600, current 0 gives -600,
    // 0.25 gives -450 and 1 gives 0.
    FrameSetRect(view, {10, root.h * slide.current - root.h}, size);
}

void StoreItemList::OnRender(const FrameMsgRenderBegin *msg) {
    const bool slidingOut = slide.target == 0;
    MathSmoothDamp(&slide, msg->seconds);
    // A damped value only creeps towards its target, so waiting for exactly 0 could take very
    // long. At 0.01 the view is 99 percent of a screen height away, and the change of tiles goes
    // unseen.
    if (slidingOut && slide.current < 0.01f) {
        slide.target = 1;
        Refill(false);
        if (const FrameId view = ViewFrame()) {
            const FrameId page = CtlViewGetPage(view);
            // Tiles have their store id as child code, so walking all ids finds each one present.
            // The new tiles learn the current selection here.
            for (int32_t code = 0; code < int32_t(STORE_IDS); ++code)
                if (const FrameId tile = page ? FrameGetChild(page, code) : 0)
                    CtlSendMsgValue(tile, STORE_TILE_MSG_SELECT, selectedItem);
        }
    }
    PlaceView();
}

void StoreItemList::OnCategory(uint32_t value) {
    if (value == category)
        return;
    category = value;
    // During a slide-out only the category is replaced, so of several quick changes just the last
    // is filled in. Otherwise the slide-out starts now and the header fades with it; OnRender does
    // the refill.
    if (slide.target != 0) {
        slide.target = 0;
        SendHeader(STORE_LIST_NO_CATEGORY);
    }
}

// Rebuilds the tiles from the products the cart reports as offered. Without a category, as before
// the first one is shown, it leaves everything alone.
void StoreItemList::Refill(bool keepScroll) {
    if (category == STORE_LIST_NO_CATEGORY)
        return;
    const FrameId view = ViewFrame();
    const FrameId page = view ? CtlViewGetPage(view) : 0;
    if (!page)
        return;
    // Read before the page is reset, since the position is set to 0 below.
    const int32_t pos = keepScroll ? CtlViewGetVScrollData(view).pos : 0;
    CtlSendMsg70(page);
    CtlViewSetVScrollPos(view, 0);
    // An unknown category is logged and leaves no tiles, but the header is still told about it.
    if (category >= ConstStoreGetCategoryCount()) {
        LogMsgA(LOG_WARNING, "Store: item list asked for category %u, which does not exist", category);
    } else {
        const StoreShopCart *cart = FetchCart();
        const ConstStoreCategory range = ConstStoreGetCategory(category);
        // The range holds pointers to records and its last entry belongs to it, hence the <=.
        // Without a cart or a first row the loop adds nothing.
        for (const StoreRecord *const *row = range.first; cart && row && row <= range.last; ++row)
            if (cart->IsOffered((*row)->index))
                CtlFrameListAddItem(page, 0, int32_t((*row)->index), StoreItemTileProc, (*row)->index);
    }
    SendHeader(category);
    // Restored only after the tiles are back, when there is again something to scroll.
    if (keepScroll)
        CtlViewSetVScrollPos(view, pos);
}

}  // namespace

uint32_t StoreDisplayKey(uint32_t storeId) {
    // Unknown ids get the largest key and so sort after all products of the table.
    return storeId < STORE_IDS ? s_storeDisplayOrder[storeId] : 0xFFFFFFFFu;
}

int32_t StoreItemListSort(FrameId a, FrameId b) {
    const uint32_t ka = StoreDisplayKey(CtlSendMsgGetWord(a, STORE_TILE_MSG_GET_ID));
    const uint32_t kb = StoreDisplayKey(CtlSendMsgGetWord(b, STORE_TILE_MSG_GET_ID));
    // Answers 1 only if b belongs strictly before a. Products 17 and 18 have keys 19 and 0, so
    // (17, 18) gives 1 and (18, 17) gives 0; products 8 and 19 share key 10 and give 0 both ways,
    // which leaves them in insertion order.
    return kb < ka ? 1 : 0;
}

int32_t StoreItemListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The instance slot can be empty, for instance while the create message is on its way, so the
    // store messages are handled only once there is a list.
    auto *list = hdr->param && *hdr->param ? UiCtlInstancePtr<StoreItemList>(hdr) : nullptr;
    if (list) {
        switch (hdr->msgId) {
        case UI_MSG_ACCOUNT_REFRESH:
        case STORE_MSG_ITEM_ADDED:
        case STORE_MSG_ITEM_REMOVED:
        // These can change what is offered within the same category, so the tiles are rebuilt but
        // the reader keeps his place. A region switch below starts again from the top.
        case STORE_MSG_QUANTITY_CHANGED:
            list->Refill(true);
            break;
        case STORE_MSG_CATEGORY_SHOWN:
            list->OnCategory(uint32_t(FrameMsgValue(msg)));
            break;
        case STORE_MSG_SELECT_PRODUCT:
            list->selectedItem = uint32_t(FrameMsgValue(msg));
            break;
        case STORE_MSG_REGION_SWITCHED:
            list->Refill(false);
            break;
        case STORE_LIST_MSG_GET_VIEW:
            list->View(static_cast<StoreItemListView *>(out));
            // The 1 tells StoreItemListGetView that the view was filled in.
            return 1;
        default:
            break;
        }
    }
    return UiCtlInstanceProc<StoreItemList>(hdr, msg, out);
}

bool StoreItemListGetView(FrameId list, StoreItemListView *view) {
    *view = {};
    // The class is checked because another control could take the same message number for
    // something else. On failure the view stays zeroed.
    if (!list || !FrameIsValid(list) || !FrameHasClass(list, StoreItemListProc))
        return false;
    return FrameSendMsg(list, STORE_LIST_MSG_GET_VIEW, nullptr, view) != 0;
}

int32_t StoreItemListHeaderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        CtlInstanceCreate<StoreItemListHeader>(hdr, id);
        MakeIcon(id, HEADER_CHILD_ICON);
        const FrameId text = FrameCreate(id, 0, HEADER_CHILD_TEXT, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(text, TEXT_STYLE_HEADER);
        // A fade of no duration makes the text invisible from the start; the first category
        // message fades it in.
        FrameFade(text, 0, 0, 0, FRAME_FADE_FROM_SOURCE);
        break;
    }
    case FRAME_MSG_DESTROY:
        CtlInstanceRelease<StoreItemListHeader>(hdr);
        break;
    case FRAME_MSG_SIZE:
        LayOutHeader(id, static_cast<const FrameMsgSize *>(msg));
        break;
    case FRAME_MSG_MEASURE:
        MeasureHeader(id, static_cast<const FrameMsgMeasure *>(msg));
        return 0;
    case STORE_LIST_HEADER_MSG_CATEGORY:
        SetHeaderCategory(id, uint32_t(CtlMsgArg(msg)));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t StoreItemTileProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // The create message points to the create parameter, which is the store id that Refill
        // passed when adding the tile.
        CreateTile(hdr, uint32_t(*static_cast<const uintptr_t *>(msg)));
        break;
    case FRAME_MSG_DESTROY:
        CtlInstanceRelease<StoreItemTile>(hdr);
        break;
    default:
        break;
    }
    // Looked up after the switch above, so that creation finds the new instance and destruction
    // doesn't go on with a pointer fetched before the release.
    const StoreItemTile *t = CtlInstanceFind<StoreItemTile>(hdr);
    if (t) {
        switch (hdr->msgId) {
        case FRAME_MSG_MOUSE_DOWN:
            if (static_cast<const FrameMsgMouse *>(msg)->button == 0)
                ClickTile(t);
            break;
        case FRAME_MSG_SIZE:
            LayOutTile(hdr, static_cast<const FrameMsgSize *>(msg));
            break;
        case FRAME_MSG_MEASURE:
            MeasureTile(hdr, static_cast<const FrameMsgMeasure *>(msg));
            return 0;
        case STORE_TILE_MSG_GET_ID:
            if (out)
                *static_cast<uint32_t *>(out) = t->storeId;
            return 0;
        // The first comes from the list to a tile it has just made, the second is the broadcast of
        // a click; both carry the selected id.
        case STORE_TILE_MSG_SELECT:
        case STORE_MSG_SELECT_PRODUCT:
            SelectTile(hdr, t, uint32_t(CtlMsgArg(msg)));
            return 0;
        case STORE_MSG_FILE_READY: {
            const StoreRecord *r = TileRecord(t);
            // The message goes out for any file, so the tile compares it with its own art id
            // before it loads the picture.
            if (r && uint32_t(FrameMsgValue(msg)) == StoreRecordArt(*r, 0))
                ShowPicture(t);
            return 0;
        }
        default:
            break;
        }
    }
    return FrameDefProc(hdr, msg, out);
}

// Pushed on top of the image class of a tile picture; it adds the hover frame and passes each
// message on.
int32_t StoreHoverHighlightProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if ((paint->layers & 0x20) && FrameIsMouseOver(hdr->frameId)) {
            const FrameRect &f = paint->frame;
            // The frame reaches 4 units past the picture on each side: a 100 x 128 picture gets
            // one of 108 x 136.
            const FrameRect grown{f.x0 - 4, f.y0 - 4, f.x1 + 4, f.y1 + 4};
            const FrameBorders borders{14, 14, 14, 14};
            char16_t path[3];
            BuildArchiveFilePath(ART_HOVER, path);
            FrameContentAddNineGrid(hdr->frameId, &grown, &borders, path, {32, 32}, 7, 26, 5, nullptr);
        }
        break;
    }
    case FRAME_MSG_MOUSE_OVER:
        // Whether the mouse is over the picture is read only while painting, so a change has to
        // cause a repaint for the frame to come or go.
        FrameInvalidate(hdr->frameId);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
