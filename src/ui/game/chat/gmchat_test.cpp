/*
 * Tests the chat window at two levels: the plain functions for channel keys, designators, limits,
 * colours and insets are called directly, and the window itself is driven as a live frame. The
 * window tests share a fixture that writes and loads the game's forms, resets the global chat
 * state and leaves it to each test to call Open. Input goes in as key, character and frame
 * messages or as broadcasts, and results are read back from the child controls, the preferences,
 * recorded notifications and the ring of sent commands. Preferences, mission context, ring and
 * unfinished text are global, so they are reset around each window test.
 */
#include "ui/game/chat/gmchat.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "char/cli/charclirelay.h"
#include "char/cli/testsupport/charclitest.h"
#include "chat/ctapi.h"
#include "comm/commcli.h"
#include "const/constmission.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frform.h"
#include "engine/frame/frint.h"
#include "engine/frame/frkey.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/frame/testsupport/frformwrite.h"
#include "guild/cli/gucliapi.h"
#include "ksdata/datashell.h"
#include "main/testsupport/nbrecord.h"
#include "mission/cli/mscliapi.h"
#include "net/cli/gcapi.h"
#include "pref/prapi.h"
#include "ui/game/testsupport/gmtestkeys.h"
#include "ui/uidefs.h"

namespace {

constexpr uint32_t KEY_ENTER = 20;
constexpr uint32_t KEY_ESCAPE = 9;
constexpr uint32_t KEY_UP = 31;
constexpr uint32_t SHIFT = 4;
constexpr uint32_t UI_MSG_VOTE = UI_MSG_RECORD_6D;

// The observer flag is cleared again before the key is released, so the last check can turn false
// through the key alone.
TEST(GmChat, TheReportKeyIsAnyHeldKeyBoundToItButNeverWhileObserving) {
    CharCliTestWorld world;
    EXPECT_FALSE(GmIsKey148Down());
    GmTestSetReportKey(true);
    EXPECT_TRUE(GmIsKey148Down());
    MissionCliContextGet()->playerFlags |= PLAYER_FLAG_OBSERVER;
    EXPECT_FALSE(GmIsKey148Down());
    MissionCliContextGet()->playerFlags &= ~PLAYER_FLAG_OBSERVER;
    GmTestSetReportKey(false);
    EXPECT_FALSE(GmIsKey148Down());
}

// On the whisper tab "hi" to Ann becomes a quote, "Ann", a comma and "hi". Text with its own
// designator goes out as typed and the name is dropped, so "!hi" stays "!hi". Blanks are kept
// here: refusing blank lines is the window's work, not this function's.
TEST(GmChat, LinesCarryTheDesignatorOfTheTabUnlessTheTextNamesItsOwn) {
    struct Case {
        uint32_t tab;
        const char16_t *text, *name, *line;
    } cases[] = {
        {CHAT_TAB_WHISPER, u"hi", u"Ann", u"\"Ann,hi"},
        {CHAT_TAB_WHISPER, u"!hi", u"Ann", u"!hi"},
        {CHAT_TAB_WHISPER, u"  ", u"Ann", u"\"Ann,  "},
        {0, u"hi", u"Ann", u"!hi"},
        {1, u"hi", u"", u"%hi"},
        {2, u"hi", u"", u"@hi"},
        {3, u"hi", u"", u"#hi"},
        {4, u"hi", u"", u"$hi"},
        {2, u"/wiki", u"", u"/wiki"},
        {0, u"\"Bo,x", u"", u"\"Bo,x"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GmChatBuildLineText(c.tab, c.text, c.name), c.line) << c.tab;
    // Name and message share CHAT_WHISPER_ROOM: 120 - 20 = 100, and an empty name leaves all 120.
    // Tab 2 has no name in its line, so the 20 passed there changes nothing and the limit is
    // CHAT_MESSAGE_MAX.
    EXPECT_EQ(GmChatMessageLimit(CHAT_TAB_WHISPER, 20), 100u);
    EXPECT_EQ(GmChatMessageLimit(CHAT_TAB_WHISPER, 0), 120u);
    EXPECT_EQ(GmChatMessageLimit(2, 20), 121u);
    // Channel keys and tabs, both ways.
    const uint32_t keys[CHAT_TABS] = {49, 53, 50, 51, 52, 3};
    // Both arrays are indexed by tab: key 53 gives tab 1, and tab 1 gives channel 0. Channel 0 is
    // therefore a real channel, and "none" needs its own value, 15.
    const uint32_t comms[CHAT_TABS] = {3, 0, 9, 11, 12, 14};
    for (uint32_t tab = 0; tab < CHAT_TABS; ++tab) {
        EXPECT_EQ(GmChatKeyToTab(keys[tab]), tab);
        EXPECT_EQ(GmChatTabToCommType(tab), comms[tab]);
    }
    // Key 54 belongs to no tab and gives 6, one past the last tab. Passing that 6 on gives
    // CHAT_COMM_NONE, so the two functions can be chained without a check between them.
    EXPECT_EQ(GmChatKeyToTab(54), CHAT_TAB_NONE);
    EXPECT_EQ(GmChatTabToCommType(CHAT_TAB_NONE), CHAT_COMM_NONE);
}

TEST(GmChat, ColoursAndInsetsFollowTheChannelAndLanguage) {
    uint32_t text = 0, name = 0;
    GmChatGetTextColor(12, &text);
    GmChatGetNameColor(12, &name);
    // Channel 12 has a name colour of its own, while channel 2 reuses its text colour. Numbers
    // without an entry, such as 15 and 99, still fill the output, with grey.
    EXPECT_EQ(text, 0xFFFFC4C0u);
    EXPECT_EQ(name, 0xFFFFC0C4u);
    GmChatGetNameColor(2, &name);
    EXPECT_EQ(name, 0xFFC0D0FFu);  // as its text
    GmChatGetTextColor(15, &text);
    GmChatGetNameColor(99, &name);
    EXPECT_EQ(text, 0xFFCCCCCCu);
    EXPECT_EQ(name, 0xFFCCCCCCu);
    // The channel colour gives way to white in two cases: the text starts with '/', so it will not
    // go out under the tab's designator, or a failure flag is set, here 8.
    EXPECT_EQ(GmChatGetEditColor(2, 0, u"hi"), 0xFF00FF60u);
    EXPECT_EQ(GmChatGetEditColor(2, 0, u"/wiki"), 0xFFFFFFFFu);
    EXPECT_EQ(GmChatGetEditColor(2, 8, u"hi"), 0xFFFFFFFFu);
    for (uint32_t language : {1u, 6u, 7u, 8u})
        EXPECT_EQ(GmChatGetLineInset(language), 6.0f);
    EXPECT_EQ(GmChatGetLineInset(0), 2.0f);
}

// Open is not part of SetUp because the window reads its preferences and the map when it is
// created; a test that needs other values sets them first.
class GmChatWindowTest : public FrameTest {
protected:
    // The form file has to be written before it is loaded, and both come before a test creates the
    // window. ChatEditResetForScreen matters because unfinished text outlives a window and would
    // otherwise show up in the next test. The map and the cleared new-player flag keep the window
    // from starting in the typing state.
    void SetUp() override {
        FrameTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        NbRecordsClear();
        std::vector<DataForm> forms;
        DataShellGameForms(&forms);
        m_formPath = FrameTestFormPath("gmchat");
        ASSERT_TRUE(DataFormWrite(m_formPath, forms));
        FrameLoadFormFile(m_formPath.c_str());
        CommReset();
        ChatEditResetForScreen();
        ChatEditActivate();
        GcApiSetCurrentTerritory(0);
        MissionCliContextGet()->map = MISSION_MAP_GAME;
        AllowAnyScript(true);
        PrefSetValue(GM_CHAT_PREF_STATE, CHAT_STATE_CLOSED);
        PrefSetValue(GM_CHAT_PREF_TAB, 0);
        PrefSetFlag(GM_CHAT_PREF_NEW_PLAYER, 0);
    }
    // The mission client lets chat take any character set in a guild hall
    // (mission type 4); outside a mission it checks the territory's sets.
    static void AllowAnyScript(bool any) {
        // Searches for the first mission of type 4. The bound is tested before the data is read,
        // so the search never reads past the last mission. MISSIONS itself, one past the end,
        // serves as "not in a mission".
        uint32_t hall = 0;
        while (hall < MISSIONS && ConstMissionGetClientData(hall).type != 4)
            ++hall;
        // A failed ASSERT leaves just this helper. Called from SetUp it still keeps the test body
        // from running, but called from a test body the rest of that test goes on.
        ASSERT_LT(hall, MISSIONS);
        MissionCliContextGet()->missionId = any ? hall : MISSIONS;
        ASSERT_EQ(MissionCliGetChatCheckMode(), any);
    }
    void TearDown() override {
        // chat is 0 when a test never opened the window, and may name a frame already destroyed.
        // The window goes before the preferences are reset, so nothing it stores can undo the
        // reset.
        if (chat && FrameIsValid(chat))
            FrameDestroy(chat);
        MissionCliContextGet()->missionId = MISSIONS;
        ChatEditResetForScreen();
        CommReset();
        // The window saves its state and tab as preferences: later tests
        // (the game view's) start from a closed chat.
        PrefSetValue(GM_CHAT_PREF_STATE, CHAT_STATE_CLOSED);
        PrefSetValue(GM_CHAT_PREF_TAB, 0);
        world.reset();
        FrameFormReset();
        // Narrows the path one character at a time, which holds for ASCII paths.
        std::remove(std::string(m_formPath.begin(), m_formPath.end()).c_str());
        FrameTest::TearDown();
    }
    // Overwrites chat, so a test that opens a second window must destroy the first; TearDown knows
    // only the latest.
    void Open() {
        chat = FrameCreate(0, 0, 12, GmChatProc, 0, u"Chat");
        FrameSetRect(chat, {8, 48}, {400, 200});
        FrameLayoutUpdate();
    }
    FrameId Child(int32_t code) const { return FrameGetChild(chat, code); }
    FrameId Message() const { return Child(GM_CHAT_CHILD_EDIT_MESSAGE); }
    FrameId Name() const { return Child(GM_CHAT_CHILD_EDIT_NAME); }
    // Sends a key down straight to the given frame, whatever has the focus. No character message
    // follows, so Key never types text; Type is its counterpart and sends only characters.
    static void Key(FrameId to, uint32_t code, uint32_t modifiers = 0) {
        const FrameMsgKey key{code, 0, modifiers};
        IFrameSend(FrameLookup(to), FRAME_MSG_KEY_DOWN, &key, nullptr);
    }
    static void Type(FrameId edit, const std::u16string &text) {
        for (char16_t c : text) {
            const FrameMsgKey key{c, 0, 0};
            IFrameSend(FrameLookup(edit), FRAME_MSG_CHAR, &key, nullptr);
        }
    }
    static std::u16string Text(FrameId edit) {
        char16_t text[256];
        CtlEditGetText(edit, text, 256);
        return text;
    }
    // Types a line into the message edit and presses Enter.
    void Say(const std::u16string &text) {
        // Works without looking at the window's state, so several lines can be said in a row
        // although the window closes after each.
        Type(Message(), text);
        Key(Message(), KEY_ENTER);
    }
    // The commands sent so far, oldest first.
    static std::vector<std::u16string> Sent() {
        std::vector<std::u16string> out;
        // Empty slots are skipped. Nothing empties the ring during a test, so expectations list
        // all lines sent since SetUp.
        for (uint32_t i = 0; i < COMM_RING_SLOTS; ++i)
            if (const char16_t *text = CommGetRingText(i))
                out.emplace_back(text);
        return out;
    }
    int32_t IsClosed() const {
        // Starts at -1, so a query nobody answers matches neither 0 nor 1.
        int32_t closed = -1;
        FrameSendMsg(chat, GM_CHAT_MSG_IS_CLOSED, nullptr, &closed);
        return closed;
    }
    int32_t SelectedPage() const {
        int32_t page = -1;
        FrameSendMsg(Child(GM_CHAT_CHILD_TABS), CTL_PAGE_MSG_GET_SELECTED, nullptr, &page);
        return page;
    }

    std::unique_ptr<CharCliTestWorld> world;
    FrameId chat = 0;
    std::u16string m_formPath;
};

TEST_F(GmChatWindowTest, OnTheWhisperTabTypingSendsTheQuoteTheNameACommaAndTheText) {
    Open();
    // The name is cut at the guild and the bracketed part. With a name given, the focus goes to
    // the message; with null it goes to the name box.
    FrameSendMsg(chat, GM_CHAT_MSG_WHISPER, u"Ann (Guild) [x]", nullptr);
    EXPECT_EQ(Text(Name()), u"Ann");
    EXPECT_TRUE(FrameIsShown(Name()));
    EXPECT_EQ(FrameGetFocus(), Message());
    Say(u"hi");
    Type(Message(), u"!hi");
    Key(Message(), KEY_ENTER);
    EXPECT_EQ(Sent(), (std::vector<std::u16string>{u"\"Ann,hi", u"!hi"}));
    // The window opened for typing closes again after each line.
    EXPECT_EQ(IsClosed(), 1);
    EXPECT_EQ(Text(Message()), u"");
}

TEST_F(GmChatWindowTest, ATwentyCharacterNameLeavesRoomForAHundredMessageCharacters) {
    Open();
    FrameSendMsg(chat, GM_CHAT_MSG_WHISPER, nullptr, nullptr);
    EXPECT_EQ(FrameGetFocus(), Name());
    Type(Name(), u"Abcdefghijklmnopqrst");
    Type(Name(), u"u");  // past the name's 20
    EXPECT_EQ(Text(Name()).size(), 20u);
    // The 20 characters of the name leave 120 - 20 = 100, so the last 30 of these 130 are dropped.
    Type(Message(), std::u16string(130, u'x'));
    EXPECT_EQ(Text(Message()).size(), 100u);
}

TEST_F(GmChatWindowTest, ChannelKeysChooseTheirTabAndEachLineGoesWithItsDesignator) {
    Open();
    struct Case {
        uint32_t key;
        uint32_t tab;
        const char16_t *line;
    } cases[] = {{49, 0, u"!a"}, {53, 1, u"%a"}, {50, 2, u"@a"}, {51, 3, u"#a"}, {52, 4, u"$a"}};
    for (const Case &c : cases) {
        // The previous line closed the window, so from the second round on the key must reopen it
        // as well as choose the tab.
        Key(chat, c.key, SHIFT);
        EXPECT_EQ(IsClosed(), 0);
        EXPECT_EQ(SelectedPage(), int32_t(c.tab));
        EXPECT_EQ(FrameGetFocus(), Message());
        Say(u"a");
        EXPECT_EQ(Sent().back(), c.line);
    }
    EXPECT_EQ(Sent().size(), 5u);
    // The first line of the window stored its tab.
    EXPECT_EQ(PrefGetValue(GM_CHAT_PREF_TAB), 4u);
    // Shift with a channel key in the empty edit switches the tab too.
    Key(chat, 49, SHIFT);
    // This time the key goes to the edit box, which passes key downs to the chat frame. It works
    // as a shortcut here because the box is empty.
    Key(Message(), 50, SHIFT);
    EXPECT_EQ(SelectedPage(), 2);
    Key(Message(), KEY_ESCAPE);
    EXPECT_EQ(IsClosed(), 1);
    EXPECT_EQ(FrameGetFocus(), 0u);
}

TEST_F(GmChatWindowTest, BlankLinesAreNotSentButBlanksAfterAWhisperNameAre) {
    Open();
    Key(chat, 49, SHIFT);
    Say(u"   ");
    EXPECT_TRUE(Sent().empty());
    FrameSendMsg(chat, GM_CHAT_MSG_WHISPER, u"Ann", nullptr);
    Say(u"  ");
    EXPECT_EQ(Sent(), (std::vector<std::u16string>{u"\"Ann,  "}));
    // Up brings the last line back.
    FrameSendMsg(chat, GM_CHAT_MSG_START_TYPING, nullptr, nullptr);
    // What returns is the typed message, two blanks, without the quote, name and comma of the sent
    // line.
    Key(Message(), KEY_UP);
    EXPECT_EQ(Text(Message()), u"  ");
}

TEST_F(GmChatWindowTest, HelpWordsAndLocalCommandsStayOnTheClient) {
    // Addresses are kept whole (the sender's buffer holds 256 bytes).
    FrameTestRecorder urls({UI_MSG_LAUNCH_URL}, 256);
    FrameTestRecorder notices({UI_MSG_HELP_GUIDE_OPEN, UI_MSG_GAME_TOGGLE_EXAMINE, UI_MSG_VOTE}, 0);
    Open();
    FrameSendMsg(chat, GM_CHAT_MSG_START_TYPING, nullptr, nullptr);
    Say(u"/WIKI");
    Say(u"/wiki  dragon");
    Say(u"/hilfe");
    Say(u"/.chatDump");  // not a game master: the server gets it
    // Being a game master changes "/.toggleexamine" into a local notification, while "/.examine"
    // still goes to the server.
    MissionCliContextGet()->playerFlags |= PLAYER_FLAG_GAME_MASTER;
    Say(u"/.toggleexamine");
    Say(u"/.examine");  // without a manual target
    MissionCliContextGet()->playerFlags &= ~PLAYER_FLAG_GAME_MASTER;
    Say(u"/report");  // no whisper name
    FrameSendMsg(chat, GM_CHAT_MSG_WHISPER, u"Ann", nullptr);
    Say(u"/report");
    // The eight lines said are each accounted for once: three sent, three raised as notifications
    // and two opened as addresses. "/report" appears in two lists, since it is sent without a
    // whisper name and becomes UI_MSG_VOTE with one.
    EXPECT_EQ(Sent(), (std::vector<std::u16string>{u"/.chatDump", u"/.examine", u"/report"}));
    EXPECT_EQ(notices.Ids(),
              (std::vector<uint32_t>{UI_MSG_HELP_GUIDE_OPEN, UI_MSG_GAME_TOGGLE_EXAMINE, UI_MSG_VOTE}));
    ASSERT_EQ(urls.notices.size(), 2u);
    const auto address = [&](size_t i) {
        return std::string(reinterpret_cast<const char *>(urls.notices[i].bytes.data()));
    };
    EXPECT_NE(address(0), address(1));  // the main page, then a search
    EXPECT_EQ(address(0).find("dragon"), std::string::npos);
    EXPECT_NE(address(1).find("dragon"), std::string::npos);
}

TEST_F(GmChatWindowTest, TextTheTerritoryCannotTakeIsMarkedAndNotSentButWhispersTakeIt) {
    AllowAnyScript(false);
    Open();
    Key(chat, 49, SHIFT);
    Type(Message(), u"hi \xD55C");
    const FrameId tip = FrameGetChild(Message(), GM_CHAT_EDIT_CHILD_TIP);
    EXPECT_TRUE(tip);
    Key(Message(), KEY_ENTER);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Text(Message()), u"hi \xD55C");
    // The whisper channel takes any character set: the tip goes.
    FrameSendMsg(chat, GM_CHAT_MSG_WHISPER, u"Ann", nullptr);
    // The same text is typed again because starting the whisper emptied the box; otherwise the
    // sent line would hold it twice.
    Type(Message(), u"hi \xD55C");
    EXPECT_FALSE(FrameGetChild(Message(), GM_CHAT_EDIT_CHILD_TIP));
    Key(Message(), KEY_ENTER);
    EXPECT_EQ(Sent(), (std::vector<std::u16string>{u"\"Ann,hi \xD55C"}));
}

TEST_F(GmChatWindowTest, LeavingTheGuildDisablesItsTabsAndMovesTheWindowOff) {
    Open();
    Key(chat, 50, SHIFT);  // the guild tab
    EXPECT_EQ(SelectedPage(), 2);
    FrameBroadcastMsg(UI_MSG_GUILD_LEFT, nullptr, nullptr);
    const FrameId tabs = Child(GM_CHAT_CHILD_TABS);
    EXPECT_FALSE(CtlPageIsPageEnabled(tabs, 1));
    EXPECT_FALSE(CtlPageIsPageEnabled(tabs, 2));
    EXPECT_EQ(SelectedPage(), 0);
    // Key 53 stands for tab 1, which is disabled, so the selection stays on 0.
    Key(chat, 53, SHIFT);  // refused
    EXPECT_EQ(SelectedPage(), 0);
    FrameBroadcastMsg(UI_MSG_GUILD_JOINED, nullptr, nullptr);
    EXPECT_TRUE(CtlPageIsPageEnabled(Child(GM_CHAT_CHILD_TABS), 2));
}

TEST_F(GmChatWindowTest, StateTabAndUnfinishedTextOutliveTheWindow) {
    PrefSetValue(GM_CHAT_PREF_STATE, CHAT_STATE_OPEN);
    PrefSetValue(GM_CHAT_PREF_TAB, 3);
    Open();
    EXPECT_EQ(SelectedPage(), 3);
    EXPECT_TRUE(FrameIsShown(Child(GM_CHAT_CHILD_FILTERS)));
    FrameSendMsg(chat, GM_CHAT_MSG_WHISPER, u"Ann", nullptr);
    Type(Message(), u"half a");
    FrameDestroy(chat);
    EXPECT_EQ(PrefGetValue(GM_CHAT_PREF_TAB), CHAT_TAB_WHISPER);
    Open();
    EXPECT_EQ(SelectedPage(), int32_t(CHAT_TAB_WHISPER));
    EXPECT_EQ(IsClosed(), 0);
    EXPECT_EQ(Text(Message()), u"half a");
    EXPECT_EQ(Text(Name()), u"Ann");
    EXPECT_EQ(FrameGetFocus(), Message());
    // The state button closes it; a stored state of 3 or more reads as
    // closed.
    FrameNotifyParent(Child(GM_CHAT_CHILD_STATE_BUTTON), FRAME_NOTIFY_EX, 0, 0);
    EXPECT_EQ(IsClosed(), 1);
    EXPECT_EQ(PrefGetValue(GM_CHAT_PREF_STATE), CHAT_STATE_CLOSED);
    EXPECT_FALSE(FrameIsShown(Message()));
    EXPECT_TRUE(FrameIsShown(Child(GM_CHAT_CHILD_LOG)));
    FrameDestroy(chat);
    PrefSetValue(GM_CHAT_PREF_STATE, 3);
    Open();
    EXPECT_EQ(IsClosed(), 1);
}

TEST_F(GmChatWindowTest, ANewPlayerInAnOutpostStartsTypingWithAHintUntilTheFirstLine) {
    // Map and flag must both be set before Open. The first line sent clears the flag, so the next
    // window starts normally.
    MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
    PrefSetFlag(GM_CHAT_PREF_NEW_PLAYER, 1);
    Open();
    EXPECT_EQ(IsClosed(), 0);
    EXPECT_TRUE(FrameIsShown(Message()));
    EXPECT_FALSE(FrameIsShown(Child(GM_CHAT_CHILD_FILTERS)));  // typing, not open
    Say(u"hello");
    EXPECT_EQ(Sent(), (std::vector<std::u16string>{u"!hello"}));
    EXPECT_EQ(PrefGetFlag(GM_CHAT_PREF_NEW_PLAYER), 0u);
    EXPECT_EQ(IsClosed(), 1);
}

TEST_F(GmChatWindowTest, AppendedTextOpensTheWindowAndTooMuchIsRefusedWithANotice) {
    FrameTestRecorder posts({UI_MSG_CHAT_POST});
    Open();
    FrameBroadcastMsg(UI_MSG_CHAT_APPEND, u"[Sword]", nullptr);
    EXPECT_EQ(IsClosed(), 0);
    EXPECT_EQ(Text(Message()), u"[Sword]");
    // "[Sword]" is 7 characters, and 7 + 114 = 121 is one more than CHAT_APPEND_MAX, though tab 0
    // would take 121 typed characters. The addition is refused whole, not cut to fit.
    const std::u16string more(114, u'y');
    FrameBroadcastMsg(UI_MSG_CHAT_APPEND, more.c_str(), nullptr);
    EXPECT_EQ(Text(Message()), u"[Sword]");
    ASSERT_EQ(posts.Ids().size(), 1u);
    uint32_t channel = 0;
    // The channel is the first four bytes of the recorded data; copying them avoids reading a byte
    // buffer through an integer pointer.
    std::memcpy(&channel, posts.notices[0].bytes.data(), 4);
    EXPECT_EQ(channel, 7u);
    // A name clicked in the log starts a whisper to it; the game view's
    // message 75 does the same.
    FrameNotifyParent(Child(GM_CHAT_CHILD_LOG), FRAME_NOTIFY_EX, reinterpret_cast<intptr_t>(u"Bo"), 0);
    EXPECT_EQ(Text(Name()), u"Bo");
    EXPECT_EQ(SelectedPage(), int32_t(CHAT_TAB_WHISPER));
}

}  // namespace
