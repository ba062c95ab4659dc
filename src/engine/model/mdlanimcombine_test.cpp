/*
 * Tests the combining of animation files through whole models: the files are written into a test
 * archive, a model naming them is expanded with MdlBloat, and the result is read back and loaded
 * as a CModelSkeleton. Anim must have written a file before Model expands a model that is to
 * combine it. The time codes depend on the sequence id, so the checks can tell whether a merged
 * sequence still finds its own entries. Refusals are checked through the log, as expansion
 * succeeds in spite of them.
 */
#include "engine/model/mdlanimcombine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlexpskel.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlloadtest.h"
#include "engine/model/testsupport/mdltestlog.h"
#include "engine/model/testsupport/mdlwrite.h"

namespace {

constexpr uint32_t MODEL_ID = 0x5000;

// A skeleton of one bone whose sequences take `entries` time-table entries each.
MdlwSkeleton Skeleton(std::vector<uint32_t> ids, uint32_t entries = 1, uint32_t bones = 1) {
    MdlwSkeleton s;
    s.bones.resize(bones);
    for (uint32_t id : ids) {
        // Skeleton({100, 200}, 2) gives ticks 1000, 1001, 2000, 2001 and codes 10, 10, 20, 20,
        // with the ranges 0..2 and 2..4. Ranges are bytes, so a table must stay within 255
        // entries.
        const uint8_t first = uint8_t(s.timeTicks.size());
        for (uint32_t k = 0; k < entries; ++k) {
            s.timeTicks.push_back(id * 10 + k);
            s.timeCodes.push_back(uint8_t(id / 10));
        }
        s.sequences.push_back({id, id * 100, id * 100 + 50, first, uint8_t(first + entries)});
    }
    return s;
}

class MdlAnimCombineTest : public testing::Test {
protected:
    void SetUp() override {
        files.Open("ksmdla");
        log = LogQueueCreate(0);
    }
    void TearDown() override {
        LogQueueDestroy(log);
        files.Close();
    }
    // Copies a chunk out of the expanded stream, so the result outlives the file's lock. A missing
    // file or chunk gives an empty result.
    static MdlBytes Chunk(uint32_t id, uint32_t chunk) {
        HFile f = FileOpenInArchive(nullptr, id, MDL_STREAM_EXPANDED, FILE_OPEN_READ, nullptr);
        if (!f)
            return {};
        uint32_t bytes = 0;
        const auto *p = static_cast<const uint8_t *>(FileLock(f, &bytes));
        MdlBytes out;
        if (HRiff r = RiffOpen(0, bytes, p)) {
            uint32_t n = 0;
            if (const auto *c = static_cast<const uint8_t *>(RiffChunkLock(r, chunk, &n))) {
                out.assign(c, c + n);
                RiffChunkUnlock(r, chunk);
            }
            HandleClose(HandleToRec(r));
        }
        FileUnlock(f, p);
        FileClose(f);
        return out;
    }
    // An animation file: its expanded skeleton in stream 2 and its
    // compressed form, naming further files, in stream 0.
    static void Anim(uint32_t id, const MdlwSkeleton &s, const std::vector<uint32_t> &names = {}) {
        // The expansion runs on a file without chunk 3005, so a file may name others that don't
        // exist yet, as 0x5013 does with 0x5014. Stream 0 is then written with the names.
        MdlBytes plain = MdlwChunkFile(2, {{3001, MdlwSkeletonChunk(s)}});
        ASSERT_TRUE(MdlBloat(id, uint32_t(plain.size()), plain.data(), nullptr));
        std::vector<std::u16string> list;
        for (uint32_t n : names)
            list.push_back(MdlTestArchivePath(n));
        MdlTestWriteStream(id, MDL_STREAM_COMPRESSED,
                           MdlwChunkFile(2, {{3001, MdlwSkeletonChunk(s)}, {3005, MdlwNameList(list)}}));
    }
    // Expands the model naming `names` and loads its skeleton with its lineage.
    bool Model(const MdlwSkeleton &s, const std::vector<uint32_t> &names, CModelSkeleton *out,
               MdlBytes nameList = {}) {
        std::vector<std::u16string> list;
        for (uint32_t n : names)
            list.push_back(MdlTestArchivePath(n));
        // A nameList given by the caller replaces the one built from names, which lets a test pass
        // a damaged list.
        if (nameList.empty())
            nameList = MdlwNameList(list);
        MdlBytes file = MdlwChunkFile(2, {{3001, MdlwSkeletonChunk(s)}, {3005, nameList}});
        bool ok = MdlBloat(MODEL_ID, uint32_t(file.size()), file.data(), nullptr);
        MdlBytes lineage = Chunk(MODEL_ID, 4008);
        MdlTestSkeletonNames(out);
        MdlNameListLoad(&out->m_lineageNames, lineage.data(), uint32_t(lineage.size()));
        EXPECT_EQ(MdlTestLoadSkeleton(out, Chunk(MODEL_ID, 4001)), 0u);
        return ok;
    }
    std::vector<std::string> Lines() { return MdlTestLogLines(log); }
    bool Logged(const std::vector<std::string> &lines, const std::string &text) {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
    static std::string Printable(uint32_t id) {
        char text[16];
        // The width of 8 counts the 0x, so 0x5001 prints as 0x005001, the form the log lines are
        // expected to have.
        snprintf(text, sizeof text, "%#08x", id);
        return text;
    }
    // {id, lineage, first time-table code} of each loaded sequence.
    static std::vector<std::array<uint32_t, 3>> Seqs(const CModelSkeleton &s) {
        std::vector<std::array<uint32_t, 3>> out;
        // Codes hold id / 10, so multiplying by 10 gives back an id that is a multiple of 10. A
        // sequence pointing at another id's entries would show a different number.
        for (const MdlSequence &q : s.m_sequences)
            out.push_back({q.id, q.lineage, q.timeCount ? q.times[0].code * 10 : 0});
        return out;
    }
    CRtlTestArchive files;
    HLogQueue log = nullptr;
};

using Seq = std::array<uint32_t, 3>;

TEST_F(MdlAnimCombineTest, SequencesMergeByIdThenListPosition) {
    Anim(0x5001, Skeleton({100, 200, 300}));  // A: 100 is the model's, 300 also B's
    Anim(0x5002, Skeleton({50, 300}));          // B
    Anim(0x5003, Skeleton({400}));              // C, named by A: after its parent
    MdlTestWriteStream(0x5001, MDL_STREAM_COMPRESSED,
                       MdlwChunkFile(2, {{3001, MdlwSkeletonChunk(Skeleton({100, 200, 300}))},
                                         {3005, MdlwNameList({MdlTestArchivePath(0x5003)})}}));
    CModelSkeleton s;
    EXPECT_TRUE(Model(Skeleton({100}), {0x5001, 0x5002}, &s));
    // The walk lists A as 1, C as 2 and B as 3. Id 100 is in the model and in A, and the model's
    // wins; id 300 is in A and B, and A's wins by its lower index.
    EXPECT_EQ(Seqs(s), (std::vector<Seq>{{50, 3, 50}, {100, 0, 100}, {200, 1, 200}, {300, 1, 300}, {400, 2, 400}}));
    // The model itself has no lineage name, so lineage n is names[n - 1] and C is at 1.
    ASSERT_EQ(s.m_lineageNames.count, 3u);
    EXPECT_EQ(std::u16string(s.m_lineageNames.names[1]), MdlTestArchivePath(0x5003));
    // The time table is rebuilt in the order of the merged sequences.
    EXPECT_EQ(s.m_timeTable.size(), 5u);
    // Of seven time entries, the two of the dropped sequences are gone; id 400 comes last and
    // starts at 4.
    EXPECT_EQ(s.m_sequences[4].times - s.m_timeTable.data(), 4);
}

TEST_F(MdlAnimCombineTest, RefusedFilesAreLoggedAndLeftOut) {
    Anim(0x5011, Skeleton({200}, 1, 2));  // two bones against the model's one
    Anim(0x5012, Skeleton({300}), {0x5012});  // names itself
    Anim(0x5013, Skeleton({400}), {0x5014});  // names 0x5014, which names it back
    Anim(0x5014, Skeleton({500}), {0x5013});
    Anim(0x5015, Skeleton({600}, 200));       // with the model's entries, past 255
    // The walk ends however the files name each other; the refused name is
    // listed once at most (when it was accepted before it came round again).
    const struct {
        uint32_t name;
        const char *why;
        uint32_t lineage;
    } cases[] = {
        {0x5011, "MdlBloat: Animation counts differ", 0},
        {0x5012, "MdlBloat: animation file already combined", 1},
        {0x5013, "MdlBloat: animation file already combined", 2},
        {MODEL_ID, "MdlBloat: animation file already combined", 0},
        {0x5015, "MdlBloat: combined sequences exceed the time table", 0},
        {0x5099, "MdlBloat: unable to find anim file 0x5099", 0},
    };
    for (const auto &c : cases) {
        // Takes away the lines of the earlier cases, since several cases expect the same message.
        Lines();
        CModelSkeleton s;
        // The model's sequence takes 100 time entries, so the 200 of 0x5015 would bring the sum to
        // 300.
        EXPECT_TRUE(Model(Skeleton({100}, 100), {c.name}, &s)) << c.why;
        const auto lines = Lines();
        EXPECT_TRUE(Logged(lines, c.why)) << c.why;
        EXPECT_TRUE(Logged(lines, "failed to combine skeleton " + Printable(c.name))) << c.why;
        // 0x5012 is accepted once, then refused when it names itself. 0x5013 brings in 0x5014,
        // which names 0x5013 again: two lineage names, with 0x5013 among them once.
        EXPECT_EQ(s.m_lineageNames.count, c.lineage) << c.why;
        uint32_t listed = 0;
        for (uint32_t i = 0; i < s.m_lineageNames.count; ++i)
            listed += std::u16string(s.m_lineageNames.names[i]) == MdlTestArchivePath(c.name);
        EXPECT_EQ(listed, c.lineage ? 1u : 0u) << c.why;
        EXPECT_EQ(s.m_sequences[0].id, 100u);
    }
}

TEST_F(MdlAnimCombineTest, TheTwoHundredFiftySeventhSkeletonIsRefused) {
    // 256 skeletons fit the lineage byte: the model's and 255 files.
    std::vector<uint32_t> names;
    // The files repeat the model's id 100, so their sequences are dropped and the merged time
    // table stays at one entry. The limit on skeletons is then the one reached.
    for (uint32_t i = 0; i < 256; ++i) {
        Anim(0x6000 + i, Skeleton({100}));
        names.push_back(0x6000 + i);
    }
    Lines();
    CModelSkeleton s;
    EXPECT_TRUE(Model(Skeleton({100}), names, &s));
    EXPECT_EQ(s.m_lineageNames.count, 255u);
    const auto lines = Lines();
    EXPECT_TRUE(Logged(lines, "MdlBloat: too many animation files"));
    // 0x6000 to 0x60fe take the lineage indexes 1 to 255, which leaves 0x60ff as the file refused.
    EXPECT_TRUE(Logged(lines, "failed to combine skeleton " + Printable(0x60ff)));
}

TEST_F(MdlAnimCombineTest, NameListsWithoutTerminatorStopAtTheBrokenName) {
    Anim(0x5021, Skeleton({200}));
    Anim(0x5022, Skeleton({300}));
    MdlBytes list = MdlwNameList({MdlTestArchivePath(0x5021), MdlTestArchivePath(0x5022)});
    list.resize(list.size() - 2);  // the last name loses its terminator
    CModelSkeleton s;
    EXPECT_TRUE(Model(Skeleton({100}), {}, &s, list));
    // The name before the broken one still counts: 0x5021 is combined, and sequence 300 of 0x5022
    // is absent.
    EXPECT_EQ(Seqs(s), (std::vector<Seq>{{100, 0, 100}, {200, 1, 200}}));

    // A copied name list without terminator expands as it is and loads empty.
    MdlBytes names = MdlwNameList({u"a.dds"});
    names.pop_back();
    MdlBytes file = MdlwChunkFile(2, {{3003, names}});
    EXPECT_TRUE(MdlBloat(MODEL_ID, uint32_t(file.size()), file.data(), nullptr));
    const MdlBytes loaded = Chunk(MODEL_ID, 4005);
    EXPECT_EQ(loaded.size(), names.size() - 4);
    MdlNameList out;
    EXPECT_FALSE(MdlNameListLoad(&out, loaded.data(), uint32_t(loaded.size())));
    EXPECT_EQ(out.count, 0u);
}

TEST_F(MdlAnimCombineTest, SoundEventsResolveAgainstTheMergedSequences) {
    Anim(0x5031, Skeleton({150, 200}));
    // After the merge id 200 keeps the model's three sequences at positions 2 to 4, behind 100 at
    // 0 and 150 at 1. An event's index counts among the sequences with its id, so {5, 200, 2}
    // lands on position 2 + 2 = 4.
    MdlwSkeleton m = Skeleton({100, 200, 200, 200});
    m.soundFiles = MdlBytes(12, 0);
    const struct {
        int32_t time;
        uint32_t seq;
        uint8_t index;
    } events[] = {
        {5, 200, 2},                       // the third 200: merged index 3
        {7, 200, 3},                       // a fourth is not there: dropped
        {9, MDL_SOUND_NO_SEQUENCE_ID, 0},  // no sequence: last, time 0
        {3, 150, 0},                       // the animation file's: merged index 1
        {-4, 100, 0},                      // by time, as signed numbers
        {2, 100, 0},
        {1, 999, 0},                       // no such id: dropped
    };
    for (const auto &e : events)
        m.sounds.push_back({e.time, e.seq, e.index, 1});
    Lines();
    CModelSkeleton s;
    EXPECT_TRUE(Model(m, {0x5031}, &s));
    EXPECT_EQ(Seqs(s), (std::vector<Seq>{{100, 0, 100}, {150, 1, 150}, {200, 0, 200}, {200, 0, 200},
                                         {200, 0, 200}}));
    const auto lines = Lines();
    const std::string model = Printable(MODEL_ID);
    // A dropped event is logged as id:index, so 200:3 is the missing fourth 200. Two of the seven
    // events go this way, which leaves five.
    EXPECT_TRUE(Logged(lines, "Model (" + model + "): Sound effect missing sequence 200:3"));
    EXPECT_TRUE(Logged(lines, "Model (" + model + "): Sound effect missing sequence 999:0"));
    ASSERT_EQ(s.m_soundEventCount, 5u);
    std::vector<std::pair<uint32_t, int32_t>> got;
    for (uint32_t i = 0; i < 5; ++i)
        got.emplace_back(s.m_soundEventSeqs[i], MdlReadI32(s.m_soundEvents + MDL_SOUND_EVENT_BYTES * i));
    // Events come out by merged sequence position, then by signed time. The one without a sequence
    // is last, and its time of 9 has become 0.
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, int32_t>>{
                       {0, -4}, {0, 2}, {1, 3}, {4, 5}, {MDL_SOUND_NO_SEQUENCE, 0}}));
}

}  // namespace
