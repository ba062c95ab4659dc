// The listing page: one collapsible group per category, one entry per
// listing, a single selection across the groups.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/rtl/rtllog.h"
#include "chat/ctfilter.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "base/rtl/rtlfile.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "lang/langapi.h"
#include "mission/cli/mscliapi.h"
#include "net/cli/gcapi.h"
#include "party/cli/pycliparty.h"
#include "party/cli/pyclisearch.h"
#include "pref/prapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlgap.h"
#include "ui/controls/uictlgroupheader.h"
#include "ui/controls/uictltip.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlrows.h"
#include "ui/game/controls/gmctlselection.h"
#include "ui/game/agents/gmagentname.h"
#include "ui/game/party/ptsearch.h"
#include "ui/game/party/ptwindow.h"
#include "ui/uitip.h"

namespace {

using P = FrameMarginsParams;

// Messages with this id reach PtSearchPartyProc because CEntry::OnCreate registers each finished
// entry for it. An entry answers by having its description decoded again.
constexpr uint32_t UI_MSG_CHAT_FILTER_LEVEL = 0x1000013D;
constexpr uint32_t MULTI_LANGUAGE_TERRITORY = 2;
// Four colours for two independent facts, whether the listing is the player's own and whether it
// is selected. CEntry::Colours picks one and sends the same value to the name, size, district and
// description texts.
constexpr uint32_t COLOR_OWN_SELECTED = 0xFFB4B4B4;
constexpr uint32_t COLOR_SELECTED = 0xFFFFEAB8;
constexpr uint32_t COLOR_OWN = 0xFFA0A0A0;
constexpr uint32_t COLOR_NORMAL = 0xFFF0F0F0;
constexpr uint32_t TEXT_EMPTY = 8;
constexpr uint32_t TEXT_NAME = 1222;
constexpr uint32_t TEXT_TITLE_ALL = 57884;
constexpr uint32_t TEXT_TITLE_SOME = 57885;
// Used twice: as the height a row entry reports in OnMeasure and as the row height CRows hands to
// its base class. The two must agree, which is why both read this constant.
constexpr float ROW_HEIGHT = 24;
constexpr uint32_t ICON_ART_FILE = 265576;

// The request icons, shared by every entry while the class is registered.
HFrameImageList s_imageList;
// Cap on the width used to measure a tooltip's texts. It also stands in for the width when the
// caller gives none (zero or less).
constexpr float TIP_MAX_WIDTH = 400;

// Drives both ends of the page's message handling: CPage::OnCreate registers for these ids, and
// PtSearchPartyListProc routes exactly these to CPage::OnUi. A new id needs an entry here and a
// case in OnUi; without the case it is accepted and ignored.
constexpr uint32_t PAGE_NOTIFICATIONS[] = {
    UI_MSG_PARTY_SEARCH_ADD,        UI_MSG_PARTY_SEARCH_OWN,         UI_MSG_PARTY_SEARCH_REMOVE,
    UI_MSG_PARTY_SEARCH_UPDATE,     UI_MSG_PARTY_SEARCH_REQUEST_IN,  UI_MSG_PARTY_SEARCH_REQUEST_END,
    UI_MSG_PARTY_SEARCH_REQUEST_OUT,
};

// Size text ids: rows fits, exactly full, over; columns without a second
// count, tooltip form, row form.
constexpr uint32_t SIZE_TEXTS[3][3] = {
    {52271, 57787, 57788},
    {52272, 57789, 57790},
    {52273, 57791, 57792},
};

void SetMlText(FrameId frame, const char16_t *coded) {
    FrameSendMsg(frame, CTLTEXTML_MSG_SET_CODED_TEXT, coded, nullptr);
}

// Asks the client search module for the current request state. Entries and listings take their
// starting marks from here; later changes arrive as bits and mask through the REQUEST messages
// instead.
uint32_t MarksOf(uint32_t searchId) {
    return (PartyCliSearchHasRequestIn(searchId) ? PT_SEARCH_MARK_IN : 0) |
           (PartyCliSearchHasRequestOut(searchId) ? PT_SEARCH_MARK_OUT : 0);
}

// Class order: both requests, outgoing only, incoming only, none.
uint32_t MarkClass(uint32_t marks) {
    // Bits above the lowest two are masked off, so they cannot affect the order. The result is a
    // rank where smaller comes first: a listing with both requests (0) stands above one with none
    // (3).
    switch (marks & 3) {
    case 3: return 0;
    case PT_SEARCH_MARK_OUT: return 1;
    case PT_SEARCH_MARK_IN: return 2;
    default: return 3;
    }
}

// ------------------------------------------------------------------ entry

class CEntry : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override;
    void OnNotify(const FrameMsgNotify *n) override {
        // Reacts to the description's edit notification, whose param2 carries the address of the
        // text array. Changing that array changes the text the control goes on to use, so nothing
        // is sent back.
        if (n->childCode != PT_SEARCH_ENTRY_CHILD_DESCRIPTION || n->notifyCode != CTLTEXTML_NOTIFY_EDIT_TEXT ||
            !n->param2)
            return;
        // Filtered in place: the terminator is borrowed and handed back.
        auto *text = reinterpret_cast<TArray<char16_t> *>(n->param2);
        const uint32_t count = text->Count();
        // The filter needs a terminated string, but the array's count does not include a
        // terminator. With 5 characters the array grows to 6, index 5 is set to zero, and the
        // final Resize brings the count back to at most 5.
        text->Resize(count + 1, count + 1);
        text->Ptr()[count] = 0;
        ChatFilterText(text->Ptr(), PrefGetChatFilterLevel());
        // The filter may have shortened the text, so the length is measured again up to the first
        // zero. The search is bounded by the old count, so the borrowed terminator never ends up
        // counted as text.
        uint32_t length = 0;
        while (length < count && text->Ptr()[length])
            ++length;
        text->Resize(count + 1, length);
    }
    void OnMouseDown(const FrameMsgMouse *m) override {
        // Tooltips and buttons other than 0 are ignored. The entry does not mark itself selected
        // here; it notifies its parent, and the highlight changes when a SELECT or DESELECT
        // message comes back to EntryMessage.
        if (Tip() || m->button != 0)
            return;
        FrameNotifyParent(ThisFrame(), (m->flag & 1) ? PT_SEARCH_ENTRY_NOTIFY_ACTIVATE : PT_SEARCH_ENTRY_NOTIFY_SELECT,
                          0, 0);
    }
    void OnMouseOver(const void *msg) override {
        // The highlight child exists in rows and not in tooltips, so a tooltip has nowhere to send
        // the hover state.
        if (!Tip())
            FrameSendMsg(FrameGetChild(ThisFrame(), PT_SEARCH_ENTRY_CHILD_HIGHLIGHT), GM_CTL_SELECTION_MSG_HOVER, msg,
                         nullptr);
    }
    void OnPlacementChange(const FrameMsgMoved *) override;
    void OnLayout(const FrameMsgSize *size) override;
    void OnMeasure(const FrameMsgMeasure *m) override;

    // The same class serves as list row and as that row's tooltip, told apart by this style bit.
    // The choice decides which children exist, which text ids are used and how the frame is laid
    // out, so it is tested at the top of many methods.
    bool Tip() const { return FrameTestStyles(ThisFrame(), PT_SEARCH_ENTRY_STYLE_TIP) != 0; }
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }
    const PartySearchEntry *Record() const {
        // Looked up on each call rather than kept as a pointer, since the client may drop the
        // listing while its entry still exists. Callers must handle null; they return and leave
        // the texts as they were.
        const PartySearchEntry *e = m_searchId ? PartyCliSearchGet(m_searchId) : nullptr;
        if (!e)
            LogMsgA(2, "Party search: entry of listing %u without a record", m_searchId);
        return e;
    }
    void Colours();
    void SizeText();
    void DescriptionLine();
    void Icon();
    void Refresh(bool tooltip);
    void SetTooltip();
    void RequestLine();

    // Bit 0 means selected. It is set by the SELECT message and cleared by DESELECT and SET, and
    // Colours reads it.
    uint32_t m_state = 0;
    // Request bits, PT_SEARCH_MARK_IN and PT_SEARCH_MARK_OUT. The icon and the tooltip's request
    // line are drawn from this copy, not from the client, so it must be up to date before Icon or
    // RequestLine runs.
    uint32_t m_marks = 0;
    // Zero means creation failed and the entry has no children; OnLayout and the SET message test
    // for that before touching any child.
    uint32_t m_searchId = 0;
};

// A server's string as a literal text parameter: the characters the coded
// text format reserves are dropped (a tab becomes a space).
template <size_t N>
void CopyLiteral(char16_t (&out)[N], const char16_t (&in)[N - 1], const char *what) {
    // The source array may be full, with no terminator inside its N - 1 characters. The
    // destination is one longer by the template's own signature, so the last slot is free for the
    // zero that TextCleanLiteral relies on. A buffer of any other size does not compile.
    std::memcpy(out, in, sizeof in);
    out[N - 1] = 0;
    if (const uint32_t n = TextCleanLiteral(out))
        LogMsgA(2, "Party search: %u reserved characters dropped from a %s", n, what);
}

void CEntry::OnCreate(const void *msg) {
    // The message's first word is the creation parameter, here the address of a search id. The id
    // is copied out at once, because MakeRow passes the address of a local variable.
    const uintptr_t param = msg ? *static_cast<const uintptr_t *>(msg) : 0;
    m_searchId = param ? *reinterpret_cast<const uint32_t *>(param) : 0;
    if (!m_searchId) {
        LogMsgA(2, "Party search: entry without a search id");
        return;
    }
    // Set before Refresh at the end of this method, which draws the icon and the request line from
    // m_marks.
    m_marks = MarksOf(m_searchId);
    const FrameId id = ThisFrame();
    const bool tip = Tip();
    if (!tip) {
        const CtlImageListImage image{s_imageList, 0};
        // Created hidden, as a listing without requests shows no icon. Icon shows it once there is
        // a mark to draw.
        FrameCreate(id, FRAME_STYLE_HIDDEN, PT_SEARCH_ENTRY_CHILD_ICON, CtlImageListProc,
                    reinterpret_cast<uintptr_t>(&image), u"Icon");
        const FrameId highlight = FrameCreate(id, 0, PT_SEARCH_ENTRY_CHILD_HIGHLIGHT, GmCtlSelectionProc, 0, nullptr);
        // Layer -1 puts the highlight behind the texts, which cover the same area of the row.
        FrameSetLayer(highlight, -1);
    }
    const FrameId name = FrameCreate(id, 0x80300, PT_SEARCH_ENTRY_CHILD_NAME, CtlTextProc, 0, u"Name");
    if (tip) {
        FrameSendMsg(name, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgFromValue(8), nullptr);
        FrameCreate(id, 0x300, PT_SEARCH_ENTRY_CHILD_REQUEST, CtlTextProc, 0, u"Request");
    }
    FrameCreate(id, 0x2300, PT_SEARCH_ENTRY_CHILD_SIZE, CtlTextMlProc, 0, u"Size");
    FrameCreate(id, 0x2300, PT_SEARCH_ENTRY_CHILD_DISTRICT, CtlTextMlProc, 0, u"District");
    const FrameId desc =
        FrameCreate(id, tip ? 0x300 : 0x2300, PT_SEARCH_ENTRY_CHILD_DESCRIPTION, CtlTextMlProc, 0, u"Description");
    // The request line exists only in tooltips, so the child is tested before the insets class is
    // pushed. That class adds space above and below each text.
    for (int32_t code : {PT_SEARCH_ENTRY_CHILD_NAME, PT_SEARCH_ENTRY_CHILD_REQUEST, PT_SEARCH_ENTRY_CHILD_SIZE,
                         PT_SEARCH_ENTRY_CHILD_DISTRICT, PT_SEARCH_ENTRY_CHILD_DESCRIPTION})
        if (const FrameId child = Child(code))
            FramePushClass(child, PtSearchTextInsetsProc, 0);
    for (int32_t code : {PT_SEARCH_ENTRY_CHILD_SIZE, PT_SEARCH_ENTRY_CHILD_DISTRICT, PT_SEARCH_ENTRY_CHILD_DESCRIPTION})
        FrameSetMouseFlags(Child(code), 0, FRAME_MOUSE_DEFAULT);
    FrameSendMsg(desc, CTLTEXTML_MSG_SET_ROUTE_THROUGH_PARENT, FrameMsgFromValue(1), nullptr);
    // Has to follow the creation of the children, since it sends text and colours to them. In a
    // tooltip the flag has no effect: SetTooltip returns at once there, so a tooltip does not get
    // a tooltip of its own.
    Refresh(true);
    if (tip)
        FramePushClass(id, UiCtlTipProc, 0);
    FrameRegisterMsg(id, UI_MSG_CHAT_FILTER_LEVEL);
}

void CEntry::Colours() {
    if (Tip())
        return;
    // The own listing is recognised by comparing ids on each call, so a change of the own id shows
    // after the next refresh. That is why the group refreshes its rows on PT_SEARCH_GROUP_MSG_OWN.
    const bool own = m_searchId == PartyCliSearchGetOwnId();
    const bool selected = m_state & 1;
    const uint32_t colour = selected ? (own ? COLOR_OWN_SELECTED : COLOR_SELECTED) : (own ? COLOR_OWN : COLOR_NORMAL);
    FrameSendMsg(Child(PT_SEARCH_ENTRY_CHILD_HIGHLIGHT), GM_CTL_SELECTION_MSG_SELECTED,
                 FrameMsgFromValue(selected ? 1 : 0), nullptr);
    FrameSendMsg(Child(PT_SEARCH_ENTRY_CHILD_NAME), CTLTEXT_MSG_SET_COLOR, &colour, nullptr);
    for (int32_t code : {PT_SEARCH_ENTRY_CHILD_SIZE, PT_SEARCH_ENTRY_CHILD_DISTRICT, PT_SEARCH_ENTRY_CHILD_DESCRIPTION})
        FrameSendMsg(Child(code), CTLTEXTML_MSG_SET_COLOR, &colour, nullptr);
}

void CEntry::SizeText() {
    const PartySearchEntry *e = Record();
    if (!e)
        return;
    // Would the two parties fit together? With a maximum of 8 and an own party of 3, a listing of
    // 4 gives 7 and row 0 of SIZE_TEXTS, a listing of 5 gives 8 and row 1, and a listing of 6
    // gives 9 and row 2. The own listing keeps row 0, as adding the party to itself would mean
    // nothing.
    const uint32_t own = PtPartyGetSizeWithoutHenchmen(0), max = PtMissionGetMaxPartySize();
    uint32_t fit = 0;
    if (m_searchId != PartyCliSearchGetOwnId())
        fit = own + e->partySize < max ? 0 : own + e->partySize == max ? 1 : 2;
    // Column 0 serves a listing without a second size, in rows and tooltips alike. With one,
    // tooltips take column 1 and rows column 2. The second size is passed in every case, as the
    // third number.
    const uint32_t column = e->secondSize ? (Tip() ? 1 : 2) : 0;
    const char16_t *text = TextEncode(SIZE_TEXTS[fit][column], TEXT_PARAM_NUM1, e->partySize, TEXT_PARAM_NUM1 + 1,
                                      max, TEXT_PARAM_NUM1 + 2, e->secondSize, TEXT_PARAM_NONE);
    // The tooltip nests the finished size text as a coded parameter inside another text. The
    // district text in Refresh is built the same way.
    if (Tip())
        text = TextEncode(57778, TEXT_PARAM_CODED1, text, TEXT_PARAM_NONE);
    SetMlText(Child(PT_SEARCH_ENTRY_CHILD_SIZE), text);
}

void CEntry::DescriptionLine() {
    const PartySearchEntry *e = Record();
    if (!e)
        return;
    const FrameId line = Child(PT_SEARCH_ENTRY_CHILD_DESCRIPTION);
    // Bit 0 of typeValue adds a standard text to the line, so the line is shown when there is a
    // description, when the bit is set, or both.
    const bool flag = e->typeValue & 1;
    const bool show = e->description[0] || flag;
    // Layout is invalidated only when visibility really changes. In a tooltip a hidden line takes
    // no space in OnMeasure or OnLayout, so showing or hiding it moves what is around it.
    if (bool(FrameIsShown(line)) != show) {
        FrameShow(line, show ? 1 : 0);
        FrameInvalidateLayout(ThisFrame());
    }
    uint32_t textId = TEXT_EMPTY;
    // The own listing has its own text for the flag. For another listing with the flag,
    // PartyCliHasFlag10 decides between two texts, so the line depends on the player's state as
    // well as on the record.
    if (m_searchId == PartyCliSearchGetOwnId())
        textId = flag ? 64898 : TEXT_EMPTY;
    else if (flag)
        textId = PartyCliHasFlag10() ? 64057 : 64056;
    const char16_t *text = nullptr;
    if (e->description[0]) {
        char16_t desc[PARTY_SEARCH_DESC_CHARS + 1];
        CopyLiteral(desc, e->description, "description");
        // Built from the inside out: the cleaned description goes into the inner text as a literal
        // string, and the result goes into the outer text as a coded parameter. Passing server
        // text as coded would let its characters act as format codes.
        const char16_t *inner = TextEncode(Tip() ? 57775 : 57736, TEXT_PARAM_STR1, desc, TEXT_PARAM_NONE);
        text = TextEncode(textId, TEXT_PARAM_CODED1, inner, TEXT_PARAM_NONE);
    } else {
        text = TextEncodeId(textId);
    }
    SetMlText(line, text);
}

void CEntry::Icon() {
    if (Tip())
        return;
    const FrameId icon = Child(PT_SEARCH_ENTRY_CHILD_ICON);
    const uint32_t marks = m_marks & 3;
    // The icon is hidden rather than destroyed. OnLayout still reserves its width, so names stay
    // aligned whether or not a listing has requests.
    if (!marks) {
        FrameShow(icon, 0);
        return;
    }
    // Image 0 stands for an incoming request, 1 for an outgoing one and 2 for both.
    const uint32_t image = marks == 3 ? 2 : marks == PT_SEARCH_MARK_OUT ? 1 : 0;
    FrameSendMsg(icon, CTLIMAGELIST_MSG_SET_INDEX, FrameMsgFromValue(int32_t(image)), nullptr);
    FrameShow(icon, 1);
}

void CEntry::RequestLine() {
    const FrameId line = Child(PT_SEARCH_ENTRY_CHILD_REQUEST);
    const PartySearchEntry *e = Record();
    // Rows have no request child, so for them this does nothing; their marks show as the icon
    // instead. The message handlers can therefore call Icon and RequestLine together without
    // asking which form the entry has.
    if (!line || !e)
        return;
    const uint32_t marks = m_marks & 3;
    const bool show = marks != 0;
    // The text is set only when the line will be seen. When the last mark goes, the old text stays
    // in the hidden line and is replaced before the line is shown again.
    if (show) {
        char16_t name[PARTY_SEARCH_NAME_CHARS + 1];
        CopyLiteral(name, e->name, "name");
        const uint32_t id = marks == 3 ? 57772 : marks == PT_SEARCH_MARK_IN ? 57770 : 57771;
        CtlTextSetCodedText(line, TextEncode(id, TEXT_PARAM_STR1, name, TEXT_PARAM_NONE));
    }
    if (bool(FrameIsShown(line)) != show) {
        FrameShow(line, show ? 1 : 0);
        FrameInvalidateLayout(ThisFrame());
    }
}

void CEntry::SetTooltip() {
    if (Tip())
        return;
    // The tooltip is another frame of PtSearchPartyProc, created with the tip style and with this
    // entry's search id as its data. It has to be set again after SET changes m_searchId, which
    // Refresh(true) does.
    FrameSetTooltip(ThisFrame(), PT_SEARCH_ENTRY_STYLE_TIP, PtSearchPartyProc, &m_searchId, sizeof m_searchId);
}

// Redraws everything that depends on the record. Without a record it stops before touching any
// child. The flag lets the CHANGED message skip the tooltip here, because that handler sets it
// itself afterwards.
void CEntry::Refresh(bool tooltip) {
    const PartySearchEntry *e = Record();
    if (!e)
        return;
    Colours();
    SizeText();
    DescriptionLine();
    // True when another player's listing is in the district the player is in now, by instance
    // number and by language. The own listing is excluded, so it always gets the text for a
    // different district.
    const bool same = m_searchId != PartyCliSearchGetOwnId() &&
                      int32_t(e->districtInstance) == MissionCliGetDistrictInstance() &&
                      e->districtLanguage == MissionCliGetDistrictLanguage();
    const bool multi = GcApiGetCurrentTerritory() == MULTI_LANGUAGE_TERRITORY;
    // Four texts from two questions, same district or not and multi-language territory or not. For
    // example, a listing elsewhere while in the multi-language territory uses 57761.
    const uint32_t districtId = same ? (multi ? 57762 : 52270) : (multi ? 57761 : 52269);
    const uint32_t language =
        Tip() ? LangGetNameTextId(e->districtLanguage) : LangGetNameTextId2(e->districtLanguage);
    const char16_t *district = TextEncode(districtId, TEXT_PARAM_CODED1, TextEncodeId(language), TEXT_PARAM_NUM1,
                                          e->districtInstance, TEXT_PARAM_NONE);
    if (Tip())
        district = TextEncode(57776, TEXT_PARAM_CODED1, district, TEXT_PARAM_NONE);
    SetMlText(Child(PT_SEARCH_ENTRY_CHILD_DISTRICT), district);
    Icon();
    char16_t name[PARTY_SEARCH_NAME_CHARS + 1];
    CopyLiteral(name, e->name, "name");
    CtlTextSetCodedText(Child(PT_SEARCH_ENTRY_CHILD_NAME),
                        TextEncode(TEXT_NAME, TEXT_PARAM_CODED1,
                                   GmProfessionGetText(e->primaryProfession, e->secondaryProfession, int32_t(e->level)),
                                   TEXT_PARAM_STR1 + 1, name, TEXT_PARAM_NONE));
    RequestLine();
    if (tooltip)
        SetTooltip();
}

// Chooses the tooltip's side again whenever the row moves. The row's centre is mapped to root
// coordinates and compared with half the root width, so rows in the right half get one placement
// and the others the second. A centre exactly on the middle, 500 of 1000, counts as left.
void CEntry::OnPlacementChange(const FrameMsgMoved *) {
    if (Tip())
        return;
    const FrameRect rect = FrameGetFrameRect(ThisFrame());
    const FramePoint centre =
        FrameMapPoint(ThisFrame(), {(rect.x1 - rect.x0) / 2, (rect.y1 - rect.y0) / 2}, FrameGetRoot());
    if (centre.x > FrameGetRootSize().w / 2)
        FrameSetTooltipPlacement(ThisFrame(), 3, 12, {0, 0});
    else
        FrameSetTooltipPlacement(ThisFrame(), 5, 10, {0, 0});
}

void CEntry::OnLayout(const FrameMsgSize *size) {
    if (!m_searchId)
        return;  // an entry without a search id made no children
    FrameRect m{0, 0, size->width, size->height};
    if (Tip()) {
        // Top to bottom, each placed child consumes its height, so the next one starts below it.
        // Hidden or absent children are skipped and leave no gap.
        for (int32_t code : {PT_SEARCH_ENTRY_CHILD_NAME, PT_SEARCH_ENTRY_CHILD_REQUEST}) {
            const FrameId child = Child(code);
            if (child && FrameIsShown(child))
                FrameMarginsPlaceSized(child, P::TOP | P::FILL_H | P::CONSUME_V, &m);
        }
        // One line of the frame's font separates the name and request from the details. OnMeasure
        // starts its height with the same amount; changing one without the other leaves the
        // tooltip too short or too tall.
        FrameMarginsShrink(FrameGetFontHeight(ThisFrame()), P::TOP, &m);
        for (int32_t code : {PT_SEARCH_ENTRY_CHILD_SIZE, PT_SEARCH_ENTRY_CHILD_DISTRICT, PT_SEARCH_ENTRY_CHILD_DESCRIPTION})
            if (FrameIsShown(Child(code)))
                FrameMarginsPlaceSized(Child(code), P::TOP | P::FILL_H | P::CONSUME_V, &m);
        return;
    }
    // With a row height of 24, the highlight gets 2 to 22. After shrinking by 2 more, the contents
    // get 4 to 20, which is 16 high, the height of one request icon.
    FrameMarginsShrink(2, P::TOP, &m);
    FrameMarginsShrink(2, P::BOTTOM, &m);
    FrameMarginsPlaceSized(Child(PT_SEARCH_ENTRY_CHILD_HIGHLIGHT), P::FILL_H | P::FILL_V, &m, m.x1 - m.x0, m.y1 - m.y0);
    FrameMarginsShrink(2, P::TOP, &m);
    FrameMarginsShrink(2, P::BOTTOM, &m);
    FrameMarginsShrink(4, P::LEFT, &m);
    FrameMarginsShrink(4, P::RIGHT, &m);
    const float h = m.y1 - m.y0;
    // From here the widths must match CColumns::OnLayout. With an icon 32 wide, the name starts at
    // 4 + 32 + 2 = 38, the size at 38 + 200 + 2 = 240, the district at 240 + 52 = 292 and the
    // description at 292 + 62 = 354, the same positions the column titles use.
    const FrameId icon = Child(PT_SEARCH_ENTRY_CHILD_ICON);
    const FrameSize is = FrameGetPreferredSize(icon, 0, 0);
    FrameMarginsPlaceSized(icon, P::LEFT | P::CENTER | P::CONSUME_H, &m, is.w, is.h);
    FrameMarginsShrink(2, P::LEFT, &m);
    FrameMarginsPlaceSized(Child(PT_SEARCH_ENTRY_CHILD_NAME), P::LEFT | P::CENTER | P::CONSUME_H, &m, 200, h);
    FrameMarginsShrink(2, P::LEFT, &m);
    // The text is centred inside a cell of its own, a copy cut from the left edge. The remaining
    // rectangle is then moved past the cell by hand: 50 for the cell and 2 for the gap.
    FrameRect sizeCell = {m.x0, m.y0, m.x0 + 50, m.y1};
    FrameMarginsPlaceSized(Child(PT_SEARCH_ENTRY_CHILD_SIZE), P::CENTER, &sizeCell, 50, h);
    FrameMarginsShrink(52, P::LEFT, &m);
    FrameRect district = {m.x0, m.y0, m.x0 + 60, m.y1};
    FrameMarginsPlaceSized(Child(PT_SEARCH_ENTRY_CHILD_DISTRICT), P::CENTER, &district, 60, h);
    FrameMarginsShrink(62, P::LEFT, &m);
    FrameMarginsPlaceSized(Child(PT_SEARCH_ENTRY_CHILD_DESCRIPTION), P::FILL_H | P::CENTER, &m, m.x1 - m.x0, h);
}

void CEntry::OnMeasure(const FrameMsgMeasure *m) {
    if (!Tip()) {
        m->size[0] = m->maxWidth;
        m->size[1] = ROW_HEIGHT;
        return;
    }
    // Each text is measured against this width, so a long description wraps instead of stretching
    // the tooltip. The result is as wide as the widest shown child, which may be less than the
    // cap.
    const float width = m->maxWidth > 0 ? std::min(m->maxWidth, TIP_MAX_WIDTH) : TIP_MAX_WIDTH;
    float w = 0, h = FrameGetFontHeight(ThisFrame());
    for (int32_t code : {PT_SEARCH_ENTRY_CHILD_NAME, PT_SEARCH_ENTRY_CHILD_REQUEST, PT_SEARCH_ENTRY_CHILD_SIZE,
                         PT_SEARCH_ENTRY_CHILD_DISTRICT, PT_SEARCH_ENTRY_CHILD_DESCRIPTION}) {
        const FrameId child = Child(code);
        if (!child || !FrameIsShown(child))
            continue;
        const FrameSize s = FrameGetPreferredSize(child, width, 0);
        w = std::max(w, s.w);
        h += s.h;
    }
    m->size[0] = w;
    m->size[1] = h;
}

// Handles the entry's own messages and returns -1 for one it does not know. PtSearchPartyProc
// calls this only when the instance exists, so e is valid here.
int32_t EntryMessage(CEntry *e, uint32_t msgId, const void *msg, void *out) {
    switch (msgId) {
    case PT_SEARCH_ENTRY_MSG_DESELECT:
    case PT_SEARCH_ENTRY_MSG_SELECT:
        e->m_state = msgId == PT_SEARCH_ENTRY_MSG_SELECT ? 1 : 0;
        e->Colours();
        return 0;
    case PT_SEARCH_ENTRY_MSG_SIZE:
        e->SizeText();
        return 0;
    case PT_SEARCH_ENTRY_MSG_REFRESH:
        e->Refresh(true);
        return 0;
    case PT_SEARCH_ENTRY_MSG_REQUEST: {
        if (!msg)
            return 0;
        const auto *r = static_cast<const PtSearchRequest *>(msg);
        // Bits in the mask are cleared first, then the new bits are set. An entry with an outgoing
        // mark that receives the incoming bit with mask 0 ends with both; mask 3 with no bits
        // clears both.
        const uint32_t marks = (e->m_marks & ~r->mask) | r->bits;
        // An unchanged mark redraws nothing, so repeated messages for the same request cost
        // little.
        if (marks != e->m_marks) {
            e->m_marks = marks;
            e->Icon();
            e->RequestLine();
            e->SetTooltip();
        }
        return 0;
    }
    case PT_SEARCH_ENTRY_MSG_CHANGED: {
        // Bit 0 redraws the size and bit 1 the description. If neither is set, whatever changed is
        // not known in detail and the whole entry is refreshed. So 3 redraws two texts, while 4
        // refreshes everything.
        const auto bits = uint32_t(CtlMsgArg(msg));
        if (bits & 1)
            e->SizeText();
        if (bits & 2)
            e->DescriptionLine();
        if (!(bits & 3))
            e->Refresh(false);
        e->SetTooltip();
        return 0;
    }
    case PT_SEARCH_ENTRY_MSG_MARKS:
        // MakeRow reads the marks back through this to see whether a new row agrees with its
        // listing.
        if (out)
            *static_cast<uint32_t *>(out) = e->m_marks;
        return 0;
    case PT_SEARCH_ENTRY_MSG_SET: {
        // A row handed to another listing.
        if (!msg || e->Tip())
            return 0;
        const auto *words = static_cast<const uint32_t *>(msg);
        if (!words[0] || !e->m_searchId)
            return 0;  // an entry without a search id made no children
        e->m_searchId = words[0];
        e->m_marks = words[1];
        // A row that showed a selected listing must not carry the highlight over to the next one.
        // The Refresh that follows sends the cleared state to the highlight and the texts.
        e->m_state = 0;
        e->Refresh(true);
        return 0;
    }
    default:
        return -1;
    }
}

// ------------------------------------------------------------------- rows

// A group's listings in list order. Row frames exist only for the listings
// in view.
struct Listing {
    uint32_t searchId;
    // Kept beside the row's own marks, because a listing out of view has no row to hold them.
    // ListingAfter sorts by this copy.
    uint32_t marks;
};
// The base class selects and deselects rows with its own message ids, and EntryMessage answers to
// the entry's ids. They have to be the same numbers or rows would never change their highlight.
static_assert(PT_SEARCH_ENTRY_MSG_SELECT == UI_CTL_ROWS_ROW_MSG_SELECT &&
              PT_SEARCH_ENTRY_MSG_DESELECT == UI_CTL_ROWS_ROW_MSG_DESELECT);

// Whether a belongs after b: request class, then sort key; a listing the
// client no longer knows has the lowest key.
bool ListingAfter(const Listing &a, const Listing &b) {
    const uint32_t classA = MarkClass(a.marks), classB = MarkClass(b.marks);
    // The class decides first: a listing with an outgoing request (1) stays above one without
    // requests (3) whatever their keys. Within a class the smaller extraValue comes first, and
    // equal keys are after each other in neither direction, as sorting requires.
    if (classA != classB)
        return classA > classB;
    const PartySearchEntry *ea = PartyCliSearchGet(a.searchId);
    const PartySearchEntry *eb = PartyCliSearchGet(b.searchId);
    if (!ea || !eb)
        return ea && !eb;
    return eb->extraValue < ea->extraValue;
}

class CRows : public CUiCtlRowsOf<Listing> {
public:
    // Rows report a click with PT_SEARCH_ENTRY_NOTIFY_SELECT, and the base is told that code.
    // Selection within a group is left to the base; CGroup learns the result from the list's
    // SELECTED and CLEARED notifications.
    CRows() : CUiCtlRowsOf<Listing>(FRAME_MOUSE_DEFAULT, PT_SEARCH_ENTRY_NOTIFY_SELECT, ROW_HEIGHT) {}

    // Added unsorted until the group sorts; in place after.
    void Add(uint32_t searchId, bool shown) { Insert(Listing{searchId, MarksOf(searchId)}, shown); }
    // The request marks of a listing change; it moves as little as its
    // order needs.
    void SetMarks(uint32_t searchId, uint32_t marks) {
        Modify(searchId, [marks](Listing &l) { l.marks = marks; });
    }
    // Visibility is decided anew for every listing in the group. CGroup::Filter has to read the
    // shown count afterwards, since its own count is not adjusted here.
    void Filter() { ShowWhere([](const Listing &l) { return !PtSearchIsFiltered(l.searchId); }); }
    void ClearMarks() {
        ModifyAll([](Listing &l) { l.marks = 0; });
    }
    // The server changed a listing: its sort key may have moved.
    void Replace(uint32_t searchId) {
        // Changes nothing in the listing itself. The key lives in the client's record, so the call
        // serves to have the listing placed again by After.
        Modify(searchId, [](Listing &) {});
    }

protected:
    uint32_t Key(const Listing &l) const override { return l.searchId; }
    bool After(const Listing &a, const Listing &b) const override { return ListingAfter(a, b); }
    FrameId MakeRow(const Listing &l) override {
        // The address of this local is passed as the creation parameter. CEntry::OnCreate copies
        // the id before FrameCreate returns, so the local need not live longer.
        uint32_t param = l.searchId;
        const FrameId row = FrameCreate(ThisFrame(), 0, m_nextCode++, PtSearchPartyProc,
                                        reinterpret_cast<uintptr_t>(&param), nullptr);
        if (!row)
            return 0;
        // A new entry takes its marks from the client, but the listing's copy can differ, for
        // instance after ClearMarks. The listing's copy wins: the sort order was made from it, and
        // icon and position should agree.
        uint32_t marks = 0;
        FrameSendMsg(row, PT_SEARCH_ENTRY_MSG_MARKS, nullptr, &marks);
        if (marks != l.marks)
            SetRow(row, l);
        return row;
    }
    void SetRow(FrameId row, const Listing &l) override {
        // The order of the words is fixed by the SET case in EntryMessage: search id first, then
        // marks.
        const uint32_t words[2] = {l.searchId, l.marks};
        FrameSendMsg(row, PT_SEARCH_ENTRY_MSG_SET, words, nullptr);
    }

private:
    // Child codes are counted upwards and not reused, so no two rows made by this list share a
    // code.
    int32_t m_nextCode = 1;
};

// ------------------------------------------------------------------ group

class CGroup : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const uintptr_t param = msg ? *static_cast<const uintptr_t *>(msg) : 0;
        if (!param) {
            LogMsgA(2, "Party search: category group without a category");
            return;
        }
        // Copied during creation, like the entry's search id. Without a category the group makes
        // no header or list.
        m_category = *reinterpret_cast<const uint32_t *>(param);
        const FrameId id = ThisFrame();
        FrameSetMouseFlags(id, 0, FRAME_MOUSE_DEFAULT);
        const FrameId header = FrameCreate(id, 0x300, PT_SEARCH_GROUP_CHILD_HEADER, UiCtlGroupHeaderProc, 0, u"Header");
        // The preference stores "closed", so a category whose flag was never set starts open.
        // OnNotify writes it back with the same inversion.
        const bool open = !PrefGetFlag(PtSearchCategoryGetPrefFlag(m_category));
        FrameCreate(id, 0x200 | (open ? 0 : FRAME_STYLE_HIDDEN), PT_SEARCH_GROUP_CHILD_LIST, UiCtlRowsProc<CRows>, 0,
                    u"List");
        FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, FrameMsgFromValue(open ? 1 : 0), nullptr);
    }
    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode == PT_SEARCH_GROUP_CHILD_HEADER && n->notifyCode == UI_CTL_GROUP_HEADER_NOTIFY_OPEN) {
            const bool open = n->param1 != 0;
            PrefSetFlag(PtSearchCategoryGetPrefFlag(m_category), open ? 0 : 1);
            FrameShow(List(), open ? 1 : 0);
            // The group's measured height includes the list only while it is shown, so opening or
            // closing needs a new size for the group as well as a new layout inside it.
            FrameInvalidateSize(ThisFrame());
            FrameInvalidateLayout(ThisFrame());
            return;
        }
        if (n->childCode != PT_SEARCH_GROUP_CHILD_LIST)
            return;
        if (n->notifyCode == CTL_FRAMELIST_NOTIFY_ITEM && n->param1) {
            // The list wraps a row's notification: param1 points to the original one. A double
            // action on a row is passed up as ACTIVATE without an id, because the page already
            // holds the selection.
            if (reinterpret_cast<const FrameMsgNotify *>(n->param1)->notifyCode == PT_SEARCH_ENTRY_NOTIFY_ACTIVATE)
                FrameNotifyParent(ThisFrame(), PT_SEARCH_GROUP_NOTIFY_ACTIVATE, 0, 0);
        } else if (n->notifyCode == CTL_FRAMELIST_NOTIFY_SELECTED) {
            // The selected listing's id travels in param1, and 0 means nothing is selected. The
            // page combines it with the group's child code, which is the category.
            FrameNotifyParent(ThisFrame(), PT_SEARCH_GROUP_NOTIFY_SELECT, n->param1, 0);
        } else if (n->notifyCode == CTL_FRAMELIST_NOTIFY_CLEARED) {
            FrameNotifyParent(ThisFrame(), PT_SEARCH_GROUP_NOTIFY_SELECT, 0, 0);
        }
    }
    void OnLayout(const FrameMsgSize *size) override {
        FrameRect m{0, 0, size->width, size->height};
        FrameMarginsPlaceSized(FrameGetChild(ThisFrame(), PT_SEARCH_GROUP_CHILD_HEADER), P::TOP | P::FILL_H | P::CONSUME_V,
                               &m);
        if (FrameIsShown(List()))
            FrameMarginsPlaceSized(List(), P::FILL_H | P::FILL_V, &m, m.x1 - m.x0, m.y1 - m.y0);
    }
    void OnMeasure(const FrameMsgMeasure *m) override {
        const FrameSize head =
            FrameGetPreferredSize(FrameGetChild(ThisFrame(), PT_SEARCH_GROUP_CHILD_HEADER), m->maxWidth, 0);
        float w = head.w, h = head.h;
        if (FrameIsShown(List())) {
            const FrameSize list = FrameGetPreferredSize(List(), m->maxWidth, 0);
            w = std::max(w, list.w);
            h += list.h;
        }
        m->size[0] = std::max(w, m->maxWidth);
        m->size[1] = h;
    }

    FrameId List() const { return FrameGetChild(ThisFrame(), PT_SEARCH_GROUP_CHILD_LIST); }
    void Title() {
        const char16_t *name = TextEncodeId(PtSearchCategoryGetTextId(m_category));
        // With 5 of 8 listings passing the filter, the title uses the text with two numbers, 5 and
        // 8. Once all pass, the text with the total alone is used.
        const char16_t *text =
            m_countUnfiltered < m_countTotal
                ? TextEncode(TEXT_TITLE_SOME, TEXT_PARAM_CODED1, name, TEXT_PARAM_NUM1, m_countUnfiltered,
                             TEXT_PARAM_NUM1 + 1, m_countTotal, TEXT_PARAM_NONE)
                : TextEncode(TEXT_TITLE_ALL, TEXT_PARAM_CODED1, name, TEXT_PARAM_NUM1, m_countTotal, TEXT_PARAM_NONE);
        FrameSendMsg(FrameGetChild(ThisFrame(), PT_SEARCH_GROUP_CHILD_HEADER), UI_CTL_GROUP_HEADER_MSG_SET_NAME, text,
                     nullptr);
    }
    // The rows, looked up on each use: the list frame may be gone first.
    CRows *Rows() const { return UiCtlRowsGet<CRows>(List()); }
    void Add(uint32_t searchId) {
        CRows *rows = Rows();
        if (!rows)
            return;
        // A second add is refused before either count changes. Otherwise the totals would no
        // longer match the rows, and one Remove would leave a copy behind.
        if (rows->Has(searchId)) {
            LogMsgA(2, "Party search: listing %u added twice", searchId);
            return;
        }
        // The title is not updated here. The ADD message does that after the call, and ADD_QUIET
        // leaves it to SORTED, so filling the page does not rebuild the title for every listing.
        const bool shown = !PtSearchIsFiltered(searchId);
        rows->Add(searchId, shown);
        ++m_countTotal;
        m_countUnfiltered += shown ? 1 : 0;
    }
    bool Remove(uint32_t searchId) {
        bool shown = false;
        CRows *rows = Rows();
        // The rows report whether the removed listing was shown, as that can no longer be asked
        // afterwards. The shown count drops only in that case.
        if (!rows || !rows->Remove(searchId, nullptr, &shown))
            return false;
        // The counts are unsigned, so going below zero would wrap to a huge number in the title.
        // The mismatch is logged instead.
        if (m_countTotal)
            --m_countTotal;
        else
            LogMsgA(2, "Party search: group count below zero");
        if (shown) {
            if (m_countUnfiltered)
                --m_countUnfiltered;
            else
                LogMsgA(2, "Party search: group shown count below zero");
        }
        Title();
        return true;
    }
    void Filter() {
        CRows *rows = Rows();
        if (!rows)
            return;
        rows->Filter();
        // Taken from the rows rather than adjusted step by step, so a filter pass also brings the
        // count back in line with what is shown.
        m_countUnfiltered = uint32_t(rows->ShownCount());
        Title();
    }

    uint32_t m_ownId = 0;
    uint32_t m_countTotal = 0;
    uint32_t m_countUnfiltered = 0;
    uint32_t m_category = PT_SEARCH_CATEGORY_NONE;
};

// Handles the messages the page sends to a group. They all work on the list, so without it nothing
// is done and an out value keeps what the caller put there; callers start it at 0.
int32_t GroupMessage(CGroup *g, uint32_t msgId, const void *msg, void *out) {
    const auto arg = uint32_t(msg ? CtlMsgArg(msg) : 0);
    CRows *rows = g->Rows();
    if (!rows)
        return 0;
    switch (msgId) {
    case PT_SEARCH_GROUP_MSG_ADD:
    case PT_SEARCH_GROUP_MSG_ADD_QUIET:
        if (!msg)
            return 0;
        g->Add(*static_cast<const uint32_t *>(msg));
        if (msgId == PT_SEARCH_GROUP_MSG_ADD)
            g->Title();
        return 0;
    case PT_SEARCH_GROUP_MSG_OWN:
        // Every listing's request marks go; rows out of view learn theirs
        // when they are made.
        g->m_ownId = arg;
        rows->ClearMarks();
        rows->ForEachRow([](FrameId row, uint32_t searchId) {
            // Mask 3 with no bits clears both marks. The REFRESH after it is needed too, since
            // colours, size and description texts depend on which listing is the own one.
            const PtSearchRequest clear{searchId, 1, 0, 3};
            FrameSendMsg(row, PT_SEARCH_ENTRY_MSG_REQUEST, &clear, nullptr);
            FrameSendMsg(row, PT_SEARCH_ENTRY_MSG_REFRESH, nullptr, nullptr);
        });
        return 0;
    case PT_SEARCH_GROUP_MSG_OWN_SIZE:
        rows->ForEachRow(
            [](FrameId row, uint32_t) { FrameSendMsg(row, PT_SEARCH_ENTRY_MSG_SIZE, nullptr, nullptr); });
        return 0;
    case PT_SEARCH_GROUP_MSG_SORTED:
        // Ends the quiet adds: the listings are sorted once and the title is written once.
        rows->Sort();
        g->Title();
        return 0;
    case PT_SEARCH_GROUP_MSG_COUNT:
    case PT_SEARCH_GROUP_MSG_TOTAL:
        if (out)
            *static_cast<uint32_t *>(out) = msgId == PT_SEARCH_GROUP_MSG_COUNT ? g->m_countUnfiltered : g->m_countTotal;
        return 0;
    case PT_SEARCH_GROUP_MSG_REMOVE: {
        const bool removed = g->Remove(arg);
        if (out)
            *static_cast<uint32_t *>(out) = removed ? 1 : 0;
        return 0;
    }
    case PT_SEARCH_GROUP_MSG_SELECT_FIRST: {
        // First in list order among the listings that pass the filter. With none, the answer is 0
        // and the page tries the next category.
        const Listing *l = rows->FirstShown();
        const uint32_t first = l ? l->searchId : 0;
        if (first)
            rows->Select(first);
        if (out)
            *static_cast<uint32_t *>(out) = first;
        return 0;
    }
    case PT_SEARCH_GROUP_MSG_REQUEST: {
        if (!msg)
            return 0;
        const auto *r = static_cast<const PtSearchRequest *>(msg);
        const Listing *l = rows->Find(r->searchId);
        if (!l) {
            LogMsgA(2, "Party search: request change for listing %u without an entry", r->searchId);
            return 0;
        }
        // Read before anything changes, to compare with the filter's answer below.
        const bool was = rows->IsShown(r->searchId);
        if (const FrameId row = rows->RowOf(r->searchId))
            FrameSendMsg(row, PT_SEARCH_ENTRY_MSG_REQUEST, r, nullptr);
        rows->SetMarks(r->searchId, (l->marks & ~r->mask) | r->bits);
        // A listing with a request is exempt from the language filter, so a request that begins or
        // ends can show or hide it. Comparing before and after moves the shown count by exactly
        // one when that happens and not at all otherwise.
        const bool show = !PtSearchIsFiltered(r->searchId);
        if (was != show) {
            rows->SetShown(r->searchId, show);
            show ? ++g->m_countUnfiltered : --g->m_countUnfiltered;
        }
        g->Title();
        return 0;
    }
    case PT_SEARCH_GROUP_MSG_SELECT: {
        // A hidden listing is not selected and the current selection stays. Only 0 clears it.
        if (arg && rows->IsShown(arg))
            rows->Select(arg);
        else if (!arg)
            rows->Clear();
        return 0;
    }
    case PT_SEARCH_GROUP_MSG_CHANGED_ALL:
        rows->ForEachRow([arg](FrameId row, uint32_t) {
            FrameSendMsg(row, PT_SEARCH_ENTRY_MSG_CHANGED, FrameMsgFromValue(int32_t(arg)), nullptr);
        });
        return 0;
    case PT_SEARCH_GROUP_MSG_FILTER:
        g->Filter();
        return 0;
    case PT_SEARCH_GROUP_MSG_CHANGED: {
        if (!msg)
            return 0;
        const auto *words = static_cast<const uint32_t *>(msg);
        // The answer tells the page whether this group has the listing at all. A listing held but
        // out of view has no row to update; its new row will read the record when it is made.
        const bool held = rows->Find(words[0]) != nullptr;
        if (held)
            rows->Replace(words[0]);
        if (const FrameId row = rows->RowOf(words[0]))
            FrameSendMsg(row, PT_SEARCH_ENTRY_MSG_CHANGED, FrameMsgFromValue(int32_t(words[1])), nullptr);
        if (out)
            *static_cast<uint32_t *>(out) = held ? 1 : 0;
        return 0;
    }
    default:
        return -1;
    }
}

// ------------------------------------------------------------------- page

class CPage : public CUiCtlInstance {
public:
    void OnCreate(const void *) override;
    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode != PT_SEARCH_LIST_CHILD_VIEW || n->notifyCode != CTL_FRAMELIST_NOTIFY_ITEM || !n->param1)
            return;
        // The groups are items of a frame list, which wraps their notifications like the rows'
        // ones. The inner child code is the category, because OnCreate adds each group under its
        // category number.
        const auto *inner = reinterpret_cast<const FrameMsgNotify *>(n->param1);
        if (inner->notifyCode == PT_SEARCH_GROUP_NOTIFY_ACTIVATE)
            FrameNotifyParent(ThisFrame(), PT_SEARCH_PAGE_NOTIFY_ACTIVATE, 0, 0);
        else if (inner->notifyCode == PT_SEARCH_GROUP_NOTIFY_SELECT)
            Select(uint32_t(inner->childCode), uint32_t(inner->param1), true);
    }
    void OnLayout(const FrameMsgSize *size) override {
        FrameRect m{0, 0, size->width, size->height};
        const FrameId view = FrameGetChild(ThisFrame(), PT_SEARCH_LIST_CHILD_VIEW);
        FrameRect head = m;
        // The titles are moved right by the view's left inset so that they line up with the rows
        // inside it. This is done on a copy; the view itself keeps the full width and loses only
        // the header's height.
        FrameMarginsShrink(FrameGetInsets(view).x0, P::LEFT, &head);
        const float h = FrameMarginsPlaceSized(FrameGetChild(ThisFrame(), PT_SEARCH_LIST_CHILD_COLUMNS),
                                               P::TOP | P::FILL_H, &head);
        FrameMarginsShrink(h, P::TOP, &m);
        FrameMarginsPlaceSized(view, P::FILL_H | P::FILL_V, &m, m.x1 - m.x0, m.y1 - m.y0);
    }
    void OnMeasure(const FrameMsgMeasure *m) override {
        const FrameSize head =
            FrameGetPreferredSize(FrameGetChild(ThisFrame(), PT_SEARCH_LIST_CHILD_COLUMNS), m->maxWidth, 0);
        const FrameSize view =
            FrameGetPreferredSize(FrameGetChild(ThisFrame(), PT_SEARCH_LIST_CHILD_VIEW), m->maxWidth, 0);
        m->size[0] = std::max(head.w, view.w);
        m->size[1] = head.h + view.h;
    }

    FrameId Groups() const {
        return CtlViewGetPage(FrameGetChild(ThisFrame(), PT_SEARCH_LIST_CHILD_VIEW));
    }
    FrameId Group(uint32_t category) const {
        const FrameId group = category < PT_SEARCH_CATEGORIES
                                  ? CtlFrameListGetItemFrameId(Groups(), int32_t(category))
                                  : 0;
        if (!group)
            LogMsgA(2, "Party search: no group for category %u", category);
        return group;
    }
    // A category with no listing passing the filter is hidden, header included. Must be called
    // after whatever may change a group's shown count: adding, removing, filtering or a request
    // change.
    void ShowGroup(uint32_t category) {
        const FrameId group = Group(category);
        if (!group)
            return;
        uint32_t count = 0;
        FrameSendMsg(group, PT_SEARCH_GROUP_MSG_COUNT, nullptr, &count);
        CtlFrameListShowItem(Groups(), int32_t(category), count ? 1 : 0);
    }
    void Add(const PartySearchEntry *e, bool title) {
        const FrameId group = Group(e->type);
        if (!group)
            return;
        FrameSendMsg(group, title ? PT_SEARCH_GROUP_MSG_ADD : PT_SEARCH_GROUP_MSG_ADD_QUIET, &e->searchId, nullptr);
        ShowGroup(e->type);
    }
    void Remove(uint32_t searchId) {
        // A removal names only the id, and the listing may sit in another group than its record
        // now says, so the groups are asked in turn until one reports that it had it.
        for (uint32_t c = 0; c < PT_SEARCH_CATEGORIES; ++c) {
            const FrameId group = Group(c);
            uint32_t removed = 0;
            if (group)
                FrameSendMsg(group, PT_SEARCH_GROUP_MSG_REMOVE, FrameMsgFromValue(int32_t(searchId)), &removed);
            if (removed) {
                // The page's selection must not name a listing that has gone, as
                // PT_SEARCH_PAGE_MSG_SELECTION would still hand it out.
                if (m_selected == searchId) {
                    m_selected = 0;
                    m_category = PT_SEARCH_CATEGORY_NONE;
                }
                ShowGroup(c);
                return;
            }
        }
    }
    void Select(uint32_t category, uint32_t searchId, bool notify) {
        if (category != PT_SEARCH_CATEGORY_NONE)
            if (const FrameId group = Group(category))
                FrameSendMsg(group, PT_SEARCH_GROUP_MSG_SELECT, FrameMsgFromValue(int32_t(searchId)), nullptr);
        // Each group keeps a selection of its own, so choosing in one group must clear the
        // previous one. Going from category 0 to 2 sends 0 to group 0. Within the same category
        // nothing is cleared here, as the list has already replaced its selection.
        if (m_selected && m_category != category && m_category != PT_SEARCH_CATEGORY_NONE)
            if (const FrameId old = Group(m_category))
                FrameSendMsg(old, PT_SEARCH_GROUP_MSG_SELECT, FrameMsgFromValue(0), nullptr);
        m_selected = searchId;
        m_category = searchId ? category : PT_SEARCH_CATEGORY_NONE;
        if (notify)
            FrameNotifyParent(ThisFrame(), PT_SEARCH_PAGE_NOTIFY_SELECT, intptr_t(searchId), 0);
    }
    void Request(uint32_t searchId, uint32_t bits, uint32_t mask) {
        const PartySearchEntry *e = PartyCliSearchGet(searchId);
        if (!e) {
            LogMsgA(2, "Party search: request change for unknown listing %u", searchId);
            return;
        }
        const FrameId group = Group(e->type);
        if (!group)
            return;
        const PtSearchRequest r{searchId, 1, bits, mask};
        FrameSendMsg(group, PT_SEARCH_GROUP_MSG_REQUEST, &r, nullptr);
        ShowGroup(e->type);
    }
    void FilterAgain() {
        for (uint32_t c = 0; c < PT_SEARCH_CATEGORIES; ++c) {
            if (const FrameId group = Group(c)) {
                FrameSendMsg(group, PT_SEARCH_GROUP_MSG_FILTER, nullptr, nullptr);
                ShowGroup(c);
            }
        }
    }
    void Changed(const PartySearchEntry *e, uint32_t bits) {
        const bool own = e->searchId == PartyCliSearchGetOwnId();
        // Bit 2 (value 4) and bit 1 (value 2) matter to the page only for the own listing. For
        // other listings the bits are simply passed on to the entry.
        const bool categoryChanged = own && (bits & 4), flagsChanged = own && (bits & 2);
        const FrameId group = Group(e->type);
        uint32_t held = 0;
        if (group) {
            const uint32_t words[2] = {e->searchId, bits};
            FrameSendMsg(group, PT_SEARCH_GROUP_MSG_CHANGED, words, &held);
        }
        // A listing whose type changed is asked for in its new group, which does not hold it, so
        // held stays 0. Removing it from wherever it is and then adding it again moves it; adding
        // first would leave it in two groups for a moment, and Remove could then take the wrong
        // one.
        if (categoryChanged || !held) {
            Remove(e->searchId);
            Add(e, true);
        }
        // The value 2 makes the rows of every group redraw their description line, whose text
        // depends on the player's state and not just on the listing.
        if (flagsChanged)
            for (uint32_t c = 0; c < PT_SEARCH_CATEGORIES; ++c)
                if (const FrameId g = Group(c))
                    FrameSendMsg(g, PT_SEARCH_GROUP_MSG_CHANGED_ALL, FrameMsgFromValue(2), nullptr);
    }
    int32_t OnUi(uint32_t msgId, const void *msg);

    uint32_t m_selected = 0;
    uint32_t m_category = PT_SEARCH_CATEGORY_NONE;
};

void CPage::OnCreate(const void *) {
    const FrameId id = ThisFrame();
    FrameCreate(id, 0, PT_SEARCH_LIST_CHILD_COLUMNS, PtSearchColumnsProc, 0, u"Columns");
    const CtlViewChild page{0x4000, CtlFrameListProc, 0};
    const FrameId view =
        FrameCreate(id, 0x20000, PT_SEARCH_LIST_CHILD_VIEW, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page), u"View");
    FramePushClass(view, UiCtlPanelProc, 0);
    // Static, so each group is given an address that stays valid. The value at index n is n, the
    // category number itself.
    static const uint32_t s_categories[PT_SEARCH_CATEGORIES] = {0, 1, 2, 3, 4};
    for (uint32_t order = 0; order < PT_SEARCH_CATEGORIES; ++order) {
        // The order of adding decides the display order, while the item code is the category.
        // Later lookups in Group therefore need no mapping.
        const uint32_t category = PtSearchCategoryFromOrder(order);
        CtlFrameListAddItem(Groups(), FRAME_STYLE_HIDDEN, int32_t(category), PtSearchCategoryProc,
                            reinterpret_cast<uintptr_t>(&s_categories[category]));
    }
    // Listings already known are added quietly and sorted together below. Each Add also shows its
    // group as soon as something in it passes the filter; groups start hidden.
    uint32_t cursor = 0;
    while (const PartySearchEntry *e = PartyCliSearchGetNext(&cursor))
        Add(e, false);
    for (uint32_t c = 0; c < PT_SEARCH_CATEGORIES; ++c)
        if (const FrameId group = Group(c))
            FrameSendMsg(group, PT_SEARCH_GROUP_MSG_SORTED, nullptr, nullptr);
    for (uint32_t c = 0; c < PT_SEARCH_CATEGORIES; ++c) {
        const FrameId group = Group(c);
        if (!group || !CtlFrameListIsItemShown(Groups(), int32_t(c)))
            continue;
        // The first listing found becomes the selection, without notifying the parent: this still
        // runs inside the page's creation. The parent can ask with PT_SEARCH_PAGE_MSG_SELECTION.
        uint32_t first = 0;
        FrameSendMsg(group, PT_SEARCH_GROUP_MSG_SELECT_FIRST, nullptr, &first);
        if (first) {
            Select(c, first, false);
            break;
        }
    }
    // Registered last, so a notification cannot reach a page whose groups are not filled yet.
    for (uint32_t code : PAGE_NOTIFICATIONS)
        FrameRegisterMsg(id, code);
}

int32_t CPage::OnUi(uint32_t msgId, const void *msg) {
    if (!msg)
        return 0;
    // Records {entry, ...} lead with a pointer, the others with a u32.
    const bool record = msgId == UI_MSG_PARTY_SEARCH_ADD || msgId == UI_MSG_PARTY_SEARCH_UPDATE;
    const uintptr_t first = record ? *static_cast<const uintptr_t *>(msg) : 0;
    // For the two record messages this reads part of a pointer and is not used; their cases work
    // with first.
    const auto searchId = *static_cast<const uint32_t *>(msg);
    switch (msgId) {
    case UI_MSG_PARTY_SEARCH_ADD:
        if (first)
            Add(reinterpret_cast<const PartySearchEntry *>(first), true);
        break;
    case UI_MSG_PARTY_SEARCH_OWN:
        for (uint32_t c = 0; c < PT_SEARCH_CATEGORIES; ++c)
            if (const FrameId group = Group(c))
                FrameSendMsg(group, PT_SEARCH_GROUP_MSG_OWN, FrameMsgFromValue(int32_t(searchId)), nullptr);
        // The marks were just cleared in the groups and the filter depends on requests, so
        // visibility, titles and group display are worked out again.
        FilterAgain();
        break;
    case UI_MSG_PARTY_SEARCH_REMOVE:
        Remove(searchId);
        break;
    case UI_MSG_PARTY_SEARCH_UPDATE:
        if (first)
            Changed(reinterpret_cast<const PartySearchEntry *>(first),
                    uint32_t(static_cast<const uintptr_t *>(msg)[1]));
        break;
    case UI_MSG_PARTY_SEARCH_REQUEST_IN:
        // Mask 0 keeps what is there, so a listing with an outgoing request gains the incoming one
        // and shows both. The END case does the opposite: no bits and a full mask clear
        // everything.
        Request(searchId, PT_SEARCH_MARK_IN, 0);
        break;
    case UI_MSG_PARTY_SEARCH_REQUEST_END:
        Request(searchId, 0, 0xFFFFFFFF);
        break;
    case UI_MSG_PARTY_SEARCH_REQUEST_OUT:
        Request(searchId, PT_SEARCH_MARK_OUT, 0);
        break;
    default:
        break;
    }
    return 0;
}

// ---------------------------------------------------------------- columns

class CColumns : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        constexpr struct {
            int32_t code;
            uint32_t text;
            uint32_t styles;
        } COLUMNS[] = {{1, 47766, 0x82000}, {2, 47767, 0x84000}, {3, 47768, 0x84000}, {4, 47769, 0x82000}};
        for (const auto &c : COLUMNS) {
            const FrameId text = FrameCreate(id, c.styles, c.code, CtlTextProc, 0, nullptr);
            CtlTextSetCodedText(text, TextEncodeId(c.text));
        }
        FrameCreate(id, 0, 0, UiCtlGapProc, 0, nullptr);
    }
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        FrameRect m{0, 0, size->width, size->height};
        FrameRect gap = m;
        FrameMarginsPlaceSized(FrameGetChild(id, 0), P::BOTTOM | P::FILL_H, &gap);
        // 38 is the row's left margin of 4, an icon of 32 and a gap of 2. The widths that follow
        // repeat those in CEntry::OnLayout and must be changed together with them.
        FrameMarginsShrink(38, P::LEFT, &m);
        const float h = m.y1 - m.y0;
        FrameMarginsPlaceSized(FrameGetChild(id, 1), P::LEFT | P::TOP | P::CONSUME_H, &m, 200, h);
        FrameMarginsShrink(2, P::LEFT, &m);
        FrameMarginsPlaceSized(FrameGetChild(id, 2), P::LEFT | P::TOP | P::CONSUME_H, &m, 50, h);
        FrameMarginsShrink(2, P::LEFT, &m);
        FrameMarginsPlaceSized(FrameGetChild(id, 3), P::LEFT | P::TOP | P::CONSUME_H, &m, 60, h);
        FrameMarginsShrink(2, P::LEFT, &m);
        FrameMarginsPlaceSized(FrameGetChild(id, 4), P::FILL_H | P::TOP, &m, m.x1 - m.x0, h);
    }
    void OnMeasure(const FrameMsgMeasure *m) override {
        m->size[0] = m->maxWidth;
        m->size[1] = FrameGetFontHeight(ThisFrame()) + 6;
    }
};

}  // namespace

bool PtSearchIsFiltered(uint32_t searchId) {
    // The filter hides listings of another district language. It does not apply outside a
    // multi-language territory, to listings with a request in either direction, or when the player
    // has chosen to see all languages.
    if (!PtIsMultiLanguageTerritory() || PartyCliSearchHasRequestIn(searchId) ||
        PartyCliSearchHasRequestOut(searchId) || PrefGetFlag(PT_SEARCH_PREF_ALL_LANGUAGES))
        return false;
    const PartySearchEntry *e = PartyCliSearchGet(searchId);
    // An unknown listing counts as shown, so it does not vanish from the list without a trace.
    if (!e) {
        LogMsgA(2, "Party search: filter asked about unknown listing %u", searchId);
        return false;
    }
    return e->districtLanguage != MissionCliGetDistrictLanguage();
}

int32_t PtSearchTextInsetsProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_GET_INSETS && out) {
        // The default insets are fetched first and then widened by 2 above and below. Setting them
        // outright would lose what the text control itself asked for.
        const int32_t result = FrameDefProc(hdr, msg, out);
        auto *insets = static_cast<FrameRect *>(out);
        insets->y0 += 2;
        insets->y1 += 2;
        return result;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t PtSearchPartyProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INIT) {
        // The icons belong to the class, not to an entry: created at class init, used by each
        // row's icon child and closed at shutdown. A second init keeps the existing list, which
        // would otherwise be lost without being closed.
        if (s_imageList) {
            LogMsgA(2, "Party search: request icons already loaded");
            return 0;
        }
        char16_t art[3];
        BuildArchiveFilePath(ICON_ART_FILE, art);
        s_imageList = FrameImageListCreate(GR_FORMAT_ARGB4444, 7, 0, {32, 16}, {128, 16}, art, 3);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_CLASS_SHUTDOWN) {
        if (s_imageList)
            FrameImageListClose(s_imageList);
        s_imageList = nullptr;
        return 0;
    }
    // A range test, so the entry's message ids must stay contiguous with DESELECT lowest and SET
    // highest. Messages that arrive before the instance exists are answered with 0.
    if (hdr->msgId >= PT_SEARCH_ENTRY_MSG_DESELECT && hdr->msgId <= PT_SEARCH_ENTRY_MSG_SET) {
        if (hdr->param && *hdr->param) {
            const int32_t result = EntryMessage(UiCtlInstancePtr<CEntry>(hdr), hdr->msgId, msg, out);
            if (result >= 0)
                return result;
        }
        return 0;
    }
    if (hdr->msgId == UI_MSG_CHAT_FILTER_LEVEL) {
        // The description is filtered in place after decoding, so the original words are no longer
        // in the text. Decoding the coded text again brings them back and lets CEntry::OnNotify
        // apply the new level.
        if (hdr->param && *hdr->param)
            FrameSendMsg(UiCtlInstancePtr<CEntry>(hdr)->Child(PT_SEARCH_ENTRY_CHILD_DESCRIPTION),
                         CTLTEXTML_MSG_REDECODE, nullptr, nullptr);
        return 0;
    }
    return UiCtlInstanceProc<CEntry>(hdr, msg, out);
}

int32_t PtSearchCategoryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Group message ids must lie between ADD and TOTAL to arrive here. The handler's own result is
    // dropped; answers travel through out.
    if (hdr->msgId >= PT_SEARCH_GROUP_MSG_ADD && hdr->msgId <= PT_SEARCH_GROUP_MSG_TOTAL) {
        if (hdr->param && *hdr->param)
            GroupMessage(UiCtlInstancePtr<CGroup>(hdr), hdr->msgId, msg, out);
        return 0;
    }
    return UiCtlInstanceProc<CGroup>(hdr, msg, out);
}

int32_t PtSearchColumnsProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceProc<CColumns>(hdr, msg, out);
}

int32_t PtSearchPartyListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // During CREATE the instance is not there yet, so page stays null and the message goes on to
    // UiCtlInstanceProc, which handles it. The cases below each cope with a null page.
    CPage *page = hdr->param && *hdr->param && hdr->msgId != FRAME_MSG_CREATE ? UiCtlInstancePtr<CPage>(hdr) : nullptr;
    switch (hdr->msgId) {
    case PT_SEARCH_PAGE_MSG_SELECTION:
        if (!out)
            LogMsgA(2, "Party search: listing selection asked without an answer");
        else
            *static_cast<uint32_t *>(out) = page ? page->m_selected : 0;
        return 0;
    case PT_SEARCH_PAGE_MSG_OWN_SIZE:
        // The own party's size decides how every size text is worded, so the message goes to all
        // groups and on to their rows. Rows made later work out their size text when created.
        if (page)
            for (uint32_t c = 0; c < PT_SEARCH_CATEGORIES; ++c)
                if (const FrameId group = CtlFrameListGetItemFrameId(page->Groups(), int32_t(c)))
                    FrameSendMsg(group, PT_SEARCH_GROUP_MSG_OWN_SIZE, msg, nullptr);
        return 0;
    case PT_SEARCH_PAGE_MSG_FILTER:
        if (page)
            page->FilterAgain();
        return 0;
    default:
        for (uint32_t code : PAGE_NOTIFICATIONS)
            if (code == hdr->msgId)
                return page ? page->OnUi(hdr->msgId, msg) : 0;
        break;
    }
    return UiCtlInstanceProc<CPage>(hdr, msg, out);
}
