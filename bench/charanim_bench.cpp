// Character animation lookups: every (weapon class, animation) pair of a
// character model that carries the animations for four weapon letters, some
// with three variants, others only through a fallback key or another class.
// "First" answers each pair on a freshly built object (the search: search
// order, remaining classes, fallback keys); "cached" answers them again from
// the object's lookup cache. Items are lookups.
#include "agentview/avcharanim.h"
#include "agentview/avseq.h"
#include "agentview/testsupport/avtestchar.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/grdev.h"
#include "engine/model/mdlapi.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr uint32_t FILE_ID = 0x5173;

// Every third animation for every letter, the others for 'u' only, and each
// fifth with three variants.
AvTestChar BenchCharacter() {
    AvTestChar c;
    for (uint32_t a = 0; a < CHAR_ANIMATIONS; ++a) {
        const uint32_t key = g_charAnimTable[a].key[0];
        if (key >= CHAR_ANIM_KEY_SKILL)
            continue;
        for (char letter : {'u', 's', 'b', 'h'}) {
            if (letter != 'u' && a % 3)
                continue;
            const uint32_t n = a % 5 ? 1 : 3;
            for (uint32_t i = 0; i < n; ++i)
                c.sequences.push_back(AvTestCharSeqOf(key, letter));
        }
    }
    return c;
}

// The archive, a recording device for the model and the context clock that
// lets an object expire without waiting.
struct Fixture {
    Fixture() {
        m_archive.Open("kscharanimbench");
        GrDeviceSetDriverProc(nullptr);
        m_device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
        const std::u16string path = AvTestPutChar(FILE_ID, BenchCharacter());
        const float origin[3] = {0, 0, 0};
        m_model = ModelCreate(path.c_str(), origin);
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetModeContext();
        TimeSetContext(uint64_t(1) << 40, 1000);
    }
    ~Fixture() {
        AnimDataShutdown();
        TimeSetModeSystem();
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
        HandleClose(HandleToRec(m_model));
        ModelShutdown();
        GrDeviceDestroy(m_device);
        m_archive.Close();
    }
    // A new object: the old one expires first.
    CCharAnimData *Fresh(CCharAnimData *old) {
        if (old)
            AnimDataRelease(old);
        TimeAdvanceContext(ANIM_EXPIRE_MS + ANIM_SCAN_MS + 1);
        return AnimDataAcquire(m_model, false);
    }

    CRtlTestArchive m_archive;
    HGrDevice m_device = nullptr;
    HModel m_model = nullptr;
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
};

uint32_t LookUpAll(CCharAnimData *d) {
    uint32_t found = 0, id = 0;
    int32_t index = 0;
    for (uint32_t a = 0; a < CHAR_ANIMATIONS; ++a)
        for (uint32_t w = 0; w < AV_WEAPON_CLASSES; ++w)
            found += AnimLookup(d, w, a, &id, &index);
    return found;
}

void BM_CharAnimLookupFirst(benchmark::State &state) {
    Fixture f;
    CCharAnimData *d = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        d = f.Fresh(d);
        state.ResumeTiming();
        benchmark::DoNotOptimize(LookUpAll(d));
    }
    AnimDataRelease(d);
    state.SetItemsProcessed(int64_t(state.iterations()) * ANIM_CACHE_ENTRIES);
}
BENCHMARK(BM_CharAnimLookupFirst);

void BM_CharAnimLookupCached(benchmark::State &state) {
    Fixture f;
    CCharAnimData *d = f.Fresh(nullptr);
    LookUpAll(d);
    for (auto _ : state)
        benchmark::DoNotOptimize(LookUpAll(d));
    AnimDataRelease(d);
    state.SetItemsProcessed(int64_t(state.iterations()) * ANIM_CACHE_ENTRIES);
}
BENCHMARK(BM_CharAnimLookupCached);

}  // namespace
