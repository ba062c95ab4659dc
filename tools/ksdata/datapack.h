// Writing data files into an archive: each file replaces the stream of its
// id; every other stream of the archive (files the client downloaded) stays.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct DataFile {
    uint32_t fileId;
    std::vector<uint8_t> bytes;
    uint32_t stream = 0;  // models: the expanded stream
};

struct DataPackResult {
    uint32_t written = 0;    // streams stored
    uint32_t unchanged = 0;  // streams that already held the same bytes
};

// Opens (or creates) the archive at the native path and stores the files.
// False, with the reason, when the archive cannot be opened or a write fails.
bool DataPack(const std::string &archivePath, const std::vector<DataFile> &files, DataPackResult *result,
              std::string *error);
