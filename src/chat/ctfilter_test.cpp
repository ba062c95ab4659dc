/*
 * Tests the chat filter against real files: a user file in a temporary folder and a built-in file
 * in a temporary archive. The fixture points the filter at both, replaces its clock with a tick
 * the tests move by hand, and collects log lines in a queue. Tests write word lists, filter short
 * lines and compare the text and the suppressed flag. Since the filter's state outlives a test, it
 * is reset both before and after each one.
 */
#include "chat/ctfilter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "base/os/exe/exefileq.h"
#include "base/os/osdialog.h"
#include "base/os/ostext.h"
#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/services/profile.h"

namespace {

uint32_t s_now;
uint32_t Now() {
    return s_now;
}

// One line of a filter file. A null mode leaves value 1 unwritten, which the filter treats as a
// match anywhere in the text.
struct Word {
    const char16_t *word;
    const char16_t *action;
    const char16_t *mode;
};

class ChatFilterTest : public testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/ksctfXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        char16_t path[600];
        OsPathFromNative(path, dir.c_str(), 600);
        OsSetUserDataFolder(path);
        OsPathFromNative(path, (dir + "/Ks.dat").c_str(), 600);
        archive = ArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr, nullptr);
        ASSERT_NE(archive, nullptr);
        ArchiveSetDefault(archive);
        log = LogQueueCreate(0);
        s_now = 5000;
        ChatFilterSetClock(Now);
        ChatFilterReset();
        // ChatFilterReset does not touch the switch, so it is put back to its starting value
        // separately, here and in TearDown.
        ChatFilterSetBuiltinSwitch(true);
    }
    void TearDown() override {
        ChatFilterReset();
        ChatFilterSetClock(nullptr);
        ChatFilterSetBuiltinSwitch(true);
        OsResetUserDataFolderForTest();
        LogQueueDestroy(log);
        // The default is cleared before the archive is closed, so it never refers to a closed
        // handle. The folder goes last, once the archive in it is closed and the file tasks are
        // drained.
        ArchiveSetDefault(nullptr);
        ArchiveClose(archive);
        ExeFileTaskDrain();
        std::filesystem::remove_all(dir);
    }
    static HProfile Build(std::initializer_list<Word> words) {
        HProfile p = ProfileCreate();
        for (const Word &w : words) {
            ProfileSetString(p, u"ChatFilter", w.word, w.action, 0);
            if (w.mode)
                ProfileSetString(p, u"ChatFilter", w.word, w.mode, 1);
        }
        return p;
    }
    // Writes the user file with a write time `second` seconds into 2020.
    void WriteUser(std::initializer_list<Word> words, int second) {
        HProfile p = Build(words);
        char16_t path[600];
        OsPathFromNative(path, (dir + "/ChatFilter.ini").c_str(), 600);
        ASSERT_TRUE(ProfileSave(p, path));
        ProfileClose(p);
        using namespace std::chrono;
        // The time is 8760 hours before now plus `second`, so a later call with a higher `second`
        // gives a newer file without any waiting. It has to be set after the save, which stamps
        // the file with the current time.
        auto when = std::filesystem::file_time_type::clock::now() - hours(24 * 365) + seconds(second);
        std::filesystem::last_write_time(dir + "/ChatFilter.ini", when);
    }
    void WriteBuiltin(std::initializer_list<Word> words) {
        HProfile p = Build(words);
        char16_t path[3];
        // The same path LoadBuiltinLists builds, so the filter reads back what is saved here.
        BuildArchiveFilePath(CHAT_FILTER_ARCHIVE_FILE, path);
        ASSERT_TRUE(ProfileSave(p, path));
        ProfileClose(p);
    }
    // Filters a copy and returns the text up to its first terminator. Suppressing only zeroes the
    // first character, so the buffer for "buy spam now" keeps its size of 12 and would not compare
    // equal to an empty string.
    static std::pair<std::u16string, bool> Filter(const std::u16string &text, uint32_t level = 0) {
        std::u16string buffer = text;
        bool suppressed = ChatFilterText(buffer.data(), level);
        return {std::u16string(buffer.c_str()), suppressed};
    }
    // Reads the queue until it is empty, so a second call returns only newer lines. Cutting each
    // character to a char is enough for the ASCII messages expected here.
    std::vector<std::string> TakeLog() {
        std::vector<std::string> lines;
        int severity;
        while (const char16_t *line = LogQueueRead(log, &severity)) {
            std::string s;
            for (const char16_t *c = line; *c; ++c)
                s += char(*c);
            lines.push_back(s);
        }
        return lines;
    }

    std::string dir;
    HArchive archive = nullptr;
    HLogQueue log = nullptr;
};

TEST_F(ChatFilterTest, UserListsCensorAndSuppress) {
    // The mixed case shows that actions and modes are compared without case. A mode other than
    // "Word", such as "anywhere", matches inside words, and the unknown action "Ignore" drops its
    // entry, so "zonk" passes.
    WriteUser({{u"darn", u"censor", u"WORD"},
               {u"frak", u"Censor", nullptr},
               {u"bad phrase", u"Censor", u"anywhere"},
               {u"spam", u"SUPPRESS", u"Word"},
               {u"ass", u"Censor", u"Word"},
               {u"zonk", u"Ignore", nullptr}},
              1);
    const struct {
        const char16_t *in;
        const char16_t *out;
        bool suppressed;
    } cases[] = {
        {u"Darn it", u"---- it", false},
        {u"oh,DARN.", u"oh,----.", false},
        {u"\"darn\"", u"\"----\"", false},
        {u"<darn>;darn:", u"<---->;darn:", false},  // first occurrence only
        {u"darned socks", u"darned socks", false},
        {u"undarn", u"undarn", false},
        {u"darn!", u"darn!", false},  // '!' is not a word boundary
        {u"unFRAKking", u"un----king", false},
        {u"a Bad Phrase here", u"a ---------- here", false},
        {u"class ass", u"class ---", false},  // a later standalone occurrence counts
        {u"buy spam now", u"", true},
        {u"Spam", u"", true},
        {u"spammer darn", u"spammer ----", false},
        {u"zonk", u"zonk", false},
        {u"", u"", false},
    };
    // The tick does not move, so the file is read for the first case and its lists serve the rest.
    for (const auto &c : cases) {
        auto got = Filter(c.in);
        EXPECT_EQ(got.first, std::u16string(c.out)) << std::string(c.in, c.in + std::char_traits<char16_t>::length(c.in));
        EXPECT_EQ(got.second, c.suppressed);
    }
}

// The first call checks at tick 5000. At 5999 the difference is 999, still within the interval; at
// 6000 the newer file is found and replaces the lists, so "alpha" passes again.
TEST_F(ChatFilterTest, UserFileIsRereadOnlyAfterASecondAndWhenNewer) {
    WriteUser({{u"alpha", u"Censor", nullptr}}, 1);
    EXPECT_EQ(Filter(u"alpha beta").first, u"----- beta");

    WriteUser({{u"beta", u"Censor", nullptr}}, 2);
    s_now += CHAT_FILTER_RECHECK_MS;  // not yet looked at again
    EXPECT_EQ(Filter(u"alpha beta").first, u"----- beta");
    s_now += 1;
    EXPECT_EQ(Filter(u"alpha beta").first, u"alpha ----");

    // An older write time leaves the lists alone; a missing file keeps them.
    WriteUser({{u"alpha", u"Censor", nullptr}}, 0);
    // Long enough for a new check, so it is the older write time, not the interval, that keeps the
    // lists.
    s_now += 2000;
    EXPECT_EQ(Filter(u"alpha beta").first, u"alpha ----");
    std::filesystem::remove(dir + "/ChatFilter.ini");
    // The file is looked for and not found; RefreshUserLists then returns before it clears
    // anything.
    s_now += 2000;
    EXPECT_EQ(Filter(u"alpha beta").first, u"alpha ----");
}

TEST_F(ChatFilterTest, MissingUserFilePassesTextUnchanged) {
    EXPECT_EQ(Filter(u"anything at all", 0), (std::pair<std::u16string, bool>{u"anything at all", false}));
}

// The failed search at tick 5000 starts the interval just as a successful one would, so the new
// file goes unseen at 5999 and is read at 6000.
TEST_F(ChatFilterTest, MissingUserFileIsLookedForAgainOnlyAfterASecond) {
    EXPECT_EQ(Filter(u"alpha beta").first, u"alpha beta");
    WriteUser({{u"alpha", u"Censor", nullptr}}, 1);
    s_now += CHAT_FILTER_RECHECK_MS;  // the folder is not looked at again yet
    EXPECT_EQ(Filter(u"alpha beta").first, u"alpha beta");
    s_now += 1;
    EXPECT_EQ(Filter(u"alpha beta").first, u"----- beta");
}

TEST_F(ChatFilterTest, BuiltinListsApplyAboveLevelZeroOnceTheSwitchIsClear) {
    WriteBuiltin({{u"zorblat", u"Censor", u"Word"}, {u"quux", u"Suppress", nullptr}});
    EXPECT_EQ(Filter(u"a zorblat", 1).first, u"a zorblat");  // switch set: not loaded
    // The call before this did not mark the lists as loaded, so they can still be read now that
    // the switch is clear. The level 0 call that follows does not load them either; the level 1
    // call does.
    ChatFilterSetBuiltinSwitch(false);
    EXPECT_EQ(Filter(u"a zorblat", 0).first, u"a zorblat");
    EXPECT_EQ(Filter(u"a zorblat", 1).first, u"a -------");
    // "quux" has no mode, so it matches in the middle of a word and empties the text.
    EXPECT_EQ(Filter(u"xquuxx", 2), (std::pair<std::u16string, bool>{u"", true}));
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(ChatFilterTest, MissingBuiltinFileIsLoggedOnce) {
    ChatFilterSetBuiltinSwitch(false);
    EXPECT_EQ(Filter(u"a zorblat", 1).first, u"a zorblat");
    // The second call must not try the load again, otherwise the log would hold the message twice.
    EXPECT_EQ(Filter(u"a zorblat", 1).first, u"a zorblat");
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Failed to load message of the day file."}));
}

}  // namespace
