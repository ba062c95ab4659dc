/*
 * Runs the left and right halves of an open book spread as frame procedures that name
 * BkPageBaseProc as their base class. The create message allocates a small per-frame record and
 * builds the children; a page message then looks up the page's state, refills texts and art, and
 * switches children on or off. Placement is separate: a relayout is requested, and the size
 * message hands out space from one shrinking margin rectangle, so the order of placement matters.
 * The right half ends an update by sending itself the missing-page message, which has the last
 * word on visibility. Button clicks leave as notices to the parent.
 */
#include "ui/game/book/bookspread.h"

#include <algorithm>
#include <string>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlsmall.h"
#include "ui/game/book/bookart.h"
#include "ui/game/book/bookreader.h"
#include "ui/game/book/booksheet.h"

namespace {

using M = FrameMarginsParams;

constexpr uint32_t TEXT_REMOVE = 69950;
constexpr uint32_t TEXT_ACTION = 31437;
constexpr uint32_t TEXT_ADD = 69948;
constexpr uint32_t TEXT_MISSING = 69949;
constexpr uint32_t TEXT_PAGE_NUMBER = 4;
constexpr uint32_t STYLE_BUTTON = 0x20100;
constexpr uint32_t STYLE_BAR = 0x1100;
constexpr uint32_t STYLE_CHILD = 0x100;
constexpr uint32_t STYLE_BODY = 0x20100;
constexpr float BUTTON_MIN_W = 100;
constexpr float MISSING_ART = 128;
// Fractions of a 128-unit edge: 101/128 is about 0.789 and 103/128 about 0.805.
constexpr FrameTexPoint MISSING_EXTENT{101.0f / 128, 103.0f / 128};
constexpr uint32_t MOUSE_ALL = 0xFFFFFFFF;
constexpr uint32_t OUTPOST_MAP = 0;

// Per-frame record, owned through the frame's param slot. Page stays -1 until the first page
// message, so the first real page counts as a change in BkPageRightUpdate.
struct BkPageHalf {
    int32_t page = -1;
};

// The param is a pointer to a slot that holds the record's address. The result is null both when
// there is no slot and when the slot is still empty, so callers have to test it.
template <class T>
T *Object(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<T *>(*hdr->param) : nullptr;
}

// Allocates only into an empty slot; a second create message keeps the existing record instead of
// leaking it.
void CreateHalf(const FrameMsgHdr *hdr) {
    if (hdr->param && !*hdr->param)
        *hdr->param = reinterpret_cast<uintptr_t>(new BkPageHalf());
}

// Deleting null is harmless, so an empty slot needs no test. Zeroing the slot makes messages that
// arrive later see no record rather than a dangling one.
void DestroyHalf(const FrameMsgHdr *hdr) {
    delete Object<BkPageHalf>(hdr);
    if (hdr->param)
        *hdr->param = 0;
}

// Answers true only when the visibility really flipped, which lets callers ask for a new layout
// just when one is needed. A null frame counts as unchanged.
bool ShowChanged(FrameId frame, bool show) {
    if (!frame || bool(FrameIsShown(frame)) == show)
        return false;
    FrameShow(frame, show);
    return true;
}

bool Shown(FrameId frame) {
    return frame && FrameIsShown(frame);
}

// A context whose book equals ITEM_BOOKS means that no book is open, so callers get null for it
// just as for a missing context.
const BkContext *OpenBook() {
    const BkContext *context = BkContextGet();
    return context && context->book != ITEM_BOOKS ? context : nullptr;
}

FrameRect ClientMargins(const void *msg) {
    const auto *size = static_cast<const FrameMsgSize *>(msg);
    return {0, 0, size->width, size->height};
}

// ------------------------------------------------------------------- left

void LeftCreate(FrameId id) {
    FrameSetMouseFlags(id, 0, MOUSE_ALL);
    FrameCreate(id, STYLE_BUTTON, BK_LEFT_REMOVE, UiCtlBtnProc, TextEncodeIdParam(TEXT_REMOVE), u"BtnRemove");
    FrameCreate(id, STYLE_BUTTON, BK_LEFT_ACTION, UiCtlBtnProc, TextEncodeIdParam(TEXT_ACTION), u"BtnAction");
    FrameCreate(id, STYLE_BAR, BK_LEFT_BAR, UiCtlBarProc, 0, u"Bar");
    FrameCreate(id, STYLE_CHILD, BK_LEFT_PICTURE, BkPageArtProc, 0, u"Picture");
    FrameCreate(id, STYLE_CHILD, BK_LEFT_NAME, BkLabelProc, 0, u"Name");
    // Messages carry a pointer to their data, so the value needs a local to point at.
    // BkPageLeftProc has no case for this message and passes it on to FrameDefProc.
    const uint32_t side = BK_PAGE_SIDE_LEFT;
    FrameSendMsg(id, BK_PAGE_BASE_MSG_SIDE, &side, nullptr);
}

// Refreshes the left half for a page. Picture and remove button follow the page's state, the
// action button follows the book, and a new layout is requested only if a child appeared or
// vanished. An empty book name leaves the label's old text in place.
void BkPageLeftSetPage(FrameId id, BkPageHalf *half, int32_t page) {
    half->page = page;
    BkPageState state{};
    BkPageGetState(uint32_t(page), &state);
    if (const std::u16string name = BkGetBookName(); !name.empty())
        if (const FrameId label = FrameGetChild(id, BK_LEFT_NAME))
            CtlTextSetCodedText(label, name.c_str());
    const FrameId picture = FrameGetChild(id, BK_LEFT_PICTURE);
    const ConstItemPageDef *def = state.itemPageDef;
    // All three are needed: a missing page, a page without a definition and a definition with file
    // id 0 all count as having no picture.
    const bool hasPicture = state.present && def && def->fileId;
    if (hasPicture) {
        // The two flags are independent: one picks model (0) or other art (1), the other picks the
        // icon or the illustration layout. A page with neither flag gives 1 and the illustration
        // layout.
        const BkPageArtMsg art{(def->flags & BK_PAGE_FLAG_MODEL) ? 0u : 1u, def->fileId,
                               (def->flags & BK_PAGE_FLAG_ICON) ? BK_PAGE_ART_LAYOUT_ICON : BK_PAGE_ART_LAYOUT_ILLUS,
                               0};
        FrameSendMsg(picture, BK_PAGE_ART_MSG_SET, &art, nullptr);
    }
    bool relayout = ShowChanged(picture, hasPicture);
    // Tells the base page which background to use: 0 with a picture, 1 for the plain one.
    const uint32_t variant = hasPicture ? 0 : 1;
    FrameSendMsg(id, BK_PAGE_BASE_MSG_VARIANT, &variant, nullptr);
    // The |= operator evaluates its right side even when relayout is already true. A
    // short-circuiting || would skip the call and leave the button's visibility stale.
    relayout |= ShowChanged(FrameGetChild(id, BK_LEFT_REMOVE),
                            state.present && def && (def->flags & BK_PAGE_FLAG_REMOVABLE));
    const BkContext *book = OpenBook();
    if (const FrameId action = FrameGetChild(id, BK_LEFT_ACTION)) {
        relayout |= ShowChanged(action, book && (book->bookDef.flags & BK_BOOK_FLAG_ACTION));
        // The button stays visible on other maps but is disabled. The map is read when a page is
        // set, so the state is as fresh as the last page message.
        FrameEnable(action, MissionCliGetMap() == OUTPOST_MAP);
    }
    if (relayout)
        FrameInvalidateLayout(id);
}

// A hidden button takes no space. A shown one is put at the bottom centre and consumes its height,
// so the next button placed lands above it.
void PlaceButton(FrameId button, FrameRect *m) {
    if (!Shown(button))
        return;
    const FrameSize size = FrameGetPreferredSize(button, m->x1 - m->x0, m->y1 - m->y0);
    // Short captions still get a button 100 wide: a preferred width of 60 becomes 100, while 140
    // stays 140.
    FrameMarginsPlaceSized(button, M::BOTTOM | M::CENTER | M::CONSUME_V, m, std::max(size.w, BUTTON_MIN_W), size.h);
}

// The margins are a private copy that shrinks with each consuming placement. Name and bar take the
// top, then action is placed before remove and so lies below it; the picture is centred in
// whatever remains and therefore has to come last.
void LeftLayout(FrameId id, FrameRect m) {
    FrameMarginsPlaceSized(FrameGetChild(id, BK_LEFT_NAME), M::TOP | M::FILL_H | M::CONSUME_V, &m);
    FrameMarginsPlaceSized(FrameGetChild(id, BK_LEFT_BAR), M::TOP | M::FILL_H | M::CONSUME_V, &m);
    PlaceButton(FrameGetChild(id, BK_LEFT_ACTION), &m);
    PlaceButton(FrameGetChild(id, BK_LEFT_REMOVE), &m);
    const FrameId picture = FrameGetChild(id, BK_LEFT_PICTURE);
    if (Shown(picture))
        FrameMarginsPlaceSized(picture, M::CENTER, &m);
}

// ------------------------------------------------------------------ right

void RightCreate(FrameId id) {
    FrameSetMouseFlags(id, 0, MOUSE_ALL);
    if (const FrameId add = FrameCreate(id, STYLE_CHILD, BK_RIGHT_ADD, BkSmallButtonProc, 0, u"BtnAdd")) {
        const uint32_t row = BK_SMALL_ROW_ADD2;
        FrameSendMsg(add, BK_SMALL_BUTTON_MSG_ROW, &row, nullptr);
    }
    FrameCreate(id, STYLE_BAR, BK_RIGHT_BAR, UiCtlBarProc, 0, u"Bar");
    if (const FrameId picture = FrameCreate(id, STYLE_CHILD, BK_RIGHT_MISSING_PICTURE, CtlImgProc, 0, u"Missing")) {
        // Without a material the picture frame still exists, only with no image set. The handle
        // obtained here is closed here, after the image control has been given it.
        if (HGrMaterial material = BkArtGetMaterial(BK_ART_MISSING_PAGE)) {
            CtlImgSetImage(picture, material, {MISSING_ART, MISSING_ART}, MISSING_EXTENT, {0, 0});
            GrMaterialClose(material);
        }
    }
    // Describes the page that the scrolling view hosts, with BkBodyProc as its procedure. It is
    // passed by address, so it must outlive the FrameCreate call; BkPageRightUpdate later reaches
    // that page through CtlViewGetPage.
    const CtlViewChild page{0, BkBodyProc, 0};
    if (const FrameId body =
            FrameCreate(id, STYLE_BODY, BK_RIGHT_BODY, BkViewProc, reinterpret_cast<uintptr_t>(&page), u"Body"))
        FrameSetMouseFlags(body, 0, MOUSE_ALL);
    if (const FrameId label = FrameCreate(id, STYLE_CHILD, BK_RIGHT_ADD_LABEL, BkLabelProc, 0, u"TxtAdd"))
        CtlTextSetCodedText(label, TextEncodeId(TEXT_ADD));
    FrameCreate(id, STYLE_CHILD, BK_RIGHT_TITLE, BkLabelProc, 0, u"Title");
    if (const FrameId label = FrameCreate(id, STYLE_CHILD, BK_RIGHT_MISSING_LABEL, BkLabelProc, 0, u"TxtMissing"))
        CtlTextSetCodedText(label, TextEncodeId(TEXT_MISSING));
    FrameCreate(id, STYLE_CHILD, BK_RIGHT_NUMBER, BkCaptionProc, 0, u"Number");
    const uint32_t side = BK_PAGE_SIDE_RIGHT;
    FrameSendMsg(id, BK_PAGE_BASE_MSG_SIDE, &side, nullptr);
}

// Fills the right half for a page. The new page is stored before anything else because the missing
// message sent at the end makes RightSetMissing read it from the record.
void BkPageRightUpdate(FrameId id, BkPageHalf *half, int32_t page) {
    const int32_t old = half->page;
    half->page = page;
    BkPageState state{};
    BkPageGetState(uint32_t(page), &state);
    const FrameId body = FrameGetChild(id, BK_RIGHT_BODY);
    if (body && state.body) {
        if (const FrameId text = CtlViewGetPage(body))
            CtlTextMlSetCodedText(text, state.body);
        // Scrolling goes back to the top only for a different page, so refreshing the current page
        // with new text keeps the reader's position.
        if (old != page)
            CtlViewSetVScrollPos(body, 0);
    }
    // The results of ShowChanged can be ignored in this function, since RightSetMissing requests a
    // layout unconditionally.
    ShowChanged(body, state.body != nullptr);
    if (const FrameId number = FrameGetChild(id, BK_RIGHT_NUMBER))
        CtlTextSetCodedText(number, TextEncode(TEXT_PAGE_NUMBER, TEXT_PARAM_NUM1, uint32_t(page), TEXT_PARAM_NONE));
    const FrameId title = FrameGetChild(id, BK_RIGHT_TITLE);
    const char16_t *text = BkPageGetTitle(state);
    if (title && text)
        CtlTextSetCodedText(title, text);
    ShowChanged(title, text != nullptr);
    // Has to follow the body and title updates: for a missing page the handler hides both again,
    // even if the state supplied texts. For a present page it leaves them as set above.
    const uint32_t missing = state.present ? 0 : 1;
    FrameSendMsg(id, BK_RIGHT_MSG_MISSING, &missing, nullptr);
    // The corner ornament depends on whether this is the last page.
    if (old != page)
        FrameInvalidate(id);
}

// Switches between the normal and the missing-page children. The add button and its label also
// need a matching item: a missing page with an item shows all four missing children, one without
// shows just the picture and its label. A page of 0 or below is not looked up.
void RightSetMissing(FrameId id, const BkPageHalf &half, bool missing) {
    const uint32_t item = half.page > 0 ? BkPageFindItem(uint32_t(half.page)) : 0;
    ShowChanged(FrameGetChild(id, BK_RIGHT_ADD), missing && item);
    ShowChanged(FrameGetChild(id, BK_RIGHT_ADD_LABEL), missing && item);
    ShowChanged(FrameGetChild(id, BK_RIGHT_MISSING_PICTURE), missing);
    ShowChanged(FrameGetChild(id, BK_RIGHT_MISSING_LABEL), missing);
    ShowChanged(FrameGetChild(id, BK_RIGHT_BAR), !missing);
    if (missing) {
        ShowChanged(FrameGetChild(id, BK_RIGHT_BODY), false);
        ShowChanged(FrameGetChild(id, BK_RIGHT_TITLE), false);
    }
    FrameInvalidateLayout(id);
}

// Stacks the missing-page children from the top with gaps of 100, 20 and 20. The page number is
// placed first, while the margins are still whole, and consumes nothing.
void BkPageRightLayoutMissing(FrameId id, FrameRect m) {
    FrameMarginsPlaceSized(FrameGetChild(id, BK_RIGHT_NUMBER), M::BOTTOM | M::CENTER, &m);
    FrameMarginsShrink(100, M::TOP, &m);
    FrameMarginsPlaceSized(FrameGetChild(id, BK_RIGHT_MISSING_PICTURE), M::TOP | M::CENTER | M::CONSUME_V, &m);
    FrameMarginsShrink(20, M::TOP, &m);
    FrameMarginsPlaceSized(FrameGetChild(id, BK_RIGHT_MISSING_LABEL), M::TOP | M::CENTER | M::CONSUME_V, &m);
    FrameMarginsShrink(20, M::TOP, &m);
    const FrameId button = FrameGetChild(id, BK_RIGHT_ADD);
    const FrameId label = FrameGetChild(id, BK_RIGHT_ADD_LABEL);
    if (!Shown(button) || !Shown(label))
        return;
    const float width = m.x1 - m.x0;
    const FrameSize b = FrameGetPreferredSize(button, width, m.y1 - m.y0);
    const FrameSize l = FrameGetPreferredSize(label, width - b.w - 10, width - b.h - 10);
    // Centres button and label as one row with a gap of 10. With a width of 400, a button of 24
    // and a label of 166, the row is 200 wide and the left margin is 100, so the button spans 100
    // to 124 and the label 134 to 300.
    FrameMarginsShrink((width - (l.w + b.w + 10)) / 2, M::LEFT, &m);
    FrameMarginsPlaceSized(button, M::TOP | M::LEFT | M::CONSUME_H, &m, b.w, b.h);
    FrameMarginsShrink(10, M::LEFT, &m);
    // The button consumed only width, so the top margin is still its top edge. Half the height
    // difference centres the label on it: heights 24 and 16 lower the label by 4.
    FrameMarginsShrink((b.h - l.h) / 2, M::TOP, &m);
    FrameMarginsPlaceSized(label, M::TOP | M::LEFT, &m, l.w, l.h);
}

// Uses the missing picture's visibility as the sign of a missing page, so RightSetMissing must
// have run before the layout does. A hidden title gives its space to the children below.
void RightLayout(FrameId id, FrameRect m) {
    if (Shown(FrameGetChild(id, BK_RIGHT_MISSING_PICTURE))) {
        BkPageRightLayoutMissing(id, m);
        return;
    }
    const FrameId title = FrameGetChild(id, BK_RIGHT_TITLE);
    if (Shown(title))
        FrameMarginsPlaceSized(title, M::TOP | M::FILL_H | M::CONSUME_V, &m);
    FrameMarginsPlaceSized(FrameGetChild(id, BK_RIGHT_BAR), M::TOP | M::FILL_H | M::CONSUME_V, &m);
    FrameMarginsShrink(FrameGetFontHeight(id) / 2, M::TOP, &m);
    FrameMarginsPlaceSized(FrameGetChild(id, BK_RIGHT_NUMBER), M::BOTTOM | M::CENTER, &m);
    // The number did not consume its height, so this strip is what keeps the body clear of it.
    FrameMarginsShrink(32, M::BOTTOM, &m);
    const FrameId body = FrameGetChild(id, BK_RIGHT_BODY);
    // The body takes all the height that is left. In a very low half the subtraction can go
    // negative, for example 20 - 32 = -12, and is then clamped to 0.
    if (Shown(body))
        FrameMarginsPlaceSized(body, M::TOP | M::FILL_H, &m, 0, std::max(0.0f, m.y1 - m.y0));
}

// The count is one more than the last page's number: with a pageCount of 5, page 4 is the last.
// With no open book no page counts as last.
bool IsLastPage(int32_t page) {
    const BkContext *book = OpenBook();
    return book && book->bookDef.pageCount == uint32_t(page + 1);
}

}  // namespace

// Cases that break go on to FrameDefProc as well; those that return 0 are finished here.
int32_t BkPageLeftProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = BkPageBaseProc;
        return 0;
    case FRAME_MSG_CREATE:
        CreateHalf(hdr);
        LeftCreate(id);
        break;
    case FRAME_MSG_DESTROY:
        DestroyHalf(hdr);
        break;
    case FRAME_MSG_SIZE:
        if (msg)
            LeftLayout(id, ClientMargins(msg));
        break;
    case FRAME_MSG_PAINT:
        if (const auto *paint = static_cast<const FrameMsgPaint *>(msg); paint && (paint->layers & 2))
            BkArtAddCorner(id, true, paint->client);
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        // Neither notice carries a page number, unlike the add notice of the right half.
        if (const auto *n = static_cast<const FrameMsgNotify *>(msg); n && n->notifyCode == CTLBTN_NOTIFY_CLICK) {
            if (n->childCode == BK_LEFT_REMOVE)
                FrameNotifyParent(id, BK_HALF_NOTIFY_REMOVE, 0, 0);
            else if (n->childCode == BK_LEFT_ACTION)
                FrameNotifyParent(id, BK_HALF_NOTIFY_ACTION, 0, 0);
        }
        break;
    case BK_SPREAD_MSG_PAGE:
        if (BkPageHalf *half = Object<BkPageHalf>(hdr); half && msg)
            BkPageLeftSetPage(id, half, *static_cast<const int32_t *>(msg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t BkPageRightProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    // Read before the switch, so it does not see a record that CreateHalf has just made, and it
    // dangles once DestroyHalf has run. The create and destroy cases must not use it.
    BkPageHalf *half = Object<BkPageHalf>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = BkPageBaseProc;
        return 0;
    case FRAME_MSG_CREATE:
        CreateHalf(hdr);
        RightCreate(id);
        break;
    case FRAME_MSG_DESTROY:
        DestroyHalf(hdr);
        break;
    case FRAME_MSG_SIZE:
        if (msg)
            RightLayout(id, ClientMargins(msg));
        break;
    case FRAME_MSG_PAINT:
        // The corner is left out on the last page. As this depends on the stored page,
        // BkPageRightUpdate invalidates the frame when the page changes.
        if (const auto *paint = static_cast<const FrameMsgPaint *>(msg);
            paint && (paint->layers & 2) && half && !IsLastPage(half->page))
            BkArtAddCorner(id, false, paint->client);
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        if (const auto *n = static_cast<const FrameMsgNotify *>(msg);
            n && half && n->childCode == BK_RIGHT_ADD && n->notifyCode == CTLBTN_NOTIFY_CLICK)
            FrameNotifyParent(id, BK_HALF_NOTIFY_ADD, half->page, 0);
        break;
    case BK_SPREAD_MSG_PAGE:
        if (half && msg)
            BkPageRightUpdate(id, half, *static_cast<const int32_t *>(msg));
        return 0;
    // Arrives from BkPageRightUpdate. Any nonzero value means missing.
    case BK_RIGHT_MSG_MISSING:
        if (half && msg)
            RightSetMissing(id, *half, *static_cast<const uint32_t *>(msg) != 0);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
