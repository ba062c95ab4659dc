/*
 * Builds the two pages of the store's account creation, one for the person and the address, one
 * for the login, and checks their fields while the player types. A change arrives as a
 * notification, sets or clears a bit in the page's flags, and Update then refreshes the
 * requirement lines and tells the parent whether the page is complete. The parent reads the flags
 * or has a record filled through PageProc, which both pages share. In a page, Rows serves both
 * layout and measuring. Packed codes tie the lists, their order and the record together.
 */
#include "ui/store/storenewacct.h"

#include <algorithm>
#include <iterator>

#include "base/os/ostime.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "const/constview.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "net/gamelib/gmrules.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlsmall.h"
#include "ui/store/storectl.h"
#include "ui/store/storegcapi.h"
#include "ui/store/storereq.h"

namespace {

constexpr int LOG_WARNING = 2;
constexpr uint32_t STYLE = 0x300;
constexpr uint32_t STYLE_HIDDEN = 0x301;
constexpr uint32_t STYLE_ROW_LABEL = 0x8300;
constexpr float LIST_HEIGHT = 160;
constexpr uint32_t MIN_AGE = 13;
constexpr uint32_t FIRST_YEAR = 1900;
constexpr uint32_t MIN_PHONE_DIGITS = 9;
constexpr uint32_t TEXT_PLACEHOLDER = 79;
constexpr uint32_t TEXT_DAY = 4;
constexpr uint32_t TEXT_YEAR = 8;
constexpr float OPTION_DROP = 11;

// A packed code holds the first letter in the low 16 bits and the second in the high ones, so "US"
// is 0x00530055 and a list item's data can be compared in one step. "Ot" has a small letter, so it
// differs from any code in two capitals.
const uint32_t US = StoreCountryPackA("US");
const uint32_t OTHER_STATE = StoreCountryPackA("Ot");
const uint32_t PLACEHOLDER = StoreCountryPackA("__");

// The codes listed before all others, in their order.
constexpr const char *s_firstCodes[] = {"__", "CA", "FR", "DE", "IT", "ES", "GB", "US"};

// Gives the place in the table, from 0 for the placeholder to 7 for US, or -1 for a code that has
// no fixed place and is sorted by name.
int32_t FirstRank(uint32_t code) {
    for (uint32_t i = 0; i < std::size(s_firstCodes); ++i)
        if (StoreCountryPackA(s_firstCodes[i]) == code)
            return int32_t(i);
    return -1;
}

// An edit of the page: the character limit is what the record field keeps
// (its size less the terminator), so nothing typed is cut unseen.
struct EditRow {
    int32_t code;
    uint32_t label;
    uint32_t editStyles;
    uint32_t chars;
    uint32_t styles;
};

// The limits have to fit the buffers of OnNotify as well: 18 characters and a terminator go into
// the 20 of the phone buffer, 50 into the 64 of the email buffer. A limit beyond these would have
// the checks judge a cut text.
constexpr EditRow s_newEdits[] = {
    {STORE_NEW_NAME1, 34867, CTL_EDIT_STYLE_ENABLE_IME, 27, STYLE},
    {STORE_NEW_NAME2, 34868, CTL_EDIT_STYLE_ENABLE_IME, 27, STYLE},
    {STORE_NEW_ADDRESS1, 34872, CTL_EDIT_STYLE_ENABLE_IME, 31, STYLE},
    {STORE_NEW_ADDRESS2, 1, CTL_EDIT_STYLE_ENABLE_IME, 31, STYLE},
    {STORE_NEW_ADDRESS3, 36095, CTL_EDIT_STYLE_ENABLE_IME, 27, STYLE},
    {STORE_NEW_ADDRESS_CODE, 34887, 0, 11, STYLE},
    {STORE_NEW_STATE_TEXT, 40399, CTL_EDIT_STYLE_ENABLE_IME, 31, STYLE_HIDDEN},
    {STORE_NEW_PHONE_EDIT, 34874, 0, 18, STYLE},
    {STORE_NEW_EMAIL_EDIT, 34876, 0, 50, STYLE},
};

constexpr EditRow s_loginEdits[] = {
    {STORE_LOGIN_NAME_EDIT, 34877, CTL_EDIT_STYLE_NUMERIC | CTL_EDIT_STYLE_ALPHA, 12, STYLE},
    {STORE_LOGIN_PASSWORD_EDIT, 34878, CTL_EDIT_STYLE_PASSWORD | CTL_EDIT_STYLE_NO_WHITESPACE, 13, STYLE},
    {STORE_LOGIN_REPEAT_EDIT, 36098, CTL_EDIT_STYLE_PASSWORD | CTL_EDIT_STYLE_NO_WHITESPACE, 13, STYLE},
    {STORE_LOGIN_TEXT5, 34869, CTL_EDIT_STYLE_ENABLE_IME, 255, STYLE},
    {STORE_LOGIN_TEXT6, 34870, CTL_EDIT_STYLE_ENABLE_IME, 31, STYLE},
};

struct TextRow {
    int32_t code;
    uint32_t styles;
    uint32_t textId;
};

constexpr TextRow s_newTexts[] = {
    {STORE_NEW_COUNTRY_LABEL, STYLE_ROW_LABEL, 36097}, {STORE_NEW_DATE_LABEL, STYLE_ROW_LABEL, 34871},
    {STORE_NEW_SECTION, STYLE, 40398},                 {STORE_NEW_HEADING, STYLE, 34873},
    {STORE_NEW_OPTION_LABEL, STYLE_ROW_LABEL, 34875},  {STORE_NEW_STATE_LABEL, 0x8301, 36096},
};
// The order is that of the flag bits: ShowRules puts bit i on line i, so moving a text here
// without its bit would mark the wrong rule as met.
constexpr uint32_t s_newRules[5] = {41043, 44248, 41046, 41045, 41044};

constexpr TextRow s_loginTexts[] = {
    {STORE_LOGIN_TEXT6_NOTE, STYLE_ROW_LABEL, 40396},
    {STORE_LOGIN_HEADING, STYLE, 34873},
    {STORE_LOGIN_INTRO, STYLE, 40395},
    {STORE_LOGIN_TEXT5_NOTE, STYLE, 40394},
};
constexpr uint32_t s_loginRules[3] = {36300, 36301, 36302};

// The panel is a backdrop: it goes one layer below the page's other children and gives up the
// mouse, so that it does not take clicks meant for them. Its child code 0 has to agree with
// STORE_NEW_PANEL and STORE_LOGIN_PANEL, under which the layouts look it up.
void MakePanel(FrameId page) {
    const FrameId panel = FrameCreate(page, STYLE, 0, UiCtlPanelProc, 0, nullptr);
    FrameSetMouseFlags(panel, 0, ~0u);
    FrameSetLayer(panel, -1);
}

void MakeEdit(FrameId page, const EditRow &row) {
    const UiCtlLabelledEditCreate create{row.editStyles, TextEncodeId(row.label)};
    // The create parameter is the address of a local, so the edit has to take what it needs from
    // it before this function returns.
    const FrameId edit =
        FrameCreate(page, row.styles, row.code, UiCtlLabelEditProc, reinterpret_cast<uintptr_t>(&create), nullptr);
    FramePushClass(edit, StoreCharFilterProc, 0);
    FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX_COUNT, reinterpret_cast<const void *>(uintptr_t(row.chars + 1)), nullptr);
}

void MakeText(FrameId page, const TextRow &row) {
    const FrameId text = FrameCreate(page, row.styles, row.code, CtlTextProc, 0, nullptr);
    CtlTextSetCodedText(text, TextEncodeId(row.textId));
}

void MakeRules(FrameId page, int32_t first, const uint32_t *texts, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        FrameCreate(page, STYLE, first + int32_t(i), StoreRequirementLineProc, texts[i], nullptr);
}

// Shows each rule's line and tells the window whether all are met.
void ShowRules(FrameId page, int32_t first, uint32_t count, uint32_t flags, uint32_t all) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t unmet = (flags & (1u << i)) ? 0 : 1;
        FrameSendMsg(FrameGetChild(page, first + int32_t(i)), STORE_REQ_MSG_SET_UNMET, &unmet, nullptr);
    }
    FrameNotifyParent(page, 6, (flags & all) == all ? 1 : 0, 0);
}

// Counts up to chars characters of the field. The copy is bounded by the local buffer, so a longer
// text than 256 characters would be counted as 256.
uint32_t TextLength(FrameId page, int32_t code, uint32_t chars) {
    char16_t text[257];
    CtlEditGetText(FrameGetChild(page, code), text, std::min<uint32_t>(chars + 1, std::size(text)));
    return StrLen(text);
}

void ReadEdit(FrameId page, int32_t code, char16_t *out, uint32_t size) {
    CtlEditGetText(FrameGetChild(page, code), out, size);
}

template <size_t N>
void ReadEdit(FrameId page, int32_t code, char16_t (&out)[N]) {
    ReadEdit(page, code, out, uint32_t(N));
}

uint32_t IsChecked(FrameId button) {
    uint32_t checked = 0;
    FrameSendMsg(button, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    return checked;
}

bool IsAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

uint32_t SelectedData(FrameId list, bool *any) {
    const int32_t i = CtlDropListGetSelection(list);
    *any = i >= 0;
    return i >= 0 ? CtlDropListGetItemData(list, uint32_t(i)) : 0;
}

// Searches by data and not by position, because the lists are sorted by name and an entry can move
// when the language changes. fallback is a position, used when the code is not in the list.
void SelectCode(FrameId list, uint32_t code, int32_t fallback) {
    const uint32_t n = CtlDropListGetCount(list);
    int32_t found = fallback;
    for (uint32_t i = 0; i < n; ++i)
        if (CtlDropListGetItemData(list, i) == code) {
            found = int32_t(i);
            break;
        }
    FrameSendMsg(list, CTL_DROPLIST_MSG_SELECT, reinterpret_cast<const void *>(intptr_t(found)), nullptr);
}

void FillCountries(FrameId list) {
    for (uint32_t i = 0; i < CONST_COUNTRIES; ++i)
        CtlDropListAddItem(list, ConstCountryGetName(i), StoreCountryPackA(ConstCountryGetCode(i)));
}

void FillStates(FrameId list) {
    for (uint32_t i = 0; i < CONST_STATES; ++i)
        CtlDropListAddItem(list, ConstUsStateGetName(i), StoreCountryPackA(ConstUsStateGetCode(i)));
}

// Row placement from the top of the page.
struct RowPlacer {
    FrameId page;
    float width;
    float height;
    float top;
    float a;
    float labelColumn;

    float Height(FrameId c, float w) const { return FrameGetPreferredSize(c, w, height).h; }
    // Frames are placed from the bottom, rows counted from the top: in a page 500 high, a row 30
    // high at top 20 gets y = 450.
    void Put(int32_t code, float x, float w, float h) const {
        FrameSetRect(FrameGetChild(page, code), {x, height - top - h}, {w, h});
    }
    // A labelled edit whose label ends at the common column.
    float PutEdit(int32_t code, float x, float w) const {
        const FrameId c = FrameGetChild(page, code);
        float label[2] = {};
        FrameSendMsg(c, UI_CTL_LABELLED_EDIT_MSG_LABEL_SIZE, nullptr, label);
        // With a common column of 80 and a label of 50, the edit moves 30 to the right and gets 30
        // narrower: the label ends at the column and the right edge stays where it was. The height
        // is measured at the narrower width.
        const float indent = std::max(0.0f, labelColumn - label[0]);
        const float h = Height(c, w - indent);
        Put(code, x + indent, w - indent, h);
        return h;
    }
    float Line(int32_t code, float x, float w) {
        const float h = Height(FrameGetChild(page, code), w);
        Put(code, x, w, h);
        return h;
    }
};

// A hidden edit is passed over, so the label of the state text can widen the column only while
// that field is showing.
float WidestLabel(FrameId page, std::initializer_list<int32_t> codes) {
    float widest = 0;
    for (int32_t code : codes) {
        const FrameId c = FrameGetChild(page, code);
        if (!c || !FrameIsShown(c))
            continue;
        float label[2] = {};
        FrameSendMsg(c, UI_CTL_LABELLED_EDIT_MSG_LABEL_SIZE, nullptr, label);
        widest = std::max(widest, label[0]);
    }
    return widest;
}

// ------------------------------------------------------------- CreateNew

class CStoreNewAccountPage : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override;
    void OnLanguageChange(const FrameMsgLanguage *msg) override;
    void OnNotify(const FrameMsgNotify *msg) override;
    void OnLayout(const FrameMsgSize *msg) override;
    void OnMeasure(const FrameMsgMeasure *msg) override;
    void OnEnabled(bool enabled);
    void Fill(StoreNewAccountRecord *record) const;
    uint32_t Flags() const { return m_flags; }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    void ShowStateFields();
    void CheckAddress();
    void CheckBirth();
    void Update() const { ShowRules(m_frameId, STORE_NEW_REQ_FIRST, 5, m_flags, STORE_NEW_ALL); }
    void SetBit(uint32_t bit, bool on) { m_flags = on ? (m_flags | bit) : (m_flags & ~bit); }
    float Rows(float width, float height, bool place);

    // Stays false until a country is picked after creation; the selection OnCreate makes does not
    // count, because notifications are ignored then. m_countryCode means something only once this
    // is set.
    bool m_countryChosen = false;
    uint32_t m_countryCode = 0;
    bool m_stateChosen = false;
    uint32_t m_stateCode = 0;
    uint32_t m_flags = 0;
    // Set while the page fills or selects in its own lists, so that OnNotify does not take these
    // changes for the player's.
    bool m_building = false;
};

void CStoreNewAccountPage::OnCreate(const void *) {
    const FrameId id = m_frameId;
    m_building = true;
    MakePanel(id);
    const FrameId country = FrameCreate(id, 0x1300, STORE_NEW_COUNTRY, UiCtlDropListProc, 0, nullptr);
    const FrameId month = FrameCreate(id, 0x1300, STORE_NEW_MONTH, UiCtlDropListProc, 0, nullptr);
    const FrameId day = FrameCreate(id, 0x1300, STORE_NEW_DAY, UiCtlDropListProc, 0, nullptr);
    const FrameId year = FrameCreate(id, 0x1300, STORE_NEW_YEAR, UiCtlDropListProc, 0, nullptr);
    const FrameId state = FrameCreate(id, 0x1301, STORE_NEW_STATE, UiCtlDropListProc, 0, nullptr);
    for (FrameId list : {country, month, day, year, state})
        CtlDropListSetMaxHeight(list, LIST_HEIGHT);
    // Both lists are sorted with the order function further down, passed by address in the
    // message. It puts the placeholder before the countries, which the selection of position 0
    // below relies on.
    FrameSendMsg(country, CTL_DROPLIST_MSG_SET_SORT, reinterpret_cast<const void *>(&StoreCountryOrder), nullptr);
    FrameSendMsg(state, CTL_DROPLIST_MSG_SET_SORT, reinterpret_cast<const void *>(&StoreCountryOrder), nullptr);
    CtlDropListAddItem(country, TextEncodeId(TEXT_PLACEHOLDER), PLACEHOLDER);
    FillCountries(country);
    // CheckBirth and Fill work from the selected position, not from the item data. So month, day
    // and year must stay in counting order and without gaps: position 0 is January, the 1st and
    // 1900.
    for (uint32_t m = 1; m <= 12; ++m)
        CtlDropListAddItem(month, ConstTimeGetMonthText(m), m - 1);
    for (uint32_t d = 1; d <= 31; ++d)
        CtlDropListAddItem(day, TextEncode(TEXT_DAY, TEXT_PARAM_NUM1, d, 0u), d - 1);
    OsTimeDesc today{};
    OsTimeToDesc(TimeGetFileTime(), &today);
    // The years run from the oldest to the latest allowed. In 2024 the last one is 2011, at
    // position 111. Adding MIN_AGE on the left avoids a subtraction of unsigned numbers.
    for (uint32_t y = FIRST_YEAR; y + MIN_AGE <= today.year; ++y) {
        char16_t printed[12];
        StrPrintf(printed, std::size(printed), u"%d", int(y));
        CtlDropListAddItem(year, TextEncode(TEXT_YEAR, TEXT_PARAM_STR1, printed, 0u), y - FIRST_YEAR);
    }
    FillStates(state);
    FrameSendMsg(country, CTL_DROPLIST_MSG_SELECT, reinterpret_cast<const void *>(intptr_t(0)), nullptr);
    FrameSendMsg(state, CTL_DROPLIST_MSG_SELECT, reinterpret_cast<const void *>(intptr_t(1)), nullptr);
    FrameCreate(id, 0x40300, STORE_NEW_OPTION_A, UiCtlBtnProc, 0, nullptr);
    FrameCreate(id, 0x40300, STORE_NEW_OPTION_B, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetCodedText(Child(STORE_NEW_OPTION_A), TextEncodeId(420));
    CtlBtnSetCodedText(Child(STORE_NEW_OPTION_B), TextEncodeId(421));
    for (const EditRow &row : s_newEdits)
        MakeEdit(id, row);
    for (const TextRow &row : s_newTexts)
        MakeText(id, row);
    MakeRules(id, STORE_NEW_REQ_FIRST, s_newRules, 5);
    FramePushClass(id, CtlDefDlgProc, 0);
    FrameRegisterMsg(id, FRAME_MSG_CLIENT_MSG);
    FrameRegisterMsg(id, FRAME_MSG_LANGUAGE);
    m_building = false;
    // No bit is set yet, so this shows the five lines as unmet and tells the parent that the page
    // is not complete.
    Update();
}

// The state list and its label belong to US addresses, and the free text only to a US address
// whose state is the entry "Ot". Moving from US to another country hides the text too, and
// CheckAddress then no longer asks for it.
void CStoreNewAccountPage::ShowStateFields() {
    const bool us = m_countryChosen && m_countryCode == US;
    FrameShow(Child(STORE_NEW_STATE), us);
    FrameShow(Child(STORE_NEW_STATE_LABEL), us);
    FrameShow(Child(STORE_NEW_STATE_TEXT), us && m_stateChosen && m_stateCode == OTHER_STATE);
}

void CStoreNewAccountPage::OnEnabled(bool enabled) {
    if (enabled)
        ShowStateFields();
}

void CStoreNewAccountPage::CheckAddress() {
    // The second address line may stay empty. The state text counts only while it is shown, so
    // visibility has to be brought up to date before this runs, as the country and state cases of
    // OnNotify do.
    const FrameId stateText = Child(STORE_NEW_STATE_TEXT);
    const bool ok = TextLength(m_frameId, STORE_NEW_ADDRESS1, 31) && TextLength(m_frameId, STORE_NEW_ADDRESS3, 27) &&
                    TextLength(m_frameId, STORE_NEW_ADDRESS_CODE, 11) &&
                    (!FrameIsShown(stateText) || TextLength(m_frameId, STORE_NEW_STATE_TEXT, 31)) &&
                    m_countryChosen && m_countryCode != PLACEHOLDER;
    SetBit(STORE_NEW_ADDRESS, ok);
    // The phone and email cases of OnNotify rely on this call to publish their own bit.
    Update();
}

void CStoreNewAccountPage::CheckBirth() {
    const int32_t m = CtlDropListGetSelection(Child(STORE_NEW_MONTH));
    const int32_t d = CtlDropListGetSelection(Child(STORE_NEW_DAY));
    const int32_t y = CtlDropListGetSelection(Child(STORE_NEW_YEAR));
    bool ok = false;
    // A list without a selection gives -1, which must be caught before the positions are turned
    // into unsigned numbers. Year, month and day positions of 100, 0 and 14 mean 15 January 2000.
    if (m >= 0 && d >= 0 && y >= 0) {
        OsTimeDesc today{};
        OsTimeToDesc(TimeGetFileTime(), &today);
        ok = StoreNewAccountAge(today.year, today.month, today.day, FIRST_YEAR + uint32_t(y), uint32_t(m) + 1,
                                uint32_t(d) + 1) >= MIN_AGE;
    }
    SetBit(STORE_NEW_BIRTH, ok);
    Update();
}

void CStoreNewAccountPage::OnNotify(const FrameMsgNotify *n) {
    if (m_building || n->notifyCode != 6)
        return;
    switch (n->childCode) {
    case STORE_NEW_COUNTRY:
        m_countryCode = SelectedData(Child(STORE_NEW_COUNTRY), &m_countryChosen);
        ShowStateFields();
        CheckAddress();
        break;
    case STORE_NEW_MONTH:
    case STORE_NEW_DAY:
    case STORE_NEW_YEAR:
        CheckBirth();
        CheckAddress();
        break;
    case STORE_NEW_STATE:
        m_stateCode = SelectedData(Child(STORE_NEW_STATE), &m_stateChosen);
        FrameShow(Child(STORE_NEW_STATE_TEXT), m_stateChosen && m_stateCode == OTHER_STATE);
        CheckAddress();
        break;
    case STORE_NEW_NAME1:
    case STORE_NEW_NAME2:
        SetBit(STORE_NEW_NAMES, TextLength(m_frameId, STORE_NEW_NAME1, 27) && TextLength(m_frameId, STORE_NEW_NAME2, 27));
        Update();
        break;
    case STORE_NEW_ADDRESS1:
    case STORE_NEW_ADDRESS2:
    case STORE_NEW_ADDRESS3:
    case STORE_NEW_ADDRESS_CODE:
    case STORE_NEW_STATE_TEXT:
        CheckAddress();
        break;
    case STORE_NEW_PHONE_EDIT: {
        char16_t phone[20];
        ReadEdit(m_frameId, STORE_NEW_PHONE_EDIT, phone);
        uint32_t digits = 0;
        // The filter works in place. The text goes back into the field only when something was
        // dropped, "12a3" becoming "123"; should that bring another notification, the second pass
        // finds nothing to drop and the exchange ends.
        if (StoreNewFilterPhone(phone, &digits))
            CtlEditSetText(Child(STORE_NEW_PHONE_EDIT), phone);
        SetBit(STORE_NEW_PHONE, digits >= MIN_PHONE_DIGITS);
        CheckAddress();
        break;
    }
    case STORE_NEW_EMAIL_EDIT: {
        char16_t email[64], checked[64];
        ReadEdit(m_frameId, STORE_NEW_EMAIL_EDIT, email);
        // Only the result code counts. The text written to checked is not put back, so the field
        // keeps what was typed.
        SetBit(STORE_NEW_EMAIL, GmEmailValidate(checked, email, 64, 0) == GM_RESULT_OK);
        CheckAddress();
        break;
    }
    default:
        break;
    }
}

void CStoreNewAccountPage::OnLanguageChange(const FrameMsgLanguage *) {
    // The lists' names follow the language: refill the lists the player
    // has chosen from, without the placeholder once a country is chosen.
    const FrameId country = Child(STORE_NEW_COUNTRY), state = Child(STORE_NEW_STATE);
    // Clearing and selecting could otherwise pass for choices of the player and overwrite the
    // codes needed to find the old entries again.
    m_building = true;
    if (m_countryChosen) {
        FrameSendMsg(country, CTL_DROPLIST_MSG_REMOVE_ALL, nullptr, nullptr);
        FillCountries(country);
        SelectCode(country, m_countryCode, 1);
        bool any = false;
        // Read back, because a code missing from the refilled list has fallen back to position 1
        // and the member must match what is selected.
        m_countryCode = SelectedData(country, &any);
    } else {
        FrameSendMsg(country, CTL_DROPLIST_MSG_SELECT, reinterpret_cast<const void *>(intptr_t(1)), nullptr);
    }
    if (m_stateChosen) {
        FrameSendMsg(state, CTL_DROPLIST_MSG_REMOVE_ALL, nullptr, nullptr);
        FillStates(state);
        SelectCode(state, m_stateCode, 1);
    } else {
        FrameSendMsg(state, CTL_DROPLIST_MSG_SELECT, reinterpret_cast<const void *>(intptr_t(1)), nullptr);
    }
    m_building = false;
}

// Goes through the page from top to bottom and returns the height used. With place false it moves
// nothing, which is how OnMeasure learns the height the rows need.
float CStoreNewAccountPage::Rows(float width, float height, bool place) {
    const float a = FrameGetFontHeight(m_frameId) * 0.5f;
    RowPlacer r{m_frameId, width, height, a, a, 0};
    r.labelColumn = WidestLabel(m_frameId, {STORE_NEW_NAME1, STORE_NEW_NAME2, STORE_NEW_ADDRESS1, STORE_NEW_ADDRESS2,
                                            STORE_NEW_ADDRESS3, STORE_NEW_ADDRESS_CODE, STORE_NEW_STATE_TEXT,
                                            STORE_NEW_PHONE_EDIT, STORE_NEW_EMAIL_EDIT});
    // With a font height of 16 and a width of 400, a is 8, x is 16, w is 368 and half is 180: two
    // halves and the gap between them fill the row. The lower bound of 0 keeps w and half from
    // going negative in a very narrow page.
    const float x = 2 * a, w = std::max(0.0f, width - 4 * a), half = std::max(0.0f, (w - a) / 2);
    auto line = [&](int32_t code, float cx, float cw) {
        const float h = r.Height(FrameGetChild(m_frameId, code), cw);
        if (place)
            r.Put(code, cx, cw, h);
        return h;
    };
    auto edit = [&](int32_t code, float cx, float cw) {
        if (place)
            return r.PutEdit(code, cx, cw);
        return r.Height(FrameGetChild(m_frameId, code), cw);
    };
    r.top += line(STORE_NEW_HEADING, x, w) + 2 * a;
    for (int32_t code : {STORE_NEW_NAME1, STORE_NEW_NAME2})
        r.top += edit(code, x, w) + a;
    r.top += a + line(STORE_NEW_SECTION, x, w) + a;
    // Date row: label, then month, day and year side by side; the option
    // row a little lower.
    const float listW = std::max(0.0f, (w - r.labelColumn - 3 * a) / 3);
    const float dateH = line(STORE_NEW_DATE_LABEL, x, r.labelColumn);
    float rowH = dateH;
    // Month, day and year must have consecutive child codes. With w 368, a label column of 80 and
    // a of 8, the lists are 88 wide and start at 88, 184 and 280 from x, so the last ends at 368.
    for (int32_t i = 0; i < 3; ++i)
        rowH = std::max(rowH, line(STORE_NEW_MONTH + i, x + r.labelColumn + a + float(i) * (listW + a), listW));
    r.top += rowH + OPTION_DROP;
    const float optW = std::max(0.0f, (w - r.labelColumn - 2 * a) / 2);
    float optH = line(STORE_NEW_OPTION_LABEL, x, r.labelColumn);
    optH = std::max(optH, line(STORE_NEW_OPTION_A, x + r.labelColumn + a, optW));
    optH = std::max(optH, line(STORE_NEW_OPTION_B, x + r.labelColumn + 2 * a + optW, optW));
    r.top += optH + 2 * a;
    for (int32_t code : {STORE_NEW_ADDRESS1, STORE_NEW_ADDRESS2, STORE_NEW_ADDRESS3})
        r.top += edit(code, x, w) + a;
    // Label and list of the country take the left half, those of the state the right. The state's
    // pair is placed whether or not it is showing, so it has its place when ShowStateFields brings
    // it up.
    float countryH = line(STORE_NEW_COUNTRY_LABEL, x, r.labelColumn);
    countryH = std::max(countryH, line(STORE_NEW_COUNTRY, x + r.labelColumn + a, half - r.labelColumn - a));
    countryH = std::max(countryH, line(STORE_NEW_STATE_LABEL, x + half + a, r.labelColumn));
    countryH = std::max(countryH, line(STORE_NEW_STATE, x + half + r.labelColumn + 2 * a, half - r.labelColumn - a));
    r.top += countryH + a;
    for (auto pair : {std::pair{STORE_NEW_ADDRESS_CODE, STORE_NEW_STATE_TEXT},
                      std::pair{STORE_NEW_PHONE_EDIT, STORE_NEW_EMAIL_EDIT}}) {
        const float first = pair.first, second = pair.second;
        const float h = std::max(edit(int32_t(first), x, half), edit(int32_t(second), x + half + a, half));
        r.top += h + a;
    }
    r.top += a;
    // Requirement lines in two columns: 23 beside 26, 24 beside 27, 25 alone.
    for (int32_t i = 0; i < 3; ++i) {
        float h = line(STORE_NEW_REQ_FIRST + i, x, half);
        if (i < 2)
            h = std::max(h, line(STORE_NEW_REQ_FIRST + 3 + i, x + half + a, half));
        r.top += h + (i < 2 ? a : 0);
    }
    r.top += a;
    if (place)
        FrameSetRect(FrameGetChild(m_frameId, STORE_NEW_PANEL), {0, 0}, {width, height});
    return r.top;
}

void CStoreNewAccountPage::OnLayout(const FrameMsgSize *msg) {
    Rows(msg->width, msg->height, true);
}

void CStoreNewAccountPage::OnMeasure(const FrameMsgMeasure *msg) {
    msg->size[0] = msg->maxWidth;
    msg->size[1] = Rows(msg->maxWidth, msg->maxHeight, false);
}

void CStoreNewAccountPage::Fill(StoreNewAccountRecord *record) const {
    const int32_t y = CtlDropListGetSelection(Child(STORE_NEW_YEAR));
    const int32_t m = CtlDropListGetSelection(Child(STORE_NEW_MONTH));
    const int32_t d = CtlDropListGetSelection(Child(STORE_NEW_DAY));
    // Without a selection the positions are -1, which gives the year 1899 and month and day 0. The
    // date is therefore usable only once STORE_NEW_BIRTH is set.
    record->birthYear = uint32_t(int32_t(FIRST_YEAR) + y);
    record->birthMonth = uint32_t(m + 1);
    record->birthDay = uint32_t(d + 1);
    record->option = IsChecked(Child(STORE_NEW_OPTION_A));
    ReadEdit(m_frameId, STORE_NEW_NAME1, record->name1);
    ReadEdit(m_frameId, STORE_NEW_NAME2, record->name2);
    ReadEdit(m_frameId, STORE_NEW_ADDRESS1, record->address1);
    ReadEdit(m_frameId, STORE_NEW_ADDRESS2, record->address2);
    ReadEdit(m_frameId, STORE_NEW_ADDRESS3, record->address3);
    bool any = false;
    const uint32_t country = SelectedData(Child(STORE_NEW_COUNTRY), &any);
    char16_t code[3];
    if (any && m_countryChosen && m_countryCode == US) {
        bool state = false;
        StoreCountryUnpack(SelectedData(Child(STORE_NEW_STATE), &state), code);
        StrCopy(record->stateCode, code, std::size(record->stateCode));
    } else {
        StrCopy(record->stateCode, u"Ot", std::size(record->stateCode));
    }
    // A text typed before the field was hidden is still in the edit, so it is kept out of the
    // record here.
    if (FrameIsShown(Child(STORE_NEW_STATE_TEXT)))
        ReadEdit(m_frameId, STORE_NEW_STATE_TEXT, record->stateText);
    else
        record->stateText[0] = 0;
    if (any) {
        StoreCountryUnpack(country, code);
        StrCopy(record->countryCode, code, std::size(record->countryCode));
    }
    record->reserved[0] = 0;
    ReadEdit(m_frameId, STORE_NEW_ADDRESS_CODE, record->addressCode);
    ReadEdit(m_frameId, STORE_NEW_PHONE_EDIT, record->phone);
    ReadEdit(m_frameId, STORE_NEW_EMAIL_EDIT, record->email);
}

// ----------------------------------------------------------- CreateLogin

class CStoreNewLoginPage : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override;
    void OnNotify(const FrameMsgNotify *msg) override;
    void OnLayout(const FrameMsgSize *msg) override;
    void OnMeasure(const FrameMsgMeasure *msg) override;
    void OnEnabled(bool enabled) {
        if (enabled)
            Update();
    }
    void Fill(StoreNewAccountRecord *record) const;
    uint32_t Flags() const { return m_flags; }

private:
    void Update() const {
        // A disabled page keeps its bits up to date but stays silent, so that it does not report
        // to the parent while it is out of use. OnEnabled makes up for it.
        if (FrameIsEnabled(m_frameId))
            ShowRules(m_frameId, STORE_LOGIN_REQ_FIRST, 3, m_flags, STORE_LOGIN_ALL);
    }
    float Rows(float width, float height, bool place);
    uint32_t m_flags = 0;
};

void CStoreNewLoginPage::OnCreate(const void *) {
    const FrameId id = m_frameId;
    MakePanel(id);
    const FrameId check = FrameCreate(id, 0x8300, STORE_LOGIN_CHECK, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetCodedText(check, TextEncodeId(40397));
    for (const EditRow &row : s_loginEdits)
        MakeEdit(id, row);
    for (const TextRow &row : s_loginTexts)
        MakeText(id, row);
    MakeRules(id, STORE_LOGIN_REQ_FIRST, s_loginRules, 3);
    FramePushClass(id, CtlDefDlgProc, 0);
    FrameRegisterMsg(id, FRAME_MSG_CLIENT_MSG);
    Update();
}

void CStoreNewLoginPage::OnNotify(const FrameMsgNotify *n) {
    if (n->notifyCode != CTL_EDIT_NOTIFY_TEXT)
        return;
    const FrameId id = m_frameId;
    auto set = [this](uint32_t bit, bool on) { m_flags = on ? (m_flags | bit) : (m_flags & ~bit); };
    switch (n->childCode) {
    case STORE_LOGIN_NAME_EDIT: {
        char16_t name[64];
        ReadEdit(id, STORE_LOGIN_NAME_EDIT, name);
        set(STORE_LOGIN_NAME, StoreNewLoginNameOk(name));
        break;
    }
    case STORE_LOGIN_PASSWORD_EDIT:
    case STORE_LOGIN_REPEAT_EDIT: {
        char16_t password[16], repeated[16];
        ReadEdit(id, STORE_LOGIN_PASSWORD_EDIT, password);
        ReadEdit(id, STORE_LOGIN_REPEAT_EDIT, repeated);
        set(STORE_LOGIN_PASSWORD, StoreNewPasswordOk(password, repeated));
        break;
    }
    case STORE_LOGIN_TEXT5:
    case STORE_LOGIN_TEXT6:
        set(STORE_LOGIN_TEXTS, TextLength(id, STORE_LOGIN_TEXT5, 255) >= 3 && TextLength(id, STORE_LOGIN_TEXT6, 31) >= 1);
        break;
    default:
        return;
    }
    Update();
}

float CStoreNewLoginPage::Rows(float width, float height, bool place) {
    const float a = FrameGetFontHeight(m_frameId) * 0.5f;
    RowPlacer r{m_frameId, width, height, a, a, 0};
    r.labelColumn = WidestLabel(m_frameId, {STORE_LOGIN_NAME_EDIT, STORE_LOGIN_PASSWORD_EDIT, STORE_LOGIN_REPEAT_EDIT,
                                            STORE_LOGIN_TEXT5, STORE_LOGIN_TEXT6});
    const float x = 2 * a, w = std::max(0.0f, width - 4 * a);
    auto line = [&](int32_t code, float cx, float cw) {
        const float h = r.Height(FrameGetChild(m_frameId, code), cw);
        if (place)
            r.Put(code, cx, cw, h);
        return h;
    };
    auto edit = [&](int32_t code, float cx, float cw) {
        if (place)
            return r.PutEdit(code, cx, cw);
        return r.Height(FrameGetChild(m_frameId, code), cw);
    };
    r.top += line(STORE_LOGIN_HEADING, x, w) + 2 * a;
    for (int32_t code : {STORE_LOGIN_NAME_EDIT, STORE_LOGIN_PASSWORD_EDIT, STORE_LOGIN_REPEAT_EDIT})
        r.top += edit(code, x, w) + a;
    r.top += a + line(STORE_LOGIN_INTRO, x, w) + a;
    // The notes as wide as the wider of them, at the fields' right ends.
    const float noteW = std::min(w / 3, std::max(FrameGetPreferredSize(FrameGetChild(m_frameId, STORE_LOGIN_TEXT5_NOTE), w, height).w,
                                                 FrameGetPreferredSize(FrameGetChild(m_frameId, STORE_LOGIN_TEXT6_NOTE), w, height).w));
    // The notes take at most a third of the row. With w 368, a of 8 and notes preferring 60 and
    // 80, both get 80, the fields get 280, and the notes start 288 from x.
    for (auto pair : {std::pair{STORE_LOGIN_TEXT5, STORE_LOGIN_TEXT5_NOTE}, std::pair{STORE_LOGIN_TEXT6, STORE_LOGIN_TEXT6_NOTE}}) {
        const int32_t field = pair.first, note = pair.second;
        const float h = std::max(edit(field, x, w - noteW - a), line(note, x + w - noteW, noteW));
        r.top += h + a;
    }
    r.top += a + line(STORE_LOGIN_CHECK, x, w) + 2 * a;
    for (int32_t i = 0; i < 3; ++i)
        r.top += line(STORE_LOGIN_REQ_FIRST + i, x, w) + (i < 2 ? a : 0);
    r.top += a;
    if (place)
        FrameSetRect(FrameGetChild(m_frameId, STORE_LOGIN_PANEL), {0, 0}, {width, height});
    return r.top;
}

void CStoreNewLoginPage::OnLayout(const FrameMsgSize *msg) {
    Rows(msg->width, msg->height, true);
}

void CStoreNewLoginPage::OnMeasure(const FrameMsgMeasure *msg) {
    msg->size[0] = msg->maxWidth;
    msg->size[1] = Rows(msg->maxWidth, msg->maxHeight, false);
}

void CStoreNewLoginPage::Fill(StoreNewAccountRecord *record) const {
    // The repetition is not in the record; the password rule already requires it to be the same.
    // The fields of the other page stay untouched, so one record can be sent through both pages.
    ReadEdit(m_frameId, STORE_LOGIN_NAME_EDIT, record->loginName);
    ReadEdit(m_frameId, STORE_LOGIN_PASSWORD_EDIT, record->password);
    ReadEdit(m_frameId, STORE_LOGIN_TEXT5, record->text5);
    ReadEdit(m_frameId, STORE_LOGIN_TEXT6, record->text6);
    record->checkFlag = IsChecked(FrameGetChild(m_frameId, STORE_LOGIN_CHECK));
}

// Handles the messages the two pages have in common and leaves the rest to the instance procedure.
// hdr->param points to the place that holds the page object; while that is empty there is nothing
// to ask, and the fill and flags messages return 0.
template <class T>
int32_t PageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case STORE_NEW_MSG_FILL:
        if (!hdr->param || !*hdr->param)
            return 0;
        if (auto *record = static_cast<StoreNewAccountRecord *>(out))
            UiCtlInstancePtr<T>(hdr)->Fill(record);
        else
            LogMsgA(LOG_WARNING, "Store: new account page asked to fill no record");
        return 0;
    case STORE_NEW_MSG_GET_FLAGS:
        if (!hdr->param || !*hdr->param || !out)
            return 0;
        *static_cast<uint32_t *>(out) = UiCtlInstancePtr<T>(hdr)->Flags();
        return 1;
    case FRAME_MSG_ENABLE: {
        // The default procedure first, so the page's own state is current.
        const int32_t result = UiCtlInstanceProc<T>(hdr, msg, out);
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<T>(hdr)->OnEnabled(FrameMsgValue(msg) != 0);
        return result;
    }
    default:
        return UiCtlInstanceProc<T>(hdr, msg, out);
    }
}

}  // namespace

// Null and the empty string both pack to 0. A single letter leaves the upper half 0, as its second
// character is the terminator.
uint32_t StoreCountryPack(const char16_t *code) {
    if (!code || !code[0])
        return 0;
    return uint32_t(code[0]) | uint32_t(code[1]) << 16;
}

// The cast to uint8_t keeps a negative char from being sign-extended into the other half, so both
// pack functions give the same number for the same ASCII letters.
uint32_t StoreCountryPackA(const char *code) {
    if (!code || !code[0])
        return 0;
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 16;
}

void StoreCountryUnpack(uint32_t packed, char16_t (&code)[3]) {
    code[0] = char16_t(packed & 0xFFFF);
    code[1] = char16_t(packed >> 16);
    code[2] = 0;
}

int32_t StoreCountryOrder(const char16_t *nameA, uint32_t codeA, const char16_t *nameB, uint32_t codeB) {
    const int32_t rankA = FirstRank(codeA), rankB = FirstRank(codeB);
    // Returns 1 when A belongs after B. FR against US compares ranks 2 and 7 and gives 0, the
    // reverse gives 1; a country without a rank comes after any that has one. Equal codes and
    // pairs without ranks go by name, ignoring case.
    if (codeA != codeB && (rankA >= 0 || rankB >= 0)) {
        if (rankA < 0)
            return 1;
        if (rankB < 0)
            return 0;
        return rankA > rankB ? 1 : 0;
    }
    return StrCmpI(nameA ? nameA : u"", nameB ? nameB : u"") > 0 ? 1 : 0;
}

uint32_t StoreNewAccountAge(uint32_t Y, uint32_t M, uint32_t D, uint32_t y, uint32_t m, uint32_t d) {
    // A birth year of this year or later is caught first, since the unsigned subtraction below
    // would wrap round.
    if (y >= Y)
        return 0;
    // On 15 June 2024, someone born on 15 June 2011 is 13 and someone born a day later is 12. A
    // birthday on 29 February counts from 1 March in years without that day.
    const bool hadBirthday = m < M || (m == M && d <= D);
    return Y - y - 1 + (hadBirthday ? 1 : 0);
}

bool StoreNewFilterPhone(char16_t *text, uint32_t *digits) {
    uint32_t kept = 0, n = 0;
    bool changed = false;
    for (uint32_t i = 0; text[i]; ++i) {
        const char16_t c = text[i];
        const bool digit = c >= u'0' && c <= u'9';
        if (digit || c == u' ' || c == u'(' || c == u')' || c == u'+' || c == u'-' || c == u'/' || c == u'X' ||
            c == u'\\' || c == u'x') {
            // kept never runs ahead of i, so a character is overwritten only after it was read.
            // Signs and spaces stay in the text but do not count: "12-34x" has 4 digits and is
            // unchanged.
            text[kept++] = c;
            n += digit ? 1 : 0;
        } else {
            changed = true;
        }
    }
    text[kept] = 0;
    *digits = n;
    return changed;
}

bool StoreNewLoginNameOk(const char16_t *name) {
    return StrLen(name) >= 5 && IsAsciiLetter(name[0]);
}

bool StoreNewPasswordOk(const char16_t *password, const char16_t *repeated) {
    // The repetition must be the same text: a password differing in case
    // is a different password.
    if (StrCmp(password, repeated) != 0)
        return false;
    const uint32_t n = StrLen(password);
    if (n < 8 || !IsAsciiLetter(password[0]))
        return false;
    // The first character is known to be a letter, so the search for a non-letter starts at the
    // second: "abcdefg1" passes, "abcdefgh" does not. An accented letter counts as a non-letter
    // here. The bound of 16 equals the size of the page's buffers.
    for (uint32_t i = 1; i < n && i < 16; ++i)
        if (!IsAsciiLetter(password[i]))
            return true;
    return false;
}

int32_t StoreNewAccountPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return PageProc<CStoreNewAccountPage>(hdr, msg, out);
}

int32_t StoreNewLoginPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return PageProc<CStoreNewLoginPage>(hdr, msg, out);
}
