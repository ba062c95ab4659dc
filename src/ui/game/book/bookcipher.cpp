// The cipher book.
#include "ui/game/book/bookcipher.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctl3dmodel.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/textapi.h"
#include "item/cli/itclibag.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlsmall.h"
#include "ui/game/book/bookart.h"
#include "ui/game/book/bookflip.h"
#include "ui/game/book/bookreader.h"
#include "ui/game/controls/gmctlitemimage.h"
#include "ui/uiservices.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t UI_MSG_BAG_ITEM_REMOVED = 0x100000EF;  // {owner, item, bag, slot}
constexpr uint32_t DRAG_ITEM = 5;
constexpr int32_t ACCEPT_DROP = 3;
constexpr uint32_t CURSOR_ACCEPT = 9075, CURSOR_REFUSE = 8957, CURSOR_REFUSE_TEXTURE = 89820;
constexpr uint32_t TEXT_HINT = 72194, TEXT_CAPTION = 71972, TEXT_INSTRUCTION = 77603, TEXT_REMOVE = 69950;
constexpr uint32_t CLOSE_STYLES = BK_BIG_BUTTON_CLOSE, MODEL_STYLES = 0x140, VIEW_STYLES = 0x20100;
constexpr uint32_t BAR_STYLES = 0x1100, SLOT_STYLES = 0x100, REMOVE_STYLES = 0x20100, TITLE_STYLES = 0x100;
// Passed as the flags to clear with none to set, this takes a frame out of mouse handling.
constexpr uint32_t NO_MOUSE = 0xFFFFFFFF;
constexpr FrameSize BOOK_SIZE{512, 490};
// In a book 512 wide the shares give a panel of 384 and a spine of 128. In height, 490 less two
// margins leaves 450, the height of the spine image cut out in BkCipherBookCreate.
constexpr float PANEL_SHARE = 0.75f, SPINE_SHARE = 0.25f, MARGIN = 20, CLOSE_FROM_RIGHT = 139, CLOSE_Y = 400;
// Compared with dx * dx + dy * dy, so 9 means a move of 3 units.
constexpr float DRAG_DIST2 = 9;
constexpr FrameSize DRAG_SIZE{39, 48};
// Half of DRAG_SIZE, which holds the dragged picture by its centre.
constexpr FramePoint DRAG_GRAB{19.5f, 24};
constexpr FrameSize PICTURE_SIZE{52, 64};
constexpr float SLOT_SIZE = 64;
constexpr FrameRect PAGE_INSETS{8, 12, 16, 24};  // left, bottom, right, top
constexpr uint32_t PAGE_NOTIFY_INSERT = 6, PAGE_NOTIFY_INSERT_OTHER = 7, PAGE_NOTIFY_DROPPED = 10;
constexpr uint32_t TEXT_NOTIFY_REMOVE = 9;
// Message numbers belong to the receiving class: 70 sets a page on the slot and on an entry, yet
// empties a frame list. PANEL_MSG_FILL takes a pointer to a TocDef for the slot panel but a plain
// page number for the text panel, so the two payloads must not be mixed up.
constexpr uint32_t PANEL_MSG_FILL = 72, TEXT_MSG_ENABLE = 73, SLOT_MSG_PAGE = 70;
constexpr float MODEL_EYE[3] = {0, 39.5f, 0};
constexpr float LIGHT_DIRECTION[3] = {1, -1, -1};
constexpr uint8_t WHITE[3] = {255, 255, 255};

// Range of pages the slot panel may offer. max is included, and the fill cuts the range to the
// book's page count.
struct TocDef {
    uint32_t min, max, side;
};
constexpr TocDef TOC_DEF{1, 9, 1};

// Bit n stands for page n + 1, which leaves 0 free to mean no page: a mask of 5 (bits 0 and 2)
// gives 3.
uint32_t HighestPage(uint32_t mask) {
    uint32_t page = 0;
    for (uint32_t bit = 0; bit < 32; ++bit)
        if (mask & (1u << bit))
            page = bit + 1;
    return page;
}

// Zero stands for an empty book and also for a missing context; callers treat both as a book
// without pages.
uint32_t PageMask() {
    const BkContext *c = BkContextGet();
    return c ? c->bookDef.pageMask : 0;
}

// The cipher book among the frame and its ancestors.
FrameId BookOf(FrameId frame) {
    for (; frame; frame = FrameGetParent(frame))
        if (FrameHasClass(frame, BkCipherBookProc))
            return frame;
    return 0;
}

// Asks the enclosing book by message, so the child controls read its current state and keep no
// copy. The starting values equal those of a fresh book and stand when the frame has no cipher
// book above it.
BkCipherState BookState(FrameId frame) {
    BkCipherState s{1, -1, 0, 1, 1};
    if (const FrameId book = BookOf(frame))
        FrameSendMsg(book, BK_CIPHER_MSG_GET_STATE, nullptr, &s);
    return s;
}

// Draws nothing when the art is not loaded. The handle from BkArtGetMaterial belongs to this
// function, which must close it after adding the material.
void ArtOver(FrameId frame, uint32_t file, const FrameRect &rect, FrameTexPoint extent) {
    if (const HGrMaterial art = BkArtGetMaterial(file)) {
        FrameContentAddMaterial(frame, &rect, art, extent, {0, 0}, 0, nullptr);
        GrMaterialClose(art);
    }
}

// Art file 0 behind a panel of the cipher book.
void PanelPaint(FrameId frame, const FrameMsgPaint *paint) {
    if (paint && (paint->layers & 1u))
        ArtOver(frame, BK_ART_CIPHER_PANEL, paint->frame, {1, 1});
}

// ------------------------------------------------------------------- book

class CBkCipherBook : public CUiCtlInstance {
public:
    void OnCreate(const void *) override { BkCipherBookCreate(); }
    void BkCipherBookCreate() {
        const FrameId id = ThisFrame();
        // Has to come before the spine art is requested below, since a file not loaded for the
        // open kind yields no material.
        BkArtLoad(BK_KIND_CIPHER);
        const FrameId close = FrameCreate(id, CLOSE_STYLES, BK_CIPHER_CHILD_CLOSE, BkBigButtonProc, 0, nullptr);
        FrameSetLayer(close, 2);
        const FrameId model = FrameCreate(id, MODEL_STYLES, BK_CIPHER_CHILD_MODEL, Ctl3dModelProc, 0, nullptr);
        FrameSetLayer(model, 3);
        Ctl3dModelSetEye(model, MODEL_EYE);
        Ctl3dModelSetLight(model, LIGHT_DIRECTION, WHITE, 0.75f, WHITE, 0.1f);
        char16_t path[3];
        BuildArchiveFilePath(BK_CIPHER_MODEL_FILE, path);
        Ctl3dModelSetModel(model, path);
        // Both panels are created once and start hidden. Show later makes one of them visible and
        // hides the other, so a hidden panel can be filled ahead of time.
        for (int32_t code : {BK_CIPHER_CHILD_SLOT_PANEL, BK_CIPHER_CHILD_TEXT_PANEL}) {
            const FrameId panel = FrameCreate(id, 0, code,
                                              code == BK_CIPHER_CHILD_SLOT_PANEL ? BkCipherPageProc : BkCipherTextPageProc,
                                              0, nullptr);
            FrameShow(panel, 0);
        }
        const FrameId spine = FrameCreate(id, 0, BK_CIPHER_CHILD_SPINE, CtlImgProc, 0, nullptr);
        FrameSetLayer(spine, 1);
        if (const HGrMaterial art = BkArtGetMaterial(BK_ART_CIPHER_SPINE)) {
            const FrameSize dims = BkArtGetDims(BK_ART_CIPHER_SPINE);
            // Guards the divisions. The extent selects 128 x 450 units of the texture from its
            // origin; for a file 128 wide that is 1 across.
            if (dims.w > 0 && dims.h > 0)
                CtlImgSetImage(spine, art, dims, {128 / dims.w, 450 / dims.h}, {0, 0});
            GrMaterialClose(art);
        }
        // The tick drives the fold, and the bag message tells the book when its pending item is
        // gone.
        FrameRegisterMsg(id, FRAME_MSG_TICK);
        FrameRegisterMsg(id, UI_MSG_BAG_ITEM_REMOVED);
        FrameSetMouseFlags(id, FRAME_MOUSE_DROP_TARGET, 0);
        FrameFade(id, 0, 1, 0.5f, 4);
    }
    void OnNotify(const FrameMsgNotify *n) override {
        switch (n->childCode) {
        case BK_CIPHER_CHILD_CLOSE:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                FrameNotifyParent(ThisFrame(), BK_NOTIFY_CLOSE, 0, 0);
            return;
        // param1 holds the page number, which the slot panel took from the child code of the
        // clicked list entry.
        case BK_CIPHER_CHILD_SLOT_PANEL:
            if (n->notifyCode == PAGE_NOTIFY_INSERT || n->notifyCode == PAGE_NOTIFY_INSERT_OTHER)
                Insert(uint32_t(n->param1));
            return;
        case BK_CIPHER_CHILD_TEXT_PANEL:
            if (n->notifyCode == TEXT_NOTIFY_REMOVE)
                Remove();
            return;
        default:
            return;
        }
    }
    // Each tick advances m_open and invalidates the layout; OnLayout then calls Place, which turns
    // the new value into rectangles.
    void OnTick(const FrameMsgTick *t) override { BkCipherBookAnimate(t->smoothed); }
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        FrameRect margins{0, 0, size->width, size->height};
        FrameMarginsPlaceSized(FrameGetChild(id, BK_CIPHER_CHILD_MODEL), P::LEFT | P::FILL_V | P::CONSUME_H, &margins,
                               size->width / 2, size->height);
        FrameMoveTo(FrameGetChild(id, BK_CIPHER_CHILD_SPINE), {size->width / 4, MARGIN});
        Place(size->width, size->height);
    }
    void OnMeasure(const FrameMsgMeasure *m) override {
        m->size[0] = BOOK_SIZE.w;
        m->size[1] = BOOK_SIZE.h;
    }

    // Starts from what the book holds: with pages in the mask the highest one is shown as text,
    // otherwise the slot panel appears. m_shownPage is set first because BkCipherBookShowPanels
    // sends it to the text panel.
    void Open() {
        const uint32_t mask = PageMask();
        if (mask)
            m_shownPage = HighestPage(mask);
        BkCipherBookShowPanels();
        Show(mask != 0);
    }
    // Refills the panel that matches the page mask but does not change which one is visible. A
    // refresh in the middle of a fold therefore leaves the visible panel in place until Settle.
    void BkCipherBookShowPanels() {
        if (PageMask()) {
            Send(BK_CIPHER_CHILD_TEXT_PANEL, PANEL_MSG_FILL, FrameMsgFromValue(int32_t(m_shownPage)));
        } else {
            m_shownPage = 0;
            FillSlotPanel();
        }
    }
    void FillSlotPanel() { Send(BK_CIPHER_CHILD_SLOT_PANEL, PANEL_MSG_FILL, &TOC_DEF); }
    // Reacts only when the item that left the bag is the pending one. m_pendingItem is cleared
    // before the refill because the slot panel reads it back through BookState.
    void ItemLeft(uint32_t item) {
        if (m_pendingItem >= 0 && uint32_t(m_pendingItem) == item) {
            m_pendingItem = -1;
            FillSlotPanel();
        }
    }
    // Makes the dropped item the pending one, whose pages the slot panel then lists. Nothing is
    // inserted yet: that takes a click on an entry. Dropping the same item again, or one that
    // belongs to no page, changes nothing.
    void Drop(const FrameMsgDrag *drag) {
        if (!drag || drag->kind != DRAG_ITEM)
            return;
        const auto item = uint32_t(uintptr_t(drag->data));
        if ((m_pendingItem < 0 || uint32_t(m_pendingItem) != item) && BkItemGetPage(item) != -1) {
            m_pendingItem = int32_t(item);
            FillSlotPanel();
        }
    }
    // An item is welcome only while the book has no page, and only if it belongs to a page that is
    // not present yet. Refusing the pending item also means that a drag begun in the slot cannot
    // end on the book itself.
    bool Accepts(const FrameMsgDrag *drag) const {
        if (!drag || drag->kind != DRAG_ITEM || PageMask())
            return false;
        const auto item = uint32_t(uintptr_t(drag->data));
        if (m_pendingItem >= 0 && uint32_t(m_pendingItem) == item)
            return false;
        const int32_t page = BkItemGetPage(item);
        if (page < 0)
            return false;
        BkPageState state{};
        BkPageGetState(uint32_t(page), &state);
        return !state.present;
    }
    BkCipherState State() const { return {m_settled, m_pendingItem, m_shownPage, m_open, m_target}; }

    // 0 from the start of a page change until Settle. BkCipherBookAnimate looks for the end of the
    // fold only while it is 0.
    uint32_t m_settled = 1;
    // Item id taken from the last drop, or -1 for none.
    int32_t m_pendingItem = -1;
    // Page number as HighestPage counts it, 0 for none. During a change it already holds the
    // expected result, which is then compared with the page mask.
    uint32_t m_shownPage = 0;
    // Seconds that set the pace of the fold. It is a divisor in BkCipherBookAnimate and must not
    // be 0.
    float m_smoothingTime = 1;
    // 1 is fully open and 0 fully folded. m_open chases m_target, and Place derives the whole
    // layout from it.
    float m_open = 1;
    float m_target = 1;
    // Carried from tick to tick; the smoothing needs it to start and stop without a jerk.
    float m_velocity = 0;
    float m_waited = 0;  // seconds folded without the server agreeing

private:
    void Send(int32_t child, uint32_t msgId, const void *msg) {
        if (const FrameId frame = FrameGetChild(ThisFrame(), child))
            FrameSendMsg(frame, msgId, msg, nullptr);
    }
    // Exactly one of the two panels is visible afterwards. The layout must be redone because Place
    // skips hidden panels, so the newly shown one may still have an old rectangle.
    void Show(bool text) {
        FrameShow(FrameGetChild(ThisFrame(), BK_CIPHER_CHILD_TEXT_PANEL), text);
        FrameShow(FrameGetChild(ThisFrame(), BK_CIPHER_CHILD_SLOT_PANEL), !text);
        FrameInvalidateLayout(ThisFrame());
    }
    // The slot panel is disabled as a whole, while the text panel gets a message and disables just
    // its remove button.
    void EnablePanels(bool on) {
        Send(BK_CIPHER_CHILD_TEXT_PANEL, TEXT_MSG_ENABLE, FrameMsgFromValue(on ? 1 : 0));
        FrameEnable(FrameGetChild(ThisFrame(), BK_CIPHER_CHILD_SLOT_PANEL), on);
    }
    // Common start of Insert and Remove: plays the model's sequence, heads the fold toward 0 and
    // locks the panels so that no second change can be clicked before Settle unlocks them.
    void BkCipherBookStartChange() {
        const FrameId model = FrameGetChild(ThisFrame(), BK_CIPHER_CHILD_MODEL);
        const Ctl3dModelSequence sequence{4, BK_CIPHER_SEQUENCE};
        FrameSendMsg(model, CTL_3DMODEL_MSG_SET_SEQUENCE, &sequence, nullptr);
        m_target = 0;
        m_settled = 0;
        m_waited = 0;
        EnablePanels(false);
    }
    // Runs the change ahead of the server: the parent is told, and the text panel is filled while
    // still hidden. It appears in Settle once the page mask confirms the page.
    void Insert(uint32_t page) {
        BkCipherBookStartChange();
        FrameNotifyParent(ThisFrame(), BK_NOTIFY_INSERT, page, 0);
        m_shownPage = page;
        Send(BK_CIPHER_CHILD_TEXT_PANEL, PANEL_MSG_FILL, FrameMsgFromValue(int32_t(page)));
    }
    void Remove() {
        BkCipherBookStartChange();
        // The page number has to go out before m_shownPage is cleared below, or the parent would
        // be told to remove page 0.
        FrameNotifyParent(ThisFrame(), BK_NOTIFY_REMOVE, m_shownPage, 0);
        // Both fields are reset before the refill so that the slot panel comes up with no
        // candidates.
        m_pendingItem = -1;
        m_shownPage = 0;
        FillSlotPanel();
    }
    // Turns the fold around: the panel that matches the page mask is shown at 0.1 and unfolds
    // toward 1, and the controls are unlocked again.
    void Settle() {
        m_target = 1;
        m_open = 0.1f;
        m_settled = 1;
        Show(PageMask() != 0);
        EnablePanels(true);
    }
    void BkCipherBookAnimate(float seconds) {
        // Critically damped step of open toward target.
        const float omega = 2 / m_smoothingTime;
        // Example with a smoothing time of 1, starting at rest from 1 toward 0, for a step of 0.1
        // s: omega is 2, x 0.2, decay about 0.819 and temp 0.2, so m_open becomes 1.2 * 0.819,
        // about 0.98. Reaching 0.1 this way takes about two seconds.
        const float x = omega * seconds;
        const float decay = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
        const float change = m_open - m_target;
        const float temp = (m_velocity + omega * change) * seconds;
        m_velocity = (m_velocity - omega * temp) * decay;
        m_open = m_target + (change + temp) * decay;
        // The panels are swapped only when nearly folded, so the change of content is hardly seen.
        // m_waited counts from this point on and not from the click.
        if (!m_settled && m_open < 0.1f) {
            // Compares only whether there is a page, not which one. After inserting page 3, an
            // empty mask disagrees and any non-zero mask agrees.
            const bool agree = (m_shownPage != 0) == (PageMask() != 0);
            m_waited += seconds;
            if (agree) {
                Settle();
            } else if (m_waited >= BK_CIPHER_CONFIRM_SECONDS) {
                // The server refused the change: show what the book holds.
                LogMsgA(2, "Cipher book: the page change was not confirmed; showing the book's pages");
                // Goes back to the real state. A refused insertion finds no page, so the pending
                // item is dropped and the slot panel refilled; a refused removal finds its page
                // again and refills the text.
                m_shownPage = HighestPage(PageMask());
                if (!m_shownPage)
                    m_pendingItem = -1;
                BkCipherBookShowPanels();
                Settle();
            }
        }
        // Requested on every tick, since Place is the only user of the new m_open.
        FrameInvalidateLayout(ThisFrame());
    }
    // Folding has two phases: from 1 down to 0.75 the spine narrows, and below 0.75 the panel
    // narrows. The close button follows the panel's right edge.
    void Place(float w, float h) {
        const FrameId id = ThisFrame();
        const float panelWidth = PANEL_SHARE * w;
        // Stretches the range 0.75 to 1 over 0 to 1: m_open 0.8 gives 0.2, a fifth of the spine's
        // full width.
        const float k = std::max(0.0f, (m_open - 0.75f) * 4);
        const float spineWidth = SPINE_SHARE * w * k;
        if (const FrameId spine = FrameGetChild(id, BK_CIPHER_CHILD_SPINE)) {
            // k reaches 0.1 at m_open 0.775; below that the sliver of spine is hidden instead of
            // drawn.
            if (k >= 0.1f) {
                FrameSetRect(spine, {SPINE_SHARE * w, MARGIN}, {spineWidth, h - 2 * MARGIN});
                FrameSetChildOffset(spine, {-(1 - m_open) * SPINE_SHARE * w, 0});
                FrameShow(spine, 1);
            } else {
                FrameShow(spine, 0);
            }
        }
        // The remaining range 0 to 0.75 is stretched over 0 to 1, so m_open 0.375 gives half the
        // panel's width. Both phases meet at 0.75, where u is 1 and k is 0.
        const float u = m_open > 0.75f ? 1 : m_open * 1.3333334f;
        const FramePoint at{SPINE_SHARE * w + spineWidth - 0.5f, MARGIN};
        const FrameSize size{u * panelWidth, h - 2 * MARGIN};
        for (int32_t code : {BK_CIPHER_CHILD_SLOT_PANEL, BK_CIPHER_CHILD_TEXT_PANEL}) {
            // The hidden panel is left alone, and so the close button is placed once, by the
            // visible one.
            const FrameId panel = FrameGetChild(id, code);
            if (!panel || !FrameIsShown(panel))
                continue;
            FrameSetRect(panel, at, size);
            FrameSetChildOffset(panel, {-(1 - u) * panelWidth, 0});
            if (const FrameId close = FrameGetChild(id, BK_CIPHER_CHILD_CLOSE))
                FrameMoveTo(close, {at.x + size.w - CLOSE_FROM_RIGHT, CLOSE_Y});
        }
    }
};

// ------------------------------------------------------------- slot panel

class CBkCipherPage : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        const FrameId hint = FrameCreate(id, 0, BK_CIPHER_PAGE_CHILD_HINT, BkBodyProc, 0, nullptr);
        CtlTextMlSetCodedText(hint, TextEncodeId(TEXT_HINT));
        FrameCreate(id, BAR_STYLES, 1, UiCtlBarProc, 0, nullptr);
        FrameCreate(id, SLOT_STYLES, BK_CIPHER_PAGE_CHILD_SLOT, BkCipherSlotProc, 0, nullptr);
        // The description is a local variable, so its address is good only until this method
        // returns.
        const CtlViewChild list{0, CtlFrameListProc, 0};
        const FrameId view =
            FrameCreate(id, VIEW_STYLES, BK_CIPHER_PAGE_CHILD_LIST, BkViewProc, reinterpret_cast<uintptr_t>(&list), nullptr);
        // The view and its inner page give up the mouse.
        FrameSetMouseFlags(view, 0, NO_MOUSE);
        if (const FrameId page = CtlViewGetPage(view))
            FrameSetMouseFlags(page, 0, NO_MOUSE);
        const FrameId caption = FrameCreate(id, 0, BK_CIPHER_PAGE_CHILD_CAPTION, BkCaptionProc, 0, nullptr);
        CtlTextSetCodedText(caption, TextEncodeId(TEXT_CAPTION));
        const FrameId instruction = FrameCreate(id, 0x100, BK_CIPHER_PAGE_CHILD_INSTRUCTION, BkBodyProc, 0, nullptr);
        CtlTextMlSetCodedText(instruction, TextEncodeId(TEXT_INSTRUCTION));
    }
    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode == BK_CIPHER_PAGE_CHILD_SLOT && n->notifyCode == 6) {
            FrameNotifyParent(ThisFrame(), PAGE_NOTIFY_DROPPED, 0, 0);
        } else if (n->childCode == BK_CIPHER_PAGE_CHILD_LIST && n->notifyCode == CTL_FRAMELIST_NOTIFY_ITEM && n->param1) {
            // The list wraps the notification of an entry and passes a pointer to it in param1.
            // The entry's child code is the page number it was added under, and that is what goes
            // up to the book.
            const auto *entry = reinterpret_cast<const FrameMsgNotify *>(n->param1);
            if (entry->notifyCode == PAGE_NOTIFY_INSERT || entry->notifyCode == PAGE_NOTIFY_INSERT_OTHER)
                FrameNotifyParent(ThisFrame(), entry->notifyCode, entry->childCode, 0);
        }
    }
    void OnGetInsets(FrameRect *insets) override { *insets = PAGE_INSETS; }
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        const float h = FrameGetFontHeight(id);
        // m is the space still free. The calls below share and narrow it, so their order decides
        // the layout, and the list comes last to take what is left.
        FrameRect m{0, 0, size->width, size->height};
        FrameMarginsPlaceSized(FrameGetChild(id, BK_CIPHER_PAGE_CHILD_CAPTION), 0x130, &m);
        FrameMarginsPlaceSized(FrameGetChild(id, 1), 0x130, &m);
        FrameMarginsShrink(h / 2, P::TOP, &m);
        FrameMarginsPlaceSized(FrameGetChild(id, BK_CIPHER_PAGE_CHILD_SLOT), 0x112, &m, SLOT_SIZE, SLOT_SIZE);
        FrameMarginsShrink(h, P::TOP, &m);
        FrameMarginsShrink(32, P::BOTTOM, &m);
        FrameMarginsShrink(20, P::LEFT, &m);
        FrameMarginsShrink(10, P::RIGHT, &m);
        FrameMarginsPlaceSized(FrameGetChild(id, BK_CIPHER_PAGE_CHILD_HINT), 0x130, &m,
                               std::max(m.x1 - m.x0, 0.0f));
        FrameMarginsShrink(h, P::TOP, &m);
        const FrameId instruction = FrameGetChild(id, BK_CIPHER_PAGE_CHILD_INSTRUCTION);
        if (instruction && FrameIsShown(instruction)) {
            FrameMarginsPlaceSized(instruction, 0x114, &m);
            FrameMarginsShrink(h, P::TOP, &m);
        }
        // The max calls keep a panel that is folded very narrow from asking for a negative size.
        FrameMarginsPlaceSized(FrameGetChild(id, BK_CIPHER_PAGE_CHILD_LIST), 0x30, &m, std::max(m.x1 - m.x0, 0.0f),
                               std::max(m.y1 - m.y0, 0.0f));
    }

    // Rebuilds the candidates for the pending item, then the slot picture, the hint and the
    // caption. It must run again whenever the pending item changes, as nothing here watches it.
    void BkCipherPageFill(const TocDef &tocDef) {
        const FrameId id = ThisFrame();
        m_side = tocDef.side;
        const FrameId list = FrameGetChild(id, BK_CIPHER_PAGE_CHILD_LIST);
        FrameSendMsg(list, 70, nullptr, nullptr);  // empties the list (the view passes it on)
        const int32_t pending = BookState(id).pendingItem;
        const BkContext *c = BkContextGet();
        const uint32_t pageCount = c ? c->bookDef.pageCount : 0;
        if (tocDef.min >= tocDef.max) {
            LogMsgA(2, "Cipher book: an empty page range %u-%u", tocDef.min, tocDef.max);
            return;
        }
        // With the range 1 to 9 and a page count of 10 the loop covers pages 1 to 9; with a count
        // of 5 it stops after page 4. Without a context both ends are 0 and the loop does not run.
        const uint32_t first = std::min(tocDef.min, pageCount), term = std::min(tocDef.max + 1, pageCount);
        // Page for the slot picture: the last candidate, or the first page of the range when there
        // is none.
        uint32_t last = first;
        for (uint32_t p = first; p < term; ++p) {
            BkPageState state{};
            BkPageGetState(p, &state);
            // Without a pending item no page is a candidate.
            if (pending == -1 || !ItemCliHasPlayerInventory() || !state.itemPageDef ||
                state.itemPageDef->itemKey == ITEM_PAGE_NO_ITEM)
                continue;
            bool listed = false;
            // Each find is passed back in to get the next carried item of the same kind, and 0
            // ends the search. A positive pending item must turn up itself: with 40 and 57 carried
            // and 57 pending, the second round lists the page. Pending 0 accepts the first find.
            for (uint32_t item = ItemCliFindCarriedByDef(state.itemPageDef->itemKey, 0); item && !listed;
                 item = ItemCliFindCarriedByDef(state.itemPageDef->itemKey, item))
                listed = pending == 0 || (pending > 0 && item == uint32_t(pending));
            if (!listed)
                continue;
            // The page number serves as the entry's code. An entry already listed under it is
            // reused, so a page does not appear twice.
            FrameId entry = CtlFrameListGetItemFrameId(list, int32_t(p));
            if (!entry)
                entry = CtlFrameListAddItem(list, 0, int32_t(p), BkCipherEntryProc, 0);
            FrameSendMsg(entry, SLOT_MSG_PAGE, FrameMsgFromValue(int32_t(p)), nullptr);
            last = p;
        }
        FrameSendMsg(FrameGetChild(id, BK_CIPHER_PAGE_CHILD_SLOT), SLOT_MSG_PAGE, FrameMsgFromValue(int32_t(last)),
                     nullptr);
        const FrameId hint = FrameGetChild(id, BK_CIPHER_PAGE_CHILD_HINT);
        const FrameId instruction = FrameGetChild(id, BK_CIPHER_PAGE_CHILD_INSTRUCTION);
        // With an item pending, the hint comes from the page chosen above and the instruction is
        // shown. If that page has no valid hint, the earlier text stays.
        if (pending != -1) {
            BkPageState state{};
            BkPageGetState(last, &state);
            if (state.hint && TextValidateCoded(state.hint))
                CtlTextMlSetCodedText(hint, state.hint);
            FrameShow(instruction, 1);
        } else {
            CtlTextMlSetCodedText(hint, TextEncodeId(TEXT_HINT));
            FrameShow(instruction, 0);
        }
        const std::u16string name = BkGetBookName();
        if (!name.empty())
            CtlTextSetCodedText(FrameGetChild(id, BK_CIPHER_PAGE_CHILD_CAPTION), name.c_str());
        FrameInvalidateLayout(id);
    }

    uint32_t m_side = 2;
};

// ------------------------------------------------------------- text panel

class CBkCipherTextPage : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        const FrameId remove = FrameCreate(id, REMOVE_STYLES, BK_CIPHER_TEXT_CHILD_REMOVE, UiCtlBtnProc, 0, nullptr);
        CtlBtnSetCodedText(remove, TextEncodeId(TEXT_REMOVE));
        FrameCreate(id, BAR_STYLES, 1, UiCtlBarProc, 0, nullptr);
        // As in the slot panel, the view is given the address of a local that ends with this
        // method.
        const CtlViewChild body{0, BkBodyProc, 0};
        FrameCreate(id, VIEW_STYLES, BK_CIPHER_TEXT_CHILD_BODY, BkViewProc, reinterpret_cast<uintptr_t>(&body), nullptr);
        FrameCreate(id, TITLE_STYLES, BK_CIPHER_TEXT_CHILD_TITLE, BkLabelProc, 0, nullptr);
    }
    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode == BK_CIPHER_TEXT_CHILD_REMOVE && n->notifyCode == CTLBTN_NOTIFY_CLICK)
            FrameNotifyParent(ThisFrame(), TEXT_NOTIFY_REMOVE, 0, 0);
    }
    void OnGetInsets(FrameRect *insets) override { *insets = PAGE_INSETS; }
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        FrameRect m{0, 0, size->width, size->height};
        FrameMarginsPlaceSized(FrameGetChild(id, BK_CIPHER_TEXT_CHILD_TITLE), 0x130, &m);
        FrameMarginsPlaceSized(FrameGetChild(id, 1), 0x130, &m);
        // The button and the body share the space left under the title and bar, with the body
        // placed last in the remainder.
        FrameMarginsShrink(FrameGetFontHeight(id), P::TOP, &m);
        FrameMarginsPlaceSized(FrameGetChild(id, BK_CIPHER_TEXT_CHILD_REMOVE), 0x103, &m);
        FrameMarginsPlaceSized(FrameGetChild(id, BK_CIPHER_TEXT_CHILD_BODY), 0x30, &m, std::max(m.x1 - m.x0, 0.0f),
                               std::max(m.y1 - m.y0, 0.0f));
    }

    // Takes over the page's body and title, each only if its coded text is valid. A missing body
    // hides the view, whereas a missing title leaves the previous one standing.
    void Fill(uint32_t page) {
        const FrameId id = ThisFrame();
        BkPageState state{};
        BkPageGetState(page, &state);
        const FrameId body = FrameGetChild(id, BK_CIPHER_TEXT_CHILD_BODY);
        const bool hasBody = state.body && TextValidateCoded(state.body);
        if (hasBody)
            CtlTextMlSetCodedText(CtlViewGetPage(body), state.body);
        FrameShow(body, hasBody);
        const char16_t *title = BkPageGetTitle(state);
        if (title && TextValidateCoded(title))
            CtlTextSetCodedText(FrameGetChild(id, BK_CIPHER_TEXT_CHILD_TITLE), title);
        FrameInvalidateLayout(id);
    }
};

// -------------------------------------------------------------------- slot

class CBkCipherSlot : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId picture = FrameCreate(ThisFrame(), 0x100, 0, BkPageArtProc, 0, nullptr);
        // Without mouse flags the picture leaves presses to the slot, which needs them to start a
        // drag.
        FrameSetMouseFlags(picture, 0, NO_MOUSE);
    }
    void OnRebuildContent(const FrameMsgPaint *p) override {
        if (p->layers & 1u)
            ArtOver(ThisFrame(), BK_ART_CIPHER_SLOT, p->frame, {1, 1});
    }
    // Only remembers where the left button went down, and only if there is an item to drag;
    // OnMouseMove decides whether it becomes a drag.
    void OnMouseDown(const FrameMsgMouse *m) override {
        if (m->button == 0 && Pending() >= 0) {
            m_pressX = m->x;
            m_pressY = m->y;
            m_pressed = 1;
        }
    }
    void OnMouseUp(const FrameMsgMouse *) override { m_pressed = 0; }
    void OnMouseMove(const FrameMsgMouse *m) override {
        const int32_t pending = Pending();
        if (!m_pressed || pending < 0)
            return;
        // The distance is measured from the press, not from the last move, so slow moves add up. A
        // move of 2 by 2 gives 8 and does nothing yet; 3 by 0 gives 9 and starts the drag.
        const float dx = m->x - m_pressX, dy = m->y - m_pressY;
        if (dx * dx + dy * dy < DRAG_DIST2)
            return;
        // Cleared before the drag begins so that further moves cannot start a second one.
        m_pressed = 0;
        const GmCtlItemImageCreate image{10, 0, uint32_t(pending), 0};
        FrameCreateDragFrame(0, GmCtlItemImageProc, reinterpret_cast<uintptr_t>(&image), DRAG_SIZE, DRAG_GRAB);
        // The item id itself travels in the data pointer and is never dereferenced; Drop and
        // Accepts cast it back under the same DRAG_ITEM kind.
        FrameDragBegin(ThisFrame(), 0, 0, DRAG_ITEM, reinterpret_cast<const void *>(uintptr_t(pending)), 0);
    }
    void OnLayout(const FrameMsgSize *size) override {
        // Centres the picture: a slot of 64 x 64 leaves 6 units on either side and none above or
        // below.
        if (const FrameId picture = FrameGetChild(ThisFrame(), 0))
            FrameSetRect(picture, {(size->width - PICTURE_SIZE.w) / 2, (size->height - PICTURE_SIZE.h) / 2},
                         PICTURE_SIZE);
    }
    void OnMeasure(const FrameMsgMeasure *m) override {
        m->size[0] = SLOT_SIZE;
        m->size[1] = SLOT_SIZE;
    }

    // Shows the art of the given page, or hides the picture when the page has no definition or no
    // file. The result depends on the pending item too, so the slot panel sends the page again
    // with every complete fill.
    void SetPage(uint32_t page) {
        BkPageState state{};
        BkPageGetState(page, &state);
        const FrameId picture = FrameGetChild(ThisFrame(), 0);
        if (!state.itemPageDef || !state.itemPageDef->fileId) {
            FrameShow(picture, 0);
            return;
        }
        // Grey and half transparent marks a page that is neither in the book nor offered by a
        // pending item.
        const bool grey = !state.present && Pending() == -1;
        const BkPageArtMsg art{(state.itemPageDef->flags & BK_PAGE_FLAG_MODEL) ? 0u : 1u, state.itemPageDef->fileId,
                               BK_PAGE_ART_LAYOUT_ICON, grey ? 1u : 0u};
        FrameShow(picture, 1);
        FrameSendMsg(picture, BK_PAGE_ART_MSG_SET, &art, nullptr);
        FrameSetOpacity(picture, grey ? 0.5f : 1);
    }
    // Shows during the drag whether the frame under the mouse would take the item; any accept
    // value above 0 counts as yes.
    void DragMove(const FrameMsgDrag *drag) {
        char16_t path[3];
        if (drag->accept > 0) {
            FrameSetCursorArt(ThisFrame(), UiArtPath(CURSOR_ACCEPT, path), {0, 0});
        } else {
            FrameSetCursorArt(ThisFrame(), UiArtPath(CURSOR_REFUSE, path), {0, 0});
            FrameSetCursorTextureFile(ThisFrame(), UiArtPath(CURSOR_REFUSE_TEXTURE, path));
        }
    }
    // The drag picture and the cursor are cleared up whether the drop was taken or not; only an
    // accepted one is reported to the panel.
    void DragEnd(const FrameMsgDrag *drag) {
        if (drag && drag->accept > 0)
            FrameNotifyParent(ThisFrame(), 6, 0, 0);
        FrameCloseDragFrame();
        FrameClearCursor(ThisFrame());
    }

private:
    int32_t Pending() const { return BookState(ThisFrame()).pendingItem; }
    float m_pressX = 0, m_pressY = 0;
    uint32_t m_pressed = 0;
};

// One candidate page: its title, a click inserts it.
class CBkCipherEntry : public CUiCtlInstance {
public:
    void OnCreate(const void *) override { FrameCreate(ThisFrame(), 0, 0, BkLabelProc, 0, nullptr); }
    // Sends no page number: the slot panel reads it from this entry's child code.
    void OnMouseUp(const FrameMsgMouse *m) override {
        if (m->button == 0)
            FrameNotifyParent(ThisFrame(), PAGE_NOTIFY_INSERT, 0, 0);
    }
    void OnLayout(const FrameMsgSize *size) override {
        FrameSetRect(FrameGetChild(ThisFrame(), 0), {0, 0}, {size->width, size->height});
    }
    void OnMeasure(const FrameMsgMeasure *m) override {
        // The entry is as large as its label wants to be within the limits given, so the list can
        // follow the length of the title.
        const FrameSize s = FrameGetPreferredSize(FrameGetChild(ThisFrame(), 0), m->maxWidth, m->maxHeight);
        m->size[0] = s.w;
        m->size[1] = s.h;
    }
};

// Gives a frame's control object, or null while its param slot is missing or empty. Callers must
// expect null.
template <class T>
T *Object(const FrameMsgHdr *hdr) {
    return hdr->param && *hdr->param ? UiCtlInstancePtr<T>(hdr) : nullptr;
}

}  // namespace

// Answers the messages that the instance base has no method for and hands the rest to
// UiCtlInstanceProc, which reaches the On methods. With no object yet, everything goes that way.
int32_t BkCipherBookProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    CBkCipherBook *book = hdr->msgId == FRAME_MSG_CREATE ? nullptr : Object<CBkCipherBook>(hdr);
    if (book) {
        switch (hdr->msgId) {
        case BK_BOOK_MSG_OPEN:
            book->Open();
            return 0;
        case BK_BOOK_MSG_REFRESH:
            book->BkCipherBookShowPanels();
            return 0;
        // Refills the slot panel alone and leaves the text panel and the fold untouched.
        case BK_BOOK_MSG_REDRAW:
            book->FillSlotPanel();
            return 0;
        case BK_CIPHER_MSG_GET_STATE:
            if (out)
                *static_cast<BkCipherState *>(out) = book->State();
            return 0;
        case UI_MSG_BAG_ITEM_REMOVED:
            // Index 1 is the item in {owner, item, bag, slot}.
            if (msg)
                book->ItemLeft(static_cast<const uint32_t *>(msg)[1]);
            return 0;
        case FRAME_MSG_DROP:
            book->Drop(static_cast<const FrameMsgDrag *>(msg));
            return 0;
        case FRAME_MSG_DRAG_OVER: {
            const auto *drag = static_cast<const FrameMsgDrag *>(msg);
            // The answer goes back through the drag record: 3 to take the item, 0 to refuse it.
            if (drag && drag->acceptOut)
                *drag->acceptOut = book->Accepts(drag) ? ACCEPT_DROP : 0;
            return 0;
        }
        default:
            break;
        }
    }
    return UiCtlInstanceProc<CBkCipherBook>(hdr, msg, out);
}

// The fill message must carry a TocDef pointer. It is used up here even when there is no object or
// no range to read.
int32_t BkCipherPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == PANEL_MSG_FILL) {
        if (CBkCipherPage *page = Object<CBkCipherPage>(hdr); page && msg)
            page->BkCipherPageFill(*static_cast<const TocDef *>(msg));
        return 0;
    }
    // Adds the background and then falls through, so the instance still gets the paint message.
    if (hdr->msgId == FRAME_MSG_PAINT)
        PanelPaint(hdr->frameId, static_cast<const FrameMsgPaint *>(msg));
    return UiCtlInstanceProc<CBkCipherPage>(hdr, msg, out);
}

int32_t BkCipherTextPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case PANEL_MSG_FILL:
        if (CBkCipherTextPage *page = Object<CBkCipherTextPage>(hdr))
            page->Fill(uint32_t(CtlMsgArg(msg)));
        return 0;
    case TEXT_MSG_ENABLE:
        // Reaches only the remove button; the rest of the panel keeps its state while the book
        // folds.
        FrameEnable(FrameGetChild(hdr->frameId, BK_CIPHER_TEXT_CHILD_REMOVE), CtlMsgArg(msg) ? 1 : 0);
        return 0;
    case FRAME_MSG_PAINT:
        PanelPaint(hdr->frameId, static_cast<const FrameMsgPaint *>(msg));
        break;
    default:
        break;
    }
    return UiCtlInstanceProc<CBkCipherTextPage>(hdr, msg, out);
}

int32_t BkCipherSlotProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // On creation the object does not exist yet, so that message goes straight to
    // UiCtlInstanceProc.
    if (CBkCipherSlot *slot = hdr->msgId == FRAME_MSG_CREATE ? nullptr : Object<CBkCipherSlot>(hdr)) {
        switch (hdr->msgId) {
        case SLOT_MSG_PAGE:
            slot->SetPage(uint32_t(CtlMsgArg(msg)));
            return 0;
        case FRAME_MSG_DRAG_MOVE:
            if (msg)
                slot->DragMove(static_cast<const FrameMsgDrag *>(msg));
            return 0;
        case FRAME_MSG_DRAG_END:
            slot->DragEnd(static_cast<const FrameMsgDrag *>(msg));
            return 0;
        default:
            break;
        }
    }
    return UiCtlInstanceProc<CBkCipherSlot>(hdr, msg, out);
}

// Setting a page only writes its title into the label, child 0, and stores nothing. Without a
// valid title the label keeps its text.
int32_t BkCipherEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == SLOT_MSG_PAGE) {
        BkPageState state{};
        BkPageGetState(uint32_t(CtlMsgArg(msg)), &state);
        const char16_t *title = BkPageGetTitle(state);
        if (title && TextValidateCoded(title))
            CtlTextSetCodedText(FrameGetChild(hdr->frameId, 0), title);
        return 0;
    }
    return UiCtlInstanceProc<CBkCipherEntry>(hdr, msg, out);
}
