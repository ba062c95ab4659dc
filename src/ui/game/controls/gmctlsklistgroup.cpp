/*
 * Drives one skill group frame and its two children, an optional header and a list of entries.
 * GmCtlSkillListGroupProc takes the messages of the frame; state that the children do not hold
 * lives in a GroupRecord, whose pointer sits in the frame's param slot from create to destroy.
 * Messages from the owner go down to the list and its entries, while child notifications come up
 * through OnNotify and leave under the group's own codes. A new group is collapsed and has no view
 * mode, so the owner sends both before entries can show. Parent notifications may end in the
 * group's destruction, which is why some paths check the frame before going on.
 */
#include "ui/game/controls/gmctlsklistgroup.h"

#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/ederror.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlgroupheader.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t STYLE_HEADER = 0x300;
constexpr uint32_t STYLE_LIST = 0x8300;
constexpr uint32_t HEADER_NAME_CHARS = 256;
// Height limit handed to an entry when only the width should restrict its preferred size.
constexpr float UNBOUNDED = 100000.0f;
// Stacks a frame at the top over the full width and takes its height off the remaining area, so
// the next frame lands below it. Measure uses it for the list as well.
constexpr uint32_t PLACE_HEADER = P::TOP | P::FILL_H | P::CONSUME_V;
// Taking the width off the row after each item is what moves the next item one cell to the right.
constexpr uint32_t PLACE_GRID_ITEM = P::TOP | P::LEFT | P::CONSUME_H;
// Frame list messages without a helper: remove an item, put one item back in
// sort order, set the layout function.
constexpr uint32_t FRAMELIST_MSG_REMOVE = 72;
constexpr uint32_t FRAMELIST_MSG_PLACE_ITEM = 81;
constexpr uint32_t FRAMELIST_MSG_SET_LAYOUT = 82;

// Allocated in Create and deleted on FRAME_MSG_DESTROY. The title is the record's own copy,
// because UpdateHeader needs it again after each change of the count.
struct GroupRecord {
    FrameId frameId;
    uint32_t agent;
    std::u16string title;
    // Counts every copy separately. Add and Remove keep it in step with the list, and the header
    // text is built from it.
    uint32_t m_entryCount;
    uint32_t expanded;
    uint32_t sortCode;
    // Kept here as well as in the entries so that Add can bring a new entry to the current mode.
    uint32_t viewMode;
};

// Gives null before Create has filled the slot and after destruction has zeroed it; the procedure
// then falls back to default handling.
GroupRecord *Record(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<GroupRecord *>(*hdr->param) : nullptr;
}

// Gives 0 for a group without a title. Callers use that as the test for whether there is a header.
FrameId Header(const GroupRecord *group) {
    return FrameGetChild(group->frameId, GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER);
}

FrameId List(const GroupRecord *group) {
    return FrameGetChild(group->frameId, GM_CTL_SKILL_LIST_GROUP_CHILD_LIST);
}

// Visits the entries in the list's child order. The next sibling is looked up from the current
// entry after f returns, so f must not destroy or move that entry.
template <class F>
void ForEachEntry(const GroupRecord *group, F f) {
    const FrameId list = List(group);
    for (FrameId at = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); at;
         at = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, at))
        f(at);
}

// Copies are numbered 0, 1, 2, ... without gaps: the count is the first
// missing index.
uint32_t CopyCount(const GroupRecord *group, uint32_t skill) {
    const FrameId list = List(group);
    uint32_t count = 0;
    // With copies 0, 1 and 2 present, the lookup of index 3 fails and the result is 3. An unknown
    // skill fails at once and gives 0.
    while (FrameGetChild(list, GmCtlSkillListEntryCode(skill, count)))
        ++count;
    return count;
}

// Must follow each change of m_entryCount, since the header receives finished text and does not
// watch the count itself. Does nothing without a header.
void UpdateHeader(const GroupRecord *group) {
    if (const FrameId header = Header(group))
        FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_NAME,
                     TextEncode(GM_CTL_SKILL_LIST_TEXT_GROUP_HEADER, TEXT_PARAM_CODED1, group->title.c_str(),
                                TEXT_PARAM_NUM1, group->m_entryCount, TEXT_PARAM_NONE),
                     nullptr);
}

// Icon views lay their entries out as a centred grid of equal cells.
FrameSize GridCell(const CtlFrameListItems *items, float maxW) {
    // The first entry stands for all, so the caller must have made sure that the list is not
    // empty.
    return FrameGetPreferredSize(items->frames[0], maxW, UNBOUNDED);
}

// A width of 300 with cells of 84 gives floor(3.57) = 3 columns. A width of 50 gives 0, raised to
// 1, so callers can divide and step by the result.
uint32_t GridColumns(float width, float cell) {
    if (cell <= 0)
        return 1;
    return std::max(uint32_t(1), uint32_t(std::max(0.0f, std::floor(width / cell))));
}

void GridLayout(const CtlFrameListItems *items, const FrameMsgSize *size) {
    if (!items->count)
        return;
    const FrameSize cell = GridCell(items, size->width);
    const uint32_t n = GridColumns(size->width, cell.w);
    // Centres the full columns: (300 - 3 * 84) / 2 = 24. In a list narrower than one cell this
    // goes negative, as in (50 - 84) / 2 = -17.
    const float x0 = (size->width - float(n) * cell.w) / 2;
    FrameRect m{0, 0, size->width, size->height};
    for (uint32_t first = 0; first < items->count; first += n) {
        // Each row works on a copy, because placing items uses up its width while m must keep the
        // full width for the next row.
        FrameRect row = m;
        row.x0 = x0;
        // Keeps room for whole cells when the list is too narrow: at width 50 the row runs from
        // -17 to 67 instead of ending at 50.
        row.x1 = std::max(row.x1, x0 + float(n) * cell.w);
        // A last row with fewer entries starts at the same x0, so its cells line up with the
        // columns above.
        for (uint32_t i = first; i < std::min(items->count, first + n); ++i) {
            P fixed{P::INPUT_WIDTH | P::INPUT_HEIGHT, cell.w, cell.h, 0, 0, 0, 0};
            FrameMarginsPlace(items->frames[i], PLACE_GRID_ITEM, &row, &fixed);
        }
        FrameMarginsShrink(cell.h, P::TOP, &m);
    }
}

// Has to derive cell and columns the same way as GridLayout, or the height reserved would not
// match the rows placed.
void GridMeasure(const CtlFrameListItems *items, const FrameMsgMeasure *measure) {
    if (!items->count) {
        measure->size[0] = measure->size[1] = 0;
        return;
    }
    const FrameSize cell = GridCell(items, measure->maxWidth);
    const uint32_t n = GridColumns(measure->maxWidth, cell.w);
    // Counts all columns that fit, even unfilled ones: five cells of 44 at width 300 measure 6 *
    // 44 = 264.
    measure->size[0] = cell.w * float(n);
    // Rounds the row count up: five entries in three columns give (5 + 2) / 3 = 2 rows.
    measure->size[1] = float((items->count + n - 1) / n) * cell.h;
}

void Create(const FrameMsgHdr *hdr, const void *msg) {
    ASSERTMSG(hdr->param && !*hdr->param, "!obj");
    const auto *param = reinterpret_cast<const GmCtlSkillListGroupCreate *>(*static_cast<const uintptr_t *>(msg));
    ASSERTMSG(param, "msg.createParam");
    const FrameId id = hdr->frameId;
    // Stored in the slot before the children are created, so a notification they raise already
    // finds the record.
    auto *group = new GroupRecord{
        id, 0, param->title ? param->title : u"", 0, 0, param->sortCode, GM_CTL_SKILL_LIST_ENTRY_VIEW_NONE};
    *hdr->param = reinterpret_cast<uintptr_t>(group);
    if (!group->title.empty()) {
        FrameCreate(id, STYLE_HEADER, GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER, UiCtlGroupHeaderProc, 0, nullptr);
        UpdateHeader(group);
    }
    const FrameId list =
        FrameCreate(id, STYLE_LIST, GM_CTL_SKILL_LIST_GROUP_CHILD_LIST, CtlFrameListSelectProc, 0, nullptr);
    CtlFrameListSetSortFunc(list, param->compare);
    // Matches the initial expanded value of 0. SetExpanded returns early on an equal value and
    // would not correct a list that started out shown.
    FrameShow(list, 0);
}

// Reports the selected entry: first that it changes, then what it is.
void Report(const GroupRecord *group, int32_t code) {
    const FrameId id = group->frameId;
    FrameNotifyParent(id, GM_CTL_SKILL_LIST_GROUP_NOTIFY_SELECTING, 0, 0);
    // The parent may destroy the group while handling the notification, which deletes the record.
    // The id was copied beforehand, and group is not touched until this check has passed.
    if (!FrameIsValid(id))
        return;
    // Lives on this stack frame, so the pointer in the notification is good only while the parent
    // handles it; a receiver that keeps the entry must copy it.
    GmSkillListEntry entry{0, 0};
    FrameSendMsg(FrameGetChild(List(group), code), GM_CTL_SKILL_LIST_ENTRY_MSG_GET_ENTRY, nullptr, &entry);
    FrameNotifyParent(id, GM_CTL_SKILL_LIST_GROUP_NOTIFY_SELECTION, reinterpret_cast<intptr_t>(&entry), 0);
}

// Translates by source: the header's codes, then the list's own, then entry notifications that the
// list wraps in one of its own. Codes not named here stop at the group.
void OnNotify(const GroupRecord *group, const FrameMsgNotify *n) {
    const FrameId id = group->frameId;
    if (n->childCode == GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER) {
        if (n->notifyCode == UI_CTL_GROUP_HEADER_NOTIFY_OPEN)
            FrameNotifyParent(id, GM_CTL_SKILL_LIST_GROUP_NOTIFY_TOGGLE, 0, 0);
        else if (n->notifyCode == UI_CTL_GROUP_HEADER_NOTIFY_NAME && n->param1 == 0)
            FrameNotifyParent(id, GM_CTL_SKILL_LIST_GROUP_NOTIFY_REPOSITION, 0, 0);
        return;
    }
    if (n->childCode != GM_CTL_SKILL_LIST_GROUP_CHILD_LIST)
        return;
    switch (n->notifyCode) {
    case CTL_FRAMELIST_NOTIFY_ITEM: {
        // The list passes the entry's original notification by pointer in param1.
        const auto *item = reinterpret_cast<const FrameMsgNotify *>(n->param1);
        if (!item)
            return;
        switch (item->notifyCode) {
        case GM_CTL_SKILL_LIST_ENTRY_NOTIFY_DRAG_SIZE:
            // The parameters go on unchanged, so the owner writes its answer through param1
            // straight into the entry's variable.
            FrameNotifyParent(id, GM_CTL_SKILL_LIST_GROUP_NOTIFY_DRAG_SIZE, item->param1, item->param2);
            break;
        case GM_CTL_SKILL_LIST_ENTRY_NOTIFY_DRAG_QUERY:
            FrameNotifyParent(id, GM_CTL_SKILL_LIST_GROUP_NOTIFY_DRAG_QUERY, item->param1, item->param2);
            break;
        case GM_CTL_SKILL_LIST_ENTRY_NOTIFY_NAME:
            // The entry was added before its name was known; now that the comparison has a name to
            // work with, it is put in its place.
            FrameSendMsg(List(group), FRAMELIST_MSG_PLACE_ITEM, reinterpret_cast<const void *>(intptr_t(item->childCode)), nullptr);
            break;
        default: break;
        }
        return;
    }
    case CTL_FRAMELIST_NOTIFY_CLEARED:
        FrameNotifyParent(id, GM_CTL_SKILL_LIST_GROUP_NOTIFY_CLEARED, 0, 0);
        return;
    case CTL_FRAMELIST_NOTIFY_SELECTED:
        Report(group, int32_t(n->param1));
        return;
    default: return;
    }
}

void Add(GroupRecord *group, const GmSkillListEntry *entry, uint32_t styles) {
    ASSERTMSG(entry, "entry");
    // The count of existing copies is also the next free index: with two copies of skill 33
    // present, the new one gets index 2.
    const int32_t code = GmCtlSkillListEntryCode(entry->skillId, CopyCount(group, entry->skillId));
    // Only this style bit is passed on. It has the same value in the group's and the entry's
    // styles, so no translation is needed.
    const FrameId item = CtlFrameListAddItem(List(group), styles & GM_CTL_SKILL_LIST_GROUP_STYLE_NO_SELECT, code,
                                             GmCtlSkillListEntryProc, reinterpret_cast<uintptr_t>(entry));
    // A new entry has missed earlier agent and view mode messages, so the current values are sent
    // to it at once.
    FrameSendMsg(item, GM_CTL_SKILL_LIST_ENTRY_MSG_AGENT, FrameMsgFromValue(group->agent), nullptr);
    FrameSendMsg(item, GM_CTL_SKILL_LIST_ENTRY_MSG_VIEW_MODE, FrameMsgFromValue(group->viewMode), nullptr);
    ++group->m_entryCount;
    UpdateHeader(group);
}

void Remove(GroupRecord *group, uint32_t skill) {
    const uint32_t skillCopyCount = CopyCount(group, skill);
    ASSERTMSG(skillCopyCount, "skillCopyCount");
    ASSERTMSG(group->m_entryCount, "m_entryCount");
    // Taking the highest index keeps the numbering free of gaps, which CopyCount depends on.
    // Removing copy 0 of three would make the count read 0.
    FrameSendMsg(List(group), FRAMELIST_MSG_REMOVE,
                 reinterpret_cast<const void *>(intptr_t(GmCtlSkillListEntryCode(skill, skillCopyCount - 1))),
                 nullptr);
    --group->m_entryCount;
    UpdateHeader(group);
}

// Expects 0 or 1, which the message handler ensures; the comparison would otherwise treat two
// non-zero values as a change.
void SetExpanded(GroupRecord *group, uint32_t expanded) {
    if (expanded == group->expanded)
        return;
    group->expanded = expanded;
    const FrameId id = group->frameId;
    if (const FrameId header = Header(group))
        FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, FrameMsgFromValue(expanded), nullptr);
    FrameShow(List(group), expanded ? 1 : 0);
    // Both Layout and Measure depend on whether the list is shown, so the placement and the
    // preferred size are both out of date.
    FrameInvalidateLayout(id);
    FrameInvalidateSize(id);
}

void SetViewMode(GroupRecord *group, uint32_t mode) {
    if (mode == group->viewMode)
        return;
    group->viewMode = mode;
    ForEachEntry(group, [mode](FrameId entry) {
        FrameSendMsg(entry, GM_CTL_SKILL_LIST_ENTRY_MSG_VIEW_MODE, FrameMsgFromValue(mode), nullptr);
    });
    const bool grid = mode == GM_CTL_SKILL_LIST_ENTRY_VIEW_LARGE || mode == GM_CTL_SKILL_LIST_ENTRY_VIEW_SMALL;
    const FrameId list = List(group);
    // The detailed and empty modes hand back null for both functions, leaving the list to its own
    // arrangement. Layout and measure change together so that they agree.
    FrameSendMsg(list, FRAMELIST_MSG_SET_LAYOUT, reinterpret_cast<const void *>(grid ? GridLayout : nullptr), nullptr);
    CtlFrameListSetMeasureFunc(list, grid ? GridMeasure : nullptr);
}

void Layout(const GroupRecord *group, const FrameMsgSize *size) {
    if (size->width == 0 || size->height == 0)
        return;
    FrameRect m{0, 0, size->width, size->height};
    const FrameId header = Header(group);
    if (header)
        FrameMarginsPlace(header, PLACE_HEADER, &m, nullptr);
    const FrameId list = List(group);
    // A collapsed list keeps its old rectangle; expanding invalidates the layout, which brings the
    // group back here.
    if (!FrameIsShown(list))
        return;
    if (header)
        FrameMarginsShrink(GM_CTL_SKILL_LIST_GROUP_INDENT, P::LEFT, &m);
    FrameMarginsPlace(list, P::FILL_H | P::FILL_V, &m, nullptr);
}

// Follows the steps of Layout with the same indent. A collapsed group measures as its header
// alone, and an untitled collapsed one has height 0.
void Measure(const GroupRecord *group, const FrameMsgMeasure *measure) {
    FrameRect m{0, 0, measure->maxWidth, measure->maxHeight};
    // Starts at the full width offered, so the group asks for that width whatever its children
    // need.
    FrameSize occupied{measure->maxWidth, 0};
    const FrameId header = Header(group);
    if (header)
        FrameMarginsMeasure(header, PLACE_HEADER, &m, &occupied, nullptr);
    const FrameId list = List(group);
    if (FrameIsShown(list)) {
        if (header)
            FrameMarginsShrink(GM_CTL_SKILL_LIST_GROUP_INDENT, P::LEFT, &m);
        FrameMarginsMeasure(list, PLACE_HEADER, &m, &occupied, nullptr);
    }
    measure->size[0] = occupied.w;
    measure->size[1] = occupied.h;
}

}  // namespace

int32_t GmCtlSkillListGroupProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Handled before the record is looked up, since the slot is still empty at this point.
    if (hdr->msgId == FRAME_MSG_CREATE) {
        Create(hdr, msg);
        return 0;
    }
    GroupRecord *group = Record(hdr);
    if (!group)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
        // The slot is zeroed after this so that a later message to the frame cannot reach the
        // freed record. The message then continues to the default procedure.
        delete group;
        *hdr->param = 0;
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        OnNotify(group, static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case FRAME_MSG_SIZE:
        Layout(group, static_cast<const FrameMsgSize *>(msg));
        return 0;
    case FRAME_MSG_MEASURE:
        Measure(group, static_cast<const FrameMsgMeasure *>(msg));
        return 0;
    case GM_CTL_SKILL_LIST_GROUP_MSG_CLEAR_SELECTION:
        CtlFrameListClearSelection(List(group));
        return 0;
    case GM_CTL_SKILL_LIST_GROUP_MSG_SELECT_FIRST: {
        const FrameId list = List(group);
        if (CtlFrameListGetSelection(list, nullptr))
            return 0;
        if (const FrameId first = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0))
            CtlFrameListSelectItem(list, FrameGetChildCode(first));
        return 0;
    }
    case GM_CTL_SKILL_LIST_GROUP_MSG_ADD:
        Add(group, static_cast<const GmSkillListEntry *>(msg), hdr->styles);
        return 0;
    case GM_CTL_SKILL_LIST_GROUP_MSG_REMOVE:
        Remove(group, uint32_t(FrameMsgValue(msg)));
        return 0;
    case GM_CTL_SKILL_LIST_GROUP_MSG_IS_EMPTY:
        ASSERTMSG(out, "isEmpty");
        *static_cast<uint32_t *>(out) = CtlFrameListIsEmpty(List(group)) ? 1 : 0;
        return 0;
    case GM_CTL_SKILL_LIST_GROUP_MSG_GET_TITLE: {
        ASSERTMSG(out, "decodedText");
        auto *text = static_cast<std::u16string *>(out);
        // Cleared first, so a group without a header returns an empty text instead of what the
        // caller had in the string.
        text->clear();
        if (const FrameId header = Header(group)) {
            char16_t buffer[HEADER_NAME_CHARS] = {};
            const UiCtlGroupHeaderName name{buffer, HEADER_NAME_CHARS};
            FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_GET_NAME, &name, nullptr);
            *text = buffer;
        }
        return 0;
    }
    case GM_CTL_SKILL_LIST_GROUP_MSG_GET_SELECTION: {
        ASSERTMSG(out, "selection");
        auto *selection = static_cast<GmSkillListEntry *>(out);
        *selection = {0, 0};
        int32_t code = 0;
        const FrameId list = List(group);
        if (CtlFrameListGetSelection(list, &code))
            FrameSendMsg(FrameGetChild(list, code), GM_CTL_SKILL_LIST_ENTRY_MSG_GET_ENTRY, nullptr, selection);
        return 0;
    }
    case GM_CTL_SKILL_LIST_GROUP_MSG_COPY_COUNT:
        ASSERTMSG(out, "copyCount");
        *static_cast<uint32_t *>(out) = CopyCount(group, uint32_t(FrameMsgValue(msg)));
        return 0;
    case GM_CTL_SKILL_LIST_GROUP_MSG_GET_ENTRIES: {
        // Entries are appended and the vector is not cleared, which lets a caller gather several
        // groups into one.
        auto *entries = static_cast<std::vector<GmSkillListEntry> *>(out);
        ASSERTMSG(entries, "skillEntries");
        ForEachEntry(group, [entries](FrameId item) {
            GmSkillListEntry entry{0, 0};
            FrameSendMsg(item, GM_CTL_SKILL_LIST_ENTRY_MSG_GET_ENTRY, nullptr, &entry);
            entries->push_back(entry);
        });
        return 0;
    }
    case GM_CTL_SKILL_LIST_GROUP_MSG_GET_SORT_CODE:
        ASSERTMSG(out, "sortCode");
        *static_cast<uint32_t *>(out) = group->sortCode;
        return 0;
    case GM_CTL_SKILL_LIST_GROUP_MSG_SELECT: {
        const int32_t code = GmCtlSkillListEntryCode(uint32_t(FrameMsgValue(msg)), 0);
        const FrameId list = List(group);
        if (!FrameGetChild(list, code))
            return 0;
        // Announced here before the old selection is dropped. Report announces it again once the
        // list has selected, so the parent hears the code twice.
        FrameNotifyParent(group->frameId, GM_CTL_SKILL_LIST_GROUP_NOTIFY_SELECTING, 0, 0);
        // The notification may have destroyed the group together with its list; only the copied
        // list id is used from here on.
        if (FrameIsValid(list))
            CtlFrameListSelectItem(list, code);
        return 0;
    }
    case GM_CTL_SKILL_LIST_GROUP_MSG_AGENT:
        if (uint32_t(FrameMsgValue(msg)) != group->agent) {
            const uint32_t agent = group->agent = uint32_t(FrameMsgValue(msg));
            ForEachEntry(group, [agent](FrameId entry) {
                FrameSendMsg(entry, GM_CTL_SKILL_LIST_ENTRY_MSG_AGENT, FrameMsgFromValue(agent), nullptr);
            });
        }
        return 0;
    case GM_CTL_SKILL_LIST_GROUP_MSG_VIEW_MODE:
        SetViewMode(group, uint32_t(FrameMsgValue(msg)));
        return 0;
    case GM_CTL_SKILL_LIST_GROUP_MSG_EXPANDED:
        // Reduces any non-zero value to 1 for the comparison in SetExpanded.
        SetExpanded(group, uint32_t(FrameMsgValue(msg)) ? 1 : 0);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
