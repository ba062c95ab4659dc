// A collapsible group header: an expand arrow and a name; clicking either
// opens or closes the group, which the header tells its parent.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "ui/controls/uictlinstance.h"

inline constexpr int32_t UI_CTL_GROUP_HEADER_CHILD_CHECK = 0;  // "CheckOpen"
inline constexpr int32_t UI_CTL_GROUP_HEADER_CHILD_NAME = 1;   // "TxtName"
inline constexpr const char16_t *UI_CTL_GROUP_HEADER_FORM = u"UiCtlGroupHeader";

inline constexpr uint32_t UI_CTL_GROUP_HEADER_MSG_IS_OPEN = 70;   // out int32_t
inline constexpr uint32_t UI_CTL_GROUP_HEADER_MSG_GET_NAME = 71;  // UiCtlGroupHeaderName *
inline constexpr uint32_t UI_CTL_GROUP_HEADER_MSG_SET_OPEN = 72;  // bool
inline constexpr uint32_t UI_CTL_GROUP_HEADER_MSG_SET_NAME = 73;  // coded text
// To the parent: 6 with 1 when opened and 0 when closed; 7 with the
// name's parameter when the name reports its notification 8.
inline constexpr int32_t UI_CTL_GROUP_HEADER_NOTIFY_OPEN = 6;
inline constexpr int32_t UI_CTL_GROUP_HEADER_NOTIFY_NAME = 7;
// Styles: the name takes no mouse input; the player cannot open it.
inline constexpr uint32_t UI_CTL_GROUP_HEADER_STYLE_NAME_NO_MOUSE = 0x2000;
inline constexpr uint32_t UI_CTL_GROUP_HEADER_STYLE_FIXED = 0x1000;

struct UiCtlGroupHeaderName {
    char16_t *text;
    uint32_t capacity;  // characters, the terminator included
};

class CUiCtlGroupHeader : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override;
    void OnNotify(const FrameMsgNotify *msg) override;
};

// Create param: the coded name.
int32_t UiCtlGroupHeaderProc(const FrameMsgHdr *hdr, const void *msg, void *out);
