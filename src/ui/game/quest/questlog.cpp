/*
 * Builds the quest log window: quests grouped under collapsible headers, a detail page below them,
 * and an abandon button that asks for confirmation. The frames nest as log, list, group and entry,
 * and a QuestTag names the same quest at each level. Commands such as add, remove and select
 * travel down as frame messages, while clicks and decoded names travel up as notifications, ending
 * in the log, which swaps the page and changes the active quest. QuestLogGroupFor works out a
 * quest's group from its current flags, so a quest must be in the character's log before it can be
 * added or selected. Whether a group is open is kept outside the frames, under its coded header.
 */
#include "ui/game/quest/questlog.h"

#include <algorithm>
#include <map>
#include <new>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "char/cli/charcliquest.h"
#include "char/cli/charclitext.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlgroupheader.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/controls/gmctlselection.h"
#include "ui/uitip.h"

namespace {

constexpr uint32_t TEXT_TITLE = 1120;
constexpr uint32_t TEXT_DETAIL_TITLE = 1128;
constexpr uint32_t TEXT_NAME_FLAGGED = 1121;
constexpr uint32_t TEXT_MISSION_ENTRY = 1122;
constexpr uint32_t TEXT_GROUP_MISSION = 1123;
constexpr uint32_t TEXT_GROUP_FIXED = 1124;
constexpr uint32_t TEXT_GROUP_OTHER = 1125;
constexpr uint32_t TEXT_GROUP_EARLY = 71288;
constexpr uint32_t TEXT_YES = 23;
constexpr uint32_t TEXT_NO = 24;
constexpr uint32_t VIEW_STYLE = 0x20100;
constexpr uint32_t LABEL_STYLE = 0x90100;
constexpr int32_t LABEL_TEXT_STYLE = 8;
constexpr uint32_t CONFIRM_STYLE = 0x89000;
constexpr uint32_t GROUP_LIST_STYLE = 0x380;
constexpr uint32_t ENTRY_LIST_STYLE = 0x300;
constexpr uint32_t NAME_STYLE = 0x2000;
// Ids from here up are refused by QuestInfo, which keeps EntryCode free of collisions: id
// 0x80000000 plus ENTRY_CODE_QUEST would wrap to 0, the mission entry's code.
constexpr uint32_t QUEST_ID_LIMIT = 0x7FFFFFFF;
constexpr int32_t ENTRY_CODE_MISSION = 0;
constexpr uint32_t ENTRY_CODE_QUEST = 0x80000000;
// Entry and group codes overlap because they are read at different levels: 8 from an entry asks
// its group to sort again, while 8 from a group tells the list that a selection was cleared.
constexpr int32_t ENTRY_NOTIFY_SELECT = 7;
constexpr int32_t ENTRY_NOTIFY_RESORT = 8;
constexpr int32_t GROUP_NOTIFY_SELECT = 7;
constexpr int32_t GROUP_NOTIFY_DESELECTED = 8;
constexpr int32_t GROUP_NOTIFY_SELECTED = 9;
constexpr int32_t GROUP_NOTIFY_RESORT = 10;
// Share of the height left after the title and the button row. LIST_MIN takes over once that
// remainder falls below 200, since 200 * 0.4 = 80.
constexpr float LIST_SHARE = 0.4f;
constexpr float LIST_MIN = 80;
constexpr float ROW_HEIGHT = 24;
constexpr float BUTTON_WIDTH = 110;
constexpr float ENTRY_MIN_HEIGHT = 18;
constexpr uint32_t LOG_MSG_GET_TIP = 70;

// Expanded state per coded header, kept for the program's life so a group
// the player closed stays closed when the log opens again.
std::map<std::u16string, bool> &Expanded() {
    static std::map<std::u16string, bool> s_expanded;
    return s_expanded;
}

// Packs a number into the message pointer itself. The receiver must unpack it with FrameMsgValue
// and not dereference it.
const void *Value(uint32_t v) {
    return FrameMsgFromValue(int32_t(v));
}

// Walks the character's quests with index as the cursor until the enumeration returns a negative
// id, so each call costs a pass over the log.
bool QuestKnown(uint32_t questId) {
    uint32_t index = 0;
    for (int32_t id; (id = CharCliQuestEnum(&index)) >= 0;)
        if (uint32_t(id) == questId)
            return true;
    return false;
}

// The quest's info when the log can show it: a listed id below the entry
// code range and a name. The server sends both.
bool QuestInfo(uint32_t questId, CharQuestInfo *info) {
    // The checks run from cheap to dependent: range, then presence in the log, and only then is
    // the info fetched. After a false return the caller must not use info, which may be untouched
    // or only partly acceptable.
    if (questId >= QUEST_ID_LIMIT) {
        LogMsgA(2, "Quest log: quest id %#x out of range left out", questId);
        return false;
    }
    if (!QuestKnown(questId)) {
        LogMsgA(2, "Quest log: quest %u not in the character's log", questId);
        return false;
    }
    CharCliQuestGetInfo(questId, info);
    // Here logText is the quest's own name and info->name is the name of its group. The quest name
    // is required, while a missing group name is allowed.
    if (!info->logText || !info->logText[0]) {
        LogMsgA(2, "Quest log: quest %u without a name left out", questId);
        return false;
    }
    // Both texts are checked before they can reach TextEncode or a text control. An empty group
    // name skips the check, so it does not cause the quest to be left out.
    if (!TextValidateCoded(info->logText) || (info->name && info->name[0] && !TextValidateCoded(info->name))) {
        LogMsgA(2, "Quest log: quest %u with an unreadable name or group left out", questId);
        return false;
    }
    return true;
}

// One keyed text is enough, so only the first step of the enumeration is taken.
bool HasObjectives() {
    uint32_t index = 0;
    return CharCliKeyedTextEnum(&index) >= 0;
}

// Gives each tag a stable child code within its group. The mission entry is 0 whatever its id, and
// quest 5 becomes 0x80000005, a negative int32_t, so the two kinds can't meet as long as ids stay
// below QUEST_ID_LIMIT.
int32_t EntryCode(const QuestTag &tag) {
    return tag.type == QUEST_TYPE_MISSION ? ENTRY_CODE_MISSION : int32_t(tag.id + ENTRY_CODE_QUEST);
}

std::u16string DecodedOf(FrameId text) {
    TArray<char16_t> decoded;
    CtlTextMlGetDecodedText(text, &decoded);
    // The count is tested first because a u16string must not be built from a null pointer, which
    // an empty array may hold.
    return decoded.Count() ? std::u16string(decoded.Ptr()) : std::u16string();
}

// -------------------------------------------------------------------- entries

class CQuestEntry : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        // The create message holds the address of the tag given to CtlFrameListAddItem. That tag
        // belongs to the sender, so it is copied and the pointer is not kept.
        const auto *tag = reinterpret_cast<const QuestTag *>(*static_cast<const uintptr_t *>(msg));
        if (tag)
            m_tag = *tag;
        const FrameId id = ThisFrame();
        const FrameId selection =
            FrameCreate(id, 0, QUEST_ENTRY_CHILD_SELECTION, GmCtlSelectionProc, 0, u"Selection");
        FrameSetMouseFlags(selection, 0, ~0u);
        const FrameId name = FrameCreate(id, NAME_STYLE, QUEST_ENTRY_CHILD_NAME, CtlTextMlProc, 0, u"TxtName");
        FrameSetMouseFlags(name, 0, ~0u);
        FrameSetForm(id, QUEST_ENTRY_FORM);
        FrameRegisterMsg(id, FRAME_MSG_LANGUAGE);
        // Both calls need the name child, and Refresh also needs m_tag because it calls the
        // derived class's Coded. They therefore come after the copy and the child creation.
        Colour();
        Refresh();
    }

    // The row doesn't mark itself as selected. It reports the click, and its look changes only
    // when message 71 comes back through EntryProc to Select.
    void OnMouseDown(const FrameMsgMouse *mouse) override {
        if (mouse->button == 0)
            FrameNotifyParent(ThisFrame(), ENTRY_NOTIFY_SELECT, 0, 0);
    }

    void OnMouseOver(const void *msg) override {
        FrameSendMsg(Child(QUEST_ENTRY_CHILD_SELECTION), GM_CTL_SELECTION_MSG_HOVER,
                     Value(FrameMsgValue(msg) ? 1 : 0), nullptr);
    }

    // EntryOrder compares decoded names, so a text notification from the name control can change
    // this row's place. The group is asked to sort again.
    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode == QUEST_ENTRY_CHILD_NAME && n->notifyCode == CTLTEXTML_NOTIFY_TEXT && n->param1 == 0)
            FrameNotifyParent(ThisFrame(), ENTRY_NOTIFY_RESORT, 0, 0);
    }

    void OnLanguageChange(const FrameMsgLanguage *) override { Refresh(); }

    void OnLayout(const FrameMsgSize *size) override {
        FrameSetRect(Child(QUEST_ENTRY_CHILD_SELECTION), {0, 0}, {size->width, size->height});
        const FrameId name = Child(QUEST_ENTRY_CHILD_NAME);
        // Leaves 4 units on each side and centres the name vertically. In a row of 200 by 24 with
        // a name 16 high, the name is placed at (4, 4) and is 192 wide.
        const float h = FrameGetPreferredSize(name, size->width - 8, size->height).h;
        FrameSetRect(name, {4, (size->height - h) / 2}, {std::max(0.0f, size->width - 8), h});
    }

    void OnMeasure(const FrameMsgMeasure *m) override {
        const float h = FrameGetPreferredSize(Child(QUEST_ENTRY_CHILD_NAME), m->maxWidth - 8, m->maxHeight).h;
        m->size[0] = m->maxWidth;
        // A name 14 high still gets a row of 18, while one 20 high gets 22.
        m->size[1] = std::max(h + 2, ENTRY_MIN_HEIGHT);
    }

    void Select(bool on) {
        m_selected = on;
        FrameSendMsg(Child(QUEST_ENTRY_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SELECTED, Value(on ? 1 : 0), nullptr);
        Colour();
    }

    // Fetches the coded name again and hands it to the text control. If the quest can no longer be
    // shown, the previous text stays in place and only a log line is written.
    void Refresh() {
        const std::u16string coded = Coded();
        if (coded.empty()) {
            LogMsgA(2, "Quest log: entry of quest %u has no name", m_tag.id);
            return;
        }
        CtlTextMlSetCodedText(Child(QUEST_ENTRY_CHILD_NAME), coded.c_str());
        FrameInvalidateLayout(ThisFrame());
    }

    std::u16string Name() const { return DecodedOf(Child(QUEST_ENTRY_CHILD_NAME)); }
    uint32_t Color() const { return m_color; }
    const QuestTag &Tag() const { return m_tag; }

    // An empty result means that there is no name to show. Callers must test for it.
    virtual std::u16string Coded() const = 0;
    virtual bool IsGuide() const = 0;
    // Receives each message id that EntryProc routes here without a case of its own, so an
    // override has to check msgId first.
    virtual void OnBroadcast(uint32_t, const void *) {}

protected:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }

    // The colour is kept in m_color as well as sent to the name, so that QUEST_ENTRY_MSG_GET_COLOR
    // can answer without asking the control.
    void Colour() {
        m_color = m_selected ? QUEST_LOG_ROW_COLOR_SELECTED : QUEST_LOG_ROW_COLOR;
        FrameSendMsg(Child(QUEST_ENTRY_CHILD_NAME), CTLTEXTML_MSG_SET_COLOR, &m_color, nullptr);
    }

    QuestTag m_tag = QUEST_TAG_NONE;
    bool m_selected = false;
    uint32_t m_color = QUEST_LOG_ROW_COLOR;
};

class CQuestChallengeEntry : public CQuestEntry {
public:
    void OnCreate(const void *msg) override {
        CQuestEntry::OnCreate(msg);
        // The message comes back through the default branch of EntryProc into OnBroadcast.
        FrameRegisterMsg(ThisFrame(), UI_MSG_QUEST_PLACED);
    }
    std::u16string Coded() const override {
        CharQuestInfo info{};
        if (!QuestInfo(m_tag.id, &info))
            return {};
        // A flagged quest has its name wrapped in another text as a parameter. The wrapping
        // happens at this point, so a changed flag shows after the next Refresh.
        if (info.flags & QUEST_FLAG_NAME_TEXT)
            return TextEncode(TEXT_NAME_FLAGGED, TEXT_PARAM_CODED1, info.logText, TEXT_PARAM_NONE);
        return info.logText;
    }
    // Reads the flag afresh at each call, so a sort uses the quest's present state and not the
    // state at creation. A quest that can't be shown counts as no guide.
    bool IsGuide() const override {
        CharQuestInfo info{};
        return QuestInfo(m_tag.id, &info) && (info.flags & QUEST_FLAG_GUIDE);
    }
    void OnBroadcast(uint32_t msgId, const void *msg) override {
        // Each challenge entry registers for this message, so an entry must pick out its own
        // quest. Only the name is renewed here; the entry stays in its group.
        if (msgId == UI_MSG_QUEST_PLACED && msg && static_cast<const CharQuestNotice *>(msg)->questId == m_tag.id)
            Refresh();
    }
};

class CQuestMissionEntry : public CQuestEntry {
public:
    std::u16string Coded() const override { return TextEncodeId(TEXT_MISSION_ENTRY); }
    bool IsGuide() const override { return false; }
};

template <class T>
int32_t EntryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Entry messages 70 to 78 and ids from 0x10000000 up go to the object, provided it exists; the
    // rest goes to UiCtlInstanceProc. A new entry message needs a code within these ranges, or its
    // case below is never reached.
    if (hdr->param && *hdr->param && (hdr->msgId >= 0x10000000 || (hdr->msgId >= 70 && hdr->msgId <= 78))) {
        auto *e = UiCtlInstancePtr<T>(hdr);
        switch (hdr->msgId) {
        // 70 and 71 turn the row's selected look off and on. CQuestGroup::Handle gives the same
        // two numbers the matching meaning for a whole group.
        case 70:
            e->Select(false);
            break;
        case 71:
            e->Select(true);
            break;
        case QUEST_ENTRY_MSG_IS_GUIDE:
        case 77:
            if (out)
                *static_cast<uint32_t *>(out) = e->IsGuide() ? 1 : 0;
            break;
        case QUEST_ENTRY_MSG_GET_NAME:
            if (out)
                *static_cast<std::u16string *>(out) = e->Name();
            break;
        case QUEST_ENTRY_MSG_GET_TAG:
            if (out)
                *static_cast<QuestTag *>(out) = e->Tag();
            break;
        case QUEST_ENTRY_MSG_REFRESH:
            e->Refresh();
            break;
        case QUEST_ENTRY_MSG_GET_CODED:
            if (out)
                *static_cast<std::u16string *>(out) = e->Coded();
            break;
        case QUEST_ENTRY_MSG_GET_COLOR:
            if (out)
                *static_cast<uint32_t *>(out) = e->Color();
            break;
        default:
            e->OnBroadcast(hdr->msgId, msg);
            break;
        }
        return 1;
    }
    return UiCtlInstanceProc<T>(hdr, msg, out);
}

// Sends a query and returns what the receiver wrote. The fallback comes back when the frame is
// null or the receiver writes nothing. T must be exactly the type that the message's handler
// writes through its void pointer, since nothing checks it and a wrong type would corrupt the
// local.
template <class T>
T Ask(FrameId frame, uint32_t msgId, T fallback) {
    T value = fallback;
    if (frame)
        FrameSendMsg(frame, msgId, nullptr, &value);
    return value;
}

// Guides first, then by decoded name.
int32_t EntryOrder(FrameId a, FrameId b) {
    // The result is 1 when a belongs after b and otherwise 0, never negative. With a guide in a
    // and none in b, gb is 0 and a stays ahead; the other way round the result is 1. Equal names
    // give 0.
    const uint32_t ga = Ask<uint32_t>(a, QUEST_ENTRY_MSG_IS_GUIDE, 0);
    const uint32_t gb = Ask<uint32_t>(b, QUEST_ENTRY_MSG_IS_GUIDE, 0);
    if (ga != gb)
        return gb ? 1 : 0;
    const std::u16string na = Ask<std::u16string>(a, QUEST_ENTRY_MSG_GET_NAME, {});
    const std::u16string nb = Ask<std::u16string>(b, QUEST_ENTRY_MSG_GET_NAME, {});
    return StrCmp(na.c_str(), nb.c_str()) > 0 ? 1 : 0;
}

// --------------------------------------------------------------------- groups

class CQuestGroup : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        // The key is a local of CQuestList::Add, so its header and sort code are copied here. The
        // copy must come first because the header control below is created from m_coded.
        const auto *key = reinterpret_cast<const QuestGroupKey *>(*static_cast<const uintptr_t *>(msg));
        if (key) {
            m_coded = key->header;
            m_sort = key->sort;
        }
        const FrameId id = ThisFrame();
        const FrameId header = FrameCreate(id, 0, QUEST_GROUP_CHILD_HEADER, UiCtlGroupHeaderProc,
                                           reinterpret_cast<uintptr_t>(m_coded.c_str()), nullptr);
        // try_emplace leaves a known header's state alone and enters a new one as open. The
        // header's open state and the list's visibility are then both set from that one value.
        const auto known = Expanded().try_emplace(m_coded, true).first;
        FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, Value(known->second ? 1 : 0), nullptr);
        const FrameId list = FrameCreate(id, ENTRY_LIST_STYLE, QUEST_GROUP_CHILD_ENTRIES, CtlFrameListSelectProc, 0,
                                         nullptr);
        CtlFrameListSetSortFunc(list, EntryOrder);
        FrameShow(list, known->second ? 1 : 0);
    }

    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode == QUEST_GROUP_CHILD_HEADER) {
            // Opening or closing changes the group's height, so after storing the state and
            // showing or hiding the entries, the group redoes its own layout and asks the list to
            // redo its layout too.
            if (n->notifyCode == UI_CTL_GROUP_HEADER_NOTIFY_OPEN) {
                Expanded()[m_coded] = n->param1 != 0;
                FrameShow(List(), n->param1 ? 1 : 0);
                FrameInvalidateLayout(ThisFrame());
                FrameNotifyParent(ThisFrame(), GROUP_NOTIFY_RESORT, 0, 0);
            } else if (n->notifyCode == UI_CTL_GROUP_HEADER_NOTIFY_NAME && n->param1 == 0) {
                // GroupOrder compares decoded headers, so a change in the header's name may move
                // this group among the others.
                FrameNotifyParent(ThisFrame(), GROUP_NOTIFY_RESORT, 0, 0);
            }
            return;
        }
        if (n->childCode != QUEST_GROUP_CHILD_ENTRIES)
            return;
        const FrameId id = ThisFrame();
        if (n->notifyCode == CTL_FRAMELIST_NOTIFY_SELECTED) {
            // The tag is read into a local and passed upwards by address. It lives only until this
            // handler returns, so a receiver that wants to keep it must copy it, as
            // CQuestLog::OnNotify does.
            const QuestTag tag = Ask<QuestTag>(CtlFrameListGetItemFrameId(List(), int32_t(n->param1)),
                                               QUEST_ENTRY_MSG_GET_TAG, QUEST_TAG_NONE);
            FrameNotifyParent(id, GROUP_NOTIFY_SELECT, 0, 0);
            // While m_quiet is set the selection came from QUEST_GROUP_MSG_SELECT. Reporting it
            // would make the log treat its own command as the player's choice and change the
            // active quest.
            if (!m_quiet && FrameIsValid(id))
                FrameNotifyParent(id, GROUP_NOTIFY_SELECTED, reinterpret_cast<intptr_t>(&tag), 0);
        } else if (n->notifyCode == CTL_FRAMELIST_NOTIFY_CLEARED) {
            // When the cleared entry is being destroyed it may no longer answer, so the tag saved
            // by QUEST_GROUP_MSG_REMOVE is used. In other cases the entry named by param1 is
            // asked.
            const QuestTag tag = m_leaving.type != QUEST_TYPE_NONE
                                     ? m_leaving
                                     : Ask<QuestTag>(CtlFrameListGetItemFrameId(List(), int32_t(n->param1)),
                                                     QUEST_ENTRY_MSG_GET_TAG, QUEST_TAG_NONE);
            FrameNotifyParent(id, GROUP_NOTIFY_DESELECTED, reinterpret_cast<intptr_t>(&tag), 0);
        } else if (n->notifyCode == CTL_FRAMELIST_NOTIFY_ITEM && n->param1) {
            // The frame list wraps a notification from one of its items: param1 is the address of
            // the item's own notification, whose code is in the entry's numbering.
            const auto *item = reinterpret_cast<const FrameMsgNotify *>(n->param1);
            if (item->notifyCode == ENTRY_NOTIFY_RESORT)
                CtlFrameListSort(List());
        }
    }

    void OnLayout(const FrameMsgSize *size) override {
        // The y axis points up, so the rows are placed from the top edge downwards. With a height
        // of 100, a header of 20 and entries of 60, the header goes to y 80 and the entries to y
        // 20. A hidden list takes no room.
        float y = size->height;
        for (int32_t code : {QUEST_GROUP_CHILD_HEADER, QUEST_GROUP_CHILD_ENTRIES}) {
            const FrameId c = FrameGetChild(ThisFrame(), code);
            if (!c || !FrameIsShown(c))
                continue;
            const float h = FrameGetPreferredSize(c, size->width, 1e6f).h;
            y -= h;
            FrameSetRect(c, {0, y}, {size->width, h});
        }
    }

    // Must count the same children as OnLayout, with the same width and height limit, or a group
    // would get too much or too little room.
    void OnMeasure(const FrameMsgMeasure *m) override {
        float h = 0;
        for (int32_t code : {QUEST_GROUP_CHILD_HEADER, QUEST_GROUP_CHILD_ENTRIES}) {
            const FrameId c = FrameGetChild(ThisFrame(), code);
            if (c && FrameIsShown(c))
                h += FrameGetPreferredSize(c, m->maxWidth, 1e6f).h;
        }
        m->size[0] = m->maxWidth;
        m->size[1] = h;
    }

    // Returns 1 for a message it knows, even if there was nothing to do. With 0, HandledProc
    // passes the message on to UiCtlInstanceProc. The cast of msg to a tag is used only in the
    // cases that are sent one.
    int32_t Handle(uint32_t msgId, const void *msg, void *out) {
        const FrameId list = List();
        const auto *tag = static_cast<const QuestTag *>(msg);
        switch (msgId) {
        case 70:
            CtlFrameListClearSelection(list);
            return 1;
        // A group that becomes selected keeps the entry it already has selected. Without one it
        // takes its first shown entry, and as m_quiet is not set here, that choice is reported
        // like a click.
        case 71: {
            int32_t code = 0;
            if (CtlFrameListGetSelection(list, &code))
                return 1;
            FrameId first = 0;
            CtlFrameListGetShownItem(list, CTL_FRAMELIST_FIRST, 0, &first, &code);
            if (first)
                CtlFrameListSelectItem(list, code);
            return 1;
        }
        case QUEST_GROUP_MSG_ADD:
            // Adding a tag twice changes nothing. The log relies on this when it sends an add for
            // each quest update.
            if (!tag || CtlFrameListGetItemFrameId(list, EntryCode(*tag)))
                return 1;
            CtlFrameListAddItem(list, 0, EntryCode(*tag),
                                tag->type == QUEST_TYPE_MISSION ? QuestMissionEntryProc : QuestChallengeEntryProc,
                                reinterpret_cast<uintptr_t>(tag));
            // Sorts with the names known so far. Another sort follows when an entry reports a text
            // notification.
            CtlFrameListSort(list);
            FrameInvalidateLayout(ThisFrame());
            return 1;
        case QUEST_GROUP_MSG_IS_EMPTY:
            if (out)
                *static_cast<uint32_t *>(out) = CtlFrameListIsEmpty(list) ? 1 : 0;
            return 1;
        case QUEST_GROUP_MSG_GET_HEADER:
            if (out) {
                char16_t text[256] = {};
                // At most 255 characters plus the terminator are taken, so two headers that differ
                // only after that compare as equal in GroupOrder.
                UiCtlGroupHeaderName name{text, 256};
                FrameSendMsg(FrameGetChild(ThisFrame(), QUEST_GROUP_CHILD_HEADER), UI_CTL_GROUP_HEADER_MSG_GET_NAME,
                             &name, nullptr);
                text[255] = 0;
                *static_cast<std::u16string *>(out) = text;
            }
            return 1;
        case QUEST_GROUP_MSG_GET_TAG: {
            int32_t code = 0;
            QuestTag selected = QUEST_TAG_NONE;
            if (CtlFrameListGetSelection(list, &code))
                selected = Ask<QuestTag>(CtlFrameListGetItemFrameId(list, code), QUEST_ENTRY_MSG_GET_TAG,
                                         QUEST_TAG_NONE);
            if (out)
                *static_cast<QuestTag *>(out) = selected;
            return 1;
        }
        case QUEST_GROUP_MSG_GET_SORT:
            if (out)
                *static_cast<uint32_t *>(out) = m_sort;
            return 1;
        case QUEST_GROUP_MSG_REMOVE:
            // The list sends a removal to each of its groups, so not finding the entry is normal.
            // m_leaving must be set before FrameDestroy, because the cleared notification can
            // arrive during that call, and it is reset straight after.
            if (const FrameId entry = tag ? CtlFrameListGetItemFrameId(list, EntryCode(*tag)) : 0) {
                m_leaving = *tag;
                FrameDestroy(entry);
                m_leaving = QUEST_TAG_NONE;
                FrameInvalidateLayout(ThisFrame());
            }
            return 1;
        case QUEST_GROUP_MSG_SELECT:
            if (tag && CtlFrameListGetItemFrameId(list, EntryCode(*tag))) {
                // m_quiet covers just the selection call, which keeps GROUP_NOTIFY_SELECTED from
                // going up. GROUP_NOTIFY_SELECT is still sent, after the entry is selected, so
                // that a message 71 in return finds a selection and doesn't pick the first entry.
                m_quiet = true;
                CtlFrameListSelectItem(list, EntryCode(*tag));
                m_quiet = false;
                FrameNotifyParent(ThisFrame(), GROUP_NOTIFY_SELECT, 0, 0);
            }
            return 1;
        case QUEST_GROUP_MSG_GET_CODED:
            if (out)
                *static_cast<std::u16string *>(out) = m_coded;
            return 1;
        default:
            return 0;
        }
    }

private:
    FrameId List() const { return FrameGetChild(ThisFrame(), QUEST_GROUP_CHILD_ENTRIES); }

    std::u16string m_coded;
    uint32_t m_sort = QUEST_SORT_OTHER;
    bool m_quiet = false;
    // Holds a tag only while QUEST_GROUP_MSG_REMOVE destroys that entry; at other times its type
    // is QUEST_TYPE_NONE, which the cleared branch of OnNotify tests.
    QuestTag m_leaving = QUEST_TAG_NONE;
};

// By sort code, then by decoded header.
int32_t GroupOrder(FrameId a, FrameId b) {
    // Lower sort codes come first, and headers decide only between groups with the same code. As
    // in EntryOrder, 1 means that a belongs after b.
    const uint32_t sa = Ask<uint32_t>(a, QUEST_GROUP_MSG_GET_SORT, 0);
    const uint32_t sb = Ask<uint32_t>(b, QUEST_GROUP_MSG_GET_SORT, 0);
    if (sa != sb)
        return sa > sb ? 1 : 0;
    const std::u16string ha = Ask<std::u16string>(a, QUEST_GROUP_MSG_GET_HEADER, {});
    const std::u16string hb = Ask<std::u16string>(b, QUEST_GROUP_MSG_GET_HEADER, {});
    return StrCmp(ha.c_str(), hb.c_str()) > 0 ? 1 : 0;
}

// ----------------------------------------------------------------------- list

class CQuestList : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId list =
            FrameCreate(ThisFrame(), GROUP_LIST_STYLE, QUEST_LIST_CHILD_GROUPS, CtlFrameListSelectProc, 0, nullptr);
        CtlFrameListSetSortFunc(list, GroupOrder);
    }

    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode != QUEST_LIST_CHILD_GROUPS || n->notifyCode != CTL_FRAMELIST_NOTIFY_ITEM || !n->param1)
            return;
        const auto *item = reinterpret_cast<const FrameMsgNotify *>(n->param1);
        const FrameId id = ThisFrame();
        switch (item->notifyCode) {
        case GROUP_NOTIFY_DESELECTED:
            FrameNotifyParent(id, QUEST_LIST_NOTIFY_NONE, 0, 0);
            break;
        case GROUP_NOTIFY_SELECTED:
            // Passes on the address of the tag held by the group's handler, which is valid only
            // while that handler is still running.
            FrameNotifyParent(id, QUEST_LIST_NOTIFY_TAG, item->param1, 0);
            break;
        case GROUP_NOTIFY_RESORT:
            CtlFrameListSort(Groups());
            FrameInvalidateLayout(id);
            break;
        default:
            break;
        }
    }

    void OnLayout(const FrameMsgSize *size) override {
        FrameSetRect(Groups(), {0, 0}, {size->width, size->height});
    }

    void OnMeasure(const FrameMsgMeasure *m) override {
        m->size[0] = m->maxWidth;
        m->size[1] = FrameGetPreferredSize(Groups(), m->maxWidth, 1e6f).h;
    }

    int32_t Handle(uint32_t msgId, const void *msg, void *out) {
        const auto *tag = static_cast<const QuestTag *>(msg);
        switch (msgId) {
        case QUEST_LIST_MSG_ADD:
            if (tag)
                Add(*tag);
            return 1;
        case QUEST_LIST_MSG_GET: {
            int32_t code = 0;
            QuestTag selected = QUEST_TAG_NONE;
            // The selection has two levels: the outer list gives the selected group, and that
            // group gives its selected entry. If either is missing, the answer is QUEST_TAG_NONE.
            if (CtlFrameListGetSelection(Groups(), &code))
                selected = Ask<QuestTag>(CtlFrameListGetItemFrameId(Groups(), code), QUEST_GROUP_MSG_GET_TAG,
                                         QUEST_TAG_NONE);
            if (out)
                *static_cast<QuestTag *>(out) = selected;
            return 1;
        }
        case QUEST_LIST_MSG_REMOVE:
            if (tag)
                Remove(*tag);
            return 1;
        case QUEST_LIST_MSG_SELECT:
            if (tag)
                Select(*tag);
            return 1;
        default:
            return 0;
        }
    }

private:
    FrameId Groups() const { return FrameGetChild(ThisFrame(), QUEST_LIST_CHILD_GROUPS); }

    // Groups are found by header and sort code; their child codes are only
    // unique handles.
    FrameId FindGroup(const QuestGroupKey &key) const {
        // Compares coded headers, so a group can be found before its header has been decoded. Both
        // parts must match, since the same header under another sort code is a different group.
        FrameId at = 0;
        int32_t code = 0;
        CtlFrameListGetItem(Groups(), CTL_FRAMELIST_FIRST, 0, &at, &code);
        while (at) {
            if (Ask<uint32_t>(at, QUEST_GROUP_MSG_GET_SORT, ~0u) == key.sort &&
                Ask<std::u16string>(at, QUEST_GROUP_MSG_GET_CODED, {}) == key.header)
                return at;
            FrameId next = 0;
            // The present code goes in as the starting point and is overwritten with that of the
            // item found. next is set to 0 beforehand, so the loop ends if nothing follows.
            CtlFrameListGetItem(Groups(), CTL_FRAMELIST_AFTER, code, &next, &code);
            at = next;
        }
        return 0;
    }

    void Add(const QuestTag &tag) {
        QuestGroupKey key;
        // A quest without a usable name or with an id out of range gets no group and so no entry;
        // QuestInfo logs the reason.
        if (!QuestLogGroupFor(tag, &key))
            return;
        FrameId group = FindGroup(key);
        if (!group) {
            // The counter isn't wound back when a group is destroyed, so a later group doesn't
            // take over an old code. The key is a local here, which is why CQuestGroup::OnCreate
            // copies it.
            group = CtlFrameListAddItem(Groups(), 0, m_nextCode++, QuestEntryGroupProc, reinterpret_cast<uintptr_t>(&key));
            CtlFrameListSort(Groups());
        }
        FrameSendMsg(group, QUEST_GROUP_MSG_ADD, &tag, nullptr);
        FrameInvalidateLayout(ThisFrame());
    }

    void Remove(const QuestTag &tag) {
        // Each group is asked instead of looking up one by key: once the quest has left the
        // character's log, QuestLogGroupFor fails and FindGroup would have no key. The frames are
        // collected first because destroying groups during the walk would remove the items it
        // steps from.
        std::vector<FrameId> groups;
        FrameId at = 0;
        int32_t code = 0;
        CtlFrameListGetItem(Groups(), CTL_FRAMELIST_FIRST, 0, &at, &code);
        while (at) {
            groups.push_back(at);
            FrameId next = 0;
            CtlFrameListGetItem(Groups(), CTL_FRAMELIST_AFTER, code, &next, &code);
            at = next;
        }
        for (FrameId group : groups) {
            if (!FrameIsValid(group))
                continue;
            FrameSendMsg(group, QUEST_GROUP_MSG_REMOVE, &tag, nullptr);
            // An empty group is destroyed along with its last entry. The fallback 0 means that a
            // group which gives no answer is kept.
            if (FrameIsValid(group) && Ask<uint32_t>(group, QUEST_GROUP_MSG_IS_EMPTY, 0))
                FrameDestroy(group);
        }
        FrameInvalidateLayout(ThisFrame());
    }

    void Select(const QuestTag &tag) {
        // An empty tag is a request to clear the selection, not an error.
        if (tag.type == QUEST_TYPE_NONE) {
            CtlFrameListClearSelection(Groups());
            return;
        }
        QuestGroupKey key;
        // The key is worked out from the quest's present flags, so the tag has to have been added
        // under that same key. Otherwise the request is logged and the selection stays as it was.
        const FrameId group = QuestLogGroupFor(tag, &key) ? FindGroup(key) : 0;
        if (!group) {
            LogMsgA(2, "Quest log: no group to select quest %u in", tag.id);
            return;
        }
        FrameSendMsg(group, QUEST_GROUP_MSG_SELECT, &tag, nullptr);
    }

    int32_t m_nextCode = 0;
};

// ------------------------------------------------------------------------ log

class CQuestLog : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        const FrameId button = FrameCreate(id, VIEW_STYLE, QUEST_LOG_CHILD_ABANDON, UiCtlBtnProc,
                                           reinterpret_cast<uintptr_t>(TextEncodeId(QUEST_TEXT_ABANDON)), nullptr);
        FrameSetClassFlags(button, UiCtlBtnProc, UI_CTL_BTN_FLAG_COMPACT, 0);
        const CtlViewChild list{0, QuestListProc, 0};
        FrameCreate(id, VIEW_STYLE, QUEST_LOG_CHILD_LIST, CtlViewProc, reinterpret_cast<uintptr_t>(&list), nullptr);
        Label(QUEST_LOG_CHILD_TITLE, TEXT_TITLE);
        Label(QUEST_LOG_CHILD_DETAIL_TITLE, TEXT_DETAIL_TITLE);
        const CtlViewChild none{0, nullptr, 0};
        FrameCreate(id, VIEW_STYLE, QUEST_LOG_CHILD_DETAIL, CtlViewProc, reinterpret_cast<uintptr_t>(&none), nullptr);

        uint32_t index = 0;
        // The list view already exists at this point, since List() looks up its page. Quests are
        // added before anything is selected because selecting needs an existing entry.
        for (int32_t quest; (quest = CharCliQuestEnum(&index)) >= 0;) {
            const QuestTag tag{QUEST_TYPE_CHALLENGE, uint32_t(quest)};
            FrameSendMsg(List(), QUEST_LIST_MSG_ADD, &tag, nullptr);
        }
        const bool objectives = HasObjectives();
        if (objectives) {
            // EntryCode ignores a mission tag's id, but tags are also compared with each other.
            // The same id is therefore used wherever this tag is built.
            const QuestTag mission{QUEST_TYPE_MISSION, 0xFFFFFFFF};
            FrameSendMsg(List(), QUEST_LIST_MSG_ADD, &mission, nullptr);
        }
        uint32_t active = 0;
        AgentPoint marker{};
        const bool hasActive = CharCliQuestGetActive(&active, &marker, nullptr);
        // A marker counts as absent only if both coordinates are invalid. An active quest with a
        // marker is shown first; one without a marker gives way to the mission entry when there
        // are objectives. With neither an active quest nor objectives, no page is chosen.
        const bool placed = hasActive && !(marker.x == AGENT_INVALID_POSITION.x && marker.y == AGENT_INVALID_POSITION.y);
        if (hasActive && (placed || !objectives))
            Show({QUEST_TYPE_CHALLENGE, active}, true);
        else if (objectives)
            Show({QUEST_TYPE_MISSION, 0xFFFFFFFF}, true);
        // Needed even after Show, which isn't called when there is nothing to select and may
        // return before it updates the button.
        UpdateButton();
        // Registered last, when the list and detail views that OnBroadcast works on have been
        // created and filled.
        for (uint32_t msgId : {UI_MSG_QUEST_UPDATED, UI_MSG_QUEST_REMOVED, UI_MSG_QUEST_ACTIVATED, UI_MSG_KEYED_TEXT_ADDED})
            FrameRegisterMsg(id, msgId);
    }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        if (!msg)
            return;
        switch (msgId) {
        case UI_MSG_QUEST_UPDATED: {
            const QuestTag tag{QUEST_TYPE_CHALLENGE, static_cast<const CharQuestNotice *>(msg)->questId};
            // The add must precede Show, which selects the entry. For a quest already in its group
            // the add does nothing.
            FrameSendMsg(List(), QUEST_LIST_MSG_ADD, &tag, nullptr);
            Show(tag, true);
            break;
        }
        case UI_MSG_QUEST_REMOVED: {
            // This message carries the bare quest id, unlike the update and activation messages,
            // which carry a CharQuestNotice.
            const QuestTag tag{QUEST_TYPE_CHALLENGE, *static_cast<const uint32_t *>(msg)};
            FrameSendMsg(List(), QUEST_LIST_MSG_REMOVE, &tag, nullptr);
            // An open question about the removed quest has lost its subject and is closed. A box
            // that asks about another quest stays.
            if (const FrameId box = FrameGetChild(ThisFrame(), QUEST_LOG_CHILD_CONFIRM))
                if (Ask<QuestTag>(box, QUEST_CONFIRM_MSG_GET_TAG, QUEST_TAG_NONE) == tag)
                    FrameDestroy(box);
            UpdateButton();
            break;
        }
        case UI_MSG_QUEST_ACTIVATED:
            Show({QUEST_TYPE_CHALLENGE, static_cast<const CharQuestNotice *>(msg)->questId}, true);
            break;
        case UI_MSG_KEYED_TEXT_ADDED: {
            const QuestTag mission{QUEST_TYPE_MISSION, 0xFFFFFFFF};
            FrameSendMsg(List(), QUEST_LIST_MSG_ADD, &mission, nullptr);
            // New objectives put the mission entry in the list but don't pull the player away from
            // a page that is already open.
            if (Detail() == QUEST_TAG_NONE)
                Show(mission, true);
            break;
        }
        default:
            break;
        }
    }

    void OnNotify(const FrameMsgNotify *n) override {
        switch (n->childCode) {
        case QUEST_LOG_CHILD_LIST:
            if (n->notifyCode == QUEST_LIST_NOTIFY_NONE) {
                Show(QUEST_TAG_NONE, false);
            } else if (n->notifyCode == QUEST_LIST_NOTIFY_TAG && n->param1) {
                // The tag is copied because param1 points into the group's notification handler.
                const QuestTag tag = *reinterpret_cast<const QuestTag *>(n->param1);
                Show(tag, false);
                if (tag.type == QUEST_TYPE_MISSION) {
                    // Choosing the mission entry leaves no quest active, while choosing a quest
                    // makes it the active one. Selections made through QUEST_LIST_MSG_SELECT don't
                    // get here, so opening the log doesn't alter the active quest by itself.
                    CharCliQuestClearActive();
                } else if (tag.type == QUEST_TYPE_CHALLENGE) {
                    uint32_t active = 0;
                    // Asks for the change only when this quest isn't active yet, so picking the
                    // active quest again sends no new request.
                    if (!CharCliQuestGetActive(&active, nullptr, nullptr) || active != tag.id)
                        CharCliQuestSetActive(tag.id);
                }
            }
            break;
        case QUEST_LOG_CHILD_ABANDON:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                AskAbandon();
            break;
        case QUEST_LOG_CHILD_CONFIRM:
            // Button 5 is the one that AskAbandon labels with TEXT_YES.
            if (n->notifyCode == DLG_MSG_NOTIFY_BTN_5) {
                const QuestTag tag = Ask<QuestTag>(n->childId, QUEST_CONFIRM_MSG_GET_TAG, QUEST_TAG_NONE);
                // The quest may have gone while the box was open, so it is looked up again before
                // the call is made.
                if (tag.type == QUEST_TYPE_CHALLENGE && QuestKnown(tag.id))
                    CharCliQuestSend18(tag.id);
                else
                    LogMsgA(2, "Quest log: confirmed quest %u is gone", tag.id);
            }
            break;
        default:
            break;
        }
    }

    void OnLayout(const FrameMsgSize *size) override {
        const FrameId title = Child(QUEST_LOG_CHILD_TITLE);
        // Stacks the parts from the top edge down. With a height of 348 and a title of 24, y is
        // 324 and rest is 300, so the list gets 120 and starts at y 204, the button row starts at
        // y 180, and the detail page takes the 180 below. In a very low window LIST_MIN can push y
        // below zero, and the page height is then held at 0.
        const float th = FrameGetPreferredSize(title, size->width, size->height).h;
        float y = size->height - th;
        FrameSetRect(title, {0, y}, {size->width, th});
        const float rest = std::max(0.0f, y - ROW_HEIGHT);
        const float lh = std::max(LIST_MIN, rest * LIST_SHARE);
        y -= lh;
        FrameSetRect(Child(QUEST_LOG_CHILD_LIST), {0, y}, {size->width, lh});
        y -= ROW_HEIGHT;
        FrameSetRect(Child(QUEST_LOG_CHILD_DETAIL_TITLE), {0, y}, {std::max(0.0f, size->width - BUTTON_WIDTH), ROW_HEIGHT});
        FrameSetRect(Child(QUEST_LOG_CHILD_ABANDON), {size->width - BUTTON_WIDTH, y}, {BUTTON_WIDTH, ROW_HEIGHT});
        FrameSetRect(Child(QUEST_LOG_CHILD_DETAIL), {0, 0}, {size->width, std::max(0.0f, y)});
    }

    uint32_t Tip() const { return m_tip; }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }
    // The list is the page inside the list view, so messages go to that page and not to the view
    // around it.
    FrameId List() const { return CtlViewGetPage(Child(QUEST_LOG_CHILD_LIST)); }

    void Label(int32_t code, uint32_t text) {
        const FrameId label = FrameCreate(ThisFrame(), LABEL_STYLE, code, CtlTextProc,
                                          reinterpret_cast<uintptr_t>(TextEncodeId(text)), nullptr);
        FrameSetTextStyle(label, LABEL_TEXT_STYLE);
        FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, &QUEST_LOG_LABEL_COLOR, nullptr);
    }

    // The page itself is asked for its tag, so no second record has to be kept in step. Without a
    // page the answer is QUEST_TAG_NONE.
    QuestTag Detail() const {
        QuestTag shown = QUEST_TAG_NONE;
        const FrameId page = CtlViewGetPage(Child(QUEST_LOG_CHILD_DETAIL));
        if (page)
            FrameSendMsg(page, QUEST_PAGE_MSG_GET_TAG, nullptr, &shown);
        return shown;
    }

    // Pass select as true when the change comes from the game, so that the list follows it, and as
    // false when the list itself reported the change.
    void Show(const QuestTag &tag, bool select) {
        if (select)
            FrameSendMsg(List(), QUEST_LIST_MSG_SELECT, &tag, nullptr);
        // A page that already shows this tag is left alone. This also ends the round when a choice
        // in the list comes back as an activation message.
        if (!FrameIsValid(ThisFrame()) || Detail() == tag)
            return;
        FrameProc proc = nullptr;
        if (tag.type == QUEST_TYPE_CHALLENGE)
            proc = QuestChallengePageProc;
        else if (tag.type == QUEST_TYPE_MISSION)
            proc = QuestMissionPageProc;
        // For QUEST_TAG_NONE proc is still null, which leaves the detail view without a page.
        CtlViewSetPage(Child(QUEST_LOG_CHILD_DETAIL), {0, proc, reinterpret_cast<uintptr_t>(&tag)});
        UpdateButton();
    }

    // Text id 0 removes the tooltip. The id is stored too, so that QuestLogGetAbandonTip can
    // report why the button is disabled.
    void SetTip(uint32_t text) {
        m_tip = text;
        const FrameId button = Child(QUEST_LOG_CHILD_ABANDON);
        if (!text) {
            FrameClearTooltip(button);
            return;
        }
        const std::u16string coded = TextEncodeId(text);
        // The size is in bytes and includes the terminator: 10 code units give (10 + 1) * 2 = 22.
        FrameSetTooltip(button, 0, UiTipProc, coded.c_str(), uint32_t((coded.size() + 1) * sizeof(char16_t)));
        FrameSetTooltipPlacement(button, 4, 2, {0, 0});
    }

    void UpdateButton() {
        const FrameId button = Child(QUEST_LOG_CHILD_ABANDON);
        QuestTag tag = QUEST_TAG_NONE;
        FrameSendMsg(List(), QUEST_LIST_MSG_GET, nullptr, &tag);
        CharQuestInfo info{};
        // The button follows the list's selection, not the detail page. It is hidden for the
        // mission entry, for no selection, for a quest that can't be shown and for one that
        // belongs to the mission group.
        if (tag.type != QUEST_TYPE_CHALLENGE || !QuestInfo(tag.id, &info) || (info.flags & QUEST_FLAG_MISSION_GROUP)) {
            FrameShow(button, 0);
            SetTip(0);
            return;
        }
        FrameShow(button, 1);
        // A quest that can't be abandoned at all is tested before the map, so its tooltip gives
        // that reason and does not send the player to an outpost in vain.
        if (info.flags & QUEST_FLAG_NO_ABANDON) {
            FrameEnable(button, 0);
            SetTip(QUEST_TEXT_TIP_NO_ABANDON);
        } else if (MissionCliGetMap() == MISSION_MAP_OUTPOST) {
            FrameEnable(button, 1);
            SetTip(0);
        } else {
            FrameEnable(button, 0);
            SetTip(QUEST_TEXT_TIP_OUTPOST);
        }
    }

    void AskAbandon() {
        const FrameId id = ThisFrame();
        const FrameId button = Child(QUEST_LOG_CHILD_ABANDON);
        // The map is read again at the click, because the button's state dates from the last
        // UpdateButton.
        if (!FrameIsEnabled(button) || MissionCliGetMap() != MISSION_MAP_OUTPOST)
            return;
        QuestTag tag = QUEST_TAG_NONE;
        FrameSendMsg(List(), QUEST_LIST_MSG_GET, nullptr, &tag);
        if (tag.type != QUEST_TYPE_CHALLENGE)
            return;
        // Confirmation boxes share one child code, so an earlier box has to go before a new one is
        // created.
        if (const FrameId old = Child(QUEST_LOG_CHILD_CONFIRM))
            FrameDestroy(old);
        const DlgMsgCreate create{TextEncodeId(QUEST_TEXT_CONFIRM)};
        const FrameId box = FrameCreate(id, CONFIRM_STYLE, QUEST_LOG_CHILD_CONFIRM, UiCtlMsgDlgProc,
                                        reinterpret_cast<uintptr_t>(&create), nullptr);
        if (!box)
            return;
        FramePushClass(box, UiCtlDlgProc, 0);
        // This class owns the box's stored tag, so it must be pushed before
        // QUEST_CONFIRM_MSG_SET_TAG is sent.
        FramePushClass(box, QuestLogConfirmProc, 0);
        FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_5, TextEncodeId(TEXT_YES), nullptr);
        FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_2, TextEncodeId(TEXT_NO), nullptr);
        // The box keeps the quest that was selected when the question was asked. Selecting another
        // entry meanwhile doesn't change which quest the answer applies to.
        FrameSendMsg(box, QUEST_CONFIRM_MSG_SET_TAG, &tag, nullptr);
    }

    uint32_t m_tip = 0;
};

template <class T>
int32_t HandledProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Offers control messages to Handle first, from FRAME_MSG_EX up to but not including
    // 0x10000000, and only while the object exists. If Handle returns 0, or the id lies outside
    // the range, UiCtlInstanceProc gets the message.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < 0x10000000 && hdr->param && *hdr->param &&
        UiCtlInstancePtr<T>(hdr)->Handle(hdr->msgId, msg, out))
        return 1;
    return UiCtlInstanceProc<T>(hdr, msg, out);
}

}  // namespace

// Gives the header and sort code under which a tag is listed. On false, key is left unchanged and
// must not be used. Add and Select both come through here, which is what lets them arrive at the
// same group.
bool QuestLogGroupFor(const QuestTag &tag, QuestGroupKey *key) {
    const auto missionHeader = [] {
        const uint32_t mission = MissionCliGetMissionId();
        // The id is checked against MISSIONS before the table lookup; an id outside it yields a
        // header without a mission name.
        const std::u16string name = mission < MISSIONS ? TextEncodeId(ConstMissionGetClientData(mission).nameId) : u"";
        return std::u16string(TextEncode(TEXT_GROUP_MISSION, TEXT_PARAM_CODED1, name.c_str(), TEXT_PARAM_NONE));
    };
    switch (tag.type) {
    case QUEST_TYPE_MISSION:
        *key = {missionHeader(), QUEST_SORT_MISSION};
        return true;
    case QUEST_TYPE_CHALLENGE:
        break;
    default:
        LogMsgA(2, "Quest log: tag of type %u left out", tag.type);
        return false;
    }
    CharQuestInfo info{};
    if (!QuestInfo(tag.id, &info))
        return false;
    const char16_t *group = info.name ? info.name : u"";
    // The first matching flag wins, in the order mission, fixed, early, other. A quest flagged for
    // both mission and fixed goes under the mission header, in the same group as the mission
    // entry, because both use missionHeader and QUEST_SORT_MISSION.
    if (info.flags & QUEST_FLAG_MISSION_GROUP)
        *key = {missionHeader(), QUEST_SORT_MISSION};
    else if (info.flags & QUEST_FLAG_FIXED_GROUP)
        *key = {TextEncodeId(TEXT_GROUP_FIXED), QUEST_SORT_FIXED};
    else if (info.flags & QUEST_FLAG_EARLY_GROUP)
        *key = {TextEncode(TEXT_GROUP_EARLY, TEXT_PARAM_CODED1, group, TEXT_PARAM_NONE), QUEST_SORT_EARLY};
    else
        *key = {TextEncode(TEXT_GROUP_OTHER, TEXT_PARAM_CODED1, group, TEXT_PARAM_NONE), QUEST_SORT_OTHER};
    return true;
}

int32_t QuestLogProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Handled before the general procedure because CQuestLog has no Handle method. If the object
    // doesn't exist, out stays untouched, so the sender must preset it.
    if (hdr->msgId == LOG_MSG_GET_TIP) {
        if (out && hdr->param && *hdr->param)
            *static_cast<uint32_t *>(out) = UiCtlInstancePtr<CQuestLog>(hdr)->Tip();
        return 1;
    }
    return UiCtlInstanceBroadcastProc<CQuestLog>(hdr, msg, out);
}

int32_t QuestListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return HandledProc<CQuestList>(hdr, msg, out);
}

int32_t QuestEntryGroupProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return HandledProc<CQuestGroup>(hdr, msg, out);
}

int32_t QuestChallengeEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return EntryProc<CQuestChallengeEntry>(hdr, msg, out);
}

int32_t QuestMissionEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return EntryProc<CQuestMissionEntry>(hdr, msg, out);
}

int32_t QuestLogConfirmProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    // The frame's param slot owns a QuestTag on the heap, from here until FRAME_MSG_DESTROY. It
    // starts as QUEST_TAG_NONE, so a box that was never given a tag doesn't name a quest.
    case FRAME_MSG_CREATE:
        *hdr->param = reinterpret_cast<uintptr_t>(new QuestTag(QUEST_TAG_NONE));
        return 0;
    case FRAME_MSG_DESTROY:
        delete reinterpret_cast<QuestTag *>(*hdr->param);
        *hdr->param = 0;
        // Destruction is still passed on after the tag has been freed, and the slot is zeroed
        // first so that the get and set cases find nothing to use.
        return FrameDefProc(hdr, msg, out);
    case QUEST_CONFIRM_MSG_GET_TAG:
        if (out && *hdr->param)
            *static_cast<QuestTag *>(out) = *reinterpret_cast<QuestTag *>(*hdr->param);
        return 1;
    case QUEST_CONFIRM_MSG_SET_TAG:
        if (msg && *hdr->param)
            *reinterpret_cast<QuestTag *>(*hdr->param) = *static_cast<const QuestTag *>(msg);
        return 1;
    default:
        return FrameDefProc(hdr, msg, out);
    }
}

uint32_t QuestLogGetAbandonTip(FrameId log) {
    // The class is checked because message 70 has another meaning elsewhere: an entry or a group
    // would take it as an order to drop its selection.
    if (!log || !FrameHasClass(log, QuestLogProc))
        return 0;
    uint32_t tip = 0;
    FrameSendMsg(log, LOG_MSG_GET_TIP, nullptr, &tip);
    return tip;
}

void QuestLogResetExpanded() {
    // Groups created after this start open again. Groups already on screen keep their present
    // state, since nothing is sent to them.
    Expanded().clear();
}
