// Web link: a text button that opens a page of the game's wiki built from
// game data (a quest, a guild, a map, a skill, a profession) or the page of
// any URL id. Its tooltip names the site the page is on.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr int32_t UI_CTL_WEB_LINK_CHILD_TEXT = 0;

// Link types; each is set by message 70 + type.
inline constexpr uint32_t UI_CTL_WEB_LINK_URL = 0;         // {URL id}
inline constexpr uint32_t UI_CTL_WEB_LINK_QUEST = 1;       // {challenge id}
inline constexpr uint32_t UI_CTL_WEB_LINK_GUILD = 2;       // {guild name, wide}
inline constexpr uint32_t UI_CTL_WEB_LINK_MAP = 3;         // {UiCtlWebLinkMap *}
inline constexpr uint32_t UI_CTL_WEB_LINK_SKILL = 4;       // {skill id}
inline constexpr uint32_t UI_CTL_WEB_LINK_PROFESSION = 5;  // {profession}
inline constexpr uint32_t UI_CTL_WEB_LINK_TYPES = 6;

inline constexpr uint32_t UI_CTL_WEB_LINK_MSG_SET_URL = 70;
inline constexpr uint32_t UI_CTL_WEB_LINK_MSG_SET_QUEST = 71;
inline constexpr uint32_t UI_CTL_WEB_LINK_MSG_SET_GUILD = 72;
inline constexpr uint32_t UI_CTL_WEB_LINK_MSG_SET_MAP = 73;
inline constexpr uint32_t UI_CTL_WEB_LINK_MSG_SET_SKILL = 74;
inline constexpr uint32_t UI_CTL_WEB_LINK_MSG_SET_PROFESSION = 75;
// 76 {UiCtlWebLinkText *}: copies the button's decoded text out.
inline constexpr uint32_t UI_CTL_WEB_LINK_MSG_GET_TEXT = 76;
// 77, out u32: whether the page is available.
inline constexpr uint32_t UI_CTL_WEB_LINK_MSG_IS_AVAILABLE = 77;
// 78 {coded text}: the button's text.
inline constexpr uint32_t UI_CTL_WEB_LINK_MSG_SET_TEXT = 78;

// Notifications: 6 {1} a page became available; 7 {the button's parameter}
// the button's text was decoded.
inline constexpr int32_t UI_CTL_WEB_LINK_NOTIFY_AVAILABLE = 6;
inline constexpr int32_t UI_CTL_WEB_LINK_NOTIFY_TEXT = 7;

inline constexpr uint32_t UI_CTL_WEB_LINK_MAP_OUTPOST = 0;
inline constexpr uint32_t UI_CTL_WEB_LINK_MAP_MISSION = 1;
inline constexpr uint32_t UI_CTL_WEB_LINK_MAPS = 2;
inline constexpr uint32_t UI_CTL_WEB_LINK_CHALLENGES = 1440;
// The wiki's URL id and the longest address built.
inline constexpr uint32_t UI_CTL_WEB_LINK_WIKI_URL_ID = 20;
inline constexpr uint32_t UI_CTL_WEB_LINK_CHARS = 256;
// The tooltip: text 8 with the site as its literal.
inline constexpr uint32_t UI_CTL_WEB_LINK_TEXT_TIP = 8;
inline constexpr uint32_t UI_CTL_WEB_LINK_TIP_STYLE = 0x2000;

struct UiCtlWebLinkMap {
    uint32_t missionId;
    uint32_t missionMap;
};
struct UiCtlWebLinkText {
    char16_t *text;
    uint32_t maxChars;
};

int32_t UiCtlWebLinkProc(const FrameMsgHdr *hdr, const void *msg, void *out);
