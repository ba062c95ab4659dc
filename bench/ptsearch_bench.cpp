// The party search window's listing page with 500 listings in five
// categories, half of them in another district language, in a
// multi-language territory. Each measure includes one layout pass:
// - add (arg 0): the 500 listings arrive from the game server on loopback
//   and the page files them into their groups;
// - filter (arg 1): the all-languages preference toggles, every group filters
//   again;
// - re-sort (arg 2): a request to the own listing arrives from the last
//   listing of a group and is cleared again, the entry moving twice.
// Beside it in the same run, a plain stable sort of the same 500 records by
// request class and sort key (goal: each measure within one 60 Hz frame).
#include "base/os/exe/exefileq.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "net/cli/gcapi.h"
#include "party/cli/pycliparty.h"
#include "pref/prapi.h"
#include "pref/print.h"
#include "ui/game/gmcontext.h"
#include "ui/game/party/ptsearch.h"
#include "ui/game/testsupport/gmtestparty.h"

#include "benchheadless.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t W = 1024, H = 768;
constexpr double FRAME_MS = 1000.0 / 60;
constexpr uint32_t LISTINGS = 500;
constexpr uint32_t OWN_LISTING = 1;
constexpr uint32_t FIRST = 2;  // first other listing's search id
constexpr uint32_t LANGUAGE = 2;

uint32_t SortKey(uint32_t i) {
    return (i * 2654435761u) >> 20;
}

class CBench : public CBenchHeadless {
public:
    CBench() : CBenchHeadless(W, H) {
        PrefInitialize();
        BenchHeadlessFrames(W, H);
        GmContextCreate();
        party = std::make_unique<GmTestParty>();
        party->world->EnterControlled(7, 3);
        GmTestParty::Outpost();
        party->SetMission(1, 0, 8);
        party->Mission().secondPartyLimit = 8;
        party->OwnParty(5, {3});
        PartyCliContextGet()->flags |= PARTY_CLI_LEADER;
        MissionCliContextGet()->districtLanguage = LANGUAGE;
        GcApiSetCurrentTerritory(2);
        party->SearchListing({.searchId = OWN_LISTING, .category = 1, .districtLanguage = LANGUAGE});
        party->SearchOwn(OWN_LISTING);
    }
    ~CBench() {
        if (window)
            FrameDestroy(window);
        party.reset();
        GmContextDestroy();
        FrameDestroyRoot();
        FrameIdFlush();
        FrameFontResetAll();
        PrefDestroy();
        ExeFileTaskDrain();
    }

    void Open() {
        window = FrameCreate(0, 0, 0, PtSearchProc, 0, u"PartySearch");
        FrameSetRect(window, {100, 50}, {800, 600});
        FrameLayoutUpdate();
    }
    void AddAll() {
        for (uint32_t i = 0; i < LISTINGS; ++i)
            party->SearchListing({.searchId = FIRST + i,
                                  .category = i % PT_SEARCH_CATEGORIES,
                                  .districtLanguage = i % 2 ? LANGUAGE : LANGUAGE + 1,
                                  .members = 1 + i % 6,
                                  .sortKey = SortKey(i)});
    }
    void RemoveAll() {
        for (uint32_t i = 0; i < LISTINGS; ++i)
            party->SearchRemove(FIRST + i);
    }
    // Entries shown across the five groups.
    uint32_t Shown() const {
        const FrameId page = CtlPageGetPageFrameOf(window);
        uint32_t shown = 0;
        const FrameId groups = CtlViewGetPage(FrameGetChild(page, PT_SEARCH_LIST_CHILD_VIEW));
        for (uint32_t c = 0; c < PT_SEARCH_CATEGORIES; ++c) {
            uint32_t n = 0;
            FrameSendMsg(CtlFrameListGetItemFrameId(groups, int32_t(c)), PT_SEARCH_GROUP_MSG_COUNT, nullptr, &n);
            shown += n;
        }
        return shown;
    }

    std::unique_ptr<GmTestParty> party;
    FrameId window = 0;

private:
    static FrameId CtlPageGetPageFrameOf(FrameId window) {
        return CtlPageGetPageFrame(FrameGetChild(window, PT_SEARCH_CHILD_PAGES), int32_t(LIST_PARTIES));
    }
};

void BM_PartySearchPage(benchmark::State &state) {
    const auto measure = uint32_t(state.range(0));
    CBench bench;
    bench.Open();
    if (measure != 0)
        bench.AddAll();
    FrameLayoutUpdate();
    uint32_t flag = 0;
    uint32_t shown = 0;
    // The last listing of category 0 in sort order moves to the top and back.
    const uint32_t mover = FIRST + LISTINGS - PT_SEARCH_CATEGORIES;
    for (auto _ : state) {
        switch (measure) {
        case 0:
            bench.AddAll();
            break;
        case 1:
            flag ^= 1;
            PrefSetFlag(PT_SEARCH_PREF_ALL_LANGUAGES, flag);
            break;
        default:
            bench.party->SearchRequest(mover, OWN_LISTING, true);
            FrameLayoutUpdate();
            bench.party->SearchRequest(mover, OWN_LISTING, false);
            break;
        }
        FrameLayoutUpdate();
        state.PauseTiming();
        shown = bench.Shown();
        if (measure == 0) {
            bench.RemoveAll();
            FrameLayoutUpdate();
        }
        FrameIdFlush();
        TextFlushBuffers();
        state.ResumeTiming();
    }
    state.counters["shown"] = double(shown);
    state.counters["frame_ms"] = FRAME_MS;
}
BENCHMARK(BM_PartySearchPage)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the same 500 records stably sorted as the groups order them.
void BM_PartySearchStableSort(benchmark::State &state) {
    struct Record {
        uint32_t searchId, category, marks, sortKey;
    };
    std::vector<Record> records;
    for (uint32_t i = 0; i < LISTINGS; ++i)
        records.push_back({FIRST + i, i % PT_SEARCH_CATEGORIES, i % 7 == 0 ? 1u : 0u, SortKey(i)});
    const auto rank = [](uint32_t marks) { return marks == 3 ? 0 : marks == 2 ? 1 : marks == 1 ? 2 : 3; };
    for (auto _ : state) {
        std::vector<Record> sorted = records;
        std::stable_sort(sorted.begin(), sorted.end(), [&](const Record &a, const Record &b) {
            if (a.category != b.category)
                return a.category < b.category;
            if (rank(a.marks) != rank(b.marks))
                return rank(a.marks) < rank(b.marks);
            return a.sortKey < b.sortKey;
        });
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_PartySearchStableSort)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
