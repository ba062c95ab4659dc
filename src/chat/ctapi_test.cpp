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
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "chat/ctfilter.h"
#include "comm/commcli.h"
#include "comm/testsupport/socialtest.h"
#include "engine/text/textapi.h"

namespace {

using Notices = std::vector<SocialNotice>;

std::vector<uint32_t> s_sounds;
uint32_t s_hiddenPref = 0;
bool s_diskFull;

class ChatTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kschatXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        char16_t path[600];
        OsPathFromNative(path, dir.c_str(), 600);
        OsSetUserDataFolder(path);
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetContext(uint64_t(1) << 40, 0);
        s_sounds.clear();
        s_diskFull = false;
        ChatSetSoundProc([](uint32_t ref, uint32_t) { s_sounds.push_back(ref); });
        ChatFilterReset();
        s_hiddenPref = 0;
        ChatSetPrefFlagProc([](uint32_t pref) { return uint32_t(pref == s_hiddenPref); });
        frame = std::make_unique<SocialTestFrame>(std::initializer_list<std::pair<uint32_t, uint32_t>>{
            {UI_MSG_CHAT_POST, 1}});
        ChatStartup();
    }
    void TearDown() override {
        ChatShutdown();
        ChatSetSoundProc(nullptr);
        ChatSetWriteProc(nullptr);
        ChatSetPrefFlagProc(nullptr);
        frame.reset();
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
        OsResetUserDataFolderForTest();
        std::filesystem::remove_all(dir);
    }
    std::string Dumps() { return dir + "/ChatDumps"; }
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
    uint32_t position = 0, channel = 99, count = 0;
    uint64_t time = 0;
    const char16_t *first = ChatLogGet(&position, &channel, &time);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::u16string(first), u"line 1");  // the 513th replaced the first
    EXPECT_EQ(channel, 1u);
    EXPECT_NE(time, 0u);
    for (count = 1; ChatLogGet(&position, &channel, &time); ++count) {
    }
    EXPECT_EQ(count, CHAT_LOG_LINES);
    EXPECT_EQ(channel, COMM_TYPES);
    EXPECT_EQ(time, 0u);
}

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
        std::filesystem::remove_all(Dumps());
        std::filesystem::create_directories(Dumps());
        if (!c.expected)
            for (uint32_t n = 1; n < CHAT_DUMP_NUMBERS; ++n)
                Touch(n);
        for (uint32_t n : c.present)
            Touch(n);
        std::ofstream(Dumps() + "/ks12.txt") << "x";  // not a dump name
        frame->Take();
        EXPECT_EQ(ChatLogDumpWrite(u"a\nb"), c.expected != nullptr);
        Notices heard = frame->Take();
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].words, (std::vector<uint32_t>{CHAT_CHANNEL_NOTICE}));
        if (!c.expected)
            continue;
        std::ifstream in(Dumps() + "/" + c.expected, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes, std::string("a\0\r\0\n\0b\0\0\0", 10)) << c.expected;  // UTF-16LE, CR LF, terminator
    }
}

TEST_F(ChatTest, FullDiskIsReportedAndLeavesNoFile) {
    ChatSetWriteProc([](const std::string &path, const void *, size_t) {
        std::ofstream(path) << "partial";
        return false;
    });
    frame->Take();
    EXPECT_FALSE(ChatLogDumpWrite(u"text"));
    EXPECT_EQ(frame->Take().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(Dumps() + "/ks001.txt"));
    ChatSetWriteProc(nullptr);
    EXPECT_TRUE(ChatLogDumpWrite(u"text"));  // the client goes on
    EXPECT_TRUE(std::filesystem::exists(Dumps() + "/ks001.txt"));
}

TEST_F(ChatTest, DumpTextSkipsHiddenChannels) {
    s_hiddenPref = 4;  // channel 0 hidden
    ChatLogAdd(TextEncodeId(100), 0);
    ChatLogAdd(TextEncodeId(101), 2);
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

TEST_F(ChatTest, TypedLinesAreRecalledBothWays) {
    EXPECT_EQ(ChatEditHistoryPrev(), nullptr);
    for (const char16_t *line : {u"one", u"two", u"three"})
        ChatEditHistoryAdd(line);
    EXPECT_EQ(std::u16string(ChatEditHistoryPrev()), u"three");
    EXPECT_EQ(std::u16string(ChatEditHistoryPrev()), u"two");
    EXPECT_EQ(std::u16string(ChatEditHistoryPrev()), u"one");
    EXPECT_EQ(ChatEditHistoryPrev(), nullptr);
    EXPECT_EQ(std::u16string(ChatEditHistoryNext()), u"two");
    ChatEditHistoryAdd(u"two");  // the recalled line sent again is not stored twice
    EXPECT_EQ(std::u16string(ChatEditHistoryPrev()), u"three");
    for (uint32_t i = 0; i < CHAT_HISTORY_LINES + 5; ++i)
        ChatEditHistoryAdd(std::u16string(1, char16_t(u'A' + i)).c_str());
    const char16_t *oldest = nullptr;
    uint32_t walked = 0;
    for (const char16_t *line; (line = ChatEditHistoryPrev()); ++walked)
        oldest = line;
    EXPECT_EQ(walked, CHAT_HISTORY_LINES);
    EXPECT_EQ(std::u16string(oldest), u"F");
}

TEST_F(ChatTest, WhispersWaitForTheLogAndSoundOncePerSender) {
    ChatEditActivate();
    ChatLogReceiveWhisper(u"Ann", u"hello");
    EXPECT_TRUE(frame->Take().empty());  // not ready: queued
    ChatLogSetReady();
    EXPECT_EQ(frame->Take(), (Notices{{UI_MSG_CHAT_POST, {CHAT_CHANNEL_WHISPER}}}));
    ChatLogReceiveWhisper(u"Ann", u"again");
    TimeAdvanceContext(CHAT_WHISPER_QUIET_MS);  // three minutes quiet: a new sender again
    ChatLogReceiveWhisper(u"Ann", u"later");
    EXPECT_EQ(s_sounds, (std::vector<uint32_t>{CHAT_SOUND_WHISPER, CHAT_SOUND_WHISPER}));
    ChatLogReceiveWhisper(u"Bob", u"");  // emptied text: dropped
    EXPECT_EQ(std::u16string(ChatEditGetLastWhisperName()), u"Ann");
    for (char16_t c = u'a'; c < u'a' + 9; ++c)
        ChatEditAddWhisperName(std::u16string(1, c).c_str());
    EXPECT_EQ(std::u16string(ChatEditGetLastWhisperName()), u"i");
    ChatEditSaveMessage(u"draft", true);
    char16_t out[4];
    bool focus = false;
    ChatEditGetMessage(out, 4, &focus);
    EXPECT_EQ(std::u16string(out), u"dra");
    EXPECT_TRUE(focus);
}

}  // namespace
