/*
 * Runs a drop list for picking a district (mission, territory, language and instance) and a popup
 * dialog that picks one through separate region, language and instance lists. UiCtlDistrictProc
 * drives a Picker, whose current district is set by message and whose shown district is the choice
 * on display; a choice passes through Choose, then where needed the dialog or a confirmation, and
 * ends as a travel broadcast or a notice to the parent. Both frames read population through
 * s_counts: opening a list without fresh counts requests them, and the list is filled and reopened
 * when UI_MSG_DISTRICT_COUNTS arrives.
 */
#include "ui/controls/uictldistrict.h"

#include <algorithm>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "const/constmission.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldroplist.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "lang/langapi.h"
#include "mission/cli/mscliapi.h"
#include "net/cli/gcapi.h"
#include "net/gamelib/gmrules.h"
#include "pref/prapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"
#include "ui/uicontext.h"
#include "ui/uidefs.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t TEXT_ENTRY = 68159;         // {district name, instance part}
constexpr uint32_t TEXT_DISTRICT_NAME = 68160; // {region name, language name}
constexpr uint32_t TEXT_NO_INSTANCE = 68155;
constexpr uint32_t TEXT_INSTANCE = 68157;      // {instance}
constexpr uint32_t TEXT_INTERNATIONAL = 68164;
constexpr uint32_t TEXT_CHOOSE = 68165;
constexpr uint32_t TEXT_CONFIRM = 1144;
constexpr uint32_t TEXT_CONFIRM_YES = 25;
constexpr uint32_t TEXT_CONFIRM_NO = 26;
constexpr uint32_t TEXT_OK = 35;
constexpr uint32_t TEXT_TRAVEL = 687;
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t TEXT_ONLY_LANGUAGE = 3;

// Counts status: 0 none, 1 fresh, 2 stale; only fresh counts are listed.
constexpr uint32_t STATUS_FRESH = 1;

constexpr uint32_t MISSION_TYPE_INTERNATIONAL = 19;
// Numeric preferences of the home district.
constexpr uint32_t PREF_VALUE_HOME_LANGUAGE = 5;
constexpr uint32_t PREF_VALUE_HOME_TERRITORY = 6;
// Highest home preferences accepted; a stored value above either limit makes AddOtherRegions fall
// back to the account's territory.
constexpr uint32_t HOME_TERRITORY_LAST = 6;
constexpr uint32_t HOME_LANGUAGE_LAST = 10;

// Wait types are bit numbers for Picker::waitFlags, not masks: WAIT_DIALOG (2) sets the value 4.
// WAIT_TYPES is the bound that SetWait checks.
constexpr uint32_t WAIT_COUNTS = 0;
constexpr uint32_t WAIT_TRAVEL = 1;
constexpr uint32_t WAIT_DIALOG = 2;
constexpr uint32_t WAIT_CONFIRM = 3;
constexpr uint32_t WAIT_TYPES = 4;

constexpr uint32_t STYLE_DIALOG = 0x10;
constexpr uint32_t STYLE_DIALOG_TRAVEL = 0x1010;
constexpr uint32_t STYLE_CONFIRM = 0x254000;
constexpr uint32_t STYLE_OK = 0x24300;
constexpr uint32_t STYLE_CANCEL = 0x22300;
constexpr uint32_t STYLE_LIST = 0x300;
constexpr float INSTANCE_LIST_MAX_HEIGHT = 150;

// Indexed by territory. Territories 1, 3 and 4 share region 3, so going back from region to
// territory needs the language as well; TerritoryOf does that and must be kept in step with this
// table.
constexpr uint32_t REGION_OF_TERRITORY[UI_CTL_DISTRICT_TERRITORIES] = {0, 3, 4, 3, 3, 2, 1};
constexpr uint32_t REGION_INTERNATIONAL = 5;
constexpr uint32_t REGION_NAMES[DISTRICT_REGIONS] = {68161, 68162, 68162, 68162, 68163, 68164};
// Order of the rows in the dialog's region list. The row data is the region number, so reordering
// here does not change what a selection means.
constexpr uint32_t REGION_ORDER[DISTRICT_REGIONS] = {0, 4, 3, 1, 2, 5};
// Fixed district language by territory; NONE: the district's own.
constexpr uint32_t OWN = UI_CTL_DISTRICT_LANGUAGES;
// OWN is one past the last valid language, so it cannot be mistaken for a real one. The entries 6
// for territory 3 and 8 for territory 4 are the same numbers TerritoryOf tests to tell the
// territories of region 3 apart.
constexpr uint32_t FIXED_LANGUAGE[UI_CTL_DISTRICT_TERRITORIES] = {OWN, 1, OWN, 6, 8, 7, 7};
// International lies outside the 0 to UI_CTL_DISTRICT_TERRITORIES - 1 range, so a plain counting
// loop would miss it; it is listed here explicitly.
constexpr uint32_t TERRITORY_ORDER[] = {0, 2, 1, 4, 3, 6, 5, UI_CTL_DISTRICT_INTERNATIONAL};

// This wrapper and the two after it give the district count calls the signatures that the
// UiCtlDistrictCounts table holds.
uint32_t ShellGetStatus(uint32_t mission, uint32_t territory) {
    return DistrictCountsGetStatus(mission, territory);
}
uint32_t ShellGetCount(uint32_t mission, uint32_t territory, uint32_t language) {
    return DistrictCountsGetCount(mission, territory, language);
}
void ShellRequest(uint32_t mission, uint32_t territory) {
    DistrictCountsRequest(mission, territory);
}
constexpr UiCtlDistrictCounts SHELL_COUNTS{ShellGetStatus, ShellGetCount, ShellRequest};
// Not null at any time: UiCtlDistrictSetCounts puts SHELL_COUNTS back when given null, which is
// why callers use the pointer without testing it.
const UiCtlDistrictCounts *s_counts = &SHELL_COUNTS;

// ------------------------------------------------------------ districts

bool IsTerritory(uint32_t territory) {
    return territory < UI_CTL_DISTRICT_TERRITORIES || territory == UI_CTL_DISTRICT_INTERNATIONAL;
}

// An unknown territory yields DISTRICT_REGIONS, one past the last region, which matches no row and
// must not be used to index REGION_NAMES.
uint32_t RegionOf(uint32_t territory) {
    if (territory == UI_CTL_DISTRICT_INTERNATIONAL)
        return REGION_INTERNATIONAL;
    return territory < UI_CTL_DISTRICT_TERRITORIES ? REGION_OF_TERRITORY[territory] : DISTRICT_REGIONS;
}

// Replaces the language where the territory dictates it: territory 3 with language 2 gives 6,
// while territory 0 with language 2 keeps 2. International and unknown territories keep the
// language passed in.
uint32_t FixedLanguage(uint32_t territory, uint32_t language) {
    if (territory < UI_CTL_DISTRICT_TERRITORIES && FIXED_LANGUAGE[territory] != OWN)
        return FIXED_LANGUAGE[territory];
    return language;
}

// Availability is judged from the account's territory, not from the one currently played in.
bool Usable(uint32_t territory) {
    return GmRegionIsAvailable(GcApiGetAccountTerritory(), int(int32_t(territory)));
}

const uint32_t *LanguagesOf(uint32_t territory, uint32_t *count) {
    return GmRegionLanguages(int(int32_t(territory)), count);
}

uint32_t DistrictLanguage(uint32_t territory, uint32_t language) {
    return GmRegionLanguage(int(int32_t(territory)), language);
}

bool SameDistrict(const District &a, const District &b) {
    return a.mission == b.mission && a.territory == b.territory && a.language == b.language &&
           a.instance == b.instance;
}

// How many numbered districts to offer: the population count when counts
// are known, at least 1, and never more than the item data can hold.
uint32_t InstanceCount(uint32_t mission, uint32_t territory, uint32_t language) {
    // A status of 0 means there are no counts, so just one numbered district is offered. Stale
    // counts are still used here; freshness matters only when a list is opened. The language is
    // checked because it may still be the LANGUAGES sentinel.
    if (mission >= UI_CTL_DISTRICT_MISSIONS || !s_counts->getStatus(mission, territory) ||
        language >= DISTRICT_LANGUAGES)
        return 1;
    const uint32_t count = s_counts->getCount(mission, territory, language);
    // A count of 0 becomes 1, so there is a numbered row even for an empty language. The upper
    // bound keeps the number within the bits UiCtlDistrictItemData leaves for it.
    return std::clamp(count, 1u, UI_CTL_DISTRICT_INSTANCE_MAX);
}

// A district chosen with no population in its language goes to any
// district of that language.
District TravelTarget(District d) {
    // The status test comes first because a count of 0 says nothing when no counts are known; the
    // chosen number is then kept. With counts known, instance 4 becomes 0 if the language has a
    // count of 0, but stays 4 if the count is 2.
    if (d.mission < UI_CTL_DISTRICT_MISSIONS && d.language < DISTRICT_LANGUAGES &&
        s_counts->getStatus(d.mission, d.territory) && !s_counts->getCount(d.mission, d.territory, d.language))
        d.instance = 0;
    return d;
}

// Districts arrive from the server: one the list cannot show is refused.
bool DistrictIsValid(const District &d) {
    // The first failed check decides the logged reason. The NONE test precedes the range test so
    // that a missing instance is reported as such and not as a number that is too large.
    const char *fault = nullptr;
    if (d.mission >= UI_CTL_DISTRICT_MISSIONS)
        fault = "MISSIONS != district.mission";
    else if (!IsTerritory(d.territory))
        fault = "TERRITORIES != district.territory";
    else if (d.language >= UI_CTL_DISTRICT_LANGUAGES)
        fault = "LANGUAGES != district.language";
    else if (d.instance == UI_CTL_DISTRICT_INSTANCE_NONE)
        fault = "(unsigned)-1 != district.instance";
    else if (d.instance > UI_CTL_DISTRICT_INSTANCE_MAX)
        fault = "instance <= 4095";
    if (fault)
        LogMsgA(2, "District picker: district {%u, %d, %u, %u} refused (%s)", d.mission, int32_t(d.territory),
                d.language, d.instance, fault);
    return !fault;
}

// The territory must be a known one, because its region indexes REGION_NAMES unchecked.
// International gets a name without a language; elsewhere a fixed language wins over the one
// passed in, so the label agrees with the dialog's language list.
const char16_t *DistrictName(uint32_t territory, uint32_t language) {
    const uint32_t region = RegionOf(territory);
    if (region == REGION_INTERNATIONAL)
        return TextEncodeId(TEXT_INTERNATIONAL);
    return TextEncode(TEXT_DISTRICT_NAME, TEXT_PARAM_CODED1, TextEncodeId(REGION_NAMES[region]),
                      TEXT_PARAM_CODED1 + 1, TextEncodeId(LangGetNameTextId(FixedLanguage(territory, language))),
                      TEXT_PARAM_NONE);
}

// Instance 0 stands for no particular district and gets its own text rather than a number.
const char16_t *InstanceText(uint32_t instance) {
    return instance ? TextEncode(TEXT_INSTANCE, TEXT_PARAM_NUM1, instance, TEXT_PARAM_NONE)
                    : TextEncodeId(TEXT_NO_INSTANCE);
}

const char16_t *EntryText(uint32_t territory, uint32_t language, uint32_t instance) {
    return TextEncode(TEXT_ENTRY, TEXT_PARAM_CODED1, DistrictName(territory, language), TEXT_PARAM_CODED1 + 1,
                      InstanceText(instance), TEXT_PARAM_NONE);
}

// The unpacked form of a picker row's data, as written by UiCtlDistrictItemData.
struct Item {
    uint32_t territory, language, kind, instance;
};

// Territory and language are sign-extended from their bytes, so a negative value stored as a
// 32-bit number survives the packing: byte 0xFE comes back as 0xFFFFFFFE. Without this,
// comparisons with a negative constant would fail. Kind and instance are unsigned and are just
// masked.
Item DecodeItem(uint32_t data) {
    return {uint32_t(int32_t(int8_t(data >> 24))), uint32_t(int32_t(int8_t(data >> 16))), (data >> 12) & 0xF,
            data & UI_CTL_DISTRICT_INSTANCE_MAX};
}

// Scans from the top, so with duplicate data the first row wins. Returns -1 when no row matches.
int32_t FindItem(FrameId list, uint32_t data) {
    const uint32_t count = CtlDropListGetCount(list);
    for (uint32_t i = 0; i < count; ++i)
        if (CtlDropListGetItemData(list, i) == data)
            return int32_t(i);
    return -1;
}

// The index goes through intptr_t so that -1, meaning no row, keeps its sign when widened to the
// message value.
void Select(FrameId list, int32_t index) {
    CtlSendMsgValue(list, CTL_DROPLIST_MSG_SELECT, uintptr_t(intptr_t(index)));
}

// --------------------------------------------------------------- picker

struct Picker {
    // The frame whose instance this is; its list child is looked up through it on demand.
    FrameId frameId;
    // One bit per WAIT_ type. The list is usable only while this is 0.
    uint32_t waitFlags = 0;
    // Sentinels mark that no district has been set. Fill tests the mission for this and leaves the
    // list empty.
    District current{UI_CTL_DISTRICT_MISSIONS, UI_CTL_DISTRICT_TERRITORIES, UI_CTL_DISTRICT_LANGUAGES,
                     UI_CTL_DISTRICT_INSTANCE_NONE};
    // Copies current, so it has to be declared after it. It differs from current while a choice is
    // pending, and Travel sends this one.
    District shown = current;
};

FrameId PickerList(const Picker *p) {
    const FrameId list = FrameGetChild(p->frameId, UI_CTL_DISTRICT_CHILD_LIST);
    ASSERTMSG(list, "droplistFrameId");
    return list;
}

void AddEntry(FrameId list, uint32_t territory, uint32_t language, uint32_t kind, uint32_t instance) {
    CtlDropListAddItem(list, EntryText(territory, language, instance),
                       UiCtlDistrictItemData(territory, language, kind, instance));
}

// Gives the row data that stands for a district, and so must agree with how Fill adds rows:
// instance 3 maps to a numbered row with 3, while 0 or NONE maps to the area row with 0.
uint32_t EntryOf(const District &d) {
    return d.instance && d.instance != UI_CTL_DISTRICT_INSTANCE_NONE
               ? UiCtlDistrictItemData(d.territory, d.language, UI_CTL_DISTRICT_KIND_NUMBERED, d.instance)
               : UiCtlDistrictItemData(d.territory, d.language, UI_CTL_DISTRICT_KIND_AREA, 0);
}

// Adds the rows that lead away from the current territory: a shortcut, when there is one, and the
// row that opens the dialog. The caller must have checked that the current mission is in range, as
// its data is looked up at once.
void AddOtherRegions(const Picker *p, FrameId list) {
    const District &cur = p->current;
    const bool internationalUsable = Usable(UI_CTL_DISTRICT_INTERNATIONAL);
    // An international mission with international available offers no way to other regions.
    if (ConstMissionGetClientData(cur.mission).type == MISSION_TYPE_INTERNATIONAL && internationalUsable)
        return;
    bool other = false;
    // Looks for one available territory and language pair that differs from the current pair. The
    // first hit is enough, so the rest is skipped; without a hit neither the shortcut nor the
    // dialog row is added.
    for (uint32_t t : TERRITORY_ORDER) {
        if (other || !Usable(t))
            continue;
        uint32_t count = 0;
        const uint32_t *languages = LanguagesOf(t, &count);
        for (uint32_t i = 0; i < count && !other; ++i)
            other = t != cur.territory || languages[i] != cur.language;
    }
    if (!other)
        return;
    // The shortcut leads from international to the home district, and from elsewhere to
    // international.
    if (cur.territory == UI_CTL_DISTRICT_INTERNATIONAL) {
        const uint32_t account = GcApiGetAccountTerritory();
        uint32_t t = PrefGetValue(PREF_VALUE_HOME_TERRITORY);
        uint32_t l = PrefGetValue(PREF_VALUE_HOME_LANGUAGE);
        // Stored home values are used only when both are in range and the territory is available.
        // Otherwise the account's territory is taken, with a district language derived from the
        // interface language.
        if (t > HOME_TERRITORY_LAST || l > HOME_LANGUAGE_LAST || !Usable(t)) {
            t = account;
            l = DistrictLanguage(account, UiLanguageGet(0));
        }
        AddEntry(list, t, l, UI_CTL_DISTRICT_KIND_AREA, 0);
    } else if (internationalUsable) {
        AddEntry(list, UI_CTL_DISTRICT_INTERNATIONAL, 0, UI_CTL_DISTRICT_KIND_AREA, 0);
    }
    // This row names no district. Its territory and language are sentinels, and Choose replaces
    // them with the current district.
    CtlDropListAddItem(list, TextEncodeId(TEXT_CHOOSE),
                       UiCtlDistrictItemData(UI_CTL_DISTRICT_TERRITORIES, UI_CTL_DISTRICT_LANGUAGES,
                                             UI_CTL_DISTRICT_KIND_CHOOSE, 0));
}

// Rebuilds the rows from current and shown: current area, its numbered districts, the shown
// district if not yet covered, other languages of the territory, then other regions. The selection
// survives if its row still exists.
void Fill(const Picker *p) {
    const FrameId list = PickerList(p);
    const District &cur = p->current;
    const District &shown = p->shown;
    const int32_t selection = CtlDropListGetSelection(list);
    // Read before the rows are removed, as the selection goes with them. With nothing selected, a
    // key of kind NONE is used, which no row added below carries, so the search falls through to
    // the current district.
    const uint32_t remembered =
        selection >= 0 ? CtlDropListGetItemData(list, uint32_t(selection))
                       : UiCtlDistrictItemData(UI_CTL_DISTRICT_TERRITORIES, UI_CTL_DISTRICT_LANGUAGES,
                                               UI_CTL_DISTRICT_KIND_NONE, UI_CTL_DISTRICT_INSTANCE_NONE);
    CtlSendMsgValue(list, CTL_DROPLIST_MSG_REMOVE_ALL, 0);
    if (cur.mission >= UI_CTL_DISTRICT_MISSIONS)
        return;
    AddEntry(list, cur.territory, cur.language, UI_CTL_DISTRICT_KIND_AREA, 0);
    const uint32_t count = InstanceCount(cur.mission, cur.territory, cur.language);
    for (uint32_t i = 1; i <= count; ++i)
        AddEntry(list, cur.territory, cur.language, UI_CTL_DISTRICT_KIND_NUMBERED, i);
    // The current instance may lie beyond the offered count: with a count of 3 and instance 7 the
    // rows are 1, 2, 3 and 7. This also guarantees that the fallback at the end finds a row.
    if (cur.instance > count)
        AddEntry(list, cur.territory, cur.language, UI_CTL_DISTRICT_KIND_NUMBERED, cur.instance);

    // Within the same territory and language, a shown instance up to count, or equal to the
    // current one, already has a row; adding it again would create a duplicate. The mission test
    // skips the sentinel that shown holds until Show is first called.
    const bool shownDiffers = shown.territory != cur.territory || shown.language != cur.language ||
                              (shown.instance > count && shown.instance != cur.instance);
    if (shownDiffers && shown.mission != UI_CTL_DISTRICT_MISSIONS)
        AddEntry(list, shown.territory, shown.language,
                 shown.instance ? UI_CTL_DISTRICT_KIND_NUMBERED : UI_CTL_DISTRICT_KIND_AREA, shown.instance);

    uint32_t languageCount = 0;
    const uint32_t *languages = LanguagesOf(cur.territory, &languageCount);
    const uint32_t interfaceLanguage = UiLanguageGet(0);
    for (uint32_t i = 0; i < languageCount; ++i) {
        const uint32_t l = languages[i];
        // Of the territory's other languages, just language 0 and the interface language get a row
        // here; the rest are reached through the dialog.
        if (l != cur.language && (l == 0 || l == interfaceLanguage))
            AddEntry(list, cur.territory, l, UI_CTL_DISTRICT_KIND_AREA, 0);
    }
    AddOtherRegions(p, list);

    int32_t index = FindItem(list, remembered);
    // The current district has a row by now, as area, as one of the counted numbers or as the
    // extra number, so this second search succeeds.
    if (index < 0)
        index = FindItem(list, EntryOf(cur));
    ASSERTMSG(index >= 0, "entryWasFound");
    Select(list, index);
}

// Combines two independent reasons for a disabled list: the picker itself is disabled, or
// something is being waited for. Call it whenever either changes.
void UpdateEnabled(const Picker *p) {
    FrameEnable(PickerList(p), FrameIsEnabled(p->frameId) && !p->waitFlags);
}

// Sets or clears one wait bit without touching the others, so overlapping waits must all end
// before the list works again. Setting WAIT_DIALOG on flags 2 gives 6.
void SetWait(Picker *p, uint32_t type, bool on) {
    ASSERTMSG(type < WAIT_TYPES, "waitType < WAIT_TYPES");
    const uint32_t before = p->waitFlags;
    p->waitFlags = on ? before | (1u << type) : before & ~(1u << type);
    // Refreshes the list only when the flags go between zero and nonzero; from 2 to 6 nothing
    // changes for the list.
    if (!before != !p->waitFlags)
        UpdateEnabled(p);
}

// Shows a district in the closed list, adding its entry when the list has
// none for it.
void Show(Picker *p, const District &d) {
    // Stored before Fill runs, since Fill reads shown to decide whether to add a row for it.
    p->shown = d;
    const FrameId list = PickerList(p);
    if (FindItem(list, EntryOf(d)) < 0)
        Fill(p);
    // Searched again because Fill may have rebuilt the rows. With no current district the list is
    // empty and nothing is selected.
    const int32_t index = FindItem(list, EntryOf(d));
    if (index >= 0)
        Select(list, index);
}

// Sends the shown district, so Show must have been called with the choice first. The target is a
// local and its pointer holds only for the duration of the broadcast. The wait set here ends with
// one of the TRAVEL_OVER messages.
void Travel(Picker *p) {
    const District target = TravelTarget(p->shown);
    FrameBroadcastMsg(UI_MSG_DISTRICT_TRAVEL, &target, nullptr);
    SetWait(p, WAIT_TRAVEL, true);
}

// All four parts must match, so a choice with instance 0 does not count as the numbered district
// now being played.
bool IsBeingPlayed(const District &d) {
    return d.mission == MissionCliGetMissionId() && d.territory == GcApiGetCurrentTerritory() &&
           d.language == MissionCliGetDistrictLanguage() && d.instance == uint32_t(MissionCliGetDistrictInstance());
}

// Creates the dialog as a child of the picker and then sends it the starting district; the
// dialog's lists must exist before they can be filled. The picker's list stays disabled until the
// dialog reports OK or cancel.
void OpenDialog(Picker *p, const District &d) {
    ASSERTMSG(!FrameGetChild(p->frameId, UI_CTL_DISTRICT_CHILD_SELECTION_DIALOG),
              "!FrameGetChild(m_frameId, CHILD_SELECTION_DIALOG)");
    const bool travel = FrameTestStyles(p->frameId, UI_CTL_DISTRICT_STYLE_TRAVEL);
    const FrameId dialog = FrameCreate(p->frameId, travel ? STYLE_DIALOG_TRAVEL : STYLE_DIALOG,
                                       UI_CTL_DISTRICT_CHILD_SELECTION_DIALOG, UiCtlDistrictDialogProc, 0, nullptr);
    FrameSendMsg(dialog, UI_CTL_DISTRICT_MSG_SET, &d, nullptr);
    SetWait(p, WAIT_DIALOG, true);
}

// Button 6 carries the yes text and button 4 the no text; OnChildNotify depends on this pairing.
// No district is passed along, because the yes branch travels to whatever shown holds.
void Confirm(Picker *p) {
    DlgMsgCreate create{TextEncodeId(TEXT_CONFIRM)};
    const FrameId box = FrameCreate(p->frameId, STYLE_CONFIRM, UI_CTL_DISTRICT_CHILD_CONFIRM, UiCtlMsgDlgProc,
                                    reinterpret_cast<uintptr_t>(&create), nullptr);
    FramePushClass(box, UiCtlDlgProc, 0);
    FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_6, TextEncodeId(TEXT_CONFIRM_YES), nullptr);
    FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_4, TextEncodeId(TEXT_CONFIRM_NO), nullptr);
    SetWait(p, WAIT_CONFIRM, true);
}

// Turns the selected row into a district and shows it, then takes one of three ways: open the
// dialog, notify the parent of a non-travelling picker, or ask for confirmation before travelling.
void Choose(Picker *p, int32_t index) {
    if (index < 0)
        return;
    const FrameId list = PickerList(p);
    const Item item = DecodeItem(CtlDropListGetItemData(list, uint32_t(index)));
    // The mission is not part of the row data, so it comes from the current district. Instance 0
    // is right for an area row and is overwritten for a numbered one.
    District d{p->current.mission, item.territory, item.language, 0};
    bool dialog = false;
    switch (item.kind) {
    case UI_CTL_DISTRICT_KIND_AREA: break;
    case UI_CTL_DISTRICT_KIND_DIALOG: dialog = true; break;
    case UI_CTL_DISTRICT_KIND_CHOOSE:
        // The row's own territory and language are sentinels here. Starting from the current
        // district also makes Show move the selection off the choose row and onto the current
        // area.
        d = p->current;
        d.instance = 0;
        dialog = true;
        break;
    case UI_CTL_DISTRICT_KIND_NUMBERED:
        ASSERTMSG(item.instance > 0, "instance > 0");
        d.instance = item.instance;
        break;
    default: ASSERTMSG(false, "No valid case for switch variable 'kind'"); return;
    }
    // Done before branching, as it records the choice in shown, where a later Travel picks it up.
    Show(p, d);
    if (dialog) {
        OpenDialog(p, d);
        return;
    }
    if (!FrameTestStyles(p->frameId, UI_CTL_DISTRICT_STYLE_TRAVEL)) {
        // The parent gets the adjusted target while the list keeps showing what was chosen. The
        // pointer is to a local and holds only during the call.
        const District target = TravelTarget(d);
        FrameNotifyParent(p->frameId, UI_CTL_DISTRICT_NOTIFY_CHOSEN, reinterpret_cast<intptr_t>(&target), 0);
        return;
    }
    // No travel is needed to a district already being played, so no question is asked.
    if (IsBeingPlayed(d))
        return;
    Confirm(p);
}

// Handles the user opening the list. It is closed first and reopened once its rows are up to date:
// at once when counts are fresh, otherwise from the UI_MSG_DISTRICT_COUNTS handler after the
// request made here is answered.
void Opened(Picker *p) {
    const FrameId list = PickerList(p);
    const District &cur = p->current;
    const uint32_t status = s_counts->getStatus(cur.mission, cur.territory);
    CtlDropListClose(list);
    if (status == STATUS_FRESH) {
        Fill(p);
        CtlDropListOpen(list);
        return;
    }
    s_counts->request(cur.mission, cur.territory);
    SetWait(p, WAIT_COUNTS, true);
}

// Ignores a district equal to the current one, which spares a needless rebuild and leaves a
// pending choice on display, and ignores one that fails validation.
void SetCurrent(Picker *p, const District &d) {
    if (SameDistrict(d, p->current) || !DistrictIsValid(d))
        return;
    p->current = d;
    const FrameId list = PickerList(p);
    CtlDropListClose(list);
    Fill(p);
    // Tests the picker's own frame, not the list, so pending waits do not stop the new district
    // from being shown. While the picker is disabled, shown keeps its old value and Fill's
    // selection stands.
    if (FrameIsEnabled(p->frameId))
        Show(p, d);
}

void OnChildNotify(Picker *p, const FrameMsgNotify *n) {
    switch (n->childCode) {
    case UI_CTL_DISTRICT_CHILD_LIST:
        if (n->notifyCode == CTL_DROPLIST_NOTIFY_SELECTED)
            Choose(p, int32_t(n->param1));
        else if (n->notifyCode == CTL_DROPLIST_NOTIFY_OPENED)
            Opened(p);
        break;
    case UI_CTL_DISTRICT_CHILD_SELECTION_DIALOG: {
        // Points to a district for OK and SELECTION. For CANCEL the parameter is 0, and that
        // branch does not touch it.
        const auto *d = reinterpret_cast<const District *>(n->param1);
        if (n->notifyCode == UI_CTL_DISTRICT_DLG_NOTIFY_OK) {
            SetWait(p, WAIT_DIALOG, false);
            Show(p, *d);
            // An OK in the dialog travels directly; the yes or no question is asked only for
            // choices made in the list itself.
            if (FrameTestStyles(p->frameId, UI_CTL_DISTRICT_STYLE_TRAVEL)) {
                Travel(p);
            } else {
                const District target = TravelTarget(*d);
                FrameNotifyParent(p->frameId, UI_CTL_DISTRICT_NOTIFY_CHOSEN, reinterpret_cast<intptr_t>(&target),
                                  0);
            }
        } else if (n->notifyCode == UI_CTL_DISTRICT_DLG_NOTIFY_CANCEL) {
            SetWait(p, WAIT_DIALOG, false);
            // Cancelling drops whatever the dialog previewed through SELECTION and goes back to
            // the current district.
            Show(p, p->current);
        } else if (n->notifyCode == UI_CTL_DISTRICT_DLG_NOTIFY_SELECTION) {
            Show(p, *d);
        }
        break;
    }
    case UI_CTL_DISTRICT_CHILD_CONFIRM:
        if (n->notifyCode == DLG_MSG_NOTIFY_BTN_6) {
            // The confirm wait ends before Travel sets the travel wait, so the two bits are not
            // held together.
            SetWait(p, WAIT_CONFIRM, false);
            Travel(p);
        } else if (n->notifyCode == DLG_MSG_NOTIFY_BTN_4) {
            SetWait(p, WAIT_CONFIRM, false);
            Show(p, p->current);
        }
        break;
    default:
        break;
    }
}

void PickerLayout(const Picker *p, const FrameMsgSize *size) {
    const FrameId list = PickerList(p);
    FrameRect m{0, 0, size->width, size->height};
    const bool wide = FrameTestStyles(p->frameId, UI_CTL_DISTRICT_STYLE_WIDE);
    // A wide picker gives the list its full width and asks for the height that fits it; otherwise
    // the list takes its preferred size.
    const FrameSize preferred = FrameGetPreferredSize(list, wide ? size->width : 0, 0);
    P place{P::INPUT_WIDTH | P::INPUT_HEIGHT, wide ? size->width : preferred.w, preferred.h, 0, 0, 0, 0};
    FrameMarginsPlace(list, P::LEFT | P::TOP, &m, &place);
}

// --------------------------------------------------------------- dialog

struct Dialog {
    // State of the selection dialog. The chosen region, language and instance are not kept here
    // but read back from the lists by DialogDistrict.
    FrameId frameId;
    float widths[3] = {};  // instance, language, region lists; each only grows
    uint32_t mission = UI_CTL_DISTRICT_MISSIONS;
    // 1 from a count request until the matching answer arrives; meanwhile the three lists are
    // disabled.
    uint32_t m_waitingForDistrictCountUpdate = 0;
};

FrameId DlgChild(const Dialog *d, int32_t code) {
    return FrameGetChild(d->frameId, code);
}

uint32_t SelectedData(FrameId list, uint32_t none) {
    const int32_t selection = CtlDropListGetSelection(list);
    return selection >= 0 ? CtlDropListGetItemData(list, uint32_t(selection)) : none;
}

// Falls back to the row otherwise when the data is not listed; this may itself be -1, which
// selects no row.
void SelectData(FrameId list, uint32_t data, int32_t otherwise) {
    const int32_t index = FindItem(list, data);
    Select(list, index >= 0 ? index : otherwise);
}

// The reverse of RegionOf. Region 3 holds three territories, told apart by language as in
// FIXED_LANGUAGE: 6 gives territory 3, 8 gives 4, and other languages give 1. An unknown region
// gives the UI_CTL_DISTRICT_TERRITORIES sentinel.
uint32_t TerritoryOf(uint32_t region, uint32_t language) {
    switch (region) {
    case 0: return 0;
    case 1: return 6;
    case 2: return 5;
    case 3: return language == 6 ? 3 : language == 8 ? 4 : 1;
    case 4: return 2;
    case 5: return UI_CTL_DISTRICT_INTERNATIONAL;
    default: return UI_CTL_DISTRICT_TERRITORIES;
    }
}

uint32_t SelectedRegion(const Dialog *d) {
    return SelectedData(DlgChild(d, UI_CTL_DISTRICT_DLG_CHILD_REGIONS), DISTRICT_REGIONS);
}
uint32_t SelectedLanguage(const Dialog *d) {
    return SelectedData(DlgChild(d, UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES), UI_CTL_DISTRICT_LANGUAGES);
}

// Builds the district from the three selections. A missing region or language gives sentinels for
// territory and language, and a missing instance gives NONE, so callers must check before relying
// on it. The selected language is converted to the one the territory uses for its districts.
District DialogDistrict(const Dialog *d) {
    const uint32_t region = SelectedRegion(d);
    const uint32_t language = SelectedLanguage(d);
    const uint32_t territory = region < DISTRICT_REGIONS && language < UI_CTL_DISTRICT_LANGUAGES
                                   ? TerritoryOf(region, language)
                                   : UI_CTL_DISTRICT_TERRITORIES;
    const uint32_t districtLanguage =
        IsTerritory(territory) ? DistrictLanguage(territory, language) : UI_CTL_DISTRICT_LANGUAGES;
    return {d->mission, territory, districtLanguage,
            SelectedData(DlgChild(d, UI_CTL_DISTRICT_DLG_CHILD_INSTANCES), UI_CTL_DISTRICT_INSTANCE_NONE)};
}

void UpdateListsEnabled(const Dialog *d) {
    for (int32_t code : {UI_CTL_DISTRICT_DLG_CHILD_INSTANCES, UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES,
                         UI_CTL_DISTRICT_DLG_CHILD_REGIONS}) {
        const FrameId list = DlgChild(d, code);
        // A list with fewer than two rows offers no choice and is disabled, as are the lists while
        // counts are awaited. Call this after any refill.
        FrameEnable(list, CtlDropListGetCount(list) >= 2 && !d->m_waitingForDistrictCountUpdate);
    }
}

// Keeps the present selection if there is one and uses wanted only for a list with none, so a
// caller that needs a given region must select it afterwards.
void FillRegions(const Dialog *d, uint32_t wanted) {
    const FrameId list = DlgChild(d, UI_CTL_DISTRICT_DLG_CHILD_REGIONS);
    const uint32_t previous = SelectedData(list, wanted);
    CtlSendMsgValue(list, CTL_DROPLIST_MSG_REMOVE_ALL, 0);
    for (uint32_t region : REGION_ORDER) {
        bool usable = false;
        // A region is listed once if at least one of its territories is available: region 3
        // appears when territory 1, 3 or 4 is.
        for (uint32_t t : TERRITORY_ORDER)
            usable = usable || (RegionOf(t) == region && Usable(t));
        if (usable)
            CtlDropListAddItem(list, TextEncodeId(REGION_NAMES[region]), region);
    }
    // The fallback is the region of the territory now played in. If that region is not listed
    // either, FindItem gives -1 and nothing is selected.
    SelectData(list, previous, FindItem(list, RegionOf(GcApiGetCurrentTerritory())));
}

// Depends on the selected region, so the region list must be filled and selected first. The
// present language is kept when the new region also offers it; otherwise the first row is taken.
void FillLanguages(const Dialog *d, uint32_t wanted) {
    const FrameId list = DlgChild(d, UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES);
    const uint32_t previous = SelectedData(list, wanted);
    CtlSendMsgValue(list, CTL_DROPLIST_MSG_REMOVE_ALL, 0);
    const uint32_t region = SelectedRegion(d);
    if (region == REGION_INTERNATIONAL) {
        uint32_t count = 0;
        const uint32_t *languages = LanguagesOf(UI_CTL_DISTRICT_INTERNATIONAL, &count);
        ASSERTMSG(count, "outpostLanguageCount");
        // International gets a single row, whose data is the first language of its set.
        // ShowLanguages hides the list, but DialogDistrict still reads its selection.
        CtlDropListAddItem(list, TextEncodeId(TEXT_ONLY_LANGUAGE), languages[0]);
    } else {
        std::vector<uint32_t> found;
        for (uint32_t t = 0; t < UI_CTL_DISTRICT_TERRITORIES; ++t) {
            if (RegionOf(t) != region || !Usable(t))
                continue;
            // A territory with a fixed language adds just that one. Region 3 with its three
            // territories available therefore lists 1, 6 and 8.
            if (FIXED_LANGUAGE[t] != OWN) {
                found.push_back(FIXED_LANGUAGE[t]);
                continue;
            }
            uint32_t count = 0;
            const uint32_t *languages = LanguagesOf(t, &count);
            found.insert(found.end(), languages, languages + count);
        }
        // Several territories may add the same language. Sorting brings equal values together,
        // which std::unique needs to remove them, and orders the rows by language number.
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        for (uint32_t l : found)
            CtlDropListAddItem(list, TextEncodeId(LangGetNameTextId(l)), l);
    }
    SelectData(list, previous, 0);
}

// Unlike the other two lists, this one ignores its old selection and goes by wanted, so a caller
// that wants to keep the number has to read it before the call. It needs region and language
// already selected.
void FillInstances(const Dialog *d, uint32_t wanted) {
    const FrameId list = DlgChild(d, UI_CTL_DISTRICT_DLG_CHILD_INSTANCES);
    CtlSendMsgValue(list, CTL_DROPLIST_MSG_REMOVE_ALL, 0);
    CtlDropListAddItem(list, TextEncodeId(TEXT_NO_INSTANCE), 0);
    const District district = DialogDistrict(d);
    if (IsTerritory(district.territory)) {
        const uint32_t count = InstanceCount(d->mission, district.territory, district.language);
        for (uint32_t i = 1; i <= count; ++i)
            CtlDropListAddItem(list, InstanceText(i), i);
        // Keeps a wanted number above the count selectable: with a count of 2 and 5 wanted, the
        // rows are 0, 1, 2 and 5.
        if (wanted != UI_CTL_DISTRICT_INSTANCE_NONE && wanted > count && wanted <= UI_CTL_DISTRICT_INSTANCE_MAX)
            CtlDropListAddItem(list, InstanceText(wanted), wanted);
    }
    SelectData(list, wanted, 0);
}

// International has a single language row, so its list is hidden. The layout is redone only when
// visibility really changes.
void ShowLanguages(const Dialog *d) {
    const FrameId list = DlgChild(d, UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES);
    const bool show = SelectedRegion(d) != REGION_INTERNATIONAL;
    if (bool(FrameIsShown(list)) != show) {
        FrameShow(list, show);
        FrameInvalidateLayout(d->frameId);
    }
}

// Run after rows change: the enabled state depends on row counts, and new rows can change the
// preferred widths that position and size are computed from.
void DialogRefresh(const Dialog *d) {
    UpdateListsEnabled(d);
    FrameInvalidateLayout(d->frameId);
    FrameInvalidateSize(d->frameId);
}

// Loads a district from the top down, as languages depend on the region and instances on both. The
// explicit SelectData calls are needed because FillRegions and FillLanguages prefer an existing
// selection over the one wanted.
void DialogSet(Dialog *d, const District &district) {
    d->mission = district.mission;
    const uint32_t region = RegionOf(district.territory);
    FillRegions(d, region);
    SelectData(DlgChild(d, UI_CTL_DISTRICT_DLG_CHILD_REGIONS), region, 0);
    const uint32_t language = FixedLanguage(district.territory, district.language);
    FillLanguages(d, language);
    SelectData(DlgChild(d, UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES), language, 0);
    FillInstances(d, district.instance);
    ShowLanguages(d);
    DialogRefresh(d);
}

// Lets the picker preview the choice while the dialog is open. The pointer is to a local, so the
// receiver must use or copy it during the call.
void NotifySelection(const Dialog *d) {
    const District district = DialogDistrict(d);
    FrameNotifyParent(d->frameId, UI_CTL_DISTRICT_DLG_NOTIFY_SELECTION, reinterpret_cast<intptr_t>(&district), 0);
}

// Answers the dialog; the dialog is gone afterwards.
void DialogAnswer(Dialog *d, bool ok) {
    // Copied because the parent may destroy the dialog while handling the notice, which frees d.
    // From then on only the id is used.
    const FrameId id = d->frameId;
    if (ok) {
        const District district = DialogDistrict(d);
        ASSERTMSG(IsTerritory(district.territory), "TERRITORIES != selectedTerritory");
        ASSERTMSG(district.language < UI_CTL_DISTRICT_LANGUAGES, "LANGUAGES != selectedDistrictLanguage");
        ASSERTMSG(district.instance != UI_CTL_DISTRICT_INSTANCE_NONE, "selection");
        FrameNotifyParent(id, UI_CTL_DISTRICT_DLG_NOTIFY_OK, reinterpret_cast<intptr_t>(&district), 0);
    } else {
        FrameNotifyParent(id, UI_CTL_DISTRICT_DLG_NOTIFY_CANCEL, 0, 0);
    }
    // The parent may have removed the frame already, so it is destroyed here only if it still
    // exists.
    if (FrameIsValid(id))
        FrameDestroy(id);
}

// Works like Opened in the picker: fresh counts refill and reopen the list at once, otherwise they
// are requested and DialogCounts finishes the job.
void InstancesOpened(Dialog *d) {
    const FrameId list = DlgChild(d, UI_CTL_DISTRICT_DLG_CHILD_INSTANCES);
    // Read before refilling, so the selected number can be handed to FillInstances and kept.
    const District district = DialogDistrict(d);
    const uint32_t status = s_counts->getStatus(d->mission, district.territory);
    CtlDropListClose(list);
    if (status == STATUS_FRESH) {
        FillInstances(d, district.instance);
        DialogRefresh(d);
        CtlDropListOpen(list);
        return;
    }
    // The lists are disabled while an answer is outstanding, so another opening is not expected in
    // that time.
    ASSERTMSG(!d->m_waitingForDistrictCountUpdate, "!m_waitingForDistrictCountUpdate");
    s_counts->request(d->mission, district.territory);
    d->m_waitingForDistrictCountUpdate = 1;
    UpdateListsEnabled(d);
}

void DialogChildNotify(Dialog *d, const FrameMsgNotify *n) {
    switch (n->childCode) {
    case UI_CTL_DISTRICT_DLG_CHILD_OK:
        // DialogAnswer destroys the dialog, so d must not be touched after it returns.
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
            DialogAnswer(d, true);
        break;
    case UI_CTL_DISTRICT_DLG_CHILD_CANCEL:
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
            DialogAnswer(d, false);
        break;
    case UI_CTL_DISTRICT_DLG_CHILD_REGIONS:
        if (n->notifyCode == CTL_DROPLIST_NOTIFY_SELECTED) {
            // The LANGUAGES sentinel means no preference: the present language stays if the new
            // region has it, else the first row is chosen. The instance goes back to 0, since a
            // number from another territory has no meaning here.
            FillLanguages(d, UI_CTL_DISTRICT_LANGUAGES);
            FillInstances(d, 0);
            ShowLanguages(d);
            DialogRefresh(d);
            NotifySelection(d);
        }
        break;
    case UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES:
        if (n->notifyCode == CTL_DROPLIST_NOTIFY_SELECTED) {
            FillInstances(d, 0);
            DialogRefresh(d);
            NotifySelection(d);
        }
        break;
    case UI_CTL_DISTRICT_DLG_CHILD_INSTANCES:
        if (n->notifyCode == CTL_DROPLIST_NOTIFY_SELECTED)
            NotifySelection(d);
        else if (n->notifyCode == CTL_DROPLIST_NOTIFY_OPENED)
            InstancesOpened(d);
        break;
    default:
        break;
    }
}

void DialogCounts(Dialog *d, const uint32_t *words) {
    // Words 0 and 1 of the message are mission and territory. An answer for another pair, or one
    // arriving when nothing was requested, is dropped, as the message also reaches dialogs that
    // did not ask.
    const District district = DialogDistrict(d);
    if (!d->m_waitingForDistrictCountUpdate || words[0] != d->mission || words[1] != district.territory)
        return;
    d->m_waitingForDistrictCountUpdate = 0;
    // The wait flag is cleared before the refresh, which would otherwise leave the lists disabled,
    // and the list the user tried to open is opened last.
    FillInstances(d, district.instance);
    DialogRefresh(d);
    CtlDropListOpen(DlgChild(d, UI_CTL_DISTRICT_DLG_CHILD_INSTANCES));
}

void DialogCreate(const FrameMsgHdr *hdr) {
    Dialog *d = CtlInstanceCreate<Dialog>(hdr, hdr->frameId);
    const FrameId id = d->frameId;
    // A dialog of a travelling picker, or of a wide one, offers to travel.
    const bool wide = FrameTestStyles(id, UI_CTL_DISTRICT_STYLE_WIDE) ||
                      FrameTestStyles(FrameGetParent(id), UI_CTL_DISTRICT_STYLE_WIDE);
    const FrameId ok = FrameCreate(id, STYLE_OK, UI_CTL_DISTRICT_DLG_CHILD_OK, UiCtlBtnProc, 0, u"Ok");
    CtlBtnSetCodedText(ok, TextEncodeId(wide ? TEXT_TRAVEL : TEXT_OK));
    const FrameId cancel = FrameCreate(id, STYLE_CANCEL, UI_CTL_DISTRICT_DLG_CHILD_CANCEL, UiCtlBtnProc, 0,
                                       u"Cancel");
    CtlBtnSetCodedText(cancel, TextEncodeId(TEXT_CANCEL));
    const FrameId instances =
        FrameCreate(id, STYLE_LIST, UI_CTL_DISTRICT_DLG_CHILD_INSTANCES, UiCtlDropListProc, 0, u"Instances");
    // The number of instance rows follows the population count, so this list alone gets a height
    // limit.
    CtlDropListSetMaxHeight(instances, INSTANCE_LIST_MAX_HEIGHT);
    FrameCreate(id, STYLE_LIST, UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES, UiCtlDropListProc, 0, u"Languages");
    FrameCreate(id, STYLE_LIST, UI_CTL_DISTRICT_DLG_CHILD_REGIONS, UiCtlDropListProc, 0, u"Regions");
    // Needed for the answer to InstancesOpened to arrive; without it the lists would stay disabled
    // after a request.
    FrameRegisterMsg(id, UI_MSG_DISTRICT_COUNTS);
}

FrameSize Preferred(FrameId frameId) {
    return FrameGetPreferredSize(frameId, 0, 0);
}

// One row of lists over a row of buttons; the instance and language lists
// keep the widest width they have had.
void DialogLayout(Dialog *d, const FrameMsgSize *size, FrameSize *measured) {
    // Serves both measuring and placing, so the two agree. With measured set, size is not read and
    // may be null; otherwise measured is null and the children are placed.
    const FrameId ok = DlgChild(d, UI_CTL_DISTRICT_DLG_CHILD_OK);
    const FrameId cancel = DlgChild(d, UI_CTL_DISTRICT_DLG_CHILD_CANCEL);
    const FrameId instances = DlgChild(d, UI_CTL_DISTRICT_DLG_CHILD_INSTANCES);
    const FrameId languages = DlgChild(d, UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES);
    const FrameId regions = DlgChild(d, UI_CTL_DISTRICT_DLG_CHILD_REGIONS);
    const FrameSize okSize = Preferred(ok), cancelSize = Preferred(cancel);
    const FrameSize instanceSize = Preferred(instances), languageSize = Preferred(languages);
    const FrameSize regionSize = Preferred(regions);
    // A width that was 80 stays 80 when shorter rows now need 60, so the dialog does not shrink as
    // selections change.
    d->widths[0] = std::max(d->widths[0], instanceSize.w);
    d->widths[1] = std::max(d->widths[1], languageSize.w);
    d->widths[2] = std::max(d->widths[2], regionSize.w);
    const bool showLanguages = FrameIsShown(languages);
    const float buttonsH = std::max(okSize.h, cancelSize.h);
    // A hidden language list counts for neither height nor width, though its widest width is
    // remembered for when it returns.
    const float listsH = std::max({instanceSize.h, showLanguages ? languageSize.h : 0.0f, regionSize.h});
    if (measured) {
        const float listsW = d->widths[0] + (showLanguages ? d->widths[1] : 0) + d->widths[2];
        *measured = {std::max(listsW, okSize.w + cancelSize.w), listsH + buttonsH};
        return;
    }
    FrameRect buttons{0, 0, size->width, buttonsH};
    P c{P::INPUT_WIDTH | P::INPUT_HEIGHT, cancelSize.w, buttonsH, 0, 0, 0, 0};
    // Cancel is placed first at the right edge and takes its width out of the rectangle, so OK
    // ends up to its left. Swapping the calls would swap the buttons.
    FrameMarginsPlace(cancel, P::RIGHT | P::BOTTOM | P::CONSUME_H, &buttons, &c);
    P o{P::INPUT_WIDTH | P::INPUT_HEIGHT, okSize.w, buttonsH, 0, 0, 0, 0};
    FrameMarginsPlace(ok, P::RIGHT | P::BOTTOM | P::CONSUME_H, &buttons, &o);
    // The rows fill the height from listsH down to the buttons exactly when the dialog has its
    // measured height, listsH + buttonsH.
    FrameRect row{0, size->height - listsH, size->width, size->height};
    P i{P::INPUT_WIDTH | P::INPUT_HEIGHT, d->widths[0], listsH, 0, 0, 0, 0};
    // Lists are placed from the right: instances, then languages if shown, and regions fill what
    // is left. With a width of 300 and widths 80 and 100, regions get 120.
    FrameMarginsPlace(instances, P::RIGHT | P::TOP | P::CONSUME_H, &row, &i);
    if (showLanguages) {
        P l{P::INPUT_WIDTH | P::INPUT_HEIGHT, d->widths[1], listsH, 0, 0, 0, 0};
        FrameMarginsPlace(languages, P::RIGHT | P::TOP | P::CONSUME_H, &row, &l);
    }
    P r{P::INPUT_HEIGHT, 0, listsH, 0, 0, 0, 0};
    FrameMarginsPlace(regions, P::LEFT | P::TOP | P::FILL_H, &row, &r);
}

}  // namespace

// Packs a row into 32 bits: territory in the top byte, language in the next, then four bits of
// kind and twelve of instance. Territory 3, language 6, kind 1 and instance 5 give 0x03061005.
// Values are cut to their fields, and DecodeItem restores negative territories and languages by
// sign extension.
uint32_t UiCtlDistrictItemData(uint32_t territory, uint32_t language, uint32_t kind, uint32_t instance) {
    return ((territory & 0xFF) << 24) | ((language & 0xFF) << 16) | ((kind & 0xF) << 12) |
           (instance & UI_CTL_DISTRICT_INSTANCE_MAX);
}

// Keeps the pointer, not a copy, so the table must outlive its use. Null goes back to
// SHELL_COUNTS.
void UiCtlDistrictSetCounts(const UiCtlDistrictCounts *counts) {
    s_counts = counts ? counts : &SHELL_COUNTS;
}

int32_t UiCtlDistrictProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE: {
        // The instance has to exist before the list is created, since handlers for child notices
        // and layout fetch it.
        CtlInstanceCreate<Picker>(hdr, id);
        FrameCreate(id, 0, UI_CTL_DISTRICT_CHILD_LIST, UiCtlDropListProc, 0, u"List");
        // Registers for the answer to a count request and for the messages that end a travel wait;
        // without them the list would stay disabled.
        for (uint32_t m : {UI_MSG_DISTRICT_COUNTS, UI_CTL_DISTRICT_MSG_TRAVEL_OVER_A,
                           UI_CTL_DISTRICT_MSG_TRAVEL_OVER_B, UI_CTL_DISTRICT_MSG_TRAVEL_OVER_C})
            FrameRegisterMsg(id, m);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        // The instance is freed only if one is stored, which covers a frame destroyed without it.
        if (hdr->param && *hdr->param)
            CtlInstanceFree(hdr, CtlInstanceGet<Picker>(hdr));
        break;
    case FRAME_MSG_ENABLE: {
        // Default handling comes first, then the list is set from the resulting state and the
        // waits, so enabling the picker does not enable a list that is still waiting.
        const int32_t result = FrameDefProc(hdr, msg, out);
        UpdateEnabled(CtlInstanceGet<Picker>(hdr));
        return result;
    }
    case FRAME_MSG_CHILD_NOTIFY:
        OnChildNotify(CtlInstanceGet<Picker>(hdr), static_cast<const FrameMsgNotify *>(msg));
        break;
    case FRAME_MSG_SIZE:
        PickerLayout(CtlInstanceGet<Picker>(hdr), static_cast<const FrameMsgSize *>(msg));
        return 0;
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        const FrameSize size = FrameGetPreferredSize(FrameGetChild(id, UI_CTL_DISTRICT_CHILD_LIST), 0, 0);
        m->size[0] = size.w;
        m->size[1] = size.h;
        return 0;
    }
    case UI_CTL_DISTRICT_MSG_SET: {
        const auto *d = static_cast<const District *>(msg);
        ASSERTMSG(d, "district");
        SetCurrent(CtlInstanceGet<Picker>(hdr), *d);
        return 0;
    }
    case UI_MSG_DISTRICT_COUNTS: {
        Picker *p = CtlInstanceGet<Picker>(hdr);
        const auto *words = static_cast<const uint32_t *>(msg);
        // Accepted only for the current mission and territory and while this picker is waiting, so
        // answers to requests made elsewhere do not pop its list open. If the current district
        // changed in between, an answer for the old one is ignored too.
        if (words && words[0] == p->current.mission && words[1] == p->current.territory &&
            (p->waitFlags & (1u << WAIT_COUNTS))) {
            SetWait(p, WAIT_COUNTS, false);
            Fill(p);
            CtlDropListOpen(PickerList(p));
        }
        return 0;
    }
    case UI_CTL_DISTRICT_MSG_TRAVEL_OVER_B:
        // A nonzero first word in this message means the wait goes on. Zero, or no data, is
        // treated like the other two messages.
        if (msg && *static_cast<const uint32_t *>(msg))
            return 0;
        [[fallthrough]];
    case UI_CTL_DISTRICT_MSG_TRAVEL_OVER_A:
    case UI_CTL_DISTRICT_MSG_TRAVEL_OVER_C: {
        Picker *p = CtlInstanceGet<Picker>(hdr);
        // Travel has ended, so the list is freed and shows the current district again; a choice
        // that did not become current is dropped.
        SetWait(p, WAIT_TRAVEL, false);
        Show(p, p->current);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t UiCtlDistrictDialogProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        // Adds the popup style to those already set and derives from UiCtlDlgProc, unlike the
        // picker, which is a plain control.
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->styles |= FRAME_STYLE_POPUP;
        *base->baseProc = UiCtlDlgProc;
        *base->baseParam = 0;
        return 0;
    }
    case FRAME_MSG_CREATE:
        DialogCreate(hdr);
        return 0;
    case FRAME_MSG_DESTROY:
        if (hdr->param && *hdr->param)
            CtlInstanceFree(hdr, CtlInstanceGet<Dialog>(hdr));
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        DialogChildNotify(CtlInstanceGet<Dialog>(hdr), static_cast<const FrameMsgNotify *>(msg));
        // Returns without the default handling, since a click on OK or cancel may already have
        // destroyed this frame.
        return 0;
    case FRAME_MSG_SIZE:
        DialogLayout(CtlInstanceGet<Dialog>(hdr), static_cast<const FrameMsgSize *>(msg), nullptr);
        return 0;
    case FRAME_MSG_MEASURE: {
        FrameSize size{};
        // Passing no size selects the measuring path in DialogLayout, which also updates the
        // remembered widths.
        DialogLayout(CtlInstanceGet<Dialog>(hdr), nullptr, &size);
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        m->size[0] = size.w;
        m->size[1] = size.h;
        return 0;
    }
    case UI_CTL_DISTRICT_MSG_SET: {
        const auto *d = static_cast<const District *>(msg);
        ASSERTMSG(d, "district");
        DialogSet(CtlInstanceGet<Dialog>(hdr), *d);
        return 0;
    }
    case UI_MSG_DISTRICT_COUNTS:
        DialogCounts(CtlInstanceGet<Dialog>(hdr), static_cast<const uint32_t *>(msg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
