// Frame tree costs: the layout pass over a 10,000-frame tree after one change
// at the top and after one change at a leaf, broadcasts to 1,000 registered
// frames, and a sorted frame list filled item by item in scrambled order
// (the time per item should not grow with the list).
#include <benchmark/benchmark.h>

#include "engine/controls/ctlframelist.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"

namespace {

// Four benchmarks of frame-tree work, each building its own frames and ending with
// FrameDestroyRoot and FrameIdFlush. The two layout runs share Tree, which is laid out once before
// timing, so the loop sees only the relayout after a change. The broadcast run counts arrivals in
// CountingProc, and the fill run makes a new sorted list in each iteration.
constexpr uint32_t MSG = 0x10000001;
uint64_t s_received;

int32_t CountingProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == MSG)
        ++s_received;
    return FrameDefProc(hdr, msg, out);
}

// Root, one top frame, 100 groups of 99 leaves: 10,001 frames.
struct Tree {
    Tree() {
        FrameCreateRoot();
        top = FrameCreate(0, 0, 0, nullptr, 0, nullptr);
        FrameSetRect(top, {10, 10}, {1000, 700});
        for (int g = 0; g < 100; ++g) {
            const FrameId group = FrameCreate(top, 0, g, nullptr, 0, nullptr);
            // Integer division picks the row: group 37 goes to (700, 210). The 10 x 10 groups
            // exactly fill the 1000 x 700 top frame.
            FrameSetRect(group, {float(g % 10) * 100, float(g / 10) * 70}, {100, 70});
            for (int i = 0; i < 99; ++i) {
                // Overwritten on each pass, so leaf ends as the last leaf of the last group.
                leaf = FrameCreate(group, 0, i, nullptr, 0, nullptr);
                FrameSetRect(leaf, {float(i % 10) * 10, float(i / 10) * 7}, {10, 7});
            }
        }
        FrameLayoutUpdate();
    }
    ~Tree() {
        FrameDestroyRoot();
        FrameIdFlush();
    }
    FrameId top = 0;
    FrameId leaf = 0;
};

void BM_LayoutAfterTopChange(benchmark::State &state) {
    Tree tree;
    float x = 10;
    for (auto _ : state) {
        x = x == 10 ? 11 : 10;  // every frame below moves
        FrameSetRect(tree.top, {x, 10}, {1000, 700});
        FrameLayoutUpdate();
    }
    // The top frame, 100 groups and 9,900 leaves; the root is not counted.
    state.counters["frames"] = 10001;
}
BENCHMARK(BM_LayoutAfterTopChange)->Unit(benchmark::kMillisecond);

void BM_LayoutAfterLeafChange(benchmark::State &state) {
    Tree tree;
    float w = 10;
    for (auto _ : state) {
        w = w == 10 ? 11 : 10;
        // The first pass also moves the leaf from (80, 63) to its group's origin; later passes
        // only switch the width between 10 and 11.
        FrameSetRect(tree.leaf, {0, 0}, {w, 7});
        FrameLayoutUpdate();
    }
}
BENCHMARK(BM_LayoutAfterLeafChange)->Unit(benchmark::kMicrosecond);

void BM_BroadcastTo1000Frames(benchmark::State &state) {
    FrameCreateRoot();
    for (int i = 0; i < 1000; ++i)
        FrameRegisterMsg(FrameCreate(0, 0, i, CountingProc, 0, nullptr), MSG);
    const uint32_t data[2] = {1, 2};
    // The library may call this function several times while it settles the iteration count, so
    // the global is cleared for each call.
    s_received = 0;
    for (auto _ : state)
        FrameBroadcastMsg(MSG, data, nullptr);
    // An item here is one broadcast, not one delivery.
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["deliveries"] = double(s_received);
    FrameDestroyRoot();
    FrameIdFlush();
}
BENCHMARK(BM_BroadcastTo1000Frames);

// Gives 1 when a's value is greater and 0 otherwise, equal values included; it is not a three-way
// comparison.
int32_t ByUserData(FrameId a, FrameId b) {
    return FrameGetUserData(a) > FrameGetUserData(b);
}

int32_t ValueProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The creation value is kept as user data, the key that ByUserData compares.
    if (hdr->msgId == FRAME_MSG_CREATE)
        FrameSetUserData(hdr->frameId, int32_t(*static_cast<const uintptr_t *>(msg)));
    return FrameDefProc(hdr, msg, out);
}

void BM_FrameListSortedFill(benchmark::State &state) {
    const auto items = uint32_t(state.range(0));
    FrameCreateRoot();
    for (auto _ : state) {
        const FrameId list = FrameCreate(0, 0, 0, CtlFrameListProc, 0, nullptr);
        CtlFrameListSetSortFunc(list, ByUserData);
        // The product wraps at 32 bits, which scatters the keys: items 0, 1 and 2 get 0, 648055
        // and 247535. The shift keeps them below 2^20, so they stay positive as int32_t.
        for (uint32_t i = 0; i < items; ++i)
            CtlFrameListAddItem(list, 0, int32_t(i + 1), ValueProc, (i * 2654435761u) >> 12);
        // Tearing the list down is kept off the clock, so only creation and filling are measured.
        state.PauseTiming();
        FrameDestroy(list);
        FrameIdFlush();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * items);
    FrameDestroyRoot();
    FrameIdFlush();
}
BENCHMARK(BM_FrameListSortedFill)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
