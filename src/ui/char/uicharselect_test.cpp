// The character-select page headless under a recording parent: the list in
// the chosen slot order and sort, the buttons, the play, delete and rename
// paths as the login client's results drive them, and a character the login
// client no longer lists.
#include "ui/char/uicharselect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldroplist.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frsystest.h"
#include "engine/text/textapi.h"
#include "net/cli/gcint.h"
#include "pref/prapi.h"
#include "ui/char/charsummary.h"
#include "ui/char/uicharstage.h"
#include "ui/char/testsupport/uicharselecttest.h"
#include "ui/char/uicharinfo.h"
#include "ui/char/uicharkind.h"
#include "ui/char/uicharselector.h"
#include "ui/dialog/dlgcharname.h"
#include "ui/uidefs.h"

namespace {

// What the page told its parent, one text line per notice in the order of arrival. ParentProc adds
// to it, Take empties it and SetUp clears it, so a test that compares the whole vector checks the
// order of the notices as well as their content.
std::vector<std::string> s_told;

// Cuts each unit down to one char, so the names used in these tests must be plain ASCII. A null
// pointer gives an empty string.
std::string Narrow(const char16_t *text) {
    std::string s;
    for (; text && *text; ++text)
        s += char(*text);
    return s;
}

// Keeps what the page tells its parent, copying what the pointers show.
int32_t ParentProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The payload pointers belong to the sender, so everything needed is turned into text before
    // returning. Recorded or not, each message still goes on to FrameDefProc.
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        switch (n->notifyCode) {
        case CHAR_SELECT_NOTIFY_SLOT: {
            const auto *slot = reinterpret_cast<const CharSelectSlotNotify *>(n->param1);
            // An empty slot has neither record nor model and an occupied one has both; a mix of
            // the two breaks the payload's contract.
            EXPECT_EQ(slot->info == nullptr, slot->model == nullptr);
            s_told.push_back("slot " + (slot->info ? Narrow(slot->info->name) : std::string("-")));
            break;
        }
        case CHAR_SELECT_NOTIFY_CLEAR:
            // The expected lists all have the clear notice ahead of the slots of a new list, so
            // the selector is handed to the watcher here, before those slots are told.
            CharSelectTestWatchSelector(FrameGetChild(n->childId, CHAR_SELECT_CHILD_SELECTOR));
            s_told.push_back("clear");
            break;
        case CHAR_SELECT_NOTIFY_CREATE:
            s_told.push_back("create " + std::to_string(n->param1));
            break;
        case CHAR_SELECT_NOTIFY_DELETED:
            s_told.push_back("deleted " + Narrow(reinterpret_cast<const char16_t *>(n->param1)));
            break;
        case CHAR_SELECT_NOTIFY_RENAMED: {
            const auto *r = reinterpret_cast<const CharSelectRename *>(n->param1);
            s_told.push_back("renamed " + Narrow(r->oldName) + ">" + Narrow(r->newName));
            break;
        }
        case CHAR_SELECT_NOTIFY_PLAY: {
            const auto *p = reinterpret_cast<const CharPlayRecord *>(n->param1);
            // Recorded as name, summary size and status override, for example "play Bryn <size>
            // 2". The summary's content is not compared, just its length.
            s_told.push_back("play " + Narrow(p->name) + " " + std::to_string(p->summaryBytes) + " " +
                             std::to_string(p->statusOverride));
            break;
        }
        case CHAR_SELECT_NOTIFY_SELECTED:
            // A null name means that nothing is selected any more and is recorded as "-", like an
            // empty slot.
            s_told.push_back("selected " + (n->param1 ? Narrow(reinterpret_cast<const char16_t *>(n->param1))
                                                      : std::string("-")));
            break;
        case CHAR_SELECT_NOTIFY_EDIT_ACCOUNT:
        case CHAR_SELECT_NOTIFY_LOGOUT:
            s_told.push_back("notify " + std::to_string(n->notifyCode));
            break;
        case CHAR_SELECT_NOTIFY_STORE:
            s_told.push_back("store " + std::to_string(n->param1));
            break;
        default:
            break;
        }
    }
    return FrameDefProc(hdr, msg, out);
}

// One character for SetAccount. pvp goes into the summary, where the sort by kind finds it; status
// becomes the record's value, which stops a play when it is 107 or 5 in the tests below.
struct TestChar {
    const char16_t *name;
    uint32_t pvp = 0;
    uint32_t status = 0;
};

// The bytes a record carries as its summary. Tests also take the size from here to predict the
// play notice, so that they don't depend on a fixed length.
std::vector<uint8_t> Summary(uint32_t pvp) {
    CharSummary summary;
    summary.isPvp = pvp;
    summary.level = 7;
    std::vector<uint8_t> bytes;
    CharSummaryWrite(summary, &bytes);
    return bytes;
}

// Packs order bytes into the string preference two to a unit, low byte first: {2, 1} becomes the
// single unit 0x0102. An odd count gets a zero byte at the end, which also ends the order when it
// is read: {3} becomes 0x0003 and reads back as one byte.
std::u16string OrderText(std::initializer_list<uint8_t> bytes) {
    std::vector<uint8_t> b(bytes);
    if (b.size() % 2)
        b.push_back(0);
    std::u16string text;
    for (size_t i = 0; i < b.size(); i += 2)
        text += char16_t(b[i] | b[i + 1] << 8);
    return text;
}

// Reads back through the page's own reader, which stops at the first zero byte, so the padding of
// an odd count never shows up in a comparison. The buffer must have the full maximum size the
// reader is declared with.
std::vector<uint8_t> StoredOrder() {
    uint8_t bytes[CHAR_SELECT_SLOT_ORDER_MAX];
    const uint32_t count = CharSelectReadSlotOrder(bytes);
    return std::vector<uint8_t>(bytes, bytes + count);
}

// Each test fills the account and the preferences first and calls Open afterwards, because the
// page builds its list as it is created. From then on the test plays the login client through
// Event and the user through Choose or FrameNotifyParent, and reads the outcome with Take, Cards
// and Child.
class CharSelectTest : public FrameSystemTest {
protected:
    void SetUp() override {
        FrameSystemTest::SetUp();
        ASSERT_TRUE(Start(1024, 768));
        // Kept so that TearDown can put it back before it destroys the context made here;
        // otherwise the destroyed one would still be current.
        previousProp = PropContextGet();
        prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(prop);
        TimeSetContext(132000000000000000ull, 1000);
        PrefInitialize();
        // Preferences outlive a test: each starts in name order.
        PrefSetEnum(PREF_ENUM_CHAR_SORT_ORDER, CHAR_SORT_NAME);
        PrefSetString(PREF_STRING_SLOT_ORDER, u"");
        GcApiClearAccount();
        GcAcctClearCharacters();
        s_told.clear();
        // Created before any page exists, so that Logged can find lines written from the opening
        // of the page onwards.
        log = LogQueueCreate(0);
        parent = FrameCreate(FrameGetRoot(), 0, 5, ParentProc, 0, nullptr);
    }
    void TearDown() override {
        // The parent goes first, while the account, the log and the property context that its
        // frames may use still exist.
        FrameDestroy(parent);
        GcAcctClearCharacters();
        GcApiClearAccount();
        LogQueueDestroy(log);
        TextFlushBuffers();
        PropContextSet(previousProp);
        PropContextDestroy(prop);
        FrameSystemTest::TearDown();
    }

    // The account as the login client lists it; extra slots bought.
    static void SetAccount(const std::vector<TestChar> &chars, uint32_t extraSlots = 1, uint32_t renames = 0) {
        // Replaces the whole list, so leaving a name out is how a test makes a character
        // disappear. The page shows two slots plus extraSlots, or one per character if there are
        // more: two characters with one extra slot give three cards, three characters with none
        // also give three.
        GcAcctClearCharacters();
        for (const TestChar &t : chars) {
            // The second argument asks for the record to be created when the name is missing,
            // which it is for each new name after the clear.
            GcCharacter *c = GcAcctFindCharacter(t.name, true);
            const std::vector<uint8_t> summary = Summary(t.pvp);
            c->summaryBytes = uint32_t(summary.size());
            memcpy(c->summary, summary.data(), summary.size());
            c->value = t.status;
            // The id differs by the name's first letter alone, so characters within one account
            // need different initials.
            c->id[0] = uint8_t(t.name[0]);
        }
        GcAccount &a = GcAcct();
        a.renameCount = 0;
        // An item is packed with its id in the low 16 bits and its count above them: three extra
        // slots are 1 | 3 << 16. A count of zero adds no item.
        a.items.Clear();
        if (extraSlots)
            a.items.Add(ACCOUNT_SLOTS | extraSlots << 16);
        if (renames)
            a.items.Add(89 | renames << 16);
        GcAcctSortItems();
    }
    // Sets the account's current character. The page selects it on opening and plays it without a
    // wait box, so this must come before Open.
    static void SetCurrent(const char16_t *name) { StrCopy(GcAcct().characterName, name, GC_NAME_CHARS); }

    // Remembers the page for Child and the messages the tests send. A test that opens several
    // pages destroys the previous one first.
    FrameId Open() {
        page = FrameCreate(parent, 0x80, 1, UiCharSelectProc, 0, nullptr);
        return page;
    }
    FrameId Child(int32_t code) const { return FrameGetChild(page, code); }
    // The cards' names joined by "|", then "@" and the selected index. "Mel|Zora|Ash| @-1" is four
    // cards, the last one empty, with nothing selected.
    static std::string Cards() { return CharSelectTestCards(); }
    // Swapping leaves s_told empty, so each call returns what was told since the one before. Tests
    // also call it to discard the notices of the opening.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(s_told);
        return out;
    }
    // Delivers a login client message by broadcast, as the page has no direct call for it. Here 35
    // is the result of a play, 33 that of a delete, and 20 reports changed account items.
    void Event(uint32_t id, const void *data, uint32_t bytes) {
        const FrameMsgClientMsg m{id, 0, bytes, data};
        FrameBroadcastSystemMsg(FRAME_MSG_CLIENT_MSG, &m, nullptr);
    }
    // Stands in for a click on a card: notification 7 of the selector, with a non-zero activate
    // for a double click. The choice lives on this stack frame, so it is valid just for the
    // duration of the call.
    void Choose(const char16_t *name, int32_t index, uint32_t activate = 0) {
        const CharSelectorChoice choice{name, activate, index};
        FrameNotifyParent(Child(CHAR_SELECT_CHILD_SELECTOR), 7, reinterpret_cast<intptr_t>(&choice), 0);
    }
    // Reads the queue to its end even after a match, so a second call in the same test can't be
    // satisfied by a line from before the first.
    bool Logged(const std::u16string &part) {
        int severity;
        bool found = false;
        while (const char16_t *line = LogQueueRead(log, &severity))
            found = found || std::u16string(line).find(part) != std::u16string::npos;
        return found;
    }

    static constexpr uint32_t ACCOUNT_SLOTS = 1;
    PropContext *prop = nullptr;
    PropContext *previousProp = nullptr;
    HLogQueue log = nullptr;
    FrameId parent = 0;
    FrameId page = 0;
};

// Byte k of the order is the position, counted from 1, of the k-th character by name. Usable bytes
// are honoured first and the rest fill the lowest free positions: with {5, 1} Bryn takes 1, and
// Aldo, whose 5 is beyond three slots, gets 2. With {3} Bryn has no byte and takes 1, leaving 2
// empty. Empty slots are not stored.
TEST_F(CharSelectTest, SlotOrderPlacesTheCharactersAndIsRepairedWhereItMust) {
    struct Case {
        const char *what;
        std::u16string stored;
        std::vector<std::string> slots;
        std::vector<uint8_t> after;
    };
    const Case cases[] = {
        {"as chosen", OrderText({2, 1}), {"slot Bryn", "slot Aldo", "slot -"}, {2, 1}},
        {"a position twice", OrderText({1, 1}), {"slot Aldo", "slot Bryn", "slot -"}, {1, 2}},
        {"beyond the list", OrderText({5, 1}), {"slot Bryn", "slot Aldo", "slot -"}, {2, 1}},
        {"too short", OrderText({3}), {"slot Bryn", "slot -", "slot Aldo"}, {3, 1}},
        {"none yet", u"", {"slot Aldo", "slot Bryn", "slot -"}, {1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetAccount({{u"Bryn"}, {u"Aldo"}});
        PrefSetEnum(PREF_ENUM_CHAR_SORT_ORDER, CHAR_SORT_CUSTOM);
        PrefSetString(PREF_STRING_SLOT_ORDER, c.stored.c_str());
        Open();
        std::vector<std::string> told = Take();
        // Guards the range taken below: the clear notice and three slots. The selection notice
        // that follows is not compared here.
        ASSERT_GE(told.size(), 4u);
        EXPECT_EQ(told[0], "clear");
        EXPECT_EQ(std::vector<std::string>(told.begin() + 1, told.begin() + 4), c.slots);
        EXPECT_EQ(StoredOrder(), c.after);
        // The next case needs a page that reads the new preference at creation, and the child code
        // must be free for it.
        FrameDestroy(page);
    }
}

// With the sort by kind the characters whose summary says PvP come first, by name within each
// group: Mel and Zora, then Ash. The empty slot stays last.
TEST_F(CharSelectTest, SortOrdersByNameOrPvpFirstAndTheSortPanelStoresTheChoice) {
    SetAccount({{u"Zora", 1}, {u"Ash"}, {u"Mel", 1}}, 2);
    PrefSetEnum(PREF_ENUM_CHAR_SORT_ORDER, CHAR_SORT_KIND);
    Open();
    std::vector<std::string> told = Take();
    EXPECT_EQ(told, (std::vector<std::string>{"clear", "slot Mel", "slot Zora", "slot Ash", "slot -", "selected -"}));
    EXPECT_EQ(Cards(), "Mel|Zora|Ash| @-1");
    // The panel's list reports row 1: by name, stored, listed anew.
    const FrameId list = FrameGetChild(Child(CHAR_SELECT_CHILD_SORT), 0);
    EXPECT_EQ(CtlDropListGetSelection(list), int32_t(CHAR_SORT_KIND));
    // The label, then the list, side by side inside the panel.
    FrameSetRect(Child(CHAR_SELECT_CHILD_SORT), {0, 0}, {600, 60});
    FrameLayoutUpdate();
    const FrameRect label = FrameGetFrameRect(FrameGetChild(Child(CHAR_SELECT_CHILD_SORT), 1));
    const FrameRect field = FrameGetFrameRect(list);
    EXPECT_GT(label.x0, 0.0f);
    EXPECT_LE(label.x1, field.x0);
    FrameNotifyParent(list, 6, 1, 0);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_CHAR_SORT_ORDER), int32_t(CHAR_SORT_NAME));
    told = Take();
    EXPECT_EQ(std::vector<std::string>(told.begin(), told.begin() + 4),
              (std::vector<std::string>{"clear", "slot Ash", "slot Mel", "slot Zora"}));
}

TEST_F(CharSelectTest, AnAccountWithoutCharactersGoesStraightToCreation) {
    SetAccount({}, 0);
    Open();
    // Two slots exist without any bought. The create notice comes after the complete list and
    // names the first empty slot, 0.
    EXPECT_EQ(Take(), (std::vector<std::string>{"clear", "slot -", "slot -", "selected -", "create 0"}));
    EXPECT_TRUE(FrameIsShown(Child(CHAR_SELECT_CHILD_CREATE_NO_CHAR)));
    EXPECT_FALSE(FrameIsShown(Child(CHAR_SELECT_CHILD_CREATE)));
    EXPECT_FALSE(FrameIsEnabled(Child(CHAR_SELECT_CHILD_PLAY_NO_CHAR)));
    EXPECT_FALSE(FrameIsEnabled(Child(CHAR_SELECT_CHILD_DELETE)));
}

TEST_F(CharSelectTest, ButtonsFollowSelectionRoomCreditsAndThePageState) {
    // More characters than slots: no empty slot, no creation.
    SetAccount({{u"Aldo"}, {u"Bryn"}, {u"Cato"}}, 0, 1);
    SetCurrent(u"Bryn");
    Open();
    std::vector<std::string> told = Take();
    // Three characters on an account with two slots: each still gets a card, and since none is
    // empty both create buttons are disabled below.
    EXPECT_EQ(told, (std::vector<std::string>{"clear", "slot Aldo", "slot Bryn", "slot Cato", "selected Bryn"}));
    EXPECT_EQ(Cards(), "Aldo|Bryn|Cato @1");
    EXPECT_TRUE(FrameIsShown(Child(CHAR_SELECT_CHILD_PLAY)));
    EXPECT_FALSE(FrameIsShown(Child(CHAR_SELECT_CHILD_PLAY_NO_CHAR)));
    EXPECT_TRUE(FrameIsEnabled(Child(CHAR_SELECT_CHILD_PLAY)));
    EXPECT_FALSE(FrameIsEnabled(Child(CHAR_SELECT_CHILD_CREATE)));
    EXPECT_FALSE(FrameIsEnabled(Child(CHAR_SELECT_CHILD_CREATE_NO_CHAR)));
    EXPECT_TRUE(FrameIsEnabled(Child(CHAR_SELECT_CHILD_DELETE)));
    EXPECT_TRUE(FrameIsEnabled(Child(CHAR_SELECT_CHILD_RENAME)));  // one credit, none used
    EXPECT_NE(Child(CHAR_SELECT_CHILD_INFO), 0u);  // the panel came with the first selection
    FrameEnable(page, 0);
    for (int32_t code : {6, 7, 10, 12, 13, 16, 17, 18})
        EXPECT_FALSE(FrameIsEnabled(Child(code))) << code;
    FrameEnable(page, 1);
    EXPECT_TRUE(FrameIsEnabled(Child(CHAR_SELECT_CHILD_STATUS)));
    // Choosing the empty selection hides the play pair's enabled half.
    Choose(nullptr, -1);
    EXPECT_FALSE(FrameIsShown(Child(CHAR_SELECT_CHILD_PLAY)));
    EXPECT_FALSE(FrameIsEnabled(Child(CHAR_SELECT_CHILD_PLAY_NO_CHAR)));
    EXPECT_FALSE(FrameIsEnabled(Child(CHAR_SELECT_CHILD_RENAME)));
    // Neither an index nor the unset value -1, so a message that goes unanswered can't pass for a
    // result.
    int32_t slot = -2;
    FrameSendMsg(page, CHAR_SELECT_MSG_GET_CREATE_SLOT, nullptr, &slot);
    EXPECT_EQ(slot, 0);
}

TEST_F(CharSelectTest, PlayingTheCurrentCharacterAsksNothingAndCarriesTheStatusRow) {
    SetAccount({{u"Aldo"}, {u"Bryn"}});
    SetCurrent(u"Bryn");
    Open();
    Take();
    const FrameId status = Child(CHAR_SELECT_CHILD_STATUS);
    // Row 2 of the status list is what must come back as the last number of the play notice.
    CtlSendMsgValue(status, CTL_DROPLIST_MSG_SELECT, 2);
    // A double click on Bryn's card presses Play.
    Choose(u"Bryn", 1, 1);
    const uint32_t bytes = uint32_t(Summary(0).size());
    // The play notice arrives within the double click itself: no result event is sent, because
    // Bryn is already the account's current character.
    EXPECT_EQ(Take(), (std::vector<std::string>{"selected Bryn", "play Bryn " + std::to_string(bytes) + " 2"}));
    EXPECT_EQ(Child(CHAR_SELECT_CHILD_WAIT_PLAY), 0u);
    // A double click on an empty card starts creation there.
    Choose(nullptr, 2, 1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"selected -", "create 2"}));
}

// The status is looked at before anything is asked of the login client. 107 leads to the rename
// dialog, while Bryn's 5 opens the error box; neither opens the wait box or tells the parent to
// play.
TEST_F(CharSelectTest, APlayStatusOfTheCharacterStopsThePlay) {
    SetAccount({{u"Aldo", 0, CHAR_SELECT_STATUS_RENAME}, {u"Bryn", 0, 5}});
    Open();
    Take();
    FrameSendMsg(page, CHAR_SELECT_MSG_PLAY_NAMED, u"Aldo", nullptr);
    ASSERT_NE(Child(CHAR_SELECT_CHILD_RENAME_DIALOG), 0u);
    EXPECT_FALSE(FrameIsEnabled(page));  // the dialog is open
    // Closing the dialog enables the page again. That has to happen before the next play, which a
    // disabled page would ignore.
    FrameDestroy(Child(CHAR_SELECT_CHILD_RENAME_DIALOG));
    EXPECT_TRUE(FrameIsEnabled(page));
    FrameSendMsg(page, CHAR_SELECT_MSG_PLAY_NAMED, u"Bryn", nullptr);
    EXPECT_NE(Child(CHAR_SELECT_CHILD_ERROR), 0u);
    EXPECT_EQ(Child(CHAR_SELECT_CHILD_WAIT_PLAY), 0u);
    EXPECT_TRUE(Take().empty());  // no play, no selection notice (message 71 selects quietly)
}

TEST_F(CharSelectTest, ACharacterNoLongerListedIsRefusedWithALogLineAndItsCardGoes) {
    SetAccount({{u"Aldo"}, {u"Bryn"}});
    Open();
    FrameSendMsg(page, CHAR_SELECT_MSG_SELECT_NAMED, u"Bryn", nullptr);
    Take();
    // The login client drops Bryn: its record comes back zeroed.
    SetAccount({{u"Aldo"}});
    FrameSendMsg(page, CHAR_SELECT_MSG_PLAY_NAMED, u"Bryn", nullptr);
    EXPECT_TRUE(Logged(u"'Bryn' is no longer listed"));
    EXPECT_EQ(Child(CHAR_SELECT_CHILD_WAIT_PLAY), 0u);
    // The refusal also lists everything anew, so Bryn's card turns into an empty slot and the
    // selection is dropped.
    EXPECT_EQ(Take(), (std::vector<std::string>{"clear", "slot Aldo", "slot -", "slot -", "selected -"}));
    // A play result for a character gone meanwhile is refused the same way.
    FrameSendMsg(page, CHAR_SELECT_MSG_SELECT_NAMED, u"Aldo", nullptr);
    SetAccount({});
    // 22 words make the 88 bytes of a play result, and the zero at its start means no error.
    const uint32_t ok[22] = {};
    Event(35, ok, sizeof(ok));
    EXPECT_TRUE(Logged(u"'Aldo' is no longer listed"));
    // No create notice follows, although the account is now empty; that step belongs to opening
    // the page and to deleting the last character.
    EXPECT_EQ(Take(), (std::vector<std::string>{"clear", "slot -", "slot -", "slot -", "selected -"}));
}

TEST_F(CharSelectTest, ResultsOfPlayAndDeleteCloseTheWaitBoxesAndShowTheirErrors) {
    SetAccount({{u"Aldo"}, {u"Bryn"}});
    Open();
    FrameSendMsg(page, CHAR_SELECT_MSG_SELECT_NAMED, u"Aldo", nullptr);
    Take();
    struct Case {
        uint32_t event;
        uint32_t code;
        bool box;
    };
    // Code 1 ends the request without a message for both events, whereas 9 for a play and 31 for a
    // delete bring up the error box.
    for (const Case &c : {Case{35, 1, false}, Case{35, 9, true}, Case{33, 1, false}, Case{33, 31, true}}) {
        SCOPED_TRACE(std::to_string(c.event) + "/" + std::to_string(c.code));
        // Rebuilds the state of a running request by hand, a disabled page with its wait box,
        // since no login server answers here.
        FrameEnable(page, 0);
        FrameCreate(page, 0, c.event == 35 ? CHAR_SELECT_CHILD_WAIT_PLAY : CHAR_SELECT_CHILD_WAIT_DELETE,
                    DlgNetCancelProc, 0, nullptr);
        // While a request runs the parent's play asks nothing more.
        FrameSendMsg(page, CHAR_SELECT_MSG_PLAY_NAMED, u"Aldo", nullptr);
        GcNameResult r{};
        r.error = c.code;
        StrCopy(r.name, u"Aldo", GC_NAME_CHARS);
        // A play result is 88 bytes and longer than the name result, but its error code sits at
        // the same place, so one filled GcNameResult serves both events. It must fit into these 88
        // bytes.
        uint8_t record[88] = {};
        memcpy(record, &r, sizeof(r));
        Event(c.event, record, c.event == 35 ? 88 : sizeof(r));
        // The two ids are combined with a bitwise or, which is zero just when neither wait box is
        // left.
        EXPECT_EQ(Child(CHAR_SELECT_CHILD_WAIT_PLAY) | Child(CHAR_SELECT_CHILD_WAIT_DELETE), 0u);
        EXPECT_TRUE(FrameIsEnabled(page));
        EXPECT_EQ(Child(CHAR_SELECT_CHILD_ERROR) != 0, c.box);
        if (const FrameId box = Child(CHAR_SELECT_CHILD_ERROR))
            FrameDestroy(box);
        EXPECT_TRUE(Take().empty());  // the list stays
    }
    // The page's own result: Aldo plays.
    const uint32_t ok[22] = {};
    Event(35, ok, sizeof(ok));
    // The result carries no name, so Aldo comes from the page's selection. The final 1 is the
    // status row, which this test leaves alone.
    EXPECT_EQ(Take(), (std::vector<std::string>{"play Aldo " + std::to_string(Summary(0).size()) + " 1"}));
}

TEST_F(CharSelectTest, ADeleteFreesOnlyItsPositionAndTheLastOneLeadsToCreation) {
    SetAccount({{u"Aldo"}, {u"Bryn"}, {u"Cato"}}, 2);
    PrefSetEnum(PREF_ENUM_CHAR_SORT_ORDER, CHAR_SORT_CUSTOM);
    // By name the characters are Aldo, Bryn and Cato, so these bytes put Aldo third, Bryn first
    // and Cato second.
    PrefSetString(PREF_STRING_SLOT_ORDER, OrderText({3, 1, 2}).c_str());
    Open();
    FrameSendMsg(page, CHAR_SELECT_MSG_SELECT_NAMED, u"Aldo", nullptr);
    Take();
    EXPECT_EQ(Cards(), "Bryn|Cato|Aldo| @2");
    // The dialog confirms; the login client marks Bryn deleted and answers.
    FrameNotifyParent(Child(CHAR_SELECT_CHILD_DELETE), 6, 0, 0);
    ASSERT_NE(Child(CHAR_SELECT_CHILD_DELETE_DIALOG), 0u);
    EXPECT_FALSE(FrameIsEnabled(page));
    FrameDestroy(Child(CHAR_SELECT_CHILD_DELETE_DIALOG));
    EXPECT_TRUE(FrameIsEnabled(page));
    // The record stays in the login client's list; a non-zero state is what keeps it out of the
    // page's list.
    GcAcctFindCharacter(u"Bryn", false)->state = 3600;
    GcNameResult r{};
    // The result names Bryn while Aldo is the selected character, so the page has to go by the
    // result and not by its selection.
    StrCopy(r.name, u"Bryn", GC_NAME_CHARS);
    Event(33, &r, sizeof(r));
    std::vector<std::string> told = Take();
    ASSERT_GE(told.size(), 2u);
    EXPECT_EQ(told[0], "deleted Bryn");
    EXPECT_EQ(told[1], "clear");
    EXPECT_EQ(StoredOrder(), (std::vector<uint8_t>{3, 2}));  // Aldo and Cato stay where they were
    // Bryn's position 1 is now an empty card in front of the others rather than being closed up.
    // The selection is cleared too, even though Aldo still exists.
    EXPECT_EQ(Cards(), "|Cato|Aldo| @-1");
    // The other two go; the last delete opens creation in slot 0.
    for (const char16_t *name : {u"Aldo", u"Cato"}) {
        GcAcctFindCharacter(name, false)->state = 3600;
        StrCopy(r.name, name, GC_NAME_CHARS);
        Event(33, &r, sizeof(r));
    }
    told = Take();
    // Searched for anywhere in the notices, because both deletes list the slots anew before and
    // around it.
    EXPECT_NE(std::find(told.begin(), told.end(), "create 0"), told.end());
    EXPECT_TRUE(StoredOrder().empty());
}

TEST_F(CharSelectTest, RenamesAndBoughtSlotsReachTheListWithoutARebuild) {
    SetAccount({{u"Aldo"}}, 1, 2);
    Open();
    FrameSendMsg(page, CHAR_SELECT_MSG_SELECT_NAMED, u"Aldo", nullptr);
    Take();
    FrameNotifyParent(Child(CHAR_SELECT_CHILD_RENAME), 6, 0, 0);
    const FrameId dialog = Child(CHAR_SELECT_CHILD_PAID_RENAME_DIALOG);
    ASSERT_NE(dialog, 0u);
    CharSelectRename names{};
    StrCopy(names.oldName, u"Aldo", GC_NAME_CHARS);
    StrCopy(names.newName, u"Alda", GC_NAME_CHARS);
    // The dialog reports both names through notification 6. The page changes the card in place and
    // passes the pair on, with no clear notice and with the selection kept.
    FrameNotifyParent(dialog, 6, reinterpret_cast<intptr_t>(&names), 0);
    EXPECT_EQ(Take(), (std::vector<std::string>{"renamed Aldo>Alda"}));
    EXPECT_EQ(Cards(), "Alda|| @0");
    FrameDestroy(dialog);
    // Two more slots bought: two empty slots at the end, nothing rebuilt.
    GcAcct().items.Clear();
    GcAcct().items.Add(ACCOUNT_SLOTS | 3u << 16);
    Event(20, nullptr, 0);
    // Three extra slots instead of one raise the total from three to five, and the two new ones
    // are told without a clear before them.
    EXPECT_EQ(Take(), (std::vector<std::string>{"slot -", "slot -"}));
    EXPECT_EQ(Cards(), "Alda|||| @0");
    // No credit left: the rename button goes.
    EXPECT_FALSE(FrameIsEnabled(Child(CHAR_SELECT_CHILD_RENAME)));
}

TEST_F(CharSelectTest, ButtonsOfTheAccountReachTheParent) {
    SetAccount({{u"Aldo"}});
    Open();
    Take();
    // The store's button is shown and enabled with or without a selection.
    const FrameId store = Child(CHAR_SELECT_CHILD_STORE);
    ASSERT_NE(store, 0u);
    EXPECT_EQ(FrameGetChildByName(page, u"Store"), store);
    // Both casts are needed: the element type of the braced list can't be deduced from a string
    // literal and nullptr together.
    for (const char16_t *name : {static_cast<const char16_t *>(u"Aldo"), static_cast<const char16_t *>(nullptr)}) {
        Choose(name, 0);
        EXPECT_TRUE(FrameIsShown(store) && FrameIsEnabled(store)) << (name ? "selected" : "none selected");
    }
    Take();
    FrameNotifyParent(Child(CHAR_SELECT_CHILD_LOGOUT), 6, 0, 0);
    FrameNotifyParent(Child(CHAR_SELECT_CHILD_EDIT_ACCOUNT), 6, 0, 0);
    // Its click (the button's own, as the page clicks Create itself).
    CtlSendMsg70(store);
    // In the order of the clicks: 11 is the log out, 6 the account page, and the store's 0 is the
    // opening argument passed with its notice.
    EXPECT_EQ(Take(), (std::vector<std::string>{"notify 11", "notify 6", "store 0"}));
}

}  // namespace
