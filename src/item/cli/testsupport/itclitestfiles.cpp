/*
 * Supplies a table of file client callbacks that download nothing. The request callback appends
 * its ids to a shared list, which the tests read back and the installing function clears.
 */
#include "item/cli/testsupport/itclitestfiles.h"

#include "download/dlapi.h"

namespace {

std::vector<uint32_t> s_requested;

const DownloadFileClient s_files = {
    [](const uint32_t *ids, uint32_t count, uint32_t) -> uint32_t {
        s_requested.insert(s_requested.end(), ids, ids + count);
        return 1u;
    },
    [](uint32_t) {},
    [](uint32_t) { return uint32_t(FILECLI_STATE_CONNECTED); },
    [](FcProgress *p) {
        *p = FcProgress{};
        return uint32_t(FILECLI_STATE_CONNECTED);
    },
    [](uint32_t) {},
    []() { return true; },
    []() {},
    [](bool) {},
    []() { return 0u; },
    [](HArchive, uint32_t) {},
};

}  // namespace

void ItemCliTestSetFiles() {
    s_requested.clear();
    DownloadTestSetFileClient(&s_files);
}

// Returns the live list: a later request may reallocate it and invalidate iterators held by a
// test.
std::vector<uint32_t> &ItemCliTestRequested() {
    return s_requested;
}
