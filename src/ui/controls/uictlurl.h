// URL link: a text button naming one fixed support or account page; a click
// opens the page of its row's URL id.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

struct UiCtlUrlInfo {
    uint32_t urlId;
    uint32_t textId;
};
inline constexpr uint32_t UI_CTL_URL_ROWS = 26;
extern const UiCtlUrlInfo g_uiCtlUrlInfo[UI_CTL_URL_ROWS];

// The row of the help center (the login screen's support link).
inline constexpr uint32_t UI_CTL_URL_ROW_SUPPORT = 13;

// Create parameter and message 81: the row.
inline constexpr uint32_t UI_CTL_URL_MSG_SET_ROW = 81;

int32_t UiCtlUrlProc(const FrameMsgHdr *hdr, const void *msg, void *out);
