/*
 * Runs the checkout page of the store: a card form, a billing form, order totals and the cart
 * list. A timer makes the page read the shared cart and ask the server for a quote; the reply
 * supplies the totals and the payment options. Each form recomputes from its controls whether it
 * is complete and tells the page, which gathers the answers as flag bits and tells its parent when
 * all of them are set. The store window then sends a fill message, and the page and both forms
 * write their parts of one order record.
 */
#include "ui/store/storecheckout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/os/ostime.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmodel.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frrect.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlsmall.h"
#include "ui/store/storecart.h"
#include "ui/store/storectl.h"
#include "ui/store/storegcapi.h"
#include "ui/store/storemsg.h"
#include "ui/store/storenav.h"
#include "ui/store/storenewacct.h"
#include "ui/store/storeprice.h"
#include "ui/uidefs.h"
#include "ui/uiservices.h"

namespace {

constexpr int LOG_WARNING = 2;

constexpr int32_t NOTIFY_COMPLETE = 6;
// NOTIFY_IDLE and NOTIFY_RETRY share the value 7 but travel in different directions: the page
// sends the first to its parent and receives the second from its error box. OnNotify therefore has
// to test the child code as well as the number.
constexpr int32_t NOTIFY_IDLE = 7;
constexpr int32_t NOTIFY_RETRY = 7;
constexpr int32_t TIMER_QUOTE = 0;
constexpr int32_t TIMER_IDLE = 1;
// Both delays go to the same FrameSetTimer call, so they share a unit: 600 is ten minutes without
// a report from a form, and QUOTE_DELAY is one second.
constexpr float IDLE_SECONDS = 600;
constexpr float QUOTE_DELAY = 1;
// The one quote error that leads to another request instead of an error box; see OnServerMsg.
constexpr uint32_t QUOTE_ERROR_RETRY = 34;
// Size of the request arrays in AskQuote; usable cart lines past this number are not sent.
constexpr uint32_t QUOTE_LINES = 128;

constexpr uint32_t TEXT_LABEL = 37711;
constexpr uint32_t TEXT_LITERAL = 1;  // "%str1%"
constexpr uint32_t TEXT_PRESELECTED = 34866;
constexpr uint32_t TEXT_OPTION_NOTE = 36099;
constexpr uint32_t TEXT_NO_COUNTRY = 79;
constexpr uint32_t TEXT_CARD_HEADING = 40462;
constexpr uint32_t TEXT_BILL_HEADING = 40461;

constexpr uint32_t STYLE_TEXT = 0x300;
constexpr uint32_t STYLE_CAPTION = 0x8300;
constexpr uint32_t STYLE_CART = 0x1300;
constexpr float LIST_HEIGHT = 160;
constexpr uint32_t YEARS_AHEAD = 20;
constexpr uint32_t FIRST_START_YEAR = 2000;

constexpr uint32_t ART_PICTURE = 200550;
constexpr uint32_t ART_PICTURE2 = 296977;

// Indexed by card type, so a type must be below NET_SHOP_CARDS before it is used here.
// OptionsValid and TakeOptions both test for that.
constexpr uint32_t s_cardTypeText[NET_SHOP_CARDS] = {100298, 34854, 34855, 34856, 34857, 34858, 34859,
                                                     34860,  34861, 34862, 34863, 34864, 34865, 34866};

// One labelled edit of a form: the child code it is created under, its label text, its style bits
// and its length limit in characters.
struct EditRow {
    int32_t code;
    uint32_t label;
    uint32_t styles;
    uint32_t limit;
};
constexpr EditRow s_cardEdits[] = {
    {STORE_CARD_HOLDER, 34879, 0x20000, 64}, {STORE_CARD_NUMBER, 34882, 0x800000, 19},
    {STORE_CARD_CODE, 34884, 0x800000, 4},   {STORE_CARD_BANK1, 43664, 0, 64},
    {STORE_CARD_BANK2, 43663, 0, 64},        {STORE_CARD_BANK3, 43662, 0x800000, 8},
    {STORE_CARD_ISSUE, 43665, 0x800000, 32},
};
constexpr EditRow s_billEdits[] = {
    {STORE_BILL_ADDRESS1, 34872, 0x20000, 32}, {STORE_BILL_ADDRESS2, 1, 0x20000, 32},
    {STORE_BILL_CITY, 36095, 0x20000, 28},     {STORE_BILL_STATE_NAME, 40399, 0x20000, 28},
    {STORE_BILL_REGION, 40399, 0x20000, 28},   {STORE_BILL_POSTAL, 34887, 0, 12},
};

// Children each card type shows; the others of the form's field set hide.
constexpr uint32_t FIELDS = (1u << 0) | (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 6) |
                            (1u << 8) | (1u << 10) | (1u << 11) | (1u << 12) | (1u << 13) | (1u << 14) | (1u << 15) |
                            (1u << 17);
// The sets are bit masks over child codes and are combined with OR in ShownFields. A bit added to
// one of them must be added to FIELDS too, since ShowFields skips every code that is not in it.
constexpr uint32_t SHOW_CARD = (1u << 0) | (1u << 1) | (1u << 2) | (1u << 8) | (1u << 11) | (1u << 12);
constexpr uint32_t SHOW_START = (1u << 6) | (1u << 10) | (1u << 13) | (1u << 14);
constexpr uint32_t SHOW_NO_START = (1u << 15) | (1u << 17);
constexpr uint32_t SHOW_BANK = (1u << 0) | (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5);

// An unlisted type yields 0. That hides the whole field set, and FillOrder reads the same 0 as the
// sign that the order carries no card details.
uint32_t ShownFields(uint32_t type) {
    switch (type) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 10: case 11:
        return SHOW_CARD;
    case STORE_CARD_TYPE_START_OPTIONAL:
        return SHOW_CARD | SHOW_START | SHOW_NO_START;
    case STORE_CARD_TYPE_START:
        return SHOW_CARD | SHOW_START;
    case STORE_CARD_TYPE_BANK:
        return SHOW_BANK;
    default:
        return 0;
    }
}

// Two-letter codes travel as item data, packed as the new-account pages pack them.
void UnpackCode(uint32_t data, char out[3]) {
    char16_t code[3];
    StoreCountryUnpack(data, code);
    for (int i = 0; i < 3; ++i)
        out[i] = char(code[i]);
}
// CODE_NONE marks the "no country" item and never counts as a complete address. CODE_OTHER leads
// to free text: as a country it shows the region edit, as a state under CODE_US it shows the state
// name edit.
const uint32_t CODE_NONE = StoreCountryPackA("__");
const uint32_t CODE_US = StoreCountryPackA("US");
const uint32_t CODE_OTHER = StoreCountryPackA("Ot");

// If the clock cannot be converted, the result is 2000, so the year lists built from it still hold
// at least one item.
uint32_t CurrentYear() {
    OsTimeDesc desc{};
    if (!OsTimeToDesc(TimeGetFileTime(), &desc))
        return FIRST_START_YEAR;
    return desc.year;
}

const CodedString *Literal(const char16_t *text) {
    return TextEncode(TEXT_LITERAL, TEXT_PARAM_STR1, text, TEXT_PARAM_NONE);
}
// A 32-bit value has at most ten digits, so both 16-element buffers have room for the text and its
// terminator. The digits are widened one by one because they are plain ASCII.
const CodedString *Number(uint32_t value) {
    char narrow[16];
    snprintf(narrow, sizeof(narrow), "%u", value);
    char16_t wide[16];
    uint32_t i = 0;
    for (; narrow[i]; ++i)
        wide[i] = char16_t(narrow[i]);
    wide[i] = 0;
    return Literal(wide);
}

FrameId MakeEdit(FrameId parent, const EditRow &row) {
    // This record lives only until MakeEdit returns, so the control may use the pointer during
    // creation but must not keep it.
    const UiCtlLabelledEditCreate create{row.styles, TextEncodeId(row.label)};
    const FrameId edit =
        FrameCreate(parent, 0, row.code, UiCtlLabelEditProc, reinterpret_cast<uintptr_t>(&create), nullptr);
    CtlEditSetMaxCount(edit, row.limit + 1);
    return edit;
}

FrameId MakeList(FrameId parent, int32_t code, uint32_t styles) {
    const FrameId list = FrameCreate(parent, styles, code, UiCtlDropListProc, 0, nullptr);
    CtlDropListSetMaxHeight(list, LIST_HEIGHT);
    return list;
}

FrameId MakeText(FrameId parent, int32_t code, uint32_t styles, uint32_t text) {
    return FrameCreate(parent, styles, code, UiCtlTextProc, reinterpret_cast<uintptr_t>(TextEncodeId(text)), nullptr);
}

// A missing edit counts as empty, so the completeness checks fail for it instead of passing.
uint32_t TextLength(FrameId edit) {
    return edit ? CtlEditGetTextLength(edit) : 0;
}
// Leaves a terminated string in every case: the first unit is cleared in case the edit is missing,
// and the last one is cleared after the read. chars must be at least 1, because out[chars - 1] is
// written without a test.
void ReadEdit(FrameId edit, char16_t *out, uint32_t chars) {
    out[0] = 0;
    if (edit)
        CtlEditGetText(edit, out, chars);
    out[chars - 1] = 0;
}
// Reads the leading digits and stops at the first other character: "12a5" gives 12, while an empty
// or missing edit gives 0. The 33 units hold the 32 characters allowed for STORE_CARD_ISSUE plus
// the terminator.
uint32_t ReadNumber(FrameId edit) {
    char16_t text[33];
    ReadEdit(edit, text, 33);
    uint32_t value = 0;
    for (const char16_t *p = text; *p >= u'0' && *p <= u'9'; ++p)
        value = value * 10 + uint32_t(*p - u'0');
    return value;
}

// A picture of an art file, painted whole or in part.
struct PictureArt {
    uint32_t fileId;
    FramePixelSize size;
    FramePixelSize view;
};
constexpr PictureArt s_pictures[2] = {{ART_PICTURE, {128, 32}, {128, 32}}, {ART_PICTURE2, {64, 64}, {48, 29}}};

int32_t PictureProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The lowest style bit picks the picture, so the form creates one child with style 0 and the
    // other with style 1. The mask keeps the index inside the two-entry table whatever other style
    // bits are set.
    const PictureArt &art = s_pictures[hdr->styles & 1];
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        char16_t path[3];
        FrameContentAddArt(hdr->frameId, &paint->client, UiArtPath(art.fileId, path), art.size, {0, 0}, art.view, 7,
                           0, 0, nullptr);
    } else if (hdr->msgId == FRAME_MSG_MEASURE) {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        m->size[0] = float(art.view.x);
        m->size[1] = float(art.view.y);
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

// Lays the shown children out in rows from the top, in the given order.
void StackChildren(FrameId parent, const int32_t *codes, uint32_t count, float width, float height) {
    const float gap = FrameGetFontHeight(parent) / 4;
    float top = height;
    for (uint32_t i = 0; i < count; ++i) {
        const FrameId c = FrameGetChild(parent, codes[i]);
        if (!c || !FrameIsShown(c))
            continue;
        const FrameSize s = FrameGetPreferredSize(c, width, height);
        FrameSetRect(c, {0, top - s.h}, {width, s.h});
        top -= s.h + gap;
    }
}
// Must skip the same children and use the same gap as StackChildren, or the measured height would
// not match the layout. A gap is counted after each shown child, the last one included.
float StackHeight(FrameId parent, const int32_t *codes, uint32_t count, float width, float height) {
    const float gap = FrameGetFontHeight(parent) / 4;
    float total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const FrameId c = FrameGetChild(parent, codes[i]);
        if (c && FrameIsShown(c))
            total += FrameGetPreferredSize(c, width, height).h + gap;
    }
    return total;
}

// ---------------------------------------------------------------- card form

struct CardEntry {
    uint32_t cardType;
    int32_t option;
};

// Rows from top to bottom. OnLayout and OnMeasure share this array, so a child left out of it gets
// no position and adds no height.
constexpr int32_t s_cardOrder[] = {STORE_CARD_HEADING,      STORE_CARD_OPTIONS,     STORE_CARD_NOTE,
                                   STORE_CARD_PICTURE,      STORE_CARD_PICTURE2,    STORE_CARD_HOLDER,
                                   STORE_CARD_NUMBER,       STORE_CARD_CODE,        STORE_CARD_BANK1,
                                   STORE_CARD_BANK2,        STORE_CARD_BANK3,       STORE_CARD_EXPIRY_LABEL,
                                   STORE_CARD_EXPIRY_MONTH, STORE_CARD_EXPIRY_YEAR, STORE_CARD_START_LABEL,
                                   STORE_CARD_START_MONTH,  STORE_CARD_START_YEAR,  STORE_CARD_NO_START,
                                   STORE_CARD_ISSUE};

// Payment half of the page. Only cardData is stored; the chosen option, the dates and the
// completeness are read from the controls whenever they are needed. List items refer to cardData
// through their item data, so an item number must pass through EntryOf before it is used as an
// index.
class CStoreCardForm : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        for (const EditRow &row : s_cardEdits)
            MakeEdit(m_frameId, row);
        FrameCreate(m_frameId, STYLE_TEXT, STORE_CARD_HEADING, UiCtlTextProc,
                    reinterpret_cast<uintptr_t>(TextEncodeId(TEXT_CARD_HEADING)), nullptr);
        MakeText(m_frameId, STORE_CARD_EXPIRY_LABEL, STYLE_CAPTION, 34886);
        MakeText(m_frameId, STORE_CARD_NOTE, STYLE_TEXT, TEXT_LITERAL);
        MakeText(m_frameId, STORE_CARD_START_LABEL, STYLE_CAPTION, 43666);
        const uint32_t year = CurrentYear();
        const FrameId expiryMonth = MakeList(m_frameId, STORE_CARD_EXPIRY_MONTH, 0x1300);
        const FrameId expiryYear = MakeList(m_frameId, STORE_CARD_EXPIRY_YEAR, 0);
        const FrameId startMonth = MakeList(m_frameId, STORE_CARD_START_MONTH, 0x1301);
        const FrameId startYear = MakeList(m_frameId, STORE_CARD_START_YEAR, 0);
        // The item data is the month number itself, 1 to 12, so that dates can be compared and
        // written without looking at the item text.
        for (uint32_t m = 1; m <= 12; ++m) {
            CtlDropListAddItem(expiryMonth, ConstTimeGetMonthText(m), m);
            CtlDropListAddItem(startMonth, ConstTimeGetMonthText(m), m);
        }
        // Both ends are included, which gives 21 years: 2024 would run to 2044.
        for (uint32_t y = year; y <= year + YEARS_AHEAD; ++y)
            CtlDropListAddItem(expiryYear, Number(y), y);
        // The upper end is at least 2000, so the list gets an item even if the clock reports an
        // earlier year.
        for (uint32_t y = FIRST_START_YEAR; y <= std::max(year, FIRST_START_YEAR); ++y)
            CtlDropListAddItem(startYear, Number(y), y);
        FrameCreate(m_frameId, 0x8301, STORE_CARD_NO_START, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncodeId(44249)), nullptr);
        FrameCreate(m_frameId, 0, STORE_CARD_PICTURE, PictureProc, 0, nullptr);
        FrameCreate(m_frameId, 1, STORE_CARD_PICTURE2, PictureProc, 0, nullptr);
        MakeList(m_frameId, STORE_CARD_OPTIONS, 0x1302);
        // Comes last because Reset clears edits, selects list items and hides fields, and all of
        // those children must already exist and be filled.
        Reset();
    }

    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode == STORE_CARD_OPTIONS && n->notifyCode == CTL_DROPLIST_NOTIFY_SELECTED) {
            SelectCard(int32_t(n->param1));
        } else if (n->childCode == STORE_CARD_NO_START) {
            if (n->notifyCode == CTLBTN_NOTIFY_CHECKED || n->notifyCode == CTLBTN_NOTIFY_UNCHECKED) {
                // A ticked box means there is no start date, so the two start lists are enabled
                // only when it is unticked. Validate has to follow, because IsComplete leaves out
                // the date comparison while the box is ticked.
                const int32_t enable = n->notifyCode == CTLBTN_NOTIFY_UNCHECKED;
                FrameEnable(Child(STORE_CARD_START_MONTH), enable);
                FrameEnable(Child(STORE_CARD_START_YEAR), enable);
                Validate();
            }
        } else if (n->childCode >= STORE_CARD_HOLDER && n->childCode <= STORE_CARD_ISSUE &&
                   n->notifyCode == CTL_EDIT_NOTIFY_TEXT) {
            Validate();
        } else if ((n->childCode >= STORE_CARD_EXPIRY_MONTH && n->childCode <= STORE_CARD_START_YEAR) &&
                   n->notifyCode == CTL_DROPLIST_NOTIFY_SELECTED) {
            // The dates decide completeness for the types with a start date.
            Validate();
        }
    }

    void OnLayout(const FrameMsgSize *msg) override {
        StackChildren(m_frameId, s_cardOrder, uint32_t(std::size(s_cardOrder)), msg->width, msg->height);
    }
    void OnMeasure(const FrameMsgMeasure *m) override {
        m->size[0] = m->maxWidth;
        m->size[1] = StackHeight(m_frameId, s_cardOrder, uint32_t(std::size(s_cardOrder)), m->maxWidth, m->maxHeight);
    }

    // Emptying the option list is what lets the next quote in, since TakeOptions ignores a quote
    // while the list has items. The holder name is not among the cleared edits and stays as typed.
    void Reset() {
        FrameSendMsg(Child(STORE_CARD_OPTIONS), CTL_DROPLIST_MSG_REMOVE_ALL, nullptr, nullptr);
        // A zeroed entry has card type 0, which IsComplete rejects.
        memset(cardData, 0, sizeof(cardData));
        for (int32_t code : {STORE_CARD_NUMBER, STORE_CARD_CODE, STORE_CARD_BANK3, STORE_CARD_BANK2, STORE_CARD_BANK1,
                             STORE_CARD_ISSUE})
            CtlEditSetText(Child(code), u"");
        for (int32_t code : {STORE_CARD_EXPIRY_MONTH, STORE_CARD_EXPIRY_YEAR, STORE_CARD_START_MONTH,
                             STORE_CARD_START_YEAR})
            Select(code, 0);
        ShowFields(SHOW_CARD);
        SetNote(0);
        // The note says something only for the account-balance option.
        FrameShow(Child(STORE_CARD_NOTE), 0);
    }

    // Only the first quote after a Reset fills the list; later ones, such as those after a cart
    // change, keep the buyer's choice and typed details. Options of types 1, 3 and 7 give two
    // items whose data are 0 and 2, because type 3 gets an entry in cardData but no item.
    void TakeOptions(const StoreQuoteReply &quote) {
        const FrameId list = Child(STORE_CARD_OPTIONS);
        if (!list || CtlDropListGetCount(list))
            return;
        const uint32_t count = std::min(quote.optionCount, NET_SHOP_CARDS - 1);
        int32_t preselected = -1;
        for (uint32_t i = 0; i < count; ++i) {
            cardData[i] = {quote.cardType[i], quote.cardOption[i]};
            const uint32_t t = quote.cardType[i];
            if (t == 3 || t == 5 || t >= NET_SHOP_CARDS)
                continue;
            // The item carries its cardData index: items skip types 3 and 5.
            if (cardData[i].option == -1) {
                CtlDropListAddItem(list, TextEncodeId(s_cardTypeText[t]), i);
            } else {
                CtlDropListAddItem(list,
                                   TextEncode(TEXT_PRESELECTED, TEXT_PARAM_CODED1, TextEncodeId(s_cardTypeText[t]),
                                              TEXT_PARAM_NONE),
                                   i);
                // Takes the item just added to be the last of the list. If several options carry a
                // number, the last of them is preselected.
                preselected = int32_t(CtlDropListGetCount(list)) - 1;
            }
        }
        if (preselected < 0 && CtlDropListGetCount(list))
            preselected = 0;
        if (preselected >= 0) {
            // The list selection has to change first: SelectCard ends in Validate, and IsComplete
            // reads the selection from the list, not from the argument given here.
            Select(STORE_CARD_OPTIONS, preselected);
            SelectCard(preselected);
        }
        FrameEnable(list, 1);
    }

    // The cardData entry of a list item, or -1.
    int32_t EntryOf(int32_t item) const {
        const FrameId list = Child(STORE_CARD_OPTIONS);
        if (!list || item < 0 || uint32_t(item) >= CtlDropListGetCount(list))
            return -1;
        const uint32_t entry = CtlDropListGetItemData(list, uint32_t(item));
        return entry < NET_SHOP_CARDS ? int32_t(entry) : -1;
    }
    int32_t SelectedEntry() const {
        const FrameId list = Child(STORE_CARD_OPTIONS);
        return list ? EntryOf(CtlDropListGetSelection(list)) : -1;
    }

    void SelectCard(int32_t item) {
        const int32_t entry = EntryOf(item);
        if (entry < 0) {
            LogMsgA(LOG_WARNING, "Store: no payment option %d", item);
            return;
        }
        const uint32_t t = cardData[entry].cardType;
        // The fields are switched before Validate, because NoStartDate takes the checkbox into
        // account only while it is shown. The layout is invalidated at the end since hidden rows
        // give up their room.
        ShowFields(ShownFields(t));
        SetNote(t == STORE_CARD_TYPE_NO_FIELDS ? cardData[entry].option : 0);
        FrameShow(Child(STORE_CARD_NOTE), t == STORE_CARD_TYPE_NO_FIELDS ? 1 : 0);
        FrameSetFocus(Child(t == STORE_CARD_TYPE_NO_FIELDS ? STORE_CARD_HOLDER : STORE_CARD_NUMBER));
        Validate();
        FrameInvalidateLayout(m_frameId);
    }

    // Works from the controls alone, so it can be called at any moment. Without a valid selection
    // the form is incomplete, and the type without fields is complete as soon as it is chosen.
    bool IsComplete() const {
        const int32_t entry = SelectedEntry();
        if (entry < 0)
            return false;
        const uint32_t t = cardData[entry].cardType;
        if (t == STORE_CARD_TYPE_NO_FIELDS)
            return true;
        if (t == 0 || t >= NET_SHOP_CARDS)
            return false;
        if (!TextLength(Child(STORE_CARD_HOLDER)) || !TextLength(Child(STORE_CARD_NUMBER)))
            return false;
        // Types 4 and 5 need a security code of at least four characters, the others three. The
        // bank type has to pass this check as well.
        if (TextLength(Child(STORE_CARD_CODE)) < ((t == 4 || t == 5) ? 4u : 3u))
            return false;
        // Only the two types with a start date compare dates, and the comparison is left out when
        // the buyer has ticked that there is none.
        if ((t == STORE_CARD_TYPE_START_OPTIONAL || t == STORE_CARD_TYPE_START) && !NoStartDate()) {
            if (!StoreCardStartBeforeExpiry(ItemData(STORE_CARD_START_MONTH), ItemData(STORE_CARD_START_YEAR),
                                            ItemData(STORE_CARD_EXPIRY_MONTH), ItemData(STORE_CARD_EXPIRY_YEAR)))
                return false;
        }
        if (t == STORE_CARD_TYPE_BANK)
            return TextLength(Child(STORE_CARD_BANK1)) && TextLength(Child(STORE_CARD_BANK2)) &&
                   TextLength(Child(STORE_CARD_BANK3));
        return true;
    }
    // Reports after each relevant change, even if the answer is the same as before. The page
    // ignores the repeated value but uses every report to set its idle timer again.
    void Validate() { FrameNotifyParent(m_frameId, NOTIFY_COMPLETE, IsComplete() ? 1 : 0, 0); }

    // Writes only what the chosen type uses; other members of the record keep what the caller put
    // there. Without a valid selection nothing is written at all.
    void FillOrder(StoreOrderRecord *o) const {
        const int32_t entry = SelectedEntry();
        if (entry < 0) {
            LogMsgA(LOG_WARNING, "Store: order without a payment option");
            return;
        }
        const uint32_t t = cardData[entry].cardType;
        o->cardType = t;
        // Without fields the order carries the type alone: hidden edits may
        // still hold what was typed for another option.
        if (!ShownFields(t))
            return;
        ReadEdit(Child(STORE_CARD_HOLDER), o->holderName, 64);
        ReadEdit(Child(STORE_CARD_NUMBER), o->cardNumber, 64);
        ReadEdit(Child(STORE_CARD_CODE), o->securityCode, 6);
        if (t != STORE_CARD_TYPE_BANK) {
            // The year item's number is its text; at most four characters.
            char narrow[16];
            // Month 3 of 2027 becomes "03/2027". The remainders limit the parts to two and four
            // digits, so the text is at most seven characters long.
            snprintf(narrow, sizeof(narrow), "%02u/%.4u", ItemData(STORE_CARD_EXPIRY_MONTH) % 100,
                     ItemData(STORE_CARD_EXPIRY_YEAR) % 10000);
            uint32_t i = 0;
            for (; narrow[i] && i < 63; ++i)
                o->expiry[i] = char16_t(narrow[i]);
            o->expiry[i] = 0;
        }
        if (t == STORE_CARD_TYPE_START_OPTIONAL || t == STORE_CARD_TYPE_START) {
            o->issueNumber = ReadNumber(Child(STORE_CARD_ISSUE));
            if (t == STORE_CARD_TYPE_START_OPTIONAL && NoStartDate()) {
                o->startMonth = 0;
                o->startYear = 0;
            } else {
                o->startMonth = ItemData(STORE_CARD_START_MONTH);
                // The start year is sent as two digits, 2015 as 15, unlike the expiry year, which
                // keeps four.
                o->startYear = ItemData(STORE_CARD_START_YEAR) % 100;
            }
        }
        if (t == STORE_CARD_TYPE_BANK) {
            ReadEdit(Child(STORE_CARD_BANK1), o->bankField1, 64);
            ReadEdit(Child(STORE_CARD_BANK2), o->bankField2, 64);
            ReadEdit(Child(STORE_CARD_BANK3), o->bankField3, 10);
        }
    }

    CardEntry cardData[NET_SHOP_CARDS] = {};

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    void Select(int32_t code, int32_t item) {
        if (const FrameId list = Child(code))
            FrameSendMsg(list, CTL_DROPLIST_MSG_SELECT, FrameMsgFromValue(item), nullptr);
    }
    // Returns 0 for a missing list or no selection. Months start at 1 and years at 2000 or the
    // current year, so 0 cannot be mistaken for a chosen date.
    uint32_t ItemData(int32_t code) const {
        const FrameId list = Child(code);
        const int32_t sel = list ? CtlDropListGetSelection(list) : -1;
        return sel >= 0 ? CtlDropListGetItemData(list, uint32_t(sel)) : 0;
    }
    // A hidden box counts as unticked, so a tick left from one card type has no effect on a type
    // that does not offer the box.
    bool NoStartDate() const {
        const FrameId box = Child(STORE_CARD_NO_START);
        uint32_t checked = 0;
        if (box && FrameIsShown(box))
            FrameSendMsg(box, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
        return checked != 0;
    }
    // Shows or hides each child of the field set to match its bit in shown. The child code is the
    // shift count, so codes up to STORE_CARD_OPTIONS must stay below 32. Codes outside FIELDS keep
    // their state.
    void ShowFields(uint32_t shown) {
        for (int32_t code = 0; code <= STORE_CARD_OPTIONS; ++code)
            if (FIELDS & (1u << code))
                FrameShow(Child(code), (shown >> code) & 1 ? 1 : 0);
    }
    // Sets only the text; callers decide separately whether the note is shown. The longest number,
    // a minus sign and ten digits, fits the 16-element buffers.
    void SetNote(int32_t option) {
        const FrameId note = Child(STORE_CARD_NOTE);
        if (!note)
            return;
        char narrow[16];
        snprintf(narrow, sizeof(narrow), "%d", option);
        char16_t wide[16];
        uint32_t i = 0;
        for (; narrow[i]; ++i)
            wide[i] = char16_t(narrow[i]);
        wide[i] = 0;
        CtlTextSetCodedText(note, TextEncode(TEXT_OPTION_NOTE, TEXT_PARAM_STR1, wide, TEXT_PARAM_NONE));
    }
};

// ------------------------------------------------------------- billing form

constexpr int32_t s_billOrder[] = {STORE_BILL_HEADING,    STORE_BILL_ADDRESS1,     STORE_BILL_ADDRESS2,
                                   STORE_BILL_CITY,       STORE_BILL_COUNTRY_LABEL, STORE_BILL_COUNTRIES,
                                   STORE_BILL_REGION,     STORE_BILL_STATE_LABEL,   STORE_BILL_STATES,
                                   STORE_BILL_STATE_NAME, STORE_BILL_POSTAL};

// Billing address half of the page. country and state keep the packed codes of the chosen items,
// separate from the lists, so the choice outlives a refill in another language. Those codes decide
// which optional fields are shown, and visibility in turn decides what IsComplete requires and
// what FillOrder writes.
class CStoreBillingForm : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        for (const EditRow &row : s_billEdits)
            MakeEdit(m_frameId, row);
        FrameShow(Child(STORE_BILL_STATE_NAME), 0);
        FrameShow(Child(STORE_BILL_REGION), 0);
        MakeText(m_frameId, STORE_BILL_HEADING, STYLE_TEXT, TEXT_BILL_HEADING);
        MakeText(m_frameId, STORE_BILL_COUNTRY_LABEL, STYLE_CAPTION, 36097);
        FrameShow(MakeText(m_frameId, STORE_BILL_STATE_LABEL, STYLE_CAPTION, 36096), 0);
        const FrameId countries = MakeList(m_frameId, STORE_BILL_COUNTRIES, 0x1300);
        const FrameId states = MakeList(m_frameId, STORE_BILL_STATES, 0x1301);
        // Both lists are sorted by StoreCountryOrder, the order that StoreCountryCompare also
        // gives to callers outside.
        FrameSendMsg(countries, CTL_DROPLIST_MSG_SET_SORT, reinterpret_cast<const void *>(&StoreCountryOrder), nullptr);
        FrameSendMsg(states, CTL_DROPLIST_MSG_SET_SORT, reinterpret_cast<const void *>(&StoreCountryOrder), nullptr);
        CtlDropListAddItem(countries, TextEncodeId(TEXT_NO_COUNTRY), CODE_NONE);
        FillCountries();
        FillStates();
        FrameShow(states, 0);
        Select(STORE_BILL_COUNTRIES, 0);
        Select(STORE_BILL_STATES, 1);
        FrameRegisterMsg(m_frameId, FRAME_MSG_LANGUAGE);
    }

    void OnNotify(const FrameMsgNotify *n) override {
        if (n->notifyCode == CTL_DROPLIST_NOTIFY_SELECTED && n->childCode == STORE_BILL_COUNTRIES) {
            // The code is stored before Apply, which derives visibility from the stored members
            // and not from the lists.
            country = ItemData(STORE_BILL_COUNTRIES);
            Apply();
        } else if (n->notifyCode == CTL_DROPLIST_NOTIFY_SELECTED && n->childCode == STORE_BILL_STATES) {
            state = ItemData(STORE_BILL_STATES);
            Apply();
        } else if (n->childCode >= STORE_BILL_ADDRESS1 && n->childCode <= STORE_BILL_POSTAL &&
                   n->notifyCode == CTL_EDIT_NOTIFY_TEXT) {
            Validate();
        }
    }
    void OnEnable(const void *msg) override {
        if (FrameMsgValue(msg))
            ShowForCodes();
    }
    // The item texts come from language tables, so the lists are filled again. The packed codes do
    // not depend on the language and are used to find the choice again.
    void OnLanguageChange(const FrameMsgLanguage *) override {
        Refill(STORE_BILL_COUNTRIES, country, true);
        Refill(STORE_BILL_STATES, state, false);
        FrameInvalidateLayout(m_frameId);
    }
    void OnLayout(const FrameMsgSize *msg) override {
        StackChildren(m_frameId, s_billOrder, uint32_t(std::size(s_billOrder)), msg->width, msg->height);
    }
    void OnMeasure(const FrameMsgMeasure *m) override {
        m->size[0] = m->maxWidth;
        m->size[1] = StackHeight(m_frameId, s_billOrder, uint32_t(std::size(s_billOrder)), m->maxWidth, m->maxHeight);
    }

    // The second address line is optional. The state name counts only while its edit is shown.
    // With the region edit shown, region and postal code are required; otherwise a real country
    // and a postal code are.
    bool IsComplete() const {
        if (!TextLength(Child(STORE_BILL_ADDRESS1)) || !TextLength(Child(STORE_BILL_CITY)))
            return false;
        if (Shown(STORE_BILL_STATE_NAME) && !TextLength(Child(STORE_BILL_STATE_NAME)))
            return false;
        if (Shown(STORE_BILL_REGION))
            return TextLength(Child(STORE_BILL_REGION)) && TextLength(Child(STORE_BILL_POSTAL));
        return country && country != CODE_NONE && TextLength(Child(STORE_BILL_POSTAL));
    }
    void Validate() { FrameNotifyParent(m_frameId, NOTIFY_COMPLETE, IsComplete() ? 1 : 0, 0); }

    void FillOrder(StoreOrderRecord *o) const {
        // 33 units take the 32 characters that each address edit allows, plus the terminator.
        char16_t line1[33], line2[33];
        ReadEdit(Child(STORE_BILL_ADDRESS1), line1, 33);
        ReadEdit(Child(STORE_BILL_ADDRESS2), line2, 33);
        uint32_t n = 0;
        // Joins the two lines with a newline and stops at 63 units, so the terminator lands at
        // index 63 at the latest. After a first line of 32 characters and the newline, 30 units
        // are left for the second line. An empty second line adds no newline.
        for (const char16_t *p = line1; *p && n < 63; ++p)
            o->address[n++] = *p;
        if (line2[0] && n < 63) {
            o->address[n++] = u'\n';
            for (const char16_t *p = line2; *p && n < 63; ++p)
                o->address[n++] = *p;
        }
        o->address[n] = 0;
        ReadEdit(Child(STORE_BILL_CITY), o->city, 28);
        char code[3];
        // The state list applies to the US alone, so for every other country the code sent is
        // "Ot", whatever state was chosen earlier.
        UnpackCode(country == CODE_US ? state : CODE_OTHER, code);
        o->stateCode[0] = char16_t(code[0]);
        o->stateCode[1] = char16_t(code[1]);
        o->stateCode[2] = 0;
        // The state name, like the region below, is written only while its edit is shown, so text
        // typed for an earlier country does not reach the order.
        if (Shown(STORE_BILL_STATE_NAME))
            ReadEdit(Child(STORE_BILL_STATE_NAME), o->stateName, 28);
        UnpackCode(country, code);
        o->countryCode[0] = char16_t(code[0]);
        o->countryCode[1] = char16_t(code[1]);
        o->countryCode[2] = 0;
        if (Shown(STORE_BILL_REGION))
            ReadEdit(Child(STORE_BILL_REGION), o->region, 28);
        ReadEdit(Child(STORE_BILL_POSTAL), o->postalCode, 12);
    }

    uint32_t country = 0;  // packed code of the chosen items, 0 = none
    uint32_t state = 0;

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    bool Shown(int32_t code) const {
        const FrameId c = Child(code);
        return c && FrameIsShown(c);
    }
    void Select(int32_t code, int32_t item) {
        if (const FrameId list = Child(code))
            FrameSendMsg(list, CTL_DROPLIST_MSG_SELECT, FrameMsgFromValue(item), nullptr);
    }
    uint32_t ItemData(int32_t code) const {
        const FrameId list = Child(code);
        const int32_t sel = list ? CtlDropListGetSelection(list) : -1;
        return sel >= 0 ? CtlDropListGetItemData(list, uint32_t(sel)) : 0;
    }
    // The code table ends with a null pointer, which stops the loop. The item data is the packed
    // code, which is what OnNotify stores and Refill looks for.
    void FillCountries() {
        const FrameId list = Child(STORE_BILL_COUNTRIES);
        for (uint32_t i = 0; const char *code = ConstCountryGetCode(i); ++i)
            CtlDropListAddItem(list, ConstCountryGetName(i), StoreCountryPackA(code));
    }
    void FillStates() {
        const FrameId list = Child(STORE_BILL_STATES);
        for (uint32_t i = 0; const char *code = ConstUsStateGetCode(i); ++i)
            CtlDropListAddItem(list, ConstUsStateGetName(i), StoreCountryPackA(code));
    }
    void Refill(int32_t code, uint32_t chosen, bool countries) {
        const FrameId list = Child(code);
        if (!list)
            return;
        if (!chosen) {
            Select(code, 1);
            return;
        }
        // The tables come again; a country is chosen, so "none" stays out.
        FrameSendMsg(list, CTL_DROPLIST_MSG_REMOVE_ALL, nullptr, nullptr);
        if (countries) {
            FillCountries();
        } else {
            FillStates();
        }
        // Looks for the packed code instead of reusing the old position, since the order of the
        // names can differ from one language to another.
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            if (CtlDropListGetItemData(list, i) == chosen)
                Select(code, int32_t(i));
    }
    // Derives the visibility of all four optional fields from country and state alone, so it can
    // be repeated at any time. The state name needs both the US and the "Ot" state.
    void ShowForCodes() {
        FrameShow(Child(STORE_BILL_REGION), country == CODE_OTHER ? 1 : 0);
        FrameShow(Child(STORE_BILL_STATES), country == CODE_US ? 1 : 0);
        FrameShow(Child(STORE_BILL_STATE_LABEL), country == CODE_US ? 1 : 0);
        FrameShow(Child(STORE_BILL_STATE_NAME), country == CODE_US && state == CODE_OTHER ? 1 : 0);
    }
    void Apply() {
        // Visibility has to be settled before Validate, because IsComplete asks which edits are
        // shown instead of looking at the codes.
        ShowForCodes();
        Validate();
        FrameInvalidateLayout(m_frameId);
    }
};

// -------------------------------------------------------------------- page

class CStoreCheckout : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId card = FrameCreate(m_frameId, 0, STORE_CHECKOUT_CHILD_CARD, StoreCardFormProc, 0, nullptr);
        FramePushClass(card, StorePanelFrameProc, 0);
        FrameCreate(m_frameId, STYLE_CART, STORE_CHECKOUT_CHILD_CART, CStoreCartListProc, 0, nullptr);
        const FrameId totals =
            FrameCreate(m_frameId, 0, STORE_CHECKOUT_CHILD_TOTALS, StoreOrderTotalsProc, 0, nullptr);
        FramePushClass(totals, StorePanelFrameProc, 0);
        const FrameId billing =
            FrameCreate(m_frameId, 0, STORE_CHECKOUT_CHILD_BILLING, StoreBillingFormProc, 0, nullptr);
        FramePushClass(billing, StorePanelFrameProc, 0);
        MakeText(m_frameId, STORE_CHECKOUT_CHILD_LABEL, STYLE_TEXT, TEXT_LABEL);
        FrameRegisterMsg(m_frameId, FRAME_MSG_CLIENT_MSG);
        FrameRegisterMsg(m_frameId, STORE_MSG_PURCHASE_DONE);
        SetFlags(flags & ~STORE_CHECKOUT_QUOTED);
        // A delay of 0 leaves the first quote to OnTimer, so the request is not made from inside
        // creation.
        FrameSetTimer(m_frameId, TIMER_QUOTE, 0);
    }

    void OnServerMsg(const FrameMsgClientMsg *msg) override {
        if (msg->msgId != STORE_REPLY_QUOTE)
            return;
        StoreQuoteReply quote{};
        // Starts out as a failure, so a reply too short for even the totals ends in the error
        // branch without a further test.
        quote.totals.error = STORE_ERROR_MALFORMED;
        if (StoreReplyCheckQuote(msg->bytes, msg->data)) {
            memcpy(&quote, msg->data, sizeof(quote));
            if (!quote.totals.error && !OptionsValid(quote))
                quote.totals.error = STORE_ERROR_MALFORMED;
        } else if (msg->data && msg->bytes >= sizeof(StoreOrderTotals)) {
            memcpy(&quote.totals, msg->data, sizeof(quote.totals));
            if (!quote.totals.error)
                quote.totals.error = STORE_ERROR_MALFORMED;
        }
        if (quote.totals.error == 0) {
            SetFlags(flags | STORE_CHECKOUT_QUOTED);
            FrameSendMsg(Child(STORE_CHECKOUT_CHILD_TOTALS), STORE_TOTALS_MSG_SET, &quote.totals, nullptr);
            FrameSendMsg(Child(STORE_CHECKOUT_CHILD_CARD), STORE_CARD_MSG_OPTIONS, &quote, nullptr);
        } else if (quote.totals.error == QUOTE_ERROR_RETRY) {
            SetFlags(flags & ~STORE_CHECKOUT_QUOTED);
            FrameSetTimer(m_frameId, TIMER_QUOTE, QUOTE_DELAY);
        } else {
            SetFlags(flags & ~STORE_CHECKOUT_QUOTED);
            // The old box is destroyed first, so the child code refers to one error box at most
            // and a retry from it can be recognised.
            if (const FrameId old = Child(STORE_CHECKOUT_CHILD_ERROR))
                FrameDestroy(old);
            UiMsgBoxCreateForError(m_frameId, STORE_CHECKOUT_CHILD_ERROR, STORE_REPLY_QUOTE, &quote.totals);
        }
    }

    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode == STORE_CHECKOUT_CHILD_CARD && n->notifyCode == NOTIFY_COMPLETE) {
            // Any report from a form, complete or not, shows that the buyer is active, so the idle
            // timer is set again.
            SetFlags(n->param1 ? flags | STORE_CHECKOUT_CARD : flags & ~STORE_CHECKOUT_CARD);
            FrameSetTimer(m_frameId, TIMER_IDLE, IDLE_SECONDS);
        } else if (n->childCode == STORE_CHECKOUT_CHILD_BILLING && n->notifyCode == NOTIFY_COMPLETE) {
            SetFlags(n->param1 ? flags | STORE_CHECKOUT_BILLING : flags & ~STORE_CHECKOUT_BILLING);
            FrameSetTimer(m_frameId, TIMER_IDLE, IDLE_SECONDS);
        } else if (n->childCode == STORE_CHECKOUT_CHILD_ERROR && n->notifyCode == NOTIFY_RETRY) {
            AskQuote();
        }
    }

    void OnTimer(const FrameMsgTimer *msg) override {
        if (msg->code == TIMER_QUOTE) {
            // Each timer is killed before its work is done, so it fires once per setting, and a
            // timer set again during that work is not lost.
            FrameKillTimer(m_frameId, TIMER_QUOTE);
            AskQuote();
        } else if (msg->code == TIMER_IDLE) {
            FrameKillTimer(m_frameId, TIMER_IDLE);
            FrameNotifyParent(m_frameId, NOTIFY_IDLE, 0, 0);
        }
    }

    void OnLayout(const FrameMsgSize *msg) override {
        const float f = FrameGetFontHeight(m_frameId);
        const float w = msg->width, h = msg->height;
        // Two columns with one font height between them: a width of 812 and a font height of 12
        // give 400 each, with billing starting at x 412. Very narrow pages give 0 instead of a
        // negative width.
        const float half = std::max(0.0f, (w - f) / 2);
        const FrameId card = Child(STORE_CHECKOUT_CHILD_CARD), billing = Child(STORE_CHECKOUT_CHILD_BILLING);
        // Both forms get the height of the taller one, limited to the page, so that their panels
        // line up.
        float formH = 0;
        for (FrameId form : {card, billing})
            if (form)
                formH = std::max(formH, FrameGetPreferredSize(form, half, h).h);
        formH = std::min(formH, h);
        if (card)
            FrameSetRect(card, {0, 0}, {half, formH});
        if (billing)
            FrameSetRect(billing, {w - half, 0}, {half, formH});
        // y grows upwards, so the forms lie at the lower edge, the label and totals are stacked
        // above them, and the cart list gets what remains up to the top. That remainder may be 0
        // but not negative.
        float bottom = formH + f;
        if (const FrameId label = Child(STORE_CHECKOUT_CHILD_LABEL)) {
            const FrameSize s = FrameGetPreferredSize(label, w, h);
            FrameSetRect(label, {0, bottom}, s);
            bottom += s.h + f;
        }
        if (const FrameId totals = Child(STORE_CHECKOUT_CHILD_TOTALS)) {
            const FrameSize s = FrameGetPreferredSize(totals, w, h);
            FrameSetRect(totals, {w - s.w, bottom}, s);
            bottom += s.h + f;
        }
        if (const FrameId cart = Child(STORE_CHECKOUT_CHILD_CART))
            FrameSetRect(cart, {0, bottom}, {w, std::max(0.0f, h - bottom)});
    }

    // Messages of the store window.
    void Fill(StoreOrderRecord *order) {
        if (!order)
            return;
        const StoreShopCart *cart = Cart();
        if (cart) {
            // Limited to the number of lines the record can hold. Entries keep their positions:
            // one without a record is written with product code 0 and not skipped, unlike in
            // AskQuote.
            const uint32_t lines = std::min(cart->items.Count(), STORE_ORDER_LINES);
            order->lineCount = lines;
            for (uint32_t i = 0; i < lines; ++i) {
                const StoreCartEntry &e = cart->items[i];
                order->productCode[i] = e.record ? StoreProductCode(e.record->index) : 0;
                order->quantity[i] = e.quantity;
            }
        }
        FrameSendMsg(Child(STORE_CHECKOUT_CHILD_CARD), STORE_CARD_MSG_FILL, nullptr, order);
        FrameSendMsg(Child(STORE_CHECKOUT_CHILD_BILLING), STORE_BILL_MSG_FILL, nullptr, order);
        // The cart list stays disabled while the order is under way, until PurchaseDone enables it
        // again.
        FrameEnable(Child(STORE_CHECKOUT_CHILD_CART), 0);
        FrameSetTimer(m_frameId, TIMER_IDLE, IDLE_SECONDS);
    }
    void CartChanged() {
        // The old quote stops counting at once, so the parent cannot go on with totals that no
        // longer match the cart. The new request follows from the timer a second later.
        SetFlags(flags & ~STORE_CHECKOUT_QUOTED);
        FrameSetTimer(m_frameId, TIMER_QUOTE, QUOTE_DELAY);
    }
    // Runs for both outcomes. After a failure the form keeps its contents, so the buyer can try
    // again without retyping them.
    void PurchaseDone(bool success) {
        FrameEnable(Child(STORE_CHECKOUT_CHILD_CART), 1);
        if (!success)
            return;
        // After a success the card details and options are cleared and the matching flags dropped.
        // The quantities flag returns only when AskQuote has gone through the cart again.
        FrameSendMsg(Child(STORE_CHECKOUT_CHILD_CARD), STORE_CARD_MSG_RESET, nullptr, nullptr);
        SetFlags(flags & ~STORE_CHECKOUT_CARD);
        SetFlags(flags & ~STORE_CHECKOUT_QUANTITIES);
    }

    uint32_t flags = 0;

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }

    // Sole place where flags changes after construction. An equal value sends nothing; any real
    // change sends the state, 1 only when flags equals STORE_CHECKOUT_COMPLETE and 0 otherwise.
    void SetFlags(uint32_t value) {
        if (value == flags)
            return;
        flags = value;
        FrameNotifyParent(m_frameId, NOTIFY_COMPLETE, flags == STORE_CHECKOUT_COMPLETE ? 1 : 0, 0);
    }

    // One bad card type rejects the whole quote. The second loop bound keeps the index below
    // NET_SHOP_CARDS even if optionCount is larger.
    static bool OptionsValid(const StoreQuoteReply &quote) {
        for (uint32_t i = 0; i < quote.optionCount && i < NET_SHOP_CARDS; ++i) {
            if (quote.cardType[i] == NET_SHOP_CARD_INVALID || quote.cardType[i] >= NET_SHOP_CARDS) {
                LogMsgA(LOG_WARNING, "Store: quote option %u of card type %u", i, quote.cardType[i]);
                return false;
            }
        }
        return true;
    }

    // Whoever holds the cart answers the broadcast by storing its pointer; without an answer the
    // result is null. Callers use the pointer within the same call and do not keep it.
    const StoreShopCart *Cart() const {
        StoreShopCart *cart = nullptr;
        FrameBroadcastMsg(STORE_MSG_GET_CART, nullptr, &cart);
        return cart;
    }

    // Collects the cart lines that have a quantity and a record and requests a quote for them.
    // Quantities of 2, 0 and 1 send two lines and clear the quantities flag, so totals can be
    // shown while the page stays incomplete.
    void AskQuote() {
        const StoreShopCart *cart = Cart();
        static uint32_t s_codes[QUOTE_LINES], s_quantities[QUOTE_LINES];
        uint32_t count = 0;
        bool allQuantities = true;
        const uint32_t lines = cart ? cart->items.Count() : 0;
        for (uint32_t i = 0; i < lines; ++i) {
            const StoreCartEntry &e = cart->items[i];
            if (!e.quantity) {
                allQuantities = false;
                continue;
            }
            if (count < QUOTE_LINES && e.record) {
                s_codes[count] = StoreProductCode(e.record->index);
                s_quantities[count] = e.quantity;
                ++count;
            }
        }
        SetFlags(allQuantities ? flags | STORE_CHECKOUT_QUANTITIES : flags & ~STORE_CHECKOUT_QUANTITIES);
        if (count) {
            GcApiStoreGetQuote(count, s_codes, s_quantities);
            return;
        }
        // With nothing to price no request is sent, and the totals are set to zero in the cart's
        // currency. STORE_CHECKOUT_QUOTED is not set on this path.
        StoreOrderTotals zero{};
        zero.currency = cart ? cart->currency : 0;
        FrameSendMsg(Child(STORE_CHECKOUT_CHILD_TOTALS), STORE_TOTALS_MSG_SET, &zero, nullptr);
    }
};

}  // namespace

int32_t StoreCountryCompare(const char16_t *textA, const char *codeA, const char16_t *textB, const char *codeB) {
    return StoreCountryOrder(textA, StoreCountryPackA(codeA), textB, StoreCountryPackA(codeB));
}

// The comparison is strict and looks at the year first: 11/2019 comes before 2/2020, but 5/2020
// does not come before 5/2020.
bool StoreCardStartBeforeExpiry(uint32_t startMonth, uint32_t startYear, uint32_t expiryMonth, uint32_t expiryYear) {
    return expiryYear > startYear || (expiryYear == startYear && startMonth < expiryMonth);
}

// Clears the whole record, padding included. The pointer must not be null, and the memory still
// belongs to the caller afterwards.
void StoreOrderWipe(StoreOrderRecord *order) {
    // Through a volatile pointer, so that the stores are not dropped as
    // dead before the memory is freed.
    volatile uint8_t *p = reinterpret_cast<volatile uint8_t *>(order);
    for (size_t i = 0; i < sizeof(*order); ++i)
        p[i] = 0;
}

int32_t StoreCardFormProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The form's own messages are handled here; all others go to UiCtlInstanceProc, which runs the
    // class's handlers. Before the instance exists, or when the needed pointer is missing, a
    // message does nothing and returns 0.
    if (hdr->msgId >= STORE_CARD_MSG_RESET && hdr->msgId <= STORE_CARD_MSG_OPTIONS) {
        if (!hdr->param || !*hdr->param)
            return 0;
        auto *form = UiCtlInstancePtr<CStoreCardForm>(hdr);
        if (hdr->msgId == STORE_CARD_MSG_RESET)
            form->Reset();
        else if (hdr->msgId == STORE_CARD_MSG_FILL && out)
            form->FillOrder(static_cast<StoreOrderRecord *>(out));
        else if (hdr->msgId == STORE_CARD_MSG_OPTIONS && msg)
            form->TakeOptions(*static_cast<const StoreQuoteReply *>(msg));
        return 0;
    }
    return UiCtlInstanceProc<CStoreCardForm>(hdr, msg, out);
}

int32_t StoreBillingFormProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == STORE_BILL_MSG_FILL) {
        // The record arrives through out, and the message is ignored without it or before the form
        // instance exists.
        if (hdr->param && *hdr->param && out)
            UiCtlInstancePtr<CStoreBillingForm>(hdr)->FillOrder(static_cast<StoreOrderRecord *>(out));
        return 0;
    }
    return UiCtlInstanceProc<CStoreBillingForm>(hdr, msg, out);
}

int32_t StoreCheckoutProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->baseProc = CtlDefDlgProc;
        return 0;
    }
    case STORE_CHECKOUT_MSG_FILL:
    case STORE_CHECKOUT_MSG_CART_CHANGED:
    case STORE_CHECKOUT_MSG_GET_FLAGS:
    case STORE_MSG_PURCHASE_DONE: {
        // These messages need a live page object. Until hdr->param points to one the answer is 0,
        // which for STORE_CHECKOUT_MSG_GET_FLAGS differs from the 1 returned once the page exists.
        if (!hdr->param || !*hdr->param)
            return 0;
        auto *page = UiCtlInstancePtr<CStoreCheckout>(hdr);
        if (hdr->msgId == STORE_CHECKOUT_MSG_FILL)
            page->Fill(static_cast<StoreOrderRecord *>(out));
        else if (hdr->msgId == STORE_CHECKOUT_MSG_CART_CHANGED)
            page->CartChanged();
        else if (hdr->msgId == STORE_MSG_PURCHASE_DONE)
            page->PurchaseDone(FrameMsgValue(msg) != 0);
        else if (out)
            *static_cast<uint32_t *>(out) = page->flags;
        return hdr->msgId == STORE_CHECKOUT_MSG_GET_FLAGS ? 1 : 0;
    }
    default:
        break;
    }
    return UiCtlInstanceProc<CStoreCheckout>(hdr, msg, out);
}
