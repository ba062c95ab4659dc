/*
 * Tests the profile store through its public calls, with files in an archive that the fixture
 * opens for each test and on ordinary paths of the operating system. A typical test puts UTF-16
 * text into an archive file, lets a profile load it, and compares values, enumerated names, logged
 * lines or saved bytes. Since files are parsed lazily, the first query is the moment when the text
 * is read. The fixture closes the profiles on its list at the end, so a test that closes one
 * itself must take it off.
 */
#include "base/services/profile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include "base/os/exe/exefileq.h"
#include "base/os/exe/exereplace.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestarchive.h"

namespace {
using Bytes = std::vector<uint8_t>;

// Archive files of the test's own archive, read and written whole.
struct ArchiveFiles {
    Bytes operator[](uint32_t id) const {
        // A file that cannot be opened reads as empty. The bytes are copied out before the unlock
        // gives the data up.
        HFile f = FileOpenById(id, FILE_OPEN_READ, nullptr);
        if (!f)
            return {};
        uint32_t bytes = 0;
        auto *data = static_cast<const uint8_t *>(FileLock(f, &bytes));
        Bytes out(data, data + bytes);
        FileUnlock(f, data);
        FileClose(f);
        return out;
    }
    void Set(uint32_t id, const Bytes &bytes) const {
        HFile f = FileOpenById(id, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(f, nullptr);
        FileWrite(f, bytes.data(), uint32_t(bytes.size()));
        FileClose(f);
    }
};
const ArchiveFiles s_files;

Bytes Utf16(const std::u16string &text, bool mark = true) {
    // Builds little-endian file bytes: 'k' becomes 6B 00, after the mark FF FE unless mark is
    // false.
    Bytes out;
    if (mark)
        out = {0xFF, 0xFE};
    for (char16_t ch : text) {
        out.push_back(uint8_t(ch));
        out.push_back(uint8_t(ch >> 8));
    }
    return out;
}

// Turns an archive file id into a path. The text lives in the object, so a Path(10) written as an
// argument lasts just for that call.
struct Path {
    char16_t text[3];
    explicit Path(uint32_t id) { BuildArchiveFilePath(id, text); }
    operator const char16_t *() const { return text; }
};

class Profile : public ::testing::Test {
protected:
    void SetUp() override {
        archive.Open("ksprof");
        dir = archive.Dir();
        log = LogQueueCreate(0);
    }
    void TearDown() override {
        // Profiles go first: one that was never queried still holds an open file of the archive.
        for (HProfile p : profiles)
            ProfileClose(p);
        LogQueueDestroy(log);
        archive.Close();
    }
    // Stores the text as archive file id and queues it in a new profile, which TearDown closes.
    // Nothing is parsed yet.
    HProfile Load(const std::u16string &text, uint32_t id = 10) {
        s_files.Set(id, Utf16(text));
        HProfile p = ProfileCreate();
        profiles.push_back(p);
        EXPECT_TRUE(ProfileAddFile(p, Path(id)));
        return p;
    }
    // Takes the waiting log lines out of the queue, so a second call returns only newer ones.
    std::vector<std::u16string> Lines() {
        std::vector<std::u16string> out;
        while (const char16_t *line = LogQueueRead(log, nullptr))
            out.push_back(line);
        return out;
    }
    std::u16string Get(HProfile p, const char16_t *sec, const char16_t *key, uint32_t index) {
        // A result of "<def>" shows that the value was missing or empty.
        return ProfileGetString(p, sec, key, u"<def>", index);
    }
    std::vector<HProfile> profiles;
    HLogQueue log = nullptr;
    CRtlTestArchive archive;
    std::string dir;
};
}  // namespace

TEST_F(Profile, ValueListsCommentsAndQuotes) {
    HProfile p = Load(
        u"top=1\r\n"
        u"[Main]\r\n"
        u"list=a , b,,c\r\n"
        u"semi=a;b\r\n"
        u"spaced=a ;b\r\n"
        u"quoted=\"x, y\";tail\r\n"
        u"multi=\"one\r\ntwo\"\n"
        u"; whole-line comment\n"
        u"bare\n"
        u"trail=v,\n"
        u"last=  end  ");
    // Keys above the first header belong to the section with the empty name.
    EXPECT_EQ(Get(p, u"", u"top", 0), u"1");
    EXPECT_EQ(Get(p, u"Main", u"list", 0), u"a");
    EXPECT_EQ(Get(p, u"Main", u"list", 1), u"b");
    EXPECT_EQ(Get(p, u"Main", u"list", 2), u"<def>");  // empty reads as the default
    EXPECT_EQ(Get(p, u"Main", u"list", 3), u"c");
    // With no whitespace before it the ';' is text; in the next check a space makes it a comment.
    EXPECT_EQ(Get(p, u"Main", u"semi", 0), u"a;b");
    EXPECT_EQ(Get(p, u"Main", u"spaced", 0), u"a");
    // The quotes hide the comma, and the ';' follows a quote, so it opens no comment.
    EXPECT_EQ(Get(p, u"Main", u"quoted", 0), u"x, y;tail");
    EXPECT_EQ(Get(p, u"Main", u"multi", 0), u"one\ntwo");
    EXPECT_EQ(Get(p, u"Main", u"bare", 0), u"<def>");
    EXPECT_EQ(Get(p, u"Main", u"trail", 0), u"v");
    // Stored although the text has no final line break.
    EXPECT_EQ(Get(p, u"Main", u"last", 0), u"end");

    // The empty value between two commas is stored (written back empty), and
    // a key without '=' is enumerated.
    std::vector<std::u16string> keys;
    HProfKeyEnum e = ProfileEnumKeys(p, u"MAIN");
    while (const char16_t *k = ProfileNextKey(e))
        keys.push_back(k);
    ProfileClose(e);
    // Keys come in order of first appearance; "top" belongs to another section.
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"list", u"semi", u"spaced", u"quoted", u"multi", u"bare",
                                                 u"trail", u"last"}));
    ASSERT_TRUE(ProfileSave(p, Path(11)));
    std::u16string saved;
    const Bytes file = s_files[11];
    // Starts at 2 to pass the mark, then joins low and high byte.
    for (size_t i = 2; i + 1 < file.size(); i += 2)
        saved.push_back(char16_t(file[i] | (file[i + 1] << 8)));
    EXPECT_NE(saved.find(u"list=a,b,,c\r\n"), std::u16string::npos);
    EXPECT_NE(saved.find(u"bare=\r\n"), std::u16string::npos);
}

TEST_F(Profile, NamesIgnoreCaseAndLaterLinesOverride) {
    HProfile p = Load(u"[Sound]\nVolume=1,2,3\n[SOUND]\nvolume=9\n");
    // The list ",8" overwrites positions 0 and 1 and stops there.
    s_files.Set(12, Utf16(u"[sound]\nVOLUME=,8\nNew=x\n"));
    ASSERT_TRUE(ProfileAddFile(p, Path(12)));
    EXPECT_EQ(Get(p, u"sOuNd", u"volume", 0), u"<def>");  // overridden by an empty value
    EXPECT_EQ(Get(p, u"sound", u"Volume", 1), u"8");
    EXPECT_EQ(Get(p, u"SOUND", u"VOLUME", 2), u"3");  // not reached by later lines
    EXPECT_EQ(Get(p, u"Sound", u"new", 0), u"x");

    HProfSectionEnum e = ProfileEnumSections(p);
    ProfileClose(p);  // the enumerator keeps the profile alive
    // Emptied so that TearDown does not close the handle a second time.
    profiles.clear();
    const char16_t *name = ProfileNextSection(e);
    ASSERT_NE(name, nullptr);
    // The three spellings share one section, which keeps the first.
    EXPECT_EQ(std::u16string(name), u"Sound");
    EXPECT_EQ(ProfileNextSection(e), nullptr);
    ProfileClose(e);
}

TEST_F(Profile, SectionNameEndsAtBracketOrLineEnd) {
    // The length is given because a plain literal would end at the NUL: 16 characters up to and
    // including it, and 7 after it.
    HProfile p = Load(std::u16string(u"[A] k=v\n[B\nx=1\n\0[C]\ny=2", 23));
    EXPECT_EQ(Get(p, u"A", u"k", 0), u"v");
    EXPECT_EQ(Get(p, u"B", u"x", 0), u"1");
    // Parsing stops at the first NUL character.
    HProfKeyEnum e = ProfileEnumKeys(p, u"C");
    EXPECT_EQ(ProfileNextKey(e), nullptr);
    ProfileClose(e);
}

TEST_F(Profile, NumbersWithBasesAndBadText) {
    HProfile p = Load(u"[N]\nhex=0x1F\noct=017\nneg=-5\nbad=abc\nmixed=12abc\nspace=7  \nf=2.5\n");
    // 0x1F is 31, and 017 is 1 * 8 + 7 = 15.
    EXPECT_EQ(ProfileGetInt(p, u"N", u"hex", 0, 0), 31);
    EXPECT_EQ(ProfileGetUnsigned(p, u"N", u"oct", 0, 0), 15u);
    EXPECT_EQ(ProfileGetInt(p, u"N", u"neg", 0, 0), -5);
    EXPECT_EQ(ProfileGetFloat(p, u"N", u"f", 0, 0), 2.5f);
    EXPECT_EQ(ProfileGetInt(p, u"N", u"missing", 42, 0), 42);
    // Empties the queue, so that the checks below see just their own messages.
    Lines();
    // The parser has trimmed the trailing blanks, so no message is due.
    EXPECT_EQ(ProfileGetInt(p, u"N", u"space", 0, 0), 7);
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(ProfileGetInt(p, u"N", u"bad", 42, 0), 42);
    EXPECT_EQ(Lines(), std::vector<std::u16string>{u"The profile string [N]:bad:'abc' is not a valid integer."});
    // The digits in front count, and the rest is only logged.
    EXPECT_EQ(ProfileGetUnsigned(p, u"N", u"mixed", 42, 0), 12u);
    EXPECT_EQ(Lines(), std::vector<std::u16string>{
                           u"The profile string [N]:mixed:'12abc' contains trailing non-whitespace characters."});
    EXPECT_EQ(ProfileGetFloat(p, u"N", u"bad", 1.5f, 0), 1.5f);
    EXPECT_EQ(Lines(), std::vector<std::u16string>{u"The profile string [N]:bad:'abc' is not a valid float."});
}

TEST_F(Profile, SaveWritesMarkSectionsAndSparseValues) {
    HProfile p = ProfileCreate();
    profiles.push_back(p);
    // Position 2 of a new key leaves 0 and 1 null, which are saved as empty values.
    ProfileSetString(p, u"S", u"k", u"v", 2);
    ProfileSetInt(p, u"S", u"n", 0xFFFFFFFFu, 0);
    ProfileSetString(p, u"T", u"a", u"1", 0);
    ASSERT_TRUE(ProfileSave(p, Path(20)));
    // A blank line ends each section, and the comparison covers every byte, the mark included.
    EXPECT_EQ(s_files[20], Utf16(u"[S]\r\nk=,,v\r\nn=4294967295\r\n\r\n[T]\r\na=1\r\n\r\n"));

    // Reads back the same.
    HProfile q = ProfileCreate();
    profiles.push_back(q);
    ASSERT_TRUE(ProfileAddFile(q, Path(20)));
    EXPECT_EQ(Get(q, u"S", u"k", 2), u"v");
    EXPECT_EQ(ProfileGetUnsigned(q, u"S", u"n", 0, 0), 0xFFFFFFFFu);
}

// Every value reads back as it was set, in a list and alone, however awkward.
TEST_F(Profile, SavedValuesReadBackAsWritten) {
    // The 18 values mix characters that need quoting with text that must pass unchanged; they give
    // the keys "va" to "vr".
    static const char16_t *const kValues[] = {
        u"a,b", u" lead", u"trail ", u"a ;b", u";start", u"one\ntwo", u"one\r\ntwo", u"cr\r", u"\r\n",
        u"\"", u"say \"hi\"", u"\"quoted\"", u"x\"\"y", u"tab\t", u"=", u"[s]", u"plain words", u"\u00e9"};
    HProfile p = ProfileCreate();
    profiles.push_back(p);
    uint32_t n = 0;
    for (const char16_t *value : kValues) {
        const std::u16string key = u"v" + std::u16string(1, char16_t(u'a' + n));
        ProfileSetString(p, u"S", key.c_str(), value, 0);
        // The same value goes to position n of one long list, where a wrongly read comma would
        // shift the rest.
        ProfileSetString(p, u"List", u"all", value, n++);
    }
    ProfileSetString(p, u"S", u"after", u"still here", 0);
    ASSERT_TRUE(ProfileSave(p, Path(50)));
    HProfile q = ProfileCreate();
    profiles.push_back(q);
    ASSERT_TRUE(ProfileAddFile(q, Path(50)));
    n = 0;
    for (const char16_t *value : kValues) {
        SCOPED_TRACE(n);
        const std::u16string key = u"v" + std::u16string(1, char16_t(u'a' + n));
        EXPECT_EQ(Get(q, u"S", key.c_str(), 0), value);
        EXPECT_EQ(Get(q, u"List", u"all", n++), value);
    }
    EXPECT_EQ(Get(q, u"S", u"after", 0), u"still here");  // no quote swallowed the rest
}

// Takes the place of the system write and fails as on a full disk, without writing anything.
ssize_t FailingWrite(int, const void *, size_t) {
    errno = ENOSPC;
    return -1;
}

// A file on disk is replaced whole: a failed write is reported and leaves
// the old file as it was, with nothing beside it.
TEST_F(Profile, FailedSaveKeepsTheOldFile) {
    std::string native = dir + "/prefs.ini";
    std::u16string path(native.begin(), native.end());
    HProfile p = ProfileCreate();
    profiles.push_back(p);
    ProfileSetString(p, u"S", u"k", u"old", 0);
    ASSERT_TRUE(ProfileSave(p, path.c_str()));
    ProfileSetString(p, u"S", u"k", u"new", 0);
    ExeFileSetWriteProc(FailingWrite);
    EXPECT_FALSE(ProfileSave(p, path.c_str()));
    // The hook is not tied to one profile, so it is taken out before other saves run.
    ExeFileSetWriteProc(nullptr);
    // Counts the folder's entries except Ks.dat: one means that nothing was left beside prefs.ini.
    size_t files = 0;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        files += e.path().filename() != "Ks.dat";
    EXPECT_EQ(files, 1u);
    HProfile q = ProfileCreate();
    profiles.push_back(q);
    ASSERT_TRUE(ProfileAddFile(q, path.c_str()));
    EXPECT_EQ(Get(q, u"S", u"k", 0), u"old");
    ProfileClose(q);
    profiles.pop_back();
    unlink(native.c_str());
}

TEST_F(Profile, FileEncodingsAndOpenFailures) {
    HProfile p = ProfileCreate();
    profiles.push_back(p);
    EXPECT_FALSE(ProfileAddFile(p, Path(99)));  // absent archive file
    // Big-endian text is swapped, 8-bit text widened from the ANSI code page.
    s_files.Set(30, {0xFE, 0xFF, 0, '[', 0, 'B', 0, ']', 0, '\n', 0, 'k', 0, '=', 0, 'x'});
    // 0x80 is the euro sign in Windows code page 1252, hence the U+20AC expected below.
    s_files.Set(31, {'[', 'A', ']', '\n', 'k', '=', 0xE9, 0x80});
    ASSERT_TRUE(ProfileAddFile(p, Path(30)));
    ASSERT_TRUE(ProfileAddFile(p, Path(31)));
    EXPECT_EQ(Get(p, u"B", u"k", 0), u"x");
    EXPECT_EQ(Get(p, u"A", u"k", 0), u"\u00E9\u20AC");

    EXPECT_EQ(Get(p, u"A", u"k", 0), u"\u00E9\u20AC");  // parse before the archive goes
    archive.CloseArchive();
    EXPECT_FALSE(ProfileAddFile(p, Path(30)));  // no archive
    EXPECT_FALSE(ProfileSave(p, Path(30)));

    // Ordinary files of the operating system.
    char tmp[] = "/tmp/ksprofXXXXXX";
    // mkdtemp replaces the X's in tmp itself with a unique name.
    ASSERT_NE(mkdtemp(tmp), nullptr);
    std::string native = std::string(tmp) + "/a.ini";
    std::u16string path(native.begin(), native.end());
    ASSERT_TRUE(ProfileSave(p, path.c_str()));
    ExeFileTaskDrain();  // stand-alone writes finish on the file queue
    HProfile q = ProfileCreate();
    profiles.push_back(q);
    ASSERT_TRUE(ProfileAddFile(q, path.c_str()));
    EXPECT_EQ(Get(q, u"a", u"K", 0), u"\u00E9\u20AC");
    std::u16string missing = path + u".none";
    EXPECT_FALSE(ProfileAddFile(q, missing.c_str()));
    std::u16string badDir = path + u"/x";  // a file is no folder
    EXPECT_FALSE(ProfileSave(q, badDir.c_str()));
    ExeFileTaskDrain();
    // The file goes first, because remove does not delete a folder that still holds something.
    remove(native.c_str());
    remove(tmp);
}

TEST_F(Profile, ParserSurvivesArbitraryText) {
    // Random code units, with the mark first, never crash the parser.
    uint32_t seed = 12345;
    // The fixed seed gives the same 200 texts in every run, so a failure can be repeated.
    for (int round = 0; round < 200; ++round) {
        std::u16string text;
        for (int i = 0; i < 64; ++i) {
            // Unsigned arithmetic simply wraps. The upper bits are used below because the low bits
            // of such a generator repeat quickly.
            seed = seed * 214013 + 2531011;
            static const char16_t alphabet[] = u"ab=,;\"[] \t\r\n\x00e9";
            // sizeof counts bytes, so half of it less one leaves out the terminator.
            text.push_back(alphabet[(seed >> 16) % (sizeof(alphabet) / 2 - 1)]);
        }
        HProfile p = Load(text, 40);
        HProfSectionEnum se = ProfileEnumSections(p);
        while (const char16_t *sec = ProfileNextSection(se)) {
            HProfKeyEnum ke = ProfileEnumKeys(p, sec);
            while (const char16_t *key = ProfileNextKey(ke))
                ProfileGetString(p, sec, key, u"", 0);
            ProfileClose(ke);
        }
        ProfileClose(se);
        // Closed in each round, before Load writes file 40 again.
        ProfileClose(p);
        profiles.pop_back();
    }
}
