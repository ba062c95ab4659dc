// Frame tree costs: the layout pass over a 10,000-frame tree after one change
// at the top and after one change at a leaf, and broadcasts to 1,000
// registered frames.
#include <benchmark/benchmark.h>

#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"

namespace {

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
            FrameSetRect(group, {float(g % 10) * 100, float(g / 10) * 70}, {100, 70});
            for (int i = 0; i < 99; ++i) {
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
    state.counters["frames"] = 10001;
}
BENCHMARK(BM_LayoutAfterTopChange)->Unit(benchmark::kMillisecond);

void BM_LayoutAfterLeafChange(benchmark::State &state) {
    Tree tree;
    float w = 10;
    for (auto _ : state) {
        w = w == 10 ? 11 : 10;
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
    s_received = 0;
    for (auto _ : state)
        FrameBroadcastMsg(MSG, data, nullptr);
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["deliveries"] = double(s_received);
    FrameDestroyRoot();
    FrameIdFlush();
}
BENCHMARK(BM_BroadcastTo1000Frames);

}  // namespace
