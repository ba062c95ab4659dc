// Character select end to end on loopback, headless: the login client logs
// in to the test login server, whose characters carry summaries made by our
// writer; the page lists them in the stored slot order, plays (asking
// nothing for the current character), deletes and takes a rename with their
// wait boxes, and shows the error boxes of failed requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/os/exe/exelookup.h"
#include "base/os/install/ininstall.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "download/dlapi.h"
#include "engine/event/testsupport/evtfake.h"
#include "engine/frame/frapi.h"
#include "engine/frame/testsupport/frsystest.h"
#include "engine/text/textapi.h"
#include "friend/friendapi.h"
#include "main/maincli.h"
#include "main/testsupport/nbrecord.h"
#include "mission/cli/mscligame.h"
#include "net/cli/clportal.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcconn.h"
#include "net/cli/gcint.h"
#include "net/cli/gcstore.h"
#include "net/cli/testsupport/gctestservers.h"
#include "param/param.h"
#include "pref/prapi.h"
#include "ui/char/charsummary.h"
#include "ui/char/uicharselect.h"
#include "ui/char/testsupport/uicharselecttest.h"
#include "ui/char/uicharinfo.h"
#include "ui/char/uicharkind.h"
#include "ui/char/uicharselector.h"
#include "ui/dialog/dlgcharname.h"
#include "ui/testsupport/uiroadtest.h"
#include "ui/uicontext.h"

namespace {

// Log of what the page told its parent, in order of arrival. Steps clear it just before the action
// they check, so an exact comparison also proves that nothing else was reported.
std::vector<std::string> s_told;

// Keeps just the low byte of each UTF-16 unit, which is enough for the ASCII names used here; a
// null pointer gives an empty string.
std::string Narrow(const char16_t *text) {
    std::string s;
    for (; text && *text; ++text)
        s += char(*text);
    return s;
}

// Plays the page's parent: turns notifications into short log lines the test can compare, then
// passes every message on to the default procedure.
int32_t ParentProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // The selector is looked up at the clear notification, before the slots are reported, so
        // that the helper behind Cards() watches the current selector frame.
        if (n->notifyCode == CHAR_SELECT_NOTIFY_CLEAR)
            CharSelectTestWatchSelector(FrameGetChild(n->childId, CHAR_SELECT_CHILD_SELECTOR));
        if (n->notifyCode == CHAR_SELECT_NOTIFY_SLOT) {
            const auto *slot = reinterpret_cast<const CharSelectSlotNotify *>(n->param1);
            // A slot without a character arrives with a null info and is logged as "slot -".
            s_told.push_back("slot " + (slot->info ? Narrow(slot->info->name) : std::string("-")));
        } else if (n->notifyCode == CHAR_SELECT_NOTIFY_PLAY) {
            s_told.push_back("play " + Narrow(reinterpret_cast<const CharPlayRecord *>(n->param1)->name));
        } else if (n->notifyCode == CHAR_SELECT_NOTIFY_DELETED) {
            s_told.push_back("deleted " + Narrow(reinterpret_cast<const char16_t *>(n->param1)));
        } else if (n->notifyCode == CHAR_SELECT_NOTIFY_RENAMED) {
            const auto *r = reinterpret_cast<const CharSelectRename *>(n->param1);
            s_told.push_back("renamed " + Narrow(r->oldName) + ">" + Narrow(r->newName));
        } else if (n->notifyCode == CHAR_SELECT_NOTIFY_SELECTED) {
            s_told.push_back("selected " + Narrow(reinterpret_cast<const char16_t *>(n->param1)));
        }
    }
    return FrameDefProc(hdr, msg, out);
}

std::vector<uint8_t> Summary(uint32_t level, uint32_t pvp) {
    CharSummary summary;
    summary.level = level;
    summary.isPvp = pvp;
    std::vector<uint8_t> bytes;
    CharSummaryWrite(summary, &bytes);
    return bytes;
}

// Drives the page against a real login client and a loopback server; the dialogs and the card
// selector are played by sending their notifications by hand.
class CharSelectRoadTest : public UiRoadTest {
protected:
    void SetUp() override {
        UiRoadTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so it has to be
        // checked here before going on.
        if (HasFatalFailure())
            return;
        s_told.clear();
        server = std::make_unique<GcLoginTestServer>();
        GcTestAccount account;
        account.name = u"mira@kestrune.example";
        account.password = u"Glass-Harbour-7";
        // Listed in this order: the first is the login's current character.
        account.characters = {{u"Tamsin Vale", {1, 2, 3}, Summary(12, 0), 0},
                              {u"Oren Ashgrove", {4, 5, 6}, Summary(20, 1), 0},
                              {u"Ilse Marr", {7, 8, 9}, Summary(3, 0), CHAR_SELECT_STATUS_RENAME}};
        account.territory = 4;
        server->AddAccount(account);
        ASSERT_TRUE(StartClient(server->Port()));
        GcApiPortalLogin(account.name.c_str(), account.password.c_str(), nullptr, nullptr);
        // The page lists the characters the client received, so the login must be complete before
        // any test creates it.
        ASSERT_TRUE(Pump([] { return GcApiIsLoggedIn(); }));
        parent = FrameCreate(FrameGetRoot(), 0, 5, ParentProc, 0, nullptr);
    }
    void TearDown() override {
        // The parent is still 0 when SetUp stopped early. The frames go first and the server last,
        // so it outlives the client that talks to it.
        if (parent && FrameIsValid(parent))
            FrameDestroy(parent);
        UiRoadTest::TearDown();
        server.reset();
    }

    // Static, so that the captureless lambdas given to Pump can call it.
    static bool Told(const std::string &line) {
        return std::find(s_told.begin(), s_told.end(), line) != s_told.end();
    }
    FrameId Child(int32_t code) const { return FrameGetChild(page, code); }
    static std::string Cards() { return CharSelectTestCards(); }
    // Sends the notification a click on a card would cause. The choice lives on this stack frame,
    // so the pointer is good for the length of the call alone.
    void Choose(const char16_t *name, int32_t index) {
        const CharSelectorChoice choice{name, 0, index};
        FrameNotifyParent(Child(CHAR_SELECT_CHILD_SELECTOR), 7, reinterpret_cast<intptr_t>(&choice), 0);
    }
    // A button must be enabled to count as pressed. A failed assertion leaves this helper but not
    // the calling test, which runs on.
    void Press(int32_t code) {
        ASSERT_TRUE(FrameIsEnabled(Child(code))) << code;
        FrameNotifyParent(Child(code), 6, 0, 0);
    }
    std::vector<uint8_t> StoredOrder() {
        uint8_t bytes[CHAR_SELECT_SLOT_ORDER_MAX];
        const uint32_t count = CharSelectReadSlotOrder(bytes);
        return std::vector<uint8_t>(bytes, bytes + count);
    }

    std::unique_ptr<GcLoginTestServer> server;
    FrameId parent = 0;
    FrameId page = 0;
};

// One continuous story: each step starts from the selection, names and current character left by
// the step before, so steps cannot be reordered or dropped on their own.
TEST_F(CharSelectRoadTest, ListsInSlotOrderPlaysDeletesAndRenamesWithTheirWaitBoxes) {
    // Names in order: Ilse Marr, Oren Ashgrove, Tamsin Vale; four slots.
    const char16_t order[] = {char16_t(3 | 1 << 8), char16_t(2), 0};
    // Each UTF-16 unit holds two slot bytes, low byte first: 0x0103 gives 3 and 1, then 2 gives 2.
    // Matched to the sorted names, Ilse gets slot 3, Oren slot 1 and Tamsin slot 2. The
    // preferences must be set before the page is created and lists.
    PrefSetEnum(PREF_ENUM_CHAR_SORT_ORDER, CHAR_SORT_CUSTOM);
    PrefSetString(PREF_STRING_SLOT_ORDER, order);
    page = FrameCreate(parent, 0x80, 1, UiCharSelectProc, 0, nullptr);
    // The selected character is the login's current one, not the one in the first slot.
    EXPECT_EQ(s_told, (std::vector<std::string>{"slot Oren Ashgrove", "slot Tamsin Vale", "slot Ilse Marr", "slot -",
                                                "selected Tamsin Vale"}));
    // Card names are joined by bars, an empty card leaving nothing between them, and the number
    // after @ is the zero-based selected card.
    EXPECT_EQ(Cards(), "Oren Ashgrove|Tamsin Vale|Ilse Marr| @1");

    // The current character plays at once.
    s_told.clear();
    Press(CHAR_SELECT_CHILD_PLAY);
    // Checked without pumping: the play notification has to come from within the press itself.
    EXPECT_EQ(s_told, (std::vector<std::string>{"play Tamsin Vale"}));
    EXPECT_EQ(Child(CHAR_SELECT_CHILD_WAIT_PLAY), 0u);
    EXPECT_EQ(server->CountReceived(10), 0u);

    // Another one asks the login server, behind the wait box.
    Choose(u"Oren Ashgrove", 0);
    s_told.clear();
    Press(CHAR_SELECT_CHILD_PLAY);
    // Looked at before pumping, since the reply that arrives during Pump closes the box and
    // enables the page again.
    EXPECT_NE(Child(CHAR_SELECT_CHILD_WAIT_PLAY), 0u);
    EXPECT_FALSE(FrameIsEnabled(page));
    ASSERT_TRUE(Pump([] { return Told("play Oren Ashgrove"); }));
    EXPECT_EQ(Child(CHAR_SELECT_CHILD_WAIT_PLAY), 0u);
    EXPECT_TRUE(FrameIsEnabled(page));
    EXPECT_EQ(server->CountReceived(10), 1u);

    // A refused play shows the error box of event 35.
    server->FailMessage(10, 9);
    Choose(u"Tamsin Vale", 1);
    s_told.clear();
    Press(CHAR_SELECT_CHILD_PLAY);
    ASSERT_TRUE(Pump([this] { return Child(CHAR_SELECT_CHILD_ERROR) != 0; }));
    EXPECT_EQ(Child(CHAR_SELECT_CHILD_WAIT_PLAY), 0u);
    EXPECT_FALSE(Told("play Tamsin Vale"));
    // Removed so that the wait for an error box after the refused delete cannot be met by this
    // one.
    FrameDestroy(Child(CHAR_SELECT_CHILD_ERROR));

    // Ilse must take a new name first: the rename dialog opens; the
    // login client renames her and the dialog reports it.
    Choose(u"Ilse Marr", 2);
    Press(CHAR_SELECT_CHILD_PLAY);
    const FrameId rename = Child(CHAR_SELECT_CHILD_RENAME_DIALOG);
    ASSERT_NE(rename, 0u);
    // The rename goes straight through the client interface; the wait ends once the client's own
    // list knows the new name, which the page needs when the dialog reports it.
    GcApiRenameCharacter(u"Ilse Marr", u"Ilse Harrow");
    ASSERT_TRUE(Pump([] {
        GcCharacter c;
        GcApiGetCharacterByName(u"Ilse Harrow", &c);
        return c.name[0] != 0;
    }));
    CharSelectRename names{};
    StrCopy(names.oldName, u"Ilse Marr", GC_NAME_CHARS);
    StrCopy(names.newName, u"Ilse Harrow", GC_NAME_CHARS);
    s_told.clear();
    FrameNotifyParent(rename, 6, reinterpret_cast<intptr_t>(&names), 0);
    FrameDestroy(rename);
    EXPECT_EQ(s_told, (std::vector<std::string>{"renamed Ilse Marr>Ilse Harrow"}));
    // The renamed character keeps both her card and the selection.
    EXPECT_EQ(Cards(), "Oren Ashgrove|Tamsin Vale|Ilse Harrow| @2");
    EXPECT_TRUE(FrameIsEnabled(page));

    // A delete asks behind its wait box; the others keep their positions.
    Choose(u"Oren Ashgrove", 0);
    Press(CHAR_SELECT_CHILD_DELETE);
    ASSERT_NE(Child(CHAR_SELECT_CHILD_DELETE_DIALOG), 0u);
    s_told.clear();
    FrameNotifyParent(Child(CHAR_SELECT_CHILD_DELETE_DIALOG), 6, reinterpret_cast<intptr_t>(u"Oren Ashgrove"), 0);
    FrameDestroy(Child(CHAR_SELECT_CHILD_DELETE_DIALOG));
    EXPECT_NE(Child(CHAR_SELECT_CHILD_WAIT_DELETE), 0u);
    EXPECT_FALSE(FrameIsEnabled(page));  // the closed dialog leaves the page shut while the request runs
    ASSERT_TRUE(Pump([] { return Told("deleted Oren Ashgrove"); }));
    EXPECT_EQ(Child(CHAR_SELECT_CHILD_WAIT_DELETE), 0u);
    // The deleted character's card stays as a gap instead of the others moving up, and nothing is
    // selected.
    EXPECT_EQ(Cards(), "|Tamsin Vale|Ilse Harrow| @-1");
    // One byte per remaining name in sorted order; the 1 that belonged to Oren is gone.
    EXPECT_EQ(StoredOrder(), (std::vector<uint8_t>{3, 2}));  // Ilse Harrow, Tamsin Vale

    // A refused delete shows the error box of event 33 and lists the same.
    server->FailMessage(7, 31);
    Choose(u"Tamsin Vale", 1);
    Press(CHAR_SELECT_CHILD_DELETE);
    // Cleared after the press, so the empty log below covers the whole failed request: no deletion
    // reported and no slot listed anew.
    s_told.clear();
    FrameNotifyParent(Child(CHAR_SELECT_CHILD_DELETE_DIALOG), 6, reinterpret_cast<intptr_t>(u"Tamsin Vale"), 0);
    FrameDestroy(Child(CHAR_SELECT_CHILD_DELETE_DIALOG));
    ASSERT_TRUE(Pump([this] { return Child(CHAR_SELECT_CHILD_ERROR) != 0; }));
    EXPECT_EQ(Child(CHAR_SELECT_CHILD_WAIT_DELETE), 0u);
    EXPECT_TRUE(s_told.empty());
    EXPECT_EQ(Cards(), "|Tamsin Vale|Ilse Harrow| @1");
}

}  // namespace
