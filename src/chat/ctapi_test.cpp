/*
 * Exercises the chat log, typed-line history, completion names and numbered dump files through
 * their public functions. Each test gets its own temporary user data folder, a set clock and
 * replaced sound and preference hooks. ChatTest observes posted channels through a
 * SocialTestFrame, while ChatEventTest adds a second frame whose HearProc stores coded texts and
 * announced names in s_heard. Event tests feed raw records to ChatLogHandleEvent and compare the
 * posts with texts encoded by the same text functions. The hooks and HearProc write to file-level
 * variables, so these have to be reset between tests.
 */
#include "chat/ctapi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/os/osdialog.h"
#include "base/os/ostext.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "chat/ctfilter.h"
#include "comm/commcli.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "comm/testsupport/socialtest.h"
#include "engine/text/textapi.h"
#include "friend/friendapi.h"
#include "guild/cli/guclimsg.h"
#include "mission/cli/mscliapi.h"
#include "net/cli/gcint.h"
#include "party/cli/pyclimsg.h"

namespace {

using Notices = std::vector<SocialNotice>;

// Chat posts with their texts, and the completion names announced.
struct Heard {
    // Channel and coded text in order of arrival. HearProc only appends, so a test clears this
    // itself before checking the next step.
    std::vector<std::pair<uint32_t, std::u16string>> posts;
    // Holds the last announcement only, since HearProc empties it before reading a new list.
    std::vector<std::u16string> names;
    uint32_t countdowns = 0;
};
Heard s_heard;

// Records the messages the tests care about and still hands every message to FrameDefProc, so
// listening does not replace the default handling.
int32_t HearProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_CHAT_POST) {
        auto *p = static_cast<const CommChatPost *>(msg);
        // The text is copied at once because the posting functions encode into a local array that
        // is gone when they return.
        s_heard.posts.emplace_back(p->channel, p->codedText);
    } else if (hdr->msgId == UI_MSG_CHAT_NAMES) {
        auto *n = static_cast<const UiChatNames *>(msg);
        s_heard.names.clear();
        // The entries lie back to back, each with its terminator, so the next one starts size + 1
        // characters further on. The count ends the walk: for "ab" and "c" the pointer moves 3,
        // then 2 characters.
        for (const char16_t *at = n->names; s_heard.names.size() < n->count; at += s_heard.names.back().size() + 1)
            s_heard.names.emplace_back(at);
    } else if (hdr->msgId == 0x10000146) {
        ++s_heard.countdowns;
    }
    return FrameDefProc(hdr, msg, out);
}

// Builds the expected form of a text with a single literal parameter, which is what Post produces
// when its second string is null.
std::u16string Coded(uint32_t stringId, const char16_t *text) {
    return TextEncode(stringId, TEXT_PARAM_STR1, text, TEXT_PARAM_NONE);
}

// References passed to the sound hook, in order. The hook is a lambda without captures, so it can
// only reach variables at file level.
std::vector<uint32_t> s_sounds;
// The one preference the flag hook reports as set. Setting it to 4, for example, hides channel 0,
// whose entry in the channel table is 4.
uint32_t s_hiddenPref = 0;
bool s_diskFull;

// Isolates a test from the user's files, clock and preferences. Everything SetUp replaces globally
// is put back in TearDown, so a new hook or context added here needs its counterpart there.
class ChatTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name into this buffer, so it has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/kschatXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        char16_t path[600];
        OsPathFromNative(path, dir.c_str(), 600);
        OsSetUserDataFolder(path);
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        // Gives the context a known, non-zero time, so that whisper ages change only when a test
        // advances the clock.
        TimeSetContext(uint64_t(1) << 40, 0);
        s_sounds.clear();
        s_diskFull = false;
        ChatSetSoundProc([](uint32_t ref, uint32_t) { s_sounds.push_back(ref); });
        ChatFilterReset();
        s_hiddenPref = 0;
        // With a flag hook installed, FilterLevel also answers 0 and the real preferences are not
        // asked for either value.
        ChatSetPrefFlagProc([](uint32_t pref) { return uint32_t(pref == s_hiddenPref); });
        frame = std::make_unique<SocialTestFrame>(std::initializer_list<std::pair<uint32_t, uint32_t>>{
            {UI_MSG_CHAT_POST, 1}});
        // Started last, once the hooks, clock and listening frame are in place. It begins with
        // ChatShutdown, which also drops lines and names left in the module's globals.
        ChatStartup();
    }
    void TearDown() override {
        // The chat stops first, while the frame and the property context it was started with still
        // exist.
        ChatShutdown();
        ChatSetSoundProc(nullptr);
        ChatSetWriteProc(nullptr);
        ChatSetPrefFlagProc(nullptr);
        frame.reset();
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
        // The override is taken back before the folder it points to is deleted.
        OsResetUserDataFolderForTest();
        std::filesystem::remove_all(dir);
    }
    // The same subfolder that ChatLogDumpWrite creates under the user data folder.
    std::string Dumps() { return dir + "/ChatDumps"; }
    // Creates a dump file with the given number, for example ks007.txt for 7. The folder must
    // exist already, as opening the stream does not create it and a failure would go unnoticed.
    void Touch(uint32_t number) {
        char name[16];
        snprintf(name, sizeof(name), "/ks%03u.txt", number);
        std::ofstream(Dumps() + name) << "x";
    }

    std::string dir;
    std::unique_ptr<SocialTestFrame> frame;
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
};

TEST_F(ChatTest, RingKeepsTheLast512LinesOldestFirst) {
    ChatLogAdd(u"never", CHAT_CHANNEL_UNSTORED);
    for (uint32_t i = 0; i <= CHAT_LOG_LINES; ++i)
        ChatLogAdd(std::u16string(u"line " + std::u16string(1, char16_t(u'0' + i % 10))).c_str(), i % 3);
    // The channel starts at 99, a value no line here uses, so the later check proves that
    // ChatLogGet wrote it.
    uint32_t position = 0, channel = 99, count = 0;
    uint64_t time = 0;
    const char16_t *first = ChatLogGet(&position, &channel, &time);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::u16string(first), u"line 1");  // the 513th replaced the first
    EXPECT_EQ(channel, 1u);
    EXPECT_NE(time, 0u);
    // Counting starts at 1 for the line read above. The call that ends the loop also writes the
    // end values, COMM_TYPES and 0, which are checked below.
    for (count = 1; ChatLogGet(&position, &channel, &time); ++count) {
    }
    EXPECT_EQ(count, CHAT_LOG_LINES);
    EXPECT_EQ(channel, COMM_TYPES);
    EXPECT_EQ(time, 0u);
}

// Covers both ways a dump gets its number: one above the largest present, or the lowest gap once
// the largest number is taken. Files 0 and 7 give 8, while 1, 2 and 999 give 3.
TEST_F(ChatTest, DumpNumbersNeverOverwriteAndSkipZero) {
    struct Case {
        std::vector<uint32_t> present;
        const char *expected;  // null: no free number
    };
    const std::vector<Case> cases = {
        {{}, "ks001.txt"},
        {{0, 7}, "ks008.txt"},
        {{1, 2, 999}, "ks003.txt"},  // past 999: the lowest unused
        {{}, nullptr},               // all of 1-999 present
    };
    for (const Case &c : cases) {
        // Each case starts from an empty folder, since the dump written by the case before would
        // otherwise count as present.
        std::filesystem::remove_all(Dumps());
        std::filesystem::create_directories(Dumps());
        if (!c.expected)
            for (uint32_t n = 1; n < CHAT_DUMP_NUMBERS; ++n)
                Touch(n);
        for (uint32_t n : c.present)
            Touch(n);
        // This name has eight characters where a dump name has nine, so it must not raise the
        // largest number to 12.
        std::ofstream(Dumps() + "/ks12.txt") << "x";  // not a dump name
        // Discards earlier notices, so that the single one expected below must come from this
        // write.
        frame->Take();
        EXPECT_EQ(ChatLogDumpWrite(u"a\nb"), c.expected != nullptr);
        Notices heard = frame->Take();
        // Success and a full number range both tell the player exactly once, on the notice
        // channel; only the return value and the text differ.
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].words, (std::vector<uint32_t>{CHAT_CHANNEL_NOTICE}));
        if (!c.expected)
            continue;
        std::ifstream in(Dumps() + "/" + c.expected, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The explicit length of 10 is needed because the bytes contain zeros, at which a plain
        // literal would end. They are five UTF-16 units: a, CR, LF, b and the terminator.
        EXPECT_EQ(bytes, std::string("a\0\r\0\n\0b\0\0\0", 10)) << c.expected;  // UTF-16LE, CR LF, terminator
    }
}

// The replaced writer leaves a partial file and reports failure, so the test shows that
// ChatLogDumpWrite removes the remains itself and posts one notice.
TEST_F(ChatTest, FullDiskIsReportedAndLeavesNoFile) {
    ChatSetWriteProc([](const std::string &path, const void *, size_t) {
        std::ofstream(path) << "partial";
        return false;
    });
    frame->Take();
    EXPECT_FALSE(ChatLogDumpWrite(u"text"));
    EXPECT_EQ(frame->Take().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(Dumps() + "/ks001.txt"));
    // Null brings back the default writer. The next dump gets number 1 again, which works only
    // because the failed file is gone.
    ChatSetWriteProc(nullptr);
    EXPECT_TRUE(ChatLogDumpWrite(u"text"));  // the client goes on
    EXPECT_TRUE(std::filesystem::exists(Dumps() + "/ks001.txt"));
}

TEST_F(ChatTest, DumpTextSkipsHiddenChannels) {
    s_hiddenPref = 4;  // channel 0 hidden
    ChatLogAdd(TextEncodeId(100), 0);
    ChatLogAdd(TextEncodeId(101), 2);
    // Every dumped line is followed by text 2 twice, the last line included.
    std::u16string expected = std::u16string(TextEncodeId(101)) + TextEncodeId(2) + TextEncodeId(2);
    EXPECT_EQ(ChatLogDumpCoded(), expected);
    EXPECT_EQ(ChatLogChannelPref(1), 9u);
    EXPECT_EQ(ChatLogChannelPref(2), CHAT_PREF_NONE);
}

TEST_F(ChatTest, PlainNamesLoseTheirSuffix) {
    struct Case {
        const char16_t *source;
        uint32_t room;
        const char16_t *expected;
    };
    // The suffix starts at a word that begins with a bracket, so "An[n]a" stays whole. Leading
    // spaces are kept, the space before a suffix is not, and a room of 5 leaves four characters
    // and the terminator.
    const Case cases[] = {
        {u"Ann Bee (Guild)", 32, u"Ann Bee"},
        {u"Ann [x]", 32, u"Ann"},
        {u"An[n]a", 32, u"An[n]a"},
        {u"  Ann", 32, u"  Ann"},
        {u"Long name", 5, u"Long"},
        {u"", 4, u""},
    };
    for (const Case &c : cases) {
        char16_t out[32];
        ChatCopyPlainName(out, c.source, c.room);
        EXPECT_EQ(std::u16string(out), std::u16string(c.expected));
    }
}

// Walks the history in both directions, then past its capacity.
TEST_F(ChatTest, TypedLinesAreRecalledBothWays) {
    EXPECT_EQ(ChatEditHistoryPrev(), nullptr);
    for (const char16_t *line : {u"one", u"two", u"three"})
        ChatEditHistoryAdd(line);
    EXPECT_EQ(std::u16string(ChatEditHistoryPrev()), u"three");
    EXPECT_EQ(std::u16string(ChatEditHistoryPrev()), u"two");
    EXPECT_EQ(std::u16string(ChatEditHistoryPrev()), u"one");
    // At the oldest line Prev answers null but leaves the marker there, which is why the following
    // Next gives "two" and not "one".
    EXPECT_EQ(ChatEditHistoryPrev(), nullptr);
    EXPECT_EQ(std::u16string(ChatEditHistoryNext()), u"two");
    ChatEditHistoryAdd(u"two");  // the recalled line sent again is not stored twice
    // Sending a line puts the marker back past the newest, so Prev answers "three". Had "two" been
    // stored again, it would come first here.
    EXPECT_EQ(std::u16string(ChatEditHistoryPrev()), u"three");
    // Five lines more than fit push out the three words and then A to E, so the oldest line left
    // is 'A' + 5, which is F.
    for (uint32_t i = 0; i < CHAT_HISTORY_LINES + 5; ++i)
        ChatEditHistoryAdd(std::u16string(1, char16_t(u'A' + i)).c_str());
    const char16_t *oldest = nullptr;
    uint32_t walked = 0;
    for (const char16_t *line; (line = ChatEditHistoryPrev()); ++walked)
        oldest = line;
    EXPECT_EQ(walked, CHAT_HISTORY_LINES);
    EXPECT_EQ(std::u16string(oldest), u"F");
}

// Follows whispers from the waiting queue to the post, with the sound played for a sender who is
// new or has been quiet long enough.
TEST_F(ChatTest, WhispersWaitForTheLogAndSoundOncePerSender) {
    // Whisper names are kept only while the edit is active; without this call the name checks
    // below would find none.
    ChatEditActivate();
    ChatLogReceiveWhisper(u"Ann", u"hello");
    EXPECT_TRUE(frame->Take().empty());  // not ready: queued
    ChatLogSetReady();
    EXPECT_EQ(frame->Take(), (Notices{{UI_MSG_CHAT_POST, {CHAT_CHANNEL_WHISPER}}}));
    ChatLogReceiveWhisper(u"Ann", u"again");
    // The limit is inclusive: a sender whose last whisper is exactly CHAT_WHISPER_QUIET_MS old is
    // forgotten. So "hello" and "later" sound, and "again" does not.
    TimeAdvanceContext(CHAT_WHISPER_QUIET_MS);  // three minutes quiet: a new sender again
    ChatLogReceiveWhisper(u"Ann", u"later");
    EXPECT_EQ(s_sounds, (std::vector<uint32_t>{CHAT_SOUND_WHISPER, CHAT_SOUND_WHISPER}));
    ChatLogReceiveWhisper(u"Bob", u"");  // emptied text: dropped
    EXPECT_EQ(std::u16string(ChatEditGetLastWhisperName()), u"Ann");
    // Adds a to i; the newest name is at the front, so the last one added is the answer.
    for (char16_t c = u'a'; c < u'a' + 9; ++c)
        ChatEditAddWhisperName(std::u16string(1, c).c_str());
    EXPECT_EQ(std::u16string(ChatEditGetLastWhisperName()), u"i");
    ChatEditSaveMessage(u"draft", true);
    // Room for four characters takes three of "draft" and the terminator.
    char16_t out[4];
    bool focus = false;
    ChatEditGetMessage(out, 4, &focus);
    EXPECT_EQ(std::u16string(out), u"dra");
    EXPECT_TRUE(focus);
}

// Adds a frame that keeps the full content of the chat's broadcasts, for tests that feed events
// and compare texts.
class ChatEventTest : public ChatTest {
protected:
    // The base runs first, so its ChatStartup has cleared old chat state before this frame begins
    // to listen.
    void SetUp() override {
        ChatTest::SetUp();
        s_heard = {};
        m_frame = FrameCreate(0, 0, 0, HearProc, 0, nullptr);
        for (uint32_t id : {UI_MSG_CHAT_POST, UI_MSG_CHAT_NAMES, 0x10000146u})
            FrameRegisterMsg(m_frame, id);
    }
    // Friends and account characters live in other modules and are not touched by ChatShutdown, so
    // they are cleared here to keep them out of later tests.
    void TearDown() override {
        FrameDestroy(m_frame);
        s_heard = {};
        FriendClear();
        GcAcctClearCharacters();
        ChatTest::TearDown();
    }
    // Passes the true size of the record, which TakeRecord demands. Wrong sizes are tested by
    // calling ChatLogHandleEvent directly.
    template <class T>
    void Event(char16_t code, const T &record) {
        ChatLogHandleEvent(code, &record, sizeof(record));
    }
    // The strings are copied without their terminators; the zeroed record supplies them, so a name
    // or text must be shorter than its field.
    static ChatNoticeEvent Notice(uint32_t code, const char16_t *name, const char16_t *text) {
        ChatNoticeEvent e{};
        e.code = code;
        std::char_traits<char16_t>::copy(e.name, name, std::char_traits<char16_t>::length(name));
        std::char_traits<char16_t>::copy(e.text, text, std::char_traits<char16_t>::length(text));
        return e;
    }
    static ChatReplyEvent Reply(uint32_t code, const char16_t *text) {
        ChatReplyEvent e{};
        e.code = code;
        std::char_traits<char16_t>::copy(e.text, text, std::char_traits<char16_t>::length(text));
        return e;
    }
    FrameId m_frame = 0;
};

using Posts = std::vector<std::pair<uint32_t, std::u16string>>;

// Checks for each event code which posts come out, including the codes and sizes that must produce
// nothing.
TEST_F(ChatEventTest, NoticesOfTheLoginClientReachTheChat) {
    ChatEditActivate();
    std::u16string full = TextEncode(1646, TEXT_PARAM_NUM1, 118u, TEXT_PARAM_STR1, u"Ann", TEXT_PARAM_STR1 + 1, u"hi",
                                     TEXT_PARAM_NONE);
    // Code 118 takes the offline path: a line with the name alone, then the general line for the
    // code with number, name and text. The order of the two matters to the comparison.
    Event(CHAT_EVENT_NOTICE, Notice(118, u"Ann", u"hi"));
    EXPECT_EQ(s_heard.posts, (Posts{{CHAT_CHANNEL_NOTICE, Coded(1917, u"Ann")}, {CHAT_CHANNEL_NOTICE, full}}));
    EXPECT_EQ(std::u16string(ChatEditGetLastWhisperName()), u"Ann");
    s_heard.posts.clear();
    Event(CHAT_EVENT_NOTICE, Notice(2, u"Bob", u""));  // a whisper partner's name is kept too
    EXPECT_EQ(s_heard.posts.size(), 1u);
    EXPECT_EQ(std::u16string(ChatEditGetLastWhisperName()), u"Bob");
    s_heard.posts.clear();
    // Code 231 triggers the countdown broadcast and still gets its ordinary notice line.
    Event(CHAT_EVENT_NOTICE, Notice(231, u"", u""));
    EXPECT_EQ(s_heard.countdowns, 1u);
    EXPECT_EQ(s_heard.posts.size(), 1u);
    s_heard.posts.clear();

    struct Case {
        char16_t code;
        std::vector<uint8_t> record;
        Posts expected;
    };
    // Turns records of different types into plain bytes, so that one table can hold them along
    // with records of a wrong size.
    auto bytes = [](const auto &record) {
        auto *p = reinterpret_cast<const uint8_t *>(&record);
        return std::vector<uint8_t>(p, p + sizeof(record));
    };
    // No account character has this id yet, so the table expects no post for it. The same id is
    // given to a character further down.
    const ChatCharacterEvent unknownCharacter = {{1, 2, 3}};
    const Case cases[] = {
        {CHAT_EVENT_NOTICE, bytes(Notice(999, u"Ann", u"")), {}},  // no reply text: nothing
        {CHAT_EVENT_SYSTEM, bytes(ChatCodeEvent{0}), {}},
        {CHAT_EVENT_SYSTEM, bytes(ChatCodeEvent{4}), {{CHAT_CHANNEL_SYSTEM, TextEncodeId(1925)}}},
        {CHAT_EVENT_CHARACTER, bytes(unknownCharacter), {}},
        {CHAT_EVENT_REPLY, bytes(Reply(0, u"t")), {{CHAT_CHANNEL_NOTICE, Coded(1890, u"t")}}},
        {CHAT_EVENT_REPLY, bytes(Reply(23, u"t")), {{CHAT_CHANNEL_NOTICE, Coded(501, u"t")}}},
        {CHAT_EVENT_REPLY, bytes(Reply(999, u"t")), {}},
        {CHAT_EVENT_COUNT,
         bytes(ChatCodeEvent{29}),
         {{CHAT_CHANNEL_NOTICE, TextEncode(1892, TEXT_PARAM_NUM1, 29u, TEXT_PARAM_NONE)}}},
        {CHAT_EVENT_COUNT,
         bytes(ChatCodeEvent{30}),
         {{CHAT_CHANNEL_NOTICE, TextEncode(1892, TEXT_PARAM_NUM1, 30u, TEXT_PARAM_NONE)},
          {CHAT_CHANNEL_NOTICE, TextEncodeId(1926)}}},
        {CHAT_EVENT_COUNT, std::vector<uint8_t>(3), {}},  // a record of the wrong size
        {CHAT_EVENT_NOTICE, std::vector<uint8_t>(8), {}},
    };
    for (const Case &c : cases) {
        ChatLogHandleEvent(c.code, c.record.data(), uint32_t(c.record.size()));
        // The exchange reads and empties the posts in one step, so each case is compared with its
        // own output only.
        EXPECT_EQ(std::exchange(s_heard.posts, {}), c.expected) << char(c.code) << " " << c.record.size();
    }

    // One of the account's characters is named by its id.
    GcCharacter *own = GcAcctFindCharacter(u"Brannoch", true);
    ASSERT_NE(own, nullptr);
    // Only the id links the event to the character. With the id that failed above now in the list,
    // the same event posts the name.
    memcpy(own->id, unknownCharacter.characterId, 16);
    Event(CHAT_EVENT_CHARACTER, unknownCharacter);
    EXPECT_EQ(s_heard.posts, (Posts{{CHAT_CHANNEL_NOTICE, Coded(1891, u"Brannoch")}}));
}

// Fills the four sources of completion names and checks the merged order, the exclusions and when
// an announcement is made.
TEST_F(ChatEventTest, CompletionNamesComeFromWhispersPartyFriendsAndGuild) {
    PartyCliMsgRegister();
    GuildCliMsgRegister();
    CharTestWire wire({{g_partyRecvDefs, PARTY_MSG_RECV_COUNT}, {g_guildRecvDefs, GUILD_MSG_RECV_COUNT}},
                      {{g_partySendDefs, PARTY_MSG_SEND_COUNT}, {g_guildSendDefs, GUILD_MSG_SEND_COUNT}});
    MissionCliSetCharacterName(u"Me");
    // Rebuilding leaves out the party member with this player id; the other sources compare names
    // with the character name set above.
    MissionCliContextGet()->playerId = 10;
    CharCliPlayerSetName(10, u"Me");
    CharCliPlayerSetName(11, u"Ann Bee (Guild)");

    ChatEditActivate();
    // The new list equals the empty one held from the start, so even the first activation
    // broadcasts nothing.
    EXPECT_TRUE(s_heard.names.empty());  // nothing offered: nothing announced
    ChatEditAddWhisperName(u"Me");       // the own name is never offered
    ChatEditAddWhisperName(u"Wil");
    // "Me" stays among the whisper partners but is filtered while the list is built, so the
    // announcement has one entry.
    EXPECT_EQ(s_heard.names, (std::vector<std::u16string>{Coded(8, u"Wil")}));

    auto party = [&wire](uint32_t id, std::initializer_list<CharTestValue> fields) {
        ASSERT_TRUE(wire.Send(CharTestEncodeRecv(g_partyRecvDefs, id, fields)));
    };
    party(472, {5});  // the own party: the player and Ann
    party(465, {5, 10, 0});
    party(465, {5, 11, 0});
    party(473, {5});
    party(440, {5, 0});
    // Apart from the name, the two guild records differ only in the sixth field, 1 for Gus and 0
    // for Off. Off must be missing from the result.
    ASSERT_TRUE(wire.Send(CharTestEncodeRecv(g_guildRecvDefs, 298, {u"Gus", u"", u"", u"", 0, 1, 0, 0, 1})));
    ASSERT_TRUE(wire.Send(CharTestEncodeRecv(g_guildRecvDefs, 298, {u"Off", u"", u"", u"", 0, 0, 0, 0, 1})));
    FriendAdd(u"Fay", u"FayAccount", 3);
    FriendAdd(u"Quiet", u"QuietAccount", 3);
    // The zeroed record carries a status of 0, and the rebuild takes only friends whose status is
    // not 0.
    FriendStatusEvent status{};  // Quiet goes off line
    std::char_traits<char16_t>::copy(status.friendName, u"QuietAccount", 12);
    std::char_traits<char16_t>::copy(status.characterName, u"Quiet", 5);
    FriendHandleEvent(FRIEND_EVENT_STATUS, &status, sizeof(status));
    // The event serves only as a signal to rebuild, so it needs no record.
    ChatLogHandleEvent(CHAT_EVENT_GUILD, nullptr, 0);
    // The order is part of the contract: whisper partners, party, friends, guild. Ann's name has
    // lost the "(Guild)" suffix of her shown name.
    const std::vector<std::u16string> all = {Coded(8, u"Wil"), Coded(8, u"Ann Bee"), Coded(8, u"Fay"),
                                             Coded(8, u"Gus")};
    EXPECT_EQ(s_heard.names, all);
    // The list is one string with embedded terminators, so the expected value needs an explicit
    // zero after each entry, the last included.
    std::u16string buffer;
    for (const std::u16string &n : all)
        buffer += n + std::u16string(1, u'\0');
    EXPECT_EQ(ChatEditGetNames(), buffer);

    // An unchanged list is not announced again; an inactive edit does not rebuild.
    s_heard.names.clear();
    ChatLogHandleEvent(CHAT_EVENT_FRIENDS, nullptr, 0);
    EXPECT_TRUE(s_heard.names.empty());
    // While inactive, a whisper name is not even stored, so the last name is still Wil and not
    // Zed.
    ChatEditDeactivate();
    ChatEditAddWhisperName(u"Zed");
    EXPECT_TRUE(s_heard.names.empty());
    EXPECT_EQ(std::u16string(ChatEditGetLastWhisperName()), u"Wil");
}

}  // namespace

// Checks the variable-length whisper record at a good size and just outside both limits.
TEST_F(ChatEventTest, WhispersArriveAsTheLoginClientLaysThemOut) {
    ChatEditActivate();
    ChatLogSetReady();
    // {value, sender of 20 characters, two unused bytes, the text to its terminator}
    auto whisper = [](const char16_t *sender, const char16_t *text, size_t textChars) {
        std::vector<uint8_t> record(46 + 2 * textChars);
        memcpy(&record[4], sender, 2 * std::char_traits<char16_t>::length(sender));
        memcpy(&record[46], text, 2 * textChars);
        return record;
    };
    const std::vector<uint8_t> good = whisper(u"Ann", u"hi", 3);
    ChatLogHandleEvent(CHAT_EVENT_WHISPER, good.data(), uint32_t(good.size()));
    ASSERT_EQ(s_heard.posts.size(), 1u);
    EXPECT_EQ(s_heard.posts[0].first, CHAT_CHANNEL_WHISPER);
    EXPECT_EQ(std::u16string(ChatEditGetLastWhisperName()), u"Ann");
    s_heard.posts.clear();
    // No room for any text, or longer than any text the log-in client sends.
    const std::u16string longText(300, u'x');
    // The first record ends where the text should begin, two bytes short of the minimum of 48. The
    // second has 46 + 602 = 648 bytes, more than the event structure holds.
    for (const std::vector<uint8_t> &bad : {std::vector<uint8_t>(46), whisper(u"Bob", longText.c_str(), 301)}) {
        ChatLogHandleEvent(CHAT_EVENT_WHISPER, bad.data(), uint32_t(bad.size()));
        EXPECT_TRUE(s_heard.posts.empty()) << bad.size();
    }
    EXPECT_EQ(std::u16string(ChatEditGetLastWhisperName()), u"Ann");
}

// Names and texts from other players holding the words 1..9, which a literal
// parameter cannot carry, are posted and offered without them (logged).
TEST_F(ChatEventTest, ControlCharactersFromOthersAreRemovedBeforeEncoding) {
    // Needed for the names kept by the whisper and the notice, which are checked below.
    ChatEditActivate();
    ChatLogSetReady();
    // Created before the events, so that the lines they log can be read from it afterwards.
    HLogQueue log = LogQueueCreate(0);
    std::vector<uint8_t> whisper(46 + 2 * 8);
    memcpy(&whisper[4], u"A\x01nn", 8);
    // The copy takes seven characters and the terminator. The tab and the final \x09 are the same
    // character, and in the expected text each has become a space, while \x02 is gone.
    memcpy(&whisper[46], u"h\x02i\tyo\x09", 16);
    ChatLogHandleEvent(CHAT_EVENT_WHISPER, whisper.data(), uint32_t(whisper.size()));
    Event(CHAT_EVENT_NOTICE, Notice(118, u"B\x03ob", u"x\x04y"));
    Event(CHAT_EVENT_REPLY, Reply(0, u"\x05t\x06"));
    const Posts expected = {
        {CHAT_CHANNEL_WHISPER, TextEncode(CHAT_TEXT_WHISPER, TEXT_PARAM_STR1, u"Ann", TEXT_PARAM_STR1 + 1, u"hi yo ",
                                          TEXT_PARAM_NONE)},
        {CHAT_CHANNEL_NOTICE, Coded(1917, u"Bob")},
        {CHAT_CHANNEL_NOTICE,
         TextEncode(1646, TEXT_PARAM_NUM1, 118u, TEXT_PARAM_STR1, u"Bob", TEXT_PARAM_STR1 + 1, u"xy", TEXT_PARAM_NONE)},
        {CHAT_CHANNEL_NOTICE, Coded(1890, u"t")},
    };
    // Posts are compared with texts encoded from the cleaned strings, so a control word left in a
    // parameter would show as a difference.
    EXPECT_EQ(s_heard.posts, expected);
    EXPECT_EQ(std::u16string(ChatEditGetLastWhisperName()), u"Bob");
    // Cleaning logs one line for each string it changed, however many characters it removed, so
    // the reply with two of them counts once.
    uint32_t logged = 0;
    int severity;
    while (const char16_t *line = LogQueueRead(log, &severity))
        logged += std::u16string(line).find(u"control characters removed") != std::u16string::npos;
    EXPECT_EQ(logged, 5u);  // whisper sender and text, notice name and text, reply
    LogQueueDestroy(log);

    // A friend's name from the server is offered for completion cleaned too.
    FriendAdd(u"F\x07" u"ay", u"FayAccount", 3);
    ChatLogHandleEvent(CHAT_EVENT_FRIENDS, nullptr, 0);
    // Bob's notice came after Ann's whisper, so he stands first among the partners; friends follow
    // them.
    EXPECT_EQ(s_heard.names, (std::vector<std::u16string>{Coded(8, u"Bob"), Coded(8, u"Ann"), Coded(8, u"Fay")}));
}
