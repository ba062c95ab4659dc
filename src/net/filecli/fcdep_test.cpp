/*
 * Checks parsing, resolving and sorted loading of dependency tables, with tables built by
 * FcTestBuildDepTable or from raw bytes. A table is parsed into the module's one global table,
 * then resolved through a helper that returns plain vectors for comparison. As parsing appends, a
 * test that parses several tables drops the old one before each parse, and the fixture drops the
 * last one afterwards. Messages are checked through a log queue that lives as long as one test.
 * The final test compares random tables against the general rules instead of fixed results.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "net/filecli/fcint.h"
#include "net/filecli/testsupport/fctestserver.h"

namespace {

struct Table {
    FcBytes bytes;
    explicit Table(const std::vector<FcTestDepEntry> &entries) : bytes(FcTestBuildDepTable(entries)) {}
};

// Starts with a null scratch on each call, so FcDepResolve allocates a new one and no result can
// depend on an earlier call. The pairs are copied out before the array is freed.
std::vector<FcPair> Resolve(std::vector<FcPair> in, bool withoutDeps) {
    TArray<FcPair> pairs;
    for (const FcPair &p : in)
        pairs.Add(p);
    FcDepScratch *scratch = nullptr;
    FcDepResolve(&pairs, &scratch, withoutDeps);
    FcDepFreeScratch(scratch);
    std::vector<FcPair> out(pairs.Ptr(), pairs.Term());
    pairs.Free();
    return out;
}

std::vector<uint32_t> Bases(const std::vector<FcPair> &pairs) {
    std::vector<uint32_t> out;
    for (const FcPair &p : pairs)
        out.push_back(p.baseId);
    return out;
}

// Reads on after a match, until the queue has no more lines or one of severity 4 comes, so a later
// call looks at newer lines. The cycle test relies on this to see a message for its second table.
bool LogHas(HLogQueue queue, const std::u16string &part) {
    int severity;
    bool found = false;
    while (const char16_t *line = LogQueueRead(queue, &severity)) {
        if (severity == 4)
            break;
        found |= std::u16string(line).find(part) != std::u16string::npos;
    }
    return found;
}

class FcDep : public testing::Test {
protected:
    void SetUp() override {
        // The missing dependency message goes through the throttled log macro, so each test starts
        // with the throttle reset.
        LogThrottleReset();
        log = LogQueueCreate(0);
    }
    void TearDown() override {
        FcDepFreeAll();
        LogQueueDestroy(log);
    }
    HLogQueue log = nullptr;
};

TEST_F(FcDep, ParseResultsForEachKindOfTable) {
    FcBytes noTerminator = FcTestBuildDepTable({{0x40001, 0x2001, {}}, {0x40002, 0x2002, {0x2001}}});
    // Cuts the zero word that ends the second entry. The first entry is complete by then and
    // stays, hence code 5 with one entry.
    noTerminator.resize(noTerminator.size() - 4);
    FcBytes shortEntry = FcTestBuildDepTable({{0x40001, 0x2001, {}}});
    // Adds four zero bytes after a complete entry: too few for the 8 bytes of two ids, hence code
    // 1, again with one entry left.
    shortEntry.resize(shortEntry.size() + 4);
    struct Case {
        const char *name;
        FcBytes bytes;
        uint32_t error;
        // Entries the table holds after the parse, including those left behind by a refused one.
        uint32_t entries;
    } cases[] = {
        {"empty", FcTestBuildDepTable({}), 0, 0},
        {"too short", FcBytes{0, 0, 0}, 1, 0},
        {"version", FcBytes{1, 0, 0, 0}, 2, 0},
        {"file id 0", FcTestBuildDepTable({{0, 0x2001, {}}}), 3, 0},
        {"base id 0", FcTestBuildDepTable({{0x40001, 0, {}}}), 4, 0},
        {"no terminator", noTerminator, 5, 1},
        {"entry cut short", shortEntry, 1, 1},
        {"duplicate base id", FcTestBuildDepTable({{0x40001, 0x2001, {}}, {0x40002, 0x2001, {}}}), 6, 1},
        {"file id with bit 31", FcTestBuildDepTable({{0x80040001, 0x2001, {}}}), 8, 0},
        {"base id with bit 31", FcTestBuildDepTable({{0x40001, 0x80002001, {}}}), 8, 0},
        {"three entries", FcTestBuildDepTable({{1, 2, {}}, {3, 4, {2}}, {5, 6, {2, 4}}}), 0, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, base id 0x2001 left by the "no terminator" case would turn the next result
        // from 1 into 6.
        FcDepFreeAll();
        EXPECT_EQ(FcDepParse(uint32_t(c.bytes.size()), c.bytes.data()), c.error);
        EXPECT_EQ(FcDepCount(), c.entries);
    }
    EXPECT_TRUE(LogHas(log, u"base id 0x2001 listed twice"));
}

// Covers an entry that needs itself and a ring of three.
TEST_F(FcDep, CyclesAreRefusedAndNeverLoopTheResolution) {
    for (const auto &entries : std::vector<std::vector<FcTestDepEntry>>{
             {{0x40001, 0x2001, {0x2001}}},
             {{0x40001, 0x2001, {0x2002}}, {0x40002, 0x2002, {0x2003}}, {0x40003, 0x2003, {0x2001}}}}) {
        FcDepFreeAll();
        Table t(entries);
        EXPECT_EQ(FcDepParse(uint32_t(t.bytes.size()), t.bytes.data()), FC_DEP_ERROR_CYCLE);
        EXPECT_TRUE(LogHas(log, u"dependency cycle"));
        // The entries stay until the table is dropped; resolving them must end.
        std::vector<FcPair> out = Resolve({{0, 0x2001}}, false);
        // Each entry is listed once, since only the step back into an unfinished entry is dropped:
        // the ring gives 0x2003, 0x2002, 0x2001.
        EXPECT_EQ(out.size(), entries.size());
    }
}

TEST_F(FcDep, ResolutionListsDependenciesFirstEachOnce) {
    // X needs A then B; A needs C.
    Table t({{0x40010, 0x2010, {0x2011, 0x2012}},
             {0x40011, 0x2011, {0x2013}},
             {0x40012, 0x2012, {}},
             {0x40013, 0x2013, {}},
             {0x40020, 0x2020, {0x2012}}});
    ASSERT_EQ(FcDepParse(uint32_t(t.bytes.size()), t.bytes.data()), 0u);
    // Dependencies are taken last to first: 0x2012 comes before 0x2011, which pulls in 0x2013
    // ahead of itself.
    EXPECT_EQ(Bases(Resolve({{0, 0x2010}}, false)), (std::vector<uint32_t>{0x2012, 0x2013, 0x2011, 0x2010}));
    // The repeated 0x2010 adds nothing, and 0x2020 adds only itself because 0x2012 is already
    // listed.
    EXPECT_EQ(Bases(Resolve({{0, 0x2010}, {0, 0x2010}, {0, 0x2020}}, false)),
              (std::vector<uint32_t>{0x2012, 0x2013, 0x2011, 0x2010, 0x2020}));
    // Without dependencies: known ids in input order, with their current file ids.
    std::vector<FcPair> flat = Resolve({{7, 0x2020}, {0, 0x9999}, {0, 0x2010}}, true);
    ASSERT_EQ(flat.size(), 2u);
    EXPECT_EQ(flat[0].fileId, 0x40020u);
    EXPECT_EQ(flat[1].fileId, 0x40010u);

    TArray<FcPair> all;
    FcDepListAll(&all);
    EXPECT_EQ(all.Count(), 5u);
    EXPECT_EQ(all[0].baseId, 0x2010u);
    all.Free();
}

TEST_F(FcDep, MissingDependencyIsLoggedAndSkipped) {
    Table t({{0x40010, 0x2010, {0x2099, 0x2011}}, {0x40011, 0x2011, {}}});
    ASSERT_EQ(FcDepParse(uint32_t(t.bytes.size()), t.bytes.data()), 0u);
    // The parse accepts the missing 0x2099; it is resolution that skips and logs it, and the rest
    // still resolves.
    EXPECT_EQ(Bases(Resolve({{0, 0x2010}}, false)), (std::vector<uint32_t>{0x2011, 0x2010}));
    EXPECT_TRUE(LogHas(log, u"FcDep (0x2099, 0x40010:0x2010)"));
}

TEST_F(FcDep, SortedPairsEndWithTheEndPair) {
    Table t({{0x40003, 0x2003, {}}, {0x40001, 0x2001, {0x2003}}, {0x40002, 0x2002, {}}});
    TArray<FcPair> pairs;
    ASSERT_EQ(FcDepLoadSorted(uint32_t(t.bytes.size()), t.bytes.data(), &pairs), 0u);
    // Three entries and the end pair.
    ASSERT_EQ(pairs.Count(), 4u);
    EXPECT_EQ(pairs[0].baseId, 0x2001u);
    EXPECT_EQ(pairs[1].baseId, 0x2002u);
    EXPECT_EQ(pairs[2].fileId, 0x40003u);
    EXPECT_EQ(pairs[3].baseId, 0xFFFFFFFFu);
    pairs.Free();
    EXPECT_EQ(FcDepCount(), 0u);  // the table itself is untouched

    uint8_t version[4] = {1, 0, 0, 0};
    EXPECT_EQ(FcDepLoadSorted(4, version, &pairs), 254u);
    pairs.Free();
}

// Random tables, from raw bytes and from random entries (with repeated base
// ids, missing dependencies and cycles): each is refused with a code, or
// taken whole and sound, and resolving it lists every base once with its
// dependencies before it.
TEST_F(FcDep, RandomTablesAreRefusedOrSound) {
    // A fixed seed, so every run tries the same tables and a failing round can be repeated.
    uint32_t x = 12345;
    // A linear congruential generator returning 0 to n - 1; n must not be 0. It uses the upper
    // half of the state because the low bits of such a generator repeat quickly.
    auto next = [&x](uint32_t n) {
        x = x * 1103515245u + 12345u;
        return (x >> 16) % n;
    };
    uint32_t accepted = 0, refused = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        FcBytes bytes;
        if (round % 2) {
            // 4 to 64 bytes, so the zero first word always fits and many tables end in the middle
            // of an entry.
            bytes.resize(4 + (round % 61));
            for (uint8_t &b : bytes)
                b = uint8_t(next(5));  // small values make ids repeat and cycle
            bytes[0] = bytes[1] = bytes[2] = bytes[3] = 0;
        } else {
            // 1 to 12 entries with base ids drawn from 16 values, so repeats are common.
            // Dependencies are drawn from 20, so 0x2010 to 0x2013 never have an entry.
            std::vector<FcTestDepEntry> entries(1 + next(12));
            for (size_t i = 0; i < entries.size(); ++i) {
                entries[i].fileId = 0x40000 + uint32_t(i);
                entries[i].baseId = 0x2000 + next(16);
                for (uint32_t d = next(4); d-- > 0;)
                    entries[i].deps.push_back(0x2000 + next(20));
            }
            bytes = FcTestBuildDepTable(entries);
        }
        FcDepFreeAll();
        uint32_t error = FcDepParse(uint32_t(bytes.size()), bytes.data());
        TArray<FcPair> sorted;
        // Runs for refused tables too, but its result is compared only for accepted ones: it does
        // not look for duplicates or cycles and may take what FcDepParse refuses.
        uint32_t sortedError = FcDepLoadSorted(uint32_t(bytes.size()), bytes.data(), &sorted);
        std::vector<FcPair> sortedPairs(sorted.Ptr(), sorted.Term());
        sorted.Free();
        if (error) {
            ++refused;
            EXPECT_LE(error, FC_DEP_ERROR_RANGE);
            continue;
        }
        ++accepted;
        TArray<FcPair> all;
        FcDepListAll(&all);
        std::vector<FcPair> table(all.Ptr(), all.Term());
        all.Free();
        std::set<uint32_t> bases;
        for (const FcPair &p : table) {
            EXPECT_TRUE(p.fileId && p.baseId && !((p.fileId | p.baseId) & 0x80000000u));
            EXPECT_TRUE(bases.insert(p.baseId).second) << "base listed twice";
        }
        // The sorted load takes the same table, with its end pair.
        ASSERT_EQ(sortedError, 0u);
        ASSERT_EQ(sortedPairs.size(), table.size() + 1);
        EXPECT_EQ(sortedPairs.back().baseId, 0xFFFFFFFFu);
        // Stops before the end pair. The order is strict because an accepted table has no repeated
        // base id.
        for (size_t i = 1; i + 1 < sortedPairs.size(); ++i)
            EXPECT_LT(sortedPairs[i - 1].baseId, sortedPairs[i].baseId);
        // Each base resolves to itself last, after its dependencies, each
        // once, all of them in the table; what a base needs is resolved
        // before whatever needs it.
        std::map<uint32_t, std::vector<FcPair>> closure;
        // All closures are built first, since the checks below look up those of the dependencies
        // as well.
        for (const FcPair &p : table)
            closure[p.baseId] = Resolve({{0, p.baseId}}, false);
        for (const FcPair &p : table) {
            const std::vector<FcPair> &out = closure[p.baseId];
            ASSERT_FALSE(out.empty());
            EXPECT_EQ(out.back().baseId, p.baseId);
            EXPECT_EQ(out.back().fileId, p.fileId);
            std::set<uint32_t> seen;
            for (const FcPair &q : out) {
                EXPECT_TRUE(bases.count(q.baseId));
                // q goes into seen before its closure is checked, because that closure ends with q
                // itself.
                EXPECT_TRUE(seen.insert(q.baseId).second) << "resolved twice";
                for (const FcPair &r : closure[q.baseId])
                    EXPECT_TRUE(seen.count(r.baseId)) << "dependency after its dependant";
            }
        }
        // With every base as a root, those already reached as dependencies must not appear again,
        // so the sizes match.
        std::vector<FcPair> whole = Resolve(table, false);
        EXPECT_EQ(whole.size(), table.size());
    }
    // Both outcomes were met often.
    EXPECT_GT(accepted, 30u);
    EXPECT_GT(refused, 30u);
}

}  // namespace
