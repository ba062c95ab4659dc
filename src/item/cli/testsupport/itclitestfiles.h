// A stand-in file client for the item client's downloads: always connected,
// every request taken at once, the file ids asked for kept for the test.
#pragma once
#include <cstdint>
#include <vector>

// Makes the stand-in the download module's file client and forgets the ids
// of earlier requests. DownloadTestSetFileClient(nullptr) undoes it.
void ItemCliTestSetFiles();
// The file ids requested since ItemCliTestSetFiles, in order.
std::vector<uint32_t> &ItemCliTestRequested();
