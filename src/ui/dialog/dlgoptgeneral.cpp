/*
 * Runs one page of options as a frame procedure: it creates the controls from the tables below,
 * shows their stored preferences and writes changes back as notifications arrive. On creation
 * DlgOptGeneralProc makes the page object, builds its children and only then lays them out, since
 * the layout measures labels that must exist by then. The languages' own names arrive later as
 * text messages, and both language lists stay disabled until all eleven are held. Notifications
 * are sorted by child code in DlgOptGeneralOnNotify; a size report there only starts a timer,
 * whose message rebuilds the layout.
 */
#include "ui/dialog/dlgoptgeneral.h"

#include <algorithm>
#include <iterator>

#include "base/rtl/rtlarray.h"
#include "chat/ctapi.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"
#include "engine/text/textapi.h"
#include "lang/langapi.h"
#include "net/cli/gcapi.h"
#include "pref/prapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/game/gmapi.h"
#include "ui/uidefs.h"
#include "ui/uilanguage.h"

namespace {

using Ui::CLayout;

constexpr uint32_t TEXT_HEADER = 38702;
constexpr uint32_t TEXT_AUDIO_MATCH = 56291;
constexpr uint32_t TEXT_SEVEN = 2573;
constexpr uint32_t TEXT_NATIVE = 71289;
constexpr uint32_t TEXT_REFUSED_SEVEN = 1382;
constexpr uint32_t TEXT_REFUSED_STORE = 40930;
constexpr uint32_t HEADER_TEXT_STYLE = 8;
constexpr uint32_t TERRITORY_KOREA = 1;
constexpr uint32_t NAME_GROWTH = 128;
constexpr int32_t NOTIFY_SIZE_CHANGED = 4;
constexpr int32_t TIMER_RELAYOUT = 0;
constexpr float LABEL_PAD = 10;
constexpr float CHECK_GAP = 3;

// Entry 0 has to stay the rating box: DlgOptGeneralBuild creates it apart, under a territory test,
// and starts its loop over the others at entry 1. A box added here also needs its code in
// CHECK_ORDER, or the layout leaves it out.
constexpr DlgOptGeneralCheck CHECKS[] = {
    {9, u"CheckShowKoreanRatings", 73953, 18, false},
    {7, u"CheckMouseDisableWalk", 1393, 23, true},
    {8, u"CheckMouseInvertVertical", 1394, 22, false},
    {23, u"CheckWalkDoubleTap", 1415, 66, false},
    {5, u"CheckCompassLock", 78871, 92, false},
    {6, u"CheckMouseDisableAction", 1392, 21, true},
    {19, u"CheckTargetEnableAutoForCombat", 73529, 57, false},
    {20, u"CheckTargetEnableAutoForNonCombat", 73530, 58, false},
    {21, u"CheckTargetHighlight", 1405, 59, false},
    {24, u"CheckWindowDisableClose", 55111, 69, false},
    {14, u"CheckSkillHotkeyDisableTip", 55110, 52, false},
    {10, u"CheckSkillDescriptionUseConciseText", 76863, 50, false},
    {11, u"CheckIgnoreNonFriendWhispers", 100269, 85, false},
    {12, u"CheckChatTimestamps", 100271, 86, false},
    {15, u"CheckInventoryCollapseBags", 100286, 87, false},
    {16, u"CheckInventoryShowRarity", 100287, 88, false},
    {17, u"CheckNameplatesShowOther", 1476, 89, false},
    {18, u"CheckNameplatesShowTargets", 1478, 90, false},
    {22, u"CheckTargetTagDistanceFadeEnable", 78225, 60, true},
    {13, u"CheckSkillEffectDisableTip", 55297, 51, false},
    {25, u"CheckFloaterSkillShowText", 56289, 17, false},
};

// Order of the boxes on the page.
constexpr int32_t CHECK_ORDER[] = {5, 7, 8, 23, 6, 21, 24, 14, 13, 25, 19, 20, 22, 10, 11, 12, 15, 16, 17, 18, 9};

// A slider, its label and its preference. min and max limit the value both when it is read and
// when it is written, and must not be negative, because the clamps cast them to unsigned.
struct Slider {
    int32_t code;
    const char16_t *name;
    int32_t labelCode;
    const char16_t *labelName;
    uint32_t labelText;
    int32_t min, max;
    uint32_t pref;
};

constexpr Slider SLIDERS[] = {
    {33, u"FloaterScaleSlider", 26, u"FloaterScaleLabel", 31686, 0, 100, DLG_OPT_GENERAL_VALUE_FLOATER_SCALE},
    {34, u"CameraFovSlider", 27, u"CameraFovLabel", 100272, 50, 100, DLG_OPT_GENERAL_VALUE_CAMERA_FOV},
    {35, u"CameraRotateSlider", 28, u"CameraRotateLabel", 100273, 25, 175, DLG_OPT_GENERAL_VALUE_CAMERA_ROTATE},
};

struct List {
    int32_t code;
    const char16_t *name;
    int32_t labelCode;
    const char16_t *labelName;
    uint32_t labelText;
};

constexpr List LISTS[] = {
    {30, u"LanguagesDropList", 0, u"LanguagesText", 1377},
    {31, u"LanguagesAudioDropList", 1, u"LanguagesAudioText", 56290},
    {32, u"FilterDropList", 2, u"FilterText", 1378},
    {4, u"ClockDropList", 3, u"ClockText", 78873},
};

// The index is both the item data and the level that gets stored, so reordering these entries
// changes what a row means.
constexpr uint32_t FILTER_TEXTS[] = {1379, 1380, 1381};
constexpr uint32_t CLOCK_TEXTS[] = {78874, 78875, 78876};

// Labelled rows, top to bottom: {label, control}.
constexpr int32_t ROWS[][2] = {{0, 30}, {1, 31}, {2, 32}, {3, 4}, {26, 33}, {27, 34}, {28, 35}};

class DlgOptGeneral : public CUiEngineCtl {
public:
    explicit DlgOptGeneral(FrameId frameId) : CUiEngineCtl(frameId) {
        for (uint32_t n = 0; n < DLG_OPT_GENERAL_NATIVE_NAMES; ++n)
            m_names[n].SetChunk(NAME_GROWTH);
    }
    // Each name is kept with its terminating zero: a count of 0 means not decoded yet, 1 an empty
    // name, 2 or more a usable one.
    TArray<char16_t> m_names[DLG_OPT_GENERAL_NATIVE_NAMES];
    bool m_relayoutPending = false;
};

FrameId Child(FrameId page, int32_t code) {
    return FrameGetChild(page, code);
}

// For the inverted CheckMouseDisableWalk, flag 23 at 0 gives false != true, so the box is checked.
bool IsChecked(const DlgOptGeneralCheck &c) {
    return (PrefGetFlag(c.flag) != 0) != c.inverted;
}

// Builds the text in layers of coded text, each wrap taking the previous result as its parameter:
// the translated name, then TEXT_SEVEN where it applies, then the language's own name.
const char16_t *DlgOptGeneralLanguageText(const DlgOptGeneral *page, uint32_t language) {
    const char16_t *text = TextEncodeId(LangGetNameTextId(language));
    if (UiLanguageIsSeven(language))
        text = TextEncode(TEXT_SEVEN, TEXT_PARAM_CODED1, text, TEXT_PARAM_NONE);
    // The language in use gets no second name. The range test has to come before the index, since
    // ids above 10 have no entry in m_names.
    if (language != UiLanguageGet(LANGUAGE_USE_TEXT) && language < DLG_OPT_GENERAL_NATIVE_NAMES &&
        page->m_names[language].Count() > 1)
        text = TextEncode(TEXT_NATIVE, TEXT_PARAM_CODED1, text, TEXT_PARAM_STR1 + 1, page->m_names[language].Ptr(),
                          TEXT_PARAM_NONE);
    return text;
}

// The row whose item data is the value; -1 when none.
int32_t FindRow(FrameId list, uint32_t data) {
    const uint32_t count = CtlDropListGetCount(list);
    for (uint32_t i = 0; i < count; ++i)
        if (CtlDropListGetItemData(list, i) == data)
            return int32_t(i);
    return -1;
}

// A row of -1 from FindRow leaves the selection alone, so callers can pass its result straight in.
void Select(FrameId list, int32_t row) {
    if (row >= 0)
        CtlSendMsg81Arg(list, uintptr_t(row));
}

// Rebuilds both lists from nothing, so it can run again after each name or language change. Rows
// are found by item data, because the filtering makes row numbers differ from language ids.
void DlgOptGeneralFillLanguages(const DlgOptGeneral *page) {
    const FrameId text = Child(page->m_frameId, DLG_OPT_GENERAL_LANGUAGES);
    const FrameId audio = Child(page->m_frameId, DLG_OPT_GENERAL_LANGUAGES_AUDIO);
    FrameSendMsg(text, CTL_DROPLIST_MSG_REMOVE_ALL, nullptr, nullptr);
    FrameSendMsg(audio, CTL_DROPLIST_MSG_REMOVE_ALL, nullptr, nullptr);
    // Has to be added first: the match case below and OnAudioLanguage select it as row 0.
    CtlDropListAddItem(audio, TextEncodeId(TEXT_AUDIO_MATCH), DLG_OPT_GENERAL_AUDIO_MATCH);
    for (uint32_t i = 0; i < LANG_COUNT; ++i) {
        const uint32_t id = LangFromEnum(i);
        if (!LangIsTextLanguageValid(id))
            continue;
        if (UiLanguageIsAllowed(id, LANGUAGE_USE_TEXT, nullptr))
            CtlDropListAddItem(text, DlgOptGeneralLanguageText(page, id), id);
        if (LangIsAudioLanguage(id) && UiLanguageIsAllowed(id, LANGUAGE_USE_AUDIO, nullptr))
            CtlDropListAddItem(audio, DlgOptGeneralLanguageText(page, id), id);
    }
    Select(text, FindRow(text, UiLanguageGet(LANGUAGE_USE_TEXT)));
    // While the flag is set the match row is shown, even if the speech language also has a row of
    // its own.
    if (PrefGetFlag(DLG_OPT_GENERAL_FLAG_AUDIO_MATCH_TEXT))
        Select(audio, 0);
    else
        Select(audio, FindRow(audio, UiLanguageGet(LANGUAGE_USE_AUDIO)));
}

// The first pass finds the widest label, so that all controls start at the same x: a widest label
// of 120 gives a label column of 130. m_layout outlives the call, so it is cleared before the rows
// are described again.
void DlgOptGeneralLayout(DlgOptGeneral *page) {
    const FrameId id = page->m_frameId;
    CLayout &layout = page->m_layout;
    layout.Clear();
    float labelWidth = 0;
    for (const auto &row : ROWS)
        if (const FrameId label = Child(id, row[0]))
            labelWidth = std::max(labelWidth, FrameGetPreferredSize(label, 0, 0).w);
    labelWidth += LABEL_PAD;
    layout.BeginColumn(3, 0, false);
    layout.AddFrame(DLG_OPT_GENERAL_HEADER, 3, 0, true);
    for (const auto &row : ROWS) {
        layout.BeginRow(3, 0, true);
        layout.AddFrame(uint32_t(row[0]), 0, 1, true)->SetDims({labelWidth, 0}, CLayout::DIMS_EXACT);
        layout.AddFrame(uint32_t(row[1]), 3, 1, true);
        layout.End();
    }
    layout.AddSpace(CHECK_GAP, 0, 0);
    for (int32_t code : CHECK_ORDER)
        layout.AddFrame(uint32_t(code), 0, 0, true);
    layout.End();
}

FrameId AddLabel(FrameId page, int32_t code, const char16_t *name, uint32_t text) {
    return FrameCreate(page, 0, code, CtlTextProc, reinterpret_cast<uintptr_t>(TextEncodeId(text)), name);
}

void DlgOptGeneralBuild(DlgOptGeneral *page, uintptr_t param) {
    const FrameId id = page->m_frameId;
    AddLabel(id, DLG_OPT_GENERAL_HEADER, u"HeaderText", TEXT_HEADER);
    FrameSetTextStyle(Child(id, DLG_OPT_GENERAL_HEADER), HEADER_TEXT_STYLE);
    const uint32_t territory = GcApiGetAccountTerritory();
    auto makeCheck = [id](const DlgOptGeneralCheck &c) {
        const FrameId box = FrameCreate(id, CTLBTN_STYLE_CHECKBOX, c.code, UiCtlBtnProc, 0, c.name);
        CtlBtnSetCodedText(box, TextEncodeId(c.text));
        CtlSendMsg71Arg(box, IsChecked(c) ? 1 : 0);
    };
    if (territory == TERRITORY_KOREA)
        makeCheck(CHECKS[0]);
    for (const List &l : LISTS) {
        AddLabel(id, l.labelCode, l.labelName, l.labelText);
        const FrameId list = FrameCreate(id, 0, l.code, UiCtlDropListProc, 0, l.name);
        // DlgOptGeneralOnNativeName enables the language lists later; nothing in this page enables
        // a fixed filter again.
        const bool waitsForNames = l.code == DLG_OPT_GENERAL_LANGUAGES || l.code == DLG_OPT_GENERAL_LANGUAGES_AUDIO;
        // Territories 5 and 6 force a filter level beyond the list's.
        const bool filterFixed = l.code == DLG_OPT_GENERAL_FILTER && (param || territory == 5 || territory == 6);
        if (waitsForNames || filterFixed)
            FrameEnable(list, 0);
    }
    for (size_t i = 1; i < std::size(CHECKS); ++i)
        makeCheck(CHECKS[i]);
    for (const Slider &s : SLIDERS) {
        AddLabel(id, s.labelCode, s.labelName, s.labelText);
        const FrameId slider = FrameCreate(id, 0, s.code, UiCtlSliderProc, 0, s.name);
        const CtlSliderRange range{s.min, s.max};
        FrameSendMsg(slider, CTL_SLIDER_MSG_SET_RANGE, &range, nullptr);
        // A stored value outside the range shows at the nearest end: a field of view of 30 shows
        // as 50. The preference is not rewritten here.
        const auto value = int32_t(std::clamp<uint32_t>(PrefGetValue(s.pref), uint32_t(s.min), uint32_t(s.max)));
        FrameSendMsg(slider, CTL_SLIDER_MSG_SET_VALUE, FrameMsgFromValue(value), nullptr);
    }

    // Each language's own name, decoded in that language.
    const uint32_t previous = TextGetLanguage();
    // n is handed to FrameDecodeText and comes back as the param of the FRAME_MSG_TEXT with the
    // name, where it indexes m_names. The counter is signed so that n >= 0 can end the loop.
    for (int32_t n = int32_t(DLG_OPT_GENERAL_NATIVE_NAMES) - 1; n >= 0; --n) {
        TextSetLanguage(uint32_t(n));
        FrameDecodeText(id, TextEncodeId(LangGetNameTextId(uint32_t(n))), n);
    }
    // TextSetLanguage changes state outside this page, so the earlier language must be put back
    // once the names are requested.
    TextSetLanguage(previous);

    const FrameId clock = Child(id, DLG_OPT_GENERAL_CLOCK);
    for (uint32_t i = 0; i < std::size(CLOCK_TEXTS); ++i)
        CtlDropListAddItem(clock, TextEncodeId(CLOCK_TEXTS[i]), i);
    Select(clock, int32_t(std::min<uint32_t>(PrefGetValue(DLG_OPT_GENERAL_VALUE_CLOCK_MODE), 2)));
    const FrameId filter = Child(id, DLG_OPT_GENERAL_FILTER);
    for (uint32_t i = 0; i < std::size(FILTER_TEXTS); ++i)
        CtlDropListAddItem(filter, TextEncodeId(FILTER_TEXTS[i]), i);
    // A forced level beyond the list shows as the last row, 2.
    Select(filter, int32_t(std::min<uint32_t>(PrefGetChatFilterLevel(), 2)));

    DlgOptGeneralFillLanguages(page);
    FrameRegisterMsg(id, FRAME_MSG_LANGUAGE);
}

// Stores one name, replacing an earlier one for the same language. When all names are usable it
// enables both lists and refills them, which adds the names to the rows.
void DlgOptGeneralOnNativeName(DlgOptGeneral *page, const FrameMsgText *t) {
    ASSERTMSG(uint32_t(t->param) < DLG_OPT_GENERAL_NATIVE_NAMES, "language < arrsize(m_decodedNativeLanguageNames)");
    TArray<char16_t> &name = page->m_names[t->param];
    name.Clear();
    const char16_t *text = t->text ? t->text : u"";
    // The extra character is the terminator, which lets TextEncode take the pointer as a plain
    // string. An empty name therefore has a count of 1 and keeps the lists waiting below.
    name.AddRange(text, uint32_t(std::char_traits<char16_t>::length(text)) + 1);
    for (uint32_t n = 0; n < DLG_OPT_GENERAL_NATIVE_NAMES; ++n)
        if (page->m_names[n].Count() < 2)
            return;
    FrameEnable(Child(page->m_frameId, DLG_OPT_GENERAL_LANGUAGES), 1);
    FrameEnable(Child(page->m_frameId, DLG_OPT_GENERAL_LANGUAGES_AUDIO), 1);
    DlgOptGeneralFillLanguages(page);
}

// Reasons other than the two below, including the 0 that callers start with, show no box.
void DlgOptGeneralShowRefusal(uint32_t reason, uint32_t language) {
    uint32_t text = 0;
    if (reason == UI_LANGUAGE_REFUSED_SEVEN_OUTSIDE)
        text = TEXT_REFUSED_SEVEN;
    else if (reason == UI_LANGUAGE_REFUSED_STORE)
        text = TEXT_REFUSED_STORE;
    if (!text)
        return;
    const char16_t *name = TextEncodeId(LangGetNameTextId(language));
    UiMsgBoxCreate(0, 0, TextEncode(text, TEXT_PARAM_CODED1, name, TEXT_PARAM_NONE), 0, 0);
}

// The list already shows the picked row when this runs, so a refusal has to move the selection
// back to the language still in use.
void OnTextLanguage(FrameId list, int32_t row) {
    const uint32_t language = CtlDropListGetItemData(list, uint32_t(row));
    if (language == UiLanguageGet(LANGUAGE_USE_TEXT))
        return;
    uint32_t reason = 0;
    if (UiLanguageSet(language, LANGUAGE_USE_TEXT, &reason)) {
        if (PrefGetFlag(DLG_OPT_GENERAL_FLAG_AUDIO_MATCH_TEXT))
            UiLanguageSet(language, LANGUAGE_USE_AUDIO, nullptr);
        return;
    }
    Select(list, FindRow(list, UiLanguageGet(LANGUAGE_USE_TEXT)));
    DlgOptGeneralShowRefusal(reason, language);
}

// The match row sets the flag and asks for the text language; any other row clears it and asks for
// its own. With text and speech both 3 and the flag set, picking language 3 only clears the flag,
// as speech needs no change.
void OnAudioLanguage(FrameId list, int32_t row) {
    const uint32_t data = CtlDropListGetItemData(list, uint32_t(row));
    const bool match = data == DLG_OPT_GENERAL_AUDIO_MATCH;
    const bool wasMatch = PrefGetFlag(DLG_OPT_GENERAL_FLAG_AUDIO_MATCH_TEXT) != 0;
    if (wasMatch && match)
        return;
    PrefSetFlag(DLG_OPT_GENERAL_FLAG_AUDIO_MATCH_TEXT, match);
    const uint32_t wanted = match ? UiLanguageGet(LANGUAGE_USE_TEXT) : data;
    if (wanted == UiLanguageGet(LANGUAGE_USE_AUDIO))
        return;
    uint32_t reason = 0;
    if (UiLanguageSet(wanted, LANGUAGE_USE_AUDIO, &reason))
        return;
    // Refused: the flag goes back to what it was, so that it never claims a
    // speech language the player does not hear.
    PrefSetFlag(DLG_OPT_GENERAL_FLAG_AUDIO_MATCH_TEXT, wasMatch);
    // The speech language did not change, so the restored flag alone decides which row to show.
    Select(list, wasMatch ? 0 : FindRow(list, UiLanguageGet(LANGUAGE_USE_AUDIO)));
    DlgOptGeneralShowRefusal(reason, wanted);
}

// Stores the released value and passes the two camera settings on at once; the floater scale is
// only stored. The rotate value is a percentage, so 150 becomes a speed of 1.5.
void OnSlider(int32_t code, uint32_t value) {
    for (const Slider &s : SLIDERS) {
        if (s.code != code)
            continue;
        value = std::clamp<uint32_t>(value, uint32_t(s.min), uint32_t(s.max));
        PrefSetValue(s.pref, value);
        if (code == DLG_OPT_GENERAL_CAMERA_FOV)
            GmSetCameraFov(float(value));
        else if (code == DLG_OPT_GENERAL_CAMERA_ROTATE)
            GmSetCameraRotateSpeed(float(value) / 100.0f);
    }
}

// The order of the tests matters. Codes up to 28 cover labels, the clock list and the check boxes,
// so only their size reports end in the first branch; their other notifications fall through to
// the tests below.
void DlgOptGeneralOnNotify(DlgOptGeneral *page, const FrameMsgNotify *n) {
    const FrameId id = page->m_frameId;
    if (n->childCode <= DLG_OPT_GENERAL_LAST_SIZED && n->notifyCode == NOTIFY_SIZE_CHANGED) {
        if (!page->m_relayoutPending) {
            page->m_relayoutPending = true;
            FrameSetTimer(id, TIMER_RELAYOUT, 0);
        }
        return;
    }
    if (n->childCode >= DLG_OPT_GENERAL_FLOATER_SCALE && n->childCode <= DLG_OPT_GENERAL_CAMERA_ROTATE) {
        if (n->notifyCode == CTL_SLIDER_NOTIFY_RELEASE)
            OnSlider(n->childCode, uint32_t(n->param1));
        return;
    }
    if (n->notifyCode == CTLBTN_NOTIFY_CHECKED || n->notifyCode == CTLBTN_NOTIFY_UNCHECKED) {
        // Applies the same sense as IsChecked in reverse: ticking CheckMouseDisableWalk gives true
        // != true, so flag 23 becomes 0.
        for (const DlgOptGeneralCheck &c : CHECKS)
            if (c.code == n->childCode)
                PrefSetFlag(c.flag, (n->notifyCode == CTLBTN_NOTIFY_CHECKED) != c.inverted);
        return;
    }
    const auto row = int32_t(n->param1);
    if (n->notifyCode == CTL_DROPLIST_NOTIFY_SELECTED && row >= 0) {
        switch (n->childCode) {
        case DLG_OPT_GENERAL_LANGUAGES:
            OnTextLanguage(n->childId, row);
            break;
        case DLG_OPT_GENERAL_LANGUAGES_AUDIO:
            OnAudioLanguage(n->childId, row);
            break;
        case DLG_OPT_GENERAL_FILTER:
            PrefSetChatFilterLevel(uint32_t(row));
            // Sends the address of a local, so receivers have to read the level during the
            // broadcast.
            FrameBroadcastMsg(UI_MSG_CHAT_FILTER, &row, nullptr);
            break;
        case DLG_OPT_GENERAL_CLOCK:
            PrefSetValue(DLG_OPT_GENERAL_VALUE_CLOCK_MODE, std::min<uint32_t>(uint32_t(row), 2));
            break;
        default:
            break;
        }
    }
}

// The pending flag is cleared last: a size report that arrives while this runs still finds it set
// and starts no further timer.
void Relayout(DlgOptGeneral *page) {
    DlgOptGeneralLayout(page);
    FrameInvalidateLayout(page->m_frameId);
    FrameInvalidateSize(page->m_frameId);
    page->m_relayoutPending = false;
}

}  // namespace

// count must not be null. The table is static, so the caller frees nothing, and its length
// includes the rating box even where the page did not create it.
const DlgOptGeneralCheck *DlgOptGeneralGetChecks(uint32_t *count) {
    *count = uint32_t(std::size(CHECKS));
    return CHECKS;
}

int32_t DlgOptGeneralProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        DlgOptGeneral *page = UiCtlInstanceCreate<DlgOptGeneral>(hdr);
        DlgOptGeneralBuild(page, *static_cast<const uintptr_t *>(msg));
        DlgOptGeneralLayout(page);
        UiCtlInstanceCreated(page);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        return UiCtlInstanceDestroy<DlgOptGeneral>(hdr, msg, out);
    case FRAME_MSG_CHILD_NOTIFY:
        DlgOptGeneralOnNotify(Ptr<DlgOptGeneral>(hdr), static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case FRAME_MSG_TEXT:
        DlgOptGeneralOnNativeName(Ptr<DlgOptGeneral>(hdr), static_cast<const FrameMsgText *>(msg));
        return 0;
    case FRAME_MSG_TIMER:
        if (static_cast<const FrameMsgTimer *>(msg)->code == TIMER_RELAYOUT) {
            Relayout(Ptr<DlgOptGeneral>(hdr));
            return 0;
        }
        break;
    case FRAME_MSG_LANGUAGE:
        DlgOptGeneralFillLanguages(Ptr<DlgOptGeneral>(hdr));
        // Labels can change width with the language, so the label column is measured again.
        Relayout(Ptr<DlgOptGeneral>(hdr));
        return 0;
    default:
        break;
    }
    return UiCtlInstanceDefProc(hdr, msg, out);
}
