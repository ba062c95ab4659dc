// The mission selection dialog: the party picks which mission to play, from
// the list the server offers (or a random one of them), and a foe option
// (or a random one), and confirms. The choice goes to the parent in one
// notification, then the dialog closes.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

struct GmSelMissionFoeOption {
    uint32_t value;            // reported when chosen
    uint32_t nameText;         // in the drop list
    uint32_t descriptionText;  // under it when chosen
};

// The create parameter points to this; both lists are copied.
struct GmSelMissionCreate {
    uintptr_t missionCount;
    const uint32_t *missions;
    uintptr_t foeOptionCount;
    const GmSelMissionFoeOption *foeOptions;
};

// Notification 6 to the parent: param1 the mission, param2 the foe value.
inline constexpr int32_t GM_SEL_MISSION_NOTIFY_CHOSEN = 6;

// The random mission's entry.
inline constexpr uint32_t GM_SEL_MISSION_RANDOM = 0;

inline constexpr int32_t GM_SEL_MISSION_CHILD_OK = 0;
inline constexpr int32_t GM_SEL_MISSION_CHILD_CANCEL = 1;
inline constexpr int32_t GM_SEL_MISSION_CHILD_LIST = 2;
inline constexpr int32_t GM_SEL_MISSION_CHILD_FOES = 3;

// Children of a mission entry (its child code in the list is its mission).
inline constexpr int32_t GM_SEL_MISSION_ENTRY_CHILD_HIGHLIGHT = 0;
inline constexpr int32_t GM_SEL_MISSION_ENTRY_CHILD_DESCRIPTION = 1;
inline constexpr int32_t GM_SEL_MISSION_ENTRY_CHILD_NAME = 2;
inline constexpr int32_t GM_SEL_MISSION_ENTRY_CHILD_PICTURE = 3;

// Children of the foe-option panel.
inline constexpr int32_t GM_SEL_MISSION_FOES_CHILD_DROP = 0;
inline constexpr int32_t GM_SEL_MISSION_FOES_CHILD_DESCRIPTION = 1;
inline constexpr int32_t GM_SEL_MISSION_FOES_CHILD_LABEL = 2;
inline constexpr int32_t GM_SEL_MISSION_FOES_CHILD_MISSION = 3;

// Foe-option panel messages: the chosen option's value (out u32; the random
// entry draws one), and the mission whose name it shows (as the value).
inline constexpr uint32_t GM_SEL_MISSION_FOES_MSG_VALUE = 70;
inline constexpr uint32_t GM_SEL_MISSION_FOES_MSG_MISSION = 71;

inline constexpr float GM_SEL_MISSION_ENTRY_HEIGHT = 100;
inline constexpr float GM_SEL_MISSION_FOES_HEIGHT = 160;
inline constexpr float GM_SEL_MISSION_BUTTON_MIN_WIDTH = 100;
inline constexpr int32_t GM_SEL_MISSION_NAME_TEXT_STYLE = 8;

inline constexpr uint32_t GM_SEL_MISSION_TEXT_OK = 31436;
inline constexpr uint32_t GM_SEL_MISSION_TEXT_CANCEL = 24;
inline constexpr uint32_t GM_SEL_MISSION_TEXT_FOES_LABEL = 837;
inline constexpr uint32_t GM_SEL_MISSION_TEXT_RANDOM_FOE = 838;
inline constexpr uint32_t GM_SEL_MISSION_TEXT_RANDOM_FOE_DESCRIPTION = 839;
inline constexpr uint32_t GM_SEL_MISSION_TEXT_RANDOM_DESCRIPTION = 840;
inline constexpr uint32_t GM_SEL_MISSION_TEXT_RANDOM_NAME = 841;

// The lists come from the server through the party window: a list without
// missions or foe options, or with a mission id out of range, is logged and
// makes no dialog.
bool GmSelMissionListValid(const GmSelMissionCreate *create);

int32_t GmSelMissionProc(const FrameMsgHdr *hdr, const void *msg, void *out);
