// Download requests: 10,000 file ids asked for with mixed priorities through
// the download module, against the file client alone asked for the same ids
// in the same batches, each from loopback file servers into a fresh archive.
// "ratio" is the module's files per second over the file client's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "download/dlapi.h"
#include "download/testsupport/dltestrig.h"
#include "net/filecli/fcapi.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t FILE_COUNT = 10000;
constexpr uint32_t BATCH = 100;
constexpr uint32_t FILE_BYTES = 600;
constexpr int LIMIT_MS = 120000;

// Batch b asks with high, normal or low (cancelable) priority in turn.
constexpr uint32_t s_moduleFlags[3] = {DOWNLOAD_FLAG_HIGH_PRIORITY | DOWNLOAD_FLAG_NO_DEPS, DOWNLOAD_FLAG_NO_DEPS,
                                       DOWNLOAD_FLAG_LOW_PRIORITY | DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_NO_DEPS};
constexpr uint32_t s_clientFlags[3] = {2 | FILECLI_REQUEST_NO_DEPS, 1 | FILECLI_REQUEST_NO_DEPS,
                                       0 | FILECLI_REQUEST_NO_DEPS};

bool s_done;

struct Files {
    std::vector<DownloadTestRig::File> files;
    std::vector<uint32_t> bases;
    Files() {
        for (uint32_t i = 0; i < FILE_COUNT; ++i) {
            files.push_back({0x100000 + i, 0x10000 + i, FILE_BYTES + (i % 13) * 40});
            bases.push_back(0x10000 + i);
        }
    }
};

// Seconds to fetch every file; negative on failure. issueUs: the time the
// requests themselves took.
double Fetch(const Files &f, bool throughModule, double *issueUs) {
    DownloadTestRig rig;
    if (!rig.Open(2))
        return -1;
    rig.Publish(f.files);
    if (!rig.StartFileClient())
        return -1;
    DownloadTestSetFileClient(nullptr);
    s_done = false;
    std::vector<uint32_t> tasks;
    auto start = Clock::now();
    for (uint32_t b = 0; b * BATCH < FILE_COUNT; ++b) {
        const uint32_t *ids = f.bases.data() + b * BATCH;
        if (throughModule)
            DownloadRequestFiles(BATCH, ids, s_moduleFlags[b % 3]);
        else
            tasks.push_back(FcRequestFiles(ids, BATCH, s_clientFlags[b % 3]));
    }
    *issueUs = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    bool ok;
    if (throughModule) {
        DownloadCallWhenDone([] { s_done = true; }, true);
        ok = rig.Pump(
            [] {
                uint32_t bytes = 0;
                DownloadGetProgressBytes(&bytes);
                return s_done;
            },
            LIMIT_MS);
    } else {
        ok = rig.Pump(
            [&] {
                FcProgress p{};
                FcGetProgress(&p);
                for (uint32_t t : tasks) {
                    if (FcGetTaskState(t) != FILECLI_STATE_DONE)
                        return false;
                }
                return true;
            },
            LIMIT_MS);
    }
    double secs = std::chrono::duration<double>(Clock::now() - start).count();
    ok = ok && rig.Matches(f.files.front().fileId) && rig.Matches(f.files.back().fileId);
    DownloadTestSetFileClient(nullptr);
    rig.Close();
    return ok ? secs : -1;
}

void BM_DownloadRequests(benchmark::State &state) {
    static const Files s_files;
    static uint32_t s_runs;
    for (auto _ : state) {
        // Which one runs first alternates, so neither always meets a warm
        // or a cold machine.
        double clientIssue = 0, moduleIssue = 0, client, module;
        if (s_runs++ % 2) {
            client = Fetch(s_files, false, &clientIssue);
            module = Fetch(s_files, true, &moduleIssue);
        } else {
            module = Fetch(s_files, true, &moduleIssue);
            client = Fetch(s_files, false, &clientIssue);
        }
        if (client <= 0 || module <= 0) {
            state.SkipWithError("a download did not finish");
            return;
        }
        state.SetIterationTime(module);
        state.counters["module_files_per_s"] = FILE_COUNT / module;
        state.counters["client_files_per_s"] = FILE_COUNT / client;
        state.counters["overhead_pct"] = (module / client - 1.0) * 100.0;
        state.counters["module_issue_us"] = moduleIssue;
        state.counters["client_issue_us"] = clientIssue;
    }
}
BENCHMARK(BM_DownloadRequests)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
