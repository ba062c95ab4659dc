/*
 * Drives the decoder through its public calls against real string files in a temporary directory.
 * A test registers a file for a language, starts decodes with Collect as the callback, and runs
 * the update loop until the answer for a given param appears in s_results. That param is also the
 * slot number, so each decode in a test needs its own. Some tests look into the TextContext as
 * well, to count cache entries or inspect the request table. The strings-per-file setting has to
 * be made before files are registered, which is why the fixture's constructor does it.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/os/exe/exefileq.h"
#include "base/os/osmem.h"
#include "base/os/ostext.h"
#include "base/rtl/rtlfile.h"
#include "engine/text/testsupport/texttestctx.h"
#include "engine/text/textapi.h"
#include "engine/text/textint.h"
#include "engine/text/textwriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<std::u16string> s_results;
std::vector<uint32_t> s_downloads;

// Slots skipped while growing are filled with "(none)", the mark that Pump and Answered read as no
// answer yet. An empty string is a real answer, the one that failed decodes give.
void Collect(uintptr_t param, const char16_t *text) {
    if (s_results.size() <= param)
        s_results.resize(param + 1, u"(none)");
    s_results[param] = text;
}

void RecordDownload(uint32_t fileId) {
    s_downloads.push_back(fileId);
}

// A string's position in the list becomes its id within the file, so the first one is string 0.
Bytes BuildFile(std::initializer_list<TextFileString> strings) {
    TArray<uint8_t> file;
    TextWriterBuildFile(&file, strings.begin(), uint32_t(strings.size()));
    return Bytes(file.Ptr(), file.Term());
}

class TextDecodeTest : public ::testing::Test {
protected:
    TextDecodeTest() {
        char tmpl[64];
        snprintf(tmpl, sizeof(tmpl), "%s/kstextXXXXXX", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        // mkdtemp replaces the six X's in place, giving each test a directory of its own.
        m_dir = mkdtemp(tmpl);
        s_results.clear();
        s_downloads.clear();
        TextSetDownloadFunc(RecordDownload, TEXT_STRINGS_PER_FILE);
    }
    ~TextDecodeTest() override {
        // Outstanding file work is finished before the archive is closed and the directory
        // removed. The member ctx still exists here, as members are destroyed after this body.
        ExeFileTaskDrain();
        if (m_archive) {
            // Unset first, so that the default never refers to a closed archive.
            SetDefaultArchive(nullptr);
            ArchiveClose(m_archive);
        }
        EXPECT_EQ(system(("rm -rf " + m_dir).c_str()), 0);
    }

    // The default archive is set outside any property context.
    static void SetDefaultArchive(HArchive archive) {
        PropContext *current = PropContextGet();
        PropContextSet(nullptr);
        ArchiveSetDefault(archive);
        PropContextSet(current);
    }

    std::u16string Path(const std::string &name) {
        char16_t buf[600];
        OsPathFromNative(buf, (m_dir + "/" + name).c_str(), 600);
        return buf;
    }

    void Write(const std::string &name, const Bytes &bytes) {
        FILE *f = fopen((m_dir + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // An empty vector may have a null data pointer, so nothing is written, but fopen has
        // already created the empty file that some cases need.
        if (!bytes.empty())
            fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }

    // One string file per language, named by language.
    void Register(uint32_t language, const Bytes &file) {
        std::string name = "lang" + std::to_string(language);
        Write(name, file);
        m_paths.push_back(Path(name));
        const char16_t *path = m_paths.back().c_str();
        // The path is copied by this call, so later growth of m_paths does no harm. A language can
        // be registered only once per context, as a second call would trip the assert on its file
        // array.
        TextSetFileIds(language, 1, &path);
    }

    // Services the text layer until the callback for param came.
    bool Pump(uintptr_t param) {
        // Up to 400 rounds of 32 ms advance the text clock by 12.8 seconds without sleeping. Both
        // calls are needed: the update opens and parses files, and the drain lets queued file work
        // complete in between.
        for (int i = 0; i < 400; ++i) {
            if (s_results.size() > param && s_results[param] != u"(none)")
                return true;
            TextUpdate(32);
            ExeFileTaskDrain();
        }
        return false;
    }

    // The param must be unused so far; an old answer in its slot would make Pump return at once
    // and hand back the wrong text.
    std::u16string Decode(const char16_t *coded, uintptr_t param) {
        TextDecode(coded, Collect, param);
        if (!Pump(param))
            return u"(no answer)";
        return s_results[param];
    }

    bool Answered(uintptr_t param) { return s_results.size() > param && s_results[param] != u"(none)"; }

    CTextTestContext ctx;
    std::string m_dir;
    std::vector<std::u16string> m_paths;
    HArchive m_archive = nullptr;
};

TEST_F(TextDecodeTest, RecordForms) {
    // Each record starts with size, base, bits per code and a zero byte. In record 1 codes 8 and 9
    // are 's' and 't' from the table, and 40 gives 0xC0 + 8 = 0xC8. In record 3 the 16-bit code is
    // 0x81 = 129, and 129 - 32 = 97 is 'a'.
    Bytes file = {
        6, 0, 0, 0, 16, 0,                                // 0: empty
        9, 0, 0xC0, 0, 6, 0, 0x48, 0x82, 0x02,            // 1: codes 8, 9, 40, 0 in 6 bits from 0xC0
        10, 0, 0, 0, 16, 0, u'H', 0, u'i', 0,             // 2: plain
        9, 0, 0, 0, 16, 0, 0x81, 0x00, 0x00,              // 3: odd plain length reads packed: 'a'
    };
    TArray<uint8_t> more;
    TextWriterAddRecord(&more, u"\uC11C\uC6B8 %num1% Stra\u00DFe", 0);  // 4
    TextWriterAddRecord(&more, u"You found %str1%.", 0);               // 5
    TextWriterAddRecord(&more, u"%num1% coin[s]", 0);                  // 6
    TextWriterAddRecord(&more, u"secret %str1%", 162567);              // 7 enciphered
    TextWriterAddRecord(&more, u"tab\there", 0);                       // 8
    // Ids follow from the position in the file, so the appended records continue at 4 after the
    // four handmade ones.
    file.insert(file.end(), more.Ptr(), more.Term());
    Register(TEXT_LANGUAGE_ENGLISH, file);

    EXPECT_EQ(Decode(TextEncodeId(0), 0), u"");
    EXPECT_EQ(Decode(TextEncodeId(1), 1), u"st\u00C8");
    EXPECT_EQ(Decode(TextEncodeId(2), 2), u"Hi");
    EXPECT_EQ(Decode(TextEncodeId(3), 3), u"a");
    EXPECT_EQ(Decode(TextEncode(4, 1u, 1234u, 0), 4), u"\uC11C\uC6B8 1,234 Stra\u00DFe");
    // String 6 is nested as a parameter of string 5, so its id is found only after string 5 has
    // been substituted. The number 3 then makes the fix-up keep the plural s.
    EXPECT_EQ(Decode(TextEncode(5, 10u, TextEncode(6, 1u, 3u, 0), 0), 5), u"You found 3 coins.");
    // A server string carries the key: 162567 is 0x8105 0x0107.
    const char16_t keyed[] = {0x0107, 0x8105, 0x0107, 0x0107, u'x', 0x0001, 0x0000};
    ASSERT_TRUE(TextValidateCoded(keyed));
    EXPECT_EQ(Decode(keyed, 6), u"secret x");
    ctx.TakeLog();
    // A tab is below 32 and is not a newline, so the finished text is logged and replaced by an
    // empty one.
    EXPECT_EQ(Decode(TextEncodeId(8), 7), u"");
    EXPECT_TRUE(ctx.LogHas("Invalid string:"));
}

TEST_F(TextDecodeTest, CachedStringsAnswerAtOnceAndAgeOut) {
    // Fewer records than ids in the file's range: the parse stops at string 200, but the 200
    // already stored stay in the cache.
    std::vector<TextFileString> strings(200, TextFileString{u"cached", 0});
    TArray<uint8_t> file;
    TextWriterBuildFile(&file, strings.data(), uint32_t(strings.size()));
    Register(TEXT_LANGUAGE_ENGLISH, Bytes(file.Ptr(), file.Term()));
    EXPECT_EQ(Decode(TextEncodeId(3), 0), u"cached");
    TextDecode(TextEncodeId(4), Collect, 1);
    EXPECT_TRUE(Answered(1));  // the whole file was stored with the first load

    TextContext *context = TextContextGet();
    auto count = [&] {
        uint32_t n = 0;
        for (TextCacheEntry *e = context->entries.Head(); e; e = context->entries.Next(e))
            ++n;
        return n;
    };
    EXPECT_EQ(count(), 200u);
    // An entry is evicted only when its age exceeds the limit, so at exactly TEXT_CACHE_AGE_MS all
    // of them remain.
    TextUpdate(TEXT_CACHE_AGE_MS);
    EXPECT_EQ(count(), 200u);
    TextUpdate(1);
    // One update evicts at most 128 entries, which leaves 72 although all are equally old.
    EXPECT_EQ(count(), 200u - 128u);
    // No time has to pass for the remaining 72; they are already over age.
    TextUpdate(0);
    EXPECT_EQ(count(), 0u);
    // Evicted strings load again from their file.
    EXPECT_EQ(Decode(TextEncodeId(3), 3), u"cached");
    // Asking for one string parses the whole file again, so all 200 entries return.
    EXPECT_EQ(count(), 200u);
}

TEST_F(TextDecodeTest, PollingSchedule) {
    // A wait of 0 is due at once. Up to 256 ms a poll is due on crossing a multiple of 32, beyond
    // that on crossing a multiple of 128: 304 to 320 crosses none, while 368 to 384 passes 384 = 3
    // * 128.
    struct Case {
        uint32_t waited, next;
        bool due;
    } cases[] = {
        {0, 0, true}, {0, 16, true}, {16, 32, true}, {32, 48, false}, {48, 64, true},
        {240, 256, true}, {256, 272, false}, {272, 288, false}, {304, 320, false}, {368, 384, true},
        {384, 400, false},
        {496, 512, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TextFilePollDue(c.waited, c.next), c.due) << c.waited << " " << c.next;
}

TEST_F(TextDecodeTest, CancelledRequestsGetNoAnswer) {
    // The file does not exist yet, so both decodes stay pending and the cancel has something to
    // act on.
    m_paths.push_back(Path("later"));
    const char16_t *path = m_paths.back().c_str();
    TextSetFileIds(TEXT_LANGUAGE_ENGLISH, 1, &path);
    TextDecode(TextEncodeId(1), Collect, 0);
    TextDecode(TextEncodeId(1), Collect, 1);
    TextDecodeCancel(Collect, 0);
    // The open is retried at the polling steps, so a file that appears late is still picked up.
    Write("later", BuildFile({{u"zero", 0}, {u"one", 0}}));
    EXPECT_TRUE(Pump(1));
    EXPECT_FALSE(Answered(0));
    TextDecode(TextEncodeId(1), Collect, 2);
    // No Pump is needed: string 1 is cached by now, and TextDecode runs the callback itself.
    EXPECT_EQ(s_results[2], u"one");
}

// A window of many rows: cancelling some decodes among thousands pending
// takes them out of the table at once and leaves every other one to land.
TEST_F(TextDecodeTest, CancellingAmongThousandsPendingSparesTheRest) {
    m_paths.push_back(Path("later"));
    const char16_t *path = m_paths.back().c_str();
    TextSetFileIds(TEXT_LANGUAGE_ENGLISH, 1, &path);
    constexpr uintptr_t COUNT = 6000;
    for (uintptr_t i = 0; i < COUNT; ++i)
        TextDecode(TextEncodeId(1), Collect, i);
    // Cancels params 0, 3, 6 and so on, 2000 of the 6000.
    for (uintptr_t i = 0; i < COUNT; i += 3)
        TextDecodeCancel(Collect, i);
    THashTable<TextRequest, TextRequestKey> &table = TextContextGet()->requestHash;
    uint32_t live = 0;
    // The table must have dropped the cancelled requests already, though they are still active and
    // waiting for the file.
    for (TextRequest *r = table.Head(); r; r = table.Next(r)) {
        EXPECT_NE(r->param % 3, 0u);
        ++live;
    }
    EXPECT_EQ(live, COUNT - COUNT / 3);
    // Chains stay short however many are pending.
    uint32_t longest = 0;
    for (uint32_t slot = 0; slot < table.SlotCount(); ++slot) {
        uint32_t chain = 0;
        // A slot number is passed where a hash is expected, so the loop visits the chains slot by
        // slot.
        for (void *n = HashSlotHead(&table, slot); n; n = HashSlotNext(&table, n))
            ++chain;
        longest = std::max(longest, chain);
    }
    // All these keys share one callback and differ only in param, so this also checks that the
    // hash spreads neighbouring params.
    EXPECT_LE(longest, 8u);
    Write("later", BuildFile({{u"zero", 0}, {u"one", 0}}));
    // 5999 leaves remainder 2 when divided by 3, so it was not cancelled. All requests wait on the
    // same entry and are served in one loop, so once this one is answered the others are too.
    ASSERT_TRUE(Pump(COUNT - 1));
    for (uintptr_t i = 0; i < COUNT; ++i)
        ASSERT_EQ(Answered(i), i % 3 != 0) << i;
    EXPECT_EQ(s_results[1], u"one");
}

TEST_F(TextDecodeTest, MissingArchiveFilesAreDownloadedOnce) {
    uint32_t error = 0;
    m_archive = ArchiveOpen(Path("Ks.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr, nullptr);
    ASSERT_NE(m_archive, nullptr);
    SetDefaultArchive(m_archive);
    char16_t path[3];
    // The path built here carries the file id, which the loader extracts again to know what to
    // download.
    BuildArchiveFilePath(4321, path);
    const char16_t *paths[] = {path};
    TextSetFileIds(TEXT_LANGUAGE_ENGLISH, 1, paths);

    TextDecode(TextEncodeId(1), Collect, 0);
    // These 640 ms include several due polls that find no file; downloadRequested keeps them from
    // asking for it again.
    for (int i = 0; i < 40; ++i)
        TextUpdate(16);
    EXPECT_FALSE(Answered(0));
    EXPECT_EQ(s_downloads, std::vector<uint32_t>{4321});

    // The download service stores the file; the next poll reads it.
    Bytes file = BuildFile({{u"zero", 0}, {u"downloaded", 0}});
    // Stores the content under the same id, as a finished download would.
    HFile w = FileOpenById(4321, FILE_OPEN_WRITE, &error);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(FileWrite(w, file.data(), uint32_t(file.size())));
    FileClose(w);
    EXPECT_TRUE(Pump(0));
    EXPECT_EQ(s_results[0], u"downloaded");
    EXPECT_EQ(s_downloads.size(), 1u);
}

TEST_F(TextDecodeTest, BadFilesFailTheirRequests) {
    // The bad record is appended as string 2, so strings 0 and 1 are parsed and stored before the
    // parse stops.
    Bytes good = BuildFile({{u"zero", 0}, {u"one", 0}});
    Bytes zeroBits = good;
    zeroBits.insert(zeroBits.end(), {7, 0, 0x20, 0, 0, 0, 0x41});  // record 2 with 0 bits
    Bytes tooLong = good;
    // Claims 40 bytes where only 8 are left.
    tooLong.insert(tooLong.end(), {40, 0, 0, 0, 16, 0, 0x41, 0});
    Bytes tooShortRecord = good;
    // Claims 2 bytes, less than the 6 of the header itself.
    tooShortRecord.insert(tooShortRecord.end(), {2, 0, 0, 0, 16, 0});
    struct Case {
        const char *name;
        Bytes file;
        bool firstTwoServed;
    } cases[] = {
        {"zero bits", zeroBits, true},
        {"beyond the data", tooLong, true},
        {"size below the header", tooShortRecord, true},
        {"shorter than a header", {6, 0, 0, 0}, false},
        {"empty", {}, false},
    };
    uint32_t language = 0;
    uintptr_t param = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case takes a new language, because files can be set only once for a language.
        Register(language, c.file);
        TextSetLanguage(language);
        ctx.TakeLog();
        // One request waits for a bad string, one for a good one.
        TextDecode(TextEncodeId(5), Collect, param);
        TextDecode(TextEncodeId(1), Collect, param + 1);
        EXPECT_TRUE(Pump(param));
        EXPECT_TRUE(Pump(param + 1));
        EXPECT_EQ(s_results[param], u"");
        // Without a readable first record nothing is stored, so even string 1 fails in the last
        // two cases.
        EXPECT_EQ(s_results[param + 1], c.firstTwoServed ? u"one" : u"");
        EXPECT_TRUE(ctx.LogHas("Invalid text string file data at language"));
        // A later request polls the file again and fails again rather than waiting.
        TextDecode(TextEncodeId(7), Collect, param + 2);
        EXPECT_TRUE(Pump(param + 2));
        EXPECT_EQ(s_results[param + 2], u"");
        ++language;
        param += 3;
    }
}

TEST_F(TextDecodeTest, IdsBeyondTheFilesFailTheRequest) {
    std::vector<std::u16string> names;
    std::vector<const char16_t *> paths;
    // All names are in place before any pointer is taken; a growing vector would move the strings
    // and leave earlier pointers dangling.
    for (int i = 0; i < 99; ++i)
        names.push_back(Path("absent" + std::to_string(i)));
    for (const std::u16string &name : names)
        paths.push_back(name.c_str());
    TextSetFileIds(TEXT_LANGUAGE_ENGLISH, 99, paths.data());
    ctx.TakeLog();
    // 101376 is one past 99 files of 1024 strings, sent by a server.
    const char16_t server[] = {0x8103, 0x0100 + (101376 - 3 * 32512), 0x0000};
    // The first word contributes 3 * 32512 = 97536 and the second 3840, together 101376. Divided
    // by 1024 this is file index 99, while the last registered one is 98.
    ASSERT_TRUE(TextValidateCoded(server));
    TextDecode(server, Collect, 0);
    // The refused id leaves no hold beyond TextDecode's own, so the empty answer arrives before
    // the call returns.
    EXPECT_TRUE(Answered(0));
    EXPECT_EQ(s_results[0], u"");
    EXPECT_TRUE(ctx.LogHas("outside the string files"));
}

TEST_F(TextDecodeTest, LanguagesWithoutFilesUseTheDefault) {
    Register(TEXT_LANGUAGE_ENGLISH, BuildFile({{u"[the] sword", 0}}));
    Register(TEXT_LANGUAGE_GERMAN, BuildFile({{u"[der] [n]Schwert", 0}}));
    TextSetLanguage(TEXT_LANGUAGE_GERMAN);
    // The German article is resolved by that language's fix-ups, which shows that the German file
    // was read and not the default.
    EXPECT_EQ(Decode(TextEncodeId(0), 0), u"das Schwert");
    for (uint32_t language = 11; language <= 16; ++language) {
        TextSetLanguage(language);
        EXPECT_EQ(TextGetLanguage(), language);
        // The request stores the fallback language, so the English fix-ups run and resolve the
        // article as well.
        EXPECT_EQ(Decode(TextEncodeId(0), language), u"the sword");
    }
    // Beyond the file array altogether; the range test has to come before the array is indexed.
    TextSetLanguage(40);
    EXPECT_EQ(Decode(TextEncodeId(0), 40), u"the sword");
}

TEST_F(TextDecodeTest, SexAppliesToLaterRequests) {
    Register(TEXT_LANGUAGE_ENGLISH, BuildFile({{u"hero[f:\"heroine\"]", 0}}));
    // The cached record is the same for both decodes. The form is chosen in the fix-ups from the
    // sex copied into the request when it was started.
    EXPECT_EQ(Decode(TextEncodeId(0), 0), u"hero");
    TextSetSex(1);
    EXPECT_EQ(Decode(TextEncodeId(0), 1), u"heroine");
}

TEST_F(TextDecodeTest, BuiltinFile) {
    TArray<uint8_t> file;
    TextWriterBuildBuiltinFile(&file, TEXT_STRINGS_PER_FILE);
    Register(TEXT_LANGUAGE_ENGLISH, Bytes(file.Ptr(), file.Term()));
    // Brackets inside a literal parameter must come out as text and not be taken for fix-up marks.
    EXPECT_EQ(Decode(TextEncode(TEXT_BUILTIN_STR1, 7u, u"a [b]", 0), 0), u"a [b]");
    EXPECT_EQ(Decode(TextEncode(TEXT_BUILTIN_STR1_STR2, 7u, u"x", 8u, u"y", 0), 1), u"xy");
    EXPECT_EQ(Decode(TextEncode(TEXT_BUILTIN_NUM1, 1u, 1000000u, 0), 2), u"1,000,000");
    EXPECT_EQ(Decode(TextEncodeId(TEXT_BUILTIN_EMPTY), 3), u"");
}

// Random bytes and random records as string files: every request ends.
TEST_F(TextDecodeTest, FuzzRandomFiles) {
    // The fixed seed repeats the same files in every run, so a failing round can be reproduced.
    std::mt19937 rng(77);
    for (int round = 0; round < 120; ++round) {
        // A new context per round allows English to be registered again and starts with an empty
        // cache. Its download function and strings per file have to be set anew.
        CTextTestContext inner;
        TextSetDownloadFunc(RecordDownload, TEXT_STRINGS_PER_FILE);
        Bytes file;
        // Odd rounds use up to 63 random bytes. Even rounds build six records whose headers are
        // mostly plausible, so that the parse gets past the first and the unpacking is exercised
        // too.
        if (round % 2) {
            file.resize(rng() % 64);
            for (uint8_t &b : file)
                b = uint8_t(rng());
        } else {
            for (int r = 0; r < 6; ++r) {
                uint32_t payload = rng() % 12;
                // Seven of eight sizes match the payload plus the 6-byte header; the rest are
                // random and may be too small or too large.
                uint32_t size = (rng() % 8) ? payload + 6 : rng() % 20;
                uint32_t base = (rng() % 3) ? rng() % 0x10000 : 0;
                // A quarter of the records draw from 0 to 19 bits, which includes the refused
                // values 0 and 17 to 19.
                uint32_t bits = (rng() % 4) ? 1 + rng() % 16 : rng() % 20;
                file.insert(file.end(), {uint8_t(size), uint8_t(size >> 8), uint8_t(base), uint8_t(base >> 8),
                                         uint8_t(bits), 0});
                for (uint32_t i = 0; i < payload; ++i)
                    file.push_back(uint8_t(rng()));
            }
        }
        std::string name = "fuzz" + std::to_string(round);
        Write(name, file);
        m_paths.push_back(Path(name));
        const char16_t *path = m_paths.back().c_str();
        TextSetFileIds(TEXT_LANGUAGE_ENGLISH, 1, &path);
        // Answers of the previous round would otherwise satisfy Pump at once.
        s_results.clear();
        for (uint32_t id = 0; id < 4; ++id)
            TextDecode(TextEncode(id, 1u, id, 7u, u"p", 0), Collect, id);
        // The text is not compared, since random records have no expected content; only a missing
        // answer fails the round.
        for (uint32_t id = 0; id < 4; ++id)
            ASSERT_TRUE(Pump(id)) << "round " << round << " id " << id;
    }
}

}  // namespace
