// Writes the sample world into an archive:
//
//   ks_world ARCHIVE
//
// ARCHIVE is the native path of the archive (created when missing); the
// world's files replace the streams of their ids, every other stream stays.
#include <cstdio>

#include "ksdata/datapack.h"
#include "ksworld/demoworld.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ks_world ARCHIVE\n");
        return 2;
    }
    std::vector<DataFile> files;
    size_t bytes = 0;
    for (DemoWorldFile &f : DemoWorldFiles()) {
        bytes += f.second.size();
        files.push_back({f.first, std::move(f.second)});
    }
    DataPackResult result;
    std::string error;
    if (!DataPack(argv[1], files, &result, &error)) {
        std::fprintf(stderr, "ks_world: %s\n", error.c_str());
        return 1;
    }
    std::printf("ks_world: %zu files (%zu bytes), %u written, %u unchanged\n", files.size(), bytes, result.written,
                result.unchanged);
    return 0;
}
