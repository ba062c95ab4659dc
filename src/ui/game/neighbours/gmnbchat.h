// Stand-ins of the chat window's controls built with the rest of the HUD
// (the state-switch button, the log and the tab page control) and of the
// mission client's answer whether the current map takes any character set.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// "BtnStateSwitch": records "ChatBtn state(n)" for message 81; a click
// raises notification 6.
int32_t GmChatBtnProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// "Log": records "ChatLog open(n)" for message 70.
int32_t GmChatLogProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// "Tabs": the skinned page control that also records "ChatPage state(n)"
// for message 79.
int32_t GmChatPageProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Whether chat in the current map may use any character set (true unless a
// test says otherwise).
bool MissionCliMapAllowsAnyScript();
void GmNbChatSetMapAllowsAnyScript(bool allows);
