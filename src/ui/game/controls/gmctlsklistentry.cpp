/*
 * Runs one skill of a skill list as a frame, shown as a bare icon or as a row with icon, name and
 * either stats or a tag. A heap record hangs on the frame's parameter from the create to the
 * destroy message, and the other handlers work on it. A new entry has no view and no children;
 * each change of view mode destroys the children and builds new ones, which layout, hover and
 * selection then find by child code. The name comes separately as a text message, before or after
 * its label exists, so the record keeps it. A press asks the parent in steps whether to start a
 * drag and how large.
 */
#include "ui/game/controls/gmctlsklistentry.h"

#include <algorithm>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlstr.h"
#include "const/constskill.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "ui/game/controls/gmctlselection.h"
#include "ui/game/controls/gmctlskcard.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/game/controls/gmctlskstat.h"
#include "ui/game/skills/gmskhelpers.h"
#include "ui/game/skills/gmtipskill.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t DRAG_BUTTON = 0;
// Skill ids and copy numbers each get 16 bits of an entry's code.
constexpr uint32_t COPY_LIMIT = 1u << 16;
constexpr uint32_t STYLE_NAME = 0x80100;
constexpr uint32_t STYLE_TAG = 0x88100;
constexpr int32_t TEXT_STYLE_NAME = 0;
constexpr int32_t TEXT_STYLE_TAG = 2;
constexpr int32_t LAYER_SELECTION = -1;
constexpr uint32_t SKILLFLAG_NAME_COLOR = 0x2000000;
constexpr uint32_t COLOR_FLAGGED = 0xFFB932E6;
constexpr uint32_t COLOR_ELITE = 0xFFE6B932;
constexpr uint32_t TAG_FLAGS = GM_SKILL_LIST_ENTRY_FLAG_TAG_A | GM_SKILL_LIST_ENTRY_FLAG_TAG_B;

// Tooltip anchors: an icon's tip opens above it to the right; a row's below
// it, toward the middle of the screen.
constexpr uint32_t TIP_ICON_FRAME = FRAME_TIP_RIGHT | FRAME_TIP_TOP, TIP_ICON_TIP = FRAME_TIP_BOTTOM | FRAME_TIP_LEFT;
// Named for the half of the screen the row is in. In the right half the tip's top right corner
// meets the row's bottom left one, so the tip extends to the left.
constexpr uint32_t TIP_RIGHT_FRAME = FRAME_TIP_BOTTOM | FRAME_TIP_LEFT, TIP_RIGHT_TIP = FRAME_TIP_RIGHT | FRAME_TIP_TOP;
constexpr uint32_t TIP_LEFT_FRAME = FRAME_TIP_BOTTOM | FRAME_TIP_RIGHT, TIP_LEFT_TIP = FRAME_TIP_LEFT | FRAME_TIP_TOP;

// Detailed row: stat slots from the right, each 35 wide.
constexpr float STAT_WIDTH = 35;
// Indexed by the slots that GmCtlSkillStatChoose fills, so the order here must follow them.
constexpr int32_t STAT_CHILDREN[GM_SKILL_STAT_SLOTS] = {
    GM_CTL_SKILL_LIST_ENTRY_CHILD_STAT_COST, GM_CTL_SKILL_LIST_ENTRY_CHILD_STAT_ACTIVATION,
    GM_CTL_SKILL_LIST_ENTRY_CHILD_STAT_RECHARGE, GM_CTL_SKILL_LIST_ENTRY_CHILD_STAT_EXTRA};

// Owned by the frame: allocated in Create, freed on the destroy message. The skill and the flags
// stay as created; the agent, name and view mode change by message.
struct EntryRecord {
    FrameId frameId;
    uint32_t m_skillId;
    uint32_t flags;
    // 0 until a message sets it; the tooltip then uses the generic power.
    uint32_t agent;
    // Empty until the first text message.
    std::u16string name;
    uint32_t m_viewMode;
};

// Null when the frame has no parameter slot or the slot is zero, as it is after the destroy
// message.
EntryRecord *Record(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<EntryRecord *>(*hdr->param) : nullptr;
}

bool IsIconView(uint32_t mode) {
    return mode == GM_CTL_SKILL_LIST_ENTRY_VIEW_LARGE || mode == GM_CTL_SKILL_LIST_ENTRY_VIEW_SMALL;
}

// A tag stands on its own label only over a desaturated icon; otherwise it
// follows the name.
bool HasTagLabel(uint32_t flags) {
    // Tag A alone gives false and the name carries the tag; tag A with the desaturated flag gives
    // true; the desaturated flag alone gives false.
    return (flags & TAG_FLAGS) && (flags & GM_SKILL_LIST_ENTRY_FLAG_DESATURATED);
}

// Tag A wins when both flags are set. With neither flag the answer would be tag B, so callers test
// for a tag first.
uint32_t TagText(uint32_t flags) {
    return (flags & GM_SKILL_LIST_ENTRY_FLAG_TAG_A) ? GM_CTL_SKILL_LIST_TEXT_TAG_A : GM_CTL_SKILL_LIST_TEXT_TAG_B;
}

// The entry's icon and its drag frame show the same.
void SendIcon(FrameId icon, uint32_t skill, uint32_t flags) {
    // The message asks the opposite question, so an allowed skill sends 0.
    FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_NOT_ALLOWED, FrameMsgFromValue(GmSkillIsAllowedOnMap(skill) ? 0 : 1), nullptr);
    FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_DESATURATE, FrameMsgFromValue(flags & GM_SKILL_LIST_ENTRY_FLAG_DESATURATED), nullptr);
    FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SKILL, FrameMsgFromValue(skill), nullptr);
}

// The agent is part of the tooltip's data, so this runs again whenever the agent changes.
void SetTooltip(const EntryRecord *entry) {
    const TipSkillMsgCreate tip{entry->m_skillId, 0, entry->agent ? GM_TIP_SKILL_POWER_AGENT : GM_TIP_SKILL_POWER_GENERAL,
                                entry->agent, 0};
    FrameSetTooltip(entry->frameId, 0, GmTipSkillProc, &tip, sizeof(tip));
}

// Depends on the view mode and, for rows, on the position, so it runs after a change of either.
void PlaceTooltip(const EntryRecord *entry) {
    const FrameId id = entry->frameId;
    uint32_t frameAnchor = TIP_ICON_FRAME, tipAnchor = TIP_ICON_TIP;
    if (!IsIconView(entry->m_viewMode)) {
        const FrameRect rect = FrameGetFrameRect(id);
        // Compares the middles: on a root 1000 wide, a row from 600 to 900 has its middle at 750,
        // past 500, and counts as right. A row exactly in the middle counts as left.
        const bool right = (rect.x0 + rect.x1) / 2 > FrameGetRootSize().w / 2;
        frameAnchor = right ? TIP_RIGHT_FRAME : TIP_LEFT_FRAME;
        tipAnchor = right ? TIP_RIGHT_TIP : TIP_LEFT_TIP;
    }
    FrameSetTooltipPlacement(id, frameAnchor, tipAnchor, {0, 0});
}

void UpdateName(const EntryRecord *entry) {
    const FrameId label = FrameGetChild(entry->frameId, GM_CTL_SKILL_LIST_ENTRY_CHILD_NAME);
    // Icon views have no label. The name waits in the record until CreateRow makes one and calls
    // this again.
    if (!label)
        return;
    // Only the name joined with its tag needs coded text; the name alone is already decoded and is
    // set as it is.
    if ((entry->flags & TAG_FLAGS) && !HasTagLabel(entry->flags))
        CtlTextSetCodedText(label, TextEncode(GM_CTL_SKILL_LIST_TEXT_NAME_TAG, TEXT_PARAM_STR1, entry->name.c_str(),
                                              TEXT_PARAM_CODED1 + 1, TextEncodeId(TagText(entry->flags)),
                                              TEXT_PARAM_NONE));
    else
        CtlTextSetText(label, entry->name.c_str());
}

// Adds what a row has beyond the icon, which SetViewMode has already created.
void CreateRow(const EntryRecord *entry) {
    const FrameId id = entry->frameId;
    const uint32_t skill = entry->m_skillId;
    const FrameId selection =
        FrameCreate(id, 0, GM_CTL_SKILL_LIST_ENTRY_CHILD_SELECTION, GmCtlSelectionProc, 0, nullptr);
    // Layout spreads this frame over the row, where the icon and the texts also lie, so it is
    // given a layer of its own.
    FrameSetLayer(selection, LAYER_SELECTION);

    const FrameId name = FrameCreate(id, STYLE_NAME, GM_CTL_SKILL_LIST_ENTRY_CHILD_NAME, CtlTextProc, 0, nullptr);
    FrameSetTextStyle(name, TEXT_STYLE_NAME);
    const ConstSkill &data = ConstSkillGet(skill);
    uint32_t color = 0;
    // Tested before elite, so a skill with both flags gets the flagged color. A skill with neither
    // sends no color and keeps the label's own.
    if (data.flags & SKILLFLAG_NAME_COLOR)
        color = COLOR_FLAGGED;
    else if (data.flags & SKILLFLAG_ELITE)
        color = COLOR_ELITE;
    if (color)
        FrameSendMsg(name, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
    // The name may have arrived before this label existed; without this call the label would stay
    // empty until the next text message.
    UpdateName(entry);

    if (HasTagLabel(entry->flags)) {
        const FrameId tag = FrameCreate(id, STYLE_TAG, GM_CTL_SKILL_LIST_ENTRY_CHILD_TAG, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(tag, TEXT_STYLE_TAG);
        CtlTextSetCodedText(tag, TextEncodeId(TagText(entry->flags)));
        // A tag label takes the place of the stats; Layout relies on this and looks for stats only
        // when there is no tag.
        return;
    }
    uint32_t types[GM_SKILL_STAT_SLOTS];
    GmCtlSkillStatChoose(skill, types);
    for (uint32_t i = 0; i < GM_SKILL_STAT_SLOTS; ++i) {
        // An unused slot gets no child; Layout decides whether its space stays open.
        if (types[i] == GM_SKILL_STAT_NONE)
            continue;
        // Lives only for this pass of the loop, so the stat frame has to take what it needs while
        // it is being created.
        const GmCtlSkillStatCreate stat{skill, types[i]};
        FrameCreate(id, 0, STAT_CHILDREN[i], GmCtlSkillStatProc, reinterpret_cast<uintptr_t>(&stat), nullptr);
    }
}

void SetViewMode(EntryRecord *entry, uint32_t mode) {
    // Setting the mode it already has keeps the children and whatever hover or selection they
    // show.
    if (mode == entry->m_viewMode)
        return;
    const FrameId id = entry->frameId;
    entry->m_viewMode = mode;
    // The new children reuse the same codes, so the old ones must go first.
    FrameDestroyChildren(id);
    switch (mode) {
    case GM_CTL_SKILL_LIST_ENTRY_VIEW_LARGE:
    case GM_CTL_SKILL_LIST_ENTRY_VIEW_SMALL:
    case GM_CTL_SKILL_LIST_ENTRY_VIEW_DETAILED: {
        const FrameId icon = FrameCreate(id, 0, GM_CTL_SKILL_LIST_ENTRY_CHILD_ICON, GmCtlSkillImageProc, 0, nullptr);
        // The entry acts on the mouse itself: DragStart handles the press, and Hover passes the
        // hovering on to the icon or the selection.
        FrameSetMouseFlags(icon, 0, ~0u);
        SendIcon(icon, entry->m_skillId, entry->flags);
        if (mode == GM_CTL_SKILL_LIST_ENTRY_VIEW_DETAILED)
            CreateRow(entry);
        break;
    }
    case GM_CTL_SKILL_LIST_ENTRY_VIEW_NONE:
        break;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'm_viewMode'");
    }
    // Icons and rows use different tooltip anchors, and the measured size follows the mode, so
    // placement, layout and size are all renewed.
    PlaceTooltip(entry);
    FrameInvalidateLayout(id);
    FrameInvalidateSize(id);
}

// Each placement that consumes takes its width out of m, so the order of the calls decides where
// the children stand. The name comes last and gets what is left.
void Layout(const EntryRecord *entry, const FrameMsgSize *size) {
    const FrameId id = entry->frameId;
    auto child = [id](int32_t code) { return FrameGetChild(id, code); };
    FrameRect m{0, 0, size->width, size->height};
    if (IsIconView(entry->m_viewMode)) {
        // Insets all four sides: an entry of 40 by 40 holds an icon of 36 by 36.
        FrameMarginsShrink(2, P::BOTTOM | P::LEFT | P::RIGHT | P::TOP, &m);
        FrameMarginsPlace(child(GM_CTL_SKILL_LIST_ENTRY_CHILD_ICON), P::FILL_H | P::FILL_V, &m, nullptr);
        return;
    }
    if (entry->m_viewMode != GM_CTL_SKILL_LIST_ENTRY_VIEW_DETAILED)
        return;
    FrameMarginsShrink(1, P::BOTTOM, &m);
    FrameMarginsPlace(child(GM_CTL_SKILL_LIST_ENTRY_CHILD_SELECTION), P::FILL_H | P::FILL_V, &m, nullptr);
    FrameMarginsShrink(1, P::LEFT, &m);
    // A square icon two less than the row's height: 22 in a row of 24. The lower bound keeps a row
    // under 2 high from giving a negative size.
    const float side = std::max(size->height - 2, 0.0f);
    P iconSize{P::INPUT_WIDTH | P::INPUT_HEIGHT, side, side, 0, 0, 0, 0};
    FrameMarginsPlace(child(GM_CTL_SKILL_LIST_ENTRY_CHILD_ICON), P::CONSUME_H | P::LEFT | P::CENTER, &m, &iconSize);
    FrameMarginsShrink(2, P::RIGHT, &m);
    if (const FrameId tag = child(GM_CTL_SKILL_LIST_ENTRY_CHILD_TAG)) {
        FrameRect below = m;
        // Only the copy is lowered. Taking back just the horizontal edges keeps m's top, which is
        // lowered by 8 for the name further down; otherwise the name would start 16 down.
        FrameMarginsShrink(8, P::TOP, &below);
        FrameMarginsPlace(tag, P::CONSUME_H | P::TOP | P::RIGHT, &below, nullptr);
        m.x0 = below.x0, m.x1 = below.x1;
    } else {
        // Runs from the right edge inward, so on screen the order is cost, activation, recharge.
        for (int32_t code : {GM_CTL_SKILL_LIST_ENTRY_CHILD_STAT_RECHARGE, GM_CTL_SKILL_LIST_ENTRY_CHILD_STAT_ACTIVATION,
                             GM_CTL_SKILL_LIST_ENTRY_CHILD_STAT_COST}) {
            if (const FrameId stat = child(code)) {
                P width{P::INPUT_MIN_WIDTH, STAT_WIDTH, 0, 0, 0, 0, 0};
                FrameMarginsPlace(stat, P::CONSUME_H | P::RIGHT | P::CENTER, &m, &width);
            } else {
                // Leaves the column open, so the stats of rows above and below stay aligned:
                // without an activation, cost still stands 35 further left.
                FrameMarginsShrink(STAT_WIDTH, P::RIGHT, &m);
            }
        }
        // The extra stat stands left of the cost column; when it is absent no space is kept and
        // the name gets it.
        if (const FrameId extra = child(GM_CTL_SKILL_LIST_ENTRY_CHILD_STAT_EXTRA))
            FrameMarginsPlace(extra, P::CONSUME_H | P::RIGHT | P::CENTER, &m, nullptr);
    }
    FrameMarginsShrink(3, P::LEFT, &m);
    FrameMarginsShrink(5, P::RIGHT, &m);
    FrameMarginsShrink(8, P::TOP, &m);
    FrameMarginsPlace(child(GM_CTL_SKILL_LIST_ENTRY_CHILD_NAME), P::CONSUME_H | P::TOP | P::LEFT, &m, nullptr);
}

// A row takes the full width offered at a fixed height. Without a view the entry measures zero and
// takes no room.
void Measure(const EntryRecord *entry, const FrameMsgMeasure *measure) {
    float w = 0, h = 0;
    switch (entry->m_viewMode) {
    case GM_CTL_SKILL_LIST_ENTRY_VIEW_LARGE: w = h = GM_CTL_SKILL_LIST_ENTRY_LARGE; break;
    case GM_CTL_SKILL_LIST_ENTRY_VIEW_SMALL: w = h = GM_CTL_SKILL_LIST_ENTRY_SMALL; break;
    case GM_CTL_SKILL_LIST_ENTRY_VIEW_DETAILED:
        w = measure->maxWidth;
        h = GM_CTL_SKILL_LIST_ENTRY_ROW;
        break;
    default: break;
    }
    measure->size[0] = w;
    measure->size[1] = h;
}

void DragStart(const EntryRecord *entry, const FrameMsgMouse *press) {
    if (press->button != DRAG_BUTTON)
        return;
    // The parent's answers may destroy the entry: keep what the drag needs.
    const FrameId id = entry->frameId;
    const GmSkillListEntry copy{entry->m_skillId, entry->flags};
    const uint32_t agent = entry->agent;
    // Sent for each press of the drag button, even when no drag follows. From here on the record
    // may be gone, so only the local copies are used and the frame is checked after each
    // notification.
    FrameNotifyParent(id, GM_CTL_SKILL_LIST_ENTRY_NOTIFY_PRESSED, 0, 0);
    if (!FrameIsValid(id))
        return;
    // Starts at 0, so a parent that leaves it alone refuses the drag.
    uint32_t allowed = 0;
    FrameNotifyParent(id, GM_CTL_SKILL_LIST_ENTRY_NOTIFY_DRAG_QUERY, reinterpret_cast<intptr_t>(&allowed), 0);
    if (!allowed || !FrameIsValid(id))
        return;
    // The default size, which the parent may overwrite through the pointer.
    float size = GM_CTL_SKILL_LIST_ENTRY_DRAG_SIZE;
    FrameNotifyParent(id, GM_CTL_SKILL_LIST_ENTRY_NOTIFY_DRAG_SIZE, reinterpret_cast<intptr_t>(&size), 0);
    if (!FrameIsValid(id))
        return;
    // Half the size in both directions puts the hold point at the icon's middle: 24, 24 for a size
    // of 48.
    const FrameId drag = FrameCreateDragFrame(0, GmCtlSkillImageProc, 0, {size, size}, {size / 2, size / 2});
    SendIcon(drag, copy.skillId, copy.flags);
    const GmSkillDrag payload{copy.skillId, agent, GM_SKILL_DRAG_NOT_FROM_BAR};
    FrameDragBegin(id, DRAG_BUTTON, 0, MOUSE_OP_DRAG_SKILL, &payload, sizeof(payload));
}

void Create(const FrameMsgHdr *hdr, const void *msg) {
    // The slot must exist and be empty, or an earlier record would be lost.
    ASSERTMSG(hdr->param && !*hdr->param, "!obj");
    const auto *param = reinterpret_cast<const GmSkillListEntry *>(*static_cast<const uintptr_t *>(msg));
    ASSERTMSG(param, "msg.createParam");
    ASSERTMSG(param->skillId, "m_skillId");
    const FrameId id = hdr->frameId;
    auto *entry = new EntryRecord{id, param->skillId, param->flags, 0, {}, GM_CTL_SKILL_LIST_ENTRY_VIEW_NONE};
    *hdr->param = reinterpret_cast<uintptr_t>(entry);
    // The record is already in the slot, so the text message finds it however soon it comes.
    FrameDecodeText(id, TextEncodeId(ConstSkillGet(entry->m_skillId).nameId), 0);
    SetTooltip(entry);
    FrameRegisterMsg(id, FRAME_MSG_LANGUAGE);
}

// The part that shows hovering differs by view: the icon itself, or the selection frame of a row.
// Without a view there is no child to tell.
void Hover(const EntryRecord *entry, uint32_t over) {
    const FrameId id = entry->frameId;
    if (IsIconView(entry->m_viewMode))
        FrameSendMsg(FrameGetChild(id, GM_CTL_SKILL_LIST_ENTRY_CHILD_ICON), GM_CTL_SKILL_IMAGE_MSG_HOVER, FrameMsgFromValue(over),
                     nullptr);
    else if (entry->m_viewMode == GM_CTL_SKILL_LIST_ENTRY_VIEW_DETAILED)
        FrameSendMsg(FrameGetChild(id, GM_CTL_SKILL_LIST_ENTRY_CHILD_SELECTION), GM_CTL_SELECTION_MSG_HOVER,
                     FrameMsgFromValue(over), nullptr);
}

// Icon views have no selection frame, so the icon shows the selection with its drop target look.
void Selected(const EntryRecord *entry, uint32_t selected) {
    const FrameId id = entry->frameId;
    if (IsIconView(entry->m_viewMode))
        FrameSendMsg(FrameGetChild(id, GM_CTL_SKILL_LIST_ENTRY_CHILD_ICON), GM_CTL_SKILL_IMAGE_MSG_DROP_TARGET,
                     FrameMsgFromValue(selected), nullptr);
    else if (entry->m_viewMode == GM_CTL_SKILL_LIST_ENTRY_VIEW_DETAILED)
        FrameSendMsg(FrameGetChild(id, GM_CTL_SKILL_LIST_ENTRY_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SELECTED,
                     FrameMsgFromValue(selected), nullptr);
}

}  // namespace

// Messages that end in break also get the default handling; those that return 0 are finished here.
// Creation comes before the record is looked up, because it makes the record.
int32_t GmCtlSkillListEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        Create(hdr, msg);
        return 0;
    }
    EntryRecord *entry = Record(hdr);
    if (!entry)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
        // Clearing the slot after the delete sends later messages to the default handling instead
        // of to freed memory.
        delete entry;
        *hdr->param = 0;
        break;
    case FRAME_MSG_MOUSE_DOWN:
        // The entry may be destroyed in there, so nothing after this call touches the record.
        DragStart(entry, static_cast<const FrameMsgMouse *>(msg));
        break;
    case FRAME_MSG_MOUSE_OVER:
        Hover(entry, uint32_t(FrameMsgValue(msg)) ? 1 : 0);
        break;
    case FRAME_MSG_DRAG_END:
        FrameCloseDragFrame();
        break;
    case FRAME_MSG_MOVED:
        // A move can carry a row into the other half of the screen, which flips its tooltip.
        PlaceTooltip(entry);
        break;
    case FRAME_MSG_SIZE:
        Layout(entry, static_cast<const FrameMsgSize *>(msg));
        return 0;
    case FRAME_MSG_MEASURE:
        Measure(entry, static_cast<const FrameMsgMeasure *>(msg));
        return 0;
    case FRAME_MSG_TEXT: {
        const auto *text = static_cast<const FrameMsgText *>(msg);
        entry->name = text->text ? text->text : u"";
        UpdateName(entry);
        // Create requests the text with 0, a language change with the message's flag; the parent
        // hears of the name only when the parameter is 0.
        if (text->param == 0)
            FrameNotifyParent(entry->frameId, GM_CTL_SKILL_LIST_ENTRY_NOTIFY_NAME, 0, 0);
        return 0;
    }
    case FRAME_MSG_LANGUAGE:
        FrameDecodeText(entry->frameId, TextEncodeId(ConstSkillGet(entry->m_skillId).nameId),
                        static_cast<const FrameMsgLanguage *>(msg)->flag);
        break;
    case GM_CTL_SKILL_LIST_ENTRY_MSG_DESELECTED:
        Selected(entry, 0);
        return 0;
    case GM_CTL_SKILL_LIST_ENTRY_MSG_SELECTED:
        // The style blocks only selecting; a deselect message gets through regardless.
        if (!(hdr->styles & GM_CTL_SKILL_LIST_ENTRY_STYLE_NO_SELECT))
            Selected(entry, 1);
        return 0;
    case GM_CTL_SKILL_LIST_ENTRY_MSG_GET_NAME:
        ASSERTMSG(out, "decodedText");
        *static_cast<std::u16string *>(out) = entry->name;
        return 0;
    case GM_CTL_SKILL_LIST_ENTRY_MSG_GET_ENTRY:
        ASSERTMSG(out, "entry");
        *static_cast<GmSkillListEntry *>(out) = {entry->m_skillId, entry->flags};
        return 0;
    case GM_CTL_SKILL_LIST_ENTRY_MSG_AGENT:
        // Setting the same agent again leaves the tooltip untouched.
        if (uint32_t(FrameMsgValue(msg)) != entry->agent) {
            entry->agent = uint32_t(FrameMsgValue(msg));
            SetTooltip(entry);
        }
        return 0;
    case GM_CTL_SKILL_LIST_ENTRY_MSG_VIEW_MODE:
        SetViewMode(entry, uint32_t(FrameMsgValue(msg)));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Packs both numbers into one child code, unique per skill and copy: skill 5, copy 2 gives 5 + 2 *
// 65536 = 131077. Either number at 65536 or above would run into the other and is refused.
int32_t GmCtlSkillListEntryCode(uint32_t skillId, uint32_t copy) {
    ASSERTMSG(skillId < COPY_LIMIT, "skillId < (1 << 16)");
    ASSERTMSG(copy < COPY_LIMIT, "copyIndex < (1 << 16)");
    return int32_t(skillId + copy * COPY_LIMIT);
}

// Not a three-way comparison: 1 when a sorts after b, 0 when it sorts before or the names are
// equal. An entry whose name has not arrived yet compares as an empty string.
int32_t GmCtlSkillListEntryCompareNames(FrameId a, FrameId b) {
    std::u16string nameA, nameB;
    FrameSendMsg(a, GM_CTL_SKILL_LIST_ENTRY_MSG_GET_NAME, nullptr, &nameA);
    FrameSendMsg(b, GM_CTL_SKILL_LIST_ENTRY_MSG_GET_NAME, nullptr, &nameB);
    return StrCmp(nameA.c_str(), nameB.c_str()) > 0 ? 1 : 0;
}
