/*
 * Builds a page that lists the factions, each as a row with an icon, a name and a bar of points
 * against a maximum. The page adds one row per entry of a constant table, then decides which rows
 * show and in what order. Rows follow their own statistic and maximum through messages, while the
 * page reacts just to the three statistics that decide visibility. Each such update ends with a
 * pass that tells the rows whether they are first or last shown, on which their separators depend.
 * The view, layout and edge helpers work on frame handles alone, so another page can use them.
 */
#include <algorithm>
#include <cstdint>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlprogress.h"
#include "ui/controls/uictlsmall.h"
#include "ui/game/attributes/attrib.h"
#include "ui/game/gmcli.h"
#include "ui/uiservices.h"
#include "ui/uitip.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t VIEW_STYLES = 0x20080;
constexpr uint32_t NAME_STYLES = 0x80300;
constexpr uint32_t NAME_COLOR = 0xFFFFEAB8;
constexpr uint32_t BAR_STYLES = 0x300;
constexpr uint32_t BAR_SKIN = 6;
constexpr float ICON_SIZE = 32;
constexpr float ICON_GAP = 4;
constexpr uint32_t ANCHOR_FRAME = 10;
constexpr uint32_t ANCHOR_TIP = 3;
constexpr uint32_t WORLD_ALL_FACTIONS = 2;
constexpr uint32_t TEXT_NONE = 3;
constexpr uint32_t STAT_NONE = 15;
// The icons are drawn from small art; the layout gives them their size.
constexpr Coord2u ICON_ART = {8, 8};

// The index is the faction number, which is also the code of its list item. The third value is the
// statistic behind the bar and the last one the statistic in the tip, and they differ: faction 3
// has 5 for the bar and 6 for the tip. The fourth is the message that announces a new maximum.
constexpr AttribFactionInfo FACTIONS[CHAR_FACTIONS] = {
    {27709, 191406, 1, UI_MSG_FACTION_MAX_1, 695, 2},
    {27710, 191408, 3, UI_MSG_FACTION_MAX_3, 696, 4},
    {27711, 191412, 11, UI_MSG_FACTION_MAX_11, 27708, 12},
    {95122, 369945, 5, UI_MSG_FACTION_MAX_5, 95124, 6},
};
// The faction always listed first.
constexpr uint32_t FACTION_ALWAYS = 2;

// A row takes its faction's list when it is created and gives it back when it is destroyed, so the
// two calls must stay paired.
UiSharedImageList s_icons[CHAR_FACTIONS] = {};

// ---------------------------------------------------------------------- row
class CAttribFactionItem : public CAttribRow {
public:
    CAttribFactionItem() : CAttribRow(ATTRIB_FACTION_CHILD_SEPARATOR, ICON_SIZE) {}
    // The word behind msg is the faction number itself here, not the address of a parameter block.
    void OnCreate(const void *msg) override { AttribFactionItemCreate(uint32_t(*static_cast<const uintptr_t *>(msg))); }
    void AttribFactionItemCreate(uint32_t faction) {
        // The number indexes FACTIONS and s_icons below, so it must be in range before either is
        // used.
        ASSERTMSG(faction < CHAR_FACTIONS, "m_charFaction < CHAR_FACTIONS");
        m_charFaction = faction;
        const AttribFactionInfo &info = FACTIONS[faction];
        const FrameId id = ThisFrame();
        const FrameId name = FrameCreate(id, NAME_STYLES, ATTRIB_FACTION_CHILD_NAME, CtlTextProc, 0, nullptr);
        CtlTextSetCodedText(name, TextEncodeId(info.nameId));
        FrameSendMsg(name, CTLTEXT_MSG_SET_COLOR, &NAME_COLOR, nullptr);
        const FrameId bar = FrameCreate(id, BAR_STYLES, ATTRIB_FACTION_CHILD_BAR, UiCtlProgressStatProc, 0, nullptr);
        FrameSetMouseFlags(bar, 0, ~0u);
        FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SKIN, FrameMsgFromValue(int32_t(BAR_SKIN)), nullptr);
        UiSharedImageListTake(&s_icons[faction], ICON_ART, ICON_ART, info.iconFileId, 1);
        const FrameId icon = FrameCreate(id, 0, ATTRIB_FACTION_CHILD_ICON, CtlImageListProc, 0, nullptr);
        CtlImageListSetImage(icon, s_icons[faction].list, 0);
        // The tip follows the statistic the faction's info names.
        const AttribFactionInfo *tipInfo = AttribFactionGetInfo(faction);
        AttribSetRowTip(id, AttribFactionTipText, faction, UI_MSG_STAT_CHANGED, tipInfo ? tipInfo->tipStat : STAT_NONE);
        FrameSetTooltipPlacement(id, ANCHOR_FRAME, ANCHOR_TIP, {0, 0});
        AttribRowSeparator(id, ATTRIB_FACTION_CHILD_SEPARATOR, m_edges);
        // The bar has to exist by now, since the update fetches it by its child code.
        AttribFactionItemUpdate();
        // Each row registers for the maximum messages of all four factions; Notice then picks out
        // its own.
        for (const uint32_t msgId : {UI_MSG_STAT_CHANGED, UI_MSG_FACTION_MAX_11, UI_MSG_FACTION_MAX_1,
                                     UI_MSG_FACTION_MAX_3, UI_MSG_FACTION_MAX_5})
            FrameRegisterMsg(id, msgId);
    }
    void OnDestroy() override {
        // The member starts at CHAR_FACTIONS, so a row that was never given a faction has no icon
        // list to return.
        if (m_charFaction < CHAR_FACTIONS)
            UiSharedImageListGive(&s_icons[m_charFaction]);
    }
    void AttribFactionItemUpdate() {
        const AttribFactionInfo &info = FACTIONS[m_charFaction];
        ASSERTMSG(info.availStat < CHAR_STATS, "charStatFactionAvail < CHAR_STATS");
        const auto value = uint32_t(CharCliStatGet(info.availStat));
        const uint32_t maximum = AttribFactionGetMax(m_charFaction);
        // The bar takes the maximum before the value, but its text has the value first: 120 points
        // of 900 are passed as 900, 120 and encoded as 120, 900.
        AttribRowSetBar(
            FrameGetChild(ThisFrame(), ATTRIB_FACTION_CHILD_BAR), maximum, value,
            TextEncode(ATTRIB_TEXT_FACTION_BAR, TEXT_PARAM_NUM1, value, TEXT_PARAM_NUM1 + 1, maximum, TEXT_PARAM_NONE));
    }
    void Notice(uint32_t msgId, const void *msg) {
        const AttribFactionInfo &info = FACTIONS[m_charFaction];
        // For a statistic message msg is not a pointer but the statistic's number, and it must not
        // be dereferenced. Faction 1, for example, updates on statistic 3 and on
        // UI_MSG_FACTION_MAX_3 and ignores the rest.
        if (msgId == UI_MSG_STAT_CHANGED ? reinterpret_cast<uintptr_t>(msg) == info.availStat : msgId == info.maxMsg)
            AttribFactionItemUpdate();
    }
    FrameSize Arrange(float w, float h, bool place) override {
        AttribRowArranger a(ThisFrame(), w, h, place, m_edges);
        const float top = a.m.y1;
        P icon{};
        icon.inputMask = P::INPUT_WIDTH | P::INPUT_HEIGHT;
        icon.width = ICON_SIZE;
        icon.height = ICON_SIZE;
        // The icon uses up width but no height, so the name and the bar stack up beside it and not
        // below it.
        a.Put(ATTRIB_FACTION_CHILD_ICON, P::TOP | P::LEFT | P::CONSUME_H, &icon);
        a.Shrink(ICON_GAP, P::LEFT);
        a.Put(ATTRIB_FACTION_CHILD_NAME, P::TOP | P::FILL_H | P::CONSUME_V);
        a.Put(ATTRIB_FACTION_CHILD_BAR, P::TOP | P::FILL_H | P::CONSUME_V);
        // Placing from the top lowers y1, so the difference is the height used by the name and the
        // bar. If they took 20, another 12 is removed to make the row as high as the icon; if they
        // took 40, nothing is added.
        const float taken = top - a.m.y1;
        if (ICON_SIZE - taken > 0)
            a.Shrink(ICON_SIZE - taken, P::TOP);
        return a.Finish(ATTRIB_FACTION_CHILD_SEPARATOR);
    }

    uint32_t m_charFaction = CHAR_FACTIONS;
};

// --------------------------------------------------------------------- page
class CAttribFactionsPage : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        const FrameId rows = AttribPageCreateRows(id);
        // The number is passed twice: as the item code, by which the page later shows and moves
        // the row, and as the create parameter the row reads.
        for (uint32_t f = 0; f < CHAR_FACTIONS; ++f)
            CtlFrameListAddItem(rows, 0, int32_t(f), AttribFactionItemProc, f);
        AttribFactionsPageUpdate();
        FrameRegisterMsg(id, UI_MSG_STAT_CHANGED);
    }
    void OnLayout(const FrameMsgSize *size) override { AttribPageLayout(ThisFrame(), size); }
    void AttribFactionsPageUpdate() {
        const FrameId rows = AttribPageGetRows(ThisFrame());
        if (!rows)
            return;
        const bool shown = AttribFactionsShown();
        // Factions 0, 1 and 3 appear and vanish together; there is no test for a single one of
        // them.
        for (const uint32_t f : {0u, 1u, 3u})
            CtlFrameListShowItem(rows, int32_t(f), shown ? 1 : 0);
        CtlFrameListShowItem(rows, int32_t(FACTION_ALWAYS), 1);
        // Rows were added as 0, 1, 2, 3, so this move gives the order 2, 0, 1, 3.
        CtlFrameListMoveItem(rows, int32_t(FACTION_ALWAYS), CTL_FRAMELIST_FIRST, 0);
        // This must come last, because showing and moving rows changes which one is first or last.
        AttribPageUpdateEdges(rows);
    }
};

}  // namespace

// Shared by the factions and titles pages: 1 for the first shown row, 2 for
// the last (3 when one row is both), 0 for a hidden row.
void AttribPageUpdateEdges(FrameId rows) {
    FrameId first = 0, last = 0;
    CtlFrameListGetShownItem(rows, CTL_FRAMELIST_FIRST, 0, &first, nullptr);
    CtlFrameListGetShownItem(rows, CTL_FRAMELIST_LAST, 0, &last, nullptr);
    // Hidden rows are visited as well and sent 0, so a mark from an earlier pass does not linger
    // on them.
    for (FrameId row = FrameGetRelation(rows, FRAME_RELATION_FIRST_CHILD, 0); row;
         row = FrameGetRelation(rows, FRAME_RELATION_NEXT_CHILD, row)) {
        uint32_t edges = 0;
        if (FrameIsShown(row))
            edges = (row == first ? ATTRIB_EDGE_FIRST : 0) | (row == last ? ATTRIB_EDGE_LAST : 0);
        FrameSendMsg(row, ATTRIB_MSG_EDGES, FrameMsgFromValue(int32_t(edges)), nullptr);
    }
}

// Gives 0 when the page or its view does not exist, which callers can test before touching the
// list.
FrameId AttribPageGetRows(FrameId page) {
    const FrameId view = page ? FrameGetChild(page, ATTRIB_FACTIONS_CHILD_VIEW) : 0;
    return view ? CtlViewGetPage(view) : 0;
}

// The frame list is made by the view as its page, not as a direct child of the given frame, so it
// is fetched through the view afterwards.
FrameId AttribPageCreateRows(FrameId page) {
    const CtlViewChild rows{0, CtlFrameListProc, 0};
    const FrameId view = FrameCreate(page, VIEW_STYLES, ATTRIB_FACTIONS_CHILD_VIEW, UiCtlViewProc,
                                     reinterpret_cast<uintptr_t>(&rows), nullptr);
    FramePushClass(view, UiCtlPanelProc, 0);
    return AttribPageGetRows(page);
}

void AttribPageLayout(FrameId page, const FrameMsgSize *size) {
    FrameRect m{0, 0, size->width, size->height};
    FrameMarginsPlace(FrameGetChild(page, ATTRIB_FACTIONS_CHILD_VIEW), P::FILL_H | P::FILL_V, &m, nullptr);
}

// Null for a number outside the table; the tip text relies on this and falls back to a fixed text.
const AttribFactionInfo *AttribFactionGetInfo(uint32_t faction) {
    return faction < CHAR_FACTIONS ? &FACTIONS[faction] : nullptr;
}

uint32_t AttribFactionGetMax(uint32_t faction) {
    switch (faction) {
    case 0: return CharCliFactionMaxGet0();
    case 1: return CharCliFactionMaxGet1();
    case 2: return CharCliFactionMaxGet2();
    case 3: return CharCliFactionMaxGet3();
    default: ASSERTMSG(false, "No valid case for switch variable 'charStatFactionAvail'"); return 0;
    }
}

bool AttribFactionsShown() {
    // The world is read only when the mission is known. The statistics are the tip statistics of
    // factions 0, 1 and 3; that of faction 2 is left out because its row shows anyway.
    return (AttribMissionKnown() && MissionCliGetMissionWorld() == WORLD_ALL_FACTIONS) || CharCliStatGet(2) || CharCliStatGet(4) ||
           CharCliStatGet(6);
}

const char16_t *AttribFactionTipText(uint32_t faction) {
    const AttribFactionInfo *info = AttribFactionGetInfo(faction);
    if (!info)
        return TextEncodeId(TEXT_NONE);
    return TextEncode(info->tipId, TEXT_PARAM_NUM1, uint32_t(CharCliStatGet(info->tipStat)), TEXT_PARAM_NONE);
}

int32_t AttribFactionsPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_STAT_CHANGED) {
        // Statistic 6 belongs to faction 3, whose row shows once it is set.
        const auto stat = reinterpret_cast<uintptr_t>(msg);
        // The numbers must match the statistics tested in AttribFactionsShown, or a change could
        // leave the rows as they were. The slot is checked because a message may find no page
        // object.
        if (hdr->param && *hdr->param && (stat == 2 || stat == 4 || stat == 6))
            UiCtlInstancePtr<CAttribFactionsPage>(hdr)->AttribFactionsPageUpdate();
        return 0;
    }
    return UiCtlInstanceProc<CAttribFactionsPage>(hdr, msg, out);
}

int32_t AttribFactionItemProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Edge messages are taken here first and do not reach the instance procedure.
    if (AttribRowTakeEdges(hdr, msg))
        return 0;
    CAttribFactionItem *self = hdr->param && *hdr->param ? UiCtlInstancePtr<CAttribFactionItem>(hdr) : nullptr;
    switch (hdr->msgId) {
    case UI_MSG_STAT_CHANGED:
    case UI_MSG_FACTION_MAX_1:
    case UI_MSG_FACTION_MAX_3:
    case UI_MSG_FACTION_MAX_11:
    case UI_MSG_FACTION_MAX_5:
        if (self)
            self->Notice(hdr->msgId, msg);
        return 0;
    default:
        break;
    }
    return UiCtlInstanceProc<CAttribFactionItem>(hdr, msg, out);
}
