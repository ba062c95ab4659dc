// The parties of one tournament instance: detail, instance choice, view
// mode, and the parties in one or two collapsible categories, paired with
// their opponents or plain.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/frame/frmsg.h"
#include "ui/game/autotourn/atntournament.h"

inline constexpr int32_t ATN_VIEW_CHILD_DETAIL = 0, ATN_VIEW_CHILD_BACK = 1, ATN_VIEW_CHILD_CLOSE = 2,
                         ATN_VIEW_CHILD_TITLE = 3, ATN_VIEW_CHILD_INSTANCES = 4, ATN_VIEW_CHILD_MODE = 5,
                         ATN_VIEW_CHILD_PARTIES = 6;
inline constexpr uint32_t ATN_VIEW_MSG_SHOW_BACK = 70;
inline constexpr uint32_t ATN_VIEW_MSG_REFRESH = 71;
inline constexpr uint32_t ATN_VIEW_MSG_INSTANCE = 72;
inline constexpr uint32_t ATN_VIEW_MSG_MODE = 73;
inline constexpr uint32_t ATN_VIEW_MSG_LIST_CHANGED = 74;
inline constexpr uint32_t ATN_VIEW_MSG_TOURNAMENT = 75;

inline constexpr uint32_t ATN_PLIST_MSG_REFRESH = 70;
inline constexpr uint32_t ATN_PLIST_MSG_SET = 71;  // uint32_t[2] {tournament, instance}
inline constexpr uint32_t ATN_PLIST_MSG_MODE = 72;
inline constexpr int32_t ATN_PLIST_CHILD_VIEW = 0;
inline constexpr int32_t ATN_PLIST_CHILD_EMPTY = 1;

inline constexpr uint32_t ATN_CATEGORY_MSG_ADD = 71;  // const AtnRowRecord *
inline constexpr uint32_t ATN_CATEGORY_MSG_CLEAR = 72;
inline constexpr uint32_t ATN_CATEGORY_MSG_SET = 73;  // uint32_t[2] {category, state}
inline constexpr int32_t ATN_CATEGORY_CHILD_HEADER = 0;
inline constexpr int32_t ATN_CATEGORY_CHILD_LIST = 1;
inline constexpr uint32_t ATN_ROW_MSG_SET = 70;  // const AtnRowRecord *
inline constexpr int32_t ATN_ROW_NAME = 0, ATN_ROW_POSITION = 1, ATN_ROW_RECORD = 2, ATN_ROW_SCORE = 3,
                         ATN_ROW_STATUS = 4;
inline constexpr uint32_t ATN_HEADER_MSG_TYPE = 70;

// Row kinds: 0 and 2 start a pair (strong and faint band), 1 and 3 end it,
// 4 stands alone.
inline constexpr uint32_t ATN_ROW_KIND_UNPAIRED = 4;
inline constexpr uint32_t ATN_ROW_BAND_STRONG = 0x40FFFFFF;
inline constexpr uint32_t ATN_ROW_BAND_FAINT = 0x20FFFFFF;
inline constexpr uint32_t ATN_COLOR_GREY = 0xFFA0A0A0;
inline constexpr uint32_t ATN_COLOR_TEXT = 0xFFF0F0F0;

struct AtnRowRecord {
    uint32_t category;
    uint32_t state;
    uint32_t kind;
    const AtnParty *party;
};

// One row to add: party index and kind.
struct AtnRowPlan {
    uint32_t index;
    uint32_t kind;
    bool operator==(const AtnRowPlan &) const = default;
};

// The rows of a category, from the instance's parties in index order.
std::vector<AtnRowPlan> AtnPartyListAddPlain(const std::vector<AtnParty> &parties, uint32_t category);
std::vector<AtnRowPlan> AtnPartyListAddPaired(const std::vector<AtnParty> &parties, uint32_t category);
uint32_t AtnCategoryTitleId(uint32_t category, uint32_t state);
uint32_t AtnPartyStatusText(uint32_t status);
const char16_t *AtnPartyNameText(const AtnParty &party, uint32_t state);

int32_t AtnViewPartiesProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t AtnViewModeItemProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t AtnPartyListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t AtnPartyListHeaderProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t AtnPartyCategoryProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t AtnPartyRowProc(const FrameMsgHdr *hdr, const void *msg, void *out);
