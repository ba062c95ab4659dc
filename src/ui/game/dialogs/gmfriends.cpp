/*
 * Runs the friends window: it shows either a login panel or the contact list and swaps them when
 * the server's login reply arrives. The list sorts the friend table's records into five
 * collapsible groups by category and status, and a group holds one entry frame per record. User
 * actions travel upward as notifications and end in requests to the friend table; the table's
 * notices then travel down and add, move or remove entries. An add edit stays off from Enter until
 * such a notice or an error comes back. Which groups are expanded is kept outside the frames, so
 * it survives a rebuild of the window.
 */
#include "ui/game/dialogs/gmfriends.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliplayer.h"
#include "comm/commcli.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "friend/friendapi.h"
#include "net/cli/gcapi.h"
#include "net/const/constfilterchat.h"
#include "net/gamelib/gmchattext.h"
#include "net/gamelib/gmname.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlgroupheader.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/agents/gmcharaction.h"
#include "ui/uireauth.h"

namespace {

// Indexed by kind throughout, so each row has to stand at the position of its own kind. The order
// is also the order of the groups on the page.
constexpr GmFriendsGroupInfo GROUPS[GM_FRIENDS_GROUPS] = {
    {GM_FRIENDS_KIND_ONLINE, 486, 0x6D},  {GM_FRIENDS_KIND_OFFLINE, 487, 0x2C},
    {GM_FRIENDS_KIND_IGNORED, 488, 0xB2}, {GM_FRIENDS_KIND_LOCAL_3, 59771, 0x0B},
    {GM_FRIENDS_KIND_LOCAL_4, 59772, 0x0B},
};

constexpr uint32_t CHILD_STYLE = 128;
constexpr uint32_t VIEW_STYLE = 0x20080;
constexpr uint32_t GROUP_STYLE = 0x300;
constexpr uint32_t ENTRY_STYLE = 0x300;
constexpr uint32_t RENAME_STYLE = 48;
// The edit's numeric bit would refuse names: the add edits take letters.
constexpr uint32_t ADD_EDIT_STYLE = GM_FRIENDS_EDIT_STYLE & ~CTL_EDIT_STYLE_NUMERIC;
constexpr uint32_t SERVER_REPLY_LOGIN = 43;
constexpr uint32_t TEXT_NAME = 8;
constexpr uint32_t TEXT_NAME_AND_CHARACTER = 489;
constexpr uint32_t TEXT_STATUS_LABEL = 490;
constexpr uint32_t TEXT_STATUS_3 = 495;
constexpr uint32_t TEXT_STATUS_2 = 496;
constexpr uint32_t TEXT_HINT_FRIEND = 497;
constexpr uint32_t TEXT_HINT_IGNORED = 498;
constexpr uint32_t TEXT_OK = 445;
constexpr uint32_t TEXT_CANCEL = 444;
constexpr uint32_t TEXT_RENAME_OLD = 87531;
constexpr uint32_t TEXT_RENAME_NEW = 87532;
constexpr uint32_t TEXT_RENAME_BAD = 715;
constexpr uint32_t TEXT_RENAME_MARKED = 1275;
constexpr int32_t NAME_TEXT_STYLE = 8;
constexpr uint32_t STATUS_TEXT_COLOR = 0xFFF0F0F0;
constexpr uint32_t ENTRY_MSG_GET_NAME = 70;  // out const char16_t *
constexpr uint32_t STATUS_ROWS = 4;
// The status list's rows: texts and the statuses they stand for.
constexpr uint32_t STATUS_ROW_TEXT[STATUS_ROWS] = {494, 491, 492, 493};
// Runs parallel to the texts above. The list reports a row, not a status: choosing row 1 sends
// status 3, and a current status of 3 selects row 1.
constexpr uint32_t STATUS_ROW_STATUS[STATUS_ROWS] = {1, 3, 2, 0};

// One bit per kind, set while that group is expanded; all five start open. Collapsing kind 2 turns
// 0x1F into 0x1B.
uint32_t s_expanded = 0x1F;
int32_t s_instanceCount = 0;
bool (*s_connected)() = nullptr;

// The probe, when set, replaces the login check entirely; a null probe falls back to the game
// connection's state.
bool Connected() {
    return s_connected ? s_connected() : GcApiIsLoggedIn();
}

const void *Value(uint32_t v) {
    return FrameMsgFromValue(int32_t(v));
}

int32_t GroupCode(uint32_t kind) {
    return GM_FRIENDS_PAGE_CHILD_GROUP + int32_t(kind);
}

// Case-insensitive order of names (the client's names are Latin).
int32_t NameCompare(const char16_t *a, const char16_t *b) {
    for (;; ++a, ++b) {
        char16_t x = *a, y = *b;
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y + 32);
        // Stops at the first difference or at the common end. A shorter name sorts before a longer
        // one it begins: "Al" against "alan" gives 0 - 97. Outside A to Z the code units are
        // compared as they are.
        if (x != y || !x)
            return int32_t(x) - int32_t(y);
    }
}

std::u16string EditText(FrameId edit) {
    // One place more than the longest text asked for, and zero-filled, so the result is terminated
    // even when the edit writes nothing.
    char16_t text[FRIEND_NAME_CHARS + 1] = {};
    CtlEditGetText(edit, text, FRIEND_NAME_CHARS + 1);
    return text;
}

// ------------------------------------------------------------------ entry

class CGmFriendsEntry : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const auto *entry = reinterpret_cast<const FriendEntry *>(*static_cast<const uintptr_t *>(msg));
        // The entry works on its own copy, since the table's record may change or go while the
        // frame lives. The last place of both names is forced to 0 so that they can be read as
        // strings.
        m_entry = *entry;
        m_entry.friendName[FRIEND_NAME_CHARS - 1] = 0;
        m_entry.characterName[FRIEND_NAME_CHARS - 1] = 0;
        // The kind indexes GROUPS below without a check, so the record's category must belong to a
        // group. The list's Place drops other records before they get here.
        m_kind = GmFriendsKindOf(entry->category, entry->status);
        const FrameId id = ThisFrame();
        // The menu gets a pointer into the member copy, which lives as long as this object, and
        // not into the table's record.
        const GmCharActionCreate actions{GROUPS[m_kind].flags & GM_FRIENDS_FLAG_ACTIONS, m_entry.friendName};
        FrameCreate(id, 0, GM_FRIENDS_ENTRY_CHILD_ACTIONS, GmCharActionProc, reinterpret_cast<uintptr_t>(&actions),
                    nullptr);
        // The temporary string lives until the end of the whole create expression, so the text
        // control has to take the text over during creation.
        const FrameId name = FrameCreate(id, 0, GM_FRIENDS_ENTRY_CHILD_NAME, CtlTextProc,
                                         reinterpret_cast<uintptr_t>(NameText().c_str()), nullptr);
        FrameSetMouseFlags(name, 0, ~0u);
        FrameSetTextStyle(name, NAME_TEXT_STYLE);
        Colour();
        // Only these two statuses get a text of their own; in the others the name has the whole
        // row, as OnLayout skips a missing status.
        if (m_entry.status == 2 || m_entry.status == 3) {
            const FrameId status =
                FrameCreate(id, 0, GM_FRIENDS_ENTRY_CHILD_STATUS, CtlTextProc,
                            reinterpret_cast<uintptr_t>(TextEncodeId(m_entry.status == 2 ? TEXT_STATUS_2 : TEXT_STATUS_3)),
                            nullptr);
            FrameSetMouseFlags(status, 0, ~0u);
            FrameSendMsg(status, CTLTEXT_MSG_SET_COLOR, &STATUS_TEXT_COLOR, nullptr);
        }
    }

    void OnGetInsets(FrameRect *insets) override { *insets = {0, 1, 0, 1}; }

    void OnMouseOver(const void *) override { Colour(); }
    void OnEnable(const void *) override { Colour(); }

    void OnMouseDown(const FrameMsgMouse *mouse) override {
        // A left click on the row is a shortcut for the whisper action and is sent in the same
        // form as a menu choice, so the group handles both in Act. Groups without the whisper flag
        // ignore it.
        if (mouse->button == 0 && (mouse->flag & 1) && (GROUPS[m_kind].flags & GM_FRIENDS_FLAG_WHISPER))
            FrameNotifyParent(ThisFrame(), GM_FRIENDS_ENTRY_NOTIFY_ACTION, GM_FRIENDS_ACTION_WHISPER, 0);
    }

    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode == GM_FRIENDS_ENTRY_CHILD_ACTIONS && n->notifyCode == GM_FRIENDS_ACTIONS_NOTIFY_CHOSEN)
            FrameNotifyParent(ThisFrame(), GM_FRIENDS_ENTRY_NOTIFY_ACTION, n->param1, 0);
    }

    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        float x = 0;
        if (const FrameId menu = FrameGetChild(id, GM_FRIENDS_ENTRY_CHILD_ACTIONS)) {
            // In a row of 200 by 20 the menu is a 16 square at y 2 and the name starts at x 20. A
            // status 50 wide leaves the name 130, from 20 to 150.
            const float side = std::min(size->height, 16.0f);
            FrameSetRect(menu, {0, (size->height - side) / 2}, {side, side});
            x = side + 4;
        }
        float right = size->width;
        if (const FrameId status = FrameGetChild(id, GM_FRIENDS_ENTRY_CHILD_STATUS)) {
            const FrameSize s = FrameGetPreferredSize(status, size->width, size->height);
            right -= s.w;
            FrameSetRect(status, {right, 0}, {s.w, size->height});
        }
        if (const FrameId name = FrameGetChild(id, GM_FRIENDS_ENTRY_CHILD_NAME))
            FrameSetRect(name, {x, 0}, {std::max(0.0f, right - x), size->height});
    }

    void OnMeasure(const FrameMsgMeasure *m) override {
        const FrameId name = FrameGetChild(ThisFrame(), GM_FRIENDS_ENTRY_CHILD_NAME);
        const FrameSize s = name ? FrameGetPreferredSize(name, m->maxWidth, m->maxHeight) : FrameSize{0, 0};
        m->size[0] = m->maxWidth;
        // At least the 16 units that the menu square wants, even when the name is lower or
        // missing.
        m->size[1] = std::max(s.h, 16.0f);
    }

    const FriendEntry &Entry() const { return m_entry; }

private:
    std::u16string NameText() const {
        // The character is named only where it adds something: not for offline or ignored records,
        // not when empty, and not when it equals the friend name apart from case.
        const bool other = m_kind != GM_FRIENDS_KIND_OFFLINE && m_kind != GM_FRIENDS_KIND_IGNORED &&
                           m_entry.characterName[0] && NameCompare(m_entry.characterName, m_entry.friendName) != 0;
        if (other)
            return TextEncode(TEXT_NAME_AND_CHARACTER, TEXT_PARAM_STR1, m_entry.friendName, TEXT_PARAM_STR1 + 1,
                              m_entry.characterName, 0u);
        return TextEncode(TEXT_NAME, TEXT_PARAM_STR1, m_entry.friendName, 0u);
    }

    void Colour() {
        const FrameId id = ThisFrame();
        uint32_t argb = m_kind == GM_FRIENDS_KIND_ONLINE    ? GM_FRIENDS_NAME_COLOR_ONLINE
                        : m_kind == GM_FRIENDS_KIND_OFFLINE ? GM_FRIENDS_NAME_COLOR_OFFLINE
                                                            : GM_FRIENDS_NAME_COLOR_OTHER;
        // A disabled row keeps its group's colour under the mouse. Both the mouse and the enable
        // handler come here, as either can change the result.
        if (FrameIsMouseOver(id) && FrameIsEnabled(id))
            argb = GM_FRIENDS_NAME_COLOR_HOVER;
        if (const FrameId name = FrameGetChild(id, GM_FRIENDS_ENTRY_CHILD_NAME))
            FrameSendMsg(name, CTLTEXT_MSG_SET_COLOR, &argb, nullptr);
    }

    FriendEntry m_entry{};
    uint32_t m_kind = 0;
};

int32_t EntryOrder(FrameId a, FrameId b) {
    // The sort function is given frames only, so the names are fetched by message. The empty
    // defaults stand when a frame gives no answer, and such a frame sorts first.
    const char16_t *na = u"", *nb = u"";
    FrameSendMsg(a, ENTRY_MSG_GET_NAME, nullptr, &na);
    FrameSendMsg(b, ENTRY_MSG_GET_NAME, nullptr, &nb);
    return NameCompare(na, nb);
}

// ------------------------------------------------------------ rename dialog

class CGmFriendsRename : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const auto *entry = reinterpret_cast<const FriendEntry *>(*static_cast<const uintptr_t *>(msg));
        const FrameId id = ThisFrame();
        memcpy(m_name, entry->friendName, sizeof m_name);
        m_name[FRIEND_NAME_CHARS - 1] = 0;
        // The dialog remembers the guid and not the record's address: the table may drop the
        // record while the user is typing, and the OK click looks it up afresh.
        memcpy(m_guid, entry->guid, sizeof m_guid);
        const FrameId ok = Button(0x224000, GM_FRIENDS_RENAME_CHILD_OK, TEXT_OK);
        // The new name is still empty, so OK stays off until Validate accepts a text.
        FrameEnable(ok, 0);
        Button(0x222000, GM_FRIENDS_RENAME_CHILD_CANCEL, TEXT_CANCEL);
        FrameCreate(id, 0, GM_FRIENDS_RENAME_CHILD_OLD_LABEL, CtlTextProc,
                    reinterpret_cast<uintptr_t>(TextEncodeId(TEXT_RENAME_OLD)), nullptr);
        const FrameId old = FrameCreate(id, 0x200000, GM_FRIENDS_RENAME_CHILD_OLD, UiCtlEditProc, 0, nullptr);
        FrameSendMsg(old, CTL_EDIT_MSG_SET_TEXT, m_name, nullptr);
        CtlEditSetReadOnly(old, 1);
        FrameCreate(id, 0, GM_FRIENDS_RENAME_CHILD_NEW_LABEL, CtlTextProc,
                    reinterpret_cast<uintptr_t>(TextEncodeId(TEXT_RENAME_NEW)), nullptr);
        const FrameId edit = FrameCreate(id, 0x220000, GM_FRIENDS_RENAME_CHILD_NEW, UiCtlEditProc, 0, nullptr);
        // One less than the array size, which leaves room for the terminator in a record's name
        // field.
        CtlEditSetMaxCount(edit, FRIEND_NAME_CHARS - 1);
        FrameSetFocus(edit);
        const FrameId warning = FrameCreate(id, 0, GM_FRIENDS_RENAME_CHILD_WARNING, CtlTextMlProc, 0, nullptr);
        FrameSendMsg(warning, CTLTEXTML_MSG_SET_COLOR, &GM_FRIENDS_WARNING_COLOR, nullptr);
        // Hidden rather than absent, so that Warn can show it later; the layout gives a hidden row
        // no space.
        FrameShow(warning, 0);
        FrameRegisterMsg(id, UI_MSG_FRIEND_RENAME);
    }

    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode == GM_FRIENDS_RENAME_CHILD_NEW && n->notifyCode == CTL_EDIT_NOTIFY_TEXT) {
            Validate();
        } else if (n->notifyCode == CTLBTN_NOTIFY_CLICK && n->childCode == GM_FRIENDS_RENAME_CHILD_CANCEL) {
            FrameDestroy(ThisFrame());
        } else if (n->notifyCode == CTLBTN_NOTIFY_CLICK && n->childCode == GM_FRIENDS_RENAME_CHILD_OK) {
            // If the record has gone in the meantime, the click does nothing and the dialog stays
            // open and unlocked.
            const FriendEntry *entry = FriendFindByGuid(m_guid);
            if (!entry)
                return;
            // Locked before the request goes out: if the answer came within the call, locking
            // afterwards would undo the unlock in OnRenamed or act on a destroyed dialog.
            Lock(true);
            FriendRename(entry->friendId, EditText(Child(GM_FRIENDS_RENAME_CHILD_NEW)).c_str());
        }
    }

    // The server's answer: {name, error}.
    void OnRenamed(const uintptr_t *answer) {
        const auto error = uint32_t(answer[1]);
        if (!error) {
            // Success ends the dialog, and nothing of this object may be used after the call. An
            // error instead unlocks the fields and leaves the typed name there to be corrected.
            FrameDestroy(ThisFrame());
            return;
        }
        Lock(false);
        const auto *name = reinterpret_cast<const char16_t *>(answer[0]);
        const uint32_t textId = CommGetReplyTextId(error);
        // Error codes without a reply text show no warning and are only logged.
        if (textId)
            Warn(TextEncode(textId, TEXT_PARAM_STR1, name ? name : u"", 0u));
        else
            LogMsgA(1, "Friend rename failed with code %u", error);
    }

    void OnLayout(const FrameMsgSize *size) override {
        // A column: each label above its edit, the warning, the buttons.
        float y = size->height;
        // Places one child below the previous one, with y falling from the top edge. Missing and
        // hidden children use no height, so the warning takes space only while it is shown.
        const auto row = [&](int32_t code, float w) {
            const FrameId c = Child(code);
            if (!c || !FrameIsShown(c))
                return;
            const FrameSize s = FrameGetPreferredSize(c, w, size->height);
            y -= s.h;
            FrameSetRect(c, {0, y}, {w, s.h});
        };
        row(GM_FRIENDS_RENAME_CHILD_OLD_LABEL, 250);
        row(GM_FRIENDS_RENAME_CHILD_OLD, 125);
        row(GM_FRIENDS_RENAME_CHILD_NEW_LABEL, 250);
        row(GM_FRIENDS_RENAME_CHILD_NEW, 125);
        y -= 10;
        row(GM_FRIENDS_RENAME_CHILD_WARNING, 250);
        const FrameSize b{110, 24};
        // The buttons sit at the bottom right, 4 apart: in a width of 300 OK runs from 76 to 186
        // and Cancel from 190 to 300.
        FrameSetRect(Child(GM_FRIENDS_RENAME_CHILD_OK), {size->width - 2 * b.w - 4, 0}, b);
        FrameSetRect(Child(GM_FRIENDS_RENAME_CHILD_CANCEL), {size->width - b.w, 0}, b);
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }

    FrameId Button(uint32_t style, int32_t code, uint32_t text) {
        return FrameCreate(ThisFrame(), style, code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextEncodeId(text)),
                           nullptr);
    }

    void Lock(bool locked) {
        FrameEnable(Child(GM_FRIENDS_RENAME_CHILD_NEW), !locked);
        FrameEnable(Child(GM_FRIENDS_RENAME_CHILD_CANCEL), !locked);
        // Unlocking does not simply turn OK on: an empty new name keeps it off.
        FrameEnable(Child(GM_FRIENDS_RENAME_CHILD_OK), !locked && !EditText(Child(GM_FRIENDS_RENAME_CHILD_NEW)).empty());
    }

    void Warn(const char16_t *coded) {
        const FrameId warning = Child(GM_FRIENDS_RENAME_CHILD_WARNING);
        // Null takes the warning away. In both cases the column is laid out again, because the row
        // appears or vanishes.
        if (coded) {
            CtlTextMlSetCodedText(warning, coded);
            FrameShow(warning, 1);
        } else {
            FrameShow(warning, 0);
        }
        FrameInvalidateLayout(ThisFrame());
    }

    // Characters of no valid script, or that the filter replaces, are
    // marked and keep OK off.
    void Validate() {
        const FrameId edit = Child(GM_FRIENDS_RENAME_CHILD_NEW);
        const std::u16string typed = EditText(edit);
        char16_t checked[FRIEND_NAME_CHARS + 1] = {};
        uint32_t failure = 0;
        const uint32_t result =
            GmChatTextValidate(checked, typed.c_str(), FRIEND_NAME_CHARS + 1, GcApiGetCurrentTerritory(), true, &failure);
        ChatFilterApply(checked, 1);
        uint32_t marks[FRIEND_NAME_CHARS] = {};
        bool differs = false;
        for (size_t i = 0; i < typed.size() && i < FRIEND_NAME_CHARS; ++i) {
            // If only the third of four characters was replaced, the marks are 0, 0, 1, 0. The
            // second loop bound keeps the index within the marks array.
            marks[i] = checked[i] != typed[i] ? 1 : 0;
            differs |= marks[i] != 0;
        }
        CtlEditSetMarks(edit, uint32_t(std::min<size_t>(typed.size(), FRIEND_NAME_CHARS)), marks);
        if (!differs && !result) {
            Warn(nullptr);
            FrameEnable(Child(GM_FRIENDS_RENAME_CHILD_OK), !typed.empty());
            return;
        }
        // A validator failure goes before a mere difference, and only the second message repeats
        // the typed name. OK goes off in both cases.
        Warn(result ? TextEncodeId(TEXT_RENAME_BAD) : TextEncode(TEXT_RENAME_MARKED, TEXT_PARAM_STR1, typed.c_str(), 0u));
        FrameEnable(Child(GM_FRIENDS_RENAME_CHILD_OK), 0);
    }

    char16_t m_name[FRIEND_NAME_CHARS] = {};
    uint8_t m_guid[16] = {};
};

// ------------------------------------------------------------------ group

class CGmFriendsGroup : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        m_kind = uint32_t(*static_cast<const uintptr_t *>(msg));
        // An unknown kind is treated as the last group, so the member can index GROUPS and shift
        // s_expanded without further checks.
        if (m_kind >= GM_FRIENDS_GROUPS)
            m_kind = GM_FRIENDS_KIND_LOCAL_4;
        const FrameId id = ThisFrame();
        const GmFriendsGroupInfo &info = GROUPS[m_kind];
        const FrameId header = FrameCreate(id, 0, GM_FRIENDS_GROUP_CHILD_HEADER, UiCtlGroupHeaderProc,
                                           reinterpret_cast<uintptr_t>(TextEncodeId(info.title)), nullptr);
        FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, Value((s_expanded >> m_kind) & 1), nullptr);
        if (info.flags & GM_FRIENDS_FLAG_ADD_FRIEND)
            AddEdit(GM_FRIENDS_GROUP_CHILD_ADD_FRIEND, TEXT_HINT_FRIEND);
        if (info.flags & GM_FRIENDS_FLAG_ADD_IGNORED)
            AddEdit(GM_FRIENDS_GROUP_CHILD_ADD_IGNORED, TEXT_HINT_IGNORED);
        const FrameId list = FrameCreate(id, 0, GM_FRIENDS_GROUP_CHILD_ENTRIES, CtlFrameListProc, 0, nullptr);
        // The list starts empty; records arrive later through Add. The order is set now, for Add
        // sorts after each insertion.
        CtlFrameListSetSortFunc(list, EntryOrder);
        // Without this first pass an empty group that has no add edit would stay visible until its
        // first change.
        Refresh();
    }

    void OnNotify(const FrameMsgNotify *n) override {
        switch (n->childCode) {
        case GM_FRIENDS_GROUP_CHILD_HEADER:
            if (n->notifyCode == UI_CTL_GROUP_HEADER_NOTIFY_OPEN) {
                // Only this group's bit changes: opening kind 1 in 0x1D gives 0x1F and closing it
                // gives 0x1D again. Refresh then reads the bit back.
                s_expanded = n->param1 ? (s_expanded | (1u << m_kind)) : (s_expanded & ~(1u << m_kind));
                Refresh();
            }
            break;
        case GM_FRIENDS_GROUP_CHILD_ADD_FRIEND:
        case GM_FRIENDS_GROUP_CHILD_ADD_IGNORED:
            EditNotify(n);
            break;
        case GM_FRIENDS_GROUP_CHILD_ENTRIES:
            if (n->notifyCode == CTL_FRAMELIST_NOTIFY_ITEM && n->param1) {
                // The entry list wraps the entry's own notice: param1 points to the inner one,
                // whose child code is the friend id that Add used as the item code, and whose
                // param1 is the action.
                const auto *item = reinterpret_cast<const FrameMsgNotify *>(n->param1);
                if (item->notifyCode == GM_FRIENDS_ENTRY_NOTIFY_ACTION)
                    Act(uint32_t(item->childCode), uint32_t(item->param1));
            }
            break;
        default:
            break;
        }
    }

    void Add(const FriendEntry *entry) {
        const FrameId list = Child(GM_FRIENDS_GROUP_CHILD_ENTRIES);
        if (!list || !entry)
            return;
        const auto code = int32_t(entry->friendId);
        // A record is listed once per group. An entry already here is left as it is, so changed
        // data show only when the old entry is removed first, as the update notice does.
        if (CtlFrameListGetItemFrameId(list, code))
            return;  // listed already
        CtlFrameListAddItem(list, ENTRY_STYLE, code, GmFriendsEntryProc, reinterpret_cast<uintptr_t>(entry));
        CtlFrameListSort(list);
        // The group may have been hidden for being empty and has to reappear with its first entry.
        Refresh();
    }

    void Remove(int32_t code) {
        const FrameId list = Child(GM_FRIENDS_GROUP_CHILD_ENTRIES);
        // The id need not be in this group: the list sends a removal to all groups without looking
        // for the owner.
        if (const FrameId entry = list ? CtlFrameListGetItemFrameId(list, code) : 0)
            FrameDestroy(entry);
        Refresh();
    }

    void Enable(bool enable) {
        m_limitOk = enable;
        Refresh();
    }

    void Reset(bool clear) {
        // Ends the wait that Enter began. After an error the caller passes false, so the typed
        // name is still there when the edit comes back.
        m_waiting = false;
        for (int32_t code : {GM_FRIENDS_GROUP_CHILD_ADD_FRIEND, GM_FRIENDS_GROUP_CHILD_ADD_IGNORED}) {
            const FrameId edit = Child(code);
            if (!edit || !clear)
                continue;
            FrameSendMsg(edit, CTL_EDIT_MSG_SET_TEXT, u"", nullptr);
            // Focus is dropped only when this edit holds it; otherwise a table notice would take
            // it from whatever the user is working in.
            if (FrameGetFocus() == edit)
                FrameSetFocus(0);
        }
        Refresh();
    }

    void OnLayout(const FrameMsgSize *size) override {
        float y = size->height;
        // Must visit the same children and skip the hidden ones just as OnMeasure does, or the
        // group's height would not fit its contents.
        for (int32_t code : {GM_FRIENDS_GROUP_CHILD_HEADER, GM_FRIENDS_GROUP_CHILD_ADD_FRIEND,
                             GM_FRIENDS_GROUP_CHILD_ADD_IGNORED, GM_FRIENDS_GROUP_CHILD_ENTRIES}) {
            const FrameId c = Child(code);
            if (!c || !FrameIsShown(c))
                continue;
            const float h = FrameGetPreferredSize(c, size->width, 1e6f).h;
            y -= h;
            FrameSetRect(c, {0, y}, {size->width, h});
        }
    }

    void OnMeasure(const FrameMsgMeasure *m) override {
        float h = 0;
        for (int32_t code : {GM_FRIENDS_GROUP_CHILD_HEADER, GM_FRIENDS_GROUP_CHILD_ADD_FRIEND,
                             GM_FRIENDS_GROUP_CHILD_ADD_IGNORED, GM_FRIENDS_GROUP_CHILD_ENTRIES}) {
            const FrameId c = Child(code);
            if (c && FrameIsShown(c))
                h += FrameGetPreferredSize(c, m->maxWidth, 1e6f).h;
        }
        m->size[0] = m->maxWidth;
        m->size[1] = h;
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }

    void AddEdit(int32_t code, uint32_t hint) {
        const FrameId edit = FrameCreate(ThisFrame(), ADD_EDIT_STYLE, code, UiCtlEditProc, 0, nullptr);
        if (!edit)
            return;
        // Keeps room for the terminator, as a typed name ends up in a record's name field.
        CtlEditSetMaxCount(edit, FRIEND_NAME_CHARS - 1);
        CtlEditSetHint(edit, TextEncodeId(hint));
    }

    void EditNotify(const FrameMsgNotify *n) {
        const FrameId edit = n->childId;
        if (n->notifyCode == CTL_EDIT_NOTIFY_ENTER) {
            std::u16string typed = EditText(edit);
            if (typed.empty())
                return;
            char16_t name[FRIEND_NAME_CHARS + 1] = {};
            // The copy is limited and the buffer is one longer and zero-filled, so the name stays
            // terminated. Normalizing works in place and may leave nothing, in which case Enter is
            // ignored.
            typed.copy(name, FRIEND_NAME_CHARS);
            GmNameNormalize(name);
            if (!name[0])
                return;
            // Set before the parent is told: if the friend table answered within that call, Reset
            // would clear the flag first, and setting it afterwards would keep the edit off.
            m_waiting = true;
            Refresh();
            // The name is a local buffer, so the receiver must finish with it or copy it before
            // the call returns.
            FrameNotifyParent(ThisFrame(), GM_FRIENDS_NOTIFY_NAME, reinterpret_cast<intptr_t>(name), 0);
        } else if (n->notifyCode == CTL_EDIT_NOTIFY_ESCAPE) {
            FrameSendMsg(edit, CTL_EDIT_MSG_SET_TEXT, u"", nullptr);
            FrameSetFocus(0);
        } else if (n->notifyCode == CTL_EDIT_NOTIFY_TAB) {
            FrameSetFocus(0);
        }
    }

    void Act(uint32_t id, uint32_t action) {
        // The entry holds only a copy, so the live record is fetched by id; it may be gone by the
        // time the user picks an action.
        const FriendEntry *entry = FriendGet(id);
        if (!entry) {
            LogMsgA(1, "Friends: action %u on a record %u that is gone", action, id);
            return;
        }
        switch (action) {
        case GM_FRIENDS_ACTION_WHISPER:
            FrameBroadcastMsg(GM_FRIENDS_WHISPER_MSG, entry->characterName, nullptr);
            break;
        case GM_FRIENDS_ACTION_TO_FRIENDS:
            // The requests here do not touch the entry frames. The rows move or vanish when the
            // table's notice reaches the list.
            FriendSetCategory(id, FRIEND_CATEGORY_FRIEND);
            break;
        case GM_FRIENDS_ACTION_REMOVE:
        case GM_FRIENDS_ACTION_REMOVE_2:
            FriendRemove(id);
            break;
        case GM_FRIENDS_ACTION_TO_IGNORED:
            FriendSetCategory(id, FRIEND_CATEGORY_IGNORE);
            break;
        case GM_FRIENDS_ACTION_RENAME:
            // At most one rename dialog per group: any open one is destroyed first. The loop ends
            // because a destroyed child is no longer found under its code.
            while (const FrameId old = Child(GM_FRIENDS_GROUP_CHILD_RENAME))
                FrameDestroy(old);
            if (const FrameId dialog = FrameCreate(ThisFrame(), RENAME_STYLE, GM_FRIENDS_GROUP_CHILD_RENAME,
                                                   GmFriendsRenameProc, reinterpret_cast<uintptr_t>(entry), nullptr))
                FramePushClass(dialog, UiCtlDlgProc, 0);
            break;
        default:
            break;
        }
    }

    // The header always shows; the edits and the entries only while the
    // group is expanded (an edit also only while enabled); an empty group
    // without an enabled edit hides.
    void Refresh() {
        const bool open = (s_expanded >> m_kind) & 1;
        const bool editsOn = m_limitOk && !m_waiting;
        bool anyEdit = false;
        for (int32_t code : {GM_FRIENDS_GROUP_CHILD_ADD_FRIEND, GM_FRIENDS_GROUP_CHILD_ADD_IGNORED}) {
            if (const FrameId edit = Child(code)) {
                FrameEnable(edit, editsOn);
                FrameShow(edit, open && editsOn);
                // Depends on the edit being enabled, not on it being visible: a collapsed group
                // without entries keeps its header, so the user can still open it and type a name.
                anyEdit |= editsOn;
            }
        }
        const FrameId list = Child(GM_FRIENDS_GROUP_CHILD_ENTRIES);
        if (list)
            FrameShow(list, open);
        if (const FrameId header = Child(GM_FRIENDS_GROUP_CHILD_HEADER))
            FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, Value(open), nullptr);
        const bool empty = !list || CtlFrameListIsEmpty(list);
        FrameShow(ThisFrame(), !(empty && !anyEdit));
        FrameInvalidateLayout(ThisFrame());
    }

    uint32_t m_kind = 0;
    // False once the category is full; the list recomputes it after each add, remove and update
    // notice.
    bool m_limitOk = true;
    // True from Enter until a notice or an error from the friend table; the edits are off and
    // hidden meanwhile.
    bool m_waiting = false;
};

// ------------------------------------------------------------- status bar

class CGmFriendsStatus : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        const char16_t *own = CharCliGetOwnName();
        const std::u16string name = TextEncode(TEXT_NAME, TEXT_PARAM_STR1, own ? own : u"", 0u);
        const FrameId label =
            FrameCreate(id, 0xA0000, GM_FRIENDS_STATUS_CHILD_NAME, CtlTextProc, reinterpret_cast<uintptr_t>(name.c_str()),
                        u"CharName");
        FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, &GM_FRIENDS_NAME_COLOR_ONLINE, nullptr);
        FrameSetTextStyle(label, NAME_TEXT_STYLE);
        FrameCreate(id, 0, GM_FRIENDS_STATUS_CHILD_LABEL, CtlTextProc,
                    reinterpret_cast<uintptr_t>(TextEncodeId(TEXT_STATUS_LABEL)), u"StatusLabel");
        const FrameId list = FrameCreate(id, 0, GM_FRIENDS_STATUS_CHILD_LIST, UiCtlDropListProc, 0, u"StatusList");
        for (uint32_t row = 0; row < STATUS_ROWS; ++row)
            CtlDropListAddItem(list, TextEncodeId(STATUS_ROW_TEXT[row]), STATUS_ROW_STATUS[row]);
        const uint32_t status = FriendGetPlayerStatus();
        // Runs after the rows exist and looks for the row of the current status. A status that is
        // not in the table leaves the list without a selection made here.
        for (uint32_t row = 0; row < STATUS_ROWS; ++row)
            if (STATUS_ROW_STATUS[row] == status)
                FrameSendMsg(list, CTL_DROPLIST_MSG_SELECT, Value(row), nullptr);
        FrameSetForm(id, GM_FRIENDS_STATUS_FORM);
    }

    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode == GM_FRIENDS_STATUS_CHILD_LIST && n->notifyCode == CTL_DROPLIST_NOTIFY_SELECTED &&
            n->param1 >= 0 && n->param1 < intptr_t(STATUS_ROWS))
            FriendSetPlayerStatus(STATUS_ROW_STATUS[n->param1]);
    }
};

// ------------------------------------------------------------------- list

class CGmFriendsList : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        const CtlViewChild page{0, CtlFrameListProc, 0};
        const FrameId view =
            FrameCreate(id, VIEW_STYLE, GM_FRIENDS_LIST_CHILD_VIEW, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page),
                        nullptr);
        const FrameId list = view ? CtlViewGetPage(view) : 0;
        if (!list)
            return;
        CtlFrameListAddItem(list, 0, GM_FRIENDS_PAGE_CHILD_STATUS, GmFriendsStatusProc, 0);
        // All the groups have to exist before the table is walked, because Place delivers a record
        // by message to the group of its kind and drops it when that group is not found.
        for (uint32_t kind = 0; kind < GM_FRIENDS_GROUPS; ++kind)
            CtlFrameListAddItem(list, GROUP_STYLE, GroupCode(kind), GmFriendsGroupProc, kind);
        uint32_t cursor = 0;
        while (const FriendEntry *entry = FriendGetNext(&cursor))
            Place(entry);
        Limits();
        // Registered last, when the page is filled, so the notices find complete groups.
        for (uint32_t msgId : {UI_MSG_FRIEND_ADD, UI_MSG_FRIEND_ERROR, UI_MSG_FRIEND_REMOVE, UI_MSG_FRIEND_UPDATE})
            FrameRegisterMsg(id, msgId);
    }

    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode != GM_FRIENDS_LIST_CHILD_VIEW || n->notifyCode != CTL_FRAMELIST_NOTIFY_ITEM || !n->param1)
            return;
        // The page list wraps the group's notice as an item notice: the inner child code tells
        // which group was typed in, and its param1 is the name, valid only during this call.
        const auto *item = reinterpret_cast<const FrameMsgNotify *>(n->param1);
        if (item->notifyCode == GM_FRIENDS_NOTIFY_NAME && item->param1)
            Typed(item->childCode, reinterpret_cast<const char16_t *>(item->param1));
    }

    // The friend table's notices.
    void OnBroadcast(uint32_t msgId, const void *msg) {
        switch (msgId) {
        case UI_MSG_FRIEND_ADD:
            // The payloads differ by notice: here the message points to a record pointer, for a
            // removal to the id itself, and for an update to an array whose first element is the
            // record pointer.
            if (msg)
                Place(*static_cast<const FriendEntry *const *>(msg));
            Limits();
            ResetGroups(true);
            break;
        case UI_MSG_FRIEND_ERROR:
            // An error changes no counts, so the limits stay as they are; the edits come back with
            // their text kept.
            ResetGroups(false);
            break;
        case UI_MSG_FRIEND_REMOVE:
            if (msg)
                RemoveEverywhere(*static_cast<const uint32_t *>(msg));
            Limits();
            ResetGroups(true);
            break;
        case UI_MSG_FRIEND_UPDATE:
            if (const auto *entry = msg ? reinterpret_cast<const FriendEntry *>(static_cast<const uintptr_t *>(msg)[0])
                                        : nullptr) {
                // Removed everywhere first, because a changed status or category can mean another
                // group and Add skips a listed record. A friend who comes online thus leaves the
                // offline group and is placed in the online one.
                RemoveEverywhere(entry->friendId);
                Place(entry);
            }
            Limits();
            ResetGroups(true);
            break;
        default:
            break;
        }
    }

private:
    FrameId Group(uint32_t kind) const {
        const FrameId view = FrameGetChild(ThisFrame(), GM_FRIENDS_LIST_CHILD_VIEW);
        const FrameId list = view ? CtlViewGetPage(view) : 0;
        return list ? CtlFrameListGetItemFrameId(list, GroupCode(kind)) : 0;
    }

    void Place(const FriendEntry *entry) {
        if (!entry)
            return;
        const uint32_t kind = GmFriendsKindOf(entry->category, entry->status);
        // Records whose category has no group give GM_FRIENDS_GROUPS and are left out of the
        // window.
        if (kind >= GM_FRIENDS_GROUPS)
            return;
        if (const FrameId group = Group(kind))
            FrameSendMsg(group, GM_FRIENDS_GROUP_MSG_ADD, entry, nullptr);
    }

    void RemoveEverywhere(uint32_t id) {
        for (uint32_t kind = 0; kind < GM_FRIENDS_GROUPS; ++kind)
            if (const FrameId group = Group(kind))
                FrameSendMsg(group, GM_FRIENDS_GROUP_MSG_REMOVE, Value(id), nullptr);
    }

    void Limits() {
        // Friends are counted as one category, online and offline together, but the limit goes to
        // the online group alone. An edit is on only below the maximum: reaching it exactly turns
        // it off.
        if (const FrameId group = Group(GM_FRIENDS_KIND_ONLINE))
            FrameSendMsg(group, GM_FRIENDS_GROUP_MSG_ENABLE,
                         Value(FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND) < GM_FRIENDS_MAX_FRIENDS), nullptr);
        if (const FrameId group = Group(GM_FRIENDS_KIND_IGNORED))
            FrameSendMsg(group, GM_FRIENDS_GROUP_MSG_ENABLE,
                         Value(FriendGetCategoryCount(FRIEND_CATEGORY_IGNORE) < GM_FRIENDS_MAX_IGNORED), nullptr);
    }

    void ResetGroups(bool clear) {
        for (uint32_t kind = 0; kind < GM_FRIENDS_GROUPS; ++kind)
            if (GROUPS[kind].flags & (GM_FRIENDS_FLAG_ADD_FRIEND | GM_FRIENDS_FLAG_ADD_IGNORED))
                if (const FrameId group = Group(kind))
                    FrameSendMsg(group, GM_FRIENDS_GROUP_MSG_RESET, Value(clear), nullptr);
    }

    // A name typed in a group's edit: moved when known, else added.
    void Typed(int32_t groupCode, const char16_t *name) {
        uint32_t category = FRIEND_CATEGORY_NONE;
        // The group code less its base gives the kind. Online and offline both mean the friend
        // category, since that difference comes from the status and not from what the user chose.
        switch (groupCode - GM_FRIENDS_PAGE_CHILD_GROUP) {
        case GM_FRIENDS_KIND_ONLINE:
        case GM_FRIENDS_KIND_OFFLINE: category = FRIEND_CATEGORY_FRIEND; break;
        case GM_FRIENDS_KIND_IGNORED: category = FRIEND_CATEGORY_IGNORE; break;
        case GM_FRIENDS_KIND_LOCAL_3: category = 3; break;
        case GM_FRIENDS_KIND_LOCAL_4: category = 4; break;
        default: break;
        }
        ASSERTMSG(category != FRIEND_CATEGORY_NONE, "newCategory != FRIEND_CATEGORY_NONE");
        // Adding is only for names the table does not know. A known one keeps its record and
        // changes category, so typing a friend's name in the ignore edit moves that friend.
        if (const FriendEntry *known = FriendFindByName(name))
            FriendSetCategory(known->friendId, category);
        else
            FriendAdd(name, name, category);
    }
};

// ----------------------------------------------------------------- dialog

class CGmFriends : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        // Allows one window at a time: the first goes from 0 to 1 and passes, a second would find
        // 1 and trip. OnDestroy counts back in the same way, so the two lines must stay a pair.
        ASSERTMSG(!s_instanceCount++, "!s_instanceCount++");
        Show(Connected());
        FrameRegisterMsg(ThisFrame(), FRAME_MSG_CLIENT_MSG);
    }

    void OnDestroy() override { ASSERTMSG(!--s_instanceCount, "!--s_instanceCount"); }

    void OnServerMsg(const FrameMsgClientMsg *msg) override {
        if (msg->msgId != SERVER_REPLY_LOGIN)
            return;
        // Stays 0 when the reply has no data or fewer than four bytes, and that counts as not
        // logged in. The bytes are copied since the data need not be aligned.
        uint32_t first = 0;
        if (msg->data && msg->bytes >= sizeof first)
            memcpy(&first, msg->data, sizeof first);
        Show(first != 0);
    }

    void OnLayout(const FrameMsgSize *size) override {
        // Show leaves only one of the two panels alive, and that one fills the window.
        for (int32_t code : {GM_FRIENDS_CHILD_LIST, GM_FRIENDS_CHILD_REAUTH})
            if (const FrameId c = FrameGetChild(ThisFrame(), code))
                FrameSetRect(c, {0, 0}, {size->width, size->height});
    }

private:
    void Show(bool list) {
        const FrameId id = ThisFrame();
        // The old panel goes first, so the list and the login panel do not exist side by side. A
        // second successful reply also rebuilds the list from the friend table.
        FrameDestroyChildren(id);
        if (list)
            FrameCreate(id, CHILD_STYLE, GM_FRIENDS_CHILD_LIST, GmFriendsListProc, 0, nullptr);
        else
            FrameCreate(id, CHILD_STYLE, GM_FRIENDS_CHILD_REAUTH, UiReauthProc, 0, nullptr);
        FrameInvalidateLayout(id);
    }
};

// The instance slot is empty before creation and after destruction; the procs below check it
// before they call into an object for a message of their own.
bool Live(const FrameMsgHdr *hdr) {
    return hdr->param && *hdr->param;
}

}  // namespace

const GmFriendsGroupInfo &GmFriendsGetGroupInfo(uint32_t kind) {
    // Out-of-range kinds give the last group's row, so the reference is valid for any argument.
    return GROUPS[kind < GM_FRIENDS_GROUPS ? kind : GM_FRIENDS_GROUPS - 1];
}

uint32_t GmFriendsKindOf(uint32_t category, uint32_t status) {
    switch (category) {
    case FRIEND_CATEGORY_FRIEND:
        // Status 0 and the unknown status are offline, and any other status counts as online, so
        // 1, 2 and 3 share one group.
        return status == 0 || status == FRIEND_STATUS_UNKNOWN ? GM_FRIENDS_KIND_OFFLINE : GM_FRIENDS_KIND_ONLINE;
    case FRIEND_CATEGORY_IGNORE:
        return GM_FRIENDS_KIND_IGNORED;
    case 3:
        return GM_FRIENDS_KIND_LOCAL_3;
    case 4:
        return GM_FRIENDS_KIND_LOCAL_4;
    default:
        // Stands for no group. It is one past the last index of GROUPS, so a caller has to test
        // for it before using the result as an index.
        return GM_FRIENDS_GROUPS;
    }
}

uint32_t GmFriendsGetExpanded() {
    return s_expanded;
}

void GmFriendsSetExpanded(uint32_t mask) {
    // Bits beyond the five groups are dropped: 0xFF becomes 0x1F. Groups that already exist follow
    // at their next Refresh, as nothing is sent to them here.
    s_expanded = mask & 0x1F;
}

void GmFriendsSetConnectedProbe(bool (*probe)()) {
    s_connected = probe;
}

int32_t GmFriendsProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceProc<CGmFriends>(hdr, msg, out);
}

int32_t GmFriendsListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // This variant passes the table's registered notices on to OnBroadcast; the other handlers are
    // reached as in the plain instance proc.
    return UiCtlInstanceBroadcastProc<CGmFriendsList>(hdr, msg, out);
}

int32_t GmFriendsStatusProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceProc<CGmFriendsStatus>(hdr, msg, out);
}

int32_t GmFriendsGroupProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const bool live = Live(hdr);
    switch (hdr->msgId) {
    case GM_FRIENDS_GROUP_MSG_ADD:
        // The record pointer is the message itself here, without the extra level that the friend
        // table's notices have.
        if (live)
            UiCtlInstancePtr<CGmFriendsGroup>(hdr)->Add(static_cast<const FriendEntry *>(msg));
        return 0;
    case GM_FRIENDS_GROUP_MSG_ENABLE:
        if (live)
            UiCtlInstancePtr<CGmFriendsGroup>(hdr)->Enable(FrameMsgValue(msg) != 0);
        return 0;
    case GM_FRIENDS_GROUP_MSG_REMOVE:
        if (live)
            UiCtlInstancePtr<CGmFriendsGroup>(hdr)->Remove(FrameMsgValue(msg));
        return 0;
    case GM_FRIENDS_GROUP_MSG_RESET:
        if (live)
            UiCtlInstancePtr<CGmFriendsGroup>(hdr)->Reset(FrameMsgValue(msg) != 0);
        return 0;
    default:
        return UiCtlInstanceProc<CGmFriendsGroup>(hdr, msg, out);
    }
}

int32_t GmFriendsEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == ENTRY_MSG_GET_NAME) {
        // Hands out a pointer into the entry's own copy, good only while the entry lives. Without
        // an instance the output is left alone, and the caller's default stands.
        if (Live(hdr) && out)
            *static_cast<const char16_t **>(out) = UiCtlInstancePtr<CGmFriendsEntry>(hdr)->Entry().friendName;
        return 0;
    }
    return UiCtlInstanceProc<CGmFriendsEntry>(hdr, msg, out);
}

int32_t GmFriendsRenameProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_FRIEND_RENAME) {
        if (Live(hdr) && msg)
            UiCtlInstancePtr<CGmFriendsRename>(hdr)->OnRenamed(static_cast<const uintptr_t *>(msg));
        return 1;
    }
    return UiCtlInstanceProc<CGmFriendsRename>(hdr, msg, out);
}
