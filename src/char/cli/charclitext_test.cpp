/*
 * Sends character messages over a test wire and checks both what reaches the user interface and
 * what stays in the context. A frame registered for the interface messages records each one it
 * knows into a shared list, which the tests take and compare. The cases cover joining and refusing
 * pieced texts, the two HUD lists, and the ignore check together with the mark appended to chat
 * posts.
 */
#include "char/cli/charclitext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "char/cli/charclichar.h"
#include "char/cli/charclictx.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "friend/friendapi.h"
#include "net/cli/gctrans.h"

namespace {

// One recorded broadcast. What the value holds depends on the message: the channel of a post, the
// agent of an agent text, the id of a keyed text. The defaulted comparison lets whole lists be
// checked at once.
struct Seen {
    uint32_t msgId;
    std::u16string text;
    std::u16string other;
    uint32_t value;
    bool operator==(const Seen &o) const = default;
};
std::vector<Seen> s_seen;

// A null text becomes a visible marker, so the tests can tell it from an empty one.
std::u16string Str(const char16_t *t) {
    return t ? std::u16string(t) : std::u16string(u"<null>");
}

// Copies the texts at once, since the payloads are locals of the sending handlers and their
// strings may be freed after the broadcast. Messages without a case are not recorded, and each
// message still goes on to the default procedure.
int32_t RecorderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case UI_MSG_CHAT_POST: {
        auto *p = static_cast<const UiChatPost *>(msg);
        s_seen.push_back({hdr->msgId, Str(p->text), u"", uint32_t(p->channel)});
        break;
    }
    case UI_MSG_CHAT_TEXT_AGENT: {
        auto *p = static_cast<const UiChatTextAgent *>(msg);
        s_seen.push_back({hdr->msgId, Str(p->text), Str(p->shortText), uint32_t(p->agent)});
        break;
    }
    case UI_MSG_CHAT_TEXT_NAMED: {
        auto *p = static_cast<const UiChatTextNamed *>(msg);
        s_seen.push_back({hdr->msgId, Str(p->text), Str(p->sender), uint32_t(p->value)});
        break;
    }
    case UI_MSG_TEXT_ENTRY_ADDED: {
        auto *p = static_cast<const UiTextEntry *>(msg);
        s_seen.push_back({hdr->msgId, Str(p->text), u"", uint32_t(p->value)});
        break;
    }
    case UI_MSG_KEYED_TEXT_ADDED: {
        auto *p = static_cast<const UiKeyedText *>(msg);
        s_seen.push_back({hdr->msgId, Str(p->text), u"", uint32_t(p->id)});
        break;
    }
    // These two carry the address of an id instead of a structure.
    case UI_MSG_KEYED_TEXT_DONE:
    case UI_MSG_KEYED_TEXT_CHANGED:
        s_seen.push_back({hdr->msgId, u"", u"", *static_cast<const uint32_t *>(msg)});
        break;
    case UI_MSG_TEXT_ENTRIES_CLEARED:
    case UI_MSG_CONTROLLED_RESET:
        s_seen.push_back({hdr->msgId, u"", u"", 0});
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

class CharTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_seen.clear();
        // The friend list is cleared before and after each test, so an ignored name cannot leak
        // from one into another.
        FriendClear();
        CharCliTextInstall();
        m_frame = FrameCreate(0, 0, 0, RecorderProc, 0, nullptr);
        // The frame is registered for each message that the recorder has a case for.
        for (uint32_t id : {UI_MSG_CHAT_POST, UI_MSG_CHAT_TEXT_AGENT, UI_MSG_CHAT_TEXT_NAMED, UI_MSG_TEXT_ENTRY_ADDED,
                            UI_MSG_KEYED_TEXT_ADDED, UI_MSG_KEYED_TEXT_DONE, UI_MSG_KEYED_TEXT_CHANGED,
                            UI_MSG_TEXT_ENTRIES_CLEARED, UI_MSG_CONTROLLED_RESET})
            FrameRegisterMsg(m_frame, id);
    }
    void TearDown() override {
        FrameDestroy(m_frame);
        FriendClear();
        s_seen.clear();
    }
    void Recv(uint32_t id, std::initializer_list<CharTestValue> values) { ASSERT_TRUE(m_wire.Send(CharTestRecv(id, values))); }
    // Empties the list as it returns it, so each check sees just what came since the one before.
    std::vector<Seen> Take() { return std::exchange(s_seen, {}); }

    CharCliTestWorld m_world;
    CharTestWire m_wire;
    FrameId m_frame = 0;
};

TEST_F(CharTextTest, PiecesJoinIntoOneCheckedText) {
    std::u16string coded = TextConcatId(TextEncodeId(300), 301);
    // Two units are the least that can be split into two pieces that are both non-empty.
    ASSERT_GE(coded.size(), 2u);
    std::u16string head = coded.substr(0, 1), tail = coded.substr(1);
    Recv(93, {head.c_str()});
    Recv(93, {tail.c_str()});
    // The agent comes first in message 95 and the value second, so the recorder, which keeps the
    // agent, must show 7.
    Recv(95, {7, 3, u""});
    auto seen = Take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].msgId, UI_MSG_CHAT_TEXT_AGENT);
    EXPECT_EQ(seen[0].value, 7u);
    EXPECT_TRUE(CharCliContextGet()->serverTextBuffer.Count() == 0);

    // Not a coded string: logged, nothing shown, the buffer emptied.
    Recv(93, {u"\x0001"});
    Recv(95, {7, 3, u""});
    EXPECT_TRUE(Take().empty());
    auto log = m_world.TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Invalid coded string received from server"), std::string::npos);

    // Message 96 without a text is refused.
    Recv(96, {1, u"Bram", u""});
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(m_world.TakeLog().size(), 1u);
    // The same message goes through once a piece has come before it, which shows that the refusal
    // left nothing behind.
    Recv(93, {coded.c_str()});
    Recv(96, {1, u"Ulla", u""});
    EXPECT_EQ(Take().size(), 1u);
    EXPECT_EQ(CharCliContextGet()->serverTextBuffer.Count(), 0u);
}

TEST_F(CharTextTest, HudListsFollowTheServer) {
    Recv(186, {u"one", 1});
    Recv(186, {u"two", 2});
    // The keyed message holds id, flags and text. Id 9 is sent before 4 on purpose, as the
    // enumeration further down must give 4 first.
    Recv(188, {9, 5, u"nine"});
    Recv(188, {4, 1, u"four"});
    Recv(188, {9, 7, u"again"});  // present: nothing
    Recv(189, {4});
    Recv(189, {5});  // absent: nothing
    Recv(190, {9, u"changed"});
    CharTextEntry e;
    uint32_t index = 0;
    ASSERT_TRUE(CharCliTextEntryEnum(&index, &e));
    // The second call overwrites the first result, so the text checked next is that of the later
    // entry.
    ASSERT_TRUE(CharCliTextEntryEnum(&index, &e));
    EXPECT_EQ(std::u16string(e.text), u"two");
    EXPECT_FALSE(CharCliTextEntryEnum(&index, &e));
    // At the end the entry is reset, and its null text differs from the empty text given for an
    // entry without one.
    EXPECT_EQ(e.text, nullptr);
    index = 0;
    EXPECT_EQ(CharCliKeyedTextEnum(&index), 4);
    EXPECT_EQ(CharCliKeyedTextEnum(&index), 9);
    EXPECT_EQ(CharCliKeyedTextEnum(&index), -1);
    CharKeyedText k;
    CharCliKeyedTextGet(4, &k);
    EXPECT_EQ(k.flags, 3u);  // the value sent, then bit 1
    CharCliKeyedTextGet(9, &k);
    EXPECT_EQ(std::u16string(k.text), u"changed");
    // Six notices for eight messages: the repeated id 9 and the unknown id 5 caused none.
    EXPECT_EQ(Take(), (std::vector<Seen>{{UI_MSG_TEXT_ENTRY_ADDED, u"one", u"", 1},
                                         {UI_MSG_TEXT_ENTRY_ADDED, u"two", u"", 2},
                                         {UI_MSG_KEYED_TEXT_ADDED, u"nine", u"", 9},
                                         {UI_MSG_KEYED_TEXT_ADDED, u"four", u"", 4},
                                         {UI_MSG_KEYED_TEXT_DONE, u"", u"", 4},
                                         {UI_MSG_KEYED_TEXT_CHANGED, u"", u"", 9}}));
    Recv(187, {});
    index = 0;
    EXPECT_FALSE(CharCliTextEntryEnum(&index, &e));
    // The entries are already gone here, yet the reset still sends its notice. It clears the keyed
    // list too, and the two notices counted below are one for each message.
    Recv(172, {});
    index = 0;
    EXPECT_EQ(CharCliKeyedTextEnum(&index), -1);
    EXPECT_EQ(Take().size(), 2u);
}

// An ignored sender's line is dropped with the text; a line of the server
// itself (player 0) is marked by the own player's appearance.
TEST_F(CharTextTest, IgnoredSendersAndTheOwnPlayersMark) {
    GcFriendResult ignore{};
    ignore.value = FRIEND_CATEGORY_IGNORE;
    // The lengths 7 and 11 leave out the terminators, which the zeroed structure already provides.
    std::char_traits<char16_t>::copy(ignore.characterName, u"Mallory", 7);
    std::char_traits<char16_t>::copy(ignore.friendName, u"MalloryAcct", 11);
    FriendHandleEvent(FRIEND_EVENT_RESULT, &ignore, sizeof(ignore));
    // Checked first, because a name that failed to enter the list would make the drop below fail
    // for another reason.
    ASSERT_TRUE(FriendIsIgnored(u"Mallory"));
    CharCliPlayerSetName(5, u"Mallory");
    CharCliPlayerSetName(6, u"Ulla");
    std::u16string coded = TextEncodeId(300);
    Recv(93, {coded.c_str()});
    Recv(94, {5, 3});
    EXPECT_TRUE(Take().empty());
    // The pieces of an ignored sender must go as well, or they would lead the next text.
    EXPECT_EQ(CharCliContextGet()->serverTextBuffer.Count(), 0u);

    struct Case {
        uint32_t sender, ownPlayer;
        std::u16string expected;
    };
    const Case cases[] = {
        {6, 0, TextConcatId(coded.c_str(), 11)},  // appearance slot 6 is 0: string 11
        {0, 6, TextConcatId(coded.c_str(), 11)},  // the server's line: the own player's mark
        {0, 0, coded},                            // no player: nothing appended
    };
    // Each round sends its piece again, since the post before it emptied the buffer. For sender 0
    // and own player 6, the handler falls back to 6, finds appearance slot 6 to be 0 and appends
    // string 11; with both 0 it appends nothing.
    for (const Case &c : cases) {
        CharCliContextGet()->playerId = c.ownPlayer;
        Recv(93, {coded.c_str()});
        Recv(94, {c.sender, 3});
        EXPECT_EQ(Take(), (std::vector<Seen>{{UI_MSG_CHAT_POST, c.expected, u"", 3}})) << c.sender << " " << c.ownPlayer;
    }
    CharCliContextGet()->playerId = 0;
}

}  // namespace
