// A file of its own for each fuzz process, for targets whose code under test
// reads files by name; its folder is removed when the process exits.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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
