// The help guide: a floating dialog of wiki links for what the player deals
// with now (quests and the current map, guilds, recently met maps and
// skills, professions and skill bar, general pages) and a wiki search. A
// small record per game-UI context remembers the recent maps and skills.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t GM_HELP_RECENT_MISSIONS = 5;
inline constexpr uint32_t GM_HELP_RECENT_SKILLS = 18;
// Recent skills listed at most (those on the skill bar left out).
inline constexpr uint32_t GM_HELP_LISTED_SKILLS = 10;

inline constexpr uint32_t UI_MSG_HELP_RECENT_MISSIONS = 0x10000194;
inline constexpr uint32_t UI_MSG_HELP_RECENT_SKILLS = 0x10000195;

// Entry groups, in the order of their types.
inline constexpr uint32_t GM_HELP_GROUP_QUESTS = 0;
inline constexpr uint32_t GM_HELP_GROUP_GUILDS = 1;
inline constexpr uint32_t GM_HELP_GROUP_MISSIONS = 2;
inline constexpr uint32_t GM_HELP_GROUP_SKILLS = 3;
inline constexpr uint32_t GM_HELP_GROUP_PROFESSIONS = 4;
inline constexpr uint32_t GM_HELP_GROUP_GENERAL = 5;
inline constexpr uint32_t HELP_ENTRY_GROUP_TYPES = 6;

// The guide's children.
inline constexpr int32_t GM_HELP_CHILD_SEARCH = 0;
inline constexpr int32_t GM_HELP_CHILD_EDIT = 1;
inline constexpr int32_t GM_HELP_CHILD_DIVIDER = 2;
inline constexpr int32_t GM_HELP_CHILD_VIEW = 3;
// The content page's children; groups sit in the lists with their type as
// child code.
inline constexpr int32_t GM_HELP_CONTENT_GENERAL = 0;
inline constexpr int32_t GM_HELP_CONTENT_GROUPS = 1;
inline constexpr int32_t GM_HELP_CONTENT_LABEL_GENERAL = 2;
inline constexpr int32_t GM_HELP_CONTENT_LABEL_GROUPS = 3;
// A group's children.
inline constexpr int32_t GM_HELP_GROUP_CHILD_HEADER = 0;
inline constexpr int32_t GM_HELP_GROUP_CHILD_LIST = 1;
// Group message 70: out u32, whether any entry has a page.
inline constexpr uint32_t GM_HELP_GROUP_MSG_HAS_PAGES = 70;
// Group notification 6 to its parent: param1 1 when it gained its first
// page, 0 when it lost its last.
inline constexpr int32_t GM_HELP_GROUP_NOTIFY_PAGES = 6;
inline constexpr uint32_t GM_HELP_GROUP_STYLE_HEADER = 0x1000;

struct GmHelpRecentMission {
    uint32_t missionId;
    uint32_t missionMap;  // 0 outpost, 1 game map
};

// The record's life, with the game-UI context's.
void GmHelpGuideContextCreate();
void GmHelpGuideContextReset();
void GmHelpGuideContextDestroy();

// Puts a map or a skill first in its recent list, dropping the oldest past
// the limit; a change broadcasts 0x10000194 or 0x10000195. The ids come from
// server data: out-of-range ones are logged and ignored.
void GmHelpGuideNoteMission(uint32_t missionId, uint32_t missionMap);
void GmHelpGuideNoteSkill(uint32_t skillId);
// The game view's entry to a map: notes the current map.
void GmHelpGuideReactToMap();

// The recent lists, most recent first.
uint32_t GmHelpGuideGetRecentMissions(const GmHelpRecentMission **missions);
uint32_t GmHelpGuideGetRecentSkills(const uint32_t **skills);

// The dialog (floating-dialog row 16), its scroll page and its groups
// (create param: the group type).
int32_t GmHelpGuideProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmHelpGuideContentProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmHelpEntryGroupProc(const FrameMsgHdr *hdr, const void *msg, void *out);
