/*
 * Routes the download module's file-client calls into one static record. Requests and auto-commit
 * changes are appended to it, while progress, state and time are read back from whatever the test
 * last stored there.
 */
#include "ui/loading/testsupport/ldtestclient.h"

#include "download/dlapi.h"

namespace {
LdTestFileClient s_client;

uint32_t Request(const uint32_t *ids, uint32_t count, uint32_t) {
    s_client.requests.emplace_back(ids, ids + count);
    // The id is the list's new length, so the first request after an install gets 1.
    return uint32_t(s_client.requests.size());
}
void Cancel(uint32_t) {}
uint32_t State(uint32_t) { return FILECLI_STATE_CONNECTED; }
uint32_t Progress(FcProgress *progress) {
    *progress = s_client.progress;
    return s_client.state;
}
void SetMode(uint32_t) {}
bool Pump() { return true; }
void Stop() {}
void SetAutoCommit(bool autoCommit) { s_client.autoCommits.push_back(autoCommit); }
uint32_t Now() { return s_client.nowMs; }
void Start(HArchive, uint32_t) {}

const DownloadFileClient s_table = {Request, Cancel, State, Progress, SetMode, Pump, Stop, SetAutoCommit, Now, Start};
}  // namespace

LdTestFileClient &LdTestFileClientInstall() {
    // Reset before the table goes in, so that calls made during installation land in the fresh
    // record.
    s_client = LdTestFileClient{};
    DownloadTestSetFileClient(&s_table);
    return s_client;
}

void LdTestFileClientRemove() {
    DownloadTestSetFileClient(nullptr);
    s_client = LdTestFileClient{};
}
