/*
 * Drives the friends dialog from both ends: server answers and status events are fed into the
 * friend table through FriendHandleEvent, and user input is imitated by notifications sent to the
 * dialog's frames. What the dialog asks of the server is caught by a recorder as strings in
 * s_requests, so a test can check that a request went out and that the groups change only when the
 * answer arrives. The friend table, the connection probe and the mask of expanded groups are
 * global, so the fixture resets them around each test. Frames are looked up afresh by child code
 * from the open dialog.
 */
#include "ui/game/dialogs/gmfriends.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "friend/friendapi.h"
#include "main/testsupport/nbrecord.h"
#include "net/cli/gctrans.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlgroupheader.h"
#include "ui/game/testsupport/gmtestskdlg.h"

namespace {

// Requests in the order they were made, each as its kind followed by its arguments. Tests compare
// the whole vector, so they clear it whenever earlier requests would get in the way.
std::vector<std::string> s_requests;

// Keeps the low byte of each UTF-16 unit, which is enough for the ASCII names used here. Null
// gives an empty string.
std::string Narrow(const char16_t *text) {
    std::string s;
    for (; text && *text; ++text)
        s += char(*text);
    return s;
}

// The login client's requests, as the friend table's own tests keep them.
const FriendRequests s_recorder = {
    [](const char16_t *characterName, const char16_t *friendName, uint32_t category) {
        s_requests.push_back("name " + Narrow(characterName) + " " + Narrow(friendName) + " " +
                             std::to_string(category));
    },
    [](const uint8_t guid[16], const char16_t *friendName, uint32_t category) {
        // Only the first guid byte is recorded, because the events built below set only that one;
        // it has to differ between the records of a test.
        s_requests.push_back("guid " + std::to_string(guid[0]) + " " + Narrow(friendName) + " " +
                             std::to_string(category));
    },
    [](const uint8_t guid[16], const char16_t *name) {
        s_requests.push_back("rename " + std::to_string(guid[0]) + " " + Narrow(name));
    },
    [](uint32_t status) { s_requests.push_back("status " + std::to_string(status)); },
};

// Copies the terminator as well, two bytes a unit, so "Bo" writes 6 bytes. The size of the
// destination isn't known here; names must be short enough for the event's field.
void Copy(char16_t *out, const std::u16string &in) {
    memcpy(out, in.c_str(), (in.size() + 1) * 2);
}

// What the connection probe returns. The probe is a plain function pointer, so its lambda can't
// capture the fixture and the flag has to live outside it.
bool s_online = true;

class GmFriendsTest : public GmTestSkDlg {
protected:
    void SetUp() override {
        GmTestSkDlg::SetUp();
        FriendClear();
        FriendSetRequests(&s_recorder);
        s_requests.clear();
        s_online = true;
        GmFriendsSetConnectedProbe([] { return s_online; });
        // Bits 0 to 4, one for each of the five kinds: every group starts expanded, whatever an
        // earlier test left in the shared mask.
        GmFriendsSetExpanded(0x1F);
    }
    void TearDown() override {
        // A test may have destroyed the dialog itself. It goes first, while the probe, the table
        // and the recorder it works with are still in place.
        if (dialog && FrameIsValid(dialog))
            FrameDestroy(dialog);
        GmFriendsSetConnectedProbe(nullptr);
        GmFriendsSetExpanded(0x1F);
        FriendClear();
        FriendSetRequests(nullptr);
        GmTestSkDlg::TearDown();
    }
    // Call it after the table, the status and s_online are set up as the dialog should find them.
    // The assertion leaves only this helper, not the calling test.
    void Open() {
        dialog = FrameCreate(parent, 0x20, 31, GmFriendsProc, 0, u"Friends");
        ASSERT_TRUE(dialog);
        FramePushClass(dialog, UiCtlDlgProc, 0x59);
        FrameSetRect(dialog, {100, 100}, {320, 500});
        Update();
    }
    // The server's answer to an add or a move (error 0: done).
    static void Result(uint32_t error, uint32_t category, uint8_t guid, const std::u16string &name) {
        // Zeroed first, so the guid bytes after the first and the ends of the names are defined.
        // The same event serves for adds, moves, refusals (a nonzero error) and removals (category
        // none).
        GcFriendResult r{};
        r.error = error;
        r.value = category;
        r.friendId[0] = guid;
        Copy(r.characterName, name);
        Copy(r.friendName, name);
        FriendHandleEvent(FRIEND_EVENT_RESULT, &r, sizeof(r));
    }
    // Reports a friend's status; the guid has to be the one the record was added with. Records for
    // which no status was sent are listed as offline.
    static void Status(uint8_t guid, const std::u16string &name, uint32_t status) {
        FriendStatusEvent s{};
        s.guid[0] = guid;
        Copy(s.friendName, name);
        Copy(s.characterName, name);
        s.status = status;
        FriendHandleEvent(FRIEND_EVENT_STATUS, &s, sizeof(s));
    }
    // The page inside the list's scroll view, or 0 while the re-authentication panel stands in the
    // list's place.
    FrameId Page() const {
        const FrameId list = FrameGetChild(dialog, GM_FRIENDS_CHILD_LIST);
        return list ? CtlViewGetPage(FrameGetChild(list, GM_FRIENDS_LIST_CHILD_VIEW)) : 0;
    }
    FrameId Group(uint32_t kind) const {
        // Page codes start at 2 for the groups, after the status bar's 1, so the ignored group,
        // kind 2, is item 4.
        return CtlFrameListGetItemFrameId(Page(), GM_FRIENDS_PAGE_CHILD_GROUP + int32_t(kind));
    }
    FrameId Edit(uint32_t kind, int32_t code = GM_FRIENDS_GROUP_CHILD_ADD_FRIEND) const {
        return FrameGetChild(Group(kind), code);
    }
    // The names listed in a group, in order.
    std::vector<std::string> Names(uint32_t kind) const {
        std::vector<std::string> names;
        const FrameId list = FrameGetChild(Group(kind), GM_FRIENDS_GROUP_CHILD_ENTRIES);
        for (FrameId e = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); e;
             e = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, e)) {
            // The child's code is a record id, so the name comes from the friend table and not
            // from the text the entry draws. A child whose id has no record is left out.
            if (const FriendEntry *entry = FriendGet(uint32_t(FrameGetChildCode(e))))
                names.push_back(Narrow(entry->friendName));
        }
        return names;
    }
    // Setting the text is not enough to submit it, so the Enter notification is sent to the edit's
    // parent, the group, as if it came from the edit.
    void Type(FrameId edit, const char16_t *text) {
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_TEXT, text, nullptr);
        const FrameMsgNotify n{edit, FrameGetChildCode(edit), CTL_EDIT_NOTIFY_ENTER, 0, 0};
        Send(FrameGetParent(edit), FRAME_MSG_CHILD_NOTIFY, &n);
    }
    static std::u16string Text(FrameId edit) {
        char16_t text[32] = {};
        CtlEditGetText(edit, text, 32);
        return text;
    }
    // The entry's action menu reports a choice.
    void Act(uint32_t kind, const char16_t *name, uint32_t action) {
        // The table gives the id by which the entry's frame is found. The kind must be the group
        // the record is listed in at that moment, or the second assertion fails. The choice then
        // travels from the menu to the entry, and from there to the group.
        const FriendEntry *entry = FriendFindByName(name);
        ASSERT_TRUE(entry);
        const FrameId list = FrameGetChild(Group(kind), GM_FRIENDS_GROUP_CHILD_ENTRIES);
        const FrameId item = CtlFrameListGetItemFrameId(list, int32_t(entry->friendId));
        ASSERT_TRUE(item);
        FrameNotifyParent(FrameGetChild(item, GM_FRIENDS_ENTRY_CHILD_ACTIONS), GM_FRIENDS_ACTIONS_NOTIFY_CHOSEN,
                          intptr_t(action), 0);
    }
    // Distinct two-letter endings: 0 gives "Friend Aa", 27 gives "Friend Bb" and 98 gives "Friend
    // Du". The letters hold out for 26 * 26 = 676 names.
    static std::u16string Name(uint32_t i) {
        return u"Friend " + std::u16string(1, char16_t(u'A' + i / 26)) + std::u16string(1, char16_t(u'a' + i % 26));
    }
};

TEST_F(GmFriendsTest, With100FriendsTheAddFriendEditIsDisabledRemovingOneEnablesIt) {
    // Ninety-nine friends with guids 1 to 99, one short of the limit, so the edit must still be
    // enabled when the dialog opens.
    for (uint32_t i = 0; i < GM_FRIENDS_MAX_FRIENDS - 1; ++i)
        Result(0, FRIEND_CATEGORY_FRIEND, uint8_t(i + 1), Name(i));
    Open();
    EXPECT_TRUE(FrameIsEnabled(Edit(GM_FRIENDS_KIND_ONLINE)));
    // The hundredth arrives while the dialog is open.
    Result(0, FRIEND_CATEGORY_FRIEND, 200, u"Last Friend");
    EXPECT_FALSE(FrameIsEnabled(Edit(GM_FRIENDS_KIND_ONLINE)));
    EXPECT_FALSE(FrameIsShown(Edit(GM_FRIENDS_KIND_ONLINE)));
    EXPECT_EQ(Names(GM_FRIENDS_KIND_OFFLINE).size(), 100u);
    // Removing asks the server; its answer takes the entry out.
    Act(GM_FRIENDS_KIND_OFFLINE, u"Last Friend", GM_FRIENDS_ACTION_REMOVE);
    // A removal is sent as a move to category 0, by guid since the record already exists.
    EXPECT_EQ(s_requests, (std::vector<std::string>{"guid 200 Last Friend 0"}));
    // The request alone changes nothing: the count is still 100 until the answer is handled.
    EXPECT_FALSE(FrameIsEnabled(Edit(GM_FRIENDS_KIND_ONLINE)));
    Result(0, FRIEND_CATEGORY_NONE, 200, u"Last Friend");
    EXPECT_TRUE(FrameIsEnabled(Edit(GM_FRIENDS_KIND_ONLINE)));
    EXPECT_EQ(Names(GM_FRIENDS_KIND_OFFLINE).size(), 99u);
    // The ignore list has its own limit of 20.
    for (uint32_t i = 0; i < GM_FRIENDS_MAX_IGNORED; ++i)
        Result(0, FRIEND_CATEGORY_IGNORE, uint8_t(150 + i), u"Ign " + Name(i));
    // The ignored records used guids 150 to 169, clear of the friends' 1 to 99, and names with a
    // prefix of their own, so none of them replaced a friend.
    EXPECT_FALSE(FrameIsEnabled(Edit(GM_FRIENDS_KIND_IGNORED, GM_FRIENDS_GROUP_CHILD_ADD_IGNORED)));
    EXPECT_TRUE(FrameIsEnabled(Edit(GM_FRIENDS_KIND_ONLINE)));
}

// A typed name becomes a request; the edit waits for the server, keeps the
// name when it is refused and empties when the name is added.
TEST_F(GmFriendsTest, AddingWaitsForTheServerAndKeepsARefusedName) {
    Open();
    const FrameId edit = Edit(GM_FRIENDS_KIND_ONLINE);
    Type(edit, u"ysolde  wren");
    // The typed text was lower case with two spaces; the request carries the tidied name, in both
    // name arguments. No record has that name, so the request goes by name and not by guid.
    EXPECT_EQ(s_requests, (std::vector<std::string>{"name Ysolde Wren Ysolde Wren 1"}));
    // Disabled while the answer is outstanding, so a second name can't be entered in the meantime.
    EXPECT_FALSE(FrameIsEnabled(edit));
    Result(23, FRIEND_CATEGORY_FRIEND, 0, u"Ysolde Wren");  // refused
    EXPECT_TRUE(FrameIsEnabled(edit));
    EXPECT_EQ(Text(edit), u"Ysolde Wren");  // as the edit keeps it
    EXPECT_TRUE(Names(GM_FRIENDS_KIND_OFFLINE).empty());
    Type(edit, u"Ysolde Wren");
    Result(0, FRIEND_CATEGORY_FRIEND, 7, u"Ysolde Wren");
    EXPECT_TRUE(FrameIsEnabled(edit));
    EXPECT_EQ(Text(edit), u"");
    EXPECT_EQ(Names(GM_FRIENDS_KIND_OFFLINE), (std::vector<std::string>{"Ysolde Wren"}));
    // The local lists are the client's own: added at once, no request.
    s_requests.clear();
    Type(Edit(GM_FRIENDS_KIND_IGNORED, GM_FRIENDS_GROUP_CHILD_ADD_IGNORED), u"Cora");
    EXPECT_EQ(s_requests, (std::vector<std::string>{"name Cora Cora 2"}));
}

// A name on the ignore list typed as a friend is moved, not added twice;
// a refused move leaves it where it was.
TEST_F(GmFriendsTest, MovesFollowTheServersAnswers) {
    Result(0, FRIEND_CATEGORY_IGNORE, 5, u"Ana");
    Result(0, FRIEND_CATEGORY_FRIEND, 6, u"Bo");
    // Status 1 puts Bo in the online group; Ana's and Bo's records exist before the dialog opens,
    // so this also checks that the groups are filled from the table.
    Status(6, u"Bo", 1);
    Open();
    EXPECT_EQ(Names(GM_FRIENDS_KIND_IGNORED), (std::vector<std::string>{"Ana"}));
    EXPECT_EQ(Names(GM_FRIENDS_KIND_ONLINE), (std::vector<std::string>{"Bo"}));
    Type(Edit(GM_FRIENDS_KIND_ONLINE), u"ana");
    // The lower-case "ana" is matched to the existing record, so the request names guid 5 and asks
    // for category 1.
    EXPECT_EQ(s_requests, (std::vector<std::string>{"guid 5 Ana 1"}));
    Result(23, FRIEND_CATEGORY_FRIEND, 5, u"Ana");
    EXPECT_EQ(Names(GM_FRIENDS_KIND_IGNORED), (std::vector<std::string>{"Ana"}));
    Result(0, FRIEND_CATEGORY_FRIEND, 5, u"Ana");
    EXPECT_TRUE(Names(GM_FRIENDS_KIND_IGNORED).empty());
    EXPECT_EQ(Names(GM_FRIENDS_KIND_OFFLINE), (std::vector<std::string>{"Ana"}));
    // Ana and Bo, one record each: the move changed Ana's category and added no second record.
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND), 2u);
    // The action menu moves a friend to the ignore list.
    s_requests.clear();
    Act(GM_FRIENDS_KIND_ONLINE, u"Bo", GM_FRIENDS_ACTION_TO_IGNORED);
    EXPECT_EQ(s_requests, (std::vector<std::string>{"guid 6 Bo 2"}));
    // A friend going offline moves from the online group to the offline one.
    Status(6, u"Bo", 0);
    // The move to the ignore list was never answered, so Bo is still a friend and the status
    // change alone decides his group.
    EXPECT_TRUE(Names(GM_FRIENDS_KIND_ONLINE).empty());
    EXPECT_EQ(Names(GM_FRIENDS_KIND_OFFLINE), (std::vector<std::string>{"Ana", "Bo"}));
}

// The rename dialog sends the new name, shows the server's refusal and
// closes on success.
TEST_F(GmFriendsTest, RenamingShowsTheServersErrorAndClosesWhenDone) {
    Result(0, FRIEND_CATEGORY_FRIEND, 5, u"Dee");
    Open();
    Act(GM_FRIENDS_KIND_OFFLINE, u"Dee", GM_FRIENDS_ACTION_RENAME);
    const FrameId rename = FrameGetChild(Group(GM_FRIENDS_KIND_OFFLINE), GM_FRIENDS_GROUP_CHILD_RENAME);
    ASSERT_TRUE(rename);
    // Fetches the dialog's children by code; usable only while the rename frame exists.
    const auto child = [rename](int32_t code) { return FrameGetChild(rename, code); };
    EXPECT_FALSE(FrameIsEnabled(child(GM_FRIENDS_RENAME_CHILD_OK)));
    FrameSendMsg(child(GM_FRIENDS_RENAME_CHILD_NEW), CTL_EDIT_MSG_SET_TEXT, u"Dora", nullptr);
    const FrameMsgNotify typed{child(GM_FRIENDS_RENAME_CHILD_NEW), GM_FRIENDS_RENAME_CHILD_NEW, CTL_EDIT_NOTIFY_TEXT,
                               0, 0};
    // The text was set by message, so the edit's change notification is sent by hand; the dialog
    // enables OK in response to it.
    Send(rename, FRAME_MSG_CHILD_NOTIFY, &typed);
    ASSERT_TRUE(FrameIsEnabled(child(GM_FRIENDS_RENAME_CHILD_OK)));
    EXPECT_FALSE(FrameIsShown(child(GM_FRIENDS_RENAME_CHILD_WARNING)));
    const FrameMsgNotify ok{child(GM_FRIENDS_RENAME_CHILD_OK), GM_FRIENDS_RENAME_CHILD_OK, CTLBTN_NOTIFY_CLICK, 0, 0};
    Send(rename, FRAME_MSG_CHILD_NOTIFY, &ok);
    EXPECT_EQ(s_requests, (std::vector<std::string>{"rename 5 Dora"}));
    // The edit and Cancel are locked while the server decides, and the refusal below has to unlock
    // them.
    EXPECT_FALSE(FrameIsEnabled(child(GM_FRIENDS_RENAME_CHILD_NEW)));
    EXPECT_FALSE(FrameIsEnabled(child(GM_FRIENDS_RENAME_CHILD_CANCEL)));

    GcFriendRenameResult refused{};
    refused.error = 23;
    refused.friendId[0] = 5;
    Copy(refused.name, u"Dora");
    FriendHandleEvent(FRIEND_EVENT_RENAME, &refused, sizeof refused);
    // The refusal must leave the dialog open, and the checks that follow need its children, so the
    // test stops here if it is gone.
    ASSERT_TRUE(FrameIsValid(rename));
    EXPECT_TRUE(FrameIsEnabled(child(GM_FRIENDS_RENAME_CHILD_NEW)));
    EXPECT_TRUE(FrameIsEnabled(child(GM_FRIENDS_RENAME_CHILD_CANCEL)));
    EXPECT_TRUE(FrameIsShown(child(GM_FRIENDS_RENAME_CHILD_WARNING)));
    EXPECT_EQ(Names(GM_FRIENDS_KIND_OFFLINE), (std::vector<std::string>{"Dee"}));

    // The refused name is still in the edit, so the same click can be sent again without typing.
    Send(rename, FRAME_MSG_CHILD_NOTIFY, &ok);
    GcFriendRenameResult done = refused;
    done.error = 0;
    FriendHandleEvent(FRIEND_EVENT_RENAME, &done, sizeof done);
    EXPECT_FALSE(FrameIsValid(rename));
    EXPECT_EQ(Names(GM_FRIENDS_KIND_OFFLINE), (std::vector<std::string>{"Dora"}));
}

TEST_F(GmFriendsTest, CollapsingAGroupHidesItsEntriesInDialogsOpenedLater) {
    Result(0, FRIEND_CATEGORY_FRIEND, 5, u"Dee");
    Open();
    const FrameId group = Group(GM_FRIENDS_KIND_OFFLINE);
    const FrameMsgNotify closed{FrameGetChild(group, GM_FRIENDS_GROUP_CHILD_HEADER), GM_FRIENDS_GROUP_CHILD_HEADER,
                                UI_CTL_GROUP_HEADER_NOTIFY_OPEN, 0, 0};
    Send(group, FRAME_MSG_CHILD_NOTIFY, &closed);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(group, GM_FRIENDS_GROUP_CHILD_ENTRIES)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(group, GM_FRIENDS_GROUP_CHILD_HEADER)));
    // 0x1F without bit 1 is 0x1D: only the offline group's bit is cleared.
    EXPECT_EQ(GmFriendsGetExpanded(), 0x1Fu & ~(1u << GM_FRIENDS_KIND_OFFLINE));
    // Destroyed before Open stores a new frame in dialog, since TearDown destroys only the one
    // held there. The collapsed state has to survive in the shared mask.
    FrameDestroy(dialog);
    Open();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Group(GM_FRIENDS_KIND_OFFLINE), GM_FRIENDS_GROUP_CHILD_ENTRIES)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Group(GM_FRIENDS_KIND_ONLINE), GM_FRIENDS_GROUP_CHILD_ADD_FRIEND)));
    // Empty groups without an edit hide; the others stay.
    EXPECT_FALSE(FrameIsShown(Group(GM_FRIENDS_KIND_LOCAL_3)));
    EXPECT_TRUE(FrameIsShown(Group(GM_FRIENDS_KIND_IGNORED)));
}

// Without the login connection the dialog shows the re-authentication
// panel until the login server's reply says the connection is back.
TEST_F(GmFriendsTest, WaitsForTheLoginConnection) {
    // After SetUp, which sets it to true, and before Open, which builds the dialog.
    s_online = false;
    Open();
    EXPECT_TRUE(FrameGetChild(dialog, GM_FRIENDS_CHILD_REAUTH));
    EXPECT_FALSE(FrameGetChild(dialog, GM_FRIENDS_CHILD_LIST));
    // First 0, which must keep the panel, then 1, which must replace it with the list. s_online
    // stays false throughout, so it is the reply's value that makes the switch.
    for (const uint32_t up : {0u, 1u}) {
        const FrameMsgClientMsg reply{43, 0, sizeof up, &up};
        FrameBroadcastSystemMsg(FRAME_MSG_CLIENT_MSG, &reply, nullptr);
        EXPECT_EQ(FrameGetChild(dialog, GM_FRIENDS_CHILD_LIST) != 0, up != 0);
        EXPECT_EQ(FrameGetChild(dialog, GM_FRIENDS_CHILD_REAUTH) != 0, up == 0);
    }
    // Sent while the list is up. With no data there is no value to read, and the dialog has to
    // fall back to the panel.
    const FrameMsgClientMsg shortReply{43, 0, 0, nullptr};  // read as "not connected"
    FrameBroadcastSystemMsg(FRAME_MSG_CLIENT_MSG, &shortReply, nullptr);
    EXPECT_TRUE(FrameGetChild(dialog, GM_FRIENDS_CHILD_REAUTH));
}

// The status bar lays out by its form, selects the own status's row and
// sets the status chosen; the kinds follow category and status.
TEST_F(GmFriendsTest, TheStatusBarAndTheGroupsOfRecords) {
    FriendSetPlayerStatus(2);
    // Drops anything recorded while the status was set up, so that the check below sees only what
    // the bar sends.
    s_requests.clear();
    Open();
    const FrameId bar = CtlFrameListGetItemFrameId(Page(), GM_FRIENDS_PAGE_CHILD_STATUS);
    ASSERT_TRUE(bar);
    const FrameId list = FrameGetChild(bar, GM_FRIENDS_STATUS_CHILD_LIST);
    EXPECT_EQ(CtlDropListGetSelection(list), 2);
    for (int32_t code : {GM_FRIENDS_STATUS_CHILD_NAME, GM_FRIENDS_STATUS_CHILD_LABEL, GM_FRIENDS_STATUS_CHILD_LIST}) {
        const FrameRect r = FrameGetFrameRect(FrameGetChild(bar, code));
        // A child the form had not placed would be expected to have an empty rectangle, so a
        // positive width and height show that the layout reached it.
        EXPECT_GT(r.x1 - r.x0, 0) << code;
        EXPECT_GT(r.y1 - r.y0, 0) << code;
    }
    const FrameMsgNotify chosen{list, GM_FRIENDS_STATUS_CHILD_LIST, CTL_DROPLIST_NOTIFY_SELECTED, 3, 0};
    Send(bar, FRAME_MSG_CHILD_NOTIFY, &chosen);
    // The list's value is not the status itself: choosing 3 sends status 0, though status 2 was
    // shown as selection 2.
    EXPECT_EQ(s_requests, (std::vector<std::string>{"status 0"}));

    // For friends, category 1, statuses 1 and 2 count as online, 0 and 4 as offline. Categories 2
    // to 4 have a group each. Categories 0 and 9 give 5, which is GM_FRIENDS_GROUPS: listed
    // nowhere.
    const struct {
        uint32_t category, status, kind;
    } kinds[] = {{1, 1, 0}, {1, 2, 0}, {1, 0, 1}, {1, 4, 1}, {2, 1, 2}, {3, 1, 3}, {4, 0, 4}, {0, 1, 5}, {9, 1, 5}};
    for (const auto &k : kinds)
        EXPECT_EQ(GmFriendsKindOf(k.category, k.status), k.kind) << k.category << " " << k.status;
}

}  // namespace
