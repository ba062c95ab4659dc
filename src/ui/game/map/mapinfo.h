// The information popup of a location on the world map screen: name,
// thumbnail, description, the holding guild with its tabard, a district
// picker and, for locations reached through ports, the list of ports. It
// keeps the chosen travel destination, which its owner reads with message
// 70 when the player presses Travel (notification 6). UI thread only.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr int32_t MAP_INFO_CHILD_BORDER_THUMB = 0;
inline constexpr int32_t MAP_INFO_CHILD_CANCEL = 1;
inline constexpr int32_t MAP_INFO_CHILD_TRAVEL = 2;
inline constexpr int32_t MAP_INFO_CHILD_DISTRICT = 3;
inline constexpr int32_t MAP_INFO_CHILD_GAP_PORTS = 4;
inline constexpr int32_t MAP_INFO_CHILD_LIST_PORTS = 5;
inline constexpr int32_t MAP_INFO_CHILD_THUMB = 6;
inline constexpr int32_t MAP_INFO_CHILD_TABARD = 7;
inline constexpr int32_t MAP_INFO_CHILD_DESC = 8;
inline constexpr int32_t MAP_INFO_CHILD_TXT_PORTS = 9;
inline constexpr int32_t MAP_INFO_CHILD_TITLE = 10;

// Class message: out the travel destination.
inline constexpr uint32_t MAP_INFO_MSG_GET_DESTINATION = 70;
inline constexpr int32_t MAP_INFO_NOTIFY_TRAVEL = 6;
// Port list items: selection (7) and travel with a double click (8, param1 bit 0).
inline constexpr int32_t MAP_INFO_PORT_NOTIFY_SELECT = 7;
inline constexpr int32_t MAP_INFO_PORT_NOTIFY_CHOSEN = 8;

inline constexpr uint32_t MAP_INFO_TEXT_CANCEL = 24;
inline constexpr uint32_t MAP_INFO_TEXT_TRAVEL = 687;
inline constexpr uint32_t MAP_INFO_TEXT_PORTS = 697;
inline constexpr uint32_t MAP_INFO_POINTER_ARGB = 0x60000000;
inline constexpr uint32_t MAP_INFO_FILE_TABARD_BORDER = 175175;
// Locations reached through ports carry this mission flag.
inline constexpr uint32_t MAP_INFO_MISSION_FLAG_PORTS = 0x10000;

struct GmMapInfoDestination {
    uint32_t language;
    int32_t district;
    uint32_t mission;
    uint32_t territory;
};

// The create parameter (by pointer).
struct GmMapInfoCreate {
    uint32_t mission;
    float x, y;  // the location's point in the owner's coordinates
};

// The form the popup of a mission uses.
const char16_t *GmMapInfoFormName(uint32_t mission);

int32_t GmMapInfoProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmMapInfoTabardProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmMapInfoPortItemProc(const FrameMsgHdr *hdr, const void *msg, void *out);
