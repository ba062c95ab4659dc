// For fuzz targets whose decoder reads a file by name: the input is written
// to a file in a folder of the process's own, removed when the process ends.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/os/ostext.h"

inline const std::string &FuzzFileFolder() {
    static const std::string s_dir = [] {
        char pattern[] = "/tmp/ksfuzzXXXXXX";
        if (!mkdtemp(pattern))
            abort();
        return std::string(pattern);
    }();
    // Registered once the name is made, so it runs before the name goes.
    static const bool s_clean = (std::atexit([] { std::filesystem::remove_all(s_dir); }), true);
    (void)s_clean;
    return s_dir;
}

// Writes the bytes to `name` in that folder; `path` receives the file's path
// as the file functions take it.
inline void FuzzFileWrite(const char *name, const uint8_t *data, size_t size, char16_t *path, uint32_t pathChars) {
    const std::string native = FuzzFileFolder() + "/" + name;
    FILE *f = std::fopen(native.c_str(), "wb");
    if (!f)
        abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (!OsPathFromNative(path, native.c_str(), pathChars))
        abort();
}
