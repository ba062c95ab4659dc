/*
 * Checks the parser and the lookups of the composite data tables against file images that
 * CCpsDataWriter builds in memory. Most cases take the bytes of SampleWriter, often cut or
 * altered, pass them to CompositeDataParseBytes and read the result back through List, TablesEmpty
 * and the entry getters. The tables are globals, so the base fixture frees them around each case,
 * and a pointer taken from them holds only until the next parse or load. A second fixture adds a
 * test archive and a log queue, to take CompositeDataLoad through opening, parsing and deletion.
 */
#include "composite/data/cpsdata.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/os/exe/exefileq.h"
#include "base/os/ostext.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "composite/testsupport/cpstestdata.h"

namespace {

std::vector<uint16_t> List(uint32_t type, uint32_t race, uint32_t profession) {
    // Starts at a value no list here has, so a lookup that returns null without setting the count
    // fails the check below.
    uint32_t count = 99;
    const uint16_t *ids = CompositeDataGetList(type, race, profession, &count);
    EXPECT_EQ(ids == nullptr, count == 0);
    return ids ? std::vector<uint16_t>(ids, ids + count) : std::vector<uint16_t>{};
}

// The pool of list ids has no getter of its own; no rows and no entries stand for empty tables.
bool TablesEmpty() {
    uint32_t count = 99;
    return CompositeDataGetRowCount() == 0 && !CompositeDataGetEntries(&count) && count == 0;
}

// Three rows; the lists and entries the cases below look at.
CCpsDataWriter SampleWriter() {
    // AddEntry hands out ids in order from 1, as entry 0 is the placeholder: face 1, hair 2, bare
    // 3, item 4. The expected lists below use these numbers.
    CCpsDataWriter w(3);
    const uint32_t face = w.AddEntry(3u << COMPOSITE_WORD_CLASS_SHIFT, {{0, 0x1000}, {1, 0x1010}, {3, 0x1030}});
    const uint32_t hair = w.AddEntry(COMPOSITE_WORD_OVERLAY, {{5, 0x2000}, {6, 0x2010}});
    const uint32_t bare = w.AddEntry(COMPOSITE_WORD_DEV);
    const uint32_t item = w.AddEntry(14u << COMPOSITE_WORD_CLASS_SHIFT | COMPOSITE_WORD_SECOND_COLOR,
                                     {{10, 0x3000}, {4, 0x3040}, {9, 0x3090}});
    w.SetList(0, 0, COMPOSITE_TYPE_FACE_SEX0, {uint16_t(face), uint16_t(item)});
    w.SetList(0, 7, COMPOSITE_TYPE_HAIR_SEX1, {uint16_t(bare)});
    w.SetList(1, 7, COMPOSITE_TYPE_HAIR_SEX1, {uint16_t(hair)});
    w.SetList(2, 1, COMPOSITE_TYPE_SKELETON, {uint16_t(face), uint16_t(hair), uint16_t(bare)});
    // The last profession and the last part type, the far corner of a row's arrays. Ids 7 and 8
    // have no entry: the parser keeps list ids unchecked, and CompositeDataGetEntry answers null
    // for them.
    w.SetList(0, 10, 19, {7, 8});
    return w;
}

class CompositeData : public testing::Test {
protected:
    void SetUp() override { CompositeDataFree(); }
    void TearDown() override { CompositeDataFree(); }
};

}  // namespace

TEST_F(CompositeData, OnlyARowCountOfZeroGivesEmptyTables) {
    const CpsBytes bytes = {0};
    // A success that leaves empty tables, so only the return value tells it from a failed parse.
    ASSERT_TRUE(CompositeDataParseBytes(bytes.data(), 1));
    EXPECT_TRUE(TablesEmpty());
    EXPECT_TRUE(List(COMPOSITE_TYPE_SKELETON, 0, 0).empty());
    // Size 0 lacks even the row count, and a null pointer is refused before the walk starts.
    EXPECT_FALSE(CompositeDataParseBytes(bytes.data(), 0));
    EXPECT_FALSE(CompositeDataParseBytes(nullptr, 1));
}

TEST_F(CompositeData, ListsAndEntriesAreReadInFileOrder) {
    const CpsBytes bytes = SampleWriter().Bytes();
    ASSERT_TRUE(CompositeDataParseBytes(bytes.data(), uint32_t(bytes.size())));
    EXPECT_EQ(CompositeDataGetRowCount(), 3u);
    EXPECT_EQ(List(COMPOSITE_TYPE_FACE_SEX0, 0, 0), (std::vector<uint16_t>{1, 4}));
    EXPECT_EQ(List(COMPOSITE_TYPE_SKELETON, 2, 1), (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_EQ(List(19, 0, 10), (std::vector<uint16_t>{7, 8}));

    uint32_t count = 0;
    const CompositeDataEntry *entries = CompositeDataGetEntries(&count);
    ASSERT_EQ(count, 5u);
    EXPECT_EQ(entries[0].word, 0u);
    const CompositeDataEntry *face = CompositeDataGetEntry(1);
    // An id is the index into the entry table.
    ASSERT_EQ(face, &entries[1]);
    // The writer adds the file bits to the word: slots 0, 1 and 3 give 1 + 2 + 8 = 0xB.
    EXPECT_EQ(face->word, 3u << COMPOSITE_WORD_CLASS_SHIFT | 0xB);
    const uint32_t faceFiles[COMPOSITE_FILE_SLOTS] = {0x1000, 0x1010, 0, 0x1030};
    EXPECT_TRUE(std::equal(face->file, face->file + COMPOSITE_FILE_SLOTS, faceFiles));
    // An entry without file bits still takes its id.
    EXPECT_EQ(CompositeDataGetEntry(3)->word, COMPOSITE_WORD_DEV);
    const CompositeDataEntry *item = CompositeDataGetEntry(4);
    EXPECT_EQ(item->file[4], 0x3040u);
    EXPECT_EQ(item->file[9], 0x3090u);
    EXPECT_EQ(item->file[10], 0x3000u);
    // Entry 0 exists in the table but its id means none; 5 equals the count and is the first id
    // past the end.
    EXPECT_EQ(CompositeDataGetEntry(0), nullptr);
    EXPECT_EQ(CompositeDataGetEntry(5), nullptr);
}

// Empty lists fall back to the row of the profession's chapter (chapter 2 is
// row 1), then to row 0.
TEST_F(CompositeData, EmptyListsFallBackToTheChaptersRow) {
    const CpsBytes bytes = SampleWriter().Bytes();
    ASSERT_TRUE(CompositeDataParseBytes(bytes.data(), uint32_t(bytes.size())));
    struct Case {
        uint32_t type, race, profession;
        std::vector<uint16_t> ids;
    };
    // The fallback tries one row and does not search the others: skeletons for profession 1 stand
    // in row 2, yet race 0 gets none. Race 3 gets nothing although row 0 has that list, because
    // the range check comes before the fallback.
    const Case cases[] = {
        {COMPOSITE_TYPE_HAIR_SEX1, 0, 7, {3}},         // own row
        {COMPOSITE_TYPE_HAIR_SEX1, 2, 7, {2}},         // chapter 2: row 1
        {COMPOSITE_TYPE_FACE_SEX0, 2, 0, {1, 4}},      // no chapter: row 0
        {COMPOSITE_TYPE_FACE_SEX0, 1, 0, {1, 4}},
        {COMPOSITE_TYPE_SKELETON, 0, 1, {}},           // nowhere
        {COMPOSITE_TYPE_FACE_SEX0, 3, 0, {}},          // no such row
        {COMPOSITE_TYPE_FACE_SEX0, 0, 11, {}},         // no such profession
        {COMPOSITE_PART_TYPES, 0, 0, {}},              // no such type
    };
    for (const Case &c : cases)
        EXPECT_EQ(List(c.type, c.race, c.profession), c.ids) << c.type << " " << c.race << " " << c.profession;

    // Chapter 3 names row 2; with two rows only, row 0 answers.
    CCpsDataWriter two(2);
    two.SetList(0, 9, COMPOSITE_TYPE_EMBLEM, {5});
    two.SetList(1, 9, COMPOSITE_TYPE_HAIR_SEX0, {6});
    const CpsBytes small = two.Bytes();
    ASSERT_TRUE(CompositeDataParseBytes(small.data(), uint32_t(small.size())));
    EXPECT_EQ(List(COMPOSITE_TYPE_EMBLEM, 1, 9), std::vector<uint16_t>{5});
    // Row 1 has this list, but chapter 3 sends the lookup to row 0, which is the row that was just
    // found empty.
    EXPECT_TRUE(List(COMPOSITE_TYPE_HAIR_SEX0, 0, 9).empty());
}

TEST_F(CompositeData, EveryTruncationFailsCleanlyOrStopsAtAnEntry) {
    CCpsDataWriter w = SampleWriter();
    const CpsBytes bytes = w.Bytes();
    std::vector<uint32_t> boundaries;
    // Offsets where entries 0 to 4 begin, then the end of the image. The first is also the end of
    // the lists, so a cut there passes with no entry at all.
    for (uint32_t id = 0; id <= 5; ++id)
        boundaries.push_back(id < 5 ? w.EntryOffset(id) : uint32_t(bytes.size()));
    for (uint32_t size = 0; size <= bytes.size(); ++size) {
        // A cut passes when it leaves 0-3 bytes after a whole entry (or the
        // lists); anything shorter than an entry's file ids fails.
        bool passes = false;
        // The first comparison must stay in front: the subtraction is unsigned and would wrap for
        // a boundary beyond the cut.
        for (uint32_t b : boundaries)
            passes |= size >= b && size - b < 4;
        const bool parsed = CompositeDataParseBytes(bytes.data(), size);
        ASSERT_EQ(parsed, passes) << size;
        if (!parsed) {
            ASSERT_TRUE(TablesEmpty()) << size;
        }
        CpsTestWalkTables();
    }
}

TEST_F(CompositeData, TrailingBytesAreIgnoredAndACutFileIdFails) {
    for (uint32_t trailing = 1; trailing <= 3; ++trailing) {
        // Without rows there are no lists, and the entries follow the row count directly.
        CCpsDataWriter w(0);
        w.AddEntry(0, {{2, 0x55}});
        w.AddTrailingBytes(trailing);
        const CpsBytes bytes = w.Bytes();
        ASSERT_TRUE(CompositeDataParseBytes(bytes.data(), uint32_t(bytes.size()))) << trailing;
        EXPECT_EQ(CompositeDataGetEntry(1)->file[2], 0x55u);
    }
    CCpsDataWriter cut(0);
    // The word claims slots 0 and 1 but one id follows, so CompositeDataReadFileId finds fewer
    // than 4 bytes left and returns null.
    cut.AddRawEntry(0x3, {0x10});
    const CpsBytes bytes = cut.Bytes();
    EXPECT_FALSE(CompositeDataParseBytes(bytes.data(), uint32_t(bytes.size())));
    EXPECT_TRUE(TablesEmpty());
}

TEST_F(CompositeData, FileIdsNoArchiveHoldsFailTheParse) {
    for (uint32_t id : {0u, 0x80000001u, 0xFFFFFFFFu}) {
        CCpsDataWriter w(0);
        // A good entry goes first, so the check for empty tables also shows that entries already
        // stored are dropped when a later one fails.
        w.AddEntry(0, {{1, 0x55}});
        w.AddRawEntry(0x2, {id});
        const CpsBytes bytes = w.Bytes();
        EXPECT_FALSE(CompositeDataParseBytes(bytes.data(), uint32_t(bytes.size()))) << id;
        EXPECT_TRUE(TablesEmpty());
    }
}

TEST_F(CompositeData, RaisedCountsFailCleanly) {
    CCpsDataWriter w = SampleWriter();
    const CpsBytes good = w.Bytes();
    struct Raise {
        uint32_t offset, width, value;
    };
    const uint32_t list = w.ListOffset(2, 1, COMPOSITE_TYPE_SKELETON);
    const uint32_t lastEntry = w.EntryOffset(4);
    // Each raise makes the image promise more than it holds: 65535 list ids would need 131070
    // bytes, and 0x7FF asks for eleven file ids where the last entry has three.
    const Raise raises[] = {
        {0, 1, 255},                          // rows
        {0, 1, 4},
        {list, 2, 0xFFFF},                    // a list
        {lastEntry, 4, 0x7FF},                // every file slot of the last entry
        {lastEntry, 4, 0xFFFFFFFF},
    };
    for (const Raise &r : raises) {
        CpsBytes bytes = good;
        // Written low byte first, as the parser reads: 0x7FF over four bytes becomes FF 07 00 00.
        for (uint32_t i = 0; i < r.width; ++i)
            bytes[r.offset + i] = uint8_t(r.value >> (8 * i));
        EXPECT_FALSE(CompositeDataParseBytes(bytes.data(), uint32_t(bytes.size()))) << r.offset;
        EXPECT_TRUE(TablesEmpty());
    }
    // A list one longer takes the next count as an id: whatever the data then
    // says, the tables stay within themselves.
    for (uint32_t race = 0; race < 3; ++race) {
        CpsBytes bytes = good;
        const uint32_t at = w.ListOffset(race, 0, COMPOSITE_TYPE_FACE_SEX0);
        // The offset is that of the list's length, so race 0 goes from 2 ids to 3 and the other
        // two from 0 to 1. All that follows is then read two bytes off.
        bytes[at] = uint8_t(bytes[at] + 1);
        // The result is left unchecked because the shifted data may parse or fail.
        CompositeDataParseBytes(bytes.data(), uint32_t(bytes.size()));
        CpsTestWalkTables();
    }
}

TEST_F(CompositeData, RandomAndMutatedBytesFailCleanly) {
    // The seed is fixed, so each run makes the same bytes and a failing round can be repeated.
    std::mt19937 rng(74);
    const CpsBytes good = SampleWriter().Bytes();
    for (int round = 0; round < 400; ++round) {
        CpsBytes bytes;
        // Odd rounds parse up to 63 random bytes, even ones the good image with at most four bytes
        // changed.
        if (round % 2) {
            bytes.resize(rng() % 64);
            for (uint8_t &b : bytes)
                b = uint8_t(rng());
            // Row count 0 puts the entries right behind this byte; a large one would spend the few
            // bytes on lists.
            if (!bytes.empty())
                bytes[0] = uint8_t(rng() % 2);  // mostly reach the entries
        } else {
            bytes = good;
            for (int n = 0; n < 4; ++n)
                bytes[rng() % bytes.size()] = uint8_t(rng());
        }
        if (!CompositeDataParseBytes(bytes.data(), uint32_t(bytes.size()))) {
            ASSERT_TRUE(TablesEmpty()) << round;
        }
        CpsTestWalkTables();
    }
}

TEST_F(CompositeData, PathsAndLowResolutionSlots) {
    // Four is the smallest length that CompositeDataBuildPath accepts.
    char16_t path[4] = {1, 1, 1, 1};
    char16_t expected[3];
    BuildArchiveFilePath(0x12345, expected);
    ASSERT_TRUE(CompositeDataBuildPath(0x12345, path, 4));
    EXPECT_EQ(std::u16string(path), std::u16string(expected));
    // File ids come from the data file: ones no archive holds give no path.
    for (uint32_t id : {0u, 0x80000001u, FILE_ID_MAX}) {
        // The buffer still holds the path built above, so the empty string shows that a refusal
        // clears it.
        EXPECT_FALSE(CompositeDataBuildPath(id, path, 4)) << id;
        EXPECT_EQ(path[0], 0);
    }
    // True for the texture slots of both sexes, 1-4 and 6-9; geometry (0 and 5) and the item model
    // (10) have no such variant.
    const bool lowRes[COMPOSITE_FILE_SLOTS] = {false, true, true, true, true, false, true, true, true, true, false};
    for (uint32_t slot = 0; slot < COMPOSITE_FILE_SLOTS; ++slot)
        EXPECT_EQ(CompositeDataHasLowRes(slot), lowRes[slot]) << slot;
    EXPECT_FALSE(CompositeDataIsFileMissing(0x1000));
}

// Loading from the archive: a file that is missing, unreadable or corrupt is
// logged and leaves empty tables; a corrupt one is deleted for fetching again.
class CompositeDataLoadTest : public CompositeData {
protected:
    void SetUp() override {
        CompositeData::SetUp();
        archive.Open("kscpsdata");
        log = LogQueueCreate(0);
    }
    void TearDown() override {
        LogQueueDestroy(log);
        archive.Close();
        CompositeData::TearDown();
    }
    // Reads the queue to its end even after a match, so a later call sees only lines logged since.
    // Check one text per load, or collect the lines first.
    bool Logged(const std::u16string &text) {
        bool found = false;
        int severity = 0;
        while (const char16_t *line = LogQueueRead(log, &severity))
            found |= std::u16string(line).find(text) != std::u16string::npos;
        return found;
    }
    // Fills the tables first, so that a later check for empty ones shows what the failed load did.
    // A failed ASSERT leaves this helper only; the calling test goes on.
    void LoadGood() {
        CpsTestPutFile(COMPOSITE_DATA_FILE_ID, SampleWriter().Bytes());
        ASSERT_TRUE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID));
        ASSERT_EQ(CompositeDataGetRowCount(), 3u);
    }
    CRtlTestArchive archive;
    HLogQueue log = nullptr;
};

TEST_F(CompositeDataLoadTest, LoadsTheArchiveFile) {
    LoadGood();
    EXPECT_EQ(List(COMPOSITE_TYPE_FACE_SEX0, 0, 0), (std::vector<uint16_t>{1, 4}));
    EXPECT_EQ(CompositeDataGetEntry(2)->file[6], 0x2010u);
    // A load that parses leaves the file in the archive; only a failed parse deletes it.
    EXPECT_TRUE(FileExists(nullptr, COMPOSITE_DATA_FILE_ID, 0));
}

TEST_F(CompositeDataLoadTest, AMissingFileLeavesEmptyTables) {
    LoadGood();
    // Nothing was stored under this id, so the load fails at opening, after it has already freed
    // the old tables.
    EXPECT_FALSE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID + 1));
    EXPECT_TRUE(TablesEmpty());
    EXPECT_TRUE(Logged(u"Failed to open composite data file"));
    // Without any archive.
    archive.CloseArchive();
    EXPECT_FALSE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID));
    EXPECT_TRUE(TablesEmpty());
}

TEST_F(CompositeDataLoadTest, ACorruptFileIsDeletedAndTheTablesStayEmpty) {
    LoadGood();
    CpsBytes bytes = SampleWriter().Bytes();
    bytes.resize(bytes.size() - 2);  // cuts the last file id
    CpsTestPutFile(COMPOSITE_DATA_FILE_ID, bytes);
    // The file opens and locks; the parse then fails on the last id, of which 2 of 4 bytes remain,
    // and the load deletes the file.
    EXPECT_FALSE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID));
    EXPECT_TRUE(TablesEmpty());
    EXPECT_TRUE(Logged(u"Failed to parse composite data file (corrupt)"));
    EXPECT_FALSE(FileExists(nullptr, COMPOSITE_DATA_FILE_ID, 0));
    // Reopened, the archive no longer holds it.
    const std::string dir = archive.Dir();
    archive.CloseArchive();
    char16_t path[600];
    OsPathFromNative(path, (dir + "/Ks.dat").c_str(), 600);
    // Opened under a handle of its own, which FileExists must be given, since the fixture's
    // archive is closed by now.
    HArchive again = ArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(FileExists(again, COMPOSITE_DATA_FILE_ID, 0));
    ArchiveClose(again);
    ExeFileTaskDrain();
}
