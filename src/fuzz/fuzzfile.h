// A file of its own for each fuzz process, for targets whose code under test
// reads files by name; its folder is removed when the process exits.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/os/ostext.h"

namespace fuzzfile_detail {
inline std::string &Dir() {
    static std::string dir;
    return dir;
}
inline void RemoveDir() {
    std::error_code ignored;
    std::filesystem::remove_all(Dir(), ignored);
}
}  // namespace fuzzfile_detail

// "/tmp/<prefix>_<pid>/<file>", made once a process.
inline const std::string &FuzzScratchFile(const char *prefix, const char *file) {
    static const std::string path = [&] {
        fuzzfile_detail::Dir() = std::string("/tmp/") + prefix + "_" + std::to_string(getpid());
        std::filesystem::create_directories(fuzzfile_detail::Dir());
        std::atexit(fuzzfile_detail::RemoveDir);
        return fuzzfile_detail::Dir() + "/" + file;
    }();
    return path;
}

// Writes the bytes to this process's scratch file "<prefix>_<pid>/<file>"
// and gives its path as the file functions take it.
inline void FuzzScratchWrite(const char *prefix, const char *file, const uint8_t *data, size_t size, char16_t *path,
                             uint32_t pathChars) {
    const std::string &native = FuzzScratchFile(prefix, file);
    FILE *f = std::fopen(native.c_str(), "wb");
    if (!f)
        abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (!OsPathFromNative(path, native.c_str(), pathChars))
        abort();
}
