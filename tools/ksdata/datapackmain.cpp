// Packs the UI shell's data into the client's archive:
//
//   ks_datapack ARCHIVE FONTDIR
//
// ARCHIVE is the absolute path of the archive (created when missing); only
// the files of the shell's data are replaced, and only when they differ.
#include <cstdio>

#include "ksdata/datashell.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ks_datapack ARCHIVE FONTDIR\n");
        return 2;
    }
    std::vector<DataFile> files;
    std::string error;
    if (!DataShellBuild(argv[2], &files, &error)) {
        std::fprintf(stderr, "ks_datapack: %s\n", error.c_str());
        return 1;
    }
    DataPackResult result;
    if (!DataPack(argv[1], files, &result, &error)) {
        std::fprintf(stderr, "ks_datapack: %s\n", error.c_str());
        return 1;
    }
    size_t bytes = 0;
    for (const DataFile &f : files)
        bytes += f.bytes.size();
    std::printf("ks_datapack: %zu files (%zu bytes), %u written, %u unchanged\n", files.size(), bytes,
                result.written, result.unchanged);
    return 0;
}
