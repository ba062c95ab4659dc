// District picker: a drop list that shows the district of a map and offers
// its numbered instances, the other languages and regions the account may
// use, and a choose entry that opens a selection dialog with three lists
// (region, language, instance). Instance counts come from the district
// population service, asked whenever a list of instances opens with stale
// or no counts.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "ui/uidefs.h"

struct District {
    uint32_t mission;    // UI_CTL_DISTRICT_MISSIONS = none
    uint32_t territory;  // 0-6, or (unsigned) -2 for the international districts; 7 = none
    uint32_t language;   // 0-17; 18 = none
    uint32_t instance;   // from 1; 0 = any district; (unsigned) -1 = none
};

inline constexpr uint32_t UI_CTL_DISTRICT_MISSIONS = 877;
inline constexpr uint32_t UI_CTL_DISTRICT_TERRITORIES = 7;
inline constexpr uint32_t UI_CTL_DISTRICT_INTERNATIONAL = uint32_t(-2);
inline constexpr uint32_t UI_CTL_DISTRICT_LANGUAGES = 18;
inline constexpr uint32_t UI_CTL_DISTRICT_INSTANCE_NONE = uint32_t(-1);
// The list item keeps an instance in 12 bits.
inline constexpr uint32_t UI_CTL_DISTRICT_INSTANCE_MAX = 0xFFF;
inline constexpr uint32_t DISTRICT_REGIONS = 6;

// Picker styles: the list fills the frame's width (and the dialog's OK
// button reads "travel"); the picker travels itself instead of telling its
// parent.
inline constexpr uint32_t UI_CTL_DISTRICT_STYLE_WIDE = 0x1000;
inline constexpr uint32_t UI_CTL_DISTRICT_STYLE_TRAVEL = 0x2000;

inline constexpr int32_t UI_CTL_DISTRICT_CHILD_LIST = 0;
inline constexpr int32_t UI_CTL_DISTRICT_CHILD_SELECTION_DIALOG = 1;
inline constexpr int32_t UI_CTL_DISTRICT_CHILD_CONFIRM = 2;

// Class message of the picker and of the dialog: {const District *}.
inline constexpr uint32_t UI_CTL_DISTRICT_MSG_SET = 70;
// Notification to the picker's parent {const District *}.
inline constexpr int32_t UI_CTL_DISTRICT_NOTIFY_CHOSEN = 6;
// The dialog's notifications to the picker.
inline constexpr int32_t UI_CTL_DISTRICT_DLG_NOTIFY_OK = 70;        // {const District *}
inline constexpr int32_t UI_CTL_DISTRICT_DLG_NOTIFY_CANCEL = 71;
inline constexpr int32_t UI_CTL_DISTRICT_DLG_NOTIFY_SELECTION = 72; // {const District *}

// Dialog children.
inline constexpr int32_t UI_CTL_DISTRICT_DLG_CHILD_OK = 0;
inline constexpr int32_t UI_CTL_DISTRICT_DLG_CHILD_CANCEL = 1;
inline constexpr int32_t UI_CTL_DISTRICT_DLG_CHILD_INSTANCES = 2;
inline constexpr int32_t UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES = 3;
inline constexpr int32_t UI_CTL_DISTRICT_DLG_CHILD_REGIONS = 4;

// UI notifications.
// UI_MSG_DISTRICT_COUNTS {mission, territory} (uidefs.h) tells of new counts.
inline constexpr uint32_t UI_MSG_DISTRICT_TRAVEL = UI_MSG_TRAVEL_TO;  // {District}
inline constexpr uint32_t UI_CTL_DISTRICT_MSG_TRAVEL_OVER_A = 0x10000117;
inline constexpr uint32_t UI_CTL_DISTRICT_MSG_TRAVEL_OVER_B = 0x1000012E;  // over when its first word is 0
inline constexpr uint32_t UI_CTL_DISTRICT_MSG_TRAVEL_OVER_C = UI_MSG_TRAVEL_CANCELLED;

// Item data of the picker's list: bits 24-31 territory, 16-23 language
// (signed bytes), 12-15 the entry kind, 0-11 the instance.
inline constexpr uint32_t UI_CTL_DISTRICT_KIND_AREA = 0;      // a territory and language, no instance
inline constexpr uint32_t UI_CTL_DISTRICT_KIND_DIALOG = 1;    // the dialog at that entry
inline constexpr uint32_t UI_CTL_DISTRICT_KIND_CHOOSE = 2;    // the dialog at the current district
inline constexpr uint32_t UI_CTL_DISTRICT_KIND_NUMBERED = 3;  // a numbered district
inline constexpr uint32_t UI_CTL_DISTRICT_KIND_NONE = 4;
uint32_t UiCtlDistrictItemData(uint32_t territory, uint32_t language, uint32_t kind, uint32_t instance);

// The population service the picker asks (the shell's unless a test gives
// its own): status 0 none, 1 answered, 2 answered more than 31 s ago.
struct UiCtlDistrictCounts {
    uint32_t (*getStatus)(uint32_t mission, uint32_t territory);
    uint32_t (*getCount)(uint32_t mission, uint32_t territory, uint32_t language);
    void (*request)(uint32_t mission, uint32_t territory);
};
void UiCtlDistrictSetCounts(const UiCtlDistrictCounts *counts);

int32_t UiCtlDistrictProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t UiCtlDistrictDialogProc(const FrameMsgHdr *hdr, const void *msg, void *out);
