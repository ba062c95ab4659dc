// The guild roster (navigation tab 0): one collapsible category per rank,
// online members first, then by how recently they were online; and the
// scrolling list of categories it shares with the alliance page.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "guild/cli/gucliapi.h"
#include "ui/controls/uictlinstance.h"

// Roster page: children "Members" and "Tabard"; form "GuildRoster".
int32_t GuildRosterProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr int32_t GUILD_ROSTER_CHILD_MEMBERS = 0;
inline constexpr int32_t GUILD_ROSTER_CHILD_TABARD = 1;
inline constexpr uint32_t GUILD_ROSTER_TICK_MS = 60000;
// Headless tests put a frame of their own in place of the tabard, which
// draws through the graphics device; null restores the tabard.
void GuildRosterUseTabardProc(FrameProc proc);

// ------------------------------------------------------------ member list
int32_t GuildMemberListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr uint32_t GUILD_MEMBER_LIST_MSG_ADD = 70;          // const GuildMember *
inline constexpr uint32_t GUILD_MEMBER_LIST_MSG_ADD_QUIET = 71;    // const GuildMember *
inline constexpr uint32_t GUILD_MEMBER_LIST_MSG_HEADERS = 72;
inline constexpr uint32_t GUILD_MEMBER_LIST_MSG_REMOVE = 73;       // member index (FrameMsgValue)
inline constexpr uint32_t GUILD_MEMBER_LIST_MSG_UPDATE = 74;       // const GuildMember *
inline constexpr uint32_t GUILD_MEMBER_LIST_MSG_CLEAR = 75;
inline constexpr uint32_t GUILD_MEMBER_LIST_MSG_KEEP = 76;         // flag (FrameMsgValue)
inline constexpr uint32_t GUILD_MEMBER_LIST_MSG_SELECT_FIRST = 77; // out u32 member index
inline constexpr uint32_t GUILD_MEMBER_LIST_MSG_TICK = 78;

// Sort key of a rank's category: 5, 4, 3, 1, 2, then the rest.
uint32_t GuildRankSortKey(uint32_t rank);
// Member order inside a category at time `nowMs`: < 0 when a goes first.
int GuildMemberCompare(const GuildMember &a, const GuildMember &b, uint32_t nowMs);
uint32_t GuildMemberOfflineSeconds(const GuildMember &member, uint32_t nowMs);

// --------------------------------------------------------- category list
// The scrolling list of categories shared by the roster and the alliance
// page. Category items sit in a selectable frame list ordered by their
// user data (the sort key); one row at most is selected across them.
class GuildCategoryList : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override;
    void OnNotify(const FrameMsgNotify *msg) override;
    void OnLayout(const FrameMsgSize *msg) override;
    void OnMeasure(const FrameMsgMeasure *msg) override;

    FrameId Items() const;                       // the frame list of category items
    FrameId CategoryFind(uint32_t code) const;   // 0 when missing
    FrameId CategoryCreate(uint32_t code, FrameProc proc, uintptr_t createParam, uint32_t sortKey);
    void CategoryDestroy(uint32_t code);
    FrameId CategoryFirst() const;               // in list order; 0 when none
    FrameId CategoryNext(FrameId category) const;
    // Clears the selection; the page hears notification 7 with 0 when
    // something was selected.
    void SelectionClear();

    uint32_t m_selectedId = 0;
    uint32_t m_flags = 0;  // bit 0: keep the empty invitation categories

protected:
    FrameId m_view = 0;
    FrameId m_items = 0;
};
inline constexpr uint32_t GUILD_CATEGORY_LIST_KEEP = 0x1;
inline constexpr int32_t GUILD_CATEGORY_LIST_CHILD_VIEW = 0;

// Notifications of a category to the list (param = the selected id).
inline constexpr int32_t GUILD_CATEGORY_NOTIFY_ACTIVATE = 8;
inline constexpr int32_t GUILD_CATEGORY_NOTIFY_SELECT = 9;
// Notifications of the list to its page.
inline constexpr int32_t GUILD_LIST_NOTIFY_ACTIVATE = 6;
inline constexpr int32_t GUILD_LIST_NOTIFY_SELECT = 7;  // param = selected id, 0 = none

// Children of a category (rank or alliance).
inline constexpr int32_t GUILD_CATEGORY_CHILD_HEADER = 0;
inline constexpr int32_t GUILD_CATEGORY_CHILD_EDITOR = 1;
inline constexpr int32_t GUILD_CATEGORY_CHILD_LIST = 2;
inline constexpr int32_t GUILD_CATEGORY_CHILD_HINT = 3;
// Message every category answers: clear the selection of its list.
inline constexpr uint32_t GUILD_CATEGORY_MSG_CLEAR_SELECTION = 70;

// Shared category pieces: the group header (expanded unless `collapsed`)
// and the collapse state applied to children 1 to 3, kept in `mask` with
// `bit` set while collapsed.
FrameId GuildCategoryCreateHeader(FrameId category, bool collapsed);
void GuildCategorySetCollapsed(FrameId category, bool collapsed, uint32_t *mask, uint32_t bit);
// Lays out header, hint, editor and list as the categories share it.
void GuildCategoryLayout(FrameId category, const FrameMsgSize *msg);
void GuildCategoryMeasure(FrameId category, const FrameMsgMeasure *msg);

// ------------------------------------------------------------ rank category
int32_t GuildMemberCategoryProc(const FrameMsgHdr *hdr, const void *msg, void *out);
inline constexpr uint32_t GUILD_CATEGORY_MSG_GET_COUNTS = 80;  // out u32[2]: total, online
// The rank category's counts: total, and online through `online`.
uint32_t GuildMemberCategoryGetCounts(FrameId category, uint32_t *online);
// A rank category's coded header: the leader's bare text, the invited
// with their total, the others with online and total counts.
const char16_t *GuildRankHeader(uint32_t rank, uint32_t online, uint32_t total);
// Header text ids by rank.
uint32_t GuildRankText(uint32_t rank);
