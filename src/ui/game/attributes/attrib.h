// The attributes window of the game screen: the controlled character's
// doll, name, professions and experience over three tab pages (factions,
// titles, account), and the attribute list that spends attribute points,
// which the deck builder shows as well. UI thread only.
#pragma once
#include <cstdint>

#include "const/constids.h"
#include "const/programmer/constchar.h"
#include "engine/frame/frmsg.h"
#include "engine/frame/frrect.h"
#include "ui/controls/uictlinstance.h"

// ---------------------------------------------------------------- window
inline constexpr int32_t ATTRIB_CHILD_STATS = 0;
inline constexpr int32_t ATTRIB_CHILD_DOLL = 1;
inline constexpr int32_t ATTRIB_CHILD_TABS = 2;
inline constexpr int32_t ATTRIB_CHILD_NAME = 3;
inline constexpr int32_t ATTRIB_CHILD_PROFESSION = 4;

// Page codes of the tab control.
inline constexpr int32_t ATTRIB_PAGE_ACCOUNT = 0;
inline constexpr int32_t ATTRIB_PAGE_FACTIONS = 1;
inline constexpr int32_t ATTRIB_PAGE_TITLES = 2;

inline constexpr uint32_t ATTRIB_TEXT_TITLE = 706;
inline constexpr uint32_t ATTRIB_TEXT_PROFESSIONS = 767;  // {primary, secondary}
inline constexpr uint32_t ATTRIB_TEXT_TAB_FACTIONS = 27539;
inline constexpr uint32_t ATTRIB_TEXT_TAB_TITLES = 27540;
inline constexpr uint32_t ATTRIB_TEXT_TAB_ACCOUNT = 61659;
inline constexpr float ATTRIB_DOLL_SIZE = 52;

// Experience panel: the bar and the two statistic rows above it.
inline constexpr int32_t ATTRIB_STATS_CHILD_BAR = 0;
inline constexpr int32_t ATTRIB_STATS_CHILD_STAT9 = 1;
inline constexpr int32_t ATTRIB_STATS_CHILD_STAT13 = 2;
inline constexpr uint32_t ATTRIB_TEXT_XP_LABEL = 776;  // {experience}
inline constexpr uint32_t ATTRIB_TEXT_XP_TIP = 774;    // {points to the next level}
inline constexpr uint32_t ATTRIB_TEXT_XP_TIP_HIGH = 775;
inline constexpr uint32_t ATTRIB_XP_TIP_STAT = 9;
inline constexpr int32_t ATTRIB_XP_TIP_THRESHOLD = 20;

int32_t AttribFrameProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t AttribStatsProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The page code the next window opens on (the tab chosen last).
int32_t AttribGetLastPage();
void AttribSetLastPage(int32_t page);
// The profession line of the controlled agent (null: no text).
const char16_t *AttribProfessionText(uint32_t agent);
// The experience tooltip's text.
const char16_t *AttribXpTipText();
// The tooltip of a faction or title row: text(id), made again when msgId
// arrives with `match` as its value.
void AttribSetRowTip(FrameId row, const char16_t *(*text)(uint32_t), uint32_t id, uint32_t msgId, uintptr_t match);

// The current mission's constant record may be read (the id comes from the
// server and may name none).
bool AttribMissionKnown();

// ---------------------------------------------------------- attribute list
inline constexpr uint32_t ATTRIB_LIST_MSG_AGENT = 70;  // value: agent id
inline constexpr uint32_t ATTRIB_LIST_STYLE_NO_BORDER = 0x1000;
inline constexpr int32_t ATTRIB_LIST_CHILD_VIEW = 0;

// Row children; the row's child code is the attribute.
inline constexpr int32_t ATTRIB_ROW_CHILD_DEC = 0;
inline constexpr int32_t ATTRIB_ROW_CHILD_INC = 1;
inline constexpr int32_t ATTRIB_ROW_CHILD_LEVEL = 2;
inline constexpr int32_t ATTRIB_ROW_CHILD_NAME = 3;
inline constexpr const char16_t *ATTRIB_ROW_FORM = u"Attributes-ListItem";
// A button object's push button, and the level cell's label.
inline constexpr int32_t ATTRIB_BTN_CHILD_BUTTON = 0;
inline constexpr int32_t ATTRIB_LEVEL_CHILD_TEXT = 0;

inline constexpr uint32_t ATTRIB_ART_BUTTONS = 109042;  // 2 rows of 4 states
inline constexpr uint32_t ATTRIB_LEVEL_COLOR_EQUAL = 0xFFF0F0F0;
inline constexpr uint32_t ATTRIB_LEVEL_COLOR_BONUS = 0xFF4BB3F6;
inline constexpr uint32_t ATTRIB_LEVEL_COLOR_PENALTY = 0xFFE65046;
// Raising is refused outside outposts in missions with this flag.
inline constexpr uint32_t ATTRIB_MISSION_FLAG_NO_RAISE = 0x40000;

struct AttribListItemCreateParam {
    uint32_t agent;
    uint32_t attrib;
};

int32_t AttribListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t AttribListItemProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t AttribBtnDecProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t AttribBtnIncProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t AttribBtnSkinProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t AttribLevelProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The list's frame list (its rows), 0 for none.
FrameId AttribListGetRows(FrameId list);
// The image a button skin draws: 4 x raise + state (0 normal, 1 hover or
// focus, 2 pushed, 3 disabled).
uint32_t AttribBtnImageIndex(bool increment, bool enabled, bool pushed, bool hover);

// ---------------------------------------------------------------- factions
// CHAR_FACTIONS (4) rows, one per faction.
inline constexpr int32_t ATTRIB_FACTIONS_CHILD_VIEW = 0;
inline constexpr int32_t ATTRIB_FACTION_CHILD_SEPARATOR = 0;
inline constexpr int32_t ATTRIB_FACTION_CHILD_ICON = 1;
inline constexpr int32_t ATTRIB_FACTION_CHILD_BAR = 2;
inline constexpr int32_t ATTRIB_FACTION_CHILD_NAME = 3;
inline constexpr uint32_t ATTRIB_MSG_EDGES = 70;  // value: edge flags of a row
inline constexpr uint32_t ATTRIB_EDGE_FIRST = 1;
inline constexpr uint32_t ATTRIB_EDGE_LAST = 2;

// What the faction and title rows share: a gap above every row but the
// first, a separator bar under every row but the last, and a progress bar.
// Makes or destroys the row's separator (child `code`) to match its edges.
void AttribRowSeparator(FrameId row, int32_t code, uint32_t edges);
// Takes new edges: the separator follows them, and the row asks for its
// size again.
void AttribRowSetEdges(FrameId row, int32_t separatorCode, uint32_t *edges, uint32_t newEdges);
void AttribRowSetBar(FrameId bar, uint32_t maximum, uint32_t value, const char16_t *label);
// Lays out (place) or measures a row's children in their order, starting
// with the gap above the row.
struct AttribRowArranger {
    AttribRowArranger(FrameId row, float w, float h, bool place, uint32_t edges);
    void Put(int32_t code, uint32_t flags, FrameMarginsParams *params = nullptr);
    void Shrink(float extent, uint32_t flags);
    // The separator across the row's whole width; returns the size used.
    FrameSize Finish(int32_t separatorCode);

    FrameId row;
    float width;
    bool place;
    uint32_t edges;
    FrameRect m;
    FrameSize used{0, 0};
};
// A faction or title row: its edges and separator, and one Arrange that
// lays out (place) or measures its children for both messages. A row is as
// wide as it is offered and at least minHeight high.
class CAttribRow : public CUiCtlInstance {
public:
    void SetEdges(uint32_t edges);
    void OnLayout(const FrameMsgSize *size) override;
    void OnMeasure(const FrameMsgMeasure *m) override;

protected:
    CAttribRow(int32_t separatorCode, float minHeight) : m_separatorCode(separatorCode), m_minHeight(minHeight) {}
    ~CAttribRow() = default;
    virtual FrameSize Arrange(float w, float h, bool place) = 0;

    const int32_t m_separatorCode;
    const float m_minHeight;
    uint32_t m_edges = 0;
};
// ATTRIB_MSG_EDGES to a row: true when msgId is it (the row, if it lives,
// took its edges).
bool AttribRowTakeEdges(const FrameMsgHdr *hdr, const void *msg);
inline constexpr uint32_t ATTRIB_TEXT_FACTION_BAR = 31262;  // {value, maximum}

struct AttribFactionInfo {
    uint32_t nameId;
    uint32_t iconFileId;
    uint32_t availStat;
    uint32_t maxMsg;
    uint32_t tipId;
    uint32_t tipStat;
};
// Null for a faction of 4 or more.
const AttribFactionInfo *AttribFactionGetInfo(uint32_t faction);
uint32_t AttribFactionGetMax(uint32_t faction);
// Whether the rows of factions 0, 1 and 3 show.
bool AttribFactionsShown();
const char16_t *AttribFactionTipText(uint32_t faction);

int32_t AttribFactionsPageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t AttribFactionItemProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The page's frame list, in a panel view that fills the page (child 0).
FrameId AttribPageGetRows(FrameId page);
FrameId AttribPageCreateRows(FrameId page);
void AttribPageLayout(FrameId page, const FrameMsgSize *size);
// Tells every row of a page's list its edge flags: first shown, last shown.
void AttribPageUpdateEdges(FrameId rows);

// ------------------------------------------------------------------ titles
inline constexpr int32_t ATTRIB_TITLE_CHILD_CHECK = 0;
inline constexpr int32_t ATTRIB_TITLE_CHILD_SEPARATOR = 1;
inline constexpr int32_t ATTRIB_TITLE_CHILD_BAR = 2;
inline constexpr int32_t ATTRIB_TITLE_CHILD_TIER = 3;
inline constexpr int32_t ATTRIB_NOTIFY_TITLE_CHANGED = 6;

int32_t AttribTitlesPageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t AttribTitleItemProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Sort function of the rows: non-zero when row a belongs after row b.
int32_t AttribTitleCompare(FrameId a, FrameId b);
const char16_t *AttribTitleTipText(uint32_t title);
// The bar label and tier text of a title row.
const char16_t *AttribTitleBarLabel(uint32_t title);
const char16_t *AttribTitleTierText(uint32_t title);

// ----------------------------------------------------------------- account
inline constexpr int32_t ATTRIB_ACCOUNT_CHILD_NAME = 1;
inline constexpr int32_t ATTRIB_ACCOUNT_CHILD_TEXT = 2;
inline constexpr int32_t ATTRIB_ACCOUNT_CHILD_SECTION = 4;
inline constexpr int32_t ATTRIB_SECTION_CHILD_HEADING = 0;
inline constexpr int32_t ATTRIB_SECTION_CHILD_LIST = 1;
inline constexpr int32_t ATTRIB_ACCOUNT_STAT_KIND = 2;
inline constexpr uint32_t ATTRIB_TEXT_ACCOUNT = 59946;
inline constexpr uint32_t ATTRIB_TEXT_ACCOUNT_NAME = 59947;  // {literal name}
inline constexpr uint32_t ATTRIB_ACCOUNT_UNLOCK_INDEX = 549;

int32_t AttribAccountPageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t AttribAccountSectionProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t AttribAccountStatProc(const FrameMsgHdr *hdr, const void *msg, void *out);
